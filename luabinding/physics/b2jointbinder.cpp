// Joints: the definition builders, createJoint and destroyJoint, and the
// methods of every joint class. Box2D 2.4 describes springs by stiffness and
// damping: the binding keeps LiquidFun's frequency and damping ratio beside
// each joint and computes them from those; a rope is a distance joint free
// between no length and its maximum length.
#include <cmath>

#include "2dsg/errorstatus.h"
#include "luabinding/binder.h"
#include "luabinding/luastackguard.h"
#include "physicsinternal.h"

namespace physics {

namespace {

// These numbers are visible to scripts: the builders write them as "type", worldCreateJoint reads
// them back and jointGetType returns them. They also index kJointClasses, so the order of both
// lists must agree. REVOLUTE and ROPE serve as the ends of the valid range; a kind added after
// ROPE needs both range checks changed.
enum {
    REVOLUTE = 1,
    PRISMATIC,
    DISTANCE,
    PULLEY,
    MOUSE,
    GEAR,
    WHEEL,
    WELD,
    FRICTION,
    ROPE,
};

// Indexed by the enum above, with an empty slot 0 because the types start at 1. Type 10 gives
// "b2RopeJoint", which is a class name for Lua alone: the C++ object behind it is a
// b2DistanceJoint.
const char* const kJointClasses[] = {
    nullptr,           "b2RevoluteJoint", "b2PrismaticJoint", "b2DistanceJoint",
    "b2PulleyJoint",   "b2MouseJoint",    "b2GearJoint",      "b2WheelJoint",
    "b2WeldJoint",     "b2FrictionJoint", "b2RopeJoint",
};

// Multiplies by s to go from Box2D units to script units; directions pass 1 to stay as they are.
// The table index must be absolute, since the new value is pushed before the field is set.
void setVec2Field(lua_State* L, int table, const char* key, const b2Vec2& v, float s)
{
    pushVec2Table(L, v.x * s, v.y * s);
    lua_setfield(L, table, key);
}

void setNumberField(lua_State* L, int table, const char* key, float value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, table, key);
}

// The table every builder returns starts with "type", "bodyA" and "bodyB".
int newDefTable(lua_State* L, int type)
{
    // Stores the Lua objects at arguments 1 and 2, not the C++ pointers, so a builder must still
    // have its bodies there when it calls this. The table stays on top of the stack, because each
    // lua_setfield removes what was pushed for it, and so a builder can end with return 1.
    lua_newtable(L);
    const int table = lua_gettop(L);
    lua_pushinteger(L, type);
    lua_setfield(L, table, "type");
    lua_pushvalue(L, 1);
    lua_setfield(L, table, "bodyA");
    lua_pushvalue(L, 2);
    lua_setfield(L, table, "bodyB");
    return table;
}

// Reads two neighbouring arguments as one point and divides by s to reach Box2D units: with s =
// 30, the arguments 60 and 90 give (2, 3).
b2Vec2 point(lua_State* L, int index, float s)
{
    return b2Vec2(checkFloat(L, index) / s, checkFloat(L, index + 1) / s);
}

// The Box2D definition is just a calculator here: Initialize works out the local anchors and the
// angle between the bodies from their present poses, and the results are copied to a table. With s
// = 30, body A unrotated at (2, 3) and an anchor given as 90, 90, localAnchorA becomes (30, 0).
// Moving a body afterwards does not update the table. Limit and motor fields are left for the
// script to add before worldCreateJoint.
int revoluteDef(lua_State* L)
{
    LuaStackGuard guard(L, "getRevoluteJointDef", 1);
    b2Body* a = checkBody(L, 1);
    b2Body* b = checkBody(L, 2);
    const float s = scale(L);
    b2RevoluteJointDef def;
    def.Initialize(a, b, point(L, 3, s));
    const int t = newDefTable(L, REVOLUTE);
    setVec2Field(L, t, "localAnchorA", def.localAnchorA, s);
    setVec2Field(L, t, "localAnchorB", def.localAnchorB, s);
    setNumberField(L, t, "referenceAngle", def.referenceAngle);
    return 1;
}

int prismaticDef(lua_State* L)
{
    LuaStackGuard guard(L, "getPrismaticJointDef", 1);
    b2Body* a = checkBody(L, 1);
    b2Body* b = checkBody(L, 2);
    const float s = scale(L);
    const b2Vec2 anchor = point(L, 3, s);
    // The axis is a world direction, so it is not divided by s. Initialize turns it into body A's
    // frame, and it is written with factor 1 for the same reason; worldCreateJoint reads it with
    // factor 1 too.
    const b2Vec2 axis(checkFloat(L, 5), checkFloat(L, 6));
    b2PrismaticJointDef def;
    def.Initialize(a, b, anchor, axis);
    const int t = newDefTable(L, PRISMATIC);
    setVec2Field(L, t, "localAnchorA", def.localAnchorA, s);
    setVec2Field(L, t, "localAnchorB", def.localAnchorB, s);
    setVec2Field(L, t, "localAxisA", def.localAxisA, 1);
    setNumberField(L, t, "referenceAngle", def.referenceAngle);
    return 1;
}

// The length is the distance between the two anchors. With s = 30, anchors at 0, 0 and 90, 120 are
// (0, 0) and (3, 4) in Box2D units, 5 apart, and the field gets 150. No spring fields are written;
// a script that wants a spring adds frequencyHz and dampingRatio itself.
int distanceDef(lua_State* L)
{
    LuaStackGuard guard(L, "getDistanceJointDef", 1);
    b2Body* a = checkBody(L, 1);
    b2Body* b = checkBody(L, 2);
    const float s = scale(L);
    b2DistanceJointDef def;
    def.Initialize(a, b, point(L, 3, s), point(L, 5, s));
    const int t = newDefTable(L, DISTANCE);
    setVec2Field(L, t, "localAnchorA", def.localAnchorA, s);
    setVec2Field(L, t, "localAnchorB", def.localAnchorB, s);
    setNumberField(L, t, "length", def.length * s);
    return 1;
}

int pulleyDef(lua_State* L)
{
    LuaStackGuard guard(L, "getPulleyJointDef", 1);
    b2Body* a = checkBody(L, 1);
    b2Body* b = checkBody(L, 2);
    const float s = scale(L);
    const b2Vec2 groundA = point(L, 3, s);
    const b2Vec2 groundB = point(L, 5, s);
    const b2Vec2 anchorA = point(L, 7, s);
    const b2Vec2 anchorB = point(L, 9, s);
    // The test that follows is a negated comparison so that NaN, which compares false with
    // everything, is refused together with zero and negative ratios.
    const float ratio = checkFloat(L, 11);
    // Box2D asserts on a ratio that is not greater than epsilon.
    if (!(ratio > b2_epsilon))
        luaL_argerror(L, 11, "ratio must be greater than zero");
    b2PulleyJointDef def;
    def.Initialize(a, b, groundA, groundB, anchorA, anchorB, ratio);
    const int t = newDefTable(L, PULLEY);
    setVec2Field(L, t, "groundAnchorA", def.groundAnchorA, s);
    setVec2Field(L, t, "groundAnchorB", def.groundAnchorB, s);
    setVec2Field(L, t, "localAnchorA", def.localAnchorA, s);
    setVec2Field(L, t, "localAnchorB", def.localAnchorB, s);
    // Initialize measures each length from a body's anchor to its ground anchor, so they are
    // scaled like other distances, while the ratio has no unit.
    setNumberField(L, t, "lengthA", def.lengthA * s);
    setNumberField(L, t, "lengthB", def.lengthB * s);
    setNumberField(L, t, "ratio", def.ratio);
    return 1;
}

int mouseDef(lua_State* L)
{
    // Pads missing arguments with nil and drops extra ones. Without it, a call with five arguments
    // would put the new table at index 6, where the test for an optional frequency would find it
    // and take it for an argument.
    lua_settop(L, 7);
    LuaStackGuard guard(L, "getMouseJointDef", 1);
    // The pointers are not needed, as no Box2D definition is filled here; the calls are made for
    // their argument checks.
    checkBody(L, 1);
    checkBody(L, 2);
    const float x = checkFloat(L, 3);
    const float y = checkFloat(L, 4);
    const float maxForce = checkFloat(L, 5);
    const int t = newDefTable(L, MOUSE);
    // The target is not divided by s, since nothing is calculated from it. It stays in script
    // units, which is what worldCreateJoint expects when it reads the field with s.
    pushVec2Table(L, x, y);
    lua_setfield(L, t, "target");
    setNumberField(L, t, "maxForce", maxForce);
    // An omitted frequency or damping ratio leaves the field out of the table, and
    // worldCreateJoint then uses its own values of 5 and 0.7.
    if (!lua_isnil(L, 6))
        setNumberField(L, t, "frequencyHz", checkFloat(L, 6));
    if (!lua_isnil(L, 7))
        setNumberField(L, t, "dampingRatio", checkFloat(L, 7));
    return 1;
}

int gearDef(lua_State* L)
{
    // Makes index 5 an argument slot even when the ratio is omitted; otherwise the new table would
    // land there with four arguments.
    lua_settop(L, 5);
    LuaStackGuard guard(L, "getGearJointDef", 1);
    checkBody(L, 1);
    checkBody(L, 2);
    checkJoint(L, 3);
    checkJoint(L, 4);
    const int t = newDefTable(L, GEAR);
    // The joints go in as Lua objects. Either may be destroyed before the table is used, so
    // worldCreateJoint checks them again through readGearJoint.
    lua_pushvalue(L, 3);
    lua_setfield(L, t, "joint1");
    lua_pushvalue(L, 4);
    lua_setfield(L, t, "joint2");
    if (!lua_isnil(L, 5))
        setNumberField(L, t, "ratio", checkFloat(L, 5));
    return 1;
}

// Follows prismaticDef, with a point for the anchor and an unscaled direction for the axis, but
// has no reference angle because a wheel joint leaves rotation free. The spring fields are left
// out, which means 2 and 0.7 in worldCreateJoint.
int wheelDef(lua_State* L)
{
    LuaStackGuard guard(L, "getWheelJointDef", 1);
    b2Body* a = checkBody(L, 1);
    b2Body* b = checkBody(L, 2);
    const float s = scale(L);
    const b2Vec2 anchor = point(L, 3, s);
    const b2Vec2 axis(checkFloat(L, 5), checkFloat(L, 6));
    b2WheelJointDef def;
    def.Initialize(a, b, anchor, axis);
    const int t = newDefTable(L, WHEEL);
    setVec2Field(L, t, "localAnchorA", def.localAnchorA, s);
    setVec2Field(L, t, "localAnchorB", def.localAnchorB, s);
    setVec2Field(L, t, "localAxisA", def.localAxisA, 1);
    return 1;
}

// The reference angle records how the bodies are turned against each other now, so a joint made
// from the table holds that relative rotation instead of pulling them to equal angles.
int weldDef(lua_State* L)
{
    LuaStackGuard guard(L, "getWeldJointDef", 1);
    b2Body* a = checkBody(L, 1);
    b2Body* b = checkBody(L, 2);
    const float s = scale(L);
    b2WeldJointDef def;
    def.Initialize(a, b, point(L, 3, s));
    const int t = newDefTable(L, WELD);
    setVec2Field(L, t, "localAnchorA", def.localAnchorA, s);
    setVec2Field(L, t, "localAnchorB", def.localAnchorB, s);
    setNumberField(L, t, "referenceAngle", def.referenceAngle);
    return 1;
}

// maxForce and maxTorque are not written. Their Box2D defaults are zero, so the joint has no
// braking effect until the script adds them to the table or sets them on the joint.
int frictionDef(lua_State* L)
{
    LuaStackGuard guard(L, "getFrictionJointDef", 1);
    b2Body* a = checkBody(L, 1);
    b2Body* b = checkBody(L, 2);
    const float s = scale(L);
    b2FrictionJointDef def;
    def.Initialize(a, b, point(L, 3, s));
    const int t = newDefTable(L, FRICTION);
    setVec2Field(L, t, "localAnchorA", def.localAnchorA, s);
    setVec2Field(L, t, "localAnchorB", def.localAnchorB, s);
    return 1;
}

// There is no definition class to do the sums for a rope, so the world anchors are turned into
// body coordinates directly. maxLength is copied in script units without being divided and
// multiplied again; worldCreateJoint does the division.
int ropeDef(lua_State* L)
{
    LuaStackGuard guard(L, "getRopeJointDef", 1);
    b2Body* a = checkBody(L, 1);
    b2Body* b = checkBody(L, 2);
    const float s = scale(L);
    const b2Vec2 anchorA = point(L, 3, s);
    const b2Vec2 anchorB = point(L, 5, s);
    const float maxLength = checkFloat(L, 7);
    const int t = newDefTable(L, ROPE);
    setVec2Field(L, t, "localAnchorA", a->GetLocalPoint(anchorA), s);
    setVec2Field(L, t, "localAnchorB", b->GetLocalPoint(anchorB), s);
    setNumberField(L, t, "maxLength", maxLength);
    return 1;
}

// createJoint.

struct JointDefs {
    // Holds one definition of each kind so that worldCreateJoint can keep a plain b2JointDef
    // pointer to the chosen one after the switch ends. The others are constructed and left unused.
    b2RevoluteJointDef revolute;
    b2PrismaticJointDef prismatic;
    b2DistanceJointDef distance;
    b2PulleyJointDef pulley;
    b2MouseJointDef mouse;
    b2GearJointDef gear;
    b2WheelJointDef wheel;
    b2WeldJointDef weld;
    b2FrictionJointDef friction;
    // Kept apart from the distance member although the class is the same, because a rope starts
    // from other anchors and limits and skips the spring step.
    b2DistanceJointDef rope;
};

// A joint object of the definition (key `key`), live and of this world.
b2Joint* readGearJoint(lua_State* L, int table, const char* key, b2WorldED* world)
{
    // The nil test comes before checkJoint so that a missing field is reported by its key. The
    // value is popped again on success, leaving the stack as it was, so callers can read field
    // after field.
    lua_getfield(L, table, key);
    const int index = lua_gettop(L);
    if (lua_isnil(L, index))
        luaL_error(L, "%s must exist in joint definition table", key);
    b2Joint* joint = checkJoint(L, index);
    // Box2D asserts unless both are revolute or prismatic joints of this world.
    if (joint->GetType() != e_revoluteJoint && joint->GetType() != e_prismaticJoint)
        luaL_error(L, "%s must be a revolute or prismatic joint", key);
    if (worldOf(joint->GetBodyA()) != world)
        luaL_error(L, "%s belongs to another world", key);
    lua_pop(L, 1);
    return joint;
}

// Does for bodies what readGearJoint does for joints. The world check matters because Box2D links
// a joint into the lists of both its bodies and of the world, which must belong together.
b2Body* readDefBody(lua_State* L, int table, const char* key, b2WorldED* world)
{
    lua_getfield(L, table, key);
    const int index = lua_gettop(L);
    if (lua_isnil(L, index))
        luaL_error(L, "%s must exist in joint definition table", key);
    b2Body* body = checkBody(L, index);
    if (worldOf(body) != world)
        luaL_error(L, "%s belongs to another world", key);
    lua_pop(L, 1);
    return body;
}

}  // namespace

