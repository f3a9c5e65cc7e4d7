/*
 * Registers the Lua class AlertDialog and the registry table for shown dialogs. create builds the
 * native dialog from the script's texts and wraps it in a Lua object; show and hide fetch it back
 * from self and forward to it.
 */
#include "alertdialogbinder.h"

#include "binder.h"
#include "cppluabridge.h"
#include "ggdialogs.h"
#include "libs/core/luaglue.h"

namespace {

// Nil or a missing argument becomes null, meaning no such button; an empty string still counts as
// a button text.
const char* optString(lua_State* L, int index)
{
    return lua_isnoneornil(L, index) ? nullptr : luaL_checklstring(L, index, nullptr);
}

GGAlertDialog* checkDialog(lua_State* L)
{
    auto* dialog = static_cast<GGAlertDialog*>(Binder(L).getInstance("AlertDialog", 1));
    if (!dialog)
        luaL_argerror(L, 1, "AlertDialog has no native object");
    return dialog;
}

int create(lua_State* L)
{
    const char* title = luaL_checklstring(L, 1, nullptr);
    const char* message = luaL_checklstring(L, 2, nullptr);
    const char* cancelButton = luaL_checklstring(L, 3, nullptr);
    const char* button1 = optString(L, 4);
    const char* button2 = optString(L, 5);
    // The constructor may run inside a coroutine, so the dialog is given the main state, which
    // outlives any coroutine.
    auto* dialog =
        new GGAlertDialog(mainLuaState(L), title, message, cancelButton, button1, button2);
    try {
        Binder(L).pushInstance("AlertDialog", dialog);
    } catch (...) {
        dialog->unref();
        throw;
    }
    return 1;
}

int show(lua_State* L)
{
    // Index 1 tells the dialog where its own Lua object lies on the stack.
    checkDialog(L)->show(L, 1);
    return 0;
}

int hide(lua_State* L)
{
    checkDialog(L)->hide(L);
    return 0;
}

}  // namespace

AlertDialogBinder::AlertDialogBinder(lua_State* L)
{
    static const luaL_Reg functionList[] = {
        {"show", show},
        {"hide", hide},
        {nullptr, nullptr},
    };
    Binder(L).createClass("AlertDialog", "EventDispatcher", create, Binder::destruct,
                          functionList);
    // The address of keyShownAlertDialogs serves as the registry key, so it cannot clash with
    // string keys.
    lua_newtable(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyShownAlertDialogs);
}

void registerAlertDialogBinder(lua_State* L, Application*)
{
    AlertDialogBinder binder(L);
}
