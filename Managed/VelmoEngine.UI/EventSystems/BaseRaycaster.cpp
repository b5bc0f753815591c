#include "Managed/VelmoEngine.UI/EventSystems/BaseRaycaster.h"

#include <string>

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace EventSystems
{
XentraString* BaseRaycaster::ToString()
{
    const std::string text = "Name: " + UI::ObjectText(get_gameObject()) + "\n" + "eventCamera: " + UI::ObjectText(get_eventCamera()) +
                             "\n" + "sortOrderPriority: " + std::to_string(get_sortOrderPriority()) + "\n" +
                             "renderOrderPriority: " + std::to_string(get_renderOrderPriority());
    return xentra_string_new(text.c_str());
}

void BaseRaycaster::OnEnable()
{
    UIBehaviour::OnEnable();
    RaycasterManager::AddRaycaster(this);
}

void BaseRaycaster::OnDisable()
{
    RaycasterManager::RemoveRaycaster(this);
    UIBehaviour::OnDisable();
}

void RegisterBaseRaycasterMembers()
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<BaseRaycaster>(XentraClassOf<BaseRaycaster>::Get())
        .Method("Raycast", &BaseRaycaster::Raycast, slot | kXentraMethodAbstract)
        .Method("get_eventCamera", &BaseRaycaster::get_eventCamera, slot | kXentraMethodAbstract)
        .VirtualMethod("get_priority", &BaseRaycaster::get_priority)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), UI::NewObsolete("Please use sortOrderPriority and renderOrderPriority", false))
        .VirtualMethod("get_sortOrderPriority", &BaseRaycaster::get_sortOrderPriority)
        .VirtualMethod("get_renderOrderPriority", &BaseRaycaster::get_renderOrderPriority)
        .VirtualMethod("ToString", &BaseRaycaster::ToString)
        .VirtualMethod("OnEnable", &BaseRaycaster::OnEnable)
        .VirtualMethod("OnDisable", &BaseRaycaster::OnDisable);
}
} // namespace EventSystems
} // namespace VelmoEngine
