// 1,000 animators, each a root with a child "Hips" playing the two-state
// controller (an idle clip and a walk clip moving the child), evaluated per
// frame through the director's phases: state machines, pose evaluation and
// write-back, with the work in jobs. Run at 1 worker and at 5 workers, each
// on as many of the run's cores as threads may run jobs (the workers and the
// main thread, which runs jobs while it waits for them), and by threads: 1
// (the main thread alone, its one worker held aside) and 5 (the main thread
// and 4 workers), each on as many cores.
// Beside them, in the same run, the walk clip sampled directly into a plain
// array 1,000 times per frame: the cost of the clip data alone.
// VELMO_BENCH_ANIMATORS (see GetAnimatorLayout) keeps the animators from
// run to run, in fresh memory or in memory the heap reused.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sched.h>
#include <string>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerBuilder.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/AffineJobRuns.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
const int kAnimators = 1000;
const float kFrameTime = 1.0f / 60.0f;

template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A looping clip moving "Hips" along x: 31 dense samples over a second.
AnimationClip* MakeClip(const char* name, float speed)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(name);
    kinetra::ClipMuscleConstant* muscle = clip->CreateMuscleClip(0);
    muscle->m_StopTime = 1;
    muscle->m_LoopTime = true;
    const int frames = 31;
    auto* data = static_cast<kinetra::Clip*>(clip->GetBlobAllocator().Allocate(sizeof(kinetra::Clip), alignof(kinetra::Clip)));
    auto* samples = static_cast<float*>(clip->GetBlobAllocator().Allocate(sizeof(float) * frames * 3, 4));
    new (data) kinetra::Clip();
    for (int f = 0; f < frames; ++f)
    {
        samples[f * 3] = speed * f / 30.0f;
        samples[f * 3 + 1] = 1 + 0.1f * std::sin(f * 0.2f);
        samples[f * 3 + 2] = 0;
    }
    data->m_DenseClip.m_FrameCount = frames;
    data->m_DenseClip.m_CurveCount = 3;
    data->m_DenseClip.m_SampleRate = 30;
    data->m_DenseClip.m_SampleArray.data.Set(samples);
    data->m_DenseClip.m_SampleArray.count = frames * 3;
    muscle->m_Clip.Set(data);
    clip->SetMuscleClipSize(1);
    GenericBinding b;
    b.path = Crc32Finalize(Crc32Update(Crc32Init(), "Hips", 4));
    b.attribute = 1;
    b.typeID = 4;
    clip->GetBindingConstant().genericBindings.push_back(b);
    return clip;
}

AnimatorControllerDescription TwoStates()
{
    AnimatorControllerDescription d;
    d.parameters = {{"Go", 9}};
    d.layers.resize(1);
    d.layers[0].name = "Base Layer";
    d.stateMachines.resize(1);
    AnimatorStateMachineDescription& m = d.stateMachines[0];
    m.name = "Base";
    m.defaultState = "Idle";
    m.states.resize(2);
    for (int s = 0; s < 2; ++s)
    {
        m.states[s].name = s == 0 ? "Idle" : "Walk";
        m.states[s].motionSets = {0};
        AnimatorMotionDescription motion;
        motion.nodes.resize(1);
        motion.nodes[0].clip = s;
        m.states[s].motions = {motion};
    }
    AnimatorTransitionDescription go;
    go.destination = "Walk";
    go.duration = 0.25f;
    go.conditions = {{1, "Go"}};
    m.states[0].transitions = {go};
    return d;
}

struct Scene
{
    TimeManager* time = nullptr;
    AnimationClip* idle = nullptr;
    AnimationClip* walk = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<GameObject*> roots;
};

