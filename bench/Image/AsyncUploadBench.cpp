// Streamed texture upload: 16 images of 512 x 512 RGBA32 (16 MiB) read from
// one resource file by the asynchronous upload manager and uploaded in its
// time-sliced steps (2 ms slice, 16 MiB ring), beside reading the same
// ranges of the same file with pread and uploading each with a plain
// glTexImage2D, in one run on one headless OpenGL ES 3 context. Both end
// with glFinish inside the timed loop, so each counts the upload done.
// Reported: MiB/s of image data (bytes_per_second); for the manager, the
// steps a batch takes, the mean and the longest step against the 2 ms slice,
// and how many steps of the whole run took longer than the slice, in wall
// time and in the calling thread's processor time (the second leaves out
// time the thread was preempted, which a loaded machine adds to the first).
// The manager's reads run on the read thread; uploads and the plain loop on
// the calling thread.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <GLES3/gl3.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
const int kImages = 16;
const int kSize = 512;
const uint64_t kImageBytes = static_cast<uint64_t>(kSize) * kSize * 4;
const int kSliceMs = 2;
const int kRingMiB = 16;

GfxDeviceGLES* s_Device = nullptr;
std::string s_Path;
std::vector<TextureID> s_Textures;
bool s_Ready = false;

bool StartOnce()
{
    static bool started = false;
    if (started)
        return s_Ready;
    started = true;
    HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
        return false;
    ExecuteInitializations();
    s_Device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    s_Device->Init(kGLContextLevelES30);
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    CreateFileSystem();
    CreateAsyncReadManager();

    // The resource file: 4 KiB of another asset's bytes, then the images.
    char name[] = "/tmp/velmo-upload-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return false;
    s_Path = name;
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(4096 + kImages * kImageBytes);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written)
        return false;
    for (int i = 0; i < kImages; ++i)
        s_Textures.push_back(s_Device->CreateTextureID());
    s_Ready = true;
    return true;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

uint64_t ImageOffset(int i) { return 4096 + static_cast<uint64_t>(i) * kImageBytes; }

void BM_AsyncUploadFromResourceFile(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    AsyncUploadManager& manager = GetAsyncUploadManager();
    double longestStep = 0, stepTime = 0;
    double longestStepCpu = 0;
    int64_t steps = 0, overSlice = 0, overSliceCpu = 0;
    for (auto _ : state)
    {
        std::vector<AsyncUploadHandle> handles;
        for (int i = 0; i < kImages; ++i)
        {
            AsyncUploadCommand* command = manager.AllocateCommand();
            command->textureID = s_Textures[i];
            command->dataSize = kImageBytes;
            command->width = command->height = command->dataWidth = command->dataHeight = kSize;
            command->format = kTexFormatRGBA32;
            command->PackSettings(1, 1, kTexDim2D, 0, kTexFilterBilinear, kTexWrapClamp, kTexWrapClamp, kTexWrapClamp);
            command->path = s_Path.c_str();
            command->fileOffset = ImageOffset(i);
            handles.push_back(manager.QueueCommand(command));
        }
        // One step a frame, as the player loop runs it, until all are in.
        while (!std::all_of(handles.begin(), handles.end(), &AsyncUploadManager::IsUploadDone))
        {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadSeconds();
            manager.AsyncResourceUpload(*s_Device, kSliceMs, kRingMiB, TextureID());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpuSeconds = ThreadSeconds() - cpuStart;
            longestStepCpu = std::max(longestStepCpu, cpuSeconds);
            overSliceCpu += cpuSeconds * 1000.0 > kSliceMs;
            longestStep = std::max(longestStep, seconds);
            overSlice += seconds * 1000.0 > kSliceMs;
            stepTime += seconds;
            ++steps;
        }
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * kImages * static_cast<int64_t>(kImageBytes));
    state.counters["steps_per_batch"] = static_cast<double>(steps) / state.iterations();
    state.counters["mean_step_ms"] = steps ? stepTime * 1000.0 / steps : 0.0;
    state.counters["longest_step_ms"] = longestStep * 1000.0;
    state.counters["steps_over_slice"] = static_cast<double>(overSlice);
    state.counters["longest_step_cpu_ms"] = longestStepCpu * 1000.0;
    state.counters["steps_over_slice_cpu"] = static_cast<double>(overSliceCpu);
    state.counters["slice_ms"] = kSliceMs;
}

void BM_PlainTexImage2D(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    const int fd = open(s_Path.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(kImageBytes);
    std::vector<GLuint> names(kImages);
    glGenTextures(kImages, names.data());
    for (auto _ : state)
    {
        for (int i = 0; i < kImages; ++i)
        {
            if (pread(fd, buffer.data(), kImageBytes, static_cast<off_t>(ImageOffset(i))) != static_cast<ssize_t>(kImageBytes))
            {
                state.SkipWithError("short read");
                break;
            }
            glBindTexture(GL_TEXTURE_2D, names[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
        }
        glFinish();
    }
    glDeleteTextures(kImages, names.data());
    close(fd);
    s_Device->InvalidateState();
    state.SetBytesProcessed(state.iterations() * kImages * static_cast<int64_t>(kImageBytes));
}
} // namespace

BENCHMARK(BM_AsyncUploadFromResourceFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTexImage2D)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    StartMemoryAsThePlayer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!s_Path.empty())
        std::remove(s_Path.c_str());
    return 0;
}
