#include "Runtime/Utilities/HandleAllocator.h"

#include "Runtime/Logging/LogAssert.h"

void HandleAllocator::Init(MemLabelId label)
{
    m_Slots.clear_dealloc();
    m_Slots.set_memory_label(label);
    m_Slots.push_back(kIndexMask);
    m_FreeHead = 1;
}

uint32_t HandleAllocator::Allocate()
{
    if (m_Slots.empty())
    {
        ErrorString("HandleAllocator::Allocate called before Init");
        return 0;
    }
    uint32_t count = static_cast<uint32_t>(m_Slots.size());
    if (m_FreeHead == count)
        m_Slots.push_back((count + 1) & kIndexMask);
    // The last index links to 0 once taken: with every index in use the
    // list ends at the reserved slot, which is never handed out.
    uint32_t index = m_FreeHead;
    if (index == 0)
    {
        ErrorString("HandleAllocator: out of handles");
        return 0;
    }
    uint32_t slot = m_Slots[index];
    m_FreeHead = slot & kIndexMask;
    uint32_t generation = ((slot >> kGenerationShift) + 1) & 0xFF;
    uint32_t handle = index | (generation << kGenerationShift);
    m_Slots[index] = handle;
    return handle;
}

void HandleAllocator::Free(uint32_t handle)
{
    if (!IsValid(handle))
    {
        ErrorString("HandleAllocator: freeing a handle that is not valid");
        return;
    }
    FreeIndex(handle & kIndexMask);
}

void HandleAllocator::FreeIndex(uint32_t index)
{
    // A slot in use holds its own index in the low bits; a free one links on.
    if (index == 0 || index >= m_Slots.size() || (m_Slots[index] & kIndexMask) != index)
    {
        ErrorString("HandleAllocator: freeing an index that is not in use");
        return;
    }
    uint32_t& slot = m_Slots[index];
    slot = (slot & ~static_cast<uint32_t>(kIndexMask)) | (m_FreeHead & kIndexMask);
    m_FreeHead = index;
}

bool HandleAllocator::IsValid(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    return index != 0 && index < m_Slots.size() && m_Slots[index] == handle;
}

void HandleAllocator::FreeAll()
{
    uint32_t count = static_cast<uint32_t>(m_Slots.size());
    for (uint32_t i = 1; i < count; ++i)
        if ((m_Slots[i] & kIndexMask) == i)
            FreeIndex(i);
}

void HandleAllocator::Destroy()
{
    m_Slots.clear_dealloc();
    m_FreeHead = kInvalidFreeHead;
}
