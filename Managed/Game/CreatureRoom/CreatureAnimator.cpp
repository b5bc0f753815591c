/*
 * Blends the creature's animation clips each step from the touches on its handles, its mood and
 * random idle timers, and turns a few bones by code on top. Set-up binds clips, layers and bones;
 * the update then does nothing until the deferred start raises a flag. In a step, the handles, the
 * tickle and the idle timers only switch layer records on or off and give them weights, and one
 * pass hands those records to the engine as blends. One-shot clips go round the layers: they
 * cross-fade over everything, may hold the layers down for their length, and queue the mood clip
 * to follow.
 */
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureBones.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/CreatureTouch.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/CreatureRoom/RevealParts.h"
#include "Managed/Game/CreatureRoom/RoomMusic.h"
#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::AnimationClip;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::PlayMode;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// A part counts as held for as long as it has a touch attached, so letting go shows at the next
// step without any event.
bool Held(DraggablePart* part) { return Required(part)->touch != nullptr; }

// Rounded the platform's way: halves go to the even neighbour.
int32_t RoundedRandom(VelmoEngine::Vector2 range) { return static_cast<int32_t>(std::nearbyint(RandomBetween(range))); }

float ClipLength(AnimationClip* clip) { return Required(clip)->get_length(); }
} // namespace

// Activates the layer as well as weighting it. The weight goes to the state at once and is also
// kept in the record, because StepLayers uses the record's weight as its blend target. Switching
// off is left to the callers.
void CreatureAnimator::SetLayerWeight(float weight, CreatureLayer* layer, float min, float max)
{
    Required(layer);
    // With limits 0.3 and 0.9, a pull of 0.1 gives 0.3 and a pull of 1.0 gives 0.9, so a held
    // handle shows at least the minimum.
    layer->weight = Mathf::Clamp(weight, min, max);
    Required(layer->state)->set_weight(layer->weight);
    layer->active = true;
}

// The fade covers clips on all animation layers, the mood clip included. Every use is therefore
// followed by the queueing at the end of SetMood, which brings a mood clip back afterwards.
void CreatureAnimator::CrossFadeAll(AnimationClip* clip, float fade)
{
    Required(animation)->CrossFade(Required(clip)->get_name(), fade, PlayMode::StopAll);
}

void CreatureAnimator::OnBeginHook()
{
    OwnerComponentModule<GrabbableCreature>::OnBeginHook();
    // Outside play mode nothing is bound and levelContent is left unset, which in turn keeps
    // OnDeferredStartHook from starting the steps.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    GrabbableCreature* creature = Required(CacheOwnerComponent());
    levelContent = Required(CreatureRoomView());
    // An animation already assigned is kept; the character's own component is only the fallback.
    if (!Object::op_Implicit(animation))
        animation = VelmoEngine::Generic::GetComponent<VelmoEngine::Animation>(Required(levelContent->character));
    CreatureBoneTable* bones = Required(creature->bones);
    headBone = bones->GetBone(headBoneIndex);
    currentMoodClip = moodClip0;
    for (uint32_t i = 0; i < layers.Length(); ++i)
    {
        CreatureLayer* layer = Required(layers.At(static_cast<int32_t>(i)));
        layer->state = Required(animation)->get_Item(Required(layer->clip)->get_name());
        if (!layer->state)
            continue;
        layer->state->set_layer(layer->layer);
        layer->state->set_blendMode(VelmoEngine::AnimationBlendMode::Blend);
        layer->state->set_enabled(true);
        // Mixing confines a clip to the listed bones and, through the true argument, to their
        // children. Without it the layer would drive every bone its clip animates.
        if (layer->useMixing)
            for (uint32_t k = 0; k < layer->mixingBones.Length(); ++k)
                layer->state->AddMixingTransform(bones->GetBone(layer->mixingBones.At(static_cast<int32_t>(k))), true);
    }
    // Has to come after the loop above, which fills in the states of the entries, and before
    // reactionLayer copies reactionLayer0 below; copied earlier, that pointer could keep the
    // separate record that StepLayers doesn't blend.
    ShareNamedLayers();
    animation->PlayName(Required(moodClip0)->get_name());
    const float now = Time::get_time();
    nextFidgetTime = now + RandomBetween(fidgetInterval);
    // A fidget number, not a time: Fidget compares it with fidgetCount.
    nextSpecialFidget = RoundedRandom(specialFidgetEvery);
    reactionLayer = reactionLayer0;
    nextReactionTime = now + RandomBetween(reactionInterval);
    touchModule = creature->touch;
    musicSelector = levelContent->musicState;
    // The search includes the face bone itself as well as everything under it. Positions are
    // stored in local space, so they stay valid however the head moves.
    XentraArrayRef<Transform*> face = VelmoEngine::Generic::GetComponentsInChildren<Transform>(
        static_cast<VelmoEngine::Component*>(Required(bones->GetBone(faceBoneIndex))));
    faceRestPoints = XentraArrayRef<FaceRestPoint*>{xentra_array_new(XentraClassBinding<FaceRestPoint>::klass, face.Length())};
    for (uint32_t i = 0; i < face.Length(); ++i)
    {
        FaceRestPoint* p = xentra_new<FaceRestPoint>();
        p->point = face.At(static_cast<int32_t>(i));
        p->restPosition = p->point->get_localPosition();
        faceRestPoints.Data()[i] = p;
    }
}

