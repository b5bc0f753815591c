/*
 * Turns touches on the box into handle pulls, a moving shader vector and material swaps. The touch
 * module adopts unclaimed touches, tells the box as they begin, move and end, and pokes the
 * material module with the touch centre while it holds any. The handles module gives a new touch
 * the nearest free handle, steers that handle's joint to the finger and reports offsets and
 * motions to its callers. The material module chases the poked point with damped acceleration and
 * sends it to the shader with a pulse strength. It also swaps materials on creatures as they enter
 * the box and puts them back as they leave.
 */
#include "Managed/Game/ToyRoom/CreatureBox/BoxModules.h"

#include <algorithm>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Renderer;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;
using VelmoEngine::Vector4;

// ---- touches -----------------------------------------------------------------------------

void BoxTouchModule::OnBeginHook()
{
    CreatureModule::OnBeginHook();
    heldTouches = NewList<TouchRecord*>();
    // Allocated once and reused for each touch report, which is why OnTouches caps its count at
    // the capacity.
    touchPoints = XentraArrayRef<Vector3>{xentra_array_new(XentraClassOf<Vector3>::Get(), kPointCapacity)};
    // The handler is bound by name, so this string must match the method name given at
    // registration.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(1) - 1);
    // The plane is fixed here, through the box's position at this moment and facing along the
    // world's forward axis.
    boxPlane.Ctor(Vector3::get_forward(), Required(ownerTransform)->get_position());
}

void BoxTouchModule::OnUpdateHook()
{
    CreatureModule::OnUpdateHook();
    const bool touched = HasTouches();
    // The poke has to be repeated while a touch is held, because the material module clears its
    // flag on every update.
    if (touched)
        Required(Box()->materialModule)->Poke(touchCentre.x, touchCentre.y, touchCentre.z);
    // Closes a share of the gap that grows with the frame time: at 0.02 s it is 20 percent, so a
    // fresh touch takes the blend from 0 to 0.2 and then to 0.36.
    touchBlend = Mathf::Lerp(touchBlend, touched ? 1.0f : 0.0f, Time::get_deltaTime() * 10.0f);
}

bool BoxTouchModule::HasTouches() { return Required(heldTouches.Get())->size > 0; }

// Works in three passes: adopt new touches, notify about the held ones, then measure the touch
// points. Disabling touches on the box stops adoption only; touches already held still run to
// their end, so the listeners hear of the release.
void BoxTouchModule::OnTouches(XentraList* touchList)
{
    XentraListRef<TouchRecord*> touches{Required(touchList)};
    CreatureBox* box = Box();
    if (box->touchEnabled)
        for (int32_t i = 0; i < touches.Count(); ++i)
        {
            TouchRecord* r = touches.At(i);
            // A touch can be adopted only in its began phase. One that was claimed elsewhere, or
            // that began while touches were disabled, is not picked up later in its life.
            if (r->phase == TouchRecord::kBegan && !r->claimed)
                ListAdd(heldTouches, r);
        }
    // Newest first: within a frame the listeners see the touches in reverse
    // order of adoption.
    for (int32_t n = heldTouches.Count() - 1; n >= 0; --n)
    {
        // Walking downwards also means that removing entry n does not shift the entries still to
        // be visited.
        TouchRecord* s = heldTouches.At(n);
        if (s->phase == TouchRecord::kHeld)
            box->NotifyTouchMoved(s);
        else if (s->phase == TouchRecord::kBegan)
        {
            box->NotifyTouchBegan(s);
            // Read after the notification, since a listener may claim the touch during it. The
            // lift branch consults this flag before it tests for a flick.
            beganClaimed = s->claimed;
        }
        else
        {
            // Any phase other than began or held lands here. The touch leaves the list before the
            // listeners hear of its end, so HasTouches no longer counts it when they run.
            ListRemoveAt(heldTouches, n);
            if (!beganClaimed)
                CheckFlick(s);
            box->NotifyTouchEnded(s);
            NotifyTapped(s);
        }
    }
    // The device reports no more fingers than the buffer holds; any beyond
    // it are left out of the points (and of their centre).
    touchCentre = Vector3{};
    // The points come from all reported touches, whether or not the box adopted them.
    const int32_t count = std::min<int32_t>(touches.Count(), kPointCapacity);
    for (int32_t i = 0; i < count; ++i)
    {
        VelmoEngine::Ray ray = TouchToWorldRay(touches.At(i));
        float distance = 0.0f;
        boxPlane.Raycast(ray, &distance);
        touchPoints.Data()[i] = ray.GetPoint(distance);
        touchCentre = touchCentre + touchPoints.Data()[i];
    }
    // With no touches the centre stays at the zero set above, and the division by zero is avoided.
    if (count > 0)
        touchCentre = touchCentre / static_cast<float>(count);
}

