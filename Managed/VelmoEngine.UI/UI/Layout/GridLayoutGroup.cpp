/*
 * Lays children out in equal cells, first reporting how much room the grid needs and then placing
 * it. The two CalculateLayoutInput methods turn the child count and the constraint into column and
 * row counts, and those into sizes for the layout system. SetCellsAlongAxis does the placing: axis
 * 0 gives children their size and anchors, axis 1 works out the grid and sets both coordinates.
 * The horizontal steps come before the vertical ones, because a flexible grid's row count depends
 * on the width it was given.
 */
#include "Managed/VelmoEngine.UI/UI/Layout/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
int32_t Ceil(float v) { return Mathf::CeilToInt(v); }
int32_t Floor(float v) { return Mathf::FloorToInt(v); }
int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A count along one axis: never below 1, so nothing divides by it.
int32_t AtLeastOne(int32_t count) { return count < 1 ? 1 : count; }
} // namespace

// Reports the width needed. The base pass runs before the child count is read. With a fixed column
// or row count, minimum and preferred widths are equal; only a flexible grid has a range between
// them.
void GridLayoutGroup::CalculateLayoutInputHorizontal()
{
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int32_t n = m_RectChildren.Count();
    int32_t minColumns = 0;
    int32_t preferredColumns = 0;
    // For a fixed row count the columns are children divided by rows, rounded up: 7 children in 3
    // rows need 3 columns. Taking off 0.001 stops a quotient that float error leaves just above a
    // whole number from adding an empty column.
    if (m_Constraint == Constraint::FixedColumnCount)
        minColumns = preferredColumns = ConstraintCount();
    else if (m_Constraint == Constraint::FixedRowCount)
        minColumns = preferredColumns = Ceil(static_cast<float>(n) / ConstraintCount() - 0.001f);
    else
    {
        // A flexible grid can shrink to one column but prefers a nearly square shape: 10 children
        // have a root of about 3.16, so 4 columns.
        minColumns = 1;
        preferredColumns = Ceil(std::sqrt(static_cast<float>(n)));
    }
    const float padH = PaddingAlong(0);
    // Each column is counted with a gap after it, and the last gap is taken off again. With
    // padding 20, cells of 100, spacing 10 and 3 columns, the width is 20 + 330 - 10 = 340.
    SetLayoutInputForAxis(padH + (m_CellSize.x + m_Spacing.x) * minColumns - m_Spacing.x,
                          padH + (m_CellSize.x + m_Spacing.x) * preferredColumns - m_Spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical()
{
    const int32_t n = m_RectChildren.Count();
    int32_t minRows = 0;
    if (m_Constraint == Constraint::FixedColumnCount)
        minRows = Ceil(static_cast<float>(n) / ConstraintCount() - 0.001f);
    else if (m_Constraint == Constraint::FixedRowCount)
        minRows = ConstraintCount();
    else
    {
        // Uses the current width of the rect, so the width must already be settled when this runs,
        // or the row count belongs to an old width.
        const float width = get_rectTransform()->get_rect().width;
        // One spacing is added to the width because a row has one gap fewer than cells. Width 350,
        // padding 20, spacing 10 and cells of 100 give 340 / 110, so 3 columns, and 10 children
        // then need 4 rows. The 0.001 keeps an exact fit from rounding down.
        const int32_t cellCountX = std::max(1, Floor((width - PaddingAlong(0) + m_Spacing.x + 0.001f) / (m_CellSize.x + m_Spacing.x)));
        minRows = Ceil(static_cast<float>(n) / cellCountX);
    }
    // The same height is passed as minimum and preferred, as the row count leaves nothing to
    // choose.
    const float minSpace = PaddingAlong(1) + (m_CellSize.y + m_Spacing.y) * minRows - m_Spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

// The two axes do different work: 0 sizes every child and moves none, 1 computes the grid once and
// writes both x and y. Positions wait for the second call since they need the final width and
// height together.
void GridLayoutGroup::SetCellsAlongAxis(int32_t axis)
{
    const int32_t n = m_RectChildren.Count();
    if (axis == 0)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            RectTransform* rect = m_RectChildren.At(i);
            // The child is registered with the tracker before its anchors and size are changed.
            // Both anchors meet in one point, so sizeDelta is the child's actual size.
            m_Tracker.Add(this, rect, 16134);
            rect->set_anchorMin(Vector2{0, 1});
            rect->set_anchorMax(Vector2{0, 1});
            rect->set_sizeDelta(m_CellSize);
        }
        return;
    }
    // No children places nothing (the counts below would divide by 0).
    if (n == 0)
        return;
    const Rect r = get_rectTransform()->get_rect();
    int32_t cellCountX = 1;
    int32_t cellCountY = 1;
    if (m_Constraint == Constraint::FixedColumnCount)
    {
        cellCountX = ConstraintCount();
        cellCountY = Ceil(static_cast<float>(n) / cellCountX - 0.001f);
    }
    else if (m_Constraint == Constraint::FixedRowCount)
    {
        cellCountY = ConstraintCount();
        cellCountX = Ceil(static_cast<float>(n) / cellCountY - 0.001f);
    }
    else
    {
        // When cell plus spacing is 0 or less, cells never use up the width, so the count is
        // unlimited and the division is skipped. INT32_MAX is cut down to the child count further
        // on.
        cellCountX = m_CellSize.x + m_Spacing.x <= 0
                         ? INT32_MAX
                         : std::max(1, Floor((r.width - PaddingAlong(0) + m_Spacing.x + 0.001f) / (m_CellSize.x + m_Spacing.x)));
        cellCountY = m_CellSize.y + m_Spacing.y <= 0
                         ? INT32_MAX
                         : std::max(1, Floor((r.height - PaddingAlong(1) + m_Spacing.y + 0.001f) / (m_CellSize.y + m_Spacing.y)));
    }
    // The rounding above can reach 0: one child with a fixed count of 2000 gives 0.0005 - 0.001,
    // which rounds up to 0. The count is a divisor below, so it is raised to 1.
    cellCountX = AtLeastOne(cellCountX);
    cellCountY = AtLeastOne(cellCountY);
    // Relies on the numbering of Corner: the remainder tells left from right and the quotient
    // upper from lower. LowerLeft is 2, giving 0 and 1. Reordering the enum would break this.
    const int32_t cornerX = static_cast<int32_t>(m_StartCorner) % 2;
    const int32_t cornerY = static_cast<int32_t>(m_StartCorner) / 2;
    int32_t cellsPerMainAxis, actualCellCountX, actualCellCountY;
    if (m_StartAxis == Axis::Horizontal)
    {
        // cellsPerMainAxis is where a line wraps, while the actual counts are the cells in use and
        // serve alignment. With room for 5 columns and only 2 children, lines wrap at 5 but the
        // aligned block is 2 wide and 1 high.
        cellsPerMainAxis = cellCountX;
        actualCellCountX = ClampInt(cellCountX, 1, n);
        actualCellCountY = ClampInt(cellCountY, 1, Ceil(static_cast<float>(n) / cellsPerMainAxis));
    }
    else
    {
        cellsPerMainAxis = cellCountY;
        actualCellCountY = ClampInt(cellCountY, 1, n);
        actualCellCountX = ClampInt(cellCountX, 1, Ceil(static_cast<float>(n) / cellsPerMainAxis));
    }
    const Vector2 requiredSpace{actualCellCountX * m_CellSize.x + (actualCellCountX - 1) * m_Spacing.x,
                                actualCellCountY * m_CellSize.y + (actualCellCountY - 1) * m_Spacing.y};
    const Vector2 startOffset{GetStartOffset(0, requiredSpace.x), GetStartOffset(1, requiredSpace.y)};
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t positionX, positionY;
        if (m_StartAxis == Axis::Horizontal)
        {
            // Filling by rows with 3 cells per line puts child 5 at column 2 of row 1, counting
            // from 0. The other branch swaps the two results.
            positionX = i % cellsPerMainAxis;
            positionY = i / cellsPerMainAxis;
        }
        else
        {
            positionX = i / cellsPerMainAxis;
            positionY = i % cellsPerMainAxis;
        }
        // Starting from the far side mirrors the index inside the used block, not the available
        // one: with 3 used columns, 0 becomes 2.
        if (cornerX == 1)
            positionX = actualCellCountX - 1 - positionX;
        if (cornerY == 1)
            positionY = actualCellCountY - 1 - positionY;
        SetChildAlongAxisWithSize(m_RectChildren.At(i), 0, startOffset.x + (m_CellSize.x + m_Spacing.x) * positionX, m_CellSize.x);
        SetChildAlongAxisWithSize(m_RectChildren.At(i), 1, startOffset.y + (m_CellSize.y + m_Spacing.y) * positionY, m_CellSize.y);
    }
}

