/*
 * Runs the engine's side of the audio kit: it creates and configures the kit system, lends it the
 * engine's memory and file functions, and rebuilds what depends on it when settings or the output
 * device change. Loading the manager leads to start-up, which fixes the output format before the
 * kit's Init and then builds the master DSP and the channel groups. Once a frame, Update brings
 * mixers, scheduled sources, listeners and playing sources up to date before the kit, then carries
 * out a requested reset. A rebuild lets go of sources, groups and clips before closing the system,
 * then starts it again and restores them. Time spent paused is kept in DSP ticks, so that
 * scheduled start times can be moved by it.
 */
#include "Modules/Audio/Public/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioKitReport.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioScriptBindings.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/URLDownloadData.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Files/DataFolders.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/Utilities/Argv.h"

TypeRecord AudioManager::s_TypeRecord;

namespace
{
const char kAudioManagerFile[] = "Modules/Audio/Public/AudioManager";

// The master DSP adds to the tick as it mixes, while Update refreshes the rate and the flags. The
// DSP holds the address of this object as its owner data, so it has static storage and outlasts a
// rebuild of the kit.
DSPClockState g_DSPClockState;
OutputRecorderState g_OutputRecorderState;

// The internal output recorder: one driver of its own name; started, it
// keeps the output's rate and channels and takes its blocks as floats.
const char kRecorderName[] = "VelmoAudioRenderer";

AudioKit::Result RecorderDriverCount(AudioKit::OutputState*, int* count)
{
    *count = 1;
    return AudioKit::kOK;
}

AudioKit::Result RecorderDriverName(AudioKit::OutputState*, int, char* name, int nameLength)
{
    // The copy is cut to the caller's length and stays terminated; without a buffer the name is
    // skipped and the call still succeeds.
    if (name && nameLength > 0)
        std::snprintf(name, size_t(nameLength), "%s", kRecorderName);
    return AudioKit::kOK;
}

// The cast holds as long as recorderData points at an OutputRecorderState, the type
// InitAudioSystem registers as the recorder's userData.
AudioKit::Result RecorderInit(AudioKit::OutputState* state, int, int sampleRate, int channels, int* format)
{
    OutputRecorderState* recorded = static_cast<OutputRecorderState*>(state->recorderData);
    recorded->initialized = true;
    recorded->sampleRate = sampleRate;
    recorded->channels = channels;
    *format = AudioKit::kFormatPCMFloat;
    return AudioKit::kOK;
}

// The master DSP, a native effect of the host's own, counts the frames the
// mixer has processed on the clock it is given as owner data.
int MasterDSPProcess(EffectInstanceState* state, float* in, float* out, unsigned length, int inChannels, int outChannels)
{
    // The length is in frames, so the channel count does not change the clock's pace: a block of
    // 1024 frames adds 1024 whether it is mono or stereo. Without owner data the block goes
    // uncounted.
    if (DSPClockState* clock = static_cast<DSPClockState*>(state->ownerData))
        clock->dspTick += length;
    // The smaller channel count bounds the copy, so neither buffer is overrun. With equal counts
    // the sound passes unchanged: 1024 stereo frames are 1024 * 2 * 4 = 8192 bytes.
    std::memcpy(out, in, size_t(length) * size_t(std::min(inChannels, outChannels)) * sizeof(float));
    return 0;
}

NativeEffectDescription MasterDSPDescription()
{
    NativeEffectDescription d;
    std::snprintf(d.name, sizeof(d.name), "MasterDSP");
    d.process = &MasterDSPProcess;
    return d;
}

// Kit memory goes to the engine allocator under the label its type picks.
MemLabelId LabelForKitMemory(unsigned type)
{
    // The cases see just the low 16 bits, so a type of 0x10002 is labelled like 2. Values are
    // compared whole and not bit by bit: 3 matches no case and takes the default label.
    switch (type & 0xFFFF)
    {
    case 1:
    case 2: return kMemFMODStream;
    case 4: return kMemFMODSample;
    case 8: return kMemFMODExtraDSP;
    default: return kMemFMOD;
    }
}
void* KitAlloc(unsigned size, unsigned type)
{
    // When memory runs out the kit gets a null pointer back, as the option asks, and can turn it
    // into an error of its own.
    return AllocateWithLabel(size, 16, LabelForKitMemory(type), kAllocateOptionReturnNullIfOutOfMemory, kAudioManagerFile, __LINE__);
}
void* KitRealloc(void* ptr, unsigned size, unsigned type)
{
    return ReallocateWithLabel(ptr, size, 16, LabelForKitMemory(type), kAllocateOptionNone, kAudioManagerFile, __LINE__);
}
void KitFree(void* ptr, unsigned type)
{
    // The label is worked out again from the type, so a block is freed under the label it was
    // allocated with as long as the kit passes the same type both times.
    FreeWithLabel(ptr, LabelForKitMemory(type));
}

// Kit files go through the engine's file accessors.
AudioKit::Result KitFileOpen(const char* name, int, unsigned* size, void** handle, void**)
{
    // The size and the handle are written without a further test below, so null ones are refused
    // before a file is opened.
    if (!name || !size || !handle)
        return AudioKit::kErrInvalidParam;
    FileAccessor* accessor = VELMO_NEW(FileAccessor, kMemAudio);
    if (!accessor)
        return AudioKit::kErrMemory;
    // A clip's resource names a file beside the serialized files: a relative
    // name not found as it is is looked for in the data folder.
    bool opened = accessor->Open(name, kFileRead);
    // The accessor that failed is replaced by a new one for the second try. An absolute name, or a
    // name opened before the file system exists, gets just the first try.
    if (!opened && GetFileSystem() && !GetFileSystem()->IsAbsolutePath(name))
    {
        VELMO_DELETE(accessor, kMemAudio);
        accessor = VELMO_NEW(FileAccessor, kMemAudio);
        opened = accessor->Open(JoinPath(GetDataFolderPath(), core::string(name)).c_str(), kFileRead);
    }
    if (!opened)
    {
        VELMO_DELETE(accessor, kMemAudio);
        return AudioKit::kErrFileNotFound;
    }
    // The kit's size is 32 bits wide. A larger file is reported at the limit, because plain
    // truncation would turn 5 GiB (5368709120 bytes) into 1073741824.
    uint64_t bytes = accessor->Size();
    *size = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(bytes);
    *handle = accessor;
    return AudioKit::kOK;
}
AudioKit::Result KitFileClose(void* handle, void*)
{
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    if (!accessor)
        return AudioKit::kErrFileBad;
    // The handle is the accessor KitFileOpen allocated, and this is where it is given back. It is
    // deleted even when Close fails, so the handle is dead after this call whatever the result.
    bool closed = accessor->Close();
    VELMO_DELETE(accessor, kMemAudio);
    return closed ? AudioKit::kOK : AudioKit::kErrFileBad;
}
AudioKit::Result KitFileRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void*)
{
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    if (!accessor)
        return AudioKit::kErrInternal;
    uint64_t read = 0;
    if (!accessor->Read(size, buffer, &read))
        return AudioKit::kErrFileBad;
    if (bytesRead)
        *bytesRead = static_cast<unsigned>(read);
    // A short read counts as end of file, but the bytes it did get are in the buffer and counted:
    // asking for 4096 with 1000 left gives 1000 bytes and kErrFileEOF.
    return read < size ? AudioKit::kErrFileEOF : AudioKit::kOK;
}
AudioKit::Result KitFileSeek(void* handle, unsigned position, void*)
{
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    if (!accessor)
        return AudioKit::kErrInternal;
    return accessor->Seek(position, kFileSeekBegin) ? AudioKit::kOK : AudioKit::kErrFileBad;
}

