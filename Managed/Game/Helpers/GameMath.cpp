#include "Managed/Game/Helpers/GameMath.h"

#include <cmath>

#include "Managed/VelmoEngine/Mathf.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
float RandomBetween(float min, float max) { return VelmoEngine::Random::Range(min, max); }

bool RangeContains(float min, float max, float v) { return min <= v && v < max; }

int32_t RangeSide(float min, float max, float v)
{
    if (v < min)
        return -1;
    if (v >= max)
        return 1;
    return 0;
}

VelmoEngine::Vector3 Vector3LerpPerAxis(VelmoEngine::Vector3 a, VelmoEngine::Vector3 b, VelmoEngine::Vector3 t)
{
    return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y, a.z + (b.z - a.z) * t.z};
}

float PitchFromSemitones(int32_t n) { return std::pow(1.05946f, static_cast<float>(n)); }

float NotePitchFromSemitones(float semitones) { return std::pow(1.05946f, semitones); }

void RegisterGameMathClasses(XentraImage* image)
{
    XentraClassBuilder<GameMath, XentraObject>(image, "", "GameMath", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("RandomBetween", &RandomBetween)
        .Method("RangeContains", &RangeContains)
        .Method("RangeSide", &RangeSide)
        .Method("Vector3LerpPerAxis", &Vector3LerpPerAxis)
        .Method("PitchFromSemitones", &PitchFromSemitones)
        .Method("NotePitchFromSemitones", &NotePitchFromSemitones);
}
} // namespace Game
