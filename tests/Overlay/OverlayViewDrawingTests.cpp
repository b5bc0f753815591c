// Views drawn onto the canvas: fills and clips off the pixel grid.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Platform/Overlay/OverlayCanvas.h"
#include "Platform/Overlay/OverlayView.h"

namespace
{
int Alpha(const OverlayCanvas& canvas, int x, int y)
{
    uint8_t rgba[4];
    canvas.ReadPixel(x, y, rgba);
    return rgba[3];
}

int Red(const OverlayCanvas& canvas, int x, int y)
{
    uint8_t rgba[4];
    canvas.ReadPixel(x, y, rgba);
    return rgba[0];
}
} // namespace

// Two opaque strips stacked in a card that sits off the grid: every row of
// the card is covered whole (no seam where the strips meet, no faint last
// row), and each row belongs to one strip.
TEST(OverlayViewDrawing, StripsMeetingOffThePixelGridLeaveNoSeam)
{
    struct Case
    {
        double cardY, topHeight, bottomHeight, scale;
    };
    const Case cases[] = {
        {3.25, 5.0, 6.5, 1.0}, {3.5, 4.5, 6.0, 1.0}, {2.75, 6.25, 5.5, 1.0}, {1.25, 3.0, 3.25, 2.0},
    };
    for (const Case& c : cases)
    {
        auto card = std::make_shared<OverlayView>(OverlayRect{2, c.cardY, 8, c.topHeight + c.bottomHeight});
        auto top = std::make_shared<OverlayView>(OverlayRect{0, 0, 8, c.topHeight});
        top->setBackgroundColor({1, 0, 0, 1});
        auto bottom = std::make_shared<OverlayView>(OverlayRect{0, c.topHeight, 8, c.bottomHeight});
        bottom->setBackgroundColor({0, 0, 1, 1});
        card->addSubview(top);
        card->addSubview(bottom);
        OverlayCanvas canvas;
        canvas.Resize(40, 60);
        card->render(canvas, OverlayPoint(), c.scale, 1.0);

        const double y0 = c.cardY * c.scale, seam = y0 + c.topHeight * c.scale, y1 = seam + c.bottomHeight * c.scale;
        const int first = (int)std::floor(y0 + 0.5), middle = (int)std::floor(seam + 0.5), last = (int)std::floor(y1 + 0.5);
        const int x = (int)(4 * c.scale);
        for (int y = first; y < last; ++y)
        {
            EXPECT_EQ(255, Alpha(canvas, x, y)) << "card at " << c.cardY << ", row " << y;
            EXPECT_EQ(y < middle ? 255 : 0, Red(canvas, x, y)) << "card at " << c.cardY << ", row " << y;
        }
        EXPECT_EQ(0, Alpha(canvas, x, first - 1));
        EXPECT_EQ(0, Alpha(canvas, x, last));
    }
}
