/*
 * Moves, stretches and animates transforms, and starts clips, sounds and particles, in answer to
 * other transforms, touches or a shared parameter. Most types work in two stages: a start step
 * records poses, sizes or references, and a step run later derives the new state from those
 * records, so the start step has to come first. A touch passes from the animator's Trigger to its
 * items, whose Update evaluates curves and can trigger another animator. The threshold trigger
 * feeds a watched value to its settings, which react when the sign of the distance to the
 * threshold changes. The play-once flags are static, so all instances share them.
 */
#include "Managed/Game/Framework/Followers.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Begin hashes this name into triggerId, so the text here decides which trigger Fire sets.
const char* const AnimatorTriggerBehaviour::kAnimatorTriggerName = "Fire";
// One flag per slot, shared by all instances with that slot number. The flags are static, so they
// outlive the objects that set them.
bool PlayOnceAnimation::played[2] = {false, false};

namespace
{
const Quaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// A missing curve counts as 0, so in a Curve3 an axis without a curve adds no offset to the base
// pose.
float Curve(VelmoEngine::AnimationCurve* c, float t) { return c ? VelmoEngine::CurveMembers::Evaluate(c, t) : 0.0f; }

// With no asset the handle is left as it was, so a caller that keeps one has to clear it
// beforehand, as Trigger does.
void PlaySound(OneShotSoundAsset* asset, PooledSoundSource** handle)
{
    if (!Object::op_Implicit(asset))
        return;
    PooledSoundSource* played = SoundPlay(asset, 0.0f, -1.0f, -1.0f);
    if (handle)
        *handle = played;
}
} // namespace

bool PlayParticles(VelmoEngine::Component* particles, bool withChildren)
{
    if (!Object::op_Implicit(particles))
        return false;
    // The method is looked up by name and parameter count at run time, so this code needs no
    // compile-time link to the particle module.
    const XentraMethod* play = FindMethodInHierarchy(xentra_object_get_class(particles), "Play", 1);
    if (!play)
        return false;
    // The runtime takes a value-type argument by address, hence the pointer to the local bool,
    // which stays alive through the call.
    void* args[1] = {&withChildren};
    XentraException* raised = nullptr;
    xentra_runtime_invoke(play, particles, args, &raised);
    // The invoke hands a managed exception back through this pointer, so it has to be raised again
    // here or the caller would never learn of it.
    if (raised)
        xentra_raise_exception(raised);
    return true;
}

// ---- followers ----------------------------------------------------------------------

float StretchFollower::LargestStrictly(float a, float b, float c)
{
    // Strict comparisons mean that a tie for the top yields 0: (2, 2, 1) gives 0, while (2, 1, 1)
    // gives 2. The largest may also be negative: (-1, -2, -3) gives -1.
    if (a > b && a > c)
        return a;
    if (b > a && b > c)
        return b;
    if (c > a && c > b)
        return c;
    return 0.0f;
}

// Records the rest positions that Update measures against; the inherited source serves as the
// second of the three watched transforms. Without this call the displacements would be measured
// from the world origin.
void StretchFollower::Init()
{
    CaptureSource();
    firstStart = first->get_position();
    thirdStart = third->get_position();
}

void StretchFollower::Update()
{
    // Without flip, movement towards negative x counts as positive; flip reverses that. A start at
    // x = 2 and a current x of 1.5 give 0.5, or -0.5 when flipped.
    auto displacement = [&](Transform* t, const Vector3& start) {
        const float now = t->get_position().x;
        return flip ? now - start.x : start.x - now;
    };
    const float d = LargestStrictly(displacement(first, firstStart), displacement(source, sourceStart), displacement(third, thirdStart));
    // The displacement is added to a scale of 1, so 0.5 stretches x to 1.5 and a tie returns the
    // transform to its normal length.
    driven->set_localScale(Vector3{1.0f + d, 1.0f, 1.0f});
}

// Init has to run first, because the growth is measured from the height it stores in watchedStart.
void GroundFollower::Update()
{
    const Vector3 p = source->get_position();
    // The source's height is dropped, so the driven height is offset.y alone, -4.15 by default,
    // however high the source goes.
    driven->set_position(Vector3{p.x, 0.0f, p.z} + offset);
    const Vector3 forward = source->get_forward();
    // Removing y from the forward vector keeps the driven transform upright when the source
    // pitches up or down.
    driven->set_localRotation(Quaternion::LookRotation(Vector3{forward.x, 0.0f, forward.z}, Vector3{0.0f, 1.0f, 0.0f}));
    // Sinking gives a positive l and growth, rising gives shrinkage. With growth 0.3, a drop of 2
    // units scales every axis to 1 + 2 * 0.3 = 1.6.
    const float l = watchedStart.y - watched->get_position().y;
    driven->set_localScale(Vector3{1.0f, 1.0f, 1.0f} + Vector3{l, l, l} * growth);
}

