// Particle systems and their renderers read from damaged bytes: a system
// with curves, a gradient, a sheet and shaped emission, and a renderer with
// custom vertex streams, are written once. The first input byte picks which
// of the two takes the edits (bit 0) and whether the bytes are read through
// the class's type tree or streamed (bit 1); the rest edits its bytes
// (overwrites at offsets and a cut, trailing bytes appended). Both are read
// into fresh components, made consistent, put on a game object (which wakes
// them), simulated for one second, and their vertex format built; then one
// billboard job and one mesh job write into memory sized as the geometry
// preparation sizes the device's chunks.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleBillboards.h"
#include "Runtime/ParticleSystem/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleMeshGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzSupport.h"

namespace
{
dynamic_array<UInt8>* s_System = nullptr;
dynamic_array<UInt8>* s_Renderer = nullptr;
Mesh* s_Mesh = nullptr;

// The game object's own link is left out: the fuzzed components are
// attached afterwards.
const TransferInstructionFlags kFlags = kDontTransferHierarchyReferences;
// The work of one input stays bounded: the stored particle limit is taken
// down to this many, and a second of simulation spans at most this many
// cycles (a long backlog steps a cycle at a time). Larger values are
// legitimate, only slow to fuzz.
const int32_t kParticleBudget = 2000;
const float kCycleBudget = 1000.0f;

template<class T>
T* New()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void Write(Object& object, dynamic_array<UInt8>& out)
{
    MemoryCacheWriter cacher(out);
    BinaryStreamWriter writer(kFlags);
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}

void Read(const dynamic_array<UInt8>& bytes, Object& object, bool throughTypeTree)
{
    MemoryCacheReader cacher(bytes);
    if (throughTypeTree)
    {
        TypeTree tree(kMemTempAlloc);
        GenerateObjectTypeTree(object, tree, kFlags);
        TypeTreeReader reader(kFlags, kMemBaseObject);
        reader.InitRead(tree.Root(), cacher, 0, bytes.size());
        object.VirtualRedirectTransfer(reader);
        reader.End();
        return;
    }
    BinaryStreamReader reader(kFlags);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// A readable triangle mesh with normals, tangents and texture coordinates.
Mesh* MakeMesh()
{
    Mesh* mesh = New<Mesh>();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const Vector4f tangents[4] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1)};
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetTangents(tangents, 4);
    mesh->SetUVs(0, uvs, 2, 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit, 0);
    return mesh;
}

// The seed system: curves, a gradient, a sheet, noise and a shaped burst, so
// that every block of the stored form carries data.
void ConfigureSystem(ParticleSystem& system)
{
    ParticleSystemSettings& settings = system.GetSettings();
    settings.autoRandomSeed = false;
    settings.randomSeed = 99;
    settings.looping = true;
    ParticleModuleSet& m = system.GetModules();
    m.initial.maxNumParticles = 500;
    m.emission.rateOverTime.Reset(kCurveFixedValue, 60.0f);
    m.size.enabled = true;
    m.size.curve.SetMode(kCurveScaledCurve);
    m.size.curve.EnsureMaxCurve().AddKey(Keyframe(0.5f, 0.25f));
    m.size.curve.UpdateOptimized();
    m.rotation.enabled = true;
    m.rotation.curve.Reset(kCurveRandomBetweenValues, 2.0f);
    m.color.enabled = true;
    m.color.gradient.SetMode(1);
    const Gradient::ColorKey colors[2] = {{ColorRGBAf(1, 0.5f, 0, 1), 0.0f}, {ColorRGBAf(0, 0.2f, 1, 1), 1.0f}};
    m.color.gradient.EnsureMaxGradient().SetColorKeys(colors, 2);
    m.uv.enabled = true;
    m.uv.tilesX = 2;
    m.uv.tilesY = 2;
    m.velocity.enabled = true;
    m.velocity.y.Reset(kCurveFixedValue, 1.5f);
    m.noise.enabled = true;
    m.clampVelocity.enabled = true;
    m.trail.enabled = true;
    m.customData.enabled = true;
}

void ConfigureRenderer(ParticleSystemRenderer& renderer)
{
    renderer.SetSortMode(1);
    renderer.SetUseCustomVertexStreams(true);
    const uint8_t streams[] = {kParticleStreamPosition, kParticleStreamNormal,   kParticleStreamColor,      kParticleStreamUV0,
                               kParticleStreamSheetBlend, kParticleStreamCentre, kParticleStreamSizeXYZ,   kParticleStreamSpinXYZ,
                               kParticleStreamVelocity, kParticleStreamAgeFraction, kParticleStreamData1XYZW, kParticleStreamNoiseTotalXYZ};
    renderer.SetVertexStreams(streams, sizeof(streams));
    renderer.SetMeshID(0, s_Mesh->GetInstanceID());
}

GameObject* MakeHolder() { return CreateGameObjectWithComponents("Fuzzed", {"Transform"}); }

void WriteOriginals()
{
    s_Mesh = MakeMesh();
    GameObject* go = CreateGameObjectWithComponents("Seed", {"Transform", "ParticleSystem"});
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    ParticleSystemRenderer& renderer = *go->QueryComponent<ParticleSystemRenderer>();
    ConfigureSystem(system);
    ConfigureRenderer(renderer);
    s_System = new dynamic_array<UInt8>(kMemTempAlloc);
    s_Renderer = new dynamic_array<UInt8>(kMemTempAlloc);
    Write(system, *s_System);
    Write(renderer, *s_Renderer);
    DestroyGameObjectHierarchy(*go);
}

