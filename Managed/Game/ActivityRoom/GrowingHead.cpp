/*
 * Runs a head on a neck that grows through five stages and reacts to touch, chewing and fill
 * levels. SetUp records the rest poses, gives the wobble and chain renderers their own material
 * copies and hides the head; NextStage then moves it on one stage at a time. Each frame UpdateHead
 * works from the body outward: it finds the body height, puts the head on top, scales and leans
 * it, lets a spring pull it toward the finger or back, and last lets the neck links follow. Stage
 * changes, touches and pulses mostly just set a timer or an amount, which the frame code turns
 * into movement through curves. A timer below zero is off in most cases, and setting it to 0
 * starts it.
 */
#include "Managed/Game/ActivityRoom/GrowingHead.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/HandHeldItems.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ToyLauncher.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

// Shader property names. SetUp turns them into ids once, and the frame code sets the materials
// through those ids.
const char* const GrowingHeadModule::kHeightProperty = "_HeadHeight";
const char* const GrowingHeadModule::kChewProperty = "_HeadChew";
const char* const GrowingHeadModule::kGulpProperty = "_HeadGulp";
const char* const GrowingHeadModule::kTargetProperty = "_HeadTarget";

namespace
{
namespace growing_head_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Now() { return VelmoEngine::Time::get_time(); }
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
Vector2 Sample(Vector2Curve* curve, float t) { return Required(curve)->Evaluate(t, 1.0f); }
void Squash(Vector3& v, Vector2 s) { AddSquashStretch(v, s.x, s.y); }
// Asks the engine's own bool conversion instead of comparing the pointer with null, so the engine
// decides whether the object still counts as there.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace growing_head_local

LevelSoundLibrary* Library() { return LevelSoundLibraryGet(); }
// Picks a library sound by member pointer, so a caller names the role and needs no library at
// hand. Without a library the result is null, and PlayRoom passes that null on to SoundPlay.
OneShotSoundAsset* Room(OneShotSoundAsset* LevelSoundLibrary::*role)
{
    LevelSoundLibrary* library = Library();
    return library ? library->*role : nullptr;
}
void PlayRoom(OneShotSoundAsset* LevelSoundLibrary::*role, float pitch = -1.0f) { SoundPlay(Room(role), 0.0f, -1.0f, pitch); }

Transform* ParentOrNull(Transform* t) { return growing_head_local::Alive(t) ? t->get_parent() : nullptr; }
// A null parent means world space here and in ToWorld, so the two undo each other whether or not
// the object has a parent.
Vector3 ToLocal(Transform* parent, Vector3 world) { return parent ? parent->InverseTransformPoint(world) : world; }
Vector3 ToWorld(Transform* parent, Vector3 local) { return parent ? parent->TransformPoint(local) : local; }
} // namespace

// ---- snapshots ---------------------------------------------------------------------------

TransformSnapshot* TransformSnapshot::Of(Transform* target)
{
    // A missing target still gives a snapshot object, with its pose fields left as constructed.
    // Lerp checks the target again, so such a snapshot moves nothing.
    TransformSnapshot* s = xentra_new<TransformSnapshot>();
    s->target = target;
    if (growing_head_local::Alive(target))
    {
        s->localPosition = target->get_localPosition();
        s->localScale = target->get_localScale();
        s->localRotation = target->get_localRotation();
    }
    return s;
}

// Moves this snapshot's target between two recorded poses: t = 0 gives the other's pose and t = 1
// its own. The live pose is not read, so repeated calls do not drift. With an own height of 2 and
// the other's at 6, t = 0.25 gives 5. The blend is unclamped, so a curve that overshoots 1 carries
// the pose past its end.
void TransformSnapshot::Lerp(TransformSnapshot* other, float t)
{
    if (!other || !growing_head_local::Alive(target))
        return;
    target->set_localPosition(Vector3::LerpUnclamped(other->localPosition, localPosition, t));
    target->set_localRotation(Quaternion::LerpUnclamped(other->localRotation, localRotation, t));
    target->set_localScale(Vector3::LerpUnclamped(other->localScale, localScale, t));
}

// Keeps the renderers found under the root, but reads weights from the first one alone, for blend
// shapes 0 and 1. Lerp later gives these two weights to the whole group.
BlendShapeSnapshot* BlendShapeSnapshot::Of(Transform* root)
{
    BlendShapeSnapshot* s = xentra_new<BlendShapeSnapshot>();
    s->weights = NewArray<float>(2);
    s->renderers = growing_head_local::Alive(root) ? VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::SkinnedMeshRenderer>(
                                     static_cast<VelmoEngine::Component*>(root), true)
                               : NewArray<VelmoEngine::SkinnedMeshRenderer*>(0);
    if (s->renderers && s->renderers.Length() > 0 && s->renderers.At(0))
        for (int32_t j = 0; j < 2; ++j)
            s->weights.Data()[j] = s->renderers.At(0)->GetBlendShapeWeight(j);
    return s;
}

void BlendShapeSnapshot::Lerp(BlendShapeSnapshot* other, float t)
{
    // Without renderers the other side has no recorded weights worth blending toward, so the
    // current weights stay as they are.
    if (!other || !other->renderers || other->renderers.Length() == 0)
        return;
    for (uint32_t i = 0; renderers && i < renderers.Length(); ++i)
    {
        VelmoEngine::SkinnedMeshRenderer* r = renderers.At(i);
        if (!growing_head_local::Alive(r))
            continue;
        // Same direction as the transform blend: t = 1 is this snapshot's own weight, t = 0 the
        // other's. Each live renderer gets the same pair of weights.
        for (uint32_t j = 0; j < weights.Length() && j < other->weights.Length(); ++j)
            r->SetBlendShapeWeight(static_cast<int32_t>(j), Mathf::LerpUnclamped(other->weights.At(j), weights.At(j), t));
    }
}

// ---- stage parts -------------------------------------------------------------------------

void StagePart::Ctor()
{
    // Defaults for a part whose settings are not filled in. The rest values also cover
    // ReturnToRest before Capture has run: unit scale and no rotation.
    mouthHalfSize = Vector2{0.5f, 1.0f};
    mouthHeight = 1.0f;
    restLocalScale = Vector3{1.0f, 1.0f, 1.0f};
    restLocalRotation = Quaternion::get_identity();
}

// Records the rest pose that ReturnToRest and Blend go back to, so it has to run while the part
// still stands as authored; SetUp calls it before a clip or transition has moved anything. Slot 0
// belongs to pose root A and slot 1 to pose root B, and Blend pairs the slots of two parts by
// index.
void StagePart::Capture()
{
    Transform* p = Required(part);
    restLocalScale = p->get_localScale();
    restLocalPosition = p->get_localPosition();
    restLocalRotation = p->get_localRotation();
    blendSnapshots = NewArray<BlendShapeSnapshot*>(2);
    blendSnapshots.Data()[0] = BlendShapeSnapshot::Of(poseRootA);
    blendSnapshots.Data()[1] = BlendShapeSnapshot::Of(poseRootB);
    transformSnapshots = NewArray<TransformSnapshot*>(2);
    transformSnapshots.Data()[0] = TransformSnapshot::Of(poseRootA);
    transformSnapshots.Data()[1] = TransformSnapshot::Of(poseRootB);
}

// Poses this part's two roots between the other part's captured pose (t = 0) and its own (t = 1).
// Given itself as the other, both ends are the same, so the captured pose comes back whatever t
// is; ResetHead relies on that. Before Capture there are no snapshots and the call does nothing.
void StagePart::Blend(StagePart* other, float t)
{
    if (!other || !transformSnapshots || !other->transformSnapshots)
        return;
    for (uint32_t i = 0; i < transformSnapshots.Length() && i < other->transformSnapshots.Length(); ++i)
        if (TransformSnapshot* s = transformSnapshots.At(i))
            s->Lerp(other->transformSnapshots.At(i), t);
    for (uint32_t j = 0; blendSnapshots && other->blendSnapshots && j < blendSnapshots.Length() && j < other->blendSnapshots.Length(); ++j)
        if (BlendShapeSnapshot* s = blendSnapshots.At(j))
            s->Lerp(other->blendSnapshots.At(j), t);
}

