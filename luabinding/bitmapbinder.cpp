/*
 * Makes Bitmap available to Lua as a class derived from Sprite. Registration stores the
 * application in the state and creates the class; from then on the Lua functions turn their
 * arguments into native pointers through the check functions before they touch a bitmap. Ownership
 * passes to Lua in create and ends in Binder::destruct.
 */
#include "bitmapbinder.h"

#include "2dsg/bitmap.h"
#include "2dsg/bitmapdata.h"
#include "2dsg/texturebase.h"
#include "binder.h"
#include "luastackguard.h"
#include "texturebinder.h"

using namespace texturebinding;

namespace {

// A wrong class already raises in getInstance; null means a Lua object without a native one.
// luaL_argerror does not return, so callers can use the result untested.
Bitmap* checkBitmap(lua_State* L, int index)
{
    Bitmap* bitmap = static_cast<Bitmap*>(Binder(L).getInstance("Bitmap", index));
    if (!bitmap)
        luaL_argerror(L, index, "Bitmap has no native object");
    return bitmap;
}

BitmapData* checkRegion(lua_State* L, int index)
{
    BitmapData* region = static_cast<BitmapData*>(Binder(L).getInstance("TextureRegion", index));
    if (!region)
        luaL_argerror(L, index, "TextureRegion has no native object");
    return region;
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "BitmapBinder::create", 1);
    Binder binder(L);
    Bitmap* bitmap = nullptr;
    // The argument's class selects the constructor. For anything else luaL_typerror raises, so
    // pushInstance below is not reached with a null bitmap.
    if (binder.isInstanceOf("TextureBase", 1))
        bitmap = new Bitmap(application(L), checkTextureBase(L, 1));
    else if (binder.isInstanceOf("TextureRegion", 1))
        bitmap = new Bitmap(application(L), checkRegion(L, 1));
    else
        luaL_typerror(L, 1, "TextureBase or TextureRegion");
    // The Lua object takes over the reference that came with new, so there is no unref here.
    binder.pushInstance("Bitmap", bitmap);
    return 1;
}

int setAnchorPoint(lua_State* L)
{
    LuaStackGuard guard(L, "BitmapBinder::setAnchorPoint", 0);
    Bitmap* bitmap = checkBitmap(L, 1);
    const float x = static_cast<float>(luaL_checknumber(L, 2));
    const float y = static_cast<float>(luaL_checknumber(L, 3));
    bitmap->setAnchorPoint(x, y);
    return 0;
}

int getAnchorPoint(lua_State* L)
{
    LuaStackGuard guard(L, "BitmapBinder::getAnchorPoint", 2);
    Bitmap* bitmap = checkBitmap(L, 1);
    float x = 0, y = 0;
    bitmap->getAnchorPoint(&x, &y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

int setTexture(lua_State* L)
{
    Bitmap* bitmap = checkBitmap(L, 1);
    bitmap->setTexture(checkTextureBase(L, 2));
    return 0;
}

int setTextureRegion(lua_State* L)
{
    Bitmap* bitmap = checkBitmap(L, 1);
    bitmap->setTextureRegion(checkRegion(L, 2));
    return 0;
}

}  // namespace

BitmapBinder::BitmapBinder(lua_State* L, Application* application)
{
    // Stored before the class exists, because create reads it back for each new bitmap.
    setApplication(L, application);
    static const luaL_Reg functions[] = {
        {"setAnchorPoint", setAnchorPoint},
        {"getAnchorPoint", getAnchorPoint},
        {"setTexture", setTexture},
        {"setTextureRegion", setTextureRegion},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Bitmap", "Sprite", create, Binder::destruct, functions);
}

void registerBitmapBinder(lua_State* L, Application* application)
{
    BitmapBinder binder(L, application);
}
