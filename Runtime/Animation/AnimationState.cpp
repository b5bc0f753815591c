/*
 * Runs one legacy animation state: it advances the clock, folds the time into the clip's range by
 * wrap mode, fires the events that were crossed and moves the weight along a fade.
 * UpdateAnimationState is the path of a tick: it adds the step, computes the new wrapped time, has
 * FireEventWindows split the step into windows for FireEvents, and ends in UpdateFading, which may
 * stop the state. m_Time keeps running while m_WrappedTime is the place in the clip. The event
 * cursor is m_EventIndex plus some bits of m_Flags, and a jump in time marks it for a new search.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
namespace animation_state_local
{
// Used as a stop time that is never reached, for wrap modes that do not end by themselves.
const float kInfinity = std::numeric_limits<float>::infinity();
} // namespace animation_state_local

// The managed wrapper of a state keeps a pointer to it at the first field
// after the object header; the bindings clear it when the state goes.
typedef void (*ClearStateWrapperFunction)(ScriptingObjectPtr wrapper);
ClearStateWrapperFunction s_ClearWrapper = nullptr;

namespace animation_state_local
{
// Without a time manager the clock reads 0 instead of failing.
double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetCurTime() : 0.0;
}
} // namespace animation_state_local
}

void SetAnimationStateWrapperClearFunction(void (*clear)(ScriptingObjectPtr wrapper)) { s_ClearWrapper = clear; }

// Maps a time to a place in the range by wrap mode. The end is exclusive: for the range 0 to 2, a
// looping time of 2 gives 0, while Once and ClampForever give 2. The default mode returns the time
// unchanged.
float WrapTime(float start, float end, int32_t wrapMode, float t)
{
    if (start <= t && t < end)
        return t;
    if (wrapMode == kWrapModeOnce || wrapMode == kWrapModeClampForever)
        return t >= end ? end : start;
    // L is a divisor below, so the next test is written as a negation: a NaN length fails it too
    // and leaves early.
    const float L = end - start;
    // An empty range has nowhere to wrap to: the time sits at the start.
    if (!(L > 0.0f))
    {
        if (wrapMode == kWrapModeLoop || wrapMode == kWrapModePingPong)
            return start;
        return t;
    }
    const float u = t - start;
    // For the range 0 to 2, t = 5 gives 5 - 2 * 2 = 1. Because floor rounds down, times before the
    // start work too: t = -0.5 gives 1.5.
    if (wrapMode == kWrapModeLoop)
        return start + (u - L * std::floor(u / L));
    // The pattern repeats after 2 * L, up and then down. For the range 0 to 2, t = 2.5 gives 2 -
    // |2.5 - 2| = 1.5, on the way back.
    if (wrapMode == kWrapModePingPong)
        return start + (L - std::fabs(u - 2 * L * std::floor(u / (2 * L)) - L));
    return t;
}

AnimationState::AnimationState()
    : m_Curves(nullptr), m_CurveCount(0), m_Weight(0), m_WrappedTime(0), m_Time(0), m_LastGlobalTime(0), m_Layer(0), m_Speed(1),
      m_EffectiveSpeed(1), m_StopTime(animation_state_local::kInfinity), m_FadeOutLength(0), m_FadeTarget(0), m_Flags(0), m_EventIndex(-1), m_DirtyMask(0),
      m_WrapMode(0), m_BlendMode(0), m_FadeSpeed(0), m_StopWrappedTime(0), m_SavedWeight(0), m_RangeStart(0), m_RangeEnd(1), m_Clip(nullptr)
{
    // The link leads back to its state, so code walking the clip's list of states can reach it.
    m_ClipLink.owner = this;
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    // The link is part of this object, so it must leave the clip's list before the memory goes.
    m_ClipLink.Unlink();
    ReleaseCurves();
    if (m_Wrapper.HasTarget())
    {
        // The wrapper is cleared before the handle is released, because the handle is what finds
        // it.
        if (s_ClearWrapper)
            s_ClearWrapper(m_Wrapper.Resolve());
        m_Wrapper.Release();
    }
}

// Without a clip the range falls back to 0 to 1, which keeps its length above zero for the
// wrapping code.
void AnimationState::ReadClipRange()
{
    if (m_Clip)
        m_Clip->GetRange(m_RangeStart, m_RangeEnd);
    else
    {
        m_RangeStart = 0;
        m_RangeEnd = 1;
    }
}

// Puts the state at time zero, disabled and with weight 0. The name is stored just when a clip is
// given.
void AnimationState::Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool clone, double globalTime)
{
    m_Clip = clip;
    m_Flags = clone ? (m_Flags | kClone) : (m_Flags & ~kClone);
    if (clip)
    {
        ReadClipRange();
        m_ClipLink.InsertBefore(clip->GetLegacyStateList());
        m_Name = name;
        if (!clip->GetEvents().empty())
            m_Flags |= kHasEvents;
    }
    m_BlendMode = kAnimationBlendModeBlend;
    m_Weight = 0;
    m_WrappedTime = 0;
    m_FadeOutLength = 0;
    m_EventIndex = -1;
    m_Time = 0;
    // The first update measures its step from this moment.
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1;
    m_EffectiveSpeed = 1;
    m_Flags &= ~(kFading | kEnabled | kStopWhenFaded | kAutoCleanup | kFadeOutStarted | kDestroy);
    RequestReseek();
    // Has to follow the reading of the range and the reset of the speed, since the stop time is
    // derived from both.
    SetWrapMode(wrapMode);
    m_Time = 0;
    // Time 0 may lie outside the range: a clip from 1 to 3 played once starts at wrapped time 1.
    m_WrappedTime = WrapTime(m_RangeStart, m_RangeEnd, m_WrapMode, 0.0f);
    m_DirtyMask = kRebind | kResort;
}

void AnimationState::SetEnabled(bool enabled)
{
    // Going from off to on restarts the time base; otherwise the next update would add the whole
    // pause as one step. If already enabled, the base stays, so no elapsed time is lost.
    if (enabled && !GetEnabled())
        m_LastGlobalTime = animation_state_local::CurrentTime();
    m_Flags = enabled ? (m_Flags | kEnabled) : (m_Flags & ~kEnabled);
}

// Moves the clock without firing the events in between: the search starts again from the new
// wrapped time.
void AnimationState::SetTime(double seconds)
{
    m_Time = seconds;
    m_WrappedTime = WrapTime(m_RangeStart, m_RangeEnd, m_WrapMode, static_cast<float>(seconds));
    RequestReseek();
}

namespace
{
// Zero counts as a direction of its own, so going from 0 to 1 is a change of sign as well.
int Sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
}

// The cursor points at the next event in the play direction, so a change of sign calls for a new
// search, while a mere change of pace keeps it.
void AnimationState::SetSpeed(float speed)
{
    // A parked cursor still sits on the event whose handler set the speed to 0. Once the state
    // moves again, the cursor steps off it, or that event would fire twice.
    if ((m_Flags & kCursorMask) == kCursorParked && speed != 0)
    {
        bool forward = speed > 0;
        const float L = m_RangeEnd - m_RangeStart;
        if (m_WrapMode == kWrapModePingPong && L > 0)
        {
            // On odd legs of a ping-pong the clip plays against the clock. With the range 0 to 2
            // and m_Time 3, the leg is floor(3 / 2) = 1, so a positive speed moves towards earlier
            // events.
            const double cycles = std::floor((m_Time - m_RangeStart) / L);
            if (std::fmod(std::fabs(cycles), 2.0) == 1.0)
                forward = !forward;
        }
        m_Flags &= ~kCursorMask;
        m_EventIndex += forward ? 1 : -1;
    }
    else if (Sign(speed) != Sign(m_Speed))
        RequestReseek();
    m_Speed = m_EffectiveSpeed = speed;
    RecomputeStopTime();
}

// Default and Once stop at the edge they play towards: for the range 0 to 2 that is 2 forwards and
// 0 backwards. It depends on wrap mode, range and the sign of the speed.
void AnimationState::RecomputeStopTime()
{
    if (m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce)
        m_StopTime = m_Speed >= 0 ? m_RangeEnd : m_RangeStart;
    else
        m_StopTime = m_Speed >= 0 ? animation_state_local::kInfinity : -animation_state_local::kInfinity;
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(m_RangeStart, m_RangeEnd, mode, static_cast<float>(m_Time));
    RecomputeStopTime();
}

void AnimationState::FadeTo(bool stopWhenFaded, float target, float length)
{
    // The rate is weight per second: from 0.2 to 1 in 0.4 seconds gives 2. Very short lengths use
    // a large factor instead of a division by almost zero.
    float rate = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // A fade already heading for the same target at a faster rate keeps that rate, so a repeated
    // call cannot slow it down.
    if ((m_Flags & kFading) && std::fabs(m_FadeTarget - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(rate))
        rate = m_FadeSpeed;
    // A weight already at its target gives rate 0, and StepFade would never see it pass the
    // target. The large rate makes the fade end on the next positive step.
    if (std::fabs(rate) <= 0.0001f)
        rate = 100000.0f;
    m_FadeSpeed = rate;
    m_FadeTarget = target;
    m_Flags &= ~(kFading | kStopWhenFaded | kFadeOutStarted);
    m_Flags |= kFading;
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
}

void AnimationState::SetWeightImmediate(bool stopWhenFaded, float weight)
{
    m_Weight = weight;
    // Drops a running fade, which would otherwise pull the weight away again.
    m_Flags &= ~(kFading | kStopWhenFaded | kFadeOutStarted);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared below, so an auto-cleanup state is marked for destruction
    // when it was really playing.
    if ((m_Flags & kEnabled) && (m_Flags & kAutoCleanup))
        m_Flags |= kDestroy;
    m_Time = 0;
    m_WrappedTime = WrapTime(m_RangeStart, m_RangeEnd, m_WrapMode, 0.0f);
    m_Flags &= ~(kFading | kEnabled | kStopWhenFaded);
    RequestReseek();
}

// Moves the weight one step and returns true when the end of the fade stopped the state. Passing
// the target ends it and the weight is set to the exact target: 0.9 at rate 2 for 0.1 seconds
// gives 1.1, which becomes 1.
bool AnimationState::StepFade(bool finish, float step)
{
    m_Weight += m_FadeSpeed * step;
    const bool ended = finish || (m_FadeSpeed > 0 && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0 && m_Weight < m_FadeTarget);
    if (!ended)
        return false;
    m_Weight = m_FadeTarget;
    const bool stop = (m_Flags & kStopWhenFaded) != 0;
    m_Flags &= ~(kFading | kFadeOutStarted);
    if (stop)
    {
        // Saved before Stop rewinds the time, so that BeginFinalSample can still show the last
        // pose.
        m_StopWrappedTime = m_WrappedTime;
        Stop();
        return true;
    }
    return false;
}

bool AnimationState::UpdateFading(float dt)
{
    bool result = false;
    if (!(m_Flags & kFadeOutStarted) && (m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce))
    {
        // How far the clock is inside the closing fade. With stop time 2, fade length 0.5 and
        // m_Time 1.6 it is 0.1, and the fade is stepped by that much to catch up.
        const float over = m_Speed >= 0 ? static_cast<float>(m_Time - (static_cast<double>(m_StopTime) - m_FadeOutLength))
                                        : static_cast<float>((static_cast<double>(m_StopTime) + m_FadeOutLength) - m_Time);
        if (over > 0)
        {
            FadeTo(true, 0, m_FadeOutLength);
            // Set after FadeTo, which clears this bit; the other way round the closing fade would
            // start anew on each update.
            m_Flags |= kFadeOutStarted;
            result = StepFade(m_FadeOutLength == 0, over);
        }
    }
    // A fade that ended just above has cleared kFading, so its result is not overwritten.
    if (m_Flags & kFading)
        result = StepFade(false, dt);
    return result;
}

// Advances the state to globalTime and returns true if a fade stopped it.
bool AnimationState::UpdateAnimationState(double globalTime, Animation& owner)
{
    const float dt = static_cast<float>(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = dt * m_EffectiveSpeed;
    // At speed 0 the time part is skipped, but UpdateFading still runs, as fades follow real time
    // and not the speed.
    if (delta != 0)
    {
        m_Time += delta;
        const float w0 = m_WrappedTime;
        float w = w0 + delta;
        const float s = m_RangeStart, e = m_RangeEnd;
        bool known = true;
        switch (m_WrapMode)
        {
            case kWrapModeDefault:
                break;
            case kWrapModeOnce:
            case kWrapModeClampForever:
                w = m_Time < s ? s : (m_Time > e ? e : static_cast<float>(m_Time));
                break;
            case kWrapModeLoop:
                // On leaving the range the place is computed afresh from m_Time, so rounding
                // errors do not add up over the loops. For the range 0 to 2, a step from 3.9 to
                // 4.2 gives 0.2.
                if (w0 + delta >= e || w0 + delta < s)
                {
                    const double L = static_cast<double>(e) - s;
                    w = L > 0 ? static_cast<float>(s + (m_Time - s - L * std::floor((m_Time - s) / L))) : s;
                }
                break;
            case kWrapModePingPong:
            {
                const float t = static_cast<float>(m_Time) - s;
                const float L = e - s;
                w = L > 0 ? s + (L - std::fabs(t - 2 * L * std::floor(t / (2 * L)) - L)) : s;
                break;
            }
            default:
                ErrorString("Unknown wrapMode");
                known = false;
                break;
        }
        if (known && (m_Flags & kHasEvents))
            FireEventWindows(owner, w0, w, delta);
        // m_WrappedTime keeps its old value while events fire, as FireEvents searches from it. If
        // a handler has moved it, the handler's value stays.
        if (m_WrappedTime == w0)
            m_WrappedTime = w;
    }
    return UpdateFading(dt);
}

// Puts a stopped state back for one more sample at the place StepFade saved, with a tiny weight
// above zero. EndFinalSample must follow: it swaps the times back, restores the weight and leaves
// the state disabled.
void AnimationState::BeginFinalSample()
{
    std::swap(m_WrappedTime, m_StopWrappedTime);
    m_SavedWeight = m_Weight;
    m_Weight = 0.0001001f;
    m_Flags |= kEnabled;
}

void AnimationState::EndFinalSample()
{
    m_Weight = m_SavedWeight;
    std::swap(m_WrappedTime, m_StopWrappedTime);
    m_Flags &= ~kEnabled;
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    // Stored by instance ID, so a transform destroyed later leaves no dangling pointer here.
    m_MixingTransforms.emplace(transform.GetInstanceID(), recursive);
    m_DirtyMask |= kRebind;
}

bool AnimationState::IsMixingTransform(Transform& transform) const
{
    // An empty set means no restriction, so each transform takes part.
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& entry : m_MixingTransforms)
    {
        if (entry.second)
        {
            // A recursive entry covers the transform and everything below it. It is looked up on
            // each call, and one that no longer exists is skipped.
            Transform* mixing = dynamic_pptr_cast<Transform>(FindLiveObjectNoLock(entry.first));
            if (mixing && (mixing == &transform || transform.IsChildOf(*mixing)))
                return true;
        }
        else if (entry.first == transform.GetInstanceID())
            return true;
    }
    return false;
}

void AnimationState::AllocateCurves(int count)
{
    // Must come first, because it also clears the ownership bit and the count set below.
    ReleaseCurves();
    m_Flags |= kOwnsCurves;
    m_CurveCount = count;
    m_Curves = count > 0 ? static_cast<const void**>(VELMO_MALLOC(kMemAnimation, sizeof(void*) * count)) : nullptr;
    for (int i = 0; i < count; ++i)
        m_Curves[i] = nullptr;
}

void AnimationState::ReleaseCurves()
{
    // Borrowed arrays are just forgotten; one this state owns is freed. Calling it twice does no
    // harm, as the pointer is null afterwards.
    if ((m_Flags & kOwnsCurves) && m_Curves)
        VELMO_FREE(kMemAnimation, m_Curves);
    m_Curves = nullptr;
    m_CurveCount = 0;
    m_Flags &= ~kOwnsCurves;
}

// Borrows the other state's array without owning it, so that array must outlive its use here. The
// other must not be this same state, whose curves are released first.
void AnimationState::CopyCurvesFrom(AnimationState& other)
{
    ReleaseCurves();
    m_Curves = other.m_Curves;
    m_CurveCount = other.m_CurveCount;
}

void AnimationState::OnClipChanged(bool destroyed)
{
    if (destroyed)
    {
        // The clip is going away, so the pointer and the list link are dropped together.
        m_Clip = nullptr;
        m_Flags &= ~kHasEvents;
        m_DirtyMask |= kRebind;
        m_ClipLink.Unlink();
        return;
    }
    ReadClipRange();
    m_Flags = (m_Clip && !m_Clip->GetEvents().empty()) ? (m_Flags | kHasEvents) : (m_Flags & ~kHasEvents);
    m_DirtyMask |= kRebind;
}

// ---- events --------------------------------------------------------------

bool AnimationState::FireEventWindows(Animation& owner, float w0, float w, float delta)
{
    const float s = m_RangeStart, e = m_RangeEnd, L = e - s;
    const double T = m_Time;
    const bool forward = m_EffectiveSpeed >= 0;
    const int n = m_Clip ? static_cast<int>(m_Clip->GetEvents().size()) : 0;
    switch (m_WrapMode)
    {
        case kWrapModeDefault:
            return FireEvents(owner, forward, false, w, s, s);
        case kWrapModeOnce:
        case kWrapModeClampForever:
            return FireEvents(owner, forward, false, static_cast<float>(T), s, s);
        case kWrapModeLoop:
        {
            if (!(L > 0))
                return FireEvents(owner, forward, false, w, s, static_cast<float>(T - (w - s)));
            if (w0 + delta >= e)
            {
                // The clock time at which the pass now ending began. With the range 0 to 2, m_Time
                // 4.2 and w 0.2 it is 2, so an event at 1.95 belongs to clock time 3.95. The
                // second window starts from 4.
                const float d0 = static_cast<float>(T - (w - s) - L);
                if (!FireEvents(owner, forward, false, e, s, d0))
                    return false;
                m_EventIndex = 0;
                m_Flags &= ~kCursorMask;
                return FireEvents(owner, forward, false, w, s, d0 + L);
            }
            if (w0 + delta < s)
            {
                const float d1 = static_cast<float>(T + (e - w));
                if (!FireEvents(owner, forward, false, s, s, d1))
                    return false;
                m_EventIndex = n - 1;
                m_Flags &= ~kCursorMask;
                return FireEvents(owner, forward, false, w, s, d1 - L);
            }
            return FireEvents(owner, forward, false, w, s, static_cast<float>(T - (w - s)));
        }
        case kWrapModePingPong:
        {
            if (!(L > 0))
                return FireEvents(owner, forward, false, w, s, static_cast<float>(T - (w - s)));
            // Numbers of the legs before and after the step. Even legs run from start to end as
            // the clock rises, odd legs run back; equal numbers mean that no turn lies in between.
            const float k0 = std::floor((static_cast<float>(T - delta) - s) / L);
            const float k1 = std::floor((static_cast<float>(T) - s) / L);
            const bool k1Even = std::fmod(std::fabs(k1), 2.0f) == 0.0f;
            const bool dir = k1Even ? m_Speed >= 0 : m_Speed < 0;
            if (k0 == k1)
                return FireEvents(owner, dir, false, w, s, static_cast<float>(T - (w - s)));
            if (!dir)
            {
                // The clock time of the turn at the upper edge: m_Time 2.3 and w 1.7 in the range
                // 0 to 2 give 2.0.
                const float d2 = m_Speed >= 0 ? static_cast<float>(T - (e - w)) : static_cast<float>(T + (e - w));
                if (!FireEvents(owner, true, m_Speed < 0, e, e, d2))
                    return false;
                const AnimationClip::Events& events = m_Clip->GetEvents();
                m_EventIndex = n - 1;
                // An event exactly on the edge was fired by the first window, so the way back
                // begins one before it.
                if (n > 0 && events[n - 1].time == e)
                    m_EventIndex = n - 2;
                m_Flags &= ~kCursorMask;
                return FireEvents(owner, false, m_Speed >= 0, w, s, d2);
            }
            const float d3 = m_Speed >= 0 ? static_cast<float>(T - (w - s)) : static_cast<float>(T + (w - s));
            if (!FireEvents(owner, false, m_Speed >= 0, s, s, d3))
                return false;
            const AnimationClip::Events& events = m_Clip->GetEvents();
            m_EventIndex = (n > 0 && events[0].time == s) ? 1 : 0;
            m_Flags &= ~kCursorMask;
            return FireEvents(owner, true, m_Speed < 0, w, e, d3);
        }
        default:
            return true;
    }
}

// Fires events from the cursor up to and including windowEnd. An event at clip time l maps to the
// clock time d + (l - c), or d - (l - c) when reversed.
bool AnimationState::FireEvents(Animation& owner, bool forward, bool reversed, float windowEnd, float c, float d)
{
    if (!m_Clip)
        return true;
    const float g = m_WrappedTime;
    AnimationClip::Events& events = m_Clip->GetEvents();
    if ((m_Flags & kCursorMask) == kCursorReseek)
    {
        int found = -1;
        const int n = static_cast<int>(events.size());
        if (forward)
        {
            // The search accepts an event exactly at the current place. With events at 0.5, 1 and
            // 1.5 and g = 0.7, forward play finds index 1 and backward play index 0.
            for (int i = 0; i < n; ++i)
                if (events[i].time >= g)
                {
                    found = i;
                    break;
                }
        }
        else
        {
            for (int i = n - 1; i >= 0; --i)
                if (events[i].time <= g)
                {
                    found = i;
                    break;
                }
        }
        m_Flags &= ~kCursorMask;
        if (found >= 0)
            m_EventIndex = found;
        else
        {
            // Nothing lies ahead in the play direction: the cursor goes past
            // the last event that way, or an index left from before the
            // seek would fire events the time never crossed.
            m_EventIndex = forward ? n : -1;
            m_Flags |= kCursorNotFound;
        }
    }
    if (m_EventIndex < 0)
        return true;
    const float speedBefore = m_EffectiveSpeed;
    // The clip may lose its events (or the state its clip) in a handler, so
    // the count and the clip are read again on every pass.
    while (m_Clip && m_EventIndex < static_cast<int>(m_Clip->GetEvents().size()))
    {
        AnimationEvent& event = m_Clip->GetEvents()[m_EventIndex];
        // Copied before the handler runs, because the clip's events may change in it and the
        // reference may no longer hold.
        const float l = event.time;
        // The event lies beyond this window; the cursor stays on it for a later step.
        if ((forward && l > windowEnd) || (!forward && l < windowEnd))
            return true;
        FireAnimationEvent(event, owner, this, nullptr, nullptr);
        if ((m_Flags & kCursorMask) == kCursorReseek)
        {
            // With the same direction or a moved time, the handler chose a new place, and its
            // values are left as they are. Otherwise just the direction changed.
            if (Sign(m_EffectiveSpeed) == Sign(speedBefore) || m_WrappedTime != g)
                return false;
            // The clock goes back to the event's own time, so the new direction starts there and
            // not at the end of the step.
            m_Time = reversed ? d - (l - c) : d + (l - c);
            m_WrappedTime = l;
            m_Flags &= ~kCursorMask;
            if (m_EffectiveSpeed != 0)
                m_EventIndex += forward ? -1 : 1;
            else
                m_Flags |= kCursorParked;
            return false;
        }
        m_EventIndex += forward ? 1 : -1;
        // The loop condition tests the upper bound alone, so backward play must leave here before
        // index -1 is read.
        if (m_EventIndex < 0)
            return true;
    }
    return true;
}
