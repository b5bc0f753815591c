/*
 * Runs the six class registrations of the level's managed types one after another, handing the
 * same image to each, so that a single call adds them all; it holds no state of its own.
 */
#include "Managed/Game/TargetTouch/TargetTouchClasses.h"

#include "Managed/Game/Props/BlobMask.h"
#include "Managed/Game/Props/RoomSnapshot.h"
#include "Managed/Game/TargetTouch/CelebrationProp.h"
#include "Managed/Game/TargetTouch/InstrumentRoomController.h"
#include "Managed/Game/TargetTouch/LookAroundHead.h"
#include "Managed/Game/TargetTouch/TargetTouchLevelContent.h"

namespace Game
{
void RegisterTargetTouchClasses(XentraImage* image)
{
    RegisterCelebrationPropClasses(image);
    RegisterLookAroundHeadClasses(image);
    RegisterTargetTouchLevelClasses(image);
    RegisterInstrumentRoomClasses(image);
    RegisterBlobMaskClasses(image);
    RegisterRoomSnapshotClasses(image);
}
} // namespace Game
