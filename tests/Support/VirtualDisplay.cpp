/*
 * Runs an Xvfb server as a child process and acts on its windows through Xlib. Start forks the
 * server and reads the display number from a pipe, and DisplayClient::Open takes the resulting
 * name. The other client methods work on the connection that Open stores, so Open has to succeed
 * first. Destroy a client before its server: by default Xlib ends the whole process when it finds
 * a connection lost.
 */
#include "tests/Support/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

const char* const kXvfbPath = "/usr/bin/Xvfb";

bool VirtualDisplay::Start()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    m_Pid = fork();
    if (m_Pid == 0)
    {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // A descriptor from pipe() stays open across execl, so the server can be told its number
        // and write to it.
        const std::string fd = std::to_string(fds[1]);
        execl(kXvfbPath, kXvfbPath, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, and closing the pipe lets the parent's read end.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see end of file when the server
    // dies without writing, and Start would hang.
    close(fds[1]);
    char buffer[16] = {};
    ssize_t got = 0, n;
    // The number may arrive in pieces, so reading goes on to the newline, end of file, an error or
    // 15 bytes.
    while (got < (ssize_t)sizeof(buffer) - 1 && (n = read(fds[0], buffer + got, sizeof(buffer) - 1 - got)) > 0)
    {
        got += n;
        if (buffer[got - 1] == '\n')
            break;
    }
    close(fds[0]);
    if (got <= 0)
        return false;
    // The newline is cut off: "99\n" has got = 3 and gives ":99".
    m_Name = ":" + std::string(buffer, buffer[got - 1] == '\n' ? got - 1 : got);
    return true;
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_Pid > 0)
    {
        kill(m_Pid, SIGTERM);
        // Reaps the child, so that no zombie is left and the server has ended when the destructor
        // returns.
        waitpid(m_Pid, nullptr, 0);
    }
}

namespace
{
// Requests on a window that has just gone fail; the tests read what follows.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Display* Connection(void* display) { return static_cast<Display*>(display); }
} // namespace

DisplayClient::~DisplayClient()
{
    if (m_Display != nullptr)
        XCloseDisplay(Connection(m_Display));
}

bool DisplayClient::Open(const std::string& name)
{
    // Xlib's default handler ends the process on a failed request. The handler set here holds for
    // the whole process, not just this connection.
    XSetErrorHandler(IgnoreXError);
    m_Display = XOpenDisplay(name.c_str());
    return m_Display != nullptr;
}

unsigned long DisplayClient::FindPlayerWindow(pid_t pid)
{
    Display* display = Connection(m_Display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        // Xlib returns format 32 items as unsigned longs, even where a long has 64 bits, hence the
        // cast below.
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &value) ==
                Success &&
            value != nullptr && format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(value) == (unsigned long)pid)
        {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name != nullptr && strcmp(name, "Velmo") == 0)
                found = children[i];
            if (name != nullptr)
                XFree(name);
        }
        if (value != nullptr)
            XFree(value);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Leaves width and height untouched when the result is empty.
std::vector<uint8_t> DisplayClient::Grab(unsigned long window, int& width, int& height)
{
    std::vector<uint8_t> rgb;
    Display* display = Connection(m_Display);
    XWindowAttributes attributes;
    // XGetImage fails on a window that is not viewable, so the map state is checked first.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return rgb;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return rgb;
    width = attributes.width;
    height = attributes.height;
    rgb.resize((size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &rgb[((size_t)y * width + x) * 3];
            // The shifts fit masks of ff0000, ff00 and ff: pixel 336699 gives 33, 66, 99.
            out[0] = (uint8_t)((pixel & image->red_mask) >> 16);
            out[1] = (uint8_t)((pixel & image->green_mask) >> 8);
            out[2] = (uint8_t)(pixel & image->blue_mask);
        }
    XDestroyImage(image);
    return rgb;
}

void DisplayClient::Unmap(unsigned long window)
{
    XUnmapWindow(Connection(m_Display), window);
    // XSync waits until the server has handled the request, so the caller sees its effect at once.
    XSync(Connection(m_Display), False);
}

void DisplayClient::Map(unsigned long window)
{
    XMapWindow(Connection(m_Display), window);
    XSync(Connection(m_Display), False);
}

void DisplayClient::ClearFocus()
{
    XSetInputFocus(Connection(m_Display), None, RevertToNone, CurrentTime);
    XSync(Connection(m_Display), False);
}

void DisplayClient::Destroy(unsigned long window)
{
    XDestroyWindow(Connection(m_Display), window);
    XSync(Connection(m_Display), False);
}

void DisplayClient::KillClient(unsigned long window)
{
    XKillClient(Connection(m_Display), window);
    XSync(Connection(m_Display), False);
}
