#pragma once
// The object model started with the particle classes (system and
// renderer), the camera classes and meshes; systems made on game objects
// for the tests; and a device whose dynamic buffer chunks are plain
// memory, so that geometry jobs can be read back without a GPU.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "tests/GfxDevice/TestGfxDevice.h"

class Mesh;

// Chunks kept by number; draws recorded with their ranges.
class ParticleMemoryVBO : public DynamicVBO
{
public:
    struct Chunk
    {
        std::vector<uint8_t> vertices;
        std::vector<uint8_t> indices;
    };
    struct Draw
    {
        uint32_t chunk;
        uint32_t vertexStride;
        uint32_t indexStride;
        std::vector<DrawBuffersRange> ranges;
    };
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;
    const Chunk& ChunkOf(const DynamicVBOChunkHandle& handle) { return chunks[handle.chunkNumber]; }

    std::map<uint32_t, Chunk> chunks;
    std::vector<Draw> draws;

protected:
    void* AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* AllocateIndexMemory(uint32_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& handle, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange* ranges, int count,
                         uint32_t vertexStride, uint32_t indexStride) override;
    void FinishChunkMemory(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
};

class ParticleTestDevice : public TestGfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return VELMO_NEW(ParticleMemoryVBO, kMemGfxDevice); }
    ParticleMemoryVBO& Memory() { return static_cast<ParticleMemoryVBO&>(GetDynamicVBO()); }
};

// A component that notes the particle messages its game object receives:
// the message's name, the receiver's name and the game object passed along.
class ParticleMessageProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(ParticleMessageProbe, Velmo::Component)
public:
    ParticleMessageProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    int GetSupportedMessages() override;
};

struct ParticleMessageEntry
{
    std::string message;
    std::string receiver;
    std::string other;
    bool immediateDestructionAllowed = true; // when the handler ran
};
std::vector<ParticleMessageEntry>& ParticleMessageJournal();

class ParticleTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A system on a new active game object, not auto-seeded (seed 1234).
    ParticleSystem& MakeSystem(const char* name = "particles");
    // A system with its renderer.
    ParticleSystemRenderer& MakeRenderedSystem(const char* name = "rendered");
    // EmitParams with every value given.
    static EmitParams Params(const Vector3f& position, const Vector3f& velocity, float lifetime, float size = 1.0f);
    // A readable mesh of `vertices` vertices in one triangle sub-mesh
    // (normals, two uv sets and tangents when asked).
    static Mesh* MakeMesh(uint32_t vertices, bool rich = false, bool colors = false);
};

// Installs a memory device as the engine's device while alive.
class ScopedParticleDevice
{
public:
    ScopedParticleDevice();
    ~ScopedParticleDevice();
    ParticleTestDevice device;
    ParticleMemoryVBO& vbo;
};
