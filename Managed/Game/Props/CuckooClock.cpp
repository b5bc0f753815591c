/*
 * Runs a wall clock from the local time of day. UpdateClock swings the pendulum, sets the hands,
 * plays tick and tock at the ends of the swing and, when the hour turns, calls StartChime. From
 * then on it calls StepChime once a frame, which strikes the hour, shuts the door and ends the
 * chime by counting strikesLeft down to -1. Start has to run first, because it sets the hour that
 * later ones are compared with. Whether the bird is out is kept in birdTarget's enabled flag, not
 * in a field of the clock.
 */
#include "Managed/Game/Props/CuckooClock.h"

#include <cmath>
#include <limits>

#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Shared/GameConstants.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Vector3;

// In seconds: the code below divides it by 3600 for hours and by 60 for minutes.
double LocalTimeOfDay() { return Clock::LocalTimeOfDay(); }

namespace
{
namespace cuckoo_clock_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace cuckoo_clock_local

// The running level's sound set; none outside a level that has one.
namespace cuckoo_clock_local
{
LevelSoundSet* Sounds()
{
    // Read again on each call, so a change of level settings is picked up; callers must cope with
    // null.
    LevelSettings* settings = ContentLinkedBehaviour::currentSettings;
    return settings ? settings->levelSoundSet : nullptr;
}

XentraString* Name(const char* text) { return xentra_string_new(text); }
} // namespace cuckoo_clock_local

void RotateAll(XentraArrayRef<VelmoEngine::Transform*> parts, float degrees)
{
    // An unset array is skipped, but an empty slot in a set one raises.
    for (uint32_t i = 0; parts && i < parts.Length(); ++i)
    {
        VelmoEngine::Transform* t = parts.At(static_cast<int32_t>(i));
        if (!cuckoo_clock_local::Alive(t))
            RaiseNullReference();
        // The angle is absolute, so no error builds up over frames; any local x or y tilt of the
        // part is overwritten.
        t->set_localRotation(Quaternion::Euler(0.0f, 0.0f, degrees));
    }
}
} // namespace

void CuckooClock::Start()
{
    // No chime for the hour current at start.
    lastHour = static_cast<int32_t>(std::floor(LocalTimeOfDay() / 3600.0));
    SetBirdTouchable(false);
}

// Switches the target and its collider together; the collider must sit on the same object as the
// target. StepChime reads the target's flag to tell whether the bird is still out.
void CuckooClock::SetBirdTouchable(bool touchable)
{
    if (!cuckoo_clock_local::Alive(birdTarget))
        RaiseNullReference();
    birdTarget->set_enabled(touchable);
    auto* collider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(birdTarget));
    if (!cuckoo_clock_local::Alive(collider))
        RaiseNullReference();
    collider->set_enabled(touchable);
}

void CuckooClock::Play(OneShotSoundAsset* sound, float volume, float pitch)
{
    // The sound helpers read a volume of 0 as the asset's own: a clock the
    // zone mix has silenced must play nothing.
    if (!sound || !(volume > 0.0f))
        return;
    SoundPlayAtWorldPosition(sound, VelmoEngine::Transform::Of(pendulum)->get_position(), volume, pitch);
}

void CuckooClock::Swing(float a)
{
    if (!cuckoo_clock_local::Alive(pendulum) || !swingCurve)
        RaiseNullReference();
    // The curve shapes the swing and swingAngle scales it: a curve value of 0.5 with a swingAngle
    // of 20 gives 10 degrees.
    pendulum->set_localRotation(Quaternion::Euler(0.0f, 0.0f, VelmoEngine::CurveMembers::Evaluate(swingCurve, a) * swingAngle));
}

