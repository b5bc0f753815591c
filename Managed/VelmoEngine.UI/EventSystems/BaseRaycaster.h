#pragma once
// The base of every raycaster: it registers with the raycaster manager while
// enabled and answers the event system's hit ordering through its camera and
// its two priorities.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"

namespace VelmoEngine
{
class Camera;

namespace EventSystems
{
class BaseRaycaster : public UIBehaviour
{
public:
    // Appends the hits under the pointer.
    virtual void Raycast(PointerEventData* eventData, XentraListRef<RaycastResult> resultAppendList) = 0;
    virtual Camera* get_eventCamera() = 0;
    virtual int32_t get_priority() { return 0; }
    virtual int32_t get_sortOrderPriority() { return INT32_MIN; }
    virtual int32_t get_renderOrderPriority() { return INT32_MIN; }
    XentraString* ToString();
    void OnEnable() override;
    void OnDisable() override;
};

// Its members, once the event data classes they name are registered.
void RegisterBaseRaycasterMembers();
} // namespace EventSystems
} // namespace VelmoEngine
