/*
 * Runs a creature as a set of modules that reach each other through their owning MixCreature. The
 * walk module compares the room's view with the last one it handled and moves the creature between
 * spots along exit and enter curves, while the gaze module picks one thing to look at by a fixed
 * priority. The pose module collects offsets per transform and plays them in with a pulse, and the
 * shape module passes drawn values to the mesh bakers. The walk and gaze modules do nothing while
 * there is no room.
 */
#include "Managed/Game/MixingRoom/MixCreature.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Helpers/ChildSearch.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/MixingRoom/BalloonPool.h"
#include "Managed/Game/MixingRoom/Balloons.h"
#include "Managed/Game/MixingRoom/BubbleQueue.h"
#include "Managed/Game/MixingRoom/CreatureAnimatorModule.h"
#include "Managed/Game/MixingRoom/CreatureLook.h"
#include "Managed/Game/MixingRoom/CreatureSkin.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/MixingVessel.h"
#include "Managed/Game/MixingRoom/SpotSet.h"
#include "Managed/Game/Props/ToyHolder.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/Game/MixingRoom/MeshBaker.h"
#include "Managed/Game/MixingRoom/ValueSource.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// For other kinds the anchor is the creature's own transform, which makes the anchor shift in
// StartWalk come out as zero.
Transform* CreatureAnchorModule::GetAnchor(int32_t kind)
{
    if (kind == kExtraAnchorKind)
        return extraAnchor;
    return Transform::Of(Required(owner));
}

// A negative pulseTime means that no pulse is running; setting it to 0 starts one.
void CreaturePoseModule::Ctor()
{
    pulseTime = -1.0f;
    offsets = NewList<TransformOffsetAccumulator*>();
}

// The pulse length is read from the curve once, so a curve exchanged later keeps the old duration.
void CreaturePoseModule::OnBeginHook()
{
    OwnerComponentModule<MixCreature>::OnBeginHook();
    pulseDuration = CurveGetEndTime(pulseCurve);
    if (!offsets)
        offsets = NewList<TransformOffsetAccumulator*>();
}

// Keeps a single accumulator per transform, so several layers on one bone add up over the pose
// captured at first use. A second entry would capture a pose that is already offset. The linear
// search assumes a short list.
TransformOffsetAccumulator* CreaturePoseModule::GetOffset(Transform* transform)
{
    for (int32_t i = 0; i < offsets.Count(); ++i)
        if (Object::op_Equality(offsets.At(i)->target, transform))
            return offsets.At(i);
    TransformOffsetAccumulator* entry = xentra_new<TransformOffsetAccumulator>();
    if (!entry)
        xentra_raise_out_of_memory();
    entry->Capture(transform);
    ListAdd(offsets, entry);
    return entry;
}

// Restores every transform before dropping the entries; cleared first, the captured poses would be
// lost. The next GetOffset captures afresh.
void CreaturePoseModule::ResetOffsets()
{
    for (int32_t i = 0; i < offsets.Count(); ++i)
        offsets.At(i)->Restore();
    ListClear(offsets);
}

void CreaturePoseModule::SetPartScale(Transform* transform, Vector3 scale)
{
    // Fetched before the scale is written below, because a new entry captures the transform as it
    // stands.
    TransformOffsetAccumulator* entry = GetOffset(transform);
    // Identity, not the all-zero quaternion: a part shown by scale keeps its
    // rotation (a zero quaternion would blend the rotation into nothing).
    entry->AddOffsets(Vector3{}, Quaternion::get_identity(), scale);
    entry->additiveScale = true;
    // Shows the new scale at once, without waiting for the first UpdatePulse.
    transform->set_localScale(scale);
    pulseTime = 0.0f;
}

// Only records the offsets and restarts the pulse; the bones move when UpdatePulse applies them.
// Every child that carries the bone's name gets the offset, and a name with no match is skipped
// silently.
void CreaturePoseModule::ApplyPoseLayer(PoseLayer* layer)
{
    Required(layer);
    Transform* root = Transform::Of(Required(owner));
    for (uint32_t i = 0; layer->offsets && i < layer->offsets.Length(); ++i)
    {
        BoneOffset* b = Required(layer->offsets.At(static_cast<int32_t>(i)));
        XentraListRef<Transform*> bones = FindChildrenByName(root, b->boneName);
        // A scale of (0, 0, 0) is read as not set and becomes (1, 1, 1), so an offset that only
        // moves or turns a bone does not shrink it to nothing.
        const Vector3 scale = b->scale.get_magnitude() == 0.0f ? Vector3{1.0f, 1.0f, 1.0f} : b->scale;
        const Quaternion rotation = Quaternion::EulerVector(b->eulerAngles);
        for (int32_t k = 0; k < bones.Count(); ++k)
            GetOffset(bones.At(k))->AddOffsets(b->position, rotation, scale);
    }
    pulseTime = 0.0f;
}

