/*
 * Creates, shares, binds and destroys OpenGL ES contexts through EGL, and lets a context present
 * into an X11 window. Contexts are counted in s_LiveContexts, and the count decides when the EGL
 * display is terminated. The window system display is a global read when a display is opened and a
 * configuration chosen, so it must be set before the context that is to draw into a window.
 * Presenting goes in a fixed order: bind the context to the window surface, draw, then swap and
 * unbind, which returns the context to its own surface.
 */
#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/EGL/WindowGLSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

// Keeps its display so that it can be destroyed without a context and checked against the context
// it is bound to.
struct WindowGLSurface
{
    EGLDisplay display;
    EGLSurface surface;
};

// The configuration and version are kept because shared contexts and window surfaces are later
// made from them. A surface of EGL_NO_SURFACE means the context is made current without one.
struct HeadlessGLContext
{
    EGLDisplay display;
    EGLContext context;
    EGLSurface surface;
    EGLConfig config;
    int majorVersion;
};

namespace
{
// Every context shares the one display connection; it is terminated when the
// last context goes, because termination would also destroy the others.
std::atomic<int> s_LiveContexts{0};
// The window system's connection contexts are made on (null: headless).
void* s_WindowSystemDisplay = nullptr;

// Called after a failed creation, which was not yet counted, and after a destroyed context has
// been taken off the count. In both cases zero means that nobody else uses the display.
void ReleaseDisplay(EGLDisplay display)
{
    if (s_LiveContexts.load() == 0)
        eglTerminate(display);
}

// Matches whole names in a space-separated list. A plain strstr would find EGL_KHR_image inside
// EGL_KHR_image_base; here the underscore after the match rejects it and the search goes on. A
// null list has no extensions.
bool HasExtension(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const size_t len = strlen(name);
    for (const char* p = strstr(list, name); p != nullptr; p = strstr(p + len, name))
    {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[len] == '\0' || p[len] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// eglGetError returns the calling thread's last error and resets it, so this has to run before any
// other EGL call, clean-up included.
void LogEGLFailure(const char* what)
{
    char buffer[256];
    snprintf(buffer, sizeof(buffer), "EGL: %s failed (error 0x%04x)", what, (unsigned)eglGetError());
    ErrorString(buffer);
}

typedef EGLDisplay (*GetPlatformDisplayFunc)(EGLenum, void*, const EGLint*);

EGLDisplay OpenDisplay()
{
    // Asked without a display, EGL lists its client extensions, or returns null if it has no such
    // list.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (s_WindowSystemDisplay != nullptr)
    {
        GetPlatformDisplayFunc getPlatformDisplay =
            (GetPlatformDisplayFunc)eglGetProcAddress("eglGetPlatformDisplayEXT");
        // The extension is tested as well as the pointer, because eglGetProcAddress may return an
        // address for a function that isn't supported. There is no fallback to another display
        // here, since a context made there could not draw into the window.
        if (getPlatformDisplay == nullptr || !HasExtension(clientExtensions, "EGL_EXT_platform_x11"))
        {
            ErrorString("EGL: this EGL cannot open a display on the X11 connection");
            return EGL_NO_DISPLAY;
        }
        return getPlatformDisplay(EGL_PLATFORM_X11_KHR, s_WindowSystemDisplay, nullptr);
    }
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        GetPlatformDisplayFunc getPlatformDisplay =
            (GetPlatformDisplayFunc)eglGetProcAddress("eglGetPlatformDisplayEXT");
        if (getPlatformDisplay != nullptr)
        {
            // A failure here is not final: control falls through to the default display.
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY)
                return display;
        }
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

bool ChooseConfig(EGLDisplay display, int esMajorVersion, bool pbuffer, EGLConfig* config)
{
    // The colour sizes below are minimums. With no pbuffer and no window wanted, the surface mask
    // is 0 and puts no condition on the configuration.
    const EGLint renderable = esMajorVersion >= 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    const EGLint attributes[] = {
        EGL_RENDERABLE_TYPE, renderable,
        // On a window system's display the context must also suit its windows.
        EGL_SURFACE_TYPE, (pbuffer ? EGL_PBUFFER_BIT : 0) | (s_WindowSystemDisplay != nullptr ? EGL_WINDOW_BIT : 0),
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
        EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be tested too.
    if (!eglChooseConfig(display, attributes, config, 1, &count) || count < 1)
        return false;
    return true;
}
} // namespace

HeadlessGLContext* CreateHeadlessGLContext(int esMajorVersion)
{
    if (esMajorVersion != 2 && esMajorVersion != 3)
    {
        ErrorString("EGL: only OpenGL ES 2 and 3 contexts can be created");
        return nullptr;
    }
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY)
    {
        LogEGLFailure("opening a display");
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
    {
        LogEGLFailure("eglInitialize");
        return nullptr;
    }
    // The bound API is state of the calling thread, and eglCreateContext makes a context for
    // whichever API is bound.
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        LogEGLFailure("eglBindAPI(EGL_OPENGL_ES_API)");
        ReleaseDisplay(display);
        return nullptr;
    }

    // Settled before the configuration is chosen, because a display that needs a pbuffer also
    // needs a configuration that supports one.
    const bool surfaceless = HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    EGLConfig config = nullptr;
    if (!ChooseConfig(display, esMajorVersion, !surfaceless, &config))
    {
        LogEGLFailure("choosing an OpenGL ES configuration");
        ReleaseDisplay(display);
        return nullptr;
    }

    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, esMajorVersion, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
    {
        LogEGLFailure("eglCreateContext");
        ReleaseDisplay(display);
        return nullptr;
    }

    // The 1x1 pbuffer only gives eglMakeCurrent a surface to bind where it insists on one.
    EGLSurface surface = EGL_NO_SURFACE;
    if (!surfaceless)
    {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (surface == EGL_NO_SURFACE)
        {
            LogEGLFailure("eglCreatePbufferSurface");
            eglDestroyContext(display, context);
            ReleaseDisplay(display);
            return nullptr;
        }
    }

    HeadlessGLContext* result = VELMO_NEW(HeadlessGLContext, kMemDefault);
    result->display = display;
    result->context = context;
    result->surface = surface;
    result->config = config;
    result->majorVersion = esMajorVersion;
    // Counted only once everything has succeeded, so the failure paths above have nothing to take
    // back.
    s_LiveContexts.fetch_add(1);
    return result;
}

// Failures here leave the display alone, because the context being shared still lives on it.
HeadlessGLContext* CreateSharedHeadlessGLContext(const HeadlessGLContext* share)
{
    if (share == nullptr)
    {
        ErrorString("EGL: no context to share with");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, share->majorVersion, EGL_NONE};
    // Using the same configuration and version keeps the two contexts compatible, which EGL
    // requires for a share group.
    EGLContext context = eglCreateContext(share->display, share->config, share->context, contextAttributes);
    if (context == EGL_NO_CONTEXT)
    {
        LogEGLFailure("eglCreateContext (shared)");
        return nullptr;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    // The existing context's surface already tells whether this display needs a pbuffer, so the
    // extensions aren't queried again.
    if (share->surface != EGL_NO_SURFACE)
    {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(share->display, share->config, pbufferAttributes);
        if (surface == EGL_NO_SURFACE)
        {
            LogEGLFailure("eglCreatePbufferSurface (shared)");
            eglDestroyContext(share->display, context);
            return nullptr;
        }
    }
    // Counted like any other context: the display stays up while one lives.
    HeadlessGLContext* result = VELMO_NEW(HeadlessGLContext, kMemDefault);
    result->display = share->display;
    result->context = context;
    result->surface = surface;
    result->config = share->config;
    result->majorVersion = share->majorVersion;
    s_LiveContexts.fetch_add(1);
    return result;
}

int GetHeadlessGLContextMajorVersion(const HeadlessGLContext* context)
{
    return context != nullptr ? context->majorVersion : 0;
}

void* GetCurrentGLContextHandle()
{
    EGLContext context = eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? nullptr : (void*)context;
}

// With no context current, EGL reports no display either, and there is nothing to release.
void ClearCurrentGLContext()
{
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void* GetGLProcAddress(const char* name)
{
    return (void*)eglGetProcAddress(name);
}

// The same surface serves for drawing and reading. It may be EGL_NO_SURFACE, which is allowed
// where the display supports surfaceless contexts.
bool MakeHeadlessGLContextCurrent(HeadlessGLContext* context)
{
    if (context == nullptr)
    {
        ErrorString("EGL: no context to make current");
        return false;
    }
    if (!eglMakeCurrent(context->display, context->surface, context->surface, context->context))
    {
        LogEGLFailure("eglMakeCurrent");
        return false;
    }
    return true;
}

void DestroyHeadlessGLContext(HeadlessGLContext* context)
{
    if (context == nullptr)
        return;
    // EGL puts off destroying a context that is still current, so it is released first. This
    // reaches only the calling thread; a context current on another thread must be released there.
    if (eglGetCurrentContext() == context->context)
        eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context->surface != EGL_NO_SURFACE)
        eglDestroySurface(context->display, context->surface);
    eglDestroyContext(context->display, context->context);
    // The count drops before ReleaseDisplay tests it, and the struct is deleted last because its
    // display is still needed.
    s_LiveContexts.fetch_sub(1);
    ReleaseDisplay(context->display);
    VELMO_DELETE(context, kMemDefault);
}

void* GetHeadlessGLContextHandle(const HeadlessGLContext* context)
{
    return context != nullptr ? (void*)context->context : nullptr;
}

bool HeadlessGLContextUsesPbuffer(const HeadlessGLContext* context)
{
    return context != nullptr && context->surface != EGL_NO_SURFACE;
}

// Affects only contexts created afterwards with CreateHeadlessGLContext. Existing ones, and those
// shared from them, keep the display they were made on.
void SetGLWindowSystemDisplay(void* x11Display)
{
    s_WindowSystemDisplay = x11Display;
}

bool HasGLWindowSystemDisplay()
{
    return s_WindowSystemDisplay != nullptr;
}

WindowGLSurface* CreateWindowGLSurface(const HeadlessGLContext* context, unsigned long x11Window)
{
    if (context == nullptr || x11Window == 0)
    {
        ErrorString("EGL: a window surface needs a context and a window");
        return nullptr;
    }
    // Starts at 0 so that a failed query reads as no window support.
    EGLint surfaceType = 0;
    eglGetConfigAttrib(context->display, context->config, EGL_SURFACE_TYPE, &surfaceType);
    if ((surfaceType & EGL_WINDOW_BIT) == 0)
    {
        ErrorString("EGL: the context was not made for windows (no window system display was set before it)");
        return nullptr;
    }
    EGLSurface surface = eglCreateWindowSurface(context->display, context->config, (EGLNativeWindowType)x11Window, nullptr);
    if (surface == EGL_NO_SURFACE)
    {
        LogEGLFailure("eglCreateWindowSurface");
        return nullptr;
    }
    WindowGLSurface* result = VELMO_NEW(WindowGLSurface, kMemDefault);
    result->display = context->display;
    result->surface = surface;
    return result;
}

// Window surfaces aren't counted in s_LiveContexts, so destroy them before the last context, whose
// end terminates the display.
void DestroyWindowGLSurface(WindowGLSurface* surface)
{
    if (surface == nullptr)
        return;
    // Leaves the thread with no context at all, rather than putting the context back on its own
    // surface.
    if (eglGetCurrentSurface(EGL_DRAW) == surface->surface)
        eglMakeCurrent(surface->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(surface->display, surface->surface);
    VELMO_DELETE(surface, kMemDefault);
}

bool BindContextToWindowGLSurface(HeadlessGLContext* context, WindowGLSurface* surface)
{
    if (context == nullptr || surface == nullptr || surface->display != context->display)
    {
        ErrorString("EGL: the window surface and the context are not on one display");
        return false;
    }
    if (!eglMakeCurrent(context->display, surface->surface, surface->surface, context->context))
    {
        LogEGLFailure("eglMakeCurrent (window)");
        return false;
    }
    // The interval applies to the surface bound on the calling thread, so it can be set only after
    // eglMakeCurrent.
    eglSwapInterval(context->display, 1);
    return true;
}

// Expects both arguments non-null and the surface bound by BindContextToWindowGLSurface on this
// thread.
bool SwapWindowGLSurfaceAndUnbind(HeadlessGLContext* context, WindowGLSurface* surface)
{
    bool swapped = true;
    if (!eglSwapBuffers(surface->display, surface->surface))
    {
        LogEGLFailure("eglSwapBuffers");
        swapped = false;
    }
    // The unbind stands first in the condition so that it also runs after a failed swap.
    return UnbindWindowGLSurface(context) && swapped;
}

bool UnbindWindowGLSurface(HeadlessGLContext* context)
{
    if (!eglMakeCurrent(context->display, context->surface, context->surface, context->context))
    {
        LogEGLFailure("eglMakeCurrent");
        return false;
    }
    return true;
}
