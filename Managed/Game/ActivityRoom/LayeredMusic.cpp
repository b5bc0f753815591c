/*
 * Plays a room's music as parallel layers and makes them audible by bit mask. OnBeginHook gives
 * each layer a track, and once all tracks are loaded OnUpdateHook sets the layers to the master's
 * time, once. After that, each update either fades the layers for a pending level change or moves
 * their volumes toward the active mask. That mask starts as defaultMask and is changed by the step
 * list methods. Teardown releases the tracks.
 */
#include "Managed/Game/ActivityRoom/LayeredMusic.h"

#include <algorithm>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Object;

// Puts the cues at a sample position without playing through them one update at a time;
// AlignLayers uses it after moving a layer's source. A layer without a cue track is left alone.
void MusicLayer::SeekCues(int32_t samplePosition)
{
    if (!Object::op_Implicit(cueTrack))
        return;
    cueTrack->Seek(samplePosition);
}

// Follows the source's own sample position rather than frame time, so the cues stay with what is
// heard. Without a track or a source there is no position to follow.
void MusicLayer::AdvanceCues()
{
    if (!Object::op_Implicit(cueTrack))
        return;
    if (!track || !Object::op_Implicit(track->source))
        return;
    cueTrack->Advance(track->source->get_timeSamples());
}

// A stepIndex of -1 means before the first step, so the first AdvanceStep lands on step 0.
void LayeredMusicBehaviour::Ctor()
{
    layerVolume = 0.4f;
    fadeInTime = 1.0f;
    fadeOutTime = 1.0f;
    stepIndex = -1;
}

void LayeredMusicBehaviour::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    musicManager = SingletonGetInstance<MusicManager>();
    levelLoader = SingletonGetInstance<LevelLoader>();
    currentLevel = LevelLoader::GetCurrentLevel();
    // Overwrites any mask set earlier, so a step list takes effect only if it is set after this
    // hook.
    activeMask = defaultMask;
    if (!musicManager)
        RaiseNullReference();
    // Without a master there is no time to align to: the layers only fade.
    if (!Object::op_Implicit(master))
    {
        VelmoEngine::Debug::LogError("LayeredMusicBehaviour: no master layer; the layers play unaligned", this);
        aligned = true;
    }
    for (uint32_t i = 0; i < layers.Length(); ++i)
    {
        MusicLayer* layer = layers.Data()[i];
        if (!layer)
            RaiseNullReference();
        // A master that plays on from the previous room keeps its track and volume.
        layer->track = musicManager->FindTrack(layer->clip);
        if (layer->track)
            continue;
        // A clip the manager does not know yet gets a new track, which starts at the layer's
        // configured volume.
        layer->track = musicManager->AddTrack(layer->clip, false);
        layer->track->targetVolume = layer->volume;
    }
}

// Compares clips rather than layers, because tracks are looked up by clip: another layer with the
// master's clip gets the master's track. Treating it as a separate layer would seek or fade the
// master itself.
bool LayeredMusicBehaviour::SharesMasterClip(MusicLayer* layer)
{
    return Object::op_Implicit(master) && !Object::op_Inequality(layer->clip, master->clip);
}

// Needs a master with a track. The loop in OnBeginHook is what hands out tracks, so the master has
// to be among the layers as well.
void LayeredMusicBehaviour::AlignLayers()
{
    if (!master || !master->track)
        RaiseNullReference();
    VelmoEngine::AudioSource* masterSource = master->track->source;
    for (uint32_t i = 0; i < layers.Length(); ++i)
    {
        MusicLayer* layer = layers.Data()[i];
        if (SharesMasterClip(layer))
            continue;
        layer->track->source->set_time(masterSource->get_time());
        // Silences the layer as it jumps in time. The next fade writes the volume again, which can
        // happen later in the same update.
        layer->track->targetVolume = 0.0f;
        layer->SeekCues(masterSource->get_timeSamples());
    }
    aligned = true;
}

