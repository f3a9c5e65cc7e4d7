#pragma once
// The start-up bindings: what every Lua state the host builds gets before a
// project's first file runs (registry tables, Object, the engine classes,
// plug-ins, the pre-made event tables, the built-in scripts, KeyCode, os.timer,
// zlib, and file access through the virtual file system).
#include <string>

#include <lua.hpp>

class Application;

// The Lua C function "bindAll": argument 1 is the Application as light userdata;
// returns nothing. A plug-in's open call or a built-in script that raises does
// not stop the rest: its error (with traceback) is logged and kept for
// runBindAll. Errors of class registration propagate.
int bindAll(lua_State* L);

// How an engine class or module registers itself for Lua.
typedef void (*StartupModuleFunction)(lua_State* L, Application* application);

// The physics module (package.preload["box2d"]) lives in a library built on
// this one, so the program hands its registration in before the first state
// is built: setPhysicsModuleRegistration(registerBox2DBinder2). Null: none.
void setPhysicsModuleRegistration(StartupModuleFunction registration);

// Runs bindAll protected. True when everything went through; otherwise false
// with the first error's text (message and traceback) in *error (may be null).
// The state stays usable either way.
bool runBindAll(lua_State* L, Application* application, std::string* error);

// luaL_loadfile over the virtual file system: the name is resolved like the
// host's own loader ("|D|save.lua", resource-relative names), the chunk is named
// "@" + name, and a first line starting with '#' is skipped. Pushes the chunk
// and returns 0, or pushes the message and returns a Lua error code
// ("cannot open main.lua: No such file or directory").
int loadFileThroughVfs(lua_State* L, const char* name);

// Makes loadfile, dofile, require's Lua searcher, io.open and io.lines resolve
// file names through the virtual file system (part of bindAll).
void openVfsFileAccess(lua_State* L);

// Readable text of the error value at `index` for a Lua call that returned
// `status`: strings and numbers as they are, a value with __tostring through it
// (called protected), any other as "(error object is a T value)".
std::string luaErrorText(lua_State* L, int index, int status);
