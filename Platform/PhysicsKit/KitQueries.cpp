// Scene and geometry queries. Candidates come from the scene's query tree
// (one leaf per query shape), each is tested alone against its geometry.
// Nothing here writes shared state, so queries may run on many threads at
// once while the scene does not change.

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
// Gathers the shapes whose boxes a query may meet, puts them in a repeatable order and tests them
// one by one with Bullet's ray, convex cast and closest-point code. A scene query checks its
// arguments, refreshes the tree, collects leaves, and then for each shape runs the prefilter, the
// exact test and the postfilter. Ray and sweep hits go through a sorter that keeps the nearest
// block and the touches up to it; overlaps have no distance and fill the buffer directly. The
// geometry functions also work without a scene, building solver shapes for the call and deleting
// them before they return.
struct LeafCollector : btDbvt::ICollide
{
    KitVector<KitShape*> shapes;
    void Process(const btDbvtNode* leaf) override { shapes.push_back(static_cast<KitShape*>(leaf->data)); }
    // Into the shapes' query order, so that the first of equal-distance hits,
    // the touch lists and any-hit answers repeat from run to run.
    void Order()
    {
        // The serial settles equal query orders: (order 2, serial 7), (1, 9), (2, 3) become (1,
        // 9), (2, 3), (2, 7).
        std::sort(shapes.begin(), shapes.end(), [](const KitShape* a, const KitShape* b) {
            return a->queryOrder != b->queryOrder ? a->queryOrder < b->queryOrder : a->serial < b->serial;
        });
    }
};

