/*
 * Evaluates a value that is a constant, a curve, or a random pick between two of either, and
 * bounds its value and its first and second integrals over time. Keyframe curves are turned into
 * one cubic per segment, highest power first, in time local to the segment. The fast form holds
 * two segments and is stored beside each curve; the segmented form holds more and is built when
 * needed. In both forms the integrate calls overwrite the value coefficients, so a form is built,
 * integrated once one way, and then read with the matching evaluation. The scalar is baked into
 * the coefficients, so changing it calls for a rebuild.
 */
#include "Runtime/ParticleSystem/MinMaxCurve.h"

#include <algorithm>
#include <cmath>
#include <new>

using simd::float4;

namespace
{
const float kFastKeyTolerance = 1e-4f;

// Yields the cubic between two neighbouring keys, with x = 0 at the left key, so out[3] is the
// value there.
void CubicOfSegment(const AnimationCurve& curve, int lhs, int rhs, float out[4])
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, lhs, rhs, 0.0f);
    for (int i = 0; i < 4; ++i)
        out[i] = cache.coeff[i];
    // A stepped segment (infinite slope) holds its first value.
    if (!std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2]))
    {
        out[0] = out[1] = out[2] = 0.0f;
    }
}

float Poly(const float c[4], float x) { return ((c[0] * x + c[1]) * x + c[2]) * x + c[3]; }

// A not-a-number value fails both comparisons and leaves the range as it was.
void Widen(CurveRange& r, float v)
{
    if (v < r.min)
        r.min = v;
    if (v > r.max)
        r.max = v;
}

CurveRange Combine(CurveRange a, CurveRange b) { return {std::min(a.min, b.min), std::max(a.max, b.max)}; }

// The range always takes in zero: 3 gives 0 to 3, and -2 gives -2 to 0.
CurveRange ConstantRange(float c) { return c > 0.0f ? CurveRange{0.0f, c} : CurveRange{c, 0.0f}; }

// The wrap modes that repeat the curve (ping-pong and loop).
bool Repeats(int32_t internalCode)
{
    const int32_t mode = InternalToWrapMode(internalCode);
    return mode == 2 || mode == 4;
}
} // namespace

// ---- fast form

void FastCurvePolynomial::Clear()
{
    for (auto& s : coeff)
        for (float& c : s)
            c = 0.0f;
    // A split of 1 sends every time from 0 to 1 to the first segment.
    split = 1.0f;
    integralAtSplit = 0.0f;
}

// Fits a curve of up to three keys into two cubics and returns false if it doesn't fit. A refusal
// comes before Clear, so the earlier coefficients are then still in place.
bool FastCurvePolynomial::Build(const AnimationCurve& curve, float multiplier)
{
    const int n = curve.GetKeyCount();
    if (n > 3)
        return false;
    // Segment 0 is evaluated with the time itself, not the time since its first key, so that key
    // has to sit at 0; the last one has to close the range at 1.
    if (n >= 2 && (std::fabs(curve.GetKey(0).time) > kFastKeyTolerance || std::fabs(curve.GetKey(n - 1).time - 1.0f) > kFastKeyTolerance))
        return false;
    Clear();
    if (n == 0)
        return true;
    if (n == 1)
    {
        coeff[0][3] = coeff[1][3] = curve.GetKey(0).value * multiplier;
        return true;
    }
    float starts[2] = {0.0f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        if (i + 1 < n)
        {
            CubicOfSegment(curve, i, i + 1, coeff[i]);
            starts[i] = curve.GetKey(i).time;
        }
        else
        {
            // Two keys make a single segment. Its copy fills the second slot, and the split moves
            // to 1, so times up to 1 don't reach the copy.
            for (int k = 0; k < 4; ++k)
                coeff[i][k] = coeff[i - 1][k];
            starts[i] = 1.0f;
        }
    }
    // Keys at 0, 0.4 and 1 give a split of 0.4; time 0.7 then reads segment 1 at 0.3.
    split = starts[1];
    for (auto& s : coeff)
        for (float& c : s)
            c *= multiplier;
    return true;
}

float FastCurvePolynomial::Evaluate(float t) const
{
    return t > split ? Poly(coeff[1], t - split) : Poly(coeff[0], t);
}

