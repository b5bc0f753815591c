/*
 * Gathers the registration of the shared gameplay helpers into one call, which hands the same
 * image to each helper group's register function.
 */
#include "Managed/Game/Helpers/HelperClasses.h"

#include "Managed/Game/Helpers/AudioClipSets.h"
#include "Managed/Game/Helpers/CharacterGrab.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/FlagSaveAccess.h"
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/Helpers/MarkerBehaviour.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
#include "Managed/Game/Helpers/QualityTierSettings.h"
#include "Managed/Game/Helpers/SimplexNoise.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/Helpers/TrailPools.h"
#include "Managed/Game/Helpers/TransformHelpers.h"

namespace Game
{
// Builds no class itself: a helper group with a register function of its own reaches the image
// through this function only if its call is listed here. The calls run in the order written.
void RegisterHelperClasses(XentraImage* image)
{
    RegisterCurveTypeClasses(image);
    RegisterTransformUtilClasses(image);
    RegisterSimplexNoiseClasses(image);
    RegisterFlagSaveAccessClasses(image);
    RegisterAudioClipSetClasses(image);
    RegisterTrailPoolClasses(image);
    RegisterTouchDragClasses(image);
    RegisterCharacterGrabClasses(image);
    RegisterLevelLinkClasses(image);
    RegisterMarkerBehaviourClasses(image);
    RegisterRoomTrackerClasses(image);
    RegisterQualityTierClasses(image);
}
} // namespace Game
