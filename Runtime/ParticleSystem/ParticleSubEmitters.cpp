// Sub-emitters: the spawn of a child system for one parent event (birth,
// collision, death), the triggers the parent's update runs for a particle,
// play and stop over a hierarchy of systems, and what scripts read of the
// collision events and trigger lists.

#include <algorithm>
#include <cmath>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The step of an event's catch-up, raised for old events as the sub-steps
// are for backlogs.
float EventStep(const ParticleSystem& system, float age)
{
    float w = ParticleSystem::GetSubstepSize(true, false, 0.0f);
    const float duration = system.GetSettings().lengthInSec;
    if (age > 10.0f)
        w = std::max(w, std::min(duration, 1.0f));
    else if (age > 5.0f)
        w = std::max(w, std::min(duration, 0.2f));
    return w;
}

Matrix4x4f EventMatrix(const Vector3f& position, const Vector3f& velocity)
{
    const float length = Magnitude(velocity);
    const Vector3f direction = length > 0.00001f ? velocity / length : Vector3f(0, 0, 0);
    const float m = std::fabs(direction.z);
    Quaternionf rotation = Quaternionf::identity();
    if (!LookRotationToQuaternion(direction, Vector3f(0, m, 1.0f - m), &rotation))
        rotation = Quaternionf::identity();
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

InheritedValues InheritedFrom(const ParticleSubEmission& e)
{
    InheritedValues in;
    if (e.properties & kSubEmitterInheritColor)
        in.color = e.color;
    if (e.properties & kSubEmitterInheritSize)
        in.sizeFactor = e.size;
    if (e.properties & kSubEmitterInheritRotation)
    {
        in.rotationOffset = e.rotation;
        in.axis = e.axis;
    }
    if (e.properties & kSubEmitterInheritLifetime)
        in.lifetimeFactor = e.remainingLifetime;
    in.parentSeed = e.seed;
    return in;
}
} // namespace

void ParticleSystem::EmitForParentEvent(const ParticleSubEmission& e)
{
    float t = e.age;
    if (e.count <= 0 || t >= m_Modules->initial.startLifetime.scalar)
        return;
    const bool world = m_Settings->moveWithTransform == kSimulationSpaceWorld;
    Matrix4x4f matrix = EventMatrix(e.position, e.velocity);
    Vector3f velocity = e.velocity;
    if (!world)
    {
        matrix = m_State->worldToSimulation * matrix;
        velocity = m_State->worldToSimulation.MultiplyVector3(velocity);
    }
    float w = EventStep(*this, t);
    ParticleSystemUpdateData data;
    data.Init(*this);
    EnsureRequiredStreams();
    m_Modules->initial.SetInheritedValues(InheritedFrom(e));
    m_Modules->initial.SeedRandom(e.randomSeed);
    ParticleArrays& ps = *m_Particles;
    size_t n = size_t(e.count), oldCount = 0;
    const size_t first = ReserveForNewParticles(n, oldCount);
    if (n > 0)
    {
        // Only the regular emission spreads the shape's placements over the
        // step: a parent's event puts them all at the shape's present place.
        InitializeSpawnedParticlesAt(data, ps, first, n, e.spreadCount, e.emitTime * m_Settings->lengthInSec, w, matrix, velocity,
                                     SqrMagnitude(e.velocity) < 0.00001f, ShapeBirths{0.0f, 0.0f});
        m_Modules->initial.ResetInheritedValues();
        // The newborns alone catch up to the event's age; the spare lanes
        // of their last group of four are no particles to age or remove.
        size_t count = n;
        if (w > 0.0001f && w <= t)
            ps.Resize(first + n);
        while (w > 0.0001f && w <= t && count > 0)
        {
            UpdateParticles(data, ps, first, &count, w);
            t -= w;
        }
        CloseSpawnGap(ps, first, oldCount, count);
        // Those the birth-to-step advance took past their life (no catch-up
        // step reached them) die now, not in the child's next update: an
        // immediate advance runs none.
        KillNewbornsPastLife(data, ps, oldCount);
    }
    else
    {
        m_Modules->initial.ResetInheritedValues();
        ps.Resize(oldCount);
    }
    data.Release();
}

