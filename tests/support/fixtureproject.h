#pragma once
// Runs Lua fixture projects: a folder holding a main.lua and, in expected.txt,
// exactly what the project must print, run in the headless host.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <lua.hpp>

#include "headlesshost.h"
#include "testfiles.h"

class LuaApplication;

namespace testsupport {

struct FixtureCase {
    const char* name;
    int frames;
    HeadlessResult result;
};

// Names a case in listings and failures instead of a dump of its bytes.
void PrintTo(const FixtureCase& c, std::ostream* os);
// The test name of a case: its folder's name.
std::string fixtureName(const ::testing::TestParamInfo<FixtureCase>& info);

struct FixtureRun {
    // The folder holding one folder per fixture.
    std::filesystem::path projectsDir;
    // Runs a fresh copy of the fixture in the temporary folder, named
    // "<scratchPrefix>-<pid>-<fixture>" and removed afterwards; null: in place.
    const char* scratchPrefix = nullptr;
    // Writes what the project uses into the copy before it runs.
    std::function<void(const std::filesystem::path& dir)> writeAssets;
    // The screen the host reports; 0: the host's default.
    int hardwareWidth = 0, hardwareHeight = 0;
    // The clock starts at 0 and moves only by testhost.setClock(seconds).
    bool drivenClock = false;
    // Functions added to the global table `testhost` before the first file
    // loads (a list closed by {nullptr, nullptr}).
    const luaL_Reg* testhost = nullptr;
    // Called after the host's own start-up and the `testhost` table, before
    // the first file loads; `data` is null.
    void (*prepare)(LuaApplication* host, void* data) = nullptr;
    // The environment variable that names a folder where each run's output
    // is written as "<fixture>.txt" (for refreshing expected.txt by hand).
    const char* dumpVariable = nullptr;
};

struct FixtureOutcome {
    HeadlessResult result = HEADLESS_SETUP_ERROR;
    std::string output;
    std::string expected;  // the fixture's expected.txt
};

// headlessSetUp as an assertion, with its reason.
::testing::AssertionResult headlessReady();

// Runs one fixture; fails fatally when the host cannot be set up.
void runFixture(const FixtureCase& c, const FixtureRun& run, FixtureOutcome* outcome);
// Runs one fixture and expects the case's result and exactly the output of
// its expected.txt.
void checkFixture(const FixtureCase& c, const FixtureRun& run);

// testhost.readTarget(target, x, y) -> r, g, b, a of one texel of a render
// target, row 0 being the scene's y = 0.
int readTarget(lua_State* L);

}  // namespace testsupport
