// The emitter transforms of particle systems, refreshed only when the
// transform change dispatch reports a change: the "changed" system at the
// start of each frame, the "moved" system (keeping the simulation matrix
// of the last update) after the update pass and before geometry is built;
// the parent-change system that carries play-on-awake to new children; and
// the rigidbody that gives a moving emitter its velocity.

#include <algorithm>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
// Registration handles; a negative value means "not registered", and the functions below test for
// that before using one as a bit position or passing it to a dispatch.
int s_ChangedSystem = -1;
int s_MovedSystem = -1;
int s_ParentSystem = -1;

const uint32_t kTransformInterests = kInterestPosition | kInterestRotation | kInterestScale;

// Resolves a dispatch entry to the particle system on the same object. An empty slot, a transform
// without a game object and an object without a particle system all give null, so callers test the
// result before using it.
ParticleSystem* SystemAt(const TransformAccess& access)
{
    Transform* t = access.hierarchy->transforms[access.index];
    GameObject* go = t ? t->GetGameObjectPtr() : nullptr;
    return go ? go->QueryComponent<ParticleSystem>() : nullptr;
}

// A re-parented system passes its own play-on-awake to the systems below it.
void OnParentsChanged(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (ParticleSystem* system = SystemAt(entries[i]))
            system->PropagatePlayOnAwakeDown(system->GetSettings().playOnAwake);
}

// Orders by hierarchy first and index second, which puts equal entries side by side as std::unique
// needs.
bool LessAccess(const TransformAccess& a, const TransformAccess& b)
{
    return a.hierarchy != b.hierarchy ? a.hierarchy < b.hierarchy : a.index < b.index;
}
bool SameAccess(const TransformAccess& a, const TransformAccess& b) { return a.hierarchy == b.hierarchy && a.index == b.index; }

} // namespace

// Finds the transform that the emission shape takes from another renderer. Null covers a disabled
// shape module, any other shape type and a reference that no longer resolves;
// RefreshChangedTransforms reads non-null as "refresh this system every frame".
Transform* GetShapeRendererTransform(const ParticleSystem& system)
{
    const ShapeModule& shape = system.GetModules().shape;
    if (!shape.enabled)
        return nullptr;
    if (shape.type == kShapeMeshRenderer)
        if (Renderer* renderer = PPtr<Renderer>(shape.m_MeshRenderer.GetInstanceID()).Dereference())
            return renderer->GetRenderingTransform();
    if (shape.type == kShapeSkinnedMeshRenderer)
        if (SkinnedMeshRenderer* skinned = shape.m_SkinnedMeshRenderer.Dereference())
            return skinned->GetRootBoneTransform();
    return nullptr;
}

namespace
{
template<class T>
T* FindComponentInSelfOrParents(GameObject& go)
{
    // The walk starts at the object itself, so its own component wins over a parent's and the
    // nearest parent wins over those above it.
    for (Transform* t = go.QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
        if (GameObject* owner = t->GetGameObjectPtr())
            if (T* found = owner->QueryComponent<T>())
                return found;
    return nullptr;
}
} // namespace

// Registers just the handles that are still negative, so a repeated call leaves existing
// registrations alone and can pick up a dispatch that was absent the first time.
void RegisterParticleTransformSystems()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        if (s_ChangedSystem < 0)
            s_ChangedSystem = dispatch->RegisterSystem(kTransformInterests);
        if (s_MovedSystem < 0)
            s_MovedSystem = dispatch->RegisterSystem(kTransformInterests);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        if (s_ParentSystem < 0)
            s_ParentSystem = hierarchy->RegisterSystem(kHierarchyChangeParent, &OnParentsChanged);
}

void UnregisterParticleTransformSystems()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        if (s_ChangedSystem >= 0)
            dispatch->UnregisterSystem(&s_ChangedSystem);
        if (s_MovedSystem >= 0)
            dispatch->UnregisterSystem(&s_MovedSystem);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        if (s_ParentSystem >= 0)
            hierarchy->UnregisterSystem(&s_ParentSystem);
    // Clears the handles even when a dispatch was already gone and its branch was skipped, so that
    // a later registration starts afresh.
    s_ChangedSystem = s_MovedSystem = s_ParentSystem = -1;
}

