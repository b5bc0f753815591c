/*
 * Makes, releases and feeds the kit sounds behind audio clips. A clip gets its sound by one of
 * three routes: from its stored resource, from a download or movie source, or from script
 * callbacks that supply samples on demand. AudioClip::CreateSound picks the route, and
 * RecreateSound wraps it by releasing the old sound first and storing the new one. The last two
 * routes keep their state in AudioClipLegacyData, whose mere presence also changes how length,
 * frequency and readiness are answered. In the other direction the kit calls static callbacks,
 * which find their clip through the sound's user data. Most work is skipped when AudioEnabled says
 * there is no usable audio system.
 */
#include "Modules/Audio/Public/AudioClip.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioKitReport.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/URLDownloadData.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingSupport.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

TypeRecord SampleClip::s_TypeRecord;
TypeRecord AudioClip::s_TypeRecord;

// State of a clip fed at run time. Legacy() allocates it on first use and the clip's destructor
// frees it; a clip that plays its stored resource normally has none.
struct AudioClipLegacyData
{
    int soundType = 0;
    int soundFormat = 0;
    // Bytes appended by QueueAudioData and taken from the front by GetQueuedAudioData, both under
    // LegacyQueueMutex.
    dynamic_array<uint8_t> queue{kMemAudio};
    bool scriptCreated = false;
    int lengthFrames = 0;
    // Applies to script-created clips; the separate stream field below belongs to downloads.
    bool streamFlag = true;
    URLDownloadData* download = nullptr; // counted reference
    // Set for downloads and movies alike. When both this and scriptCreated are false, the clip
    // falls back to its stored resource even though this record exists.
    bool externalSource = false;
    void* movieSource = nullptr;
    int state = 3; // 3: no sound made yet, 0: made
    // Filled by the script-side creation: the domain the kit's threads join
    // and the clip's managed entry points.
    ScriptingDomainPtr domain = nullptr;
    // Stays null when the scripting classes are not available; InvokeOnClip then reports failure
    // and the read callback delivers silence.
    ScriptingMethodPtr readMethod = nullptr;
    ScriptingMethodPtr setPositionMethod = nullptr;
    bool stream = false;
    bool compressed = false;
};

namespace
{
const char kAudioClipFile[] = "Modules/Audio/Public/AudioClip";

// The movie byte queues share one lock with their producers.
std::mutex& LegacyQueueMutex()
{
    // One mutex serves the queues of all clips, so hold it for the copy alone.
    static std::mutex mutex;
    return mutex;
}

const char kNotLegacy[] = "Trying to call %s on non-legacy AudioClip!";

void ReleaseDownload(AudioClipLegacyData& legacy)
{
    // Clearing the pointer makes a second call harmless, which matters because setup and cleanup
    // both come through here.
    if (legacy.download)
        legacy.download->Release();
    legacy.download = nullptr;
}

bool IsTrackerType(int type)
{
    return type == AudioKit::kSoundTypeIT || type == AudioKit::kSoundTypeMOD || type == AudioKit::kSoundTypeS3M ||
           type == AudioKit::kSoundTypeXM;
}

bool AudioEnabled()
{
    // The manager is tested before it is used. Callers rely on a true result to use the manager
    // and the sound manager without null checks of their own.
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() && manager->GetKitSystem() && manager->GetSoundManager();
}
} // namespace

// ---------------------------------------------------------------- SampleClip
void SampleClip::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<SampleClip>("SampleClip", "", 271, 0);
    desc.init.module = "Audio";
    GetTypeRegistry().RegisterType(desc);
}

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_ModifiedNode(this)
{
    // Holds one reference of the clip's own, given back in CleanupBeforeDestroy or, if that did
    // not run, in the destructor.
    m_WeakData = VELMO_NEW(WeakPtr<SampleClip>::SharedData, kMemAudio, this, kMemAudio);
}

