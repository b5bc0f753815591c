#include "tests/SceneManager/SceneFixture.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/AssetBundleManager/AssetBundle.h"
#include "Runtime/AssetBundleManager/AssetBundleManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PlatformBridge.h"

namespace
{
int s_KeyboardFocusLost = 0;

// The steps of a level change as they happen.
std::vector<std::string> s_LevelSteps;
void Step(const char* name) { s_LevelSteps.push_back(name); }

// "<build index>:<name>" and the total minus its parts of each timed load.
std::vector<std::pair<std::string, float> > s_SceneTimes;
void RecordSceneTimes(int buildIndex, float performMs, float integrateMs, float slicedMs, float totalMs, const char* name)
{
    s_SceneTimes.push_back({std::to_string(buildIndex) + ":" + name, totalMs - performMs - integrateMs});
}

std::vector<std::pair<int, int> > s_ActiveChanges;
void RecordActiveChange(int previous, int next) { s_ActiveChanges.push_back({previous, next}); }
}

// A single load tells the audio system and waits for the device's jobs
// while the previous level still stands, and after the new level's objects
// are awake runs the layers' steps in their order around the engine's own;
// an additive load runs none.
TEST_F(SceneTest, ASingleLoadRunsTheLevelChangeStepsInOrder)
{
    const LevelChangeServices saved = GetLevelChangeServices();
    LevelChangeServices services;
    services.beforeLevelUnload = [] { Step(FindGameObject("A") ? "audio with A" : "audio without A"); };
    services.waitForGfxDeviceJobs = [] { Step(FindGameObject("A") ? "wait with A" : "wait without A"); };
    services.releaseUnusedRenderTextures = [] { Step("render textures"); };
    services.collectManagedHeap = [] { Step("managed heap"); };
    services.reapplyQualitySettings = [] { Step("quality"); };
    SetLevelChangeServices(services);
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    void (*unloaded)() = [] { Step("after unload"); };
    void (*loaded)() = [] { Step("post load"); };
    callbacks.afterLevelUnload.Register(unloaded);
    callbacks.postLevelLoad.Register(loaded);

    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    ASSERT_TRUE(LoadFirstScene(false, nullptr));
    s_LevelSteps.clear();
    LoadSceneOperation* op = manager.LoadSceneAsync("B", -1, false, false);
    ASSERT_NE(nullptr, op);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    op->Release();
    const std::vector<std::string> single = {"audio with A", "wait with A", "after unload", "post load", "render textures", "managed heap", "quality"};
    EXPECT_EQ(single, s_LevelSteps);

    s_LevelSteps.clear();
    op = manager.LoadSceneAsync("", 0, true, false);
    ASSERT_NE(nullptr, op);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    op->Release();
    EXPECT_TRUE(s_LevelSteps.empty());

    callbacks.afterLevelUnload.Unregister(unloaded);
    callbacks.postLevelLoad.Unregister(loaded);
    SetLevelChangeServices(saved);
}

TEST_F(SceneTest, FirstSceneThenSingleLoadUnloadsThePreviousLevel)
{
    // A single load takes the focus from the on-screen keyboard; an additive one leaves it.
    const ShellInterface shellBefore = GetShellInterface();
    ShellInterface shell = shellBefore;
    shell.keyboardLoseFocus = [] { ++s_KeyboardFocusLost; };
    SetShellInterface(shell);
    s_KeyboardFocusLost = 0;
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    ASSERT_TRUE(LoadFirstScene(false, nullptr));
    EXPECT_EQ(1, s_KeyboardFocusLost);
    GameObject* a = FindGameObject("A");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, FindGameObject("A-child"));
    // Only a root, or a component on one, can outlive the level.
    EXPECT_FALSE(manager.DontDestroyOnLoad(FindGameObject("A-child")));
    EXPECT_TRUE(LogCapture::Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    RuntimeScene* first = manager.GetActiveScene();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, first->GetBuildIndex());
    EXPECT_EQ(1u, first->GetRootCount());
    EXPECT_EQ(1, manager.GetSceneCount()); // the empty start scene is gone
    EXPECT_TRUE(SceneJournal().empty());   // the first scene gets no load message

    GameObject* kept = NewRoot("Kept");
    EXPECT_TRUE(manager.DontDestroyOnLoad(kept->GetComponentPtrAtIndex(1)));

    // A timing listener hears of the load once it is done.
    LoadSceneOperation::GetTimingListeners().Register(&RecordSceneTimes);
    s_SceneTimes.clear();
    LoadSceneOperation* op = manager.LoadSceneAsync("B", -1, false, false);
    ASSERT_NE(nullptr, op);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    LoadSceneOperation::GetTimingListeners().Unregister(&RecordSceneTimes);
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(1.0f, op->GetProgress());
    op->Release();
    ASSERT_EQ(1u, s_SceneTimes.size());
    EXPECT_EQ("1:B", s_SceneTimes[0].first);
    EXPECT_GE(s_SceneTimes[0].second, -0.01f) << "the total is no shorter than the perform and the integration";

    EXPECT_EQ(nullptr, FindGameObject("A"));
    EXPECT_EQ(nullptr, FindGameObject("A-child"));
    ASSERT_NE(nullptr, FindGameObject("B"));
    ASSERT_NE(nullptr, FindGameObject("Kept"));
    EXPECT_EQ(0, FindGameObject("Kept")->GetHideFlags() & 4); // the keep mark is cleared again
    EXPECT_EQ(1, manager.GetSceneCount());
    EXPECT_EQ(1, manager.GetActiveScene()->GetBuildIndex());
    const std::vector<std::string> expected = { "B:OnLevelWasLoaded:1", "Kept:OnLevelWasLoaded:1" };
    std::vector<std::string> journal = SceneJournal();
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(expected, journal);
    EXPECT_EQ(2, s_KeyboardFocusLost);

    op = manager.LoadSceneAsync("", 0, true, false);
    ASSERT_NE(nullptr, op);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    op->Release();
    EXPECT_EQ(2, s_KeyboardFocusLost);
    SetShellInterface(shellBefore);
}

