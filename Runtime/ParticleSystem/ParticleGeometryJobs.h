#pragma once
// The geometry of one camera's visible particle renderers: a job per
// renderer for its particles (plus one job writing the quad index list the
// billboard renderers share) and a job per renderer with trails, each group
// written straight into one chunk of the device's dynamic buffers. The
// layout of each renderer's data in the chunks is recorded in its frame
// state for the draw.

#include <cstdint>

#include "Runtime/ParticleSystem/ParticleRenderingTypes.h"

class ParticleSystemRenderer;
class ParticleSystem;
struct ParticleCameraData;
struct VisibleRenderersOfType;

// Main thread: builds and schedules both job groups.
void PrepareParticleGeometryJobs(ParticleSystemRenderer* const* renderers, int count, const ParticleCameraData& camera);

// The job functions of the two groups and the release of a group's block.
void ParticleGeometryJob(void* descriptors, unsigned index);
void ParticleTrailGeometryJob(void* descriptors, unsigned index);
void FreeParticleJobBlock(void* descriptors);

// What a finished particle or trail job drops: its mesh references, then
// its reference of the particle arrays (the last holder frees them and the
// module set with the label).
void ReleaseParticleJobReferences(ParticleMeshDrawInfo* meshDraw, ParticleArrays* particles, ParticleModuleSet* modules,
                                  MemLabelId label);

// The quad index list: quad k is (4k, 4k+1, 4k+2) and (4k, 4k+2, 4k+3).
void WriteQuadIndices(uint16_t* out, uint32_t quadCount);

// The draw order (sort modes 1 to 3) into the scratch sort pairs, padded to
// a multiple of 4 with copies of the last pair; keys compare as their
// unsigned bit patterns. The budget starts at the pair count.
void SortParticlesForRendering(const Matrix4x4f& P, const Matrix4x4f& inverseP, const ParticleArrays& ps, int sortMode,
                               ParticleGeometryScratch& scratch);
void SortParticleKeysDescending(ParticleSortPair* first, ParticleSortPair* last, int64_t budget);
void SortParticleKeysAscending(ParticleSortPair* first, ParticleSortPair* last, int64_t budget);
// The mesh of a multi-mesh renderer a particle shows (stable over its life).
int ChooseParticleMesh(uint32_t seed, int meshCount);

// The camera values of the culling record for the geometry setup.
ParticleCameraData MakeParticleCameraData(const VisibleRenderersOfType& visible);

// The callback the visible particle renderers of each camera go to.
void RegisterParticleGeometryCallback();
void UnregisterParticleGeometryCallback();

// Counters of the last preparation (tests and benchmarks).
struct ParticleGeometryStats
{
    int32_t particleJobs = 0;
    int32_t trailJobs = 0;
    int32_t quadIndexCount = 0;
};
ParticleGeometryStats& GetParticleGeometryStats();