SampleClip::~SampleClip()
{
    m_Sound.Release();
    if (m_WeakData)
    {
        // Weak pointers may still share this data after the clip is gone, so it is cleared before
        // the clip's own reference is dropped.
        m_WeakData->Clear();
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
}

void SampleClip::CleanupBeforeDestroy()
{
    m_ModifiedNode.Unlink();
    if (m_WeakData)
    {
        m_WeakData->Clear();
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    NamedObject::CleanupBeforeDestroy();
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    // Adds no fields of its own: AudioClip::Transfer stores the members that this class works
    // with.
    Super::Transfer(transfer);
}

unsigned SampleClip::GetKitMode() const
{
    // The mode is worked out afresh from the stored fields on each call, so a change to load type,
    // length or channels shows in the next sound made, not in one that already exists.
    unsigned mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8) ? 0x32u : 0x52u;
    if (m_IsTrackerFormat)
    {
        mode |= AudioKit::kModeAccurateTime;
        if (m_LoadInBackground)
            LogMessage("At present background loading of tracked music files is not supported and will therefore block the system. "
                       "Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
                       0, kAudioClipFile, __LINE__, kLogModeError, GetInstanceID(), 0, nullptr);
    }
    else if (m_LoadInBackground)
        mode |= AudioKit::kModeNonBlocking;
    // Adjusts a local copy, leaving the stored load type as it was. A stereo clip of 0.3 s set to
    // streaming is made as a compressed sample instead, while a six-channel clip set to compressed
    // in memory is streamed unless its format is PCM.
    int loadType = m_LoadType;
    if (m_Channels < 3)
    {
        if (loadType == kAudioLoadStreaming && m_Length < 0.5f)
            loadType = kAudioLoadCompressedInMemory;
    }
    else if (loadType == kAudioLoadCompressedInMemory && m_CompressionFormat != kAudioCompressionPCM)
        loadType = kAudioLoadStreaming;
    switch (loadType)
    {
    case kAudioLoadStreaming: mode |= AudioKit::kModeCreateStream; break;
    case kAudioLoadCompressedInMemory: mode |= AudioKit::kModeCreateCompressedSample; break;
    case kAudioLoadDecompressOnLoad: mode |= AudioKit::kModeCreateSample; break;
    default: break;
    }
    return mode;
}

bool SampleClip::IsStreamed() const
{
    // A tracker clip kept compressed in memory counts as streamed although its mode lacks the
    // stream flag. It therefore gets the single-channel flag and is not made ahead of time on
    // load.
    if (m_IsTrackerFormat && m_LoadType == kAudioLoadCompressedInMemory)
        return true;
    // Asks the adjusted mode rather than m_LoadType, so a short mono or stereo clip set to
    // streaming answers false.
    return (GetKitMode() & AudioKit::kModeCreateStream) != 0;
}

void SampleClip::MakeResourceHandle()
{
    // Leaves m_LoadFailed alone: disabled audio or an empty source is no refusal by the kit, and a
    // later call may still succeed.
    if (!AudioEnabled() || m_Resource.m_Source.empty())
        return;
    m_Sound = GetSoundManager()->GetHandle(m_Resource, m_SubsoundIndex, GetKitMode(),
                                           IsStreamed() ? kSoundFlagSingleChannel : 0u, this, false);
    // A resource the kit refused stays failed (and is not asked for again)
    // until the clip is read from disk anew.
    m_LoadFailed = m_Sound.IsNull();
}

bool SampleClip::LoadAudioData()
{
    if (!AudioEnabled())
        return true;
    // A refused resource is not asked for again; the call still succeeds
    // (the load state says what became of it).
    if (m_LoadFailed)
        return true;
    MakeResourceHandle();
    // A clip that does not preload now departs from its stored setting, so it is registered as
    // modified; UnloadAudioData does the reverse for a clip that does preload.
    if (!m_PreloadAudioData)
        GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (!AudioEnabled())
        return true;
    SoundHandle::LoadState state = m_Sound.GetLoadState();
    // This is a warning alone; the unload below goes ahead whatever the state.
    if (!m_Sound.IsNull() && state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        LogMessage("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be "
                   "doing too many dynamic load/unload operations which will negatively affect performance.",
                   0, kAudioClipFile, __LINE__, kLogModeWarning, GetInstanceID(), 0, nullptr);
    GetSoundManager()->UnloadClip(this);
    if (m_PreloadAudioData)
        GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

SoundHandle::LoadState SampleClip::GetLoadState() const
{
    if (!AudioEnabled())
        return SoundHandle::kUnloaded;
    // A null handle cannot tell a refused resource from one not yet asked for, so the flag decides
    // between them.
    if (m_LoadFailed && m_Sound.IsNull())
        return SoundHandle::kFailed;
    return m_Sound.GetLoadState();
}

int SampleClip::GetScriptLoadState() const
{
    // Scripts see 0 for unloaded, 1 for either loading stage, 2 for loaded and 3 for failed.
    switch (GetLoadState())
    {
    case SoundHandle::kLoadingFSB:
    case SoundHandle::kLoadingSound: return 1;
    case SoundHandle::kLoaded: return 2;
    case SoundHandle::kFailed: return 3;
    default: return 0;
    }
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (!AudioEnabled())
        return SoundChannel();
    // A clip that was not preloaded gets its sound here, on first play; a refused one is not tried
    // again.
    if (m_Sound.IsNull() && !m_LoadFailed)
        MakeResourceHandle();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start time of 0 means no delay. Otherwise the 64-bit clock value is passed as two halves:
    // 0x100000005 goes in as high word 1 and low word 5.
    if (channel.IsValid() && startTime != 0 && channel->GetFMODChannel())
        AUDIO_KIT_REPORT(kAudioClipFile, channel->setDelay(AudioKit::kDelayDSPClockStart, uint32_t(startTime >> 32), uint32_t(startTime)),
                         "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Velmo_HiWord(startTime), Velmo_LoWord(startTime))");
    return channel;
}

float SampleClip::GetLength() const
{
    return m_Length;
}

int SampleClip::GetFrequency() const
{
    return m_Frequency;
}

void SampleClip::ReleaseSound()
{
    // The clip's own handle goes first; the manager is then asked to unload the clip only if it
    // has a resource source.
    m_Sound.Release();
    if (AudioEnabled() && !m_Resource.m_Source.empty())
        GetSoundManager()->UnloadClip(this);
}

void SampleClip::ReleaseHandleIfSame(const SoundHandle& handle)
{
    // Comparing first keeps a newer sound that the clip has taken on since the caller got its
    // handle.
    if (m_Sound == handle)
        m_Sound.Release();
}

void SampleClip::ReloadFromDisk()
{
    // The stored fields are what was read from the file: the sound is made again from them.
    m_ModifiedNode.Unlink();
    ReleaseSound();
    // Needed even when no sound is made here, because LoadAudioData and CreateChannel refuse to
    // try while the flag is set.
    m_LoadFailed = false;
    if (m_PreloadAudioData && !IsStreamed())
        MakeResourceHandle();
}

// ---------------------------------------------------------------- AudioClip
void AudioClip::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AudioClip>("AudioClip", "", 83, 0);
    desc.init.module = "Audio";
    GetTypeRegistry().RegisterType(desc);
}

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    // Still set only if AwakeAfterLoad did not hand the sound to the sound manager, in which case
    // the clip owns it and must free it.
    if (m_PendingSound)
        VELMO_DELETE(m_PendingSound, kMemAudio);
    if (m_LegacyData)
        VELMO_DELETE(m_LegacyData, kMemAudio);
}

AudioClipLegacyData& AudioClip::Legacy()
{
    // Creates the record as a side effect, so queries test m_LegacyData directly: calling this
    // from one would turn a resource clip into one that answers as run-time fed.
    if (!m_LegacyData)
        m_LegacyData = VELMO_NEW(AudioClipLegacyData, kMemAudio);
    return *m_LegacyData;
}

bool AudioClip::IsScriptCreated() const
{
    return m_LegacyData && m_LegacyData->scriptCreated;
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    // The order of these calls and the two Align steps after the flags define the stored layout,
    // so moving, adding or dropping one changes what existing data is read as.
    Super::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
}

void AudioClip::AwakeOnLoadingThread()
{
    // Kit sounds are made on the main thread here: the kit's calls belong to it.
}

void AudioClip::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    SampleClip::AwakeAfterLoad(mode);
    if (!AudioEnabled())
        return;
    // A sound prepared earlier takes precedence over making a new one. The sound manager takes it
    // over, and the pointer is cleared so that the destructor does not delete it as well.
    if ((mode & 1) && m_PendingSound)
    {
        m_Sound = GetSoundManager()->IntegrateFMODSound(m_PendingSound, m_Resource, IsStreamed() ? kSoundFlagSingleChannel : 0u,
                                                        m_SubsoundIndex, SoundHandle::kLoadingFSB);
        m_PendingSound = nullptr;
        return;
    }
    // Streams are left until they are first played, when CreateChannel makes them.
    if (m_PreloadAudioData && !IsStreamed())
        RecreateSound();
}

