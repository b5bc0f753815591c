/*
 * Opens sounds through the kit, shares them through counted handles and starts voices on them. An
 * instance sits in a loading, loaded or disposed list; Update moves it along and starts the voices
 * that waited for its open. Voices hold handles too, so a finished sound is queued as disposed
 * when the last handle or voice lets go, and Update deletes it. Flushing and shutdown drive the
 * same Update in a loop with a time limit. The lists have no lock and belong to the main thread.
 */
#include "Modules/Audio/Public/sound/SoundManager.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioKitReport.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kSoundManagerFile[] = "Modules/Audio/Public/sound/SoundManager";

// A CRC-32 of the text without its terminating zero, so the tag depends on the string alone.
uint32_t TagOf(const char* text)
{
    return Crc32Finalize(Crc32Update(Crc32Init(), text, std::strlen(text)));
}

void LogPlayMessage(const char* text, int mode, SampleClip* clip)
{
    LogMessage(text, 0, kSoundManagerFile, __LINE__, mode, clip ? clip->GetInstanceID() : 0, 0, nullptr);
}

// An AAC clip loops past the encoder's 2112 priming frames, to as many
// frames after its stored length. A bank's sub-sound takes its loop points
// when the bank opens, so they go on the sound that channels play.
void SetClipLoopPoints(AudioKit::Sound* sound, SampleClip* clip)
{
    // Clips in other formats keep the loop points they came with.
    if (!sound || !clip || clip->GetCompressionFormat() != kAudioCompressionAAC)
        return;
    // Seconds times rate gives frames: 2 s at 44100 is 88200, so the loop runs from 2112 to 90312.
    const unsigned end = static_cast<unsigned>(clip->GetStoredLength() * clip->GetStoredFrequency() + 2112.0f);
    AUDIO_KIT_REPORT(kSoundManagerFile, sound->SetLoopPoints(2112, AudioKit::kTimeUnitPCM, end, AudioKit::kTimeUnitPCM),
                     "sound->setLoopPoints(2112, end)");
}
} // namespace

// TagOf hashes this text, so it must differ from the channel's text for the two kinds of user data
// to be told apart.
const char* SoundInstanceUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}

const char* SoundChannelUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}

uint32_t SoundInstanceUserDataTag()
{
    static const uint32_t tag = TagOf(SoundInstanceUserDataString());
    return tag;
}

uint32_t SoundChannelUserDataTag()
{
    static const uint32_t tag = TagOf(SoundChannelUserDataString());
    return tag;
}

// ---------------------------------------------------------------- SoundHandle
SoundHandle::SoundHandle(Instance* instance) : m_Data(instance ? instance->GetSharedData() : nullptr)
{
    if (m_Data)
        m_Data->Retain();
}

SoundHandle::SoundHandle(const SoundHandle& o) : m_Data(o.m_Data)
{
    if (m_Data)
        m_Data->Retain();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& o)
{
    // Retaining comes first: when both handles share one sound, the count then cannot fall to the
    // instance's own 1 in between, which would dispose the sound.
    if (o.m_Data)
        o.m_Data->Retain();
    WeakPtr<Instance>::SharedData* old = m_Data;
    m_Data = o.m_Data;
    Drop(old);
    return *this;
}

void SoundHandle::Release()
{
    WeakPtr<Instance>::SharedData* old = m_Data;
    // Emptied before Drop, because Drop may go on to dispose the sound this handle pointed at.
    m_Data = nullptr;
    Drop(old);
}

// Gives back one reference and lets the sound check whether it is still wanted.
void SoundHandle::Drop(WeakPtr<Instance>::SharedData* old)
{
    if (old)
    {
        // Read before the release, since that may free the record. A live instance holds a
        // reference of its own, so the pointer stays usable afterwards.
        Instance* instance = static_cast<Instance*>(old->GetObjectPtr());
        old->Release();
        if (instance)
            instance->ReleaseIfNotReferenced();
    }
}

SoundHandle::~SoundHandle()
{
    Release();
}

SoundHandle::Instance* SoundHandle::Get() const
{
    return m_Data ? static_cast<Instance*>(m_Data->GetObjectPtr()) : nullptr;
}

