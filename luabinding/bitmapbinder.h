#pragma once
// The Lua class Bitmap (base Sprite): a texture or a texture region shown as
// one quad around an anchor point.
#include <lua.hpp>

class Application;

class BitmapBinder {
public:
    BitmapBinder(lua_State* L, Application* application);
};

void registerBitmapBinder(lua_State* L, Application* application);
