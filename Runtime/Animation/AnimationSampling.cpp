// Samples the contributing states of an Animation component, blends them by
// weight and layer, applies additive states on top and writes the results
// through the bound values.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransformServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
const float kWeightEpsilon = 0.0001f;
const float kDegToRad = 0.017453292f;

bool Contributes(const AnimationState& s)
{
    return s.GetClip() && s.GetEnabled() && s.GetWeight() > kWeightEpsilon && s.GetBlendMode() == kAnimationBlendModeBlend;
}

Quaternionf SampleRotation(const void* curve, uint32_t kind, float time)
{
    if (kind == kBindTransformEuler)
    {
        Vector3f e = static_cast<const AnimationCurveVector3*>(curve)->EvaluateClamp(time);
        return EulerToQuaternion(Vector3f(e.x * kDegToRad, e.y * kDegToRad, e.z * kDegToRad), kOrderYXZ);
    }
    return static_cast<const AnimationCurveQuaternion*>(curve)->EvaluateClamp(time);
}

Quaternionf FirstKeyRotation(const void* curve, uint32_t kind)
{
    if (kind == kBindTransformEuler)
    {
        Vector3f e = static_cast<const AnimationCurveVector3*>(curve)->GetKey(0).value;
        return EulerToQuaternion(Vector3f(e.x * kDegToRad, e.y * kDegToRad, e.z * kDegToRad), kOrderYXZ);
    }
    return static_cast<const AnimationCurveQuaternion*>(curve)->GetKey(0).value;
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (length < 0.00001f)
        return Quaternionf(0, 0, 0, 1);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Scratch memory for one float or pointer per state: on the stack up to
// 1999 bytes, else per-thread temporary memory.
template<class T>
struct Scratch
{
    T stack[1999 / sizeof(T) > 0 ? (1999 - 7) / sizeof(T) : 1];
    dynamic_array<T> heap{kMemTempAlloc};
    T* data;
    explicit Scratch(size_t count)
    {
        if (count * sizeof(T) + 7 <= 1999)
            data = stack;
        else
        {
            heap.resize_initialized(count);
            data = heap.data();
        }
    }
    T& operator[](size_t i) { return data[i]; }
};

// What the blend reads of a state for every bound value, read once per
// sample: its curve table (one curve or null per bound value) and its
// wrapped time.
struct StateSample
{
    const void* const* curves;
    float time;
};

void ReadStateSamples(AnimationState* const* states, int count, StateSample* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = StateSample{states[i]->GetCurves(), states[i]->GetWrappedTime()};
}

// Each bound Transform is an object of its own, so reading its hierarchy
// and index waits on memory once per bound value: they are fetched a few
// values ahead (its own fields follow its Component part; fetching another
// kind of bound object is harmless).
const size_t kFetchAhead = 8;
inline void FetchTransformFields(const void* transform)
{
    if (transform)
        __builtin_prefetch(static_cast<const char*>(transform) + sizeof(Velmo::Component));
}

// The curve of a state that takes part in a bound value's blend, or null:
// states with no curve, a weight of 0 or (with `threshold`) a weight at or
// below the threshold stay out.
inline const void* BlendCurve(const StateSample& sample, int index, float weight, bool threshold)
{
    if (weight == 0 || (threshold && !(weight > kWeightEpsilon)) || !sample.curves)
        return nullptr;
    return sample.curves[index];
}
} // namespace

