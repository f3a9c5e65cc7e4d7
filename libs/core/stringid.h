#pragma once
// Process-wide ids of names: equal texts give equal ids for the life of the process.
// Seeded with the sprite property names (2..19) and the easing names (20..64);
// every other name gets an id from 65 up.
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class StringId {
public:
    static StringId* instance();
    int id(const char* name);
    int id(const std::string& name);
    int id(std::string_view name);  // looks known names up without allocating
    // The name of a known id, or null.
    const char* name(int id) const;

    static const char* const kSeedNames[];  // index i has id i + 2
    static const int kSeedCount;            // 63

private:
    StringId();
    // Keys view into storage_, whose elements never move.
    std::unordered_map<std::string_view, int> ids_;
    std::deque<std::string> storage_;
    std::vector<const char*> names_;  // by id; null where no name
    int next_;
};