namespace
{
// Loads the first scene, then scene 1 additively to completion; answers the
// first scene, or null when a load did not start.
RuntimeScene* LoadFirstAndSecondAdditively()
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    if (!LoadFirstScene(false, nullptr))
        return nullptr;
    RuntimeScene* first = manager.GetActiveScene();
    LoadSceneOperation* op = manager.LoadSceneAsync("", 1, true, false);
    if (op == nullptr)
        return nullptr;
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    op->Release();
    return first;
}
} // namespace

TEST_F(SceneTest, AdditiveLoadKeepsTheActiveSceneAndItsObjects)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    RuntimeScene* first = LoadFirstAndSecondAdditively();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, manager.GetActiveScene());
    EXPECT_NE(nullptr, FindGameObject("A"));
    EXPECT_NE(nullptr, FindGameObject("B"));
    EXPECT_EQ(2, manager.GetSceneCount());
    EXPECT_TRUE(SceneJournal().empty());

    // Unloading the active scene activates the other one, telling the
    // unloaded one as the previous; the last one stays.
    const int firstHandle = first->GetHandle();
    s_ActiveChanges.clear();
    GetEngineCallbacks().activeSceneChanged.Register(&RecordActiveChange);
    EXPECT_TRUE(manager.UnloadScene(first));
    GetEngineCallbacks().activeSceneChanged.Unregister(&RecordActiveChange);
    EXPECT_EQ(nullptr, FindGameObject("A"));
    ASSERT_NE(nullptr, manager.GetActiveScene());
    EXPECT_EQ(1, manager.GetActiveScene()->GetBuildIndex());
    ASSERT_EQ(1u, s_ActiveChanges.size());
    EXPECT_EQ(firstHandle, s_ActiveChanges[0].first);
    EXPECT_EQ(manager.GetActiveScene()->GetHandle(), s_ActiveChanges[0].second);
    EXPECT_FALSE(manager.UnloadScene(manager.GetActiveScene()));
    EXPECT_TRUE(Logged("Unloading the last loaded scene"));
}

