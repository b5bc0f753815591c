/*
 * Each queued value is copied into the inherited value buffer at once, while its name and
 * descriptor wait in m_Pending, so queuing never shifts the runs. MergePendingProperties later
 * opens a gap at the end of the float, vector and matrix runs and fills it in queue order. Until
 * then the inherited name and descriptor arrays lack the queued entries.
 */
#include "Runtime/Shaders/DynamicPropertySheet.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

bool DynamicPropertySheet::Queue(int32_t name, ShaderPropertyKind kind, const void* value, size_t bytes)
{
    const size_t offset = m_Values.size();
    // Tested before anything is changed, so a refused property leaves both the value buffer and
    // the pending list as they were.
    if (offset + bytes > kSheetMaxValueBytes)
    {
        ErrorString("A property sheet holds at most 1048576 bytes of values; the queued property is dropped.");
        return false;
    }
    m_Values.resize_uninitialized(offset + bytes);
    memcpy(m_Values.data() + offset, value, bytes);
    // The descriptor packs the byte offset into the low bits and an array size of 1 above them.
    m_Pending.push_back(PendingProperty{kind, name, static_cast<uint32_t>(offset) | (1u << kSheetArraySizeShift)});
    return true;
}

bool DynamicPropertySheet::QueueFloat(int32_t name, float value) { return Queue(name, kShaderPropFloat, &value, 4); }
bool DynamicPropertySheet::QueueVector(int32_t name, const float value[4]) { return Queue(name, kShaderPropVector, value, 16); }
bool DynamicPropertySheet::QueueMatrix(int32_t name, const float value[16]) { return Queue(name, kShaderPropMatrix, value, 64); }

void DynamicPropertySheet::MergePendingProperties()
{
    if (m_Pending.empty())
        return;
    int pendingPerKind[3] = {0, 0, 0};
    for (const PendingProperty& p : m_Pending)
        ++pendingPerKind[p.kind];
    const int oldCount = m_Bounds[5];
    const int total = oldCount + static_cast<int>(m_Pending.size());
    m_Names.resize_uninitialized(total);
    m_Descs.resize_uninitialized(total);

    // Shift from the highest kind down: kind k moves up by the pending
    // entries of all kinds below it, which leaves room at each run's end.
    int below[kShaderPropKindCount + 1] = {0, 0, 0, 0, 0, 0};
    // With bounds 0,2,3,3,3,3 and one float and one vector pending, below becomes 0,1,2,2,2,2: the
    // old vector moves from 2 to 3, the new float lands at 2, the new vector at 4, and the bounds
    // end as 0,3,5,5,5,5.
    for (int k = 1; k <= kShaderPropKindCount; ++k)
        below[k] = below[k - 1] + (k - 1 < 3 ? pendingPerKind[k - 1] : 0);
    for (int k = kShaderPropKindCount - 1; k >= 1; --k)
    {
        const int shift = below[k];
        if (shift == 0)
            continue;
        // Walks backwards because source and target ranges can overlap; going forwards would
        // overwrite entries not yet moved.
        for (int i = m_Bounds[k + 1] - 1; i >= m_Bounds[k]; --i)
        {
            m_Names[i + shift] = m_Names[i];
            m_Descs[i + shift] = m_Descs[i];
        }
    }
    // Each run's end, before the bounds move, plus what lies below it.
    int next[3];
    for (int k = 0; k < 3; ++k)
        next[k] = m_Bounds[k + 1] + below[k];
    for (int k = 1; k <= 5; ++k)
        m_Bounds[k] += below[k];
    for (const PendingProperty& p : m_Pending)
    {
        const int at = next[p.kind]++;
        m_Names[at] = p.name;
        m_Descs[at] = p.descriptor;
    }
    m_Pending.clear();
}
