#pragma once
// The polygon collider: closed outlines in the collider's local space,
// tessellated (odd winding) into convex pieces of at most 8 vertices, each
// a solver polygon on the collider's body; optionally following the tiling
// of a sprite renderer on the same game object.

#include <vector>

#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ColliderTilingExtension.h"
#include "Runtime/Physics2D/PolygonClipping2D.h"
#include "Runtime/Physics2D/Solver/SolverShapes.h"

// The collider's outlines in their stored form.
struct PolygonColliderPoints
{
    Polygon2D::Paths m_Paths;
    PolygonColliderPoints() : m_Paths(kMemDynamicArray) {}
    DECLARE_SERIALIZE_NO_PPTR(Polygon2D)
};

enum PolygonShapeError
{
    kPolygonShapeNoOutline = 1,
    kPolygonShapePieceDropped = 2
};

class PolygonCollider2D : public Collider2D, public ColliderTilingExtension
{
    DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void ResetFromSiblings() override;
    void CheckConsistency() override;
    void OnTilingChanged() override { Recreate(); }

    const Polygon2D::Paths& GetPaths() const { return m_Points.m_Paths; }
    size_t GetPathCount() const { return m_Points.m_Paths.size(); }
    // Replaces path 0 (made when there is none); non-finite points become 0.
    void SetFirstPath(const Vector2f* points, size_t count);
    // Replaces every path by one holding the points.
    void SetPoints(const Vector2f* points, size_t count);
    // The first path's points, or null and 0 without paths.
    const Vector2f* GetFirstPathPoints(size_t& count) const;
    void SetPaths(const Polygon2D::Paths& paths);

    // The stored paths, or the tiled union when tiling is in effect, through
    // the matrix into integer space (for a composite collider).
    bool GetCompositePaths(IntegerPaths2D& out, const ColliderShapeMatrix2D& matrix);

protected:
    void BuildShapes(physics2d::SolverBody& body, const ColliderShapeMatrix2D& matrix, const Vector2f& lossyScale) override;

private:
    bool HasUsableOutline();
    // The stored paths adapted to the sprite's tiling and united.
    bool BuildTiledUnion(Polygon2D::Paths& out);

    PolygonColliderPoints m_Points;
};

// Tessellates the paths (each point plus the offset through the matrix) and
// appends one polygon per valid convex piece. Pieces that are not valid set
// the error state to 2; true when at least one shape was made.
bool BuildPolygonShapesFromPaths(std::vector<physics2d::b2PolygonShape>& out, const Polygon2D::Paths& paths,
                                 const ColliderShapeMatrix2D& matrix, const Vector2f& offset, int& errorState, float weldDistance);
// What a solver polygon needs: 3 to 8 points, at least 3 apart by more than
// the weld distance, a convex hull of at most 8 points with edges of some
// length and a finite area above 1.1920929e-7.
bool IsValidConvexPolygon(const physics2d::Vec2* points, int count, float squaredWeldDistance);

void RegisterPolygonCollider2DClass();
