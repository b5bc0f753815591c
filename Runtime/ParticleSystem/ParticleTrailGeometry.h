#pragma once
// The pieces of the trail job that tests and the ribbon order use.

#include <cstddef>
#include <cstdint>

#include "Runtime/ParticleSystem/ParticleRenderingTypes.h"

// Per trail (particle trails) or per point (ribbons).
struct TrailParameters
{
    float width;
    float widthRandom;
    float colorRandom;
    uint32_t color; // packed RGBA
};

// A particle of a ribbon: its index and the key (group in the high word,
// age in the low word as float bits) ordered largest first.
struct ParticleRibbonEntry
{
    uint32_t index;
    uint64_t key;
};

void ComputeTrailParameters(TrailParameters& out, const ParticleArrays& ps, size_t particle, const ParticleTrailJobData& job, float scale);
void SortRibbonEntries(ParticleRibbonEntry* first, ParticleRibbonEntry* last, int64_t budget);

// The job data of trail job `index` of a trail group's block.
ParticleTrailJobData& TrailJobDataOf(void* descriptors, unsigned index);