// A handle whose sound is gone reads as kUnloaded, just like an empty one.
SoundHandle::LoadState SoundHandle::GetLoadState() const
{
    Instance* instance = Get();
    return instance ? instance->GetLoadState() : kUnloaded;
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    AudioCheckMainThread("SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = Get();
    if (!instance || instance->GetLoadState() == kFailed)
        return SoundChannel();
    // The handle itself goes along because a single-voice sound may point it at a fresh clone.
    return instance->CreateChannel(*this, paused);
}

// ---------------------------------------------------------------- Instance
SoundHandle::Instance::Instance(SoundManager* manager, SampleClip* clip)
    : m_ManagerNode(this), m_CloneNext(this), m_ClonePrevious(this), m_Manager(manager)
{
    m_UserData.typeTag = SoundInstanceUserDataTag();
    m_UserData.owner = this;
    m_UserData.typeName = SoundInstanceUserDataString();
    if (clip)
        m_Clip = WeakPtr<SampleClip>(clip->GetWeakData());
    // The instance's own reference. A count of 1 therefore means that no handle or voice is left,
    // which is what ReleaseIfNotReferenced tests.
    m_SharedData = VELMO_NEW(WeakPtr<Instance>::SharedData, kMemAudio, this, kMemAudio);
}

SoundHandle::Instance::~Instance()
{
    // A stopped voice can delete itself and so leave m_Channels during the walk; ForEach has to
    // allow for the current node going.
    m_Channels.ForEach([](SoundChannelInstance* c) { c->Stop(); });
    // Null if Dispose ran first. The same steps are needed here for instances that were queued by
    // DisposeSound alone.
    if (m_SharedData)
    {
        m_SharedData->Clear();
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    // On an instance without clones both pointers lead to itself, so this changes nothing.
    m_ClonePrevious->m_CloneNext = m_CloneNext;
    m_CloneNext->m_ClonePrevious = m_ClonePrevious;
    m_CloneNext = m_ClonePrevious = this;
    // While m_FSB is set, m_Sound is null or a sub-sound that goes with its bank, so one release
    // is enough. Without a bank m_Sound is owned directly.
    if (m_FSB)
        AUDIO_KIT_REPORT(kSoundManagerFile, m_FSB->Release(), "m_FSB->release()");
    else if (m_Sound)
        AUDIO_KIT_REPORT(kSoundManagerFile, m_Sound->Release(), "m_Sound->release()");
    m_FSB = m_Sound = nullptr;
    m_ManagerNode.Unlink();
    m_PendingChannels.Clear();
}

SampleClip* SoundHandle::Instance::GetClip() const
{
    return m_Clip.Get();
}

// Length in milliseconds, or 0 while the sound is not loaded or when the kit refuses the query.
float SoundHandle::Instance::GetLengthMS() const
{
    if (m_LoadState != SoundHandle::kLoaded || !m_Sound)
        return 0.0f;
    unsigned length = 0;
    if (!AUDIO_KIT_REPORT(kSoundManagerFile, m_Sound->GetLength(&length, AudioKit::kTimeUnitMS),
                          "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)"))
        return 0.0f;
    return static_cast<float>(length);
}

float SoundHandle::Instance::GetFrequency() const
{
    if (m_LoadState != SoundHandle::kLoaded || !m_Sound)
        return 0.0f;
    float frequency = 0;
    if (!AUDIO_KIT_REPORT(kSoundManagerFile, m_Sound->GetDefaults(&frequency, nullptr, nullptr, nullptr),
                          "instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)"))
        return 0.0f;
    return frequency;
}

// Null tells the caller to play the opened sound itself: a negative index, a sound without
// sub-sounds and a refused lookup all end there.
AudioKit::Sound* SoundHandle::Instance::FindSubSound(AudioKit::Sound* bank, int index)
{
    if (!bank || index < 0)
        return nullptr;
    int count = 0;
    if (!AUDIO_KIT_REPORT(kSoundManagerFile, bank->GetNumSubSounds(&count), "sound->getNumSubSounds(&numSubSounds)") || count <= 0)
        return nullptr;
    AudioKit::Sound* sub = nullptr;
    if (bank->GetSubSound(index, &sub) != AudioKit::kOK)
        return nullptr;
    return sub;
}

// Moves an open forward without waiting for it: from kLoadingFSB through kLoadingSound to kLoaded
// when there is a sub-sound, straight to kLoaded when there is none, and to kFailed on an open
// error. Other states are left alone.
void SoundHandle::Instance::UpdateLoadState()
{
    if (m_LoadState == SoundHandle::kLoadingFSB)
    {
        int state = 0;
        if (!m_FSB || m_FSB->GetOpenState(&state, nullptr, nullptr) != AudioKit::kOK)
        {
            // The query can fail and still give an error state, which ends the load. Any other
            // refusal leaves the state for the next update.
            if (state == AudioKit::kOpenStateError)
                m_LoadState = SoundHandle::kFailed;
            return;
        }
        if (state == AudioKit::kOpenStateReady)
        {
            if (AudioKit::Sound* sub = FindSubSound(m_FSB, m_SubSoundIndex))
            {
                m_Sound = sub;
                m_LoadState = SoundHandle::kLoadingSound;
            }
            else
            {
                m_Sound = m_FSB;
                // The opened sound is played directly, so ownership moves to m_Sound and there is
                // no bank any more.
                m_FSB = nullptr;
                m_LoadState = SoundHandle::kLoaded;
                AUDIO_KIT_REPORT(kSoundManagerFile, m_Sound->SetUserData(&m_UserData), "m_Sound->setUserData(&m_UserData)");
            }
            SetClipLoopPoints(m_Sound, GetClip());
        }
        else if (state == AudioKit::kOpenStateError)
            m_LoadState = SoundHandle::kFailed;
    }
    // One step per update: a bank opened now has its sub-sound asked next time.
    else if (m_LoadState == SoundHandle::kLoadingSound)
    {
        int state = 0;
        AudioKit::Result r = m_Sound ? m_Sound->GetOpenState(&state, nullptr, nullptr) : AudioKit::kErrInvalidHandle;
        // The state is tested before the result, because a failed open may come with an error
        // result as well.
        if (state == AudioKit::kOpenStateError)
            m_LoadState = SoundHandle::kFailed;
        else if (r == AudioKit::kOK && state == AudioKit::kOpenStateReady)
        {
            AUDIO_KIT_REPORT(kSoundManagerFile, m_Sound->SetUserData(&m_UserData), "m_Sound->setUserData(&m_UserData)");
            m_LoadState = SoundHandle::kLoaded;
        }
    }
}

// Starts the sound paused and binds the voice, which then applies its buffered settings and its
// own pause state. A failure is logged here against the clip; the caller decides from the result
// what becomes of the voice.
AudioKit::Result SoundHandle::Instance::StartKitChannel(SoundChannelInstance* channel)
{
    AudioKit::Channel* kitChannel = nullptr;
    AudioKit::Result r = m_Manager->GetKitSystem()->PlaySound(AudioKit::kChannelFree, m_Sound, true, &kitChannel);
    SampleClip* clip = GetClip();
    if (r == AudioKit::kOK)
        channel->SetFMODChannel(kitChannel);
    else if (r == AudioKit::kErrChannelAlloc)
        LogPlayMessage("Ran out of virtual channels. Sound will not be played.", kLogModeLog, clip);
    else if (r == AudioKit::kErrNotReady)
        LogPlayMessage(FormatString("Streaming system overload -- deferring playback. FMOD Error: %s", AudioKit::ErrorText(r)).c_str(),
                       kLogModeLog, clip);
    else
        LogPlayMessage(FormatString("Sound could not be played. FMOD Error: %s", AudioKit::ErrorText(r)).c_str(), kLogModeError, clip);
    return r;
}

// Makes a voice and either starts it or queues it. A queued voice stands in m_PendingChannels and
// m_Channels at once, through separate nodes. `handle` may come back pointing at a clone.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    if (m_LoadState == SoundHandle::kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        LogMessage("Error: Trying to play disposed sound!\n", 0, kSoundManagerFile, __LINE__, kLogModeError, 0, 0, nullptr);
        return SoundChannel();
    }
    // A sound that feeds one voice opens its resource again for a second one.
    if ((m_Flags & kSoundFlagSingleChannel) && !m_Channels.Empty())
    {
        // The last argument forces a new open; without it the search for a loaded match would run
        // first.
        SoundHandle fresh = m_Manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, GetClip(), true);
        Instance* clone = fresh.Get();
        if (!clone)
            return SoundChannel();
        // Links the clone in just before this instance. With A alone, clone B makes the ring A, B,
        // A; a further clone C made from A gives A, B, C, A.
        clone->m_CloneNext = this;
        clone->m_ClonePrevious = m_ClonePrevious;
        m_ClonePrevious->m_CloneNext = clone;
        m_ClonePrevious = clone;
        if (clone->m_LoadState == SoundHandle::kFailed)
        {
            clone->Dispose();
            return SoundChannel();
        }
        // The caller's handle now leads to the clone. This instance outlives the drop, because the
        // voice already in m_Channels holds a handle to it.
        handle = fresh;
        // The clone has no voices yet, so this call cannot branch into cloning again.
        if (clone->m_LoadState == SoundHandle::kLoaded)
            return clone->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        clone->m_PendingChannels.PushBack(channel->m_PendingNode);
        clone->m_Channels.PushBack(channel->m_InstanceNode);
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    if (m_LoadState == SoundHandle::kLoaded)
    {
        AudioKit::Result r = StartKitChannel(channel.Get());
        if (r == AudioKit::kOK)
        {
            m_Channels.PushBack(channel->m_InstanceNode);
            return channel;
        }
        // The kit cannot start it for the moment, so the voice is kept and Update tries again.
        if (r == AudioKit::kErrNotReady)
        {
            m_PendingChannels.PushBack(channel->m_PendingNode);
            m_Channels.PushBack(channel->m_InstanceNode);
            return channel;
        }
        // An unbound voice deletes itself in Stop, so the caller gets an empty channel.
        channel->Stop();
        return SoundChannel();
    }
    // While the sound loads, settings gather in the voice's buffer; StartPendingChannels binds it
    // after the load.
    m_PendingChannels.PushBack(channel->m_PendingNode);
    m_Channels.PushBack(channel->m_InstanceNode);
    return channel;
}

