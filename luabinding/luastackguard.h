#pragma once
// Opened by every Lua-facing function under its own name ("SpriteBinder::addChild")
// with the number of values it promises to leave on the stack; on leaving the
// scope it logs an error line when the stack height is not what was promised.
// It never raises and never repairs the stack.
#include <exception>
#include <lua.hpp>

class LuaStackGuard {
public:
    LuaStackGuard(lua_State* L, const char* label, int delta = 0)
        : L_(L), begin_(lua_gettop(L)), delta_(delta), label_(label)
    {
    }
    ~LuaStackGuard();

    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;

private:
    lua_State* L_;
    int begin_;
    int delta_;
    const char* label_;
};
