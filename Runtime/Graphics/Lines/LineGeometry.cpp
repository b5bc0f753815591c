/*
 * Turns a polyline into the vertices of one triangle strip. Build moves the points through A into
 * the space where the strip is widened, has Prepare fill a LineBuildContext with lengths, across
 * directions and joint offsets, then walks the points once and writes pairs, caps and round
 * joints, sending each vertex through B. The output pointer is shared by reference and advances
 * with each vertex, so the caller must provide room beforehand, which GetVertexCount works out.
 * The context's arrays share one temporary allocation that its destructor frees.
 */
#include "Runtime/Graphics/Lines/LineGeometry.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
const float kPi = 3.14159265358979323846f;
const float kDegenerateSqrLength = 1e-6f;

Vector2f NormalizeOr(const Vector2f& v, const Vector2f& fallback)
{
    const float len = Magnitude(v);
    // Zero, NaN and infinite lengths all give the fallback, so the result never comes from a
    // division by zero.
    return len > 0.0f && std::isfinite(len) ? v / len : fallback;
}

// Counter-clockwise rotation by theta.
Vector2f Rotate(const Vector2f& v, float theta)
{
    const float c = std::cos(theta), s = std::sin(theta);
    return Vector2f(v.x * c - v.y * s, v.x * s + v.y * c);
}

// Pushes v away from zero but keeps its sign: -0.001 with minimum 0.01 becomes -0.01, and 0
// becomes +0.01.
float SignedAtLeast(float v, float minimum)
{
    const float a = std::fabs(v) > minimum ? std::fabs(v) : minimum;
    return v < 0.0f ? -a : a;
}

