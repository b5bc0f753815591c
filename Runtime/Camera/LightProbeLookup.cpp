/*
 * Finds which cell of the light probe tetrahedralization holds a point, and the weights of that
 * cell's probes there. FindProbeCell weighs the current cell, stops when no weight is negative and
 * otherwise crosses the face opposite the smallest weight. Inner cells take their weights straight
 * from the stored matrix. Hull cells go through ComputeHullCellWeights, which solves a polynomial
 * for t, moves the hull face along its rays by t and calls TriangleBarycentric on the moved face.
 * The caller's cell index is the state that carries over, so starting from a nearby point's cell
 * shortens the walk.
 */
#include "Runtime/Camera/LightProbeLookup.h"

#include <algorithm>
#include <cmath>

Vector3f TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    // The normal's largest component picks the axis to drop. A fixed axis would fail for a
    // triangle seen edge-on, whose projection has no area and makes det zero.
    const Vector3f n = Cross(b - a, c - a);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Drop the axis along which the triangle's projection is largest.
    int u = 0, v = 1;
    if (ax >= ay && ax >= az)
        u = 1, v = 2;
    else if (ay >= az)
        u = 0, v = 2;
    auto at = [](const Vector3f& q, int i) { return i == 0 ? q.x : (i == 1 ? q.y : q.z); };
    const float x0 = at(a, u), y0 = at(a, v);
    const float x1 = at(b, u) - x0, y1 = at(b, v) - y0;
    const float x2 = at(c, u) - x0, y2 = at(c, v) - y0;
    const float px = at(p, u) - x0, py = at(p, v) - y0;
    const float det = x1 * y2 - x2 * y1;
    // A degenerate triangle gives its whole weight to the first corner.
    if (std::fabs(det) <= 1e-20f || !std::isfinite(det))
        return Vector3f(1, 0, 0);
    // Cramer's rule on p - a = w1 (b - a) + w2 (c - a). With a = (0,0), b = (4,0), c = (0,4) and p
    // = (1,2), det is 16, w1 is 4/16 = 0.25, w2 is 8/16 = 0.5 and the first weight is the
    // remaining 0.25.
    const float w1 = (px * y2 - x2 * py) / det;
    const float w2 = (x1 * py - px * y1) / det;
    return Vector3f(1.0f - w1 - w2, w1, w2);
}

namespace
{
double CubeRoot(double v)
{
    // std::pow returns NaN for a negative base with a fractional exponent, so the sign is handled
    // apart.
    return v < 0.0 ? -std::pow(-v, 1.0 / 3.0) : std::pow(v, 1.0 / 3.0);
}

// Solves t^3 + A t^2 + B t + C = 0. With t = x - b the square term drops out, leaving x^3 + 3qx +
// 2r = 0, and the sign of disc separates one real root from three. Of three, the smallest that is
// not negative wins, or the largest when all are negative.
float SolveCubic(float A, float B, float C)
{
    const double a = A, bb = B, cc = C;
    const double b = a / 3.0;
    const double q = bb / 3.0 - b * b;
    const double D = q * q * q;
    const double r = b * b * b - b * bb / 2.0 + cc / 2.0;
    const double disc = D + r * r;
    if (disc > 0.0)
    {
        const double f = CubeRoot(std::sqrt(disc) - r);
        if (f == 0.0)
            return static_cast<float>(-b);
        return static_cast<float>(f - b - q / f);
    }
    const double m = std::sqrt(-D);
    if (m == 0.0)
        return static_cast<float>(-b);
    // Rounding can push the ratio just past 1, where acos would give NaN.
    const double theta = std::acos(std::clamp(-r / m, -1.0, 1.0));
    const double m3 = std::pow(m, 1.0 / 3.0);
    const double k = m3 - q / m3;
    // For A = -6, B = 11, C = -6, b is -2, k about 1.155 and theta a right angle, so the roots
    // come out as 3, 1 and 2, and 1 is returned.
    const double roots[3] = {k * std::cos(theta / 3.0) - b, k * std::cos((theta + 6.2831854820251465) / 3.0) - b,
                             k * std::cos((theta + 12.566370964050293) / 3.0) - b};
    double best = -1.0, largest = roots[0];
    bool found = false;
    for (double root : roots)
    {
        largest = std::max(largest, root);
        if (root >= 0.0 && (!found || root < best))
            best = root, found = true;
    }
    return static_cast<float>(found ? best : largest);
}

// Solves A t^2 + B t + C = 0, treating a tiny A as a linear equation. A result of 0 for no real
// root leaves the hull face where it is.
float SolveQuadratic(float A, float B, float C)
{
    if (std::fabs(A) < 1e-5f)
        return std::fabs(B) > 1e-5f ? -C / B : 0.0f;
    const float disc = B * B - 4.0f * A * C;
    if (disc < 0.0f)
        return 0.0f;
    return (std::sqrt(disc) - B) / (2.0f * A);
}
}