// Adds the triangle index to Bullet's closest-hit record. Bullet reports a hit only when it is no
// farther than the closest so far, so the index written last belongs to the hit that is kept.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback
{
    RayCallback(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Shapes that are not made of triangles may come without local shape info; -1 then also
        // clears an index left by an earlier hit.
        triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

// The sweep's counterpart of RayCallback, with the same rule that the last index written goes with
// the closest hit.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback
{
    SweepCallback(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

// The longest cast the solver's fractions resolve: a longer one (an
// "infinite" distance) is cut to it rather than missing what it should hit.
const float kLongestCast = 1e15f;

// The answer decides whether a solver shape is cast to btConvexShape or walked as a
// btConcaveShape, so a type listed here must have a convex solver shape.
bool IsConvex(const KitGeometry& g)
{
    return g.type == kGeometrySphere || g.type == kGeometryBox || g.type == kGeometryCapsule || g.type == kGeometryConvexMesh;
}

bool ValidDirection(const KitVec3& d)
{
    if (!IsFinite(d))
        return false;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return std::fabs(len - 1.0f) < 1e-3f;
}

// Closest distance between two convex shapes (negative when they overlap),
// the point on the first and the normal from the second to the first.
float ConvexDistance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb,
                     btVector3* pointOnA, btVector3* normalOnB = nullptr, bool* found = nullptr)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector detector(&a, &b, &simplex, &penetration);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    // Without a result the function returns -1, which looks like an overlap to a caller that reads
    // only the sign. A caller that needs a true depth must ask for this flag.
    if (found)
        *found = output.m_hasResult;
    if (!output.m_hasResult)
        return -1.0f;
    // The collector holds the point on the second shape, and the normal leads from there to the
    // first. With that point at x = 1, a normal of +x and a distance of 2, the point on the first
    // is x = 3; a distance of -0.5 gives x = 0.5.
    if (pointOnA)
        *pointOnA = output.m_pointInWorld + output.m_normalOnBInWorld * output.m_distance;
    if (normalOnB)
        *normalOnB = output.m_normalOnBInWorld;
    return output.m_distance;
}

// Calls the visitor with each triangle of a mesh geometry near the box.
template<class Visitor>
void ForTriangles(const btCollisionShape& mesh, const btTransform& meshPose, const btVector3& worldMin,
                  const btVector3& worldMax, Visitor& visitor)
{
    struct Callback : btTriangleCallback
    {
        // Held by pointer, so what the visitor records is still there for the caller after the
        // walk.
        Visitor* visitor;
        const btTransform* pose;
        // Bullet hands out vertices in the mesh's frame; the visitor receives them in world space
        // and can test them under an identity pose.
        void processTriangle(btVector3* triangle, int, int index) override
        {
            (*visitor)((*pose)(triangle[0]), (*pose)(triangle[1]), (*pose)(triangle[2]), index);
        }
    } callback;
    callback.visitor = &visitor;
    callback.pose = &meshPose;
    // The box in the mesh's frame.
    const btTransform inverse = meshPose.inverse();
    // Starts inside out, so that the first corner sets both ends.
    btVector3 localMin(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), localMax = -localMin;
    // The bits of i choose the corner: 5 is binary 101 and takes the largest x, the smallest y and
    // the largest z. All eight are needed, because under a rotation any of them can become an
    // extreme in the mesh's frame.
    for (int i = 0; i < 8; ++i)
    {
        const btVector3 corner(i & 1 ? worldMax.x() : worldMin.x(), i & 2 ? worldMax.y() : worldMin.y(),
                               i & 4 ? worldMax.z() : worldMin.z());
        const btVector3 local = inverse(corner);
        localMin.setMin(local);
        localMax.setMax(local);
    }
    // The box only narrows the walk. A triangle that is passed on need not touch the cast or
    // probe, so the visitors do the exact test.
    static_cast<const btConcaveShape&>(mesh).processAllTriangles(&callback, localMin, localMax);
}
}

namespace
{
// How deep a convex cast geometry that starts inside the target lies in it:
// the negative distance and the direction that moves the cast geometry out
// (from the target towards it). For a mesh, the deepest of its triangles
// near the cast. False when no penetration is found.
bool StartPenetration(const KitGeometry& castGeometry, const KitPose& castPose, const KitGeometry& target, const KitPose& targetPose,
                      float& distance, KitVec3& normal)
{
    // Expects a convex cast geometry, which KitGeometrySweep has checked before it calls. Both
    // shapes belong to this function and are deleted below on every path, where a null one does no
    // harm.
    btCollisionShape* cast = CreateSolverShape(castGeometry);
    btCollisionShape* other = CreateSolverShape(target);
    bool penetrating = false;
    btVector3 deepestNormal(0, 0, 0);
    btScalar deepest = 0;
    if (cast && other)
    {
        const btTransform ta = ToBt(castPose), tb = ToBt(targetPose);
        const btConvexShape& convex = *static_cast<btConvexShape*>(cast);
        auto consider = [&](const btConvexShape& shape, const btTransform& pose) {
            btVector3 n;
            bool found = false;
            const float d = ConvexDistance(convex, ta, shape, pose, nullptr, &n, &found);
            // The found flag keeps the -1 of a missing result from counting as a depth, and the
            // length test keeps a zero normal from being normalized. Since deepest starts at 0,
            // depths of -0.1, -0.3 and -0.2 leave -0.3.
            if (found && d < 0 && d < deepest && n.length2() > 0)
            {
                deepest = d;
                deepestNormal = n.normalized();
                penetrating = true;
            }
        };
        if (IsConvex(target))
            consider(*static_cast<btConvexShape*>(other), tb);
        else
        {
            btVector3 minimum, maximum;
            // Only triangles near the cast's own box can be penetrated, so the rest of the mesh is
            // not visited.
            cast->getAabb(ta, minimum, maximum);
            struct Visitor
            {
                decltype(consider)* test;
                void operator()(const btVector3& v0, const btVector3& v1, const btVector3& v2, int)
                {
                    // The vertices are already in world space, hence the identity pose. The zero
                    // margin keeps the triangle from being thickened, which would add to the
                    // depth.
                    btTriangleShape triangle(v0, v1, v2);
                    triangle.setMargin(0);
                    (*test)(triangle, btTransform::getIdentity());
                }
            } visitor{&consider};
            ForTriangles(*other, tb, minimum, maximum, visitor);
        }
    }
    delete cast;
    delete other;
    // The outputs are written only on success, so the caller's values survive a false return.
    if (!penetrating)
        return false;
    distance = static_cast<float>(deepest);
    normal = FromBt(deepestNormal);
    return true;
}

// The hit point's barycentric coordinates on a triangle of the mesh
// placed with its scale at the pose.
void TriangleUV(const KitGeometry& geometry, int triangle, const KitPose& pose, KitQueryHit& hit)
{
    const KitTriangleMesh* mesh = geometry.triangleMesh;
    // Triangle 4 uses indices 12 to 14, so the list must hold at least 15. This test also turns
    // away the -1 of a hit without a triangle.
    if (!mesh || triangle < 0 || static_cast<size_t>(triangle) * 3 + 2 >= mesh->indices.size())
        return;
    const btTransform world = ToBt(pose);
    const btQuaternion scaleRotation = ToBt(geometry.meshScaling.rotation);
    const btVector3 scale = ToBt(geometry.meshScaling.scale);
    btVector3 p[3];
    for (int corner = 0; corner < 3; ++corner)
    {
        // Vertices are stored as flat floats, three to a vertex: vertex 7 starts at element 21.
        const size_t index = static_cast<size_t>(mesh->indices[static_cast<size_t>(triangle) * 3 + corner]) * 3;
        if (index + 2 >= mesh->vertices.size())
            return;
        const btVector3 local(mesh->vertices[index], mesh->vertices[index + 1], mesh->vertices[index + 2]);
        // Scaled along the scale's own axes.
        const btVector3 scaled = quatRotate(scaleRotation, quatRotate(scaleRotation.inverse(), local) * scale);
        p[corner] = world * scaled;
    }
    // Solves d = u * e1 + v * e2 through dot products. With corners (0,0,0), (2,0,0), (0,4,0) and
    // a hit at (1,1,0), d11 is 4, d12 is 0, d22 is 16 and the denominator 64; d1 is 2 and d2 is 4,
    // so u = 32 / 64 = 0.5 and v = 16 / 64 = 0.25.
    const btVector3 e1 = p[1] - p[0], e2 = p[2] - p[0], d = ToBt(hit.position) - p[0];
    const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
    const btScalar denominator = d11 * d22 - d12 * d12;
    // A triangle without area has a zero denominator. The negated form also catches NaN, which a
    // plain comparison with zero would let through.
    if (!(std::fabs(denominator) > 0))
        return;
    const btScalar d1 = d.dot(e1), d2 = d.dot(e2);
    hit.u = static_cast<float>((d22 * d1 - d12 * d2) / denominator);
    hit.v = static_cast<float>((d11 * d2 - d12 * d1) / denominator);
}

bool RaycastShape(const KitVec3& origin, const KitVec3& unitDir, btCollisionShape* shape, const KitGeometry& geometry,
                  const KitPose& pose, float maxDistance, uint32_t hitFlags, KitQueryHit& hit)
{
    // Cut before the end point is built, because the same length turns the hit fraction back into
    // a distance: 10 units and a fraction of 0.25 give 2.5.
    maxDistance = std::min(maxDistance, kLongestCast);
    const KitGeometryType type = geometry.type;
    const btVector3 from = ToBt(origin);
    const btVector3 to = from + ToBt(unitDir) * maxDistance;
    // A temporary carrier for the shape and its pose. It does not own the shape, which stays the
    // caller's.
    btCollisionObject object;
    object.setCollisionShape(shape);
    object.setWorldTransform(ToBt(pose));
    RayCallback callback(from, to);
    // Triangles facing away from the ray are skipped unless the caller asks for both sides.
    if (!(hitFlags & kHitMeshBothSides))
        callback.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
                                    &object, shape, object.getWorldTransform(), callback);
    if (!callback.hasHit())
        return false;
    hit.position = FromBt(callback.m_hitPointWorld);
    hit.normal = FromBt(callback.m_hitNormalWorld.normalized());
    hit.distance = callback.m_closestHitFraction * maxDistance;
    // Other types report -1 even when Bullet supplied an index.
    hit.faceIndex = type == kGeometryTriangleMesh ? callback.triangle : -1;
    hit.flags = kHitPosition | kHitNormal | kHitDistance;
    if ((hitFlags & kHitUV) && type == kGeometryTriangleMesh)
    {
        TriangleUV(geometry, callback.triangle, pose, hit);
        hit.flags |= kHitUV;
    }
    return true;
}
}

