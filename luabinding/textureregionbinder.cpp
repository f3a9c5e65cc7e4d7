/*
 * Exposes a native BitmapData to Lua as TextureRegion. Creation and setRegion read the same run of
 * eight numbers through checkRect, and getRegion hands back eight integers. Arguments are checked
 * before a region is allocated or changed, so a bad number leaves nothing half done.
 */
#include "textureregionbinder.h"

#include "2dsg/bitmapdata.h"
#include "binder.h"
#include "luastackguard.h"
#include "texturebinder.h"

using namespace texturebinding;

namespace {

BitmapData* checkRegion(lua_State* L, int index)
{
    BitmapData* region = static_cast<BitmapData*>(Binder(L).getInstance("TextureRegion", index));
    if (!region)
        luaL_argerror(L, index, "TextureRegion has no native object");
    return region;
}

struct Rect {
    int v[8];
};

// x, y, width, height from `first` on, then the four paddings (default 0).
Rect checkRect(lua_State* L, int first)
{
    // With first = 2 the rectangle is read from arguments 2 to 5 and the paddings from 6 to 9.
    // Reading in order means the error names the first bad argument.
    Rect r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = checkInt(L, first + i);
    for (int i = 4; i < 8; ++i)
        r.v[i] = optInt(L, first + i, 0);
    return r;
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "BitmapDataBinder::create", 1);
    TextureBase* texture = checkTextureBase(L, 1);
    BitmapData* region = nullptr;
    // The argument count decides, not the value: new(texture, nil) has two arguments, so checkRect
    // runs and rejects the nil as x.
    if (lua_gettop(L) < 2) {
        region = new BitmapData(texture);
    } else {
        const Rect r = checkRect(L, 2);
        region = new BitmapData(texture, r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5], r.v[6],
                                r.v[7]);
    }
    Binder(L).pushInstance("TextureRegion", region);
    return 1;
}

int setRegion(lua_State* L)
{
    BitmapData* region = checkRegion(L, 1);
    const Rect r = checkRect(L, 2);
    region->setRegion(r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5], r.v[6], r.v[7]);
    return 0;
}

int getRegion(lua_State* L)
{
    BitmapData* region = checkRegion(L, 1);
    int v[8];
    region->getRegion(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    for (int i = 0; i < 8; ++i)
        lua_pushinteger(L, v[i]);
    return 8;
}

}  // namespace

BitmapDataBinder::BitmapDataBinder(lua_State* L, Application* application)
{
    setApplication(L, application);
    static const luaL_Reg functions[] = {
        {"setRegion", setRegion},
        {"getRegion", getRegion},
        {nullptr, nullptr},
    };
    Binder(L).createClass("TextureRegion", nullptr, create, Binder::destruct, functions);
}

void registerTextureRegionBinder(lua_State* L, Application* application)
{
    BitmapDataBinder binder(L, application);
}
