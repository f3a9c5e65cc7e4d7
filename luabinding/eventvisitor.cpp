/*
 * Turns a native event into a Lua table and calls one bridge's listener with it, through one visit
 * overload per event class. Frequent kinds refill a single shared table kept in the registry,
 * whereas the others get a table of their own, cached under the event's unique id. In both cases
 * the listeners of one event see the same table, filled by whichever comes first. A visit pushes
 * the closure, then the table, then calls. LiveEventScope keeps the stack of events in delivery,
 * which tells the Event class whether a native pointer may still be used.
 */
#include "eventvisitor.h"

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "2dsg/events.h"
#include "binder.h"
#include "cppluabridge.h"
#include "keys.h"
#include "libs/platform/ginput.h"
#include "luaevent.h"
#include "luastackguard.h"

namespace {

// Events in delivery, innermost last, since a listener can dispatch another event. The id is kept
// beside the pointer because an address can be used again.
std::vector<std::pair<const Event*, int>> s_liveEvents;

// The logical coordinate of a raw hardware one, in single precision.
float logical(int raw, float translation, float scale)
{
    // Raw 25 with translation 10 and scale 2 gives 7.5. A zero scale gives an infinity or NaN,
    // which floorInt copes with.
    return (static_cast<float>(raw) - translation) / scale;
}

// floor(v) as an integer; NaN is 0 and values past the int range are clamped.
lua_Integer floorInt(float v)
{
    if (std::isnan(v))
        return 0;
    // Rounds downwards, so 7.5 becomes 7 and -0.5 becomes -1. The limits are compared as doubles
    // because a float cannot hold INT_MAX exactly.
    const double f = std::floor(static_cast<double>(v));
    if (f <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (f >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<lua_Integer>(f);
}

// Like setNumber and setString, expects the table on top of the stack; once the value is pushed,
// the table is at -2.
void setInteger(lua_State* L, const char* key, lua_Integer value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

void setNumber(lua_State* L, const char* key, lua_Number value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

void setString(lua_State* L, const char* key, const char* value)
{
    lua_pushstring(L, value);
    lua_setfield(L, -2, key);
}

// The name of `code` in `names`, or nil for a code outside them: a refilled
// table must not keep the name of an earlier event.
void setName(lua_State* L, const char* key, const char* const* names, int count, int code)
{
    if (code >= 0 && code < count)
        lua_pushstring(L, names[code]);
    else
        lua_pushnil(L);
    lua_setfield(L, -2, key);
}

// x and y are whole logical units, while rx and ry keep the fraction: a logical 7.5 gives x = 7
// and rx = 7.5.
void setPoint(lua_State* L, int x, int y, float sx, float sy, float tx, float ty)
{
    const float lx = logical(x, tx, sx);
    const float ly = logical(y, ty, sy);
    setInteger(L, "x", floorInt(lx));
    setInteger(L, "y", floorInt(ly));
    setNumber(L, "rx", lx);
    setNumber(L, "ry", ly);
}

// Pushes a new Event object carrying `event` through the global Event.new (a
// project that replaced it with something else still gets a proper table).
void pushNewEventObject(lua_State* L, Event* event)
{
    lua_getglobal(L, "Event");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "new");
        lua_remove(L, -2);
        if (lua_isfunction(L, -1)) {
            // A null event still arrives as light userdata, so Event.new takes its native branch
            // and makes an object with no event attached.
            lua_pushlightuserdata(L, event);
            lua_call(L, 1, 1);
            if (lua_istable(L, -1))
                return;
        }
    }
    // Whichever check failed, exactly one unusable value is left here: the global, its "new" field
    // or the result of the call.
    lua_pop(L, 1);
    Binder(L).pushInstance("Event", event);
}

// Pushes the shared table of a kind; true when it has to be filled for `event`
// (false: it already stands for this very event).
bool pushSharedTable(lua_State* L, char* key, Event* event)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, key);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        pushNewEventObject(L, nullptr);
        lua_pushvalue(L, -1);
        luaL_rawsetptr(L, LUA_REGISTRYINDEX, key);
    }
    lua_getfield(L, -1, "__uniqueid");
    // A second listener of the same event gets the table as the first one left it, including
    // fields that listener changed.
    const bool same = lua_type(L, -1) == LUA_TNUMBER &&
                      lua_tointeger(L, -1) == static_cast<lua_Integer>(event->uniqueId());
    lua_pop(L, 1);
    if (same)
        return false;
    // The id and the native pointer have to change together, because liveNativeEvent accepts the
    // table only if both belong to one live event.
    setInteger(L, "__uniqueid", event->uniqueId());
    Binder(L).setInstance(-1, event);
    setString(L, "type", event->type());
    return true;
}

