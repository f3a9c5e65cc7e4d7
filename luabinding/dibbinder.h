#pragma once
// The Lua class Dib: an image file decoded into memory, read pixel by pixel.
#include <lua.hpp>

class Application;

class DibBinder {
public:
    DibBinder(lua_State* L, Application* application);
};

void registerDibBinder(lua_State* L, Application* application);