float4 FastCurvePolynomial::Evaluate4(const float4& t) const
{
    const float4 s(split);
    // Each lane picks its own segment by mask instead of a branch. A time equal to the split stays
    // in segment 0, as in Evaluate.
    const float4 upper = simd::CompareGreater(t, s);
    const float4 x = simd::Select(upper, t - s, t);
    const float4 a = simd::Select(upper, float4(coeff[1][0]), float4(coeff[0][0]));
    const float4 b = simd::Select(upper, float4(coeff[1][1]), float4(coeff[0][1]));
    const float4 c = simd::Select(upper, float4(coeff[1][2]), float4(coeff[0][2]));
    const float4 d = simd::Select(upper, float4(coeff[1][3]), float4(coeff[0][3]));
    return ((a * x + b) * x + c) * x + d;
}

// Divides each coefficient by its new power but leaves out the extra factor x, which
// EvaluateIntegral multiplies in. A constant 2 keeps its coefficient 2 and gives 2 * 0.5 = 1 at
// time 0.5. A second call would divide again.
void FastCurvePolynomial::Integrate()
{
    const float k[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
    for (auto& s : coeff)
        for (int i = 0; i < 4; ++i)
            s[i] *= k[i];
}

// Works from the value coefficients, so it replaces Integrate and must not follow it. The divisors
// come from integrating twice: x cubed becomes x to the fifth over 20, and a constant becomes x
// squared over 2.
void FastCurvePolynomial::DoubleIntegrate()
{
    // The integral of segment 0 up to the split, before the coefficients
    // change.
    const float x = split;
    integralAtSplit = (((coeff[0][0] / 4.0f * x + coeff[0][1] / 3.0f) * x + coeff[0][2] / 2.0f) * x + coeff[0][3]) * x;
    const float k[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f};
    for (auto& s : coeff)
        for (int i = 0; i < 4; ++i)
            s[i] *= k[i];
}

float FastCurvePolynomial::EvaluateIntegral(float t) const
{
    // Up to the split u2 is 0 and the second term vanishes; past it u1 stays at the split and the
    // first term is the finished integral of segment 0.
    const float u1 = std::min(t, split), u2 = std::max(t - split, 0.0f);
    return Poly(coeff[0], u1) * u1 + Poly(coeff[1], u2) * u2;
}

float FastCurvePolynomial::EvaluateDoubleIntegral(float t) const
{
    const float u1 = std::min(t, split), u2 = std::max(t - split, 0.0f);
    // Past the split, the area gathered so far keeps adding in proportion to time, hence the
    // middle term. For a constant 2 with split 0.5, integralAtSplit is 1 and time 1 gives 0.25 +
    // 0.5 + 0.25 = 1.
    return Poly(coeff[0], u1) * u1 * u1 + u2 * integralAtSplit + Poly(coeff[1], u2) * u2 * u2;
}

// An integral can only turn where the value crosses zero, so the roots of the value cubics and the
// segment ends are enough to find its extremes. The roots come from this object, which must still
// hold value coefficients; the areas come from an integrated copy.
CurveRange FastCurvePolynomial::IntegralRange() const
{
    FastCurvePolynomial integrated = *this;
    integrated.Integrate();
    // Zero is the integral at time 0, so it belongs to the range from the start.
    CurveRange range = {0.0f, 0.0f};
    const float starts[2] = {0.0f, split};
    const float ends[2] = {split, 1.0f};
    for (int s = 0; s < 2; ++s)
    {
        float roots[3];
        const int n = SolveCubic(coeff[s][0], coeff[s][1], coeff[s][2], coeff[s][3], roots);
        // Roots are local to the segment, and those outside it describe a part of the cubic that
        // the curve doesn't use.
        for (int i = 0; i < n; ++i)
            if (roots[i] >= 0.0f && starts[s] + roots[i] < ends[s])
                Widen(range, integrated.EvaluateIntegral(starts[s] + roots[i]));
        Widen(range, integrated.EvaluateIntegral(ends[s]));
    }
    return range;
}

CurveRange FastCurvePolynomial::DoubleIntegralRange() const
{
    FastCurvePolynomial integrated = *this;
    integrated.DoubleIntegrate();
    CurveRange range = {0.0f, 0.0f};
    // The range is sampled at 20 times, 0.05 to 1, so it is an approximation and not an exact
    // bound.
    for (int i = 1; i <= 20; ++i)
        Widen(range, integrated.EvaluateDoubleIntegral(0.05f * float(i)));
    return range;
}

// ---- segmented form

void SegmentedCurvePolynomial::Build(const AnimationCurve& curve, float multiplier)
{
    for (int s = 0; s < kMaxSegments; ++s)
    {
        for (float& c : coeff[s])
            c = 0.0f;
        integralAtStart[s] = doubleIntegralAtStart[s] = 0.0f;
        endTime[s] = 1.01f;
    }
    segmentCount = 1;
    const int n = curve.GetKeyCount();
    if (n <= 1)
    {
        // A curve without keys counts as a constant 1 here, so the result is the multiplier
        // itself.
        coeff[0][3] = n == 0 ? multiplier : curve.GetKey(0).value * multiplier;
        return;
    }
    int count = 0;
    auto add = [&](const float c[4], float end) {
        if (count >= kMaxSegments)
            return; // the caller checks support; never write past the table
        for (int k = 0; k < 4; ++k)
            coeff[count][k] = c[k];
        endTime[count] = end;
        ++count;
    };
    // The time before the first key becomes a flat segment. Keys at 0.2 and 0.6 give three
    // segments: flat to 0.2, the cubic to 0.6, then flat to the end.
    if (curve.GetKey(0).time != 0.0f)
    {
        const float flat[4] = {0, 0, 0, curve.GetKey(0).value};
        add(flat, curve.GetKey(0).time);
    }
    for (int i = 0; i + 1 < n; ++i)
    {
        float c[4];
        CubicOfSegment(curve, i, i + 1, c);
        add(c, curve.GetKey(i + 1).time);
    }
    if (curve.GetKey(n - 1).time != 1.0f)
    {
        const float flat[4] = {0, 0, 0, curve.GetKey(n - 1).value};
        add(flat, 1.01f);
    }
    segmentCount = std::max(count, 1);
    // The last segment ends a little past 1, so that time 1 falls inside it despite rounding.
    endTime[segmentCount - 1] = 1.01f;
    for (int s = 0; s < segmentCount; ++s)
        for (float& c : coeff[s])
            c *= multiplier;
}

void SegmentedCurvePolynomial::Integrate()
{
    float start = 0.0f, sum = 0.0f;
    for (int s = 0; s < segmentCount; ++s)
    {
        // Each segment starts from the area of all those before it. Constants 2 and 4 meeting at
        // 0.5 store 0 and 1, so time 0.75 gives 1 + 4 * 0.25 = 2. The sum needs the value
        // coefficients and so runs before they are scaled below.
        integralAtStart[s] = sum;
        const float len = endTime[s] - start;
        const float* c = coeff[s];
        sum += (((c[0] / 4.0f * len + c[1] / 3.0f) * len + c[2] / 2.0f) * len + c[3]) * len;
        start = endTime[s];
    }
    const float k[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
    for (int s = 0; s < segmentCount; ++s)
        for (int i = 0; i < 4; ++i)
            coeff[s][i] *= k[i];
}

void SegmentedCurvePolynomial::DoubleIntegrate()
{
    // Integral at the starts first, from the value polynomials.
    float start = 0.0f, sum = 0.0f;
    float single[kMaxSegments][4];
    for (int s = 0; s < segmentCount; ++s)
    {
        integralAtStart[s] = sum;
        const float len = endTime[s] - start;
        const float* c = coeff[s];
        sum += (((c[0] / 4.0f * len + c[1] / 3.0f) * len + c[2] / 2.0f) * len + c[3]) * len;
        for (int i = 0; i < 4; ++i)
            single[s][i] = c[i];
        start = endTime[s];
    }
    const float k[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f};
    for (int s = 0; s < segmentCount; ++s)
        for (int i = 0; i < 4; ++i)
            coeff[s][i] = single[s][i] * k[i];
    start = 0.0f;
    float dsum = 0.0f;
    for (int s = 0; s < segmentCount; ++s)
    {
        doubleIntegralAtStart[s] = dsum;
        const float len = std::max(endTime[s] - start, 0.0f);
        // This pass needs both earlier ones: the areas at the starts and the coefficients already
        // scaled for the double integral. The first term carries the earlier area across the
        // segment, the second adds the segment's own part.
        dsum += integralAtStart[s] * len + Poly(coeff[s], len) * len * len;
        start = endTime[s];
    }
}

namespace
{
template<bool Double>
float4 EvaluateSegmented(const SegmentedCurvePolynomial& form, const float4& t)
{
    float out[4];
    bool allBeyond = true;
    for (int lane = 0; lane < 4; ++lane)
    {
        const float x = t[lane];
        int s = 0;
        // Finds the first segment whose end isn't before the time, so a boundary belongs to the
        // earlier segment. The search stops at the last segment, which also serves later times.
        while (s + 1 < form.segmentCount && form.endTime[s] < x)
            ++s;
        if (!(x > form.endTime[form.segmentCount - 1]))
            allBeyond = false;
        const float start = s == 0 ? 0.0f : form.endTime[s - 1];
        const float u = x - start;
        out[lane] = Double ? form.doubleIntegralAtStart[s] + u * form.integralAtStart[s] + Poly(form.coeff[s], u) * u * u
                           : form.integralAtStart[s] + Poly(form.coeff[s], u) * u;
    }
    // Only when all four lanes lie past the last end does each become 1; with one lane inside, the
    // others extend the last segment.
    if (allBeyond)
        return float4(1.0f);
    return float4(out[0], out[1], out[2], out[3]);
}

template<bool Double>
CurveRange SegmentedRange(const SegmentedCurvePolynomial& value)
{
    // The copy is integrated while the argument keeps its value coefficients, which the root
    // search below needs.
    SegmentedCurvePolynomial form = value;
    CurveRange range = {0.0f, 0.0f};
    if (Double)
    {
        form.DoubleIntegrate();
        // Five rounds of four lanes cover the times 0.05 to 1 in steps of 0.05.
        for (int i = 1; i <= 20; i += 4)
        {
            const float4 t(0.05f * i, 0.05f * (i + 1), 0.05f * (i + 2), 0.05f * (i + 3));
            const float4 v = EvaluateSegmented<true>(form, t);
            for (int k = 0; k < 4; ++k)
                Widen(range, v[k]);
        }
        return range;
    }
    form.Integrate();
    float start = 0.0f;
    for (int s = 0; s < form.segmentCount; ++s)
    {
        float roots[3];
        const float* c = value.coeff[s];
        const int n = SolveCubic(c[0], c[1], c[2], c[3], roots);
        // As in the fast form, the integral turns where the value is zero; the ends follow in a
        // loop of their own.
        for (int i = 0; i < n; ++i)
            if (roots[i] >= 0.0f && start + roots[i] < form.endTime[s])
                Widen(range, EvaluateSegmented<false>(form, float4(start + roots[i]))[0]);
        start = form.endTime[s];
    }
    for (int s = 0; s < form.segmentCount; ++s)
        Widen(range, EvaluateSegmented<false>(form, float4(form.endTime[s]))[0]);
    return range;
}
} // namespace

float4 SegmentedCurvePolynomial::EvaluateIntegral(const float4& t) const { return EvaluateSegmented<false>(*this, t); }
float4 SegmentedCurvePolynomial::EvaluateDoubleIntegral(const float4& t) const { return EvaluateSegmented<true>(*this, t); }
CurveRange SegmentedCurvePolynomial::IntegralRange() const { return SegmentedRange<false>(*this); }
CurveRange SegmentedCurvePolynomial::DoubleIntegralRange() const { return SegmentedRange<true>(*this); }

// Returns 0 if the segmented form can hold the curve, 1 or 2 if the time before the first or after
// the last key would have to repeat, and 3 for too many segments. The form fills those outer times
// with a flat value, which can't stand for a loop or ping-pong.
int IsSegmentedCurveSupported(const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return 0;
    int n;
    if (curve.GetKey(0).time == 0.0f)
        n = keys - 1;
    else if (Repeats(curve.GetPreInfinityInternal()))
        return 1;
    else
        n = keys;
    if (curve.GetKey(keys - 1).time != 1.0f)
    {
        if (Repeats(curve.GetPostInfinityInternal()))
            return 2;
        n += 1;
    }
    // Eight keys from 0 to 1 make 7 segments and fit; eight keys from 0.1 to 0.9 need a flat piece
    // at both ends, 9 in all, and don't.
    return n < 9 ? 0 : 3;
}

// ---- pairs

bool FastCurvePolynomialPair::FromMinMaxCurve(const MinMaxCurve& curve)
{
    // Both sides are cleared first because a refused Build leaves its coefficients alone; a side
    // that fails then reads as zero.
    max.Clear();
    min.Clear();
    const AnimationCurve* maxCurve = curve.GetMaxCurve();
    if (maxCurve == nullptr || !max.Build(*maxCurve, curve.scalar))
        return false;
    if (curve.minMaxState != kCurveRandomBetweenCurves)
    {
        // With a single curve both sides are equal, so code that combines or blends them needs no
        // special case.
        min = max;
        return true;
    }
    const AnimationCurve* minCurve = curve.GetMinCurve();
    return minCurve != nullptr && min.Build(*minCurve, curve.scalar);
}

void FastCurvePolynomialPair::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void FastCurvePolynomialPair::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

// Unlike the fast pair this reports no failure: a missing curve is replaced by an empty one, which
// builds as the constant scalar, and segments beyond the table are dropped.
void SegmentedCurvePolynomialPair::FromMinMaxCurve(const MinMaxCurve& curve)
{
    AnimationCurve empty;
    const AnimationCurve* maxCurve = curve.GetMaxCurve();
    max.Build(maxCurve ? *maxCurve : empty, curve.scalar);
    if (curve.minMaxState != kCurveRandomBetweenCurves)
    {
        min = max;
        return;
    }
    const AnimationCurve* minCurve = curve.GetMinCurve();
    min.Build(minCurve ? *minCurve : empty, curve.scalar);
}

void SegmentedCurvePolynomialPair::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void SegmentedCurvePolynomialPair::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

// ---- roots and ranges

int SolveCubic(float a, float b, float c, float d, float roots[3])
{
    if (std::fabs(double(a)) < double(1e-4f))
    {
        if (std::fabs(b) < 1e-5f)
        {
            if (std::fabs(c) > 1e-5f)
            {
                roots[0] = -d / c;
                return 1;
            }
            return 0;
        }
        const float disc = c * c - 4.0f * b * d;
        if (disc < 0.0f)
            return 0;
        const float s = std::sqrt(disc);
        // For 1, -3, 2 the discriminant is 1 and the roots are 2 and 1. A discriminant of zero
        // gives the same root twice.
        roots[0] = (s - c) / (2.0f * b);
        roots[1] = (-s - c) / (2.0f * b);
        return 2;
    }
    const double A = a, B = b, C = c, D = d;
    // Shifting x by f removes the square term and leaves y^3 + 3g*y + 2q = 0, whose discriminant
    // decides between one real root and three.
    const double f = B / (3.0 * A);
    const double g = C / (3.0 * A) - f * f;
    const double q = D / (2.0 * A) + f * f * f - (C / A) * f / 2.0;
    const double disc = g * g * g + q * q;
    double x0;
    if (disc > 0.0)
    {
        const double u = std::cbrt(std::sqrt(disc) - q);
        // With g = 0 the root is -f - cbrt(2q): u - g/u would divide 0 by 0
        // when q > 0 makes u vanish.
        x0 = u == 0.0 ? -f - std::cbrt(2.0 * q) : u - f - g / u;
    }
    else
    {
        const double h = std::sqrt(-g * g * g);
        // Rounding can push the ratio slightly past 1 or -1, where acos has no answer, hence the
        // clamp.
        const double ratio = h > 0.0 ? std::max(-1.0, std::min(1.0, -q / h)) : 1.0;
        const double phi = std::acos(ratio);
        const double ch = std::cbrt(h);
        const double k = ch != 0.0 ? ch - g / ch : 0.0;
        const double r0 = k * std::cos(phi / 3.0) - f;
        const double r1 = k * std::cos((phi + 6.2831854820251465) / 3.0) - f;
        const double r2 = k * std::cos((phi + 12.566370964050293) / 3.0) - f;
        // The largest of the three roots is kept, and the other two are found again by the
        // division below.
        x0 = std::max(r0, std::max(r1, r2));
    }
    const float root = static_cast<float>(x0);
    roots[0] = root;
    // Dividing the cubic by (x - root) leaves a*x^2 + r*x + s. For 1, -6, 11, -6 the first root is
    // 3, r is -3 and s is 2, which gives the remaining roots 2 and 1.
    const float r = root * a + b;
    const float s = root * b + c + root * root * a;
    if (std::fabs(a) < 1e-5f)
    {
        if (std::fabs(r) > 1e-5f)
        {
            roots[1] = -s / r;
            return 2;
        }
        return 1;
    }
    const float disc2 = r * r - 4.0f * a * s;
    if (disc2 < 0.0f)
        return 1;
    const float sq = std::sqrt(disc2);
    roots[1] = (sq - r) / (2.0f * a);
    roots[2] = (-sq - r) / (2.0f * a);
    return 3;
}

// Widens the given range by the curve's values between its first and last key, so calls can be
// chained over two curves. A curve without keys returns the range unchanged.
CurveRange CalculateCurveValueRange(const AnimationCurve& curve, CurveRange range)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return range;
    Widen(range, curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        float c[4];
        CubicOfSegment(curve, i, i + 1, c);
        const float length = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        // The derivative is a3*x^2 + b2*x + c[2], and its roots are the turning points. For the
        // cubic 0, -4, 4, 0 over length 1 both keys are 0, but the root 0.5 gives the peak 1.
        const float a3 = 3.0f * c[0], b2 = 2.0f * c[1];
        float roots[2];
        int count = 0;
        if (std::fabs(a3) < 1e-5f)
        {
            if (std::fabs(b2) > 1e-5f)
                roots[count++] = -c[2] / b2;
        }
        else
        {
            const float disc = b2 * b2 - 4.0f * a3 * c[2];
            if (disc >= 0.0f)
            {
                const float s = std::sqrt(disc);
                roots[count++] = (s - b2) / (2.0f * a3);
                roots[count++] = (-s - b2) / (2.0f * a3);
            }
        }
        for (int k = 0; k < count; ++k)
            if (roots[k] >= 0.0f && roots[k] < length)
                Widen(range, Poly(c, roots[k]));
        Widen(range, curve.GetKey(i + 1).value);
    }
    return range;
}

// ---- MinMaxCurve

MinMaxCurve::MinMaxCurve(MemLabelId label)
    : minMaxState(kCurveFixedValue), flags(0), minScalar(1.0f), scalar(1.0f), m_Label(label), m_MinCurve(nullptr), m_MaxCurve(nullptr)
{
}

MinMaxCurve::~MinMaxCurve()
{
    for (CurveBlock* block : {m_MinCurve, m_MaxCurve})
        if (block != nullptr)
        {
            // The block was built by placement new in labelled memory, so it is destroyed by hand
            // and then freed with the same label.
            block->~CurveBlock();
            VELMO_FREE(m_Label, block);
        }
}

void MinMaxCurve::ReleaseCurves()
{
    for (CurveBlock** block : {&m_MinCurve, &m_MaxCurve})
        if (*block != nullptr)
        {
            (*block)->~CurveBlock();
            VELMO_FREE(m_Label, *block);
            *block = nullptr;
        }
    // Evaluate4 reads the fast form through the block pointers without a null test while the flag
    // is set, so the flag has to go with the blocks.
    SetOptimized(false);
}

// Copies the mode, the scalars and the curves the other one has. A curve that only this object has
// stays in place, and so does its own memory label.
void MinMaxCurve::CopyFrom(const MinMaxCurve& other)
{
    minMaxState = other.minMaxState;
    scalar = other.scalar;
    minScalar = other.minScalar;
    if (other.m_MaxCurve != nullptr)
        EnsureMaxCurve() = other.m_MaxCurve->curve;
    if (other.m_MinCurve != nullptr)
        EnsureMinCurve() = other.m_MinCurve->curve;
    UpdateOptimized();
}

void MinMaxCurve::MakeFlat(AnimationCurve& curve, float constant)
{
    // Evaluation multiplies the curve by the scalar, so the keys hold 1 and not the constant:
    // scalar 5 gives 1 * 5. A constant near zero gets keys of 0.
    const float v = std::fabs(constant) > 1e-6f ? 1.0f : 0.0f;
    const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0f, v), AnimationCurve::Keyframe(1.0f, v)};
    curve.Assign(keys, keys + 2);
}

