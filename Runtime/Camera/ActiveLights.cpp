/*
 * Builds the light records for one camera from shared light data, including screen rectangles,
 * clip-plane crossings and whether shadows are possible. The directional fill appends its records
 * straight to the list, while the local fill writes one record supplied by the caller. Both start
 * from CopyCommonFields, which takes a reference on the light data, and Clear gives the references
 * of the listed records back. Copying a record as a plain struct takes no reference, so a copy
 * meant for a second list has to go through AppendCopy.
 */
#include "Runtime/Camera/ActiveLights.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Geometry/Intersection.h"

void ActiveLights::Clear()
{
    // The records own the references, so the releases must come before the records are dropped.
    // The destructor calls this too; after an explicit Clear the list is empty and nothing is
    // released twice.
    for (ActiveLight& light : lights)
        if (light.lightData)
            light.lightData->Release();
    lights.clear();
    hasMainLight = false;
    numDirLights = numVisibleSpotLights = numVisiblePointLights = 0;
    numOffScreenSpotLights = numOffScreenPointLights = 0;
    anyShadowedDirectional = dirShadowmask = visibleShadowmask = false;
}

void ActiveLights::AppendCopy(const ActiveLight& light)
{
    if (light.lightData)
        light.lightData->AddRef();
    lights.push_back(light);
}

namespace
{
void CopyCommonFields(const SharedLightData& data, ActiveLight& out)
{
    // The filled record owns this reference. The callers have just reset out without releasing
    // anything, so out must not own a reference when it is passed in.
    data.AddRef();
    out.lightData = &data;
    const LightBakingOutput& b = data.m_BakingOutput;
    out.probeOcclusionLightIndex = b.probeOcclusionLightIndex;
    out.occlusionMaskChannel = b.occlusionMaskChannel;
    out.lightmapBakeType = b.lightmapBakeMode.lightmapBakeType;
    out.mixedLightingMode = b.lightmapBakeMode.mixedLightingMode;
    out.isBaked = b.isBaked;
    out.bakeState = GetLightBakeState(data);
    out.cullingMask = data.m_CullingMask;
    out.hasCookie = data.m_HasCookie;
    out.cookieBinding = data.m_CookieBinding;
    out.renderMode = data.m_RenderMode;
    out.type = data.m_Type;
    out.luminance = data.GetLuminance();
    out.shadowIndex = -1;
}

void SetRect(float r[4], float x, float y, float w, float h)
{
    r[0] = x, r[1] = y, r[2] = w, r[3] = h;
}

// The apex and the four far corners of a spot light's pyramid.
void SpotPyramid(const SharedLightData& data, Vector3f out[5])
{
    const Matrix4x4f& m = data.m_LightToWorld;
    const Vector3f position = m.GetPosition();
    const Vector3f forward = m.GetAxisZ();
    const Vector3f right = m.GetAxisX();
    const Vector3f up = m.GetAxisY();
    const float range = data.GetEffectiveRange();
    // Half the side of the square base at full range: with range 10 and cotangent 2, t is 5 and
    // the base is 10 by 10. The corners run around the square in order, so neighbours can be
    // joined into side faces.
    const float t = range / data.m_SpotCotangent;
    const Vector3f centre = position + forward * range;
    out[0] = position;
    out[1] = centre - right * t - up * t;
    out[2] = centre + right * t - up * t;
    out[3] = centre + right * t + up * t;
    out[4] = centre - right * t + up * t;
}

// Keeps the part of a convex polygon on the plane's positive side.
int ClipPolygon(const Vector3f* in, int count, const Plane& plane, Vector3f* out)
{
    // Walks the edges in order, so the result is again a convex polygon. One plane adds at most
    // one corner: a quad gives up to 5 points, and out needs room for count + 1. With all corners
    // behind the plane the result is 0.
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % count];
        const float da = plane.GetDistanceToPoint(a);
        const float db = plane.GetDistanceToPoint(b);
        if (da >= 0.0f)
            out[n++] = a;
        if ((da >= 0.0f) != (db >= 0.0f))
        {
            // One distance is negative and the other is not, so the divisor cannot be zero. With
            // da = 3 and db = -1, t is 0.75 and the new corner lies three quarters of the way to
            // b.
            const float t = da / (da - db);
            out[n++] = a + (b - a) * t;
        }
    }
    return n;
}
}

