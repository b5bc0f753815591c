/*
 * Samples keyframed curves by finding the two keys around a time and evaluating the cubic between
 * them. Evaluate and EvaluateClamp first try the cached segment; on a miss they locate the keys
 * with FindIndexForSampling, store new coefficients through CalculateCacheData or a constant
 * through SetClampSegment, and then evaluate the cache. Wrap modes that cannot be held as a
 * shifted segment go through WrapTime and EvaluateUncached instead. The searches rely on keys
 * sorted by time, and a change to keys or wrap modes must be followed by InvalidateCache.
 */
#include "Runtime/Math/AnimationCurve.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

inline bool IsFiniteFloat(float f)
{
    // An exponent field of all ones means infinity or NaN, so one mask rejects both; memcpy reads
    // the bits without breaking the aliasing rules.
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return (bits & 0x7F800000u) != 0x7F800000u;
}

template<class T>
bool IsFiniteValue(const T& v)
{
    typedef CurveValueTraits<T> Traits;
    const float* p = Traits::Ptr(v);
    for (int i = 0; i < Traits::kCount; ++i)
        if (!IsFiniteFloat(p[i]))
            return false;
    return true;
}

// Upper bound: first key whose time is greater than t.
template<class K>
int UpperBound(const K* keys, int n, float t)
{
    // Among equal times this passes the whole run while LowerBound stops at its start: for times
    // 0, 1, 1, 2 and t = 1 they return 3 and 1.
    int lo = 0, hi = n;
    while (lo < hi)
    {
        int mid = (lo + hi) / 2;
        if (t < keys[mid].time)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Lower bound: first key whose time is not less than t.
template<class K>
int LowerBound(const K* keys, int n, float t)
{
    int lo = 0, hi = n;
    while (lo < hi)
    {
        int mid = (lo + hi) / 2;
        if (keys[mid].time < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Keys that all share one time span no range: every wrapped time is that
// time (the division by the range would give not-a-number).
inline float RepeatTime(float t, float first, float range)
{
    if (!(range > 0.0f))
        return first;
    // floor rounds towards minus infinity, so times before the first key wrap forwards as well:
    // with first = 1, range = 4 and t = -1, d is -2 and the result is 1 + (-2 + 4) = 3.
    float d = t - first;
    return first + (d - range * std::floor(d / range));
}

inline float PingPongTime(float t, float first, float range)
{
    if (!(range > 0.0f))
        return first;
    float d = t - first;
    float r2 = range + range;
    // One period is there and back, and x is the distance from the turning point. With first = 0
    // and range = 4, t = 5 gives x = 1 and the time 3.
    float x = d - r2 * std::floor(d / r2) - range;
    return first + (range - std::fabs(x));
}
}

template<> const char* KeyframeTpl<float>::GetTypeString() { return "Keyframe"; }
template<> const char* KeyframeTpl<Vector3f>::GetTypeString() { return "KeyframeVector3"; }
template<> const char* KeyframeTpl<Quaternionf>::GetTypeString() { return "KeyframeQuaternion"; }
template<> const char* AnimationCurveTpl<float>::GetTypeString() { return "AnimationCurve"; }
template<> const char* AnimationCurveTpl<Vector3f>::GetTypeString() { return "AnimationCurveVector3"; }
template<> const char* AnimationCurveTpl<Quaternionf>::GetTypeString() { return "AnimationCurveQuaternion"; }

// The mapping does not round-trip: 1, 8 and unknown values all become the clamp code, which
// InternalToWrapMode reports as 8.
int32_t WrapModeToInternal(int32_t publicValue)
{
    switch (static_cast<uint32_t>(publicValue))
    {
        case 0: return kInternalWrapModeDefault;
        case 1: return kInternalWrapModeClamp;
        case 2: return kInternalWrapModeRepeat;
        case 4: return kInternalWrapModePingPong;
        default: return kInternalWrapModeClamp;
    }
}

int32_t InternalToWrapMode(int32_t internalCode)
{
    switch (internalCode)
    {
        case kInternalWrapModePingPong: return 4;
        case kInternalWrapModeRepeat: return 2;
        case kInternalWrapModeDefault: return 0;
        default: return 8;
    }
}

template<class T>
void AnimationCurveTpl<T>::Cache::Invalidate()
{
    index = 0;
    // A start of infinity with an end of 0 matches no time, so the next query must rebuild the
    // segment. Index 0 stays a usable search hint.
    time = kInfinity;
    timeEnd = 0.0f;
    for (int i = 0; i < 4; ++i)
        coeff[i] = CurveValueTraits<T>::Zero();
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_Curve(kMemDynamicArray), m_PreInfinity(kInternalWrapModeClamp), m_PostInfinity(kInternalWrapModeClamp), m_RotationOrder(kDefaultRotationOrder)
{
}

// Reaches only the curve's own caches. Whoever passes a separate cache must invalidate it after a
// change, and code that edits keys through GetKey or GetKeys must call this itself.
template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

// Tries up to three segments from the hint in the direction of t before falling back to a binary
// search, so steady playback rarely searches. With keys at 0, 1, 2, 3, 4, 5, hint 1 and t = 3.5,
// the third step finds lhs = 3 and rhs = 4. At or past the last key both become n - 1, before the
// first both become 0. The curve must have at least one key.
template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = static_cast<int>(m_Curve.size());
    const Keyframe* keys = m_Curve.data();
    const int h = cache.index;
    // A hint from another curve's cache may lie outside this curve.
    if (h >= 0 && h < n)
    {
        if (keys[h].time < t)
        {
            for (int k = 0; k < 3; ++k)
            {
                if (h + 1 + k < n && keys[h + 1 + k].time > t)
                {
                    lhs = h + k;
                    rhs = h + k + 1 < n - 1 ? h + k + 1 : n - 1;
                    return;
                }
            }
        }
        else
        {
            for (int k = 0; k < 3; ++k)
            {
                if (h - k >= 0 && keys[h - k].time <= t)
                {
                    lhs = h - k;
                    rhs = h - k + 1 < n - 1 ? h - k + 1 : n - 1;
                    return;
                }
            }
        }
    }
    int p = UpperBound(keys, n, t);
    lhs = p - 1 < 0 ? 0 : p - 1;
    rhs = p < n - 1 ? p : n - 1;
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    typedef CurveValueTraits<T> Traits;
    const Keyframe& L = m_Curve[lhs];
    const Keyframe& R = m_Curve[rhs];
    cache.index = lhs;
    cache.time = L.time + timeOffset;
    cache.timeEnd = R.time + timeOffset;

    // The cubic runs over s = t - cache.time and meets both values and slopes. Values 0 and 4 two
    // seconds apart with flat slopes give a = -1, b = 3, c = d = 0, so s = 1 yields 2 and s = 2
    // yields 4. The lower bound on dx avoids a division by zero when both keys share a time.
    const float dx = std::fmax(R.time - L.time, 0.0001f);
    const float k = 1.0f / (dx * dx);
    const float* lv = Traits::Ptr(L.value);
    const float* rv = Traits::Ptr(R.value);
    const float* lo = Traits::Ptr(L.outSlope);
    const float* ri = Traits::Ptr(R.inSlope);
    float* a = Traits::Ptr(cache.coeff[0]);
    float* b = Traits::Ptr(cache.coeff[1]);
    float* c = Traits::Ptr(cache.coeff[2]);
    float* d = Traits::Ptr(cache.coeff[3]);

    bool anyStepped = false;
    for (int i = 0; i < Traits::kCount; ++i)
    {
        const float dy = rv[i] - lv[i];
        const float m0 = lo[i];
        const float m1 = ri[i];
        a[i] = k * (m0 * dx + dx * m1 - dy - dy) / dx;
        b[i] = k * (dy + dy + dy - m0 * dx - m0 * dx - dx * m1);
        c[i] = m0;
        d[i] = lv[i];
        // A slope of plus infinity on either side marks a stepped segment that holds the left
        // value. The coefficients computed above are then infinite or NaN and have to be
        // overwritten.
        const bool stepped = m0 == kInfinity || m1 == kInfinity;
        anyStepped = anyStepped || stepped;
        if (stepped && !Traits::kStepAllComponents)
        {
            a[i] = b[i] = c[i] = 0.0f;
            d[i] = lv[i];
        }
    }
    if (Traits::kStepAllComponents && anyStepped)
    {
        for (int i = 0; i < Traits::kCount; ++i)
        {
            a[i] = b[i] = c[i] = 0.0f;
            d[i] = lv[i];
        }
    }
}

template<class T>
void AnimationCurveTpl<T>::SetClampSegment(Cache& cache, float start, float end, const T& value) const
{
    cache.time = start;
    cache.timeEnd = end;
    cache.coeff[0] = CurveValueTraits<T>::Zero();
    cache.coeff[1] = CurveValueTraits<T>::Zero();
    cache.coeff[2] = CurveValueTraits<T>::Zero();
    cache.coeff[3] = value;
}

template<class T>
T AnimationCurveTpl<T>::Evaluate(float t, Cache* cache) const
{
    const int n = static_cast<int>(m_Curve.size());
    if (n == 1)
        return m_Curve[0].value;
    // Checked before the cache: a stale cache must not answer for a curve
    // that lost its keys.
    if (n == 0)
        return CurveValueTraits<T>::Zero();

    Cache& K = cache ? *cache : m_Cache;
    if (K.time <= t && t < K.timeEnd)
        return EvaluateCache(K, t);

    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    if (!IsFiniteFloat(first) || !IsFiniteFloat(last))
        return CurveValueTraits<T>::Zero();

    const float range = last - first;
    const float w = RepeatTime(t, first, range);
    int lhs, rhs;
    if (t >= last)
    {
        if (m_PostInfinity == kInternalWrapModeRepeat)
        {
            // Rounding can push the wrapped time slightly outside the key range, hence the clamp.
            // The offset t - u moves the segment to where the caller's time is: with keys at 0, 2
            // and 4, t = 9 wraps to 1 and the cached segment covers 8 to 10, so 9.5 hits it
            // without wrapping again.
            float u = std::fmin(std::fmax(w, first), last);
            FindIndexForSampling(K, u, lhs, rhs);
            CalculateCacheData(K, lhs, rhs, t - u);
        }
        else if (m_PostInfinity == kInternalWrapModeClamp)
        {
            SetClampSegment(K, last, kInfinity, m_Curve[n - 1].value);
        }
        else
        {
            // Ping-pong runs backwards on every other pass, which a time offset cannot express, so
            // it bypasses the cache. The default code also lands here, and WrapTime treats it as
            // repeat.
            return EvaluateUncached(t);
        }
    }
    else if (t >= first)
    {
        FindIndexForSampling(K, t, lhs, rhs);
        CalculateCacheData(K, lhs, rhs, 0.0f);
    }
    else
    {
        if (m_PreInfinity == kInternalWrapModeRepeat)
        {
            FindIndexForSampling(K, w, lhs, rhs);
            CalculateCacheData(K, lhs, rhs, t - w);
        }
        else if (m_PreInfinity == kInternalWrapModeClamp)
        {
            // The start is finite because minus infinity would make s infinite in EvaluateCache,
            // and zero times infinity is NaN. Reaching 1000 back lets queries that move further
            // backwards still hit.
            SetClampSegment(K, t - 1000.0f, first, m_Curve[0].value);
        }
        else
        {
            return EvaluateUncached(t);
        }
    }
    return EvaluateCache(K, t);
}

// Uses a cache apart from Evaluate's, because a constant segment stored here would wrongly answer
// for a repeating curve. A caller that supplies caches must likewise not share one between
// Evaluate and EvaluateClamp.
template<class T>
T AnimationCurveTpl<T>::EvaluateClampOutsideCache(float t, Cache* cache) const
{
    const int n = static_cast<int>(m_Curve.size());
    if (n == 1)
        return m_Curve[0].value;
    if (n == 0)
        return CurveValueTraits<T>::Zero();

    Cache& K = cache ? *cache : m_ClampCache;
    if (K.time <= t && t < K.timeEnd)
        return EvaluateCache(K, t);

    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    if (t > last)
    {
        SetClampSegment(K, last, kInfinity, m_Curve[n - 1].value);
    }
    else if (t < first)
    {
        SetClampSegment(K, t - 1000.0f, first, m_Curve[0].value);
    }
    else
    {
        int lhs, rhs;
        FindIndexForSampling(K, t, lhs, rhs);
        CalculateCacheData(K, lhs, rhs, 0.0f);
    }
    return EvaluateCache(K, t);
}

// Times on or between the end keys come back unchanged. With keys from 1 to 5, t = 6 becomes 5
// when clamped, 4 in ping-pong and 2 otherwise.
template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const int n = static_cast<int>(m_Curve.size());
    if (n == 0)
        return t;
    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    const float range = last - first;
    if (t < first)
    {
        if (m_PreInfinity == kInternalWrapModeClamp)
            return first;
        if (m_PreInfinity == kInternalWrapModePingPong)
            return PingPongTime(t, first, range);
        return RepeatTime(t, first, range);
    }
    if (t > last)
    {
        if (m_PostInfinity == kInternalWrapModeClamp)
            return last;
        if (m_PostInfinity == kInternalWrapModePingPong)
            return PingPongTime(t, first, range);
        return RepeatTime(t, first, range);
    }
    return t;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateUncached(float t) const
{
    typedef CurveValueTraits<T> Traits;
    const int n = static_cast<int>(m_Curve.size());
    if (n == 0)
        return Traits::Zero();
    if (n == 1)
        return m_Curve[0].value;

    const float wrapped = WrapTime(t);
    int lhs, rhs;
    // The cached index serves only as a hint and is checked against the keys, so a stale one costs
    // no more than a search.
    FindIndexForSampling(m_Cache, wrapped, lhs, rhs);
    const Keyframe& L = m_Curve[lhs];
    const Keyframe& R = m_Curve[rhs];

    const float dx = R.time - L.time;
    float u = 0.0f;
    float scale = 0.0f;
    if (dx != 0.0f)
    {
        u = (wrapped - L.time) / dx;
        scale = dx;
    }
    // Hermite weights: at u = 0 only h4 is 1 and the left value results, at u = 1 only h1 is 1 and
    // the right value results.
    const float u2 = u * u;
    const float u3 = u2 * u;
    const float h1 = 3.0f * u2 - 2.0f * u3;
    const float h2 = u3 - u2;
    const float h3 = u + u3 - 2.0f * u2;
    const float h4 = 2.0f * u3 - 3.0f * u2 + 1.0f;

    T result;
    float* r = Traits::Ptr(result);
    const float* lv = Traits::Ptr(L.value);
    const float* rv = Traits::Ptr(R.value);
    const float* lo = Traits::Ptr(L.outSlope);
    const float* ri = Traits::Ptr(R.inSlope);
    bool anyStepped = false;
    for (int i = 0; i < Traits::kCount; ++i)
    {
        // Slopes are per unit of time, so they are scaled by dx to fit u. The test for zero keeps
        // an infinite slope from being multiplied by 0, which would give NaN.
        const float m0 = dx != 0.0f ? scale * lo[i] : 0.0f;
        const float m1 = dx != 0.0f ? scale * ri[i] : 0.0f;
        r[i] = rv[i] * h1 + m1 * h2 + m0 * h3 + lv[i] * h4;
        const bool stepped = lo[i] == kInfinity || ri[i] == kInfinity;
        anyStepped = anyStepped || stepped;
        if (stepped && !Traits::kStepAllComponents)
            r[i] = lv[i];
    }
    if (Traits::kStepAllComponents && anyStepped)
        return L.value;
    return result;
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    const int n = static_cast<int>(m_Curve.size());
    int p = LowerBound(m_Curve.data(), n, key.time);
    if (p < n && m_Curve[p].time == key.time)
        return -1;
    m_Curve.insert(m_Curve.begin() + p, key);
    return p;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    const int n = static_cast<int>(m_Curve.size());
    first = first < 0 ? 0 : (first > n ? n : first);
    last = last < 0 ? 0 : (last > n ? n : last);
    if (first < last)
        m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::StripInvalidKeys()
{
    size_t out = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Keyframe& key = m_Curve[i];
        // Slopes are not tested, since an infinite one is legal and means a step. Kept keys move
        // down in order, and out never passes i, so no unread key is overwritten.
        if (IsFiniteFloat(key.time) && IsFiniteValue(key.value))
            m_Curve[out++] = key;
    }
    if (out == m_Curve.size())
        return;
    m_Curve.resize_initialized(out);
    InvalidateCache();
}

// Slopes are divided so that the shape is kept: with factor 2, a key at 3 moves to 6 and a slope
// of 4 becomes 2. The factor must be above zero, as a negative one would reverse the key order the
// searches depend on.
template<class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    typedef CurveValueTraits<T> Traits;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        Keyframe& key = m_Curve[i];
        key.time *= factor;
        float* in = Traits::Ptr(key.inSlope);
        float* out = Traits::Ptr(key.outSlope);
        for (int c = 0; c < Traits::kCount; ++c)
        {
            in[c] /= factor;
            out[c] /= factor;
        }
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::Assign(const Keyframe* first, const Keyframe* last)
{
    m_Curve.assign(first, last);
    StripInvalidKeys();
    // StripInvalidKeys returns without invalidating when it drops nothing, so the caches are
    // cleared here too. Keys are not sorted; they must arrive in time order.
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::GetRange(float& outBegin, float& outEnd) const
{
    if (m_Curve.empty())
    {
        // The inverted range is neutral when ranges of several curves are merged by minimum and
        // maximum.
        outBegin = kInfinity;
        outEnd = -kInfinity;
        return;
    }
    outBegin = m_Curve[0].time;
    outEnd = m_Curve[m_Curve.size() - 1].time;
}

template<class T>
bool AnimationCurveTpl<T>::IsValid() const
{
    return !m_Curve.empty() && IsFiniteFloat(m_Curve[0].time) && IsFiniteFloat(m_Curve[m_Curve.size() - 1].time);
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int32_t publicWrapMode)
{
    m_PreInfinity = WrapModeToInternal(publicWrapMode);
    // A segment cached under the old mode could otherwise keep answering for times outside the
    // keys.
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int32_t publicWrapMode)
{
    m_PostInfinity = WrapModeToInternal(publicWrapMode);
    InvalidateCache();
}

// The template bodies live here and the header declares these instantiations extern, so a further
// value type needs its own lines in both places, plus CurveValueTraits and the type strings.
template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
