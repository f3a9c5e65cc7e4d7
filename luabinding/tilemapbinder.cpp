/*
 * Binds a native TileMap to Lua and translates between Lua's 1-based cells and tiles and the
 * native 0-based ones. Arguments pass through zeroBased or tileCoordinate on the way in, and
 * getTile adds the 1 back on the way out. Cell access reports failure through an ErrorStatus,
 * which is raised as a Lua error after the native call has returned. The Application that new maps
 * need is kept in the registry, so the binder stores it before it creates the class.
 */
#include "tilemapbinder.h"

#include <climits>
#include <cstdint>
#include <new>

#include "2dsg/errorstatus.h"
#include "2dsg/tilemap.h"
#include "binder.h"
#include "libs/core/luaglue.h"
#include "luastackguard.h"
#include "texturebinder.h"

using texturebinding::checkInt;
using texturebinding::optInt;

namespace {

char keyApplication;  // registry: the Application as light userdata

Application* application(lua_State* L)
{
    // The address of keyApplication is the key, so it cannot clash with another module's entry;
    // the char's value is not used.
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyApplication);
    Application* app = static_cast<Application*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return app;
}

TileMap* checkTileMap(lua_State* L, int index)
{
    TileMap* map = static_cast<TileMap*>(Binder(L).getInstance("TileMap", index));
    if (!map)
        luaL_argerror(L, index, "TileMap has no native object");
    return map;
}

// A 1-based number made 0-based; one that leaves the int range lies outside
// every map, and becomes -1.
int zeroBased(lua_State* L, int index)
{
    // Widened to 64 bits because INT_MIN - 1 overflows an int. 1 gives 0 and 0 gives -1; INT_MIN
    // also gives -1, which leaves the bad cell to the map call.
    const int64_t v = static_cast<int64_t>(checkInt(L, index)) - 1;
    return v < INT_MIN ? -1 : static_cast<int>(v);
}

// A 1-based tile coordinate made 0-based; it must stay an int.
int tileCoordinate(lua_State* L, int index)
{
    const int v = checkInt(L, index);
    // INT_MIN - 1 would overflow. Unlike zeroBased this raises an error, since a substitute value
    // would name a different tile from the one asked for.
    if (v == INT_MIN)
        luaL_argerror(L, index, "number has no integer value");
    return v - 1;
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "TileMapBinder::create", 1);
    const int width = checkInt(L, 1);
    const int height = checkInt(L, 2);
    TextureBase* texture = texturebinding::checkTextureBase(L, 3);
    const int tileWidth = checkInt(L, 4);
    const int tileHeight = checkInt(L, 5);
    const int spacingX = optInt(L, 6, 0);
    const int spacingY = optInt(L, 7, 0);
    const int marginX = optInt(L, 8, 0);
    const int marginY = optInt(L, 9, 0);
    // An omitted display size falls back to the tile size, so arguments 4 and 5 have to be read
    // before these two.
    const int displayTileWidth = optInt(L, 10, tileWidth);
    const int displayTileHeight = optInt(L, 11, tileHeight);
    // Sizes are divisors in drawing and the grid is allocated at once.
    if (width < 0)
        luaL_argerror(L, 1, "width must not be negative");
    if (height < 0)
        luaL_argerror(L, 2, "height must not be negative");
    // Multiplied as long long, since 65536 x 65536 overflows an int. 4096 x 4096 is exactly the
    // limit of 16777216 and passes, as does a map with a zero side.
    if (static_cast<long long>(width) * height > TILEMAP_MAX_CELLS)
        luaL_error(L, "TileMap of %d x %d cells is too large", width, height);
    if (tileWidth < 1)
        luaL_argerror(L, 4, "tile width must be at least 1");
    if (tileHeight < 1)
        luaL_argerror(L, 5, "tile height must be at least 1");
    if (displayTileWidth < 1)
        luaL_argerror(L, 10, "display tile width must be at least 1");
    if (displayTileHeight < 1)
        luaL_argerror(L, 11, "display tile height must be at least 1");
    TileMap* map = nullptr;
    try {
        map = new TileMap(application(L), width, height, texture, tileWidth, tileHeight,
                          spacingX, spacingY, marginX, marginY, displayTileWidth,
                          displayTileHeight);
    } catch (const std::bad_alloc&) {
        map = nullptr;  // raised below, with no exception in flight
    }
    if (!map)
        luaL_error(L, "Not enough memory for a TileMap of %d x %d cells", width, height);
    Binder(L).pushInstance("TileMap", map);
    return 1;
}

