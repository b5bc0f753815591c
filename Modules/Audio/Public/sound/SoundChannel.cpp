/*
 * Carries one voice from creation to the end of playback and keeps its settings until there is a
 * kit channel to take them. A setter stores its value, then either marks it dirty or sends it on;
 * binding through SetFMODChannel flushes the marks, then volume, pitch and pause. The voice
 * deletes itself, in Stop while it has no kit channel and otherwise in the kit's end callback.
 * SoundChannel copies share a counted record whose object pointer the destructor clears, so a held
 * reference turns null when the voice goes.
 */
#include "Modules/Audio/Public/sound/SoundChannel.h"

#include <algorithm>
#include <cmath>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioKitReport.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace
{
const char kSoundChannelFile[] = "Modules/Audio/Public/sound/SoundChannel";
}

// ---------------------------------------------------------------- SoundChannel
SoundChannel::SoundChannel(WeakPtr<SoundChannelInstance>::SharedData* data) : m_Data(data)
{
    if (m_Data)
        m_Data->Retain();
}

SoundChannel::SoundChannel(const SoundChannel& o) : SoundChannel(o.m_Data) {}

SoundChannel& SoundChannel::operator=(const SoundChannel& o)
{
    // The new record is retained before the old one is released, so assigning a reference to
    // itself cannot bring the count to zero in between.
    if (o.m_Data)
        o.m_Data->Retain();
    if (m_Data)
        m_Data->Release();
    m_Data = o.m_Data;
    return *this;
}

void SoundChannel::Release()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
}

SoundChannel::~SoundChannel()
{
    if (m_Data)
        m_Data->Release();
}

// Dropping the returned reference does not end the voice, since the instance belongs to itself.
SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused)
{
    SoundChannelInstance* instance = VELMO_NEW(SoundChannelInstance, kMemAudio, handle, paused);
    return SoundChannel(instance->GetSharedData());
}

// Every way to the instance checks the thread: its owners (sources, clips,
// video outputs) all live on the main thread, and nothing here is locked.
SoundChannelInstance* SoundChannel::Get() const
{
    AudioCheckMainThread("SoundChannelInstance *SoundChannel::operator->() const");
    return m_Data ? static_cast<SoundChannelInstance*>(m_Data->GetObjectPtr()) : nullptr;
}

// Yields null once the voice has ended, so a caller that kept the reference across frames tests
// IsValid first.
SoundChannelInstance* SoundChannel::operator->() const
{
    return Get();
}

