/*
 * Plays one-shot and looping sounds through audio sources created once at start-up, with free
 * functions as the front that gameplay calls. The front works out pan, volume and pitch from a
 * touch, a screen position or a world point, finds the manager through its singleton, and passes
 * the request on. One-shots take the next source of a ring, while loops take one from a free list
 * and keep it until it is released. Either way the source is set up, filled from the asset and
 * then started. A loop's caller passes the returned handle back in, so that the same source is
 * refreshed instead of a second one being started.
 */
#include "Managed/Game/Framework/GameSoundManager.h"

#include <cmath>

#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"

namespace Game
{
using VelmoEngine::AudioClip;
using VelmoEngine::AudioSource;
using VelmoEngine::Object;
using VelmoEngine::Vector3;

// Read by the loop fronts SoundPlayLoop and SoundPlayLoopFaded; the one-shot fronts do not apply
// it.
float SoundHelper::SoundGlobalVolumeFactor = 1.0f;

namespace
{
VelmoEngine::WaitForSeconds* NewWait(float seconds)
{
    VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
    if (!wait)
        xentra_raise_out_of_memory();
    wait->CtorWithSeconds(seconds);
    return wait;
}
} // namespace

// ---- set-up ----------------------------------------------------------------------

PooledSoundSource* GameSoundManager::NewPooledObject(const char* name)
{
    // Needs ownTransform, which becomes the parent, so Awake must have cached it before the first
    // call.
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(xentra_string_new(name));
    // Set up while inactive, so that the new audio source does not try to
    // play on awake before it has a clip.
    go->SetActive(false);
    VelmoEngine::Transform::Of(go->get_transform())->set_parent(ownTransform);
    PooledSoundSource* pooled = VelmoEngine::Generic::AddComponent<PooledSoundSource>(go);
    if (!pooled)
        RaiseNullReference();
    // Setup runs here once before activation, and again each time the source is taken for a new
    // sound.
    pooled->Setup();
    go->SetActive(true);
    return pooled;
}

// Registered as this class's own "Awake", so it has to store the singleton instance itself. Both
// pools are filled here to their full size; nothing adds sources later, which is why running out
// is an ordinary case for the play methods.
void GameSoundManager::Awake()
{
    SetInstance();
    ownTransform = VelmoEngine::Transform::Of(this);
    // A negative count is taken as zero. The array then has no elements and NextPooledSource
    // answers null.
    const int32_t oneShots = oneShotCount > 0 ? oneShotCount : 0;
    oneShotSources = XentraArrayRef<PooledSoundSource*>{xentra_array_new(XentraClassBinding<PooledSoundSource>::klass, oneShots)};
    if (!oneShotSources)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < oneShots; ++i)
        oneShotSources.At(i) = NewPooledObject("One-shot sound");
    freeLoopSources = NewList<PooledSoundSource*>(loopCount > 0 ? loopCount : 0);
    for (int32_t i = 0; i < loopCount; ++i)
        ListAdd(freeLoopSources, NewPooledObject("Loop sound"));
    // The search advances before it looks, so with three sources the first sounds use indices 1,
    // 2, 0. In the same way the first play id is 1.
    cursor = 0;
    playCounter = 0;
}

// ---- one-shots -------------------------------------------------------------------

int32_t GameSoundManager::NextPlayId()
{
    // Ids run from 0 to 99999: after 99999 comes 100000 % 100000 = 0. One-shots and loops draw
    // from the same counter, and an id comes round again after 100000 plays, so it should not be
    // kept as a lasting key.
    playCounter = (playCounter + 1) % 100000;
    return playCounter;
}

// Round-robin choice of a one-shot source, passing over those that protect a sound still playing.
// It returns null only when the pool is empty. The source comes back freshly set up but not
// started, and the caller must fill it before calling StartSource.
PooledSoundSource* GameSoundManager::NextPooledSource()
{
    const int32_t n = static_cast<int32_t>(oneShotSources.Length());
    if (n == 0)
        return nullptr;
    PooledSoundSource* chosen = nullptr;
    // At most one full turn. With four sources and the cursor at 1 the order is 2, 3, 0, 1, so a
    // fruitless turn leaves the cursor where it began and the fallback below cuts source 2.
    for (int32_t tried = 0; tried < n && !chosen; ++tried)
    {
        cursor = (cursor + 1) % n;
        PooledSoundSource* candidate = oneShotSources.At(cursor);
        if (!(candidate->protectUntilFinished && !candidate->IsFinished()))
            chosen = candidate;
    }
    if (!chosen)
    {
        // Every source protects an unfinished sound: the next one is cut.
        cursor = (cursor + 1) % n;
        chosen = oneShotSources.At(cursor);
    }
    chosen->Setup();
    return chosen;
}

