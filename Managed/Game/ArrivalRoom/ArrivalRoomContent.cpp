/*
 * Puts the walker at the entrance that leads back to the level just left, and turns one shared
 * intensity value into music mix settings and ambience loop levels. When the room content begins,
 * the previous level is matched against the entrances, and the match fixes the walker's path
 * point, facing and direction before the entrance's own arrival runs. RoomAmbienceMix copies its
 * sound references from the room content when it begins. After that it samples the level curves on
 * each update and carries the loop handles from one frame to the next.
 */
#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"

#include <cstdio>

#include "Managed/Game/ArrivalRoom/ArrivalCharacter.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Levels/EntranceDoor.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

ArrivalRoomContent* ArrivalRoomView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    // The cast is unchecked, so roomContent6 must hold an ArrivalRoomContent whenever it is set.
    return root ? static_cast<ArrivalRoomContent*>(root->roomContent6) : nullptr;
}

// An unset entrance adds nothing, which leaves baseLevel alone as the level.
float EntranceMixRecord::GetLevel() { return baseLevel + (Object::op_Implicit(entrance) ? entrance->GetMixValue() : 0.0f); }

// ---- arrival placement ----------------------------------------------------------------

namespace
{
// The way through an entrance: its travel target (a crank's), or else the
// entrance door on its own object (a door a tap enters).
struct EntranceWay
{
    LevelRecord* level = nullptr;
    VelmoEngine::Component* at = nullptr;
};

EntranceWay WayThrough(LevelEntrance* entrance)
{
    // The entrance's own door wins over an EntranceDoor component, even when that door has no
    // target level. The component is returned as well because placement needs its position.
    if (Object::op_Implicit(entrance->door))
        return {entrance->door->targetLevel, entrance->door};
    EntranceDoor* door = VelmoEngine::Generic::GetComponent<EntranceDoor>(static_cast<VelmoEngine::Component*>(entrance));
    if (Object::op_Implicit(door))
        return {door->targetLevel, door};
    // Both members stay null, which FindEntranceForLevel skips as an entrance that leads nowhere.
    return {};
}
} // namespace

LevelEntrance* FindEntranceForLevel(LevelRecord* level, XentraArrayRef<LevelEntrance*> entrances)
{
    if (!Object::op_Implicit(level) || !entrances)
        return nullptr;
    LevelEntrance* sameScene = nullptr;
    for (int32_t i = 0; i < static_cast<int32_t>(entrances.Length()); ++i)
    {
        LevelEntrance* entrance = entrances.At(i);
        if (!Object::op_Implicit(entrance))
            continue;
        LevelRecord* target = WayThrough(entrance).level;
        if (!Object::op_Implicit(target))
            continue;
        // An exact record match ends the search at once, even after a same-scene match. If
        // entrance 0 shares only the build index and entrance 1 names the record itself, entrance
        // 1 is returned.
        if (Object::op_Equality(target, level))
            return entrance;
        // A room reached under several records (the elevator has one per
        // floor, the corridor's generator keeps its own) is still the room left.
        if (!sameScene && target->buildIndex == level->buildIndex)
            sameScene = entrance;
    }
    // The first same-scene entrance in array order, or null when nothing matched.
    return sameScene;
}

void PlaceAtArrivalEntrance(LevelContentBehaviour*, PathCharacterProxy* walker, BezierPath* path, Transform* facing,
                            XentraArrayRef<LevelEntrance*> entrances)
{
    LevelRecord* previous = LevelLoader::GetPreviousLevel();
    if (!Object::op_Implicit(previous))
        return;
    LevelEntrance* entrance = FindEntranceForLevel(previous, entrances);
    if (!entrance)
        return;
    // The component is set here: FindEntranceForLevel returns only entrances for which WayThrough
    // found a target level, and that level always comes together with its component.
    const Vector3 at = Transform::Of(WayThrough(entrance).at)->get_position();
    const PathPoint nearest = Required(path)->GetNearestPoint(16, at);
    // The direction is taken at the nearest point's parameter, so on a curved path it follows the
    // bend beside the entrance.
    Vector3 along = path->GetDirection(true, nearest.parameter);
    // Facing along the path toward the facing object (the room's middle),
    // whichever end the entrance is at.
    if (Object::op_Implicit(facing) && Vector3::Dot(along, facing->get_position() - nearest.position) < 0.0f)
        along = along * -1.0f;
    // The walker stands at the nearest point on the path, not at the door itself, so that its pose
    // agrees with the parameter its follower starts from.
    Required(walker)->PlaceOnPath(nearest.parameter, nearest.position, Quaternion::LookRotation(along, Vector3{0, 1, 0}));
    int32_t direction = entrance->direction;
    // Direction 3 is resolved here, so the walker receives only 1 or 2 for it. Other values are
    // passed on as they are.
    if (direction == 3)
        direction = VelmoEngine::Random::RangeInt(0, 2) != 0 ? 2 : 1;
    walker->SetDirection(direction);
    char line[160];
    // snprintf cuts a long entrance name to fit the buffer and still ends the line with a zero.
    std::snprintf(line, sizeof line, "ArrivalRoomContent: the walker stands at %.2f on the path by %s, direction %d", nearest.parameter,
                  NameOf(entrance).c_str(), direction);
    VelmoEngine::Debug::Log(line, walker);
    entrance->Arrive(0.5f);
}

