#pragma once
// The toy room's content root (the root's roomContent5).
//
// When the room begins it sets the 2D physics world the slimes and toys
// move in: gravity (0, -49.05), velocity threshold 2, maximum rotation
// speed 15 and a fixed step of 1/120 s. On a weak device (left out of the
// quality settings' third device set) the step is 1/30 s, toys cast no
// shadows and at most 15 toys are in play. These globals stay set after
// the room is left. It then hands the room's music set (the music
// manager's event track) to the music manager.
//
// Its first reference (viewController) is the room's mechanism, a
// LevelLinkBehaviour. Its entrances are the room's ways out (the crank to
// the landing); arriving, the one leading back to the level just left
// takes the arrival (its mix value rises). The crank stands on the
// carousel's start station, so the room opens where the child came in.
//
// Leaving, the room keeps its arrangement for the run (savedSnapshot);
// two frames after it starts it puts back the kept arrangement, or on the
// first visit the run's preset one: the free slimes go into the box, the
// recycler's toys into store, and the snapshot takes out and places what
// it records. Once the corridor has begun since (its RoomRevisitFlag), the
// kept arrangement is dropped and the flag cleared, so the run's preset
// comes back.

#include "Managed/Game/Helpers/LevelContent.h"

namespace VelmoEngine
{
class AreaEffector2D;
class ParticleSystem;
} // namespace VelmoEngine

namespace Game
{
class CreatureBox;
class AirZoneBoard;
class ImpactEffectPool;
class SlimeManager;
class TentacleFactory;
class TouchBehaviour;
class ToyTuning;
class LevelEntrance;
class LevelLinkBehaviour;
class MusicEventTrack;
class ToyRoomRegistrant;
class ToyLayoutPresets;
class ToyRoomSnapshot;
class VacuumToy;
class ToyRoomContent;

class RestoreRoutineIterator : public XentraIEnumerator
{
public:
    ToyRoomContent* owner = nullptr;
    XentraObject* current = nullptr;
    bool disposing = false;
    int32_t state = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
    // Ends the routine before it restores anything.
    void Dispose();
};

class ToyRoomContent : public LevelContentBehaviour
{
public:
    SlimeManager* slimeManager = nullptr;
    CreatureBox* creatureBox = nullptr;
    ModularBehaviour* toyRecycler = nullptr;
    MusicEventTrack* roomMusicSet = nullptr;
    ToyRoomRegistrant* registrant = nullptr;
    ToyLayoutPresets* layoutPresets = nullptr;
    XentraArrayRef<VelmoEngine::AreaEffector2D*> airEffectors;
    AirZoneBoard* airZoneBoard = nullptr;
    XentraArrayRef<LevelEntrance*> entrances;
    // The sucking and the blowing vacuum.
    VacuumToy* vacuumA = nullptr;
    VacuumToy* vacuumB = nullptr;
    // What the slimes reach through the room: the toys' tuning, the touch
    // behaviour (its layers are what slimes reach for; its last activity
    // keeps them awake), the impact marks and particles, the tentacles.
    ToyTuning* toyTuning = nullptr;
    TouchBehaviour* touchBehaviour = nullptr;
    ImpactEffectPool* impactEffects = nullptr;
    VelmoEngine::ParticleSystem* impactParticles = nullptr;
    TentacleFactory* tentacleFactory = nullptr;
    // The creature box's stream and bursts, aimed by its stretch handles.
    VelmoEngine::ParticleSystem* boxStream = nullptr;
    VelmoEngine::ParticleSystem* boxBursts = nullptr;

    static ToyRoomSnapshot* savedSnapshot;
    static const float kGravity;
    static const float kFixedStep;
    static const float kWeakDeviceFixedStep;

    void OnBeginHook() override;
    void OnLeaveStarted() override;
    void OnStart();
    XentraIEnumerator* RestoreRoutine();
    // The routine's last step: the revisit flag's check, then the layout.
    void RestoreAfterRevisit();
    void RestoreLayout();
    // The room's mechanism, or null when the first reference is of another
    // class.
    LevelLinkBehaviour* Mechanism();
};

// The entrance of the list whose way leads back to the level just left,
// which then takes the arrival (Arrive(0.5)); null, and nothing happens,
// on a first start or when no entrance leads there.
// The log line names the room's content class (who).
LevelEntrance* ArriveThroughEntrance(VelmoEngine::Object* owner, const char* who, XentraArrayRef<LevelEntrance*> entrances);

// The root's toy room view, or null in another room.
ToyRoomContent* ToyRoomView();

void RegisterToyRoomContentClasses(XentraImage* image);
} // namespace Game
