/*
 * Binds Box2D worlds to Lua: it builds the `b2` module, makes and steps worlds, runs queries and
 * ray casts, and turns contact callbacks into Lua events. A registry table maps native pointers to
 * Lua objects, so a fixture or joint that Box2D reports can be handed back as the object the
 * script already holds. Lua positions are divided by the physics scale on the way in and
 * multiplied by it on the way out. Listener code runs in protected calls on one stored Lua state;
 * an error there is kept as text in the world and raised once Box2D has returned. When native
 * objects go, their Lua objects are detached rather than freed, and later use of them raises an
 * error.
 */
#include "box2dbinder2.h"

#include <cmath>
#include <string>
#include <vector>

#include "2dsg/errorstatus.h"
#include "b2sprites.h"
#include "luabinding/binder.h"
#include "luabinding/bindall.h"
#include "luabinding/cppluabridge.h"
#include "luabinding/keys.h"
#include "luabinding/luaapplication.h"
#include "luabinding/luastackguard.h"
#include "particlesystem.h"
#include "physicsinternal.h"

// The address of each of these matters as well as its string: the dispatcher recognises a
// post-solve event by comparing with &POST_SOLVE. The strings match those given to Event.new in
// worldCreate and the constants the loader sets on Event.
EventType BEGIN_CONTACT = {"beginContact", -1};
EventType END_CONTACT = {"endContact", -1};
EventType PRE_SOLVE = {"preSolve", -1};
EventType POST_SOLVE = {"postSolve", -1};

namespace physics {

namespace {

// Box2D callbacks carry no Lua state, so the listeners take it from here. While it is null they do
// nothing in Lua.
lua_State* s_listenerState = nullptr;

// Leaves the pointer-to-object table on the stack, making it on first use. It is a weak table, so
// it must not be counted on to keep a Lua object alive; lookups may give nil.
void pushMapTable(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyPhysicsObjects);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    luaL_newweaktable(L);
    lua_pushvalue(L, -1);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyPhysicsObjects);
}

// Runs fn(L) with `data` as its light userdata argument, protected; the error
// text, if any, goes to *error.
bool runProtected(lua_State* L, lua_CFunction fn, void* data, std::string* error)
{
    // Tests for room without raising: an error thrown here would pass through the Box2D frames
    // that called the listener.
    if (!lua_checkstack(L, 8)) {
        if (error)
            *error = "stack overflow (physics listener)";
        return false;
    }
    // The listeners run on the main state even while a coroutine steps the
    // world: errors of the Lua listeners must come back to this call.
    RunningThreadScope onMain(L);
    lua_pushcfunction(L, fn);
    lua_pushlightuserdata(L, data);
    // Asks for no results, so whatever fn returns is dropped and the stack ends as it began. On
    // failure only the error value is left, and it is popped below once its text is taken.
    const int status = lua_pcall(L, 1, 0, 0);
    if (status == 0)
        return true;
    if (error)
        *error = luaErrorText(L, -1, status);
    lua_pop(L, 1);
    return false;
}

}  // namespace

lua_State* listenerState()
{
    return s_listenerState;
}

void setListenerState(lua_State* L)
{
    s_listenerState = L;
}

// Gives the number of Lua units in one Box2D unit. Without an application bound to the state it
// falls back to 30, so 60 Lua units are 2 Box2D units.
float scale(lua_State* L)
{
    LuaApplication* host = LuaApplication::fromState(L);
    return host ? host->getPhysicsScale() : 30.0f;
}

// Replaces the key on top of the stack with the object mapped to it, or nil. The stack goes from
// key, to key and table, to key, table and value; the value then takes the key's slot and the
// table is popped.
void getb2(lua_State* L)
{
    LuaStackGuard guard(L, "getb2", 0);
    pushMapTable(L);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    lua_replace(L, -3);
    lua_pop(L, 1);
}

// Takes a key and, above it, a value, and pops both. A nil value removes the entry.
void setb2(lua_State* L)
{
    LuaStackGuard guard(L, "setb2", -2);
    pushMapTable(L);
    // Both copies use -3: first it is the key below value and table, then, with the key copy
    // pushed, it is the value.
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 3);
}

void pushMapped(lua_State* L, void* pointer)
{
    lua_pushlightuserdata(L, pointer);
    getb2(L);
}

// Does not return. The message goes through "%s" so that a percent sign in it is not read as a
// format.
void raiseCode(lua_State* L, int code)
{
    const ErrorStatus status(code);
    luaL_error(L, "%s", status.message());
    __builtin_unreachable();
}

void raiseLocked(lua_State* L)
{
    raiseCode(L, 5004);
}

float checkFloat(lua_State* L, int index)
{
    return static_cast<float>(luaL_checknumber(L, index));
}

// Accepts magnitudes up to 2^53, the range in which a double holds every integer exactly. A
// fraction is cut off toward zero, so 2.7 gives 2; NaN and infinities are refused before the cast,
// which would be undefined for them.
long long checkInteger(lua_State* L, int index)
{
    const lua_Number n = luaL_checknumber(L, index);
    if (!std::isfinite(n) || std::fabs(n) > 9007199254740992.0)
        luaL_argerror(L, index, "number has no integer representation");
    return static_cast<long long>(n);
}

