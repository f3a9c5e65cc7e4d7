// Drawing of the debug-draw and particle-system sprites, through the recording
// engine.
#include <gtest/gtest.h>

#include <cmath>

#include "2dsg/colorstack.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/texturebase.h"
#include "2dsg/texturefactory.h"
#include "luabinding/physics/b2sprites.h"
#include "luabinding/physics/b2worlded.h"
#include "luabinding/physics/particlesystem.h"

namespace {

// Draws Box2D worlds through the debug-draw and particle sprites and checks the recorded calls for
// their primitives, counts, positions, colours and model matrices. SetUp installs a recording
// engine and sets the current colour to opaque white, so the expected colours come from the
// sprites alone. The draw helper clears the record first, which means that the checks after it see
// a single pass. The tests link a world and a sprite, draw, compare, and in two cases end the
// world first to see that the sprite then draws nothing.
class PhysicsDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = createRecordingShaderEngine();
        ASSERT_NE(engine, nullptr);
        ColorStack::set(1, 1, 1, 1);
    }
    void TearDown() override { deleteShaderEngine(); }

    // Draws the sprite as the draw traversal would at the identity.
    void draw(Sprite* sprite)
    {
        engine->clear();
        sprite->draw(Matrix4x4(), -1e9f, -1e9f, 1e9f, 1e9f);
    }

    RecordingShaderEngine* engine = nullptr;
};

TEST_F(PhysicsDrawing, SolidCircleIsAFanAnOutlineAndARadiusInWorldUnitsScaled)
{
    b2WorldED* world = new b2WorldED(b2Vec2(0, 0));
    b2BodyDef bodyDef;
    bodyDef.type = b2_dynamicBody;
    bodyDef.position.Set(2, 3);
    b2Body* body = world->CreateBody(&bodyDef);
    b2CircleShape circle;
    circle.m_radius = 1;
    body->CreateFixture(&circle, 1);

    b2DebugDraw* draw = new b2DebugDraw(nullptr);
    // Only shapes are drawn unless a test sets other flags, so joints and transforms cannot add
    // calls to the counts below.
    EXPECT_EQ(draw->GetFlags(), static_cast<uint32>(b2Draw::e_shapeBit));
    this->draw(draw);
    EXPECT_TRUE(engine->draws.empty());  // not attached: nothing

    // Stands for the reference that an attached world holds. The world's destructor gives it back,
    // so without this line the test's own reference would be lost there.
    draw->ref();
    // Being attached takes three links: the sprite's pointer to the world, the world's pointer to
    // the sprite it must release, and the pointer through which Box2D itself calls the drawing
    // functions.
    draw->world_ = world;
    world->debugDraw_ = draw;
    world->SetDebugDraw(draw);
    this->draw(draw);
    ASSERT_EQ(engine->draws.size(), 3u);
    // These refer into the engine's list, which the next pass clears, so they may be used only
    // until draw is called again.
    const auto& fan = engine->draws[0];
    const auto& outline = engine->draws[1];
    const auto& radius = engine->draws[2];
    EXPECT_EQ(fan.program, ShaderProgram::FlatColorProgram);
    EXPECT_EQ(fan.primitive, ShaderProgram::TriangleFan);
    EXPECT_EQ(fan.count, 16);
    EXPECT_EQ(outline.primitive, ShaderProgram::LineLoop);
    EXPECT_EQ(outline.count, 16);
    EXPECT_EQ(radius.primitive, ShaderProgram::Lines);
    EXPECT_EQ(radius.count, 2);
    // Points in world units; the model carries the physics scale (30).
    const std::vector<float> p = outline.positions();
    // The circle has its centre at (2, 3) and radius 1, so the first point, at angle 0, is (3, 3).
    // With 16 points of two floats each, a quarter turn is four points or eight floats further on:
    // (2, 4).
    EXPECT_NEAR(p[0], 3, 1e-5f);
    EXPECT_NEAR(p[1], 3, 1e-5f);
    EXPECT_NEAR(p[8], 2, 1e-5f);   // a quarter turn later
    EXPECT_NEAR(p[9], 4, 1e-5f);
    EXPECT_FLOAT_EQ(fan.model[0], 30);
    EXPECT_FLOAT_EQ(fan.model[5], 30);
    EXPECT_FLOAT_EQ(fan.model[10], 1);
    // The fill at half the alpha of the outline (colours arrive premultiplied).
    EXPECT_NEAR(fan.color[3], 0.5f, 1e-6f);
    EXPECT_NEAR(outline.color[3], 1, 1e-6f);
    EXPECT_NEAR(fan.color[0], outline.color[0] * 0.5f, 1e-6f);
    // The model is given back afterwards.
    EXPECT_FLOAT_EQ(engine->getModel()[0], 1);
    // Each colour pushed during drawing was also popped, so nothing leaks into the next sprite.
    EXPECT_EQ(ColorStack::depth(), 0);

    // Inside a sprite of alpha 0.5 everything fades with it.
    Sprite parent(nullptr);
    parent.setAlpha(0.5f);
    parent.addChild(draw);
    this->draw(&parent);
    ASSERT_EQ(engine->draws.size(), 3u);
    // The parent's 0.5 multiplies both alphas: 0.5 * 0.5 = 0.25 for the fill and 1 * 0.5 = 0.5 for
    // the outline.
    EXPECT_NEAR(engine->draws[0].color[3], 0.25f, 1e-6f);
    EXPECT_NEAR(engine->draws[1].color[3], 0.5f, 1e-6f);
    // Ends the parent's hold on the sprite, so the count checked below is the test's own reference
    // alone.
    parent.removeChild(draw);

    // The world's destructor detaches the draw and drops its reference.
    world->unref();
    EXPECT_EQ(draw->world_, nullptr);
    EXPECT_EQ(draw->refCount(), 1);
    this->draw(draw);
    EXPECT_TRUE(engine->draws.empty());
    draw->unref();
}

