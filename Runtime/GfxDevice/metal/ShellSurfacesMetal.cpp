/*
 * Wraps textures owned by the shell in the device's render surfaces and moves the rendered image
 * onto the one that is displayed. The create functions fill a new or existing surface, hold their
 * own reference to each texture and keep the texture id registration in step with it. A colour
 * surface may carry a shell record instead of its final texture; MetalAcquireSurfaceDrawable
 * trades that record for the drawable, once. The blit before present runs that trade when the
 * record is still there, then draws.
 */
#include "Runtime/GfxDevice/metal/ShellSurfacesMetal.h"

#include <cstring>

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalResources.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
// The cast is unchecked, so the surface must really be a RenderSurfaceMetal. Null stays null,
// which MetalAcquireSurfaceDrawable relies on when it tests the result.
RenderSurfaceMetal* AsShellMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// The surface's own texture goes: unregistered and released.
void ReleaseSurfaceTextures(RenderSurfaceMetal* s)
{
    // The id is unregistered while the surface still holds its reference, so the id does not
    // outlive the texture it names. The shell record below is just forgotten; nothing is handed
    // back to the shell.
    if (s->textureID.m_ID != 0)
        UnregisterMetalTexture(s->textureID);
    Metal::ReleaseRef(s->texture);
    Metal::ReleaseRef(s->resolveOrStencil);
    s->texture = s->resolveOrStencil = nullptr;
    s->shellRecord = nullptr;
    s->shellSurface = nullptr;
}

// Gives a surface that is sure to have a texture id. An existing surface keeps the id it has, so
// whoever stored that id reaches the new texture once FillSystemSurface registers it.
RenderSurfaceMetal* PrepareSurface(GfxDeviceMetal& device, RenderSurfaceBase* existing, bool isColor)
{
    RenderSurfaceMetal* s = AsShellMetal(existing != nullptr ? existing : device.AllocRenderSurface(isColor));
    if (s->textureID.m_ID == 0)
        s->textureID = device.CreateTextureID();
    return s;
}

// Registers the texture under the surface's id and fills the surface for it.
void FillSystemSurface(RenderSurfaceMetal* s, bool isColor, Metal::Texture* texture, const SurfaceDescMetal& desc)
{
    const TextureID id = s->textureID;
    MetalInitSystemSurface(s, isColor, id, 0, desc.width, desc.height, desc.samples, false);
    // Retain comes before release because the caller may pass the texture the surface already
    // holds; the other order could drop its last reference.
    Metal::Texture* previous = s->texture;
    s->texture = Metal::RetainRef(texture);
    Metal::ReleaseRef(previous);
    if (texture != nullptr)
        RegisterMetalTexture(id, texture);
    else
        UnregisterMetalTexture(id);
}
}

RenderSurfaceBase* MetalCreateSystemColorSurface(GfxDeviceMetal& device, RenderSurfaceBase* existing,
                                                 Metal::Texture* texture, Metal::Texture* resolve,
                                                 const SurfaceDescMetal& desc, void* shellRecord)
{
    RenderSurfaceMetal* s = PrepareSurface(device, existing, true);
    FillSystemSurface(s, true, texture, desc);
    Metal::Texture* previous = s->resolveOrStencil;
    // On a colour surface this field holds the resolve texture; on a depth surface the same field
    // holds the stencil texture.
    s->resolveOrStencil = Metal::RetainRef(resolve);
    Metal::ReleaseRef(previous);
    s->shellRecord = shellRecord;
    s->shellSurface = nullptr;
    return s;
}

RenderSurfaceBase* MetalCreateSystemDepthSurface(GfxDeviceMetal& device, RenderSurfaceBase* existing,
                                                 Metal::Texture* depth, Metal::Texture* stencil,
                                                 const SurfaceDescMetal& desc)
{
    RenderSurfaceMetal* s = PrepareSurface(device, existing, false);
    FillSystemSurface(s, false, depth, desc);
    Metal::Texture* previous = s->resolveOrStencil;
    s->resolveOrStencil = Metal::RetainRef(stencil);
    Metal::ReleaseRef(previous);
    // Depth with stencil: the format every pipeline of these targets names.
    s->depthFormat = 2;
    s->dimension = 2;
    return s;
}

