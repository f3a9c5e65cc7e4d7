/*
 * Delivers native events to Lua listeners and keeps track of live states and running coroutines. A
 * bridge finds its listener in the registry table keyEventClosures under its own address. luaEvent
 * calls it directly while the main state runs, but through a protected call while a coroutine
 * does, so that an error surfaces in that coroutine. To know which thread runs, coroutine.resume
 * and coroutine.wrap are replaced by versions that record it in s_runningThreads. Bridges also
 * remember the generation of their state and do nothing once it has closed.
 */
#include "cppluabridge.h"

#include <cstring>

#include "eventvisitor.h"
#include "keys.h"
#include "luaapplication.h"
#include "luaevent.h"
#include "luastackguard.h"

namespace {

char keyEventBinderMap;  // GReferenced data key of a dispatcher's EventBinderMap
char keyStateSentinel;   // registry: the userdata whose finaliser marks the state closed

// Maps each open state to its generation. The address alone is not enough, since a new state may
// be allocated where a closed one was.
std::unordered_map<lua_State*, unsigned> s_liveStates;
// Used as a stack: the innermost running thread is last, and an empty list means none was
// recorded.
std::vector<lua_State*> s_runningThreads;
unsigned s_nextGeneration = 0;

int sentinelGc(lua_State* L)
{
    // The state is read from the userdata, not taken from L, because a finaliser may run on a
    // coroutine of the same state.
    lua_State* const* owner = static_cast<lua_State* const*>(lua_touserdata(L, 1));
    if (owner)
        s_liveStates.erase(*owner);
    return 0;
}

// Keeps the bridge alive while its own listener runs: the listener may remove
// itself, which drops the list's reference.
struct SelfReference {
    explicit SelfReference(GReferenced* object) : object(object) { object->ref(); }
    ~SelfReference() { object->unref(); }
    GReferenced* object;
};

// coroutine.resume over the standard one (upvalue 1).
int trackedResume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    // Counts the coroutine and its arguments; all of them go to the standard resume once it is
    // inserted below them.
    const int base = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    RunningThreadScope running(co);
    lua_call(L, base, LUA_MULTRET);
    return lua_gettop(L);
}

// The state of a coroutine as coroutine.status names it.
const char* coroutineStatus(lua_State* L, lua_State* co)
{
    // The order matters. A yield is checked before other non-zero statuses, which mean an ended
    // coroutine. With status 0, active frames mean it has resumed another one; without frames, a
    // new coroutine still has its function on its stack, while a finished one has an empty stack.
    if (L == co)
        return "running";
    if (lua_status(co) == LUA_YIELD)
        return "suspended";
    if (lua_status(co) != 0)
        return "dead";
    lua_Debug ar;
    if (lua_getstack(co, 0, &ar) > 0)
        return "normal";
    return lua_gettop(co) == 0 ? "dead" : "suspended";
}

// The function coroutine.wrap returns: upvalue 1 is the coroutine.
int trackedWrapCall(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int narg = lua_gettop(L);
    // lua_xmove does not grow the target stack, so room is made first, here for the arguments and
    // below for the results.
    if (!lua_checkstack(co, narg))
        return luaL_error(L, "too many arguments to resume");
    const char* status = coroutineStatus(L, co);
    if (std::strcmp(status, "suspended") != 0) {
        lua_pushfstring(L, "cannot resume %s coroutine", status);
    } else {
        lua_xmove(L, co, narg);
        lua_setlevel(L, co);
        int result;
        {
            // Covers the resume only, so the previous thread is current again before results or an
            // error are handed back.
            RunningThreadScope running(co);
            result = lua_resume(co, narg);
        }
        if (result == 0 || result == LUA_YIELD) {
            const int nres = lua_gettop(co);
            if (!lua_checkstack(L, nres))
                return luaL_error(L, "too many results to resume");
            lua_xmove(co, L, nres);
            return nres;
        }
        lua_xmove(co, L, 1);
    }
    // String errors get the caller's position in front; other error values are raised again
    // unchanged.
    if (lua_isstring(L, -1)) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int trackedWrap(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    // The function is moved onto the new thread as its body, and the thread becomes the closure's
    // upvalue, which keeps it from being collected.
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, trackedWrapCall, 1);
    return 1;
}

}  // namespace

