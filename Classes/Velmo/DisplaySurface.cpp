#include "Classes/Velmo/DisplaySurface.h"

#include "Classes/RenderingAPI.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/ShellAssert.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Misc/PlatformServices.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstring>

bool supportsDiscardFramebuffer = false;
bool supportsMultisampling = false;
bool supportsPackedDepthStencil = false;

namespace
{
    EngineSurfaceFunctions gEngine;
    thread_local HeadlessGLContext* tCurrentContext = nullptr;

    typedef void (*DiscardFramebufferFunc)(GLenum target, GLsizei count, const GLenum* attachments);
    typedef void (*RenderbufferStorageMultisampleFunc)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    typedef void (*ResolveMultisampleFunc)();

    const GLenum kGLRGBA8 = 0x8058;
    const GLenum kGLDepth24Stencil8 = 0x88F0;
    const GLenum kGLDepthComponent24 = 0x81A6;

    bool ContextIsES3(const VelmoDisplaySurfaceGLES* surface)
    {
        return GetHeadlessGLContextMajorVersion(surface->surfaceContext) > 2;
    }

    void BindFramebuffer(int kind, GLuint name)
    {
        if (gEngine.bindFramebuffer != nullptr)
        {
            gEngine.bindFramebuffer(kind, name);
            return;
        }
        // OpenGL ES 2 has one framebuffer binding for drawing and reading.
        const bool separate = GetHeadlessGLContextMajorVersion(Shell::GetCurrentEAGLContext()) > 2;
        glBindFramebuffer(!separate ? GL_FRAMEBUFFER : kind == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, name);
    }

    bool ExtensionSupported(const char* name)
    {
        if (gEngine.isExtensionSupported != nullptr)
            return gEngine.isExtensionSupported(name);
        const char* list = (const char*)glGetString(GL_EXTENSIONS);
        if (list == nullptr)
            return false;
        const size_t length = strlen(name);
        for (const char* p = strstr(list, name); p != nullptr; p = strstr(p + length, name))
            if ((p == list || p[-1] == ' ') && (p[length] == '\0' || p[length] == ' '))
                return true;
        return false;
    }

    void Discard(const VelmoDisplaySurfaceGLES* surface, GLenum target, GLsizei count, const GLenum* attachments)
    {
        if (ContextIsES3(surface))
        {
            glInvalidateFramebuffer(target, count, attachments);
            return;
        }
        static DiscardFramebufferFunc discard = (DiscardFramebufferFunc)GetGLProcAddress("glDiscardFramebufferEXT");
        if (supportsDiscardFramebuffer && discard != nullptr)
            discard(target, count, attachments);
    }

