/*
 * Registers the Lua class Accelerometer. Starting and stopping go through the native object behind
 * self, while availability and readings come straight from the ginput functions, which take no
 * object.
 */
#include "accelerometerbinder.h"

#include "binder.h"
#include "ggsensors.h"
#include "libs/platform/ginput.h"

namespace {

GGAccelerometer* checkAccelerometer(lua_State* L)
{
    auto* object = static_cast<GGAccelerometer*>(Binder(L).getInstance("Accelerometer", 1));
    if (!object)
        luaL_argerror(L, 1, "Accelerometer has no native object");
    // Not null here, because luaL_argerror does not return.
    return object;
}

int create(lua_State* L)
{
    auto* object = new GGAccelerometer();
    // If pushInstance throws, no Lua object has taken over the reference from new, so it is
    // dropped here before the error travels on.
    try {
        Binder(L).pushInstance("Accelerometer", object);
    } catch (...) {
        object->unref();
        throw;
    }
    return 1;
}

int isAvailable(lua_State* L)
{
    lua_pushboolean(L, ginput_isAccelerometerAvailable() != 0);
    return 1;
}

int start(lua_State* L)
{
    checkAccelerometer(L)->start();
    return 0;
}

int stop(lua_State* L)
{
    checkAccelerometer(L)->stop();
    return 0;
}

int getAcceleration(lua_State* L)
{
    // Three separate results, x, y and z, go back to the script instead of a table.
    double x = 0, y = 0, z = 0;
    ginput_getAcceleration(&x, &y, &z);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, z);
    return 3;
}

}  // namespace

AccelerometerBinder::AccelerometerBinder(lua_State* L)
{
    static const luaL_Reg functionList[] = {
        {"isAvailable", isAvailable},
        {"start", start},
        {"stop", stop},
        {"getAcceleration", getAcceleration},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Accelerometer", nullptr, create, Binder::destruct, functionList);
}

void registerAccelerometerBinder(lua_State* L, Application*)
{
    AccelerometerBinder binder(L);
}
