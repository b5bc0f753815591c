#pragma once
// The texture tests that need pixels: a headless OpenGL ES 3 device that
// textures upload to, the object model with persistence (so that files the
// data tool writes can be loaded), and reading a GPU texture level back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDeviceGLES;
struct GraphicsCaps;

class TextureGLTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // RGBA bytes of a level of the texture's GPU texture (2D, or one cube face).
    std::vector<uint8_t> ReadBack(TextureID id, int width, int height, int level = 0, int cubeFace = -1);
    // Loads every object of a file of the bundle's Data folder.
    bool LoadDataFile(const std::string& bundle, const char* name);

    GfxDeviceGLES* device = nullptr;
    std::string folder;
    std::string savedDirectory;
};

// Writes an RGBA image as a PNG file.
void WriteTestPNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);
// Largest difference of any channel between two RGBA images of one size.
int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
