/*
 * Turns a ValueSource into a float according to its kind, drawing ranges from a seeded generator
 * when one is given. A generator's whole memory is its 64-bit state, which moves on with each
 * draw. Repeating a result therefore takes the same seed and the same order of range evaluations.
 */
#include "Managed/Game/MixingRoom/ValueSource.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
SeededRandom* SeededRandom::New(int32_t seed)
{
    SeededRandom* r = xentra_new<SeededRandom>();
    if (!r)
        xentra_raise_out_of_memory();
    // Going through uint32_t avoids sign extension: seed -1 becomes 4294967295, with the upper
    // half zero.
    r->state = static_cast<uint64_t>(static_cast<uint32_t>(seed));
    return r;
}

double SeededRandom::NextDouble()
{
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The shift keeps 53 bits, which a double holds exactly, so the largest result stays just
    // below 1.
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

float ValueSource::Evaluate(ValueSource* source, SeededRandom* random, float time)
{
    Required(source);
    switch (source->kind)
    {
    case kInteger:
        return static_cast<float>(source->intValue);
    case kFloat:
        return source->floatValue;
    case kCurve:
        // A null or empty curve yields 0 without being sampled.
        if (source->curve && VelmoEngine::CurveMembers::get_length(source->curve) > 0)
            return VelmoEngine::CurveMembers::Evaluate(source->curve, time);
        return 0.0f;
    case kRange:
        if (random)
        {
            // Only this kind uses up a draw. With minimum 2 and maximum 6, t = 0.25 gives 3.
            // Narrowing to float can round t up to 1, so the maximum itself is possible.
            const float t = static_cast<float>(random->NextDouble());
            return source->minimum + (source->maximum - source->minimum) * t;
        }
        // Without a generator the value comes from the engine's random source and does not follow
        // a recipe's seed.
        return VelmoEngine::Random::Range(source->minimum, source->maximum);
    default:
        return 0.0f;
    }
}

void RegisterValueSourceClasses(XentraImage* image)
{
    // The state is native only: no managed code reads it.
    XentraClassBuilder<SeededRandom, XentraObject>(image, "", "SeededRandom")
        .Method("NextDouble", &SeededRandom::NextDouble);
    XentraClassBuilder<ValueSource, XentraObject>(image, "", "ValueSource", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("kind", &ValueSource::kind)
        .Field("intValue", &ValueSource::intValue)
        .Field("floatValue", &ValueSource::floatValue)
        .Field("curve", &ValueSource::curve)
        .Field("minimum", &ValueSource::minimum)
        .Field("maximum", &ValueSource::maximum)
        .Method("Evaluate", &ValueSource::Evaluate, kXentraMethodPublic | kXentraMethodStatic);
}
} // namespace Game
