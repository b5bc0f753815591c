/*
 * Runs rays, capsule sweeps, overlaps, closest-point tests and particle batches against the kit
 * scene. The scene queries in PhysicsQuery go through QueryScene, which brings transforms up to
 * date when auto-sync is on, then let a filter choose shapes and turn kit hits into colliders or
 * RaycastHit values. RaycastAll and CapsuleCastAll return a reference to one array kept in the
 * manager's query buffers, so the next such call overwrites it. PhysXRaycast offers the rays
 * through the engine's raycast interface, copying the shared results out. Its particle batches
 * take shapes as they stand, without a transform sync, and narrow them by bounding boxes before
 * sweeping spheres.
 */
#include "Runtime/Dynamics/PhysicsQuery.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Transform/Transform.h"

using namespace physkit;

PhysicsQueryBuffers::PhysicsQueryBuffers() : results(kMemPhysics)
{
    // Reserved once, so the shared array does not need to grow until a query has more hits than
    // one touch buffer holds.
    results.reserve(kTouchBufferSize);
}

void ConvertToRaycastHit(const KitQueryHit& kitHit, RaycastHit& hit, bool withUV)
{
    hit.point = FromKit(kitHit.position);
    hit.normal = FromKit(kitHit.normal);
    hit.distance = kitHit.distance;
    // A face index is passed on only for triangle meshes; other shapes, and a hit without a shape,
    // report -1.
    hit.triangleIndex = kitHit.shape && KitShapeGetGeometryType(*kitHit.shape) == kGeometryTriangleMesh ? kitHit.faceIndex : -1;
    hit.barycentric = withUV ? Vector2f(kitHit.u, kitHit.v) : Vector2f(0, 0);
    // The user data of a shape is cast without a check, so whoever makes a shape must store a
    // Collider pointer or null in it.
    hit.collider = kitHit.shape ? static_cast<Collider*>(KitShapeGetUserData(*kitHit.shape)) : nullptr;
}

void ShapeWorldBounds(const KitShape& shape, Vector3f& minimum, Vector3f& maximum)
{
    KitVec3 mn, mx;
    KitShapeGetWorldBounds(shape, mn, mx);
    minimum = FromKit(mn);
    maximum = FromKit(mx);
}

namespace
{
// Layer mask, trigger choice and the bodies' detect-collisions flag.
class CastFilter : public KitQueryFilter
{
public:
    // The trigger choice is settled once, at construction. A value that is neither collide nor
    // ignore follows the manager's global setting, or accepts triggers when there is no manager.
    CastFilter(int hitType, int layerMask, int triggerInteraction) : m_HitType(hitType), m_LayerMask(layerMask)
    {
        if (triggerInteraction == kQueryTriggerCollide)
            m_HitTriggers = true;
        else if (triggerInteraction == kQueryTriggerIgnore)
            m_HitTriggers = false;
        else
            m_HitTriggers = GetPhysicsManagerPtr() ? GetPhysicsManagerPtr()->GetQueriesHitTriggers() : true;
    }

    // Decides per shape before the exact test. An accepted shape gets the hit type the query was
    // built with: blocking for the nearest hit, touching to gather them all.
    int filterShape(const KitFilterWords&, const KitShape& shape, const KitActor& actor, uint32_t&) override
    {
        if ((KitShapeGetFlags(shape) & kShapeTrigger) && !m_HitTriggers)
            return kHitNone;
        // A body with collision detection off is hidden from queries along with its shapes. An
        // actor without user data passes this test.
        if (KitActorIsDynamic(actor))
            if (const Rigidbody* body = static_cast<const Rigidbody*>(KitActorGetUserData(actor)))
                if (!body->GetDetectCollisions())
                    return kHitNone;
        // The low five bits of the first filter word hold the layer, 0 to 31. Layer 8 tests mask
        // bit 256; the unsigned arithmetic keeps layer 31 and the top bit well defined.
        const uint32_t layer = KitShapeGetQueryFilterData(shape).words[0] & 31;
        if (!(static_cast<uint32_t>(m_LayerMask) & (1u << layer)))
            return kHitNone;
        return m_HitType;
    }