// Plays the offsets in over pulseDuration. After the end the entries and the last applied pose
// stay until ResetOffsets.
void CreaturePoseModule::UpdatePulse()
{
    if (pulseTime < 0.0f)
        return;
    pulseTime += VelmoEngine::Time::get_deltaTime();
    // The curve is sampled in seconds, but pulseScale by the fraction of the duration: 0.25 s into
    // a 0.5 s pulse gives 0.5.
    const float w = CurveEvaluate(pulseCurve, pulseTime);
    // A pulse without length is at its end at once.
    const float normalised = pulseDuration > 0.0f ? pulseTime / pulseDuration : 1.0f;
    const VelmoEngine::Vector2 s = Required(pulseScale)->Evaluate(normalised, 1.0f);
    // The x result scales both x and z and the y result only the height, so a part can squash and
    // stretch evenly around its upright axis.
    for (int32_t i = 0; i < offsets.Count(); ++i)
        offsets.At(i)->Apply(w, Vector3{s.x, s.y, s.x});
    // Tested after applying, so the frame that passes the end still sets the final pose.
    if (pulseTime > pulseDuration)
        pulseTime = -1.0f;
}

// Bakers are collected once, when the module begins; one added below the creature later is not
// driven.
void CreatureShapeModule::OnBeginHook()
{
    OwnerComponentModule<MixCreature>::OnBeginHook();
    bakers = VelmoEngine::Generic::GetComponentsInChildren<MeshBaker>(Required(owner)->get_gameObject());
}

// Only stores the index. It shows after the next Rebuild, so it has to be set before
// ApplyShapeLayer to be part of that bake.
void CreatureShapeModule::SetBlendShape(int32_t index)
{
    for (uint32_t i = 0; bakers && i < bakers.Length(); ++i)
        bakers.At(static_cast<int32_t>(i))->blendShapeIndex = index;
}

// Draws one weight and one variant and gives the same pair to all bakers. A layer without a blend
// weight source yields weight 0, which makes each baker hide its output.
void CreatureShapeModule::ApplyShapeLayer(ShapeLayer* layer, SeededRandom* random)
{
    Required(layer);
    // The blend weight draws first, then the variant: one seed, one pair.
    const float w = layer->blendWeight ? ValueSource::Evaluate(layer->blendWeight, random, layer->weight) : 0.0f;
    const int32_t v = layer->variantIndex ? VelmoEngine::Mathf::RoundToInt(ValueSource::Evaluate(layer->variantIndex, random, layer->weight)) : 0;
    for (uint32_t i = 0; bakers && i < bakers.Length(); ++i)
    {
        MeshBaker* baker = bakers.At(static_cast<int32_t>(i));
        const int32_t count = baker->variants ? baker->variants.Count() : 0;
        baker->weight = w;
        // The upper bound is the count itself, and Rebuild narrows it to the last index: with 3
        // variants, a drawn 5 becomes 3 here and 2 there.
        baker->variantIndex = v < 0 ? 0 : (v > count ? count : v);
        baker->Rebuild();
    }
}

// The modules depend on each other: walk reads animation when it begins and uses anchors and skin
// when it picks a spot, so they must all exist before the modules begin.
void MixCreature::AddModules()
{
    ModularBehaviour::OnInitHook();
    GetOrAddModule(anchors);
    GetOrAddModule(skin);
    GetOrAddModule(pose);
    GetOrAddModule(animation);
    GetOrAddModule(shape);
    GetOrAddModule(walk);
    GetOrAddModule(gaze);
    GetOrAddModule(touch);
}

// ---- walking --------------------------------------------------------------------------

namespace
{
// Limits as fractions of the viewport's width; a creature beyond them counts as standing at the
// screen's edge.
constexpr float kScreenEdgeLow = 0.15f;
constexpr float kScreenEdgeHigh = 0.85f;
// A curve time in seconds chosen to lie beyond the end of an exit curve, so that Animate treats
// the exit as done. An exit curve of 20 seconds or more would break this.
constexpr float kPastTheCurve = 20.0f;
constexpr int32_t kExitSamples = 100;
constexpr int32_t kMachineViewGroup = 1;
constexpr int32_t kCreatureViewGroup = 2;

bool HasKeys(VelmoEngine::AnimationCurve* curve) { return curve && VelmoEngine::CurveMembers::get_length(curve) > 0; }
} // namespace

