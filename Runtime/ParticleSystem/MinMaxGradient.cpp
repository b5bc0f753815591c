/*
 * Produces packed 8-bit RGBA colours from a colour source that is a fixed colour, a gradient, or a
 * random pick between two colours or two gradients. SetMode creates the gradients a mode reads,
 * and the evaluators then switch on that mode. Evaluate serves one particle and Evaluate4 serves
 * four, both blending the min and max results in byte space. A missing gradient evaluates to
 * opaque white instead of failing. The free functions at the top do the per-channel byte
 * arithmetic.
 */
#include "Runtime/ParticleSystem/MinMaxGradient.h"

#include <new>

uint32_t LerpColorBytes(uint32_t c0, uint32_t c1, float random)
{
    // For random in [0, 1] the weight is 0 to 255 while the blend divides by 256, so the far end
    // is approached but not always reached: 0 towards 255 at random 1 gives (255 * 255 + 128) >> 8
    // = 254.
    const int q = static_cast<int>(random * 255.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int a = int((c0 >> shift) & 0xFFu), b = int((c1 >> shift) & 0xFFu);
        out |= (uint32_t(a + (((b - a) * q + 128) >> 8)) & 0xFFu) << shift;
    }
    return out;
}

// The same blend with the weight already scaled to 0..255, so Evaluate4 can convert the random
// value once per particle.
uint32_t LerpColorBytesBy(uint32_t c0, uint32_t c1, int f)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int a = int((c0 >> shift) & 0xFFu), b = int((c1 >> shift) & 0xFFu);
        out |= (uint32_t(a + (((b - a) * f + 128) >> 8)) & 0xFFu) << shift;
    }
    return out;
}

uint32_t MultiplyColorBytes(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        // Adding 128 and folding p >> 8 back in gives a rounded division by 255 without dividing:
        // 255 * 255 becomes 65153, then 65407 >> 8 = 255, so white leaves the other colour
        // unchanged.
        const uint32_t p = ((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) + 128u;
        out |= (((p + (p >> 8)) >> 8) & 0xFFu) << shift;
    }
    return out;
}

// Truncates instead of rounding, and the operands are not interchangeable: a = 1, b = 254 gives
// 255 >> 8 = 0, while a = 254, b = 1 gives 508 >> 8 = 1. A b of 255 keeps a exactly.
uint32_t MultiplyColorBytesSingle(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFFu) * (((b >> shift) & 0xFFu) + 1u) >> 8) & 0xFFu) << shift;
    return out;
}

// A channel that is not a number comes from damaged data or a script's value.
uint32_t PackColor(const ColorRGBAf& c)
{
    const auto channel = [](float v) { return NormalizedToByte(v == v ? v : 0.0f); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a)).GetUInt32();
}

uint32_t GradientColorAt(const Gradient* gradient, float t, bool fixed)
{
    if (gradient == nullptr)
        return 0xFFFFFFFFu;
    const float times[4] = {t, t, t, t};
    float lanes[16];
    if (fixed)
        gradient->EvaluateFixed4(times, lanes);
    else
        gradient->EvaluateBlend4(times, lanes);
    // NaN is the only value unequal to itself; it becomes 0 before the byte conversion.
    for (float& lane : lanes)
        if (!(lane == lane))
            lane = 0.0f;
    // Lanes are grouped by channel, four times each, so 0, 4, 8 and 12 are the r, g, b and a of
    // the first time.
    return ColorRGBA32(NormalizedToByte(lanes[0]), NormalizedToByte(lanes[4]), NormalizedToByte(lanes[8]), NormalizedToByte(lanes[12])).GetUInt32();
}

MinMaxGradient::MinMaxGradient(MemLabelId label)
    : minColor(1, 1, 1, 1), maxColor(1, 1, 1, 1), minMaxState(kColorFixed), m_Label(label), m_MinGradient(nullptr), m_MaxGradient(nullptr)
{
}

MinMaxGradient::~MinMaxGradient()
{
    for (Gradient** g : {&m_MinGradient, &m_MaxGradient})
        if (*g != nullptr)
        {
            (*g)->~Gradient();
            // The gradient was built by placement new, so its destructor runs by hand before the
            // memory goes back under the label it was allocated with.
            VELMO_FREE(m_Label, *g);
            *g = nullptr;
        }
}

// Keeps this object's own label. A gradient the source lacks leaves the one held here in place.
void MinMaxGradient::CopyFrom(const MinMaxGradient& other)
{
    minColor = other.minColor;
    maxColor = other.maxColor;
    minMaxState = other.minMaxState;
    if (other.m_MaxGradient)
        EnsureMaxGradient() = *other.m_MaxGradient;
    if (other.m_MinGradient)
        EnsureMinGradient() = *other.m_MinGradient;
}

