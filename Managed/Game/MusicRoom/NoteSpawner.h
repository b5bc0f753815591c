#pragma once
// The music machine's note spawner: it makes the room's flying notes (one
// per entry, from a template, under the entry's parent at the entry's
// place) and hands every note its settings from cyclic lists, each with its
// own cursor that wraps after the last entry, so the notes come back in a
// varied but repeatable order. While the machine plays (its tracks have
// started and no level change runs) the spawner calls the notes in, and
// when it stops it sends the resting ones away.
//
// NoteSpawnerModule is what the notes share: their material, and the wave
// curve and speed of the wave notes. MusicRoomSounds is the room's sound
// bank; its two note loops are the sounds of note kinds 1 and 2.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class GameObject;
class Material;
} // namespace VelmoEngine

namespace Game
{
class BezierPath;
class FlyingNote;
class LoopSoundAsset;
class MusicSequencer;

class NoteType : public XentraObject
{
public:
    int32_t kind = 1;
};

// Where one flying note rests (under parent, at localPosition) and where it
// comes from and goes to (spawnPoint, world space); startIndex is its first
// note type.
class NoteEntry : public XentraObject
{
public:
    VelmoEngine::Transform* parent = nullptr;
    VelmoEngine::Vector3 localPosition{};
    VelmoEngine::Vector3 spawnPoint{};
    int32_t startIndex = 0;
};

class NoteSpawnerModule : public BehaviourModule
{
public:
    VelmoEngine::Material* noteMaterial = nullptr;
    VelmoEngine::AnimationCurve* waveCurve = nullptr;
    float waveSpeed = 0.0f;
};

class MusicRoomSounds : public SoundBank
{
public:
    LoopSoundAsset* firstNoteSound = nullptr;
    LoopSoundAsset* secondNoteSound = nullptr;
};

// The current level's music room sounds, or null.
MusicRoomSounds* MusicRoomSoundsGet();

class NoteSpawner : public ModularBehaviour
{
public:
    XentraArrayRef<VelmoEngine::AnimationCurve*> arrivePathCurves, leavePathCurves, scaleCurves, spinCurves, fifthCurves, bobCurves;
    int32_t arrivePathCursor = 0, leavePathCursor = 0, scaleCursor = 0, spinCursor = 0, fifthCursor = 0, bobCursor = 0;
    XentraArrayRef<int32_t> semitones;
    int32_t semitoneCursor = 0;
    XentraArrayRef<NoteType*> noteTypes;
    // (minimum, maximum) seconds of an arrival and a departure, and a third
    // range each respawn draws from.
    VelmoEngine::Vector2 arriveTimeRange{1.0f, 1.0f};
    VelmoEngine::Vector2 departTimeRange{1.0f, 1.0f};
    VelmoEngine::Vector2 thirdRange{0.0f, 1.0f};
    BezierPath* wavePath = nullptr;
    BezierPath* secondPath = nullptr;
    bool pathMode = false;
    NoteSpawnerModule* shared = nullptr;
    VelmoEngine::GameObject* noteTemplate = nullptr;
    XentraArrayRef<NoteEntry*> entries;
    MusicSequencer* sequencer = nullptr;
    XentraListRef<FlyingNote*> notes;
    bool present = false;

    void OnInitHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;

    VelmoEngine::AnimationCurve* NextArrivePathCurve() { return NextCurve(arrivePathCurves, arrivePathCursor); }
    VelmoEngine::AnimationCurve* NextLeavePathCurve() { return NextCurve(leavePathCurves, leavePathCursor); }
    VelmoEngine::AnimationCurve* NextScaleCurve() { return NextCurve(scaleCurves, scaleCursor); }
    VelmoEngine::AnimationCurve* NextSpinCurve() { return NextCurve(spinCurves, spinCursor); }
    VelmoEngine::AnimationCurve* NextFifthCurve() { return NextCurve(fifthCurves, fifthCursor); }
    VelmoEngine::AnimationCurve* NextBobCurve() { return NextCurve(bobCurves, bobCursor); }
    int32_t NextSemitone();
    NoteType* GetNoteType(int32_t n);
    void SetNotesPresent(bool isPresent);
    // Makes the entries' notes; run once, before any note's first respawn.
    void SpawnNotes();
    // Whether the machine is playing and the level stays.
    bool MachinePlaying();

private:
    static VelmoEngine::AnimationCurve* NextCurve(XentraArrayRef<VelmoEngine::AnimationCurve*> list, int32_t& cursor);
};

void RegisterNoteSpawnerClasses(XentraImage* image);
// The spawner's list of its notes, once the note classes stand.
void RegisterNoteSpawnerNoteList(XentraImage* image);
} // namespace Game
