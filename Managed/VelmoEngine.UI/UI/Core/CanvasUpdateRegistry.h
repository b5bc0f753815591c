#pragma once
// The rebuild loop: elements queue for layout or graphic rebuild, and once
// per rendered frame the registry runs the layout queue (sorted nearest the
// root first) through the three layout stages, the clippers, then the
// graphic queue through the two render stages. Dirtying only queues.

#include <cstdint>

#include "Managed/VelmoEngine.UI/UI/Core/IndexedSet.h"
#include "Platform/Xentra/XentraObject.h"

namespace VelmoEngine
{
class Transform;

namespace UI
{
enum class CanvasUpdate : int32_t
{
    Prelayout = 0,
    Layout = 1,
    PostLayout = 2,
    PreRender = 3,
    LatePreRender = 4,
    MaxUpdateValue = 5
};

// What can be queued for rebuild.
class ICanvasElement
{
public:
    virtual void Rebuild(CanvasUpdate executing) = 0;
    virtual Transform* get_transform() = 0;
    virtual void LayoutComplete() = 0;
    virtual void GraphicUpdateComplete() = 0;
    virtual bool IsDestroyed() = 0;

protected:
    ~ICanvasElement() = default;
};

class CanvasUpdateRegistry : public XentraObject
{
public:
    bool m_PerformingLayoutUpdate = false;
    bool m_PerformingGraphicUpdate = false;
    IndexedSet<XentraObject>* m_LayoutRebuildQueue = nullptr;
    IndexedSet<XentraObject>* m_GraphicRebuildQueue = nullptr;

    // The singleton, made on first use; it lives for the run.
    static CanvasUpdateRegistry* get_instance();

    // The element is a managed object implementing ICanvasElement.
    static void RegisterCanvasElementForLayoutRebuild(XentraObject* element);
    static bool TryRegisterCanvasElementForLayoutRebuild(XentraObject* element);
    static void RegisterCanvasElementForGraphicRebuild(XentraObject* element);
    static bool TryRegisterCanvasElementForGraphicRebuild(XentraObject* element);
    static void UnRegisterCanvasElementForRebuild(XentraObject* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();

    // The pass, run when the canvases are about to render.
    void PerformUpdate();
    // The pass on the singleton, as the canvases' will-render handler.
    static void PerformUpdateOnInstance();
    // Graphics rebuilt by every pass since start-up (an inspection count,
    // not part of the managed class).
    static int64_t GraphicsRebuiltCount();

    static int32_t ParentCount(Transform* child);
    static int32_t SortLayoutList(XentraObject* x, XentraObject* y);

    bool InternalRegisterCanvasElementForLayoutRebuild(XentraObject* element);
    bool InternalRegisterCanvasElementForGraphicRebuild(XentraObject* element);
    void InternalUnRegisterCanvasElementForLayoutRebuild(XentraObject* element);
    void InternalUnRegisterCanvasElementForGraphicRebuild(XentraObject* element);

private:
    void CleanInvalidItems();
    static bool ObjectValidForUpdate(XentraObject* element);
    void RunStage(IndexedSet<XentraObject>* queue, CanvasUpdate stage);
    static void CompleteAll(IndexedSet<XentraObject>* queue, bool layout);

    static CanvasUpdateRegistry* s_Instance;
};

// The element as an ICanvasElement; raises System.InvalidCastException when
// its class does not implement the interface.
ICanvasElement* CanvasElementOf(XentraObject* element);

void RegisterCanvasUpdateClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