// Every lifted touch reaches the modules' tap hook (the animator's
// reaction tells taps from the rest).
void BoxTouchModule::NotifyTapped(TouchRecord* touch)
{
    XentraListRef<BehaviourModule*> all = Box()->modules;
    for (int32_t i = 0; i < all.Count(); ++i)
    {
        BehaviourModule* m = all.At(i);
        // The list is typed for the base class, so the type check must come before this static
        // cast; null entries and other kinds of module are passed over.
        if (m && xentra_object_isinst(m, XentraClassBinding<CreatureModule>::klass))
            static_cast<CreatureModule*>(m)->OnTapped(touch);
    }
}

bool BoxTouchModule::CheckFlick(TouchRecord* touch)
{
    Required(touch);
    const float k = TouchPointsPerPixel();
    const float dt = Time::get_deltaTime();
    // Speed over the last frame, in scaled points per second. With k at 0.5, a rise of 20 pixels
    // in 0.02 s gives 500.
    const float vy = k * (touch->position.y - touch->previousPosition.y) / dt;
    const float vx = k * (touch->position.x - touch->previousPosition.x) / dt;
    const bool vertical = TouchIsVerticalSwipe(touch);
    // A swipe that is vertical and not also horizontal counts at any speed. Otherwise the upward
    // speed must exceed 300 and vx must stay below twice that speed: with vy at 500, vx must be
    // under 1000.
    const bool flick = vertical && !TouchIsHorizontalSwipe(touch) ? true : (vy > 300.0f && vx < 2.0f * vy);
    if (!flick)
        return false;
    ToyRoomContent* room = Required(ToyRoomView());
    Required(room->Mechanism())->Trigger();
    return true;
}

// ---- grab handles ------------------------------------------------------------------------

GrabHandle* GrabHandle::New(Transform* t)
{
    GrabHandle* h = xentra_new<GrabHandle>();
    if (!h)
        xentra_raise_out_of_memory();
    h->transform = Required(t);
    h->joint = VelmoEngine::Generic::GetComponent<VelmoEngine::TargetJoint2D>(static_cast<VelmoEngine::Component*>(t));
    // GetOffset measures from this point, so the handle must be at rest when it is wrapped.
    h->restPosition = t->get_position();
    return h;
}

// Reads the transform live, so it can be newer than the position and lastOffset that Track
// sampled.
Vector3 GrabHandle::GetOffset() { return Required(transform)->get_position() - restPosition; }

// Meant to run once per frame: motion is the difference between two successive samples, so a
// second call in the same frame would bring it to zero.
void GrabHandle::Track()
{
    const Vector3 o = GetOffset();
    position = transform->get_position();
    // Old minus new, so the vector points against the travel: an x offset going from 1 to 1.5
    // gives -0.5. It is a distance per frame, not per second.
    motion = lastOffset - o;
    motionSize = motion.get_magnitude();
    lastOffset = o;
}

void GrabHandle::FollowTouch()
{
    if (!touch)
        return;
    // The finger is projected at the handle's rest depth, because the 2D joint takes only x and y
    // as its target.
    const Vector3 p = TouchToWorldPointAtZ(touch, restPosition.z);
    Required(joint)->set_target(VelmoEngine::Vector2{p.x, p.y});
}

