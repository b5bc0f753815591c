#include "Managed/Game/Props/ToyHolder.h"

#include "Managed/Game/ActivityRoom/InterfaceCalls.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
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
    if (!VelmoEngine::Object::op_Implicit(dragService) || !dragService->IsDragging())
        return nullptr;
    DragTracker* tracker = dragService->GetCurrentTracker();
    return tracker && tracker->IsActive() ? ToyCalls::Find(tracker->GetDraggedObject()) : nullptr;
}

void RegisterToyHolderClasses(XentraImage* image)
{
    const uint16_t abstractSlot = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    XentraClassBuilder<IToy, XentraObject>(image, "", "IToy", kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
        .InstanceMethod("get_transform", +[](IToy*) -> VelmoEngine::Transform* { return nullptr; }, abstractSlot);
    XentraClassBuilder<ToyHolder, VelmoEngine::MonoBehaviour>(image, "", "ToyHolder")
        .Field("dragService", &ToyHolder::dragService)
        .Method("get_HasToy", &ToyHolder::get_HasToy)
        .Method("get_Toy", &ToyHolder::get_Toy);
}
} // namespace Game
