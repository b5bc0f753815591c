#pragma once
// Small numeric helpers that gameplay code shares: random picks, half-open
// ranges, per-axis interpolation and semitone pitches.

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"

namespace Game
{
// The engine's inclusive float draw in [min, max].
float RandomBetween(float min, float max);
// min <= v < max.
bool RangeContains(float min, float max, float v);
// -1 below min, +1 at or above max, 0 inside.
int32_t RangeSide(float min, float max, float v);
// Each component from a to b by the matching component of t, unclamped.
VelmoEngine::Vector3 Vector3LerpPerAxis(VelmoEngine::Vector3 a, VelmoEngine::Vector3 b, VelmoEngine::Vector3 t);
// 1.05946 to the power n: the pitch factor of n semitones.
float PitchFromSemitones(int32_t n);
float NotePitchFromSemitones(float semitones);

class GameMath : public XentraObject
{
};

void RegisterGameMathClasses(XentraImage* image);
} // namespace Game
