// The OpenGL ES device's render targets: the switch decision, the GL storage
// behind render surfaces, resolves, discards, the active-surface queries,
// read-back and grabs, and the render surfaces whose mips are generated when
// rendering into them ends.

#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Keys only offer an ordering, so two are taken as equal when neither comes before the other.
bool EqualKeys(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b)
{
    return !(a < b) && !(b < a);
}

// Depth formats: 0 none, 1 16-bit depth, 2 24-bit depth with stencil. Without
// packed depth-stencil, format 2 is plain 24-bit depth: format 89 would still
// claim a stencil, and the framebuffer would attach the depth buffer as one.
int GraphicsFormatOfDepthFormat(DepthBufferFormat format)
{
    // Format 0 must not get here, as it would be answered like format 2;
    // CreateDepthSurfacePlatform deals with it first.
    if (format == 1)
        return 87;
    return GetGraphicsCaps()->gles.hasPackedDepthStencil ? 89 : 88;
}
} // namespace

// The comparison is with the pending setup, the last one requested, which GL may not have seen
// yet. Requesting the same targets again neither starts a pass nor counts as a switch. The 0x10
// flag bypasses that test and also applies the pass at once instead of leaving it pending.
void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    FramebufferCacheGLES& framebuffers = GetFramebufferCache();
    const bool immediate = (setup.flags & 0x10) != 0;
    if (!immediate && EqualKeys(MakeFramebufferKeyGLES(setup), MakeFramebufferKeyGLES(framebuffers.GetPendingSetup())))
        return;
    ++m_RenderTargetSwitchCount;
    framebuffers.BeginRenderPass(setup);
    if (immediate)
        framebuffers.ApplyPendingRenderPass();
    // Stereo starts again on the new targets (two-pass stereo from the left
    // eye's viewport).
    if (GetSinglePassStereoMode() != 0)
        GetSinglePassStereoSupport().SetSinglePassStereo(GetSinglePassStereoMode());
}

// Needs two colour surfaces, a destination with a live GL texture and a source with at least two
// samples. Anything else is logged and left untouched; a source with one sample ends at the second
// check.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || !source->isColor || !destination->isColor)
    {
        LogString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureGLES* texture = FindTextureGLES((uint32_t)destination->textureID.m_ID);
    RenderSurfaceGLES* from = static_cast<RenderSurfaceGLES*>(source);
    if (texture == nullptr || texture->name == 0 || from->samples < 2)
    {
        LogString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // A shader's writes into the destination land before the resolve does.
    IssueBarrierIfNeeded(kBarrierFramebuffer, texture->writeStamp);
    FramebufferCacheGLES& framebuffers = GetFramebufferCache();
    // A pass that has only been recorded is applied first, otherwise it would start after the
    // resolve instead of before it.
    framebuffers.ApplyPendingRenderPass();
    ResolveColorSurfaceGLES(m_Api, framebuffers, static_cast<RenderSurfaceGLES*>(destination), from);
}

// Only the depth surface matters here. If it is null or has no texture, the call does nothing and,
// unlike the colour resolve, logs nothing.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    const TextureGLES* texture = depth != nullptr ? FindTextureGLES((uint32_t)depth->textureID.m_ID) : nullptr;
    if (texture == nullptr)
        return;
    IssueBarrierIfNeeded(kBarrierFramebuffer, texture->writeStamp);
    GetFramebufferCache().ApplyPendingRenderPass();
    ResolveDepthIntoTextureGLES(m_Api, GetFramebufferCache(), static_cast<RenderSurfaceGLES*>(depth));
}

void GfxDeviceGLES::DiscardSurfaceContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = kLoadActionDontCare;
    GetFramebufferCache().UpdateStoreAction(static_cast<RenderSurfaceGLES*>(surface));
    // Set again after the cache call, so the surface ends up with this load action whatever the
    // update did to it.
    surface->loadAction = kLoadActionDontCare;
}

// Answers from the pending setup, so targets count as active as soon as they are requested, before
// GL binds them. SetBlendState relies on this when it picks a state for the new targets. An index
// outside the setup gives null.
RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const RenderTargetSetup& setup = m_Contexts->GetFramebufferCache().GetPendingSetup();
    return index >= 0 && index < setup.colorCount ? setup.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return m_Contexts->GetFramebufferCache().GetPendingSetup().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    return m_Contexts->GetFramebufferCache().GetPendingSetup().colorCount;
}

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    CreateColorSurfaceGLES(m_Api, static_cast<RenderSurfaceGLES*>(surface), format);
    return true;
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    if (format == 0)
    {
        // No depth buffer: the surface keeps only its record.
        gles->flags |= kSurfaceFlagSystem;
        // A surface that already has its reference count has its record, and creating it again
        // would replace that.
        if (gles->refCount == nullptr)
            CreateDepthSurfaceGLES(m_Api, gles, 0);
        return true;
    }
    gles->hasStencil = format >= 2;
    CreateDepthSurfaceGLES(m_Api, gles, GraphicsFormatOfDepthFormat(format));
    return true;
}

// Destruction goes through the framebuffer cache because framebuffers it keeps may still have the
// surface attached.
void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    GetFramebufferCache().OnRenderSurfaceDestroyed(static_cast<RenderSurfaceGLES*>(surface));
}

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTexture)
{
    AddSurfaceReference(static_cast<RenderSurfaceGLES*>(surface), sourceTexture);
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    // The members are read after the base call, not the parameters, so the cache gets the pair the
    // base class kept. It is told nothing until both surfaces exist.
    if (m_BackBufferColor != nullptr && m_BackBufferDepth != nullptr)
        GetFramebufferCache().SetBackBufferSurfaces(static_cast<RenderSurfaceGLES*>(m_BackBufferColor),
                                                    static_cast<RenderSurfaceGLES*>(m_BackBufferDepth));
}

