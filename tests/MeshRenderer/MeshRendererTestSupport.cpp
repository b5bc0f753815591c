/*
 * Sets up what the mesh renderer tests run in: an object runtime with the needed classes and, for
 * drawing tests, a device with a small colour and depth target. The drawing SetUp makes the
 * device, runs the base SetUp, then adds surfaces, matrices and the built-in shader files;
 * TearDown stops the runtime while the device still exists and deletes the device last. MakeObject
 * puts a probe component on its objects, and the messages it hears go into one shared journal that
 * tests read and clear. A drawing test draws into the target and then checks it through Pixel.
 */
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"
#include "tests/Support/BuiltinResources.h"

namespace
{
const int kTargetSize = 32;

// Journals the messages the renderers' game objects receive.
class RendererProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(RendererProbe, Velmo::Component)
public:
    RendererProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
};

// The receiver comes untyped. The cast below holds because InitializeProbe registers this callback
// for the probe type alone.
void RecordMessage(void* receiver, int messageIndex, MessageData&)
{
    const MessageIdentifier* id = GetMessageHandler().GetIdentifier(messageIndex);
    // A filter change on an object named A is stored as "OnMeshFilterChanged:A"; an index without
    // an identifier gives "?" in place of the name.
    MeshRendererJournal().push_back(std::string(id ? id->name : "?") + ":" +
                                    static_cast<RendererProbe*>(receiver)->GetGameObject().GetName());
}

void InitializeProbe()
{
    // The elements of a braced list in a range-for must all deduce to one type, so the first is
    // cast to the base pointer type.
    for (const MessageIdentifier* m : {static_cast<const MessageIdentifier*>(&kMeshFilterChanged), &GetBecameVisibleMessage(),
                                       &GetBecameInvisibleMessage()})
        GetMessageHandler().SetMessageCallback(TypeOf<RendererProbe>(), *m, &RecordMessage, nullptr);
}

std::string BuiltinFolder()
{
    return BuiltinResourcesFolder(VELMO_DATA_TOOL, VELMO_BUILTIN_DIR);
}
}

TypeRecord RendererProbe::s_TypeRecord;
void RendererProbe::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<RendererProbe>("RendererProbe", "", 9101, 0);
    // Set before RegisterType, so that the registered description carries the callback that hooks
    // up the messages.
    desc.initCallback = &InitializeProbe;
    GetTypeRegistry().RegisterType(desc);
}

std::vector<std::string>& MeshRendererJournal()
{
    // One journal serves the whole process, so entries outlive a test until SetUp or the test
    // itself clears them.
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

void MeshRendererTest::SetUp()
{
    // Capture starts before the runtime and ends after it has stopped, so messages logged during
    // start-up and shutdown fall inside it.
    LogCapture::Begin();
    MeshRendererJournal().clear();
    TestRuntimeSetup setup;
    setup.persistence = true;
    setup.registerClasses = [this] {
        Behaviour::RegisterClass();
        RegisterCameraModuleClasses();
        Mesh::RegisterClass();
        RegisterTextureClasses();
        Shader::RegisterClass();
        ScriptMapper::RegisterClass();
        Material::RegisterClass();
        PlayerSettings::RegisterClass();
        RegisterMeshRendererClasses();
        RendererProbe::RegisterClass();
        // Virtual call: a derived fixture's classes are registered last, when those above are
        // already in place.
        RegisterExtraClasses();
    };
    StartTestRuntime(setup);
}

void MeshRendererTest::TearDown()
{
    StopTestRuntime();
    LogCapture::End();
}

Mesh* MeshRendererTest::MakeMesh(const std::vector<float>& positions,
                                 const std::vector<std::pair<int, std::vector<uint32_t>>>& subMeshes)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4)); // as a script's new mesh
    mesh->SetName("TestMesh");
    // Three floats make a vertex: 12 floats give 4 vertices. The cast below relies on Vector3f
    // being three packed floats.
    const uint32_t count = static_cast<uint32_t>(positions.size() / 3);
    mesh->SetVertices(reinterpret_cast<const Vector3f*>(positions.data()), count);
    // The count comes before the indices, because SetIndices addresses a submesh by its number.
    mesh->SetSubMeshCount(static_cast<int>(subMeshes.size()), false);
    for (size_t s = 0; s < subMeshes.size(); ++s)
        mesh->SetIndices(subMeshes[s].second.data(), static_cast<uint32_t>(subMeshes[s].second.size()), static_cast<int>(s),
                         subMeshes[s].first, 0, 0);
    mesh->RecalculateBounds();
    return mesh;
}

GameObject* MeshRendererTest::MakeObject(const char* name, const std::vector<const char*>& components)
{
    // The probe goes on before the named components, so it can already record messages sent while
    // those are added. The checks are EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "RendererProbe"});
    EXPECT_NE(nullptr, go);
    for (const char* component : components)
        EXPECT_NE(nullptr, AddComponentByName(*go, component, nullptr)) << component;
    return go;
}

