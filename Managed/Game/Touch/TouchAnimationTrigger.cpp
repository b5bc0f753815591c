/*
 * Starts a clip, particles and a sound from one touch event, tied together by a single time stamp,
 * cooldownEnd. OnInitHook fills in missing clips, OnBeginHook registers for touches and starts the
 * clips flagged for it, and later the touch callbacks lead through Trigger to the three Play
 * methods. PlayAnimation moves cooldownEnd forward by the main clip's length and the other two
 * compare it with the current time, so their order in Trigger matters.
 */
#include "Managed/Game/Touch/TouchAnimationTrigger.h"

#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Shared/GameConstants.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Animation;
using VelmoEngine::Object;
using VelmoEngine::Time;

namespace
{
AnimationClipSpec* NewSpec()
{
    AnimationClipSpec* s = xentra_new<AnimationClipSpec>();
    if (!s)
        xentra_raise_out_of_memory();
    return s;
}

// ClipName reads through both the spec and its clip without a test, so callers must get true from
// this first.
bool HasClip(AnimationClipSpec* spec) { return spec && Object::op_Implicit(spec->clip); }

XentraString* ClipName(AnimationClipSpec* spec) { return spec->clip->get_name(); }

// The clip of the state of that name, or none.
VelmoEngine::AnimationClip* ClipNamed(Animation* animation, const char* name)
{
    VelmoEngine::AnimationState* state = animation->get_Item(xentra_string_new(name));
    return state ? state->get_clip() : nullptr;
}
} // namespace

void TouchAnimationTrigger::Ctor()
{
    // These two repeat the header's default values, so a change to one must be made in both
    // places.
    triggerMode = 1;
    depthFar = -2.0f;
    mainClip = NewSpec();
    queuedClip = NewSpec();
}

Animation* TouchAnimationTrigger::AnimationOrRaise()
{
    if (!Object::op_Implicit(touchAnimation))
        RaiseNullReference();
    return touchAnimation;
}

void TouchAnimationTrigger::OnInitHook()
{
    TouchHandlerBehaviour::OnInitHook();
    if (!Object::op_Implicit(touchAnimation))
        return;
    // The clip tests below read through the specs, so a null one is replaced first. A clip that is
    // already set is kept; a missing one is looked up by its standard name and stays null if the
    // animation has no such state, which leaves that part of the trigger silent.
    if (!mainClip)
        mainClip = NewSpec();
    if (!queuedClip)
        queuedClip = NewSpec();
    if (!Object::op_Implicit(mainClip->clip))
        mainClip->clip = ClipNamed(touchAnimation, Names::kTouchClip);
    if (!Object::op_Implicit(queuedClip->clip))
        queuedClip->clip = ClipNamed(touchAnimation, Names::kTouchQueuedClip);
}

void TouchAnimationTrigger::OnBeginHook()
{
    RegisterSelfAsTouchHandler();
    VelmoEngine::Camera* main = VelmoEngine::Camera::get_main();
    // Kept for PlaySound. Without a main camera it is null, which matters only when volumeByDepth
    // is set: PlaySound then raises.
    cameraTransform = Object::op_Implicit(main) ? static_cast<VelmoEngine::Transform*>(main->get_transform()) : nullptr;
    // PlayAnimation sets cooldownEnd before it plays the sound, so without this flag a sound tied
    // to the clip would be refused by the cooldown that the same call began.
    if (soundWithAnimation)
        soundIgnoresCooldown = true;
    if (HasClip(mainClip) && mainClip->playOnStart)
        AnimationOrRaise()->PlayNamed(ClipName(mainClip), static_cast<VelmoEngine::PlayMode>(mainClip->playMode));
    if (HasClip(queuedClip) && queuedClip->playOnStart)
        AnimationOrRaise()->PlayQueued(ClipName(queuedClip), static_cast<VelmoEngine::QueueMode>(queuedClip->queueMode),
                                       static_cast<VelmoEngine::PlayMode>(queuedClip->playMode));
}

void TouchAnimationTrigger::OnTouchBegan(TouchRecord* touch)
{
    if (triggerMode == 1)
        Trigger(touch);
}

void TouchAnimationTrigger::OnTouchEnded(TouchRecord* touch)
{
    // Let go in either mode; Trigger works on the record passed in and does not need currentTouch.
    currentTouch = nullptr;
    if (triggerMode == 2)
        Trigger(touch);
}

void TouchAnimationTrigger::Trigger(TouchRecord* touch)
{
    // The animation goes first, so the checks after it see the new cooldown. With a 2-second clip
    // started at time 10, cooldownEnd is 12, and particles or sound asked for before then play
    // only if their ignore flag is set.
    PlayAnimation(touch);
    PlayParticles();
    if (!soundWithAnimation)
        PlaySound(touch);
}

bool TouchAnimationTrigger::CoolingDown() { return Time::get_time() < cooldownEnd; }