// The handles are prepared at the scene's deferred start (the touch
// module's, which runs first); the step waits for them.
void CreatureAnimator::OnDeferredStartHook()
{
    OwnerComponentModule<GrabbableCreature>::OnDeferredStartHook();
    started = levelContent != nullptr;
}

// A scene stores each layer record by value, so a named layer and its entry
// in `layers` load as two records: only the entry gets its state and is
// blended, and the named one's weight and switch would reach nothing. Each
// named layer becomes the entry with its clip (or, without one, finds its
// own state).
void CreatureAnimator::ShareNamedLayers()
{
    // Holds the addresses of the fields, so that writing through a slot redirects the member
    // itself and not a local copy.
    CreatureLayer** named[] = {&pullLayerA, &pullLayerB, &bothHandsLayer, &pullLayerC, &pullLayerD, &tickleLayer, &reactionLayer0,
                               &reactionLayer1, &reactionLayer2, &fidgetLayer, &specialFidgetLayer};
    for (CreatureLayer** slot : named)
    {
        CreatureLayer* layer = *slot;
        // A field without a layer or clip stays as it is, as there is nothing to match it by.
        if (!layer || !Object::op_Implicit(layer->clip))
            continue;
        bool shared = false;
        // Entries are matched by clip, and the first match wins. Two named fields with the same
        // clip end up on one entry and then share its weight and switch.
        for (uint32_t i = 0; i < layers.Length() && !shared; ++i)
            if (CreatureLayer* entry = layers.At(static_cast<int32_t>(i)); entry && entry->clip == layer->clip)
            {
                *slot = entry;
                shared = true;
            }
        // Reached when no entry has the clip. The state lets SetLayerWeight and React work on the
        // record, though StepLayers walks only `layers`.
        if (!shared && !layer->state)
            layer->state = animation->get_Item(layer->clip->get_name());
    }
}

void CreatureAnimator::OnUpdateHook()
{
    OwnerComponentModule<GrabbableCreature>::OnUpdateHook();
    if (started)
        Step(Time::get_time(), Time::get_deltaTime());
}

