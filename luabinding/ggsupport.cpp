/*
 * Stack helpers for native objects that call back into Lua. A caller fetches its Lua object with
 * ggPushMapped, creates or reuses an event table, then hands both to ggDispatch. No protected call
 * is opened here, so an error raised by Event.new or a listener travels on to the caller.
 */
#include "ggsupport.h"

#include "libs/core/luaglue.h"

void ggPushNewEvent(lua_State* L, const char* type)
{
    lua_getglobal(L, "Event");
    lua_getfield(L, -1, "new");
    lua_remove(L, -2);
    lua_pushstring(L, type);
    lua_call(L, 1, 1);
}

void ggPushRegistryTable(lua_State* L, char* key, bool weak)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    if (weak)
        luaL_newweaktable(L);
    else
        lua_newtable(L);
    // The copy goes into the registry, and the original stays on the stack as the result.
    lua_pushvalue(L, -1);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, key);
}

void ggDispatch(lua_State* L, int object, int event)
{
    // Made absolute because the pushes below shift relative indices: with 5 values on the stack,
    // -1 becomes 5.
    object = object < 0 ? lua_gettop(L) + object + 1 : object;
    event = event < 0 ? lua_gettop(L) + event + 1 : event;
    lua_getfield(L, object, "dispatchEvent");
    lua_pushvalue(L, object);
    lua_pushvalue(L, event);
    lua_call(L, 2, 0);
}

void ggPushMapped(lua_State* L, char* key, void* pointer)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, key);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    lua_pushlightuserdata(L, pointer);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void ggUnmap(lua_State* L, char* key, void* pointer)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, pointer);
        lua_rawget(L, -2);
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (present) {
            lua_pushlightuserdata(L, pointer);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 1);
}
