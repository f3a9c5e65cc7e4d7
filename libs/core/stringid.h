#pragma once
// Process-wide ids of names: equal texts give equal ids for the life of the process.
// Seeded with the sprite property names (2..19) and the easing names (20..64);
// every other name gets an id from 65 up.
#include <string>
#include <unordered_map>
#include <vector>

class StringId {
public:
    static StringId* instance();
    int id(const char* name);
    int id(const std::string& name);
    // The name of a known id, or null.
    const char* name(int id) const;

    static const char* const kSeedNames[];  // index i has id i + 2
    static const int kSeedCount;            // 63

private:
    StringId();
    std::unordered_map<std::string, int> ids_;
    std::vector<const std::string*> names_;
    int next_;
};
