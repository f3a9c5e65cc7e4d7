// Hot paths of the core library: event delivery and name ids.
#include <benchmark/benchmark.h>

#include <vector>

#include "libs/core/eventdispatcher.h"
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
}  // namespace

BENCHMARK_MAIN();
