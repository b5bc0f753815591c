#pragma once
// The toy the child carries in a room.
//
// IToy: what a toy is to the room's other behaviours; they ask for its
// transform through it (a toy behaviour answers with its own).
// ToyHolder: the room's holder of the toy the child carries: it holds a toy
// while the room's drag service drags an object with a toy on it.
// ToyStrip: the box of the room a toy stays in, where the child can see and
// reach it. A toy found outside it while nobody carries it (flung over a
// wall, or left there by an earlier visit's snapshot) goes back to its place
// in the room's preset, so a toy is never kept out of reach.

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Component;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class RoomSnapshotKeeper;
class RoomToy;
class RoomToyCatalogue;
class TouchBehaviour;

// Empty base of the interface's managed class; toys are reached through
// ToyCalls.
class IToy : public XentraObject
{
};

struct ToyCalls
{
    // The first component of the object that is a toy; none for an object
    // without one, and for none.
    static VelmoEngine::Component* Find(VelmoEngine::GameObject* gameObject);
    // The toy's transform, asked through the interface; a none toy is the
    // null-reference error.
    static VelmoEngine::Transform* GetTransform(VelmoEngine::Component* toy);
};

class ToyHolder : public VelmoEngine::MonoBehaviour
{
public:
    TouchBehaviour* dragService = nullptr;

    // True while it holds a toy.
    bool get_HasToy() { return get_Toy() != nullptr; }
    // The toy the drag service drags now, else none.
    VelmoEngine::Component* get_Toy();
};

class ToyStrip : public VelmoEngine::MonoBehaviour
{
public:
    RoomToyCatalogue* catalogue = nullptr;
    ToyHolder* holder = nullptr;
    // Its preset holds each toy's place.
    RoomSnapshotKeeper* keeper = nullptr;
    // The box, in world space.
    VelmoEngine::Vector3 centre = {};
    VelmoEngine::Vector3 size = {};
    // The toy last found with no place to go back to (logged once).
    RoomToy* placeless = nullptr;

    bool Contains(VelmoEngine::Vector3 point);
    // Puts every toy outside the strip that nobody carries back at its place;
    // the number put back.
    int32_t KeepToysIn();
    void Update() { KeepToysIn(); }

private:
    bool PutBack(RoomToy* toy);
};

void RegisterToyHolderClasses(XentraImage* image);
} // namespace Game
