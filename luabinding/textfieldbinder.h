#pragma once
// The Lua class TextField (base Sprite): a line of text in a font, the
// built-in one when none is given. Its native kind follows the font.
#include <lua.hpp>

class Application;

class TextFieldBinder {
public:
    TextFieldBinder(lua_State* L, Application* application);
};

void registerTextFieldBinder(lua_State* L, Application* application);