// A start time in DSP ticks; one past the clock's range (a script's huge
// delay) is never reached rather than wrapping into an early start.
uint64_t StartTick(double ticks)
{
    // The test is written as a negation so that NaN is caught too; it would slip past "ticks <=
    // 0.0" and reach the cast, whose result is then undefined.
    if (!(ticks > 0.0))
        return 0;
    // The literal is 2^64, the first double above the range of uint64_t; converting it or a larger
    // value is undefined. Near the limit doubles lie 2048 apart, so the largest one below it still
    // converts exactly.
    if (ticks >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(ticks);
}

bool AllZero(const AudioKit::Guid& g)
{
    for (uint8_t b : g.data)
        if (b)
            return false;
    return true;
}

} // namespace

DSPClockState& GetDSPClockState()
{
    return g_DSPClockState;
}

const OutputRecorderState& GetOutputRecorderState()
{
    return g_OutputRecorderState;
}

void AudioManager::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AudioManager>("AudioManager", "", 11, kTypeIsSealed);
    desc.init.module = "Audio";
    GetTypeRegistry().RegisterType(desc);
}

void RegisterAudioManagerClass()
{
    AudioManager::RegisterClass();
}

AudioManager* GetAudioManagerPtr()
{
    return dynamic_pptr_cast<AudioManager>(GetGameManager(kAudioManager));
}

SoundManager* GetSoundManager()
{
    // Null while there is no manager, so callers test the result, as CreateMovieSound and
    // CreateStreamFromURLData do.
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetSoundManager() : nullptr;
}

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The arrays lent to scripts belong to the script runtime of their day:
    // each start of it gets new ones, sized for the kit as it is then.
    GetScriptManagerStartedCallbacks().Register(&AudioManager::RefreshScriptBufferCache, this);
}

AudioManager::~AudioManager()
{
    // The callback list holds a raw pointer to this object, so the entry has to go before the
    // object does. CleanupBeforeDestroy removes the same entry earlier when it runs.
    GetScriptManagerStartedCallbacks().Unregister(&AudioManager::RefreshScriptBufferCache, this);
}

void AudioManager::RefreshScriptBufferCache(const void* manager)
{
    // The pointer is the one the constructor registered, which was not const; that is why casting
    // the const away is allowed.
    AudioManager* self = const_cast<AudioManager*>(static_cast<const AudioManager*>(manager));
    // A cache that exists is refreshed in place and not replaced, so references given out by
    // GetScriptBufferCache stay good when the script runtime starts again.
    if (self->m_ScriptBufferCache)
        self->m_ScriptBufferCache->Refresh();
    else if (self->m_System && !self->m_DisableAudio)
        self->GetScriptBufferCache(); // before the kit starts, its first user makes it

}

AudioScriptBufferCache& AudioManager::GetScriptBufferCache()
{
    // The first caller makes the cache, and it is refreshed at once so that this caller finds it
    // ready for use. The reference is good until CleanupBeforeDestroy drops the cache.
    if (!m_ScriptBufferCache)
    {
        m_ScriptBufferCache.reset(new AudioScriptBufferCache());
        m_ScriptBufferCache->Refresh();
    }
    return *m_ScriptBufferCache;
}

SoundHandle::Instance* AudioManager::CreateMovieSound(SampleClip* clip)
{
    SoundManager* sounds = GetSoundManager();
    if (!m_System || !sounds)
        return nullptr;
    AudioKit::SoundOpenInfo info{};
    info.recordSize = 216;
    info.length = 0xFFFFFFFFu; // as long as the movie runs
    info.channelCount = 1;
    info.sampleRate = 22050;
    info.sampleFormat = AudioKit::kFormatPCM16;
    // One block of 4096 frames lasts about 0.19 s at 22050 Hz and takes 8192 bytes as 16-bit mono.
    info.decodeBlockFrames = 4096;
    info.readPCM = &AudioClip::moviepcmread;
    // User-fed stream, software, 3D, loop off, tags skipped.
    const unsigned mode = 0x20004D1u;
    SoundHandle::Instance* instance = nullptr;
    const AudioKit::Result r = sounds->CreateSoundInstance(nullptr, mode, clip, 0, 0, &info, &instance);
    // The caller sees just a null, so the text and the code of the failure are kept in the
    // manager. A missing system or sound manager returns earlier and leaves the last error as it
    // was.
    if (r != AudioKit::kOK)
    {
        m_LastKitError = AudioKit::ErrorText(r);
        m_LastKitErrorCode = r;
        return nullptr;
    }
    return instance;
}

SoundHandle::Instance* AudioManager::CreateStreamFromURLData(URLDownloadData* download, int soundType, int soundFormat, int frequency,
                                                            int channels, bool stream, bool compressed, SampleClip* clip)
{
    SoundManager* sounds = GetSoundManager();
    if (!m_System || !sounds || !download)
        return nullptr;
    AudioKit::SoundOpenInfo info{};
    info.recordSize = 216;
    info.channelCount = channels;
    info.sampleRate = frequency;
    info.sampleFormat = soundFormat;
    info.decodeBlockFrames = 0x4000;
    info.typeHint = soundType;
    // These four callbacks stand in for KitFileOpen and its companions for this one sound, so its
    // bytes come from the download and not from a file.
    info.openFile = &URLDownloadStream::Open;
    info.closeFile = &URLDownloadStream::Close;
    info.readFile = &URLDownloadStream::Read;
    info.seekFile = &URLDownloadStream::Seek;
    // Software, 3D, loop off; MPEG searches its frames, the rest skip tags.
    unsigned mode = soundType == AudioKit::kSoundTypeMPEG ? 0x8051u : 0x2000051u;
    // Streaming wins over compression: with both flags set the sound is opened as a stream.
    mode |= stream ? unsigned(AudioKit::kModeCreateStream)
                   : compressed ? unsigned(AudioKit::kModeCreateCompressedSample) : unsigned(AudioKit::kModeCreateSample);
    // Raw data has no header to read a format from, so the channel count, rate and sample format
    // filled in above have to describe it.
    if (soundType == AudioKit::kSoundTypeRaw)
        mode |= AudioKit::kModeOpenRaw;
    SoundHandle::Instance* instance = nullptr;
    // The kit hands the name to the open callback: here it is the download.
    const AudioKit::Result r =
        sounds->CreateSoundInstance(reinterpret_cast<const char*>(download), mode, clip, 0, 0, &info, &instance);
    if (r != AudioKit::kOK)
    {
        m_LastKitError = AudioKit::ErrorText(r);
        m_LastKitErrorCode = r;
        return nullptr;
    }
    return instance;
}

