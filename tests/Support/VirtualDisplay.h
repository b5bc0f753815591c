#pragma once
// An X server of the test's own (Xvfb) on a display number it picks itself
// (-displayfd), gone with the object.
#include <sys/types.h>

#include <string>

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
