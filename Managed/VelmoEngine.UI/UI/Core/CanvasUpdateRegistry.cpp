/*
 * Collects elements that need layout or graphic work in two duplicate-free queues and drains both
 * in one pass when the canvases are about to render. The first get_instance call builds the
 * registry and subscribes PerformUpdate, so a registration is enough to start the cycle. Each
 * queue has a flag that is up while it is walked: removals are then refused with a logged error,
 * as are graphic additions, whereas layout additions join the running walk. An element that raises
 * in Rebuild or in its completion is logged and the others go on.
 */
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"

#include <string>

#include "Managed/VelmoEngine.UI/UI/Core/ClipperRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
CanvasUpdateRegistry* CanvasUpdateRegistry::s_Instance = nullptr;

ICanvasElement* CanvasElementOf(XentraObject* element)
{
    ICanvasElement* face = InterfaceOf<ICanvasElement>(element);
    if (!face)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, "Specified cast is not valid."));
    return face;
}

CanvasUpdateRegistry* CanvasUpdateRegistry::get_instance()
{
    if (s_Instance == nullptr)
    {
        CanvasUpdateRegistry* made = xentra_new<CanvasUpdateRegistry>();
        if (!made)
            xentra_raise_out_of_memory();
        made->m_LayoutRebuildQueue = IndexedSet<XentraObject>::New();
        made->m_GraphicRebuildQueue = IndexedSet<XentraObject>::New();
        s_Instance = made;
        // For the rest of the run.
        const XentraMethod* perform = XentraClassOf<CanvasUpdateRegistry>::Get()->FindMethod("PerformUpdate", 0);
        // The handler is found by name and parameter count, so the name given to PerformUpdate in
        // RegisterCanvasUpdateClasses has to match the lookup above.
        XentraDelegate* handler = xentra_delegate_new(XentraClassOf<Canvas::WillRenderCanvases>::Get(), made, perform);
        Canvas::add_willRenderCanvases(static_cast<Canvas::WillRenderCanvases*>(handler));
    }
    return s_Instance;
}

void CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(XentraObject* element)
{
    get_instance()->InternalRegisterCanvasElementForLayoutRebuild(element);
}

bool CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(XentraObject* element)
{
    return get_instance()->InternalRegisterCanvasElementForLayoutRebuild(element);
}

void CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(XentraObject* element)
{
    get_instance()->InternalRegisterCanvasElementForGraphicRebuild(element);
}

bool CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(XentraObject* element)
{
    return get_instance()->InternalRegisterCanvasElementForGraphicRebuild(element);
}

// The two halves decide separately: during the layout stages the layout half logs and leaves its
// queue alone, while the graphic half still completes the element and takes it out.
void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(XentraObject* element)
{
    CanvasUpdateRegistry* registry = get_instance();
    registry->InternalUnRegisterCanvasElementForLayoutRebuild(element);
    registry->InternalUnRegisterCanvasElementForGraphicRebuild(element);
}

bool CanvasUpdateRegistry::IsRebuildingLayout() { return get_instance()->m_PerformingLayoutUpdate; }

bool CanvasUpdateRegistry::IsRebuildingGraphics() { return get_instance()->m_PerformingGraphicUpdate; }

// Does not test m_PerformingLayoutUpdate: an element queued from inside a layout rebuild goes
// behind the sorted ones and runs from the current stage on. Added during Layout (1), it gets
// Layout and PostLayout but not Prelayout. False means already queued; null raises in Contains.
bool CanvasUpdateRegistry::InternalRegisterCanvasElementForLayoutRebuild(XentraObject* element)
{
    if (m_LayoutRebuildQueue->Contains(element))
        return false;
    return m_LayoutRebuildQueue->AddUnique(element);
}

bool CanvasUpdateRegistry::InternalRegisterCanvasElementForGraphicRebuild(XentraObject* element)
{
    // The void Register variant drops the false returned here, so its callers learn of the refusal
    // from the log alone.
    if (m_PerformingGraphicUpdate)
    {
        const std::string text = "Trying to add " + ObjectText(element) +
                                 " for graphic rebuild while we are already inside a graphic rebuild loop. This is not supported.";
        Debug::LogError(text.c_str());
        return false;
    }
    return m_GraphicRebuildQueue->AddUnique(element);
}

namespace
{
void LogRefusedRemoval(XentraObject* element)
{
    const std::string text = "Trying to remove " + ObjectText(element) +
                             " from rebuild list while we are already inside a rebuild loop. This is not supported.";
    Debug::LogError(text.c_str());
}
} // namespace

void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForLayoutRebuild(XentraObject* element)
{
    if (m_PerformingLayoutUpdate)
    {
        LogRefusedRemoval(element);
        return;
    }
    // Called whether or not the element is queued, since Remove just returns false for an absent
    // one. If LayoutComplete raises, the element stays in the queue.
    CanvasElementOf(element)->LayoutComplete();
    m_LayoutRebuildQueue->Remove(element);
}