Scene& GetScene()
{
    static Scene scene;
    if (scene.controller)
        return scene;
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    RegisterAnimationModuleClasses();
    TimeManager::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    ResetStartupClock();
    SetVirtualClockStep(kFrameTime);
    scene.time = Make<TimeManager>();
    SetGameManager(kTimeManager, scene.time);
    scene.time->SetFixedDeltaTime(kFrameTime);
    scene.time->SetMaximumDeltaTime(1.0f);
    if (!GetDirectorManagerPtr())
        CreateDirectorManager();
    scene.idle = MakeClip("Idle", 0.25f);
    scene.walk = MakeClip("Walk", 2.0f);
    scene.controller = Make<AnimatorController>();
    scene.controller->GetAnimationClips().push_back(PPtr<AnimationClip>(scene.idle));
    scene.controller->GetAnimationClips().push_back(PPtr<AnimationClip>(scene.walk));
    std::string error;
    BuildAnimatorController(TwoStates(), *scene.controller, error);
    scene.controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return scene;
}

// Wall time of a frame's steps, summed over frames: the set-up, then per
// phase the graphs' evaluation and the animators' pass.
struct StepTimes
{
    double setup = 0;
    double graphs[2] = {0, 0};
    double passes[2] = {0, 0};
};

void Frame(Scene& scene, StepTimes* times = nullptr)
{
    typedef std::chrono::steady_clock Clock;
    auto last = Clock::now();
    auto lap = [&](double& into) {
        if (!times)
            return;
        const auto now = Clock::now();
        into += std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
    };
    DirectorManager& d = GetDirectorManager();
    scene.time->Update();
    d.BeginFrame();
    d.ProcessCommands();
    double ignored = 0;
    lap(times ? times->setup : ignored);
    for (int phase : {3, 4})
    {
        d.EvaluatePhase(phase);
        lap(times ? times->graphs[phase - 3] : ignored);
        d.RunOutputCallbacks(phase);
        lap(times ? times->passes[phase - 3] : ignored);
    }
}

void MakeAnimators(Scene& scene)
{
    for (int i = 0; i < kAnimators; ++i)
    {
        GameObject* root = CreateGameObjectWithComponents("Root", {"Transform", "Animator"});
        GameObject* hips = CreateGameObjectWithComponents("Hips", {"Transform"});
        hips->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
        root->QueryComponent<Animator>()->SetRuntimeAnimatorController(scene.controller);
        scene.roots.push_back(root);
    }
    Frame(scene);
    // Half of them walk, half cross-fade later: both states stay in use.
    for (int i = 0; i < kAnimators; i += 2)
        scene.roots[i]->QueryComponent<Animator>()->SetTrigger(AnimatorStringToHash("Go"));
    Frame(scene);
}

void DestroyAnimators(Scene& scene)
{
    for (GameObject* go : scene.roots)
        DestroyObjectImmediate(go);
    scene.roots.clear();
    GetDirectorManager().ProcessCommands();
}

// Where the animators' memory lies. By default every run makes its 1,000
// and destroys them (as a game does with its rooms), so all but the first
// run's lie in the memory the heap took back from the run before.
// VELMO_BENCH_ANIMATORS=kept makes them once, in memory never used before,
// and keeps them for every later run and row; =remade makes, destroys and
// makes them again once, then keeps that set. The two differ only in where
// the heap places each animator's objects: comparing them measures what the
// layout costs a frame.
enum AnimatorLayout
{
    kMadeEachRun,
    kKept,
    kRemadeOnce
};

AnimatorLayout GetAnimatorLayout()
{
    const char* value = std::getenv("VELMO_BENCH_ANIMATORS");
    if (value && std::strcmp(value, "kept") == 0)
        return kKept;
    if (value && std::strcmp(value, "remade") == 0)
        return kRemadeOnce;
    return kMadeEachRun;
}

// Live allocations of the heap allocators, the per-frame temporary ones
// left out: what a steady frame keeps beyond itself.
int64_t LiveHeapAllocations()
{
    MemoryManager& m = GetMemoryManager();
    int64_t live = 0;
    for (int i = 0; i < m.GetAllocatorCount(); ++i)
        if (BaseAllocator* a = m.GetAllocator(i))
            if (!std::strstr(a->GetName(), "_TEMP"))
                live += a->GetAllocationCount();
    return live;
}

