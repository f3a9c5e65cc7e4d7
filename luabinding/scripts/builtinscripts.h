#pragma once
// The Lua scripts that complete the Lua API of every state, built into the
// program from luabinding/scripts/*.lua, in the order they run.
#include <cstddef>

struct BuiltinScript {
    const char* name;  // the chunk name: "property.lua", ...
    const char* text;  // not NUL-terminated inside; use length
    size_t length;
};

extern const BuiltinScript g_builtinScripts[];
extern const int g_builtinScriptCount;
