/*
 * Borrows one or two temporary textures from the process pool for a pair of eyes and hands them
 * back on Release or destruction. m_Allocated, not the pointers, records the loan. When the pool
 * answers null the object still counts as allocated and must be released before the next Allocate.
 */
#include "Runtime/Graphics/StereoRenderTexture.h"

#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// VR usage asking for one texture per eye.
constexpr int kVRUsageTwoEyeTextures = 1;
}

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        Release();
}

void StereoRenderTexture::Allocate(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        ErrorString("StereoRenderTexture already allocated.");
        return;
    }
    m_Allocated = true;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    m_Left = AcquireTemporaryRenderTexture(pool, desc);
    m_Right = desc.m_VRUsage == kVRUsageTwoEyeTextures ? AcquireTemporaryRenderTexture(pool, desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    ReleaseTemporaryRenderTexture(pool, m_Left);
    // With one texture shared by both eyes this is null, which the pool ignores.
    ReleaseTemporaryRenderTexture(pool, m_Right);
    m_Left = m_Right = nullptr;
    m_Allocated = false;
}