float Clamp01(float v)
{
    // A NaN fails the first comparison and becomes 0.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Across-strip direction of a facing-space segment s at point v.
Vector2f Perpendicular(const Vector3f& s, const Vector3f& point, int alignment)
{
    // Under FaceLocalZ the fallback is any unit vector; under FaceCamera the
    // segment points at the camera.
    const Vector2f fallback(0.0f, 1.0f);
    if (alignment == kLineAlignmentFaceLocalZ)
        return NormalizeOr(Vector2f(s.y, -s.x), fallback);
    // The x and y of the cross product of the view vector to the point and the segment. The
    // minimum magnitude keeps a point near the origin or on an axis from cancelling the product.
    const Vector3f v(SignedAtLeast(point.x, 0.01f), SignedAtLeast(point.y, 0.01f), SignedAtLeast(point.z, 0.01f));
    return NormalizeOr(Vector2f(v.y * s.z - v.z * s.y, v.z * s.x - v.x * s.z), fallback);
}

// The point where the two side edges (at half-width 1 on the -d side)
// meet, limited to g.
Vector2f JointOffset(const Vector2f& d1, const Vector2f& d2, float g)
{
    auto slope = [](const Vector2f& d) {
        // Slope of the edge that runs at right angles to d. A d with y = 0 means a vertical edge,
        // whose infinite slope is cut to 100000 so that the intersection below stays finite.
        float m = -d.x / d.y;
        if (!(m > -100000.0f))  // also a NaN slope
            m = m != m ? 0.0f : -100000.0f;
        return m < 100000.0f ? m : 100000.0f;
    };
    const float m1 = slope(d1), m2 = slope(d2);
    // Each edge line passes through -d, which fixes its intercept.
    const float b1 = -d1.y + m1 * d1.x, b2 = -d2.y + m2 * d2.x;
    Vector2f offset = -d1;
    if (std::fabs(m1 - m2) >= 1e-5f)
    {
        const float x = (b2 - b1) / (m1 - m2);
        const float y = m1 * x + b1;
        // Both weights fade the intersection back to -d1: w1 when the segments are nearly
        // straight, w2 when they nearly fold back on each other, since the crossing is unstable in
        // both cases. A weight is full once the squared length reaches 0.02.
        const float w1 = Clamp01(50.0f * SqrMagnitude(d2 - d1));
        const float w2 = Clamp01(50.0f * SqrMagnitude(d1 + d2));
        const float w = w1 < w2 ? w1 : w2;
        offset = w * (Vector2f(x, y) + d1) - d1;
    }
    const float len = Magnitude(offset);
    // For d1 = (0, 1) and d2 = (1, 0) the edges meet near (-1, -1), length 1.41; with g = 1 this
    // is shortened to about (-0.71, -0.71).
    if (len > g)
        offset = offset * (g / len);
    return offset;
}

// Holds what the vertices of one point have in common. color, u and z must be set for the point
// before Write is called; out refers to the caller's pointer, so each Write moves that pointer on.
struct Emitter
{
    uint8_t*& out;
    const Matrix4x4f& B;
    bool lighting;
    ColorRGBA32 color;
    float u;
    float z;

    void Write(const Vector2f& p, float v, const Vector2f& across)
    {
        const Vector3f point(p.x, p.y, z);
        if (lighting)
            LineGeometry::WriteVertex52(out, B, point, color, u, v, across);
        else
            LineGeometry::WriteVertex24(out, B, point, color, u, v);
    }
};

void EmitCap(Emitter& e, const Vector2f& p, const Vector2f& d, float h, int k, bool end)
{
    // The order of rim and centre and the direction of rotation switch together, by the end of the
    // line and the sign of z.
    const bool flip = e.z <= 0.0f ? end : !end;
    const float step = (flip ? -kPi : kPi) / float(k + 1);
    // Sweeps half a circle from +d to -d, each rim vertex paired with the centre. One cap vertex
    // gives steps of 90 degrees and rims at v = 0, 0.5 and 1, so a cap writes 2 * (k + 2)
    // vertices.
    for (int j = 0; j <= k + 1; ++j)
    {
        const Vector2f rim = p + h * Rotate(d, float(j) * step);
        const float v = float(j) / float(k + 1);
        if (flip)
        {
            e.Write(p, 0.5f, d);
            e.Write(rim, v, d);
        }
        else
        {
            e.Write(rim, v, d);
            e.Write(p, 0.5f, d);
        }
    }
}

// Draws a corner as a fan: the inner vertex stays put while the outer one turns around it at the
// full width 2h, from the across direction of the incoming segment to that of the outgoing one.
// Needs at least one corner vertex, because the angle is divided by c.
void EmitRoundJoint(Emitter& e, const LineBuildContext& ctx, int i, const Vector2f& p, float h, bool firstOfLoop)
{
    const int c = ctx.numCornerVertices;
    const Vector2f& d1 = ctx.perpendiculars[i];
    const Vector2f& d2 = ctx.perpendiculars[i + 1];
    float delta = std::atan2(d2.y, d2.x) - std::atan2(d1.y, d1.x);
    // Brings the turn into the range -pi to pi: from 170 to -170 degrees the difference is -340,
    // which becomes +20.
    if (delta < -kPi)
        delta += 2.0f * kPi;
    else if (delta > kPi)
        delta -= 2.0f * kPi;
    float sigma = delta >= 0.0f ? 1.0f : -1.0f;
    if (e.z <= 0.0f)
        sigma = -sigma;
    const Vector2f inner = p + sigma * h * ctx.jointOffsets[i - 1];
    // The first point of a loop writes only the last pair of its fan; the full fan follows when
    // the walk comes back to that point. GetVertexCount relies on this.
    for (int k = firstOfLoop ? c : 0; k <= c; ++k)
    {
        const Vector2f outer = inner + sigma * 2.0f * h * Rotate(d1, float(k) * delta / float(c));
        const Vector2f& first = sigma < 0.0f ? outer : inner;
        const Vector2f& second = sigma < 0.0f ? inner : outer;
        e.Write(first, 1.0f, second - first);
        e.Write(second, 0.0f, second - first);
    }
}
}

LineBuildContext::LineBuildContext(const LineParameters& parameters, int preparedCount, bool isLoop)
    : LineBuildContext(parameters.numCornerVertices, parameters.numCapVertices, preparedCount, parameters.alignment, isLoop)
{
}

LineBuildContext::LineBuildContext(int cornerVertices, int capVertices, int preparedCount, int lineAlignment, bool isLoop)
    : numCornerVertices(cornerVertices), numCapVertices(capVertices), pointCount(preparedCount), alignment(lineAlignment),
      loop(isLoop), m_Memory(nullptr)
{
    Allocate();
}

