/*
 * Samples the key table at four times, one lane after another, and writes packed colours. Both
 * forms find their entry with the same search and give opaque white for an empty table.
 */
#include "Runtime/Math/OptimizedGradient.h"

namespace
{
// Stops at the last entry when t lies beyond it, so the index stays valid while count is at least
// 1.
int FirstAtOrAfter(const GradientKeyTable& g, float t)
{
    int k = 0;
    while (k + 1 < g.count && g.times[k] < t)
        ++k;
    return k;
}

uint32_t Packed(const ColorRGBA32& c) { return c.GetUInt32(); }
} // namespace

void OptimizedGradient::EvaluateBlend4(const simd::float4& times, uint32_t out[4]) const
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const float t = times[lane];
        if (count <= 0)
        {
            out[lane] = 0xFFFFFFFFu;
            continue;
        }
        const int k = FirstAtOrAfter(*this, t);
        if (k == 0)
        {
            out[lane] = Packed(colors[k]);
            continue;
        }
        // The parameter hides the member of the same name, hence this->. Entry k's reciprocal
        // belongs to the interval ending at k.
        const float f = (t - this->times[k - 1]) * reciprocalIntervals[k];
        const int q = static_cast<int>((f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f) * 255.0f);
        const ColorRGBA32& a = colors[k - 1];
        const ColorRGBA32& b = colors[k];
        ColorRGBA32 c;
        // Fixed-point blend with rounding: from 0 to 200 at q = 127 gives (25400 + 128) >> 8 = 99.
        c.r = static_cast<uint8_t>(a.r + (((int(b.r) - int(a.r)) * q + 128) >> 8));
        c.g = static_cast<uint8_t>(a.g + (((int(b.g) - int(a.g)) * q + 128) >> 8));
        c.b = static_cast<uint8_t>(a.b + (((int(b.b) - int(a.b)) * q + 128) >> 8));
        c.a = static_cast<uint8_t>(a.a + (((int(b.a) - int(a.a)) * q + 128) >> 8));
        out[lane] = Packed(c);
    }
}

void OptimizedGradient::EvaluateFixed4(const simd::float4& times, uint32_t out[4]) const
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = count <= 0 ? 0xFFFFFFFFu : Packed(colors[FirstAtOrAfter(*this, times[lane])]);
}
