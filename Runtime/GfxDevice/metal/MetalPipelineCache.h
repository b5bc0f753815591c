#pragma once
// The caches that turn the device's independent state into Metal's baked
// objects: the render-target format table (a small index per combination of
// attachment formats), the render-pipeline cache (a flat hash table whose
// buckets keep the key's hash so most probes compare four bytes), and the
// tables from engine blend, compare and vertex formats to Metal's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace Metal
{
    class RenderPipelineState;
}
class GpuProgramMetal;
struct BlendStateMetal;


// A framebuffer-fetch remap word when no sub-pass is active.
constexpr uint32_t kMetalNoRemapWord = 0x01234567u;

// Compared and hashed as one block of bytes: no gaps.
struct MetalPipelineKey
{
    const GpuProgramMetal* vertex = nullptr;
    const GpuProgramMetal* fragment = nullptr;
    // The draw's vertex channels (per attribute; dimension 0 = absent).
    const VertexChannelsLayout* layout = nullptr;
    const BlendStateMetal* blend = nullptr;
    uint32_t inputRemap = kMetalNoRemapWord;
    uint32_t outputRemap = kMetalNoRemapWord;
    // bit 0: a used attribute has no channel (the default-colour stream);
    // bits 1-5: first vertex-buffer index; bits 6-13: the vertex program's
    // attribute mask; bits 14-31: render-target format index.
    uint32_t packed = 0;
    uint8_t strides[4] = {255, 255, 255, 255}; // 255: no stream
};
static_assert(sizeof(MetalPipelineKey) == 4 * sizeof(void*) + 16, "the pipeline key has no gaps");

enum
{
    kMetalKeyDefaultColorBit = 1u << 0,
    kMetalKeyFirstBufferShift = 1,
    kMetalKeyAttributeMaskShift = 6,
    kMetalKeyFormatIndexShift = 14,
    kMetalMaxFormatIndex = (1 << 18) - 1
};

// Eleven 16-bit values: 8 colour formats, depth, stencil, then sample count
// (low byte) and colour count (high byte).
struct MetalTargetFormats
{
    uint16_t values[11] = {};
    bool operator<(const MetalTargetFormats& o) const;
    int SampleCount() const { return values[10] & 0xFF; }
    int ColorCount() const { return values[10] >> 8; }
};

class MetalTargetFormatTable
{
public:
    // The index of the record (given in order of first use from 0), or -1
    // with a logged error once the key's field is exhausted.
    int IndexOf(const MetalTargetFormats& formats);
    const MetalTargetFormats& Get(int index) const { return m_Records[index]; }
    size_t GetCount() const { return m_Records.size(); }

private:
    std::map<MetalTargetFormats, int> m_Indices;
    std::vector<MetalTargetFormats> m_Records;
};

// Open addressing over buckets {tag, key, state}; failures (no state) are
// stored too. The table starts at 64 buckets and doubles before used buckets
// pass two thirds of it.
class MetalPipelineCache
{
public:
    MetalPipelineCache();
    ~MetalPipelineCache();

    // True when the key is stored; `state` is then its state (maybe none).
    bool Find(const MetalPipelineKey& key, Metal::RenderPipelineState** state) const;
    // Stores the key with its state (the cache takes the reference).
    void Insert(const MetalPipelineKey& key, Metal::RenderPipelineState* state);
    // Marks every entry that uses the program as deleted and releases it.
    void RemoveProgram(const GpuProgramMetal* program);
    void Clear();

    size_t GetBucketCount() const { return m_Buckets.size(); }
    size_t GetEntryCount() const { return m_Entries; }

private:
    struct Bucket
    {
        uint32_t tag;
        MetalPipelineKey key;
        Metal::RenderPipelineState* state;
    };
    static uint32_t TagOf(const MetalPipelineKey& key);
    void Grow();
    void Place(const Bucket& bucket);

    std::vector<Bucket> m_Buckets;
    size_t m_Entries = 0, m_Deleted = 0;
};

// Engine blend operation / factor to Metal's.
uint32_t MetalBlendOperation(int engineOperation);
uint32_t MetalBlendFactor(int engineFactor);
// Engine compare function to Metal's: stencil straight, depth mirrored
// (depth is stored reversed).
uint32_t MetalStencilCompare(int engineFunction);
uint32_t MetalDepthCompare(int engineFunction);
// Engine vertex format byte and component count to the vertex format
// (0 = invalid).
uint32_t MetalVertexFormat(int formatByte, int components);
