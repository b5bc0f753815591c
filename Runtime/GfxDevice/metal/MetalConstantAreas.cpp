/*
 * Lays shader constants out in shared memory blocks and binds them to Metal encoders, driven by
 * one state per area. Register collects entries and marks their area for layout; the next Write or
 * bind call gives them offsets, and a bind call then marks the area bound. A later write to a
 * bound area first moves the whole layout to new bytes, so all entries of that area have to be
 * bound again. Entry indices hold until ResetEntries, which a frame reset also runs.
 */
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Rounds up to a multiple of step, which must not be zero: with step 64, 1 gives 64, 64 stays 64
// and 0 stays 0.
uint32_t RoundUp(uint32_t value, uint32_t step)
{
    return (value + step - 1) / step * step;
}
}

void MetalBufferBinder::Bind(int stage, Metal::Buffer* buffer, uint64_t offset, int index) const
{
    if (index < 0)
        return;
    if (stage == 1 || stage == 2)
    {
        // A missing encoder drops the binding silently, so the caller has to set the one that
        // matches the stage.
        if (render == nullptr)
            return;
        if (stage == 1)
            render->SetVertexBuffer(buffer, offset, (uint32_t)index);
        else
            render->SetFragmentBuffer(buffer, offset, (uint32_t)index);
        return;
    }
    if (compute != nullptr)
        compute->SetBuffer(buffer, offset, (uint32_t)index);
}

MetalConstantAreas::MetalConstantAreas(MetalScratchBuffer& scratch) : m_Scratch(scratch)
{
    ResetForFrame();
}

MetalConstantAreas::~MetalConstantAreas()
{
    for (Area& a : m_Areas)
        a.block.Release();
}

bool MetalConstantAreas::EnsureCapacity(Area& area, uint32_t needed)
{
    // `needed` counts from the block's start, position included, while a new block is sized for
    // the layout alone because its position restarts at 0. A 70000-byte layout takes one step of
    // 262144 bytes, a 300000-byte one takes two.
    if (area.block.contents != nullptr && area.capacity >= needed)
        return true;
    MetalScratchAllocation block;
    const uint32_t size = RoundUp(std::max<uint32_t>(area.size, 1), kBlockSize);
    if (m_Scratch.Allocate(size, &block, 64) == nullptr)
    {
        ErrorString("Metal: no scratch memory for shader constants");
        return false;
    }
    // The old block is given up only once the new one is there; a failed allocation leaves the
    // area's block and position as they were.
    area.block.Release();
    area.block = block;
    area.capacity = size;
    area.pos = 0;
    return true;
}

uint8_t* MetalConstantAreas::AreaData(const Area& area) const
{
    return area.block.contents != nullptr ? area.block.contents + area.block.offset + area.pos : nullptr;
}

void MetalConstantAreas::ResetForFrame()
{
    Area& global = m_Areas[kAreaGlobal];
    MetalScratchAllocation block;
    if (m_Scratch.Allocate(kBlockSize, &block, 64) != nullptr)
    {
        global.block.Release();
        global.block = block;
        global.capacity = kBlockSize;
    }
    else
    {
        global.block.Release();
        global.capacity = 0;
    }
    global.pos = 0;
    global.size = 0;
    for (int i = kAreaPerDraw; i < kAreaCount; ++i)
    {
        // Encoded draws may still read the last layout, so the position steps past it. The size
        // must become 0 too, or the next LayOut would step over the same bytes a second time.
        m_Areas[i].pos += m_Areas[i].size;
        m_Areas[i].size = 0;
    }
    ResetEntries();
}

void MetalConstantAreas::ResetEntries()
{
    // Positions and sizes stay, so the next LayOut starts after the bytes of the earlier binding.
    m_Entries.clear();
    for (Area& a : m_Areas)
        a.state = kStateIdle;
    m_DrawCallInfo = m_StereoGlobals = m_StereoEyeIndex = -1;
}

int MetalConstantAreas::Find(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return (int)i;
    return -1;
}