void LayeredMusicBehaviour::FadeForTransition(float fade)
{
    const float k = VelmoEngine::CurveMembers::Evaluate(transitionCurve, fade);
    for (uint32_t i = 0; i < layers.Length(); ++i)
    {
        MusicLayer* layer = layers.Data()[i];
        if (SharesMasterClip(layer))
            continue;
        VelmoEngine::AudioSource* source = layer->track->source;
        // A layer stopped below at k near 0 is skipped from then on, so it is not stopped again.
        if (!source->get_isPlaying())
            continue;
        layer->track->targetVolume = k * layer->volume;
        if (VelmoEngine::Mathf::Approximately(k, 0.0f))
        {
            source->Stop();
            source->set_clip(nullptr);
        }
    }
    if (!Object::op_Implicit(master) || !master->track)
        return;
    // currentLevel was read in OnBeginHook, so the master aims at the volume of the level this
    // room began in. It is only raised here: a master already at or above that volume keeps it.
    if (!currentLevel)
        RaiseNullReference();
    MusicTrack* masterTrack = master->track;
    if (masterTrack->targetVolume < currentLevel->musicVolume)
        masterTrack->targetVolume =
            std::min(masterTrack->targetVolume + VelmoEngine::Time::get_deltaTime() / fadeInTime, currentLevel->musicVolume);
}

// Raises layers that share a bit with activeMask and lowers the others, the master included. A
// layer mask of 6 matches an active mask of 2; a layer mask of 4 does not.
void LayeredMusicBehaviour::FadeLayers()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    for (uint32_t i = 0; i < layers.Length(); ++i)
    {
        MusicLayer* layer = layers.Data()[i];
        if ((layer->layerMask & activeMask) != 0)
        {
            // fadeInTime is the time for a change of a whole 1, not for reaching layerVolume: with
            // 1 second and a layerVolume of 0.4, a silent layer is up after 0.4 seconds. A layer
            // already above layerVolume is not pulled down.
            if (layer->volume < layerVolume)
                layer->volume = std::min(layer->volume + dt / fadeInTime, layerVolume);
        }
        else if (layer->volume > 0.0f)
            layer->volume = std::max(layer->volume - dt / fadeOutTime, 0.0f);
        layer->track->targetVolume = layer->volume;
        // Cues advance for silent layers too, so they are in the right place when the layer fades
        // in.
        layer->AdvanceCues();
    }
}

void LayeredMusicBehaviour::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (!musicManager || !levelLoader)
        RaiseNullReference();
    // Waits for every track, since a source is given its time only once. Until then the layers may
    // already fade.
    if (!aligned && musicManager->AreAllTracksLoaded())
        AlignLayers();
    const float fade = levelLoader->GetTransitionTimer();
    const bool pending = levelLoader->HasPendingLevel();
    if (pending)
        FadeForTransition(fade);
    musicManager->SetCutoffB(false, fade * 0.1f);
    // FadeLayers would overwrite the volumes the transition has just set, so it stays out while a
    // level is pending or loading. The cues pause with it.
    if (pending || levelLoader->IsLoading())
        return;
    FadeLayers();
}

void LayeredMusicBehaviour::OnTeardownHook()
{
    ModularBehaviour::OnTeardownHook();
    ReleaseTracks();
}

// After this the layers have no tracks, and the update's fades read them unchecked, so OnBeginHook
// has to run again before the next update. Null layers are skipped here, where OnBeginHook raises
// an error for them.
void LayeredMusicBehaviour::ReleaseTracks()
{
    for (uint32_t i = 0; i < layers.Length(); ++i)
    {
        MusicLayer* layer = layers.Data()[i];
        if (!layer)
            continue;
        // Clearing the clip frees the track for the manager; the master plays on.
        if (Object::op_Inequality(layer, master) && layer->track)
            layer->track->clip = nullptr;
    }
    // A separate pass that drops the pointers of all layers, the master's too, so no layer keeps a
    // track the manager may give to another clip.
    for (uint32_t i = 0; i < layers.Length(); ++i)
        if (layers.Data()[i])
            layers.Data()[i]->track = nullptr;
}

// Shows the first step's mask at once but leaves the index before it: with three steps, the first
// AdvanceStep stays on step 0 and the second moves to step 1. A null or empty list keeps the
// current mask.
void LayeredMusicBehaviour::SetStepList(MusicStepList* list)
{
    if (ignoreSteps)
        return;
    stepList = list;
    if (list && list->StepCount() > 0)
        activeMask = list->steps.Data()[0]->mask;
    stepIndex = -1;
}