// The work runs in stages: read the type, fill one definition from the table, add the bodies, work
// out the springs, create the joint, then tie the Lua object to it. The definition's fields are
// checked before CreateJoint, so a bad table raises its error without leaving a joint in the
// world.
int worldCreateJoint(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_createJoint", 1);
    b2WorldED* world = checkWorld(L, 1);
    // Box2D does not create joints during a step, for instance when called from a contact
    // callback, so this ends in a Lua error before any work is done.
    if (world->locked())
        raiseLocked(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const float s = scale(L);

    lua_getfield(L, 2, "type");
    // The range is tested on the wide integer, before the cast to int. Cast first, 4294967297
    // could shrink to 1 and pass as a revolute joint.
    const long long typeValue = checkInteger(L, lua_gettop(L));
    lua_pop(L, 1);
    if (typeValue < REVOLUTE || typeValue > ROPE) {
        const ErrorStatus status(2008, "joint type");
        luaL_error(L, "%s", status.message());
    }
    const int type = static_cast<int>(typeValue);

    JointDefs defs;
    b2JointDef* def = nullptr;
    // Collects what Box2D does not keep: the script's joint type, which tells a rope from a
    // distance joint, and the frequency and damping ratio behind a spring.
    JointExtra extra;
    extra.type = type;
    switch (type) {
    case REVOLUTE: {
        b2RevoluteJointDef& d = defs.revolute;
        readVec2Field(L, 2, "localAnchorA", s, &d.localAnchorA);
        readVec2Field(L, 2, "localAnchorB", s, &d.localAnchorB);
        // Angles go through unscaled and in radians, both here and in the limits below.
        readNumberField(L, 2, "referenceAngle", &d.referenceAngle);
        readFlagField(L, 2, "enableLimit", &d.enableLimit);
        readNumberField(L, 2, "lowerAngle", &d.lowerAngle);
        readNumberField(L, 2, "upperAngle", &d.upperAngle);
        readFlagField(L, 2, "enableMotor", &d.enableMotor);
        readNumberField(L, 2, "motorSpeed", &d.motorSpeed);
        readNumberField(L, 2, "maxMotorTorque", &d.maxMotorTorque);
        def = &d;
        break;
    }
    case PRISMATIC: {
        b2PrismaticJointDef& d = defs.prismatic;
        readVec2Field(L, 2, "localAnchorA", s, &d.localAnchorA);
        readVec2Field(L, 2, "localAnchorB", s, &d.localAnchorB);
        readVec2Field(L, 2, "localAxisA", 1, &d.localAxisA);
        readNumberField(L, 2, "referenceAngle", &d.referenceAngle);
        readFlagField(L, 2, "enableLimit", &d.enableLimit);
        // The reader tells whether it found a value, and just then is it divided. The order test
        // further down works on the final pair, defaults included: with s = 30, a lowerTranslation
        // of 60 alone becomes 2, which is above the default upper limit of 0, and is refused.
        if (readNumberField(L, 2, "lowerTranslation", &d.lowerTranslation))
            d.lowerTranslation /= s;
        if (readNumberField(L, 2, "upperTranslation", &d.upperTranslation))
            d.upperTranslation /= s;
        readFlagField(L, 2, "enableMotor", &d.enableMotor);
        readNumberField(L, 2, "maxMotorForce", &d.maxMotorForce);
        readNumberField(L, 2, "motorSpeed", &d.motorSpeed);
        // Box2D asserts on a lower translation above the upper one.
        if (!(d.lowerTranslation <= d.upperTranslation))
            luaL_error(L, "lowerTranslation must not exceed upperTranslation");
        def = &d;
        break;
    }
    case DISTANCE: {
        b2DistanceJointDef& d = defs.distance;
        readVec2Field(L, 2, "localAnchorA", s, &d.localAnchorA);
        readVec2Field(L, 2, "localAnchorB", s, &d.localAnchorB);
        // The condition matters here: Box2D's default length is 1 in its own units, and dividing
        // that by s as well would make a joint without a length far too short.
        if (readNumberField(L, 2, "length", &d.length))
            d.length /= s;
        // The spring values go to extra and not to the definition, because turning them into
        // stiffness needs the masses of bodies that have not been read yet.
        readNumberField(L, 2, "frequencyHz", &extra.frequencyHz);
        readNumberField(L, 2, "dampingRatio", &extra.dampingRatio);
        def = &d;
        break;
    }
    case PULLEY: {
        b2PulleyJointDef& d = defs.pulley;
        readVec2Field(L, 2, "groundAnchorA", s, &d.groundAnchorA);
        readVec2Field(L, 2, "groundAnchorB", s, &d.groundAnchorB);
        readVec2Field(L, 2, "localAnchorA", s, &d.localAnchorA);
        readVec2Field(L, 2, "localAnchorB", s, &d.localAnchorB);
        if (readNumberField(L, 2, "lengthA", &d.lengthA))
            d.lengthA /= s;
        if (readNumberField(L, 2, "lengthB", &d.lengthB))
            d.lengthB /= s;
        readNumberField(L, 2, "ratio", &d.ratio);
        // Repeats a check on the ratio because the table may be written by hand and need not come
        // from pulleyDef. The isfinite part is what stops NaN, since NaN != 0 is true.
        if (!(d.ratio != 0) || !std::isfinite(d.ratio))
            luaL_error(L, "ratio must be a finite number other than zero");
        def = &d;
        break;
    }
    case MOUSE: {
        b2MouseJointDef& d = defs.mouse;
        // Set before the reads, so they stand for fields the table does not have.
        extra.frequencyHz = 5;
        extra.dampingRatio = 0.7f;
        // Box2D also takes the first target as the point where body B is grabbed, so it should lie
        // on that body when the joint is created.
        readVec2Field(L, 2, "target", s, &d.target);
        readNumberField(L, 2, "maxForce", &d.maxForce);
        readNumberField(L, 2, "frequencyHz", &extra.frequencyHz);
        readNumberField(L, 2, "dampingRatio", &extra.dampingRatio);
        def = &d;
        break;
    }
    case GEAR: {
        b2GearJointDef& d = defs.gear;
        // Both joints must exist before the gear, and the gear keeps pointers to them. That is why
        // worldDestroyJoint removes gears ahead of a joint they use.
        d.joint1 = readGearJoint(L, 2, "joint1", world);
        d.joint2 = readGearJoint(L, 2, "joint2", world);
        readNumberField(L, 2, "ratio", &d.ratio);
        def = &d;
        break;
    }
    case WHEEL: {
        b2WheelJointDef& d = defs.wheel;
        // A wheel is sprung unless told otherwise: these values stay in place when the table has
        // no spring fields.
        extra.frequencyHz = 2;
        extra.dampingRatio = 0.7f;
        readVec2Field(L, 2, "localAnchorA", s, &d.localAnchorA);
        readVec2Field(L, 2, "localAnchorB", s, &d.localAnchorB);
        readVec2Field(L, 2, "localAxisA", 1, &d.localAxisA);
        readFlagField(L, 2, "enableMotor", &d.enableMotor);
        readNumberField(L, 2, "maxMotorTorque", &d.maxMotorTorque);
        readNumberField(L, 2, "motorSpeed", &d.motorSpeed);
        readNumberField(L, 2, "frequencyHz", &extra.frequencyHz);
        readNumberField(L, 2, "dampingRatio", &extra.dampingRatio);
        def = &d;
        break;
    }
    case WELD: {
        b2WeldJointDef& d = defs.weld;
        readVec2Field(L, 2, "localAnchorA", s, &d.localAnchorA);
        readVec2Field(L, 2, "localAnchorB", s, &d.localAnchorB);
        readNumberField(L, 2, "referenceAngle", &d.referenceAngle);
        def = &d;
        break;
    }
    case FRICTION: {
        b2FrictionJointDef& d = defs.friction;
        readVec2Field(L, 2, "localAnchorA", s, &d.localAnchorA);
        readVec2Field(L, 2, "localAnchorB", s, &d.localAnchorB);
        readNumberField(L, 2, "maxForce", &d.maxForce);
        readNumberField(L, 2, "maxTorque", &d.maxTorque);
        def = &d;
        break;
    }
    case ROPE: {
        b2DistanceJointDef& d = defs.rope;
        // Anchors for a table that names none, one unit to each side in Box2D units. They must be
        // set before the reads, which replace them.
        d.localAnchorA.Set(-1, 0);
        d.localAnchorB.Set(1, 0);
        float maxLength = 0;
        readVec2Field(L, 2, "localAnchorA", s, &d.localAnchorA);
        readVec2Field(L, 2, "localAnchorB", s, &d.localAnchorB);
        if (readNumberField(L, 2, "maxLength", &maxLength))
            maxLength /= s;
        // With no stiffness and a minimum below the maximum, the joint pulls only when the bodies
        // reach the maximum distance. With s = 30, a maxLength of 300 gives a limit of 10. A
        // missing, zero or negative maxLength ends up as b2_linearSlop, the smallest length used
        // here.
        d.length = b2Max(maxLength, b2_linearSlop);
        d.minLength = 0;
        d.maxLength = d.length;
        def = &d;
        break;
    }
    }

    // Read after the switch because these fields are common to the joint types, and before the
    // spring step, which needs the masses of both bodies.
    def->bodyA = readDefBody(L, 2, "bodyA", world);
    def->bodyB = readDefBody(L, 2, "bodyB", world);
    // Box2D asserts on a joint between a body and itself.
    if (def->bodyA == def->bodyB)
        luaL_error(L, "bodyA and bodyB must be different bodies");
    readFlagField(L, 2, "collideConnected", &def->collideConnected);

    // Springs: stiffness and damping from frequency and damping ratio.
    if (type == DISTANCE) {
        b2DistanceJointDef& d = defs.distance;
        // Raises a zero or negative length to b2_linearSlop before the limits are derived from it.
        d.length = b2Max(d.length, b2_linearSlop);
        if (extra.frequencyHz > 0) {
            // For a spring the limits are opened fully so that they never act and the length is
            // just the rest length. Without a frequency the limits are closed on the length
            // instead, which makes a rigid rod.
            d.minLength = 0;
            d.maxLength = FLT_MAX;
            // Uses the combined mass of the bodies: two of mass 1 count as 0.5, and a frequency of
            // 1 with a damping ratio of 0.5 gives a stiffness of about 19.7 and a damping of about
            // 3.14. The result is not updated when a mass changes later.
            b2LinearStiffness(d.stiffness, d.damping, extra.frequencyHz, extra.dampingRatio,
                              d.bodyA, d.bodyB);
        } else {
            d.minLength = d.maxLength = d.length;
        }
    } else if (type == MOUSE) {
        // No branch is needed as for the distance joint: a frequency of zero simply gives zero
        // stiffness and damping. If body A is static its mass is zero, and the mass of body B
        // alone is used.
        b2LinearStiffness(defs.mouse.stiffness, defs.mouse.damping, extra.frequencyHz,
                          extra.dampingRatio, defs.mouse.bodyA, defs.mouse.bodyB);
    } else if (type == WHEEL) {
        b2LinearStiffness(defs.wheel.stiffness, defs.wheel.damping, extra.frequencyHz,
                          extra.dampingRatio, defs.wheel.bodyA, defs.wheel.bodyB);
    }

    // Box2D copies what it needs into the joint, so the definitions may go out of scope when this
    // function returns.
    b2Joint* joint = world->CreateJoint(def);
    // Recorded after creation because the joint's address is the key. The spring setters and
    // jointGetType depend on this entry.
    world->makeJointExtra(joint) = extra;

    // The class comes from the script's type and not from Box2D's, which would report a rope as a
    // distance joint and give it the wrong methods.
    Binder(L).pushInstance(kJointClasses[type], joint);
    const int object = lua_gettop(L);
    // The object refers to its world and to the body objects named in the definition;
    // jointGetBodyA and jointGetBodyB hand these back. worldDestroyJoint clears the three fields.
    lua_pushvalue(L, 1);
    lua_setfield(L, object, "__world");
    lua_getfield(L, 2, "bodyA");
    lua_setfield(L, object, "__bodyA");
    lua_getfield(L, 2, "bodyB");
    lua_setfield(L, object, "__bodyB");
    // The world's list uses the joint object as key and the pointer as value. After the two pushes
    // the list is at -3, and lua_rawset removes both again.
    lua_getfield(L, 1, "__joints");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, object);
        lua_pushlightuserdata(L, joint);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    // Registers the object under its pointer, key first and object second. setb2 has to take both
    // off the stack, so that the object below them is the result returned.
    lua_pushlightuserdata(L, joint);
    lua_pushvalue(L, object);
    setb2(L);
    return 1;
}