// The layer rule: layers are served from the highest down; the result is
// normalised.
static void ComputeLayerWeights(AnimationState* const* states, int count, const bool* contributing, float* out)
{
    Scratch<int> groups(count);
    int group = 0;
    int previousLayer = count > 0 ? states[0]->GetLayer() : 0;
    int groupCount = 1;
    for (int i = 0; i < count; ++i)
    {
        if (contributing[i])
        {
            if (states[i]->GetLayer() != previousLayer)
            {
                ++group;
                groupCount = group + 1;
            }
            groups[i] = group;
            out[i] = states[i]->GetWeight();
        }
        else
        {
            groups[i] = 0;
            out[i] = 0;
        }
        previousLayer = states[i]->GetLayer();
    }
    Scratch<float> sums(groupCount), scales(groupCount);
    for (int g = 0; g < groupCount; ++g)
        sums[g] = 0;
    for (int i = 0; i < count; ++i)
        sums[groups[i]] += out[i];
    float remaining = 1;
    for (int g = 0; g < groupCount; ++g)
    {
        scales[g] = remaining / std::max(sums[g], 1.0f);
        remaining = remaining * (1 - sums[g]);
        if (!(remaining > 0))
            remaining = 0;
    }
    float total = 0;
    for (int i = 0; i < count; ++i)
    {
        out[i] = scales[groups[i]] * out[i];
        total += out[i];
    }
    const float scale = total > kWeightEpsilon ? 1 / total : 0;
    for (int i = 0; i < count; ++i)
        out[i] *= scale;
}

struct AnimationBlender
{
    Animation& animation;
    Object* lastNotified = nullptr;
    const uint64_t extraMask;

    void NotifyFieldWrite(Object* object)
    {
        if (object != lastNotified && lastNotified)
            lastNotified->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(16));
        lastNotified = object;
    }
    void FinishFieldWrites()
    {
        if (lastNotified)
            lastNotified->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(16));
        lastNotified = nullptr;
    }

    // Blends one bound value over the states with their normalised weights;
    // states with no curve (or a weight at or below the threshold when
    // `threshold` is set) stay out.
    // The position and scale values inline (a clip's most common curves),
    // every other kind through BlendOtherValue.
    inline __attribute__((always_inline)) void BlendValue(BoundCurve& bound, int index, const StateSample* samples, const float* weights,
                                                          int count, bool threshold)
    {
        const uint32_t kind = bound.Kind();
        if (kind != kBindTransformPosition && kind != kBindTransformScale)
            return BlendOtherValue(bound, index, samples, weights, count, threshold);
        Vector3f sum(0, 0, 0);
        bool any = false;
        for (int i = 0; i < count; ++i)
        {
            const void* curve = BlendCurve(samples[i], index, weights[i], threshold);
            if (!curve)
                continue;
            const Vector3f v = static_cast<const AnimationCurveVector3*>(curve)->EvaluateClamp(samples[i].time);
            sum = sum + v * weights[i];
            any = true;
        }
        if (!any)
            return;
        Transform* t = static_cast<Transform*>(bound.object);
        if (kind == kBindTransformPosition)
            t->SetLocalPositionWithoutQueue(sum, extraMask);
        else
            t->SetLocalScaleWithoutQueue(sum, extraMask);
    }

    __attribute__((noinline)) void BlendOtherValue(BoundCurve& bound, int index, const StateSample* samples, const float* weights, int count,
                                                   bool threshold)
    {
        const uint32_t kind = bound.Kind();
        if (kind == kBindTransformRotation || kind == kBindTransformEuler)
        {
            Quaternionf sum(0, 0, 0, 0);
            bool any = false;
            for (int i = 0; i < count; ++i)
            {
                const void* curve = BlendCurve(samples[i], index, weights[i], threshold);
                if (!curve)
                    continue;
                Quaternionf q = SampleRotation(curve, kind, samples[i].time);
                if (Dot(q, sum) < 0)
                    q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
                sum = Quaternionf(sum.x + q.x * weights[i], sum.y + q.y * weights[i], sum.z + q.z * weights[i], sum.w + q.w * weights[i]);
                any = true;
            }
            if (!any)
                return;
            static_cast<Transform*>(bound.object)->SetLocalRotationWithoutQueue(NormalizeOrIdentity(sum), extraMask);
            return;
        }
        float value = 0;
        bool any = false;
        if (kind == kBindDiscrete)
        {
            float best = kWeightEpsilon;
            for (int i = 0; i < count; ++i)
            {
                const void* curve = samples[i].curves ? samples[i].curves[index] : nullptr;
                if (curve && weights[i] > best)
                {
                    best = weights[i];
                    value = static_cast<const AnimationCurve*>(curve)->EvaluateClamp(samples[i].time);
                    any = true;
                }
            }
        }
        else
            for (int i = 0; i < count; ++i)
            {
                const void* curve = BlendCurve(samples[i], index, weights[i], threshold);
                if (!curve)
                    continue;
                value += static_cast<const AnimationCurve*>(curve)->EvaluateClamp(samples[i].time) * weights[i];
                any = true;
            }
        if (!any)
            return;
        SetBoundFloat(bound, value);
    }

    void SetBoundFloat(BoundCurve& bound, float value)
    {
        const uint32_t kind = bound.Kind();
        if (kind == kBindMaterialFloat || kind == kBindMaterialVectorComponent || kind == kBindMaterialScaleOffsetComponent)
        {
            SetMaterialValue(bound, value);
            return;
        }
        SetCurveFloatValue(bound, value);
        if (kind == kBindFloat || kind == kBindBool || kind == kBindInt || kind == kBindDiscrete)
            NotifyFieldWrite(bound.object);
    }

    void SetMaterialValue(BoundCurve& bound, float value)
    {
        Renderer* renderer = dynamic_pptr_cast<Renderer>(bound.object);
        const int index = bound.MaterialIndex();
        if (!renderer || index < 0 || index >= renderer->GetMaterialCount())
            return;
        Material* shared = dynamic_pptr_cast<Material>(FindLiveObjectNoLock(renderer->GetMaterial(index)));
        Material* material = Material::GetInstantiatedMaterial(shared, *renderer, 0);
        if (!material)
            return;
        if (material != shared)
            renderer->SetMaterialAt(material->GetInstanceID(), index);
        switch (bound.Kind())
        {
            case kBindMaterialFloat: material->SetFloat(bound.PropertyID(), value); break;
            case kBindMaterialVectorComponent: material->SetColorComponent(bound.PropertyID(), bound.Component(), value); break;
            default: material->SetTextureScaleOffsetComponent(bound.PropertyID(), bound.Component(), value); break;
        }
    }
};

