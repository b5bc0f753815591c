#pragma once
// Overlap, containment, culling and ray tests on plain values. Results are
// booleans or values written through out-parameters; a false result leaves
// the outputs unchanged unless stated.

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector2.h"

class Matrix4x4f;

// Strict: boxes touching face to face do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
// Refines a world-space sphere test on the local box of a transformed
// object. scaleClass: 0 no scale, 1 uniform, bit 1 set: non-uniform.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& m, int scaleClass, const Sphere& worldSphere);
// False when the box lies wholly on the negative side of one plane.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);
// Writes ceil(count / 4) blocks (the last padded with the last plane) and
// answers count rounded up to a multiple of 4.
int TransposePlanes4(const Plane* planes, int count, PlaneBlock4* outBlocks);
bool IntersectAABBPlaneBlocks(const AABB& box, const PlaneBlock4* blocks, int paddedCount);
bool IntersectSpherePlaneBlocks(const Sphere& sphere, const PlaneBlock4* blocks, int paddedCount);
float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count);

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outEnter, float* outExit);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outEnter);
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT);
bool IntersectRayPlaneFrontFace(const Ray& ray, const Plane& plane, float* outT);
float FindNearestPlaneHit(const Ray& ray, const Plane* planes, int count, int* outIndex);
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* outPoint);
// Segment a–b against the infinite line through c and d.
bool IntersectSegmentLine2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f* outPoint);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);
