#include "Runtime/Camera/LightingSnapshot.h"

namespace
{
const LightmapSnapshotSource* s_LightmapSource = nullptr;
}

void SetLightmapSnapshotSource(const LightmapSnapshotSource* source)
{
    s_LightmapSource = source;
}

const LightmapSnapshotSource* GetLightmapSnapshotSource()
{
    return s_LightmapSource;
}

const LightProbeSetData* GetSceneLightProbeData()
{
    return s_LightmapSource && s_LightmapSource->lightProbes ? s_LightmapSource->lightProbes() : nullptr;
}
