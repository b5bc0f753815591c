#pragma once
// ValueSource: how a tunable number of the creature's look is produced (a
// constant, a curve sample or a range), and the seeded generator that makes
// a range repeat for one recipe.
//
// SeededRandom is one fixed algorithm (splitmix64 over the seed): the same
// seed gives the same sequence on every platform and run.

#include <cstdint>

#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class AnimationCurve;
}

namespace Game
{
class SeededRandom : public XentraObject
{
public:
    uint64_t state = 0;

    static SeededRandom* New(int32_t seed);
    // In [0, 1), 53 bits of the next draw.
    double NextDouble();
};

class ValueSource : public XentraObject
{
public:
    enum Kind : int32_t
    {
        kInteger = 0,
        kFloat = 1,
        kCurve = 2,
        kRange = 3
    };

    int32_t kind = kInteger;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    VelmoEngine::AnimationCurve* curve = nullptr;
    float minimum = 0.0f;
    float maximum = 0.0f;

    static float Evaluate(ValueSource* source, SeededRandom* random, float time);
};

void RegisterValueSourceClasses(XentraImage* image);
} // namespace Game