// A last view of -1 matches neither view 0 nor view 1, so the first update starts a walk. The
// negative curveTime keeps Animate idle until then. In phase, 0 is standing, 1 is leaving along
// fromSpot's exit curve and 2 is arriving along toSpot's enter curve.
void CreatureWalkModule::Ctor()
{
    lastViewIndex = -1;
    curveTime = -1.0f;
}

void CreatureWalkModule::OnBeginHook()
{
    OwnerComponentModule<MixCreature>::OnBeginHook();
    CacheReferences();
}

// Animation is cached even without a room, while view and spots are then left unset; UpdateWalk
// returns before it would need them.
void CreatureWalkModule::CacheReferences()
{
    animation = Required(component)->animation;
    // A creature outside the mixing room has nowhere to walk: it stays put
    // (the walk only moves once the room enables it).
    room = MixRoomView();
    if (!Object::op_Implicit(room))
        return;
    view = room->viewController;
    spots = room->spotSet;
}

// toSpot changes when a walk starts, so this already holds while the creature is still on its way.
bool CreatureWalkModule::IsAtSpotKind(int32_t kind) { return toSpot && toSpot->kind == kind; }

// A curve value of 0 is the spot's target plus its offset and 1 is the target itself. It is
// unclamped so that curves can overshoot: target x 2 and offset x 4 give 6 at 0, 4 at 0.5 and 1 at
// 1.25.
Vector3 CreatureWalkModule::CurvePoint(CreatureSpot* spot, VelmoEngine::AnimationCurve* curve, float t)
{
    return Vector3::LerpUnclamped(spot->target + spot->offset, spot->target, CurveEvaluate(curve, t));
}

// Finds where on the exit curve the creature already stands by testing 100 evenly spaced times. A
// 2 second curve is tested every 0.02 s up to 1.98, and the earliest of equally near points wins.
float CreatureWalkModule::NearestExitTime(CreatureSpot* spot)
{
    const Vector3 here = Transform::Of(Required(owner))->get_position();
    const float end = CurveGetEndTime(spot->exitCurve);
    float best = 0.0f;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < kExitSamples; ++i)
    {
        const float t = end * static_cast<float>(i) / static_cast<float>(kExitSamples);
        const float d = (CurvePoint(spot, spot->exitCurve, t) - here).get_sqrMagnitude();
        if (i == 0 || d < bestDistance)
        {
            best = t;
            bestDistance = d;
        }
    }
    return best;
}

// Handles a return to view 1 while the creature is still arriving at a spot of kind 2. It then
// leaves that spot by the exit curve instead of finishing its arrival. Returns false and changes
// nothing in any other situation.
bool CreatureWalkModule::TurnBack(int32_t v)
{
    if (v == lastViewIndex || v != 1 || phase != 2 || !toSpot || toSpot->kind != 2)
        return false;
    // The walk back is this view's walk: left unrecorded, the creature
    // would set off again for the view it has just reached.
    lastViewIndex = v;
    phase = 1;
    // The spot being approached becomes the one to leave; this must come before toSpot is
    // overwritten.
    fromSpot = toSpot;
    toSpot = Required(spots)->Pick(kCreatureViewGroup, room->preferUncheckedSpots);
    VelmoEngine::Bounds bounds = Required(Required(component)->skin)->GetBounds();
    // Only the minimum corner of the bounds is tested. At x 0.10 the exit is skipped and the edge
    // trigger is set; at 0.5 the exit starts from the nearest point of the curve, so the creature
    // does not jump.
    const float x = Required(Required(component)->lookTarget)->WorldToViewportPoint(bounds.get_min()).x;
    if (x < kScreenEdgeLow || x > kScreenEdgeHigh)
    {
        curveTime = kPastTheCurve;
        Required(Required(animation)->animator)->SetTriggerString(xentra_string_new(Mix::Anim::kEdgeTrigger));
    }
    else
        curveTime = NearestExitTime(fromSpot);
    return true;
}

