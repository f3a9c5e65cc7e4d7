#pragma once
// The Lua class TileMap (base Sprite): a grid of tiles from one texture, with
// the flip bits as constants on the class. Cells and tiles are 1-based.
#include <lua.hpp>

class Application;

class TileMapBinder {
public:
    TileMapBinder(lua_State* L, Application* application);
};

void registerTileMapBinder(lua_State* L, Application* application);

// Most cells a map may have (width x height).
const long long TILEMAP_MAX_CELLS = 1LL << 24;
