/*
 * Runs a Lua project through the headless host and compares what it prints with a stored text.
 * checkFixture calls runFixture, which chooses the folder to run, fills a HeadlessRun and hands
 * prepareRun to the host as its hook; the caller's FixtureRun travels through the untyped data
 * pointer. The driven clock is one variable for the whole process, set to zero and installed
 * before a run and uninstalled after it, so runs that use it must not overlap.
 */
#include "fixtureproject.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "2dsg/grendertarget.h"
#include "2dsg/render/shaderengine.h"
#include "libs/platform/gtexture.h"
#include "luabinding/binder.h"
#include "luabinding/luaapplication.h"
#include "util/platformutil.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

double s_clock = 0;
double drivenClock() { return s_clock; }

int setClock(lua_State* L)
{
    s_clock = luaL_checknumber(L, 1);
    return 0;
}

void prepareRun(LuaApplication* host, void* data)
{
    const FixtureRun* run = static_cast<const FixtureRun*>(data);
    lua_State* L = host->getLuaState();
    if (run->drivenClock) {
        static const luaL_Reg functions[] = {
            {"setClock", setClock},
            {nullptr, nullptr},
        };
        // luaL_register reuses a table already registered under that name, so this call and the
        // next fill the same `testhost` table; an equal name in the caller's list replaces
        // setClock. Each call leaves the table on the stack, hence the pop.
        luaL_register(L, "testhost", functions);
        lua_pop(L, 1);
    }
    if (run->testhost) {
        luaL_register(L, "testhost", run->testhost);
        lua_pop(L, 1);
    }
    if (run->prepare)
        run->prepare(host, nullptr);
}

}  // namespace

void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string fixtureName(const ::testing::TestParamInfo<FixtureCase>& info)
{
    return info.param.name;
}

::testing::AssertionResult headlessReady()
{
    std::string reason;
    if (headlessSetUp(&reason))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << reason;
}

void runFixture(const FixtureCase& c, const FixtureRun& run, FixtureOutcome* outcome)
{
    ASSERT_TRUE(headlessReady());
    const fs::path source = run.projectsDir / c.name;
    fs::path dir = source;
    if (run.scratchPrefix) {
        dir = fs::temp_directory_path() /
              (std::string(run.scratchPrefix) + "-" + std::to_string(::getpid()) + "-" + c.name);
        // A folder left by an earlier run under the same process id would mix stale files into the
        // copy.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy(source, dir, fs::copy_options::recursive);
        if (run.writeAssets)
            run.writeAssets(dir);
    }
    if (run.drivenClock) {
        s_clock = 0;
        setClockSource(drivenClock);
    }
    HeadlessRun headless;
    headless.projectDir = dir.string();
    headless.frames = c.frames;
    if (run.hardwareWidth > 0 && run.hardwareHeight > 0) {
        headless.hardwareWidth = run.hardwareWidth;
        headless.hardwareHeight = run.hardwareHeight;
    }
    headless.prepare = prepareRun;
    // The cast only fits the untyped field: prepareRun turns the pointer back into a const one.
    headless.prepareData = const_cast<FixtureRun*>(&run);
    outcome->output.clear();
    outcome->result = runHeadlessProject(headless, &outcome->output);
    if (run.drivenClock)
        setClockSource(nullptr);
    if (run.dumpVariable)
        if (const char* dump = std::getenv(run.dumpVariable))
            std::ofstream(fs::path(dump) / (std::string(c.name) + ".txt")) << outcome->output;
    if (run.scratchPrefix)
        fs::remove_all(dir);
    // Comes from the source folder, since a scratch copy is already gone here.
    outcome->expected = readFile(source / "expected.txt");
}

void checkFixture(const FixtureCase& c, const FixtureRun& run)
{
    FixtureOutcome outcome;
    // A fatal failure inside runFixture returns only from there, so without this wrapper the
    // comparisons would go on with an unfilled outcome.
    ASSERT_NO_FATAL_FAILURE(runFixture(c, run, &outcome));
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.output, outcome.expected);
}

int readTarget(lua_State* L)
{
    GRenderTarget* target =
        static_cast<GRenderTarget*>(Binder(L).getInstance("RenderTarget", 1));
    const int x = static_cast<int>(luaL_checkinteger(L, 2));
    const int y = static_cast<int>(luaL_checkinteger(L, 3));
    ShaderBuffer* fbo = target && target->data ? gtexture_RenderTargetGetFBO(target->data->id)
                                               : nullptr;
    if (!fbo)
        return luaL_error(L, "render target without a buffer");
    // Draws the engine still holds must go out before the pixels are read.
    if (ShaderEngine::engine)
        ShaderEngine::engine->flush();
    unsigned char px[4] = {0, 0, 0, 0};
    fbo->readPixels(x, y, 1, 1, ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, px);
    for (unsigned char c : px)
        lua_pushinteger(L, c);
    return 4;
}

}  // namespace testsupport
