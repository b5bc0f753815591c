#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Overlay/OverlayCanvas.h"

namespace
{
// FNV-1a over the canvas's premultiplied bytes.
uint64_t Digest(const OverlayCanvas& canvas)
{
    uint64_t hash = 1469598103934665603ull;
    const uint8_t* p = canvas.pixels();
    for (size_t i = 0; i < (size_t)canvas.width() * canvas.height() * 4; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

// An image whose every pixel differs, with some transparent and half-covered ones.
std::shared_ptr<OverlayImage> Gradient(int width, int height)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            rgba.push_back((uint8_t)(x * 37 + y * 11));
            rgba.push_back((uint8_t)(255 - x * 23));
            rgba.push_back((uint8_t)(y * 41 + 7));
            rgba.push_back((uint8_t)((x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 128 : 255));
        }
    return OverlayImage::FromRGBA(rgba.data(), width, height);
}
} // namespace

// Stretched images are what a movie frame costs each frame: the exact bytes
// the canvas gives are pinned, so a faster path must give them bit for bit
// (rounding halves away from zero, fractional edges, clipping, alpha).
TEST(OverlayCanvas, StretchedImagesBlendToTheSameBytes)
{
    struct Case
    {
        int imageWidth, imageHeight;
        OverlayRect rect;
        double alpha;
        uint64_t digest;
    };
    const Case cases[] = {
        {7, 5, {3.25, 2.5, 23.0, 17.0}, 0.8, 925543714983378985ull},   // enlarged, fractional edges
        {31, 29, {-4.0, 1.75, 19.5, 13.0}, 1.0, 8318226596191513758ull}, // reduced, partly off the canvas
        {4, 4, {0.0, 0.0, 32.0, 24.0}, 0.3, 11534742222416275431ull},     // whole canvas, faint
    };
    for (const Case& c : cases)
    {
        OverlayCanvas canvas;
        canvas.Resize(32, 24);
        canvas.FillRect({1.5, 0.5, 20.0, 20.0}, {0.2, 0.6, 0.9, 0.7}, 1.0, 3.0);
        canvas.PushClip({0.0, 0.0, 30.5, 22.0});
        canvas.DrawImage(*Gradient(c.imageWidth, c.imageHeight), c.rect, c.alpha);
        canvas.PopClip();
        EXPECT_EQ(c.digest, Digest(canvas)) << c.imageWidth << "x" << c.imageHeight;
    }
}

// The views' backgrounds and pictures are mostly opaque, drawn again each
// frame the overlay changes: an opaque fill or image pixel must give the
// blend's bytes over whatever the canvas held (covered whole, partly
// covered at fractional and rounded edges, clipped, and a colour past full
// scale).
TEST(OverlayCanvas, OpaqueFillsAndImagesGiveTheBlendsBytes)
{
    struct Case
    {
        OverlayRect rect;
        OverlayColor color;
        double cornerRadius;
        bool image;
        uint64_t digest;
    };
    const Case cases[] = {
        {{2.0, 3.0, 20.0, 12.0}, {0.25, 0.5, 1.0, 1.0}, 0.0, false, 15174793969062514905ull},     // whole pixels
        {{1.3, 0.6, 25.4, 19.7}, {0.9, 0.1, 0.4, 1.0}, 4.5, false, 4735652824651234478ull},      // fractional, rounded
        {{-3.0, 5.0, 40.0, 9.0}, {1.5, 0.333, 0.0, 1.0}, 0.0, false, 10889783021855503526ull},    // past the edges, red past full scale
        {{2.5, 1.0, 26.0, 20.0}, {1.0, 1.0, 1.0, 1.0}, 0.0, true, 10493319369872884422ull},       // an opaque image, stretched
    };
    std::vector<uint8_t> opaque;
    for (int i = 0; i < 6 * 5; ++i)
        opaque.insert(opaque.end(), {(uint8_t)(i * 29), (uint8_t)(200 - i * 3), (uint8_t)(i * 7 + 1), 255});
    const std::shared_ptr<OverlayImage> picture = OverlayImage::FromRGBA(opaque.data(), 6, 5);
    for (const Case& c : cases)
    {
        OverlayCanvas canvas;
        canvas.Resize(32, 24);
        canvas.FillRect({0.0, 0.0, 32.0, 24.0}, {0.3, 0.2, 0.1, 0.5}, 1.0, 0.0);
        canvas.DrawImage(*Gradient(5, 4), {0.0, 0.0, 32.0, 24.0}, 0.6);
        canvas.PushClip({0.0, 0.0, 29.5, 21.0});
        if (c.image)
            canvas.DrawImage(*picture, c.rect, 1.0);
        else
            canvas.FillRect(c.rect, c.color, 1.0, c.cornerRadius);
        canvas.PopClip();
        EXPECT_EQ(c.digest, Digest(canvas)) << c.rect.x << " " << c.rect.y;
    }
}

// A web page's frame is drawn at its own size on whole pixels each frame the
// page changes: those draws give the sampled path's bytes (pinned), for
// opaque, half-covered and transparent pixels, partly off the canvas and
// clipped on whole pixels, over what the canvas held.
TEST(OverlayCanvas, ImagesAtTheirOwnSizeGiveTheSampledBytes)
{
    struct Case
    {
        int imageWidth, imageHeight;
        OverlayRect rect, clip;
        uint64_t digest;
    };
    const Case cases[] = {
        {32, 24, {0.0, 0.0, 32.0, 24.0}, {0.0, 0.0, 32.0, 24.0}, 3063536842383597414ull},   // the whole canvas
        {12, 9, {5.0, 7.0, 12.0, 9.0}, {0.0, 0.0, 32.0, 24.0}, 6799992227445008364ull},     // inside it
        {20, 16, {-6.0, 13.0, 20.0, 16.0}, {2.0, 1.0, 27.0, 20.0}, 14895410283629257596ull}, // off its edges, clipped
    };
    for (const Case& c : cases)
    {
        OverlayCanvas canvas;
        canvas.Resize(32, 24);
        canvas.FillRect({1.5, 0.5, 20.0, 20.0}, {0.2, 0.6, 0.9, 0.7}, 1.0, 3.0);
        canvas.PushClip(c.clip);
        canvas.DrawImage(*Gradient(c.imageWidth, c.imageHeight), c.rect, 1.0);
        canvas.PopClip();
        EXPECT_EQ(c.digest, Digest(canvas)) << c.imageWidth << "x" << c.imageHeight;
    }
}
