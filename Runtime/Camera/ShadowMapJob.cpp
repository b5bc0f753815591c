/*
 * Prepares the drawing of one light's shadow map: which casters go into it, how large it is and
 * with which matrices. StartShadowMapJob waits for the light's caster culling, fills a
 * ShadowMapJobHeader from the settings, extracts the render nodes and schedules the job.
 * ShadowMapJob then collects the casters with their shader passes and works out the matrices for
 * the light's type; a directional light also gets a mask for each caster of the cascades it is
 * drawn into. The header is reference counted and carries the inputs and the results, which are
 * ready only after WaitForJob.
 */
#include "Runtime/Camera/ShadowMapJob.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace
{
// Two ends for each of the slice's twelve edges and the box's eight lines.
const int kMaxClippedSlicePoints = 40;

// The renderer types whose geometry is made for a view (lines, trails,
// particles register for theirs) are handed the casters of the light with
// the light's matrix. Casters the camera sees keep the geometry made for the
// camera, which the camera draws after the shadow maps, so only those the
// light alone sees are handed on.
void PrepareCastersOnlyTheLightSees(const CullingResults& results, const LightCasterCulling& casters, const SharedLightData& light)
{
    // Without a registered callback, a current camera and a scene there is nothing to hand on, so
    // the lists are not walked at all.
    bool any = false;
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        const CallbackArray1<void*>* list = GetVisibleRenderersCallbacks(t);
        any |= list != nullptr && list->GetNumRegistered() != 0;
    }
    Camera* camera = GetCurrentCamera();
    RendererScene* scene = GetRendererScenePtr();
    if (!any || camera == nullptr || scene == nullptr)
        return;
    dynamic_array<BaseRenderer*> byType[kRendererTypeCount];
    for (dynamic_array<BaseRenderer*>& list : byType)
        list.set_memory_label(kMemTempAlloc);
    // The scene's renderers: the static and the dynamic list.
    for (int l = 0; l < 2; ++l)
    {
        const RendererCullingList& nodes = results.rendererLists[l];
        // One flag per node, set when the camera sees it, so that the walk over the light's
        // casters needs a single lookup to leave those out.
        dynamic_array<uint8_t> seen(static_cast<size_t>(nodes.count), static_cast<uint8_t>(0), kMemTempAlloc);
        const VisibleIndices& inView = results.visible[l];
        for (int i = 0; i < inView.count; ++i)
        {
            const int32_t index = inView.indices[static_cast<size_t>(i)];
            if (index >= 0 && index < nodes.count)
                seen[static_cast<size_t>(index)] = 1;
        }
        const VisibleIndices& lit = casters.visible[l];
        for (int i = 0; i < lit.count; ++i)
        {
            const int32_t index = lit.indices[static_cast<size_t>(i)];
            if (index < 0 || index >= nodes.count || seen[static_cast<size_t>(index)])
                continue;
            const RenderSceneNode& node = nodes.nodes[index];
            // A node marked as removed while the scene was locked is passed over like one without
            // a renderer.
            if (node.renderer == nullptr || (node.flags & RenderSceneNode::kRemovedWhileLocked) != 0)
                continue;
            const int type = node.renderer->GetRendererType();
            if (type >= 0 && type < kRendererTypeCount)
                byType[type].push_back(node.renderer);
        }
    }
    // The scene stays locked while the callbacks work with renderer pointers taken from it.
    // Nothing between the two calls returns early, so the lock is undone.
    scene->SetLocked(true);
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        CallbackArray1<void*>* list = GetVisibleRenderersCallbacks(t);
        if (byType[t].empty() || list == nullptr || list->GetNumRegistered() == 0)
            continue;
        VisibleRenderersOfType record;
        record.rendererType = t;
        record.renderers = byType[t].data();
        record.count = static_cast<int32_t>(byType[t].size());
        record.culling = &results.parameters;
        record.worldToCamera = light.m_WorldToLight;
        FillVisibleRenderersCameraValues(*camera, record);
        list->Invoke(&record);
    }
    scene->SetLocked(false);
}

// A box that is being built up starts with its minimum at infinity and its maximum at minus
// infinity. Either one untouched on all three axes means that nothing was added.
bool IsEmptyBox(const MinMaxAABB& b)
{
    return (b.m_Min.x == INFINITY && b.m_Min.y == INFINITY && b.m_Min.z == INFINITY) ||
           (b.m_Max.x == -INFINITY && b.m_Max.y == -INFINITY && b.m_Max.z == -INFINITY);
}

// The columns are the axes and the origin, so the matrix takes a point from this frame to the
// space in which the axes are given.
Matrix4x4f FrameMatrix(const Vector3f& x, const Vector3f& y, const Vector3f& z, const Vector3f& origin)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.SetColumn(0, Vector4f(x.x, x.y, x.z, 0));
    m.SetColumn(1, Vector4f(y.x, y.y, y.z, 0));
    m.SetColumn(2, Vector4f(z.x, z.y, z.z, 0));
    m.SetColumn(3, Vector4f(origin.x, origin.y, origin.z, 1));
    return m;
}

// Includes the divide by w. When w is within 1e-7 of zero, ok turns false and the result is the
// origin instead of infinities.
Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p, bool& ok)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    ok = std::fabs(w) > 1e-7f;
    return ok ? Vector3f(x / w, y / w, z / w) : Vector3f(0, 0, 0);
}

