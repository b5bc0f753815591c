#pragma once
// The direct audio output of a clip: the decoder's blocks of the tracks that
// play here go to voices of the audio kit's output (the device output and
// mix the engine's sound uses), one voice per track, at the track's volume
// and mute, in step with the owner's media clock. The owner sets the clock
// every tick (which also waits for the decoder's audio up to just past it,
// so a mix on the virtual clock hears the same samples every run), flushes
// on a seek and stops on teardown. The decoder's seek marker (an empty
// block) ends what a flush began: blocks handed over between the two are
// from before the seek and are dropped.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace AudioKit
{
class OutputVoice;
}
class VideoDecoder;
struct AudioBlock;

class MediaAudioOutput
{
public:
    explicit MediaAudioOutput(VideoDecoder* decoder);
    ~MediaAudioOutput();
    MediaAudioOutput(const MediaAudioOutput&) = delete;
    MediaAudioOutput& operator=(const MediaAudioOutput&) = delete;

    // Main thread. A track that plays here gets its voice on the audio
    // kit's output system (none when there is no output: then it is silent).
    void SetTrackDirect(int track, bool direct);
    bool IsTrackDirect(int track) const;
    void SetTrackVolume(int track, float volume);
    void SetTrackMute(int track, bool mute);

    // Decoder thread: plays the block when its track plays here (answers
    // whether it took it).
    bool Submit(const AudioBlock& block);

    // Main thread, every tick: the media time the owner is at and the media
    // seconds it moves per second (0: paused).
    void SetClock(double mediaTime, double speed);
    // Main thread: a seek to 'mediaTime' was requested.
    void Flush(double mediaTime);
    // Main thread: silence and let go of the voices.
    void Stop();

private:
    struct Track
    {
        AudioKit::OutputVoice* voice = nullptr;
        int rate = 0;
        bool direct = false;
        bool awaitingMarker = false;
        float volume = 1.0f;
        bool mute = false;
    };
    void ReleaseVoices();

    VideoDecoder* m_Decoder;
    mutable std::mutex m_Lock; // the tracks: Submit reads them on the decoder's thread
    std::vector<Track> m_Tracks;
    bool m_Started = false;
};
