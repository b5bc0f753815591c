/*
 * Connects managed scripts to the native 2D physics engine. An instance call turns its wrapper
 * into a native pointer through NativeOrThrow and forwards to that object; a world query goes
 * through the PhysicsManager2D, whose native records are then copied into managed layouts or
 * wrappers. Several queries share result buffers kept by the manager, so a result must be copied
 * out before the next query reuses its buffer. One macro list of class and member pairs produces
 * both the registration routines and the lookup table. Contacts travel the other way: installed
 * hooks build a script Collision2D from a native contact pair.
 */
#include "Runtime/Physics2D/Physics2DScriptBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Physics2DClass looks up every script class used here by name in this assembly; Vector2 is the
// exception and comes from the core module's class registry.
const char kPhysics2DAssembly[] = "VelmoEngine.Physics2DModule.dll";
// An infinite cast is this long; its hits' fractions are scaled back by it.
const float kInfiniteCastLength = 100000.0f;
// Room for every hit a filtered cast may drop before the caller's array is filled.
const int kCastScratchHits = 1024;

// The result can be null, and each caller checks it: NewHitArray, the OverlapCircleAll binding and
// ConvertCollision2DRecordToManaged then return null instead of building an object.
ScriptingClassPtr Physics2DClass(const char* name) { return FindScriptingClass(kPhysics2DAssembly, "VelmoEngine", name); }

// The engine object behind a wrapper; a null wrapper or one whose native
// object is gone raises System.NullReferenceException.
template<class T>
T* NativeOrThrow(ScriptingObjectPtr wrapper)
{
    // The wrapper is tested first so that a null one is never asked for its native pointer; both
    // cases then meet in the one check below.
    void* native = wrapper ? ManagedWrapperGetNativePtr(wrapper) : nullptr;
    if (!native)
        ThrowNullReferenceForUnassigned();
    // The cast from void* has no type check, so T must fit the class the call is bound to. The
    // managed declaration of the call is what guarantees it.
    return static_cast<T*>(native);
}

// Lets a getter pass on an absent object as a script null, where NativeOrThrow would raise. Used
// for results; NativeOrThrow is for the object a call is made on.
ScriptingObjectPtr WrapperOrNull(Object* object) { return object ? GetOrCreateManagedWrapper(object) : nullptr; }

// The managed hit record: the collider slot holds the wrapper.
struct ManagedRaycastHit2D
{
    // For a 3D ray intersection this equals point, since a ray has no width; for the other casts
    // it is whatever the native record holds.
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    // Null when nothing was hit, because the single raycast starts from a zeroed record.
    ScriptingObjectPtr collider;
};
// Three vectors (24 bytes) and two floats (8) put the wrapper at offset 32, and an 8-byte pointer
// ends the record at 40. WriteHits and NewHitArray write straight into managed array memory with
// this stride, so a changed field here must be changed in the script struct as well.
static_assert(sizeof(ManagedRaycastHit2D) == 40, "RaycastHit2D is shared with scripts");

// The layout of one element in the script's contact array. It holds plain numbers only, so filling
// the array creates no managed wrappers.
struct ManagedContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    Vector2f relativeVelocity;
    float separation;
    float normalImpulse;
    float tangentImpulse;
    // These four are integers rather than wrappers, copied unchanged from the native contact
    // record.
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    // Written as 0 or 1 in a full 32-bit slot, which keeps the record free of padding.
    int32_t enabled;
};
// Three vectors (24 bytes), three floats (12) and five integers (20) make 56.
// GetColliderColliderContacts writes array elements with this stride.
static_assert(sizeof(ManagedContactPoint2D) == 56, "ContactPoint2D is shared with scripts");

// Filled by the collider bounds getter, where both the z of the centre and the zero z of the
// extents are set by hand, as the solver's box is two-dimensional.
struct ManagedBounds
{
    Vector3f center;
    Vector3f extents;
};

// Read in place from the script's ray, so the order of origin and direction matters.
struct ManagedRay
{
    Vector3f origin;
    // May have any length above zero: GetRayIntersections2D divides by the magnitude before using
    // it.
    Vector3f direction;
};

// Copies field by field because the collider changes form on the way, from a native pointer to a
// managed wrapper that may have to be created here.
ManagedRaycastHit2D ToManaged(const RaycastHit2DRecord& hit)
{
    ManagedRaycastHit2D out;
    out.centroid = hit.centroid;
    out.point = hit.point;
    out.normal = hit.normal;
    out.distance = hit.distance;
    out.fraction = hit.fraction;
    out.collider = WrapperOrNull(hit.collider);
    return out;
}

// Can be null, so every caller tests it and falls back to an empty result or skips the work.
PhysicsManager2D* Manager() { return GetIPhysics2D(); }

// Without a settings object triggers count as hit, so a missing settings object does not narrow
// any filter in QueryFilter.
bool BindingQueriesHitTriggers()
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings ? settings->GetQueriesHitTriggers() : true;
}

// A ray cast or overlap reports triggers only when the settings allow them too.
ContactFilter2D QueryFilter(const ContactFilter2D& filter)
{
    // Works on a copy, since the filter belongs to the script. The setting can only take triggers
    // away: a filter that asks for them under a setting of false gets none, and a filter that does
    // not ask gets none under either setting.
    ContactFilter2D out = filter;
    out.useTriggers = filter.useTriggers && BindingQueriesHitTriggers();
    return out;
}

// Every hit of a 2D cast the filter keeps, nearest first, up to the
// capacity, in the manager's kept result buffer (empty without a manager).
void CastHits(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter2D& filter, int capacity,
              std::vector<RaycastHit2DRecord>& hits, const Collider2D* ignore = nullptr, bool forceStartTest = false)
{
    // Cleared before the early return, because the buffer may still hold the hits of an earlier
    // query and callers read its size as the number of hits.
    hits.clear();
    PhysicsManager2D* manager = Manager();
    if (!manager || capacity <= 0)
        return;
    // Only positive infinity is replaced. Any other distance, negative infinity included, reaches
    // the manager unchanged.
    const bool infinite = std::isinf(distance) && distance > 0.0f;
    // The manager writes through a raw pointer, so the vector must already have `capacity`
    // elements; the second resize cuts it down to the number really written.
    hits.resize(static_cast<size_t>(capacity));
    const int n = manager->Raycast(origin, direction, infinite ? kInfiniteCastLength : distance, QueryFilter(filter), hits.data(), capacity,
                                   ignore, forceStartTest);
    // A negative count is treated as no hits; cast to size_t unclamped it would become a huge
    // size.
    hits.resize(static_cast<size_t>(std::max(n, 0)));
    if (infinite)
        for (RaycastHit2DRecord& h : hits)
            h.fraction *= kInfiniteCastLength;
}