// The strings are the names the fields are stored under, spaces included, and the order of the
// calls with their Align steps sets the layout of the data. Changing either makes settings already
// saved unreadable or puts them in the wrong field. The strings and the flags at the end have
// lengths that need not fill a whole word, hence the Align calls after them.
template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_Settings.speakerMode, "Default Speaker Mode");
    transfer.Transfer(m_Settings.sampleRate, "m_SampleRate");
    transfer.Transfer(m_Settings.dspBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_Settings.virtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_Settings.realVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioManager);

void AudioManager::Reset()
{
    GlobalGameManager::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    // The running kit is not touched here. AwakeAfterLoad compares these settings with the active
    // ones and rebuilds the system if they differ.
    m_Settings = Settings();
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_PreferredDriverGUID = AudioKit::Guid{};
    m_CurrentDriverGUID = AudioKit::Guid{};
}

void AudioManager::CheckConsistency()
{
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = std::clamp(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = std::clamp(m_DopplerFactor, 0.0f, 10.0f);
    m_Settings.speakerMode = std::clamp(m_Settings.speakerMode, 1, 7);
    // Zero is a valid rate and a valid buffer size: InitOutput reads it as a wish to keep the
    // kit's own value. A rate of 192000 is brought down to 96000.
    m_Settings.sampleRate = std::clamp(m_Settings.sampleRate, 0, 96000);
    m_Settings.dspBufferSize = std::clamp(m_Settings.dspBufferSize, 0, 8192);
    m_Settings.virtualVoiceCount = std::clamp(m_Settings.virtualVoiceCount, 1, 4095);
    m_Settings.realVoiceCount = std::clamp(m_Settings.realVoiceCount, 1, 255);
}

// Stores the choice for the next start-up. The output is applied each time InitOutput runs, but
// the test drivers reach the kit just when InitAudioSystem creates a new system, so they must be
// set before that.
void AudioManager::SetRequestedOutput(int output, const AudioKit::TestDriver* drivers, int driverCount)
{
    m_RequestedOutput = output;
    // A null list or a negative count means no test drivers, whatever the other argument says.
    m_TestDriverCount = drivers ? std::max(driverCount, 0) : 0;
    m_TestDrivers.reset(m_TestDriverCount ? new AudioKit::TestDriver[m_TestDriverCount] : nullptr);
    // The manager keeps its own array of copies, so the caller's array need not outlive the call.
    for (int i = 0; i < m_TestDriverCount; ++i)
        m_TestDrivers[i] = drivers[i];
}

void AudioManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    if (m_DisableAudio)
        return;
    if (!m_System)
    {
        // A failed start leaves m_System null and sets m_DisableAudio, so the test after it is
        // needed before the kit is used below.
        InitAudioSystem();
        m_Paused = false;
        if (!m_System)
            return;
    }
    else if (!(m_Settings == m_ActiveConfiguration))
    {
        // Speaker mode, rate, buffer size and voice counts are set before the kit's Init, so a
        // change to one of them takes a full rebuild. Volume and rolloff do not, and are applied
        // to the running system below.
        ReloadAudioSystem();
        if (!m_System)
            return;
    }
    ApplyVolume(m_Volume);
    AUDIO_KIT_REPORT(kAudioManagerFile, m_System->Set3DSettings(0.0f, 1.0f, m_RolloffScale),
                     "m_FMODSystem->set3DSettings(0, 1, m_Rolloffscale)");
}

void AudioManager::ApplyVolume(float volume)
{
    // The value is remembered even when no group exists yet, so InitAudioSystem can give it to the
    // groups it makes. The two IgnoreVol groups are left alone, which is what keeps their own
    // sounds at full volume.
    m_ActiveVolume = volume;
    if (m_FXUseVol)
        m_FXUseVol->SetVolume(volume);
    if (m_NoFXUseVol)
        m_NoFXUseVol->SetVolume(volume);
}

namespace
{
// Looks a configured plugin name up among the registered native effects of one kind. The cache
// does not record the kind, so the spatializer and the ambisonic decoder each need a cache string
// of their own. The result is an empty string, not null, when nothing is found.
const char* FindPluginName(const core::string& configured, core::string& cached, uint64_t kind)
{
    // A name found once is answered from the cache. A failed lookup is not cached, so a plugin
    // registered later is found on a later call. The pointer returned here lives in the cached
    // string and is good until that string changes.
    if (!configured.empty() && configured == cached)
        return cached.c_str();
    if (const char* name = FindNativeEffectTypeName(configured.c_str(), kind))
    {
        cached = configured;
        return name;
    }
    return "";
}
} // namespace

const char* AudioManager::GetSpatializerPluginName()
{
    return FindPluginName(m_SpatializerPlugin, m_CachedSpatializerName, kNativeEffectSpatializer);
}

const char* AudioManager::GetAmbisonicDecoderPluginName()
{
    return FindPluginName(m_AmbisonicDecoderPlugin, m_CachedAmbisonicDecoderName, kNativeEffectAmbisonicDecoder);
}

void AudioManager::SetVolume(float volume)
{
    // Without a running kit the call is dropped. The serialized m_Volume stays as it is in either
    // case, so the next AwakeAfterLoad puts it back over a volume set here.
    if (m_System)
        ApplyVolume(volume);
}

uint64_t AudioManager::GetDSPClock() const
{
    if (!m_System)
        return 0;
    unsigned hi = 0, lo = 0;
    if (m_System->GetDSPClock(&hi, &lo) != AudioKit::kOK)
        return 0;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // With hi = 1 and lo = 5 the clock reads 4294967301.
    return (uint64_t(hi) << 32) | lo;
}

int AudioManager::GetOutputSampleRate() const
{
    int rate = 0;
    if (!m_System || m_System->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != AudioKit::kOK)
        return 0;
    return rate;
}

int AudioManager::GetDSPBufferSize() const
{
    unsigned length = 0;
    if (!m_System || !AUDIO_KIT_REPORT(kAudioManagerFile, m_System->GetDSPBufferSize(&length, nullptr), "m_FMODSystem->getDSPBufferSize(&blockSize, NULL)"))
        return 0;
    return static_cast<int>(length);
}

int AudioManager::GetOutputDriverCount() const
{
    int count = 0;
    if (!m_System || !AUDIO_KIT_REPORT(kAudioManagerFile, m_System->GetNumDrivers(&count), "m_FMODSystem->getNumDrivers(&numDrivers)"))
        return 0;
    return count;
}

int AudioManager::GetSpeakerModeChannelCount() const
{
    if (!m_System)
        return 2;
    // The modes are not channel counts: mode 3 has 4 channels and mode 6 has 8. Mode 7 has no case
    // of its own and counts as 2, the same answer as without a system.
    switch (m_ActiveConfiguration.speakerMode)
    {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    case 6: return 8;
    default: return 2;
    }
}

void AudioManager::SetPaused(bool paused)
{
    if (m_Paused == paused)
        return;
    m_Paused = paused;
    UpdatePauseState();
}

void AudioManager::SetPlayerPaused(bool paused)
{
    if (m_PlayerPaused == paused)
        return;
    // No frames run while the player is paused: the time up to the change
    // is mixed in the state it passed in (a pause's length as silence).
    CatchUpWithRealClock();
    m_PlayerPaused = paused;
    UpdatePauseState();
}

bool AudioManager::ShouldPause(bool ignoresListenerPause) const
{
    // A source that ignores the listener's pause plays on through m_Paused, but stops with the
    // others when the player is paused.
    return m_PlayerPaused || (m_Paused && !ignoresListenerPause);
}

