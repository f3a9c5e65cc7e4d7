// Bodies, fixtures, shapes and b2.testOverlap.
#include <cmath>
#include <vector>

#include "2dsg/errorstatus.h"
#include "luabinding/binder.h"
#include "luabinding/luastackguard.h"
#include "physicsinternal.h"

namespace physics {

namespace {

// Body methods are called with the Lua body as self, so the native body is looked up at stack
// index 1; their own arguments start at index 2.
b2Body* checkBodyMethod(lua_State* L)
{
    return checkBody(L, 1);
}

// The locked test of the setters that move proxies.
void checkUnlocked(lua_State* L, b2Body* body)
{
    // The test is made after the arguments are read in the setters that call it, and before Box2D
    // is touched, so a refused call leaves the body as it was.
    if (worldOf(body)->locked())
        raiseLocked(L);
}

// Accepts the three b2BodyType values: 0 static, 1 kinematic, 2 dynamic. The range is tested on
// the wide integer before narrowing, so 4294967296 is refused instead of being cut down to 0.
int checkBodyType(lua_State* L, long long type)
{
    if (type < 0 || type > 2) {
        const ErrorStatus status(2008, "body type");
        luaL_error(L, "%s", status.message());
    }
    return static_cast<int>(type);
}

// Box2D 2.4 never marks a static body awake; LiquidFun keeps its awake flag
// like any other body's. The flag of static bodies lives in the user data.
constexpr uintptr_t kStaticAwake = 1;

// Picks the source of the flag by body type: the user data bit for static bodies, Box2D's own flag
// for kinematic and dynamic ones.
bool awake(b2Body* body)
{
    if (body->GetType() == b2_staticBody)
        return (body->GetUserData().pointer & kStaticAwake) != 0;
    return body->IsAwake();
}

// Changes bit 0 of the user data and leaves the other bits alone. The reference matters: the write
// goes straight into the body.
void setStaticAwake(b2Body* body, bool flag)
{
    uintptr_t& bits = body->GetUserData().pointer;
    bits = flag ? (bits | kStaticAwake) : (bits & ~kStaticAwake);
}

// Signed area, as a fan of triangles from vertex 0. It is positive for counter-clockwise order:
// the square (0,0), (1,0), (1,1), (0,1) gives 0.5 + 0.5 = 1. With fewer than three vertices the
// loop does not run and the result is 0.
float polygonArea(const b2PolygonShape* polygon)
{
    float area = 0;
    const b2Vec2* v = polygon->m_vertices;
    for (int i = 1; i + 1 < polygon->m_count; ++i)
        area += 0.5f * b2Cross(v[i] - v[0], v[i + 1] - v[0]);
    return area;
}

// IsValid refuses NaN and infinity in either coordinate. An empty list counts as finite.
bool finitePoints(const b2Vec2* points, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!points[i].IsValid())
            return false;
    }
    return true;
}

// What Box2D asserts on when a fixture is made: geometry that is not finite,
// a polygon without area, mass data that overflows or leaves no inertia.
void checkFixtureShape(lua_State* L, const b2Shape* shape, float density)
{
    // Comes first because the code below reads vertices: an empty polygon or chain gets its own
    // message here rather than one about area.
    checkUsableShape(L, shape);
    // Written so that every test has to pass: NaN, infinity and a negative radius all make it
    // false. circleSet stores a radius without testing it, so this is where a bad one is stopped.
    bool finite = b2IsValid(shape->m_radius) && shape->m_radius >= 0;
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        finite = finite && static_cast<const b2CircleShape*>(shape)->m_p.IsValid();
        break;
    case b2Shape::e_edge: {
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
        finite = finite && edge->m_vertex1.IsValid() && edge->m_vertex2.IsValid();
        break;
    }
    case b2Shape::e_polygon: {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        finite = finite && finitePoints(polygon->m_vertices, polygon->m_count);
        // The area is measured only on finite points, so bad coordinates get the message about
        // finite geometry. The negated comparison also catches an area that became NaN through
        // overflow.
        if (finite && !(polygonArea(polygon) > b2_epsilon))
            luaL_error(L, "Polygon area should be greater than zero.");
        break;
    }
    case b2Shape::e_chain: {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
        finite = finite && finitePoints(chain->m_vertices, chain->m_count);
        break;
    }
    default:
        break;
    }
    if (!finite)
        luaL_error(L, "Shape geometry must be finite.");
    // With density 0 the fixture adds no mass, so there is nothing to check.
    if (density != 0) {
        b2MassData mass;
        shape->ComputeMass(&mass, b2IsValid(density) ? density : 0.0f);
        const float inertia = mass.I - mass.mass * b2Dot(mass.center, mass.center);
        if (!b2IsValid(mass.mass) || !b2IsValid(mass.I) || !mass.center.IsValid() ||
            (mass.mass > 0 && !(inertia > 0)))
            luaL_error(L, "Fixture mass is out of range.");
    }
}

// Pushes x before y, so that Lua receives them in that order when the caller returns 2.
void pushPair(lua_State* L, float x, float y)
{
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
}

// Lua positions are Box2D positions times the scale: with a scale of 30, a body at (2,3) is
// reported at (60,90).
int getPosition(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_GetPosition", 2);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Vec2& p = body->GetPosition();
    pushPair(L, p.x * s, p.y * s);
    return 2;
}

// The inverse of getPosition: Lua coordinates are divided by the scale. SetTransform replaces
// position and angle together, so the current angle is passed back to keep it.
int setPosition(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_SetPosition", 0);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Vec2 p(checkFloat(L, 2) / s, checkFloat(L, 3) / s);
    checkUnlocked(L, body);
    body->SetTransform(p, body->GetAngle());
    return 0;
}

