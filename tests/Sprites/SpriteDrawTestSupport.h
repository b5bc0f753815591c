#pragma once
// Sprites drawn on the OpenGL ES device into a 32 x 32 target whose pixels
// map onto an orthographic 0..32 square, with the built-in shaders the data
// tool built.

#include <vector>

#include "tests/Sprites/SpriteTestSupport.h"

class GfxDeviceGLES;
class Material;
struct RenderSurfaceBase;
class Shader;

class SpriteDrawTest : public SpriteTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    Shader* BuiltinShader(const char* name);
    // A material of the built-in default sprite shader.
    Material* SpriteMaterial();
    void Clear();
    // RGBA of the pixel (x, y from the bottom left).
    std::vector<int> Pixel(int x, int y);

    GfxDeviceGLES* device = nullptr;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
};
