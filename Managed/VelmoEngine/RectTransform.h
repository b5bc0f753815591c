#pragma once
// VelmoEngine.RectTransform: the transform of UI elements, placing a
// rectangle in its parent's with anchors, a pivot, an anchored position and
// a size delta that the engine keeps; the corner, offset and edge helpers
// are computed here from those values. Also the callback list through which
// the engine asks scripts to re-apply the properties they drive.

#include <cstdint>

#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraImage;

namespace VelmoEngine
{
class RectTransform;

enum class RectEdge : int32_t
{
    Left = 0,
    Right = 1,
    Top = 2,
    Bottom = 3
};

enum class RectAxis : int32_t
{
    Horizontal = 0,
    Vertical = 1
};

class RectTransform : public Transform
{
public:
    // RectTransform.ReapplyDrivenProperties.
    class ReapplyDrivenProperties : public XentraMulticastDelegate
    {
    public:
        void Invoke(RectTransform* driven);
    };
    static ReapplyDrivenProperties* reapplyDrivenProperties;

    Rect get_rect();
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 get_pivot();
    void set_pivot(Vector2 value);
    void set_offsetMin(Vector2 value);
    void set_offsetMax(Vector2 value);
    // Log an error and write nothing for a null array or one shorter than 4.
    void GetLocalCorners(XentraArrayRef<Vector3> corners);
    void GetWorldCorners(XentraArrayRef<Vector3> corners);
    void SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size);
    void SetSizeWithCurrentAnchors(RectAxis axis, float size);
    // The parent rect transform's size, (0, 0) under any other parent.
    Vector2 GetParentSize();

    static void add_reapplyDrivenProperties(ReapplyDrivenProperties* value);
    static void remove_reapplyDrivenProperties(ReapplyDrivenProperties* value);
    // Called by the engine by name for a rect transform whose driven
    // properties need re-applying.
    static void SendReapplyDrivenProperties(RectTransform* driven);

    static void INTERNAL_get_rect(RectTransform* self, Rect* value);
    static void INTERNAL_get_vector(const char* name, RectTransform* self, Vector2* value);
    static void INTERNAL_set_vector(const char* name, RectTransform* self, Vector2* value);

    // Where the UI layout's open query scope keeps this rect's answers: its
    // record's index plus one (0: none yet). A layout rebuild asks every
    // rect's components several times a pass, so the rect carries the way to
    // them instead of a table look-up. Written and read by those queries
    // alone, which check that the record found is this rect's before they
    // trust it (records are started anew between and inside scopes).
    uint32_t m_LayoutQueryRecord = 0;
};

class RectOffsetMembers
{
public:
    static void ConstructOwned(RectOffset* self, XentraObject* owner, void* record);
    static int32_t get_left(RectOffset* self);
    static void set_left(RectOffset* self, int32_t value);
    static int32_t get_right(RectOffset* self);
    static void set_right(RectOffset* self, int32_t value);
    static int32_t get_top(RectOffset* self);
    static void set_top(RectOffset* self, int32_t value);
    static int32_t get_bottom(RectOffset* self);
    static void set_bottom(RectOffset* self, int32_t value);
    static int32_t get_horizontal(RectOffset* self);
    static int32_t get_vertical(RectOffset* self);
    static XentraString* ToString(RectOffset* self);
};

void RegisterRectTransformClasses(XentraImage* image);
// RectOffset with its members, registered with the other value handles.
void RegisterRectOffsetClass(XentraImage* image);
} // namespace VelmoEngine
