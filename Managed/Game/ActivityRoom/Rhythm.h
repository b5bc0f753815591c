#pragma once
// The singer's rhythms: a pattern of beat times, a player that sounds them
// in game time (one beat a frame at most, reporting each beat's progress
// through the pattern), a recorder of the child's taps, and the comparison
// of a recording with a reference rhythm: the spacing of the taps, aligned
// at the ends, so extra taps at the start do not count.
//
// An empty pattern does not play; a one-beat pattern reports progress 0.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Gradient;
}

namespace Game
{
class OneShotSoundAsset;

class BeatCallback : public XentraMulticastDelegate
{
public:
    void Invoke(float progress);
    static BeatCallback* Create(XentraObject* target, const char* methodName);
};

class RhythmPattern : public XentraObject
{
public:
    VelmoEngine::Gradient* noteColours = nullptr;
    XentraListRef<float> beatTimes;

    void Ctor();
    static RhythmPattern* New();
    int32_t Count() { return beatTimes ? beatTimes.Count() : 0; }
    bool HasSameLength(RhythmPattern* other);
    // Called on the recorded taps with the reference rhythm.
    bool MatchesReference(RhythmPattern* reference);
};

class RhythmPlayer : public XentraObject
{
public:
    RhythmPattern* pattern = nullptr;
    int32_t nextBeatIndex = 0;
    float startOffset = 0.0f;
    float elapsed = 0.0f;
    OneShotSoundAsset* beatSound = nullptr;
    bool isPlaying = false;
    BeatCallback* onBeat = nullptr;

    void Play(RhythmPattern* newPattern, OneShotSoundAsset* sound, bool firstBeatAtOnce);
    void Tick();
    // The frame's step by dt: true when a beat is due, with its progress.
    bool Advance(float dt, float* progress);
    bool IsPlaying() { return isPlaying; }
    void Stop();
};

class RhythmRecorder : public XentraObject
{
public:
    bool isRecording = false;
    RhythmPattern* pattern = nullptr;
    float elapsed = 0.0f;

    void Begin(RhythmPattern* target);
    void Stop() { isRecording = false; }
    void Tick();
    void TickBy(float dt);
    void AddTap();
    bool IsRecording() { return isRecording; }
    bool HasTaps() { return pattern && pattern->Count() > 0; }
};

void RegisterRhythmClasses(XentraImage* image);
} // namespace Game
