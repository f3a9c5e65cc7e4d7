/*
 * Makes the Lua class TexturePack out of a native TexturePack and looks up regions in it. Creation
 * picks one of two builders by argument type; each turns its Lua arguments into C++ values first
 * and only then constructs the pack inside loadOrRaise, so a failed load reaches Lua as an error.
 * The constructors need the Application kept in the Lua state, which is why the binder records it
 * before it creates the class.
 */
#include "texturepackbinder.h"

#include <string>
#include <vector>

#include "2dsg/texturepack.h"
#include "binder.h"
#include "luastackguard.h"
#include "texturebinder.h"

using namespace texturebinding;

namespace {

TexturePack* checkPack(lua_State* L, int index)
{
    TexturePack* pack = static_cast<TexturePack*>(Binder(L).getInstance("TexturePack", index));
    if (!pack)
        luaL_argerror(L, index, "TexturePack has no native object");
    return pack;
}

TexturePack* createFromImages(lua_State* L)
{
    std::vector<std::string> names;
    const int count = static_cast<int>(lua_objlen(L, 1));
    names.reserve(count);
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, 1, i);
        if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER) {
            lua_pushfstring(L, "file name expected at index %d, got %s", i, luaL_typename(L, -1));
            luaL_argerror(L, 1, lua_tostring(L, -1));
        }
        // lua_tolstring turns a number into a string in place, but only in the copy on the stack;
        // the table keeps its number. The bytes are copied into names before the pop, because Lua
        // may collect the string afterwards.
        size_t length = 0;
        const char* name = lua_tolstring(L, -1, &length);
        names.emplace_back(name, length);
        lua_pop(L, 1);
    }
    // Padding beyond the largest atlas fits nothing anyway; the bound keeps the
    // packer's sums far from overflow.
    int padding = optInt(L, 2, 2);
    if (padding < 0)
        padding = 0;
    if (padding > TexturePack::MAX_ATLAS_SIZE)
        padding = TexturePack::MAX_ATLAS_SIZE;
    const int filtering = lua_toboolean(L, 3) ? eLinear : eNearest;
    const TextureOptions options = readOptions(L, 4, false);

    // The pointers are taken only once names is complete, since moving a string can move its
    // characters. No count is passed on, so the null entry marks the end, and names must stay
    // alive until the constructor returns.
    std::vector<const char*> list;
    list.reserve(names.size() + 1);
    for (const std::string& name : names)
        list.push_back(name.c_str());
    list.push_back(nullptr);
    Application* app = application(L);
    return loadOrRaise(L, [&]() {
        return new TexturePack(app, list.data(), padding, filtering, eClamp, options.format,
                               options.maketransparent, options.transparentColor);
    });
}

TexturePack* createFromList(lua_State* L)
{
    const char* listFile = lua_tostring(L, 1);
    const char* imageFile = lua_tostring(L, 2);
    const int filtering = lua_toboolean(L, 3) ? eLinear : eNearest;
    const TextureOptions options = readOptions(L, 4, false);
    Application* app = application(L);
    return loadOrRaise(L, [&]() {
        return new TexturePack(app, listFile, imageFile, filtering, eClamp, options.format,
                               options.maketransparent, options.transparentColor);
    });
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "TexturePackBinder::create", 1);
    TexturePack* pack = nullptr;
    // lua_type does not treat a number as a string, so new("list.txt", 5) ends in the candidates
    // message instead of trying a file called "5".
    if (lua_type(L, 1) == LUA_TTABLE)
        pack = createFromImages(L);
    else if (lua_type(L, 1) == LUA_TSTRING && lua_type(L, 2) == LUA_TSTRING)
        pack = createFromList(L);
    else
        raiseText(L, "Bad argument to 'TexturePack.new'. Candidates are TexturePack.new(table) "
                     "and TexturePack.new(string, string).");
    Binder(L).pushInstance("TexturePack", pack);
    return 1;
}

int getLocation(lua_State* L)
{
    LuaStackGuard guard(L, "TexturePackBinder::getLocation", 8);
    TexturePack* pack = checkPack(L, 1);
    int v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bool found = false;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        // A number with no int value names no region.
        const lua_Number n = lua_tonumber(L, 2);
        // Compared as a double before the cast, so NaN and numbers out of range fail here.
        // Fractions truncate: with 3 regions, 3.9 becomes index 2, while 0.9 and 4 give eight
        // nils.
        if (n >= 1.0 && n < static_cast<lua_Number>(pack->regionCount()) + 1.0)
            found = pack->getLocation(static_cast<int>(n) - 1, &v[0], &v[1], &v[2], &v[3], &v[4],
                                      &v[5], &v[6], &v[7]);
    } else if (lua_type(L, 2) == LUA_TSTRING) {
        found = pack->getLocation(lua_tostring(L, 2), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                  &v[6], &v[7]);
    } else {
        luaL_typerror(L, 2, "number or string");
    }
    // An unknown region is no error: it gives nil for each of the eight results, so the result
    // count stays the same.
    for (int i = 0; i < 8; ++i) {
        if (found)
            lua_pushinteger(L, v[i]);
        else
            lua_pushnil(L);
    }
    return 8;
}

}  // namespace

TexturePackBinder::TexturePackBinder(lua_State* L, Application* application)
{
    setApplication(L, application);
    static const luaL_Reg functions[] = {
        {"getLocation", getLocation},
        {nullptr, nullptr},
    };
    Binder(L).createClass("TexturePack", "TextureBase", create, Binder::destruct, functions);
}

void registerTexturePackBinder(lua_State* L, Application* application)
{
    TexturePackBinder binder(L, application);
}