void GrabHandle::Grab(TouchRecord* record)
{
    touch = record;
    // The joint is enabled for the length of the hold only; Release switches it off again, so it
    // stops pulling towards the last target.
    Required(joint)->set_enabled(true);
    // Lets GetLeadHandle prefer the most recent grab.
    grabTime = Time::get_time();
}

void GrabHandle::Release()
{
    touch = nullptr;
    Required(joint)->set_enabled(false);
}

// Builds one handle per transform, at the same index. The transform array must exist, or a null
// reference is raised; an empty one is accepted and leaves the module with no handles.
void BoxGrabHandlesModule::OnAttachHook()
{
    CreatureModule::OnAttachHook();
    if (!handleTransforms)
        RaiseNullReference();
    handles = XentraArrayRef<GrabHandle*>{xentra_array_new(XentraClassBinding<GrabHandle>::klass, handleTransforms.Length())};
    for (uint32_t i = 0; i < handleTransforms.Length(); ++i)
        handles.Data()[i] = GrabHandle::New(handleTransforms.Data()[i]);
}

void BoxGrabHandlesModule::OnBeginHook() { CreatureModule::OnBeginHook(); }

void BoxGrabHandlesModule::OnUpdateHook()
{
    CreatureModule::OnUpdateHook();
    for (uint32_t i = 0; i < handles.Length(); ++i)
        handles.Data()[i]->Track();
}

void BoxGrabHandlesModule::DriveJoints()
{
    for (uint32_t i = 0; i < handles.Length(); ++i)
        handles.Data()[i]->FollowTouch();
}

// When all handles are taken the search returns null and the touch grabs nothing.
void BoxGrabHandlesModule::OnTouchBegan(TouchRecord* touch)
{
    if (GrabHandle* h = FindNearestFreeHandle(touch))
        h->Grab(touch);
}

void BoxGrabHandlesModule::OnTouchEnded(TouchRecord* touch)
{
    // Matched by the record itself, so the end of a touch that never got a handle changes nothing.
    for (uint32_t i = 0; i < handles.Length(); ++i)
        if (handles.Data()[i]->touch == touch)
            handles.Data()[i]->Release();
}

// Compares positions with the point where the touch ray meets the box's plane. The plane is built
// anew from the current box position, and the handle positions are those last sampled by Track.
// Returns null when no handle is free.
GrabHandle* BoxGrabHandlesModule::FindNearestFreeHandle(TouchRecord* touch)
{
    VelmoEngine::Ray ray = TouchToWorldRay(Required(touch));
    VelmoEngine::Plane plane = {};
    plane.Ctor(Vector3::get_forward(), Required(ownerTransform)->get_position());
    float distance = 0.0f;
    plane.Raycast(ray, &distance);
    const Vector3 q = ray.GetPoint(distance);
    GrabHandle* best = nullptr;
    float bestDistance = 3.4028235e38f;
    for (uint32_t i = 0; i < handles.Length(); ++i)
    {
        GrabHandle* h = handles.Data()[i];
        if (h->touch)
            continue;
        // Squared distances order the same way as distances and save the square root. The strict
        // comparison leaves a tie with the lower index.
        const float s = Vector3::SqrMagnitude(h->position - q);
        if (s < bestDistance)
        {
            best = h;
            bestDistance = s;
        }
    }
    return best;
}

// Picks among held handles only and returns null when there are none.
GrabHandle* BoxGrabHandlesModule::GetLeadHandle()
{
    GrabHandle* lead = nullptr;
    for (uint32_t i = 0; i < handles.Length(); ++i)
    {
        GrabHandle* h = handles.Data()[i];
        if (!h->touch)
            continue;
        // A handle takes the lead by a later grab, or by moving more than 0.1 this frame and more
        // than the present lead. If the lead was grabbed at 2 s and moves 0.05, a handle grabbed
        // at 1 s that moves 0.3 replaces it.
        if (!lead || h->grabTime > lead->grabTime || (h->motionSize > 0.1f && h->motionSize > lead->motionSize))
            lead = h;
    }
    return lead;
}

