/*
 * Walks the path parameter from 0 to the end and lays one bent copy of the source mesh over each
 * step. Rebuild first samples the path into an arc-length table, then takes each step from
 * NextParameter, places the vertices through FrameAt and gets their coordinates from ArcLengthAt
 * and CrossSectionV. The coordinates are gathered apart from the pieces and set on the combined
 * mesh last, so both must keep the same piece and vertex order.
 */
#include "Managed/Game/Paths/SplineMeshBender.h"

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Matrix4x4;
using VelmoEngine::Mesh;
using VelmoEngine::Object;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// Samples per curve of the arc-length table.
constexpr int32_t kArcSamples = 20;
// Frames and table samples are taken no further along the path than this, and Rebuild treats
// reaching it as the end.
constexpr float kLastParameter = 0.9999f;

float Axis(Vector3 v, int32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

struct CrossSectionAnchor
{
    Vector2 uv;
    // V at the low and the high end of the axis. The four anchors share out 0 to 1 in quarters,
    // and a pair listed high to low makes V fall as the coordinate rises.
    float from, to;
    int32_t axis;
};

// Left edge, top edge, right edge, middle of the source's UV layout.
const CrossSectionAnchor kCrossSection[4] = {
    {{0.0f, 0.5f}, 0.25f, 0.0f, 1}, {{0.5f, 1.0f}, 0.75f, 1.0f, 0}, {{1.0f, 0.5f}, 0.5f, 0.75f, 1}, {{0.5f, 0.5f}, 0.5f, 0.25f, 0}};

Mesh* NewMesh()
{
    Mesh* mesh = xentra_new<Mesh>();
    if (!mesh)
        xentra_raise_out_of_memory();
    mesh->Ctor();
    return mesh;
}

// The normalised arc length at t from the sampled table (1 past its end).
float ArcLengthAt(XentraArrayRef<float> ts, XentraArrayRef<float> arcs, float t)
{
    // Finds the first sample above t and interpolates from the one before it, so ts must never
    // fall. With samples 0.2 and 0.3 at lengths 0.1 and 0.2, t = 0.25 gives 0.15.
    const int32_t n = static_cast<int32_t>(ts.Length());
    for (int32_t i = 1; i < n; ++i)
        if (ts.At(i) > t)
        {
            const float span = ts.At(i) - ts.At(i - 1);
            return Mathf::Lerp(arcs.At(i - 1), arcs.At(i), span > 0.0f ? (t - ts.At(i - 1)) / span : 0.0f);
        }
    return n > 0 && ts.At(0) > t ? arcs.At(0) : 1.0f;
}
} // namespace

void SplineMeshBender::Ctor()
{
    scale = Vector3{1.0f, 1.0f, 1.0f};
    parameterStep = 0.1f;
    segmentLength = 0.1f;
}

void SplineMeshBender::OnEnableCheck()
{
    if (VelmoEngine::Application::get_isPlaying())
        set_enabled(false);
}

void SplineMeshBender::Update()
{
    if (!VelmoEngine::Application::get_isPlaying())
        Rebuild();
}

float SplineMeshBender::NextParameter(float t)
{
    // The lower clamp keeps Rebuild moving forward even with a step of zero.
    if (useParameterStep)
        return t + Mathf::Clamp(parameterStep, 0.001f, 1.0f);
    const float length = Mathf::Clamp(segmentLength, 0.001f, 10.0f);
    float sum = 0.0f;
    Vector3 last = path->SplineGetPoint(t);
    while (sum < length && t <= 1.0f)
    {
        t += 0.001f;
        const Vector3 next = path->SplineGetPoint(t);
        sum += Vector3::Distance(last, next);
        last = next;
    }
    return t;
}

Matrix4x4 SplineMeshBender::FrameAt(float t, float zScale)
{
    const float at = Mathf::Min(t, kLastParameter);
    return Matrix4x4::TRS(path->SplineGetPoint(at), VelmoEngine::Quaternion::LookRotation(path->GetDirection(true, at), Vector3::upVector),
                          Vector3{1.0f, 1.0f, zScale});
}

