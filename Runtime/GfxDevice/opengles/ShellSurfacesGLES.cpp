/*
 * Builds, wraps, presents and reads back the framebuffers through which a shell shows the engine's
 * frames. ShellSurfaceGLES holds the shared state, and a GL name of zero in it means that the
 * stage is absent. The display build comes first, the target build next and the depth build after
 * them, because each uses names or formats the earlier ones left; wrapping then turns the results
 * into engine surfaces. At the end of a frame the multisampled colour is resolved, drawn scaled
 * into the display buffer, and the spent attachments are discarded. The last functions repeat the
 * surface operations for callers without a device and do nothing unless a GL renderer is active.
 */
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/CopyProgramGLES.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
// Shared by each blit to a system surface: its texture id is created once, while the GL name and
// size behind it are replaced on each blit.
BackBufferTextureGLES s_BackBufferTexture = {TextureID(), 0, 0, 0.0f, 0.0f};

// Slot 0 is the draw binding and slot 1 the read binding, here and in GetFramebufferBinding. Code
// that changes them temporarily saves both name and context, then restores them through the same
// interface.
void BindDrawFramebuffer(GLInterfaceGLES& api, uint32_t name)
{
    api.BindFramebuffer(0, name, api.GetCurrentContext());
}

void BindReadFramebuffer(GLInterfaceGLES& api, uint32_t name)
{
    api.BindFramebuffer(1, name, api.GetCurrentContext());
}

// The shell's framebuffers hold the screen: a play that keeps only some
// frames skips drawing into them on the others.
uint32_t GenScreenFramebuffer(GLInterfaceGLES& api)
{
    uint32_t name = 0;
    api.glGenFramebuffers(1, &name);
    api.MarkScreenFramebuffer(GLContextObjectGLES{name, api.GetCurrentContext()}, true);
    return name;
}

// Takes the name by reference and zeroes it, so a repeated release does nothing and the zero tests
// elsewhere see the stage as absent.
void DeleteFramebufferName(GLInterfaceGLES& api, uint32_t& name)
{
    if (name == 0)
        return;
    GLContextObjectGLES framebuffer = {name, api.GetCurrentContext()};
    api.DeleteFramebuffer(framebuffer, GLContextObjectGLES{0, api.GetCurrentContext()});
    name = 0;
}

void DeleteRenderbufferName(GLInterfaceGLES& api, uint32_t& name)
{
    if (name == 0)
        return;
    // The mark goes before the name does: GL may give a deleted name to a new renderbuffer, which
    // would otherwise inherit the screen mark.
    api.MarkScreenAttachment(name, false, false);
    api.DeleteRenderbuffer(name);
    name = 0;
}

// Multisampled storage needs the multisample support the record found (the
// core call on OpenGL ES 3, the extension's call in the same slot on ES 2);
// without the entry point the buffer gets single-sampled storage, so the
// framebuffer stays complete.
void RenderbufferStorage(GLInterfaceGLES& api, const ShellSurfaceGLES& surface, uint32_t format, int width, int height)
{
    // Colour and depth storage both take this decision from the same fields, which keeps their
    // sample counts equal; a framebuffer with mixed counts is incomplete. With support and a
    // sampleCount of 4 both get four samples, with a sampleCount of 1 both get plain storage.
    const bool multisampled = surface.supportsMultisampling && surface.sampleCount > 1 &&
                              api.glRenderbufferStorageMultisample != nullptr;
    if (multisampled)
        api.glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface.sampleCount, format, width, height);
    else
        api.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
}

// The off-screen target's sampling: linear, clamped to its edges.
void SetTargetSampling(GLInterfaceGLES& api, uint32_t texture)
{
    // Leaves the texture bound, which NewTargetTexture relies on for its upload. The default
    // minifying filter expects mipmaps, so a texture with one level would be incomplete for
    // sampling without GL_LINEAR here.
    api.glBindTexture(GL_TEXTURE_2D, texture);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// A target texture of its own at the rendering size (left bound).
uint32_t NewTargetTexture(GLInterfaceGLES& api, const ShellSurfaceGLES& s)
{
    uint32_t texture = 0;
    api.glGenTextures(1, &texture);
    SetTargetSampling(api, texture);
    // The null pointer allocates storage without filling it, so the contents are undefined until
    // something is drawn.
    api.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s.renderWidth, s.renderHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

// Describes a surface at rendering size. The stencil flag follows packed depth-stencil support,
// because BuildShellDepthBufferGLES attaches a stencil only in that case.
SurfaceDescGLES RenderDesc(const ShellSurfaceGLES& s, int samples)
{
    return SurfaceDescGLES{s.renderWidth, s.renderHeight, 1, samples, 1, (uint8_t)s.supportsPackedDepthStencil};
}

// Describes the display side: single-sampled and without stencil, since it only receives the
// finished image.
SurfaceDescGLES DisplayDesc(const ShellSurfaceGLES& s)
{
    return SurfaceDescGLES{s.displayWidth, s.displayHeight, 1, 1, 1, 0};
}

void DestroyIfPresent(GfxDeviceGLES& device, RenderSurfaceGLES*& surface)
{
    if (surface == nullptr)
        return;
    DestroyRenderSurface(device, surface);
    surface = nullptr;
}

void Discard(GLInterfaceGLES& api, GLenum target, int count, const GLenum* attachments)
{
    // Invalidated contents are undefined, so a remembered stencil clear can no longer be relied
    // on. It is forgotten even where the entry point is absent, which costs at most a repeated
    // clear.
    api.ForgetClearedStencil();
    if (api.glInvalidateFramebuffer != nullptr)
        api.glInvalidateFramebuffer(target, count, attachments);
}
} // namespace

// Must run before the builds, which read these flags to choose sample counts and the depth format.
// Only API level 2 has to ask for extensions; later levels have the features in the core.
void InitShellRenderingGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface)
{
    if (surface.api == 2)
    {
        surface.supportsDiscardFramebuffer = IsGLExtensionSupported(api, "GL_EXT_discard_framebuffer");
        surface.supportsMultisampling = IsGLExtensionSupported(api, "GL_APPLE_framebuffer_multisample");
        surface.supportsPackedDepthStencil = IsGLExtensionSupported(api, "GL_OES_packed_depth_stencil");
    }
    else
        surface.supportsDiscardFramebuffer = surface.supportsMultisampling = surface.supportsPackedDepthStencil = 1;
}