// Pushes the frame-cached table of `event`; true when it was just made and has
// to be filled.
bool pushEventTable(lua_State* L, Event* event)
{
    LuaStackGuard guard(L, "pushEventTable", 1);
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyFrameEvents);
    // Without a cache table the event gets a fresh table on each call, and the caller fills it
    // again.
    const bool haveCache = lua_istable(L, -1);
    if (haveCache) {
        lua_rawgeti(L, -1, event->uniqueId());
        if (lua_istable(L, -1)) {
            lua_remove(L, -2);
            return false;
        }
        lua_pop(L, 1);
    }
    pushNewEventObject(L, event);
    setInteger(L, "__uniqueid", event->uniqueId());
    setString(L, "type", event->type());
    if (haveCache) {
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, event->uniqueId());
    }
    // Removes the cache table, or the value found in its place, from beneath the result.
    lua_remove(L, -2);
    return true;
}

// Pushes the pooled table of one touch, refilled.
void createTouch(lua_State* L, const ginput_Touch& touch, float sx, float sy, float tx, float ty)
{
    LuaStackGuard guard(L, "createTouch", 1);
    pushRegistryTableMade(L, &keyTouchPool);
    // Tables are pooled by touch id, so "touch", the first entry of "touches" and the entry with
    // that id in "allTouches" are one and the same table.
    lua_rawgeti(L, -1, touch.id);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, touch.id);
    }
    lua_remove(L, -2);

    // Lua sees ids counted from 1: native touch 0 has id 1.
    setInteger(L, "id", static_cast<lua_Integer>(touch.id) + 1);
    setPoint(L, touch.x, touch.y, sx, sy, tx, ty);
    // A raw pressure of 5000 becomes 0.5.
    setNumber(L, "pressure", touch.pressure * 0.0001);
    static const char* const kTypes[] = {"finger", "pen", "mouse", "penTablet"};
    setName(L, "type", kTypes, 4, touch.touchType);
}

// Pushes the table under `key` of the table at the top, emptied, or a new one.
void pushEmptiedList(lua_State* L, const char* key)
{
    lua_getfield(L, -1, key);
    if (lua_istable(L, -1)) {
        // Clears the old entries so that none outlast a shorter refill: after three touches, an
        // event with two must not still show the third. The list itself is reused.
        for (int i = static_cast<int>(lua_objlen(L, -1)); i >= 1; --i) {
            lua_pushnil(L);
            lua_rawseti(L, -2, i);
        }
    } else {
        lua_pop(L, 1);
        lua_newtable(L);
    }
}

// Closure at -2 and table at -1: calls the listener with the table.
void callListener(lua_State* L)
{
    lua_call(L, 1, 0);
}