// The anchor nearest to the vertex's source UV is chosen first, then the position along that
// anchor's axis gives V. A vertex with UV (0.1, 0.5) halfway up the bounds takes the left edge:
// Lerp(0.25, 0, 0.5) = 0.125.
float SplineMeshBender::CrossSectionV(VelmoEngine::Bounds bounds, Vector3 p, Vector2 uv)
{
    int32_t best = 0;
    for (int32_t i = 1; i < 4; ++i)
        if (Vector2::Distance(kCrossSection[i].uv, uv) < Vector2::Distance(kCrossSection[best].uv, uv))
            best = i;
    const CrossSectionAnchor& a = kCrossSection[best];
    // A piece flat along the anchor's axis (a ribbon, a board) has no span
    // there: its vertices take the span's start rather than 0/0.
    const float span = Axis(bounds.get_size(), a.axis);
    const float f = span > 0.0f ? (Axis(p, a.axis) - Axis(bounds.get_min(), a.axis)) / span : 0.0f;
    return Mathf::Lerp(a.from, a.to, f);
}

void SplineMeshBender::Rebuild()
{
    if (!Object::op_Implicit(path))
        return;
    // Noted before the source mesh is checked, so a path change made while none is assigned stays
    // pending in dirty.
    if (path->changeCount != lastChangeCount)
    {
        dirty = true;
        lastChangeCount = path->changeCount;
    }
    if (!Object::op_Implicit(sourceMesh) || !dirty)
        return;
    dirty = false;

    XentraArrayRef<Vector3> vertices = sourceMesh->get_vertices();
    XentraArrayRef<Vector3> normals = sourceMesh->get_normals();
    XentraArrayRef<VelmoEngine::Color32> colours = sourceMesh->get_colors32();
    XentraArrayRef<Vector2> uvs = sourceMesh->get_uv();
    XentraArrayRef<int32_t> triangles = sourceMesh->get_triangles();
    VelmoEngine::Bounds bounds = sourceMesh->get_bounds();
    Mesh* result = NewMesh();
    const int32_t count = static_cast<int32_t>(vertices.Length());
    XentraArrayRef<Vector3> bent = NewArray<Vector3>(count);
    XentraListRef<Vector2> resultUvs = NewList<Vector2>();
    XentraListRef<VelmoEngine::CombineInstance> pieces = NewList<VelmoEngine::CombineInstance>();
    XentraListRef<Mesh*> made = NewList<Mesh*>();
    // The rightmost factor applies first: offset moves the bent points in the path's space, then
    // they become local to this object.
    const Matrix4x4 toLocal = VelmoEngine::Transform::Of(this)->get_worldToLocalMatrix() * Matrix4x4::Translate(offset);

    // The normalised arc length at sampled parameters, 20 a curve.
    const int32_t curves = path->get_CurveCount();
    XentraArrayRef<float> ts = NewArray<float>(kArcSamples * curves);
    XentraArrayRef<float> arcs = NewArray<float>(kArcSamples * curves);
    float total = 0.0f;
    Vector3 previous{};
    for (int32_t c = 0; c < curves; ++c)
        for (int32_t j = 0; j < kArcSamples; ++j)
        {
            // Both ends of a curve are sampled, so a joint appears twice: with two curves the
            // first runs from 0 to 0.5 and the second from 0.5 to 0.9999. The repeated sample adds
            // no length.
            const float t = Mathf::Lerp(static_cast<float>(c) / curves, Mathf::Min(static_cast<float>(c + 1) / curves, kLastParameter),
                                        static_cast<float>(j) / (kArcSamples - 1));
            const Vector3 p = path->SplineGetPoint(t);
            if (j > 0)
                total += Vector3::Distance(previous, p);
            previous = p;
            ts.At(c * kArcSamples + j) = t;
            arcs.At(c * kArcSamples + j) = total;
        }
    // A path without length keeps its zeros instead of dividing by zero.
    for (int32_t i = 0; total > 0.0f && i < static_cast<int32_t>(arcs.Length()); ++i)
        arcs.At(i) /= total;

    const Matrix4x4 pieceScale = Matrix4x4::Scale(scale);
    const float depth = bounds.get_size().z;
    float a = 0.0f;
    for (int32_t budget = 10000;; )
    {
        const float b = NextParameter(a);
        for (int32_t i = 0; i < count; ++i)
        {
            const Vector3 v = vertices.At(i);
            const float f = depth > 0.0f ? (v.z - bounds.get_min().z) / depth : 0.0f;
            const float tv = Mathf::Lerp(a, b, f);
            // Each vertex gets its own frame, which is what curves a piece along its length. Its z
            // is already spent on tv, so it enters as 0 and scale.z has no effect.
            bent.At(i) = (FrameAt(tv, 1.0f) * pieceScale).MultiplyPoint3x4(Vector3{v.x, v.y, 0.0f});
            // (1, 1) lies equally near the top and right anchors; CrossSectionV keeps the earlier
            // one on a tie, the top.
            const Vector2 uv = i < static_cast<int32_t>(uvs.Length()) ? uvs.At(i) : Vector2{1.0f, 1.0f};
            ListAdd(resultUvs, Vector2{ArcLengthAt(ts, arcs, tv), CrossSectionV(bounds, v, uv)});
        }
        Mesh* piece = NewMesh();
        piece->set_vertices(bent);
        piece->set_normals(normals);
        piece->set_colors32(colours);
        piece->set_triangles(triangles);
        ListAdd(made, piece);
        VelmoEngine::CombineInstance instance;
        instance.set_mesh(piece);
        instance.set_subMeshIndex(0);
        instance.set_transform(toLocal);
        ListAdd(pieces, instance);
        --budget;
        // An open path is done when a piece ends at the limit, a looped one when a piece starts
        // there. With a parameter step of 0.25 that makes four pieces, or five with the last
        // starting at 0.9999.
        if ((a >= kLastParameter && path->get_Loop()) || (b >= kLastParameter && !path->get_Loop()) || budget < 0)
            break;
        a = Mathf::Min(b, kLastParameter);
    }
    XentraArrayRef<VelmoEngine::CombineInstance> all = NewArray<VelmoEngine::CombineInstance>(pieces.Count());
    for (int32_t i = 0; i < pieces.Count(); ++i)
        all.At(i) = pieces.At(i);
    result->CombineMeshes(all, true, true, false);
    result->SetUVs(0, resultUvs);
    // The pieces served only the combine.
    for (int32_t i = 0; i < made.Count(); ++i)
        Object::Destroy(made.At(i));
    VelmoEngine::MeshFilter* filter = VelmoEngine::Generic::GetComponent<VelmoEngine::MeshFilter>(this);
    if (!Object::op_Implicit(filter))
        RaiseNullReference();
    filter->set_sharedMesh(result);
}

