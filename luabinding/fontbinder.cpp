/*
 * Builds fonts for Lua from a glyph file and an image file. The measuring methods come from the
 * FontBase class, so none are listed here.
 */
#include "fontbinder.h"

#include "2dsg/errorstatus.h"
#include "2dsg/font.h"
#include "binder.h"
#include "fontbasebinder.h"
#include "luastackguard.h"

using namespace fontbinding;

namespace {

int create(lua_State* L)
{
    LuaStackGuard guard(L, "FontBinder::create", 1);
    const char* glyphFile = luaL_checklstring(L, 1, nullptr);
    const char* imageFile = luaL_checklstring(L, 2, nullptr);
    const bool filtering = lua_toboolean(L, 3) != 0;
    ErrorStatus status;
    Font* font = new Font(application(L), glyphFile, imageFile, filtering, &status);
    // raiseFailedFont does not return, so a font that failed to load is not handed to Lua.
    if (status.failed())
        raiseFailedFont(L, font, status.message());
    // The cast matters: checkFont reads the stored pointer back as a FontBase*, so it must be
    // stored as one.
    Binder(L).pushInstance("Font", static_cast<FontBase*>(font));
    return 1;
}

}  // namespace

FontBinder::FontBinder(lua_State* L, Application* application)
{
    setApplication(L, application);
    Binder(L).createClass("Font", "FontBase", create, Binder::destruct, nullptr);
}

void registerFontBinder(lua_State* L, Application* application)
{
    FontBinder binder(L, application);
}
