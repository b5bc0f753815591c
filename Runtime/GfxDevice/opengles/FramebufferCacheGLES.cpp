/*
 * Keeps one GL framebuffer per distinct set of attachments and decides when a render pass really
 * reaches GL. Beginning a pass only records it as pending and finds or builds its framebuffer;
 * binding, viewport, scissor, load actions and mip hooks wait until the pass is applied, which a
 * clear does by itself. Three setups carry the state: the default one, the pending one and the
 * active one that was last bound. Store actions of the active setup are honoured when the next
 * pass begins, while its framebuffer is still the bound one. When a surface goes away, the
 * framebuffers built on it are purged, the setups drop it, and a usable setup is selected again.
 */
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/FormatTraitsGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

bool HasBuffer(const RenderSurfaceBase* surface)
{
    return surface != nullptr && SurfaceHasBufferGLES(static_cast<const RenderSurfaceGLES*>(surface));
}

bool FormatHasStencil(const GLInterfaceGLES& api, const RenderSurfaceGLES* surface)
{
    return surface->format != 0 && GetFormatTraitsGLES(api.GetEnumTables(), surface->format).stencil;
}

bool FormatIsDepth(const GLInterfaceGLES& api, const RenderSurfaceGLES* surface)
{
    return surface->format != 0 && GetFormatTraitsGLES(api.GetEnumTables(), surface->format).depth;
}

// Builds a record that stands for a context's own buffer. The format stays 0, so the format
// queries above answer no for it, and the hasStencil flag is what lets a clear reach its stencil.
void InitDefaultSurface(RenderSurfaceGLES& surface, bool isColor)
{
    memset(static_cast<void*>(&surface), 0, sizeof(surface));
    surface.samples = 1;
    surface.dimension = 2;
    surface.isColor = isColor ? 1 : 0;
    surface.hasStencil = 1;
}

const GLContextObjectGLES kNoFramebuffer = {kInvalidGLName, kNoEAGLContext};
} // namespace

bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& o) const
{
    // Compares raw bytes, padding included, so a key must be zeroed before it is filled or equal
    // setups could miss each other. The resulting order has no meaning beyond being consistent for
    // the map.
    return memcmp(this, &o, sizeof(*this)) < 0;
}

