#pragma once
// The native objects behind the Lua classes AlertDialog and TextInputDialog:
// a platform dialog whose choice is sent to the Lua object as a "complete"
// event. While shown, the class's shown-dialog table holds the Lua object.
#include <lua.hpp>

#include "libs/core/eventdispatcher.h"

// Registry, one plain table per class: native dialog (light userdata) -> its
// Lua object, while shown.
inline char keyShownAlertDialogs;
inline char keyShownTextInputDialogs;

class GGDialog : public EventDispatcher {
public:
    ~GGDialog() override;  // deletes the platform dialog (and its queued choice)

    int id() const { return id_; }
    // Shows the dialog; the object at `object` is held while it is shown.
    void show(lua_State* L, int object);
    void hide(lua_State* L);

protected:
    GGDialog(lua_State* L, char* shownKey);
    static void callback(int type, void* event, void* udata);
    void complete(int type, void* event);

    int id_ = 0;
    lua_State* L_;
    unsigned generation_;
    char* shownKey_;
};

class GGAlertDialog : public GGDialog {
public:
    // `L` is the host's main state; button1 and button2 may be null.
    GGAlertDialog(lua_State* L, const char* title, const char* message,
                  const char* cancelButton, const char* button1, const char* button2);
};

class GGTextInputDialog : public GGDialog {
public:
    GGTextInputDialog(lua_State* L, const char* title, const char* message, const char* text,
                      const char* cancelButton, const char* button1, const char* button2);
};