int getAngle(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_GetAngle", 1);
    lua_pushnumber(L, checkBodyMethod(L)->GetAngle());
    return 1;
}

// Turns the body in place, by passing its current position back to SetTransform. Angles are in
// radians and take no scale.
int setAngle(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_SetAngle", 0);
    b2Body* body = checkBodyMethod(L);
    const float angle = checkFloat(L, 2);
    checkUnlocked(L, body);
    body->SetTransform(body->GetPosition(), angle);
    return 0;
}

// Unlike positions, velocities are not scaled: they stay in Box2D units per second. With a scale
// of 30, a velocity of 1 moves the body 30 Lua units in a second.
int getLinearVelocity(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_GetLinearVelocity", 2);
    const b2Vec2& v = checkBodyMethod(L)->GetLinearVelocity();
    pushPair(L, v.x, v.y);
    return 2;
}

// Unscaled, to match getLinearVelocity. No lock test is needed, since a new velocity moves no
// proxy until the next step. Box2D ignores the call for static bodies.
int setLinearVelocity(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_SetLinearVelocity", 0);
    b2Body* body = checkBodyMethod(L);
    const b2Vec2 v(checkFloat(L, 2), checkFloat(L, 3));
    body->SetLinearVelocity(v);
    return 0;
}

// Radians per second, so the scale plays no part.
int setAngularVelocity(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_SetAngularVelocity", 0);
    b2Body* body = checkBodyMethod(L);
    body->SetAngularVelocity(checkFloat(L, 2));
    return 0;
}

int getAngularVelocity(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_GetAngularVelocity", 1);
    lua_pushnumber(L, checkBodyMethod(L)->GetAngularVelocity());
    return 1;
}

// Fills the whole filter: defaults first, then the keys found in the table at index `table`. A
// missing key therefore means its default (category 1, mask 65535, group 0), not the value the
// fixture had before.
void readFilter(lua_State* L, int table, b2Filter* filter)
{
    filter->categoryBits = 1;
    filter->maskBits = 65535;
    filter->groupIndex = 0;
    long long value = 0;
    // Keeps the low 16 bits, going through an unsigned type so that the wrap is well defined:
    // 65537 becomes 1, and -1 becomes 65535, which is every bit.
    if (readIntegerField(L, table, "categoryBits", &value))
        filter->categoryBits = static_cast<uint16>(static_cast<unsigned long long>(value));
    if (readIntegerField(L, table, "maskBits", &value))
        filter->maskBits = static_cast<uint16>(static_cast<unsigned long long>(value));
    // The group is signed, so the low 16 bits are read back as a signed number: 65535 becomes -1,
    // and -1 stays -1.
    if (readIntegerField(L, table, "groupIndex", &value))
        filter->groupIndex =
            static_cast<int16>(static_cast<uint16>(static_cast<unsigned long long>(value)));
}

// Builds a fixture from a definition table, then ties its Lua object to the body in three places:
// the fixture's __body, the body's __fixtures, and the entry made by setb2 under the native
// pointer. destroyFixture undoes the same three, so a change here needs its match there.
int createFixture(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_CreateFixture", 1);
    b2Body* body = checkBodyMethod(L);
    checkUnlocked(L, body);
    luaL_checktype(L, 2, LUA_TTABLE);

    b2FixtureDef def;
    lua_getfield(L, 2, "shape");
    if (lua_isnil(L, -1))
        luaL_error(L, "shape must exist in fixture definition table");
    // The absolute index is taken while the shape is on top of the stack; the pop that follows
    // removes it from the stack, and the pointer is kept in the definition.
    def.shape = checkShape(L, lua_gettop(L));
    lua_pop(L, 1);
    readNumberField(L, 2, "friction", &def.friction);
    readNumberField(L, 2, "restitution", &def.restitution);
    readNumberField(L, 2, "density", &def.density);
    // Must follow the reading of density, which the mass test uses, and precede CreateFixture,
    // where bad geometry would reach Box2D.
    checkFixtureShape(L, def.shape, def.density);
    readFlagField(L, 2, "isSensor", &def.isSensor);
    lua_getfield(L, 2, "filter");
    if (!lua_isnil(L, -1)) {
        luaL_checktype(L, -1, LUA_TTABLE);
        readFilter(L, lua_gettop(L), &def.filter);
    }
    lua_pop(L, 1);

    // Box2D clones the shape into the fixture, so the Lua shape can be changed or collected later
    // without affecting this fixture.
    b2Fixture* fixture = body->CreateFixture(&def);
    Binder(L).pushInstance("b2Fixture", fixture);
    const int object = lua_gettop(L);
    // Gives the fixture a reference to the Lua body at index 1. It keeps that object reachable and
    // is what fixtureGetBody returns.
    lua_pushvalue(L, 1);
    lua_setfield(L, object, "__body");
    // The body's table has the fixture object as key and its native pointer as value.
    // worldCreateBody makes it as an ordinary table with strong keys, so an entry keeps the
    // fixture object from being collected.
    lua_getfield(L, 1, "__fixtures");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, object);
        lua_pushlightuserdata(L, fixture);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    // Key and value for setb2: the native pointer and the Lua object. The object has to be back on
    // top afterwards, because returning 1 hands the top of the stack to Lua.
    lua_pushlightuserdata(L, fixture);
    lua_pushvalue(L, object);
    setb2(L);
    return 1;
}

