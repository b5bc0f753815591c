/*
 * Keeps nested clip rectangles in GUI space and derives from them, for the event being handled,
 * the local mouse position, the visible area and the repaint projection. Begin stores the event's
 * absolute mouse values and empties the stack; a successful Push, Pop or SetMatrix then ends in
 * Apply, which works from those stored values again, so rounding does not build up from one change
 * to the next. For repaint events Apply goes on to ApplyRepaint. Begin has to come first, as it
 * also sets the top-level rectangle, and End puts the absolute mouse values back into the event.
 */
#include "Runtime/IMGUI/GUIClipStack.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const Rectf kTopLevelRect(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
const float kEpsilon = 1e-5f;
const float kDivisionGuard = 1e-7f;

GUITargetSizeFunction s_TargetSize = nullptr;

// The top-level record of an empty stack: local (0, 0) is the screen's.
GUIClipRecord TopLevelRecord()
{
    GUIClipRecord record;
    record.physical = kTopLevelRect;
    record.pushed = kTopLevelRect;
    // A record's local origin lies at physical plus scroll, so -10000 + 10000 puts it at 0
    // although the rectangle starts far outside the screen.
    record.scroll = Vector2f(10000.0f, 10000.0f);
    return record;
}

Vector2f PerspectiveTransform(const Matrix4x4f& m, const Vector2f& p)
{
    const Vector4f q = m.MultiplyVector4(Vector4f(p.x, p.y, 0.0f, 1.0f));
    if (std::fabs(q.w) > kDivisionGuard)
        return Vector2f(q.x / q.w, q.y / q.w);
    // A w near zero has no finite projected point; returning the origin keeps infinities and NaN
    // out of the mouse position and the projection.
    return Vector2f(0.0f, 0.0f);
}

// Left and top edges count as inside, right and bottom edges do not, so neighbours do not both
// claim a point on their common edge. A zero or negative size contains nothing.
bool Contains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}
} // namespace

void SetGUITargetSizeFunction(GUITargetSizeFunction function)
{
    s_TargetSize = function;
}

GUIClipStack::GUIClipStack()
    : m_Records(kMemEditorGui),
      m_MatrixScale(1.0f),
      m_Matrix(Matrix4x4f::identity),
      m_InverseMatrix(Matrix4x4f::identity),
      m_MouseInside(0),
      m_PixelsPerPoint(1.0f),
      m_ClipTextureMatrix(Matrix4x4f::identity),
      m_Projection(Matrix4x4f::identity)
{
}

// A reference to a pushed record holds only until the stack changes.
const GUIClipRecord& GUIClipStack::GetTopRecord() const
{
    static const GUIClipRecord topLevel = TopLevelRecord();
    return m_Records.empty() ? topLevel : m_Records.back();
}

void GUIClipStack::Begin(InputEventRecord& event)
{
    m_AbsoluteMouse = event.mousePosition;
    // Keeping the earlier position instead of the delta lets Apply take both points through the
    // current matrix and clip before it subtracts them.
    m_PreviousAbsoluteMouse = Vector2f(m_AbsoluteMouse.x - event.delta.x, m_AbsoluteMouse.y - event.delta.y);
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Records.clear();
    m_TopLevelRect = kTopLevelRect;
    Apply(event);
}