bool AudioClip::RecreateSound()
{
    if (!AudioEnabled())
        return false;
    // The old sound is let go before the new one is made, so a failure leaves the clip with no
    // sound rather than with a stale one.
    ReleaseSound();
    SoundHandle made = CreateSound();
    // The resource and script routes fill m_Sound in place and return it, so the assignment
    // matters for external sounds alone.
    if (m_Sound != made)
        m_Sound = made;
    if (m_Sound.IsNull())
        return false;
    // Only success is recorded here; a caller that needs the failed state sets it to 3 itself.
    if (m_LegacyData)
        m_LegacyData->state = 0;
    return true;
}

void AudioClip::ReloadFromDisk()
{
    // A clip fed at run time has no resource to read again, so its sound is rebuilt from the
    // legacy record instead.
    if (!m_LegacyData || (!m_LegacyData->externalSource && !m_LegacyData->scriptCreated))
    {
        SampleClip::ReloadFromDisk();
        return;
    }
    m_ModifiedNode.Unlink();
    // A download still short of its bytes waits for them (IsReadyToPlay).
    if (!RecreateSound())
        m_LegacyData->state = 3;
}

SoundHandle AudioClip::CreateSound()
{
    if (!AudioEnabled())
        return SoundHandle();
    if (!m_LegacyData || (!m_LegacyData->externalSource && !m_LegacyData->scriptCreated))
    {
        MakeResourceHandle();
        return m_Sound;
    }
    // Script creation wins if a clip has been set up both ways.
    if (!m_LegacyData->scriptCreated)
        return CreateExternalSound();
    const AudioClipLegacyData& legacy = *m_LegacyData;
    const unsigned mode = legacy.streamFlag ? 0x4D2u : 0x552u;
    AudioKit::SoundOpenInfo info{};
    info.recordSize = 216;
    info.typeHint = legacy.soundType;
    info.sampleFormat = legacy.soundFormat;
    info.sampleRate = m_Frequency;
    info.channelCount = m_Channels;
    // Length in bytes, at 4 bytes per float sample: 44100 stereo frames give 2 * 4 * 44100 =
    // 352800. The size check in SetupScriptCreated keeps the product within 32 bits.
    info.length = unsigned(m_Channels) * 4u * unsigned(legacy.lengthFrames);
    // The kit pulls samples through these two callbacks. Passing this clip along with the sound is
    // what lets them find it again through ClipOfKitSound.
    info.readPCM = &AudioClip::ScriptPCMReadCallback;
    info.seekPCM = &AudioClip::ScriptPCMSetPositionCallback;
    AUDIO_KIT_REPORT(kAudioClipFile, GetSoundManager()->CreateSoundInternal(GetName(), mode, &info, m_Sound, 0, this),
                     "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)");
    return m_Sound;
}