    // Multisampled storage: the core call above OpenGL ES 2, the extension
    // call on OpenGL ES 2. The extension is the multisample one, so the
    // storage depends on multisample support (not on discard support).
    void MultisampleStorage(const VelmoDisplaySurfaceGLES* surface, GLenum format)
    {
        if (ContextIsES3(surface))
        {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->sampleCount, format, surface->renderWidth, surface->renderHeight);
            return;
        }
        static RenderbufferStorageMultisampleFunc storage =
            (RenderbufferStorageMultisampleFunc)GetGLProcAddress("glRenderbufferStorageMultisampleAPPLE");
        if (storage != nullptr)
            storage(GL_RENDERBUFFER, surface->sampleCount, format, surface->renderWidth, surface->renderHeight);
    }

    bool WantsMultisampling(const VelmoDisplaySurfaceGLES* surface)
    {
        return supportsMultisampling && surface->sampleCount > 1;
    }

    RenderSurfaceDescription RenderDescription(const VelmoDisplaySurfaceGLES* s)
    {
        return RenderSurfaceDescription{s->renderWidth, s->renderHeight, 1, (uint32_t)s->sampleCount, 1};
    }

    RenderSurfaceDescription DisplayDescription(const VelmoDisplaySurfaceGLES* s)
    {
        return RenderSurfaceDescription{s->displayWidth, s->displayHeight, 1, 1, 1};
    }

    RenderSurfaceBase* CreateSystemColorSurface(RenderSurfaceBase* existing, bool color, uint32_t texture,
                                                uint32_t renderbuffer, uint32_t format, const RenderSurfaceDescription& d)
    {
        return gEngine.createSystemColorSurface != nullptr
                   ? gEngine.createSystemColorSurface(existing, color, texture, renderbuffer, format, d)
                   : nullptr;
    }

    RenderSurfaceBase* CreateOrResetRenderSurface(RenderSurfaceBase* existing, bool color, const RenderSurfaceDescription& d)
    {
        return gEngine.createOrResetRenderSurface != nullptr ? gEngine.createOrResetRenderSurface(existing, color, d) : nullptr;
    }

    void DestroySurface(RenderSurfaceBase*& surface)
    {
        if (surface != nullptr && gEngine.destroyRenderSurface != nullptr)
            gEngine.destroyRenderSurface(surface);
        surface = nullptr;
    }

    void DeleteFramebuffer(uint32_t& name)
    {
        if (name != 0)
            glDeleteFramebuffers(1, &name);
        name = 0;
    }

    void DeleteRenderbuffer(uint32_t& name)
    {
        if (name != 0)
            glDeleteRenderbuffers(1, &name);
        name = 0;
    }
}

void SetEngineSurfaceFunctions(const EngineSurfaceFunctions& functions)
{
    gEngine = functions;
}

const EngineSurfaceFunctions& GetEngineSurfaceFunctions()
{
    return gEngine;
}

void InitRenderingGLES()
{
    const int api = Shell::VelmoSelectedRenderingAPI();
    ShellAssert(api == apiOpenGLES2 || api == apiOpenGLES3, "api == apiOpenGLES2 || api == apiOpenGLES3");
    if (api == apiOpenGLES3)
    {
        supportsDiscardFramebuffer = supportsMultisampling = supportsPackedDepthStencil = true;
        return;
    }
    ScopedEAGLContextSwitch scope(Shell::GetEAGLContext());
    supportsDiscardFramebuffer = ExtensionSupported("GL_EXT_discard_framebuffer");
    supportsMultisampling = ExtensionSupported("GL_APPLE_framebuffer_multisample");
    supportsPackedDepthStencil = ExtensionSupported("GL_OES_packed_depth_stencil");
}

namespace Shell
{
HeadlessGLContext* CreateSharedEAGLContext(HeadlessGLContext* context)
{
    return CreateSharedHeadlessGLContext(context);
}

void SetCurrentEAGLContext(HeadlessGLContext* context)
{
    if (context != nullptr)
        MakeHeadlessGLContextCurrent(context);
    else
        ClearCurrentGLContext();
    tCurrentContext = context;
}

HeadlessGLContext* GetCurrentEAGLContext()
{
    // Only a context of the shell that is still current counts.
    if (tCurrentContext != nullptr && GetCurrentGLContextHandle() != GetHeadlessGLContextHandle(tCurrentContext))
        tCurrentContext = nullptr;
    return tCurrentContext;
}
}

ScopedEAGLContextSwitch::ScopedEAGLContextSwitch(HeadlessGLContext* context)
{
    Enter(context);
}

ScopedEAGLContextSwitch::ScopedEAGLContextSwitch(VelmoDisplaySurfaceBase* surface)
{
    if (surface == nullptr || surface->api == apiMetal)
    {
        m_Previous = m_Wanted = nullptr;
        return;
    }
    Enter(static_cast<VelmoDisplaySurfaceGLES*>(surface)->surfaceContext);
}