// Destroys the native fixture first, then clears the Lua references to it, and only then reports
// an error from a listener. Ending the contacts of a fixture can call the contact listener, which
// is why a plain removal can fail with a Lua error.
int destroyFixture(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_DestroyFixture", 0);
    b2Body* body = checkBodyMethod(L);
    b2Fixture* fixture = checkFixture(L, 2);
    checkUnlocked(L, body);
    // Box2D may only be asked to destroy a fixture through its own body.
    if (fixture->GetBody() != body)
        luaL_argerror(L, 2, "fixture belongs to another body");
    b2WorldED* world = worldOf(body);
    // Emptied before the call, so that an error found at the end comes from this destruction and
    // not from earlier work.
    world->luaError_.clear();
    {
        // The inner braces end this scope right after the Box2D call, before the bookkeeping and
        // before any error is raised.
        BusyScope busy(world);
        body->DestroyFixture(fixture);
    }
    detach(L, 2);
    lua_pushnil(L);
    lua_setfield(L, 2, "__body");
    lua_getfield(L, 1, "__fixtures");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    // The fixture is already freed here; its address serves purely as the key whose entry is set
    // to nil and must not be followed.
    lua_pushlightuserdata(L, fixture);
    lua_pushnil(L);
    setb2(L);
    // Has to be last: raising leaves the function at once, and doing it earlier would keep Lua
    // entries for a fixture that is gone.
    raiseListenerError(L, world);
    return 0;
}

// The force is in Box2D units and the world point where it acts is in Lua units, so only the point
// is divided. With a scale of 30, the point (60,90) becomes (2,3) while the force goes in as
// given.
int applyForce(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_ApplyForce", 0);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Vec2 force(checkFloat(L, 2), checkFloat(L, 3));
    const b2Vec2 point(checkFloat(L, 4) / s, checkFloat(L, 5) / s);
    // The last argument wakes a sleeping body; without it Box2D would drop the force. A force away
    // from the centre of mass also adds torque.
    body->ApplyForce(force, point, true);
    return 0;
}

int applyTorque(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_ApplyTorque", 0);
    b2Body* body = checkBodyMethod(L);
    body->ApplyTorque(checkFloat(L, 2), true);
    return 0;
}

// Takes the same units as applyForce, but changes the velocity at once instead of building up over
// the next step.
int applyLinearImpulse(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_ApplyLinearImpulse", 0);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Vec2 impulse(checkFloat(L, 2), checkFloat(L, 3));
    const b2Vec2 point(checkFloat(L, 4) / s, checkFloat(L, 5) / s);
    body->ApplyLinearImpulse(impulse, point, true);
    return 0;
}

// An immediate change of angular velocity; the body is woken for it.
int applyAngularImpulse(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_ApplyAngularImpulse", 0);
    b2Body* body = checkBodyMethod(L);
    body->ApplyAngularImpulse(checkFloat(L, 2), true);
    return 0;
}

int isAwake(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_isAwake", 1);
    lua_pushboolean(L, awake(checkBodyMethod(L)));
    return 1;
}

// Writes the flag to both places, because Box2D ignores SetAwake for static bodies and awake()
// reads the user data bit for them.
int setAwake(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_setAwake", 0);
    b2Body* body = checkBodyMethod(L);
    const bool flag = lua_toboolean(L, 2) != 0;
    body->SetAwake(flag);
    setStaticAwake(body, flag);
    return 0;
}

// Disabling a body destroys its contacts, which can call the contact listener. Hence the same
// sequence as in destroyFixture: clear the stored error, make the call in its own scope, then
// raise.
int setActive(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_setActive", 0);
    b2Body* body = checkBodyMethod(L);
    checkUnlocked(L, body);
    b2WorldED* world = worldOf(body);
    world->luaError_.clear();
    {
        BusyScope busy(world);
        body->SetEnabled(lua_toboolean(L, 2) != 0);
    }
    raiseListenerError(L, world);
    return 0;
}

int isActive(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_isActive", 1);
    lua_pushboolean(L, checkBodyMethod(L)->IsEnabled());
    return 1;
}

// The type is checked before the lock, so a bad number is reported even during a step. A new type
// makes Box2D drop the body's contacts, so listener errors are collected here too.
int setType(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_setType", 0);
    b2Body* body = checkBodyMethod(L);
    const int type = checkBodyType(L, checkInteger(L, 2));
    checkUnlocked(L, body);
    b2WorldED* world = worldOf(body);
    world->luaError_.clear();
    {
        BusyScope busy(world);
        body->SetType(static_cast<b2BodyType>(type));
    }
    // Changing the type wakes the body.
    setStaticAwake(body, true);
    raiseListenerError(L, world);
    return 0;
}

int getType(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getType", 1);
    lua_pushinteger(L, checkBodyMethod(L)->GetType());
    return 1;
}

// Damping is a rate per unit of time with no length in it, so it passes between Lua and Box2D
// unscaled.
int getLinearDamping(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getLinearDamping", 1);
    lua_pushnumber(L, checkBodyMethod(L)->GetLinearDamping());
    return 1;
}

int setLinearDamping(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_setLinearDamping", 0);
    b2Body* body = checkBodyMethod(L);
    body->SetLinearDamping(checkFloat(L, 2));
    return 0;
}

int getAngularDamping(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getAngularDamping", 1);
    lua_pushnumber(L, checkBodyMethod(L)->GetAngularDamping());
    return 1;
}

int setAngularDamping(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_setAngularDamping", 0);
    b2Body* body = checkBodyMethod(L);
    body->SetAngularDamping(checkFloat(L, 2));
    return 0;
}

// The centre of mass in world coordinates, brought to Lua units. It differs from getPosition when
// the fixtures are not balanced around the body's origin.
int getWorldCenter(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getWorldCenter", 2);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Vec2& c = body->GetWorldCenter();
    pushPair(L, c.x * s, c.y * s);
    return 2;
}