// The order matters: the pulls set their layers, the two-hand check may then overrule them, and
// StepLayers passes on the result. StepIdle comes last, so a layer it switches reaches the blend
// one step later.
void CreatureAnimator::Step(float now, float dt)
{
    if (busyTimer > 0.0f)
    {
        busyTimer -= dt;
        if (busyTimer < 0.0f)
        {
            waking = false;
            busy = false;
            busyTimer = 0.0f;
        }
    }
    StepFace(dt);
    const std::pair<DraggablePartVariant*, CreatureLayer*> pulls[4] = {
        {handleA, pullLayerA}, {handleB, pullLayerB}, {handleC, pullLayerC}, {handleD, pullLayerD}};
    for (const auto& [handle, layer] : pulls)
    {
        // While held, the pull drives the weight within the layer's own limits. On release only
        // the switch is cleared; the record keeps its last weight and StepLayers fades the layer
        // out.
        if (Held(handle))
            SetLayerWeight(handle->GetNormalizedPull(), layer, layer->minWeight, layer->maxWeight);
        else
            Required(layer)->active = false;
    }
    StepHead(dt);
    StepFollow(handleA, handleAFollow, handleARotation, dt);
    StepFollow(handleB, handleBFollow, handleBRotation, dt);
    // Only the pairs A with B and C with D count, so holding A and C leaves both single pulls
    // blending. The check must follow the loop above, which switches the layer of every held
    // handle on again each step.
    if ((Held(handleA) && Held(handleB)) || (Held(handleC) && Held(handleD)))
    {
        Required(bothHandsLayer)->active = true;
        for (CreatureLayer* layer : {pullLayerA, pullLayerB, pullLayerC, pullLayerD, tickleLayer})
            Required(layer)->active = false;
    }
    else
        Required(bothHandsLayer)->active = false;
    // The timer runs only while the layer is on. A tickle cut off by the two-hand pose just above
    // is over, and needs StartTickle to come back.
    if (Required(tickleLayer)->active)
    {
        tickleTimer -= dt;
        if (tickleTimer < 0.0f)
            tickleLayer->active = false;
    }
    StepLayers();
    StepIdle(now, dt);
}

// Draws the face bones to their rest positions while one of four face handles is held, and gives
// them back to the animation afterwards. A blend of 1 leaves the current position alone and 0 is
// full rest. At 4 per second the whole change takes a quarter of a second: with dt 0.05 the blend
// moves by 0.2 a step.
void CreatureAnimator::StepFace(float dt)
{
    const bool held = Held(faceHandleF) || Held(faceHandleG) || Held(faceHandleH) || Held(faceHandleI);
    faceBlend = held ? Mathf::Max(faceBlend - 4.0f * dt, 0.0f) : Mathf::Min(faceBlend + 4.0f * dt, 1.0f);
    for (uint32_t i = 0; i < faceRestPoints.Length(); ++i)
    {
        FaceRestPoint* p = faceRestPoints.At(static_cast<int32_t>(i));
        Transform* t = Required(p->point);
        t->set_localPosition(Vector3::Lerp(p->restPosition, t->get_localPosition(), faceBlend));
    }
}

// Works out tilt and nod from the handles and lays them over the animated head. The tilt has both
// a value and a weight: the value chases the pull, while the weight fades the whole effect in or
// out in a quarter of a second, so neither grabbing nor letting go snaps the head.
void CreatureAnimator::StepHead(float dt)
{
    if (Held(handleA) || Held(handleB) || Held(faceHandleH) || Held(faceHandleI))
    {
        const float d = Required(faceHandleI->handle)->weight - Required(faceHandleH->handle)->weight;
        headNod = Mathf::Lerp(headNod, d, 8.0f * dt);
        // Only a negative y on A and a positive y on B count. With d = 0, a = -0.4 and b = 0.1 the
        // tilt target is (0.4 - 0.1) * 2.5 = 0.75; with a = 0.4 and the same b it is -0.25.
        const float a = handleA->GetDragOffset().y, b = handleB->GetDragOffset().y;
        headTilt = Mathf::Lerp(headTilt, (d + Mathf::Max(-a, 0.0f) - Mathf::Max(b, 0.0f)) * 2.5f, 6.0f * dt);
        headTiltWeight = Mathf::Min(headTiltWeight + 4.0f * dt, 1.0f);
    }
    else
    {
        headTiltWeight = Mathf::Max(headTiltWeight - 4.0f * dt, 0.0f);
        headTilt = Mathf::Lerp(headTilt, 0.0f, 4.0f * dt);
        headNod = Mathf::Lerp(headNod, 0.0f, 8.0f * dt);
    }
    // Holding this handle eases the nod away. Otherwise the nod follows headNod at eight degrees
    // per unit, so 0.5 gives 4 degrees about the x axis.
    if (Held(nodHandle))
        nodRotation = Quaternion::Slerp(nodRotation, Quaternion::get_identity(), 8.0f * dt);
    else
        nodRotation = Quaternion::AngleAxis(headNod * 8.0f, Vector3{1.0f, 0.0f, 0.0f});
    Transform* head = Required(headBone);
    // Must be asked before the head is written below, and Wrote told after it with the value read
    // back from the bone. The result is the base to which tilt and nod are added, so they are
    // meant to start from the pose and not from last step's sum.
    headBaseRotation = headWritten.Animated(head->get_localRotation(), headBaseRotation);
    const Quaternion q = Quaternion::AngleAxis(headTilt, Vector3{0.0f, 0.0f, 1.0f});
    Quaternion tilted = headBaseRotation;
    tilted.z = q.z;
    // At weight 0 the tilt drops out and only the nod remains. The nod is multiplied on the right,
    // so it turns about the head's own x axis.
    head->set_localRotation(Quaternion::Slerp(headBaseRotation, tilted, headTiltWeight) * nodRotation);
    headWritten.Wrote(head->get_localRotation());
}

