#pragma once
// The Lua class TTFont (base FontBase): a TrueType font rendered string by
// string, or, given a character set, into a glyph atlas once.
#include <lua.hpp>

class Application;

class TTFontBinder {
public:
    TTFontBinder(lua_State* L, Application* application);
};

void registerTTFontBinder(lua_State* L, Application* application);
