// The event bridge on a bare Lua state: the tables each engine event kind
// becomes, when tables are reused, that kept tables never reach a native event
// outside its dispatch, and the bridge's lifetime against its state's.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "2dsg/events.h"
#include "2dsg/sprite.h"
#include "libs/core/luaglue.h"
#include "luabinding/binder.h"
#include "luabinding/cppluabridge.h"
#include "luabinding/eventbinder.h"
#include "luabinding/eventdispatcherbinder.h"
#include "luabinding/keys.h"
#include "luabinding/spritebinder.h"
#include "testfiles.h"

namespace {

// Appends printed text to the fixture's `out`. A negative length means the text ends at its zero
// byte.
void sink(const char* text, int length, void* data)
{
    static_cast<std::string*>(data)->append(text, length < 0 ? std::char_traits<char>::length(text)
                                                             : size_t(length));
}

EventDispatcher* dispatcherAt(lua_State* L, int index)
{
    return static_cast<EventDispatcher*>(Binder(L).getInstance("EventDispatcher", index));
}

// nativeDispatch(dispatcher, kind[, times]): builds one engine event of that
// kind and delivers it natively `times` times (default 1).
int nativeDispatch(lua_State* L)
{
    // The events are locals, so they are gone when their branch ends. A Lua table that a listener
    // keeps therefore outlives the native event it was made from.
    EventDispatcher* d = dispatcherAt(L, 1);
    const std::string kind = luaL_checkstring(L, 2);
    const int times = static_cast<int>(luaL_optinteger(L, 3, 1));
    // Sends the very same event object each time, without building a new one. The tests on table
    // reuse depend on this difference between one event delivered twice and two events.
    auto deliver = [&](Event& e) {
        for (int i = 0; i < times; ++i)
            d->dispatchEvent(&e);
    };
    if (kind == "pen") {
        // Expected values for these numbers: x is (25 - 5) / 2 = 10 with scale 2 and offset 5, and
        // y stays 7 with scale 1 and offset 0. Pressure and tilts are divided by 10000, so 5000
        // becomes 0.5 and -2500 becomes -0.25.
        PenTabletEvent e(PenTabletEvent::PENTABLET_PRESS, 25, 7, 2, 5000, -2500, 10000, 1, 2, 1, 5, 0);
        deliver(e);
    } else if (kind == "pen9") {
        // 9 has no name as a pointer type, so the table must come out without a pointerType key.
        PenTabletEvent e(PenTabletEvent::PENTABLET_MOVE, 0, 0, 9, 0, 0, 0, 0, 1, 1, 0, 0);
        deliver(e);
    } else if (kind == "timer") {
        TimerEvent e(TimerEvent::TIMER);
        deliver(e);
    } else if (kind == "complete") {
        CompleteEvent e(CompleteEvent::COMPLETE);
        deliver(e);
    } else if (kind == "orientation") {
        // The code is the fourth argument, so callers have to give the repeat count as well.
        StageOrientationEvent e(StageOrientationEvent::ORIENTATION_CHANGE,
                                static_cast<int>(luaL_checkinteger(L, 4)));
        deliver(e);
    } else if (kind == "error") {
        ErrorEvent e(ErrorEvent::ERROR);
        deliver(e);
    } else if (kind == "progress") {
        ProgressEvent e(ProgressEvent::PROGRESS, 10, 100);
        deliver(e);
    } else if (kind == "key") {
        KeyboardEvent e(KeyboardEvent::KEY_UP, 38, 16777235);
        deliver(e);
    } else if (kind == "enterFrame") {
        EnterFrameEvent e(EnterFrameEvent::ENTER_FRAME, 12, 1, 0.2, 0.1, 0.004);
        deliver(e);
    } else if (kind == "plain") {
        Event e(Event::APPLICATION_RESUME);
        deliver(e);
    } else if (kind == "zeroscale") {
        // With a scale of 0, the division 5 / 0 gives infinity. That stays visible in rx and ry,
        // while x and y are limited to the largest int.
        MouseEvent e(MouseEvent::MOUSE_MOVE, 5, 5, 0, 0, 0, 0, 0);
        deliver(e);
    } else {
        luaL_error(L, "unknown kind %s", kind.c_str());
    }
    return 0;
}

int emptyFrameCache(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyFrameEvents);
    luaL_nullifytable(L, -1);
    lua_pop(L, 1);
    return 0;
}

