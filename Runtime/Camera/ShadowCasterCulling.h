#pragma once
// The planes that bound the space from which a renderer can throw a shadow
// of a light into a camera's view: the frustum planes the light leaves the
// view through, and planes through the frustum's silhouette edges and the
// light.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

enum { kMaxShadowCasterCullingPlanes = 10 };

// frustum: left, right, bottom, top, near, far. lightVector: the light's
// direction (directional lights) or position (others). skip: per-plane
// flags (null: none). Answers the plane count.
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                       const Vector3f& cameraPosition, int lightType, const Vector3f& lightVector,
                                       Plane out[kMaxShadowCasterCullingPlanes], const bool* skip, float nearFactor,
                                       float farFactor);

// How far a caster of radius r at centre reaches along the direction before
// it leaves the planes (0 when no plane faces it).
float CasterExtrusion(const Vector3f& centre, const Vector3f& direction, const Plane planes[6], float r);
