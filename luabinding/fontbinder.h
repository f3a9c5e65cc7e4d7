#pragma once
// The Lua class Font (base FontBase): a bitmap font from a glyph description
// file and its image.
#include <lua.hpp>

class Application;

class FontBinder {
public:
    FontBinder(lua_State* L, Application* application);
};

void registerFontBinder(lua_State* L, Application* application);
