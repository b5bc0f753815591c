#pragma once
// The load operation of one scene: on the preload thread it reads the
// scene's shared-assets preload list and the scene's own objects; on the
// main thread it activates the scene in one frame (unloading the previous
// level for a single load), wakes the objects, notifies the engine and
// finishes the scene record.

#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/SceneManager/AsyncOperation.h"

class Object;
class RuntimeScene;
class LoadedObjectAwakeQueue;
class MessageIdentifier;

class LoadSceneOperation : public LoadOperation
{
public:
    LoadSceneOperation(RuntimeScene* scene, const core::string& levelPath, int mode, bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    void ReportTimes(float performMs, float integrateMs, float slicedMs, float totalMs) override;
    void Perform() override;
    bool IntegrateTimeSliced(int milliseconds) override;
    void IntegrateMainThread() override;

    // Told of every finished scene load: build index; perform, main-thread
    // integration, time-sliced and total milliseconds; the scene's name.
    typedef CallbackArrayBase<int, float, float, float, float, const char*> TimingListeners;
    static TimingListeners& GetTimingListeners();

    RuntimeScene* GetScene() const { return m_Scene; }
    int GetLoadMode() const { return m_Mode; }

private:
    void CollectPreloadData(dynamic_array<int32_t>& preload);
    Object* FindLoadedLightmapSettings();
    void AwakeScene(LoadedObjectAwakeQueue& groups);
    void ActivateSingle(LoadedObjectAwakeQueue& groups);

    RuntimeScene* m_Scene;
    core::string m_LevelPath;
    int m_Mode;
    bool m_AllowSceneActivation;
    bool m_ActivationDeferred;
    bool m_LightingReady;
    bool m_LightingSuspendedOnAsk;
    bool m_MustCompleteNextFrame;
};

// What a scene load tells the real-time lighting service, when one is
// installed: a load starts its work (on the preload thread), and, while the
// load integrates on the main thread, whether the scene's lighting is ready
// within the time slice (the loaded lightmap settings, or null without).
struct SceneLightingService
{
    void (*beginLoading)();
    bool (*isSceneLightingReady)(int milliseconds, int32_t sceneHandle, Object* lightmapSettings, int mode);
};
void SetSceneLightingService(const SceneLightingService* service);

// What a level change asks of the layers above the scene manager: the
// engine's start-up installs them; a null entry is a step with nothing to do.
struct LevelChangeServices
{
    // A single load's word to the audio system before the previous level
    // goes.
    void (*beforeLevelUnload)() = nullptr;
    // Before the previous level goes: the graphics device's outstanding jobs
    // finish.
    void (*waitForGfxDeviceJobs)() = nullptr;
    // After the new level's objects are awake, in this order: free temporary
    // render textures not used in the pool's current frame and reset the
    // device's cached render state; a full collection of the managed heap;
    // the current quality level's settings applied again.
    void (*releaseUnusedRenderTextures)() = nullptr;
    void (*collectManagedHeap)() = nullptr;
    void (*reapplyQualitySettings)() = nullptr;
};
void SetLevelChangeServices(const LevelChangeServices& services);
const LevelChangeServices& GetLevelChangeServices();

// Sent to every active game object after a single load (not the first scene).
extern MessageIdentifier kLevelWasLoaded;

// The previous level's removal: every scene game object without the
// persistent bit or the keep mark is destroyed, then the other scenes are
// unloaded; the time is logged as "UnloadTime: %f ms".
void UnloadCurrentLevel();
void CollectSceneGameObjectIDs(dynamic_array<int32_t>& out);
// The engine-wide refreshes after a level's objects are awake.
void PostLevelLoad();