// The incoming rectangle is relative to the parent's local origin, while the stored physical one
// is in GUI space and cut to the parent's. The first record has no parent and is stored uncut.
void GUIClipStack::Push(InputEventRecord& event, const Rectf& rect, Vector2f& scroll, const Vector2f& renderOffset)
{
    float x = rect.x, y = rect.y;
    float xMax = rect.x + rect.width, yMax = rect.y + rect.height;
    GUIClipRecord record;
    if (!m_Records.empty())
    {
        const GUIClipRecord& parent = m_Records.back();
        const float dx = parent.physical.x + parent.scroll.x;
        const float dy = parent.physical.y + parent.scroll.y;
        x += dx, xMax += dx;
        y += dy, yMax += dy;
        if (x < parent.physical.x)
        {
            // Cutting the left edge moves x to the right, so scroll takes up the same distance and
            // the local origin stays put. With a parent at 100 without scroll, rect.x = -30 gives
            // x = 70; scroll.x drops by 30, x becomes 100, and the origin is still 100 - 30 = 70
            // if the caller passed no scroll.
            scroll.x += x - parent.physical.x;
            x = parent.physical.x;
        }
        if (y < parent.physical.y)
        {
            scroll.y += y - parent.physical.y;
            y = parent.physical.y;
        }
        // The outer max keeps the width from going negative when the child lies wholly beyond the
        // parent: parent 100 to 300 and child 350 to 400 give xMax = max(300, 350) = 350, a width
        // of 0.
        xMax = std::max(std::min(xMax, parent.physical.x + parent.physical.width), x);
        yMax = std::max(std::min(yMax, parent.physical.y + parent.physical.height), y);
        // Has to follow the cuts above, so that the total includes the adjusted scroll.
        record.totalScroll = Vector2f(parent.totalScroll.x + scroll.x, parent.totalScroll.y + scroll.y);
        record.totalRenderOffset =
            Vector2f(parent.totalRenderOffset.x + renderOffset.x, parent.totalRenderOffset.y + renderOffset.y);
    }
    else
    {
        record.totalScroll = scroll;
        record.totalRenderOffset = renderOffset;
    }
    record.physical = Rectf(x, y, xMax - x, yMax - y);
    record.pushed = rect;
    record.scroll = scroll;
    m_Records.push_back(record);
    Apply(event);
}

void GUIClipStack::Pop(InputEventRecord& event)
{
    if (m_Records.empty())
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Records.pop_back();
    Apply(event);
}

void GUIClipStack::SetMatrix(InputEventRecord& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // Inverting into a local first makes m_Matrix and m_InverseMatrix change together or not at
    // all; Apply uses them as a pair.
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on "
                    "Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Apply(event);
}

Vector2f GUIClipStack::InverseTransform(const Vector2f& p) const
{
    return PerspectiveTransform(m_InverseMatrix, p);
}

// Takes an absolute point through the inverse matrix into GUI space, then subtracts the top
// record's origin. With a GUI scale of 2 and a top record at 100 without scroll, absolute x = 260
// becomes 130 and then 30.
Vector2f GUIClipStack::Unclip(const Vector2f& point) const
{
    Vector2f local = InverseTransform(point);
    if (!m_Records.empty())
    {
        const GUIClipRecord& top = m_Records.back();
        local.x -= top.physical.x + top.scroll.x;
        local.y -= top.physical.y + top.scroll.y;
    }
    return local;
}