// Cyrus-Beck on one half-space: f0 + t (f1 - f0) >= 0 narrows [t0, t1].
bool ClipParameter(float f0, float f1, float& t0, float& t1)
{
    const float df = f1 - f0;
    // A segment parallel to the border lies wholly on one side, so f0 alone decides. Otherwise t
    // is the crossing: f0 = -1 and f1 = 3 give t = 0.25, and because the segment is entering, t0
    // rises to 0.25.
    if (std::fabs(df) < 1e-12f)
        return f0 >= 0.0f;
    const float t = -f0 / df;
    if (df > 0.0f)
        t0 = std::max(t0, t);
    else
        t1 = std::min(t1, t);
    return t0 <= t1;
}

struct Point2
{
    float x, y;
};

// Twice the signed area of the triangle o, a, b, positive when b lies to the left of the line from
// o to a. With a counter-clockwise outline, points inside give zero or more for each of its sides.
float Cross2(const Point2& o, const Point2& a, const Point2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex outline of the points, counter-clockwise (monotone chain).
int ConvexHull2(Point2* p, int n, Point2* hull)
{
    // Sorts p in place, so the caller's order is lost. hull needs more room than n, because both
    // chains are written into it before the repeated first point is dropped from the count.
    std::sort(p, p + n, [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    int k = 0;
    for (int i = 0; i < n; ++i)
    {
        // Taking points off at zero as well drops duplicates and points on a straight side. A box
        // seen as a line or a point therefore ends with fewer than three points, which
        // ClipSliceToReceivers takes as no outline.
        while (k >= 2 && Cross2(hull[k - 2], hull[k - 1], p[i]) <= 0.0f)
            --k;
        hull[k++] = p[i];
    }
    // lower stops the upper chain from taking points off the finished lower one.
    for (int i = n - 2, lower = k + 1; i >= 0; --i)
    {
        while (k >= lower && Cross2(hull[k - 2], hull[k - 1], p[i]) <= 0.0f)
            --k;
        hull[k++] = p[i];
    }
    return k > 1 ? k - 1 : k;
}

// The points that bound the part of a view slice (corner c at x = c & 1,
// y = c & 2, near quad 0 to 3, far quad 4 to 7) lying in the receivers'
// box swept along the light: where the slice's edges run inside the swept
// box, and where the box's lines along the light run inside the slice.
// Nothing is returned when they do not meet; the slice's own corners when
// the box has no outline seen from the light.
int ClipSliceToReceivers(const Vector3f corners[8], const MinMaxAABB& receivers, const Vector3f& ax, const Vector3f& ay,
                         const Vector3f& fw, Vector3f out[kMaxClippedSlicePoints])
{
    Vector3f boxCorners[8];
    Point2 projected[8], hull[17];
    for (int i = 0; i < 8; ++i)
    {
        boxCorners[i] = Vector3f((i & 1) ? receivers.m_Max.x : receivers.m_Min.x, (i & 2) ? receivers.m_Max.y : receivers.m_Min.y,
                                 (i & 4) ? receivers.m_Max.z : receivers.m_Min.z);
        // Seen along the light, the swept box is an endless prism, so its outline across ax and ay
        // is enough to clip against.
        projected[i] = Point2{Dot(boxCorners[i], ax), Dot(boxCorners[i], ay)};
    }
    const int hullCount = ConvexHull2(projected, 8, hull);
    if (hullCount < 3)
    {
        std::copy(corners, corners + 8, out);
        return 8;
    }
    int count = 0;
    static const int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                      {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kEdges)
    {
        const Vector3f& a = corners[edge[0]];
        const Vector3f& b = corners[edge[1]];
        const Point2 pa{Dot(a, ax), Dot(a, ay)}, pb{Dot(b, ax), Dot(b, ay)};
        // The outline is convex, so the part of an edge inside it is one interval, and each side
        // of the outline can only shorten it. An edge wholly inside keeps 0 and 1 and gives both
        // its ends.
        float t0 = 0.0f, t1 = 1.0f;
        bool inside = true;
        for (int h = 0; h < hullCount && inside; ++h)
        {
            const Point2& e0 = hull[h];
            const Point2& e1 = hull[(h + 1) % hullCount];
            inside = ClipParameter(Cross2(e0, e1, pa), Cross2(e0, e1, pb), t0, t1);
        }
        if (!inside)
            continue;
        out[count++] = a + (b - a) * t0;
        out[count++] = a + (b - a) * t1;
    }
    // The slice's sides, facing inward.
    static const int kFaces[6][3] = {{0, 1, 2}, {4, 6, 5}, {0, 2, 4}, {1, 5, 3}, {0, 4, 1}, {2, 3, 6}};
    // The mean of the corners lies inside the slice and decides which way each normal has to
    // point, so the winding in kFaces does not matter.
    Vector3f centre(0, 0, 0);
    for (int i = 0; i < 8; ++i)
        centre += corners[i] * 0.125f;
    Vector3f normals[6];
    float offsets[6];
    int planeCount = 0;
    for (const auto& face : kFaces)
    {
        const Vector3f& a = corners[face[0]];
        Vector3f n = Cross(corners[face[1]] - a, corners[face[2]] - a);
        const float length = Magnitude(n);
        // A side without area has no direction to give a normal and is left out.
        if (length < 1e-12f)
            continue;
        n = n / length;
        if (Dot(n, centre - a) < 0.0f)
            n = -n;
        normals[planeCount] = n;
        offsets[planeCount++] = -Dot(n, a);
    }
    for (const Vector3f& v : boxCorners)
    {
        // The line v + s fw, from far enough on either side.
        float lower = -INFINITY, upper = INFINITY;
        bool inside = true;
        for (int i = 0; i < planeCount && inside; ++i)
        {
            // The distance from the side at s is f + s * slope. With f = 6 and a slope of -0.5 the
            // line leaves the slice at s = 12, so upper drops to 12; a rising slope raises lower
            // in the same way.
            const float f = Dot(normals[i], v) + offsets[i];
            const float slope = Dot(normals[i], fw);
            if (std::fabs(slope) < 1e-12f)
                inside = f >= 0.0f;
            else if (slope > 0.0f)
                lower = std::max(lower, -f / slope);
            else
                upper = std::min(upper, -f / slope);
            inside = inside && lower <= upper;
        }
        // A line left open at one end would give a point at infinity and spoil the box that is
        // built from these points.
        if (!inside || !std::isfinite(lower) || !std::isfinite(upper))
            continue;
        out[count++] = v + fw * lower;
        out[count++] = v + fw * upper;
    }
    return count;
}

// The distance factor of the stable-fit sphere.
float StableDistanceFactor(const ShadowCullData& cull)
{
    // Finds the view depth, as a share of the shadow distance, at which the view's corner rays
    // meet the culling sphere from FillShadowCullData: centre at u, radius 1 - u. c is the squared
    // length of a corner ray per unit of depth, and the result is the larger root of c * a * a - 2
    // * u * a + u * u = (1 - u) * (1 - u). A square view of 60 degrees has c = 5/3 and u = 4/15,
    // which gives about 0.71.
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(cull.projection, inverse))
        return 1.0f;
    bool ok;
    const Vector3f corner = TransformPoint(inverse, Vector3f(1, 1, 1), ok);
    if (!ok || cull.projectionFar == 0.0f)
        return 1.0f;
    const float ratio = Magnitude(corner) / cull.projectionFar;
    const float c = ratio * ratio;
    // Has to match k in FillShadowCullData, or the factor would belong to a different sphere.
    const float u = cull.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - cull.fieldOfView / 180.0f, 0.0f, 1.0f);
    return (u + std::sqrt(u * u + c * ((1.0f - u) * (1.0f - u) - u * u))) / c;
}
}