void LineBuildContext::Allocate()
{
    // All five arrays are cut from one block, so the byte count must change together with the
    // pointer steps below. Joint offsets exist for inner points only, hence two fewer.
    const size_t f = size_t(pointCount > 0 ? pointCount : 0);
    const size_t joints = f > 2 ? f - 2 : 0;
    const size_t bytes = f * (sizeof(Vector3f) + 2 * sizeof(float) + sizeof(Vector2f)) + joints * sizeof(Vector2f);
    m_Memory = VELMO_MALLOC(kMemTempJobAlloc, bytes > 0 ? bytes : 16);
    uint8_t* p = static_cast<uint8_t*>(m_Memory);
    perpendiculars = reinterpret_cast<Vector2f*>(p);
    p += f * sizeof(Vector2f);
    jointOffsets = reinterpret_cast<Vector2f*>(p);
    p += joints * sizeof(Vector2f);
    points = reinterpret_cast<Vector3f*>(p);
    p += f * sizeof(Vector3f);
    lengths = reinterpret_cast<float*>(p);
    p += f * sizeof(float);
    relativeLengths = reinterpret_cast<float*>(p);
}

LineBuildContext::~LineBuildContext()
{
    VELMO_FREE(kMemTempJobAlloc, m_Memory);
}

int LineGeometry::GetVertexCount(int positionCount, bool loop, int numCornerVertices, int numCapVertices)
{
    const int n = positionCount;
    const int l = loop ? 1 : 0;
    const int c = numCornerVertices > 0 ? numCornerVertices : 0;
    // Two vertices per point, and c more pairs per joint. An open line of 4 points with c = 2 has
    // 8 + 2 * 2 * 2 = 16 vertices; one cap vertex adds 4 + 8 = 12 for both ends, 28 in all.
    int count = 2 * (n + l) + 2 * c * (n + 2 * l - 2);
    if (!loop && numCapVertices >= 1)
        count += 4 * numCapVertices + 8;
    return count;
}