// Called only in phase 0. Records the view, picks a spot from its group, works out where the
// creature's root must stand, and then chooses between leaving, arriving and being placed
// directly.
void CreatureWalkModule::StartWalk(int32_t v)
{
    MixCreature* creature = Required(component);
    Transform* self = Transform::Of(creature);
    lastViewIndex = v;
    fromSpot = toSpot;
    const int32_t group = v != 0 ? kCreatureViewGroup : kMachineViewGroup;
    toSpot = Required(Required(spots)->Pick(group, room->preferUncheckedSpots));
    // The shift from the anchor to the root, so that the anchor and not the root ends up on the
    // spot.
    Vector3 a = self->get_position() - Required(creature->anchors)->GetAnchor(toSpot->anchorKind)->get_position();
    float h = 0.0f;
    if (toSpot->anchorKind == CreatureAnchorModule::kExtraAnchorKind)
    {
        VelmoEngine::Bounds bounds = Required(creature->skin)->GetBounds();
        // For the extra anchor the creature is also moved along z by 0.7 of its depth, and its
        // height is kept for the screen test.
        a.z += -0.7f * bounds.get_size().z;
        h = bounds.get_size().y;
    }
    // The shift grows with the scale the creature will have there. With the root 0.5 below the
    // anchor, a scale of 2 and the spot at y 3, the root's target is y 2.
    toSpot->target = Required(toSpot->transform)->get_position() + a * toSpot->scale.y;
    if (toSpot->screenCheck)
    {
        VelmoEngine::Camera* camera = Required(creature->lookTarget);
        // Compares the creature's top at the new spot with the bubble queue on the screen. For
        // other anchor kinds h is 0, so the target point itself is compared.
        const float spotY = camera->WorldToScreenPoint(toSpot->target + Vector3::get_up() * (h * toSpot->scale.y)).y;
        const float queueY = camera->WorldToScreenPoint(Transform::Of(Required(room->bubbleQueue))->get_position()).y;
        if (spotY > queueY)
        {
            // A spot that would reach above the queue is replaced by another from the same group,
            // this time passing true whatever the room prefers. The new target is the plain spot
            // position, without the anchor shift.
            toSpot = Required(spots->Pick(group, true));
            toSpot->target = Required(toSpot->transform)->get_position();
        }
    }
    // Leaving comes first when the old spot has an exit curve; the new scale then waits until
    // Animate finishes the exit. With only an enter curve the creature takes the scale at once and
    // arrives. On the first walk fromSpot is null, so the creature is simply placed.
    if (fromSpot && HasKeys(fromSpot->exitCurve))
    {
        phase = 1;
        curveTime = 0.0f;
    }
    else if (fromSpot && HasKeys(toSpot->enterCurve))
    {
        phase = 2;
        self->set_localScale(toSpot->scale);
        curveTime = 0.0f;
    }
    else
    {
        phase = 0;
        self->set_position(toSpot->target);
        self->set_localScale(toSpot->scale);
    }
}

// Decides on a walk first and animates afterwards, so a new walk already moves in the same frame.
void CreatureWalkModule::UpdateWalk()
{
    if (!enabled || !Object::op_Implicit(room))
        return;
    const int32_t v = RoomViewIndex();
    // TurnBack is tried before the busy test, so a running animation does not hold it up. Any
    // other change waits until the animation is free.
    if (!TurnBack(v) && v != lastViewIndex && !Required(animation)->IsBusy())
    {
        // Cancels an exit still under way. A view change that meets a running walk and fits
        // neither this case nor TurnBack is not recorded in lastViewIndex, so it is tried again
        // each frame until the phase is 0.
        if (v == 1 && phase == 1 && toSpot && toSpot->kind != 1)
        {
            // The view came back before the creature left: it stays.
            curveTime = -1.0f;
            phase = 0;
            lastViewIndex = 1;
            fromSpot = toSpot;
            toSpot = Required(spots)->Pick(kCreatureViewGroup, room->preferUncheckedSpots);
        }
        else if (phase == 0)
            StartWalk(v);
    }
    Animate();
}

