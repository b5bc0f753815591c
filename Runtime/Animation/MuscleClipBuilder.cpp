/*
 * Turns a description of keyed curves into the muscle clip and curve bindings of an AnimationClip.
 * The whole description is checked and its transform curves are grouped before the clip is
 * touched, so a rejected description leaves the clip as it was; after that only a failed
 * allocation can stop the build. One value order is then fixed, dense values first, and the
 * samples, constants, deltas, channel index array and bindings all follow it. The start and stop
 * values gathered on the way feed the end records last, because those are read through the
 * finished index array.
 */
#include "Runtime/Animation/MuscleClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorCurveBinding.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

using namespace kinetra;
using namespace kinetra::hmath;

namespace
{
// Far more frames than any clip needs; keeps a bad description from asking
// for gigabytes.
const double kMaxFrames = 1 << 20;
// Limits dense values times frames. 2^24 floats take 64 MiB, which keeps the sample part well
// inside the 32-bit size handed to CreateMuscleClip.
const size_t kMaxSamples = size_t(1) << 24;
const uint32_t kAnimatorClassID = 95;
const uint8_t kAnimatorCustomType = 8;
const int32_t kTransformClassID = 4;

// A transform curve is one component of a vector the animator samples whole:
// the binding's attribute (1 position, 2 rotation, 3 scale, 4 Euler angles)
// and the component's place in it; kind 0 for any other curve.
struct TransformPart
{
    uint32_t kind = 0;
    int component = -1;
};

struct TransformVector
{
    const char* name;
    uint32_t kind;
    const char* components;
};

// Ordered by kind, since VectorOfKind indexes it with kind - 1; the kind also goes into the
// binding as its attribute, so entries can't be reordered freely.
const TransformVector kTransformVectors[] = {
    {"m_LocalPosition", 1, "xyz"}, {"m_LocalRotation", 2, "xyzw"}, {"m_LocalScale", 3, "xyz"}, {"m_LocalEuler", 4, "xyz"}};

// Takes kinds 1 to 4. Kind 0 would read before the table, so callers rule it out first.
const TransformVector& VectorOfKind(uint32_t kind) { return kTransformVectors[kind - 1]; }

// Classes derived from Transform count too. A curve that names a channel does not, whatever class
// it carries.
bool IsTransformCurve(const MuscleClipCurveDescription& c) { return c.channel.empty() && c.type && c.type->IsDerivedFrom(TypeOf<Transform>()); }

// Splits at the last dot and wants exactly one letter after it. "m_LocalScale.y" gives kind 3 and
// component 1; "m_LocalScale.w" fails, as w is not among that vector's letters. On failure the
// part stays untouched.
bool ParseTransformAttribute(const std::string& attribute, TransformPart& part)
{
    const size_t dot = attribute.rfind('.');
    if (dot == std::string::npos || dot + 2 != attribute.size())
        return false;
    for (const TransformVector& v : kTransformVectors)
        if (attribute.compare(0, dot, v.name) == 0)
            if (const char* at = std::strchr(v.components, attribute[dot + 1]))
            {
                part.kind = v.kind;
                part.component = static_cast<int>(at - v.components);
                return true;
            }
    return false;
}

// The curves that make one binding, in their value order: one curve, or
// every component of a transform vector.
struct CurveGroup
{
    std::vector<size_t> curves;
    uint32_t transformKind = 0;
};

// Needs at least one key and keys in time order, both of which Check has made sure of. Outside the
// keys the nearest end value holds.
float CurveValue(const MuscleClipCurveDescription& c, float t)
{
    const std::vector<std::pair<float, float>>& k = c.keys;
    if (t <= k.front().first)
        return k.front().second;
    // The first key at or after t closes the segment. With keys (0, 0) and (1, 10), t = 0.25 gives
    // u = 0.25 and the value 2.5. Where two keys share a time, the earlier one answers at that
    // time and the later one just after it, which makes a step.
    for (size_t i = 1; i < k.size(); ++i)
        if (t <= k[i].first)
        {
            const float span = k[i].first - k[i - 1].first;
            const float u = span > 0 ? (t - k[i - 1].first) / span : 1.0f;
            return k[i - 1].second + (k[i].second - k[i - 1].second) * u;
        }
    return k.back().second;
}

// Compares values exactly, so the slightest difference makes a curve dense. Keys outside the
// clip's time range count as well, and a single key is constant.
bool IsConstant(const MuscleClipCurveDescription& c)
{
    for (const std::pair<float, float>& key : c.keys)
        if (key.second != c.keys.front().second)
            return false;
    return true;
}

// Fills channels and parts with one entry for each curve, in the description's order, so that
// later steps can index all three alike; channel -1 marks a component curve that is no animator
// channel. Stops at the first problem: the comma expressions store the message and then return
// false.
bool Check(const MuscleClipDescription& d, std::vector<int>& channels, std::vector<TransformPart>& parts, std::string& error)
{
    if (!std::isfinite(d.startTime) || !std::isfinite(d.stopTime) || !(d.stopTime > d.startTime))
        return error = "a muscle clip needs a stop time after its start time", false;
    // The negated test also turns away a NaN rate, and an infinite rate or span fails the frame
    // limit. The product is taken in double, before anything is cast to an integer frame count.
    if (!(d.sampleRate > 0) || static_cast<double>(d.stopTime - d.startTime) * d.sampleRate > kMaxFrames)
        return error = "a muscle clip needs a sample rate above 0 that gives at most 2^20 frames", false;
    // An empty first name is taken to mean that the names are not built yet; they have to be there
    // before the channel lookups below.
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
            // Stays at kind 0 unless the curve is on a transform, and GroupCurves then gives it a
            // group of its own.
            TransformPart part;
            if (IsTransformCurve(c) && !ParseTransformAttribute(c.attribute, part))
                return error = "\"" + c.attribute + "\" at \"" + c.path +
                               "\" is no transform curve: a transform animates one component of m_LocalPosition, m_LocalRotation, m_LocalEuler or "
                               "m_LocalScale (\"m_LocalScale.x\")",
                       false;
            parts.push_back(part);
            // An animator attribute naming a channel is that channel.
            if (static_cast<uint32_t>(c.type->GetPersistentTypeID()) == kAnimatorClassID)
                channel = FindAnimatorBindingIndex(ComputeNameHash(c.attribute.c_str()));
            // The class name is part of the key, so the same attribute on two component classes at
            // one path is no duplicate.
            const std::string key = c.path + "\n" + c.type->GetName() + "\n" + c.attribute;
            // Curves that resolve to a channel are left to the seen test below, which also catches
            // a channel given once by its name and once as an animator attribute.
            if (channel < 0 && std::find(components.begin(), components.end(), key) != components.end())
                return error = "\"" + c.attribute + "\" of " + c.type->GetName() + " at \"" + c.path + "\" has two curves", false;
            components.push_back(key);
        }
        else if ((channel = FindAnimatorBindingIndex(ComputeNameHash(c.channel.c_str()))) < 0)
            return error = "unknown animator channel \"" + c.channel + "\"", false;
        else
            parts.push_back(TransformPart());
        const std::string& name = c.channel.empty() ? c.attribute : c.channel;
        if (channel >= 0 && seen[channel])
            return error = "animator channel \"" + name + "\" has two curves", false;
        if (channel >= 0)
            seen[channel] = true;
        if (c.keys.empty())
            return error = "the curve of \"" + name + "\" has no keys", false;
        // Equal neighbouring times pass, as they describe a step; only a time that goes backwards
        // is refused.
        for (size_t i = 0; i < c.keys.size(); ++i)
            if (!std::isfinite(c.keys[i].first) || !std::isfinite(c.keys[i].second) || (i > 0 && c.keys[i].first < c.keys[i - 1].first))
                return error = "the keys of \"" + name + "\" are not finite and in time order", false;
        channels.push_back(channel);
    }
    return true;
}

