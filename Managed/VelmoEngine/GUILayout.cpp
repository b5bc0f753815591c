/*
 * Lays out a tree of rectangles in two directions: measuring goes up from the children to find
 * minimum and maximum sizes, then placing goes down and hands out the real space. One set of axis
 * rules serves widths and heights, and the width axis is measured and placed first because heights
 * may depend on it. A layout event starts a fresh tree in a record kept per ID; other events pick
 * the same tree up again. The static current record holds pointers to the tree in use, so Begin or
 * BeginWindow must select a record before Layout runs on it. Scroll containers bend the rules by
 * measuring content without limits, and the last part registers the classes with the runtime.
 */
#include "Managed/VelmoEngine/GUILayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Reads the class of the value for its message, so callers must rule out null first. It does not
// return.
[[noreturn]] void RaiseInvalidCast(XentraObject* value, XentraClass* target)
{
    const std::string message = std::string("Unable to cast object of type '") + xentra_object_get_class(value)->GetFullName().c_str() +
                                "' to type '" + target->GetFullName().c_str() + "'.";
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, message.c_str()));
}

// Unboxing as a cast does: the exact class or an invalid cast.
template<class T>
T Unbox(XentraObject* boxed, XentraClass* klass)
{
    GUINotNull(boxed);
    // No numeric conversion takes place: a boxed Int32 given as a width raises an invalid cast
    // instead of becoming a float.
    if (xentra_object_get_class(boxed) != klass)
        RaiseInvalidCast(boxed, klass);
    return *static_cast<T*>(xentra_object_unbox(boxed));
}

float UnboxFloat(XentraObject* boxed) { return Unbox<float>(boxed, xentra_core_classes().single); }
int32_t UnboxInt(XentraObject* boxed) { return Unbox<int32_t>(boxed, xentra_core_classes().int32); }

// The lower bound is tested first, so crossed bounds still give a defined result: Clamp(5, 10, 0)
// is 10 and Clamp(20, 10, 0) is 0.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// The fraction is held to 0..1, so the result stays between a and b.
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp(t, 0.0f, 1.0f); }

int32_t Left(RectOffset* o) { return RectOffsetMembers::get_left(GUINotNull(o)); }
int32_t Right(RectOffset* o) { return RectOffsetMembers::get_right(GUINotNull(o)); }
int32_t Top(RectOffset* o) { return RectOffsetMembers::get_top(GUINotNull(o)); }
int32_t Bottom(RectOffset* o) { return RectOffsetMembers::get_bottom(GUINotNull(o)); }

// Spaces are recognised by the identity of the one shared style object, not by its contents. An
// item with an equal but separate style counts as a normal item.
bool IsSpacing(GUILayoutItem* item) { return item->m_Style == GUILayoutUtility::get_spaceStyle(); }

// One axis of the container rules: the width pass reads x sides and
// fields, the height pass y.
struct Axis
{
    // True selects the width pass, false the height pass. The accessors below branch on it, which
    // lets Measure and Place be written once.
    bool horizontal;
    int32_t Start(RectOffset* o) const { return horizontal ? Left(o) : Top(o); }
    int32_t End(RectOffset* o) const { return horizontal ? Right(o) : Bottom(o); }
    // The size accessors return references because Measure both reads and writes through them.
    float& Min(GUILayoutItem* i) const { return horizontal ? i->minWidth : i->minHeight; }
    float& Max(GUILayoutItem* i) const { return horizontal ? i->maxWidth : i->maxHeight; }
    int32_t& Stretch(GUILayoutItem* i) const { return horizontal ? i->stretchWidth : i->stretchHeight; }
    float& ChildMin(GUILayoutContainer* c) const { return horizontal ? c->m_ChildMinWidth : c->m_ChildMinHeight; }
    float& ChildMax(GUILayoutContainer* c) const { return horizontal ? c->m_ChildMaxWidth : c->m_ChildMaxHeight; }
    int32_t& Weight(GUILayoutContainer* c) const { return horizontal ? c->m_StretchWeightX : c->m_StretchWeightY; }
    // Items lie along the axis in a horizontal container for widths, in a
    // vertical one for heights.
    bool Along(GUILayoutContainer* c) const { return horizontal != c->isVertical; }
    bool OtherOptionGiven(GUILayoutContainer* c) const { return horizontal ? c->m_HeightOptionGiven : c->m_WidthOptionGiven; }
    float Fixed(GUIStyle* s) const { return horizontal ? s->get_fixedWidth() : s->get_fixedHeight(); }
    bool StyleStretch(GUIStyle* s) const { return horizontal ? s->get_stretchWidth() : s->get_stretchHeight(); }
    void SetMargin(RectOffset* o, int32_t start, int32_t end) const
    {
        if (horizontal)
        {
            RectOffsetMembers::set_left(GUINotNull(o), start);
            RectOffsetMembers::set_right(o, end);
        }
        else
        {
            RectOffsetMembers::set_top(GUINotNull(o), start);
            RectOffsetMembers::set_bottom(o, end);
        }
    }
    // A nested container overrides the two placing methods, so this call is also where placing
    // descends into the next level.
    void Place(GUILayoutItem* item, float position, float size) const
    {
        if (horizontal)
            item->PlaceHorizontally(position, size);
        else
            item->PlaceVertically(position, size);
    }
};