// Turns a held part's anchor to point away from its follow channel's bone. The follow value eases
// to 0 while held, giving the full look direction, and to 1 when free, giving the anchor's own
// rotation; each step closes 8 * dt of the gap, 0.16 at dt 0.02.
void CreatureAnimator::StepFollow(PullRevealPart* part, float& follow, Quaternion& stored, float dt)
{
    follow = Mathf::Lerp(follow, Held(part) ? 0.0f : 1.0f, 8.0f * dt);
    Transform* anchor = Required(part->anchor);
    stored = anchor->get_rotation();
    const Vector3 v = anchor->get_position() - Required(Required(part->followChannel)->bone)->get_position();
    // The length is squared, so 0.01 means a distance of 0.1. Nearer than that the direction is
    // too unsteady to aim along, and a zero vector has none.
    if (part->IsRevealed() && Vector3::SqrMagnitude(v) > 0.01f)
        anchor->set_rotation(Quaternion::Slerp(Quaternion::LookRotation(v, anchor->get_up()), stored, follow));
}

// Keeps a clip's name so that per-step callers don't fetch a new string every time. The caller
// owns both cache slots, one pair for each clip it follows. The name is fetched again only when a
// different clip comes in, so renaming the same clip goes unnoticed.
XentraString* CachedClipName(VelmoEngine::AnimationClip* clip, VelmoEngine::AnimationClip*& named, XentraString*& name)
{
    Required(clip);
    if (clip != named || !name)
    {
        name = clip->get_name();
        named = clip;
    }
    return name;
}

void CreatureAnimator::StepLayers()
{
    for (uint32_t i = 0; i < layers.Length(); ++i)
    {
        CreatureLayer* layer = Required(layers.At(static_cast<int32_t>(i)));
        XentraString* name = CachedClipName(layer->clip, layer->namedClip, layer->clipName);
        // Being busy fades every layer out in 0.2 seconds but leaves the switches alone, so layers
        // still active come back with their own fade time afterwards.
        if (!layer->active || busy)
            Required(animation)->Blend(name, 0.0f, 0.2f);
        else
            animation->Blend(name, layer->weight, layer->fadeTime);
    }
}

// Runs two independent schedules, fidgets and reactions. Each needs its planned time to have
// passed and its quiet timer to have run down, and the quiet timers count only while the creature
// is awake, untouched and not being tickled.
void CreatureAnimator::StepIdle(float now, float dt)
{
    CreatureTouchModule* touch = Required(touchModule);
    if (!touch->HasHeldParts() && touch->awake && !tickleLayer->active)
    {
        if (fidgetQuiet > 0.0f)
            fidgetQuiet -= dt;
        if (reactionQuiet > 0.0f)
            reactionQuiet -= dt;
    }
    else
    {
        // Refilled on every disturbed step, so the three seconds count from the end of the
        // disturbance. A running reaction stops at once, whereas a special fidget plays to its
        // end.
        fidgetQuiet = reactionQuiet = 3.0f;
        Required(reactionLayer)->active = false;
    }
    if (Required(specialFidgetLayer)->active && now > specialFidgetEnd)
        specialFidgetLayer->active = false;
    if (now > nextFidgetTime && fidgetQuiet <= 0.0f && !Required(reactionLayer)->active)
        Fidget(now);
    // Ends the old reaction before a new one may start below, as React replaces both the layer and
    // its end time.
    if (reactionLayer->active && now > reactionEnd)
        reactionLayer->active = false;
    if (now > nextReactionTime && reactionQuiet <= 0.0f)
        React(now);
}

