#pragma once
// The Lua class EventDispatcher: addEventListener, removeEventListener,
// hasEventListener and dispatchEvent, which every Lua class deriving from it has.
#include <lua.hpp>

class Application;

class EventDispatcherBinder {
public:
    explicit EventDispatcherBinder(lua_State* L);
};

// Start-up registration (the application is not used).
void registerEventDispatcherBinder(lua_State* L, Application* application);