ParticleSubEmission SubEmissionForParticle(const ParticleSystemUpdateData& parent, const ParticleArrays& ps, const SubEmitterSlot& slot,
                                           size_t particle)
{
    const ParticleRuntimeState& state = *parent.state;
    const bool world = parent.settings->moveWithTransform == kSimulationSpaceWorld;
    ParticleSubEmission e;
    e.position = Vector3f(ps.position[0][particle], ps.position[1][particle], ps.position[2][particle]);
    e.velocity = Vector3f(ps.velocity[0][particle] + ps.moduleVelocity[0][particle], ps.velocity[1][particle] + ps.moduleVelocity[1][particle],
                          ps.velocity[2][particle] + ps.moduleVelocity[2][particle]);
    if (!world)
    {
        e.position = state.simulationMatrix.MultiplyPoint3(e.position);
        e.velocity = state.simulationMatrix.MultiplyVector3(e.velocity);
    }
    e.properties = slot.properties;
    e.color = ps.color[particle];
    const ParticleFloatArray* sizes = ps.hasSize ? ps.currentSize : ps.size;
    e.size = Vector3f(sizes[0][particle], sizes[ps.has3DSize ? 1 : 0][particle], sizes[ps.has3DSize ? 2 : 0][particle]);
    const float rz = ps.rotation[2][particle];
    e.rotation = ps.has3DRotation ? Vector3f(ps.rotation[0][particle], ps.rotation[1][particle], rz) : Vector3f(rz, rz, rz);
    e.axis = ps.hasAxisOfRotation ? Vector3f(ps.rotationAxis[0][particle], ps.rotationAxis[1][particle], ps.rotationAxis[2][particle])
                                  : Vector3f(0, 0, 0);
    e.remainingLifetime = (1.0f - 0.01f * ps.agePercent[particle]) / ps.invStartLifetime[particle];
    e.seed = ps.randomSeed[particle];
    return e;
}

void TriggerSubEmittersForParticle(const ParticleSystemUpdateData& parent, ParticleArrays& ps, const SubEmitterSlot& slot, int kind,
                                   size_t particle, float window, float emitTime, uint32_t randomSeed)
{
    // A system among its own children would emit into the arrays it walks.
    if (slot.system == parent.system)
        return;
    ParticleSystem& child = *slot.system;
    ParticleEmissionState& emission = child.GetState().emission;
    const EmissionModule& childEmission = child.GetModules().emission;
    int rateCount = 0, burstCount = 0;
    if (kind == kSubEmitterBirth)
    {
        const float t0 = child.GetState().time;
        burstCount = childEmission.CountOverTime(emission, rateCount, t0, t0 + window, child.GetSettings().lengthInSec) - rateCount;
    }
    else if (childEmission.burstCount > 0)
        burstCount = childEmission.FirstBurstCount(emission, emitTime); // the parent's time of the event
    if (rateCount <= 0 && burstCount <= 0)
        return;
    ParticleSubEmission e = SubEmissionForParticle(parent, ps, slot, particle);
    e.randomSeed = randomSeed;
    e.window = window;
    e.emitTime = emitTime;
    // The event is as old as the time left of the parent's update. In a
    // frame the child's own job then advances all its particles by the
    // frame's time, so the newborns take none of it here (they would be
    // advanced twice); an immediate advance runs no update of the child.
    e.age = parent.immediate ? parent.state->accumulatedTime : 0.0f;
    e.count = rateCount;
    e.spreadCount = rateCount;
    child.EmitForParentEvent(e);
    e.count = burstCount;
    e.spreadCount = 0;
    child.EmitForParentEvent(e);
}

void TriggerDeathSubEmittersAndKill(const ParticleSystemUpdateData& parent, ParticleArrays& ps, size_t particle, size_t& count)
{
    for (int64_t k = 0; k < parent.deathCount; ++k)
    {
        const uint32_t seed = parent.state->subEmitterRandom + ps.randomSeed[particle];
        TriggerSubEmittersForParticle(parent, ps, parent.death[k], kSubEmitterDeath, particle, 0.0f, 1.0f, seed);
    }
    if (count == 0)
        return;
    ps.MoveParticle(particle, count - 1);
    --count;
}

// ---- hierarchies