RunningThreadScope::RunningThreadScope(lua_State* thread) { s_runningThreads.push_back(thread); }

RunningThreadScope::~RunningThreadScope() { s_runningThreads.pop_back(); }

lua_State* runningLuaThread()
{
    return s_runningThreads.empty() ? nullptr : s_runningThreads.back();
}

void installCoroutineTracking(lua_State* L)
{
    lua_getglobal(L, "coroutine");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "resume");
    // Finding trackedResume here means the tracking is already installed. Wrapping it again would
    // record each coroutine twice.
    if (lua_tocfunction(L, -1) == trackedResume || !lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return;
    }
    lua_pushcclosure(L, trackedResume, 1);
    lua_setfield(L, -2, "resume");
    // The standard wrap is not called at all, since trackedWrapCall needs the coroutine itself to
    // record it.
    lua_pushcfunction(L, trackedWrap);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);
}

lua_State* mainLuaState(lua_State* L)
{
    LuaApplicationBase* base = static_cast<LuaApplicationBase*>(luaL_getdata(L));
    if (base) {
        lua_State* main = static_cast<LuaApplication*>(base)->getLuaState();
        if (main)
            return main;
    }
    // Without application data, or before it has a state, the given thread is the best answer.
    return L;
}

// Returns the known generation or registers the state. The userdata is anchored in the registry,
// so its finaliser runs when the state closes. The map entry is made last, so a Lua error during
// the set-up leaves no entry behind.
unsigned trackLuaState(lua_State* L)
{
    auto it = s_liveStates.find(L);
    if (it != s_liveStates.end())
        return it->second;
    lua_State** owner = static_cast<lua_State**>(lua_newuserdata(L, sizeof(lua_State*)));
    *owner = L;
    lua_newtable(L);
    lua_pushcfunction(L, sentinelGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyStateSentinel);
    const unsigned generation = ++s_nextGeneration;
    s_liveStates[L] = generation;
    return generation;
}

bool luaStateAlive(lua_State* L, unsigned generation)
{
    auto it = s_liveStates.find(L);
    return it != s_liveStates.end() && it->second == generation;
}

void pushRegistryTableMade(lua_State* L, char* key)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    // Storing takes one copy off the stack; the other stays as the result.
    lua_pushvalue(L, -1);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, key);
}

CppLuaBridge::CppLuaBridge(lua_State* L) : L_(L), generation_(trackLuaState(L)) {}

CppLuaBridge::~CppLuaBridge()
{
    // May run while a Lua error unwinds or while the state closes: only raw
    // reads and the clearing of an existing key, which never allocate.
    if (!stateAlive() || !lua_checkstack(L_, 3))
        return;
    lua_pushlightuserdata(L_, &keyEventClosures);
    lua_rawget(L_, LUA_REGISTRYINDEX);
    if (lua_istable(L_, -1)) {
        lua_pushlightuserdata(L_, this);
        lua_rawget(L_, -2);
        // Writing nil under a missing key could make the table grow, so the entry is cleared only
        // if it exists.
        const bool present = !lua_isnil(L_, -1);
        lua_pop(L_, 1);
        if (present) {
            lua_pushlightuserdata(L_, this);
            lua_pushnil(L_);
            lua_rawset(L_, -3);
        }
    }
    lua_pop(L_, 1);
}

bool CppLuaBridge::stateAlive() const { return luaStateAlive(L_, generation_); }

