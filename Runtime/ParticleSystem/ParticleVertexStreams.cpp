/*
 * Builds one packed record of floats per particle from a list of stream ids. The filler walks the
 * list while a shared byte offset moves through the record, and each stream known per particle is
 * written for the whole particle range before the next one starts. Streams that differ per vertex
 * only get their place reserved and published through the slots. The stride passed in must cover
 * the bytes of every listed stream, because the offset is not checked against it.
 */
#include "Runtime/ParticleSystem/ParticleVertexStreams.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const uint32_t kFixedRandomSalt = 0x3FB09A55u;

struct StreamWriter
{
    uint8_t* block;
    size_t stride;
    size_t offset;
    size_t count;

    // Floats are written in place, so the block address and the stride must keep four-byte
    // alignment; the offset does so by moving in steps of whole floats.
    float* At(size_t i) const { return reinterpret_cast<float*>(block + i * stride + offset); }
    template<class F>
    void Each(int width, F&& value) const
    {
        for (size_t i = 0; i < count; ++i)
        {
            float* out = At(i);
            for (int k = 0; k < width; ++k)
                out[k] = value(i, k);
        }
    }
    // The block is not cleared beforehand, so a stream without source data still has to be
    // written, or its bytes would hold whatever the memory had before.
    void Zeros(int width) const
    {
        Each(width, [](size_t, int) { return 0.0f; });
    }
};

const ParticleFloatArray& SizeArray(const ParticleArrays& ps, int axis)
{
    // Without per-axis sizes every component reads array 0, so an XYZ stream repeats the same
    // number three times.
    const ParticleFloatArray* arrays = ps.hasSize ? ps.currentSize : ps.size;
    return arrays[ps.has3DSize ? axis : 0];
}

float RandomValue(uint32_t seed) { return ParticleRandom::ToFloat(ParticleRandom::FirstOutput(seed)); }

void WriteStream(int id, int width, const StreamWriter& w, bool with3DRotation, const ParticleGeometryParams& params, const ParticleArrays& ps,
                 const ParticleGeometryScratch& scratch)
{
    const float c = params.frameCount;
    switch (id)
    {
    case kParticleStreamSheetBlend:
        if (scratch.sheetValues == nullptr)
            return w.Zeros(1);
        return w.Each(1, [&](size_t i, int) {
            // The value times the frame count is a frame position, and the cast drops its whole
            // part: 0.3 with 16 frames gives 4.8, so the blend is 0.8. The sheet frame stream
            // keeps the full 4.8.
            const float f = scratch.sheetValues[i] * c;
            return f - float(int32_t(f));
        });
    case kParticleStreamSheetFrame:
        if (scratch.sheetValues == nullptr)
            return w.Zeros(1);
        return w.Each(1, [&](size_t i, int) { return scratch.sheetValues[i] * c; });
    case kParticleStreamSizeX:
    case kParticleStreamSizeXY:
    case kParticleStreamSizeXYZ: return w.Each(width, [&](size_t i, int k) { return SizeArray(ps, k)[i]; });
    case kParticleStreamSpin: return w.Each(1, [&](size_t i, int) { return ps.rotation[2][i]; });
    case kParticleStreamSpinXYZ:
        // When rotation is not three-dimensional, x and y are written as zero and only z carries
        // the angle, so the stream keeps its width of three.
        return w.Each(3, [&](size_t i, int k) { return with3DRotation ? ps.rotation[k][i] : (k == 2 ? ps.rotation[2][i] : 0.0f); });
    case kParticleStreamSpinRate:
        if (!ps.hasRotationalSpeed)
            return w.Zeros(1);
        return w.Each(1, [&](size_t i, int) { return ps.rotationalSpeed[2][i]; });
    case kParticleStreamSpinRateXYZ:
        if (!ps.hasRotationalSpeed)
            return w.Zeros(3);
        return w.Each(3, [&](size_t i, int k) {
            return with3DRotation ? ps.rotationalSpeed[k][i] : (k == 2 ? ps.rotationalSpeed[2][i] : 0.0f);
        });
    // Age is held in percent, so 50 becomes 0.5.
    case kParticleStreamAgeFraction: return w.Each(1, [&](size_t i, int) { return ps.agePercent[i] * 0.01f; });
    case kParticleStreamInverseLifetime: return w.Each(1, [&](size_t i, int) { return ps.invStartLifetime[i]; });
    default: break;
    }
    // The range tests from here on rely on the ids of each family being consecutive. The seed
    // gains the component number, so the components of one stream differ while each stays the same
    // over the particle's life.
    if (id >= kParticleStreamFixedRandom1 && id <= kParticleStreamFixedRandom4)
        return w.Each(width, [&](size_t i, int k) { return RandomValue(ps.randomSeed[i] + kFixedRandomSalt + uint32_t(k)); });
    if (id >= kParticleStreamAgingRandom1 && id <= kParticleStreamAgingRandom4)
        return w.Each(width, [&](size_t i, int k) {
            // Age joins the seed in steps of a hundred-thousandth of a percent, so 12.5 percent
            // adds 1250000 and the value changes as the particle ages. At age 0 the result equals
            // the fixed random value of the same component. The sum may wrap, which is well
            // defined for unsigned numbers.
            const uint32_t age = uint32_t(int32_t(ps.agePercent[i] * 100000.0f));
            return RandomValue(ps.randomSeed[i] + age + kFixedRandomSalt + uint32_t(k));
        });
    if (id >= kParticleStreamData1X && id <= kParticleStreamData2XYZW)
    {
        const int stream = id >= kParticleStreamData2X ? 1 : 0;
        if (!(stream == 0 ? ps.hasCustomData1 : ps.hasCustomData2))
            return w.Zeros(width);
        return w.Each(width, [&](size_t i, int k) { return ps.customData[stream][k][i]; });
    }
    if (id >= kParticleStreamNoiseTotalX && id <= kParticleStreamNoiseLatestXYZ)
    {
        const bool total = id <= kParticleStreamNoiseTotalXYZ;
        if (!(total ? ps.hasNoiseChannelA : ps.hasNoiseChannelB))
            return w.Zeros(width);
        const ParticleFloatArray* source = total ? ps.accumulatedNoise : ps.lastNoise;
        return w.Each(width, [&](size_t i, int k) { return source[k][i]; });
    }
}

