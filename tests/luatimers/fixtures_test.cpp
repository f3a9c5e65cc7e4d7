// Fixture projects for Timer, Matrix and MovieClip in Lua: each folder under
// projects/ holds a project and, in expected.txt, exactly what it must print.
// The clock is the run's: projects set it with testhost.setClock(seconds),
// usually from headlessFrame(n), so the next frame's timers and clips see it.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtureproject.h"

namespace {

using testsupport::FixtureCase;

class LuaTimersProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaTimersProject, PrintsExactlyWhatIsExpected)
{
    testsupport::FixtureRun run;
    run.projectsDir = std::filesystem::path(BRIVANE_TEST_DATA_DIR) / "projects";
    run.drivenClock = true;
    run.dumpVariable = "LUATIMERS_ACTUAL_DIR";
    testsupport::checkFixture(GetParam(), run);
}

const FixtureCase kFixtures[] = {
    {"timerevents", 40, HEADLESS_OK},
    {"timerhold", 30, HEADLESS_OK},
    {"timerall", 30, HEADLESS_OK},
    {"timerargs", 1, HEADLESS_OK},
    {"matrix", 1, HEADLESS_OK},
    {"movieclip", 30, HEADLESS_OK},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaTimersProject, ::testing::ValuesIn(kFixtures),
                         testsupport::fixtureName);

}  // namespace