SoundHandle AudioClip::CreateExternalSound()
{
    const AudioClipLegacyData& legacy = *m_LegacyData;
    // Used without a null check because CreateSound has already asked AudioEnabled.
    AudioManager* manager = GetAudioManagerPtr();
    SoundHandle::Instance* instance = nullptr;
    if (legacy.download)
    {
        // A sample needs every byte; a stream starts on what has arrived.
        if (!legacy.stream && !legacy.download->IsDone())
            return SoundHandle();
        instance = manager->CreateStreamFromURLData(legacy.download, legacy.soundType, legacy.soundFormat, m_Frequency, m_Channels,
                                                    legacy.stream, legacy.compressed, this);
    }
    else if (legacy.movieSource)
        instance = manager->CreateMovieSound(this);
    else
        return m_Sound;
    // A null handle here, as for an unfinished download, is not final: IsReadyToPlay tries again
    // on later calls.
    if (!instance)
        return SoundHandle();
    return GetSoundManager()->GetHandleFromFMODSound(instance, 0, this);
}

bool AudioClip::SetupFromURLData(URLDownloadData* download, const char* url, void* movieSource, bool stream, bool compressed,
                                 int audioType)
{
    AudioClipLegacyData& legacy = Legacy();
    if (download)
    {
        const core::string address = url ? url : "";
        // A type given by the caller wins; with 0 it comes from the file extension, so an address
        // ending in "song.ogg" gives 14. Both checks that can refuse the download come before the
        // record takes it on.
        const int type = audioType != 0 ? audioType : GetAudioTypeFromExtension(GetPathExtension(GetPathLastComponent(address)).c_str());
        if (type == 0)
        {
            LogMessage(FormatString("Unable to determine the audio type from the URL (%s) . Please specify the type.", address.c_str()).c_str(), 0,
                       kAudioClipFile, __LINE__, kLogModeError, GetInstanceID(), 0, nullptr);
            return false;
        }
        if (stream && IsTrackerType(type))
        {
            LogMessage("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.", 0,
                       kAudioClipFile, __LINE__, kLogModeError, GetInstanceID(), 0, nullptr);
            return false;
        }
        legacy.soundType = type;
        // The new reference is taken before the old one is dropped; if the same download is set
        // twice, the other order could free it in between.
        download->AddRef();
        ReleaseDownload(legacy);
        legacy.download = download;
        legacy.externalSource = true;
        legacy.stream = stream;
        legacy.compressed = compressed;
        {
            std::lock_guard<std::mutex> lock(LegacyQueueMutex());
            legacy.queue.reserve(65536);
        }
        // The result is ignored on purpose of the return value: a download still short of its
        // bytes counts as set up, and IsReadyToPlay makes its sound later.
        RecreateSound();
    }
    // Stored even when null, so setting up a download also forgets an earlier movie source.
    legacy.movieSource = movieSource;
    if (movieSource)
    {
        legacy.externalSource = true;
        // CreateExternalSound prefers a download to a movie, so one left over here would hide the
        // movie.
        ReleaseDownload(legacy);
        m_Frequency = 22050;
        m_Channels = 1;
        m_BitsPerSample = 16;
        legacy.soundType = AudioKit::kSoundTypeRaw;
        legacy.soundFormat = AudioKit::kFormatPCM16;
        // Reset before the attempt, since RecreateSound changes the state on success alone.
        legacy.state = 3;
        RecreateSound();
    }
    return true;
}