// ---------------------------------------------------------------- instance
SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused)
    : m_InstanceNode(this), m_PendingNode(this), m_ManagerNode(this), m_Handle(handle), m_Paused(paused)
{
    // The kit channel later stores the address of this record, and the tag lets the static
    // callbacks recognise a voice before they cast its owner.
    m_UserData.typeTag = SoundChannelUserDataTag();
    m_UserData.owner = this;
    m_UserData.typeName = SoundChannelUserDataString();
    // This first reference is the instance's own. Without it the record could die with the last
    // outside SoundChannel while the voice still plays.
    m_SharedData = VELMO_NEW(WeakPtr<SoundChannelInstance>::SharedData, kMemAudio, this, kMemAudio);
    // With no manager the voice is missing from m_AllChannels, so UpdateChannels does not reach
    // it.
    if (SoundManager* manager = GetSoundManager())
        manager->m_AllChannels.PushBack(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    ReleaseDecoderDSP();
    m_InstanceNode.Unlink();
    m_PendingNode.Unlink();
    m_ManagerNode.Unlink();
    if (SoundHandle::Instance* instance = m_Handle.Get())
    {
        // A stream opened from a stored resource has its clip let go of the same handle together
        // with the voice; a resource of size 0 skips this.
        if ((instance->GetMode() & AudioKit::kModeCreateStream) && instance->GetResource().m_Size != 0)
            if (SampleClip* clip = instance->GetClip())
                clip->ReleaseHandleIfSame(m_Handle);
    }
    m_SharedData->Clear();
    m_SharedData->Release();
    m_SharedData = nullptr;
    // The sound is let go last because this may be its last handle, and the drop can then queue it
    // for disposal. The voice has left the sound's lists by then.
    m_Handle.Release();
}

// Shared tail of the buffered setters. It returns from the calling method, so the value must be in
// m_Buffer before it. Without a kit channel the call expression is not evaluated, which is why it
// may dereference m_FMODChannel; the bits are marked and the answer is kOK. With one bound the
// bits are cleared first and the kit's result is returned, so Apply does not send a refused value
// again.
#define CHANNEL_SET(bits, call, text)                          \
    do                                                         \
    {                                                          \
        if (!m_FMODChannel)                                    \
        {                                                      \
            m_Buffer.dirty |= (bits) | ParameterBuffer::kBuffered; \
            return AudioKit::kOK;                              \
        }                                                      \
        m_Buffer.dirty &= ~(bits);                             \
        AudioKit::Result r_ = (call);                          \
        AUDIO_KIT_REPORT(kSoundChannelFile, r_, text);                     \
        return r_;                                             \
    } while (0)

// A null pointer leaves that stored vector as it was. Unbound, both bits are marked whichever was
// given, so a position alone later goes out with the stored velocity, (0, 0, 0) if none was set.
AudioKit::Result SoundChannelInstance::set3DAttributes(const AudioKit::Vector* position, const AudioKit::Vector* velocity)
{
    if (position)
        m_Buffer.position = *position;
    if (velocity)
        m_Buffer.velocity = *velocity;
    CHANNEL_SET(ParameterBuffer::kPosition | ParameterBuffer::kVelocity, m_FMODChannel->Set3DAttributes(position, velocity),
                "m_FMODChannel->set3DAttributes(pos, vel)");
}

AudioKit::Result SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    m_Buffer.minDistance = minDistance;
    m_Buffer.maxDistance = maxDistance;
    // The kit gets a minimum of at least 0 and a maximum no smaller than that: 3 and 1 go out as 3
    // and 3, -2 and 5 as 0 and 5.
    float minD = minDistance > 0.0f ? minDistance : 0.0f; // NaN fails the test too
    float maxD = maxDistance < minD || std::isnan(maxDistance) ? minD : maxDistance;
    CHANNEL_SET(ParameterBuffer::kMinDistance | ParameterBuffer::kMaxDistance, m_FMODChannel->Set3DMinMaxDistance(minD, maxD),
                "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

AudioKit::Result SoundChannelInstance::set3DPanLevel(float level)
{
    m_Buffer.panLevel = level;
    CHANNEL_SET(ParameterBuffer::kPanLevel, m_FMODChannel->Set3DPanLevel(std::clamp(level, 0.0f, 1.0f)),
                "m_FMODChannel->set3DPanLevel(panlevel)");
}

AudioKit::Result SoundChannelInstance::set3DSpread(float angle)
{
    m_Buffer.spread = angle;
    CHANNEL_SET(ParameterBuffer::kSpread, m_FMODChannel->Set3DSpread(std::clamp(angle, 0.0f, 360.0f)),
                "m_FMODChannel->set3DSpread(spread)");
}

AudioKit::Result SoundChannelInstance::setChannelGroup(AudioKit::ChannelGroup* group)
{
    m_Buffer.group = group;
    CHANNEL_SET(ParameterBuffer::kGroup, m_FMODChannel->SetChannelGroup(group), "m_FMODChannel->setChannelGroup(group)");
}

AudioKit::Result SoundChannelInstance::setDelay(int type, uint32_t high, uint32_t low)
{
    // The type indexes the four-entry arrays directly, and slot 0 stays unused. It also picks the
    // dirty bits: type 1 marks bits 13 and 17, type 3 marks 15 and 19, just below kPan at bit 20.
    if (type < 1 || type > 3)
        return AudioKit::kErrInvalidParam;
    m_Buffer.delayHigh[type] = high;
    m_Buffer.delayLow[type] = low;
    CHANNEL_SET(ParameterBuffer::DelayHighBit(type) | ParameterBuffer::DelayLowBit(type), m_FMODChannel->SetDelay(type, high, low),
                "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

AudioKit::Result SoundChannelInstance::setMute(bool mute)
{
    m_Buffer.mute = mute;
    CHANNEL_SET(ParameterBuffer::kMute, m_FMODChannel->SetMute(mute), "m_FMODChannel->setMute(mute)");
}

AudioKit::Result SoundChannelInstance::setPan(float pan)
{
    m_Buffer.pan = pan;
    CHANNEL_SET(ParameterBuffer::kPan, m_FMODChannel->SetPan(pan), "m_FMODChannel->setPan(pan)");
}

AudioKit::Result SoundChannelInstance::setPriority(int priority)
{
    m_Buffer.priority = priority;
    CHANNEL_SET(ParameterBuffer::kPriority, m_FMODChannel->SetPriority(priority), "m_FMODChannel->setPriority(priority)");
}

AudioKit::Result SoundChannelInstance::setReverbProperties(const AudioKit::ChannelReverbRecord* properties)
{
    if (properties)
        m_Buffer.reverb = *properties;
    CHANNEL_SET(ParameterBuffer::kReverb, m_FMODChannel->SetReverbProperties(properties),
                "m_FMODChannel->setReverbProperties(reverbproperties)");
}

AudioKit::Result SoundChannelInstance::SetLoop(bool loop)
{
    m_Buffer.loop = loop;
    CHANNEL_SET(ParameterBuffer::kLoop, m_FMODChannel->SetMode(loop ? AudioKit::kModeLoopNormal : AudioKit::kModeLoopOff),
                "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

// Does without CHANNEL_SET because the kit can refuse a seek for the moment, and the mark must
// then stay. The paths all return kOK, so a failed seek shows in the report alone.
AudioKit::Result SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    m_Buffer.pcmPosition = position;
    m_Buffer.dirty |= ParameterBuffer::kPCMPosition;
    if (!m_FMODChannel)
    {
        m_Buffer.dirty |= ParameterBuffer::kBuffered;
        return AudioKit::kOK;
    }
    AudioKit::Result r = m_FMODChannel->SetPosition(position, AudioKit::kTimeUnitPCM);
    if (r == AudioKit::kOK)
        m_Buffer.dirty &= ~ParameterBuffer::kPCMPosition;
    else if (r == AudioKit::kErrNotReady)
        m_Buffer.dirty |= ParameterBuffer::kPCMPosition | ParameterBuffer::kBuffered; // retried every frame
    else
    {
        // Any other error is final: the mark is dropped, so Update does not try the same seek each
        // frame.
        m_Buffer.dirty &= ~ParameterBuffer::kPCMPosition;
        AUDIO_KIT_REPORT(kSoundChannelFile, r, "result");
    }
    return AudioKit::kOK;
}

// Answers from the buffer even when a kit channel is bound, so it gives the last values set here.
// A null output is skipped.
AudioKit::Result SoundChannelInstance::getDelay(int type, uint32_t* high, uint32_t* low) const
{
    if (type < 1 || type > 3)
        return AudioKit::kErrInvalidParam;
    if (high)
        *high = m_Buffer.delayHigh[type];
    if (low)
        *low = m_Buffer.delayLow[type];
    return AudioKit::kOK;
}

AudioKit::Result SoundChannelInstance::getReverbProperties(AudioKit::ChannelReverbRecord* properties) const
{
    if (!properties)
        return AudioKit::kErrInvalidParam;
    *properties = m_Buffer.reverb;
    if (!m_FMODChannel)
        return AudioKit::kOK;
    AudioKit::Result r = m_FMODChannel->GetReverbProperties(properties);
    AUDIO_KIT_REPORT(kSoundChannelFile, r, "m_FMODChannel->getReverbProperties(reverbproperties)");
    return r;
}

// A voice still waiting for its kit channel answers false with kOK, so false does not prove that
// it has ended.
AudioKit::Result SoundChannelInstance::isPlaying(bool* playing) const
{
    *playing = false;
    if (!m_FMODChannel)
        return AudioKit::kOK;
    AudioKit::Result r = m_FMODChannel->IsPlaying(playing);
    // A stale kit handle goes back to the caller as kErrInvalidHandle but stays out of the report.
    if (r != AudioKit::kErrInvalidHandle)
        AUDIO_KIT_REPORT(kSoundChannelFile, r, "m_FMODChannel->isPlaying(playing)");
    return r;
}

AudioKit::Result SoundChannelInstance::isVirtual(bool* isVirtual) const
{
    *isVirtual = true;
    if (!m_FMODChannel)
        return AudioKit::kOK;
    AudioKit::Result r = m_FMODChannel->IsVirtual(isVirtual);
    AUDIO_KIT_REPORT(kSoundChannelFile, r, "m_FMODChannel->isVirtual(isVirtual)");
    return r;
}

AudioKit::Result SoundChannelInstance::GetPositionPCM(uint32_t* position) const
{
    // Unbound, the answer is the position that playback will start from.
    if (!m_FMODChannel)
    {
        *position = m_Buffer.pcmPosition;
        return AudioKit::kOK;
    }
    unsigned p = 0;
    AudioKit::Result r = m_FMODChannel->GetPosition(&p, AudioKit::kTimeUnitPCM);
    AUDIO_KIT_REPORT(kSoundChannelFile, r, "m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    *position = p;
    return r;
}

// Sends what was set while no kit channel was bound. Marks are cleared whether or not the kit
// takes the value, save for the PCM position.
void SoundChannelInstance::ParameterBuffer::Apply(AudioKit::Channel* channel)
{
    if (!(dirty & kBuffered))
        return;
    // Cleared up front because the position step may set it again when the kit is not ready;
    // clearing it at the end would lose that.
    dirty &= ~kBuffered;
    // Tests marks and clears them in one go. For a pair such as kPosition | kVelocity either bit
    // is enough, and one call sends both values.
    auto take = [this](uint32_t bits) {
        bool set = (dirty & bits) != 0;
        dirty &= ~bits;
        return set;
    };
    if (take(kMute))
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->SetMute(mute), "channel->setMute(mute)");
    if (take(kLoop))
        channel->SetMode(loop ? AudioKit::kModeLoopNormal : AudioKit::kModeLoopOff);
    // Tested without take, since the mark has to survive kErrNotReady for Update to try the seek
    // again.
    if (dirty & kPCMPosition)
    {
        AudioKit::Result r = channel->SetPosition(pcmPosition, AudioKit::kTimeUnitPCM);
        if (r == AudioKit::kOK)
            dirty &= ~kPCMPosition;
        else if (r == AudioKit::kErrNotReady)
            dirty |= kBuffered;
        else
        {
            dirty &= ~kPCMPosition;
            AUDIO_KIT_REPORT(kSoundChannelFile, r, "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
        }
    }
    if (take(kGroup))
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->SetChannelGroup(group), "channel->setChannelGroup(group)");
    if (take(kPriority))
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->SetPriority(priority), "channel->setPriority(priority)");
    if (take(kReverb))
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->SetReverbProperties(&reverb), "channel->setReverbProperties(&reverbproperties)");
    static const char* const kDelayTexts[4] = {
        "",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])"};
    for (int type = 1; type <= 3; ++type)
        if (take(DelayHighBit(type) | DelayLowBit(type)))
            AUDIO_KIT_REPORT(kSoundChannelFile, channel->SetDelay(type, delayHigh[type], delayLow[type]), kDelayTexts[type]);
    if (take(kPan))
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->SetPan(pan), "channel->setPan(pan)");
    if (take(kPosition | kVelocity))
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->Set3DAttributes(&position, &velocity), "channel->set3DAttributes(&pos, &vel)");
    if (take(kMinDistance | kMaxDistance))
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->Set3DMinMaxDistance(minDistance, maxDistance), "channel->set3DMinMaxDistance(minDist, maxDist)");
    if (take(kPanLevel))
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->Set3DPanLevel(panLevel), "channel->set3DPanLevel(panlevel)");
    if (take(kSpread))
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->Set3DSpread(spread), "channel->set3DSpread(spread)");
}

