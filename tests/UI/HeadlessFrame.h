#pragma once
// The engine's real OpenGL ES 3 device on a headless context with a small
// engine surface, for the text and UI pixel tests: frames drawn by the
// engine are read back as RGBA, and a test that fails leaves its frame as a
// PNG beside its test program in the build tree.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"

class GfxDeviceGLES;

struct FramePixel
{
    int r, g, b, a;
};

class HeadlessFrame
{
public:
    // False when the machine makes no OpenGL ES 3 context. The device becomes
    // the current one; the screen takes the surface's size.
    bool Start(int width, int height);
    // Releases the surfaces and the device (the current device is unset).
    void Stop();

    // Clears the back buffer to the colour (depth 1, stencil 0).
    void Begin(float r, float g, float b, float a = 1.0f);
    // Reads the back buffer into the frame.
    void ReadBack();
    FramePixel At(int x, int y) const;
    // Writes the frame as "<name>.png" beside the test program when the
    // current test has failed.
    void KeepIfFailed(const std::string& name) const;

    GfxDeviceGLES* device = nullptr;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

private:
    ShellSurfaceGLES m_Shell;
};
