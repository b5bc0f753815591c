#pragma once
// The per-particle values of a renderer's listed vertex streams, packed
// once per geometry job into one record per particle (in list order, with
// no gaps); the generators copy a particle's record into each of its
// vertices after writing the per-vertex values through the stream slots.

#include <cstddef>
#include <cstdint>

#include "Runtime/ParticleSystem/ParticleRenderingTypes.h"

class ParticleArrays;

// Fills the record of every particle (the count raised to a multiple of 4;
// the spare records copy the last particle's) at block + i x stride, and
// the slots: ids 0 to 3 point at the block when listed, ids 4 to 7, 10,
// 11, 19 and 20 at their place in particle 0's record. Unknown ids log
// "Unexpected Particle System vertex stream (%d)" and take no bytes.
void FillParticleStreamRecords(const uint8_t* streams, uint8_t* block, size_t stride, bool with3DRotation, const ParticleGeometryParams& params,
                               const ParticleArrays& ps, const ParticleGeometryScratch& scratch, ParticleStreamSlots& slots);

// A record block on the stack when it fits 1999 bytes with its alignment
// slack, else from the temporary allocator (16-byte aligned).
class ParticleStreamRecordBlock
{
public:
    ParticleStreamRecordBlock(size_t stride, size_t particleCount);
    ~ParticleStreamRecordBlock();
    ParticleStreamRecordBlock(const ParticleStreamRecordBlock&) = delete;
    ParticleStreamRecordBlock& operator=(const ParticleStreamRecordBlock&) = delete;
    uint8_t* Data() const { return m_Data; }

private:
    alignas(16) uint8_t m_Stack[kParticleStackBytes];
    uint8_t* m_Data;
    bool m_Heap;
};
