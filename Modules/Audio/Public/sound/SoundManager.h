#pragma once
// The sound layer between the engine's audio objects and the kit: counted
// handles to sound instances, which own the kit sounds and know how far
// loading has got, and the manager that keeps the instances in lists by load
// state, advances loads once per frame, starts channels asked for while their
// sound loaded and deletes disposed instances once the kit is done with them.
#include <cstdint>

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundUserData.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Utilities/WeakPtr.h"

class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class SoundManager;

enum : uint32_t
{
    kSoundFlagSingleChannel = 1u << 0
};

class SoundHandle
{
public:
    enum LoadState
    {
        kUnloaded = 0,
        kLoadingFSB = 1,
        kLoadingSound = 2,
        kLoaded = 3,
        kFailed = 4
    };

    class Instance;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& o);
    SoundHandle& operator=(const SoundHandle& o);
    ~SoundHandle();

    void Release();
    bool IsNull() const { return Get() == nullptr; }
    Instance* Get() const;
    Instance* operator->() const { return Get(); }
    bool operator==(const SoundHandle& o) const { return m_Data == o.m_Data; }
    bool operator!=(const SoundHandle& o) const { return m_Data != o.m_Data; }
    WeakPtr<Instance>::SharedData* GetSharedData() const { return m_Data; }

    LoadState GetLoadState() const;
    SoundChannel CreateChannel(bool paused);

private:
    static void Drop(WeakPtr<Instance>::SharedData* old);
    WeakPtr<Instance>::SharedData* m_Data = nullptr;
};

class SoundHandle::Instance
{
public:
    Instance(SoundManager* manager, SampleClip* clip);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void UpdateLoadState();
    void Dispose();
    void ReleaseIfNotReferenced();
    SampleClip* GetClip() const;

    // Read operations (SoundHandleAPI).
    SoundHandle::LoadState GetLoadState() const { return m_LoadState; }
    float GetLengthMS() const;
    float GetFrequency() const;
    AudioKit::Sound* GetKitSound() const { return m_Sound; }
    unsigned GetMode() const { return m_Mode; }
    const StreamedResource& GetResource() const { return m_Resource; }
    uint32_t GetFlags() const { return m_Flags; }
    int GetSubSoundIndex() const { return m_SubSoundIndex; }
    bool IsDisposed() const { return m_Disposed; }
    int GetUpdateCount() const { return m_UpdateCount; }
    WeakPtr<Instance>::SharedData* GetSharedData() const { return m_SharedData; }

private:
    friend class SoundManager;
    friend class SoundChannelInstance;
    AudioKit::Sound* FindSubSound(AudioKit::Sound* bank, int index);
    // Plays m_Sound on a free kit channel for `channel`; logs the three play
    // messages. Answers the kit's result.
    AudioKit::Result StartKitChannel(SoundChannelInstance* channel);

public:
    AudioListNode<Instance> m_ManagerNode;
    SoundUserDataGeneric m_UserData;
    int m_SubSoundIndex = -1;
    AudioList<SoundChannelInstance> m_Channels;
    AudioKit::Sound* m_FSB = nullptr;
    AudioKit::Sound* m_Sound = nullptr;
    SoundHandle::LoadState m_LoadState = SoundHandle::kUnloaded;
    unsigned m_Mode = 0;
    WeakPtr<SampleClip> m_Clip;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    AudioList<SoundChannelInstance> m_PendingChannels;
    Instance* m_CloneNext;
    Instance* m_ClonePrevious;
    int m_UpdateCount = 0;
    bool m_Disposed = false;

private:
    SoundManager* m_Manager;
    WeakPtr<Instance>::SharedData* m_SharedData;
};

class SoundManager
{
public:
    explicit SoundManager(AudioKit::System* system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    AudioKit::System* GetKitSystem() const { return m_System; }

    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, unsigned mode, uint32_t flags, SampleClip* clip,
                          bool forceNew);
    AudioKit::Result CreateSoundInternal(const char* path, unsigned mode, AudioKit::SoundOpenInfo* info, SoundHandle& out,
                                         uint32_t flags, SampleClip* clip);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                   int subSoundIndex, SoundHandle::LoadState loadState);
    // Creates an instance and its kit sound; the instance is not yet in a list.
    AudioKit::Result CreateSoundInstance(const char* path, unsigned mode, SampleClip* clip, uint64_t length, uint64_t offset,
                                         AudioKit::SoundOpenInfo* info, SoundHandle::Instance** out);

    void Update();
    void UpdateChannels();
    void FlushDisposedSounds();
    void DisposeSound(SoundHandle::Instance* instance);
    void UnloadClip(SampleClip* clip);
    void RegisterModifiedClip(SampleClip* clip);
    void OnExitPlayMode();
    // On the engine's exit-play-mode list while the manager lives.
    static void OnExitPlayModeStatic();

    // How long FlushDisposedSounds and destruction wait for opens to finish
    // before releasing the sounds anyway.
    void SetLoadWaitLimit(double seconds) { m_LoadWaitLimit = seconds; }

    // Counters of the last update.
    int GetLoadingVisited() const { return m_LoadingVisited; }
    int GetLoadedCount() const { return m_LoadedCount; }
    int GetDisposedVisited() const { return m_DisposedVisited; }
    int GetDisposedStillLoading() const { return m_DisposedStillLoading; }
    int GetChannelCount() { return m_AllChannels.Count(); }
    int GetLoadingCount() { return m_LoadingSounds.Count(); }
    int GetDisposedCount() { return m_DisposedSounds.Count(); }

    AudioList<SoundChannelInstance> m_AllChannels;
    AudioList<SoundHandle::Instance> m_LoadingSounds;
    AudioList<SoundHandle::Instance> m_LoadedSounds;
    AudioList<SoundHandle::Instance> m_DisposedSounds;
    AudioList<SampleClip> m_ModifiedClips;

private:
    void StartPendingChannels(SoundHandle::Instance* instance);
    void DestroyInstance(SoundHandle::Instance* instance);

    AudioKit::System* m_System;
    int m_LoadingVisited = 0;
    int m_LoadedCount = 0;
    int m_DisposedVisited = 0;
    int m_DisposedStillLoading = 0;
    double m_LoadWaitLimit = 5.0;
};

// The process's sound manager (the audio manager's), or null.
SoundManager* GetSoundManager();
