// The Lua host driven directly: its life cycle, the state it builds, the
// protected entries and their errors, plug-in hooks and platform events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "2dsg/application.h"
#include "2dsg/errorstatus.h"
#include "2dsg/events.h"
#include "2dsg/sprite.h"
#include "2dsg/stage.h"
#include "headlesshost.h"
#include "libs/core/event.h"
#include "libs/core/eventdispatcher.h"
#include "libs/core/pluginmanager.h"
#include "libs/platform/gapplication.h"
#include "libs/platform/gevent.h"
#include "libs/platform/ginput.h"
#include "libs/vfs/gpath.h"
#include "luabinding/keys.h"
#include "luabinding/luaapplication.h"
#include "luabinding/tlsf.h"

namespace {

// --- a plug-in living in the test program -----------------------------------

struct PluginLog {
    // Hook calls in the order they happened. SetUp replaces the whole record, so a test starts
    // with an empty list and no forced failure.
    std::vector<std::string> calls;
    bool failOpen = false;
    bool failFrame = false;
} g_plugin;

// Type 0 is the opening call and other values count as closing. The call is logged before the
// forced error, so a refused opening still leaves "open" in the list.
void pluginMain(lua_State* L, int type)
{
    g_plugin.calls.push_back(type == 0 ? "open" : "close");
    if (type == 0 && g_plugin.failOpen)
        luaL_error(L, "plugin refused to open");
}
void pluginValue(lua_State*, int value)
{
    g_plugin.calls.push_back("value " + std::to_string(value));
}
void pluginFrame(lua_State* L)
{
    // Logged first here too, because luaL_error does not return.
    g_plugin.calls.push_back("frame");
    if (g_plugin.failFrame)
        luaL_error(L, "frame hook failed");
}
void pluginSuspend(lua_State*)
{
    g_plugin.calls.push_back("suspend");
}
void pluginResume(lua_State*)
{
    g_plugin.calls.push_back("resume");
}

void* testPluginEntry()
{
    // No background or foreground hook: those events still reach Lua.
    static GGPluginEntry entry = {BRIVANE_PLUGIN_VERSION, pluginMain, pluginValue, pluginFrame,
                                  pluginSuspend, pluginResume, nullptr, nullptr};
    return &entry;
}

// --- natives that watch what reaches the engine ------------------------------

class FrameCounter : public FrameCallback {
public:
    void onFrame() override { ++count; }
    int count = 0;
};

// Records the application events broadcast to every dispatcher.
class BroadcastProbe : public EventDispatcher {
public:
    // One handler serves the plain events and stores just the type name. The orientation change
    // needs its own handler because its value travels in a StageOrientationEvent.
    BroadcastProbe()
    {
        for (EventType* type : {&Event::APPLICATION_START, &Event::APPLICATION_EXIT,
                                &Event::APPLICATION_SUSPEND, &Event::APPLICATION_RESUME,
                                &Event::APPLICATION_BACKGROUND, &Event::APPLICATION_FOREGROUND,
                                &Event::MEMORY_WARNING})
            addEventListener(*type, this, &BroadcastProbe::onEvent);
        addEventListener(StageOrientationEvent::ORIENTATION_CHANGE, this,
                         &BroadcastProbe::onOrientation);
    }
    void onEvent(Event* e) { received.push_back(e->type()); }
    void onOrientation(StageOrientationEvent* e)
    {
        // Gives, for example, "orientationChange 3".
        received.push_back(std::string(e->type()) + " " + std::to_string(e->orientation));
    }
    std::vector<std::string> received;
};

// A sprite that turns the input it receives into strings, so a test can compare order and values
// in one go. It has to be placed on the stage first.
class InputProbe : public Sprite {
public:
    explicit InputProbe(Application* application) : Sprite(application)
    {
        addEventListener(MouseEvent::MOUSE_DOWN, this, &InputProbe::onMouse);
        addEventListener(MouseEvent::MOUSE_WHEEL, this, &InputProbe::onMouse);
        addEventListener(TouchEvent::TOUCHES_BEGIN, this, &InputProbe::onTouch);
        addEventListener(KeyboardEvent::KEY_DOWN, this, &InputProbe::onKey);
    }
    void onMouse(MouseEvent* e)
    {
        // Mouse-down and wheel events share this format, so a value that slips into the wrong
        // field shows up in either of them.
        received.push_back(std::string(e->type()) + " " + std::to_string(e->x) + " " +
                           std::to_string(e->y) + " button " + std::to_string(e->button) +
                           " wheel " + std::to_string(e->wheel));
    }
    void onTouch(TouchEvent* e)
    {
        received.push_back(std::string(e->type()) + " " + std::to_string(e->event->touch.x) +
                           " " + std::to_string(e->event->touch.y));
    }
    void onKey(KeyboardEvent* e)
    {
        // Both codes are kept, as the event carries the key code and the real code separately.
        received.push_back(std::string(e->type()) + " " + std::to_string(e->keyCode) + " " +
                           std::to_string(e->realCode));
    }
    std::vector<std::string> received;
};

void collect(const char* text, int length, void* data)
{
    // A negative length means NUL-terminated text; the string behind data must live as long as the
    // sink is set.
    static_cast<std::string*>(data)->append(text, length < 0 ? std::strlen(text) : size_t(length));
}

class LuaHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The static initializer registers the plug-in once per process, even when the suite is
        // repeated, so each hook is logged once. It runs before SetUp, hence before a state is
        // built.
        static bool registered = PluginManager::instance().registerPlugin(testPluginEntry);
        (void)registered;
    }

    void SetUp() override
    {
        std::string reason;
        // A fatal failure here makes the test framework skip the test body.
        ASSERT_TRUE(headlessSetUp(&reason)) << reason;
        g_plugin = PluginLog();
        char pattern[] = "/tmp/luahost-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Both drives point at the same folder, which writeFile fills.
        setResourceDirectory(dir_.c_str());
        setDocumentsDirectory(dir_.c_str());
        host_.setPrintFunc(collect, &printed_);
    }

    void TearDown() override
    {
        // The state is torn down first, while the test's folder still exists; events left in the
        // queue are dropped next, so they cannot reach the following test.
        host_.deinitialize();
        gevent_Cleanup();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void writeFile(const std::string& name, const std::string& text)
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a test loads the file.
        std::ofstream(std::filesystem::path(dir_) / name) << text;
    }

    // Asks the host on each call, because a rebuilt host has a different state and an
    // uninitialized one returns null.
    lua_State* L() { return host_.getLuaState(); }

    std::string dir_;
    std::string printed_;
    LuaApplication host_;
};