// Restores the part's own transform. The pose roots below it are left alone; they are restored by
// blending the part with itself.
void StagePart::ReturnToRest()
{
    Transform* p = Required(part);
    p->set_localPosition(restLocalPosition);
    p->set_localScale(restLocalScale);
    p->set_localRotation(restLocalRotation);
}

// ---- the neck chain ----------------------------------------------------------------------

void NeckChain::SetUp()
{
    // Records each link twice: relative to the link before it and relative to the character.
    // UpdateChain mixes the two, so both must be taken in the rest pose. The head field has to be
    // set before this call, since the first link is measured from the head's transform.
    character = Required(ActivityRoomContentRequire()->handRig);
    Transform* self = Transform::Of(character);
    Transform* r = Required(root);
    const int32_t n = r->get_childCount();
    // The error is logged and setup goes on: a single link is still recorded, and no links leave
    // an empty array that UpdateChain loops over zero times.
    if (n < 2)
        VelmoEngine::Debug::LogError(xentra_string_new("NeckChain: the chain needs at least two links"));
    links = NewArray<ChainLink*>(n);
    // The chain hangs from the head, so link 0 is the one tied to it and the last link is the far
    // end.
    Transform* parent = Required(Required(head)->headTransform);
    for (int32_t i = 0; i < n; ++i)
    {
        ChainLink* l = xentra_new<ChainLink>();
        l->link = r->GetChild(i);
        l->parent = parent;
        const Vector3 p = l->link->get_position();
        const Quaternion q = l->link->get_rotation();
        l->localPosition = parent->InverseTransformPoint(p);
        l->localRotation = Quaternion::Inverse(parent->get_rotation()) * q;
        l->characterPosition = self->InverseTransformPoint(p);
        l->restPosition = p;
        l->restRotation = q;
        l->characterRotation = Quaternion::Inverse(self->get_rotation()) * q;
        links.Data()[i] = l;
        // The next link is measured from this one, although both are children of the same root
        // object.
        parent = l->link;
    }
    if (n == 0)
        return;
    // The fraction is 1 at the first link and 0 at the last. With the first at height 5 and the
    // last at 1, a link at 4 gets (4 - 1) / (5 - 1) = 0.75.
    const float yFirst = links.At(0)->restPosition.y, yLast = links.At(n - 1)->restPosition.y;
    // One link, or links at one height: every fraction is 0.
    for (int32_t i = 0; i < n; ++i)
        links.At(i)->heightFraction = yFirst != yLast ? (links.At(i)->restPosition.y - yLast) / (yFirst - yLast) : 0.0f;
}

// Moves the links in order from the head outward. Link 1 reads link 0 after that has moved this
// frame, so the order matters, and the head must already be in its place for the frame.
void NeckChain::UpdateChain()
{
    if (!links)
        return;
    const int32_t n = static_cast<int32_t>(links.Length());
    Transform* self = Transform::Of(Required(character));
    const float dt = growing_head_local::Dt();
    for (int32_t i = 0; i < n; ++i)
    {
        ChainLink* l = links.At(i);
        // Position along the chain from 0 to 1: five links give 0, 0.25, 0.5, 0.75 and 1. A single
        // link gets 0, which avoids dividing by zero.
        const float a = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        // How far a link follows its predecessor instead of the character. Link 0 takes the
        // curve's full value and link 1 half of it, so 0.8 on the curve becomes 0.4. From link 2
        // on the weight stays 0, which holds the rest of the chain at its rest place on the
        // character.
        float w = 0.0f;
        if (i == 0)
            w = growing_head_local::Sample(blendCurve, a);
        else if (i == 1)
            w = growing_head_local::Sample(blendCurve, a) * 0.5f;
        const Vector3 goal = Vector3::Lerp(self->TransformPoint(l->characterPosition), l->parent->TransformPoint(l->localPosition), w);
        const Quaternion goalRotation =
            Quaternion::Lerp(self->get_rotation() * l->characterRotation, l->parent->get_rotation() * l->localRotation, w);
        // A rate per second, scaled by the frame time: at a rate of 12 and 60 frames a second a
        // link covers 0.2 of the remaining gap, so it trails behind its goal rather than snapping
        // to it.
        const float s = growing_head_local::Sample(followCurve, a);
        l->link->set_position(Vector3::Lerp(l->link->get_position(), goal, s * dt));
        l->link->set_rotation(Quaternion::Lerp(l->link->get_rotation(), goalRotation, s * dt));
    }
}

// ---- the wobble groups -------------------------------------------------------------------

void WobbleGroup::SetUp()
{
    // Prepares the objects that swell when the head gulps. The root goes in as item 0 and item i
    // is child i - 1. The head field must be set before this call, as its material is handed out
    // at the end.
    Transform* r = Required(root);
    const int32_t n = r->get_childCount();
    items = NewArray<WobbleItem*>(n);
    for (int32_t i = 0; i < n; ++i)
    {
        WobbleItem* item = xentra_new<WobbleItem>();
        item->target = i == 0 ? r : r->GetChild(i - 1);
        item->parent = ParentOrNull(item->target);
        // The place is kept in the parent's space, so UpdateGroup can put the item back each frame
        // wherever the parent has moved to.
        item->localOffset = ToLocal(item->parent, item->target->get_position());
        // Random size and speed keep the items from swelling in step. The root stays between 0.8
        // and 1.1, because its scale also carries its children; a child may go down to 0.2.
        item->scale = VelmoEngine::Random::Range(i == 0 ? 0.8f : 0.2f, 1.1f);
        item->speed = VelmoEngine::Random::Range(0.9f, 1.1f);
        if (i > 0)
            item->target->Rotate(Vector3{0.0f, VelmoEngine::Random::Range(-30.0f, 30.0f), 0.0f}, VelmoEngine::Space::Self);
        items.Data()[i] = item;
    }
    XentraArrayRef<VelmoEngine::Renderer*> renderers =
        VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(r));
    // Puts the head's material copy on the first renderer found. UpdateHead sets the gulp value on
    // that same copy, so it must have been made before this runs.
    if (renderers && renderers.Length() > 0)
        renderers.At(0)->set_sharedMaterial(Required(head)->wobbleMaterial);
}

void WobbleGroup::UpdateGroup()
{
    GrowingHeadModule* h = Required(head);
    for (uint32_t i = 0; items && i < items.Length(); ++i)
    {
        WobbleItem* item = items.At(i);
        item->target->set_position(ToWorld(item->parent, item->localOffset));
        // The phase delays the group: with gulpTimer at 1.0, a speed of 1.1 and a phase of 0.3 the
        // curve is read at 0.8. Groups with different phases therefore swell one after another
        // from the same gulp.
        const float k = item->scale * growing_head_local::Sample(h->wobbleCurve, h->gulpTimer * item->speed - phase);
        item->target->set_localScale(Vector3{k, k, k});
    }
}

// ---- the head ----------------------------------------------------------------------------

void GrowingHeadModule::Ctor()
{
    // Straight up. UpdateLean uses this vector as the head's up direction, so a zero vector would
    // give it no direction to start from.
    leanOffset = Vector3{0.0f, 1.0f, 0.0f};
    leanStiffness = 50.0f;
    leanDamping = 30.0f;
    // Below zero a timer is not running, and the frame code leaves it alone until something sets
    // it to 0.
    stageTimer = gulpTimer = gulpValue = sinceStart = bobTimer = riseTimer = touchPulseTimer = -1.0f;
    pulseAmount = 1.0f;
    releaseSoundEnabled = true;
    headRestScale = bodyRestScale = Vector3{1.0f, 1.0f, 1.0f};
    ResetResponse();
}

