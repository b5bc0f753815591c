#pragma once
// The base of every UI component: the engine's UI messages as overridable
// operations that do nothing here, and the two queries the whole library
// asks (active and enabled; destroyed).

#include "Managed/VelmoEngine/MonoBehaviour.h"

class XentraImage;

namespace VelmoEngine
{
namespace EventSystems
{
class UIBehaviour : public MonoBehaviour
{
public:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Enabled, on an object active in the hierarchy.
    virtual bool IsActive();
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}
    // The native object is gone (engine equality with null).
    virtual bool IsDestroyed();
};

// The thirteen operations in slot order, as virtual methods of the class.
void RegisterUIBehaviourClass(XentraImage* image);
} // namespace EventSystems
} // namespace VelmoEngine
