/*
 * Turns touch batches from the input manager into waking, grabbing, stroking or routing. While the
 * creature sleeps, a new touch can only count toward waking it; afterwards each new unclaimed
 * touch is offered to the parts, then to the stroke zones, then to the room's router. Grabbed
 * parts and stroke touches wait in two lists that are stepped at the end of each awake batch, and
 * entries leave when their finger lifts. Begin must find the camera, router and body collider
 * before batches arrive, and the deferred start fills the part array that picking searches. The
 * highlight and attachment hooks at the end are independent of this flow.
 */
#include "Managed/Game/CreatureRoom/CreatureTouch.h"

#include <limits>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/CreatureRoom/RoomServices.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

// ---- CreatureTouchModule -----------------------------------------------------------

void CreatureTouchModule::EnsureLists()
{
    // Each list is created only when absent, so calling this from both begin and OnTouches never
    // discards parts or strokes in progress.
    if (!heldParts)
        heldParts = NewList<DraggablePart*>();
    if (!strokeTouches)
        strokeTouches = NewList<TouchRecord*>();
}

void CreatureTouchModule::OnBeginHook()
{
    OwnerComponentModule<GrabbableCreature>::OnBeginHook();
    EnsureLists();
    // Outside play mode only the lists exist: no handler is created, which is why teardown tests
    // touchHandler first.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    GrabbableCreature* creature = Required(CacheOwnerComponent());
    bodyCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(creature));
    touchCamera = Required(GameRootGet<WorldRoot>())->mainCamera;
    touchRouter = Required(CreatureRoomView())->touchRouter;
    // The delegate is kept and reused, because teardown must hand the manager the same handler
    // that was added here.
    if (!touchHandler)
        touchHandler = TouchHandlerDelegate::Create(this, "OnTouches");
    // Registration comes last, since OnTouches relies on the camera and router fetched above.
    TouchInputAddHandler(touchHandler, touchPriority);
}

// The parts are prepared once the scene has started: they read the room's
// sound set, which the root refreshes at its start, and follow bones the
// driver binds at its begin.
void CreatureTouchModule::OnDeferredStartHook()
{
    OwnerComponentModule<GrabbableCreature>::OnDeferredStartHook();
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    parts = VelmoEngine::Generic::GetComponentsInChildren<DraggablePart>(Required(component)->get_gameObject(), false);
    PrepareAllParts();
}

// Every part steps once a frame, held or not.
void CreatureTouchModule::OnUpdateHook()
{
    OwnerComponentModule<GrabbableCreature>::OnUpdateHook();
    // The array is filled at the deferred start. Entries that fail the object test are skipped, so
    // one missing part does not stop the others from stepping.
    for (uint32_t i = 0; i < parts.Length(); ++i)
        if (DraggablePart* part = parts.At(static_cast<int32_t>(i)); Object::op_Implicit(part))
            part->Step();
}

void CreatureTouchModule::OnTeardownHook()
{
    OwnerComponentModule<GrabbableCreature>::OnTeardownHook();
    // The manager is looked up again because it may already be gone when this module is torn down;
    // then there is nothing left to unregister from.
    if (touchHandler && SingletonGetInstance<TouchInputManager>())
        TouchInputRemoveHandler(touchHandler);
}

void CreatureTouchModule::PrepareAllParts()
{
    for (uint32_t i = 0; i < parts.Length(); ++i)
        Required(parts.At(static_cast<int32_t>(i)))->Prepare();
}

// The base OnCue is empty, so only subclasses that override it react.
void CreatureTouchModule::CueAllParts()
{
    for (uint32_t i = 0; i < parts.Length(); ++i)
        Required(parts.At(static_cast<int32_t>(i)))->OnCue();
}

// Answers only whether the ray meets the body collider within 100 units; the hit details are
// dropped. TryWake uses it to ignore taps beside the creature.
bool CreatureTouchModule::RaycastBody(TouchRecord* touch)
{
    VelmoEngine::RaycastHit hit{};
    return Required(bodyCollider)->Raycast(TouchToWorldRay(touch), &hit, 100.0f);
}

