/*
 * Turns platform location and heading reports into Lua events for one object. The callback is
 * registered for the object's whole life, and two flags record which updates this object has
 * switched on. A report passes through the flag, the listener check and the Lua state check before
 * its Lua object is looked up, and then refills one of that object's event tables and dispatches
 * it.
 */
#include "gggeolocation.h"

#include "cppluabridge.h"
#include "ggsupport.h"
#include "libs/core/stringid.h"
#include "libs/platform/ggeolocation.h"

GGGeolocation::GGGeolocation(lua_State* L) : L_(L), generation_(trackLuaState(L))
{
    ggeolocation_addCallback(callback, this);
}

GGGeolocation::~GGGeolocation()
{
    // Each stop reaches the platform only if this object started that kind of update.
    stopUpdatingLocation();
    stopUpdatingHeading();
    // Also purges reports already queued for this object.
    ggeolocation_removeCallback(callback, this);
}

void GGGeolocation::startUpdatingLocation()
{
    // Repeated starts make one platform call, so a single stop is enough to match them.
    if (location_)
        return;
    ggeolocation_startUpdatingLocation();
    location_ = true;
}

void GGGeolocation::stopUpdatingLocation()
{
    if (!location_)
        return;
    ggeolocation_stopUpdatingLocation();
    location_ = false;
}

void GGGeolocation::startUpdatingHeading()
{
    if (heading_)
        return;
    ggeolocation_startUpdatingHeading();
    heading_ = true;
}

void GGGeolocation::stopUpdatingHeading()
{
    if (!heading_)
        return;
    ggeolocation_stopUpdatingHeading();
    heading_ = false;
}

void GGGeolocation::callback(int type, void* event, void* udata)
{
    static_cast<GGGeolocation*>(udata)->report(type, event);
}

void GGGeolocation::report(int type, void* event)
{
    const char* name;
    const char* field;
    bool on;
    switch (type) {
    case GGEOLOCATION_LOCATION_UPDATE_EVENT:
        name = "locationUpdate";
        field = "__updateLocationEvent";
        on = location_;
        break;
    case GGEOLOCATION_HEADING_UPDATE_EVENT:
        name = "headingUpdate";
        field = "__updateHeadingEvent";
        on = heading_;
        break;
    case GGEOLOCATION_ERROR_EVENT:
        name = "error";
        field = "__errorEvent";
        // Errors follow the location flag, so an object with only heading updates on gets none.
        on = location_;
        break;
    default:
        return;
    }
    // Reports nobody wants end here, before any Lua work.
    if (!on || !hasEventListener(StringId::instance()->id(name)))
        return;
    // L_ must not be used until the state is known to be alive, so this check comes before the
    // first stack call.
    if (!luaStateAlive(L_, generation_) || !lua_checkstack(L_, 8))
        return;
    lua_State* L = L_;
    ggPushMapped(L, &keyGeolocationObjects, this);
    if (lua_isnil(L, -1)) {  // collected
        lua_pop(L, 1);
        return;
    }
    // The table create stored on the object is reused, so a listener that keeps it will see its
    // values change with the next report of that kind.
    lua_getfield(L, -1, field);
    // An error report adds no fields; its table is sent as it stands.
    if (lua_istable(L, -1) && event) {
        if (type == GGEOLOCATION_LOCATION_UPDATE_EVENT) {
            auto* e = static_cast<ggeolocation_LocationUpdateEvent*>(event);
            lua_pushnumber(L, e->latitude);
            lua_setfield(L, -2, "latitude");
            lua_pushnumber(L, e->longitude);
            lua_setfield(L, -2, "longitude");
            lua_pushnumber(L, e->altitude);
            lua_setfield(L, -2, "altitude");
        } else if (type == GGEOLOCATION_HEADING_UPDATE_EVENT) {
            auto* e = static_cast<ggeolocation_HeadingUpdateEvent*>(event);
            lua_pushnumber(L, e->magneticHeading);
            lua_setfield(L, -2, "magneticHeading");
            lua_pushnumber(L, e->trueHeading);
            lua_setfield(L, -2, "trueHeading");
        }
    }
    ggDispatch(L, -2, -1);
    lua_pop(L, 2);
}
