/*
 * Publishes key and mouse button codes to Lua as one global table. The array is the single source:
 * the count is derived from it, and registration copies its entries in a loop.
 */
#include "keycode.h"

#include "libs/platform/ginput.h"

// Letters and digits use their character codes, so KeyCode.A is 65 and KeyCode.NUM_0 is 48. There
// is no end marker; loops must stop at g_keyCodeCount.
const KeyCodeEntry g_keyCodes[] = {
    {"BACK", GINPUT_KEY_BACK},
    {"SEARCH", GINPUT_KEY_SEARCH},
    {"MENU", GINPUT_KEY_MENU},
    {"CENTER", GINPUT_KEY_CENTER},
    {"SELECT", GINPUT_KEY_SELECT},
    {"START", GINPUT_KEY_START},
    {"L1", GINPUT_KEY_L1},
    {"R1", GINPUT_KEY_R1},
    {"LEFT", GINPUT_KEY_LEFT},
    {"UP", GINPUT_KEY_UP},
    {"RIGHT", GINPUT_KEY_RIGHT},
    {"DOWN", GINPUT_KEY_DOWN},
    {"A", 'A'}, {"B", 'B'}, {"C", 'C'}, {"D", 'D'}, {"E", 'E'}, {"F", 'F'}, {"G", 'G'},
    {"H", 'H'}, {"I", 'I'}, {"J", 'J'}, {"K", 'K'}, {"L", 'L'}, {"M", 'M'}, {"N", 'N'},
    {"O", 'O'}, {"P", 'P'}, {"Q", 'Q'}, {"R", 'R'}, {"S", 'S'}, {"T", 'T'}, {"U", 'U'},
    {"V", 'V'}, {"W", 'W'}, {"X", 'X'}, {"Y", 'Y'}, {"Z", 'Z'},
    {"NUM_0", '0'}, {"NUM_1", '1'}, {"NUM_2", '2'}, {"NUM_3", '3'}, {"NUM_4", '4'},
    {"NUM_5", '5'}, {"NUM_6", '6'}, {"NUM_7", '7'}, {"NUM_8", '8'}, {"NUM_9", '9'},
    {"SHIFT", GINPUT_KEY_SHIFT},
    {"SPACE", GINPUT_KEY_SPACE},
    {"BACKSPACE", GINPUT_KEY_BACKSPACE},
    {"MOUSE_NONE", GINPUT_NO_BUTTON},
    {"MOUSE_LEFT", GINPUT_LEFT_BUTTON},
    {"MOUSE_RIGHT", GINPUT_RIGHT_BUTTON},
    {"MOUSE_MIDDLE", GINPUT_MIDDLE_BUTTON},
};

const int g_keyCodeCount = int(sizeof(g_keyCodes) / sizeof(g_keyCodes[0]));

// Adding or removing a name stops the build until this number is changed as well.
static_assert(sizeof(g_keyCodes) / sizeof(g_keyCodes[0]) == 55, "KeyCode has 55 names");

void registerKeyCode(lua_State* L)
{
    // Sized up front for the names, so filling the table need not grow it.
    lua_createtable(L, 0, g_keyCodeCount);
    for (int i = 0; i < g_keyCodeCount; ++i) {
        lua_pushinteger(L, g_keyCodes[i].value);
        lua_setfield(L, -2, g_keyCodes[i].name);
    }
    lua_setglobal(L, "KeyCode");
}
