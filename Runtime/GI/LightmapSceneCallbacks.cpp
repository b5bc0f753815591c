/*
 * Reacts to scene awake, scene unload and active scene changes by updating the current
 * LightmapSettings and the renderers' lightmap indices. An additive load appends the new scene's
 * lightmaps and GI systems and shifts its renderers' indices by the old table sizes; an unload
 * removes them and shifts the indices behind them back. Both directions rely on the ranges that
 * LightmapSettings and its scene mapping keep per scene handle. A GI runtime can follow loads and
 * unloads through the hooks in s_GIHooks.
 */
#include "Runtime/GI/LightmapSceneCallbacks.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GI/EnlightenSceneMappingQueries.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Holds the caller's pointer, not a copy, so the hook table has to outlive its use here. Null
// means no hooks, and a function pointer inside the table may be null on its own.
const LightmapGIHooks* s_GIHooks = nullptr;

// The values 0xFFFE and 0xFFFF are reserved and pass through unchanged, so a renderer without a
// lightmap keeps none. With delta 10, index 5 becomes 15, while 0xFFFD would run into the reserved
// values and becomes 0xFFFF.
uint16_t AddBelowNone(uint16_t index, int32_t delta)
{
    if (index >= 0xFFFE)
        return index;
    const int32_t shifted = static_cast<int32_t>(index) + delta;
    // A shift into the reserved values means none.
    return shifted >= 0xFFFE || shifted < 0 ? static_cast<uint16_t>(0xFFFF) : static_cast<uint16_t>(shifted);
}

void MergeAdditiveScene(LightmapSettings& current, int32_t sceneHandle, const dynamic_array<LoadedSceneObject>& objects)
{
    LightmapSettings* loaded = nullptr;
    for (const LoadedSceneObject& o : objects)
        if (LightmapSettings* s = dynamic_pptr_cast<LightmapSettings>(DereferenceInstanceID(o.instanceID)))
        {
            loaded = s;
            break;
        }
    // Without settings of its own the scene has nothing to merge, and merging the current settings
    // into themselves would double the tables.
    if (loaded == nullptr || loaded == &current)
        return;

    const EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
    if (!loaded->GetLightmaps().empty() || loadedMapping.HasSystems())
    {
        if (loaded->GetLightmapsMode() != current.GetLightmapsMode())
        {
            const char* currentName = GetLightmapsModeName(current.GetLightmapsMode());
            WarningString(FormatString("The loaded level has a different lightmaps mode than the current one. Current: "
                                       "%s. Loaded: %s. Will use: %s.",
                                       currentName, GetLightmapsModeName(loaded->GetLightmapsMode()), currentName)
                              .c_str());
        }
        // Both bases are the table sizes before the append, because the loaded entries land right
        // behind the existing ones. With 3 lightmaps present, loaded index 0 becomes 3.
        const int32_t lightmapBase = static_cast<int32_t>(current.GetLightmaps().size());
        const int32_t atlasBase = current.GetEnlightenSceneMapping().GetSystemAtlasCount();
        // The limit is checked before any index moves, so a refused append
        // leaves the loaded renderers without baked lightmaps rather than
        // pointing past the table.
        const bool fits = loaded->GetLightmaps().empty() ||
                          current.GetLightmaps().size() + loaded->GetLightmaps().size() < 0xFFFE;
        if (lightmapBase != 0 || atlasBase != 0 || !fits)
            for (const LoadedSceneObject& o : objects)
            {
                Object* object = Object::IDToPointer(o.instanceID);
                Renderer* renderer = dynamic_pptr_cast<Renderer>(object);
                if (renderer == nullptr)
                    continue;
                if (fits)
                    renderer->SetLightmapIndex(AddBelowNone(renderer->GetLightmapIndex(), lightmapBase));
                else
                    renderer->SetLightmapIndex(0xFFFF);
                // The real-time index counts system atlases, not baked lightmaps, so it is shifted
                // by its own base even when the baked append is refused.
                renderer->SetRealtimeLightmapIndex(AddBelowNone(renderer->GetRealtimeLightmapIndex(), atlasBase));
            }
        current.AppendLightmaps(sceneHandle, loaded->GetLightmaps());
        if (loadedMapping.HasSystems())
        {
            EnlightenSceneMapping& source = loaded->GetEnlightenSceneMapping();
            if (source.GetSceneRanges().empty())
                source.ResetSceneEntries(sceneHandle);
            current.GetEnlightenSceneMapping().AddSceneMapping(sceneHandle, source);
        }
    }
    // Runs whether or not the scene brought lightmaps. The check for positions keeps a scene with
    // empty or absent probes from replacing the current ones.
    if (loaded->HasLightProbePositions())
        current.SetLightProbesID(loaded->GetLightProbesID());
}