// Finds the container's limits on one axis from its children, measuring the children first. It
// leaves the child totals and stretch weight in the container for Place, so it has to run before
// Place on the same axis.
void Measure(GUILayoutContainer* c, const Axis& a)
{
    GUIStyle* style = GUINotNull(c->m_Style);
    const int32_t count = c->items.Count();
    if (count == 0)
    {
        // An empty container is as large as its padding. The early return also skips the style's
        // fixed size and leaves the child totals and stretch as they were.
        RectOffset* padding = style->get_padding();
        a.Min(c) = a.Max(c) = static_cast<float>(a.Start(padding) + a.End(padding));
        return;
    }
    // The totals are rebuilt from zero because an axis can be measured more than once, as a scroll
    // container does when it makes room for a bar.
    a.ChildMin(c) = a.ChildMax(c) = 0;
    a.Weight(c) = 0;
    int32_t start = 0, end = 0;
    bool first = true;
    // Across the axis the children share the same stretch of space, so the largest one decides.
    // Along it they follow one another, so their sizes add up.
    if (!a.Along(c))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutItem* item = GUINotNull(c->items.At(i));
            if (a.horizontal)
                item->MeasureWidth();
            else
                item->MeasureHeight();
            RectOffset* m = item->get_margin();
            // A space adds nothing to the size across the axis, but its stretch still counts
            // towards the weight below.
            if (!IsSpacing(item))
            {
                const int32_t ms = a.Start(m), me = a.End(m);
                // The first real item supplies the starting margins; starting from 0 would make 0
                // win the minimum for positive margins.
                if (first)
                {
                    start = ms;
                    end = me;
                    first = false;
                }
                else
                {
                    start = std::min(ms, start);
                    end = std::min(me, end);
                }
                // Widths across the axis count the item's margins; heights do not.
                const float across = a.horizontal ? static_cast<float>(ms + me) : 0.0f;
                // Example for widths: item A is 100 wide with margins 4 and 4, item B is 90 wide
                // with margins 10 and 2. They ask for 108 and 102, so 108 is kept, with start 4
                // and end 2.
                a.ChildMin(c) = std::max(a.Min(item) + across, a.ChildMin(c));
                a.ChildMax(c) = std::max(a.Max(item) + across, a.ChildMax(c));
            }
            a.Weight(c) += a.Stretch(item);
        }
        if (a.horizontal)
        {
            // The smallest margins come off again because they are counted later, as padding or as
            // the container's own margin. In the example above 108 - 6 leaves 102.
            a.ChildMin(c) -= static_cast<float>(start + end);
            a.ChildMax(c) -= static_cast<float>(start + end);
        }
    }
    else
    {
        int32_t lastEnd = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutItem* item = GUINotNull(c->items.At(i));
            if (a.horizontal)
                item->MeasureWidth();
            else
                item->MeasureHeight();
            RectOffset* m = item->get_margin();
            if (IsSpacing(item))
            {
                // A space adds just its own length: no margin gap, no container spacing, and the
                // end margin of the item before it stays in force.
                a.ChildMin(c) += a.Min(item);
                a.ChildMax(c) += a.Max(item);
            }
            else
            {
                // Neighbouring margins overlap instead of adding up: an end margin of 4 next to a
                // start margin of 10 gives a gap of 10. The first item gets no gap, since its
                // leading margin is handed on through start.
                const int32_t gap = first ? 0 : std::max(lastEnd, a.Start(m));
                first = false;
                a.ChildMin(c) += a.Min(item) + c->spacing + static_cast<float>(gap);
                a.ChildMax(c) += a.Max(item) + c->spacing + static_cast<float>(gap);
                lastEnd = a.End(m);
            }
            a.Weight(c) += a.Stretch(item);
        }
        // The loop added the spacing once per real item, but gaps lie between items. Three items
        // with spacing 5 added 15, and 10 remain.
        a.ChildMin(c) -= c->spacing;
        a.ChildMax(c) -= c->spacing;
        start = a.Start(GUINotNull(c->items.At(0))->get_margin());
        end = lastEnd;
    }
    float padStart = 0, padEnd = 0;
    // Here it is decided where the outer child margins go. A container with a style of its own, or
    // with the option flag set, keeps them inside as padding; a plain one passes them outward as
    // its own margin, where its parent sees them.
    if (style != GUIStyle::get_none() || a.OtherOptionGiven(c))
    {
        RectOffset* padding = style->get_padding();
        // Padding and child margin overlap, so the larger one counts: padding 8 with a child
        // margin of 4 gives 8, not 12.
        padStart = static_cast<float>(std::max(a.Start(padding), start));
        padEnd = static_cast<float>(std::max(a.End(padding), end));
    }
    else
        a.SetMargin(c->m_Margin, start, end);
    // A minimum set earlier can raise the result but cannot push it below what the content needs.
    a.Min(c) = std::max(a.Min(c), a.ChildMin(c) + padStart + padEnd);
    // A maximum of 0 means no limit has been set. Then the content gives the maximum and the
    // container takes over the children's stretch weight, plus one if its style stretches.
    if (a.Max(c) == 0)
    {
        a.Stretch(c) += a.Weight(c) + (a.StyleStretch(style) ? 1 : 0);
        a.Max(c) = a.ChildMax(c) + padStart + padEnd;
    }
    else
        a.Stretch(c) = 0;
    // This lifts a maximum that is smaller than the content: a limit of 80 around content needing
    // 120 becomes 120.
    a.Max(c) = std::max(a.Max(c), a.Min(c));
    const float fixedSize = a.Fixed(style);
    // A fixed size in the style comes last so that it overrides both options and content. Zero
    // means the style fixes nothing.
    if (fixedSize != 0)
    {
        a.Min(c) = a.Max(c) = fixedSize;
        a.Stretch(c) = 0;
    }
}