void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForGraphicRebuild(XentraObject* element)
{
    if (m_PerformingGraphicUpdate)
    {
        LogRefusedRemoval(element);
        return;
    }
    CanvasElementOf(element)->GraphicUpdateComplete();
    m_GraphicRebuildQueue->Remove(element);
}

bool CanvasUpdateRegistry::ObjectValidForUpdate(XentraObject* element)
{
    if (element == nullptr)
        return false;
    // Engine objects are compared with null through their own operator, not by pointer; other
    // elements have just the pointer test above.
    if (xentra_object_isinst(element, XentraClassOf<Object>::Get()))
        return Object::op_Inequality(static_cast<Object*>(element), nullptr);
    return true;
}

// The walk starts at the parent, so a root gives 0, its child 1 and its grandchild 2. A null
// transform counts as a root.
int32_t CanvasUpdateRegistry::ParentCount(Transform* child)
{
    if (child == nullptr)
        return 0;
    int32_t count = 0;
    for (Transform* parent = child->get_parent(); Object::op_Implicit(parent); parent = parent->get_parent())
        ++count;
    return count;
}

int32_t CanvasUpdateRegistry::SortLayoutList(XentraObject* x, XentraObject* y)
{
    // Negative puts x first: depth 1 against depth 3 gives 1 - 3 = -2, so the ancestor is rebuilt
    // before what lies below it. Equal depths give 0 and come in no set order.
    return ParentCount(CanvasElementOf(x)->get_transform()) - ParentCount(CanvasElementOf(y)->get_transform());
}

void CanvasUpdateRegistry::CleanInvalidItems()
{
    // Backwards, because RemoveAt fills the freed index with the last item. Removing index 1 of 4
    // moves item 3 there, which this walk has already tested.
    for (int32_t i = m_LayoutRebuildQueue->Count() - 1; i >= 0; --i)
    {
        XentraObject* item = m_LayoutRebuildQueue->Get(i);
        if (item == nullptr)
        {
            m_LayoutRebuildQueue->RemoveAt(i);
            continue;
        }
        ICanvasElement* element = CanvasElementOf(item);
        if (element->IsDestroyed())
        {
            m_LayoutRebuildQueue->RemoveAt(i);
            element->LayoutComplete();
        }
    }
    // Also done before the layout stages, so elements destroyed later in the pass are left to the
    // ObjectValidForUpdate test in RunStage.
    for (int32_t i = m_GraphicRebuildQueue->Count() - 1; i >= 0; --i)
    {
        XentraObject* item = m_GraphicRebuildQueue->Get(i);
        if (item == nullptr)
        {
            m_GraphicRebuildQueue->RemoveAt(i);
            continue;
        }
        ICanvasElement* element = CanvasElementOf(item);
        if (element->IsDestroyed())
        {
            m_GraphicRebuildQueue->RemoveAt(i);
            element->GraphicUpdateComplete();
        }
    }
}

namespace
{
// The context object of a failure's log line: an element whose rebuild
// destroyed it has no transform any more, and asking for it must not end
// the pass.
Transform* ContextOf(ICanvasElement* element)
{
    try
    {
        return element->get_transform();
    }
    catch (XentraManagedException& raised)
    {
        // This second failure is dropped; the first is still logged, with a null context.
        raised.Take();
        return nullptr;
    }
}
} // namespace

// Elements queued by a rebuild are appended and visited in the same stage:
// the count is read again on every step.
void CanvasUpdateRegistry::RunStage(IndexedSet<XentraObject>* queue, CanvasUpdate stage)
{
    for (int32_t j = 0; j < queue->Count(); ++j)
    {
        XentraObject* item = queue->Get(j);
        // Tested again at each stage, since an earlier rebuild may have destroyed the element. A
        // skipped element stays queued, and CompleteAll still calls it.
        if (!ObjectValidForUpdate(item))
            continue;
        ICanvasElement* element = CanvasElementOf(item);
        try
        {
            element->Rebuild(stage);
        }
        catch (XentraManagedException& raised)
        {
            XentraException* exception = raised.Take();
            Debug::LogExceptionContext(exception, ContextOf(element));
        }
    }
}

// A completion that raises is logged like a failing rebuild, and the rest
// still complete: the pass always ends with its flags down and its queues
// empty.
void CanvasUpdateRegistry::CompleteAll(IndexedSet<XentraObject>* queue, bool layout)
{
    // The caller's flag is still up here, so a removal asked for by a completion is refused and
    // cannot shift items under this loop.
    for (int32_t i = 0; i < queue->Count(); ++i)
    {
        ICanvasElement* element = CanvasElementOf(queue->Get(i));
        try
        {
            if (layout)
                element->LayoutComplete();
            else
                element->GraphicUpdateComplete();
        }
        catch (XentraManagedException& raised)
        {
            XentraException* exception = raised.Take();
            Debug::LogExceptionContext(exception, ContextOf(element));
        }
    }
}

