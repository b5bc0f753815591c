#pragma once
// The clip names of the target-touch level's characters, shared with the
// level's description under game/.

namespace Game::TargetTouchNames
{
inline constexpr const char* kHeadIntroClip = "HeadIntro";
inline constexpr const char* kHeadIdleClip = "HeadIdle";
inline constexpr const char* kHeadRestClip = "HeadRest";
inline constexpr const char* kPropAppearClip = "PropAppear";
inline constexpr const char* kPropIdleClip = "PropIdle";
inline constexpr const char* kPropCloseClip = "PropClose";
} // namespace Game::TargetTouchNames
