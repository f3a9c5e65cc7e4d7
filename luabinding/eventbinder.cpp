/*
 * Builds the Lua class Event and hangs the event type names on it as constants. An event object
 * either carries a native pointer or holds its type in the field __type. getType and
 * stopPropagation first ask LiveEventScope whether the native event is still being delivered and
 * use it if so; otherwise they work on the fields of the Lua table, so a script may keep an event
 * table and question it later.
 */
#include "eventbinder.h"

#include "2dsg/events.h"
#include "binder.h"
#include "eventvisitor.h"
#include "libs/core/event.h"
#include "luastackguard.h"

namespace {

// The native event of the table at index 1 while it is alive, else null. A
// table that was filled for one event ("__uniqueid") only reaches that event.
Event* liveNativeEvent(lua_State* L)
{
    Event* event = static_cast<Event*>(Binder(L).getInstance("Event", 1));
    if (!event)
        return nullptr;
    // The pointer alone does not identify an event, as a later one can be made at the same
    // address. With __uniqueid 7 in the table and a live event 9 at that address, isLive says no.
    // A table without the field is matched by pointer only.
    lua_getfield(L, 1, "__uniqueid");
    int id = 0;
    const bool hasId = lua_type(L, -1) == LUA_TNUMBER;
    if (hasId)
        id = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return LiveEventScope::isLive(event, hasId ? &id : nullptr) ? event : nullptr;
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "EventBinder::create", 1);
    Binder binder(L);
    // lua_type accepts real strings only, so a number ends in the type error below instead of
    // being converted.
    if (lua_type(L, 1) == LUA_TSTRING) {
        binder.pushInstance("Event", nullptr);
        lua_pushvalue(L, 1);
        lua_setfield(L, -2, "__type");
        return 1;
    }
    if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) {
        // The pointer may be null: pushSharedTable makes its reusable table that way and attaches
        // the event afterwards.
        binder.pushInstance("Event", lua_touserdata(L, 1));
        return 1;
    }
    return luaL_typerror(L, 1, "string");
}

int getType(lua_State* L)
{
    LuaStackGuard guard(L, "EventBinder::getType", 1);
    if (Event* event = liveNativeEvent(L)) {
        lua_pushstring(L, event->type());
        return 1;
    }
    lua_getfield(L, 1, "__type");
    if (lua_isnil(L, -1)) {
        // A table kept after its engine event was delivered answers from its fields.
        lua_pop(L, 1);
        lua_getfield(L, 1, "type");
    }
    return 1;
}

int getTarget(lua_State* L)
{
    LuaStackGuard guard(L, "EventBinder::getTarget", 1);
    Binder(L).getInstance("Event", 1);
    // listenerClosure sets this field just before the listener runs and sets it back to nil once
    // the listener has returned normally.
    lua_getfield(L, 1, "__target");
    return 1;
}

int stopPropagation(lua_State* L)
{
    LuaStackGuard guard(L, "EventBinder::stopPropagation", 0);
    if (Event* event = liveNativeEvent(L)) {
        event->stopPropagation();
        return 0;
    }
    lua_pushboolean(L, 1);
    lua_setfield(L, 1, "__stopPropagation");
    return 0;
}

struct Constant {
    const char* name;
    const char* type;
};

}  // namespace

EventBinder::EventBinder(lua_State* L)
{
    Binder binder(L);
    static const luaL_Reg functionList[] = {
        {"getType", getType},
        {"getTarget", getTarget},
        {"stopPropagation", stopPropagation},
        {nullptr, nullptr},
    };
    binder.createClass("Event", nullptr, create, nullptr, functionList);

    const Constant constants[] = {
        {"ENTER_FRAME", Event::ENTER_FRAME.name},
        {"SOUND_COMPLETE", Event::SOUND_COMPLETE.name},
        {"ADDED_TO_STAGE", Event::ADDED_TO_STAGE.name},
        {"REMOVED_FROM_STAGE", Event::REMOVED_FROM_STAGE.name},
        {"APPLICATION_START", Event::APPLICATION_START.name},
        {"APPLICATION_EXIT", Event::APPLICATION_EXIT.name},
        {"APPLICATION_SUSPEND", Event::APPLICATION_SUSPEND.name},
        {"APPLICATION_RESUME", Event::APPLICATION_RESUME.name},
        {"APPLICATION_BACKGROUND", Event::APPLICATION_BACKGROUND.name},
        {"APPLICATION_FOREGROUND", Event::APPLICATION_FOREGROUND.name},
        {"APPLICATION_RESIZE", Event::APPLICATION_RESIZE.name},
        {"MEMORY_WARNING", Event::MEMORY_WARNING.name},
        {"COMPLETE", "complete"},
        {"ORIENTATION_CHANGE", "orientationChange"},
        {"MOUSE_UP", "mouseUp"},
        {"MOUSE_DOWN", "mouseDown"},
        {"MOUSE_MOVE", "mouseMove"},
        {"MOUSE_HOVER", "mouseHover"},
        {"MOUSE_WHEEL", "mouseWheel"},
        {"TOUCHES_BEGIN", "touchesBegin"},
        {"TOUCHES_MOVE", "touchesMove"},
        {"TOUCHES_END", "touchesEnd"},
        {"TOUCHES_CANCEL", "touchesCancel"},
        {"PENTABLET_PRESS", "pentabletPress"},
        {"PENTABLET_MOVE", "pentabletMove"},
        {"PENTABLET_RELEASE", "pentabletRelease"},
        {"TIMER", "timer"},
        {"TIMER_COMPLETE", "timerComplete"},
        {"ERROR", "error"},
        {"PROGRESS", "progress"},
        {"KEY_UP", "keyUp"},
        {"KEY_DOWN", "keyDown"},
    };
    // createClass has to run first, because the constants are written into the global table Event
    // that it leaves behind.
    lua_getglobal(L, "Event");
    for (const Constant& c : constants) {
        lua_pushstring(L, c.type);
        lua_setfield(L, -2, c.name);
    }
    lua_pop(L, 1);
}

void registerEventBinder(lua_State* L, Application*)
{
    EventBinder binder(L);
}
