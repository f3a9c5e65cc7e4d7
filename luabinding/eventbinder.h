#pragma once
// The Lua class Event: events made in Lua (Event.new("name")) and the tables
// that stand for engine events (Event.new with the native event as light userdata).
#include <lua.hpp>

class Application;

class EventBinder {
public:
    explicit EventBinder(lua_State* L);
};

// Start-up registration (the application is not used).
void registerEventBinder(lua_State* L, Application* application);
