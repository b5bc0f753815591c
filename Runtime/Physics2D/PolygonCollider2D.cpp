/*
 * Turns stored outlines into convex solver shapes on a body, or into integer paths for a
 * composite. Both routes start from the same stored paths and first check that path 0 is usable;
 * with tiling active they replace the paths by a united tiled outline. The body route then applies
 * offset and matrix, welds close points, tessellates, checks each convex piece and adds it as a
 * fixture. Failures are left in the shape error state. Editing the first path rebuilds the shapes
 * at once, while replacing all paths only stores them.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Tessellator.h"
#include "Runtime/Graphics/Sprites/TiledSpriteOutline.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Serialize/TypeTreeReader.h"

using namespace physics2d;

TypeRecord PolygonCollider2D::s_TypeRecord;

namespace
{
// In the units of the body's frame, after the matrix. Compared squared, as 0.00000625: points
// 0.002 apart merge, points 0.003 apart stay.
const float kPolygonWeldDistance = 0.0025f;
const float kTilingTolerance = 0.0025f;
const int kTilingMinimumPoints = 3;
// A squared distance: a point more than 1,000,000 units from the body's origin drops its path.
const float kFarAwaySquared = 1e12f;
const float kTinyCoordinate = 1.1920929e-6f;

namespace polygon_collider2d_local
{
bool Finite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
} // namespace polygon_collider2d_local
Vector2f FiniteOrZero(const Vector2f& v) { return polygon_collider2d_local::Finite(v) ? v : Vector2f(0, 0); }
float Snap(float v) { return std::fabs(v) < kTinyCoordinate ? 0.0f : v; }

// A path's points in the body's frame, welded; false when the path must be
// dropped whole (a point not finite or too far away).
bool StagePath(const Polygon2D::Path& path, const ColliderShapeMatrix2D& matrix, const Vector2f& offset, float weldSquared,
               dynamic_array<Vector2f>& staged)
{
    staged.clear();
    for (size_t i = 0; i < path.size(); ++i)
    {
        const Vec2 v = matrix.Apply(path[i] + offset);
        // On false `staged` holds the points taken so far, so the caller must not use it.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || v.x * v.x + v.y * v.y > kFarAwaySquared)
            return false;
        const Vector2f p(Snap(v.x), Snap(v.y));
        if (!staged.empty())
        {
            // Measured from the last point kept, not the last one read. Points at 0, 0.001, 0.002
            // and 0.003 on a line leave 0 and 0.003, so a dense curve thins out instead of
            // collapsing to one point.
            const Vector2f d = p - staged.back();
            if (d.x * d.x + d.y * d.y <= weldSquared)
                continue;
        }
        staged.push_back(p);
    }
    return true;
}

// Gift wrapping from the largest x (ties: smaller y), the most clockwise
// next point (ties: the farther one). 0 when the hull does not close.
int WrapHull(const Vec2* ps, int n, int* hull)
{
    // The point with the largest x is certain to be a corner of the hull, which gives the walk a
    // start it must come back to.
    int i0 = 0;
    for (int i = 1; i < n; ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y))
            i0 = i;
    int m = 0, ih = i0;
    for (;;)
    {
        // `hull` has room for kMaxPolygonVertices entries. Rounding can keep the walk from meeting
        // its start again, and this stops it before it writes past the end.
        if (m >= kMaxPolygonVertices)
            return 0;
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j)
        {
            // The current corner cannot be its own successor, so the next point takes its place as
            // candidate without a comparison.
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            const Vec2 r = ps[ie] - ps[hull[m]], v = ps[j] - ps[hull[m]];
            // Negative when j lies clockwise of the candidate: r = (1, 0) and v = (1, -1) give -1,
            // so j takes over. No point is then left on the right of the edge and the hull runs
            // counter-clockwise. Taking the farther point on a tie skips points in the middle of a
            // straight edge.
            const float c = Cross(r, v);
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0)
            return m;
    }
}
} // namespace

// Judges the hull of the points, whatever their order; a point inside the hull does not make it
// fail. BuildPolygonShapesFromPaths asks this before SetHull, so a degenerate piece never becomes
// a shape.
bool IsValidConvexPolygon(const Vec2* points, int count, float squaredWeldDistance)
{
    if (!points || count < 3 || count > kMaxPolygonVertices)
        return false;
    Vec2 ps[kMaxPolygonVertices];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        // Compared with every point kept so far, not just the neighbour, so a piece that returns
        // to an earlier point loses the repeat.
        for (int j = 0; j < n && unique; ++j)
            unique = DistanceSquared(points[i], ps[j]) >= squaredWeldDistance;
        if (unique)
            ps[n++] = points[i];
    }
    if (n < 3)
        return false;
    int hull[kMaxPolygonVertices];
    const int m = WrapHull(ps, n, hull);
    if (m < 3)
        return false;
    Vec2 mean(0, 0);
    for (int i = 0; i < m; ++i)
    {
        // The remainder joins the last corner to the first, so the closing edge is tested too.
        const Vec2 edge = ps[hull[(i + 1) % m]] - ps[hull[i]];
        if (edge.LengthSquared() <= kEpsilonSquared)
            return false;
        mean = mean + ps[hull[i]];
    }
    // The area is summed as triangles around the mean. Taken from the origin, a small piece far
    // away would be the difference of large products and lose its digits.
    mean = (1.0f / static_cast<float>(m)) * mean;
    float area = 0.0f;
    // A unit square has its mean at (0.5, 0.5) and four triangles of 0.25, which add up to 1.
    // Counter-clockwise corners make each term positive.
    for (int i = 0; i < m; ++i)
        area += 0.5f * Cross(ps[hull[i]] - mean, ps[hull[(i + 1) % m]] - mean);
    return std::isfinite(area) && area > kEpsilon;
}

// Appends to `out` without clearing it. The error state is written only when a piece is dropped,
// so a caller's earlier value survives a clean run, and the result can be true with the error set.
bool BuildPolygonShapesFromPaths(std::vector<b2PolygonShape>& out, const Polygon2D::Paths& paths, const ColliderShapeMatrix2D& matrix,
                                 const Vector2f& offset, int& errorState, float weldDistance)
{
    const float weldSquared = weldDistance * weldDistance;
    Tessellator tessellator(kMemTempAlloc);
    // With the odd rule an outline inside another one cuts a hole, whichever way either of them
    // runs.
    tessellator.SetWindingRule(kTessWindingOdd);
    dynamic_array<Vector2f> staged(kMemTempAlloc);
    int contours = 0;
    for (size_t p = 0; p < paths.size(); ++p)
    {
        // The size is tested again after staging, since welding can leave fewer than the three
        // points a contour needs.
        if (paths[p].size() < 3 || !StagePath(paths[p], matrix, offset, weldSquared, staged) || staged.size() < 3)
            continue;
        // `staged` is refilled for the next path, so the tessellator has to be done with this
        // buffer when the call returns.
        tessellator.AddContour(staged.data(), sizeof(Vector2f), staged.size());
        ++contours;
    }
    if (contours == 0 || !tessellator.Tessellate())
        return false;

    dynamic_array<uint32_t> polygons(kMemTempAlloc);
    const size_t count = tessellator.MergeConvexPolygons(kMaxPolygonVertices, polygons);
    const dynamic_array<Vector2f>& vertices = tessellator.GetVertices();
    const size_t before = out.size();
    out.reserve(before + count);
    const float contactOffset = GetSolverSettings2D().contactOffset;
    for (size_t i = 0; i < count; ++i)
    {
        Vec2 piece[kMaxPolygonVertices];
        int n = 0;
        for (int k = 0; k < kMaxPolygonVertices; ++k)
        {
            // Each piece owns a fixed run of kMaxPolygonVertices slots. With 8 slots piece 2
            // starts at index 16, and a triangle fills three of them before kUndefinedIndex ends
            // it.
            const uint32_t index = polygons[i * kMaxPolygonVertices + k];
            if (index == Tessellator::kUndefinedIndex)
                break;
            const Vec2 v(vertices[index].x, vertices[index].y);
            // Welded once more because the tessellator can add vertices of its own, where edges
            // cross, close to existing ones.
            if (n > 0 && DistanceSquared(v, piece[n - 1]) <= weldSquared)
                continue;
            piece[n++] = v;
        }
        if (n < 3 || !IsValidConvexPolygon(piece, n, weldSquared))
        {
            // The other pieces still become shapes; one bad piece costs only its own area.
            errorState = kPolygonShapePieceDropped;
            continue;
        }
        b2PolygonShape shape;
        SetHull(shape, piece, n);
        shape.m_Radius = contactOffset;
        out.push_back(shape);
    }
    return out.size() > before;
}

// ---- the component --------------------------------------------------------------

template<class TransferFunction>
void PolygonColliderPoints::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Paths);
}
// Other units write and read the points on their own (the stored forms).
INSTANTIATE_TEMPLATE_TRANSFER(PolygonColliderPoints);

PolygonCollider2D::PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode)
{
    m_Points.m_Paths.set_memory_label(label);
}

void PolygonCollider2D::Reset()
{
    Super::Reset();
    ResetTiling();
    m_Points.m_Paths.clear();
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // A bad point becomes (0, 0) rather than being removed, so the point count stays. Left as NaN
    // it would make StagePath drop the whole path.
    for (Polygon2D::Path& path : m_Points.m_Paths)
        for (Vector2f& p : path)
            p = FiniteOrZero(p);
}

// Gives the collider a starting outline from what else is on the game object: the sprite's outline
// if one can be made, otherwise the pentagon. The tiling is refreshed after the paths are in place
// on both ways out.
void PolygonCollider2D::ResetFromSiblings()
{
    if (!GetGameObjectPtr())
        return;
    GameObject& go = GetGameObject();
    SpriteRenderer* spriteRenderer = go.QueryComponent<SpriteRenderer>();
    if (spriteRenderer)
    {
        if (Sprite* sprite = PPtr<Sprite>(spriteRenderer->GetSpriteID()).Dereference())
        {
            Polygon2D outline(kMemTempAlloc);
            outline.GenerateFromSprite(*sprite, Vector2f(0, 0), 200, 1, 0.25f);
            if (outline.GetPathCount() > 0)
            {
                SetPaths(outline.GetPaths());
                RefreshTilingFromRenderer(*this);
                return;
            }
        }
    }
    // A regular pentagon on the renderer's bounds: radius 1 where they give
    // none, and at the origin without a renderer.
    Vector2f centre(0, 0);
    float radius = 1.0f;
    if (Renderer* renderer = go.QueryComponent<Renderer>())
    {
        const AABB bounds = renderer->GetLocalAABB();
        // The larger half-size counts: extents of 2 by 1 give radius 2. The test below keeps the
        // default for zero or non-finite bounds.
        const float r = std::fmax(bounds.GetExtent().x, bounds.GetExtent().y);
        if (r > 0.0f && std::isfinite(r))
            radius = r;
        const Vector2f c(bounds.GetCenter().x, bounds.GetCenter().y);
        if (std::isfinite(c.x) && std::isfinite(c.y))
            centre = c;
    }
    Polygon2D::Path pentagon(GetMemoryLabel());
    for (int i = 0; i < 5; ++i)
    {
        // Steps of 72 degrees counter-clockwise from the top. With radius 1 at the origin, i = 0
        // gives (0, 1) and i = 1 about (-0.951, 0.309).
        const float a = static_cast<float>(i) * 6.2831855f / 5.0f;
        pentagon.push_back(Vector2f(centre.x - radius * std::sin(a), centre.y + radius * std::cos(a)));
    }
    m_Points.m_Paths.clear();
    m_Points.m_Paths.push_back(pentagon);
    RefreshTilingFromRenderer(*this);
}

// Copies the points as they are and does not call Recreate. `paths` must not be this collider's
// own GetPaths(), which is emptied before the copy starts.
void PolygonCollider2D::SetPaths(const Polygon2D::Paths& paths)
{
    m_Points.m_Paths.clear();
    m_Points.m_Paths.resize(paths.size());
    for (size_t p = 0; p < paths.size(); ++p)
    {
        m_Points.m_Paths[p].set_memory_label(GetMemoryLabel());
        m_Points.m_Paths[p].assign(paths[p].begin(), paths[p].end());
    }
}

// A null pointer or a count of 0 leaves path 0 empty. Recreate then finds no usable outline, even
// if further paths exist.
void PolygonCollider2D::SetFirstPath(const Vector2f* points, size_t count)
{
    if (m_Points.m_Paths.empty())
        m_Points.m_Paths.resize(1);
    Polygon2D::Path& path = m_Points.m_Paths[0];
    path.set_memory_label(GetMemoryLabel());
    path.clear();
    for (size_t i = 0; points && i < count; ++i)
        path.push_back(FiniteOrZero(points[i]));
    Recreate();
}

void PolygonCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    m_Points.m_Paths.clear();
    SetFirstPath(points, count);
}

// The pointer goes straight into the stored path and holds only until the paths are next changed.
const Vector2f* PolygonCollider2D::GetFirstPathPoints(size_t& count) const
{
    count = 0;
    if (m_Points.m_Paths.empty())
        return nullptr;
    count = m_Points.m_Paths[0].size();
    return m_Points.m_Paths[0].data();
}

// Only path 0 decides: with two points there the collider builds nothing, whatever the other paths
// hold. Both shape routes call this first, as it also records the error.
bool PolygonCollider2D::HasUsableOutline()
{
    if (m_Points.m_Paths.empty() || m_Points.m_Paths[0].size() <= 2)
    {
        m_ShapeErrorState = kPolygonShapeNoOutline;
        return false;
    }
    return true;
}

// Works in the collider's own space, with an identity matrix and no offset. The callers apply
// matrix and offset to the result; doing it here as well would count them twice.
bool PolygonCollider2D::BuildTiledUnion(Polygon2D::Paths& out)
{
    JobFence fence;
    Polygon2D adapted(kMemTempAlloc);
    GenerateTiledPolygonOutline(fence, m_SpriteTilingProperty, kTilingMinimumPoints, m_Points.m_Paths, adapted, kTilingTolerance);
    // The outline may be filled by jobs, so `adapted` must not be read before the fence is done.
    SyncJobFence(fence);
    IntegerPaths2D integers, united;
    PathsToIntegerPaths(adapted.GetPaths(), integers, ColliderShapeMatrix2D(), Vector2f(0, 0));
    if (!UnionIntegerPaths(integers, united) || united.empty())
    {
        m_ShapeErrorState = kPolygonShapeNoOutline;
        return false;
    }
    IntegerPathsToPaths(united, out, 1.0 / kIntegerPathScale);
    return true;
}

void PolygonCollider2D::BuildShapes(SolverBody& body, const ColliderShapeMatrix2D& matrix, const Vector2f&)
{
    if (!HasUsableOutline())
        return;
    Polygon2D::Paths tiled(kMemTempAlloc);
    const bool tiling = IsTilingActive();
    // A failed tiling builds nothing; it does not fall back to the untiled paths.
    if (tiling && !BuildTiledUnion(tiled))
        return;
    std::vector<b2PolygonShape> shapes;
    BuildPolygonShapesFromPaths(shapes, tiling ? tiled : m_Points.m_Paths, matrix, m_Offset, m_ShapeErrorState, kPolygonWeldDistance);
    for (const b2PolygonShape& shape : shapes)
        AddFixture(body, shape);
}

// Untiled paths go out without being united. False means there is nothing to add, and `out` is
// then empty.
bool PolygonCollider2D::GetCompositePaths(IntegerPaths2D& out, const ColliderShapeMatrix2D& matrix)
{
    out.clear();
    if (!GetGameObjectPtr() || !GetGameObject().IsActive() || !HasUsableOutline())
        return false;
    if (!IsTilingActive())
    {
        PathsToIntegerPaths(m_Points.m_Paths, out, matrix, m_Offset);
        return !out.empty();
    }
    Polygon2D::Paths tiled(kMemTempAlloc);
    if (!BuildTiledUnion(tiled))
        return false;
    IntegerPaths2D integers;
    PathsToIntegerPaths(tiled, integers, matrix, m_Offset);
    // The tiled outline went back to floats and through the matrix after its first union, so its
    // edges may have shifted; it is united again in the final space.
    return UnionIntegerPaths(integers, out) && !out.empty();
}

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferTiling(transfer);
    TRANSFER(m_Points);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D);

namespace
{
void OnPolygonTilingChange(void* receiver, int, MessageData& data)
{
    // The class has two bases, so the untyped pointer first becomes the Object it was passed as.
    // The second cast can then adjust the address.
    PolygonCollider2D* collider = static_cast<PolygonCollider2D*>(static_cast<Object*>(receiver));
    ColliderTilingExtension::HandleTilingMessage(*collider, data);
}

void InitializePolygonCollider2DClass()
{
    // Stored data that names the field m_Poly is read into m_Points.
    TypeTreeReader::RegisterRenamedField("PolygonCollider2D", "m_Poly", "m_Points");
    GetMessageHandler().SetMessageCallback(TypeOf<PolygonCollider2D>(), GetSpriteTilingPropertyChangeMessage(), &OnPolygonTilingChange, nullptr);
}
} // namespace

void PolygonCollider2D::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<PolygonCollider2D>("PolygonCollider2D", "", 60, 0);
    desc.initCallback = &InitializePolygonCollider2DClass;
    RegisterPhysics2DType(desc);
}

void RegisterPolygonCollider2DClass() { PolygonCollider2D::RegisterClass(); }