bool KitGeometryRaycast(const KitVec3& origin, const KitVec3& unitDir, const KitGeometry& geometry, const KitPose& pose,
                        float maxDistance, uint32_t hitFlags, KitQueryHit& hit)
{
    // Builds a shape for this one call, whereas a scene raycast passes the shape's stored solver
    // shape to RaycastShape. A geometry that yields no solver shape counts as a miss.
    btCollisionShape* shape = CreateSolverShape(geometry);
    if (!shape)
        return false;
    const bool found = RaycastShape(origin, unitDir, shape, geometry, pose, maxDistance, hitFlags, hit);
    delete shape;
    return found;
}

bool KitGeometrySweep(const KitVec3& unitDir, float distance, const KitGeometry& geometry0, const KitPose& pose0,
                      const KitGeometry& geometry1, const KitPose& pose1, KitQueryHit& hit, uint32_t hitFlags)
{
    // The solver casts convex shapes only; the target may be of either sort.
    if (!IsConvex(geometry0))
        return false;
    distance = std::min(distance, kLongestCast);
    btCollisionShape* cast = CreateSolverShape(geometry0);
    btCollisionShape* target = CreateSolverShape(geometry1);
    bool found = false;
    if (cast && target)
    {
        const btTransform from = ToBt(pose0);
        btTransform to = from;
        // Only the origin moves. The end keeps the start's rotation, so the geometry does not turn
        // on its way.
        to.setOrigin(from.getOrigin() + ToBt(unitDir) * distance);
        btCollisionObject object;
        object.setCollisionShape(target);
        object.setWorldTransform(ToBt(pose1));
        SweepCallback callback(from.getOrigin(), to.getOrigin());
        btCollisionWorld::objectQuerySingle(static_cast<btConvexShape*>(cast), from, to, &object, target,
                                            object.getWorldTransform(), callback, 0);
        if (callback.hasHit())
        {
            found = true;
            hit.position = FromBt(callback.m_hitPointWorld);
            hit.normal = FromBt(callback.m_hitNormalWorld.normalized());
            hit.distance = callback.m_closestHitFraction * distance;
            hit.faceIndex = geometry1.type == kGeometryTriangleMesh ? callback.triangle : -1;
            hit.flags = kHitPosition | kHitNormal | kHitDistance;
            // A cast that starts inside reports no position of its own.
            if (callback.m_closestHitFraction <= 0)
            {
                // The normal is set against the motion, and the distance to exactly 0, so that
                // this case reads the same as the overlap found without a cast below.
                hit.flags |= kHitStartOverlap;
                hit.distance = 0;
                hit.normal = FromBt(-ToBt(unitDir));
            }
        }
    }
    delete cast;
    delete target;
    // A cast that starts inside reports the initial overlap even when it does
    // not move (the solver's cast finds nothing over no motion).
    if (!found && KitGeometryOverlap(geometry0, pose0, geometry1, pose1))
    {
        found = true;
        // There is no contact point to report here, so the cast's own position takes its place and
        // no face is named.
        hit.position = pose0.p;
        hit.normal = KitVec3{-unitDir.x, -unitDir.y, -unitDir.z};
        hit.distance = 0;
        hit.faceIndex = -1;
        hit.flags = kHitPosition | kHitNormal | kHitDistance | kHitStartOverlap;
    }
    // Asked for, a start inside gives its depth as a negative distance and
    // the way out as the normal.
    float depth = 0;
    KitVec3 out;
    // If no penetration can be measured, the zero distance and the reversed direction set above
    // remain. A measured depth of 0.2 becomes a distance of -0.2, which HitSorter ranks ahead of a
    // hit at 0.
    if (found && (hit.flags & kHitStartOverlap) && (hitFlags & kHitMinimumTranslation) &&
        StartPenetration(geometry0, pose0, geometry1, pose1, depth, out))
    {
        hit.distance = depth;
        hit.normal = out;
    }
    return found;
}

