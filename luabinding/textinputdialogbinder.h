#pragma once
// The Lua class TextInputDialog (base EventDispatcher): an alert with a line
// of text, whose "complete" event also carries the text.
#include <lua.hpp>

class Application;

class TextInputDialogBinder {
public:
    explicit TextInputDialogBinder(lua_State* L);
};

// Start-up registration (the application is not used).
void registerTextInputDialogBinder(lua_State* L, Application* application);