void BuildShellDisplayFramebufferGLES(GLInterfaceGLES& api, ShellSurfaceGLES& s)
{
    // Releasing first makes a rebuild after a size change possible without leaking the previous
    // objects.
    ReleaseShellDisplayFramebufferGLES(api, s);
    // Set even when the window is the display, because the multisampled colour buffer and the
    // engine surfaces use this format too.
    s.colorFormat = GL_RGBA8;
    // The window's own framebuffer is name 0, so the display names stay zero and nothing is
    // created.
    if (s.displayIsWindow)
        return;
    api.glGenRenderbuffers(1, &s.displayColorRenderbuffer);
    api.MarkScreenAttachment(s.displayColorRenderbuffer, false, true);
    api.glBindRenderbuffer(GL_RENDERBUFFER, s.displayColorRenderbuffer);
    api.glRenderbufferStorage(GL_RENDERBUFFER, s.colorFormat, s.displayWidth, s.displayHeight);
    s.displayFramebuffer = GenScreenFramebuffer(api);
    BindDrawFramebuffer(api, s.displayFramebuffer);
    api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.displayColorRenderbuffer);
}

void ReleaseShellDisplayFramebufferGLES(GLInterfaceGLES& api, ShellSurfaceGLES& s)
{
    api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    BindDrawFramebuffer(api, 0);
    DeleteRenderbufferName(api, s.displayColorRenderbuffer);
    // The depth buffer belongs to the framebuffer the engine draws into. It goes with the display
    // only when neither a target nor a multisampled framebuffer exists; otherwise it is still
    // attached to one of those.
    if (s.targetFramebuffer == 0 && s.msaaFramebuffer == 0)
        DeleteRenderbufferName(api, s.depthRenderbuffer);
    DeleteFramebufferName(api, s.displayFramebuffer);
}

void BuildShellTargetFramebuffersGLES(GLInterfaceGLES& api, ShellSurfaceGLES& s)
{
    ReleaseShellTargetFramebuffersGLES(api, s);
    // An off-screen target is needed when the sizes differ, such as rendering at 960x540 for a
    // 1920x1080 display, or when a video cache wants the image. With equal sizes and no cache the
    // engine's image goes straight to the display framebuffer.
    if (s.renderWidth != s.displayWidth || s.renderHeight != s.displayHeight || s.wantsVideoCache)
    {
        // The raw texture binds below bypass the device, so the previous binding is saved and put
        // back at the end of this block.
        GLint previous = 0;
        api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        const bool cached = s.wantsVideoCache && s.cacheColorTexture != 0;
        s.targetColorRT = cached ? s.cacheColorTexture : NewTargetTexture(api, s);
        api.MarkScreenAttachment(s.targetColorRT, true, true);
        // A new texture got its sampling in NewTargetTexture; the cache's texture comes from
        // elsewhere and needs it set here.
        if (cached)
            SetTargetSampling(api, s.targetColorRT);
        s.targetFramebuffer = GenScreenFramebuffer(api);
        BindDrawFramebuffer(api, s.targetFramebuffer);
        api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.targetColorRT, 0);
        if (cached && api.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            // The cache's format is not one this context renders into: a
            // texture of the target's own takes its place.
            api.MarkScreenAttachment(s.targetColorRT, true, false);
            // From here targetColorRT differs from cacheColorTexture, which is how the release
            // knows that this texture is its own to delete.
            s.targetColorRT = NewTargetTexture(api, s);
            api.MarkScreenAttachment(s.targetColorRT, true, true);
            api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.targetColorRT, 0);
        }
        api.glBindTexture(GL_TEXTURE_2D, (GLuint)previous);
    }
    // The multisampled framebuffer has the rendering size, as a multisample resolve cannot scale.
    // Its format comes from colorFormat, so the display build must have run before.
    if (s.supportsMultisampling && s.sampleCount > 1)
    {
        api.glGenRenderbuffers(1, &s.msaaColorRenderbuffer);
        api.MarkScreenAttachment(s.msaaColorRenderbuffer, false, true);
        s.msaaFramebuffer = GenScreenFramebuffer(api);
        BindDrawFramebuffer(api, s.msaaFramebuffer);
        api.glBindRenderbuffer(GL_RENDERBUFFER, s.msaaColorRenderbuffer);
        RenderbufferStorage(api, s, s.colorFormat, s.renderWidth, s.renderHeight);
        api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.msaaColorRenderbuffer);
    }
}