// Creates the block on first use and stores it through the reference. The constant shapes a new
// block only; an existing curve is returned as it is.
MinMaxCurve::CurveBlock* MinMaxCurve::EnsureBlock(CurveBlock*& block, float constant)
{
    if (block == nullptr)
    {
        void* p = VELMO_MALLOC_ALIGNED(m_Label, sizeof(CurveBlock), 16);
        block = new (p) CurveBlock();
        block->fast.Clear();
        MakeFlat(block->curve, constant);
    }
    return block;
}

AnimationCurve& MinMaxCurve::EnsureMaxCurve() { return EnsureBlock(m_MaxCurve, scalar)->curve; }
AnimationCurve& MinMaxCurve::EnsureMinCurve() { return EnsureBlock(m_MinCurve, minScalar)->curve; }
const AnimationCurve* MinMaxCurve::GetMaxCurve() const { return m_MaxCurve ? &m_MaxCurve->curve : nullptr; }
const AnimationCurve* MinMaxCurve::GetMinCurve() const { return m_MinCurve ? &m_MinCurve->curve : nullptr; }
const FastCurvePolynomial* MinMaxCurve::GetMaxFast() const { return m_MaxCurve ? &m_MaxCurve->fast : nullptr; }
const FastCurvePolynomial* MinMaxCurve::GetMinFast() const { return m_MinCurve ? &m_MinCurve->fast : nullptr; }

