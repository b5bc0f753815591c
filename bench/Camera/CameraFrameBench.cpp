// A frame of 1,000 mesh renderers drawn by a camera on the headless OpenGL
// ES 3 device: culling, node extraction, the loop driver, the forward loop
// and the batch renderer, finished on the GPU. Beside it, in the same run,
// a raw OpenGL ES loop draws the same quads with one program and one
// vertex array, setting only the object matrix per draw. All renderers
// share one material.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <GLES3/gl3.h>

#include <string>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/ForwardShaderRenderLoop.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "bench/Support/RawColorProgram.h"
#include "tests/Camera/TestShaders.h"

namespace
{
// Times a full engine camera frame against a hand-written OpenGL ES loop that draws the same grid
// of quads into the same target. StartOnce builds the context, the engine, the graphics device and
// the scene once, and both benchmarks depend on it. The engine path goes through the camera
// registry between BeginFrame and EndFrame. The raw path first lets the engine render one frame to
// learn which framebuffer it leaves bound, and then issues its own calls. Both end each frame by
// reading one pixel back, so the GPU's work is inside the measured time.
const int kObjects = 1000;
const int kSize = 256;

GfxDeviceGLES* s_Device = nullptr;
ShellSurfaceGLES s_Shell;
bool s_Ready = false;

// The outcome is kept in s_Ready, which turns true at the very end. If the context cannot be made,
// the first call returns false with started already set, so later calls also return false without
// trying again, and each benchmark skips itself.
bool StartOnce()
{
    static bool started = false;
    if (started)
        return s_Ready;
    started = true;
    // The context must be current before the device is created, since the device and shell set-up
    // below make OpenGL ES calls, and those act on the calling thread's current context.
    HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
        return false;
    // The memory manager's allocators, as the player starts them: without
    // them every allocation goes to the start-up heap, whose pools are given
    // back when empty and faulted in again the next frame.
    MemoryManager::InitializeMainThread();
    ExecuteInitializations();
    InitializeJobSystem();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    Mesh::RegisterClass();
    RegisterTextureClasses();
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    PlayerSettings::RegisterClass();
    RegisterMeshRendererClasses();
    RegisterPseudoTypes();
    // All classes used by the scene are registered above this point, so that they are known when
    // the indices are assigned and when objects are later made by type or by class name.
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();

    s_Device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    s_Device->Init(kGLContextLevelES30);
    s_Shell.api = 3;
    // The render and display sizes, the screen manager and the raw loop's viewport all use kSize,
    // so both benchmarks cover the same 256 x 256 pixels.
    s_Shell.renderWidth = s_Shell.displayWidth = kSize;
    s_Shell.renderHeight = s_Shell.displayHeight = kSize;
    s_Shell.sampleCount = 1;
    GLInterfaceGLES& api = s_Device->GetInterface();
    InitShellRenderingGLES(api, s_Shell);
    BuildShellDisplayFramebufferGLES(api, s_Shell);
    BuildShellTargetFramebuffersGLES(api, s_Shell);
    BuildShellDepthBufferGLES(api, s_Shell);
    WrapShellEngineSurfacesGLES(*s_Device, s_Shell);
    // The device is installed before the mesh, shader and material below are made, so any of them
    // that asks for the current device finds this one.
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    GetScreenManager().SetScreenSize(kSize, kSize);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    InstallShaderPropertyLookups();
    CreateStaticMeshVertexFormats();

    // A unit quad; 1000 renderers in a 40 x 25 grid in front of the camera.
    Mesh* quad = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f vertices[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0)};
    quad->SetVertices(vertices, 4);
    quad->SetSubMeshCount(1, false);
    // Two triangles share the diagonal from corner 0 to corner 2. The raw loop uses the same
    // corners and the same order, so both sides submit six indices per object.
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    quad->SetIndices(indices, 6, 0, kMeshTopologyTriangles, 0, 0);
    quad->RecalculateBounds();
    Shader* shader = MakeTestShader("Bench/Color", false);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0.5f, 0.8f, 1, 1));
    for (int i = 0; i < kObjects; ++i)
    {
        GameObject* go = CreateGameObjectWithComponents("R", {"Transform", "MeshFilter", "MeshRenderer"});
        // The column is i % 40 and the row is the integer quotient i / 40. Object 41 is in column
        // 1 of row 1, at (-19, -11.5, 40). The whole grid runs from -20 to 19 across and from
        // -12.5 to 11.5 up.
        go->QueryComponent<Transform>()->SetPosition(Vector3f(-20.0f + (i % 40), -12.5f + (i / 40), 40.0f));
        go->QueryComponent<MeshFilter>()->SetSharedMesh(quad);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        // Each renderer refers to the one material by instance ID, and each filter above to the
        // one mesh, so the objects differ in their transforms alone.
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
    }
    GameObject* camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
    camera->QueryComponent<Camera>()->SetClearFlags(kCameraClearSolidColor);
    s_Ready = true;
    return true;
}

