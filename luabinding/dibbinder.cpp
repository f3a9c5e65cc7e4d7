/*
 * Exposes an image to Lua as the class Dib, whose one method reads a pixel as a packed integer.
 * Registration stores the application in the Lua state and then creates the class; create later
 * reads the application back to build the native object, getPixel reaches that object through
 * checkDib, and destruct deletes it.
 */
#include "dibbinder.h"

#include <cstdint>

#include "2dsg/dib.h"
#include "2dsg/errorstatus.h"
#include "binder.h"
#include "luastackguard.h"
#include "texturebinder.h"

using namespace texturebinding;

namespace {

Dib* checkDib(lua_State* L, int index)
{
    Dib* dib = static_cast<Dib*>(Binder(L).getInstance("Dib", index));
    if (!dib)
        luaL_argerror(L, index, "Dib has no native object");
    return dib;
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "DibBinder::create", 1);
    const char* file = luaL_checklstring(L, 1, nullptr);
    Application* app = application(L);
    Dib* dib = loadOrRaise(L, [&]() { return new Dib(app, file, false, false); });
    Binder(L).pushInstance("Dib", dib);
    return 1;
}

// Dibs are not reference counted: the Lua object owns its one.
int destruct(lua_State* L)
{
    // Emptying the slot before the delete makes a second call on the same userdata do nothing.
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        Dib* dib = static_cast<Dib*>(*slot);
        *slot = nullptr;
        delete dib;
    }
    return 0;
}

// A pixel outside the buffer is error 2006 rather than a read past it.
int getPixel(lua_State* L)
{
    LuaStackGuard guard(L, "DibBinder::getPixel", 1);
    Dib* dib = checkDib(L, 1);
    const int x = checkInt(L, 2);
    const int y = checkInt(L, 3);
    unsigned char rgba[4];
    if (!dib->getPixel(x, y, rgba))
        raiseStatus(L, ErrorStatus(2006));
    // Packs alpha, red, green and blue from the top byte down. The cast below makes the result
    // signed: opaque red, bytes 255, 0, 0, 255, is 0xFFFF0000 and reaches Lua as -65536.
    const uint32_t argb = (uint32_t(rgba[3]) << 24) | (uint32_t(rgba[0]) << 16) |
                          (uint32_t(rgba[1]) << 8) | uint32_t(rgba[2]);
    lua_pushinteger(L, static_cast<int32_t>(argb));
    return 1;
}

}  // namespace

DibBinder::DibBinder(lua_State* L, Application* application)
{
    setApplication(L, application);
    static const luaL_Reg functions[] = {
        {"getPixel", getPixel},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Dib", nullptr, create, destruct, functions);
}

void registerDibBinder(lua_State* L, Application* application)
{
    DibBinder binder(L, application);
}