// A merge moves the source's roots to the end of the destination's, tells
// the listeners and unloads the source; a source without roots goes too.
TEST_F(SceneTest, MergingMovesTheRootsAndUnloadsTheSource)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    RuntimeScene* first = LoadFirstAndSecondAdditively();
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(2, manager.GetSceneCount());
    RuntimeScene* second = nullptr;
    dynamic_array<RuntimeScene*> scenes(kMemTempAlloc);
    manager.GetScenes(scenes);
    for (RuntimeScene* scene : scenes)
        if (scene != first)
            second = scene;
    ASSERT_NE(nullptr, second);
    const size_t firstRoots = first->GetRootCount();
    const size_t secondRoots = second->GetRootCount();
    ASSERT_GT(secondRoots, 0u);
    const int firstHandle = first->GetHandle(), secondHandle = second->GetHandle();

    s_ActiveChanges.clear();
    GetEngineCallbacks().scenesMerged.Register(&RecordActiveChange);
    manager.MergeScenes(second, first);
    ASSERT_EQ(1u, s_ActiveChanges.size());
    EXPECT_EQ(secondHandle, s_ActiveChanges[0].first);
    EXPECT_EQ(firstHandle, s_ActiveChanges[0].second);
    EXPECT_EQ(1, manager.GetSceneCount());
    EXPECT_EQ(nullptr, manager.GetSceneByHandle(secondHandle));
    EXPECT_EQ(firstRoots + secondRoots, first->GetRootCount());
    GameObject* b = FindGameObject("B");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(first, static_cast<Transform*>(b->QueryTransform())->GetScene());

    RuntimeScene* empty = manager.CreateAndActivateEmptyScene();
    const int emptyHandle = empty->GetHandle();
    s_ActiveChanges.clear();
    manager.MergeScenes(empty, first);
    GetEngineCallbacks().scenesMerged.Unregister(&RecordActiveChange);
    ASSERT_EQ(1u, s_ActiveChanges.size());
    EXPECT_EQ(emptyHandle, s_ActiveChanges[0].first);
    EXPECT_EQ(nullptr, manager.GetSceneByHandle(emptyHandle));
    EXPECT_EQ(first, manager.GetActiveScene());
    EXPECT_EQ(firstRoots + secondRoots, first->GetRootCount());
}

TEST_F(SceneTest, ActivationHeldBackKeepsTheOperationAtNinetyPercent)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    ASSERT_TRUE(LoadFirstScene(false, nullptr));
    LoadSceneOperation* op = manager.LoadSceneAsync("B", -1, false, false);
    ASSERT_NE(nullptr, op);
    op->SetAllowSceneActivation(false);
    for (int frame = 0; frame < 200 && op->GetState() != PreloadManagerOperation::kPerformed; ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        ThreadSleep(0.002);
    }
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_EQ(0.9f, op->GetProgress());
    EXPECT_FALSE(op->IsDone());
    EXPECT_NE(nullptr, FindGameObject("A"));

    op->SetAllowSceneActivation(true);
    for (int frame = 0; frame < 200 && !op->IsDone(); ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        ThreadSleep(0.002);
    }
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(nullptr, FindGameObject("A"));
    EXPECT_NE(nullptr, FindGameObject("B"));
    op->Release();
}

namespace
{
// Adds level2 as scene C and loads it after the first scene, running one
// loading step per frame with the 2 ms budget (thread priority 0); returns
// the frame in which the scene was first reported loaded.
int LoadSceneCInFrames(BuildSettings& build, const core::string& dir)
{
    build.scenes.push_back(core::string("Assets/C.velmo"));
    build.levels.push_back(dir + "/level2");
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    EXPECT_TRUE(LoadFirstScene(false, nullptr));
    PreloadManager& preload = GetPreloadManager();
    const int priority = preload.GetThreadPriority();
    preload.SetThreadPriority(0);
    LoadSceneOperation* op = manager.LoadSceneAsync("C", -1, false, false);
    EXPECT_NE(nullptr, op);
    int loadedFrame = 0;
    for (int frame = 1; op && frame < 2000 && !op->IsDone(); ++frame)
    {
        g_AssetWakeFrame = frame;
        preload.UpdatePreloading();
        if (loadedFrame == 0 && op->GetScene()->GetLoadState() == RuntimeScene::kLoaded)
            loadedFrame = frame;
        ThreadSleep(0.001);
    }
    EXPECT_TRUE(op && op->IsDone());
    if (op)
        op->Release();
    preload.SetThreadPriority(priority);
    return loadedFrame;
}
}

// Loaded meshes and textures wake one by one in the order they were read,
// a time slice per frame, before the scene activates in a later frame.
TEST_F(SceneTest, LoadedAssetsWakeInTimeSlicesBeforeTheSceneActivates)
{
    const int loadedFrame = LoadSceneCInFrames(*m_Build, m_Dir);
    const std::vector<AssetWake>& wakes = AssetWakes();
    std::vector<std::string> names;
    for (const AssetWake& wake : wakes)
    {
        names.push_back(wake.name);
        EXPECT_EQ(kDidLoadFromDisk, wake.mode) << wake.name;
    }
    EXPECT_EQ((std::vector<std::string>{"M0", "M1", "M2", "M3", "M4", "M5", "T"}), names);
    ASSERT_EQ(7u, wakes.size());
    // A millisecond each in a 2 ms budget: at most two a frame.
    EXPECT_GE(wakes.back().frame - wakes.front().frame, 3);
    EXPECT_GT(loadedFrame, wakes.back().frame);
    EXPECT_NE(nullptr, FindGameObject("C"));
    EXPECT_EQ(nullptr, FindGameObject("A"));
}