// Plays an ordinary fidget, or the special one when the count reaches the drawn number. If that
// number is 4, fidgets 0 to 3 are ordinary and number 4 is special; a new draw of 5 then makes
// number 9 the next.
void CreatureAnimator::Fidget(float now)
{
    float length;
    if (fidgetCount == nextSpecialFidget)
    {
        nextSpecialFidget = fidgetCount + RoundedRandom(specialFidgetEvery);
        specialFidgetLayer->active = true;
        length = ClipLength(specialFidgetLayer->clip);
        specialFidgetEnd = now + length;
    }
    else
    {
        // The ordinary clip is played directly and stops only clips on its own animation layer.
        // The special one is just switched on and gets its weight from StepLayers.
        Required(animation)->PlayNamed(Required(Required(fidgetLayer)->clip)->get_name(), PlayMode::StopSameLayer);
        length = ClipLength(fidgetLayer->clip);
    }
    fidgetCount += 1;
    // The pause counts from the clip's end: at time 20, with a 2 second clip and a draw of 5, the
    // next fidget is due after 27.
    nextFidgetTime = now + length + RandomBetween(fidgetInterval);
}

// Chooses the reaction by the current music track: index 0 and 1 have their own layers, and any
// other value takes the third. The previous layer is switched off first because the choice may
// move to another record.
void CreatureAnimator::React(float now)
{
    Required(reactionLayer)->active = false;
    const int32_t selector = Required(musicSelector)->GetTrackIndex();
    reactionLayer = Required(selector == 0 ? reactionLayer0 : (selector == 1 ? reactionLayer1 : reactionLayer2));
    // Rewound so that the clip starts at its beginning and reactionEnd, one clip length from now,
    // falls at its end.
    Required(reactionLayer->state)->set_time(0.0f);
    reactionLayer->active = true;
    const float length = ClipLength(reactionLayer->clip);
    reactionEnd = now + length;
    nextReactionTime = now + length + RandomBetween(reactionInterval);
}

// Neither checks nor sets busy, so it can interrupt a locked clip, and the layers go on blending
// over it.
void CreatureAnimator::PlayHappy()
{
    CrossFadeAll(happyClip, 0.2f);
    SetMood(mood);
}

// Dropped without notice while a locked clip holds the creature. With lock set, this clip becomes
// such a one for its own length; without it, later calls may cut in.
void CreatureAnimator::PlayReaction(AnimationClip* clip, bool lock)
{
    if (busy)
        return;
    if (lock)
    {
        busy = true;
        busyTimer = ClipLength(clip);
    }
    CrossFadeAll(clip, 0.1f);
    SetMood(mood);
    lastOneShotTime = Time::get_time();
}

// Unlike PlayReaction it doesn't give way to a locked clip but takes over its timer. If newMood is
// 1 and a wake is pending, SetMood at once replaces the cue and its timer with the wake clip.
void CreatureAnimator::PlayCue(int32_t newMood)
{
    busy = true;
    busyTimer = ClipLength(cueClip);
    CrossFadeAll(cueClip, 0.2f);
    SetMood(newMood);
    lastOneShotTime = Time::get_time();
}

void CreatureAnimator::StartTickle()
{
    Required(tickleLayer)->active = true;
    // A repeated tickle draws a new time and replaces what was left, so times don't add up.
    tickleTimer = RandomBetween(1.0f, 1.5f);
}

