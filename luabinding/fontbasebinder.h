#pragma once
// The Lua class FontBase: the measuring face every font shares (no new).
#include <lua.hpp>

class Application;
class FontBase;

class FontBaseBinder {
public:
    FontBaseBinder(lua_State* L, Application* application);
};

void registerFontBaseBinder(lua_State* L, Application* application);

namespace fontbinding {
// The Application whose fonts and text fields this state makes; every register
// function of the font binders records it.
void setApplication(lua_State* L, Application* application);
Application* application(lua_State* L);
// The FontBase at `index` (an argument error for anything else or for an
// object without a native font).
FontBase* checkFont(lua_State* L, int index);
// Deletes a font that failed to build and raises its status message.
[[noreturn]] void raiseFailedFont(lua_State* L, FontBase* font, const char* message);
}  // namespace fontbinding
