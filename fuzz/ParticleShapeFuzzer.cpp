// The particle modules' readers of other assets, fed damaged data: the shape
// tables built from a Mesh (its own checks after the load left to it), and
// the sheet's sprite records built from a Sprite and a Texture2D.
//
// A skinned mesh of two sub-meshes (triangles with normals and colours, and
// lines), a 16×16 texture and a sprite on it are written once. Byte 0 picks
// the path (bit 0: mesh or sprites) and its settings; the rest edits the
// stored form as the object fuzz targets do (a cut, then byte edits).
// - Mesh: the edited mesh is read and woken, then emitted from as a mesh, a
//   mesh renderer's or a skinned renderer's mesh (bits 1-2) with each
//   placement, the material index given by bits 3-5 (bit 6 uses it); then it
//   is changed, emitted from again, destroyed and emitted from once more.
// - Sprites: bit 1 picks whether the edits go to the texture (a sprite is
//   then made on the read texture) or to the sprite (its stored texture link
//   names the harness's texture); the sheet lists it beside an intact
//   sprite, the texture itself and nothing, and its records are built and
//   its frames evaluated.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
dynamic_array<UInt8>* s_Mesh = nullptr;
dynamic_array<UInt8>* s_Texture = nullptr;
dynamic_array<UInt8>* s_Sprite = nullptr;
Texture2D* s_SheetTexture = nullptr;
Sprite* s_IntactSprite = nullptr;
Transform* s_Bone = nullptr;

// Vertex counts past this make every table build slow, not wrong.
const uint32_t kVertexBudget = 1u << 16;

template<class T>
T* New()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

template<class T>
T* Read(const dynamic_array<UInt8>& bytes)
{
    T* object = New<T>();
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    object->AwakeAfterLoad(kDidLoadFromDisk);
    return object;
}

// Triangles with normals and colours in sub-mesh 0, lines in sub-mesh 1,
// every vertex on bone 0 of one bind pose.
Mesh* MakeMesh()
{
    Mesh* mesh = New<Mesh>();
    const Vector3f positions[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(2, 2, 1)};
    const Vector3f normals[5] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 1, 0)};
    const ColorRGBA32 colors[5] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                   ColorRGBA32(255, 255, 255, 128), ColorRGBA32(9, 9, 9, 9)};
    mesh->SetVertices(positions, 5);
    mesh->SetNormals(normals, 5);
    mesh->SetColors32(colors, 5);
    mesh->SetSubMeshCount(2, false);
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices(triangles, 6, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit, 0);
    const uint16_t lines[4] = {3, 4, 4, 0};
    mesh->SetIndices(lines, 4, 1, kMeshTopologyLines, Mesh::kIndices16Bit, 0);
    const Matrix4x4f pose(Matrix4x4f::kIdentity);
    mesh->SetBindposes(&pose, 1);
    BoneWeights4 weights[5];
    for (BoneWeights4& w : weights)
        w.weight[0] = 1.0f;
    mesh->SetBoneWeights(weights, 5);
    return mesh;
}

void WriteOriginals()
{
    Mesh* mesh = MakeMesh();
    s_Mesh = new dynamic_array<UInt8>(fuzzsupport::WriteStoredForm(*mesh));
    DestroyObject(mesh);

    // The texture and the intact sprite stay: stored sprites name them.
    s_SheetTexture = New<Texture2D>();
    s_SheetTexture->InitTexture(16, 16, 4, 0, 1, 1, 0);
    s_Texture = new dynamic_array<UInt8>(fuzzsupport::WriteStoredForm(*s_SheetTexture));
    s_IntactSprite = New<Sprite>();
    s_IntactSprite->Initialize(s_SheetTexture, Rectf(8, 8, 8, 4), Vector2f(0.5f, 0.5f), 16.0f, Vector4f(0, 0, 0, 0), 0);
    Sprite* sprite = New<Sprite>();
    sprite->Initialize(s_SheetTexture, Rectf(0, 0, 8, 8), Vector2f(0.25f, 0.75f), 16.0f, Vector4f(1, 1, 1, 1), 1);
    s_Sprite = new dynamic_array<UInt8>(fuzzsupport::WriteStoredForm(*sprite));
    DestroyObject(sprite);

    GameObject* bone = CreateGameObjectWithComponents("Bone", {"Transform"});
    s_Bone = bone->QueryComponent<Transform>();
    s_Bone->SetPosition(Vector3f(0, 3, 0));
}

dynamic_array<UInt8> Edited(const dynamic_array<UInt8>& original, const uint8_t* data, size_t size)
{
    dynamic_array<UInt8> bytes(original);
    fuzzsupport::ApplyEdits(bytes, data, size);
    return bytes;
}

ParticleSystem& MakeSystem(GameObject*& holder)
{
    holder = CreateGameObjectWithComponents("Fuzzed", {"Transform", "ParticleSystem"});
    ParticleSystem& system = *holder->QueryComponent<ParticleSystem>();
    system.GetSettings().autoRandomSeed = false;
    system.GetSettings().randomSeed = 7;
    ParticleModuleSet& m = system.GetModules();
    m.initial.maxNumParticles = 256;
    m.emission.rateOverTime.Reset(kCurveFixedValue, 40.0f);
    return system;
}