// Writes each playback setting from the asset, so nothing of the source's previous sound remains
// in them. Callers that want their own pan, pitch or starting volume must set it after this call,
// or it is overwritten.
void GameSoundManager::ApplyAssetToSource(AudioSource* source, SoundAsset* asset, bool loop, float volume, float pitch)
{
    source->set_clip(asset->PickClip());
    source->set_loop(loop);
    source->set_priority(asset->priority);
    const float assetPitch = asset->GetPitch(); // drawn even when a pitch is given
    // Exactly -1 means "no pitch given" and selects the asset's own pitch.
    source->set_pitch(pitch == -1.0f ? assetPitch : pitch);
    const float variation = asset->randomizeVolume ? VelmoEngine::Random::Range(asset->volumeRange.x, asset->volumeRange.y) : 1.0f;
    // Three factors multiply: an asset volume of 0.8, a drawn variation of 0.5 and a caller volume
    // of 0.5 give 0.2.
    source->set_volume(asset->volume * variation * volume);
    source->set_dopplerLevel(0.0f);
    source->set_rolloffMode(static_cast<VelmoEngine::AudioRolloffMode>(asset->rolloffMode));
    source->set_minDistance(asset->distanceRange.x);
    source->set_maxDistance(asset->distanceRange.y);
    // An asset not marked 3D gets a blend of 0 whatever its spatialBlend holds, so position does
    // not affect how it is heard.
    source->set_spatialBlend(asset->is3D ? asset->spatialBlend : 0.0f);
    source->set_spread(asset->spread);
    source->set_panStereo(asset->panStereo);
    source->set_outputAudioMixerGroup(asset->outputGroup);
}

void GameSoundManager::ApplyAssetClipToSource(AudioSource* source, SoundAsset* asset, int32_t clipIndex, bool loop, float volume, float pitch)
{
    ApplyAssetToSource(source, asset, loop, volume, pitch);
    // Replaces the clip that ApplyAssetToSource has just picked, so this must come second.
    source->set_clip(asset->GetClip(clipIndex));
}

// Starts a source that has already been filled. Coroutines running on the pooled source itself are
// stopped first, so that none left from an earlier use acts on the new sound; those the manager
// runs, such as a sequence, go on.
void GameSoundManager::StartSource(PooledSoundSource* pooled)
{
    pooled->StopAllCoroutines();
    AudioSource* s = pooled->source;
    float start = 0.0f;
    // A resumed sound continues from its stored position wrapped into the clip: 12.5 seconds in a
    // 5 second clip gives 2.5. The length test keeps fmod from dividing by zero, and a missing
    // clip starts at 0.
    AudioClip* clip = s->get_clip();
    if (pooled->resumePosition && Object::op_Implicit(clip) && clip->get_length() > 0.0f)
        start = std::fmod(pooled->storedPosition, clip->get_length());
    s->set_time(start);
    s->PlayNow();
}

// Takes the source and its id at once even when the asset has a delay, so the caller can silence
// or fade the sound by id while it is still waiting. Null means no asset or no source.
PooledSoundSource* GameSoundManager::PlayPooled(OneShotSoundAsset* asset, float volume, float pitch)
{
    if (!Object::op_Implicit(asset))
        return nullptr;
    PooledSoundSource* pooled = NextPooledSource();
    if (!pooled)
        return nullptr;
    pooled->survivesSilence = false;
    pooled->protectUntilFinished = asset->protectUntilFinished;
    pooled->playId = NextPlayId();
    ApplyAssetToSource(pooled->source, asset, false, volume, pitch);
    if (asset->delay > 0.0f)
        pooled->StartDelayed(asset->delay);
    else
        StartSource(pooled);
    return pooled;
}

PooledSoundSource* GameSoundManager::Play(OneShotSoundAsset* asset, float volume, float pan, float pitch)
{
    if (!Object::op_Implicit(asset))
        return nullptr;
    PooledSoundSource* pooled = PlayPooled(asset, volume, pitch);
    // Set after PlayPooled because filling the source writes the asset's own pan.
    if (pooled)
        pooled->source->set_panStereo(pan);
    return pooled;
}

