/*
 * Lets Lua build a font whose class depends on the type of the third argument: a string gives a
 * TTBMFont over that character set, with filtering read from argument 4, and anything else gives a
 * TTFont, with filtering read from argument 3.
 */
#include "ttfontbinder.h"

#include "2dsg/errorstatus.h"
#include "2dsg/ttbmfont.h"
#include "2dsg/ttfont.h"
#include "binder.h"
#include "fontbasebinder.h"

using namespace fontbinding;

namespace {

int create(lua_State* L)
{
    const char* file = luaL_checklstring(L, 1, nullptr);
    const float size = static_cast<float>(luaL_checknumber(L, 2));
    ErrorStatus status;
    FontBase* font = nullptr;
    // The exact type is tested because lua_isstring would also accept a number.
    if (lua_type(L, 3) == LUA_TSTRING) {
        const char* characters = lua_tostring(L, 3);
        const bool filtering = lua_toboolean(L, 4) != 0;
        font = new TTBMFont(application(L), file, size, characters, filtering, &status);
    } else {
        const bool filtering = lua_toboolean(L, 3) != 0;
        font = new TTFont(application(L), file, size, filtering, &status);
    }
    if (status.failed())
        raiseFailedFont(L, font, status.message());
    Binder(L).pushInstance("TTFont", font);
    return 1;
}

}  // namespace

TTFontBinder::TTFontBinder(lua_State* L, Application* application)
{
    // Must precede any call of create, which reads it back through application(L).
    setApplication(L, application);
    Binder(L).createClass("TTFont", "FontBase", create, Binder::destruct, nullptr);
}

void registerTTFontBinder(lua_State* L, Application* application)
{
    TTFontBinder binder(L, application);
}
