// The contact object of contact events and the manifold tables it fills.
#include <cmath>

#include "luabinding/binder.h"
#include "luabinding/luastackguard.h"
#include "physicsinternal.h"

namespace physics {

namespace {

// luaL_error jumps out to Lua instead of returning, so the pointer handed back is not null and
// callers use it unchecked. The static_cast tests nothing at run time; the class name string has
// to match the type.
b2Contact* checkContact(lua_State* L)
{
    b2Contact* contact = static_cast<b2Contact*>(Binder(L).getInstance("b2Contact", 1));
    if (!contact)
        luaL_error(L, "Contact is not valid.");
    return contact;
}

// The table must be given as an absolute index: the push of x comes first, so -1 would then mean
// the number and not the table. Callers pass lua_gettop.
void setXY(lua_State* L, int table, float x, float y)
{
    lua_pushnumber(L, x);
    lua_setfield(L, table, "x");
    lua_pushnumber(L, y);
    lua_setfield(L, table, "y");
}

// Fills the table stored under __manifold on the contact object and returns that same table, so a
// result a script kept from an earlier call changes with the next one. Lengths are multiplied by
// s: with s = 30, a localPoint.x of 0.5 becomes 15.
int getManifold(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_getManifold", 1);
    b2Contact* contact = checkContact(L);
    const float s = scale(L);
    const b2Manifold* manifold = contact->GetManifold();
    lua_getfield(L, 1, "__manifold");
    const int m = lua_gettop(L);
    lua_getfield(L, m, "points");
    const int points = lua_gettop(L);
    // Both slots are emptied first, because a contact that had two points last time and has one
    // now would otherwise still show the old second point.
    lua_pushnil(L);
    lua_rawseti(L, points, 2);
    lua_pushnil(L);
    lua_rawseti(L, points, 1);
    lua_getfield(L, 1, "__points");
    const int pool = lua_gettop(L);
    // The point tables come from __points and are moved into the list under the same number, so
    // that pool needs tables at 1 and 2. The second bound keeps i inside the manifold's fixed
    // array.
    for (int i = 0; i < manifold->pointCount && i < b2_maxManifoldPoints; ++i) {
        const b2ManifoldPoint& mp = manifold->points[i];
        lua_rawgeti(L, pool, i + 1);
        const int p = lua_gettop(L);
        lua_getfield(L, p, "localPoint");
        setXY(L, lua_gettop(L), mp.localPoint.x * s, mp.localPoint.y * s);
        lua_pop(L, 1);
        lua_pushnumber(L, mp.normalImpulse);
        lua_setfield(L, p, "normalImpulse");
        lua_pushnumber(L, mp.tangentImpulse);
        lua_setfield(L, p, "tangentImpulse");
        lua_rawseti(L, points, i + 1);
    }
    lua_pop(L, 2);
    lua_getfield(L, m, "localNormal");
    // The normal is a direction of length one, so it is not scaled, unlike the point below.
    setXY(L, lua_gettop(L), manifold->localNormal.x, manifold->localNormal.y);
    lua_pop(L, 1);
    lua_getfield(L, m, "localPoint");
    setXY(L, lua_gettop(L), manifold->localPoint.x * s, manifold->localPoint.y * s);
    lua_pop(L, 1);
    lua_pushinteger(L, manifold->type);
    lua_setfield(L, m, "type");
    return 1;
}

// Works like getManifold with its own tables, but has Box2D turn the local manifold into world
// coordinates. That takes both body transforms and both shape radii, since the contact points lie
// between the rounded surfaces.
int getWorldManifold(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_getWorldManifold", 1);
    b2Contact* contact = checkContact(L);
    const float s = scale(L);
    const b2Manifold* manifold = contact->GetManifold();
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold world;
    world.Initialize(manifold, a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                     b->GetBody()->GetTransform(), b->GetShape()->m_radius);
    lua_getfield(L, 1, "__worldManifold");
    const int w = lua_gettop(L);
    lua_getfield(L, w, "points");
    const int points = lua_gettop(L);
    lua_pushnil(L);
    lua_rawseti(L, points, 2);
    lua_pushnil(L);
    lua_rawseti(L, points, 1);
    lua_getfield(L, 1, "__worldPoints");
    const int pool = lua_gettop(L);
    for (int i = 0; i < manifold->pointCount && i < b2_maxManifoldPoints; ++i) {
        lua_rawgeti(L, pool, i + 1);
        setXY(L, lua_gettop(L), world.points[i].x * s, world.points[i].y * s);
        lua_rawseti(L, points, i + 1);
    }
    lua_pop(L, 2);
    lua_getfield(L, w, "normal");
    setXY(L, lua_gettop(L), world.normal.x, world.normal.y);
    lua_pop(L, 1);
    return 1;
}

int isTouching(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_isTouching", 1);
    lua_pushboolean(L, checkContact(L)->IsTouching());
    return 1;
}

// Lua truth rules apply: a missing argument or nil disables the contact, while the number 0
// enables it. Box2D enables the contact again at its next update, so disabling has to be repeated
// for each step.
int setEnabled(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_setEnabled", 0);
    checkContact(L)->SetEnabled(lua_toboolean(L, 2) != 0);
    return 0;
}

int isEnabled(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_isEnabled", 1);
    lua_pushboolean(L, checkContact(L)->IsEnabled());
    return 1;
}

int getFixtureA(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_getFixtureA", 1);
    pushMapped(L, checkContact(L)->GetFixtureA());
    return 1;
}

// The index is passed on unchanged and counts from 0, unlike Lua lists.
int getChildIndexA(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_getChildIndexA", 1);
    lua_pushinteger(L, checkContact(L)->GetChildIndexA());
    return 1;
}

int getFixtureB(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_getFixtureB", 1);
    pushMapped(L, checkContact(L)->GetFixtureB());
    return 1;
}

int getChildIndexB(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_getChildIndexB", 1);
    lua_pushinteger(L, checkContact(L)->GetChildIndexB());
    return 1;
}

int setFriction(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_setFriction", 0);
    b2Contact* contact = checkContact(L);
    contact->SetFriction(checkFloat(L, 2));
    return 0;
}

int getFriction(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_getFriction", 1);
    lua_pushnumber(L, checkContact(L)->GetFriction());
    return 1;
}

// Puts back the value Box2D mixes from the two fixtures, the square root of their product: 0.4 and
// 0.9 give 0.6.
int resetFriction(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_resetFriction", 0);
    checkContact(L)->ResetFriction();
    return 0;
}

int setRestitution(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_setRestitution", 0);
    b2Contact* contact = checkContact(L);
    contact->SetRestitution(checkFloat(L, 2));
    return 0;
}

int getRestitution(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_getRestitution", 1);
    lua_pushnumber(L, checkContact(L)->GetRestitution());
    return 1;
}

// For restitution Box2D mixes by taking the larger of the two fixture values, so 0.2 and 0.5 give
// 0.5.
int resetRestitution(lua_State* L)
{
    LuaStackGuard guard(L, "b2Contact_resetRestitution", 0);
    checkContact(L)->ResetRestitution();
    return 0;
}

}  // namespace

const luaL_Reg contactMethods[] = {
    {"getManifold", getManifold},
    {"getWorldManifold", getWorldManifold},
    {"isTouching", isTouching},
    {"setEnabled", setEnabled},
    {"isEnabled", isEnabled},
    {"getFixtureA", getFixtureA},
    {"getChildIndexA", getChildIndexA},
    {"getFixtureB", getFixtureB},
    {"getChildIndexB", getChildIndexB},
    {"setFriction", setFriction},
    {"getFriction", getFriction},
    {"resetFriction", resetFriction},
    {"setRestitution", setRestitution},
    {"getRestitution", getRestitution},
    {"resetRestitution", resetRestitution},
    {nullptr, nullptr},
};

}  // namespace physics
