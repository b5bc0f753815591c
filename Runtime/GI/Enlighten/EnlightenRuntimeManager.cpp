/*
 * Keeps the real-time GI kit in step with the loaded scenes. Systems and probe sets named by the
 * lightmap settings' mapping are loaded into a registry and handed to an update manager, whose
 * workers write into atlas images and one probe coefficient buffer. Scene loads enter through
 * LoadSceneGI, SynchronizeSceneGI or the time-sliced IntegrateSceneGI; Update then feeds albedo,
 * environment and lights once a frame and uploads the results. Data has two keys, the registry's
 * data hash and the kit's GUID, joined by index tables. Kit commands are queued, so a Flush must
 * precede freeing what they point into.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/AssetBundleManager/AssetBundleManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererAnimationBinding.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/GIPreview.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/GI/LightmapSceneCallbacks.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"

namespace
{
// The light probes of lightmap settings, when they are loaded.
LightProbes* LightProbesOf(const LightmapSettings* settings)
{
    Object* object = settings ? settings->GetLightProbes() : nullptr;
    return object && object->Is<LightProbes>() ? static_cast<LightProbes*>(object) : nullptr;
}

LightProbes* SettingsLightProbes()
{
    return LightProbesOf(GetLightmapSettings());
}

// Where a probe set's coefficients start: the light probes name it; without
// light probes the sets follow each other (sequential).
int32_t FirstProbeOf(LightProbes* probes, const Hash128& hash, int32_t sequential)
{
    // A negative offset from the light probes marks a set they do not list; AddProbeSet then turns
    // it away without an error.
    return probes ? probes->FindProbeSetOffset(hash) : sequential;
}

// Passes on both 64-bit halves of the hash. Mapping hashes and light keys go through here before
// they are compared with, or sent as, the kit's GUIDs.
Geo::GeoGuid ToGuid(const Hash128& h)
{
    return Geo::GeoGuid::Create(h.hashData.u64[0], h.hashData.u64[1]);
}

EnlightenRuntimeManager* s_Manager = nullptr;
// The kit allocates through this object, so it is made before the manager and deleted after it.
Geo::AnsiAllocator* s_KitAllocator = nullptr;
// Only the first entry, the irradiance format, is ever rewritten. The manager remembers the value
// it was built with in m_OutputFormat and rebuilds itself when the two differ.
int s_OutputFormats[3] = {kTexFormatRGB9e5Float, kTexFormatRGBA32, kTexFormatRGBA32};

void KitLog(int type, const char* message)
{
    if (type == Geo::kKitLogError)
        ErrorString(message);
    else if (type == Geo::kKitLogWarning)
        WarningString(message);
    else
        LogString(message);
}

LightmapGIHooks s_SceneHooks = {
    [](int32_t scene, int mode) {
        if (EnlightenRuntimeManager* m = GetEnlightenRuntimeManager())
            m->LoadSceneGI(scene, mode);
    },
    [](int32_t scene) {
        // The empty folder keeps the one used last. With the probe sets skipped, the wanted list
        // of this non-additive run is empty, so the probe sets still held are taken out along with
        // the systems the mapping no longer names.
        if (EnlightenRuntimeManager* m = GetEnlightenRuntimeManager())
            m->SynchronizeSceneGI(scene, false, core::string(), true);
    }};

// The scene loader suspends the updates when a load starts its work and
// integrates the scene's GI, slice by slice, before the scene activates.
const SceneLightingService s_LoadService = {
    [] {
        if (EnlightenRuntimeManager* m = GetEnlightenRuntimeManager())
            m->SuspendUpdates();
    },
    [](int milliseconds, int32_t scene, Object* settings, int mode) {
        EnlightenRuntimeManager* m = GetEnlightenRuntimeManager();
        // False asks the loader to call again with another slice. Without a manager the answer is
        // true, so a load does not wait for GI that nothing would integrate.
        return m == nullptr || m->IntegrateSceneGI(milliseconds, scene, dynamic_pptr_cast<LightmapSettings>(settings), mode);
    }};

void CleanupRuntime()
{
    DestroyEnlightenRuntime();
}

void GIUpdate()
{
    if (EnlightenRuntimeManager* m = GetEnlightenRuntimeManager())
        m->Update();
}

// Every camera's render ends with the GI texture preview drawn over what it
// drew; the preview draws nothing until it is given a target.
void DrawGIPreviewOverCamera(Camera&)
{
    if (HasGIPreview())
        GIPreview::Render(GetGIPreview());
}

}

// ---------------------------------------------------------------------------

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return s_Manager;
}

bool IsEnlightenRuntimeCreated()
{
    return s_Manager != nullptr;
}

bool IsRealtimeGIOutputRGB9e5()
{
    return s_OutputFormats[0] == kTexFormatRGB9e5Float;
}

int GetRealtimeGIOutputFormat()
{
    return s_OutputFormats[0];
}

void UpdateRealtimeGIOutputFormat()
{
    // The shared-exponent format when the device samples it, else RGBM.
    bool rgb9e5 = true;
    // Without a device or its capabilities the shared-exponent format is assumed. The
    // graphicsCapsReady callback runs this again once they are known, and Update notices a changed
    // format through NeedsUpdateManagerRebuild.
    if (HasGfxDevice())
        if (const GraphicsCaps* caps = GetGraphicsCaps())
            rgb9e5 = caps->supportsTextureFormat[kTexFormatRGB9e5Float];
    s_OutputFormats[0] = rgb9e5 ? kTexFormatRGB9e5Float : kTexFormatRGBA32;
}

// Animated emission colours of renderers (the renderers' material binding).
static void RendererEmissionChanged(Renderer& renderer, const float colour[4])
{
    if (s_Manager)
        s_Manager->SetRendererEmissive(renderer.GetInstanceID(), colour);
}

// Lights reset or loaded while the manager exists share its falloff table.
static VelmoInputLightFalloffTable* ManagerFalloffTable()
{
    return s_Manager ? s_Manager->GetLightFalloffTableObject() : nullptr;
}

// The order matters: allocator and log handler are installed before the manager that works with
// the kit, and the providers and hooks that lead to the manager are set once it exists. A second
// call does nothing, and the IsRegistered tests keep a callback from being entered twice.
void CreateEnlightenRuntime()
{
    if (s_Manager)
        return;
    s_KitAllocator = VELMO_NEW(Geo::AnsiAllocator, kMemGI);
    Geo::SetGlobalAllocator(s_KitAllocator);
    Geo::SetLogHandler(&KitLog);
    s_Manager = VELMO_NEW(EnlightenRuntimeManager, kMemGI);
    SetGIFalloffTableProvider(&ManagerFalloffTable);
    CreateGIPreview();
    SetIEnlighten(s_Manager);
    SetRendererEmissionChangedFunction(&RendererEmissionChanged);
    SetLightmapGIHooks(&s_SceneHooks);
    SetSceneLightingService(&s_LoadService);
    SetRealtimeGIOutputRGB9e5Query(&IsRealtimeGIOutputRGB9e5);
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    if (!callbacks.beforePlayerCleanup.IsRegistered(&CleanupRuntime))
        callbacks.beforePlayerCleanup.Register(&CleanupRuntime);
    // Once a frame, after the late update.
    GetPlayerLoopCallbacks().slots[87] = &GIUpdate;
    if (!callbacks.graphicsCapsReady.IsRegistered(&UpdateRealtimeGIOutputFormat))
        callbacks.graphicsCapsReady.Register(&UpdateRealtimeGIOutputFormat);
    if (!callbacks.afterCameraRender.IsRegistered(&DrawGIPreviewOverCamera))
        callbacks.afterCameraRender.Register(&DrawGIPreviewOverCamera);
}

// Undoes CreateEnlightenRuntime from the outside in. The hooks through which other code reaches
// the manager are cleared first, so none of them leads to an object that is being destroyed.
// Without a manager the call does nothing.
void DestroyEnlightenRuntime()
{
    if (s_Manager == nullptr)
        return;
    SetIEnlighten(nullptr);
    SetGIFalloffTableProvider(nullptr);
    SetRendererEmissionChangedFunction(nullptr);
    SetLightmapGIHooks(nullptr);
    SetSceneLightingService(nullptr);
    DestroyGIPreview();
    // The destructor still releases kit objects, so the allocator and the log handler stay
    // installed until it has returned.
    VELMO_DELETE(s_Manager, kMemGI);
    s_Manager = nullptr;
    Geo::SetGlobalAllocator(nullptr);
    Geo::SetLogHandler(nullptr);
    VELMO_DELETE(s_KitAllocator, kMemGI);
    s_KitAllocator = nullptr;
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    callbacks.graphicsCapsReady.Unregister(&UpdateRealtimeGIOutputFormat);
    callbacks.afterCameraRender.Unregister(&DrawGIPreviewOverCamera);
    // The slot is cleared only while it still holds this function; one that was put there since is
    // left alone.
    if (GetPlayerLoopCallbacks().slots[87] == &GIUpdate)
        GetPlayerLoopCallbacks().slots[87] = nullptr;
    callbacks.beforePlayerCleanup.Unregister(&CleanupRuntime);
}

// Chooses the path beside which the scene's GI data lies. A scene with a build index uses the path
// in the build settings, or its own when that one is empty; a scene from a bundle uses its file in
// the archive; otherwise its own path serves. An unknown handle gives an empty path.
core::string GetSceneGIPath(int32_t sceneHandle)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    RuntimeScene* scene = manager ? manager->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr)
        return core::string();
    if (scene->GetBuildIndex() != -1)
    {
        if (const BuildSettings* build = GetBuildSettingsPtr())
        {
            const core::string path = build->GetScenePathAt(scene->GetBuildIndex());
            if (!path.empty())
                return path;
        }
        return scene->GetPath();
    }
    // A scene of a loaded asset bundle keeps its GI data in the bundle's
    // archive, beside its scene file.
    core::string bundleScene, sceneFile, sharedAssets;
    if (GetSceneArchivePaths(GetAssetBundleManager(), scene->GetPath(), bundleScene, sceneFile, sharedAssets))
        return sceneFile;
    return scene->GetPath();
}

// The data lies in a "GI" folder next to the scene, in a folder named after it:
// "Levels/Town.scene" gives "Levels/GI/Town".
core::string GetSceneGIDataFolder(const core::string& scenePath)
{
    const core::string name = RemovePathExtension(GetPathLastComponent(scenePath));
    return JoinPath(JoinPath(RemoveLastPathComponent(scenePath), "GI"), name);
}

// ---------------------------------------------------------------------------

EnlightenRuntimeManager::EnlightenRuntimeManager()
    : m_ProbeCoefficients(kMemDynamicArray), m_ProcessorCount(static_cast<uint32_t>(std::max(1, GetProcessorCount())))
{
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The light probes may hold a pointer to m_ProbeCoefficients, which dies with this object. It
    // is cleared only when it is this manager's buffer, so that a buffer set by someone else
    // stays.
    if (LightProbes* lightProbes = SettingsLightProbes())
        if (lightProbes->GetRealtimeCoefficients() == &m_ProbeCoefficients)
            lightProbes->SetRealtimeCoefficients(nullptr);
    // IsSystemInUse answers from m_SystemIndex and the update manager, so this has to run while
    // both still have their contents. RemoveAll then takes the remaining systems out of the kit
    // together with their data.
    m_Registry.RemoveUnusedSystems([this](const Hash128& h) { return IsSystemInUse(h); });
    RemoveAll(true);
    if (m_UpdateManager)
    {
        m_UpdateManager->Flush();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // Released only after the update manager, which was given this group to run its work on.
    if (m_ThreadGroup)
        m_ThreadGroup->Release();
    m_ThreadGroup = nullptr;
    // Lights that still reference the falloff table keep it alive.
    if (m_LightFalloffTable)
        m_LightFalloffTable->Release();
    m_LightFalloffTable = nullptr;
    // Every system left with the update manager, so no record is in use
    // any more; whatever is left goes too.
    ReleaseAtlasRecords();
    for (auto& a : m_AtlasTable)
        delete a.second;
    m_AtlasTable.clear();
    m_Registry.Clear();
}

void EnlightenRuntimeManager::ReleaseAtlasRecords()
{
    for (auto it = m_AtlasTable.begin(); it != m_AtlasTable.end();)
    {
        // A record a system still writes into stays (it points at it); the
        // per-frame release frees it once the system has gone.
        if (!it->second->ReleaseTextures())
        {
            ++it;
            continue;
        }
        // The record goes before its table entry. Since erase returns the next position, only the
        // branch that keeps a record advances the iterator itself.
        delete it->second;
        it = m_AtlasTable.erase(it);
    }
}

// Follows the mapping from renderer to system and queues that system; the drawing itself happens
// in a later Update. False means that nothing was queued, because there are no settings, the
// renderer is not mapped or its system id lies outside the list.
bool EnlightenRuntimeManager::MarkRendererAlbedoDirty(int32_t rendererInstanceID)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& m = settings->GetEnlightenSceneMapping();
    const int index = m.FindRendererIndex(rendererInstanceID);
    if (index < 0)
        return false;
    const int32_t systemId = m.GetRenderers()[index].systemId;
    if (systemId < 0 || systemId >= static_cast<int32_t>(m.GetSystems().size()))
        return false;
    // The kit knows a system by its input hash, while the radiosity hash names its data in the
    // registry. The albedo queues hold the former, and DataHashOf leads back to the latter.
    m_AlbedoRerenderQueue.insert(ToGuid(m.GetSystems()[systemId].inputSystemHash));
    return true;
}

void EnlightenRuntimeManager::MarkAllAlbedoDirty()
{
    for (const auto& s : m_SystemTable)
        m_AlbedoRerenderQueue.insert(s.first);
    // The systems are also marked in the kit right away, without waiting for the queued albedo to
    // be drawn and applied.
    if (m_UpdateManager)
        m_UpdateManager->EnqueueMarkAllSystemsForUpdate();
}

void EnlightenRuntimeManager::InvalidateEnvironment()
{
    // A value that no computed environment hash is expected to have, so the comparison in
    // UpdateEnvironment fails and the next update sends or removes the environment again.
    m_LastEnvironmentHash = Hash128(~0ull, ~0ull);
}

void EnlightenRuntimeManager::LoadSceneGI(int32_t sceneHandle, int loadMode)
{
    const core::string folder = GetSceneGIDataFolder(GetSceneGIPath(sceneHandle));
    // The test holds for modes 1 and 5 alone: 1 | 4 and 5 | 4 are both 5, while 0 | 4 is 4. These
    // two modes add to the scenes already loaded; with the others the mapping replaces what is
    // held.
    SynchronizeSceneGI(sceneHandle, (loadMode | 4) == 5, folder, false);
}

// Loads the systems the registry lacks, in hash order, and returns the milliseconds left, or -1
// when the budget is used up. The clock is read after each load, so a call attempts at least one
// missing system however small the budget. With 10 ms and a first load of 12 ms the result is -1;
// the next call skips that system and goes on with the second.
int32_t EnlightenRuntimeManager::LoadSystemData(const core::string& folder, const std::vector<Hash128>& wanted, int32_t budgetMs)
{
    const uint64_t start = GetMonotonicTicks();
    std::vector<Hash128> sorted(wanted);
    std::sort(sorted.begin(), sorted.end());
    for (const Hash128& hash : sorted)
    {
        if (m_Registry.FindSystem(hash))
            continue;
        const bool ok = m_Registry.LoadSystem(folder, hash);
        const int64_t elapsed = static_cast<int64_t>(TicksToNanoseconds(GetMonotonicTicks() - start) / 1000000);
        if (elapsed >= budgetMs)
            return -1;
        if (!ok)
            ErrorString(FormatString("Failed loading Enlighten system data for hash: 0x%s", Hash128ToString(hash).c_str()).c_str());
    }
    // The clock is read once more here, so the remainder can come out as 0 or less even though the
    // loop finished. IntegrateSceneGI takes anything below 1 as not finished yet and comes back in
    // its next slice.
    return budgetMs - static_cast<int32_t>(TicksToNanoseconds(GetMonotonicTicks() - start) / 1000000);
}

// Follows the same budget rule as LoadSystemData. A failed load is not reported here:
// AddMissingProbeSets logs a wanted set whose data is not available.
int32_t EnlightenRuntimeManager::LoadProbeSetData(const core::string& folder, const std::vector<Hash128>& wanted, int32_t budgetMs)
{
    const uint64_t start = GetMonotonicTicks();
    std::vector<Hash128> sorted(wanted);
    std::sort(sorted.begin(), sorted.end());
    for (const Hash128& hash : sorted)
    {
        if (m_Registry.FindProbeSet(hash))
            continue;
        m_Registry.LoadProbeSet(folder, hash);
        if (static_cast<int64_t>(TicksToNanoseconds(GetMonotonicTicks() - start) / 1000000) >= budgetMs)
            return -1;
    }
    return budgetMs - static_cast<int32_t>(TicksToNanoseconds(GetMonotonicTicks() - start) / 1000000);
}

// Brings registry, kit and published textures to what the current lightmap settings name. An
// additive call wants only the systems in the ranges of the given scene and removes nothing;
// otherwise the whole mapping is wanted and the rest leaves the kit and the registry. Data is
// loaded before the probe buffer is sized, because without light probes its size is counted from
// the loaded sets.
void EnlightenRuntimeManager::SynchronizeSceneGI(int32_t sceneHandle, bool additive, const core::string& folder, bool skipProbeSets)
{
    LightmapSettings* settings = GetLightmapSettings();
    std::vector<Hash128> wantedSystems, wantedProbeSets;
    if (settings)
    {
        const EnlightenSceneMapping& m = settings->GetEnlightenSceneMapping();
        const auto& systems = m.GetSystems();
        if (additive)
        {
            // A range is cut to the system list at both ends: first system 3 and count 4 in a list
            // of 5 give systems 3 and 4.
            for (const EnlightenSceneSystemRange& r : m.GetSceneRanges())
                if (r.sceneHandle == sceneHandle)
                    for (int32_t i = r.firstSystem; i < r.firstSystem + r.systemCount && i < static_cast<int32_t>(systems.size()); ++i)
                        if (i >= 0)
                            wantedSystems.push_back(systems[i].radiositySystemHash);
        }
        else
            for (const EnlightenSystemInformation& s : systems)
                wantedSystems.push_back(s.radiositySystemHash);
        if (!skipProbeSets)
            for (const Hash128& h : m.GetProbesets())
                wantedProbeSets.push_back(h);
    }
    // A scene without GI data, with nothing held: nothing to do.
    if (wantedSystems.empty() && wantedProbeSets.empty() && m_SystemTable.empty() && m_ProbeSetTable.empty() && m_UpdateManager == nullptr)
        return;
    // Workers may still be writing into the coefficient buffer and the atlas images. The kit is
    // brought to rest before anything they use is moved or removed.
    if (m_UpdateManager)
        m_UpdateManager->Flush();
    LightProbes* lightProbes = SettingsLightProbes();
    // The light probes stay detached during the whole rebuild and get the buffer back near the
    // end, so they do not read coefficients whose layout is changing.
    if (lightProbes)
        lightProbes->SetRealtimeCoefficients(nullptr);
    if (!folder.empty())
        m_Folder = folder;
    // The largest int32 as a budget, about 24 days in milliseconds, makes this path load
    // everything in one call. Its result needs no check for that reason.
    LoadSystemData(m_Folder, wantedSystems, 2147483647);
    LoadProbeSetData(m_Folder, wantedProbeSets, 2147483647);
    SortedHashSet desiredProbeSets;
    desiredProbeSets.assign(wantedProbeSets);
    PrepareProbeOutput(lightProbes, wantedProbeSets, desiredProbeSets);
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    // An additive load adds what is missing and removes nothing.
    SyncSystems(wantedSystems, !additive, !additive);
    SyncProbeSets(wantedProbeSets, !additive, !additive);
    // SyncAllLoaded below aligns the kit with what the registry counts as loaded. The new data has
    // to be committed first, or the systems just added would be taken out again.
    m_Registry.CommitLoaded();
    if (!additive)
    {
        // Drops data that is no longer wanted, even if it never reached the kit. This comes before
        // SyncAllLoaded, which would otherwise hand that data to the kit.
        SortedHashSet keepSystems;
        keepSystems.assign(wantedSystems);
        m_Registry.RemoveSystemsNotIn(keepSystems);
        m_Registry.RemoveProbeSetsNotIn(desiredProbeSets);
    }
    SyncAllLoaded();
    if (lightProbes)
        lightProbes->SetRealtimeCoefficients(&m_ProbeCoefficients);
    // Comes last because a system gets its atlas textures only when it is added, and the ids
    // published here are those of the textures.
    PublishRealtimeLightmaps();
}

// The scene loader calls this until it returns true. Only the loading is sliced; once all data is
// there, the hand-over to the kit runs whole within the last call. The mapping comes from the
// settings passed in, since the current settings need not be those of the scene being loaded. Off
// the virtual clock the budget has to be at least 1 ms, or the call never reports that it has
// finished.
bool EnlightenRuntimeManager::IntegrateSceneGI(int32_t budgetMs, int32_t sceneHandle, LightmapSettings* settings, int loadMode)
{
    const core::string folder = GetSceneGIDataFolder(GetSceneGIPath(sceneHandle));
    std::vector<Hash128> wantedSystems, wantedProbeSets;
    if (settings)
    {
        for (const EnlightenSystemInformation& s : settings->GetEnlightenSceneMapping().GetSystems())
            wantedSystems.push_back(s.radiositySystemHash);
        for (const Hash128& h : settings->GetEnlightenSceneMapping().GetProbesets())
            wantedProbeSets.push_back(h);
    }
    // On the virtual clock the data lands whole in the step that asks for
    // it, whatever the machine's speed.
    if (IsVirtualClockEnabled())
        budgetMs = 2147483647;
    int32_t remaining = LoadSystemData(folder, wantedSystems, budgetMs);
    if (remaining < 1)
        return false;
    remaining = LoadProbeSetData(folder, wantedProbeSets, remaining);
    if (remaining < 1)
        return false;
    m_Folder = folder;
    // The scene's systems and probe sets enter the kit from the loading
    // scene's own mapping, so the kit solves them once before the scene
    // shows; the scene's lightmap settings commit and publish them when
    // they take over.
    const bool additive = (loadMode | 4) == 5;
    const bool nothing = wantedSystems.empty() && wantedProbeSets.empty() && m_SystemTable.empty() && m_ProbeSetTable.empty();
    if (!nothing || m_UpdateManager)
    {
        // Until it is cleared below, AddSystem and AddMissingProbeSets read the loading scene's
        // mapping through SourceSettings. The pointer must not outlast this call, as later ones
        // are meant to use the current settings.
        m_SourceSettings = settings;
        SortedHashSet desiredProbeSets;
        desiredProbeSets.assign(wantedProbeSets);
        PrepareProbeOutput(LightProbesOf(settings), wantedProbeSets, desiredProbeSets);
        if (m_UpdateManager == nullptr)
            CreateUpdateManager();
        if (additive)
        {
            // Every wanted system is offered, held or not.
            std::vector<Hash128> sorted(wantedSystems);
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            for (const Hash128& h : sorted)
                AddSystem(h);
            // Offering a system again replaces its entry, so every output has to start over even
            // when the set of hashes did not change.
            if (!sorted.empty())
                m_UpdateManager->EnqueueSetUpdateCounter(-1);
        }
        else
            SyncSystems(wantedSystems, true, true);
        SyncProbeSets(wantedProbeSets, !additive, !additive);
        m_SourceSettings = nullptr;
        m_UpdateManager->EnqueueMarkAllSystemsForUpdate();
        m_UpdateManager->UpdateStep();
        // Otherwise the next frame's update finds the kit busy or idle
        // depending on how fast the workers ran.
        if (IsVirtualClockEnabled())
            m_UpdateManager->Flush();
    }
    // While this flag is set, Update returns before its albedo, environment, light and solve
    // steps. It is cleared only on success, so an unfinished slice leaves the updates suspended.
    m_UpdatesSuspended.store(false);
    return true;
}

// The loading scene's settings inside IntegrateSceneGI, the current ones at any other time.
const LightmapSettings* EnlightenRuntimeManager::SourceSettings() const
{
    return m_SourceSettings ? m_SourceSettings : GetLightmapSettings();
}

// Rebuilds the coefficient buffer only when its size or the group of probe sets changed. A probe
// takes 27 floats, 9 coefficients for each of three colour channels, so 100 probes need 2700. The
// content hashes are compared as well, because other sets with the same total would fit the size
// but lie at different offsets.
void EnlightenRuntimeManager::PrepareProbeOutput(LightProbes* lightProbes, const std::vector<Hash128>& wantedProbeSets,
                                                 const SortedHashSet& desiredProbeSets)
{
    int32_t probeCount = 0;
    if (lightProbes)
        probeCount = lightProbes->GetProbeCount();
    else
        for (const Hash128& h : wantedProbeSets)
            if (const RadiosityDataProbeSet* p = m_Registry.FindProbeSet(h))
                probeCount += p->core->probeCount;
    // Other probe sets than those loaded lay the buffer out anew.
    if (probeCount * 27 != static_cast<int32_t>(m_ProbeCoefficients.size()) ||
        desiredProbeSets.GetContentHash() != m_Registry.GetLoadedProbeSets().GetContentHash())
        ResizeProbeOutput(probeCount);
}

void EnlightenRuntimeManager::ResizeProbeOutput(int32_t count)
{
    if (m_UpdateManager)
        m_UpdateManager->Flush();
    // Probe sets point into the buffer: they go and come back with it, and
    // every output starts over.
    const std::vector<SortedHashMap<Geo::GeoGuid>::Element> held = m_ProbeSetIndex.elements();
    // Walks a copy, since RemoveProbeSet erases from m_ProbeSetIndex. The data stays in the
    // registry (false), so that a following SyncProbeSets can add the sets again at their places
    // in the new buffer.
    for (const auto& e : held)
        RemoveProbeSet(e.key, e.value, false);
    if (m_UpdateManager && !held.empty())
        m_UpdateManager->EnqueueSetUpdateCounter(-1);
    // The light probes read the buffer in place: they let go before it moves.
    if (LightProbes* lightProbes = SettingsLightProbes())
        if (lightProbes->GetRealtimeCoefficients() == &m_ProbeCoefficients)
            lightProbes->SetRealtimeCoefficients(nullptr);
    m_ProbeCoefficients.clear();
    // A negative count is taken as zero and leaves the buffer empty.
    m_ProbeCoefficients.resize_initialized(static_cast<size_t>(std::max(0, count)) * 27);
}

// Moves the kit from the systems it holds to those wanted, touching only the difference: holding A
// and B and wanting B and C, it removes A, adds C and leaves B alone. With remove false A stays
// too. The removeData flag decides whether the registry's data goes with a system; a manager
// rebuild keeps it so that the next manager can be filled from it.
void EnlightenRuntimeManager::SyncSystems(const std::vector<Hash128>& wanted, bool remove, bool removeData)
{
    SortedHashSet desired;
    desired.assign(wanted);
    std::vector<Hash128> toAdd;
    SystemDifference toRemove;
    // The same systems as held: two cached hashes and nothing else.
    if (m_SystemIndex.ComputeDifference(desired, toAdd, toRemove) == 0)
        return;
    if (remove)
        for (const auto& e : toRemove)
            RemoveSystem(e.key, e.value, removeData);
    for (const Hash128& h : toAdd)
        AddSystem(h);
    // Changed systems start every output over.
    if (m_UpdateManager && (toAdd.size() + (remove ? toRemove.size() : 0)) > 0)
        m_UpdateManager->EnqueueSetUpdateCounter(-1);
}

// The kit holds everything the registry counts as loaded, and nothing else.
void EnlightenRuntimeManager::SyncAllLoaded()
{
    // CreateUpdateManager itself ends by calling this method, by then with a manager in place, so
    // the two nest only once. The comparison that follows here then normally finds nothing left to
    // do.
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    std::vector<Hash128> systems, probeSets;
    for (const auto& e : m_Registry.GetLoadedSystems().elements())
        systems.push_back(e.key);
    for (const auto& e : m_Registry.GetLoadedProbeSets().elements())
        probeSets.push_back(e.key);
    SyncSystems(systems, true, true);
    SyncProbeSets(probeSets, true, true);
}

// A system is in use while the index knows its data hash and the kit still knows the GUID found
// there. Without an update manager no system is in use.
bool EnlightenRuntimeManager::IsSystemInUse(const Hash128& dataHash) const
{
    const auto* entry = m_SystemIndex.find(dataHash);
    return entry && m_UpdateManager && m_UpdateManager->IsSystemKnown(entry->value);
}

void EnlightenRuntimeManager::SyncProbeSets(const std::vector<Hash128>& wanted, bool remove, bool removeData)
{
    SortedHashSet desired;
    desired.assign(wanted);
    std::vector<Hash128> toAdd;
    SystemDifference toRemove;
    if (m_ProbeSetIndex.ComputeDifference(desired, toAdd, toRemove) == 0)
        return;
    // Counts the sets that really left or entered the kit. A set that could not be added does not
    // restart the outputs of the others.
    int32_t changed = 0;
    if (remove)
        for (const auto& e : toRemove)
        {
            RemoveProbeSet(e.key, e.value, removeData);
            ++changed;
        }
    // Gets the whole wanted list instead of toAdd. Without light probes a set starts where the
    // sets before it end, so the ones already held must be counted as well.
    changed += AddMissingProbeSets(wanted);
    // Other probe sets start every output over.
    if (m_UpdateManager && changed > 0)
        m_UpdateManager->EnqueueSetUpdateCounter(-1);
}

void EnlightenRuntimeManager::RemoveProbeSet(const Hash128& dataHash, const Geo::GeoGuid& guid, bool removeData)
{
    // The kit lets go of the probe set's data before the data goes.
    if (m_UpdateManager)
    {
        m_UpdateManager->EnqueueRemoveProbeSet(guid);
        m_UpdateManager->Flush();
    }
    // Both arguments are used again after this line, so they must not be references into the
    // tables erased here. The callers pass elements of copies or of a difference list.
    m_DataHashIndex.erase(guid);
    m_ProbeSetTable.erase(guid);
    m_ProbeSetIndex.erase(dataHash);
    if (removeData)
        m_Registry.RemoveProbeSet(dataHash);
}

// Sorting and removing duplicates gives a set the same place on every call. Sets of 10, 5 and 8
// probes start at probes 0, 10 and 15, and one already held still moves the start of the next. A
// set without data takes no room, which agrees with the count in PrepareProbeOutput.
int32_t EnlightenRuntimeManager::AddMissingProbeSets(const std::vector<Hash128>& wanted)
{
    std::vector<Hash128> sorted(wanted);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    int32_t first = 0, added = 0;
    for (const Hash128& h : sorted)
    {
        const RadiosityDataProbeSet* data = m_Registry.FindProbeSet(h);
        if (data == nullptr)
        {
            ErrorString(FormatString("Error adding Enlighten probeset %s: Data not available.", Hash128ToString(h).c_str()).c_str());
            continue;
        }
        if (m_ProbeSetIndex.find(h) == nullptr && AddProbeSet(h, FirstProbeOf(LightProbesOf(SourceSettings()), h, first)))
            ++added;
        first += data->core->probeCount;
    }
    return added;
}

namespace
{
// Looks in the current settings, not in SourceSettings. An index outside the atlas list gives
// null.
const EnlightenSystemAtlasInformation* MappingAtlas(int32_t atlasIndex)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return nullptr;
    const auto& atlases = settings->GetEnlightenSceneMapping().GetSystemAtlases();
    return atlasIndex >= 0 && atlasIndex < static_cast<int32_t>(atlases.size()) ? &atlases[atlasIndex] : nullptr;
}

// The mapping's record of the system the kit knows by the GUID.
const EnlightenSystemInformation* MappingSystemOf(const EnlightenSceneMapping& mapping, const Geo::GeoGuid& guid)
{
    for (const EnlightenSystemInformation& s : mapping.GetSystems())
        if (ToGuid(s.inputSystemHash) == guid)
            return &s;
    return nullptr;
}

const EnlightenSystemAtlasInformation* MappingAtlasOf(const EnlightenSceneMapping& mapping, const EnlightenSystemInformation* system)
{
    if (system == nullptr)
        return nullptr;
    const auto& atlases = mapping.GetSystemAtlases();
    return system->atlasIndex >= 0 && system->atlasIndex < static_cast<int32_t>(atlases.size()) ? &atlases[system->atlasIndex] : nullptr;
}

// Atlases above this size are refused as damaged data.
const int32_t kMaxAtlasSize = 4096;
}

// Records are kept by atlas hash, because an index means something only within one mapping. The
// index is therefore translated through the current mapping first; null when that atlas has no
// record.
SystemAtlasTextures* EnlightenRuntimeManager::FindAtlasOfIndex(int32_t atlasIndex) const
{
    const EnlightenSystemAtlasInformation* atlas = MappingAtlas(atlasIndex);
    auto it = atlas ? m_AtlasTable.find(atlas->atlasHash) : m_AtlasTable.end();
    return it != m_AtlasTable.end() ? it->second : nullptr;
}

// Frees the records that no system refers to any more, judged by both of their counters. The
// hashes are collected first so that the table does not change while it is walked.
void EnlightenRuntimeManager::ReleaseUnusedAtlases()
{
    std::vector<Hash128> unused;
    for (const auto& a : m_AtlasTable)
        if (a.second->useCount.load() == 0 && a.second->secondCount == 0)
            unused.push_back(a.first);
    for (const Hash128& hash : unused)
    {
        auto it = m_AtlasTable.find(hash);
        it->second->ReleaseTextures();
        delete it->second;
        m_AtlasTable.erase(it);
    }
}

// The distance between two rows of the whole atlas, not of the system's rectangle: an atlas 1024
// texels wide at 4 bytes a texel gives 4096. Without an atlas the result is 0.
int32_t EnlightenRuntimeManager::GetAtlasRowBytes(const Geo::GeoGuid& guid, int32_t outputIndex, const EnlightenSceneMapping& mapping) const
{
    const EnlightenSystemAtlasInformation* atlas = MappingAtlasOf(mapping, MappingSystemOf(mapping, guid));
    return atlas ? ComputeRowBytes(atlas->atlasSize, s_OutputFormats[outputIndex == 1 ? 1 : 0]) : 0;
}

// Returns the address of the system's first texel in the atlas image of one output, and makes the
// record, the texture and the image when they are needed. AddSystem calls it for output 0 and then
// 1; the second call also fills the albedo texture. Null means there is nowhere to write, and the
// system is then still added without that output.
void* EnlightenRuntimeManager::GetAtlasTexturePixels(const Geo::GeoGuid& guid, AtlasedSystem& system, int32_t outputIndex,
                                                     const EnlightenSceneMapping& mapping)
{
    const EnlightenSystemInformation* info = MappingSystemOf(mapping, guid);
    const EnlightenSystemAtlasInformation* atlas = MappingAtlasOf(mapping, info);
    const RadiosityDataSystem* data = info ? m_Registry.FindSystem(info->radiositySystemHash) : nullptr;
    // A rectangle that leaves its atlas counts as no atlas: the kit would
    // write past the texture.
    const int32_t w = data && data->core ? data->core->outputWidth : 0, h = data && data->core ? data->core->outputHeight : 0;
    // The sums are made in 64 bits so that a huge offset cannot wrap round and pass. Offset 1000
    // with width 100 in an atlas of 1024 ends at 1100 and is refused.
    const bool fits = atlas && data && data->core && atlas->atlasSize > 0 && atlas->atlasSize <= kMaxAtlasSize && info->atlasOffsetX >= 0 &&
                      info->atlasOffsetY >= 0 && static_cast<int64_t>(info->atlasOffsetX) + w <= atlas->atlasSize &&
                      static_cast<int64_t>(info->atlasOffsetY) + h <= atlas->atlasSize;
    if (!fits)
    {
        system.SetAtlas(nullptr);
        return nullptr;
    }
    const int32_t size = atlas->atlasSize;
    // The reference to the table slot creates a null entry for an atlas met for the first time,
    // which is then filled in place. A record that is already there has its use count raised
    // instead.
    SystemAtlasTextures*& record = m_AtlasTable[atlas->atlasHash];
    if (record == nullptr)
    {
        record = new SystemAtlasTextures();
        record->atlasHash = atlas->atlasHash;
        record->atlasSize = size;
    }
    else
        record->useCount.fetch_add(1);
    const int slot = outputIndex == 1 ? 1 : 0;
    // True on first use, and also when the texture has gone while its record stayed. Only the
    // texture is then made anew; the staging image is kept, because systems already in the kit
    // hold addresses inside it.
    if (record->GetTexture(slot) == nullptr)
    {
        Texture2D* texture = BuildSystemTexture(size, size, slot == 0 ? kGITextureIrradiance : kGITextureDirectionality);
        record->textureIds[slot] = texture ? texture->GetInstanceID() : 0;
        // The systems write at their offsets for as long as the record
        // lives: the image is made once and never moves.
        if (texture && record->staging[slot].empty())
            record->staging[slot].assign(static_cast<size_t>(size) * ComputeRowBytes(size, texture->GetDataFormat()), 0);
        // Makes the next pass over the atlas table in Update upload this slot, so a new texture
        // shows the image's contents even before a solve has written to it.
        record->updated[slot] = 1;
        record->written[slot] = 0;
    }
    if (outputIndex == 1)
    {
        Texture2D* albedo = record->GetTexture(2);
        if (albedo == nullptr)
            albedo = BuildSystemTexture(size, size, kGITextureDirectionality);
        // The system's stored albedo is copied straight into its rectangle of the third texture.
        // This slot has no staging image, as the kit does not write to it.
        const Geo::GeoRGBXTexture* rgbx = data->albedoTexture;
        ImageReference image;
        if (albedo && rgbx && rgbx->GetTexels() && albedo->ExtractImage(image, 0, 0))
        {
            const int format = albedo->GetDataFormat();
            const ImageReference view = MakeImageView(rgbx->GetWidth(), rgbx->GetHeight(), ComputeRowBytes(rgbx->GetWidth(), format), format,
                                                      const_cast<uint32_t*>(rgbx->GetTexels()));
            BlitImageViewAt(image, info->atlasOffsetX, info->atlasOffsetY, view);
        }
        record->textureIds[2] = albedo ? albedo->GetInstanceID() : 0;
        record->updated[2] = 1;
        record->written[2] = 1;
    }
    system.SetAtlas(record);
    Texture2D* texture = record->GetTexture(slot);
    if (texture == nullptr || record->staging[slot].empty())
        return nullptr;
    const int format = texture->GetDataFormat();
    // Whole atlas rows down, then texels across: at 4 bytes a texel in an atlas of 1024, the
    // offset (16, 2) gives 2 * 4096 + 16 * 4 = 8256 bytes.
    return record->staging[slot].data() + static_cast<size_t>(info->atlasOffsetY) * ComputeRowBytes(size, format) +
           static_cast<size_t>(info->atlasOffsetX) * GetBytesPerPixel(format);
}

// Builds a kit system around data that is already in the registry. Until EnqueueAddSystem accepts
// it, the system belongs to this method, which deletes it on failure; afterwards it belongs to the
// kit, and m_SystemTable keeps a plain pointer that is good until RemoveSystem. A failure leaves
// the index tables untouched.
bool EnlightenRuntimeManager::AddSystem(const Hash128& dataHash)
{
    const LightmapSettings* settings = SourceSettings();
    if (settings == nullptr || m_UpdateManager == nullptr)
        return false;
    const RadiosityDataSystem* data = m_Registry.FindSystem(dataHash);
    if (data == nullptr || data->core == nullptr)
    {
        ErrorString(FormatString("Error adding Enlighten system data: %s. RadiosityData is missing.", Hash128ToString(dataHash).c_str()).c_str());
        return false;
    }
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const std::string name = Hash128ToString(dataHash).c_str();
    AtlasedSystem* system = static_cast<AtlasedSystem*>(m_UpdateManager->AllocateSystem(data->inputWorkspace, data->visibility, 1));
    if (system == nullptr)
    {
        ErrorString(FormatString("Error adding Enlighten system %s: Failed to allocate system.", name.c_str()).c_str());
        return false;
    }
    // The system's outputs in its atlas; a system without one (or whose
    // rectangle leaves it) solves with nowhere to write.
    const Geo::GeoGuid guid = data->core->guid;
    const int32_t w = data->core->outputWidth, h = data->core->outputHeight;
    const int32_t colorSpace = GetActiveColorSpace();
    // An output size no atlas could hold is damaged data: no solution space
    // could serve it, and its output textures would not fit in memory.
    const bool usable = w > 0 && h > 0 && w <= kMaxAtlasSize && h <= kMaxAtlasSize;
    Enlighten::SolutionSpace* space = nullptr;
    if (usable)
    {
        VelmoGPUTexture* textures[2] = {};
        for (int32_t output = 0; output < 2; ++output)
        {
            const int32_t rowBytes = GetAtlasRowBytes(guid, output, mapping);
            void* pixels = GetAtlasTexturePixels(guid, *system, output, mapping);
            // Has to be read after GetAtlasTexturePixels, which attaches the record to the system
            // or detaches it. The record's lock goes to the texture updater, because several
            // systems share one atlas image.
            SystemAtlasTextures* atlas = system->GetAtlas();
            const int32_t kitFormat = output == 0 && s_OutputFormats[0] == kTexFormatRGB9e5Float ? Enlighten::kGpuTextureFormatRGB9E5
                                                                                                  : Enlighten::kGpuTextureFormatRGBA8;
            textures[output] =
                CreateGPUTexture(CreateGPUTextureUpdater(kitFormat, rowBytes, pixels, w, h, colorSpace, output, atlas ? &atlas->lock : nullptr));
        }
        // The kit owns the textures from here on.
        space = m_UpdateManager->AllocateSystemSolutionSpace(
            *data->core, textures[0], textures[1],
            s_OutputFormats[0] == kTexFormatRGB9e5Float ? Enlighten::kIrradianceFormatRGB9E5 : Enlighten::kIrradianceFormatRGBM);
    }
    // Reached with null both for an unusable output size and when the kit could not allocate the
    // space.
    if (space == nullptr)
    {
        // It never entered the kit, so it goes with its atlas references.
        delete system;
        ErrorString(FormatString("Error adding Enlighten system %s: Failed to allocate system solution space.", name.c_str()).c_str());
        return false;
    }
    m_UpdateManager->AttachSolutionSpace(*system, space);
    const int32_t clusters = system->GetClusterCount();
    if (data->material)
    {
        // Twelve bytes are three floats for each cluster, so 200 clusters need blocks of exactly
        // 2400 bytes. Blocks of another length are not used, as they do not match the system's
        // clusters.
        const Enlighten::DataBlock& albedo = data->material->albedo;
        const Enlighten::DataBlock& emission = data->material->emission;
        if (albedo.length == clusters * 12 && emission.length == clusters * 12)
            system->SetMaterial(static_cast<const float*>(albedo.data), static_cast<const float*>(emission.data));
    }
    // The system is handed over whole: the kit's worker never sees it half
    // set up. A refused one never entered the kit and goes with its
    // references on the atlas record.
    if (!m_UpdateManager->EnqueueAddSystem(system))
    {
        delete system;
        ErrorString(FormatString("Error adding Enlighten system %s: Failed to add system to manager.", name.c_str()).c_str());
        return false;
    }
    // Queued behind the add, so that the kit already knows the GUID when it comes to this command.
    m_UpdateManager->EnqueueSetSystemEnvironment(guid, m_EnvironmentGuid);
    SystemEntry entry;
    entry.system = system;
    m_SystemIndex.push(dataHash, guid);
    // The kit holds one system per GUID: the entry names the live one.
    m_SystemTable.insert_or_assign(guid, entry);
    // Three tables describe a held system: data hash to GUID, GUID to system, and GUID back to
    // data hash. They have to change together, as they do in RemoveSystem; otherwise SyncSystems
    // and the albedo steps would disagree about what is held.
    m_DataHashIndex[guid] = dataHash;
    // A new system has its albedo and emission drawn from the scene's renderers by a later Update,
    // whether or not stored material was set above.
    m_AlbedoRerenderQueue.insert(guid);
    return true;
}

// Each removal waits for the kit, so taking out many systems means as many flushes. With
// removeData false the registry keeps the data, and AddSystem can use it again.
void EnlightenRuntimeManager::RemoveSystem(const Hash128& dataHash, const Geo::GeoGuid& guid, bool removeData)
{
    // The kit destroys the system (dropping its atlas references); queued
    // commands point into the system's data, so it goes only after them.
    if (m_UpdateManager)
    {
        m_UpdateManager->EnqueueRemoveSystem(guid);
        m_UpdateManager->Flush();
    }
    m_DataHashIndex.erase(guid);
    m_SystemTable.erase(guid);
    m_SystemIndex.erase(dataHash);
    // Pending albedo work for the system is dropped, as it would find neither the system nor its
    // data hash later on.
    m_AlbedoRerenderQueue.erase(guid);
    m_AlbedoApplyQueue.erase(guid);
    if (removeData)
        m_Registry.RemoveSystem(dataHash);
}

bool EnlightenRuntimeManager::AddProbeSet(const Hash128& dataHash, int32_t firstProbe)
{
    const RadiosityDataProbeSet* data = m_Registry.FindProbeSet(dataHash);
    if (data == nullptr || m_UpdateManager == nullptr)
        return false;
    // A probe set the light probes do not list is not theirs.
    if (firstProbe < 0)
        return false;
    const std::string name = Hash128ToString(dataHash).c_str();
    // The set is given an address inside m_ProbeCoefficients. The buffer must therefore not be
    // resized while sets are held, which is why ResizeProbeOutput removes them first.
    const size_t offset = static_cast<size_t>(firstProbe) * 27;
    const size_t floats = static_cast<size_t>(data->core->probeCount) * 27;
    // The kit writes every probe of the set: its range must lie in the buffer.
    Enlighten::ProbeSet* set = nullptr;
    // With first probe 10 and 5 probes, the offset is 270 and the length 135, so the buffer needs
    // at least 405 floats. The positions are passed as null when there are none, since an empty
    // vector has no first element to take the address of.
    if (offset + floats <= m_ProbeCoefficients.size())
        set = m_UpdateManager->AllocateProbeSet(*data->core, 0, data->positions->positions.empty() ? nullptr : &data->positions->positions[0].x,
                                                9, m_ProbeCoefficients.data() + offset, floats * sizeof(float));
    if (set == nullptr)
    {
        ErrorString(FormatString("Error adding Enlighten probe set: Failed to allocate probe set %s.", name.c_str()).c_str());
        return false;
    }
    if (!m_UpdateManager->EnqueueAddProbeSet(set))
    {
        delete set;
        ErrorString(FormatString("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", name.c_str()).c_str());
        return false;
    }
    const Geo::GeoGuid guid = data->core->guid;
    m_UpdateManager->EnqueueSetProbeSetEnvironment(guid, m_EnvironmentGuid);
    ProbeSetEntry& entry = m_ProbeSetTable[guid];
    entry.set = set;
    // Update compares the set's own output counter with this value, so any count other than 0 is
    // reported as a change in the next completed update.
    entry.lastUpdateCounter = 0;
    m_DataHashIndex[guid] = dataHash;
    m_ProbeSetIndex.push(dataHash, guid);
    return true;
}

// An empty wanted list with removal switched on makes every held entry part of the difference.
void EnlightenRuntimeManager::RemoveAll(bool removeData)
{
    SyncSystems(std::vector<Hash128>(), true, removeData);
    SyncProbeSets(std::vector<Hash128>(), true, removeData);
}

// Worker count, irradiance format and solve type are handed over when an update manager is
// constructed, so a change in one of them calls for a new manager. Missing settings count as mode
// 0 here and in CreateUpdateManager; otherwise the manager would be rebuilt in every frame.
bool EnlightenRuntimeManager::NeedsUpdateManagerRebuild() const
{
    const LightmapSettings* settings = GetLightmapSettings();
    const int32_t mode = settings ? settings->GetLightmapsMode() : 0;
    return m_WorkerCount != GetWorkerCount(static_cast<int32_t>(m_ProcessorCount)) || m_OutputFormat != s_OutputFormats[0] ||
           m_LightmapsMode != mode;
}

// Replaces the update manager and its thread group and fills the new manager from the registry.
// The worker count, format and mode it is built with are stored for NeedsUpdateManagerRebuild.
// Lights and environment are not carried over; the state that is cleared here makes the next
// Update send them again.
void EnlightenRuntimeManager::CreateUpdateManager()
{
    // Everything leaves the old manager; the data stays for the new one.
    RemoveAll(false);
    if (m_UpdateManager)
    {
        // The old manager finishes its queue, stops and is released before its thread group goes,
        // since its work runs on that group.
        m_UpdateManager->Flush();
        m_UpdateManager->Stop();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    if (m_ThreadGroup)
        m_ThreadGroup->Release();
    // An empty light table makes each light look new to UpdateLights, so the new manager receives
    // all of them.
    m_LightTable.clear();
    // The default hash stands for no environment, which is what the new manager starts with. A
    // real-time environment therefore differs from it and is sent by the next update.
    m_LastEnvironmentHash = Hash128();
    const bool formatChanged = m_OutputFormat != s_OutputFormats[0];
    m_OutputFormat = s_OutputFormats[0];
    const LightmapSettings* settings = GetLightmapSettings();
    m_LightmapsMode = settings ? settings->GetLightmapsMode() : 0;
    // Textures made for the old irradiance format cannot serve the new one, so their records go
    // and AddSystem has them made again. With the format unchanged the records stay, and so do the
    // texture ids already published.
    if (formatChanged)
        ReleaseAtlasRecords();

    Enlighten::UpdateManagerProperties properties;
    properties.m_IrradianceOutputFormat =
        m_OutputFormat == kTexFormatRGB9e5Float ? Enlighten::kIrradianceFormatRGB9E5 : Enlighten::kIrradianceFormatRGBM;
    properties.m_SolveType = m_LightmapsMode == 0 ? 0 : 1;
    m_WorkerCount = GetWorkerCount(static_cast<int32_t>(m_ProcessorCount));
    m_ThreadGroup = new HLRTThreadGroup(m_WorkerCount);
    properties.m_ThreadGroup = m_ThreadGroup;
    m_UpdateManager = new HLRTManager(properties);
    // Forced, because the new manager has not seen any values yet, although m_WorkerProperties may
    // already equal the settings.
    SetWorkerProperties(true);
    // The new manager holds what the registry counts as loaded: a scene
    // still integrating is handed over again when its settings take over.
    SyncAllLoaded();
}

// Runs in every frame that gets as far as the solve, and sends nothing while the settings match
// the values sent last. Without settings all three values are 1.
void EnlightenRuntimeManager::SetWorkerProperties(bool force)
{
    float bounce = 1.0f, indirect = 1.0f, coherence = 1.0f;
    if (const LightmapSettings* settings = GetLightmapSettings())
    {
        const GISettings& gi = settings->GetGISettings();
        bounce = gi.m_BounceScale;
        indirect = gi.m_IndirectOutputScale;
        coherence = gi.m_TemporalCoherenceThreshold;
    }
    Enlighten::UpdateManagerWorkerProperties& p = m_WorkerProperties;
    if (!force && bounce == p.m_BounceScale && indirect == p.m_IndirectOutputScale && coherence == p.m_TemporalCoherenceThreshold &&
        (p.m_Flags & 64) == 0 && p.m_MaxUpdatesInFlight == 2)
        return;
    p.m_Reserved5 = 0.2f;
    p.m_Flags &= static_cast<uint8_t>(~64);
    p.m_BounceScale = bounce;
    p.m_IndirectOutputScale = indirect;
    p.m_TemporalCoherenceThreshold = coherence;
    p.m_MaxUpdatesInFlight = 2;
    // Outputs solved with the former scales are out of date, so they start over, but only if the
    // new properties were accepted into the queue.
    if (m_UpdateManager && m_UpdateManager->EnqueueSetWorkerProperties(p))
        m_UpdateManager->EnqueueSetUpdateCounter(-1);
}

// Goes from data hash to GUID, to system, to atlas record, and gives null where a link is missing.
// Index 0 is the irradiance texture, 1 the directionality and 2 the albedo.
Texture2D* EnlightenRuntimeManager::GetSystemAtlasTexture(const Hash128& dataHash, int32_t textureIndex) const
{
    const auto* indexed = m_SystemIndex.find(dataHash);
    auto system = indexed ? m_SystemTable.find(indexed->value) : m_SystemTable.end();
    if (system == m_SystemTable.end() || system->second.system == nullptr)
        return nullptr;
    const SystemAtlasTextures* atlas = system->second.system->GetAtlas();
    return atlas ? atlas->GetTexture(textureIndex) : nullptr;
}

// Gives the settings three texture ids for each atlas of the mapping, found through the atlas's
// first system, as systems in one atlas share its textures. A missing texture is replaced by black
// instead of being left out, so a position in the list stays equal to the atlas index.
void EnlightenRuntimeManager::PublishRealtimeLightmaps()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const auto& atlases = mapping.GetSystemAtlases();
    const auto& systems = mapping.GetSystems();
    std::vector<LightmapTextureIds> ids(atlases.size());
    for (size_t i = 0; i < atlases.size(); ++i)
    {
        const int32_t first = atlases[i].firstSystemId;
        const EnlightenSystemInformation* s = first >= 0 && first < static_cast<int32_t>(systems.size()) ? &systems[first] : nullptr;
        Texture2D* t[3] = {};
        if (s)
            for (int k = 0; k < 3; ++k)
                t[k] = GetSystemAtlasTexture(s->radiositySystemHash, k);
        if (t[0] == nullptr)
            LogString(FormatString("GI output for inputsystem: %s (%s) is missing.", s ? Hash128ToString(s->inputSystemHash).c_str() : "",
                                   s ? Hash128ToString(s->radiositySystemHash).c_str() : "")
                          .c_str());
        LightmapTextureIds& entry = ids[i];
        entry.lightmap = GetTextureIdOrBlack(t[0]);
        entry.directional = GetTextureIdOrBlack(t[1]);
        // The shadowMask field carries the albedo texture here.
        entry.shadowMask = GetTextureIdOrBlack(t[2]);
    }
    settings->SetRealtimeLightmapTextureIds(ids.empty() ? nullptr : ids.data(), static_cast<int32_t>(ids.size()));
}

// Made on first request and held with one reference until the destructor releases it. The pointer
// is returned without adding a reference.
VelmoInputLightFalloffTable* EnlightenRuntimeManager::GetLightFalloffTableObject()
{
    if (m_LightFalloffTable == nullptr)
        m_LightFalloffTable = CreateGIFalloffTable();
    return m_LightFalloffTable;
}

const float* EnlightenRuntimeManager::GetLightFalloffTable()
{
    return GetLightFalloffTableObject()->GetData();
}

// Joins the light's GI state with its two baking values. UpdateLights has no other sign of a
// change: when one of these inputs changes, so does the key, and the light is sent again.
Hash128 GetRealtimeGILightKey(Light& light)
{
    int32_t bakeType = 0, mixedMode = 0;
    GetLightBakingValues(light.GetLightData(), bakeType, mixedMode);
    Hash128 baking;
    SpookyHash128(&bakeType, sizeof(bakeType), baking);
    SpookyHash128(&mixedMode, sizeof(mixedMode), baking);
    Hash128 key = LightGIStateHash(light);
    SpookyHash128(&baking, sizeof(baking), key);
    return key;
}

// Update has already made sure that there is an update manager, which this method and
// UpdateEnvironment use without asking again. When no key changed, the comparison of the two maps
// ends the work here.
void EnlightenRuntimeManager::UpdateLights()
{
    // The lights as the kit should see them, by key: a light whose key
    // changed leaves under its old key and comes back under the new one.
    dynamic_array<Light*> lights(kMemTempAlloc);
    GatherRealtimeGILights(lights);
    SortedHashMap<int32_t> desired;
    for (Light* light : lights)
        desired.push(GetRealtimeGILightKey(*light), light->GetInstanceID());
    std::vector<SortedHashMap<int32_t>::Element> toAdd, toRemove;
    if (m_LightTable.ComputeDifference(desired, toAdd, toRemove) == 0)
        return;
    std::vector<Hash128> gone;
    gone.reserve(toRemove.size());
    for (const auto& e : toRemove)
    {
        // Removals are queued ahead of the additions, so a changed light has left under its old
        // key before it returns under the new one.
        m_UpdateManager->EnqueueRemoveLight(ToGuid(e.key));
        gone.push_back(e.key);
    }
    m_LightTable.erase_many(gone);
    for (const auto& e : toAdd)
    {
        // Entered before SendLight decides whether to send it. A light without bounce or of an
        // unsupported type would otherwise be found as new in every frame.
        m_LightTable.push(e.key, e.value);
        if (Light* light = dynamic_pptr_cast<Light>(Object::IDToPointer(e.value)))
            SendLight(*light, e.key);
    }
}

bool EnlightenRuntimeManager::SendLight(Light& light, const Hash128& key)
{
    // Brings the transform part of the light data up to date before position and direction are
    // read from it below.
    light.UpdateTransformData();
    const SharedLightData& d = light.GetLightData();
    const float bounce = d.m_BounceIntensity;
    // A light without bounce takes part but sends nothing until its key
    // changes; area lights have no kit light kind.
    if (m_UpdateManager == nullptr || bounce == 0.0f || (d.m_Type != kLightSpot && d.m_Type != kLightDirectional && d.m_Type != kLightPoint))
        return false;
    Enlighten::InputLight input;
    input.key = ToGuid(key);
    input.type = d.m_Type == kLightDirectional ? Enlighten::kLightTypeDirectional
                 : d.m_Type == kLightSpot      ? Enlighten::kLightTypeSpot
                                               : Enlighten::kLightTypePoint;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const float channels[3] = {d.m_Color.r, d.m_Color.g, d.m_Color.b};
    const float linear[3] = {d.m_FinalColor.r, d.m_FinalColor.g, d.m_FinalColor.b};
    for (int k = 0; k < 3; ++k)
    {
        // In gamma the bounce scales the colour before it is made linear,
        // as the light's own intensity does.
        input.colour[k] = graphics && graphics->m_LightsUseLinearIntensity ? linear[k] * bounce
                                                                           : GIGammaToLinear(d.m_Intensity * channels[k] * bounce);
    }
    const Vector3f p = d.GetPosition(), f = d.GetForward();
    input.position[0] = p.x, input.position[1] = p.y, input.position[2] = p.z;
    input.direction[0] = f.x, input.direction[1] = f.y, input.direction[2] = f.z;
    input.range = d.GetEffectiveRange();
    if (d.m_Type == kLightSpot)
    {
        // The cone and its inner angle, 2 atan(0.71875 tan(half cone)).
        const double half = d.m_SpotAngle * 0.5 / 360.0 * 2.0 * 3.1415927;
        // For a spot of 90 degrees the half cone is 45 degrees and cosOuter about 0.707. The inner
        // half angle is atan(0.71875), about 35.7 degrees, which makes cosInner about 0.812.
        input.cosOuter = static_cast<float>(std::cos(half));
        input.cosInner = static_cast<float>(std::cos(std::atan(0.71875 * std::tan(half))));
    }
    // The curve is copied into the message, so the queued light does not depend on the table. The
    // table must hold at least as many bytes as the message's falloff array.
    std::memcpy(input.falloff, GetLightFalloffTable(), sizeof(input.falloff));
    input.hasFalloff = true;
    m_UpdateManager->EnqueueUpdateLight(input);
    return true;
}

// Sends the sky only when its input hash differs from that of the last update. Without render
// settings or lightmap settings nothing changes, and the kit keeps what it has.
void EnlightenRuntimeManager::UpdateEnvironment()
{
    const RenderSettings* render = GetRenderSettingsPtr();
    const LightmapSettings* settings = GetLightmapSettings();
    if (render == nullptr || settings == nullptr)
        return;
    // The sky lights the kit only when the environment is real-time.
    const GISettings& gi = settings->GetGISettings();
    Hash128 hash;
    if (gi.m_EnableRealtimeLightmaps && (gi.m_EnvironmentLightingMode == 0 || !gi.m_EnableBakedLightmaps))
    {
        // The default hash is reserved for no environment. Should the inputs happen to hash to it,
        // another value takes its place so that the sky is not mistaken for a missing one.
        hash = EnvironmentInputHash();
        if (hash == Hash128())
            hash = Hash128(1, 0);
    }
    if (hash == m_LastEnvironmentHash)
        return;
    if (hash != Hash128())
    {
        const int32_t res = m_EnvironmentResolution;
        // Six cube faces of res x res texels with four floats each: a resolution of 16 takes 6144
        // floats. The buffer is a member, so the address given to the queue remains valid after
        // this method returns.
        m_Environment.assign(static_cast<size_t>(res) * res * 6 * 4, 0.0f);
        if (RenderGIEnvironment(res, m_Environment.data()))
            m_UpdateManager->EnqueueUpdateEnvironment(m_EnvironmentGuid, res, m_Environment.data());
        else
            m_UpdateManager->EnqueueRemoveEnvironment(m_EnvironmentGuid);
    }
    else
        m_UpdateManager->EnqueueRemoveEnvironment(m_EnvironmentGuid);
    m_UpdateManager->EnqueueMarkAllSystemsForUpdate();
    // Also stored when rendering failed and the environment was removed, so the attempt is not
    // repeated in each frame. A changed input or InvalidateEnvironment leads to a new one.
    m_LastEnvironmentHash = hash;
}

namespace
{
// The re-render queue length at the start of the previous frame, and the
// frames in a row whose re-render ran out of time.
size_t s_PreviousRerenderLength = 0;
int32_t s_RerenderOutOfTime = 0;
// Eight milliseconds. Re-rendering and applying each measure their own, so a frame can spend about
// twice that, plus whatever the last system of each step runs over.
const uint64_t kAlbedoBudgetNs = 8000000;

uint64_t ElapsedNs(uint64_t start)
{
    return TicksToNanoseconds(GetMonotonicTicks() - start);
}

// Whether a frame's albedo work has used its time. On the virtual clock it
// never has: how much of a queue one frame gets through must not depend on
// the machine's speed.
bool AlbedoBudgetSpent(uint64_t start)
{
    return !IsVirtualClockEnabled() && ElapsedNs(start) >= kAlbedoBudgetNs;
}

}

namespace
{
Enlighten::TextureView TextureOf(const void* texels, int32_t w, int32_t h, int32_t bytesPerTexel)
{
    Enlighten::TextureView view;
    view.texels = texels;
    view.width = w;
    view.height = h;
    // Rows lie directly behind one another: 64 texels of 8 bytes make a stride of 512.
    view.rowStride = w * bytesPerTexel;
    return view;
}
}

namespace
{
// A texel edge from the renderer's scale and offset, kept inside lo..hi
// before it becomes an integer: damaged values (huge, NaN) cover nothing.
int32_t TexelEdge(float edge, int32_t lo, int32_t hi)
{
    // Written as a negated comparison so that NaN, which compares false with everything, ends at
    // lo. The cast is reached only by values between the two limits, since converting a float
    // outside the integer's range is undefined.
    if (!(edge > static_cast<float>(lo)))
        return lo;
    return edge >= static_cast<float>(hi) ? hi : static_cast<int32_t>(edge);
}
}

// Leads from the kit's GUID back to the registry's key, for systems and probe sets alike. An
// unknown GUID gives the default hash.
Hash128 EnlightenRuntimeManager::DataHashOf(const Geo::GeoGuid& guid) const
{
    auto it = m_DataHashIndex.find(guid);
    return it != m_DataHashIndex.end() ? it->second : Hash128();
}

// Draws the system's renderers once for albedo and once for emission, derives the per-cluster
// buffers from the two images and queues the system for ApplyAlbedo. Both images go into temporary
// memory first, so a failed render leaves the stored textures as they were.
bool EnlightenRuntimeManager::RerenderAlbedo(const Geo::GeoGuid& systemGuid)
{
    const Hash128 dataHash = DataHashOf(systemGuid);
    RadiosityDataSystem* data = m_Registry.FindSystem(dataHash);
    LightmapSettings* settings = GetLightmapSettings();
    if (data == nullptr || settings == nullptr)
        return false;
    uint8_t* albedoTexels = data->GetAlbedoTextureData();
    uint16_t* emissiveTexels = data->GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* albedoBuffer = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emissiveBuffer = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    int32_t w = 0, h = 0;
    if (!albedoTexels || !emissiveTexels || !albedoBuffer || !emissiveBuffer || !workspace || !data->GetOutputSize(w, h))
        return false;
    const int64_t texels = static_cast<int64_t>(w) * h;
    // The system's renderers, in the order of the mapping's range.
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenSystemInformation* info = nullptr;
    for (const EnlightenSystemInformation& s : mapping.GetSystems())
        if (s.radiositySystemHash == dataHash)
            info = &s;
    if (info == nullptr)
        return false;
    std::vector<GIMetaPassEntry> entries;
    const auto& renderers = mapping.GetRenderers();
    // The end of the range is computed in 64 bits and also cut at the renderer list, so a range
    // that reaches too far ends early.
    for (uint64_t r = info->rendererIndex; r < static_cast<uint64_t>(info->rendererIndex) + info->rendererSize && r < renderers.size(); ++r)
    {
        GIMetaPassEntry e;
        e.rendererInstanceID = renderers[r].renderer.GetInstanceID();
        e.scaleOffset = renderers[r].dynamicLightmapSTInSystem;
        entries.push_back(e);
    }
    // Four bytes a texel for albedo and eight, four half floats, for emission: an output of 64 x
    // 32 takes 8192 and 16384 bytes.
    std::vector<uint8_t> albedo(static_cast<size_t>(texels) * 4), emission(static_cast<size_t>(texels) * 8, 0);
    // The render size is twice the output in both directions, while the receiving buffer has room
    // for w x h texels.
    if (!RenderGIAlbedo(w * 2, h * 2, entries, albedo.data(), 1, 1, kGIMetaAlbedoInEmission, true, data->chartMap))
        return false;
    if (!RenderGIEmission(w * 2, h * 2, entries, emission.data(), 1, 1, kGIMetaEmissionBaked, true, data->chartMap))
        return false;
    std::memcpy(albedoTexels, albedo.data(), albedo.size());
    std::memcpy(emissiveTexels, emission.data(), emission.size());
    // The emission counts where a renderer covers the texel, as the albedo
    // does: its alpha says so, for later emission changes too.
    const uint16_t one = FloatToHalfRounded(1.0f);
    for (int64_t t = 0; t < texels; ++t)
        emissiveTexels[t * 4 + 3] = albedoTexels[t * 4 + 3] != 0 ? one : 0;
    // The albedo target stores sRGB only in linear colour space.
    const bool srgb = GetActiveColorSpace() == 1;
    if (!Enlighten::InitialiseAlbedoBufferFromTexture(workspace, data->core, TextureOf(albedoTexels, w, h, 4), srgb, albedoBuffer) ||
        !Enlighten::InitialiseEmissiveBufferFromTexture(workspace, data->core, TextureOf(emissiveTexels, w, h, 8), emissiveBuffer))
        return false;
    // So far only this side's buffers have changed. RunAlbedoApply passes them to the kit, in the
    // same frame if its time allows.
    m_AlbedoApplyQueue.insert(systemGuid);
    return true;
}

// Changes a renderer's emission without drawing it: the colour is written into the renderer's
// rectangle of the stored emission texture, from which the cluster values are derived again. The
// fourth component of the colour is not read.
bool EnlightenRuntimeManager::SetRendererEmissive(int32_t rendererInstanceID, const float colour[4])
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr || colour == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int index = mapping.FindRendererIndex(rendererInstanceID);
    if (index < 0)
        return false;
    const EnlightenRendererInformation& renderer = mapping.GetRenderers()[static_cast<size_t>(index)];
    if (renderer.systemId < 0 || renderer.systemId >= static_cast<int32_t>(mapping.GetSystems().size()))
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[static_cast<size_t>(renderer.systemId)];
    const Geo::GeoGuid guid = ToGuid(system.inputSystemHash);
    RadiosityDataSystem* data = m_Registry.FindSystem(system.radiositySystemHash);
    int32_t w = 0, h = 0;
    // Before the system's emission was first rendered there is nothing to change.
    if (m_SystemTable.count(guid) == 0 || data == nullptr || data->emissiveTextureData == nullptr || !data->GetOutputSize(w, h))
        return false;
    uint16_t* emissiveTexels = data->GetEmissiveTextureData();
    Enlighten::EmissiveBuffer* emissiveBuffer = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (!emissiveTexels || !emissiveBuffer || !workspace)
        return false;

    // The renderer's rectangle of the system's output takes the colour
    // where a renderer covers the texel.
    const uint16_t linear[3] = {FloatToHalfRounded(GIGammaToLinear(colour[0])), FloatToHalfRounded(GIGammaToLinear(colour[1])),
                                FloatToHalfRounded(GIGammaToLinear(colour[2]))};
    const Vector4f& st = renderer.dynamicLightmapSTInSystem;
    // z and w hold the offset, x and y the scale. With a width of 64, offset 0.5 and scale 0.25
    // the columns 32 to 47 are filled. Floor and ceil take in texels that are only partly covered,
    // and the start is the lower limit of the end, so the rectangle cannot have a negative size.
    const int32_t x0 = TexelEdge(std::floor(st.z * w), 0, w);
    const int32_t y0 = TexelEdge(std::floor(st.w * h), 0, h);
    const int32_t x1 = TexelEdge(std::ceil((st.z + st.x) * w), x0, w);
    const int32_t y1 = TexelEdge(std::ceil((st.w + st.y) * h), y0, h);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
        {
            uint16_t* t = &emissiveTexels[(static_cast<size_t>(y) * w + x) * 4];
            // The alpha was set by the last re-render and marks coverage; it is tested here and
            // left as it is, so that the next colour change finds the same texels.
            if (t[3] != 0)
                std::copy(linear, linear + 3, t);
        }
    // The clusters' emission again from the texels, as after a re-render.
    if (!Enlighten::InitialiseEmissiveBufferFromTexture(workspace, data->core, TextureOf(emissiveTexels, w, h, 8), emissiveBuffer))
        return false;
    m_AlbedoApplyQueue.insert(guid);
    return true;
}

// Hands a system's current albedo and emission to the kit, after refreshing both cluster buffers
// from the material workspace. False means nothing was sent; RunAlbedoApply reports that and moves
// on.
bool EnlightenRuntimeManager::ApplyAlbedo(const Geo::GeoGuid& systemGuid)
{
    const Hash128 dataHash = DataHashOf(systemGuid);
    auto it = m_SystemTable.find(systemGuid);
    RadiosityDataSystem* data = m_Registry.FindSystem(dataHash);
    if (data == nullptr)
    {
        ErrorString(FormatString("Failed to apply albedo. SystemCoreData %s not found.", Hash128ToString(dataHash).c_str()).c_str());
        return false;
    }
    if (it == m_SystemTable.end() || m_UpdateManager == nullptr)
        return false;
    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emissive = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (!albedo || !emissive || !workspace || !data->material)
    {
        ErrorString(FormatString("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.",
                                 static_cast<void*>(albedo), static_cast<void*>(emissive), static_cast<void*>(workspace),
                                 static_cast<void*>(data->material))
                        .c_str());
        return false;
    }
    const int32_t clusters = it->second.system->GetClusterCount();
    // The count sent below is the system's own, and it tells how many values there are behind both
    // pointers. Buffers made for another number of clusters are therefore refused.
    if (clusters != albedo->clusterCount || !Enlighten::UpdateAlbedoBuffer(workspace, data->material, albedo) ||
        !Enlighten::UpdateEmissiveBuffer(workspace, data->material, emissive))
        return false;
    m_UpdateManager->EnqueueSetMaterial(it->second.system->GetGuid(), albedo->Values(), emissive->Values(), clusters);
    return true;
}

// Tells Update whether the frame may go on. An empty queue lets it; otherwise time ran out and the
// solve is held back so that it starts with more of the albedo done. To keep a queue that does not
// shrink from blocking GI for good, true is also returned once the counter has reached 5 and the
// queue is no shorter than before. Lengths of 100, 90 and 80 give false each time; another 80 with
// the counter at 5 gives true and resets it.
bool EnlightenRuntimeManager::RunAlbedoRerender()
{
    const size_t n = m_AlbedoRerenderQueue.size();
    const size_t previous = s_PreviousRerenderLength;
    s_PreviousRerenderLength = n;
    const uint64_t start = GetMonotonicTicks();
    while (!m_AlbedoRerenderQueue.empty() && !AlbedoBudgetSpent(start))
    {
        const Geo::GeoGuid guid = m_AlbedoRerenderQueue.front();
        // Taken out before the attempt, whose result is not looked at. A system that cannot be
        // drawn does not block the queue and is tried again only when it is marked again.
        m_AlbedoRerenderQueue.pop_front();
        RerenderAlbedo(guid);
    }
    if (m_AlbedoRerenderQueue.empty())
        return true;
    ++s_RerenderOutOfTime;
    if (n < previous || s_RerenderOutOfTime < 5)
        return false;
    s_RerenderOutOfTime = 0;
    return true;
}

void EnlightenRuntimeManager::RunAlbedoApply()
{
    if (m_AlbedoApplyQueue.empty())
        return;
    const uint64_t start = GetMonotonicTicks();
    while (!m_AlbedoApplyQueue.empty() && !AlbedoBudgetSpent(start))
    {
        // A system that cannot take its albedo (its data or buffers are
        // missing) would fail the same way every frame and hold up the
        // systems behind it: it is reported once and leaves the queue. A
        // later re-render of its albedo queues it again.
        if (!ApplyAlbedo(m_AlbedoApplyQueue.front()))
            ErrorString("Failed to issue albedo update.");
        m_AlbedoApplyQueue.pop_front();
    }
    // The solve of all systems is requested once, when the last waiting material has been handed
    // over, and not for each partial pass.
    if (m_AlbedoApplyQueue.empty())
        m_UpdateManager->EnqueueMarkAllSystemsForUpdate();
    // Part of the key that GetTextureJobKey makes for albedo and emission, so it has to move
    // whenever materials were processed, even if some of the queue is left.
    ++m_AlbedoGeneration;
}

// Runs one frame of real-time GI. A suspended or busy kit ends the frame before anything is
// queued, and the uploads are left out as well, so finished results appear in the first frame that
// finds the kit idle. The inputs are queued ahead of UpdateStep, which lets the solve work with
// the state of this frame.
void EnlightenRuntimeManager::Update()
{
    // The update manager is made by the scene synchronisation; without one
    // (or with real-time GI off) there is nothing to update.
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr || !settings->GetGISettings().m_EnableRealtimeLightmaps || m_UpdateManager == nullptr)
        return;
    if (NeedsUpdateManagerRebuild())
    {
        CreateUpdateManager();
        // The systems were added again and their textures may be new ones, so the settings need
        // the current ids.
        PublishRealtimeLightmaps();
    }
    if (m_UpdatesSuspended.load() || m_UpdateManager->IsBusy())
        return;
    if (!RunAlbedoRerender())
        return;
    UpdateEnvironment();
    UpdateLights();
    SetWorkerProperties(false);
    RunAlbedoApply();
    m_UpdateManager->UpdateStep();
    // On the virtual clock a run must repeat exactly: the frame waits for
    // the solve it started instead of showing whatever the workers finished.
    if (IsVirtualClockEnabled())
        m_UpdateManager->Flush();
    // The textures the kit wrote (or that were made) since the last frame
    // go to the device; one that no longer exists still counts as refreshed.
    bool refreshed = false;
    // The flag is read and cleared in one atomic step before the upload. A write that is flagged
    // while the upload runs sets it again and is picked up by a later frame instead of being lost.
    for (auto& a : m_AtlasTable)
        for (int slot = 0; slot < 3; ++slot)
            if (a.second->updated[slot].exchange(0) != 0)
            {
                a.second->Upload(slot);
                refreshed = true;
            }
    // A probe set's output counter moves when its solve wrote new values.
    bool probesChanged = false;
    for (auto& p : m_ProbeSetTable)
    {
        const int32_t counter = p.second.set ? p.second.set->GetOutputUpdateCounter() : 0;
        probesChanged = probesChanged || counter != p.second.lastUpdateCounter;
        // Stored for every set, also after a change was already found, so that no set is reported
        // a second time for the same output.
        p.second.lastUpdateCounter = counter;
    }
    if (refreshed)
        ++m_TextureGeneration;
    // The records the systems of an earlier scene left behind go with their
    // textures.
    ReleaseUnusedAtlases();
    // Listeners are called at the end, when the textures are uploaded and the unused records are
    // gone. The first callback covers textures and probes, the second only probes.
    if (refreshed || probesChanged)
        GetEngineCallbacks().realtimeGIProbeDataChanged.Invoke();
    if (probesChanged)
        GetEngineCallbacks().lightProbesChanged.Invoke();
}

// Waits for the kit first, so that the copy is not taken in the middle of a solve. An atlas
// without a record gives an empty vector.
std::vector<uint32_t> EnlightenRuntimeManager::ReadAtlasTexels(int atlasIndex, int output)
{
    if (m_UpdateManager)
        m_UpdateManager->Flush();
    const SystemAtlasTextures* atlas = FindAtlasOfIndex(atlasIndex);
    return atlas ? atlas->CopyTexels(output) : std::vector<uint32_t>();
}

// ---------------------------------------------------------------------------
// The GI texture job's view of a system

namespace
{
uint8_t ToByte(float v)
{
    // Rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. NaN becomes 0, because std::max
    // keeps its first argument when the comparison is false.
    return static_cast<uint8_t>(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f);
}

enum
{
    // ReadChunkGridTexels returns the same codes as plain numbers, and ReadSystemTexels passes
    // them on, so these values must stay as they are.
    kTexelsDone = 0,
    kTexelsNoSize = 2,
    kTexelsNotMapped = 3,
    kTexelsNoSource = 4,
    kTexelsNoData = 5
};
}

// The key changes when the source of the requested type does. Types 1 and 2 follow the albedo
// generation, types 3, 4 and 7 the texture generation; type 0 depends on nothing but the system
// and the type.
Hash128 EnlightenRuntimeManager::GetTextureJobKey(const Hash128& systemGuid, int32_t type) const
{
    Hash128 key = systemGuid;
    SpookyHash128(&type, sizeof(type), key);
    if (type == 1 || type == 2)
        SpookyHash128(&m_AlbedoGeneration, sizeof(m_AlbedoGeneration), key);
    else if (type == 3 || type == 4 || type == 7)
        SpookyHash128(&m_TextureGeneration, sizeof(m_TextureGeneration), key);
    return key;
}

namespace
{
// The terrain chunk grid that starts at the system: its chunks are the
// systems that follow it, numChunksInX x numChunksInY of them.
const EnlightenTerrainChunksInformation* ChunkGridAt(const EnlightenSceneMapping& mapping, int64_t systemIndex)
{
    // Only the first system of a grid matches. A later chunk gets null and is treated as a system
    // of its own.
    for (const EnlightenTerrainChunksInformation& chunks : mapping.GetTerrainChunks())
        if (chunks.firstSystemId == systemIndex && chunks.numChunksInX > 0 && chunks.numChunksInY > 0)
            return &chunks;
    return nullptr;
}

// The cell of a chunk in its grid, from the tile its renderer covers.
bool ChunkCell(const EnlightenSceneMapping& mapping, const EnlightenSystemInformation& chunk, const EnlightenTerrainChunksInformation& grid,
               int32_t& column, int32_t& row)
{
    const auto& renderers = mapping.GetRenderers();
    if (chunk.rendererSize == 0 || chunk.rendererIndex >= renderers.size())
        return false;
    const Vector4f& st = renderers[chunk.rendererIndex].dynamicLightmapSTInSystem;
    // The negated tests refuse NaN as well as zero, which would otherwise be a divisor below.
    if (!(st.x > 0.0f) || !(st.y > 0.0f))
        return false;
    // The offset divided by the scale counts tiles: offset 0.5 and scale 0.25 give column 2.
    // Adding 0.5 before floor rounds to the nearest tile, so small float errors do not shift a
    // chunk. The range is tested on the doubles, before they become integers.
    const double c = std::floor(st.z / st.x + 0.5), r = std::floor(st.w / st.y + 0.5);
    if (!(c >= 0.0 && c < grid.numChunksInX && r >= 0.0 && r < grid.numChunksInY))
        return false;
    column = static_cast<int32_t>(c);
    row = static_cast<int32_t>(r);
    return true;
}
}

// Albedo (4 bytes a texel) or emission (8) of a terrain's chunks, each
// chunk's w x h texels in its cell of one grid image.
int32_t EnlightenRuntimeManager::ReadChunkGridTexels(const EnlightenSceneMapping& mapping, int64_t firstSystem,
                                                     const EnlightenTerrainChunksInformation& grid, int32_t type, int32_t w, int32_t h,
                                                     SystemTexels& out)
{
    const int32_t bytes = type == 1 ? 4 : 8;
    // Multiplied in 64 bits and limited to 4096 each way before memory is taken. The largest
    // image, with 8 bytes a texel, is then 128 MB.
    const int64_t width = int64_t(w) * grid.numChunksInX, height = int64_t(h) * grid.numChunksInY;
    if (width > 4096 || height > 4096)
        return 2;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.bytes.assign(static_cast<size_t>(width * height * bytes), 0);
    const auto& systems = mapping.GetSystems();
    for (int64_t j = 0; j < int64_t(grid.numChunksInX) * grid.numChunksInY; ++j)
    {
        if (firstSystem + j >= static_cast<int64_t>(systems.size()))
            return 5;
        const EnlightenSystemInformation& chunk = systems[static_cast<size_t>(firstSystem + j)];
        const RadiosityDataSystem* data = m_Registry.FindSystem(chunk.radiositySystemHash);
        const uint8_t* texels = data == nullptr ? nullptr
                                : type == 1     ? data->albedoTextureData
                                                : reinterpret_cast<const uint8_t*>(data->emissiveTextureData);
        int32_t column = 0, row = 0;
        // Each chunk must have the size of the first, since the cells are laid out with that size.
        // One that is missing, not drawn yet or without a cell makes the whole image fail instead
        // of leaving a hole.
        if (texels == nullptr || data->core == nullptr || data->core->outputWidth != w || data->core->outputHeight != h ||
            !ChunkCell(mapping, chunk, grid, column, row))
            return 5;
        // Copies one row of the chunk at a time. With chunks of 32 x 32 in a grid 4 wide, row 3 of
        // the chunk at column 2, row 1 starts at texel 35 * 128 + 64 = 4544.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&out.bytes[(static_cast<size_t>(row * h + y) * width + static_cast<size_t>(column) * w) * bytes],
                        texels + static_cast<size_t>(y) * w * bytes, static_cast<size_t>(w) * bytes);
    }
    return 0;
}

// Finds the system by its input hash, fills out with the pixels of the requested type and returns
// a kTexels code. The request, the mapping and the data are checked in that order, so the code
// names the first thing that is lacking. Use out only after kTexelsDone, as its size may already
// be set when a later step fails.
int32_t EnlightenRuntimeManager::ReadSystemTexels(const Hash128& systemGuid, int32_t type, SystemTexels& out)
{
    LightmapSettings* settings = GetLightmapSettings();
    const EnlightenSystemInformation* info = nullptr;
    if (settings)
        for (const EnlightenSystemInformation& s : settings->GetEnlightenSceneMapping().GetSystems())
            if (s.inputSystemHash == systemGuid)
            {
                info = &s;
                break;
            }
    auto it = info ? m_SystemTable.find(ToGuid(systemGuid)) : m_SystemTable.end();
    const RadiosityDataSystem* data = info ? m_Registry.FindSystem(info->radiositySystemHash) : nullptr;
    if (type != 0 && type != 1 && type != 2 && type != 3 && type != 4 && type != 7)
        return kTexelsNoSize;
    if (info == nullptr)
        return kTexelsNotMapped;
    if (data == nullptr || data->core == nullptr || it == m_SystemTable.end())
        return kTexelsNoData;
    const SystemEntry& entry = it->second;
    const SystemAtlasTextures* atlas = entry.system ? entry.system->GetAtlas() : nullptr;
    const int32_t w = data->core->outputWidth, h = data->core->outputHeight;
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return kTexelsNoSize;
    const size_t texels = static_cast<size_t>(w) * h;
    out.width = w;
    out.height = h;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // info points into the mapping's own system vector, so the difference of the two pointers is
    // the system's index.
    const int64_t systemIndex = info - mapping.GetSystems().data();
    const EnlightenTerrainChunksInformation* grid = ChunkGridAt(mapping, systemIndex);
    if (grid && (type == 1 || type == 2))
    {
        const int32_t result = ReadChunkGridTexels(mapping, systemIndex, *grid, type, w, h, out);
        if (result == 0 && type == 2)
        {
            // A whole grid gets the same opaque alpha as a single system's emission below; the
            // chunks were copied with their coverage values.
            uint16_t* half = reinterpret_cast<uint16_t*>(out.bytes.data());
            for (size_t t = 0; t < out.bytes.size() / 8; ++t)
                half[t * 4 + 3] = FloatToHalfRounded(1.0f);
        }
        return result;
    }
    switch (type)
    {
        case 1:
            // What the last re-render drew (none yet: no data).
            if (data->albedoTextureData == nullptr)
                return kTexelsNoData;
            out.bytes.assign(data->albedoTextureData, data->albedoTextureData + texels * 4);
            return kTexelsDone;
        case 2:
        {
            // Half floats, as the emissive texture holds them, opaque (the
            // stored alpha only marks the covered texels).
            if (data->emissiveTextureData == nullptr)
                return kTexelsNoData;
            out.bytes.assign(reinterpret_cast<const uint8_t*>(data->emissiveTextureData),
                             reinterpret_cast<const uint8_t*>(data->emissiveTextureData) + texels * 8);
            uint16_t* half = reinterpret_cast<uint16_t*>(out.bytes.data());
            for (size_t t = 0; t < texels; ++t)
                half[t * 4 + 3] = FloatToHalfRounded(1.0f);
            return kTexelsDone;
        }
        case 3:
        case 4:
        {
            if (atlas == nullptr || atlas->GetTexture(type == 3 ? 0 : 1) == nullptr)
                return kTexelsNoSource;
            // The kit writes into the images being read here, so it has to finish first.
            if (m_UpdateManager)
                m_UpdateManager->Flush();
            const std::vector<uint32_t> all = atlas->CopyTexels(type == 3 ? 0 : 1);
            const int32_t size = atlas->atlasSize;
            const int32_t x0 = info->atlasOffsetX, y0 = info->atlasOffsetY;
            // A terrain's chunks lie side by side in the atlas, sharing
            // their border texels.
            const int64_t rw = grid ? int64_t(grid->numChunksInX) * (w - 1) + 1 : w;
            // Four chunks of 33 texels make 4 * 32 + 1 = 129 rather than 132, because a border
            // shared by two chunks counts once. A system that starts no grid keeps its own size.
            const int64_t rh = grid ? int64_t(grid->numChunksInY) * (h - 1) + 1 : h;
            if (x0 < 0 || y0 < 0 || x0 + rw > size || y0 + rh > size || all.size() != static_cast<size_t>(size) * size)
                return kTexelsNoSource;
            out.width = static_cast<int32_t>(rw);
            out.height = static_cast<int32_t>(rh);
            out.bytes.assign(static_cast<size_t>(rw * rh) * 4, 0);
            uint32_t* dst = reinterpret_cast<uint32_t*>(out.bytes.data());
            // The atlas is wider than the result, so the rows are copied one by one from the
            // system's offset.
            for (int64_t y = 0; y < rh; ++y)
                std::memcpy(dst + static_cast<size_t>(y * rw), &all[static_cast<size_t>(y0 + y) * size + x0], static_cast<size_t>(rw) * 4);
            return kTexelsDone;
        }
        case 7:
        {
            // One texel per input point: the light arriving there, from a
            // copy the worker makes (its own buffer is its alone).
            Enlighten::InputWorkspace* const* workspace = m_Registry.FindInputWorkspace(DataHashOf(it->first));
            if (workspace == nullptr || *workspace == nullptr)
                return kTexelsNoData;
            const int32_t n = (*workspace)->GetClusterCount();
            if (n <= 0)
                return kTexelsNoSize;
            // The image is nearly square and always large enough: 10 points give width 3 and
            // height 10 / 3 + 1 = 4, which is 12 texels. The added row makes room for the
            // remainder; with 9 points it stays empty.
            out.width = std::max(1, static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(n)))));
            out.height = n / out.width + 1;
            // (A system is held only with an update manager.)
            if (m_UpdateManager == nullptr)
                return kTexelsNoData;
            float* lit = nullptr;
            int32_t points = 0;
            // The command is given the addresses of two local variables that are filled when it
            // runs. The flush must therefore come before they are read and before this scope ends.
            m_UpdateManager->EnqueueCopyInputLighting(entry.system->GetGuid(), &lit, &points);
            m_UpdateManager->Flush();
            if (lit == nullptr || points != n)
            {
                Enlighten::MultithreadCpuUpdateManager::FreeInputLightingCopy(lit);
                return kTexelsNoData;
            }
            out.bytes.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
            // Three floats a point become three bytes and an opaque alpha. Texels past the last
            // point stay zero, which tells them from points that receive no light.
            for (int32_t p = 0; p < n; ++p)
            {
                uint8_t* t = &out.bytes[static_cast<size_t>(p) * 4];
                for (int k = 0; k < 3; ++k)
                    t[k] = ToByte(lit[static_cast<size_t>(p) * 3 + k]);
                t[3] = 255;
            }
            Enlighten::MultithreadCpuUpdateManager::FreeInputLightingCopy(lit);
            return kTexelsDone;
        }
        // Type 0 passes the test at the top but has no pixels to read here.
        default:
            return kTexelsNoData;
    }
}
