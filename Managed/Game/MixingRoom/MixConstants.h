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

namespace Game::Mix
{
// The creature's skin shader properties (the scroll pair is the balloon's).
inline constexpr const char* kSkinIndexProperty = "_SkinIndex";
inline constexpr const char* kPatternProperty = "_PatternTex";
inline constexpr const char* kTintProperty = "_Tint";
// The room's material colour the maker sets when a creature is made.
inline constexpr const char* kRoomColourProperty = "_Color";
inline constexpr int32_t kRoomColourKey = 2;
// The skin texture's layout: one row of 16 cells of 9 colours.
inline constexpr int32_t kSkinColoursPerCell = 9;
inline constexpr int32_t kSkinCellsPerRow = 16;
// The shape sets and the accessories, one bit each, in declaration order.
inline constexpr int32_t kShapeSetFlags[] = {1, 2, 4};
inline constexpr int32_t kAccessoryFlags[] = {1, 2, 4, 8};
// The analytics event of a made creature (with the level and recipe keys).
inline constexpr const char* kCreatureMadeEvent = "Creature Made";
} // namespace Game::Mix

namespace Game::Mix::Anim
{
// The creature's animator controller: its parameters, the five states the
// module tells apart and the two tags of states that are not a performance.
inline constexpr const char* kHigh = "High";
inline constexpr const char* kHome = "Home";
inline constexpr const char* kAtExtraSpot = "AtExtraSpot";
inline constexpr const char* kGazing = "Gazing";
inline constexpr const char* kQueueCount = "QueueCount";
inline constexpr const char* kTouched = "Touched";
inline constexpr const char* kTouchPattern = "TouchPattern";
inline constexpr const char* kTouch = "Touch";
inline constexpr const char* kPerforming = "Performing";
inline constexpr const char* kIdleA = "IdleA";
inline constexpr const char* kIdleB = "IdleB";
inline constexpr const char* kReactionStart = "ReactionStart";
inline constexpr const char* kReactionEnd = "ReactionEnd";
inline constexpr const char* kReaction = "Reaction";
inline constexpr const char* kReactionVariant = "ReactionVariant";
inline constexpr const char* kGesture = "Gesture";
inline constexpr const char* kGestureTrigger = "GestureTrigger";
inline constexpr const char* kIntegerA = "IntegerA";
inline constexpr const char* kIntegerB = "IntegerB";
inline constexpr const char* kBusy = "Busy";
// The screen-edge trigger of the walk.
inline constexpr const char* kEdgeTrigger = "Edge";
inline constexpr const char* kIdleBState = "Idle Look";
inline constexpr const char* kIdleAState = "Idle";
inline constexpr const char* kRestState = "Rest";
inline constexpr const char* kBlockingStateA = "Eat";
inline constexpr const char* kBlockingStateB = "Make";
inline constexpr const char* kCalmTag = "Calm";
inline constexpr const char* kGestureTag = "Gesture";
} // namespace Game::Mix::Anim

namespace Game::Mix::Events
{
// The texts the creature's and the machine's animation clips send.
inline constexpr const char* kStep = "step";
inline constexpr const char* kHop = "hop";
inline constexpr const char* kMunch = "munch";
inline constexpr const char* kGulp = "gulp";
inline constexpr const char* kWiggle = "wiggle";
inline constexpr const char* kYawn = "yawn";
inline constexpr const char* kBlink = "blink";
inline constexpr const char* kGiggle = "giggle";
inline constexpr const char* kStretch = "stretch";
inline constexpr const char* kLever = "lever";
inline constexpr const char* kClank = "clank";
inline constexpr const char* kBubble = "bubble";
inline constexpr const char* kPop = "pop";
inline constexpr const char* kFizz = "fizz";
inline constexpr const char* kBurp = "burp";
inline constexpr const char* kSniff = "sniff";
inline constexpr const char* kHum = "hum";
inline constexpr const char* kSigh = "sigh";
inline constexpr const char* kCheer = "cheer";
inline constexpr const char* kSpin = "spin";
} // namespace Game::Mix::Events
