#include "Platform/Shell/ShellPixelPresenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>

#include "Platform/Shell/ShellWindowSystemWatch.h"
#include "Runtime/Logging/LogAssert.h"

struct ShellPixelPresenter::Image
{
    XImage* image = nullptr;
    XShmSegmentInfo segment = {};
    bool attached = false;
    // Put and not yet reported done by the server.
    bool pending = false;
};

struct ShellPixelPresenter::Impl
{
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    int completionEvent = 0;
    Image images[2];
    int width = 0, height = 0;
    int next = 0;
    int acquired = -1;
};

namespace
{
// Attaching a segment a remote server cannot see fails with an error
// event; it is caught here for the attach's round trip only.
bool s_AttachFailed = false;
int CatchAttachError(Display*, XErrorEvent*)
{
    s_AttachFailed = true;
    return 0;
}

// The watch's handler records a lost connection; returning from here keeps
// Xlib from ending the process on this connection too.
void KeepRunningOnLostConnection(Display*, void*)
{
}

void LogOnce(const char* text)
{
    static bool logged = false;
    if (!logged)
        WarningString(text);
    logged = true;
}
} // namespace

ShellPixelPresenter* ShellPixelPresenter::Create(void* display, unsigned long window)
{
    if (display == nullptr || window == 0)
        return nullptr;
    Display* own = XOpenDisplay(DisplayString(static_cast<Display*>(display)));
    if (own == nullptr)
    {
        LogOnce("Window: cannot open a second connection to the X display; frames go through EGL");
        return nullptr;
    }
    XWindowAttributes attributes = {};
    int major = 0, minor = 0;
    Bool pixmaps = False;
    const bool shared = XShmQueryVersion(own, &major, &minor, &pixmaps) == True;
    const bool described = XGetWindowAttributes(own, window, &attributes) != 0 && attributes.visual != nullptr;
    // Blue, green, red and an unused byte in memory order (a depth of 32
    // would take the frame's alpha for the window's own).
    const bool bgrx = described && attributes.depth == 24 &&
                      attributes.visual->red_mask == 0xff0000 && attributes.visual->green_mask == 0xff00 &&
                      attributes.visual->blue_mask == 0xff && ImageByteOrder(own) == LSBFirst;
    if (!shared || !bgrx)
    {
        LogOnce(shared ? "Window: the window's pixels are not 32-bit BGR words; frames go through EGL"
                       : "Window: the X server has no shared memory images; frames go through EGL");
        XCloseDisplay(own);
        return nullptr;
    }
    ShellPixelPresenter* presenter = new ShellPixelPresenter();
    Impl* impl = new Impl();
    presenter->m_Impl = impl;
    impl->display = own;
    impl->window = window;
    impl->visual = attributes.visual;
    impl->depth = attributes.depth;
    impl->completionEvent = XShmGetEventBase(own) + ShmCompletion;
    impl->gc = XCreateGC(own, window, 0, nullptr);
    XSetIOErrorExitHandler(own, KeepRunningOnLostConnection, nullptr);
    return presenter;
}