// Writes at most the array's length and returns that number.
int32_t WriteHits(const std::vector<RaycastHit2DRecord>& hits, ScriptingArrayPtr results)
{
    // A zero capacity returns before the address of element 0 is asked for, as an empty array has
    // no such element.
    const int capacity = static_cast<int>(ScriptingArrayLengthSafe(results));
    if (capacity <= 0)
        return 0;
    // Surplus hits are dropped from the end, so with hits ordered nearest first the farthest go.
    // Elements past the returned count keep what the script had in them.
    const int count = std::min(capacity, static_cast<int>(hits.size()));
    ManagedRaycastHit2D* out = static_cast<ManagedRaycastHit2D*>(ScriptingArrayElementPtr(results, 0, sizeof(ManagedRaycastHit2D)));
    for (int i = 0; i < count; ++i)
        out[i] = ToManaged(hits[static_cast<size_t>(i)]);
    return count;
}

// Unlike WriteHits, this sizes the array to the hits, so nothing is cut off. No hits give an empty
// array; null comes back only when the class is not found or the array cannot be created.
ScriptingArrayPtr NewHitArray(const std::vector<RaycastHit2DRecord>& hits)
{
    ScriptingClassPtr klass = Physics2DClass("RaycastHit2D");
    if (!klass)
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ManagedRaycastHit2D), static_cast<int32_t>(hits.size()));
    // With no hits the element address is never requested, for the same reason as in WriteHits.
    if (array && !hits.empty())
    {
        ManagedRaycastHit2D* out = static_cast<ManagedRaycastHit2D*>(ScriptingArrayElementPtr(array, 0, sizeof(ManagedRaycastHit2D)));
        for (size_t i = 0; i < hits.size(); ++i)
            out[i] = ToManaged(hits[i]);
    }
    return array;
}

// The colliders a circle overlaps that the filter keeps, at most `capacity`
// of them, into `found`.
void OverlapColliders(PhysicsManager2D& manager, const Vector2f& point, float radius, const ContactFilter2D& filter, int capacity,
                      std::vector<Collider2D*>& found)
{
    // Same pattern as CastHits: grow to the capacity so the manager can write through data(), then
    // shrink to the count. The capacity must not be negative; both callers pass a positive one.
    found.resize(static_cast<size_t>(capacity));
    const int n = manager.OverlapCircle(point, radius, QueryFilter(filter), found.data(), capacity);
    found.resize(static_cast<size_t>(std::max(n, 0)));
}

// A 2D collider's depth is the z of its transform's position. The ray intersection sorts and
// places its hits by it, and the bounds getter uses it for the centre.
float TransformDepth(Collider2D& collider) { return collider.GetTransform().GetPosition().z; }
} // namespace

// ---- Physics2D ------------------------------------------------------------------------------

bool Physics2D_Bind_get_queriesHitTriggers() { return BindingQueriesHitTriggers(); }

// Getters answer without a settings object too: gravity reads as zero here.
void Physics2D_Bind_get_gravity_Injected(Vector2f* out)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    *out = settings ? settings->GetGravity() : Vector2f(0.0f, 0.0f);
}

// Returns 0 without a settings object, as does the rotation speed getter; a script cannot tell
// that from a real setting of 0.
float Physics2D_Bind_get_velocityThreshold()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings ? settings->GetVelocityThreshold() : 0.0f;
}

float Physics2D_Bind_get_maxRotationSpeed()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings ? settings->GetMaxRotationSpeed() : 0.0f;
}

// Without a settings object the value is dropped silently; the other two settings setters do the
// same.
void Physics2D_Bind_set_gravity_Injected(const Vector2f* value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetGravity(*value);
}

void Physics2D_Bind_set_velocityThreshold(float value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetVelocityThreshold(value);
}

void Physics2D_Bind_set_maxRotationSpeed(float value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetMaxRotationSpeed(value);
}

// ID 0 stands for no object and skips the lookup. The dynamic cast turns an ID of some other kind
// of object into null, so the script gets either a collider or null, never a wrapper of the wrong
// type.
ScriptingObjectPtr Physics2D_Bind_GetColliderFromInstanceID(int32_t instanceID)
{
    return WrapperOrNull(instanceID ? dynamic_pptr_cast<Collider2D>(Object::IDToPointer(instanceID)) : nullptr);
}

// Follows the same rules as the collider lookup, with Rigidbody2D as the accepted type.
ScriptingObjectPtr Physics2D_Bind_GetRigidbodyFromInstanceID(int32_t instanceID)
{
    return WrapperOrNull(instanceID ? dynamic_pptr_cast<Rigidbody2D>(Object::IDToPointer(instanceID)) : nullptr);
}

void Physics2D_Bind_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                   const ContactFilter2D* filter, ManagedRaycastHit2D* hit)
{
    *hit = ManagedRaycastHit2D{};
    // The output record was zeroed first, so a missing manager and a miss look alike to the
    // script: a null collider and zero distance.
    PhysicsManager2D* manager = Manager();
    if (!manager)
        return;
    std::vector<RaycastHit2DRecord>& hits = manager->BindingHitBuffer();
    // A capacity of 1 is enough because hits come nearest first.
    CastHits(*origin, *direction, distance, *filter, 1, hits);
    if (!hits.empty())
        *hit = ToManaged(hits.front());
}

int32_t Physics2D_Bind_INTERNAL_CALL_Internal_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, float distance,
                                                              const ContactFilter2D* filter, ScriptingArrayPtr results)
{
    // The array's length serves as the query's capacity, so no more hits are requested than can be
    // stored and WriteHits has nothing to cut. An empty array ends in CastHits with no query made.
    const int capacity = static_cast<int>(ScriptingArrayLengthSafe(results));
    PhysicsManager2D* manager = Manager();
    if (!manager)
        return 0;
    std::vector<RaycastHit2DRecord>& hits = manager->BindingHitBuffer();
    CastHits(*origin, *direction, distance, *filter, capacity, hits);
    return WriteHits(hits, results);
}

