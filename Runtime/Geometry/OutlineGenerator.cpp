/*
 * Turns the alpha channel of an image into closed polygon outlines and, on request, an indexed
 * triangle mesh. Generate marks the corners of opaque pixels in a bit grid, then alternates
 * tracing one contour with erasing it; the erasing inverts what the contour encloses, which is how
 * holes turn up as later contours. Each contour that is large enough becomes a path holding a
 * saved copy of its points, from which either simplification restarts. Outer paths run with
 * positive shoelace area and holes with negative, and the normals, convexity signs and costs rely
 * on that. CopyPath, GetBoundsRect and Triangulate read the finished paths.
 */
#include "Runtime/Geometry/OutlineGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "Runtime/Geometry/Tessellator.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Largest pixel rectangle accepted: the corner grid must stay addressable
// with 32-bit indices.
const int kMaxOutlineSize = 16384;

struct GridPoint
{
    int x, y;
};

// Direction numbering of the neighbour walk.
const GridPoint kDirections[8] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

// Direction code of the pair (a, b): where the walk from b resumes its
// search after coming from a; -1 when a equals b.
int DirectionCode(int ax, int ay, int bx, int by)
{
    // Only the signs of the differences matter: dx picks a base of 1, 4 or 7 and dy shifts it by
    // one. The entry is the kDirections number of the step from b towards a, plus one modulo 8.
    // With a directly left of b, k is 1 and the code is 1, while the step left is number 0, so the
    // walk tries the point it came from last.
    static const int kTable[9] = {0, 1, 2, 7, -1, 3, 6, 5, 4};
    const int dx = ax - bx;
    const int dy = ay - by;
    const int sign = (dy > 0) - (dy < 0);
    const int k = (dx > 0 ? 7 : (dx < 0 ? 1 : 4)) - sign;
    return kTable[k];
}

// Twice the signed area of the triangle the two vectors span; (4, 0) and (0, 2) give 8, swapping
// them gives -8.
inline float Cross2(float ax, float ay, float bx, float by)
{
    return ax * by - ay * bx;
}

// The remainder of a negative number is negative in C++, hence the correction: Wrap(-1, 5) is 4. n
// must be positive.
inline int Wrap(int i, int n)
{
    i %= n;
    return i < 0 ? i + n : i;
}

// Projects the point on the segment and clamps the parameter to 0..1, so beyond an end the
// distance is measured to that end. A segment of zero length leaves t at 0 and gives the distance
// to a.
float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    float t = 0.0f;
    if (len2 > 0.0f)
    {
        t = ((px - ax) * dx + (py - ay) * dy) / len2;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const float ex = ax + dx * t - px, ey = ay + dy * t - py;
    return std::sqrt(ex * ex + ey * ey);
}

int32_t FloatBits(float f)
{
    int32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// Counts representable steps between two floats as the difference of their bit patterns, which
// holds for finite values of the same sign. The subtraction is done in 64 bits because it could
// overflow 32. Near a reference of 0 the band is only a few denormals wide.
bool WithinUlps(float value, float reference, int ulps)
{
    const int64_t d = int64_t(FloatBits(value)) - int64_t(FloatBits(reference));
    return d >= -ulps && d <= ulps;
}
}

// ---------------------------------------------------------------------------
// OutlineMask

void OutlineMask::Resize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_Bits.clear();
    // Rounds up to whole 32-bit words: 33 bits need two. All bits start at zero, so resizing also
    // discards the old contents.
    m_Bits.resize_initialized((bits + 31) / 32, 0u);
}

// Bits are stored row by row, bit i living in word i / 32. Coordinates outside the grid are
// ignored rather than wrapping into a neighbouring row.
void OutlineMask::Set(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    const uint32_t i = static_cast<uint32_t>(x + y * m_Width);
    m_Bits[i >> 5] |= 1u << (i & 31);
}

void OutlineMask::Toggle(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    const uint32_t i = static_cast<uint32_t>(x + y * m_Width);
    m_Bits[i >> 5] ^= 1u << (i & 31);
}

void OutlineMask::Clear(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return;
    const uint32_t i = static_cast<uint32_t>(x + y * m_Width);
    m_Bits[i >> 5] &= ~(1u << (i & 31));
}

// Scans from the start of the word that contains the given index, so the answer can be smaller
// than the argument: from 40 the scan begins at bit 32. Since rows are stored in order, the first
// set bit is the leftmost one in the lowest-numbered row that has any.
int OutlineMask::FindFirst(int from) const
{
    for (size_t w = from > 0 ? size_t(from) / 32 : 0; w < m_Bits.size(); ++w)
        if (m_Bits[w] != 0)
            return static_cast<int>(w * 32 + __builtin_ctz(m_Bits[w]));
    return -1;
}

// ---------------------------------------------------------------------------
// OutlinePath

OutlinePath::OutlinePath()
    : m_Points(kMemDynamicArray), m_Width(0), m_Height(0), m_Kind(kOuter), m_Area(0), m_MinX(0), m_MinY(0), m_MaxX(0), m_MaxY(0),
      m_SavedPoints(kMemDynamicArray), m_Pending(kMemDynamicArray)
{
}

