// Video clips from damaged bytes, read the way a bundle's embedded movie is:
// a byte range inside a larger file, served through the media loader's
// private scheme and its data provider to the decoder. A small clip with an
// audio track is written once; each input either is the clip (first byte
// odd) or edits the written one (5-byte records: 4-byte offset, new byte)
// and may truncate it. The range may claim more bytes than the clip has.
// Each input is opened, played for a few ticks with its audio tapped, seeked,
// stepped and closed; frames handed out must lie inside their buffers.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/VideoClips/VideoClipWriter.h"
#include "Platform/Video/VideoPixelBuffer.h"
#include "Runtime/Video/AVFoundationMediaLoader.h"
#include "Runtime/Video/AVFoundationVideoPlayback.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
std::string s_ClipPath; // a file of its own under /tmp

// The clip's folder goes when the fuzzer exits.
struct FolderRemover
{
    std::string path;
    ~FolderRemover()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
} s_Folder;
const size_t kBefore = 96, kAfter = 64;
std::vector<uint8_t> s_Clip;

// Accepts every track with a target and checks what the taps write.
class TappedPlayback : public AVFoundationVideoPlayback
{
public:
    uint16_t channels[4] = {};
    bool IsAudioTrackEnabled(uint16_t track) const override { return track < 4; }
    bool AudioTrackHasTarget(uint16_t track) const override { return track < 4; }
    bool SetupAudioTrackOutput(uint16_t track, uint16_t n, uint32_t rate) override
    {
        if (track >= 4 || n == 0 || rate == 0)
            std::abort();
        channels[track] = n;
        return true;
    }
    bool WriteAudioTrackSamples(uint16_t track, const float* samples, uint32_t frames) override
    {
        volatile float sum = 0;
        for (uint32_t i = 0; i < frames * channels[track]; ++i)
            sum = sum + samples[i];
        return true;
    }
    void ClearAudioTrackBuffers() override {}
};

void NoError(void*, const core::string&) {}

// Touches every byte of a frame: a buffer smaller than its size claims shows.
void CheckFrame(VideoPixelBuffer* frame)
{
    if (!frame)
        return;
    if (frame->bytesPerRow < frame->width * 4)
        std::abort();
    volatile uint8_t sum = 0;
    for (uint32_t y = 0; y < frame->height; ++y)
        for (uint32_t x = 0; x < frame->width * 4; ++x)
            sum = sum + frame->data[size_t(y) * frame->bytesPerRow + x];
    VideoPixelBufferRelease(frame);
}

void WriteBaseClip()
{
    VideoClipDescription clip;
    clip.width = 32;
    clip.height = 16;
    clip.frameCount = 6;
    clip.keyFrameInterval = 3;
    clip.drawFrame = [](int frame, uint8_t* bgra) {
        uint8_t c[4];
        VideoClipFrameColor(frame, c);
        for (int i = 0; i < 32 * 16; ++i)
            std::memcpy(bgra + i * 4, c, 4);
    };
    VideoClipAudioTrack audio;
    audio.channels = 1;
    audio.sampleRate = 8000;
    clip.audioTracks = {audio};
    char pattern[] = "/tmp/velmo-fuzz-video-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return;
    const std::string path = std::string(dir) + "/clip.mp4";
    std::string error;
    if (WriteVideoClip(path, clip, error))
    {
        std::ifstream in(path, std::ios::binary);
        s_Clip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    else
        std::fprintf(stderr, "fuzz_video: no base clip: %s\n", error.c_str());
    std::remove(path.c_str());
    s_Folder.path = dir;
    s_ClipPath = std::string(dir) + "/movies.bin";
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CreateFileSystem();
    WriteBaseClip();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || s_ClipPath.empty())
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> clip;
    if (mode & 1)
        clip.assign(data + 1, data + size);
    else
    {
        clip = s_Clip;
        size_t at = 1;
        for (; at + 5 <= size && !clip.empty(); at += 5)
        {
            uint32_t offset;
            std::memcpy(&offset, data + at, 4);
            clip[offset % clip.size()] = data[at + 4];
        }
        if ((mode & 2) && at + 2 <= size && !clip.empty())
            clip.resize((size_t(data[at]) | size_t(data[at + 1]) << 8) % clip.size());
    }
    std::vector<uint8_t> file(kBefore, 'x');
    file.insert(file.end(), clip.begin(), clip.end());
    file.insert(file.end(), kAfter, 'y');
    {
        FILE* out = std::fopen(s_ClipPath.c_str(), "wb");
        if (!out)
            return 0;
        const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
        std::fclose(out);
        if (!written)
            return 0;
    }
    // A range that claims bytes past the clip (into the bytes after it, or
    // beyond the file's end).
    uint64_t rangeSize = clip.size();
    if (mode & 4)
        rangeSize += (mode & 8) ? kAfter + 4096 : kAfter / 2;

    TappedPlayback playback;
    PlayerPriv priv;
    priv.playback = &playback;
    {
        AVFoundationMediaLoader loader(&priv, false);
        loader.SetErrorCallback(&NoError, nullptr);
        if (loader.OpenWithFile(core::string(s_ClipPath.c_str()), kBefore, rangeSize))
        {
            loader.SetLoop((mode & 16) != 0);
            loader.Play();
            for (int i = 0; i < 24; ++i)
            {
                loader.Update(0.05);
                if (loader.IsReady())
                    CheckFrame(loader.copyPixelBufferForItemTime(loader.GetCurrentTime()));
                if (i == 10)
                    loader.SeekTo(MediaTimeMakeWithSeconds((mode >> 5) * 0.05, 600));
                if (i == 14)
                {
                    loader.Pause();
                    loader.StepForwards();
                }
                if (i == 16)
                    loader.Play();
            }
        }
        loader.StopOutput();
        loader.Close();
    }
    return 0;
}