void ScopedEAGLContextSwitch::Enter(HeadlessGLContext* context)
{
    m_Previous = Shell::GetCurrentEAGLContext();
    m_Wanted = context;
    if (m_Previous != m_Wanted)
    {
        Shell::SetCurrentEAGLContext(m_Wanted);
        // The engine knows contexts by their EGL handles.
        if (gEngine.setCurrentContext != nullptr)
            gEngine.setCurrentContext(GetHeadlessGLContextHandle(m_Wanted));
    }
}

ScopedEAGLContextSwitch::~ScopedEAGLContextSwitch()
{
    if (m_Previous != m_Wanted)
    {
        Shell::SetCurrentEAGLContext(m_Previous);
        if (gEngine.setCurrentContext != nullptr)
            gEngine.setCurrentContext(GetHeadlessGLContextHandle(m_Previous));
    }
}

void GLESBuildDisplayFramebuffer(VelmoDisplaySurfaceGLES* surface)
{
    GLESReleaseDisplayFramebuffer(surface);
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    surface->colorFormat = kGLRGBA8;
    glGenRenderbuffers(1, &surface->displayColorRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->displayColorRenderbuffer);
    // The layer's storage: the display's pixels.
    glRenderbufferStorage(GL_RENDERBUFFER, kGLRGBA8, surface->displayWidth, surface->displayHeight);
    glGenFramebuffers(1, &surface->displayFramebuffer);
    BindFramebuffer(0, surface->displayFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->displayColorRenderbuffer);
}

void GLESReleaseDisplayFramebuffer(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    BindFramebuffer(0, 0);
    if (surface->displayColorRenderbuffer != 0)
        DeleteRenderbuffer(surface->displayColorRenderbuffer);
    // The depth buffer was attached to the display framebuffer itself.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        DeleteRenderbuffer(surface->depthRenderbuffer);
    DeleteFramebuffer(surface->displayFramebuffer);
}

