/*
 * Builds each pool's clones once at init and then lends them out by turn. The set turns pool names
 * into lower-case keys kept in two parallel lists, and a lookup lowers the asked name the same way
 * before it scans them. A pool keeps one cursor into its clone array; it takes no note of who
 * holds a clone, so nothing is ever handed back. The wrappers cache each clone's parts and trail
 * time, so lending needs no component search.
 */
#include "Managed/Game/Helpers/TrailPools.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraCulture.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::TrailRenderer;
using VelmoEngine::Transform;

const char* const TrailPool::kDefaultPoolName = "trail";

namespace
{
namespace trail_pools_local
{
// Tests with the engine's own object check rather than a bare pointer compare, and passes the
// object through so that calls can be chained on it.
template<class T>
T* Required(T* object)
{
    if (!Object::op_Implicit(object))
        RaiseNullReference();
    return object;
}
} // namespace trail_pools_local

// The name lowered by the current culture, as the pools are keyed.
XentraString* LowerCased(XentraString* name)
{
    // A pool without a name therefore stops BuildPools with the null-reference error; GetPool
    // tests its name earlier and raises the argument error instead.
    if (!name)
        RaiseNullReference();
    return xentra_string_to_lower(name, nullptr);
}
} // namespace

// Reads the trail time once, while the clone still has the value copied from the template.
// Wrapping a trail that is already hidden would save 0, and RestoreTime could then never bring the
// streak back.
PooledTrail* PooledTrail::Wrap(TrailRenderer* trail)
{
    PooledTrail* p = xentra_new<PooledTrail>();
    if (!p)
        xentra_raise_out_of_memory();
    p->renderer = trail_pools_local::Required(trail);
    p->transform = Transform::Of(trail);
    p->gameObject = trail->get_gameObject();
    p->savedTrailTime = trail->get_time();
    return p;
}

// Leaves savedTrailTime alone, so hiding twice does no harm: a clone built with 0.8 goes to 0 and
// RestoreTime sets 0.8 again.
void PooledTrail::HideTrail() { trail_pools_local::Required(renderer)->set_time(0.0f); }

void PooledTrail::RestoreTime() { trail_pools_local::Required(renderer)->set_time(savedTrailTime); }

void TrailPool::Ctor()
{
    poolName = xentra_string_new(kDefaultPoolName);
    cloneCount = 5;
}

// Makes a fresh array of cloneCount wrappers, so a later call replaces the wrappers but does not
// destroy the earlier clones.
void TrailPool::Populate(Transform* parent)
{
    TrailRenderer* source = trail_pools_local::Required(templateTrail);
    clones = XentraArrayRef<PooledTrail*>{xentra_array_new(XentraClassBinding<PooledTrail>::klass, cloneCount)};
    if (!clones)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < cloneCount; ++i)
    {
        VelmoEngine::GameObject* clone = trail_pools_local::Required(VelmoEngine::Generic::Instantiate(source->get_gameObject(), parent));
        // The world rotation is set after parenting, so a clone faces as the template does however
        // the parent is turned.
        static_cast<Transform*>(clone->get_transform())->set_rotation(Transform::Of(source)->get_rotation());
        clones.At(i) = PooledTrail::Wrap(VelmoEngine::Generic::GetComponent<TrailRenderer>(clone));
    }
}

// Lends the clone under the cursor and moves the cursor on. It does not restore the trail time: a
// clone hidden by its last holder comes out still hidden until RestoreTime is called.
PooledTrail* TrailPool::GetNext(Transform* newParent)
{
    // Also keeps the remainder below from dividing by zero when the pool has no clones.
    if (clones.Length() == 0)
        RaiseIndexOutOfRange();
    PooledTrail* trail = clones.At(nextIndex);
    trail_pools_local::Required(trail->renderer)->Clear();
    trail->transform->set_parent(newParent);
    trail->transform->set_localPosition(VelmoEngine::Vector3{0.0f, 0.0f, 0.0f});
    trail->gameObject->SetActive(true);
    // With five clones the cursor runs 0 to 4, and (4 + 1) % 5 brings it back to 0.
    nextIndex = (nextIndex + 1) % static_cast<int32_t>(clones.Length());
    return trail;
}

void TrailPoolSet::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Outside play no lists are made, and GetPool then answers null for each name.
    if (VelmoEngine::Application::get_isPlaying())
        BuildPools();
}

void TrailPoolSet::BuildPools()
{
    poolNames = NewList<XentraString*>();
    poolsByName = NewList<TrailPool*>();
    for (uint32_t i = 0; i < pools.Length(); ++i)
    {
        TrailPool* pool = pools.At(static_cast<int32_t>(i));
        if (!pool)
            RaiseNullReference();
        pool->Populate(cachedTransform ? cachedTransform : Transform::Of(this));
        XentraString* key = LowerCased(pool->poolName);
        // Keys are compared after lowering, so pools named "Smoke" and "smoke" count as duplicates
        // and raise.
        for (int32_t k = 0; k < poolNames.Count(); ++k)
            if (StringEquals(poolNames.At(k), key))
                RaiseArgument("An item with the same key has already been added.");
        // Both lists grow together: index k in one must mean the same pool in the other, as
        // GetPool relies on it.
        ListAdd(poolNames, key);
        ListAdd(poolsByName, pool);
    }
}

// A null name raises even before the pools are built; an unknown name gives null, which the caller
// has to check.
TrailPool* TrailPoolSet::GetPool(XentraString* name)
{
    if (!name)
        xentra_raise_exception(xentra_get_exception_argument_null("key"));
    if (!poolNames)
        return nullptr;
    XentraString* key = LowerCased(name);
    for (int32_t k = 0; k < poolNames.Count(); ++k)
        if (StringEquals(poolNames.At(k), key))
            return poolsByName.At(k);
    return nullptr;
}

void RegisterTrailPoolClasses(XentraImage* image)
{
    XentraClassBuilder<PooledTrail, XentraObject>(image, "", "PooledTrail")
        .Field("renderer", &PooledTrail::renderer)
        .Field("transform", &PooledTrail::transform)
        .Field("gameObject", &PooledTrail::gameObject)
        .Field("savedTrailTime", &PooledTrail::savedTrailTime)
        .Method("HideTrail", &PooledTrail::HideTrail)
        .Method("RestoreTime", &PooledTrail::RestoreTime);
    // The clone array and the cursor are registered as private, since they are run-time state that
    // Populate and GetNext manage.
    XentraClassBuilder<TrailPool, XentraObject>(image, "", "TrailPool", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("poolName", &TrailPool::poolName)
        .Field("templateTrail", &TrailPool::templateTrail)
        .Field("cloneCount", &TrailPool::cloneCount)
        .Field("clones", &TrailPool::clones, kXentraFieldPrivate)
        .Field("nextIndex", &TrailPool::nextIndex, kXentraFieldPrivate)
        .Constructor(&TrailPool::Ctor)
        .Method("Populate", &TrailPool::Populate)
        .Method("GetNext", &TrailPool::GetNext);
    XentraClassBuilder<TrailPoolSet, ModularBehaviour>(image, "", "TrailPoolSet")
        .Field("pools", &TrailPoolSet::pools)
        .Field("poolNames", &TrailPoolSet::poolNames, kXentraFieldPrivate)
        .Field("poolsByName", &TrailPoolSet::poolsByName, kXentraFieldPrivate)
        .Method("OnInitHook", &TrailPoolSet::OnInitHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("BuildPools", &TrailPoolSet::BuildPools)
        .Method("GetPool", &TrailPoolSet::GetPool);
}
} // namespace Game
