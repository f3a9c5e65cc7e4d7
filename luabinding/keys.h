#pragma once
// Registry keys shared by the Lua host and the bindings. Each key is the address
// of a one-byte variable of its own, pushed as light userdata; the inline
// variables give every translation unit the same address.
//
//   luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyFrameEvents);   // push the table
//   luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyFrameEvents);   // store the top
//
// Every state the host builds has all of them filled by the start-up bindings
// (keyFrameClosure by the host itself) before a project file runs.
#include <lua.hpp>

#include "libs/core/luaglue.h"

// Tables, made in this order at start-up.
inline char keyTouchPool;       // touch id (integer) -> the Lua table standing for that touch
inline char keyEventClosures;   // CppLuaBridge* (light userdata) -> that bridge's listener closure
inline char keyFrameEvents;     // event unique id (integer) -> Lua table; emptied every frame and file load
inline char keyPhysicsObjects;  // weak values: native physics pointer -> its Lua object
inline char keyRunningTimers;   // native Timer* -> Lua timer object, while it runs

// The pre-made event tables the event visitors refill, made in this order after
// the classes are registered, each the result of Event.new(nil light userdata).
inline char keySpareEvent;       // made, never used
inline char keyEnterFrameEvent;
inline char keyMouseEvent;
inline char keyTouchEvent;
inline char keyPenTabletEvent;
inline char keyTimerEvent;
inline char keyKeyboardEvent;
inline char keyCompleteEvent;

// The host's per-frame closure (set by LuaApplication::initialize).
inline char keyFrameClosure;

// Pushes the registry value under `key` (nil when absent).
inline void pushRegistryTable(lua_State* L, char* key)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, key);
}
