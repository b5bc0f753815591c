// Shader-write tracking: resources a shader may write carry write stamps,
// the device remembers when it last issued each kind of memory barrier, and
// barriers are issued only when an access finds a newer write.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
const uint32_t kBarrierBits[GfxDeviceGLES::kBarrierKindCount] = {
    0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
} // namespace

uint32_t GfxDeviceGLES::GetBarrierBit(int kind) { return kBarrierBits[kind]; }

void GfxDeviceGLES::CheckBarrier(int kind, uint64_t stamp)
{
    if (stamp > m_BarrierStamps[kind])
        m_PendingBarriers |= kBarrierBits[kind];
}

void GfxDeviceGLES::MarkShaderWrite(uint64_t& stamp)
{
    stamp = m_OperationCounter + 1;
    m_WriteMarked = true;
}

void GfxDeviceGLES::FlushPendingBarriers()
{
    // An operation that marked a write advances the counter even with
    // nothing pending, so that its stamp is the counter after it.
    if (m_PendingBarriers == 0 && !m_WriteMarked)
        return;
    m_WriteMarked = false;
    const uint32_t issue = m_PendingBarriers & m_RequiredBarriers;
    if (issue != 0 && m_Api.glMemoryBarrier != nullptr)
        m_Api.glMemoryBarrier(issue);
    for (int kind = 0; kind < kBarrierKindCount; ++kind)
    {
        if ((issue & kBarrierBits[kind]) == 0)
            continue;
        m_BarrierStamps[kind] = m_OperationCounter;
        m_PendingBarriers &= ~kBarrierBits[kind];
    }
    ++m_OperationCounter;
    m_RequiredBarriers = kBarriersForDraws;
}

void GfxDeviceGLES::IssueBarrierIfNeeded(int kind, uint64_t stamp)
{
    if (m_BarrierStamps[kind] >= stamp)
        return;
    if (m_Api.glMemoryBarrier != nullptr)
        m_Api.glMemoryBarrier(kBarrierBits[kind]);
    m_BarrierStamps[kind] = m_OperationCounter;
    ++m_OperationCounter;
    m_PendingBarriers &= ~kBarrierBits[kind];
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    for (int slot = 0; slot <= m_RandomWriteHighest; ++slot)
    {
        if (m_RandomWriteTextures[slot].m_ID != 0)
        {
            // A written image, bound as a dispatch binds one (an sRGB texture
            // through its linear view, since images have no sRGB formats);
            // a draw's shader may also read what it writes.
            BindImageTexture(m_RandomWriteTextures[slot], slot, 0, GL_READ_WRITE);
        }
        else if (m_RandomWriteBuffers[slot].m_ID != 0)
        {
            // A written buffer with the counter the program declares for it.
            int64_t counter = MakeCounterBinding(-1, -1);
            if (m_CurrentParameters != nullptr)
                for (const BufferParam& param : m_CurrentParameters->buffers)
                    if (param.index == slot)
                        counter = MakeCounterBinding(param.counterBinding, param.counterOffset);
            BindComputeBuffer(m_RandomWriteBuffers[slot], slot, counter, true, true);
        }
    }
}