bool FramebufferKeyGLES::UsesTexture(uint32_t texture) const
{
    // Name 0 means no texture. Without this test a purge for 0 would match each key that has an
    // empty colour slot.
    if (texture == 0)
        return false;
    for (uint32_t i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (colorTextures[i] == texture)
            return true;
    return hasDepth && depthTexture == texture;
}

bool FramebufferKeyGLES::UsesRenderbuffer(uint32_t renderbuffer) const
{
    if (renderbuffer == 0)
        return false;
    for (uint32_t i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (colorRenderbuffers[i] == renderbuffer)
            return true;
    // Depth names count only with hasDepth set. The stencil renderbuffer is compared too, since it
    // can be a separate object from the depth one.
    return hasDepth && (depthRenderbuffer == renderbuffer || stencilRenderbuffer == renderbuffer);
}

// Reduces a setup to the values that tell framebuffers apart: GL names, mip level, slice and face.
// Load and store actions are left out, so passes that differ only in those share a framebuffer.
FramebufferKeyGLES MakeFramebufferKeyGLES(const RenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    // Clears padding and unused slots as well, which the bytewise comparison depends on.
    memset(&key, 0, sizeof(key));
    key.colorCount = (uint32_t)setup.colorCount;
    // A lone colour surface without a buffer is treated as no colour at all, so it gets the same
    // key as a depth-only setup.
    if (setup.colorCount == 1 && !HasBuffer(setup.color[0]))
        key.colorCount = 0;
    for (uint32_t i = 0; i < key.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const RenderSurfaceGLES* s = static_cast<const RenderSurfaceGLES*>(setup.color[i]);
        // A null slot keeps its zeros and its position; later colours are not moved down.
        if (s == nullptr)
            continue;
        key.colorTextures[i] = (uint32_t)s->textureID.m_ID;
        key.colorRenderbuffers[i] = s->colorRenderbuffer;
    }
    const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(setup.depth);
    if (HasBuffer(depth))
    {
        key.hasDepth = 1;
        key.depthTexture = (uint32_t)depth->textureID.m_ID;
        key.depthRenderbuffer = depth->colorRenderbuffer;
        key.stencilRenderbuffer = depth->stencilRenderbuffer;
    }
    key.mipLevel = (uint32_t)setup.mipLevel;
    key.depthSlice = setup.depthSlice;
    key.cubeFace = setup.cubeFace;
    return key;
}

void InitRenderTargetSetup(RenderTargetSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    setup.mipLevel = 0;
    // For face and slice, -1 means that none was chosen, which lets the attachment code use a
    // layered or multiview attachment where it can. Zero would select the first face or layer.
    setup.cubeFace = -1;
    setup.depthSlice = -1;
}

FramebufferCacheGLES::FramebufferCacheGLES(GLInterfaceGLES& api, ContextRegistryGLES* registry)
    : m_Api(api)
    , m_Registry(registry)
    , m_ActiveFramebuffer(kNoFramebuffer)
    , m_AppliedViewport{0, 0, 0, 0}
    , m_AppliedScissor{0, 0, 0, 0}
    , m_ActiveUsable(1)
    , m_PendingFramebuffer(kNoFramebuffer)
    , m_RequestedViewport{0, 0, 0, 0}
    , m_RequestedScissor{0, 0, 0, 0}
    , m_PendingUsable(1)
    , m_PassDirty(1)
    , m_DefaultFramebuffer{0, api.GetCurrentContext()}
    , m_PurgeTextures(kMemGfxDevice)
    , m_PurgeRenderbuffers(kMemGfxDevice)
{
    InitDefaultSurface(m_DefaultColor, true);
    InitDefaultSurface(m_DefaultDepth, false);
    // The setup must be built before the two copies below, as active and pending both start as the
    // default setup.
    BuildDefaultSetup();
    m_Active = m_Default;
    m_Pending = m_Default;
}

FramebufferCacheGLES::~FramebufferCacheGLES()
{
    // Deletes GL objects through the interface, so the interface must outlive this cache.
    ClearFramebuffers();
}

void FramebufferCacheGLES::BuildDefaultSetup()
{
    InitRenderTargetSetup(m_Default, &m_DefaultColor, &m_DefaultDepth);
}

void FramebufferCacheGLES::BeginRenderPass(const RenderTargetSetup& setup)
{
    // Must come before anything else here: it discards contents of the outgoing active setup, and
    // the discard acts on the framebuffer bound at that moment.
    InvalidateStoreDiscards();
    m_Pending = setup;
    m_PendingUsable = 1;
    m_PassDirty = 1;
    // The first colour surface sets the size of the pass and depth stands in when there is none.
    // With neither, viewport and scissor become empty.
    const RenderSurfaceBase* first = setup.colorCount > 0 && setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    const int width = first != nullptr ? first->width : 0;
    const int height = first != nullptr ? first->height : 0;
    m_RequestedViewport = RectGLES{0, 0, width, height};
    m_RequestedScissor = RectGLES{0, 0, width, height};
    // The framebuffer is built now but not bound as the pass's target. GetOrCreateFramebuffer puts
    // the previous binding back, so the old target stays bound until the pass is applied.
    m_PendingFramebuffer = GetOrCreateFramebuffer(m_Pending);
}

void FramebufferCacheGLES::BeginRenderPassByIndex(int which, bool dontCareLoads)
{
    // Index 0 picks the default setup, 1 the pending one and any other value the active one. It is
    // a copy, so the load actions changed below do not alter the stored setup.
    RenderTargetSetup setup = which == 0 ? m_Default : (which == 1 ? m_Pending : m_Active);
    if (dontCareLoads)
    {
        setup.colorLoadAction[0] = kLoadActionDontCare;
        setup.depthLoadAction = kLoadActionDontCare;
        // The surfaces are marked as well as the setup, because ApplyPendingRenderPass reads the
        // action from the surface. Only colour slot 0 and depth are marked here.
        if (setup.color[0] != nullptr)
            setup.color[0]->loadAction = kLoadActionDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kLoadActionDontCare;
    }
    BeginRenderPass(setup);
}

// Makes the pending pass the active one and carries out its load actions. Calls after the first
// return at once until something marks the pass dirty again.
void FramebufferCacheGLES::ApplyPendingRenderPass()
{
    if (!m_PassDirty)
        return;
    // Binding comes first because the invalidation and the clear below act on the bound
    // framebuffer, and InvalidateAttachments reads the active setup.
    BindActiveFramebuffer(1);
    // Runs before this pass's own colour surfaces are queued below, so it deals with surfaces
    // drawn by earlier passes and not with ones about to be drawn.
    if (m_Hooks.generatePendingMips != nullptr)
        m_Hooks.generatePendingMips(m_Hooks.device);

    bool colorMarks[kMaxSupportedRenderTargets] = {};
    bool depthDontCare = false;
    if (m_Active.depth != nullptr)
    {
        depthDontCare = m_Active.depth->loadAction == kLoadActionDontCare;
        // A don't-care load is used up by one pass. Resetting it to load keeps a later pass on the
        // same surface from losing its contents.
        m_Active.depth->loadAction = kLoadActionLoad;
    }
    for (int i = 0; i < m_Active.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* color = m_Active.color[i];
        if (color == nullptr)
            continue;
        colorMarks[i] = color->loadAction == kLoadActionDontCare;
        color->loadAction = kLoadActionLoad;
        const uint32_t generated = kSurfaceFlagMipmaps | kSurfaceFlagGeneratedMips;
        // Both flags are required: a surface that has mips but does not ask for generated ones is
        // not queued.
        if ((color->flags & generated) == generated && m_Hooks.addPendingMips != nullptr)
            m_Hooks.addPendingMips(m_Hooks.device, color);
    }
    if (m_Api.GetCaps()->gles.hasInvalidateFramebuffer)
        InvalidateAttachments(colorMarks, depthDontCare, false);
    // On devices with this capability a don't-care load is also turned into a real clear. It is
    // triggered by colour slot 0 or depth; a don't-care on another slot alone does not start one.
    if (m_Api.GetCaps()->gles.clearsOnDontCareLoads && (colorMarks[0] || depthDontCare) &&
        m_Hooks.clearWithState != nullptr)
    {
        const float black[4] = {0, 0, 0, 1};
        const uint32_t flags = (colorMarks[0] ? GL_COLOR_BUFFER_BIT : 0u) |
                               (depthDontCare ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0u);
        m_Hooks.clearWithState(m_Hooks.device, flags, black, 1.0f, 0);
    }
    m_PassDirty = 0;
}

// Copies the pending setup (1) or the default one (any other value) into the active one and binds
// its framebuffer. Viewport and scissor follow from the requested rectangles, which may have been
// set while the pass was still pending.
void FramebufferCacheGLES::BindActiveFramebuffer(int which)
{
    m_Active = which == 1 ? m_Pending : m_Default;
    m_ActiveFramebuffer = which == 1 ? m_PendingFramebuffer : m_DefaultFramebuffer;
    m_ActiveUsable = 1;
    m_Api.BindFramebuffer(0, m_ActiveFramebuffer.name, m_ActiveFramebuffer.context);
    ApplyViewport();
    ApplyScissor();
}

// Sends the requested rectangle only when it differs from the last one sent. This holds as long as
// viewport changes go through here; after changes made elsewhere the applied rectangle must be
// reset, as ResetToDefault does.
void FramebufferCacheGLES::ApplyViewport()
{
    const RectGLES& r = m_RequestedViewport;
    const RectGLES& a = m_AppliedViewport;
    if (r.x == a.x && r.y == a.y && r.width == a.width && r.height == a.height)
        return;
    m_AppliedViewport = r;
    m_Api.glViewport(r.x, r.y, r.width, r.height);
}

void FramebufferCacheGLES::ApplyScissor()
{
    const RectGLES& r = m_RequestedScissor;
    const RectGLES& a = m_AppliedScissor;
    if (r.x == a.x && r.y == a.y && r.width == a.width && r.height == a.height)
        return;
    m_AppliedScissor = r;
    m_Api.glScissor(r.x, r.y, r.width, r.height);
}

void FramebufferCacheGLES::SetViewport(const RectGLES& rect)
{
    m_RequestedViewport = rect;
    // While a pass is pending the old target is still bound, so the rectangle is only remembered
    // and BindActiveFramebuffer sends it later.
    if (!m_PassDirty)
        ApplyViewport();
}

void FramebufferCacheGLES::SetScissor(const RectGLES& rect)
{
    m_RequestedScissor = rect;
    // Deferred in the same way as the viewport.
    if (!m_PassDirty)
        ApplyScissor();
}

// Clears the parts named by flags (1 colour, 2 depth, 4 stencil), limited to buffers the active
// setup has. The clear itself is done by the clearWithState hook, and without that hook only the
// pending pass is applied.
void FramebufferCacheGLES::ClearRenderPass(uint32_t flags, const float color[4], float depth, int stencil)
{
    if (m_Api.GetCaps()->gles.clearsOnDontCareLoads && m_PassDirty && m_Pending.colorCount > 0 &&
        m_Pending.color[0] != nullptr)
    {
        // A clear of the whole first surface replaces the clear of its
        // don't-care loads.
        RenderSurfaceBase* first = m_Pending.color[0];
        const RectGLES& r = m_RequestedViewport;
        if (r.x == 0 && r.y == 0 && r.width >= first->width && r.height >= first->height)
        {
            // Has to happen before ApplyPendingRenderPass, which reads these load actions and
            // would otherwise issue its own clear first.
            first->loadAction = kLoadActionLoad;
            if (m_Pending.depth != nullptr)
                m_Pending.depth->loadAction = kLoadActionLoad;
        }
    }
    // From here on the active setup is the one to clear, and the applied scissor is the one GL
    // uses.
    ApplyPendingRenderPass();
    const RenderSurfaceGLES* color0 = m_Active.colorCount > 0 ? AsGLES(m_Active.color[0]) : nullptr;
    const RenderSurfaceGLES* depthSurface = AsGLES(m_Active.depth);
    uint32_t glFlags = 0;
    // With flags 7 and a setup that has colour but no depth buffer, only the colour bit is set. If
    // no bit is left, nothing is cleared.
    if ((flags & 1) && HasBuffer(color0))
        glFlags |= GL_COLOR_BUFFER_BIT;
    if ((flags & 2) && HasBuffer(depthSurface))
        glFlags |= GL_DEPTH_BUFFER_BIT;
    // The flag covers surfaces whose format is 0, such as the context's own records, for which the
    // format query says no.
    if ((flags & 4) && HasBuffer(depthSurface) && (depthSurface->hasStencil || FormatHasStencil(m_Api, depthSurface)))
        glFlags |= GL_STENCIL_BUFFER_BIT;
    if (glFlags == 0 || m_Hooks.clearWithState == nullptr)
        return;
    // Depth is preferred as the surface to measure and colour is used when there is no depth
    // buffer.
    const RenderSurfaceGLES* target = HasBuffer(depthSurface) ? depthSurface : color0;
    const RectGLES& s = m_AppliedScissor;
    // For a 1024 x 512 target, a scissor of 0, 0, 1024, 512 covers it and one of 0, 0, 512, 512
    // does not. A negative origin still counts when the far edges reach the target's size.
    m_Api.SetClearCoversTarget(target != nullptr && s.x <= 0 && s.y <= 0 && s.x + s.width >= target->width &&
                               s.y + s.height >= target->height);
    m_Hooks.clearWithState(m_Hooks.device, glFlags, color, depth, stencil);
}

// Drops what the cache believes about GL state: the framebuffer is read back from the interface
// and the applied rectangles are emptied. The setups are left alone, and the dirty mark makes the
// next apply bind the pending pass again.
void FramebufferCacheGLES::ResetToDefault()
{
    m_PassDirty = 1;
    m_ActiveFramebuffer = m_Api.GetFramebufferBinding(0);
    m_AppliedViewport = RectGLES{0, 0, 0, 0};
    m_AppliedScissor = RectGLES{0, 0, 0, 0};
}

// Tells GL that the marked attachments of the active setup may lose their contents. The active
// framebuffer must be bound, since the call names a binding point and not an object.
void FramebufferCacheGLES::InvalidateAttachments(const bool colorMarks[kMaxSupportedRenderTargets], bool depthMark,
                                                 bool separateStencil)
{
    if (!m_Api.GetCaps()->gles.hasInvalidateFramebuffer || m_Api.glInvalidateFramebuffer == nullptr)
        return;
    m_Api.ForgetClearedStencil();
    // GL names the buffers of framebuffer 0 GL_COLOR, GL_DEPTH and GL_STENCIL, while a framebuffer
    // object needs attachment points. Mixing the two is a GL error, hence the choice at each entry
    // below.
    const bool defaultFramebuffer = m_ActiveFramebuffer.name == 0;
    // The two extra places are for depth and stencil.
    GLenum list[kMaxSupportedRenderTargets + 2];
    int count = 0;
    for (int i = 0; i < m_Active.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (colorMarks[i])
            list[count++] = defaultFramebuffer ? GL_COLOR : GL_COLOR_ATTACHMENT0 + i;
    const RenderSurfaceGLES* depth = AsGLES(m_Active.depth);
    // On framebuffer 0, depth and stencil are named only when the depth surface has a known depth
    // format. A record with format 0 therefore leaves them untouched.
    const bool depthAllowed = !defaultFramebuffer || (depth != nullptr && FormatIsDepth(m_Api, depth));
    if (depthMark && depthAllowed)
    {
        list[count++] = defaultFramebuffer ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        const GLenum stencil = defaultFramebuffer ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
        // Stencil either gets a call of its own, issued before the others, or joins the common
        // list.
        if (separateStencil)
            m_Api.glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &stencil);
        else
            list[count++] = stencil;
    }
    if (count > 0)
        m_Api.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
}

// Carries out don't-care store actions of the setup that is about to be left. The actions are then
// set back to store, so a mark works once and must be set again for a later pass.
void FramebufferCacheGLES::InvalidateStoreDiscards()
{
    bool colorMarks[kMaxSupportedRenderTargets] = {};
    bool any = false;
    for (int i = 0; i < m_Active.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* color = m_Active.color[i];
        if (color == nullptr)
            continue;
        colorMarks[i] = color->storeAction == kStoreActionDontCare;
        any = any || colorMarks[i];
        color->storeAction = kStoreActionStore;
    }
    bool depthMark = false;
    if (m_Active.depth != nullptr)
    {
        depthMark = m_Active.depth->storeAction == kStoreActionDontCare;
        any = any || depthMark;
        m_Active.depth->storeAction = kStoreActionStore;
    }
    // Skipping the call when nothing is marked also keeps the interface's record of a cleared
    // stencil, which InvalidateAttachments drops.
    if (any)
        InvalidateAttachments(colorMarks, depthMark, false);
}

// Marks every attachment for invalidation. With onlyWhenActive it does nothing unless the default
// framebuffer is the active one.
void FramebufferCacheGLES::DiscardDefaultFramebuffer(bool onlyWhenActive, bool separateStencil)
{
    if (!m_Api.GetCaps()->gles.hasInvalidateFramebuffer)
        return;
    // Two framebuffers named 0 count as the same here even if their contexts differ; other names
    // must match as a whole record.
    if (onlyWhenActive && !(m_ActiveFramebuffer.name == 0 && m_DefaultFramebuffer.name == 0) &&
        !(m_ActiveFramebuffer == m_DefaultFramebuffer))
        return;
    bool colorMarks[kMaxSupportedRenderTargets];
    for (bool& mark : colorMarks)
        mark = true;
    InvalidateAttachments(colorMarks, true, separateStencil);
}

// Gives a surface its starting actions. One attached to the pending setup gets a don't-care store
// if the device can invalidate, and any other surface is stored; the load action follows the
// device default.
void FramebufferCacheGLES::UpdateStoreAction(RenderSurfaceGLES* surface)
{
    bool attached = m_Pending.depth == surface;
    for (int i = 0; i < m_Pending.colorCount && i < kMaxSupportedRenderTargets; ++i)
        attached = attached || m_Pending.color[i] == surface;
    const GraphicsCaps& caps = *m_Api.GetCaps();
    surface->storeAction = attached && caps.gles.hasInvalidateFramebuffer ? kStoreActionDontCare : kStoreActionStore;
    surface->loadAction = caps.dontCareLoadsByDefault ? kLoadActionDontCare : kLoadActionLoad;
}

// Attaches a texture in the way its dimension and the requested slice, face and views call for.
// The framebuffer must already be bound.
void FramebufferCacheGLES::AttachSurfaceTexture(const RenderTargetSetup& setup, RenderSurfaceGLES* surface,
                                                uint32_t attachment, const TextureGLES& texture, bool multiviewAllowed)
{
    const GraphicsCaps& caps = *m_Api.GetCaps();
    const GLenum target = caps.gles.framebufferTarget != 0 ? caps.gles.framebufferTarget : GL_FRAMEBUFFER;
    int level = setup.mipLevel;
    // GetOrCreateFramebuffer has already forced the level to 0 on such devices, so its calls do
    // not repeat the warning.
    if (level != 0 && !caps.gles.hasRenderToMipLevels)
    {
        WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    // Limits the level to the last mip: level 7 of a texture with 5 mips becomes 4. A mip count of
    // 0 gives level 0, not -1.
    if (level > texture.mipCount - 1)
        level = texture.mipCount - 1 > 0 ? texture.mipCount - 1 : 0;
    switch (surface->dimension)
    {
        case 4:
        {
            // No face means +X, and larger values stop at 5. The GL face targets are consecutive,
            // so face 3 adds 3 to +X and selects -Y.
            int face = setup.cubeFace < 0 ? 0 : (setup.cubeFace > 5 ? 5 : setup.cubeFace);
            // Layered only when no face is asked for: a layered attachment
            // would draw a chosen face's pass into layer 0 (+X).
            if (setup.depthSlice == -1 && m_Api.glFramebufferTexture != nullptr && setup.cubeFace < 0)
                m_Api.glFramebufferTexture(target, attachment, texture.name, level);
            else
                m_Api.glFramebufferTexture2D(target, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, texture.name,
                                             level);
            break;
        }
        case 5:
            // Multiview needs the whole array (slice -1), permission from the caller and the
            // extension. If one is lacking, the texture is attached like the other layered kinds
            // below.
            if (setup.depthSlice == -1 && multiviewAllowed && caps.gles.hasMultiview &&
                m_Api.glFramebufferTextureMultiviewOVR != nullptr)
            {
                AttachMultiview(surface, attachment, texture, level);
                break;
            }
            [[fallthrough]];
        case 3:
        case 6:
            // Slice -1 attaches all layers at once where glFramebufferTexture exists and falls
            // back to layer 0 where it does not. A chosen slice is attached alone.
            if (setup.depthSlice == -1 && m_Api.glFramebufferTexture != nullptr)
                m_Api.glFramebufferTexture(target, attachment, texture.name, level);
            else
                m_Api.glFramebufferTextureLayer(target, attachment, texture.name, level,
                                                setup.depthSlice < 0 ? 0 : setup.depthSlice);
            break;
        default:
            if (texture.target == GL_TEXTURE_2D_MULTISAMPLE)
                m_Api.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D_MULTISAMPLE, texture.name, level);
            else if (surface->samples > 1 && caps.hasMultiSampleAutoResolve &&
                     m_Api.glFramebufferTexture2DMultisampleEXT != nullptr)
                m_Api.glFramebufferTexture2DMultisampleEXT(target, attachment, GL_TEXTURE_2D, texture.name, level,
                                                           surface->samples);
            else
                m_Api.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture.name, level);
            break;
    }
}

void FramebufferCacheGLES::AttachMultiview(RenderSurfaceGLES* surface, uint32_t attachment, const TextureGLES& texture,
                                           int level)
{
    // The views start at layer 0, so a depth of 2 gives views 0 and 1. A depth of 0 is taken as
    // one view.
    const int views = surface->depth > 0 ? surface->depth : 1;
    const bool multisampled = surface->samples > 1 && m_Api.GetCaps()->hasMultiviewMultisample &&
                              m_Api.glFramebufferTextureMultisampleMultiviewOVR != nullptr;
    const GLenum attachments[2] = {attachment, GL_DEPTH_STENCIL_ATTACHMENT};
    // A stencil request attaches the texture twice, first to the stencil point and then to the
    // combined depth-stencil point. Other requests make one attachment.
    const int count = attachment == GL_STENCIL_ATTACHMENT ? 2 : 1;
    for (int i = 0; i < count; ++i)
    {
        if (multisampled)
            m_Api.glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, attachments[i], texture.name, level,
                                                              surface->samples, 0, views);
        else
            m_Api.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, attachments[i], texture.name, level, 0, views);
    }
}

