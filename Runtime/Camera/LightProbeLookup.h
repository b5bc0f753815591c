#pragma once
// The scene's baked light probes as the renderers sample them: probe
// positions in cells (tetrahedra inside, open hull cells outside), a walk
// that finds the cell holding a point and the four interpolation weights.

#include <cstdint>

#include "Runtime/Math/Vector3.h"

struct ProbeCell
{
    // Inner cells name four probes; hull cells three and a negative fourth
    // (-1: the projection is a cubic, other negatives a quadratic).
    int32_t indices[4];
    // Neighbour k lies across the face opposite vertex k.
    int32_t neighbors[4];
    // A 3x3 matrix (row j, column k at j + 3k) and a vector.
    float matrix[12];
};

struct LightProbeTetrahedralization
{
    const Vector3f* positions = nullptr;
    const Vector3f* hullRays = nullptr;
    int32_t positionCount = 0;
    const ProbeCell* cells = nullptr;
    int32_t cellCount = 0;
};

struct ProbeSample
{
    float weights[4] = {0, 0, 0, 0};
    float t = 0.0f;
    int32_t cell = -1;
};

// Barycentric coordinates of p in the triangle, computed in the coordinate
// plane where the triangle's projected area is largest.
Vector3f TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);
void ComputeHullCellWeights(const Vector3f face[3], const Vector3f rays[3], const Vector3f& position, const ProbeCell& cell,
                            float weights[4], float& t);
// Walks from the cell index (0 when it is out of range) to the cell that
// holds the position; the index is written back at every step. A neighbour
// index outside the cells ends the walk.
void FindProbeCell(const LightProbeTetrahedralization& t, const Vector3f& position, int32_t& cell, float weights[4],
                   float& hullT);