// Fits an orthographic projection round each cascade's slice of the view, then sets the caster
// masks, which need the finished cascades, and last the tile matrices. In stable mode a sphere
// round the slice gives the size, otherwise the slice's corners do, cut down to the receivers. A
// cascade skipped on the way is not marked valid and keeps the matrix that ShadowMapJob gave it.
void ComputeDirectionalCascades(ShadowMapJobHeader& h, const SharedLightData& light)
{
    const int count = h.splits.cascadeCount;
    // Four cascades share the map as two by two tiles, two lie side by side. For two,
    // StartShadowMapJob has halved the height, so a map of 2048 by 1024 still has square tiles of
    // 1024.
    h.columns = count == 4 ? 2 : (count == 2 ? 2 : 1);
    h.rows = count == 4 ? 2 : 1;
    h.tileWidth = h.width / h.columns;
    h.tileHeight = h.height / h.rows;
    h.cascadeRecords = count;
    const ShadowCullData& cull = h.cull;
    const bool stable = h.projectionMode == 1;
    const Vector3f ax = Vector3f(light.m_LightToWorld.GetColumn(0).x, light.m_LightToWorld.GetColumn(0).y,
                                 light.m_LightToWorld.GetColumn(0).z);
    const Vector3f ay = Vector3f(light.m_LightToWorld.GetColumn(1).x, light.m_LightToWorld.GetColumn(1).y,
                                 light.m_LightToWorld.GetColumn(1).z);
    const Vector3f fw = h.lightForward;
    const float nearP = cull.projectionNear, farP = cull.projectionFar;
    const float a = stable ? StableDistanceFactor(cull) : 1.0f;
    // The share of the depth range that shadows cover: near 1, far 101 and a distance of 51 give
    // 0.5. The cascade fractions are then taken of this share. An empty depth range gives 0, which
    // skips the cascades.
    const float f = farP > nearP ? (cull.shadowDistance * a - nearP) / (farP - nearP) : 0.0f;
    Matrix4x4f viewInverse;
    InvertMatrix4x4Full(cull.projection, viewInverse);
    for (int k = 0; k < count; ++k)
    {
        ShadowCascadeInfo& info = h.cascades[k];
        info = ShadowCascadeInfo();
        info.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
        h.splitSpheres[k] = Vector4f(0, 0, 0, 1e18f);
        if (IsEmptyBox(h.casterBounds) || f <= 1e-5f)
            continue;
        // The slice of the view between the cascade's fractions.
        const float t0 = f * h.splits.fractions[k], t1 = f * h.splits.fractions[k + 1];
        info.nearDistance = nearP + (farP - nearP) * t0;
        info.farDistance = nearP + (farP - nearP) * t1;
        Vector3f corners[8];
        // In view space the slice does not depend on where the camera stands or looks, so the
        // sphere keeps its radius as the camera moves; its centre is taken to the world
        // afterwards. The other fit uses world corners from the start.
        const Matrix4x4f& toSpace = stable ? viewInverse : cull.clipToWorld;
        for (int c = 0; c < 4; ++c)
        {
            const float x = (c & 1) ? 1.0f : -1.0f, y = (c & 2) ? 1.0f : -1.0f;
            bool ok;
            const Vector3f n = TransformPoint(toSpace, Vector3f(x, y, -1), ok);
            const Vector3f e = TransformPoint(toSpace, Vector3f(x, y, 1), ok);
            // The near and far planes are parallel, so the same share along each of the four
            // corner edges reaches the same depth.
            corners[c] = n + (e - n) * t0;
            corners[c + 4] = n + (e - n) * t1;
        }
        const Vector3f cc = h.casterBounds.GetCenter();
        const float halfDiagonal = Magnitude(h.casterBounds.GetExtent());
        // Lies 1.2 half diagonals before the middle of the caster box, so the whole box is ahead
        // of it: a half diagonal of 10 puts its depths between 2 and 22. Stretching the fitted box
        // to depth 0 further down therefore takes in the front of the caster box.
        const Vector3f origin = cc - fw * (1.2f * halfDiagonal);
        Vector3f boxMin(0, 0, 0), boxMax(0, 0, 0);
        if (stable)
        {
            Vector3f centre(0, 0, 0);
            for (const Vector3f& p : corners)
                centre += p * 0.125f;
            float r = 0.0f;
            for (const Vector3f& p : corners)
                r = std::max(r, Magnitude(p - centre));
            // View space looks down -z, so the centre's depth is its absolute z. The sphere
            // reaches r further, but the cascade must not run past the shadow distance.
            info.farDistance = std::min(cull.shadowDistance, std::fabs(centre.z) + r);
            const Vector3f world = cull.cameraToWorld.MultiplyPoint3(centre);
            const Vector3f rel = world - origin;
            const Vector3f l(Dot(rel, ax), Dot(rel, ay), Dot(rel, fw));
            boxMin = l - Vector3f(r, r, r);
            boxMax = l + Vector3f(r, r, r);
            // Casters toward the light from the slice still cast into it.
            boxMin.z = std::min(boxMin.z, 0.0f);
            info.sphereCenter = world;
            info.sphereRadius = r;
        }
        else
        {
            // Only the part of the slice where receivers can be needs the map.
            Vector3f clipped[kMaxClippedSlicePoints];
            int clippedCount = 8;
            // A missing or empty receiver box cannot narrow anything, so the whole slice counts. A
            // box that the slice does not meet gives no points, and the cascade is then skipped.
            if (h.receiverBounds != nullptr && !IsEmptyBox(*h.receiverBounds))
                clippedCount = ClipSliceToReceivers(corners, *h.receiverBounds, ax, ay, fw, clipped);
            else
                std::copy(corners, corners + 8, clipped);
            if (clippedCount == 0)
                continue;
            boxMin = Vector3f(INFINITY, INFINITY, INFINITY);
            boxMax = Vector3f(-INFINITY, -INFINITY, -INFINITY);
            for (int c = 0; c < clippedCount; ++c)
            {
                const Vector3f& p = clipped[c];
                const Vector3f rel = p - origin;
                const Vector3f l(Dot(rel, ax), Dot(rel, ay), Dot(rel, fw));
                boxMin = Min(boxMin, l);
                boxMax = Max(boxMax, l);
            }
            boxMin.z = std::min(boxMin.z, 0.0f);
        }
        float w = boxMax.x - boxMin.x, hh = boxMax.y - boxMin.y;
        const float d = boxMax.z - boxMin.z;
        // Tiles that share a map get a margin of five texels on each side: a width of 102.4 on a
        // tile of 1024 grows by 1. The texel sizes are taken afterwards because they have to match
        // the final width.
        if (count > 1)
        {
            w += 10.0f * w / static_cast<float>(h.tileWidth);
            hh += 10.0f * hh / static_cast<float>(h.tileHeight);
        }
        info.texelSizeX = w / static_cast<float>(h.tileWidth);
        info.texelSizeY = hh / static_cast<float>(h.tileHeight);
        const Vector3f lc = (boxMin + boxMax) * 0.5f;
        Vector3f centre = origin + ax * lc.x + ay * lc.y + fw * lc.z;
        // Whole texels only, so the map does not shimmer as the camera moves.
        const double px = Dot(centre, ax), py = Dot(centre, ay);
        // Takes off what goes beyond a whole texel: with a texel of 0.25, a position of 10.6 moves
        // to 10.5. The remainder is worked out in double precision, as a float has little left for
        // it far from the origin. A texel size of zero has no remainder, hence the test.
        if (info.texelSizeX > 0.0f)
            centre -= ax * static_cast<float>(std::fmod(px, static_cast<double>(info.texelSizeX)));
        if (info.texelSizeY > 0.0f)
            centre -= ay * static_cast<float>(std::fmod(py, static_cast<double>(info.texelSizeY)));
        // With a depth of 100 this lies 60 before the centre, so the box runs from 10 to 110, and
        // planes at 5 and 115 leave a small margin. A nearPlaneOffset of 3 pulls the near plane
        // back by 30, to -25; negative offsets count as zero.
        const Vector3f lightOrigin = centre - fw * (1.2f * (d * 0.5f));
        info.projectionNear = 0.1f * (d * 0.5f) - 10.0f * std::max(h.nearPlaneOffset, 0.0f);
        info.projectionFar = 2.3f * (d * 0.5f);
        info.projection.SetOrtho(-w * 0.5f, w * 0.5f, -hh * 0.5f, hh * 0.5f, info.projectionNear, info.projectionFar);
        info.lightToWorld = FrameMatrix(ax, ay, fw, lightOrigin);
        // The view looks down -z, so its frame has fw negated, while lightToWorld keeps +z along
        // the light.
        InvertMatrix4x4Full(FrameMatrix(ax, ay, -fw, lightOrigin), info.worldToView);
        info.viewProjection = DeviceShadowProjection(info.projection, h.reversedZ) * info.worldToView;
        info.worldToShadowTexture = ShadowTextureScaleBias() * info.viewProjection;
        info.valid = true;
        // The stable fit is what sets the sphere. w holds the squared radius, so a radius of 50 is
        // stored as 2500.
        if (info.sphereRadius > -1e8f)
            h.splitSpheres[k] = Vector4f(info.sphereCenter.x, info.sphereCenter.y, info.sphereCenter.z,
                                         info.sphereRadius * info.sphereRadius);
    }
    SetCasterCascadeMasks(h.casters, h.cascades, count, h.splitSpheres, light.m_WorldToLight, fw, cull, h.projectionMode);
    for (int k = 0; k < count; ++k)
    {
        if (!h.cascades[k].valid)
            continue;
        // Shrinks the cascade's texture range to its own tile: cascade 3 of four is column 1, row
        // 1, so both coordinates are halved and moved by 0.5.
        const int c = k % h.columns, r = k / h.columns;
        Matrix4x4f tile;
        tile.SetIdentity();
        tile.Get(0, 0) = 1.0f / static_cast<float>(h.columns);
        tile.Get(1, 1) = 1.0f / static_cast<float>(h.rows);
        tile.Get(0, 3) = static_cast<float>(c) / static_cast<float>(h.columns);
        tile.Get(1, 3) = static_cast<float>(r) / static_cast<float>(h.rows);
        h.worldToShadow[k] = tile * h.cascades[k].worldToShadowTexture;
    }
}

