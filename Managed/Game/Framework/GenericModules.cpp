#include "Managed/Game/Framework/GenericModules.h"

namespace Game
{
const char* const kChildComponentsAnchorName = "Anchor";

void RegisterGenericModuleClasses(XentraImage* image)
{
    XentraClassBuilder<ActivityModule, BehaviourModule>(image, "", "ActivityModule")
        .Method("OnTouchBegan", &ActivityModule::OnTouchBegan, kModuleHookSlot)
        .Method("OnTouchMoved", &ActivityModule::OnTouchMoved, kModuleHookSlot)
        .Method("OnTouchEnded", &ActivityModule::OnTouchEnded, kModuleHookSlot)
        .Method("OnActivityEnded", &ActivityModule::OnActivityEnded, kModuleHookSlot)
        .Method("OnActivityBroadcast", &ActivityModule::OnActivityBroadcast, kModuleHookSlot);
}
} // namespace Game