void AudioManager::UpdatePauseState()
{
    if (!m_System)
        return;
    const uint64_t clock = GetDSPClock();
    if (m_Paused || m_PlayerPaused)
    {
        // A start tick of 0 means that no pause is being measured. The tick is taken at the first
        // of the two pauses and kept when the other joins in, so time covered by both is counted
        // once.
        if (m_PauseStartTick == 0)
            m_PauseStartTick = clock;
    }
    else if (m_PauseStartTick != 0)
    {
        // Reached when both pauses are off. A pause from tick 48000 to tick 96000 adds 48000, one
        // second at 48000 Hz, which ProcessScheduledSources adds to absolute start times.
        m_PausedTicks += clock - m_PauseStartTick;
        m_PauseStartTick = 0;
    }
    // Sources are told even when the bookkeeping above did not change: if the player pauses during
    // a listener pause, no new measurement starts, yet sources that ignore the listener's pause
    // now have to stop.
    m_PlayingSources.ForEach([](AudioSource* s) { s->UpdatePauseState(); });
}

void AudioManager::AddPlayingSource(AudioSource* source)
{
    m_PlayingSources.PushBack(source->m_PlayingNode);
}

void AudioManager::ScheduleSource(AudioSource* source, double time)
{
    // Unlinking first lets a source be scheduled again: it moves to the back of the list with its
    // new time and its node is not linked twice. The time is in seconds; a positive one is a point
    // on the clock, a negative one a delay from the moment the list is processed, and 0 asks for
    // no start tick.
    source->m_ScheduledNode.node.Unlink();
    source->m_ScheduledNode.time = time;
    m_ScheduledSources.PushBack(source->m_ScheduledNode.node);
}

void AudioManager::RemoveSource(AudioSource* source)
{
    // A source may be waiting, playing or both, so both of its nodes are taken out.
    source->m_PlayingNode.Unlink();
    source->m_ScheduledNode.node.Unlink();
}

AudioListener* AudioManager::GetFirstListener()
{
    // The answer is the listener at the back of the list, or null for an empty list.
    AudioListNode<AudioListener>* last = m_Listeners.Last();
    return last ? last->owner : nullptr;
}

void AudioManager::ProcessScheduledSources()
{
    // One reading of the clock serves the whole list, so sources scheduled with the same delay in
    // one frame start on the same tick.
    const uint64_t now = GetDSPClock();
    m_ScheduledSources.ForEach([&](AudioSource* source) {
        const double time = source->m_ScheduledNode.time;
        if (time != 0.0)
        {
            const double rate = GetOutputSampleRate();
            // At 48000 Hz with 24000 paused ticks, a time of 2.0 gives 96000 + 24000 = tick
            // 120000. A time of -0.5 with the clock at 100000 gives 24000 + 100000 = tick 124000;
            // earlier pauses are already contained in the clock reading, so they are not added
            // there.
            const double tick = time > 0.0 ? time * rate + double(m_PausedTicks) : -time * rate + double(now);
            source->SetScheduledStartTick(StartTick(tick));
        }
        // The start tick is set before this point, so it is in place when the source brings its
        // pause state up to date.
        AddPlayingSource(source);
        source->UpdatePauseState();
        // The node being visited is taken out during the walk, which relies on ForEach allowing
        // that. Left in the list, the source would be scheduled anew on the next frame.
        source->m_ScheduledNode.node.Unlink();
    });
}

void AudioManager::Update()
{
    if (!m_System)
        return;
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time ? float(time->GetDeltaTime()) : 0.0f;
    const float unscaled = time ? float(time->GetUnscaledDeltaTime()) : 0.0f;
    // Without a time manager both steps are 0, so mixers are still updated but no time passes for
    // them.
    m_Mixers.ForEach([&](AudioMixer* mixer) { mixer->Update(mixer->UsesUnscaledTime() ? unscaled : dt); });
    // Sources that are due join the playing list before that list is updated, so a source started
    // in this frame gets its first update in the same frame.
    ProcessScheduledSources();
    m_Listeners.ForEach([](AudioListener* l) { l->Update(); });
    m_PlayingSources.ForEach([](AudioSource* s) { s->Update(); });
    g_DSPClockState.sampleRate = static_cast<uint32_t>(GetOutputSampleRate());
    // Bit 0 stays set from the first update on; bit 1 follows the player's pause and is cleared
    // again when it ends.
    g_DSPClockState.flags |= 1u;
    if (m_PlayerPaused)
        g_DSPClockState.flags |= 2u;
    else
        g_DSPClockState.flags &= ~2u;
    // The kit is updated after listeners and sources, so it works with what they set in this frame
    // and not in the one before.
    AUDIO_KIT_REPORT(kAudioManagerFile, m_System->Update(), "m_FMODSystem->update()");
    if (m_ResetRequested)
    {
        // The flag is cleared before the rebuild, so a request raised while it runs is kept for
        // the next frame.
        m_ResetRequested = false;
        ReloadAudioSystem();
    }
    InvokeConfigurationChanged();
    InvokeManagedAudioManagerUpdate();
    // The sound of this frame is mixed last, after the changes above have been made. A rebuild
    // that failed has left m_System null by now, which is why MixFrameShare tests it again.
    MixFrameShare();
}

void AudioManager::MixFrameShare()
{
    if (!m_System || !m_AdvanceClockWithFrames)
        return;
    // With a fixed step each frame mixes the same length of sound however long it took to run: a
    // step of 1/60 s at 48000 Hz is 800 ticks. Without one the real time since the last mark is
    // mixed.
    const double step = GetVirtualClockStep();
    if (step > 0.0)
        AdvanceVirtualClock(step);
    else
        CatchUpWithRealClock();
}

void AudioManager::FollowRealClock(RealClockFunction clock)
{
    m_AdvanceClockWithFrames = true;
    m_RealClock = clock;
    // The mark is read after the clock function is stored, because RealClockNow uses that
    // function. A null function falls back to the time since start-up.
    m_RealClockMark = RealClockNow();
}

double AudioManager::RealClockNow() const
{
    return m_RealClock ? m_RealClock() : GetTimeSinceStartup();
}

void AudioManager::CatchUpWithRealClock()
{
    // Under a fixed step the clock belongs to the frames alone. Adding real time here, for
    // instance when SetPlayerPaused calls, would make the mix longer than the frames it goes with.
    if (!m_AdvanceClockWithFrames || !m_System || GetVirtualClockStep() > 0.0)
        return;
    const double now = RealClockNow();
    // A mark of 10.00 and a reading of 10.02 mix 0.02 s, which is 960 ticks at 48000 Hz.
    if (now > m_RealClockMark)
        AdvanceVirtualClock(now - m_RealClockMark);
    // The mark follows the clock even when it ran backwards: such a step mixes nothing, and
    // counting goes on from the new reading.
    m_RealClockMark = now;
}

void AudioManager::AddMixer(AudioMixer* mixer)
{
    if (mixer)
        m_Mixers.PushBack(mixer->m_MixerNode);
}