// The target renderer of a renderer kind, drawing the mesh.
GameObject* MakeTarget(ShapeModule& shape, Mesh* mesh)
{
    if (shape.type == kShapeMeshRenderer)
    {
        GameObject* go = CreateGameObjectWithComponents("Toy", {"Transform", "MeshRenderer"});
        MeshRenderer& renderer = *go->QueryComponent<MeshRenderer>();
        renderer.SetSharedMesh(mesh->GetInstanceID());
        shape.m_MeshRenderer = PPtr<MeshRenderer>(&renderer);
        return go;
    }
    if (shape.type == kShapeSkinnedMeshRenderer)
    {
        GameObject* go = CreateGameObjectWithComponents("Skin", {"Transform", "SkinnedMeshRenderer"});
        SkinnedMeshRenderer& renderer = *go->QueryComponent<SkinnedMeshRenderer>();
        renderer.SetMesh(mesh);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(s_Bone));
        renderer.SetBones(bones);
        shape.m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(&renderer);
        return go;
    }
    shape.m_Mesh = PPtr<Mesh>(mesh);
    return nullptr;
}

void FuzzMesh(uint8_t flags, const dynamic_array<UInt8>& bytes)
{
    Mesh* mesh = Read<Mesh>(bytes);
    if (mesh->GetVertexCount() > kVertexBudget)
    {
        DestroyObject(mesh);
        return;
    }
    GameObject* holder = nullptr;
    ParticleSystem& system = MakeSystem(holder);
    ShapeModule& shape = system.GetModules().shape;
    shape.enabled = true;
    const int kinds[4] = {kShapeMesh, kShapeMeshRenderer, kShapeSkinnedMeshRenderer, kShapeMesh};
    shape.type = kinds[(flags >> 1) & 3];
    shape.m_MeshMaterialIndex = (flags >> 3) & 7;
    shape.m_UseMeshMaterialIndex = (flags & 0x40) != 0;
    shape.m_MeshNormalOffset = 0.25f;
    GameObject* target = MakeTarget(shape, mesh);
    system.CheckConsistency();
    for (int placement : {kPlacementVertex, kPlacementEdge, kPlacementTriangle})
    {
        shape.placementMode = placement;
        system.Emit(33);
        system.Simulate(kSimulateRestart, 0.25f);
    }
    // A change reaches the tables; a destroyed mesh leaves nothing to emit from.
    if (mesh->GetVertexCount() > 0)
    {
        dynamic_array<Vector3f> positions(mesh->GetVertexCount(), Vector3f(1, 2, 3), kMemTempAlloc);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    }
    system.Emit(9);
    if (target != nullptr)
        DestroyGameObjectHierarchy(*target);
    DestroyObject(mesh);
    system.Emit(9);
    system.Simulate(0, 0.1f);
    DestroyGameObjectHierarchy(*holder);
}

void FuzzSprites(uint8_t flags, const dynamic_array<UInt8>& bytes)
{
    const bool editTexture = (flags & 2) != 0;
    Texture2D* texture = editTexture ? Read<Texture2D>(bytes) : nullptr;
    Sprite* sprite = nullptr;
    if (editTexture)
    {
        sprite = New<Sprite>();
        sprite->Initialize(texture, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 16.0f, Vector4f(0, 0, 0, 0), 0);
    }
    else
        sprite = Read<Sprite>(bytes);

    GameObject* holder = nullptr;
    ParticleSystem& system = MakeSystem(holder);
    ParticleSystemRenderer& renderer = *holder->QueryComponent<ParticleSystemRenderer>();
    UVModule& uv = system.GetModules().uv;
    uv.enabled = true;
    uv.mode = kUVModeSprites;
    uv.sprites.resize_initialized(4);
    const bool fuzzedFirst = (flags & 4) != 0;
    uv.sprites[fuzzedFirst ? 0 : 1].sprite = PPtr<Object>(sprite);
    uv.sprites[fuzzedFirst ? 1 : 0].sprite = PPtr<Object>(s_IntactSprite);
    uv.sprites[2].sprite = PPtr<Object>(s_SheetTexture);
    system.CheckConsistency();
    system.Simulate(kSimulateRestart, 1.0f);

    ParticleCameraData camera;
    camera.orthographic = true;
    camera.sizeScale = 10.0f;
    ParticleGeometryParams params;
    ParticleRendererSnapshot snapshot;
    renderer.FillGeometryParams(system, camera, params, snapshot);
    const ParticleArrays& ps = system.GetParticles();
    dynamic_array<float> frames((ps.GetParticleCount() + 3) & ~size_t(3), 0.0f, kMemTempAlloc);
    uv.EvaluateFrames(ps, frames.data(), ps.GetParticleCount());
    // Every frame names a record.
    const size_t records = uv.spriteRecords.size();
    for (float f : frames)
        if (records > 0)
            (void)uv.spriteRecords[std::min(size_t(std::max(f, 0.0f) * float(records)), records - 1)];
    DestroyGameObjectHierarchy(*holder);
    DestroyObject(sprite);
    if (texture != nullptr)
        DestroyObject(texture);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    NamedObject::RegisterClass();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    Mesh::RegisterClass();
    RegisterMeshRendererClasses();
    RegisterTextureClasses();
    PlayerSettings::RegisterClass();
    Sprite::RegisterClass();
    Shader::RegisterClass();
    Material::RegisterClass();
    TimeManager::RegisterClass();
    RegisterParticleSystemClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    WriteOriginals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    if ((flags & 1) == 0)
        FuzzMesh(flags, Edited(*s_Mesh, data + 1, size - 1));
    else
        FuzzSprites(flags, Edited((flags & 2) != 0 ? *s_Texture : *s_Sprite, data + 1, size - 1));
    return 0;
}
