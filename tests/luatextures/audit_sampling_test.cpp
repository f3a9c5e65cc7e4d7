// Texture options and image variants as a project sees them on the GPU: the
// fixtures under audit_projects/ draw into render targets and read texels back,
// so a setting lost between the Lua class and the texture store shows up.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "2dsg/application.h"
#include "fixtureproject.h"
#include "luabinding/luaapplication.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<uint8_t> Pixels;

using testsupport::FixtureCase;
using testsupport::writeRgbaPng;
using testsupport::writeText;

// width x height pixels from a function of the column and row.
template <class F>
Pixels image(int width, int height, F pixel)
{
    Pixels p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixels v = pixel(x, y);
            p.insert(p.end(), v.begin(), v.end());
        }
    return p;
}

Pixels solid(int width, int height, const Pixels& value)
{
    return image(width, height, [&](int, int) { return value; });
}

void writeSamplingImages(const fs::path& dir)
{
    const Pixels red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
    // One red and one blue texel: filtering shows between them, wrap at the edges.
    ASSERT_TRUE(writeRgbaPng(dir / "two.png", 2, 1, image(2, 1, [&](int x, int) {
                                 return x == 0 ? red : blue;
                             })));
    // 4 x 4, left half red, right half blue: a region one width to the right
    // lies wholly outside the texture.
    ASSERT_TRUE(writeRgbaPng(dir / "halves.png", 4, 4, image(4, 4, [&](int x, int) {
                                 return x < 2 ? red : blue;
                             })));
    // Opaque orange beside half-transparent white: every packing keeps its own bits.
    ASSERT_TRUE(writeRgbaPng(dir / "formats.png", 2, 1, {255, 128, 0, 255, 255, 255, 255, 128}));
    // Magenta (the key colour) beside green.
    ASSERT_TRUE(writeRgbaPng(dir / "key.png", 2, 1, {255, 0, 255, 255, 0, 255, 0, 255}));
    ASSERT_TRUE(writeRgbaPng(dir / "eight.png", 8, 8, solid(8, 8, {9, 9, 9, 255})));
}

void writeScaledImages(const fs::path& dir)
{
    const Pixels red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, green = {0, 255, 0, 255};
    // Only the variant exists: its base size comes from the scale.
    ASSERT_TRUE(writeRgbaPng(dir / "hero@2x.png", 40, 20, solid(40, 20, blue)));
    // Both exist, in different colours: which one a class loads shows on the GPU.
    ASSERT_TRUE(writeRgbaPng(dir / "both.png", 15, 5, solid(15, 5, red)));
    ASSERT_TRUE(writeRgbaPng(dir / "both@2x.png", 30, 10, solid(30, 10, blue)));
    // Sheets of the variant only: one list counts unscaled pixels, the other has
    // a list of its own for the variant.
    ASSERT_TRUE(writeRgbaPng(dir / "sheet@2x.png", 32, 16, image(32, 16, [&](int x, int) {
                                 return x < 16 ? green : blue;
                             })));
    writeText(dir / "sheet.txt", "right, 8, 0, 8, 8, 0, 0, 0, 0\n");
    ASSERT_TRUE(writeRgbaPng(dir / "tiles@2x.png", 32, 16, image(32, 16, [&](int x, int) {
                                 return x < 16 ? green : blue;
                             })));
    writeText(dir / "tiles.txt", "right, 8, 0, 8, 8, 0, 0, 0, 0\n");
    writeText(dir / "tiles@2x.txt", "right, 16, 0, 16, 16, 0, 0, 0, 0\n");
}

// A 640 x 960 screen showing 320 x 480 logical units: the "@2x" files suit it.
void prepareScaled(LuaApplication* host, void*)
{
    host->setImageScales({{"@2x", 2.0f}});
    host->setLogicalDimensions(320, 480);
    host->setScaleMode(eLetterbox);
}

const luaL_Reg kTesthost[] = {
    {"readTarget", testsupport::readTarget},
    {nullptr, nullptr},
};

struct AuditCase {
    FixtureCase fixture;
    void (*writeAssets)(const fs::path& dir);
    void (*prepare)(LuaApplication* host, void* data);
};

void PrintTo(const AuditCase& c, std::ostream* os)
{
    *os << c.fixture.name;
}

class LuaTexturesGpuProject : public ::testing::TestWithParam<AuditCase> {
};

TEST_P(LuaTexturesGpuProject, PrintsExactlyWhatIsExpected)
{
    const AuditCase& c = GetParam();
    testsupport::FixtureRun run;
    run.projectsDir = fs::path(BRIVANE_TEST_DATA_DIR) / "audit_projects";
    run.scratchPrefix = "luatextures-audit";
    run.writeAssets = c.writeAssets;
    run.prepare = c.prepare;
    run.hardwareWidth = 640;
    run.hardwareHeight = 960;
    run.testhost = kTesthost;
    run.dumpVariable = "LUATEXTURES_ACTUAL_DIR";
    testsupport::checkFixture(c.fixture, run);
}

const AuditCase kCases[] = {
    {{"sampling", 1, HEADLESS_OK}, writeSamplingImages, nullptr},
    {{"scaled", 1, HEADLESS_OK}, writeScaledImages, prepareScaled},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaTexturesGpuProject, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AuditCase>& info) {
                             return std::string(info.param.fixture.name);
                         });

}  // namespace