void ReleaseShellTargetFramebuffersGLES(GLInterfaceGLES& api, ShellSurfaceGLES& s)
{
    // Ownership is decided by comparing names at release time, so cacheColorTexture must still
    // hold the value used in the build; if it changed in between, the cache's texture would be
    // deleted here.
    if (s.targetColorRT != 0)
    {
        api.MarkScreenAttachment(s.targetColorRT, true, false);
        // A video cache's texture is the cache's to delete.
        if (s.targetColorRT != s.cacheColorTexture)
            api.glDeleteTextures(1, &s.targetColorRT);
        s.targetColorRT = 0;
    }
    // Both bindings move to framebuffer 0 first, so that neither still refers to a framebuffer
    // about to be deleted.
    BindDrawFramebuffer(api, 0);
    BindReadFramebuffer(api, 0);
    DeleteFramebufferName(api, s.targetFramebuffer);
    DeleteRenderbufferName(api, s.msaaColorRenderbuffer);
    DeleteFramebufferName(api, s.msaaFramebuffer);
}

void BuildShellDepthBufferGLES(GLInterfaceGLES& api, ShellSurfaceGLES& s)
{
    ReleaseShellDepthBufferGLES(api, s);
    // The old buffer is already gone here, so depthRenderbuffer stays zero and the wrap creates a
    // depth surface with no GL object behind it.
    if (s.noDepthStencil)
        return;
    // Picks the framebuffer the engine draws into, in the same order as
    // ShellEngineFramebufferGLES: multisampled, then target, then display. The target build must
    // therefore come before this one.
    const uint32_t framebuffer =
        s.msaaFramebuffer != 0 ? s.msaaFramebuffer : (s.targetFramebuffer != 0 ? s.targetFramebuffer : s.displayFramebuffer);
    // The window's own framebuffer brings its own depth buffer.
    if (framebuffer == 0)
        return;
    s.depthFormat = s.supportsPackedDepthStencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    api.glGenRenderbuffers(1, &s.depthRenderbuffer);
    api.glBindRenderbuffer(GL_RENDERBUFFER, s.depthRenderbuffer);
    RenderbufferStorage(api, s, s.depthFormat, s.renderWidth, s.renderHeight);
    BindDrawFramebuffer(api, framebuffer);
    api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.depthRenderbuffer);
    // One packed renderbuffer serves both attachment points. Attaching it twice also works on
    // OpenGL ES 2, which has no combined depth-stencil attachment point.
    if (s.supportsPackedDepthStencil)
        api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.depthRenderbuffer);
}

void ReleaseShellDepthBufferGLES(GLInterfaceGLES& api, ShellSurfaceGLES& s)
{
    DeleteRenderbufferName(api, s.depthRenderbuffer);
}

// Can be called again after a rebuild: the engine's two surfaces are passed back in for reuse,
// while the display-side surfaces are destroyed and made anew. With asBackBuffer the engine pair
// also becomes the device's back buffer.
void WrapShellEngineSurfacesGLES(GfxDeviceGLES& device, ShellSurfaceGLES& s, bool asBackBuffer)
{
    uint32_t framebuffer = s.displayFramebuffer, texture = 0, renderbuffer = s.displayColorRenderbuffer;
    int samples = 1;
    // Finds the colour storage behind the engine's framebuffer. With a sampleCount of 4 that is
    // the multisampled renderbuffer with four samples, even if a target texture exists too; with a
    // target alone it is the texture and no renderbuffer.
    if (s.msaaFramebuffer != 0)
    {
        framebuffer = s.msaaFramebuffer;
        renderbuffer = s.msaaColorRenderbuffer;
        samples = s.sampleCount;
    }
    else if (s.targetFramebuffer != 0)
    {
        framebuffer = s.targetFramebuffer;
        texture = s.targetColorRT;
        renderbuffer = 0;
    }
    s.engineColorSurface = GLESCreateSystemColorSurface(device, s.engineColorSurface, true, texture, renderbuffer,
                                                        s.colorFormat, RenderDesc(s, samples));
    // A depth surface is made even without a depth renderbuffer, because the framebuffer is
    // registered for a colour and depth pair.
    if (s.depthRenderbuffer != 0)
        s.engineDepthSurface = GLESCreateSystemColorSurface(device, s.engineDepthSurface, false, 0, s.depthRenderbuffer,
                                                            s.depthFormat, RenderDesc(s, samples));
    else
        s.engineDepthSurface = CreateOrResetRenderSurface(device, s.engineDepthSurface, false, RenderDesc(s, samples));
    // Ties the pair to the shell's own framebuffer, so that a render pass with these two surfaces
    // can use it.
    AttachShellSystemSurfacesGLES(device, s.engineColorSurface, s.engineDepthSurface, framebuffer);

    // The engine renders into the main display's pair from now on.
    if (asBackBuffer)
    {
        device.SetBackBufferColorDepthSurface(s.engineColorSurface, s.engineDepthSurface);
        FramebufferCacheGLES& framebuffers = device.GetFramebufferCache();
        framebuffers.SetupDefaultFramebufferFromSurfaces(
            GLContextObjectGLES{framebuffer, device.GetInterface().GetCurrentContext()},
            static_cast<RenderSurfaceGLES*>(device.GetBackBufferColorSurface()),
            static_cast<RenderSurfaceGLES*>(device.GetBackBufferDepthSurface()));
    }

    // A rebuild replaces the surfaces of the previous wrap: they go first.
    DestroyIfPresent(device, s.systemColorBuffer);
    DestroyIfPresent(device, s.systemDepthBuffer);
    DestroyIfPresent(device, s.resolvedColorSurface);
    // The engine draws straight into the display here, so no copy is needed. systemColorBuffer
    // stays null, and CopyShellSurfaceToDisplayGLES returns early on that.
    if (s.msaaFramebuffer == 0 && s.targetFramebuffer == 0)
        return;
    s.systemColorBuffer = GLESCreateSystemColorSurface(device, nullptr, true, 0, s.displayColorRenderbuffer,
                                                       s.colorFormat, DisplayDesc(s));
    s.systemDepthBuffer = CreateOrResetRenderSurface(device, nullptr, false, DisplayDesc(s));
    AttachShellSystemSurfacesGLES(device, s.systemColorBuffer, s.systemDepthBuffer, s.displayFramebuffer);
    // With both framebuffers the engine's surface is the multisampled renderbuffer, which cannot
    // be sampled. This second surface wraps the target texture that receives the resolve, and the
    // display copy reads it.
    if (s.msaaFramebuffer != 0 && s.targetFramebuffer != 0)
        s.resolvedColorSurface = GLESCreateSystemColorSurface(device, nullptr, true, s.targetColorRT, 0, s.colorFormat,
                                                              RenderDesc(s, 1));
}