// Gathers each transform vector's components into one group at the place of
// its first component; every other curve is a group of its own. A vector
// needs all its components (the clip stores no rest value to fill one in),
// and a transform's rotation comes from its quaternion or its Euler angles.
bool GroupCurves(const MuscleClipDescription& d, const std::vector<TransformPart>& parts, std::vector<CurveGroup>& groups, std::string& error)
{
    std::vector<std::pair<std::string, size_t>> vectors; // path and kind -> group
    for (size_t i = 0; i < d.curves.size(); ++i)
    {
        const TransformPart& part = parts[i];
        if (part.kind == 0)
        {
            // Channel curves and plain component curves end up here, each with a width of one
            // value.
            groups.push_back(CurveGroup{{i}, 0});
            continue;
        }
        const MuscleClipCurveDescription& c = d.curves[i];
        // The class is left out of this key: curves from different transform classes at one path
        // drive the same vector.
        const std::string key = c.path + "\n" + VectorOfKind(part.kind).name;
        auto found = std::find_if(vectors.begin(), vectors.end(), [&](const std::pair<std::string, size_t>& v) { return v.first == key; });
        if (found == vectors.end())
        {
            // Kinds 2 and 4 are the two ways to give a rotation, so each looks for the other. The
            // even test below keeps position and scale, which would only look for themselves, out
            // of the search.
            const std::string other = c.path + "\n" + VectorOfKind(part.kind == 2 ? 4 : part.kind == 4 ? 2 : part.kind).name;
            if (part.kind % 2 == 0 && std::any_of(vectors.begin(), vectors.end(), [&](const std::pair<std::string, size_t>& v) { return v.first == other; }))
                return error = "the transform at \"" + c.path + "\" has both m_LocalRotation and m_LocalEuler curves; a clip turns it by one", false;
            // The size is read before the push, so it is the index of the group added two lines
            // on.
            vectors.emplace_back(key, groups.size());
            const size_t width = std::strlen(VectorOfKind(part.kind).components);
            // SIZE_MAX marks a component that has no curve yet. Slots are filled by component and
            // not by arrival, so a z curve listed before x still lands in slot 2.
            groups.push_back(CurveGroup{std::vector<size_t>(width, SIZE_MAX), part.kind});
            found = vectors.end() - 1;
        }
        size_t& slot = groups[found->second].curves[static_cast<size_t>(part.component)];
        // Check compares class names too, so two curves from different transform classes can get
        // past it and meet here in one slot.
        if (slot != SIZE_MAX)
            return error = "\"" + c.attribute + "\" of the transform at \"" + c.path + "\" has two curves", false;
        slot = i;
    }
    // Gaps can be judged only now that every curve has been placed, as a vector's components may
    // be spread over the whole description.
    for (const CurveGroup& g : groups)
    {
        if (g.transformKind == 0)
            continue;
        const TransformVector& v = VectorOfKind(g.transformKind);
        std::string missing;
        for (size_t k = 0; k < g.curves.size(); ++k)
            if (g.curves[k] == SIZE_MAX)
                missing += std::string(missing.empty() ? "" : ", ") + v.name + "." + v.components[k];
        if (!missing.empty())
        {
            // A group is made for a curve that then fills one of its slots, so this search finds
            // an entry.
            const size_t any = *std::find_if(g.curves.begin(), g.curves.end(), [](size_t c) { return c != SIZE_MAX; });
            return error = std::string(v.name) + " of the transform at \"" + d.curves[any].path + "\" needs a curve for each component; " + missing +
                           " has none",
                   false;
        }
    }
    return true;
}

