// 10,000 small sprite renderers of one sprite and one material drawn by a
// camera on the headless OpenGL ES 3 device, batched by the sprite render
// nodes. Beside it, in the same run, a raw OpenGL ES loop draws the same
// quads from one vertex buffer written each frame, in one draw call.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <GLES3/gl3.h>

#include <string>
#include <vector>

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
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/BuildSettings.h"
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
// Draws the same 10,000 quads through the engine's sprite path and through direct OpenGL ES calls,
// and reports draw calls and time per sprite for both. StartOnce creates the context, device,
// scene and camera a single time, and both benchmarks call it before anything else because they
// share s_Device and the registered camera. SpriteX and SpriteY place the engine's sprites and the
// raw quads alike. The raw path also renders one engine frame before timing, to learn which
// framebuffer to draw into. Each timed frame ends with a one-pixel read, so the drawing itself is
// measured and not only its submission.
const int kObjects = 10000;
// 100 x 100 sprites of a quarter unit, a quarter unit apart.
const int kColumns = 100;
const float kSpacing = 0.25f;
// Smaller than the spacing, which leaves a gap of 0.05 between neighbours, so no two sprites
// overlap.
const float kSpriteSize = 0.2f;
const int kSize = 256;

// Null until StartOnce has made a context current, so Finish and the frame loops may run only
// after it has returned true.
GfxDeviceGLES* s_Device = nullptr;
ShellSurfaceGLES s_Shell;
// Stays false when no context could be made. Later calls to StartOnce then report the same failure
// without trying again.
bool s_Ready = false;

float SpriteX(int i)
{
    // Shifting by half the column count centres the grid near the origin: column 0 is at -12.5 and
    // column 99 at 12.25.
    return (static_cast<float>(i % kColumns) - kColumns * 0.5f) * kSpacing;
}

float SpriteY(int i)
{
    // The integer division yields the row. Sprite 250 is in row 2, at (2 - 50) * 0.25 = -12.
    // Centring by kColumns relies on there being as many rows as columns, so kObjects has to
    // remain kColumns squared.
    return (static_cast<float>(i / kColumns) - kColumns * 0.5f) * kSpacing;
}

bool StartOnce()
{
    static bool started = false;
    if (started)
        return s_Ready;
    started = true;
    HeadlessGLContext* context = CreateHeadlessGLContext(3);
    // The context must be current on this thread before the device is initialised below, since
    // OpenGL ES calls act on the current context.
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
    BuildSettings::RegisterClass();
    RegisterMeshRendererClasses();
    RegisterSpriteClasses();
    RegisterPseudoTypes();
    // Indices are handed out after all the register calls above, so a class added to this scene
    // has to be registered before this point.
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();

    s_Device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    s_Device->Init(kGLContextLevelES30);
    s_Shell.api = 3;
    // Render and display sizes are equal. These fields are filled in first because the build calls
    // that follow take s_Shell as their description.
    s_Shell.renderWidth = s_Shell.displayWidth = kSize;
    s_Shell.renderHeight = s_Shell.displayHeight = kSize;
    s_Shell.sampleCount = 1;
    GLInterfaceGLES& api = s_Device->GetInterface();
    InitShellRenderingGLES(api, s_Shell);
    BuildShellDisplayFramebufferGLES(api, s_Shell);
    BuildShellTargetFramebuffersGLES(api, s_Shell);
    BuildShellDepthBufferGLES(api, s_Shell);
    WrapShellEngineSurfacesGLES(*s_Device, s_Shell);
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    GetScreenManager().SetScreenSize(kSize, kSize);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    InstallShaderPropertyLookups();
    CreateStaticMeshVertexFormats();

    // Dynamic batching on, as a player build enables it.
    BuildSettings* build =
        static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    build->enableDynamicBatching = true;
    SetGameManager(kBuildSettings, build);

    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(4, 4, 4, 0, 1, 1, 0);
    std::vector<ColorRGBA32> white(16, ColorRGBA32(255, 255, 255, 255));
    texture->SetPixels32(0, white.data(), 16);
    texture->Apply(false, false);
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The rectangle is 4 pixels wide and 4 / 0.2 = 20 pixels make one unit, so the sprite measures
    // 0.2 units. The pivot of 0.5 puts its centre at the transform position, which matches the raw
    // quads built as x and y plus or minus half the size.
    sprite->Initialize(texture, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 4.0f / kSpriteSize, Vector4f(0, 0, 0, 0), 0);
    sprite->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Shader* shader = MakeTestShader("Bench/Color", false);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0.5f, 0.8f, 1, 1));
    for (int i = 0; i < kObjects; ++i)
    {
        GameObject* go = CreateGameObjectWithComponents("S", {"Transform", "SpriteRenderer"});
        go->QueryComponent<Transform>()->SetPosition(Vector3f(SpriteX(i), SpriteY(i), 0.0f));
        SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>();
        // The slot count is set before slot 0 is assigned.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        renderer->SetSprite(sprite->GetInstanceID());
    }
    GameObject* camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
    camera->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
    Camera& view = *camera->QueryComponent<Camera>();
    view.SetClearFlags(kCameraClearSolidColor);
    view.SetOrthographic(true);
    // Half the view height is 100 * 0.25 / 2 + 1 = 13.5. The sprites reach from -12.6 to 12.35, so
    // the whole grid is in view.
    view.SetOrthographicSize(kColumns * kSpacing * 0.5f + 1.0f);
    // Set last, so it is true only when every step above has been passed.
    s_Ready = true;
    return true;
}