// Advances the exit or enter curve. One call can finish the exit and take the first step of the
// arrival, so there is no idle frame between them.
void CreatureWalkModule::Animate()
{
    if (curveTime < 0.0f)
        return;
    CreatureSpot* spot = phase == 1 ? fromSpot : toSpot;
    VelmoEngine::AnimationCurve* curve = phase == 1 ? Required(spot)->exitCurve : Required(spot)->enterCurve;
    Transform* self = Transform::Of(Required(owner));
    if (curveTime > CurveGetEndTime(curve))
    {
        // The end of an arrival ends the walk, and phase 0 lets UpdateWalk start the next one.
        if (phase != 1)
        {
            curveTime = kFinished;
            phase = 0;
            return;
        }
        curveTime = 0.0f;
        // The scale changes between the two curves, once the exit has run out, so the creature
        // does not change size while leaving.
        self->set_localScale(Required(toSpot)->scale);
        phase = 2;
        spot = toSpot;
        curve = toSpot->enterCurve;
    }
    // Time is added after the end test, so the last step may sample the curve a little past its
    // end.
    curveTime += VelmoEngine::Time::get_deltaTime();
    self->set_position(CurvePoint(spot, curve, curveTime));
}

// ---- gaze -----------------------------------------------------------------------------

void CreatureGazeModule::Ctor()
{
    // The base constructor runs first so that the values set below are the ones that remain. Holds
    // and delays are in seconds, as the timers count down by deltaTime.
    LookAtModule::Ctor();
    pourerHold = 0.5f;
    machineHoldAfterPour = 5.0f;
    ingredientDelay = 0.5f;
    machineHold = 5.0f;
    machineOffset = Vector3::get_down() * 0.5f;
    pourerOffset = Vector3::get_up() * 2.0f;
}

// Returning without a room is not final, since UpdateGaze looks the room up again and subscribes
// then.
void CreatureGazeModule::Begin()
{
    LookAtModule::OnBeginHook();
    // Outside the mixing room there is nothing of the room's to look at.
    room = MixRoomView();
    if (!Object::op_Implicit(room))
        return;
    toyHolder = room->toyHolder;
    holder = room->balloonHolder;
    pump = room->balloonPump;
    pourer = room->Pourer();
    creature = room->creature;
    Subscribe();
}

// Cheap to call every frame: it does nothing while the vessel's recipe is the one already
// subscribed to. If the recipe changes or vanishes, the old subscription is removed first.
void CreatureGazeModule::Subscribe()
{
    // The vessel makes its recipe when it begins, which may come after the
    // creature: the subscription follows the vessel's recipe.
    MixingVessel* vessel = Required(room)->mixingVessel;
    MixRecipe* mix = Object::op_Implicit(vessel) ? vessel->mix : nullptr;
    if (mix == subscribed)
        return;
    Unsubscribe();
    // One delegate is kept for the module's life, so the one removed is the one that was added.
    // The text must match the registered method name and the 1 its single argument.
    if (!handler)
        handler = static_cast<IngredientHandler*>(NewDelegate(XentraClassBinding<IngredientHandler>::klass, this, "OnIngredientAdded", 1));
    if (mix)
        mix->add_IngredientAdded(handler);
    subscribed = mix;
}

void CreatureGazeModule::Unsubscribe()
{
    if (subscribed && handler)
        subscribed->remove_IngredientAdded(handler);
    subscribed = nullptr;
}

// The delay starts only with the first ingredient of a run, while the hold is renewed by each.
// With a delay of 0.5, ingredients at 0 s and 0.3 s turn the gaze at about 0.5 s, not at 0.8 s.
void CreatureGazeModule::OnIngredientAdded(int32_t)
{
    if (!ingredientPending)
        delayTimer = ingredientDelay;
    ingredientPending = true;
    holdTimer = machineHold;
    Required(Required(creature)->animation)->PlayRandomGesture(0.5f);
}

void CreatureGazeModule::UpdateGaze()
{
    // The room's objects are read through the room at use: behaviours
    // that begin before the room still find them.
    room = MixRoomView();
    if (!Object::op_Implicit(room))
        return;
    toyHolder = room->toyHolder;
    holder = room->balloonHolder;
    pump = room->balloonPump;
    pourer = room->Pourer();
    creature = room->creature;
    Subscribe();
    // The base look is updated before a target is chosen, so a new choice takes effect from the
    // next frame's update.
    LookAtModule::UpdateLook();
    const float dt = VelmoEngine::Time::get_deltaTime();
    // Timers stop at 0 and are counted down before ChooseTarget, which tests them against 0.
    delayTimer = VelmoEngine::Mathf::Max(0.0f, delayTimer - dt);
    pourerTimer = VelmoEngine::Mathf::Max(0.0f, pourerTimer - dt);
    holdTimer = VelmoEngine::Mathf::Max(0.0f, holdTimer - dt);
    ChooseTarget();
}

