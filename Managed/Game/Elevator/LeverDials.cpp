/*
 * Turns a touch-driven value into moving parts and sound. The base class updates value and
 * smoothedValue; each dial then poses its parts from a response curve of the smoothed value, and
 * compares the raw value with the previous frame's to choose sounds. A latch in each dial pairs
 * one start sound with one end sound. CrankDial also reports its per-frame change to the
 * CrankSoundPlayer, whose Update turns those reports into loop volumes and fades them once they
 * stop. TravelCrank adds the grab and release rules that start a journey, and most of its methods
 * change behaviour while a level is pending.
 */
#include "Managed/Game/Elevator/LeverDials.h"

#include "Managed/Game/Core/RequiredObject.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::AudioSource;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Vector3;

namespace
{

// Gives 0 when there is no current level, which callers comparing with 1 treat like any other
// variant.
int32_t CurrentLevelVariant()
{
    LevelRecord* level = LevelLoader::GetCurrentLevel();
    return Object::op_Implicit(level) ? level->variant : 0;
}

// The level's shared sound set, read for a sound about to play: a level
// whose audio set holds none raises, as reading a field of it would.
SharedSoundSet* SharedSet()
{
    if (!SoundBankCache::shared)
        RaiseNullReference();
    return SoundBankCache::shared;
}
} // namespace

// ---- CrankSoundPlayer ----------------------------------------------------------

void CrankSoundPlayer::Setup()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root)
        RaiseNullReference();
    LevelContentBehaviour* content = Required(root->levelContent);
    RoomAudioSet* set = Required(VelmoEngine::Generic::GetComponent<RoomAudioSet>(static_cast<VelmoEngine::Component*>(content)));
    SharedSoundSet* shared = Required(set->shared);
    forwardSource = VelmoEngine::Generic::AddComponent<AudioSource>(get_gameObject());
    backwardSource = VelmoEngine::Generic::AddComponent<AudioSource>(get_gameObject());
    Required(forwardSource)->set_clip(shared->crankForwardClip);
    Required(backwardSource)->set_clip(shared->crankBackwardClip);
    forwardSource->set_loop(true);
    backwardSource->set_loop(true);
    forwardSource->set_playOnAwake(false);
    backwardSource->set_playOnAwake(false);
}

// Starts a loop at a random pitch and at a place in the clip that matches the dial's position, so
// that a crank grabbed halfway does not sound from the beginning.
void CrankSoundPlayer::StartLoop(AudioSource* source, float position)
{
    const float p = VelmoEngine::Random::Range(pitchRange.x, pitchRange.y);
    source->set_pitch(p);
    source->PlayNow();
    VelmoEngine::AudioClip* clip = source->get_clip();
    const float length = Object::op_Implicit(clip) ? clip->get_length() : 0.0f;
    // The cap of 0.9 keeps the start clear of the clip's end: position 1.0 on a 10 second clip at
    // pitch 1.0 starts at 9 seconds. Without a clip the length, and so the time, is 0.
    source->set_time(Mathf::Clamp(position * p, 0.0f, 0.9f) * length);
}

// Takes one report from a dial: speed is the change of value since the last frame, not per second,
// and its sign picks the loop. A speed of 0 counts as backward. Loudness is not set here but in
// Update.
void CrankSoundPlayer::Play(float speed, float value)
{
    AudioSource* forward = Required(forwardSource);
    AudioSource* backward = Required(backwardSource);
    // With the default range of 0.15 to 0.85, a value of 0.5 gives 0.5 and anything up to 0.15
    // gives 0. The two ends must differ, as their distance is the divisor.
    const float t = Mathf::Clamp01((value - valueRange.x) / (valueRange.y - valueRange.x));
    if (speed > 0.0f)
    {
        // On a change of direction the smoothed speed jumps to the new sign. Easing through zero
        // would leave the new loop without volume for its first frames.
        if (smoothedSpeed < 0.0f)
            smoothedSpeed = speed;
        // A loop already running is left alone, so repeated reports in one direction do not make
        // it jump back.
        if (!forward->get_isPlaying())
            StartLoop(forward, t);
        if (backward->get_isPlaying())
            backward->Stop();
    }
    else
    {
        if (smoothedSpeed > 0.0f)
            smoothedSpeed = speed;
        // The backward clip runs the other way along the dial, so it starts at the mirrored
        // position: t 0.8 starts it at 0.2.
        if (!backward->get_isPlaying())
            StartLoop(backward, 1.0f - t);
        if (forward->get_isPlaying())
            forward->Stop();
    }
    lastSpeed = speed;
    normalizedValue = t;
}

