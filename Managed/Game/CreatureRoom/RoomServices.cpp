/*
 * Answers two questions about a touch in the creature room by casting a ray from it into the
 * world: which stroke zone it is on, and which collider's target should hear of it. StrokeZoneSet
 * expects ClaimsTouch or Move while the finger is down and Release afterwards, and keeps the
 * holder in each zone's heldBy. RoomTouchRouter takes a touch once, passes it on, and then keeps
 * it in a list that its update hook clears of ended touches.
 */
#include "Managed/Game/CreatureRoom/RoomServices.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector3;

// ---- StrokeZoneSet -----------------------------------------------------------------

StrokeZone* StrokeZoneSet::ZoneUnder(TouchRecord* touch, Vector3* point)
{
    const VelmoEngine::Ray ray = TouchToWorldRay(Required(touch));
    // The first zone in the array that the ray meets wins, not the nearest one, so where zones
    // overlap their order decides. Zones without a collider are passed over.
    for (uint32_t i = 0; i < zones.Length(); ++i)
    {
        StrokeZone* zone = Required(zones.At(static_cast<int32_t>(i)));
        VelmoEngine::RaycastHit hit{};
        if (Object::op_Implicit(zone->zoneCollider) && zone->zoneCollider->Raycast(ray, &hit, 100.0f))
        {
            // ClaimsTouch passes null here because it needs only a yes or no.
            if (point)
                *point = hit.get_point();
            return zone;
        }
    }
    return nullptr;
}

bool StrokeZoneSet::ClaimsTouch(TouchRecord* touch) { return ZoneUnder(touch, nullptr) != nullptr; }

void StrokeZoneSet::Move(TouchRecord* touch)
{
    Vector3 point{};
    StrokeZone* zone = ZoneUnder(touch, &point);
    // Off every zone nothing changes: the marker stays at the last point and heldBy keeps its
    // value until Release.
    if (!zone)
        return;
    zone->heldBy = touch;
    // The handle returned is stored and passed in again on the next move, so the zone's loop
    // carries on from call to call.
    zone->loopHandle = SoundPlayLoopFadedAtWorldPosition(zone->strokeLoop, zone->loopHandle, point, 1.0f, 1.0f);
    if (Object::op_Implicit(marker))
    {
        marker->set_position(point);
        marker->get_gameObject()->SetActive(true);
    }
    CreatureRoomContent* room = Required(CreatureRoomView());
    Required(Required(room->creature)->animator)->StartTickle();
}

void StrokeZoneSet::Release(TouchRecord* touch)
{
    // Goes through all the zones, since a finger that slid from one to another is still in the
    // first one's heldBy. Zones held by a different touch are left alone.
    for (uint32_t i = 0; i < zones.Length(); ++i)
        if (StrokeZone* zone = zones.At(static_cast<int32_t>(i)); zone && zone->heldBy == touch)
            zone->heldBy = nullptr;
    if (Object::op_Implicit(marker))
        marker->get_gameObject()->SetActive(false);
}

// ---- RoomTouchRouter ---------------------------------------------------------------

void RoutedTouchTarget::OnRoutedTouch(TouchRecord* touch)
{
    touchCount += 1;
    lastTouch = touch;
}

void RoomTouchRouter::Take(TouchRecord* touch)
{
    // Claimed and listed before the ray is cast, so a touch that hits nothing is still taken.
    Required(touch)->claimed = true;
    if (!touches)
        touches = NewList<TouchRecord*>();
    ListAdd(touches, touch);
    VelmoEngine::RaycastHit hit{};
    const VelmoEngine::Ray ray = TouchToWorldRay(touch);
    if (!VelmoEngine::Physics::Raycast(ray, &hit, 100.0f, VelmoEngine::Physics::kDefaultRaycastLayers, VelmoEngine::QueryTriggerInteraction::UseGlobal))
        return;
    // The target has to sit on the same object as the collider that was hit; a hit without one
    // ends here quietly.
    RoutedTouchTarget* target = VelmoEngine::Generic::GetComponent<RoutedTouchTarget>(static_cast<VelmoEngine::Component*>(hit.get_collider()));
    if (Object::op_Implicit(target))
        target->OnRoutedTouch(touch);
}

// Kept touches are let go once they end.
void RoomTouchRouter::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Runs backwards because removing an entry moves the later ones down. Going forwards, the
    // entry after each removed one would be skipped.
    for (int32_t i = touches.Count() - 1; i >= 0; --i)
        if (!touches.At(i) || touches.At(i)->phase == TouchRecord::kEnded)
            ListRemoveAt(touches, i);
}

void RegisterRoomServiceClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // StrokeZone derives from XentraObject, not from a behaviour, and is registered as
    // serializable, unlike the component classes below.
    XentraClassBuilder<StrokeZone, XentraObject>(image, "", "StrokeZone", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("zoneCollider", &StrokeZone::zoneCollider)
        .Field("strokeLoop", &StrokeZone::strokeLoop)
        .Field("loopHandle", &StrokeZone::loopHandle, state)
        .Field("heldBy", &StrokeZone::heldBy, state);
    XentraClassBuilder<StrokeZoneSet, ModularBehaviour>(image, "", "StrokeZoneSet")
        .Field("zones", &StrokeZoneSet::zones)
        .Field("points", &StrokeZoneSet::points)
        .Field("marker", &StrokeZoneSet::marker)
        .Method("ClaimsTouch", &StrokeZoneSet::ClaimsTouch)
        .Method("Move", &StrokeZoneSet::Move)
        .Method("Release", &StrokeZoneSet::Release);
    XentraClassBuilder<RoutedTouchTarget, VelmoEngine::MonoBehaviour>(image, "", "RoutedTouchTarget")
        .Field("touchCount", &RoutedTouchTarget::touchCount, state)
        .Field("lastTouch", &RoutedTouchTarget::lastTouch, state)
        .Method("OnRoutedTouch", &RoutedTouchTarget::OnRoutedTouch);
    XentraClassBuilder<RoomTouchRouter, ModularBehaviour>(image, "", "RoomTouchRouter")
        .Field("touches", &RoomTouchRouter::touches, state)
        .Method("Take", &RoomTouchRouter::Take)
        .Method("OnUpdateHook", &RoomTouchRouter::OnUpdateHook, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<CreatureRoomState, VelmoEngine::MonoBehaviour>(image, "", "CreatureRoomState").Field("wakeMarker", &CreatureRoomState::wakeMarker);
}
} // namespace Game
