#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <array>
#include <cstring>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayCompositor.h"
#include "Platform/Overlay/OverlayControls.h"
#include "Platform/Overlay/OverlayImage.h"

namespace
{
// A 64 x 48 framebuffer under a 32 x 24 point screen at scale 1: the
// compositor stretches every canvas pixel over 2 x 2 framebuffer pixels.
const int kWidth = 64, kHeight = 48;

class OverlayCompositorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static HeadlessGLContext* context = CreateHeadlessGLContext(3);
        if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        app.reset();
        app.setScreen(32, 24, 1);
        window = std::make_shared<OverlayWindow>(OverlayRect{0, 0, 32, 24});
        app.addWindow(window);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
        Fill(0, 0, 255);
    }
    void TearDown() override
    {
        compositor.Release();
        if (framebuffer != 0)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteRenderbuffers(1, &colour);
        }
        app.reset();
    }

    // The game's frame under the overlay.
    void Fill(int r, int g, int b)
    {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The framebuffer pixel under a screen point, counted from the top.
    std::array<int, 3> At(double px, double py)
    {
        uint8_t rgba[4] = {};
        const int x = (int)(px * 2), y = kHeight - 1 - (int)(py * 2);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    std::shared_ptr<OverlayView> AddView(const OverlayRect& frame, const OverlayColor& colour)
    {
        auto view = OverlayView::Make(frame);
        view->setBackgroundColor(colour);
        window->addSubview(view);
        return view;
    }

    OverlayApplication& app = OverlayApplication::Shared();
    std::shared_ptr<OverlayWindow> window;
    OverlayCompositor compositor;
    GLuint framebuffer = 0, colour = 0;
};

void ExpectNear(const std::array<int, 3>& got, const std::array<int, 3>& want, const char* where)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 2) << where << " channel " << i;
}
} // namespace

TEST_F(OverlayCompositorTest, ViewsBlendOverTheFrameRightWayUpAndElsewhereTheFrameShows)
{
    AddView({0, 0, 8, 6}, OverlayColor{1, 0, 0, 1});
    AddView({16, 12, 8, 6}, OverlayColor::White().withAlpha(0.5));
    auto rounded = AddView({24, 0, 8, 8}, OverlayColor{0, 1, 0, 1});
    rounded->setCornerRadius(4);
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    ExpectNear(At(1, 1), {255, 0, 0}, "opaque view at the top left");
    ExpectNear(At(7, 5), {255, 0, 0}, "its last pixel (stretched, so filtered at the edge)");
    ExpectNear(At(8.5, 1), {0, 0, 255}, "right of it");
    ExpectNear(At(1, 6.5), {0, 0, 255}, "below it");
    ExpectNear(At(1, 22), {0, 0, 255}, "the bottom left (a flipped overlay would be red here)");
    ExpectNear(At(20, 15), {128, 128, 255}, "half-transparent white over blue");
    ExpectNear(At(28, 4), {0, 255, 0}, "the rounded view's middle");
    ExpectNear(At(24.1, 0.1), {0, 0, 255}, "its cut corner");
}

TEST_F(OverlayCompositorTest, AChangedViewIsUploadedAgainAndAnUnchangedOneIsNotRedrawn)
{
    auto view = AddView({4, 4, 8, 8}, OverlayColor{1, 0, 0, 1});
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    ExpectNear(At(8, 8), {255, 0, 0}, "first frame");
    // The next frame of the game is drawn fresh; the overlay must still show.
    Fill(0, 0, 255);
    EXPECT_FALSE(app.needsDisplay());
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    ExpectNear(At(8, 8), {255, 0, 0}, "unchanged overlay on a new frame");
    // Setting what a view already has is no change.
    view->setBackgroundColor(OverlayColor{1, 0, 0, 1});
    view->setCornerRadius(0);
    EXPECT_FALSE(app.needsDisplay());
    view->setBackgroundColor(OverlayColor{0, 1, 0, 1});
    view->setFrame({20, 4, 8, 8});
    Fill(0, 0, 255);
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    ExpectNear(At(24, 8), {0, 255, 0}, "moved and recoloured");
    ExpectNear(At(8, 8), {0, 0, 255}, "where it was");
}

TEST_F(OverlayCompositorTest, NothingShownLeavesTheFrameAloneUnlessTheOverlayFrameIsCleared)
{
    auto view = AddView({0, 0, 32, 24}, OverlayColor{1, 0, 0, 1});
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    view->setHidden(true);
    Fill(0, 0, 255);
    EXPECT_FALSE(compositor.Composite(kWidth, kHeight));
    ExpectNear(At(10, 10), {0, 0, 255}, "hidden view");
    // A bare window draws nothing either.
    EXPECT_FALSE(app.hasVisibleContent());
    // An overlay-only frame is black under whatever shows.
    EXPECT_TRUE(compositor.Composite(kWidth, kHeight, true));
    ExpectNear(At(10, 10), {0, 0, 0}, "cleared overlay-only frame");
    view->setHidden(false);
    view->setAlpha(0.5);
    EXPECT_TRUE(compositor.Composite(kWidth, kHeight, true));
    ExpectNear(At(10, 10), {128, 0, 0}, "half red over black");
}

