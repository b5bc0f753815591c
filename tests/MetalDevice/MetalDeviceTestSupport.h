#pragma once
// A Metal device over the layer with a small shell of the test's own: a
// drawable layer for the back buffer, a depth surface, and hooks that
// present the drawable on the device's command buffer.

#include <gtest/gtest.h>

#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

class MetalDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the device (with the layer's default device of that config).
    void MakeDevice(const Metal::DeviceConfig& config = Metal::DeviceConfig());
    void DestroyDevice();
    // A colour render surface of the engine's RGBA8 format (and its id).
    RenderSurfaceBase* NewColorSurface(int width, int height, int samples = 1, uint32_t flags = 0);
    RenderSurfaceBase* NewDepthSurface(int width, int height, int format = 2);
    void SetTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // Bytes of a surface's main (or resolve) texture, rows top first.
    std::vector<uint8_t> ReadTexture(Metal::Texture* texture, uint32_t level = 0);

    GfxDeviceMetal* device = nullptr;
    int64_t liveBefore = 0;
};

// The test shell: its layer, back-buffer surfaces and presentation count.
Metal::Layer* GetTestShellLayer();
extern int g_TestShellPresents;
