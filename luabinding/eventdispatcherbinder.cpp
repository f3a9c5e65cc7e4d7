/*
 * Lets Lua code listen on native dispatchers and send its own events through them. Adding a
 * listener makes a CppLuaBridge and enters it in four places: its closure in a registry table, its
 * matcher in the object's "__events" table, the bridge in the dispatcher's EventBinderMap, and a
 * native slot. Removing finds the bridge through its matcher and undoes all four. dispatchEvent
 * wraps a Lua table in a LuaEvent and hands it to the native dispatcher, so it takes the same
 * route as an engine event.
 */
#include "eventdispatcherbinder.h"

#include <string_view>

#include "binder.h"
#include "cppluabridge.h"
#include "keys.h"
#include "libs/core/eventdispatcher.h"
#include "libs/core/stringid.h"
#include "luaevent.h"
#include "luastackguard.h"

namespace {

// The bridge and the method together name a slot: removeEventListener builds an equal one on the
// stack to tell the dispatcher which to drop.
typedef Slot<CppLuaBridge, Event> BridgeSlot;

EventDispatcher* checkDispatcher(lua_State* L)
{
    // luaL_argerror does not return, so callers can use the result without a null check.
    EventDispatcher* dispatcher =
        static_cast<EventDispatcher*>(Binder(L).getInstance("EventDispatcher", 1));
    if (!dispatcher)
        luaL_argerror(L, 1, "EventDispatcher has no native object");
    return dispatcher;
}

// The value at `index` must already be known to be a string: lua_tolstring gives null for a table
// and would convert a number in place. The three callers check it with luaL_checktype first.
int typeIdOf(lua_State* L, int index)
{
    size_t length = 0;
    const char* name = lua_tolstring(L, index, &length);
    return StringId::instance()->id(std::string_view(name, length));
}

// Pushes the object's "__events" table, made when missing or not a table.
void pushEventsTable(lua_State* L)
{
    // Raw access looks at the object's own fields only, so a table found through its metatable is
    // not taken for its listeners.
    lua_pushliteral(L, "__events");
    lua_rawget(L, 1);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushliteral(L, "__events");
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
}

// Matchers: upvalue 1 the listener (2 the data); arguments (listener[, data]).
int matchWithoutData(lua_State* L)
{
    // Compares the listener alone and ignores a data argument, so a listener added as (f) also
    // matches a call with (f, d).
    lua_pushboolean(L, lua_rawequal(L, lua_upvalueindex(1), 1));
    return 1;
}

int matchWithData(lua_State* L)
{
    // Both values must be identical, without metamethods; a call that passes the listener alone
    // does not match.
    lua_pushboolean(L, lua_rawequal(L, lua_upvalueindex(1), 1) &&
                           lua_gettop(L) >= 2 && lua_rawequal(L, lua_upvalueindex(2), 2));
    return 1;
}

// The listener closure: upvalue 1 the weak table {object, listener[, data]},
// upvalue 2 whether there is data; argument 1 the event table.
int listenerClosure(lua_State* L)
{
    const bool withData = lua_toboolean(L, lua_upvalueindex(2));
    // The table is weak, so any of its entries may have been collected by now; a missing object,
    // listener or data ends the call quietly.
    lua_rawgeti(L, lua_upvalueindex(1), 1);
    if (lua_isnil(L, -1))
        return 0;
    lua_setfield(L, 1, "__target");
    lua_rawgeti(L, lua_upvalueindex(1), 2);
    if (lua_isnil(L, -1))
        return 0;
    if (withData) {
        lua_rawgeti(L, lua_upvalueindex(1), 3);
        if (lua_isnil(L, -1))
            return 0;
    }
    // The stack now holds the listener, the data if there is any, and the event, so the call is
    // listener(data, event) or listener(event).
    lua_pushvalue(L, 1);
    lua_call(L, withData ? 2 : 1, 0);
    // The event table can outlive this call or be reused, and must not go on holding the object.
    lua_pushnil(L);
    lua_setfield(L, 1, "__target");
    return 0;
}

// Calls the matcher of `bridge` in the "__events" table at `events` with the
// listener (argument 3) and, when `dataIndex` is not 0, that argument.
bool matches(lua_State* L, int events, CppLuaBridge* bridge, int dataIndex)
{
    lua_pushlightuserdata(L, bridge);
    lua_rawget(L, events);
    // A bridge without a matcher in this object's table counts as different.
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushvalue(L, 3);
    if (dataIndex)
        lua_pushvalue(L, dataIndex);
    lua_call(L, dataIndex ? 2 : 1, 1);
    const bool result = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return result;
}

// Drops a bridge that was made but not handed to a list (a Lua error in between).
struct NewBridge {
    // Null once the list has taken over the reference; the destructor then does nothing.
    CppLuaBridge* bridge;
    ~NewBridge()
    {
        if (bridge)
            bridge->unref();
    }
};

int addEventListener(lua_State* L)
{
    LuaStackGuard guard(L, "EventDispatcherBinder::addEventListener", 0);
    EventDispatcher* dispatcher = checkDispatcher(L);
    luaL_checktype(L, 2, LUA_TSTRING);
    luaL_checktype(L, 3, LUA_TFUNCTION);
    const bool hasData = !lua_isnoneornil(L, 4);
    const int dataIndex = hasData ? 4 : 0;

    pushEventsTable(L);
    const int events = lua_gettop(L);

    EventBinderMap* map = EventBinderMap::forDispatcher(dispatcher);
    const int typeId = typeIdOf(L, 2);
    std::vector<CppLuaBridge*>& list = map->list(typeId);
    // Adding a listener that already matches for this type is a no-op, so it is not called twice
    // for one event.
    for (size_t i = 0; i < list.size(); ++i) {
        if (matches(L, events, list[i], dataIndex)) {
            lua_pop(L, 1);
            return 0;
        }
    }

    NewBridge made{new CppLuaBridge(mainLuaState(L))};
    CppLuaBridge* bridge = made.bridge;

    // The listener closure, under the bridge in the closure table.
    pushRegistryTableMade(L, &keyEventClosures);
    lua_pushlightuserdata(L, bridge);
    // Weak, because the registry holds the closure: strong references here would keep the object
    // from being collected for as long as the bridge exists.
    luaL_newweaktable(L);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, 3);
    lua_rawseti(L, -2, 2);
    if (hasData) {
        lua_pushvalue(L, 4);
        lua_rawseti(L, -2, 3);
    }
    lua_pushboolean(L, hasData);
    lua_pushcclosure(L, listenerClosure, 2);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    // The matcher, which also keeps the listener and data alive with the object.
    lua_pushlightuserdata(L, bridge);
    lua_pushvalue(L, 3);
    if (hasData) {
        lua_pushvalue(L, 4);
        lua_pushcclosure(L, matchWithData, 2);
    } else {
        lua_pushcclosure(L, matchWithoutData, 1);
    }
    lua_rawset(L, events);
    lua_pop(L, 1);

