/*
 * Simulates particles held in parallel arrays that share one index: entry i of the position,
 * velocity, colour, flag, lifetime and group arrays describes particle i. Single particles and
 * shape fills both append through addOne, so the arrays keep equal lengths. DestroyParticle only
 * sets a flag; Step removes the marked particles, applies gravity, lets neighbours interact, then
 * moves what is left against the world's fixtures. Indices therefore hold between steps but may
 * shift during one.
 */
#include "particlesystem.h"

#include <algorithm>
#include <cmath>

namespace {

// Spacing of the particles a group fills, in diameters (LiquidFun's stride).
constexpr float kStride = 0.75f;
// Most grid points a group may test: a group whose box holds more fills nothing.
constexpr double kMaxGridPoints = 16.0 * b2ParticleSystem::kHardCap;

bool finite(const b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Packs a cell into one sortable value, cx in the upper 32 bits and cy in the lower 32. The
// unsigned casts stop the sign of a negative cy from spreading over cx: cell (1, -1) becomes
// 0x00000001FFFFFFFF. interact takes keys apart again by the same layout.
int64_t makeKey(int64_t cx, int64_t cy)
{
    return static_cast<int64_t>((static_cast<uint64_t>(cx) << 32) |
                                static_cast<uint32_t>(static_cast<int32_t>(cy)));
}

// With size 2 the point (3, -0.5) lies in cell (1, -1), because floor rounds toward minus
// infinity. The limits stay inside the 32-bit range with room to spare, so the neighbour offsets
// of -1 and 1 in interact cannot wrap.
int64_t cellOf(float x, float y, float size)
{
    const auto clampCell = [](float v) {
        v = std::floor(v);
        // Negated so that NaN also ends at the lower limit; converting NaN to an integer would be
        // undefined.
        if (!(v > -2.0e9f))
            v = -2.0e9f;
        if (v > 2.0e9f)
            v = 2.0e9f;
        return static_cast<int64_t>(v);
    };
    const int64_t cx = clampCell(x / size);
    const int64_t cy = clampCell(y / size);
    return makeKey(cx, cy);
}

// The first non-sensor fixture a particle's path crosses.
class PathCallback : public b2RayCastCallback {
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override
    {
        // To Box2D, -1 means to ignore this fixture and go on with the ray at its present length.
        if (fixture->IsSensor())
            return -1;
        hit = true;
        this->point = point;
        this->normal = normal;
        // Clips the ray at this hit. Fixtures are reported in no fixed order, but after clipping
        // only nearer ones follow, so the last hit stored is the closest.
        return fraction;
    }
    bool hit = false;
    b2Vec2 point{0, 0};
    b2Vec2 normal{0, 0};
};

}  // namespace

b2ParticleSystem::b2ParticleSystem(const b2ParticleSystemDef& def, b2World* world)
    : def_(def), world_(world)
{
    // The corrected radius is also written to def_, so GetDef and GetRadius agree.
    radius_ = std::isfinite(def.radius) && def.radius > 0 ? def.radius : 1.0f;
    def_.radius = radius_;
    maxCount_ = def.maxCount > 0 && def.maxCount < kHardCap ? def.maxCount : kHardCap;
}

b2ParticleSystem::~b2ParticleSystem()
{
    // Runs before anything is freed, so the callback is told while the groups and arrays still
    // exist.
    if (destroyCallback_)
        destroyCallback_(destroyData_);
    for (b2ParticleGroup* group : groups_)
        delete group;
}

b2ParticleColor* b2ParticleSystem::GetColorBuffer()
{
    // Points into the vector's own storage: adding a particle may move it, and a step may shift
    // its entries, so callers should fetch it again afterwards.
    return colors_.data();
}

uint32_t b2ParticleSystem::GetParticleFlags(int index) const
{
    return index >= 0 && index < GetParticleCount() ? flags_[index] : 0;
}

b2ParticleGroup* b2ParticleSystem::GetParticleGroup(int index) const
{
    return index >= 0 && index < GetParticleCount() ? particleGroups_[index] : nullptr;
}

// Appends to every per-particle array at once; a new per-particle array must be added here and in
// removeDead. The lock and the maximum count are left to the callers.
void b2ParticleSystem::addOne(const b2ParticleDef& def)
{
    positions_.push_back(def.position);
    velocities_.push_back(def.velocity);
    colors_.push_back(def.color);
    flags_.push_back(def.flags);
    // Negative, NaN and infinite lifetimes are all stored as 0, the value that removeDead never
    // counts down.
    lifetimes_.push_back(def.lifetime > 0 && std::isfinite(def.lifetime) ? def.lifetime : 0.0f);
    particleGroups_.push_back(def.group);
    if (def.group)
        ++def.group->count_;
}

int b2ParticleSystem::CreateParticle(const b2ParticleDef& def)
{
    if (world_ && world_->IsLocked())
        return b2_invalidParticleIndex;
    if (GetParticleCount() >= maxCount_)
        return b2_invalidParticleIndex;
    const int index = GetParticleCount();
    addOne(def);
    return index;
}

// Until the next step the particle still takes part in the particle count, its group's count and
// the maximum, and no other index moves.
void b2ParticleSystem::DestroyParticle(int index)
{
    if (index >= 0 && index < GetParticleCount())
        flags_[index] |= b2_zombieParticle;
}

b2ParticleGroup* b2ParticleSystem::CreateParticleGroup(const b2ParticleGroupDef& def)
{
    if (world_ && world_->IsLocked())
        return nullptr;
    b2ParticleGroup* group = new b2ParticleGroup;
    group->groupFlags_ = def.groupFlags;
    // Registered before filling, so the system owns the group however the fill ends. It stays
    // until the system is destroyed, even after its last particle is gone.
    groups_.push_back(group);
    if (def.shape)
        fillShape(def, group);
    return group;
}

// Edges and chains get particles along their length; other shapes get those points of a square
// grid that lie inside them. A radius of 1 gives a stride of 1.5. Filling ends early, keeping what
// was placed, once the system is full.
void b2ParticleSystem::fillShape(const b2ParticleGroupDef& def, b2ParticleGroup* group)
{
    const float stride = 2 * radius_ * kStride;
    b2Transform xf;
    xf.Set(def.position, def.angle);
    if (!finite(xf.p) || !std::isfinite(xf.q.c) || !std::isfinite(xf.q.s))
        return;
    const b2Vec2 centre = xf.p;

    b2ParticleDef particle;
    particle.flags = def.flags;
    particle.color = def.color;
    particle.lifetime = def.lifetime;
    particle.group = group;
    // Returns false when the system is full, which tells the loops to stop. The velocity is that
    // of a rigid body turning about the group's position: angular velocity 2 at arm (1, 0) adds
    // (0, 2).
    const auto place = [&](const b2Vec2& p) {
        if (GetParticleCount() >= maxCount_)
            return false;
        particle.position = p;
        const b2Vec2 arm = p - centre;
        particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, arm);
        addOne(particle);
        return true;
    };

