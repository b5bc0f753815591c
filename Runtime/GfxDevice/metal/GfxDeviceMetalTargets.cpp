// Render targets and lazily begun render passes: the active record, load and
// store actions, resolves, the late drawable, viewport and scissor.

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/ShellSurfacesMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The cast is unchecked, so the surface must have been made by this device. A null pointer stays
// null, and callers test the result for that.
RenderSurfaceMetal* AsMetalTarget(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// Engine load actions: 0 load, 1 clear, 2 don't care.
Metal::LoadAction LoadActionOf(uint8_t action)
{
    // Values other than 1 and 2 mean load, so a setup filled with zeros keeps what the target
    // already holds.
    return action == 1 ? Metal::kLoadActionClear : (action == 2 ? Metal::kLoadActionDontCare : Metal::kLoadActionLoad);
}

// At most one of slice and plane is non-zero, because a texture is either layered or has depth.
struct AttachmentPlace
{
    uint32_t level, slice, plane;
};

// Dimension 3 picks a depth plane, 5 an array slice and 4 a cube face; other dimensions leave both
// at 0. A face of 7 on a cube becomes 5, and a negative slice becomes 0. There is no upper bound
// on slice, so the caller keeps it within the texture.
AttachmentPlace PlaceOf(const RenderSurfaceBase* surface, Metal::Texture* texture, int mip, int face, int slice)
{
    AttachmentPlace p{0, 0, 0};
    // The limit comes from the texture really attached, not from the surface: mip 9 on a texture
    // of 5 levels gives level 4.
    if (texture != nullptr)
        p.level = (uint32_t)std::clamp(mip, 0, (int)texture->GetMipmapLevelCount() - 1);
    if (surface->dimension == 3)
        p.plane = (uint32_t)std::max(slice, 0);
    else if (surface->dimension == 5)
        p.slice = (uint32_t)std::max(slice, 0);
    else if (surface->dimension == 4)
        p.slice = (uint32_t)std::clamp(face, 0, 5);
    return p;
}
}

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? m_Active.color[index] : nullptr;
}

// Colour 0 gives the size, or depth in a depth-only setup; with neither, the rectangle is empty. A
// 1920x1080 target at mip 2 gives 480x270, and the lower bound of 1 keeps small mips from
// shrinking to nothing.
RectInt GfxDeviceMetal::FullTargetRect(bool shiftByMip) const
{
    const RenderSurfaceBase* c = m_Active.color[0] != nullptr ? m_Active.color[0] : m_Active.depth;
    if (c == nullptr)
        return RectInt();
    const int shift = shiftByMip ? std::max(0, m_Active.mipLevel) : 0;
    return RectInt(0, 0, std::max(1, c->width >> shift), std::max(1, c->height >> shift));
}

void GfxDeviceMetal::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    // The surfaces, count, mip, face and slice decide; load and store actions
    // alone begin no new pass.
    bool same = std::memcmp(setup.color, m_Active.color, sizeof(setup.color)) == 0 && setup.depth == m_Active.depth &&
                setup.colorCount == m_Active.colorCount && setup.mipLevel == m_Active.mipLevel &&
                setup.cubeFace == m_Active.cubeFace && setup.depthSlice == m_Active.depthSlice;
    // On this path the actions and clear values already recorded stay in force.
    if (same)
        return;
    ++m_RenderTargetSwitchCount;
    // Stereo starts again on the new targets: two-pass stereo from the left eye.
    if (GetSinglePassStereoMode() != 0)
        GetSinglePassStereoSupport().SetSinglePassStereo(GetSinglePassStereoMode());
    // Without clear values the record falls back to zeros, so a load action of 1 clears colour to
    // transparent black.
    ApplyRenderTargetSetup(setup, nullptr, nullptr);
}