void AudioManager::ReleaseDependentMixers(AudioMixer* mixer)
{
    // Breadth-first over the routing; a mixer is released once, so a cycle
    // of mixers routed into one another ends.
    std::vector<AudioMixer*> pending{mixer};
    // The given mixer counts as done from the start, so it is not released here even if a cycle
    // leads back to it; its own runtime is left to the caller. With A routed into B and B into C,
    // a call for C releases B and then A.
    std::vector<AudioMixer*> done{mixer};
    while (!pending.empty())
    {
        AudioMixer* target = pending.back();
        pending.pop_back();
        m_Mixers.ForEach([&](AudioMixer* m) {
            if (!m->OutputsInto(target) || std::find(done.begin(), done.end(), m) != done.end())
                return;
            done.push_back(m);
            m->ReleaseRuntime();
            pending.push_back(m);
        });
    }
}

void AudioManager::ReconnectOutputsTo(AudioMixer* mixer)
{
    // A null mixer stands for every target: playing sources are then all updated, and so are the
    // outputs of mixers that have a runtime.
    m_PlayingSources.ForEach([&](AudioSource* s) {
        if (!mixer || s->PlaysIntoMixer(mixer))
            s->UpdateGroupParents();
    });
    // A mixer without a runtime has nothing to connect, and the given mixer is skipped because
    // this concerns those that feed it.
    m_Mixers.ForEach([&](AudioMixer* m) {
        if (m == mixer || !m->GetRuntime())
            return;
        if (!mixer || m->OutputsInto(mixer))
            m->ConnectOutput();
    });
}

void AudioManager::FixedUpdate()
{
    if (!m_System)
        return;
    m_Listeners.ForEach([](AudioListener* l) { l->FixedUpdate(); });
    m_PlayingSources.ForEach([](AudioSource* s) { s->FixedUpdate(); });
}

void AudioManager::AdvanceVirtualClock(double seconds)
{
    // Without the virtual clock the call does nothing, so callers need not check which clock is in
    // use.
    if (m_System && m_UseVirtualClock)
        m_System->AdvanceVirtualClock(seconds);
}

void AudioManager::InvokeConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    // Both flags are cleared before the callbacks run, so a change made inside a callback raises
    // them anew and is not lost when this call returns.
    m_ConfigurationChanged = false;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    // A callback may change the configuration and so end up here again through ReloadAudioSystem.
    // Depths 0 and 1 still call back; the call at depth 2 logs the error instead, which ends the
    // recursion. The count is taken back at the end on both paths.
    const int depth = m_ConfigurationChangedDepth++;
    if (depth < 2)
    {
        if (m_ConfigurationCallback)
            m_ConfigurationCallback(deviceWasChanged);
        InvokeManagedAudioConfigurationChanged(deviceWasChanged);
    }
    else
        LogMessage("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted "
                   "after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to "
                   "device changes.",
                   0, kAudioManagerFile, __LINE__, kLogModeError, 0, 0, nullptr);
    --m_ConfigurationChangedDepth;
}

// ---------------------------------------------------------------- start-up

bool AudioManager::CheckKitResult(AudioKit::Result result, const char* message)
{
    if (result == AudioKit::kOK)
        return true;
    // A success returns before this point and leaves the stored error alone, so m_LastKitError
    // tells of the last failure and not of the last call.
    m_LastKitError = AudioKit::ErrorText(result);
    m_LastKitErrorCode = result;
    core::string text = core::string(message) + m_LastKitError;
    LogMessage(text.c_str(), 0, kAudioManagerFile, __LINE__, kLogModeError, 0, 0, nullptr);
    return false;
}

// "-audio-out FILE" on the command line: no device; the whole mix goes to
// FILE as 16-bit WAV, on the kit's virtual clock, which every frame advances
// by the player's fixed step (without one it follows the real clock, see
// FollowRealClock).
// "-audio-virtual-clock" mixes the same way into no file: a headless run on
// the virtual clock, whose music positions must follow its frames, not the
// machine's real time.
void AudioManager::ApplyCommandLineOutput()
{
    if (!HasCommandLineArgument("audio-out"))
    {
        // Looked at just when audio-out is absent; audio-out turns the virtual clock on by itself.
        if (HasCommandLineArgument("audio-virtual-clock"))
        {
            m_RequestedOutput = AudioKit::kOutputNoSoundNRT;
            m_UseVirtualClock = true;
            m_AdvanceClockWithFrames = true;
        }
        return;
    }
    const core::string path = GetFirstValueForCommandLineArgument("audio-out");
    // Without a file name the error is logged and the output stays as it was, so the player starts
    // with its normal sound.
    if (path.empty())
    {
        ErrorString("-audio-out needs the name of the WAV file to write");
        return;
    }
    m_RecordingPath = path;
    m_RequestedOutput = AudioKit::kOutputNoSoundNRT;
    m_UseVirtualClock = true;
    m_AdvanceClockWithFrames = true;
}