    const b2Shape::Type type = def.shape->GetType();
    if (type == b2Shape::e_edge || type == b2Shape::e_chain) {
        // Shapes without area: particles along every edge.
        const int children = def.shape->GetChildCount();
        for (int child = 0; child < children; ++child) {
            b2EdgeShape edge;
            if (type == b2Shape::e_edge)
                edge = *static_cast<const b2EdgeShape*>(def.shape);
            else
                static_cast<const b2ChainShape*>(def.shape)->GetChildEdge(&edge, child);
            const b2Vec2 a = b2Mul(xf, edge.m_vertex1);
            const b2Vec2 b = b2Mul(xf, edge.m_vertex2);
            const float length = b2Distance(a, b);
            if (!std::isfinite(length))
                continue;
            // The last point of an edge is the first of the next one.
            const double steps = std::ceil(length / stride);
            if (!(steps <= kMaxGridPoints))
                continue;
            // A length of 4 with stride 1.5 gives 3 steps, at 0, 1.5 and 3. An edge of no length
            // gives 0 steps, so the division by length is never reached.
            for (long i = 0; i < static_cast<long>(steps); ++i) {
                if (!place(a + (static_cast<float>(i * stride) / length) * (b - a)))
                    return;
            }
        }
        return;
    }

    for (int child = 0; child < def.shape->GetChildCount(); ++child) {
        b2AABB box;
        def.shape->ComputeAABB(&box, xf, child);
        if (!finite(box.lowerBound) || !finite(box.upperBound))
            continue;
        // Snapped to the stride grid, so neighbouring groups line up.
        const double startX = std::floor(box.lowerBound.x / stride) * static_cast<double>(stride);
        const double startY = std::floor(box.lowerBound.y / stride) * static_cast<double>(stride);
        // A box from 0.2 to 4 with stride 1.5 starts at 0 and has 3 columns: 0, 1.5 and 3. The
        // counts stay in double until the limit is checked, since a huge one would not fit in a
        // long.
        const double columns = std::ceil((box.upperBound.x - startX) / stride);
        const double rows = std::ceil((box.upperBound.y - startY) / stride);
        // A box far larger than any system could fill is refused outright.
        if (!(columns * rows <= kMaxGridPoints))
            continue;
        for (long row = 0; row < static_cast<long>(rows); ++row) {
            for (long column = 0; column < static_cast<long>(columns); ++column) {
                const b2Vec2 p(static_cast<float>(startX + column * static_cast<double>(stride)),
                               static_cast<float>(startY + row * static_cast<double>(stride)));
                // A point outside the shape is just skipped; the return is reached only when place
                // finds the system full.
                if (p.x < box.upperBound.x && p.y < box.upperBound.y &&
                    def.shape->TestPoint(xf, p) && !place(p))
                    return;
            }
        }
    }
}

