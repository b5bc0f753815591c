/*
 * Connects each video audio track to the output of the AudioSource that plays it. Configure makes
 * the output once the format is known, PushSamples then feeds it and DropBuffered empties it. The
 * table owns one reference per output, which is given up on reconfiguring or when the table is
 * destroyed.
 */
#include "Runtime/Video/VideoAudioOutputTracks.h"

#include <cstdio>

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"

VideoAudioTrackTable::~VideoAudioTrackTable()
{
    for (VideoAudioTrack& entry : entries)
        if (entry.output)
            entry.output->RemoveReference();
}

namespace VideoAudioOutputTracks
{
bool Configure(VideoAudioTrackTable& table, uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    if (channels == 0 || sampleRate == 0 || track >= table.entries.size())
        return true;
    VideoAudioTrack& entry = table.entries[track];
    entry.channels = channels;
    AudioSource* source = dynamic_pptr_cast<AudioSource>(DereferenceInstanceID(entry.target));
    // A track with no live source is not an error: it has nowhere to play, and the caller still
    // gets true.
    if (!source)
        return true;
    if (entry.output)
        entry.output->RemoveReference();
    // Overwrites the pointer whose reference was just given up; on failure it becomes null, which
    // makes PushSamples refuse the track.
    entry.output = source->CreateVideoAudioOutput(channels, sampleRate);
    if (entry.output)
        entry.output->AddReference();
    return entry.output != nullptr;
}

bool PushSamples(VideoAudioTrackTable& table, uint16_t track, const float* samples, uint32_t frames)
{
    if (track >= table.entries.size())
        return false;
    VideoAudioTrack& entry = table.entries[track];
    // False means the samples have no taker: the track is not routed to a source, has no output
    // yet, or its output was released.
    if (!entry.toSource || !entry.output || entry.output->IsReleased())
        return false;
    if (frames == 0 || entry.channels == 0)
        return true;
    // The ring takes whole frames in at most two copies, the same layout its
    // reader expects; what does not fit is dropped.
    const uint32_t dropped = entry.output->Write(samples, frames);
    if (dropped > 0)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "VideoPlayback audio buffer overflow.  %u sample frames discarded.", dropped);
        LogMessage(message, 0, "", __LINE__, 512, 0, 0, nullptr);
    }
    // An overflow still counts as taken, so the caller must not push the same frames again.
    return true;
}

void DropBuffered(VideoAudioTrackTable& table)
{
    for (VideoAudioTrack& entry : table.entries)
        if (entry.output && entry.channels != 0)
            entry.output->Flush();
}
} // namespace VideoAudioOutputTracks