// Gives up the engine's records only. The GL framebuffers, renderbuffers and textures remain until
// the shell's other release functions run.
void ReleaseShellEngineSurfacesGLES(GfxDeviceGLES& device, ShellSurfaceGLES& s)
{
    DestroyIfPresent(device, s.engineColorSurface);
    DestroyIfPresent(device, s.systemColorBuffer);
    DestroyIfPresent(device, s.engineDepthSurface);
    DestroyIfPresent(device, s.systemDepthBuffer);
    DestroyIfPresent(device, s.resolvedColorSurface);
}

void ResolveShellSurfaceGLES(GfxDeviceGLES& device, ShellSurfaceGLES& s)
{
    GLInterfaceGLES& api = device.GetInterface();
    // Applied before the bindings are saved, so that the ones restored at the end belong to the
    // newest render pass.
    device.GetFramebufferCache().ApplyPendingRenderPass();
    if (!(s.supportsMultisampling && s.sampleCount > 1 && s.msaaFramebuffer != 0))
        return;
    const GLContextObjectGLES draw = api.GetFramebufferBinding(0);
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    BindReadFramebuffer(api, s.msaaFramebuffer);
    // Without a target the resolve already lands in the display framebuffer, and the later copy
    // has nothing left to do.
    BindDrawFramebuffer(api, s.targetFramebuffer != 0 ? s.targetFramebuffer : s.displayFramebuffer);
    const GLenum depthStencil[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // Only colour is resolved. Dropping depth and stencil beforehand can spare a tiled GPU from
    // writing them to memory.
    if (s.api > 2 || s.supportsDiscardFramebuffer)
        Discard(api, GL_READ_FRAMEBUFFER, 2, depthStencil);
    // A multisample resolve needs matching rectangles, hence the rendering size on both sides; any
    // scaling to the display is left to the copy that follows. On API level 2 the extension's call
    // resolves from the read binding to the draw binding set above.
    if (s.api > 2 && api.glBlitFramebuffer != nullptr)
        api.glBlitFramebuffer(0, 0, s.renderWidth, s.renderHeight, 0, 0, s.renderWidth, s.renderHeight,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else if (api.glResolveMultisampleFramebufferAPPLE != nullptr)
        api.glResolveMultisampleFramebufferAPPLE();
    api.BindFramebuffer(0, draw.name, draw.context);
    api.BindFramebuffer(1, read.name, read.context);
}

void CopyShellSurfaceToDisplayGLES(GfxDeviceGLES& device, ShellSurfaceGLES& s, bool linearColorSpace)
{
    // With no target texture the display buffer already holds the image, either drawn directly or
    // resolved into.
    if (s.targetColorRT == 0 || s.systemColorBuffer == nullptr || s.systemDepthBuffer == nullptr)
        return;
    // A resolved surface exists only with both multisampling and a target; otherwise the engine's
    // own colour surface wraps the target texture and can be sampled directly.
    RenderSurfaceGLES* rendered = s.resolvedColorSurface != nullptr ? s.resolvedColorSurface : s.engineColorSurface;
    const bool sRGB = linearColorSpace && GetGraphicsCaps()->hasSRGBReadWrite;
    BlitToSystemSurfaceBeforePresent(device, rendered, s.systemColorBuffer, s.systemDepthBuffer, sRGB);
}

// Must come after the resolve and the copy, since it invalidates the buffers those two read.
// Contents are undefined afterwards, so the next frame cannot build on them.
void DiscardShellSurfaceGLES(GfxDeviceGLES& device, ShellSurfaceGLES& s)
{
    if (!s.supportsDiscardFramebuffer)
        return;
    GLInterfaceGLES& api = device.GetInterface();
    const GLenum all[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    const GLContextObjectGLES draw = api.GetFramebufferBinding(0);
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    if (s.msaaFramebuffer != 0)
    {
        BindReadFramebuffer(api, s.msaaFramebuffer);
        Discard(api, GL_READ_FRAMEBUFFER, 3, all);
    }
    if (s.targetFramebuffer != 0)
    {
        BindDrawFramebuffer(api, s.targetFramebuffer);
        Discard(api, GL_FRAMEBUFFER, 3, all);
    }
    // The displayable colour buffer itself is what the present shows.
    if (s.displayFramebuffer != 0)
    {
        BindDrawFramebuffer(api, s.displayFramebuffer);
        // Starting at the second entry with a count of 2 leaves out the colour attachment and
        // names just depth and stencil.
        Discard(api, GL_FRAMEBUFFER, 2, all + 1);
    }
    api.BindFramebuffer(0, draw.name, draw.context);
    api.BindFramebuffer(1, read.name, read.context);
}

// The order is fixed: the copy samples what the resolve wrote, and the discard gives up the
// sources of both.
void PrepareShellPresentGLES(GfxDeviceGLES& device, ShellSurfaceGLES& s, bool linearColorSpace)
{
    ResolveShellSurfaceGLES(device, s);
    CopyShellSurfaceToDisplayGLES(device, s, linearColorSpace);
    DiscardShellSurfaceGLES(device, s);
}

// The framebuffer the engine draws into; zero means the window's own. With multisampling this
// differs from the resolved framebuffer, which holds an image that can be read only after the
// resolve.
uint32_t ShellEngineFramebufferGLES(const ShellSurfaceGLES& s)
{
    return s.msaaFramebuffer != 0 ? s.msaaFramebuffer : ShellResolvedFramebufferGLES(s);
}

uint32_t ShellResolvedFramebufferGLES(const ShellSurfaceGLES& s)
{
    return s.targetFramebuffer != 0 ? s.targetFramebuffer : s.displayFramebuffer;
}

// Fills renderWidth * renderHeight * 4 bytes with RGBA, bottom row first; 640x480 takes 1,228,800
// bytes. The rendering size also fits when the display framebuffer is read, because without a
// target the two sizes are equal. A window display has framebuffer 0 and gives false.
bool ReadShellResolvedPixelsGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& s, uint8_t* rgba)
{
    const uint32_t framebuffer = ShellResolvedFramebufferGLES(s);
    if (rgba == nullptr || framebuffer == 0 || s.renderWidth <= 0 || s.renderHeight <= 0)
        return false;
    // Errors left by earlier calls are not this read's.
    while (api.glGetError() != GL_NO_ERROR)
    {
    }
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    BindReadFramebuffer(api, framebuffer);
    api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    api.glReadPixels(0, 0, s.renderWidth, s.renderHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const bool ok = api.glGetError() == GL_NO_ERROR;
    api.BindFramebuffer(1, read.name, read.context);
    return ok;
}

bool BlitShellDisplayToDefaultFramebufferGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& s, int width, int height)
{
    if (s.displayFramebuffer == 0 || s.displayWidth <= 0 || s.displayHeight <= 0 || width <= 0 || height <= 0)
        return false;
    if (api.glBlitFramebuffer == nullptr)
    {
        // The missing entry point would fail on every frame, so the error is logged once per
        // process.
        static bool reported = false;
        if (!reported)
            ErrorString("OpenGL ES: no framebuffer blit on this context; the window cannot show the frames");
        reported = true;
        return false;
    }
    const GLContextObjectGLES draw = api.GetFramebufferBinding(0);
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    BindReadFramebuffer(api, s.displayFramebuffer);
    BindDrawFramebuffer(api, 0);
    // Equal sizes copy pixel for pixel with nearest filtering; a scaled copy, such as 1280x720 to
    // 1920x1080, is smoothed with linear filtering.
    const bool sameSize = width == s.displayWidth && height == s.displayHeight;
    api.glBlitFramebuffer(0, 0, s.displayWidth, s.displayHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          sameSize ? GL_NEAREST : GL_LINEAR);
    api.BindFramebuffer(0, draw.name, draw.context);
    api.BindFramebuffer(1, read.name, read.context);
    return true;
}

// Reads the window's framebuffer into width * height * 4 tightly packed bytes, bottom row first.
// True means the arguments were usable and the read was issued; GL errors are left for the caller
// to query.
bool ReadDefaultFramebufferPixelsGLES(GLInterfaceGLES& api, int width, int height, uint8_t* rgba)
{
    if (rgba == nullptr || width <= 0 || height <= 0)
        return false;
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    BindReadFramebuffer(api, 0);
    api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    api.BindFramebuffer(1, read.name, read.context);
    return true;
}

// Unlike the resolved read, this accepts a display framebuffer of 0 and then reads the window's
// own framebuffer.
bool ReadShellDisplayPixelsGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& s, uint8_t* rgba)
{
    if (rgba == nullptr || s.displayWidth <= 0 || s.displayHeight <= 0)
        return false;
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    BindReadFramebuffer(api, s.displayFramebuffer);
    api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    api.glReadPixels(0, 0, s.displayWidth, s.displayHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    api.BindFramebuffer(1, read.name, read.context);
    return true;
}

namespace
{
#ifndef GL_PACK_REVERSE_ROW_ORDER_ANGLE
// GL headers without the ANGLE extension lack this token.
#define GL_PACK_REVERSE_ROW_ORDER_ANGLE 0x93A4
#endif

// What the driver can reorder in a read, asked once per interface.
struct WindowReadSupport
{
    const GLInterfaceGLES* api = nullptr;
    bool bgra = false;
    bool reversedRows = false;
};
WindowReadSupport s_WindowRead;

const WindowReadSupport& WindowRead(const GLInterfaceGLES& api)
{
    // The interface's address is the key: a call with another interface asks for the extensions
    // again and replaces the stored answers.
    if (s_WindowRead.api != &api)
    {
        s_WindowRead.api = &api;
        s_WindowRead.bgra = IsGLExtensionSupported(api, "GL_EXT_read_format_bgra");
        s_WindowRead.reversedRows = IsGLExtensionSupported(api, "GL_ANGLE_pack_reverse_row_order");
    }
    return s_WindowRead;
}
} // namespace

namespace
{
// Delivers the display-sized image in window order: BGRA, top row first, with rows `stride` bytes
// apart. Bytes between the end of a row and the next stride are left out of the copy.
bool ReadFramebufferForWindow(GLInterfaceGLES& api, const ShellSurfaceGLES& s, uint32_t framebuffer, uint8_t* bgra,
                              int stride)
{
    const int width = s.displayWidth, height = s.displayHeight;
    // The stride must hold a row and be a multiple of 4, because GL counts the row length in
    // pixels. A width of 100 needs at least 400 bytes; 512 is accepted and means 128 pixels per
    // row.
    if (bgra == nullptr || width <= 0 || height <= 0 || stride < width * 4 || stride % 4 != 0)
        return false;
    // Clears errors left by earlier calls, so the checks below judge this read alone.
    while (api.glGetError() != GL_NO_ERROR)
    {
    }
    const WindowReadSupport& support = WindowRead(api);
    // API level 2 has no pack row length in its core, so the direct read is possible there only
    // when rows have no padding.
    const bool rowLength = s.api > 2 || stride == width * 4;
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    BindReadFramebuffer(api, framebuffer);
    // Rows of four-byte pixels are multiples of 4 already, so this alignment adds no padding in
    // either branch.
    api.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    bool ok = false;
    if (support.bgra && support.reversedRows && rowLength)
    {
        // One read in the window's order: for this renderer a plain copy.
        if (s.api > 2)
            api.glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
        api.glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, 1);
        api.glReadPixels(0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra);
        // Pack state outlives the call. Left set, the reversed order and the row length would
        // scramble later reads that expect tight rows from the bottom up.
        api.glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, 0);
        if (s.api > 2)
            api.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        ok = api.glGetError() == GL_NO_ERROR;
    }
    else
    {
        dynamic_array<uint8_t> rgba(kMemTempAlloc);
        rgba.resize_uninitialized((size_t)width * height * 4);
        api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        ok = api.glGetError() == GL_NO_ERROR;
        // Flips the rows while copying: with a height of 3, output row 0 comes from GL row 2 and
        // output row 2 from GL row 0. Red and blue change places and alpha is kept. After a failed
        // read nothing is copied.
        for (int y = 0; ok && y < height; ++y)
        {
            const uint8_t* from = rgba.data() + (size_t)(height - 1 - y) * width * 4;
            uint8_t* to = bgra + (size_t)y * stride;
            for (int x = 0; x < width; ++x, from += 4, to += 4)
                to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
        }
    }
    api.BindFramebuffer(1, read.name, read.context);
    return ok;
}

// Whether the bound draw framebuffer draws into the displayable colour
// buffer: the shell's own framebuffer, or one of the engine's framebuffer
// cache over the same renderbuffer (a camera's with another depth buffer or
// none, a blit's), which the engine's frames draw through as well.
bool DrawBindingHoldsDisplayBuffer(GLInterfaceGLES& api, const ShellSurfaceGLES& s)
{
    const GLContextObjectGLES draw = api.GetFramebufferBinding(0);
    // Framebuffer objects are not shared between contexts, so an equal name in another context
    // would be a different framebuffer.
    if (s.displayFramebuffer == 0 || draw.name == 0 || draw.context != api.GetCurrentContext())
        return false;
    if (draw.name == s.displayFramebuffer)
        return true;
    if (s.displayColorRenderbuffer == 0 || api.glGetFramebufferAttachmentParameteriv == nullptr)
        return false;
    for (int i = 0; i < GetGraphicsCaps()->maxMRTs; ++i)
    {
        GLint type = GL_NONE, name = 0;
        api.glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        // The type is checked before the name because textures and renderbuffers are numbered
        // separately; a texture could carry the same number as the display's renderbuffer.
        if (type != GL_RENDERBUFFER)
            continue;
        api.glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        if ((uint32_t)name == s.displayColorRenderbuffer)
            return true;
    }
    return false;
}

void DeleteHeldFence(GLInterfaceGLES& api, ShellSurfaceGLES& s)
{
    if (s.heldFence != nullptr && api.glDeleteSync != nullptr)
        api.glDeleteSync((GLsync)s.heldFence);
    s.heldFence = nullptr;
}

} // namespace

bool ReadShellDisplayPixelsForWindowGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& s, uint8_t* bgra, int stride)
{
    return ReadFramebufferForWindow(api, s, s.displayFramebuffer, bgra, stride);
}

// Marks the frame drawn so far with a fence, so that the caller can later ask whether the GPU has
// finished it. One frame is held at a time, and holding another drops the earlier fence. False
// means that no fence is held, including where the display is the window itself.
bool HoldShellDisplayFrameGLES(GLInterfaceGLES& api, ShellSurfaceGLES& s)
{
    DeleteHeldFence(api, s);
    if (s.api < 3 || api.glFenceSync == nullptr || api.glClientWaitSync == nullptr || api.glDeleteSync == nullptr ||
        s.displayFramebuffer == 0)
        return false;
    s.heldFence = (void*)api.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The later wait passes no flush flag, so without this flush the fence might stay in the
    // command queue and a wait could go on without end.
    api.glFlush();
    if (s.heldFence == nullptr)
        return false;
    // The next draw into the displayable buffer binds it anew, so that the
    // binding can hand the held frame over first.
    if (DrawBindingHoldsDisplayBuffer(api, s))
        BindDrawFramebuffer(api, 0);
    return true;
}

bool ShellHeldFrameDrawnGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& s, bool wait)
{
    if (s.heldFence == nullptr)
        return false;
    // The timeout is in nanoseconds, so the largest 64-bit value amounts to centuries. Without
    // `wait` the timeout is 0 and the call just polls.
    const GLuint64 forever = ~(GLuint64)0;
    const GLenum result = api.glClientWaitSync((GLsync)s.heldFence, 0, wait ? forever : 0);
    // A timeout and a failed wait both count as not drawn yet.
    return result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
}