// Also called with the present mood, just to queue its clip again after a one-shot. A value
// outside 0 to 3 is still stored as the mood, but the clip stays the one chosen before.
void CreatureAnimator::SetMood(int32_t newMood)
{
    switch (newMood)
    {
    case 0: currentMoodClip = moodClip0; break;
    case 2: currentMoodClip = moodClip2; break;
    case 3: currentMoodClip = moodClip3; break;
    case 1:
        currentMoodClip = moodClip1;
        // Happens once, as the flag is cleared here. It also applies when mood 1 is merely set
        // again by a one-shot, so whichever call comes first plays the wake clip.
        if (wakePending)
        {
            CrossFadeAll(wakeClip, 0.4f);
            busyTimer = ClipLength(wakeClip);
            busy = true;
            wakePending = false;
            waking = true;
            // Restarts the reaction schedule from the waking, so that a time which passed during
            // sleep doesn't set one off straight away.
            nextReactionTime = Time::get_time() + RandomBetween(reactionInterval);
            Required(wakeTrigger)->Fire();
        }
        break;
    default: break;
    }
    mood = newMood;
    // Waits for the playing clips to finish before fading in. The engine plays a queued clip
    // through a state of its own, which is kept here so that ApplyTempo can reach it.
    queuedState = Required(animation)->CrossFadeQueued(Required(currentMoodClip)->get_name(), 0.4f, VelmoEngine::QueueMode::CompleteOthers,
                                                       PlayMode::StopSameLayer);
}

void CreatureAnimator::ApplyTempo()
{
    if (!Object::op_Implicit(tempoSource) || !Object::op_Implicit(animation))
        return;
    // A queued state lives only as long as its playback, hence the check. Once it is gone, the
    // speed goes to the clip's regular state, looked up by name. A level of 1.2 plays the clip 1.2
    // times as fast.
    if (VelmoEngine::TrackedReference::op_Implicit(queuedState))
        queuedState->set_speed(tempoSource->mixLevelA);
    else if (Object::op_Implicit(currentMoodClip))
        if (VelmoEngine::AnimationState* s = animation->get_Item(CachedClipName(currentMoodClip, namedMoodClip, moodClipName)))
            s->set_speed(tempoSource->mixLevelA);
}

