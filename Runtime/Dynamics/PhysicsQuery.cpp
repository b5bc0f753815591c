#include "Runtime/Dynamics/PhysicsQuery.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Transform/Transform.h"

using namespace physkit;

PhysicsQueryBuffers::PhysicsQueryBuffers() : results(kMemPhysics)
{
    results.reserve(kTouchBufferSize);
}

void ConvertToRaycastHit(const KitQueryHit& kitHit, RaycastHit& hit, bool withUV)
{
    hit.point = FromKit(kitHit.position);
    hit.normal = FromKit(kitHit.normal);
    hit.distance = kitHit.distance;
    hit.triangleIndex = kitHit.shape && KitShapeGetGeometryType(*kitHit.shape) == kGeometryTriangleMesh ? kitHit.faceIndex : -1;
    hit.barycentric = Vector2f(0, 0);
    (void)withUV;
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
class CastFilter : public KitQueryFilterCallback
{
public:
    CastFilter(int hitType, int layerMask, int triggerInteraction) : m_HitType(hitType), m_LayerMask(layerMask)
    {
        if (triggerInteraction == kQueryTriggerCollide)
            m_HitTriggers = true;
        else if (triggerInteraction == kQueryTriggerIgnore)
            m_HitTriggers = false;
        else
            m_HitTriggers = GetPhysicsManagerPtr() ? GetPhysicsManagerPtr()->GetQueriesHitTriggers() : true;
    }

    int preFilter(const KitFilterData&, const KitShape& shape, const KitActor& actor, uint32_t&) override
    {
        if ((KitShapeGetFlags(shape) & kShapeTrigger) && !m_HitTriggers)
            return kHitNone;
        if (KitActorIsDynamic(actor))
            if (const Rigidbody* body = static_cast<const Rigidbody*>(KitActorGetUserData(actor)))
                if (!body->GetDetectCollisions())
                    return kHitNone;
        const uint32_t layer = KitShapeGetQueryFilterData(shape).word0 & 31;
        if (!(static_cast<uint32_t>(m_LayerMask) & (1u << layer)))
            return kHitNone;
        return m_HitType;
    }

    int postFilter(const KitFilterData&, const KitQueryHit& hit) override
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
    uint32_t flags = kHitDefault;
    if (GetPhysicsManagerPtr() && GetPhysicsManagerPtr()->GetQueriesHitBackfaces())
        flags |= kHitMeshBothSides;
    return flags;
}

KitScene* QueryScene()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager)
        manager->SyncTransformsIfAutoSync();
    return IsPhysicsKitLoaded() ? GetKitScene() : nullptr;
}

float FiniteDistance(float distance)
{
    return distance == INFINITY ? FLT_MAX : distance;
}

struct AppendContext
{
    dynamic_array<RaycastHit>* results;
    bool sweep;
};

void AppendTouches(const KitHitBuffer& buffer, const AppendContext& context)
{
    for (uint32_t i = 0; i < buffer.nbTouches; ++i)
    {
        RaycastHit hit;
        ConvertToRaycastHit(buffer.touches[i], hit, !context.sweep);
        if (context.sweep && !(buffer.touches[i].distance > 0))
            hit.point = Vector3f(0, 0, 0);
        context.results->push_back(hit);
    }
}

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
    CastFilter filter(kHitBlock, layerMask, triggerInteraction);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter;
    KitHitBuffer buffer;
    if (!KitSceneRaycast(*scene, ToKit(ray.origin), ToKit(ray.direction), FiniteDistance(maxDistance), buffer, QueryHitFlags(), data,
                         &filter) ||
        !buffer.hasBlock)
        return false;
    ConvertToRaycastHit(buffer.block, hit);
    return true;
}

bool RaycastTest(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction)
{
    KitScene* scene = QueryScene();
    if (!scene)
        return false;
    CastFilter filter(kHitBlock, layerMask, triggerInteraction);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter | kQueryAnyHit;
    KitHitBuffer buffer;
    return KitSceneRaycast(*scene, ToKit(ray.origin), ToKit(ray.direction), FiniteDistance(maxDistance), buffer, 0, data, &filter) &&
           buffer.hasBlock;
}

const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction)
{
    dynamic_array<RaycastHit>& results = Results();
    results.clear();
    KitScene* scene = QueryScene();
    if (!scene)
        return results;
    CastFilter filter(kHitTouch, layerMask, triggerInteraction);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter;
    AppendContext context{&results, false};
    KitHitBuffer buffer;
    buffer.touches = GetPhysicsManager().GetQueryHelper().rayTouches;
    buffer.maxTouches = PhysicsQueryBuffers::kTouchBufferSize;
    buffer.processTouches = &FlushTouches;
    buffer.userData = &context;
    KitSceneRaycast(*scene, ToKit(ray.origin), ToKit(ray.direction), FiniteDistance(maxDistance), buffer, QueryHitFlags(), data, &filter);
    AppendTouches(buffer, context);
    return results;
}