// Binds the voice to a kit channel; null just unbinds it. StartKitChannel passes a channel that
// was started paused, so the settings below land before anything is heard.
void SoundChannelInstance::SetFMODChannel(AudioKit::Channel* channel)
{
    m_FMODChannel = channel;
    if (!channel)
        return;
    if (m_DecoderDSP)
        AUDIO_KIT_REPORT(kSoundChannelFile, channel->AddDSP(m_DecoderDSP, nullptr), "fmodchannel->addDSP(m_DecoderDSP, NULL)");
    // User data goes on before the callback, so the callback can find its owner from the start.
    AUDIO_KIT_REPORT(kSoundChannelFile, channel->SetUserData(&m_UserData), "fmodchannel->setUserData(&m_UserData)");
    AUDIO_KIT_REPORT(kSoundChannelFile, channel->SetCallback(&SoundChannelInstance::FMODChannelCallback), "fmodchannel->setCallback(FMODChannelCallback)");
    // Read before ApplyBufferedParameters, since UpdatePitch multiplies by this value and writes
    // the product back to the same channel.
    AUDIO_KIT_REPORT(kSoundChannelFile, channel->GetFrequency(&m_BaseFrequency), "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (!m_FMODChannel)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    // Pause goes last: a voice created unpaused starts to sound here, with its other settings in
    // place.
    UpdatePauseState();
}

// SetVolume just stores the value; it reaches the kit when this runs. Pitch and pause work the
// same way.
void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel)
        AUDIO_KIT_REPORT(kSoundChannelFile, m_FMODChannel->SetVolume(m_Volume), "m_FMODChannel->setVolume(mixVolume)");
}

