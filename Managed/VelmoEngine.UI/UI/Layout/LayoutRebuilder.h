#pragma once
// A change of layout input queues one rebuild of its layout root: the
// topmost rect reached through parents that each carry an active layout
// group. The rebuild walks the root's subtree: sizes bottom-up, then rects
// top-down, the horizontal axis first, then the vertical.

#include <cstdint>

#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Platform/Xentra/XentraObject.h"

namespace VelmoEngine
{
namespace UI
{
class LayoutRebuilder : public XentraObject, public ICanvasElement
{
public:
    RectTransform* m_ToRebuild = nullptr;
    int32_t m_CachedHashFromTransform = 0;

    typedef void (*ComponentAction)(Component* component);

    static void MarkLayoutForRebuild(RectTransform* rect);
    static void ForceRebuildLayoutImmediate(RectTransform* layoutRoot);

    void Initialize(RectTransform* controller);
    void Clear();

    void Rebuild(CanvasUpdate executing) override;
    Transform* get_transform() override;
    void LayoutComplete() override;
    void GraphicUpdateComplete() override {}
    bool IsDestroyed() override;

    int32_t GetHashCode() { return m_CachedHashFromTransform; }
    bool Equals(XentraObject* other);
    XentraString* ToString();

    static StackObjectPool<LayoutRebuilder>* Rebuilders();

    // The steps.
    static void MarkLayoutRootForRebuild(RectTransform* controller);
    static bool ValidController(RectTransform* layoutRoot, XentraListRef<Component*> comps);
    static void ReapplyDrivenProperties(RectTransform* driven);
    static void StripDisabledBehavioursFromList(XentraListRef<Component*> components);
    static void PerformLayoutCalculation(RectTransform* rect, ComponentAction action);
    static void PerformLayoutControl(RectTransform* rect, ComponentAction action);
};

void RegisterLayoutRebuilderClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