// Every 2D collider a 3D ray passes through, in the order the ray meets their depths.
std::vector<RaycastHit2DRecord> GetRayIntersections2D(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask)
{
    // The work is done in two stages. A flat 2D cast along the ray's shadow collects candidates,
    // then each candidate is tested at the one point where the 3D ray crosses the plane of its
    // depth.
    const ManagedRay rayRecord = {origin, direction};
    const ManagedRay* ray = &rayRecord;
    std::vector<RaycastHit2DRecord> recorded;
    PhysicsManager2D* manager = Manager();
    const float length = Magnitude(ray->direction);
    // Written as !(length > 0) so that a NaN direction is refused together with a zero one; both
    // would spoil the division below.
    if (!manager || manager->IsWorldEmpty() || !(length > 0.0f) || std::isnan(distance))
        return recorded;
    const Vector3f d = ray->direction / length;
    const bool infinite = std::isinf(distance) && distance > 0.0f;
    // A negative distance becomes 0, which leaves the depth unchanged and so gives no hits at the
    // check below.
    const float cast = infinite ? kInfiniteCastLength : std::max(distance, 0.0f);
    // Example: direction (3, 0, 4) has length 5, so d is (0.6, 0, 0.8). From z = 0 with a distance
    // of 10 the ray ends at z = 8.
    const float endZ = ray->origin.z + d.z * cast;
    // A ray that stays at one depth crosses no collider plane. Returning here also keeps d.z and
    // cast away from zero, and both are divisors further down.
    if (std::fabs(ray->origin.z - endZ) <= 1e-6f)
        return recorded;

    ContactFilter2D filter;
    // Triggers are requested outright, then QueryFilter masks the request with the settings, so
    // the settings alone decide for this query.
    filter.useTriggers = true;
    filter.useLayerMask = true;
    filter.layerMask = layerMask;
    filter.useDepth = true;
    // The range needs its lower end first, while the ray may run towards either sign of z; hence
    // min and max of the two ends.
    filter.minDepth = std::min(ray->origin.z, endZ);
    filter.maxDepth = std::max(ray->origin.z, endZ);
    const Vector2f origin2D(ray->origin.x, ray->origin.y);
    const ContactFilter2D query = QueryFilter(filter);
    // A local vector rather than the manager's buffer. At most 1024 candidates are collected,
    // before the point test removes any.
    std::vector<RaycastHit2DRecord> hits(kCastScratchHits);
    // The length of the ray's shadow in the xy plane. With d = (0.6, 0, 0.8) and a cast of 10 it
    // is 6; for a ray straight along z it is 0, and only the forced start test can find colliders.
    const float planar = cast * std::sqrt(d.x * d.x + d.y * d.y);
    // The start test is forced: colliders holding the ray's start count,
    // however the settings ask, facing back along the ray in the plane
    // (no way at all for a ray straight along z).
    const int n = manager->Raycast(origin2D, Vector2f(d.x, d.y), planar, query, hits.data(), kCastScratchHits, nullptr, true);
    hits.resize(static_cast<size_t>(std::max(n, 0)));
    const bool towardsPositive = endZ > ray->origin.z;
    // The cast orders hits by distance in the plane, but the result must follow depth: rising z
    // for a ray towards positive z, falling z otherwise. The sort is stable, so colliders at equal
    // depth keep the order the cast gave them.
    std::stable_sort(hits.begin(), hits.end(), [&](const RaycastHit2DRecord& a, const RaycastHit2DRecord& b) {
        const float za = TransformDepth(*a.collider), zb = TransformDepth(*b.collider);
        return towardsPositive ? za < zb : za > zb;
    });
    for (const RaycastHit2DRecord& h : hits)
    {
        // Where the ray meets the collider's plane.
        const float t = (TransformDepth(*h.collider) - ray->origin.z) / d.z;
        // Drops planes behind the origin or past the end of the ray. The negated comparison also
        // drops a NaN.
        if (!(t >= 0.0f) || t > cast)
            continue;
        // Continuing the example from the origin with a collider at depth 4: t = 4 / 0.8 = 5 and p
        // = (3, 0).
        const Vector2f p(ray->origin.x + d.x * t, ray->origin.y + d.y * t);
        // The flat cast only shows that the shadow meets the collider somewhere. The collider
        // counts only if it covers p, the place where the ray is when it reaches that depth.
        if (!h.collider->OverlapPoint(p))
            continue;
        RaycastHit2DRecord r = h;
        // Point, distance and fraction are replaced with values of the 3D ray, since those from
        // the cast describe its shadow. The normal and the collider stay as the cast reported
        // them.
        r.centroid = r.point = p;
        r.distance = t;
        // For an infinite ray the fraction is the distance itself, matching the scaling CastHits
        // applies. In the example, t = 5 on a cast of 10 gives 0.5.
        r.fraction = infinite ? t : t / cast;
        recorded.push_back(r);
    }
    return recorded;
}

ScriptingArrayPtr Physics2D_Bind_INTERNAL_CALL_GetRayIntersectionAll(const ManagedRay* ray, float distance, int32_t layerMask)
{
    return NewHitArray(GetRayIntersections2D(ray->origin, ray->direction, distance, layerMask));
}

int32_t Physics2D_Bind_INTERNAL_CALL_GetRayIntersectionNonAlloc(const ManagedRay* ray, float distance, int32_t layerMask, ScriptingArrayPtr results)
{
    // Tested before the query, so an array without room costs no cast.
    if (ScriptingArrayLengthSafe(results) <= 0)
        return 0;
    // The list is already in the ray's depth order, so a short array keeps the colliders met
    // first: five crossings and three elements give the first three.
    return WriteHits(GetRayIntersections2D(ray->origin, ray->direction, distance, layerMask), results);
}

ScriptingArrayPtr Physics2D_Bind_INTERNAL_CALL_Internal_OverlapCircleAll(const Vector2f* point, float radius, const ContactFilter2D* filter)
{
    // The class is resolved before the query, because without it no array can be made.
    ScriptingClassPtr klass = Physics2DClass("Collider2D");
    if (!klass)
        return nullptr;
    // Stands in for the manager's buffer when there is no manager, so the code below builds an
    // empty array instead of returning null.
    std::vector<Collider2D*> none;
    PhysicsManager2D* manager = Manager();
    std::vector<Collider2D*>& found = manager ? manager->BindingColliderBuffer() : none;
    if (manager)
        OverlapColliders(*manager, *point, radius, *filter, kCastScratchHits, found);
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(void*), static_cast<int32_t>(found.size()));
    // The loop condition also tests the array, so a failed creation skips the loop and null is
    // returned. Elements are set through the runtime's setter because they are object references,
    // not plain data.
    for (size_t i = 0; array && i < found.size(); ++i)
        ScriptingArraySetPointer(array, static_cast<int32_t>(i), GetOrCreateManagedWrapper(found[i]));
    return array;
}

