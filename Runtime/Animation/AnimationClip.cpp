/*
 * Keeps a clip's curves, events and optional muscle constant, and answers questions about its
 * length, speed and looping. A change goes through AwakeAfterLoad or MarkModified, which drop the
 * cached time range, then let the legacy states react, then tell the users; GetRange computes the
 * range again on the next request. During playback SendEventsInSpan passes the events between two
 * times to an installed function, with loops counted from the muscle constant's duration.
 * CopyAnimationClipRange works from outside, appending a time slice of one clip's curves to
 * another.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurveUtility.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Both hooks stay null until installed, and their callers test for that, so a clip works without
// either.
AnimationClipChangedCallback s_ClipChanged = nullptr;
FireAnimationEventFunction s_FireEvent = nullptr;
const float kInfinity = std::numeric_limits<float>::infinity();
}

void SetAnimationClipChangedCallback(AnimationClipChangedCallback callback) { s_ClipChanged = callback; }
AnimationClipChangedCallback GetAnimationClipChangedCallback() { return s_ClipChanged; }
void SetFireAnimationEventFunction(FireAnimationEventFunction function) { s_FireEvent = function; }

TypeRecord AnimationClip::s_TypeRecord;

// AnimatesHumanoid takes any value other than -1 as a used slot, so the array must not start out
// as zeros.
kinetra::ClipMuscleConstant::ClipMuscleConstant()
{
    for (int i = 0; i < kIndexArrayCapacity; ++i)
        m_IndexArray[i] = -1;
}

// The range starts as 0 to 0, which GetRange accepts as a valid cache. The real range is first
// computed after InvalidateRange, which loading and MarkModified both call.
AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : Motion(label, mode), m_BlobAllocator(4096, label), m_SampleRate(60), m_Compressed(false), m_UseHighQualityCurve(true), m_WrapMode(0),
      m_Legacy(false), m_MuscleClip(nullptr), m_MuscleClipSize(0), m_CachedRangeStart(0), m_CachedRangeStop(0)
{
}

AnimationClip::~AnimationClip()
{
    // The muscle constant lies in the blob allocator's memory, so the pointer is dropped before
    // Reset and is never deleted by itself.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_BlobAllocator.Reset();
    m_ClipBindingConstant.genericBindings.clear();
    m_ClipBindingConstant.pptrCurveMapping.clear();
    // The states dropped the clip in CleanupBeforeDestroy; the ring head
    // itself is emptied here.
    while (m_LegacyStates.IsLinked())
        m_LegacyStates.next->Unlink();
}

void AnimationClip::CleanupBeforeDestroy()
{
    // A null clip tells the listener that the clip is going away. It needs the ring to reach the
    // states, so they are unlinked only afterwards.
    if (s_ClipChanged)
        s_ClipChanged(nullptr, m_LegacyStates);
    while (m_LegacyStates.IsLinked())
        m_LegacyStates.next->Unlink();
    NotifyUsers(GetDidDeleteMotionMessage());
    // Then the motion lets go of the users it told.
    Super::CleanupBeforeDestroy();
}

void AnimationClip::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The range is dropped and the legacy states read it again before the
    // users hear of the change, so that a user asking for the length from
    // its handler gets the new one.
    InvalidateRange();
    NotifyStatesOfChange();
    NotifyUsers(GetDidModifyMotionMessage());
}

void AnimationClip::NotifyStatesOfChange()
{
    if (s_ClipChanged)
        s_ClipChanged(this, m_LegacyStates);
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base call, which replaces the old name. Null counts as an empty name.
    const bool changed = strcmp(GetName(), name ? name : "") != 0;
    Super::SetName(name);
    // Neither the range nor the legacy states' bindings depend on the name:
    // only the users hear of it.
    if (changed)
        NotifyUsers(GetDidModifyMotionMessage());
}

// Gives 0 without a muscle clip, and SendEventsInSpan then treats the clip as a single loop.
float AnimationClip::GetMuscleDuration() const
{
    const kinetra::ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

float AnimationClip::GetMuscleAngularSpeed() const
{
    const kinetra::ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle ? muscle->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetMuscleVelocity() const
{
    const kinetra::ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle ? Vector3f(muscle->m_AverageSpeed.x, muscle->m_AverageSpeed.y, muscle->m_AverageSpeed.z) : Vector3f(0, 0, 0);
}

// Scales the linear speed by 1 + a², where a is half the angular speed. A velocity of (3, 0, 4)
// and an angular speed of 2 give 5 * (1 + 1) = 10.
float AnimationClip::GetMuscleApparentSpeed() const
{
    const Vector3f v = GetMuscleVelocity();
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float a = GetMuscleAngularSpeed() * 0.5f;
    return static_cast<float>(static_cast<double>(length) * (static_cast<double>(a) * a + 1.0));
}

bool AnimationClip::AnimatesHumanoid() const
{
    const kinetra::ClipMuscleConstant* muscle = GetMuscleClip();
    if (muscle)
    {
        // Slots 0 to 13 are the motion and root channels and do not make a clip humanoid; the
        // curve test further down draws the same line with its > 13.
        for (int i = 14; i < kinetra::ClipMuscleConstant::kIndexArrayCapacity; ++i)
            if (muscle->m_IndexArray[i] != -1)
                return true;
        return false;
    }
    // Without a muscle clip, a float curve on the Animator whose attribute
    // names a humanoid binding (past the motion and root channels) decides.
    const TypeRecord* animator = FindTypeByName("Animator");
    if (animator == nullptr)
        return false;
    // An empty first name means the table has not been built yet, so it is built on first need.
    if (kinetra::GetAnimatorBindingName(0).empty())
        kinetra::BuildAnimatorBindingNames();
    for (const FloatCurve& c : m_FloatCurves)
        if (c.classID == animator && kinetra::FindAnimatorBindingIndex(kinetra::ComputeNameHash(c.attribute.c_str())) > 13)
            return true;
    return false;
}

bool AnimationClip::LoopsTime() const
{
    const kinetra::ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle ? muscle->m_LoopTime : false;
}

dynamic_array<PPtr<AnimationClip>> AnimationClip::CollectClips()
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(this));
    return clips;
}

// An inverted range marks the cache as empty. It is also the neutral start for min and max, so the
// first real time replaces both ends.
void AnimationClip::InvalidateRange()
{
    m_CachedRangeStart = kInfinity;
    m_CachedRangeStop = -kInfinity;
}

// Returns the end time, not the span: a clip with keys from 2 to 5 has a length of 5.
float AnimationClip::GetLength()
{
    float start, stop;
    GetRange(start, stop);
    return stop;
}

namespace
{
template<class Curves>
void WidenByCurves(const Curves& curves, float& start, float& stop)
{
    for (const auto& c : curves)
    {
        float first, last;
        c.curve.GetRange(first, last);
        start = std::min(start, first);
        stop = std::max(stop, last);
    }
}
}

void AnimationClip::GetRange(float& start, float& stop)
{
    if (!(m_CachedRangeStart == kInfinity && m_CachedRangeStop == -kInfinity))
    {
        start = m_CachedRangeStart;
        stop = m_CachedRangeStop;
        return;
    }
    start = kInfinity;
    stop = -kInfinity;
    // A legacy clip takes its range from curves and events alone. For the others the muscle range
    // is a starting point that curves may still widen.
    if (!m_Legacy && m_MuscleClip)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    WidenByCurves(m_RotationCurves, start, stop);
    WidenByCurves(m_EulerCurves, start, stop);
    WidenByCurves(m_PositionCurves, start, stop);
    WidenByCurves(m_ScaleCurves, start, stop);
    WidenByCurves(m_FloatCurves, start, stop);
    for (const PPtrCurve& c : m_PPtrCurves)
    {
        if (c.curve.empty())
            continue;
        start = std::min(start, c.curve.front().time);
        // The last reference is held for one more sample: at 60 samples per second, a final key at
        // 1.0 ends the clip at about 1.017. Reading front and back relies on keys in time order.
        stop = std::max(stop, c.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        const float first = m_Events.front().time, last = m_Events.back().time;
        // Each end is tested alone, so one infinite or NaN event time does not spoil the range or
        // hide the other end.
        if (std::isfinite(first))
        {
            start = std::min(start, first);
            stop = std::max(stop, first);
        }
        if (std::isfinite(last))
        {
            start = std::min(start, last);
            stop = std::max(stop, last);
        }
    }
    // Nothing contributed a time, so the clip counts as one second long. Storing 0 and 1 also
    // keeps the empty marker out of the cache, which would force a new scan on each call.
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0;
        stop = 1;
    }
    m_CachedRangeStart = start;
    m_CachedRangeStop = stop;
}

// Builds the constant in place in blob memory, so it lives until that allocator is reset. Returns
// null when the allocation fails.
kinetra::ClipMuscleConstant* AnimationClip::CreateMuscleClip(uint32_t reserveSize)
{
    m_BlobAllocator.Reserve(reserveSize);
    void* memory = m_BlobAllocator.Allocate(sizeof(kinetra::ClipMuscleConstant), 16);
    m_MuscleClip = memory ? new (memory) kinetra::ClipMuscleConstant() : nullptr;
    return m_MuscleClip;
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    MarkModified(true);
}

// With dropRuntimeData the muscle constant and the bindings go as well, and they go first, so a
// listener asking for the length gets one computed without them.
void AnimationClip::MarkModified(bool dropRuntimeData)
{
    if (dropRuntimeData)
    {
        m_MuscleClip = nullptr;
        m_MuscleClipSize = 0;
        m_BlobAllocator.Reset();
        m_ClipBindingConstant.genericBindings.clear();
        m_ClipBindingConstant.pptrCurveMapping.clear();
    }
    InvalidateRange();
    NotifyStatesOfChange();
    NotifyUsers(GetDidModifyMotionMessage());
}

namespace
{
// More loops in one span than any playable clip reaches in a frame.
constexpr double kMaxEventLoopsInSpan = 10000;
}

void AnimationClip::SendEventsInSpan(const AnimationClipEventSpan& span, Velmo::Component& receiver)
{
    const float T = span.currentTime, P = span.previousTime;
    if (T == P || m_Events.empty())
        return;
    const int n = static_cast<int>(m_Events.size());
    const float d = GetMuscleDuration();
    // The loops covered by the span: up to the later of the two times, so
    // that a backward span counts the cycles it comes down from.
    const float latest = std::max(T, P);
    int loops = 1;
    if (latest >= d && d != 0 && LoopsTime())
    {
        // Counted in double: a duration far below the span (read from the
        // file) gives a count no int holds nor any frame could walk.
        const double count = std::floor(static_cast<double>(latest) / d) + 1;
        // Written as a negation so that NaN is turned away too, along with the counts below 1 that
        // a negative duration gives.
        if (!(count >= 1))
            return;
        if (count > kMaxEventLoopsInSpan)
        {
            // Logged once per clip; later spans with too many loops are skipped silently.
            if (m_TooShortForEventsLogged)
                return;
            m_TooShortForEventsLogged = true;
            ErrorStringWithInstanceID(FormatString("Animation Clip '%s' is too short (%g s) to send its events over %g s; they are skipped.",
                                                   GetName(), d, latest)
                                          .c_str(),
                                      GetInstanceID());
            return;
        }
        loops = static_cast<int>(count);
    }
    auto send = [&](AnimationEvent& event) {
        if (s_FireEvent)
            s_FireEvent(event, receiver, nullptr, span.stateInfo, span.clipInfo);
    };
    if (P < T)
    {
        // A forward span with a negative speed sends nothing; signbit also catches -0.0.
        if (std::signbit(span.speed))
            return;
        for (int i = 0; i < loops; ++i)
        {
            const float o = d * i;
            // A handler may shorten the event list while it runs, so the size is read again at
            // each step, and n keeps events added meanwhile from being sent.
            for (int k = 0; k < n && k < static_cast<int>(m_Events.size()); ++k)
            {
                AnimationEvent& event = m_Events[k];
                // An event at time 0 of the last loop falls on the seam between two cycles, so it
                // is sent only when the span asks for it. A single loop is not affected.
                if (i == loops - 1 && loops >= 2 && !span.keepTimeZeroEventsInLastLoop && event.time == 0.0f)
                    continue;
                const float t = o + event.time;
                if (P < t && t <= T)
                    send(event);
                // Stopping here relies on the events being sorted by time; an earlier event stored
                // later would be missed.
                if (t > T)
                    break;
            }
        }
        return;
    }
    // Backward: the loops are walked from the latest down, each from its
    // last event to its first, at t = o + event time.
    for (int i = loops - 1; i >= 0; --i)
    {
        const float o = d * i;
        for (int k = static_cast<int>(m_Events.size()) - 1; k >= 0; --k)
        {
            AnimationEvent& event = m_Events[k];
            const float t = o + event.time;
            // With a duration of 1 and a span from 1.2 down to 0.9, an event at 0.1 fires first,
            // at 1.1 in the second loop, and one at 0.95 fires next in the first loop.
            if (T <= t && t < P)
                send(event);
            if (t <= T)
                break;
        }
    }
}

void AnimationClip::WarnNegativeRotationKeys() const
{
    for (const QuaternionCurve& c : m_RotationCurves)
    {
        if (c.curve.GetKeyCount() == 0)
            continue;
        // Only the first key is checked, as keys are in time order; the small tolerance lets
        // rounding noise around zero pass. One message per call is enough, hence the return.
        if (c.curve.GetKey(0).time < -0.00001f)
        {
            core::string message = FormatString(
                "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys are not "
                "supported in compressed animation clips!",
                GetName());
            LogMessage(message.c_str(), 0, "", __LINE__, kLogModeLog, GetInstanceID(), 0, nullptr);
            return;
        }
    }
}

// ---- range copy ----------------------------------------------------------

namespace
{
// Copies one curve's slice and its rotation order. False means there was nothing to extract, and
// callers then add no curve.
template<class T>
bool ExtractForCopy(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& out, float start, float stop, bool addLoopFrame, float sampleRate)
{
    if (!ExtractSubCurve(source, out, start, stop))
        return false;
    out.SetPreInfinity(1);
    out.SetPostInfinity(1);
    out.SetRotationOrder(source.GetRotationOrder());
    // The closing key lies one sample past the slice's length, measured from zero: a slice from 1
    // to 2 at 30 samples per second gets it at about 1.033.
    if (addLoopFrame)
        AddLoopKey(out, stop - start + 1.0f / sampleRate);
    return true;
}
}

// The two times may come in either order. Curves are appended to those the destination already
// holds, so it must be a different clip from the source, whose lists are being walked. No change
// is announced from here.
void CopyAnimationClipRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float timeA, float timeB)
{
    const float start = std::min(timeA, timeB), stop = std::max(timeA, timeB);
    const float rate = source.GetSampleRate();
    for (const QuaternionCurve& c : source.GetRotationCurves())
    {
        QuaternionCurve copy;
        if (!ExtractForCopy(c.curve, copy.curve, start, stop, addLoopFrame, rate))
            continue;
        // q and -q are the same rotation, but blending from one to the other is not smooth, so the
        // added last key has to agree in sign with the one before it.
        if (addLoopFrame)
            EnsureLastKeyContinuity(copy.curve);
        copy.path = c.path;
        destination.GetRotationCurves().push_back(copy);
    }
    // The three lists share one curve type and one loop; both arrays must name them in the same
    // order, or curves would land in the wrong list.
    AnimationClip::Vector3Curves* const sources[3] = {&source.GetEulerCurves(), &source.GetPositionCurves(), &source.GetScaleCurves()};
    AnimationClip::Vector3Curves* const targets[3] = {&destination.GetEulerCurves(), &destination.GetPositionCurves(), &destination.GetScaleCurves()};
    for (int kind = 0; kind < 3; ++kind)
        for (const Vector3Curve& c : *sources[kind])
        {
            Vector3Curve copy;
            if (!ExtractForCopy(c.curve, copy.curve, start, stop, addLoopFrame, rate))
                continue;
            copy.path = c.path;
            targets[kind]->push_back(copy);
        }
    for (const FloatCurve& c : source.GetFloatCurves())
    {
        FloatCurve copy;
        if (!ExtractForCopy(c.curve, copy.curve, start, stop, addLoopFrame, rate))
            continue;
        // Float curves need all four fields, since path, attribute, class and script together
        // decide what they bind to.
        copy.path = c.path;
        copy.attribute = c.attribute;
        copy.classID = c.classID;
        copy.script = c.script;
        destination.GetFloatCurves().push_back(copy);
    }
}
