/*
 * Stores colour and alpha keys with 16-bit times, samples them four times at once and bakes them
 * into a key table. The setters and the check after loading leave at least two keys of each kind,
 * so that blending has a segment to interpolate in. Colour and alpha keys are sorted separately
 * although they share m_Keys, so the alpha at an index need not belong with the colour beside it.
 * BuildGradientKeyTable merges both sets of times and samples its colours through
 * EvaluateGradientColor32x4.
 */
#include "Runtime/Math/Gradient.h"

#include <cmath>
#include <cstdio>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const float kColorTimeStep = 1.5259022e-5f;  // 65537 / 2^32

uint16_t NormalizedToKeyTime(float t)
{
    // A time that is not a number (a script may set one) counts as 0: it
    // must not reach the integer conversion.
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    // Adding 0.5 rounds to the nearest step; 1.0 gives 65535.5, which truncates to 65535 and still
    // fits 16 bits.
    return static_cast<uint16_t>(t * 65535.0f + 0.5f);
}

// Exchange sort that swaps only strictly smaller successors, so keys of
// equal time keep their order.
template<class Swap>
void SortByTime(uint16_t* times, int n, Swap swapKeys)
{
    // After a swap j steps back, because the smaller time may also belong before the previous one:
    // 3, 5, 1 becomes 3, 1, 5 and then 1, 3, 5.
    for (int j = 0; j + 1 < n;)
    {
        if (times[j + 1] < times[j])
        {
            uint16_t t = times[j];
            times[j] = times[j + 1];
            times[j + 1] = t;
            swapKeys(j, j + 1);
            if (j > 0)
                --j;
        }
        else
        {
            ++j;
        }
    }
}

void SortFloats(float* v, int n)
{
    for (int j = 0; j + 1 < n;)
    {
        if (v[j + 1] < v[j])
        {
            float t = v[j];
            v[j] = v[j + 1];
            v[j + 1] = t;
            if (j > 0)
                --j;
        }
        else
        {
            ++j;
        }
    }
}

// Index of the segment [times[i], times[i + 1]] holding t (key units), t
// clamped to the key range.
int FindSegment(const uint16_t* times, int n, float& t)
{
    const float first = times[0];
    const float last = times[n - 1];
    t = t < first ? first : (t > last ? last : t);
    int i = 0;
    // Callers read key i + 1, so n must be at least 2. With times 0, 100, 200, t = 150 gives 1 and
    // t = 100 gives 0, the segment that ends there.
    while (i + 2 < n && t > times[i + 1])
        ++i;
    return i;
}
}

Gradient::Gradient()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
    m_Mode = kGradientModeBlend;
}

void Gradient::Construct()
{
    *this = Gradient();
}

void Gradient::SetColorKeys(const ColorKey* keys, int count)
{
    // Null keys or a negative count act as 0. The cut to eight comes before sorting, so the first
    // eight passed are kept, not the earliest eight.
    int n = keys == nullptr || count < 0 ? 0 : (count > kMaxKeys ? kMaxKeys : count);
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorTimes[i] = NormalizedToKeyTime(keys[i].time);
    }
    m_NumColorKeys = static_cast<uint8_t>(n);
    if (n >= 2)
    {
        // Only red, green and blue move with a colour time; the alpha in the same element belongs
        // to the alpha keys and must stay.
        SortByTime(m_ColorTimes, n, [this](int a, int b) {
            ColorRGBAf& x = m_Keys[a];
            ColorRGBAf& y = m_Keys[b];
            float r = x.r, g = x.g, bl = x.b;
            x.r = y.r; x.g = y.g; x.b = y.b;
            y.r = r; y.g = g; y.b = bl;
        });
    }
    // When no keys were passed, the colour already in m_Keys[0] survives and becomes constant over
    // the whole range.
    EnsureTwoColorKeys();
}

