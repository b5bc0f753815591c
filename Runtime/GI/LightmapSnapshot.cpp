// The render loops' view of the lightmap settings: a snapshot of the texture
// tables and decode values, holding a reference to the shared record for the
// length of a render so later changes do not reach a render in flight.

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/GI/LightmapSettings.h"

namespace
{
// Read without loading and from any thread: renderers sample probes in
// extraction jobs. The object loads with the scene's lightmap settings.
LightProbes* SceneLightProbes()
{
    LightmapSettings* settings = GetLightmapSettings();
    const int32_t id = settings ? settings->GetLightProbesID() : 0;
    Object* object = id != 0 ? Object::IDToPointer(id, true) : nullptr;
    return object && object->Is<LightProbes>() ? static_cast<LightProbes*>(object) : nullptr;
}

const LightProbeSetData* SceneLightProbeData()
{
    LightProbes* probes = SceneLightProbes();
    return probes && probes->GetProbeCount() > 0 ? &probes->GetData() : nullptr;
}

bool LightProbeCounts(Object& object, int& positions, int& tetrahedra)
{
    if (!object.Is<LightProbes>())
        return false;
    const LightProbes& probes = static_cast<const LightProbes&>(object);
    positions = probes.GetProbeCount();
    tetrahedra = probes.GetTetrahedronCount();
    return true;
}

void* AcquireLightmaps(LightingSnapshot& snapshot)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return nullptr;
    SharedLightmapSettingsData* shared = settings->AcquireSharedData();
    snapshot.probes = SceneLightProbeData();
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
    snapshot.useShadowmask = settings->GetUseShadowmask();
    return shared;
}

void ReleaseLightmaps(void* token)
{
    if (token)
        static_cast<SharedLightmapSettingsData*>(token)->Release();
}

bool UseShadowmask()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->GetUseShadowmask();
}

const LightmapSnapshotSource s_Source = {&AcquireLightmaps, &ReleaseLightmaps, &SceneLightProbeData, &UseShadowmask};
}

void InstallLightmapSnapshotSource()
{
    SetLightmapSnapshotSource(&s_Source);
    SetLightProbeCountsQuery(&LightProbeCounts);
}