// Divides a given stretch of one axis among the children, using the totals left by Measure. The
// caller has already stored the container's own rectangle, so changes to position and size here
// affect just the children.
void Place(GUILayoutContainer* c, const Axis& a, float position, float size)
{
    GUIStyle* style = GUINotNull(c->m_Style);
    const int32_t count = c->items.Count();
    // The children then count from 0 on this axis, while the container's own rectangle keeps its
    // real position.
    if (c->placeAtOrigin)
        position = 0;
    const bool styled = style != GUIStyle::get_none();
    if (!a.Along(c))
    {
        float base = position, baseSize = size;
        RectOffset* padding = styled ? style->get_padding() : nullptr;
        if (!styled)
        {
            RectOffset* own = c->get_margin();
            // Measure moved the child margins onto the plain container, so the area is first
            // widened by them and then cut by each child's own margins. At position 10, size 100,
            // margins 4 and 2, the area is 6 with size 106; a child with margins 10 and 2 lands at
            // 16 with size 94.
            base = position - static_cast<float>(a.Start(own));
            baseSize = size + static_cast<float>(a.Start(own) + a.End(own));
        }
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutItem* item = GUINotNull(c->items.At(i));
            RectOffset* m = item->get_margin();
            float itemPos, itemSize;
            if (styled)
            {
                // Uses the same larger-of-margin-and-padding rule as Measure; the two must change
                // together or the measured size will not fit.
                const float s = static_cast<float>(std::max(a.Start(m), a.Start(padding)));
                const float e = static_cast<float>(std::max(a.End(m), a.End(padding)));
                itemPos = position + s;
                itemSize = size - e - s;
            }
            else
            {
                itemPos = base + static_cast<float>(a.Start(m));
                itemSize = baseSize - static_cast<float>(a.Start(m) + a.End(m));
            }
            // A stretching item takes the whole space even beyond its maximum. Others stay within
            // their limits: 200 offered to an item of 50..80 gives 80.
            a.Place(item, itemPos, a.Stretch(item) != 0 ? itemSize : Clamp(itemSize, a.Min(item), a.Max(item)));
        }
        return;
    }
    // A plain container takes nothing off here, because its outer child margins already lie
    // outside its rectangle.
    if (styled)
    {
        RectOffset* padding = style->get_padding();
        float padStart = static_cast<float>(a.Start(padding));
        float padEnd = static_cast<float>(a.End(padding));
        if (count > 0)
        {
            // The outer gaps come from the first and last items' margins, matching the start and
            // end that Measure used along the axis.
            padStart = std::max(padStart, static_cast<float>(a.Start(GUINotNull(c->items.At(0))->get_margin())));
            padEnd = std::max(padEnd, static_cast<float>(a.End(GUINotNull(c->items.At(count - 1))->get_margin())));
        }
        position += padStart;
        size -= padEnd + padStart;
    }
    size -= c->spacing * static_cast<float>(count - 1);
    float t = 0;
    // The fraction says how far the children can grow from minimum to maximum. With totals 100 and
    // 200 and a size of 150 it is 0.5, so an item of 40..80 gets 60. Equal totals keep 0, which
    // also avoids dividing by zero.
    if (a.ChildMin(c) != a.ChildMax(c))
        t = Clamp((size - a.ChildMin(c)) / (a.ChildMax(c) - a.ChildMin(c)), 0.0f, 1.0f);
    float extra = 0;
    // Space beyond the maximums goes to stretching items by weight. With size 260, a total maximum
    // of 200 and weight 3, one unit is worth 20, so an item with stretch 2 gets 40 more. Without
    // weight the rest stays empty.
    if (size > a.ChildMax(c) && a.Weight(c) >= 1)
        extra = (size - a.ChildMax(c)) / static_cast<float>(a.Weight(c));
    int32_t lastEnd = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutItem* item = GUINotNull(c->items.At(i));
        const float w = Lerp(a.Min(item), a.Max(item), t) + extra * static_cast<float>(a.Stretch(item));
        if (!IsSpacing(item))
        {
            RectOffset* m = item->get_margin();
            // The first item's leading margin is already covered by the padding or by the
            // container's own margin, so counting it here would apply it twice.
            const int32_t s = first ? 0 : a.Start(m);
            position += static_cast<float>(lastEnd > s ? lastEnd : s);
            lastEnd = a.End(m);
            first = false;
        }
        // Rounding touches just the values handed to the item. The running position below keeps
        // its fraction, so rounding errors do not pile up along a row.
        a.Place(item, GUILayoutRound(position), GUILayoutRound(w));
        position += w + c->spacing;
    }
}

const Axis kX{true};
const Axis kY{false};
} // namespace

float GUILayoutRound(float value) { return std::nearbyint(value); }

// ---- constraints ------------------------------------------------------------------------------------------

void GUILayoutConstraint::CtorWith(int32_t constraintKind, XentraObject* boxed)
{
    // The number is cast unchecked. A kind that matches no case is skipped by the default branches
    // of ApplyConstraints.
    kind = static_cast<Kind>(constraintKind);
    value = boxed;
}

// Allocation and construction are separate steps, since the runtime's own constructor entry is
// CtorWith.
GUILayoutConstraint* GUILayoutConstraint::New(int32_t constraintKind, XentraObject* boxed)
{
    GUILayoutConstraint* c = GUINew<GUILayoutConstraint>();
    c->CtorWith(constraintKind, boxed);
    return c;
}

GUILayoutConstraint* GUIAutoLayout::Width(float width)
{
    // The raw number must stay in step with the Kind enumeration, and the box must be a Single,
    // because ApplyConstraints unboxes sizes by exact class.
    return GUILayoutConstraint::New(0, xentra_value_box(xentra_core_classes().single, &width));
}

GUILayoutConstraint* GUIAutoLayout::Height(float height)
{
    return GUILayoutConstraint::New(1, xentra_value_box(xentra_core_classes().single, &height));
}

// ---- items ------------------------------------------------------------------------------------------------

Rect GUILayoutItem::s_UnitRect = {0, 0, 1, 1};
// Shared by nested ToString calls: a container raises it by 4 around its children, and DumpLine
// turns it into leading blanks.
int32_t GUILayoutItem::s_DumpIndent = 0;

void GUILayoutItem::CtorWith(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight, GUIStyle* style)
{
    rect = {0, 0, 0, 0};
    m_Style = GUIStyle::get_none();
    minWidth = inMinWidth;
    maxWidth = inMaxWidth;
    minHeight = inMinHeight;
    maxHeight = inMaxHeight;
    // A null style becomes the none style, so the item has a style to read its margin from. Going
    // through set_style also derives the stretch flags.
    set_style(style ? style : GUIStyle::get_none());
}

// Changing the style recalculates the stretch flags, so options have to be applied after the style
// or their stretch settings are lost.
void GUILayoutItem::set_style(GUIStyle* value)
{
    m_Style = value;
    ApplyStyle(value);
}

// A plain item takes its margin straight from its style; a container overrides this, because its
// margin can come from its children.
RectOffset* GUILayoutItem::get_margin() { return GUINotNull(m_Style)->get_margin(); }

void GUILayoutItem::PlaceHorizontally(float x, float width)
{
    rect.x = x;
    rect.width = width;
}

void GUILayoutItem::PlaceVertically(float y, float height)
{
    rect.y = y;
    rect.height = height;
}

void GUILayoutItem::ApplyStyle(GUIStyle* style)
{
    GUINotNull(style);
    // A fixed size switches stretching off whatever the style's stretch flag says; a fixed size of
    // 0 counts as none.
    stretchWidth = style->get_fixedWidth() == 0 && style->get_stretchWidth() ? 1 : 0;
    stretchHeight = style->get_fixedHeight() == 0 && style->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}