void RegisterGridLayoutGroupClass(XentraImage* image)
{
    using G = GridLayoutGroup;
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<G, LayoutGroup> b(image, ns, "GridLayoutGroup");
    ComponentMenu(b, "Layout/Grid Layout Group", 152);
    XentraClassBuilder<G::Corner>(image, ns, "Corner")
        .NestedIn(b)
        .Value("UpperLeft", G::Corner::UpperLeft)
        .Value("UpperRight", G::Corner::UpperRight)
        .Value("LowerLeft", G::Corner::LowerLeft)
        .Value("LowerRight", G::Corner::LowerRight);
    XentraClassBuilder<G::Axis>(image, ns, "Axis").NestedIn(b).Value("Horizontal", G::Axis::Horizontal).Value("Vertical", G::Axis::Vertical);
    XentraClassBuilder<G::Constraint>(image, ns, "Constraint")
        .NestedIn(b)
        .Value("Flexible", G::Constraint::Flexible)
        .Value("FixedColumnCount", G::Constraint::FixedColumnCount)
        .Value("FixedRowCount", G::Constraint::FixedRowCount);
    // The fields are registered directly, past the property setters, which is why the layout code
    // reads the count through ConstraintCount().
    b.Field("m_StartCorner", &G::m_StartCorner, kXentraFieldFamily);
    Stored(b);
    b.Field("m_StartAxis", &G::m_StartAxis, kXentraFieldFamily);
    Stored(b);
    b.Field("m_CellSize", &G::m_CellSize, kXentraFieldFamily);
    Stored(b);
    b.Field("m_Spacing", &G::m_Spacing, kXentraFieldFamily);
    Stored(b);
    b.Field("m_Constraint", &G::m_Constraint, kXentraFieldFamily);
    Stored(b);
    b.Field("m_ConstraintCount", &G::m_ConstraintCount, kXentraFieldFamily);
    Stored(b);
    b.Method("get_startCorner", &G::get_startCorner)
        .Method("set_startCorner", &G::set_startCorner)
        .Method("get_startAxis", &G::get_startAxis)
        .Method("set_startAxis", &G::set_startAxis)
        .Method("get_cellSize", &G::get_cellSize)
        .Method("set_cellSize", &G::set_cellSize)
        .Method("get_spacing", &G::get_spacing)
        .Method("set_spacing", &G::set_spacing)
        .Method("get_constraint", &G::get_constraint)
        .Method("set_constraint", &G::set_constraint)
        .Method("get_constraintCount", &G::get_constraintCount)
        .Method("set_constraintCount", &G::set_constraintCount)
        .VirtualMethod("CalculateLayoutInputHorizontal", &G::CalculateLayoutInputHorizontal)
        .VirtualMethod("CalculateLayoutInputVertical", &G::CalculateLayoutInputVertical)
        .VirtualMethod("SetLayoutHorizontal", &G::SetLayoutHorizontal)
        .VirtualMethod("SetLayoutVertical", &G::SetLayoutVertical);
}
} // namespace UI
} // namespace VelmoEngine
