#pragma once
// MarkerBehaviour: a modular behaviour without members of its own, the base
// of the creature box and the slime monster.

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace Game
{
class MarkerBehaviour : public ModularBehaviour
{
};

void RegisterMarkerBehaviourClasses(XentraImage* image);
} // namespace Game