// The first matching case wins: balloon on the pump, pourer, machine after a pour, machine after
// an ingredient, waiting balloons, then the toy. When none matches, the last target stays.
void CreatureGazeModule::ChooseTarget()
{
    BalloonPump* p = Required(pump);
    if (Object::op_Implicit(p->get_Balloon()) && p->get_LookApplied())
    {
        LookAtHeldItem(Transform::Of(p->get_Balloon()));
        // The pending ingredient is dropped here and not postponed, so the gaze does not turn to
        // the machine for it afterwards.
        ingredientPending = false;
        return;
    }
    if (Required(pourer)->IsPouring())
    {
        LookAtPourer();
        ingredientPending = false;
        return;
    }
    // Each pouring frame renews pourerTimer, so the gaze stays on the pourer for pourerHold after
    // the last one, by default 0.5 s, and then moves to the machine once.
    if (lookingAtPourer && pourerTimer <= 0.0f)
    {
        LookAtMachine(machineHoldAfterPour);
        lookingAtPourer = false;
        return;
    }
    if (ingredientPending && delayTimer <= 0.0f)
    {
        // The hold starts over when the look begins, so the time spent in the delay is not taken
        // from it.
        holdTimer = machineHold;
        ingredientPending = false;
        LookAtMachine(machineHold);
        return;
    }
    // While the hold runs, the queue and the toy cannot draw the gaze away from the machine.
    if (holdTimer > 0.0f)
        return;
    if (Object::op_Implicit(holder) && holder->HasWaiting())
    {
        LookAtQueue();
        return;
    }
    if (Object::op_Implicit(toyHolder) && toyHolder->get_HasToy())
        LookAtToy();
}

void CreatureGazeModule::LookAtHeldItem(Transform* item) { LookAtTransform(item, 0, 2.0f); }

void CreatureGazeModule::LookAtToy()
{
    Transform* toy = ToyCalls::GetTransform(toyHolder->get_Toy());
    if (Object::op_Implicit(toy))
        LookAtTransform(toy, 1, 1.0f);
}

// Without a bottle nothing changes, and lookingAtPourer is not set, so no look at the machine
// follows from this call.
void CreatureGazeModule::LookAtPourer()
{
    Transform* bottle = pourer->GetBottleTransform();
    if (!Object::op_Implicit(bottle))
        return;
    mode = 1;
    target = bottle;
    targetOffset = pourerOffset;
    holdTime = 1.0f;
    keep = 0;
    lookingAtPourer = true;
    pourerTimer = pourerHold;
}

// Mode 1 follows a transform plus an offset, while mode 2 in LookAtQueue uses a fixed point.
// Without a vessel the previous target stays.
void CreatureGazeModule::LookAtMachine(float hold)
{
    MixingVessel* vessel = Required(room)->mixingVessel;
    if (!Object::op_Implicit(vessel))
        return;
    mode = 1;
    target = Transform::Of(vessel);
    targetOffset = machineOffset;
    holdTime = hold;
    keep = 0;
}

void CreatureGazeModule::LookAtQueue()
{
    const Vector3 p = holder->GetHeadPosition();
    Transform* self = Transform::Of(Required(creature));
    const float d = (self->get_position() - p).get_magnitude();
    mode = 2;
    // Pulls the point back along the creature's forward by half the distance, which turns the look
    // further to the side. From the origin facing +z, a head at (3, 0, 4) is 5 away and gives (3,
    // 0, 1.5).
    targetPoint = p - self->get_forward() * (0.5f * d);
    // A short hold is enough, because ChooseTarget sets the point again each frame while balloons
    // wait and nothing ranks higher.
    holdTime = 0.1f;
    keep = 0;
}

// ---- touch ----------------------------------------------------------------------------

void MixCreatureTouchModule::OnBeginHook()
{
    OwnerComponentModule<MixCreature>::OnBeginHook();
    // The delegate is created once and kept, as teardown needs the same one to remove it.
    if (!handler)
        handler = TouchHandlerDelegate::Create(this, "HandleTouches");
    TouchInputAddHandler(handler, TouchPriority::Entry(2));
}

void MixCreatureTouchModule::OnTeardownHook()
{
    // The touch manager may already be gone at teardown, and then there is nothing to remove the
    // handler from.
    if (handler && SingletonGetInstance<TouchInputManager>())
        TouchInputRemoveHandler(handler);
}

