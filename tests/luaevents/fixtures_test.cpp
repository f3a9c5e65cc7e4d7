// Fixture projects for events, dispatchers, sprites and the stage in Lua: each
// folder under projects/ holds a project and, in expected.txt, exactly what it
// must print. The projects drive input and the clock through the global
// `testhost` that the run installs before the first file loads
// (testhost.setClock comes with the shared runner's driven clock).
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "2dsg/application.h"
#include "fixtureproject.h"
#include "headlesshost.h"
#include "libs/platform/ginput.h"
#include "luabinding/luaapplication.h"

namespace {

// Lets project scripts reach the native side: the functions registered as `testhost` turn Lua
// arguments into ginputp_ input events or into calls on the running LuaApplication. The
// application pointer is shared through this variable, which prepare fills in, so prepare has to
// run before a script calls setLogical or logical. The parameterized test gives each row of the
// fixture table the same run settings and leaves running and comparing to checkFixture.
LuaApplication* s_host = nullptr;

// A value that is not a number and cannot be converted to one raises a Lua error here, so callers
// need no check of their own.
int checkInt(lua_State* L, int index) { return static_cast<int>(luaL_checkinteger(L, index)); }

// mouse(kind, x, y, button, wheel): the fifth argument is read only for "wheel", so the other
// kinds can leave it out.
int mouse(lua_State* L)
{
    const char* kind = luaL_checkstring(L, 1);
    const int x = checkInt(L, 2), y = checkInt(L, 3), button = checkInt(L, 4);
    const std::string k = kind;
    if (k == "down")
        ginputp_mouseDown(x, y, button);
    else if (k == "move")
        ginputp_mouseMove(x, y, button);
    else if (k == "hover")
        ginputp_mouseHover(x, y, button);
    else if (k == "up")
        ginputp_mouseUp(x, y, button);
    else if (k == "wheel")
        ginputp_mouseWheel(x, y, button, checkInt(L, 5));
    else
        luaL_error(L, "unknown mouse event %s", kind);
    return 0;
}

// touch(kind, x, y, id, {{x, y, id}, ...}): the touch that changed and every current one.
int touch(lua_State* L)
{
    const std::string kind = luaL_checkstring(L, 1);
    const int x = checkInt(L, 2), y = checkInt(L, 3), id = checkInt(L, 4);
    luaL_checktype(L, 5, LUA_TTABLE);
    std::vector<int> xs, ys, ids, pressures, types;
    // Rows are read from 1 up to the table's length; an empty table gives n = 0 and empty arrays.
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, 5)); ++i) {
        lua_rawgeti(L, 5, i);
        // Each push moves the row one slot deeper, so it sits at -1, -2 and -3 just when fields 1,
        // 2 and 3 are fetched, and -j keeps pointing at it.
        for (int j = 1; j <= 3; ++j)
            lua_rawgeti(L, -j, j);
        // For a row {10, 20, 7} the top of the stack is now 7, then 20, then 10, with the row
        // itself below, hence four values to pop.
        ids.push_back(checkInt(L, -1));
        ys.push_back(checkInt(L, -2));
        xs.push_back(checkInt(L, -3));
        lua_pop(L, 4);
        // Scripts do not pass pressure or type, so every touch gets the same constants as the
        // changed one, and all five arrays keep the same length n.
        pressures.push_back(5000);
        types.push_back(0);
    }
    const int n = static_cast<int>(xs.size());
    if (kind == "begin")
        ginputp_touchesBegin(x, y, id, 5000, 0, n, xs.data(), ys.data(), ids.data(),
                             pressures.data(), types.data());
    else if (kind == "move")
        ginputp_touchesMove(x, y, id, 5000, 0, n, xs.data(), ys.data(), ids.data(),
                            pressures.data(), types.data());
    else if (kind == "end")
        ginputp_touchesEnd(x, y, id, 5000, 0, n, xs.data(), ys.data(), ids.data(),
                           pressures.data(), types.data());
    else
        luaL_error(L, "unknown touch event %s", kind.c_str());
    return 0;
}

int key(lua_State* L)
{
    const std::string kind = luaL_checkstring(L, 1);
    if (kind == "down")
        ginputp_keyDown(checkInt(L, 2));
    else
        ginputp_keyUp(checkInt(L, 2));
    return 0;
}

// setLogical(width, height, scaleMode): the project's logical size and scale mode.
int setLogical(lua_State* L)
{
    s_host->setLogicalDimensions(checkInt(L, 1), checkInt(L, 2));
    s_host->setScaleMode(static_cast<ScaleMode>(checkInt(L, 3)));
    return 0;
}

// Returns four values to Lua in this order: scale x, scale y, translate x, translate y.
int logical(lua_State* L)
{
    lua_pushnumber(L, s_host->getLogicalScaleX());
    lua_pushnumber(L, s_host->getLogicalScaleY());
    lua_pushnumber(L, s_host->getLogicalTranslateX());
    lua_pushnumber(L, s_host->getLogicalTranslateY());
    return 4;
}

const luaL_Reg kTesthost[] = {
    {"mouse", mouse},           {"touch", touch},     {"key", key},
    {"setLogical", setLogical}, {"logical", logical}, {nullptr, nullptr},
};

void prepare(LuaApplication* host, void*)
{
    s_host = host;
}

using testsupport::FixtureCase;

class LuaEventsProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaEventsProject, PrintsExactlyWhatIsExpected)
{
    testsupport::FixtureRun run;
    run.projectsDir = std::filesystem::path(BRIVANE_TEST_DATA_DIR) / "projects";
    run.drivenClock = true;
    run.testhost = kTesthost;
    run.prepare = prepare;
    run.dumpVariable = "LUAEVENTS_ACTUAL_DIR";
    testsupport::checkFixture(GetParam(), run);
}

// The expected status belongs to the fixture: "listenererror" passes only if its run ends in a Lua
// error.
const FixtureCase kFixtures[] = {
    {"listeners", 1, HEADLESS_OK},
    {"input", 7, HEADLESS_OK},
    {"enterframe", 4, HEADLESS_OK},
    {"spritetree", 1, HEADLESS_OK},
    {"coroutineerror", 1, HEADLESS_OK},
    {"listenererror", 5, HEADLESS_LUA_ERROR},
    {"treegc", 2, HEADLESS_OK},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaEventsProject, ::testing::ValuesIn(kFixtures),
                         testsupport::fixtureName);

}  // namespace