void MinMaxCurve::Reset(int mode, float value)
{
    minMaxState = static_cast<uint16_t>(mode);
    SetOptimized(false);
    minScalar = scalar = value;
    // Curves that already exist are flattened in the constant modes too, so old keys don't return
    // on a later SetMode.
    if (m_MaxCurve)
        MakeFlat(m_MaxCurve->curve, scalar);
    if (m_MinCurve)
        MakeFlat(m_MinCurve->curve, minScalar);
    if (mode == kCurveScaledCurve || mode == kCurveRandomBetweenCurves)
    {
        AnimationCurve::Keyframe ramp[2] = {AnimationCurve::Keyframe(0.0f, 0.0f), AnimationCurve::Keyframe(1.0f, 1.0f)};
        // Slopes of 1 at both keys make the ramp a straight line from 0 to 1: with scalar 5, time
        // 0.5 gives 2.5.
        ramp[0].outSlope = 1.0f;
        ramp[1].inSlope = 1.0f;
        EnsureMaxCurve().Assign(ramp, ramp + 2);
        if (mode == kCurveRandomBetweenCurves)
            EnsureMinCurve().Assign(ramp, ramp + 2);
    }
    UpdateOptimized();
}

// Unlike Reset, this keeps the scalars and any existing curves and creates just the missing ones,
// so changing the mode back and forth loses no keys.
void MinMaxCurve::SetMode(int mode)
{
    minMaxState = static_cast<uint16_t>(mode);
    if (mode == kCurveScaledCurve || mode == kCurveRandomBetweenCurves)
        EnsureMaxCurve();
    if (mode == kCurveRandomBetweenCurves)
        EnsureMinCurve();
    UpdateOptimized();
}