void RegisterCreatureAnimatorClasses(XentraImage* image)
{
    // Marks values that are worked out at run time, so a scene doesn't store them; fields
    // registered without it are the ones set up as data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<CreatureLayer, XentraObject>(image, "", "CreatureLayer", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("clip", &CreatureLayer::clip)
        .Field("layer", &CreatureLayer::layer)
        .Field("weight", &CreatureLayer::weight)
        .Field("fadeTime", &CreatureLayer::fadeTime)
        .Field("minWeight", &CreatureLayer::minWeight)
        .Field("maxWeight", &CreatureLayer::maxWeight)
        .Field("active", &CreatureLayer::active, state)
        .Field("state", &CreatureLayer::state, state)
        .Field("useMixing", &CreatureLayer::useMixing)
        .Field("mixingBones", &CreatureLayer::mixingBones);
    XentraClassBuilder<FaceRestPoint, XentraObject>(image, "", "FaceRestPoint")
        .Field("point", &FaceRestPoint::point)
        .Field("restPosition", &FaceRestPoint::restPosition);
    XentraClassBuilder<CreatureAnimator, OwnerComponentModule<GrabbableCreature> >(image, "", "CreatureAnimator", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Method("OnBeginHook", &CreatureAnimator::OnBeginHook, kModuleHookSlot)
        .Method("OnDeferredStartHook", &CreatureAnimator::OnDeferredStartHook, kModuleHookSlot)
        .Method("OnUpdateHook", &CreatureAnimator::OnUpdateHook, kModuleHookSlot)
        .Method("OnUpdate2Hook", &CreatureAnimator::OnUpdate2Hook, kModuleHookSlot)
        .Method("PlayHappy", &CreatureAnimator::PlayHappy)
        .Method("PlayReaction", &CreatureAnimator::PlayReaction)
        .Method("PlayCue", &CreatureAnimator::PlayCue)
        .Method("StartTickle", &CreatureAnimator::StartTickle)
        .Method("SetMood", &CreatureAnimator::SetMood)
        .Method("IsWaking", &CreatureAnimator::IsWaking)
        .Method("ApplyTempo", &CreatureAnimator::ApplyTempo)
        .Method("SetLayerWeight", &CreatureAnimator::SetLayerWeight, kXentraMethodPublic | kXentraMethodStatic);
}

// The handles are parts, which come later: the fields go on once they exist.
void RegisterCreatureAnimatorFields()
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    using A = CreatureAnimator;
    // Built on the class that RegisterCreatureAnimatorClasses has already made, so that call must
    // come first; this one only adds fields to it.
    XentraClassBuilder<A, OwnerComponentModule<GrabbableCreature> >(XentraClassBinding<A>::klass)
        .Field("animation", &A::animation)
        .Field("wakeTrigger", &A::wakeTrigger)
        .Field("moodClip0", &A::moodClip0)
        .Field("moodClip1", &A::moodClip1)
        .Field("moodClip2", &A::moodClip2)
        .Field("moodClip3", &A::moodClip3)
        .Field("wakeClip", &A::wakeClip)
        .Field("happyClip", &A::happyClip)
        .Field("cueClip", &A::cueClip)
        .Field("pullLayerA", &A::pullLayerA)
        .Field("pullLayerB", &A::pullLayerB)
        .Field("bothHandsLayer", &A::bothHandsLayer)
        .Field("pullLayerC", &A::pullLayerC)
        .Field("pullLayerD", &A::pullLayerD)
        .Field("tickleLayer", &A::tickleLayer)
        .Field("layers", &A::layers)
        .Field("reactionLayer0", &A::reactionLayer0)
        .Field("reactionLayer1", &A::reactionLayer1)
        .Field("reactionLayer2", &A::reactionLayer2)
        .Field("reactionInterval", &A::reactionInterval)
        .Field("fidgetLayer", &A::fidgetLayer)
        .Field("specialFidgetLayer", &A::specialFidgetLayer)
        .Field("fidgetInterval", &A::fidgetInterval)
        .Field("specialFidgetEvery", &A::specialFidgetEvery)
        .Field("headBoneIndex", &A::headBoneIndex)
        .Field("faceBoneIndex", &A::faceBoneIndex)
        .Field("handleA", &A::handleA)
        .Field("handleB", &A::handleB)
        .Field("handleC", &A::handleC)
        .Field("handleD", &A::handleD)
        .Field("nodHandle", &A::nodHandle)
        .Field("faceHandleF", &A::faceHandleF)
        .Field("faceHandleG", &A::faceHandleG)
        .Field("faceHandleH", &A::faceHandleH)
        .Field("faceHandleI", &A::faceHandleI)
        .Field("headBone", &A::headBone, state)
        .Field("headBaseRotation", &A::headBaseRotation, state)
        .Field("faceRestPoints", &A::faceRestPoints, state)
        .Field("faceBlend", &A::faceBlend, state)
        .Field("headTilt", &A::headTilt, state)
        .Field("headTiltWeight", &A::headTiltWeight, state)
        .Field("headNod", &A::headNod, state)
        .Field("nodRotation", &A::nodRotation, state)
        .Field("handleARotation", &A::handleARotation, state)
        .Field("handleBRotation", &A::handleBRotation, state)
        .Field("handleAFollow", &A::handleAFollow, state)
        .Field("handleBFollow", &A::handleBFollow, state)
        .Field("tempoSource", &A::tempoSource)
        .Field("mood", &A::mood, state)
        .Field("currentMoodClip", &A::currentMoodClip, state)
        .Field("queuedState", &A::queuedState, state)
        .Field("wakePending", &A::wakePending, state)
        .Field("waking", &A::waking, state)
        .Field("busy", &A::busy, state)
        .Field("busyTimer", &A::busyTimer, state)
        .Field("lastOneShotTime", &A::lastOneShotTime, state)
        .Field("nextFidgetTime", &A::nextFidgetTime, state)
        .Field("fidgetCount", &A::fidgetCount, state)
        .Field("nextSpecialFidget", &A::nextSpecialFidget, state)
        .Field("specialFidgetEnd", &A::specialFidgetEnd, state)
        .Field("fidgetQuiet", &A::fidgetQuiet, state)
        .Field("reactionLayer", &A::reactionLayer, state)
        .Field("nextReactionTime", &A::nextReactionTime, state)
        .Field("reactionQuiet", &A::reactionQuiet, state)
        .Field("reactionEnd", &A::reactionEnd, state)
        .Field("levelContent", &A::levelContent, state)
        .Field("touchModule", &A::touchModule, state)
        .Field("musicSelector", &A::musicSelector, state)
        .Field("tickleTimer", &A::tickleTimer, state)
        .Field("started", &A::started, state);
}
} // namespace Game