namespace
{
int64_t s_GraphicsRebuilt = 0;
}

int64_t CanvasUpdateRegistry::GraphicsRebuiltCount() { return s_GraphicsRebuilt; }

void CanvasUpdateRegistry::PerformUpdate()
{
    UISystemProfilerApi::BeginSample(UISystemProfilerApi::SampleType::Layout);
    // Destroyed elements have to leave before the sort, which asks each queued element for its
    // transform. Both flags are still down, so completions called from here may register and
    // unregister.
    CleanInvalidItems();

    m_PerformingLayoutUpdate = true;
    m_LayoutRebuildQueue->Sort(&SortLayoutList);
    for (int32_t stage = 0; stage <= static_cast<int32_t>(CanvasUpdate::PostLayout); ++stage)
        RunStage(m_LayoutRebuildQueue, static_cast<CanvasUpdate>(stage));
    CompleteAll(m_LayoutRebuildQueue, true);
    m_LayoutRebuildQueue->Clear();
    m_PerformingLayoutUpdate = false;

    // Runs with both flags down, so graphics registered by the layout stages or by clipping are
    // accepted and rebuilt in this pass. If a clipper raises, the graphic queue is kept for the
    // next pass.
    ClipperRegistry::get_instance()->Cull();

    m_PerformingGraphicUpdate = true;
    // The count holds for the whole graphic part, as additions and removals are refused once the
    // flag is up. Each element counts once though it meets two stages: 5 queued graphics add 5.
    s_GraphicsRebuilt += m_GraphicRebuildQueue->Count();
    // Values 3 and 4; MaxUpdateValue (5) is the end mark and is not passed to Rebuild. A layout
    // registration made in these stages waits for the next pass.
    for (int32_t stage = static_cast<int32_t>(CanvasUpdate::PreRender); stage < static_cast<int32_t>(CanvasUpdate::MaxUpdateValue); ++stage)
        RunStage(m_GraphicRebuildQueue, static_cast<CanvasUpdate>(stage));
    CompleteAll(m_GraphicRebuildQueue, false);
    m_GraphicRebuildQueue->Clear();
    m_PerformingGraphicUpdate = false;
    UISystemProfilerApi::EndSample(UISystemProfilerApi::SampleType::Layout);
}

void CanvasUpdateRegistry::PerformUpdateOnInstance() { get_instance()->PerformUpdate(); }

void RegisterCanvasUpdateClasses(XentraImage* image)
{
    XentraClassBuilder<CanvasUpdate>(image, "VelmoEngine.UI", "CanvasUpdate")
        .Value("Prelayout", CanvasUpdate::Prelayout)
        .Value("Layout", CanvasUpdate::Layout)
        .Value("PostLayout", CanvasUpdate::PostLayout)
        .Value("PreRender", CanvasUpdate::PreRender)
        .Value("LatePreRender", CanvasUpdate::LatePreRender)
        .Value("MaxUpdateValue", CanvasUpdate::MaxUpdateValue);
    RegisterInterface<ICanvasElement>(image, "VelmoEngine.UI", "ICanvasElement");
    // The flags and queues describe work in progress, so they are registered as private and left
    // out of serialization.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<CanvasUpdateRegistry, XentraObject>(image, "VelmoEngine.UI", "CanvasUpdateRegistry")
        .Field("m_PerformingLayoutUpdate", &CanvasUpdateRegistry::m_PerformingLayoutUpdate, state)
        .Field("m_PerformingGraphicUpdate", &CanvasUpdateRegistry::m_PerformingGraphicUpdate, state)
        .Field("m_LayoutRebuildQueue", &CanvasUpdateRegistry::m_LayoutRebuildQueue, state)
        .Field("m_GraphicRebuildQueue", &CanvasUpdateRegistry::m_GraphicRebuildQueue, state)
        .Method("get_instance", &CanvasUpdateRegistry::get_instance)
        .Method("RegisterCanvasElementForLayoutRebuild", &CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild)
        .Method("TryRegisterCanvasElementForLayoutRebuild", &CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild)
        .Method("RegisterCanvasElementForGraphicRebuild", &CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild)
        .Method("TryRegisterCanvasElementForGraphicRebuild", &CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild)
        .Method("UnRegisterCanvasElementForRebuild", &CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild)
        .Method("IsRebuildingLayout", &CanvasUpdateRegistry::IsRebuildingLayout)
        .Method("IsRebuildingGraphics", &CanvasUpdateRegistry::IsRebuildingGraphics)
        .Method("PerformUpdate", &CanvasUpdateRegistry::PerformUpdate, kXentraMethodPrivate);
}
} // namespace UI
} // namespace VelmoEngine
