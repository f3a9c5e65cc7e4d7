// The pooled Lua allocator against the system allocator: a Lua workload that
// churns small tables and strings, and the bare allocation pattern behind it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include <lua.hpp>

#include "luabinding/tlsf.h"

namespace {

void* systemAlloc(void*, void* ptr, size_t, size_t nsize)
{
    if (nsize == 0) {
        std::free(ptr);
        return nullptr;
    }
    return std::realloc(ptr, nsize);
}

const char* kChurn = R"(
    local n = ...
    local keep = {}
    local sum = 0
    for i = 1, n do
        local t = { x = i, y = i + 1, name = "item" .. (i % 977) }
        t.list = { i, i * 2, i * 3 }
        local s = "key:" .. i .. ":" .. t.name
        sum = sum + #s + t.list[2]
        if i % 16 == 0 then keep[(i / 16) % 256 + 1] = t end
    end
    return sum
)";

void runChurn(benchmark::State& state, lua_Alloc alloc)
{
    lua_State* L = lua_newstate(alloc, nullptr);
    luaL_openlibs(L);
    if (luaL_loadstring(L, kChurn) != 0) {
        state.SkipWithError("churn script does not compile");
        lua_close(L);
        return;
    }
    const int chunk = lua_gettop(L);
    const lua_Integer n = 10000;
    for (auto _ : state) {
        lua_pushvalue(L, chunk);
        lua_pushinteger(L, n);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * n);
    lua_close(L);
}

void BM_LuaChurn_Pool(benchmark::State& state) { runChurn(state, luaPoolAlloc); }
void BM_LuaChurn_System(benchmark::State& state) { runChurn(state, systemAlloc); }
BENCHMARK(BM_LuaChurn_Pool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaChurn_System)->Unit(benchmark::kMillisecond);

// The bare allocation pattern without Lua: a window of live blocks of 16 to 256
// bytes, one replaced by a block of another size per step. With the large window
// the blocks spread over most of the pool, so each release's merge with its
// neighbours costs cache misses that the system allocator's per-size caches
// (which never merge) do not pay.
void runPattern(benchmark::State& state, lua_Alloc alloc)
{
    const size_t window = size_t(state.range(0));
    std::vector<void*> live(window, nullptr);
    std::vector<size_t> sizes(window, 0);
    std::mt19937 rng(42);
    std::vector<size_t> script(1 << 16);
    for (size_t& s : script)
        s = 16 + rng() % 241;
    size_t step = 0;
    for (auto _ : state) {
        const size_t slot = step % window;
        const size_t size = script[step % script.size()];
        alloc(nullptr, live[slot], sizes[slot], 0);
        live[slot] = alloc(nullptr, nullptr, 0, size);
        sizes[slot] = size;
        benchmark::DoNotOptimize(live[slot]);
        ++step;
    }
    for (size_t i = 0; i < window; ++i)
        alloc(nullptr, live[i], sizes[i], 0);
}

void BM_AllocFree_Pool(benchmark::State& state) { runPattern(state, luaPoolAlloc); }
void BM_AllocFree_System(benchmark::State& state) { runPattern(state, systemAlloc); }
BENCHMARK(BM_AllocFree_Pool)->Arg(256)->Arg(4096);
BENCHMARK(BM_AllocFree_System)->Arg(256)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