// An orthographic camera looking down -z from above the emitter.
ParticleCameraData Camera()
{
    ParticleCameraData camera;
    camera.orthographic = true;
    camera.sizeScale = 10.0f;
    camera.worldToCamera.SetTranslate(Vector3f(0, 0, -10));
    return camera;
}

// One particle job of the renderer's current mode into memory of exactly the
// size the preparation reserves (billboards: four vertices a quad, rounded
// up to four particles; meshes: the totals of the mesh draw setup).
void RunJob(ParticleSystemRenderer& renderer, ParticleSystem& system)
{
    ParticleArrays& ps = system.GetParticles();
    if (ps.GetParticleCount() == 0)
        return;
    renderer.UpdateVertexFormat();
    ParticleGeometryJobData job = {};
    job.label = system.GetMemoryLabel();
    job.particles = &ps;
    job.modules = &system.GetModules();
    renderer.FillGeometryParams(system, Camera(), job.params, job.snapshot);
    const uint32_t stride = renderer.GetVertexStride();
    dynamic_array<UInt8> vertices(kMemTempAlloc);
    dynamic_array<UInt8> indices(kMemTempAlloc);
    GeometryJobDescriptor d = {};
    if (renderer.GetRenderMode() == kParticleRenderMesh)
    {
        if (!renderer.SetupMeshDraw(job.meshDraw, system) || job.meshDraw.meshCount == 0)
        {
            ReleaseParticleJobReferences(&job.meshDraw, nullptr, nullptr, job.label);
            return;
        }
        const uint32_t indexSize = job.meshDraw.indexFormat == 1 ? 4 : 2;
        vertices.resize_initialized(size_t(job.meshDraw.totalVertexCount) * stride, UInt8(0));
        indices.resize_initialized(size_t(job.meshDraw.totalIndexCount) * indexSize, UInt8(0));
        d = GeometryJobDescriptor{vertices.data(), indices.data(), static_cast<int32_t>(job.meshDraw.totalVertexCount),
                                  static_cast<int32_t>(job.meshDraw.totalIndexCount), static_cast<int32_t>(stride),
                                  static_cast<int32_t>(indexSize)};
    }
    const UVModule& uv = job.modules->uv;
    ParticleGeometryScratch scratch;
    scratch.Allocate(ps.GetParticleCount(), uv.enabled && (uv.tilesX > 1 || uv.tilesY > 1 || uv.mode == 1), job.snapshot.sortMode != 0);
    ParticleSystemRenderer::PrepareGeometryJob(*job.modules, scratch, ps, job.params, job.snapshot);
    if (job.meshDraw.meshCount == 0)
    {
        const size_t quads = (ps.GetParticleCount() + 3) & ~size_t(3);
        vertices.resize_initialized(quads * 4 * stride, UInt8(0));
        GenerateBillboardGeometry(job, scratch, vertices.data(), quads);
    }
    else
        GenerateMeshGeometry(job, scratch, d);
    scratch.Release();
    ReleaseParticleJobReferences(&job.meshDraw, nullptr, nullptr, job.label);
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
    Mesh::RegisterClass();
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
    if (size < 3)
        return 0;
    const bool editRenderer = (data[0] & 1) != 0;
    const bool throughTypeTree = (data[0] & 2) != 0;
    dynamic_array<UInt8> bytes(editRenderer ? *s_Renderer : *s_System);
    // Bytes 1..2: where the bytes are cut (past the end keeps them whole,
    // so that the seeds outlive changes of the stored forms); then
    // {offset (2 bytes), value} edits, the offset counted modulo the length;
    // trailing bytes are appended.
    const size_t cut = static_cast<size_t>(data[1]) << 8 | data[2];
    size_t at = 3;
    for (; at + 2 < size; at += 3)
        bytes[(static_cast<size_t>(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
    for (; at < size; ++at)
        bytes.push_back(data[at]);
    if (cut < bytes.size())
        bytes.resize_uninitialized(cut);

    ParticleSystem* system = New<ParticleSystem>();
    ParticleSystemRenderer* renderer = New<ParticleSystemRenderer>();
    Read(editRenderer ? *s_System : bytes, *system, throughTypeTree && !editRenderer);
    Read(editRenderer ? bytes : *s_Renderer, *renderer, throughTypeTree && editRenderer);
    ParticleModuleSet& modules = system->GetModules();
    modules.initial.maxNumParticles = std::min(modules.initial.maxNumParticles, kParticleBudget);
    ParticleSystemSettings& settings = system->GetSettings();
    if (settings.simulationSpeed > settings.lengthInSec * kCycleBudget)
        settings.lengthInSec = settings.simulationSpeed / kCycleBudget;
    system->CheckConsistency();
    renderer->CheckConsistency();
    // The renderer's stored mesh links name objects of another file: the
    // job's mesh is the harness's own.
    renderer->SetMeshID(0, s_Mesh->GetInstanceID());

    GameObject* go = MakeHolder();
    go->AddComponent(renderer);
    go->AddComponent(system);
    system->Simulate(kSimulateRestart, 1.0f);
    const int storedMode = renderer->GetRenderMode();
    if (storedMode != kParticleRenderMesh)
        RunJob(*renderer, *system);
    renderer->SetRenderMode(kParticleRenderMesh);
    RunJob(*renderer, *system);
    if (storedMode == kParticleRenderMesh)
    {
        renderer->SetRenderMode(kParticleRenderBillboard);
        RunJob(*renderer, *system);
    }
    system->GetWorldBounds();
    dynamic_array<UInt8> again(kMemTempAlloc);
    Write(*system, again);
    Write(*renderer, again);
    DestroyGameObjectHierarchy(*go);
    return 0;
}
