#pragma once
// The scripting API's rendering classes over the engine's: the bindings
// runtime with the rendering bound functions registered, the camera, mesh,
// material, texture and renderer classes, and the OpenGL ES device drawing
// into a 32 x 32 target whose pixels map onto an orthographic 0..32 square,
// with the built-in shaders the data tool built.

#include <string>
#include <vector>

#include "tests/ScriptingBindings/BindingsTestSupport.h"

class GfxDeviceGLES;
class Material;
struct RenderSurfaceBase;
class Shader;

namespace VelmoEngine
{
class Material;
class Shader;
}

class RenderingApiTest : public BindingsScriptedObjectTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    void RegisterClasses() override;

    // An active game object with a transform and the named components.
    GameObject* MakeObject(const char* name, const std::vector<const char*>& components);
    Shader* BuiltinShader(const char* name);
    VelmoEngine::Shader* ManagedShader(const char* name);
    void Clear();
    // RGBA of the pixel (x, y from the bottom left).
    std::vector<int> Pixel(int x, int y);

    GfxDeviceGLES* device = nullptr;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
};

void ExpectPixel(const std::vector<int>& expected, const std::vector<int>& actual, const char* where);