TEST_F(PhysicsDrawing, SolidPolygonsJointsAndTransforms)
{
    b2WorldED world(b2Vec2(0, 0));
    b2BodyDef staticDef;
    b2Body* ground = world.CreateBody(&staticDef);
    b2PolygonShape box;
    // SetAsBox takes half extents, so the box is 2 wide and 4 high.
    box.SetAsBox(1, 2);
    ground->CreateFixture(&box, 0);
    b2BodyDef dynamicDef;
    dynamicDef.type = b2_dynamicBody;
    dynamicDef.position.Set(5, 0);
    b2Body* body = world.CreateBody(&dynamicDef);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1);
    b2DistanceJointDef joint;
    joint.Initialize(ground, body, b2Vec2(0, 0), b2Vec2(5, 0));
    world.CreateJoint(&joint);

    // World and sprite both live on the stack here, so they are linked by plain pointers, and
    // debugDraw_, whose reference the world would release, stays unset.
    b2DebugDraw draw(nullptr);
    world.SetDebugDraw(&draw);
    draw.world_ = &world;
    draw.SetFlags(b2Draw::e_shapeBit);
    this->draw(&draw);
    // The box: fan at half alpha and outline of its 4 vertices; the circle: 3 draws.
    // Newest body first: the circle, then the box.
    ASSERT_EQ(engine->draws.size(), 5u);
    // The circle's fan, outline and radius take places 0 to 2, so the box begins at 3.
    EXPECT_EQ(engine->draws[3].primitive, ShaderProgram::TriangleFan);
    EXPECT_EQ(engine->draws[3].count, 4);
    EXPECT_NEAR(engine->draws[3].color[3], 0.5f, 1e-6f);
    EXPECT_EQ(engine->draws[4].primitive, ShaderProgram::LineLoop);
    EXPECT_EQ(engine->draws[4].count, 4);

    // SetFlags replaces the whole set, so shapes are no longer drawn and only the joint's lines
    // remain.
    draw.SetFlags(b2Draw::e_jointBit);
    this->draw(&draw);
    ASSERT_FALSE(engine->draws.empty());
    for (const auto& d : engine->draws)
        EXPECT_EQ(d.primitive, ShaderProgram::Lines);

    draw.SetFlags(b2Draw::e_centerOfMassBit);
    this->draw(&draw);
    // One transform per body: a red x axis and a green y axis of length 0.4.
    ASSERT_EQ(engine->draws.size(), 4u);
    const std::vector<float> x = engine->draws[0].positions();
    // The positions are x and y of the start, then of the end, so elements 2 and 0 give the length
    // along x. Two bodies with two axes each make the four calls.
    EXPECT_NEAR(x[2] - x[0], 0.4f, 1e-6f);
    EXPECT_NEAR(engine->draws[0].color[0], 1, 1e-6f);
    EXPECT_NEAR(engine->draws[0].color[1], 0, 1e-6f);
    EXPECT_NEAR(engine->draws[1].color[1], 1, 1e-6f);
    // The sprite is declared after the world and so is destroyed first. Both links are cut
    // beforehand, so neither destructor meets a pointer to the other object.
    world.SetDebugDraw(nullptr);
    draw.world_ = nullptr;
}