// Plays a one-shot at a world position and returns no handle. With a listener set, a sound farther
// away than the asset's maximum distance is dropped before a source is used up; without one,
// distance is not tested.
void GameSoundManager::PlayAtPosition(OneShotSoundAsset* asset, Vector3 position)
{
    if (!Object::op_Implicit(asset))
        return;
    if (Object::op_Implicit(listener) && Vector3::Distance(position, listener->get_position()) > asset->distanceRange.y)
        return;
    // The delayed path holds no source while it waits: the routine takes one when the delay is
    // over. The distance is tested only here, not again after the wait.
    if (asset->delay != 0.0f)
    {
        StartCoroutine(PlayAtPositionDelayed(asset, position));
        return;
    }
    PooledSoundSource* pooled = NextPooledSource();
    if (!pooled)
        return;
    ApplyAssetToSource(pooled->source, asset, false, 1.0f, -1.0f);
    pooled->playId = NextPlayId();
    pooled->cachedTransform->set_position(position);
    StartSource(pooled);
}

XentraIEnumerator* GameSoundManager::PlayAtPositionDelayed(OneShotSoundAsset* asset, Vector3 position)
{
    SoundDelayedPlayRoutine* r = xentra_new<SoundDelayedPlayRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->manager = this;
    r->asset = asset;
    r->position = position;
    return r;
}

// Step 0 yields the wait, step 1 plays the sound, and step 2 marks the routine finished, so a
// further resume does nothing.
bool SoundDelayedPlayRoutine::MoveNext()
{
    if (step == 0)
    {
        step = 1;
        current = NewWait(asset->delay);
        return true;
    }
    if (step != 1)
        return false;
    // Advanced before a source is sought, so the routine also counts as finished when the pool has
    // none to give.
    step = 2;
    current = nullptr;
    PooledSoundSource* pooled = manager->NextPooledSource();
    if (!pooled)
        return false;
    GameSoundManager::ApplyAssetToSource(pooled->source, asset, false, 1.0f, -1.0f);
    pooled->playId = manager->NextPlayId();
    pooled->cachedTransform->set_position(position);
    manager->StartSource(pooled);
    return false;
}

// Plays the asset's clips one after another on a single source. The routine runs on the manager,
// not on the pooled source, because StartSource stops the source's own coroutines at every clip
// and would end the sequence with them.
PooledSoundSource* GameSoundManager::PlaySequence(OneShotSoundAsset* asset, float volume, float pitch)
{
    if (!Object::op_Implicit(asset))
        return nullptr;
    PooledSoundSource* pooled = NextPooledSource();
    if (!pooled)
        return nullptr;
    pooled->survivesSilence = false;
    pooled->protectUntilFinished = asset->protectUntilFinished;
    pooled->playId = NextPlayId();
    SoundSequenceRoutine* r = xentra_new<SoundSequenceRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->manager = this;
    r->pooled = pooled;
    r->asset = asset;
    r->volume = volume;
    r->pitch = pitch;
    StartCoroutine(r);
    return pooled;
}

// Each resume starts one clip and waits for its length. With clips of 2 and 3 seconds the first
// resume plays clip 0 and waits 2, the second plays clip 1 and waits 3, and the third ends the
// routine. An asset without clips ends at once.
bool SoundSequenceRoutine::MoveNext()
{
    if (index >= asset->ClipCount())
        return false;
    GameSoundManager::ApplyAssetClipToSource(pooled->source, asset, index, false, volume, pitch);
    manager->StartSource(pooled);
    AudioClip* clip = pooled->source->get_clip();
    ++index;
    // A missing clip waits zero seconds, so the sequence moves on to the next entry.
    current = NewWait(Object::op_Implicit(clip) ? clip->get_length() : 0.0f);
    return true;
}

// Searches the one-shot sources only. A loop also carries a play id but lives outside this array,
// so passing its id here does not reach it.
void GameSoundManager::SilenceById(int32_t playId)
{
    for (uint32_t i = 0; i < oneShotSources.Length(); ++i)
        if (oneShotSources.Data()[i]->playId == playId)
            oneShotSources.Data()[i]->Silence();
}

void GameSoundManager::SilenceAll()
{
    for (uint32_t i = 0; i < oneShotSources.Length(); ++i)
        if (!oneShotSources.Data()[i]->survivesSilence)
            oneShotSources.Data()[i]->Silence();
}

