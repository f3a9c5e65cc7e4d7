// Hot paths of the core library: event delivery and name ids.
#include <benchmark/benchmark.h>

#include <vector>

#include "libs/core/eventdispatcher.h"
#include "libs/core/luaglue.h"
#include "libs/core/stringid.h"

namespace {
EventType kBenchType = {"benchEvent", -1};

struct Sink : EventDispatcher {
    void onEvent(Event* e) { benchmark::DoNotOptimize(e); }
};

void BM_DispatchToListeners(benchmark::State& state) {
    EventDispatcher* d = new EventDispatcher;
    std::vector<Sink*> sinks;
    for (int i = 0; i < state.range(0); ++i) {
        sinks.push_back(new Sink);
        d->addEventListener(kBenchType, sinks.back(), &Sink::onEvent);
    }
    for (auto _ : state) {
        Event e(kBenchType);  // as senders do: a fresh event per delivery
        d->dispatchEvent(&e);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    for (Sink* s : sinks) s->unref();
    d->unref();
}
BENCHMARK(BM_DispatchToListeners)->Arg(1)->Arg(100);

void BM_StringIdKnownNames(benchmark::State& state) {
    StringId* ids = StringId::instance();
    const char* names[] = {"x", "alphaMultiplier", "inOutElastic", "enterFrame", "applicationBackground"};
    for (const char* n : names) ids->id(n);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ids->id(names[i]));
        i = (i + 1) % 5;
    }
}
BENCHMARK(BM_StringIdKnownNames);

int benchNew(lua_State* L) {
    static int native;
    g_pushInstance(L, "BenchBase", &native);
    return 1;
}

// What every method pays to find its native object: here on an instance of a
// class two levels below the one asked for.
void BM_GetInstanceOfBaseClass(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    g_createClass(L, "BenchBase", nullptr, benchNew, nullptr, nullptr);
    g_createClass(L, "BenchMiddle", "BenchBase", benchNew, nullptr, nullptr);
    g_createClass(L, "BenchLeaf", "BenchMiddle", benchNew, nullptr, nullptr);
    static int leaf;
    g_pushInstance(L, "BenchLeaf", &leaf);
    for (auto _ : state) benchmark::DoNotOptimize(g_getInstance(L, "BenchBase", 1));
    lua_close(L);
}
BENCHMARK(BM_GetInstanceOfBaseClass);
}  // namespace

BENCHMARK_MAIN();