// Options are applied in array order and later ones win. MaxWidth followed by StretchWidth 1
// stretches, while the reverse order does not.
void GUILayoutItem::ApplyConstraints(XentraArrayRef<GUILayoutConstraint*> constraints)
{
    if (!constraints)
        return;
    for (uint32_t i = 0; i < constraints.Length(); ++i)
    {
        GUILayoutConstraint* c = GUINotNull(constraints.Data()[i]);
        switch (c->kind)
        {
            case GUILayoutConstraint::Kind::FixedWidth:
                minWidth = maxWidth = UnboxFloat(c->value);
                stretchWidth = 0;
                break;
            case GUILayoutConstraint::Kind::FixedHeight:
                minHeight = maxHeight = UnboxFloat(c->value);
                stretchHeight = 0;
                break;
            case GUILayoutConstraint::Kind::MinWidth:
                minWidth = UnboxFloat(c->value);
                // The newest limit wins, so the other one moves: a minimum of 120 over a maximum
                // of 100 makes both 120. A container's maximum starts at 0, so a minimum on its
                // own also sets the maximum, and Measure no longer sees it as unset.
                if (maxWidth < minWidth)
                    maxWidth = minWidth;
                break;
            case GUILayoutConstraint::Kind::MaxWidth:
                maxWidth = UnboxFloat(c->value);
                // The same rule the other way round: a maximum of 50 under a minimum of 80 pulls
                // the minimum down to 50.
                if (minWidth > maxWidth)
                    minWidth = maxWidth;
                stretchWidth = 0;
                break;
            case GUILayoutConstraint::Kind::MinHeight:
                minHeight = UnboxFloat(c->value);
                if (maxHeight < minHeight)
                    maxHeight = minHeight;
                break;
            case GUILayoutConstraint::Kind::MaxHeight:
                maxHeight = UnboxFloat(c->value);
                if (minHeight > maxHeight)
                    minHeight = maxHeight;
                stretchHeight = 0;
                break;
            case GUILayoutConstraint::Kind::StretchWidth:
                stretchWidth = UnboxInt(c->value);
                break;
            case GUILayoutConstraint::Kind::StretchHeight:
                stretchHeight = UnboxInt(c->value);
                break;
            // Spacing ends up here, as it has no meaning for a single item; the container's
            // override reads it.
            default:
                break;
        }
    }
    // A maximum of 0 is left alone because it stands for no limit.
    if (maxWidth != 0 && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0 && maxHeight < minHeight)
        maxHeight = minHeight;
}

core::string GUILayoutItem::DumpLine()
{
    const core::string name = m_Style ? xentra_string_to_utf8(m_Style->get_name()) : core::string("(no style)");
    char line[256];
    // The buffer bounds the line, so a very long style name cuts the text short rather than
    // overrunning it.
    std::snprintf(line, sizeof(line), "%s %s x [%g, %g] y [%g, %g] width %g..%g%s height %g..%g%s", name.c_str(), GetClass()->GetName(),
                  rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, minWidth, maxWidth, stretchWidth ? " stretch" : "",
                  minHeight, maxHeight, stretchHeight ? " stretch" : "");
    // The indent is held at 0 or above, because a negative number turned into size_t would ask for
    // an enormous string.
    return core::string(std::string(static_cast<size_t>(std::max(s_DumpIndent, 0)), ' ').c_str()) + line;
}

XentraString* GUILayoutItem::ToString() { return xentra_string_new(DumpLine().c_str()); }

// ---- containers -------------------------------------------------------------------------------------------

void GUILayoutContainer::Ctor()
{
    // The list and the margin object are created before the base constructor runs, which needs the
    // margin.
    items.list = xentra_list_new(xentra_list_class_get(XentraClassOf<GUILayoutItem>::Get()), 0);
    if (!items.list)
        xentra_raise_out_of_memory();
    isVertical = true;
    placeAtOrigin = false;
    spacing = 0;
    extraFlag = true;
    isWindow = false;
    // Layout reads -1 as not belonging to a window and sizes such a tree against the screen.
    windowID = -1;
    m_Cursor = 0;
    // Starting values for weight and child totals; Measure replaces them once the container has
    // items.
    m_StretchWeightX = m_StretchWeightY = 100;
    m_HeightOptionGiven = m_WidthOptionGiven = false;
    m_ChildMinWidth = m_ChildMaxWidth = m_ChildMinHeight = m_ChildMaxHeight = 100;
    // Must exist before CtorWith below: that call sets the style, and this class's ApplyStyle
    // writes the margin numbers into this object.
    m_Margin = GUINew<RectOffset>();
    m_Margin->Ctor();
    // Zero limits tell Measure that no size was asked for, so the content decides.
    CtorWith(0, 0, 0, 0, GUIStyle::get_none());
}

GUILayoutContainer* GUILayoutContainer::New()
{
    GUILayoutContainer* c = GUINew<GUILayoutContainer>();
    c->Ctor();
    return c;
}

void GUILayoutContainer::Add(GUILayoutItem* item)
{
    if (!items.Add(item))
        xentra_raise_out_of_memory();
}

// The margin numbers are copied, not the object. Measure may overwrite m_Margin with the
// children's margins, and with a shared object that would change the style for its other users.
void GUILayoutContainer::ApplyStyle(GUIStyle* style)
{
    GUILayoutItem::ApplyStyle(style);
    RectOffset* from = style->get_margin();
    RectOffsetMembers::set_left(GUINotNull(m_Margin), Left(from));
    RectOffsetMembers::set_right(m_Margin, Right(from));
    RectOffsetMembers::set_top(m_Margin, Top(from));
    RectOffsetMembers::set_bottom(m_Margin, Bottom(from));
}

void GUILayoutContainer::ApplyConstraints(XentraArrayRef<GUILayoutConstraint*> constraints)
{
    if (!constraints)
        return;
    // The base sets the limits and stretch from the same array; the loop below adds what concerns
    // just a container.
    GUILayoutItem::ApplyConstraints(constraints);
    for (uint32_t i = 0; i < constraints.Length(); ++i)
    {
        GUILayoutConstraint* c = GUINotNull(constraints.Data()[i]);
        switch (c->kind)
        {
            case GUILayoutConstraint::Kind::FixedWidth:
            // Records that an option touched the width, which Measure uses when it decides whether
            // child margins stay inside the container.
            case GUILayoutConstraint::Kind::MinWidth:
            case GUILayoutConstraint::Kind::MaxWidth:
                m_WidthOptionGiven = true;
                break;
            case GUILayoutConstraint::Kind::FixedHeight:
            case GUILayoutConstraint::Kind::MinHeight:
            case GUILayoutConstraint::Kind::MaxHeight:
                m_HeightOptionGiven = true;
                break;
            case GUILayoutConstraint::Kind::Spacing:
                // Spacing is boxed as an Int32, unlike the sizes, which are boxed as Single.
                spacing = static_cast<float>(UnboxInt(c->value));
                break;
            default:
                break;
        }
    }
}

void GUILayoutContainer::MeasureWidth() { Measure(this, kX); }
void GUILayoutContainer::MeasureHeight() { Measure(this, kY); }

void GUILayoutContainer::PlaceHorizontally(float x, float width)
{
    // Stores the container's own rectangle before its children are placed within it.
    GUILayoutItem::PlaceHorizontally(x, width);
    Place(this, kX, x, width);
}

void GUILayoutContainer::PlaceVertically(float y, float height)
{
    GUILayoutItem::PlaceVertically(y, height);
    // Without children the rectangle set above is the whole result.
    if (items.Count() == 0)
        return;
    Place(this, kY, y, height);
}