bool TouchAnimationTrigger::PlayAnimation(TouchRecord* touch)
{
    if (!HasClip(mainClip))
        return false;
    Animation* animation = AnimationOrRaise();
    // A restart skips the cooldown check and rewinds the state to 0, so a clip caught halfway
    // starts from its beginning. Without it, a call during the cooldown returns here and leaves
    // the running clip, the queue and cooldownEnd as they were.
    if (restartAnimation)
    {
        VelmoEngine::AnimationState* state = animation->get_Item(ClipName(mainClip));
        if (!state)
            RaiseNullReference();
        state->set_time(0.0f);
    }
    else if (CoolingDown())
        return false;
    // Only the main clip's length counts. With a main clip of 1 second and a queued one of 2, a
    // new trigger is accepted after 1 second, while the queued clip may still be playing.
    cooldownEnd = Time::get_time() + mainClip->clip->get_length();
    animation->PlayNamed(ClipName(mainClip), static_cast<VelmoEngine::PlayMode>(mainClip->playMode));
    if (soundWithAnimation)
        PlaySound(touch);
    if (HasClip(queuedClip))
        animation->PlayQueued(ClipName(queuedClip), static_cast<VelmoEngine::QueueMode>(queuedClip->queueMode),
                              static_cast<VelmoEngine::PlayMode>(queuedClip->playMode));
    return true;
}

bool TouchAnimationTrigger::PlayParticles()
{
    if (!Object::op_Implicit(particles))
        return false;
    if (CoolingDown() && !particlesIgnoreCooldown)
        return false;
    return Game::PlayParticles(particles, particlesWithChildren);
}

bool TouchAnimationTrigger::PlaySound(TouchRecord* touch)
{
    if (!Object::op_Implicit(touchSound))
        return false;
    if (CoolingDown() && !soundIgnoresCooldown)
        return false;
    const VelmoEngine::Vector3 own = static_cast<VelmoEngine::Transform*>(get_transform())->get_position();
    float extra = 0.0f;
    if (volumeByDepth)
    {
        if (!Object::op_Implicit(cameraTransform))
            RaiseNullReference();
        const float cameraZ = cameraTransform->get_position().z;
        // The share of the way from depthFar to the camera, added to the asset's own volume. With
        // depthFar -2 and the camera at z -10, an object at z -4 gives (-4 + 2) / (-10 + 2) =
        // 0.25; at depthFar it gives 0, and at the camera's depth 1.
        extra = (own.z - depthFar) / (cameraZ - depthFar);
    }
    const float volume = extra + touchSound->volume;
    // A null touch has no position to pan by, so the sound then plays unpanned even when
    // panByTouch is set.
    if (touch && panByTouch)
        SoundPlayAtScreenX(touchSound, touch, volume, (touch->position.y - own.y) * 0.01f);
    else
        SoundPlay(touchSound, 0.0f, volume, -1.0f);
    return true;
}

void RegisterTouchAnimationTriggerClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<AnimationClipSpec, XentraObject>(image, "", "AnimationClipSpec",
                                                        kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("clip", &AnimationClipSpec::clip)
        .Field("queueMode", &AnimationClipSpec::queueMode)
        .Field("playMode", &AnimationClipSpec::playMode)
        .Field("playOnStart", &AnimationClipSpec::playOnStart);
    // cooldownEnd and cameraTransform are marked as not serialized, since PlayAnimation and
    // OnBeginHook work them out at run time.
    XentraClassBuilder<TouchAnimationTrigger, TouchHandlerBehaviour>(image, "", "TouchAnimationTrigger")
        .Constructor(&TouchAnimationTrigger::Ctor)
        .Field("triggerMode", &TouchAnimationTrigger::triggerMode)
        .Field("restartAnimation", &TouchAnimationTrigger::restartAnimation)
        .Field("particlesIgnoreCooldown", &TouchAnimationTrigger::particlesIgnoreCooldown)
        .Field("soundIgnoresCooldown", &TouchAnimationTrigger::soundIgnoresCooldown)
        .Field("mainClip", &TouchAnimationTrigger::mainClip)
        .Field("queuedClip", &TouchAnimationTrigger::queuedClip)
        .Field("cooldownEnd", &TouchAnimationTrigger::cooldownEnd, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("particles", &TouchAnimationTrigger::particles)
        .Field("particlesWithChildren", &TouchAnimationTrigger::particlesWithChildren)
        .Field("touchSound", &TouchAnimationTrigger::touchSound)
        .Field("soundWithAnimation", &TouchAnimationTrigger::soundWithAnimation)
        .Field("panByTouch", &TouchAnimationTrigger::panByTouch)
        .Field("volumeByDepth", &TouchAnimationTrigger::volumeByDepth)
        .Field("depthFar", &TouchAnimationTrigger::depthFar)
        .Field("cameraTransform", &TouchAnimationTrigger::cameraTransform, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnInitHook", &TouchAnimationTrigger::OnInitHook, slot)
        .Method("OnBeginHook", &TouchAnimationTrigger::OnBeginHook, slot)
        .Method("OnTouchBegan", &TouchAnimationTrigger::OnTouchBegan, slot)
        .Method("OnTouchEnded", &TouchAnimationTrigger::OnTouchEnded, slot)
        .Method("Trigger", &TouchAnimationTrigger::Trigger)
        .Method("PlayAnimation", &TouchAnimationTrigger::PlayAnimation)
        .Method("PlayParticles", &TouchAnimationTrigger::PlayParticles)
        .Method("PlaySound", &TouchAnimationTrigger::PlaySound);
}
} // namespace Game
