// The gameplay helpers in process, each beside a plain baseline doing the
// same work: simplex noise (3-D and 4-D) against the noise library's
// one-octave gradient noise over the same points, and an analytics event
// of 60 values against filling a std::unordered_map with the same pairs.
#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <libnoise/noise.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/SimplexNoise.h"
#include "tests/Game/GameRuntime.h"

namespace
{
// Points per benchmark iteration, not in total: the noise benchmarks multiply it by the iteration
// count to report a rate per point.
constexpr int kPoints = 1000000;

// Points spread over a few hundred lattice cells, the same for every run.
double Coordinate(int i, int axis) { return (i * (0.137 + 0.011 * axis)) * 0.01 + axis * 3.3; }

void BM_SimplexNoise3(benchmark::State& st)
{
    for (auto _ : st)
    {
        double sum = 0.0;
        // The coordinates are worked out inside the timed loop, so their arithmetic counts here as
        // it does in the baseline. Successive points move only 0.00137 along the first axis; point
        // 1000 has 1000 * 0.148 * 0.01 + 3.3 = 4.78 on the second.
        for (int i = 0; i < kPoints; ++i)
            sum += Game::SimplexNoise::Noise3(Coordinate(i, 0), Coordinate(i, 1), Coordinate(i, 2));
        // Using the sum keeps the compiler from dropping the noise calls as dead code.
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_SimplexNoise3)->Unit(benchmark::kMillisecond);

void BM_SimplexNoise4(benchmark::State& st)
{
    for (auto _ : st)
    {
        double sum = 0.0;
        for (int i = 0; i < kPoints; ++i)
            sum += Game::SimplexNoise::Noise4(Coordinate(i, 0), Coordinate(i, 1), Coordinate(i, 2), Coordinate(i, 3));
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_SimplexNoise4)->Unit(benchmark::kMillisecond);

void BM_BaselineGradientNoise3(benchmark::State& st)
{
    for (auto _ : st)
    {
        double sum = 0.0;
        // The seed stays 0, so each iteration repeats the same work.
        for (int i = 0; i < kPoints; ++i)
            sum += noise::GradientCoherentNoise3D(Coordinate(i, 0), Coordinate(i, 1), Coordinate(i, 2), 0, noise::QUALITY_STD);
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_BaselineGradientNoise3)->Unit(benchmark::kMillisecond);

// Discards the event, but touches the properties' storage so that filling it counts as used.
void DropEvent(const char*, const Game::AnalyticsProperties& properties) { benchmark::DoNotOptimize(properties.data()); }

// Even indices are keys and odd ones values, giving 30 pairs from "key 0", "value 1" to "key 58",
// "value 59".
std::vector<std::string> ValueTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 60; ++i)
        texts.push_back((i % 2 == 0 ? "key " : "value ") + std::to_string(i));
    return texts;
}

void BM_AnalyticsEvent60Values(benchmark::State& st)
{
    StartGameRuntime();
    const std::vector<std::string> texts = ValueTexts();
    // Built before the timed loop, so only the tracking call is measured.
    std::vector<Game::AnalyticsValue> values(texts.begin(), texts.end());
    // The sink outlives this benchmark, so the previous one is kept and put back after the loop.
    Game::AnalyticsSink before = Game::GetAnalyticsSink();
    Game::SetAnalyticsSink(&DropEvent);
    for (auto _ : st)
        Game::AnalyticsTrackEvent("Bench Event", values.data(), static_cast<int>(values.size()));
    Game::SetAnalyticsSink(before);
}
BENCHMARK(BM_AnalyticsEvent60Values);

void BM_BaselineUnorderedMap60Values(benchmark::State& st)
{
    const std::vector<std::string> texts = ValueTexts();
    for (auto _ : st)
    {
        // A fresh map each iteration, so its allocations and destruction are timed too.
        std::unordered_map<std::string, std::string> map;
        // Steps by pair; i + 1 keeps the value's index in range.
        for (size_t i = 0; i + 1 < texts.size(); i += 2)
            map[texts[i]] = texts[i + 1];
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_BaselineUnorderedMap60Values);
} // namespace

VELMO_BENCH_MAIN();