XentraString* GUILayoutContainer::ToString()
{
    core::string text = DumpLine();
    char label[64];
    std::snprintf(label, sizeof(label), " content height from %g\n", m_ChildMinHeight);
    text += label;
    // Raised before the children are printed and lowered by the same amount after them, so
    // siblings and the closing line return to this container's level.
    s_DumpIndent += 4;
    for (int32_t i = 0; i < items.Count(); ++i)
    {
        text += xentra_string_to_utf8(GUINotNull(items.At(i))->ToString());
        text += "\n";
    }
    s_DumpIndent -= 4;
    text += core::string(std::string(static_cast<size_t>(std::max(s_DumpIndent, 0)), ' ').c_str()) + "end " + GetClass()->GetName();
    return xentra_string_new(text.c_str());
}

// ---- scroll containers ------------------------------------------------------------------------------------

namespace
{
// What a scrollbar takes off the content: its fixed size and its inner margin.
float BarWidth(GUIStyle* bar) { return GUINotNull(bar)->get_fixedWidth() + static_cast<float>(Left(bar->get_margin())); }
float BarHeight(GUIStyle* bar) { return GUINotNull(bar)->get_fixedHeight() + static_cast<float>(Top(bar->get_margin())); }

// A scrolling axis keeps the limits set before its measure; without a set
// minimum its content asks for at most 32.
void KeepScrollLimits(float keptMin, float keptMax, float& min, float& max, int32_t& stretch)
{
    // A set minimum comes back unchanged. Otherwise content needing 300 reports 32, which lets the
    // parent shrink the view and leave the rest to scrolling.
    if (keptMin != 0)
        min = keptMin;
    else if (min > 32)
        min = 32;
    // A set maximum also ends stretching, so the view does not grow past it.
    if (keptMax != 0)
    {
        max = keptMax;
        stretch = 0;
    }
}
} // namespace

void GUILayoutScrollContainer::Ctor()
{
    allowHorizontalScroll = allowVerticalScroll = true;
    needsHorizontalScrollbar = needsVerticalScrollbar = false;
}

GUILayoutScrollContainer* GUILayoutScrollContainer::New()
{
    GUILayoutScrollContainer* c = GUINew<GUILayoutScrollContainer>();
    c->allowHorizontalScroll = c->allowVerticalScroll = true;
    // The base constructor builds the list, margin and limits; the constructor after it sets just
    // the scrolling flags.
    c->GUILayoutContainer::Ctor();
    c->Ctor();
    return c;
}

// Clears the limits of a scrolling axis so that the content shows its natural size, stores that in
// the calc fields, and then gives the parent the limits set earlier. Content 500 wide with no
// options leaves calcMinWidth 500 and minWidth 32.
void GUILayoutScrollContainer::MeasureWidth()
{
    const float w0 = minWidth, W0 = maxWidth;
    if (allowHorizontalScroll)
        minWidth = maxWidth = 0;
    GUILayoutContainer::MeasureWidth();
    calcMinWidth = minWidth;
    calcMaxWidth = maxWidth;
    if (allowHorizontalScroll)
        KeepScrollLimits(w0, W0, minWidth, maxWidth, stretchWidth);
}

void GUILayoutScrollContainer::PlaceHorizontally(float x, float width)
{
    float cw = width;
    if (needsVerticalScrollbar)
        cw -= BarWidth(verticalScrollbar);
    // The content does not fit, so it is laid out at its natural width and the view scrolls over
    // it. With 200 offered and 500 needed, the children get 500 and clientWidth is 500, while the
    // rectangle stays 200 wide.
    if (allowHorizontalScroll && cw < calcMinWidth)
    {
        needsHorizontalScrollbar = true;
        minWidth = calcMinWidth;
        maxWidth = calcMaxWidth;
        GUILayoutContainer::PlaceHorizontally(x, calcMinWidth);
        // The base call stored the content width here, but the parent's layout relies on the
        // visible width.
        rect.width = width;
        clientWidth = calcMinWidth;
        return;
    }
    needsHorizontalScrollbar = false;
    if (allowHorizontalScroll)
    {
        minWidth = calcMinWidth;
        maxWidth = calcMaxWidth;
    }
    GUILayoutContainer::PlaceHorizontally(x, cw);
    // The space for the vertical bar was taken off for the children only; the outer rectangle
    // still includes it.
    rect.width = width;
    clientWidth = cw;
}

void GUILayoutScrollContainer::MeasureHeight()
{
    const float h0 = minHeight, H0 = maxHeight;
    if (allowVerticalScroll)
        minHeight = maxHeight = 0;
    GUILayoutContainer::MeasureHeight();
    calcMinHeight = minHeight;
    calcMaxHeight = maxHeight;
    // This flag is settled by PlaceHorizontally, which is why widths must be placed before heights
    // are measured. The bar's height is added after the calc fields are stored, so they describe
    // the content alone.
    if (needsHorizontalScrollbar)
    {
        const float add = BarHeight(horizontalScrollbar);
        minHeight += add;
        maxHeight += add;
    }
    if (allowVerticalScroll)
        KeepScrollLimits(h0, H0, minHeight, maxHeight, stretchHeight);
}

void GUILayoutScrollContainer::PlaceVertically(float y, float height)
{
    float ch = height;
    if (needsHorizontalScrollbar)
        ch -= BarHeight(horizontalScrollbar);
    if (allowVerticalScroll && ch < calcMinHeight)
    {
        // The content is too tall and neither bar has taken room yet, so the widths are placed
        // again with space left for the vertical bar. Heights are then measured again, as narrower
        // items may need more height.
        if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
        {
            clientWidth = rect.width - BarWidth(verticalScrollbar);
            // Stopping at the content's minimum keeps the repeated width placing from turning on
            // the horizontal bar as well.
            if (clientWidth < calcMinWidth)
                clientWidth = calcMinWidth;
            const float keptWidth = rect.width;
            PlaceHorizontally(rect.x, clientWidth);
            MeasureHeight();
            // The repeated placing stored the reduced width; the rectangle must again cover
            // content and bar.
            rect.width = keptWidth;
        }
        const float keptMin = minHeight, keptMax = maxHeight;
        minHeight = calcMinHeight;
        maxHeight = calcMaxHeight;
        // The children get the full content height, which MeasureHeight may just have changed. The
        // height limits are switched to the content's for this call and put back afterwards.
        GUILayoutContainer::PlaceVertically(y, calcMinHeight);
        minHeight = keptMin;
        maxHeight = keptMax;
        rect.height = height;
        clientHeight = calcMinHeight;
        return;
    }
    if (allowVerticalScroll)
    {
        minHeight = calcMinHeight;
        maxHeight = calcMaxHeight;
    }
    GUILayoutContainer::PlaceVertically(y, ch);
    rect.height = height;
    clientHeight = ch;
}

// ---- records and runs -------------------------------------------------------------------------------------

