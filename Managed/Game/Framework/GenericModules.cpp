#include "Managed/Game/Framework/GenericModules.h"

namespace Game
{
const char* const kChildComponentsAnchorName = "Anchor";

void RegisterGenericModuleClasses(XentraImage* image)
{
    XentraClassBuilder<ExtendedBehaviourModule, BehaviourModule>(image, "", "ExtendedBehaviourModule")
        .Method("OnActivateHook", &ExtendedBehaviourModule::OnActivateHook, kModuleHookSlot)
        .Method("OnDeactivateHook", &ExtendedBehaviourModule::OnDeactivateHook, kModuleHookSlot)
        .Method("OnPauseHook", &ExtendedBehaviourModule::OnPauseHook, kModuleHookSlot)
        .Method("OnResumeHook", &ExtendedBehaviourModule::OnResumeHook, kModuleHookSlot)
        .Method("OnResetHook", &ExtendedBehaviourModule::OnResetHook, kModuleHookSlot);
}
} // namespace Game