namespace
{
// Corners of a traced contour: a run continues while its direction codes
// stay within one direction and its two neighbours and use fewer than three
// codes.
void FindCorners(const dynamic_array<Vector2f>& p, dynamic_array<int>& corners)
{
    const int n = static_cast<int>(p.size());
    int runDirection = -1;
    uint32_t codes = 0;
    for (int i = 0; i < n; ++i)
    {
        const Vector2f& a = p[i];
        const Vector2f& b = p[(i + 1) % n];
        const int code = DirectionCode(int(a.x), int(a.y), int(b.x), int(b.y));
        // Two equal successive points have no direction and leave the run as it is.
        if (code < 0)
            continue;
        if (runDirection < 0)
        {
            runDirection = code;
            codes = 1u << code;
            continue;
        }
        // The run is measured against its first code, not the latest one. Codes 1, 2, 1, 2 stay
        // together, but 1, 2, 0 breaks at the 0: it neighbours 1, yet would be the third distinct
        // code.
        const uint32_t widened = codes | (1u << code);
        const bool neighbour = code == runDirection || code == (runDirection + 1) % 8 || code == (runDirection + 7) % 8;
        if (neighbour && __builtin_popcount(widened) < 3)
        {
            codes = widened;
            continue;
        }
        // The point where the unfitting step starts is the corner, and that step opens the next
        // run. A contour that is one single run yields no corners, which the caller has to handle.
        corners.push_back(i);
        runDirection = code;
        codes = 1u << code;
    }
}

// Keeps the points between two corners that the straight line from s to e
// would miss by more than half a pixel (iterative form of the recursive
// refinement).
void RefineRun(const dynamic_array<Vector2f>& p, int s, int e, dynamic_array<int>& stack, dynamic_array<int>& kept)
{
    const int n = static_cast<int>(p.size());
    stack.clear();
    stack.push_back(e);
    while (!stack.empty())
    {
        // The stack holds end points still to be reached, nearest on top. Only ends are recorded,
        // never the initial s, so chaining runs from corner to corner lists each corner once.
        const int end = stack.back();
        if (end == (s + 1) % n || end == s)
        {
            kept.push_back(end);
            s = end;
            stack.pop_back();
            continue;
        }
        const int64_t sx = int64_t(p[s].x), sy = int64_t(p[s].y), ex = int64_t(p[end].x), ey = int64_t(p[end].y);
        // A*x + B*y, less its value at s, is zero on the line from s to end and otherwise grows
        // with the distance from it. Integers keep the comparison exact.
        const int64_t A = sy - ey, B = ex - sx;
        int best = -1;
        int64_t bestL = -1;
        // The scan includes end, where L is 0, so best is set in any case. A split happens only
        // when bestL is above the threshold, which puts best strictly between s and end and makes
        // the refinement terminate.
        for (int j = (s + 1) % n;; j = (j + 1) % n)
        {
            const int64_t L = A * int64_t(p[j].x) + B * int64_t(p[j].y) - sx * A - sy * B;
            const int64_t absL = L < 0 ? -L : L;
            if (absL > bestL)
            {
                bestL = absL;
                best = j;
            }
            if (j == end)
                break;
        }
        const int64_t absA = A < 0 ? -A : A, absB = B < 0 ? -B : B;
        // Dividing L by the larger of |A| and |B| gives the offset along one axis, without a
        // square root. From (0, 0) to (4, 1), A is -1 and B is 4: point (2, 1) has L = 2, exactly
        // half a pixel, and passes; point (1, 1) has L = 3 and forces a split.
        if (double(bestL) <= double(absA > absB ? absA : absB) / 2.0)
        {
            kept.push_back(end);
            s = end;
            stack.pop_back();
            continue;
        }
        stack.push_back(best);
    }
}
}

// Reduces the traced pixel chain to its significant corners, computes normals and pushes the
// points out along them. The contour must already have the winding its kind calls for, because
// that decides which way the normals point.
OutlinePath::OutlinePath(const dynamic_array<Vector2f>& contour, int kind, float area, int width, int height, float pushDistance)
    : OutlinePath()
{
    m_Kind = kind;
    m_Area = area;
    m_Width = width;
    m_Height = height;

    const int n = static_cast<int>(contour.size());
    dynamic_array<int> kept(kMemTempAlloc);
    if (n >= 3)
    {
        dynamic_array<int> corners(kMemTempAlloc);
        FindCorners(contour, corners);
        if (!corners.empty())
        {
            dynamic_array<int> stack(kMemTempAlloc);
            const int k = static_cast<int>(corners.size());
            for (int c = 0; c < k; ++c)
                RefineRun(contour, corners[c], corners[(c + 1) % k], stack, kept);
        }
    }
    // Contours that are too short, or have no corners, keep all their points.
    if (kept.empty())
        for (int i = 0; i < n; ++i)
            kept.push_back(i);

    m_Points.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        m_Points.push_back(OutlinePoint(contour[kept[i]].x, contour[kept[i]].y));
    if (m_Points.size() >= 3)
        for (int i = 0; i < static_cast<int>(m_Points.size()); ++i)
            ComputeNormal(m_Points, i);
    // A separate pass, so that the normals all come from unmoved points; moving inside the
    // previous loop would bend the normal of the next point.
    for (size_t i = 0; i < m_Points.size(); ++i)
    {
        m_Points[i].x += pushDistance * m_Points[i].normalX;
        m_Points[i].y += pushDistance * m_Points[i].normalY;
    }
    UpdateBounds();
    // Both simplifications start from this copy, so they can be run again with another target
    // without adding up losses.
    m_SavedPoints = m_Points;
}

void OutlinePath::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    UpdateBounds();
}

// The box is limited to the image even when the points were pushed beyond it. Simplification does
// not refresh it, so ClipToBounds cuts against the extent of the unsimplified outline.
void OutlinePath::UpdateBounds()
{
    float minX = 3.402823466e+38f, minY = 3.402823466e+38f, maxX = -3.402823466e+38f, maxY = -3.402823466e+38f;
    for (size_t i = 0; i < m_Points.size(); ++i)
    {
        minX = std::min(minX, m_Points[i].x);
        minY = std::min(minY, m_Points[i].y);
        maxX = std::max(maxX, m_Points[i].x);
        maxY = std::max(maxY, m_Points[i].y);
    }
    const float w = static_cast<float>(m_Width), h = static_cast<float>(m_Height);
    m_MinX = std::clamp(minX, 0.0f, w);
    m_MaxX = std::clamp(maxX, 0.0f, w);
    m_MinY = std::clamp(minY, 0.0f, h);
    m_MaxY = std::clamp(maxY, 0.0f, h);
}