TEST_F(LuaHostTest, RebuiltStateKeepsTheSimulatedScreen)
{
    EXPECT_FALSE(host_.isInitialized());
    // Set while not initialized: stored, nothing to forward to.
    host_.setHardwareOrientation(eLandscapeLeft);
    host_.setHardwareDimensions(640, 960);
    host_.setScale(2);
    host_.setLogicalDimensions(100, 100);
    // With no application to ask, the width reads 0 although 100 was just passed in.
    EXPECT_EQ(host_.getLogicalWidth(), 0);

    host_.initialize();
    ASSERT_TRUE(host_.isInitialized());
    // The first round checks the first state and the second round the one rebuilt at its end.
    // Settings made before initialize must show up in both.
    for (int round = 0; round < 2; ++round) {
        Application* app = host_.getApplication();
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->getHardwareOrientation(), eLandscapeLeft);
        EXPECT_EQ(app->getHardwareWidth(), 640);
        EXPECT_EQ(app->getHardwareHeight(), 960);
        EXPECT_EQ(app->getCanvasScale(), 2);
        EXPECT_NE(app->getStage(), nullptr);
        // The scale is changed to 5 below, so finding 30 again in the second round proves that it
        // belongs to the state and is not carried over like the screen settings.
        EXPECT_EQ(host_.getPhysicsScale(), 30);
        host_.setPhysicsScale(5);
        // Set so that the check after deinitialize can show that the string is dropped with the
        // state.
        host_.setString("note");
        host_.deinitialize();
        EXPECT_FALSE(host_.isInitialized());
        EXPECT_EQ(host_.getLuaState(), nullptr);
        EXPECT_EQ(host_.getApplication(), nullptr);
        EXPECT_FALSE(host_.hasString());
        host_.initialize();
    }
    // Three initializations and two teardowns so far; the last "close" comes only in TearDown.
    EXPECT_EQ(g_plugin.calls, (std::vector<std::string>{"open", "close", "open", "close", "open"}));
}