bool KitGeometryOverlap(const KitGeometry& geometry0, const KitPose& pose0, const KitGeometry& geometry1, const KitPose& pose1)
{
    // Pointers let the two sides trade places so that the convex one comes first; overlap is
    // symmetric, so the answer is the same.
    const KitGeometry* a = &geometry0;
    const KitGeometry* b = &geometry1;
    const KitPose* pa = &pose0;
    const KitPose* pb = &pose1;
    if (!IsConvex(*a))
    {
        std::swap(a, b);
        std::swap(pa, pb);
    }
    if (!IsConvex(*a))
        return false; // two meshes never overlap as queries
    btCollisionShape* shapeA = CreateSolverShape(*a);
    btCollisionShape* shapeB = CreateSolverShape(*b);
    bool overlap = false;
    if (shapeA && shapeB)
    {
        const btTransform ta = ToBt(*pa), tb = ToBt(*pb);
        const btConvexShape& convexA = *static_cast<btConvexShape*>(shapeA);
        // Touching at distance 0 counts as an overlap.
        if (IsConvex(*b))
            overlap = ConvexDistance(convexA, ta, *static_cast<btConvexShape*>(shapeB), tb, nullptr) <= 0;
        else
        {
            btVector3 minimum, maximum;
            shapeA->getAabb(ta, minimum, maximum);
            struct Visitor
            {
                const btConvexShape* convex;
                btTransform pose;
                bool overlap = false;
                void operator()(const btVector3& v0, const btVector3& v1, const btVector3& v2, int)
                {
                    // The walk over the triangles cannot be stopped from here, so after the first
                    // overlap the remaining ones are passed over without a solver run.
                    if (overlap)
                        return;
                    btTriangleShape triangle(v0, v1, v2);
                    triangle.setMargin(0);
                    overlap = ConvexDistance(*convex, pose, triangle, btTransform::getIdentity(), nullptr) <= 0;
                }
            } visitor{&convexA, ta};
            ForTriangles(*shapeB, tb, minimum, maximum, visitor);
            overlap = visitor.overlap;
        }
    }
    delete shapeA;
    delete shapeB;
    return overlap;
}

