/*
 * Gives UI tests a small running engine and short ways to build scenes in it. SetUp installs a
 * device if the fixture wants one, then starts the runtime with the classes the UI needs; TearDown
 * undoes this. The Make helpers build objects, canvases, quads, materials and textures, with
 * MakeElement joining a quad mesh and a material into one drawable element. After building or
 * changing a scene, a test calls Frame to have canvases placed and their batches built; it draws
 * nothing itself.
 */
#include "tests/UI/UITestSupport.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasUpdate.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

void UITest::SetUp()
{
    LogCapture::Begin();
    // A fixture that returns false must set its own device before calling this; the member then
    // stays null and TearDown leaves that device alone.
    if (StartDevice())
    {
        device = new TestGfxDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
    }
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        Behaviour::RegisterClass();
        RegisterCameraModuleClasses();
        Shader::RegisterClass();
        ScriptMapper::RegisterClass();
        Material::RegisterClass();
        Mesh::RegisterClass();
        RegisterTextureClasses();
        PlayerSettings::RegisterClass();
        TagManager::RegisterClass();
        UI::RegisterUIClasses();
    };
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    GetMessageHandler().Initialize();
    CreateGlobalPassContext();
    GetScreenManager().SetScreenSize(320, 240);
}

void UITest::TearDown()
{
    // The runtime stops while the device is still set; the device goes last.
    StopTestRuntime();
    DestroyGlobalPassContext();
    if (device)
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        delete device;
        device = nullptr;
    }
    LogCapture::End();
}

GameObject* UITest::MakeObject(const char* name, Transform* parent, std::initializer_list<const char*> components)
{
    GameObject* go = CreateGameObjectWithComponents(name, components);
    if (parent)
        static_cast<Transform*>(go->QueryTransform())->SetParent(parent, 0);
    return go;
}

Transform* UITest::TransformOf(Velmo::Component* component) const
{
    return static_cast<Transform*>(component->GetGameObject().QueryTransform());
}

UI::Canvas* UITest::MakeCanvas(const char* name, int renderMode, Transform* parent)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"RectTransform"});
    if (parent)
        static_cast<Transform*>(go->QueryTransform())->SetParent(parent, 0);
    // Added after parenting, so the canvas component starts out already under its parent.
    UI::Canvas* canvas = static_cast<UI::Canvas*>(AddComponents(*go, TypeOf<UI::Canvas>(), nullptr));
    canvas->SetRenderMode(renderMode);
    return canvas;
}

Mesh* UITest::MakeQuadMesh(const Rectf& r, float z, int subMeshes, ColorRGBA32 color)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    // Corners run bottom left, top left, top right, bottom right: Rectf(-10, -10, 20, 20) gives
    // (-10, -10), (-10, 10), (10, 10), (10, -10). The uvs below follow the same order, so the
    // texture spans the quad once, upright.
    const Vector3f positions[4] = {Vector3f(r.x, r.y, z), Vector3f(r.x, r.y + r.height, z), Vector3f(r.x + r.width, r.y + r.height, z),
                                   Vector3f(r.x + r.width, r.y, z)};
    const ColorRGBA32 colors[4] = {color, color, color, color};
    const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    mesh->SetVertices(positions, 4);
    mesh->SetColors32(colors, 4);
    mesh->SetUVs(0, uvs, 2, 4);
    mesh->SetSubMeshCount(subMeshes, false);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    // Every submesh gets the same six indices, so each one covers the whole quad; the count must
    // be set before the loop fills them.
    for (int s = 0; s < subMeshes; ++s)
        mesh->SetIndices(indices, 6, s, kMeshTopologyTriangles, Mesh::kIndices16Bit, 0);
    mesh->RecalculateBounds();
    return mesh;
}

UI::CanvasRenderer* UITest::MakeElement(const char* name, Transform* parent, const Rectf& rect, Material* material,
                                        Texture* texture, float z)
{
    GameObject* go = MakeObject(name, parent, {"RectTransform", "CanvasRenderer"});
    UI::CanvasRenderer* renderer = go->QueryComponent<UI::CanvasRenderer>();
    renderer->SetMesh(MakeQuadMesh(rect, z));
    // The slot has to exist before material 0 is assigned.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material, 0);
    // With a null texture the renderer's texture is simply never set.
    if (texture)
        renderer->SetTexture(texture);
    return renderer;
}

Material* UITest::MakeMaterial(Shader* shader)
{
    return Material::CreateMaterial(shader ? shader : Shader::GetDefault(), 0);
}

Texture2D* UITest::MakeTexture(ColorRGBA32 color, int format)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(4, 4, format, 0, 1, 1, 0);
    // Only format 4 is filled with the colour, as 4 * 4 = 16 pixels; for other formats the colour
    // argument has no effect.
    if (format == 4)
    {
        std::vector<ColorRGBA32> pixels(16, color);
        texture->SetPixels32(0, pixels.data(), 16);
    }
    texture->Apply(false, false);
    return texture;
}

void UITest::Frame()
{
    // Placement comes before the update so that batches are built from the canvases' current
    // transforms. The wait on each canvas lets a test read its batch data as soon as this returns.
    UI::PlaceScreenSpaceCanvases();
    UI::PlaceCameraCanvases();
    UI::UpdateCanvases();
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        for (UI::Canvas* canvas : manager->GetCanvases())
            UI::WaitForCanvasGeometry(*canvas);
}
