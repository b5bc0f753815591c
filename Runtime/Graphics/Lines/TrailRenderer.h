#pragma once
// The renderer of a fading ribbon behind a moving object: positions are
// recorded as the transform moves farther than a minimum distance, dropped
// when older than the trail time, and drawn from the object's current
// position through the recorded points, newest first.

#include <atomic>
#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;
class LineParameters;
class Matrix4x4f;

struct TrailPoint
{
    Vector3f position;
    float time;
};

// The ring of recorded points, shared copy-on-write with geometry builds.
struct SharedTrailPoints
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    dynamic_array<TrailPoint> points;

    explicit SharedTrailPoints(MemLabelId l) : label(l), refCount(1), points(l) {}
    SharedTrailPoints(const SharedTrailPoints& o, MemLabelId l) : label(l), refCount(1), points(o.points, l) {}

    static SharedTrailPoints* Create(MemLabelId label) { return VELMO_NEW(SharedTrailPoints, label, label); }
    static SharedTrailPoints* MakeUnique(SharedTrailPoints* record);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

class TrailRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(TrailRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    TrailRenderer(MemLabelId label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    // A non-finite or negative trail time becomes 0, so points still expire.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // The trail system's interest in the rendering transform follows the
    // renderer in and out of the scene.
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool value) { m_Autodestruct = value; }
    float GetWidthMultiplier() const;
    void SetWidthMultiplier(float value);
    // Colour key 0 with alpha key 0, through 8-bit quantisation both ways.
    ColorRGBAf GetStartColor() const;
    void SetStartColor(const ColorRGBAf& color);
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters();

    // Records p at game time now unless it lies within the minimum
    // distance of the newest point.
    void AddPoint(const Vector3f& p, float now);
    // Drops points older than the trail time; with allowAutodestruct the
    // game object goes once all have expired after one was seen alive.
    void RemoveExpiredPoints(float now, bool allowAutodestruct);
    void Clear();

    int GetPointCount() const { return m_PointCount; }
    int GetRingSize() const { return static_cast<int>(m_Points->points.size()); }
    // Point k, 0 the newest.
    const TrailPoint& GetPointFromNewest(int k) const;
    bool GetHadPoints() const { return m_HadPoints; }
    // The box of the live points (minimum +inf, maximum -inf when empty).
    const Vector3f& GetPointBoxMin() const { return m_BoxMin; }
    const Vector3f& GetPointBoxMax() const { return m_BoxMax; }
    // Recomputes the box when points expired, else widens it by the newest.
    void UpdatePointBox(const Vector3f& position);

    // Vertices of the ribbon: the head position and every live point.
    int GetVertexCount() const;
    int GetVertexSize() const;

    // World and local bounds: the point box with the head, widened by half
    // the width multiplier.
    void UpdateBounds(const Matrix4x4f& localToWorld);

    // As LineRenderer::PrepareGeometryJobs, for the visible trails of a
    // camera; each trail first drops its expired points (autodestruct
    // allowed) and is skipped when none is left.
    static bool PrepareGeometryJobs(GfxDevice& device, TrailRenderer* const* trails, int count, const Matrix4x4f& worldToCamera,
                                    float now);
    // The camera's callback after culling (a VisibleRenderersOfType).
    static void PrepareVisibleTrails(void* visible);
    bool GetDrawRecord(const DynamicVBO& vbo, LineDrawRecord& out) const;
    // The node of what the last preparation built: at args.nodeIndex, or
    // appended to the queue; -1 when there is nothing current to draw.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer);
    void ClearPreparedGeometry() { m_Prepared = LineDrawRecord(); }

private:
    void ClearPoints();
    Matrix4x4f GetLocalToWorld() const;
    void ComputeFacingMatrices(const Matrix4x4f& worldToCamera, const Matrix4x4f& localToWorld, Matrix4x4f& A, Matrix4x4f& B) const;

    bool m_BoundsDirty;
    bool m_HadPoints;
    SharedTrailPoints* m_Points;
    int32_t m_NewestIndex;
    int32_t m_OldestIndex;
    int32_t m_PointCount;
    Vector3f m_BoxMin;
    Vector3f m_BoxMax;
    LineParameters* m_Parameters;
    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;
    LineDrawRecord m_Prepared;
};
