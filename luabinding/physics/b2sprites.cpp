/*
 * Draws Box2D particle systems and debug shapes as sprites, and gives Lua scripts the functions
 * that create and control them. Both sprites hand raw physics coordinates to the shader and rely
 * on a temporarily scaled model matrix to bring them to screen size. For debug drawing, the world
 * calls back into the Draw methods, which end in drawPrimitive. A particle sprite loses its system
 * pointer through a destroy callback, so Lua calls check it each time. A world and its debug draw
 * point at each other, and the world's side holds a reference, so both links must change together.
 */
#include "b2sprites.h"

#include <cmath>

#include "2dsg/colorstack.h"
#include "2dsg/render/shaderengine.h"
#include "2dsg/texturebase.h"
#include "2dsg/texturefactory.h"
#include "luabinding/binder.h"
#include "luabinding/luaapplication.h"
#include "luabinding/luastackguard.h"
#include "luabinding/spritebinder.h"
#include "particlesystem.h"
#include "physicsinternal.h"

namespace {

// Without an application the factor is 30, so a length of 2 physics units is drawn 60 units long.
float scaleOf(LuaApplication* application)
{
    return application ? application->getPhysicsScale() : 30.0f;
}

// Sets the model to the current one scaled by the physics scale, and back.
class ScaledModel {
public:
    explicit ScaledModel(float s) : engine_(ShaderEngine::engine)
    {
        // With no engine, both constructor and destructor do nothing, so the object can be created
        // unconditionally.
        if (!engine_)
            return;
        // The untouched matrix is kept and a copy is scaled, so the destructor restores the exact
        // earlier model instead of undoing the scale by division.
        saved_ = engine_->getModel();
        Matrix4x4 scaled = saved_;
        scaled.scale(s, s, 1);
        engine_->setModel(scaled);
    }
    ~ScaledModel()
    {
        if (engine_)
            engine_->setModel(saved_);
    }
    // A copy would restore the saved model a second time when it died, possibly over a model set
    // since, so copying is disabled.
    ScaledModel(const ScaledModel&) = delete;
    ScaledModel& operator=(const ScaledModel&) = delete;

private:
    ShaderEngine* engine_;
    Matrix4x4 saved_;
};

}  // namespace

// ---------------------------------------------------------------------------

b2ParticleSystemSprite::b2ParticleSystemSprite(LuaApplication* application,
                                               b2ParticleSystem* system)
    : Sprite(application ? application->getApplication() : nullptr),
      application_(application), particleSystem_(system), texture_(nullptr)
{
    // The sprite passes itself as callback data, which ties the registration to its lifetime; the
    // destructor has to withdraw it.
    if (system)
        system->SetDestroyCallback(systemGone, this);
}

// If the system outlives the sprite, its callback must be cleared, or it would later write into
// freed memory. If the system went first, systemGone has already nulled the pointer and nothing is
// called on it.
b2ParticleSystemSprite::~b2ParticleSystemSprite()
{
    if (particleSystem_)
        particleSystem_->SetDestroyCallback(nullptr, nullptr);
    if (texture_)
        texture_->unref();
}

void b2ParticleSystemSprite::systemGone(void* data)
{
    static_cast<b2ParticleSystemSprite*>(data)->particleSystem_ = nullptr;
}

// Takes a reference on the new texture before dropping the old one. Setting the same texture again
// therefore cannot bring its count to zero in between. Null simply releases the current texture.
void b2ParticleSystemSprite::setTexture(TextureBase* texture)
{
    if (texture)
        texture->ref();
    if (texture_)
        texture_->unref();
    texture_ = texture;
}

