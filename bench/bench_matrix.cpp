// Matrix4x4 products by operand kinds: the per-sprite world matrix and the
// projection x model product lean on the fast paths.
#include <benchmark/benchmark.h>

#include "2dsg/render/matrix4x4.h"

namespace {

// Each kind adds entries to the one before: 0 is a translation, 1 adds a rotation in the plane, 2
// fills the rest of the 3x3 part, and 3 makes the bottom row projective. The entries are written
// directly, so kind has to be set to match them.
Matrix4x4 sample(int kind) {
    Matrix4x4 m;
    m.m[12] = 3; m.m[13] = 4; m.m[14] = 0.5f;
    if (kind >= 1) { m.m[0] = 0.8f; m.m[1] = 0.6f; m.m[4] = -0.6f; m.m[5] = 0.8f; }
    if (kind >= 2) { m.m[2] = 0.1f; m.m[6] = 0.2f; m.m[8] = 0.3f; m.m[9] = 0.4f; m.m[10] = 0.9f; }
    if (kind == 3) { m.m[3] = 0.01f; m.m[7] = 0.02f; m.m[11] = -1; m.m[15] = 0.5f; }
    m.kind = kind;
    return m;
}

// One pass of 256 products, as a frame's world-matrix pass does it.
constexpr int kBatch = 256;

void BM_Product(benchmark::State& state) {
    static Matrix4x4 a[kBatch], b[kBatch], r[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        a[i] = sample(static_cast<int>(state.range(0)));
        b[i] = sample(static_cast<int>(state.range(1)));
        // Varies the operands across the batch while staying within the translation entries, so
        // the kind remains true.
        a[i].m[12] += i;
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) r[i] = a[i] * b[i];
        benchmark::DoNotOptimize(r);
        // Makes the compiler treat the results as read, so the stores cannot be dropped between
        // passes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Product)
    ->ArgNames({"a", "b"})
    ->Args({0, 0})->Args({0, 1})->Args({0, 2})->Args({0, 3})
    ->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({3, 0})
    ->Args({1, 2})->Args({2, 2})->Args({3, 3});

// Calls generalProduct directly on operands that BM_Product also runs, to show what choosing by
// kind gains.
void BM_GeneralProduct(benchmark::State& state) {
    static Matrix4x4 a[kBatch], b[kBatch], r[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        a[i] = sample(static_cast<int>(state.range(0)));
        b[i] = sample(static_cast<int>(state.range(1)));
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) r[i] = Matrix4x4::generalProduct(a[i], b[i]);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_GeneralProduct)->ArgNames({"a", "b"})->Args({0, 0})->Args({1, 1});

void BM_Invert(benchmark::State& state) {
    Matrix4x4 a = sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Makes the operand look changed on each pass, so the inverse cannot be computed once and
        // moved out of the loop.
        benchmark::DoNotOptimize(a);
        Matrix4x4 r = a.inverse();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Invert)->ArgName("kind")->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
