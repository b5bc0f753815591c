/*
 * Starts the player's view at the door that leads back to the level just left. When the level is
 * ready during play, it asks the loader for the previous level, finds the entrance whose door
 * targets it, and puts the rail camera on the path point nearest that door. The arrival mode, the
 * entrance's arrival and the loader's arrival vector follow from the same entrance. Without a
 * previous level or a fitting door, the view is left as it was.
 */
#include "Managed/Game/Levels/ArrivalContent.h"

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Levels/EntranceDoor.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Paths/PathKeyTable.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
// An entrance's door: the entrance door on the entrance's own object.
EntranceDoor* DoorOf(LevelEntrance* entrance)
{
    return VelmoEngine::Generic::GetComponent<EntranceDoor>(static_cast<VelmoEngine::Component*>(entrance));
}
} // namespace

// Mode 3 stands for a random pick between 1 and 2; other values pass through unchanged. Each call
// draws anew, so a caller that needs the result twice has to keep it.
int32_t ArrivalModeOf(int32_t entranceMode)
{
    if (entranceMode != 3)
        return entranceMode;
    return VelmoEngine::Random::RangeInt(0, 2) != 0 ? 2 : 1;
}

// An exact match returns at once, while a same-scene match is only remembered. If the first door
// leads to another record with the same buildIndex and the third to the record itself, the third
// wins.
LevelEntrance* RailEntranceLeadingTo(LevelRecord* level, XentraArrayRef<LevelEntrance*> entrances)
{
    // The door naming the record itself first; then one leading to the same
    // scene, as a room that carries its own record of itself was left by it.
    LevelEntrance* sameScene = nullptr;
    // A null array skips the loop and gives null, as an empty one does.
    for (uint32_t i = 0; entrances && i < entrances.Length(); ++i)
    {
        LevelEntrance* entrance = entrances.At(static_cast<int32_t>(i));
        if (!Object::op_Implicit(entrance))
            continue;
        EntranceDoor* door = DoorOf(entrance);
        if (!Object::op_Implicit(door) || !Object::op_Implicit(door->targetLevel))
            continue;
        if (Object::op_Equality(door->targetLevel, level))
            return entrance;
        // Keeps the first same-scene door; level is checked before its buildIndex is read.
        if (!sameScene && Object::op_Implicit(level) && door->targetLevel->buildIndex == level->buildIndex)
            sameScene = entrance;
    }
    return sameScene;
}

// The view goes to the path, not to the given place: the same path parameter sets both the
// position and the facing read from the key table, so the two agree. All three objects are
// required.
void PlaceRailViewNear(RailCamera* view, BezierPath* path, PathKeyTable* keyTable, VelmoEngine::Vector3 at)
{
    if (!Object::op_Implicit(view) || !Object::op_Implicit(path) || !Object::op_Implicit(keyTable))
        RaiseNullReference();
    const PathPoint nearest = path->GetNearestPoint(16, at);
    const VelmoEngine::Quaternion facing = VelmoEngine::Quaternion::LookRotationForward(keyTable->Evaluate(nearest.parameter));
    view->SetPose(nearest.parameter, nearest.position, facing);
}

void PlaceRailViewAtArrivalEntrance(RailCamera* view, BezierPath* path, PathKeyTable* keyTable, XentraArrayRef<LevelEntrance*> entrances)
{
    LevelRecord* previous = LevelLoader::GetPreviousLevel();
    if (!Object::op_Implicit(previous))
        return;
    LevelEntrance* entrance = RailEntranceLeadingTo(previous, entrances);
    // A plain pointer check will do, as the search returns either null or an entrance it has
    // already tested.
    if (!entrance)
        return;
    // The door exists here, because the search skips entrances without one.
    const VelmoEngine::Vector3 at = VelmoEngine::Transform::Of(DoorOf(entrance))->get_position();
    PlaceRailViewNear(view, path, keyTable, at);
    // Kept in a variable so that the view and the log get the same draw.
    const int32_t mode = ArrivalModeOf(entrance->direction);
    view->SetArrivalMode(mode);
    entrance->Arrive(0.5f);
    // The loader is optional at this point, and it receives the door's own position, not the
    // nearest path point.
    if (LevelLoader* loader = SingletonGetInstance<LevelLoader>(); Object::op_Implicit(loader))
        loader->SetArrivalVector(at);
    VelmoEngine::Debug::Log(("ArrivalContent: placed at the door back to " + NameOf(previous) + ", arrival mode " + std::to_string(mode)).c_str(),
                            view);
}

void ArrivalContent::OnLevelReady()
{
    LevelContentVariant::OnLevelReady();
    PlaceCharacter();
}

// Works on the content held by the world root, not on this object's own fields. A missing root, or
// content of another kind, raises.
void ArrivalContent::PlaceCharacter()
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root)
        RaiseNullReference();
    auto* content = VelmoEngine::Generic::As<LevelContentVariant>(root->levelContent);
    if (!content)
        RaiseNullReference();
    // A view controller that is not a rail camera raises only once a fitting door is found; before
    // that the view is not touched.
    PlaceRailViewAtArrivalEntrance(VelmoEngine::Generic::As<RailCamera>(content->viewController), content->path, content->keyTable,
                                   content->entrances);
}

void RegisterArrivalContentClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // OnLevelReady is registered as virtual because it overrides the base's method; PlaceCharacter
    // is an ordinary one.
    XentraClassBuilder<ArrivalContent, LevelContentVariant>(image, "", "ArrivalContent")
        .Method("OnLevelReady", &ArrivalContent::OnLevelReady, slot)
        .Method("PlaceCharacter", &ArrivalContent::PlaceCharacter);
}
} // namespace Game
