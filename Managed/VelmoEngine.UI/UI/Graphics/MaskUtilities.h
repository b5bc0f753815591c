#pragma once
// The hierarchy searches the masks and the maskable graphics share, and the
// destruction of engine objects that suits play mode or the editor.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Component;
class Object;
class Transform;

namespace UI
{
class IClippable;
class RectMask2D;

class MaskUtilities : public XentraObject
{
public:
    // Every maskable (clippable) component below the mask's object, the
    // object's own excluded, recomputes its masking (clipping).
    static void NotifyStencilStateChanged(Component* mask);
    static void NotifyRectMaskStateChanged(Component* mask);
    // The nearest canvas overriding sorting, else the outermost; null without one.
    static Transform* FindRootSortOverrideCanvas(Transform* start);
    // The enabled masks above the transform, up to and with stop-after.
    static int32_t GetStencilDepth(Transform* transform, Transform* stopAfter);
    static bool IsDescendantOrSelf(Transform* father, Transform* child);
    static RectMask2D* GetRectMaskForClippable(XentraObject* clippable);
    // Outermost first, the mask itself last when active.
    static void GetRectMasksForClip(RectMask2D* clipper, XentraListRef<RectMask2D*> masks);
};

class DestroyUtility : public XentraObject
{
public:
    static void Destroy(Object* obj);
    static void DestroyImmediate(Object* obj);
};

void RegisterMaskUtilityClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