void FillDirectionalActiveLight(const SharedLightData& data, ActiveLight& out)
{
    out = ActiveLight();
    CopyCommonFields(data, out);
    out.castsShadows = true;
    out.inView = true;
    const float inf = std::numeric_limits<float>::infinity();
    // A directional light reaches everywhere, so it gets infinite extents and the full screen for
    // both eyes.
    out.bounds = AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf));
    SetRect(out.screenRects[0], 0, 0, 1, 1);
    SetRect(out.screenRects[1], 0, 0, 1, 1);
    // Bound as the cookie is now: the binding the light keeps was made when
    // the cookie was set, and the texture may have been re-made or
    // destroyed since.
    FillTextureBindingInfo(out.cookieBinding, PPtr<Texture>(data.m_Cookie).Dereference(), true);
    out.offScreen = false;
    out.fade = 1.0f;
}

void FillDirectionalActiveLights(const SharedLightData* const* candidates, int count, ActiveLights& out)
{
    const int main = FindMainLightIndex(candidates, count);
    int appended = 0;
    auto append = [&](const SharedLightData& d) {
        out.lights.push_back(ActiveLight());
        FillDirectionalActiveLight(d, out.lights.back());
        ++appended;
    };
    if (main >= 0)
    {
        // GetMainLight returns lights[0], so the main light is appended first and the list must be
        // empty on entry. With three candidates and main = 1 the order is 1, 0, 2. A negative
        // index keeps the candidate order and sets no main light.
        append(*candidates[main]);
        out.hasMainLight = true;
    }
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& d = *candidates[i];
        // The flags take in the main light as well; the skip further down concerns the append
        // alone.
        if (d.HasShadows())
            out.anyShadowedDirectional = true;
        const LightmapBakeMode& m = d.m_BakingOutput.lightmapBakeMode;
        if (m.lightmapBakeType == kLightmapBakeMixed && m.mixedLightingMode == 2)
            out.dirShadowmask = true;
        if (i != main)
            append(d);
    }
    out.numDirLights = appended;
}