// Only the record changes here. The Metal pass for the new targets begins later, when
// EnsureMetalRenderPass finds none open, so a setup that is replaced before any use costs no
// encoder.
void GfxDeviceMetal::ApplyRenderTargetSetup(const RenderTargetSetup& setup, const float (*clearColors)[4],
                                            const float* depthStencilClear)
{
    // This has to run while m_Active still names the old targets. The comparison is slot by slot:
    // a multisampled surface that stays in its slot keeps its options, while one that leaves or
    // moves to another slot loses them, including bit 4, which BeginMetalRenderPass reads.
    if (GetGraphicsCaps()->metal.clearResolveFlagsOnTargetSwitch)
    {
        for (int i = 0; i < m_Active.colorCount; ++i)
            if (m_Active.color[i] != nullptr && m_Active.color[i]->samples > 1 && m_Active.color[i] != setup.color[i])
                AsMetalTarget(m_Active.color[i])->options = 0;
        if (m_Active.depth != nullptr && m_Active.depth->samples > 1 && m_Active.depth != setup.depth)
            AsMetalTarget(m_Active.depth)->options = 0;
    }
    // The old pass ends before the copy below, since ending it reads m_Active to find the targets
    // that need mipmaps and then points the record at the back buffer. The other way round, the
    // new setup would be overwritten.
    EndMetalRenderPass(false);
    std::memcpy(m_Active.color, setup.color, sizeof(m_Active.color));
    m_Active.depth = setup.depth;
    m_TargetFormatIndex = -1;
    // Loops over the colour slots trust this count, so it must not exceed the array.
    m_Active.colorCount = std::clamp(setup.colorCount, 0, (int)kMaxSupportedRenderTargets);
    m_Active.mipLevel = setup.mipLevel;
    m_Active.cubeFace = setup.cubeFace;
    m_Active.depthSlice = setup.depthSlice;
    m_Active.flags = (uint32_t)setup.flags;
    std::memcpy(m_Active.colorLoad, setup.colorLoadAction, sizeof(m_Active.colorLoad));
    std::memcpy(m_Active.colorStore, setup.colorStoreAction, sizeof(m_Active.colorStore));
    m_Active.depthLoad = setup.depthLoadAction;
    m_Active.depthStore = setup.depthStoreAction;
    m_PassOpen = false;
    // Needs the new surfaces and mip level in the record: a 1024x1024 target at mip 1 starts with
    // 512x512 rectangles. Any viewport or scissor set for the old targets is lost.
    m_Viewport = m_Scissor = m_StoredViewport = m_StoredScissor = FullTargetRect(true);
    if (clearColors != nullptr)
        std::memcpy(m_Active.clearColors, clearColors, sizeof(float) * 4 * m_Active.colorCount);
    else
        std::memset(m_Active.clearColors, 0, sizeof(m_Active.clearColors));
    if (depthStencilClear != nullptr)
    {
        // The second float carries the stencil value as raw bits, so it is copied rather than
        // converted. Bits of 0x00000001 give stencil 1, where a numeric conversion would give 0.
        m_Active.clearDepth = depthStencilClear[0];
        std::memcpy(&m_Active.clearStencil, &depthStencilClear[1], 4);
    }
    else
    {
        // Engine depth 0 turns into a Metal clear depth of 1.0 when the pass begins, because of
        // the reversal there.
        m_Active.clearDepth = 0.0f;
        m_Active.clearStencil = 0;
    }
}

// Zero clear flags leave the recorded load actions and clear values in charge, so the null colour
// is never read.
void GfxDeviceMetal::EnsureMetalRenderPass()
{
    if (!m_PassOpen)
        BeginMetalRenderPass(0, nullptr, 0, 0.0f);
}

