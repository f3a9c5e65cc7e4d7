#pragma once
// The Lua class Geolocation (base EventDispatcher): location and heading
// updates as "locationUpdate", "headingUpdate" and "error" events. The
// binding does not keep the object alive: once dropped, its updates stop.
#include <lua.hpp>

class Application;

class GeolocationBinder {
public:
    explicit GeolocationBinder(lua_State* L);
};

// Start-up registration (the application is not used); also sets
// Event.LOCATION_UPDATE and Event.HEADING_UPDATE.
void registerGeolocationBinder(lua_State* L, Application* application);
