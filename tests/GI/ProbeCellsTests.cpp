// Light-probe cells made from probe positions: tetrahedra inside the hull,
// open hull cells outside it, walked by the renderers' probe lookup.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/GIKit/GIKitProbeCells.h"
#include "Runtime/Camera/LightProbeLookup.h"
#include "Runtime/Math/Matrix3x3.h"

namespace
{
// The cube [0, 2]^3's corners and its centre.
std::vector<float> CubeAndCentre()
{
    // Probes 0 to 7 are the corners and probe 8 the centre, and the tests below rely on these
    // indices.
    std::vector<float> p;
    // Bit 0 of i picks x, bit 1 y and bit 2 z, so i = 5 gives (2, 0, 2). The expected ray
    // directions are read from the same bits.
    for (int i = 0; i < 8; ++i)
        p.insert(p.end(), {(i & 1) ? 2.0f : 0.0f, (i & 2) ? 2.0f : 0.0f, (i & 4) ? 2.0f : 0.0f});
    p.insert(p.end(), {1.0f, 1.0f, 1.0f});
    return p;
}

// The cells as the lookup reads them: inner matrices as the light probes
// compute them on load, hull matrices as made.
struct Cells
{
    // tet points into these vectors, so they must not grow once it is set, and a copied Cells
    // would still refer to the vectors of its source.
    std::vector<Vector3f> positions, rays;
    std::vector<ProbeCell> cells;
    int innerCount = 0;
    LightProbeTetrahedralization tet;

    explicit Cells(const std::vector<float>& p)
    {
        Enlighten::ProbeCellOutput out;
        const char* error = nullptr;
        ok = Enlighten::BuildProbeCells(p, out, &error);
        // A refused set leaves the vectors empty and tet unset, which is why the tests assert ok
        // before they use anything else.
        if (!ok)
            return;
        for (size_t i = 0; i < p.size(); i += 3)
        {
            positions.emplace_back(p[i], p[i + 1], p[i + 2]);
            rays.emplace_back(out.hullRays[i], out.hullRays[i + 1], out.hullRays[i + 2]);
        }
        innerCount = out.innerCellCount;
        // Hull matrices are packed for the open cells alone, twelve floats each, so this counter
        // moves on only when such a cell is met and not with c.
        size_t hull = 0;
        // Each cell takes eight integers: four probe indices, then four neighbours.
        for (size_t c = 0; c < out.cells.size() / 8; ++c)
        {
            ProbeCell cell;
            std::memset(&cell, 0, sizeof(cell));
            for (int k = 0; k < 4; ++k)
            {
                cell.indices[k] = out.cells[c * 8 + k];
                cell.neighbors[k] = out.cells[c * 8 + 4 + k];
            }
            // A negative fourth index marks an open hull cell, which has three probes and no
            // fourth corner.
            if (cell.indices[3] < 0)
                std::memcpy(cell.matrix, &out.hullMatrices[12 * hull++], sizeof(cell.matrix));
            else
            {
                // The columns of m are the edges from the fourth probe to the other three. As p -
                // p3 is the sum of those edges times their weights, the inverse turns an offset
                // from p3 into the first three weights.
                const Vector3f p3 = positions[cell.indices[3]];
                Matrix3x3f m;
                for (int k = 0; k < 3; ++k)
                {
                    const Vector3f e = positions[cell.indices[k]] - p3;
                    m.Get(0, k) = e.x, m.Get(1, k) = e.y, m.Get(2, k) = e.z;
                }
                m.Invert();
                // Stored column by column: entry (j, k) goes to j + 3 * k, so InnerWeights reads
                // row 0 from elements 0, 3 and 6.
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k)
                        cell.matrix[j + 3 * k] = m.Get(j, k);
            }
            cells.push_back(cell);
        }
        tet.positions = positions.data();
        tet.hullRays = rays.data();
        tet.positionCount = static_cast<int32_t>(positions.size());
        tet.cells = cells.data();
        tet.cellCount = static_cast<int32_t>(cells.size());
    }