// previousSpeed is not reset, which is harmless to the fade: the next Update has a target of 0
// whether or not the two speeds match.
void CrankSoundPlayer::StopAll()
{
    Required(forwardSource)->Stop();
    Required(backwardSource)->Stop();
    lastSpeed = smoothedSpeed = normalizedValue = 0.0f;
}

void CrankSoundPlayer::Update()
{
    float target = lastSpeed;
    // An unchanged lastSpeed is taken to mean that no dial has reported since the last Update. A
    // single report of 0.02 is the target for one frame; the next frame finds both speeds equal,
    // clears them and lets the sound fade.
    if (Mathf::Approximately(lastSpeed, previousSpeed))
    {
        lastSpeed = previousSpeed = 0.0f;
        target = 0.0f;
    }
    smoothedSpeed = Mathf::Lerp(smoothedSpeed, target, VelmoEngine::Time::get_deltaTime() * 12.0f);
    const float c = CurveEvaluate(volumeCurve, normalizedValue);
    // With the default gain of 10, a smoothed speed of 0.02 gives 0.2 and 0.05 is capped at 0.35,
    // both scaled by the curve. The backward source uses the negated speed, so at most one of the
    // two products is positive. The faded loops keep running until Play reverses or StopAll is
    // called.
    Required(forwardSource)->set_volume(c * Mathf::Min(smoothedSpeed * speedGain, maxVolume));
    Required(backwardSource)->set_volume(c * Mathf::Min(-(smoothedSpeed * speedGain), maxVolume));
    previousSpeed = lastSpeed;
}

// ---- CrankDial ---------------------------------------------------------------------

void CrankDial::OnBeginHook()
{
    TouchValueBehaviour::OnBeginHook();
    initialRotation = Required(pivot)->get_localRotation();
    // The dial's own range and drag direction replace the base class's after its begin hook has
    // run.
    valueRange = dragRange;
    horizontalDrag = dialHorizontalDrag;
}

// Rotates from the stored initial rotation, not the current one, so repeated calls do not add up.
// A curve result of 0.5 with the default maxAngle of 160 gives 80 degrees.
void CrankDial::ApplyAngle()
{
    angle = CurveEvaluate(responseCurve, smoothedValue) * maxAngle;
    Required(pivot)->set_localRotation(initialRotation * Quaternion::AngleAxis(angle, axis));
}

// Takes the current value v and the previous value p. Going 0, 0.1, 0.05, 0 plays the start sound
// on the first step, nothing on the second and the end sound on the last.
void CrankDial::PlayDialSounds(float v, float p)
{
    const bool shared = soundMode == 0 || soundMode == 2;
    // The start needs a rising value still below 0.5, so a dial that jumps from 0 to 0.6 in one
    // frame plays nothing and leaves the latch open.
    if (v < 0.5f && p < v && !soundLatch)
    {
        if (shared)
        {
            OneShotSoundAsset* sound = SharedSet()->dialStartSound;
            // A held dial pans the sound to the finger's place on the screen; one moving by itself
            // plays it without a touch position.
            if (currentTouch)
                SoundPlayAtScreenX(sound, currentTouch, -1.0f, -1.0f);
            else
                SoundPlay(sound, 0.0f, -1.0f, -1.0f);
        }
        else if (soundMode == 1)
        {
            RoomAudioSet3* set = SoundBankCache::roomSet3();
            SoundPlay(set ? set->dialStartSound : nullptr, 0.0f, -1.0f, -1.0f);
        }
        // Set in every sound mode, including those that play nothing, so the latch follows the
        // movement and not the sound.
        soundLatch = true;
    }
    else if (p > v && v == 0.0f && soundLatch)
    {
        if (shared)
            SoundPlay(SharedSet()->dialEndSound, 0.0f, -1.0f, -1.0f);
        else if (soundMode == 1)
        {
            RoomAudioSet3* set = SoundBankCache::roomSet3();
            SoundPlay(set ? set->dialEndSound : nullptr, 0.0f, -1.0f, -1.0f);
        }
        soundLatch = false;
    }
}

