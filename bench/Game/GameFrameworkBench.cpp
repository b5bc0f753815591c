// The game framework's hot paths in process, each beside a baseline that
// does the same work without the framework.
#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <lz4.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Managed/Game/Framework/CompressedFileStorage.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Framework/WorkerPool.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/GameRuntime.h"

namespace
{
// A game state's bytes: repetitive enough to compress about as saves do.
std::vector<uint8_t> State(int32_t size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i / 11) ^ (i * 7));
    return bytes;
}

// Writes the state, its first four bytes a save count: each save differs
// from the one before, as a game's state does between its saves, unless
// changes is off.
class StateWriter : public XentraObject
{
public:
    XentraArray* bytes = nullptr;
    int32_t saves = 0;
    bool changes = true;
    void Write(XentraBinaryWriter* w)
    {
        saves += changes ? 1 : 0;
        std::memcpy(bytes->GetElements(), &saves, sizeof saves);
        w->WriteBytes(bytes);
    }
};

class CountingModule : public Game::BehaviourModule
{
public:
    int64_t calls = 0;
    void OnUpdateHook() override { ++calls; }
};

class Job : public XentraObject
{
};

std::mutex s_Mutex;
std::condition_variable s_Done;
int64_t s_Finished = 0;

class JobRunner : public XentraObject
{
public:
    void Run(XentraObject*)
    {
        std::lock_guard<std::mutex> hold(s_Mutex);
        ++s_Finished;
        s_Done.notify_one();
    }
};

// A background step as the splash marks hand one to the work queue: it
// marks its done flag with release ordering; the main thread waits for it
// with acquire loads, yielding.
class StepTarget : public XentraObject
{
public:
    std::atomic<bool> done{true};
    void Step() { done.store(true, std::memory_order_release); }
};

// A touch handler as gameplay writes one: it looks through the frame's
// touches for held ones nobody has claimed.
class TouchCounter : public XentraObject
{
public:
    int64_t held = 0;
    void OnTouches(XentraList* touches)
    {
        XentraListRef<Game::TouchRecord*> list;
        list.list = touches;
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.At(i)->phase == Game::TouchRecord::kHeld && !list.At(i)->claimed)
                ++held;
    }
};

void RegisterBenchClasses(XentraImage* image)
{
    XentraClassBuilder<TouchCounter, XentraObject>(image, "GameBench", "TouchCounter").Method("OnTouches", &TouchCounter::OnTouches);
    XentraClassBuilder<StateWriter, XentraObject>(image, "GameBench", "StateWriter").Method("Write", &StateWriter::Write);
    XentraClassBuilder<CountingModule, Game::BehaviourModule>(image, "GameBench", "CountingModule");
    XentraClassBuilder<Job, XentraObject>(image, "GameBench", "Job");
    XentraClassBuilder<JobRunner, XentraObject>(image, "GameBench", "JobRunner").Method("Run", &JobRunner::Run);
    XentraClassBuilder<StepTarget, XentraObject>(image, "GameBench", "StepTarget").Method("Step", &StepTarget::Step);
}

void Start()
{
    static bool started = [] {
        StartGameRuntime();
        xentra_declare_assembly("GameBench.dll", &RegisterBenchClasses);
        return xentra_domain_assembly_open(xentra_domain_get(), "GameBench") != nullptr;
    }();
    (void)started;
}

// The process's context switches so far, every thread's: a round trip's
// count of them is its cost on one core.
int64_t ContextSwitches()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

void CountSwitches(benchmark::State& st, int64_t before)
{
    st.counters["switches"] = benchmark::Counter(static_cast<double>(ContextSwitches() - before), benchmark::Counter::kAvgIterations);
}