TEST_F(LuaHostTest, StateCarriesRegistryTablesHostAndPool)
{
    host_.initialize();
    lua_State* L = this->L();
    // The stored pointer is compared as a pointer to the base class, since base and derived
    // pointers to one object need not hold the same address.
    EXPECT_EQ(luaL_getdata(L), static_cast<LuaApplicationBase*>(&host_));
    EXPECT_EQ(LuaApplication::fromState(L), &host_);
    // A coroutine has its own lua_State pointer, yet code running in it must find the same host.
    lua_State* thread = lua_newthread(L);
    EXPECT_EQ(LuaApplication::fromState(thread), &host_);
    lua_pop(L, 1);
    void* ud = nullptr;
    EXPECT_EQ(lua_getallocf(L, &ud), &luaPoolAlloc);

    // The registry keys are the addresses of these variables, not their contents.
    for (char* key : {&keyTouchPool, &keyEventClosures, &keyFrameEvents, &keyPhysicsObjects,
                      &keyRunningTimers}) {
        luaL_rawgetptr(L, LUA_REGISTRYINDEX, key);
        EXPECT_TRUE(lua_istable(L, -1));
        lua_pop(L, 1);
    }
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyPhysicsObjects);
    ASSERT_TRUE(lua_getmetatable(L, -1));
    lua_getfield(L, -1, "__mode");
    // Weak values: an entry in this table does not keep its physics object from being collected.
    EXPECT_STREQ(lua_tostring(L, -1), "v");
    // Takes off the mode string, the metatable and the table.
    lua_pop(L, 3);

    // The pre-made event tables are Event objects carrying no native event.
    for (char* key : {&keySpareEvent, &keyEnterFrameEvent, &keyMouseEvent, &keyTouchEvent,
                      &keyPenTabletEvent, &keyTimerEvent, &keyKeyboardEvent, &keyCompleteEvent}) {
        luaL_rawgetptr(L, LUA_REGISTRYINDEX, key);
        EXPECT_TRUE(g_isInstanceOf(L, "Event", -1));
        lua_pop(L, 1);
    }
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyEnterFrameEvent);
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyMouseEvent);
    // Two kinds of event must not share one table, or filling in one would overwrite the other.
    EXPECT_FALSE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);

    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyFrameClosure);
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_pop(L, 1);

    // Object is the registry's metatable of that name; print goes to the sink.
    lua_getglobal(L, "Object");
    luaL_getmetatable(L, "Object");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    // Checks that the pops above match the pushes, so the file load below starts from an empty
    // stack.
    EXPECT_EQ(lua_gettop(L), 0);

    writeFile("main.lua", "print(type(Core.class), type(os.timer), type(zlib), KeyCode.MOUSE_MIDDLE)\n");
    ErrorStatus status;
    host_.loadFile("main.lua", &status);
    EXPECT_FALSE(status.failed()) << status.message();
    EXPECT_EQ(printed_, "function\tfunction\ttable\t4\n");

    // A sink set on a running state takes effect at once.
    std::string other;
    host_.setPrintFunc(collect, &other);
    luaL_dostring(L, "print('to the other sink')");
    EXPECT_EQ(other, "to the other sink\n");
}

