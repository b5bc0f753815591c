// The single-pass stereo hooks of the device and the small operations on
// linked constant buffers.

#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

void GfxDeviceGLES::LinkConstantBufferPair(uint32_t leftID, uint32_t rightID, uint32_t combinedID, uint32_t size)
{
    m_ConstantBuffers.LinkEyes(leftID, rightID, combinedID, size);
}

void GfxDeviceGLES::SetStereoViewport(const RectInt& rect)
{
    GetFramebufferCache().SetViewport(RectGLES{rect.x, rect.y, rect.width, rect.height});
}

void GfxDeviceGLES::EnableStereoScissor()
{
    // The GL test goes on with the flag: a scissor rectangle set afterwards
    // finds the flag set and would not enable it, leaving the eye unclipped.
    if (m_ScissorEnabled)
        return;
    m_Api.Enable(kGLEnableScissorTest);
    m_ScissorEnabled = 1;
}

void GfxDeviceGLES::SetStereoScissorRect(const RectInt& rect)
{
    GetFramebufferCache().SetScissor(RectGLES{rect.x, rect.y, rect.width, rect.height});
}

void GfxDeviceGLES::SetStereoTarget(int eye)
{
    const uint32_t kBackLeft = 0x0402, kBackRight = 0x0403; // desktop GL draw buffers
    const uint32_t buffer = eye != 0 ? kBackRight : kBackLeft;
    m_Api.SetDrawBuffers(1, &buffer);
}

void GfxDeviceGLES::InvalidateFramebufferAttachments(int count, const int* attachments)
{
    FramebufferCacheGLES& framebuffers = GetFramebufferCache();
    // The pass being set up is the current framebuffer once it is bound.
    framebuffers.ApplyPendingRenderPass();
    framebuffers.DiscardDefaultFramebuffer(false, false);
}

void GfxDeviceGLES::SetStereoConstants(int eye, bool skipUnsplit)
{
    m_ConstantBuffers.Apply(m_Api, eye, skipUnsplit);
}

void GfxDeviceGLES::CreateStereoConstantBuffer(int slot, uint32_t id, uint32_t size, const void* data)
{
    if (slot < 0 || slot >= kStereoConstantBufferSlots)
        return;
    m_StereoConstantBuffers[slot] = m_ConstantBuffers.FindOrCreate(ConstantBufferSetGLES::MakeKey(id, size), data, size);
}

void GfxDeviceGLES::WriteStereoConstants(int slot, size_t offset, const void* data, size_t length)
{
    if (slot < 0 || slot >= kStereoConstantBufferSlots)
        return;
    const int index = m_StereoConstantBuffers[slot];
    if (index < 0 || index >= static_cast<int>(m_ConstantBuffers.GetCount()))
        return;
    // The set compares before writing and refuses (and logs) writes past
    // the end of the buffer.
    m_ConstantBuffers.UpdateData(index, offset, data, length);
}

void GfxDeviceGLES::UpdateStereoConstantBuffer(int slot, const void* data) { WriteStereoConstants(slot, 0, data, 1088); }

void GfxDeviceGLES::UpdateStereoConstantMatrix(int slot, size_t offset, const void* data)
{
    WriteStereoConstants(slot, offset, data, 64);
}

void GfxDeviceGLES::UpdateStereoConstantVector(int slot, size_t offset, const void* data)
{
    WriteStereoConstants(slot, offset, data, 16);
}

// ---- The stereo part's hooks

void GfxDeviceGLES::StereoHooksGLES::SetViewport(const RectInt& rect) { m_Device.SetStereoViewport(rect); }
void GfxDeviceGLES::StereoHooksGLES::EnableScissor() { m_Device.EnableStereoScissor(); }
void GfxDeviceGLES::StereoHooksGLES::SetScissorRect(const RectInt& rect) { m_Device.SetStereoScissorRect(rect); }
void GfxDeviceGLES::StereoHooksGLES::SelectEye(int eye, bool afterEyeSwitch)
{
    m_Device.SetStereoConstants(eye, afterEyeSwitch);
}
void GfxDeviceGLES::StereoHooksGLES::CreateConstantBuffer(int buffer, int32_t propertyID, uint32_t size, const void* data)
{
    m_Device.CreateStereoConstantBuffer(buffer, static_cast<uint32_t>(propertyID), size, data);
}
void GfxDeviceGLES::StereoHooksGLES::UpdateConstantBuffer(int buffer, const void* data)
{
    m_Device.UpdateStereoConstantBuffer(buffer, data);
}
void GfxDeviceGLES::StereoHooksGLES::UpdateConstantBufferMatrix(int buffer, uint32_t offset, const Matrix4x4f& matrix)
{
    m_Device.UpdateStereoConstantMatrix(buffer, offset, matrix.GetPtr());
}
void GfxDeviceGLES::StereoHooksGLES::UpdateConstantBufferVector(int buffer, uint32_t offset, const Vector4f& vector)
{
    m_Device.UpdateStereoConstantVector(buffer, offset, &vector.x);
}
void GfxDeviceGLES::StereoHooksGLES::DrawBuffers(const StereoDrawArguments& draw, bool instancedStereo)
{
    m_Device.DrawBuffersStereo(draw, instancedStereo);
}
