/*
 * Brings up an ES 3 device that draws into a 32 x 32 colour and depth target, loads the two
 * built-in resource files, and gives tests shaders by name, a clear and pixel read-back. SetUp has
 * to get through before the helpers are of use, since they go through the device and search the
 * loaded objects. TearDown gives everything back, the device last. A device that is still null
 * means that no context was found and nothing else was set up.
 */
#include "tests/Sprites/SpriteDrawTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"
#include "tests/Support/BuiltinResources.h"

namespace
{
const int kTargetSize = 32;

std::string BuiltinFolder()
{
    return BuiltinResourcesFolder(VELMO_DATA_TOOL, VELMO_BUILTIN_DIR);
}
} // namespace

void SpriteDrawTest::SetUp()
{
    // GTEST_SKIP returns from SetUp, so neither the device nor the base fixture exists after it.
    if (AcquireTestGLContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    device = MakeQuietDeviceGLES(kGLContextLevelES30);
    // The device is installed before the base set-up runs and removed only after the base
    // tear-down.
    SetRealGfxDevice(device);
    SetGfxDevice(device);
    SpriteTest::SetUp();
    InstallShaderPropertyLookups();
    CreateStaticMeshVertexFormats();

    color = device->CreateRenderColorSurface(device->CreateTextureID(), kTargetSize, kTargetSize, 1, 1, 2, 8, 0);
    depth = device->CreateRenderDepthSurface(TextureID(), kTargetSize, kTargetSize, 1, 1, 2, 2, 0);
    RenderTargetSetup targets;
    InitRenderTargetSetup(targets, color, depth);
    device->SetRenderTargets(targets);
    device->SetViewport(RectInt(0, 0, kTargetSize, kTargetSize));
    Matrix4x4f projection;
    // One unit is one pixel: a sprite at (8, 8) starts at pixel (8, 8).
    projection.SetOrtho(0, kTargetSize, 0, kTargetSize, -100, 100);
    device->SetProjectionMatrix(projection);
    Matrix4x4f view(Matrix4x4f::kIdentity);
    // Negating z makes the view look along positive world z.
    view.Get(2, 2) = -1;
    device->SetViewMatrix(view);
    Clear();

    PersistentManager& pm = *GetPersistentManager();
    const std::string folder = BuiltinFolder();
    ASSERT_TRUE(pm.LoadWholeFile(core::string((folder + "/velmo default resources").c_str())));
    ASSERT_TRUE(pm.LoadWholeFile(core::string((folder + "/Resources/velmo_builtin_extra").c_str())));
    Shader::SetDefaultShader(BuiltinShader("Hidden/InternalErrorShader"));
}

void SpriteDrawTest::TearDown()
{
    // gtest calls TearDown after a skip too.
    if (device == nullptr)
        return;
    Shader::UnloadDefaultShaders();
    SpriteTest::TearDown();
    ClearStaticMeshVertexFormats();
    GetMeshVertexFormatManager().Clear();
    // The surfaces belong to the device, so they go before it does.
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
}

Shader* SpriteDrawTest::BuiltinShader(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Shader>(), objects);
    for (Object* o : objects)
        if (std::string(static_cast<Shader*>(o)->GetName()) == name)
            return static_cast<Shader*>(o);
    // The failure is not fatal: the caller goes on with null.
    ADD_FAILURE() << "no built-in shader " << name;
    return nullptr;
}

Material* SpriteDrawTest::SpriteMaterial()
{
    return Material::CreateMaterial(BuiltinShader("Sprites/Default"), 0);
}

void SpriteDrawTest::Clear()
{
    const float black[4] = {0, 0, 0, 1};
    // Alpha 1 makes an untouched pixel read 0, 0, 0, 255, and stencil 0 is where masks start
    // counting.
    device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, black, 1.0f, 0);
}

std::vector<int> SpriteDrawTest::Pixel(int x, int y)
{
    // The filler shows a read that wrote nothing as 85 per channel, not as black.
    std::vector<uint8_t> pixels(kTargetSize * kTargetSize * 4, 0x55);
    EXPECT_TRUE(device->ReadPixels(0, 0, kTargetSize, kTargetSize, pixels.data()));
    // Rows run from the bottom: pixel (10, 16) starts at byte (16 * 32 + 10) * 4 = 2088.
    const uint8_t* p = &pixels[static_cast<size_t>((y * kTargetSize + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}