void GameSoundManager::FadeOutById(int32_t playId, float duration)
{
    for (uint32_t i = 0; i < oneShotSources.Length(); ++i)
        if (oneShotSources.Data()[i]->playId == playId)
            oneShotSources.Data()[i]->FadeOut(duration);
}

// ---- loops -----------------------------------------------------------------------

bool GameSoundManager::IsActiveLoopOf(PooledSoundSource* handle, LoopSoundAsset* asset)
{
    // The handle counts only while it still loops this very asset. Once its source has been
    // released, or taken for another asset, the test fails and the caller starts a fresh loop.
    return Object::op_Implicit(handle) && handle->isLooping && Object::op_Equality(handle->loopAsset, asset);
}

// Takes a source off the free list and fills it, but leaves the starting to the caller, so that
// volume or pitch can still be changed first. Returns null when all loop sources are in use;
// unlike one-shots, a running loop is not cut to make room.
PooledSoundSource* GameSoundManager::StartLoop(LoopSoundAsset* asset)
{
    if (freeLoopSources.Count() == 0)
        return nullptr;
    PooledSoundSource* pooled = ListPopLast(freeLoopSources);
    pooled->Setup();
    ApplyAssetToSource(pooled->source, asset, true, 1.0f, -1.0f);
    pooled->isLooping = true;
    pooled->loopAsset = asset;
    pooled->volumeScale = 1.0f;
    // Read back from the source after filling, so it includes the asset's volume and its random
    // variation. PlayLoopFaded silences the source afterwards, and this keeps the full level.
    pooled->baseVolume = pooled->source->get_volume();
    pooled->loopStartTime = VelmoEngine::Time::get_time();
    pooled->playId = NextPlayId();
    // Must be set before StartSource, which reads it to choose the starting position.
    pooled->resumePosition = asset->resumePosition;
    return pooled;
}

// Meant to be called repeatedly with the handle it last returned. If that handle still plays the
// asset, only its refresh time is stamped and the same handle comes back; otherwise a new loop
// starts.
PooledSoundSource* GameSoundManager::PlayLoop(LoopSoundAsset* asset, PooledSoundSource* handle)
{
    if (!Object::op_Implicit(asset))
        return nullptr;
    // Plain loops play only while no listener is configured.
    if (Object::op_Implicit(listener))
        return nullptr;
    if (IsActiveLoopOf(handle, asset))
    {
        handle->lastRefreshTime = VelmoEngine::Time::get_time();
        return handle;
    }
    PooledSoundSource* pooled = StartLoop(asset);
    if (!pooled)
        return nullptr;
    StartSource(pooled);
    pooled->lastRefreshTime = VelmoEngine::Time::get_time();
    return pooled;
}

PooledSoundSource* GameSoundManager::PlayLoopAtPosition(LoopSoundAsset* asset, PooledSoundSource* handle, Vector3 position)
{
    if (!Object::op_Implicit(asset))
        return nullptr;
    // Out of range gives null even for a handle that is already playing, and its refresh time is
    // then left unstamped.
    if (Object::op_Implicit(listener) && Vector3::Distance(position, listener->get_position()) > asset->distanceRange.y)
        return nullptr;
    if (IsActiveLoopOf(handle, asset))
    {
        handle->cachedTransform->set_position(position);
        handle->lastRefreshTime = VelmoEngine::Time::get_time();
        return handle;
    }
    PooledSoundSource* pooled = StartLoop(asset);
    if (!pooled)
        return nullptr;
    StartSource(pooled);
    pooled->lastRefreshTime = VelmoEngine::Time::get_time();
    pooled->cachedTransform->set_position(position);
    return pooled;
}

// Like PlayLoop, but the volume is a target kept in volumeScale, and the listener is not
// consulted. A refresh changes target and pitch and leaves the source's present volume alone, so
// there is no jump.
PooledSoundSource* GameSoundManager::PlayLoopFaded(LoopSoundAsset* asset, PooledSoundSource* handle, float targetVolume, float pitch)
{
    if (!Object::op_Implicit(asset))
        return nullptr;
    if (IsActiveLoopOf(handle, asset))
    {
        handle->lastRefreshTime = VelmoEngine::Time::get_time();
        handle->volumeScale = targetVolume;
        handle->source->set_pitch(pitch);
        return handle;
    }
    PooledSoundSource* pooled = StartLoop(asset);
    if (!pooled)
        return nullptr;
    // Silenced before the start, so that the loop's first moment is not heard at full volume.
    pooled->source->set_volume(0.0f);
    pooled->volumeScale = targetVolume;
    pooled->source->set_pitch(pitch);
    StartSource(pooled);
    pooled->lastRefreshTime = VelmoEngine::Time::get_time();
    return pooled;
}

