/*
 * Connects the Lua Geolocation class to its native object and to the platform's settings. Creating
 * an object prepares its three event tables and enters it in a registry table, which the native
 * side uses to find the Lua object when a report arrives. The start and stop methods act on the
 * one object, while availability, accuracy and threshold go straight to the platform.
 */
#include "geolocationbinder.h"

#include "binder.h"
#include "cppluabridge.h"
#include "gggeolocation.h"
#include "ggsupport.h"
#include "libs/core/luaglue.h"
#include "libs/platform/ggeolocation.h"

namespace {

GGGeolocation* checkGeolocation(lua_State* L)
{
    auto* object = static_cast<GGGeolocation*>(Binder(L).getInstance("Geolocation", 1));
    if (!object)
        luaL_argerror(L, 1, "Geolocation has no native object");
    return object;
}

int create(lua_State* L)
{
    // The native object keeps this state for later reports, so it gets the main state rather than
    // a coroutine that may be collected first.
    auto* object = new GGGeolocation(mainLuaState(L));
    try {
        Binder(L).pushInstance("Geolocation", object);
    } catch (...) {
        // The object has no Lua owner yet when pushInstance throws, so its reference is dropped
        // here.
        object->unref();
        throw;
    }
    // An absolute index, because the pushes below would shift a relative one.
    const int self = lua_gettop(L);
    static const char* const events[][2] = {
        {"locationUpdate", "__updateLocationEvent"},
        {"headingUpdate", "__updateHeadingEvent"},
        {"error", "__errorEvent"},
    };
    // These tables are made once and refilled for later reports. The field names must match those
    // GGGeolocation::report reads.
    for (const auto& e : events) {
        ggPushNewEvent(L, e[0]);
        lua_setfield(L, self, e[1]);
    }
    ggPushRegistryTable(L, &keyGeolocationObjects, true);
    // The key is the same pointer that report looks up as `this`.
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, self);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return 1;
}

int isAvailable(lua_State* L)
{
    lua_pushboolean(L, ggeolocation_isAvailable() != 0);
    return 1;
}

int isHeadingAvailable(lua_State* L)
{
    lua_pushboolean(L, ggeolocation_isHeadingAvailable() != 0);
    return 1;
}

int setAccuracy(lua_State* L)
{
    // The value is argument 2 because the object itself is argument 1. The setting is not stored
    // per object, so it is shared by all of them.
    ggeolocation_setAccuracy(luaL_checknumber(L, 2));
    return 0;
}

int getAccuracy(lua_State* L)
{
    lua_pushnumber(L, ggeolocation_getAccuracy());
    return 1;
}

int setThreshold(lua_State* L)
{
    ggeolocation_setThreshold(luaL_checknumber(L, 2));
    return 0;
}

int getThreshold(lua_State* L)
{
    lua_pushnumber(L, ggeolocation_getThreshold());
    return 1;
}

int start(lua_State* L)
{
    GGGeolocation* object = checkGeolocation(L);
    // Either call does nothing when its updates are already on, so start can follow
    // startUpdatingLocation without counting twice.
    object->startUpdatingLocation();
    object->startUpdatingHeading();
    return 0;
}

int stop(lua_State* L)
{
    GGGeolocation* object = checkGeolocation(L);
    object->stopUpdatingLocation();
    object->stopUpdatingHeading();
    return 0;
}

int startUpdatingLocation(lua_State* L)
{
    checkGeolocation(L)->startUpdatingLocation();
    return 0;
}

int stopUpdatingLocation(lua_State* L)
{
    checkGeolocation(L)->stopUpdatingLocation();
    return 0;
}

int startUpdatingHeading(lua_State* L)
{
    checkGeolocation(L)->startUpdatingHeading();
    return 0;
}

int stopUpdatingHeading(lua_State* L)
{
    checkGeolocation(L)->stopUpdatingHeading();
    return 0;
}

}  // namespace

GeolocationBinder::GeolocationBinder(lua_State* L)
{
    static const luaL_Reg functionList[] = {
        {"isAvailable", isAvailable},
        {"isHeadingAvailable", isHeadingAvailable},
        {"setAccuracy", setAccuracy},
        {"getAccuracy", getAccuracy},
        {"setThreshold", setThreshold},
        {"getThreshold", getThreshold},
        {"start", start},
        {"stop", stop},
        {"startUpdatingLocation", startUpdatingLocation},
        {"stopUpdatingLocation", stopUpdatingLocation},
        {"startUpdatingHeading", startUpdatingHeading},
        {"stopUpdatingHeading", stopUpdatingHeading},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Geolocation", "EventDispatcher", create, Binder::destruct,
                          functionList);

    // Made at registration, before an object can be created. Strong values would keep each object
    // from being collected, and its destructor would then not stop the updates.
    luaL_newweaktable(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyGeolocationObjects);

    lua_getglobal(L, "Event");
    // Without a global Event table the constants are skipped; the pop below balances the stack
    // either way.
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "locationUpdate");
        lua_setfield(L, -2, "LOCATION_UPDATE");
        lua_pushliteral(L, "headingUpdate");
        lua_setfield(L, -2, "HEADING_UPDATE");
    }
    lua_pop(L, 1);
}

void registerGeolocationBinder(lua_State* L, Application*)
{
    GeolocationBinder binder(L);
}
