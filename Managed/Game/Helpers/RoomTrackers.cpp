/*
 * Holds per-room state that other behaviours write or request: two air zones, trackers that are
 * told about a transform, and a ring of reusable impact marks. The three parts are independent of
 * each other. Zone setters switch a zone on and the board's update hook switches it off again, so
 * a zone lasts only while someone keeps setting it. The mark pool must have run its begin hook
 * before the first Spawn, which then cycles through the marks made there.
 */
#include "Managed/Game/Helpers/RoomTrackers.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::GameObject;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// ---- AirZoneBoard ---------------------------------------------------------------

void AirZoneBoard::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Both zones are allocated once and then overwritten in place by the setters, so nothing is
    // allocated per frame.
    suctionZone = xentra_new<AirZone>();
    blowZone = xentra_new<AirZone>();
    if (!suctionZone || !blowZone)
        xentra_raise_out_of_memory();
}

// Clears only the active flags. Point, radius and source keep their last values, so a reader has
// to check the flag first, and a writer has to set its zone again after each run of this hook.
void AirZoneBoard::OnUpdate3Hook()
{
    ModularBehaviour::OnUpdate3Hook();
    Required(suctionZone)->active = false;
    Required(blowZone)->active = false;
}

void AirZoneBoard::SetBlowZone(VelmoEngine::Vector2 point, float radius)
{
    AirZone* zone = Required(blowZone);
    zone->active = true;
    zone->point = point;
    zone->radius = radius;
}

// Unlike the blow zone's setter, this one also records the transform the suction comes from.
void AirZoneBoard::SetSuctionZone(VelmoEngine::Vector2 point, Transform* source, float radius)
{
    AirZone* zone = Required(suctionZone);
    zone->active = true;
    zone->point = point;
    zone->source = source;
    zone->radius = radius;
}

// ---- TransformTracker -----------------------------------------------------------

void TransformTracker::Notify(Transform* transform)
{
    // Walks all registered instances without stopping at a match, so several trackers with the
    // same target are all marked.
    XentraListRef<TransformTracker*> trackers = GetInstances();
    for (int32_t i = 0; i < trackers.Count(); ++i)
    {
        TransformTracker* tracker = trackers.At(i);
        // The transform itself must be live too; otherwise a null argument would match every
        // tracker that has no target.
        if (Object::op_Implicit(tracker) && Object::op_Implicit(transform) && tracker->target == transform)
            tracker->state = kStateNotified;
    }
}

// ---- ImpactEffectPool -----------------------------------------------------------

void ImpactEffectPool::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // A pool size of 0 or -3 still makes one mark, which keeps the remainder in Spawn from
    // dividing by zero.
    const int32_t n = poolSize > 0 ? poolSize : 1;
    marks.array = xentra_array_new(XentraClassBinding<GameObject>::klass, static_cast<uint32_t>(n));
    if (!marks)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < n; ++i)
    {
        auto* mark = static_cast<GameObject*>(Object::Instantiate(Required(markPrefab)));
        // Marks wait switched off until Spawn places them.
        mark->SetActive(false);
        marks.At(i) = mark;
    }
}