// One varying component makes the whole group dense: a position that moves in x alone still stores
// x, y and z in each frame.
bool IsConstantGroup(const MuscleClipDescription& d, const CurveGroup& g)
{
    return std::all_of(g.curves.begin(), g.curves.end(), [&](size_t c) { return IsConstant(d.curves[c]); });
}

// Null means either a count of zero or a failed allocation, so callers have to test the pointer
// together with the count. No constructor runs on the memory.
template<class T>
T* BlobArrayOf(AnimationClip& clip, size_t count)
{
    return count ? static_cast<T*>(clip.GetBlobAllocator().Allocate(sizeof(T) * count, 16)) : nullptr;
}

// The heading turn (about y) from a to b, in radians.
float HeadingAngle(const float4& a, const float4& b)
{
    const float4 d = Mul(Conj(a), b);
    // Only the y and w parts are used, so tilt is left out. A quarter turn about y has y = w =
    // 0.707; atan2 gives 0.785, and doubling it gives 1.571 radians.
    return 2.0f * std::atan2(d.y, d.w);
}

// Expects the index array to be filled and both value lists to be in its order. The length is a
// divisor and must be above 0, which the check of the time range ensures.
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
        // Reads the seven motion channels as if they were the root channels, so that
        // HumanPoseFromValues assembles them into m_RootX. All other indices stay -1, which keeps
        // the remaining curves out of this pose.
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
    // Turning the travel back by the start rotation makes the speed independent of where the clip
    // faces. If the start rotation points z along world x and the root moves 2 along x in 4
    // seconds, the average speed is (0, 0, 0.5).
    const float3 travel = Rotate(Conj(s.q), e.t - s.t);
    m.m_AverageSpeed = travel * (1.0f / length);
    m.m_AverageAngularSpeed = HeadingAngle(s.q, e.q) / length;
}
} // namespace