// Runs after each handle drop. A sound that is still opening is not disposed here, even with no
// handle left.
void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    if (m_SharedData && m_SharedData->GetRefCount() == 1 &&
        (m_LoadState == SoundHandle::kLoaded || m_LoadState == SoundHandle::kFailed))
        m_Manager->DisposeSound(this);
}

// Cuts the sound off at once, unlike SoundManager::DisposeSound: its voices are stopped and its
// handles read null from here on. The object itself stays until its open has finished or a flush
// runs out of time.
void SoundHandle::Instance::Dispose()
{
    AudioCheckMainThread("void SoundHandle::Instance::Dispose()");
    // Stopped voices drop their handles, and the last drop may already reach DisposeSound. Its
    // m_Disposed test then makes the call at the end do nothing.
    m_Channels.ForEach([](SoundChannelInstance* c) { c->Stop(); });
    if (m_SharedData)
    {
        m_SharedData->Clear();
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    m_ClonePrevious->m_CloneNext = m_CloneNext;
    m_CloneNext->m_ClonePrevious = m_ClonePrevious;
    m_CloneNext = m_ClonePrevious = this;
    m_Manager->DisposeSound(this);
}

// ---------------------------------------------------------------- SoundManager
SoundManager::SoundManager(AudioKit::System* system) : m_System(system)
{
    GetEngineCallbacks().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
}

// Can wait about twice m_LoadWaitLimit, first here for sounds still loading and then in
// FlushDisposedSounds: a limit of 2 means up to some 4 seconds.
SoundManager::~SoundManager()
{
    GetEngineCallbacks().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    // Opens still running get a bounded wait; what is left is released anyway.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_LoadWaitLimit);
    while (!m_LoadingSounds.Empty() && std::chrono::steady_clock::now() < deadline)
    {
        // The manager and the kit are both driven by hand, as the main thread is held in this
        // loop.
        Update();
        if (m_System)
            m_System->Update();
        if (!m_LoadingSounds.Empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!m_LoadingSounds.Empty())
    {
        ErrorString("Audio sounds were still loading when the sound manager shut down; releasing them unfinished.");
        // These keep their loading state, so the flush below gives them one more chance to finish
        // before they are deleted.
        m_LoadingSounds.ForEach([this](SoundHandle::Instance* i) { DisposeSound(i); });
    }
    m_LoadedSounds.ForEach([](SoundHandle::Instance* i) { i->Dispose(); });
    FlushDisposedSounds();
    // Whatever still waits is released now.
    m_DisposedSounds.ForEach([this](SoundHandle::Instance* i) { DestroyInstance(i); });
    // Catches voices that were not stopped along with a sound.
    m_AllChannels.ForEach([](SoundChannelInstance* c) { c->Stop(); });
    m_ModifiedClips.Clear();
}

// Opens a kit sound and wraps it in an instance, which joins no manager list until
// IntegrateFMODSound takes it. On failure the instance is deleted and `out` holds null.
AudioKit::Result SoundManager::CreateSoundInstance(const char* path, unsigned mode, SampleClip* clip, uint64_t length,
                                                   uint64_t offset, AudioKit::SoundOpenInfo* info,
                                                   SoundHandle::Instance** out)
{
    AudioCheckMainThread("FMOD_RESULT SoundManager::CreateSoundInstance(const char *, FMOD_MODE, SampleClip *, UInt64, UInt64, FMOD_CREATESOUNDEXINFO *, SoundHandle::Instance **)");
    if (!out)
        return AudioKit::kErrInvalidParam;
    *out = nullptr;
    AudioKit::SoundOpenInfo local{};
    if (!info)
    {
        local.recordSize = sizeof(local);
        local.length = static_cast<unsigned>(length);
        local.startOffset = static_cast<unsigned>(offset);
        if (!(mode & AudioKit::kModeNonBlocking))
            local.typeHint = AudioKit::kSoundTypeAudioQueue;
        info = &local;
    }
    // The kit's record holds 32-bit values: a length of 0xFFFFFFFF still passes, while 0x100000000
    // would be cut to 0 and is refused.
    if (length > 0xFFFFFFFFull || offset > 0xFFFFFFFFull)
    {
        ErrorString(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", path ? path : "",
                                 AudioKit::ErrorText(AudioKit::kErrInvalidParam)).c_str());
        return AudioKit::kErrInvalidParam;
    }
    SoundHandle::Instance* instance = VELMO_NEW(SoundHandle::Instance, kMemAudio, this, clip);
    instance->m_LoadState = (mode & AudioKit::kModeNonBlocking) ? SoundHandle::kLoadingFSB : SoundHandle::kLoadingSound;
    instance->m_Mode = mode;
    // Set before the open, so the kit sound carries its instance from the start. A record passed
    // in by the caller is written to as well.
    info->userData = &instance->m_UserData;
    AudioKit::Sound* sound = nullptr;
    AudioKit::Result r = m_System->CreateSound(path, mode, info, &sound);
    // A type hint that does not suit the data can show up as a format error, so the open is tried
    // once more without one.
    if (r == AudioKit::kErrFormat)
    {
        info->typeHint = 0;
        r = m_System->CreateSound(path, mode, info, &sound);
    }
    if (r != AudioKit::kOK)
    {
        // A sound read through its own callbacks names an object, not a file.
        const char* shown = !path || info->openFile ? "" : path;
        core::string message = FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", shown, AudioKit::ErrorText(r));
        LogMessage(message.c_str(), 0, kSoundManagerFile, __LINE__, kLogModeError, clip ? clip->GetInstanceID() : 0, 0, nullptr);
        VELMO_DELETE(instance, kMemAudio);
        return r;
    }
    // Held as a bank at first, whether or not it is one; a later step moves it to m_Sound when no
    // sub-sound matches.
    instance->m_FSB = sound;
    *out = instance;
    return AudioKit::kOK;
}

// Shares a loaded sound with the same resource, sub-sound and mode, or opens a new one. Sounds
// still loading are not searched, so requests made before the first has loaded each open their
// own. Single-voice sounds are passed over too.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, unsigned mode, uint32_t flags,
                                    SampleClip* clip, bool forceNew)
{
    AudioCheckMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, UInt32, SampleClip *, bool)");
    if (!forceNew)
    {
        for (auto* n = m_LoadedSounds.First(); n; n = m_LoadedSounds.Next(n))
        {
            SoundHandle::Instance* i = n->owner;
            if (i->m_Resource == resource && i->m_SubSoundIndex == subSoundIndex && i->m_Mode == mode &&
                !(i->m_Flags & kSoundFlagSingleChannel))
                return SoundHandle(i);
        }
    }
    SoundHandle::Instance* instance = nullptr;
    if (CreateSoundInstance(resource.m_Source.c_str(), mode, clip, resource.m_Size, resource.m_Offset, nullptr, &instance) !=
        AudioKit::kOK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subSoundIndex, SoundHandle::kLoadingFSB);
}

