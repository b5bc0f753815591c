#pragma once
// The toy the child carries in a room.
//
// IToy: what a toy is to the room's other behaviours; they ask for its
// transform through it (a toy behaviour answers with its own).
// ToyHolder: the room's holder of the toy the child carries: it holds a toy
// while the room's drag service drags an object with a toy on it.

#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace VelmoEngine
{
class Component;
class Transform;
} // namespace VelmoEngine

namespace Game
{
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

void RegisterToyHolderClasses(XentraImage* image);
} // namespace Game