int32_t Physics2D_Bind_INTERNAL_CALL_Internal_OverlapCircleNonAlloc(const Vector2f* point, float radius, const ContactFilter2D* filter,
                                                                    ScriptingArrayPtr results)
{
    const int capacity = static_cast<int>(ScriptingArrayLengthSafe(results));
    PhysicsManager2D* manager = Manager();
    if (capacity <= 0 || !manager)
        return 0;
    // The first colliders found, as many as the array holds (never more
    // than the scratch limit the unbounded query keeps).
    std::vector<Collider2D*>& found = manager->BindingColliderBuffer();
    // An array of 5000 elements still asks for at most 1024 colliders, and one of 10 asks for 10.
    OverlapColliders(*manager, *point, radius, *filter, std::min(capacity, kCastScratchHits), found);
    // The query was limited to the array's length, so every index below count lies within the
    // array. Elements from count on are left as they were.
    const int count = static_cast<int>(found.size());
    for (int i = 0; i < count; ++i)
        ScriptingArraySetPointer(results, i, GetOrCreateManagedWrapper(found[static_cast<size_t>(i)]));
    return count;
}

int32_t Physics2D_Bind_INTERNAL_CALL_GetColliderColliderContacts(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2,
                                                                 const ContactFilter2D* filter, ScriptingArrayPtr results)
{
    // Null arguments are reported by name and in parameter order, before any native object is
    // looked up. A wrapper that is present but has lost its native object raises the null
    // reference exception further down.
    if (!collider1)
        RaiseArgumentNullException("collider1");
    if (!collider2)
        RaiseArgumentNullException("collider2");
    if (!results)
        RaiseArgumentNullException("results");
    Collider2D* a = NativeOrThrow<Collider2D>(collider1);
    Collider2D* b = NativeOrThrow<Collider2D>(collider2);
    const int capacity = static_cast<int>(ScriptingArrayLengthSafe(results));
    PhysicsManager2D* manager = Manager();
    if (capacity <= 0 || !manager)
        return 0;
    // One record per array element, in a local vector that leaves the manager's shared buffers
    // alone.
    std::vector<ContactPoint2DRecord> points(static_cast<size_t>(capacity));
    // The filter goes through as the script gave it, without QueryFilter, so the setting for
    // triggers is not applied here.
    const int n = manager->GetColliderColliderContacts(a, b, *filter, points.data(), capacity);
    // The capacity check above ensures that element 0 exists.
    ManagedContactPoint2D* out = static_cast<ManagedContactPoint2D*>(ScriptingArrayElementPtr(results, 0, sizeof(ManagedContactPoint2D)));
    for (int i = 0; i < n; ++i)
    {
        const ContactPoint2DRecord& p = points[static_cast<size_t>(i)];
        // Aggregate initialisation goes by position, so this list must keep the field order of
        // ManagedContactPoint2D. Swapping two integer members there would compile and give scripts
        // wrong values.
        out[i] = ManagedContactPoint2D{p.point,         p.normal,     p.relativeVelocity, p.separation,     p.normalImpulse,           p.tangentImpulse,
                                       p.collider,      p.otherCollider, p.rigidbody,     p.otherRigidbody, p.enabled ? 1 : 0};
    }
    return n;
}

// ---- Rigidbody2D ----------------------------------------------------------------------------

namespace
{
// Every Rigidbody2D call goes through here, so a null or dead wrapper raises before the body is
// touched or an output is written.
Rigidbody2D* Body(ScriptingObjectPtr self) { return NativeOrThrow<Rigidbody2D>(self); }

// The body stores its material as an instance ID, with 0 for none. An ID that no longer leads to a
// material reads as null.
ScriptingObjectPtr MaterialWrapper(int32_t instanceID)
{
    return WrapperOrNull(instanceID ? dynamic_pptr_cast<PhysicsMaterial2D>(Object::IDToPointer(instanceID)) : nullptr);
}

// The reverse of MaterialWrapper. It does not use NativeOrThrow, because null is a valid value to
// assign: a null wrapper or one whose material is gone gives 0, which clears the material.
int32_t MaterialID(ScriptingObjectPtr wrapper)
{
    PhysicsMaterial2D* material = wrapper ? static_cast<PhysicsMaterial2D*>(ManagedWrapperGetNativePtr(wrapper)) : nullptr;
    return material ? material->GetInstanceID() : 0;
}
} // namespace

// In these accessors vectors travel through pointers, while numbers, flags and wrappers are passed
// by value.
void Rigidbody2D_Bind_get_position_Injected(ScriptingObjectPtr self, Vector2f* out) { *out = Body(self)->GetPosition(); }
void Rigidbody2D_Bind_set_rotation(ScriptingObjectPtr self, float value) { Body(self)->SetRotation(value); }
void Rigidbody2D_Bind_MovePosition_Injected(ScriptingObjectPtr self, const Vector2f* value) { Body(self)->MovePosition(*value); }
void Rigidbody2D_Bind_get_velocity_Injected(ScriptingObjectPtr self, Vector2f* out) { *out = Body(self)->GetVelocity(); }
void Rigidbody2D_Bind_set_velocity_Injected(ScriptingObjectPtr self, const Vector2f* value) { Body(self)->SetVelocity(*value); }
float Rigidbody2D_Bind_get_angularVelocity(ScriptingObjectPtr self) { return Body(self)->GetAngularVelocity(); }
void Rigidbody2D_Bind_set_angularVelocity(ScriptingObjectPtr self, float value) { Body(self)->SetAngularVelocity(value); }
float Rigidbody2D_Bind_get_mass(ScriptingObjectPtr self) { return Body(self)->GetMass(); }
void Rigidbody2D_Bind_set_mass(ScriptingObjectPtr self, float value) { Body(self)->SetMass(value); }
ScriptingObjectPtr Rigidbody2D_Bind_get_sharedMaterial(ScriptingObjectPtr self) { return MaterialWrapper(Body(self)->GetMaterial()); }
void Rigidbody2D_Bind_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value) { Body(self)->SetMaterial(MaterialID(value)); }

// The centre of mass in the body's own frame.
void Rigidbody2D_Bind_get_centerOfMass_Injected(ScriptingObjectPtr self, Vector2f* out)
{
    *out = Body(self)->GetCenterOfMass();
}

void Rigidbody2D_Bind_set_centerOfMass_Injected(ScriptingObjectPtr self, const Vector2f* value) { Body(self)->SetCenterOfMass(*value); }