// The kit takes a rate and not a factor: pitch 1.5, Doppler 1.1 and a base of 44100 give 72765.
void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel)
        AUDIO_KIT_REPORT(kSoundChannelFile, m_FMODChannel->SetFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency),
                         "m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel)
        AUDIO_KIT_REPORT(kSoundChannelFile, m_FMODChannel->SetPaused(m_Paused), "m_FMODChannel->setPaused(paused)");
}

void SoundChannelInstance::ReleaseDecoderDSP()
{
    if (m_DecoderDSP)
        AUDIO_KIT_REPORT(kSoundChannelFile, m_DecoderDSP->Release(), "m_DecoderDSP->release()");
    // Set to null so that the destructor's call after Stop finds nothing to release.
    m_DecoderDSP = nullptr;
}

// Returns a decoder made earlier and then ignores both arguments. Otherwise the kind must match
// and both the kit system and the plug-in must be there, or the result is null.
AudioKit::DSP* SoundChannelInstance::AddDecoderDSP(int kind, void* data)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!m_DecoderDSP && kind == int(kNativeEffectAmbisonicDecoder) && manager && manager->GetKitSystem())
        if (EffectPluginType* type = FindPluginEffectDefinition(manager->GetAmbisonicDecoderPluginName()))
        {
            m_DecoderDSP = CreateEffectDSP(type, manager->GetKitSystem(), nullptr, nullptr, 0, data);
            // With no channel bound the decoder waits in m_DecoderDSP until SetFMODChannel
            // attaches it.
            if (m_DecoderDSP && m_FMODChannel)
                AUDIO_KIT_REPORT(kSoundChannelFile, m_FMODChannel->AddDSP(m_DecoderDSP, nullptr), "m_FMODChannel->addDSP(m_DecoderDSP, NULL)");
        }
    return m_DecoderDSP;
}

