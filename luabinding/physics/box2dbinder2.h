#pragma once
// The Lua module "box2d" (the global `b2`): worlds, bodies, fixtures, shapes,
// joints, contacts, particle systems and a debug-draw sprite over Box2D.
// Registering it only sets package.preload["box2d"]; `require "box2d"` loads it.
#include <lua.hpp>

class Application;

class Box2DBinder2 {
public:
    // Keeps L as the state the physics listeners reach Lua on and sets
    // package.preload["box2d"] to the loader.
    explicit Box2DBinder2(lua_State* L);
    // The loader: builds and returns the `b2` table (also set as a global).
    static int loader(lua_State* L);
};

// Start-up registration (the application is not used).
void registerBox2DBinder2(lua_State* L, Application* application);
