#pragma once
// The GUI clip stack of one display: the GUI matrix and a stack of clip
// rectangles, each with its own origin and scroll offset. Every change
// derives again the visible rectangle, the current event's local mouse
// position and delta with the mouse-inside flag, and, while repainting, the
// device projection and the clip-texture matrix with which the GUI shaders
// mask out what lies outside the visible rectangle.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct InputEventRecord;

enum
{
    kGUIEventMouseDown = 0,
    kGUIEventMouseUp = 1,
    kGUIEventScrollWheel = 6,
    kGUIEventRepaint = 7,
    kGUIEventLayout = 8,
    kGUIEventIgnore = 11,
    kGUIEventUsed = 12
};

struct GUIClipRecord
{
    Rectf physical;
    Rectf pushed;
    Vector2f scroll;
    Vector2f totalScroll;
    Vector2f totalRenderOffset;
};
static_assert(sizeof(GUIClipRecord) == 56, "GUIClipRecord layout");

class GUIClipStack
{
public:
    GUIClipStack();

    void Begin(InputEventRecord& event);
    // The scroll offset may come back clamped.
    void Push(InputEventRecord& event, const Rectf& rect, Vector2f& scroll, const Vector2f& renderOffset);
    void Pop(InputEventRecord& event);
    // A singular matrix is refused with its message and changes nothing.
    void SetMatrix(InputEventRecord& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    float GetMatrixScale() const { return m_MatrixScale; }
    Vector2f Unclip(const Vector2f& point) const;
    // The balance check, then the event's absolute mouse values back.
    void End(InputEventRecord& event);
    void Clear() { m_Records.clear(); }
    void Apply(InputEventRecord& event);

    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInside() const { return m_MouseInside != 0; }
    int32_t GetMouseInsideWord() const { return m_MouseInside; }
    size_t GetDepth() const { return m_Records.size(); }
    const GUIClipRecord& GetTopRecord() const;

    // What the last repaint derived (also handed to the device when one
    // is current).
    const Matrix4x4f& GetClipTextureMatrix() const { return m_ClipTextureMatrix; }
    const Matrix4x4f& GetProjection() const { return m_Projection; }
    // The clip-texture matrix of a visible rectangle; an empty one maps
    // everything onto the clip texture's transparent border.
    static Matrix4x4f ComputeClipTextureMatrix(const Rectf& visible);
    // Sets the clip-texture matrix of the rectangle on the device.
    static void SetDeviceClipTextureMatrix(const Rectf& visible);

    // The GUI state's pixels per point (1 unless the owner says otherwise).
    void SetPixelsPerPoint(float pixelsPerPoint) { m_PixelsPerPoint = pixelsPerPoint; }

private:
    Vector2f InverseTransform(const Vector2f& p) const;
    void ApplyRepaint(const InputEventRecord& event);

    dynamic_array<GUIClipRecord> m_Records;
    float m_MatrixScale;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMouse;
    Vector2f m_PreviousAbsoluteMouse;
    Rectf m_VisibleRect;
    Rectf m_TopLevelRect;
    int32_t m_MouseInside;
    float m_PixelsPerPoint;
    Matrix4x4f m_ClipTextureMatrix;
    Matrix4x4f m_Projection;
};

// The size the GUI repaint draws into: the active render texture, else the
// display's screen rectangle. Installed by the module; (1, 1) without.
typedef void (*GUITargetSizeFunction)(int displayIndex, float& width, float& height);
void SetGUITargetSizeFunction(GUITargetSizeFunction function);
