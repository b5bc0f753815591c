/*
 * Implements the room's reactions: the timed intro, the shake and the spin, each a module that
 * passes work on to its listed items. The intro is driven by its update hook through idle, waiting
 * and playing, and starts at most one RoomItem a frame. Shake and Spin act at once when called,
 * but a shaken item then animates itself in its own Update. RoomBeingLeft is the shared gate that
 * keeps items silent, and the guide unready, during a level change.
 */
#include "Managed/Game/MixingRoom/RoomModules.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Touch/TouchSpinner.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/MixingRoom/BalloonPool.h"
#include "Managed/Game/MixingRoom/Balloons.h"
#include "Managed/Game/MixingRoom/CreatureAnimatorModule.h"
#include "Managed/Game/MixingRoom/MixCreature.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/RoomGuide.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
// A long frame counts as at most this much of the delay.
constexpr float kLongestDelayStep = 1.0f / 15.0f;
} // namespace

// Either sign is enough, so the answer holds from the request for a level through its loading.
// With no loader the room counts as staying.
bool RoomBeingLeft()
{
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    return Object::op_Implicit(loader) && (loader->HasPendingLevel() || loader->IsLoading());
}

// The early return drops both the clip and the sound. The intro does not learn of it: its
// nextIndex moves on, so an item skipped this way is not retried.
void RoomItem::Play()
{
    if (RoomBeingLeft())
        return;
    if (Object::op_Implicit(animation) && Object::op_Implicit(clip))
        animation->PlayName(clip->get_name());
    // An item without a transform sounds from the world origin. Animation and sound are tested
    // apart, so an item may have just one of them.
    if (Object::op_Implicit(sound))
        SoundPlayAtWorldPosition(sound, Object::op_Implicit(transform) ? transform->get_position() : VelmoEngine::Vector3{}, -1.0f, -1.0f);
}

void IntroSequenceModule::Ctor()
{
    delay = 1.0f;
    elapsed = -1.0f;
}

// Takes the guide from the room view and loads the countdown. The state is left alone, so items
// start only after Play has been called.
void IntroSequenceModule::OnBeginHook()
{
    BehaviourModule::OnBeginHook();
    MixRoomContent* room = MixRoomView();
    roomGuide = room ? room->roomGuide : nullptr;
    timer = delay;
}

// The cast from owner is unchecked, so this module has to belong to a MixRoomContent.
void IntroSequenceModule::PokeCreature()
{
    // The delay's end wakes the room's creature (a room without one has
    // nothing to wake).
    MixRoomContent* room = static_cast<MixRoomContent*>(owner);
    if (room && Object::op_Implicit(room->creature))
        Required(room->creature->animation)->PlayPoke();
}

// Item i of n starts once the play curve passes i / (n - 1). A lone item
// starts as soon as the curve passes 0: its 0 / 0 would be no number, which
// no curve passes, and the sequence would hang in its playing state.
float IntroSequenceModule::Threshold(int32_t index, int32_t count)
{
    return count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
}

void IntroSequenceModule::OnUpdateHook()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    // This countdown times only the creature's poke; the item sequence below tests state, not
    // timer. Once the timer reaches 0 or less this block is closed, so the poke comes once per
    // countdown, and a delay of 0 gives none.
    if (timer > 0.0f)
    {
        // The cap keeps a loading hitch from using up the delay: a frame of 0.5 s takes off only
        // about 0.067, so a delay of 1 lasts some fifteen frames at least.
        timer -= std::min(dt, kLongestDelayStep);
        if (timer <= 0.0f)
            PokeCreature();
    }
    if (state == kWaiting && RoomGuideReady(roomGuide))
    {
        state = kPlaying;
        elapsed = 0.0f;
    }
    // The frame the guide is ready already plays: its time counts.
    if (state == kPlaying)
    {
        elapsed += dt;
        const int32_t n = items ? static_cast<int32_t>(items.Length()) : 0;
        // Ends the run for an empty or null list, and for a Play after the last item has started,
        // since nextIndex is not rewound here.
        if (nextIndex >= n)
        {
            state = kIdle;
            return;
        }
        const float v = CurveEvaluate(playCurve, elapsed);
        // Three items have thresholds 0, 0.5 and 1. The test is strict, so the curve must rise
        // above 1 to start the last. If it jumps from 0 to 0.8, the first two start on successive
        // frames, not together.
        if (v > Threshold(nextIndex, n))
        {
            Required(items.At(nextIndex))->Play();
            if (++nextIndex >= n)
                state = kIdle;
        }
    }
}

void RoomShakeItem::Ctor()
{
    maxAngle = 8.0f;
    frequency = 6.0f;
    duration = 0.5f;
    time = -1.0f;
}

// Each swing is built on this pose and ends on it, so it must be read before a shake moves the
// transform; a pose read in mid-swing would leave the item tilted.
void RoomShakeItem::Awake() { restRotation = VelmoEngine::Transform::Of(this)->get_localRotation(); }

// A shake during a swing replaces its strength and starts over; the two do not add up. Setting
// time to 0 arms Update, which treats a negative time as at rest.
void RoomShakeItem::Shake(float amount)
{
    strength = amount;
    time = 0.0f;
}