// The same centre relative to the body's origin; moving or turning the body does not change it.
int getLocalCenter(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getLocalCenter", 2);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Vec2& c = body->GetLocalCenter();
    pushPair(L, c.x * s, c.y * s);
    return 2;
}

int getMass(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getMass", 1);
    lua_pushnumber(L, checkBodyMethod(L)->GetMass());
    return 1;
}

// Rotational inertia about the body's local origin, not its centre of mass. It contains squared
// lengths in Box2D units, and no scale is applied to it.
int getInertia(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getInertia", 1);
    lua_pushnumber(L, checkBodyMethod(L)->GetInertia());
    return 1;
}

// A plain factor on the world's gravity for this body: 0 switches gravity off, 1 is normal and a
// negative value reverses it.
int setGravityScale(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_setGravityScale", 0);
    b2Body* body = checkBodyMethod(L);
    body->SetGravityScale(checkFloat(L, 2));
    return 0;
}

int getGravityScale(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getGravityScale", 1);
    lua_pushnumber(L, checkBodyMethod(L)->GetGravityScale());
    return 1;
}

// The division has to come before the transform, because the body's own position is in Box2D
// units. With a scale of 30, an unrotated body at Lua (60,0) and the local point (30,0) give (1,0)
// + (2,0) = (3,0), which returns as (90,0).
int getWorldPoint(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getWorldPoint", 2);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Vec2 p = body->GetWorldPoint(b2Vec2(checkFloat(L, 2) / s, checkFloat(L, 3) / s));
    pushPair(L, p.x * s, p.y * s);
    return 2;
}

// A vector is rotated but not moved, so the scale would cancel out and is left out. On a body
// turned by a quarter turn, (1,0) becomes (0,1).
int getWorldVector(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getWorldVector", 2);
    b2Body* body = checkBodyMethod(L);
    const b2Vec2 v = body->GetWorldVector(b2Vec2(checkFloat(L, 2), checkFloat(L, 3)));
    pushPair(L, v.x, v.y);
    return 2;
}

// The inverse of getWorldPoint: in the example there, the world point (90,0) comes back as (30,0).
int getLocalPoint(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getLocalPoint", 2);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Vec2 p = body->GetLocalPoint(b2Vec2(checkFloat(L, 2) / s, checkFloat(L, 3) / s));
    pushPair(L, p.x * s, p.y * s);
    return 2;
}

// The inverse rotation of getWorldVector, again without scale.
int getLocalVector(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getLocalVector", 2);
    b2Body* body = checkBodyMethod(L);
    const b2Vec2 v = body->GetLocalVector(b2Vec2(checkFloat(L, 2), checkFloat(L, 3)));
    pushPair(L, v.x, v.y);
    return 2;
}

// When the flag changes, Box2D also sets the angular velocity to zero and recomputes the mass
// data.
int setFixedRotation(lua_State* L)
{
    checkBodyMethod(L)->SetFixedRotation(lua_toboolean(L, 2) != 0);
    return 0;
}

int isFixedRotation(lua_State* L)
{
    lua_pushboolean(L, checkBodyMethod(L)->IsFixedRotation());
    return 1;
}

int setBullet(lua_State* L)
{
    checkBodyMethod(L)->SetBullet(lua_toboolean(L, 2) != 0);
    return 0;
}

int isBullet(lua_State* L)
{
    lua_pushboolean(L, checkBodyMethod(L)->IsBullet());
    return 1;
}

// Passing false also wakes a dynamic body that is asleep, since it may no longer rest in that
// state.
int setSleepingAllowed(lua_State* L)
{
    checkBodyMethod(L)->SetSleepingAllowed(lua_toboolean(L, 2) != 0);
    return 0;
}

int isSleepingAllowed(lua_State* L)
{
    lua_pushboolean(L, checkBodyMethod(L)->IsSleepingAllowed());
    return 1;
}

// Sets position and angle in one step. All three numbers are read before the body is touched, so a
// bad angle does not leave it half moved.
int setTransform(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_setTransform", 0);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Vec2 p(checkFloat(L, 2) / s, checkFloat(L, 3) / s);
    const float angle = checkFloat(L, 4);
    checkUnlocked(L, body);
    body->SetTransform(p, angle);
    return 0;
}

int getTransform(lua_State* L)
{
    LuaStackGuard guard(L, "b2Body_getTransform", 3);
    b2Body* body = checkBodyMethod(L);
    const float s = scale(L);
    const b2Transform& xf = body->GetTransform();
    pushPair(L, xf.p.x * s, xf.p.y * s);
    // The angle is rebuilt from the rotation's sine and cosine, so it lies between -pi and pi.
    // getAngle keeps whole turns: after setAngle(7) it returns 7, while this gives about 0.717.
    lua_pushnumber(L, std::atan2(xf.q.s, xf.q.c));
    return 3;
}

// Fixtures.

int fixtureGetBody(lua_State* L)
{
    LuaStackGuard guard(L, "b2Fixture_GetBody", 1);
    // Called for its check alone; the result comes from the __body field, so Lua gets back the
    // same body object that createFixture was called on.
    checkFixture(L, 1);
    lua_getfield(L, 1, "__body");
    return 1;
}

int fixtureSetSensor(lua_State* L)
{
    LuaStackGuard guard(L, "b2Fixture_SetSensor", 0);
    checkFixture(L, 1)->SetSensor(lua_toboolean(L, 2) != 0);
    return 0;
}

int fixtureIsSensor(lua_State* L)
{
    LuaStackGuard guard(L, "b2Fixture_IsSensor", 1);
    lua_pushboolean(L, checkFixture(L, 1)->IsSensor());
    return 1;
}