XentraHashtable* GUILayoutUtility::s_LayoutRecords = nullptr;
XentraHashtable* GUILayoutUtility::s_WindowRecords = nullptr;
// A working record whose three pointers are switched to the selected tree. Being null is also the
// sign that the statics are not set up yet.
GUILayoutUtility::LayoutRecord* GUILayoutUtility::current = nullptr;
Rect GUILayoutUtility::s_UnitRect = {0, 0, 1, 1};
GUIStyle* GUILayoutUtility::s_SpaceStyle = nullptr;

void GUILayoutUtility::LayoutRecord::Ctor()
{
    topLevel = GUILayoutContainer::New();
    openContainers = GUINew<VelmoEngineInternal::ObjectStack>();
    openContainers->Construct();
    windows = GUILayoutContainer::New();
    // The top container is pushed as the outermost open one, so the stack starts with a container
    // to add to.
    openContainers->Push(topLevel);
}

GUILayoutUtility::LayoutRecord* GUILayoutUtility::LayoutRecord::New()
{
    LayoutRecord* record = GUINew<LayoutRecord>();
    record->Ctor();
    return record;
}

void GUILayoutUtility::Cctor()
{
    s_LayoutRecords = XentraHashtable::New();
    s_WindowRecords = XentraHashtable::New();
    // Created after the two tables, because EnsureStatics takes a non-null current as proof that
    // they exist.
    current = LayoutRecord::New();
    s_UnitRect = {0, 0, 1, 1};
}

namespace
{
void EnsureStatics()
{
    // Called at the start of the entry points that use the tables or the current record, so they
    // work even if the static constructor has not run.
    if (GUILayoutUtility::current == nullptr)
        GUILayoutUtility::Cctor();
}

int32_t CurrentEventType() { return GUINotNull(Event::get_current())->get_type(); }

// Trees are built during this event type and reused during the others.
const int32_t kLayoutEvent = 8;
} // namespace

GUIStyle* GUILayoutUtility::get_spaceStyle()
{
    if (s_SpaceStyle == nullptr)
        s_SpaceStyle = GUIStyle::New();
    // Reset at each call, so a change made through the returned shared style does not last into
    // the next use.
    s_SpaceStyle->set_stretchWidth(false);
    return s_SpaceStyle;
}

// Finds or creates the record for an ID and points current at it. Windows have a table of their
// own, so a window and a script with the same number do not share a tree.
GUILayoutUtility::LayoutRecord* GUILayoutUtility::SelectRecord(int32_t id, bool isWindow)
{
    EnsureStatics();
    XentraHashtable* records = isWindow ? s_WindowRecords : s_LayoutRecords;
    XentraObject* key = xentra_value_box(xentra_core_classes().int32, &id);
    LayoutRecord* record = static_cast<LayoutRecord*>(records->get_Item(key));
    if (record == nullptr)
    {
        record = LayoutRecord::New();
        records->set_Item(key, record);
    }
    // The pointers are copied into the existing current object, so current and the record refer to
    // the same containers and the same stack.
    current->topLevel = record->topLevel;
    current->openContainers = record->openContainers;
    current->windows = record->windows;
    return record;
}

namespace
{
void StartTree(GUILayoutUtility::LayoutRecord* record, GUILayoutContainer* top)
{
    GUILayoutUtility::LayoutRecord* current = GUILayoutUtility::current;
    // The new top goes into both the stored record and current; with current alone, the following
    // events would find the old tree under this ID.
    record->topLevel = current->topLevel = top;
    // The stack is shared with the record and may still hold containers from the last layout, so
    // it is emptied before the new top goes in.
    current->openContainers->Clear();
    current->openContainers->Push(top);
    record->windows = current->windows = GUILayoutContainer::New();
}

// Copies pointers, not containers, so later events see the very rectangles the layout event worked
// out.
void RestoreTree(GUILayoutUtility::LayoutRecord* record)
{
    GUILayoutUtility::current->topLevel = record->topLevel;
    GUILayoutUtility::current->openContainers = record->openContainers;
    GUILayoutUtility::current->windows = record->windows;
}
} // namespace

void GUILayoutUtility::Begin(int32_t instanceID)
{
    LayoutRecord* record = SelectRecord(instanceID, false);
    if (CurrentEventType() == kLayoutEvent)
        StartTree(record, GUILayoutContainer::New());
    else
        RestoreTree(record);
}

void GUILayoutUtility::BeginWindow(int32_t windowID, GUIStyle* style, XentraArrayRef<GUILayoutConstraint*> options)
{
    LayoutRecord* record = SelectRecord(windowID, true);
    if (CurrentEventType() != kLayoutEvent)
    {
        // Outside the layout event style and options are ignored, since the stored tree already
        // carries them.
        RestoreTree(record);
        return;
    }
    GUILayoutContainer* top = GUILayoutContainer::New();
    // Style first, then options: setting the style recalculates stretch and would undo a stretch
    // option.
    top->set_style(style);
    // An ID other than -1 makes Layout treat this tree as a free container instead of fitting it
    // to the screen.
    top->windowID = windowID;
    if (options)
        top->ApplyConstraints(options);
    StartTree(record, top);
}

namespace
{
float ScreenPoints(bool width)
{
    const float pixels = static_cast<float>(width ? Screen::get_width() : Screen::get_height());
    // Layout works in points: 1920 pixels at 2 pixels per point give 960.
    return pixels / GUIUtility::get_pixelsPerPoint();
}

// Widths are finished before heights are measured, because an item's height can depend on its
// width. Bounded keeps the tree at its measured maximum: on a 960 point screen, content with a
// maximum of 300 gets 300; unbounded it gets 960.
void LayoutTop(GUILayoutContainer* top, bool bounded)
{
    top->MeasureWidth();
    const float w = ScreenPoints(true);
    top->PlaceHorizontally(0, bounded ? std::min(w, top->maxWidth) : w);
    top->MeasureHeight();
    const float h = ScreenPoints(false);
    top->PlaceVertically(0, bounded ? std::min(h, top->maxHeight) : h);
}
} // namespace

void GUILayoutUtility::Layout()
{
    EnsureStatics();
    GUILayoutContainer* top = GUINotNull(current->topLevel);
    if (top->windowID == -1)
        LayoutTop(top, true);
    else
        LayoutFreeContainer(top);
    // The separate free containers are laid out after the main tree, each from its own rectangle.
    LayoutFreeContainers(current->windows);
}

void GUILayoutUtility::LayoutFullScreen()
{
    EnsureStatics();
    LayoutTop(GUINotNull(current->topLevel), false);
    LayoutFreeContainers(current->windows);
}

