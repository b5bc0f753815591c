// The route room's tag assets over arbitrary bytes. A number read from an
// arbitrary asset name is the default unless the name holds the start
// marker; a recipe against a bundle (tag lists from the bytes) matches
// exactly when the lists are equal (ordered) or permutations of each other
// (unordered), tested twice in a row and after the recipe grew.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/RouteRoom/TagAssets.h"
#include "tests/Game/GameRuntime.h"

namespace
{
XentraListRef<Game::TagKind> TagList(const std::vector<Game::TagKind>& tags)
{
    XentraListRef<Game::TagKind> list = Game::NewList<Game::TagKind>();
    for (Game::TagKind t : tags)
        Game::ListAdd(list, t);
    return list;
}

bool Expected(const std::vector<Game::TagKind>& recipe, const std::vector<Game::TagKind>& bundle, bool ordered)
{
    if (recipe.size() != bundle.size())
        return false;
    return ordered ? std::equal(recipe.begin(), recipe.end(), bundle.begin()) : std::is_permutation(recipe.begin(), recipe.end(), bundle.begin());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartGameRuntime();
    if (size < 2 || size > 4096)
        return 0;
    // The name: the bytes as UTF-16 units.
    std::u16string name;
    for (size_t i = 0; i + 1 < size; i += 2)
        name.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const int32_t number = Game::NumberedTagAsset::NumberFromName(name.data(), static_cast<int32_t>(name.size()), -77);
    if (number != -77 && name.find(Game::NumberedTagAsset::kStartMarker) == std::u16string::npos)
        std::abort();

    // The tags: the first byte splits the rest into recipe and bundle; four
    // kinds, so that matches happen.
    const bool ordered = data[0] & 1;
    const size_t split = 1 + (data[1] % (size - 1));
    std::vector<Game::TagKind> recipe, bundle, grown;
    for (size_t i = 2; i < size; ++i)
        (i < split ? recipe : bundle).push_back(static_cast<Game::TagKind>(data[i] % 4));
    grown = recipe;
    grown.push_back(Game::TagKind::Star);
    bool first = false, second = false, third = false;
    const std::string raised = RaisedBy([&] {
        Game::TagRecipeAsset* asset = xentra_new<Game::TagRecipeAsset>();
        asset->tags = TagList(recipe);
        asset->ordered = ordered;
        Game::TagBundle* b = xentra_new<Game::TagBundle>();
        b->tags = TagList(bundle);
        first = asset->Matches(b);
        second = asset->Matches(b);
        Game::ListAdd(asset->tags, Game::TagKind::Star);
        third = asset->Matches(b);
    });
    const bool want = Expected(recipe, bundle, ordered);
    if (!raised.empty() || first != want || second != want || third != Expected(grown, bundle, ordered))
        std::abort();
    return 0;
}