// Replaces the complete filter. With {maskBits = 2} the category becomes 1 and the group 0,
// whatever they were; to change one value, start from the table of getFilterData. Box2D then has
// existing contacts filtered again.
int fixtureSetFilterData(lua_State* L)
{
    LuaStackGuard guard(L, "b2Fixture_SetFilterData", 0);
    b2Fixture* fixture = checkFixture(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    b2Filter filter;
    readFilter(L, 2, &filter);
    fixture->SetFilterData(filter);
    return 0;
}

int fixtureGetFilterData(lua_State* L)
{
    LuaStackGuard guard(L, "b2Fixture_GetFilterData", 1);
    const b2Filter& filter = checkFixture(L, 1)->GetFilterData();
    // A fresh table on each call, with room for the three keys. Editing it has no effect on the
    // fixture until it is passed to setFilterData.
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, filter.categoryBits);
    lua_setfield(L, -2, "categoryBits");
    lua_pushinteger(L, filter.maskBits);
    lua_setfield(L, -2, "maskBits");
    lua_pushinteger(L, filter.groupIndex);
    lua_setfield(L, -2, "groupIndex");
    return 1;
}

// Shapes.

template <class T>
T* checkShapeOf(lua_State* L, const char* classname)
{
    // The shape constructors store a b2Shape pointer as void, so it must be cast back to that same
    // type before going down to T.
    b2Shape* shape = static_cast<b2Shape*>(Binder(L).getInstance(classname, 1));
    if (!shape)
        luaL_argerror(L, 1, "shape has no native object");
    // This cast is not checked at run time: it is right only when `classname` names the Lua class
    // of T, so the two must be kept in step by the callers.
    return static_cast<T*>(shape);
}

// All numbers are read before the circle is written, so a bad argument leaves the old circle
// whole. Fixtures made earlier hold clones and do not change.
int circleSet(lua_State* L)
{
    LuaStackGuard guard(L, "b2CircleShape_set", 0);
    b2CircleShape* circle = checkShapeOf<b2CircleShape>(L, "b2CircleShape");
    const float s = scale(L);
    const float x = checkFloat(L, 2) / s;
    const float y = checkFloat(L, 3) / s;
    const float radius = checkFloat(L, 4) / s;
    circle->m_p.Set(x, y);
    circle->m_radius = radius;
    return 0;
}

// Takes half sizes: with a scale of 30, setAsBox(60, 30) makes hx = 2 and hy = 1, a box that is
// 120 by 60 in Lua units.
int polygonSetAsBox(lua_State* L)
{
    LuaStackGuard guard(L, "b2PolygonShape_SetAsBox", 0);
    b2PolygonShape* polygon = checkShapeOf<b2PolygonShape>(L, "b2PolygonShape");
    const float s = scale(L);
    const float hx = checkFloat(L, 2) / s;
    const float hy = checkFloat(L, 3) / s;
    // The count includes self: three values for the centred box, five once cx and cy are both
    // given. A cx on its own is ignored.
    if (lua_gettop(L) < 5) {
        polygon->SetAsBox(hx, hy);
        return 0;
    }
    const float cx = checkFloat(L, 4) / s;
    const float cy = checkFloat(L, 5) / s;
    const float angle = checkFloat(L, 6);
    polygon->SetAsBox(hx, hy, b2Vec2(cx, cy), angle);
    return 0;
}

// Reads x, y pairs from index 2 to the top of the stack and divides them by the scale.
std::vector<b2Vec2> readPoints(lua_State* L)
{
    const float s = scale(L);
    const int top = lua_gettop(L);
    std::vector<b2Vec2> points;
    for (int i = 2; i <= top; i += 2) {
        const float x = checkFloat(L, i) / s;
        // A trailing x without a y has been checked as a number and is then dropped: five numbers
        // after self make two points.
        if (i + 1 > top)
            break;
        const float y = checkFloat(L, i + 1) / s;
        points.emplace_back(x, y);
    }
    return points;
}

// Positive when b points to the left of a, that is, counter-clockwise from it.
float cross(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}

// Tests the points in rising order of strictness and touches the polygon only when all tests have
// passed, so a refused call leaves the previous outline in place.
int polygonSet(lua_State* L)
{
    LuaStackGuard guard(L, "b2PolygonShape_Set", 0);
    b2PolygonShape* polygon = checkShapeOf<b2PolygonShape>(L, "b2PolygonShape");
    const std::vector<b2Vec2> points = readPoints(L);
    const size_t n = points.size();
    if (n < 3 || n > b2_maxPolygonVertices)
        luaL_error(L, "Number of polygon vertices should be between 3 and 8.");
    // The modulo closes the outline: the last edge runs from point n - 1 to point 0. Repeating the
    // first point at the end therefore makes a zero edge and is refused.
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 edge = points[(i + 1) % n] - points[i];
        if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon))
            luaL_error(L, "Polygon edges should have non-zero length.");
    }
    // Every vertex off an edge must lie strictly to its left. For the edge (0,0) to (1,0), the
    // point (1,1) gives 1 and passes; a clockwise outline gives negative values, and three points
    // in line give 0, so both are refused.
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 edge = points[(i + 1) % n] - points[i];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n)
                continue;
            if (!(cross(edge, points[j] - points[i]) > 0))
                luaL_error(L, "Polygon should be convex and should have a CCW winding order.");
        }
    }
    // Box2D welds points closer than half the linear slop and asserts when
    // fewer than three remain, or when the area vanishes.
    size_t kept = 0;
    // Used to count the points that would remain. The full list goes to Box2D, which does its own
    // welding.
    std::vector<b2Vec2> welded;
    for (const b2Vec2& p : points) {
        bool unique = true;
        for (const b2Vec2& q : welded) {
            // Compares squares to avoid a root: 0.25 times the squared slop is the square of half
            // the slop. A point is measured against those kept so far, not against dropped ones.
            if (b2DistanceSquared(p, q) < 0.25f * b2_linearSlop * b2_linearSlop)
                unique = false;
        }
        if (unique) {
            welded.push_back(p);
            ++kept;
        }
    }
    // Can fail even after the edge test passed, because that test's limit, b2_epsilon, is far
    // smaller than the slop.
    if (kept < 3)
        luaL_error(L, "Polygon edges should have non-zero length.");
    // The same triangle fan as polygonArea, run on the input before a polygon exists.
    float area = 0;
    for (size_t i = 1; i + 1 < n; ++i)
        area += 0.5f * cross(points[i] - points[0], points[i + 1] - points[0]);
    if (!(area > b2_epsilon))
        luaL_error(L, "Polygon area should be greater than zero.");
    polygon->Set(points.data(), static_cast<int32>(n));
    return 0;
}