// Gives the framebuffer the label its attachments share, if they all carry
// the same one.
void FramebufferCacheGLES::LabelFramebuffer(const RenderTargetSetup& setup, int colorCount, GLContextObjectGLES framebuffer)
{
    if (!m_Api.GetCaps()->gles.hasDebugLabel)
        return;
    char shared[128] = {};
    bool first = true;
    // Returns false only when a label differs from the first one found. Surfaces without a buffer
    // are passed over, so they do not prevent a shared label.
    auto visit = [&](const RenderSurfaceGLES* surface) {
        if (surface == nullptr || !HasBuffer(surface))
            return true;
        char label[128] = {};
        int length = 0;
        const TextureGLES* texture = FindTextureGLES((uint32_t)surface->textureID.m_ID);
        if (surface->colorRenderbuffer == 0 && texture != nullptr && texture->name != 0)
            m_Api.GetObjectLabel(kGLObjectLabelTexture, texture->name, sizeof(label), &length, label);
        else
            m_Api.GetObjectLabel(kGLObjectLabelRenderbuffer, surface->colorRenderbuffer, sizeof(label), &length, label);
        if (first)
        {
            memcpy(shared, label, sizeof(shared));
            first = false;
            return true;
        }
        return strncmp(shared, label, sizeof(shared)) == 0;
    };
    for (int i = 0; i < colorCount; ++i)
        if (!visit(AsGLES(setup.color[i])))
            return;
    // If first is still set, no attachment had a buffer and there is nothing to copy. An empty
    // shared label is not applied either.
    if (!visit(AsGLES(setup.depth)) || first || shared[0] == '\0')
        return;
    m_Api.SetObjectLabel(kGLObjectLabelFramebuffer, framebuffer.name, shared);
}