PooledSoundSource* GameSoundManager::PlayLoopFadedAtPosition(LoopSoundAsset* asset, PooledSoundSource* handle, Vector3 position,
                                                             float targetVolume, float pitch)
{
    // The position is set for a new loop and a refreshed one alike, so repeated calls make the
    // sound follow a moving point. No distance test is made.
    PooledSoundSource* pooled = PlayLoopFaded(asset, handle, targetVolume, pitch);
    if (pooled)
        pooled->cachedTransform->set_position(position);
    return pooled;
}

// The counterpart of StartLoop, to be called once for each source taken: the list is not searched
// for duplicates, and a source entered twice could be handed to two loops.
void GameSoundManager::ReleaseLoopSource(PooledSoundSource* pooled)
{
    pooled->source->Stop();
    pooled->isLooping = false;
    // Clearing the flag and the asset makes handles still held by callers fail IsActiveLoopOf.
    pooled->loopAsset = nullptr;
    ListAdd(freeLoopSources, pooled);
}

// Silences the audio only. The looping flag and the free list are not touched; ReleaseLoopSource
// does that. A null handle is accepted.
void SoundStopLoop(PooledSoundSource* handle)
{
    if (Object::op_Implicit(handle) && Object::op_Implicit(handle->source))
        handle->source->Stop();
}

// ---- the front -------------------------------------------------------------------

namespace
{
// For fronts that cannot go on without the manager. SoundPlay tests SoundIsSuppressed first and so
// returns null quietly when there is none, whereas the loop fronts raise.
GameSoundManager* ManagerOrRaise()
{
    GameSoundManager* m = SingletonGetInstance<GameSoundManager>();
    if (!Object::op_Implicit(m))
        RaiseNullReference();
    return m;
}

float PanOfScreenPoint(Vector3 screen) { return SoundPanFromScreenX(screen.x); }

// The pan through the main camera; a point behind it has its screen point
// negated first.
float PanThroughMainCamera(Vector3 position)
{
    VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
    if (!Object::op_Implicit(camera))
        RaiseNullReference();
    Vector3 screen = camera->WorldToScreenPoint(position);
    // With a screen 1000 wide, an x of -200 behind the camera becomes 200 and gives a pan of (0.2
    // - 0.5) * 0.8 = -0.24.
    if (screen.z < 0.0f)
        screen = Vector3::op_UnaryNegation(screen);
    return PanOfScreenPoint(screen);
}

// No touch means centre. The loop fronts that take a touch raise instead.
float PanOfTouch(TouchRecord* touch) { return touch ? SoundPanFromScreenX(touch->position.x) : 0.0f; }
} // namespace

// True without a manager or while a level is loading. A scene with no level loader does not
// suppress sound.
bool SoundIsSuppressed()
{
    if (!Object::op_Implicit(SingletonGetInstance<GameSoundManager>()))
        return true;
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    return Object::op_Implicit(loader) && loader->IsLoading();
}

float SoundPanFromScreenX(float screenX)
{
    // Maps the screen's width to -0.4 to 0.4, so the edges are not panned fully to one side. At a
    // width of 1000, x = 750 gives 0.2. Positions off the screen are not clamped and go beyond
    // that range.
    return (screenX / static_cast<float>(VelmoEngine::Screen::get_width()) - 0.5f) * 0.8f;
}

// Uses the given camera and takes the projected x as it is, without the negation that
// PanThroughMainCamera applies to points behind the camera.
float SoundPanFromWorldPoint(VelmoEngine::Camera* camera, Vector3 point)
{
    if (!Object::op_Implicit(camera))
        RaiseNullReference();
    return PanOfScreenPoint(camera->WorldToScreenPoint(point));
}

