// The particle layer over a Box2D world.
#include <gtest/gtest.h>

#include <cmath>

#include "luabinding/physics/particlesystem.h"

namespace {

// Sets just the position and flags and leaves the rest at the library's defaults, so a test that
// needs a colour or a lifetime sets it on the returned copy.
b2ParticleDef particleAt(float x, float y, uint32_t flags = 0)
{
    b2ParticleDef def;
    def.position.Set(x, y);
    def.flags = flags;
    return def;
}

// Destruction has two phases: DestroyParticle marks the particle as a zombie, and the next Step
// removes it and closes the gap. An index therefore names the same particle only until the next
// step.
TEST(ParticleSystem, IndicesCountUpAndDestroyedParticlesGoAtTheNextStep)
{
    b2World world(b2Vec2(0, 0));
    b2ParticleSystem system(b2ParticleSystemDef(), &world);
    EXPECT_EQ(system.CreateParticle(particleAt(0, 0)), 0);
    EXPECT_EQ(system.CreateParticle(particleAt(10, 0)), 1);
    EXPECT_EQ(system.CreateParticle(particleAt(20, 0)), 2);
    system.DestroyParticle(1);
    system.DestroyParticle(7);   // ignored
    system.DestroyParticle(-1);  // ignored
    EXPECT_EQ(system.GetParticleCount(), 3);
    EXPECT_TRUE(system.GetParticleFlags(1) & b2_zombieParticle);
    system.Step(1.0f / 60);
    ASSERT_EQ(system.GetParticleCount(), 2);
    // The survivors keep their order.
    EXPECT_FLOAT_EQ(system.GetPositionBuffer()[0].x, 0);
    // The particle made as index 2 now sits at index 1, so an index kept from before the step
    // would point past the end.
    EXPECT_FLOAT_EQ(system.GetPositionBuffer()[1].x, 20);
    // New particles go to the end of the compacted buffer, so index 2 is handed out a second time.
    EXPECT_EQ(system.CreateParticle(particleAt(30, 0)), 2);
}

TEST(ParticleSystem, FallsUnderGravityAndRestsOnFixtures)
{
    // Gravity is positive along y, so falling means growing y, and the ground at y = 5 lies below
    // the particles.
    b2World world(b2Vec2(0, 10));
    b2BodyDef groundDef;
    groundDef.position.Set(0, 5);
    b2Body* ground = world.CreateBody(&groundDef);
    b2PolygonShape box;
    box.SetAsBox(10, 0.5f);
    ground->CreateFixture(&box, 0);

    b2ParticleSystem system(b2ParticleSystemDef(), &world);
    system.CreateParticle(particleAt(-5, 0));
    system.CreateParticle(particleAt(50, 0));  // beside the ground: falls freely
    // 120 steps make two seconds. The world itself is not stepped, so the particle system has to
    // apply the world's gravity and collide with its fixtures in its own Step.
    for (int i = 0; i < 120; ++i)
        system.Step(1.0f / 60);
    // For the free particle, n = 120 gives about 20.17 where the exact g t^2 / 2 gives 20, so the
    // check below also pins the order of integration: velocity first, then position.
    const b2Vec2* p = system.GetPositionBuffer();
    // Resting on the top face at y = 4.5, just above it.
    EXPECT_NEAR(p[0].y, 4.5f, 0.02f);
    // Smaller y is higher up, so this demands that the particle has not sunk into the face.
    EXPECT_LT(p[0].y, 4.5f);
    EXPECT_NEAR(system.GetVelocityBuffer()[0].y, 0, 0.5f);
    // Semi-implicit Euler: y = g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(p[1].y, 10.0f / 3600 * 120 * 121 / 2, 0.01f);
}

TEST(ParticleSystem, SensorsAndWallsDoNotStopOrMove)
{
    b2World world(b2Vec2(0, 10));
    const b2BodyDef bodyDef;
    b2Body* body = world.CreateBody(&bodyDef);
    b2PolygonShape box;
    // Shifted by 2 along y, the sensor fills y from 1.5 to 2.5, right below both particles.
    box.SetAsBox(10, 0.5f, b2Vec2(0, 2), 0);
    b2FixtureDef sensor;
    sensor.shape = &box;
    sensor.isSensor = true;
    body->CreateFixture(&sensor);
    b2ParticleSystem system(b2ParticleSystemDef(), &world);
    system.CreateParticle(particleAt(0, 0));
    system.CreateParticle(particleAt(5, 0, b2_wallParticle));
    for (int i = 0; i < 60; ++i)
        system.Step(1.0f / 60);
    // Free fall over 60 steps gives 10 / 3600 * 60 * 61 / 2, about 5.08. A particle held up by the
    // sensor would have stopped near 1.5, so 4 tells the two apart.
    EXPECT_GT(system.GetPositionBuffer()[0].y, 4.0f);
    EXPECT_FLOAT_EQ(system.GetPositionBuffer()[1].y, 0);
    EXPECT_FLOAT_EQ(system.GetPositionBuffer()[1].x, 5);
}

TEST(ParticleSystem, OverlappingParticlesPushApartAndMixColours)
{
    b2World world(b2Vec2(0, 0));
    b2ParticleSystem system(b2ParticleSystemDef(), &world);
    b2ParticleDef a = particleAt(0, 0, b2_colorMixingParticle);
    a.color = {255, 0, 0, 255};
    // Half a unit between centres is an overlap at the default radius, while the five units used
    // further down are not.
    b2ParticleDef b = particleAt(0.5f, 0, b2_colorMixingParticle);
    b.color = {0, 0, 255, 255};
    system.CreateParticle(a);
    system.CreateParticle(b);
    system.Step(1.0f / 60);
    const b2Vec2* p = system.GetPositionBuffer();
    EXPECT_LT(p[0].x, 0);
    EXPECT_GT(p[1].x, 0.5f);
    EXPECT_NEAR(p[0].x + p[1].x, 0.5f, 1e-4f);  // symmetric
    const b2ParticleColor* c = system.GetColorBuffer();
    EXPECT_LT(c[0].r, 255);
    EXPECT_GT(c[0].b, 0);
    // What one particle loses in red the other gains. The channels are promoted to int before the
    // addition, so the sum cannot wrap.
    EXPECT_EQ(c[0].r + c[1].r, 255);
    // Far apart nothing happens.
    b2ParticleSystem apart(b2ParticleSystemDef(), &world);
    apart.CreateParticle(particleAt(0, 0));
    apart.CreateParticle(particleAt(5, 0));
    apart.Step(1.0f / 60);
    EXPECT_FLOAT_EQ(apart.GetPositionBuffer()[0].x, 0);
    EXPECT_FLOAT_EQ(apart.GetPositionBuffer()[1].x, 5);
}

TEST(ParticleSystem, GroupsFillTheirShapeOnAGrid)
{
    b2World world(b2Vec2(0, 0));
    b2ParticleSystemDef def;
    def.radius = 0.5f;  // stride 0.75
    b2ParticleSystem system(def, &world);
    b2PolygonShape box;
    box.SetAsBox(1.5f, 1.5f);
    b2ParticleGroupDef group;
    group.shape = &box;
    // The box now spans 8.5 to 11.5 on both axes. Grid points lie at multiples of 0.75, so 9,
    // 9.75, 10.5 and 11.25 fall inside, and 8.25 is just outside.
    group.position.Set(10, 10);
    group.color = {1, 2, 3, 4};
    group.linearVelocity.Set(2, 0);
    group.flags = b2_waterParticle;
    b2ParticleGroup* made = system.CreateParticleGroup(group);
    ASSERT_NE(made, nullptr);
    // Grid lines from 8.25 to 11.25 within (8.5, 11.5): 4 x 4 points.
    EXPECT_EQ(made->GetParticleCount(), 16);
    EXPECT_EQ(system.GetParticleCount(), 16);
    for (int i = 0; i < system.GetParticleCount(); ++i) {
        const b2Vec2& p = system.GetPositionBuffer()[i];
        // The shape is in the group's local space, so the check needs the same shift to (10, 10).
        EXPECT_TRUE(box.TestPoint(b2Transform(b2Vec2(10, 10), b2Rot(0)), p));
        EXPECT_EQ(system.GetParticleGroup(i), made);
        EXPECT_EQ(system.GetColorBuffer()[i].b, 3);
        EXPECT_FLOAT_EQ(system.GetVelocityBuffer()[i].x, 2);
    }
    system.DestroyParticle(0);
    system.Step(1.0f / 60);
    EXPECT_EQ(made->GetParticleCount(), 15);

    // Shapes without area get particles along their edges.
    b2EdgeShape edge;
    // Points are laid every 0.75 from the first vertex and the end at 3 gets none, so there are 3
    // / 0.75 = 4.
    edge.SetTwoSided(b2Vec2(0, 0), b2Vec2(3, 0));
    b2ParticleGroupDef line;
    line.shape = &edge;
    EXPECT_EQ(system.CreateParticleGroup(line)->GetParticleCount(), 4);  // 0, .75, 1.5, 2.25
    // A rotating group gets the velocity of its turn.
    b2CircleShape disc;
    disc.m_radius = 1;
    b2ParticleGroupDef spin;
    spin.shape = &disc;
    // Turning at rate w gives a point (x, y) the velocity (-w y, w x); with w = 1 that is simply
    // (-y, x).
    spin.angularVelocity = 1;
    // A fresh system keeps the earlier particles out of the loop, and without a step the loop sees
    // the initial velocities.
    b2ParticleSystem spinning(def, &world);
    spinning.CreateParticleGroup(spin);
    for (int i = 0; i < spinning.GetParticleCount(); ++i) {
        const b2Vec2& p = spinning.GetPositionBuffer()[i];
        const b2Vec2& v = spinning.GetVelocityBuffer()[i];
        EXPECT_FLOAT_EQ(v.x, -p.y);
        EXPECT_FLOAT_EQ(v.y, p.x);
    }
}

TEST(ParticleSystem, LifetimesRunOutWhenDestroyByAge)
{
    b2World world(b2Vec2(0, 0));
    b2ParticleDef def = particleAt(0, 0);
    // Half a second is 30 steps of 1/60. Both particles must exist after 29 steps and the aged one
    // must be gone after 31; step 30 is left unchecked because rounding may shift the end.
    def.lifetime = 0.5f;
    b2ParticleSystem aging(b2ParticleSystemDef(), &world);
    aging.CreateParticle(def);
    aging.CreateParticle(particleAt(3, 0));
    for (int i = 0; i < 29; ++i)
        aging.Step(1.0f / 60);
    EXPECT_EQ(aging.GetParticleCount(), 2);
    for (int i = 0; i < 2; ++i)
        aging.Step(1.0f / 60);
    EXPECT_EQ(aging.GetParticleCount(), 1);

    b2ParticleSystemDef keep;
    keep.destroyByAge = false;
    b2ParticleSystem ageless(keep, &world);
    ageless.CreateParticle(def);
    // A full second is twice the lifetime, yet the particle stays because ageing does not destroy
    // here.
    for (int i = 0; i < 60; ++i)
        ageless.Step(1.0f / 60);
    EXPECT_EQ(ageless.GetParticleCount(), 1);
}

TEST(ParticleSystem, CapacityAndBadInputAreRefusedWithoutHarm)
{
    b2World world(b2Vec2(0, 10));
    b2ParticleSystemDef def;
    // The loop below fills the system, so both later attempts find it full: a single particle
    // reports the invalid index, while a group still comes back as an object, with no particles in
    // it.
    def.maxCount = 3;
    def.radius = 0.01f;
    b2ParticleSystem system(def, &world);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(system.CreateParticle(particleAt(i, 0)), i);
    EXPECT_EQ(system.CreateParticle(particleAt(9, 0)), b2_invalidParticleIndex);
    // A huge group stops at the cap instead of filling forever.
    b2PolygonShape huge;
    huge.SetAsBox(1e6f, 1e6f);
    b2ParticleGroupDef group;
    group.shape = &huge;
    EXPECT_EQ(system.CreateParticleGroup(group)->GetParticleCount(), 0);
    EXPECT_EQ(system.GetParticleCount(), 3);
    // With room left, a box of far more grid points than any system holds
    // fills nothing, at once.
    b2ParticleSystemDef roomy;
    // The stride is 1.5 times the radius, 0.015 here, so a box 2e6 wide has about 1.3e8 grid lines
    // per axis.
    roomy.radius = 0.01f;
    b2ParticleSystem fresh(roomy, &world);
    EXPECT_EQ(fresh.CreateParticleGroup(group)->GetParticleCount(), 0);
    b2EdgeShape longEdge;
    longEdge.SetTwoSided(b2Vec2(-1e9f, 0), b2Vec2(1e9f, 0));
    group.shape = &longEdge;
    EXPECT_EQ(fresh.CreateParticleGroup(group)->GetParticleCount(), 0);

    b2ParticleSystemDef bad;
    bad.radius = std::nanf("");
    // NaN fails every ordered comparison, so a plain test for "<= 0" would let it through; it
    // needs the same fallback to 1 as the negative radius below.
    EXPECT_EQ(b2ParticleSystem(bad, &world).GetRadius(), 1.0f);
    bad.radius = -2;
    EXPECT_EQ(b2ParticleSystem(bad, &world).GetRadius(), 1.0f);

    // NaN positions neither crash nor disturb the others.
    b2ParticleSystem mixed(b2ParticleSystemDef(), &world);
    mixed.CreateParticle(particleAt(std::nanf(""), 0));
    mixed.CreateParticle(particleAt(0, 0));
    mixed.CreateParticle(particleAt(1e30f, 1e30f));
    mixed.Step(1.0f / 60);
    // A NaN or negative time step changes nothing, so particle 1 ends with the fall of the one
    // real step, 10 / 3600. The odd particles are kept too, which leaves the indices as they were.
    mixed.Step(std::nanf(""));
    mixed.Step(-1);
    EXPECT_EQ(mixed.GetParticleCount(), 3);
    EXPECT_NEAR(mixed.GetPositionBuffer()[1].y, 10.0f / 3600, 1e-6f);
}

// Tries to create a particle and a group from inside the world's step, when the world is locked,
// and keeps the results for the test to check afterwards.
class LockingListener : public b2ContactListener {
public:
    void BeginContact(b2Contact*) override
    {
        index = system->CreateParticle(particleAt(0, 0));
        b2CircleShape disc;
        disc.m_radius = 1;
        b2ParticleGroupDef def;
        def.shape = &disc;
        group = system->CreateParticleGroup(def);
        locked = system->IsLocked();
        ++calls;
    }
    b2ParticleSystem* system = nullptr;
    int index = 0;
    // Starts as a non-null marker that is never dereferenced, just as index starts at a valid 0,
    // so the refusals checked later must really have been written by the callback.
    b2ParticleGroup* group = reinterpret_cast<b2ParticleGroup*>(1);
    bool locked = false;
    int calls = 0;
};

TEST(ParticleSystem, NothingIsMadeWhileTheWorldIsLocked)
{
    b2World world(b2Vec2(0, 10));
    b2ParticleSystem system(b2ParticleSystemDef(), &world);
    LockingListener listener;
    listener.system = &system;
    world.SetContactListener(&listener);
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    b2PolygonShape box;
    box.SetAsBox(5, 0.5f);
    ground->CreateFixture(&box, 0);
    b2BodyDef ballDef;
    ballDef.type = b2_dynamicBody;
    // The ball's lowest point is at -1 and the ground's top at -0.5. Falling that half unit takes
    // about 19 steps, well inside the limit of 60.
    ballDef.position.Set(0, -1.5f);
    b2Body* ball = world.CreateBody(&ballDef);
    b2CircleShape disc;
    disc.m_radius = 0.5f;
    ball->CreateFixture(&disc, 1);
    for (int i = 0; i < 60 && listener.calls == 0; ++i)
        world.Step(1.0f / 60, 8, 3);
    ASSERT_GT(listener.calls, 0);
    EXPECT_TRUE(listener.locked);
    EXPECT_EQ(listener.index, b2_invalidParticleIndex);
    EXPECT_EQ(listener.group, nullptr);
    EXPECT_EQ(system.GetParticleCount(), 0);
    // The lock is tied to the world's step and is gone once that returns.
    EXPECT_FALSE(system.IsLocked());
}

TEST(ParticleSystem, TellsItsOwnerWhenItGoes)
{
    b2World world(b2Vec2(0, 0));
    bool gone = false;
    {
        b2ParticleSystem system(b2ParticleSystemDef(), &world);
        // The lambda captures nothing, so it converts to a plain function pointer; the flag
        // reaches it through the data pointer and must outlive the system.
        system.SetDestroyCallback([](void* data) { *static_cast<bool*>(data) = true; }, &gone);
    }
    EXPECT_TRUE(gone);
}

}  // namespace

TEST(ParticleSystem, ReportsTheVersionOfItsInterface)
{
    EXPECT_EQ(b2_liquidFunVersion.major, 1);
    EXPECT_EQ(b2_liquidFunVersion.minor, 0);
    EXPECT_EQ(b2_liquidFunVersion.revision, 0);
    EXPECT_STREQ(b2_liquidFunVersionString, "LiquidFun 1.0.0");
}