// Only touches that have just begun count. The ray is tested against the bounding box and not the
// mesh, so a touch slightly beside the creature can count too. It only notes the time, for others
// to read.
void MixCreatureTouchModule::HandleTouches(XentraList* touches)
{
    TouchRecord* t = TouchInputFindTouchIn(XentraListRef<TouchRecord*>{touches}, TouchRecord::kBegan, nullptr, nullptr, true);
    if (!t)
        return;
    VelmoEngine::Bounds bounds = Required(Required(component)->skin)->GetBounds();
    if (bounds.IntersectRay(TouchToWorldRay(t)))
        lastTouchTime = VelmoEngine::Time::get_time();
}

// Without a world root lookTarget becomes null, and FaceLookTarget then leaves the rotation alone.
void MixCreature::CacheLookTarget()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    lookTarget = root ? root->mainCamera : nullptr;
}

void MixCreature::FaceLookTarget()
{
    if (!Object::op_Implicit(lookTarget))
        return;
    Transform* self = Transform::Of(this);
    Vector3 d = Transform::Of(lookTarget)->get_position() - self->get_position();
    // Dropping the height keeps the creature upright, turning it only about the vertical: (3, 5,
    // 4) becomes (3, 0, 4).
    d.y = 0.0f;
    self->set_rotation(Quaternion::LookRotation(d, Vector3::get_up()));
}