float Rigidbody2D_Bind_get_angularDrag(ScriptingObjectPtr self) { return Body(self)->GetAngularDrag(); }
void Rigidbody2D_Bind_set_angularDrag(ScriptingObjectPtr self, float value) { Body(self)->SetAngularDrag(value); }
float Rigidbody2D_Bind_get_gravityScale(ScriptingObjectPtr self) { return Body(self)->GetGravityScale(); }
void Rigidbody2D_Bind_set_gravityScale(ScriptingObjectPtr self, float value) { Body(self)->SetGravityScale(value); }
// The body type crosses as a plain integer in both directions, with no conversion here; its
// meaning belongs to Rigidbody2D.
int32_t Rigidbody2D_Bind_get_bodyType(ScriptingObjectPtr self) { return Body(self)->GetBodyType(); }
void Rigidbody2D_Bind_set_bodyType(ScriptingObjectPtr self, int32_t value) { Body(self)->SetBodyType(value); }
bool Rigidbody2D_Bind_get_simulated(ScriptingObjectPtr self) { return Body(self)->GetSimulated(); }
void Rigidbody2D_Bind_set_simulated(ScriptingObjectPtr self, bool value) { Body(self)->SetSimulated(value); }
// The mode is handed on unread, as it is for the force at a position and the torque.
void Rigidbody2D_Bind_AddForce_Injected(ScriptingObjectPtr self, const Vector2f* force, int32_t mode) { Body(self)->AddForce(*force, mode); }

void Rigidbody2D_Bind_AddForceAtPosition_Injected(ScriptingObjectPtr self, const Vector2f* force, const Vector2f* position, int32_t mode)
{
    Body(self)->AddForceAtPosition(*force, *position, mode);
}

void Rigidbody2D_Bind_AddTorque(ScriptingObjectPtr self, float torque, int32_t mode) { Body(self)->AddTorque(torque, mode); }

// ---- colliders ------------------------------------------------------------------------------

namespace
{
// The counterpart of Body for calls shared by all colliders. Calls that belong to one shape name
// their type to NativeOrThrow directly.
Collider2D* ColliderOf(ScriptingObjectPtr self) { return NativeOrThrow<Collider2D>(self); }
}

void Collider2D_Bind_get_offset_Injected(ScriptingObjectPtr self, Vector2f* out) { *out = ColliderOf(self)->GetOffset(); }
void Collider2D_Bind_set_offset_Injected(ScriptingObjectPtr self, const Vector2f* value) { ColliderOf(self)->SetOffset(*value); }

// A collider without a body is a normal case and gives null; only a bad collider wrapper raises.
ScriptingObjectPtr Collider2D_Bind_get_attachedRigidbody(ScriptingObjectPtr self)
{
    return WrapperOrNull(ColliderOf(self)->GetAttachedRigidbody());
}

// The world box around the collider's fixtures, flat at the collider's depth.
void Collider2D_Bind_get_bounds_Injected(ScriptingObjectPtr self, ManagedBounds* out)
{
    // Resolved before the transforms are synchronised, so a dead wrapper raises without side
    // effects.
    Collider2D* collider = ColliderOf(self);
    // A transform moved since the last step is where the bounds are asked for.
    if (PhysicsManager2D* manager = Manager())
        manager->SyncTransformsIfAutoSync();
    // Read after the synchronisation above, like the fixtures' boxes below, so the depth and the
    // flat box describe the same moment.
    const float z = TransformDepth(*collider);
    // Tells whether `all` holds a real box yet; its zeroed start value must not count as one.
    bool any = false;
    physics2d::BoundingRect2D all{};
    for (physics2d::SolverFixture* fixture : collider->GetFixtures())
    {
        // A body out of the simulation keeps its shapes out of the world.
        if (!fixture->GetBody()->IsActive())
            continue;
        const physics2d::b2Shape* shape = fixture->GetShape();
        // A shape can have several children, each with its own box, and the result must enclose
        // all of them.
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            physics2d::BoundingRect2D box;
            shape->ComputeBounds(box, fixture->GetBody()->GetPose(), child, true);
            // The first box replaces the zeroed one. Otherwise the origin would always be
            // included, and a collider spanning x from 5 to 6 would report 0 to 6.
            if (!any)
                all = box;
            // Grows the box on both sides. Boxes from (1, 1) to (2, 2) and from (3, 0) to (4, 1)
            // join to (1, 0) to (4, 2). For the first box this changes nothing.
            all.lower = physics2d::Vec2(std::min(all.lower.x, box.lower.x), std::min(all.lower.y, box.lower.y));
            all.upper = physics2d::Vec2(std::max(all.upper.x, box.upper.x), std::max(all.upper.y, box.upper.y));
            any = true;
        }
    }
    // Without an active fixture there is no box to report, so the bounds shrink to a point at the
    // transform's position with zero extents.
    if (!any)
    {
        const Vector3f p = collider->GetTransform().GetPosition();
        *out = ManagedBounds{p, Vector3f(0, 0, 0)};
        return;
    }
    const physics2d::Vec2 c = all.Center(), e = all.Extents();
    *out = ManagedBounds{Vector3f(c.x, c.y, z), Vector3f(e.x, e.y, 0)};
}

// A ray from the collider's offset in world space that never reports the collider itself and
// always reports the colliders holding its start.
int32_t Collider2D_Bind_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Vector2f* direction, float distance,
                                                       const ContactFilter2D* filter, ScriptingArrayPtr results)
{
    // Resolved before the capacity check, so a dead collider raises even when the array is empty.
    Collider2D* collider = ColliderOf(self);
    const int capacity = static_cast<int>(ScriptingArrayLengthSafe(results));
    if (capacity <= 0)
        return 0;
    PhysicsManager2D* manager = Manager();
    if (!manager)
        return 0;
    const bool infinite = std::isinf(distance) && distance > 0.0f;
    // Does not go through CastHits, because the collider supplies the start point and leaves
    // itself out. The handling of infinity, the settings' trigger mask and the buffer resizing are
    // therefore repeated here and must stay in step with CastHits.
    std::vector<RaycastHit2DRecord>& hits = manager->BindingHitBuffer();
    hits.resize(static_cast<size_t>(capacity));
    const int n = collider->Raycast(*direction, QueryFilter(*filter), hits.data(), capacity, infinite ? kInfiniteCastLength : distance);
    hits.resize(static_cast<size_t>(std::max(n, 0)));
    // The same rescaling as in CastHits, so a script reads the fraction of an infinite cast alike
    // from both calls.
    if (infinite)
        for (RaycastHit2DRecord& h : hits)
            h.fraction *= kInfiniteCastLength;
    return WriteHits(hits, results);
}

void BoxCollider2D_Bind_get_size_Injected(ScriptingObjectPtr self, Vector2f* out) { *out = NativeOrThrow<BoxCollider2D>(self)->GetSize(); }
void CapsuleCollider2D_Bind_get_size_Injected(ScriptingObjectPtr self, Vector2f* out) { *out = NativeOrThrow<CapsuleCollider2D>(self)->GetSize(); }
float CircleCollider2D_Bind_get_radius(ScriptingObjectPtr self) { return NativeOrThrow<CircleCollider2D>(self)->GetRadius(); }
void CircleCollider2D_Bind_set_radius(ScriptingObjectPtr self, float value) { NativeOrThrow<CircleCollider2D>(self)->SetRadius(value); }

