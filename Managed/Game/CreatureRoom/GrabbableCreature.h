#pragma once
// The creature the child wakes by tapping and then handles. Its work lives
// in its modules, made when it initialises: the bone table first.

#include "Managed/Game/Framework/Followers.h"

namespace Game
{
class CreatureBoneTable;

class GrabbableCreature : public PlainModularBehaviour
{
public:
    CreatureBoneTable* bones = nullptr;

    void OnInitHook() override;
};

// The class first, its module fields once the module classes exist (they
// cache the creature, so they come after it).
void RegisterGrabbableCreatureClasses(XentraImage* image);
void RegisterGrabbableCreatureFields();
} // namespace Game
