#include "tests/Textures/TextureTestSupport.h"

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Textures/TestTexture.h"

void TextureTest::SetUp()
{
    LogCapture::Begin();
    savedCaps = *GetGraphicsCaps();
    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.npotSupport = 2;
    caps.maxTextureSize = 16384;
    ResetGfxDeviceIDCounters();
    device = VELMO_NEW(RecordingTextureDevice, kMemGfxDevice);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        NamedObject::RegisterClass();
        RegisterTextureClasses();
        TestTexture::RegisterClass();
        PlayerSettings::RegisterClass();
    };
    StartTestRuntime(setup);
    ResetTextureSettingsGlobals();
    SetMasterTextureLimit(0, false);
}

void TextureTest::TearDown()
{
    StopTestRuntime();
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
    *GetGraphicsCaps() = savedCaps;
    LogCapture::End();
}