TEST_F(PhysicsDrawing, ParticlesArePointsWithTheirColoursAndDiameter)
{
    b2WorldED* world = new b2WorldED(b2Vec2(0, 0));
    b2ParticleSystemDef def;
    def.radius = 0.25f;
    b2ParticleSystem* system = world->createParticleSystem(def);
    b2ParticleSystemSprite* sprite = new b2ParticleSystemSprite(nullptr, system);
    draw(sprite);
    EXPECT_TRUE(engine->draws.empty());  // no particle yet

    b2ParticleDef particle;
    particle.position.Set(1, 2);
    particle.color = {255, 128, 0, 127};
    system->CreateParticle(particle);
    // The definition is used again with only the position changed, so both particles carry the
    // same colour, and one call draws them both.
    particle.position.Set(3, 4);
    system->CreateParticle(particle);
    draw(sprite);
    ASSERT_EQ(engine->draws.size(), 1u);
    const auto& d = engine->draws[0];
    EXPECT_EQ(d.program, ShaderProgram::PointSpriteProgram);
    EXPECT_EQ(d.primitive, ShaderProgram::Point);
    EXPECT_EQ(d.count, 2);
    EXPECT_EQ(d.positions(), (std::vector<float>{1, 2, 3, 4}));
    const auto* colours = d.attribute(1);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->type, ShaderProgram::DUBYTE);
    // Four bytes for each particle, passed on just as they were given: unlike the debug-draw
    // colours they are not multiplied by alpha.
    EXPECT_EQ(colours->bytes, (std::vector<uint8_t>{255, 128, 0, 127, 255, 128, 0, 127}));
    EXPECT_FLOAT_EQ(d.model[0], 30);
    auto* program = static_cast<RecordingShaderProgram*>(ShaderProgram::PointSpriteProgram);
    const int size = program->getSystemConstant(ShaderProgram::SYS_PARTICLESIZE);
    const int info = program->getSystemConstant(ShaderProgram::SYS_TEXTUREINFO);
    // A missing constant would give a negative index, so this stops the test before that index is
    // used for reading.
    ASSERT_GE(size, 0);
    ASSERT_GE(info, 0);
    // The point size is the diameter in world units, 2 * 0.25 = 0.5. The scale of 30 is in the
    // model matrix and not in this value.
    EXPECT_EQ(program->constantFloats(size), (std::vector<float>{0.5f}));
    EXPECT_EQ(program->constantFloats(info), (std::vector<float>{0, 0, 0, 0}));

    // A texture binds to unit 0 and gives the program its used share.
    TextureBase* texture = new TextureBase(nullptr);
    texture->data = new TextureData;
    texture->data->width = 30;
    texture->data->height = 20;
    texture->data->allocatedWidth = 32;
    texture->data->allocatedHeight = 64;
    sprite->setTexture(texture);
    // The sprite takes a reference of its own, so the test can release the texture right away and
    // still draw with it.
    EXPECT_EQ(texture->refCount(), 2);
    texture->unref();
    draw(sprite);
    // The used share is 30 / 32 = 0.9375 across and 20 / 64 = 0.3125 down, followed by the size of
    // one texel in each direction.
    EXPECT_EQ(program->constantFloats(info),
              (std::vector<float>{30.0f / 32, 20.0f / 64, 1.0f / 32, 1.0f / 64}));
    EXPECT_FALSE(engine->callsOf(RecordingShaderEngine::BindTexture).empty());

    // Once the world is gone the sprite draws nothing.
    world->unref();
    // The particle system belongs to the world and goes with it, so the sprite's pointer has to be
    // cleared before the next draw.
    EXPECT_EQ(sprite->particleSystem(), nullptr);
    draw(sprite);
    EXPECT_TRUE(engine->draws.empty());
    sprite->unref();
}

}  // namespace
