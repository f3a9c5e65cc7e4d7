#pragma once
// The Lua class Gyroscope: the device's rotation rate, polled.
#include <lua.hpp>

class Application;

class GyroscopeBinder {
public:
    explicit GyroscopeBinder(lua_State* L);
};

// Start-up registration (the application is not used).
void registerGyroscopeBinder(lua_State* L, Application* application);