// Prepares the head while it still stands in its authored pose. Order matters: the rest scales and
// stage poses are read before anything moves, each material copy is made before it is handed to
// renderers, and the groups and the neck get their head pointer before their own SetUp.
void GrowingHeadModule::SetUp()
{
    CacheOwnerComponent();
    headRestScale = Required(headTransform)->get_localScale();
    bodyRestScale = Required(bodyTransform)->get_localScale();
    bodyMaterial = Required(bodyRenderer)->get_material();
    heightPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kHeightProperty));
    chewPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kChewProperty));
    gulpPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kGulpProperty));
    targetPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kTargetProperty));
    touchPulseDuration = Required(touchPulseCurve)->GetDuration();
    // The value stretchCurve ends on counts as the full length of the neck; Stretch measures the
    // pull against it, with a ratio of 1 meaning fully stretched.
    maxStretch = CurveGetEndValue(stretchCurve);
    mouthCycleLength = Required(mouthCycleCurve)->GetDuration();
    itemTray = ActivityRoomContentRequire()->landingTray;
    for (int32_t i = 0; stages && i < stages.Count(); ++i)
        Required(stages.At(i))->Capture();
    // The group renderers share this copy, so setting the gulp value once reaches them together
    // and the authored material asset stays unchanged. It replaces the field before the groups are
    // set up, since they read it from there.
    VelmoEngine::Material* copy = xentra_new<VelmoEngine::Material>();
    copy->CtorWithMaterial(Required(wobbleMaterial));
    wobbleMaterial = copy;
    for (int32_t i = 0; wobbleGroups && i < wobbleGroups.Count(); ++i)
    {
        wobbleGroups.At(i)->head = this;
        wobbleGroups.At(i)->SetUp();
    }
    // The same for the chain: one copy shared by the renderers of the groups, so the target
    // position set in UpdateHead reaches them in a single call.
    copy = xentra_new<VelmoEngine::Material>();
    copy->CtorWithMaterial(Required(chainMaterial));
    chainMaterial = copy;
    for (int32_t i = 0; chainRendererGroups && i < chainRendererGroups.Count(); ++i)
    {
        ChainRendererGroup* group = chainRendererGroups.At(i);
        group->renderers = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(
            static_cast<VelmoEngine::Component*>(Required(group->root)), true);
        for (uint32_t r = 0; r < group->renderers.Length(); ++r)
            group->renderers.At(r)->set_sharedMaterial(chainMaterial);
    }
    stageDuration = Required(stageGrowCurve)->GetDuration();
    riseEndTime = CurveGetEndTime(riseCurve);
    Required(neckChain)->head = this;
    neckChain->SetUp();
    // The head stays hidden until NextStage enters stage 1.
    SetVisible(false);
}

// Returns to stage 0, hidden, with the fills emptied and the main timers off. The parts must have
// been captured by SetUp, because their rest poses are written back here.
void GrowingHeadModule::ResetHead()
{
    sinceStart = stageTimer = gulpTimer = bobTimer = riseTimer = -1.0f;
    chewValue = fillA = fillB = lastFillA = 0.0f;
    ResetResponse();
    for (int32_t i = 0; stages && i < stages.Count(); ++i)
    {
        stages.At(i)->ReturnToRest();
        // Blending a part with itself writes its captured pose, undoing what a transition or a
        // clip did to the pose roots.
        stages.At(i)->Blend(stages.At(i), 1.0f);
    }
    stage = 0;
    previousPart = nullptr;
    SetVisible(false);
    if (stages && stages.Count() >= 2 && growing_head_local::Alive(animation) && growing_head_local::Alive(stages.At(1)->growClip))
    {
        // Index 1 is the part of stage 2. Play, Sample and Stop in a row apply the clip's pose at
        // once without letting it run on.
        animation->PlayName(stages.At(1)->growClip->get_name());
        animation->Sample();
        animation->Stop();
    }
}

void GrowingHeadModule::SetVisible(bool visible)
{
    Required(headTransform)->get_gameObject()->SetActive(visible);
    Required(bodyTransform)->get_gameObject()->SetActive(visible);
}

// Stages count from 1 while the list starts at 0, so stage 3 is index 2. Stage 0 and numbers past
// the list give null, and callers use that to mean that no part is shown.
StagePart* GrowingHeadModule::StagePartAt(int32_t n)
{
    if (!stages || n < 1 || n > stages.Count())
        return nullptr;
    return stages.At(n - 1);
}

// A part may leave a clip empty; the call then does nothing and does not ask for the animation
// component either. CrossFadeTo follows the same rule.
void GrowingHeadModule::PlayClip(VelmoEngine::AnimationClip* clip)
{
    if (growing_head_local::Alive(clip))
        Required(animation)->PlayName(clip->get_name());
}

void GrowingHeadModule::CrossFadeTo(VelmoEngine::AnimationClip* clip, float fade)
{
    if (growing_head_local::Alive(clip))
        Required(animation)->CrossFadeLength(clip->get_name(), fade);
}

// An empty clip or a missing animation counts as not playing, so UpdateMouthAndClips can ask about
// clips that a part does not have.
bool GrowingHeadModule::ClipPlaying(VelmoEngine::AnimationClip* clip)
{
    return growing_head_local::Alive(clip) && growing_head_local::Alive(animation) && animation->IsPlaying(clip->get_name());
}

// Steps one stage forward and starts everything that goes with it: sound, puff, clips and the
// transition. The transition itself is run by UpdateTransition over the next frames. At stage 5
// the call does nothing, so it can be repeated.
void GrowingHeadModule::NextStage()
{
    if (stage >= 5)
        return;
    // Taken before the stage number changes, because it is the part the transition has to shrink
    // away.
    previousPart = CurrentPart();
    stage = std::min(stage + 1, 5);
    TiltLauncherModule* tilt = Required(component)->tilt;
    // The first step makes the head appear and starts sinceStart, which drives the opening height,
    // width and squash curves. Later steps find it already visible and give a forward lean
    // instead.
    if (stage == 1)
    {
        sinceStart = 0.0f;
        SetVisible(true);
    }
    else if (tilt)
        tilt->StartLean(Vector3::get_forward(), 0.0f);
    ActivityRoomContent* content = ActivityRoomContentRequire();
    if (stage == 5)
    {
        // The tray is held under a more general type, so its class is checked before the cast;
        // another kind of tray gets no highlights.
        if (growing_head_local::Alive(itemTray) && xentra_object_isinst(itemTray, XentraClassBinding<HandHeldItemTray>::klass))
            static_cast<HandHeldItemTray*>(itemTray)->ShowAllHighlights();
        PlayRoom(&LevelSoundLibrary::headStage5, 1.0f);
    }
    else if (stage == 2)
    {
        // Starts the bob. When this timer passes 0.9 seconds, UpdateHead triggers a gulp.
        bobTimer = 0.0f;
        ToyCharacterSounds* own = component->soundSet;
        SoundPlay(own ? own->stageSound : nullptr, 0.0f, -1.0f, PitchFromSemitones(2));
    }
    else if (stage == 3)
        PlayRoom(&LevelSoundLibrary::headStage3, 1.0f);
    else if (stage == 4)
        PlayRoom(&LevelSoundLibrary::headStage4, 1.0f);
    // The puff is placed half a unit along the head's up direction before it is switched on, so it
    // does not show first at its old place.
    if (stage >= 2)
        if (VelmoEngine::GameObject* puff = stage == 5 ? content->finalStagePuff : content->stagePuff; growing_head_local::Alive(puff))
        {
            Transform* head = Required(headTransform);
            Transform::Of(puff->get_transform())->set_position(headPosition + head->get_up() * 0.5f);
            puff->SetActive(true);
        }
    if (StagePart* p = CurrentPart(); p && growing_head_local::Alive(p->growClip))
    {
        PlayClip(p->growClip);
        // Queued rather than played, so the idle clip takes over once the grow clip is done.
        if (growing_head_local::Alive(p->idleClip))
            Required(animation)->CrossFadeQueuedLength(p->idleClip->get_name(), 0.2f);
    }
    // Starts the transition. While this timer runs, touch clips, mouth opening and the fill check
    // in UpdateHead hold back. For stage 1 there is nothing to blend from, and UpdateTransition
    // turns the timer off again.
    stageTimer = 0.0f;
    // Emptied so the next stage has to be filled from zero; left full, the head would step on
    // again as soon as the transition ended.
    fillA = fillB = lastFillA = 0.0f;
}

