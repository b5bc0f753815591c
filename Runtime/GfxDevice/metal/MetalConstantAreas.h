#pragma once
// Shader constant buffers of the Metal device, laid out in three areas carved
// from the per-frame scratch buffer: global buffers, per-draw buffers, and
// the special per-draw buffers (draw-call info, stereo eye index). An area
// that the GPU may already read is copied on write, so a draw keeps the
// values it was encoded with.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

namespace Metal
{
    class Buffer;
    class ComputeCommandEncoder;
    class RenderCommandEncoder;
}

// Binds a buffer for a program stage: 1 vertex, 2 fragment on the render
// encoder; 0 (compute) and 3 to 5 on the compute encoder.
struct MetalBufferBinder
{
    Metal::RenderCommandEncoder* render = nullptr;
    Metal::ComputeCommandEncoder* compute = nullptr;
    void Bind(int stage, Metal::Buffer* buffer, uint64_t offset, int index) const;
};

class MetalConstantAreas
{
public:
    enum { kAreaGlobal = 0, kAreaPerDraw = 1, kAreaSpecial = 2, kAreaCount = 3, kStageCount = 6 };
    enum { kStateIdle = 0, kStateNeedsLayout = 1, kStateWritten = 2, kStateBound = 3, kStateBoundBeforeInvalidate = 4 };
    static constexpr uint32_t kBlockSize = 0x40000;

    struct Entry
    {
        uint64_t key; // name id (low 32 bits), size (high 32 bits)
        uint32_t area;
        uint32_t size;
        uint32_t offset; // inside the area's layout
        int32_t bindIndex[kStageCount];
    };
    struct Area
    {
        MetalScratchAllocation block; // buffer, CPU address, base offset, capacity
        uint32_t capacity = 0;
        uint32_t pos = 0;  // start of the current layout inside the block
        uint32_t size = 0; // current layout size
        int state = kStateIdle;
    };

    explicit MetalConstantAreas(MetalScratchBuffer& scratch);
    ~MetalConstantAreas();
    MetalConstantAreas(const MetalConstantAreas&) = delete;
    MetalConstantAreas& operator=(const MetalConstantAreas&) = delete;

    // Frame start: a fresh global block, the per-draw areas past their last
    // layout, no entries.
    void ResetForFrame();
    // Start of a program binding: no entries or states, the blocks kept.
    void ResetEntries();
    // The entry of the key (an existing one only takes the stage's bind
    // index). `name` tells the special buffers apart; it may be null.
    int Register(uint64_t key, uint32_t size, bool perDraw, int stage, int bindIndex, const char* name);
    int Find(uint64_t key) const;
    // Writes length bytes at offset of the entry; answers whether anything
    // changed. A range past the entry's end is refused with a logged error.
    bool Write(int entryIndex, uint32_t offset, const void* data, uint32_t length);
    // A new size for the buffer of that key (its area is laid out again).
    void Resize(uint64_t key, uint32_t size);

    void BindChangedAreas(const MetalBufferBinder& binder);
    void BindPerDrawArea(const MetalBufferBinder& binder);
    // At commit: the next layout of every area takes a new block.
    void Retire();
    // After a state invalidation bound areas are bound again.
    void MarkForRebind();

    // The bytes of each area's current layout (empty for an area in no use),
    // and their return into every area whose next layout has the same size:
    // a pass drawn in between with other programs leaves the caller's
    // constants as they were.
    struct SavedContents
    {
        std::vector<uint8_t> bytes[kAreaCount];
    };
    void SaveContents(SavedContents& out) const;
    void RestoreContents(const SavedContents& saved);

    const Area& GetArea(int area) const { return m_Areas[area]; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }
    int GetDrawCallInfoEntry() const { return m_DrawCallInfo; }
    int GetStereoGlobalsEntry() const { return m_StereoGlobals; }
    int GetStereoEyeIndexEntry() const { return m_StereoEyeIndex; }
    // The bytes of the entry in its current layout (none before a layout).
    const uint8_t* GetEntryData(int entryIndex) const;

private:
    void LayOut(int area);
    bool EnsureCapacity(Area& area, uint32_t needed);
    uint8_t* AreaData(const Area& area) const;
    void BindEntry(const Entry& entry, const MetalBufferBinder& binder) const;

    MetalScratchBuffer& m_Scratch;
    Area m_Areas[kAreaCount];
    std::vector<Entry> m_Entries;
    int m_DrawCallInfo = -1, m_StereoGlobals = -1, m_StereoEyeIndex = -1;
};
