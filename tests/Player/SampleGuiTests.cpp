// The sample's GUI panel played headless with the sample's input file: the
// press and release of each tap reach the panel's GUI method as mouse
// events, which it logs once each, and its labels show in the style's text colour at
// the top left of the screenshots, nowhere else along that band.
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"
#include "tests/Player/PlayedSample.h"

namespace
{
class SampleGui : public PlayedSample
{
};

// Pixels of the band y0..y1 between x0 and x1 whose colour leans to the
// labels' yellow (red and green well above blue).
int YellowPixels(const std::vector<uint8_t>& pixels, int width, int x0, int x1, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            if (p[0] > p[2] + 40 && p[1] > p[2] + 40)
                ++n;
        }
    return n;
}
} // namespace

TEST_F(SampleGui, TapsReachThePanelAsMouseEventsAndItsLabelsShowInTheirColour)
{
    ASSERT_EQ(0, Play(200)) << Output();

    // Each press and each release once, where the input file puts them
    // (the drag ends away from where it began).
    const std::vector<std::string> events = Lines({"GuiPanel: "}, true);
    const std::vector<std::string> expected = {
        "GuiPanel: Event type 0 at (320.00, 240.00) modifiers 0", "GuiPanel: Event type 1 at (320.00, 240.00) modifiers 0",
        "GuiPanel: Event type 0 at (100.00, 100.00) modifiers 0", "GuiPanel: Event type 1 at (200.00, 120.00) modifiers 0",
        "GuiPanel: Event type 0 at (100.00, 100.00) modifiers 0", "GuiPanel: Event type 1 at (100.00, 100.00) modifiers 0"};
    EXPECT_EQ(events, expected) << Output();

    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNGFile((m_Dir + "/shots/frame-000100.png").c_str(), pixels, width, height)) << Output();
    ASSERT_GE(width, 640);
    EXPECT_GT(YellowPixels(pixels, width, 8, 320, 8, 52), 150) << "the two labels' glyphs";
    EXPECT_EQ(0, YellowPixels(pixels, width, 340, 640, 8, 52)) << "nothing right of the panel";
}