// Returns the cached framebuffer for the setup or builds one. Building binds the new object to
// attach to it and then restores the earlier binding, so callers see no change of target.
GLContextObjectGLES FramebufferCacheGLES::GetOrCreateFramebuffer(const RenderTargetSetup& setup)
{
    // The key keeps the requested mip level even where the device forces it to 0. Requests for
    // levels 0 and 2 then have separate entries that both attach level 0.
    const FramebufferKeyGLES key = MakeFramebufferKeyGLES(setup);
    auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
        return found->second.framebuffer;

    const GraphicsCaps& caps = *m_Api.GetCaps();
    const GLenum target = caps.gles.framebufferTarget != 0 ? caps.gles.framebufferTarget : GL_FRAMEBUFFER;
    // The level is decided once for all attachments, so the warning comes
    // once per framebuffer made.
    RenderTargetSetup attached = setup;
    if (attached.mipLevel != 0 && !caps.gles.hasRenderToMipLevels)
    {
        WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        attached.mipLevel = 0;
    }
    // Must be read before the new framebuffer is bound, as it is what gets restored at the end.
    const GLContextObjectGLES previous = m_Api.GetFramebufferBinding(0);
    const GLContextObjectGLES framebuffer = m_Api.CreateFramebuffer();
    m_Api.BindFramebuffer(0, framebuffer.name, framebuffer.context);

    GLenum drawBuffers[kMaxSupportedRenderTargets];
    const int colorCount = (int)key.colorCount;
    // Over one of the screen's colour buffers, it draws the screen.
    bool screen = false;
    // The depth attachment follows the colour ones into multiview: the
    // views of all attachments must match.
    bool multiview = false;
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceGLES* color = AsGLES(setup.color[i]);
        // Empty slots keep GL_NONE in place. With colours in slots 0 and 2 the list is attachment
        // 0, none, attachment 2, which fits the OpenGL ES rule that entry i may only name
        // attachment i or none.
        drawBuffers[i] = GL_NONE;
        if (!HasBuffer(color))
            continue;
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
        const TextureGLES* texture = FindTextureGLES((uint32_t)color->textureID.m_ID);
        // A texture is used only when it has a valid name, the surface has a format and no
        // renderbuffer is set. Otherwise the surface's renderbuffer is attached.
        if (texture != nullptr && texture->name != 0 && IsValidGLName(texture->name) && color->format != 0 &&
            color->colorRenderbuffer == 0)
        {
            const bool allowed = (color->flags & kSurfaceFlagMultiview) != 0;
            multiview = multiview || allowed;
            AttachSurfaceTexture(attached, color, GL_COLOR_ATTACHMENT0 + i, *texture, allowed);
            screen = screen || m_Api.IsScreenAttachment(texture->name, true);
        }
        else
        {
            m_Api.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, color->colorRenderbuffer);
            screen = screen || m_Api.IsScreenAttachment(color->colorRenderbuffer, false);
        }
    }

    RenderSurfaceGLES* depth = AsGLES(setup.depth);
    if (HasBuffer(depth))
    {
        const bool stencilFormat = FormatHasStencil(m_Api, depth);
        const TextureGLES* texture = FindTextureGLES((uint32_t)depth->textureID.m_ID);
        if (texture != nullptr && texture->name != 0 && IsValidGLName(texture->name) && depth->colorRenderbuffer == 0)
        {
            AttachSurfaceTexture(attached, depth, GL_DEPTH_ATTACHMENT, *texture, multiview);
            if (stencilFormat)
            {
                // Stencil comes from a separate renderbuffer if the surface has one, and otherwise
                // from the depth texture itself, which then holds both.
                if (depth->stencilRenderbuffer != 0)
                    m_Api.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                                    depth->stencilRenderbuffer);
                else
                    AttachSurfaceTexture(attached, depth, GL_STENCIL_ATTACHMENT, *texture, multiview);
            }
            else
                m_Api.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            m_Api.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->colorRenderbuffer);
            uint32_t stencil = 0;
            if (stencilFormat)
                stencil = depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer : depth->colorRenderbuffer;
            m_Api.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }

    if (colorCount > 0 && caps.gles.hasDrawBuffers)
        m_Api.SetDrawBuffers(colorCount, drawBuffers);
    else if (colorCount == 0 && caps.gles.level >= kGLContextLevelES30)
    {
        const GLenum none = GL_NONE;
        m_Api.SetDrawBuffers(1, &none);
    }

    if (screen)
        m_Api.MarkScreenFramebuffer(framebuffer, true);

    LabelFramebuffer(setup, colorCount, framebuffer);
    m_Api.BindFramebuffer(0, previous.name, previous.context);
    // The 1 marks the framebuffer as owned, so the cache deletes the GL object when the entry
    // goes.
    m_Framebuffers[key] = CachedFramebuffer{framebuffer, 1};
    return framebuffer;
}