void AfterSceneAwake(int sceneHandle, void* groups, int mode)
{
    dynamic_array<LoadedSceneObject> objects(kMemTempAlloc);
    // The queue arrives untyped and may be null. The list is then empty, so an additive load
    // merges nothing, but the GI hook still runs.
    if (const LoadedObjectAwakeQueue* queue = static_cast<const LoadedObjectAwakeQueue*>(groups))
        for (int c = 0; c < kAwakeQueueCategoryCount; ++c)
            for (const AwakeQueueEntry& e : queue->GetList(c))
                objects.push_back(LoadedSceneObject{e.instanceID, e.type});
    // The first scene of the player loads as a single scene.
    OnSceneLoadedLightmaps(sceneHandle, objects, mode == kLoadSceneFirst ? 0 : mode);
}

void SceneUnloaded(int sceneHandle)
{
    OnSceneUnloadedLightmaps(sceneHandle);
}

void ActiveSceneChanged(int previousScene, int newScene)
{
    OnActiveSceneChangedLightmaps(previousScene, newScene);
}

LightmapSettings* SceneLightmapSettings(int sceneHandle)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    RuntimeScene* scene = manager ? manager->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr)
        return nullptr;
    // A scene's manager slots are counted from kOcclusionCullingSettings, so subtracting it turns
    // the global manager id into a slot.
    return dynamic_pptr_cast<LightmapSettings>(scene->GetLevelManager(kLightmapSettings - kOcclusionCullingSettings));
}

void InitializeSceneCallbacks(void*)
{
    RegisterLightmapSceneCallbacks();
}

void CleanupSceneCallbacks(void*)
{
    UnregisterLightmapSceneCallbacks();
}

RegisterRuntimeInitializeAndCleanup s_SceneCallbacks(&InitializeSceneCallbacks, &CleanupSceneCallbacks, 0);
}

void SetLightmapGIHooks(const LightmapGIHooks* hooks)
{
    s_GIHooks = hooks;
}

void OnSceneLoadedLightmaps(int32_t sceneHandle, const dynamic_array<LoadedSceneObject>& objects, int mode)
{
    LightmapSettings* current = GetLightmapSettings();
    if (current != nullptr)
    {
        if (mode == 0 || mode == 2)
        {
            current->GetEnlightenSceneMapping().ResetSceneEntries(sceneHandle);
            current->SetSingleSceneRange(sceneHandle);
        }
        else if (mode == 1 || mode == 5)
            MergeAdditiveScene(*current, sceneHandle, objects);
    }
    // Comes last so that the hook finds the mapping already updated for the new scene, and runs
    // even when there are no lightmap settings.
    if (s_GIHooks && s_GIHooks->loadSceneGI)
        s_GIHooks->loadSceneGI(sceneHandle, mode);
}

void OnSceneUnloadedLightmaps(int sceneHandle)
{
    LightmapSettings* current = GetLightmapSettings();
    if (current == nullptr)
        return;
    LightmapIndexShift realtime;
    EnlightenSceneMapping& mapping = current->GetEnlightenSceneMapping();
    const int entry = FindSceneEntry(mapping, sceneHandle);
    if (entry >= 0)
    {
        realtime = mapping.RemoveSceneMapping(entry);
        if (s_GIHooks && s_GIHooks->sceneUnloaded)
            s_GIHooks->sceneUnloaded(sceneHandle);
    }
    const LightmapIndexShift baked = current->RemoveSceneLightmaps(sceneHandle);
    // If neither removal moved later entries, no remaining index changes and the search through
    // all renderers can be skipped.
    if (!baked.Moves() && !realtime.Moves())
        return;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Renderer>(), renderers);
    for (Object* object : renderers)
    {
        if (object->IsPersistent())
            continue;
        Renderer* renderer = static_cast<Renderer*>(object);
        renderer->SetLightmapIndex(baked.Apply(renderer->GetLightmapIndex()));
        renderer->SetRealtimeLightmapIndex(realtime.Apply(renderer->GetRealtimeLightmapIndex()));
    }
}

void OnActiveSceneChangedLightmaps(int previousScene, int newScene)
{
    LightmapSettings* previous = SceneLightmapSettings(previousScene);
    LightmapSettings* next = SceneLightmapSettings(newScene);
    if (previous == nullptr || next == nullptr || previous == next)
        return;
    // Renderer indices refer to the merged tables in the previous settings, so the newly active
    // settings need the same tables for those indices to stay valid.
    next->CopyLightmapsFrom(*previous);
}

// Runs both from the initialize callback above and from RegisterLightmapSettingsClasses. The
// IsRegistered checks keep a handler from being added twice, whichever comes first; a doubled
// handler would merge an additive scene twice.
void RegisterLightmapSceneCallbacks()
{
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    if (!callbacks.afterSceneAwake.IsRegistered(&AfterSceneAwake))
        callbacks.afterSceneAwake.Register(&AfterSceneAwake);
    if (!callbacks.sceneUnloaded.IsRegistered(&SceneUnloaded))
        callbacks.sceneUnloaded.Register(&SceneUnloaded);
    if (!callbacks.activeSceneChanged.IsRegistered(&ActiveSceneChanged))
        callbacks.activeSceneChanged.Register(&ActiveSceneChanged);
}

void UnregisterLightmapSceneCallbacks()
{
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    callbacks.afterSceneAwake.Unregister(&AfterSceneAwake);
    callbacks.sceneUnloaded.Unregister(&SceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&ActiveSceneChanged);
}