    // Drops hits at distance zero, so a ray or sweep does not report a shape it starts in. It
    // takes effect only in queries that set the postfilter flag.
    int filterHit(const KitFilterWords&, const KitQueryHit& hit) override
    {
        return hit.distance > 0 ? m_HitType : kHitNone;
    }

private:
    int m_HitType;
    int m_LayerMask;
    bool m_HitTriggers;
};

uint32_t QueryHitFlags()
{
    uint32_t flags = kHitDefault | kHitUV;
    if (GetPhysicsManagerPtr() && GetPhysicsManagerPtr()->GetQueriesHitBackfaces())
        flags |= kHitMeshBothSides;
    return flags;
}

// The sync comes before the scene is used, so a query sees transforms moved since the last step
// when auto-sync is on. Callers treat null as no hit.
KitScene* QueryScene()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager)
        manager->SyncTransformsIfAutoSync();
    return IsPhysicsKitLoaded() ? GetKitScene() : nullptr;
}

// The kit is given the largest finite float in place of infinity; other distances pass unchanged.
float FiniteDistance(float distance)
{
    return distance == INFINITY ? FLT_MAX : distance;
}

// Travels through the kit's untyped user pointer to FlushTouches. The sweep flag turns off
// barycentric coordinates and clears the point of hits that begin in overlap.
struct AppendContext
{
    dynamic_array<RaycastHit>* results;
    bool sweep;
};

void AppendTouches(const KitHitBuffer& buffer, const AppendContext& context)
{
    for (uint32_t i = 0; i < buffer.touchCount; ++i)
    {
        RaycastHit hit;
        ConvertToRaycastHit(buffer.touches[i], hit, !context.sweep);
        // Written as a negated comparison so that a NaN distance is cleared as well.
        if (context.sweep && !(buffer.touches[i].distance > 0))
            hit.point = Vector3f(0, 0, 0);
        context.results->push_back(hit);
    }
}

// The callback by which the kit hands over a batch of touches during a query; true lets it go on.
// The caller appends what is left in the buffer afterwards, so touches already delivered must not
// remain there, or they would appear twice.
bool FlushTouches(KitHitBuffer& buffer, void* userData)
{
    AppendTouches(buffer, *static_cast<AppendContext*>(userData));
    return true;
}

dynamic_array<RaycastHit>& Results()
{
    return GetPhysicsManager().GetQueryHelper().results;
}
}

namespace PhysicsQuery
{
bool Raycast(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction, RaycastHit& hit)
{
    KitScene* scene = QueryScene();
    if (!scene)
        return false;
    // Shapes are reported as blocking, which makes the kit keep only the nearest hit.
    CastFilter filter(kHitBlock, layerMask, triggerInteraction);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter;
    KitHitBuffer buffer;
    if (!KitSceneRaycast(*scene, ToKit(ray.origin), ToKit(ray.direction), FiniteDistance(maxDistance), buffer, QueryHitFlags(), data,
                         &filter) ||
        !buffer.hasBlockingHit)
        return false;
    // The caller's hit is written only on success; after a miss it keeps its old contents.
    ConvertToRaycastHit(buffer.blockingHit, hit);
    return true;
}

bool RaycastTest(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction)
{
    KitScene* scene = QueryScene();
    if (!scene)
        return false;
    CastFilter filter(kHitBlock, layerMask, triggerInteraction);
    KitQueryFilterData data;
    // Any hit is enough for a yes or no, so the search may stop at the first one found, which need
    // not be the nearest. For the same reason no hit details are requested.
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter | kQueryAnyHit;
    KitHitBuffer buffer;
    return KitSceneRaycast(*scene, ToKit(ray.origin), ToKit(ray.direction), FiniteDistance(maxDistance), buffer, 0, data, &filter) &&
           buffer.hasBlockingHit;
}

const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction)
{
    dynamic_array<RaycastHit>& results = Results();
    // Cleared before the scene test, so a query without a scene returns an empty array and not the
    // hits of the query before it.
    results.clear();
    KitScene* scene = QueryScene();
    if (!scene)
        return results;
    // Touching hits do not stop the ray, so shapes behind the first one are reported too. The
    // results are not sorted by distance here.
    CastFilter filter(kHitTouch, layerMask, triggerInteraction);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter;
    AppendContext context{&results, false};
    KitHitBuffer buffer;
    buffer.touches = GetPhysicsManager().GetQueryHelper().rayTouches;
    buffer.touchCapacity = PhysicsQueryBuffers::kTouchBufferSize;
    buffer.takeTouches = &FlushTouches;
    buffer.userData = &context;
    KitSceneRaycast(*scene, ToKit(ray.origin), ToKit(ray.direction), FiniteDistance(maxDistance), buffer, QueryHitFlags(), data, &filter);
    // Takes the last touches, which the callback was not given.
    AppendTouches(buffer, context);
    return results;
}