namespace
{
std::atomic<bool> s_UploadDone{false};
int s_UploadRecord = 0;
bool PendingProbeUpload(Object* object, const void*& upload, int64_t& fence)
{
    if (!dynamic_pptr_cast<LoadedTextureProbe>(object))
        return false;
    upload = &s_UploadRecord;
    fence = 7;
    return true;
}
bool ProbeUploadDone(const void* upload, int64_t fence)
{
    EXPECT_EQ(&s_UploadRecord, upload);
    EXPECT_EQ(7, fence);
    return s_UploadDone.load();
}
const PreloadUploadFenceHooks s_ProbeUploads = {&PendingProbeUpload, &ProbeUploadDone};
}

// A texture whose upload is in flight wakes only once the upload's fence has
// passed, and the scene waits for it.
TEST_F(SceneTest, ATextureWithAnUploadInFlightWaitsForItsFence)
{
    s_UploadDone = false;
    SetPreloadUploadFenceHooks(&s_ProbeUploads);
    // Released after 40 frames, well after the level was read.
    void (*release)(bool) = [](bool) {
        if (g_AssetWakeFrame == 40)
            s_UploadDone = true;
    };
    GetEngineCallbacks().afterLoadingStep.Register(release);
    const int loadedFrame = LoadSceneCInFrames(*m_Build, m_Dir);
    GetEngineCallbacks().afterLoadingStep.Unregister(release);
    SetPreloadUploadFenceHooks(nullptr);

    const std::vector<AssetWake>& wakes = AssetWakes();
    const auto texture = std::find_if(wakes.begin(), wakes.end(), [](const AssetWake& wake) { return wake.name == "T"; });
    ASSERT_NE(wakes.end(), texture);
    EXPECT_GT(texture->frame, 40);
    EXPECT_EQ(7u, wakes.size());
    EXPECT_GT(loadedFrame, texture->frame);
}

// An object loaded on its own while a held-back scene load has read its
// objects wakes alone: the scene's objects wait for its activation instead
// of waking early, only to be destroyed with the previous level when the
// load activates.
TEST_F(SceneTest, AnObjectLoadedDuringAHeldBackLoadLeavesTheScenesObjectsQueued)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    ASSERT_TRUE(LoadFirstScene(false, nullptr));
    LoadSceneOperation* op = manager.LoadSceneAsync("B", -1, false, false);
    ASSERT_NE(nullptr, op);
    op->SetAllowSceneActivation(false);
    for (int frame = 0; frame < 200 && op->GetState() != PreloadManagerOperation::kPerformed; ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        ThreadSleep(0.002);
    }
    ASSERT_EQ(PreloadManagerOperation::kPerformed, op->GetState());
    ASSERT_GT(GetPersistentManager()->GetQueuedObjectCount(), 0u);

    const core::string shared = m_Dir + "/sharedassets7.assets";
    Object* listed = Object::IDToPointer(GetPathNamePersistentManager()->GetInstanceIDFromPathAndLocalID(shared, 2));
    ASSERT_NE(nullptr, listed);
    EXPECT_STREQ("Listed", listed->GetName());
    EXPECT_EQ(nullptr, FindGameObject("B"));
    EXPECT_NE(nullptr, FindGameObject("A"));

    op->SetAllowSceneActivation(true);
    for (int frame = 0; frame < 200 && !op->IsDone(); ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        ThreadSleep(0.002);
    }
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(nullptr, FindGameObject("A"));
    EXPECT_NE(nullptr, FindGameObject("B"));
    op->Release();
}

TEST_F(SceneTest, RefusedLoadsAndAnEmptySceneList)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    struct Case
    {
        const char* name;
        int index;
        const char* message;
    };
    const Case cases[] = {
        { "", 2, "Scene with build index: 2 couldn't be loaded" },
        { "Missing", -1, "Scene 'Missing' couldn't be loaded" },
        { "", -2, "Invalid scene name (empty string) and invalid build index -2" },
    };
    for (const Case& c : cases)
    {
        LogCapture::Clear();
        EXPECT_EQ(nullptr, manager.LoadSceneAsync(c.name, c.index, false, false));
        EXPECT_TRUE(Logged(c.message)) << c.message;
    }
    EXPECT_EQ(0, manager.GetSceneCount());

    m_Build->scenes.clear();
    m_Build->AwakeAfterLoad(kDefaultAwakeFromLoad);
    LogCapture::Clear();
    EXPECT_FALSE(LoadFirstScene(false, nullptr));
    EXPECT_FALSE(LogCapture::Entries().empty());
    EXPECT_EQ(0, manager.GetSceneCount());
}