float KitGeometryPointDistance(const KitVec3& point, const KitGeometry& geometry, const KitPose& pose, KitVec3* closest)
{
    // The return value is the squared distance: a point 3 units away gives 9, a point on or inside
    // a convex shape gives 0, and -1 means that no solver shape could be made.
    btCollisionShape* shape = CreateSolverShape(geometry);
    if (!shape)
        return -1.0f;
    const btVector3 p = ToBt(point);
    // A sphere of radius 0 stands for the point, so that the convex distance code can be used
    // unchanged.
    btSphereShape dot(0);
    const btTransform at(btQuaternion::getIdentity(), p);
    float best = BT_LARGE_FLOAT;
    btVector3 bestPoint = p;
    if (IsConvex(geometry))
    {
        // A hull's collision margin lies outside its points: the distance is
        // to the hull itself.
        if (geometry.type == kGeometryConvexMesh)
            shape->setMargin(0);
        btVector3 onShape;
        const float d = ConvexDistance(*static_cast<btConvexShape*>(shape), ToBt(pose), dot, at, &onShape);
        best = d;
        bestPoint = d > 0 ? onShape : p;
    }
    else
    {
        struct Visitor
        {
            btSphereShape* dot;
            btTransform at;
            float best = BT_LARGE_FLOAT;
            btVector3 bestPoint;
            void operator()(const btVector3& v0, const btVector3& v1, const btVector3& v2, int)
            {
                btTriangleShape triangle(v0, v1, v2);
                triangle.setMargin(0);
                btVector3 onTriangle;
                const float d = ConvexDistance(triangle, btTransform::getIdentity(), *dot, at, &onTriangle);
                // Keeps the nearest triangle's point along with its distance. Only the surface
                // counts for a mesh, so a point enclosed by one still gets the distance to the
                // closest triangle.
                if (d < best)
                {
                    best = d;
                    bestPoint = onTriangle;
                }
            }
        } visitor{&dot, at};
        // The box is practically unbounded, because the nearest triangle may lie at any distance.
        // The cost therefore grows with the whole mesh.
        const btVector3 big(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        ForTriangles(*shape, ToBt(pose), -big, big, visitor);
        best = visitor.best;
        bestPoint = visitor.bestPoint;
    }
    delete shape;
    // Distances from overlapping shapes are negative and must not be squared into a positive
    // answer; the point itself is then the closest one.
    if (best <= 0)
    {
        if (closest)
            *closest = point;
        return 0;
    }
    if (closest)
        *closest = FromBt(bestPoint);
    return best * best;
}

// ---------------------------------------------------------------------------
// Scene queries.

namespace
{
// Decides whether the shape takes part and as what (touch or block).
int PreFilter(const KitShape& shape, const KitQueryFilterData& filter, KitQueryFilter* callback, uint32_t& hitFlags)
{
    const KitActor* actor = shape.actor;
    // The tests run from cheap to costly, and the callback is asked last, only about shapes that
    // passed the others.
    if (!actor)
        return kHitNone;
    if (actor->dynamic ? !(filter.flags & kQueryDynamic) : !(filter.flags & kQueryStatic))
        return kHitNone;
    const KitFilterWords& q = filter.data;
    // Four zero words mean no filtering by words, not a filter that nothing passes.
    if ((q.words[0] | q.words[1] | q.words[2] | q.words[3]) != 0)
    {
        const KitFilterWords& s = shape.queryData;
        // One shared bit in the same word is enough: 6 against 4 in word 0 passes, while 6 in word
        // 0 against 4 in word 1 does not.
        if (!((q.words[0] & s.words[0]) | (q.words[1] & s.words[1]) | (q.words[2] & s.words[2]) | (q.words[3] & s.words[3])))
            return kHitNone;
    }
    // The callback's answer replaces the default of a block, and the flags it receives are those
    // used for this shape's exact test.
    if ((filter.flags & kQueryPrefilter) && callback)
        return callback->filterShape(filter.data, shape, *actor, hitFlags);
    return kHitBlock;
}

// Keeps the closest block and the touches before it.
struct HitSorter
{
    KitHitBuffer& buffer;
    bool anyHit;
    bool overflow = false;
    bool stopped = false;

    void Add(const KitQueryHit& hit, int type)
    {
        if (type == kHitBlock)
        {
            // The strict comparison keeps the first of two equally distant blocks, which the
            // collector's order makes repeatable.
            if (!buffer.hasBlockingHit || hit.distance < buffer.blockingHit.distance)
            {
                buffer.blockingHit = hit;
                buffer.hasBlockingHit = true;
            }
            return;
        }
        if (type != kHitTouch)
            return;
        if (stopped)
            return;
        // A full buffer is handed over and then reused. With room for 4, the fifth touch sends the
        // first four out and lands in slot 0.
        if (buffer.touchCount == buffer.touchCapacity && buffer.takeTouches && buffer.touchCapacity > 0)
        {
            if (!buffer.takeTouches(buffer, buffer.userData))
                stopped = true;
            // Emptied even when the receiver asks to stop, so that touches already handed over are
            // not counted again. The touch that set this off is then dropped.
            buffer.touchCount = 0;
            if (stopped)
                return;
        }
        // Without a receiver, touches past the capacity are left out. Those kept are the first in
        // query order, not the nearest.
        if (buffer.touchCount < buffer.touchCapacity)
            buffer.touches[buffer.touchCount++] = hit;
        else
            overflow = true;
    }

    // Touches beyond the block do not count.
    void Finish()
    {
        if (!buffer.hasBlockingHit)
            return;
        // Compacts in place, which works because kept never runs ahead of i. With a block at 5,
        // touches at 3, 7 and 5 become 3 and 5. Batches already handed to takeTouches are beyond
        // its reach.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < buffer.touchCount; ++i)
            if (buffer.touches[i].distance <= buffer.blockingHit.distance)
                buffer.touches[kept++] = buffer.touches[i];
        buffer.touchCount = kept;
    }
};

// Runs before the arguments are checked, so a refused query leaves an empty result rather than an
// earlier one. The capacity and the receiver stay as the caller set them.
void ResetBuffer(KitHitBuffer& hits)
{
    hits.hasBlockingHit = false;
    hits.touchCount = 0;
}

bool Answer(HitSorter& sorter)
{
    sorter.Finish();
    return sorter.buffer.hasBlockingHit || sorter.buffer.touchCount > 0;
}
}

bool KitSceneRaycast(const KitScene& scene, const KitVec3& origin, const KitVec3& unitDir, float distance,
                     KitHitBuffer& hits, uint32_t hitFlags, const KitQueryFilterData& filter,
                     KitQueryFilter* callback)
{
    ResetBuffer(hits);
    // An infinite distance is accepted here and cut to kLongestCast below.
    if (!IsFinite(origin) || !ValidDirection(unitDir) || !(distance >= 0) || std::isnan(distance))
    {
        KIT_ERROR(kKitInvalidParameter, "KitSceneRaycast: the origin must be finite, the direction a unit vector and the distance %g "
                  "at least 0",
                  distance);
        return false;
    }
    if (scene.simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "KitSceneRaycast: refused while the scene is simulating");
        return false;
    }
    // Must come before the tree is read, and after the simulating check has passed.
    SceneRefreshQueryTree(scene);
    const float length = std::min(distance, kLongestCast);
    const btVector3 from = ToBt(origin);
    const btVector3 to = from + ToBt(unitDir) * length;
    LeafCollector collector;
    // Finds leaves whose boxes the segment crosses; RaycastShape then decides on the real
    // geometry.
    btDbvt::rayTest(scene.queryTree.m_root, from, to, collector);
    collector.Order();
    HitSorter sorter{hits, (filter.flags & kQueryAnyHit) != 0};
    for (KitShape* shape : collector.shapes)
    {
        // A fresh copy for each shape, because PreFilter takes the flags by reference and a change
        // made for one shape must not reach the next.
        uint32_t flags = hitFlags;
        const int type = PreFilter(*shape, filter, callback, flags);
        if (type == kHitNone)
            continue;
        KitQueryHit hit;
        if (!RaycastShape(origin, unitDir, shape->btShape, shape->geometry, KitShapeGetGlobalPose(*shape), length, flags, hit))
            continue;
        // Filled in before the postfilter runs, so that the callback sees whose hit it is judging.
        hit.shape = shape;
        hit.actor = shape->actor;
        int finalType = type;
        if ((filter.flags & kQueryPostfilter) && callback)
            finalType = callback->filterHit(filter.data, hit);
        // With touches only, a block is stored as a touch and neither hides nor trims the others.
        sorter.Add(hit, (filter.flags & kQueryTouchesOnly) && finalType == kHitBlock ? kHitTouch : finalType);
        // Any-hit ends at the first block in query order, which need not be the nearest. Touches
        // alone do not end the loop.
        if ((sorter.anyHit && hits.hasBlockingHit) || sorter.stopped)
            break;
    }
    return Answer(sorter);
}

