#pragma once
// Culling groups: a script's set of bounding spheres tested whenever their
// target camera is culled, for visibility and for distance bands from a
// reference point, with the changes delivered as a batch of events.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

struct CullingParameters;

struct CullingGroupSphere
{
    Vector3f position;
    float radius;
};

struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "events are sent to scripts as 8 bytes");

enum
{
    kCullingGroupVisibleBit = 0x80,
    kCullingGroupBandMask = 0x7F
};

class CullingGroup
{
public:
    CullingGroup();
    // Unlists the group, releases both handles and frees its arrays.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Listed groups are culled; only the main thread changes the list.
    void SetListed(bool listed);
    int32_t GetListIndex() const { return m_ListIndex; }
    void SetListIndex(int32_t index) { m_ListIndex = index; }

    void SetTargetCamera(int32_t cameraID) { m_TargetCamera = cameraID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    // The spheres stay owned by the caller; the states are reset to 0.
    void SetBoundingSpheres(const CullingGroupSphere* spheres, int count);
    const CullingGroupSphere* GetBoundingSpheres() const { return m_Spheres; }
    int GetSphereCount() const { return m_SphereCount; }
    uint8_t* GetStates() { return m_States.data(); }
    uint8_t* GetPreviousStates() { return m_PreviousStates.data(); }
    uint8_t GetState(int index) const;

    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(int32_t transformID) { m_ReferenceTransform = transformID; }
    // The reference transform's position when it resolves, else the point.
    Vector3f GetEffectiveReferencePoint() const;
    void SetBandThresholds(const float* thresholds, int count);
    int GetBandCount() const { return static_cast<int>(m_Thresholds.size()); }
    const float* GetBandThresholds() const { return m_Thresholds.data(); }
    void SetKeepBeyondLastBand(bool keep) { m_KeepBeyondLastBand = keep; }
    bool GetKeepBeyondLastBand() const { return m_KeepBeyondLastBand; }

    void SetScriptObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetScriptObject() const;

private:
    ScriptingGCHandle m_ScriptObject;
    ScriptingGCHandle m_SecondHandle;
    int32_t m_ListIndex;
    int32_t m_TargetCamera;
    const CullingGroupSphere* m_Spheres;
    int32_t m_SphereCount;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint;
    int32_t m_ReferenceTransform;
    dynamic_array<float> m_Thresholds;
    bool m_KeepBeyondLastBand;
};

// The global list (memory label "Culling"), alive while the runtime is.
dynamic_array<CullingGroup*>& GetCullingGroups();

// Updates every listed group for the culled camera and sends the events of
// the groups that target it.
void CullCullingGroups(const dynamic_array<CullingGroup*>& groups, const CullingParameters& parameters, int32_t cameraID,
                       const JobFence& dependency = JobFence());

// Where events go: by default the core module's culling-group event method
// with the group's script object. Null restores the default.
typedef void (*CullingGroupEventSink)(CullingGroup& group, ScriptingObjectPtr receiver, const CullingGroupEvent* events, int count);
void SetCullingGroupEventSink(CullingGroupEventSink sink);

// The script members. Dispose destroys the group at once (main thread);
// the finalizer's failure path logs and hands the destruction to the main
// thread, since the list must not change elsewhere.
void CullingGroupDispose(CullingGroup* group);
void CullingGroupFinalizerFailure(CullingGroup* group);
