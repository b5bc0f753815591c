// Decoding 1024 x 1024 compressed images: ETC2 RGB, ETC2 RGBA8 and PVRTC
// 4 bpp against the baseline of copying the decoded RGBA32 bytes (memcpy),
// reported as bytes of decoded output per second; ASTC 4x4 and 8x8 through
// the wrapper against the codec's own decompress call on a context made
// once (the wrapper's cached context; its first-call latency is measured
// apart, with a fresh codec context as its baseline).

#include <benchmark/benchmark.h>

#include <astcenc.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/ASTCDecoder.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"
#include "Runtime/Graphics/Image/PVRTCDecoder.h"

namespace
{
const int kSize = 1024;
const size_t kDecodedBytes = static_cast<size_t>(kSize) * kSize * 4;

std::vector<uint8_t> RandomBytes(size_t count)
{
    std::mt19937 random(42);
    std::vector<uint8_t> data(count);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    return data;
}

void Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> src = RandomBytes(kDecodedBytes);
    std::vector<uint8_t> dst(kDecodedBytes);
    for (auto _ : state)
    {
        memcpy(dst.data(), src.data(), kDecodedBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}
BENCHMARK(Memcpy);

void ETC2RGB(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = RandomBytes(kSize * kSize / 2);
    std::vector<uint8_t> dst(kDecodedBytes);
    for (auto _ : state)
    {
        DecodeETCToRGBA32(dst.data(), blocks.data(), blocks.size(), kSize, kSize, kSize, kSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}
BENCHMARK(ETC2RGB);

void ETC2RGBA8(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = RandomBytes(kSize * kSize);
    std::vector<uint8_t> dst(kDecodedBytes);
    for (auto _ : state)
    {
        DecodeETC2RGBA8ToRGBA32(dst.data(), blocks.data(), blocks.size(), kSize, kSize, kSize, kSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}
BENCHMARK(ETC2RGBA8);

void PVRTC4(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = RandomBytes(kSize * kSize / 2);
    std::vector<uint8_t> dst(kDecodedBytes);
    for (auto _ : state)
    {
        DecodePVRTC(blocks.data(), blocks.size(), kSize, kSize, false, dst.data(), kSize, kSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}
BENCHMARK(PVRTC4);

// A compressed image of smooth content (the codec's fastest preset).
std::vector<uint8_t> CompressedASTC(int edge)
{
    const int size = 256;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            uint8_t* p = &rgba[(y * size + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = 255;
        }
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, 0, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    void* slices[1] = {rgba.data()};
    astcenc_image image{static_cast<unsigned>(size), static_cast<unsigned>(size), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const size_t blocks = static_cast<size_t>((size + edge - 1) / edge) * ((size + edge - 1) / edge);
    std::vector<uint8_t> out(blocks * 16);
    astcenc_compress_image(context, &image, &swizzle, out.data(), out.size(), 0);
    astcenc_context_free(context);
    return out;
}

const int kASTCSize = 256;

void ASTCWrapper(benchmark::State& state)
{
    const int edge = static_cast<int>(state.range(0));
    const std::vector<uint8_t> data = CompressedASTC(edge);
    std::vector<uint8_t> dst(static_cast<size_t>(kASTCSize) * kASTCSize * 4);
    DecodeASTC(data.data(), data.size(), kASTCSize, kASTCSize, edge, dst.data(), kASTCSize, kASTCSize); // context made
    for (auto _ : state)
    {
        DecodeASTC(data.data(), data.size(), kASTCSize, kASTCSize, edge, dst.data(), kASTCSize, kASTCSize);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kASTCSize * kASTCSize);
}
BENCHMARK(ASTCWrapper)->Arg(4)->Arg(8);

void ASTCCodecDirect(benchmark::State& state)
{
    const int edge = static_cast<int>(state.range(0));
    const std::vector<uint8_t> data = CompressedASTC(edge);
    std::vector<uint8_t> dst(static_cast<size_t>(kASTCSize) * kASTCSize * 4);
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    void* slices[1] = {dst.data()};
    astcenc_image image{static_cast<unsigned>(kASTCSize), static_cast<unsigned>(kASTCSize), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, data.data(), data.size(), &image, &swizzle, 0);
        astcenc_decompress_reset(context);
        benchmark::ClobberMemory();
    }
    astcenc_context_free(context);
    state.SetItemsProcessed(state.iterations() * kASTCSize * kASTCSize);
}
BENCHMARK(ASTCCodecDirect)->Arg(4)->Arg(8);

// What a first ASTC decode of a block size pays without a cached context.
void ASTCFreshContext(benchmark::State& state)
{
    const int edge = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        astcenc_context_free(context);
    }
}
BENCHMARK(ASTCFreshContext)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