void ArrivalRoomContent::OnBeginHook()
{
    LevelContentVariant::OnBeginHook();
    PlaceWalker();
}

void ArrivalRoomContent::PlaceWalker()
{
    // Outside play mode the walker keeps the pose it has in the scene.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    WorldRoot* root = GameRootGet<WorldRoot>();
    PlaceAtArrivalEntrance(root ? root->levelContent : nullptr, walker, walkPath, walkFacing, entrances);
}

// ---- RoomAmbienceMix -----------------------------------------------------------------

void RoomAmbienceMix::OnBeginHook()
{
    MusicMixBehaviour::OnBeginHook();
    // The view is needed for as long as this behaviour updates, since OnMixHook reads the mix
    // curves from it each time instead of keeping copies.
    roomView = Required(ArrivalRoomView());
    RoomAudioSet* set = roomView->soundSet;
    // A sound set of another type is kept as null. The mix still runs then, but the loops are
    // requested with a null asset.
    soundSet = Object::op_Implicit(set) && xentra_object_isinst(set, XentraClassOf<RoomAudioSet7>::Get()) ? static_cast<RoomAudioSet7*>(set) : nullptr;
    VelmoEngine::Component* source = roomView->intensity;
    // The room stores the intensity as a plain component, so its type is checked before the cast.
    // A wrong or unset one becomes null here and meets Required in OnMixHook.
    intensity = Object::op_Implicit(source) && xentra_object_isinst(source, XentraClassOf<SharedParameter>::Get())
                    ? static_cast<SharedParameter*>(source)
                    : nullptr;
    rangeA = roomView->rangeA;
    rangeB = roomView->rangeB;
    rangeLoop = roomView->rangeLoop;
    rangeC = roomView->rangeC;
    Required(roomView->loopRecords.Get());
    Required(roomView->mixRecords.Get());
    // The two arrays are read at different indices: loopRecords needs at least one entry and
    // mixRecords at least two.
    loopRecord = roomView->loopRecords.At(0);
    mixRecord = roomView->mixRecords.At(1);
}

void RoomAmbienceMix::OnUpdateHook()
{
    MusicMixBehaviour::OnUpdateHook();
    // The mix runs after the base update, once per update.
    OnMixHook();
}

void RoomAmbienceMix::OnMixHook()
{
    const float x = Required(intensity)->GetValue();
    // Applied before the transition test, so the music mix keeps following the intensity while a
    // level change is under way.
    ApplyMusicMix(mixRecord, roomView->mixVolume, roomView->mixPan, roomView->mixCutoff, true, x);
    if (!Required(levelLoader)->IsTransitionActive())
    {
        GameSoundManager* sounds = Required(SingletonGetInstance<GameSoundManager>());
        RoomAudioSet7* set = soundSet;
        // Maps a loop number to its asset; any number other than 1 to 3 gives the fourth loop.
        const auto asset = [set](int n) -> LoopSoundAsset* {
            if (!set)
                return nullptr;
            return n == 1 ? set->ambienceLoop1 : n == 2 ? set->ambienceLoop2 : n == 3 ? set->ambienceLoop3 : set->ambienceLoop4;
        };
        const float a = Required(rangeA)->Evaluate(x);
        // At a level of 0 or below the loop is simply not requested this frame. Its handle is kept
        // and passed in again when the curve rises above 0.
        if (a > 0.0f)
            loopHandleA = sounds->PlayLoopFaded(asset(1), loopHandleA, a, 1.0f);
        const float b = Required(rangeB)->Evaluate(x);
        if (b > 0.0f)
            loopHandleB = sounds->PlayLoopFaded(asset(2), loopHandleB, b, 1.0f);
        const float c = Required(rangeC)->Evaluate(x);
        // One curve drives two loops. loopHandleThird belongs to the third asset and loopHandleC
        // to the fourth, so the letters of the handles don't match the loop numbers.
        if (c > 0.0f)
        {
            loopHandleThird = sounds->PlayLoopFaded(asset(3), loopHandleThird, c, 1.0f);
            loopHandleC = sounds->PlayLoopFaded(asset(4), loopHandleC, c, 1.0f);
        }
    }
    // This loop is updated during transitions too. The returned flag has to be stored, as the next
    // call takes it as input.
    loopFlag = UpdateLoopSound(loopRecord, loopFlag, rangeLoop, intensity);
}

void RegisterArrivalRoomContentClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The hooks are registered as virtual, matching the overrides in the class.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<EntranceMixRecord, MusicMover>(image, "", "EntranceMixRecord", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("entrance", &EntranceMixRecord::entrance)
        .Field("baseLevel", &EntranceMixRecord::baseLevel)
        .Method("GetLevel", &EntranceMixRecord::GetLevel, slot)
        .Method("GetSpeed", &EntranceMixRecord::GetSpeed, slot);
    XentraClassBuilder<ArrivalRoomContent, LevelContentVariant>(image, "", "ArrivalRoomContent")
        .Field("entrances", &ArrivalRoomContent::entrances)
        .Field("walker", &ArrivalRoomContent::walker)
        .Field("walkPath", &ArrivalRoomContent::walkPath)
        .Field("walkFacing", &ArrivalRoomContent::walkFacing)
        .Field("soundSet", &ArrivalRoomContent::soundSet)
        .Field("intensity", &ArrivalRoomContent::intensity)
        .Field("rangeA", &ArrivalRoomContent::rangeA)
        .Field("rangeB", &ArrivalRoomContent::rangeB)
        .Field("rangeLoop", &ArrivalRoomContent::rangeLoop)
        .Field("rangeC", &ArrivalRoomContent::rangeC)
        .Field("loopRecords", &ArrivalRoomContent::loopRecords)
        .Field("mixRecords", &ArrivalRoomContent::mixRecords)
        .Field("mixVolume", &ArrivalRoomContent::mixVolume)
        .Field("mixPan", &ArrivalRoomContent::mixPan)
        .Field("mixCutoff", &ArrivalRoomContent::mixCutoff)
        .Method("OnBeginHook", &ArrivalRoomContent::OnBeginHook, slot)
        .Method("PlaceWalker", &ArrivalRoomContent::PlaceWalker);
    XentraClassBuilder<RoomAmbienceMix, MusicMixBehaviour>(image, "", "RoomAmbienceMix")
        .Field("soundSet", &RoomAmbienceMix::soundSet, state)
        .Field("intensity", &RoomAmbienceMix::intensity, state)
        .Field("rangeA", &RoomAmbienceMix::rangeA, state)
        .Field("rangeB", &RoomAmbienceMix::rangeB, state)
        .Field("rangeLoop", &RoomAmbienceMix::rangeLoop, state)
        .Field("rangeC", &RoomAmbienceMix::rangeC, state)
        .Field("loopRecord", &RoomAmbienceMix::loopRecord, state)
        .Field("mixRecord", &RoomAmbienceMix::mixRecord, state)
        .Field("loopHandleA", &RoomAmbienceMix::loopHandleA, state)
        .Field("loopHandleB", &RoomAmbienceMix::loopHandleB, state)
        .Field("loopHandleC", &RoomAmbienceMix::loopHandleC, state)
        .Field("loopFlag", &RoomAmbienceMix::loopFlag, state)
        .Field("roomView", &RoomAmbienceMix::roomView, state)
        .Field("loopHandleThird", &RoomAmbienceMix::loopHandleThird, state)
        .Method("OnBeginHook", &RoomAmbienceMix::OnBeginHook, slot)
        .Method("OnUpdateHook", &RoomAmbienceMix::OnUpdateHook, slot)
        .Method("OnMixHook", &RoomAmbienceMix::OnMixHook, slot);
    // The class adds no members of its own; registering it makes the type known under its name.
    XentraClassBuilder<RoomContentLink, ContentLinkedBehaviour>(image, "", "RoomContentLink");
}
} // namespace Game