void ComputeHullCellWeights(const Vector3f face[3], const Vector3f rays[3], const Vector3f& p, const ProbeCell& cell,
                            float weights[4], float& t)
{
    const float s = Dot(p - face[0], Cross(face[2] - face[0], face[1] - face[0]));
    t = s;
    if (s < 0.0f)
    {
        // The point is behind the hull face. A lone -1 in the fourth slot sends FindProbeCell to
        // neighbour 3, across that face; t then holds the signed s, not a solved distance.
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    const float* m = cell.matrix;
    const float A = m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9];
    const float B = m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10];
    const float C = m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11];
    t = cell.indices[3] == -1 ? SolveCubic(A, B, C) : SolveQuadratic(A, B, C);
    Vector3f moved[3];
    for (int k = 0; k < 3; ++k)
        moved[k] = face[k] + rays[k] * t;
    const Vector3f w = TriangleBarycentric(moved[0], moved[1], moved[2], p);
    // A hull cell has no fourth probe. Its zero passes the inside test and cannot be the smallest
    // weight when another is negative.
    weights[0] = w.x, weights[1] = w.y, weights[2] = w.z, weights[3] = 0.0f;
}

void FindProbeCell(const LightProbeTetrahedralization& tet, const Vector3f& position, int32_t& cellIndex,
                   float weights[4], float& hullT)
{
    if (tet.cellCount <= 0 || tet.cells == nullptr)
        return;
    if (cellIndex < 0 || cellIndex >= tet.cellCount)
        cellIndex = 0;
    // Remembers the last two cells. Coming back to the one before the previous cell means the walk
    // is bouncing over a shared face, so it stops there with that cell's weights.
    int32_t previous[2] = {-1, -1};
    for (int step = 0; step < tet.cellCount; ++step)
    {
        const ProbeCell& cell = tet.cells[cellIndex];
        Vector3f v[4];
        bool valid = true;
        const int vertexCount = cell.indices[3] < 0 ? 3 : 4;
        for (int k = 0; k < vertexCount; ++k)
        {
            const int32_t i = cell.indices[k];
            if (i < 0 || i >= tet.positionCount)
            {
                valid = false;
                break;
            }
            v[k] = tet.positions[i];
        }
        if (!valid)
            return;
        if (vertexCount == 4)
        {
            const Vector3f d = position - v[3];
            const float* m = cell.matrix;
            weights[0] = m[0] * d.x + m[3] * d.y + m[6] * d.z;
            weights[1] = m[1] * d.x + m[4] * d.y + m[7] * d.z;
            weights[2] = m[2] * d.x + m[5] * d.y + m[8] * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        else
        {
            Vector3f rays[3];
            for (int k = 0; k < 3; ++k)
                rays[k] = tet.hullRays ? tet.hullRays[cell.indices[k]] : Vector3f(0, 0, 0);
            ComputeHullCellWeights(v, rays, position, cell, weights, hullT);
        }
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return;
        if (cellIndex == previous[0])
            return;
        // Picks the smallest weight. Weights of 0.5, -0.3, 0.9 and -0.1 give k = 1; zeros with a
        // final -1 fall through to 3.
        int k = 3;
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            k = 0;
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            k = 1;
        else if (weights[2] < weights[3])
            k = 2;
        const int32_t next = cell.neighbors[k];
        // Data may name a neighbour that does not exist: the walk ends.
        if (next < 0 || next >= tet.cellCount)
            return;
        previous[0] = previous[1];
        previous[1] = cellIndex;
        cellIndex = next;
    }
}
