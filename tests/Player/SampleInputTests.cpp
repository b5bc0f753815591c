// The sample played headless with its own input file: the touches reach the
// scripts with their phases, the pointer that follows them gives the mouse
// targets their messages in order (a press on A dragged onto B, then a tap
// on A), and the first tap invokes an event whose stored listeners run in
// their stored order, the second of them turning the block green, which the
// next screenshot shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"
#include "tests/Player/PlayedSample.h"

namespace fs = std::filesystem;

namespace
{
class SampleInput : public PlayedSample
{
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
} // namespace

TEST_F(SampleInput, TouchesMouseMessagesAndStoredListenersReachTheScripts)
{
    ASSERT_EQ(0, Play(200)) << Output();

    // Touches in screen pixels (bottom left origin), with their phases and
    // the frames the input file's times fall on.
    const std::vector<std::string> touches = Lines({"TouchLogger: "}, false);
    const std::vector<std::string> expectedTouches = {
        "TouchLogger: finger 0 began at (320, 528), frame 63", "TouchLogger: finger 0 ended at (320, 528), frame 66",
        "TouchLogger: finger 0 began at (100, 668), frame 123", "TouchLogger: finger 0 ended at (200, 648), frame 135",
        "TouchLogger: finger 0 began at (100, 668), frame 183", "TouchLogger: finger 0 ended at (100, 668), frame 186"};
    EXPECT_EQ(touches, expectedTouches) << Joined(touches);

    // Pressed on A and dragged onto B: A hears the press, its drags, the exit
    // when the pointer leaves it, and the release without the button
    // message; B the enter and hover. Then a tap on A: B's exit after A's
    // press, and the button message before the release.
    const std::vector<std::string> mouse = Lines({"MouseTarget: "}, true);
    const std::vector<std::string> expectedMouse = {
        "MouseTarget: Mouse Target A OnMouseDown", "MouseTarget: Mouse Target A OnMouseEnter", "MouseTarget: Mouse Target A OnMouseOver",
        "MouseTarget: Mouse Target A OnMouseDrag", "MouseTarget: Mouse Target A OnMouseExit after overs (6)",
        "MouseTarget: Mouse Target B OnMouseEnter", "MouseTarget: Mouse Target B OnMouseOver",
        "MouseTarget: Mouse Target A OnMouseUp after drags (11)", "MouseTarget: Mouse Target A OnMouseDown",
        "MouseTarget: Mouse Target B OnMouseExit after overs (54)", "MouseTarget: Mouse Target A OnMouseEnter",
        "MouseTarget: Mouse Target A OnMouseOver", "MouseTarget: Mouse Target A OnMouseDrag", "MouseTarget: Mouse Target A OnMouseUpAsButton",
        "MouseTarget: Mouse Target A OnMouseUp after drags (2)"};
    EXPECT_EQ(mouse, expectedMouse) << Joined(mouse);

    // Each touch that begins invokes the event: its two stored listeners run
    // in their stored order, the string argument reaching the first.
    const std::vector<std::string> relay = Lines({"TapRelay: ", "Tint: "}, true);
    ASSERT_EQ(relay.size(), 9u) << Joined(relay);
    EXPECT_EQ(relay[0], "TapRelay: tap");
    EXPECT_EQ(relay[1], "Tint: tapped, the block turns green");
    EXPECT_EQ(relay[2], "Tint: material colour RGBA(0.150, 0.800, 0.250, 1.000)");

    // Frame 100 comes after the first tap: the block's faces are green.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNGFile((m_Dir + "/shots/frame-000100.png").c_str(), pixels, width, height)) << Output();
    int green = 0;
    for (int y = 380; y < 520; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            if (p[1] > p[0] + 25 && p[1] > p[2] + 25)
                ++green;
        }
    EXPECT_GT(green, 4000);
}
