#pragma once
// Helpers shared by the files of the physics binding.
#include <lua.hpp>

#include <box2d/box2d.h>

#include "b2worlded.h"

namespace physics {

// The state on which the contact and destruction listeners reach Lua.
lua_State* listenerState();
void setListenerState(lua_State* L);

// The physics scale of the host of L, read at each call (30 without a host).
float scale(lua_State* L);

// Replaces the light userdata on top by its object-map entry (nil when none).
void getb2(lua_State* L);
// With a light userdata and a value on top: map[pointer] = value; pops both.
void setb2(lua_State* L);
// Pushes the object-map entry of `pointer`.
void pushMapped(lua_State* L, void* pointer);

// Raises the message of ErrorStatus `code` (5001 ...).
[[noreturn]] void raiseCode(lua_State* L, int code);
[[noreturn]] void raiseLocked(lua_State* L);

float checkFloat(lua_State* L, int index);
// A whole number from Lua, range-checked (NaN, infinite or beyond +-2^53: an
// argument error), truncated toward zero.
long long checkInteger(lua_State* L, int index);
// The same, within the int range.
int checkInt(lua_State* L, int index);

b2WorldED* toWorld(void* instance);
b2WorldED* checkWorld(lua_State* L, int index);
b2Body* checkBody(lua_State* L, int index);
b2Fixture* checkFixture(lua_State* L, int index);
b2Joint* checkJoint(lua_State* L, int index, const char* classname = "b2Joint");
b2Shape* checkShape(lua_State* L, int index);
b2WorldED* worldOf(b2Body* body);
// A polygon of fewer than three vertices or a chain of fewer than two is a Lua
// error: Box2D cannot collide, measure or fill them.
void checkUsableShape(lua_State* L, const b2Shape* shape);

// Reads the number fields "x" and "y" of the table at the top (both required).
b2Vec2 readVec2(lua_State* L, float divisor);
// Reads table[key] as a vector when it is not nil; false when it is nil.
bool readVec2Field(lua_State* L, int table, const char* key, float divisor, b2Vec2* out);
bool readNumberField(lua_State* L, int table, const char* key, float* out);
bool readIntegerField(lua_State* L, int table, const char* key, long long* out);
bool readFlagField(lua_State* L, int table, const char* key, bool* out);

// Outside a step, end-contact listeners run inside the Box2D call that ends
// the contacts; their last error is raised once the call is over.
void raiseListenerError(lua_State* L, b2WorldED* world);

// Detaches the Lua object at `index`: native pointer null.
void detach(lua_State* L, int index);
// Detaches a joint's Lua object (link fields, world's "__joints", map entry).
void detachJoint(lua_State* L, b2Joint* joint);

void pushVec2Table(lua_State* L, float x, float y);

// Registration of each part of the module (called by the loader, in order).
extern const luaL_Reg worldMethods[];
extern const luaL_Reg bodyMethods[];
extern const luaL_Reg fixtureMethods[];
extern const luaL_Reg circleShapeMethods[];
extern const luaL_Reg polygonShapeMethods[];
extern const luaL_Reg edgeShapeMethods[];
extern const luaL_Reg chainShapeMethods[];
extern const luaL_Reg jointMethods[];
extern const luaL_Reg revoluteJointMethods[];
extern const luaL_Reg prismaticJointMethods[];
extern const luaL_Reg distanceJointMethods[];
extern const luaL_Reg pulleyJointMethods[];
extern const luaL_Reg mouseJointMethods[];
extern const luaL_Reg gearJointMethods[];
extern const luaL_Reg wheelJointMethods[];
extern const luaL_Reg weldJointMethods[];
extern const luaL_Reg frictionJointMethods[];
extern const luaL_Reg ropeJointMethods[];
extern const luaL_Reg debugDrawMethods[];
extern const luaL_Reg contactMethods[];
extern const luaL_Reg particleSystemMethods[];
extern const luaL_Reg jointDefBuilders[];

int createCircleShape(lua_State* L);
int createPolygonShape(lua_State* L);
int createEdgeShape(lua_State* L);
int createChainShape(lua_State* L);
int destructShape(lua_State* L);
int createDebugDraw(lua_State* L);
int testOverlap(lua_State* L);

// World methods defined beside what they create.
int worldCreateBody(lua_State* L);
int worldDestroyBody(lua_State* L);
int worldCreateJoint(lua_State* L);
int worldDestroyJoint(lua_State* L);
int worldSetDebugDraw(lua_State* L);
int worldCreateParticleSystem(lua_State* L);

// Clears a debug draw's world (the world's destructor).
void detachDebugDraw(b2DebugDraw* draw);

}  // namespace physics