namespace
{
// Turns the extracted nodes into casters and parts, a part being a material with a usable shadow
// caster pass. A caster names its parts by a range of positions, which stay right when the array
// grows. For a directional light the caster box is built from the casters in view, and from the
// others only when none is in view; other lights use all their casters.
void CollectCasters(ShadowMapJobHeader& h)
{
    const bool directional = h.lightType == kLightDirectional;
    MinMaxAABB others;
    ReplacementShader replacement;
    replacement.tag = h.cull.replacementTag;
    if (h.cull.replacementShader != 0)
    {
        Object* o = Object::IDToPointer(h.cull.replacementShader, true);
        // An id that belongs to something other than a shader leaves the replacement shader null,
        // and the materials' own shaders are used.
        replacement.shader = o != nullptr && o->Is<Shader>() ? static_cast<Shader*>(o) : nullptr;
    }
    for (int n = 0; n < h.nodes.GetNodeCount(); ++n)
    {
        const RenderNode& node = h.nodes.GetNode(n);
        const bool inView = directional && IntersectAABBPlanes(node.worldBounds, h.cull.cullingPlanes, 6);
        const int64_t first = static_cast<int64_t>(h.parts.size());
        for (int i = 0; i < node.materialCount; ++i)
        {
            SharedMaterialData* material = node.materials ? node.materials[i].sharedMaterial : nullptr;
            Shader* shader = material ? material->shader : nullptr;
            if (shader == nullptr)
                continue;
            const int sub = SelectReplacementSubshader(*shader, replacement, &material->tagOverrides);
            if (sub < 0)
                continue;
            Shader* used = replacement.shader ? replacement.shader : shader;
            int passIndex = 0;
            if (used->GetShadowCasterPassToUse(sub, passIndex) == nullptr)
                continue;
            int subMesh = i;
            // Materials beyond the last submesh draw that one again: with two submeshes and three
            // materials, the third gets submesh 1. The first submesh of the static batch is added
            // after this, because the limit counts within the node.
            if (node.staticBatchSubMeshCount != 0 && subMesh >= node.staticBatchSubMeshCount)
                subMesh = node.staticBatchSubMeshCount - 1;
            h.parts.push_back(ShadowCasterPart{subMesh + node.staticBatchFirstSubMesh, sub, used, material});
        }
        // A node without a usable pass becomes no caster and does not widen the box.
        if (static_cast<int64_t>(h.parts.size()) == first)
            continue;
        // The entry points at bounds inside h.nodes, so the nodes have to stay in place for as
        // long as the casters are used.
        h.casters.push_back(ShadowCasterEntry{&node.worldBounds, n, 1, first, static_cast<int64_t>(h.parts.size())});
        MinMaxAABB& box = inView ? h.casterBounds : others;
        box.Encapsulate(node.worldBounds.GetMin());
        box.Encapsulate(node.worldBounds.GetMax());
    }
    if (IsEmptyBox(h.casterBounds))
        h.casterBounds = others;
}

void RunShadowMapJob(void* data)
{
    ShadowMapJob(static_cast<ShadowMapJobHeader*>(data));
}
}