int checkInt(lua_State* L, int index)
{
    const lua_Number n = luaL_checknumber(L, index);
    if (!std::isfinite(n) || n <= -2147483649.0 || n >= 2147483648.0)
        luaL_argerror(L, index, "number is out of the integer range");
    return static_cast<int>(n);
}

// A b2WorldED has two base classes, so its address as a b2World can differ from its address as an
// EventDispatcher. The Lua object stores the EventDispatcher pointer, and the cast has to go back
// through that same type. Null stays null.
b2WorldED* toWorld(void* instance)
{
    return static_cast<b2WorldED*>(static_cast<EventDispatcher*>(instance));
}

b2WorldED* checkWorld(lua_State* L, int index)
{
    b2WorldED* world = toWorld(Binder(L).getInstance("b2World", index));
    if (!world)
        luaL_argerror(L, index, "b2World has no native object");
    return world;
}

// Raises code 5001 when the Lua object has no native body any more, so callers can use the result
// without a null test. The fixture and joint versions do the same with 5002 and 5003.
b2Body* checkBody(lua_State* L, int index)
{
    b2Body* body = static_cast<b2Body*>(Binder(L).getInstance("b2Body", index));
    if (!body)
        raiseCode(L, 5001);
    return body;
}

b2Fixture* checkFixture(lua_State* L, int index)
{
    b2Fixture* fixture = static_cast<b2Fixture*>(Binder(L).getInstance("b2Fixture", index));
    if (!fixture)
        raiseCode(L, 5002);
    return fixture;
}

// The class name lets a caller insist on one kind of joint; the result is a plain b2Joint pointer
// for the caller to cast.
b2Joint* checkJoint(lua_State* L, int index, const char* classname)
{
    b2Joint* joint = static_cast<b2Joint*>(Binder(L).getInstance(classname, index));
    if (!joint)
        raiseCode(L, 5003);
    return joint;
}

b2Shape* checkShape(lua_State* L, int index)
{
    b2Shape* shape = static_cast<b2Shape*>(Binder(L).getInstance("b2Shape", index));
    if (!shape)
        luaL_argerror(L, index, "b2Shape has no native object");
    return shape;
}

// The downcast holds only for bodies of a b2WorldED, which is what worldCreate makes.
b2WorldED* worldOf(b2Body* body)
{
    return static_cast<b2WorldED*>(body->GetWorld());
}

// Reads x and y from the table on top of the stack and leaves that table there. With a divisor of
// 30, {x=60, y=90} becomes (2, 3). A missing or non-numeric coordinate raises an error.
b2Vec2 readVec2(lua_State* L, float divisor)
{
    const int table = lua_gettop(L);
    luaL_checktype(L, table, LUA_TTABLE);
    lua_getfield(L, table, "x");
    const float x = checkFloat(L, -1);
    lua_getfield(L, table, "y");
    const float y = checkFloat(L, -1);
    lua_pop(L, 2);
    return b2Vec2(x / divisor, y / divisor);
}

namespace {
// table[key] read by `read` (value on top of the stack) when it is not nil.
template <class Read>
bool readOptionalField(lua_State* L, int table, const char* key, Read read)
{
    // The value sits on top while `read` runs, and `read` must leave the stack as it found it,
    // since exactly one slot is popped afterwards. For a nil field `read` is skipped, so the
    // caller's *out keeps its default and false is returned.
    lua_getfield(L, table, key);
    const bool present = !lua_isnil(L, -1);
    if (present)
        read();
    lua_pop(L, 1);
    return present;
}
}  // namespace

bool readVec2Field(lua_State* L, int table, const char* key, float divisor, b2Vec2* out)
{
    return readOptionalField(L, table, key, [&] { *out = readVec2(L, divisor); });
}

bool readNumberField(lua_State* L, int table, const char* key, float* out)
{
    return readOptionalField(L, table, key, [&] { *out = checkFloat(L, -1); });
}

bool readIntegerField(lua_State* L, int table, const char* key, long long* out)
{
    return readOptionalField(L, table, key, [&] { *out = checkInteger(L, lua_gettop(L)); });
}

bool readFlagField(lua_State* L, int table, const char* key, bool* out)
{
    return readOptionalField(L, table, key, [&] { *out = lua_toboolean(L, -1) != 0; });
}

// Passes a stored listener error on to Lua. The text is copied and the world's field cleared
// before raising, so the same error is not reported a second time. Call it only when no Box2D
// frame is on the call stack.
void raiseListenerError(lua_State* L, b2WorldED* world)
{
    if (world->luaError_.empty())
        return;
    const std::string text = world->luaError_;
    world->luaError_.clear();
    lua_pushlstring(L, text.data(), text.size());
    lua_error(L);
}

// The Lua object itself survives; only its native pointer is cleared, which is what makes the
// check functions raise on later use.
void detach(lua_State* L, int index)
{
    Binder(L).setInstance(index, nullptr);
}