// ---- the animator trigger ---------------------------------------------------------

void AnimatorTriggerBehaviour::Begin()
{
    ModularBehaviour::Begin();
    ownObject = get_gameObject();
    animator = VelmoEngine::Generic::GetComponent<VelmoEngine::Animator>(ownObject);
    // Hashing once here lets Fire pass an integer id instead of a string each time.
    triggerId = VelmoEngine::Animator::StringToHash(xentra_string_new(kAnimatorTriggerName));
}

void AnimatorTriggerBehaviour::Fire()
{
    if (!Object::op_Implicit(animator))
        RaiseNullReference();
    animator->SetTriggerID(triggerId);
}

// Relies on ownObject from Begin. A missing renderer set only skips the enabling; the own object
// is still deactivated.
void AnimatorTriggerBehaviour::ShowAndHide()
{
    if (rendererSet)
        RendererSetEnable(rendererSet);
    ownObject->SetActive(false);
}

// ---- the flat follower --------------------------------------------------------------

void FlatFollower::Begin()
{
    Transform* own = Transform::Of(this);
    startPosition = own->get_position();
    startScale = own->get_localScale();
    startRotation = own->get_rotation();
    if (!Object::op_Implicit(target))
        RaiseNullReference();
    targetRenderer = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(target->get_gameObject());
    // startSize is the divisor for the ratios in Follow. It is filled only when a renderer exists,
    // and Follow makes the same check before dividing by it.
    if (Object::op_Implicit(targetRenderer))
        startSize = targetRenderer->get_bounds().get_size();
}

Vector3 FlatFollower::ScaleFor(Vector3 start, Vector3 ratio)
{
    // A target with no extent on an axis, at the start and now, gives 0 / 0, which is not a
    // number. Replacing it with 0 keeps it out of the transform's scale.
    const float rx = std::isnan(ratio.x) ? 0.0f : ratio.x;
    const float rz = std::isnan(ratio.z) ? 0.0f : ratio.z;
    return Vector3{start.x * rx, start.y * start.y, start.z * rz};
}

void FlatFollower::Follow()
{
    Transform* own = Transform::Of(this);
    const Vector3 t = target->get_position();
    // Only x and z come from the target; the height is the one recorded by Begin, so a jumping
    // target does not lift this object.
    own->set_position(Vector3{t.x, startPosition.y, t.z});
    if (Object::op_Implicit(targetRenderer))
    {
        const Vector3 size = targetRenderer->get_bounds().get_size();
        // The ratio is current size over starting size: bounds that go from 2 to 3 along x turn a
        // starting x scale of 1 into 1.5.
        own->set_localScale(ScaleFor(startScale, Vector3{size.x / startSize.x, size.y / startSize.y, size.z / startSize.z}));
    }
    // The world rotation is written back on each call, which undoes any turn inherited from a
    // parent.
    own->set_rotation(startRotation);
}

// ---- the touch part animator --------------------------------------------------------

Vector3 Curve3::Evaluate(float t) { return Vector3{Curve(x, t), Curve(y, t), Curve(z, t)}; }

// Stores the local pose that Update adds its curve values to and Restore returns to, so it has to
// run before either of them.
void TouchPartAnimatorItem::Capture()
{
    basePosition = transform->get_localPosition();
    baseRotation = transform->get_localRotation();
    baseScale = transform->get_localScale();
    currentPosition = Vector3{};
    currentScale = Vector3{};
    currentRotation = kIdentity;
}

void TouchPartAnimatorItem::Restore()
{
    transform->set_localPosition(basePosition);
    transform->set_localRotation(baseRotation);
    transform->set_localScale(baseScale);
}

// Rearms the one-shot flags and timers but leaves the transform alone; a part keeps its present
// pose through the delay unless Restore was called first.
void TouchPartAnimatorItem::Start()
{
    elapsed = 0.0f;
    delay = startDelay;
    active = true;
    chainFired = false;
    particlesFired = false;
}

