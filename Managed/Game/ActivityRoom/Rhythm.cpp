/*
 * Plays, records and compares lists of beat times. RhythmPlayer walks a pattern on its own clock
 * and hands out the beats that have come due, RhythmRecorder writes tap times into a pattern its
 * caller owns, and MatchesReference compares two such lists by their gaps. Neither clock runs by
 * itself: after Play or Begin the owner has to call Tick each frame.
 */
#include "Managed/Game/ActivityRoom/Rhythm.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
void BeatCallback::Invoke(float progress)
{
    void* args[1] = {&progress};
    InvokeDelegateOrRaise(this, args);
}

BeatCallback* BeatCallback::Create(XentraObject* target, const char* methodName)
{
    return static_cast<BeatCallback*>(NewDelegate(XentraClassBinding<BeatCallback>::klass, target, methodName, 1));
}

void RhythmPattern::Ctor() { beatTimes = NewList<float>(); }

// Ctor is called by hand so that the beat list exists before a recorder clears or fills it.
RhythmPattern* RhythmPattern::New()
{
    RhythmPattern* p = xentra_new<RhythmPattern>();
    if (!p)
        xentra_raise_out_of_memory();
    p->Ctor();
    return p;
}

// Compares counts alone; the timing plays no part.
bool RhythmPattern::HasSameLength(RhythmPattern* other) { return Count() == Required(other)->Count(); }

bool RhythmPattern::MatchesReference(RhythmPattern* reference)
{
    const int32_t n = Count();
    const int32_t m = Required(reference)->Count();
    if (n < m)
        return false;
    float sum = 0.0f;
    for (int32_t i = 0; i < m - 1; ++i)
    {
        const float expected = reference->beatTimes.At(i + 1) - reference->beatTimes.At(i);
        const float tapped = beatTimes.At(i + n - m + 1) - beatTimes.At(i + n - m);
        const float d = std::fabs(expected - tapped);
        if (d > 0.25f)
            return false;
        sum += d;
        if (sum > 0.15f * static_cast<float>(m))
            return false;
    }
    return true;
}

void RhythmPlayer::Play(RhythmPattern* newPattern, OneShotSoundAsset* sound, bool firstBeatAtOnce)
{
    pattern = Required(newPattern);
    beatSound = sound;
    nextBeatIndex = 0;
    startOffset = 0.0f;
    elapsed = 0.0f;
    // An empty rhythm has no first beat: it does not play.
    isPlaying = pattern->Count() > 0;
    // Moves the clock ahead by the first beat's time: a beat at 0.8 is then due in the first step
    // above 0 instead of after 0.8 s.
    if (firstBeatAtOnce && isPlaying)
        startOffset = pattern->beatTimes.At(0);
}

// Hands out one beat a call. After a long frame the overdue beats follow in the next calls, as the
// index moves by one.
bool RhythmPlayer::Advance(float dt, float* progress)
{
    if (!isPlaying)
        return false;
    elapsed += dt;
    const int32_t count = pattern->Count();
    if (nextBeatIndex >= count || !(pattern->beatTimes.At(nextBeatIndex) < elapsed + startOffset))
        return false;
    const int32_t i = nextBeatIndex;
    nextBeatIndex = i + 1;
    // Cleared as the last beat is handed out, so IsPlaying is already false while that beat's
    // callback runs. Four beats report 0, 1/3, 2/3 and 1.
    isPlaying = i + 1 < count;
    // One beat has no span to be part of: its progress is 0.
    *progress = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
    return true;
}

void RhythmPlayer::Tick()
{
    float progress = 0.0f;
    if (!Advance(VelmoEngine::Time::get_deltaTime(), &progress))
        return;
    SoundPlay(beatSound, 0.0f, -1.0f, -1.0f);
    if (onBeat)
        onBeat->Invoke(progress);
}

// Keeps the pattern, so a caller can still compare taps with the rhythm last played.
void RhythmPlayer::Stop()
{
    isPlaying = false;
    nextBeatIndex = 0;
}

// Empties the given pattern in place: the taps of an earlier recording in it are gone.
void RhythmRecorder::Begin(RhythmPattern* target)
{
    pattern = Required(target);
    ListClear(pattern->beatTimes);
    elapsed = 0.0f;
    isRecording = true;
}

void RhythmRecorder::Tick() { TickBy(VelmoEngine::Time::get_deltaTime()); }

void RhythmRecorder::TickBy(float dt)
{
    if (isRecording)
        elapsed += dt;
}

// Stores the time reached by the last tick, so taps between two ticks get the same time. Outside a
// recording a tap is dropped.
void RhythmRecorder::AddTap()
{
    if (isRecording)
        ListAdd(Required(pattern)->beatTimes, elapsed);
}

void RegisterRhythmClasses(XentraImage* image)
{
    XentraClassBuilder<BeatCallback, XentraMulticastDelegate>(image, "", "BeatCallback", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &BeatCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<RhythmPattern, XentraObject>(image, "", "RhythmPattern", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("noteColours", &RhythmPattern::noteColours)
        .Field("beatTimes", &RhythmPattern::beatTimes)
        .Constructor(&RhythmPattern::Ctor)
        .Method("HasSameLength", &RhythmPattern::HasSameLength)
        .Method("MatchesReference", &RhythmPattern::MatchesReference);
    XentraClassBuilder<RhythmPlayer, XentraObject>(image, "", "RhythmPlayer")
        .Field("pattern", &RhythmPlayer::pattern)
        .Field("nextBeatIndex", &RhythmPlayer::nextBeatIndex)
        .Field("startOffset", &RhythmPlayer::startOffset)
        .Field("elapsed", &RhythmPlayer::elapsed)
        .Field("beatSound", &RhythmPlayer::beatSound)
        .Field("isPlaying", &RhythmPlayer::isPlaying)
        .Field("onBeat", &RhythmPlayer::onBeat)
        .Method("Play", &RhythmPlayer::Play)
        .Method("Tick", &RhythmPlayer::Tick)
        .Method("IsPlaying", &RhythmPlayer::IsPlaying)
        .Method("Stop", &RhythmPlayer::Stop);
    XentraClassBuilder<RhythmRecorder, XentraObject>(image, "", "RhythmRecorder")
        .Field("isRecording", &RhythmRecorder::isRecording)
        .Field("pattern", &RhythmRecorder::pattern)
        .Field("elapsed", &RhythmRecorder::elapsed)
        .Method("Begin", &RhythmRecorder::Begin)
        .Method("Stop", &RhythmRecorder::Stop)
        .Method("Tick", &RhythmRecorder::Tick)
        .Method("AddTap", &RhythmRecorder::AddTap)
        .Method("IsRecording", &RhythmRecorder::IsRecording)
        .Method("HasTaps", &RhythmRecorder::HasTaps);
}
} // namespace Game