void GUILayoutUtility::LayoutFreeContainers(GUILayoutContainer* holder)
{
    GUINotNull(holder);
    XentraClass* containerClass = XentraClassOf<GUILayoutContainer>::Get();
    for (int32_t i = 0; i < holder->items.Count(); ++i)
    {
        GUILayoutItem* item = GUINotNull(holder->items.At(i));
        // The list accepts plain items too, so the class is checked before the static cast below.
        if (!xentra_object_isinst(item, containerClass))
            RaiseInvalidCast(item, containerClass);
        LayoutFreeContainer(static_cast<GUILayoutContainer*>(item));
    }
    holder->ResetCursor();
}

void GUILayoutUtility::LayoutFreeContainer(GUILayoutContainer* c)
{
    GUINotNull(c);
    if (!c->isWindow)
    {
        // The limits are saved because measuring overwrites them. With both set to 200 and content
        // needing 500, measuring raises the maximum to 500, but the clamp brings the width back to
        // 200.
        const float w0 = c->minWidth, W0 = c->maxWidth;
        c->MeasureWidth();
        c->PlaceHorizontally(c->rect.x, Clamp(c->maxWidth, w0, W0));
        const float h0 = c->minHeight, H0 = c->maxHeight;
        c->MeasureHeight();
        c->PlaceVertically(c->rect.y, Clamp(c->maxHeight, h0, H0));
        return;
    }
    c->MeasureWidth();
    // A window's position and size come from the engine, and the measured limits correct them: a
    // window 100 wide whose content needs 150 becomes 150.
    const Rect r = Internal_GetWindowRect(c->windowID);
    c->PlaceHorizontally(r.x, Clamp(r.width, c->minWidth, c->maxWidth));
    c->MeasureHeight();
    c->PlaceVertically(r.y, Clamp(r.height, c->minHeight, c->maxHeight));
    // Hands the corrected rectangle back to the engine once both axes are final.
    Internal_MoveWindow(c->windowID, c->rect);
}

Rect GUILayoutUtility::Internal_GetWindowRect(int32_t windowID)
{
    // The text names the engine method by its full signature, so it must match that name exactly.
    // The static is set up on the first call and reused.
    static InternalCall<void (*)(int32_t, Rect*)> s_Call(
        "VelmoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(System.Int32,VelmoEngine.Rect&)");
    // Zeroed first, so the result is defined even if the call writes nothing.
    Rect r = {0, 0, 0, 0};
    s_Call(windowID, &r);
    return r;
}

void GUILayoutUtility::Internal_MoveWindow(int32_t windowID, Rect r)
{
    static InternalCall<void (*)(int32_t, Rect*)> s_Call(
        "VelmoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,VelmoEngine.Rect&)");
    // Passes the address of the local copy, so a change made by the callee does not reach the
    // caller.
    s_Call(windowID, &r);
}

// ---- registration -----------------------------------------------------------------------------------------

void RegisterGUILayoutClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t internal = kXentraMethodPrivate;
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    // Sealed together with abstract is how .NET metadata describes a static class.
    const uint32_t staticClass = kXentraTypeAttrSealed | kXentraTypeAttrAbstract;

    XentraClass* constraint = XentraClassBuilder<GUILayoutConstraint, XentraObject>(image, ns, "GUILayoutConstraint", kXentraTypeAttrSealed);
    if (!constraint)
        return;
    // Registered after its outer class, which NestedIn needs, and before the kind field that has
    // this type.
    XentraClassBuilder<GUILayoutConstraint::Kind>(image, "", "Kind")
        .Value("FixedWidth", GUILayoutConstraint::Kind::FixedWidth)
        .Value("FixedHeight", GUILayoutConstraint::Kind::FixedHeight)
        .Value("MinWidth", GUILayoutConstraint::Kind::MinWidth)
        .Value("MaxWidth", GUILayoutConstraint::Kind::MaxWidth)
        .Value("MinHeight", GUILayoutConstraint::Kind::MinHeight)
        .Value("MaxHeight", GUILayoutConstraint::Kind::MaxHeight)
        .Value("StretchWidth", GUILayoutConstraint::Kind::StretchWidth)
        .Value("StretchHeight", GUILayoutConstraint::Kind::StretchHeight)
        .Value("Spacing", GUILayoutConstraint::Kind::Spacing)
        .NestedIn(constraint);
    // Continues the class created above rather than creating another one.
    XentraClassBuilder<GUILayoutConstraint>(constraint)
        .Field("kind", &GUILayoutConstraint::kind, kXentraFieldPrivate)
        .Field("value", &GUILayoutConstraint::value, kXentraFieldPrivate)
        .Method(".ctor", &GUILayoutConstraint::CtorWith, ctor);
    XentraClassBuilder<GUIAutoLayout, XentraObject>(image, ns, "GUIAutoLayout", staticClass)
        .Method("Width", &GUIAutoLayout::Width)
        .Method("Height", &GUIAutoLayout::Height);

    // Base classes are registered before the classes built on them: item, then container, then
    // scroll container.
    XentraClassBuilder<GUILayoutItem, XentraObject>(image, ns, "GUILayoutItem")
        .Field("minWidth", &GUILayoutItem::minWidth)
        .Field("maxWidth", &GUILayoutItem::maxWidth)
        .Field("minHeight", &GUILayoutItem::minHeight)
        .Field("maxHeight", &GUILayoutItem::maxHeight)
        .Field("rect", &GUILayoutItem::rect)
        .Field("stretchWidth", &GUILayoutItem::stretchWidth)
        .Field("stretchHeight", &GUILayoutItem::stretchHeight)
        .Field("m_Style", &GUILayoutItem::m_Style, kXentraFieldPrivate)
        .StaticField("s_UnitRect", &GUILayoutItem::s_UnitRect, kXentraFieldPrivate)
        .StaticField("s_DumpIndent", &GUILayoutItem::s_DumpIndent, kXentraFieldPrivate)
        .Method(".ctor", &GUILayoutItem::CtorWith, ctor)
        .Method("get_style", &GUILayoutItem::get_style)
        .Method("set_style", &GUILayoutItem::set_style)
        .Method("get_margin", &GUILayoutItem::get_margin, virt)
        .Method("MeasureWidth", &GUILayoutItem::MeasureWidth, virt)
        .Method("MeasureHeight", &GUILayoutItem::MeasureHeight, virt)
        .Method("PlaceHorizontally", &GUILayoutItem::PlaceHorizontally, virt)
        .Method("PlaceVertically", &GUILayoutItem::PlaceVertically, virt)
        .Method("ApplyStyle", &GUILayoutItem::ApplyStyle, virt)
        .Method("ApplyConstraints", &GUILayoutItem::ApplyConstraints, virt)
        .Method("ToString", &GUILayoutItem::ToString, virt);

    // The virtual methods repeat the item's names, so a managed call through an item reaches the
    // container's version.
    XentraClassBuilder<GUILayoutContainer, GUILayoutItem>(image, ns, "GUILayoutContainer")
        .Field("items", &GUILayoutContainer::items)
        .Field("isVertical", &GUILayoutContainer::isVertical)
        .Field("placeAtOrigin", &GUILayoutContainer::placeAtOrigin)
        .Field("spacing", &GUILayoutContainer::spacing)
        .Field("extraFlag", &GUILayoutContainer::extraFlag)
        .Field("isWindow", &GUILayoutContainer::isWindow)
        .Field("windowID", &GUILayoutContainer::windowID)
        .Field("m_Cursor", &GUILayoutContainer::m_Cursor, kXentraFieldPrivate)
        .Field("m_StretchWeightX", &GUILayoutContainer::m_StretchWeightX, kXentraFieldFamily)
        .Field("m_StretchWeightY", &GUILayoutContainer::m_StretchWeightY, kXentraFieldFamily)
        .Field("m_HeightOptionGiven", &GUILayoutContainer::m_HeightOptionGiven, kXentraFieldFamily)
        .Field("m_WidthOptionGiven", &GUILayoutContainer::m_WidthOptionGiven, kXentraFieldFamily)
        .Field("m_ChildMinWidth", &GUILayoutContainer::m_ChildMinWidth, kXentraFieldFamily)
        .Field("m_ChildMaxWidth", &GUILayoutContainer::m_ChildMaxWidth, kXentraFieldFamily)
        .Field("m_ChildMinHeight", &GUILayoutContainer::m_ChildMinHeight, kXentraFieldFamily)
        .Field("m_ChildMaxHeight", &GUILayoutContainer::m_ChildMaxHeight, kXentraFieldFamily)
        .Field("m_Margin", &GUILayoutContainer::m_Margin, kXentraFieldPrivate)
        .Constructor(&GUILayoutContainer::Ctor)
        .Method("ResetCursor", &GUILayoutContainer::ResetCursor)
        .Method("get_margin", &GUILayoutContainer::get_margin, virt)
        .Method("ApplyStyle", &GUILayoutContainer::ApplyStyle, virt)
        .Method("ApplyConstraints", &GUILayoutContainer::ApplyConstraints, virt)
        .Method("MeasureWidth", &GUILayoutContainer::MeasureWidth, virt)
        .Method("MeasureHeight", &GUILayoutContainer::MeasureHeight, virt)
        .Method("PlaceHorizontally", &GUILayoutContainer::PlaceHorizontally, virt)
        .Method("PlaceVertically", &GUILayoutContainer::PlaceVertically, virt)
        .Method("ToString", &GUILayoutContainer::ToString, virt);

    XentraClassBuilder<GUILayoutScrollContainer, GUILayoutContainer>(image, ns, "GUILayoutScrollContainer")
        .Field("calcMinWidth", &GUILayoutScrollContainer::calcMinWidth)
        .Field("calcMaxWidth", &GUILayoutScrollContainer::calcMaxWidth)
        .Field("calcMinHeight", &GUILayoutScrollContainer::calcMinHeight)
        .Field("calcMaxHeight", &GUILayoutScrollContainer::calcMaxHeight)
        .Field("clientWidth", &GUILayoutScrollContainer::clientWidth)
        .Field("clientHeight", &GUILayoutScrollContainer::clientHeight)
        .Field("allowHorizontalScroll", &GUILayoutScrollContainer::allowHorizontalScroll)
        .Field("allowVerticalScroll", &GUILayoutScrollContainer::allowVerticalScroll)
        .Field("needsHorizontalScrollbar", &GUILayoutScrollContainer::needsHorizontalScrollbar)
        .Field("needsVerticalScrollbar", &GUILayoutScrollContainer::needsVerticalScrollbar)
        .Field("horizontalScrollbar", &GUILayoutScrollContainer::horizontalScrollbar)
        .Field("verticalScrollbar", &GUILayoutScrollContainer::verticalScrollbar)
        .Constructor(&GUILayoutScrollContainer::Ctor)
        .Method("MeasureWidth", &GUILayoutScrollContainer::MeasureWidth, virt)
        .Method("PlaceHorizontally", &GUILayoutScrollContainer::PlaceHorizontally, virt)
        .Method("MeasureHeight", &GUILayoutScrollContainer::MeasureHeight, virt)
        .Method("PlaceVertically", &GUILayoutScrollContainer::PlaceVertically, virt);

    XentraClass* utility = XentraClassBuilder<GUILayoutUtility, XentraObject>(image, ns, "GUILayoutUtility", kXentraTypeAttrPublic);
    if (!utility)
        return;
    // The record class comes before the utility's static fields, since current is of this type.
    XentraClassBuilder<GUILayoutUtility::LayoutRecord, XentraObject>(image, "", "LayoutRecord", kXentraTypeAttrSealed)
        .Field("topLevel", &GUILayoutUtility::LayoutRecord::topLevel)
        .Field("openContainers", &GUILayoutUtility::LayoutRecord::openContainers)
        .Field("windows", &GUILayoutUtility::LayoutRecord::windows)
        .Constructor(&GUILayoutUtility::LayoutRecord::Ctor)
        .NestedIn(utility);
    typedef GUILayoutUtility U;
    XentraClassBuilder<GUILayoutUtility>(utility)
        .StaticField("s_LayoutRecords", &U::s_LayoutRecords, kXentraFieldPrivate)
        .StaticField("s_WindowRecords", &U::s_WindowRecords, kXentraFieldPrivate)
        .StaticField("current", &U::current, kXentraFieldPrivate)
        .StaticField("s_UnitRect", &U::s_UnitRect, kXentraFieldPrivate)
        .StaticField("s_SpaceStyle", &U::s_SpaceStyle, kXentraFieldPrivate)
        .Method(".cctor", &U::Cctor, cctor)
        .Method("get_spaceStyle", &U::get_spaceStyle, internal)
        .Method("SelectRecord", &U::SelectRecord, internal)
        .Method("Begin", &U::Begin, internal)
        .Method("BeginWindow", &U::BeginWindow, internal)
        .Method("Layout", &U::Layout, internal)
        .Method("LayoutFullScreen", &U::LayoutFullScreen, internal)
        .Method("LayoutFreeContainers", &U::LayoutFreeContainers, internal)
        .Method("LayoutFreeContainer", &U::LayoutFreeContainer, internal)
        .Method("Internal_GetWindowRect", &U::Internal_GetWindowRect, internal)
        .Method("Internal_MoveWindow", &U::Internal_MoveWindow, internal);
}
} // namespace VelmoEngine
