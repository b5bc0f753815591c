#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A headless run as the player makes it: the display link paces frames with
// a fixed step, the input script is played against frame time, and the run
// quits after a number of frames.
TEST(HeadlessShell, FramesAndScriptedTouchesRunThroughTheLoop)
{
    ShellRunLoop loop;
    std::vector<std::string> events;
    loop.SetLifecycleCallback([&](ShellLifecycleEvent e) { events.push_back(ShellLifecycleEventName(e)); });

    ShellWindowSettings settings = { "test", 320, 240, true };
    ShellWindow* window = ShellWindow::Create(settings, loop);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(kShellModeHeadless, window->GetMode());
    EXPECT_EQ(320, window->GetWidth());
    EXPECT_EQ(60.0, window->GetDisplayRefreshRate());
    loop.SetEventSource(window);

    const std::string text = "0.05 began 0 1 1\n0.1 moved 0 2 2\n0.5 ended 0 3 3\n";
    ShellInputScript script;
    ASSERT_TRUE(ParseShellInputScript(text.data(), text.size(), "inline", script));
    ShellInputScriptPlayer player(script);
    std::vector<double> touchFrameTimes;

    ShellDisplayLink link;
    link.SetFixedStep(0.05);
    double frameTime = 0.0;
    link.SetTickCallback([&](const ShellFrameTick& tick) {
        frameTime = tick.time;
        player.Advance(tick.time, [&](const ShellInputTouch&) { touchFrameTimes.push_back(frameTime); });
        if (tick.frameIndex + 1 == 8)
            loop.RequestQuit();
    });
    loop.SetFrameSource(&link);
    loop.Run();

    EXPECT_EQ(8u, link.GetTickCount());
    EXPECT_NEAR(0.35, link.GetTime(), 1e-9);
    ASSERT_EQ(2u, touchFrameTimes.size()); // the end at 0.5 lies after the last frame
    EXPECT_NEAR(0.05, touchFrameTimes[0], 1e-9);
    EXPECT_NEAR(0.10, touchFrameTimes[1], 1e-9);
    const std::vector<std::string> expected = { "didBecomeActive", "willResignActive", "willTerminate" };
    EXPECT_EQ(expected, events);
    delete window;
}