bool KitSceneSweep(const KitScene& scene, const KitGeometry& geometry, const KitPose& pose, const KitVec3& unitDir,
                   float distance, KitHitBuffer& hits, uint32_t hitFlags, const KitQueryFilterData& filter,
                   KitQueryFilter* callback)
{
    ResetBuffer(hits);
    if (!KitGeometryIsValid(geometry) || !IsConvex(geometry) || !IsValidPose(pose) || !ValidDirection(unitDir) ||
        !(distance >= 0))
    {
        KIT_ERROR(kKitInvalidParameter, "KitSceneSweep: the geometry must be a valid convex shape, the pose finite with a unit rotation, "
                  "the direction a unit vector and the distance %g at least 0",
                  distance);
        return false;
    }
    if (scene.simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "KitSceneSweep: refused while the scene is simulating");
        return false;
    }
    SceneRefreshQueryTree(scene);
    const float length = std::min(distance, kLongestCast);
    // Built only to measure the start box; KitGeometrySweep makes its own shape for each
    // candidate.
    btCollisionShape* cast = CreateSolverShape(geometry);
    btVector3 minimum, maximum;
    cast->getAabb(ToBt(pose), minimum, maximum);
    delete cast;
    const btVector3 travel = ToBt(unitDir) * length;
    // The union of the start and end boxes covers the whole path: x from 0 to 1 with a travel of 5
    // gives 0 to 6. A diagonal sweep takes in much empty space, which the exact sweep sorts out.
    btVector3 endMin = minimum + travel, endMax = maximum + travel;
    endMin.setMin(minimum);
    endMax.setMax(maximum);
    LeafCollector collector;
    scene.queryTree.collideTV(scene.queryTree.m_root, btDbvtVolume::FromMM(endMin, endMax), collector);
    collector.Order();
    HitSorter sorter{hits, (filter.flags & kQueryAnyHit) != 0};
    for (KitShape* shape : collector.shapes)
    {
        uint32_t flags = hitFlags;
        const int type = PreFilter(*shape, filter, callback, flags);
        if (type == kHitNone)
            continue;
        KitQueryHit hit;
        // Takes the length already cut above, so the box and the exact test cover the same path.
        if (!KitGeometrySweep(unitDir, length, geometry, pose, shape->geometry, KitShapeGetGlobalPose(*shape), hit, flags))
            continue;
        hit.shape = shape;
        hit.actor = shape->actor;
        int finalType = type;
        if ((filter.flags & kQueryPostfilter) && callback)
            finalType = callback->filterHit(filter.data, hit);
        sorter.Add(hit, (filter.flags & kQueryTouchesOnly) && finalType == kHitBlock ? kHitTouch : finalType);
        if ((sorter.anyHit && hits.hasBlockingHit) || sorter.stopped)
            break;
    }
    return Answer(sorter);
}

