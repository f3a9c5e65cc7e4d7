#pragma once
// The Lua class Stage (base Sprite, no Stage.new) and the global `stage`, the
// Lua object of the Application's stage.
#include <lua.hpp>

class Application;

class StageBinder {
public:
    StageBinder(lua_State* L, Application* application);
};

void registerStageBinder(lua_State* L, Application* application);