bool AudioManager::InitAudioSystem()
{
    if (m_DisableAudio)
        return false;
    // The command line is read when a new system is about to be made. A rebuild keeps m_System and
    // with it the output chosen the first time.
    if (!m_System)
        ApplyCommandLineOutput();
    unsigned level = 0;
    // The level is set just when it differs from the wanted one. A kit without debug output gets
    // an error message, but start-up goes on.
    if (AudioKit::DebugGetLevel(&level) == AudioKit::kOK && level != 0x9000000)
        if (AudioKit::DebugSetLevel(0x9000000) == AudioKit::kErrUnsupported)
            ErrorString("This version of FMOD does not support debug output. Please rebuild Velmo with the Debug (-D postfixed) "
                        "version of the FMOD libraries, or turn off the FMOD logging switches.");
    if (!m_System)
    {
        // The memory functions must be in place before SystemCreate, so that the system itself is
        // allocated through them and later freed by the matching function.
        AudioKit::MemoryInitialize(KitAlloc, KitRealloc, KitFree);
        AudioKit::System* system = nullptr;
        if (!CheckKitResult(AudioKit::SystemCreate(&system), "FMOD failed to initialize ... "))
            return false;
        m_System = system;
        m_System->SetFileSystem(KitFileOpen, KitFileClose, KitFileRead, KitFileSeek, -1);
        // Test drivers are handed over before InitOutput asks the kit how many drivers there are.
        if (m_TestDriverCount > 0)
            m_System->SetTestDrivers(m_TestDrivers.get(), m_TestDriverCount);
    }
    unsigned version = 0;
    AUDIO_KIT_REPORT(kAudioManagerFile, m_System->GetVersion(&version), "m_FMODSystem->getVersion(&version)");
    AudioKit::OutputPluginDefinition recorder{};
    std::snprintf(recorder.name, sizeof(recorder.name), "%s", kRecorderName);
    recorder.version = 0x10000;
    recorder.driverCount = &RecorderDriverCount;
    recorder.driverName = &RecorderDriverName;
    recorder.init = &RecorderInit;
    recorder.userData = &g_OutputRecorderState;
    unsigned recorderHandle = 0;
    // The recorder is not needed to play sound, so a failure here is logged and start-up goes on.
    if (CheckKitResult(m_System->RegisterOutput(&recorder, &recorderHandle), "FMOD failed to register internal output recorder ... "))
    {
        AudioKit::OutputState* instance = nullptr;
        uint32_t info[2] = {0, 0};
        CheckKitResult(m_System->CreateOutputRecorder(recorderHandle, &instance, info), "FMOD failed to create internal output recorder ... ");
    }
    // The size is in bytes of decoded sound: 64000 bytes are a third of a second of 16-bit stereo
    // at 48000 Hz, which runs at 192000 bytes a second.
    CheckKitResult(m_System->SetStreamBufferSize(64000, AudioKit::kTimeUnitPCMBytes), "FMOD failed to initialize ... ");
    CheckKitResult(m_System->SetCallback(&AudioManager::SystemCallback), "FMOD failed to setup system callbacks ... ");
    CheckKitResult(m_System->Set3DRolloffCallback(&SoundChannelInstance::RolloffCallback), "FMOD failed to setup channel callbacks ... ");

    // What was built so far is closed and the system released. Setting m_DisableAudio makes later
    // calls of AwakeAfterLoad and InitAudioSystem return early, so a machine without usable output
    // is not tried again on each load.
    if (!InitOutput())
    {
        CloseAudioSystem();
        m_System->Release();
        m_System = nullptr;
        m_DisableAudio = true;
        return false;
    }
    if (m_UseVirtualClock)
        m_System->SetVirtualClock(true);
    // The recording starts now: the real clock's time before is not mixed.
    m_RealClockMark = RealClockNow();

    CheckKitResult(m_System->GetMasterChannelGroup(&m_MasterGroup), "FMOD failed to setup channel groups ... ");
    // The shared clock is seeded from the kit before the master DSP is added, because from then on
    // that DSP adds its blocks to it. The rate and length are read back after Init, so they are
    // the values the kit really uses and not the ones asked for.
    unsigned hi = 0, lo = 0;
    m_System->GetDSPClock(&hi, &lo);
    g_DSPClockState.sampleRate = static_cast<uint32_t>(GetOutputSampleRate());
    g_DSPClockState.dspBufferLength = static_cast<uint32_t>(GetDSPBufferSize());
    g_DSPClockState.dspTick = (uint64_t(hi) << 32) | lo;

    EffectPluginType* masterType = CreateEffectPluginType(MasterDSPDescription());
    m_MasterDSP = CreateEffectDSP(masterType, m_System, &g_DSPClockState, nullptr, 0, nullptr);
    // The instance holds its own reference to the type.
    ReleaseEffectPluginType(masterType);
    if (m_MasterDSP && m_MasterGroup)
        AUDIO_KIT_REPORT(kAudioManagerFile, m_MasterGroup->AddDSP(m_MasterDSP, nullptr), "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)");

    const char* const groupMessage = "FMOD failed to setup channel groups ... ";
    // The chain stops at the first group that cannot be made: the ones after it stay null, nothing
    // is linked, and ApplyVolume skips the missing ones.
    if (CheckKitResult(m_System->CreateChannelGroup("FX_IgnoreVol", &m_FXIgnoreVol), groupMessage) &&
        CheckKitResult(m_System->CreateChannelGroup("FX_UseVol", &m_FXUseVol), groupMessage) &&
        CheckKitResult(m_System->CreateChannelGroup("NoFX_IgnoreVol", &m_NoFXIgnoreVol), groupMessage) &&
        CheckKitResult(m_System->CreateChannelGroup("NoFX_UseVol", &m_NoFXUseVol), groupMessage) && m_MasterGroup)
    {
        // Nesting puts a sound in FX_UseVol under both groups, so what is set on FX_IgnoreVol
        // covers it too, while the volume of FX_UseVol does not reach a sound placed straight in
        // FX_IgnoreVol. The NoFX pair works the same way.
        CheckKitResult(m_MasterGroup->AddGroup(m_FXIgnoreVol), groupMessage);
        CheckKitResult(m_FXIgnoreVol->AddGroup(m_FXUseVol), groupMessage);
        CheckKitResult(m_MasterGroup->AddGroup(m_NoFXIgnoreVol), groupMessage);
        CheckKitResult(m_NoFXIgnoreVol->AddGroup(m_NoFXUseVol), groupMessage);
    }
    // New groups start at full volume: a rebuild (a device reset) keeps the
    // volume last applied, a script's listener volume included.
    ApplyVolume(m_ActiveVolume);
    // Called once the master DSP and the groups are attached, since it finds its target by walking
    // down from the master group's head.
    RouteReverbThroughMaster();
    // InitOutput may have clamped m_Settings. Storing the clamped values as the active ones lets
    // the next AwakeAfterLoad find no difference and skip a needless rebuild.
    m_ActiveConfiguration = m_Settings;
    m_SoundManager = std::make_unique<SoundManager>(m_System);
    return true;
}

void AudioManager::RouteReverbThroughMaster()
{
    if (!m_System || !m_MasterGroup)
        return;
    AUDIO_KIT_REPORT(kAudioManagerFile, m_System->Update(), "m_FMODSystem->update()");
    // The reverbs sit beside the master's head as inputs of its parent. They are moved to the DSP
    // two steps below the head, so that their sound passes through the head like the rest of the
    // mix. Each lookup that fails returns with the graph unchanged; nothing is moved until the
    // walk is complete.
    AudioKit::DSP* head = nullptr;
    AudioKit::DSP* parent = nullptr;
    AudioKit::DSP* target = nullptr;
    if (!AUDIO_KIT_REPORT(kAudioManagerFile, m_MasterGroup->GetDSPHead(&head), "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)") || !head)
        return;
    if (!AUDIO_KIT_REPORT(kAudioManagerFile, head->GetOutput(0, &parent, nullptr), "dspMaster->getOutput(0, &dspMasterParent, NULL)") || !parent)
        return;
    if (!AUDIO_KIT_REPORT(kAudioManagerFile, head->GetInput(0, &target, nullptr), "dspMaster->getInput(0, &dspTarget, NULL)") || !target)
        return;
    if (!AUDIO_KIT_REPORT(kAudioManagerFile, target->GetInput(0, &target, nullptr), "dspTarget->getInput(0, &dspTarget, NULL)") || !target)
        return;
    int inputs = 0;
    if (!AUDIO_KIT_REPORT(kAudioManagerFile, parent->GetNumInputs(&inputs), "dspMasterParent->getNumInputs(&numInputs)"))
        return;
    // Moving an input renumbers the rest: the reverbs are collected first.
    dynamic_array<AudioKit::DSP*> reverbs(kMemTempAlloc);
    for (int n = 0; n < inputs; ++n)
    {
        AudioKit::DSP* input = nullptr;
        // An input that cannot be read is passed over, and the others are still looked at.
        if (!AUDIO_KIT_REPORT(kAudioManagerFile, parent->GetInput(n, &input, nullptr), "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)") ||
            !input)
            continue;
        char name[32] = {};
        if (!AUDIO_KIT_REPORT(kAudioManagerFile, input->GetInfo(name, nullptr, nullptr, nullptr, nullptr),
                              "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)"))
            continue;
        if (std::strcmp(name, "SFX Reverb") == 0)
            reverbs.push_back(input);
    }
    for (AudioKit::DSP* reverb : reverbs)
    {
        // The arguments keep the reverb's inputs and cut its outputs. If the link to the old
        // parent stayed, the reverb would be heard twice, once past the master and once through
        // it.
        AUDIO_KIT_REPORT(kAudioManagerFile, reverb->DisconnectAll(false, true), "dspToBeRerouted->disconnectAll(false, true)");
        AUDIO_KIT_REPORT(kAudioManagerFile, target->AddInput(reverb, nullptr), "dspTarget->addInput(dspToBeRerouted, NULL)");
    }
}