// The stage step's transition then runs from the piece shown to the last
// one, so no piece between them is left standing or pops up (from stage 0
// the piece shown is the first, at its rest).
void GrowingHeadModule::JumpToFinal()
{
    // NextStage has to come first, since it records the part on show and starts the timer. From
    // stage 2 it moves to 3 with part 2 as the previous one; setting the stage to 5 afterwards
    // makes the running transition go from part 2 to part 5. From stage 0 there is no previous
    // part, so the first one is used, as UpdateTransition cannot do without.
    NextStage();
    if (!previousPart)
        previousPart = CurrentPart();
    stage = 5;
}

// A pulse lasts 0.05 seconds, so steady chewing needs a new call before that time is up; each call
// restarts the pulse and replaces its strength. An amount above 0.9 adds a flutter in UpdateChew.
// With openMouth set, the mouth cycle runs for half a second.
void GrowingHeadModule::StartChewPulse(bool openMouth, float amount)
{
    pulseAmount = amount;
    pulseTimer = 0.05f;
    if (openMouth)
        mouthCycleTimer = 0.5f;
}

void GrowingHeadModule::Gulp()
{
    // Restarts the swelling of the wobble groups from the beginning, even if the last gulp is
    // still running through them.
    gulpTimer = 0.0f;
    PlayRoom(&LevelSoundLibrary::headGulp);
}

// The first anchor with the id wins. Empty entries are skipped, and an id that is not listed gives
// null.
Transform* GrowingHeadModule::FindAnchor(int32_t id)
{
    for (int32_t i = 0; handAnchors && i < handAnchors.Count(); ++i)
        if (HandAnchor* a = handAnchors.At(i); a && a->id == id)
            return a->anchor;
    return nullptr;
}

// Projects the finger onto an upright plane through the neck base that faces along the world's
// forward axis, so touches can be compared with the head in x and y at one fixed depth.
Vector3 GrowingHeadModule::TouchPointOnPlane(TouchRecord* touch)
{
    VelmoEngine::Plane plane{};
    plane.Ctor(Vector3::get_forward(), Required(Required(Required(component)->points)->firstPoints)->neckBase->get_position());
    VelmoEngine::Ray ray = TouchToWorldRay(touch);
    // Starts at 0, so if the raycast sets no distance the result is the ray's origin.
    float enter = 0.0f;
    plane.Raycast(ray, &enter);
    return ray.GetPoint(enter);
}

bool GrowingHeadModule::IsInMouthZone(TouchRecord* touch, float depth)
{
    StagePart* part = CurrentPart();
    Transform* head = Required(headTransform);
    // A touch counts when its depth is in front of the head, meaning a smaller z. OnTouchBegan
    // passes minus infinity to leave this test out. With no part on show there is no mouth to hit.
    if (!part || depth >= head->get_position().z)
        return false;
    const Vector2 h = part->mouthHalfSize;
    // With the constructor's sizes, half width 0.5, half height 1 and mouthHeight 1, the centre
    // lies 1 unit above an upright head, so the zone spans 0.5 to each side and heights 0 to 2. A
    // tilted head moves the centre, but the box itself stays aligned with the world axes.
    const Vector3 centre = head->get_position() + head->get_up() * (part->mouthHeight * h.y);
    const Vector3 d = TouchPointOnPlane(touch) - centre;
    return std::fabs(d.x) < h.x && std::fabs(d.y) < h.y;
}

// Tests whether the touch lands on the character's body, and with react set also answers it with a
// lean and a sound. Whatever the cast reports as its hit must be the body collider, so an object
// in front of the body blocks the touch. The 0.5 radius forgives a near miss.
bool GrowingHeadModule::TouchHitsBody(TouchRecord* touch, bool react)
{
    ToyActivity* character = Required(component);
    VelmoEngine::RaycastHit hit{};
    if (!VelmoEngine::Physics::SphereCast(TouchToWorldRay(touch), 0.5f, &hit, 100.0f) || !hit.m_Collider ||
        hit.m_Collider != character->bodyCollider)
        return false;
    if (react)
    {
        const Vector3 d = hit.m_Point - Transform::Of(character)->get_position();
        if (character->tilt)
            character->tilt->StartLean(d, 0.0f);
        // The pitch rises with the height of the hit above the character's origin: 0 gives the
        // pitch of -2 semitones, 5 units that of +3, and 2.5 units the middle between the two
        // factors.
        PlayRoom(&LevelSoundLibrary::headBodyTouch, Mathf::Lerp(PitchFromSemitones(-2), PitchFromSemitones(3), d.y / 5.0f));
    }
    return true;
}

// Decides who gets a new touch. One already claimed is ignored; one in the mouth zone is claimed
// and held; another is offered to the body and stays unclaimed. A second touch in the zone
// replaces the held one, and OnTouchEnded then ignores the end of the first.
void GrowingHeadModule::OnTouchBegan(TouchRecord* touch)
{
    if (!touch || touch->claimed)
        return;
    if (!IsInMouthZone(touch, -std::numeric_limits<float>::infinity()))
    {
        TouchHitsBody(touch, true);
        return;
    }
    heldTouch = touch;
    touch->claimed = true;
    StagePart* part = CurrentPart();
    // The touch clip waits while a transition runs, as it would cut off the grow clip.
    if (part && growing_head_local::Alive(part->touchClip) && stageTimer < 0.0f)
    {
        CrossFadeTo(part->touchClip, 0.15f);
        if (growing_head_local::Alive(part->idleClip))
            Required(animation)->CrossFadeQueuedLength(part->idleClip->get_name(), 0.15f);
    }
    PlayRoom(stage == 5 ? &LevelSoundLibrary::headTouchFinal : &LevelSoundLibrary::headTouch);
    // A pulse already under way is left to finish, so quick taps do not make the scale jump.
    if (touchPulseTimer < 0.0f)
        touchPulseTimer = 0.0f;
}

// Reacts to the held touch alone. After a tap or swipe the release timer keeps the head stretching
// for half a second; after a longer hold it goes straight back to the spring's rest goal.
void GrowingHeadModule::OnTouchEnded(TouchRecord* touch)
{
    if (!touch || touch != heldTouch)
        return;
    if (TouchIsTap(touch) || TouchIsSwipe(touch))
        releaseTimer = 0.5f;
    if (releaseSoundEnabled)
        PlayRoom(stage == 5 ? &LevelSoundLibrary::headReleaseFinal : &LevelSoundLibrary::headRelease);
    heldTouch = nullptr;
}

// Goes through OnTouchEnded so the rest of the release stays the same, with the sound switched off
// just for that call. With nothing held, the call returns early and changes nothing.
void GrowingHeadModule::ReleaseTouchSilently()
{
    releaseSoundEnabled = false;
    OnTouchEnded(heldTouch);
    releaseSoundEnabled = true;
}

// ---- the frame ---------------------------------------------------------------------------