float SoundVolumeFromWorldPoint(VelmoEngine::Camera* camera, Vector3 point)
{
    if (!Object::op_Implicit(camera))
        RaiseNullReference();
    const float sx = camera->WorldToScreenPoint(point).x;
    // Zero at either screen edge, negative inside, and growing outside. At a width of 1000, x =
    // 1500 gives (1.0 * 2 - 1) * 0.5 = 0.5 and so half volume, and x = 2000 gives 1 and silence.
    const float t = (std::fabs(sx / static_cast<float>(VelmoEngine::Screen::get_width()) - 0.5f) * 2.0f - 1.0f) * 0.5f;
    return VelmoEngine::Mathf::Lerp(1.0f, 0.0f, t);
}

PooledSoundSource* SoundPlay(OneShotSoundAsset* asset, float pan, float volume, float pitch)
{
    if (!Object::op_Implicit(asset) || SoundIsSuppressed())
        return nullptr;
    if (!(volume > 0.0f))
        volume = asset->volume;
    return ManagerOrRaise()->Play(asset, volume, pan, pitch);
}

PooledSoundSource* SoundPlayAtScreenX(OneShotSoundAsset* asset, TouchRecord* touch, float volume, float pitch)
{
    if (!Object::op_Implicit(asset) || SoundIsSuppressed())
        return nullptr;
    return SoundPlay(asset, PanOfTouch(touch), volume, pitch);
}

PooledSoundSource* SoundPlayAtWorldPosition(OneShotSoundAsset* asset, Vector3 position, float volume, float pitch)
{
    // Tested here as well as in SoundPlay because the pan needs a main camera and raises without
    // one; a missing asset or suppressed sound has to return before that.
    if (!Object::op_Implicit(asset) || SoundIsSuppressed())
        return nullptr;
    return SoundPlay(asset, PanThroughMainCamera(position), volume, pitch);
}

PooledSoundSource* SoundPlayLoop(LoopSoundAsset* asset, PooledSoundSource* handle, float pan)
{
    if (!Object::op_Implicit(asset))
        return nullptr;
    PooledSoundSource* result = ManagerOrRaise()->PlayLoop(asset, handle);
    if (Object::op_Implicit(result) && Object::op_Implicit(result->source))
    {
        result->source->set_panStereo(pan);
        result->source->set_volume(result->source->get_volume() * SoundHelper::SoundGlobalVolumeFactor);
    }
    return result;
}

PooledSoundSource* SoundPlayLoopAtScreenX(LoopSoundAsset* asset, PooledSoundSource* handle, float screenX)
{
    return SoundPlayLoop(asset, handle, SoundPanFromScreenX(screenX));
}

PooledSoundSource* SoundPlayLoopAtTouch(LoopSoundAsset* asset, PooledSoundSource* handle, TouchRecord* touch)
{
    if (!touch)
        RaiseNullReference();
    return SoundPlayLoop(asset, handle, SoundPanFromScreenX(touch->position.x));
}

// The global factor goes into the target volume, which each call sets anew, so a later change of
// the factor reaches a running loop at its next refresh.
PooledSoundSource* SoundPlayLoopFaded(LoopSoundAsset* asset, PooledSoundSource* handle, float pan, float volume, float pitch)
{
    if (!Object::op_Implicit(asset))
        return nullptr;
    // The neutral value stands for the asset's own pitch without a random draw: an offset of 0.25
    // gives 1.25.
    if (pitch == kSoundNeutralPitch)
        pitch = asset->pitchOffset + 1.0f;
    PooledSoundSource* result = ManagerOrRaise()->PlayLoopFaded(asset, handle, SoundHelper::SoundGlobalVolumeFactor * volume, pitch);
    if (Object::op_Implicit(result) && Object::op_Implicit(result->source))
        result->source->set_panStereo(pan);
    return result;
}

PooledSoundSource* SoundPlayLoopFadedAtTouch(LoopSoundAsset* asset, PooledSoundSource* handle, TouchRecord* touch, float volume)
{
    if (!touch)
        RaiseNullReference();
    // The 1.0 for a missing asset is never heard, since SoundPlayLoopFaded returns null in that
    // case.
    const float neutral = Object::op_Implicit(asset) ? asset->pitchOffset + 1.0f : 1.0f;
    return SoundPlayLoopFaded(asset, handle, SoundPanFromScreenX(touch->position.x), volume, neutral);
}

PooledSoundSource* SoundPlayLoopFadedAtTouchWithPitch(LoopSoundAsset* asset, PooledSoundSource* handle, TouchRecord* touch, float volume,
                                                     float pitch)
{
    if (!touch)
        RaiseNullReference();
    return SoundPlayLoopFaded(asset, handle, SoundPanFromScreenX(touch->position.x), volume, pitch);
}