// Reading a pixel into client memory cannot return before the drawing that decides its value is
// done. Without it the frame time would cover little more than handing the commands to the driver.
void Finish()
{
    uint8_t pixel[4];
    s_Device->ReadPixels(0, 0, 1, 1, pixel);
}

void BM_CameraFrame(benchmark::State& state)
{
    if (!StartOnce())
    {
        // SkipWithError does not leave the function, so the return is needed to keep the code
        // below from running without a device.
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    ForwardRenderStats stats;
    for (auto _ : state)
    {
        s_Device->BeginFrame();
        // The counters are cleared before each frame and copied out after it, so the figures
        // reported at the end describe the last frame and not a total.
        GetForwardRenderStats() = ForwardRenderStats();
        GetCameraRegistry().RenderCameras(0);
        stats = GetForwardRenderStats();
        Finish();
        s_Device->EndFrame();
        // Called inside the timed loop, so the memory manager's work at the end of a frame counts
        // as part of the frame.
        MemoryManager::OnFrameEnd(false);
    }
    state.counters["draws"] = stats.draws;
    state.counters["setPasses"] = stats.setPasses;
    state.counters["mergedBatches"] = stats.mergedRuns;
}

// This also goes through StartOnce, because it needs the context, the framebuffers and an engine
// frame to find its target. The buffers and the vertex array are set up before the loop, so that a
// round holds per-frame state and draws, not uploads.
void BM_RawGLESFrame(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    RawColorProgram raw;
    if (!MakeRawColorProgram(raw))
    {
        state.SkipWithError("the raw program did not link");
        return;
    }
    const GLuint program = raw.program;
    const GLint world = raw.world, viewProjection = raw.viewProjection, color = raw.color;
    const float vertices[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GLuint vao = 0, buffers[2] = {0, 0};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    // The element buffer binding is stored in the vertex array bound above. That is why binding
    // the vertex array is enough in the loop, and why it must be bound before this call.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // A stride of 12 bytes is three floats. The null pointer is an offset of zero into the bound
    // array buffer, not an address.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    Matrix4x4f projection;
    // With a 60 degree view the half height at distance 40 is 40 * tan(30) = 23.1. The grid
    // reaches 20.5 sideways and 13 up or down with the quads' half size included, so none of the
    // objects falls outside the view.
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // The engine's back buffer target, as a camera frame leaves it bound.
    s_Device->BeginFrame();
    GetCameraRegistry().RenderCameras(0);
    GLint target = 0;
    // Asked for before EndFrame, while the binding is still the one the camera left. The name is
    // stored because each timed round binds it again.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    s_Device->EndFrame();
    for (auto _ : state)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        glViewport(0, 0, kSize, kSize);
        glClearColor(0.19f, 0.3f, 0.47f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(program);
        // glUniform calls write to the program in use, so this and the matrix uploads must follow
        // glUseProgram.
        glUniform4f(color, 0.5f, 0.8f, 1, 1);
        glBindVertexArray(vao);
        glUniformMatrix4fv(viewProjection, 1, GL_FALSE, projection.GetPtr());
        for (int i = 0; i < kObjects; ++i)
        {
            Matrix4x4f m(Matrix4x4f::kIdentity);
            m.Get(0, 3) = -20.0f + (i % 40);
            m.Get(1, 3) = -12.5f + (i / 40);
            // The depth is negative here, while the engine's objects sit at +40. There is no view
            // matrix in this loop, and an OpenGL projection looks down the negative z axis.
            m.Get(2, 3) = -40.0f;
            // The upload is repeated for each object, as it is the one thing that changes between
            // draws. Translation sits in the fourth column, and GL_FALSE passes the matrix on
            // without transposing it.
            glUniformMatrix4fv(world, 1, GL_FALSE, m.GetPtr());
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        uint8_t pixel[4];
        // The same one-pixel read as in Finish, so both benchmarks wait for the GPU in the same
        // way.
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
}
}

BENCHMARK(BM_CameraFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLESFrame)->Unit(benchmark::kMillisecond);

VELMO_BENCH_MAIN();