void CuckooClock::UpdateClock()
{
    // The frequency is in radians per second. The same value moves the pendulum and times the
    // sounds, which keeps them in step.
    const float a = std::sin(VelmoEngine::Time::get_time() * swingFrequency);
    Swing(a);
    const double t = LocalTimeOfDay();
    // Whole turns are left in: at 15:30 the hour hands get 15.5 * 30 = 465 degrees, which shows as
    // 105, and the minute hands 930 * 6 = 5580, which shows as 180.
    RotateAll(hourHands, static_cast<float>(t / 3600.0 * 30.0));
    RotateAll(minuteHands, static_cast<float>(t / 60.0 * 6.0));
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    const bool inTransition = cuckoo_clock_local::Alive(loader) && loader->GetTransitionTimer() > 0.0f;
    if (!inTransition)
    {
        LevelSoundSet* sounds = cuckoo_clock_local::Sounds();
        const float v = strikesLeft > 0 ? loudness * 0.5f : loudness;
        // tickSide makes the two sounds alternate, so each end of the swing sounds once however
        // many frames are spent past 0.95.
        if (tickSide && a < -0.95f)
        {
            Play(sounds ? sounds->clockTock : nullptr, v, 1.0f);
            tickSide = false;
        }
        else if (!tickSide && a > 0.95f)
        {
            Play(sounds ? sounds->clockTick : nullptr, v, 1.0f);
            tickSide = true;
        }
        const int32_t hour = static_cast<int32_t>(std::floor(t / 3600.0));
        const int32_t minute = static_cast<int32_t>(std::floor(t / 60.0)) % 60;
        // During a transition lastHour stands still, so an hour that turns then still chimes if
        // the transition ends within minute 0. Later than that, the new hour is taken over
        // silently.
        if (minute == 0 && hour != lastHour)
            StartChime(hour);
        lastHour = hour;
        // A chime runs until its count falls to -1.
        if (strikesLeft >= 0)
            StepChime();
    }
    for (uint32_t i = 0; spinners && i < spinners.Length(); ++i)
    {
        ClockSpinner* spinner = spinners.At(static_cast<int32_t>(i));
        if (!spinner || !cuckoo_clock_local::Alive(spinner->part))
            RaiseNullReference();
        spinner->part->Rotate(Vector3{0.0f, 0.0f, spinner->speed * VelmoEngine::Time::get_deltaTime()}, VelmoEngine::Space::Self);
    }
}

void CuckooClock::StartChime(int32_t hour)
{
    // Twelve-hour count: 15 gives 3 strikes, 0 and 12 give 12.
    int32_t n = hour % 12;
    if (n == 0)
        n = 12;
    // strikesLeft counts down while strikeCount keeps the total, which sets the pitch and marks
    // the first strike.
    strikesLeft = strikeCount = n;
    strikeTimer = 0.5f;
    LevelSoundSet* sounds = cuckoo_clock_local::Sounds();
    Play(sounds ? sounds->clockChimeStart : nullptr, Mathf::Clamp01(loudness + 0.2f), 1.0f);
    if (!cuckoo_clock_local::Alive(doorAnimation) || !cuckoo_clock_local::Alive(birdAnimation))
        RaiseNullReference();
    doorAnimation->PlayName(cuckoo_clock_local::Name(Names::kClockDoorOpen));
    birdAnimation->PlayName(cuckoo_clock_local::Name(Names::kClockBirdEmerge));
    SetBirdTouchable(true);
}

