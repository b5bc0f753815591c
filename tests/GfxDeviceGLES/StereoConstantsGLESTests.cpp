#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

TEST(StereoConstantsGLES, WritesCompareFirstAndRefusePastTheEnd)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    ConstantBufferSetGLES& set = device->GetConstantBuffers();
    float initial[272] = {};
    device->CreateStereoConstantBuffer(0, 77, sizeof(initial), initial);
    const int index = set.Find(ConstantBufferSetGLES::MakeKey(77, sizeof(initial)));
    ASSERT_GE(index, 0);
    set.SetBinding(index, 3);
    device->SetStereoConstants(2, false);
    EXPECT_EQ(0, set.GetEntry(index).dirty);

    // The same 16 bytes twice: changed once.
    const float vector[4] = {1, 2, 3, 4};
    device->UpdateStereoConstantVector(0, 32, vector);
    EXPECT_NE(0, set.GetEntry(index).dirty);
    device->SetStereoConstants(2, false);
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    device->UpdateStereoConstantVector(0, 32, vector);
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    float stored[4];
    std::memcpy(stored, set.GetEntry(index).data + 32, sizeof(stored));
    EXPECT_EQ(3.0f, stored[2]);

    // A matrix reaching past the 1088 bytes is refused with a log line; a
    // slot never created is ignored.
    const float matrix[16] = {5};
    {
        ConsoleOutputCapture console;
        device->UpdateStereoConstantMatrix(0, 1088 - 32, matrix);
        device->UpdateStereoConstantMatrix(5, 0, matrix);
        EXPECT_EQ(1, console.Count("write refused"));
    }
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    device->UpdateStereoConstantMatrix(0, 1088 - 64, matrix);
    EXPECT_NE(0, set.GetEntry(index).dirty);
    VELMO_DELETE(device, kMemGfxDevice);
}