TEST_F(OverlayCompositorTest, TheCallersBlendAndViewportSurviveAComposite)
{
    AddView({0, 0, 8, 8}, OverlayColor{1, 0, 0, 1});
    glViewport(3, 4, 5, 6);
    glDisable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth, kHeight);
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 6);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
}

// The engine caches its texture bindings per unit: a composite run while
// another unit is active must leave every unit's texture where it was (unit
// 0 used to get the active unit's texture, so a scene whose materials sample
// unit 0 drew black once a tile showed).
TEST_F(OverlayCompositorTest, TheCallersTexturesStayOnTheirUnitsWhateverUnitIsActive)
{
    AddView({0, 0, 8, 8}, OverlayColor{1, 0, 0, 1});
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, textures[1]) << "the active unit";
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, textures[0]) << "unit 0, where the composite binds its own";
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(2, textures);
}

// Tiles in opposite corners are composited as two parts: the screen between
// them is neither uploaded nor blended.
TEST_F(OverlayCompositorTest, TilesInOppositeCornersAreCompositedAsTwoParts)
{
    AddView({0, 0, 8, 6}, OverlayColor{1, 0, 0, 1});
    AddView({24, 18, 8, 6}, OverlayColor{0, 1, 0, 1});
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    const OverlayRegion& parts = compositor.drawnRegion();
    ASSERT_EQ(2, parts.count());
    EXPECT_EQ(2 * 8 * 6, parts.area()) << "canvas pixels, not the 32 x 24 between the corners";
    ExpectNear(At(1, 1), {255, 0, 0}, "the top left tile");
    ExpectNear(At(30, 22), {0, 255, 0}, "the bottom right tile");
    ExpectNear(At(16, 12), {0, 0, 255}, "the frame between them");
}

// The edge of a part is filtered with the pixels around it when stretched:
// those come from the canvas of this frame (clear), not from what an
// earlier frame left in the texture there.
TEST_F(OverlayCompositorTest, APartsEdgeBlendsWithTheClearCanvasNotAnEarlierFrame)
{
    auto big = AddView({8, 0, 16, 12}, OverlayColor{1, 0, 0, 1});
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    big->setHidden(true);
    AddView({0, 0, 8, 6}, OverlayColor{0, 1, 0, 1});
    Fill(0, 0, 255);
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    const std::array<int, 3> edge = At(7.9, 3);
    EXPECT_NEAR(0, edge[0], 2) << "no red from the hidden view beside it";
    EXPECT_GT(edge[1], 150);
}

// A page over the whole screen at the framebuffer's size: its pixels are the
// framebuffer's, byte for byte; a view with rounded corners in the same
// frame still lets the frame show through where its corners are cut.
TEST_F(OverlayCompositorTest, AtTheFramebuffersSizeOpaquePartsAreCopiedAndTheRestBlended)
{
    app.setScreen(kWidth, kHeight, 1);
    window->setFrame({0, 0, (double)kWidth, (double)kHeight});
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            rgba.insert(rgba.end(), {(uint8_t)(x * 4), (uint8_t)(y * 5), (uint8_t)(x * y), 255});
    auto page = std::make_shared<OverlayImageView>(OverlayImage::FromRGBA(rgba.data(), kWidth, kHeight));
    page->setFrame({0, 0, (double)kWidth, (double)kHeight});
    window->addSubview(page);
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    int differing = 0;
    std::vector<uint8_t> read((size_t)kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differing += memcmp(&read[((size_t)(kHeight - 1 - y) * kWidth + x) * 4], &rgba[((size_t)y * kWidth + x) * 4], 4) != 0;
    EXPECT_EQ(0, differing);

    page->setHidden(true);
    auto rounded = OverlayView::Make(OverlayRect{8, 8, 32, 24});
    rounded->setBackgroundColor(OverlayColor{1, 0, 0, 1});
    rounded->setCornerRadius(10);
    window->addSubview(rounded);
    Fill(0, 0, 255);
    ASSERT_TRUE(compositor.Composite(kWidth, kHeight));
    uint8_t corner[4] = {}, middle[4] = {};
    glReadPixels(8, kHeight - 1 - 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    glReadPixels(24, kHeight - 1 - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
    EXPECT_EQ(255, corner[2]) << "the frame shows at the cut corner";
    EXPECT_EQ(0, corner[0]);
    EXPECT_EQ(255, middle[0]);
    EXPECT_EQ(0, middle[2]);
}