void RoomShakeItem::Update()
{
    if (time < 0.0f)
        return;
    time += VelmoEngine::Time::get_deltaTime();
    // The swing fades linearly: with duration 0.5, a time of 0.25 leaves 0.5. A duration of 0 or
    // less ends the shake at the first update.
    const float left = duration > 0.0f ? 1.0f - time / duration : 0.0f;
    if (left <= 0.0f)
    {
        time = -1.0f;
        // Writes the exact rest pose, so no remainder of the last angle stays behind.
        VelmoEngine::Transform::Of(this)->set_localRotation(restRotation);
        return;
    }
    // With the defaults and strength 1, time 0.125 is three quarters through a cycle: the sine is
    // -1, left is 0.75 and the angle is -6 degrees. Building from restRotation rather than the
    // current rotation keeps error from piling up.
    const float angle = strength * maxAngle * std::sin(time * frequency * 2.0f * 3.14159265f) * left;
    VelmoEngine::Transform::Of(this)->set_localRotation(restRotation * VelmoEngine::Quaternion::Euler(0.0f, 0.0f, angle));
}

float RoomShakeModule::Share(int32_t index, int32_t count)
{
    // One item takes the whole strength (i / (n - 1) would be 0 / 0).
    const float at = count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
    // Three items get shares of 1, 0.6 and 0.2.
    return VelmoEngine::Mathf::Lerp(1.0f, 0.2f, at);
}

void RoomShakeModule::Shake(float x)
{
    const int32_t n = static_cast<int32_t>(items.Length());
    // A missing item is skipped but keeps its place in the count, so the shares of the others do
    // not change.
    for (int32_t i = 0; i < n; ++i)
        if (RoomShakeItem* item = items.At(i); Object::op_Implicit(item))
            item->Shake(Share(i, n) * x);
    // The pump gets the full x, not a share of it.
    MixRoomContent* room = MixRoomView();
    if (room && Object::op_Implicit(room->balloonPump))
        room->balloonPump->Shake(x);
}

void RoomSpinEffect::Restart()
{
    if (Object::op_Implicit(system))
    {
        // Stopping first lets a spin that comes while the effect still runs start it over.
        system->StopAll();
        system->PlayAll();
    }
    if (sound)
        SoundPlay(sound, 0.0f, -1.0f, -1.0f);
}

// The effects restart whatever x is, even 0; only the spinners scale with it, an x of 0.5 adding
// 250.
void RoomSpinModule::Spin(float x)
{
    for (uint32_t i = 0; i < effects.Length(); ++i)
        if (RoomSpinEffect* effect = effects.At(static_cast<int32_t>(i)))
            effect->Restart();
    for (uint32_t i = 0; i < spinners.Length(); ++i)
        if (Corridors::TouchSpinner* spinner = spinners.At(static_cast<int32_t>(i)); Object::op_Implicit(spinner))
            spinner->AddSpin(x * 500.0f);
}

void RegisterRoomModuleClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks progress fields that are not serialized, so a saved room carries settings but no
    // half-played intro or shake.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RoomItem, XentraObject>(image, "", "RoomItem", serializable)
        .Field("transform", &RoomItem::transform)
        .Field("animation", &RoomItem::animation)
        .Field("clip", &RoomItem::clip)
        .Field("sound", &RoomItem::sound)
        .Method("Play", &RoomItem::Play);
    XentraClassBuilder<IntroSequenceModule, BehaviourModule>(image, "", "IntroSequenceModule", serializable)
        .Field("items", &IntroSequenceModule::items)
        .Field("roomGuide", &IntroSequenceModule::roomGuide, runtime)
        .Field("playCurve", &IntroSequenceModule::playCurve)
        .Field("delay", &IntroSequenceModule::delay)
        .Field("nextIndex", &IntroSequenceModule::nextIndex, runtime)
        .Field("elapsed", &IntroSequenceModule::elapsed, runtime)
        .Field("timer", &IntroSequenceModule::timer, runtime)
        .Field("state", &IntroSequenceModule::state, runtime)
        .Constructor(&IntroSequenceModule::Ctor)
        .Method("OnBeginHook", &IntroSequenceModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &IntroSequenceModule::OnUpdateHook, slot)
        .Method("Play", &IntroSequenceModule::Play)
        .Method("IsRunning", &IntroSequenceModule::IsRunning);
    XentraClassBuilder<RoomShakeItem, VelmoEngine::MonoBehaviour>(image, "", "RoomShakeItem")
        .Field("maxAngle", &RoomShakeItem::maxAngle)
        .Field("frequency", &RoomShakeItem::frequency)
        .Field("duration", &RoomShakeItem::duration)
        .Field("strength", &RoomShakeItem::strength, runtime)
        .Field("time", &RoomShakeItem::time, runtime)
        .Field("restRotation", &RoomShakeItem::restRotation, runtime)
        .Constructor(&RoomShakeItem::Ctor)
        .Method("Awake", &RoomShakeItem::Awake, kXentraMethodPrivate)
        .Method("Update", &RoomShakeItem::Update, kXentraMethodPrivate)
        .Method("Shake", &RoomShakeItem::Shake);
    XentraClassBuilder<RoomShakeModule, BehaviourModule>(image, "", "RoomShakeModule", serializable)
        .Field("items", &RoomShakeModule::items)
        .Method("Shake", &RoomShakeModule::Shake);
    XentraClassBuilder<RoomSpinEffect, XentraObject>(image, "", "RoomSpinEffect", serializable)
        .Field("system", &RoomSpinEffect::system)
        .Field("sound", &RoomSpinEffect::sound)
        .Method("Restart", &RoomSpinEffect::Restart);
    XentraClassBuilder<RoomSpinModule, BehaviourModule>(image, "", "RoomSpinModule", serializable)
        .Field("effects", &RoomSpinModule::effects)
        .Field("spinners", &RoomSpinModule::spinners)
        .Method("Spin", &RoomSpinModule::Spin);
}

} // namespace Game