// Entries of the listener closure table.
int closureCount(lua_State* L)
{
    lua_pushinteger(L, testsupport::registryTableSize(L, &keyEventClosures));
    return 1;
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_setprintfunc(L, sink, &out);
        registerEventBinder(L, nullptr);
        registerEventDispatcherBinder(L, nullptr);
        registerSpriteBinder(L, nullptr);
        luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyFrameEvents);
        lua_pop(L, 1);
        lua_newtable(L);
        // The registry key is the address of keyFrameEvents, and each test starts with an empty
        // table under it.
        luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyFrameEvents);
        lua_register(L, "nativeDispatch", nativeDispatch);
        lua_register(L, "emptyFrameCache", emptyFrameCache);
        lua_register(L, "closureCount", closureCount);
    }
    void TearDown() override
    {
        // A test that closes the state itself sets L to null, which prevents a second close here.
        if (L)
            lua_close(L);
    }
    // Runs a chunk; its print output, or "error: " and the message.
    std::string run(const char* code)
    {
        // Output starts empty on each call, but Lua globals persist, so a later chunk can use a
        // dispatcher made by an earlier one. Text printed before an error is kept in front of the
        // error message.
        out.clear();
        if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return out + error;
        }
        // A stack that is not empty here points to a native function or a binder that left values
        // behind.
        EXPECT_EQ(lua_gettop(L), 0);
        return out;
    }

    lua_State* L = nullptr;
    std::string out;
};