TEST_F(LuaHostTest, FileErrorsAreReportedWithTheStackBalanced)
{
    writeFile("good.lua", "print('ran')\n");
    // A folder with a Lua file's name can be opened but not read, which leads to the other
    // wording, "cannot read".
    std::filesystem::create_directory(std::filesystem::path(dir_) / "folder.lua");
    writeFile("bad.lua", "print('ran bad')\nlocal = 1\n");
    host_.initialize();
    struct Case {
        const char* name;
        const char* message;
    };
    // The first three names fail while opening, reading and compiling. The rest are refused by
    // name alone: a step above the project, also when hidden behind a subfolder or a drive prefix,
    // an absolute path and an empty name. "sub/../../escape.lua" goes down one level and up two,
    // so it ends outside.
    const Case cases[] = {
        {"nope.lua", "cannot open nope.lua: No such file or directory"},
        {"folder.lua", "cannot read folder.lua: Is a directory"},
        {"bad.lua", "bad.lua:2: '<name>' expected near '='"},
        {"../escape.lua", "cannot open ../escape.lua: not a file name inside the project"},
        {"sub/../../escape.lua", "cannot open sub/../../escape.lua: not a file name inside the project"},
        {"/etc/hostname", "cannot open /etc/hostname: not a file name inside the project"},
        {"|D|../escape.lua", "cannot open |D|../escape.lua: not a file name inside the project"},
        {"", "cannot open : not a file name inside the project"},
    };
    for (const Case& c : cases) {
        // A new status per case, so a failure left by the previous name cannot satisfy the check.
        ErrorStatus status;
        host_.loadFile(c.name, &status);
        EXPECT_EQ(status.code(), 1) << c.name;
        EXPECT_STREQ(status.message(), c.message);
        EXPECT_EQ(lua_gettop(L()), 0) << c.name;
        // Without a status nothing is reported, and nothing breaks.
        host_.loadFile(c.name, nullptr);
        EXPECT_EQ(lua_gettop(L()), 0) << c.name;
    }
    // None of the cases may have run a line, the valid first line of "bad.lua" included.
    EXPECT_EQ(printed_, "");

    // Success leaves an earlier failure in the caller's status alone.
    ErrorStatus earlier(1, "earlier");
    host_.loadFile("good.lua", &earlier);
    EXPECT_STREQ(earlier.message(), "earlier");
    // The default drive and the explicit prefix lead to the same file, hence "ran" twice below.
    host_.loadFile("|R|good.lua", &earlier);
    EXPECT_EQ(printed_, "ran\nran\n");
    // Zero depth means that the release pools opened for the loads were all closed again.
    EXPECT_EQ(host_.getApplication()->releasePoolDepth(), 0u);
}

// Throws a C++ exception that is not a Lua error, from a function called by a script.
int throwNative(lua_State*)
{
    throw std::runtime_error("not a Lua error");
}

TEST_F(LuaHostTest, NativeExceptionThroughLuaIsReportedAndTheStateLivesOn)
{
    host_.initialize();
    lua_register(L(), "throwNative", throwNative);
    writeFile("main.lua", "print('before')\nthrowNative()\nprint('after')\n");
    ErrorStatus status;
    host_.loadFile("main.lua", &status);
    EXPECT_EQ(status.code(), 1);
    // The report is a fixed text; the exception's own message does not appear in it.
    EXPECT_STREQ(status.message(), "(a native exception passed through a Lua call)");
    // The exception unwinds through the load, so the Lua stack and the release pool both have to
    // be restored on that path.
    EXPECT_EQ(lua_gettop(L()), 0);
    EXPECT_EQ(host_.getApplication()->releasePoolDepth(), 0u);
    writeFile("next.lua", "print('still running')\n");
    ErrorStatus next;
    host_.loadFile("next.lua", &next);
    EXPECT_FALSE(next.failed()) << next.message();
    // "after" is missing because the exception ended the first file, while the second file shows
    // that the same state still works.
    EXPECT_EQ(printed_, "before\nstill running\n");
}

TEST_F(LuaHostTest, FrameEventCacheIsEmptiedByFramesAndFileLoads)
{
    writeFile("main.lua", "\n");
    host_.initialize();
    // Puts one entry into the cached table directly; its key and value do not matter, only that
    // the table is no longer empty.
    auto fillCache = [&] {
        luaL_rawgetptr(L(), LUA_REGISTRYINDEX, &keyFrameEvents);
        lua_pushboolean(L(), 1);
        lua_rawseti(L(), -2, 7);
        lua_pop(L(), 1);
    };
    auto cacheEmpty = [&] {
        luaL_rawgetptr(L(), LUA_REGISTRYINDEX, &keyFrameEvents);
        lua_pushnil(L());
        // lua_next returns 0 and pushes nothing for an empty table, but leaves a key and a value
        // for a filled one.
        const bool empty = lua_next(L(), -2) == 0;
        // Clears the stack for both outcomes. It removes everything, so call this only when
        // nothing else is on the stack.
        lua_settop(L(), 0);
        return empty;
    };
    fillCache();
    // Proves that the fill works and is noticed; otherwise the checks below could pass without
    // anything being emptied.
    ASSERT_FALSE(cacheEmpty());
    ErrorStatus status;
    host_.enterFrame(&status);
    EXPECT_TRUE(cacheEmpty());
    // Filled again, because the frame has just emptied the table and the file load needs its own
    // proof.
    fillCache();
    host_.loadFile("main.lua", &status);
    EXPECT_TRUE(cacheEmpty());
    EXPECT_FALSE(status.failed()) << status.message();
}

