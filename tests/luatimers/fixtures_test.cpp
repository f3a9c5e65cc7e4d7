// Fixture projects for Timer, Matrix and MovieClip in Lua: each folder under
// projects/ holds a project and, in expected.txt, exactly what it must print.
// The clock is the run's: projects set it with testhost.setClock(seconds),
// usually from headlessFrame(n), so the next frame's timers and clips see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "2dsg/application.h"
#include "headlesshost.h"
#include "luabinding/eventbinder.h"
#include "luabinding/eventdispatcherbinder.h"
#include "luabinding/keys.h"
#include "luabinding/luaapplication.h"
#include "luabinding/matrixbinder.h"
#include "luabinding/movieclipbinder.h"
#include "luabinding/scripts/builtinscripts.h"
#include "luabinding/spritebinder.h"
#include "luabinding/stagebinder.h"
#include "luabinding/timerbinder.h"
#include "util/platformutil.h"

namespace {

double s_clock = 0;
double drivenClock() { return s_clock; }

bool hasGlobal(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return present;
}

void runBuiltinScript(lua_State* L, const char* name)
{
    for (int i = 0; i < g_builtinScriptCount; ++i) {
        if (std::string(g_builtinScripts[i].name) != name)
            continue;
        luaL_loadbuffer(L, g_builtinScripts[i].text, g_builtinScripts[i].length,
                        g_builtinScripts[i].name);
        lua_call(L, 0, 0);
    }
}

// Whatever the start-up bindings do not register yet, the run registers the
// same way, in their order, with the pre-made event tables and the timer
// conveniences of the built-in compatibility script.
void registerClassesIfMissing(lua_State* L, Application* application)
{
    if (!hasGlobal(L, "Event"))
        registerEventBinder(L, application);
    if (!hasGlobal(L, "EventDispatcher"))
        registerEventDispatcherBinder(L, application);
    if (!hasGlobal(L, "Timer"))
        registerTimerBinder(L, application);
    if (!hasGlobal(L, "Matrix"))
        registerMatrixBinder(L, application);
    if (!hasGlobal(L, "Sprite"))
        registerSpriteBinder(L, application);
    if (!hasGlobal(L, "Stage"))
        registerStageBinder(L, application);
    if (!hasGlobal(L, "MovieClip"))
        registerMovieClipBinder(L, application);

    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyTimerEvent);
    const bool haveTables = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!haveTables) {
        char* const keys[] = {&keySpareEvent,    &keyEnterFrameEvent, &keyMouseEvent,
                              &keyTouchEvent,    &keyPenTabletEvent,  &keyTimerEvent,
                              &keyKeyboardEvent, &keyCompleteEvent};
        for (char* key : keys) {
            lua_getglobal(L, "Event");
            lua_getfield(L, -1, "new");
            lua_remove(L, -2);
            lua_pushlightuserdata(L, nullptr);
            lua_call(L, 1, 1);
            luaL_rawsetptr(L, LUA_REGISTRYINDEX, key);
        }
    }

    lua_getglobal(L, "Timer");
    lua_getfield(L, -1, "delayedCall");
    const bool haveDelayedCall = !lua_isnil(L, -1);
    lua_pop(L, 2);
    if (!haveDelayedCall)
        runBuiltinScript(L, "compatibility.lua");
}

int setClock(lua_State* L)
{
    s_clock = luaL_checknumber(L, 1);
    return 0;
}

void prepare(LuaApplication* host, void*)
{
    lua_State* L = host->getLuaState();
    registerClassesIfMissing(L, host->getApplication());
    static const luaL_Reg functions[] = {
        {"setClock", setClock},
        {nullptr, nullptr},
    };
    luaL_register(L, "testhost", functions);
    lua_pop(L, 1);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct FixtureCase {
    const char* name;
    int frames;
    HeadlessResult result;
};

class LuaTimersProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaTimersProject, PrintsExactlyWhatIsExpected)
{
    std::string reason;
    ASSERT_TRUE(headlessSetUp(&reason)) << reason;
    const FixtureCase& c = GetParam();
    const std::filesystem::path dir =
        std::filesystem::path(BRIVANE_TEST_DATA_DIR) / "projects" / c.name;
    s_clock = 0;
    setClockSource(drivenClock);
    HeadlessRun run;
    run.projectDir = dir.string();
    run.frames = c.frames;
    run.prepare = prepare;
    std::string output;
    const HeadlessResult result = runHeadlessProject(run, &output);
    setClockSource(nullptr);
    if (const char* dump = std::getenv("LUATIMERS_ACTUAL_DIR"))
        std::ofstream(std::filesystem::path(dump) / (std::string(c.name) + ".txt")) << output;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output, readFile(dir / "expected.txt"));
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
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
