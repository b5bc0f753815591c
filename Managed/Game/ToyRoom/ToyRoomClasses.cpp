/*
 * Runs the toy room's class registrations against one image, in an order that lets classes refer
 * to each other. Slime monsters, the slime manager and tentacles go through two passes, class
 * first and fields later, while the rest register in a single call placed after what they depend
 * on. A new class belongs after its base and after the classes its fields name.
 */
#include "Managed/Game/ToyRoom/ToyRoomClasses.h"

#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/Game/ToyRoom/LevelSnapshot.h"
#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeGaze.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMarkers.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModel.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/Slimes/Tentacle.h"
#include "Managed/Game/ToyRoom/Slimes/TouchPlanePoints.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/ToyRoomSmallClasses.h"
#include "Managed/Game/ToyRoom/Toys/DragHandler2D.h"
#include "Managed/Game/ToyRoom/Toys/RocketToy.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/Game/ToyRoom/Vacuum/TargetSets.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumPuppet.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"

namespace Game
{
void RegisterToyRoomClasses(XentraImage* image)
{
    // The slimes and toys name each other's classes in their fields: the
    // slimes' classes stand first, their fields follow once every class
    // they name does.
    DeclareVacuumClasses(image);
    DeclareSlimeMonsterClasses(image);
    DeclareSlimeManagerClasses(image);
    // Tentacle has a Toy field, and Toy is registered only two calls further on, so its fields
    // cannot be added yet.
    DeclareTentacleClasses(image);
    RegisterToyTuningClasses(image);
    RegisterToyClasses(image);
    RegisterRocketToyClasses(image);
    RegisterDragHandler2DClasses(image);
    RegisterToyRecyclerClasses(image);
    // Stands before the audio classes because FoundSoundTrigger has a CreatureBox field.
    RegisterCreatureBoxClasses(image);
    RegisterVacuumToyClasses(image);
    RegisterToyRoomAudioClasses(image);
    RegisterSlimeModuleClasses(image);
    RegisterSlimeGazeClasses(image);
    RegisterSlimeModelClasses(image);
    // The second pass takes no image, as it completes classes declared above; moving any of these
    // three calls ahead of its declaration would leave it nothing to fill.
    RegisterSlimeMonsterFields();
    RegisterSlimeManagerFields();
    RegisterTentacleFields();
    RegisterLevelSnapshotClasses(image);
    RegisterToyRoomContentClasses(image);
    RegisterToyRoomSmallClasses(image);
    RegisterTargetSetClasses(image);
    RegisterVacuumPuppetClasses(image);
    RegisterSlimeMarkerClasses(image);
    // Its fields name no other toy room class, so nothing above has to precede it.
    RegisterTouchPlanePointsClasses(image);
}
} // namespace Game
