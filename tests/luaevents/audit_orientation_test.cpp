// The stage and the application object read and set one orientation, in a
// state built by the real host.
#include <gtest/gtest.h>

#include <string>

#include "2dsg/errorstatus.h"
#include "headlesshost.h"
#include "libs/core/luaglue.h"
#include "libs/platform/gevent.h"
#include "luabinding/luaapplication.h"

namespace {

// Receives what Lua prints and appends it to the std::string behind `data`. A negative length
// means the text ends at its zero byte.
void sink(const char* text, int length, void* data)
{
    static_cast<std::string*>(data)->append(text, length < 0 ? std::char_traits<char>::length(text)
                                                             : size_t(length));
}

TEST(StageOrientation, StageAndApplicationShareOneOrientation)
{
    std::string reason;
    ASSERT_TRUE(headlessSetUp(&reason)) << reason;
    // Declared before the host, so it is destroyed after it and the print function never holds a
    // dangling pointer.
    std::string out;
    LuaApplication host;
    host.setPrintFunc(sink, &out);
    ErrorStatus status;
    host.initialize(&status);
    ASSERT_TRUE(host.isInitialized());
    lua_State* L = host.getLuaState();

    // Sets the value through one object and reads it through the other, in both directions. The
    // strings and the Stage constants must name the same values.
    const char* code = R"(
        application:setOrientation("landscapeLeft")
        print(stage:getOrientation())
        stage:setOrientation(Stage.PORTRAIT_UPSIDE_DOWN)
        print(application:getOrientation(), stage:getOrientation())
        stage:setOrientation(Stage.LANDSCAPE_RIGHT)
        print(application:getOrientation())
    )";
    ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
    EXPECT_EQ(out, "landscapeLeft\nportraitUpsideDown\tportraitUpsideDown\nlandscapeRight\n");
    // The native getter has to agree with the last value set from Lua.
    EXPECT_EQ(host.getOrientation(), eLandscapeRight);

    host.deinitialize();
    gevent_Cleanup();
}

}  // namespace
