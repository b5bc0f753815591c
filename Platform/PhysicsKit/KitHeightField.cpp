// Height fields: the grid object, its geometry and the solver shape that
// places the solver's terrain with sample (0, 0) at the shape's origin.

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
// Keeps the field pointer without adding a reference here. Only the height field members of the
// geometry are filled in; HeightFieldGeometryIsValid is what checks the pointer and the three
// scales.
KitGeometry KitGeometry::HeightField(KitHeightField* field, float heightScale, float rowScale, float columnScale)
{
    KitGeometry g;
    g.type = kGeometryHeightField;
    g.heightField = field;
    g.heightScale = heightScale;
    g.rowScale = rowScale;
    g.columnScale = columnScale;
    return g;
}

namespace
{
bool ValidSpacing(float value)
{
    // Positive infinity would pass the comparison alone, so finiteness is tested as well; NaN
    // fails both tests.
    return std::isfinite(value) && value > 0;
}

bool ValidSize(uint32_t count)
{
    // Two samples a side make one cell, the least that has a surface. KitHeightFieldGetHeight
    // relies on this minimum when it subtracts 2 from the row and column counts.
    return count >= 2 && count <= kKitMaxHeightFieldSize;
}

// The solver's terrain is centred on its bounds; this shape moves it so the
// grid starts at the origin, as the kit's height fields do. It passes for
// the solver's general concave kind (the custom concave kind is read as a
// distance field), so contacts, rays and casts take the general triangle
// paths.
ATTRIBUTE_ALIGNED16(class) HeightFieldSolverShape : public btConcaveShape
{
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // Columns run along X, rows along Z and heights along Y (up axis 1). The terrain keeps a
    // pointer to the field's samples, so the field must outlive this shape and its sample array
    // must not be reallocated.
    explicit HeightFieldSolverShape(const KitGeometry& g)
        : m_Terrain(static_cast<int>(g.heightField->columns), static_cast<int>(g.heightField->rows),
                    g.heightField->samples.data(), g.heightScale, g.heightField->lowest * g.heightScale,
                    g.heightField->highest * g.heightScale, 1, false)
    {
        m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
        // The Y scale stays 1 because the height scale already went into the terrain's
        // constructor; giving it here too would apply it twice.
        m_Terrain.setLocalScaling(btVector3(g.columnScale, 1, g.rowScale));
        const float lowest = g.heightField->lowest * g.heightScale;
        const float highest = g.heightField->highest * g.heightScale;
        // Five columns at spacing 2 give a half extent of 0.5 * 4 * 2 = 4 and the same X offset,
        // so the grid spans 0 to 8. Samples from -100 to 300 at height scale 0.01 span -1 to 3:
        // half extent 2, centre at Y = 1.
        m_HalfExtents = btVector3(0.5f * static_cast<float>(g.heightField->columns - 1) * g.columnScale,
                                  0.5f * (highest - lowest), 0.5f * static_cast<float>(g.heightField->rows - 1) * g.rowScale);
        m_Offset = btVector3(m_HalfExtents.x(), 0.5f * (lowest + highest), m_HalfExtents.z());
    }

    // The grid's own box: the solver's terrain bounds do not follow its
    // vertices on every version.
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        // Taking absolute values of the rotation gives the world box around the turned box: half
        // extents (4, 2, 3) turned 90 degrees about Y become (3, 2, 4).
        const btMatrix3x3 turn = t.getBasis().absolute();
        const btVector3 centre = t(m_Offset);
        const btVector3 extent(turn[0].dot(m_HalfExtents), turn[1].dot(m_HalfExtents), turn[2].dot(m_HalfExtents));
        const btVector3 margin(getMargin(), getMargin(), getMargin());
        aabbMin = centre - extent - margin;
        aabbMax = centre + extent + margin;
    }

    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const override
    {
        // Lives on the stack for one call. It hands on each triangle moved by the offset, with
        // part and triangle indices unchanged, so the caller sees grid coordinates that start at
        // the origin.
        struct Shifted : btTriangleCallback
        {
            btTriangleCallback* inner = nullptr;
            btVector3 offset;
            void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
            {
                btVector3 moved[3] = {triangle[0] + offset, triangle[1] + offset, triangle[2] + offset};
                inner->processTriangle(moved, partId, triangleIndex);
            }
        } shifted;
        shifted.inner = callback;
        shifted.offset = m_Offset;
        // The query box goes the opposite way from the triangles: the offset is taken off to reach
        // the terrain's centred space and added back in Shifted. Both must use the same offset, or
        // the query would pick the wrong cells.
        m_Terrain.processAllTriangles(&shifted, aabbMin - m_Offset, aabbMax - m_Offset);
    }

    // Only still or kinematic bodies carry a height field: no inertia.
    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setValue(0, 0, 0); }
    // The spacing is the geometry's; the solver's scaling stays as made.
    void setLocalScaling(const btVector3&) override {}
    const btVector3& getLocalScaling() const override { return m_Unit; }
    const char* getName() const override { return "KitHeightField"; }

private:
    btHeightfieldTerrainShape m_Terrain;
    btVector3 m_HalfExtents;
    btVector3 m_Offset;
    // A member because getLocalScaling returns a reference, which has to stay valid after the
    // call.
    btVector3 m_Unit{1, 1, 1};
};
}

