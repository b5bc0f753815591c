#include "Managed/Game/CreatureRoom/CreatureRoomClasses.h"

#include "Managed/Game/CreatureRoom/BeatPatternMachine.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/CreatureRoom/CreatureBones.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/CreatureTouch.h"
#include "Managed/Game/CreatureRoom/DraggablePart.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/CreatureRoom/OpenParts.h"
#include "Managed/Game/CreatureRoom/PullParts.h"
#include "Managed/Game/CreatureRoom/RevealParts.h"
#include "Managed/Game/CreatureRoom/RoomMusic.h"
#include "Managed/Game/CreatureRoom/RoomServices.h"
#include "Managed/Game/Effects/NoteColliders.h"
#include "Managed/Game/Effects/PathPlacing.h"
#include "Managed/Game/Effects/PoseTools.h"
#include "Managed/Game/Effects/SplinePoolSpawner.h"
#include "Managed/Game/Effects/SquashSequencer.h"
#include "Managed/Game/Effects/TurningToys.h"

namespace Game
{
// The creature and its modules refer to each other, and so do the
// animator and the parts: the classes come first, the fields that close
// the circles after.
void RegisterCreatureRoomClasses(XentraImage* image)
{
    RegisterCreatureMusicAssetClasses(image);
    RegisterGrabbableCreatureClasses(image);
    RegisterCreatureBoneClasses(image);
    RegisterCreatureAnimatorClasses(image);
    RegisterDraggablePartClasses(image);
    RegisterPullPartClasses(image);
    RegisterRevealPartClasses(image);
    RegisterOpenPartClasses(image);
    RegisterRoomServiceClasses(image);
    RegisterCreatureTouchClasses(image);
    RegisterCreatureModuleClasses(image);
    RegisterGrabbableCreatureFields();
    RegisterRoomMusicClasses(image);
    RegisterBeatPatternMachineClasses(image);
    RegisterCreatureRoomContentClasses(image);
    RegisterCreatureAnimatorFields();
    // The room's toys (the wobble reads the elevator's crank dial).
    RegisterTurningToyClasses(image);
    RegisterNoteColliderClasses(image);
    RegisterSquashSequencerClasses(image);
    RegisterPathPlacingClasses(image);
    RegisterPoseToolClasses(image);
    RegisterSplinePoolSpawnerClasses(image);
}
} // namespace Game
