// The route room's tag assets in process, each beside the standard library
// doing the same work: a recipe of eight tags matched in order against
// std::equal and by counts against std::is_permutation, and the number
// read from an asset name against std::from_chars on the same digits.
#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/RouteRoom/TagAssets.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using Game::TagKind;
// Red and Blue each appear twice, so a match by counts has to tell two from one, not just find
// each kind present.
const std::vector<TagKind> kRecipe = {TagKind::Red, TagKind::Blue, TagKind::Red, TagKind::Star,
                                      TagKind::Ball, TagKind::Blue, TagKind::Wheel, TagKind::Green};
// The same eight tags as kRecipe with the same counts, two Red and two Blue among them, but
// already different at index 0 (Green against Red). Keep the counts equal when editing either
// list, or the unordered runs time a mismatch.
const std::vector<TagKind> kBundle = {TagKind::Green, TagKind::Red, TagKind::Wheel, TagKind::Blue,
                                      TagKind::Ball, TagKind::Star, TagKind::Red, TagKind::Blue};

XentraListRef<TagKind> TagList(const std::vector<TagKind>& tags)
{
    XentraListRef<TagKind> list = Game::NewList<TagKind>();
    // The handle is never freed, so the list stays rooted for the rest of the process, and it is
    // taken before the adds.
    xentra_gchandle_new(list.Get(), true);
    for (TagKind t : tags)
        Game::ListAdd(list, t);
    return list;
}

// Set-up runs ahead of the timed loop, so building the lists isn't measured. It is repeated each
// time the library calls the benchmark.
void Matches(benchmark::State& st, bool ordered)
{
    StartGameRuntime();
    RaisedBy([&] {
        Game::TagRecipeAsset* recipe = xentra_new<Game::TagRecipeAsset>();
        xentra_gchandle_new(recipe, true);
        recipe->tags = TagList(kRecipe);
        recipe->ordered = ordered;
        Game::TagBundle* bundle = xentra_new<Game::TagBundle>();
        xentra_gchandle_new(bundle, true);
        // An ordered recipe gets its own sequence, since kBundle would differ at the first tag.
        bundle->tags = TagList(ordered ? kRecipe : kBundle);
        for (auto _ : st)
            benchmark::DoNotOptimize(recipe->Matches(bundle));
    });
}

void BM_TagRecipeMatchesOrdered(benchmark::State& st) { Matches(st, true); }
BENCHMARK(BM_TagRecipeMatchesOrdered);

void BM_StdEqualBaseline(benchmark::State& st)
{
    // A copy, so two separate buffers are compared.
    const std::vector<TagKind> bundle = kRecipe;
    for (auto _ : st)
    {
        // Lets the buffer's address escape, so the compiler can't work out the comparison once and
        // reuse it for every pass.
        benchmark::DoNotOptimize(bundle.data());
        // The size test must come first: this form of std::equal reads as many tags from bundle as
        // kRecipe has.
        benchmark::DoNotOptimize(bundle.size() == kRecipe.size() && std::equal(kRecipe.begin(), kRecipe.end(), bundle.begin()));
    }
}
BENCHMARK(BM_StdEqualBaseline);

void BM_TagRecipeMatchesUnordered(benchmark::State& st) { Matches(st, false); }
BENCHMARK(BM_TagRecipeMatchesUnordered);

void BM_StdIsPermutationBaseline(benchmark::State& st)
{
    const std::vector<TagKind> bundle = kBundle;
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(bundle.data());
        benchmark::DoNotOptimize(bundle.size() == kRecipe.size() && std::is_permutation(kRecipe.begin(), kRecipe.end(), bundle.begin()));
    }
}
BENCHMARK(BM_StdIsPermutationBaseline);

const std::u16string kName = u"Cargo Tag [#1234567]";

void BM_NumberFromName(benchmark::State& st)
{
    StartGameRuntime();
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(kName.data());
        benchmark::DoNotOptimize(Game::NumberedTagAsset::NumberFromName(kName.data(), static_cast<int32_t>(kName.size()), 0));
    }
}
BENCHMARK(BM_NumberFromName);

// The baseline finds the same markers and parses the same digits.
void BM_FromCharsBaseline(benchmark::State& st)
{
    // Narrow text, because std::from_chars takes only char.
    const std::string name = "Cargo Tag [#1234567]";
    for (auto _ : st)
    {
        benchmark::DoNotOptimize(name.data());
        int value = 0;
        const size_t start = name.find("[#");
        // The search starts one past the first digit's place, so "[#]" alone finds no end. Here
        // start is 10 and end is 19, leaving the seven digits at 12 to 18. A missing "[#" carries
        // npos through, and value stays 0.
        const size_t end = start == std::string::npos ? start : name.find(']', start + 3);
        if (end != std::string::npos)
            std::from_chars(name.data() + start + 2, name.data() + end, value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_FromCharsBaseline);
} // namespace

VELMO_BENCH_MAIN();
