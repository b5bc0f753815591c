// A display connection's OpenGL ES surface on a real headless context: what
// each surface request rebuilds, the engine surfaces wrapped around it, and
// the resolved image read back at present. The test stands in for the
// engine's surface functions (plain records, counted) and for its rendering
// (a clear of the framebuffer the engine renders into).
#include "Classes/RenderingAPI.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/RenderSurface.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
    std::set<RenderSurfaceBase*> gLive;
    int gWraps = 0;

    RenderSurfaceBase* NewSurface(RenderSurfaceBase* existing, bool color, const RenderSurfaceDescription& d)
    {
        RenderSurfaceBase* s = existing != nullptr ? existing : new RenderSurfaceBase();
        s->width = (int32_t)d.width;
        s->height = (int32_t)d.height;
        s->samples = (int32_t)d.samples;
        s->isColor = color;
        gLive.insert(s);
        return s;
    }

    RenderSurfaceBase* CreateSystemColor(RenderSurfaceBase* existing, bool color, uint32_t, uint32_t, uint32_t,
                                         const RenderSurfaceDescription& d)
    {
        if (color && existing != nullptr)
            ++gWraps; // the engine colour surface is re-wrapped once per rebuild
        return NewSurface(existing, color, d);
    }

    void Destroy(RenderSurfaceBase* s)
    {
        gLive.erase(s);
        delete s;
    }

    // Each case runs on a context of the API given.
    class DisplaySurfaceTest : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override
        {
            const int codes[] = {GetParam()};
            ASSERT_EQ(GetParam(), Shell::SelectRenderingAPI(codes, 1));
            EngineSurfaceFunctions engine;
            engine.createSystemColorSurface = CreateSystemColor;
            engine.createOrResetRenderSurface = NewSurface;
            engine.destroyRenderSurface = Destroy;
            SetEngineSurfaceFunctions(engine);
            InitRenderingGLES();
            gWraps = 0;
        }
        void TearDown() override
        {
            SetEngineSurfaceFunctions(EngineSurfaceFunctions());
            Shell::ReleaseRenderingAPI();
        }

        static RenderingSurfaceParams Params(int samples, int width, int height, bool noDepth)
        {
            return RenderingSurfaceParams{samples, width, height, 0, 0, 0, noDepth ? 1 : 0, 0};
        }

        // The engine's rendering: a clear of the framebuffer it renders into.
        static void RenderClear(VelmoDisplaySurfaceGLES* s, float r, float g, float b)
        {
            ScopedEAGLContextSwitch scope(s->surfaceContext);
            const GLuint target = GLESEngineFramebuffer(s);
            glBindFramebuffer(GL_FRAMEBUFFER, target);
            ASSERT_EQ((GLenum)GL_FRAMEBUFFER_COMPLETE, glCheckFramebufferStatus(GL_FRAMEBUFFER));
            glViewport(0, 0, s->renderWidth, s->renderHeight);
            glClearColor(r, g, b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
    };
}

TEST_P(DisplaySurfaceTest, RequestsRebuildOnlyWhatChangedAndWrapNoLeaks)
{
    ShellScreen screen = {64, 48, 1.0};
    VelmoView view(64, 48, 1.0, nullptr);
    {
        DisplayConnection connection(&screen);
        connection.CreateWithWindow(nullptr, &view);

        // Display size: the engine renders straight into the display framebuffer.
        connection.RecreateSurface(Params(0, -1, -1, false));
        VelmoDisplaySurfaceGLES* s = connection.surfaceGLES();
        ASSERT_NE(nullptr, s);
        EXPECT_NE(0u, s->displayFramebuffer);
        EXPECT_EQ(0u, s->targetFramebuffer);
        EXPECT_EQ(0u, s->msaaFramebuffer);
        EXPECT_NE(0u, s->depthRenderbuffer);
        EXPECT_EQ(nullptr, s->systemColorBuffer);
        EXPECT_EQ(64u, s->renderWidth);
        const int wrapsAfterFirst = gWraps;

        // The same request again rebuilds nothing.
        connection.RecreateSurface(Params(0, -1, -1, false));
        EXPECT_EQ(wrapsAfterFirst, gWraps);

        // A smaller rendering size with 4 samples: off-screen target and,
        // where multisampling is supported, a multisampled framebuffer (the
        // count reads 0 elsewhere); the display buffer stays.
        const uint32_t displayRenderbuffer = s->displayColorRenderbuffer;
        connection.RecreateSurface(Params(4, 32, 24, false));
        EXPECT_EQ(displayRenderbuffer, s->displayColorRenderbuffer);
        EXPECT_NE(0u, s->targetFramebuffer);
        EXPECT_EQ(supportsMultisampling, s->msaaFramebuffer != 0);
        EXPECT_EQ(supportsMultisampling ? 4 : 0, s->sampleCount);
        EXPECT_EQ(wrapsAfterFirst + 1, gWraps);
        ASSERT_NE(nullptr, s->systemColorBuffer);
        EXPECT_EQ(64, s->systemColorBuffer->width);
        EXPECT_EQ(supportsMultisampling, s->resolvedColorSurface != nullptr);

        // The resolved image is what a capture reads at present.
        RenderClear(s, 1.0f, 0.0f, 0.0f);
        s->captureRequested = true;
        connection.Present();
        EXPECT_TRUE(s->captureDone);
        ASSERT_EQ(32u * 24u * 4u, s->capturedPixels.size());
        EXPECT_EQ(255, s->capturedPixels[0]);
        EXPECT_EQ(0, s->capturedPixels[1]);
        EXPECT_EQ(255, s->capturedPixels[s->capturedPixels.size() - 4]);

        // Another rebuild destroys the system surfaces it replaces.
        connection.RecreateSurface(Params(1, 16, 12, true));
        EXPECT_EQ(0u, s->msaaFramebuffer);
        EXPECT_EQ(0u, s->depthRenderbuffer);
        EXPECT_EQ(nullptr, s->resolvedColorSurface);
        // engine colour and depth, system colour and depth
        EXPECT_EQ(4u, gLive.size());
    }
    EXPECT_TRUE(gLive.empty()) << "every engine surface is destroyed with the connection";
}

INSTANTIATE_TEST_SUITE_P(Apis, DisplaySurfaceTest, ::testing::Values((int)apiOpenGLES3, (int)apiOpenGLES2),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == apiOpenGLES3 ? "ES3" : "ES2"; });