bool ComputeLightScreenRect(const SharedLightData& data, const Matrix4x4f& worldToClip, const Plane& nearPlane,
                            float out[4])
{
    SetRect(out, 0, 0, 0, 0);
    Vector3f faces[6][4];
    int faceCount = 0;
    int faceSizes[6] = {4, 4, 4, 4, 4, 4};
    if (data.m_Type == kLightPoint)
    {
        const Vector3f c = data.GetPosition();
        const float r = data.GetEffectiveRange();
        Vector3f v[8];
        // Bits 0, 1 and 2 of the index choose the sign on x, y and z, so corner 5 is (+r, -r, +r).
        // The quads below go around each face; a crossed order would break the edge walk in
        // ClipPolygon.
        for (int i = 0; i < 8; ++i)
            v[i] = c + Vector3f((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
        const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (int f = 0; f < 6; ++f)
            for (int k = 0; k < 4; ++k)
                faces[f][k] = v[quads[f][k]];
        faceCount = 6;
    }
    else if (data.m_Type == kLightSpot)
    {
        Vector3f p[5];
        SpotPyramid(data, p);
        for (int s = 0; s < 4; ++s)
        {
            faces[s][0] = p[0];
            faces[s][1] = p[1 + s];
            // The remainder closes the ring: side 3 joins corners 4 and 1.
            faces[s][2] = p[1 + (s + 1) % 4];
            faceSizes[s] = 3;
        }
        for (int k = 0; k < 4; ++k)
            faces[4][k] = p[1 + k];
        faceCount = 5;
    }
    else
        return false;

    // The near plane moved forward a little, in proportion to the light's
    // size, so volumes touching it still project.
    const Plane clipPlane(nearPlane.normal, nearPlane.d - 1e-4f * (data.GetEffectiveRange() + std::fabs(nearPlane.d)));
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
    float x1 = -x0, y1 = -x0;
    bool any = false;
    Vector3f clipped[16];
    for (int f = 0; f < faceCount; ++f)
    {
        // Clipping must come before the divide by w. Under a perspective projection a corner
        // behind the eye has a negative w and would land mirrored on the wrong side of the screen.
        const int n = ClipPolygon(faces[f], faceSizes[f], clipPlane, clipped);
        for (int i = 0; i < n; ++i)
        {
            const Vector3f& p = clipped[i];
            const Matrix4x4f& m = worldToClip;
            const float cx = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
            const float cy = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
            const float cw = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
            if (cw <= 1e-7f)
                continue;
            const float x = cx / cw, y = cy / cw;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
            any = true;
        }
    }
    if (!any)
        return false;
    x0 = std::max(x0, -1.0f), y0 = std::max(y0, -1.0f);
    x1 = std::min(x1, 1.0f), y1 = std::min(y1, 1.0f);
    // Clamping turns the span of a volume beside the screen around: x from 2 to 3 becomes 2 to 1
    // and fails here.
    if (x1 <= x0 || y1 <= y0)
        return false;
    // Maps -1..1 to 0..1 as x, y, width and height. With x0 = -0.5 and x1 = 0.5 the rectangle
    // starts at 0.25 and is 0.5 wide.
    SetRect(out, (x0 + 1.0f) * 0.5f, (y0 + 1.0f) * 0.5f, (x1 - x0) * 0.5f, (y1 - y0) * 0.5f);
    return true;
}

void FillLocalActiveLight(const ShadowCullData& cull, const Sphere& sphere, const float rects[2][4], bool twoEyes,
                          bool visible, float fade, const SharedLightData& data, ActiveLight& out)
{
    out = ActiveLight();
    CopyCommonFields(data, out);
    out.inView = visible;
    out.twoEyes = twoEyes;
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 4; ++k)
            out.screenRects[e][k] = rects ? rects[e][k] : 0.0f;
    out.fade = fade;
    out.boundingSphere = sphere;
    out.position = data.GetPosition();
    out.range = data.GetEffectiveRange();
    out.offScreen = !visible;

    const Vector3f n = cull.viewDir;
    // Dot(n, point) + offset is the point's depth along the view direction, zero at the camera
    // position. The comparisons with the clip and shadow distances rely on viewDir having unit
    // length.
    const float offset = -Dot(n, cull.position);
    const float nearDist = cull.nearClip, farDist = cull.farClip;
    const Vector3f c = sphere.center;
    const float r = sphere.radius;
    const float z = Dot(n, c) + offset;
    float zmin;
    if (data.m_Type == kLightPoint)
    {
        out.bounds = AABB(c, Vector3f(r, r, r));
        // The radius is padded by 1.27 and the clip distance by 0.1 percent, so borderline lights
        // count as crossing. With radius 10, depth 12.9 and near 0.3 the test reads 0.2 <= 0.3003,
        // true although the sphere itself starts at 2.9.
        out.intersectsNear = z - 1.27f * r <= nearDist * 1.001f;
        out.intersectsFar = z + 1.27f * r >= farDist * 0.999f;
        zmin = z - r;
    }
    else
    {
        Vector3f p[5];
        SpotPyramid(data, p);
        MinMaxAABB box;
        float zlo = std::numeric_limits<float>::infinity(), zhi = -zlo;
        for (const Vector3f& q : p)
        {
            box.Encapsulate(q);
            const float d = Dot(n, q) + offset;
            zlo = std::min(zlo, d), zhi = std::max(zhi, d);
        }
        out.bounds = AABB(box);
        out.intersectsNear = zlo <= nearDist * 1.001f;
        out.intersectsFar = zhi >= farDist * 0.999f;
        // The nearest pyramid corner and the near side of the sphere are both lower limits on the
        // light's depth, so the larger one is tighter. If even that lies beyond the far plane,
        // inView is withdrawn although the caller passed visible.
        zmin = std::max(zlo, z - r);
        if (zmin > farDist)
        {
            out.inView = false;
            for (int e = 0; e < 2; ++e)
                SetRect(out.screenRects[e], 0, 0, 0, 0);
        }
    }

    // This says only whether the light is in view and near enough for shadows; whether it has them
    // turned on is answered by HasShadows. A shadow distance at or before the near plane rules
    // them out. It must follow the far-plane check, which can still change inView.
    out.castsShadows = false;
    const bool shadowsPossible = cull.shadowDistance > nearDist;
    if (zmin < cull.shadowDistance && shadowsPossible)
    {
        out.castsShadows = out.inView;
        if (out.castsShadows && cull.useSphereCulling)
        {
            const float distance = Magnitude(c - cull.shadowCullCenter);
            // The sphere test comes first and spares the box test when it fails. With r = 5 and
            // shadowCullRadius = 20, a centre more than 25 away loses its shadows, but the light
            // stays in view.
            if (distance > r + cull.shadowCullRadius || !IntersectAABBPlanes(out.bounds, cull.cullingPlanes, 6))
                out.castsShadows = false;
        }
    }
}