// Checks come first, then the Box2D joint goes, then the Lua side is cut loose. An error in the
// checks therefore leaves joint and object as they were.
int worldDestroyJoint(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_destroyJoint", 0);
    b2WorldED* world = checkWorld(L, 1);
    b2Joint* joint = checkJoint(L, 2);
    if (world->locked())
        raiseLocked(L);
    if (worldOf(joint->GetBodyA()) != world)
        luaL_argerror(L, 2, "joint belongs to another world");
    // A gear points to the two joints it couples and Box2D would go on using them, so gears built
    // on this joint have to be destroyed before it.
    world->destroyGearsUsing(L, joint);
    // Runs while the joint still exists. After DestroyJoint the pointer is no more than a key for
    // looking things up and must not be dereferenced.
    world->forgetJoint(joint);
    world->DestroyJoint(joint);
    detachJoint(L, joint);
    // The map entry may be gone already; the object itself is detached anyway.
    detach(L, 2);
    // The object may live on in a script variable; without these fields it no longer holds on to
    // the world and the two bodies.
    lua_pushnil(L);
    lua_setfield(L, 2, "__world");
    lua_pushnil(L);
    lua_setfield(L, 2, "__bodyA");
    lua_pushnil(L);
    lua_setfield(L, 2, "__bodyB");
    // Undoes the entry made by worldCreateJoint: the object is the key, and setting nil removes
    // it. An object that is not in the list does no harm.
    lua_getfield(L, 1, "__joints");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    return 0;
}

