#pragma once
// Names the game's code, its descriptions and its shaders share: clips and
// states looked up by name, resource paths, layers and shader properties.
// The descriptions under game/ use these same texts.

namespace Game::Names
{
// The clips a touch animation trigger takes from its Animation when its
// specs name none: the reaction and what it queues after it.
inline constexpr const char* kTouchClip = "Touch";
inline constexpr const char* kTouchQueuedClip = "TouchIdle";

// The float property a material level driver writes when the scene names
// none (the glow of the game's lit materials).
inline constexpr const char* kLevelProperty = "_Glow";

// The debug scene switcher's scenes, by build index: the scenes the game
// has, then those the rooms to come take.
inline constexpr const char* kDebugScenes[8] = {"Boot",        "FirstRoom", "ElevatorRoom", "CreatureRoom",
                                                "ArrivalRoom", "Corridor",  "Landing",      "MixingRoom"};

// The cuckoo clock's animation states: its door's and its bird's.
inline constexpr const char* kClockDoorOpen = "DoorOpen";
inline constexpr const char* kClockDoorClose = "DoorClose";
inline constexpr const char* kClockBirdEmerge = "BirdEmerge";
inline constexpr const char* kClockBirdCall = "BirdCall";

// The transition screen: its prefab in the resources, and the properties of
// its screens' shader (the style value, 0 for a white fade and 1 for a
// black, the style colour, and the fade).
inline constexpr const char* kTransitionScreenResource = "TransitionScreen";
inline constexpr const char* kScreenStyleValue = "_StyleValue";
inline constexpr const char* kScreenStyleColour = "_StyleColor";
inline constexpr const char* kScreenFade = "_Fade";

// The beat-driven machine's glowing parts: the beat-paced progress, the
// lever level and the three responses to the part's input.
inline constexpr const char* kBeatProgressProperty = "_BeatProgress";
inline constexpr const char* kBeatLevelProperty = "_BeatLevel";
inline constexpr const char* kBeatResponseAProperty = "_BeatResponseA";
inline constexpr const char* kBeatResponseBProperty = "_BeatResponseB";
inline constexpr const char* kBeatResponseCProperty = "_BeatResponseC";
} // namespace Game::Names