bool GfxDeviceGLES::ReadPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    if (rgba == nullptr || width <= 0 || height <= 0)
        return false;
    return ReadPixelsGLES(m_Api, GetFramebufferCache(), x, y, width, height, rgba);
}

// Copies a rectangle of the current target into the image, converting through a temporary RGBA
// buffer. The result is true even when the rectangle is rejected, so it doesn't tell whether
// pixels were copied. A width of 100 at destX 200 needs an image at least 300 wide.
bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                  int destY)
{
    // The rectangle must lie inside the image; the target is read as RGBA.
    if (image.pixels == nullptr || width <= 0 || height <= 0 || destX < 0 || destY < 0 ||
        destX + width > image.width || destY + height > image.height)
        return true;
    // Must come before the bindings are queried, or the draw binding could still be that of the
    // previous targets.
    GetFramebufferCache().ApplyPendingRenderPass();
    const GLContextObjectGLES read = m_Api.GetFramebufferBinding(1);
    const GLContextObjectGLES draw = m_Api.GetFramebufferBinding(0);
    m_Api.NoteFramebufferRead(draw);
    // glReadPixels takes its data from the read binding, so the draw framebuffer is bound there
    // for the moment; the earlier read binding is saved above and put back after the read.
    m_Api.BindFramebuffer(1, draw.name, draw.context);
    // A float or half-float target reads back as floats (values above 1
    // kept); any other as bytes.
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(GetActiveRenderColorSurface(0));
    // GL reads no multisampled framebuffer: a resolved copy of the target,
    // in the target's own format, is read instead.
    RenderSurfaceGLES* resolved =
        surface != nullptr ? CreateResolvedSurface(m_Api, GetFramebufferCache(), surface, surface) : nullptr;
    const bool floats = surface != nullptr && !surface->isBackBuffer &&
                        (IsFloatFormat((GraphicsFormat)surface->format) || IsHalfFormat((GraphicsFormat)surface->format));
    // Four channels of four bytes each for floats, or of one byte each otherwise. A 64 by 32 read
    // takes 32768 bytes as floats and 8192 as bytes.
    const int texelBytes = floats ? 16 : 4;
    std::vector<uint8_t> rgba((size_t)width * height * texelBytes);
    // Rows must be packed without gaps, because the image view below assumes a stride of exactly
    // width times texelBytes. With an alignment of 8, a row of three byte texels would take 16
    // bytes instead of 12.
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_Api.glReadPixels(left, bottom, width, height, GL_RGBA, floats ? GL_FLOAT : GL_UNSIGNED_BYTE, rgba.data());
    m_Api.BindFramebuffer(1, read.name, read.context);
    // Released only after the read binding has been restored, so reads no longer go through the
    // temporary copy.
    ReleaseResolvedSurface(m_Api, GetFramebufferCache(), resolved, draw);
    const ImageReference source =
        MakeImageView(width, height, width * texelBytes, floats ? kTexFormatRGBAFloat : kTexFormatRGBA32, rgba.data());
    // Both views are width by height, so no scaling is needed and the blit only has to convert to
    // the image's own format.
    BlitImageView(GetSubImageView(image, destX, destY, width, height), source, kImageBlitNoScale);
    return true;
}

// A destination that is null or has no GL buffer behind it is ignored; the depth surface plays no
// part.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                                          int height)
{
    RenderSurfaceGLES* destination = static_cast<RenderSurfaceGLES*>(color);
    if (destination == nullptr || !SurfaceHasBufferGLES(destination))
        return;
    GrabIntoTextureGLES(*this, m_Api, GetFramebufferCache(), destination, x, y, width, height);
}

// The list holds plain pointers that GeneratePendingMips dereferences, so a surface must be taken
// out with RemovePendingMips before it is freed.
void GfxDeviceGLES::AddPendingMips(RenderSurfaceBase* surface)
{
    // The list may name a surface more than once; each entry generates.
    m_PendingMips.push_back(surface);
}

// Drops every entry for the surface in one pass and keeps the order of the rest. Removing A from
// A, B, A, C moves B and C to the front and leaves kept at 2.
void GfxDeviceGLES::RemovePendingMips(RenderSurfaceBase* surface)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_PendingMips.size(); ++i)
        if (m_PendingMips[i] != surface)
            m_PendingMips[kept++] = m_PendingMips[i];
    // kept is at most the old size, so this only shrinks the list and exposes no uninitialized
    // entry.
    m_PendingMips.resize_uninitialized(kept);
}

void GfxDeviceGLES::GeneratePendingMips()
{
    for (RenderSurfaceBase* surface : m_PendingMips)
    {
        // The texture is looked up now rather than when the surface was queued, so one that has
        // lost its texture since then is skipped.
        const TextureGLES* texture = FindTextureGLES((uint32_t)surface->textureID.m_ID);
        if (texture != nullptr && texture->name != 0)
            m_Api.GenerateMipmaps(texture->name, texture->target);
    }
    // Emptied after the loop, so a surface has to be queued again after its next rendering.
    m_PendingMips.clear_dealloc();
}
