#include "cppluabridge.h"

#include "eventvisitor.h"
#include "keys.h"
#include "luaapplication.h"
#include "luaevent.h"
#include "luastackguard.h"

namespace {

char keyEventBinderMap;  // GReferenced data key of a dispatcher's EventBinderMap
char keyStateSentinel;   // registry: the userdata whose finaliser marks the state closed

std::unordered_map<lua_State*, unsigned> s_liveStates;
unsigned s_nextGeneration = 0;

int sentinelGc(lua_State* L)
{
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

}  // namespace

lua_State* mainLuaState(lua_State* L)
{
    LuaApplicationBase* base = static_cast<LuaApplicationBase*>(luaL_getdata(L));
    if (base) {
        lua_State* main = static_cast<LuaApplication*>(base)->getLuaState();
        if (main)
            return main;
    }
    return L;
}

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
    lua_remove(L, -2);
}

void CppLuaBridge::luaEvent(Event* event)
{
    if (!stateAlive())
        return;
    lua_State* L = L_;
    LuaStackGuard guard(L, "CppLuaBridge::luaEvent", 0);
    luaL_checkstack(L, 8, "event listener");
    SelfReference self(this);

    EventTypeVisitor type;
    event->accept(&type);
    if (type.kind == 12) {
        // The listener gets the very table given to dispatchEvent.
        LuaEvent* luaEvent = static_cast<LuaEvent*>(event);
        pushClosure(L);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        lua_pushvalue(L, luaEvent->tableIndex());
        lua_call(L, 1, 0);
        return;
    }
    LiveEventScope live(event);
    PushEventVisitor push(L, this);
    event->accept(&push);
}

EventBinderMap::~EventBinderMap()
{
    for (auto& entry : lists_) {
        for (CppLuaBridge* bridge : entry.second)
            bridge->unref();
        entry.second.clear();
    }
}

EventBinderMap* EventBinderMap::forDispatcher(EventDispatcher* dispatcher)
{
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