void CppLuaBridge::pushClosure(lua_State* L) const
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyEventClosures);
    if (!lua_istable(L, -1))
        return;  // nil stays as the result
    lua_pushlightuserdata(L, const_cast<CppLuaBridge*>(this));
    lua_rawget(L, -2);
    // Removes the table from below, so the caller finds exactly one value, the closure or nil.
    lua_remove(L, -2);
}

void CppLuaBridge::luaEvent(Event* event)
{
    if (!stateAlive())
        return;
    lua_State* L = L_;
    LuaStackGuard guard(L, "CppLuaBridge::luaEvent", 0);
    lua_State* running = runningLuaThread();
    // Raised on the running thread, because the protected call that should catch it belongs to
    // that one.
    if (!lua_checkstack(L, 8))
        luaL_error(running ? running : L, "stack overflow (event listener)");
    SelfReference self(this);

    EventTypeVisitor type;
    event->accept(&type);
    // Kind 12 is a LuaEvent, whose table lies on the stack of L. The index is used after further
    // pushes, so it has to count from the bottom.
    const int tableIndex = type.kind == 12 ? static_cast<LuaEvent*>(event)->tableIndex() : 0;
    if (!running || running == L) {
        deliver(L, event, type.kind, tableIndex);
        return;
    }

    // A coroutine runs: an error thrown on the main state would land in its
    // resume as someone else's. Deliver protected and raise the error there.
    lua_pushcfunction(L, deliverProtected);
    lua_pushlightuserdata(L, this);
    lua_pushlightuserdata(L, event);
    lua_pushinteger(L, type.kind);
    // Passed as fourth argument, since the protected call has a frame of its own in which the old
    // index means nothing.
    if (tableIndex)
        lua_pushvalue(L, tableIndex);
    int status;
    {
        // While the listener runs, the main state counts as the running thread, so an event
        // dispatched inside it takes the direct way above. The block ends before the error is
        // raised on the coroutine.
        RunningThreadScope onMain(L);
        status = lua_pcall(L, tableIndex ? 4 : 3, 0, 0);
    }
    if (status != 0) {
        lua_xmove(L, running, 1);
        lua_error(running);
    }
}

int CppLuaBridge::deliverProtected(lua_State* L)
{
    CppLuaBridge* bridge = static_cast<CppLuaBridge*>(lua_touserdata(L, 1));
    Event* event = static_cast<Event*>(lua_touserdata(L, 2));
    const int kind = static_cast<int>(lua_tointeger(L, 3));
    bridge->deliver(L, event, kind, kind == 12 ? 4 : 0);
    return 0;
}

void CppLuaBridge::deliver(lua_State* L, Event* event, int kind, int tableIndex)
{
    if (kind == 12) {
        // The listener gets the very table given to dispatchEvent.
        pushClosure(L);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        lua_pushvalue(L, tableIndex);
        lua_call(L, 1, 0);
        return;
    }
    LiveEventScope live(event);
    PushEventVisitor push(L, this);
    event->accept(&push);
}

EventBinderMap::~EventBinderMap()
{
    // Each listed bridge stands for one reference held by this map, which is given back here.
    for (auto& entry : lists_) {
        for (CppLuaBridge* bridge : entry.second)
            bridge->unref();
        entry.second.clear();
    }
}

EventBinderMap* EventBinderMap::forDispatcher(EventDispatcher* dispatcher)
{
    // The map is made on first use and kept as data of the dispatcher. find itself creates
    // nothing, so null from it means that no map has been stored yet.
    EventBinderMap* map = find(dispatcher);
    if (!map) {
        map = new EventBinderMap;
        dispatcher->setData(&keyEventBinderMap, map);
        map->unref();  // the dispatcher holds the only reference
    }
    return map;
}

EventBinderMap* EventBinderMap::find(EventDispatcher* dispatcher)
{
    return static_cast<EventBinderMap*>(dispatcher->data(&keyEventBinderMap));
}