int getTile(lua_State* L)
{
    LuaStackGuard guard(L, "TileMapBinder::getTile", 3);
    TileMap* map = checkTileMap(L, 1);
    const int x = zeroBased(L, 2);
    const int y = zeroBased(L, 3);
    int tx = 0, ty = 0, flip = 0;
    ErrorStatus status;
    map->getTile(x, y, &tx, &ty, &flip, &status);
    if (status.failed())
        texturebinding::raiseStatus(L, status);
    // A cell counts as empty only when both coordinates are EMPTY. Three nils keep the result
    // count equal in both branches.
    if (tx == TileMap::EMPTY && ty == TileMap::EMPTY) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
    } else {
        // Adding 1 in 64 bits keeps INT_MAX from overflowing. The flip bits are no index, so they
        // go out unchanged.
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<int64_t>(tx) + 1));
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<int64_t>(ty) + 1));
        lua_pushinteger(L, flip);
    }
    return 3;
}

int setTile(lua_State* L)
{
    LuaStackGuard guard(L, "TileMapBinder::setTile", 0);
    TileMap* map = checkTileMap(L, 1);
    const int x = zeroBased(L, 2);
    const int y = zeroBased(L, 3);
    const int tx = tileCoordinate(L, 4);
    const int ty = tileCoordinate(L, 5);
    const int flip = optInt(L, 6, 0);
    ErrorStatus status;
    map->setTile(x, y, tx, ty, flip, &status);
    if (status.failed())
        texturebinding::raiseStatus(L, status);
    return 0;
}

int clearTile(lua_State* L)
{
    LuaStackGuard guard(L, "TileMapBinder::clearTile", 0);
    TileMap* map = checkTileMap(L, 1);
    const int x = zeroBased(L, 2);
    const int y = zeroBased(L, 3);
    ErrorStatus status;
    // Clearing stores the EMPTY pair that getTile reports as nils. The constants bypass
    // tileCoordinate because they are native values already.
    map->setTile(x, y, TileMap::EMPTY, TileMap::EMPTY, 0, &status);
    if (status.failed())
        texturebinding::raiseStatus(L, status);
    return 0;
}

int shift(lua_State* L)
{
    LuaStackGuard guard(L, "TileMapBinder::shift", 0);
    TileMap* map = checkTileMap(L, 1);
    // Offsets are differences between cells, so they are passed on without the 1-based correction:
    // shift(1, 0) passes 1 and 0.
    const int dx = checkInt(L, 2);
    const int dy = checkInt(L, 3);
    map->shift(dx, dy);
    return 0;
}

}  // namespace

TileMapBinder::TileMapBinder(lua_State* L, Application* app)
{
    lua_pushlightuserdata(L, app);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyApplication);
    static const luaL_Reg functions[] = {
        {"getTile", getTile},
        {"setTile", setTile},
        {"clearTile", clearTile},
        {"shift", shift},
        {nullptr, nullptr},
    };
    Binder(L).createClass("TileMap", "Sprite", create, Binder::destruct, functions);
    // createClass has to run first, because the constants are set on the class table found under
    // this global name.
    lua_getglobal(L, "TileMap");
    lua_pushinteger(L, TileMap::FLIP_HORIZONTAL);
    lua_setfield(L, -2, "FLIP_HORIZONTAL");
    lua_pushinteger(L, TileMap::FLIP_VERTICAL);
    lua_setfield(L, -2, "FLIP_VERTICAL");
    lua_pushinteger(L, TileMap::FLIP_DIAGONAL);
    lua_setfield(L, -2, "FLIP_DIAGONAL");
    lua_pop(L, 1);
}

void registerTileMapBinder(lua_State* L, Application* application)
{
    TileMapBinder binder(L, application);
}
