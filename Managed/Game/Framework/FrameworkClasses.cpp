#include "Managed/Game/Framework/FrameworkClasses.h"

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"

namespace Game
{
void RegisterFrameworkClasses(XentraImage* image)
{
    RegisterModularBehaviourClasses(image);
    RegisterGameRootClasses(image);
    RegisterTouchInputClasses(image);
}
} // namespace Game