float GrowingHeadModule::BodyHeight(Vector3 anchor, float s, float dt)
{
    // The height at this stage and at the next one, a third further along the curve. The fill
    // level moves the body between the two, so a full head already stands at the height its next
    // stage starts from.
    const float a = growing_head_local::Sample(stageHeightCurve, s), b = growing_head_local::Sample(stageHeightCurve, s + 1.0f / 3.0f);
    if (stage >= 2 && stage <= 4)
    {
        // Compares the fill with the last frame. Rising from exactly 0 plays the start sound, and
        // the first fall after that the drop sound. Going 0, 0.5, 0.4, 0.3 gives one start and one
        // drop; another drop sound needs the fill to go back to 0 and rise again.
        if (lastFillA == 0.0f && fillA > 0.0f)
        {
            PlayRoom(&LevelSoundLibrary::headFillStart);
            fillDropPlayed = false;
        }
        else if (lastFillA > fillA && !fillDropPlayed)
        {
            PlayRoom(&LevelSoundLibrary::headFillDrop);
            fillDropPlayed = true;
        }
        lastFillA = fillA;
    }
    const float f = growing_head_local::Sample(fillHeightCurve, fillA);
    // A tremble that sets in as the head is nearly full: none up to 0.9, half strength at 0.95 and
    // full strength at 1, where it adds up to 0.05.
    const float jitter = Mathf::PingPong(growing_head_local::Now() * 10.0f, 0.05f) * Mathf::Lerp(0.0f, 1.0f, (f - 0.9f) / 0.1f);
    // The fill blend is unclamped so that the tremble can still push the body past the next height
    // when the level is already at 1.
    float y = anchor.y + growing_head_local::Sample(bodyHeightCurve, sinceStart) + growing_head_local::Sample(bobCurveA, bobTimer) + growing_head_local::Sample(bobCurveB, bobTimer) +
              Mathf::LerpUnclamped(a, b, f + jitter);
    if (riseTimer >= 0.0f)
    {
        riseTimer += dt;
        y += growing_head_local::Sample(riseCurve, riseTimer);
    }
    // Response x scales the height above the anchor: with the anchor at 1 and a height of 4, x =
    // 0.5 gives 2.5. Response y and z add a swing of that size and period in seconds; a period of
    // 0 turns it off and avoids the division.
    y = anchor.y + (y - anchor.y) * response.x;
    if (response.z > 0.0f)
        y += response.y * std::sin(6.2831853f * growing_head_local::Now() / response.z);
    return y;
}

// Turns the current pulse into chewValue, a running phase that the body's shader and the sway and
// offset curves read. It just counts on from where it was, so a new pulse continues the movement
// without a jump.
void GrowingHeadModule::UpdateChew(float dt)
{
    if (pulseTimer > 0.0f)
    {
        // At a strength of 0.9 or less the factor is 1. Toward 1.0 it swings rapidly between 1 and
        // 6, which makes the chewing flutter.
        const float g = Mathf::Lerp(1.0f, 1.0f + Mathf::PingPong(growing_head_local::Now() * 100.0f, 5.0f), (pulseAmount - 0.9f) / 0.1f);
        // The pulse fades out over its 0.05 seconds: at strength 0.5 with 0.025 seconds left, k is
        // 0.5 * 0.5 = 0.25.
        const float k = g * pulseAmount * Mathf::Lerp(0.0f, 1.0f, pulseTimer / 0.05f);
        chewValue += dt * k;
        if (k > 0.01f)
        {
            ToyCharacterSounds* own = Required(component)->soundSet;
            // The handle from the last frame is passed in and the returned one kept, so the calls
            // of successive frames refer to one loop.
            chewLoop = SoundPlayLoop(own ? own->chewLoop : nullptr, chewLoop, 0.0f);
        }
        pulseTimer -= dt;
    }
    Required(bodyMaterial)->SetFloatID(chewPropertyId, chewValue);
}

// Shrinks the previous part while growing the current one, and keeps both in a shared pose
// meanwhile. Below stage 2 there is no earlier part to come from, so the timer is just switched
// off.
void GrowingHeadModule::UpdateTransition(float dt)
{
    if (stage <= 1)
    {
        stageTimer = -1.0f;
        return;
    }
    if (stageTimer < 0.0f)
        return;
    StagePart* next = CurrentPart();
    StagePart* previous = previousPart;
    stageTimer += dt;
    const Vector2 c = growing_head_local::Sample(stageGrowCurve, stageTimer);
    const float m = Required(next)->minScale;
    // The floor keeps the new part from dropping below its minScale while the curve starts low.
    // The curve's x sets both width and depth, so the part stays round.
    Required(next->part)->set_localScale(Vector3{std::max(c.x, m), std::max(c.y, m), std::max(c.x, m)});
    const Vector2 shrink = growing_head_local::Sample(stageShrinkCurve, stageTimer);
    // On the last stage the old part disappears halfway through instead of shrinking to the end.
    const bool gone = stage == 5 && stageTimer > stageDuration * 0.5f;
    Required(Required(previous)->part)->set_localScale(gone ? Vector3{} : Vector3{shrink.x, shrink.y, shrink.x});
    const float w = growing_head_local::Sample(stageBlendCurve, stageDuration > 0.0f ? stageTimer / stageDuration : 1.0f);
    // Both calls produce the same mix. With w = 0.25 the old part takes 0.75 of its own pose and
    // 0.25 of the new one's, and the new part takes 0.25 of its own and 0.75 of the old one's, so
    // the two match in shape while they swap.
    previous->Blend(next, 1.0f - w);
    next->Blend(previous, w);
    if (stageTimer > stageDuration)
    {
        stageTimer = -1.0f;
        // From stage 3 on the old part is hidden completely. On the step to stage 2 the first part
        // keeps the size the shrink curve left it with.
        if (stage >= 3)
            previous->part->set_localScale(Vector3{});
    }
}

// Builds the head's scale afresh from its rest value each frame, folding in one squash after
// another, so nothing piles up over time. It also advances the stage transition and the mouth, so
// it must run exactly once per frame.
Vector3 GrowingHeadModule::HeadScale(float dt)
{
    Vector3 s = headRestScale;
    UpdateTransition(dt);
    growing_head_local::Squash(s, growing_head_local::Sample(startSquashCurve, sinceStart));
    const Vector2 open = growing_head_local::Sample(openSquashCurve, growing_head_local::Now());
    growing_head_local::Squash(s, Vector2{open.x * openAmount, open.y * openAmount});
    UpdateMouthAndClips(dt);
    if (touchPulseTimer >= 0.0f)
    {
        touchPulseTimer += dt;
        if (touchPulseTimer > touchPulseDuration)
            touchPulseTimer = -1.0f;
        growing_head_local::Squash(s, growing_head_local::Sample(touchPulseCurve, touchPulseTimer));
    }
    // The body's top is from this frame, while headPosition is still last frame's, as FollowTarget
    // moves it later.
    const float d = Vector3::Distance(bodyTop, headPosition);
    headDistance = Mathf::Lerp(headDistance, d, 3.0f * dt);
    growing_head_local::Squash(s, growing_head_local::Sample(distanceSquashCurve, d));
    // While the timer runs, the phase counts on past the end of the cycle; when it stops, the
    // phase is folded back into one cycle, so 0.9 with a length of 0.4 becomes 0.1. From there it
    // runs at 10 per second to the end of the cycle and rests there.
    if (mouthCycleTimer > 0.0f)
    {
        mouthCycleTimer -= dt;
        mouthPhase += dt;
        if (mouthCycleTimer <= 0.0f && mouthCycleLength > 0.0f)
            mouthPhase = std::fmod(mouthPhase, mouthCycleLength);
    }
    else
        mouthPhase = Mathf::MoveTowards(mouthPhase, mouthCycleLength, 10.0f * dt);
    growing_head_local::Squash(s, growing_head_local::Sample(mouthCycleCurve, mouthPhase));
    return s;
}

void GrowingHeadModule::UpdateMouthAndClips(float dt)
{
    // The mouth opens while a pulse is running and no stage change is in progress. UpdateChew has
    // already counted the pulse down for this frame.
    const float target = pulseTimer > 0.0f && stageTimer < 0.0f ? 1.0f : 0.0f;
    openAmount = Mathf::Lerp(openAmount, target, 10.0f * dt);
    if (openAmount > 0.01f && stage == 1)
    {
        ToyCharacterSounds* own = Required(component)->soundSet;
        openLoop = SoundPlayLoop(own ? own->openLoop : nullptr, openLoop, 0.0f);
    }
    StagePart* part = CurrentPart();
    if (!part)
        return;
    // The open clip replaces the idle clip alone, so a touch or grow clip still playing is not cut
    // off. Once openness is back at 0.25 or less, the open clip gives way to idle again.
    if (openAmount > 0.25f && stageTimer < 0.0f)
    {
        if (ClipPlaying(part->idleClip))
            CrossFadeTo(part->openClip, 0.15f);
    }
    else if (openAmount <= 0.25f && ClipPlaying(part->openClip))
        CrossFadeTo(part->idleClip, 0.15f);
}