// Rebuilds the fast forms and returns true only if each curve the mode uses fits. The constant
// modes have nothing to build and return false.
bool MinMaxCurve::BuildOptimizedCurves()
{
    if (minMaxState == kCurveFixedValue || minMaxState == kCurveRandomBetweenValues)
        return false;
    CurveBlock* maxBlock = EnsureBlock(m_MaxCurve, scalar);
    const bool maxOk = maxBlock->fast.Build(maxBlock->curve, scalar);
    if (minMaxState != kCurveRandomBetweenCurves)
        return maxOk;
    // The second block is created even if the first curve didn't fit, so both exist after this
    // call in the two-curve mode.
    CurveBlock* minBlock = EnsureBlock(m_MinCurve, minScalar);
    if (!maxOk)
        return false;
    // Both curves are multiplied by scalar, as in EvaluateCurve; minScalar serves only the
    // constants and the shape of a new minimum curve.
    return minBlock->fast.Build(minBlock->curve, scalar);
}

float MinMaxCurve::EvaluateCurve(const CurveBlock* block, float t) const
{
    if (block == nullptr)
        return 0.0f;
    // The fast form already contains the scalar, while the plain curve still has to be multiplied
    // by it.
    if (IsOptimized())
        return block->fast.Evaluate(t);
    // Jobs evaluate the same curve at once: a cache of the call's own.
    AnimationCurve::Cache cache;
    return block->curve.Evaluate(t, &cache) * scalar;
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
    case kCurveFixedValue: return scalar;
    // r blends from the minimum at 0 to the maximum at 1: with 2 and 6, r = 0.25 gives 3.
    case kCurveRandomBetweenValues: return minScalar + r * (scalar - minScalar);
    case kCurveScaledCurve: return EvaluateCurve(m_MaxCurve, t);
    case kCurveRandomBetweenCurves:
    {
        const float hi = EvaluateCurve(m_MaxCurve, t);
        const float lo = EvaluateCurve(m_MinCurve, t);
        return lo + r * (hi - lo);
    }
    default: return scalar;
    }
}

