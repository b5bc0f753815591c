/*
 * Keeps one pointer to the installed lightmap source and routes the snapshot, probe and shadow
 * mask queries through it, answering null or false when it is missing.
 */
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

bool GetLightmapsUseShadowmask()
{
    return s_LightmapSource && s_LightmapSource->useShadowmask && s_LightmapSource->useShadowmask();
}

LightmapSnapshotHold::~LightmapSnapshotHold()
{
    if (m_Token != nullptr && s_LightmapSource != nullptr)
        s_LightmapSource->release(m_Token);
}

// Does nothing while a token is held, so each token acquired is matched by one release.
void LightmapSnapshotHold::Acquire(LightingSnapshot& snapshot)
{
    if (m_Token == nullptr && s_LightmapSource != nullptr)
        m_Token = s_LightmapSource->acquire(snapshot);
}