// Looks at the parent-change bit alone. It can stand for all three systems because
// SetTransformInterest switches them together.
bool ParticleSystem::HasTransformInterest() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* t = go ? go->QueryComponent<Transform>() : nullptr;
    if (t == nullptr || t->GetHierarchy() == nullptr || s_ParentSystem < 0)
        return false;
    return TransformHierarchyChangeDispatch::GetSystemInterested(*t->GetHierarchy(), t->GetTransformAccess().index, s_ParentSystem);
}

void ParticleSystem::SetTransformInterest(bool on)
{
    GameObject* go = GetGameObjectPtr();
    Transform* t = go ? go->QueryComponent<Transform>() : nullptr;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (t == nullptr || t->GetHierarchy() == nullptr || dispatch == nullptr || s_ParentSystem < 0)
        return;
    TransformHierarchy& h = *t->GetHierarchy();
    const int node = t->GetTransformAccess().index;
    // The parent-change bit records the current state, so a call that changes nothing stops here.
    // It is also the bit written last below.
    if (TransformHierarchyChangeDispatch::GetSystemInterested(h, node, s_ParentSystem) == on)
        return;
    dispatch->SetSystemInterested(h, node, s_ChangedSystem, on);
    dispatch->SetSystemInterested(h, node, s_MovedSystem, on);
    TransformHierarchyChangeDispatch::SetSystemInterested(h, node, s_ParentSystem, on);
}

// Brings emitter transforms up to date in two passes: the first visits the active systems and adds
// those that need a refresh without a reported change, the second updates each distinct entry
// once.
void ParticleSystem::RefreshChangedTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (dispatch == nullptr || manager == nullptr || s_ChangedSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    // The mask asks for changes flagged for either system: handles 2 and 3 give 4 | 8 = 12.
    dispatch->GetChangedTransformsAndMasks((1ull << s_ChangedSystem) | (1ull << s_MovedSystem), changed, masks);
    for (size_t i = 0; i < manager->GetActiveCount(); ++i)
    {
        ParticleSystem& system = *manager->GetActive(i);
        ParticleRuntimeState& s = system.GetState();
        // Done for each active system, moved or not. One that stays still then has equal previous
        // and current positions instead of keeping the movement of an earlier frame.
        s.previousEmitterPosition = s.simulationMatrix.GetPosition();
        GameObject* go = system.GetGameObjectPtr();
        Transform* own = go ? go->QueryComponent<Transform>() : nullptr;
        // The shape's renderer can move while the system's own transform stays put, which the
        // dispatch would not report for this system. Such systems, those in custom space and those
        // with a forced refresh are therefore added by hand.
        const bool follow = GetShapeRendererTransform(system) != nullptr || s.forceTransformRefresh ||
                            system.GetSettings().moveWithTransform == kSimulationSpaceCustom;
        // The request lasts for one pass and is cleared even if no transform is found to refresh.
        s.forceTransformRefresh = false;
        if (follow && own != nullptr && own->GetHierarchy() != nullptr)
            changed.push_back(own->GetTransformAccess());
    }
    // A system may be both reported and added by hand. Sorting turns entries 3, 7, 3 of one
    // hierarchy into 3, 3, 7, and unique leaves 3, 7. Without this a second visit would copy the
    // refreshed position into previousEmitterPosition and lose the movement.
    std::sort(changed.begin(), changed.end(), LessAccess);
    changed.erase(std::unique(changed.begin(), changed.end(), SameAccess), changed.end());
    for (const TransformAccess& access : changed)
        if (ParticleSystem* system = SystemAt(access))
        {
            // The reported list can hold systems that are not active and so missed the loop above.
            // The old position must be read before the update replaces the matrix.
            system->GetState().previousEmitterPosition = system->GetState().simulationMatrix.GetPosition();
            system->UpdateEmitterTransform(false);
        }
}