float4 MinMaxCurve::Evaluate4(const float4& t, const float4& r) const
{
    switch (minMaxState)
    {
    case kCurveFixedValue: return float4(scalar);
    case kCurveRandomBetweenValues: return float4(minScalar) + r * float4(scalar - minScalar);
    default: break;
    }
    if (IsOptimized())
    {
        const float4 hi = m_MaxCurve->fast.Evaluate4(t);
        if (minMaxState != kCurveRandomBetweenCurves)
            return hi;
        const float4 lo = m_MinCurve->fast.Evaluate4(t);
        return lo + r * (hi - lo);
    }
    // Without fast forms each lane goes through Evaluate with its own time and random value.
    return float4(Evaluate(t[0], r[0]), Evaluate(t[1], r[1]), Evaluate(t[2], r[2]), Evaluate(t[3], r[3]));
}

CurveRange MinMaxCurve::GetValueRange() const
{
    switch (minMaxState)
    {
    case kCurveRandomBetweenValues: return {std::min(minScalar, scalar), std::max(minScalar, scalar)};
    case kCurveFixedValue: return ConstantRange(scalar);
    default: break;
    }
    const float inf = __builtin_inff();
    // An inverted range lets the first key set both ends. If no key is met it stays inverted, and
    // the test below returns zeros.
    CurveRange range = {inf, -inf};
    if (m_MaxCurve)
        range = CalculateCurveValueRange(m_MaxCurve->curve, range);
    if (minMaxState == kCurveRandomBetweenCurves && m_MinCurve)
        range = CalculateCurveValueRange(m_MinCurve->curve, range);
    if (range.min > range.max)
        return {0.0f, 0.0f};
    const float a = range.min * scalar, b = range.max * scalar;
    // A negative scalar swaps the ends: 0 to 1 times -2 becomes 0 and -2, returned as -2 to 0.
    return {std::min(a, b), std::max(a, b)};
}