namespace
{
// The session the player settings ask for: recording first, then sound that
// silences other applications, else sound that plays beside them.
AudioKit::SessionDriverData SessionFromPlayerSettings()
{
    AudioKit::SessionDriverData session;
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        // Recording wins over muting: with both set the category is 4. Mixing with others follows
        // the mute setting alone, so it is off in that case as well.
        session.sessionCategory = settings->prepareIOSForRecording ? 4 : settings->muteOtherAudioSources ? 2 : 1;
        session.forceSpeakerOutput = settings->forceIOSSpeakersWhenRecording;
        session.mixWithOthers = !settings->muteOtherAudioSources;
    }
    return session;
}
} // namespace

bool AudioManager::InitOutput()
{
    CheckConsistency();
    if (m_RequestedOutput != AudioKit::kOutputAutoDetect)
        m_System->SetOutput(m_RequestedOutput);
    int drivers = 0;
    AudioKit::Result r = m_System->GetNumDrivers(&drivers);
    // No driver, or a failed count, is not an error in itself: the kit is switched to its silent
    // output, and start-up fails here just when that is refused too.
    if (!CheckKitResult(r, "FMOD failed to get number of drivers ... ") || drivers == 0)
        if (!CheckKitResult(m_System->SetOutput(AudioKit::kOutputNoSound), "FMOD failed to initialize nosound device ... "))
            return false;
    int driver = 0;
    m_System->GetDriver(&driver);
    if (!CheckKitResult(m_System->GetDriverCaps(driver, &m_DriverCaps, nullptr, nullptr, &m_DriverSpeakerMode),
                        "FMOD failed to get driver capabilities ... "))
        return false;
    m_ActiveConfiguration = m_Settings;
    int speakerMode = m_Settings.speakerMode;
    // A mode above the driver's own is lowered to it: 6 on a driver of mode 2 becomes 2, while 2
    // on a driver of mode 6 stays 2. Mode 7 is passed on as it is, whatever the driver reports.
    if (m_DriverSpeakerMode < speakerMode && speakerMode != 7)
        speakerMode = m_DriverSpeakerMode;
    if (m_System->SetSpeakerMode(speakerMode) != AudioKit::kOK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        if (!CheckKitResult(m_System->SetSpeakerMode(AudioKit::kSpeakerModeStereo), "FMOD failed to set speaker mode ... "))
            return false;
    }
    // Read once, before the first SetDSPBufferSize. On a rebuild the kit would report the length
    // set last time, and a buffer size of 0 in the settings could no longer bring back the kit's
    // own.
    if (m_DefaultDSPBufferLength == 0)
        m_System->GetDSPBufferSize(&m_DefaultDSPBufferLength, nullptr);
    int numBuffers = 0;
    unsigned unusedLength = 0;
    if (!CheckKitResult(m_System->GetDSPBufferSize(&unusedLength, &numBuffers), "FMOD failed to get number of DSP buffers"))
        return false;
    const unsigned length = m_Settings.dspBufferSize > 0 ? unsigned(m_Settings.dspBufferSize) : m_DefaultDSPBufferLength;
    if (!CheckKitResult(m_System->SetDSPBufferSize(length, numBuffers), "FMOD failed to set DSP Buffer size ... "))
        return false;
    int rate = 0, format = 0, outputChannels = 0, inputChannels = 0, resampler = 0;
    if (!CheckKitResult(m_System->GetSoftwareFormat(&rate, &format, &outputChannels, &inputChannels, &resampler, nullptr),
                        "FMOD failed to get driver capabilities ... "))
        return false;
    // If the kit refuses the wanted rate as invalid, the rate it reported itself is tried: 96000
    // asked of a kit at 48000 may end at 48000. Other errors are not retried and end start-up.
    const int wanted = m_Settings.sampleRate > 0 ? m_Settings.sampleRate : rate;
    r = m_System->SetSoftwareFormat(wanted, format, 0, 8, resampler);
    if (r == AudioKit::kErrInvalidParam)
        r = m_System->SetSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckKitResult(r, "FMOD failed to get driver capabilities ... "))
        return false;
    if (!CheckKitResult(m_System->SetSoftwareChannels(m_Settings.realVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    // A file that cannot be recorded to is reported, and the player starts all the same.
    if (!m_RecordingPath.empty())
        AUDIO_KIT_REPORT(kAudioManagerFile, m_System->StartRecording(m_RecordingPath.c_str()), "m_FMODSystem->startRecording(path)");
    AudioKit::SessionDriverData session = SessionFromPlayerSettings();
    // The virtual count sets how many channels can exist, the real count set above how many of
    // them are mixed at once. The settings made before this call are the ones Init opens the
    // output with, so they have to come first.
    r = m_System->Init(m_Settings.virtualVoiceCount, 0, &session);
    if (r != AudioKit::kOK)
    {
        // A device that does not open is replaced by the silent output, so the game runs on
        // without sound and sources still have a system to work with. If this second try fails
        // too, InitAudioSystem turns audio off.
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_System->SetOutput(AudioKit::kOutputNoSound);
        r = m_System->Init(m_Settings.virtualVoiceCount, 0, &session);
        if (!CheckKitResult(r, "FMOD failed to initialize ... "))
            return false;
    }
    return true;
}

void AudioManager::CloseAudioSystem()
{
    if (!m_System)
        return;
    // Script filters keep their bypass state across the rebuild.
    {
        for (AudioCustomFilter* live : AudioCustomFilter::GetLiveFilters())
            if (AudioKit::DSP* dsp = live->GetDSP())
                if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp))
                    AUDIO_KIT_REPORT(kAudioManagerFile, dsp->GetBypass(&filter->m_SavedBypassState),
                                     "result = dsp->getBypass(&customFilter->m_SavedBypassState)");
    }
    // No filter DSP outlives the kit system.
    for (AudioCustomFilter* live : AudioCustomFilter::GetLiveFilters())
        live->ReleaseDSP();
    // Sources and listeners let go of their kit objects first.
    m_PlayingSources.ForEach([](AudioSource* s) { s->Cleanup(); });
    {
        // A source off the playing list may hold kit objects too, so the sources are searched for
        // by type. One that was playing is cleaned up twice, which Cleanup has to allow. When
        // CleanupBeforeDestroy calls, the list is already empty and this search is what reaches
        // the sources.
        dynamic_array<Object*> sources(kMemTempAlloc);
        FindObjectsOfType(TypeOf<AudioSource>(), sources);
        for (Object* o : sources)
            static_cast<AudioSource*>(o)->Cleanup();
    }
    m_Listeners.ForEach([](AudioListener* l) { l->ReleaseFilters(); });
    m_Mixers.ForEach([](AudioMixer* m) { m->ReleaseRuntime(); });
    AudioKit::ChannelGroup** groups[4] = {&m_FXIgnoreVol, &m_NoFXIgnoreVol, &m_FXUseVol, &m_NoFXUseVol};
    // The pointers are cleared as the groups go, so a volume applied while the system is closed
    // skips them.
    for (AudioKit::ChannelGroup** g : groups)
        if (*g)
        {
            (*g)->Release();
            *g = nullptr;
        }
    if (m_MasterDSP)
    {
        m_MasterDSP->Release();
        m_MasterDSP = nullptr;
    }
    // The master group was fetched from the kit and not created here, so it is forgotten without
    // being released.
    m_MasterGroup = nullptr;
    {
        // The clips' sounds go before the sound manager and the closing of the system they were
        // made with.
        dynamic_array<Object*> clips(kMemTempAlloc);
        FindObjectsOfType(TypeOf<SampleClip>(), clips);
        for (Object* o : clips)
            static_cast<SampleClip*>(o)->ReleaseSound();
    }
    m_SoundManager.reset();
    // Closed but not released: m_System stays set, so InitAudioSystem can start the same object
    // again without creating a new one.
    m_System->Close();
}

