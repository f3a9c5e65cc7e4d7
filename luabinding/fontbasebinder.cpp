/*
 * Gives Lua the text-measuring calls of a font and holds the helpers the font binders share.
 * Registration records the Application in the Lua registry, where a font constructor later fetches
 * it. A measuring call turns argument 1 into a native font through checkFont, reads its remaining
 * arguments, and pushes the numbers the font reports.
 */
#include "fontbasebinder.h"

#include <string>

#include "2dsg/fontbase.h"
#include "binder.h"
#include "libs/core/luaglue.h"
#include "texturebinder.h"

namespace fontbinding {

namespace {
// The address of this variable is the registry key; its value is not used.
char keyApplication;  // registry: the Application as light userdata
}

void setApplication(lua_State* L, Application* application)
{
    lua_pushlightuserdata(L, application);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyApplication);
}

// Gives null when nothing has been recorded, since lua_touserdata returns null for nil.
Application* application(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyApplication);
    Application* result = static_cast<Application*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return result;
}

FontBase* checkFont(lua_State* L, int index)
{
    FontBase* font = static_cast<FontBase*>(Binder(L).getInstance("FontBase", index));
    // luaL_argerror does not return, so callers can use the result without a null check.
    if (!font)
        luaL_argerror(L, index, "FontBase has no native object");
    return font;
}

void raiseFailedFont(lua_State* L, FontBase* font, const char* message)
{
    // Copied before the unref, so the text stays valid whatever the release frees; a null message
    // becomes an empty one.
    const std::string text = message ? message : "";
    font->unref();
    texturebinding::raiseText(L, text);
}

}  // namespace fontbinding

using namespace fontbinding;

namespace {

float optSpacing(lua_State* L, int index)
{
    // A missing or nil spacing counts as 0; another value that is not a number raises an argument
    // error.
    return static_cast<float>(luaL_optnumber(L, index, 0));
}

int getBounds(lua_State* L)
{
    FontBase* font = checkFont(L, 1);
    const char* text = luaL_checkstring(L, 2);
    const float spacing = optSpacing(L, 3);
    float minx = 0, miny = 0, maxx = 0, maxy = 0;
    font->getBounds(text, spacing, &minx, &miny, &maxx, &maxy);
    // Corners in the wrong order mean there is no box, so Lua gets four zeros rather than a
    // negative size. Otherwise the corners become x, y, width and height: minx 2 and maxx 30 give
    // x 2 and width 28.
    if (minx > maxx || miny > maxy) {
        for (int i = 0; i < 4; ++i)
            lua_pushnumber(L, 0);
    } else {
        lua_pushnumber(L, minx);
        lua_pushnumber(L, miny);
        lua_pushnumber(L, maxx - minx);
        lua_pushnumber(L, maxy - miny);
    }
    return 4;
}

int getAdvanceX(lua_State* L)
{
    FontBase* font = checkFont(L, 1);
    const char* text = luaL_checkstring(L, 2);
    const float spacing = optSpacing(L, 3);
    const int size = texturebinding::optInt(L, 4, -1);
    lua_pushnumber(L, font->getAdvanceX(text, spacing, size));
    return 1;
}

int getAscender(lua_State* L)
{
    lua_pushnumber(L, checkFont(L, 1)->getAscender());
    return 1;
}

int getLineHeight(lua_State* L)
{
    lua_pushnumber(L, checkFont(L, 1)->getLineHeight());
    return 1;
}

}  // namespace

FontBaseBinder::FontBaseBinder(lua_State* L, Application* application)
{
    setApplication(L, application);
    static const luaL_Reg functions[] = {
        {"getBounds", getBounds},
        {"getAdvanceX", getAdvanceX},
        {"getAscender", getAscender},
        {"getLineHeight", getLineHeight},
        {nullptr, nullptr},
    };
    // With no create or destruct function, this class serves as the base that concrete fonts name.
    Binder(L).createClass("FontBase", nullptr, nullptr, nullptr, functions);
}

void registerFontBaseBinder(lua_State* L, Application* application)
{
    FontBaseBinder binder(L, application);
}