// Second refresh, run by the geometry callback before it reads any emitter matrix. It catches
// transforms that changed after the pass made by RefreshChangedTransforms.
void ParticleSystem::RefreshMovedSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || s_MovedSystem < 0)
        return;
    dynamic_array<TransformAccess> moved(kMemTempAlloc);
    dispatch->GetChangedTransforms(s_MovedSystem, moved);
    for (const TransformAccess& access : moved)
        if (ParticleSystem* system = SystemAt(access))
        {
            // The system's jobs are synced first, because the lines below write state that belongs
            // to it.
            system->SyncJobs(false);
            system->GetState().previousEmitterPosition = system->GetState().simulationMatrix.GetPosition();
            system->UpdateEmitterTransform(true);
        }
}

// Takes velocity and position from the nearest rigidbody at or above the emitter. A 3D body has
// priority, and a 2D one is looked for only when no 3D body exists.
void ParticleSystem::UpdateRigidbodyTracking()
{
    ParticleRuntimeState& s = *m_State;
    GameObject* go = GetGameObjectPtr();
    bool found = false;
    Vector3f velocity(0, 0, 0);
    Vector3f position(0, 0, 0);
    if (go != nullptr && IsInPlayMode() && m_Settings->useRigidbodyForVelocity)
    {
        PhysicsModule* physics = GetIPhysics();
        PhysicsManager2D* physics2D = GetIPhysics2D();
        if (Rigidbody* body = physics ? FindComponentInSelfOrParents<Rigidbody>(*go) : nullptr)
        {
            // A kinematic 3D body still ends the search: nothing is tracked, and the 2D branch is
            // not tried.
            if (!physics->IsRigidbodyKinematic(*body))
            {
                velocity = physics->GetRigidbodyVelocity(*body);
                position = body->GetGameObject().QueryComponent<Transform>()->GetLocalToWorldMatrix().GetPosition();
                found = true;
            }
        }
        else if (Rigidbody2D* body2D = physics2D ? FindComponentInSelfOrParents<Rigidbody2D>(*go) : nullptr)
        {
            if (!physics2D->IsRigidbodyKinematic(*body2D))
            {
                const Vector2f v = physics2D->GetRigidbodyVelocity(*body2D);
                velocity = Vector3f(v.x, v.y, 0.0f);
                position = body2D->GetGameObject().QueryComponent<Transform>()->GetLocalToWorldMatrix().GetPosition();
                found = true;
            }
        }
    }
    if (found)
    {
        // With no earlier sample the previous position equals the current one, so tracking starts
        // with zero displacement. A body first seen at x = 5 gives 5 and 5; at x = 6 on the next
        // call it gives 5 and 6.
        s.previousRigidbodyPosition = (s.firstUpdate || !s.rigidbodyTracking) ? position : s.rigidbodyPosition;
        s.rigidbodyPosition = position;
        s.rigidbodyVelocity = velocity;
    }
    // Written after the block above, which needs the value from the last call. When no body is
    // found the old position and velocity stay in place, and this flag alone marks them as not
    // current.
    s.rigidbodyTracking = found;
    if (m_Modules->inheritVelocity.enabled && m_Modules->inheritVelocity.m_Mode == 0)
        m_Particles->EnableEmitterVelocity();
}

// Sets the value on this system and on all systems below it, using an explicit stack instead of
// recursion. Objects without a particle system are passed through, so systems beneath them are
// reached too.
void ParticleSystem::PropagatePlayOnAwakeDown(bool value)
{
    GameObject* go = GetGameObjectPtr();
    Transform* top = go ? go->QueryComponent<Transform>() : nullptr;
    if (top == nullptr)
    {
        m_Settings->playOnAwake = value;
        return;
    }
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(top);
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        if (GameObject* owner = t->GetGameObjectPtr())
            if (ParticleSystem* system = owner->QueryComponent<ParticleSystem>())
                system->m_Settings->playOnAwake = value;
        for (size_t i = 0; i < t->GetChildrenCount(); ++i)
            stack.push_back(t->GetChild(static_cast<int>(i)));
    }
}