// One folder for the run's files, removed with everything in it at exit.
struct TempFolder
{
    std::string path;
    TempFolder()
    {
        char pattern[] = "/tmp/velmo-bench-game-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

std::string TempPath(const char* name)
{
    static const TempFolder folder;
    return (folder.path.empty() ? std::string("/tmp") : folder.path) + "/" + name;
}
} // namespace

namespace
{
void SaveAndLoad(benchmark::State& st, bool changes)
{
    Start();
    const int32_t size = static_cast<int32_t>(st.range(0));
    const std::vector<uint8_t> bytes = State(size);
    const std::string path = TempPath(changes ? "bench.sav" : "unchanged.sav");
    RaisedBy([&] {
        StateWriter* writer = xentra_new<StateWriter>();
        writer->bytes = xentra_array_new(xentra_core_classes().byte, size);
        writer->changes = changes;
        std::memcpy(writer->bytes->GetElements(), bytes.data(), bytes.size());
        xentra_gchandle_new(writer, true);
        Game::SaveWriteCallback* callback = static_cast<Game::SaveWriteCallback*>(
            Game::NewDelegate(XentraClassBinding<Game::SaveWriteCallback>::klass, writer, "Write", 1));
        xentra_gchandle_new(callback, true);
        XentraString* where = xentra_string_new(path.c_str());
        for (auto _ : st)
        {
            Game::CompressedFileStorage::Save(where, callback);
            if (!Game::CompressedFileStorage::Load(where, false))
                st.SkipWithError("the saved state did not load");
        }
    });
    st.SetBytesProcessed(st.iterations() * size);
}
} // namespace

// The save and load of a game state of st.range(0) bytes (64 KiB and the
// storage's whole 1 MiB) through the framework: one LZ4 block written to a
// temporary file and synced, the previous file renamed to the backup, the
// temporary file renamed over the main one, then loaded and decompressed.
static void BM_SaveAndLoad(benchmark::State& st) { SaveAndLoad(st, true); }
BENCHMARK(BM_SaveAndLoad)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The same with a state that does not change: after the first save the
// block is compared with the main file's and nothing is written.
static void BM_SaveUnchangedAndLoad(benchmark::State& st) { SaveAndLoad(st, false); }
BENCHMARK(BM_SaveUnchangedAndLoad)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

namespace
{
// LZ4_compress_default and a plain write of the block with the same flush
// and sync; with 'replace', the block goes to a temporary file that
// replaces the main file after the main file has become the backup, and
// the folder is synced.
void PlainSave(const std::vector<uint8_t>& bytes, const std::string& path, std::vector<char>& block, bool replace)
{
    const int size = static_cast<int>(bytes.size());
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()), block.data(), size, static_cast<int>(block.size()));
    const std::string target = replace ? path + ".tmp" : path;
    FILE* f = std::fopen(target.c_str(), "wb");
    std::fwrite(block.data(), 1, static_cast<size_t>(n), f);
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
    if (replace)
    {
        std::rename(path.c_str(), (path + ".bak").c_str());
        std::rename(target.c_str(), path.c_str());
        // The renames last only once the folder is synced too.
        const int folder = open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
        fsync(folder);
        close(folder);
    }
}

// A plain read of the file and LZ4_decompress_safe into the plain buffer.
int PlainLoad(const std::string& path, std::vector<char>& block, std::vector<char>& plain)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    const size_t got = std::fread(block.data(), 1, block.size(), f);
    std::fclose(f);
    return LZ4_decompress_safe(block.data(), plain.data(), static_cast<int>(got), static_cast<int>(plain.size()));
}

void PlainSaveAndLoad(benchmark::State& st, bool replace, bool written = false)
{
    const int32_t size = static_cast<int32_t>(st.range(0));
    const std::vector<uint8_t> bytes = State(size);
    const std::string path = TempPath(!replace ? "baseline.sav" : written ? "written.sav" : "replace.sav");
    std::vector<char> block(static_cast<size_t>(LZ4_compressBound(size))), plain(static_cast<size_t>(size));
    std::vector<uint8_t> stream(bytes.size());
    for (auto _ : st)
    {
        if (written)
        {
            // The save's callback writes the state into the save's stream.
            std::memcpy(stream.data(), bytes.data(), bytes.size());
            benchmark::ClobberMemory();
        }
        PlainSave(written ? stream : bytes, path, block, replace);
        if (PlainLoad(path, block, plain) != size)
            st.SkipWithError("the written state did not decompress");
    }
    st.SetBytesProcessed(st.iterations() * size);
}
} // namespace

