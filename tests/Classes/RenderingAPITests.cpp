#include "Classes/RenderingAPI.h"

#include "Platform/EGL/HeadlessGLContext.h"

#include <gtest/gtest.h>

#include <vector>

// The build's list decides the fallback: without the Metal layer's default
// device (the player's --metal option) Metal cannot start, so
// the choice falls along the list to OpenGL ES 3, then 2.
TEST(RenderingAPI, ChoiceFallsAlongTheListAndNoneStartsGivesZero)
{
    struct Case
    {
        std::vector<int> codes;
        int expected;
    };
    const Case cases[] = {
        {{apiMetal, apiOpenGLES3, apiOpenGLES2}, apiOpenGLES3},
        {{apiMetal, apiOpenGLES2}, apiOpenGLES2},
        {{7, apiOpenGLES2, apiOpenGLES3}, apiOpenGLES2}, // unknown codes are skipped
        {{apiMetal}, apiNone},
        {{}, apiNone},
    };
    for (const Case& c : cases)
    {
        const int chosen = Shell::SelectRenderingAPI(c.codes.data(), (int)c.codes.size());
        EXPECT_EQ(c.expected, chosen);
        EXPECT_EQ(c.expected, Shell::VelmoSelectedRenderingAPI());
        if (c.expected == apiNone)
            EXPECT_EQ(nullptr, Shell::GetEAGLContext());
        else
            EXPECT_EQ(c.expected, GetHeadlessGLContextMajorVersion(Shell::GetEAGLContext()));
        Shell::ReleaseRenderingAPI();
    }
}
