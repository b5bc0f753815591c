#pragma once
// Generation-checked handles: a handle is a 24-bit slot index with an 8-bit
// generation in its high byte, valid while its slot holds exactly that value.
// Free slots form a list through their low 24 bits.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class HandleAllocator
{
public:
    enum : uint32_t
    {
        kIndexMask = 0xFFFFFF,
        kGenerationShift = 24,
        kInvalidFreeHead = 0xFFFFFFFF
    };

    HandleAllocator() : m_FreeHead(kInvalidFreeHead) {}

    // Reserves slot 0 (never handed out) and books the slots to the label.
    void Init(MemLabelId label);
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    // A stale handle (its slot re-used or free) is refused with an error.
    void Free(uint32_t handle);
    // An index that is not in use is refused with an error.
    void FreeIndex(uint32_t index);
    bool IsValid(uint32_t handle) const;
    // Frees every slot in use, in ascending order.
    void FreeAll();
    void Destroy();

    uint32_t GetSlotCount() const { return static_cast<uint32_t>(m_Slots.size()); }

private:
    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FreeHead;
};
