// One video frame per iteration, decoded and made a GL texture: through the
// media loader (its decode thread, the clock, a frame by media time) and the
// shell's texture cache, against a plain libavformat/libavcodec decode with
// libswscale's BGRA conversion and glTexSubImage2D into one texture. The clip
// is 640 × 360 at 25 frames per second and loops.
#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <GLES3/gl3.h>
// After gl3.h: the extension header needs its types.
#include <GLES2/gl2ext.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/Video/VideoTextureCache.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/VideoClips/VideoClipWriter.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Video/AVFoundationMediaLoader.h"
#include "Runtime/Video/AVFoundationVideoPlayback.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
// CPU time of every thread of the process (the loader decodes on a thread
// of its own): on a loaded machine the wall time of a hand-over between
// threads includes waiting for a processor.
double ProcessCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

const int kWidth = 640, kHeight = 360, kFrames = 50;

const std::string& ClipPath()
{
    static std::string path = [] {
        char pattern[] = "/tmp/velmo-bench-video-XXXXXX";
        const char* dir = mkdtemp(pattern);
        std::string p = std::string(dir ? dir : "/tmp") + "/clip.mp4";
        VideoClipDescription clip;
        clip.width = kWidth;
        clip.height = kHeight;
        clip.frameCount = kFrames;
        clip.keyFrameInterval = 12;
        clip.quality = 4;
        clip.drawFrame = [](int frame, uint8_t* bgra) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                {
                    uint8_t* p = bgra + (size_t(y) * kWidth + x) * 4;
                    p[0] = uint8_t(x + frame * 4), p[1] = uint8_t(y * 2), p[2] = uint8_t((x ^ y) + frame), p[3] = 255;
                }
        };
        std::string error;
        if (!WriteVideoClip(p, clip, error))
            std::fprintf(stderr, "bench_video: %s\n", error.c_str());
        return p;
    }();
    return path;
}

// A headless OpenGL ES 3 device, made once.
bool Device()
{
    static bool ready = [] {
        HeadlessGLContext* context = CreateHeadlessGLContext(3);
        if (!context || !MakeHeadlessGLContextCurrent(context))
            return false;
        GfxDeviceGLES* device = new GfxDeviceGLES(kMemGfxDevice);
        if (!device->Init(kGLContextLevelES30))
            return false;
        SetRealGfxDevice(device);
        CreateFileSystem();
        return true;
    }();
    return ready;
}

void LoaderAndTextureCache(benchmark::State& state)
{
    if (!Device())
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    PlayerPriv priv;
    AVFoundationVideoPlayback playback;
    priv.playback = &playback;
    AVFoundationMediaLoader loader(&priv, false);
    if (!loader.OpenWithURL(core::string(ClipPath().c_str())))
    {
        state.SkipWithError("clip does not open");
        return;
    }
    for (int i = 0; i < 100 && !loader.IsReady(); ++i)
        loader.Update(0.0);
    if (!loader.IsReady())
    {
        state.SkipWithError("clip is not ready");
        return;
    }
    loader.SetLoop(true);
    loader.Play();
    VideoTextureCache* cache = CVCacheCreate();
    int64_t frames = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state)
    {
        // The clock moves a frame on; at the loop point it may take a
        // second tick for the first frame to come back.
        VideoPixelBuffer* frame = nullptr;
        for (int tries = 0; tries < 8 && !frame; ++tries)
        {
            loader.Update(1.0 / 25.0);
            frame = loader.copyPixelBufferForItemTime(loader.GetCurrentTime());
        }
        if (!frame)
        {
            state.SkipWithError("no frame after 8 ticks");
            break;
        }
        VideoCacheTexture* texture = CVCacheTextureFromImage(cache, frame, frame->width, frame->height);
        benchmark::DoNotOptimize(GetGLTextureFromCVTextureCache(texture));
        CVCacheTextureRelease(texture);
        VideoPixelBufferRelease(frame);
        CVCacheFlush(cache);
        ++frames;
    }
    glFinish();
    state.counters["process_cpu_us"] = (ProcessCpuSeconds() - cpu0) * 1e6 / double(std::max<int64_t>(frames, 1));
    CVCacheRelease(cache);
    loader.StopOutput();
}

// The same work written straight against the libraries.
void DecodeAndTexSubImage(benchmark::State& state)
{
    if (!Device())
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, ClipPath().c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0)
    {
        state.SkipWithError("clip does not open");
        return;
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    SwsContext* scale = nullptr;
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, kWidth, kHeight, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto nextFrame = [&]() -> bool {
        for (;;)
        {
            if (avcodec_receive_frame(decoder, frame) == 0)
                return true;
            const int r = av_read_frame(format, packet);
            if (r < 0)
            {
                // Loop: back to the start.
                av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(decoder);
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
        }
    };
    const double cpu0 = ProcessCpuSeconds();
    int64_t frames = 0;
    for (auto _ : state)
    {
        ++frames;
        if (!nextFrame())
            break;
        scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), kWidth,
                                     kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* planes[1] = {bgra.data()};
        const int strides[1] = {kWidth * 4};
        sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra.data());
        av_frame_unref(frame);
    }
    glFinish();
    state.counters["process_cpu_us"] = (ProcessCpuSeconds() - cpu0) * 1e6 / double(std::max<int64_t>(frames, 1));
    glDeleteTextures(1, &texture);
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
}
} // namespace

BENCHMARK(LoaderAndTextureCache)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(DecodeAndTexSubImage)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
VELMO_BENCH_MAIN();