RenderSurfaceBase* MetalCreateOrResetRenderSurface(GfxDeviceMetal& device, RenderSurfaceBase* existing, bool isColor,
                                                   const SurfaceDescMetal& desc)
{
    RenderSurfaceMetal* s = AsShellMetal(existing != nullptr ? existing : device.AllocRenderSurface(isColor));
    // Has to run before the init call below, which is given an empty id: the old id is needed to
    // unregister the old texture.
    if (existing != nullptr)
        ReleaseSurfaceTextures(s);
    // No buffer behind it: one sample, the description's size.
    MetalInitSystemSurface(s, isColor, TextureID(), kMetalSurfaceNoTexture, desc.width, desc.height, 1, false);
    s->flags = 0x40;
    return s;
}

void MetalDestroyRenderSurface(GfxDeviceMetal& device, RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    RenderSurfaceMetal* s = AsShellMetal(surface);
    // The device may still have it as a target: it lets go first.
    device.DestroyRenderSurfacePlatform(surface);
    ReleaseSurfaceTextures(s);
    device.DeallocRenderSurface(surface);
}

bool MetalAcquireSurfaceDrawable(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* s = AsShellMetal(surface);
    if (s == nullptr || s->shellRecord == nullptr)
        return false;
    void* record = s->shellRecord;
    // The record is cleared before the shell is asked, so it is used up even if no drawable comes
    // back. A second call then returns false without reaching the hook.
    s->shellRecord = nullptr;
    const MetalShellHooks& hooks = GetMetalShellHooks();
    Metal::Texture* drawable = hooks.acquireDrawable != nullptr ? hooks.acquireDrawable(record) : nullptr;
    if (drawable == nullptr)
        return false;
    // A multisampled surface resolves into the drawable; otherwise the
    // drawable is the surface's texture.
    Metal::Texture*& slot = (s->samples >= 2 && s->resolveOrStencil != nullptr) ? s->resolveOrStencil : s->texture;
    // Every record holds its own reference, the device's back-buffer copy
    // of the shell's surface too.
    Metal::Assign(slot, drawable);
    // The id stands for the surface's own texture, so it is registered again just when that slot
    // changed. With 4 samples and a resolve texture the drawable went into the resolve slot and
    // the id stays as it was; with 1 sample it is registered anew.
    if (&slot == &s->texture && s->textureID.m_ID != 0)
        RegisterMetalTexture(s->textureID, drawable);
    return true;
}

void MetalBindMainDisplaySurfaces(GfxDeviceMetal& device)
{
    const MetalShellHooks& hooks = GetMetalShellHooks();
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    // Both pointers start as null, so a missing hook and a shell that fills in no colour surface
    // end at the same early return. A missing depth surface is accepted.
    if (hooks.getMainDisplaySurfaces != nullptr)
        hooks.getMainDisplaySurfaces(&color, &depth);
    if (color == nullptr)
        return;
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = device.GetRealRenderSurface(color);
    setup.depth = depth != nullptr ? device.GetRealRenderSurface(depth) : nullptr;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    setup.depthSlice = -1;
    device.ApplyRenderTargetSetup(setup, nullptr, nullptr);
}

void MetalBlitToSystemSurfaceBeforePresent(GfxDeviceMetal& device, RenderSurfaceBase* rendered,
                                           RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderSurfaceMetal* r = AsShellMetal(device.GetRealRenderSurface(rendered));
    RenderSurfaceMetal* c = AsShellMetal(device.GetRealRenderSurface(color));
    RenderSurfaceBase* d = device.GetRealRenderSurface(depth);
    if (r == nullptr || c == nullptr)
        return;
    Metal::Texture* source = r->resolveOrStencil != nullptr ? r->resolveOrStencil : r->texture;

    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = c;
    setup.depth = d;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    setup.depthSlice = -1;
    setup.colorLoadAction[0] = 2;
    setup.depthLoadAction = 2;
    device.SetRenderTargets(setup);

    // The result of this call without a target is ignored; the call further down, with the real
    // target, decides whether anything is drawn.
    device.PrepareFinalBlit(nullptr);
    Metal::Texture* target = nullptr;
    // A record that is still present means the drawable has not been fetched yet. If the shell has
    // none, target stays null and the draw is skipped, even when the surface holds an older
    // texture.
    if (c->shellRecord != nullptr)
    {
        if (MetalAcquireSurfaceDrawable(c))
            target = c->texture;
    }
    else
        target = c->texture;
    if (target == nullptr || source == nullptr)
        return;
    // The pass opened for the targets above is ended before the blit is prepared for its own
    // target. The early return leaves that pass untouched.
    device.EndMetalRenderPass(true);
    if (device.PrepareFinalBlit(target))
        device.FinalBlit(source, 0, 0, 0, 0, true);
}