void pushVec2Table(lua_State* L, float x, float y)
{
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, y);
    lua_setfield(L, -2, "y");
}

// Cuts all ties between a joint and its Lua object but leaves the joint itself and its JointExtra
// alone; callers deal with those. Does nothing if no Lua object is mapped, and leaves the stack as
// it was.
void detachJoint(lua_State* L, b2Joint* joint)
{
    pushMapped(L, joint);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int object = lua_gettop(L);
    // The owning world has to be read before "__world" is cleared further down, because the object
    // must first leave that world's "__joints" set, where it is its own key.
    lua_getfield(L, object, "__world");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__joints");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, object);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    detach(L, object);
    // The map entry must go too: Box2D may give a later joint the same address, and a lookup would
    // then find this dead object.
    lua_pushlightuserdata(L, joint);
    lua_pushnil(L);
    setb2(L);
    lua_pushnil(L);
    lua_setfield(L, object, "__world");
    lua_pushnil(L);
    lua_setfield(L, object, "__bodyA");
    lua_pushnil(L);
    lua_setfield(L, object, "__bodyB");
    lua_pop(L, 1);
}

}  // namespace physics

using namespace physics;

// ---------------------------------------------------------------------------
// The world.

b2WorldED::b2WorldED(const b2Vec2& gravity)
    : b2World(gravity), destructionListener_(nullptr), contactListener_(nullptr),
      debugDraw_(nullptr)
{
}

// Runs before the b2World base is torn down, so the listeners are unhooked before they are deleted
// and Box2D never holds a dangling pointer to them.
b2WorldED::~b2WorldED()
{
    SetDestructionListener(nullptr);
    SetContactListener(nullptr);
    delete destructionListener_;
    delete contactListener_;
    if (debugDraw_) {
        // The field and Box2D's own pointer are cleared first, so nothing reaches the drawing
        // through this world while it is being detached.
        b2DebugDraw* draw = debugDraw_;
        debugDraw_ = nullptr;
        SetDebugDraw(nullptr);
        detachDebugDraw(draw);
    }
    // Cleared here by hand so that the particle systems go while the b2World they were built on
    // still exists.
    particleSystems_.clear();
}

// The returned pointer stays valid when more systems are added: the vector may move its
// unique_ptrs, but not the systems they own.
b2ParticleSystem* b2WorldED::createParticleSystem(const b2ParticleSystemDef& def)
{
    particleSystems_.emplace_back(new b2ParticleSystem(def, this));
    return particleSystems_.back().get();
}

void b2WorldED::stepParticles(float dt)
{
    for (auto& system : particleSystems_)
        system->Step(dt);
}

// Returns null for a joint without an entry, whereas makeJointExtra would insert a default one.
JointExtra* b2WorldED::jointExtra(b2Joint* joint)
{
    auto it = jointExtras_.find(joint);
    return it == jointExtras_.end() ? nullptr : &it->second;
}

void b2WorldED::destroyGearsUsing(lua_State* L, b2Joint* joint)
{
    // Gears are collected first and destroyed afterwards, because DestroyJoint frees the joint and
    // GetNext could no longer be called on it.
    std::vector<b2Joint*> gears;
    for (b2Joint* j = GetJointList(); j; j = j->GetNext()) {
        if (j->GetType() != e_gearJoint)
            continue;
        b2GearJoint* gear = static_cast<b2GearJoint*>(j);
        if (gear->GetJoint1() == joint || gear->GetJoint2() == joint)
            gears.push_back(j);
    }
    for (b2Joint* gear : gears) {
        // DestroyJoint does not call the destruction listener, which Box2D uses only for joints
        // lost with a body. The Lua object and the extras are therefore released here, while the
        // pointer is still a valid key.
        detachJoint(L, gear);
        forgetJoint(gear);
        DestroyJoint(gear);
    }
}

// ---------------------------------------------------------------------------
// Listeners.