void Gradient::SetAlphaKeys(const AlphaKey* keys, int count)
{
    int n = keys == nullptr || count < 0 ? 0 : (count > kMaxKeys ? kMaxKeys : count);
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTimes[i] = NormalizedToKeyTime(keys[i].time);
    }
    m_NumAlphaKeys = static_cast<uint8_t>(n);
    if (n >= 2)
    {
        SortByTime(m_AlphaTimes, n, [this](int a, int b) {
            float t = m_Keys[a].a;
            m_Keys[a].a = m_Keys[b].a;
            m_Keys[b].a = t;
        });
    }
    EnsureTwoAlphaKeys();
}

void Gradient::EnsureTwoColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    // A single key becomes a constant and its own time is discarded: one key at 0.3 ends up as two
    // equal keys at 0 and 65535.
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
    m_NumColorKeys = 2;
}

void Gradient::EnsureTwoAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
    m_NumAlphaKeys = 2;
}

void Gradient::ValidateAfterRead()
{
    // Counts are cut before anything indexes the arrays with them; too few keys are completed
    // below without an error.
    if (m_NumColorKeys > kMaxKeys || m_NumAlphaKeys > kMaxKeys)
    {
        char message[160];
        snprintf(message, sizeof(message), "Gradient has %d colour keys and %d alpha keys; expected 2 to %d of each.",
                 int(m_NumColorKeys), int(m_NumAlphaKeys), int(kMaxKeys));
        ErrorString(message);
        if (m_NumColorKeys > kMaxKeys)
            m_NumColorKeys = kMaxKeys;
        if (m_NumAlphaKeys > kMaxKeys)
            m_NumAlphaKeys = kMaxKeys;
    }
    // A stored channel that is not a finite number reads as 0.
    for (ColorRGBAf& key : m_Keys)
    {
        float* channels[4] = {&key.r, &key.g, &key.b, &key.a};
        for (float* channel : channels)
            if (!std::isfinite(*channel))
                *channel = 0.0f;
    }
    // Runs after the channels are cleaned, so the copy of key 0 is finite too.
    EnsureTwoColorKeys();
    EnsureTwoAlphaKeys();
}

void Gradient::EvaluateBlend4(const float times[4], float out[16]) const
{
    for (int lane = 0; lane < 4; ++lane)
    {
        float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
        float t = times[lane] * 65535.0f;
        if (m_NumColorKeys >= 2)
        {
            int i = FindSegment(m_ColorTimes, m_NumColorKeys, t);
            float span = float(m_ColorTimes[i + 1]) - float(m_ColorTimes[i]);
            // The floor on span avoids dividing by zero when two keys share a time: with times
            // 100, 100, 200, an early t is clamped to 100 and gives f = 0.
            float f = (t - float(m_ColorTimes[i])) / (span > 1e-6f ? span : 1e-6f);
            const ColorRGBAf& c0 = m_Keys[i];
            const ColorRGBAf& c1 = m_Keys[i + 1];
            r = c0.r + (c1.r - c0.r) * f;
            g = c0.g + (c1.g - c0.g) * f;
            b = c0.b + (c1.b - c0.b) * f;
        }
        // FindSegment clamped t to the range of the colour keys, so alpha has to start again from
        // the unclamped time.
        t = times[lane] * 65535.0f;
        if (m_NumAlphaKeys >= 2)
        {
            int i = FindSegment(m_AlphaTimes, m_NumAlphaKeys, t);
            float span = float(m_AlphaTimes[i + 1]) - float(m_AlphaTimes[i]);
            float f = (t - float(m_AlphaTimes[i])) / (span > 1e-6f ? span : 1e-6f);
            a = m_Keys[i].a + (m_Keys[i + 1].a - m_Keys[i].a) * f;
        }
        out[lane] = r;
        out[4 + lane] = g;
        out[8 + lane] = b;
        out[12 + lane] = a;
    }
}