// Averages the unit normals of the two adjoining edges and classifies the corner. For (0, 0), (4,
// 0), (4, 4) the edge normals at (4, 0) are (0, -1) and (1, 0), giving about (0.71, -0.71). That
// is outward on a path of positive area; on a hole, which runs the other way, it points into the
// hole. Either way it leads away from the opaque side.
void OutlinePath::ComputeNormal(dynamic_array<OutlinePoint>& p, int i)
{
    const int n = static_cast<int>(p.size());
    if (n < 3)
        return;
    const OutlinePoint& prev = p[Wrap(i - 1, n)];
    const OutlinePoint& next = p[Wrap(i + 1, n)];
    OutlinePoint& c = p[i];

    float sx = 0.0f, sy = 0.0f;
    const float d[2][2] = {{prev.x - c.x, prev.y - c.y}, {c.x - next.x, c.y - next.y}};
    for (int k = 0; k < 2; ++k)
    {
        const float px = -d[k][1], py = d[k][0];
        const float len = std::sqrt(px * px + py * py);
        // Edges of almost no length are left out, as dividing by their length would swamp the
        // other edge.
        if (len > 1e-5f)
        {
            sx += px / len;
            sy += py / len;
        }
    }
    const float len = std::sqrt(sx * sx + sy * sy);
    if (len > 1e-5f)
    {
        c.normalX = sx / len;
        c.normalY = sy / len;
    }
    else
    {
        c.normalX = 0.0f;
        c.normalY = 0.0f;
    }

    // Convexity 1 marks a dent, where dropping the point enlarges the opaque side; -1 marks a
    // point that sticks out, where dropping it would cut into that side. In the corner above the
    // product is 4 * 0 - 4 * 4 = -16, hence -1.
    const float cr = Cross2(next.x - prev.x, next.y - prev.y, c.x - prev.x, c.y - prev.y);
    if (cr > 0.0f)
        c.convexity = 1;
    else if (cr < 0.0f)
        c.convexity = -1;
    else
    {
        // Collinear points get a sign from the direction of the chord, so convexity is never zero
        // here and one of the two removal methods applies.
        const float dy = prev.y - next.y;
        c.convexity = (dy < 0.0f || (dy == 0.0f && next.x - prev.x < 0.0f)) ? 1 : -1;
    }
}

// Rates the removal of point i by twice the area it adds to the outline; a negative cost means the
// point can't be removed. It reads the convexity of the point and the normals of its neighbours,
// so ComputeNormal has to run first.
void OutlinePath::UpdateCost(int i)
{
    const int n = static_cast<int>(m_Points.size());
    OutlinePoint& C = m_Points[i];
    if (n < 3)
    {
        C.cost = -1.0f;
        return;
    }
    const OutlinePoint& P = m_Points[Wrap(i - 1, n)];
    const OutlinePoint& N = m_Points[Wrap(i + 1, n)];
    if (C.convexity == 1)
    {
        // Twice the area of the triangle the chord closes off. For P (0, 0), C (2, 1), N (4, 0) it
        // is 4 * 1 - 0 * 2 = 4, and the neighbours stay where they are.
        const float c = Cross2(N.x - P.x, N.y - P.y, C.x - P.x, C.y - P.y);
        C.cost = c >= 0.0f ? c : -1.0f;
        C.pushDistance = 0.0f;
        return;
    }

    C.cost = -1.0f;
    // The method below involves two neighbours on each side, which are distinct points only when
    // there are at least five.
    if (n < 5)
        return;
    const float dot = P.normalX * N.normalX + P.normalY * N.normalY;
    // Gives up when the neighbours' normals are at a right angle or more, or practically parallel.
    if (dot < 0.0f || (dot >= 0.0f && WithinUlps(std::fabs(dot), 0.0f, 10)) || WithinUlps(dot, 1.0f, 10))
        return;

    // Looks for the distance J by which P and N must both move along their normals so that the
    // line between them passes through C. Collinearity of the moved points with C gives F*J*J -
    // G*J + H = 0.
    const float F = P.normalY * N.normalX - N.normalY * P.normalX;
    const float G = P.normalY * (P.x - N.x) - (P.y - N.y) * P.normalX +
                    ((N.normalX - P.normalX) * (C.y - P.y) - (N.normalY - P.normalY) * (C.x - P.x));
    const float H = (P.x - N.x) * (C.y - P.y) - (P.y - N.y) * (C.x - P.x);
    float J;
    // With F near zero the equation is linear; when G vanishes as well there is no usable
    // solution.
    if (std::fabs(F) < 1e-5f)
    {
        if (std::fabs(G) <= 1e-5f)
            return;
        J = H / G;
    }
    else
    {
        const float D = G * G - 4.0f * F * H;
        if (D < 0.0f)
            return;
        const float root = std::sqrt(D);
        const float r1 = (G + root) / (2.0f * F);
        const float r2 = (G - root) / (2.0f * F);
        // The smaller of two positive roots moves the neighbours least. Otherwise the larger root
        // is taken, and a negative one is rejected below.
        J = (r1 > 0.0f && r2 > 0.0f) ? std::min(r1, r2) : std::max(r1, r2);
    }
    if (J < 0.0f)
        return;

    const OutlinePoint& PP = m_Points[Wrap(i - 2, n)];
    const OutlinePoint& NN = m_Points[Wrap(i + 2, n)];
    const float p2x = P.x + J * P.normalX, p2y = P.y + J * P.normalY;
    const float n2x = N.x + J * N.normalX, n2y = N.y + J * N.normalY;
    // The sum of four signed triangles between the old chain and the chain through the moved
    // neighbours, again as doubled area. A negative sum also makes the point ineligible.
    C.cost = Cross2(p2x - PP.x, p2y - PP.y, P.x - PP.x, P.y - PP.y) + Cross2(C.x - p2x, C.y - p2y, P.x - p2x, P.y - p2y) +
             Cross2(n2x - C.x, n2y - C.y, N.x - C.x, N.y - C.y) + Cross2(NN.x - n2x, NN.y - n2y, N.x - n2x, N.y - n2y);
    C.pushDistance = J;
}