// Fills in the instance and lists it by its state. The returned handle is the first outside
// reference, so a caller that lets it drop sends a loaded sound straight to disposal.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                             int subSoundIndex, SoundHandle::LoadState loadState)
{
    AudioCheckMainThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance *, const StreamedResource &, UInt32, int, SoundHandle::LoadState)");
    // A blocking open is already complete, so the sub-sound is looked up now and the loading
    // states are skipped.
    if (loadState == SoundHandle::kLoadingFSB && !(instance->m_Mode & AudioKit::kModeNonBlocking))
    {
        if (AudioKit::Sound* sub = instance->FindSubSound(instance->m_FSB, subSoundIndex))
            instance->m_Sound = sub;
        else
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        loadState = SoundHandle::kLoaded;
    }
    instance->m_Flags = flags;
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_LoadState = loadState;
    instance->m_Resource = resource;
    if (instance->m_Sound)
        AUDIO_KIT_REPORT(kSoundManagerFile, instance->m_Sound->SetUserData(&instance->m_UserData),
                         "instance->m_Sound->setUserData(&instance->m_UserData)");
    if (loadState == SoundHandle::kLoaded)
        m_LoadedSounds.PushBack(instance->m_ManagerNode);
    else
        m_LoadingSounds.PushBack(instance->m_ManagerNode);
    // During a non-blocking open m_Sound is null and the call goes to m_FSB. UpdateLoadState sets
    // the points again on the sound that is played.
    SetClipLoopPoints(instance->m_Sound ? instance->m_Sound : instance->m_FSB, instance->GetClip());
    return SoundHandle(instance);
}

