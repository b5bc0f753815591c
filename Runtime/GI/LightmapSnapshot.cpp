// The render loops' view of the lightmap settings: a snapshot of the texture
// tables and decode values, holding a reference to the shared record for the
// length of a render so later changes do not reach a render in flight.

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/GI/LightmapSettings.h"

namespace
{
void* AcquireLightmaps(LightingSnapshot& snapshot)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return nullptr;
    SharedLightmapSettingsData* shared = settings->AcquireSharedData();
    LightmapData& data = snapshot.lightmaps;
    data.lightmapsMode = shared->m_LightmapsMode;
    data.directional = shared->m_LightmapsMode == 1 ? 1 : 0;
    data.entries = shared->bakedTextures;
    data.count = shared->bakedCount;
    data.realtimeEntries = shared->realtimeTextures;
    data.realtimeCount = shared->realtimeCount;
    snapshot.lightmapDecode = settings->GetLightmapDecodeValues();
    snapshot.realtimeLightmapDecode = settings->GetRealtimeLightmapDecodeValues();
    snapshot.realtimeGIOn = shared->m_GISettings.m_EnableRealtimeLightmaps && shared->realtimeCount > 0;
    return shared;
}

void ReleaseLightmaps(void* token)
{
    if (token)
        static_cast<SharedLightmapSettingsData*>(token)->Release();
}

const LightmapSnapshotSource s_Source = {&AcquireLightmaps, &ReleaseLightmaps};
}

void InstallLightmapSnapshotSource()
{
    SetLightmapSnapshotSource(&s_Source);
}
