/*
 * Makes text sprites for Lua and exposes their text, colour and letter spacing. The constructor
 * stores the application in the Lua state and create fetches it from there, so registration must
 * come before the first new field. The accessors work through the common TextFieldBase type,
 * whichever kind of field create picked.
 */
#include "textfieldbinder.h"

#include "2dsg/font.h"
#include "2dsg/textfield.h"
#include "2dsg/ttfont.h"
#include "2dsg/tttextfield.h"
#include "binder.h"
#include "fontbasebinder.h"
#include "luastackguard.h"
#include "texturebinder.h"

using namespace fontbinding;

namespace {

TextFieldBase* checkTextField(lua_State* L, int index)
{
    // The pointer comes back through Sprite*, the type create pushed it as; a cast straight to
    // TextFieldBase* could give a wrong address if the two bases start at different offsets.
    Sprite* sprite = static_cast<Sprite*>(Binder(L).getInstance("TextField", index));
    if (!sprite)
        luaL_argerror(L, index, "TextField has no native object");
    return static_cast<TextFieldBase*>(sprite);
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "TextFieldBinder::create", 1);
    Application* app = application(L);
    FontBase* font = lua_isnoneornil(L, 1) ? getBuiltinFont(app) : checkFont(L, 1);
    // A number is converted, so 12 becomes "12", while a table or boolean gives null and counts as
    // no text. An empty string is not null and still takes the constructor with text.
    const char* text = lua_isnoneornil(L, 2) ? nullptr : lua_tolstring(L, 2, nullptr);
    TextFieldBase* field = nullptr;
    // A null font fails this test and goes to the second branch, where the cast keeps it null.
    if (font && font->getType() == FontBase::eTTFont) {
        TTFont* ttfont = static_cast<TTFont*>(font);
        field = text ? new TTTextField(app, ttfont, text) : new TTTextField(app, ttfont);
    } else {
        BMFontBase* bmfont = static_cast<BMFontBase*>(font);
        field = text ? new TextField(app, bmfont, text) : new TextField(app, bmfont);
    }
    Binder(L).pushInstance("TextField", static_cast<Sprite*>(field));
    return 1;
}

int getText(lua_State* L)
{
    LuaStackGuard guard(L, "TextFieldBinder::getText", 1);
    lua_pushstring(L, checkTextField(L, 1)->getText());
    return 1;
}

int setText(lua_State* L)
{
    LuaStackGuard guard(L, "TextFieldBinder::setText", 0);
    TextFieldBase* field = checkTextField(L, 1);
    // Stricter than create: nil raises an argument error here. The text is passed as a C string,
    // so it ends at the first zero byte.
    field->setText(luaL_checkstring(L, 2));
    return 0;
}

int getTextColor(lua_State* L)
{
    LuaStackGuard guard(L, "TextFieldBinder::getTextColor", 1);
    lua_pushinteger(L, checkTextField(L, 1)->getTextColor());
    return 1;
}

int setTextColor(lua_State* L)
{
    LuaStackGuard guard(L, "TextFieldBinder::setTextColor", 0);
    TextFieldBase* field = checkTextField(L, 1);
    // Colours may be written signed or unsigned: 0xFFFFFFFF and -1 both arrive as -1.
    field->setTextColor(static_cast<int>(texturebinding::checkColor(L, 2)));
    return 0;
}

int getLetterSpacing(lua_State* L)
{
    LuaStackGuard guard(L, "TextFieldBinder::getLetterSpacing", 1);
    lua_pushnumber(L, checkTextField(L, 1)->getLetterSpacing());
    return 1;
}

int setLetterSpacing(lua_State* L)
{
    LuaStackGuard guard(L, "TextFieldBinder::setLetterSpacing", 0);
    TextFieldBase* field = checkTextField(L, 1);
    field->setLetterSpacing(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

}  // namespace

TextFieldBinder::TextFieldBinder(lua_State* L, Application* application)
{
    setApplication(L, application);
    static const luaL_Reg functions[] = {
        {"getText", getText},
        {"setText", setText},
        {"getTextColor", getTextColor},
        {"setTextColor", setTextColor},
        {"getLetterSpacing", getLetterSpacing},
        {"setLetterSpacing", setLetterSpacing},
        {nullptr, nullptr},
    };
    Binder(L).createClass("TextField", "Sprite", create, Binder::destruct, functions);
}

void registerTextFieldBinder(lua_State* L, Application* application)
{
    TextFieldBinder binder(L, application);
}