// True while a frame is held and the current draw binding reaches the display's colour buffer, so
// the next draw would change the held image. It is meant to be asked after a binding and before
// drawing.
bool ShellHeldFrameAboutToBeDrawnOverGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& s)
{
    return s.heldFence != nullptr && DrawBindingHoldsDisplayBuffer(api, s);
}

void ReleaseShellHeldFrameGLES(GLInterfaceGLES& api, ShellSurfaceGLES& s)
{
    DeleteHeldFence(api, s);
}

// Wraps a shell-owned GL texture or renderbuffer as an engine surface, creating the surface or
// reusing the given one. Despite the name it serves depth too, with isColor false.
RenderSurfaceGLES* GLESCreateSystemColorSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface, bool isColor,
                                                uint32_t glTexture, uint32_t glRenderbuffer, uint32_t glFormat,
                                                const SurfaceDescGLES& desc)
{
    GLInterfaceGLES& api = device.GetInterface();
    // A reused surface may sit in cached framebuffers with its old attachments, so the cache has
    // to forget it before the storage behind it changes.
    if (surface == nullptr)
        surface = static_cast<RenderSurfaceGLES*>(device.AllocRenderSurface(isColor));
    else
        device.GetFramebufferCache().ForgetSurface(surface, false);
    const int format = GraphicsFormatFromGLInternalFormat(glFormat);
    // Format and size are filled in before the texture is registered, because the registration is
    // handed only the surface and the GL name.
    surface->format = format;
    surface->width = desc.width;
    surface->height = desc.height;
    TextureID texture = surface->textureID;
    if (glTexture != 0)
        texture = RegisterNativeSurfaceTexture(surface, glTexture);
    else if (texture.m_ID != 0)
    {
        // The surface had a texture before and has none now. Only the record is removed, as the GL
        // texture is not the surface's to delete.
        RemoveTextureGLES((uint32_t)texture.m_ID);
        texture = TextureID();
    }
    return WrapNativeSurface(api, surface, isColor, 2, texture, glRenderbuffer, format, 0, desc);
}