// Uses the same cache as full passes, so a colour-only pass on mip 0 without a chosen face or
// slice shares this framebuffer.
GLContextObjectGLES FramebufferCacheGLES::GetColorOnlyFramebuffer(RenderSurfaceGLES* surface)
{
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, surface, nullptr);
    return GetOrCreateFramebuffer(setup);
}

GLContextObjectGLES FramebufferCacheGLES::GetDepthOnlyFramebuffer(RenderSurfaceGLES* surface)
{
    RenderTargetSetup setup;
    // A null colour gives a colour count of 0, which leads to the case without draw buffers.
    InitRenderTargetSetup(setup, nullptr, surface);
    return GetOrCreateFramebuffer(setup);
}

// Enters a framebuffer made elsewhere under the key of a setup, so later passes on those surfaces
// use it. Such an entry is not owned, and dropping it leaves the GL object alive.
void FramebufferCacheGLES::RegisterFramebuffer(const RenderTargetSetup& setup, GLContextObjectGLES framebuffer)
{
    // Entering again a framebuffer the cache made leaves it the cache's to
    // delete.
    CachedFramebuffer& entry = m_Framebuffers[MakeFramebufferKeyGLES(setup)];
    // Has to be worked out before the entry is overwritten in the next statement.
    const bool ours = entry.owned && entry.framebuffer == framebuffer;
    entry = CachedFramebuffer{framebuffer, ours ? (uint8_t)1 : (uint8_t)0};
}

