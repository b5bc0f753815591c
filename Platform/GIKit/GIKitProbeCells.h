#pragma once
// The kit's light-probe cells: a Delaunay tetrahedralization of the probe
// positions, closed outwards by open hull cells (one per outer face of the
// hull) whose face moves along per-probe rays, so that every point in space
// lies in exactly one cell.
//
// Cells come as 8 ints: four probe indices (a hull cell names its outer face
// and -1 when its projection is a cubic, -2 when a quadratic), then the
// neighbour across the face opposite each of the four. A hull face is ordered
// so that (A2 - A0) x (A1 - A0) points out of the hull. Each hull cell, in
// cell order, has 12 floats: the 3x3 matrix M (row j, column k at j + 3k)
// and the vector c with (A, B, C) = M p + c the coefficients of the
// polynomial whose root t moves the face onto p.

#include <cstdint>
#include <vector>

namespace Enlighten
{
struct ProbeCellOutput
{
    std::vector<int32_t> cells;
    std::vector<float> hullRays;     // 3 floats a probe, zero inside the hull
    std::vector<float> hullMatrices; // 12 floats a hull cell
    int32_t innerCellCount = 0;
};

// Positions are 3 floats each. False (with the reason) for fewer than four
// probes, two at one place, probes that all lie in one plane, or positions
// too close to flat to give cells of volume.
bool BuildProbeCells(const std::vector<float>& positions, ProbeCellOutput& out, const char** error);
} // namespace Enlighten
