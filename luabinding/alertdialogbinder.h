#pragma once
// The Lua class AlertDialog (base EventDispatcher): a message with a cancel
// button and up to two more; the user's choice arrives as a "complete" event.
// A shown dialog keeps its Lua object alive until it is answered or hidden.
#include <lua.hpp>

class Application;

class AlertDialogBinder {
public:
    explicit AlertDialogBinder(lua_State* L);
};

// Start-up registration (the application is not used).
void registerAlertDialogBinder(lua_State* L, Application* application);