// Builds a descriptor from m_Active and opens the encoder. Each flag in clearFlags overrides the
// recorded load action and clear value for its kind of attachment; kinds without a flag follow the
// record.
void GfxDeviceMetal::BeginMetalRenderPass(uint32_t clearFlags, const float clearColor[4], uint32_t clearStencil,
                                          float clearDepth)
{
    EnsureDeviceThreadPool();
    m_TargetFormatIndex = -1;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const bool memoryless = caps.metal.memorylessAttachmentsAvailable != 0;
    Metal::RenderPassDescriptor* pass =
        NewMetalObject<Metal::RenderPassDescriptor>(GetMetalClassTable().renderPassDescriptor);
    if (pass == nullptr)
        pass = new Metal::RenderPassDescriptor();
    for (int i = 0; i < m_Active.colorCount; ++i)
    {
        RenderSurfaceMetal* s = AsMetalTarget(m_Active.color[i]);
        // The slot is skipped but not closed up, so later colours keep their attachment numbers.
        if (s == nullptr)
            continue;
        // Late drawable: the back buffer takes the shell's next drawable when
        // a pass first uses it.
        if (s->shellSurface != nullptr && s->shellSurface->layer != nullptr)
        {
            MetalShellSurface* shell = s->shellSurface;
            // A drawable already held by the shell is used again, so several passes in a row draw
            // to the same one.
            if (shell->drawable == nullptr)
                shell->drawable = Metal::RetainRef(shell->layer->NextDrawable());
            if (shell->drawable != nullptr)
            {
                // A multisampled back buffer draws into its own texture and resolves into the
                // drawable; otherwise the drawable's texture is the target itself.
                Metal::Assign(s->resolveOrStencil != nullptr ? s->resolveOrStencil : s->texture,
                              shell->drawable->GetTexture());
            }
            // With the link cleared, later passes skip this block and keep the texture assigned
            // above.
            s->shellSurface = nullptr;
        }
        if (s->shellRecord != nullptr)
            MetalAcquireSurfaceDrawable(s);
        // Tested only after the drawable steps, as those can supply the texture.
        if (s->texture == nullptr)
            continue;
        Metal::Texture* texture = s->texture;
        Metal::Texture* resolve = s->samples >= 2 ? s->resolveOrStencil : nullptr;
        // With option 4 and no memoryless support, the pass draws straight into the resolve
        // texture, and no resolve is left to do.
        if ((s->options & 4) && !memoryless && resolve != nullptr)
        {
            texture = resolve;
            resolve = nullptr;
        }
        Metal::RenderPassColorAttachmentDescriptor* a = pass->ColorAttachment(i);
        a->SetTexture(texture);
        AttachmentPlace p = PlaceOf(s, texture, m_Active.mipLevel, m_Active.cubeFace, m_Active.depthSlice);
        a->level = p.level;
        a->slice = p.slice;
        a->depthPlane = p.plane;
        // A flagged clear uses one colour for all attachments, while a recorded clear gives each
        // attachment its own.
        const float* c = (clearFlags & kGfxClearColor) ? clearColor : m_Active.clearColors[i];
        a->clearColor = Metal::ClearColor{c[0], c[1], c[2], c[3]};
        a->loadAction = (clearFlags & kGfxClearColor) ? Metal::kLoadActionClear : LoadActionOf(m_Active.colorLoad[i]);
        // Action 3 is tested first, so it wins over a resolve as well as a plain store.
        if (m_Active.colorStore[i] == 3)
            a->storeAction = Metal::kStoreActionDontCare;
        else if (resolve != nullptr)
            a->storeAction = memoryless ? Metal::kStoreActionStoreAndMultisampleResolve : Metal::kStoreActionMultisampleResolve;
        else
            a->storeAction = Metal::kStoreActionStore;
        a->SetResolveTexture(resolve);
    }
    RenderSurfaceMetal* d = AsMetalTarget(m_Active.depth);
    if (d != nullptr)
    {
        // Multisampled depth is not kept after the pass. The change goes into the record, so it
        // covers the stencil below and any later pass on the same setup.
        if (d->samples > 1)
            m_Active.depthStore = 3;
        Metal::Texture* depthTexture = d->texture;
        // On a depth surface this field holds the stencil texture; on a colour surface it holds
        // the resolve target.
        Metal::Texture* stencilTexture = d->resolveOrStencil;
        const bool transient = (d->options & 4) && !memoryless;
        // The textures are made once and then kept on the surface. If none could be made, the
        // surface's own depth texture is used.
        if (transient && d->depthResolve == nullptr)
            CreateTransientDepthTextures(d);
        if (transient && d->depthResolve != nullptr)
        {
            depthTexture = d->depthResolve;
            if (d->stencilResolve != nullptr)
                stencilTexture = d->stencilResolve;
        }
        if (depthTexture != nullptr)
        {
            Metal::RenderPassDepthAttachmentDescriptor* a = pass->DepthAttachment();
            a->SetTexture(depthTexture);
            AttachmentPlace p = PlaceOf(d, depthTexture, m_Active.mipLevel, m_Active.cubeFace, m_Active.depthSlice);
            a->level = p.level;
            a->slice = p.slice;
            a->depthPlane = p.plane;
            // Depth is stored reversed.
            a->clearDepth = 1.0 - ((clearFlags & kGfxClearDepth) ? clearDepth : m_Active.clearDepth);
            a->loadAction = (clearFlags & kGfxClearDepth) ? Metal::kLoadActionClear : LoadActionOf(m_Active.depthLoad);
            a->storeAction = m_Active.depthStore == 3 ? Metal::kStoreActionDontCare : Metal::kStoreActionStore;
            // Excludes the transient case, where depthResolve is already the attachment. The
            // resolve replaces the don't-care action that multisampled depth was just given.
            if (d->depthResolve != nullptr && !(d->options & 4) && GetGraphicsCaps()->metal.hasDepthResolve && !memoryless &&
                d->samples > 1)
            {
                a->storeAction = Metal::kStoreActionMultisampleResolve;
                a->SetResolveTexture(d->depthResolve);
            }
        }
        if (stencilTexture != nullptr)
        {
            Metal::RenderPassStencilAttachmentDescriptor* a = pass->StencilAttachment();
            a->SetTexture(stencilTexture);
            AttachmentPlace p = PlaceOf(d, stencilTexture, m_Active.mipLevel, m_Active.cubeFace, m_Active.depthSlice);
            a->level = p.level;
            a->slice = p.slice;
            a->depthPlane = p.plane;
            a->clearStencil = (clearFlags & kGfxClearStencil) ? clearStencil : m_Active.clearStencil;
            // Stencil has no actions of its own and follows those of depth.
            a->loadAction = (clearFlags & kGfxClearStencil) ? Metal::kLoadActionClear : LoadActionOf(m_Active.depthLoad);
            a->storeAction = m_Active.depthStore == 3 ? Metal::kStoreActionDontCare : Metal::kStoreActionStore;
            if (d->stencilResolve != nullptr && (d->options & 4) && GetGraphicsCaps()->metal.hasDepthResolve && !memoryless)
                a->loadAction = Metal::kLoadActionClear;
        }
    }
    // Metal allows one open encoder per command buffer, so the compute encoder must end before the
    // render encoder begins.
    EnsureCommandBuffer();
    EndComputeEncoder();
    BeginRenderEncoder(pass);
    pass->Release();
    // A new encoder starts with nothing bound, so state remembered from the last one must be sent
    // again.
    InvalidateState();
    // If no encoder was made, the pass counts as closed and the next EnsureMetalRenderPass tries
    // again.
    m_PassOpen = m_RenderEncoder != nullptr;
    ApplyViewportAndScissor();
}

