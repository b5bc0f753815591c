/*
 * Passes one image through the registration functions of the corridor's modules, one after
 * another, and keeps no state of its own.
 */
#include "Managed/Game/Shared/CorridorClasses.h"

#include "Managed/Game/Levels/ArrivalContent.h"
#include "Managed/Game/Levels/CameraArrivalContent.h"
#include "Managed/Game/Levels/RailZoneMix.h"
#include "Managed/Game/Levels/EntranceDoor.h"
#include "Managed/Game/Levels/LevelContentVariant.h"
#include "Managed/Game/Levels/SettingsTables.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Paths/PathKeyTable.h"
#include "Managed/Game/Paths/PathRanges.h"
#include "Managed/Game/Paths/PathRowSpawner.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/Game/Paths/Rails.h"
#include "Managed/Game/Paths/SplineMeshBender.h"
#include "Managed/Game/Props/CuckooClock.h"
#include "Managed/Game/Props/PeekingCreatures.h"
#include "Managed/Game/Props/SmallComponents.h"
#include "Managed/Game/Props/SmallMotion.h"
#include "Managed/Game/Shared/ErrorReporter.h"
#include "Managed/Game/Shared/LogConsole.h"
#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/Game/Shared/ScreenResolution.h"
#include "Managed/Game/Shared/SmallTypes.h"
#include "Managed/Game/Sound/NoteScale.h"
#include "Managed/Game/Sound/TransitionMusicMix.h"
#include "Managed/Game/Touch/ColliderTouchButton.h"
#include "Managed/Game/Touch/LevelDoorButton.h"
#include "Managed/Game/Touch/TouchAnimationTrigger.h"
#include "Managed/Game/Touch/TouchCatcher.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/Touch/TouchSlideMover.h"
#include "Managed/Game/Touch/TouchSpinner.h"
#include "Managed/Game/Touch/TouchToys.h"

namespace Game
{
// The order of the calls matters: a module whose classes serve as bases or field types for another
// has to come before it. A new module needs its include above and its call placed after those it
// builds on.
void RegisterCorridorClasses(XentraImage* image)
{
    RegisterSmallBehaviourClasses(image);
    RegisterSmallTypeClasses(image);
    RegisterScreenResolutionClasses(image);
    RegisterBezierPathClasses(image);
    RegisterPathKeyTableClasses(image);
    RegisterPathRangeClasses(image);
    RegisterPathRowSpawnerClasses(image);
    RegisterRailClasses(image);
    RegisterLevelContentVariantClasses(image);
    RegisterRailCameraClasses(image);
    RegisterArrivalContentClasses(image);
    RegisterCameraArrivalContentClasses(image);
    RegisterEntranceDoorClasses(image);
    RegisterTouchAnimationTriggerClasses(image);
    RegisterTouchDragControllerClasses(image);
    RegisterTouchCatcherClasses(image);
    RegisterTouchSlideMoverClasses(image);
    RegisterColliderTouchButtonClasses(image);
    RegisterLevelDoorButtonClasses(image);
    RegisterTouchToyClasses(image);
    // This function sits in the nested Corridors namespace, so the call has to be qualified,
    // unlike its neighbours.
    Corridors::RegisterCorridorTouchSpinnerClasses(image);
    RegisterPeekingCreatureClasses(image);
    RegisterCuckooClockClasses(image);
    RegisterSmallMotionClasses(image);
    RegisterSmallComponentClasses(image);
    RegisterNoteScaleClasses(image);
    RegisterSettingsTableClasses(image);
    RegisterTransitionMusicMixClasses(image);
    RegisterRailZoneMixClasses(image);
    RegisterSplineMeshBenderClasses(image);
    // ErrorReporter::Install looks up its handler by name in the registered class, so this call
    // has to run before the reporter is installed.
    RegisterErrorReporterClasses(image);
    // The console's handler delegate is likewise made from the method name "HandleLog", so
    // registration has to come before a console is enabled.
    RegisterLogConsoleClasses(image);
}
} // namespace Game