// Fills the context in two passes: first the lengths and across directions per segment, then the
// joint offsets, which need the final directions on both sides of a point. Entry i describes the
// segment from point i - 1 to i, and entry 0 borrows the first segment.
void LineGeometry::Prepare(LineBuildContext& ctx, float& totalLength, const Matrix4x4f& A, const Vector3f* positions, float widthMultiplier)
{
    const int F = ctx.pointCount;
    Vector3f* pts = ctx.points;
    if (ctx.loop)
    {
        // A loop gets a copy of its last point in front and of its first two behind, so each joint
        // has both neighbours. With F = 7 the four positions are laid out as 3 0 1 2 3 0 1.
        const int n = F - 3;
        for (int k = 0; k < n; ++k)
            pts[k + 1] = A.MultiplyPoint3(positions[k]);
        pts[0] = pts[n];
        pts[n + 1] = pts[1];
        pts[n + 2] = pts[2];
    }
    else
    {
        for (int k = 0; k < F; ++k)
            pts[k] = A.MultiplyPoint3(positions[k]);
    }

    // A width multiplier of 0 (what validation makes of a bad one) must not
    // turn the relative lengths into infinities.
    const float fullWidth = 2.0f * widthMultiplier;
    const float relativeScale = fullWidth > 0.0f ? 1.0f / fullWidth : 0.0f;
    Vector3f lastGood(1.0f, 0.0f, 0.0f);
    totalLength = 0.0f;
    for (int i = 0; i < F; ++i)
    {
        const int j = i > 1 ? i : 1;
        Vector3f s = pts[j - 1] - pts[j];
        const float len = Magnitude(s);
        // The repeated segments of a loop are left out, so the total covers each segment of the
        // ring once.
        const bool counted = ctx.loop ? (i >= 2 && i <= F - 2) : i >= 1;
        ctx.lengths[i] = counted ? len : 0.0f;
        totalLength += ctx.lengths[i];
        ctx.relativeLengths[i] = std::sqrt(s.x * s.x + s.y * s.y) * relativeScale;

        // A segment shorter than 0.001 has no usable direction. It takes that of the next segment,
        // or else the last good one; its own short length still counts.
        if (len * len < kDegenerateSqrLength)
        {
            const Vector3f next = j < F - 1 ? pts[j] - pts[j + 1] : Vector3f(0.0f, 0.0f, 0.0f);
            s = SqrMagnitude(next) >= kDegenerateSqrLength ? next : lastGood;
        }
        if (SqrMagnitude(s) >= kDegenerateSqrLength)
            lastGood = s;
        ctx.perpendiculars[i] = Perpendicular(s, pts[i], ctx.alignment);

        if (i >= 1 && len < fullWidth && (!ctx.loop || i < F - 2))
        {
            // Short segments pull the directions at their two ends together to avoid a twist. A
            // relative length up to 0.5 gives t = 0 and both take the mean, 0.75 goes halfway, and
            // 1 leaves them as they are.
            const float t = 2.0f * (ctx.relativeLengths[i] - 0.5f > 0.0f ? ctx.relativeLengths[i] - 0.5f : 0.0f);
            const Vector2f m = (ctx.perpendiculars[i - 1] + ctx.perpendiculars[i]) * 0.5f;
            const Vector2f a = ctx.perpendiculars[i - 1], b = ctx.perpendiculars[i];
            ctx.perpendiculars[i - 1] = NormalizeOr(m + t * (a - m), a);
            ctx.perpendiculars[i] = NormalizeOr(m + t * (b - m), b);
        }
    }

    for (int k = 0; k + 2 < F; ++k)
    {
        // The limit on the joint offset runs from 1 to 3 half-widths, so a sharp corner cannot
        // shoot out a long spike.
        const float g = 3.0f * Clamp01(ctx.relativeLengths[k]);
        ctx.jointOffsets[k] = JointOffset(ctx.perpendiculars[k + 1], ctx.perpendiculars[k + 2], g > 1.0f ? g : 1.0f);
    }
    // Build divides by the total. The negated test also catches NaN.
    if (!(totalLength > 1e-6f))
        totalLength = 1e-6f;
}

// Layout: position at 0, colour at 12, uv at 16. It has to match the vertex format the strip is
// drawn with; memcpy asks no alignment of the output.
void LineGeometry::WriteVertex24(uint8_t*& output, const Matrix4x4f& B, const Vector3f& point, ColorRGBA32 color, float u, float v)
{
    const Vector3f p = B.MultiplyPoint3(point);
    const float uv[2] = {u, v};
    memcpy(output, &p.x, 12);
    memcpy(output + 12, &color, 4);
    memcpy(output + 16, uv, 8);
    output += kVertexSize;
}

// Layout: position at 0, normal at 12, colour at 24, uv at 28, tangent at 36. The normal is the z
// axis of B, the same for the whole strip.
void LineGeometry::WriteVertex52(uint8_t*& output, const Matrix4x4f& B, const Vector3f& point, ColorRGBA32 color, float u, float v, const Vector2f& across)
{
    const Vector3f p = B.MultiplyPoint3(point);
    const Vector3f normal = B.GetAxisZ();
    const Vector3f t = B.GetAxisX() * across.y + B.GetAxisY() * across.x;
    const float uv[2] = {u, v};
    const float tangent[4] = {t.x, t.y, t.z, 1.0f};
    memcpy(output, &p.x, 12);
    memcpy(output + 12, &normal.x, 12);
    memcpy(output + 24, &color, 4);
    memcpy(output + 28, uv, 8);
    memcpy(output + 36, tangent, 16);
    output += kVertexSizeWithLighting;
}