// The instance may be gone when this returns, so callers must not use their raw pointer
// afterwards.
void SoundChannelInstance::Stop()
{
    ReleaseDecoderDSP();
    if (!m_FMODChannel)
    {
        VELMO_DELETE(this, kMemAudio);
        return;
    }
    // The kit's end callback destroys the instance.
    AudioKit::Channel* channel = m_FMODChannel;
    // The end callback can delete this object inside the call, so no member may be read after it.
    AUDIO_KIT_REPORT(kSoundChannelFile, channel->Stop(), "m_FMODChannel->stop()");
}

// Runs from SoundManager::Update and repeats a deferred seek until the kit takes it.
void SoundChannelInstance::Update()
{
    if (m_FMODChannel && (m_Buffer.dirty & ParameterBuffer::kPCMPosition))
        if (m_FMODChannel->SetPosition(m_Buffer.pcmPosition, AudioKit::kTimeUnitPCM) == AudioKit::kOK)
            m_Buffer.dirty &= ~ParameterBuffer::kPCMPosition;
}

void SoundChannelInstance::RefreshSpatialState(uint32_t generation)
{
    if (generation != m_SpatialGeneration && m_FMODChannel)
    {
        AudioKit::Vector orientation{};
        if (AUDIO_KIT_REPORT(kSoundChannelFile, m_FMODChannel->Get3DConeOrientation(&orientation), "m_FMODChannel->get3DConeOrientation(&vec)"))
            AUDIO_KIT_REPORT(kSoundChannelFile, m_FMODChannel->Set3DConeOrientation(&orientation), "m_FMODChannel->set3DConeOrientation(&vec)");
    }
    // Noted even with no channel bound. A repeat of the same number makes no kit call.
    m_SpatialGeneration = generation;
}

// Events other than the end of playback, and channels without a voice, are left alone.
AudioKit::Result SoundChannelInstance::FMODChannelCallback(AudioKit::Channel* channel, int type, void*, void*)
{
    void* data = nullptr;
    AUDIO_KIT_REPORT(kSoundChannelFile, channel->GetUserData(&data), "fmodchannel->getUserData((void**)&userData)");
    SoundChannelInstance* owner = static_cast<SoundChannelInstance*>(SoundUserDataOwner(data, SoundChannelUserDataTag()));
    if (type != AudioKit::kChannelCallbackEnd || !owner)
        return AudioKit::kOK;
    // With the user data null, a later callback on this channel finds no owner and does not reach
    // the deleted voice.
    AUDIO_KIT_REPORT(kSoundChannelFile, channel->SetUserData(nullptr), "fmodchannel->setUserData(NULL)");
    owner->m_FMODChannel = nullptr;
    VELMO_DELETE(owner, kMemAudio);
    return AudioKit::kOK;
}

// Hands the kit the value stored by SetDistanceAttenuation and ignores the distance passed in. A
// channel without a voice gets 1, which is no attenuation.
float SoundChannelInstance::RolloffCallback(AudioKit::Channel* channel, float)
{
    void* data = nullptr;
    if (channel->GetUserData(&data) != AudioKit::kOK)
        return 1.0f;
    SoundChannelInstance* owner = static_cast<SoundChannelInstance*>(SoundUserDataOwner(data, SoundChannelUserDataTag()));
    return owner ? owner->m_DistanceAttenuation : 1.0f;
}
