#include "Managed/Game/ActivityRoom/ActivityToyClasses.h"

#include "Managed/Game/ActivityRoom/PlacementHelpers.h"
#include "Managed/Game/ActivityRoom/RelayBehaviours.h"
#include "Managed/Game/ActivityRoom/SmallToys.h"

namespace Game
{
void RegisterActivityToyClasses(XentraImage* image)
{
    RegisterSmallToyClasses(image);
    RegisterPlacementHelperClasses(image);
    RegisterRelayBehaviourClasses(image);
}
} // namespace Game