int MetalConstantAreas::Register(uint64_t key, uint32_t size, bool perDraw, int stage, int bindIndex, const char* name)
{
    const bool validStage = stage >= 0 && stage < kStageCount;
    const int existing = Find(key);
    if (existing >= 0)
    {
        // A buffer shared by the vertex and fragment stages is stored once, so one write reaches
        // both.
        if (validStage)
            m_Entries[existing].bindIndex[stage] = bindIndex;
        return existing;
    }
    Entry e;
    e.key = key;
    e.area = perDraw ? kAreaPerDraw : kAreaGlobal;
    e.size = size;
    e.offset = 0;
    for (int32_t& b : e.bindIndex)
        b = -1;
    if (validStage)
        e.bindIndex[stage] = bindIndex;
    const int index = (int)m_Entries.size();
    // The draw-call info and the eye index go to the special area whatever perDraw says, since
    // BindPerDrawArea binds just these two. The stereo globals keep their normal area and only
    // have their index remembered.
    if (name != nullptr && std::strcmp(name, "VelmoDrawCallInfo") == 0)
    {
        e.area = kAreaSpecial;
        m_DrawCallInfo = index;
    }
    else if (name != nullptr && std::strcmp(name, "VelmoStereoEyeIndex") == 0)
    {
        e.area = kAreaSpecial;
        m_StereoEyeIndex = index;
    }
    else if (name != nullptr && std::strcmp(name, "VelmoStereoGlobals") == 0)
        m_StereoGlobals = index;
    m_Entries.push_back(e);
    // A new entry forces a new layout even on an area already written, and LayOut carries no bytes
    // over, so registration belongs before the writes.
    m_Areas[e.area].state = kStateNeedsLayout;
    return index;
}

// Places the area's entries in registration order on 64-byte boundaries, after the previous
// layout's bytes. Entries of 80 and 16 bytes get offsets 0 and 128, and the area size is 144
// rounded up to 192.
void MetalConstantAreas::LayOut(int areaIndex)
{
    Area& area = m_Areas[areaIndex];
    area.pos += area.size;
    uint32_t end = 0;
    for (Entry& e : m_Entries)
    {
        if (e.area != (uint32_t)areaIndex)
            continue;
        e.offset = RoundUp(end, 64);
        end = e.offset + e.size;
    }
    area.size = RoundUp(end, 64);
    EnsureCapacity(area, area.pos + area.size);
    area.state = kStateWritten;
}

bool MetalConstantAreas::Write(int entryIndex, uint32_t offset, const void* data, uint32_t length)
{
    if (entryIndex < 0 || entryIndex >= (int)m_Entries.size() || data == nullptr)
        return false;
    const Entry& e = m_Entries[entryIndex];
    // Testing the offset first keeps the subtraction from wrapping: offset 60 in a 64-byte entry
    // leaves room for 4 bytes.
    if (offset > e.size || length > e.size - offset)
    {
        ErrorString(FormatString("Metal: constant write of %u bytes at %u passes the end of a %u-byte buffer", length,
                                 offset, e.size)
                        .c_str());
        return false;
    }
    Area& area = m_Areas[e.area];
    if (area.state == kStateIdle)
        return false;
    if (area.state == kStateNeedsLayout)
        LayOut((int)e.area);
    if (area.state == kStateBound || area.state == kStateBoundBeforeInvalidate)
    {
        // Short writes that change nothing keep the bound layout, which saves copying the whole
        // area. Writes over 64 bytes are not compared and take the copy even when equal.
        const uint8_t* current = AreaData(area);
        if (current != nullptr && length <= 64 && std::memcmp(current + e.offset + offset, data, length) == 0)
            return false;
        // The GPU may read the bound bytes: move the layout on, keeping the
        // old block alive while its bytes are copied.
        MetalScratchAllocation old = area.block;
        if (old.buffer != nullptr)
            Metal::RetainRef(old.buffer);
        const uint32_t oldPos = area.pos;
        // With position 0 and size 192 the copy lands at 192, or at 0 of a new block if the old
        // one has no room. Entry offsets are relative to the position, so they stay valid.
        area.pos += area.size;
        if (EnsureCapacity(area, area.pos + area.size) && old.contents != nullptr && AreaData(area) != nullptr)
            std::memmove(AreaData(area), old.contents + old.offset + oldPos, area.size);
        old.Release();
        area.state = kStateWritten;
    }
    uint8_t* base = AreaData(area);
    if (base == nullptr)
        return false;
    std::memcpy(base + e.offset + offset, data, length);
    return true;
}

void MetalConstantAreas::Resize(uint64_t key, uint32_t size)
{
    const int index = Find(key);
    if (index < 0)
        return;
    Entry& e = m_Entries[index];
    e.size = size;
    // The key holds the size in its high half, so from here on Find answers only to the key with
    // the new size. Going from 80 to 96 bytes turns the high half from 0x50 into 0x60.
    e.key = (e.key & 0xFFFFFFFFull) | ((uint64_t)size << 32);
    m_Areas[e.area].state = kStateNeedsLayout;
}

