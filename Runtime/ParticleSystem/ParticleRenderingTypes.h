#pragma once
// The records that travel from a particle renderer to the geometry jobs of
// one camera and from the jobs to the draw: the renderer's settings
// snapshot, the per-job constants, the mesh draw setup, the per-renderer
// frame state and the scratch arrays of one job.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Mesh;
class ParticleArrays;
class ParticleModuleSet;
struct MeshSharedData;

// The device's per-job record and its chunk handle under the names the
// particle code uses.
typedef GfxDynamicVBOJobHeader GeometryJobDescriptor;
typedef DynamicVBOChunkHandle DynamicGeometryChunk;

// Identifiers of the vertex streams a renderer may ask for.
enum ParticleVertexStreamId : uint8_t
{
    kParticleStreamPosition = 0,
    kParticleStreamNormal = 1,
    kParticleStreamTangent = 2,
    kParticleStreamColor = 3,
    kParticleStreamUV0 = 4,
    kParticleStreamUV1 = 5,
    kParticleStreamUV2 = 6,
    kParticleStreamUV3 = 7,
    kParticleStreamSheetBlend = 8,
    kParticleStreamSheetFrame = 9,
    kParticleStreamCentre = 10,
    kParticleStreamCornerIndex = 11,
    kParticleStreamSizeX = 12,
    kParticleStreamSizeXY = 13,
    kParticleStreamSizeXYZ = 14,
    kParticleStreamSpin = 15,
    kParticleStreamSpinXYZ = 16,
    kParticleStreamSpinRate = 17,
    kParticleStreamSpinRateXYZ = 18,
    kParticleStreamVelocity = 19,
    kParticleStreamSpeed = 20,
    kParticleStreamAgeFraction = 21,
    kParticleStreamInverseLifetime = 22,
    kParticleStreamFixedRandom1 = 23,
    kParticleStreamFixedRandom4 = 26,
    kParticleStreamAgingRandom1 = 27,
    kParticleStreamAgingRandom4 = 30,
    kParticleStreamData1X = 31,
    kParticleStreamData1XYZW = 34,
    kParticleStreamData2X = 35,
    kParticleStreamData2XYZW = 38,
    kParticleStreamNoiseTotalX = 39,
    kParticleStreamNoiseTotalXYZ = 41,
    kParticleStreamNoiseLatestX = 42,
    kParticleStreamNoiseLatestXYZ = 44,
    kParticleStreamEnd = 45
};
enum
{
    kMaxParticleStreams = 45,
    kParticleStreamListBytes = 46
};

// The number of 32-bit values a packed stream takes (0 for the vertex
// channels 0 to 3 and for unknown identifiers).
int GetParticleStreamWidth(int id);

enum ParticleRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
    kParticleRenderNone = 5
};

enum ParticleRenderAlignment
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2,
    kParticleAlignFacing = 3,
    kParticleAlignVelocity = 4
};

// The settings block of a renderer as one job sees it.
struct ParticleRendererSnapshot
{
    uint16_t renderMode;
    uint16_t sortMode;
    float minParticleSize;
    float maxParticleSize;
    float cameraVelocityScale;
    float velocityScale;
    float lengthScale;
    float sortingFudge;
    float normalDirection;
    int32_t renderAlignment;
    Vector3f pivot;
    bool useCustomVertexStreams;
    bool wantsNoiseSum;
    bool wantsNoiseImpulse;
    uint32_t activeListHash;
    uint32_t trailLightingWord;
    uint8_t configuredStreams[kParticleStreamListBytes];
    uint8_t activeStreams[kParticleStreamListBytes];
    uint16_t vertexStride;
    uint16_t packedByteCount;
    uint16_t uvStreamCount;
    float largestMeshRadius;
    Mesh* meshes[4];
};

// Per-job constants of the geometry generators.
struct ParticleGeometryParams
{
    Matrix4x4f cameraMatrix;        // world to camera (M)
    Matrix4x4f inverseCameraMatrix; // camera to render space (M^-1)
    Matrix4x4f positionMatrix;      // simulation to render space (S)
    Matrix4x4f particleToCamera;    // P = M x S
    Matrix4x4f localAlignment;      // A
    Vector3f cameraVelocity;
    uint32_t flags;
    float depthRow[4];
    float sizeLimits[4]; // minimum slope, maximum slope, minimum intercept, maximum intercept
    float frameCount;
    float inverseTilesX;
    float inverseTilesY;
    Vector3f planeAxisA;
    Vector3f planeAxisB;
    float normalBend;
    Vector3f normalOffset;
    Vector3f particleScale;
    // Filled with the flags word: the sheet's tiles x, mode and channel
    // mask, and whether the mesh generators map coordinates into frames.
    int32_t tilesX;
    int32_t tilesY;
    int32_t sheetMode;
    bool meshSheetMapping;
    // Device limits read on the main thread.
    bool has32BitIndices;
};

