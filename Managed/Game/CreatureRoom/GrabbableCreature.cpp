#include "Managed/Game/CreatureRoom/GrabbableCreature.h"

#include "Managed/Game/CreatureRoom/CreatureBones.h"

namespace Game
{
void GrabbableCreature::OnInitHook()
{
    PlainModularBehaviour::OnInitHook();
    GetOrAddModule(bones);
}

void RegisterGrabbableCreatureClasses(XentraImage* image)
{
    XentraClassBuilder<GrabbableCreature, PlainModularBehaviour>(image, "", "GrabbableCreature")
        .Method("OnInitHook", &GrabbableCreature::OnInitHook, kXentraMethodPublic | kXentraMethodVirtual);
}

void RegisterGrabbableCreatureFields()
{
    XentraClassBuilder<GrabbableCreature, PlainModularBehaviour>(XentraClassBinding<GrabbableCreature>::klass)
        .Field("bones", &GrabbableCreature::bones);
}
} // namespace Game