// Processor time of each of the process's threads, in nanoseconds.
std::map<int, uint64_t> ThreadRunTimes()
{
    std::map<int, uint64_t> times;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return times;
    while (dirent* e = readdir(dir))
    {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/schedstat");
        uint64_t ns = 0;
        if (in >> ns)
            times[std::atoi(e->d_name)] = ns;
    }
    closedir(dir);
    return times;
}

// Narrows the calling thread (and the workers it starts next) to the first
// `count` cores it may run on; answers how many it got.
int PinToFirstCores(int count, cpu_set_t& previous)
{
    sched_getaffinity(0, sizeof(previous), &previous);
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < count; ++c)
        if (CPU_ISSET(c, &previous))
        {
            CPU_SET(c, &narrowed);
            ++taken;
        }
    sched_setaffinity(0, sizeof(narrowed), &narrowed);
    return taken;
}

// The job system always has a worker: for a run of the main thread alone
// its one worker sits in a job of its own until the run lets it go, so the
// main thread takes every job of the frame while it waits for them.
class HeldWorker
{
public:
    void Hold()
    {
        ScheduleJob(m_Fence, &HeldWorker::Wait, this);
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Held; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Released = true;
        }
        m_Changed.notify_all();
        SyncJobFence(m_Fence);
    }

private:
    static void Wait(void* self)
    {
        HeldWorker& h = *static_cast<HeldWorker*>(self);
        std::unique_lock<std::mutex> lock(h.m_Mutex);
        h.m_Held = true;
        h.m_Changed.notify_all();
        h.m_Changed.wait(lock, [&h] { return h.m_Released; });
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Held = false;
    bool m_Released = false;
    JobFence m_Fence;
};

