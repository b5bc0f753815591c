/*
 * Keeps the latest touch list and, index for index beside it, an array of the world points where
 * those touches meet one plane. Attaching allocates the array, subscribes the handler and fixes
 * the plane; every list handed over after that replaces the kept one and overwrites the front of
 * the array.
 */
#include "Managed/Game/ToyRoom/Slimes/TouchPlanePoints.h"

#include <algorithm>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Vector3;

void TouchPlanePointsModule::OnAttachHook()
{
    BehaviourModule::OnAttachHook();
    touches = NewList<TouchRecord*>();
    points = XentraArrayRef<Vector3>{xentra_array_new(XentraClassOf<Vector3>::Get(), kPointCapacity)};
    // The handler is bound by its text name, so the string has to match the method name registered
    // below. List and array are made first, so the handler finds both in place.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(5) - 1);
    // Taken once from the owner's position: an owner that moves later does not carry the plane
    // along.
    plane.Ctor(Vector3::get_forward(), ownerTransform->get_position());
}

void TouchPlanePointsModule::OnTouches(XentraList* touchList)
{
    touches = XentraListRef<TouchRecord*>{touchList};
    // More fingers than the buffer holds: the first ones are converted, so
    // the writes stay in the array.
    const int32_t count = Count();
    for (int32_t i = 0; i < count; ++i)
        points.Data()[i] = touches.At(i)->ToPlanePoint(plane);
}

// Zero before a list exists; 23 touches count as 20.
int32_t TouchPlanePointsModule::Count() { return touches ? std::min<int32_t>(touches.Count(), kPointCapacity) : 0; }

void RegisterTouchPlanePointsClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<TouchPlanePointsModule, BehaviourModule>(image, "", "TouchPlanePointsModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("points", &TouchPlanePointsModule::points, hidden)
        .Field("touches", &TouchPlanePointsModule::touches, hidden)
        .Field("plane", &TouchPlanePointsModule::plane, hidden)
        .Method("OnAttachHook", &TouchPlanePointsModule::OnAttachHook, slot)
        .Method("OnTouches", &TouchPlanePointsModule::OnTouches)
        .Method("Count", &TouchPlanePointsModule::Count);
}
} // namespace Game
