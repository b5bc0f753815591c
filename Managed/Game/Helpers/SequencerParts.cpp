/*
 * Connects songs to the instruments' track settings and carries out the small actions of the music
 * machine's parts. A song's Apply puts its clips and event tracks into the settings, and
 * SeekEvents and AdvanceEvents then work on the event track placed there. Most object references
 * are tested before use, so a part that is not filled in is skipped and does not stop the rest.
 */
#include "Managed/Game/Helpers/SequencerParts.h"

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"

namespace Game
{
using VelmoEngine::Object;

// Moves the event track to a position counted in samples, the same unit AdvanceEvents passes on.
// Without an event track the call does nothing.
void SequencerTrackSettings::SeekEvents(int32_t samplePosition)
{
    if (Object::op_Implicit(eventTrack))
        eventTrack->Seek(samplePosition);
}

void SequencerTrackSettings::AdvanceEvents()
{
    // The source's own playback position drives the events, so they follow the audio and not a
    // separate clock. Both objects are needed, hence the double test.
    if (Object::op_Implicit(eventTrack) && Object::op_Implicit(source))
        eventTrack->Advance(source->get_timeSamples());
}

void SequencerSong::LoadAll()
{
    // The list is tested in the loop condition, so a song without a list runs no pass; entries
    // that are null or have no clip are skipped.
    for (int32_t i = 0; entries && i < entries.Count(); ++i)
        if (entries.At(i) && Object::op_Implicit(entries.At(i)->clip))
            entries.At(i)->clip->LoadAudioData();
}

// Settings are shared between songs, so applying a song overwrites what the last one left there.
// Settings that no entry names keep their old clip and event track, and if two entries name the
// same settings, the later one wins.
void SequencerSong::Apply()
{
    for (int32_t i = 0; entries && i < entries.Count(); ++i)
    {
        SequencerSongEntry* e = entries.At(i);
        if (!e || !Object::op_Implicit(e->settings))
            continue;
        // A settings object without a source still gets its event track below. The clip is passed
        // on even when null, so an earlier song's clip does not stay on the source.
        if (Object::op_Implicit(e->settings->source))
            e->settings->source->set_clip(e->clip);
        e->settings->eventTrack = e->eventTrack;
    }
}

void SequencerSong::UnloadClip(VelmoEngine::AudioClip* clip)
{
    if (Object::op_Implicit(clip))
        clip->UnloadAudioData();
}

void SequencerPerformer::PlayMode(int32_t value)
{
    // The mode is remembered before the checks, so it changes even when no animation can be played
    // for it.
    mode = value;
    if (!Object::op_Implicit(animation) || !modeAnimations || value < 1 || value > static_cast<int32_t>(modeAnimations.Length()))
        return;
    // Modes count from 1 and the array from 0: mode 1 plays index 0 and mode 3 index 2. Mode 0, or
    // 4 with three names, has already returned above.
    animation->CrossFadeName(modeAnimations.Data()[value - 1]);
}

// Calls ResetState on the members in array order. The method is looked up by name on each member's
// class hierarchy, so members need no common base beyond MonoBehaviour, and one without such a
// method is passed over.
void SequencerResetGroup::ResetAll()
{
    for (uint32_t i = 0; members && i < members.Length(); ++i)
    {
        VelmoEngine::MonoBehaviour* m = members.Data()[i];
        if (!Object::op_Implicit(m))
            continue;
        if (const XentraMethod* reset = FindMethodInHierarchy(xentra_object_get_class(m), "ResetState", 0))
        {
            XentraException* raised = nullptr;
            xentra_runtime_invoke(reset, m, nullptr, &raised);
            // The invoke hands an exception back through raised, so it has to be raised again here
            // or it would be lost. Members after the failing one are then not reset.
            if (raised)
                xentra_raise_exception(raised);
        }
    }
}

// Showing a list clears committed, so a Commit made for the list shown before does not count for
// this one.
void SequencerSongDisplay::Show(XentraList* entries)
{
    shown = XentraListRef<SequencerSongEntry*>{entries};
    committed = false;
}

void RegisterSequencerPartClasses(XentraImage* image)
{
    // The dirty flags are not registered as fields; they exist on the C++ side only and start as
    // true. SetVolume is registered, and a caller that writes the volume field directly does not
    // set volumeDirty.
    XentraClassBuilder<SequencerTrackSettings, VelmoEngine::ScriptableObject>(image, "", "SequencerTrackSettings")
        .Field("external", &SequencerTrackSettings::external)
        .Field("mixerGroup", &SequencerTrackSettings::mixerGroup)
        .Field("source", &SequencerTrackSettings::source)
        .Field("eventTrack", &SequencerTrackSettings::eventTrack)
        .Field("volume", &SequencerTrackSettings::volume)
        .Field("valueA", &SequencerTrackSettings::valueA)
        .Field("cutoffA", &SequencerTrackSettings::cutoffA)
        .Field("cutoffB", &SequencerTrackSettings::cutoffB)
        .Field("valueB", &SequencerTrackSettings::valueB)
        .Field("cutoffC", &SequencerTrackSettings::cutoffC)
        .Field("pitch", &SequencerTrackSettings::pitch)
        .Method("SetVolume", &SequencerTrackSettings::SetVolume)
        .Method("SeekEvents", &SequencerTrackSettings::SeekEvents)
        .Method("AdvanceEvents", &SequencerTrackSettings::AdvanceEvents);
    // Entries are plain objects held in a song's list, not engine objects of their own, so the
    // type carries the serializable attribute.
    XentraClassBuilder<SequencerSongEntry, XentraObject>(image, "", "SequencerSongEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("settings", &SequencerSongEntry::settings)
        .Field("clip", &SequencerSongEntry::clip)
        .Field("eventTrack", &SequencerSongEntry::eventTrack);
    XentraClassBuilder<SequencerSong, VelmoEngine::ScriptableObject>(image, "", "SequencerSong")
        .Field("entries", &SequencerSong::entries)
        .Method("LoadAll", &SequencerSong::LoadAll)
        .Method("Apply", &SequencerSong::Apply);
    XentraClassBuilder<SequencerSelector, VelmoEngine::MonoBehaviour>(image, "", "SequencerSelector")
        .Field("engaged", &SequencerSelector::engaged)
        .Field("value", &SequencerSelector::value)
        .Field("step", &SequencerSelector::step)
        .Field("done", &SequencerSelector::done)
        .Field("settings", &SequencerSelector::settings)
        .Method("IsEngaged", &SequencerSelector::IsEngaged)
        .Method("GetValue", &SequencerSelector::GetValue)
        .Method("GetStep", &SequencerSelector::GetStep);
    XentraClassBuilder<SequencerPerformer, VelmoEngine::MonoBehaviour>(image, "", "SequencerPerformer")
        .Field("animation", &SequencerPerformer::animation)
        .Field("modeAnimations", &SequencerPerformer::modeAnimations)
        .Field("mode", &SequencerPerformer::mode)
        .Method("PlayMode", &SequencerPerformer::PlayMode);
    XentraClassBuilder<SequencerResetGroup, VelmoEngine::MonoBehaviour>(image, "", "SequencerResetGroup")
        .Field("members", &SequencerResetGroup::members)
        .Field("sweep", &SequencerResetGroup::sweep)
        .Method("ResetAll", &SequencerResetGroup::ResetAll);
    XentraClassBuilder<SequencerSongDisplay, VelmoEngine::MonoBehaviour>(image, "", "SequencerSongDisplay")
        .Field("shown", &SequencerSongDisplay::shown, kXentraFieldPrivate)
        .Field("committed", &SequencerSongDisplay::committed)
        .Method("Show", &SequencerSongDisplay::Show)
        .Method("Commit", &SequencerSongDisplay::Commit);
    XentraClassBuilder<MusicMachineView, VelmoEngine::MonoBehaviour>(image, "", "MusicMachineView")
        .Field("performer", &MusicMachineView::performer)
        .Field("resetGroup", &MusicMachineView::resetGroup)
        .Field("songDisplay", &MusicMachineView::songDisplay)
        .Field("noteSpawner", &MusicMachineView::noteSpawner);
}
} // namespace Game
