#pragma once
// The Lua class Accelerometer: the device's acceleration, polled.
#include <lua.hpp>

class Application;

class AccelerometerBinder {
public:
    explicit AccelerometerBinder(lua_State* L);
};

// Start-up registration (the application is not used).
void registerAccelerometerBinder(lua_State* L, Application* application);
