#pragma once
// The mixing room's fixed texts and kinds, shared by its code, the room's
// descriptions under game/ and its shaders.

#include <cstdint>

namespace Game::Mix
{
// The ingredient kinds, one bit each, in declaration order. Stored recipe
// codes are base-kKindCount numbers: the count must never change.
inline constexpr int32_t kKindCount = 5;
inline constexpr const char* kKindNames[kKindCount] = {"Sun", "Leaf", "Water", "Berry", "Star"};
inline constexpr int32_t kAllKinds = (1 << kKindCount) - 1;
// The three kinds a "complete" creature must hold (with the maker's any-of
// mask 7: one of the first three).
inline constexpr int32_t kRequiredKinds = 2 | 4 | 8;
inline constexpr const char* kRecipeSeparator = " + ";

// The children named so under a colour group's object form the group.
inline constexpr const char* kColorGroupChild = "ColorGroupPart";
// The colour property of the room's tinted materials.
inline constexpr const char* kColorProperty = "_Color";
} // namespace Game::Mix

namespace Game::Mix
{
// The balloon shader's properties: the string's pull, the recipe label and
// the scrolling pattern (its speed is a float of the body material).
inline constexpr const char* kStretchVectorProperty = "_StretchVector";
inline constexpr const char* kStretchAmountProperty = "_StretchAmount";
inline constexpr const char* kLabelIndexProperty = "_LabelIndex";
inline constexpr const char* kLabelTextureProperty = "_LabelTex";
inline constexpr const char* kHasLabelProperty = "_HasLabel";
inline constexpr const char* kScrollProperty = "_Scroll";
inline constexpr const char* kScrollSpeedProperty = "_ScrollSpeed";
// The pump nozzle's shader properties.
inline constexpr const char* kReleaseProperty = "_Release";
inline constexpr const char* kPressureProperty = "_Pressure";
// What the balloon pool looks up in the room's effect registry.
inline constexpr const char* kBalloonBurstSet = "balloon burst";
// The pool of the thrown balloons' trails in the room's trail registry.
inline constexpr const char* kBalloonTrailPool = "balloon trails";
// The analytics event of a filled balloon and its keys.
inline constexpr const char* kBalloonFilledEvent = "Balloon Filled";
inline constexpr const char* kLevelKey = "level";
inline constexpr const char* kRecipeKey = "recipe";
} // namespace Game::Mix
