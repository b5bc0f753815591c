#pragma once
// The scene's wind zones: one process-wide list, in the order the zones were
// linked, that the tree wind and the particles' external forces read. The
// list exists between the runtime's start-up and its clean-up; clean-up
// unlinks every zone still in it. Main thread only.
//
// A zone is a plain record owned by whoever links it (this build has no
// wind-zone component; tests and tools make records themselves). Its game
// object's transform gives its position and orientation.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector3.h"

class GameObject;
class Transform;

enum WindZoneMode : int32_t
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1
};

// A point that the wind is asked about: a position and the height of what
// stands there (the sample point is half-way up).
struct WindProbe
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float height = 0.0f;
};

struct WindForce
{
    Vector3f direction;
    float strength = 0.0f;
};

class WindZoneList;

struct WindZone
{
    GameObject* gameObject = nullptr;
    int32_t mode = kWindZoneDirectional; // 0 directional, anything else spherical
    float radius = 20.0f;
    float windMain = 1.0f;
    float windPulseMagnitude = 0.5f;
    float windPulseFrequency = 0.01f;

    WindZone() = default;
    ~WindZone();
    WindZone(const WindZone&) = delete;
    WindZone& operator=(const WindZone&) = delete;

    // The zone's transform, null without a game object or transform.
    Transform* GetTransform() const;
    // Direction and strength at the probe; false when the zone does not act
    // there (a spherical zone beyond or on its radius, or a zone without a
    // transform).
    bool ComputeForce(const WindProbe& probe, WindForce& out) const;
    bool IsLinked() const { return m_List != nullptr; }

private:
    friend class WindZoneList;
    WindZoneList* m_List = nullptr;
    WindZone* m_Prev = nullptr;
    WindZone* m_Next = nullptr;
};

class WindZoneList
{
public:
    class Iterator
    {
    public:
        explicit Iterator(WindZone* zone) : m_Zone(zone) {}
        WindZone& operator*() const { return *m_Zone; }
        WindZone* operator->() const { return m_Zone; }
        Iterator& operator++() { m_Zone = m_Zone->m_Next; return *this; }
        bool operator==(const Iterator& o) const { return m_Zone == o.m_Zone; }
        bool operator!=(const Iterator& o) const { return m_Zone != o.m_Zone; }

    private:
        WindZone* m_Zone;
    };

    WindZoneList() = default;
    ~WindZoneList() { Clear(); }
    WindZoneList(const WindZoneList&) = delete;
    WindZoneList& operator=(const WindZoneList&) = delete;

    // Appends the zone; a zone linked elsewhere is moved here.
    void PushBack(WindZone& zone);
    // Unlinks the zone (a zone of another list or none is left alone).
    void Remove(WindZone& zone);
    // Unlinks every zone.
    void Clear();

    Iterator begin() const { return Iterator(m_First); }
    Iterator end() const { return Iterator(nullptr); }
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }

private:
    WindZone* m_First = nullptr;
    WindZone* m_Last = nullptr;
    size_t m_Count = 0;
};

// The process-wide list (label Wind): null before the runtime's start-up and
// after its clean-up.
WindZoneList* GetWindZoneList();

// The summed wind of the zones of the list whose mode equals the given one,
// each zone's direction times its strength; zero for a null or empty list.
Vector3f ComputeWind(const WindZoneList* list, const WindProbe& probe, int32_t mode);

// The wind module's registration: lifecycle entries with nothing to do.
void RegisterWindModule();