// Tells whether the segment touches or crosses a path edge; hits exactly at an end count, since
// both parameters are tested on closed ranges.
bool OutlinePath::SegmentCrossesPath(float ax, float ay, float bx, float by) const
{
    const int n = static_cast<int>(m_Points.size());
    for (int k = 1; k <= n; ++k)
    {
        const OutlinePoint& e0 = m_Points[k - 1];
        const OutlinePoint& e1 = m_Points[k % n];
        // Edges that share an end with the segment meet it there by construction and must not
        // count as crossings.
        if ((e0.x == ax && e0.y == ay) || (e1.x == bx && e1.y == by) || (e0.x == bx && e0.y == by) || (e1.x == ax && e1.y == ay))
            continue;
        const float det = Cross2(bx - ax, by - ay, e1.x - e0.x, e1.y - e0.y);
        if (std::fabs(det) < 1e-5f)
            continue;
        const double sx = double(bx) - ax, sy = double(by) - ay;
        const double ex = double(e1.x) - e0.x, ey = double(e1.y) - e0.y;
        const double ox = double(e0.x) - ax, oy = double(e0.y) - ay;
        // Solves a + t*s = e0 + u*e, where t runs along the tested segment and u along the edge.
        // Doubles limit the cancellation in these products.
        const double d = sx * ey - sy * ex;
        const double t = (ox * ey - oy * ex) / d;
        const double u = (ox * sy - oy * sx) / d;
        if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0)
            return true;
    }
    return false;
}

// Removes the cheapest point whose replacement edges don't cross the path, and queues the affected
// neighbours in m_Pending for the caller to refresh. Paths of fewer than five points are left
// alone, so four is the smallest result.
bool OutlinePath::CollapseOne()
{
    const int n = static_cast<int>(m_Points.size());
    if (n < 5)
        return false;
    for (int attempt = 0; attempt < n; ++attempt)
    {
        int best = -1;
        float bestScore = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const OutlinePoint& p = m_Points[i];
            if (p.cost < 0.0f)
                continue;
            // The error inherited from earlier removals counts too, which makes points beside an
            // already altered spot less attractive and spreads the removals along the path. On
            // equal scores the lower index wins.
            const float score = p.cost + p.accumulatedError;
            if (best < 0 || score < bestScore)
            {
                best = i;
                bestScore = score;
            }
        }
        if (best < 0)
            return false;

        const int iP = Wrap(best - 1, n), iN = Wrap(best + 1, n), iPP = Wrap(best - 2, n), iNN = Wrap(best + 2, n);
        OutlinePoint& C = m_Points[best];
        OutlinePoint& P = m_Points[iP];
        OutlinePoint& N = m_Points[iN];
        if (C.convexity == 1)
        {
            if (SegmentCrossesPath(P.x, P.y, N.x, N.y))
            {
                // Takes the point out of the running so the next attempt picks another. The mark
                // lasts until a removal nearby queues the point and its cost is computed afresh.
                C.cost = -1.0f;
                continue;
            }
            P.accumulatedError += C.cost;
            N.accumulatedError += C.cost;
            m_Pending.push_back(iP);
            m_Pending.push_back(iN);
        }
        else
        {
            const OutlinePoint& PP = m_Points[iPP];
            const OutlinePoint& NN = m_Points[iNN];
            const float J = C.pushDistance;
            const float p2x = P.x + J * P.normalX, p2y = P.y + J * P.normalY;
            const float n2x = N.x + J * N.normalX, n2y = N.y + J * N.normalY;
            if (SegmentCrossesPath(PP.x, PP.y, p2x, p2y) || SegmentCrossesPath(p2x, p2y, n2x, n2y) || SegmentCrossesPath(n2x, n2y, NN.x, NN.y))
            {
                C.cost = -1.0f;
                continue;
            }
            // The moves are made only after the three new edges passed the test, so a rejected
            // candidate leaves the path untouched.
            P.x = p2x;
            P.y = p2y;
            N.x = n2x;
            N.y = n2y;
            P.accumulatedError += C.cost;
            N.accumulatedError += C.cost;
            // P and N have moved, which also turns the edges at PP and NN, so four points need new
            // normals and costs.
            m_Pending.push_back(iPP);
            m_Pending.push_back(iP);
            m_Pending.push_back(iN);
            m_Pending.push_back(iNN);
        }
        // The references into m_Points are stale from here on. Indices behind the gap move down by
        // one: with best = 3 the queue 1, 2, 4, 5 becomes 1, 2, 3, 4.
        m_Points.erase(m_Points.begin() + best);
        for (size_t k = 0; k < m_Pending.size(); ++k)
            if (m_Pending[k] > best)
                --m_Pending[k];
        return true;
    }
    return false;
}

// Removes points one at a time until the target is met or nothing more can go. The first round
// evaluates every point, later rounds only those queued by the last removal.
void OutlinePath::SimplifyByVertexRemoval(int target)
{
    m_Points = m_SavedPoints;
    m_Pending.clear();
    for (int i = 0; i < static_cast<int>(m_Points.size()); ++i)
        m_Pending.push_back(i);
    int startCount;
    bool collapsed;
    do
    {
        // Taken before the removal, and the loop condition tests this value. With 12 points and a
        // target of 10 the rounds start at 12, 11 and 10, so the path ends with 9 if each removal
        // succeeds.
        startCount = static_cast<int>(m_Points.size());
        for (size_t k = 0; k < m_Pending.size(); ++k)
        {
            const int i = m_Pending[k];
            if (i < 0 || i >= static_cast<int>(m_Points.size()))
                continue;
            ComputeNormal(m_Points, i);
            UpdateCost(i);
        }
        m_Pending.clear();
        collapsed = CollapseOne();
    } while (startCount > target && collapsed);
    m_Pending.clear_dealloc();
}

namespace
{
// A stretch of the closed path between two kept points, given by indices, with the point to keep
// next if the stretch is split.
struct SplitCandidate
{
    int start;
    int end;
    int farthest;
    int count;
};

// Examines the points strictly between s and e, going forwards with wrap-around, and returns false
// when there are none. s and e must differ. On equal distances the later point wins.
bool MakeCandidate(const dynamic_array<OutlinePoint>& p, int s, int e, SplitCandidate& out)
{
    const int n = static_cast<int>(p.size());
    out.start = s;
    out.end = e;
    out.count = Wrap(e - s, n);
    out.farthest = -1;
    float best = -1.0f;
    for (int j = (s + 1) % n; j != e; j = (j + 1) % n)
    {
        const float d = DistanceToSegment(p[j].x, p[j].y, p[s].x, p[s].y, p[e].x, p[e].y);
        if (d >= best)
        {
            best = d;
            out.farthest = j;
        }
    }
    return out.farthest >= 0;
}

// Orders the heap by the number of steps spanned, not by distance, so the stretch with the most
// points is split first.
bool CandidateLess(const SplitCandidate& a, const SplitCandidate& b)
{
    return a.count < b.count;
}

// Compares squared distances, which order the same way. When all points coincide the last index
// comes out, whatever the start.
int FarthestFrom(const dynamic_array<OutlinePoint>& p, int from)
{
    int best = from;
    float bestD = -1.0f;
    for (int j = 0; j < static_cast<int>(p.size()); ++j)
    {
        const float dx = p[j].x - p[from].x, dy = p[j].y - p[from].y;
        const float d = dx * dx + dy * dy;
        if (d >= bestD)
        {
            bestD = d;
            best = j;
        }
    }
    return best;
}
}

