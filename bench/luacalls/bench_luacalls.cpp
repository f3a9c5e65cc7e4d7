// What a project pays to call into the engine and to be called back: a loop
// of one million sprite:setPosition(x, y) and sprite:getX() calls (beside an
// empty Lua call, to separate the binding's cost from Lua's own), and events
// delivered to a Lua listener, engine events and events dispatched from Lua.
//
// The host is a real LuaApplication on an offscreen OpenGL context, as the
// headless test host builds it; run under `xvfb-run -a`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <lua.hpp>

#include "2dsg/application.h"
#include "2dsg/errorstatus.h"
#include "2dsg/events.h"
#include "2dsg/sprite.h"
#include "headlesshost.h"
#include "luabinding/binder.h"
#include "luabinding/luaapplication.h"

namespace {

constexpr int kCalls = 1000000;

const char* kScript = R"(
sprite = Sprite.new()
stage:addChild(sprite)

function emptyCalls(n)
	local function f(a, b) end
	for i = 1, n do f(i, i) end
end

function setPositionCalls(n)
	local s = sprite
	for i = 1, n do s:setPosition(i, i) end
end

function getXCalls(n)
	local s = sprite
	local x = 0
	for i = 1, n do x = x + s:getX() end
	return x
end

received = 0
listened = Sprite.new()
listened:addEventListener(Event.ENTER_FRAME, function(e) received = received + 1 end)

dispatcher = EventDispatcher.new()
dispatcher:addEventListener("custom", function(e) received = received + 1 end)

function luaDispatches(n)
	local d = dispatcher
	local e = Event.new("custom")
	for i = 1, n do d:dispatchEvent(e) end
end

function plainDispatches(n)
	local d = dispatcher
	for i = 1, n do d:dispatchEvent(Event.new("custom")) end
end
)";

// One host for the whole program: the GL context and the drives are made once.
struct Host {
    LuaApplication app;
    bool ready = false;
    std::string error;

    Host()
    {
        if (!headlessSetUp(&error))
            return;
        ErrorStatus status;
        app.initialize(&status);
        if (status.failed()) {
            error = status.message();
            return;
        }
        lua_State* L = app.getLuaState();
        if (luaL_loadbuffer(L, kScript, std::char_traits<char>::length(kScript), "bench.lua") != 0 ||
            lua_pcall(L, 0, 0, 0) != 0) {
            error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return;
        }
        ready = true;
    }
    ~Host()
    {
        if (app.isInitialized())
            app.deinitialize();
    }
};

Host& host()
{
    static Host h;
    return h;
}

// Calls the global Lua function `name` with n, protected; false on an error.
bool callLua(benchmark::State& state, const char* name, int n)
{
    lua_State* L = host().app.getLuaState();
    lua_getglobal(L, name);
    lua_pushinteger(L, n);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return true;
}

void runLoop(benchmark::State& state, const char* name)
{
    if (!host().ready) {
        state.SkipWithError(host().error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!callLua(state, name, kCalls))
            break;
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_EmptyLuaCall(benchmark::State& state) { runLoop(state, "emptyCalls"); }
void BM_SetPosition(benchmark::State& state) { runLoop(state, "setPositionCalls"); }
void BM_GetX(benchmark::State& state) { runLoop(state, "getXCalls"); }
BENCHMARK(BM_EmptyLuaCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetX)->Unit(benchmark::kMillisecond);

// An engine event sent natively to a sprite with one Lua listener, a new event
// each time, as the stage sends one per frame: the bridge, the visitor that
// refills the shared enter-frame table, and the listener call. Runs inside a
// protected call, as every engine entry into Lua does.
int nativeDispatches(lua_State* L)
{
    Sprite* sprite = static_cast<Sprite*>(Binder(L).getInstance("Sprite", 1));
    const int n = static_cast<int>(luaL_checkinteger(L, 2));
    for (int i = 0; i < n; ++i) {
        EnterFrameEvent event(EnterFrameEvent::ENTER_FRAME, i, 1, i / 60.0, 1 / 60.0, 0.001);
        sprite->dispatchEvent(&event);
    }
    return 0;
}

void BM_EngineEventToLuaListener(benchmark::State& state)
{
    if (!host().ready) {
        state.SkipWithError(host().error.c_str());
        return;
    }
    lua_State* L = host().app.getLuaState();
    const int n = int(state.range(0));
    for (auto _ : state) {
        lua_pushcfunction(L, nativeDispatches);
        lua_getglobal(L, "listened");
        lua_pushinteger(L, n);
        if (lua_pcall(L, 2, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EngineEventToLuaListener)->Arg(100000)->Unit(benchmark::kMillisecond);

// dispatchEvent from Lua to one Lua listener: the same event table each time,
// and a new Event.new table each time.
void BM_LuaDispatchToLuaListener(benchmark::State& state)
{
    if (!host().ready) {
        state.SkipWithError(host().error.c_str());
        return;
    }
    const int n = int(state.range(0));
    for (auto _ : state) {
        if (!callLua(state, "luaDispatches", n))
            break;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LuaDispatchToLuaListener)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LuaDispatchNewEventToLuaListener(benchmark::State& state)
{
    if (!host().ready) {
        state.SkipWithError(host().error.c_str());
        return;
    }
    const int n = int(state.range(0));
    for (auto _ : state) {
        if (!callLua(state, "plainDispatches", n))
            break;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LuaDispatchNewEventToLuaListener)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