namespace {

// Bundles the arguments of one dispatch, since a protected C function gets a single light
// userdata. It lives on the C++ stack of the dispatching call, which outlasts the protected call.
struct DispatchArgs {
    b2WorldED* world;
    const char* field;
    b2Contact* contact;
    const b2ContactImpulse* impulse;
    bool post;
};

// Performs world:dispatchEvent(event) with the event object kept for this type. Slot 1 holds the
// world object, slot 2 the function, slot 3 the world again as self and slot 4 the event, so the
// final call consumes slots 2 to 4.
int dispatchProtected(lua_State* L)
{
    DispatchArgs* args = static_cast<DispatchArgs*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    pushMapped(L, static_cast<EventDispatcher*>(args->world));
    // The map may no longer have a Lua object for the world; then there is nobody to dispatch to.
    if (lua_isnil(L, -1))
        return 0;
    const int object = 1;
    lua_getfield(L, object, "dispatchEvent");
    lua_pushvalue(L, object);
    lua_getfield(L, object, args->field);
    const int event = lua_gettop(L);
    // The event object is reused, so both fixture fields are overwritten each time. An unmapped
    // fixture gives nil, which also removes the previous value.
    pushMapped(L, args->contact->GetFixtureA());
    lua_setfield(L, event, "fixtureA");
    pushMapped(L, args->contact->GetFixtureB());
    lua_setfield(L, event, "fixtureB");
    if (args->post && args->impulse) {
        // Reports the strongest normal impulse of the contact points: impulses of 2.5 and 4 give
        // 4. The value is in Box2D units, without the physics scale.
        float maxImpulse = 0;
        for (int i = 0; i < args->impulse->count && i < b2_maxManifoldPoints; ++i)
            maxImpulse = b2Max(maxImpulse, args->impulse->normalImpulses[i]);
        lua_pushnumber(L, maxImpulse);
        lua_setfield(L, event, "maxImpulse");
    }
    // One contact object per world serves every event, so a script that keeps it after the
    // listener returns holds an object without a native contact.
    lua_getfield(L, object, "__contact");
    Binder(L).setInstance(lua_gettop(L), args->contact);
    lua_setfield(L, event, "contact");
    lua_call(L, 2, 0);
    return 0;
}

// The contact object carries its pointer only during a dispatch.
int clearContactProtected(lua_State* L)
{
    b2WorldED* world = static_cast<b2WorldED*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    pushMapped(L, static_cast<EventDispatcher*>(world));
    if (lua_isnil(L, -1))
        return 0;
    lua_getfield(L, 1, "__contact");
    if (lua_istable(L, -1))
        Binder(L).setInstance(2, nullptr);
    return 0;
}

int goodbyeJointProtected(lua_State* L)
{
    // The pointer is taken off the stack before the guard is made, so the declared change of 0 is
    // measured from an empty stack.
    b2Joint* joint = static_cast<b2Joint*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    LuaStackGuard guard(L, "DestructionListener::SayGoodbye(b2Joint*)", 0);
    detachJoint(L, joint);
    return 0;
}

// Does for a fixture what detachJoint does for a joint: the Lua object leaves its body's
// "__fixtures" set, loses its native pointer and map entry, and drops its reference to the body.
// The order matters for the same reasons.
int goodbyeFixtureProtected(lua_State* L)
{
    b2Fixture* fixture = static_cast<b2Fixture*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    LuaStackGuard guard(L, "DestructionListener::SayGoodbye(b2Fixture*)", 0);
    pushMapped(L, fixture);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    const int object = lua_gettop(L);
    lua_getfield(L, object, "__body");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__fixtures");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, object);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    detach(L, object);
    lua_pushlightuserdata(L, fixture);
    lua_pushnil(L);
    setb2(L);
    lua_pushnil(L);
    lua_setfield(L, object, "__body");
    lua_pop(L, 1);
    return 0;
}

}  // namespace

void EventContactListener::dispatch(EventType& type, const char* field, b2Contact* contact,
                                    const b2ContactImpulse* impulse)
{
    // Contacts can be reported many times in a step, so Lua is not entered at all when nobody
    // listens for this type.
    if (!world_->hasEventListener(type.typeId()))
        return;
    lua_State* L = listenerState();
    if (!L)
        return;
    DispatchArgs args{world_, field, contact, impulse, &type == &POST_SOLVE};
    std::string error;
    // The error is stored, not raised, because Box2D is in the middle of its own work here.
    // Further events are still dispatched, and if several listeners fail the last error is the one
    // kept.
    if (!runProtected(L, dispatchProtected, &args, &error))
        world_->luaError_ = error;
    // Runs after a failed dispatch as well, so the shared contact object does not keep a pointer
    // Box2D may soon free. An error in this cleanup is ignored and does not replace the
    // listener's.
    runProtected(L, clearContactProtected, world_, nullptr);
}

void EventContactListener::BeginContact(b2Contact* contact)
{
    dispatch(BEGIN_CONTACT, "__beginContactEvent", contact, nullptr);
}

// Box2D also calls this outside a step, when destroying a body or fixture ends a touching contact.
void EventContactListener::EndContact(b2Contact* contact)
{
    dispatch(END_CONTACT, "__endContactEvent", contact, nullptr);
}

void EventContactListener::PreSolve(b2Contact* contact, const b2Manifold*)
{
    dispatch(PRE_SOLVE, "__preSolveEvent", contact, nullptr);
}

void EventContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    dispatch(POST_SOLVE, "__postSolveEvent", contact, impulse);
}

// Called for a joint that goes because one of its bodies is destroyed. The extras are dropped even
// when there is no Lua state, since they are keyed by an address that a new joint could get.
void DestructionListener::SayGoodbye(b2Joint* joint)
{
    world_->forgetJoint(joint);
    if (lua_State* L = listenerState())
        runProtected(L, goodbyeJointProtected, joint, nullptr);
}

void DestructionListener::SayGoodbye(b2Fixture* fixture)
{
    if (lua_State* L = listenerState())
        runProtected(L, goodbyeFixtureProtected, fixture, nullptr);
}

// ---------------------------------------------------------------------------
// World methods.