// True for streams that get no value here: their bytes are reserved, and the vertex generators
// write them through the slots.
bool IsLateStream(int id)
{
    return (id >= kParticleStreamUV0 && id <= kParticleStreamUV3) || id == kParticleStreamCentre || id == kParticleStreamCornerIndex ||
           id == kParticleStreamVelocity || id == kParticleStreamSpeed;
}
} // namespace

void FillParticleStreamRecords(const uint8_t* streams, uint8_t* block, size_t stride, bool with3DRotation, const ParticleGeometryParams& params,
                               const ParticleArrays& ps, const ParticleGeometryScratch& scratch, ParticleStreamSlots& slots)
{
    // A null slot means the stream is not listed, and the test for repeated streams below depends
    // on starting from null.
    for (uint8_t*& slot : slots.slots)
        slot = nullptr;
    slots.repeatCount = 0;
    const size_t n = ps.GetParticleCount();
    StreamWriter w = {block, stride, 0, n};
    for (int e = 0; e < kMaxParticleStreams; ++e)
    {
        const int id = streams[e];
        if (id == kParticleStreamEnd)
            break;
        if (id > kParticleStreamEnd)
        {
            ErrorString(FormatString("Unexpected Particle System vertex stream (%d)", id).c_str());
            continue;
        }
        if (id <= kParticleStreamColor)
        {
            // These ids take no room in the record, so the offset stays where it is.
            slots.slots[id] = block;
            continue;
        }
        const int width = GetParticleStreamWidth(id);
        if (IsLateStream(id))
        {
            // A slot can hold only one place, so later listings of the same stream become copies
            // from the first place. A three-float stream at offset 0 listed again at offset 12 is
            // recorded as from 0, to 12, 12 bytes.
            if (slots.slots[id] == nullptr)
                slots.slots[id] = block + w.offset;
            else
                slots.repeats[slots.repeatCount++] = ParticleStreamSlots::Repeat{
                    static_cast<uint16_t>(slots.slots[id] - block), static_cast<uint16_t>(w.offset), static_cast<uint16_t>(4 * width)};
        }
        else if (stride > 1)
            WriteStream(id, width, w, with3DRotation, params, ps, scratch);
        // Moves on for reserved streams too, which keeps the following offsets in step with the
        // packed layout.
        w.offset += 4 * size_t(width);
    }
    // The spare records of the last group of four copy the last particle.
    if (stride > 1 && n > 0)
        for (size_t i = n; (i & 3) != 0; ++i)
            std::memcpy(block + i * stride, block + (n - 1) * stride, stride);
}

ParticleStreamRecordBlock::ParticleStreamRecordBlock(size_t stride, size_t particleCount)
{
    // Rounds the count up to a multiple of four to make room for the spare records: 5 particles
    // with a stride of 24 take 8 records, or 192 bytes.
    const size_t bytes = stride * ((particleCount + 3) & ~size_t(3));
    m_Heap = bytes + 15 > sizeof(m_Stack);
    m_Data = m_Heap ? static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemTempAlloc, bytes > 0 ? bytes : 16, 16)) : m_Stack;
}

ParticleStreamRecordBlock::~ParticleStreamRecordBlock()
{
    // When the records fit inside the object, the data pointer refers to its own array and must
    // not be freed.
    if (m_Heap)
        VELMO_FREE(kMemTempAlloc, m_Data);
}