// Reading a pixel back into client memory makes the CPU wait until the drawing before it is
// complete. The value is ignored; without the read a frame could end with its work still queued.
void Finish()
{
    uint8_t pixel[4];
    s_Device->ReadPixels(0, 0, 1, 1, pixel);
}

void BM_SpriteFrame(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    int drawCalls = 0;
    for (auto _ : state)
    {
        s_Device->BeginFrame();
        // The counter is sampled around RenderCameras, so only the camera's own draws are counted.
        // The variable is overwritten in each pass and the last frame's figure is the one
        // reported.
        const int before = s_Device->GetFrameStats().drawCalls;
        GetCameraRegistry().RenderCameras(0);
        drawCalls = s_Device->GetFrameStats().drawCalls - before;
        Finish();
        s_Device->EndFrame();
        // Runs inside the timed loop, so the allocators' work at the end of a frame counts towards
        // the frame time.
        MemoryManager::OnFrameEnd(false);
    }
    state.counters["drawCalls"] = drawCalls;
    // The flags multiply kObjects by the iterations, divide by the elapsed seconds and invert the
    // result, which gives seconds per sprite. A 5 ms frame yields 5e-7, or 500 ns.
    state.counters["nsPerSprite"] = benchmark::Counter(static_cast<double>(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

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
    // Four corners of three floats for each quad, 120,000 floats, and below it six indices for
    // each quad, 60,000 in all.
    std::vector<float> vertices(static_cast<size_t>(kObjects) * 4 * 3);
    std::vector<uint16_t> indices(static_cast<size_t>(kObjects) * 6);
    GLuint vao = 0, buffers[2] = {0, 0};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
    // The element buffer binding is stored in the bound vertex array, so this has to follow
    // glBindVertexArray. Binding vao again in the loop brings it back, and the index upload there
    // depends on that.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glEnableVertexAttribArray(0);
    // Records the buffer now bound to GL_ARRAY_BUFFER as the source of attribute 0, so buffers[0]
    // must already be bound. A vertex is 12 bytes with no gaps.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    // The same 13.5 that the engine camera uses as its orthographic size, so both paths cover an
    // equal area of the target.
    const float half = kColumns * kSpacing * 0.5f + 1.0f;
    Matrix4x4f projection;
    projection.SetOrtho(-half, half, -half, half, 0.3f, 1000.0f);
    // The engine's back buffer target, as a camera frame leaves it bound.
    s_Device->BeginFrame();
    // One untimed engine frame leaves its target bound. The binding is queried before EndFrame,
    // which might change it.
    GetCameraRegistry().RenderCameras(0);
    GLint target = 0;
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
        glUniform4f(color, 0.5f, 0.8f, 1, 1);
        glBindVertexArray(vao);
        // GL_FALSE passes the matrix without transposing it, so GetPtr must supply the elements
        // column by column.
        glUniformMatrix4fv(viewProjection, 1, GL_FALSE, projection.GetPtr());
        Matrix4x4f identity(Matrix4x4f::kIdentity);
        // Sets the z translation. It moves the quads from z = 0 to -10, ten units in front of a
        // view that looks down negative z, as the engine camera stands ten units away. At 0 they
        // would be nearer than the near plane at 0.3 and be clipped.
        identity.Get(2, 3) = -10.0f;
        glUniformMatrix4fv(world, 1, GL_FALSE, identity.GetPtr());
        // The quads in world space, as a batch writes them each frame.
        const float h = kSpriteSize * 0.5f;
        for (int i = 0; i < kObjects; ++i)
        {
            const float x = SpriteX(i), y = SpriteY(i);
            // Each quad takes 12 floats, so quad 3 starts at element 36. Corners run anticlockwise
            // from the lower left.
            float* v = &vertices[static_cast<size_t>(i) * 12];
            v[0] = x - h, v[1] = y - h, v[2] = 0;
            v[3] = x + h, v[4] = y - h, v[5] = 0;
            v[6] = x + h, v[7] = y + h, v[8] = 0;
            v[9] = x - h, v[10] = y + h, v[11] = 0;
            uint16_t* q = &indices[static_cast<size_t>(i) * 6];
            // The first vertex of the quad. The last quad starts at 39996 and ends at 39999, so
            // the mask changes no value at this object count. The two triangles, 0 1 2 and 0 2 3,
            // share a diagonal.
            const uint16_t base = static_cast<uint16_t>((i * 4) & 0xFFFF);
            q[0] = base, q[1] = static_cast<uint16_t>(base + 1), q[2] = static_cast<uint16_t>(base + 2);
            q[3] = base, q[4] = static_cast<uint16_t>(base + 2), q[5] = static_cast<uint16_t>(base + 3);
        }
        // Unlike the element buffer, the GL_ARRAY_BUFFER binding is not restored by binding a
        // vertex array, so it is set here before the upload.
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        // Specifying the whole store anew lets the driver supply other memory instead of waiting
        // for an earlier draw that still uses the old contents.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_DYNAMIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                     GL_DYNAMIC_DRAW);
        // 16-bit indices reach 16,384 quads; 10,000 fit one draw.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        uint8_t pixel[4];
        // Ends the frame with the same blocking read as Finish, which keeps the two timings
        // comparable.
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    // A constant, as the loop above issues exactly one glDrawElements in each frame.
    state.counters["drawCalls"] = 1;
    state.counters["nsPerSprite"] = benchmark::Counter(static_cast<double>(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Unbinds the vertex array before the objects made for this run are deleted. The library may
    // enter this function more than once, and each entry creates its own set.
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
}
}

BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLESFrame)->Unit(benchmark::kMillisecond);

VELMO_BENCH_MAIN();
