#pragma once
// The layout contract: elements report minimum, preferred and flexible
// sizes per axis (negative: no opinion); controllers set rects per axis.
// Axis 0 is horizontal, 1 vertical.

#include <cstdint>

#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Platform/Xentra/XentraObject.h"

namespace VelmoEngine
{
class Component;
class RectTransform;

namespace UI
{
class ILayoutElement
{
public:
    virtual void CalculateLayoutInputHorizontal() = 0;
    virtual void CalculateLayoutInputVertical() = 0;
    virtual float get_minWidth() = 0;
    virtual float get_preferredWidth() = 0;
    virtual float get_flexibleWidth() = 0;
    virtual float get_minHeight() = 0;
    virtual float get_preferredHeight() = 0;
    virtual float get_flexibleHeight() = 0;
    virtual int32_t get_layoutPriority() = 0;

protected:
    ~ILayoutElement() = default;
};

class ILayoutController
{
public:
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;

protected:
    ~ILayoutController() = default;
};

// Lays out the children of its own rect. The managed interfaces of groups
// and self controllers extend ILayoutController's.
class ILayoutGroup
{
protected:
    ~ILayoutGroup() = default;
};

// Drives its own rect.
class ILayoutSelfController
{
protected:
    ~ILayoutSelfController() = default;
};

class ILayoutIgnorer
{
public:
    virtual bool get_ignoreLayout() = 0;

protected:
    ~ILayoutIgnorer() = default;
};

// Fills the list (emptied first) with the object's own components whose
// class implements the managed interface, in component order.
void GetComponentsImplementing(Component* on, XentraClass* interfaceClass, XentraListRef<Component*> list);
// While one lives, the component query above answers each object from one
// gathering of its components: a layout rebuild asks every rect for its
// layout elements many times over (min, preferred and flexible sizes on both
// axes, for each group above it), and the generic query is costly. Scopes
// nest; the gathered lists are kept for later scopes until any game
// object's components change, and an outermost scope opening after such a
// change gathers anew. Components added or destroyed inside a scope (by a
// layout callback) are seen once SeeComponentChanges has run, which a
// rebuild calls between its walks.
class LayoutQueryScope
{
public:
    LayoutQueryScope();
    ~LayoutQueryScope();
    LayoutQueryScope(const LayoutQueryScope&) = delete;
    LayoutQueryScope& operator=(const LayoutQueryScope&) = delete;

    static bool IsOpen();
    // Inside a scope: answers gathered before a component was added or
    // destroyed are gathered again when next asked for.
    static void SeeComponentChanges();
};
// Inside a scope, the same answer without a list: a range of the scope's
// gathered components, read through GatheredComponentAt (the range stays
// valid until the outermost scope ends; later gatherings may move the
// components, so read each through its index).
struct GatheredRange
{
    uint32_t first, count;
};
GatheredRange GatheredComponentsImplementing(Component* on, XentraClass* interfaceClass);
Component* GatheredComponentAt(const GatheredRange& range, uint32_t i);
// Called by every marking of a layout: sizes kept by the open scope's
// queries are asked again.
void NoteLayoutMarked();
// A live behaviour that is active and enabled.
bool IsActiveBehaviour(Component* component);
// The rect transform of the transform, or null for a plain one.
RectTransform* AsRectTransform(XentraObject* transform);

void RegisterLayoutInterfaces(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
