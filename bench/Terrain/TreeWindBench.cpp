// One step of tree wind state (TreeWindState::Advance) for a set of trees,
// beside a plain loop doing the same arithmetic on flat arrays: the
// direction and strength transitions, ten frequency curves and their
// oscillators, the twenty curve outputs and the fifteen output vectors.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cmath>
#include <vector>

#include "Runtime/Terrain/TreeWind.h"
#include "bench/Support/HeapCounter.h"

namespace
{
const int kTrees = 64;
const double kStep = 1.0 / 60.0;

// Ten evenly spaced samples from 0 up to scale: Ramp(0.5f) ends at 0.5 and holds 0.5 * 3 / 9,
// about 0.167, in sample 3.
TreeWindCurve Ramp(float scale)
{
    TreeWindCurve c;
    for (int i = 0; i < 10; ++i)
        c.samples[i] = scale * float(i) / 9.0f;
    return c;
}

// Both benchmarks take their curves from here, so a change to a value changes the work on both
// sides of the comparison.
TreeWindParameters Parameters()
{
    TreeWindParameters p;
    p.strengthResponse = 2.0f;
    p.directionResponse = 3.0f;
    p.anchorOffset = 0.5f;
    p.anchorDistance = 1.0f;
    for (int i = 0; i < 10; ++i)
        p.frequency[i] = Ramp(1.0f + i);
    p.globalDivisor = 4.0f;
    p.globalCurve = p.branch1 = p.branch2 = p.whip1 = p.whip2 = Ramp(0.5f);
    p.adherence0 = p.adherence1 = p.adherence2 = Ramp(0.25f);
    p.leaf1Ripple = p.leaf1Twitch = p.leaf2Ripple = p.leaf2Twitch = p.frondRipple = Ramp(0.75f);
    for (int i = 0; i < 3; ++i)
        p.leaf1Tumble[i] = p.leaf2Tumble[i] = Ramp(0.1f * (i + 1));
    p.strengthScale = 1.0f;
    return p;
}

void BM_TreeWindState_Advance(benchmark::State& state)
{
    std::vector<TreeWindState> trees(kTrees);
    for (TreeWindState& t : trees)
    {
        t.params = Parameters();
        t.SetTime(0.0);
        t.SetDirectionAndStrength(1.0f, 0.0f, 0.0f, 0.6f);
    }
    double time = 0.0;
    // Read after the trees are built, so the set-up's allocations stay out of the per-step count.
    const uint64_t heapBefore = HeapAllocationCalls();
    for (auto _ : state)
    {
        time += kStep;
        for (TreeWindState& t : trees)
            t.Advance(true, time);
        benchmark::DoNotOptimize(trees[0].output[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * kTrees);
    state.counters["heap_calls_per_step"] = double(HeapAllocationCalls() - heapBefore) / double(state.iterations());
}

// The same work on plain data: per tree the eased transitions, ten curve
// samples and oscillators, twenty curve outputs and the output vectors.
struct PlainTree
{
    float direction[3] = {1, 0, 0};
    float strength = 0.6f;
    float offset[2] = {};
    float phase[10] = {};
    float output[15][4] = {};
};

// Linear interpolation over nine intervals. For c = 0.6, scaled is 5.4, so the result is 0.6 of
// sample 5 plus 0.4 of sample 6. From c = 1 upward the last sample is returned and k + 1 is never
// read.
float Sample(const TreeWindCurve& curve, float c)
{
    const float scaled = 9.0f * c;
    const int k = scaled >= 9.0f ? 9 : int(scaled);
    const float f = k >= 9 ? 0.0f : scaled - float(k);
    return (1.0f - f) * curve.samples[k] + f * curve.samples[k >= 9 ? 9 : k + 1];
}

void BM_PlainWindLoop(benchmark::State& state)
{
    const TreeWindParameters p = Parameters();
    std::vector<PlainTree> trees(kTrees);
    double time = 0.0;
    for (auto _ : state)
    {
        time += kStep;
        for (PlainTree& t : trees)
        {
            // The direction takes 3 seconds to settle, the value of directionResponse. The weight
            // h is half linear and half smoothstep: f = 0.25 gives 0.125 + 0.078, about 0.203.
            const double f = std::min(1.0, time / 3.0);
            const double h = 0.5 * f + 0.5 * f * f * (3.0 - 2.0 * f);
            // The target is the x axis, where the direction already starts, so the vector keeps
            // its value while the blend is still computed. It also keeps the length below away
            // from zero.
            for (int i = 0; i < 3; ++i)
                t.direction[i] = float(t.direction[i] * (1.0 - h) + (i == 0 ? h : 0.0));
            const float length = std::sqrt(t.direction[0] * t.direction[0] + t.direction[1] * t.direction[1] + t.direction[2] * t.direction[2]);
            for (float& d : t.direction)
                d /= length;
            // The strength eases in over 2 seconds: at 1 second g is 0.5 and c is 0.6 * 0.25 * 2 =
            // 0.3; from 2 seconds on c stays at 0.6.
            const double g = std::min(1.0, time / 2.0);
            const float c = float(t.strength * g * g * (3.0 - 2.0 * g));
            t.offset[0] += float(kStep * t.direction[0] * c);
            t.offset[1] += float(kStep * t.direction[1] * c);
            for (int i = 0; i < 10; ++i)
                t.phase[i] += float(kStep * Sample(p.frequency[i], c));
            // globalCurve stands first and last, which brings nineteen distinct curves to twenty
            // samples.
            const TreeWindCurve* curves[20] = {&p.globalCurve, &p.branch1, &p.branch2, &p.whip1, &p.whip2, &p.adherence0,
                                               &p.adherence1, &p.adherence2, &p.leaf1Ripple, &p.leaf1Tumble[0], &p.leaf1Tumble[1],
                                               &p.leaf1Tumble[2], &p.leaf1Twitch, &p.leaf2Ripple, &p.leaf2Tumble[0],
                                               &p.leaf2Tumble[1], &p.leaf2Tumble[2], &p.leaf2Twitch, &p.frondRipple, &p.globalCurve};
            // Curves 0 to 14 fill column 1 of the fifteen rows and curves 15 to 19 column 2 of the
            // first five; curve 17 lands in output[2][2]. Column 0 is left for the phases.
            for (int i = 0; i < 20; ++i)
                t.output[i % 15][i / 15 + 1] = Sample(*curves[i], c);
            for (int i = 0; i < 10; ++i)
                t.output[i][0] = t.phase[i];
        }
        benchmark::DoNotOptimize(trees[0].output[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * kTrees);
}
} // namespace

BENCHMARK(BM_TreeWindState_Advance);
BENCHMARK(BM_PlainWindLoop);
VELMO_BENCH_MAIN();