// Starts from two points far apart and keeps adding the farthest point of the longest stretch.
// Kept points stay where they were; this method only drops points.
void OutlinePath::SimplifyBySplitting(int target)
{
    m_Points = m_SavedPoints;
    const int n = static_cast<int>(m_Points.size());
    if (n < 3)
        return;
    const int a = FarthestFrom(m_Points, 0);
    const int b = FarthestFrom(m_Points, a);
    dynamic_array<uint8_t> keep(kMemTempAlloc);
    keep.resize_initialized(size_t(n), uint8_t(0));
    keep[a] = 1;
    keep[b] = 1;
    // The two are equal only if the points all coincide; a single point is then left.
    if (a != b)
    {
        // Two points are already kept, so a target of 10 asks for eight more. Targets below 5
        // still lead to four points when the path has them.
        const int wanted = target < 5 ? 2 : target - 2;
        dynamic_array<SplitCandidate> heap(kMemTempAlloc);
        SplitCandidate c;
        if (MakeCandidate(m_Points, a, b, c))
            heap.push_back(c);
        if (MakeCandidate(m_Points, b, a, c))
            heap.push_back(c);
        std::make_heap(heap.begin(), heap.end(), CandidateLess);
        int added = 0;
        while (added < wanted && !heap.empty())
        {
            std::pop_heap(heap.begin(), heap.end(), CandidateLess);
            const SplitCandidate top = heap.back();
            heap.pop_back();
            keep[top.farthest] = 1;
            ++added;
            // The split point bounds both halves, and a half without inner points is not queued.
            // That is what empties the heap when few points remain.
            if (MakeCandidate(m_Points, top.start, top.farthest, c))
            {
                heap.push_back(c);
                std::push_heap(heap.begin(), heap.end(), CandidateLess);
            }
            if (MakeCandidate(m_Points, top.farthest, top.end, c))
            {
                heap.push_back(c);
                std::push_heap(heap.begin(), heap.end(), CandidateLess);
            }
        }
    }
    // Collecting by flag restores the contour order, whereas the heap found the points in
    // arbitrary order.
    dynamic_array<OutlinePoint> result(kMemDynamicArray);
    for (int i = 0; i < n; ++i)
        if (keep[i])
            result.push_back(m_Points[i]);
    m_Points.swap(result);
}

// Clips the closed polygon against one side of the box at a time, each side working on the result
// of the one before. New points appear where an edge passes a side.
void OutlinePath::ClipToBounds()
{
    // Sides in the order x >= minX, x <= maxX, y >= minY, y <= maxY.
    for (int side = 0; side < 4; ++side)
    {
        const int n = static_cast<int>(m_Points.size());
        if (n == 0)
            return;
        const bool onX = side < 2;
        const float limit = side == 0 ? m_MinX : side == 1 ? m_MaxX : side == 2 ? m_MinY : m_MaxY;
        const bool keepAbove = side == 0 || side == 2;
        auto inside = [&](const OutlinePoint& p) {
            const float v = onX ? p.x : p.y;
            return keepAbove ? v >= limit : v <= limit;
        };
        // Called only for edges with one end inside and one outside, so the ends differ along the
        // tested axis and that division is sound. From (0, 0) to (4, 2) with x limited to 1, the
        // slope is 0.5 and the result (1, 0.5).
        auto crossing = [&](const OutlinePoint& p, const OutlinePoint& q) {
            if (onX)
            {
                const double slope = (double(q.y) - p.y) / (double(q.x) - p.x);
                return OutlinePoint(limit, static_cast<float>(p.y + (limit - double(p.x)) * slope));
            }
            // A vertical edge has no finite slope, but its crossing simply keeps the x.
            if (q.x == p.x)
                return OutlinePoint(p.x, limit);
            const double slope = (double(q.y) - p.y) / (double(q.x) - p.x);
            return OutlinePoint(static_cast<float>(p.x + (limit - double(p.y)) / slope), limit);
        };
        dynamic_array<OutlinePoint> out(kMemDynamicArray);
        out.reserve(n + 4);
        for (int i = 0; i < n; ++i)
        {
            const OutlinePoint& prev = m_Points[Wrap(i - 1, n)];
            const OutlinePoint& cur = m_Points[i];
            const bool curIn = inside(cur), prevIn = inside(prev);
            if (curIn)
            {
                if (!prevIn)
                    out.push_back(crossing(prev, cur));
                out.push_back(cur);
            }
            else if (prevIn)
            {
                out.push_back(crossing(prev, cur));
            }
        }
        m_Points.swap(out);
    }
}

// Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
void OutlinePath::RoundToPixels()
{
    for (size_t i = 0; i < m_Points.size(); ++i)
    {
        m_Points[i].x = std::floor(m_Points[i].x + 0.5f);
        m_Points[i].y = std::floor(m_Points[i].y + 0.5f);
    }
}

// Drops points lying on the segment between their neighbours, repeated points included. The inner
// points go first; the first and last are handled afterwards, because their neighbours lie across
// the seam.
void OutlinePath::RemoveNearCollinearPoints(dynamic_array<OutlinePoint>& p)
{
    const float kTolerance = 1e-4f;
    size_t i = 1;
    // Written as i + 1 < size because size - 1 would wrap around on an empty array. After an erase
    // i stays, as the next point has moved into its place.
    while (i + 1 < p.size())
    {
        if (DistanceToSegment(p[i].x, p[i].y, p[i - 1].x, p[i - 1].y, p[i + 1].x, p[i + 1].y) <= kTolerance)
            p.erase(p.begin() + i);
        else
            ++i;
    }
    if (p.size() >= 3 && DistanceToSegment(p[0].x, p[0].y, p.back().x, p.back().y, p[1].x, p[1].y) <= kTolerance)
        p.erase(p.begin());
    if (p.size() >= 3)
    {
        const size_t last = p.size() - 1;
        if (DistanceToSegment(p[last].x, p[last].y, p[last - 1].x, p[last - 1].y, p[0].x, p[0].y) <= kTolerance)
            p.erase(p.begin() + last);
    }
}

