#pragma once
// Animation curves: a time maps to a value by cubic Hermite interpolation
// between keys with in and out slopes. One template over the value type,
// instantiated for float, Vector3f and Quaternionf. Evaluation keeps a cache
// of the current cubic segment so that repeated queries in one segment cost
// one polynomial; the curve's own caches are single-threaded state, so code
// that evaluates one curve from several threads passes its own cache.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// Zero of a curve value (a quaternion's zero, not its identity).
inline void SetCurveValueZero(float& v) { v = 0.0f; }
inline void SetCurveValueZero(Vector3f& v) { v = Vector3f(0.0f, 0.0f, 0.0f); }
inline void SetCurveValueZero(Quaternionf& v) { v = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }

// Per-component access: the curve arithmetic runs on each float of a value.
template<class T> struct CurveValueTraits;
template<> struct CurveValueTraits<float>
{
    enum { kCount = 1 };
    static const bool kStepAllComponents = false;
    static float* Ptr(float& v) { return &v; }
    static const float* Ptr(const float& v) { return &v; }
    static float Zero() { return 0.0f; }
};
template<> struct CurveValueTraits<Vector3f>
{
    enum { kCount = 3 };
    static const bool kStepAllComponents = false;
    static float* Ptr(Vector3f& v) { return &v.x; }
    static const float* Ptr(const Vector3f& v) { return &v.x; }
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};
// A quaternion segment steps as a whole: stepping only some components
// would produce a value that is no rotation.
template<> struct CurveValueTraits<Quaternionf>
{
    enum { kCount = 4 };
    static const bool kStepAllComponents = true;
    static float* Ptr(Quaternionf& v) { return &v.x; }
    static const float* Ptr(const Quaternionf& v) { return &v.x; }
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() : time(0.0f)
    {
        SetCurveValueZero(value);
        SetCurveValueZero(inSlope);
        SetCurveValueZero(outSlope);
    }
    // A key with both slopes zero.
    KeyframeTpl(float t, const T& v) : time(t), value(v)
    {
        SetCurveValueZero(inSlope);
        SetCurveValueZero(outSlope);
    }

    static const char* GetTypeString();
    static bool MightContainPPtr() { return false; }
    // The time, then the value and both slopes with all of T's floats.
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(float) + 3 * CurveValueTraits<T>::kCount * sizeof(float); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

typedef KeyframeTpl<float> Keyframe;
template<> const char* KeyframeTpl<float>::GetTypeString();
template<> const char* KeyframeTpl<Vector3f>::GetTypeString();
template<> const char* KeyframeTpl<Quaternionf>::GetTypeString();

// Internal wrap-mode codes held by curves and their serialized data.
enum InternalWrapMode
{
    kInternalWrapModePingPong = 0,
    kInternalWrapModeRepeat = 1,
    kInternalWrapModeClamp = 2,
    kInternalWrapModeDefault = 3
};

// Maps the scripting API's wrap-mode values to internal codes and back.
int32_t WrapModeToInternal(int32_t publicValue);
int32_t InternalToWrapMode(int32_t internalCode);

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    struct Cache
    {
        int32_t index;
        float time;
        float timeEnd;
        T coeff[4];

        Cache() { Invalidate(); }
        void Invalidate();
    };

    AnimationCurveTpl();

    // Full evaluation honouring the wrap modes; a null cache means the
    // curve's own evaluation cache.
    T Evaluate(float time, Cache* cache = nullptr) const;
    // Evaluation clamped to the key range, ignoring the wrap modes. A time in
    // the cached segment of a curve of two keys or more (the common case of
    // a playing clip) is answered inline.
    T EvaluateClamp(float time, Cache* cache = nullptr) const
    {
        const Cache& K = cache ? *cache : m_ClampCache;
        if (m_Curve.size() > 1 && K.time <= time && time < K.timeEnd)
            return EvaluateCache(K, time);
        return EvaluateClampOutsideCache(time, cache);
    }
    // Hermite evaluation that never writes a cache.
    T EvaluateUncached(float time) const;
    // Maps a time outside the key range back into it by the wrap modes.
    float WrapTime(float time) const;

    void FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    // Inserts a key in time order; -1 when a key has exactly that time.
    int AddKey(const Keyframe& key);
    // Erases the keys [first, last); out-of-range positions are clipped.
    void RemoveKeys(int first, int last);
    void StripInvalidKeys();
    void ScaleTime(float factor);
    // Replaces the keys by a copy of [first, last), dropping keys whose time
    // or value is not finite.
    void Assign(const Keyframe* first, const Keyframe* last);
    // (first key time, last key time), or (+inf, -inf) without keys.
    void GetRange(float& outBegin, float& outEnd) const;
    bool IsValid() const;

    void SetPreInfinity(int32_t publicWrapMode);
    void SetPostInfinity(int32_t publicWrapMode);
    int32_t GetPreInfinity() const { return InternalToWrapMode(m_PreInfinity); }
    int32_t GetPostInfinity() const { return InternalToWrapMode(m_PostInfinity); }
    int32_t GetPreInfinityInternal() const { return m_PreInfinity; }
    int32_t GetPostInfinityInternal() const { return m_PostInfinity; }
    void SetPreInfinityInternal(int32_t code) { m_PreInfinity = code; InvalidateCache(); }
    void SetPostInfinityInternal(int32_t code) { m_PostInfinity = code; InvalidateCache(); }
    int32_t GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int32_t order) { m_RotationOrder = order; }

    void InvalidateCache();

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    Keyframe& GetKey(int index) { return m_Curve[index]; }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    KeyframeContainer& GetKeys() { return m_Curve; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }

    static const char* GetTypeString();
    static bool MightContainPPtr() { return false; }
    // The key count, the two wrap modes and the rotation order.
    static constexpr size_t GetMinimumSerializedSize() { return 4 * sizeof(int32_t); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Align();
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(m_RotationOrder, "m_RotationOrder");
        if (transfer.IsReading())
            InvalidateCache();
    }

private:
    T EvaluateClampOutsideCache(float time, Cache* cache) const;
    // The cached segment's cubic at the time.
    T EvaluateCache(const Cache& cache, float t) const
    {
        typedef CurveValueTraits<T> Traits;
        const float s = t - cache.time;
        T result;
        float* r = Traits::Ptr(result);
        const float* a = Traits::Ptr(cache.coeff[0]);
        const float* b = Traits::Ptr(cache.coeff[1]);
        const float* c = Traits::Ptr(cache.coeff[2]);
        const float* d = Traits::Ptr(cache.coeff[3]);
        for (int i = 0; i < Traits::kCount; ++i)
            r[i] = ((a[i] * s + b[i]) * s + c[i]) * s + d[i];
        return result;
    }
    void SetClampSegment(Cache& cache, float start, float end, const T& value) const;

    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

template<> const char* AnimationCurveTpl<float>::GetTypeString();
template<> const char* AnimationCurveTpl<Vector3f>::GetTypeString();
template<> const char* AnimationCurveTpl<Quaternionf>::GetTypeString();

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVector3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuaternion;

extern template struct KeyframeTpl<float>;
extern template struct KeyframeTpl<Vector3f>;
extern template struct KeyframeTpl<Quaternionf>;
extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