void CrankDial::OnUpdateHook()
{
    TouchValueBehaviour::OnUpdateHook();
    // While a level loads, the pose, the sounds and previousValue all stay as they were.
    if (LevelLoaderIsLoading())
        return;
    ApplyAngle();
    const float v = value, p = previousValue;
    if (v != p)
        PlayDialSounds(v, p);
    // Only the modes with shared sounds drive the crank loop. A value going from 0.30 to 0.34
    // reports a speed of 0.04.
    if ((soundMode == 0 || soundMode == 2) && !Mathf::Approximately(v, p))
    {
        CrankSoundPlayer* player = SingletonGetInstance<CrankSoundPlayer>();
        Required(player)->Play(v - p, v);
    }
    lastDelta = v - p;
    // Must follow the sounds and the delta, which need the old value.
    previousValue = v;
    // Dividing by maxAngle gives back the curve's result, so the output does not depend on how far
    // the dial turns.
    outputValue = angle / maxAngle;
}

// Tests the raw value, so it can be true while the smoothed pose is still on its way back.
bool CrankDial::IsAtZero() { return Mathf::Approximately(value, 0.0f); }

// Jumps to a value without easing and poses the pivot at once. The closed latch keeps the jump
// from playing a start sound and lets a later return to 0 play the end sound.
void CrankDial::SetValue(float newValue, float holdTime)
{
    value = smoothedValue = newValue;
    ApplyAngle();
    isOn = false;
    soundLatch = true;
    holdTimer = holdTime;
    Required(SingletonGetInstance<CrankSoundPlayer>())->StopAll();
}

// ---- SlidingPairDial ---------------------------------------------------------------

void SlidingPairDial::OnBeginHook()
{
    TouchValueBehaviour::OnBeginHook();
    // The parts' local positions at this moment are the closed pose that every later offset is
    // added to.
    startA = Required(partA)->get_localPosition();
    startB = Required(partB)->get_localPosition();
    valueRange = dragRange;
    horizontalDrag = dialHorizontalDrag;
    if (Object::op_Inequality(attachTo, nullptr))
    {
        VelmoEngine::Transform* own = VelmoEngine::Transform::Of(this);
        own->set_parent(attachTo);
        own->set_localPosition(Vector3{0.0f, 0.0f, 0.0f});
    }
}

void SlidingPairDial::OnUpdateHook()
{
    TouchValueBehaviour::OnUpdateHook();
    offset = CurveEvaluate(responseCurve, smoothedValue) * travel;
    // The parts move equally in opposite directions. With the defaults, a curve result of 0.5
    // gives an offset of 0.5 and moves each part by 1.0, while outputValue is 0.5 because spread
    // is left out of it.
    Required(partA)->set_localPosition(startA + Vector3{1.0f, 0.0f, 0.0f} * (offset * spread));
    Required(partB)->set_localPosition(startB + Vector3{-1.0f, 0.0f, 0.0f} * (offset * spread));
    outputValue = offset / travel;
    const float v = value, p = previousValue;
    // Silent while a finger holds the dial; the sounds belong to parts that move on their own
    // after release.
    if (v != p && !currentTouch)
    {
        const Vector3 at = VelmoEngine::Transform::Of(this)->get_position();
        if (v < 0.5f && p < v && !soundLatch)
        {
            SharedSoundSet* shared = SharedSet();
            SoundPlayAtWorldPosition(CurrentLevelVariant() == 1 ? shared->slideOpenSound1 : shared->slideOpenSound2, at, -1.0f, -1.0f);
            soundLatch = true;
        }
        else if (p > v && soundLatch)
        {
            SharedSoundSet* shared = SharedSet();
            SoundPlayAtWorldPosition(CurrentLevelVariant() == 1 ? shared->slideCloseSound1 : shared->slideCloseSound2, at, -1.0f, -1.0f);
            soundLatch = false;
        }
    }
    // Updated during a drag too, so the first frame after release compares only with the frame
    // before it.
    previousValue = v;
}

// The parts do not move until the next OnUpdateHook. With the latch closed, the next fall plays
// the close sound without an open sound first.
void SlidingPairDial::SetValue(float newValue)
{
    value = smoothedValue = newValue;
    isOn = false;
    soundLatch = true;
}

// Reads the offset of the last update, so a SetValue shows here only after the next one.
bool SlidingPairDial::IsClosed() { return Mathf::Approximately(offset, 0.0f); }

bool SlidingPairDial::HitTest(TouchRecord* touch)
{
    // The touch already holding the dial keeps hitting it wherever the finger has moved; other
    // touches get the base test.
    if (touch == currentTouch)
        return true;
    return TouchValueBehaviour::HitTest(touch);
}

// ---- TouchValueSwitch --------------------------------------------------------------