Transform* BoxGrabHandlesModule::GetLeadHandleTransform()
{
    GrabHandle* lead = GetLeadHandle();
    return lead ? lead->transform : nullptr;
}

// Averages over all handles, held or not: one of four with a motion of 0.4 gives 0.1. Without
// handles the result is zero and not a division by zero.
Vector3 BoxGrabHandlesModule::GetMeanMotion()
{
    Vector3 sum{};
    const uint32_t n = handles.Length();
    for (uint32_t i = 0; i < n; ++i)
        sum = sum + handles.Data()[i]->motion;
    return n ? sum / static_cast<float>(n) : Vector3{};
}

Vector3 BoxGrabHandlesModule::GetMeanOffset()
{
    Vector3 sum{};
    const uint32_t n = handles.Length();
    // Offsets are read live here, while GetMeanMotion uses the values stored by Track.
    for (uint32_t i = 0; i < n; ++i)
        sum = sum + handles.Data()[i]->GetOffset();
    return n ? sum / static_cast<float>(n) : Vector3{};
}

Vector3 BoxGrabHandlesModule::GetGrabPoint() { return Required(ownerTransform)->get_position() + GetMeanOffset(); }

// ---- the material ------------------------------------------------------------------------

const char* const BoxMaterialModule::kVectorProperty = "_ChasePoint";

// With these defaults a steady chase settles at 250 / 9, about 28 units per second, well under the
// speed cap.
void BoxMaterialModule::Ctor()
{
    chaseAcceleration = 250.0f;
    chaseDamping = 9.0f;
    maxChaseSpeed = 300.0f;
    swapEntries = NewList<BoxMaterialSwapEntry*>();
}

void BoxMaterialModule::OnBeginHook()
{
    CreatureModule::OnBeginHook();
    // The name is resolved to an id once, so the update can set the vector without a string
    // lookup.
    vectorPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kVectorProperty));
    boxMaterial = Required(boxRenderer)->get_material();
    levelLink = Required(ToyRoomView())->Mechanism();
}

// The order matters: the target is limited first, the chase point then moves towards it, the
// strength is worked out from the poked flag, and only then is the result sent to the material.
void BoxMaterialModule::OnUpdateHook()
{
    CreatureModule::OnUpdateHook();
    Transform* box = Required(ownerTransform);
    const float dt = Time::get_deltaTime();
    const Vector3 p = box->get_position();
    const Vector3 d = targetPoint - p;
    Vector3 flat{d.x, d.y, 0.0f};
    // Keeps the target within a reach that the curve gives for its distance, and at the box's own
    // depth. With the target 4 units off and a curve value of 1.5 there, it is pulled in to 1.5.
    // The clamp never lengthens the distance. Without a new poke, the next frame starts from this
    // shortened target.
    targetPoint = p + Vector3::ClampMagnitude(flat, CurveEvaluate(reachCurve, flat.get_magnitude()));
    Vector3 e = targetPoint - chasePoint;
    // The share removed is capped at 1, so a long frame stops the point instead of reversing it: 9
    // times 0.2 s would otherwise take away 1.8 times the velocity.
    chaseVelocity = chaseVelocity - chaseVelocity * Mathf::Min(1.0f, chaseDamping * dt);
    // Acceleration is full from 2 units away and fades in proportion nearer in: at 1 unit it is
    // half, 125 with the default. The point thus eases into its target.
    chaseVelocity = chaseVelocity + e.get_normalized() * (chaseAcceleration * dt) * Mathf::Lerp(0.0f, 1.0f, e.get_magnitude() * 0.5f);
    chaseVelocity = Vector3::ClampMagnitude(chaseVelocity, maxChaseSpeed);
    chasePoint = chasePoint + chaseVelocity * dt;
    if (poked)
    {
        pulseTime += dt;
        decayTime = 0.0f;
        // The level is also kept in pulseAmplitude, so that the decay starts from wherever the
        // pulse had got to.
        amplitude = pulseAmplitude = CurveEvaluate(pulseCurve, pulseTime) * 0.8f;
    }
    else
    {
        amplitude = pulseAmplitude * CurveEvaluate(decayCurve, decayTime);
        // A negative time marks the pulse as over, which is how Poke recognises the start of a new
        // one.
        pulseTime = -1.0f;
        decayTime += dt;
    }
    // Cleared after use, so the pulse goes on only while Poke is called between updates; the first
    // update without a poke starts the decay.
    poked = false;
    // The shader gets the point in the box's local space, with the pulse strength in the fourth
    // component.
    const Vector3 q = box->InverseTransformPoint(chasePoint);
    Required(boxMaterial)->SetVectorID(vectorPropertyId, Vector4{q.x, q.y, q.z, amplitude});
}

