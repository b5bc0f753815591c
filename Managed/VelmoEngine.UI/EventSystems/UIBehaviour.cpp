/*
 * Answers the two base queries by asking the engine, and publishes the class to the Xentra runtime
 * as an abstract type whose operations subclasses override by name.
 */
#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"

#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
namespace EventSystems
{
// Asked afresh on each call; nothing is cached here.
bool UIBehaviour::IsActive() { return get_isActiveAndEnabled(); }

// Uses the engine's equality, not a pointer test: it can hold while this pointer is still valid.
bool UIBehaviour::IsDestroyed() { return Object::op_Equality(this, nullptr); }

void RegisterUIBehaviourClass(XentraImage* image)
{
    // The chain follows the declaration order of the class, which is the slot order; a new
    // operation must take the same place in both.
    XentraClassBuilder<UIBehaviour, MonoBehaviour>(image, "VelmoEngine.EventSystems", "UIBehaviour",
                                                   kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .VirtualMethod("Awake", &UIBehaviour::Awake)
        .VirtualMethod("OnEnable", &UIBehaviour::OnEnable)
        .VirtualMethod("Start", &UIBehaviour::Start)
        .VirtualMethod("OnDisable", &UIBehaviour::OnDisable)
        .VirtualMethod("OnDestroy", &UIBehaviour::OnDestroy)
        .VirtualMethod("IsActive", &UIBehaviour::IsActive)
        .VirtualMethod("OnRectTransformDimensionsChange", &UIBehaviour::OnRectTransformDimensionsChange)
        .VirtualMethod("OnBeforeTransformParentChanged", &UIBehaviour::OnBeforeTransformParentChanged)
        .VirtualMethod("OnTransformParentChanged", &UIBehaviour::OnTransformParentChanged)
        .VirtualMethod("OnDidApplyAnimationProperties", &UIBehaviour::OnDidApplyAnimationProperties)
        .VirtualMethod("OnCanvasGroupChanged", &UIBehaviour::OnCanvasGroupChanged)
        .VirtualMethod("OnCanvasHierarchyChanged", &UIBehaviour::OnCanvasHierarchyChanged)
        .VirtualMethod("IsDestroyed", &UIBehaviour::IsDestroyed);
}
} // namespace EventSystems
} // namespace VelmoEngine
