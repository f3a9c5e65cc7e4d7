#pragma once
// The Lua class Sprite (base EventDispatcher) and the global BlendFactor. Each
// Lua sprite mirrors its part of the display tree in "__children" (native
// child pointer -> child's Lua object) and "__parent", so children's Lua
// objects live while they are in the tree and come back as the same objects.
#include <lua.hpp>

class Application;

class SpriteBinder {
public:
    // Sprite.new() makes sprites of `application`.
    SpriteBinder(lua_State* L, Application* application);
};

void registerSpriteBinder(lua_State* L, Application* application);

// The Application whose sprites Sprite.new makes in this state (null before registration).
Application* spriteBinderApplication(lua_State* L);
