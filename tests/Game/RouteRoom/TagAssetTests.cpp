// The route room's tag assets, in process: recipes matched in and out of
// order, and numbers read from asset names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/RouteRoom/TagAssets.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using Game::TagKind;
constexpr TagKind A = TagKind::Red;
constexpr TagKind B = TagKind::Blue;

XentraListRef<TagKind> TagList(const std::vector<TagKind>& tags)
{
    XentraListRef<TagKind> list = Game::NewList<TagKind>();
    for (TagKind t : tags)
        Game::ListAdd(list, t);
    return list;
}

TEST(TagAssets, RecipesMatchInOrderOrAsTheSameCounts)
{
    const struct
    {
        std::vector<TagKind> recipe;
        bool ordered;
        std::vector<TagKind> bundle;
        bool matches;
    } cases[] = {
        {{A, A, B}, false, {A, B, A}, true},
        {{A, A, B}, false, {A, B, B}, false},
        {{A, A, B}, false, {A, B}, false},
        {{A, B}, true, {A, B}, true},
        {{A, B}, true, {B, A}, false},
        {{A, B}, false, {B, A}, true},
        {{}, false, {}, true},
        {{}, true, {}, true},
    };
    for (const auto& c : cases)
    {
        bool matched = !c.matches;
        bool again = !c.matches;
        ASSERT_EQ("", RaisedBy([&] {
                      Game::TagRecipeAsset* recipe = xentra_new<Game::TagRecipeAsset>();
                      recipe->tags = TagList(c.recipe);
                      recipe->ordered = c.ordered;
                      Game::TagBundle* bundle = xentra_new<Game::TagBundle>();
                      bundle->tags = TagList(c.bundle);
                      matched = recipe->Matches(bundle);
                      // The marks are cleared on every test.
                      again = recipe->Matches(bundle);
                  }));
        EXPECT_EQ(c.matches, matched) << c.recipe.size() << " ordered " << c.ordered << " against " << c.bundle.size();
        EXPECT_EQ(c.matches, again);
    }
}

TEST(TagAssets, ARecipeWhoseTagsGrewAfterItsFirstTestStillMatches)
{
    bool matched = false;
    ASSERT_EQ("", RaisedBy([&] {
                  Game::TagRecipeAsset* recipe = xentra_new<Game::TagRecipeAsset>();
                  recipe->tags = TagList({A});
                  Game::TagBundle* bundle = xentra_new<Game::TagBundle>();
                  bundle->tags = TagList({A});
                  recipe->Matches(bundle);
                  Game::ListAdd(recipe->tags, B);
                  bundle->tags = TagList({B, A});
                  matched = recipe->Matches(bundle);
              }));
    EXPECT_TRUE(matched);
    EXPECT_EQ("NullReferenceException", RaisedBy([] { xentra_new<Game::TagRecipeAsset>()->Matches(xentra_new<Game::TagBundle>()); }));
    EXPECT_EQ("NullReferenceException", RaisedBy([] { xentra_new<Game::TagRecipeAsset>()->Matches(nullptr); }));
}

TEST(TagAssets, NumbersAreReadBetweenTheMarkersOfTheName)
{
    const struct
    {
        std::u16string name;
        int32_t number;
    } cases[] = {
        {u"Cargo Tag [#16]", 16},
        {u"[#8]", 8},
        {u"Tag [#-3] blue", -3},
        {u"Tag [#+7]", 7},
        {u"Tag [# 12 ]", 12},
        {u"Tag [#2147483647]", 2147483647},
        {u"Tag [#-2147483648]", -2147483648},
        {u"Tag [#2147483648]", 99},   // beyond int32
        {u"Tag [#1 2]", 99},          // a space inside the digits
        {u"Tag [#x]", 99},            // not a number
        {u"Tag [#]5]", 99},           // the end right after the start is skipped: "]5" is no number
        {u"Tag [#", 99},              // the name ends with the start marker
        {u"Tag [#5", 99},             // no end marker
        {u"Tag 16]", 99},             // no start marker
        {u"", 99},
        {u"[#4] [#5]", 4},            // the first start marker counts
        {u"Tag [#\u00A012\u3000]", 12}, // white space of the class library's rule
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.number, Game::NumberedTagAsset::NumberFromName(c.name.data(), static_cast<int32_t>(c.name.size()), 99))
            << std::string(c.name.begin(), c.name.end());
}
} // namespace
