#pragma once
// The Lua class TexturePack (base TextureBase): a pack from a region list and
// its image, or one packed at creation from image files.
#include <lua.hpp>

class Application;

class TexturePackBinder {
public:
    TexturePackBinder(lua_State* L, Application* application);
};

void registerTexturePackBinder(lua_State* L, Application* application);