CurveRange MinMaxCurve::IntegralRange() const
{
    switch (minMaxState)
    {
    case kCurveRandomBetweenValues: return {std::min(minScalar, scalar), std::max(minScalar, scalar)};
    case kCurveFixedValue: return ConstantRange(scalar);
    default: break;
    }
    if (IsOptimized())
    {
        FastCurvePolynomialPair pair;
        pair.FromMinMaxCurve(*this);
        // The pair is passed on without integrating it, since the range methods integrate copies
        // and need the value coefficients.
        return Combine(pair.max.IntegralRange(), pair.min.IntegralRange());
    }
    SegmentedCurvePolynomialPair pair;
    pair.FromMinMaxCurve(*this);
    return Combine(pair.max.IntegralRange(), pair.min.IntegralRange());
}

CurveRange MinMaxCurve::DoubleIntegralRange() const
{
    switch (minMaxState)
    {
    // A constant c integrates twice to c * t^2 / 2, which is c / 2 at time 1: 4 gives 2.
    case kCurveRandomBetweenValues: return {std::min(minScalar, scalar) * 0.5f, std::max(minScalar, scalar) * 0.5f};
    case kCurveFixedValue: return ConstantRange(scalar * 0.5f);
    default: break;
    }
    if (IsOptimized())
    {
        FastCurvePolynomialPair pair;
        pair.FromMinMaxCurve(*this);
        return Combine(pair.max.DoubleIntegralRange(), pair.min.DoubleIntegralRange());
    }
    SegmentedCurvePolynomialPair pair;
    pair.FromMinMaxCurve(*this);
    return Combine(pair.max.DoubleIntegralRange(), pair.min.DoubleIntegralRange());
}

