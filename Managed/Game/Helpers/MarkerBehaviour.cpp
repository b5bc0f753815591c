/*
 * Registers MarkerBehaviour as a ModularBehaviour subclass, with no fields or methods.
 */
#include "Managed/Game/Helpers/MarkerBehaviour.h"

namespace Game
{
void RegisterMarkerBehaviourClasses(XentraImage* image) { XentraClassBuilder<MarkerBehaviour, ModularBehaviour>(image, "", "MarkerBehaviour"); }
} // namespace Game