int edgeSet(lua_State* L)
{
    LuaStackGuard guard(L, "b2EdgeShape_set", 0);
    b2EdgeShape* edge = checkShapeOf<b2EdgeShape>(L, "b2EdgeShape");
    const float s = scale(L);
    const b2Vec2 a(checkFloat(L, 2) / s, checkFloat(L, 3) / s);
    const b2Vec2 b(checkFloat(L, 4) / s, checkFloat(L, 5) / s);
    // A two-sided edge collides from both sides, so the order of the two points does not matter
    // for contacts.
    edge->SetTwoSided(a, b);
    return 0;
}

// Box2D asserts on chain edges shorter than the linear slop.
void checkChainEdges(lua_State* L, const std::vector<b2Vec2>& points)
{
    // Compares neighbouring points by squared distance, starting at the second. The negated test
    // also refuses NaN coordinates.
    for (size_t i = 1; i < points.size(); ++i) {
        if (!(b2DistanceSquared(points[i - 1], points[i]) > b2_linearSlop * b2_linearSlop))
            luaL_error(L, "Chain edges should have non-zero length.");
    }
}

int chainCreateLoop(lua_State* L)
{
    LuaStackGuard guard(L, "b2ChainShape_createLoop", 0);
    b2ChainShape* chain = checkShapeOf<b2ChainShape>(L, "b2ChainShape");
    const std::vector<b2Vec2> points = readPoints(L);
    if (points.size() < 3)
        luaL_error(L, "Number of vertices should be greater than or equal to 3.");
    // A chain can be filled once: Box2D asserts on a second fill. createChain has the same test,
    // so after either call a new outline needs a new shape.
    if (chain->m_count > 0)
        luaL_error(L, "Vertices are set already.");
    checkChainEdges(L, points);
    // Box2D repeats the first point to close the loop: three points are stored as four vertices
    // and give three child edges.
    chain->CreateLoop(points.data(), static_cast<int32>(points.size()));
    return 0;
}

int chainCreateChain(lua_State* L)
{
    LuaStackGuard guard(L, "b2ChainShape_createChain", 0);
    b2ChainShape* chain = checkShapeOf<b2ChainShape>(L, "b2ChainShape");
    const std::vector<b2Vec2> points = readPoints(L);
    if (points.size() < 2)
        luaL_error(L, "Number of vertices should be greater than or equal to 2.");
    if (chain->m_count > 0)
        luaL_error(L, "Vertices are set already.");
    checkChainEdges(L, points);
    // Box2D wants ghost vertices at both ends: the end edges continued straight.
    const size_t n = points.size();
    // Mirrors the second point through the first: for a chain from (0,0) to (1,0), previous is
    // (-1,0).
    const b2Vec2 previous = 2.0f * points[0] - points[1];
    // Does the same at the far end: (2,0) in that example. Both formulas need at least two points,
    // which the size test above ensures.
    const b2Vec2 next = 2.0f * points[n - 1] - points[n - 2];
    chain->CreateChain(points.data(), static_cast<int32>(n), previous, next);
    return 0;
}

}  // namespace

// Box2D asserts on shapes that cannot take part in collision or mass.
void checkUsableShape(lua_State* L, const b2Shape* shape)
{
    // A polygon or chain fresh from its constructor has no vertices and is stopped here until it
    // has been set. Circles and edges get their geometry on creation and need no test.
    if (shape->GetType() == b2Shape::e_polygon &&
        static_cast<const b2PolygonShape*>(shape)->m_count < 3)
        luaL_error(L, "Polygon shape has no vertices.");
    if (shape->GetType() == b2Shape::e_chain &&
        static_cast<const b2ChainShape*>(shape)->m_count < 2)
        luaL_error(L, "Chain shape has no vertices.");
}

// World methods that make and end bodies.