bool AudioClip::HasDownload() const
{
    return m_LegacyData && m_LegacyData->download;
}

bool AudioClip::SetupScriptCreated(int lengthFrames, int channels, int frequency, bool stream)
{
    if (lengthFrames <= 0 || channels <= 0 || channels > 8 || frequency <= 0)
    {
        LogMessage(FormatString("An AudioClip made by a script needs a length, 1 to 8 channels and a frequency above 0 (given %d frames, "
                                "%d channels, %d Hz).",
                                lengthFrames, channels, frequency)
                       .c_str(),
                   0, kAudioClipFile, __LINE__, kLogModeError, GetInstanceID(), 0, nullptr);
        return false;
    }
    // Multiplied in 64 bits so that the product cannot wrap before the test. With two channels
    // 536870911 frames need 4294967288 bytes and pass; one frame more needs 4294967296 and is
    // refused.
    if (uint64_t(lengthFrames) * uint64_t(channels) * 4u > 0xFFFFFFFFull)
    {
        LogMessage("An AudioClip made by a script holds at most 4 GB of samples.", 0, kAudioClipFile, __LINE__, kLogModeError, GetInstanceID(), 0,
                   nullptr);
        return false;
    }
    // From here to the load type, everything CreateSound and the callbacks read is filled in
    // before RecreateSound makes the sound.
    AudioClipLegacyData& legacy = Legacy();
    legacy.scriptCreated = true;
    legacy.lengthFrames = lengthFrames;
    legacy.streamFlag = stream;
    legacy.soundType = AudioKit::kSoundTypeUser;
    legacy.soundFormat = AudioKit::kFormatPCMFloat;
    legacy.domain = ScriptingGetDomain();
    if (const AudioModuleScriptingClasses* classes = GetAudioModuleScriptingClasses())
    {
        legacy.readMethod = classes->audioClip_InvokePCMReaderCallback_Internal;
        legacy.setPositionMethod = classes->audioClip_InvokePCMSetPositionCallback_Internal;
    }
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 32;
    // Divides as double to keep the fraction: 66150 frames at 44100 Hz last 1.5 s.
    m_Length = float(double(lengthFrames) / frequency);
    m_LoadType = stream ? kAudioLoadStreaming : kAudioLoadDecompressOnLoad;
    // With audio disabled no sound can be made, yet the clip itself is set up, so that counts as
    // success.
    return RecreateSound() || !AudioEnabled();
}