// Makes or resets a surface with no GL object of the shell's behind it, as used for a missing
// depth buffer. The stencil flag is written after the initialisation so that the value from `desc`
// is the one that stays.
RenderSurfaceGLES* CreateOrResetRenderSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface, bool isColor,
                                              const SurfaceDescGLES& desc)
{
    if (surface == nullptr)
    {
        surface = static_cast<RenderSurfaceGLES*>(device.AllocRenderSurface(isColor));
        InitSystemSurface(surface, isColor, desc);
        surface->hasStencil = desc.hasStencil;
        return surface;
    }
    device.GetFramebufferCache().ForgetSurface(surface, false);
    if (surface->textureID.m_ID != 0)
        device.DeleteTexture(surface->textureID);
    InitSystemSurface(surface, isColor, desc);
    surface->hasStencil = desc.hasStencil;
    return surface;
}

void DestroyRenderSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    // Comes first, while the surface is still intact, so that the cache does not keep a pointer to
    // freed memory.
    device.GetFramebufferCache().ForgetSurface(surface, false);
    // The GL texture behind a system surface is the shell's (or a video
    // cache's): only the device's record of it goes.
    if (surface->textureID.m_ID != 0)
        RemoveTextureGLES((uint32_t)surface->textureID.m_ID);
    // The count is freed without being looked at: the surface goes regardless of how many
    // references it records.
    if (surface->refCount != nullptr)
    {
        VELMO_FREE(kMemGfxDevice, surface->refCount);
        surface->refCount = nullptr;
    }
    device.DeallocRenderSurface(surface);
}