ShellPixelPresenter::~ShellPixelPresenter()
{
    if (m_Impl == nullptr)
        return;
    if (GetShellWindowSystemLoss() == kShellDisplayLost)
    {
        // No more requests on a lost connection: only our mappings go.
        for (Image& image : m_Impl->images)
            if (image.segment.shmaddr != nullptr && image.segment.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(image.segment.shmaddr);
        delete m_Impl;
        return;
    }
    ReleaseImages();
    if (m_Impl->gc != nullptr)
        XFreeGC(m_Impl->display, m_Impl->gc);
    XCloseDisplay(m_Impl->display);
    delete m_Impl;
}

void ShellPixelPresenter::WaitUntilFree(Image& image)
{
    // The server copies a frame in well under a frame's time; one whose
    // completion has not come in a second never will (the frame stays on
    // screen, so reusing its image costs at most a torn frame, where waiting
    // on would stop the player's frames for good).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (image.pending)
    {
        // A put into a window that is gone never completes (the server
        // answers it with an error the watch records): the image is free.
        if (GetShellWindowSystemLoss() != kShellWindowSystemIntact)
        {
            image.pending = false;
            break;
        }
        if (XPending(m_Impl->display) == 0)
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                static bool logged = false;
                if (!logged)
                    WarningString("Window: the X server did not report a frame's copy done within a second; its image is drawn again");
                logged = true;
                image.pending = false;
                break;
            }
            pollfd connection = {XConnectionNumber(m_Impl->display), POLLIN, 0};
            poll(&connection, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(m_Impl->display, &event);
        if (event.type != m_Impl->completionEvent)
            continue;
        const XShmCompletionEvent& done = reinterpret_cast<const XShmCompletionEvent&>(event);
        for (Image& candidate : m_Impl->images)
            if (candidate.attached && candidate.segment.shmseg == done.shmseg)
                candidate.pending = false;
    }
}

void ShellPixelPresenter::ReleaseImages()
{
    for (Image& image : m_Impl->images)
        WaitUntilFree(image);
    for (Image& image : m_Impl->images)
    {
        if (image.attached)
            XShmDetach(m_Impl->display, &image.segment);
        if (image.image != nullptr)
        {
            image.image->data = nullptr; // the segment is not the image's to free
            XDestroyImage(image.image);
        }
        if (image.segment.shmaddr != nullptr && image.segment.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(image.segment.shmaddr);
        image = Image();
    }
    XSync(m_Impl->display, False);
    m_Impl->width = m_Impl->height = 0;
}

bool ShellPixelPresenter::MakeImages(int width, int height)
{
    ReleaseImages();
    XErrorHandler previous = XSetErrorHandler(&CatchAttachError);
    s_AttachFailed = false;
    bool made = true;
    for (Image& image : m_Impl->images)
    {
        image.image = XShmCreateImage(m_Impl->display, m_Impl->visual, (unsigned)m_Impl->depth, ZPixmap, nullptr,
                                      &image.segment, (unsigned)width, (unsigned)height);
        if (image.image == nullptr || image.image->bits_per_pixel != 32)
        {
            made = false;
            break;
        }
        image.segment.shmid = shmget(IPC_PRIVATE, (size_t)image.image->bytes_per_line * (size_t)height, IPC_CREAT | 0600);
        if (image.segment.shmid < 0)
        {
            made = false;
            break;
        }
        image.segment.shmaddr = static_cast<char*>(shmat(image.segment.shmid, nullptr, 0));
        image.segment.readOnly = True;
        if (image.segment.shmaddr == reinterpret_cast<char*>(-1))
        {
            shmctl(image.segment.shmid, IPC_RMID, nullptr);
            made = false;
            break;
        }
        image.image->data = image.segment.shmaddr;
        image.attached = XShmAttach(m_Impl->display, &image.segment) == True;
        XSync(m_Impl->display, False);
        // Gone with the last detach (ours and the server's).
        shmctl(image.segment.shmid, IPC_RMID, nullptr);
        if (!image.attached || s_AttachFailed)
        {
            image.attached = image.attached && !s_AttachFailed;
            made = false;
            break;
        }
    }
    XSetErrorHandler(previous);
    if (!made)
    {
        LogOnce("Window: the X server cannot share the frame's images; frames go through EGL");
        ReleaseImages();
        return false;
    }
    m_Impl->width = width;
    m_Impl->height = height;
    return true;
}

uint8_t* ShellPixelPresenter::Acquire(int width, int height, int& stride)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if ((width != m_Impl->width || height != m_Impl->height) && !MakeImages(width, height))
        return nullptr;
    Image& image = m_Impl->images[m_Impl->next];
    WaitUntilFree(image);
    m_Impl->acquired = m_Impl->next;
    stride = image.image->bytes_per_line;
    return reinterpret_cast<uint8_t*>(image.image->data);
}

bool ShellPixelPresenter::Show()
{
    if (m_Impl->acquired < 0)
        return false;
    Image& image = m_Impl->images[m_Impl->acquired];
    m_Impl->acquired = -1;
    m_Impl->next = 1 - m_Impl->next;
    if (!XShmPutImage(m_Impl->display, m_Impl->window, m_Impl->gc, image.image, 0, 0, 0, 0, (unsigned)m_Impl->width,
                      (unsigned)m_Impl->height, True))
        return false;
    image.pending = true;
    XFlush(m_Impl->display);
    return true;
}