void GUIClipStack::Apply(InputEventRecord& event)
{
    const Matrix4x4f& m = m_Matrix;
    const float column0 = std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
    const float column1 = std::sqrt(m.Get(0, 1) * m.Get(0, 1) + m.Get(1, 1) * m.Get(1, 1) + m.Get(2, 1) * m.Get(2, 1));
    // The mean length of the first two columns, which rotation does not change: scaling x by 2 and
    // y by 4 gives 3.
    m_MatrixScale = (column0 + column1) * 0.5f;

    // The top-level area carried into GUI space (affine part only).
    const Matrix4x4f& inv = m_InverseMatrix;
    float minX = std::numeric_limits<float>::infinity(), minY = minX;
    float maxX = -minX, maxY = -minX;
    const Vector2f corners[4] = {Vector2f(m_TopLevelRect.x, m_TopLevelRect.y),
                                 Vector2f(m_TopLevelRect.x + m_TopLevelRect.width, m_TopLevelRect.y),
                                 Vector2f(m_TopLevelRect.x, m_TopLevelRect.y + m_TopLevelRect.height),
                                 Vector2f(m_TopLevelRect.x + m_TopLevelRect.width, m_TopLevelRect.y + m_TopLevelRect.height)};
    // All four corners are needed, since a rotation can put any of them at an extreme.
    for (const Vector2f& c : corners)
    {
        const float x = inv.Get(0, 0) * c.x + inv.Get(0, 1) * c.y + inv.Get(0, 3);
        const float y = inv.Get(1, 0) * c.x + inv.Get(1, 1) * c.y + inv.Get(1, 3);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    const Rectf bounds(minX, minY, maxX - minX, maxY - minY);
    if (m_Records.empty())
    {
        m_VisibleRect = bounds;
    }
    else
    {
        const GUIClipRecord& top = m_Records.back();
        // Both rectangles are expressed in the top record's local space before they are
        // intersected. Its physical corner sits at -scroll there, because the origin is physical
        // plus scroll.
        const Rectf own(-top.scroll.x, -top.scroll.y, top.physical.width, top.physical.height);
        const Rectf moved(bounds.x - (top.physical.x + top.scroll.x), bounds.y - (top.physical.y + top.scroll.y), bounds.width,
                          bounds.height);
        if (top.physical.width > kEpsilon && top.physical.height > kEpsilon && bounds.width > kEpsilon &&
            bounds.height > kEpsilon)
        {
            const float left = std::max(own.x, moved.x);
            const float up = std::max(own.y, moved.y);
            // If the two do not meet, a negative width or height results, which
            // ComputeClipTextureMatrix treats as empty.
            m_VisibleRect = Rectf(left, up, std::min(own.x + own.width, moved.x + moved.width) - left,
                                  std::min(own.y + own.height, moved.y + moved.height) - up);
        }
        else
        {
            m_VisibleRect = Rectf();
        }
    }

    event.mousePosition = Unclip(m_AbsoluteMouse);
    // The test below needs the GUI-space point, not the local one just written to the event,
    // because physical is stored in GUI space.
    const Vector2f mouse = InverseTransform(m_AbsoluteMouse);
    bool inside = false;
    if (!m_Records.empty())
    {
        inside = Contains(m_Records.back().physical, mouse);
    }
    else
    {
        const Rectf& v = m_VisibleRect;
        const Rectf& t = m_TopLevelRect;
        const bool overlap = v.x < t.x + t.width && t.x < v.x + v.width && v.y < t.y + t.height && t.y < v.y + v.height;
        if (overlap)
        {
            // Tests against the rectangle enclosing both. With a GUI scale of 2 the visible one
            // runs from -5000 to 15000, inside the top-level one, so the latter decides.
            const float left = std::min(v.x, t.x), up = std::min(v.y, t.y);
            const float right = std::max(v.x + v.width, t.x + t.width), down = std::max(v.y + v.height, t.y + t.height);
            inside = Contains(Rectf(left, up, right - left, down - up), mouse);
        }
        else
        {
            inside = Contains(v, mouse);
        }
    }
    m_MouseInside = inside ? -1 : 0;
    // A wheel event's delta is a scroll amount, not a mouse movement, so it is left alone. For
    // other events the delta becomes local: a GUI scale of 2 halves it.
    if (event.rawType != kGUIEventScrollWheel)
    {
        const Vector2f previous = Unclip(m_PreviousAbsoluteMouse);
        event.delta = Vector2f(event.mousePosition.x - previous.x, event.mousePosition.y - previous.y);
    }
    if (event.rawType == kGUIEventRepaint)
        ApplyRepaint(event);
}

Matrix4x4f GUIClipStack::ComputeClipTextureMatrix(const Rectf& v)
{
    Matrix4x4f m(Matrix4x4f::identity);
    // An empty rectangle maps every point onto the texture's zero border,
    // where the infinite scale of the plain formula would give NaN.
    if (v.width <= 0.0f || v.height <= 0.0f)
    {
        m.Get(0, 0) = m.Get(1, 1) = m.Get(0, 3) = m.Get(1, 3) = 0.0f;
    }
    else
    {
        // Maps the rectangle onto 0.0625 to 0.9375 of the texture, leaving a border on each side.
        // For x = 100 and width 200 the scale is 0.004375 and the offset -0.375, so 100 gives
        // 0.0625 and 300 gives 0.9375.
        m.Get(0, 0) = 0.875f / v.width;
        m.Get(1, 1) = 0.875f / v.height;
        m.Get(0, 3) = 0.0625f - v.x * m.Get(0, 0);
        m.Get(1, 3) = 0.0625f - v.y * m.Get(1, 1);
    }
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

void GUIClipStack::SetDeviceClipTextureMatrix(const Rectf& visible)
{
    if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        BuiltinShaderParamValues& params = device->GetBuiltinParamValues();
        params.SetMatrix(kShaderMatGUIClipTexture, ComputeClipTextureMatrix(visible));
    }
}

void GUIClipStack::ApplyRepaint(const InputEventRecord& event)
{
    const GUIClipRecord& d = GetTopRecord();
    float tw = 1.0f, th = 1.0f;
    if (s_TargetSize)
        s_TargetSize(event.displayIndex, tw, th);
    const Vector3f scale(std::max(d.physical.width, 0.0f) / tw, std::max(d.physical.height, 0.0f) / th, 1.0f);
    const Vector2f n = PerspectiveTransform(
        m_Matrix, Vector2f(d.physical.x - d.totalRenderOffset.x, d.physical.y - d.totalRenderOffset.y));
    // Scale and offset place the record within the whole target. With identity matrix, no scroll,
    // one pixel per point, a record at x = 100 of width 400 and a target 800 wide, the scale is
    // 0.5 and the offset 50. Local 0 lands at 50 of the 0 to 400 range, one eighth across, which
    // is pixel 100.
    Matrix4x4f m1;
    m1.SetScale(scale);
    m1.SetPosition(Vector3f(scale.x * n.x, scale.y * n.y, 0.0f));
    const Matrix4x4f m2 = m1 * m_Matrix;
    const Vector2f u = PerspectiveTransform(m_Matrix, Vector2f(-d.scroll.x, -d.scroll.y));
    const float left = scale.x * u.x;
    const float top = scale.y * u.y;
    const float right = left + d.physical.width / m_PixelsPerPoint;
    const float bottom = top + d.physical.height / m_PixelsPerPoint;
    Matrix4x4f ortho;
    // The larger y is passed as bottom, so y grows downwards on the target.
    ortho.SetOrtho(left, right, bottom, top, -1.0f, 100.0f);
    m_Projection = ortho * m2;
    m_ClipTextureMatrix = ComputeClipTextureMatrix(m_VisibleRect);
    if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        // The viewport covers the whole target; the record's position comes from the projection
        // alone.
        device->SetViewport(RectInt(0, 0, static_cast<int>(tw), static_cast<int>(th)));
        device->SetProjectionMatrix(m_Projection);
        device->SetViewMatrix(Matrix4x4f::identity);
        device->GetBuiltinParamValues().SetMatrix(kShaderMatGUIClipTexture, m_ClipTextureMatrix);
    }
}

void GUIClipStack::End(InputEventRecord& event)
{
    // After a used or ignored event, leftover records are not reported and stay until the stack is
    // next cleared.
    if (event.rawType != kGUIEventIgnore && event.rawType != kGUIEventUsed && !m_Records.empty())
    {
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
        m_Records.clear();
    }
    m_MatrixScale = 1.0f;
    event.delta = Vector2f(m_AbsoluteMouse.x - m_PreviousAbsoluteMouse.x, m_AbsoluteMouse.y - m_PreviousAbsoluteMouse.y);
    event.mousePosition = m_AbsoluteMouse;
}
