/*
 * Sorts bounding spheres into distance bands, tests them against a camera's planes and reports
 * what changed. CullCullingGroups describes each group in a record, cuts the spheres into batches
 * for jobs, waits for them, and then sends events from the calling thread. Each sphere has a
 * current and a previous state byte: the jobs write the current one, and the event passes compare
 * the two and bring the previous one up to date. Listed groups sit in one global list, which a
 * group leaves when it is destroyed.
 */
#include "Runtime/Camera/CullingGroup.h"

#include <cmath>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Jobs/BackgroundJobWorker.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"

namespace
{
dynamic_array<CullingGroup*>* s_Groups = nullptr;
CullingGroupEventSink s_EventSink = nullptr;

void CreateGroupList(void*)
{
    if (s_Groups == nullptr)
        s_Groups = VELMO_NEW(dynamic_array<CullingGroup*>, kMemCulling, kMemCulling);
}

void DestroyGroupList(void*)
{
    VELMO_DELETE(s_Groups, kMemCulling);
    s_Groups = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_GroupListLifetime(&CreateGroupList, &DestroyGroupList, 0);
}

dynamic_array<CullingGroup*>& GetCullingGroups()
{
    if (s_Groups == nullptr)
        CreateGroupList(nullptr);
    return *s_Groups;
}

// ---------------------------------------------------------------------------
// The group

CullingGroup::CullingGroup()
    : m_ListIndex(-1),
      m_TargetCamera(0),
      m_Spheres(nullptr),
      m_SphereCount(0),
      m_States(kMemCulling),
      m_PreviousStates(kMemCulling),
      m_ReferencePoint(0, 0, 0),
      m_ReferenceTransform(0),
      m_Thresholds(kMemCulling),
      m_KeepBeyondLastBand(true)
{
}

CullingGroup::~CullingGroup()
{
    SetListed(false);
    m_ScriptObject.Release();
    m_SecondHandle.Release();
}

// Removal moves the last group into the gap, so it takes constant time but does not keep the
// order: taking A out of A, B, C leaves C, B with C at index 0. m_ListIndex is the group's slot,
// or -1 when unlisted, and a repeated call changes nothing.
void CullingGroup::SetListed(bool listed)
{
    dynamic_array<CullingGroup*>& groups = GetCullingGroups();
    if (listed)
    {
        if (m_ListIndex != -1)
            return;
        m_ListIndex = static_cast<int32_t>(groups.size());
        groups.push_back(this);
        return;
    }
    if (m_ListIndex == -1)
        return;
    CullingGroup* last = groups.back();
    groups[static_cast<size_t>(m_ListIndex)] = last;
    last->m_ListIndex = m_ListIndex;
    groups.pop_back();
    // Has to come last: when this group is itself the last one, the update of the moved group's
    // index writes this same member.
    m_ListIndex = -1;
}

void CullingGroup::SetBoundingSpheres(const CullingGroupSphere* spheres, int count)
{
    // The array is kept by pointer, not copied, so it must stay valid while the group uses it.
    // Null or a count below 1 leaves no spheres.
    m_Spheres = spheres;
    m_SphereCount = spheres != nullptr && count > 0 ? count : 0;
    m_States.resize_initialized(static_cast<size_t>(m_SphereCount), uint8_t(0));
    m_PreviousStates.resize_initialized(static_cast<size_t>(m_SphereCount), uint8_t(0));
    // Old entries are zeroed too, or a new sphere would be compared with the state of the former
    // one at its index.
    for (int i = 0; i < m_SphereCount; ++i)
        m_States[static_cast<size_t>(i)] = m_PreviousStates[static_cast<size_t>(i)] = 0;
}

uint8_t CullingGroup::GetState(int index) const
{
    return index >= 0 && index < m_SphereCount ? m_States[static_cast<size_t>(index)] : 0;
}

Vector3f CullingGroup::GetEffectiveReferencePoint() const
{
    if (Transform* transform = PPtr<Transform>(m_ReferenceTransform).Dereference())
        return transform->GetPosition();
    return m_ReferencePoint;
}

void CullingGroup::SetBandThresholds(const float* thresholds, int count)
{
    m_Thresholds.clear();
    for (int i = 0; i < count && thresholds != nullptr; ++i)
        m_Thresholds.push_back(thresholds[i]);
}

void CullingGroup::SetScriptObject(ScriptingObjectPtr object)
{
    m_ScriptObject.Release();
    // A weak handle lets the script object be collected while the group still exists.
    m_ScriptObject.AcquireWeak(object);
}

ScriptingObjectPtr CullingGroup::GetScriptObject() const
{
    return m_ScriptObject.Resolve();
}

// ---------------------------------------------------------------------------
// Culling

namespace
{
// Chosen per group and camera: being the target camera adds visibility, having thresholds adds
// bands. A group with neither still has to lose its visible bit.
enum GroupKind
{
    kKindClear = 0,
    kKindVisibility = 1,
    kKindBands = 2,
    kKindBandsAndVisibility = 3
};

// Points into the group's own arrays, so the group must not be changed or destroyed until the jobs
// are done.
struct GroupJobRecord
{
    const CullingGroupSphere* spheres;
    uint8_t* states;
    int32_t kind;
    Vector3f referencePoint;
    const float* thresholds;
    int32_t thresholdCount;
    bool keepBeyondLastBand;
};

// A run of spheres within one group; the group index fits both the records and the groups array.
// Ranges do not overlap, so batches write separate state bytes.
struct GroupRange
{
    int32_t group;
    int32_t start;
    int32_t count;
};

struct GroupCullingJob
{
    dynamic_array<GroupJobRecord> records = dynamic_array<GroupJobRecord>(kMemTempJobAlloc);
    dynamic_array<GroupRange> ranges = dynamic_array<GroupRange>(kMemTempJobAlloc);
    dynamic_array<JobBatchRecord> batches = dynamic_array<JobBatchRecord>(kMemTempJobAlloc);
    const Plane* planes = nullptr;
    int planeCount = 0;
};

bool SphereInsidePlanes(const CullingGroupSphere& sphere, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (planes[i].GetDistanceToPoint(sphere.position) < -sphere.radius)
            return false;
    return true;
}

// Counts the thresholds below distance squared minus radius squared, so they are compared with
// squared lengths. A sphere 10 away with radius 2 gives 96; with thresholds 25 and 100 that is
// band 1. Counting works in whatever order the thresholds come.
uint8_t BandOf(const CullingGroupSphere& sphere, const GroupJobRecord& record)
{
    const Vector3f delta = sphere.position - record.referencePoint;
    const float value = Dot(delta, delta) - sphere.radius * sphere.radius;
    int band = 0;
    for (int t = 0; t < record.thresholdCount; ++t)
        if (value > record.thresholds[t])
            ++band;
    return static_cast<uint8_t>(band & kCullingGroupBandMask);
}

void CullRange(const GroupCullingJob& job, const GroupRange& range)
{
    const GroupJobRecord& record = job.records[static_cast<size_t>(range.group)];
    uint8_t* states = record.states;
    const int end = range.start + range.count;
    const bool bands = record.kind == kKindBands || record.kind == kKindBandsAndVisibility;
    const bool visibility = record.kind == kKindVisibility || record.kind == kKindBandsAndVisibility;
    for (int i = range.start; i < end; ++i)
    {
        uint8_t state = states[i];
        if (record.kind == kKindClear)
            state &= static_cast<uint8_t>(~kCullingGroupVisibleBit);
        // Replaces the whole byte, so the visible bit has to be decided after this.
        if (bands)
            state = BandOf(record.spheres[i], record);
        if (visibility)
        {
            if (SphereInsidePlanes(record.spheres[i], job.planes, job.planeCount))
                state |= kCullingGroupVisibleBit;
            else
                state &= static_cast<uint8_t>(~kCullingGroupVisibleBit);
        }
        // With 3 thresholds the bands run from 0 to 3, and 3 means beyond them all: such a sphere
        // is hidden even when it is inside the planes.
        if (bands && !record.keepBeyondLastBand && (state & kCullingGroupBandMask) >= record.thresholdCount)
            state &= static_cast<uint8_t>(~kCullingGroupVisibleBit);
        states[i] = state;
    }
}

void CullGroupBatch(void* userData, unsigned batch)
{
    const GroupCullingJob& job = *static_cast<const GroupCullingJob*>(userData);
    const JobBatchRecord& record = job.batches[batch];
    for (int r = record.firstRange; r < record.firstRange + record.rangeCount; ++r)
        CullRange(job, job.ranges[static_cast<size_t>(r)]);
}

void FreeGroupJob(void* userData)
{
    GroupCullingJob& job = *static_cast<GroupCullingJob*>(userData);
    job.records.clear_dealloc();
    job.ranges.clear_dealloc();
    job.batches.clear_dealloc();
}

// A group whose script object was collected (its finalizer has not run yet)
// has nobody to tell: the script side refuses a null group, and a script
// error raised from here ends the player.
void SendToScript(CullingGroup&, ScriptingObjectPtr receiver, const CullingGroupEvent* events, int count)
{
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (receiver == nullptr || core == nullptr || core->cullingGroup_SendEvents == nullptr)
        return;
    ScriptingInvocation invocation(core->cullingGroup_SendEvents);
    invocation.AddObject(receiver);
    invocation.AddIntPtr(const_cast<CullingGroupEvent*>(events));
    invocation.AddInt(count);
    invocation.Invoke();
}

// One pass of events: the spheres passing the filter whose state changed.
void SendEventPass(CullingGroup& group, bool visibleOnly, dynamic_array<CullingGroupEvent>& events)
{
    events.clear();
    uint8_t* states = group.GetStates();
    uint8_t* previous = group.GetPreviousStates();
    for (int i = 0; i < group.GetSphereCount(); ++i)
    {
        if (states[i] == previous[i] || (visibleOnly && (states[i] & kCullingGroupVisibleBit) == 0))
            continue;
        CullingGroupEvent event = {i, previous[i], states[i], {0, 0}};
        events.push_back(event);
        previous[i] = states[i];
    }
    if (events.empty())
        return;
    CullingGroupEventSink sink = s_EventSink ? s_EventSink : &SendToScript;
    sink(group, group.GetScriptObject(), events.data(), static_cast<int>(events.size()));
}
}

void SetCullingGroupEventSink(CullingGroupEventSink sink)
{
    s_EventSink = sink;
}

// Blocks until the jobs finish. Groups of other cameras are processed too and lose their visible
// bit, but send nothing: their previous states stay as they were until their own camera is culled.
void CullCullingGroups(const dynamic_array<CullingGroup*>& groups, const CullingParameters& parameters, int32_t cameraID,
                       const JobFence& dependency)
{
    if (groups.empty())
        return;
    GroupCullingJob job;
    job.planes = parameters.cullingPlanes;
    job.planeCount = parameters.cullingPlaneCount;
    int total = 0;
    for (CullingGroup* group : groups)
    {
        const bool targetsCamera = group->GetTargetCamera() == cameraID;
        const bool bands = group->GetBandCount() > 0;
        GroupJobRecord record = {};
        record.spheres = group->GetBoundingSpheres();
        record.states = group->GetStates();
        record.kind = targetsCamera ? (bands ? kKindBandsAndVisibility : kKindVisibility) : (bands ? kKindBands : kKindClear);
        if (bands)
        {
            record.referencePoint = group->GetEffectiveReferencePoint();
            record.thresholds = group->GetBandThresholds();
            record.thresholdCount = group->GetBandCount();
            record.keepBeyondLastBand = group->GetKeepBeyondLastBand();
        }
        // A group without spheres gets a record as well, so that record and group indices stay
        // equal.
        job.records.push_back(record);
        total += group->GetSphereCount();
    }

    // Batches of ceil(total / b) spheres; a batch may span groups.
    if (total > 0)
    {
        // With 10 spheres in groups of 4 and 6 and a batch count of 4, perBatch is 3 and the
        // batches hold 3, 3, 3 and 1. The second batch takes the last sphere of the first group
        // and two of the next, as two ranges.
        const int batchCount = std::max(1, GetJobBatchCount(total, 256));
        const int perBatch = (total + batchCount - 1) / batchCount;
        int group = 0;
        int offset = 0;
        for (int start = 0; start < total; start += perBatch)
        {
            JobBatchRecord batch = {static_cast<int>(job.ranges.size()), 0};
            int remaining = std::min(perBatch, total - start);
            while (remaining > 0)
            {
                const int left = groups[static_cast<size_t>(group)]->GetSphereCount() - offset;
                // Also steps over empty groups. It cannot run off the end, because remaining
                // covers only spheres that the groups still have.
                if (left == 0)
                {
                    ++group;
                    offset = 0;
                    continue;
                }
                const int take = std::min(left, remaining);
                job.ranges.push_back(GroupRange{group, offset, take});
                ++batch.rangeCount;
                offset += take;
                remaining -= take;
            }
            job.batches.push_back(batch);
        }
        JobFence fence;
        ScheduleJobForEachDepends(fence, &CullGroupBatch, &job, static_cast<int>(job.batches.size()), dependency, &FreeGroupJob);
        // The job lives on this stack, so the wait must come before the function returns. The
        // events below also need the finished states.
        SyncJobFence(fence);
    }

    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    for (size_t i = 0; i < groups.size(); ++i)
    {
        CullingGroup& group = *groups[i];
        if (group.GetTargetCamera() != cameraID)
            continue;
        // Changes of visible spheres are reported first, then the rest, such as spheres that have
        // just gone out of view. The first pass updates the previous states, so the second does
        // not send the same change again.
        SendEventPass(group, true, events);
        SendEventPass(group, false, events);
    }
}

// ---------------------------------------------------------------------------
// Script members

namespace
{
// Deleting a group also edits the global list through its destructor, which ties this to the main
// thread.
void DestroyGroupOnMainThread(void* userData)
{
    VELMO_DELETE(static_cast<CullingGroup*>(userData), kMemCulling);
}
}

void CullingGroupDispose(CullingGroup* group)
{
    if (group != nullptr)
        VELMO_DELETE(group, kMemCulling);
}

// Passes the deletion to the main thread through the worker's queue. With no worker, a call from
// another thread leaves the group allocated.
void CullingGroupFinalizerFailure(CullingGroup* group)
{
    LogMessage("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.", 0,
               "", 232, kLogModeError, 0, 0, nullptr);
    if (group == nullptr)
        return;
    // The finalizer runs on its own thread; the global list changes only on
    // the main thread, between frames.
    // Without the job system (shut down) only the main thread may destroy.
    if (BackgroundJobWorker* worker = GetBackgroundJobWorker())
        worker->QueueMainThreadCallback(&DestroyGroupOnMainThread, group);
    else if (CurrentThreadIsMainThread())
        DestroyGroupOnMainThread(group);
}
