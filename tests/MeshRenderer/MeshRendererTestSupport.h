#pragma once
// The object model with the mesh, material and renderer classes; game
// objects with a mesh filter and renderer; and, for pixel tests, the OpenGL
// ES device drawing into a 32 x 32 target whose pixels map onto an
// orthographic 0..32 square, with the built-in shaders the data tool built.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"

class GfxDeviceGLES;
class Material;
struct RenderSurfaceBase;
class Shader;

// "<message>:<game object name>" entries of the probe component.
std::vector<std::string>& MeshRendererJournal();

class MeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Classes a derived fixture needs beside these.
    virtual void RegisterExtraClasses() {}

    // A mesh of the positions (x, y, z per vertex) with one submesh per
    // entry (topology, indices) and recalculated bounds.
    Mesh* MakeMesh(const std::vector<float>& positions, const std::vector<std::pair<int, std::vector<uint32_t>>>& subMeshes);
    // An active game object with a transform, then the named components.
    GameObject* MakeObject(const char* name, const std::vector<const char*>& components);
};

class MeshRendererDrawTest : public MeshRendererTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A built-in shader by name (the "velmo default resources" and
    // "Resources/velmo_builtin_extra" files the data tool built).
    Shader* BuiltinShader(const char* name);
    Material* ColorMaterial(float r, float g, float b);
    void Clear();
    // RGBA of the pixel (x, y from the bottom left).
    std::vector<int> Pixel(int x, int y);

    // The context level the device is made at (a fixture may ask for more
    // before SetUp).
    int deviceLevel = kGLContextLevelES30;
    GfxDeviceGLES* device = nullptr;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
};