// ---------------------------------------------------------------------------
// OutlineGenerator

OutlineGenerator::OutlineGenerator() : m_Paths(kMemDynamicArray), m_SearchFrom(0) {}

// Thresholds alpha, the fourth byte of each pixel, optionally grows the opaque area, and marks
// pixel corners in a grid one larger than the image each way. A value equal to the tolerance
// counts as transparent.
void OutlineGenerator::BuildOutlineMask(const uint8_t* pixels, int w, int h, int alphaTolerance, int extrude)
{
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    dynamic_array<uint8_t> opaque(kMemTempAlloc);
    opaque.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        opaque[i] = pixels[i * 4 + 3] > alphaTolerance ? 1 : 0;

    if (extrude > 0)
    {
        // City-block distance to the nearest opaque pixel, in two sweeps.
        const int far = w + h;
        dynamic_array<int32_t> dist(kMemTempAlloc);
        dist.resize_uninitialized(count);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const size_t i = size_t(y) * w + x;
                int d = 0;
                if (!opaque[i])
                {
                    // Larger than any distance within the image, so it stands for "none found
                    // yet". The first sweep brings distances from above and the left, the second
                    // from below and the right. With an opaque pixel third in a row of five the
                    // result is 2 1 0 1 2, and an extrude of 1 makes the middle three opaque.
                    d = far;
                    if (y > 0)
                        d = std::min(d, dist[i - w] + 1);
                    if (x > 0)
                        d = std::min(d, dist[i - 1] + 1);
                }
                dist[i] = d;
            }
        for (int y = h - 1; y >= 0; --y)
            for (int x = w - 1; x >= 0; --x)
            {
                const size_t i = size_t(y) * w + x;
                int d = dist[i];
                if (y + 1 < h)
                    d = std::min(d, dist[i + w] + 1);
                if (x + 1 < w)
                    d = std::min(d, dist[i + 1] + 1);
                dist[i] = d;
            }
        for (size_t i = 0; i < count; ++i)
            opaque[i] = dist[i] <= extrude ? 1 : 0;
    }

    m_ReferenceMask.Resize(w + 1, h + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque[size_t(y) * w + x])
            {
                m_ReferenceMask.Set(x, y);
                m_ReferenceMask.Set(x + 1, y + 1);
                m_ReferenceMask.Set(x, y + 1);
                m_ReferenceMask.Set(x + 1, y);
            }
    // The reference stays as it is to tell outer contours from holes, while tracing and erasing
    // consume the copy.
    m_WorkingMask = m_ReferenceMask;
}

// Walks around the first remaining group of set corners and reports its points in order, one per
// corner step. Returns false once the working mask is empty. The caller has to erase the contour
// before the next call, or the same one is found again.
bool OutlineGenerator::TraceNextContour(dynamic_array<Vector2f>& contour, int& kind, float& area)
{
    const int start = m_WorkingMask.FindFirst(m_SearchFrom);
    if (start < 0)
        return false;
    m_SearchFrom = start;
    const int gw = m_WorkingMask.GetWidth();
    const int sx = start % gw, sy = start / gw;
    // A start that an opaque pixel touches belongs to an outline. Other corners become set only
    // when erasing inverts an enclosed gap, so they begin a hole.
    kind = m_ReferenceMask.Test(sx, sy) ? OutlinePath::kOuter : OutlinePath::kHole;

    contour.clear();
    int64_t twiceArea = 0;
    // Pretends to arrive from the left. The start is the first set bit, so the corner to its left
    // and those in the row before are clear, and the search sweeps past them to the first real
    // neighbour.
    int px = sx - 1, py = sy, cx = sx, cy = sy;
    // A walk never needs more steps than there are corners times directions.
    const int64_t maxSteps = int64_t(gw) * m_WorkingMask.GetHeight() * 8 + 8;
    for (int64_t step = 0; step < maxSteps; ++step)
    {
        contour.push_back(Vector2f(float(cx), float(cy)));
        const int first = DirectionCode(px, py, cx, cy);
        int nx = 0, ny = 0;
        bool found = false;
        for (int k = 0; k < 8 && !found; ++k)
        {
            const GridPoint& d = kDirections[(first + k) % 8];
            nx = cx + d.x;
            ny = cy + d.y;
            found = m_WorkingMask.Test(nx, ny);
        }
        // A lone corner has no neighbours; it leaves a contour of one point and area 0.
        if (!found)
            break;
        // Shoelace sum, kept in integers. The corners of a single pixel are walked (0, 0), (1, 0),
        // (1, 1), (0, 1) and add up to 2, so the area is 1.
        twiceArea += int64_t(cx) * ny - int64_t(cy) * nx;
        if (nx == sx && ny == sy)
            break;
        px = cx;
        py = cy;
        cx = nx;
        cy = ny;
    }
    area = static_cast<float>(twiceArea) * 0.5f;
    return true;
}