bool CreatureTouchModule::RaycastPart(TouchRecord* touch, DraggablePart* part)
{
    VelmoEngine::RaycastHit hit{};
    // A part without a collider simply reports a miss, which leaves it reachable through the
    // proximity pass of PickPart.
    return Object::op_Implicit(part->partCollider) && part->partCollider->Raycast(TouchToWorldRay(touch), &hit, 100.0f);
}

// Returns the viewport distance from the finger to the closest stroke point. With no zones or no
// points it returns infinity, so the comparison in PickPart then never rules a part out.
float CreatureTouchModule::NearestStrokePoint(float vx, float vy)
{
    float e = std::numeric_limits<float>::infinity();
    if (!Object::op_Implicit(strokeZones))
        return e;
    for (uint32_t i = 0; i < strokeZones->points.Length(); ++i)
    {
        const Vector3 p = Required(touchCamera)->WorldToViewportPoint(Required(strokeZones->points.At(static_cast<int32_t>(i)))->get_position());
        e = VelmoEngine::Mathf::Min(e, Vector2::Distance(Vector2{vx, vy}, Vector2{p.x, p.y}));
    }
    return e;
}

DraggablePart* CreatureTouchModule::PickPart(TouchRecord* touch)
{
    const int32_t n = static_cast<int32_t>(parts.Length());
    // Direct hits win over nearness. The first free, enabled part in array order is taken, not the
    // one closest to the camera.
    for (int32_t i = 0; i < n; ++i)
        if (DraggablePart* p = parts.At(i); Object::op_Implicit(p) && p->get_enabled() && !p->IsHeld() && RaycastPart(touch, p))
            return p;
    // Pixels become viewport fractions so they compare with WorldToViewportPoint: x 512 on a 1024
    // wide screen gives 0.5. Width and height both span 1, so on a wide screen the same distance
    // covers more pixels sideways than upwards.
    const float vx = touch->position.x / static_cast<float>(VelmoEngine::Screen::get_width());
    const float vy = touch->position.y / static_cast<float>(VelmoEngine::Screen::get_height());
    const float e = NearestStrokePoint(vx, vy);
    DraggablePart* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int32_t i = 0; i < n; ++i)
    {
        DraggablePart* p = parts.At(i);
        if (!Object::op_Implicit(p) || !p->get_enabled() || !p->proximityGrab || p->IsHeld())
            continue;
        const Vector3 g = Required(touchCamera)->WorldToViewportPoint(Required(p->anchor)->get_position());
        const float d = Vector2::Distance(Vector2{vx, vy}, Vector2{g.x, g.y});
        // A part must beat the best so far, lie within grabRadius and be nearer than every stroke
        // point. With parts at 0.10 and 0.20 and a stroke point at 0.15, the first is picked; with
        // the stroke point at 0.08 neither is, and the touch can become a stroke. Ties go to the
        // stroke point or to the earlier part.
        if (d < bestDistance && d < grabRadius && d < e)
        {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

void CreatureTouchModule::TryWake(TouchRecord* touch)
{
    if (!RaycastBody(touch))
        return;
    GrabbableCreature* creature = Required(component);
    RoomAudioSet5* sounds = SoundBankCache::roomSet5();
    // Only taps that hit the body count down. With wakeTaps at 3, the first two leave 2 and 1 and
    // play the happy reaction; the third leaves 0 and falls through to the waking steps. A start
    // value of 1 or less wakes on the first hit.
    if (--wakeTaps >= 1)
    {
        Required(creature->animator)->PlayHappy();
        SoundPlay(Required(sounds)->tapSound, 0.0f, -1.0f, -1.0f);
        return;
    }
    Required(Required(CreatureRoomView())->roomState)->wakeMarker = 1;
    Required(creature->fader)->SetTarget(0.0f, 1.0f);
    Required(creature->animator)->SetMood(1);
    SoundPlay(Required(sounds)->wakeSound, 0.0f, -1.0f, -1.0f);
    // From here on OnTouches sends new touches to TakeTouch instead of coming back to this method.
    awake = true;
    AnalyticsMilestoneFlag = 1;
}

// A part under the finger (or near it) is grabbed; else the stroke zones
// or the router take the touch.
bool CreatureTouchModule::TakeTouch(TouchRecord* touch)
{
    DraggablePart* part = PickPart(touch);
    if (part && !part->IsHeld() && awake)
    {
        touch->claimed = true;
        // The touch is stored before BeginHold because OnGrab reads it to place the sound and the
        // burst. A non-null touch is also what makes IsHeld true and keeps a second finger from
        // picking the part.
        part->touch = touch;
        ListAdd(heldParts, part);
        BeginHold(part);
        return true;
    }
    // The router receives what neither a part nor the zones want; such a touch is not marked
    // claimed here and joins neither list.
    if (!Object::op_Implicit(strokeZones) || !strokeZones->ClaimsTouch(touch))
        Required(touchRouter)->Take(touch);
    else if (awake)
    {
        // Claiming makes the scan in OnTouches pass over this touch from now on; StepStrokes
        // follows it through the list instead.
        touch->claimed = true;
        ListAdd(strokeTouches, touch);
        AnalyticsIncrementCounter(5);
    }
    return true;
}

void CreatureTouchModule::OnTouches(XentraList* list)
{
    EnsureLists();
    XentraListRef<TouchRecord*> touches{list};
    GrabbableCreature* creature = Required(component);
    // The depth is static and shared by all parts. It is refreshed before any grab in this batch,
    // so FingerPoint places fingers at the creature's current distance from the camera.
    DraggablePart::grabDepth = Vector3::Distance(VelmoEngine::Transform::Of(creature)->get_position(),
                                                 VelmoEngine::Transform::Of(Required(touchCamera))->get_position());
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* touch = touches.At(i);
        if (!touch || touch->phase != TouchRecord::kBegan || touch->claimed)
            continue;
        if (!awake)
        {
            TryWake(touch);
            // While asleep, one new touch is handled per batch and the rest of the batch is left
            // alone, so two fingers landing together count as one wake tap.
            return;
        }
        TakeTouch(touch);
    }
    StepHeldParts();
    StepStrokes();
}

void CreatureTouchModule::StepHeldParts()
{
    // Walking backwards keeps the remaining indices valid when an entry is removed.
    for (int32_t i = heldParts.Count() - 1; i >= 0; --i)
    {
        DraggablePart* part = heldParts.At(i);
        // A part that let go by itself in Step has no touch any more. It is dropped without
        // EndHold, because its release has already run.
        if (!Object::op_Implicit(part) || !part->touch)
        {
            ListRemoveAt(heldParts, i);
            continue;
        }
        // A part grabbed in this same batch still has a touch in the began phase, which matches
        // neither branch, so its first hold step waits for a later batch.
        if (part->touch->phase == TouchRecord::kHeld)
            UpdateHold(part);
        else if (part->touch->phase == TouchRecord::kEnded)
        {
            // The release runs while the touch is still set, since OnRelease uses it to place its
            // sound; only then is the part freed for another finger.
            EndHold(part);
            part->touch = nullptr;
            ListRemoveAt(heldParts, i);
        }
    }
}

void CreatureTouchModule::StepStrokes()
{
    // Runs backwards for the same reason as StepHeldParts. The zones hear the release before the
    // touch leaves the list.
    for (int32_t i = strokeTouches.Count() - 1; i >= 0; --i)
    {
        TouchRecord* touch = strokeTouches.At(i);
        if (touch->phase == TouchRecord::kEnded)
        {
            Required(strokeZones)->Release(touch);
            ListRemoveAt(strokeTouches, i);
        }
        else if (touch->phase == TouchRecord::kHeld)
            Required(strokeZones)->Move(touch);
    }
}

// ---- CreatureAttachment and CreatureHighlightModule --------------------------------

void CreatureHighlightModule::Set(float value)
{
    // Either material may be left unassigned; the other is still switched.
    if (Object::op_Implicit(materialA))
        materialA->SetFloatID(propertyId, value);
    if (Object::op_Implicit(materialB))
        materialB->SetFloatID(propertyId, value);
}

void CreatureHighlightModule::OnBeginHook()
{
    OwnerComponentModule<ModularBehaviour>::OnBeginHook();
    // The id must be resolved before the first Set, which writes through it.
    propertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kSwitchProperty));
    Set(1.0f);
}