// Base classes and module types are registered before MixCreature, whose fields use them. Methods
// flagged with slot are the virtual hooks, and fields flagged with runtime are left out of
// serialization.
void RegisterMixCreatureClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    OwnerComponentModule<MixCreature>::RegisterClass(image, "OwnerComponentModule`1<MixCreature>");
    XentraClassBuilder<CreatureAnchorModule, OwnerComponentModule<MixCreature> >(image, "", "CreatureAnchorModule", serializable)
        .Field("extraAnchor", &CreatureAnchorModule::extraAnchor)
        .Method("OnAttachHook", &CreatureAnchorModule::OnAttachHook, slot)
        .Method("GetAnchor", &CreatureAnchorModule::GetAnchor);
    XentraClassBuilder<CreaturePoseModule, OwnerComponentModule<MixCreature> >(image, "", "CreaturePoseModule", serializable)
        .Field("pulseCurve", &CreaturePoseModule::pulseCurve)
        .Field("pulseScale", &CreaturePoseModule::pulseScale)
        .Field("seed", &CreaturePoseModule::seed, runtime)
        .Field("pulseTime", &CreaturePoseModule::pulseTime, runtime)
        .Field("pulseDuration", &CreaturePoseModule::pulseDuration, runtime)
        .Field("offsets", &CreaturePoseModule::offsets, runtime)
        .Constructor(&CreaturePoseModule::Ctor)
        .Method("OnAttachHook", &CreaturePoseModule::OnAttachHook, slot)
        .Method("OnBeginHook", &CreaturePoseModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &CreaturePoseModule::OnUpdateHook, slot)
        .Method("GetOffset", &CreaturePoseModule::GetOffset)
        .Method("ResetOffsets", &CreaturePoseModule::ResetOffsets)
        .Method("SetPartScale", &CreaturePoseModule::SetPartScale)
        .Method("ApplyPoseLayer", &CreaturePoseModule::ApplyPoseLayer)
        .Method("UpdatePulse", &CreaturePoseModule::UpdatePulse);
    XentraClassBuilder<CreatureShapeModule, OwnerComponentModule<MixCreature> >(image, "", "CreatureShapeModule", serializable)
        .Field("bakers", &CreatureShapeModule::bakers, runtime)
        .Method("OnAttachHook", &CreatureShapeModule::OnAttachHook, slot)
        .Method("OnBeginHook", &CreatureShapeModule::OnBeginHook, slot)
        .Method("SetBlendShape", &CreatureShapeModule::SetBlendShape)
        .Method("ApplyShapeLayer", &CreatureShapeModule::ApplyShapeLayer);
    RegisterCreatureSkinClasses(image);
    RegisterCreatureAnimatorModuleClasses(image);
    using W = CreatureWalkModule;
    XentraClassBuilder<W, OwnerComponentModule<MixCreature> >(image, "", "CreatureWalkModule", serializable)
        .Field("enabled", &W::enabled)
        .Field("spots", &W::spots, runtime)
        .Field("view", &W::view, runtime)
        .Field("animation", &W::animation, runtime)
        .Field("lastViewIndex", &W::lastViewIndex, runtime)
        .Field("fromSpot", &W::fromSpot, runtime)
        .Field("toSpot", &W::toSpot, runtime)
        .Field("curveTime", &W::curveTime, runtime)
        .Field("phase", &W::phase, runtime)
        .Field("room", &W::room, runtime)
        .Constructor(&W::Ctor)
        .Method("OnAttachHook", &W::OnAttachHook, slot)
        .Method("OnBeginHook", &W::OnBeginHook, slot)
        .Method("OnUpdateHook", &W::OnUpdateHook, slot)
        .Method("CacheReferences", &W::CacheReferences)
        .Method("UpdateWalk", &W::UpdateWalk)
        .Method("IsAtSpotKind", &W::IsAtSpotKind)
        .Method("SideFromFlag", &W::SideFromFlag);
    using G = CreatureGazeModule;
    // Only the four durations are serialized settings; both look offsets are runtime fields and
    // come from Ctor. OnIngredientAdded must keep this name, as Subscribe binds it by text.
    XentraClassBuilder<G, LookAtModule>(image, "", "CreatureGazeModule", serializable)
        .Field("pourerHold", &G::pourerHold)
        .Field("machineHoldAfterPour", &G::machineHoldAfterPour)
        .Field("ingredientDelay", &G::ingredientDelay)
        .Field("machineHold", &G::machineHold)
        .Field("room", &G::room, runtime)
        .Field("toyHolder", &G::toyHolder, runtime)
        .Field("holder", &G::holder, runtime)
        .Field("pump", &G::pump, runtime)
        .Field("pourer", &G::pourer, runtime)
        .Field("creature", &G::creature, runtime)
        .Field("lookingAtPourer", &G::lookingAtPourer, runtime)
        .Field("ingredientPending", &G::ingredientPending, runtime)
        .Field("pourerTimer", &G::pourerTimer, runtime)
        .Field("holdTimer", &G::holdTimer, runtime)
        .Field("delayTimer", &G::delayTimer, runtime)
        .Field("machineOffset", &G::machineOffset, runtime)
        .Field("pourerOffset", &G::pourerOffset, runtime)
        .Field("handler", &G::handler, runtime)
        .Field("subscribed", &G::subscribed, runtime)
        .Constructor(&G::Ctor)
        .Method("OnBeginHook", &G::OnBeginHook, slot)
        .Method("OnUpdate2Hook", &G::OnUpdate2Hook, slot)
        .Method("OnTeardownHook", &G::OnTeardownHook, slot)
        .Method("Begin", &G::Begin)
        .Method("Unsubscribe", &G::Unsubscribe)
        .Method("OnIngredientAdded", &G::OnIngredientAdded)
        .Method("UpdateGaze", &G::UpdateGaze)
        .Method("ChooseTarget", &G::ChooseTarget);
    using U = MixCreatureTouchModule;
    // HandleTouches is bound by name in OnBeginHook, so both texts have to change together.
    XentraClassBuilder<U, OwnerComponentModule<MixCreature> >(image, "", "MixCreatureTouchModule", serializable)
        .Field("lastTouchTime", &U::lastTouchTime, runtime)
        .Field("handler", &U::handler, runtime)
        .Method("OnAttachHook", &U::OnAttachHook, slot)
        .Method("OnBeginHook", &U::OnBeginHook, slot)
        .Method("OnTeardownHook", &U::OnTeardownHook, slot)
        .Method("HandleTouches", &U::HandleTouches)
        .Method("GetLastTouchTime", &U::GetLastTouchTime);
    // The eight modules are serialized with the creature, so their settings are stored per
    // creature, while lookTarget is found at run time.
    XentraClassBuilder<MixCreature, ModularBehaviour>(image, "", "MixCreature")
        .Field("anchors", &MixCreature::anchors)
        .Field("skin", &MixCreature::skin)
        .Field("pose", &MixCreature::pose)
        .Field("animation", &MixCreature::animation)
        .Field("shape", &MixCreature::shape)
        .Field("walk", &MixCreature::walk)
        .Field("gaze", &MixCreature::gaze)
        .Field("touch", &MixCreature::touch)
        .Field("lookTarget", &MixCreature::lookTarget, runtime)
        .Method("OnInitHook", &MixCreature::OnInitHook, slot)
        .Method("OnBeginHook", &MixCreature::OnBeginHook, slot)
        .Method("OnUpdate2Hook", &MixCreature::OnUpdate2Hook, slot)
        .Method("AddModules", &MixCreature::AddModules)
        .Method("CacheLookTarget", &MixCreature::CacheLookTarget)
        .Method("FaceLookTarget", &MixCreature::FaceLookTarget);
}
} // namespace Game