    // The weights of an inner cell at p.
    void InnerWeights(int c, const Vector3f& p, float w[4]) const
    {
        // Valid for inner cells only, since the fourth index is used to fetch a position. At that
        // fourth probe d is zero and the weights are (0, 0, 0, 1).
        const ProbeCell& cell = cells[c];
        const Vector3f d = p - positions[cell.indices[3]];
        const float* m = cell.matrix;
        w[0] = m[0] * d.x + m[3] * d.y + m[6] * d.z;
        w[1] = m[1] * d.x + m[4] * d.y + m[7] * d.z;
        w[2] = m[2] * d.x + m[5] * d.y + m[8] * d.z;
        w[3] = 1.0f - w[0] - w[1] - w[2];
    }

    bool ok = false;
};
} // namespace

TEST(ProbeCells, ACubeAndItsCentreMakeTwelveTetrahedraClosedByTwelveHullCells)
{
    Cells c(CubeAndCentre());
    ASSERT_TRUE(c.ok);
    // Each of the six square faces splits into two triangles. Each triangle forms one tetrahedron
    // with the centre and carries one open cell outside, giving 12 + 12 = 24.
    EXPECT_EQ(12, c.innerCount);
    EXPECT_EQ(24u, c.cells.size());
    // Neighbours name each other; inner cells all reach the centre probe.
    for (int i = 0; i < static_cast<int>(c.cells.size()); ++i)
        for (int k = 0; k < 4; ++k)
        {
            // All four slots must be filled for hull cells too, so a walk can leave any cell
            // through any side and still be in the list.
            const int n = c.cells[i].neighbors[k];
            ASSERT_TRUE(n >= 0 && n < static_cast<int>(c.cells.size())) << i;
            const int32_t* back = c.cells[n].neighbors;
            EXPECT_TRUE(back[0] == i || back[1] == i || back[2] == i || back[3] == i) << i << " -> " << n;
        }
    for (int i = 0; i < c.innerCount; ++i)
    {
        const int32_t* v = c.cells[i].indices;
        EXPECT_TRUE(v[0] == 8 || v[1] == 8 || v[2] == 8 || v[3] == 8) << i;
    }
    // Corners move out along the cube's diagonals.
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f r = c.rays[i];
        const Vector3f expected((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        // The expected vector has length sqrt(3); dividing by it gives 1 for a unit ray along the
        // diagonal.
        EXPECT_NEAR(1.0f, Dot(r, expected) / std::sqrt(3.0f), 1e-5f) << i;
    }
    // The centre is not on the hull, so its ray is exactly zero.
    EXPECT_EQ(0.0f, Dot(c.rays[8], c.rays[8]));
}

TEST(ProbeCells, EveryInnerPointLiesInOneTetrahedronAndTheWalkFindsIt)
{
    Cells c(CubeAndCentre());
    ASSERT_TRUE(c.ok);
    // Points spread through the cube off its inner faces (which lie in the
    // planes x = y, x + y = 2 and their like).
    uint32_t seed = 12345;
    auto next = [&seed]
    {
        // The fixed seed and wrapping unsigned arithmetic repeat the same points on each run. The
        // top 24 bits become a fraction below 1, which keeps coordinates between 0.05 and about
        // 1.95, clear of the cube's surface.
        seed = seed * 1664525u + 1013904223u;
        return 0.05f + 1.9f * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int n = 0; n < 125; ++n)
    {
        const Vector3f p(next(), next(), next());
        int holding = 0;
        for (int cell = 0; cell < c.innerCount; ++cell)
        {
            float w[4];
            c.InnerWeights(cell, p, w);
            // A point on a shared face would pass for both tetrahedra, so the count of one depends
            // on the points staying off those faces.
            holding += (w[0] >= -1e-6f && w[1] >= -1e-6f && w[2] >= -1e-6f && w[3] >= -1e-6f) ? 1 : 0;
        }
        EXPECT_EQ(1, holding) << p.x << ", " << p.y << ", " << p.z;

        // The walk starts with no valid cell, from the first inner cell and from the last hull
        // cell (23 of 0 to 23); each must end at an inner cell.
        for (int start : {-1, 0, 23})
        {
            int32_t cell = start;
            float w[4], t = 0;
            FindProbeCell(c.tet, p, cell, w, t);
            ASSERT_TRUE(cell >= 0 && cell < c.innerCount) << start;
            Vector3f mixed(0, 0, 0);
            for (int v = 0; v < 4; ++v)
            {
                EXPECT_GE(w[v], -1e-5f);
                mixed += c.positions[c.cells[cell].indices[v]] * w[v];
            }
            EXPECT_NEAR(1.0f, w[0] + w[1] + w[2] + w[3], 1e-5f);
            // Weights reproduce the position itself.
            EXPECT_NEAR(0.0f, Magnitude(mixed - p), 1e-4f);
        }
    }
}

TEST(ProbeCells, PointsOutsideLandInOneHullCellOnItsMovedFace)
{
    Cells c(CubeAndCentre());
    ASSERT_TRUE(c.ok);
    // The uneven coordinates keep the points off the borders between hull cells, where two cells
    // could both claim one.
    const Vector3f outside[] = {Vector3f(3.1f, 1.37f, 0.52f), Vector3f(-1.2f, -0.9f, -1.4f),
                                Vector3f(1.13f, 6.0f, 0.71f), Vector3f(0.4f, 0.6f, -0.2f), Vector3f(9.3f, -6.1f, 4.2f)};
    for (const Vector3f& p : outside)
    {
        int32_t cell = 0;
        float w[4], t = 0;
        FindProbeCell(c.tet, p, cell, w, t);
        // Hull cells follow the inner ones in the list, so an index from innerCount upwards is an
        // open cell.
        ASSERT_GE(cell, c.innerCount) << p.x << ", " << p.y << ", " << p.z;
        EXPECT_EQ(0.0f, w[3]);
        EXPECT_GE(t, 0.0f);
        EXPECT_NEAR(1.0f, w[0] + w[1] + w[2], 1e-4f);
        Vector3f moved(0, 0, 0);
        for (int v = 0; v < 3; ++v)
        {
            EXPECT_GE(w[v], -1e-4f);
            const int32_t probe = c.cells[cell].indices[v];
            // All three corners move by the same t. For the first point the face x = 2 must reach
            // x = 3.1; unit diagonal rays gain 1 / sqrt(3) per axis, so t is about 1.1 * 1.732 =
            // 1.905.
            moved += (c.positions[probe] + c.rays[probe] * t) * w[v];
        }
        // The tolerance grows with the distance from the origin, as float rounding does.
        EXPECT_NEAR(0.0f, Magnitude(moved - p), 1e-3f * (1.0f + Magnitude(p)));
        // No other hull cell takes the point.
        int holding = 0;
        for (int h = c.innerCount; h < static_cast<int>(c.cells.size()); ++h)
        {
            const ProbeCell& hc = c.cells[h];
            const Vector3f face[3] = {c.positions[hc.indices[0]], c.positions[hc.indices[1]],
                                      c.positions[hc.indices[2]]};
            const Vector3f rays[3] = {c.rays[hc.indices[0]], c.rays[hc.indices[1]], c.rays[hc.indices[2]]};
            float hw[4], ht = 0;
            ComputeHullCellWeights(face, rays, p, hc, hw, ht);
            // Here the fourth value takes part in the decision: a negative one rules the cell out
            // even when the three corner weights fit.
            holding += (hw[0] >= -1e-5f && hw[1] >= -1e-5f && hw[2] >= -1e-5f && hw[3] >= 0.0f) ? 1 : 0;
        }
        EXPECT_EQ(1, holding) << p.x << ", " << p.y << ", " << p.z;
    }
}

TEST(ProbeCells, ProbesThatCannotMakeCellsAreRefused)
{
    struct Case
    {
        std::vector<float> positions;
        // Null marks a set that must be accepted. In the last row three probes lie on one line
        // through the origin, which is allowed because the set as a whole spans space.
        const char* reason;
    } const cases[] = {
        {{0, 0, 0, 1, 0, 0, 0, 1, 0}, "light probe cells need at least four probes"},
        {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 3, 2, 0}, "the light probes lie in one plane"},
        {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, "two light probes share one position"},
        {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 4, 4, 4}, nullptr},
    };
    for (const Case& c : cases)
    {
        Enlighten::ProbeCellOutput out;
        const char* error = nullptr;
        // One comparison covers both outcomes: success is expected exactly when no reason is
        // given.
        EXPECT_EQ(c.reason == nullptr, Enlighten::BuildProbeCells(c.positions, out, &error));
        if (c.reason)
        {
            ASSERT_NE(nullptr, error);
            EXPECT_STREQ(c.reason, error);
            EXPECT_TRUE(out.cells.empty());
        }
    }
}
