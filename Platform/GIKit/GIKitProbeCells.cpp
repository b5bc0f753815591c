/*
 * Splits the space around a set of light probes into tetrahedral cells with neighbour links, plus
 * open cells outside the hull. BuildProbeCells checks the positions and hands them to CellBuilder,
 * whose Build grows a Delaunay tetrahedralisation point by point from a first tet. Write then
 * numbers the surviving tets and derives a ray per probe and a matrix per hull face. Write may
 * only run after Build has returned true, because a failed insertion can leave the tet list half
 * updated. The geometry is computed in double and narrowed to float on output.
 */
#include "Platform/GIKit/GIKitProbeCells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace Enlighten
{
namespace
{
struct V
{
    double x, y, z;
};
V operator-(const V& a, const V& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(const V& a, const V& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(const V& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(const V& a, const V& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(const V& a) { return std::sqrt(Dot(a, a)); }

// The point at infinity that closes the hull: tets holding it are the open
// hull cells.
const int kInfinite = -1;

// n[k] is the index of the tet across the face opposite v[k]. Replaced tets are only marked dead,
// since erasing them would shift the indices that n holds.
struct Tet
{
    int v[4];
    int n[4];
    bool alive;
};

// Six times the signed volume of the tet: the origin with the unit x, y and z points gives +1.
// Swapping two points flips the sign.
double Orient(const V& a, const V& b, const V& c, const V& d) { return Dot(b - a, Cross(c - a, d - a)); }

// Negative when e lies inside the sphere through a, b, c, d of positive
// orientation.
double InSphere(const V& a, const V& b, const V& c, const V& d, const V& e)
{
    // With e as the origin, the result equals Orient(a, b, c, d) times the squared distance from e
    // to the sphere's centre less the squared radius. For the origin and the three unit points, e
    // = (0.5, 0.5, 0.5) is the centre and gives -0.75.
    const V r[4] = {a - e, b - e, c - e, d - e};
    double w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = Dot(r[i], r[i]);
    auto det3 = [&](int i, int j, int k) { return Dot(r[i], Cross(r[j], r[k])); };
    return -w[0] * det3(1, 2, 3) + w[1] * det3(0, 2, 3) - w[2] * det3(0, 1, 3) + w[3] * det3(0, 1, 2);
}

// Owns the points and the growing tet list. Infinite tets close the hull, so each face has a
// neighbour and a point outside the hull is inserted by the same steps as one inside. Build is
// meant to run once, as it does not clear m_Tets.
class CellBuilder
{
public:
    explicit CellBuilder(std::vector<V> points) : m_P(std::move(points)) {}

    bool Build(const char** error)
    {
        V lo = m_P[0], hi = m_P[0];
        for (const V& q : m_P)
        {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
        const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        if (!(extent > 0.0) || !std::isfinite(extent))
            return Fail(error, "the light probes do not span a volume");
        // Orient grows with the cube of length and InSphere with its fifth power, so the
        // tolerances follow the extent: 10 units give 1e-6 and 1e-4.
        m_OrientEps = 1e-9 * extent * extent * extent;
        m_SphereEps = m_OrientEps * extent * extent;
        const double near = 1e-6 * extent;
        // Compares every pair, so the cost is quadratic in the probe count. FindFirstTet relies on
        // this, as it takes points 0 and 1 as an edge without testing its length.
        for (size_t i = 0; i < m_P.size(); ++i)
            for (size_t j = i + 1; j < m_P.size(); ++j)
                if (Dot(m_P[i] - m_P[j], m_P[i] - m_P[j]) <= near * near)
                    return Fail(error, "two light probes share one position");
        int first[4];
        if (!FindFirstTet(first))
            return Fail(error, "the light probes lie in one plane");
        StartWith(first);
        for (int i = 0; i < static_cast<int>(m_P.size()); ++i)
            if (i != first[0] && i != first[1] && i != first[2] && i != first[3] && !Insert(i))
                return Fail(error, "the light probes are too close to flat to make cells");
        return true;
    }

    void Write(ProbeCellOutput& out) const;

private:
    static bool Fail(const char** error, const char* reason)
    {
        if (error)
            *error = reason;
        return false;
    }

    // Keeps points 0 and 1, then picks the third for the largest triangle and the fourth for the
    // largest volume, so that the start is far from flat.
    bool FindFirstTet(int first[4]) const
    {
        const int count = static_cast<int>(m_P.size());
        first[0] = 0;
        first[1] = 1;
        first[2] = first[3] = -1;
        const V e = m_P[1] - m_P[0];
        double best = 0.0;
        for (int i = 2; i < count; ++i)
        {
            const double area = Length(Cross(e, m_P[i] - m_P[0]));
            if (area > best)
                best = area, first[2] = i;
        }
        // The squared cube root turns the volume tolerance into an area tolerance: 1e-6 becomes
        // 1e-4.
        if (first[2] < 0 || best <= std::cbrt(m_OrientEps) * std::cbrt(m_OrientEps))
            return false;
        best = 0.0;
        for (int i = 2; i < count; ++i)
        {
            const double volume = std::fabs(Orient(m_P[0], m_P[1], m_P[first[2]], m_P[i]));
            if (i != first[2] && volume > best)
                best = volume, first[3] = i;
        }
        if (first[3] < 0 || best <= m_OrientEps)
            return false;
        // InSphere's sign and the infinite tets built in StartWith both depend on positive
        // orientation.
        if (Orient(m_P[first[0]], m_P[first[1]], m_P[first[2]], m_P[first[3]]) < 0.0)
            std::swap(first[2], first[3]);
        return true;
    }

    // One positive tet and the four infinite tets on its faces; an infinite
    // tet is positive when a point in the infinite vertex's place is outside.
    void StartWith(const int first[4])
    {
        m_Tets.push_back({{first[0], first[1], first[2], first[3]}, {-1, -1, -1, -1}, true});
        for (int i = 0; i < 4; ++i)
        {
            Tet t = m_Tets[0];
            t.v[i] = kInfinite;
            // A point beyond the face lies on the other side from vertex i, which reverses the
            // orientation; swapping two of the remaining vertices makes it positive again.
            std::swap(t.v[(i + 1) % 4], t.v[(i + 2) % 4]);
            m_Tets.push_back(t);
        }
        std::map<std::array<int, 3>, std::pair<int, int>> open;
        // Five tets have 20 faces, which pair up into 10 links, so each n is set when the loop
        // ends.
        for (int t = 0; t < 5; ++t)
            for (int k = 0; k < 4; ++k)
                LinkFace(open, t, k, FaceKey(m_Tets[t], k));
    }

    static std::array<int, 3> FaceKey(const Tet& t, int opposite)
    {
        std::array<int, 3> key;
        int n = 0;
        for (int k = 0; k < 4; ++k)
            if (k != opposite)
                key[n++] = t.v[k];
        // Sorted so that both tets sharing a face build the same key, whatever their vertex order.
        std::sort(key.begin(), key.end());
        return key;
    }

    // Pairs the face with the open face of the same key, or leaves it open.
    template <class Key> void LinkFace(std::map<Key, std::pair<int, int>>& open, int t, int slot, const Key& key)
    {
        auto found = open.find(key);
        if (found == open.end())
        {
            open.emplace(key, std::make_pair(t, slot));
            return;
        }
        // Copied out before the erase. Matched entries are removed, so whatever is left in the map
        // is unmatched, which Insert uses as its final test.
        const auto [other, otherSlot] = found->second;
        open.erase(found);
        m_Tets[t].n[slot] = other;
        m_Tets[other].n[otherSlot] = t;
    }

    const V& P(int i) const { return m_P[static_cast<size_t>(i)]; }

    bool Conflict(int index, const V& q) const
    {
        const Tet& t = m_Tets[index];
        int infinite = -1;
        for (int k = 0; k < 4; ++k)
            if (t.v[k] == kInfinite)
                infinite = k;
        // A point on the sphere, within tolerance, does not conflict, so probes on a common
        // sphere, such as the corners of a cube, leave the existing tet alone.
        if (infinite < 0)
            return InSphere(P(t.v[0]), P(t.v[1]), P(t.v[2]), P(t.v[3]), q) < -m_SphereEps;
        V corner[4];
        for (int k = 0; k < 4; ++k)
            corner[k] = k == infinite ? q : P(t.v[k]);
        const double side = Orient(corner[0], corner[1], corner[2], corner[3]);
        if (side > m_OrientEps)
            return true;
        if (side < -m_OrientEps)
            return false;
        // In the face's plane: inside its circle exactly when inside the
        // sphere of the finite tet behind it, so both sides agree.
        const Tet& behind = m_Tets[t.n[infinite]];
        return InSphere(P(behind.v[0]), P(behind.v[1]), P(behind.v[2]), P(behind.v[3]), q) < -m_SphereEps;
    }

    // Removes the tets whose spheres hold the point and joins the point to
    // the faces around the hole.
    bool Insert(int index)
    {
        const V& q = P(index);
        int start = -1;
        for (int t = 0; t < static_cast<int>(m_Tets.size()) && start < 0; ++t)
            if (m_Tets[t].alive && Conflict(t, q))
                start = t;
        if (start < 0)
            return false;
        // The conflicting tets form one connected region, so a single start is enough and the rest
        // are reached through neighbours.
        std::vector<char> inCavity(m_Tets.size(), 0);
        std::vector<int> cavity{start}, stack{start};
        inCavity[start] = 1;
        while (!stack.empty())
        {
            const int t = stack.back();
            stack.pop_back();
            for (int k = 0; k < 4; ++k)
            {
                const int nb = m_Tets[t].n[k];
                if (!inCavity[nb] && Conflict(nb, q))
                {
                    inCavity[nb] = 1;
                    cavity.push_back(nb);
                    stack.push_back(nb);
                }
            }
        }
        std::map<std::pair<int, int>, std::pair<int, int>> open;
        for (int t : cavity)
            for (int k = 0; k < 4; ++k)
            {
                // Only tets outside the hole are relinked below, so a cavity tet's neighbours are
                // still old indices and stay within inCavity's size.
                const int nb = m_Tets[t].n[k];
                if (inCavity[nb])
                    continue;
                // A copy, because push_back may move m_Tets. Putting the new point in slot k
                // leaves the boundary face in its old slots, which preserves the orientation.
                Tet made = m_Tets[t];
                made.v[k] = index;
                made.n[k] = nb;
                for (int j = 0; j < 4; ++j)
                    if (j != k)
                        made.n[j] = -1;
                bool finite = true;
                for (int j = 0; j < 4; ++j)
                    finite = finite && made.v[j] != kInfinite;
                // A flat or inverted tet means the point does not clearly see this face from
                // inside the hole. m_Tets is already partly changed by then, so Build has to stop.
                if (finite && Orient(P(made.v[0]), P(made.v[1]), P(made.v[2]), P(made.v[3])) <= m_OrientEps)
                    return false;
                const int id = static_cast<int>(m_Tets.size());
                m_Tets.push_back(made);
                for (int j = 0; j < 4; ++j)
                    if (m_Tets[nb].n[j] == t)
                        m_Tets[nb].n[j] = id;
                // The other faces hold the new point: each is keyed by the
                // edge it shares with the hole's boundary.
                for (int j = 0; j < 4; ++j)
                    if (j != k)
                    {
                        int edge[2], e = 0;
                        for (int m = 0; m < 4; ++m)
                            if (m != j && m != k)
                                edge[e++] = made.v[m];
                        LinkFace(open, id, j, std::make_pair(std::min(edge[0], edge[1]), std::max(edge[0], edge[1])));
                    }
            }
        // Marked only now because each new tet copies alive from the tet it replaces.
        for (int t : cavity)
            m_Tets[t].alive = false;
        return open.empty();
    }

    std::vector<V> m_P;
    std::vector<Tet> m_Tets;
    double m_OrientEps = 0.0;
    double m_SphereEps = 0.0;
};

// The coefficients of the polynomial in t whose root puts p on the face
// A_k + t R_k, as M p + c: a monic cubic, or (when the rays keep the face's
// orientation from changing with t cubically) a quadratic whose chosen root
// is the first the moving face reaches.
bool HullMatrix(const V a[3], const V r[3], float out[12])
{
    const V e1 = a[1] - a[0], e2 = a[2] - a[0], d1 = r[1] - r[0], d2 = r[2] - r[0];
    // The moving face has the normal n0 + t n1 + t^2 n2, and the polynomial is the dot product of
    // that with p - A_0 - t R_0. Its cubic coefficient c3 does not depend on p, so dividing by it
    // gives the monic form.
    const V n0 = Cross(e2, e1);
    const V n1 = Cross(e2, d1) + Cross(d2, e1);
    const V n2 = Cross(d2, d1);
    const double c3 = -Dot(r[0], n2);
    V rows[3] = {n2, n1, n0};
    double c[3] = {-Dot(a[0], n2) - Dot(r[0], n1), -Dot(a[0], n1) - Dot(r[0], n0), -Dot(a[0], n0)};
    const bool cubic = std::fabs(c3) > 1e-3;
    // When all three rays equal the unit outward normal, n1 and n2 vanish and the quadratic scale
    // leaves t minus the height: a point 2 units out gives coefficients 0, 1, -2 and the root 2.
    const double scale = cubic ? 1.0 / c3 : -1.0 / Length(n0);
    for (int j = 0; j < 3; ++j)
    {
        // Stored column by column: x, y, z, then the constants. Within a column the entries belong
        // to t squared, t and 1, in that order.
        out[j + 0] = static_cast<float>(rows[j].x * scale);
        out[j + 3] = static_cast<float>(rows[j].y * scale);
        out[j + 6] = static_cast<float>(rows[j].z * scale);
        out[9 + j] = static_cast<float>(c[j] * scale);
    }
    return cubic;
}

double AngleAt(const V& at, const V& b, const V& c)
{
    const V u = b - at, w = c - at;
    // atan2 stays accurate near 0 and 180 degrees, where acos loses digits, and needs no unit
    // vectors.
    return std::atan2(Length(Cross(u, w)), Dot(u, w));
}

void CellBuilder::Write(ProbeCellOutput& out) const
{
    std::vector<int> cellOf(m_Tets.size(), -1);
    std::vector<int> inner, hull;
    for (int t = 0; t < static_cast<int>(m_Tets.size()); ++t)
    {
        if (!m_Tets[t].alive)
            continue;
        const Tet& tet = m_Tets[t];
        const bool infinite = std::find(tet.v, tet.v + 4, kInfinite) != tet.v + 4;
        (infinite ? hull : inner).push_back(t);
    }
    for (size_t i = 0; i < inner.size(); ++i)
        cellOf[inner[i]] = static_cast<int>(i);
    // Hull cells continue the numbering after the inner ones. Both loops must finish before any
    // cell is written, since inner cells refer to hull cells. A lone tet becomes cell 0 with hull
    // cells 1 to 4.
    for (size_t i = 0; i < hull.size(); ++i)
        cellOf[hull[i]] = static_cast<int>(inner.size() + i);

    V centre{0, 0, 0};
    for (const V& q : m_P)
        centre = centre + q;
    centre = centre * (1.0 / static_cast<double>(m_P.size()));

    out.cells.clear();
    out.hullMatrices.clear();
    out.innerCellCount = static_cast<int32_t>(inner.size());
    for (int t : inner)
    {
        const Tet& tet = m_Tets[t];
        for (int k = 0; k < 4; ++k)
            out.cells.push_back(tet.v[k]);
        for (int k = 0; k < 4; ++k)
            out.cells.push_back(cellOf[tet.n[k]]);
    }
    // Hull faces with the infinite vertex last, turned to face outwards.
    std::vector<std::array<int, 4>> orders;
    std::vector<V> rays(m_P.size(), V{0, 0, 0});
    for (int t : hull)
    {
        const Tet& tet = m_Tets[t];
        std::array<int, 4> order;
        int n = 0, infinite = 0;
        for (int k = 0; k < 4; ++k)
            if (tet.v[k] == kInfinite)
                infinite = k;
            else
                order[n++] = k;
        order[3] = infinite;
        const V a0 = P(tet.v[order[0]]), a1 = P(tet.v[order[1]]), a2 = P(tet.v[order[2]]);
        V normal = Cross(a2 - a0, a1 - a0);
        if (Dot(centre - a0, normal) > 0.0)
        {
            // HullMatrix takes its normal from this same corner order, so the swap makes n0 there
            // point outwards too.
            std::swap(order[1], order[2]);
            normal = normal * -1.0;
        }
        orders.push_back(order);
        normal = normal * (1.0 / Length(normal));
        const int f[3] = {tet.v[order[0]], tet.v[order[1]], tet.v[order[2]]};
        // Weighted by the corner's angle so that the way a flat side is split does not matter: two
        // 45 degree corners count as much as one of 90.
        for (int k = 0; k < 3; ++k)
            rays[f[k]] = rays[f[k]] + normal * AngleAt(P(f[k]), P(f[(k + 1) % 3]), P(f[(k + 2) % 3]));
    }
    for (V& r : rays)
    {
        const double length = Length(r);
        // A probe inside the hull touches no hull face and gets a zero ray.
        r = length > 0.0 ? r * (1.0 / length) : V{0, 0, 0};
    }
    out.hullRays.clear();
    for (const V& r : rays)
        out.hullRays.insert(out.hullRays.end(),
                            {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z)});
    // A second pass, because a matrix needs the finished rays of its three corners, and several
    // faces add to each ray.
    for (size_t h = 0; h < hull.size(); ++h)
    {
        const Tet& tet = m_Tets[hull[h]];
        const std::array<int, 4>& order = orders[h];
        V a[3], r[3];
        for (int k = 0; k < 3; ++k)
        {
            a[k] = P(tet.v[order[k]]);
            r[k] = rays[tet.v[order[k]]];
        }
        float matrix[12];
        const bool cubic = HullMatrix(a, r, matrix);
        for (int k = 0; k < 3; ++k)
            out.cells.push_back(tet.v[order[k]]);
        // The infinite vertex's slot tells which polynomial the matrix holds: -1 for the cubic, -2
        // for the quadratic.
        out.cells.push_back(cubic ? -1 : -2);
        // Neighbours follow the vertex order, so the fourth is the inner cell behind the face.
        for (int k = 0; k < 4; ++k)
            out.cells.push_back(cellOf[tet.n[order[k]]]);
        // Twelve floats per hull cell: matrix h belongs to cell innerCellCount + h.
        out.hullMatrices.insert(out.hullMatrices.end(), matrix, matrix + 12);
    }
}
} // namespace

bool BuildProbeCells(const std::vector<float>& positions, ProbeCellOutput& out, const char** error)
{
    // Reset first, and filled only by Write at the end, so a failure returns a freshly constructed
    // result.
    out = ProbeCellOutput();
    if (positions.size() % 3 != 0 || positions.size() / 3 < 4)
    {
        if (error)
            *error = "light probe cells need at least four probes";
        return false;
    }
    std::vector<V> points;
    for (size_t i = 0; i < positions.size(); i += 3)
    {
        const V q{positions[i], positions[i + 1], positions[i + 2]};
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        {
            if (error)
                *error = "a light probe position is not a finite number";
            return false;
        }
        points.push_back(q);
    }
    CellBuilder builder(std::move(points));
    if (!builder.Build(error))
        return false;
    builder.Write(out);
    return true;
}
} // namespace Enlighten
