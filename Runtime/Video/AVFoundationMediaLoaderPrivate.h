#pragma once
// The media loader's private records: the asset being loaded and the audio
// processing taps.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Video/VideoDecoder.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Video/AVFoundationMediaLoader.h"

// The clip being loaded: its URL and the decoder that stands for its tracks.
struct AVFoundationMediaLoader::Asset
{
    std::string url;
    std::string scheme;
    std::unique_ptr<ResourceLoaderByteSource> source;
    std::unique_ptr<VideoDecoder> decoder;
    bool tracksLoaded = false;
    bool playable = false;
    std::string loadError;
};

struct AVFoundationMediaLoader::AudioTap
{
    struct Storage
    {
        PlayerPriv* owner = nullptr;
        std::vector<float> samples;
        uint16_t trackIndex = 0;
        std::atomic<bool> stopped{false};
    };
    Storage* storage = nullptr;
    std::mutex processing; // held by a process call; StopOutput waits on it
    bool prepared = false;

    static void Init(AudioTap* tap, PlayerPriv* clientInfo)
    {
        tap->storage = VELMO_NEW(Storage, kMemVideo);
        tap->storage->owner = clientInfo;
    }
    static void Prepare(AudioTap* tap, uint32_t maxFrames, uint32_t channels)
    {
        tap->storage->samples.resize(size_t(maxFrames) * channels);
        tap->prepared = true;
    }
    static void Finalize(AudioTap* tap)
    {
        VELMO_DELETE(tap->storage, kMemVideo);
        tap->storage = nullptr;
    }
};