// The run takes one core per thread that may run jobs (the workers and
// this one, or this one alone when `holdWorker`); the counters say how many
// threads did run (more than a twentieth of the frames' wall time) and how
// many cores' worth of processor time the frames took.
void RunAnimatorFrames(benchmark::State& state, int workers, bool holdWorker)
{
    Scene& scene = GetScene();
    if (GetJobQueue())
    {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }
    cpu_set_t previous;
    const int cores = PinToFirstCores(holdWorker ? 1 : workers + 1, previous);
    CreateJobQueue("Bench Jobs", "Worker Thread", workers);
    HeldWorker held;
    if (holdWorker)
        held.Hold();
    const AnimatorLayout layout = GetAnimatorLayout();
    if (layout == kMadeEachRun || scene.roots.empty())
    {
        if (layout == kRemadeOnce)
        {
            MakeAnimators(scene);
            DestroyAnimators(scene);
        }
        MakeAnimators(scene);
    }
    // Steady state: a few frames first, then count what the timed ones take.
    for (int i = 0; i < 5; ++i)
        Frame(scene);
    const int64_t allocationsBefore = LiveHeapAllocations();
    const uint64_t rebindsBefore = GetAnimatorRebindCount();
    int64_t frames = 0;
    const std::map<int, uint64_t> runBefore = ThreadRunTimes();
    const uint64_t wakeUpsBefore = GetJobQueue()->GetWakeUps();
    const uint64_t skippedBefore = GetJobQueue()->GetSkippedWatches();
    const uint64_t takenBefore = AffineJobRuns::GetRunsTakenFromOthers();
    const auto wallBefore = std::chrono::steady_clock::now();
    StepTimes steps;
    for (auto _ : state)
    {
        Frame(scene, &steps);
        ++frames;
    }
    const double wall = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wallBefore).count();
    int busyThreads = 0;
    double busy = 0;
    for (const auto& [thread, ns] : ThreadRunTimes())
    {
        const auto before = runBefore.find(thread);
        const double ran = static_cast<double>(ns - (before != runBefore.end() ? before->second : 0));
        busy += ran;
        if (wall > 0 && ran > wall / 20)
            ++busyThreads;
    }
    if (frames > 0)
    {
        state.counters["ms_setup"] = steps.setup / frames;
        state.counters["ms_graphs"] = (steps.graphs[0] + steps.graphs[1]) / frames;
        state.counters["ms_update_pass"] = steps.passes[0] / frames;
        state.counters["ms_evaluate_pass"] = steps.passes[1] / frames;
    }
    // Sleeping workers woken, and idle workers that slept without polling
    // first: each a wake-up's latency at a job boundary.
    state.counters["wakeups_per_frame"] = frames > 0 ? static_cast<double>(GetJobQueue()->GetWakeUps() - wakeUpsBefore) / frames : 0;
    state.counters["unwatched_per_frame"] = frames > 0 ? static_cast<double>(GetJobQueue()->GetSkippedWatches() - skippedBefore) / frames : 0;
    // Runs a thread took from another's share: each carries its animators'
    // data to the taker's processor and back.
    state.counters["taken_runs_per_frame"] = frames > 0 ? static_cast<double>(AffineJobRuns::GetRunsTakenFromOthers() - takenBefore) / frames : 0;
    state.counters["workers"] = holdWorker ? 0 : workers;
    state.counters["cores"] = cores;
    state.counters["threads_running"] = busyThreads;
    state.counters["busy_cores"] = wall > 0 ? busy / wall : 0;
    const double perFrame = frames > 0 ? 1.0 / static_cast<double>(frames) : 0.0;
    state.counters["heap_live_allocs_growth_per_frame"] = static_cast<double>(LiveHeapAllocations() - allocationsBefore) * perFrame;
    state.counters["rebinds_per_frame"] = static_cast<double>(GetAnimatorRebindCount() - rebindsBefore) * perFrame;
    state.counters["us_per_animator"] =
        benchmark::Counter(static_cast<double>(kAnimators), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (layout == kMadeEachRun)
        DestroyAnimators(scene);
    if (holdWorker)
        held.Release();
    ShutdownJobSystemThreads();
    CleanupJobSystem();
    sched_setaffinity(0, sizeof(previous), &previous);
}

// range(0): worker threads.
void BM_AnimatorFrame(benchmark::State& state)
{
    RunAnimatorFrames(state, static_cast<int>(state.range(0)), false);
}
BENCHMARK(BM_AnimatorFrame)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): threads that run jobs, the main thread among them.
void BM_AnimatorFrameThreads(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    RunAnimatorFrames(state, threads > 1 ? threads - 1 : 1, threads <= 1);
}
BENCHMARK(BM_AnimatorFrameThreads)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same walk clip sampled for every animator into a plain array.
void BM_DirectClipSampling(benchmark::State& state)
{
    Scene& scene = GetScene();
    orvane::memory::OrvaneAllocator allocator(kMemAnimation);
    const kinetra::Clip& data = *scene.walk->GetMuscleClip()->m_Clip.Get();
    kinetra::ClipCurveOutput* curves = kinetra::MakeCurveOutput(data, allocator);
    kinetra::ClipSamplingMemory* memory = kinetra::MakeClipSamplingMemory(data, curves->count, allocator);
    std::vector<float> out(static_cast<size_t>(kAnimators) * 3);
    float t = 0;
    for (auto _ : state)
    {
        t += kFrameTime;
        const float local = t - std::floor(t);
        for (int i = 0; i < kAnimators; ++i)
        {
            kinetra::SampleClip(data, local, *memory, *curves);
            for (int c = 0; c < 3; ++c)
                out[static_cast<size_t>(i) * 3 + c] = curves->values[c];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["us_per_animator"] =
        benchmark::Counter(static_cast<double>(kAnimators), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    kinetra::FreeClipSamplingMemory(memory, allocator);
    kinetra::FreeCurveOutput(curves, allocator);
}
BENCHMARK(BM_DirectClipSampling)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

VELMO_BENCH_MAIN();