void CuckooClock::StepChime()
{
    LevelSoundSet* sounds = cuckoo_clock_local::Sounds();
    const float loud = Mathf::Clamp01(loudness + 0.2f);
    if (!cuckoo_clock_local::Alive(birdTarget) || !cuckoo_clock_local::Alive(doorAnimation) || !cuckoo_clock_local::Alive(birdAnimation))
        RaiseNullReference();
    // The door is already closing though the bird still counts as out, so the closing was started
    // elsewhere. The remaining strikes go on, but quieter.
    if (birdTarget->get_enabled() && doorAnimation->IsPlaying(cuckoo_clock_local::Name(Names::kClockDoorClose)))
    {
        SetBirdTouchable(false);
        Play(sounds ? sounds->clockClose : nullptr, loud, -1.0f);
    }
    if (strikeTimer > 0.0f)
    {
        strikeTimer -= VelmoEngine::Time::get_deltaTime();
        // A frame time that divides the timer exactly (a 64th of a second
        // into 0.5) leaves it at 0, not below: it ran out all the same, or
        // the chime would never go on. (A timer of 0 that never ran is the
        // idle clock's.)
        if (strikeTimer == 0.0f)
            strikeTimer = -std::numeric_limits<float>::min();
        return;
    }
    // The frame after the timer ran out.
    if (!(strikeTimer < 0.0f))
        return;
    // For three o'clock this strikes at 3, 2 and 1, closes the door at 0, and the drop to -1 stops
    // further calls.
    if (strikesLeft != 0)
    {
        // The pitch is the same for all strikes of one chime and rises with the hour: six o'clock
        // lies halfway between the two pitches, twelve reaches the upper one.
        const float pitch = Mathf::Lerp(PitchFromSemitones(0), PitchFromSemitones(1), static_cast<float>(strikeCount) / 12.0f);
        Play(sounds ? sounds->clockStrike : nullptr, (birdTarget->get_enabled() ? 1.0f : 0.42f) * loud, pitch);
        const bool first = strikesLeft == strikeCount;
        strikeTimer = 1.0f;
        // The first strike starts no call, leaving the emerge animation to play. A lone strike
        // waits 3 seconds instead of 1, so the bird stays out longer at one o'clock.
        if (!first)
            birdAnimation->PlayName(cuckoo_clock_local::Name(Names::kClockBirdCall));
        else if (strikeCount == 1)
            strikeTimer = 3.0f;
    }
    else if (birdTarget->get_enabled())
    {
        // Skipped when the door was closed early, so the closing sound isn't played twice.
        doorAnimation->CrossFadeLength(cuckoo_clock_local::Name(Names::kClockDoorClose), 0.1f);
        Play(sounds ? sounds->clockClose : nullptr, loud, -1.0f);
        SetBirdTouchable(false);
    }
    --strikesLeft;
}

void RegisterCuckooClockClasses(XentraImage* image)
{
    // Marks the fields that hold running state, which are not saved with the clock.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ClockSpinner, XentraObject>(image, "", "ClockSpinner", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("part", &ClockSpinner::part)
        .Field("speed", &ClockSpinner::speed);
    XentraClassBuilder<CuckooClock, VelmoEngine::MonoBehaviour>(image, "", "CuckooClock")
        .Field("pendulum", &CuckooClock::pendulum)
        .Field("swingAngle", &CuckooClock::swingAngle)
        .Field("swingFrequency", &CuckooClock::swingFrequency)
        .Field("swingCurve", &CuckooClock::swingCurve)
        .Field("birdTarget", &CuckooClock::birdTarget)
        .Field("hourHands", &CuckooClock::hourHands)
        .Field("minuteHands", &CuckooClock::minuteHands)
        .Field("spinners", &CuckooClock::spinners)
        .Field("doorAnimation", &CuckooClock::doorAnimation)
        .Field("birdAnimation", &CuckooClock::birdAnimation)
        .Field("tickSide", &CuckooClock::tickSide)
        .Field("loudness", &CuckooClock::loudness, state)
        .Field("lastHour", &CuckooClock::lastHour, state)
        .Field("strikesLeft", &CuckooClock::strikesLeft, state)
        .Field("strikeCount", &CuckooClock::strikeCount, state)
        .Field("strikeTimer", &CuckooClock::strikeTimer, state)
        .Method("Start", &CuckooClock::Start, kXentraMethodPrivate)
        .Method("Update", &CuckooClock::Update, kXentraMethodPrivate)
        .Method("SetLoudness", &CuckooClock::SetLoudness)
        .Method("SetBirdTouchable", &CuckooClock::SetBirdTouchable)
        .Method("UpdateClock", &CuckooClock::UpdateClock);
    XentraClassBuilder<LinkedMarker, ContentLinkedBehaviour>(image, "", "LinkedMarker");
}
} // namespace Game