TEST_F(SceneTest, OperationsRunByPriorityAndStoppingCancelsTheWaitingOnes)
{
    struct Probe : PreloadManagerOperation
    {
        explicit Probe(std::vector<int>* order, int id) : PreloadManagerOperation(kMemDefault), order(order), id(id) {}
        void Perform() override { order->push_back(id); }
        bool IntegrateTimeSliced(int) override { return true; }
        void IntegrateMainThread() override {}
        std::vector<int>* order;
        int id;
    };
    static int s_Cleanups = 0;
    static int s_Completions = 0;
    s_Cleanups = s_Completions = 0;
    std::vector<int> order;
    PreloadManager& preload = GetPreloadManager();
    // Queued before the worker starts: the pick order is by priority.
    Probe* ops[3];
    for (int i = 0; i < 3; ++i)
    {
        ops[i] = VELMO_NEW(Probe, kMemDefault, &order, i);
        ops[i]->SetPriority(i == 1 ? 5 : 0);
        preload.AddToQueue(ops[i]);
    }
    preload.WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ((std::vector<int>{ 1, 0, 2 }), order);
    for (Probe* op : ops)
    {
        EXPECT_TRUE(op->IsDone());
        op->Release();
    }

    // Waiting operations never performed: cleanup runs, completion does not.
    preload.Stop();
    GameObject* context = NewRoot("Context");
    Probe* late = VELMO_NEW(Probe, kMemDefault, &order, 7);
    late->SetCompletionCallback([](Object*, void*) { ++s_Completions; }, context, nullptr, [](void*) { ++s_Cleanups; });
    {
        // Queue without starting the worker: the stop cancels it.
        preload.AddToQueue(late);
        late->Release();
    }
    preload.Stop();
    EXPECT_EQ(0, s_Completions);
    EXPECT_EQ(1, s_Cleanups);
}

// The worker attaches to the scripting domain when it starts, before any
// operation runs on it (loads make objects with managed instances there),
// and detaches when it ends.
TEST_F(SceneTest, TheWorkerIsAttachedToScriptingWhileItRuns)
{
    struct Record
    {
        std::vector<std::string> calls;
        std::thread::id attachedOn, performedOn, detachedOn;
    };
    static Record s_Record;
    static int s_Domain = 0;
    s_Record = Record();
    struct Probe : PreloadManagerOperation
    {
        Probe() : PreloadManagerOperation(kMemDefault) {}
        void Perform() override
        {
            s_Record.calls.push_back("perform");
            s_Record.performedOn = std::this_thread::get_id();
        }
        bool IntegrateTimeSliced(int) override { return true; }
        void IntegrateMainThread() override {}
    };
    static const PreloadThreadScriptingHooks s_Hooks = {
        [] { return static_cast<void*>(&s_Domain); },
        [](void* domain) {
            s_Record.calls.push_back(domain == &s_Domain ? "attach" : "attach elsewhere");
            s_Record.attachedOn = std::this_thread::get_id();
        },
        [] {
            s_Record.calls.push_back("detach");
            s_Record.detachedOn = std::this_thread::get_id();
        },
    };
    PreloadManager& preload = GetPreloadManager();
    preload.Stop();
    SetPreloadThreadScriptingHooks(&s_Hooks);
    Probe* op = VELMO_NEW(Probe, kMemDefault);
    preload.AddToQueue(op);
    preload.WaitForAllAsyncOperationsToComplete();
    op->Release();
    preload.Stop();
    SetPreloadThreadScriptingHooks(nullptr);
    EXPECT_EQ((std::vector<std::string>{ "attach", "perform", "detach" }), s_Record.calls);
    EXPECT_NE(std::this_thread::get_id(), s_Record.attachedOn);
    EXPECT_EQ(s_Record.attachedOn, s_Record.performedOn);
    EXPECT_EQ(s_Record.attachedOn, s_Record.detachedOn);
}