float AudioClip::GetLength() const
{
    if (!AudioEnabled() || !m_LegacyData)
        return m_Length;
    // A movie source has no known length and reports 0; other run-time clips ask the kit, where
    // 1500 ms becomes 1.5 s, and fall back to the stored length if it gives none.
    if (m_LegacyData->movieSource)
        return 0.0f;
    AudioKit::Sound* sound = m_Sound.IsNull() ? nullptr : m_Sound->GetKitSound();
    unsigned ms = 0;
    if (sound && sound->GetLength(&ms, AudioKit::kTimeUnitMS) == AudioKit::kOK)
        return float(ms) * 0.001f;
    return m_Length;
}

int AudioClip::GetFrequency() const
{
    // Clips without a legacy record, or without a sound yet, skip the kit and use the stored
    // frequency.
    AudioKit::Sound* sound = m_LegacyData && !m_Sound.IsNull() ? m_Sound->GetKitSound() : nullptr;
    float frequency = 0.0f;
    if (sound && sound->GetDefaults(&frequency, nullptr, nullptr, nullptr) == AudioKit::kOK)
        return int(frequency);
    return m_Frequency;
}

bool AudioClip::IsReadyToPlay()
{
    if (!m_LegacyData)
        return GetLoadState() == SoundHandle::kLoaded;
    AudioClipLegacyData& legacy = *m_LegacyData;
    // Nothing to wait for: there is no outside source, a script supplies the samples on demand, or
    // the sound has already been made.
    if ((!legacy.download && !legacy.movieSource) || legacy.scriptCreated || legacy.state == 0)
        return true;
    // A download that was not complete when the clip was set up: its sound
    // is made once the bytes are all there.
    RecreateSound();
    legacy.state = m_Sound.IsNull() ? 3 : 0;
    return legacy.state == 0;
}

int AudioClip::GetScriptLoadState()
{
    // Such a clip reports just 2 or 0, neither loading nor failed. Asking is not passive, as
    // IsReadyToPlay may make the sound.
    if (m_LegacyData)
        return IsReadyToPlay() ? 2 : 0;
    return SampleClip::GetScriptLoadState();
}

void AudioClip::QueueAudioData(const void* bytes, size_t count)
{
    AudioClipLegacyData& legacy = Legacy();
    std::lock_guard<std::mutex> lock(LegacyQueueMutex());
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    // The bytes are copied, so the caller may reuse its buffer once this returns.
    legacy.queue.insert(legacy.queue.end(), b, b + count);
}

