/*
 * Checks the two-way mapping between names and integer ids in the shared StringId table. Seed
 * names have fixed ids from 2 to 64, and other names get ids from 65 up that stay the same on
 * later lookups. The table is a single instance, so the tests compare later ids by range and not
 * by exact value.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "libs/core/stringid.h"

TEST(StringId, SeedsHaveFixedIds) {
    struct Case {
        const char* name;
        int id;
    } cases[] = {
        {"x", 2}, {"y", 3}, {"z", 4}, {"rotation", 5}, {"rotationX", 6}, {"rotationY", 7},
        {"scale", 8}, {"scaleX", 9}, {"scaleY", 10}, {"scaleZ", 11}, {"anchorX", 12},
        {"anchorY", 13}, {"anchorZ", 14}, {"alpha", 15}, {"redMultiplier", 16},
        {"greenMultiplier", 17}, {"blueMultiplier", 18}, {"alphaMultiplier", 19},
        {"linear", 20}, {"inQuadratic", 21}, {"outQuadratic", 22}, {"inOutQuadratic", 23},
        {"outInQuadratic", 24}, {"inCubic", 25}, {"outInQuintic", 36}, {"inSine", 37},
        {"outInSine", 40}, {"inExponential", 41}, {"inCircular", 45}, {"inElastic", 49},
        {"outInElastic", 52}, {"inBack", 53}, {"outInBack", 56}, {"outBounce", 57},
        {"inBounce", 58}, {"inOutBounce", 59}, {"outInBounce", 60}, {"sineToLinear", 61},
        {"linearToSine", 62}, {"sinePulse", 63}, {"sineWave", 64},
    };
    StringId* s = StringId::instance();
    for (const Case& c : cases) {
        EXPECT_EQ(s->id(c.name), c.id) << c.name;
        EXPECT_STREQ(s->name(c.id), c.name);
    }
    // 63 seeds starting at id 2 end at 64, which is why other names start at 65.
    ASSERT_EQ(StringId::kSeedCount, 63);
    std::set<std::string> distinct;
    for (int i = 0; i < StringId::kSeedCount; ++i) {
        distinct.insert(StringId::kSeedNames[i]);
        EXPECT_EQ(s->id(StringId::kSeedNames[i]), i + 2);
    }
    // A name listed twice would make the set smaller than the seed count.
    EXPECT_EQ(distinct.size(), 63u);
}

TEST(StringId, OtherNamesGetIdsFrom65AndKeepThem) {
    StringId* s = StringId::instance();
    int a = s->id("stringIdTestFirstName");
    int b = s->id(std::string("stringIdTestSecondName_longer_than_a_small_string"));
    EXPECT_GE(a, 65);
    EXPECT_GE(b, 65);
    EXPECT_NE(a, b);
    std::string copy = "stringIdTestFirstName";
    EXPECT_EQ(s->id(copy.c_str()), a);  // equal texts from another buffer
    EXPECT_EQ(s->id(std::string_view(copy)), a);
    EXPECT_STREQ(s->name(a), "stringIdTestFirstName");
    EXPECT_GE(s->id(""), 65);
    // A null pointer is looked up as the empty string, which has an ordinary id of its own.
    EXPECT_EQ(s->id(static_cast<const char*>(nullptr)), s->id(""));
    EXPECT_EQ(s->name(0), nullptr);
    EXPECT_EQ(s->name(1), nullptr);
    EXPECT_EQ(s->name(-5), nullptr);
    // Ids that were never given out, below the seeds or far above the last one, yield null.
    EXPECT_EQ(s->name(1 << 30), nullptr);
    // Names that are not seeds never land in 2..64, whatever their text.
    EXPECT_GE(s->id("X"), 65);
    EXPECT_GE(s->id("easeLinear"), 65);
}
