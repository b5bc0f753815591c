#include "Runtime/Animation/MuscleClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorCurveBinding.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

using namespace kinetra;
using namespace kinetra::hmath;

namespace
{
// Far more frames than any clip needs; keeps a bad description from asking
// for gigabytes.
const double kMaxFrames = 1 << 20;
const size_t kMaxSamples = size_t(1) << 24;
const uint32_t kAnimatorClassID = 95;
const uint8_t kAnimatorCustomType = 8;

float CurveValue(const MuscleClipCurveDescription& c, float t)
{
    const std::vector<std::pair<float, float>>& k = c.keys;
    if (t <= k.front().first)
        return k.front().second;
    for (size_t i = 1; i < k.size(); ++i)
        if (t <= k[i].first)
        {
            const float span = k[i].first - k[i - 1].first;
            const float u = span > 0 ? (t - k[i - 1].first) / span : 1.0f;
            return k[i - 1].second + (k[i].second - k[i - 1].second) * u;
        }
    return k.back().second;
}

bool IsConstant(const MuscleClipCurveDescription& c)
{
    for (const std::pair<float, float>& key : c.keys)
        if (key.second != c.keys.front().second)
            return false;
    return true;
}

bool Check(const MuscleClipDescription& d, std::vector<int>& channels, std::string& error)
{
    if (!std::isfinite(d.startTime) || !std::isfinite(d.stopTime) || !(d.stopTime > d.startTime))
        return error = "a muscle clip needs a stop time after its start time", false;
    if (!(d.sampleRate > 0) || static_cast<double>(d.stopTime - d.startTime) * d.sampleRate > kMaxFrames)
        return error = "a muscle clip needs a sample rate above 0 that gives at most 2^20 frames", false;
    if (GetAnimatorBindingName(0).empty())
        BuildAnimatorBindingNames();
    std::vector<bool> seen(kAnimatorBindingCount, false);
    std::vector<std::string> components;
    for (const MuscleClipCurveDescription& c : d.curves)
    {
        int32_t channel = -1;
        if (c.channel.empty())
        {
            if (!c.type || c.attribute.empty())
                return error = "a component curve needs a class and an attribute", false;
            // An animator attribute naming a channel is that channel.
            if (static_cast<uint32_t>(c.type->GetPersistentTypeID()) == kAnimatorClassID)
                channel = FindAnimatorBindingIndex(ComputeNameHash(c.attribute.c_str()));
            const std::string key = c.path + "\n" + c.type->GetName() + "\n" + c.attribute;
            if (channel < 0 && std::find(components.begin(), components.end(), key) != components.end())
                return error = "\"" + c.attribute + "\" of " + c.type->GetName() + " at \"" + c.path + "\" has two curves", false;
            components.push_back(key);
        }
        else if ((channel = FindAnimatorBindingIndex(ComputeNameHash(c.channel.c_str()))) < 0)
            return error = "unknown animator channel \"" + c.channel + "\"", false;
        const std::string& name = c.channel.empty() ? c.attribute : c.channel;
        if (channel >= 0 && seen[channel])
            return error = "animator channel \"" + name + "\" has two curves", false;
        if (channel >= 0)
            seen[channel] = true;
        if (c.keys.empty())
            return error = "the curve of \"" + name + "\" has no keys", false;
        for (size_t i = 0; i < c.keys.size(); ++i)
            if (!std::isfinite(c.keys[i].first) || !std::isfinite(c.keys[i].second) || (i > 0 && c.keys[i].first < c.keys[i - 1].first))
                return error = "the keys of \"" + name + "\" are not finite and in time order", false;
        channels.push_back(channel);
    }
    return true;
}

template<class T>
T* BlobArrayOf(AnimationClip& clip, size_t count)
{
    return count ? static_cast<T*>(clip.GetBlobAllocator().Allocate(sizeof(T) * count, 16)) : nullptr;
}

// The heading turn (about y) from a to b, in radians.
float HeadingAngle(const float4& a, const float4& b)
{
    const float4 d = Mul(Conj(a), b);
    return 2.0f * std::atan2(d.y, d.w);
}

void FillEndRecords(ClipMuscleConstant& m, const std::vector<float>& start, const std::vector<float>& stop, float length)
{
    HumanPose a, b;
    HumanPoseInit(a);
    HumanPoseInit(b);
    HumanPoseFromValues(m.m_IndexArray, start.data(), static_cast<uint32_t>(start.size()), a);
    HumanPoseFromValues(m.m_IndexArray, stop.data(), static_cast<uint32_t>(stop.size()), b);
    HumanPoseSub(m.m_DeltaPose, b, a);
    m.m_StartX = a.m_RootX;
    m.m_StopX = b.m_RootX;
    m.m_LeftFootStartX = a.m_GoalArray[0].m_X;
    m.m_RightFootStartX = a.m_GoalArray[1].m_X;
    // The average motion in the frame the clip starts in: motion curves when
    // the clip has them, else the body root's heading and travel.
    const bool motion = HasMotionCurves(m);
    xform s, e;
    if (motion)
    {
        auto group = [&](const std::vector<float>& v) {
            HumanPose p;
            HumanPoseInit(p);
            int32_t index[kAnimatorBindingCount];
            for (int i = 0; i < kAnimatorBindingCount; ++i)
                index[i] = -1;
            for (int i = 0; i < 7; ++i)
                index[kBindingRootFirst + i] = m.m_IndexArray[kBindingMotionFirst + i];
            HumanPoseFromValues(index, v.data(), static_cast<uint32_t>(v.size()), p);
            return p.m_RootX;
        };
        s = group(start);
        e = group(stop);
    }
    else
    {
        s = a.m_RootX;
        e = b.m_RootX;
    }
    const float3 travel = Rotate(Conj(s.q), e.t - s.t);
    m.m_AverageSpeed = travel * (1.0f / length);
    m.m_AverageAngularSpeed = HeadingAngle(s.q, e.q) / length;
}
} // namespace

