#pragma once
// The global `KeyCode`: the key and mouse button codes that key and mouse events
// carry (the platform library delivers exactly these values).
#include <lua.hpp>

struct KeyCodeEntry {
    const char* name;
    int value;
};

// The 55 entries, in the order they are documented.
extern const KeyCodeEntry g_keyCodes[];
extern const int g_keyCodeCount;

// Sets the global `KeyCode` to a new table of the codes; leaves the stack as it was.
void registerKeyCode(lua_State* L);
