/*
 * Calls the registration functions of the room's small toys, placement and relay helpers, stacking
 * items and focus behaviours in a fixed order, handing the same image to each; it holds no state
 * and checks no result.
 */
#include "Managed/Game/ActivityRoom/ActivityToyClasses.h"

#include "Managed/Game/ActivityRoom/ColourCourier.h"
#include "Managed/Game/ActivityRoom/Contraption.h"
#include "Managed/Game/ActivityRoom/PlacementHelpers.h"
#include "Managed/Game/ActivityRoom/RelayBehaviours.h"
#include "Managed/Game/ActivityRoom/SmallToys.h"
#include "Managed/Game/ActivityRoom/StackingItems.h"
#include "Managed/Game/ActivityRoom/TouchFocusBehaviours.h"
#include "Managed/Game/Helpers/FocusAndLook.h"

namespace Game
{
void RegisterActivityToyClasses(XentraImage* image)
{
    RegisterSmallToyClasses(image);
    RegisterPlacementHelperClasses(image);
    RegisterRelayBehaviourClasses(image);
    RegisterStackingItemClasses(image);
    RegisterColourCourierClasses(image);
    RegisterContraptionClasses(image);
    RegisterFocusAndLookClasses(image);
    RegisterTouchFocusClasses(image);
}
} // namespace Game