Gradient* MinMaxGradient::EnsureGradient(Gradient*& g)
{
    if (g == nullptr)
    {
        void* p = VELMO_MALLOC_ALIGNED(m_Label, sizeof(Gradient), 16);
        g = new (p) Gradient();
        g->Construct();
    }
    return g;
}

Gradient& MinMaxGradient::EnsureMaxGradient() { return *EnsureGradient(m_MaxGradient); }
Gradient& MinMaxGradient::EnsureMinGradient() { return *EnsureGradient(m_MinGradient); }

void MinMaxGradient::Reset(int mode)
{
    minColor = maxColor = ColorRGBAf(1, 1, 1, 1);
    for (Gradient* g : {m_MinGradient, m_MaxGradient})
        if (g != nullptr)
        {
            Gradient fresh;
            fresh.Construct();
            *g = fresh;
        }
    // Comes last so that gradients the new mode needs but that do not exist yet are created.
    SetMode(mode);
}

// Gradients the new mode does not use stay allocated, so their keys survive a switch away and
// back.
void MinMaxGradient::SetMode(int mode)
{
    minMaxState = static_cast<uint16_t>(mode);
    if (mode == kColorGradient || mode == kColorRandomBetweenGradients || mode == kColorRandomGradientSample)
        EnsureMaxGradient();
    if (mode == kColorRandomBetweenGradients)
        EnsureMinGradient();
}

// Slot 0 takes the max gradient and slot 1 the min. A slot the mode does not use is left
// untouched, so read it only under the matching mode.
void MinMaxGradient::BuildOptimizedGradients(OptimizedGradient out[2]) const
{
    if ((minMaxState == kColorGradient || minMaxState == kColorRandomGradientSample || minMaxState == kColorRandomBetweenGradients) &&
        m_MaxGradient != nullptr)
        out[0].Build(*m_MaxGradient);
    if (minMaxState == kColorRandomBetweenGradients && m_MinGradient != nullptr)
        out[1].Build(*m_MinGradient);
}

namespace
{
uint32_t GradientAt(const Gradient* g, float t)
{
    if (g == nullptr)
        return 0xFFFFFFFFu;
    const float times[4] = {t, t, t, t};
    ColorRGBA32 out[4];
    EvaluateGradientColor32x4(*g, times, out);
    return out[0].GetUInt32();
}
} // namespace

uint32_t MinMaxGradient::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
    case kColorGradient: return GradientAt(m_MaxGradient, t);
    case kColorRandomBetweenColors:
        return LerpColorBytes(PackColor(minColor), PackColor(maxColor), r);
    case kColorRandomBetweenGradients: return LerpColorBytes(GradientAt(m_MinGradient, t), GradientAt(m_MaxGradient, t), r);
    // Samples at r instead of t, so the colour does not change with age.
    case kColorRandomGradientSample: return GradientAt(m_MaxGradient, r);
    default: return PackColor(maxColor);
    }
}

void MinMaxGradient::Evaluate4(const simd::float4& times, const simd::float4& randoms, bool minFixed, bool maxFixed, uint32_t out[4]) const
{
    for (int i = 0; i < 4; ++i)
    {
        const int f = static_cast<int>(randoms[i] * 255.0f);
        switch (minMaxState)
        {
        case kColorGradient: out[i] = GradientColorAt(m_MaxGradient, times[i], maxFixed); break;
        case kColorRandomBetweenColors:
            out[i] = LerpColorBytesBy(PackColor(minColor), PackColor(maxColor), f);
            break;
        case kColorRandomBetweenGradients:
            out[i] = LerpColorBytesBy(GradientColorAt(m_MinGradient, times[i], minFixed), GradientColorAt(m_MaxGradient, times[i], maxFixed), f);
            break;
        case kColorRandomGradientSample:
            // Reads the gradient's own mode here, so maxFixed has no effect in this case.
            out[i] = GradientColorAt(m_MaxGradient, randoms[i], m_MaxGradient != nullptr && m_MaxGradient->GetMode() != 0);
            break;
        default: out[i] = PackColor(maxColor); break;
        }
    }
}

void MinMaxGradient::Evaluate4(const simd::float4& times, const simd::float4& randoms, uint32_t out[4]) const
{
    // The null test must precede GetMode. Both flags are worked out once for the four particles.
    const bool minFixed = minMaxState == kColorRandomBetweenGradients && m_MinGradient != nullptr && m_MinGradient->GetMode() != 0;
    const bool maxFixed = (minMaxState == kColorGradient || minMaxState == kColorRandomBetweenGradients || minMaxState == kColorRandomGradientSample) &&
                          m_MaxGradient != nullptr && m_MaxGradient->GetMode() != 0;
    Evaluate4(times, randoms, minFixed, maxFixed, out);
}