// ---------------------------------------------------------------------------

void MeshRendererDrawTest::SetUp()
{
    // The skip returns from here with device still null, which is how TearDown knows that nothing
    // was set up.
    if (AcquireTestGLContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    device = MakeQuietDeviceGLES(deviceLevel);
    // What the device set-up decides once the device exists (the deferred
    // paths), before the shaders drop passes the device cannot run.
    UpdateCapsAfterDeviceCreation(*GetGraphicsCaps());
    SetRealGfxDevice(device);
    SetGfxDevice(device);
    // The base SetUp starts the runtime only now, with the device already current for the classes
    // it registers.
    MeshRendererTest::SetUp();
    InstallShaderPropertyLookups();
    CreateStaticMeshVertexFormats();

    color = device->CreateRenderColorSurface(device->CreateTextureID(), kTargetSize, kTargetSize, 1, 1, 2, 8, 0);
    depth = device->CreateRenderDepthSurface(TextureID(), kTargetSize, kTargetSize, 1, 1, 2, 2, 0);
    RenderTargetSetup targets;
    InitRenderTargetSetup(targets, color, depth);
    device->SetRenderTargets(targets);
    device->SetViewport(RectInt(0, 0, kTargetSize, kTargetSize));
    // The view after the projection: the view-projection product is made
    // when the view is set.
    Matrix4x4f projection;
    // The 0..32 range over 32 pixels makes one unit one pixel: an edge at x = 16 falls between
    // pixels 15 and 16.
    projection.SetOrtho(0, kTargetSize, 0, kTargetSize, -100, 100);
    device->SetProjectionMatrix(projection);
    // A camera's view: looking along +z from the origin.
    Matrix4x4f view(Matrix4x4f::kIdentity);
    // Only z is flipped: a point at z = 5 gets view z -5, in front of a camera that looks down its
    // own -z axis.
    view.Get(2, 2) = -1;
    device->SetViewMatrix(view);
    Clear();

    PersistentManager& pm = *GetPersistentManager();
    const std::string folder = BuiltinFolder();
    // Under the names that files of a bundle refer to them by.
    const char* const builtins[][2] = {{"library/velmo default resources", "/velmo default resources"},
                                       {"Resources/velmo_builtin_extra", "/Resources/velmo_builtin_extra"},
                                       {"resources/velmo_builtin_extra", "/Resources/velmo_builtin_extra"}};
    // The last two names differ only in the case of their first letter and lead to the same file,
    // so either spelling resolves.
    for (const auto& builtin : builtins)
        pm.SetPathRedirect(core::string(builtin[0]), core::string((folder + builtin[1]).c_str()));
    ASSERT_TRUE(pm.LoadWholeFile(core::string(builtins[0][0])));
    ASSERT_TRUE(pm.LoadWholeFile(core::string(builtins[1][0])));
    // Must follow the loads, since BuiltinShader searches only shaders that exist as objects.
    Shader::SetDefaultShader(BuiltinShader("Hidden/InternalErrorShader"));
}

void MeshRendererDrawTest::TearDown()
{
    // After a skip the base SetUp never ran, so the base TearDown must not run either.
    if (device == nullptr)
        return;
    Shader::UnloadDefaultShaders();
    MeshRendererTest::TearDown();
    ClearStaticMeshVertexFormats();
    GetMeshVertexFormatManager().Clear();
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
}

Shader* MeshRendererDrawTest::BuiltinShader(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Shader>(), objects);
    // Names are compared as strings, since comparing the char pointers would only compare
    // addresses. Without a match the test is marked failed and null is returned.
    for (Object* o : objects)
        if (std::string(static_cast<Shader*>(o)->GetName()) == name)
            return static_cast<Shader*>(o);
    ADD_FAILURE() << "no built-in shader " << name;
    return nullptr;
}

Material* MeshRendererDrawTest::ColorMaterial(float r, float g, float b)
{
    Material* material = Material::CreateMaterial(BuiltinShader("Unlit/Color"), 0);
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(r, g, b, 1));
    return material;
}

void MeshRendererDrawTest::Clear()
{
    // Alpha is 1, so an undrawn pixel reads back as 0, 0, 0, 255.
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
}

std::vector<int> MeshRendererDrawTest::Pixel(int x, int y)
{
    // The filler shows up a read that writes nothing: it would give 85 in each channel, not a
    // black that passes for background.
    std::vector<uint8_t> pixels(kTargetSize * kTargetSize * 4, 0x55);
    EXPECT_TRUE(device->ReadPixels(0, 0, kTargetSize, kTargetSize, pixels.data()));
    // Four bytes per pixel, row by row: pixel (3, 3) starts at byte (3 * 32 + 3) * 4 = 396.
    const uint8_t* p = &pixels[static_cast<size_t>((y * kTargetSize + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}
