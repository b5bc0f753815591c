// The light's per-event command-buffer lists, kept in its shared record and
// reached through the table the command-buffer code installs. Changes go to
// a private record, so render jobs holding the old one are not disturbed.

#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Events run from 0 up to but not including kLightEventCount, the same count createLists is given.
bool ValidLightEvent(int event)
{
    return event >= 0 && event < kLightEventCount;
}
} // namespace

// Every argument and the hook table are checked before a writable record is asked for, so a
// refused call neither copies the record nor changes it.
bool Light::AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t passMask)
{
    if (!ValidLightEvent(event))
    {
        ErrorStringWithInstanceID(FormatString("Invalid light event %d: command buffer not added.", event).c_str(), GetInstanceID());
        return false;
    }
    if (buffer == nullptr)
    {
        ErrorStringWithInstanceID("A null command buffer cannot be added to a light.", GetInstanceID());
        return false;
    }
    const LightCommandBufferHooks* hooks = GetLightCommandBufferHooks();
    if (hooks == nullptr)
    {
        ErrorStringWithInstanceID("Command buffers are not available: the command buffer module has not started.", GetInstanceID());
        return false;
    }
    // The list pointer has to be read after this call, since unsharing may replace the record that
    // m_Data points to.
    SharedLightData& data = GetWritableLightData();
    // Lists are made on the first add; until then the pointer is null, which the remove and count
    // methods take as empty.
    if (data.m_CommandBuffers == nullptr)
        data.m_CommandBuffers = hooks->createLists(kLightEventCount);
    if (data.m_CommandBuffers == nullptr)
        return false;
    hooks->add(*data.m_CommandBuffers, event, buffer, passMask);
    return true;
}

void Light::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    const LightCommandBufferHooks* hooks = GetLightCommandBufferHooks();
    // These tests read the current record, so a light without lists returns before a private copy
    // is made.
    if (hooks == nullptr || !ValidLightEvent(event) || buffer == nullptr || m_Data->m_CommandBuffers == nullptr)
        return;
    SharedLightData& data = GetWritableLightData();
    hooks->remove(*data.m_CommandBuffers, event, buffer);
}

void Light::RemoveCommandBuffers(int event)
{
    const LightCommandBufferHooks* hooks = GetLightCommandBufferHooks();
    if (hooks == nullptr || !ValidLightEvent(event) || m_Data->m_CommandBuffers == nullptr)
        return;
    // The pointer is fetched again from the writable record, because the one tested above may
    // belong to a record that others still share.
    hooks->removeEvent(*GetWritableLightData().m_CommandBuffers, event);
}

void Light::RemoveAllCommandBuffers()
{
    const LightCommandBufferHooks* hooks = GetLightCommandBufferHooks();
    if (hooks == nullptr || m_Data->m_CommandBuffers == nullptr)
        return;
    hooks->removeAll(*GetWritableLightData().m_CommandBuffers);
}

// Only reads, so the record stays shared; an invalid event, missing hooks or missing lists count
// as 0.
int Light::GetCommandBufferCount(int event) const
{
    const LightCommandBufferHooks* hooks = GetLightCommandBufferHooks();
    if (hooks == nullptr || !ValidLightEvent(event) || m_Data->m_CommandBuffers == nullptr)
        return 0;
    return hooks->countAt(*m_Data->m_CommandBuffers, event);
}
