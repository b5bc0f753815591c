#pragma once
// The automatic layout of the immediate-mode GUI: constraints, items, the
// vertical and horizontal containers and the scroll container, measured and
// placed along x and then along y at the end of each layout pass, and
// GUILayoutUtility, which keeps the trees per behaviour and per window and
// brings the last layout pass's tree back in the other passes.

#include <cstdint>

#include "Managed/VelmoEngine/GUIStyleApi.h"
#include "Managed/VelmoEngine/ObjectStack.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraCorlibCollections.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class GUILayoutConstraint : public XentraObject
{
public:
    enum class Kind : int32_t
    {
        FixedWidth = 0,
        FixedHeight = 1,
        MinWidth = 2,
        MaxWidth = 3,
        MinHeight = 4,
        MaxHeight = 5,
        StretchWidth = 6,
        StretchHeight = 7,
        Spacing = 13
    };

    Kind kind = Kind::FixedWidth;
    // A boxed float for the size kinds, a boxed int32 for the others.
    XentraObject* value = nullptr;

    // Kinds are accepted from 0 to 13.
    void CtorWith(int32_t constraintKind, XentraObject* boxed);
    static GUILayoutConstraint* New(int32_t constraintKind, XentraObject* boxed);
};

class GUIAutoLayout : public XentraObject
{
public:
    static GUILayoutConstraint* Width(float width);
    static GUILayoutConstraint* Height(float height);
};

class GUILayoutItem : public XentraObject
{
public:
    float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    Rect rect = {0, 0, 0, 0};
    int32_t stretchWidth = 0, stretchHeight = 0;
    GUIStyle* m_Style = nullptr;

    static Rect s_UnitRect;
    static int32_t s_DumpIndent;

    void CtorWith(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight, GUIStyle* style);

    GUIStyle* get_style() { return m_Style; }
    void set_style(GUIStyle* value);
    virtual RectOffset* get_margin();
    virtual void MeasureWidth() {}
    virtual void MeasureHeight() {}
    virtual void PlaceHorizontally(float x, float width);
    virtual void PlaceVertically(float y, float height);
    virtual void ApplyStyle(GUIStyle* style);
    virtual void ApplyConstraints(XentraArrayRef<GUILayoutConstraint*> constraints);
    virtual XentraString* ToString();

    // The dump line of the item, without indentation or line end.
    core::string DumpLine();
};

class GUILayoutContainer : public GUILayoutItem
{
public:
    XentraListRef<GUILayoutItem*> items;
    bool isVertical = true;
    bool placeAtOrigin = false;
    float spacing = 0;
    bool extraFlag = true;
    bool isWindow = false;
    int32_t windowID = -1;
    int32_t m_Cursor = 0;
    int32_t m_StretchWeightX = 100;
    int32_t m_StretchWeightY = 100;
    bool m_HeightOptionGiven = false;
    bool m_WidthOptionGiven = false;
    float m_ChildMinWidth = 100, m_ChildMaxWidth = 100, m_ChildMinHeight = 100, m_ChildMaxHeight = 100;
    RectOffset* m_Margin = nullptr;

    void Ctor();
    static GUILayoutContainer* New();

    void ResetCursor() { m_Cursor = 0; }
    void Add(GUILayoutItem* item);
    RectOffset* get_margin() override { return m_Margin; }
    void ApplyStyle(GUIStyle* style) override;
    void ApplyConstraints(XentraArrayRef<GUILayoutConstraint*> constraints) override;
    void MeasureWidth() override;
    void MeasureHeight() override;
    void PlaceHorizontally(float x, float width) override;
    void PlaceVertically(float y, float height) override;
    XentraString* ToString() override;
};

class GUILayoutScrollContainer : public GUILayoutContainer
{
public:
    float calcMinWidth = 0, calcMaxWidth = 0, calcMinHeight = 0, calcMaxHeight = 0;
    float clientWidth = 0, clientHeight = 0;
    bool allowHorizontalScroll = true, allowVerticalScroll = true;
    bool needsHorizontalScrollbar = false, needsVerticalScrollbar = false;
    GUIStyle* horizontalScrollbar = nullptr;
    GUIStyle* verticalScrollbar = nullptr;

    void Ctor();
    static GUILayoutScrollContainer* New();

    void MeasureWidth() override;
    void PlaceHorizontally(float x, float width) override;
    void MeasureHeight() override;
    void PlaceVertically(float y, float height) override;
};

class GUILayoutUtility : public XentraObject
{
public:
    class LayoutRecord : public XentraObject
    {
    public:
        GUILayoutContainer* topLevel = nullptr;
        VelmoEngineInternal::ObjectStack* openContainers = nullptr;
        GUILayoutContainer* windows = nullptr;

        void Ctor();
        static LayoutRecord* New();
    };

    static XentraHashtable* s_LayoutRecords;
    static XentraHashtable* s_WindowRecords;
    static LayoutRecord* current;
    static Rect s_UnitRect;
    static GUIStyle* s_SpaceStyle;

    static void Cctor();
    static GUIStyle* get_spaceStyle();
    static LayoutRecord* SelectRecord(int32_t id, bool isWindow);
    static void Begin(int32_t instanceID);
    static void BeginWindow(int32_t windowID, GUIStyle* style, XentraArrayRef<GUILayoutConstraint*> options);
    static void Layout();
    static void LayoutFullScreen();
    static void LayoutFreeContainers(GUILayoutContainer* holder);
    static void LayoutFreeContainer(GUILayoutContainer* container);
    static Rect Internal_GetWindowRect(int32_t windowID);
    static void Internal_MoveWindow(int32_t windowID, Rect r);
};

// Round half to even, as the layout places along a container's axis.
float GUILayoutRound(float value);

void RegisterGUILayoutClasses(XentraImage* image);
} // namespace VelmoEngine