// Each load, plain or of a scene, tells the generation system its work starts.
TEST_F(SceneTest, EmptyPlainLoadAndMustCompleteNextFrame)
{
    static std::atomic<int> s_LoadsStarted;
    s_LoadsStarted = 0;
    SetPreloadGenerationHooks(PreloadGenerationHooks{nullptr, nullptr, [] { ++s_LoadsStarted; }});
    LoadOperation* plain = VELMO_NEW(LoadOperation, kMemFile, kMemFile, true);
    GetPreloadManager().AddToQueue(plain);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(plain->IsDone());
    EXPECT_EQ(1.0f, plain->GetProgress());
    plain->Release();
    EXPECT_EQ(1, s_LoadsStarted.load());

    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    manager.CreateAndActivateEmptyScene();
    LoadSceneOperation* op = manager.LoadSceneAsync("A", -1, true, true);
    ASSERT_NE(nullptr, op);
    // The next frame blocks until every queued operation is done.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_NE(nullptr, FindGameObject("A"));
    op->Release();
    EXPECT_EQ(2, s_LoadsStarted.load());
    SetPreloadGenerationHooks(PreloadGenerationHooks{nullptr, nullptr, nullptr});
}

TEST_F(SceneTest, SharedAssetsArriveWithTheSceneThroughTheirPreloadData)
{
    // Written by the fixture: object 1 lists object 2.
    const core::string shared = m_Dir + "/sharedassets7.assets";
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    manager.CreateAndActivateEmptyScene();
    RuntimeScene* scene = manager.LoadSceneSync("Assets/B.velmo", m_Dir + "/level1", shared, 1, kLoadSceneAdditive);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(RuntimeScene::kLoaded, scene->GetLoadState());
    EXPECT_EQ(core::string("B"), scene->GetName());
    const int32_t listedID = GetPathNamePersistentManager()->GetInstanceIDFromPathAndLocalID(shared, 2);
    Object* listed = Object::IDToPointer(listedID, true);
    ASSERT_NE(nullptr, listed);
    EXPECT_STREQ("Listed", listed->GetName());
    PreloadData* list = dynamic_pptr_cast<PreloadData>(Object::IDToPointer(GetPathNamePersistentManager()->GetInstanceIDFromPathAndLocalID(shared, 1), true));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1u, list->m_Assets.size());
    EXPECT_EQ(listedID, list->m_Assets[0].GetInstanceID());
    ASSERT_EQ(1u, list->m_Dependencies.size());
    EXPECT_EQ(core::string("bundle"), list->m_Dependencies[0]);
    EXPECT_NE(nullptr, FindGameObject("B"));

    // Both files are read: their streams are closed, and a later read opens
    // them again.
    PathNamePersistentManager& pm = *GetPathNamePersistentManager();
    for (const core::string& path : {m_Dir + "/level1", shared})
    {
        EXPECT_FALSE(pm.IsMemoryFile(path)) << path.c_str();
        EXPECT_FALSE(GetAsyncReadManagerPtr()->IsFileCached(ResolveAbsolutePath(path))) << path.c_str();
        ASSERT_NE(nullptr, pm.GetOpenFileOfPath(path));
        EXPECT_FALSE(pm.GetOpenFileOfPath(path)->HasStore()) << path.c_str();
    }
    static_cast<NamedObject*>(listed)->SetName("Renamed");
    ASSERT_TRUE(pm.ReloadFromDisk(listed));
    EXPECT_STREQ("Listed", listed->GetName());
    EXPECT_TRUE(pm.GetOpenFileOfPath(shared)->HasStore());
}