void TouchPartAnimatorItem::Update(float dt)
{
    // With startDelay 0.5 and steps of 0.2, delay goes 0.3, 0.1, -0.1, so the third update is the
    // first to move the part. That step's whole dt then counts as elapsed time.
    delay -= dt;
    if (startDelay > 0.0f && delay > 0.0f)
        return;
    // Without a start delay, the first update with a positive dt already makes delay negative, so
    // the particles start at once. The flag keeps later updates from starting them again.
    if (delay < 0.0f && !particlesFired)
    {
        PlayParticles(particles, particlesWithChildren);
        particlesFired = true;
    }
    elapsed += dt;
    // A duration of 0 or less goes straight to the end of the curves and avoids the division.
    const float t = VelmoEngine::Mathf::Clamp01(duration > 0.0f ? elapsed / duration : 1.0f);
    TouchPartAnimator* next = VelmoEngine::Generic::As<TouchPartAnimator>(chained);
    // The threshold is a fraction of the duration: 0.5 triggers the next animator halfway through,
    // and the default 1 at the end. The flag limits this to one call per start.
    if (Object::op_Implicit(next) && !chainFired && t >= chainThreshold)
    {
        next->Trigger();
        chainFired = true;
    }
    if (animatePosition && position)
    {
        // The curve value is an offset from the captured base, not from the last frame, so it does
        // not accumulate over updates.
        currentPosition = basePosition + position->Evaluate(t);
        transform->set_localPosition(currentPosition);
    }
    if (animateRotation && rotation)
    {
        // Rotation curves are in full turns: 0.25 becomes 90 degrees. Multiplying on the right
        // applies the turn in the part's own base orientation.
        currentRotation = baseRotation * Quaternion::EulerVector(rotation->Evaluate(t) * 360.0f);
        transform->set_localRotation(currentRotation);
    }
    if (animateScale && scale)
    {
        currentScale = baseScale + scale->Evaluate(t);
        transform->set_localScale(currentScale);
    }
    // Tested after the pose is written, so the step that passes the duration still applies the
    // curves at t = 1 and the part rests exactly on its end pose.
    if (elapsed > duration)
        active = false;
}

// The base step registers the touch handler (the touch-handling base's
// begin hook).
void TouchPartAnimator::Begin()
{
    TouchHandlerBehaviour::Begin();
    // Base poses are taken once, before any trigger can move the parts. A null array counts as no
    // items, here and in the other loops.
    for (uint32_t i = 0; items && i < items.Length(); ++i)
        items.Data()[i]->Capture();
}

void TouchPartAnimator::OnUpdateHook()
{
    TouchHandlerBehaviour::OnUpdateHook();
    Step();
}

// Outside play mode neither the items nor the retrigger timer advance.
void TouchPartAnimator::Step()
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    const float dt = VelmoEngine::Time::get_deltaTime();
    for (uint32_t i = 0; items && i < items.Length(); ++i)
        if (items.Data()[i]->active)
            items.Data()[i]->Update(dt);
    timeSinceTrigger += dt;
}

void TouchPartAnimator::OnTouchBegan(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchBegan(touch);
    Trigger();
}

bool TouchPartAnimator::AnyItemActive()
{
    for (uint32_t i = 0; items && i < items.Length(); ++i)
        if (items.Data()[i]->active)
            return true;
    return false;
}

void TouchPartAnimator::Trigger()
{
    // When no item is active, a trigger is accepted whatever the retrigger settings. While one
    // runs, it needs allowRetrigger and enough time: with an interval of 0.5, a touch after 0.3 s
    // is ignored and one after 0.6 s restarts the items.
    if (!CanRetrigger() && AnyItemActive())
        return;
    timeSinceTrigger = 0.0f;
    if (Object::op_Implicit(lastSound) && Object::op_Implicit(lastSound->source) && lastSound->source->get_isPlaying())
        lastSound->source->Stop();
    // PlaySound does not write the handle when there is no asset, so clearing it here prevents an
    // old source from being stopped by a later trigger.
    lastSound = nullptr;
    PlaySound(sound, &lastSound);
    for (uint32_t i = 0; items && i < items.Length(); ++i)
    {
        TouchPartAnimatorItem* item = items.Data()[i];
        // Returns the part to its base pose at once. Otherwise it would hold its last pose until
        // its start delay has run out.
        if (resetOnTrigger)
            item->Restore();
        item->Start();
    }
    PlayParticles(particles, true);
}

// ---- the threshold trigger ----------------------------------------------------------

