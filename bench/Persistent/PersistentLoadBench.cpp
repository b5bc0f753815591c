// Loading a serialized file of 100,000 small objects the way a scene loads
// (whole file, one preallocated id range, every object read, registered and
// woken) against memcpy of the file's bytes. A first single run measures the
// peak resident memory of a load in a fresh process against the file size
// plus the memory of the loaded objects.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
enum { kCount = 100000 };

class BenchAsset : public Object
{
    DECLARE_OBJECT_CLASS(BenchAsset, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    BenchAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    SInt32 value = 0;
    float scale = 0;
    SInt64 stamp = 0;
    PPtr<Object> next;
};
}

TypeRecord BenchAsset::s_TypeRecord;
void BenchAsset::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<BenchAsset>("BenchAsset", "", 1200, 0)); }

template<class TransferFunction>
void BenchAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(value);
    TRANSFER(scale);
    TRANSFER(stamp);
    TRANSFER(next);
}
IMPLEMENT_OBJECT_SERIALIZE(BenchAsset);

namespace
{
core::string s_Path;
UInt64 s_FileSize = 0;

size_t ReadStatusKB(const char* key)
{
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    size_t value = 0;
    const size_t keyLength = strlen(key);
    while (fgets(line, sizeof(line), f))
        if (strncmp(line, key, keyLength) == 0)
            value = strtoull(line + keyLength, nullptr, 10);
    fclose(f);
    return value;
}

void ResetPeakRSS()
{
    if (FILE* f = fopen("/proc/self/clear_refs", "w"))
    {
        fputs("5", f);
        fclose(f);
    }
}

bool WriteFile()
{
    std::vector<BenchAsset*> objects(kCount);
    std::vector<PersistentWriteEntry> entries(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        objects[i] = static_cast<BenchAsset*>(Object::Produce(nullptr, TypeOf<BenchAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
        objects[i]->value = i;
        objects[i]->scale = 0.25f * i;
        objects[i]->stamp = SInt64(i) * 1000;
        entries[i] = PersistentWriteEntry{ objects[i], i + 1 };
    }
    for (int i = 0; i + 1 < kCount; ++i)
        objects[i]->next = PPtr<Object>(objects[i + 1]);
    SerializedFileWriteOptions options;
    options.typeTrees = true;
    return GetPersistentManager()->WriteFile(s_Path, entries.data(), entries.size(), options);
}

// The engine started once, and the file written once.
void Start()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    MemoryManager::InitializeMainThread();
    CreateFileSystem();
    ExecuteInitializations();
    RegisterGameObjectClasses();
    BenchAsset::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    CreatePathNamePersistentManager();

    char folder[] = "/tmp/velmo-bench-persistent-XXXXXX";
    s_Path = core::string(mkdtemp(folder)) + "/level0";
    // The file is written by a child process, so that the memory the writer
    // used is not resident here when the peak of a load is measured.
    const pid_t child = fork();
    if (child == 0)
        _exit(WriteFile() ? 0 : 1);
    int status = 1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        abort();
    s_FileSize = GetFileLength(s_Path);
    atexit([] { std::filesystem::remove_all(RemoveLastPathComponent(s_Path).c_str()); });
}

// One scene-style load; returns the number of objects that came up.
size_t LoadOnce()
{
    PersistentManager& pm = *GetPersistentManager();
    dynamic_array<SInt64> pathIDs(kMemTempAlloc);
    pm.GetStoredPathIDs(s_Path, pathIDs);
    dynamic_array<SInt32> ids(kMemTempAlloc);
    ids.resize_uninitialized(pathIDs.size());
    pm.LoadWholeFile(s_Path, pathIDs.data(), ids.data(), static_cast<int>(pathIDs.size()), true, nullptr);
    pm.ActivateQueuedObjects();
    return pathIDs.size();
}

void UnloadAll()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<BenchAsset>(), objects);
    for (Object* o : objects)
        DestroyObject(o);
    GetPersistentManager()->UnloadFileOfPath(s_Path, true);
}

// Resident memory that kCount objects of the class take when they are made
// and registered directly, measured in a child process.
double MeasureObjectMemory()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0)
    {
        const size_t before = ReadStatusKB("VmRSS:") * 1024;
        ResetPeakRSS();
        std::vector<Object*> objects(kCount);
        for (int i = 0; i < kCount; ++i)
            objects[i] = Object::Produce(nullptr, TypeOf<BenchAsset>(), 0, kMemSerialization, kCreateObjectDefault);
        const double growth = double(ReadStatusKB("VmHWM:") * 1024 - before) - double(sizeof(Object*)) * kCount;
        if (write(pipeEnds[1], &growth, sizeof(growth)) != sizeof(growth))
            _exit(1);
        _exit(0);
    }
    double growth = 0;
    if (child < 0 || read(pipeEnds[0], &growth, sizeof(growth)) != sizeof(growth))
        growth = 0;
    waitpid(child, nullptr, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return growth;
}

// Runs first, in a fresh process: peak resident memory of one load against
// the file's size plus what the same objects take when made directly.
void BM_LoadPeakMemory(benchmark::State& state)
{
    Start();
    const double objectBytes = MeasureObjectMemory();
    for (auto _ : state)
    {
        const size_t before = ReadStatusKB("VmRSS:") * 1024;
        ResetPeakRSS();
        LoadOnce();
        const size_t peak = ReadStatusKB("VmHWM:") * 1024;
        state.counters["file_bytes"] = double(s_FileSize);
        state.counters["object_bytes"] = objectBytes;
        state.counters["peak_growth_bytes"] = double(peak - before);
        state.counters["peak_over_budget"] = double(peak - before) / ((double(s_FileSize) + objectBytes) * 1.1);
        state.PauseTiming();
        UnloadAll();
        state.ResumeTiming();
    }
}

void BM_LoadWholeFile(benchmark::State& state)
{
    Start();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LoadOnce());
        state.PauseTiming();
        UnloadAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_FileSize));
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

// Baseline: memcpy of the file's bytes between two buffers.
void BM_MemcpyFileBytes(benchmark::State& state)
{
    Start();
    std::vector<char> from(s_FileSize, 1), to(s_FileSize);
    for (auto _ : state)
    {
        memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_FileSize));
}
}

BENCHMARK(BM_LoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFileBytes)->Unit(benchmark::kMillisecond);
VELMO_BENCH_MAIN();