// The first poke after a pause puts the chase point straight on the target with no speed, so it
// does not sweep in from the old place. Further pokes move only the target and let the chase
// follow.
void BoxMaterialModule::Poke(float x, float y, float z)
{
    targetPoint = Vector3{x, y, z};
    poked = true;
    if (pulseTime < 0.0f)
    {
        pulseTime = 0.0f;
        chasePoint = targetPoint;
        chaseVelocity = Vector3{};
    }
}

void BoxMaterialModule::OnCreatureAdded(SlimeMonster* slime) { ApplySwaps(slime); }
void BoxMaterialModule::OnCreatureRemoved(SlimeMonster* slime) { RestoreSwaps(slime); }

// True while the link's state flag is clear; once it is set, true only for a target index other
// than 0.
bool BoxMaterialModule::IsActive()
{
    LevelLinkBehaviour* link = Required(levelLink);
    if (!link->GetStateFlag())
        return true;
    return link->GetTargetIndex() != 0;
}

// Entries stay in the list after a creature leaves, so one that returns finds its earlier entry;
// null means it has not been added before.
BoxMaterialSwapEntry* BoxMaterialModule::FindEntry(VelmoEngine::Component* creature)
{
    for (int32_t i = 0; i < Required(swapEntries.Get())->size; ++i)
        if (Object::op_Equality(swapEntries.At(i)->swapCreature, creature))
            return swapEntries.At(i);
    return nullptr;
}

// Renderers are scanned only on the creature's first visit, while they still carry their source
// materials. Later visits replay the recorded pairs, so the recorded set does not change.
void BoxMaterialModule::ApplySwaps(VelmoEngine::Component* creature)
{
    BoxMaterialSwapEntry* entry = FindEntry(creature);
    if (!entry)
    {
        entry = xentra_new<BoxMaterialSwapEntry>();
        if (!entry)
            xentra_raise_out_of_memory();
        entry->swapCreature = creature;
        entry->renderers = NewList<Renderer*>();
        entry->swaps = NewList<BoxMaterialSwap*>();
        XentraArrayRef<Renderer*> found = VelmoEngine::Generic::GetComponentsInChildren<Renderer>(Required(creature));
        for (uint32_t i = 0; i < found.Length(); ++i)
        {
            Renderer* r = found.Data()[i];
            VelmoEngine::Material* shared = r->get_sharedMaterial();
            // Without a swap table the entry is still stored, with empty lists, and the creature's
            // renderers are left alone.
            for (int32_t s = 0; materialSwaps && s < materialSwaps.Count(); ++s)
            {
                BoxMaterialSwap* swap = materialSwaps.At(s);
                if (swap && Object::op_Equality(swap->source, shared))
                {
                    // The two lists run in parallel: the swap at an index belongs to the renderer
                    // at that index, so they must grow together.
                    ListAdd(entry->renderers, r);
                    ListAdd(entry->swaps, swap);
                    // The first matching swap wins, so a renderer is recorded at most once even if
                    // the table repeats a source.
                    break;
                }
            }
        }
        ListAdd(swapEntries, entry);
    }
    for (int32_t i = 0; i < entry->renderers.Count(); ++i)
    {
        BoxMaterialSwap* swap = entry->swaps.At(i);
        // A swap without a replacement means that the renderer is hidden while the creature is in
        // the box.
        if (Object::op_Implicit(swap->replacement))
            entry->renderers.At(i)->set_sharedMaterial(swap->replacement);
        else
            entry->renderers.At(i)->set_enabled(false);
    }
}

