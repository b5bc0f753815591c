/*
 * Checks that the shell's query functions read the current player settings object and give false
 * or 0 while none is set.
 */
#include "MiscFixture.h"

#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Settings/PlayerSettings.h"

TEST_F(MiscTest, ShellQueriesReadThePlayerSettings)
{
    EXPECT_FALSE(GetDisableDepthAndStencilBuffers());
    EXPECT_EQ(0, GetAccelerometerFrequency());
    EXPECT_FALSE(IsLinearColorSpaceActive());

    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    // From here the queries find the object; the fields set afterwards show that they read it at
    // the time of the call.
    SetGameManager(kPlayerSettings, settings);
    settings->disableDepthAndStencilBuffers = true;
    settings->metalFramebufferOnly = true;
    settings->accelerometerFrequency = 60;
    EXPECT_TRUE(GetDisableDepthAndStencilBuffers());
    EXPECT_TRUE(GetMetalFramebufferOnly());
    EXPECT_EQ(60, GetAccelerometerFrequency());
}