// A new array of the first path's points (empty without paths, never null).
ScriptingArrayPtr PolygonCollider2D_Bind_get_points(ScriptingObjectPtr self)
{
    PolygonCollider2D* collider = NativeOrThrow<PolygonCollider2D>(self);
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (!core || !core->vector2)
        return nullptr;
    size_t count = 0;
    // The collider sets count through the reference, so it has to be read after this call.
    const Vector2f* points = collider->GetFirstPathPoints(count);
    ScriptingArrayPtr array = CreateScriptingArray(core->vector2, sizeof(Vector2f), static_cast<int32_t>(count));
    // The copy is bytewise, so native and managed vectors must share one layout of two floats;
    // three points copy 24 bytes. With no points there is no element 0 to ask for.
    if (array && count > 0)
        memcpy(ScriptingArrayElementPtr(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

// A null array counts as an empty one: one path without points.
void PolygonCollider2D_Bind_set_points(ScriptingObjectPtr self, ScriptingArrayPtr points)
{
    PolygonCollider2D* collider = NativeOrThrow<PolygonCollider2D>(self);
    const size_t count = ScriptingArrayLengthSafe(points);
    // The address of the first element is taken only when there is one. An empty array therefore
    // reaches SetPoints as a null pointer with a count of 0.
    const Vector2f* data = count > 0 ? static_cast<const Vector2f*>(ScriptingArrayElementPtr(points, 0, sizeof(Vector2f))) : nullptr;
    collider->SetPoints(data, count);
}

// ---- joints and the effector ----------------------------------------------------------------

namespace
{
// For members common to all joints. AnchoredOf serves those that need an anchor, and calls of a
// single joint type name that type themselves.
Joint2D* JointOf(ScriptingObjectPtr self) { return NativeOrThrow<Joint2D>(self); }
AnchoredJoint2D* AnchoredOf(ScriptingObjectPtr self) { return NativeOrThrow<AnchoredJoint2D>(self); }
} // namespace

// Null means that no body is connected; it is not an error.
ScriptingObjectPtr Joint2D_Bind_get_connectedBody(ScriptingObjectPtr self) { return WrapperOrNull(JointOf(self)->GetConnectedBody()); }

void Joint2D_Bind_set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    // The joint must be alive and raises if it is not, but the body may be null: assigning null is
    // how a script disconnects the joint.
    Joint2D* joint = JointOf(self);
    // By instance id: a wrapper whose body is gone connects to nothing.
    Rigidbody2D* native = body ? static_cast<Rigidbody2D*>(ManagedWrapperGetNativePtr(body)) : nullptr;
    const int32_t id = native ? native->GetInstanceID() : 0;
    // The ID is looked up again instead of using the pointer directly, so the joint receives an
    // object that is still registered and is a Rigidbody2D, or null.
    joint->SetConnectedBody(id ? dynamic_pptr_cast<Rigidbody2D>(Object::IDToPointer(id)) : nullptr);
}

void Joint2D_Bind_set_enableCollision(ScriptingObjectPtr self, bool value) { JointOf(self)->SetEnableCollision(value); }
void AnchoredJoint2D_Bind_get_anchor_Injected(ScriptingObjectPtr self, Vector2f* out) { *out = AnchoredOf(self)->GetAnchor(); }
void AnchoredJoint2D_Bind_set_anchor_Injected(ScriptingObjectPtr self, const Vector2f* value) { AnchoredOf(self)->SetAnchor(*value); }
void AnchoredJoint2D_Bind_get_connectedAnchor_Injected(ScriptingObjectPtr self, Vector2f* out) { *out = AnchoredOf(self)->GetConnectedAnchor(); }

void AnchoredJoint2D_Bind_set_connectedAnchor_Injected(ScriptingObjectPtr self, const Vector2f* value)
{
    AnchoredOf(self)->SetConnectedAnchor(*value);
}

void AnchoredJoint2D_Bind_set_autoConfigureConnectedAnchor(ScriptingObjectPtr self, bool value)
{
    AnchoredOf(self)->SetAutoConfigureConnectedAnchor(value);
}

void SpringJoint2D_Bind_set_autoConfigureDistance(ScriptingObjectPtr self, bool value) { NativeOrThrow<SpringJoint2D>(self)->SetAutoConfigureDistance(value); }
float SpringJoint2D_Bind_get_distance(ScriptingObjectPtr self) { return NativeOrThrow<SpringJoint2D>(self)->GetDistance(); }
void SpringJoint2D_Bind_set_distance(ScriptingObjectPtr self, float value) { NativeOrThrow<SpringJoint2D>(self)->SetDistance(value); }
void SpringJoint2D_Bind_set_dampingRatio(ScriptingObjectPtr self, float value) { NativeOrThrow<SpringJoint2D>(self)->SetDampingRatio(value); }
void SpringJoint2D_Bind_set_frequency(ScriptingObjectPtr self, float value) { NativeOrThrow<SpringJoint2D>(self)->SetFrequency(value); }
void FrictionJoint2D_Bind_set_maxForce(ScriptingObjectPtr self, float value) { NativeOrThrow<FrictionJoint2D>(self)->SetMaxForce(value); }
void FrictionJoint2D_Bind_set_maxTorque(ScriptingObjectPtr self, float value) { NativeOrThrow<FrictionJoint2D>(self)->SetMaxTorque(value); }
bool HingeJoint2D_Bind_get_useMotor(ScriptingObjectPtr self) { return NativeOrThrow<HingeJoint2D>(self)->GetUseMotor(); }
void HingeJoint2D_Bind_set_useMotor(ScriptingObjectPtr self, bool value) { NativeOrThrow<HingeJoint2D>(self)->SetUseMotor(value); }
// Motor settings cross as one whole struct through the pointer, so a script changes one value by
// reading the motor, editing it and setting it back.
void HingeJoint2D_Bind_get_motor_Injected(ScriptingObjectPtr self, JointMotor2D* out) { *out = NativeOrThrow<HingeJoint2D>(self)->GetMotor(); }
void HingeJoint2D_Bind_set_motor_Injected(ScriptingObjectPtr self, const JointMotor2D* value) { NativeOrThrow<HingeJoint2D>(self)->SetMotor(*value); }
void RelativeJoint2D_Bind_set_maxForce(ScriptingObjectPtr self, float value) { NativeOrThrow<RelativeJoint2D>(self)->SetMaxForce(value); }
void RelativeJoint2D_Bind_set_autoConfigureOffset(ScriptingObjectPtr self, bool value) { NativeOrThrow<RelativeJoint2D>(self)->SetAutoConfigureOffset(value); }
void SliderJoint2D_Bind_set_useLimits(ScriptingObjectPtr self, bool value) { NativeOrThrow<SliderJoint2D>(self)->SetUseLimits(value); }

// The limits are replaced as a pair; whether they take effect is a separate switch, set through
// set_useLimits.
void SliderJoint2D_Bind_set_limits_Injected(ScriptingObjectPtr self, const JointTranslationLimits2D* value)
{
    NativeOrThrow<SliderJoint2D>(self)->SetLimits(*value);
}

void TargetJoint2D_Bind_set_target_Injected(ScriptingObjectPtr self, const Vector2f* value) { NativeOrThrow<TargetJoint2D>(self)->SetTarget(*value); }
float TargetJoint2D_Bind_get_frequency(ScriptingObjectPtr self) { return NativeOrThrow<TargetJoint2D>(self)->GetFrequency(); }
void TargetJoint2D_Bind_set_frequency(ScriptingObjectPtr self, float value) { NativeOrThrow<TargetJoint2D>(self)->SetFrequency(value); }
void WheelJoint2D_Bind_set_useMotor(ScriptingObjectPtr self, bool value) { NativeOrThrow<WheelJoint2D>(self)->SetUseMotor(value); }
void WheelJoint2D_Bind_get_motor_Injected(ScriptingObjectPtr self, JointMotor2D* out) { *out = NativeOrThrow<WheelJoint2D>(self)->GetMotor(); }
void WheelJoint2D_Bind_set_motor_Injected(ScriptingObjectPtr self, const JointMotor2D* value) { NativeOrThrow<WheelJoint2D>(self)->SetMotor(*value); }
void AreaEffector2D_Bind_set_forceVariation(ScriptingObjectPtr self, float value) { NativeOrThrow<AreaEffector2D>(self)->SetForceVariation(value); }

// A new native material bound to the script's wrapper.
void PhysicsMaterial2D_Bind_Create_Internal(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(TypeOf<PhysicsMaterial2D>(), TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // A null name leaves the new material with the name it was produced with.
    if (name)
        material->SetName(ScriptingStringToCoreDirect(name).c_str());
    // Attached after the name is set and before the material is awakened, so the wrapper is
    // already in place when AwakeAfterLoad runs.
    AttachManagedWrapper(self, *material);
    material->AwakeAfterLoad(kDefaultAwakeFromLoad);
}

// ---- registration -------------------------------------------------------------------------

// One registration routine per call, named after it, each handing its
// (name, bound function) pair to the managed runtime.
#define VELMO_PHYSICS2D_CALLS(X) \
    X(Collider2D, get_attachedRigidbody) \
    X(Collider2D, get_bounds_Injected) \
    X(CircleCollider2D, get_radius) \
    X(CircleCollider2D, set_radius) \
    X(CapsuleCollider2D, get_size_Injected) \
    X(BoxCollider2D, get_size_Injected) \
    X(Joint2D, get_connectedBody) \
    X(Joint2D, set_connectedBody) \
    X(Joint2D, set_enableCollision) \
    X(AnchoredJoint2D, get_anchor_Injected) \
    X(AnchoredJoint2D, set_anchor_Injected) \
    X(AnchoredJoint2D, get_connectedAnchor_Injected) \
    X(AnchoredJoint2D, set_connectedAnchor_Injected) \
    X(AnchoredJoint2D, set_autoConfigureConnectedAnchor) \
    X(SpringJoint2D, set_autoConfigureDistance) \
    X(SpringJoint2D, get_distance) \
    X(SpringJoint2D, set_distance) \
    X(SpringJoint2D, set_dampingRatio) \
    X(SpringJoint2D, set_frequency) \
    X(FrictionJoint2D, set_maxForce) \
    X(FrictionJoint2D, set_maxTorque) \
    X(HingeJoint2D, get_useMotor) \
    X(HingeJoint2D, set_useMotor) \
    X(HingeJoint2D, get_motor_Injected) \
    X(HingeJoint2D, set_motor_Injected) \
    X(RelativeJoint2D, set_maxForce) \
    X(RelativeJoint2D, set_autoConfigureOffset) \
    X(SliderJoint2D, set_useLimits) \
    X(SliderJoint2D, set_limits_Injected) \
    X(TargetJoint2D, set_target_Injected) \
    X(TargetJoint2D, get_frequency) \
    X(TargetJoint2D, set_frequency) \
    X(WheelJoint2D, set_useMotor) \
    X(WheelJoint2D, get_motor_Injected) \
    X(WheelJoint2D, set_motor_Injected) \
    X(AreaEffector2D, set_forceVariation) \
    X(PhysicsMaterial2D, Create_Internal) \
    X(Physics2D, get_queriesHitTriggers) \
    X(Physics2D, get_gravity_Injected) \
    X(Physics2D, set_gravity_Injected) \
    X(Physics2D, get_velocityThreshold) \
    X(Physics2D, set_velocityThreshold) \
    X(Physics2D, get_maxRotationSpeed) \
    X(Physics2D, set_maxRotationSpeed) \
    X(Physics2D, GetColliderFromInstanceID) \
    X(Physics2D, GetRigidbodyFromInstanceID) \
    X(Physics2D, INTERNAL_CALL_Internal_Raycast) \
    X(Physics2D, INTERNAL_CALL_Internal_RaycastNonAlloc) \
    X(Physics2D, INTERNAL_CALL_GetRayIntersectionAll) \
    X(Physics2D, INTERNAL_CALL_GetRayIntersectionNonAlloc) \
    X(Physics2D, INTERNAL_CALL_Internal_OverlapCircleAll) \
    X(Physics2D, INTERNAL_CALL_Internal_OverlapCircleNonAlloc) \
    X(Physics2D, INTERNAL_CALL_GetColliderColliderContacts) \
    X(Rigidbody2D, get_position_Injected) \
    X(Rigidbody2D, set_rotation) \
    X(Rigidbody2D, MovePosition_Injected) \
    X(Rigidbody2D, get_velocity_Injected) \
    X(Rigidbody2D, set_velocity_Injected) \
    X(Rigidbody2D, get_angularVelocity) \
    X(Rigidbody2D, set_angularVelocity) \
    X(Rigidbody2D, get_mass) \
    X(Rigidbody2D, set_mass) \
    X(Rigidbody2D, get_sharedMaterial) \
    X(Rigidbody2D, set_sharedMaterial) \
    X(Rigidbody2D, get_centerOfMass_Injected) \
    X(Rigidbody2D, set_centerOfMass_Injected) \
    X(Rigidbody2D, get_angularDrag) \
    X(Rigidbody2D, set_angularDrag) \
    X(Rigidbody2D, get_gravityScale) \
    X(Rigidbody2D, set_gravityScale) \
    X(Rigidbody2D, get_bodyType) \
    X(Rigidbody2D, set_bodyType) \
    X(Rigidbody2D, get_simulated) \
    X(Rigidbody2D, set_simulated) \
    X(Rigidbody2D, AddForce_Injected) \
    X(Rigidbody2D, AddForceAtPosition_Injected) \
    X(Rigidbody2D, AddTorque) \
    X(Collider2D, get_offset_Injected) \
    X(Collider2D, set_offset_Injected) \
    X(Collider2D, INTERNAL_CALL_Internal_Raycast) \
    X(PolygonCollider2D, get_points) \
    X(PolygonCollider2D, set_points)

// Adjacent string literals join, so (Physics2D, get_gravity_Injected) registers
// "VelmoEngine.Physics2D::get_gravity_Injected" with Physics2D_Bind_get_gravity_Injected. An entry
// without a matching function does not compile. The cast to a plain pointer drops the signature,
// so the compiler cannot check it against the managed declaration; the two must be kept equal by
// hand.
#define VELMO_PHYSICS2D_REGISTER(Class, Member) \
    void Register_##Class##_##Member() \
    { \
        xentra_register_internal_call("VelmoEngine." #Class "::" #Member, reinterpret_cast<const void*>(&Class##_Bind_##Member)); \
    }
// Expanded outside the anonymous namespace, which gives the routines external linkage, so other
// code can call a single one.
VELMO_PHYSICS2D_CALLS(VELMO_PHYSICS2D_REGISTER)
#undef VELMO_PHYSICS2D_REGISTER

namespace
{
// The same pairs as data, in the list's order. A call added to the list appears here and among the
// registration routines without further edits.
const InternalCallBinding kPhysics2DCalls[] = {
#define VELMO_PHYSICS2D_BINDING(Class, Member) { "VelmoEngine." #Class "::" #Member, reinterpret_cast<const void*>(&Class##_Bind_##Member) },
    VELMO_PHYSICS2D_CALLS(VELMO_PHYSICS2D_BINDING)
#undef VELMO_PHYSICS2D_BINDING
};

// Takes an untyped pointer to fit the script side's hook. The record must be a ContactPair2D,
// since the cast does not check it.
ScriptingObjectPtr MakeScriptCollision2D(const void* record)
{
    return ConvertCollision2DRecordToManaged(*static_cast<const ContactPair2D*>(record));
}

// The same conversion for the physics manager, whose hook takes the typed record and returns an
// untyped pointer.
void* MakeManagerCollision2D(const ContactPair2D& record) { return ConvertCollision2DRecordToManaged(record); }
} // namespace

// Both hooks lead to ConvertCollision2DRecordToManaged, so a script sees the same Collision2D
// whichever side asks for it. Also run at the end of RegisterPhysics2DInternalCalls.
void InstallPhysics2DScriptCollisions()
{
    SetScriptCollision2DMaker(&MakeScriptCollision2D);
    PhysicsManager2D::SetCollision2DMaker(&MakeManagerCollision2D);
}

void RegisterPhysics2DInternalCalls()
{
#define VELMO_PHYSICS2D_CALL_REGISTRATION(Class, Member) Register_##Class##_##Member();
    // Expands to one call of each Register_ routine, in list order.
    VELMO_PHYSICS2D_CALLS(VELMO_PHYSICS2D_CALL_REGISTRATION)
#undef VELMO_PHYSICS2D_CALL_REGISTRATION
    InstallPhysics2DScriptCollisions();
}

// The table is built over the static array, which lives as long as the program.
InternalCallTable GetPhysics2DInternalCallTable() { return MakeInternalCallTable(kPhysics2DCalls); }

// Derived from the array's size, so it follows the macro list without a number to maintain.
int GetPhysics2DInternalCallCount() { return static_cast<int>(sizeof(kPhysics2DCalls) / sizeof(kPhysics2DCalls[0])); }

const char* GetPhysics2DInternalCallName(int index)
{
    // Valid indices run from 0 to the count minus 1; a negative index or the count itself gives
    // null instead of reading outside the array.
    return index >= 0 && index < GetPhysics2DInternalCallCount() ? kPhysics2DCalls[index].name : nullptr;
}

// ---- the script Collision2D -------------------------------------------------------------------

namespace
{
// Copies the raw bytes of the value to the field's offset inside the object. sizeof(T) decides how
// much is written, so T must have the managed field's size. A field the class does not have is
// skipped without an error.
template<class T>
void SetField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
{
    if (ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name))
        memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
}

// Maps null to 0, the value the lookups by instance ID treat as no object.
int32_t BindingInstanceIDOf(const Object* object) { return object ? object->GetInstanceID() : 0; }
} // namespace

// Builds the object a script receives for a contact. Objects are stored as instance IDs, so no
// wrappers are created for colliders or bodies here.
ScriptingObjectPtr ConvertCollision2DRecordToManaged(const ContactPair2D& record)
{
    ScriptingClassPtr klass = Physics2DClass("Collision2D");
    if (!klass)
        return nullptr;
    ScriptingObjectPtr collision = ScriptingObjectNew(klass);
    if (!collision)
        return nullptr;
    // Contacts are told from the receiver's side. When no receiver is set, colliderA counts as the
    // own collider.
    Collider2D* own = record.receiving ? record.receiving : record.colliderA;
    // The names are relative to the script: m_Collider is the partner in the contact, while
    // m_OtherCollider is the receiver's own collider. The two rigidbody fields follow the same
    // crossing.
    SetField(collision, klass, "m_Collider", BindingInstanceIDOf(record.GetOtherCollider()));
    SetField(collision, klass, "m_OtherCollider", BindingInstanceIDOf(own));
    SetField(collision, klass, "m_Rigidbody", BindingInstanceIDOf(record.GetOtherRigidbody()));
    SetField(collision, klass, "m_OtherRigidbody", BindingInstanceIDOf(record.GetThisRigidbody()));
    SetField(collision, klass, "m_RelativeVelocity", record.GetRelativeVelocity());
    // The cast fixes T as int32_t, so SetField writes four bytes; passing the flag itself could
    // write a different size.
    SetField(collision, klass, "m_Enabled", static_cast<int32_t>(record.enabled ? 1 : 0));
    return collision;
}