// Tilts the head with a damped spring on its up vector, so it lags behind and swings a little when
// the head is moved.
void GrowingHeadModule::UpdateLean(float dt)
{
    const Vector3 n = Required(Required(Required(component)->points)->firstPoints)->neckBase->get_position();
    const Vector3 v = n - headPosition;
    // How far the head hangs out sideways, counted fully when it is level with the neck base or
    // lower and not at all once it is 1 unit or more above it.
    const float m = Vector3::Magnitude(Vector3{v.x, 0.0f, v.z}) * Mathf::Lerp(1.0f, 0.0f, -v.y);
    // The up direction points from a pivot near the body's top to the head. With m = 0 the pivot
    // lies 1 unit below the top, which keeps a resting head upright; with m = 1 it lies 1 unit
    // above, so a head pulled out low tips over.
    const Vector3 goal = headPosition - (bodyTop + Vector3{0.0f, 2.0f * m - 1.0f, 0.0f});
    leanStiffness = 500.0f;
    leanDamping = 20.0f;
    // The cap at 1 lets a long frame stop the movement but not reverse it: at a damping of 20, a
    // frame of 0.1 seconds would otherwise remove twice the speed. The limits below likewise bound
    // the pull, the speed and the step of one frame.
    leanVelocity = leanVelocity - leanVelocity * std::min(1.0f, leanDamping * dt);
    leanVelocity = leanVelocity + (goal - leanOffset) * std::min(leanStiffness * dt, 20.0f);
    leanVelocity = Vector3::ClampMagnitude(leanVelocity, 20.0f);
    leanOffset = leanOffset + Vector3::ClampMagnitude(leanVelocity * dt, 1.0f);
    const float sway = growing_head_local::Sample(chewSwayCurve, chewValue) * openAmount + growing_head_local::Sample(swayCurve, growing_head_local::Now());
    // The look direction is fixed, so the lean and the sway roll the head from side to side while
    // it keeps facing the same way.
    Required(headTransform)->set_rotation(Quaternion::LookRotation(Vector3::get_forward(), leanOffset + Vector3{sway, 0.0f, 0.0f}));
}

// Turns the point the head is pulled toward into one the neck can reach, measured from the body's
// top. On the way it updates the stretch state that drives the wobble, the loop sound and the
// release sound.
Vector3 GrowingHeadModule::Stretch(Vector3 target, float extra, float dt)
{
    const Vector3 v = target - bodyTop;
    const float t = Vector3::Magnitude(v) + extra;
    stretchRatio = maxStretch > 0.0f ? t / maxStretch : 0.0f;
    overStretch = Mathf::Lerp(overStretch, stretchRatio >= 1.0f ? 1.0f : 0.0f, 10.0f * dt);
    // The gain is 0.5 up to full length, 1 at one unit beyond it and 1.5 from two units on, so the
    // wobble gets faster and larger the harder the pull.
    stretchGain = Mathf::Lerp(0.5f, 1.5f, (t - maxStretch) * 0.5f);
    stretchPhase += dt * stretchGain;
    const float k = growing_head_local::Sample(stretchWobbleCurve, stretchPhase) * stretchGain * overStretch;
    if (stretchRatio > 1.5f)
    {
        // Past a ratio of 1.5 the phase starts from 0 and moves by this step on top of the one
        // above. At a gain of 1.5 that is 2.5 per second, so the loop sound is asked for during
        // about 1.2 seconds. Back at 1.5 or less the phase returns to -1, which readies the next
        // long pull.
        stretchPhase = std::max(stretchPhase, 0.0f) + dt;
        if (stretchPhase < 3.0f)
        {
            LevelSoundLibrary* library = Library();
            stretchLoop = SoundPlayLoopFaded(library ? library->headStretchLoop : nullptr, stretchLoop, 0.0f,
                                             Mathf::Lerp(0.5f, 1.0f, stretchRatio * 0.5f), kSoundNeutralPitch);
        }
    }
    else
        stretchPhase = -1.0f;
    // The length comes from the curve and not from the finger's distance, so the neck can resist
    // more as it gets longer; the wobble is added on top.
    const float h = k + growing_head_local::Sample(stretchCurve, t);
    const Vector3 n = Vector3::NormalizeVector(v);
    // Height has its own curve. The first limit given to SoftClamp is -0.9 for a pull straight
    // down and rises to -0.35 once the finger is 0.45 or more to the side.
    const float lift = SoftClamp(growing_head_local::Sample(stretchLiftCurve, v.y), Mathf::Lerp(0.0f, 0.55f, (std::fabs(v.x) - 0.15f) / 0.3f) - 0.9f, 2.0f, 0.5f);
    return bodyTop + Vector3{n.x * h, lift, n.z * h};
}

// Moves the head with a damped spring toward a goal that depends on the touch. It needs Stretch's
// inputs from this frame, so bodyTop must be set before the call.
void GrowingHeadModule::FollowTarget(float dt)
{
    float stiffness = 1000.0f, damping = 20.0f;
    // UpdateHead has just put the transform on top of the body, so without a touch this is the
    // rest position the spring returns to.
    Vector3 goal = Required(headTransform)->get_position();
    if (heldTouch)
    {
        const Vector3 p = TouchPointOnPlane(heldTouch);
        // The goal lies half a unit above the finger, and the held spring is softer and more
        // damped than the free one.
        goal = Stretch(Vector3{p.x, p.y + 0.5f, p.z}, 0.0f, dt);
        stiffness = 500.0f;
        damping = 50.0f;
    }
    else if (releaseTimer > 0.0f)
    {
        // After a tap or swipe the extra length grows by 4 units per second, so 0.25 seconds add 1
        // unit. The elapsed time goes back to 0 on the last frame, ready for the next release.
        releaseTimer -= dt;
        if (releaseTimer <= 0.0f)
            releaseElapsed = 0.0f;
        else
            releaseElapsed += dt;
        goal = Stretch(goal, Mathf::Lerp(0.0f, 4.0f, releaseElapsed), dt);
        stiffness = 500.0f;
        damping = 50.0f;
    }
    else
    {
        stretchRatio = 0.0f;
        // An overStretch above 0.5 means the neck was pulled to its limit for a moment. Clearing
        // it here makes the release sound play once per pull; the last stage stays silent.
        if (overStretch > 0.5f)
        {
            overStretch = 0.0f;
            if (stage != 5)
                PlayRoom(&LevelSoundLibrary::headStretchRelease);
        }
    }
    // A long frame must not throw the spring past its goal.
    const float step = std::min(1.0f / 30.0f, dt);
    headVelocity = headVelocity - headVelocity * std::min(1.0f, damping * step);
    headVelocity = headVelocity + (goal - headPosition) * (stiffness * step);
    headVelocity = Vector3::ClampMagnitude(headVelocity, 100.0f);
    headPosition = headPosition + Vector3::ClampMagnitude(headVelocity * step, 1.0f);
    // The chewing offset goes into the shown position and not into headPosition, so the spring
    // does not react to it and it cannot build up.
    const Vector2 offset = growing_head_local::Sample(chewOffsetCurve, chewValue);
    headTransform->set_position(headPosition + Vector3{offset.x * openAmount, offset.y * openAmount, 0.0f});
}