bool TouchValueSwitch::IsOpen() { return CurveEvaluate(responseCurve, smoothedValue) > 0.0f; }
// Evaluates the curve anew on each call. It is not the exact opposite of IsOpen: a clearly
// negative curve result is neither open nor closed.
bool TouchValueSwitch::IsClosed() { return Mathf::Approximately(CurveEvaluate(responseCurve, smoothedValue), 0.0f); }

// Switches on and lets go of any touch, clearing the motion flags so that a drag or coast in
// progress does not go on. The value itself is not changed here.
void TouchValueSwitch::ForceOn()
{
    isOn = true;
    isTouched = isCoasting = isDragging = false;
    currentTouch = nullptr;
}

void TouchValueSwitch::ForceRelease()
{
    currentTouch = nullptr;
    isTouched = isOn = isDragging = isCoasting = false;
}

// ---- TravelCrank -------------------------------------------------------------------

void TravelCrank::OnBeginHook()
{
    CrankDial::OnBeginHook();
    indicatorRest = Required(indicator)->get_localRotation();
}

void TravelCrank::OnUpdateHook()
{
    CrankDial::OnUpdateHook();
    // Runs even while a level loads, when CrankDial's own update returns before posing the pivot.
    Required(indicator)->set_localRotation(indicatorRest *
                                           Quaternion::AngleAxis(CurveEvaluate(responseCurve, smoothedValue) * indicatorAngle, indicatorAxis));
    if (LevelLoaderHasPendingLevel())
    {
        const float dt = VelmoEngine::Time::get_deltaTime();
        // The full-scale angles grow at a steady rate while a level is pending, and the next
        // frame's pose uses them. With a curve result of 1, two seconds take the default crank
        // from 160 to 220 degrees.
        maxAngle += dt * 30.0f;
        indicatorAngle += dt * 20.0f;
    }
}

bool TravelCrank::ClaimTouch(TouchRecord* touch)
{
    if (LevelLoaderHasPendingLevel())
        return false;
    const bool result = CrankDial::ClaimTouch(touch);
    // Records how the crank stood at the grab, because ReleaseTouch needs it after the drag has
    // changed outputValue.
    grabbedOpen = outputValue > 0.5f;
    return result;
}

void TravelCrank::UpdateHeldTouch(TouchRecord* touch)
{
    if (LevelLoaderHasPendingLevel())
        return;
    CrankDial::UpdateHeldTouch(touch);
    if (outputValue > 0.8f)
        used = true;
}

// Decides between travelling and merely opening. Grabbed at 0.1 and released at 0.6, the crank
// does not travel; grabbed again at 0.6 and released at 0.3, it does.
bool TravelCrank::ReleaseTouch(TouchRecord* touch)
{
    const bool hit = CrankDial::ReleaseTouch(touch);
    // isCoasting is read after the base release has run. In these cases the base's answer is
    // returned unchanged; past this point it is replaced by IsOpen or IsAtZero.
    if (LevelLoaderHasPendingLevel() || !(outputValue > 0.2f) || isCoasting)
        return hit;
    used = true;
    if (grabbedOpen)
    {
        Travel();
        return IsOpen();
    }
    return IsAtZero();
}

void TravelCrank::Travel()
{
    if (!Object::op_Implicit(travelTarget))
        RaiseNullReference();
    travelTarget->StartTravel();
}

void RegisterLeverDialClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // The singleton base is registered ahead of the player class that derives from it.
    Singleton<CrankSoundPlayer>::RegisterClass(image, "Singleton`1<CrankSoundPlayer>");
    // Setup is exposed under the name "Start", so a search for that name in the class finds
    // nothing.
    XentraClassBuilder<CrankSoundPlayer, Singleton<CrankSoundPlayer> >(image, "", "CrankSoundPlayer")
        .Field("maxVolume", &CrankSoundPlayer::maxVolume)
        .Field("speedGain", &CrankSoundPlayer::speedGain)
        .Field("volumeCurve", &CrankSoundPlayer::volumeCurve)
        .Field("valueRange", &CrankSoundPlayer::valueRange)
        .Field("pitchRange", &CrankSoundPlayer::pitchRange)
        .Field("forwardSource", &CrankSoundPlayer::forwardSource, state)
        .Field("backwardSource", &CrankSoundPlayer::backwardSource, state)
        .Field("lastSpeed", &CrankSoundPlayer::lastSpeed, state)
        .Field("previousSpeed", &CrankSoundPlayer::previousSpeed, state)
        .Field("smoothedSpeed", &CrankSoundPlayer::smoothedSpeed, state)
        .Field("normalizedValue", &CrankSoundPlayer::normalizedValue, state)
        .Method("Start", &CrankSoundPlayer::Setup, kXentraMethodPrivate)
        .Method("Update", &CrankSoundPlayer::Update, kXentraMethodPrivate)
        .Method("Play", &CrankSoundPlayer::Play)
        .Method("StopAll", &CrankSoundPlayer::StopAll);
    // The registered name "horizontalDrag" refers to dialHorizontalDrag, which OnBeginHook copies
    // into the base field of that name.
    XentraClassBuilder<CrankDial, TouchValueBehaviour>(image, "", "CrankDial")
        .Field("soundMode", &CrankDial::soundMode)
        .Field("pivot", &CrankDial::pivot)
        .Field("maxAngle", &CrankDial::maxAngle)
        .Field("axis", &CrankDial::axis)
        .Field("dragRange", &CrankDial::dragRange)
        .Field("horizontalDrag", &CrankDial::dialHorizontalDrag)
        .Field("angle", &CrankDial::angle, state)
        .Field("initialRotation", &CrankDial::initialRotation, state)
        .Field("previousValue", &CrankDial::previousValue, state)
        .Field("soundLatch", &CrankDial::soundLatch, state)
        .Field("lastDelta", &CrankDial::lastDelta, state)
        .Method("OnBeginHook", &CrankDial::OnBeginHook, slot)
        .Method("OnUpdateHook", &CrankDial::OnUpdateHook, slot)
        .Method("IsOpen", &CrankDial::IsOpen, slot)
        .Method("IsAtZero", &CrankDial::IsAtZero, slot)
        .Method("GetLastDelta", &CrankDial::GetLastDelta)
        .Method("FeedTouch", &CrankDial::FeedTouch)
        .Method("SetValue", &CrankDial::SetValue);
    XentraClassBuilder<SlidingPairDial, TouchValueBehaviour>(image, "", "SlidingPairDial")
        .Field("partA", &SlidingPairDial::partA)
        .Field("partB", &SlidingPairDial::partB)
        .Field("travel", &SlidingPairDial::travel)
        .Field("dragRange", &SlidingPairDial::dragRange)
        .Field("horizontalDrag", &SlidingPairDial::dialHorizontalDrag)
        .Field("spread", &SlidingPairDial::spread)
        .Field("attachTo", &SlidingPairDial::attachTo)
        .Field("offset", &SlidingPairDial::offset, state)
        .Field("startA", &SlidingPairDial::startA, state)
        .Field("startB", &SlidingPairDial::startB, state)
        .Field("previousValue", &SlidingPairDial::previousValue, state)
        .Field("soundLatch", &SlidingPairDial::soundLatch, state)
        .Method("OnBeginHook", &SlidingPairDial::OnBeginHook, slot)
        .Method("OnUpdateHook", &SlidingPairDial::OnUpdateHook, slot)
        .Method("HitTest", &SlidingPairDial::HitTest, slot)
        .Method("SetValue", &SlidingPairDial::SetValue)
        .Method("IsOpen", &SlidingPairDial::IsOpen)
        .Method("IsClosed", &SlidingPairDial::IsClosed);
    XentraClassBuilder<TouchValueSwitch, TouchValueBehaviour>(image, "", "TouchValueSwitch")
        .Method("IsOpen", &TouchValueSwitch::IsOpen)
        .Method("IsClosed", &TouchValueSwitch::IsClosed)
        .Method("ForceOn", &TouchValueSwitch::ForceOn)
        .Method("ForceRelease", &TouchValueSwitch::ForceRelease);
    // Derives from CrankDial and so follows its registration.
    XentraClassBuilder<TravelCrank, CrankDial>(image, "", "TravelCrank")
        .Field("indicator", &TravelCrank::indicator)
        .Field("indicatorAngle", &TravelCrank::indicatorAngle)
        .Field("indicatorAxis", &TravelCrank::indicatorAxis)
        .Field("indicatorRest", &TravelCrank::indicatorRest, state)
        .Field("used", &TravelCrank::used, state)
        .Field("grabbedOpen", &TravelCrank::grabbedOpen, state)
        .Method("OnBeginHook", &TravelCrank::OnBeginHook, slot)
        .Method("OnUpdateHook", &TravelCrank::OnUpdateHook, slot)
        .Method("ClaimTouch", &TravelCrank::ClaimTouch, slot)
        .Method("UpdateHeldTouch", &TravelCrank::UpdateHeldTouch, slot)
        .Method("ReleaseTouch", &TravelCrank::ReleaseTouch, slot)
        .Method("Travel", &TravelCrank::Travel);
}
} // namespace Game