bool AudioClip::GetQueuedAudioData(void** destination, unsigned count)
{
    if (!AudioEnabled())
        return false;
    if (!m_LegacyData)
    {
        LogMessage(FormatString(kNotLegacy, "bool AudioClip::GetQueuedAudioData(void **, unsigned int)").c_str(), 0, kAudioClipFile, __LINE__,
                   kLogModeError, GetInstanceID(), 0, nullptr);
        return false;
    }
    std::lock_guard<std::mutex> lock(LegacyQueueMutex());
    dynamic_array<uint8_t>& queue = m_LegacyData->queue;
    // All or nothing: with 1000 bytes queued a request for 1024 fails and leaves them in place for
    // the next attempt.
    if (!destination || !*destination || queue.size() < count)
        return false;
    std::memcpy(*destination, queue.data(), count);
    // Drops what was just copied: reading 512 of 1500 bytes leaves 988, and the next read starts
    // at the first of those.
    queue.erase(queue.begin(), queue.begin() + count);
    return true;
}

namespace
{
// The clip behind a kit sound's user data, or null.
AudioClip* ClipOfKitSound(AudioKit::Sound* sound)
{
    void* userData = nullptr;
    if (!sound || sound->GetUserData(&userData) != AudioKit::kOK || !userData)
        return nullptr;
    // The tag picks the sound instance out of the user data, and the cast then yields null if the
    // instance's clip is not an AudioClip.
    SoundHandle::Instance* instance = static_cast<SoundHandle::Instance*>(SoundUserDataOwner(userData, SoundInstanceUserDataTag()));
    return instance ? dynamic_cast<AudioClip*>(instance->GetClip()) : nullptr;
}

// The clip's legacy data, or null after logging that it has none.
AudioClipLegacyData* LegacyOf(AudioClip* clip, AudioClipLegacyData* data, const char* signature)
{
    if (!data)
        LogMessage(FormatString(kNotLegacy, signature).c_str(), 0, kAudioClipFile, __LINE__, kLogModeError, clip->GetInstanceID(), 0, nullptr);
    return data;
}

// Calls one of the clip's managed entry points with the thread attached.
void InvokeOnClip(AudioClip* clip, ScriptingMethodPtr method, ScriptingArrayPtr array, int position, bool* threw)
{
    *threw = true;
    ScriptingObjectPtr managed = GetOrCreateManagedWrapper(clip);
    // The flag was set to true at the start, so a missing wrapper or method counts as a failed
    // call.
    if (!managed || !method)
        return;
    // The array selects the argument: if there is one it is passed and position is ignored,
    // otherwise position is passed.
    ScriptingInvocation invocation(managed, method);
    if (array)
        invocation.AddArray(array);
    else
        invocation.AddInt(position);
    invocation.logContext = clip->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception, false);
    *threw = exception != nullptr;
}
} // namespace

AudioKit::Result AudioClip::moviepcmread(AudioKit::Sound* sound, void* data, unsigned dataLength)
{
    AudioClip* clip = ClipOfKitSound(sound);
    if (!clip)
        return AudioKit::kErrFileNotFound;
    if (!LegacyOf(clip, clip->m_LegacyData, "static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int)"))
        return AudioKit::kErrFileNotFound;
    // Too few queued bytes give the kit a not-ready result rather than a partly filled buffer.
    return clip->GetQueuedAudioData(&data, dataLength) ? AudioKit::kOK : AudioKit::kErrNotReady;
}

