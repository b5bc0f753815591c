#pragma once
// Turns a polyline into the vertices of one triangle strip. The strip is
// widened in the XY plane of a facing space (matrix A from the positions'
// space), then each vertex goes through B into world space. Runs on job
// threads: it reads only its inputs and writes only its output range.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class LineParameters;
class Matrix4x4f;

// The inverse of an affine matrix that may be singular (a zero scale, a
// flattened facing frame): its 3x3 part through the general inverse, the
// translation taken back through that.
Matrix4x4f InvertAffineRobust(const Matrix4x4f& m);

// Scratch of one build: per prepared point its facing-space position, the
// length of the segment ending there, that segment's XY length over the
// full width, the unit across-strip vector; per joint the mitred offset for
// a half-width of 1.
struct LineBuildContext
{
    int numCornerVertices;
    int numCapVertices;
    int pointCount;  // prepared points F
    int alignment;
    bool loop;

    Vector3f* points;
    float* lengths;
    float* relativeLengths;
    Vector2f* perpendiculars;
    Vector2f* jointOffsets;  // F - 2 entries

    // One temporary allocation for all arrays; freed by the destructor.
    LineBuildContext(const LineParameters& parameters, int preparedCount, bool isLoop);
    LineBuildContext(int cornerVertices, int capVertices, int preparedCount, int lineAlignment, bool isLoop);
    ~LineBuildContext();
    LineBuildContext(const LineBuildContext&) = delete;
    LineBuildContext& operator=(const LineBuildContext&) = delete;

private:
    void Allocate();
    void* m_Memory;
};

namespace LineGeometry
{
enum { kVertexSize = 24, kVertexSizeWithLighting = 52 };

// Vertices written for a line of n positions (a loop joins the last back
// to the first; caps are ignored for loops); a trail of N ribbon points is
// a line of N positions without a loop.
int GetVertexCount(int positionCount, bool loop, int numCornerVertices, int numCapVertices);

// Writes the strip for pointCount points (positions + 1 for a loop) and
// advances output past it. Fewer than two points write nothing.
void Build(uint8_t*& output, const LineParameters& parameters, const Matrix4x4f& A, const Matrix4x4f& B,
           const Vector3f* positions, int pointCount, bool loop);

// Facing-space points, segment lengths, perpendiculars and joint offsets.
void Prepare(LineBuildContext& context, float& totalLength, const Matrix4x4f& A, const Vector3f* positions, float widthMultiplier);

void WriteVertex24(uint8_t*& output, const Matrix4x4f& B, const Vector3f& point, ColorRGBA32 color, float u, float v);
void WriteVertex52(uint8_t*& output, const Matrix4x4f& B, const Vector3f& point, ColorRGBA32 color, float u, float v, const Vector2f& across);
}
