#pragma once
// Mesh particles: every particle becomes a copy of one of up to four
// meshes, moved into world space by a matrix of its position, rotation and
// size, with the mesh's triangles copied behind it (the base vertex added).

#include <cstddef>
#include <cstdint>

#include "Runtime/ParticleSystem/ParticleRenderingTypes.h"

// The particle job's mesh path: one mesh or a mesh chosen per particle,
// within the vertex budget of the index format and the descriptor's totals.
void GenerateMeshGeometry(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch, const GeometryJobDescriptor& descriptor);
void GenerateMeshParticleGeometry(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch,
                                  const GeometryJobDescriptor& descriptor);
void GenerateMultiMeshParticleGeometry(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch,
                                       const GeometryJobDescriptor& descriptor);

// Index copies with the base vertex added, by source and destination width.
void CopyOffsetIndices32To32(uint32_t* destination, const uint32_t* source, size_t count, uint32_t baseVertex);
void CopyOffsetIndices32To16(uint16_t* destination, const uint32_t* source, size_t count, uint32_t baseVertex);
void CopyOffsetIndices16To32(uint32_t* destination, const uint16_t* source, size_t count, uint32_t baseVertex);
void CopyOffsetIndices16To16(uint16_t* destination, const uint16_t* source, size_t count, uint32_t baseVertex);
