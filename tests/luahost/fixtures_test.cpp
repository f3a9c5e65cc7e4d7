// Fixture projects: each folder under projects/ holds a project and, in
// expected.txt, exactly what running it must print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtureproject.h"
#include "headlesshost.h"
#include "luabinding/luaapplication.h"

namespace {

using testsupport::FixtureCase;

// Runs whole Lua projects through the headless host and checks their output and final status. The
// table-driven cases go through checkFixture, while the later tests fill in a HeadlessRun
// themselves and call runHeadlessProject: one to check the prepare hook, the screen size and the
// temporary folder, the other to run every folder under examples. Those direct runs need
// headlessSetUp to succeed first.
class FixtureProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(FixtureProject, PrintsExactlyWhatIsExpected)
{
    // The module search path is the standard one, whatever the environment says.
    unsetenv("LUA_PATH");
    // Lua reads both variables when it opens the package library, so they have to be gone before
    // the run creates its state.
    unsetenv("LUA_CPATH");
    testsupport::FixtureRun run;
    run.projectsDir = std::filesystem::path(BRIVANE_TEST_DATA_DIR) / "projects";
    testsupport::checkFixture(GetParam(), run);
}

// A row with HEADLESS_LUA_ERROR passes only if the project fails that way.
const FixtureCase kFixtures[] = {
    {"print", 1, HEADLESS_OK},
    {"loaderror", 1, HEADLESS_LUA_ERROR},
    {"syntaxerror", 1, HEADLESS_LUA_ERROR},
    {"frameerror", 5, HEADLESS_LUA_ERROR},
    {"tableerror", 1, HEADLESS_LUA_ERROR},
    {"tostringerror", 1, HEADLESS_LUA_ERROR},
    {"class", 1, HEADLESS_OK},
    {"keycode", 1, HEADLESS_OK},
    {"ostimer", 5, HEADLESS_OK},
    {"zlib", 1, HEADLESS_OK},
    {"require", 1, HEADLESS_OK},
    {"iofiles", 1, HEADLESS_OK},
    {"luafiles", 1, HEADLESS_OK},
    {"startup", 1, HEADLESS_OK},
    {"stageframeerror", 4, HEADLESS_LUA_ERROR},
    {"delayedcall", 3, HEADLESS_OK},
    {"workingfolder", 1, HEADLESS_OK},
};

INSTANTIATE_TEST_SUITE_P(Projects, FixtureProject, ::testing::ValuesIn(kFixtures),
                         testsupport::fixtureName);

}  // namespace

namespace {

// Sets two globals that the test's main.lua prints in its first line; `data` must point to
// zero-terminated text.
void definePrepared(LuaApplication* host, void* data)
{
    lua_State* L = host->getLuaState();
    lua_pushinteger(L, host->getHardwareWidth());
    lua_setglobal(L, "hardwareWidth");
    lua_pushstring(L, static_cast<const char*>(data));
    lua_setglobal(L, "preparedBy");
}

TEST(HeadlessRunTest, PrepareRunsBeforeTheFirstFileWithTheScreenApplied)
{
    std::string reason;
    ASSERT_TRUE(headlessSetUp(&reason)) << reason;
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/luahost-prepare-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // fully written before the run reads it.
    std::ofstream(dir / "main.lua") << "print(preparedBy, hardwareWidth)\n"
                                       "local f = assert(io.open('|T|scratch', 'w'))\n"
                                       "f:write('x') f:close()\n"
                                       "print(io.open('|T|scratch'):read('*a'))\n";
    HeadlessRun run;
    run.projectDir = dir.string();
    run.hardwareWidth = 640;
    run.hardwareHeight = 960;
    run.prepare = definePrepared;
    // The cast is needed because the field is not const; definePrepared only reads the text.
    run.prepareData = const_cast<char*>("the test");
    run.temporaryDir = (dir / "tmp").string();
    std::filesystem::create_directory(run.temporaryDir);
    std::string output;
    EXPECT_EQ(runHeadlessProject(run, &output), HEADLESS_OK);
    // print puts a tab between its arguments; the "x" is what the script wrote through |T| and
    // read back.
    EXPECT_EQ(output, "the test\t640\nx\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "tmp" / "scratch"));  // the folder given is used
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Every example project loads and runs its frames without a Lua error.
TEST(HeadlessRunTest, ExampleProjectsRunCleanly)
{
    std::string reason;
    ASSERT_TRUE(headlessSetUp(&reason)) << reason;
    const std::filesystem::path examples = std::filesystem::path(BRIVANE_SOURCE_DIR) / "examples";
    std::error_code ec;
    int projects = 0;
    // With the error code, a missing examples folder gives an empty loop and no exception; the
    // count checked at the end then makes the test fail.
    for (const auto& entry : std::filesystem::directory_iterator(examples, ec)) {
        if (!entry.is_directory())
            continue;
        ++projects;
        HeadlessRun run;
        run.projectDir = entry.path().string();
        run.frames = 30;
        std::string output;
        // EXPECT and not ASSERT, so one failing project does not keep the others from running.
        EXPECT_EQ(runHeadlessProject(run, &output), HEADLESS_OK) << run.projectDir << ":\n" << output;
    }
    EXPECT_GT(projects, 0);
}

}  // namespace