void GLESBuildTargetFramebuffers(VelmoDisplaySurfaceGLES* surface)
{
    GLESReleaseTargetFramebuffers(surface);
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    const bool sizeDiffers = surface->renderWidth != surface->displayWidth || surface->renderHeight != surface->displayHeight;
    if (sizeDiffers || surface->wantsVideoCache)
    {
        // No video texture cache on this platform: the target is a plain texture.
        glGenTextures(1, &surface->targetColorRT);
        GLint saved = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
        glBindTexture(GL_TEXTURE_2D, surface->targetColorRT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, surface->renderWidth, surface->renderHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &surface->targetFramebuffer);
        BindFramebuffer(0, surface->targetFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorRT, 0);
        glBindTexture(GL_TEXTURE_2D, saved);
    }
    if (WantsMultisampling(surface))
    {
        glGenRenderbuffers(1, &surface->msaaColorRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        glGenFramebuffers(1, &surface->msaaFramebuffer);
        BindFramebuffer(0, surface->msaaFramebuffer);
        MultisampleStorage(surface, surface->colorFormat);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
    }
}

void GLESReleaseTargetFramebuffers(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    if (surface->targetColorRT != 0 && surface->videoTextureCache == nullptr)
        glDeleteTextures(1, &surface->targetColorRT);
    surface->targetColorRT = 0;
    BindFramebuffer(0, 0);
    BindFramebuffer(1, 0);
    surface->videoCacheTexture = surface->videoPixelBuffer = surface->videoTextureCache = nullptr;
    DeleteFramebuffer(surface->targetFramebuffer);
    DeleteRenderbuffer(surface->msaaColorRenderbuffer);
    DeleteFramebuffer(surface->msaaFramebuffer);
}

void GLESBuildDepthBuffer(VelmoDisplaySurfaceGLES* surface)
{
    GLESReleaseDepthBuffer(surface);
    if (surface->noDepthStencil)
        return;
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    surface->depthFormat = supportsPackedDepthStencil ? kGLDepth24Stencil8 : kGLDepthComponent24;
    glGenRenderbuffers(1, &surface->depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
    if (WantsMultisampling(surface))
        MultisampleStorage(surface, surface->depthFormat);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, surface->renderWidth, surface->renderHeight);
    const GLuint framebuffer = surface->msaaFramebuffer != 0 ? surface->msaaFramebuffer
                               : surface->targetFramebuffer != 0 ? surface->targetFramebuffer
                                                                 : surface->displayFramebuffer;
    BindFramebuffer(0, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    if (supportsPackedDepthStencil)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
}

void GLESReleaseDepthBuffer(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    DeleteRenderbuffer(surface->depthRenderbuffer);
}

void GLESWrapEngineSurfaces(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    uint32_t framebuffer = surface->displayFramebuffer, texture = 0, renderbuffer = surface->displayColorRenderbuffer;
    if (surface->msaaFramebuffer != 0)
    {
        framebuffer = surface->msaaFramebuffer;
        renderbuffer = surface->msaaColorRenderbuffer;
    }
    else if (surface->targetFramebuffer != 0)
    {
        framebuffer = surface->targetFramebuffer;
        texture = surface->targetColorRT;
        renderbuffer = 0;
    }
    const RenderSurfaceDescription render = RenderDescription(surface);
    surface->engineColorSurface = CreateSystemColorSurface(surface->engineColorSurface, true, texture, renderbuffer, surface->colorFormat, render);
    if (surface->depthRenderbuffer != 0)
        surface->engineDepthSurface = CreateSystemColorSurface(surface->engineDepthSurface, false, 0, surface->depthRenderbuffer, surface->depthFormat, render);
    else
        surface->engineDepthSurface = CreateOrResetRenderSurface(surface->engineDepthSurface, false, render);
    if (gEngine.attachSystemSurface != nullptr)
        gEngine.attachSystemSurface(surface->engineColorSurface, surface->engineDepthSurface, framebuffer);

    // The surfaces of the previous build are no longer referred to: destroy
    // them before new ones take their place, so a rebuild leaks nothing.
    DestroySurface(surface->systemColorBuffer);
    DestroySurface(surface->systemDepthBuffer);
    DestroySurface(surface->resolvedColorSurface);
    if (surface->msaaFramebuffer == 0 && surface->targetFramebuffer == 0)
        return;
    const RenderSurfaceDescription display = DisplayDescription(surface);
    surface->systemColorBuffer = CreateSystemColorSurface(nullptr, true, 0, surface->displayColorRenderbuffer, surface->colorFormat, display);
    surface->systemDepthBuffer = CreateOrResetRenderSurface(nullptr, false, display);
    if (gEngine.attachSystemSurface != nullptr)
        gEngine.attachSystemSurface(surface->systemColorBuffer, surface->systemDepthBuffer, surface->displayFramebuffer);
    if (surface->msaaFramebuffer != 0 && surface->targetFramebuffer != 0)
        surface->resolvedColorSurface = CreateSystemColorSurface(nullptr, true, surface->targetColorRT, 0, surface->colorFormat, render);
}

void GLESReleaseEngineSurfaces(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    DestroySurface(surface->engineColorSurface);
    DestroySurface(surface->systemColorBuffer);
    DestroySurface(surface->engineDepthSurface);
    DestroySurface(surface->systemDepthBuffer);
    DestroySurface(surface->resolvedColorSurface);
}

uint32_t GLESEngineFramebuffer(const VelmoDisplaySurfaceGLES* surface)
{
    return surface->msaaFramebuffer != 0 ? surface->msaaFramebuffer
           : surface->targetFramebuffer != 0 ? surface->targetFramebuffer
                                             : surface->displayFramebuffer;
}

uint32_t GLESResolvedFramebuffer(const VelmoDisplaySurfaceGLES* surface)
{
    return surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->displayFramebuffer;
}

bool GLESReadResolvedPixels(VelmoDisplaySurfaceGLES* surface, std::vector<uint8_t>& pixels)
{
    const GLuint framebuffer = GLESResolvedFramebuffer(surface);
    if (framebuffer == 0 || surface->renderWidth == 0 || surface->renderHeight == 0)
        return false;
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    // Errors left by earlier calls are not this read's.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    pixels.resize((size_t)surface->renderWidth * surface->renderHeight * 4);
    BindFramebuffer(1, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, surface->renderWidth, surface->renderHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return glGetError() == GL_NO_ERROR;
}

void PreparePresentGLES(VelmoDisplaySurfaceGLES* surface)
{
    {
        ScopedEAGLContextSwitch scope(surface->surfaceContext);
        if (WantsMultisampling(surface))
        {
            BindFramebuffer(1, surface->msaaFramebuffer);
            BindFramebuffer(0, surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->displayFramebuffer);
            const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            Discard(surface, GL_READ_FRAMEBUFFER, 2, depthStencil);
            if (ContextIsES3(surface))
                glBlitFramebuffer(0, 0, surface->renderWidth, surface->renderHeight, 0, 0, surface->renderWidth,
                                  surface->renderHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            else if (ResolveMultisampleFunc resolve = (ResolveMultisampleFunc)GetGLProcAddress("glResolveMultisampleFramebufferAPPLE"))
                resolve();
        }
        if (surface->prePresentHookAllowed && PrePresentHookActive())
        {
            BindFramebuffer(1, GLESResolvedFramebuffer(surface));
            PrePresentHookRun();
        }
        // The resolved image, before the copy and the discards below.
        if (surface->captureRequested)
        {
            surface->captureDone = GLESReadResolvedPixels(surface, surface->capturedPixels);
            surface->captureRequested = false;
        }
    }
    RenderPluginDelegate* delegate = VelmoAppController::Current() ? VelmoAppController::Current()->renderDelegate() : nullptr;
    if (delegate != nullptr && delegate->RespondsTo(kOnFrameResolved))
        delegate->OnFrameResolved();
    if (surface->targetColorRT != 0)
    {
        ScopedEAGLContextSwitch scope(GetMainDisplayEAGLContextShell());
        if (gEngine.blitToSystemSurfaceBeforePresent != nullptr)
        {
            ShellAssert(surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0,
                        "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
            gEngine.blitToSystemSurfaceBeforePresent(
                surface->resolvedColorSurface != nullptr ? surface->resolvedColorSurface : surface->engineColorSurface,
                surface->systemColorBuffer, surface->systemDepthBuffer);
        }
    }
    if (supportsDiscardFramebuffer)
    {
        ScopedEAGLContextSwitch scope(surface->surfaceContext);
        const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFramebuffer != 0)
            Discard(surface, GL_READ_FRAMEBUFFER, 3, attachments);
        if (surface->targetFramebuffer != 0)
        {
            BindFramebuffer(0, surface->targetFramebuffer);
            Discard(surface, GL_FRAMEBUFFER, 3, attachments);
        }
        BindFramebuffer(0, surface->displayFramebuffer);
        Discard(surface, GL_FRAMEBUFFER, 2, attachments + 1);
    }
}

void GLESPresentFrame(VelmoDisplaySurfaceGLES* surface)
{
    if (surface->surfaceContext == nullptr || surface->displayColorRenderbuffer == 0 || surface->eaglLayer == nullptr)
        return;
    if (!surface->eaglLayer->PresentsToWindow())
        return; // headless: nothing to show
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    std::vector<uint8_t>& pixels = surface->eaglLayer->PresentBuffer();
    pixels.resize((size_t)surface->displayWidth * surface->displayHeight * 4);
    BindFramebuffer(1, surface->displayFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, surface->displayWidth, surface->displayHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    surface->eaglLayer->PresentPixels(pixels.data(), (int)surface->displayWidth, (int)surface->displayHeight);
}

void GLESBeginDisplayFrame(VelmoDisplaySurfaceGLES*)
{
}

void GLESEndDisplayFrame(VelmoDisplaySurfaceGLES*)
{
}
