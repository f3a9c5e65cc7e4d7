/*
 * Provides the Lua texture classes and the argument helpers they are built on. The binders store
 * the application in the Lua registry, and createTexture reads it back when a script makes a
 * texture. On the way it turns the script's options table into a TextureOptions, raising a Lua
 * error for bad fields before the load starts. The size getters sit on the base class and read the
 * texture's data, which may be null.
 */
#include "texturebinder.h"

#include <climits>
#include <cmath>

#include "2dsg/errorstatus.h"
#include "2dsg/texture.h"
#include "2dsg/texturebase.h"
#include "binder.h"
#include "libs/core/luaglue.h"
#include "luastackguard.h"

namespace texturebinding {

namespace {
// Only the address is used, as a key that no other variable can share; the char itself holds
// nothing of use.
char keyApplication;  // registry: the Application as light userdata
}

void setApplication(lua_State* L, Application* application)
{
    lua_pushlightuserdata(L, application);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyApplication);
}

// Gives null if setApplication has not run, because the registry then yields nil and
// lua_touserdata turns that into null.
Application* application(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyApplication);
    Application* result = static_cast<Application*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return result;
}

void raiseText(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    lua_error(L);
    throw 0;  // not reached: lua_error does not return
}

// Lua copies the message before the error leaves, so the status may be a temporary, as it is in
// readNamedField.
void raiseStatus(lua_State* L, const ErrorStatus& status)
{
    lua_pushstring(L, status.message());
    lua_error(L);
    throw 0;  // not reached
}

// Fractions are cut towards zero: -2.7 gives -2 and 2147483647.9 gives 2147483647, but 2147483648
// raises an error. The range is tested before the cast because converting an out-of-range double
// to int is undefined, and the test is negated so that NaN fails it too.
int checkInt(lua_State* L, int index)
{
    const lua_Number n = luaL_checknumber(L, index);
    if (!(n > static_cast<lua_Number>(INT_MIN) - 1.0 && n < static_cast<lua_Number>(INT_MAX) + 1.0))
        luaL_argerror(L, index, "number has no integer value");
    return static_cast<int>(n);
}

int optInt(lua_State* L, int index, int fallback)
{
    return lua_isnoneornil(L, index) ? fallback : checkInt(L, index);
}

// Accepts a 32-bit colour in signed or unsigned form, so -1 and 4294967295 give the same bits.
// Negative values go through int first, since converting a negative double straight to unsigned is
// undefined.
unsigned int checkColor(lua_State* L, int index)
{
    const lua_Number n = luaL_checknumber(L, index);
    if (!(n > static_cast<lua_Number>(INT_MIN) - 1.0 && n < 4294967296.0))
        luaL_argerror(L, index, "number has no integer value");
    const double t = std::trunc(n);
    return t < 0 ? static_cast<unsigned int>(static_cast<int>(t)) : static_cast<unsigned int>(t);
}

TextureBase* checkTextureBase(lua_State* L, int index)
{
    TextureBase* texture = static_cast<TextureBase*>(Binder(L).getInstance("TextureBase", index));
    if (!texture)
        luaL_argerror(L, index, "TextureBase has no native object");
    return texture;
}

namespace {

// The position of `value` in the null-terminated `names`, or -1.
int findName(const char* const* names, const char* value)
{
    for (int i = 0; names[i]; ++i)
        if (std::string(names[i]) == value)
            return i;
    return -1;
}

// The named value of field `field` of the table at `table`, or `fallback` when
// it is nil; a value not among `names` (strings only) raises 2008 naming the field.
int readNamedField(lua_State* L, int table, const char* field, const char* const* names,
                   int fallback)
{
    lua_getfield(L, table, field);
    int result = fallback;
    if (!lua_isnil(L, -1)) {
        // The type test refuses numbers, which lua_tostring would otherwise convert, so -1 stands
        // for both a wrong type and an unknown name.
        result = lua_type(L, -1) == LUA_TSTRING ? findName(names, lua_tostring(L, -1)) : -1;
        if (result < 0)
            raiseStatus(L, ErrorStatus(2008, field));
    }
    lua_pop(L, 1);
    return result;
}

}  // namespace