    // The list now owns the creation reference.
    map->list(typeId).push_back(bridge);
    // Cleared only after push_back has succeeded; had it thrown, NewBridge would still drop the
    // reference.
    made.bridge = nullptr;
    // The slot comes last, so an event cannot reach the bridge before its closure is in place.
    dispatcher->addSlot(typeId, new BridgeSlot(bridge, &CppLuaBridge::luaEvent));
    return 0;
}

int removeEventListener(lua_State* L)
{
    LuaStackGuard guard(L, "EventDispatcherBinder::removeEventListener", 0);
    EventDispatcher* dispatcher = checkDispatcher(L);
    luaL_checktype(L, 2, LUA_TSTRING);
    luaL_checktype(L, 3, LUA_TFUNCTION);
    // Unlike in addEventListener, an explicit nil is passed on as data. It equals no stored data,
    // since nil is never stored, but still matches a listener added without any.
    const int dataIndex = lua_gettop(L) >= 4 ? 4 : 0;

    pushEventsTable(L);
    const int events = lua_gettop(L);

    EventBinderMap* map = EventBinderMap::forDispatcher(dispatcher);
    const int typeId = typeIdOf(L, 2);
    std::vector<CppLuaBridge*>& list = map->list(typeId);
    for (size_t i = 0; i < list.size(); ++i) {
        CppLuaBridge* bridge = list[i];
        if (!matches(L, events, bridge, dataIndex))
            continue;

        // With the closure gone, the visitor finds nothing to call if the bridge is still reached
        // by a delivery in progress.
        luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyEventClosures);
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, bridge);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
        lua_pushlightuserdata(L, bridge);
        lua_pushnil(L);
        lua_rawset(L, events);

        dispatcher->removeSlot(typeId, BridgeSlot(bridge, &CppLuaBridge::luaEvent));
        // The list may have been reached again through the dispatcher: find it afresh.
        std::vector<CppLuaBridge*>& current = map->list(typeId);
        for (size_t j = 0; j < current.size(); ++j) {
            if (current[j] == bridge) {
                current.erase(current.begin() + j);
                break;
            }
        }
        // Gives back the list's reference, and comes last because the bridge's address is the key
        // for the steps above.
        bridge->unref();
        break;
    }
    lua_pop(L, 1);
    return 0;
}

