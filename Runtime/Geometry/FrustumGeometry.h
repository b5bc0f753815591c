#pragma once
// Geometry that lighting and shadows run a few times per light or camera:
// frustum corners and slices, their bounding spheres, spot-light pyramids,
// convex polygon clipping, the screen rectangle of a light volume and the
// shadow-caster hull points. Fixed working storage; nothing is allocated
// except by appending to the caller's point array.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"

class Matrix4x4f;

// Corners 0-3 on the near plane, 4-7 on the far plane, each quad
// counter-clockwise from bottom left in clip space.
void CalculateFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f outCorners[8]);
void CalculateFrustumSliceCorners(const Vector3f inCorners[8], Vector3f outCorners[8], float nearFraction, float farFraction);
// Sutherland–Hodgman clip keeping the positive side; every crossing point
// is also appended to the cap list. False when nothing survives. Polygons
// have at most 255 vertices; the cap list stops growing at 255.
bool ClipPolygonByPlane(uint8_t vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outCount, Vector3f* outVertices,
                        uint8_t& capCount, Vector3f* capVertices);
void CalculatePolyhedronScreenRect(const Vector3f* vertices, const uint8_t* polygonCounts, int polygonCount, const Plane& clipPlane,
                                   const Matrix4x4f& viewProjection, MinMaxAABB& inOutRect);
void CalculateShadowCasterHullPoints(const Vector3f sliceCorners[8], const Vector3f& lightDirection, const MinMaxAABB& sceneBounds,
                                     dynamic_array<Vector3f>& outPoints);
void CalculateFrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);
void CalculateCircumsphere(const Vector3f points[4], Vector3f& outCenter, float& outRadius);
void CalculateSpotLightPyramid(const Matrix4x4f& lightToWorld, Vector3f outPoints[5], float range, float cotangent);