namespace {

int worldCreate(lua_State* L)
{
    // Gravity is taken in Box2D units and is not divided by the physics scale; getGravity and
    // setGravity follow the same rule.
    const float gx = checkFloat(L, 1);
    const float gy = checkFloat(L, 2);
    // Sleeping is allowed when the third argument is left out. An explicit nil counts as an
    // argument and turns it off.
    const bool doSleep = lua_gettop(L) < 3 ? true : lua_toboolean(L, 3) != 0;

    b2WorldED* world = new b2WorldED(b2Vec2(gx, gy));
    world->SetAllowSleeping(doSleep);
    // The world owns both listeners and deletes them in its destructor.
    world->contactListener_ = new EventContactListener(world);
    world->SetContactListener(world->contactListener_);
    world->destructionListener_ = new DestructionListener(world);
    world->SetDestructionListener(world->destructionListener_);

    // The pointer must be stored as an EventDispatcher, the type toWorld casts back from. The map
    // key below uses the same cast, because the dispatch code looks the world up by that address.
    Binder(L).pushInstance("b2World", static_cast<EventDispatcher*>(world));
    const int object = lua_gettop(L);
    lua_newtable(L);
    lua_setfield(L, object, "__bodies");
    lua_newtable(L);
    lua_setfield(L, object, "__joints");
    lua_pushlightuserdata(L, static_cast<EventDispatcher*>(world));
    lua_pushvalue(L, object);
    setb2(L);

    // Event.new is fetched once and called for each contact event type. The resulting events are
    // stored on the world object and reused, so a contact does not create a new event.
    lua_getglobal(L, "Event");
    lua_getfield(L, -1, "new");
    lua_remove(L, -2);
    const int eventNew = lua_gettop(L);
    const char* const types[4][2] = {{"beginContact", "__beginContactEvent"},
                                     {"endContact", "__endContactEvent"},
                                     {"preSolve", "__preSolveEvent"},
                                     {"postSolve", "__postSolveEvent"}};
    for (const auto& type : types) {
        lua_pushvalue(L, eventNew);
        lua_pushstring(L, type[0]);
        lua_call(L, 1, 1);
        lua_setfield(L, object, type[1]);
    }
    lua_pop(L, 1);

    // The contact object and its manifold tables are also made once, with no native pointer. A
    // pointer is present only while an event is being dispatched.
    Binder(L).pushInstance("b2Contact", nullptr);
    const int contact = lua_gettop(L);
    Binder(L).pushInstance("b2Manifold", nullptr);
    lua_newtable(L);
    lua_setfield(L, -2, "points");
    lua_newtable(L);
    lua_setfield(L, -2, "localNormal");
    lua_newtable(L);
    lua_setfield(L, -2, "localPoint");
    lua_setfield(L, contact, "__manifold");
    // Two entries are enough, as a Box2D manifold has at most two points.
    lua_createtable(L, 2, 0);
    for (int i = 1; i <= 2; ++i) {
        lua_newtable(L);
        lua_newtable(L);
        lua_setfield(L, -2, "localPoint");
        lua_rawseti(L, -2, i);
    }
    lua_setfield(L, contact, "__points");
    Binder(L).pushInstance("b2WorldManifold", nullptr);
    lua_newtable(L);
    lua_setfield(L, -2, "points");
    lua_newtable(L);
    lua_setfield(L, -2, "normal");
    lua_setfield(L, contact, "__worldManifold");
    lua_createtable(L, 2, 0);
    for (int i = 1; i <= 2; ++i) {
        lua_newtable(L);
        lua_rawseti(L, -2, i);
    }
    lua_setfield(L, contact, "__worldPoints");
    lua_setfield(L, object, "__contact");
    return 1;
}

int worldStep(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_Step", 0);
    // All arguments are checked before the stepping flag is set; an error raised after that would
    // leave the world marked as stepping.
    b2WorldED* world = checkWorld(L, 1);
    const float timeStep = checkFloat(L, 2);
    const int velocityIterations = checkInt(L, 3);
    const int positionIterations = checkInt(L, 4);
    // Box2D must not be stepped from inside its own step.
    if (world->locked() || world->stepping())
        raiseLocked(L);
    // Drops text left from an earlier call, so that only an error from this step is raised below.
    world->luaError_.clear();
    // The flag is needed beside Box2D's lock because it also covers stepParticles, which runs
    // after Step has released that lock.
    world->setStepping(true);
    world->Step(timeStep, velocityIterations, positionIterations);
    world->stepParticles(timeStep);
    world->setStepping(false);
    // The error is raised only now, with Box2D finished and the flag cleared, so a script that
    // catches it can step the world again.
    if (!world->luaError_.empty()) {
        lua_pushlstring(L, world->luaError_.data(), world->luaError_.size());
        return lua_error(L);
    }
    return 0;
}

int worldClearForces(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_ClearForces", 0);
    checkWorld(L, 1)->ClearForces();
    return 0;
}

// Only collects fixtures, so no Lua code runs while Box2D walks its tree. Returning true asks for
// the next fixture.
class MyQueryCallback : public b2QueryCallback {
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        fixtures_.push_back(fixture);
        return true;
    }
    std::vector<b2Fixture*> fixtures_;
};

