#pragma once
// The bridge through which an engine event reaches a Lua listener: one
// CppLuaBridge per listener registered from Lua, listening natively on the
// dispatcher, owned by the dispatcher's EventBinderMap.
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "libs/core/eventdispatcher.h"

class CppLuaBridge : public EventDispatcher {
public:
    // `L` is the host's main state (see mainLuaState).
    explicit CppLuaBridge(lua_State* L);
    // Removes the bridge's listener closure (while its state is open), then the
    // dispatcher clean-up.
    ~CppLuaBridge() override;

    // The member every Lua listener's slot calls, whatever the event's class.
    void luaEvent(Event* event);

    // Pushes the bridge's listener closure, or nil.
    void pushClosure(lua_State* L) const;
    lua_State* luaState() const { return L_; }
    // False once the bridge's state was closed: nothing may touch it then.
    bool stateAlive() const;

private:
    static int deliverProtected(lua_State* L);
    void deliver(lua_State* L, Event* event, int kind, int tableIndex);

    lua_State* L_;
    unsigned generation_;
};

// The Lua listeners of one native dispatcher: type id -> bridges in the order
// they were added, one reference each. Attached to the dispatcher as its data.
class EventBinderMap : public GReferenced {
public:
    ~EventBinderMap() override;

    // The map of `dispatcher`, made and attached on first use.
    static EventBinderMap* forDispatcher(EventDispatcher* dispatcher);
    // The map of `dispatcher`, or null when no Lua listener was ever added or removed.
    static EventBinderMap* find(EventDispatcher* dispatcher);

    std::vector<CppLuaBridge*>& list(int typeId) { return lists_[typeId]; }

private:
    std::unordered_map<int, std::vector<CppLuaBridge*>> lists_;
};

// The state on which listeners run: the host's main state, whatever coroutine
// `L` is (L itself when no host is attached).
lua_State* mainLuaState(lua_State* L);

// Tracks `L` (a main state) so that bridges can tell when it is closed; returns
// its generation. Idempotent.
unsigned trackLuaState(lua_State* L);
bool luaStateAlive(lua_State* L, unsigned generation);

// The threads running Lua, innermost last: coroutines resumed through
// coroutine.resume or coroutine.wrap, and the main state again while a
// listener runs there on behalf of a coroutine. Listeners always run on the
// main state; while a coroutine runs, their errors must be raised in it, where
// its resume is there to catch them.
class RunningThreadScope {
public:
    explicit RunningThreadScope(lua_State* thread);
    ~RunningThreadScope();
    RunningThreadScope(const RunningThreadScope&) = delete;
    RunningThreadScope& operator=(const RunningThreadScope&) = delete;
};
// The innermost running coroutine, or null.
lua_State* runningLuaThread();

// Replaces coroutine.resume and coroutine.wrap with versions that keep
// runningLuaThread() current; they behave as the standard ones otherwise.
void installCoroutineTracking(lua_State* L);

// Pushes the registry table under `key`, making it first when missing.
void pushRegistryTableMade(lua_State* L, char* key);