TEST_F(LuaHostTest, FailingPluginOpenIsReportedAndTheStateStillUsable)
{
    g_plugin.failOpen = true;
    ErrorStatus status;
    host_.initialize(&status);
    ASSERT_TRUE(host_.isInitialized());
    EXPECT_EQ(status.code(), 1);
    // rfind at position 0 tests for a prefix: the message and the traceback heading are fixed,
    // while the lines that follow may vary.
    EXPECT_EQ(std::string(status.message()).rfind("plugin refused to open\nstack traceback:", 0), 0u)
        << status.message();
    // The host keeps the same text itself, so it can be read later without the status.
    EXPECT_EQ(host_.startupError(), status.message());

    // The steps after the plug-ins still ran.
    writeFile("main.lua", "print(KeyCode.A, type(Core), type(os.timer), type(zlib))\n");
    ErrorStatus load;
    host_.loadFile("main.lua", &load);
    EXPECT_FALSE(load.failed()) << load.message();
    EXPECT_EQ(printed_, "65\ttable\tfunction\ttable\n");

    g_plugin.failOpen = false;
    host_.initialize(&status);  // rebuilds: a clean start clears the report
    EXPECT_EQ(host_.startupError(), "");
}

TEST_F(LuaHostTest, PlatformEventsReachPluginHooksBeforeTheFrameHook)
{
    host_.initialize();
    // Drops the "open" logged by initialize, so the list compared below holds this frame's calls
    // only.
    g_plugin.calls.clear();
    BroadcastProbe* probe = new BroadcastProbe;
    // These calls only queue the events; they are delivered inside enterFrame, in this order.
    gapplication_enqueueValue(42);
    gapplication_enqueueSuspend();
    gapplication_enqueueResume();
    gapplication_enqueueBackground();
    gapplication_enqueueForeground();
    gapplication_enqueueStart();
    gapplication_enqueueExit();
    gapplication_enqueueMemoryWarning();
    gapplication_enqueueOrientationChange(3);
    ErrorStatus status;
    host_.enterFrame(&status);
    EXPECT_FALSE(status.failed()) << status.message();
    // Background and foreground leave no entry because their hooks are null. "frame" comes last,
    // as queued events are handed out before the frame hook runs.
    EXPECT_EQ(g_plugin.calls,
              (std::vector<std::string>{"value 42", "suspend", "resume", "frame"}));
    // The events without a plug-in hook arrive here all the same, in the order queued. The value
    // 42 is absent because the probe does not listen for it.
    EXPECT_EQ(probe->received,
              (std::vector<std::string>{"applicationSuspend", "applicationResume",
                                        "applicationBackground", "applicationForeground",
                                        "applicationStart", "applicationExit", "memoryWarning",
                                        "orientationChange 3"}));
    // Drops the reference held since new; the probe is counted, so it is not deleted directly.
    probe->unref();
}

TEST_F(LuaHostTest, LuaErrorInAFrameHookEndsTheFrameEntry)
{
    host_.initialize();
    FrameCounter counter;
    host_.addFrameCallback(&counter);
    ErrorStatus status;
    host_.enterFrame(&status);
    EXPECT_FALSE(status.failed());
    EXPECT_EQ(counter.count, 1);

    // The first frame passed with this status, so the code checked next can only come from the
    // forced failure.
    g_plugin.failFrame = true;
    host_.enterFrame(&status);
    EXPECT_EQ(status.code(), 1);
    EXPECT_EQ(std::string(status.message()).rfind("frame hook failed\nstack traceback:", 0), 0u)
        << status.message();
    EXPECT_EQ(counter.count, 1);  // the tick after the hook did not run
    EXPECT_EQ(lua_gettop(L()), 0);
    // The error left the frame early, yet the release pool must be closed as after a normal frame.
    EXPECT_EQ(host_.getApplication()->releasePoolDepth(), 0u);

    g_plugin.failFrame = false;
    // A new status is needed: the old one holds the failure, and a successful entry would not
    // clear it.
    ErrorStatus next;
    host_.enterFrame(&next);
    EXPECT_FALSE(next.failed());
    EXPECT_EQ(counter.count, 2);
    // The counter is a local, while the host is torn down only in TearDown, so it must be taken
    // off the host before it goes out of scope.
    host_.removeFrameCallback(&counter);
}