// Turns an opened instance into a handle, or returns a handle to the loaded instance that already
// plays the same kit sound.
SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip)
{
    AudioCheckMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance *, UInt32, SampleClip *)");
    if (!instance || (!instance->m_FSB && !instance->m_Sound))
        return SoundHandle();
    AudioKit::Sound* kitSound = instance->m_FSB ? instance->m_FSB : instance->m_Sound;
    for (auto* n = m_LoadedSounds.First(); n; n = m_LoadedSounds.Next(n))
        if (n->owner->m_LoadState == SoundHandle::kLoaded && n->owner->m_Sound == kitSound)
            return SoundHandle(n->owner);
    // Put back as an unresolved bank, the form IntegrateFMODSound starts from. Index -1 finds no
    // sub-sound, so after a blocking open the sound ends up in m_Sound as loaded.
    instance->m_FSB = kitSound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadingFSB);
}

// For sounds played whole: the kit sound goes to m_Sound and is listed as loaded without a
// sub-sound lookup. Length and offset are passed as 0, so a range has to come in `info`. On
// failure `out` becomes empty.
AudioKit::Result SoundManager::CreateSoundInternal(const char* path, unsigned mode, AudioKit::SoundOpenInfo* info,
                                                   SoundHandle& out, uint32_t flags, SampleClip* clip)
{
    AudioCheckMainThread("FMOD_RESULT SoundManager::CreateSoundInternal(const char *, FMOD_MODE, FMOD_CREATESOUNDEXINFO *, SoundHandle &, UInt32, SampleClip *)");
    SoundHandle::Instance* instance = nullptr;
    AudioKit::Result r = CreateSoundInstance(path, mode, clip, 0, 0, info, &instance);
    if (r != AudioKit::kOK)
    {
        out = SoundHandle();
        return r;
    }
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoaded);
    return AudioKit::kOK;
}