// Absent or nil options give the defaults of TextureOptions. Without withWrap the "wrap" field is
// not even looked at, so a bad value there raises nothing. The index also serves as the argument
// number in error messages.
TextureOptions readOptions(lua_State* L, int index, bool withWrap)
{
    TextureOptions options;
    if (lua_isnoneornil(L, index))
        return options;
    if (!lua_istable(L, index))
        luaL_typerror(L, index, "table");

    // Field errors name the options argument and the field, not a stack slot.
    lua_getfield(L, index, "transparentColor");
    if (!lua_isnil(L, -1)) {
        const lua_Number n = lua_tonumber(L, -1);
        // A numeric string passes this test, as it does in luaL_checknumber. For other types n is
        // 0 and is not used.
        if (!lua_isnumber(L, -1)) {
            lua_pushfstring(L, "transparentColor: number expected, got %s", luaL_typename(L, -1));
            luaL_argerror(L, index, lua_tostring(L, -1));
        }
        // The same range as in checkColor, tested first so that the call below cannot fail with a
        // message naming a stack slot.
        if (!(n > static_cast<lua_Number>(INT_MIN) - 1.0 && n < 4294967296.0))
            luaL_argerror(L, index, "transparentColor: number has no integer value");
        // A separate flag is needed because 0 is itself a valid colour and could not mean "none".
        options.maketransparent = true;
        options.transparentColor = checkColor(L, lua_gettop(L));
    }
    lua_pop(L, 1);

    // The position of a name is stored directly as the native value, "repeat" as 1 and "rgb565" as
    // 2, so both lists must keep the order of the native constants.
    static const char* const wraps[] = {"clamp", "repeat", nullptr};
    static const char* const formats[] = {"rgba8888", "rgb888", "rgb565", "rgba4444", "rgba5551",
                                          nullptr};
    if (withWrap)
        options.wrap = readNamedField(L, index, "wrap", wraps, eClamp);
    options.format = readNamedField(L, index, "format", formats, eRGBA8888);
    return options;
}

}  // namespace texturebinding

using namespace texturebinding;

namespace {

int getWidth(lua_State* L)
{
    LuaStackGuard guard(L, "TextureBaseBinder::getWidth", 1);
    TextureBase* texture = checkTextureBase(L, 1);
    // This is the base size, while getTexelSize uses the allocated one. With a base width of 100
    // in an allocated width of 128, a script reads 100 here and 1/128 there.
    lua_pushinteger(L, texture->data ? texture->data->baseWidth : 0);
    return 1;
}

int getHeight(lua_State* L)
{
    LuaStackGuard guard(L, "TextureBaseBinder::getHeight", 1);
    TextureBase* texture = checkTextureBase(L, 1);
    lua_pushinteger(L, texture->data ? texture->data->baseHeight : 0);
    return 1;
}

// A texture without data (a pack of no images) has no texels: 0, 0.
int getTexelSize(lua_State* L)
{
    LuaStackGuard guard(L, "TextureBaseBinder::getTexelSize", 2);
    TextureBase* texture = checkTextureBase(L, 1);
    const TextureData* data = texture->data;
    // Zero sizes are ruled out along with null data, so the divisions below cannot divide by zero.
    const bool sized = data && data->allocatedWidth > 0 && data->allocatedHeight > 0;
    lua_pushnumber(L, sized ? 1.0 / data->allocatedWidth : 0.0);
    lua_pushnumber(L, sized ? 1.0 / data->allocatedHeight : 0.0);
    return 2;
}

int createTexture(lua_State* L)
{
    LuaStackGuard guard(L, "TextureBinder::create", 1);
    const char* file = luaL_checklstring(L, 1, nullptr);
    // Lua truth decides: false, nil or no argument gives eNearest, while 0 counts as true and
    // gives eLinear.
    const int filtering = lua_toboolean(L, 2) ? eLinear : eNearest;
    // Options are read before the texture is constructed, so a misspelt format raises its error
    // without any loading.
    const TextureOptions options = readOptions(L, 3, true);
    Application* app = application(L);
    Texture* texture = loadOrRaise(L, [&]() {
        return new Texture(app, file, filtering, options.wrap, options.format,
                           options.maketransparent, options.transparentColor);
    });
    Binder(L).pushInstance("Texture", texture);
    return 1;
}

}  // namespace

TextureBaseBinder::TextureBaseBinder(lua_State* L, Application* application)
{
    setApplication(L, application);
    static const luaL_Reg functions[] = {
        {"getWidth", getWidth},
        {"getHeight", getHeight},
        {"getTexelSize", getTexelSize},
        {nullptr, nullptr},
    };
    // The base class gets neither a create function nor a destructor; Texture passes its own for
    // both.
    Binder(L).createClass("TextureBase", nullptr, nullptr, nullptr, functions);

    // Each value must match an entry in the lists of readOptions, or a script using the constant
    // would get error 2008.
    static const struct {
        const char* name;
        const char* value;
    } constants[] = {
        {"REPEAT", "repeat"},     {"CLAMP", "clamp"},       {"RGBA8888", "rgba8888"},
        {"RGB888", "rgb888"},     {"RGB565", "rgb565"},     {"RGBA4444", "rgba4444"},
        {"RGBA5551", "rgba5551"},
    };
    lua_getglobal(L, "TextureBase");
    for (const auto& c : constants) {
        lua_pushstring(L, c.value);
        lua_setfield(L, -2, c.name);
    }
    lua_pop(L, 1);
}

// Adds no methods of its own and relies on TextureBase for the size getters. It stores the
// application again, and the last pointer stored is the one createTexture uses.
TextureBinder::TextureBinder(lua_State* L, Application* application)
{
    setApplication(L, application);
    Binder(L).createClass("Texture", "TextureBase", createTexture, Binder::destruct, nullptr);
}

void registerTextureBaseBinder(lua_State* L, Application* application)
{
    TextureBaseBinder binder(L, application);
}

// The binder object is only a means to run the constructor; what lasts is kept in the Lua state.
void registerTextureBinder(lua_State* L, Application* application)
{
    TextureBinder binder(L, application);
}
