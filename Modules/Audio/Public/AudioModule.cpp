/*
 * Installs the audio module into the engine and forwards the IAudio interface to the audio
 * manager. The start callback creates one module object, publishes it as IAudio, gives the
 * director its clock functions and fills three player-loop slots; the shutdown callback takes
 * these back. Slot and clock functions look up the interface on each call, and the playback and
 * device methods look up the manager the same way, so either may be absent: the call then does
 * nothing or returns a fallback. Custom-filter calls work on the filter or DSP passed in, without
 * the manager.
 */
#include "Modules/Audio/Public/AudioModule.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MessageIdentifiers.h"

namespace
{
// Set by AudioModuleStart and cleared by AudioModuleShutdown; non-null means the module is
// installed.
AudioModule* s_Module = nullptr;

void FixedUpdateSlot()
{
    // Outside play mode the fixed step does not reach the audio manager, while UpdateSlot runs
    // regardless of play mode.
    if (PlayerLoopIsInPlayMode())
        if (IAudio* audio = GetIAudio())
            audio->FixedUpdate();
}

void UpdateSlot()
{
    if (IAudio* audio = GetIAudio())
        audio->Update();
}

void VideoTextureSlot()
{
    if (PlayerLoopIsRenderingEnabled())
        if (IAudio* audio = GetIAudio())
            audio->VideoTextureUpdateRendered();
}

// The director's audio-clock graphs read the device through the interface.
uint32_t ClockSampleRate()
{
    IAudio* audio = GetIAudio();
    return audio ? uint32_t(audio->GetOutputSampleRate()) : 0u;
}
uint32_t ClockBufferSize()
{
    IAudio* audio = GetIAudio();
    return audio ? uint32_t(audio->GetDSPBufferSize()) : 0u;
}
uint64_t ClockDSPTicks()
{
    IAudio* audio = GetIAudio();
    return audio ? audio->GetDSPClock() : 0u;
}
// The director receives the address of this table, so it needs static lifetime. Without an IAudio
// all three functions report 0, and a reader must cope with a sample rate of 0.
const DirectorAudioClockSource kDirectorClock = {&ClockSampleRate, &ClockBufferSize, &ClockDSPTicks};

void AudioModuleStart()
{
    // A second start leaves the existing module, its clock source and its slots as they are.
    if (s_Module)
        return;
    s_Module = VELMO_NEW(AudioModule, kMemAudio);
    SetIAudio(s_Module);
    SetDirectorAudioClockSource(&kDirectorClock);
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    table.slots[kAudioFixedUpdateSlot] = &FixedUpdateSlot;
    table.slots[kAudioUpdateSlot] = &UpdateSlot;
    table.slots[kAudioVideoTextureSlot] = &VideoTextureSlot;
}

void AudioModuleShutdown()
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    // A slot is emptied only while it still holds this module's function, so a callback that
    // someone else put there since survives the shutdown.
    if (table.slots[kAudioFixedUpdateSlot] == &FixedUpdateSlot)
        table.slots[kAudioFixedUpdateSlot] = nullptr;
    if (table.slots[kAudioUpdateSlot] == &UpdateSlot)
        table.slots[kAudioUpdateSlot] = nullptr;
    if (table.slots[kAudioVideoTextureSlot] == &VideoTextureSlot)
        table.slots[kAudioVideoTextureSlot] = nullptr;
    if (s_Module)
    {
        // The clock source and the interface are withdrawn before the object is deleted, so
        // neither leads to a deleted module. An IAudio that has replaced this one stays set.
        SetDirectorAudioClockSource(nullptr);
        if (GetIAudio() == s_Module)
            SetIAudio(nullptr);
        VELMO_DELETE(s_Module, kMemAudio);
        s_Module = nullptr;
    }
}

void NothingToDo() {}
} // namespace

void RegisterAudioModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&AudioModuleStart);
    callbacks.reserved.Register(&NothingToDo);
    callbacks.cleanup.Register(&AudioModuleShutdown);
}