int hasEventListener(lua_State* L)
{
    LuaStackGuard guard(L, "EventDispatcherBinder::hasEventListener", 1);
    EventDispatcher* dispatcher = checkDispatcher(L);
    luaL_checktype(L, 2, LUA_TSTRING);
    // find, unlike forDispatcher, does not attach a map just because someone asked.
    EventBinderMap* map = EventBinderMap::find(dispatcher);
    lua_pushboolean(L, map && !map->list(typeIdOf(L, 2)).empty());
    return 1;
}

int dispatchEvent(lua_State* L)
{
    LuaStackGuard guard(L, "EventDispatcherBinder::dispatchEvent", 0);
    EventDispatcher* dispatcher = checkDispatcher(L);
    luaL_checktype(L, 2, LUA_TTABLE);

    // getType is looked up on the table and called, so a script's own version decides the type.
    lua_getfield(L, 2, "getType");
    lua_pushvalue(L, 2);
    lua_call(L, 1, 1);
    if (lua_type(L, -1) != LUA_TSTRING) {
        const char* message =
            lua_pushfstring(L, "event:getType() gave %s, string expected", luaL_typename(L, -1));
        return luaL_argerror(L, 2, message);
    }
    size_t length = 0;
    // `type` points into the Lua string, which therefore stays on the stack until the dispatch is
    // over.
    const char* type = lua_tolstring(L, -1, &length);

    lua_State* main = mainLuaState(L);
    if (main == L) {
        lua_pushvalue(L, 2);
        // The event is given the stack index of the copy: with two arguments the name is at 3 and
        // the copy at 4. Both are popped afterwards.
        LuaEvent event(type, length, lua_gettop(L));
        dispatcher->dispatchEvent(&event);
        lua_pop(L, 2);
        return 0;
    }

    // From a coroutine: the listeners run on the main state and get this very
    // table, moved there for the delivery; their errors come back here.
    if (!lua_checkstack(main, 4))
        return luaL_error(L, "stack overflow (dispatchEvent)");
    lua_pushvalue(L, 2);
    lua_xmove(L, main, 1);
    // The index counts on the main state's stack, where the table now lies. Afterwards each stack
    // drops its own value: the table there, the type name here.
    LuaEvent event(type, length, lua_gettop(main));
    dispatcher->dispatchEvent(&event);
    lua_pop(main, 1);
    lua_pop(L, 1);
    return 0;
}

}  // namespace

EventDispatcherBinder::EventDispatcherBinder(lua_State* L)
{
    Binder binder(L);
    static const luaL_Reg functionList[] = {
        {"addEventListener", addEventListener},
        {"removeEventListener", removeEventListener},
        {"hasEventListener", hasEventListener},
        {"dispatchEvent", dispatchEvent},
        {nullptr, nullptr},
    };
    binder.createClass("EventDispatcher", nullptr, [](lua_State* L) -> int {
        LuaStackGuard guard(L, "EventDispatcherBinder::create", 1);
        Binder(L).pushInstance("EventDispatcher", new EventDispatcher);
        return 1;
    }, Binder::destruct, functionList);
    trackLuaState(mainLuaState(L));
    installCoroutineTracking(L);
}

void registerEventDispatcherBinder(lua_State* L, Application*)
{
    EventDispatcherBinder binder(L);
}