// Past the last step the index goes on counting, but the mask stays on that step. Setting a list
// starts the count again.
void LayeredMusicBehaviour::AdvanceStep()
{
    if (ignoreSteps)
        return;
    ++stepIndex;
    const int32_t count = stepList ? stepList->StepCount() : 0;
    if (stepIndex < count)
    {
        stepList->currentIndex = stepIndex;
        activeMask = stepList->steps.Data()[stepIndex]->mask;
    }
}

// Returns to the default mask. The index is left as it is, because SetStepList resets it.
void LayeredMusicBehaviour::ClearStepList()
{
    if (ignoreSteps)
        return;
    stepList = nullptr;
    activeMask = defaultMask;
}

// Registers the step and layer types along with the behaviour that uses them. A layer's volume is
// not marked hidden, as it is both the configured start volume and the value the fades change; its
// track is run state and is hidden.
void RegisterLayeredMusicClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<MusicLayer, VelmoEngine::ScriptableObject>(image, "", "MusicLayer")
        .Field("layerMask", &MusicLayer::layerMask)
        .Field("clip", &MusicLayer::clip)
        .Field("cueTrack", &MusicLayer::cueTrack)
        .Field("track", &MusicLayer::track, hidden)
        .Field("volume", &MusicLayer::volume)
        .Method("SeekCues", &MusicLayer::SeekCues)
        .Method("AdvanceCues", &MusicLayer::AdvanceCues);
    XentraClassBuilder<MusicStep, XentraObject>(image, "", "MusicStep", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("mask", &MusicStep::mask);
    XentraClassBuilder<MusicStepList, VelmoEngine::ScriptableObject>(image, "", "MusicStepList")
        .Field("currentIndex", &MusicStepList::currentIndex)
        .Field("steps", &MusicStepList::steps);
    XentraClassBuilder<LayeredMusicBehaviour, ModularBehaviour>(image, "", "LayeredMusicBehaviour")
        .Field("ignoreSteps", &LayeredMusicBehaviour::ignoreSteps)
        .Field("layers", &LayeredMusicBehaviour::layers)
        .Field("master", &LayeredMusicBehaviour::master)
        .Field("musicManager", &LayeredMusicBehaviour::musicManager, hidden)
        .Field("levelLoader", &LayeredMusicBehaviour::levelLoader, hidden)
        .Field("currentLevel", &LayeredMusicBehaviour::currentLevel, hidden)
        .Field("stepList", &LayeredMusicBehaviour::stepList, hidden)
        .Field("defaultMask", &LayeredMusicBehaviour::defaultMask)
        .Field("activeMask", &LayeredMusicBehaviour::activeMask, hidden)
        .Field("layerVolume", &LayeredMusicBehaviour::layerVolume)
        .Field("fadeInTime", &LayeredMusicBehaviour::fadeInTime)
        .Field("fadeOutTime", &LayeredMusicBehaviour::fadeOutTime)
        .Field("transitionCurve", &LayeredMusicBehaviour::transitionCurve)
        .Field("aligned", &LayeredMusicBehaviour::aligned, hidden)
        .Field("stepIndex", &LayeredMusicBehaviour::stepIndex, hidden)
        .Constructor(&LayeredMusicBehaviour::Ctor)
        .Method("OnBeginHook", &LayeredMusicBehaviour::OnBeginHook, slot)
        .Method("OnUpdateHook", &LayeredMusicBehaviour::OnUpdateHook, slot)
        .Method("OnTeardownHook", &LayeredMusicBehaviour::OnTeardownHook, slot)
        .Method("SetStepList", &LayeredMusicBehaviour::SetStepList)
        .Method("AdvanceStep", &LayeredMusicBehaviour::AdvanceStep)
        .Method("ClearStepList", &LayeredMusicBehaviour::ClearStepList)
        .Method("ReleaseTracks", &LayeredMusicBehaviour::ReleaseTracks);
}
} // namespace Game
