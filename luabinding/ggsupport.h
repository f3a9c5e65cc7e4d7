#pragma once
// Small Lua steps shared by the native objects that call Lua back from
// platform callbacks (geolocation, dialogs, URL loaders).
#include <lua.hpp>

// Pushes the result of the global Event.new(type).
void ggPushNewEvent(lua_State* L, const char* type);
// Pushes the registry table under `key`, made first (with weak values when
// `weak`) when missing.
void ggPushRegistryTable(lua_State* L, char* key, bool weak);
// Calls object:dispatchEvent(event), the method looked up on the object; both
// given as stack indices.
void ggDispatch(lua_State* L, int object, int event);
// Pushes table[pointer] (raw) of the registry table under `key`; nil when the
// table or the entry is missing.
void ggPushMapped(lua_State* L, char* key, void* pointer);
// table[pointer] = nil in the registry table under `key`, when both exist.
// Clearing an existing key allocates nothing, so this cannot raise.
void ggUnmap(lua_State* L, char* key, void* pointer);
