// Canvases, canvas groups and canvas renderers from damaged stored forms.
// A scene of a root canvas (with a group) holding elements, a nested canvas
// and a renderer with a pop draw is written once; the first input byte picks
// the canvas, the group, the nested canvas or a renderer, the rest edits its
// stored form (fuzz/FuzzStoredForm.h). The bytes are read into the scene's
// component, which is checked and woken; the scene is then placed, gathered,
// batched and emitted as a frame does, twice (the second frame re-batches
// after a change).

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Support/TestObjects.h"

using namespace UI;

namespace
{
// At start-up a scene is built, the stored forms of four of its components are kept and the scene
// is destroyed. Each input then rebuilds the same scene and reads an edited copy of one form into
// the matching component. Pick maps a number to a component in both phases, so form and target
// agree in class. Write and Read share these flags, so the layout written is the layout expected.
const TransferInstructionFlags kFlags = kDontTransferHierarchyReferences;

// Non-owning pointers, good only until DestroyAllObjects. The nested canvas's own renderer is not
// kept here, so its form is never edited.
struct Scene
{
    Canvas* canvas;
    CanvasGroup* group;
    Canvas* nested;
    CanvasRenderer* renderer;
    Camera* camera;
};

// Indexed by the same number as Pick, 0 to 3. Filled once at start-up, then only copied from.
std::vector<dynamic_array<UInt8>*> s_Forms;

// The object is parented before the classes are added, so each component joins an object already
// in its place in the hierarchy. A null parent leaves it a root.
GameObject* Child(const char* name, GameObject* parent, std::initializer_list<const char*> classes)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"RectTransform"});
    if (parent)
        static_cast<Transform*>(go->QueryTransform())->SetParent(static_cast<Transform*>(parent->QueryTransform()), 0);
    for (const char* c : classes)
        AddComponentByName(*go, c, nullptr);
    return go;
}

// Triangles 0-1-2 and 2-3-0 share the diagonal of a 10 by 10 square whose lowest corner is (x, y).
// Each submesh repeats the same six indices, so Quad(0, 0, 2) holds one square twice, once for
// each material slot.
Mesh* Quad(float x, float y, int subMeshes)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    const Vector3f p[4] = {Vector3f(x, y, 0), Vector3f(x, y + 10, 0), Vector3f(x + 10, y + 10, 0), Vector3f(x + 10, y, 0)};
    mesh->SetVertices(p, 4);
    mesh->SetSubMeshCount(subMeshes, false);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    for (int s = 0; s < subMeshes; ++s)
        mesh->SetIndices(indices, 6, s, kMeshTopologyTriangles, Mesh::kIndices16Bit, 0);
    mesh->RecalculateBounds();
    return mesh;
}

Scene MakeScene()
{
    Scene scene;
    GameObject* cam = CreateGameObjectWithComponents("Cam", {"Transform", "Camera"});
    scene.camera = cam->QueryComponent<Camera>();
    GameObject* root = Child("Root", nullptr, {"Canvas", "CanvasGroup"});
    scene.canvas = root->QueryComponent<Canvas>();
    scene.canvas->SetRenderMode(kRenderModeScreenSpaceCamera);
    scene.canvas->SetCamera(scene.camera);
    scene.group = root->QueryComponent<CanvasGroup>();
    scene.group->SetAlpha(0.5f);
    Material* material = Material::CreateMaterial(nullptr, 0);
    GameObject* element = Child("Element", root, {"CanvasRenderer"});
    scene.renderer = element->QueryComponent<CanvasRenderer>();
    scene.renderer->SetMesh(Quad(0, 0, 2));
    // Two slots match the quad's two submeshes; the count is set before the slots are filled.
    scene.renderer->SetMaterialCount(2);
    scene.renderer->SetMaterial(material, 0);
    scene.renderer->SetMaterial(material, 1);
    scene.renderer->SetHasPopInstruction(true);
    scene.renderer->SetPopMaterialCount(1);
    scene.renderer->SetPopMaterial(material, 0);
    scene.renderer->EnableRectClipping(Rectf(0, 0, 5, 5));
    GameObject* nested = Child("Nested", root, {"Canvas"});
    scene.nested = nested->QueryComponent<Canvas>();
    CanvasRenderer* inner = Child("Inner", nested, {"CanvasRenderer"})->QueryComponent<CanvasRenderer>();
    inner->SetMesh(Quad(5, 5, 1));
    inner->SetMaterialCount(1);
    inner->SetMaterial(material, 0);
    scene.nested->UpdateParentCanvas();
    return scene;
}

void Write(Object& object, dynamic_array<UInt8>& out)
{
    MemoryCacheWriter cacher(out);
    BinaryStreamWriter writer(kFlags);
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    // Ends the stream; out is to be read only after this call.
    writer.GetCachedWriter().CompleteWriting();
}

void Read(const dynamic_array<UInt8>& bytes, Object& object)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kFlags);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// The number must not be negative: -1 % 4 is -1 in C++ and would index before the array.
// Reordering the entries changes which component an input's first byte chooses.
Object* Pick(const Scene& scene, int which)
{
    Object* objects[] = {scene.canvas, scene.group, scene.nested, scene.renderer};
    return objects[which % 4];
}

void RunFrame(Scene& scene)
{
    PlaceScreenSpaceCanvases();
    PlaceCameraCanvases();
    UpdateCanvases();
    EmitCanvasesForCameras(std::vector<Camera*>{scene.camera});
    EmitCanvasesForCamera(*scene.camera);
    RenderOverlayCanvases(0);
    // Drops what this frame emitted, so the second frame does not start with the first one's
    // renderers.
    ClearIntermediateRenderers();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    Mesh::RegisterClass();
    RegisterTextureClasses();
    RegisterUIClasses();
    RegisterPseudoTypes();
    // Indices are assigned after all the registrations above; a class newly used by the scene has
    // to be registered before this line.
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    Scene scene = MakeScene();
    for (int i = 0; i < 4; ++i)
    {
        s_Forms.push_back(new dynamic_array<UInt8>(kMemTempAlloc));
        Write(*Pick(scene, i), *s_Forms.back());
    }
    DestroyAllObjects();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int which = data[0] % 4;
    // Editing a copy keeps one input's damage out of later ones. A first byte of 6 gives 6 % 4 =
    // 2, the nested canvas.
    dynamic_array<UInt8> bytes(*s_Forms[static_cast<size_t>(which)]);
    fuzzsupport::ApplyEdits(bytes, data + 1, size - 1);
    Scene scene = MakeScene();
    Object* target = Pick(scene, which);
    Read(bytes, *target);
    // Edited fields can hold unexpected values, so they are checked before waking acts on them.
    target->CheckConsistency();
    target->AwakeAfterLoad(kDefaultAwakeFromLoad);
    RunFrame(scene);
    // Colour and alpha change between the frames; this alpha also replaces whatever a damaged
    // group form left.
    scene.renderer->SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));
    scene.group->SetAlpha(0.75f);
    RunFrame(scene);
    DestroyAllObjects();
    return 0;
}
