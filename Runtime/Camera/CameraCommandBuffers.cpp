// The camera's per-event command-buffer lists, reached through the table the
// command-buffer code installs, its native render callbacks, and the
// built-in textures a buffer names while the camera renders.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Stays null until a table is installed. Only the pointer is kept, so the installed table must
// outlive its use here, and every method that reaches the lists tests it first.
const CameraCommandBufferHooks* s_Hooks = nullptr;

// Valid events run from 0 to kCameraEventCount - 1. That is also the count the lists are created
// with, so an event that passes can index them.
bool ValidEvent(int event)
{
    return event >= 0 && event < kCameraEventCount;
}
} // namespace

void SetCameraCommandBufferHooks(const CameraCommandBufferHooks* hooks)
{
    s_Hooks = hooks;
}

const CameraCommandBufferHooks* GetCameraCommandBufferHooks()
{
    return s_Hooks;
}

// Returns true only once the buffer has been handed to the hooks. The arguments are checked before
// any list is created, so a refused call leaves the camera unchanged.
bool Camera::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (!ValidEvent(event))
    {
        ErrorStringWithInstanceID(FormatString("Invalid camera event %d: command buffer not added.", event).c_str(), GetInstanceID());
        return false;
    }
    if (buffer == nullptr)
    {
        ErrorStringWithInstanceID("A null command buffer cannot be added to a camera.", GetInstanceID());
        return false;
    }
    if (s_Hooks == nullptr)
    {
        ErrorStringWithInstanceID("Command buffers are not available: the command buffer module has not started.", GetInstanceID());
        return false;
    }
    // The lists are created on the first successful add. A camera that never had a buffer keeps a
    // null pointer, which the other methods treat as empty.
    if (m_CommandBuffers == nullptr)
        m_CommandBuffers = s_Hooks->createLists(kCameraEventCount);
    if (m_CommandBuffers == nullptr)
        return false;
    s_Hooks->add(*m_CommandBuffers, event, buffer);
    return true;
}

void Camera::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (m_CommandBuffers != nullptr && s_Hooks != nullptr && ValidEvent(event) && buffer != nullptr)
        s_Hooks->remove(*m_CommandBuffers, event, buffer);
}

void Camera::RemoveCommandBuffers(int event)
{
    if (m_CommandBuffers != nullptr && s_Hooks != nullptr && ValidEvent(event))
        s_Hooks->removeEvent(*m_CommandBuffers, event);
}

void Camera::RemoveAllCommandBuffers()
{
    if (m_CommandBuffers != nullptr && s_Hooks != nullptr)
        s_Hooks->removeAll(*m_CommandBuffers);
}

int Camera::GetCommandBufferCount() const
{
    return m_CommandBuffers != nullptr && s_Hooks != nullptr ? s_Hooks->totalCount(*m_CommandBuffers) : 0;
}

int Camera::GetCommandBufferCount(int event) const
{
    if (m_CommandBuffers == nullptr || s_Hooks == nullptr || !ValidEvent(event))
        return 0;
    return s_Hooks->countAt(*m_CommandBuffers, event);
}

// Replaces whatever the caller had in the array; an invalid event or a camera without lists gives
// an empty one.
void Camera::GetCommandBuffers(int event, dynamic_array<RenderingCommandBuffer*>& out) const
{
    out.clear();
    const int count = GetCommandBufferCount(event);
    // A count above zero already proves that the lists and hooks exist and the event is valid, so
    // the loop needs no checks of its own.
    for (int i = 0; i < count; ++i)
        out.push_back(s_Hooks->bufferAt(*m_CommandBuffers, event, i));
}

void Camera::ExecuteCommandBuffers(int event, ShaderPassContext& context, RenderNodeQueue& queue)
{
    if (m_CommandBuffers != nullptr && s_Hooks != nullptr && ValidEvent(event))
        s_Hooks->execute(*m_CommandBuffers, event, context, queue);
}

void Camera::DestroyCommandBufferLists()
{
    if (m_CommandBuffers == nullptr)
        return;
    // Lists exist only through the hooks, so they are still installed.
    if (s_Hooks != nullptr)
        s_Hooks->destroyLists(m_CommandBuffers);
    // Clearing the pointer makes a second call do nothing and lets a later add create fresh lists.
    m_CommandBuffers = nullptr;
}

// Duplicates are kept: a callback registered twice for one kind runs twice.
void Camera::AddRenderCallback(CameraRenderCallback callback, void* userData, int kind)
{
    if (callback != nullptr)
        m_RenderCallbacks.push_back(RenderCallbackEntry{callback, userData, kind});
}

// Drops every entry matching both callback and user data, whatever its kind. Survivors move down
// in place and keep their order: removing A from A, B, A writes B to slot 0 and leaves kept at 1.
void Camera::RemoveRenderCallback(CameraRenderCallback callback, void* userData)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_RenderCallbacks.size(); ++i)
        if (m_RenderCallbacks[i].callback != callback || m_RenderCallbacks[i].userData != userData)
            m_RenderCallbacks[kept++] = m_RenderCallbacks[i];
    // kept never exceeds the old size, so this only shrinks and exposes no uninitialized entry.
    m_RenderCallbacks.resize_uninitialized(kept);
}

void Camera::InvokeRenderCallbacks(int kind)
{
    // By index: a callback may add entries, which then run too.
    for (size_t i = 0; i < m_RenderCallbacks.size(); ++i)
        if (m_RenderCallbacks[i].kind == kind)
            m_RenderCallbacks[i].callback(*this, m_RenderCallbacks[i].userData);
}

// Types 2 to 4 come from the camera's own fields and work without a current camera stack. Type 1
// and the rest give null when there is no stack state.
RenderTexture* Camera::GetBuiltinTexture(int type) const
{
    switch (type)
    {
        case 4: return m_DepthNormalsTexture;
        case 3: return m_DepthTexture;
        // The target is held as an ID and resolved on each call; zero means none is set.
        case 2: return m_CurrentTarget != 0 ? PPtr<RenderTexture>(m_CurrentTarget).Dereference() : nullptr;
        default: break;
    }
    CameraStackState* stack = GetCurrentCameraStackState();
    if (stack == nullptr)
        return nullptr;
    if (type == 1)
        return RenderTexture::GetActive();
    return stack->GetBuiltinTexture(type);
}