// A scene's preload list takes in what asset bundles require: through its
// preload data's bundle names (the named bundle's preload data of a listed
// asset), or, for a scene of a loaded bundle whose shared-assets file holds
// no preload data, the bundle's preload-table range of the scene's entry.
TEST_F(SceneTest, BundleScenesPreloadWhatTheirBundlesRequire)
{
    PathNamePersistentManager* pm = GetPathNamePersistentManager();
    const core::string bundled = m_Dir + "/bundled.assets";
    const int32_t required[] = {pm->GetInstanceIDFromPathAndLocalID(bundled, 1), pm->GetInstanceIDFromPathAndLocalID(bundled, 2)};
    const int32_t listedID = pm->GetInstanceIDFromPathAndLocalID(m_Dir + "/sharedassets7.assets", 2);
    // "bundle", named by sharedassets7's preload data: the listed asset
    // needs the first object.
    AssetBundle named;
    named.SetBundleName(core::string("bundle"));
    named.GetPreloadTable().push_back(required[0]);
    named.SetPreloadRange(listedID, 0, 1);
    // A bundle holding scene C: its entry's range names the second object.
    AssetBundle holding;
    holding.SetBundleName(core::string("scenes"));
    holding.SetPathsKeepCase(true);
    holding.GetPreloadTable().push_back(required[0]);
    holding.GetPreloadTable().push_back(required[1]);
    AssetBundleAssetInfo entry;
    entry.preloadIndex = 1;
    entry.preloadSize = 1;
    holding.AddContainerEntry(core::string("Assets/C.velmo"), entry);
    ASSERT_TRUE(GetAssetBundleManager().AddBundle(&named));
    ASSERT_TRUE(GetAssetBundleManager().AddBundle(&holding));

    struct Case
    {
        const char* path;
        const char* shared;
        int32_t required;
    };
    const Case cases[] = {{"Assets/B.velmo", "/sharedassets7.assets", required[0]},
                          {"Assets/C.velmo", "/sharedassets9.assets", required[1]}};
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    manager.CreateAndActivateEmptyScene();
    for (const Case& c : cases)
    {
        EXPECT_EQ(nullptr, Object::IDToPointer(c.required, true)) << c.path;
        RuntimeScene* scene = manager.LoadSceneSync(c.path, m_Dir + "/level1", m_Dir + c.shared, -1, kLoadSceneAdditive);
        ASSERT_NE(nullptr, scene) << c.path;
        EXPECT_EQ(RuntimeScene::kLoaded, scene->GetLoadState());
        Object* object = Object::IDToPointer(c.required, true);
        ASSERT_NE(nullptr, object) << c.path;
        EXPECT_STREQ(c.required == required[0] ? "FromBundle1" : "FromBundle2", object->GetName());
    }
    // Scene C's own shared object came in with its file, the other
    // object of the bundle's table only where a range named it.
    EXPECT_NE(nullptr, Object::IDToPointer(pm->GetInstanceIDFromPathAndLocalID(m_Dir + "/sharedassets9.assets", 2), true));
    GetAssetBundleManager().RemoveBundle(&holding);
    GetAssetBundleManager().RemoveBundle(&named);
}

namespace
{
std::vector<int32_t> s_UnloadedScenes;
int32_t s_SceneToUnload = 0;

// A script's sceneUnloaded handler that unloads another scene the first
// time it runs.
void UnloadAnotherSceneOnce(int32_t handle)
{
    s_UnloadedScenes.push_back(handle);
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    if (const int32_t victim = std::exchange(s_SceneToUnload, 0))
    {
        EXPECT_TRUE(manager.UnloadScene(manager.GetSceneByHandle(victim)));
    }
}
}

// Every loaded scene hears sceneUnloaded once, also the one that a handler
// unloads while the scenes are being dropped.
TEST_F(SceneTest, UnloadingAllScenesWhileAHandlerUnloadsOne)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    for (int i = 0; i < 3; ++i)
        manager.CreateAndActivateEmptyScene();
    std::vector<int32_t> loaded;
    for (int i = 0; i < manager.GetSceneCount(); ++i)
        if (manager.GetSceneAt(i)->GetLoadState() == RuntimeScene::kLoaded)
            loaded.push_back(manager.GetSceneAt(i)->GetHandle());
    ASSERT_GE(loaded.size(), 3u);
    s_UnloadedScenes.clear();
    s_SceneToUnload = loaded.back();
    const SceneManagerScriptCallbacks callbacks = { nullptr, &UnloadAnotherSceneOnce, nullptr };
    const SceneManagerScriptCallbacks* previous = GetSceneManagerScriptCallbacks();
    SetSceneManagerScriptCallbacks(&callbacks);
    manager.UnloadAllScenes();
    SetSceneManagerScriptCallbacks(previous);
    std::vector<int32_t> heard = s_UnloadedScenes;
    std::sort(heard.begin(), heard.end());
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, heard);
    EXPECT_EQ(0, manager.GetSceneCount());
}

namespace
{
std::atomic<int> s_SuspendCalls{0};
std::thread::id s_FirstSuspendThread;
std::atomic<int> s_ReadyCalls{0};

const SceneLightingService s_CountingLighting = {
    [] {
        if (s_SuspendCalls.fetch_add(1) == 0)
            s_FirstSuspendThread = std::this_thread::get_id();
    },
    [](int, int32_t, Object*, int) {
        s_ReadyCalls.fetch_add(1);
        return true;
    }};
} // namespace

