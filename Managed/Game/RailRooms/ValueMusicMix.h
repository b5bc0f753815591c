#pragma once
// The value-driven room's music mix: the music follows the room's shared
// value through the framework's mix, two ambience loops follow it through
// curve ranges, and a third loop plays only while the value is changing.
// Every loop is refreshed scaled by one minus the level transition's timer,
// so a level change lets them all fade out on their own.
//
// What it reads comes from the root's view of the room's content: the sound
// object (the two ambience loops), the shared value, the mix's ranges and
// the first music and loop entries. The change loop is the level sound
// bank's.

#include "Managed/Game/Framework/MusicManager.h"

namespace Game
{
class CurveRange;
class PooledSoundSource;
class SharedParameter;
class ValueRoomSounds;

class ValueMusicMix : public MusicMixBehaviour
{
public:
    ValueRoomSounds* soundHolder = nullptr;
    SharedParameter* parameterSource = nullptr;
    CurveRange* trackVolumeCurve = nullptr;
    CurveRange* trackOffsetCurve = nullptr;
    CurveRange* cutoffCurve = nullptr;
    CurveRange* loopBRange = nullptr;
    CurveRange* loopARange = nullptr;
    CurveRange* changeRange = nullptr;
    MusicMover* musicTrack = nullptr;
    PooledSoundSource* loopAHandle = nullptr;
    PooledSoundSource* loopBHandle = nullptr;
    PooledSoundSource* changeHandle = nullptr;
    float lastValue = 0.0f;
    MusicMover* loopEntry = nullptr;
    // The framework's loop sound plays the level bank's ambient loop over
    // this range, and keeps its start latch between steps.
    CurveRange* loopRange = nullptr;
    bool loopLatch = true;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnMixHook() override;
};

void RegisterValueMusicMixClasses(XentraImage* image);
} // namespace Game