// Inverts the working mask inside the contour by toggling, on each row the contour passes, the
// corners between its column and the column of the first point. Parts covered twice cancel, so
// solid corners end up clear and enclosed gaps set. It expects the points in the order of the
// walk.
void OutlineGenerator::EraseContour(const dynamic_array<Vector2f>& c)
{
    const int n = static_cast<int>(c.size());
    if (n == 0)
        return;
    const int a = int(c[0].x);
    // The row visited before the current one; the contour is closed, so it starts as the row of
    // the last point.
    int r = int(c[n - 1].y);
    int i = 0;
    while (i < n)
    {
        const int y = int(c[i].y);
        int x = int(c[i].x);
        int j = i + 1;
        while (j < n && int(c[j].y) == y)
        {
            const int step = int(c[j].x) - int(c[j - 1].x);
            // On a horizontal run the column follows steps to the right when the run was entered
            // from a smaller y, and steps to the left when entered from a larger one.
            if ((step > 0 && r < y) || (step < 0 && r > y))
                x = int(c[j].x);
            ++j;
        }
        const int lo = std::min(x, a), hi = std::max(x, a);
        for (int col = lo; col < hi; ++col)
            m_WorkingMask.Toggle(col, y);
        // The contour turns back to the row it came from, so this row counts twice and the toggles
        // cancel. For the 3 by 3 corners of a 2 by 2 pixel block, row 1 toggles columns 0 and 1
        // once, clearing the centre, while row 2 toggles them twice.
        if (j < n && int(c[j].y) == r && r != y)
            for (int col = lo; col < hi; ++col)
                m_WorkingMask.Toggle(col, y);
        r = y;
        i = j;
    }
    // The toggled ranges exclude their upper end and may hit contour points an uneven number of
    // times, so the contour itself is cleared explicitly.
    for (int k = 0; k < n; ++k)
        m_WorkingMask.Clear(int(c[k].x), int(c[k].y));
}

// Rebuilds the list of paths from 4-byte pixels. The old paths are dropped first, so rejected
// input leaves none.
void OutlineGenerator::Generate(const uint8_t* pixels, int width, int height, int alphaTolerance, bool holeDetection, int extrude,
                                int simplificationMode, float detail, float pushDistance)
{
    m_Paths.clear();
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaxOutlineSize || height > kMaxOutlineSize)
    {
        char message[192];
        snprintf(message, sizeof(message), "Outline generation needs pixels of 1 to %d by 1 to %d texels (given %d by %d%s).", kMaxOutlineSize,
                 kMaxOutlineSize, width, height, pixels ? "" : ", no pixel data");
        ErrorString(message);
        return;
    }

    BuildOutlineMask(pixels, width, height, alphaTolerance, extrude);
    m_SearchFrom = 0;

    dynamic_array<Vector2f> contour(kMemTempAlloc);
    int kind;
    float area;
    while (TraceNextContour(contour, kind, area))
    {
        // Comes before the size test, since a tiny contour left in the mask would be found again
        // without end, and before the reversal, since erasing depends on the order of the walk.
        EraseContour(contour);
        // Drops specks: a block of 2 by 2 pixels has area 4 and stays, one of 2 by 1 does not.
        if (std::fabs(area) < 4.0f)
            continue;
        // Gives outer contours positive and holes negative area, so that the normals of both point
        // away from the opaque side.
        if ((kind == OutlinePath::kOuter && area < 0.0f) || (kind == OutlinePath::kHole && area > 0.0f))
            std::reverse(contour.begin(), contour.end());
        m_Paths.push_back(OutlinePath(contour, kind, std::fabs(area), width, height, pushDistance));
    }
    m_ReferenceMask.Resize(0, 0);
    m_WorkingMask.Resize(0, 0);

    // Keeps outer paths and holes of at least the given area. The largest float as the limit
    // removes the holes altogether.
    auto dropHoles = [this](float minimumArea) {
        dynamic_array<OutlinePath> kept(kMemDynamicArray);
        for (size_t i = 0; i < m_Paths.size(); ++i)
            if (m_Paths[i].GetKind() != OutlinePath::kHole || m_Paths[i].GetArea() >= minimumArea)
                kept.push_back(m_Paths[i]);
        m_Paths.swap(kept);
    };
    if (!holeDetection)
        dropHoles(3.402823466e+38f);

    // A negative detail asks for an automatic value, derived from the net area per counted vertex.
    if (detail < 0.0f)
    {
        double areaSum = 0.0, vertexSum = 0.0;
        for (size_t i = 0; i < m_Paths.size(); ++i)
        {
            const OutlinePath& p = m_Paths[i];
            const bool hole = p.GetKind() == OutlinePath::kHole;
            areaSum += hole ? -p.GetArea() : p.GetArea();
            vertexSum += hole ? 2.0 : double(p.GetSavedPoints().size()) - 2.0;
        }
        // An average of 1000 square pixels gives 1 - 0.407 = 0.593, which keeps about 41% of the
        // points; a larger area per vertex keeps more. Without vertices the detail is 0.
        detail = vertexSum > 0.0 ? std::clamp(1.0f - 0.00040690103f * float(areaSum / vertexSum), 0.0f, 1.0f) : 0.0f;
        // In automatic mode holes below a quarter of the image are dropped, after they have taken
        // part in the estimate.
        dropHoles(0.25f * float(width) * float(height));
    }

    // A larger detail keeps fewer points: 0.75 on a path of 20 points gives a target of 5, and 0
    // keeps the full count as the target.
    const float keepFraction = 1.0f - std::min(detail, 1.0f);
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        OutlinePath& path = m_Paths[i];
        const int n = static_cast<int>(path.GetSavedPoints().size());
        if (n >= 5)
        {
            const int target = static_cast<int>(keepFraction * float(n));
            if (simplificationMode == kSimplifyVertexRemoval)
                path.SimplifyByVertexRemoval(std::max(target, 5));
            else
                path.SimplifyBySplitting(target);
        }
        // Vertex removal moves points outwards and can leave the bounds, whereas splitting only
        // picks existing points. Clipping precedes rounding because the crossings it adds are
        // fractional.
        if (simplificationMode == kSimplifyVertexRemoval && path.GetKind() == OutlinePath::kOuter)
            path.ClipToBounds();
        path.RoundToPixels();
    }
}

// Works on a copy, so the stored path keeps its near-collinear points. A bad index reports an
// error and leaves the output empty.
bool OutlineGenerator::CopyPath(int index, dynamic_array<Vector2f>& out) const
{
    out.clear();
    if (index < 0 || index >= GetPathCount())
    {
        ErrorString("Outline path index is out of bounds.");
        return false;
    }
    dynamic_array<OutlinePoint> points(m_Paths[index].GetPoints(), kMemTempAlloc);
    OutlinePath::RemoveNearCollinearPoints(points);
    out.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        out.push_back(Vector2f(points[i].x, points[i].y));
    return true;
}

