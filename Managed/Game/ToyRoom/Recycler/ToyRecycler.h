#pragma once
// The toy recycler's limit on the toys in play at once: 30, or 15 on weak
// devices (the room content lowers it when the room begins).

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace Game
{
class ToyRecycler : public ModularBehaviour
{
public:
    static int32_t maxToys;
};

void RegisterToyRecyclerClasses(XentraImage* image);
} // namespace Game