bool BuildMuscleClip(const MuscleClipDescription& d, AnimationClip& clip, std::string& error)
{
    std::vector<int> channels;
    if (!Check(d, channels, error))
        return false;
    // Curves are stored dense first, then constant: the order the sampled
    // values and the bindings share.
    std::vector<size_t> order;
    for (size_t i = 0; i < d.curves.size(); ++i)
        if (!IsConstant(d.curves[i]))
            order.push_back(i);
    const size_t denseCount = order.size();
    for (size_t i = 0; i < d.curves.size(); ++i)
        if (IsConstant(d.curves[i]))
            order.push_back(i);

    const float length = d.stopTime - d.startTime;
    const int32_t frames = denseCount ? static_cast<int32_t>(std::ceil(length * d.sampleRate - 1e-4f)) + 1 : 0;
    const size_t n = order.size();
    if (denseCount * static_cast<size_t>(frames) > kMaxSamples)
        return error = "a muscle clip may hold at most 2^24 samples; lower the sample rate or shorten the clip", false;
    const size_t bytes = sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(float) * (denseCount * frames + n) + sizeof(ValueDelta) * n + 256;
    // Users drop what they derived from the old muscle clip first.
    clip.MarkModified(true);
    ClipMuscleConstant* m = clip.CreateMuscleClip(static_cast<uint32_t>(bytes));
    Clip* data = m ? BlobArrayOf<Clip>(clip, 1) : nullptr;
    float* samples = BlobArrayOf<float>(clip, denseCount * frames);
    float* constants = BlobArrayOf<float>(clip, n - denseCount);
    ValueDelta* deltas = BlobArrayOf<ValueDelta>(clip, n);
    if (!data || (denseCount && !samples) || (n > denseCount && !constants) || (n && !deltas))
    {
        clip.SetMuscleClipSize(0);
        return error = "no memory for the muscle clip", false;
    }
    new (data) Clip();
    std::vector<float> startValues(n), stopValues(n);
    AnimationClipBindingConstant& bindings = clip.GetBindingConstant();
    bindings.genericBindings.clear();
    bindings.pptrCurveMapping.clear();
    for (size_t k = 0; k < n; ++k)
    {
        const MuscleClipCurveDescription& c = d.curves[order[k]];
        const int32_t channel = channels[order[k]];
        if (channel >= 0)
            m->m_IndexArray[channel] = static_cast<int32_t>(k);
        startValues[k] = CurveValue(c, d.startTime);
        stopValues[k] = CurveValue(c, d.stopTime);
        deltas[k] = ValueDelta{startValues[k], stopValues[k]};
        if (k < denseCount)
            for (int32_t f = 0; f < frames; ++f)
                samples[static_cast<size_t>(f) * denseCount + k] = CurveValue(c, std::fmin(d.startTime + f / d.sampleRate, d.stopTime));
        else
            constants[k - denseCount] = c.keys.front().second;
        GenericBinding b;
        if (channel >= 0)
        {
            b.attribute = static_cast<uint32_t>(channel);
            b.typeID = kAnimatorClassID;
            b.customType = kAnimatorCustomType;
        }
        else
            b = CreateGenericBinding(core::string(c.path.c_str()), c.attribute.c_str(), c.type, 0, false);
        bindings.genericBindings.push_back(b);
    }
    if (denseCount)
    {
        data->m_DenseClip.m_FrameCount = frames;
        data->m_DenseClip.m_CurveCount = static_cast<uint32_t>(denseCount);
        data->m_DenseClip.m_SampleRate = d.sampleRate;
        data->m_DenseClip.m_BeginTime = d.startTime;
        data->m_DenseClip.m_SampleArray.data.Set(samples);
        data->m_DenseClip.m_SampleArray.count = static_cast<uint32_t>(denseCount * frames);
    }
    data->m_ConstantClip.data.data.Set(constants);
    data->m_ConstantClip.data.count = static_cast<uint32_t>(n - denseCount);
    m->m_Clip.Set(data);
    m->m_ValueArrayDelta.data.Set(deltas);
    m->m_ValueArrayDelta.count = static_cast<uint32_t>(n);

    m->m_StartTime = d.startTime;
    m->m_StopTime = d.stopTime;
    m->m_LoopTime = d.loopTime;
    m->m_LoopBlend = d.loopBlend;
    m->m_LoopBlendOrientation = d.loopBlendOrientation;
    m->m_LoopBlendPositionY = d.loopBlendPositionY;
    m->m_LoopBlendPositionXZ = d.loopBlendPositionXZ;
    m->m_KeepOriginalOrientation = d.keepOriginalOrientation;
    m->m_KeepOriginalPositionY = d.keepOriginalPositionY;
    m->m_KeepOriginalPositionXZ = d.keepOriginalPositionXZ;
    m->m_HeightFromFeet = d.heightFromFeet;
    m->m_Mirror = d.mirror;
    m->m_Level = d.level;
    m->m_CycleOffset = d.cycleOffset;
    m->m_OrientationOffsetY = d.orientationOffsetY;
    FillEndRecords(*m, startValues, stopValues, length);
    clip.SetSampleRate(d.sampleRate);
    clip.SetMuscleClipSize(static_cast<uint32_t>(bytes));
    clip.MarkModified(false);
    return true;
}