// Joins the boxes stored when the paths were built, so the rectangle reflects the outlines before
// simplification. Without paths the output is not touched.
bool OutlineGenerator::GetBoundsRect(Rectf& out) const
{
    if (m_Paths.empty())
        return false;
    float minX = m_Paths[0].GetMinX(), minY = m_Paths[0].GetMinY(), maxX = m_Paths[0].GetMaxX(), maxY = m_Paths[0].GetMaxY();
    for (size_t i = 1; i < m_Paths.size(); ++i)
    {
        minX = std::min(minX, m_Paths[i].GetMinX());
        minY = std::min(minY, m_Paths[i].GetMinY());
        maxX = std::max(maxX, m_Paths[i].GetMaxX());
        maxY = std::max(maxY, m_Paths[i].GetMaxY());
    }
    out = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

namespace
{
// Finds the first output vertex within the tolerance on both axes; a grid
// of cells much larger than the tolerance keeps the lookup near constant.
class VertexWelder
{
public:
    explicit VertexWelder(dynamic_array<Vector2f>& vertices) : m_Vertices(vertices), m_Next(kMemTempAlloc) {}

    // Searches the cell and its eight neighbours, because two close points can fall on either side
    // of a cell border: 0.999999 lies in cell 63 and 1.0 in cell 64. Taking the lowest index makes
    // the result independent of the visiting order.
    int Find(const Vector2f& v) const
    {
        const int64_t cx = Cell(v.x), cy = Cell(v.y);
        int best = -1;
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx)
            {
                auto it = m_Heads.find(Key(cx + dx, cy + dy));
                if (it == m_Heads.end())
                    continue;
                for (int i = it->second; i >= 0; i = m_Next[i])
                {
                    const Vector2f& o = m_Vertices[i];
                    if (std::fabs(o.x - v.x) <= kTolerance && std::fabs(o.y - v.y) <= kTolerance && (best < 0 || i < best))
                        best = i;
                }
            }
        return best;
    }

    int Add(const Vector2f& v)
    {
        const int index = static_cast<int>(m_Vertices.size());
        m_Vertices.push_back(v);
        const uint64_t key = Key(Cell(v.x), Cell(v.y));
        auto it = m_Heads.find(key);
        // The new vertex becomes the head of its cell's chain and links to the former head, which
        // must therefore be read before the map is updated; -1 ends a chain.
        m_Next.push_back(it == m_Heads.end() ? -1 : it->second);
        m_Heads[key] = index;
        return index;
    }

private:
    static constexpr float kTolerance = 1e-5f;
    static int64_t Cell(float f)
    {
        const double c = std::floor(double(f) * 64.0);
        // The clamp keeps the conversion within range for huge coordinates.
        return c < -1e15 ? int64_t(-1e15) : (c > 1e15 ? int64_t(1e15) : int64_t(c));
    }
    // Different cells may share a key. That only lengthens a chain, since Find compares the actual
    // coordinates.
    static uint64_t Key(int64_t x, int64_t y) { return (uint64_t(x) * 0x9E3779B97F4A7C15ull) ^ uint64_t(y); }

    dynamic_array<Vector2f>& m_Vertices;
    // Runs parallel to m_Vertices, so that array has to be empty at construction and may grow only
    // through Add.
    dynamic_array<int> m_Next;
    std::unordered_map<uint64_t, int> m_Heads;
};
}

// Turns a triangle list over loose vertices into one with shared vertices, numbered in order of
// first use. Failure leaves both outputs empty, so no partial mesh gets out.
bool OutlineGenerator::BuildIndexedMesh(const dynamic_array<Vector2f>& vertices, const dynamic_array<uint32_t>& triangles,
                                        dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices)
{
    outVertices.clear();
    outIndices.clear();
    VertexWelder welder(outVertices);
    outIndices.reserve(triangles.size());
    for (size_t t = 0; t < triangles.size(); ++t)
    {
        if (triangles[t] >= vertices.size())
        {
            ErrorString("Sprite outline mesh refers to a vertex that does not exist; no mesh is generated.");
            outVertices.clear();
            outIndices.clear();
            return false;
        }
        const Vector2f& v = vertices[triangles[t]];
        int index = welder.Find(v);
        if (index < 0)
        {
            // Checked only when a new vertex is needed; at the limit, triangles that reuse known
            // vertices still go through.
            if (outVertices.size() >= kMaxMeshVertices)
            {
                char message[160];
                snprintf(message, sizeof(message), "Sprite outline mesh needs more than %d vertices, more than 16-bit indices can address; no mesh is generated.",
                         int(kMaxMeshVertices));
                ErrorString(message);
                outVertices.clear();
                outIndices.clear();
                return false;
            }
            index = welder.Add(v);
        }
        outIndices.push_back(static_cast<uint16_t>(index));
    }
    return true;
}

// Tessellates all paths together, so holes and outlines take part in the same result, then welds
// the vertices.
bool OutlineGenerator::Triangulate(dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices, bool snap) const
{
    // Without paths this succeeds and leaves the outputs as they were; clearing happens only
    // below.
    if (m_Paths.empty())
        return true;
    outVertices.clear();
    outIndices.clear();

    Tessellator tess;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        dynamic_array<OutlinePoint> points(m_Paths[i].GetPoints(), kMemTempAlloc);
        OutlinePath::RemoveNearCollinearPoints(points);
        // Taking the address of the first point requires at least one. The stride is the whole
        // structure, so the coordinates need no repacking.
        if (!points.empty())
            tess.AddContour(&points[0].x, sizeof(OutlinePoint), points.size());
    }
    if (!tess.Tessellate())
        return false;

    if (!BuildIndexedMesh(tess.GetVertices(), tess.GetTriangleIndices(), outVertices, outIndices))
        return false;

    // Runs after welding, so vertices that land on the same pixel remain separate: 2.6 and 3.2
    // both become 3 and keep their own indices.
    if (snap)
        for (size_t i = 0; i < outVertices.size(); ++i)
        {
            outVertices[i].x = std::floor(outVertices[i].x + 0.5f);
            outVertices[i].y = std::floor(outVertices[i].y + 0.5f);
        }
    return true;
}