bool KitSceneOverlap(const KitScene& scene, const KitGeometry& geometry, const KitPose& pose, KitHitBuffer& hits,
                     const KitQueryFilterData& filter, KitQueryFilter* callback)
{
    ResetBuffer(hits);
    if (!KitGeometryIsValid(geometry) || !IsConvex(geometry) || !IsValidPose(pose))
    {
        KIT_ERROR(kKitInvalidParameter, "KitSceneOverlap: the geometry must be a valid convex shape and the pose finite with a unit rotation");
        return false;
    }
    if (scene.simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "KitSceneOverlap: refused while the scene is simulating");
        return false;
    }
    SceneRefreshQueryTree(scene);
    btCollisionShape* probe = CreateSolverShape(geometry);
    btVector3 minimum, maximum;
    probe->getAabb(ToBt(pose), minimum, maximum);
    delete probe;
    LeafCollector collector;
    scene.queryTree.collideTV(scene.queryTree.m_root, btDbvtVolume::FromMM(minimum, maximum), collector);
    collector.Order();
    for (KitShape* shape : collector.shapes)
    {
        // Needed only to satisfy PreFilter; the overlap test takes no hit flags.
        uint32_t flags = 0;
        const int type = PreFilter(*shape, filter, callback, flags);
        if (type == kHitNone)
            continue;
        if (!KitGeometryOverlap(geometry, pose, shape->geometry, KitShapeGetGlobalPose(*shape)))
            continue;
        // Only the shape and actor are filled in, since an overlap has no distance or normal to
        // rank by. That is why no HitSorter is used here.
        KitQueryHit hit;
        hit.shape = shape;
        hit.actor = shape->actor;
        int finalType = type;
        if ((filter.flags & kQueryPostfilter) && callback)
            finalType = callback->filterHit(filter.data, hit);
        if (finalType == kHitNone)
            continue;
        if (hits.touchCount == hits.touchCapacity && hits.takeTouches && hits.touchCapacity > 0)
        {
            const bool go = hits.takeTouches(hits, hits.userData);
            hits.touchCount = 0;
            // True although the buffer is now empty, because the receiver has already been given
            // overlaps.
            if (!go)
                return true;
        }
        if (hits.touchCount < hits.touchCapacity)
            hits.touches[hits.touchCount++] = hit;
        // Blocks and touches share the touch list, so a block ends the search only when the list
        // has no room at all. With any-hit, the first accepted overlap of either type is reported
        // as the block.
        if ((filter.flags & kQueryAnyHit) || (finalType == kHitBlock && hits.touchCapacity == 0))
        {
            hits.blockingHit = hit;
            hits.hasBlockingHit = true;
            break;
        }
    }
    return hits.hasBlockingHit || hits.touchCount > 0;
}
}
