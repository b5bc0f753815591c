/*
 * Turns touches into level entries by two routes that meet in EntranceDoor::Enter. A door follows
 * one touch of its own, from the handler registered in Setup through to Release or CheckDrag, and
 * heldTouch says whether it has one. A DoorHandle instead watches the value its base control
 * computes and uses opened as a latch, so that pulling and releasing cannot both enter the level.
 */
#include "Managed/Game/Levels/EntranceDoor.h"

#include <string>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;

// Registered with the runtime under the name Start.
void EntranceDoor::Setup()
{
    hitCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    // The handler is given by name, so this string has to match the method name in
    // RegisterEntranceDoorClasses.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleTouches"), TouchPriority::Entry(9));
}

void EntranceDoor::HandleTouches(XentraList* list)
{
    // While a touch is held, the rest of the list is ignored, so a second finger cannot start
    // anything on this door.
    if (heldTouch)
    {
        if (heldTouch->phase == TouchRecord::kEnded)
            Release(heldTouch);
        else
            CheckDrag(heldTouch);
        return;
    }
    if (!Object::op_Implicit(hitCollider))
        RaiseNullReference();
    XentraListRef<TouchRecord*> touches{list};
    int32_t from = 0;
    // The search position in from carries over between calls. Each touch found is claimed, and the
    // last one becomes the held touch.
    while (TouchRecord* r = FindBeganTouchOn(touches, hitCollider, nullptr, &from))
    {
        r->claimed = true;
        heldTouch = r;
        touchStart = r->position;
    }
}

// The held touch is dropped first, so a miss or a refusal leaves the door ready for the next one.
// The finger must still be on the collider when it lifts.
void EntranceDoor::Release(TouchRecord* touch)
{
    heldTouch = nullptr;
    if (!TouchHitsCollider(touch, hitCollider, 100.0f))
        return;
    // The gate is asked only after a hit, and it hears of the entry before the transition starts.
    // No gate means free entry.
    if (Object::op_Implicit(entryGate))
    {
        if (!entryGate->MayEnter())
            return;
        entryGate->OnEntered();
    }
    Enter();
}

// Distance is measured from where the touch began, not from the last frame: 0.05 of the screen
// still counts as a tap, 0.06 is a drag. With no drag receiver the door keeps the touch however
// far it moves.
void EntranceDoor::CheckDrag(TouchRecord* touch)
{
    if (!DragReceiverExists() || !(ScreenFractionDistance(touch->position, touchStart) > 0.05f))
        return;
    GiveToDragReceiver(touch);
    // Letting go here means the end of the handed-over touch no longer reaches Release, so a drag
    // does not enter the level.
    heldTouch = nullptr;
}

// The gate is consulted in Release, not here, so DoorHandle::Open enters without asking it.
void EntranceDoor::Enter()
{
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    if (!Object::op_Implicit(loader) || !Object::op_Implicit(hitCollider))
        RaiseNullReference();
    if (!Object::op_Implicit(targetLevel))
        RaiseNullReference();
    VelmoEngine::Debug::Log(("EntranceDoor: entering " + NameOf(targetLevel) + " (scene " + std::to_string(targetLevel->buildIndex) + ")").c_str(),
                            this);
    VelmoEngine::Transform* t = static_cast<VelmoEngine::Transform*>(hitCollider->get_transform());
    // The arrival point is taken from the collider's transform; a collider at height 3.5 gives a
    // point at height 1.5.
    loader->StartTransition(targetLevel, 1, t->get_position() - VelmoEngine::Vector3{0.0f, 2.0f, 0.0f});
}

// Raises at begin if no door is assigned, rather than at the first pull.
void DoorHandle::OnBeginHook()
{
    TouchValueBehaviour::OnBeginHook();
    if (!Object::op_Implicit(door))
        RaiseNullReference();
}

bool DoorHandle::ClaimTouch(TouchRecord* touch)
{
    if (opened)
        return false;
    return TouchValueBehaviour::ClaimTouch(touch);
}

// The base moves the value first, so the threshold is tested against this frame's pull. The latch
// is set before Open, and later updates of the same touch return at once.
void DoorHandle::UpdateHeldTouch(TouchRecord* touch)
{
    if (opened)
        return;
    TouchValueBehaviour::UpdateHeldTouch(touch);
    if (value > 0.8f)
    {
        opened = true;
        Open();
    }
}

// If the pull already opened the door, only the base's result is passed on. Otherwise a drag let
// go at 0.3 opens, one let go at 0.1 shuts, and an undragged touch opens even at 0.1.
bool DoorHandle::ReleaseTouch(TouchRecord* touch)
{
    // The base's release clears the drag flag: a tap is a touch that never dragged.
    const bool dragged = isDragging;
    const bool hit = TouchValueBehaviour::ReleaseTouch(touch);
    if (opened)
        return hit;
    if (value > 0.2f || !dragged)
    {
        opened = true;
        Open();
        OnOpenedRelease();
    }
    else
        OnClosedRelease();
    return hit;
}

void DoorHandle::Open()
{
    if (!Object::op_Implicit(door))
        RaiseNullReference();
    door->Enter();
}

void DoorHandle::OnOpenedRelease()
{
    isOn = true;
}

// Coasting flag and speed are cleared together, so no motion from the pull is left over.
void DoorHandle::OnClosedRelease()
{
    isOn = false;
    isCoasting = false;
    coastVelocity = 0.0f;
}

void RegisterEntranceDoorClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<EntryGate, VelmoEngine::MonoBehaviour>(image, "", "EntryGate")
        .Method("MayEnter", &EntryGate::MayEnter, slot)
        .Method("OnEntered", &EntryGate::OnEntered, slot);
    // The gate and target level are set in the scene's data; the collider and touch state are
    // filled in at run time and not serialized.
    XentraClassBuilder<EntranceDoor, VelmoEngine::MonoBehaviour>(image, "", "EntranceDoor")
        .Field("entryGate", &EntranceDoor::entryGate)
        .Field("targetLevel", &EntranceDoor::targetLevel)
        .Field("hitCollider", &EntranceDoor::hitCollider, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("heldTouch", &EntranceDoor::heldTouch, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("touchStart", &EntranceDoor::touchStart, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Start", &EntranceDoor::Setup, kXentraMethodPrivate)
        .Method("HandleTouches", &EntranceDoor::HandleTouches)
        .Method("Enter", &EntranceDoor::Enter);
    XentraClassBuilder<DoorHandle, TouchValueBehaviour>(image, "", "DoorHandle")
        .Field("door", &DoorHandle::door)
        .Field("opened", &DoorHandle::opened, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnBeginHook", &DoorHandle::OnBeginHook, slot)
        .Method("ClaimTouch", &DoorHandle::ClaimTouch, slot)
        .Method("UpdateHeldTouch", &DoorHandle::UpdateHeldTouch, slot)
        .Method("ReleaseTouch", &DoorHandle::ReleaseTouch, slot)
        .Method("Open", &DoorHandle::Open)
        .Method("OnOpenedRelease", &DoorHandle::OnOpenedRelease, slot)
        .Method("OnClosedRelease", &DoorHandle::OnClosedRelease, slot);
}
} // namespace Game
