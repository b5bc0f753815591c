// What our Metal layer runs on CPU memory, each beside its plain-memory
// baseline over the same bytes: a load-action clear of a 2048 x 2048 RGBA8
// target against memset of its 16 MiB, a whole-texture blit and a buffer
// copy against memcpy. Each layer figure includes encoding, commit and the
// wait for completion, timed on the wall clock (the layer runs the work on
// its own thread).

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstring>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalResources.h"

namespace
{
// Each layer benchmark creates a Layer and its resources once, then in every iteration encodes one
// operation into a fresh command buffer, commits it and blocks until it has completed. The
// baselines run memset or memcpy on the calling thread over the same number of bytes. All of them
// report kBytes per iteration, so their throughputs compare directly. The layer figures use real
// time because the calling thread mostly waits, and its CPU time would miss the work.
constexpr uint32_t kSide = 2048;
// 2048 * 2048 * 4 = 16,777,216 bytes, which serves as the size of the buffers and as the amount
// reported per iteration.
constexpr size_t kBytes = (size_t)kSide * kSide * 4;

// Owns one reference to the device and one to the queue. The queue's initializer uses the device,
// so the device must stay declared first; the destructor releases them in the opposite order.
struct Layer
{
    Metal::Device* device = new Metal::Device(Metal::DeviceConfig());
    Metal::CommandQueue* queue = device->NewCommandQueue();
    ~Layer()
    {
        queue->Release();
        device->Release();
    }
    // The caller owns the returned texture and must release it. The descriptor is autoreleased by
    // Metal's naming convention, so a pool must be in force here.
    Metal::Texture* NewTarget()
    {
        Metal::TextureDescriptor* d =
            Metal::TextureDescriptor::Texture2DDescriptor(Metal::kPixelFormatRGBA8Unorm, kSide, kSide, false);
        d->usage = Metal::kTextureUsageRenderTarget | Metal::kTextureUsageShaderRead;
        return device->NewTextureWithDescriptor(d);
    }
    // Every encoder on the buffer must have ended before this call, as Metal does not allow a
    // commit with one still open.
    void Run(Metal::CommandBuffer* cb)
    {
        cb->Commit();
        cb->WaitUntilCompleted();
    }
};

void BM_LayerLoadActionClear(benchmark::State& state)
{
    Metal::AutoreleasePool outer;
    Layer layer;
    Metal::Texture* target = layer.NewTarget();
    Metal::RenderPassDescriptor* pass = new Metal::RenderPassDescriptor();
    pass->ColorAttachment(0)->SetTexture(target);
    pass->ColorAttachment(0)->loadAction = Metal::kLoadActionClear;
    // Storing keeps the cleared pixels as the result of the pass; without it their contents would
    // be undefined afterwards.
    pass->ColorAttachment(0)->storeAction = Metal::kStoreActionStore;
    pass->ColorAttachment(0)->clearColor = Metal::ClearColor{0.25, 0.5, 0.75, 1.0};
    for (auto _ : state)
    {
        Metal::AutoreleasePool pool;
        Metal::CommandBuffer* cb = layer.queue->GetCommandBuffer();
        // No draw is encoded: opening and ending the pass is enough to make the load action clear
        // the target.
        cb->RenderCommandEncoderWithDescriptor(pass)->EndEncoding();
        layer.Run(cb);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBytes);
    pass->Release();
    target->Release();
}
BENCHMARK(BM_LayerLoadActionClear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemsetBaseline(benchmark::State& state)
{
    // The vector zeroes its bytes on construction, so the memory has been written once before
    // timing starts.
    std::vector<uint8_t> bytes(kBytes);
    for (auto _ : state)
    {
        std::memset(bytes.data(), 0x40, bytes.size());
        // A compiler barrier on memory between one iteration's writes and the next.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBytes);
}
BENCHMARK(BM_MemsetBaseline)->Unit(benchmark::kMillisecond);

void BM_LayerTextureBlit(benchmark::State& state)
{
    Metal::AutoreleasePool outer;
    Layer layer;
    Metal::Texture* source = layer.NewTarget();
    Metal::Texture* destination = layer.NewTarget();
    for (auto _ : state)
    {
        // Frees each iteration's autoreleased command buffer and encoder instead of holding them
        // until the benchmark ends.
        Metal::AutoreleasePool pool;
        Metal::CommandBuffer* cb = layer.queue->GetCommandBuffer();
        Metal::BlitCommandEncoder* blit = cb->GetBlitCommandEncoder();
        // Copies the full 2048 x 2048 area at depth 1 from slice 0, level 0 to the same place.
        // Both textures come from NewTarget, so size and format match.
        blit->CopyFromTexture(source, 0, 0, Metal::Origin{0, 0, 0}, Metal::Size{kSide, kSide, 1}, destination, 0, 0,
                              Metal::Origin{0, 0, 0});
        blit->EndEncoding();
        layer.Run(cb);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBytes);
    source->Release();
    destination->Release();
}
BENCHMARK(BM_LayerTextureBlit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerBufferCopy(benchmark::State& state)
{
    Metal::AutoreleasePool outer;
    Layer layer;
    Metal::Buffer* source = layer.device->NewBufferWithLength(kBytes, 0);
    Metal::Buffer* destination = layer.device->NewBufferWithLength(kBytes, 0);
    for (auto _ : state)
    {
        Metal::AutoreleasePool pool;
        Metal::CommandBuffer* cb = layer.queue->GetCommandBuffer();
        Metal::BlitCommandEncoder* blit = cb->GetBlitCommandEncoder();
        blit->CopyFromBuffer(source, 0, destination, 0, kBytes);
        blit->EndEncoding();
        layer.Run(cb);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBytes);
    source->Release();
    destination->Release();
}
BENCHMARK(BM_LayerBufferCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyBaseline(benchmark::State& state)
{
    // Both vectors are filled before the loop, so first writes to fresh memory stay out of the
    // timing.
    std::vector<uint8_t> source(kBytes, 1), destination(kBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBytes);
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
}

VELMO_BENCH_MAIN();