bool BuildMuscleClip(const MuscleClipDescription& d, AnimationClip& clip, std::string& error)
{
    std::vector<int> channels;
    std::vector<TransformPart> parts;
    std::vector<CurveGroup> groups;
    if (!Check(d, channels, parts, error) || !GroupCurves(d, parts, groups, error))
        return false;
    // Curves are stored dense first, then constant: the order the sampled
    // values and the bindings share. A transform vector's components stay
    // together, dense when any of them varies.
    std::vector<size_t> order, groupOrder;
    // Two passes, so that within the dense and the constant half the groups keep the order of the
    // description.
    for (size_t g = 0; g < groups.size(); ++g)
        if (!IsConstantGroup(d, groups[g]))
            groupOrder.push_back(g);
    for (size_t g = 0; g < groups.size(); ++g)
        if (IsConstantGroup(d, groups[g]))
            groupOrder.push_back(g);
    // Ends as the number of values in varying groups, since these come first. A varying position
    // followed by one constant float gives four values in all and a dense count of 3.
    size_t denseCount = 0;
    for (size_t g : groupOrder)
    {
        for (size_t c : groups[g].curves)
            order.push_back(c);
        if (!IsConstantGroup(d, groups[g]))
            denseCount = order.size();
    }

    const float length = d.stopTime - d.startTime;
    // The last frame lies at the stop time or past it: 1 second at 30 gives ceil(29.9999) + 1 = 31
    // frames, and 1.01 seconds gives 32. The small subtraction keeps rounding in the product from
    // adding a frame. Without dense values there are no frames.
    const int32_t frames = denseCount ? static_cast<int32_t>(std::ceil(length * d.sampleRate - 1e-4f)) + 1 : 0;
    const size_t n = order.size();
    if (denseCount * static_cast<size_t>(frames) > kMaxSamples)
        return error = "a muscle clip may hold at most 2^24 samples; lower the sample rate or shorten the clip", false;
    // Adds up the blocks taken from the clip's allocator below; the 256 spare bytes more than
    // cover the padding that 16-byte alignment can cost them.
    const size_t bytes = sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(float) * (denseCount * frames + n) + sizeof(ValueDelta) * n + 256;
    // Users drop what they derived from the old muscle clip first.
    clip.MarkModified(true);
    ClipMuscleConstant* m = clip.CreateMuscleClip(static_cast<uint32_t>(bytes));
    // A null m leads to null data, so the test on data below covers both.
    Clip* data = m ? BlobArrayOf<Clip>(clip, 1) : nullptr;
    float* samples = BlobArrayOf<float>(clip, denseCount * frames);
    float* constants = BlobArrayOf<float>(clip, n - denseCount);
    ValueDelta* deltas = BlobArrayOf<ValueDelta>(clip, n);
    // A null array counts as a failure only if it should hold something: a clip of constants alone
    // has no samples.
    if (!data || (denseCount && !samples) || (n > denseCount && !constants) || (n && !deltas))
    {
        // The old muscle clip has been given up by now, so the failure is recorded as a size of 0.
        clip.SetMuscleClipSize(0);
        return error = "no memory for the muscle clip", false;
    }
    new (data) Clip();
    std::vector<float> startValues(n), stopValues(n);
    AnimationClipBindingConstant& bindings = clip.GetBindingConstant();
    // The binding record belongs to the clip and outlives a rebuild, so entries from earlier
    // curves have to go first.
    bindings.genericBindings.clear();
    bindings.pptrCurveMapping.clear();
    // Here k is the place in the stored order and order[k] the curve's place in the description;
    // channels goes by the latter.
    for (size_t k = 0; k < n; ++k)
    {
        const MuscleClipCurveDescription& c = d.curves[order[k]];
        const int32_t channel = channels[order[k]];
        // Only animator channels enter the index array; other values are reached through their
        // bindings.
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
    }
    // Walks the same group order as the values, so bindings and values stay in step. A transform
    // vector gives one binding for its three or four values.
    for (size_t g : groupOrder)
    {
        const MuscleClipCurveDescription& c = d.curves[groups[g].curves.front()];
        const int32_t channel = channels[groups[g].curves.front()];
        GenericBinding b;
        if (channel >= 0)
        {
            // The attribute of a channel binding is the channel's index, the same number that
            // indexes m_IndexArray.
            b.attribute = static_cast<uint32_t>(channel);
            b.typeID = kAnimatorClassID;
            b.customType = kAnimatorCustomType;
        }
        else if (const uint32_t kind = groups[g].transformKind)
        {
            b = CreateGenericBinding(core::string(c.path.c_str()), VectorOfKind(kind).name, c.type, 0, false);
            // The kind replaces the attribute made from the name, and the class becomes Transform
            // itself even if the curve named a derived class.
            b.attribute = kind;
            b.typeID = kTransformClassID;
            // Euler curves turn in the transform's own order, z then x then y.
            b.customType = kind == 4 ? static_cast<uint8_t>(kDefaultRotationOrder) : 0;
        }
        else
            b = CreateGenericBinding(core::string(c.path.c_str()), c.attribute.c_str(), c.type, 0, false);
        bindings.genericBindings.push_back(b);
    }
    // With no dense values the dense clip stays as its constructor left it.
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
    // Has to follow the loop that fills the index array, since the poses are read through it.
    FillEndRecords(*m, startValues, stopValues, length);
    clip.SetSampleRate(d.sampleRate);
    clip.SetMuscleClipSize(static_cast<uint32_t>(bytes));
    // Comes last, when the muscle clip, its size and the bindings agree with each other.
    clip.MarkModified(false);
    return true;
}
