/*
 * Keeps a fixed table of level-of-detail sources in registration order and asks each one, through
 * plain function pointers, for its selection for a camera. A record's place in the output equals
 * its source's place in the table, and the mask lookup takes that index.
 */
#include "Runtime/Camera/LODSourceRegistry.h"

namespace
{
LODSource s_Sources[kMaxLODSources];
int s_SourceCount = 0;
} // namespace

bool RegisterLODSource(const LODSource& source)
{
    if (source.select == nullptr || s_SourceCount >= kMaxLODSources)
        return false;
    s_Sources[s_SourceCount++] = source;
    return true;
}

void UnregisterLODSource(void* userData)
{
    for (int i = 0; i < s_SourceCount; ++i)
        if (s_Sources[i].userData == userData)
        {
            // Later sources move down one slot, so the registration order holds and the table has
            // no gaps.
            for (int j = i + 1; j < s_SourceCount; ++j)
                s_Sources[j - 1] = s_Sources[j];
            s_Sources[--s_SourceCount] = LODSource();
            return;
        }
}

int GetLODSourceCount()
{
    return s_SourceCount;
}

int ComputeLODSelections(int32_t cameraInstanceID, const LODParameters& parameters, float frameTime,
                         LODSelectionRecord* out, int capacity)
{
    int count = 0;
    for (int i = 0; i < s_SourceCount && count < capacity; ++i)
    {
        out[count] = LODSelectionRecord();
        s_Sources[i].select(s_Sources[i].userData, cameraInstanceID, parameters, frameTime, out[count]);
        ++count;
    }
    return count;
}

void ForgetCameraInLODSources(int32_t cameraInstanceID)
{
    for (int i = 0; i < s_SourceCount; ++i)
        if (s_Sources[i].forgetCamera != nullptr)
            s_Sources[i].forgetCamera(s_Sources[i].userData, cameraInstanceID);
}

uint8_t GetSelectedLODMask(const LODSelectionRecord* selections, int count, uint32_t dataIndex, uint32_t group)
{
    if (selections == nullptr || dataIndex >= static_cast<uint32_t>(count))
        return 0;
    const LODSelectionRecord& s = selections[dataIndex];
    if (s.activeMasks == nullptr || group >= s.slotCount)
        return 0;
    return s.activeMasks[group];
}

float ComputeLODFade(uint8_t rendererMask, uint8_t activeMask, float fade)
{
    const int bits = __builtin_popcount(activeMask);
    if (bits == 1)
        return fade > 0.0f ? -fade : 0.0f;
    if ((rendererMask & activeMask) == activeMask || bits > 2)
        return 0.0f;
    float f;
    if (fade > 0.5f)
        f = fade < 0.501f ? 0.501f : (fade > 0.999f ? 0.999f : fade);
    else
        f = fade < 0.001f ? 0.001f : (fade > 0.499f ? 0.499f : fade);
    return ((rendererMask >> 1) & activeMask) != 0 ? 1.0f - f : f;
}
