#include "Managed/VelmoEngine/CoreApiClasses.h"

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

void RegisterManagedCoreApiClasses(XentraImage* image)
{
    VelmoEngine::RegisterDebugClasses(image);
    VelmoEngine::RegisterTimeAndScreenClasses(image);
    VelmoEngine::RegisterTransformClasses(image);
}