TEST_F(LuaHostTest, BroadcastRunsProtected)
{
    host_.initialize();
    BroadcastProbe* probe = new BroadcastProbe;
    Event start(Event::APPLICATION_START);
    ErrorStatus status;
    host_.broadcastEvent(&start, &status);
    EXPECT_FALSE(status.failed());
    EXPECT_EQ(probe->received, std::vector<std::string>{"applicationStart"});
    probe->unref();

    // An error from Lua code reached through the broadcast is caught there.
    writeFile("main.lua", "function fail() error('from a broadcast') end\n");
    host_.loadFile("main.lua", &status);
    // A native listener that calls into Lua without protection, so the error has to cross the
    // event dispatch before the broadcast entry catches it.
    class Raiser : public EventDispatcher {
    public:
        explicit Raiser(lua_State* L) : L_(L)
        {
            addEventListener(Event::APPLICATION_EXIT, this, &Raiser::onExit);
        }
        void onExit(Event*)
        {
            // Looks up the function defined by the file loaded above, which must have run by then.
            lua_getglobal(L_, "fail");
            lua_call(L_, 0, 0);
        }
        lua_State* L_;
    };
    // Counted after the load and before the listener exists. If the dispatch kept a reference when
    // the error unwound through it, the count would stay higher after unref.
    const int instances = GReferenced::instanceCount();
    Raiser* raiser = new Raiser(L());
    Event exit(Event::APPLICATION_EXIT);
    host_.broadcastEvent(&exit, &status);
    EXPECT_EQ(status.code(), 1);
    EXPECT_EQ(std::string(status.message()).rfind("main.lua:1: from a broadcast\nstack traceback:", 0),
              0u)
        << status.message();
    EXPECT_EQ(lua_gettop(L()), 0);
    EXPECT_EQ(host_.getApplication()->releasePoolDepth(), 0u);
    raiser->unref();
    EXPECT_EQ(GReferenced::instanceCount(), instances);  // no reference lost to the error
}

TEST_F(LuaHostTest, InputReachesTheStageWithItsOwnValues)
{
    host_.initialize();
    Application* app = host_.getApplication();
    InputProbe* probe = new InputProbe(app);
    // Input is delivered through the stage, so the probe has to be part of it before the frame
    // runs.
    app->getStage()->addChild(probe);

    ginputp_mouseDown(10, 20, GINPUT_LEFT_BUTTON);
    ginputp_mouseWheel(30, 40, GINPUT_RIGHT_BUTTON, 120);  // the delta, not the buttons
    ginputp_keyDown(0x41);                                  // the toolkit's code of A
    // One-element arrays describing the complete set of touches, here the single touch at 5, 6
    // that also begins.
    const int xs[] = {5}, ys[] = {6}, ids[] = {0}, pressures[] = {10000}, types[] = {0};
    ginputp_touchesBegin(5, 6, 0, 10000, GINPUT_TOUCH_FINGER, 1, xs, ys, ids, pressures, types);
    ErrorStatus status;
    // The queued input is handed out here; before this call the probe has received nothing.
    host_.enterFrame(&status);
    EXPECT_FALSE(status.failed()) << status.message();
    // The order matches the calls above. The key shows 65 twice because 0x41 is 65 and, for this
    // key, both codes are equal.
    EXPECT_EQ(probe->received,
              (std::vector<std::string>{"mouseDown 10 20 button 1 wheel 0",
                                        "mouseWheel 30 40 button 1 wheel 120", "keyDown 65 65",
                                        "touchesBegin 5 6"}));
    // Taken off the stage first, then the test's own reference is dropped, so the stage is not
    // left with a probe the test has given up.
    app->getStage()->removeChild(probe);
    probe->unref();
}

}  // namespace