void RegisterSplineMeshBenderClasses(XentraImage* image)
{
    // The managed name Start is bound to OnEnableCheck.
    XentraClassBuilder<SplineMeshBender, VelmoEngine::MonoBehaviour>(image, "", "SplineMeshBender")
        .Constructor(&SplineMeshBender::Ctor)
        .Field("sourceMesh", &SplineMeshBender::sourceMesh)
        .Field("path", &SplineMeshBender::path)
        .Field("offset", &SplineMeshBender::offset)
        .Field("scale", &SplineMeshBender::scale)
        .Field("useParameterStep", &SplineMeshBender::useParameterStep)
        .Field("parameterStep", &SplineMeshBender::parameterStep)
        .Field("segmentLength", &SplineMeshBender::segmentLength)
        .Field("dirty", &SplineMeshBender::dirty)
        .Field("lastChangeCount", &SplineMeshBender::lastChangeCount)
        .Method("Start", &SplineMeshBender::OnEnableCheck)
        .Method("Update", &SplineMeshBender::Update)
        .Method("MarkDirty", &SplineMeshBender::MarkDirty)
        .Method("Rebuild", &SplineMeshBender::Rebuild)
        .Method("NextParameter", &SplineMeshBender::NextParameter)
        .Method("FrameAt", &SplineMeshBender::FrameAt)
        .Method("CrossSectionV", &SplineMeshBender::CrossSectionV, kXentraMethodPublic | kXentraMethodStatic)
        .Method("OnDrawGizmos", &SplineMeshBender::OnDrawGizmos);
}
} // namespace Game