// The frame's work, in an order its parts depend on: body height before bodyTop, bodyTop before
// the head's scale, lean and spring, and the neck after the head has reached its final place.
void GrowingHeadModule::UpdateHead()
{
    const float dt = growing_head_local::Dt();
    if (sinceStart >= 0.0f)
        sinceStart += dt;
    if (bobTimer >= 0.0f)
    {
        const float before = bobTimer;
        bobTimer += dt;
        // Comparing the time before and after the step catches the crossing of 0.9 exactly once,
        // whatever the frame length.
        if (before < 0.9f && bobTimer >= 0.9f)
            Gulp();
    }
    if (gulpTimer >= 0.0f)
    {
        gulpTimer += dt;
        // The goal is read at 0 for stage 1, 0.25 for stage 2 and so on up to 1 for stage 5. On
        // the last stage the value creeps there 25 times more slowly.
        gulpValue = Mathf::Lerp(gulpValue, growing_head_local::Sample(gulpValueCurve, (stage - 1) * 0.25f), dt * (stage == 5 ? 0.2f : 5.0f));
    }
    for (int32_t i = 0; wobbleGroups && i < wobbleGroups.Count(); ++i)
        wobbleGroups.At(i)->UpdateGroup();
    Required(wobbleMaterial)->SetFloatID(gulpPropertyId, gulpValue);

    const Vector3 anchor = Required(component)->SpawnPoint()->get_position();
    // Maps stages 2 to 5 onto 0, 1/3, 2/3 and 1, the scale on which the height and width curves
    // are laid out.
    const float s = (stage - 2) / 3.0f;
    const float y = BodyHeight(anchor, s, dt);
    Transform* body = Required(bodyTransform);
    body->set_position(Vector3{anchor.x, y, anchor.z});
    // A filling head widens toward its next stage: at stage 3 with fillA at 0.5 the curve is read
    // at 1/3 + 1/6 = 0.5. The extra goes to x and z, leaving the height scale alone.
    const float w = growing_head_local::Sample(bodyWidthCurve, sinceStart) + growing_head_local::Sample(Required(neckChain)->stageWidthCurve, s + fillA / 3.0f);
    body->set_localScale(bodyRestScale + Vector3{w, 0.0f, w});
    Required(bodyMaterial)->SetFloatID(heightPropertyId, y);
    UpdateChew(dt);

    bodyTop = Vector3{anchor.x, y, anchor.z};
    // This must come before FollowTarget, which reads the transform's position as its rest goal.
    Required(headTransform)->set_position(bodyTop);
    headTransform->set_localScale(HeadScale(dt));
    UpdateLean(dt);
    FollowTarget(dt);

    // The first link follows the head's transform, so the chain is moved after the head has been
    // placed, leaned and offset.
    neckChain->UpdateChain();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    PoppingToy* toy = content->playArea ? content->playArea->popToyB : nullptr;
    // Without a live toy the material keeps the last position it was given.
    if (growing_head_local::Alive(toy))
    {
        const Vector3 p = Transform::Of(toy)->get_position();
        Required(chainMaterial)->SetVectorID(targetPropertyId, VelmoEngine::Vector4{p.x, p.y, p.z, 0.0f});
    }
    // Filling moves the head on from stage 2 upward, and not while a transition is still running.
    if (stage >= 2 && stageTimer < 0.0f)
    {
        // With both fills above 0.8 the chewing pulse is renewed at full strength each frame, so
        // the head chews steadily as it nears the next stage. Both must reach 1 to step on, and
        // NextStage empties them, so one filling gives one step.
        if (fillB > 0.8f && fillA > 0.8f)
        {
            pulseTimer = 0.05f;
            pulseAmount = 1.0f;
        }
        if (fillB >= 1.0f && fillA >= 1.0f)
            NextStage();
    }
}

void GrowingHeadModule::OnUpdateHook()
{
    OwnerComponentModule2<ToyActivity>::OnUpdateHook();
    UpdateHead();
}