// Several states: a bound value's weights follow from which of them have a
// curve for it, so they are computed again only where that set changes
// from one bound value to the next.
static void BlendActiveStates(AnimationBlender& blender, dynamic_array<BoundCurve>& bounds, AnimationState* const* states, int count,
                              const StateSample* samples, float* weights, bool* contributing)
{
    uint32_t lastMask = 0;
    for (size_t b = 0; b < bounds.size(); ++b)
    {
        BoundCurve& bound = bounds[b];
        if (bound.Kind() == kUnbound || bound.stateMask == 0)
            continue;
        if (bound.stateMask != lastMask)
        {
            for (int k = 0; k < count; ++k)
                contributing[k] = (bound.stateMask >> k) & 1u;
            ComputeLayerWeights(states, count, contributing, weights);
            lastMask = bound.stateMask;
        }
        blender.BlendValue(bound, static_cast<int>(b), samples, weights, count, false);
    }
}

// One state playing (the common case): every bound value has its one
// weight, and a position or scale is its one curve's value times that
// weight, stored at once. The blend's sum from zero stays, so the values
// are those of the blend to the bit.
static void BlendOneState(AnimationBlender& blender, dynamic_array<BoundCurve>& bounds, const StateSample& sample, float weight)
{
    const size_t count = bounds.size();
    for (size_t b = 0; b < count; ++b)
    {
        if (b + kFetchAhead < count)
            FetchTransformFields(bounds[b + kFetchAhead].object);
        BoundCurve& bound = bounds[b];
        const uint32_t kind = bound.Kind();
        if (kind == kUnbound || bound.stateMask == 0)
            continue;
        const int index = static_cast<int>(b);
        if (kind != kBindTransformPosition && kind != kBindTransformScale)
        {
            blender.BlendOtherValue(bound, index, &sample, &weight, 1, false);
            continue;
        }
        const void* curve = BlendCurve(sample, index, weight, false);
        if (!curve)
            continue;
        const Vector3f value = Vector3f(0, 0, 0) + static_cast<const AnimationCurveVector3*>(curve)->EvaluateClamp(sample.time) * weight;
        Transform* t = static_cast<Transform*>(bound.object);
        if (kind == kBindTransformPosition)
            t->SetLocalPositionWithoutQueue(value, blender.extraMask);
        else
            t->SetLocalScaleWithoutQueue(value, blender.extraMask);
    }
}

