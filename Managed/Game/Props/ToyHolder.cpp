/*
 * Keeps toys inside a box of the room and works out which toy, if one, is being dragged. On each
 * Update the strip walks the catalogue, passes over the dragged toy and those inside the box, and
 * moves the others to the pose the keeper's preset stores under their id. The holder keeps no toy
 * of its own: it asks the drag service afresh on every call, so its answer changes as soon as the
 * drag does.
 */
#include "Managed/Game/Props/ToyHolder.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Managed/Game/ActivityRoom/InterfaceCalls.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/Props/RoomSnapshot.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Component;

Component* ToyCalls::Find(VelmoEngine::GameObject* gameObject)
{
    if (!VelmoEngine::Object::op_Implicit(gameObject))
        return nullptr;
    return VelmoEngine::Generic::FirstComponentImplementing<IToy>(gameObject);
}

VelmoEngine::Transform* ToyCalls::GetTransform(Component* toy)
{
    return static_cast<VelmoEngine::Transform*>(CallByName(toy, "get_transform", 0, nullptr));
}

Component* ToyHolder::get_Toy()
{
    // A drag counts only while its tracker is active and the dragged object carries a toy;
    // dragging something else gives null here.
    if (!VelmoEngine::Object::op_Implicit(dragService) || !dragService->IsDragging())
        return nullptr;
    DragTracker* tracker = dragService->GetCurrentTracker();
    return tracker && tracker->IsActive() ? ToyCalls::Find(tracker->GetDraggedObject()) : nullptr;
}

bool ToyStrip::Contains(VelmoEngine::Vector3 point)
{
    // The box is aligned to the world axes and its faces count as inside: with centre.x 2 and
    // size.x 6, x from -1 to 5 passes. Only the toy's position is tested, not its extent.
    return std::fabs(point.x - centre.x) <= size.x * 0.5f && std::fabs(point.y - centre.y) <= size.y * 0.5f &&
           std::fabs(point.z - centre.z) <= size.z * 0.5f;
}

int32_t ToyStrip::KeepToysIn()
{
    if (!VelmoEngine::Object::op_Implicit(catalogue) || !catalogue->toys)
        return 0;
    // Asked once, before the loop, so the whole pass works with one answer. With nothing held this
    // is null, which matches no toy because null entries are skipped first.
    Component* held = VelmoEngine::Object::op_Implicit(holder) ? holder->get_Toy() : nullptr;
    int32_t putBack = 0;
    for (int32_t i = 0; i < catalogue->toys.Count(); ++i)
    {
        RoomToy* toy = catalogue->toys.At(i);
        if (!VelmoEngine::Object::op_Implicit(toy) || toy == held || Contains(VelmoEngine::Transform::Of(toy)->get_position()))
            continue;
        putBack += PutBack(toy) ? 1 : 0;
    }
    return putBack;
}

// Looks up the toy's stored pose by id, then moves it there and stops it; without a pose it leaves
// the toy where it is and returns false.
bool ToyStrip::PutBack(RoomToy* toy)
{
    RoomSnapshotToyState* place = nullptr;
    RoomSnapshot* preset = VelmoEngine::Object::op_Implicit(keeper) ? keeper->preset : nullptr;
    // The search stops at the first state with the toy's id, so a later duplicate is ignored; null
    // states are passed over.
    for (uint32_t i = 0; preset && preset->toyStates && i < preset->toyStates.Length() && !place; ++i)
        if (RoomSnapshotToyState* state = preset->toyStates.At(static_cast<int32_t>(i)); state && state->itemId == toy->id)
            place = state;
    VelmoEngine::Transform* transform = VelmoEngine::Transform::Of(toy);
    // Copied before the move, since the log line below still needs the position the toy was found
    // at.
    const VelmoEngine::Vector3 from = transform->get_position();
    const std::string name = Utf8(toy->get_gameObject()->get_name());
    char text[256];
    if (!place)
    {
        // KeepToysIn runs every Update, so a toy that was also the last one found without a place
        // is not reported again.
        if (placeless != toy)
        {
            snprintf(text, sizeof text, "ToyStrip: %s left its strip at (%.2f, %.2f, %.2f) and the room's preset gives it no place",
                     name.c_str(), from.x, from.y, from.z);
            VelmoEngine::Debug::LogError(xentra_string_new(text));
        }
        placeless = toy;
        return false;
    }
    // The preset's place has to lie inside the strip: a toy put back outside it would be found,
    // moved and logged again on the next Update.
    transform->SetPositionAndRotation(place->position, place->rotation);
    // A toy that was flung still has its speed; without clearing both velocities it would fly on
    // from its place. A toy with no rigidbody is just moved.
    if (VelmoEngine::Rigidbody* body = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<Component*>(toy)))
    {
        body->set_velocity(VelmoEngine::Vector3{});
        body->set_angularVelocity(VelmoEngine::Vector3{});
    }
    snprintf(text, sizeof text, "ToyStrip: %s left its strip at (%.2f, %.2f, %.2f); put back at its place (%.2f, %.2f, %.2f)", name.c_str(),
             from.x, from.y, from.z, place->position.x, place->position.y, place->position.z);
    VelmoEngine::Debug::Log(xentra_string_new(text));
    return true;
}

void RegisterToyHolderClasses(XentraImage* image)
{
    const uint16_t abstractSlot = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    // GetTransform finds this method by the text "get_transform", so the name registered here and
    // the one in that call must stay the same.
    XentraClassBuilder<IToy, XentraObject>(image, "", "IToy", kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
        .InstanceMethod("get_transform", +[](IToy*) -> VelmoEngine::Transform* { return nullptr; }, abstractSlot);
    XentraClassBuilder<ToyHolder, VelmoEngine::MonoBehaviour>(image, "", "ToyHolder")
        .Field("dragService", &ToyHolder::dragService)
        .Method("get_HasToy", &ToyHolder::get_HasToy)
        .Method("get_Toy", &ToyHolder::get_Toy);
    XentraClassBuilder<ToyStrip, VelmoEngine::MonoBehaviour>(image, "", "ToyStrip")
        .Field("catalogue", &ToyStrip::catalogue)
        .Field("holder", &ToyStrip::holder)
        .Field("keeper", &ToyStrip::keeper)
        .Field("centre", &ToyStrip::centre)
        .Field("size", &ToyStrip::size)
        .Field("placeless", &ToyStrip::placeless, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Update", &ToyStrip::Update, kXentraMethodPrivate)
        .Method("KeepToysIn", &ToyStrip::KeepToysIn);
}
} // namespace Game