void Gradient::EvaluateFixed4(const float times[4], float out[16]) const
{
    // A fixed gradient holds each key's colour over the interval that ends
    // at the key.
    for (int lane = 0; lane < 4; ++lane)
    {
        float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
        const float t = times[lane] * 65535.0f;
        if (m_NumColorKeys > 0)
        {
            // With keys at 0.5 and 1, time 0.75 passes the first key and takes the second; beyond
            // the last key, the last one holds.
            int i = 0;
            while (i + 1 < m_NumColorKeys && float(m_ColorTimes[i]) < t)
                ++i;
            r = m_Keys[i].r;
            g = m_Keys[i].g;
            b = m_Keys[i].b;
        }
        if (m_NumAlphaKeys > 0)
        {
            int i = 0;
            while (i + 1 < m_NumAlphaKeys && float(m_AlphaTimes[i]) < t)
                ++i;
            a = m_Keys[i].a;
        }
        out[lane] = r;
        out[4 + lane] = g;
        out[8 + lane] = b;
        out[12 + lane] = a;
    }
}

void EvaluateGradientColor32x4(const Gradient& gradient, const float times[4], ColorRGBA32 out[4])
{
    float lanes[16];
    // Any mode value other than kGradientModeFixed is blended.
    if (gradient.GetMode() == Gradient::kGradientModeFixed)
        gradient.EvaluateFixed4(times, lanes);
    else
        gradient.EvaluateBlend4(times, lanes);
    // Stored keys may hold not-a-number: such a channel becomes 0.
    for (float& lane : lanes)
        if (!(lane == lane))
            lane = 0.0f;
    for (int i = 0; i < 4; ++i)
        out[i] = ColorRGBA32(NormalizedToByte(lanes[i]), NormalizedToByte(lanes[4 + i]), NormalizedToByte(lanes[8 + i]), NormalizedToByte(lanes[12 + i]));
}

void BuildGradientKeyTable(const Gradient& gradient, GradientKeyTable& out)
{
    float times[GradientKeyTable::kMaxEntries];
    int n = 0;
    for (int i = 0; i < gradient.GetNumColorKeys() && i < Gradient::kMaxKeys; ++i)
        times[n++] = float(gradient.GetColorTime(i)) * kColorTimeStep;
    for (int i = 0; i < gradient.GetNumAlphaKeys() && i < Gradient::kMaxKeys; ++i)
        times[n++] = float(gradient.GetAlphaTime(i)) / 65535.0f;

    // Remove duplicates by moving the last entry into their place.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n;)
        {
            // j stays put after a move, because the entry brought in has not been compared yet;
            // SortFloats below restores the order.
            if (times[j] == times[i])
                times[j] = times[--n];
            else
                ++j;
        }

    // A fixed key's colour ends at its time, so a sample one step earlier stays within that
    // interval; a time of 0 turns slightly negative and still selects the first key.
    if (gradient.GetMode() == Gradient::kGradientModeFixed)
        for (int i = 0; i < n; ++i)
            times[i] -= kColorTimeStep;

    if (n < 2)
    {
        times[n++] = 1.0f;
    }
    else
    {
        SortFloats(times, n);
        // The table has to end at 1.0; when it is full there is no slot to append one, so the
        // largest time gives way.
        if (n == GradientKeyTable::kMaxEntries)
            times[n - 1] = 1.0f;
        else
            times[n++] = 1.0f;
    }
    // count leaves out the padding, which only completes groups of four for the evaluator: five
    // entries are padded to eight and take two calls.
    const int count = n;
    while (n % 4 != 0)
        times[n++] = 1.0f;
    for (int i = n; i < GradientKeyTable::kMaxEntries; ++i)
        times[i] = 1.0f;

    for (int i = 0; i < GradientKeyTable::kMaxEntries; ++i)
        out.times[i] = times[i];
    for (int i = 0; i < n; i += 4)
        EvaluateGradientColor32x4(gradient, times + i, out.colors + i);
    for (int i = n; i < GradientKeyTable::kMaxEntries; ++i)
        out.colors[i] = out.colors[n - 1];

    out.count = count;
    // Entry 0 has no predecessor and entries from count on are padding, so their reciprocals are
    // 0.
    out.reciprocalIntervals[0] = 0.0f;
    for (int i = 1; i < GradientKeyTable::kMaxEntries; ++i)
        out.reciprocalIntervals[i] = i < count ? 1.0f / (times[i] - times[i - 1]) : 0.0f;
}