void GfxDeviceMetal::ApplyViewportAndScissor()
{
    if (m_RenderEncoder == nullptr)
        return;
    m_RenderEncoder->SetViewport(Metal::Viewport{(double)m_Viewport.x, (double)m_Viewport.y, (double)m_Viewport.width,
                                                 (double)m_Viewport.height, 0.0, 1.0});
    if (m_ScissorEnabled)
    {
        // Clamped into the target: the layer refuses a scissor outside it.
        RectInt full = FullTargetRect(true);
        // On a 1920 wide target, x -10 with width 100 gives x0 0 and x1 90, so a width of 90.
        // Using x0 as the lower bound of x1 keeps the difference from going negative and wrapping
        // in the unsigned cast.
        int x0 = std::clamp(m_Scissor.x, 0, full.width), y0 = std::clamp(m_Scissor.y, 0, full.height);
        int x1 = std::clamp(m_Scissor.x + m_Scissor.width, x0, full.width);
        int y1 = std::clamp(m_Scissor.y + m_Scissor.height, y0, full.height);
        m_RenderEncoder->SetScissorRect(Metal::ScissorRect{(uint32_t)x0, (uint32_t)y0, (uint32_t)(x1 - x0), (uint32_t)(y1 - y0)});
    }
}

// Does nothing without an open pass, even to the record. With keepTargets the surfaces stay
// recorded and a new pass can begin on them, but viewport and scissor still return to the full
// target.
void GfxDeviceMetal::EndMetalRenderPass(bool keepTargets)
{
    if (!m_PassOpen)
        return;
    // The render encoder must end before the blit encoder below can begin.
    EndRenderEncoder();
    for (int i = 0; i < m_Active.colorCount; ++i)
    {
        RenderSurfaceMetal* s = AsMetalTarget(m_Active.color[i]);
        if (s != nullptr && s->texture != nullptr && (s->flags & kMetalSurfaceHasMips) && (s->flags & kMetalSurfaceAutoMips))
        {
            Metal::BlitCommandEncoder* blit = GetBlitEncoder();
            if (blit != nullptr)
            {
                // A multisampled texture has no mip chain, so the mips are built on the resolved
                // one.
                blit->GenerateMipmapsForTexture(s->resolveOrStencil != nullptr ? s->resolveOrStencil : s->texture);
                blit->EndEncoding();
            }
        }
    }
    if (!keepTargets)
    {
        // Back to the back buffer: one target, so that no stale surface of
        // the previous setup stays attached.
        m_Active.color[0] = m_BackBufferColor;
        for (int i = 1; i < kMaxSupportedRenderTargets; ++i)
            m_Active.color[i] = nullptr;
        m_Active.colorCount = 1;
        m_Active.depth = m_BackBufferDepth;
        m_Active.mipLevel = 0;
        m_TargetFormatIndex = -1;
    }
    // Comes after the reset above, so that the size is that of the targets now recorded.
    m_Viewport = m_Scissor = m_StoredViewport = m_StoredScissor = FullTargetRect(true);
    m_PassOpen = false;
}

