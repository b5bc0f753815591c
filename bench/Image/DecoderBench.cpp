// Decoding 1024 x 1024 compressed images: ETC2 RGB, ETC2 RGBA8 and PVRTC
// 4 bpp beside a plain reference decoder of each format (whose output they
// must match, or the run fails) and beside copying the decoded RGBA32
// bytes (memcpy), reported as bytes of decoded output per second; ASTC 4x4 and 8x8 through
// the wrapper against the codec's own decompress call on a context made
// once (the wrapper's cached context; its first-call latency is measured
// apart, with a fresh codec context as its baseline).

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <astcenc.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/ASTCDecoder.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"
#include "Runtime/Graphics/Image/PVRTCDecoder.h"
#include "bench/Image/ReferenceDecoders.h"

namespace
{
// The ETC2 and PVRTC benchmarks share Decode, which picks a pair of decoders from kFormats, checks
// that their outputs agree on random blocks, and then times one of them. Memcpy handles the same
// number of output bytes as a yardstick. The ASTC benchmarks work apart from these on a smaller
// image that CompressedASTC makes with the codec, and time the wrapper, the bare codec call and
// the making of a context.
const int kSize = 1024;
// 1024 * 1024 * 4 = 4194304 bytes, the room each decoder needs at its output pointer.
const size_t kDecodedBytes = static_cast<size_t>(kSize) * kSize * 4;

// The fixed seed gives the same bytes on every call, so the engine and reference benchmarks of a
// format decode the same input.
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
        // Together with ClobberMemory this makes the compiler treat the copy as used; without them
        // it could drop a copy nobody reads.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}
BENCHMARK(Memcpy);

// One signature for engine and reference decoders, so Decode can time either through the same kind
// of call. The blocks come as a vector because the engine decoders also take the byte count.
typedef void (*Decoder)(const std::vector<uint8_t>& blocks, uint8_t* rgba);

void EngineETC2RGB(const std::vector<uint8_t>& blocks, uint8_t* rgba)
{
    DecodeETCToRGBA32(rgba, blocks.data(), blocks.size(), kSize, kSize, kSize, kSize);
}
void EngineETC2RGBA8(const std::vector<uint8_t>& blocks, uint8_t* rgba)
{
    DecodeETC2RGBA8ToRGBA32(rgba, blocks.data(), blocks.size(), kSize, kSize, kSize, kSize);
}
void EnginePVRTC4(const std::vector<uint8_t>& blocks, uint8_t* rgba)
{
    DecodePVRTC(blocks.data(), blocks.size(), kSize, kSize, false, rgba, kSize, kSize);
}
// The reference decoders get no byte count, so the vector must hold a whole kSize by kSize image.
void PlainETC2RGB(const std::vector<uint8_t>& blocks, uint8_t* rgba) { ReferenceDecodeETC2RGB(blocks.data(), kSize, kSize, rgba); }
void PlainETC2RGBA8(const std::vector<uint8_t>& blocks, uint8_t* rgba) { ReferenceDecodeETC2RGBA8(blocks.data(), kSize, kSize, rgba); }
void PlainPVRTC4(const std::vector<uint8_t>& blocks, uint8_t* rgba) { ReferenceDecodePVRTC4(blocks.data(), kSize, kSize, rgba); }

// ETC2 RGB stores 4 x 4 pixels in 8 bytes, so 256 * 256 blocks take 524288 bytes, or kSize * kSize
// / 2. ETC2 RGBA8 uses 16 bytes a block and takes twice that. PVRTC at 4 bits a pixel is again
// half a byte per pixel.
struct Format
{
    size_t blockBytes; // bytes of a 1024 x 1024 image
    Decoder engine, reference;
};
// Random blocks reach every mode of each format.
const Format kFormats[] = {{kSize * kSize / 2, EngineETC2RGB, PlainETC2RGB},
                           {kSize * kSize, EngineETC2RGBA8, PlainETC2RGBA8},
                           {kSize * kSize / 2, EnginePVRTC4, PlainPVRTC4}};

// Both decoders of the format decode the same blocks to the same pixels
// before either is timed.
void Decode(benchmark::State& state, const Format& format, bool reference)
{
    const std::vector<uint8_t> blocks = RandomBytes(format.blockBytes);
    std::vector<uint8_t> dst(kDecodedBytes), check(kDecodedBytes);
    format.engine(blocks, dst.data());
    format.reference(blocks, check.data());
    if (dst != check)
    {
        // The index counts bytes of RGBA output: byte 4102 is pixel 1025, at x 1, y 1, and its
        // channel 2, blue.
        const size_t at = static_cast<size_t>(std::mismatch(dst.begin(), dst.end(), check.begin()).first - dst.begin());
        state.SkipWithError(("the engine and the reference decoder differ at byte " + std::to_string(at)).c_str());
        return;
    }
    // Chosen before the loop, so both variants pay the same indirect call and no branch is timed.
    const Decoder decoder = reference ? format.reference : format.engine;
    for (auto _ : state)
    {
        decoder(blocks, dst.data());
        benchmark::ClobberMemory();
    }
    // Counts decoded bytes, not compressed ones, which makes the formats comparable with each
    // other and with Memcpy.
    state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

// The index in this and the next five functions must follow the order of kFormats.
void ETC2RGB(benchmark::State& state) { Decode(state, kFormats[0], false); }
void ReferenceETC2RGB(benchmark::State& state) { Decode(state, kFormats[0], true); }
void ETC2RGBA8(benchmark::State& state) { Decode(state, kFormats[1], false); }
void ReferenceETC2RGBA8(benchmark::State& state) { Decode(state, kFormats[1], true); }
void PVRTC4(benchmark::State& state) { Decode(state, kFormats[2], false); }
void ReferencePVRTC4(benchmark::State& state) { Decode(state, kFormats[2], true); }
BENCHMARK(ETC2RGB);
BENCHMARK(ReferenceETC2RGB);
BENCHMARK(ETC2RGBA8);
BENCHMARK(ReferenceETC2RGBA8);
BENCHMARK(PVRTC4);
BENCHMARK(ReferencePVRTC4);

// A compressed image of smooth content (the codec's fastest preset).
std::vector<uint8_t> CompressedASTC(int edge)
{
    // Must equal kASTCSize, the size at which the benchmarks decode this data.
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
    // The context is for one thread, so the compress call below passes thread index 0.
    astcenc_context_alloc(&config, 1, &context);
    // The codec takes an image as an array of slice pointers, one for each layer of depth; a flat
    // image has one.
    void* slices[1] = {rgba.data()};
    astcenc_image image{static_cast<unsigned>(size), static_cast<unsigned>(size), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // Rounds up so that a partly covered block at the edge still counts. Edge 4 gives 64 * 64 =
    // 4096 blocks, edge 8 gives 32 * 32 = 1024.
    const size_t blocks = static_cast<size_t>((size + edge - 1) / edge) * ((size + edge - 1) / edge);
    // An ASTC block is 16 bytes whatever its footprint, so edge 4 needs 65536 bytes and edge 8
    // needs 16384.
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
    // This call stays outside the loop so that the timed ones measure decoding alone.
    DecodeASTC(data.data(), data.size(), kASTCSize, kASTCSize, edge, dst.data(), kASTCSize, kASTCSize); // context made
    for (auto _ : state)
    {
        DecodeASTC(data.data(), data.size(), kASTCSize, kASTCSize, edge, dst.data(), kASTCSize, kASTCSize);
        benchmark::ClobberMemory();
    }
    // An item is one pixel, 65536 per iteration, the same unit ASTCCodecDirect reports.
    state.SetItemsProcessed(state.iterations() * kASTCSize * kASTCSize);
}
BENCHMARK(ASTCWrapper)->Arg(4)->Arg(8);

void ASTCCodecDirect(benchmark::State& state)
{
    const int edge = static_cast<int>(state.range(0));
    const std::vector<uint8_t> data = CompressedASTC(edge);
    std::vector<uint8_t> dst(static_cast<size_t>(kASTCSize) * kASTCSize * 4);
    astcenc_config config;
    // The flag asks for a context that can only decompress, unlike the one in CompressedASTC,
    // which has to compress.
    astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    // Here the slice is the destination: the codec writes its decoded pixels through the image
    // into dst.
    void* slices[1] = {dst.data()};
    astcenc_image image{static_cast<unsigned>(kASTCSize), static_cast<unsigned>(kASTCSize), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, data.data(), data.size(), &image, &swizzle, 0);
        // Readies the context for the next image once the decode has returned; its cost is part of
        // the timed iteration.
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
        // No image is decoded here: an iteration covers the configuration, the allocation and the
        // freeing of the context.
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        astcenc_context_free(context);
    }
}
// 4 x 4 and 12 x 12 are the smallest and largest flat ASTC block sizes.
BENCHMARK(ASTCFreshContext)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);
}

VELMO_BENCH_MAIN();
