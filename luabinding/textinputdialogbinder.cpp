/*
 * Gives Lua a class for native text entry dialogs. The create function builds the native object
 * and hands it to Lua; show and hide go through that object, while text, input type and the secure
 * flag go to the gui_ functions with the dialog's id. Input types are strings in Lua and small
 * numbers on the native side, and kInputTypes translates both ways.
 */
#include "textinputdialogbinder.h"

#include <cstring>

#include "2dsg/errorstatus.h"
#include "binder.h"
#include "cppluabridge.h"
#include "ggdialogs.h"
#include "libs/core/luaglue.h"
#include "libs/platform/gui.h"

namespace {

// Input type names by platform code.
const char* const kInputTypes[] = {"text", "number", "phone", "email", "url"};
// Must equal the length of kInputTypes, since both lookups stop at it.
const int kInputTypeCount = 5;

const char* optString(lua_State* L, int index)
{
    return lua_isnoneornil(L, index) ? nullptr : luaL_checklstring(L, index, nullptr);
}

GGTextInputDialog* checkDialog(lua_State* L)
{
    auto* dialog =
        static_cast<GGTextInputDialog*>(Binder(L).getInstance("TextInputDialog", 1));
    if (!dialog)
        luaL_argerror(L, 1, "TextInputDialog has no native object");
    return dialog;
}

int create(lua_State* L)
{
    // Every string is checked before the dialog is allocated, so a bad argument cannot leave one
    // behind. The first four are required; the two extra buttons become null when nil or absent.
    const char* title = luaL_checklstring(L, 1, nullptr);
    const char* message = luaL_checklstring(L, 2, nullptr);
    const char* text = luaL_checklstring(L, 3, nullptr);
    const char* cancelButton = luaL_checklstring(L, 4, nullptr);
    const char* button1 = optString(L, 5);
    const char* button2 = optString(L, 6);
    // The dialog gets mainLuaState(L) and not L, which may be a coroutine that ends before the
    // dialog does.
    auto* dialog = new GGTextInputDialog(mainLuaState(L), title, message, text, cancelButton,
                                         button1, button2);
    try {
        Binder(L).pushInstance("TextInputDialog", dialog);
    } catch (...) {
        // The push failed, so the reference that came with `new` is dropped here before the error
        // passes on.
        dialog->unref();
        throw;
    }
    return 1;
}

int show(lua_State* L)
{
    // The 1 is the stack index of the dialog's own Lua object.
    checkDialog(L)->show(L, 1);
    return 0;
}

int hide(lua_State* L)
{
    checkDialog(L)->hide(L);
    return 0;
}

int setText(lua_State* L)
{
    GGTextInputDialog* dialog = checkDialog(L);
    gui_setText(dialog->id(), luaL_checklstring(L, 2, nullptr));
    return 0;
}

int getText(lua_State* L)
{
    lua_pushstring(L, gui_getText(checkDialog(L)->id()));
    return 1;
}

int setInputType(lua_State* L)
{
    GGTextInputDialog* dialog = checkDialog(L);
    const char* name = luaL_checklstring(L, 2, nullptr);
    for (int code = 0; code < kInputTypeCount; ++code) {
        // The match is exact and case-sensitive: "email" gives code 3, while "Email" runs off the
        // list and raises the error.
        if (std::strcmp(name, kInputTypes[code]) == 0) {
            gui_setInputType(dialog->id(), code);
            return 0;
        }
    }
    return luaL_error(L, "%s", ErrorStatus(2008, "inputType").message());
}

int getInputType(lua_State* L)
{
    const int code = gui_getInputType(checkDialog(L)->id());
    // A code outside the list gives nil instead of reading past the array.
    if (code >= 0 && code < kInputTypeCount)
        lua_pushstring(L, kInputTypes[code]);
    else
        lua_pushnil(L);
    return 1;
}

int setSecureInput(lua_State* L)
{
    GGTextInputDialog* dialog = checkDialog(L);
    gui_setSecureInput(dialog->id(), lua_toboolean(L, 2));
    return 0;
}

int isSecureInput(lua_State* L)
{
    lua_pushboolean(L, gui_isSecureInput(checkDialog(L)->id()) != 0);
    return 1;
}

}  // namespace

TextInputDialogBinder::TextInputDialogBinder(lua_State* L)
{
    static const luaL_Reg functionList[] = {
        {"show", show},
        {"hide", hide},
        {"setText", setText},
        {"getText", getText},
        {"setInputType", setInputType},
        {"getInputType", getInputType},
        {"setSecureInput", setSecureInput},
        {"isSecureInput", isSecureInput},
        {nullptr, nullptr},
    };
    Binder(L).createClass("TextInputDialog", "EventDispatcher", create, Binder::destruct,
                          functionList);
    lua_getglobal(L, "TextInputDialog");
    // Each value must also be in kInputTypes, or setInputType would refuse the class's own
    // constant.
    static const char* const constants[][2] = {
        {"TEXT", "text"}, {"NUMBER", "number"}, {"PHONE", "phone"},
        {"EMAIL", "email"}, {"URL", "url"},
    };
    for (const auto& c : constants) {
        lua_pushstring(L, c[1]);
        lua_setfield(L, -2, c[0]);
    }
    lua_pop(L, 1);
    // The table has no weak mode, so an object put in it stays alive until it is taken out.
    // Registering again replaces it with an empty one.
    lua_newtable(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyShownTextInputDialogs);
}

void registerTextInputDialogBinder(lua_State* L, Application*)
{
    TextInputDialogBinder binder(L);
}