// Tries to bind each waiting voice. Whatever the failure, the voice stays queued and comes up
// again in a later Update.
void SoundManager::StartPendingChannels(SoundHandle::Instance* instance)
{
    instance->m_PendingChannels.ForEach([instance](SoundChannelInstance* channel) {
        // A voice that already has a kit channel must not be started a second time.
        if (channel->GetFMODChannel())
        {
            channel->m_PendingNode.Unlink();
            return;
        }
        if (instance->StartKitChannel(channel) == AudioKit::kOK)
        {
            channel->ApplyBufferedParameters();
            channel->m_PendingNode.Unlink();
        }
    });
}

void SoundManager::UpdateChannels()
{
    AudioCheckMainThread("void SoundManager::UpdateChannels()");
    m_AllChannels.ForEach([](SoundChannelInstance* c) { c->Update(); });
}

// The order of the walks matters: a sound that fails in the first is queued as disposed and, since
// kFailed needs no waiting, deleted by the last walk of the same call, which also stops the voices
// that waited for it.
void SoundManager::Update()
{
    AudioCheckMainThread("void SoundManager::Update()");
    UpdateChannels();
    int loadingVisited = 0, disposedVisited = 0, disposedLoading = 0;
    m_LoadingSounds.ForEach([&](SoundHandle::Instance* instance) {
        ++loadingVisited;
        ++instance->m_UpdateCount;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoaded)
        {
            StartPendingChannels(instance);
            // m_ManagerNode serves all three lists, so an instance is in one at a time and this
            // push takes it out of the loading list in mid-walk.
            m_LoadedSounds.PushBack(instance->m_ManagerNode);
        }
        else if (instance->m_LoadState == SoundHandle::kFailed)
            DisposeSound(instance);
    });
    // Channels the kit deferred on a loaded sound are retried as well.
    m_LoadedSounds.ForEach([this](SoundHandle::Instance* instance) {
        if (!instance->m_PendingChannels.Empty())
            StartPendingChannels(instance);
    });
    m_DisposedSounds.ForEach([&](SoundHandle::Instance* instance) {
        ++disposedVisited;
        // A sound is not deleted here while its open is running. A disposed bank that is ready
        // reaches kLoadingSound in one Update, kLoaded in the next at best, and is deleted in the
        // third.
        if (instance->m_LoadState == SoundHandle::kLoaded || instance->m_LoadState == SoundHandle::kFailed)
            DestroyInstance(instance);
        else
        {
            ++disposedLoading;
            instance->UpdateLoadState();
        }
    });
    // A sound that finished loading in this call counts in both m_LoadingVisited and
    // m_LoadedCount.
    m_LoadingVisited = loadingVisited;
    m_LoadedCount = m_LoadedSounds.Count();
    m_DisposedVisited = disposedVisited;
    m_DisposedStillLoading = disposedLoading;
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    VELMO_DELETE(instance, kMemAudio);
}

