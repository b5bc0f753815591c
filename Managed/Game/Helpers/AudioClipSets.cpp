/*
 * Runs one clip operation (load, unload or assign to a track) over a set's entries in array order.
 * A set method hands ForEachEntry a lambda, and the entry it reaches then checks the references it
 * needs itself. The first failed check raises, so entries before it stay processed and later ones
 * are not reached.
 */
#include "Managed/Game/Helpers/AudioClipSets.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/SequencerParts.h"
#include "Managed/VelmoEngine/AudioModule.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
namespace audio_clip_sets_local
{
// Returns its argument, so the check can sit inside an expression such as
// Required(clip)->LoadAudioData().
template<class T>
T* Required(T* object)
{
    if (!Object::op_Implicit(object))
        RaiseNullReference();
    return object;
}
} // namespace audio_clip_sets_local

// A missing array raises, while an empty one makes no calls.
template<class F>
void ForEachEntry(XentraArrayRef<AudioClipEntry*> entries, F&& f)
{
    if (!entries)
        RaiseNullReference();
    for (uint32_t i = 0; i < entries.Length(); ++i)
        f(audio_clip_sets_local::Required(entries.At(static_cast<int32_t>(i))));
}
} // namespace

void AudioClipEntry::LoadClip() { audio_clip_sets_local::Required(clip)->LoadAudioData(); }

void AudioClipEntry::UnloadClip() { audio_clip_sets_local::Required(clip)->UnloadAudioData(); }

// Both track and source are checked before anything is assigned, so a failure there leaves the
// track unchanged. A null companion is passed on and empties the event slot.
void AudioClipEntry::ApplyToTrack()
{
    SequencerTrackSettings* t = audio_clip_sets_local::Required(track);
    audio_clip_sets_local::Required(t->source)->set_clip(clip);
    t->eventTrack = companion;
}

void AudioClipSet::LoadAll() { ForEachEntry(entries, [](AudioClipEntry* e) { e->LoadClip(); }); }

void AudioClipSet::UnloadAll() { ForEachEntry(entries, [](AudioClipEntry* e) { e->UnloadClip(); }); }

void AudioClipSet::ApplyAll() { ForEachEntry(entries, [](AudioClipEntry* e) { e->ApplyToTrack(); }); }

void RegisterAudioClipSetClasses(XentraImage* image)
{
    XentraClassBuilder<AudioClipEntry, VelmoEngine::ScriptableObject>(image, "", "AudioClipEntry")
        .Field("track", &AudioClipEntry::track)
        .Field("clip", &AudioClipEntry::clip)
        .Field("companion", &AudioClipEntry::companion)
        .Method("LoadClip", &AudioClipEntry::LoadClip)
        .Method("UnloadClip", &AudioClipEntry::UnloadClip)
        .Method("ApplyToTrack", &AudioClipEntry::ApplyToTrack);
    XentraClassBuilder<AudioClipSet, VelmoEngine::ScriptableObject>(image, "", "AudioClipSet")
        .Field("entries", &AudioClipSet::entries)
        .Method("LoadAll", &AudioClipSet::LoadAll)
        .Method("UnloadAll", &AudioClipSet::UnloadAll)
        .Method("ApplyAll", &AudioClipSet::ApplyAll);
}
} // namespace Game