void AttachShellSystemSurfacesGLES(GfxDeviceGLES& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth,
                                   uint32_t framebuffer)
{
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    device.GetFramebufferCache().RegisterFramebuffer(
        setup, GLContextObjectGLES{framebuffer, device.GetInterface().GetCurrentContext()});
}

void BindSystemRenderSurfaces(GfxDeviceGLES& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
{
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    device.GetFramebufferCache().BeginRenderPass(setup);
}

// Draws the rendered image over the whole system surface with the copy program, which also does
// the scaling. `rendered` must be backed by a texture, since the program samples it; for a surface
// without a texture record the GL name passed on is 0.
void BlitToSystemSurfaceBeforePresent(GfxDeviceGLES& device, RenderSurfaceGLES* rendered, RenderSurfaceGLES* color,
                                      RenderSurfaceGLES* depth, bool sRGB)
{
    if (rendered == nullptr || color == nullptr)
        return;
    GLInterfaceGLES& api = device.GetInterface();
    BackBufferTextureGLES& backBuffer = GetBackBufferTextureGLES();
    if (backBuffer.textureID.m_ID == 0)
        backBuffer.textureID = device.CreateTextureID();
    const TextureGLES* source = FindTextureGLES((uint32_t)rendered->textureID.m_ID);
    // Points the shared back-buffer id at the rendered GL texture, so the program can sample it
    // without a copy of the pixels.
    UpdateBackBufferTexture(backBuffer, source != nullptr ? source->name : 0, rendered->width, rendered->height);

    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    // The clear and the full draw replace the old contents, so loading them would be wasted work.
    setup.colorLoadAction[0] = kLoadActionDontCare;
    setup.depthLoadAction = kLoadActionDontCare;
    device.SetRenderTargets(setup);
    // Setting the targets may leave the pass pending; it is applied here so that the clear and the
    // draw reach the system framebuffer.
    device.GetFramebufferCache().ApplyPendingRenderPass();
    const float clear[4] = {0, 0, 0, 0};
    device.ClearWithState(GL_COLOR_BUFFER_BIT, clear, 1.0f, 0);
    CopyProgramGLES& program = GetShellCopyProgramGLES();
    program.Ensure(device, api, 0, sRGB);
    program.DrawFull(device, api, (uint32_t)backBuffer.textureID.m_ID);
}

BackBufferTextureGLES& GetBackBufferTextureGLES()
{
    return s_BackBufferTexture;
}

void UpdateBackBufferTexture(BackBufferTextureGLES& texture, uint32_t glTexture, int width, int height)
{
    texture.width = width;
    texture.height = height;
    texture.texelSizeX = width > 0 ? 1.0f / width : 0.0f;
    texture.texelSizeY = height > 0 ? 1.0f / height : 0.0f;
    TextureGLES* record = GetOrCreateTextureGLES((uint32_t)texture.textureID.m_ID);
    if (record == nullptr)
        return;
    record->name = glTexture;
    record->target = GL_TEXTURE_2D;
    record->width = width;
    record->height = height;
}

GfxDeviceGLES* GetRealGfxDeviceGLES()
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (device == nullptr)
        return nullptr;
    // The cast below is unchecked, so the renderer type has to prove first that the device is one
    // of the GL kinds this class implements.
    const int renderer = device->GetRenderer();
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return nullptr;
    return static_cast<GfxDeviceGLES*>(device);
}

GLInterfaceGLES* GetRealGLInterfaceGLES()
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    return device != nullptr ? &device->GetInterface() : nullptr;
}

// For callers that hold only base pointers. `existing` must come from the GL device, because it is
// cast unchecked; null comes back when another renderer is active.
RenderSurfaceBase* CreateOrResetRenderSurface(RenderSurfaceBase* existing, bool isColor, const SurfaceDescGLES& desc)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (device == nullptr)
        return nullptr;
    return CreateOrResetRenderSurface(*device, static_cast<RenderSurfaceGLES*>(existing), isColor, desc);
}

void DestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
        DestroyRenderSurface(*device, static_cast<RenderSurfaceGLES*>(surface));
}

void GLESAttachSystemSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
        AttachShellSystemSurfacesGLES(*device, static_cast<RenderSurfaceGLES*>(color),
                                      static_cast<RenderSurfaceGLES*>(depth), framebuffer);
}

void GLESBindFramebuffer(int kind, uint32_t name)
{
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
    {
        GLInterfaceGLES& api = device->GetInterface();
        // A kind of 1 selects the read binding, and other values fall back to the draw binding.
        api.BindFramebuffer(kind == 1 ? 1 : 0, name, api.GetCurrentContext());
    }
}

void GLESSetCurrentContext(void* context)
{
    // A null context stands for whichever context is current on the calling thread; other pointers
    // serve as the context's numeric key.
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
        device->SetActiveContext(context != nullptr ? (uint64_t)(uintptr_t)context : kCurrentThreadContextGLES);
}

bool IsGLESExtensionSupported(const char* name)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    // Without a GL device the answer is false, and the interface is not touched.
    return device != nullptr && IsGLExtensionSupported(device->GetInterface(), name);
}