// Pushes the bridge's listener closure; false (nothing pushed) when it has none.
bool pushClosure(lua_State* L, CppLuaBridge* bridge)
{
    // There is none once removeEventListener has deleted it from the closure table; the visits
    // then return before building a table.
    bridge->pushClosure(L);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

LiveEventScope::LiveEventScope(Event* event)
{
    // Scopes must end in the reverse order of their start, since the destructor removes the last
    // entry without looking at it.
    s_liveEvents.emplace_back(event, event->uniqueId());
}

LiveEventScope::~LiveEventScope()
{
    s_liveEvents.pop_back();
}

bool LiveEventScope::isLive(const Event* event, const int* uniqueId)
{
    if (!event)
        return false;
    // Without an id the address alone decides; with one, both must agree.
    for (auto it = s_liveEvents.rbegin(); it != s_liveEvents.rend(); ++it) {
        if (it->first == event && (!uniqueId || it->second == *uniqueId))
            return true;
    }
    return false;
}

void PushEventVisitor::visit(Event* v)
{
    LuaStackGuard guard(L, "visit(Event* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    // The result is ignored, as a plain event has no fields beyond the id and type already set.
    pushEventTable(L, v);
    callListener(L);
}

void PushEventVisitor::visit(EnterFrameEvent* v)
{
    LuaStackGuard guard(L, "visit(EnterFrameEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    if (pushSharedTable(L, &keyEnterFrameEvent, v)) {
        setInteger(L, "frameCount", v->frameCount);
        setNumber(L, "time", v->time);
        setNumber(L, "deltaTime", v->deltaTime);
        setNumber(L, "lastFrameRenderTime", v->lastFrameRenderTime);
    }
    callListener(L);
}

void PushEventVisitor::visit(MouseEvent* v)
{
    LuaStackGuard guard(L, "visit(MouseEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    if (pushSharedTable(L, &keyMouseEvent, v)) {
        setPoint(L, v->x, v->y, v->sx, v->sy, v->tx, v->ty);
        setNumber(L, "wheel", v->wheel);
        setNumber(L, "button", v->button);
    }
    callListener(L);
}

void PushEventVisitor::visit(TouchEvent* v)
{
    LuaStackGuard guard(L, "visit(TouchEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    // pushSharedTable must be the left operand: it leaves the table for callListener even when
    // there is no touch data to fill in.
    if (pushSharedTable(L, &keyTouchEvent, v) && v->event) {
        const ginput_TouchEvent& t = *v->event;
        createTouch(L, t.touch, v->sx, v->sy, v->tx, v->ty);
        lua_setfield(L, -2, "touch");

        pushEmptiedList(L, "touches");
        createTouch(L, t.touch, v->sx, v->sy, v->tx, v->ty);
        lua_rawseti(L, -2, 1);
        lua_setfield(L, -2, "touches");

        pushEmptiedList(L, "allTouches");
        // A null array counts as empty, whatever the stored count says.
        const int count = t.allTouches ? t.allTouchesCount : 0;
        for (int i = 0; i < count; ++i) {
            createTouch(L, t.allTouches[i], v->sx, v->sy, v->tx, v->ty);
            lua_rawseti(L, -2, i + 1);
        }
        lua_setfield(L, -2, "allTouches");
    }
    callListener(L);
}

void PushEventVisitor::visit(PenTabletEvent* v)
{
    LuaStackGuard guard(L, "visit(PenTabletEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    if (pushSharedTable(L, &keyPenTabletEvent, v)) {
        setPoint(L, v->x, v->y, v->sx, v->sy, v->tx, v->ty);
        static const char* const kPointerTypes[] = {"unknown", "pen", "cursor", "eraser"};
        setName(L, "pointerType", kPointerTypes, 4, v->pointerType);
        // Pressures and tilts arrive in ten-thousandths, so 2500 becomes 0.25.
        setNumber(L, "pressure", v->pressure / 10000.0);
        setNumber(L, "tiltX", v->tiltX / 10000.0);
        setNumber(L, "tiltY", v->tiltY / 10000.0);
        setNumber(L, "tangentialPressure", v->tangentialPressure / 10000.0);
    }
    callListener(L);
}

void PushEventVisitor::visit(TimerEvent* v)
{
    LuaStackGuard guard(L, "visit(TimerEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    // Only the id, type and native pointer matter for a timer event, and pushSharedTable has
    // already refreshed them.
    pushSharedTable(L, &keyTimerEvent, v);
    callListener(L);
}

void PushEventVisitor::visit(StageOrientationEvent* v)
{
    LuaStackGuard guard(L, "visit(StageOrientationEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    // The cached table belongs to this one event, so its fields are filled once and later
    // listeners reuse them.
    if (pushEventTable(L, v)) {
        static const char* const kOrientations[] = {"portrait", "landscapeLeft",
                                                    "portraitUpsideDown", "landscapeRight"};
        setName(L, "orientation", kOrientations, 4, v->orientation);
    }
    callListener(L);
}

void PushEventVisitor::visit(ErrorEvent* v)
{
    LuaStackGuard guard(L, "visit(ErrorEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    pushEventTable(L, v);
    callListener(L);
}

void PushEventVisitor::visit(ProgressEvent* v)
{
    LuaStackGuard guard(L, "visit(ProgressEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    if (pushEventTable(L, v)) {
        setInteger(L, "bytesLoaded", v->bytesLoaded);
        setInteger(L, "bytesTotal", v->bytesTotal);
    }
    callListener(L);
}

void PushEventVisitor::visit(KeyboardEvent* v)
{
    LuaStackGuard guard(L, "visit(KeyboardEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    if (pushSharedTable(L, &keyKeyboardEvent, v)) {
        setInteger(L, "keyCode", v->keyCode);
        setInteger(L, "realCode", v->realCode);
    }
    callListener(L);
}

void PushEventVisitor::visit(CompleteEvent* v)
{
    LuaStackGuard guard(L, "visit(CompleteEvent* v)", 0);
    if (!pushClosure(L, bridge))
        return;
    // The shared table is reused for the next completion, so a script that keeps it will see it
    // change.
    pushSharedTable(L, &keyCompleteEvent, v);
    callListener(L);
}