void LineGeometry::Build(uint8_t*& output, const LineParameters& parameters, const Matrix4x4f& A, const Matrix4x4f& B,
                         const Vector3f* positions, int pointCount, bool loop)
{
    if (pointCount < 2 || positions == nullptr)
        return;
    // For a loop, pointCount includes the closing point, whose position is not read: Prepare takes
    // F - 3 = pointCount - 1 positions.
    const int F = loop ? pointCount + 2 : pointCount;
    LineBuildContext ctx(parameters, F, loop);
    float total = 0.0f;
    Prepare(ctx, total, A, positions, parameters.widthMultiplier);

    // The curve's own cache is main-thread state; a build keeps its own.
    AnimationCurve::Cache cache;
    Emitter e{output, B, parameters.generateLightingData, ColorRGBA32(), 0.0f, 0.0f};
    float distance = 0.0f;
    const int first = loop ? 1 : 0;
    const int last = loop ? F - 2 : F - 1;
    for (int i = 0; i <= last; ++i)
    {
        distance += ctx.lengths[i];
        // In a loop, point 0 serves only as the neighbour of point 1 and writes no vertices.
        if (i < first)
            continue;
        float t;
        // t picks colour and width, u goes to the texture. For an open line with points at
        // distances 0, 1 and 4, u is 0, 0.5, 1 when distributed, 0, 1, 2 when repeated, 0, 1, 4
        // when tiled and 0, 0.25, 1 by default.
        switch (parameters.textureMode)
        {
            case kLineTextureModeDistributePerSegment: t = float(i) / float(F - 1); e.u = t; break;
            case kLineTextureModeRepeatPerSegment: t = float(i) / float(F - 1); e.u = float(i); break;
            case kLineTextureModeTile: t = distance / total; e.u = distance; break;
            default: t = distance / total; e.u = t; break;
        }
        t = Clamp01(t);
        // The gradient is evaluated four times at once, so the one time is repeated and the first
        // colour used.
        const float times[4] = {t, t, t, t};
        ColorRGBA32 colors[4];
        EvaluateGradientColor32x4(parameters.colorGradient, times, colors);
        e.color = colors[0];
        const float h = parameters.widthCurve.Evaluate(t, &cache) * parameters.widthMultiplier * 0.5f;
        const Vector2f p(ctx.points[i].x, ctx.points[i].y);
        e.z = ctx.points[i].z;

        if (!loop && (i == 0 || i == F - 1))
        {
            // The first point uses the direction of entry 1 and the last that of entry F - 1, so a
            // line of two points uses the same entry at both ends.
            const Vector2f& d = ctx.perpendiculars[i + 1 < F - 1 ? i + 1 : F - 1];
            // The start cap comes before the first pair and the end cap after the last, which
            // keeps the strip continuous.
            if (i == 0 && parameters.numCapVertices >= 1)
                EmitCap(e, p, d, h, parameters.numCapVertices, false);
            e.Write(p - h * d, 1.0f, d);
            e.Write(p + h * d, 0.0f, d);
            if (i == F - 1 && parameters.numCapVertices >= 1)
                EmitCap(e, p, d, h, parameters.numCapVertices, true);
        }
        else if (parameters.numCornerVertices < 1)
        {
            // Point i owns joint offset i - 1. The offset lies on the -d side, so adding it gives
            // the v = 1 edge, as at the line's ends, and subtracting it mirrors the corner to the
            // other edge.
            const Vector2f& o = ctx.jointOffsets[i - 1];
            const Vector2f& a = ctx.perpendiculars[i + 1 < F - 1 ? i + 1 : F - 1];
            e.Write(p + h * o, 1.0f, a);
            e.Write(p - h * o, 0.0f, a);
        }
        else
        {
            EmitRoundJoint(e, ctx, i, p, h, loop && i == first);
        }
    }
}

// Inverts the 3x3 part by itself and derives the translation from it: x' = Mx + t gives x =
// inverse(M)x' - inverse(M)t. A scale of 2 with position 5 yields scale 0.5 and position -2.5. The
// bottom row of m is not read; the result keeps that of the identity.
Matrix4x4f InvertAffineRobust(const Matrix4x4f& m)
{
    const Matrix3x3f inverse = Matrix3x3f::InvertGeneral(Matrix3x3f(m));
    const Vector3f t = inverse.MultiplyVector3(m.GetPosition());
    Matrix4x4f out(Matrix4x4f::kIdentity);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = inverse.Get(r, c);
    out.SetPosition(Vector3f(-t.x, -t.y, -t.z));
    return out;
}