// Turns two end points into a kit capsule, whose own axis is X. The quaternion is the cross
// product of X and the segment, with w as length plus dot product, then normalised: the shortest
// turn from X to the segment. For d = (0, 2, 0) the half height is 1 and q is (0, 0, 2, 2),
// normalised to (0, 0, 0.707, 0.707), a quarter turn about Z.
void CapsuleFromSegment(const Vector3f& p1, const Vector3f& p2, float radius, KitGeometry& geometry, KitPose& pose)
{
    const Vector3f d = p2 - p1;
    const float length = Magnitude(d);
    geometry = KitGeometry::Capsule(radius, length * 0.5f);
    pose.p = ToKit((p1 + p2) * 0.5f);
    const float w = length + d.x;
    // The sum is near zero when the segment points along negative X or both points coincide.
    // Normalising could then divide by zero, so a fixed half turn about Z is used; with coincident
    // points the half height is 0 and the rotation does not matter.
    if (w < 1e-4f)
        pose.q = KitQuat{0, 0, 1, 0};
    else
    {
        Quaternionf q(0, -d.z, d.y, w);
        q = q / Magnitude(q);
        pose.q = ToKit(q);
    }
}

bool CapsuleCast(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction, float maxDistance, int layerMask,
                 int triggerInteraction, RaycastHit& hit)
{
    KitScene* scene = QueryScene();
    if (!scene)
        return false;
    KitGeometry geometry;
    KitPose pose;
    CapsuleFromSegment(p1, p2, radius, geometry, pose);
    CastFilter filter(kHitBlock, layerMask, triggerInteraction);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter;
    KitHitBuffer buffer;
    if (!KitSceneSweep(*scene, geometry, pose, ToKit(direction), maxDistance, buffer, QueryHitFlags(), data, &filter) || !buffer.hasBlockingHit)
        return false;
    // Sweep hits carry no barycentric coordinates, so they are set to zero.
    ConvertToRaycastHit(buffer.blockingHit, hit, false);
    return true;
}

const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction,
                                               float maxDistance, int layerMask, int triggerInteraction)
{
    dynamic_array<RaycastHit>& results = Results();
    results.clear();
    KitScene* scene = QueryScene();
    if (!scene)
        return results;
    KitGeometry geometry;
    KitPose pose;
    CapsuleFromSegment(p1, p2, radius, geometry, pose);
    CastFilter filter(kHitTouch, layerMask, triggerInteraction);
    KitQueryFilterData data;
    // There is no postfilter here, unlike in CapsuleCast: shapes the capsule overlaps at the start
    // stay in the results, with their point set to zero by AppendTouches.
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    AppendContext context{&results, true};
    KitHitBuffer buffer;
    buffer.touches = GetPhysicsManager().GetQueryHelper().sweepTouches;
    buffer.touchCapacity = PhysicsQueryBuffers::kTouchBufferSize;
    buffer.takeTouches = &FlushTouches;
    buffer.userData = &context;
    KitSceneSweep(*scene, geometry, pose, ToKit(direction), maxDistance, buffer, QueryHitFlags(), data, &filter);
    AppendTouches(buffer, context);
    return results;
}

namespace
{
// The caller's array and how much of it is filled; count never passes capacity.
struct OverlapOutput
{
    Collider** results;
    int capacity;
    int count;
};

// Tests the capacity before it stores: a full array takes nothing more.
bool StoreOverlaps(KitHitBuffer& buffer, void* userData)
{
    OverlapOutput& out = *static_cast<OverlapOutput*>(userData);
    for (uint32_t i = 0; i < buffer.touchCount; ++i)
    {
        if (out.count >= out.capacity)
            return false;
        out.results[out.count++] = static_cast<Collider*>(KitShapeGetUserData(*buffer.touches[i].shape));
    }
    // False once the array is full tells the kit to stop. With capacity 2 and three touches, two
    // are stored and the third makes the loop return false.
    return out.count < out.capacity;
}
}

int OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** results, int capacity, int layerMask, int triggerInteraction)
{
    if (capacity <= 0 || !results)
        return 0;
    KitScene* scene = QueryScene();
    if (!scene)
        return 0;
    // The cap keeps the square of the radius, about 8.5e37 at most, within the range of a float.
    const float r = radius > 9.223371487e18f ? 9.223371487e18f : radius;
    CastFilter filter(kHitTouch, layerMask, triggerInteraction);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    OverlapOutput out{results, capacity, 0};
    KitHitBuffer buffer;
    buffer.touches = GetPhysicsManager().GetQueryHelper().overlapTouches;
    buffer.touchCapacity = PhysicsQueryBuffers::kTouchBufferSize;
    buffer.takeTouches = &StoreOverlaps;
    buffer.userData = &out;
    KitPose pose;
    // Only the position is set, since a sphere is the same under every rotation.
    pose.p = ToKit(centre);
    KitSceneOverlap(*scene, KitGeometry::Sphere(r), pose, buffer, data, &filter);
    // Stores the touches left in the buffer after the query, unless the array is already full.
    if (out.count < out.capacity)
        StoreOverlaps(buffer, &out);
    return out.count;
}

void OverlapBoxWithCallback(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int layerMask,
                            int triggerInteraction, OverlapCollector& collector)
{
    KitScene* scene = QueryScene();
    if (!scene)
        return;
    // Passes each hit to the collector from inside the query and then rejects it. Nothing gathers
    // in the hit buffer, so no touch array is needed and its size sets no limit on the number of
    // colliders.
    struct Post : CastFilter
    {
        Post(int mask, int trigger, OverlapCollector& c) : CastFilter(kHitTouch, mask, trigger), collector(c) {}
        OverlapCollector& collector;
        int filterHit(const KitFilterWords&, const KitQueryHit& hit) override
        {
            if (Collider* collider = hit.shape ? static_cast<Collider*>(KitShapeGetUserData(*hit.shape)) : nullptr)
                collector.Collect(*collider);
            return kHitNone;
        }
        int filterShape(const KitFilterWords&, const KitShape&, const KitActor&, uint32_t&) override { return kHitTouch; }
    } filter(layerMask, triggerInteraction, collector);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPostfilter;
    KitHitBuffer buffer;
    KitSceneOverlap(*scene, KitGeometry::Box(halfExtents.x, halfExtents.y, halfExtents.z), ToKitPose(centre, NormalizeSafe(rotation)),
                    buffer, data, &filter);
}

// Measures against the collider's shape as if it stood at the given position and rotation, not
// where it is now. Its scale still comes from its transform. Unsupported colliders, and those
// without a shape, give the point back unchanged.
Vector3f ClosestPoint(Collider& collider, const Vector3f& position, const Quaternionf& rotation, const Vector3f& point)
{
    Vector3f centre(0, 0, 0);
    Quaternionf shapeRotation = rotation;
    if (BoxCollider* box = dynamic_pptr_cast<BoxCollider>(&collider))
        centre = box->GetCenter();
    else if (SphereCollider* sphere = dynamic_pptr_cast<SphereCollider>(&collider))
        centre = sphere->GetCenter();
    else if (CapsuleCollider* capsule = dynamic_pptr_cast<CapsuleCollider>(&collider))
    {
        centre = capsule->GetCenter();
        // The capsule's axis turn belongs to the shape alone; the centre offset below is rotated
        // by the given rotation without it.
        shapeRotation = rotation * capsule->GetDirectionRotation();
    }
    else if (MeshCollider* mesh = dynamic_pptr_cast<MeshCollider>(&collider); mesh && mesh->GetConvex())
    {
        // A convex hull has no centre of its own: the mesh is placed as it is.
    }
    else
    {
        WarningString("Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex MeshCollider.");
        return point;
    }
    if (!collider.GetShape())
        return point;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SyncTransformsIfAutoSync();
    // Tested again because the sync ran in between: a shape dropped by it would be dereferenced
    // below.
    if (!collider.GetShape())
        return point;
    const Vector3f scale = collider.GetTransform().GetLossyScale();
    // The local centre is scaled first, then rotated, then moved. Centre (1, 0, 0) under scale (2,
    // 1, 1), a half turn about Y and position (5, 0, 0) ends at (3, 0, 0).
    const Vector3f scaledCentre(centre.x * scale.x, centre.y * scale.y, centre.z * scale.z);
    const KitPose pose = ToKitPose(position + RotateVectorByQuat(rotation, scaledCentre), NormalizeSafe(shapeRotation));
    KitVec3 closest;
    const float distance = KitGeometryPointDistance(ToKit(point), KitShapeGetGeometry(*collider.GetShape()), pose, &closest);
    // Without a positive distance the point touches the shape or lies in it, and is its own
    // closest point.
    return distance > 0 ? FromKit(closest) : point;
}
}