int worldCreateBody(lua_State* L)
{
    // Reads the definition, checks it, creates the native body and then sets up the Lua fields
    // that other methods rely on. Nothing is created until all checks have passed.
    LuaStackGuard guard(L, "b2World_CreateBody", 1);
    b2WorldED* world = checkWorld(L, 1);
    if (world->locked())
        raiseLocked(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const float s = scale(L);

    b2BodyDef def;
    // When the key is missing, the default of b2BodyDef stands, which is a static body.
    long long type = 0;
    if (readIntegerField(L, 2, "type", &type))
        def.type = static_cast<b2BodyType>(checkBodyType(L, type));
    // The position is read with the scale and the linear velocity below with 1, matching
    // setPosition and setLinearVelocity.
    readVec2Field(L, 2, "position", s, &def.position);
    readNumberField(L, 2, "angle", &def.angle);
    readVec2Field(L, 2, "linearVelocity", 1, &def.linearVelocity);
    readNumberField(L, 2, "angularVelocity", &def.angularVelocity);
    readNumberField(L, 2, "linearDamping", &def.linearDamping);
    readNumberField(L, 2, "angularDamping", &def.angularDamping);
    readFlagField(L, 2, "allowSleep", &def.allowSleep);
    readFlagField(L, 2, "awake", &def.awake);
    readFlagField(L, 2, "fixedRotation", &def.fixedRotation);
    readFlagField(L, 2, "bullet", &def.bullet);
    readFlagField(L, 2, "active", &def.enabled);
    readNumberField(L, 2, "gravityScale", &def.gravityScale);

    // Box2D asserts on a definition that is not finite (or of negative damping).
    const auto refuse = [L](bool valid, const char* key, const char* what = "a finite number") {
        // Names the offending key in the message; `what` is replaced for the damping keys, which
        // must also not be negative.
        if (!valid)
            luaL_error(L, "'%s' in body definition must be %s", key, what);
    };
    refuse(def.position.IsValid(), "position");
    refuse(b2IsValid(def.angle), "angle");
    refuse(def.linearVelocity.IsValid(), "linearVelocity");
    refuse(b2IsValid(def.angularVelocity), "angularVelocity");
    refuse(b2IsValid(def.linearDamping) && def.linearDamping >= 0, "linearDamping",
           "a finite number not below zero");
    refuse(b2IsValid(def.angularDamping) && def.angularDamping >= 0, "angularDamping",
           "a finite number not below zero");

    // Stored for every type of body, so the awake bit starts out equal to the definition's flag.
    // Box2D copies the user data into the body.
    def.userData.pointer = def.awake ? kStaticAwake : 0;
    b2Body* body = world->CreateBody(&def);
    Binder(L).pushInstance("b2Body", body);
    const int object = lua_gettop(L);
    // createFixture and destroyFixture enter and remove fixture objects in this table, so it has
    // to exist before the body reaches Lua.
    lua_newtable(L);
    lua_setfield(L, object, "__fixtures");
    lua_pushvalue(L, 1);
    lua_setfield(L, object, "__world");
    // The world's table gets the body object as key and the native pointer as value;
    // worldDestroyBody removes the entry by the same key.
    lua_getfield(L, 1, "__bodies");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, object);
        lua_pushlightuserdata(L, body);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    return 1;
}

int worldDestroyBody(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_DestroyBody", 0);
    b2WorldED* world = checkWorld(L, 1);
    b2Body* body = checkBody(L, 2);
    if (world->locked())
        raiseLocked(L);
    // Box2D unlinks a body from the list of the world it is called on, so a body of another world
    // would damage both lists.
    if (worldOf(body) != world)
        luaL_argerror(L, 2, "body belongs to another world");

    // Gears built on this body's joints go before those joints do.
    std::vector<b2Joint*> joints;
    // The joints are collected first, because destroying gears changes the list being walked. Gear
    // joints are left out: they may be freed in the loop below, and a stored pointer would then
    // dangle.
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
        if (edge->joint->GetType() != e_gearJoint)
            joints.push_back(edge->joint);
    }
    world->luaError_.clear();
    {
        BusyScope busy(world);
        // A gear keeps pointers to its two joints and may be attached to other bodies, so
        // destroying this body alone would not always remove it.
        for (b2Joint* joint : joints)
            world->destroyGearsUsing(L, joint);
        world->DestroyBody(body);
    }
    // As in destroyFixture, the Lua side is cut loose before a listener error may be raised.
    // Afterwards the object can still exist in Lua without its native body.
    detach(L, 2);
    lua_pushnil(L);
    lua_setfield(L, 2, "__world");
    lua_getfield(L, 1, "__bodies");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    raiseListenerError(L, world);
    return 0;
}

// Shape constructors and finaliser.

int createCircleShape(lua_State* L)
{
    LuaStackGuard guard(L, "b2CircleShape_create", 1);
    b2CircleShape* circle = new b2CircleShape;
    circle->m_radius = 0;
    circle->m_p.SetZero();
    // A constructor has no self, so its arguments start at 1. With fewer than three the circle
    // stays at the origin with radius 0.
    if (lua_gettop(L) > 2) {
        const float s = scale(L);
        const float x = checkFloat(L, 1) / s;
        const float y = checkFloat(L, 2) / s;
        const float radius = checkFloat(L, 3) / s;
        circle->m_p.Set(x, y);
        circle->m_radius = radius;
    }
    // The cast to b2Shape before the pointer becomes void matters: checkShapeOf and destructShape
    // read it back as exactly that type.
    Binder(L).pushInstance("b2CircleShape", static_cast<b2Shape*>(circle));
    return 1;
}

// Creates an empty polygon; setAsBox or set must fill it before it can be used in a fixture or in
// testOverlap.
int createPolygonShape(lua_State* L)
{
    LuaStackGuard guard(L, "b2PolygonShape_create", 1);
    Binder(L).pushInstance("b2PolygonShape", static_cast<b2Shape*>(new b2PolygonShape));
    return 1;
}

int createEdgeShape(lua_State* L)
{
    LuaStackGuard guard(L, "b2EdgeShape_create", 1);
    b2Vec2 a(0, 0), b(0, 0);
    // All four coordinates are needed; otherwise both ends stay at the origin. They are read
    // before the shape is allocated, so a bad number raises while nothing is owned yet.
    if (lua_gettop(L) > 3) {
        const float s = scale(L);
        a.Set(checkFloat(L, 1) / s, checkFloat(L, 2) / s);
        b.Set(checkFloat(L, 3) / s, checkFloat(L, 4) / s);
    }
    b2EdgeShape* edge = new b2EdgeShape;
    edge->SetTwoSided(a, b);
    Binder(L).pushInstance("b2EdgeShape", static_cast<b2Shape*>(edge));
    return 1;
}