// Takes a reference on the light's data because the job reads it later. The matrices start at
// zero, so those that the light's type leaves unused hold a known value.
ShadowMapJobHeader::ShadowMapJobHeader(const SharedLightData& light) : lightData(&light), nodes(kMemTempJobAlloc)
{
    light.AddRef();
    casters.set_memory_label(kMemTempJobAlloc);
    parts.set_memory_label(kMemTempJobAlloc);
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        worldToShadow[i].SetZero();
        splitSpheres[i] = Vector4f(0, 0, 0, -INFINITY);
    }
    for (int i = 0; i < 6; ++i)
    {
        faceViews[i].SetZero();
        faceProjections[i].SetZero();
        faceDirections[i] = Vector3f(0, 0, 0);
    }
    spotView.SetZero();
    spotProjection.SetZero();
}

// The job holds no reference of its own, so the wait has to come first: until it ends, the job
// still uses the nodes and the light data. For the same reason the last Release must not come from
// inside the job.
ShadowMapJobHeader::~ShadowMapJobHeader()
{
    SyncJobFence(fence);
    nodes.Cleanup();
    lightData->Release();
}

void ShadowMapJobHeader::Release()
{
    // fetch_sub gives the count before the change, so 1 marks the last holder. The acquire-release
    // order makes the other holders' writes visible before the header is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ShadowMapJobHeader* self = this;
        VELMO_DELETE(self, kMemTempJobAlloc);
    }
}

