// Where a camera draws inside its target and how points move between
// screen, viewport, camera and world space.

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraTargets.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

// Rounds the edges, not the size, so rectangles that touch before rounding still touch after: x
// 0.4 with width 10.2 ends at 10.6 and becomes 0 to 11, and a neighbour starting at 10.6 starts at
// 11.
RectInt RectfToRectInt(const Rectf& r)
{
    RectInt out;
    out.x = static_cast<int>(std::floor(r.x + 0.5f));
    out.y = static_cast<int>(std::floor(r.y + 0.5f));
    out.width = static_cast<int>(r.x + r.width + 0.5f) - out.x;
    out.height = static_cast<int>(r.y + r.height + 0.5f) - out.y;
    return out;
}

// A rectangle wholly outside the bounds comes back with width or height 0, never negative.
Rectf ClampRectToRect(const Rectf& rect, const Rectf& bounds)
{
    Rectf out;
    out.x = std::max(rect.x, bounds.x);
    out.y = std::max(rect.y, bounds.y);
    out.width = std::max(0.0f, std::min(rect.GetXMax(), bounds.GetXMax()) - out.x);
    out.height = std::max(0.0f, std::min(rect.GetYMax(), bounds.GetYMax()) - out.y);
    return out;
}

namespace
{
// A last row of 0, 0, 0, 1 leaves w at 1. The inverse of such a matrix has the same row, which
// lets CameraUnProject test clipToWorld.
bool IsOrthographicMatrix(const Matrix4x4f& m)
{
    return m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f;
}

Vector3f ForwardOf(const Matrix4x4f& viewToWorld)
{
    return -viewToWorld.GetAxisZ();
}
}

// Gives x and y in pixels and z as the distance along the camera's forward axis in world units,
// the form CameraUnProject takes back. With a rectangle at x 100 and width 800, a clip x / w of 0
// lands at 500. Points behind the camera also return true, with a negative z.
bool CameraProject(const Vector3f& p, const Matrix4x4f& viewToWorld, const Matrix4x4f& worldToClip, const RectInt& rect,
                   Vector3f& out)
{
    const Vector4f c = worldToClip.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    if (std::fabs(c.w) <= 1e-7f)
    {
        out = Vector3f(0, 0, 0);
        return false;
    }
    const Vector3f position = viewToWorld.GetPosition();
    out.x = rect.x + (c.x / c.w + 1.0f) * rect.width * 0.5f;
    out.y = rect.y + (c.y / c.w + 1.0f) * rect.height * 0.5f;
    out.z = Dot(p - position, ForwardOf(viewToWorld));
    return true;
}

bool CameraUnProject(const Vector3f& s, const Matrix4x4f& viewToWorld, const Matrix4x4f& clipToWorld, const RectInt& rect,
                     Vector3f& out)
{
    out = Vector3f(0, 0, 0);
    // An empty rectangle has no screen space to unproject from.
    if (rect.width <= 0 || rect.height <= 0)
        return false;
    const float ndcX = 2.0f * (s.x - rect.x) / rect.width - 1.0f;
    const float ndcY = 2.0f * (s.y - rect.y) / rect.height - 1.0f;
    Vector4f q = clipToWorld.MultiplyVector4(Vector4f(ndcX, ndcY, 0.95f, 1.0f));
    if (std::fabs(q.w) <= 1e-7f)
        return false;
    const Vector3f point(q.x / q.w, q.y / q.w, q.z / q.w);
    const Vector3f position = viewToWorld.GetPosition();
    const Vector3f forward = ForwardOf(viewToWorld);
    const Vector3f d = point - position;
    const float depth = Dot(d, forward);
    if (std::fabs(depth) < 1e-6f)
        return false;
    // The fixed clip depth just picks one point on the pixel's line. In perspective that line runs
    // through the camera position, so scaling d reaches the wanted distance: depth 20 and s.z 40
    // give a factor of 2. Orthographic lines run parallel to forward, so the point is shifted
    // along it instead.
    if (IsOrthographicMatrix(clipToWorld))
        out = point + forward * (s.z - depth);
    else
        out = position + d * (s.z / depth);
    return true;
}

