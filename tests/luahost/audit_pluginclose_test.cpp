// A plug-in whose close call raises while the host tears its state down: the
// error is logged, the teardown completes, and the next state is built as usual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "2dsg/errorstatus.h"
#include "headlesshost.h"
#include "libs/core/pluginmanager.h"
#include "libs/platform/gevent.h"
#include "libs/platform/glog.h"
#include "luabinding/luaapplication.h"

namespace {

// Registers a small plug-in whose main function notes each close call and, while this flag is set,
// raises a Lua error from it. The test starts a host, tears it down with the flag set and a log
// sink in place, then starts the same host again to see that Sprite and stage still work. The flag
// is cleared after the first teardown, so the second one closes the plug-in without an error.
bool g_failClose = false;
std::vector<std::string> g_closeCalls;

void closingPluginMain(lua_State* L, int type)
{
    if (type != 1)
        return;
    // Noted before the raise, because luaL_error does not return.
    g_closeCalls.push_back("close");
    if (g_failClose)
        luaL_error(L, "plugin refused to close");
}

void* closingPluginEntry()
{
    // Static, so the pointer handed back stays valid after the call.
    static GGPluginEntry entry = {BRIVANE_PLUGIN_VERSION, closingPluginMain, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr};
    return &entry;
}

void recordLog(int level, const char* text, void* data)
{
    if (level == GLOG_ERROR)
        static_cast<std::vector<std::string>*>(data)->push_back(text);
}

TEST(LuaHostPluginClose, AClosingPluginThatRaisesIsLoggedAndTheTeardownCompletes)
{
    std::string reason;
    ASSERT_TRUE(headlessSetUp(&reason)) << reason;
    // The static initializer registers the plug-in once per process, even if the test is repeated.
    static bool registered = PluginManager::instance().registerPlugin(closingPluginEntry);
    ASSERT_TRUE(registered);

    LuaApplication host;
    ErrorStatus status;
    host.initialize(&status);
    ASSERT_TRUE(host.isInitialized());

    std::vector<std::string> errors;
    // Set just before the teardown, so errors logged during startup are not counted.
    glog_setSink(recordLog, &errors);
    g_failClose = true;
    g_closeCalls.clear();
    host.deinitialize();
    g_failClose = false;
    // `errors` is a local, so the sink must be removed before the test returns.
    glog_setSink(nullptr, nullptr);

    EXPECT_EQ(g_closeCalls, std::vector<std::string>{"close"});
    EXPECT_FALSE(host.isInitialized());
    EXPECT_EQ(host.getLuaState(), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 is a prefix test: the message and the traceback heading must match,
    // the frames below them may vary.
    EXPECT_EQ(errors[0].rfind("plugin refused to close\nstack traceback:", 0), 0u) << errors[0];

    // A fresh state after the failed close is whole.
    ErrorStatus again;
    host.initialize(&again);
    ASSERT_TRUE(host.isInitialized());
    EXPECT_FALSE(again.failed()) << again.message();
    lua_State* L = host.getLuaState();
    ASSERT_EQ(luaL_dostring(L, "local s = Sprite.new() stage:addChild(s) n = stage:getNumChildren()"), 0)
        << lua_tostring(L, -1);
    lua_getglobal(L, "n");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
    host.deinitialize();
    gevent_Cleanup();
}

}  // namespace
