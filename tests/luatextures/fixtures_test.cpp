// Fixture projects for the Lua texture and bitmap classes: each folder under
// projects/ holds a main.lua and, in expected.txt, exactly what it must print.
// A run copies the folder to a scratch place and writes the images the
// project uses next to it, so the fixtures carry no image files. The global
// `testhost` lets a project read pixels of a render target back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtureproject.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<uint8_t> Pixels;

using testsupport::readFile;
using testsupport::writeRgbaPng;
using testsupport::writeText;

Pixels solid(int width, int height, Pixels value)
{
    Pixels p;
    for (int i = 0; i < width * height; ++i)
        p.insert(p.end(), value.begin(), value.end());
    return p;
}

// Every image any fixture loads.
void writeImages(const fs::path& dir)
{
    // 3 x 2: white, red at alpha 128, green / blue, clear black, a dim colour at alpha 127.
    const Pixels rgba = {255, 255, 255, 255, 255, 0, 0, 128, 0, 255, 0, 255,
                         0, 0, 255, 255, 0, 0, 0, 0, 10, 20, 30, 127};
    ASSERT_TRUE(writeRgbaPng(dir / "rgba.png", 3, 2, rgba));
    ASSERT_TRUE(writeRgbaPng(dir / "wide.png", 20, 10, solid(20, 10, {40, 80, 120, 255})));

    // 16 x 8 atlas: left square red, right square blue.
    Pixels atlas;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const Pixels red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
            const Pixels& p = x < 8 ? red : blue;
            atlas.insert(atlas.end(), p.begin(), p.end());
        }
    ASSERT_TRUE(writeRgbaPng(dir / "atlas.png", 16, 8, atlas));
    writeText(dir / "atlas.txt", "red, 0, 0, 8, 8, 0, 0, 0, 0\r\nblue, 8, 0, 8, 8, 1, 2, 3, 4\n"
                                 "red, 0, 0, 4, 4, 0, 0, 0, 0\n");
    writeText(dir / "empty.txt", "\n");

    ASSERT_TRUE(writeRgbaPng(dir / "a.png", 10, 10, solid(10, 10, {255, 255, 0, 255})));
    ASSERT_TRUE(writeRgbaPng(dir / "b.png", 6, 4, solid(6, 4, {0, 255, 255, 255})));
    ASSERT_TRUE(writeRgbaPng(dir / "huge.png", 1500, 1500, solid(1500, 1500, {1, 2, 3, 255})));

    // Damaged files: a PNG cut in half, a PNG signature before garbage, plain text.
    const std::string whole = readFile(dir / "wide.png");
    writeText(dir / "truncated.png", whole.substr(0, whole.size() / 2));
    writeText(dir / "garbage.png", whole.substr(0, 8) + std::string(200, '\x5a'));
    writeText(dir / "text.png", "not an image at all\n");
}

const luaL_Reg kTesthost[] = {
    {"readTarget", testsupport::readTarget},
    {nullptr, nullptr},
};

using testsupport::FixtureCase;

class LuaTexturesProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaTexturesProject, PrintsExactlyWhatIsExpected)
{
    testsupport::FixtureRun run;
    run.projectsDir = fs::path(BRIVANE_TEST_DATA_DIR) / "projects";
    run.scratchPrefix = "luatextures";
    run.writeAssets = writeImages;
    run.testhost = kTesthost;
    run.dumpVariable = "LUATEXTURES_ACTUAL_DIR";
    testsupport::checkFixture(GetParam(), run);
}

// The sprite benchmark's project keeps working with the classes it uses: a
// few frames with a small count load the rabbit and move the bitmaps.
TEST(LuaTexturesBenchmarkProject, RunsFramesWithoutError)
{
    testsupport::FixtureRun run;
    run.projectsDir = fs::path(BRIVANE_SOURCE_DIR) / "bench" / "bunnymark";
    run.scratchPrefix = "luatextures-bunnymark";
    run.writeAssets = [](const fs::path& dir) { writeText(dir / "count.txt", "50\n"); };
    run.hardwareWidth = 640;
    run.hardwareHeight = 960;
    run.testhost = kTesthost;
    testsupport::FixtureOutcome outcome;
    ASSERT_NO_FATAL_FAILURE(
        testsupport::runFixture(FixtureCase{"project", 40, HEADLESS_OK}, run, &outcome));
    EXPECT_EQ(outcome.result, HEADLESS_OK) << outcome.output;
    EXPECT_EQ(outcome.output, "");
}

const FixtureCase kFixtures[] = {
    {"textures", 1, HEADLESS_OK},
    {"texturepack", 1, HEADLESS_OK},
    {"rendertarget", 2, HEADLESS_OK},
    {"errors", 1, HEADLESS_OK},
    {"loaderror", 1, HEADLESS_LUA_ERROR},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaTexturesProject, ::testing::ValuesIn(kFixtures),
                         testsupport::fixtureName);

}  // namespace