// Takes the first source that answers: target texture, first colour surface, screen. A texture id
// that the hook cannot size falls through to the next ones.
void Camera::GetTargetSize(bool scaled, float& width, float& height) const
{
    if (m_TargetTexture.instanceID != 0 && GetCameraTargetHooks().getTextureSize)
    {
        int w = 0, h = 0;
        if (GetCameraTargetHooks().getTextureSize(m_TargetTexture.instanceID, scaled, w, h))
        {
            width = static_cast<float>(w);
            height = static_cast<float>(h);
            return;
        }
    }
    // The back buffer's own record counts only where it was set explicitly:
    // a camera sent back to the screen follows the screen's size.
    const RenderSurfaceBase* surface = m_TargetColorSurfaces[0];
    if (surface != nullptr && (!surface->isBackBuffer || m_ExplicitTargetBuffers))
    {
        width = static_cast<float>(surface->width);
        height = static_cast<float>(surface->height);
        if (scaled && !surface->isBackBuffer && (surface->flags & kSurfaceCreateDynamicScale) &&
            GetScaledRenderSurfaceRegistryIfExists() != nullptr)
        {
            const ScaledRenderSurfaceRegistry& scales = *GetScaledRenderSurfaceRegistryIfExists();
            // Rounded up to whole pixels: 1001 at a scale of 0.5 gives 501.
            width = std::ceil(width * scales.GetWidthScale());
            height = std::ceil(height * scales.GetHeightScale());
        }
        return;
    }
    ScreenManagerIPhone& screen = GetScreenManager();
    width = static_cast<float>(screen.GetWidth());
    height = static_cast<float>(screen.GetHeight());
}

// Clamped to the target, so a viewport of x 0.5 and width 1 on a target 800 wide covers 400 to
// 800, not 400 to 1200.
Rectf Camera::GetScreenViewportRect(bool scaled) const
{
    float w, h;
    GetTargetSize(scaled, w, h);
    const Rectf& v = m_NormalizedViewPortRect;
    return ClampRectToRect(Rectf(w * v.x, h * v.y, w * v.width, h * v.height), Rectf(0, 0, w, h));
}

RectInt Camera::GetPixelRect(bool scaled) const
{
    return RectfToRectInt(GetScreenViewportRect(scaled));
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* ok) const
{
    Vector3f out;
    const bool done = CameraProject(p, GetViewToWorldMatrix(), GetWorldToClipMatrix(), GetPixelRect(true), out);
    if (ok)
        *ok = done;
    return out;
}