void b2ParticleSystem::Step(float dt)
{
    // interact divides by dt, so zero must not pass. A refused step changes nothing, not even
    // lifetimes or marked particles.
    if (!(dt > 0) || !std::isfinite(dt))
        return;
    removeDead(dt);
    if (positions_.empty())
        return;
    const b2Vec2 gravity = world_ ? world_->GetGravity() : b2Vec2(0, 0);
    for (size_t i = 0; i < positions_.size(); ++i) {
        if (!(flags_[i] & b2_wallParticle))
            velocities_[i] += dt * gravity;
    }
    interact(dt);
    move(dt);
}

// Compacts all arrays in one pass: kept is the next slot to write and never runs ahead of i. If
// particle 1 of 0 to 3 is dead, 2 moves to slot 1 and 3 to slot 2.
void b2ParticleSystem::removeDead(float dt)
{
    size_t kept = 0;
    for (size_t i = 0; i < positions_.size(); ++i) {
        bool dead = (flags_[i] & b2_zombieParticle) != 0;
        if (!dead && lifetimes_[i] > 0 && def_.destroyByAge) {
            lifetimes_[i] -= dt;
            // A lifetime that reaches exactly 0 must end in this same step, because a stored 0
            // would mean forever.
            if (lifetimes_[i] <= 0)
                dead = true;
        }
        if (dead) {
            if (particleGroups_[i])
                --particleGroups_[i]->count_;
            continue;
        }
        if (kept != i) {
            positions_[kept] = positions_[i];
            velocities_[kept] = velocities_[i];
            colors_[kept] = colors_[i];
            flags_[kept] = flags_[i];
            lifetimes_[kept] = lifetimes_[i];
            particleGroups_[kept] = particleGroups_[i];
        }
        ++kept;
    }
    positions_.resize(kept);
    velocities_.resize(kept);
    colors_.resize(kept);
    flags_.resize(kept);
    lifetimes_.resize(kept);
    particleGroups_.resize(kept);
}