AudioKit::Result AudioClip::ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, unsigned dataLength)
{
    AudioClip* clip = ClipOfKitSound(sound);
    if (!clip)
        return AudioKit::kErrFileEOF;
    AudioClipLegacyData* legacy =
        LegacyOf(clip, clip->m_LegacyData, "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
    AudioManager* manager = GetAudioManagerPtr();
    if (!legacy || !manager)
        return AudioKit::kErrFileEOF;
    // The array holds whole floats: a byte count that is no multiple of 4
    // leaves its last bytes silent rather than read past the array.
    const unsigned floats = dataLength / 4;
    // For a request of 10 bytes the script fills 2 floats, 8 bytes are copied and the last 2 are
    // set to zero.
    const size_t copied = size_t(floats) * 4;
    bool threw = true;
    // Kit threads must join the clip's domain before touching managed objects. Nothing between
    // Enter and Leave may return early, or the pair would go out of balance.
    ScriptingThreadAttachScope::Enter(legacy->domain);
    {
        AudioScriptBufferCache& cache = manager->GetScriptBufferCache();
        // Held until the samples have been copied out, because the borrowed array belongs to a
        // cache shared between readers.
        std::lock_guard<std::recursive_mutex> lock(cache.readerMutex);
        ScriptingArrayPtr array = cache.BorrowReaderArray(floats);
        if (array)
        {
            float* samples = static_cast<float*>(ScriptingArrayElementPtr(array, 0, sizeof(float)));
            // Clears what an earlier borrower may have left, so samples the script does not write
            // come out silent.
            std::fill(samples, samples + floats, 0.0f);
            InvokeOnClip(clip, legacy->readMethod, array, 0, &threw);
            if (!threw)
                std::memcpy(data, samples, copied);
        }
    }
    ScriptingThreadAttachScope::Leave();
    // Also covers the case of no array, since the flag starts as true. The kit is still told the
    // read went well, so a failing script gives silence instead of an error.
    if (threw)
        std::memset(data, 0, dataLength);
    else if (dataLength > copied)
        std::memset(static_cast<uint8_t*>(data) + copied, 0, dataLength - copied);
    return AudioKit::kOK;
}

AudioKit::Result AudioClip::ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int, unsigned position, unsigned)
{
    AudioClip* clip = ClipOfKitSound(sound);
    if (!clip)
        return AudioKit::kErrFileCouldNotSeek;
    AudioClipLegacyData* legacy = LegacyOf(
        clip, clip->m_LegacyData,
        "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, FMOD_TIMEUNIT)");
    if (!legacy)
        return AudioKit::kErrFileCouldNotSeek;
    bool threw = false;
    ScriptingThreadAttachScope::Enter(legacy->domain);
    // The null array makes InvokeOnClip pass the position. An exception in the script is not
    // reported to the kit as a failed seek.
    InvokeOnClip(clip, legacy->setPositionMethod, nullptr, int(position), &threw);
    ScriptingThreadAttachScope::Leave();
    return AudioKit::kOK;
}

void AudioClip::CleanupBeforeDestroy()
{
    ReleaseSound();
    if (m_LegacyData)
    {
        // ReleaseSound unloads a resource's instances only: those of a clip
        // fed at run time go too, or its sources would play on without it.
        if (AudioEnabled())
            GetSoundManager()->UnloadClip(this);
        // The movie source is merely forgotten, as the clip does not own it, whereas the
        // download's counted reference is given back. The record itself lives on until the
        // destructor.
        m_LegacyData->movieSource = nullptr;
        ReleaseDownload(*m_LegacyData);
    }
    SampleClip::CleanupBeforeDestroy();
}

int AudioClip::GetAudioTypeFromExtension(const char* extension)
{
    if (!extension)
        return 0;
    char lower[8] = {};
    size_t n = std::strlen(extension);
    // Refusing 8 or more characters keeps room for the terminating zero that the comparison below
    // needs.
    if (n >= sizeof(lower))
        return 0;
    for (size_t i = 0; i < n; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(extension[i])));
    struct Entry
    {
        const char* ext;
        int type;
    };
    static const Entry kTypes[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20},
                                   {"it", 10},  {"xm", 21},  {"s3m", 17}, {"mod", 12}};
    // The match ignores case and expects no leading dot: "MP3" becomes "mp3" and gives 13, while
    // ".mp3" gives 0, which SetupFromURLData takes as undetermined.
    for (const Entry& e : kTypes)
        if (std::strcmp(lower, e.ext) == 0)
            return e.type;
    return 0;
}

IMPLEMENT_OBJECT_SERIALIZE(SampleClip);
IMPLEMENT_OBJECT_SERIALIZE(AudioClip);

void RegisterAudioClipClasses()
{
    // The base class is registered before the class that derives from it.
    SampleClip::RegisterClass();
    AudioClip::RegisterClass();
}