void ShadowMapJobHeader::WaitForJob()
{
    SyncJobFence(fence);
}

// Answers the first usable format in order of preference, or -1 when point lights can have no
// shadows. A device with pointShadowsInRGBA gets ARGB32 or nothing; the float formats are not
// tried for it.
int ChoosePointLightShadowFormat(const GraphicsCaps& caps)
{
    if (!caps.hasPointLightShadows || caps.maxCubemapSize <= 0)
        return -1;
    if (caps.hasNativeCubeShadowMaps)
        return kRTFormatShadowMap;
    if (caps.pointShadowsInRGBA)
        return caps.supportsRenderTextureFormat[kRTFormatARGB32] ? kRTFormatARGB32 : -1;
    for (int format : {kRTFormatRFloat, kRTFormatRGFloat, kRTFormatRHalf})
        if (caps.supportsRenderTextureFormat[format])
            return format;
    return -1;
}

// Answers a header that the caller has to release, or null when there are no receivers, no shadow
// record or a step fails. receiverBounds is kept as a pointer and read in the job, so it has to
// outlive the job. A light without casters still gets a job, which leaves matrices that shadow
// nothing.
ShadowMapJobHeader* StartShadowMapJob(CullingResults& results, const ActiveLight& active, const MinMaxAABB* receiverBounds)
{
    if (receiverBounds == nullptr || IsEmptyBox(*receiverBounds) || active.lightData == nullptr)
        return nullptr;
    CullingLightOutput& output = GetCullingLightOutput(results);
    if (active.shadowIndex < 0 || active.shadowIndex >= static_cast<int>(output.shadowedLights.size()))
        return nullptr;
    LightCasterCulling& casters = output.shadowedLights[static_cast<size_t>(active.shadowIndex)];
    // The culling jobs write the index lists read below, which could still be changing without
    // this wait.
    SyncJobFence(casters.fence);

    const SharedLightData& light = *active.lightData;
    PrepareCastersOnlyTheLightSees(results, casters, light);
    ShadowMapJobHeader* h = VELMO_NEW(ShadowMapJobHeader, kMemTempJobAlloc, light);
    h->receiverBounds = receiverBounds;
    h->cull = output.shadowCullData;
    // Turns the resolution level into steps down from level 3: level 3 gives 0 and level 0 gives
    // 3.
    h->resolutionShift = 3 - GetLightShadowResolution(light);
    h->customResolution = light.m_Shadows.m_CustomResolution;

    QualitySettings* qs = GetQualitySettingsPtr();
    // Filled with zeros, so that the values read below are defined even when there are no quality
    // settings.
    QualitySetting quality{};
    if (qs != nullptr && qs->GetLevelCount() > 0)
        quality = qs->GetCurrent();
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    h->tierCascades = tier != nullptr && tier->useCascadedShadowMaps;
    ComputeShadowSplits(light.m_Type, h->cull.orthographic, h->cull.nearClip, h->cull.shadowDistance, quality,
                        h->tierCascades, h->splits);
    h->projectionMode = quality.shadowProjection;
    if (h->projectionMode == 1)
    {
        h->stableProjection = h->cull.projection;
        h->stableCameraToWorld = h->cull.cameraToWorld;
    }
    if (BuildSettings* build = GetBuildSettingsPtr())
    {
        h->hasShadows = build->hasShadows;
        h->hasSoftShadows = build->hasSoftShadows;
    }
    h->qualityShadows = quality.shadows;
    h->qualityShadowDistance = quality.shadowDistance;
    h->nearPlaneOffset = quality.shadowNearPlaneOffset;

    RenderNodeVisibleList visible[kRendererListCount];
    bool any = false;
    for (int l = 0; l < kRendererListCount; ++l)
    {
        const VisibleIndices& v = casters.visible[l];
        visible[l] = RenderNodeVisibleList{v.indices.data(), v.count, static_cast<int32_t>(v.indices.capacity())};
        any = any || v.count > 0;
    }
    RenderNodeExtraction* extraction = nullptr;
    if (any)
    {
        // After a successful begin, each way out has to end the extraction, and has to do so
        // before the header is released, since the extraction works on nodes that the header owns.
        extraction = RenderNodeQueue::BeginExtraction(
            h->nodes, results.rendererLists, visible,
            RenderNodeLODData{results.parameters.lodSelections, results.parameters.lodSelectionCount}, 0, nullptr);
        if (extraction == nullptr)
        {
            h->Release();
            return nullptr;
        }
    }
    h->depthMode = tier != nullptr && tier->prefer32BitShadowMaps ? 2 : 1;
    // The width and height of the light's rectangle on screen. With two eyes the larger of each is
    // taken, so that one map size serves both.
    float extent[2] = {active.screenRects[0][2], active.screenRects[0][3]};
    if (active.twoEyes)
    {
        extent[0] = std::max(extent[0], active.screenRects[1][2]);
        extent[1] = std::max(extent[1], active.screenRects[1][3]);
    }
    const int size = CalculateShadowMapSize(h->cull, light.m_Type, extent, h->resolutionShift, h->customResolution);
    h->width = h->height = size;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    if (light.m_Type == kLightPoint)
    {
        const int format = ChoosePointLightShadowFormat(caps);
        if (format < 0)
        {
            if (extraction)
                RenderNodeQueue::EndExtraction(extraction);
            h->Release();
            return nullptr;
        }
        h->format = format;
        h->cube = true;
    }
    else
    {
        h->format = caps.hasNativeShadowMaps ? kRTFormatShadowMap : kRTFormatDepth;
        if (h->splits.cascadeCount == 2)
            h->height = size / 2;
        h->cube = false;
    }
    if (extraction != nullptr && !RenderNodeQueue::EndExtraction(extraction))
    {
        h->Release();
        return nullptr;
    }
    h->reversedZ = caps.usesReversedZ != 0;
    // Comes after the settings are in place, because from here on the job reads and writes the
    // header by itself.
    ScheduleJob(h->fence, &RunShadowMapJob, h);
    return h;
}