PooledSoundSource* SoundPlayLoopAtWorldPosition(LoopSoundAsset* asset, PooledSoundSource* handle, Vector3 position)
{
    // The pan is worked out before the asset is looked at, so a missing main camera raises even
    // when the asset is null.
    return SoundPlayLoop(asset, handle, PanThroughMainCamera(position));
}

PooledSoundSource* SoundPlayLoopFadedAtWorldPosition(LoopSoundAsset* asset, PooledSoundSource* handle, Vector3 position, float volume,
                                                     float pitch)
{
    return SoundPlayLoopFaded(asset, handle, PanThroughMainCamera(position), volume, pitch);
}

// ---- registration ----------------------------------------------------------------

void RegisterGameSoundClasses(XentraImage* image)
{
    // For runtime state that Awake builds anew. The two counts and the listener are registered
    // without it.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The base has to exist before the manager is built on it. It also supplies the "OnDestroy"
    // that clears the instance, since the manager registers only its own "Awake".
    Singleton<GameSoundManager>::RegisterClass(image, "Singleton`1<GameSoundManager>");
    XentraClassBuilder<GameSoundManager, Singleton<GameSoundManager> >(image, "", "GameSoundManager")
        .Attribute(ExecutionOrderAttributeClass(), ExecutionOrderAttribute(kManagerExecutionOrder))
        .Field("oneShotCount", &GameSoundManager::oneShotCount)
        .Field("loopCount", &GameSoundManager::loopCount)
        .Field("ownTransform", &GameSoundManager::ownTransform, hidden)
        .Field("cursor", &GameSoundManager::cursor, hidden)
        .Field("oneShotSources", &GameSoundManager::oneShotSources, hidden)
        .Field("freeLoopSources", &GameSoundManager::freeLoopSources, hidden)
        .Field("listener", &GameSoundManager::listener)
        .Field("playCounter", &GameSoundManager::playCounter, hidden)
        .Method("Awake", &GameSoundManager::Awake, kXentraMethodPrivate)
        .Method("PlayPooled", &GameSoundManager::PlayPooled)
        .Method("PlayAtPosition", &GameSoundManager::PlayAtPosition)
        .Method("PlayLoop", &GameSoundManager::PlayLoop)
        .Method("PlayLoopFaded", &GameSoundManager::PlayLoopFaded)
        .Method("PlaySequence", &GameSoundManager::PlaySequence)
        .Method("NextPooledSource", &GameSoundManager::NextPooledSource)
        .Method("NextPlayId", &GameSoundManager::NextPlayId)
        .Method("SilenceById", &GameSoundManager::SilenceById)
        .Method("SilenceAll", &GameSoundManager::SilenceAll)
        .Method("FadeOutById", &GameSoundManager::FadeOutById)
        .Method("SetListener", &GameSoundManager::SetListener)
        .Method("StartSource", &GameSoundManager::StartSource)
        .Method("ReleaseLoopSource", &GameSoundManager::ReleaseLoopSource);
    // The routine's references are registered; its index, volume and pitch are not.
    XentraClassBuilder<SoundSequenceRoutine, XentraIEnumerator>(image, "", "SoundSequenceRoutine")
        .Field("manager", &SoundSequenceRoutine::manager, kXentraFieldPrivate)
        .Field("pooled", &SoundSequenceRoutine::pooled, kXentraFieldPrivate)
        .Field("asset", &SoundSequenceRoutine::asset, kXentraFieldPrivate)
        .Field("current", &SoundSequenceRoutine::current, kXentraFieldPrivate);
    XentraClassBuilder<SoundDelayedPlayRoutine, XentraIEnumerator>(image, "", "SoundDelayedPlayRoutine")
        .Field("manager", &SoundDelayedPlayRoutine::manager, kXentraFieldPrivate)
        .Field("asset", &SoundDelayedPlayRoutine::asset, kXentraFieldPrivate)
        .Field("current", &SoundDelayedPlayRoutine::current, kXentraFieldPrivate);
    XentraClassBuilder<SoundHelper, XentraObject>(image, "", "SoundHelper", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .StaticField("SoundGlobalVolumeFactor", &SoundHelper::SoundGlobalVolumeFactor);
}
} // namespace Game
