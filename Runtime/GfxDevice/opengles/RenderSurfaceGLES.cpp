/*
 * Gives render surfaces their GL storage, either a texture found through the surface's texture ID
 * or a renderbuffer, and moves pixels out of them by resolve, copy, blit or readback. Creation
 * settles format, reference count, sample count and texture record first, then allocates storage
 * from those values. Copies of a surface share one heap-allocated count, and the GL objects go
 * when it reaches zero. Reads from a multisampled target pass through a temporary single-sampled
 * surface, which must be released after use. The optional device hooks in s_Services decide who
 * allocates surfaces and texture IDs, so they have to be in place before the first surface is
 * made.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/FormatTraitsGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
// Starts with every hook null. The functions below test a hook before calling it and fall back to
// plain allocation or direct GL deletion, except for texture IDs, which cannot be made without
// their hook.
SurfaceServicesGLES s_Services = {};

// The count lives in its own allocation so that several surface structs can point at the same one.
// It starts at 1 for the surface that asked for it, and ReleaseRenderSurfaceGLES frees it.
int32_t* NewRefCount()
{
    int32_t* count = (int32_t*)VELMO_MALLOC(kMemGfxDevice, sizeof(int32_t));
    *count = 1;
    return count;
}

// The lower bound is applied last, so the result is at least 1 even if the device maximum is 0.
// With a maximum of 4, a request for 8 gives 4 and a request for 0 gives 1.
int ClampSamples(const GLInterfaceGLES& api, int samples)
{
    const int maximum = api.GetCaps()->gles.maxSamples;
    if (samples > maximum)
        samples = maximum;
    return samples < 1 ? 1 : samples;
}

// Memory from here has to go back the same way: ReleaseResolvedSurface picks deallocSurface or
// VELMO_FREE by testing its own hook. The two hooks must therefore be set or left null together.
RenderSurfaceGLES* AllocSurface(bool isColor)
{
    // InitSystemSurface reads refCount before it clears the struct, so a surface from this hook
    // must arrive with that pointer either null or valid.
    if (s_Services.allocSurface != nullptr)
        return s_Services.allocSurface(s_Services.device, isColor);
    RenderSurfaceGLES* surface = (RenderSurfaceGLES*)VELMO_MALLOC(kMemGfxDevice, sizeof(RenderSurfaceGLES));
    memset(static_cast<void*>(surface), 0, sizeof(*surface));
    surface->samples = 1;
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

// Binds the surface's texture on unit 0 for storage and sampler calls.
void BindForSetup(GLInterfaceGLES& api, const TextureGLES& texture)
{
    api.BindTextureOnUnit(0, texture.name, texture.target);
}
} // namespace

// Stores a copy of the struct. Changing the hooks while surfaces are alive can send memory
// obtained from one allocator to another one for freeing.
void SetSurfaceServicesGLES(const SurfaceServicesGLES& services)
{
    s_Services = services;
}

const SurfaceServicesGLES& GetSurfaceServicesGLES()
{
    return s_Services;
}

// False for a null surface as well as for a system surface, whose storage belongs to the windowing
// side and is not allocated here.
bool SurfaceHasBufferGLES(const RenderSurfaceGLES* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceFlagSystem) == 0;
}

// Returns null when the surface has no texture ID or already uses a renderbuffer, because a
// renderbuffer takes precedence over the texture. Otherwise the record comes back with its target
// set and a GL name generated if it had none, but without any storage.
TextureGLES* GetOrCreateSurfaceTexture(GLInterfaceGLES& api, RenderSurfaceGLES* surface)
{
    if (surface == nullptr || surface->textureID.m_ID == 0 || surface->colorRenderbuffer != 0)
        return nullptr;
    TextureGLES* texture = GetOrCreateTextureGLES((uint32_t)surface->textureID.m_ID);
    if (texture == nullptr)
        return nullptr;
    // The record's present target is only the fallback for dimensions outside 2 to 7, which the
    // table lookup does not accept. A dimension of 2 with the multisampled flag bypasses the table
    // and becomes GL_TEXTURE_2D_MULTISAMPLE.
    uint32_t target = texture->target;
    if (surface->dimension == 2 && (surface->flags & kSurfaceFlagMultisampledTexture))
        target = GL_TEXTURE_2D_MULTISAMPLE;
    else if (surface->dimension >= 2 && surface->dimension <= 7)
        target = kTextureTargetByDimensionGLES[surface->dimension];
    // A GL texture keeps the target it was first bound to (sampler settings
    // may have made it before the surface): one of another target is made anew.
    if (texture->name != 0 && texture->target != target && (surface->flags & kSurfaceFlagSystem) == 0)
    {
        api.DeleteTexture(texture->name);
        texture->name = 0;
    }
    texture->target = target;
    if (texture->name == 0)
        texture->name = api.GenTexture();
    return texture;
}

namespace
{
// Common first half of colour and depth creation. The sample count must be clamped here because
// AllocateSurfaceStorage passes it to GL as it stands. An existing reference count is kept, so
// preparing a shared surface again does not detach it from its copies.
TextureGLES* PrepareSurface(GLInterfaceGLES& api, RenderSurfaceGLES* surface, int format)
{
    surface->format = format;
    if (surface->refCount == nullptr)
        surface->refCount = NewRefCount();
    surface->samples = ClampSamples(api, surface->samples);
    TextureGLES* texture = GetOrCreateSurfaceTexture(api, surface);
    if (texture != nullptr)
        texture->format = format;
    return texture;
}
} // namespace

// A system surface still gets its format, count and clamped samples from PrepareSurface, and only
// the storage step is skipped for it.
void CreateColorSurfaceGLES(GLInterfaceGLES& api, RenderSurfaceGLES* surface, int format)
{
    PrepareSurface(api, surface, format);
    if (surface->flags & kSurfaceFlagSystem)
        return;
    AllocateSurfaceStorage(api, surface, 1);
}

void CreateDepthSurfaceGLES(GLInterfaceGLES& api, RenderSurfaceGLES* surface, int format)
{
    TextureGLES* texture = PrepareSurface(api, surface, format);
    if (surface->flags & kSurfaceFlagSystem)
        return;
    AllocateSurfaceStorage(api, surface, 1);
    // Depth comparison makes the texture usable with shadow samplers. It is left out from 2
    // samples up because multisample textures accept no sampler parameters in GL. A surface that
    // ended up with a renderbuffer has no texture to set.
    if (texture != nullptr && texture->name != 0 && (surface->flags & kSurfaceFlagShadowMap) && surface->samples < 2)
    {
        BindForSetup(api, *texture);
        api.glTexParameteri(texture->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        // With GL_LEQUAL a lookup passes when the reference depth is less than or equal to the
        // stored depth, so a reference of 0.4 passes against a stored 0.5.
        api.glTexParameteri(texture->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
}

// Uses the texture if the surface has one with a GL name, and otherwise creates renderbuffers.
// Format, samples and size must be final before the call. Despite its name, colorRenderbuffer also
// holds the depth buffer when the surface's format is a depth format.
void AllocateSurfaceStorage(GLInterfaceGLES& api, RenderSurfaceGLES* surface, int sRGBDecode)
{
    TextureGLES* texture = FindTextureGLES((uint32_t)surface->textureID.m_ID);
    if (surface->colorRenderbuffer != 0)
        texture = nullptr;
    if (texture != nullptr)
    {
        BindForSetup(api, *texture);
        texture->internalFormat = GetFormatDescGLES(api.GetEnumTables(), surface->format).internalFormat;
    }
    if (texture != nullptr && texture->name != 0)
    {
        // Only a volume (dimension 3) lets its depth take part in the mip count, since array
        // slices and cube faces do not shrink from level to level.
        const int depth = surface->dimension == 3 ? surface->depth : 1;
        const int mips = (surface->flags & kSurfaceFlagMipmaps)
                             ? CalculateMipMapCountGLES(surface->width, surface->height, depth)
                             : 1;
        // A cube (dimension 4) has 6 layers whatever its depth field says. For the others a depth
        // of 0 counts as 1, so a plain 2D surface that never set its depth still gets one layer.
        const int layers = surface->dimension == 4 ? 6 : (surface->depth > 0 ? surface->depth : 1);
        const int levels = api.AllocateTexture(texture->name, texture->target, surface->format, mips, surface->samples,
                                               surface->width, surface->height, layers);
        texture->width = surface->width;
        texture->height = surface->height;
        texture->depth = layers;
        // Keeps the level count AllocateTexture reports rather than the one requested, so the
        // record describes the storage that exists.
        texture->mipCount = levels;
        if (surface->dimension == 2)
        {
            BindForSetup(api, *texture);
            const SamplerDescGLES sampler = {1, 1, 1, 1, 1, 0.0f, 0, 2};
            api.SetTextureSamplerState(texture->target, sampler, sRGBDecode);
        }
        return;
    }
    if (surface->colorRenderbuffer == 0)
        surface->colorRenderbuffer =
            api.CreateRenderbuffer(surface->samples, surface->format, surface->width, surface->height);
    const GraphicsCapsGLES& gles = api.GetCaps()->gles;
    const FormatTraitsGLES traits = GetFormatTraitsGLES(api.GetEnumTables(), surface->format);
    // Without a packed depth-stencil format, stencil needs a renderbuffer of its own beside the
    // depth one. Both must have the same sample count and size to be attached to one framebuffer.
    // The texture path has returned before this point and gets no separate stencil.
    if (surface->stencilRenderbuffer == 0 && !gles.noDepthCubeTextures && !gles.hasPackedDepthStencil &&
        (traits.depth || traits.stencil))
        surface->stencilRenderbuffer =
            api.CreateRenderbuffer(surface->samples, kFormatStencil8, surface->width, surface->height);
}

// Call this on a surface struct that has been copied from another and so points at the same count.
// When sourceTexture is non-zero, its GL texture is also registered under this surface's own ID,
// so that both IDs lead to one GL object.
void AddSurfaceReference(RenderSurfaceGLES* surface, TextureID sourceTexture)
{
    if (surface->refCount != nullptr)
        __atomic_add_fetch(surface->refCount, 1, __ATOMIC_ACQ_REL);
    if (sourceTexture.m_ID == 0)
        return;
    const TextureGLES* source = FindTextureGLES((uint32_t)sourceTexture.m_ID);
    if (source != nullptr)
        RegisterTextureCopyGLES((uint32_t)surface->textureID.m_ID, *source);
}

// Drops one reference and destroys the GL objects with the last. Going from 2 to 1 removes only
// this surface's texture record, while going from 1 to 0 also deletes the texture and
// renderbuffers. The surface struct itself is not freed here.
void ReleaseRenderSurfaceGLES(GLInterfaceGLES& api, RenderSurfaceGLES* surface)
{
    if (surface == nullptr || surface->refCount == nullptr)
        return;
    if (__atomic_sub_fetch(surface->refCount, 1, __ATOMIC_ACQ_REL) > 0)
    {
        RemoveTextureGLES((uint32_t)surface->textureID.m_ID);
        return;
    }
    VELMO_FREE(kMemGfxDevice, surface->refCount);
    // A null count makes a further release of this same struct return at the top instead of
    // decrementing freed memory.
    surface->refCount = nullptr;
    if (surface->textureID.m_ID != 0)
    {
        if (s_Services.deleteTexture != nullptr)
            s_Services.deleteTexture(s_Services.device, surface->textureID);
        else
        {
            TextureGLES* texture = FindTextureGLES((uint32_t)surface->textureID.m_ID);
            if (texture != nullptr)
                api.DeleteTexture(texture->name);
            // The record goes after the GL delete, because the GL name to delete is read from it.
            RemoveTextureGLES((uint32_t)surface->textureID.m_ID);
        }
    }
    if (surface->colorRenderbuffer != 0)
    {
        api.DeleteRenderbuffer(surface->colorRenderbuffer);
        surface->colorRenderbuffer = 0;
    }
    if (surface->stencilRenderbuffer != 0)
    {
        api.DeleteRenderbuffer(surface->stencilRenderbuffer);
        surface->stencilRenderbuffer = 0;
    }
}

void InitSystemSurface(RenderSurfaceGLES* surface, bool isColor, const SurfaceDescGLES& desc)
{
    // The count is saved across the memset. Clearing it would leak the allocation and cut this
    // surface off from others that share it.
    int32_t* refCount = surface->refCount;
    memset(static_cast<void*>(surface), 0, sizeof(*surface));
    surface->dimension = 2;
    surface->isColor = isColor ? 1 : 0;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->isBackBuffer = desc.backBuffer;
    // Fixed at 1 whatever desc.samples holds, so this field says nothing about a multisampled back
    // buffer. NeedsResolveCopy asks GL for that instead.
    surface->samples = 1;
    surface->flags = kSurfaceFlagSystem;
    surface->refCount = refCount != nullptr ? refCount : NewRefCount();
}

RenderSurfaceGLES* CreateSystemSurface(bool isColor, const SurfaceDescGLES& desc)
{
    RenderSurfaceGLES* surface = AllocSurface(isColor);
    InitSystemSurface(surface, isColor, desc);
    return surface;
}

// Puts an existing GL texture behind an engine texture ID, reusing the surface's ID or requesting
// one from the device hook. An empty ID comes back if there is none and either glName is 0 or the
// hook is missing. Without a surface the record describes a 1x1 RGBA8 texture.
TextureID RegisterNativeSurfaceTexture(RenderSurfaceGLES* surface, uint32_t glName)
{
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    if (glName != 0 && id.m_ID == 0 && s_Services.createTextureID != nullptr)
    {
        id = s_Services.createTextureID(s_Services.device);
        if (surface != nullptr)
            surface->textureID = id;
    }
    if (id.m_ID == 0)
        return TextureID();
    TextureGLES* texture = GetOrCreateTextureGLES((uint32_t)id.m_ID);
    texture->name = glName;
    texture->target = GL_TEXTURE_2D;
    texture->format = surface != nullptr ? surface->format : kFormatR8G8B8A8UNorm;
    texture->width = surface != nullptr ? surface->width : 1;
    texture->height = surface != nullptr ? surface->height : 1;
    texture->depth = 1;
    texture->mipCount = 1;
    return id;
}

RenderSurfaceGLES* WrapNativeSurface(GLInterfaceGLES& api, RenderSurfaceGLES* surface, bool isColor, int dimension,
                                     TextureID texture, uint32_t renderbuffer, int format, uint32_t flags,
                                     const SurfaceDescGLES& desc)
{
    // Recorded before surface may be replaced by a new allocation, since the texture record
    // further down takes its size from desc only for a surface the caller supplied.
    const bool given = surface != nullptr;
    if (flags & kSurfaceFlagSystem)
    {
        if (surface == nullptr)
            surface = AllocSurface(isColor);
        InitSystemSurface(surface, isColor, desc);
        return surface;
    }
    if (surface == nullptr)
        surface = AllocSurface(isColor);
    surface->textureID = texture;
    surface->flags = flags;
    surface->dimension = dimension;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->depth = desc.depth;
    surface->samples = desc.samples;
    surface->isBackBuffer = desc.backBuffer;
    surface->isColor = isColor ? 1 : 0;
    surface->hasStencil = desc.hasStencil;
    // A memoryless surface has no backing store to load from or save to, so both actions become
    // "don't care" where the device supports such surfaces.
    if ((flags & kSurfaceFlagMemoryless) && api.GetCaps()->hasMemorylessRenderSurfaces)
    {
        surface->loadAction = kLoadActionDontCare;
        surface->storeAction = kStoreActionDontCare;
    }
    if (surface->refCount == nullptr)
        surface->refCount = NewRefCount();
    surface->samples = ClampSamples(api, surface->samples);
    // Must be set before GetOrCreateSurfaceTexture, which tests it: a wrapped renderbuffer then
    // gets no texture record, and a wrapped texture does. The dimension and flags stored above are
    // needed there too, to choose the target.
    surface->colorRenderbuffer = renderbuffer;
    surface->format = format;
    surface->stencilRenderbuffer = 0;
    if (TextureGLES* record = GetOrCreateSurfaceTexture(api, surface))
    {
        record->format = format;
        record->depth = 1;
        record->mipCount = 1;
        record->width = given ? surface->width : 1;
        record->height = given ? surface->height : 1;
    }
    return surface;
}

RenderSurfaceGLES* WrapNativeSurfaceWithGLFormat(GLInterfaceGLES& api, RenderSurfaceGLES* surface, bool isColor,
                                                 int dimension, TextureID texture, uint32_t renderbuffer,
                                                 uint32_t glInternalFormat, uint32_t flags,
                                                 const SurfaceDescGLES& desc)
{
    return WrapNativeSurface(api, surface, isColor, dimension, texture, renderbuffer,
                             GraphicsFormatFromGLInternalFormat(glInternalFormat), flags, desc);
}

// A back buffer's format is worked out from the device caps and the sRGB flag, because
// InitSystemSurface leaves the format field at 0. The surface must not be null.
int GetSurfaceFormat(const GLInterfaceGLES& api, const RenderSurfaceGLES* surface)
{
    if (surface->isBackBuffer)
        return BackBufferFormatGLES(api.GetCaps()->gles.backBufferFormatKind, (surface->flags & kSurfaceFlagSRGB) != 0);
    return surface->format;
}

// Tells whether pixels must go through a single-sampled copy before they can be read. Devices
// without multisampling, or whose textures resolve on their own, never need one. With a
// destination, a float to non-float change also asks for a copy, even at 1 sample.
bool NeedsResolveCopy(GLInterfaceGLES& api, const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination)
{
    const GraphicsCaps& caps = *api.GetCaps();
    if (!caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
        return false;
    if (destination != nullptr && caps.gles.hasFramebufferBlit)
    {
        const bool sourceFloat = GetFormatTraitsGLES(api.GetEnumTables(), GetSurfaceFormat(api, source)).floatingPoint;
        const bool destinationFloat =
            GetFormatTraitsGLES(api.GetEnumTables(), GetSurfaceFormat(api, destination)).floatingPoint;
        if (sourceFloat != destinationFloat)
            return true;
    }
    // GL_SAMPLES describes the framebuffer bound for drawing, so the answer is right only while
    // the back buffer is that framebuffer.
    if (source->isBackBuffer)
        return api.GetInteger(GL_SAMPLES) > 0;
    return source->samples > 1;
}

// Resolves the source, found among the active colour attachments, into the destination's
// colour-only framebuffer. The source must belong to the active setup, since the bound draw
// framebuffer is what gets read. The destination must not be null because its size sets the area.
void ResolveColorSurfaceGLES(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers, RenderSurfaceGLES* destination,
                             RenderSurfaceGLES* source)
{
    const GraphicsCaps& caps = *api.GetCaps();
    if ((!caps.hasMultiSample || caps.hasMultiSampleAutoResolve) && !caps.gles.msaaDisabled)
        return;
    const RenderTargetSetup& setup = framebuffers.GetActiveSetup();
    // Depth that nobody will store is discarded before the resolve. Its action is then switched to
    // store, so a second resolve in the same setup does not discard it again.
    if (setup.depth != nullptr && setup.depth->storeAction == kStoreActionDontCare)
    {
        const bool noColor[kMaxSupportedRenderTargets] = {};
        framebuffers.InvalidateAttachments(noColor, true, false);
        setup.depth->storeAction = kStoreActionStore;
    }
    const GLContextObjectGLES current = api.GetFramebufferBinding(0);
    int attachment = setup.colorCount;
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const RenderSurfaceGLES* c = static_cast<const RenderSurfaceGLES*>(setup.color[i]);
        if (c == nullptr)
            continue;
        // Compares by the kind of storage the attachment uses: renderbuffer name first, then
        // texture ID. An attachment with neither, such as a system surface, matches only a source
        // that also has neither.
        bool match;
        if (c->colorRenderbuffer != 0)
            match = c->colorRenderbuffer == source->colorRenderbuffer;
        else if (c->textureID.m_ID != 0)
            match = c->textureID == source->textureID;
        else
            match = source->colorRenderbuffer == 0 && source->textureID.m_ID == 0;
        if (match)
        {
            attachment = i;
            break;
        }
    }
    const GLContextObjectGLES target = framebuffers.GetColorOnlyFramebuffer(destination);
    // The Apple resolve call takes no arguments and works from the read framebuffer to the draw
    // framebuffer. Both bindings are therefore set for it and put back afterwards.
    if (caps.hasMultiSample && source->samples > 1 && caps.gles.level == kGLContextLevelES20 &&
        api.glResolveMultisampleFramebufferAPPLE != nullptr)
    {
        const GLContextObjectGLES read = api.GetFramebufferBinding(1);
        api.BindFramebuffer(1, current.name, current.context);
        api.BindFramebuffer(0, target.name, target.context);
        api.glResolveMultisampleFramebufferAPPLE();
        api.BindFramebuffer(0, current.name, current.context);
        api.BindFramebuffer(1, read.name, read.context);
    }
    else
        api.ResolveFramebuffer(current, 3 + attachment, target, destination->width, destination->height, 0);
    framebuffers.InvalidateStoreDiscards();
}

// Reads from the first colour target of the active setup as RGBA bytes. The caller's buffer must
// hold width * height * 4 bytes, so a 64x32 region needs 8192. Both framebuffer bindings are
// restored before returning.
bool ReadPixelsGLES(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers, int x, int y, int width, int height,
                    uint8_t* rgba)
{
    framebuffers.ApplyPendingRenderPass();
    const GLContextObjectGLES draw = api.GetFramebufferBinding(0);
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    api.NoteFramebufferRead(draw);
    const RenderTargetSetup& setup = framebuffers.GetActiveSetup();
    RenderSurfaceGLES* source = setup.colorCount > 0 ? static_cast<RenderSurfaceGLES*>(setup.color[0]) : nullptr;
    // A single-sampled copy of the target to read from, when GL cannot read
    // the target itself.
    RenderSurfaceGLES* resolved = source != nullptr ? CreateResolvedSurface(api, framebuffers, source, nullptr) : nullptr;
    // When a resolved copy was made, CreateResolvedSurface has already bound it for reading, and
    // binding the draw framebuffer here would undo that.
    if (resolved == nullptr)
        api.BindFramebuffer(1, draw.name, draw.context);
    api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    api.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    ReleaseResolvedSurface(api, framebuffers, resolved, draw);
    api.BindFramebuffer(1, read.name, read.context);
    return true;
}

// Returns null when the source can be read directly. Otherwise the copy has the full size of the
// source and is left bound as the read framebuffer. The caller then owns it and must hand it to
// ReleaseResolvedSurface.
RenderSurfaceGLES* CreateResolvedSurface(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers,
                                         RenderSurfaceGLES* source, const RenderSurfaceGLES* destination)
{
    if (source == nullptr || !NeedsResolveCopy(api, source, destination))
        return nullptr;
    RenderSurfaceGLES* resolved = AllocSurface(true);
    resolved->width = source->width;
    resolved->height = source->height;
    resolved->dimension = 2;
    resolved->samples = 1;
    const int format = destination != nullptr ? GetSurfaceFormat(api, destination) : kFormatR8G8B8A8UNorm;
    // The copy takes the destination's format so that a later transfer needs no conversion. A
    // missing destination or a format of 0 gives RGBA8.
    CreateColorSurfaceGLES(api, resolved, format != 0 ? format : kFormatR8G8B8A8UNorm);
    ResolveColorSurfaceGLES(api, framebuffers, resolved, source);
    const GLContextObjectGLES target = framebuffers.GetColorOnlyFramebuffer(resolved);
    api.BindFramebuffer(1, target.name, target.context);
    return resolved;
}

// Accepts null, so callers can pass on whatever CreateResolvedSurface gave them. The draw binding
// is restored first so that the copy's framebuffer is not the one being drawn to when the cache
// drops it, and the struct is freed last.
void ReleaseResolvedSurface(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers, RenderSurfaceGLES* surface,
                            GLContextObjectGLES drawBinding)
{
    if (surface == nullptr)
        return;
    api.BindFramebuffer(0, drawBinding.name, drawBinding.context);
    framebuffers.OnRenderSurfaceDestroyed(surface);
    if (s_Services.deallocSurface != nullptr)
        s_Services.deallocSurface(s_Services.device, surface);
    else
        VELMO_FREE(kMemGfxDevice, surface);
}

// Copies a region of the first colour target into the destination's corner at 0, 0. It tries the
// ways in turn: direct resolve, shader draw, glCopyTexSubImage2D, framebuffer blit, and finally
// readback and upload. Nothing happens if the destination has no GL texture.
void GrabIntoTextureGLES(GfxDeviceGLES& device, GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers,
                         RenderSurfaceGLES* destination, int x, int y, int width, int height)
{
    const TextureGLES* texture = destination != nullptr ? FindTextureGLES((uint32_t)destination->textureID.m_ID) : nullptr;
    if (texture == nullptr || texture->name == 0)
        return;
    framebuffers.ApplyPendingRenderPass();
    const EnumTablesGLES& tables = api.GetEnumTables();
    const GLContextObjectGLES draw = api.GetFramebufferBinding(0);
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    api.NoteFramebufferRead(draw);
    api.BindFramebuffer(1, draw.name, draw.context);
    const RenderTargetSetup& setup = framebuffers.GetActiveSetup();
    RenderSurfaceGLES* source = setup.colorCount > 0 ? static_cast<RenderSurfaceGLES*>(setup.color[0]) : nullptr;
    if (source == nullptr)
    {
        api.BindFramebuffer(1, read.name, read.context);
        return;
    }
    const int destinationFormat = GetSurfaceFormat(api, destination);
    int sourceFormat = GetSurfaceFormat(api, source);
    FormatTraitsGLES s = GetFormatTraitsGLES(tables, sourceFormat);
    const FormatTraitsGLES d = GetFormatTraitsGLES(tables, destinationFormat);
    RenderSurfaceGLES* resolved = nullptr;
    const uint64_t written = texture->writeStamp;
    if (NeedsResolveCopy(api, source, destination))
    {
        device.IssueBarrierIfNeeded(GfxDeviceGLES::kBarrierFramebuffer, written);
        // A direct resolve covers the whole surface, so it is taken only if the region does too
        // and the source has at least the destination's components and component size. For a
        // 1920x1080 source, a grab of 960x540 goes through the temporary copy instead.
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        const bool fits = sourceFormat == destinationFormat ||
                          (s.components >= d.components && s.componentSize >= d.componentSize);
        if (whole && fits)
        {
            ResolveColorSurfaceGLES(api, framebuffers, destination, source);
            api.BindFramebuffer(0, draw.name, draw.context);
            api.BindFramebuffer(1, read.name, read.context);
            return;
        }
        resolved = CreateResolvedSurface(api, framebuffers, source, destination);
        source = resolved;
        // The copy has the source's size, so x and y still apply to it. Its format now normally
        // equals the destination's, which leads to the plain copy below.
        sourceFormat = GetSurfaceFormat(api, source);
        s = GetFormatTraitsGLES(tables, sourceFormat);
    }
    api.BindTextureOnUnit(0, texture->name, texture->target);
    device.IssueBarrierIfNeeded(GfxDeviceGLES::kBarrierTextureUpdate, written);

    const TextureGLES* sourceTexture =
        source->colorRenderbuffer == 0 ? FindTextureGLES((uint32_t)source->textureID.m_ID) : nullptr;
    const bool sourcePasses = PassesFramebufferCopyTestGLES(s), destinationPasses = PassesFramebufferCopyTestGLES(d);
    // A source whose format fails the copy test but has a texture can still be sampled, so the
    // region is drawn into the destination by the copy program.
    if (sourceTexture != nullptr && sourceTexture->name != 0 && !sourcePasses)
    {
        const GLContextObjectGLES target = framebuffers.GetColorOnlyFramebuffer(destination);
        api.BindFramebuffer(0, target.name, target.context);
        api.BindFramebuffer(1, target.name, target.context);
        framebuffers.GetCopyProgram().DrawRegion(device, api, source->width, source->height,
                                                 (uint32_t)source->textureID.m_ID, x, y, width, height, 0, 0, width,
                                                 height);
        api.BindFramebuffer(0, draw.name, draw.context);
    }
    else
    {
        bool copy = sourceFormat == destinationFormat;
        if (!copy)
        {
            if (sourcePasses != destinationPasses)
                copy = false;
            else if (IsDesktopGLContextLevel(api.GetCaps()->gles.level))
                copy = true;
            else
                copy = !(s.floatingPoint || s.depth || s.stencil || d.depth || d.stencil || s.components < d.components ||
                         s.componentSize < d.componentSize);
        }
        if (copy)
            api.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        else if (api.GetCaps()->gles.hasFramebufferBlit && sourcePasses == destinationPasses)
        {
            const GLContextObjectGLES from = resolved != nullptr ? framebuffers.GetColorOnlyFramebuffer(resolved) : draw;
            const GLContextObjectGLES to = framebuffers.GetColorOnlyFramebuffer(destination);
            const RectGLES sourceRect = {x, y, width, height};
            const RectGLES destinationRect = {0, 0, width, height};
            api.BlitFramebuffer(from, 3, to, GLContextObjectGLES{0, kNoEAGLContext}, sourceRect, destinationRect, 0);
        }
        else
        {
            device.IssueBarrierIfNeeded(GfxDeviceGLES::kBarrierPixelBuffer, written);
            // Widening to size_t before multiplying keeps the product from being computed in int.
            // A 256x256 region takes 262144 bytes, with rows packed tightly because of the
            // alignment of 1.
            const size_t bytes = (size_t)width * height * 4;
            uint8_t* pixels = (uint8_t*)VELMO_MALLOC(kMemTempAlloc, bytes);
            api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            api.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            api.UploadTexture(texture->name, texture->target, 0, kFormatR8G8B8A8UNorm, 0, width, height, 1, (int)bytes,
                              pixels);
            VELMO_FREE(kMemTempAlloc, pixels);
        }
    }
    api.BindFramebuffer(1, read.name, read.context);
    ReleaseResolvedSurface(api, framebuffers, resolved, draw);
}

// Blits the active framebuffer's depth over the full destination size and then binds the active
// framebuffer again, so drawing continues where it was. Without framebuffer blit support the
// destination is left unchanged.
void ResolveDepthIntoTextureGLES(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers,
                                 RenderSurfaceGLES* destination)
{
    if (destination == nullptr || !api.GetCaps()->gles.hasFramebufferBlit)
        return;
    framebuffers.ApplyPendingRenderPass();
    const GLContextObjectGLES active = framebuffers.GetActiveFramebuffer();
    const GLContextObjectGLES target = framebuffers.GetDepthOnlyFramebuffer(destination);
    api.ResolveFramebuffer(active, 1, target, destination->width, destination->height, 1);
    framebuffers.BindActiveFramebuffer(1);
}