// Collects the casters before the matrices, because the directional fit needs their box. The
// shadow matrices all get the never-shadowed value first, so a light without casters, or a cascade
// that is skipped, leaves its receivers lit.
void ShadowMapJob(ShadowMapJobHeader* header)
{
    ShadowMapJobHeader& h = *header;
    const SharedLightData& light = *h.lightData;
    h.lightPosition = light.GetPosition();
    h.lightForward = light.GetForward();
    h.lightType = light.m_Type;
    h.range = light.GetEffectiveRange();
    h.shadowType = light.m_Shadows.m_Type;
    h.bias = light.m_Shadows.m_Bias;
    h.normalBias = light.m_Shadows.m_NormalBias;
    h.shadowNearPlane = light.m_Shadows.m_NearPlane;
    CollectCasters(h);
    for (Matrix4x4f& m : h.worldToShadow)
        m = NeverShadowedMatrix(h.reversedZ);
    if (h.casters.empty())
        return;
    switch (h.lightType)
    {
    case kLightDirectional: ComputeDirectionalCascades(h, light); break;
    case kLightPoint:
        for (int face = 0; face < 6; ++face)
            CalculatePointShadowFace(light, face, h.faceViews[face], h.faceProjections[face], h.faceDirections[face]);
        break;
    // Types other than directional and point are treated as spot lights, which use the first
    // shadow matrix only.
    default: CalculateSpotShadowMatrices(light, h.reversedZ, h.spotView, h.spotProjection, h.worldToShadow[0]); break;
    }
}

namespace
{
int CascadeCasterPlanes(const ShadowCascadeInfo& cascade, bool first, bool last, const Vector3f& lightDirection,
                        const ShadowCullData& cull, Plane out[kMaxShadowCasterCullingPlanes]);
void SetStableFitCascadeMasks(dynamic_array<ShadowCasterEntry>& casters, const ShadowCascadeInfo* cascades,
                              int cascadeCount, const Vector4f* splitSpheres, const Matrix4x4f& worldToLight,
                              const Vector3f& lightDirection, const ShadowCullData& cull);
}

void SetCasterCascadeMasks(dynamic_array<ShadowCasterEntry>& casters, const ShadowCascadeInfo* cascades, int cascadeCount,
                           const Vector4f* splitSpheres, const Matrix4x4f& worldToLight, const Vector3f& lightDirection,
                           const ShadowCullData& cull, int fitMode)
{
    // One bit for each cascade, so four give 15. The stable fit replaces this with the result of
    // its sphere test, and the slab test further down can only take bits away.
    const int32_t all = (1 << cascadeCount) - 1;
    for (ShadowCasterEntry& e : casters)
        e.passMask = all;
    if (fitMode == 1)
        SetStableFitCascadeMasks(casters, cascades, cascadeCount, splitSpheres, worldToLight, lightDirection, cull);
    // A single cascade covers the whole shadowed range, so there are no borders between cascades
    // to test against.
    if (cascadeCount <= 1)
        return;
    // Each cascade's slab of the view, extruded towards the light: a caster
    // outside it throws no shadow into that cascade.
    Plane planes[kMaxShadowCascades][kMaxShadowCasterCullingPlanes];
    int planeCounts[kMaxShadowCascades] = {};
    for (int k = 0; k < cascadeCount; ++k)
        if (cascades[k].valid)
            planeCounts[k] = CascadeCasterPlanes(cascades[k], k == 0, k == cascadeCount - 1, lightDirection, cull, planes[k]);
    // Clearing bit 2 of 15 leaves 11. A cascade that is not valid has no planes here, so its bit
    // stays as it was.
    for (ShadowCasterEntry& e : casters)
        for (int k = 0; k < cascadeCount; ++k)
            if ((e.passMask & (1 << k)) != 0 && cascades[k].valid &&
                !IntersectAABBPlanes(*e.bounds, planes[k], planeCounts[k]))
                e.passMask &= ~(1 << k);
}