void ParticleSystem::PlayHierarchy(Transform& transform, bool withChildren, dynamic_array<ParticleSystem*>& subEmitters)
{
    if (subEmitters.capacity() < 32)
        subEmitters.reserve(32);
    if (GameObject* go = transform.GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
        {
            ParticleSystem* children[64];
            const int n = system->GetModules().sub.enabled ? system->GetModules().sub.GetSubEmitterPtrs(children, nullptr, 64) : 0;
            subEmitters.insert(subEmitters.end(), children, children + n);
            if (std::find(subEmitters.begin(), subEmitters.end(), system) != subEmitters.end())
            {
                // A sub-emitter of a system met earlier follows its events.
                system->UpdateEmitterTransform(false);
                system->SetTransformInterest(true);
            }
            else
                system->Play(true);
        }
    if (!withChildren)
        return;
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        PlayHierarchy(*transform.GetChild(int(i)), true, subEmitters);
}

void ParticleSystem::StopHierarchy(Transform& transform, bool withChildren, int behavior, dynamic_array<ParticleSystem*>& subEmitters)
{
    if (GameObject* go = transform.GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
        {
            ParticleSystem* children[64];
            const int n = system->GetModules().sub.enabled ? system->GetModules().sub.GetSubEmitterPtrs(children, nullptr, 64) : 0;
            for (int i = 0; i < n; ++i)
            {
                subEmitters.push_back(children[i]);
                if (behavior == kStopEmittingAndClear)
                    children[i]->Stop(kStopEmittingAndClear);
            }
            if (std::find(subEmitters.begin(), subEmitters.end(), system) == subEmitters.end())
                system->Stop(behavior);
        }
    if (!withChildren)
        return;
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        StopHierarchy(*transform.GetChild(int(i)), true, behavior, subEmitters);
}

// ---- events for scripts

void ParticleSystem::SortCollisionEvents(ParticleArrays& ps)
{
    std::sort(ps.collisionEvents.begin(), ps.collisionEvents.end(),
              [](const ParticleCollisionEventRecord& a, const ParticleCollisionEventRecord& b) { return a.sortKey < b.sortKey; });
}

size_t ParticleSystem::GetCollisionEvents(const GameObject& target, ParticleCollisionEventRecord* out, size_t capacity)
{
    SyncJobs(true);
    const dynamic_array<ParticleCollisionEventRecord>& events = m_Particles->collisionEvents;
    size_t i = 0;
    for (; i < events.size(); ++i)
    {
        Velmo::Component* c = dynamic_pptr_cast<Velmo::Component>(DereferenceInstanceID(events[i].sortKey));
        if (c != nullptr && c->GetGameObjectPtr() == &target)
            break;
    }
    size_t copied = 0;
    for (size_t j = i; j < events.size() && events[j].sortKey == events[i].sortKey && copied < capacity; ++j)
        out[copied++] = events[j];
    return copied;
}

size_t ParticleSystem::GetTriggerParticleCount(int type) const
{
    // A type outside the four events has no particles.
    if (type < 0 || type >= kTriggerEventCount || m_Modules->trigger.actions[type] != 2)
        return 0;
    return m_Particles->triggerParticles[type].size();
}

size_t ParticleSystem::GetTriggerParticles(int type, ParticleRecord* out, size_t capacity)
{
    SyncJobs(true);
    const size_t n = std::min(GetTriggerParticleCount(type), capacity);
    const dynamic_array<uint32_t>& list = m_Particles->triggerParticles[n > 0 ? type : 0];
    for (size_t i = 0; i < n; ++i)
        m_Particles->CopyToRecords(out + i, 1, list[i]);
    return n;
}

void ParticleSystem::SetTriggerParticles(int type, const ParticleRecord* records, int offset, size_t count)
{
    SyncJobs(true);
    if (type < 0 || type >= kTriggerEventCount)
        return;
    ParticleArrays& ps = *m_Particles;
    const dynamic_array<uint32_t>& list = ps.triggerParticles[type];
    // An offset before the list writes nothing.
    if (offset < 0)
    {
        ErrorStringWithInstanceID("Assigning trigger particles to the wrong event type!", GetInstanceID());
        return;
    }
    ps.EnableAxisOfRotation();
    ps.SetExtraArrayCount(2);
    for (size_t i = 0; i < count; ++i)
    {
        const size_t at = size_t(offset) + i;
        if (at >= list.size())
        {
            ErrorStringWithInstanceID("Assigning trigger particles to the wrong event type!", GetInstanceID());
            return;
        }
        // The "was inside" bit of the particle is kept as it is.
        const bool inside = ps.hasSecondBitset && list[at] < ps.secondBitset.Size() && ps.secondBitset.Test(list[at]);
        ps.CopyFromRecords(records + i, 1, list[at]);
        if (ps.hasSecondBitset && list[at] < ps.secondBitset.Size())
            ps.secondBitset.Set(list[at], inside);
    }
}
