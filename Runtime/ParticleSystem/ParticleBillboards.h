#pragma once
// The billboard generators: every particle becomes a quad of four vertices
// written straight into the job's range of the dynamic vertex buffer, four
// particles at a time. Eighteen specialised forms, by render mode,
// alignment, rotation kind and whether the pivot is used.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Float4.h"
#include "Runtime/ParticleSystem/ParticleRenderingTypes.h"

class ParticleArrays;
class ParticleModuleSet;

// What every generator reads.
struct BillboardInput
{
    const ParticleGeometryParams* params;
    const ParticleRendererSnapshot* snapshot;
    const ParticleModuleSet* modules;
    const ParticleArrays* particles;
    const ParticleGeometryScratch* scratch;
    size_t quadCapacity; // the quads the job's range holds
};

typedef void (*BillboardGenerator)(uint8_t* vertices, const BillboardInput& input);

void GenerateAlignedQuads(uint8_t* vertices, const BillboardInput& input);
void GenerateFacingQuads(uint8_t* vertices, const BillboardInput& input);
void GenerateVelocityQuads(uint8_t* vertices, const BillboardInput& input);
void GenerateAlignedQuads3D(uint8_t* vertices, const BillboardInput& input);
void GenerateFacingQuads3D(uint8_t* vertices, const BillboardInput& input);
void GenerateVelocityQuads3D(uint8_t* vertices, const BillboardInput& input);
void GenerateStretchedQuads(uint8_t* vertices, const BillboardInput& input);
void GenerateHorizontalQuads(uint8_t* vertices, const BillboardInput& input);
void GenerateVerticalQuads(uint8_t* vertices, const BillboardInput& input);
void GenerateAlignedQuadsPlain(uint8_t* vertices, const BillboardInput& input);
void GenerateFacingQuadsPlain(uint8_t* vertices, const BillboardInput& input);
void GenerateVelocityQuadsPlain(uint8_t* vertices, const BillboardInput& input);
void GenerateAlignedQuads3DPlain(uint8_t* vertices, const BillboardInput& input);
void GenerateFacingQuads3DPlain(uint8_t* vertices, const BillboardInput& input);
void GenerateVelocityQuads3DPlain(uint8_t* vertices, const BillboardInput& input);
void GenerateStretchedQuadsPlain(uint8_t* vertices, const BillboardInput& input);
void GenerateHorizontalQuadsPlain(uint8_t* vertices, const BillboardInput& input);
void GenerateVerticalQuadsPlain(uint8_t* vertices, const BillboardInput& input);

// The generator the job uses for its renderer's settings and particles.
BillboardGenerator ChooseBillboardGenerator(const ParticleRendererSnapshot& snapshot, const ParticleModuleSet& modules,
                                            const ParticleArrays& particles);

// The particle job's billboard path: the chosen generator over the job's
// particles, at most `quadCapacity` quads.
void GenerateBillboardGeometry(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch, uint8_t* vertices,
                               size_t quadCapacity);

// The sine and cosine polynomial of the generators (four angles at once).
void ParticleSinCos(const simd::float4& angle, simd::float4& sine, simd::float4& cosine);
