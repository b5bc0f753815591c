#pragma once
// Audio clip sets: one asset per sound style of a level. Each entry names
// the track that plays it (a sequencer track's settings, which hold its
// audio source and an event-track slot), the clip for that track in this
// style and the event track that belongs to the clip. A style switcher
// loads the set it is about to use, applies it (which neither starts nor
// stops playback) and unloads the clips of sets no longer used. A set
// without its entries array or an entry without its clip or track is a
// configuration error (the null-reference error).

#include "Managed/VelmoEngine/ScriptableObject.h"

namespace VelmoEngine
{
class AudioClip;
}

namespace Game
{
class MusicEventTrack;
class SequencerTrackSettings;

class AudioClipEntry : public VelmoEngine::ScriptableObject
{
public:
    SequencerTrackSettings* track = nullptr;
    VelmoEngine::AudioClip* clip = nullptr;
    MusicEventTrack* companion = nullptr;

    void LoadClip();
    void UnloadClip();
    void ApplyToTrack();
};

class AudioClipSet : public VelmoEngine::ScriptableObject
{
public:
    XentraArrayRef<AudioClipEntry*> entries;

    void LoadAll();
    void UnloadAll();
    void ApplyAll();
};

void RegisterAudioClipSetClasses(XentraImage* image);
} // namespace Game