namespace
{
int CascadeCasterPlanes(const ShadowCascadeInfo& cascade, bool first, bool last, const Vector3f& lightDirection,
                        const ShadowCullData& cull, Plane out[kMaxShadowCasterCullingPlanes])
{
    enum { kNearPlane = 4, kFarPlane = 5 };
    Plane frustum[6];
    for (int i = 0; i < 6; ++i)
        frustum[i] = cull.cullingPlanes[i];
    // Puts each plane through the camera and then shifts it along the view. The normals point
    // inward, so the near one looks ahead and the far one looks back: with distances of 20 and 50,
    // points between those depths are on the positive side of both.
    frustum[kNearPlane].d = -Dot(frustum[kNearPlane].normal, cull.position) - cascade.nearDistance;
    frustum[kFarPlane].d = -Dot(frustum[kFarPlane].normal, cull.position) + cascade.farDistance;
    // The sides need no second test, because StartOneLight has already culled against them for the
    // whole view. The first cascade's near plane and the last one's far plane are left out too, so
    // what remains are the borders between cascades and their silhouette edges with the sides.
    const bool skip[6] = {true, true, true, true, first, last};
    // Moves the corners of a perspective view from the clip planes to the cascade's own: a near
    // distance of 20 with a near clip of 0.5 gives 40. A clip distance of zero cannot be scaled,
    // so the corners then stay in place.
    const float nearFactor = cull.nearClip > 0.0f ? cascade.nearDistance / cull.nearClip : 1.0f;
    const float farFactor = cull.farClip > 0.0f ? cascade.farDistance / cull.farClip : 1.0f;
    return CalculateShadowCasterCullingPlanes(cull.orthographic, frustum, cull.clipToWorld, cull.position,
                                              kLightDirectional, lightDirection, out, skip, nearFactor, farFactor);
}

// Treats casters and cascades as spheres and tests the path of each caster's shadow against the
// cascades. This is done in light space, where the light runs along z, so x and y alone tell how
// far the path passes from a cascade's centre. A cascade that is not valid never gets a bit.
void SetStableFitCascadeMasks(dynamic_array<ShadowCasterEntry>& casters, const ShadowCascadeInfo* cascades,
                              int cascadeCount, const Vector4f* splitSpheres, const Matrix4x4f& worldToLight,
                              const Vector3f& lightDirection, const ShadowCullData& cull)
{
    Vector3f centres[kMaxShadowCascades];
    float radii[kMaxShadowCascades];
    for (int k = 0; k < cascadeCount; ++k)
    {
        centres[k] = worldToLight.MultiplyPoint3(Vector3f(splitSpheres[k].x, splitSpheres[k].y, splitSpheres[k].z));
        radii[k] = cascades[k].valid && cascades[k].sphereRadius > 0.0f ? cascades[k].sphereRadius : 0.0f;
    }
    for (ShadowCasterEntry& e : casters)
    {
        const Vector3f c = e.bounds->GetCenter();
        const float r = Magnitude(e.bounds->GetExtent());
        // From c to end is the stretch of the shadow that can still lie in the view. Where no
        // plane faces the light direction, t is 0 and end is the caster's own centre.
        const float t = CasterExtrusion(c, lightDirection, cull.cullingPlanes, r);
        const Vector3f end = c + lightDirection * t;
        const Vector3f lc = worldToLight.MultiplyPoint3(c);
        int32_t mask = 0;
        for (int k = 0; k < cascadeCount; ++k)
        {
            if (!cascades[k].valid)
                continue;
            const float R = radii[k];
            const float dx = lc.x - centres[k].x, dy = lc.y - centres[k].y;
            const float reach = (r + R) * (r + R);
            const float disc = dx * dx + dy * dy;
            // With r = 1, R = 4 and a sideways offset of 3, reach is 25 and disc 9, so the caster
            // may lie up to 4 past the cascade's centre and still touch it. Beyond that its shadow
            // runs away from the sphere, while a caster nearer to the light passes however far off
            // it is. Testing disc first also keeps the root from a negative value.
            if (disc > reach || lc.z > centres[k].z + std::sqrt(reach - disc))
                continue;
            mask |= 1 << k;
            const Vector3f sphere(splitSpheres[k].x, splitSpheres[k].y, splitSpheres[k].z);
            const float r2 = r * r;
            // When both ends of the path count as inside this sphere, the cascade takes the whole
            // shadow and the later ones need not draw the caster. With R = 10 and r = 3, both ends
            // have to be closer than about 9.5 to the centre. This relies on the cascades being
            // visited from near to far.
            if (R * R > r2 + SqrMagnitude(c - sphere) && R * R > r2 + SqrMagnitude(end - sphere))
                break;
        }
        e.passMask = mask;
    }
}
} // namespace