void RegisterAudioClasses()
{
    RegisterAudioManagerClass();
    RegisterAudioClipClasses();
    AudioBehaviour::RegisterClass();
    AudioListener::RegisterClass();
    RegisterAudioSourceClass();
    RegisterAudioMixerClasses();
}

void AudioModule::SetPaused(bool paused)
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->SetPaused(paused);
}

void AudioModule::SetPlayerPaused(bool paused)
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->SetPlayerPaused(paused);
}

void AudioModule::PausedFrame()
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->MixFrameShare();
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->FixedUpdate();
}

void AudioModule::Update()
{
    AudioManager* m = GetAudioManagerPtr();
    if (!m)
        return;
    // The sound manager is fetched after the manager's own update, so one that is created or
    // dropped during that update is seen in its new state.
    m->Update();
    if (SoundManager* sounds = m->GetSoundManager())
        sounds->Update();
}

uint64_t AudioModule::GetDSPClock()
{
    AudioManager* m = GetAudioManagerPtr();
    return m ? m->GetDSPClock() : 0;
}

int AudioModule::GetOutputSampleRate()
{
    AudioManager* m = GetAudioManagerPtr();
    return m ? m->GetOutputSampleRate() : 0;
}

int AudioModule::GetDSPBufferSize()
{
    AudioManager* m = GetAudioManagerPtr();
    return m ? m->GetDSPBufferSize() : 0;
}

AudioClip* AudioModule::CreateAudioClipFromURLData(URLDownloadData* download, const char* url, bool stream, bool compressed, int audioType)
{
    // A clip of this run only: it belongs to no file.
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    // On failure the new clip is destroyed here, so the caller gets null and has nothing to clean
    // up.
    if (clip->SetupFromURLData(download, url, nullptr, stream, compressed, audioType))
        return clip;
    DestroyObject(clip);
    return nullptr;
}

bool AudioModule::IsSupportedAudioExtension(const char* extension)
{
    const int type = AudioClip::GetAudioTypeFromExtension(extension);
    // Type 0 and MPEG are both refused, so an MPEG extension counts as unsupported even though its
    // type is recognized.
    return type != 0 && type != AudioKit::kSoundTypeMPEG;
}

AudioKit::DSP* AudioModule::GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) { return filter ? filter->GetOrCreateDSP() : nullptr; }

AudioCustomFilter* AudioModule::CreateCustomFilter(MonoBehaviour* behaviour) { return new AudioCustomFilter(behaviour); }

void AudioModule::DestroyCustomFilter(AudioCustomFilter* filter) { delete filter; }

AudioKit::DSP* AudioModule::GetCustomFilterDSP(AudioCustomFilter* filter) { return filter ? filter->GetDSP() : nullptr; }

int AudioModule::SetCustomFilterBypass(AudioKit::DSP* dsp, bool bypass)
{
    return dsp ? dsp->SetBypass(bypass) : AudioKit::kErrInvalidParam;
}

void AudioModule::ApplyAudioSettings(int mode)
{
    // Settings are applied by running the manager's after-load step again; the interface carries
    // the awake mode as a plain int.
    if (AudioManager* m = GetAudioManagerPtr())
        m->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(mode));
}

bool AudioModule::SetOutputDriverByGUID(const AudioKit::Guid* guid)
{
    AudioManager* m = GetAudioManagerPtr();
    return m ? m->SetOutputDriverByGUID(guid) : false;
}

void AudioModule::SetPreferredOutputDriverGUID(const AudioKit::Guid* guid)
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->SetPreferredOutputDriverGUID(guid);
}

int AudioModule::GetOutputDriverCount()
{
    AudioManager* m = GetAudioManagerPtr();
    return m ? m->GetOutputDriverCount() : 0;
}

bool AudioModule::IsAudioDisabled()
{
    AudioManager* m = GetAudioManagerPtr();
    // A missing manager counts as disabled audio.
    return !m || m->IsAudioDisabled();
}