void Animation::SortStates()
{
    ++m_Stats.sorts;
    std::stable_sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return a->GetName().compare(b->GetName()) > 0;
    });
    m_DirtyFlags &= ~kResortDirty;
    m_ActiveStateCount = 0;
}

bool Animation::BuildActiveStates()
{
    int count = 0;
    bool changed = false;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* state = m_States[i];
        if (!Contributes(*state))
            continue;
        if (m_ActiveStates[count] != state)
            changed = true;
        m_ActiveStates[count++] = state;
        if (count == kMaxActiveStates && i + 1 < m_States.size())
        {
            // The slots now hold states the masks were not built for: the
            // next pass that fits rebuilds them, whatever it finds there.
            m_ActiveStateCount = 0;
            return false;
        }
    }
    if (!changed && count == m_ActiveStateCount)
        return true;
    ++m_Stats.activeRebuilds;
    m_ActiveStateCount = count;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        uint32_t mask = 0;
        for (int k = 0; k < count; ++k)
        {
            const void** curves = m_ActiveStates[k]->GetCurves();
            if (curves && static_cast<int>(b) < m_ActiveStates[k]->GetCurveCount() && curves[b])
                mask |= 1u << k;
        }
        m_BoundCurves[b].stateMask = mask;
    }
    return true;
}