void GfxDeviceMetal::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The base call goes first, because ending the pass reads the back buffer members to reset the
    // record.
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    EndMetalRenderPass(false);
}

namespace
{
// The bound colour index of pass attachment `index`: the depth attachment is
// not a colour, so those after it move down by one.
uint32_t BoundColorIndex(int index, int depthIndex)
{
    // With depth at 1, attachment 0 stays 0 and attachment 2 becomes colour 1. A depthIndex of -1
    // shifts nothing.
    return (uint32_t)(depthIndex >= 0 && index > depthIndex ? index - 1 : index);
}
}

// Binds the colours of all sub-passes at once in a single setup; NextSubPassImpl then only changes
// the remap words. The pass needs at least one attachment, since the first one is read for its
// mip, face and slice.
void GfxDeviceMetal::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    const int attachmentCount = (int)pass.attachments.size();
    const int depthIndex = pass.depthAttachment;
    const int colorCount = attachmentCount - (depthIndex >= 0 ? 1 : 0);
    m_SubPassesBoundOneByOne = colorCount > kMaxSupportedRenderTargets;
    if (m_SubPassesBoundOneByOne)
    {
        // One Metal pass binds at most eight colours: such a pass binds each
        // sub-pass's own targets instead.
        ErrorString(FormatString("Metal: a render pass of %d colour attachments binds its sub-passes one by one",
                                 colorCount)
                        .c_str());
        GfxDevice::BeginRenderPassImpl(pass);
        return;
    }

    RenderTargetSetup setup;
    std::memset(static_cast<void*>(&setup), 0, sizeof(setup));
    float clearColors[kMaxSupportedRenderTargets][4] = {};
    float depthStencilClear[2] = {0.0f, 0.0f};
    for (int i = 0; i < attachmentCount; ++i)
    {
        const AttachmentDesc& attachment = pass.attachments[i];
        if (i == depthIndex)
        {
            setup.depth = attachment.surface;
            setup.depthLoadAction = (uint8_t)attachment.loadAction;
            setup.depthStoreAction = (uint8_t)attachment.storeAction;
            std::memcpy(depthStencilClear, attachment.clearValue, sizeof(depthStencilClear));
            continue;
        }
        // Colours are packed in order around the depth attachment, which must match
        // BoundColorIndex: colour, depth, colour fill slots 0 and 1.
        const int c = setup.colorCount++;
        setup.color[c] = attachment.surface;
        setup.colorLoadAction[c] = (uint8_t)attachment.loadAction;
        setup.colorStoreAction[c] = (uint8_t)attachment.storeAction;
        std::memcpy(clearColors[c], attachment.clearValue, sizeof(clearColors[c]));
    }
    setup.mipLevel = pass.attachments[0].GetMipLevel();
    setup.cubeFace = pass.attachments[0].GetCubeFace();
    setup.depthSlice = pass.attachments[0].GetDepthSlice();
    // Set before NextSubPassImpl runs below, which uses it to map attachment indices.
    m_PassDepthIndex = depthIndex;
    m_TargetFormatIndex = -1;
    ++m_RenderTargetSwitchCount;
    // Called directly, without the comparison in SetRenderTargetsImpl, so the load actions of this
    // pass apply even when its targets are already bound.
    ApplyRenderTargetSetup(setup, clearColors, depthStencilClear);
    NextSubPassImpl();
}

