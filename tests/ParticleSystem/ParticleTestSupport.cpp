/*
 * Starts and stops an engine runtime around each particle test and gives the tests stopped,
 * fixed-seed systems, emit parameters and small meshes to work on. Geometry goes into byte vectors
 * keyed by chunk number, and draws are appended to a list, so a test can inspect both after the
 * engine has run. Messages travel from the engine's message handler through one callback into a
 * journal shared by the whole process, which SetUp empties before each test. The callbacks are
 * registered after the runtime starts and before the message handler is initialised.
 */
#include "tests/ParticleSystem/ParticleTestSupport.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

// Returns null for the no-chunk handle, and for a number past the end of its list unless create is
// set. With create, asking for chunk 5 in a list of two grows it to six, and records 2 to 5 start
// as defaults.
DynamicVBOChunk* ParticleMemoryVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkNumber == DynamicVBOChunkHandle::kNoChunk)
        return nullptr;
    dynamic_array<DynamicVBOChunk>& list = RecordListFor(handle);
    if (handle.chunkNumber >= list.size())
    {
        if (!create)
            return nullptr;
        list.resize_initialized(size_t(handle.chunkNumber) + 1, DynamicVBOChunk());
    }
    return &list[handle.chunkNumber];
}

void* ParticleMemoryVBO::AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    std::vector<uint8_t>& v = chunks[handle.chunkNumber].vertices;
    // Replaces whatever the chunk held before. The non-zero fill lets bytes that a geometry job
    // never wrote stand out from zeros it wrote on purpose.
    v.assign(bytes, 0xCD);
    return v.data();
}

void* ParticleMemoryVBO::AllocateIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle)
{
    std::vector<uint8_t>& v = chunks[handle.chunkNumber].indices;
    v.assign(bytes, 0xCD);
    return v.data();
}

void ParticleMemoryVBO::DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange* ranges,
                                        int count, uint32_t vertexStride, uint32_t indexStride)
{
    // The ranges are copied because the caller passes only a pointer and a count, while tests read
    // the draws after this call has returned.
    draws.push_back(Draw{handle.chunkNumber, vertexStride, indexStride, std::vector<DrawBuffersRange>(ranges, ranges + count)});
}

TypeRecord ParticleMessageProbe::s_TypeRecord;

namespace
{
const MessageIdentifier* const kProbeMessages[] = {&kParticleCollisionEvent, &kParticleTriggerEvent, &kParticleSystemStopped};

void RecordParticleMessage(void* receiver, int messageIndex, MessageData& data)
{
    // The cast from void* holds only because SetUp registers this callback for the probe's type
    // alone.
    ParticleMessageProbe* probe = static_cast<ParticleMessageProbe*>(receiver);
    const MessageIdentifier* id = GetMessageHandler().GetIdentifier(messageIndex);
    ParticleMessageEntry entry;
    entry.message = id ? id->name : "?";
    entry.receiver = probe->GetGameObject().GetName();
    // The message payload is read as an object pointer; when it does not resolve to a game object,
    // the entry's other name stays empty.
    if (GameObject* other = dynamic_pptr_cast<GameObject>(reinterpret_cast<Object*>(data.data)))
        entry.other = other->GetName();
    // Sampled here because the mask describes the moment of the call and may differ by the time a
    // test reads the journal.
    entry.immediateDestructionAllowed = (GetDisallowedCallMask() & kDisallowImmediateDestruction) == 0;
    ParticleMessageJournal().push_back(entry);
}
} // namespace

int ParticleMessageProbe::GetSupportedMessages()
{
    int mask = 0;
    // Each message sets the bit of its index modulo 32, so index 35 sets bit 3, the same bit as
    // index 3. Negative indices are skipped, since shifting by a negative amount is undefined.
    for (const MessageIdentifier* m : kProbeMessages)
        if (m->messageIndex >= 0)
            mask |= 1 << (m->messageIndex % 32);
    return mask;
}

std::vector<ParticleMessageEntry>& ParticleMessageJournal()
{
    static std::vector<ParticleMessageEntry> s_Journal;
    return s_Journal;
}

// The reference is bound through the device, which works because the header declares device before
// vbo and members are built in that order.
ScopedParticleDevice::ScopedParticleDevice() : vbo(device.Memory())
{
    SetGfxDevice(&device);
}

ScopedParticleDevice::~ScopedParticleDevice()
{
    // Jobs must end while the device is still installed and alive, as they may be writing into its
    // chunk memory; the members are destroyed only after this body.
    device.EndAllGeometryJobs();
    SetGfxDevice(nullptr);
}

