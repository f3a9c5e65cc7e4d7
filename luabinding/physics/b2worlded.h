#pragma once
// A Box2D world that is also an event dispatcher, with the listeners that turn
// the world's callbacks into Lua events and detach the Lua objects of what a
// body takes with it.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <box2d/box2d.h>

#include "libs/core/eventdispatcher.h"

class b2WorldED;
class b2DebugDraw;
class b2ParticleSystem;
struct lua_State;

class EventContactListener : public b2ContactListener {
public:
    explicit EventContactListener(b2WorldED* world) : world_(world) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    void dispatch(EventType& type, const char* field, b2Contact* contact,
                  const b2ContactImpulse* impulse);
    b2WorldED* world_;
};

class DestructionListener : public b2DestructionListener {
public:
    explicit DestructionListener(b2WorldED* world) : world_(world) {}
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;

private:
    b2WorldED* world_;
};

// What a joint of the binding keeps beside the Box2D joint: the binding's own
// type (a rope is a Box2D distance joint) and the frequency and damping ratio
// from which Box2D's stiffness and damping are computed.
struct JointExtra {
    int type = 0;
    float frequencyHz = 0;
    float dampingRatio = 0;
};

class b2WorldED : public EventDispatcher, public b2World {
public:
    explicit b2WorldED(const b2Vec2& gravity);
    ~b2WorldED() override;

    std::string luaError_;
    DestructionListener* destructionListener_;
    EventContactListener* contactListener_;
    b2DebugDraw* debugDraw_;

    // Particle systems live as long as the world.
    b2ParticleSystem* createParticleSystem(const struct b2ParticleSystemDef& def);
    const std::vector<std::unique_ptr<b2ParticleSystem>>& particleSystems() const
    {
        return particleSystems_;
    }
    void stepParticles(float dt);

    JointExtra* jointExtra(b2Joint* joint);
    JointExtra& makeJointExtra(b2Joint* joint) { return jointExtras_[joint]; }
    void forgetJoint(b2Joint* joint) { jointExtras_.erase(joint); }

    // Box2D's own lock, or a Box2D call of ours during which Lua runs: a ray
    // cast (its tree walk must not see proxies come and go), or a destruction
    // or change that ends contacts (end-contact listeners run inside it).
    bool locked() const { return IsLocked() || busy_ > 0; }
    void beginBusy() { ++busy_; }
    void endBusy() { --busy_; }

    bool stepping() const { return stepping_; }
    void setStepping(bool stepping) { stepping_ = stepping; }

    // Box2D lets a gear joint go on using the joints it was made from: before
    // one of them goes, the gears built on it go first (their Lua objects are
    // detached).
    void destroyGearsUsing(lua_State* L, b2Joint* joint);

private:
    std::vector<std::unique_ptr<b2ParticleSystem>> particleSystems_;
    std::unordered_map<b2Joint*, JointExtra> jointExtras_;
    bool stepping_ = false;
    int busy_ = 0;
};

// Marks the world busy for its lifetime (also when a Lua error unwinds it).
class BusyScope {
public:
    explicit BusyScope(b2WorldED* world) : world_(world) { world_->beginBusy(); }
    ~BusyScope() { world_->endBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    b2WorldED* world_;
};

// The event types of the contact events.
extern EventType BEGIN_CONTACT;
extern EventType END_CONTACT;
extern EventType PRE_SOLVE;
extern EventType POST_SOLVE;