// Describes the classes and their members to the managed runtime. The head class is created before
// the neck and the wobble groups because they have a field of its type, and its own members are
// added afterwards, when those classes exist.
void RegisterGrowingHeadClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks state that is built or changed while running, so it is not stored with the settings.
    // Fields registered without it are the authored settings.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ToyCharacterSounds, VelmoEngine::ScriptableObject>(image, "", "ToyCharacterSounds")
        .Field("stageSound", &ToyCharacterSounds::stageSound)
        .Field("openLoop", &ToyCharacterSounds::openLoop)
        .Field("chewLoop", &ToyCharacterSounds::chewLoop);
    XentraClassBuilder<TransformSnapshot, XentraObject>(image, "ActivityRoom", "TransformSnapshot", serializable)
        .Field("target", &TransformSnapshot::target)
        .Field("localPosition", &TransformSnapshot::localPosition)
        .Field("localScale", &TransformSnapshot::localScale)
        .Field("localRotation", &TransformSnapshot::localRotation)
        .Method("Lerp", &TransformSnapshot::Lerp);
    XentraClassBuilder<BlendShapeSnapshot, XentraObject>(image, "", "BlendShapeSnapshot", serializable)
        .Field("renderers", &BlendShapeSnapshot::renderers)
        .Field("weights", &BlendShapeSnapshot::weights)
        .Method("Lerp", &BlendShapeSnapshot::Lerp);
    XentraClassBuilder<StagePart, XentraObject>(image, "", "StagePart", serializable)
        .Field("part", &StagePart::part)
        .Field("growClip", &StagePart::growClip)
        .Field("idleClip", &StagePart::idleClip)
        .Field("touchClip", &StagePart::touchClip)
        .Field("openClip", &StagePart::openClip)
        .Field("poseRootA", &StagePart::poseRootA)
        .Field("poseRootB", &StagePart::poseRootB)
        .Field("mouthHalfSize", &StagePart::mouthHalfSize)
        .Field("mouthHeight", &StagePart::mouthHeight)
        .Field("minScale", &StagePart::minScale)
        .Field("blendSnapshots", &StagePart::blendSnapshots, hidden)
        .Field("transformSnapshots", &StagePart::transformSnapshots, hidden)
        .Field("restLocalPosition", &StagePart::restLocalPosition, hidden)
        .Field("restLocalScale", &StagePart::restLocalScale, hidden)
        .Field("restLocalRotation", &StagePart::restLocalRotation, hidden)
        .Constructor(&StagePart::Ctor)
        .Method("Capture", &StagePart::Capture)
        .Method("Blend", &StagePart::Blend);
    // Links and wobble items are created by their owners' SetUp, so unlike the parts and groups
    // they are registered without the serializable flag.
    XentraClassBuilder<ChainLink, XentraObject>(image, "", "ChainLink")
        .Field("link", &ChainLink::link)
        .Field("parent", &ChainLink::parent)
        .Field("localPosition", &ChainLink::localPosition)
        .Field("localRotation", &ChainLink::localRotation)
        .Field("characterPosition", &ChainLink::characterPosition)
        .Field("restPosition", &ChainLink::restPosition)
        .Field("restRotation", &ChainLink::restRotation)
        .Field("characterRotation", &ChainLink::characterRotation)
        .Field("heightFraction", &ChainLink::heightFraction);
    XentraClassBuilder<WobbleItem, XentraObject>(image, "", "WobbleItem")
        .Field("parent", &WobbleItem::parent)
        .Field("target", &WobbleItem::target)
        .Field("scale", &WobbleItem::scale)
        .Field("speed", &WobbleItem::speed)
        .Field("localOffset", &WobbleItem::localOffset);
    XentraClassBuilder<HandAnchor, XentraObject>(image, "", "HandAnchor", serializable)
        .Field("anchor", &HandAnchor::anchor)
        .Field("id", &HandAnchor::id);
    XentraClassBuilder<ChainRendererGroup, XentraObject>(image, "", "ChainRendererGroup", serializable)
        .Field("root", &ChainRendererGroup::root)
        .Field("renderers", &ChainRendererGroup::renderers, hidden);
    // The chain and the groups name the head, the head names them.
    XentraClass* head = XentraClassBuilder<GrowingHeadModule, OwnerComponentModule2<ToyActivity>>(image, "", "GrowingHeadModule", serializable);
    XentraClassBuilder<NeckChain, XentraObject>(image, "", "NeckChain", serializable)
        .Field("root", &NeckChain::root)
        .Field("blendCurve", &NeckChain::blendCurve)
        .Field("followCurve", &NeckChain::followCurve)
        .Field("stageWidthCurve", &NeckChain::stageWidthCurve)
        .Field("head", &NeckChain::head, hidden)
        .Field("links", &NeckChain::links, hidden)
        .Field("character", &NeckChain::character, hidden)
        .Method("SetUp", &NeckChain::SetUp)
        .Method("UpdateChain", &NeckChain::UpdateChain);
    XentraClassBuilder<WobbleGroup, XentraObject>(image, "", "WobbleGroup", serializable)
        .Field("root", &WobbleGroup::root)
        .Field("phase", &WobbleGroup::phase)
        .Field("items", &WobbleGroup::items, hidden)
        .Field("head", &WobbleGroup::head, hidden)
        .Method("SetUp", &WobbleGroup::SetUp)
        .Method("UpdateGroup", &WobbleGroup::UpdateGroup);
    using H = GrowingHeadModule;
    // Continues the class created above. The materials are plain settings here, although SetUp
    // replaces two of them with copies at run time.
    XentraClassBuilder<H>(head)
        .Field("headTransform", &H::headTransform)
        .Field("bodyTransform", &H::bodyTransform)
        .Field("bodyRenderer", &H::bodyRenderer)
        .Field("neckChain", &H::neckChain)
        .Field("headRestScale", &H::headRestScale, hidden)
        .Field("bodyRestScale", &H::bodyRestScale, hidden)
        .Field("leanOffset", &H::leanOffset, hidden)
        .Field("leanStiffness", &H::leanStiffness, hidden)
        .Field("leanDamping", &H::leanDamping, hidden)
        .Field("leanVelocity", &H::leanVelocity, hidden)
        .Field("bodyTop", &H::bodyTop, hidden)
        .Field("animation", &H::animation)
        .Field("stages", &H::stages)
        .Field("stageGrowCurve", &H::stageGrowCurve)
        .Field("stageShrinkCurve", &H::stageShrinkCurve)
        .Field("stageBlendCurve", &H::stageBlendCurve)
        .Field("stageTimer", &H::stageTimer, hidden)
        .Field("stageDuration", &H::stageDuration, hidden)
        .Field("handAnchors", &H::handAnchors)
        .Field("wobbleCurve", &H::wobbleCurve)
        .Field("gulpValueCurve", &H::gulpValueCurve)
        .Field("wobbleGroups", &H::wobbleGroups)
        .Field("wobbleMaterial", &H::wobbleMaterial)
        .Field("gulpTimer", &H::gulpTimer, hidden)
        .Field("gulpValue", &H::gulpValue, hidden)
        .Field("gulpPropertyId", &H::gulpPropertyId, hidden)
        .Field("chainMaterial", &H::chainMaterial)
        .Field("chainRendererGroups", &H::chainRendererGroups)
        .Field("targetPropertyId", &H::targetPropertyId, hidden)
        .Field("openSquashCurve", &H::openSquashCurve)
        .Field("chewSwayCurve", &H::chewSwayCurve)
        .Field("chewOffsetCurve", &H::chewOffsetCurve)
        .Field("openAmount", &H::openAmount, hidden)
        .Field("bodyHeightCurve", &H::bodyHeightCurve)
        .Field("bodyWidthCurve", &H::bodyWidthCurve)
        .Field("startSquashCurve", &H::startSquashCurve)
        .Field("sinceStart", &H::sinceStart, hidden)
        .Field("bobCurveA", &H::bobCurveA)
        .Field("bobCurveB", &H::bobCurveB)
        .Field("bobTimer", &H::bobTimer, hidden)
        .Field("swayCurve", &H::swayCurve)
        .Field("stageHeightCurve", &H::stageHeightCurve)
        .Field("fillHeightCurve", &H::fillHeightCurve)
        .Field("riseCurve", &H::riseCurve)
        .Field("riseTimer", &H::riseTimer, hidden)
        .Field("riseEndTime", &H::riseEndTime, hidden)
        .Field("mouthCycleCurve", &H::mouthCycleCurve)
        .Field("mouthPhase", &H::mouthPhase, hidden)
        .Field("mouthCycleLength", &H::mouthCycleLength, hidden)
        .Field("mouthCycleTimer", &H::mouthCycleTimer, hidden)
        .Field("stretchCurve", &H::stretchCurve)
        .Field("stretchLiftCurve", &H::stretchLiftCurve)
        .Field("distanceSquashCurve", &H::distanceSquashCurve)
        .Field("touchPulseCurve", &H::touchPulseCurve)
        .Field("stretchWobbleCurve", &H::stretchWobbleCurve)
        .Field("touchPulseTimer", &H::touchPulseTimer, hidden)
        .Field("touchPulseDuration", &H::touchPulseDuration, hidden)
        .Field("headDistance", &H::headDistance, hidden)
        .Field("maxStretch", &H::maxStretch, hidden)
        .Field("overStretch", &H::overStretch, hidden)
        .Field("stretchGain", &H::stretchGain, hidden)
        .Field("stretchPhase", &H::stretchPhase, hidden)
        .Field("stretchRatio", &H::stretchRatio, hidden)
        .Field("heldTouch", &H::heldTouch, hidden)
        .Field("releaseTimer", &H::releaseTimer, hidden)
        .Field("releaseElapsed", &H::releaseElapsed, hidden)
        .Field("stage", &H::stage, hidden)
        .Field("bodyMaterial", &H::bodyMaterial, hidden)
        .Field("heightPropertyId", &H::heightPropertyId, hidden)
        .Field("chewPropertyId", &H::chewPropertyId, hidden)
        .Field("chewValue", &H::chewValue, hidden)
        .Field("pulseTimer", &H::pulseTimer, hidden)
        .Field("pulseAmount", &H::pulseAmount, hidden)
        .Field("headPosition", &H::headPosition, hidden)
        .Field("headVelocity", &H::headVelocity, hidden)
        .Field("fillA", &H::fillA, hidden)
        .Field("fillB", &H::fillB, hidden)
        .Field("lastFillA", &H::lastFillA, hidden)
        .Field("fillDropPlayed", &H::fillDropPlayed, hidden)
        .Field("openLoop", &H::openLoop, hidden)
        .Field("chewLoop", &H::chewLoop, hidden)
        .Field("stretchLoop", &H::stretchLoop, hidden)
        .Field("itemTray", &H::itemTray, hidden)
        .Field("releaseSoundEnabled", &H::releaseSoundEnabled, hidden)
        .Field("response", &H::response, hidden)
        .Field("previousPart", &H::previousPart, hidden)
        .Constructor(&H::Ctor)
        .Method("OnBeginHook", &H::OnBeginHook, slot)
        .Method("OnUpdateHook", &H::OnUpdateHook, slot)
        .Method("OnActivityEnded", &H::OnActivityEnded, slot)
        .Method("OnTouchBegan", &H::OnTouchBegan, slot)
        .Method("OnTouchEnded", &H::OnTouchEnded, slot)
        .Method("SetUp", &H::SetUp)
        .Method("ResetHead", &H::ResetHead)
        .Method("SetVisible", &H::SetVisible)
        .Method("NextStage", &H::NextStage)
        .Method("JumpToFinal", &H::JumpToFinal)
        .Method("StartChewPulse", &H::StartChewPulse)
        .Method("SetResponse", &H::SetResponse)
        .Method("ResetResponse", &H::ResetResponse)
        .Method("Gulp", &H::Gulp)
        .Method("StartRise", &H::StartRise)
        .Method("FindAnchor", &H::FindAnchor)
        .Method("IsStarted", &H::IsStarted)
        .Method("IsFinalAndSettled", &H::IsFinalAndSettled)
        .Method("StageIndex", &H::StageIndex)
        .Method("GetStretchRatio", &H::GetStretchRatio)
        .Method("IsReleasing", &H::IsReleasing)
        .Method("IsInMouthZone", &H::IsInMouthZone)
        .Method("TouchHitsBody", &H::TouchHitsBody)
        .Method("ReleaseTouchSilently", &H::ReleaseTouchSilently);
}
} // namespace Game
