// The Stage class over a scene on the recording engine: the global `stage`,
// the orientation warning, and which listeners hasEventListener counts.
#include <gtest/gtest.h>

#include <string>

#include "2dsg/application.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/stage.h"
#include "libs/core/luaglue.h"
#include "luabinding/binder.h"
#include "luabinding/eventbinder.h"
#include "luabinding/eventdispatcherbinder.h"
#include "luabinding/spritebinder.h"
#include "luabinding/stagebinder.h"

namespace {

// Runs Lua snippets against a real Application and compares what they print with the state of the
// native objects. The fixture builds the scene and a Lua state with the event, dispatcher, sprite
// and stage binders, and this print function appends to the fixture's string, taking a negative
// length to mean zero-terminated text. Tests go through run() for the Lua side and through the
// application pointer for the native side, so both views of the same stage can be checked.
void sink(const char* text, int length, void* data)
{
    static_cast<std::string*>(data)->append(text, length < 0 ? std::char_traits<char>::length(text)
                                                             : size_t(length));
}

// Listens natively, the way engine objects (movie clips, timers) do.
class NativeListener : public EventDispatcher {
public:
    void onEnterFrame(Event*) { ++calls; }
    int calls = 0;
};

class StageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        createRecordingShaderEngine();
        app = new Application();
        app->createScene();
        L = luaL_newstate();
        luaL_openlibs(L);
        // The Lua state keeps the address of `out`, so the string must outlive it; as a member of
        // the fixture it does.
        lua_setprintfunc(L, sink, &out);
        registerEventBinder(L, app);
        registerEventDispatcherBinder(L, app);
        registerSpriteBinder(L, app);
        registerStageBinder(L, app);
    }
    void TearDown() override
    {
        // Lua holds a reference to the stage, and closing the state runs its finalizers, so this
        // comes before the scene and the application go away.
        lua_close(L);
        app->destroyScene();
        delete app;
    }
    // Returns what the code printed; on a load or run error, the text printed so far is followed
    // by "error: " and the message.
    std::string run(const char* code)
    {
        out.clear();
        // Both failures leave one message on the stack, which is popped below so that the stack
        // stays balanced between calls.
        if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return out + error;
        }
        return out;
    }

    Application* app = nullptr;
    lua_State* L = nullptr;
    std::string out;
};

TEST_F(StageTest, TheGlobalStageIsTheApplicationsStageWithAReferenceOfItsOwn)
{
    Stage* stage = app->getStage();
    EXPECT_EQ(stage->refCount(), 2);
    // rawget ignores metatables, so a `new` inherited from another class would not show up here.
    EXPECT_EQ(run("print(stage:getNumChildren(), rawget(Stage, 'new'), stage:getOrientation())"),
              "0\tnil\tportrait\n");
    run("s = Sprite.new() stage:addChild(s)");
    ASSERT_EQ(stage->childCount(), 1);
    EXPECT_EQ(run("print(stage:getChildAt(1) == s, s:getParent() == stage)"), "true\ttrue\n");
}

TEST_F(StageTest, AnUnknownOrientationWarnsOnStandardOutputAndChangesNothing)
{
    // The warning goes to the process's standard output and not through Lua's print, so it is
    // captured apart from `out`.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run("stage:setOrientation(Stage.LANDSCAPE_RIGHT) stage:setOrientation('up') "
                  "stage:setOrientation(3) print(stage:getOrientation())"),
              "landscapeRight\n");
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string warning =
        "Warning: bad argument #1 'setOrientation' (PORTRAIT or PORTRAIT_UPSIDE_DOWN or "
        "LANDSCAPE_LEFT or LANDSCAPE_RIGHT expected)\n";
    // The string 'up' and the number 3 are each refused, which gives the warning twice.
    EXPECT_EQ(printed, warning + warning);
    EXPECT_EQ(app->getOrientation(), eLandscapeRight);
}

TEST_F(StageTest, OnlyListenersAddedFromLuaCount)
{
    run("s = Sprite.new()");
    lua_getglobal(L, "s");
    Sprite* s = static_cast<Sprite*>(Binder(L).getInstance("Sprite", -1));
    // The global `s` still refers to the sprite, so the native pointer stays usable after the pop.
    lua_pop(L, 1);
    NativeListener native;
    s->addEventListener(Event::ENTER_FRAME, &native, &NativeListener::onEnterFrame);
    EXPECT_EQ(run("print(s:hasEventListener(Event.ENTER_FRAME))"), "false\n");
    run("s:addEventListener(Event.ENTER_FRAME, function(e) print('lua', e.frameCount) end)");
    EXPECT_EQ(run("print(s:hasEventListener(Event.ENTER_FRAME))"), "true\n");
    out.clear();
    // The sprite was never added to the stage, yet both its Lua and its native listener are
    // expected to run once.
    app->getStage()->enterFrame(1, 0);
    EXPECT_EQ(out, "lua\t0\n");
    EXPECT_EQ(native.calls, 1);
}

TEST_F(StageTest, StageMethodsRefuseOtherSprites)
{
    // pcall turns the error into false and a message; a function called straight from pcall has no
    // name, hence the '?'.
    EXPECT_EQ(run("print(pcall(Stage.getClearColorBuffer, Sprite.new()))"),
              "false\tbad argument #1 to '?' (Stage expected, got table)\n");
}

}  // namespace
