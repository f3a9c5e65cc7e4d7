#pragma once
// The Lua class TextureRegion (no base; native BitmapData): a rectangle of a
// texture with padding. It is no TextureBase in Lua.
#include <lua.hpp>

class Application;

class BitmapDataBinder {
public:
    BitmapDataBinder(lua_State* L, Application* application);
};

void registerTextureRegionBinder(lua_State* L, Application* application);
