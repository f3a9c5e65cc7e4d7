#pragma once
// The Lua class Shape (base Sprite): fill and line styles and paths, with the
// fill-style and winding-rule names as constants on the class.
#include <lua.hpp>

class Application;

class ShapeBinder {
public:
    ShapeBinder(lua_State* L, Application* application);
};

void registerShapeBinder(lua_State* L, Application* application);