// ---------------------------------------------------------------------------
// The raycast interface.

bool PhysXRaycast::Raycast(const Ray& ray, int layerMask, int triggerInteraction, RaycastHit& hit, float maxDistance)
{
    return PhysicsQuery::Raycast(ray, maxDistance, layerMask, triggerInteraction, hit);
}

void PhysXRaycast::RaycastAll(const Ray& ray, int layerMask, int triggerInteraction, dynamic_array<RaycastHit>& out, float maxDistance)
{
    // The hits lie in the shared array that the next query clears, so they are copied. They are
    // added after whatever the caller's array already holds.
    const dynamic_array<RaycastHit>& hits = PhysicsQuery::RaycastAll(ray, maxDistance, layerMask, triggerInteraction);
    out.reserve(out.size() + hits.size());
    for (const RaycastHit& hit : hits)
        out.push_back(hit);
}

GameObject* PhysXRaycast::GetHitGameObject(const RaycastHit& hit) const
{
    if (!hit.collider)
        return nullptr;
    // A collider attached to a body reports the body's object, which may be a parent of the
    // collider's own.
    if (Rigidbody* body = hit.collider->GetRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

namespace
{
// Lens flares behind a collider fade out.
bool FlareRayHits3D(const Vector3f& origin, const Vector3f& direction, float length, int32_t layerMask)
{
    return PhysicsQuery::RaycastTest(Ray(origin, direction), length, layerMask, kQueryTriggerUseGlobal);
}
} // namespace

void CreatePhysXRaycast()
{
    if (!GetIRaycast())
        SetIRaycast(new PhysXRaycast());
    // Set on every call, even when a raycast interface was already in place.
    FlareManager::SetRaycast3D(&FlareRayHits3D);
}

void DestroyPhysXRaycast()
{
    FlareManager::SetRaycast3D(nullptr);
    delete GetIRaycast();
    SetIRaycast(nullptr);
}

// ---------------------------------------------------------------------------
// Particle queries.

namespace
{
// A candidate shape for particle collisions. Its bounds are zero while gathering and filled in
// once the overlap has finished.
struct GatheredShape
{
    const KitActor* actor;
    const KitShape* shape;
    Vector3f minimum;
    Vector3f maximum;
};

// Records the shapes a cast filter accepts (up to a limit) and hits none, so
// the kit's overlap only gathers.
class CollectBroadphaseTerrain : public CastFilter
{
public:
    CollectBroadphaseTerrain(int layerMask, int limit, dynamic_array<GatheredShape>& shapes)
        : CastFilter(kHitTouch, layerMask, kQueryTriggerUseGlobal), m_Limit(limit), m_Shapes(shapes)
    {
    }

    int filterShape(const KitFilterWords& data, const KitShape& shape, const KitActor& actor, uint32_t& hitFlags) override
    {
        // The base filter is asked first, so rejected shapes do not use up the limit. Beyond it,
        // further shapes are dropped in the order the kit visits them.
        if (CastFilter::filterShape(data, shape, actor, hitFlags) != kHitNone && static_cast<int>(m_Shapes.size()) < m_Limit)
            m_Shapes.push_back(GatheredShape{&actor, &shape, Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
        return kHitNone;
    }

private:
    int m_Limit;
    dynamic_array<GatheredShape>& m_Shapes;
};

// Widens boxes slightly so that rounding does not separate ones that just touch.
const float kBoundsSlack = 1e-5f;

void GrownWorldBounds(const KitShape& shape, Vector3f& minimum, Vector3f& maximum)
{
    ShapeWorldBounds(shape, minimum, maximum);
    minimum -= Vector3f(kBoundsSlack, kBoundsSlack, kBoundsSlack);
    maximum += Vector3f(kBoundsSlack, kBoundsSlack, kBoundsSlack);
}

// The minimum and maximum of every start and end of the lanes used, grown by
// the largest radius; false when no lane is used.
template<class Block>
bool BatchBounds(const Block* blocks, int blockCount, int laneCount, Vector3f& minimum, Vector3f& maximum)
{
    // Blocks hold four lanes each, and the last may be partly used: with 6 lanes, block 0 gives
    // four and block 1 gives two. On false the minimum and maximum mean nothing and must not be
    // used.
    bool any = false;
    float largestRadius = 0;
    for (int b = 0; b < blockCount; ++b)
        for (int lane = 0; lane < 4 && b * 4 + lane < laneCount; ++lane)
        {
            const Block& block = blocks[b];
            const Vector3f start(block.startX[lane], block.startY[lane], block.startZ[lane]);
            const Vector3f end(block.endX[lane], block.endY[lane], block.endZ[lane]);
            if (!any)
            {
                minimum = maximum = start;
                any = true;
            }
            minimum = Min(minimum, Min(start, end));
            maximum = Max(maximum, Max(start, end));
            // One radius, the largest, grows the whole box, so it may be too big but does not cut
            // off a particle.
            largestRadius = std::max(largestRadius, block.radius[lane]);
        }
    const float grow = largestRadius + kBoundsSlack;
    minimum -= Vector3f(grow, grow, grow);
    maximum += Vector3f(grow, grow, grow);
    return any;
}

struct Lane
{
    Vector3f start;
    Vector3f end;
    float radius;
    Vector3f centre;
    Vector3f extents;
};

template<class Block>
Lane LaneOf(const Block& block, int lane)
{
    Lane l;
    l.start = Vector3f(block.startX[lane], block.startY[lane], block.startZ[lane]);
    l.end = Vector3f(block.endX[lane], block.endY[lane], block.endZ[lane]);
    l.radius = block.radius[lane];
    l.centre = (l.start + l.end) * 0.5f;
    const Vector3f half = (l.end - l.start) * 0.5f;
    // Half the movement plus the radius on each axis bounds the swept sphere. From x = 0 to x = 4
    // with radius 0.5, the centre is 2 and the extent 2.5, covering -0.5 to 4.5.
    l.extents = Vector3f(std::fabs(half.x) + l.radius, std::fabs(half.y) + l.radius, std::fabs(half.z) + l.radius);
    return l;
}

bool BoxesOverlap(const Vector3f& centre, const Vector3f& extents, const Vector3f& minimum, const Vector3f& maximum)
{
    const Vector3f otherCentre = (minimum + maximum) * 0.5f;
    const Vector3f otherExtents = (maximum - minimum) * 0.5f;
    // Touching counts as overlap: centre 0 with extent 1 against a box from 1 to 3 compares 2 <= 1
    // + 1. All three axes must agree.
    return std::fabs(centre.x - otherCentre.x) <= extents.x + otherExtents.x &&
           std::fabs(centre.y - otherCentre.y) <= extents.y + otherExtents.y &&
           std::fabs(centre.z - otherCentre.z) <= extents.z + otherExtents.z;
}

template<class Bounds>
bool LaneTouchesAny(const Lane& lane, const Bounds* bounds, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (BoxesOverlap(lane.centre, lane.extents, bounds[i].minimum, bounds[i].maximum))
            return true;
    return false;
}
} // namespace

// Finds for each particle the first collider its movement meets, and the push it gives a dynamic
// body. One overlap around the whole batch gathers candidates, box tests thin them out per block
// and per lane, and a sphere sweep decides. Records are appended to both arrays; bodies are not
// changed here, and ApplyParticleForces does that afterwards.
void PhysXRaycast::BatchParticleCollision(const float* time, const ParticleCollisionBlock* blocks, int particleCount,
                                          const ParticleCollisionParameters& parameters,
                                          dynamic_array<ParticleCollisionRecord>& collisions,
                                          dynamic_array<ParticleForceRecord>& forces) const
{
    if (parameters.maxCollisionShapes <= 0 || particleCount <= 0 || !blocks || !IsPhysicsKitLoaded())
        return;
    const KitScene* scene = GetKitScene();
    if (!scene)
        return;
    // Rounded up to whole blocks of four: 5 particles need 2.
    const int blockCount = (particleCount + 3) / 4;
    Vector3f minimum, maximum;
    if (!BatchBounds(blocks, blockCount, particleCount, minimum, maximum))
        return;

    dynamic_array<GatheredShape> shapes(kMemTempAlloc);
    {
        CollectBroadphaseTerrain gather(parameters.collidesWith, parameters.maxCollisionShapes, shapes);
        KitQueryFilterData data;
        // Static shapes are always gathered, dynamic ones only on request. The prefilter flag is
        // what makes the kit call the gathering filter.
        data.flags = kQueryStatic | kQueryPrefilter | (parameters.collidesWithDynamic ? kQueryDynamic : 0u);
        KitHitBuffer buffer;
        const Vector3f half = (maximum - minimum) * 0.5f;
        KitSceneOverlap(*scene, KitGeometry::Box(half.x, half.y, half.z), ToKitPose((minimum + maximum) * 0.5f, Quaternionf::identity()),
                        buffer, data, &gather);
    }
    if (shapes.empty())
        return;
    for (GatheredShape& s : shapes)
        GrownWorldBounds(*s.shape, s.minimum, s.maximum);

    // The first entry serves as the time step for the whole batch. Without a time array it is 0,
    // which turns forces off below but leaves collisions.
    const float dt = time ? time[0] : 0.0f;
    for (int b = 0; b < blockCount; ++b)
    {
        const ParticleCollisionBlock& block = blocks[b];
        // One lane near a candidate is enough to process the block; otherwise all four lanes are
        // skipped at once.
        bool near = false;
        for (int lane = 0; lane < 4 && !near; ++lane)
            near = LaneTouchesAny(LaneOf(block, lane), shapes.data(), shapes.size());
        if (!near)
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            // The index names the particle in the records. Lanes whose index is out of range are
            // passed over.
            const int index = block.index[lane];
            if (index < 0 || index >= particleCount)
                continue;
            const Lane l = LaneOf(block, lane);
            const Vector3f movement = l.end - l.start;
            const float length = Magnitude(movement);
            const Vector3f direction = length > 1e-6f ? movement / length : Vector3f(0, 0, 0);
            // The swept sphere is 0.849 of the radius and the remaining 0.151 is a skin, added to
            // the sweep length and taken off the hit distance. With radius 1 and a wall 5 ahead,
            // the small sphere stops after 4.151 and the contact is at 4, where the full sphere
            // would touch.
            const float skin = 0.151f * l.radius;
            const KitGeometry sphere = KitGeometry::Sphere(std::max(0.849f * l.radius, 1e-6f));
            const KitPose from = ToKitPose(l.start, Quaternionf::identity());

            bool found = false;
            float nearest = 0;
            ParticleCollisionRecord record;
            const Collider* hitCollider = nullptr;
            for (const GatheredShape& s : shapes)
            {
                if (!BoxesOverlap(l.centre, l.extents, s.minimum, s.maximum))
                    continue;
                // Triggers can be gathered under the global query setting, but particles pass
                // through them.
                if (KitShapeGetFlags(*s.shape) & kShapeTrigger)
                    continue;
                const Collider* collider = static_cast<const Collider*>(KitShapeGetUserData(*s.shape));
                if (!collider)
                    continue;
                KitQueryHit hit;
                // The minimum-translation flag lets a sphere that starts inside a shape come back
                // with a negative distance, the penetration depth, which the branch below depends
                // on.
                if (!KitGeometrySweep(ToKit(direction), length + skin, sphere, from, KitShapeGetGeometry(*s.shape), KitShapeGetGlobalPose(*s.shape),
                                      hit, kHitDistance | kHitNormal | kHitMinimumTranslation))
                    continue;
                const Vector3f normal = FromKit(hit.normal);
                if (hit.distance <= 0)
                {
                    // Starting inside ends the search: a penetration is a
                    // collision with this shape, a touch is none.
                    found = hit.distance < 0;
                    if (found)
                    {
                        hitCollider = collider;
                        record.normal = -normal;
                        record.point = l.start - normal * (hit.distance - skin);
                    }
                    break;
                }
                const float contact = hit.distance - skin;
                // Keeps the nearest contact; on a tie the shape gathered first wins. The contact
                // can be slightly negative when the hit lies within the skin.
                if (found && contact >= nearest)
                    continue;
                found = true;
                nearest = contact;
                hitCollider = collider;
                record.normal = normal;
                // This is where the particle's centre is at contact, not the spot on the
                // collider's surface.
                record.point = l.start + direction * contact;
            }
            if (!found)
                continue;
            record.particleIndex = index;
            record.start = l.start;
            record.direction = direction;
            record.colliderInstanceID = hitCollider->GetInstanceID();
            Rigidbody* body = hitCollider->GetRigidbody();
            record.bodyOrColliderInstanceID = body ? body->GetInstanceID() : hitCollider->GetInstanceID();
            collisions.push_back(record);

            // Forces go only to non-kinematic bodies. The negated comparisons also turn away NaN
            // values, and the time step test guards the division below.
            if (!body || body->GetIsKinematic() || !(parameters.colliderForce > 0) || !(dt > 0))
                continue;
            const Vector3f velocity = movement / dt;
            const float speed = Magnitude(velocity);
            const Vector3f unit = speed > 0 ? velocity / speed : Vector3f(0, 0, 0);
            float magnitude = parameters.colliderForce;
            // Scales by how squarely the particle hits: 1 head on, 0.5 at 60 degrees from the
            // normal, 0 when grazing or moving away.
            if (parameters.multiplyColliderForceByCollisionAngle)
                magnitude *= std::max(0.0f, -Dot(unit, record.normal));
            if (parameters.multiplyColliderForceByParticleSpeed)
                magnitude *= speed;
            // The volume of a sphere with the particle's radius: 0.5 gives about 0.52.
            if (parameters.multiplyColliderForceByParticleSize)
                magnitude *= 4.1887903f * l.radius * l.radius * l.radius;
            forces.push_back(ParticleForceRecord{unit * magnitude, record.point, body});
        }
    }
}

void PhysXRaycast::ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces) const
{
    // Each force acts at its contact point, so a hit off the centre of mass also turns the body.
    for (const ParticleForceRecord& f : forces)
        if (f.body)
            f.body->AddForceAtPosition(f.force, f.position, 0);
}

// Marks particles whose sphere meets one of the given colliders anywhere along its movement.
// Results are written only for blocks near a kept collider; the early returns and skipped blocks
// leave them as they were, so the caller must set them beforehand.
void PhysXRaycast::BatchParticleInsideTest(ParticleInsideBlock* blocks, int blockCount, Collider* const* colliders,
                                           int colliderCount) const
{
    if (!blocks || blockCount <= 0 || !colliders || colliderCount <= 0)
        return;
    Vector3f minimum, maximum;
    // All four lanes of every block count here, so unused lanes must hold valid numbers too.
    if (!BatchBounds(blocks, blockCount, blockCount * 4, minimum, maximum))
        return;
    struct Kept
    {
        const KitShape* shape;
        Vector3f minimum;
        Vector3f maximum;
    };
    dynamic_array<Kept> kept(kMemTempAlloc);
    for (int i = 0; i < colliderCount; ++i)
    {
        const Collider* collider = colliders[i];
        // Colliders without a shape or on an inactive object are ignored. There is no trigger
        // test, so triggers count as well.
        if (!collider || !collider->GetShape() || !collider->GetGameObjectPtr() || !collider->GetGameObject().IsActive())
            continue;
        Kept k{collider->GetShape(), Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        GrownWorldBounds(*k.shape, k.minimum, k.maximum);
        if (BoxesOverlap((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f, k.minimum, k.maximum))
            kept.push_back(k);
    }
    if (kept.empty())
        return;
    for (int b = 0; b < blockCount; ++b)
    {
        ParticleInsideBlock& block = blocks[b];
        bool near = false;
        for (int lane = 0; lane < 4 && !near; ++lane)
            near = LaneTouchesAny(LaneOf(block, lane), kept.data(), kept.size());
        if (!near)
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const Lane l = LaneOf(block, lane);
            const Vector3f movement = l.end - l.start;
            const float length = Magnitude(movement);
            // A particle that hardly moves gets an arbitrary unit direction; the sweep length is
            // then almost zero and the test is in effect an overlap at the start.
            const Vector3f direction = length > 1e-6f ? movement / length : Vector3f(0, 1, 0);
            const KitGeometry sphere = KitGeometry::Sphere(std::max(l.radius, 1e-6f));
            const KitPose from = ToKitPose(l.start, Quaternionf::identity());
            int inside = 0;
            for (const Kept& k : kept)
            {
                if (!BoxesOverlap(l.centre, l.extents, k.minimum, k.maximum))
                    continue;
                KitQueryHit hit;
                // No hit details are requested because only the answer matters, and the first
                // collider met ends the search.
                if (KitGeometrySweep(ToKit(direction), length, sphere, from, KitShapeGetGeometry(*k.shape), KitShapeGetGlobalPose(*k.shape), hit, 0))
                {
                    inside = 1;
                    break;
                }
            }
            block.result[lane] = inside;
        }
    }
}