void CreatureHighlightModule::OnTeardownHook()
{
    OwnerComponentModule<ModularBehaviour>::OnTeardownHook();
    Set(0.0f);
}

void CreatureAttachment::OnBeginHook()
{
    PlainModularBehaviour::OnBeginHook();
    GetOrAddModule(highlight);
    if (Object::op_Implicit(target))
    {
        VelmoEngine::Transform* own = VelmoEngine::Transform::Of(this);
        // The position is copied before parenting, so the object already sits on the target when
        // it becomes its child. Rotation is not copied, and without a target the object stays
        // where it is.
        own->set_position(target->get_position());
        own->set_parent(target);
    }
}

void RegisterCreatureTouchClasses(XentraImage* image)
{
    // Marks fields that are filled at run time and must not be saved. Fields registered without
    // it, such as grabRadius and wakeTaps, are the settings.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    using T = CreatureTouchModule;
    XentraClassBuilder<T, OwnerComponentModule<GrabbableCreature> >(image, "", "CreatureTouchModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("strokeZones", &T::strokeZones)
        .Field("touchCamera", &T::touchCamera, state)
        .Field("touchRouter", &T::touchRouter, state)
        .Field("touchPriority", &T::touchPriority)
        .Field("grabRadius", &T::grabRadius)
        .Field("awake", &T::awake, state)
        .Field("wakeTaps", &T::wakeTaps)
        .Field("parts", &T::parts, state)
        .Field("heldParts", &T::heldParts, state)
        .Field("strokeTouches", &T::strokeTouches, state)
        .Field("bodyCollider", &T::bodyCollider, state)
        .Field("touchHandler", &T::touchHandler, state)
        .Method("OnBeginHook", &T::OnBeginHook, kModuleHookSlot)
        .Method("OnDeferredStartHook", &T::OnDeferredStartHook, kModuleHookSlot)
        .Method("OnUpdateHook", &T::OnUpdateHook, kModuleHookSlot)
        .Method("OnTeardownHook", &T::OnTeardownHook, kModuleHookSlot)
        .Method("OnTouches", &T::OnTouches)
        .Method("HasHeldParts", &T::HasHeldParts)
        .Method("RaycastBody", &T::RaycastBody)
        .Method("PickPart", &T::PickPart)
        .Method("TryWake", &T::TryWake)
        .Method("PrepareAllParts", &T::PrepareAllParts)
        .Method("CueAllParts", &T::CueAllParts);
    // The shared generic base is registered ahead of the highlight module that derives from it.
    OwnerComponentModule<ModularBehaviour>::RegisterClass(image, "OwnerComponentModule`1<ModularBehaviour>");
    XentraClassBuilder<CreatureHighlightModule, OwnerComponentModule<ModularBehaviour> >(image, "", "CreatureHighlightModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("materialA", &CreatureHighlightModule::materialA)
        .Field("materialB", &CreatureHighlightModule::materialB)
        .Field("propertyId", &CreatureHighlightModule::propertyId, state)
        .Method("OnBeginHook", &CreatureHighlightModule::OnBeginHook, kModuleHookSlot)
        .Method("OnTeardownHook", &CreatureHighlightModule::OnTeardownHook, kModuleHookSlot);
    XentraClassBuilder<CreatureAttachment, PlainModularBehaviour>(image, "", "CreatureAttachment")
        .Field("target", &CreatureAttachment::target)
        .Field("highlight", &CreatureAttachment::highlight)
        .Method("OnBeginHook", &CreatureAttachment::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
