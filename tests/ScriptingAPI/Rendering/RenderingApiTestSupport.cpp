/*
 * Builds a whole rendering environment for each test and takes it down again. SetUp starts the
 * bindings runtime, makes an OpenGL ES device, binds a small colour and depth target, and loads
 * the built-in resource files from which the shader lookups draw. Tests then make objects, draw,
 * and read the result back through Pixel and ExpectPixel. The order matters: the device exists
 * before shaders load, and TearDown releases everything that needs the device before deleting it.
 * A null device marks a fixture that was never set up.
 */
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/BuiltinResources.h"

namespace
{
// One size serves the surfaces, viewport, projection, screen size and the readback's row stride,
// so they stay in step. Tests that write 32 or pixel positions directly depend on it as well.
const int kTargetSize = 32;

std::string BuiltinFolder()
{
    return BuiltinResourcesFolder(VELMO_DATA_TOOL, VELMO_BUILTIN_DIR);
}
} // namespace

// SetUp calls this virtually while the runtime starts, so a derived fixture can add its own
// classes by overriding it and calling this version first.
void RenderingApiTest::RegisterClasses()
{
    BindingsScriptedObjectTest::RegisterClasses();
    RegisterCameraModuleClasses();
    Mesh::RegisterClass();
    RegisterTextureClasses();
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    PlayerSettings::RegisterClass();
    RegisterMeshRendererClasses();
    RegisterSpriteClasses();
    TrailRenderer::RegisterClass();
    LineRenderer::RegisterClass();
}

void RenderingApiTest::SetUp()
{
    // The skip returns before the device is made, so device stays null, which is what TearDown
    // checks.
    if (AcquireTestGLContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    StartBindingsRuntime();
    RegisterRenderingInternalCalls();
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    device = MakeQuietDeviceGLES(kGLContextLevelES30);
    SetRealGfxDevice(device);
    SetGfxDevice(device);

    ResetPlayerLoopState();
    TestRuntimeSetup setup;
    setup.persistence = true;
    // Capturing this keeps both calls virtual, so the overrides of the derived fixture run at
    // these points of the start-up.
    setup.registerClasses = [this] { RegisterClasses(); };
    setup.afterTypesIndexed = [this] { AfterTypesIndexed(); };
    StartTestRuntime(setup);
    RegisterGameObjectUtilityHooks();
    InstallScriptingObjectHooks();
    InstallShaderPropertyLookups();
    CreateStaticMeshVertexFormats();
    GetScreenManager().SetScreenSize(kTargetSize, kTargetSize);

    color = device->CreateRenderColorSurface(device->CreateTextureID(), kTargetSize, kTargetSize, 1, 1, 2, 8, 0);
    depth = device->CreateRenderDepthSurface(TextureID(), kTargetSize, kTargetSize, 1, 1, 2, 2, 0);
    RenderTargetSetup targets;
    InitRenderTargetSetup(targets, color, depth);
    device->SetRenderTargets(targets);
    device->SetViewport(RectInt(0, 0, kTargetSize, kTargetSize));
    Matrix4x4f projection;
    // One world unit covers one pixel: a vertex at (8, 16) lands on the corner of pixel (8, 16),
    // counted from the bottom left.
    projection.SetOrtho(0, kTargetSize, 0, kTargetSize, -100, 100);
    device->SetProjectionMatrix(projection);
    Matrix4x4f view(Matrix4x4f::kIdentity);
    // The view looks down negative z, so flipping the axis puts larger world z further away: z =
    // 10 becomes -10, well within the -100 to 100 range.
    view.Get(2, 2) = -1;
    device->SetViewMatrix(view);
    Clear();

    PersistentManager& pm = *GetPersistentManager();
    const std::string folder = BuiltinFolder();
    // Three names lead to two files. The last two differ only in the capital R, so either spelling
    // finds the same file.
    const char* const builtins[][2] = {{"library/velmo default resources", "/velmo default resources"},
                                       {"Resources/velmo_builtin_extra", "/Resources/velmo_builtin_extra"},
                                       {"resources/velmo_builtin_extra", "/Resources/velmo_builtin_extra"}};
    for (const auto& builtin : builtins)
        pm.SetPathRedirect(core::string(builtin[0]), core::string((folder + builtin[1]).c_str()));
    ASSERT_TRUE(pm.LoadWholeFile(core::string(builtins[0][0])));
    ASSERT_TRUE(pm.LoadWholeFile(core::string(builtins[1][0])));
    // Has to follow both loads, since BuiltinShader finds only shaders that are already in memory.
    Shader::SetDefaultShader(BuiltinShader("Hidden/InternalErrorShader"));
    WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll"});
    // Drops whatever the setup logged, so a test that inspects the log sees only its own messages.
    ClearCapturedLogs();
}

void RenderingApiTest::TearDown()
{
    if (device == nullptr)
        return;
    // Shaders, objects and vertex formats go while the device is still installed. The surfaces are
    // then destroyed through it, and both global pointers are cleared before the delete so that
    // neither is left dangling.
    Shader::UnloadDefaultShaders();
    BindingsScriptedObjectTest::TearDown();
    ClearStaticMeshVertexFormats();
    GetMeshVertexFormatManager().Clear();
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
    device = nullptr;
}

// The transform is always added, so callers list only the others, and an empty list gives a bare
// object. A component that cannot be added is reported by name and the rest are still tried.
GameObject* RenderingApiTest::MakeObject(const char* name, const std::vector<const char*>& components)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    EXPECT_NE(nullptr, go);
    for (const char* component : components)
        EXPECT_NE(nullptr, AddComponentByName(*go, component, nullptr)) << component;
    return go;
}

// Searches all loaded shaders and compares the text of the names. If none matches, the test is
// marked as failed and null is returned, so the caller goes on running.
Shader* RenderingApiTest::BuiltinShader(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Shader>(), objects);
    for (Object* o : objects)
        if (std::string(static_cast<Shader*>(o)->GetName()) == name)
            return static_cast<Shader*>(o);
    ADD_FAILURE() << "no built-in shader " << name;
    return nullptr;
}

VelmoEngine::Shader* RenderingApiTest::ManagedShader(const char* name)
{
    return reinterpret_cast<VelmoEngine::Shader*>(GetOrCreateManagedWrapper(BuiltinShader(name)));
}

void RenderingApiTest::Clear()
{
    // Alpha is 1, so an untouched pixel reads back as {0, 0, 0, 255}. Depth is cleared to the far
    // end, 1.
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
}

std::vector<int> RenderingApiTest::Pixel(int x, int y)
{
    // The buffer starts as 0x55 so that a readback that writes nothing shows up as 85 in each
    // channel and cannot pass for black.
    std::vector<uint8_t> pixels(kTargetSize * kTargetSize * 4, 0x55);
    EXPECT_TRUE(device->ReadPixels(0, 0, kTargetSize, kTargetSize, pixels.data()));
    // Rows run from the bottom with four bytes per pixel: (8, 16) starts at (16 * 32 + 8) * 4 =
    // 2080. Both coordinates must lie in 0 to 31.
    const uint8_t* p = &pixels[static_cast<size_t>((y * kTargetSize + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}

// Allows a difference of 1 per channel, since a value such as 0.5 * 255 = 127.5 may round either
// way. The size check protects the indexing of actual; expected must hold four values too. A
// failed size check leaves only this function, and the calling test continues.
void ExpectPixel(const std::vector<int>& expected, const std::vector<int>& actual, const char* where)
{
    ASSERT_EQ(4u, actual.size());
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[static_cast<size_t>(c)], actual[static_cast<size_t>(c)], 1) << where << " channel " << c;
}