TEST_F(BridgeTest, EachKindGivesItsFields)
{
    // The listener prints a table's fields in sorted order, because pairs() gives no fixed order.
    // Keys that begin with two underscores are the bridge's own and are left out.
    run(R"(
        d = EventDispatcher.new()
        function show(e)
            local keys = {}
            for k, v in pairs(e) do
                if type(k) == "string" and k:sub(1, 2) ~= "__" then keys[#keys + 1] = k .. "=" .. tostring(v) end
            end
            table.sort(keys)
            print(table.concat(keys, " "))
        end
        for _, t in ipairs{"pentabletPress", "pentabletMove", "timer", "complete", "orientationChange",
                           "error", "progress", "keyUp", "enterFrame", "applicationResume", "mouseMove"} do
            d:addEventListener(t, show)
        end
    )");
    // The cases share one state and run in this order. The pen event with a known pointer type
    // comes before the one without, so a stale pointerType would show in the second.
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"nativeDispatch(d, 'pen')",
         "pointerType=cursor pressure=0.5 rx=10 ry=7 tangentialPressure=0.0001 tiltX=-0.25 "
         "tiltY=1 type=pentabletPress x=10 y=7\n"},
        // A code outside the table leaves its key unset, also on a refilled table.
        {"nativeDispatch(d, 'pen9')",
         "pressure=0 rx=0 ry=0 tangentialPressure=0 tiltX=0 tiltY=0 type=pentabletMove x=0 y=0\n"},
        {"nativeDispatch(d, 'timer')", "type=timer\n"},
        {"nativeDispatch(d, 'complete')", "type=complete\n"},
        {"nativeDispatch(d, 'orientation', 1, 2)", "orientation=portraitUpsideDown type=orientationChange\n"},
        {"nativeDispatch(d, 'orientation', 1, 7)", "type=orientationChange\n"},
        {"nativeDispatch(d, 'error')", "type=error\n"},
        {"nativeDispatch(d, 'progress')", "bytesLoaded=10 bytesTotal=100 type=progress\n"},
        {"nativeDispatch(d, 'key')", "keyCode=38 realCode=16777235 type=keyUp\n"},
        {"nativeDispatch(d, 'enterFrame')",
         "deltaTime=0.1 frameCount=12 lastFrameRenderTime=0.004 time=0.2 type=enterFrame\n"},
        {"nativeDispatch(d, 'plain')", "type=applicationResume\n"},
        // A scale of 0 gives no finite point: the integers stay in range.
        {"nativeDispatch(d, 'zeroscale')", "button=0 rx=inf ry=inf type=mouseMove wheel=0 x=2147483647 y=2147483647\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code), c.expected) << c.code;
}

TEST_F(BridgeTest, SharedTablesAreFilledOncePerEventAndRefilledByTheNext)
{
    // The first delivery prints 38 and nil, then the listener overwrites both fields. The second
    // delivery of that event shows 0 and m, so nothing was refilled. The new event brings keyCode
    // back to 38 but still shows the mark, which proves that the same table was used again and
    // that foreign keys are not cleared.
    EXPECT_EQ(run(R"(
        d = EventDispatcher.new()
        d:addEventListener("keyUp", function(e) print(e.keyCode, e.mark) e.keyCode = 0 e.mark = "m" end)
        nativeDispatch(d, "key", 2)   -- one event delivered twice: not refilled
        nativeDispatch(d, "key")      -- a new event: refilled
    )"),
              "38\tnil\n0\tm\n38\tm\n");
}

TEST_F(BridgeTest, FrameCachedTablesAreOnePerEventUntilTheCacheIsEmptied)
{
    // Two listeners and two deliveries give four entries, all the same table. A second event gets
    // a new table, which its two listeners share, so a table kept from the first event is not
    // overwritten as a keyUp table would be.
    EXPECT_EQ(run(R"(
        d = EventDispatcher.new()
        local seen = {}
        d:addEventListener("progress", function(e) seen[#seen + 1] = e end)
        d:addEventListener("progress", function(e) seen[#seen + 1] = e end)
        nativeDispatch(d, "progress", 2)
        print(#seen, seen[1] == seen[2], seen[2] == seen[3], seen[3] == seen[4])
        nativeDispatch(d, "progress")
        print(seen[5] == seen[1], seen[5] == seen[6])
    )"),
              "4\ttrue\ttrue\ttrue\nfalse\ttrue\n");
}

// A listener that keeps its table: after the dispatch, stopPropagation and
// getType work from the table's fields and leave the native event alone.
TEST_F(BridgeTest, KeptTablesNeverReachTheNativeEventAfterItsDispatch)
{
    lua_register(L, "dispatchKept", [](lua_State* L) -> int {
        EventDispatcher* d = dispatcherAt(L, 1);
        ProgressEvent e(ProgressEvent::PROGRESS, 1, 2);
        d->dispatchEvent(&e);
        // Read once before and once after the kept table is stopped. Both must be false: stopping
        // too late marks the table's own field, which afterDispatch prints as true, and leaves the
        // event as it was.
        lua_pushboolean(L, e.propagationStopped());
        // Call back into Lua while the event still exists, outside its dispatch.
        lua_getglobal(L, "afterDispatch");
        lua_call(L, 0, 0);
        lua_pushboolean(L, e.propagationStopped());
        return 2;
    });
    EXPECT_EQ(run(R"(
        d = EventDispatcher.new()
        d:addEventListener("progress", function(e) kept = e end)
        function afterDispatch() kept:stopPropagation() print(kept:getType(), kept.__stopPropagation) end
        print(dispatchKept(d))
    )"),
              "progress\ttrue\nfalse\tfalse\n");

    // Stopping inside the listener reaches the event.
    lua_register(L, "dispatchStopped", [](lua_State* L) -> int {
        // The counterpart to the case above: the same call made during the dispatch must get
        // through to the native event.
        EventDispatcher* d = dispatcherAt(L, 1);
        ProgressEvent e(ProgressEvent::PROGRESS, 1, 2);
        d->dispatchEvent(&e);
        lua_pushboolean(L, e.propagationStopped());
        return 1;
    });
    EXPECT_EQ(run(R"(
        s = EventDispatcher.new()
        s:addEventListener("progress", function(e) e:stopPropagation() end)
        print(dispatchStopped(s))
    )"),
              "true\n");
}

// A second event built where the first one was: a table kept from the first
// does not reach the second, although the address is the same.
TEST_F(BridgeTest, AKeptTableDoesNotReachANewEventAtTheSameAddress)
{
    lua_register(L, "twoEventsOneAddress", [](lua_State* L) -> int {
        EventDispatcher* d = dispatcherAt(L, 1);
        // Raw storage and placement new force both events to the same address, which ordinary
        // locals would not guarantee. The destructors have to be called by hand, and the first one
        // before the storage is used again.
        alignas(ProgressEvent) unsigned char storage[sizeof(ProgressEvent)];
        ProgressEvent* first = new (storage) ProgressEvent(ProgressEvent::PROGRESS, 1, 2);
        d->dispatchEvent(first);
        first->~ProgressEvent();
        ProgressEvent* second = new (storage) ProgressEvent(ProgressEvent::PROGRESS, 3, 4);
        d->dispatchEvent(second);
        // The first dispatch stores its table in the global `first`; the second calls
        // stopPropagation on that old table. A bridge that compared event addresses alone would
        // take it for the current event and return true here.
        lua_pushboolean(L, second->propagationStopped());
        second->~ProgressEvent();
        return 1;
    });
    EXPECT_EQ(run(R"(
        d = EventDispatcher.new()
        d:addEventListener("progress", function(e)
            if first then first:stopPropagation() else first = e end
        end)
        print(twoEventsOneAddress(d), first.__stopPropagation)
    )"),
              "false\ttrue\n");
}

TEST_F(BridgeTest, AnErrorInAListenerAbandonsThatDeliveryOnly)
{
    // The first listener clears `fail` and raises its error before it prints, so the second
    // listener is not reached and pcall returns the message. Level 0 keeps the position out of the
    // text. The next dispatch runs both listeners, so the error left nothing blocked.
    EXPECT_EQ(run(R"(
        d = EventDispatcher.new()
        local fail = true
        d:addEventListener("x", function() if fail then fail = false error("first time", 0) end print("one") end)
        d:addEventListener("x", function() print("two") end)
        print(pcall(d.dispatchEvent, d, Event.new("x")))
        d:dispatchEvent(Event.new("x"))
    )"),
              "false\tfirst time\none\ntwo\n");
}

TEST_F(BridgeTest, CollectedDispatchersTakeTheirListenerClosuresAlong)
{
    // Removing a function that was never added changes nothing, so 10 closures remain. Lua frees a
    // finalised userdata in a later cycle than the one that runs its finaliser, hence two
    // collections before counting again.
    EXPECT_EQ(run(R"(
        local d = EventDispatcher.new()
        for i = 1, 10 do d:addEventListener("t" .. i, function() end) end
        d:removeEventListener("t1", function() end)
        print(closureCount())
        d = nil
        collectgarbage("collect")
        collectgarbage("collect")
        print(closureCount())
    )"),
              "10\n0\n");
}

// A native sprite that outlives its Lua state keeps its bridges; once the
// state is closed they never touch it again.
TEST_F(BridgeTest, BridgesOutlivingTheirStateLeaveItAlone)
{
    lua_register(L, "keepNative", [](lua_State* L) -> int {
        Sprite* s = static_cast<Sprite*>(Binder(L).getInstance("Sprite", 1));
        // This extra reference keeps the sprite alive when closing the state drops the one held by
        // Lua. It is given back by unref() at the end of the test.
        s->ref();
        lua_pushlightuserdata(L, s);
        return 1;
    });
    run(R"(
        s = Sprite.new()
        s:addEventListener("enterFrame", function() print("never after close") end)
        s:addEventListener("progress", function() print("never after close") end)
        native = keepNative(s)
    )");
    // The pointer has to be fetched while the state is still open, since the global disappears
    // with it.
    lua_getglobal(L, "native");
    Sprite* sprite = static_cast<Sprite*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(sprite, nullptr);
    // The generation must be read before the state is closed. An address alone does not identify a
    // state, because a later one may be allocated at the same place.
    const unsigned generation = trackLuaState(L);
    // Kept as a value to ask luaStateAlive about; it must not be used as a state after the close.
    lua_State* closed = L;
    lua_close(L);
    L = nullptr;
    EXPECT_FALSE(luaStateAlive(closed, generation));
    ProgressEvent e(ProgressEvent::PROGRESS, 1, 2);
    sprite->dispatchEvent(&e);  // the bridge returns at once
    sprite->unref();            // the bridges go without touching the closed state
    // run() cleared the output and the chunk printed nothing, so any text here would come from a
    // listener called after the close.
    EXPECT_EQ(out, "");
}

}  // namespace
