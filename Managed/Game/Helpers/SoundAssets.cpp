/*
 * Chooses what a sound asset plays and drives the audio sources that play it. An asset supplies
 * the clip, pitch and volume, and one-shot plays go through GameSoundManager, which also takes
 * back a PooledSoundSource whose loop has lapsed. A pooled source needs Setup before playback,
 * since that adds the audio source the rest relies on. Its fade-outs and delayed starts are
 * coroutines that advance through MoveNext, while a kept-alive loop is worked out afresh on each
 * update. SelfDestroyingAudio stands outside the pool, with its own source and lifetime.
 */
#include "Managed/Game/Helpers/SoundAssets.h"

#include <cmath>

#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Clock/Clock.h"

namespace Game
{
using VelmoEngine::AudioClip;
using VelmoEngine::AudioSource;

// ---- SoundAsset ------------------------------------------------------------------

AudioClip* SoundAsset::PickClip()
{
    const int32_t n = ClipCount();
    if (n == 0)
        return nullptr;
    if (n == 1)
        return clips.At(0);
    // The bag holds the clips not yet drawn in this round. With clips A, B and C, three plays use
    // each once and the fourth refills the bag, so the last clip of one round can also be the
    // first of the next.
    if (!clipBag || clipBag.Count() == 0)
        ResetClipBag();
    const int32_t at = VelmoEngine::Random::RangeInt(0, clipBag.Count());
    AudioClip* clip = clipBag.At(at);
    ListRemove(clipBag, clip);
    return clip;
}

AudioClip* SoundAsset::GetClip(int32_t index)
{
    const int32_t n = ClipCount();
    if (n == 0)
        return nullptr;
    // A lone clip is returned whatever the index; with two or more, the index goes to the array as
    // given.
    if (n == 1)
        return clips.At(0);
    return clips.At(index);
}

void SoundAsset::ResetClipBag()
{
    // A new list replaces the old one, so a call in the middle of a round makes the clips already
    // drawn available again.
    clipBag = NewList<AudioClip*>(ClipCount());
    for (int32_t i = 0; i < ClipCount(); ++i)
        ListAdd(clipBag, clips.At(i));
}

// The offset is added to the random pitch, or to 1 without one. An offset of 0.1 with a range of
// 0.9 to 1.1 gives 1.0 to 1.2.
float SoundAsset::GetPitch() { return pitchOffset + (randomizePitch ? VelmoEngine::Random::Range(pitchRange.x, pitchRange.y) : 1.0f); }

// The random range replaces volume and does not scale it. A volumeRange left at its default of 0
// to 0 therefore gives 0 once randomizeVolume is on.
float SoundAsset::GetVolumeVariation() { return randomizeVolume ? VelmoEngine::Random::Range(volumeRange.x, volumeRange.y) : volume; }

PooledSoundSource* OneShotSoundAsset::Play()
{
    // A missing manager raises a null reference here, so the caller gets an error and not a silent
    // play.
    GameSoundManager* m = SingletonGetInstance<GameSoundManager>();
    if (!m)
        RaiseNullReference();
    return m->PlayPooled(this, 1.0f, -1.0f);
}

void OneShotSoundAsset::PlayAt(VelmoEngine::Vector3 position)
{
    GameSoundManager* m = SingletonGetInstance<GameSoundManager>();
    if (!m)
        RaiseNullReference();
    m->PlayAtPosition(this, position);
}

// ---- PooledSoundSource -----------------------------------------------------------

void PooledSoundSource::Setup()
{
    // This runs on every call, ahead of the guard, so a reused source does not keep the previous
    // play's scale. Everything after the guard happens once per component.
    volumeScale = 1.0f;
    if (initialised)
        return;
    initialised = true;
    source = VelmoEngine::Generic::AddComponent<AudioSource>(get_gameObject());
    if (!source)
        RaiseNullReference();
    source->set_playOnAwake(false);
    cachedTransform = VelmoEngine::Transform::Of(this);
}

bool PooledSoundSource::IsFinished()
{
    AudioClip* clip = source->get_clip();
    // A source without a clip counts as finished, which is also the state the fade-out routine
    // leaves behind.
    if (!VelmoEngine::Object::op_Implicit(clip))
        return true;
    const float t = source->get_time();
    if (t >= clip->get_length())
        return true;
    // Position 0 is ambiguous: the clip may be about to start, or it may have stopped and rewound.
    // Only the playing flag tells the two apart. Between 0 and the clip's length the source counts
    // as unfinished even if it is not playing at that moment.
    if (t <= 0.0f)
        return !source->get_isPlaying();
    return false;
}

float PooledSoundSource::LoopFade(float sinceStart, float sinceRefresh, float fadeInTime, float keepAliveTime)
{
    // A time of 0 is instant: full volume at once, silent as soon as a
    // refresh is missed (dividing by it would make the volume NaN).
    const float fadeIn = fadeInTime > 0.0f ? VelmoEngine::Mathf::Clamp01(sinceStart / fadeInTime) : 1.0f;
    // With both times at 0.2, a loop started 0.1 s ago and refreshed 0.05 s ago gets 0.5 * 0.75 =
    // 0.375.
    const float fadeOut = keepAliveTime > 0.0f ? 1.0f - sinceRefresh / keepAliveTime : (sinceRefresh > 0.0f ? 0.0f : 1.0f);
    return fadeOut * fadeIn;
}

void PooledSoundSource::UpdateLoop()
{
    if (!isLooping || !loopAsset)
        return;
    const float now = VelmoEngine::Time::get_time();
    // The volume is rewritten on every update of a loop, so a value set directly on the source
    // does not last. Lasting changes have to go through baseVolume or volumeScale.
    source->set_volume(LoopFade(now - loopStartTime, now - lastRefreshTime, loopAsset->fadeInTime, loopAsset->keepAliveTime) *
                       baseVolume * volumeScale);
    // The comparison is strict, so a keepAliveTime of 0 still holds a loop refreshed in the
    // current frame, where the difference is 0.
    if (now - lastRefreshTime > loopAsset->keepAliveTime)
    {
        // The position is read before the release, while the source is still this loop's own.
        storedPosition = source->get_time();
        GameSoundManager* m = SingletonGetInstance<GameSoundManager>();
        if (!m)
            RaiseNullReference();
        m->ReleaseLoopSource(this);
    }
}

void PooledSoundSource::Silence()
{
    // Coroutines go first, so a running fade cannot write the volume again and a pending delayed
    // start cannot fire. The clip itself is not stopped here; only its volume drops.
    StopAllCoroutines();
    source->set_volume(0.0f);
    storedPosition = source->get_time();
}

void PooledSoundSource::FadeOut(float seconds)
{
    // This cancels an earlier fade or a pending delayed start, and must come before StartCoroutine
    // or it would stop the new fade too.
    StopAllCoroutines();
    PooledSoundFadeOutRoutine* r = xentra_new<PooledSoundFadeOutRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->owner = this;
    r->duration = seconds;
    StartCoroutine(r);
}

void PooledSoundSource::StartDelayed(float seconds)
{
    // Unlike FadeOut, this leaves running coroutines alone.
    PooledSoundDelayedStartRoutine* r = xentra_new<PooledSoundDelayedStartRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->owner = this;
    r->delay = seconds;
    StartCoroutine(r);
}

bool PooledSoundFadeOutRoutine::MoveNext()
{
    AudioSource* s = owner->source;
    if (step == 0)
    {
        // The start volume is taken on the first step, not when the routine is created, and
        // control then falls through to the fade in the same call.
        step = 1;
        elapsed = 0.0f;
        startVolume = s->get_volume();
    }
    // With a duration of 0.5 and frames of 0.25 s, the volume goes to a half, then to 0, and the
    // third call stops the source. A duration of 0 skips this branch, and with it the division,
    // and stops at once.
    if (step == 1 && elapsed < duration)
    {
        elapsed += VelmoEngine::Time::get_deltaTime();
        s->set_volume((1.0f - elapsed / duration) * startVolume);
        return true; // one frame
    }
    if (step == 1)
    {
        step = 2;
        s->set_volume(0.0f);
        s->Stop();
        // Clearing the clip makes IsFinished report true from here on.
        s->set_clip(nullptr);
    }
    return false;
}

bool PooledSoundDelayedStartRoutine::MoveNext()
{
    if (step == 0)
    {
        // The step advances before the wait is handed out, so the next call goes on to the start.
        // The wait stays in current because get_Current returns it from there.
        step = 1;
        VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
        if (!wait)
            xentra_raise_out_of_memory();
        wait->CtorWithSeconds(delay);
        current = wait;
        return true;
    }
    if (step == 1)
    {
        step = 2;
        current = nullptr;
        // The manager is looked up after the wait, so the start goes to the instance that exists
        // at that time.
        GameSoundManager* m = SingletonGetInstance<GameSoundManager>();
        if (!m)
            RaiseNullReference();
        m->StartSource(owner);
    }
    return false;
}

// ---- SelfDestroyingAudio ---------------------------------------------------------

namespace
{
// The game's wall clock, which moves with the virtual clock under a fixed
// frame time, so a play removes itself after the same frames on every run.
int64_t WallClockMilliseconds() { return static_cast<int64_t>(Clock::WallSeconds() * 1000.0); }
} // namespace

void SelfDestroyingAudio::Hide() { get_gameObject()->set_hideFlags(VelmoEngine::HideFlags::HideAndDontSave); }

void SelfDestroyingAudio::Play(SoundAsset* asset, bool loop)
{
    source = VelmoEngine::Generic::AddComponent<AudioSource>(get_gameObject());
    GameSoundManager::ApplyAssetToSource(source, asset, loop, 1.0f, -1.0f);
    source->PlayNow();
    AudioClip* clip = source->get_clip();
    const float length = VelmoEngine::Object::op_Implicit(clip) ? clip->get_length() : 0.0f;
    // Two timers follow from the clip's length. A clip of 2.5 s gives durationMs = 2500 for
    // CheckFinished and an Invoke at 2.6 s. Without a clip the length is 0, leaving 0 ms and 0.1
    // s.
    durationMs = length * 1000.0f;
    startTime = WallClockMilliseconds();
    // DestroySelf is found by name, so this string must match its registration below.
    Invoke(xentra_string_new("DestroySelf"), length + 0.1f);
}

void SelfDestroyingAudio::CheckFinished()
{
    // OnEnable can arrive before Play has set the source, hence the first test. A looping source
    // has no end to wait for.
    if (!VelmoEngine::Object::op_Implicit(source) || source->get_loop())
        return;
    // The subtraction is done in 64 bits and only the difference becomes a float, which holds
    // whole milliseconds exactly only up to 16,777,216, about 4.7 hours.
    if (static_cast<float>(WallClockMilliseconds() - startTime) > durationMs)
        DestroySelf();
}

// The object is destroyed at once and not at the end of the frame, so callers must not touch this
// component afterwards; CheckFinished calls it as its last act.
void SelfDestroyingAudio::DestroySelf() { VelmoEngine::Object::DestroyImmediate(get_gameObject()); }

// ---- registration ----------------------------------------------------------------

void RegisterSoundAssetClasses(XentraImage* image)
{
    // Run-time state gets these flags, while the fields that describe a sound are registered
    // without them.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<SoundAsset, VelmoEngine::ScriptableObject>(image, "", "SoundAsset")
        .Field("clips", &SoundAsset::clips)
        .Field("clipBag", &SoundAsset::clipBag, hidden)
        .Field("priority", &SoundAsset::priority)
        .Field("pitchOffset", &SoundAsset::pitchOffset)
        .Field("randomizePitch", &SoundAsset::randomizePitch)
        .Field("pitchRange", &SoundAsset::pitchRange)
        .Field("volume", &SoundAsset::volume)
        .Field("randomizeVolume", &SoundAsset::randomizeVolume)
        .Field("volumeRange", &SoundAsset::volumeRange)
        .Field("panStereo", &SoundAsset::panStereo)
        .Field("is3D", &SoundAsset::is3D)
        .Field("rolloffMode", &SoundAsset::rolloffMode)
        .Field("distanceRange", &SoundAsset::distanceRange)
        .Field("spatialBlend", &SoundAsset::spatialBlend)
        .Field("spread", &SoundAsset::spread)
        .Field("outputGroup", &SoundAsset::outputGroup)
        .Method("PickClip", &SoundAsset::PickClip)
        .Method("GetClip", &SoundAsset::GetClip)
        .Method("OnEnable", &SoundAsset::ResetClipBag, kXentraMethodPrivate)
        .Method("GetPitch", &SoundAsset::GetPitch)
        .Method("GetVolumeVariation", &SoundAsset::GetVolumeVariation);
    XentraClassBuilder<OneShotSoundAsset, SoundAsset>(image, "", "OneShotSoundAsset")
        .Field("delay", &OneShotSoundAsset::delay)
        .Field("protectUntilFinished", &OneShotSoundAsset::protectUntilFinished)
        .Method("PlayAt", &OneShotSoundAsset::PlayAt);
    XentraClassBuilder<LoopSoundAsset, SoundAsset>(image, "", "LoopSoundAsset")
        .Field("keepAliveTime", &LoopSoundAsset::keepAliveTime)
        .Field("fadeInTime", &LoopSoundAsset::fadeInTime)
        .Field("resumePosition", &LoopSoundAsset::resumePosition);
    // UpdateLoop is registered as "Update", the message name that drives it, so the string matters
    // and not the C++ name.
    XentraClassBuilder<PooledSoundSource, VelmoEngine::MonoBehaviour>(image, "", "PooledSoundSource")
        .Field("source", &PooledSoundSource::source, hidden)
        .Field("cachedTransform", &PooledSoundSource::cachedTransform, hidden)
        .Field("isLooping", &PooledSoundSource::isLooping, hidden)
        .Field("loopStartTime", &PooledSoundSource::loopStartTime, hidden)
        .Field("lastRefreshTime", &PooledSoundSource::lastRefreshTime, hidden)
        .Field("baseVolume", &PooledSoundSource::baseVolume, hidden)
        .Field("survivesSilence", &PooledSoundSource::survivesSilence, hidden)
        .Field("protectUntilFinished", &PooledSoundSource::protectUntilFinished, hidden)
        .Field("resumePosition", &PooledSoundSource::resumePosition, hidden)
        .Field("loopAsset", &PooledSoundSource::loopAsset, hidden)
        .Field("initialised", &PooledSoundSource::initialised, hidden)
        .Field("playId", &PooledSoundSource::playId, hidden)
        .Field("storedPosition", &PooledSoundSource::storedPosition, hidden)
        .Field("volumeScale", &PooledSoundSource::volumeScale, hidden)
        .Method("Setup", &PooledSoundSource::Setup)
        .Method("IsFinished", &PooledSoundSource::IsFinished)
        .Method("Update", &PooledSoundSource::UpdateLoop, kXentraMethodPrivate)
        .Method("Silence", &PooledSoundSource::Silence)
        .Method("FadeOut", &PooledSoundSource::FadeOut)
        .Method("StartDelayed", &PooledSoundSource::StartDelayed);
    // For the two routines only the object references are registered; their times and step
    // counters are not.
    XentraClassBuilder<PooledSoundFadeOutRoutine, XentraIEnumerator>(image, "", "PooledSoundFadeOutRoutine")
        .Field("owner", &PooledSoundFadeOutRoutine::owner, kXentraFieldPrivate);
    XentraClassBuilder<PooledSoundDelayedStartRoutine, XentraIEnumerator>(image, "", "PooledSoundDelayedStartRoutine")
        .Field("owner", &PooledSoundDelayedStartRoutine::owner, kXentraFieldPrivate)
        .Field("current", &PooledSoundDelayedStartRoutine::current, kXentraFieldPrivate);
    // CheckFinished is bound to four messages, and OnApplicationFocus reaches it through a wrapper
    // because that message carries an argument.
    XentraClassBuilder<SelfDestroyingAudio, VelmoEngine::MonoBehaviour>(image, "", "SelfDestroyingAudio")
        .Field("durationMs", &SelfDestroyingAudio::durationMs, hidden)
        .Field("startTime", &SelfDestroyingAudio::startTime, hidden)
        .Field("source", &SelfDestroyingAudio::source, hidden)
        .Method("Play", &SelfDestroyingAudio::Play)
        .Method("DestroySelf", &SelfDestroyingAudio::DestroySelf)
        .Method("Hide", &SelfDestroyingAudio::Hide)
        .Method("Update", &SelfDestroyingAudio::CheckFinished, kXentraMethodPrivate)
        .Method("LateUpdate", &SelfDestroyingAudio::CheckFinished, kXentraMethodPrivate)
        .Method("FixedUpdate", &SelfDestroyingAudio::CheckFinished, kXentraMethodPrivate)
        .Method("OnEnable", &SelfDestroyingAudio::CheckFinished, kXentraMethodPrivate)
        .Method("OnApplicationFocus", &SelfDestroyingAudio::OnApplicationFocus, kXentraMethodPrivate);
}
} // namespace Game
