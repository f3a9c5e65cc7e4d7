#pragma once
// The Lua class RenderTarget (base TextureBase): a texture the scene draws into.
#include <lua.hpp>

class Application;

class RenderTargetBinder {
public:
    RenderTargetBinder(lua_State* L, Application* application);
};

void registerRenderTargetBinder(lua_State* L, Application* application);
