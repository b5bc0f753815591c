/*
 * Sums the wind at a point over an intrusive doubly linked list of zones. Each zone carries its
 * own links and a pointer to its list, so linking allocates nothing and a destroyed zone can take
 * itself out. The shared list is created and destroyed by a start-up and clean-up pair that a
 * static object registers. ComputeWind walks the list and asks the zones of the wanted mode for
 * their force, which for a directional zone does not depend on the probe.
 */
#include "Runtime/Terrain/WindZone.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Transform/Transform.h"

namespace
{
WindZoneList* s_WindZones = nullptr;

void CreateWindZoneList(void*)
{
    if (!s_WindZones)
        s_WindZones = VELMO_NEW(WindZoneList, kMemWind);
}

void DestroyWindZoneList(void*)
{
    if (!s_WindZones)
        return;
    // Zones can outlive the list, so unlinking must reset their list pointers: a later zone
    // destructor would otherwise call Remove through a dangling pointer.
    s_WindZones->Clear();
    VELMO_DELETE(s_WindZones, kMemWind);
    s_WindZones = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_WindZoneListLifetime(&CreateWindZoneList, &DestroyWindZoneList, 0);

void WindZoneNothingToDo() {}
} // namespace

WindZone::~WindZone()
{
    if (m_List)
        m_List->Remove(*this);
}

Transform* WindZone::GetTransform() const
{
    return gameObject ? gameObject->QueryComponent<Transform>() : nullptr;
}

bool WindZone::ComputeForce(const WindProbe& probe, WindForce& out) const
{
    const Transform* transform = GetTransform();
    if (!transform)
        return false;
    if (mode == kWindZoneDirectional)
    {
        out.direction = NormalizeSafe(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
        out.strength = windMain;
        return true;
    }
    // Full strength anywhere inside the radius, none on or beyond it (the
    // squared comparison also keeps a zero radius from acting).
    const Vector3f position = transform->GetPosition();
    const Vector3f at(probe.x, probe.y, probe.z);
    if (SqrMagnitude(position - at) >= radius * radius)
        return false;
    // The range test measured from the probe's base, but the direction aims half-way up: a probe
    // at y 3 with height 4 is aimed at y 5.
    out.direction = NormalizeSafe(Vector3f(probe.x, probe.y + probe.height * 0.5f, probe.z) - position);
    out.strength = windMain;
    return true;
}

void WindZoneList::PushBack(WindZone& zone)
{
    // A zone already in this list is unlinked too, so pushing it again moves it to the end and the
    // count stays right.
    if (zone.m_List)
        zone.m_List->Remove(zone);
    zone.m_List = this;
    zone.m_Prev = m_Last;
    zone.m_Next = nullptr;
    if (m_Last)
        m_Last->m_Next = &zone;
    else
        m_First = &zone;
    m_Last = &zone;
    ++m_Count;
}

void WindZoneList::Remove(WindZone& zone)
{
    if (zone.m_List != this)
        return;
    if (zone.m_Prev)
        zone.m_Prev->m_Next = zone.m_Next;
    else
        m_First = zone.m_Next;
    if (zone.m_Next)
        zone.m_Next->m_Prev = zone.m_Prev;
    else
        m_Last = zone.m_Prev;
    zone.m_List = nullptr;
    zone.m_Prev = zone.m_Next = nullptr;
    --m_Count;
}

void WindZoneList::Clear()
{
    // Remove advances m_First, so this ends once the last zone is out.
    while (m_First)
        Remove(*m_First);
}

WindZoneList* GetWindZoneList()
{
    return s_WindZones;
}

Vector3f ComputeWind(const WindZoneList* list, const WindProbe& probe, int32_t mode)
{
    Vector3f sum;
    if (!list)
        return sum;
    for (const WindZone& zone : *list)
    {
        WindForce force;
        if (zone.mode == mode && zone.ComputeForce(probe, force))
            sum += force.direction * force.strength;
    }
    return sum;
}

void RegisterWindModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&WindZoneNothingToDo);
    callbacks.reserved.Register(&WindZoneNothingToDo);
    callbacks.cleanup.Register(&WindZoneNothingToDo);
}