// Creates an empty chain, to be filled by one call of createLoop or createChain.
int createChainShape(lua_State* L)
{
    LuaStackGuard guard(L, "b2ChainShape_create", 1);
    Binder(L).pushInstance("b2ChainShape", static_cast<b2Shape*>(new b2ChainShape));
    return 1;
}

// The Lua object owns its shape and deletes it here. The slot is cleared first, so a second run
// finds null and does nothing. Fixtures are unaffected, as they hold clones.
int destructShape(lua_State* L)
{
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        b2Shape* shape = static_cast<b2Shape*>(*slot);
        *slot = nullptr;
        delete shape;
    }
    return 0;
}

// Takes shape and child index twice, then x, y and angle for each shape: ten arguments in all. No
// body or world is involved, so both placements come from the caller.
int testOverlap(lua_State* L)
{
    LuaStackGuard guard(L, "testOverlap", 1);
    b2Shape* shapeA = checkShape(L, 1);
    // Child indices count from 1 in Lua and from 0 in Box2D. A circle, polygon or edge has the
    // single child 1; an open chain of three points has children 1 and 2.
    const long long childA = checkInteger(L, 2) - 1;
    b2Shape* shapeB = checkShape(L, 3);
    const long long childB = checkInteger(L, 4) - 1;
    const float s = scale(L);
    b2Transform xfA, xfB;
    xfA.Set(b2Vec2(checkFloat(L, 5) / s, checkFloat(L, 6) / s), checkFloat(L, 7));
    xfB.Set(b2Vec2(checkFloat(L, 8) / s, checkFloat(L, 9) / s), checkFloat(L, 10));
    checkUsableShape(L, shapeA);
    checkUsableShape(L, shapeB);
    // Tested on the wide integer, so the narrowing below cannot turn a huge index into a valid
    // one.
    if (childA < 0 || childA >= shapeA->GetChildCount())
        luaL_argerror(L, 2, "child index out of range");
    if (childB < 0 || childB >= shapeB->GetChildCount())
        luaL_argerror(L, 4, "child index out of range");
    lua_pushboolean(L, b2TestOverlap(shapeA, static_cast<int32>(childA), shapeB,
                                     static_cast<int32>(childB), xfA, xfB));
    return 1;
}

// Maps Lua method names to the functions above; the pair of nulls marks the end and must stay
// last.
const luaL_Reg bodyMethods[] = {
    {"getPosition", getPosition},
    {"setPosition", setPosition},
    {"getAngle", getAngle},
    {"setAngle", setAngle},
    {"getLinearVelocity", getLinearVelocity},
    {"setLinearVelocity", setLinearVelocity},
    {"setAngularVelocity", setAngularVelocity},
    {"getAngularVelocity", getAngularVelocity},
    {"createFixture", createFixture},
    {"destroyFixture", destroyFixture},
    {"applyForce", applyForce},
    {"applyTorque", applyTorque},
    {"applyLinearImpulse", applyLinearImpulse},
    {"applyAngularImpulse", applyAngularImpulse},
    {"isAwake", isAwake},
    {"setAwake", setAwake},
    {"setActive", setActive},
    {"isActive", isActive},
    {"setType", setType},
    {"getType", getType},
    {"getLinearDamping", getLinearDamping},
    {"setLinearDamping", setLinearDamping},
    {"getAngularDamping", getAngularDamping},
    {"setAngularDamping", setAngularDamping},
    {"getWorldCenter", getWorldCenter},
    {"getLocalCenter", getLocalCenter},
    {"getMass", getMass},
    {"getInertia", getInertia},
    {"setGravityScale", setGravityScale},
    {"getGravityScale", getGravityScale},
    {"getWorldPoint", getWorldPoint},
    {"getWorldVector", getWorldVector},
    {"getLocalPoint", getLocalPoint},
    {"getLocalVector", getLocalVector},
    {"setFixedRotation", setFixedRotation},
    {"isFixedRotation", isFixedRotation},
    {"setBullet", setBullet},
    {"isBullet", isBullet},
    {"setSleepingAllowed", setSleepingAllowed},
    {"isSleepingAllowed", isSleepingAllowed},
    {"setTransform", setTransform},
    {"getTransform", getTransform},
    {nullptr, nullptr},
};

// Fixtures are made by the body's createFixture, so this table offers no way to create or destroy
// one.
const luaL_Reg fixtureMethods[] = {
    {"getBody", fixtureGetBody},
    {"setSensor", fixtureSetSensor},
    {"isSensor", fixtureIsSensor},
    {"setFilterData", fixtureSetFilterData},
    {"getFilterData", fixtureGetFilterData},
    {nullptr, nullptr},
};

const luaL_Reg circleShapeMethods[] = {
    {"set", circleSet},
    {nullptr, nullptr},
};

// Either method replaces the whole outline, so a polygon can be set again as often as needed,
// unlike a chain.
const luaL_Reg polygonShapeMethods[] = {
    {"setAsBox", polygonSetAsBox},
    {"set", polygonSet},
    {nullptr, nullptr},
};

const luaL_Reg edgeShapeMethods[] = {
    {"set", edgeSet},
    {nullptr, nullptr},
};

// Both methods fill the same vertices, so a given chain takes one successful call of one of them.
const luaL_Reg chainShapeMethods[] = {
    {"createLoop", chainCreateLoop},
    {"createChain", chainCreateChain},
    {nullptr, nullptr},
};

}  // namespace physics