// Takes the next mark in the ring, moves it under the parent, undoes the parent's scale and picks
// a material by layer. The returned mark stays owned by the pool and will be reused, so a caller
// should not count on keeping it.
GameObject* ImpactEffectPool::Spawn(Transform* parent, int32_t layer, Vector3 position, Vector3 normal, float size)
{
    GameObject* mark = Required(marks.At(nextMark));
    // With three marks the slots go 0, 1, 2, 0: the fourth call takes back the oldest mark, even
    // if it is still showing.
    nextMark = (nextMark + 1) % static_cast<int32_t>(marks.Length());
    Transform* t = Transform::Of(mark->get_transform());
    // Parenting comes first, so the world position and rotation set next are final whatever the
    // parent's own placement.
    t->SetParent(parent, true);
    t->set_position(position);
    // Turns the mark's up axis onto the surface normal, so its thin side points out of the
    // surface.
    t->set_rotation(VelmoEngine::Quaternion::FromToRotation(Vector3::upVector, normal));
    // The mark is `size` across in the world and keeps the prefab's
    // thickness, whatever the scale of what it was hit on (a floor forty
    // units wide would otherwise stretch it across the room). The parent's
    // scale is taken along each of the mark's own turned axes: on a wall
    // the mark's width runs along the wall's height.
    const Vector3 thickness = Transform::Of(Required(markPrefab)->get_transform())->get_localScale();
    const Vector3 under = Object::op_Implicit(parent) ? Transform::Of(parent)->get_lossyScale() : Vector3{1.0f, 1.0f, 1.0f};
    // Read after the world rotation is set, because it must be the turn relative to the new
    // parent.
    const VelmoEngine::Quaternion turn = t->get_localRotation();
    // Gives the local scale that yields a wanted world length along one axis. Under a parent
    // scaled 40, 1, 40 an unturned mark of size 0.5 gets 0.5 / 40 = 0.0125 across. If the turn
    // lays that axis along the parent's y, the divisor is 1 and it gets 0.5.
    const auto local = [&](float world, Vector3 axis) {
        const Vector3 a = turn * axis;
        const float stretch = Vector3{a.x * under.x, a.y * under.y, a.z * under.z}.get_magnitude();
        // A parent flattened to almost nothing along this axis would blow the quotient up, so the
        // length is used undivided.
        return stretch > 1e-6f ? world / stretch : world;
    };
    t->set_localScale(Vector3{local(size, Vector3{1.0f, 0.0f, 0.0f}), local(thickness.y, Vector3{0.0f, 1.0f, 0.0f}),
                              local(size, Vector3{0.0f, 0.0f, 1.0f})});
    // The range test must precede the shift, which is undefined for 32 or more. With a mask of 5,
    // bits 0 and 2, layer 2 takes the masked look, while layers 1 and 40 take the other.
    const bool inMask = layer >= 0 && layer < 32 && (static_cast<uint32_t>(layerMask) & (1u << static_cast<uint32_t>(layer))) != 0;
    VelmoEngine::Material* look = inMask ? maskedLook : otherLook;
    VelmoEngine::Renderer* renderer = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(mark);
    // Without a look for this case the mark keeps the material it already has, possibly from its
    // previous use.
    if (Object::op_Implicit(look) && Object::op_Implicit(renderer))
        renderer->set_sharedMaterial(look);
    // Switched on last, so a waiting mark never becomes active with its old place, size or
    // material.
    mark->SetActive(true);
    return mark;
}

void RegisterRoomTrackerClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<AirZone, XentraObject>(image, "", "AirZone")
        .Field("active", &AirZone::active)
        .Field("point", &AirZone::point)
        .Field("source", &AirZone::source)
        .Field("radius", &AirZone::radius);
    XentraClassBuilder<AirZoneBoard, ModularBehaviour>(image, "", "AirZoneBoard")
        .Field("suctionZone", &AirZoneBoard::suctionZone, state)
        .Field("blowZone", &AirZoneBoard::blowZone, state)
        .Method("OnInitHook", &AirZoneBoard::OnInitHook, slot)
        .Method("OnUpdate3Hook", &AirZoneBoard::OnUpdate3Hook, slot)
        .Method("SetBlowZone", &AirZoneBoard::SetBlowZone)
        .Method("SetSuctionZone", &AirZoneBoard::SetSuctionZone);
    // The instance list base goes in first, since TransformTracker is built on it and Notify reads
    // its instances.
    InstanceList<TransformTracker>::RegisterClass(image, "InstanceList`1<TransformTracker>");
    XentraClassBuilder<TransformTracker, InstanceList<TransformTracker> >(image, "", "TransformTracker")
        .Field("target", &TransformTracker::target)
        .Field("state", &TransformTracker::state, state)
        .Method("Notify", &TransformTracker::Notify);
    XentraClassBuilder<ImpactEffectPool, ModularBehaviour>(image, "", "ImpactEffectPool")
        .Field("markPrefab", &ImpactEffectPool::markPrefab)
        .Field("poolSize", &ImpactEffectPool::poolSize)
        .Field("layerMask", &ImpactEffectPool::layerMask)
        .Field("maskedLook", &ImpactEffectPool::maskedLook)
        .Field("otherLook", &ImpactEffectPool::otherLook)
        .Field("marks", &ImpactEffectPool::marks, state)
        .Field("nextMark", &ImpactEffectPool::nextMark, state)
        .Constructor(&ImpactEffectPool::Ctor)
        .Method("OnBeginHook", &ImpactEffectPool::OnBeginHook, slot)
        .Method("Spawn", &ImpactEffectPool::Spawn);
}
} // namespace Game
