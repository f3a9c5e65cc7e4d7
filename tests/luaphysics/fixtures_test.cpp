// Fixture projects for the "box2d" module: each folder under projects/ holds a
// project and, in expected.txt, exactly what it must print. The run registers
// the module's preload entry itself when the start-up bindings do not.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtureproject.h"
#include "luabinding/luaapplication.h"
#include "luabinding/physics/box2dbinder2.h"

namespace {

using testsupport::FixtureCase;

void prepare(LuaApplication* host, void*)
{
    lua_State* L = host->getLuaState();
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_getfield(L, -1, "box2d");
    const bool registered = !lua_isnil(L, -1);
    lua_pop(L, 3);
    if (!registered)
        registerBox2DBinder2(L, host->getApplication());
}

class LuaPhysicsProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaPhysicsProject, PrintsExactlyWhatIsExpected)
{
    static const luaL_Reg testhost[] = {
        {"readTarget", testsupport::readTarget},
        {nullptr, nullptr},
    };
    testsupport::FixtureRun run;
    run.projectsDir = std::filesystem::path(BRIVANE_TEST_DATA_DIR) / "projects";
    run.testhost = testhost;
    run.prepare = prepare;
    run.dumpVariable = "LUAPHYSICS_ACTUAL_DIR";
    testsupport::checkFixture(GetParam(), run);
}

const FixtureCase kFixtures[] = {
    {"module", 1, HEADLESS_OK},
    {"bodies", 1, HEADLESS_OK},
    {"shapes", 1, HEADLESS_OK},
    {"queries", 1, HEADLESS_OK},
    {"contacts", 1, HEADLESS_OK},
    {"destruction", 1, HEADLESS_OK},
    {"joints", 1, HEADLESS_OK},
    {"particles", 1, HEADLESS_OK},
    {"debugdraw", 3, HEADLESS_OK},
    {"gldraw", 1, HEADLESS_OK},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaPhysicsProject, ::testing::ValuesIn(kFixtures),
                         testsupport::fixtureName);

}  // namespace