// The baseline: compress, write, flush and sync the file in place; read it
// back and decompress.
static void BM_Lz4WriteReadBaseline(benchmark::State& st) { PlainSaveAndLoad(st, false); }
BENCHMARK(BM_Lz4WriteReadBaseline)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The baseline with the backup and the atomic replace (two renames): its
// difference to the one above is what keeping a whole file at every
// instant costs.
static void BM_Lz4WriteReadWithReplace(benchmark::State& st) { PlainSaveAndLoad(st, true); }
BENCHMARK(BM_Lz4WriteReadWithReplace)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The same with the save's required work before it: the state written into
// a kept buffer (the callback's writes into the save stream), compressed
// from there.
static void BM_WrittenLz4WriteReadWithReplace(benchmark::State& st) { PlainSaveAndLoad(st, true, true); }
BENCHMARK(BM_WrittenLz4WriteReadWithReplace)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Two modules' update hooks for each of 1000 behaviours, walked by index
// with the count read again before each element, as the owner's step does.
static void BM_ModuleHookWalk(benchmark::State& st)
{
    Start();
    RaisedBy([&] {
        XentraListRef<Game::BehaviourModule*> modules = Game::NewList<Game::BehaviourModule*>(2000);
        xentra_gchandle_new(modules.Get(), true);
        for (int i = 0; i < 2000; ++i)
            Game::ListAdd(modules, static_cast<Game::BehaviourModule*>(xentra_new<CountingModule>()));
        for (auto _ : st)
            for (int32_t i = 0; i < modules.Count(); ++i)
                modules.At(i)->OnUpdateHook();
    });
}
BENCHMARK(BM_ModuleHookWalk);

// The baseline: the same virtual call over a C++ vector.
static void BM_VirtualLoopBaseline(benchmark::State& st)
{
    Start();
    std::vector<CountingModule*> modules;
    RaisedBy([&] {
        for (int i = 0; i < 2000; ++i)
        {
            CountingModule* m = xentra_new<CountingModule>();
            xentra_gchandle_new(m, true);
            modules.push_back(m);
        }
    });
    for (auto _ : st)
        for (Game::BehaviourModule* m : modules)
            m->OnUpdateHook();
}
BENCHMARK(BM_VirtualLoopBaseline);

// The touch manager's dispatch of one frame: held touches (the first
// argument) to handlers (the second), each a managed delegate walking the
// list: 10 to 70, and the corridor's 5 to 35. The managed heap's
// used size before and after the timed frames is reported (counter
// "managed_bytes"): zero means the dispatch allocates nothing.
static void BM_TouchDispatch(benchmark::State& st)
{
    Start();
    int64_t grown = 0;
    RaisedBy([&] {
        Game::TouchInputManager* manager = xentra_new<Game::TouchInputManager>();
        xentra_gchandle_new(manager, true);
        manager->frameTouches = Game::NewList<Game::TouchRecord*>();
        manager->handlers = Game::NewList<Game::TouchHandlerEntry>();
        for (int i = 0; i < st.range(0); ++i)
        {
            Game::TouchRecord* r = Game::TouchRecord::New();
            r->fingerId = i;
            r->phase = Game::TouchRecord::kHeld;
            Game::ListAdd(manager->frameTouches, r);
        }
        for (int i = 0; i < st.range(1); ++i)
        {
            TouchCounter* c = xentra_new<TouchCounter>();
            manager->AddHandler(Game::TouchHandlerDelegate::Create(c, "OnTouches"), i % 7);
        }
        manager->CallHandlers();
        const int64_t before = xentra_gc_get_used_size();
        for (auto _ : st)
            manager->CallHandlers();
        grown = xentra_gc_get_used_size() - before;
    });
    st.counters["managed_bytes"] = static_cast<double>(grown);
}
BENCHMARK(BM_TouchDispatch)->Args({10, 70})->Args({5, 35});

// The baseline: the C++ handlers' virtual calls over a vector of touches.
struct PlainTouch
{
    int32_t phase;
    bool claimed;
};
struct PlainHandler
{
    virtual ~PlainHandler() = default;
    virtual void OnTouches(const std::vector<PlainTouch>& touches) = 0;
};
struct PlainCounter : PlainHandler
{
    int64_t held = 0;
    void OnTouches(const std::vector<PlainTouch>& touches) override
    {
        for (const PlainTouch& t : touches)
            if (t.phase == 1 && !t.claimed)
                ++held;
    }
};

