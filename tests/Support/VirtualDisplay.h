#pragma once
// An X server of the test's own (Xvfb) on a display number it picks itself
// (-displayfd), gone with the object; and an X client of the test's own on
// it, which does to a player's window what a person's desktop or another
// program may do, and reads back what the window shows.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

extern const char* const kXvfbPath;

class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay();

    // False when no server could be started or it named no display.
    bool Start();
    // ":N", the value for DISPLAY.
    const std::string& Name() const { return m_Name; }

private:
    pid_t m_Pid = -1;
    std::string m_Name;
};

class DisplayClient
{
public:
    DisplayClient() = default;
    DisplayClient(const DisplayClient&) = delete;
    DisplayClient& operator=(const DisplayClient&) = delete;
    ~DisplayClient();

    // False when the display cannot be reached.
    bool Open(const std::string& name);
    // The process's window named "Velmo" (by its _NET_WM_PID); 0 while it has
    // none.
    unsigned long FindPlayerWindow(pid_t pid);
    // What the window shows, as RGB rows (top first); empty when it shows
    // nothing (unmapped, or gone).
    std::vector<uint8_t> Grab(unsigned long window, int& width, int& height);
    void Unmap(unsigned long window);
    void Map(unsigned long window);
    // No window has the keyboard focus from now on.
    void ClearFocus();
    // Destroys the window, as any client of the server may.
    void Destroy(unsigned long window);
    // Closes the connection of the window's client (the server's kill).
    void KillClient(unsigned long window);

private:
    void* m_Display = nullptr;
};
