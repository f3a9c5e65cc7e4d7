#pragma once
// Lua class glue, registry helpers, the traceback pcall and print redirection.
//
// Object model: an instance is a table whose field "__userdata" is a full userdata
// whose first word is the native pointer. A class table has __index = itself, a
// metatable that is its base class table (finally the root "Object"), a field
// "__classname" and __new = the native create function, so Lua subclasses made by
// Core.class(Sprite) work. Instances have their class table as metatable.
#include <lua.hpp>

// Registers a class: the class table becomes the global `name`. `Class.new(...)`
// calls `create`; `destruct` (may be null) runs when an instance's userdata is
// collected and gets that userdata at index 1 (not for a null pointer; the word is
// cleared afterwards). `methods` is null-terminated (may be null). A base that is
// not registered yet is a Lua error. Creates the "Object" metatable when missing.
void g_createClass(lua_State* L, const char* name, const char* base,
                   lua_CFunction create, lua_CFunction destruct, const luaL_Reg* methods);
// Pushes a new Lua object of the class carrying `ptr` (null allowed). No refcount change.
void g_pushInstance(lua_State* L, const char* classname, void* ptr);
// The native pointer of the instance at `index` of `classname` or any subclass;
// raises "bad argument #N to 'f' (Class expected, got type)" otherwise. The class
// is that of the object's userdata, as made by g_pushInstance / g_setInstance, so
// tables that merely copy "__userdata" or take a class as metatable are refused.
void* g_getInstance(lua_State* L, const char* classname, int index);
bool g_isInstanceOf(lua_State* L, const char* classname, int index);
// Attaches (or replaces) the native pointer of the object (a table) at `index`.
// A table without a userdata of ours gets one of the nearest registered class in
// its metatable chain.
void g_setInstance(lua_State* L, int index, void* ptr);

// One pointer per state (the Lua host), shared by its coroutines.
void luaL_setdata(lua_State* L, void* data);
void* luaL_getdata(lua_State* L);
// t[lightuserdata key] = top (raw), popping the value / push t[lightuserdata key] (raw).
// A non-table at `idx` is a Lua error for the set and gives nil for the get.
void luaL_rawsetptr(lua_State* L, int idx, void* key);
void luaL_rawgetptr(lua_State* L, int idx, void* key);
// Pushes a new table with weak values.
void luaL_newweaktable(lua_State* L);
// Sets every key of the table at `idx` to nil (raw; metatables untouched). No-op
// for a non-table.
void luaL_nullifytable(lua_State* L, int idx);

// lua_pcall whose error value is the message followed by a stack traceback, laid
// out as debug.traceback does ("msg\nstack traceback:\n\t..."). An error value
// that is no string becomes text first (its __tostring, else "(error object is a
// T value)"). A non-zero `errfunc` is used as given instead.
int lua_pcall_traceback(lua_State* L, int nargs, int nresults, int errfunc = 0);
int lua_toboolean2(lua_State* L, int idx);

// Print redirection: from now on `print` calls `func` once per call with the whole
// line (arguments through tostring, joined by "\t", ending "\n"). Length -1 means
// NUL-terminated; print itself passes the real length (the text may hold NULs).
// Install after the standard libraries are opened: luaL_openlibs sets its own
// `print`. A null `func` means lua_defaultprintfunc. Until set, lua_getprintfunc
// gives lua_defaultprintfunc and lua_getprintfuncdata null.
typedef void (*LuaPrintFunc)(const char* text, int length, void* data);
void lua_setprintfunc(lua_State* L, LuaPrintFunc func, void* data);
LuaPrintFunc lua_getprintfunc(lua_State* L);
void* lua_getprintfuncdata(lua_State* L);
// The default sink: writes to stdout.
void lua_defaultprintfunc(const char* text, int length, void* data);

