#pragma once
// Particle systems over a Box2D world: the interface the physics binding calls
// (systems, particles, groups, position and colour buffers, one step per world
// step), with a deliberately simple model of our own:
//
// - Particles are points of the system's radius with a position, a velocity, a
//   colour, flags, a group and a lifetime (0: forever).
// - Each step: particles flagged as zombies and those whose lifetime ran out
//   (with destroyByAge) are removed, the rest keep their order; wall particles
//   stay where they are; every other particle gets the world's gravity, then
//   neighbours closer than one diameter push each other apart (pressure),
//   lose approaching speed (damping), share velocity when viscous and share
//   colour when colour-mixing; finally each moves along its velocity and stops
//   at the first non-sensor fixture its path crosses (found by a world ray
//   cast), losing the part of its velocity that points into the surface.
// - Fixtures are obstacles only: particles never push bodies, and the listener
//   and filter flags are kept but call nothing.
// - A system holds at most maxCount particles (a hard cap when maxCount is 0);
//   past it CreateParticle answers b2_invalidParticleIndex and groups stop
//   filling; a group whose bounding box holds more than 16 times the hard cap
//   of grid points fills nothing.
#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

class b2ParticleGroup;

// The version of the particle interface this layer provides, as LiquidFun
// reports its own.
constexpr b2Version b2_liquidFunVersion = {1, 0, 0};
constexpr const char* b2_liquidFunVersionString = "LiquidFun 1.0.0";

enum b2ParticleFlag : uint32_t {
    b2_waterParticle = 0,
    b2_zombieParticle = 1 << 1,
    b2_wallParticle = 1 << 2,
    b2_springParticle = 1 << 3,
    b2_elasticParticle = 1 << 4,
    b2_viscousParticle = 1 << 5,
    b2_powderParticle = 1 << 6,
    b2_tensileParticle = 1 << 7,
    b2_colorMixingParticle = 1 << 8,
    b2_destructionListenerParticle = 1 << 9,
    b2_barrierParticle = 1 << 10,
    b2_staticPressureParticle = 1 << 11,
    b2_reactiveParticle = 1 << 12,
    b2_repulsiveParticle = 1 << 13,
    b2_fixtureContactListenerParticle = 1 << 14,
    b2_particleContactListenerParticle = 1 << 15,
    b2_fixtureContactFilterParticle = 1 << 16,
    b2_particleContactFilterParticle = 1 << 17,
};

constexpr int b2_invalidParticleIndex = -1;

struct b2ParticleColor {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct b2ParticleSystemDef {
    float pressureStrength = 0.05f;
    float dampingStrength = 1.0f;
    float elasticStrength = 0.25f;
    float springStrength = 0.25f;
    float viscousStrength = 0.25f;
    float surfaceTensionPressureStrength = 0.2f;
    float surfaceTensionNormalStrength = 0.2f;
    float repulsiveStrength = 1.0f;
    float powderStrength = 0.5f;
    float ejectionStrength = 0.5f;
    float staticPressureStrength = 0.2f;
    float staticPressureRelaxation = 0.2f;
    int staticPressureIterations = 8;
    float colorMixingStrength = 0.5f;
    bool destroyByAge = true;
    float lifetimeGranularity = 1.0f / 60.0f;
    float radius = 1.0f;  // world units; a value that is not finite and positive becomes 1
    int maxCount = 0;     // 0: the hard cap
};

struct b2ParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0, 0};
    b2Vec2 velocity{0, 0};
    b2ParticleColor color;
    float lifetime = 0;  // seconds; 0 or less: forever
    b2ParticleGroup* group = nullptr;
};

struct b2ParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    b2ParticleColor color;
    float strength = 1;
    const b2Shape* shape = nullptr;  // filled, placed at position and angle
    float lifetime = 0;
};

class b2ParticleGroup {
public:
    int GetParticleCount() const { return count_; }
    uint32_t GetGroupFlags() const { return groupFlags_; }

private:
    friend class b2ParticleSystem;
    int count_ = 0;
    uint32_t groupFlags_ = 0;
};

class b2ParticleSystem {
public:
    // Most particles of any one system.
    static constexpr int kHardCap = 1 << 18;

    b2ParticleSystem(const b2ParticleSystemDef& def, b2World* world);
    ~b2ParticleSystem();
    b2ParticleSystem(const b2ParticleSystem&) = delete;
    b2ParticleSystem& operator=(const b2ParticleSystem&) = delete;

    // The index of the new particle, or b2_invalidParticleIndex while the world
    // is locked or the system is full.
    int CreateParticle(const b2ParticleDef& def);
    // Marks the particle; the next step removes it. Out-of-range indices are
    // ignored.
    void DestroyParticle(int index);
    // Null while the world is locked; otherwise a group (possibly of no
    // particle) owned by the system.
    b2ParticleGroup* CreateParticleGroup(const b2ParticleGroupDef& def);

    void Step(float dt);
    bool IsLocked() const { return world_ && world_->IsLocked(); }

    int GetParticleCount() const { return static_cast<int>(positions_.size()); }
    int GetMaxParticleCount() const { return maxCount_; }
    float GetRadius() const { return radius_; }
    const b2ParticleSystemDef& GetDef() const { return def_; }
    b2Vec2* GetPositionBuffer() { return positions_.data(); }
    b2Vec2* GetVelocityBuffer() { return velocities_.data(); }
    // Made on first request (LiquidFun allocates it lazily too).
    b2ParticleColor* GetColorBuffer();
    uint32_t GetParticleFlags(int index) const;
    b2ParticleGroup* GetParticleGroup(int index) const;
    int GetGroupCount() const { return static_cast<int>(groups_.size()); }

    // Called from the destructor, so a drawing sprite can forget the system.
    void SetDestroyCallback(void (*callback)(void* data), void* data)
    {
        destroyCallback_ = callback;
        destroyData_ = data;
    }

private:
    void removeDead(float dt);
    void interact(float dt);
    void move(float dt);
    void fillShape(const b2ParticleGroupDef& def, b2ParticleGroup* group);
    void addOne(const b2ParticleDef& def);

    b2ParticleSystemDef def_;
    b2World* world_;
    float radius_;
    int maxCount_;
    std::vector<b2Vec2> positions_;
    std::vector<b2Vec2> velocities_;
    std::vector<b2ParticleColor> colors_;
    std::vector<uint32_t> flags_;
    std::vector<float> lifetimes_;  // seconds left; 0: forever
    std::vector<b2ParticleGroup*> particleGroups_;
    std::vector<b2ParticleGroup*> groups_;  // owned
    std::vector<int> cellOrder_;            // scratch of the neighbour search
    void (*destroyCallback_)(void*) = nullptr;
    void* destroyData_ = nullptr;
};