void ParticleTest::SetUp()
{
    // Capture opens before the runtime starts and closes after it stops, so startup and shutdown
    // messages fall inside it.
    LogCapture::Begin();
    TestRuntimeSetup setup;
    setup.jobSystem = true;
    setup.registerClasses = [] {
        Behaviour::RegisterClass();
        RegisterCameraModuleClasses();
        Light::RegisterClass(); // templates of the lights module
        Mesh::RegisterClass();
        RegisterMeshRendererClasses(); // targets of the mesh shapes
        Shader::RegisterClass();
        Material::RegisterClass();
        TimeManager::RegisterClass();
        RegisterParticleSystemClasses();
        GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<ParticleMessageProbe>("ParticleMessageProbe", "", 9146, 0));
    };
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    ParticleMessageJournal().clear();
    for (const MessageIdentifier* m : kProbeMessages)
        GetMessageHandler().SetMessageCallback(TypeOf<ParticleMessageProbe>(), *m, &RecordParticleMessage, m->parameterType);
    GetMessageHandler().Initialize();
}

void ParticleTest::TearDown()
{
    StopTestRuntime();
    GetMeshVertexFormatManager().Clear();
    LogCapture::End();
}

ParticleSystem& ParticleTest::MakeSystem(const char* name)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "ParticleSystem"});
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    system.GetSettings().autoRandomSeed = false;
    system.GetSettings().randomSeed = 1234;
    // Awake played it with a seed from the clock: start from a stopped, empty
    // system whose streams follow the fixed seed.
    system.Stop(kStopEmittingAndClear);
    system.ResetModulesRuntime();
    return system;
}

ParticleSystemRenderer& ParticleTest::MakeRenderedSystem(const char* name)
{
    // The system brings its renderer along.
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "ParticleSystem"});
    // Leaves the system in the same state as MakeSystem does, stopped and empty with the fixed
    // seed, but hands back the renderer.
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    system.GetSettings().autoRandomSeed = false;
    system.GetSettings().randomSeed = 1234;
    system.Stop(kStopEmittingAndClear);
    system.ResetModulesRuntime();
    return *go->QueryComponent<ParticleSystemRenderer>();
}

EmitParams ParticleTest::Params(const Vector3f& position, const Vector3f& velocity, float lifetime, float size)
{
    // No rotation or rotational speed is assigned below although their flags are set, so those
    // values come from this empty initialiser.
    EmitParams p = {};
    p.particle.position = position;
    p.particle.velocity = velocity;
    p.particle.startLifetime = lifetime;
    // Equal to the start lifetime, so the particle begins at age zero.
    p.particle.remainingLifetime = lifetime;
    p.particle.startSize = Vector3f(size, size, size);
    p.particle.startColor = 0xFFFFFFFFu;
    p.particle.randomSeed = 7;
    p.particle.axisOfRotation = Vector3f(0, 0, 0);
    p.positionSet = p.velocitySet = p.axisOfRotationSet = p.rotationSet = p.rotationalSpeedSet = true;
    p.startSizeSet = p.startColorSet = p.randomSeedSet = p.startLifetimeSet = true;
    return p;
}

Mesh* ParticleTest::MakeMesh(uint32_t vertices, bool rich, bool colors)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> positions(vertices);
    // Every three vertices repeat the corners (0,0), (1,0) and (0,1) at z 0, so the triangles lie
    // on top of each other and their winding agrees with the +z normals given below.
    for (uint32_t v = 0; v < vertices; ++v)
        positions[v] = Vector3f(float(v % 3 == 1), float(v % 3 == 2), 0.0f);
    mesh->SetVertices(positions.data(), vertices);
    if (rich)
    {
        std::vector<Vector3f> normals(vertices, Vector3f(0, 0, 1));
        std::vector<Vector4f> tangents(vertices, Vector4f(1, 0, 0, 1));
        std::vector<float> uvs(size_t(vertices) * 2, 0.5f);
        mesh->SetNormals(normals.data(), vertices);
        mesh->SetTangents(tangents.data(), vertices);
        mesh->SetUVs(0, uvs.data(), 2, vertices);
        mesh->SetUVs(1, uvs.data(), 2, vertices);
    }
    if (colors)
    {
        std::vector<ColorRGBA32> c(vertices, ColorRGBA32(255, 255, 255, 255));
        mesh->SetColors32(c.data(), vertices);
    }
    // Rounds down to whole triangles: 5 vertices give the indices 0, 1, 2 and leave two vertices
    // unreferenced, and fewer than 3 give no indices.
    std::vector<uint32_t> indices(vertices - vertices % 3);
    for (uint32_t i = 0; i < indices.size(); ++i)
        indices[i] = i;
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, 0, 0);
    mesh->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return mesh;
}
