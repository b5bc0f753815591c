/*
 * Registers the animator-state script base and its sharing attribute with the runtime image it is
 * given. Registration hands the runtime the names and method pointers by which script classes and
 * the engine reach the C++ members.
 */
#include "Managed/VelmoEngine/StateMachineBehaviour.h"

#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
void RegisterStateMachineBehaviourClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    XentraClassBuilder<SharedBetweenAnimatorsAttribute, XentraAttributeObject>(image, ns, "SharedBetweenAnimatorsAttribute",
                                                                               kXentraTypeAttrPublic | kXentraTypeAttrSealed);
    // The class is abstract, so only a derived script class can be instantiated. The callbacks are
    // registered as virtual so that such a class can override some and inherit the empty bodies
    // for the rest.
    XentraClassBuilder<StateMachineBehaviour, ScriptableObject>(image, ns, "StateMachineBehaviour",
                                                                kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .VirtualMethod("OnStateEnter", &StateMachineBehaviour::OnStateEnter)
        .VirtualMethod("OnStateUpdate", &StateMachineBehaviour::OnStateUpdate)
        .VirtualMethod("OnStateExit", &StateMachineBehaviour::OnStateExit)
        .VirtualMethod("OnStateMove", &StateMachineBehaviour::OnStateMove)
        .VirtualMethod("OnStateIK", &StateMachineBehaviour::OnStateIK)
        .VirtualMethod("OnStateMachineEnter", &StateMachineBehaviour::OnStateMachineEnter)
        .VirtualMethod("OnStateMachineExit", &StateMachineBehaviour::OnStateMachineExit);
}
} // namespace VelmoEngine
