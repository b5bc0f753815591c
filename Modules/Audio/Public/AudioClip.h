#pragma once
// The asset that describes one piece of sound: format, length, how it loads
// and where its encoded bytes lie. It decodes nothing itself: it computes the
// kit's creation mode, asks the sound manager for a handle and makes channels
// from it.
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Files/StreamedResource.h"

enum AudioClipLoadType
{
    kAudioLoadDecompressOnLoad = 0,
    kAudioLoadCompressedInMemory = 1,
    kAudioLoadStreaming = 2
};

enum : int
{
    kAudioCompressionPCM = 0,
    kAudioCompressionAAC = 7
};

class SampleClip : public NamedObject
{
    DECLARE_OBJECT_CLASS(SampleClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SampleClip(MemLabelId label, ObjectCreationMode mode);
    ~SampleClip() override;

    void CleanupBeforeDestroy() override;

    unsigned GetKitMode() const;
    bool IsStreamed() const;
    bool LoadAudioData();
    bool UnloadAudioData();
    SoundHandle::LoadState GetLoadState() const;
    SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);
    virtual float GetLength() const;
    virtual int GetFrequency() const;
    void ReleaseSound();
    void ReleaseHandleIfSame(const SoundHandle& handle);
    virtual void ReloadFromDisk();
    bool IsReadyToPlay() const { return GetLoadState() == SoundHandle::kLoaded; }
    // Script-facing load state: 0 unloaded, 1 loading, 2 loaded, 3 failed.
    int GetScriptLoadState() const;

    int GetCompressionFormat() const { return m_CompressionFormat; }
    const StreamedResource& GetResource() const { return m_Resource; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    float GetStoredLength() const { return m_Length; }
    float GetStoredFrequency() const { return static_cast<float>(m_Frequency); }
    int GetChannels() const { return m_Channels; }
    bool IsTrackerFormat() const { return m_IsTrackerFormat; }
    bool IsLegacy3D() const { return m_Legacy3D; }
    bool IsAmbisonic() const { return m_Ambisonic; }
    void SetAmbisonic(bool ambisonic) { m_Ambisonic = ambisonic; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    WeakPtr<SampleClip>::SharedData* GetWeakData() const { return m_WeakData; }

    // Setters for the data tool and tests.
    void SetFormat(int channels, int frequency, int bits, float length)
    {
        m_Channels = channels, m_Frequency = frequency, m_BitsPerSample = bits, m_Length = length;
    }
    void SetLoadType(int loadType) { m_LoadType = loadType; }
    int GetLoadType() const { return m_LoadType; }
    void SetResource(const StreamedResource& resource)
    {
        m_Resource = resource;
        m_LoadFailed = false;
    }
    void SetCompressionFormat(int format) { m_CompressionFormat = format; }
    void SetPreloadAudioData(bool preload) { m_PreloadAudioData = preload; }
    void SetLoadInBackground(bool background) { m_LoadInBackground = background; }
    void SetTrackerFormat(bool tracker) { m_IsTrackerFormat = tracker; }
    void SetSubsoundIndex(int index) { m_SubsoundIndex = index; }

    AudioListNode<SampleClip> m_ModifiedNode;

protected:
    void MakeResourceHandle();

    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int m_LoadType = kAudioLoadDecompressOnLoad;
    SoundHandle m_Sound;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_LoadFailed = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = kAudioCompressionPCM;
    WeakPtr<SampleClip>::SharedData* m_WeakData;
};

// What a clip fed at run time keeps beside its stored fields: a clip whose
// samples a script's reader callback makes, or a movie's byte queue.
struct AudioClipLegacyData;
class URLDownloadData;

class AudioClip : public SampleClip
{
    DECLARE_OBJECT_CLASS(AudioClip, SampleClip)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;

    void AwakeOnLoadingThread() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;
    float GetLength() const override;
    int GetFrequency() const override;
    bool RecreateSound();
    // A clip fed at run time has no file to be read from: its sound is made
    // again from its source (a rebuilt audio system would leave it silent).
    void ReloadFromDisk() override;
    // A run-time fed clip whose sound is not made yet tries again here.
    bool IsReadyToPlay();
    int GetScriptLoadState();

    // A clip whose samples come from its managed object's reader callback
    // (and whose position changes reach its set-position callback): a
    // user-fed kit sound of `lengthFrames` frames, streamed or read whole.
    // False, with a logged error, for a bad layout or a refused sound.
    bool SetupScriptCreated(int lengthFrames, int channels, int frequency, bool stream);
    bool IsScriptCreated() const;
    // The movie byte queue: a producer appends, the kit's reader takes from
    // the front whole requests only.
    void QueueAudioData(const void* bytes, size_t count);
    bool GetQueuedAudioData(void** destination, unsigned count);

    // The kit's reader callbacks of run-time fed clips.
    static AudioKit::Result moviepcmread(AudioKit::Sound* sound, void* data, unsigned dataLength);
    static AudioKit::Result ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, unsigned dataLength);
    static AudioKit::Result ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int subsound, unsigned position, unsigned posType);

    // A clip over a download (the type from the URL's extension when 0) or a
    // movie's byte queue. False, with a logged error, for a type that is
    // unknown or a tracker type asked to stream.
    bool SetupFromURLData(URLDownloadData* download, const char* url, void* movieSource, bool stream, bool compressed, int audioType);
    // Whether the clip's bytes come from a download.
    bool HasDownload() const;

    // The kit sound type named by a file extension (any letter case), or 0.
    static int GetAudioTypeFromExtension(const char* extension);

private:
    SoundHandle CreateSound();
    SoundHandle CreateExternalSound();
    AudioClipLegacyData& Legacy();

    AudioClipLegacyData* m_LegacyData = nullptr;
    SoundHandle::Instance* m_PendingSound = nullptr;
};

void RegisterAudioClipClasses();