void CapsuleFromSegment(const Vector3f& p1, const Vector3f& p2, float radius, KitGeometry& geometry, KitPose& pose)
{
    const Vector3f d = p2 - p1;
    const float length = Magnitude(d);
    geometry = KitGeometry::Capsule(radius, length * 0.5f);
    pose.p = ToKit((p1 + p2) * 0.5f);
    const float w = length + d.x;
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
    if (!KitSceneSweep(*scene, geometry, pose, ToKit(direction), maxDistance, buffer, QueryHitFlags(), data, &filter) || !buffer.hasBlock)
        return false;
    ConvertToRaycastHit(buffer.block, hit, false);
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
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    AppendContext context{&results, true};
    KitHitBuffer buffer;
    buffer.touches = GetPhysicsManager().GetQueryHelper().sweepTouches;
    buffer.maxTouches = PhysicsQueryBuffers::kTouchBufferSize;
    buffer.processTouches = &FlushTouches;
    buffer.userData = &context;
    KitSceneSweep(*scene, geometry, pose, ToKit(direction), maxDistance, buffer, QueryHitFlags(), data, &filter);
    AppendTouches(buffer, context);
    return results;
}

namespace
{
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
    for (uint32_t i = 0; i < buffer.nbTouches; ++i)
    {
        if (out.count >= out.capacity)
            return false;
        out.results[out.count++] = static_cast<Collider*>(KitShapeGetUserData(*buffer.touches[i].shape));
    }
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
    const float r = radius > 9.223371487e18f ? 9.223371487e18f : radius;
    CastFilter filter(kHitTouch, layerMask, triggerInteraction);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    OverlapOutput out{results, capacity, 0};
    KitHitBuffer buffer;
    buffer.touches = GetPhysicsManager().GetQueryHelper().overlapTouches;
    buffer.maxTouches = PhysicsQueryBuffers::kTouchBufferSize;
    buffer.processTouches = &StoreOverlaps;
    buffer.userData = &out;
    KitPose pose;
    pose.p = ToKit(centre);
    KitSceneOverlap(*scene, KitGeometry::Sphere(r), pose, buffer, data, &filter);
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
    struct Post : CastFilter
    {
        Post(int mask, int trigger, OverlapCollector& c) : CastFilter(kHitTouch, mask, trigger), collector(c) {}
        OverlapCollector& collector;
        int postFilter(const KitFilterData&, const KitQueryHit& hit) override
        {
            if (Collider* collider = hit.shape ? static_cast<Collider*>(KitShapeGetUserData(*hit.shape)) : nullptr)
                collector.Collect(*collider);
            return kHitNone;
        }
        int preFilter(const KitFilterData&, const KitShape&, const KitActor&, uint32_t&) override { return kHitTouch; }
    } filter(layerMask, triggerInteraction, collector);
    KitQueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPostfilter;
    KitHitBuffer buffer;
    KitSceneOverlap(*scene, KitGeometry::Box(halfExtents.x, halfExtents.y, halfExtents.z), ToKitPose(centre, NormalizeSafe(rotation)),
                    buffer, data, &filter);
}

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
        shapeRotation = rotation * capsule->GetDirectionRotation();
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
    if (!collider.GetShape())
        return point;
    const Vector3f scale = collider.GetTransform().GetLossyScale();
    const Vector3f scaledCentre(centre.x * scale.x, centre.y * scale.y, centre.z * scale.z);
    const KitPose pose = ToKitPose(position + RotateVectorByQuat(rotation, scaledCentre), NormalizeSafe(shapeRotation));
    KitVec3 closest;
    const float distance = KitGeometryPointDistance(ToKit(point), KitShapeGetGeometry(*collider.GetShape()), pose, &closest);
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
    const dynamic_array<RaycastHit>& hits = PhysicsQuery::RaycastAll(ray, maxDistance, layerMask, triggerInteraction);
    out.reserve(out.size() + hits.size());
    for (const RaycastHit& hit : hits)
        out.push_back(hit);
}

GameObject* PhysXRaycast::GetHitGameObject(const RaycastHit& hit) const
{
    if (!hit.collider)
        return nullptr;
    if (Rigidbody* body = hit.collider->GetRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

void CreatePhysXRaycast()
{
    if (!GetIRaycast())
        SetIRaycast(new PhysXRaycast());
}

void DestroyPhysXRaycast()
{
    delete GetIRaycast();
    SetIRaycast(nullptr);
}