Vector3 ParameterPath::GetPoint(float t)
{
    const int32_t n = points ? static_cast<int32_t>(points.Length()) : 0;
    if (n == 0)
        return Vector3{};
    // A single open point would give zero segments and an index of -1 below, so it is answered
    // here.
    if (n == 1)
        return points.Data()[0]->get_position();
    // A loop has one more segment, from the last point back to the first. Each segment takes an
    // equal share of the parameter whatever its length.
    const int32_t segments = loop ? n : n - 1;
    const float at = VelmoEngine::Mathf::Clamp01(t) * static_cast<float>(segments);
    // At t = 1 the product equals the segment count, so the index is held to the last segment and
    // the lerp factor becomes 1. With three open points, t = 0.75 gives at = 1.5, halfway between
    // points 1 and 2.
    const int32_t i = std::min(static_cast<int32_t>(at), segments - 1);
    const Vector3 a = points.Data()[i]->get_position();
    const Vector3 b = points.Data()[(i + 1) % n]->get_position();
    return Vector3::Lerp(a, b, at - static_cast<float>(i));
}

// A coarse pass over the whole path picks the region, then ever narrower passes refine it. Only a
// strictly smaller distance replaces the best, so of equally near points the first one tested
// wins.
float PathNearestParameter(ParameterPath* path, int32_t samples, Vector3 position)
{
    if (!Object::op_Implicit(path))
        RaiseNullReference();
    auto distanceAt = [&](float t) { return Vector3::Distance(path->GetPoint(t), position); };
    float best = 0.0f, bestDistance = distanceAt(0.0f);
    for (int32_t i = 1; i < 10; ++i)
    {
        const float t = static_cast<float>(i) / 9.0f;
        const float d = distanceAt(t);
        if (d < bestDistance)
        {
            best = t;
            bestDistance = d;
        }
    }
    float span = 0.1f;
    for (int32_t round = 0; round < 4; ++round)
    {
        // The window is fixed before the round starts, so finding a better point midway does not
        // shift the remaining samples.
        const float from = best - span, to = best + span;
        // With fewer than two samples the refinement is skipped, which also avoids dividing by
        // samples - 1, and the coarse result stands.
        for (int32_t i = 0; samples > 1 && i < samples; ++i)
        {
            const float t = VelmoEngine::Mathf::Clamp01(from + (to - from) * static_cast<float>(i) / static_cast<float>(samples - 1));
            const float d = distanceAt(t);
            if (d < bestDistance)
            {
                best = t;
                bestDistance = d;
            }
        }
        // The half-width goes 0.1, 0.0111, 0.00123, 0.000137. With 16 samples the first round
        // steps by 0.2 / 15, about 0.013, and the last by about 0.00002.
        span /= 9.0f;
    }
    return best;
}

ParameterPath* ContentPathOf(ParameterContent* content)
{
    if (!Object::op_Implicit(content))
        RaiseNullReference();
    return content->path;
}

void ThresholdAnimationSettings::Update(float value)
{
    const float x = value - threshold;
    // Either direction counts. With a threshold of 0.4, going from 0.3 to 0.5 changes x from -0.1
    // to 0.1 and fires. The first value after creation cannot fire, because last starts at 0.
    const bool crossed = (last > 0.0f && x < 0.0f) || (last < 0.0f && x > 0.0f);
    if (crossed)
    {
        // Only play modes 1 and 2 need an animation and a clip; with another mode a crossing just
        // plays the sound.
        if ((playMode == 1 || playMode == 2) && (!Object::op_Implicit(animation) || !Object::op_Implicit(clip)))
            RaiseNullReference();
        if (playMode == 2)
            animation->CrossFadeLength(clip->get_name(), crossFade);
        else if (playMode == 1)
            animation->PlayName(clip->get_name());
        PlaySound(sound, nullptr);
    }
    last = x;
}

void ThresholdAnimationTrigger::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    Step();
}

// An animation already assigned is kept; otherwise the children are searched. The result is copied
// into the settings because their Update plays from its own reference.
void ThresholdAnimationTrigger::FindAnimation()
{
    if (!Object::op_Implicit(animation))
        animation = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Animation>(get_gameObject());
    if (settings)
        settings->animation = animation;
}

