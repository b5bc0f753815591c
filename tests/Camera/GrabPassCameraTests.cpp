// What a grab pass learns from the rendering camera: its pixel rectangle and
// whether it renders in HDR.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/GrabPass.h"
#include "tests/Camera/CameraTestSupport.h"
#include "tests/Support/TestObjects.h"

// Makes a camera current in the registry, then asks GetGrabPassCamera for its rectangle and colour
// format under several HDR settings. The HDR format is expected only when both the camera and the
// tier settings allow it. The rectangle must stay the same throughout.
TEST_F(CameraTest, GrabPassesAskTheCurrentCameraForItsRectangleAndFormat)
{
    GraphicsSettings* settings = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
    settings->Reset();
    Camera* camera = MakeCamera("Eye");
    // The right half at half height: x and width 0.5 become 512 pixels and height 0.5 becomes 384,
    // from a 1024 by 768 target.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 0.5f));
    GetCameraRegistry().SetCurrentCamera(camera);

    struct Case
    {
        bool cameraHDR, tierHDR;
        int format;
    };
    const Case cases[] = {{false, false, kRTFormatDefault}, {true, false, kRTFormatDefault}, {true, true, kRTFormatDefaultHDR}};
    for (const Case& c : cases)
    {
        camera->SetHDR(c.cameraHDR);
        // Sets all three tiers alike, so the result does not depend on which one is active.
        for (int tier = 0; tier < 3; ++tier)
            settings->GetTierSettings(tier).useHDR = c.tierHDR;
        GrabPassCamera grab;
        ASSERT_TRUE(GetGrabPassCamera(grab));
        EXPECT_EQ(c.format, grab.colorFormat) << c.cameraHDR << c.tierHDR;
        EXPECT_EQ(512, grab.pixelRect.x);
        EXPECT_EQ(512, grab.pixelRect.width);
        EXPECT_EQ(384, grab.pixelRect.height);
        EXPECT_EQ(grab.pixelRect.x, grab.renderRect.x);
        EXPECT_FALSE(grab.dynamicResolution);
    }
    // Keeps the registry from still naming this test's camera afterwards.
    GetCameraRegistry().SetCurrentCamera(nullptr);
}
