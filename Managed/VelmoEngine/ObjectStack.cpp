/*
 * Registers ObjectStack as a subclass of the runtime's stack, with no members added.
 */
#include "Managed/VelmoEngine/ObjectStack.h"

#include "Platform/Xentra/XentraRegistration.h"

void RegisterManagedObjectStackClass(XentraImage* image)
{
    XentraClassBuilder<VelmoEngineInternal::ObjectStack, XentraStack>(image, "VelmoEngineInternal", "ObjectStack");
}