int worldQueryAABB(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_Query", 1);
    b2WorldED* world = checkWorld(L, 1);
    const float s = scale(L);
    b2AABB box;
    box.lowerBound.Set(checkFloat(L, 2) / s, checkFloat(L, 3) / s);
    box.upperBound.Set(checkFloat(L, 4) / s, checkFloat(L, 5) / s);
    MyQueryCallback callback;
    // Box2D compares the slightly enlarged boxes of its broad phase, so a fixture can be listed
    // although its shape does not touch the given box.
    world->QueryAABB(&callback, box);
    lua_createtable(L, static_cast<int>(callback.fixtures_.size()), 0);
    for (size_t i = 0; i < callback.fixtures_.size(); ++i) {
        // A fixture without a Lua object puts nil at its index, leaving a gap in the result.
        pushMapped(L, callback.fixtures_[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

class MyRayCastCallback : public b2RayCastCallback {
public:
    explicit MyRayCastCallback(lua_State* L) : L_(L) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override
    {
        lua_State* L = L_;
        const float s = scale(L);
        // Relies on the stack worldRayCast leaves: the function in slot 6 and, if given, the user
        // data in slot 7. Each report pops what it pushes, so the test holds for the next one.
        const bool withData = lua_gettop(L) >= 7;
        luaL_checkstack(L, 8, "rayCast");
        lua_pushvalue(L, 6);
        if (withData)
            lua_pushvalue(L, 7);
        pushMapped(L, fixture);
        lua_pushnumber(L, point.x * s);
        lua_pushnumber(L, point.y * s);
        // The normal is a direction and the fraction a ratio along the ray, so unlike the hit
        // point neither is scaled.
        lua_pushnumber(L, normal.x);
        lua_pushnumber(L, normal.y);
        lua_pushnumber(L, fraction);
        lua_call(L, withData ? 7 : 6, 1);
        const int result = lua_gettop(L);
        // Box2D steers the cast by this number: -1 ignores the fixture, 0 stops, a fraction
        // shortens the ray to that point and 1 goes on unchanged. A function that returns nothing
        // counts as -1.
        const float answer = static_cast<float>(luaL_optnumber(L, result, -1));
        lua_pop(L, 1);
        return answer;
    }

private:
    lua_State* L_;
};

int worldRayCast(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_rayCast", 0);
    b2WorldED* world = checkWorld(L, 1);
    const float s = scale(L);
    const b2Vec2 p1(checkFloat(L, 2) / s, checkFloat(L, 3) / s);
    const b2Vec2 p2(checkFloat(L, 4) / s, checkFloat(L, 5) / s);
    luaL_checktype(L, 6, LUA_TFUNCTION);
    // Box2D asserts on a ray of no length; such a ray meets nothing.
    if (!p1.IsValid() || !p2.IsValid() || (p2 - p1).LengthSquared() <= 0)
        return 0;
    // Surplus arguments are cut so that the callback finds at most slot 7 in use. The old height
    // is restored after the cast to keep the declared stack change of 0; the slots cut off come
    // back as nil.
    const int top = lua_gettop(L);
    if (top > 7)
        lua_settop(L, 7);
    MyRayCastCallback callback(L);
    // While this is alive locked() is true, so a step attempted from the Lua callback raises an
    // error.
    BusyScope busy(world);
    world->RayCast(&callback, p1, p2);
    lua_settop(L, top);
    return 0;
}

int worldGetGravity(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_getGravity", 2);
    const b2Vec2 gravity = checkWorld(L, 1)->GetGravity();
    lua_pushnumber(L, gravity.x);
    lua_pushnumber(L, gravity.y);
    return 2;
}

int worldSetGravity(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_setGravity", 0);
    b2WorldED* world = checkWorld(L, 1);
    const float gx = checkFloat(L, 2);
    const float gy = checkFloat(L, 3);
    world->SetGravity(b2Vec2(gx, gy));
    return 0;
}

int getScale(lua_State* L)
{
    lua_pushnumber(L, scale(L));
    return 1;
}

// Affects conversions made from now on, since scale() is looked up at each use. Without an
// application the call has no effect.
int setScale(lua_State* L)
{
    const float value = checkFloat(L, 1);
    if (LuaApplication* host = LuaApplication::fromState(L))
        host->setPhysicsScale(value);
    return 0;
}

// One row per Lua class: `name` is the global under which the binder creates it, `shortName` its
// key in the `b2` table, so "b2World" becomes b2.World. Null marks a missing base, constructor,
// destructor or method list.
struct ClassEntry {
    const char* shortName;
    const char* name;
    const char* base;
    lua_CFunction constructor;
    lua_CFunction destructor;
    const luaL_Reg* methods;
};

struct Constant {
    const char* name;
    int value;
};

// Finds the class table by its global name, so it has to run before the loader removes those
// globals.
void setConstants(lua_State* L, const char* global, const Constant* constants, size_t count)
{
    lua_getglobal(L, global);
    for (size_t i = 0; i < count; ++i) {
        lua_pushinteger(L, constants[i].value);
        lua_setfield(L, -2, constants[i].name);
    }
    lua_pop(L, 1);
}

}  // namespace

namespace physics {

const luaL_Reg worldMethods[] = {
    {"createBody", worldCreateBody},
    {"destroyBody", worldDestroyBody},
    {"step", worldStep},
    {"clearForces", worldClearForces},
    {"queryAABB", worldQueryAABB},
    {"rayCast", worldRayCast},
    {"createJoint", worldCreateJoint},
    {"destroyJoint", worldDestroyJoint},
    {"getGravity", worldGetGravity},
    {"setGravity", worldSetGravity},
    {"setDebugDraw", worldSetDebugDraw},
    {"createParticleSystem", worldCreateParticleSystem},
    {nullptr, nullptr},
};

}  // namespace physics

// ---------------------------------------------------------------------------
// The module.

Box2DBinder2::Box2DBinder2(lua_State* L)
{
    // Creates no classes yet: it records the state for the listeners and puts the loader in
    // package.preload, so the classes are made when a script first calls require "box2d".
    LuaStackGuard guard(L, "Box2DBinder2::Box2DBinder2", 0);
    setListenerState(L);
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "preload");
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, loader);
            lua_setfield(L, -2, "box2d");
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

int Box2DBinder2::loader(lua_State* L)
{
    LuaStackGuard guard(L, "Box2DBinder2::loader", 1);

    lua_getglobal(L, "Event");
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "beginContact");
        lua_setfield(L, -2, "BEGIN_CONTACT");
        lua_pushstring(L, "endContact");
        lua_setfield(L, -2, "END_CONTACT");
        lua_pushstring(L, "preSolve");
        lua_setfield(L, -2, "PRE_SOLVE");
        lua_pushstring(L, "postSolve");
        lua_setfield(L, -2, "POST_SOLVE");
    }
    lua_pop(L, 1);

    // A base from this list stands before the classes derived from it, and the order should be
    // kept when adding rows. EventDispatcher and Sprite are not in the list and must exist
    // already.
    static const ClassEntry classes[] = {
        {"World", "b2World", "EventDispatcher", worldCreate, Binder::destruct, worldMethods},
        {"Body", "b2Body", nullptr, nullptr, nullptr, bodyMethods},
        {"Fixture", "b2Fixture", nullptr, nullptr, nullptr, fixtureMethods},
        {"Shape", "b2Shape", nullptr, nullptr, destructShape, nullptr},
        {"CircleShape", "b2CircleShape", "b2Shape", createCircleShape, destructShape,
         circleShapeMethods},
        {"PolygonShape", "b2PolygonShape", "b2Shape", createPolygonShape, destructShape,
         polygonShapeMethods},
        {"EdgeShape", "b2EdgeShape", "b2Shape", createEdgeShape, destructShape,
         edgeShapeMethods},
        {"ChainShape", "b2ChainShape", "b2Shape", createChainShape, destructShape,
         chainShapeMethods},
        {"Joint", "b2Joint", nullptr, nullptr, nullptr, jointMethods},
        {"RevoluteJoint", "b2RevoluteJoint", "b2Joint", nullptr, nullptr, revoluteJointMethods},
        {"PrismaticJoint", "b2PrismaticJoint", "b2Joint", nullptr, nullptr,
         prismaticJointMethods},
        {"DistanceJoint", "b2DistanceJoint", "b2Joint", nullptr, nullptr, distanceJointMethods},
        {"PulleyJoint", "b2PulleyJoint", "b2Joint", nullptr, nullptr, pulleyJointMethods},
        {"MouseJoint", "b2MouseJoint", "b2Joint", nullptr, nullptr, mouseJointMethods},
        {"GearJoint", "b2GearJoint", "b2Joint", nullptr, nullptr, gearJointMethods},
        {"WheelJoint", "b2WheelJoint", "b2Joint", nullptr, nullptr, wheelJointMethods},
        {"WeldJoint", "b2WeldJoint", "b2Joint", nullptr, nullptr, weldJointMethods},
        {"FrictionJoint", "b2FrictionJoint", "b2Joint", nullptr, nullptr, frictionJointMethods},
        {"RopeJoint", "b2RopeJoint", "b2Joint", nullptr, nullptr, ropeJointMethods},
        {"DebugDraw", "b2DebugDraw", "Sprite", createDebugDraw, Binder::destruct,
         debugDrawMethods},
        {"Contact", "b2Contact", nullptr, nullptr, nullptr, contactMethods},
        {"Manifold", "b2Manifold", nullptr, nullptr, nullptr, nullptr},
        {"WorldManifold", "b2WorldManifold", nullptr, nullptr, nullptr, nullptr},
        {"ParticleGroup", "b2ParticleGroup", nullptr, nullptr, nullptr, nullptr},
        // The system's sprite is released with its Lua object, like every sprite's.
        {"ParticleSystem", "b2ParticleSystem", "Sprite", nullptr, Binder::destruct,
         particleSystemMethods},
    };

    static const Constant drawFlags[] = {
        {"SHAPE_BIT", b2Draw::e_shapeBit}, {"JOINT_BIT", b2Draw::e_jointBit},
        {"AABB_BIT", b2Draw::e_aabbBit},   {"PAIR_BIT", b2Draw::e_pairBit},
        {"CENTER_OF_MASS_BIT", b2Draw::e_centerOfMassBit},
    };
    static const Constant manifoldTypes[] = {
        {"CIRCLES", b2Manifold::e_circles},
        {"FACE_A", b2Manifold::e_faceA},
        {"FACE_B", b2Manifold::e_faceB},
    };
    static const Constant particleFlags[] = {
        {"FLAG_WATER", b2_waterParticle},
        {"FLAG_ZOMBIE", b2_zombieParticle},
        {"FLAG_WALL", b2_wallParticle},
        {"FLAG_SPRING", b2_springParticle},
        {"FLAG_ELASTIC", b2_elasticParticle},
        {"FLAG_VISCOUS", b2_viscousParticle},
        {"FLAG_POWDER", b2_powderParticle},
        {"FLAG_TENSILE", b2_tensileParticle},
        {"FLAG_COLOR_MIXING", b2_colorMixingParticle},
        {"FLAG_DESTRUCTION_LISTENER", b2_destructionListenerParticle},
        {"FLAG_BARRIER", b2_barrierParticle},
        {"FLAG_STATIC_PRESSURE", b2_staticPressureParticle},
        {"FLAG_REACTIVE", b2_reactiveParticle},
        {"FLAG_REPULSIVE", b2_repulsiveParticle},
        {"FLAG_FIXTURE_CONTACT_LISTENER", b2_fixtureContactListenerParticle},
        {"FLAG_PARTICLE_CONTACT_LISTENER", b2_particleContactListenerParticle},
        {"FLAG_FIXTURE_CONTACT_FILTER", b2_fixtureContactFilterParticle},
        {"FLAG_PARTICLE_CONTACT_FILTER", b2_particleContactFilterParticle},
    };

    Binder binder(L);
    for (const ClassEntry& entry : classes) {
        binder.createClass(entry.name, entry.base, entry.constructor, entry.destructor,
                           entry.methods);
        const std::string name = entry.name;
        if (name == "b2DebugDraw")
            setConstants(L, entry.name, drawFlags, sizeof drawFlags / sizeof drawFlags[0]);
        else if (name == "b2Manifold")
            setConstants(L, entry.name, manifoldTypes,
                         sizeof manifoldTypes / sizeof manifoldTypes[0]);
        else if (name == "b2ParticleSystem")
            setConstants(L, entry.name, particleFlags,
                         sizeof particleFlags / sizeof particleFlags[0]);
    }

    lua_newtable(L);
    const int b2 = lua_gettop(L);
    // Moves each class from its global into the module table. This is a second loop because class
    // creation and setConstants work with the globals.
    for (const ClassEntry& entry : classes) {
        lua_getglobal(L, entry.name);
        lua_setfield(L, b2, entry.shortName);
        lua_pushnil(L);
        lua_setglobal(L, entry.name);
    }

    // Body types use Box2D's own values, but the joint numbers 1 to 10 belong to the binding: a
    // rope needs its own number although Box2D sees a distance joint.
    static const Constant typeConstants[] = {
        {"STATIC_BODY", b2_staticBody},  {"KINEMATIC_BODY", b2_kinematicBody},
        {"DYNAMIC_BODY", b2_dynamicBody}, {"REVOLUTE_JOINT", 1},
        {"PRISMATIC_JOINT", 2},           {"DISTANCE_JOINT", 3},
        {"PULLEY_JOINT", 4},              {"MOUSE_JOINT", 5},
        {"GEAR_JOINT", 6},                {"WHEEL_JOINT", 7},
        {"WELD_JOINT", 8},                {"FRICTION_JOINT", 9},
        {"ROPE_JOINT", 10},
    };
    for (const Constant& c : typeConstants) {
        lua_pushinteger(L, c.value);
        lua_setfield(L, b2, c.name);
    }
    lua_pushcfunction(L, getScale);
    lua_setfield(L, b2, "getScale");
    lua_pushcfunction(L, setScale);
    lua_setfield(L, b2, "setScale");
    // The list ends at an entry with a null name.
    for (const luaL_Reg* f = jointDefBuilders; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setfield(L, b2, f->name);
    }
    lua_pushcfunction(L, testOverlap);
    lua_setfield(L, b2, "testOverlap");

    // The same table becomes the global `b2` and the result of require, so scripts may use either.
    lua_pushvalue(L, b2);
    lua_setglobal(L, "b2");
    return 1;
}

// The constructor does all the work and the object holds nothing needed later, so a temporary is
// enough.
void registerBox2DBinder2(lua_State* L, Application*)
{
    Box2DBinder2 binder(L);
}
