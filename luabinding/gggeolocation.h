#pragma once
// The native object behind the Lua class Geolocation: listens to the
// platform's location and heading reports and sends them to its Lua object as
// events, while its updates are on and it has listeners.
#include <lua.hpp>

#include "libs/core/eventdispatcher.h"

// Registry: weak values, native GGGeolocation* (light userdata) -> its Lua
// object; lets a report find the object without keeping it alive.
inline char keyGeolocationObjects;

class GGGeolocation : public EventDispatcher {
public:
    // `L` is the host's main state.
    explicit GGGeolocation(lua_State* L);
    ~GGGeolocation() override;

    void startUpdatingLocation();
    void stopUpdatingLocation();
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool updatingLocation() const { return location_; }
    bool updatingHeading() const { return heading_; }

private:
    static void callback(int type, void* event, void* udata);
    void report(int type, void* event);

    lua_State* L_;
    unsigned generation_;
    bool location_ = false;
    bool heading_ = false;
};