void ThresholdAnimationTrigger::Begin()
{
    ModularBehaviour::Begin();
    if (!settings)
        RaiseNullReference();
    FindAnimation();
    WorldRoot* root = GameRootGet<WorldRoot>();
    // Returning here leaves watched null, which makes Step do nothing, so the behaviour stays idle
    // without a parameter.
    if (!root || !root->parameterContents || root->parameterContents.Length() == 0)
        return;
    ParameterContent* content = VelmoEngine::Generic::As<ParameterContent>(root->parameterContents.Data()[0]);
    if (!Object::op_Implicit(content))
        return;
    watched = content;
    path = ContentPathOf(content);
    // A negative threshold, as in the default -1, asks for a computed one: the path parameter
    // nearest this object, so the animation fires as the watched value passes its place. A
    // threshold of 0 or more is kept.
    if (settings->mode == 1 && settings->threshold < 0.0f)
        settings->threshold = PathNearestParameter(path, 16, Transform::Of(this)->get_position());
}

void ThresholdAnimationTrigger::Step()
{
    // settings needs no check of its own, since watched is set only after Begin has found settings
    // present.
    if (Object::op_Implicit(watched) && settings->mode == 1)
        settings->Update(watched->GetValue());
}

// ---- play once ----------------------------------------------------------------------

bool& PlayOnceAnimation::Flag()
{
    if (slot < 0 || slot > 1)
        RaiseIndexOutOfRange();
    return played[slot];
}

void PlayOnceAnimation::Begin()
{
    ModularBehaviour::Begin();
    animation = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Animation>(get_gameObject());
    // If the slot has been played already, the clip is started and moved to its end below, so a
    // newly created object shows the finished pose without repeating the animation.
    if (!Flag())
        return;
    if (!Object::op_Implicit(animation) || !Object::op_Implicit(clip))
        RaiseNullReference();
    animation->PlayName(clip->get_name());
    if (VelmoEngine::AnimationState* state = animation->get_Item(clip->get_name()))
        state->set_normalizedTime(1.0f);
}

void PlayOnceAnimation::Play()
{
    if (Flag())
        return;
    if (!Object::op_Implicit(animation) || !Object::op_Implicit(clip))
        RaiseNullReference();
    animation->PlayName(clip->get_name());
    // Set only after the clip has started, so a call that raises for a missing animation or clip
    // leaves the slot free for another try.
    Flag() = true;
}