enum ParticleGeometryFlagBits : uint32_t
{
    kParticleFlagTilesXMask = 0xFFFu,
    kParticleFlagTilesYShift = 12,
    kParticleFlagChannelMaskShift = 24,
    kParticleFlagSheetValues = 1u << 30,
    kParticleFlagFlips = 1u << 31
};

struct ParticleMeshEntry
{
    int32_t indexFormat; // 0 16-bit, 1 32-bit
    int32_t indexCount;
    const void* indices;
    MeshSharedData* sharedData; // a counted reference
};

struct ParticleMeshDrawInfo
{
    int32_t meshCount = 0;
    uint32_t totalVertexCount = 0;
    uint32_t totalIndexCount = 0;
    int32_t indexFormat = 0;
    ParticleMeshEntry meshes[4] = {};
};

// What the geometry preparation leaves in a renderer for its draw.
struct ParticleRenderFrameState
{
    DynamicGeometryChunk particleChunk;
    int32_t vertexByteOffset = 0;
    int32_t indexByteOffset = 0;
    int32_t particleCount = 0;
    ParticleMeshDrawInfo meshDraw;
    const class MeshVertexFormat* vertexFormat = nullptr;
    uint32_t vertexStride = 0;
    DynamicGeometryChunk trailChunk;
    int32_t trailVertexCount = 0;
    int32_t trailVertexByteOffset = 0;
    bool trailLighting = false;
};

struct ParticleSortPair
{
    uint32_t index;
    float key;
};
static_assert(sizeof(ParticleSortPair) == 8, "sort pairs are 8 bytes");

// The scratch arrays of one geometry job (temporary job label), one entry
// per particle for the count raised to a multiple of 4.
struct ParticleGeometryScratch
{
    uint32_t* colors = nullptr;
    float* sheetValues = nullptr;     // null without sheet values
    ParticleSortPair* sortPairs = nullptr; // null without sorting
    size_t count = 0;

    void Allocate(size_t particleCount, bool withSheet, bool withSort);
    void Release();
};

struct ParticleGeometryJobData
{
    MemLabelId label;
    ParticleGeometryParams params;
    ParticleRendererSnapshot snapshot;
    ParticleMeshDrawInfo meshDraw;
    ParticleArrays* particles; // a counted reference; null for the quad index job
    ParticleModuleSet* modules;
};

struct ParticleTrailJobData
{
    MemLabelId label;
    ParticleArrays* particles; // a counted reference
    ParticleModuleSet* modules;
    Matrix4x4f trailSpace;
    Matrix4x4f cameraToWorld;
    Matrix4x4f localToWorld;
    Vector3f geometryScale;
    bool meshRenderMode;
    bool worldSpacePointsInLocalSystem;
    uint32_t vertexCount; // what the preparation reserved
};

// One write position per stream identifier 0 to 44 inside particle 0's
// stream record (null when the stream is not listed). A stream the writers
// fill that is listed more than once (stored lists repeat some) is written
// at its first place; each later place is a repeat, copied from the first
// before a record goes into a vertex.
struct ParticleStreamSlots
{
    struct Repeat
    {
        uint16_t from, to, bytes; // offsets inside a record
    };
    uint8_t* slots[kMaxParticleStreams];
    Repeat repeats[kMaxParticleStreams];
    int repeatCount = 0;

    void CopyRepeats(uint8_t* record) const
    {
        for (int k = 0; k < repeatCount; ++k)
            std::memcpy(record + repeats[k].to, record + repeats[k].from, repeats[k].bytes);
    }
};

// Quads of the shared index list: two triangles per four vertices, at most
// this many (so every index fits 16 bits).
enum { kParticleMaxQuadsPerDraw = 16384 };

// Stack room of the small scratch lists of a job.
enum { kParticleStackBytes = 1999 };