void Animation::SampleAndApply()
{
    ValidateBoundCurves();
    if (m_DirtyFlags & kRebindDirty)
        RebuildBindings();
    if (m_DirtyFlags & kResortDirty)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    // Writes of a component that animates with physics reach the systems
    // that follow animation-driven moves (a kinematic body then moves
    // instead of jumping).
    const TransformChangeDispatch* dispatch = m_AnimatePhysics ? GetTransformChangeDispatchPtr() : nullptr;
    const uint64_t extraMask = dispatch ? dispatch->GetSystemMaskForInterests(kInterestAnimation) : 0;
    AnimationBlender blender{*this, nullptr, extraMask};
    if (BuildActiveStates())
    {
        if (m_ActiveStateCount != 0)
        {
            float weights[kMaxActiveStates];
            bool contributing[kMaxActiveStates];
            StateSample samples[kMaxActiveStates];
            ReadStateSamples(m_ActiveStates, m_ActiveStateCount, samples);
            if (m_ActiveStateCount == 1)
            {
                contributing[0] = true;
                ComputeLayerWeights(m_ActiveStates, 1, contributing, weights);
                BlendOneState(blender, m_BoundCurves, samples[0], weights[0]);
            }
            else
                BlendActiveStates(blender, m_BoundCurves, m_ActiveStates, m_ActiveStateCount, samples, weights, contributing);
        }
    }
    else
    {
        const int count = static_cast<int>(m_States.size());
        Scratch<float> weights(count);
        Scratch<bool> contributing(count);
        Scratch<StateSample> samples(count);
        ReadStateSamples(m_States.data(), count, samples.data);
        for (size_t b = 0; b < m_BoundCurves.size(); ++b)
        {
            BoundCurve& bound = m_BoundCurves[b];
            if (bound.Kind() == kUnbound)
                continue;
            for (int k = 0; k < count; ++k)
            {
                const void** curves = m_States[k]->GetCurves();
                contributing[k] = Contributes(*m_States[k]) && curves && static_cast<int>(b) < m_States[k]->GetCurveCount() && curves[b];
            }
            ComputeLayerWeights(m_States.data(), count, contributing.data, weights.data);
            blender.BlendValue(bound, static_cast<int>(b), samples.data, weights.data, count, true);
        }
    }
    blender.FinishFieldWrites();

    // Additive states on top of what the blend wrote.
    Scratch<AnimationState*> additive(m_States.size());
    int additiveCount = 0;
    for (AnimationState* state : m_States)
        if (state->GetBlendMode() == kAnimationBlendModeAdditive && state->GetClip() && state->GetEnabled() && state->GetWeight() > kWeightEpsilon)
            additive[additiveCount++] = state;
    for (size_t b = 0; additiveCount > 0 && b < m_BoundCurves.size(); ++b)
    {
        BoundCurve& bound = m_BoundCurves[b];
        const uint32_t kind = bound.Kind();
        if (kind < kBindTransformPosition || kind > kBindTransformEuler)
            continue;
        Transform* t = static_cast<Transform*>(bound.object);
        bool changed = false;
        if (kind == kBindTransformPosition || kind == kBindTransformScale)
        {
            Vector3f value = kind == kBindTransformPosition ? t->GetLocalPosition() : t->GetLocalScale();
            for (int i = 0; i < additiveCount; ++i)
            {
                const void* curve = additive[i]->GetCurves() ? additive[i]->GetCurves()[b] : nullptr;
                if (!curve)
                    continue;
                const AnimationCurveVector3& c = *static_cast<const AnimationCurveVector3*>(curve);
                const float w = std::min(std::max(additive[i]->GetWeight(), 0.0f), 1.0f);
                value = value + (c.EvaluateClamp(additive[i]->GetWrappedTime()) - c.GetKey(0).value) * w;
                changed = true;
            }
            if (changed)
            {
                if (kind == kBindTransformPosition)
                    t->SetLocalPositionWithoutQueue(value, extraMask);
                else
                    t->SetLocalScaleWithoutQueue(value, extraMask);
            }
            continue;
        }
        Quaternionf value = t->GetLocalRotation();
        for (int i = 0; i < additiveCount; ++i)
        {
            const void* curve = additive[i]->GetCurves() ? additive[i]->GetCurves()[b] : nullptr;
            if (!curve)
                continue;
            const float w = std::min(std::max(additive[i]->GetWeight(), 0.0f), 1.0f);
            const Quaternionf r = FirstKeyRotation(curve, kind);
            const Quaternionf q = SampleRotation(curve, kind, additive[i]->GetWrappedTime());
            Quaternionf d = Conjugate(r) * q;
            if (d.w < 0)
                d = Quaternionf(-d.x, -d.y, -d.z, -d.w);
            const Quaternionf blended(d.x * w, d.y * w, d.z * w, 1 + (d.w - 1) * w);
            value = value * NormalizeOrIdentity(blended);
            changed = true;
        }
        if (changed)
            t->SetLocalRotationWithoutQueue(NormalizeOrIdentity(value), extraMask);
    }
    // Queuing a hierarchy again changes nothing: siblings animated under one
    // root (the common case) share it, so it is queued once per run of them.
    const TransformHierarchy* queued = nullptr;
    const size_t animated = m_AnimatedTransforms.size();
    for (size_t i = 0; i < animated; ++i)
    {
        if (i + kFetchAhead < animated)
            FetchTransformFields(m_AnimatedTransforms[i + kFetchAhead]);
        Transform* t = m_AnimatedTransforms[i];
        if (t->GetHierarchy() != queued)
        {
            t->QueueHierarchyChanges();
            queued = t->GetHierarchy();
        }
    }
}