// Fails when the matrix has no inverse or the unprojection gives up. The caller then gets the
// origin and a logged error; ok tells this from a real point at the origin.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& s, bool* ok) const
{
    const RectInt rect = GetPixelRect(true);
    Matrix4x4f clipToWorld;
    Vector3f out(0, 0, 0);
    bool done = InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld) &&
                CameraUnProject(s, GetViewToWorldMatrix(), clipToWorld, rect, out);
    if (!done)
    {
        ErrorString(FormatString("Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", s.x,
                                 s.y, s.z, rect.x, rect.y, rect.width, rect.height)
                        .c_str());
        out = Vector3f(0, 0, 0);
    }
    if (ok)
        *ok = done;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(p));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& s) const
{
    const Rectf r = GetScreenViewportRect(true);
    // An empty rectangle maps nothing; the same failure value as the
    // unprojection instead of infinities.
    if (r.width <= 0.0f || r.height <= 0.0f)
        return Vector3f(0, 0, 0);
    return Vector3f((s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z);
}

// v.z is passed on unchanged: it is a distance from the camera in world units, not a 0..1 depth.
Vector3f Camera::ViewportToWorldPoint(const Vector3f& v) const
{
    const Rectf r = GetScreenViewportRect(true);
    return ScreenToWorldPoint(Vector3f(r.x + v.x * r.width, r.y + v.y * r.height, v.z));
}

Ray Camera::ScreenPointToRay(const Vector3f& s) const
{
    const RectInt rect = GetPixelRect(true);
    const Matrix4x4f viewToWorld = GetViewToWorldMatrix();
    Matrix4x4f clipToWorld;
    const bool inverted = InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    Vector3f p0, p1;
    if (inverted && CameraUnProject(Vector3f(s.x, s.y, m_NearClip), viewToWorld, clipToWorld, rect, p0))
    {
        // Orthographic rays are parallel, so one unprojected point is enough; perspective ones
        // need a second, deeper point to give the direction.
        if (m_Orthographic)
            return Ray(p0, NormalizeSafe(ForwardOf(viewToWorld)));
        if (CameraUnProject(Vector3f(s.x, s.y, m_NearClip + 1000.0f), viewToWorld, clipToWorld, rect, p1))
            return Ray(p0, NormalizeSafe(p1 - p0));
    }
    // An empty rectangle at the origin gets the fallback ray without an error.
    if (rect.x > 0 || rect.y > 0 || rect.width > 0 || rect.height >= 1)
        ErrorString(FormatString("Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", s.x, s.y,
                                 rect.x, rect.y, rect.width, rect.height)
                        .c_str());
    return Ray(GetPosition(), Vector3f(0, 0, 1));
}

Vector3f Camera::ViewportToViewPoint(const Vector3f& v) const
{
    Matrix4x4f inverse;
    // With no usable inverse the answer is the point on the view axis at the asked depth.
    if (!InvertMatrix4x4Full(GetProjectionMatrix(), inverse))
        return Vector3f(0, 0, v.z);
    const Vector4f clip(2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f, 2.0f * (v.z - m_NearClip) / m_FarClip - 1.0f, 1.0f);
    const Vector4f q = inverse.MultiplyVector4(clip);
    if (std::fabs(q.w) <= 1e-7f)
        return Vector3f(0, 0, v.z);
    return Vector3f(q.x / q.w, q.y / q.w, v.z);
}

// Corners run (x, y), (x, y max), (x max, y max), (x max, y), in view space with z turned positive
// forward. Eye 2 takes the camera's own projection, 1 the second stereo matrix and any other value
// the first.
void Camera::GetFrustumCornersAtDistance(const Rectf& viewport, int eye, float distance, Vector3f corners[4]) const
{
    const Matrix4x4f& projection = eye == 2 ? GetProjectionMatrix() : m_StereoProjectionMatrices[eye == 1 ? 1 : 0];
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(projection, inverse))
        inverse.SetIdentity();
    const float xs[4] = {viewport.x, viewport.x, viewport.x + viewport.width, viewport.x + viewport.width};
    const float ys[4] = {viewport.y, viewport.y + viewport.height, viewport.y + viewport.height, viewport.y};
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f q = inverse.MultiplyVector4(Vector4f(xs[i] * 2.0f - 1.0f, ys[i] * 2.0f - 1.0f, 0.95f, 1.0f));
        if (std::fabs(q.w) <= 1e-7f)
        {
            corners[i] = Vector3f(0, 0, 0);
            continue;
        }
        Vector3f c(q.x / q.w, q.y / q.w, -q.z / q.w);
        // Moves the corner along its line through the camera to the distance: z 20 and distance 10
        // halve x and y. A z of 0 cannot be scaled and stays.
        if (c.z != 0.0f)
            c *= distance / c.z;
        corners[i] = c;
    }
}

// Measures between the lower left and lower right viewport corners at the far clip distance; if
// neither can be unprojected, both are the origin and the width is 0.
float Camera::GetFarPlaneWorldWidth() const
{
    const Rectf r = GetScreenViewportRect(true);
    const Vector3f a = ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip));
    return Magnitude(b - a);
}
