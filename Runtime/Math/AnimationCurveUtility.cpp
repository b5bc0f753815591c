/*
 * Finds keys by time in an animation curve and builds new keys, slopes and whole sub-curves from
 * the ones it holds. The lookups share one binary search, so they need keys sorted by ascending
 * time. ExtractSubCurve joins the parts: it clamps the range, looks up the nearest keys, cuts the
 * end segments with SplitKeyAt and assigns the result. AddLoopKey and EnsureLastKeyContinuity edit
 * a curve in place and finish by recomputing slopes. CurveValueTraits exposes values and slopes as
 * plain floats, so one body serves scalars, vectors and quaternions.
 */
#include "Runtime/Math/AnimationCurveUtility.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// As a slope, this marks a stepped segment, which holds its left key's value.
const float kCurveInfinity = std::numeric_limits<float>::infinity();
// In the keys' own time unit: a cut this close to a key reuses that key, and a range this short
// counts as empty.
const float kRangeTolerance = 0.001f;

// An exponent field of all ones means infinity or NaN, so one integer test rejects both.
inline bool IsFiniteCurveValue(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// Returns the first key whose time is not less than t, or the key count if there is none. For keys
// at 0, 1 and 2, t = 1 gives 1 and t = 2.5 gives 3.
template<class T>
int LowerBoundKey(const AnimationCurveTpl<T>& curve, float t)
{
    int lo = 0, hi = curve.GetKeyCount();
    while (lo < hi)
    {
        int mid = (lo + hi) / 2;
        if (curve.GetKey(mid).time < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Looks at the two end keys only; in a sorted curve they bound the others.
template<class T>
bool HasUsableRange(const AnimationCurveTpl<T>& curve)
{
    int n = curve.GetKeyCount();
    return n > 0 && IsFiniteCurveValue(curve.GetKey(0).time) && IsFiniteCurveValue(curve.GetKey(n - 1).time);
}

// A NaN fails both comparisons and comes back unchanged, which the isnan test in ExtractSubCurve
// depends on.
inline float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
}

// A time equal to an inner key belongs to the segment that ends there: with keys at 0, 1 and 2,
// time 1 gives index 0. Times on or beyond either end key give -1.
template<class T>
int FindSegmentIndex(const AnimationCurveTpl<T>& curve, float time)
{
    const int n = curve.GetKeyCount();
    if (n == 0 || time <= curve.GetKey(0).time || time >= curve.GetKey(n - 1).time)
        return -1;
    int p = LowerBoundKey(curve, time) - 1;
    // A NaN time passes the tests above and makes the search return 0, so p arrives here as -1.
    if (p < 0)
        p = 0;
    if (p > n - 2)
        p = n - 2;
    return p;
}

template<class T>
int FindClosestKeyIndex(const AnimationCurveTpl<T>& curve, float time)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return -1;
    int p = LowerBoundKey(curve, time);
    if (p == n)
        return n - 1;
    // Only p and the key before it can be nearest. With keys at 0, 1 and 2 and time 1.4, p is 2
    // and q is 1; 0.6 is not below 0.4, so the result is 1.
    int q = p - 1 > 0 ? p - 1 : 0;
    if (std::fabs(curve.GetKey(p).time - time) < std::fabs(curve.GetKey(q).time - time))
        return p;
    return q;
}

template<class T>
KeyframeTpl<T> SplitKeyAt(const KeyframeTpl<T>& A, const KeyframeTpl<T>& B, float x)
{
    typedef CurveValueTraits<T> Traits;
    const int kCount = Traits::kCount;
    const float* av = Traits::Ptr(A.value);
    const float* bv = Traits::Ptr(B.value);
    const float* aOut = Traits::Ptr(A.outSlope);
    const float* aIn = Traits::Ptr(A.inSlope);
    const float* bIn = Traits::Ptr(B.inSlope);

    bool flat = true;
    for (int i = 0; i < kCount; ++i)
        flat = flat && av[i] == bv[i] && aOut[i] == 0.0f && aIn[i] == 0.0f;
    if (flat)
    {
        KeyframeTpl<T> r = A;
        r.time = x;
        return r;
    }

    const float dt = B.time - A.time;
    const float u = (x - A.time) / dt;
    // Values of u just outside 0 to 1 are taken as rounding and still evaluated; further out, the
    // key gets the nearer end's value.
    if (u < -0.00001f)
        return KeyframeTpl<T>(x, A.value);
    if (u > 1.00001f)
        return KeyframeTpl<T>(x, B.value);

    KeyframeTpl<T> r(x, A.value);
    float* rv = Traits::Ptr(r.value);
    float* rIn = Traits::Ptr(r.inSlope);
    float* rOut = Traits::Ptr(r.outSlope);
    const float u2 = u * u;
    const float u3 = u2 * u;
    bool anyStepped = false;
    // Cubic Hermite interpolation per component. Slopes are per unit of time, so dt scales them to
    // match u, and the derivative is divided by dt to get back. With values 0 and 10, zero slopes,
    // dt = 2 and u = 0.5, the value is 5 and the slope 15 / 2 = 7.5.
    for (int i = 0; i < kCount; ++i)
    {
        const float a0 = dt * aOut[i];
        const float b1 = dt * bIn[i];
        rv[i] = (2.0f * u3 - 3.0f * u2 + 1.0f) * av[i] + (u3 - 2.0f * u2 + u) * a0 + (3.0f * u2 - 2.0f * u3) * bv[i] + (u3 - u2) * b1;
        float slope;
        if (dt > 1.7453293e-7f)
            slope = ((6.0f * u2 - 6.0f * u) * av[i] + (3.0f * u2 - 4.0f * u + 1.0f) * a0 + (6.0f * u - 6.0f * u2) * bv[i] + (3.0f * u2 - 2.0f * u) * b1) / dt;
        else
            slope = 5729578.0f;
        // An infinite slope makes the sums above infinite or NaN, so they are replaced. Storing
        // the infinity on both sides of the new key keeps both halves of the segment stepped.
        const bool stepped = aOut[i] == kCurveInfinity || bIn[i] == kCurveInfinity;
        if (stepped)
        {
            slope = kCurveInfinity;
            anyStepped = true;
            if (!Traits::kStepAllComponents)
                rv[i] = av[i];
        }
        rIn[i] = slope;
        rOut[i] = slope;
    }
    // Types that step as a whole take the complete left value if one component is stepped. This
    // waits until the loop is done, as later components would overwrite it.
    if (Traits::kStepAllComponents && anyStepped)
        r.value = A.value;
    return r;
}

// With keys at 0, 1, 2 and 3 and a range of 0.5 to 2.2, the result is a cut at 0.5, keys 1 and 2,
// and a cut at 2.2, stored at 0, 0.5, 1.5 and 1.7. S is not read after D is assigned, so both may
// be the same curve.
template<class T>
bool ExtractSubCurve(const AnimationCurveTpl<T>& S, AnimationCurveTpl<T>& D, float begin, float end)
{
    if (!HasUsableRange(S))
        return false;
    const int n = S.GetKeyCount();
    const float first = S.GetKey(0).time;
    const float last = S.GetKey(n - 1).time;
    const float b0 = Clamp(begin, first, last);
    const float e0 = Clamp(end, first, last);
    // A split needs two keys, and a NaN bound has no place on the curve.
    if (n < 2 || std::isnan(b0) || std::isnan(e0))
        return false;
    int i = FindClosestKeyIndex(S, b0);
    int j = FindClosestKeyIndex(S, e0);
    if (std::fabs(b0 - e0) <= kRangeTolerance)
        return false;

    typedef KeyframeTpl<T> Key;
    dynamic_array<Key> keys(kMemDynamicArray);
    keys.reserve(static_cast<size_t>(n) + 2);

    // Start key.
    if (std::fabs(b0 - S.GetKey(i).time) <= kRangeTolerance)
    {
        keys.push_back(S.GetKey(i));
        ++i;
    }
    else
    {
        int s = FindSegmentIndex(S, b0);
        if (s < 0)
            s = i < n - 1 ? i : n - 2;
        keys.push_back(SplitKeyAt(S.GetKey(s), S.GetKey(s + 1), b0));
        // i must be the first key after the cut. If the nearest key lies before it, copying that
        // key would put an earlier time behind the start key.
        if (b0 > S.GetKey(i).time)
            ++i;
    }

    // End key.
    Key endKey;
    if (std::fabs(e0 - S.GetKey(j).time) <= kRangeTolerance)
    {
        endKey = S.GetKey(j);
    }
    else
    {
        int s = FindSegmentIndex(S, e0);
        if (s < 0)
            s = j < n - 1 ? j : n - 2;
        endKey = SplitKeyAt(S.GetKey(s), S.GetKey(s + 1), e0);
        // The copy loop excludes j, so a nearest key that lies before the cut is kept only by
        // stepping past it.
        if (e0 > S.GetKey(j).time)
            ++j;
    }

    for (int k = i; k < j; ++k)
        keys.push_back(S.GetKey(k));
    keys.push_back(endKey);

    for (size_t k = 0; k < keys.size(); ++k)
        keys[k].time -= begin;

    D.Assign(keys.begin(), keys.end());
    return HasUsableRange(D);
}

template<class T>
void RecalculateSplineSlopeLoop(AnimationCurveTpl<T>& curve, int i, float bias)
{
    typedef CurveValueTraits<T> Traits;
    const int n = curve.GetKeyCount();
    if (n < 2 || i < 0 || i >= n)
        return;
    const int prev = i == 0 ? n - 2 : i - 1;
    const int next = i + 1 == n ? 1 : i + 1;
    KeyframeTpl<T>& key = curve.GetKey(i);
    const KeyframeTpl<T>& kp = curve.GetKey(prev);
    const KeyframeTpl<T>& kn = curve.GetKey(next);
    const float dt1 = key.time - kp.time;
    const float dt2 = kn.time - key.time;
    const float* v = Traits::Ptr(key.value);
    const float* vp = Traits::Ptr(kp.value);
    const float* vn = Traits::Ptr(kn.value);
    T slope;
    float* s = Traits::Ptr(slope);
    for (int c = 0; c < Traits::kCount; ++c)
    {
        // Keys at nearly the same time contribute 0 instead of a division by almost nothing. The
        // bias weighs the two sides: with s1 = 2 and s2 = 4, bias 0 gives 3 and bias 1 gives 2.
        const float s1 = std::fabs(dt1) > 0.00001f ? (v[c] - vp[c]) / dt1 : 0.0f;
        const float s2 = std::fabs(dt2) > 0.00001f ? (vn[c] - v[c]) / dt2 : 0.0f;
        s[c] = (1.0f + bias) * 0.5f * s1 + (1.0f - bias) * 0.5f * s2;
    }
    key.inSlope = slope;
    key.outSlope = slope;
    curve.InvalidateCache();
}

template<class T>
void AddLoopKey(AnimationCurveTpl<T>& curve, float time)
{
    if (!HasUsableRange(curve))
        return;
    const KeyframeTpl<T> firstKey = curve.GetKey(0);
    KeyframeTpl<T> key(time, firstKey.value);
    key.inSlope = firstKey.outSlope;
    key.outSlope = firstKey.outSlope;
    curve.AddKey(key);
    // Recomputing replaces the slopes set above if the new key is the last one; elsewhere in the
    // curve they stay.
    RecalculateSplineSlopeLoop(curve, 0, 0.0f);
    RecalculateSplineSlopeLoop(curve, curve.GetKeyCount() - 1, 0.0f);
}

// A quaternion and its negation are the same rotation, but components are interpolated separately,
// so opposite signs would send the curve the long way round. Flipping the last key changes its
// value, hence the new slopes.
void EnsureLastKeyContinuity(AnimationCurveQuaternion& curve)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    Quaternionf& last = curve.GetKey(n - 1).value;
    if (Dot(curve.GetKey(n - 2).value, last) < 0.0f)
        last = -last;
    RecalculateSplineSlopeLoop(curve, n - 1, 0.0f);
}

// Gives both ends of each segment its chord slope: keys (0, 1) and (2, 5) get -4 / -2 = 2. The
// first inSlope and last outSlope stay as they are. Neighbouring keys must differ in time, as the
// difference is the divisor.
void SetLinearSlopes(AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    for (int i = 0; i + 1 < n; ++i)
    {
        Keyframe& a = curve.GetKey(i);
        Keyframe& b = curve.GetKey(i + 1);
        const float s = (a.value - b.value) / (a.time - b.time);
        a.outSlope = s;
        b.inSlope = s;
    }
}

template<class T>
void AssignKeys(AnimationCurveTpl<T>& curve, const KeyframeTpl<T>* first, const KeyframeTpl<T>* last)
{
    curve.Assign(first, last);
}

// The template bodies exist only in this file, so other files can link just the value types
// instantiated below; a new type needs its own line.
#define VELMO_INSTANTIATE_CURVE_UTILITY(T) \
    template int FindSegmentIndex<T>(const AnimationCurveTpl<T>&, float); \
    template int FindClosestKeyIndex<T>(const AnimationCurveTpl<T>&, float); \
    template KeyframeTpl<T> SplitKeyAt<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float); \
    template bool ExtractSubCurve<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float); \
    template void AddLoopKey<T>(AnimationCurveTpl<T>&, float); \
    template void RecalculateSplineSlopeLoop<T>(AnimationCurveTpl<T>&, int, float); \
    template void AssignKeys<T>(AnimationCurveTpl<T>&, const KeyframeTpl<T>*, const KeyframeTpl<T>*);

VELMO_INSTANTIATE_CURVE_UTILITY(float)
VELMO_INSTANTIATE_CURVE_UTILITY(Vector3f)
VELMO_INSTANTIATE_CURVE_UTILITY(Quaternionf)
#undef VELMO_INSTANTIATE_CURVE_UTILITY