// Resets the context's own surface records and makes the given framebuffer the default for them.
// Sizes or formats written into the records earlier are lost.
void FramebufferCacheGLES::SetupDefaultFramebuffer(GLContextObjectGLES framebuffer)
{
    InitDefaultSurface(m_DefaultColor, true);
    InitDefaultSurface(m_DefaultDepth, false);
    SetupDefaultFramebufferFromSurfaces(framebuffer, &m_DefaultColor, &m_DefaultDepth);
}

// Adopts an existing framebuffer as the default one, in contrast to
// CreateDefaultFramebufferFromSurfaces, which has the cache find or build it from the surfaces.
// The surfaces are kept by pointer.
void FramebufferCacheGLES::SetupDefaultFramebufferFromSurfaces(GLContextObjectGLES framebuffer,
                                                               RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
{
    InitRenderTargetSetup(m_Default, color, depth);
    RegisterFramebuffer(m_Default, framebuffer);
    m_DefaultFramebuffer = framebuffer;
}

GLContextObjectGLES FramebufferCacheGLES::CreateDefaultFramebufferFromSurfaces(RenderSurfaceGLES* color,
                                                                              RenderSurfaceGLES* depth)
{
    InitRenderTargetSetup(m_Default, color, depth);
    m_DefaultFramebuffer = GetOrCreateFramebuffer(m_Default);
    return m_DefaultFramebuffer;
}

void FramebufferCacheGLES::SetBackBufferSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
{
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    // Entering the pair under the current default name would make a pair
    // that is not that framebuffer's draw into it.
    auto found = m_Framebuffers.find(MakeFramebufferKeyGLES(setup));
    if (found == m_Framebuffers.end())
    {
        SetupDefaultFramebufferFromSurfaces(m_DefaultFramebuffer, color, depth);
        return;
    }
    // The pair already has a framebuffer, so that one becomes the default and its entry, with its
    // ownership, stays as it is.
    m_Default = setup;
    m_DefaultFramebuffer = found->second.framebuffer;
}

// Removes one entry and, if the cache owns it, the GL object. The iterator is invalid afterwards,
// so a loop must take the next one first.
void FramebufferCacheGLES::DeleteCachedFramebuffer(FramebufferMap::iterator it)
{
    if (it->second.owned)
    {
        GLContextObjectGLES framebuffer = it->second.framebuffer;
        // The default must not keep naming a deleted object. It falls back to framebuffer 0 of the
        // same context, and this happens before the call below, which receives the default as its
        // second argument.
        if (framebuffer == m_DefaultFramebuffer)
            m_DefaultFramebuffer = GLContextObjectGLES{0, framebuffer.context};
        m_Api.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
    }
    m_Framebuffers.erase(it);
}

void FramebufferCacheGLES::ClearFramebuffers()
{
    // Starts again from the beginning each time, because the erase invalidates the iterator just
    // used.
    while (!m_Framebuffers.empty())
        DeleteCachedFramebuffer(m_Framebuffers.begin());
    if (m_CopyProgram.program != 0 || m_CopyProgram.vertexBuffer != 0)
        m_CopyProgram.Destroy(m_Api);
}

// The program is set up on request through Ensure. Without a device in the hooks it is returned in
// whatever state it has.
CopyProgramGLES& FramebufferCacheGLES::GetCopyProgram()
{
    if (m_Hooks.gfxDevice != nullptr)
        m_CopyProgram.Ensure(*m_Hooks.gfxDevice, m_Api, 1, false);
    return m_CopyProgram;
}

// The surface must not be null, since null would match an empty depth slot.
bool FramebufferCacheGLES::SetupUses(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    if (setup.depth == surface)
        return true;
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (setup.color[i] == surface)
            return true;
    return false;
}

void FramebufferCacheGLES::RemoveFromSetup(RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    if (setup.depth == surface)
        setup.depth = nullptr;
    // Closes the gap while keeping the order: removing B from A, B, C leaves A, C, null and a
    // count of 2. A surface used in several slots is removed from all of them.
    int kept = 0;
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (setup.color[i] != surface)
            setup.color[kept++] = setup.color[i];
    for (int i = kept; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        setup.color[i] = nullptr;
    setup.colorCount = kept;
}

// Drops the cached framebuffers that use one of the given names; 0 matches nothing, so callers can
// pass it for names they do not have. GL objects are bound and deleted here, so the owning context
// must be current.
void FramebufferCacheGLES::PurgeFramebuffersUsing(uint32_t texture, uint32_t renderbuffer, uint32_t stencilRenderbuffer)
{
    const GraphicsCaps& caps = *m_Api.GetCaps();
    const GLenum target = caps.gles.framebufferTarget != 0 ? caps.gles.framebufferTarget : GL_FRAMEBUFFER;
    const GLContextObjectGLES remembered = m_Api.GetFramebufferBinding(0);
    bool rebind = true;
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        const FramebufferKeyGLES& key = it->first;
        if (!key.UsesTexture(texture) && !key.UsesRenderbuffer(renderbuffer) &&
            !key.UsesRenderbuffer(stencilRenderbuffer))
        {
            ++it;
            continue;
        }
        // Taken before the deletion, which invalidates only the iterator of the erased entry.
        auto next = std::next(it);
        const GLContextObjectGLES framebuffer = it->second.framebuffer;
        if (it->second.owned)
        {
            // Owned framebuffers are bound and emptied before they are deleted, so the attachments
            // are released from them first. Framebuffers made elsewhere are not touched.
            m_Api.BindFramebuffer(0, framebuffer.name, framebuffer.context);
            for (uint32_t i = 0; i < key.colorCount; ++i)
                m_Api.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
            if (key.hasDepth)
            {
                m_Api.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
                m_Api.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            }
        }
        // The framebuffer bound at the start is itself being dropped, so it must not be bound
        // again after the loop.
        if (framebuffer == remembered)
            rebind = false;
        DeleteCachedFramebuffer(it);
        it = next;
    }
    if (rebind)
        m_Api.BindFramebuffer(0, remembered.name, remembered.context);
}

void FramebufferCacheGLES::OnRenderSurfaceDestroyed(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    // Forgetting must come before the release, because the purge needs the surface's texture and
    // renderbuffer names.
    ForgetSurface(surface, true);
    ReleaseRenderSurfaceGLES(m_Api, surface);
}

// Removes each use of a surface from this cache without releasing the surface itself. The warn
// flag affects only the message for a surface in the pending setup.
void FramebufferCacheGLES::ForgetSurface(RenderSurfaceGLES* surface, bool warn)
{
    if (surface == nullptr)
        return;
    if (m_Registry != nullptr)
        m_Registry->NotifySurfaceDestroyed(surface);
    // Takes the surface out of the mip queue, so a later generatePendingMips call does not meet a
    // surface that is gone.
    if (m_Hooks.removePendingMips != nullptr)
        m_Hooks.removePendingMips(m_Hooks.device, surface);

    PurgeFramebuffersUsing((uint32_t)surface->textureID.m_ID, surface->colorRenderbuffer, surface->stencilRenderbuffer);

    // The purge may have deleted or rebound framebuffers, so the active name is read back and not
    // assumed.
    m_ActiveFramebuffer = m_Api.GetFramebufferBinding(0);
    // A default setup made of the destroyed surface falls back to the
    // context's own records.
    if (SetupUses(m_Default, surface))
    {
        InitDefaultSurface(m_DefaultColor, true);
        InitDefaultSurface(m_DefaultDepth, false);
        BuildDefaultSetup();
    }
    if (SetupUses(m_Active, surface))
    {
        // The setups are marked unusable as well as stripped, and ReselectAfterSurfaceLoss decides
        // from these marks.
        m_ActiveUsable = 0;
        RemoveFromSetup(m_Active, surface);
    }
    if (SetupUses(m_Pending, surface))
    {
        m_PendingUsable = 0;
        RemoveFromSetup(m_Pending, surface);
        if (warn)
            ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    }
    ReselectAfterSurfaceLoss();
}

// Chooses a target after a loss. If only the active setup is hit, the pending one is bound at
// once; if only the pending one is hit, a default pass begins; if both are usable, nothing
// changes.
void FramebufferCacheGLES::ReselectAfterSurfaceLoss()
{

    if (!m_ActiveUsable && m_PendingUsable)
        BindActiveFramebuffer(1);
    else if (!m_ActiveUsable && !m_PendingUsable)
    {
        // The default is made active before its pass begins, so the store discards at the start of
        // BeginRenderPass look at the default setup and not at the stripped one.
        BindActiveFramebuffer(0);
        BeginRenderPass(m_Default);
    }
    else if (!m_PendingUsable)
        BeginRenderPass(m_Default);
}

// Handles a surface destroyed while this cache cannot use GL: the setups drop it, but no GL call
// is made. The names are copied into the purge lists because the surface record may be gone when
// they are processed.
void FramebufferCacheGLES::NoteForeignSurfaceDestroyed(RenderSurfaceGLES* surface)
{
    if (SetupUses(m_Pending, surface))
    {
        RemoveFromSetup(m_Pending, surface);
        m_PendingUsable = 0;
    }
    if (SetupUses(m_Active, surface))
    {
        RemoveFromSetup(m_Active, surface);
        m_ActiveUsable = 0;
    }
    if (surface->textureID.m_ID != 0)
        m_PurgeTextures.push_back((uint32_t)surface->textureID.m_ID);
    if (surface->colorRenderbuffer != 0)
        m_PurgeRenderbuffers.push_back(surface->colorRenderbuffer);
    if (surface->stencilRenderbuffer != 0)
        m_PurgeRenderbuffers.push_back(surface->stencilRenderbuffer);
}

// Works off the names left by NoteForeignSurfaceDestroyed, one per purge, with 0 for the arguments
// that do not apply. Names without a matching framebuffer cost only a search.
void FramebufferCacheGLES::ProcessDeferredPurges()
{
    for (uint32_t texture : m_PurgeTextures)
        PurgeFramebuffersUsing(texture, 0, 0);
    for (uint32_t renderbuffer : m_PurgeRenderbuffers)
        PurgeFramebuffersUsing(0, renderbuffer, 0);
    m_PurgeTextures.clear();
    m_PurgeRenderbuffers.clear();
}

// Brings the cache back in step once its context is current: the default pair is entered again,
// the binding is read back and the rectangles are forgotten, so they are sent anew.
void FramebufferCacheGLES::OnContextActivated()
{
    SetupDefaultFramebufferFromSurfaces(m_DefaultFramebuffer, AsGLES(m_Default.color[0]), AsGLES(m_Default.depth));
    m_PassDirty = 1;
    m_ActiveFramebuffer = m_Api.GetFramebufferBinding(0);
    m_AppliedViewport = RectGLES{0, 0, 0, 0};
    m_AppliedScissor = RectGLES{0, 0, 0, 0};
    // Selecting comes before purging, so a setup that lost a surface in the meantime is replaced
    // before the framebuffers built on that surface are deleted.
    ReselectAfterSurfaceLoss();
    ProcessDeferredPurges();
}