// Sorts particles by grid cell. Cells are one diameter wide, so whatever is close enough to touch
// a particle lies in its own cell or the eight around it.
void b2ParticleSystem::interact(float dt)
{
    const float diameter = 2 * radius_;
    const int count = GetParticleCount();
    std::vector<int64_t> keys(count);
    cellOrder_.clear();
    for (int i = 0; i < count; ++i) {
        // Particles without a finite position stay out of cellOrder_, so they meet no neighbour
        // and their unset key is never read.
        if (!finite(positions_[i]))
            continue;
        keys[i] = cellOf(positions_[i].x, positions_[i].y, diameter);
        cellOrder_.push_back(i);
    }
    // lower_bound below relies on the key order. Breaking ties by index fixes the order of pairs,
    // which matters because each pair changes velocities that later pairs read.
    std::sort(cellOrder_.begin(), cellOrder_.end(), [&](int a, int b) {
        return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
    });

    // The push is a change of velocity, hence the division by dt. Strength 0.05, diameter 2 and a
    // step of 1/60 give 6; at half overlap the pair shares 3, so two free particles get 1.5 each.
    const float pressure = def_.pressureStrength * diameter / dt;
    const float damping = std::min(std::max(def_.dampingStrength, 0.0f), 1.0f);
    const float viscous = std::min(std::max(def_.viscousStrength, 0.0f), 1.0f);
    const float mixing = std::min(std::max(def_.colorMixingStrength, 0.0f), 1.0f);

    const auto pair = [&](int i, int j) {
        const b2Vec2 d = positions_[j] - positions_[i];
        const float distance2 = d.LengthSquared();
        if (distance2 >= diameter * diameter)
            return;
        const float distance = std::sqrt(distance2);
        // Particles at the same spot have no direction between them, so they are parted
        // vertically.
        const b2Vec2 n = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(0, 1);
        // The weight is 1 at the same spot and falls to 0 at one diameter.
        const float w = 1 - distance / diameter;
        const bool wallI = (flags_[i] & b2_wallParticle) != 0;
        const bool wallJ = (flags_[j] & b2_wallParticle) != 0;
        // Share of each side in a change; walls take none.
        const float shareI = wallI ? 0.0f : (wallJ ? 1.0f : 0.5f);
        const float shareJ = wallJ ? 0.0f : (wallI ? 1.0f : 0.5f);

        b2Vec2 push = (pressure * w) * n;
        const b2Vec2 relative = velocities_[j] - velocities_[i];
        const float approach = b2Dot(relative, n);
        // approach is negative here, so subtracting it strengthens the push. With damping and w at
        // most 1, this term can stop the approach but not reverse it.
        if (approach < 0)
            push -= (damping * w * approach) * n;
        velocities_[i] -= shareI * push;
        velocities_[j] += shareJ * push;

        // One viscous particle is enough here, while colour mixing needs the flag on both.
        // relative was taken before the push above.
        if ((flags_[i] & b2_viscousParticle) || (flags_[j] & b2_viscousParticle)) {
            const b2Vec2 v = (viscous * w) * relative;
            velocities_[i] += shareI * v;
            velocities_[j] -= shareJ * v;
        }
        if ((flags_[i] & b2_colorMixingParticle) && (flags_[j] & b2_colorMixingParticle)) {
            b2ParticleColor& a = colors_[i];
            b2ParticleColor& b = colors_[j];
            const float k = 0.5f * mixing * w;
            const auto mix = [k](uint8_t& x, uint8_t& y) {
                // What one channel gains the other loses, so their sum is kept. With k 0.25,
                // values 100 and 200 become 125 and 175; k is at most 0.5, so they never cross.
                const int delta = static_cast<int>((y - x) * k);
                x = static_cast<uint8_t>(x + delta);
                y = static_cast<uint8_t>(y - delta);
            };
            mix(a.r, b.r);
            mix(a.g, b.g);
            mix(a.b, b.b);
            mix(a.a, b.a);
        }
    };

    const int64_t offsets[3] = {-1, 0, 1};
    for (int i : cellOrder_) {
        const int64_t cx = keys[i] >> 32;
        // Going through a signed 32-bit value restores the sign of a negative cy.
        const int64_t cy = static_cast<int32_t>(static_cast<uint32_t>(keys[i]));
        for (int64_t dx : offsets) {
            for (int64_t dy : offsets) {
                const int64_t key = makeKey(cx + dx, cy + dy);
                auto it = std::lower_bound(cellOrder_.begin(), cellOrder_.end(), key,
                                           [&](int a, int64_t k) { return keys[a] < k; });
                for (; it != cellOrder_.end() && keys[*it] == key; ++it) {
                    // Each pair is found from both sides; taking it only from the lower index
                    // applies it once and keeps a particle from meeting itself.
                    if (*it > i)
                        pair(i, *it);
                }
            }
        }
    }
}

void b2ParticleSystem::move(float dt)
{
    for (size_t i = 0; i < positions_.size(); ++i) {
        if (flags_[i] & b2_wallParticle) {
            // Clears whatever velocity the wall was created with or given since.
            velocities_[i].SetZero();
            continue;
        }
        const b2Vec2 from = positions_[i];
        const b2Vec2 to = from + dt * velocities_[i];
        if (!finite(from) || !finite(to))
            continue;
        // Box2D expects a ray of some length, so a particle at rest skips the cast.
        if (world_ && (to - from).LengthSquared() > 0) {
            PathCallback path;
            world_->RayCast(&path, from, to);
            if (path.hit) {
                // Held slightly off the surface so that the next ray starts outside it. The rest
                // of this step's movement is dropped.
                positions_[i] = path.point + b2_linearSlop * path.normal;
                const float into = b2Dot(velocities_[i], path.normal);
                // Only the part into the surface goes, so the particle can slide: velocity (3, -4)
                // on normal (0, 1) becomes (3, 0).
                if (into < 0)
                    velocities_[i] -= into * path.normal;
                continue;
            }
        }
        positions_[i] = to;
    }
}