void b2ParticleSystemSprite::drawContent(const Matrix4x4*, float, float, float, float)
{
    ShaderEngine* engine = ShaderEngine::engine;
    if (!particleSystem_ || !engine)
        return;
    const int count = particleSystem_->GetParticleCount();
    if (count == 0)
        return;
    // A shader set on the sprite takes precedence over the stock point sprite program.
    ShaderProgram* program = shader_ ? shader_ : ShaderProgram::PointSpriteProgram;
    if (!program)
        return;
    // Stays in scope until the draw call at the end, because the position buffer holds unscaled
    // physics coordinates.
    ScaledModel model(scaleOf(application_));
    // Slot 0 reads two floats per particle and slot 1 four colour bytes, both straight from the
    // system's own buffers, so the two must have at least count entries.
    program->setData(0, ShaderProgram::DFLOAT, 2, particleSystem_->GetPositionBuffer(), count,
                     true, nullptr);
    program->setData(1, ShaderProgram::DUBYTE, 4, particleSystem_->GetColorBuffer(), count,
                     true, nullptr);
    // Holds the used fraction of the texture in x and y, then the size of one texel. An image 100
    // wide in an allocation of 128 gives 0.78125 and 0.0078125. Without a texture all four stay
    // zero and are still sent, so values from an earlier draw do not linger.
    float info[4] = {0, 0, 0, 0};
    if (texture_ && texture_->data) {
        const TextureData* data = texture_->data;
        engine->bindTexture(0, data->getInternalTexture());
        if (data->allocatedWidth > 0 && data->allocatedHeight > 0) {
            info[0] = static_cast<float>(data->width) / data->allocatedWidth;
            info[1] = static_cast<float>(data->height) / data->allocatedHeight;
            info[2] = 1.0f / data->allocatedWidth;
            info[3] = 1.0f / data->allocatedHeight;
        }
    }
    // A negative index means the program has no such constant, which lets a custom shader leave
    // out the texture info or the particle size.
    const int infoIndex = program->getSystemConstant(ShaderProgram::SYS_TEXTUREINFO);
    if (infoIndex >= 0)
        program->setConstant(infoIndex, ShaderProgram::CFLOAT4, 1, info);
    const int sizeIndex = program->getSystemConstant(ShaderProgram::SYS_PARTICLESIZE);
    if (sizeIndex >= 0) {
        // The shader gets the diameter in physics units; the physics scale is not applied to it
        // here.
        const float size = 2 * particleSystem_->GetRadius();
        program->setConstant(sizeIndex, ShaderProgram::CFLOAT, 1, &size);
    }
    program->drawArrays(ShaderProgram::Point, 0, count);
}

// ---------------------------------------------------------------------------

b2DebugDraw::b2DebugDraw(LuaApplication* application)
    : Sprite(application ? application->getApplication() : nullptr), world_(nullptr),
      application_(application)
{
    // Only shapes are drawn until a script turns on other flags.
    SetFlags(e_shapeBit);
}

b2DebugDraw::~b2DebugDraw() {}

// The world calls the Draw methods below from inside DebugDraw, according to the flags, so the
// scaled model must stay in force for the whole call.
void b2DebugDraw::drawContent(const Matrix4x4*, float, float, float, float)
{
    if (!world_ || !ShaderEngine::engine || !ShaderProgram::FlatColorProgram)
        return;
    ScaledModel model(scaleOf(application_));
    world_->DebugDraw();
}

// Tints through the colour stack and pops it afterwards, so the colour does not leak into later
// drawing. Opacity comes from the alpha argument; the alpha inside color is ignored.
void b2DebugDraw::drawPrimitive(const b2Vec2* points, int count, int primitive,
                                const b2Color& color, float alpha)
{
    ShaderProgram* program = ShaderProgram::FlatColorProgram;
    if (!program || count <= 0)
        return;
    ColorStack::push();
    ColorStack::multiply(color.r, color.g, color.b, alpha);
    program->setData(0, ShaderProgram::DFLOAT, 2, points, count, true, nullptr);
    program->drawArrays(static_cast<ShaderProgram::PrimitiveType>(primitive), 0, count);
    ColorStack::pop();
}

void b2DebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    drawPrimitive(vertices, vertexCount, ShaderProgram::LineLoop, color, 1);
}

// The half transparent fill goes first so that the opaque outline lies on top of it. A fan from
// the first vertex covers the polygon because Box2D polygons are convex.
void b2DebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount,
                                   const b2Color& color)
{
    drawPrimitive(vertices, vertexCount, ShaderProgram::TriangleFan, color, 0.5f);
    drawPrimitive(vertices, vertexCount, ShaderProgram::LineLoop, color, 1);
}

namespace {

// Writes exactly 16 points, so the caller's array must have room for them. The step is a sixteenth
// of a full turn in radians; the last point sits at about 5.89, one step short of the start, and a
// line loop closes the gap.
void circlePoints(const b2Vec2& center, float radius, b2Vec2* points)
{
    const float increment = 0.3926991f;
    float angle = 0;
    for (int i = 0; i < 16; ++i) {
        points[i] = center + radius * b2Vec2(std::cos(angle), std::sin(angle));
        angle += increment;
    }
}

}  // namespace

void b2DebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    b2Vec2 points[16];
    circlePoints(center, radius, points);
    drawPrimitive(points, 16, ShaderProgram::LineLoop, color, 1);
}