// Returns a field holding one reference, which the caller gives back through
// KitReleaseHeightField, or null after reporting an error.
KitHeightField* KitCreateHeightField(KitPhysics&, const KitHeightFieldSource& desc)
{
    if (!ValidSize(desc.rows) || !ValidSize(desc.columns))
    {
        KIT_ERROR(kKitInvalidParameter, "a height field needs 2 to %u rows and columns (%u rows, %u columns given)",
                  static_cast<uint32_t>(kKitMaxHeightFieldSize), desc.rows, desc.columns);
        return nullptr;
    }
    const uint32_t needed = desc.rows * desc.columns;
    if (!desc.samples || desc.sampleCount != needed)
    {
        KIT_ERROR(kKitInvalidParameter, "a height field of %u rows and %u columns needs %u samples (%u given)", desc.rows,
                  desc.columns, needed, desc.samples ? desc.sampleCount : 0u);
        return nullptr;
    }
    KitHeightField* field = new KitHeightField();
    field->rows = desc.rows;
    field->columns = desc.columns;
    // The samples are copied, so the caller's array need not live on after this call.
    field->samples.assign(desc.samples, desc.samples + needed);
    // At least four samples exist by now, so both iterators can be read. The extremes are kept
    // because the solver shape builds its bounds from them.
    const auto range = std::minmax_element(field->samples.begin(), field->samples.end());
    field->lowest = *range.first;
    field->highest = *range.second;
    return field;
}

void KitReleaseHeightField(KitHeightField* field)
{
    // fetch_sub returns the count before the subtraction, so 1 means this call gave up the last
    // reference. Null is ignored.
    if (field && field->refs.fetch_sub(1) == 1)
        delete field;
}

uint32_t KitHeightFieldGetRowCount(const KitHeightField& field) { return field.rows; }
uint32_t KitHeightFieldGetColumnCount(const KitHeightField& field) { return field.columns; }

int16_t KitHeightFieldGetSample(const KitHeightField& field, uint32_t row, uint32_t column)
{
    if (row >= field.rows || column >= field.columns)
    {
        KIT_ERROR(kKitInvalidParameter, "sample (%u, %u) is outside the height field's %u rows and %u columns", row, column,
                  field.rows, field.columns);
        return 0;
    }
    // Row 2, column 3 of a field with 5 columns is sample 2 * 5 + 3 = 13.
    return field.samples[static_cast<size_t>(row) * field.columns + column];
}

// Takes a position in grid steps and answers in raw sample units; none of the geometry's scales
// are applied. When it returns false, height is left untouched.
bool KitHeightFieldGetHeight(const KitHeightField& field, float row, float column, float& height)
{
    const float lastRow = static_cast<float>(field.rows - 1);
    const float lastColumn = static_cast<float>(field.columns - 1);
    // Written as a negated range test so that NaN, which fails each comparison, is refused before
    // the conversion to an integer.
    if (!(row >= 0 && row <= lastRow && column >= 0 && column <= lastColumn))
        return false;
    // The cell holding the point; the last row and column belong to the cell before them.
    const uint32_t r = std::min(static_cast<uint32_t>(row), field.rows - 2);
    const uint32_t c = std::min(static_cast<uint32_t>(column), field.columns - 2);
    const float fz = row - static_cast<float>(r);
    const float fx = column - static_cast<float>(c);
    const auto at = [&](uint32_t rr, uint32_t cc) {
        return static_cast<float>(field.samples[static_cast<size_t>(rr) * field.columns + cc]);
    };
    const float nextRow = at(r + 1, c);
    const float nextColumn = at(r, c + 1);
    // The cell is split along the diagonal from the next column's sample to the next row's. With
    // corner 10, next column 20, next row 30, fx 0.25 and fz 0.5, the height is 10 + 2.5 + 10 =
    // 22.5.
    if (fx + fz <= 1)
    {
        const float corner = at(r, c);
        height = corner + fx * (nextColumn - corner) + fz * (nextRow - corner);
    }
    else
    {
        // The far half works back from the opposite corner. With 60 there, fx 0.75 and fz 0.5, the
        // height is 60 - 0.25 * 30 - 0.5 * 40 = 32.5. Both halves agree on the diagonal.
        const float corner = at(r + 1, c + 1);
        height = corner + (1 - fx) * (nextRow - corner) + (1 - fz) * (nextColumn - corner);
    }
    return true;
}

bool HeightFieldGeometryIsValid(const KitGeometry& g)
{
    return g.heightField && ValidSpacing(g.heightScale) && ValidSpacing(g.rowScale) && ValidSpacing(g.columnScale);
}

btCollisionShape* CreateHeightFieldSolverShape(const KitGeometry& geometry)
{
    return new HeightFieldSolverShape(geometry);
}

bool RefuseHeightFieldShape(const KitActor& actor, const KitGeometry& geometry, uint32_t shapeFlags)
{
    // Without the simulation flag the shape is allowed on a dynamic body too. The error is
    // reported only when all the conditions for refusal hold.
    if (geometry.type != kGeometryHeightField || !actor.dynamic || (actor.rigidFlags & kBodyKinematic) ||
        !(shapeFlags & kShapeSimulation))
        return false;
    KIT_ERROR(kKitInvalidParameter, "a height field can take part in the simulation only on a still or kinematic body");
    return true;
}
}
