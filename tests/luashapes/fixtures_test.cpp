// Fixture projects for the Lua classes Shape, Mesh and TileMap: each folder
// under projects/ holds a main.lua and, in expected.txt, exactly what it must
// print. The global `testhost` lets a project read texels of a render target
// back, so drawing can be checked from Lua.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtureproject.h"

namespace {

const luaL_Reg kTesthost[] = {
    {"readTarget", testsupport::readTarget},
    {nullptr, nullptr},
};

using testsupport::FixtureCase;

class LuaShapesProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaShapesProject, PrintsExactlyWhatIsExpected)
{
    testsupport::FixtureRun run;
    run.projectsDir = std::filesystem::path(BRIVANE_TEST_DATA_DIR) / "projects";
    run.testhost = kTesthost;
    run.dumpVariable = "LUASHAPES_ACTUAL_DIR";
    testsupport::checkFixture(GetParam(), run);
}

const FixtureCase kFixtures[] = {
    {"shape", 1, HEADLESS_OK},
    {"mesh", 1, HEADLESS_OK},
    {"tilemap", 1, HEADLESS_OK},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaShapesProject, ::testing::ValuesIn(kFixtures),
                         testsupport::fixtureName);

}  // namespace
