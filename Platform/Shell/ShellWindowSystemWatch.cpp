#include "Platform/Shell/ShellWindowSystemWatch.h"

#include "Runtime/Logging/LogAssert.h"

#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<unsigned long> s_Window(0);
Display* s_Display = nullptr; // main thread only
std::atomic<int> s_Loss(kShellWindowSystemIntact);
static_assert(std::atomic<unsigned long>::is_always_lock_free, "the handlers read the window without a lock");

// The (error, request) pairs already logged: an error repeated every frame
// is logged once.
const int kLoggedKinds = 32;
std::atomic<unsigned> s_Logged[kLoggedKinds];

void RaiseLoss(ShellWindowSystemLoss loss)
{
    int seen = s_Loss.load();
    while (seen < loss && !s_Loss.compare_exchange_weak(seen, loss))
    {
    }
}

bool FirstOfItsKind(unsigned kind)
{
    for (std::atomic<unsigned>& slot : s_Logged)
    {
        unsigned expected = 0;
        if (slot.compare_exchange_strong(expected, kind) || expected == kind)
            return expected == 0;
    }
    return false; // the table is full: enough was said
}

int OnProtocolError(Display*, XErrorEvent* error)
{
    const unsigned long window = s_Window.load();
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && window != 0 && error->resourceid == window)
    {
        RaiseLoss(kShellWindowDestroyed);
        return 0;
    }
    const unsigned kind = 1u + ((unsigned)error->error_code << 16 | (unsigned)error->request_code << 8 | error->minor_code);
    if (FirstOfItsKind(kind))
    {
        char buffer[160];
        snprintf(buffer, sizeof(buffer), "X error %d of request %d.%d on resource 0x%lx; the play goes on", error->error_code,
                 error->request_code, error->minor_code, error->resourceid);
        WarningString(buffer);
    }
    return 0;
}

int OnConnectionLost(Display*)
{
    RaiseLoss(kShellDisplayLost);
    return 0;
}

// Called after the handler above in place of Xlib's exit: returning marks
// the connection broken, and every later request on it does nothing.
void OnConnectionLostExit(Display*, void*)
{
}
} // namespace

void InstallShellWindowSystemErrorHandler()
{
    XSetErrorHandler(OnProtocolError);
}

void WatchShellWindowSystem(void* x11Display, unsigned long x11Window)
{
    Display* display = static_cast<Display*>(x11Display);
    s_Display = display;
    s_Window.store(x11Window);
    s_Loss.store(kShellWindowSystemIntact);
    InstallShellWindowSystemErrorHandler();
    XSetIOErrorHandler(OnConnectionLost);
    if (display != nullptr)
        XSetIOErrorExitHandler(display, OnConnectionLostExit, nullptr);
}

void NoteShellWindowDestroyed(unsigned long x11Window)
{
    if (x11Window != 0 && x11Window == s_Window.load())
        RaiseLoss(kShellWindowDestroyed);
}

ShellWindowSystemLoss GetShellWindowSystemLoss()
{
    return static_cast<ShellWindowSystemLoss>(s_Loss.load());
}

bool ShellWindowSystemConnectionLost()
{
    if (GetShellWindowSystemLoss() == kShellDisplayLost)
        return true;
    if (s_Display == nullptr)
        return false;
    // The server's end closed: hung up (a local socket) or shut for reading
    // (over TCP); no byte of it is taken from Xlib.
    pollfd connection = {XConnectionNumber(s_Display), POLLIN | POLLRDHUP, 0};
    if (poll(&connection, 1, 0) == 1 && (connection.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0)
    {
        RaiseLoss(kShellDisplayLost);
        return true;
    }
    return false;
}

void SyncShellWindowSystem()
{
    if (s_Display != nullptr && GetShellWindowSystemLoss() != kShellDisplayLost)
        XSync(s_Display, False);
}

void StopWatchingShellWindowSystem()
{
    s_Display = nullptr;
}