void AudioManager::ReloadAudioSystem()
{
    if (!m_System)
        return;
    CloseAudioSystem();
    InitAudioSystem();
    // A failed start has released the system, so there is nothing to load clips or sources into.
    if (!m_System)
        return;
    // Clips come back before the sources that play them, so a source waking below finds its clip's
    // sound loaded again.
    dynamic_array<Object*> clips(kMemTempAlloc);
    FindObjectsOfType(TypeOf<SampleClip>(), clips);
    for (Object* o : clips)
        static_cast<SampleClip*>(o)->ReloadFromDisk();
    dynamic_array<Object*> sources(kMemTempAlloc);
    FindObjectsOfType(TypeOf<AudioSource>(), sources);
    for (Object* o : sources)
        static_cast<AudioSource*>(o)->AwakeAfterLoad(kDefaultAwakeFromLoad);
    m_Listeners.ForEach([](AudioListener* l) { l->ApplyFilters(); });
    // The script filters of active game objects get their DSPs again (made
    // now where missing); an inactive one waits until a source or listener
    // asks for it.
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MonoBehaviour>(), behaviours);
    for (Object* o : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(o);
        const GameObject* go = behaviour->GetGameObjectPtr();
        if (!go || !go->IsActive())
            continue;
        AudioKit::DSP* dsp = behaviour->GetOrCreateCustomFilterDSP();
        if (!dsp)
            continue;
        // CloseAudioSystem saved the bypass state in the filter, and here it goes to the new DSP.
        // A DSP that leads to no filter has no saved state, so its bypass follows whether the
        // script is enabled.
        if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp))
            AUDIO_KIT_REPORT(kAudioManagerFile, dsp->SetBypass(filter->m_SavedBypassState), "dsp->setBypass(customFilter->m_SavedBypassState)");
        else
            AUDIO_KIT_REPORT(kAudioManagerFile, dsp->SetBypass(!behaviour->GetEnabled()), "dsp->setBypass(!behaviour->GetEnabled())");
    }
    // Listeners are told at once and not on the next frame. When the rebuild was started by
    // Update, its own call afterwards finds the flag cleared and does nothing, unless a callback
    // raised it again.
    m_ConfigurationChanged = true;
    InvokeConfigurationChanged();
}

AudioKit::Result AudioManager::SystemCallback(AudioKit::System* system, int type, void*, void* data2)
{
    // The platform hook does nothing here; it refuses what it cannot take.
    if (type == AudioKit::kSystemCallbackPlatformHook)
        return data2 ? AudioKit::kErrInvalidParam : AudioKit::kOK;
    if (type != AudioKit::kSystemCallbackDeviceListChanged)
        return AudioKit::kOK;
    int drivers = 0;
    AudioKit::Result r = system->GetNumDrivers(&drivers);
    if (r != AudioKit::kOK)
        return r;
    // With the last device gone there is nothing to switch to, so the output is left as it is
    // until a later change of the list.
    if (drivers == 0)
        return AudioKit::kOK;
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return AudioKit::kOK;
    // The driver in use is selected again by its GUID, because its index may be a different one
    // after the list has changed.
    if (manager->SetOutputDriverByGUID(&manager->m_CurrentDriverGUID))
        manager->SetConfigurationChanged(true);
    else
    {
        WarningString("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system.");
        // The rebuild is left to the next check in Update. Doing it here would close the system
        // while the kit is still inside the call that led to this callback.
        manager->m_ResetRequested = true;
    }
    return AudioKit::kOK;
}

bool AudioManager::SetOutputDriverByGUID(const AudioKit::Guid* guid)
{
    if (!m_System)
        return false;
    if (!guid || AllZero(*guid))
    {
        // The argument may be the address of m_CurrentDriverGUID itself, as in SystemCallback. It
        // is read before this line overwrites it and not used again after.
        m_CurrentDriverGUID = AudioKit::Guid{};
        return m_System->SetDriver(0) == AudioKit::kOK;
    }
    int count = 0, current = 0;
    if (m_System->GetNumDrivers(&count) != AudioKit::kOK || m_System->GetDriver(&current) != AudioKit::kOK)
        return false;
    AudioKit::Guid currentGuid{};
    char name[64];
    // When the wanted driver is the current one the call succeeds without switching, and no change
    // is announced.
    if (m_System->GetDriverInfo(current, name, sizeof(name), &currentGuid) == AudioKit::kOK &&
        std::memcmp(currentGuid.data, guid->data, 16) == 0)
        return true;
    // Drivers are told apart by GUID alone; the name is fetched because the call takes a buffer
    // for it. A driver whose data cannot be read is passed over.
    for (int i = 0; i < count; ++i)
    {
        AudioKit::Guid g{};
        if (m_System->GetDriverInfo(i, name, sizeof(name), &g) != AudioKit::kOK || std::memcmp(g.data, guid->data, 16) != 0)
            continue;
        AudioKit::Result r = m_System->SetDriver(i);
        if (r == AudioKit::kOK)
        {
            SetConfigurationChanged(true);
            m_CurrentDriverGUID = *guid;
            return true;
        }
        // The driver was found but would not open, so the one in use before is selected again.
        // After other errors the search goes on, and it ends in false if no later driver matches.
        if (r == AudioKit::kErrOutputInit)
        {
            m_System->SetDriver(current);
            return false;
        }
    }
    return false;
}

void AudioManager::SetPreferredOutputDriverGUID(const AudioKit::Guid* guid)
{
    // Null clears the preference. The running output is not switched here.
    m_PreferredDriverGUID = guid ? *guid : AudioKit::Guid{};
}

void AudioManager::CleanupBeforeDestroy()
{
    // The lists are emptied while their members still exist. CloseAudioSystem then walks empty
    // lists and reaches sources and clips through its search by type.
    m_PlayingSources.Clear();
    m_Listeners.Clear();
    m_ScheduledSources.Clear();
    m_Mixers.Clear();
    CloseAudioSystem();
    if (m_System)
    {
        // CloseAudioSystem keeps the system object for a restart; here it is given up for good,
        // after the objects made with it are gone.
        m_System->Release();
        m_System = nullptr;
    }
    m_ScriptBufferCache.reset();
    GetScriptManagerStartedCallbacks().Unregister(&AudioManager::RefreshScriptBufferCache, this);
    // Effect instances hold references to their types, so the types are released after closing has
    // released the master DSP and the mixers' runtimes.
    ReleaseEffectPluginTypes();
    GlobalGameManager::CleanupBeforeDestroy();
}