// Holds the main thread until the disposed list is empty or m_LoadWaitLimit seconds have passed.
// Sounds that had finished loading go in the first round.
void SoundManager::FlushDisposedSounds()
{
    AudioCheckMainThread("void SoundManager::FlushDisposedSounds()");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_LoadWaitLimit);
    while (!m_DisposedSounds.Empty())
    {
        Update();
        if (m_System)
            m_System->Update();
        if (m_DisposedSounds.Empty())
            break;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            // An open that never completes must not hang the main thread.
            m_DisposedSounds.ForEach([this](SoundHandle::Instance* i) {
                ErrorString(FormatString("Releasing the sound of resource %s before it finished loading.",
                                         i->m_Resource.m_Source.c_str()).c_str());
                DestroyInstance(i);
            });
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Queues the sound for deletion and no more: handles still resolve, while CreateChannel refuses
// new voices by m_Disposed. Deleting it here would pull the object from under
// ReleaseIfNotReferenced, a method of the instance that calls this.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    AudioCheckMainThread("void SoundManager::DisposeSound(SoundHandle::Instance *)");
    if (instance->m_Disposed)
        return;
    m_DisposedSounds.PushBack(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

// The list node is part of the clip, so UnloadClip has to unlink it again.
void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    AudioCheckMainThread("void SoundManager::RegisterModifiedClip(SampleClip *)");
    m_ModifiedClips.PushBack(clip->m_ModifiedNode);
}

// On return the clip's sounds are deleted, even those that were still opening, at the cost of a
// wait of up to m_LoadWaitLimit.
void SoundManager::UnloadClip(SampleClip* clip)
{
    AudioCheckMainThread("void SoundManager::UnloadClip(SampleClip *)");
    auto matches = [clip](SoundHandle::Instance* i) {
        SampleClip* owner = i->GetClip();
        // A sound that has no clip, or whose clip is gone, is matched by its resource instead.
        return owner == clip || (!owner && i->m_Resource == clip->GetResource());
    };
    m_LoadingSounds.ForEach([&](SoundHandle::Instance* i) {
        if (matches(i))
            i->Dispose();
    });
    m_LoadedSounds.ForEach([&](SoundHandle::Instance* i) {
        if (matches(i))
            i->Dispose();
    });
    FlushDisposedSounds();
    clip->m_ModifiedNode.Unlink();
}

// Registered as a plain function without an object, so the manager is looked up at the call and
// may be null.
void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}

void SoundManager::OnExitPlayMode()
{
    AudioCheckMainThread("void SoundManager::OnExitPlayMode()");
    // Clips that preload are read again at once; the others just give up their data.
    m_ModifiedClips.ForEach([](SampleClip* clip) {
        if (clip->GetPreloadAudioData())
            clip->ReloadFromDisk();
        else
            clip->UnloadAudioData();
    });
}