void b2DebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                                  const b2Color& color)
{
    b2Vec2 points[16];
    circlePoints(center, radius, points);
    drawPrimitive(points, 16, ShaderProgram::TriangleFan, color, 0.5f);
    drawPrimitive(points, 16, ShaderProgram::LineLoop, color, 1);
    // The axis is a unit vector, so this line runs from the centre to the rim and makes the body's
    // rotation visible.
    DrawSegment(center, center + radius * axis, color);
}

void b2DebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    const b2Vec2 points[2] = {p1, p2};
    drawPrimitive(points, 2, ShaderProgram::Lines, color, 1);
}

void b2DebugDraw::DrawTransform(const b2Transform& xf)
{
    // The axes are 0.4 physics units long, which is 12 on screen at a scale of 30. X is red and Y
    // is green.
    const float axisScale = 0.4f;
    DrawSegment(xf.p, xf.p + axisScale * xf.q.GetXAxis(), b2Color(1, 0, 0));
    DrawSegment(xf.p, xf.p + axisScale * xf.q.GetYAxis(), b2Color(0, 1, 0));
}

void b2DebugDraw::DrawPoint(const b2Vec2&, float, const b2Color&) {}

// ---------------------------------------------------------------------------
// The Lua side.

namespace physics {

namespace {

// Instances are stored as Sprite pointers, so the void pointer must go back through Sprite first.
// A direct cast would skip the address adjustment that a class with several bases can need.
b2DebugDraw* toDraw(void* instance)
{
    return static_cast<b2DebugDraw*>(static_cast<Sprite*>(instance));
}

// luaL_argerror does not return, so callers always get a non-null pointer.
b2DebugDraw* checkDraw(lua_State* L, int index)
{
    b2DebugDraw* draw = toDraw(Binder(L).getInstance("b2DebugDraw", index));
    if (!draw)
        luaL_argerror(L, index, "b2DebugDraw has no native object");
    return draw;
}

// Keeps the low 32 bits: -1 becomes 0xFFFFFFFF and sets every flag. Going through the unsigned
// 64-bit type makes the wrap well defined.
uint32 checkFlags(lua_State* L, int index)
{
    return static_cast<uint32>(static_cast<unsigned long long>(checkInteger(L, index)));
}

int setFlags(lua_State* L)
{
    b2DebugDraw* draw = checkDraw(L, 1);
    draw->SetFlags(checkFlags(L, 2));
    return 0;
}

int getFlags(lua_State* L)
{
    lua_pushinteger(L, checkDraw(L, 1)->GetFlags());
    return 1;
}

int appendFlags(lua_State* L)
{
    b2DebugDraw* draw = checkDraw(L, 1);
    draw->AppendFlags(checkFlags(L, 2));
    return 0;
}

int clearFlags(lua_State* L)
{
    b2DebugDraw* draw = checkDraw(L, 1);
    draw->ClearFlags(checkFlags(L, 2));
    return 0;
}

b2ParticleSystemSprite* checkSystemSprite(lua_State* L)
{
    b2ParticleSystemSprite* sprite = static_cast<b2ParticleSystemSprite*>(
        static_cast<Sprite*>(Binder(L).getInstance("b2ParticleSystem", 1)));
    if (!sprite)
        luaL_argerror(L, 1, "b2ParticleSystem has no native object");
    return sprite;
}

// The system of a live world; its world may have been collected.
b2ParticleSystem* checkSystem(lua_State* L)
{
    // Two failures are told apart: a missing sprite is reported as a bad argument, while a sprite
    // whose system has gone raises its own message.
    b2ParticleSystem* system = checkSystemSprite(L)->particleSystem();
    if (!system)
        luaL_error(L, "Particle system is already destroyed.");
    return system;
}

// Unpacks a 0xRRGGBB integer, so 0xFF8000 gives 255, 128, 0. Alpha is a separate number from 0 to
// 1.
b2ParticleColor readColor(lua_State* L, int table)
{
    b2ParticleColor color;
    long long rgb = 0;
    if (readIntegerField(L, table, "color", &rgb)) {
        const unsigned long long value = static_cast<unsigned long long>(rgb);
        color.r = static_cast<uint8_t>((value >> 16) & 0xff);
        color.g = static_cast<uint8_t>((value >> 8) & 0xff);
        color.b = static_cast<uint8_t>(value & 0xff);
    }
    float alpha = 0;
    if (readNumberField(L, table, "alpha", &alpha)) {
        // Truncates rather than rounds, so 0.5 becomes 127. The negated comparison also turns NaN
        // into 0, and the clamps matter because converting an out of range float to a byte is
        // undefined.
        float a = std::trunc(alpha * 255);
        if (!(a > 0))
            a = 0;
        if (a > 255)
            a = 255;
        color.a = static_cast<uint8_t>(a);
    }
    return color;
}

// An absent key means no flags.
uint32_t readFlags(lua_State* L, int table, const char* key)
{
    long long value = 0;
    if (readIntegerField(L, table, key, &value))
        return static_cast<uint32_t>(static_cast<unsigned long long>(value));
    return 0;
}

int createParticle(lua_State* L)
{
    LuaStackGuard guard(L, "b2ParticleSystem_createParticle", 1);
    b2ParticleSystem* system = checkSystem(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const float s = scale(L);
    b2ParticleDef def;
    def.flags = readFlags(L, 2, "flags");
    readVec2Field(L, 2, "position", s, &def.position);
    // Position is read with the physics scale but velocity with a factor of 1, so scripts give
    // velocities in physics units.
    readVec2Field(L, 2, "velocity", 1, &def.velocity);
    def.color = readColor(L, 2);
    const int index = system->CreateParticle(def);
    // An invalid index becomes an error only when the system is locked; otherwise it is returned
    // to the script as the result.
    if (index == b2_invalidParticleIndex && system->IsLocked())
        raiseLocked(L);
    lua_pushinteger(L, index);
    return 1;
}

int destroyParticle(lua_State* L)
{
    LuaStackGuard guard(L, "b2ParticleSystem_destroyParticle", 0);
    b2ParticleSystem* system = checkSystem(L);
    const long long index = checkInteger(L, 2);
    // Compared before narrowing to int, so a huge index such as 4294967296 is rejected instead of
    // wrapping to 0. Valid indices run from 0 to the count minus one.
    if (index < 0 || index >= system->GetParticleCount())
        luaL_argerror(L, 2, "particle index out of range");
    system->DestroyParticle(static_cast<int>(index));
    return 0;
}

int createParticleGroup(lua_State* L)
{
    LuaStackGuard guard(L, "b2ParticleSystem_createParticleGroup", 1);
    b2ParticleSystem* system = checkSystem(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const float s = scale(L);
    b2ParticleGroupDef def;
    def.flags = readFlags(L, 2, "flags");
    def.groupFlags = readFlags(L, 2, "groupFlags");
    readVec2Field(L, 2, "position", s, &def.position);
    readNumberField(L, 2, "angle", &def.angle);
    readVec2Field(L, 2, "linearVelocity", 1, &def.linearVelocity);
    readNumberField(L, 2, "angularVelocity", &def.angularVelocity);
    def.color = readColor(L, 2);
    readNumberField(L, 2, "strength", &def.strength);
    lua_getfield(L, 2, "shape");
    if (lua_isnil(L, -1))
        luaL_error(L, "shape must exist in particle group definition table");
    // Uses the absolute stack index, which stays correct if the helper pushes values of its own.
    def.shape = checkShape(L, lua_gettop(L));
    checkUsableShape(L, def.shape);
    lua_pop(L, 1);
    readNumberField(L, 2, "lifetime", &def.lifetime);
    b2ParticleGroup* group = system->CreateParticleGroup(def);
    // A null group is reported as a locked world.
    if (!group)
        raiseLocked(L);
    Binder(L).pushInstance("b2ParticleGroup", group);
    return 1;
}

int setTexture(lua_State* L)
{
    LuaStackGuard guard(L, "b2ParticleSystem_setTexture", 0);
    b2ParticleSystemSprite* sprite = checkSystemSprite(L);
    TextureBase* texture = static_cast<TextureBase*>(Binder(L).getInstance("TextureBase", 2));
    // A null texture raises an error here, so scripts cannot clear the texture through this call.
    if (!texture)
        luaL_argerror(L, 2, "TextureBase has no native object");
    sprite->setTexture(texture);
    return 0;
}

}  // namespace

// Drops the world's reference. The back pointer is cleared first because unref may delete the
// object. Callers must deal with the world's own pointers themselves.
void detachDebugDraw(b2DebugDraw* draw)
{
    draw->world_ = nullptr;
    draw->unref();
}

int createDebugDraw(lua_State* L)
{
    LuaApplication* host = LuaApplication::fromState(L);
    b2DebugDraw* draw = new b2DebugDraw(host);
    // Stored as a Sprite pointer to match the cast in toDraw. The new object draws nothing until
    // it is attached to a world.
    Binder(L).pushInstance("b2DebugDraw", static_cast<Sprite*>(draw));
    return 1;
}

int worldSetDebugDraw(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_setDebugDraw", 0);
    b2WorldED* world = checkWorld(L, 1);
    if (lua_isnoneornil(L, 2)) {
        if (b2DebugDraw* old = world->debugDraw_) {
            // Both world pointers are cleared before the reference goes, so neither can be left
            // pointing at a deleted object.
            world->debugDraw_ = nullptr;
            world->SetDebugDraw(nullptr);
            detachDebugDraw(old);
        }
        return 0;
    }
    b2DebugDraw* draw = checkDraw(L, 2);
    // Beyond saving work, this guarantees below that the old debug draw is a different object, so
    // detaching it cannot clear the link just made.
    if (draw == world->debugDraw_)
        return 0;
    // The new world's reference is taken before the previous world's is released; otherwise moving
    // a debug draw between worlds could delete it midway.
    draw->ref();
    if (b2WorldED* other = draw->world_) {
        other->debugDraw_ = nullptr;
        other->SetDebugDraw(nullptr);
        detachDebugDraw(draw);
    }
    draw->world_ = world;
    if (b2DebugDraw* old = world->debugDraw_)
        detachDebugDraw(old);
    world->debugDraw_ = draw;
    world->SetDebugDraw(draw);
    return 0;
}

int worldCreateParticleSystem(lua_State* L)
{
    LuaStackGuard guard(L, "b2World_createParticleSystem", 1);
    b2WorldED* world = checkWorld(L, 1);
    // Checked before anything is read or allocated, since a system must not be added while the
    // world is locked or stepping.
    if (world->locked() || world->stepping())
        raiseLocked(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    b2ParticleSystemDef def;
    readNumberField(L, 2, "pressureStrength", &def.pressureStrength);
    readNumberField(L, 2, "dampingStrength", &def.dampingStrength);
    readNumberField(L, 2, "elaticStrength", &def.elasticStrength);
    readNumberField(L, 2, "springStrength", &def.springStrength);
    readNumberField(L, 2, "viscousStrength", &def.viscousStrength);
    readNumberField(L, 2, "surfaceTensionPressureStrength", &def.surfaceTensionPressureStrength);
    readNumberField(L, 2, "surfaceTensionNormalStrength", &def.surfaceTensionNormalStrength);
    readNumberField(L, 2, "repulsiveStrength", &def.repulsiveStrength);
    readNumberField(L, 2, "powderStrength", &def.powderStrength);
    readNumberField(L, 2, "ejectionStrength", &def.ejectionStrength);
    readNumberField(L, 2, "staticPressureStrength", &def.staticPressureStrength);
    readNumberField(L, 2, "staticPressureRelaxation", &def.staticPressureRelaxation);
    readNumberField(L, 2, "colorMixingStrength", &def.colorMixingStrength);
    readNumberField(L, 2, "lifetimeGranularity", &def.lifetimeGranularity);
    if (readNumberField(L, 2, "radius", &def.radius)) {
        // Scripts give the radius in screen units: 15 at a scale of 30 becomes 0.5. The test after
        // the division rejects zero, negative, infinite and NaN results.
        def.radius /= scale(L);
        if (!std::isfinite(def.radius) || !(def.radius > 0))
            luaL_error(L, "radius must be a positive number");
    }
    long long iterations = 0;
    if (readIntegerField(L, 2, "staticPressureIterations", &iterations)) {
        // Range checked before the cast, so 3000000000 raises an error instead of turning into a
        // negative count.
        if (iterations < -2147483648LL || iterations > 2147483647LL)
            luaL_error(L, "staticPressureIterations is out of the integer range");
        def.staticPressureIterations = static_cast<int>(iterations);
    }
    readFlagField(L, 2, "destroyByAge", &def.destroyByAge);

    b2ParticleSystem* system = world->createParticleSystem(def);
    b2ParticleSystemSprite* sprite =
        new b2ParticleSystemSprite(LuaApplication::fromState(L), system);
    // Pushed as a Sprite pointer because checkSystemSprite casts back through Sprite.
    Binder(L).pushInstance("b2ParticleSystem", static_cast<Sprite*>(sprite));
    return 1;
}

// The null pair marks the end of the list for Lua's registration functions, so new entries go
// above it.
const luaL_Reg debugDrawMethods[] = {
    {"setFlags", setFlags},
    {"getFlags", getFlags},
    {"appendFlags", appendFlags},
    {"clearFlags", clearFlags},
    {nullptr, nullptr},
};

const luaL_Reg particleSystemMethods[] = {
    {"createParticle", createParticle},
    {"destroyParticle", destroyParticle},
    {"createParticleGroup", createParticleGroup},
    {"setTexture", setTexture},
    {nullptr, nullptr},
};

}  // namespace physics