// Classes are registered after the ones they build on: FollowerBase before its two followers,
// Curve3 before the item, the item before its animator, and ParameterPath before ParameterContent.
// Keep that order when adding a class.
void RegisterFollowerClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<FollowerBase, XentraObject>(image, "", "FollowerBase", serializable)
        .Constructor(&FollowerBase::Ctor)
        .Field("driven", &FollowerBase::driven)
        .Field("source", &FollowerBase::source)
        .Field("offset", &FollowerBase::offset)
        .Method("CaptureSource", &FollowerBase::CaptureSource);
    XentraClassBuilder<StretchFollower, FollowerBase>(image, "", "StretchFollower", serializable)
        .Field("first", &StretchFollower::first)
        .Field("third", &StretchFollower::third)
        .Field("flip", &StretchFollower::flip)
        .Method("Init", &StretchFollower::Init)
        .Method("Update", &StretchFollower::Update);
    XentraClassBuilder<GroundFollower, FollowerBase>(image, "", "GroundFollower", serializable)
        .Constructor(&GroundFollower::Ctor)
        .Field("watched", &GroundFollower::watched)
        .Field("growth", &GroundFollower::growth)
        .Method("Init", &GroundFollower::Init)
        .Method("Update", &GroundFollower::Update);
    XentraClassBuilder<AnimatorTriggerBehaviour, ModularBehaviour>(image, "", "AnimatorTriggerBehaviour")
        .Field("rendererSet", &AnimatorTriggerBehaviour::rendererSet)
        .Field("hideObject", &AnimatorTriggerBehaviour::hideObject)
        .Method("Fire", &AnimatorTriggerBehaviour::Fire)
        .Method("ShowAndHide", &AnimatorTriggerBehaviour::ShowAndHide);
    // The methods are exposed under the engine's message names: Begin runs as Start and Follow as
    // LateUpdate, after the frame's Update calls, so the target has usually moved by then.
    XentraClassBuilder<FlatFollower, VelmoEngine::MonoBehaviour>(image, "", "FlatFollower")
        .Field("target", &FlatFollower::target)
        .Method("Start", &FlatFollower::Begin, kXentraMethodPrivate)
        .Method("LateUpdate", &FlatFollower::Follow, kXentraMethodPrivate);
    XentraClassBuilder<Curve3, XentraObject>(image, "", "Curve3", serializable)
        .Field("x", &Curve3::x)
        .Field("y", &Curve3::y)
        .Field("z", &Curve3::z);
    // Only the configuration is registered; the captured pose, timers and one-shot flags are
    // working state that Capture and Start fill in.
    XentraClassBuilder<TouchPartAnimatorItem, XentraObject>(image, "", "TouchPartAnimatorItem", serializable)
        .Constructor(&TouchPartAnimatorItem::Ctor)
        .Field("transform", &TouchPartAnimatorItem::transform)
        .Field("duration", &TouchPartAnimatorItem::duration)
        .Field("startDelay", &TouchPartAnimatorItem::startDelay)
        .Field("animatePosition", &TouchPartAnimatorItem::animatePosition)
        .Field("position", &TouchPartAnimatorItem::position)
        .Field("animateRotation", &TouchPartAnimatorItem::animateRotation)
        .Field("rotation", &TouchPartAnimatorItem::rotation)
        .Field("animateScale", &TouchPartAnimatorItem::animateScale)
        .Field("scale", &TouchPartAnimatorItem::scale)
        .Field("particles", &TouchPartAnimatorItem::particles)
        .Field("particlesWithChildren", &TouchPartAnimatorItem::particlesWithChildren)
        .Field("chained", &TouchPartAnimatorItem::chained)
        .Field("chainThreshold", &TouchPartAnimatorItem::chainThreshold);
    XentraClassBuilder<TouchPartAnimator, TouchHandlerBehaviour>(image, "", "TouchPartAnimator")
        .Field("allowRetrigger", &TouchPartAnimator::allowRetrigger)
        .Field("resetOnTrigger", &TouchPartAnimator::resetOnTrigger)
        .Field("retriggerInterval", &TouchPartAnimator::retriggerInterval)
        .Field("items", &TouchPartAnimator::items)
        .Field("particles", &TouchPartAnimator::particles)
        .Field("sound", &TouchPartAnimator::sound)
        .Method("OnUpdateHook", &TouchPartAnimator::OnUpdateHook, kModuleHookSlot)
        .Method("OnTouchBegan", &TouchPartAnimator::OnTouchBegan, kModuleHookSlot)
        .Method("Trigger", &TouchPartAnimator::Trigger)
        .Method("AnyItemActive", &TouchPartAnimator::AnyItemActive)
        .Method("CanRetrigger", &TouchPartAnimator::CanRetrigger);
    XentraClassBuilder<ParameterPath, VelmoEngine::MonoBehaviour>(image, "", "ParameterPath")
        .Field("points", &ParameterPath::points)
        .Field("loop", &ParameterPath::loop)
        .Method("get_Loop", &ParameterPath::get_Loop)
        .Method("GetPoint", &ParameterPath::GetPoint);
    XentraClassBuilder<ParameterContent, SharedParameter>(image, "", "ParameterContent").Field("path", &ParameterContent::path);
    // animation and last are not registered: the trigger's FindAnimation supplies the first, and
    // Update maintains the second.
    XentraClassBuilder<ThresholdAnimationSettings, XentraObject>(image, "", "ThresholdAnimationSettings", serializable)
        .Constructor(&ThresholdAnimationSettings::Ctor)
        .Field("mode", &ThresholdAnimationSettings::mode)
        .Field("threshold", &ThresholdAnimationSettings::threshold)
        .Field("clip", &ThresholdAnimationSettings::clip)
        .Field("playMode", &ThresholdAnimationSettings::playMode)
        .Field("crossFade", &ThresholdAnimationSettings::crossFade)
        .Field("sound", &ThresholdAnimationSettings::sound)
        .Method("Update", &ThresholdAnimationSettings::Update);
    XentraClassBuilder<ThresholdAnimationTrigger, ModularBehaviour>(image, "", "ThresholdAnimationTrigger")
        .Field("settings", &ThresholdAnimationTrigger::settings)
        .Field("animation", &ThresholdAnimationTrigger::animation)
        .Method("OnUpdateHook", &ThresholdAnimationTrigger::OnUpdateHook, kModuleHookSlot);
    XentraClassBuilder<PlayOnceAnimation, ModularBehaviour>(image, "", "PlayOnceAnimation")
        .Field("clip", &PlayOnceAnimation::clip)
        .Field("slot", &PlayOnceAnimation::slot)
        .Method("Play", &PlayOnceAnimation::Play);
    // Its hook only forwards to the base, so it behaves as a bare ModularBehaviour.
    XentraClassBuilder<PlainModularBehaviour, ModularBehaviour>(image, "", "PlainModularBehaviour")
        .Method("OnUpdateHook", &PlainModularBehaviour::OnUpdateHook, kModuleHookSlot);
}
} // namespace Game
