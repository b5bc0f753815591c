#pragma once
// The arrival room's content root, the root's sixth room view. As the room
// starts it places the walker at the entrance the player came through,
// facing along the walk path. It also carries what the room's ambience mix
// reads: the sound set, the shared intensity, four level curves over the
// intensity, and the loop and mix records (movers whose level is an
// entrance's mix value, so an arrival swells the sound and it settles).
//
// RoomAmbienceMix drives the music mix from the intensity every frame and
// keeps the ambience loops playing at the curves' levels (not refreshed
// during a transition, so they fade out with the room). RoomContentLink
// marks its object as linked to the current room content.

#include <cstdint>

#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Levels/LevelContentVariant.h"

namespace VelmoEngine
{
class Component;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BezierPath;
class CurveRange;
class LevelEntrance;
class PathCharacterProxy;
class PooledSoundSource;
class RoomAudioSet;
class RoomAudioSet7;

// A mix mover: its level is the entrance's mix value plus its own base
// level; it does not move (speed 0).
class EntranceMixRecord : public MusicMover
{
public:
    LevelEntrance* entrance = nullptr;
    float baseLevel = 0.0f;

    float GetLevel() override;
    float GetSpeed() override { return 0.0f; }
};

class ArrivalRoomContent : public LevelContentVariant
{
public:
    XentraArrayRef<LevelEntrance*> entrances;
    PathCharacterProxy* walker = nullptr;
    BezierPath* walkPath = nullptr;
    VelmoEngine::Transform* walkFacing = nullptr;
    RoomAudioSet* soundSet = nullptr;
    VelmoEngine::Component* intensity = nullptr;
    CurveRange* rangeA = nullptr;
    CurveRange* rangeB = nullptr;
    CurveRange* rangeLoop = nullptr;
    CurveRange* rangeC = nullptr;
    XentraArrayRef<EntranceMixRecord*> loopRecords;
    XentraArrayRef<EntranceMixRecord*> mixRecords;
    CurveRange* mixVolume = nullptr;
    CurveRange* mixPan = nullptr;
    CurveRange* mixCutoff = nullptr;

    void OnBeginHook() override;
    void PlaceWalker();
};

// Places the path character at the entrance whose door (its travel target,
// or the entrance door on its object) leads back to the level just left
// (the loader's previous level; an entrance to the same scene under another
// record serves when none names it), facing along the path (toward the
// facing object, when given), walking the
// entrance's direction (3: 1 or 2 at random), and the entrance's arrival
// runs. No previous level or no entrance back: nothing changes.
void PlaceAtArrivalEntrance(LevelContentBehaviour* content, PathCharacterProxy* walker, BezierPath* path, VelmoEngine::Transform* facing,
                            XentraArrayRef<LevelEntrance*> entrances);
LevelEntrance* FindEntranceForLevel(LevelRecord* level, XentraArrayRef<LevelEntrance*> entrances);

class RoomAmbienceMix : public MusicMixBehaviour
{
public:
    RoomAudioSet7* soundSet = nullptr;
    SharedParameter* intensity = nullptr;
    CurveRange* rangeA = nullptr;
    CurveRange* rangeB = nullptr;
    CurveRange* rangeLoop = nullptr;
    CurveRange* rangeC = nullptr;
    MusicMover* loopRecord = nullptr;
    MusicMover* mixRecord = nullptr;
    PooledSoundSource* loopHandleA = nullptr;
    PooledSoundSource* loopHandleB = nullptr;
    PooledSoundSource* loopHandleC = nullptr;
    bool loopFlag = true;
    ArrivalRoomContent* roomView = nullptr;
    // The third ambience loop's own handle: on the first loop's handle the
    // two assets would each restart the other every frame while both ranges
    // are above 0, draining the sound pool.
    PooledSoundSource* loopHandleThird = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnMixHook() override;
};

class RoomContentLink : public ContentLinkedBehaviour
{
};

// The root's arrival room view; null without a root or outside the room.
ArrivalRoomContent* ArrivalRoomView();

void RegisterArrivalRoomContentClasses(XentraImage* image);
} // namespace Game
