/*
 * Runs platform dialogs and passes the user's choice to Lua. Showing a dialog stores its Lua
 * object in a registry table, and hiding or completing it removes the entry. The platform's
 * callback leads to complete, which looks the object up there, builds an event table and
 * dispatches it. Both dialog classes share this path and differ in their registry table and in the
 * extra text field.
 */
#include "ggdialogs.h"

#include "cppluabridge.h"
#include "ggsupport.h"
#include "libs/core/luaglue.h"
#include "libs/platform/gui.h"

GGDialog::GGDialog(lua_State* L, char* shownKey)
    : L_(L), generation_(trackLuaState(L)), shownKey_(shownKey)
{
}

GGDialog::~GGDialog()
{
    gui_delete(id_);
}

// `object` must be an absolute stack index: two values are pushed before it is copied, so a
// relative one would name another slot.
void GGDialog::show(lua_State* L, int object)
{
    gui_show(id_);
    ggPushRegistryTable(L, shownKey_, false);
    lua_pushlightuserdata(L, this);
    lua_pushvalue(L, object);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void GGDialog::hide(lua_State* L)
{
    gui_hide(id_);
    ggUnmap(L, shownKey_, this);
}

void GGDialog::callback(int type, void* event, void* udata)
{
    static_cast<GGDialog*>(udata)->complete(type, event);
}

void GGDialog::complete(int type, void* event)
{
    // The order counts: L_ may be used only once luaStateAlive has confirmed that the state still
    // exists. The stack room is reserved before the first push.
    if (!event || !luaStateAlive(L_, generation_) || !lua_checkstack(L_, 8))
        return;
    lua_State* L = L_;
    ggPushMapped(L, shownKey_, this);
    if (lua_isnil(L, -1)) {  // never shown, or hidden
        lua_pop(L, 1);
        return;
    }
    // The hold ends before the listeners run, so one that shows the dialog
    // again keeps its new hold; the object stays on the stack meanwhile.
    ggUnmap(L, shownKey_, this);

    const char* text = nullptr;
    int buttonIndex;
    const char* buttonText;
    // The type decides which struct the event pointer is cast to; only the text input form carries
    // the typed text.
    if (type == GUI_TEXT_INPUT_DIALOG_COMPLETE_EVENT) {
        auto* e = static_cast<gui_TextInputDialogCompleteEvent*>(event);
        text = e->text;
        buttonIndex = e->buttonIndex;
        buttonText = e->buttonText;
    } else {
        auto* e = static_cast<gui_AlertDialogCompleteEvent*>(event);
        buttonIndex = e->buttonIndex;
        buttonText = e->buttonText;
    }

    ggPushNewEvent(L, "complete");
    if (type == GUI_TEXT_INPUT_DIALOG_COMPLETE_EVENT) {
        // lua_pushstring turns null into nil, so an empty string is pushed to make sure the field
        // exists.
        lua_pushstring(L, text ? text : "");
        lua_setfield(L, -2, "text");
    }
    // A listener finds buttonIndex nil unless it is positive: 1 sets the field, 0 leaves it out
    // and only buttonText tells the choice.
    if (buttonIndex > 0) {
        lua_pushinteger(L, buttonIndex);
        lua_setfield(L, -2, "buttonIndex");
    }
    lua_pushstring(L, buttonText ? buttonText : "");
    lua_setfield(L, -2, "buttonText");
    // The dialog's Lua object is at -2 and the event table at -1; both are popped afterwards.
    ggDispatch(L, -2, -1);
    lua_pop(L, 2);
}

GGAlertDialog::GGAlertDialog(lua_State* L, const char* title, const char* message,
                             const char* cancelButton, const char* button1,
                             const char* button2)
    : GGDialog(L, &keyShownAlertDialogs)
{
    // The platform hands `this` back as udata, which is how the static callback finds the dialog.
    id_ = gui_createAlertDialog(title, message, cancelButton, button1, button2, callback, this);
}

GGTextInputDialog::GGTextInputDialog(lua_State* L, const char* title, const char* message,
                                     const char* text, const char* cancelButton,
                                     const char* button1, const char* button2)
    : GGDialog(L, &keyShownTextInputDialogs)
{
    id_ = gui_createTextInputDialog(title, message, text, cancelButton, button1, button2,
                                    callback, this);
}
