/*
 * Interns names as small integers in one process-wide table. The constructor feeds the seed names
 * through id(), the same path later names take, so their order in the array fixes their ids. An id
 * is also the index into names_, which makes the reverse lookup a bounds check and a read.
 */
#include "stringid.h"

#include <cstring>

// Sprite properties take ids 2..19 and easing names 20..64, in this order; the
// scene code indexes its property and easing tables by these ids.
const char* const StringId::kSeedNames[] = {
    "x", "y", "z", "rotation", "rotationX", "rotationY", "scale", "scaleX", "scaleY",
    "scaleZ", "anchorX", "anchorY", "anchorZ", "alpha", "redMultiplier",
    "greenMultiplier", "blueMultiplier", "alphaMultiplier",

    "linear",
    "inQuadratic", "outQuadratic", "inOutQuadratic", "outInQuadratic",
    "inCubic", "outCubic", "inOutCubic", "outInCubic",
    "inQuartic", "outQuartic", "inOutQuartic", "outInQuartic",
    "inQuintic", "outQuintic", "inOutQuintic", "outInQuintic",
    "inSine", "outSine", "inOutSine", "outInSine",
    "inExponential", "outExponential", "inOutExponential", "outInExponential",
    "inCircular", "outCircular", "inOutCircular", "outInCircular",
    "inElastic", "outElastic", "inOutElastic", "outInElastic",
    "inBack", "outBack", "inOutBack", "outInBack",
    "outBounce", "inBounce", "inOutBounce", "outInBounce",
    "sineToLinear", "linearToSine", "sinePulse", "sineWave",
};
const int StringId::kSeedCount = sizeof(kSeedNames) / sizeof(kSeedNames[0]);
static_assert(sizeof(StringId::kSeedNames) / sizeof(const char*) == 63, "ids 2..64");

StringId* StringId::instance() {
    // Never destroyed: objects torn down late at exit may still ask for ids.
    static StringId* s = new StringId;
    return s;
}

StringId::StringId() : next_(2) {
    // Slots 0 and 1 stay null so that names_.size() equals next_. Seed index 0 then gets id 2,
    // index 62 gets 64, and the next new name 65.
    names_.assign(2, nullptr);
    for (int i = 0; i < kSeedCount; ++i) id(kSeedNames[i]);
}

int StringId::id(std::string_view name) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    storage_.emplace_back(name);
    // The map key must view this stored copy, because the caller's text may be gone after the
    // call.
    const std::string& stored = storage_.back();
    int v = next_++;
    ids_.emplace(std::string_view(stored), v);
    names_.push_back(stored.c_str());
    return v;
}

// Null is treated as an empty name, since a string_view can't be built from null.
int StringId::id(const char* name) { return id(std::string_view(name ? name : "")); }

int StringId::id(const std::string& name) { return id(std::string_view(name)); }

const char* StringId::name(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= names_.size()) return nullptr;
    return names_[id];
}