// The lighting stops updating once per load. On the virtual clock that
// happens on the asking thread at once, so it falls in the same frame in every
// run, and the loading thread does not do it again; on the wall clock the
// loading thread does it when it starts the work.
TEST_F(SceneTest, TheLightingIsSuspendedWhereTheClockAsks)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    ASSERT_TRUE(LoadFirstScene(false, nullptr));
    SetSceneLightingService(&s_CountingLighting);
    for (const bool virtualClock : {true, false})
    {
        SCOPED_TRACE(virtualClock ? "virtual clock" : "wall clock");
        s_SuspendCalls = 0;
        s_ReadyCalls = 0;
        s_FirstSuspendThread = std::thread::id();
        SetVirtualClockStep(virtualClock ? 1.0 / 60.0 : 0.0);
        LoadSceneOperation* op = manager.LoadSceneAsync("", 1, true, false);
        ASSERT_NE(nullptr, op);
        if (virtualClock)
        {
            EXPECT_EQ(1, s_SuspendCalls.load());
            EXPECT_EQ(std::this_thread::get_id(), s_FirstSuspendThread);
        }
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        op->Release();
        EXPECT_EQ(1, s_SuspendCalls.load());
        EXPECT_LE(1, s_ReadyCalls.load());
        if (!virtualClock)
        {
            EXPECT_NE(std::this_thread::get_id(), s_FirstSuspendThread);
        }
    }
    SetVirtualClockStep(0.0);
    SetSceneLightingService(nullptr);
}

// A single load's unused files close on the loading thread before or after
// the scene ahead of them is activated; the log is the same either way, the
// closed files' line printed after the activation's unload time.
class UnusedFilesLineTest : public SceneTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(UnusedFilesLineTest, FollowsTheActivationWheneverTheFilesClose)
{
    const bool closeBeforeActivation = GetParam();
    ASSERT_TRUE(LoadFirstScene(false, nullptr));
    LogCapture::ClearConsole();
    UnloadUnusedAssetsOperation* op = VELMO_NEW(UnloadUnusedAssetsOperation, kMemDefault, 1);
    if (closeBeforeActivation)
        op->Perform();
    UnloadCurrentLevel();
    if (!closeBeforeActivation)
        op->Perform();
    op->IntegrateMainThread();
    op->Release();
    std::vector<std::string> lines;
    for (const std::string& print : LogCapture::Console())
        if (print.starts_with("UnloadTime: "))
            lines.push_back("UnloadTime: # ms\n");
        else if (print.starts_with("Unloading "))
            lines.push_back(print);
    const std::vector<std::string> expected = { "UnloadTime: # ms\n", "Unloading 1 Unused Serialized files (Serialized files now loaded: 0)\n" };
    EXPECT_EQ(expected, lines);
}

INSTANTIATE_TEST_SUITE_P(EarlyAndLate, UnusedFilesLineTest, ::testing::Bool());

// A plain load ahead of a single scene load, integrated after the loading
// thread has read the scene, wakes only its own objects: the scene's wait
// for its activation instead of waking early and going with the previous
// level.
TEST_F(SceneTest, ALoadAheadOfASceneLoadLeavesTheScenesObjectsToIt)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    ASSERT_TRUE(LoadFirstScene(false, nullptr));
    const core::string shared = m_Dir + "/sharedassets7.assets";
    LoadOperation* plain = VELMO_NEW(LoadOperation, kMemFile, kMemFile, true);
    const int32_t listedID = GetPathNamePersistentManager()->GetInstanceIDFromPathAndLocalID(shared, 2);
    plain->GetPreloadList().push_back(listedID);
    // Held, so that the loading thread reads nothing before both are queued
    // and the worker is started; then both are read before a step integrates.
    PersistentManager& pm = *GetPersistentManager();
    pm.Lock();
    GetPreloadManager().AddToQueue(plain);
    LoadSceneOperation* op = manager.LoadSceneAsync("B", -1, false, false);
    if (!GetPreloadManager().IsWorkerRunning())
        EXPECT_FALSE(GetPreloadManager().UpdatePreloadingSingleStep(0, 1000));
    pm.Unlock();
    ASSERT_NE(nullptr, op);
    for (int i = 0; i < 500 && op->GetState() != PreloadManagerOperation::kPerformed; ++i)
        ThreadSleep(0.002);
    ASSERT_EQ(PreloadManagerOperation::kPerformed, op->GetState());
    ASSERT_TRUE(GetPreloadManager().UpdatePreloadingSingleStep(0, 1000));
    EXPECT_TRUE(plain->IsDone());
    EXPECT_NE(nullptr, Object::IDToPointer(listedID));
    EXPECT_EQ(nullptr, FindGameObject("B")) << "not woken with the plain load";
    for (int frame = 0; frame < 200 && !op->IsDone(); ++frame)
    {
        GetPreloadManager().UpdatePreloadingSingleStep(0, 1000);
        ThreadSleep(0.002);
    }
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(nullptr, FindGameObject("A"));
    EXPECT_NE(nullptr, FindGameObject("B"));
    op->Release();
    plain->Release();
}
