#include "Modules/Audio/Public/AudioClip.h"

#include <cctype>
#include <cstring>

#include "Modules/Audio/Public/AudioKitReport.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/LogAssert.h"

TypeRecord SampleClip::s_TypeRecord;
TypeRecord AudioClip::s_TypeRecord;

namespace
{
const char kFile[] = "Modules/Audio/Public/AudioClip";

bool AudioEnabled()
{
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
    m_WeakData = VELMO_NEW(WeakPtr<SampleClip>::SharedData, kMemAudio, this, kMemAudio);
}

SampleClip::~SampleClip()
{
    m_Sound.Release();
    if (m_WeakData)
    {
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
    Super::Transfer(transfer);
}

unsigned SampleClip::GetKitMode() const
{
    unsigned mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8) ? 0x32u : 0x52u;
    if (m_IsTrackerFormat)
    {
        mode |= AudioKit::kModeAccurateTime;
        if (m_LoadInBackground)
            LogMessage("At present background loading of tracked music files is not supported and will therefore block the system. "
                       "Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
                       0, kFile, __LINE__, kLogModeError, GetInstanceID(), 0, nullptr);
    }
    else if (m_LoadInBackground)
        mode |= AudioKit::kModeNonBlocking;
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
    if (m_IsTrackerFormat && m_LoadType == kAudioLoadCompressedInMemory)
        return true;
    return (GetKitMode() & AudioKit::kModeCreateStream) != 0;
}

void SampleClip::MakeResourceHandle()
{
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
    if (m_LoadFailed)
        return false;
    MakeResourceHandle();
    if (!m_PreloadAudioData)
        GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (!AudioEnabled())
        return true;
    SoundHandle::LoadState state = m_Sound.GetLoadState();
    if (!m_Sound.IsNull() && state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        LogMessage("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be "
                   "doing too many dynamic load/unload operations which will negatively affect performance.",
                   0, kFile, __LINE__, kLogModeWarning, GetInstanceID(), 0, nullptr);
    GetSoundManager()->UnloadClip(this);
    if (m_PreloadAudioData)
        GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

SoundHandle::LoadState SampleClip::GetLoadState() const
{
    if (!AudioEnabled())
        return SoundHandle::kUnloaded;
    if (m_LoadFailed && m_Sound.IsNull())
        return SoundHandle::kFailed;
    return m_Sound.GetLoadState();
}

int SampleClip::GetScriptLoadState() const
{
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
    if (m_Sound.IsNull() && !m_LoadFailed)
        MakeResourceHandle();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startTime != 0 && channel->GetFMODChannel())
        AUDIO_KIT_REPORT(kFile, channel->setDelay(AudioKit::kDelayDSPClockStart, uint32_t(startTime >> 32), uint32_t(startTime)),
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
    m_Sound.Release();
    if (AudioEnabled() && !m_Resource.m_Source.empty())
        GetSoundManager()->UnloadClip(this);
}

void SampleClip::ReleaseHandleIfSame(const SoundHandle& handle)
{
    if (m_Sound == handle)
        m_Sound.Release();
}

void SampleClip::ReloadFromDisk()
{
    // The stored fields are what was read from the file: the sound is made again from them.
    m_ModifiedNode.Unlink();
    ReleaseSound();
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
    if (m_PendingSound)
        VELMO_DELETE(m_PendingSound, kMemAudio);
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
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
    if ((mode & 1) && m_PendingSound)
    {
        m_Sound = GetSoundManager()->IntegrateFMODSound(m_PendingSound, m_Resource, IsStreamed() ? kSoundFlagSingleChannel : 0u,
                                                        m_SubsoundIndex, SoundHandle::kLoadingFSB);
        m_PendingSound = nullptr;
        return;
    }
    if (m_PreloadAudioData && !IsStreamed())
        RecreateSound();
}

bool AudioClip::RecreateSound()
{
    if (!AudioEnabled())
        return false;
    ReleaseSound();
    MakeResourceHandle();
    return !m_Sound.IsNull();
}

void AudioClip::CleanupBeforeDestroy()
{
    ReleaseSound();
    SampleClip::CleanupBeforeDestroy();
}

int AudioClip::GetAudioTypeFromExtension(const char* extension)
{
    if (!extension)
        return 0;
    char lower[8] = {};
    size_t n = std::strlen(extension);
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
    for (const Entry& e : kTypes)
        if (std::strcmp(lower, e.ext) == 0)
            return e.type;
    return 0;
}

IMPLEMENT_OBJECT_SERIALIZE(SampleClip);
IMPLEMENT_OBJECT_SERIALIZE(AudioClip);

void RegisterAudioClipClasses()
{
    SampleClip::RegisterClass();
    AudioClip::RegisterClass();
}
