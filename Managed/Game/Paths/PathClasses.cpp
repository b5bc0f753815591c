/*
 * Registers the path, rail, level content, camera, door and touch trigger classes by handing the
 * same image to each group's routine in turn.
 */
#include "Managed/Game/Paths/PathClasses.h"

#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Paths/PathKeyTable.h"
#include "Managed/Game/Levels/EntranceDoor.h"
#include "Managed/Game/Levels/LevelContentVariant.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/Game/Paths/Rails.h"
#include "Managed/Game/Touch/TouchAnimationTrigger.h"

namespace Game
{
void RegisterPathClasses(XentraImage* image)
{
    RegisterBezierPathClasses(image);
    // The key table has a path field, so the path classes go in first.
    RegisterPathKeyTableClasses(image);
    RegisterRailClasses(image);
    RegisterLevelContentVariantClasses(image);
    RegisterRailCameraClasses(image);
    RegisterEntranceDoorClasses(image);
    RegisterTouchAnimationTriggerClasses(image);
}
} // namespace Game
