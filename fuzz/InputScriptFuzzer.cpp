// The player's input scripts (--input FILE) from damaged text: a script is
// either refused whole or every event it holds keeps the format's rules,
// and playing it delivers each event once, in order.
#include <cstdint>
#include <cstdlib>

#include "Platform/Shell/ShellControllers.h"
#include "Platform/Shell/ShellInputScript.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool Quiet(int, const char*, va_list) { return true; }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        SetConsoleHook(Quiet);
        return true;
    }();
    (void)quiet;
    ShellInputScript script;
    if (!ParseShellInputScript(reinterpret_cast<const char*>(data), size, "fuzz", script))
    {
        if (!script.events.empty() || !script.windowEvents.empty())
            std::abort();
        return 0;
    }
    int attached = 0;
    for (const ShellInputWindowEvent& e : script.windowEvents)
    {
        if (e.kind != kShellWindowController)
            continue;
        if (e.control < 0)
            ++attached;
        else if (e.controller < 0 || e.controller >= attached || e.control > kShellVirtualRightTrigger ||
                 !(e.values[0] >= -1.0f && e.values[0] <= 1.0f))
            std::abort();
    }
    for (const ShellInputTouch& t : script.events)
        if (t.finger < 0 || t.finger >= kShellMaxFingers)
            std::abort();
    size_t delivered = 0;
    ShellInputScriptPlayer player(script);
    player.Advance(1e300, [&](const ShellInputTouch&) { ++delivered; });
    player.AdvanceWindowEvents(1e300, [&](const ShellInputWindowEvent&) { ++delivered; });
    if (delivered != script.events.size() + script.windowEvents.size() || !player.IsFinished())
        std::abort();
    return 0;
}
