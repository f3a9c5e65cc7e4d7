/*
 * Exposes the platform gyroscope to Lua as a class. start and stop act on the native object behind
 * the first argument, while isAvailable and getRotationRate ask the platform library directly and
 * ignore their arguments.
 */
#include "gyroscopebinder.h"

#include "binder.h"
#include "ggsensors.h"
#include "libs/platform/ginput.h"

namespace {

GGGyroscope* checkGyroscope(lua_State* L)
{
    auto* object = static_cast<GGGyroscope*>(Binder(L).getInstance("Gyroscope", 1));
    // luaL_argerror does not return, so callers can use the result without a null test.
    if (!object)
        luaL_argerror(L, 1, "Gyroscope has no native object");
    return object;
}

int create(lua_State* L)
{
    auto* object = new GGGyroscope();
    try {
        Binder(L).pushInstance("Gyroscope", object);
    } catch (...) {
        // No Lua object has taken over the sensor when pushInstance throws, so the reference from
        // `new` is dropped here.
        object->unref();
        throw;
    }
    return 1;
}

int isAvailable(lua_State* L)
{
    lua_pushboolean(L, ginput_isGyroscopeAvailable() != 0);
    return 1;
}

int start(lua_State* L)
{
    checkGyroscope(L)->start();
    return 0;
}

int stop(lua_State* L)
{
    checkGyroscope(L)->stop();
    return 0;
}

int getRotationRate(lua_State* L)
{
    // Axes that the platform call leaves unwritten read as 0.
    double x = 0, y = 0, z = 0;
    ginput_getGyroscopeRotationRate(&x, &y, &z);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, z);
    return 3;
}

}  // namespace

GyroscopeBinder::GyroscopeBinder(lua_State* L)
{
    static const luaL_Reg functionList[] = {
        {"isAvailable", isAvailable},
        {"start", start},
        {"stop", stop},
        {"getRotationRate", getRotationRate},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Gyroscope", nullptr, create, Binder::destruct, functionList);
}

void registerGyroscopeBinder(lua_State* L, Application*)
{
    GyroscopeBinder binder(L);
}