// Undoes ApplySwaps pair by pair and keeps the entry for the next visit. A creature without an
// entry is left as it is.
void BoxMaterialModule::RestoreSwaps(VelmoEngine::Component* creature)
{
    BoxMaterialSwapEntry* entry = FindEntry(creature);
    if (!entry)
        return;
    for (int32_t i = 0; i < entry->renderers.Count(); ++i)
    {
        BoxMaterialSwap* swap = entry->swaps.At(i);
        // The source can stand in for a saved original, because a renderer was recorded only when
        // its shared material equalled it. The test must mirror the one in ApplySwaps, so that
        // hidden renderers are shown again.
        if (Object::op_Implicit(swap->replacement))
            entry->renderers.At(i)->set_sharedMaterial(swap->source);
        else
            entry->renderers.At(i)->set_enabled(true);
    }
}

// ---- registration ----------------------------------------------------------------------------

void RegisterBoxModuleClasses(XentraImage* image)
{
    // Marks runtime state as private and not serialized; fields registered without it, such as the
    // curves and the swap table, keep the builder's default flags.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // Implemented by the handles and material modules; the touch module, which raises the touch
    // notifications, is registered without it.
    XentraClass* listener = XentraClassBinding<ICreatureBoxListener>::klass;
    using T = BoxTouchModule;
    XentraClassBuilder<T, CreatureModule>(image, "", "BoxTouchModule", serializable)
        .Field("heldTouches", &T::heldTouches, state)
        .Field("touchPoints", &T::touchPoints, state)
        .Field("touchCentre", &T::touchCentre, state)
        .Field("touchBlend", &T::touchBlend, state)
        .Field("boxPlane", &T::boxPlane, state)
        .Field("beganClaimed", &T::beganClaimed, state)
        .Method("get_TouchCentre", &T::get_TouchCentre)
        .Method("set_TouchCentre", &T::set_TouchCentre)
        .Method("get_TouchBlend", &T::get_TouchBlend)
        .Method("set_TouchBlend", &T::set_TouchBlend)
        .Method("OnBeginHook", &T::OnBeginHook, slot)
        .Method("OnUpdateHook", &T::OnUpdateHook, slot)
        .Method("HasTouches", &T::HasTouches)
        .Method("OnTouches", &T::OnTouches)
        .Method("NotifyTapped", &T::NotifyTapped)
        .Method("CheckFlick", &T::CheckFlick);
    XentraClassBuilder<GrabHandle, XentraObject>(image, "", "GrabHandle")
        .Field("transform", &GrabHandle::transform)
        .Field("restPosition", &GrabHandle::restPosition)
        .Field("position", &GrabHandle::position)
        .Field("joint", &GrabHandle::joint)
        .Field("touch", &GrabHandle::touch)
        .Field("grabTime", &GrabHandle::grabTime)
        .Field("lastOffset", &GrabHandle::lastOffset)
        .Field("motion", &GrabHandle::motion)
        .Field("motionSize", &GrabHandle::motionSize)
        .Method("GetOffset", &GrabHandle::GetOffset)
        .Method("GetMotion", &GrabHandle::GetMotion)
        .Method("GetMotionSize", &GrabHandle::GetMotionSize)
        .Method("IsHeld", &GrabHandle::IsHeld)
        .Method("Track", &GrabHandle::Track)
        .Method("FollowTouch", &GrabHandle::FollowTouch)
        .Method("Grab", &GrabHandle::Grab)
        .Method("Release", &GrabHandle::Release);
    using G = BoxGrabHandlesModule;
    XentraClassBuilder<G, CreatureModule>(image, "", "BoxGrabHandlesModule", serializable)
        .Implements(listener)
        .Field("handleTransforms", &G::handleTransforms)
        .Field("handles", &G::handles, state)
        .Method("OnAttachHook", &G::OnAttachHook, slot)
        .Method("OnBeginHook", &G::OnBeginHook, slot)
        .Method("OnUpdateHook", &G::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &G::OnUpdate2Hook, slot)
        .Method("OnTouchBegan", &G::OnTouchBegan, slot)
        .Method("OnTouchEnded", &G::OnTouchEnded, slot)
        .Method("DriveJoints", &G::DriveJoints)
        .Method("GetHandles", &G::GetHandles)
        .Method("GetLeadHandle", &G::GetLeadHandle)
        .Method("GetLeadHandleTransform", &G::GetLeadHandleTransform)
        .Method("GetMeanMotion", &G::GetMeanMotion)
        .Method("GetMeanOffset", &G::GetMeanOffset)
        .Method("GetGrabPoint", &G::GetGrabPoint)
        .Method("FindNearestFreeHandle", &G::FindNearestFreeHandle);
    XentraClassBuilder<BoxMaterialSwap, XentraObject>(image, "", "BoxMaterialSwap", serializable)
        .Field("source", &BoxMaterialSwap::source)
        .Field("replacement", &BoxMaterialSwap::replacement);
    // Holds what ApplySwaps found at run time, so unlike BoxMaterialSwap it is not marked
    // serializable.
    XentraClassBuilder<BoxMaterialSwapEntry, XentraObject>(image, "", "BoxMaterialSwapEntry")
        .Field("swapCreature", &BoxMaterialSwapEntry::swapCreature)
        .Field("renderers", &BoxMaterialSwapEntry::renderers)
        .Field("swaps", &BoxMaterialSwapEntry::swaps);
    using M = BoxMaterialModule;
    XentraClassBuilder<M, CreatureModule>(image, "", "BoxMaterialModule", serializable)
        .Implements(listener)
        .Field("boxRenderer", &M::boxRenderer)
        .Field("materialSwaps", &M::materialSwaps)
        .Field("reachCurve", &M::reachCurve)
        .Field("pulseCurve", &M::pulseCurve)
        .Field("decayCurve", &M::decayCurve)
        .Field("boxMaterial", &M::boxMaterial, state)
        .Field("vectorPropertyId", &M::vectorPropertyId, state)
        .Field("chasePoint", &M::chasePoint, state)
        .Field("amplitude", &M::amplitude, state)
        .Field("targetPoint", &M::targetPoint, state)
        .Field("poked", &M::poked, state)
        .Field("pulseTime", &M::pulseTime, state)
        .Field("decayTime", &M::decayTime, state)
        .Field("pulseAmplitude", &M::pulseAmplitude, state)
        .Field("chaseAcceleration", &M::chaseAcceleration)
        .Field("chaseDamping", &M::chaseDamping)
        .Field("chaseVelocity", &M::chaseVelocity, state)
        .Field("maxChaseSpeed", &M::maxChaseSpeed)
        .Field("swapEntries", &M::swapEntries, state)
        .Field("levelLink", &M::levelLink, state)
        .Constructor(&M::Ctor)
        .Method("OnBeginHook", &M::OnBeginHook, slot)
        .Method("OnUpdateHook", &M::OnUpdateHook, slot)
        .Method("OnCreatureAdded", &M::OnCreatureAdded, slot)
        .Method("OnCreatureRemoved", &M::OnCreatureRemoved, slot)
        .Method("Poke", &M::Poke)
        .Method("IsActive", &M::IsActive)
        .Method("ApplySwaps", &M::ApplySwaps)
        .Method("RestoreSwaps", &M::RestoreSwaps)
        .Method("FindEntry", &M::FindEntry);
}
} // namespace Game