// Constants always qualify; a curve mode needs each curve it uses to exist and to fit the
// segmented form.
bool MinMaxCurve::IsProceduralSafe() const
{
    if (minMaxState == kCurveFixedValue || minMaxState == kCurveRandomBetweenValues)
        return true;
    if (m_MaxCurve == nullptr || IsSegmentedCurveSupported(m_MaxCurve->curve) != 0)
        return false;
    return minMaxState != kCurveRandomBetweenCurves || (m_MinCurve != nullptr && IsSegmentedCurveSupported(m_MinCurve->curve) == 0);
}

void MinMaxCurve::ClampScalars(float lo, float hi)
{
    // Not-a-number from damaged data becomes the low end.
    scalar = scalar >= lo ? std::min(scalar, hi) : lo;
    // Only scalar is part of the fast forms, so the update can run before minScalar is clamped.
    UpdateOptimized();
    minScalar = minScalar >= lo ? std::min(minScalar, hi) : lo;
}

void MinMaxCurve::ClampNonNegative()
{
    // Written as a negated test so that not-a-number also becomes 0; a plain less-than would let
    // it through.
    if (!(scalar >= 0.0f))
        scalar = 0.0f;
    UpdateOptimized();
    if (!(minScalar >= 0.0f))
        minScalar = 0.0f;
}