namespace {

// Methods of every joint.

int jointGetType(lua_State* L)
{
    // Asks the stored extra and not Box2D, whose GetType calls a rope a distance joint. The lookup
    // may find nothing, and then, or with a type out of range, the script gets nil.
    LuaStackGuard guard(L, "b2Joint_getType", 1);
    b2Joint* joint = checkJoint(L, 1);
    const JointExtra* extra = worldOf(joint->GetBodyA())->jointExtra(joint);
    if (extra && extra->type >= REVOLUTE && extra->type <= ROPE)
        lua_pushinteger(L, extra->type);
    else
        lua_pushnil(L);
    return 1;
}

int jointGetBodyA(lua_State* L)
{
    LuaStackGuard guard(L, "b2Joint_getBodyA", 1);
    // Called for its check on the joint; the result comes from the field set in worldCreateJoint,
    // so the script gets back the very body object it put in the definition.
    checkJoint(L, 1);
    lua_getfield(L, 1, "__bodyA");
    return 1;
}

int jointGetBodyB(lua_State* L)
{
    LuaStackGuard guard(L, "b2Joint_getBodyB", 1);
    checkJoint(L, 1);
    lua_getfield(L, 1, "__bodyB");
    return 1;
}

// Gives the anchor's present position in the world as two numbers, not the local anchor of the
// definition, so it changes as the body moves.
int jointGetAnchorA(lua_State* L)
{
    LuaStackGuard guard(L, "b2Joint_getAnchorA", 2);
    b2Joint* joint = checkJoint(L, 1);
    const float s = scale(L);
    const b2Vec2 p = joint->GetAnchorA();
    lua_pushnumber(L, p.x * s);
    lua_pushnumber(L, p.y * s);
    return 2;
}

int jointGetAnchorB(lua_State* L)
{
    LuaStackGuard guard(L, "b2Joint_getAnchorB", 2);
    b2Joint* joint = checkJoint(L, 1);
    const float s = scale(L);
    const b2Vec2 p = joint->GetAnchorB();
    lua_pushnumber(L, p.x * s);
    lua_pushnumber(L, p.y * s);
    return 2;
}

// Box2D counts a joint as enabled when both of its bodies are, so there is no matching setter on
// the joint.
int jointIsActive(lua_State* L)
{
    LuaStackGuard guard(L, "b2Joint_isActive", 1);
    lua_pushboolean(L, checkJoint(L, 1)->IsEnabled());
    return 1;
}

// Argument 2 is the inverse of the time step: Box2D multiplies the last step's impulse by it, so
// 0.5 with 60 steps a second gives a force of 30. The force is not scaled by s.
int jointGetReactionForce(lua_State* L)
{
    b2Joint* joint = checkJoint(L, 1);
    const b2Vec2 f = joint->GetReactionForce(checkFloat(L, 2));
    lua_pushnumber(L, f.x);
    lua_pushnumber(L, f.y);
    return 2;
}

int jointGetReactionTorque(lua_State* L)
{
    b2Joint* joint = checkJoint(L, 1);
    lua_pushnumber(L, joint->GetReactionTorque(checkFloat(L, 2)));
    return 1;
}

// The static_cast is not checked by C++, so the class name must belong to T. The macros below fix
// the two together, and the methods use those instead of calling this directly.
template <class T>
T* as(lua_State* L, const char* classname)
{
    return static_cast<T*>(checkJoint(L, 1, classname));
}

// Unlike the lookup in jointGetType, this makes an entry if there is none, so it can return a
// reference. Setters write through it and the new value is stored at once.
JointExtra& extraOf(b2Joint* joint)
{
    return worldOf(joint->GetBodyA())->makeJointExtra(joint);
}

// Pushes the result and returns the count Lua expects, which lets a getter be a single expression.
// The joint check sits in the argument and so runs before anything is pushed.
int number(lua_State* L, float value)
{
    lua_pushnumber(L, value);
    return 1;
}

int boolean(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

int pair(lua_State* L, float a, float b)
{
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    return 2;
}

#define REVOLUTE_JOINT(L) as<b2RevoluteJoint>(L, "b2RevoluteJoint")
#define PRISMATIC_JOINT(L) as<b2PrismaticJoint>(L, "b2PrismaticJoint")
#define DISTANCE_JOINT(L) as<b2DistanceJoint>(L, "b2DistanceJoint")
#define PULLEY_JOINT(L) as<b2PulleyJoint>(L, "b2PulleyJoint")
#define MOUSE_JOINT(L) as<b2MouseJoint>(L, "b2MouseJoint")
#define GEAR_JOINT(L) as<b2GearJoint>(L, "b2GearJoint")
#define WHEEL_JOINT(L) as<b2WheelJoint>(L, "b2WheelJoint")
#define WELD_JOINT(L) as<b2WeldJoint>(L, "b2WeldJoint")
#define FRICTION_JOINT(L) as<b2FrictionJoint>(L, "b2FrictionJoint")
// Pairs the Lua class for ropes with b2DistanceJoint, matching what worldCreateJoint makes for
// type 10. The rope methods thereby ask for a different class than the distance methods, though
// the C++ type is the same.
#define ROPE_JOINT(L) as<b2DistanceJoint>(L, "b2RopeJoint")

// Revolute.
int revGetJointAngle(lua_State* L) { return number(L, REVOLUTE_JOINT(L)->GetJointAngle()); }
int revGetJointSpeed(lua_State* L) { return number(L, REVOLUTE_JOINT(L)->GetJointSpeed()); }
int revIsLimitEnabled(lua_State* L) { return boolean(L, REVOLUTE_JOINT(L)->IsLimitEnabled()); }
// A missing argument counts as false, so calling this with nothing switches the limit off; the
// limits themselves are kept. The motor switches read their argument in the same way.
int revEnableLimit(lua_State* L)
{
    REVOLUTE_JOINT(L)->EnableLimit(lua_toboolean(L, 2) != 0);
    return 0;
}
int revGetLimits(lua_State* L)
{
    b2RevoluteJoint* j = REVOLUTE_JOINT(L);
    return pair(L, j->GetLowerLimit(), j->GetUpperLimit());
}
int revSetLimits(lua_State* L)
{
    b2RevoluteJoint* j = REVOLUTE_JOINT(L);
    // Both values are read before the joint is touched. The negated test also refuses NaN on
    // either side, while equal limits are allowed and lock the angle.
    const float lower = checkFloat(L, 2);
    const float upper = checkFloat(L, 3);
    // Box2D asserts on lower > upper.
    if (!(lower <= upper))
        luaL_error(L, "lower limit must not exceed upper limit");
    j->SetLimits(lower, upper);
    return 0;
}
int revIsMotorEnabled(lua_State* L) { return boolean(L, REVOLUTE_JOINT(L)->IsMotorEnabled()); }
int revEnableMotor(lua_State* L)
{
    REVOLUTE_JOINT(L)->EnableMotor(lua_toboolean(L, 2) != 0);
    return 0;
}
int revSetMotorSpeed(lua_State* L)
{
    b2RevoluteJoint* j = REVOLUTE_JOINT(L);
    j->SetMotorSpeed(checkFloat(L, 2));
    return 0;
}
int revGetMotorSpeed(lua_State* L) { return number(L, REVOLUTE_JOINT(L)->GetMotorSpeed()); }
int revSetMaxMotorTorque(lua_State* L)
{
    b2RevoluteJoint* j = REVOLUTE_JOINT(L);
    j->SetMaxMotorTorque(checkFloat(L, 2));
    return 0;
}
int revGetMotorTorque(lua_State* L)
{
    // The argument is the inverse time step, as in jointGetReactionForce; the result is the torque
    // the motor applied in the last step, not its maximum.
    b2RevoluteJoint* j = REVOLUTE_JOINT(L);
    return number(L, j->GetMotorTorque(checkFloat(L, 2)));
}

// Prismatic.
int priGetJointTranslation(lua_State* L)
{
    b2PrismaticJoint* j = PRISMATIC_JOINT(L);
    return number(L, j->GetJointTranslation() * scale(L));
}
int priGetJointSpeed(lua_State* L) { return number(L, PRISMATIC_JOINT(L)->GetJointSpeed()); }
int priIsLimitEnabled(lua_State* L) { return boolean(L, PRISMATIC_JOINT(L)->IsLimitEnabled()); }
int priEnableLimit(lua_State* L)
{
    PRISMATIC_JOINT(L)->EnableLimit(lua_toboolean(L, 2) != 0);
    return 0;
}
int priGetLimits(lua_State* L)
{
    b2PrismaticJoint* j = PRISMATIC_JOINT(L);
    const float s = scale(L);
    return pair(L, j->GetLowerLimit() * s, j->GetUpperLimit() * s);
}
int priSetLimits(lua_State* L)
{
    b2PrismaticJoint* j = PRISMATIC_JOINT(L);
    // Limits are distances here, unlike the revolute ones, so they are divided by s before the
    // comparison: with s = 30, -60 and 90 become -2 and 3. priGetLimits multiplies them back.
    const float s = scale(L);
    const float lower = checkFloat(L, 2) / s;
    const float upper = checkFloat(L, 3) / s;
    if (!(lower <= upper))
        luaL_error(L, "lower limit must not exceed upper limit");
    j->SetLimits(lower, upper);
    return 0;
}
int priIsMotorEnabled(lua_State* L) { return boolean(L, PRISMATIC_JOINT(L)->IsMotorEnabled()); }
int priEnableMotor(lua_State* L)
{
    PRISMATIC_JOINT(L)->EnableMotor(lua_toboolean(L, 2) != 0);
    return 0;
}
// The speed is passed on without s, the same as motorSpeed in worldCreateJoint, so a value means
// the same in the table and in this call.
int priSetMotorSpeed(lua_State* L)
{
    b2PrismaticJoint* j = PRISMATIC_JOINT(L);
    j->SetMotorSpeed(checkFloat(L, 2));
    return 0;
}
int priGetMotorSpeed(lua_State* L) { return number(L, PRISMATIC_JOINT(L)->GetMotorSpeed()); }
int priSetMaxMotorForce(lua_State* L)
{
    b2PrismaticJoint* j = PRISMATIC_JOINT(L);
    j->SetMaxMotorForce(checkFloat(L, 2));
    return 0;
}
int priGetMotorForce(lua_State* L)
{
    b2PrismaticJoint* j = PRISMATIC_JOINT(L);
    return number(L, j->GetMotorForce(checkFloat(L, 2)));
}

// Distance.
void applyDistanceSpring(b2DistanceJoint* j, const JointExtra& extra)
{
    // Recomputes the spring from the stored pair and the bodies' present masses. The limits are
    // opened as in worldCreateJoint, so that nothing but the spring holds the bodies at their
    // distance.
    if (extra.frequencyHz > 0) {
        float stiffness = 0, damping = 0;
        b2LinearStiffness(stiffness, damping, extra.frequencyHz, extra.dampingRatio,
                          j->GetBodyA(), j->GetBodyB());
        j->SetMinLength(0);
        j->SetMaxLength(FLT_MAX);
        j->SetStiffness(stiffness);
        j->SetDamping(damping);
    } else {
        j->SetStiffness(0);
        j->SetDamping(0);
        j->SetMinLength(j->GetLength());
        j->SetMaxLength(j->GetLength());
    }
}
int disSetLength(lua_State* L)
{
    b2DistanceJoint* j = DISTANCE_JOINT(L);
    // The new length must be set before the call below, which reads it back from the joint with
    // GetLength.
    j->SetLength(checkFloat(L, 2) / scale(L));
    applyDistanceSpring(j, extraOf(j));
    return 0;
}
// This is the set length of the joint and not the distance between the bodies at the moment.
int disGetLength(lua_State* L)
{
    b2DistanceJoint* j = DISTANCE_JOINT(L);
    return number(L, j->GetLength() * scale(L));
}
int disSetFrequency(lua_State* L)
{
    b2DistanceJoint* j = DISTANCE_JOINT(L);
    // A reference, so the assignment below changes the stored entry, and the damping ratio beside
    // it is used again in the new calculation.
    JointExtra& extra = extraOf(j);
    extra.frequencyHz = checkFloat(L, 2);
    applyDistanceSpring(j, extra);
    return 0;
}
// Box2D holds just the derived stiffness, so the frequency is answered from the stored value,
// exactly as it was set.
int disGetFrequency(lua_State* L) { return number(L, extraOf(DISTANCE_JOINT(L)).frequencyHz); }
int disSetDampingRatio(lua_State* L)
{
    b2DistanceJoint* j = DISTANCE_JOINT(L);
    JointExtra& extra = extraOf(j);
    extra.dampingRatio = checkFloat(L, 2);
    applyDistanceSpring(j, extra);
    return 0;
}
int disGetDampingRatio(lua_State* L)
{
    return number(L, extraOf(DISTANCE_JOINT(L)).dampingRatio);
}

// Pulley.
int pulGetGroundAnchorA(lua_State* L)
{
    b2PulleyJoint* j = PULLEY_JOINT(L);
    const float s = scale(L);
    // Ground anchors are fixed points in the world, so unlike the anchors on the bodies they do
    // not move during the simulation.
    const b2Vec2 p = j->GetGroundAnchorA();
    return pair(L, p.x * s, p.y * s);
}
int pulGetGroundAnchorB(lua_State* L)
{
    b2PulleyJoint* j = PULLEY_JOINT(L);
    const float s = scale(L);
    const b2Vec2 p = j->GetGroundAnchorB();
    return pair(L, p.x * s, p.y * s);
}
// The length given at creation, not the rope's present length on that side.
int pulGetLengthA(lua_State* L)
{
    b2PulleyJoint* j = PULLEY_JOINT(L);
    return number(L, j->GetLengthA() * scale(L));
}
int pulGetLengthB(lua_State* L)
{
    b2PulleyJoint* j = PULLEY_JOINT(L);
    return number(L, j->GetLengthB() * scale(L));
}
int pulGetRatio(lua_State* L) { return number(L, PULLEY_JOINT(L)->GetRatio()); }

// Mouse.
void applyMouseSpring(b2MouseJoint* j, const JointExtra& extra)
{
    // Has no branch for a zero frequency, which gives zero stiffness and damping. Both setters
    // below go through here, because the damping depends on frequency and ratio together.
    float stiffness = 0, damping = 0;
    b2LinearStiffness(stiffness, damping, extra.frequencyHz, extra.dampingRatio, j->GetBodyA(),
                      j->GetBodyB());
    j->SetStiffness(stiffness);
    j->SetDamping(damping);
}
// Takes script units like the target in the definition. Box2D wakes body B when the target
// changes, so a sleeping body follows without further calls.
int mouSetTarget(lua_State* L)
{
    b2MouseJoint* j = MOUSE_JOINT(L);
    const float s = scale(L);
    const b2Vec2 target(checkFloat(L, 2) / s, checkFloat(L, 3) / s);
    j->SetTarget(target);
    return 0;
}
int mouGetTarget(lua_State* L)
{
    b2MouseJoint* j = MOUSE_JOINT(L);
    const float s = scale(L);
    const b2Vec2& p = j->GetTarget();
    return pair(L, p.x * s, p.y * s);
}
int mouSetMaxForce(lua_State* L)
{
    b2MouseJoint* j = MOUSE_JOINT(L);
    j->SetMaxForce(checkFloat(L, 2));
    return 0;
}
int mouGetMaxForce(lua_State* L) { return number(L, MOUSE_JOINT(L)->GetMaxForce()); }
int mouSetFrequency(lua_State* L)
{
    b2MouseJoint* j = MOUSE_JOINT(L);
    JointExtra& extra = extraOf(j);
    extra.frequencyHz = checkFloat(L, 2);
    applyMouseSpring(j, extra);
    return 0;
}
int mouGetFrequency(lua_State* L) { return number(L, extraOf(MOUSE_JOINT(L)).frequencyHz); }
int mouSetDampingRatio(lua_State* L)
{
    b2MouseJoint* j = MOUSE_JOINT(L);
    JointExtra& extra = extraOf(j);
    extra.dampingRatio = checkFloat(L, 2);
    applyMouseSpring(j, extra);
    return 0;
}
int mouGetDampingRatio(lua_State* L) { return number(L, extraOf(MOUSE_JOINT(L)).dampingRatio); }

// Gear.
int gearSetRatio(lua_State* L)
{
    b2GearJoint* j = GEAR_JOINT(L);
    const float ratio = checkFloat(L, 2);
    // Box2D asserts on NaN and infinity, so they become a Lua error first.
    if (!std::isfinite(ratio))
        luaL_argerror(L, 2, "ratio must be a finite number");
    j->SetRatio(ratio);
    return 0;
}
int gearGetRatio(lua_State* L) { return number(L, GEAR_JOINT(L)->GetRatio()); }

// Wheel.
void applyWheelSpring(b2WheelJoint* j, const JointExtra& extra)
{
    // Same calculation as for the mouse joint; here the spring acts along the wheel's axis, as a
    // suspension.
    float stiffness = 0, damping = 0;
    b2LinearStiffness(stiffness, damping, extra.frequencyHz, extra.dampingRatio, j->GetBodyA(),
                      j->GetBodyB());
    j->SetStiffness(stiffness);
    j->SetDamping(damping);
}
int wheGetJointTranslation(lua_State* L)
{
    b2WheelJoint* j = WHEEL_JOINT(L);
    return number(L, j->GetJointTranslation() * scale(L));
}
// This is the turning speed in radians per second and not the movement along the axis, so no scale
// is applied, in contrast to the translation above.
int wheGetJointSpeed(lua_State* L) { return number(L, WHEEL_JOINT(L)->GetJointAngularSpeed()); }
int wheIsMotorEnabled(lua_State* L) { return boolean(L, WHEEL_JOINT(L)->IsMotorEnabled()); }
int wheEnableMotor(lua_State* L)
{
    WHEEL_JOINT(L)->EnableMotor(lua_toboolean(L, 2) != 0);
    return 0;
}
int wheSetMotorSpeed(lua_State* L)
{
    b2WheelJoint* j = WHEEL_JOINT(L);
    j->SetMotorSpeed(checkFloat(L, 2));
    return 0;
}
int wheGetMotorSpeed(lua_State* L) { return number(L, WHEEL_JOINT(L)->GetMotorSpeed()); }
int wheSetMaxMotorTorque(lua_State* L)
{
    b2WheelJoint* j = WHEEL_JOINT(L);
    j->SetMaxMotorTorque(checkFloat(L, 2));
    return 0;
}
int wheGetMaxMotorTorque(lua_State* L) { return number(L, WHEEL_JOINT(L)->GetMaxMotorTorque()); }
int wheSetSpringFrequencyHz(lua_State* L)
{
    b2WheelJoint* j = WHEEL_JOINT(L);
    JointExtra& extra = extraOf(j);
    // The stored frequency is changed first because applyWheelSpring reads both values from the
    // entry.
    extra.frequencyHz = checkFloat(L, 2);
    applyWheelSpring(j, extra);
    return 0;
}
int wheGetSpringFrequencyHz(lua_State* L)
{
    return number(L, extraOf(WHEEL_JOINT(L)).frequencyHz);
}
int wheSetSpringDampingRatio(lua_State* L)
{
    b2WheelJoint* j = WHEEL_JOINT(L);
    JointExtra& extra = extraOf(j);
    extra.dampingRatio = checkFloat(L, 2);
    applyWheelSpring(j, extra);
    return 0;
}
int wheGetSpringDampingRatio(lua_State* L)
{
    return number(L, extraOf(WHEEL_JOINT(L)).dampingRatio);
}
int wheGetMotorTorque(lua_State* L)
{
    // Expects the inverse time step as argument 2, while wheGetMaxMotorTorque takes none and
    // returns the configured limit.
    b2WheelJoint* j = WHEEL_JOINT(L);
    return number(L, j->GetMotorTorque(checkFloat(L, 2)));
}

// Weld.
void applyWeldSpring(b2WeldJoint* j, const JointExtra& extra)
{
    // A weld's spring is a rotational one, so the stiffness comes from the bodies' inertia and not
    // from their mass. A frequency of zero or less leaves both values at zero, which Box2D treats
    // as a rigid angle.
    float stiffness = 0, damping = 0;
    if (extra.frequencyHz > 0)
        b2AngularStiffness(stiffness, damping, extra.frequencyHz, extra.dampingRatio,
                           j->GetBodyA(), j->GetBodyB());
    j->SetStiffness(stiffness);
    j->SetDamping(damping);
}
int welSetFrequency(lua_State* L)
{
    b2WeldJoint* j = WELD_JOINT(L);
    JointExtra& extra = extraOf(j);
    extra.frequencyHz = checkFloat(L, 2);
    applyWeldSpring(j, extra);
    return 0;
}
int welGetFrequency(lua_State* L) { return number(L, extraOf(WELD_JOINT(L)).frequencyHz); }
int welSetDampingRatio(lua_State* L)
{
    // With a frequency of zero the new ratio is stored but has no effect yet; it comes into play
    // when welSetFrequency sets a positive one.
    b2WeldJoint* j = WELD_JOINT(L);
    JointExtra& extra = extraOf(j);
    extra.dampingRatio = checkFloat(L, 2);
    applyWeldSpring(j, extra);
    return 0;
}
int welGetDampingRatio(lua_State* L) { return number(L, extraOf(WELD_JOINT(L)).dampingRatio); }

// Friction.
int friSetMaxForce(lua_State* L)
{
    b2FrictionJoint* j = FRICTION_JOINT(L);
    const float force = checkFloat(L, 2);
    // Box2D asserts on a negative or non-finite limit.
    if (!(force >= 0) || !std::isfinite(force))
        luaL_argerror(L, 2, "force must be a finite number not below zero");
    j->SetMaxForce(force);
    return 0;
}
int friGetMaxForce(lua_State* L) { return number(L, FRICTION_JOINT(L)->GetMaxForce()); }
int friSetMaxTorque(lua_State* L)
{
    b2FrictionJoint* j = FRICTION_JOINT(L);
    const float torque = checkFloat(L, 2);
    // NaN fails the comparison, and isfinite stops infinity, which would pass it. Zero is allowed
    // and turns the torque off.
    if (!(torque >= 0) || !std::isfinite(torque))
        luaL_argerror(L, 2, "torque must be a finite number not below zero");
    j->SetMaxTorque(torque);
    return 0;
}
int friGetMaxTorque(lua_State* L) { return number(L, FRICTION_JOINT(L)->GetMaxTorque()); }

// Rope.
int ropSetMaxLength(lua_State* L)
{
    b2DistanceJoint* j = ROPE_JOINT(L);
    // Uses the same lower bound as worldCreateJoint. Length and maximum are set together so that
    // they stay equal, as they were at creation.
    const float length = b2Max(checkFloat(L, 2) / scale(L), b2_linearSlop);
    j->SetLength(length);
    j->SetMaxLength(length);
    return 0;
}
int ropGetMaxLength(lua_State* L)
{
    b2DistanceJoint* j = ROPE_JOINT(L);
    return number(L, j->GetMaxLength() * scale(L));
}

}  // namespace

// These methods call checkJoint without a class name, so they serve the ten joint classes alike.
// The arrays here end in a null pair, and an entry placed after it would not be read.
const luaL_Reg jointMethods[] = {
    {"getType", jointGetType},
    {"getBodyA", jointGetBodyA},
    {"getBodyB", jointGetBodyB},
    {"getAnchorA", jointGetAnchorA},
    {"getAnchorB", jointGetAnchorB},
    {"isActive", jointIsActive},
    {"getReactionForce", jointGetReactionForce},
    {"getReactionTorque", jointGetReactionTorque},
    {nullptr, nullptr},
};

const luaL_Reg revoluteJointMethods[] = {
    {"getJointAngle", revGetJointAngle},
    {"getJointSpeed", revGetJointSpeed},
    {"isLimitEnabled", revIsLimitEnabled},
    {"enableLimit", revEnableLimit},
    {"getLimits", revGetLimits},
    {"setLimits", revSetLimits},
    {"isMotorEnabled", revIsMotorEnabled},
    {"enableMotor", revEnableMotor},
    {"setMotorSpeed", revSetMotorSpeed},
    {"getMotorSpeed", revGetMotorSpeed},
    {"setMaxMotorTorque", revSetMaxMotorTorque},
    {"getMotorTorque", revGetMotorTorque},
    {nullptr, nullptr},
};

const luaL_Reg prismaticJointMethods[] = {
    {"getJointTranslation", priGetJointTranslation},
    {"getJointSpeed", priGetJointSpeed},
    {"isLimitEnabled", priIsLimitEnabled},
    {"enableLimit", priEnableLimit},
    {"getLimits", priGetLimits},
    {"setLimits", priSetLimits},
    {"isMotorEnabled", priIsMotorEnabled},
    {"enableMotor", priEnableMotor},
    {"setMotorSpeed", priSetMotorSpeed},
    {"getMotorSpeed", priGetMotorSpeed},
    {"setMaxMotorForce", priSetMaxMotorForce},
    {"getMotorForce", priGetMotorForce},
    {nullptr, nullptr},
};

const luaL_Reg distanceJointMethods[] = {
    {"setLength", disSetLength},
    {"getLength", disGetLength},
    {"setFrequency", disSetFrequency},
    {"getFrequency", disGetFrequency},
    {"setDampingRatio", disSetDampingRatio},
    {"getDampingRatio", disGetDampingRatio},
    {nullptr, nullptr},
};

const luaL_Reg pulleyJointMethods[] = {
    {"getGroundAnchorA", pulGetGroundAnchorA},
    {"getGroundAnchorB", pulGetGroundAnchorB},
    {"getLengthA", pulGetLengthA},
    {"getLengthB", pulGetLengthB},
    {"getRatio", pulGetRatio},
    {nullptr, nullptr},
};

const luaL_Reg mouseJointMethods[] = {
    {"setTarget", mouSetTarget},
    {"getTarget", mouGetTarget},
    {"setMaxForce", mouSetMaxForce},
    {"getMaxForce", mouGetMaxForce},
    {"setFrequency", mouSetFrequency},
    {"getFrequency", mouGetFrequency},
    {"setDampingRatio", mouSetDampingRatio},
    {"getDampingRatio", mouGetDampingRatio},
    {nullptr, nullptr},
};

const luaL_Reg gearJointMethods[] = {
    {"setRatio", gearSetRatio},
    {"getRatio", gearGetRatio},
    {nullptr, nullptr},
};

const luaL_Reg wheelJointMethods[] = {
    {"getJointTranslation", wheGetJointTranslation},
    {"getJointSpeed", wheGetJointSpeed},
    {"isMotorEnabled", wheIsMotorEnabled},
    {"enableMotor", wheEnableMotor},
    {"setMotorSpeed", wheSetMotorSpeed},
    {"getMotorSpeed", wheGetMotorSpeed},
    {"setMaxMotorTorque", wheSetMaxMotorTorque},
    {"getMaxMotorTorque", wheGetMaxMotorTorque},
    {"setSpringFrequencyHz", wheSetSpringFrequencyHz},
    {"getSpringFrequencyHz", wheGetSpringFrequencyHz},
    {"setSpringDampingRatio", wheSetSpringDampingRatio},
    {"getSpringDampingRatio", wheGetSpringDampingRatio},
    {"getMotorTorque", wheGetMotorTorque},
    {nullptr, nullptr},
};

const luaL_Reg weldJointMethods[] = {
    {"setFrequency", welSetFrequency},
    {"getFrequency", welGetFrequency},
    {"setDampingRatio", welSetDampingRatio},
    {"getDampingRatio", welGetDampingRatio},
    {nullptr, nullptr},
};

const luaL_Reg frictionJointMethods[] = {
    {"setMaxForce", friSetMaxForce},
    {"getMaxForce", friGetMaxForce},
    {"setMaxTorque", friSetMaxTorque},
    {"getMaxTorque", friGetMaxTorque},
    {nullptr, nullptr},
};

// A rope offers only its maximum length. The spring methods of the distance joint are left out,
// since a stiffness would end its free movement below that length.
const luaL_Reg ropeJointMethods[] = {
    {"setMaxLength", ropSetMaxLength},
    {"getMaxLength", ropGetMaxLength},
    {nullptr, nullptr},
};

// Calling one of these creates no joint: the script receives an ordinary table, may change or
// extend it, and passes it to worldCreateJoint.
const luaL_Reg jointDefBuilders[] = {
    {"createRevoluteJointDef", revoluteDef},
    {"createPrismaticJointDef", prismaticDef},
    {"createDistanceJointDef", distanceDef},
    {"createPulleyJointDef", pulleyDef},
    {"createMouseJointDef", mouseDef},
    {"createGearJointDef", gearDef},
    {"createWheelJointDef", wheelDef},
    {"createWeldJointDef", weldDef},
    {"createFrictionJointDef", frictionDef},
    {"createRopeJointDef", ropeDef},
    {nullptr, nullptr},
};

}  // namespace physics