const uint8_t* MetalConstantAreas::GetEntryData(int entryIndex) const
{
    if (entryIndex < 0 || entryIndex >= (int)m_Entries.size())
        return nullptr;
    const Entry& e = m_Entries[entryIndex];
    const uint8_t* base = AreaData(m_Areas[e.area]);
    return base != nullptr && m_Areas[e.area].state >= kStateWritten ? base + e.offset : nullptr;
}

void MetalConstantAreas::BindEntry(const Entry& e, const MetalBufferBinder& binder) const
{
    const Area& area = m_Areas[e.area];
    if (area.block.buffer == nullptr)
        return;
    // Block base 4096, layout position 192 and entry offset 128 bind at 4416.
    const uint64_t offset = (uint64_t)area.block.offset + area.pos + e.offset;
    for (int stage = 0; stage < kStageCount; ++stage)
        if (e.bindIndex[stage] >= 0)
            binder.Bind(stage, area.block.buffer, offset, e.bindIndex[stage]);
}

void MetalConstantAreas::BindChangedAreas(const MetalBufferBinder& binder)
{
    // A registered buffer that nothing wrote is still bound (with the bytes
    // of its layout); the special area is bound per draw.
    for (int i = kAreaGlobal; i <= kAreaPerDraw; ++i)
        if (m_Areas[i].state == kStateNeedsLayout)
            LayOut(i);
    for (const Entry& e : m_Entries)
    {
        if (e.area == kAreaSpecial)
            continue;
        const int state = m_Areas[e.area].state;
        if (state == kStateWritten || state == kStateBoundBeforeInvalidate)
            BindEntry(e, binder);
    }
    // Several entries share an area, so its state changes only after all of them are bound;
    // changing it in the loop above would leave out the later ones.
    for (int i = kAreaGlobal; i <= kAreaPerDraw; ++i)
        if (m_Areas[i].state != kStateIdle)
            m_Areas[i].state = kStateBound;
}

void MetalConstantAreas::BindPerDrawArea(const MetalBufferBinder& binder)
{
    Area& area = m_Areas[kAreaSpecial];
    // Special constants that no write has touched since the last draw need no new binding.
    if (area.state == kStateIdle || area.state == kStateBound)
        return;
    if (area.state == kStateNeedsLayout)
        LayOut(kAreaSpecial);
    if (m_DrawCallInfo >= 0)
        BindEntry(m_Entries[m_DrawCallInfo], binder);
    if (m_StereoEyeIndex >= 0)
        BindEntry(m_Entries[m_StereoEyeIndex], binder);
    area.state = kStateBound;
}

void MetalConstantAreas::SaveContents(SavedContents& out) const
{
    for (int i = 0; i < kAreaCount; ++i)
    {
        const Area& area = m_Areas[i];
        const uint8_t* data = AreaData(area);
        out.bytes[i].clear();
        if (area.state >= kStateWritten && data != nullptr && area.size > 0)
            out.bytes[i].assign(data, data + area.size);
    }
}

void MetalConstantAreas::RestoreContents(const SavedContents& saved)
{
    for (int i = 0; i < kAreaCount; ++i)
    {
        if (saved.bytes[i].empty())
            continue;
        Area& area = m_Areas[i];
        // Registration left the area waiting for a layout: the new layout
        // takes fresh bytes, which nothing encoded reads yet.
        if (area.state != kStateNeedsLayout)
            continue;
        LayOut(i);
        uint8_t* data = AreaData(area);
        // Only the total size is compared, so the caller must have registered the same entries in
        // the same order for the bytes to land in the right places.
        if (data != nullptr && area.size == saved.bytes[i].size())
            std::memcpy(data, saved.bytes[i].data(), area.size);
    }
}

void MetalConstantAreas::Retire()
{
    // Capacity 0 makes the next layout allocate, while the block itself stays held: a copy on
    // write can still read the old bytes from it.
    for (Area& a : m_Areas)
        a.capacity = 0;
}

void MetalConstantAreas::MarkForRebind()
{
    // Written areas are bound at the next bind call anyway. Write treats both bound states alike,
    // because the GPU may still read the bytes.
    for (Area& a : m_Areas)
        if (a.state == kStateBound)
            a.state = kStateBoundBeforeInvalidate;
}