static void BM_TouchDispatchBaseline(benchmark::State& st)
{
    std::vector<PlainTouch> touches(static_cast<size_t>(st.range(0)), PlainTouch{1, false});
    std::vector<std::unique_ptr<PlainHandler> > handlers;
    for (int i = 0; i < st.range(1); ++i)
        handlers.push_back(std::make_unique<PlainCounter>());
    for (auto _ : st)
        for (const std::unique_ptr<PlainHandler>& h : handlers)
        {
            h->OnTouches(touches);
            benchmark::ClobberMemory();
        }
}
BENCHMARK(BM_TouchDispatchBaseline)->Args({10, 70})->Args({5, 35});

// One job handed to a two-worker pool and its completion seen again.
static void BM_WorkerPoolRoundTrip(benchmark::State& st)
{
    Start();
    RaisedBy([&] {
        JobRunner* runner = xentra_new<JobRunner>();
        xentra_gchandle_new(runner, true);
        Game::WorkerPool* pool = Game::WorkerPool::New(2, Game::WorkItemCallback::Create(runner, "Run"));
        xentra_gchandle_new(pool, true);
        Job* job = xentra_new<Job>();
        xentra_gchandle_new(job, true);
        const int64_t switches = ContextSwitches();
        for (auto _ : st)
        {
            int64_t before;
            {
                std::lock_guard<std::mutex> hold(s_Mutex);
                before = s_Finished;
            }
            pool->Enqueue(job);
            std::unique_lock<std::mutex> wait(s_Mutex);
            s_Done.wait(wait, [&] { return s_Finished > before; });
        }
        CountSwitches(st, switches);
        pool->Stop();
    });
}
BENCHMARK(BM_WorkerPoolRoundTrip)->Unit(benchmark::kMicrosecond);

// The work queue's hand-off, enqueue to done: a background job delegate run
// on the game's shared worker pool, its done flag waited for as the splash
// marks wait for their step. Its baseline is the bare condition-variable
// round trip below.
static void BM_BackgroundJobHandOff(benchmark::State& st)
{
    Start();
    RaisedBy([&] {
        StepTarget* target = xentra_new<StepTarget>();
        xentra_gchandle_new(target, true);
        auto* job = static_cast<Game::BackgroundJob*>(Game::NewDelegate(XentraClassBinding<Game::BackgroundJob>::klass, target, "Step", 0));
        xentra_gchandle_new(job, true);
        const int64_t switches = ContextSwitches();
        for (auto _ : st)
        {
            target->done.store(false, std::memory_order_relaxed);
            Game::BackgroundWorkQueue::Enqueue(job);
            while (!target->done.load(std::memory_order_acquire))
                std::this_thread::yield();
        }
        CountSwitches(st, switches);
        Game::BackgroundWorkQueue::Shutdown();
    });
}
BENCHMARK(BM_BackgroundJobHandOff)->Unit(benchmark::kMicrosecond);

// The baseline: a bare thread woken by a condition variable.
static void BM_ThreadRoundTripBaseline(benchmark::State& st)
{
    std::mutex m;
    std::condition_variable go, done;
    int64_t asked = 0, answered = 0;
    bool quit = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;)
        {
            go.wait(lock, [&] { return quit || asked > answered; });
            if (quit)
                return;
            ++answered;
            done.notify_one();
        }
    });
    const int64_t switches = ContextSwitches();
    for (auto _ : st)
    {
        std::unique_lock<std::mutex> lock(m);
        ++asked;
        go.notify_one();
        done.wait(lock, [&] { return answered == asked; });
    }
    CountSwitches(st, switches);
    {
        std::lock_guard<std::mutex> lock(m);
        quit = true;
    }
    go.notify_one();
    worker.join();
}
BENCHMARK(BM_ThreadRoundTripBaseline)->Unit(benchmark::kMicrosecond);

VELMO_BENCH_MAIN();