// Packs eight slots into each word, four bits per slot with slot 0 lowest. With depth at 0 and
// attachment 2 as the only colour, slot 0 holds 1 and the output word is 0x76543211.
void GfxDeviceMetal::NextSubPassImpl()
{
    if (m_SubPassesBoundOneByOne)
        return GfxDevice::NextSubPassImpl();
    if (m_CurrentSubPass < 0 || m_CurrentSubPass >= (int)m_RenderPassSubPasses.size())
        return;
    const SubPassDesc& subPass = m_RenderPassSubPasses[m_CurrentSubPass];
    uint32_t input = 0, output = 0;
    for (uint32_t i = 0; i < 8; ++i)
    {
        // Slots the sub-pass doesn't use map to themselves.
        uint32_t out = i, in = i;
        if (i < subPass.colors.size())
            out = BoundColorIndex(subPass.colors[i], m_PassDepthIndex);
        // An input that reads depth is marked 7. With depth at 1, inputs 1 and 2 become 7 and 1,
        // giving 0x76543217.
        if (i < subPass.inputs.size())
            in = subPass.inputs[i] == m_PassDepthIndex ? 7u : BoundColorIndex(subPass.inputs[i], m_PassDepthIndex);
        output |= (out & 0xFu) << (4 * i);
        input |= (in & 0xFu) << (4 * i);
    }
    m_FetchOutputRemap = output;
    m_FetchInputRemap = input;
}

void GfxDeviceMetal::EndRenderPassImpl()
{
    // The encoder isn't ended here; the targets stay bound until another call changes them or ends
    // the pass.
    m_FetchInputRemap = m_FetchOutputRemap = kMetalNoRemapWord;
    m_SubPassesBoundOneByOne = false;
}

void GfxDeviceMetal::SetRenderSurfaceOptions(RenderSurfaceBase* surface, uint8_t options)
{
    RenderSurfaceMetal* s = AsMetalTarget(surface);
    if (s == nullptr)
        return;
    if ((options & 4) && !GetGraphicsCaps()->metal.memorylessAttachmentsAvailable)
    {
        // Textures are compared rather than surfaces, so a second surface sharing an active
        // texture counts as active too. Bit 4 is then dropped, 5 becoming 1, because it would
        // change which texture the next pass on these targets draws into.
        bool active = m_Active.depth != nullptr && AsMetalTarget(m_Active.depth)->texture == s->texture;
        for (int i = 0; i < m_Active.colorCount && !active; ++i)
            active = m_Active.color[i] != nullptr && AsMetalTarget(m_Active.color[i])->texture == s->texture;
        if (active)
            options &= ~4;
    }
    s->options = options;
}

// ---- Viewport and scissor

void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    // Keeps the rectangle as the caller gave it, before any flip.
    m_StoredViewport = rect;
    // Two-pass stereo sets each eye's viewport through its hook.
    if (GetSinglePassStereoMode() == 1)
        return;
    ApplyViewport(FlipRectForSurface(rect, m_Active.color[0]));
}

void GfxDeviceMetal::ApplyViewport(const RectInt& viewport)
{
    // Without an open pass the value is only recorded, and BeginMetalRenderPass sends it to the
    // new encoder.
    m_Viewport = viewport;
    if (m_PassOpen && m_RenderEncoder != nullptr)
        m_RenderEncoder->SetViewport(Metal::Viewport{(double)m_Viewport.x, (double)m_Viewport.y,
                                                     (double)m_Viewport.width, (double)m_Viewport.height, 0.0, 1.0});
}

// Takes the rectangle as final: it isn't flipped, and the stored viewport stays as it was.
void GfxDeviceMetal::SetStereoViewport(const RectInt& rect)
{
    ApplyViewport(rect);
}

void GfxDeviceMetal::EnableStereoScissor()
{
    m_ScissorEnabled = true;
}

void GfxDeviceMetal::SetStereoScissorRect(const RectInt& rect)
{
    // Leaves m_StoredScissor alone, so the caller's own rectangle survives the per-eye changes.
    m_Scissor = FlipRectForSurface(rect, m_Active.color[0]);
    if (m_PassOpen && m_ScissorEnabled)
        ApplyViewportAndScissor();
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    // Must be set before the apply below, which skips the scissor while this is false.
    m_ScissorEnabled = true;
    m_StoredScissor = rect;
    m_Scissor = FlipRectForSurface(rect, m_Active.color[0]);
    if (m_PassOpen)
        ApplyViewportAndScissor();
}

void GfxDeviceMetal::DisableScissor()
{
    // The size is that of mip 0; on a smaller mip, the clamp in ApplyViewportAndScissor cuts it
    // down.
    m_Scissor = m_StoredScissor = FullTargetRect(false);
    if (m_PassOpen)
        ApplyViewportAndScissor();
    // Cleared last on purpose: a Metal encoder keeps its scissor until another is set, so the full
    // rectangle has to be sent while the flag still lets it through.
    m_ScissorEnabled = false;
}
