/*
 * Keeps renderer matrices and bounds in step with their transforms by tying each renderer type to
 * a transform-change system and a job. Registration fills one table entry per type, and types with
 * matching functions reuse one system. ProcessTransformChanges runs the owners' jobs over changed
 * transforms in bulk, while UpdateSingleRenderer runs a type's job at once for one renderer. Both
 * stamp the job data with m_CurrentFrame, which also drives the matrix-history step.
 */
#include "Runtime/Camera/RendererUpdateTable.h"

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Transform/Transform.h"

namespace
{
RendererUpdateTable* s_Table = nullptr;

// Does nothing when a table exists, so one made early by GetRendererUpdateTable() keeps its
// registrations when the runtime initialises.
void CreateTable(void*)
{
    if (s_Table == nullptr)
        s_Table = VELMO_NEW(RendererUpdateTable, kMemRenderer);
}

void DestroyTable(void*)
{
    if (s_Table != nullptr)
        VELMO_DELETE(s_Table, kMemRenderer);
    s_Table = nullptr;
}

struct TableRegistration
{
    TableRegistration() { RegisterRuntimeInitializeAndCleanup::Register(&CreateTable, &DestroyTable, 0, nullptr); }
} s_TableRegistration;

// The interest kinds a renderer system follows: position, rotation, scale
// and tracked transforms.
const uint32_t kRendererSystemInterests = kInterestPosition | kInterestRotation | kInterestScale | kInterestTracked;
}

RendererUpdateTable* GetRendererUpdateTablePtr() { return s_Table; }

RendererUpdateTable& GetRendererUpdateTable()
{
    if (s_Table == nullptr)
        CreateTable(nullptr);
    return *s_Table;
}

void RendererTransformJobData::Init(RendererScene* s)
{
    scene = s;
    nodes = s ? s->GetNodes() : nullptr;
    frameIndex = -1;
    single = nullptr;
}

void* CreateRendererTransformJobData(RendererScene* scene, MemLabelId label)
{
    RendererTransformJobData* data = VELMO_NEW(RendererTransformJobData, label);
    data->Init(scene);
    return data;
}

void* CreateRendererTransformJobDataForOne(RendererScene* scene, Renderer& renderer, MemLabelId label)
{
    RendererTransformJobData* data = static_cast<RendererTransformJobData*>(CreateRendererTransformJobData(scene, label));
    data->single = &renderer;
    return data;
}

void FreeRendererTransformJobData(void* data, MemLabelId label)
{
    RendererTransformJobData* record = static_cast<RendererTransformJobData*>(data);
    VELMO_DELETE(record, label);
}

void MarkTransformChangedForSystems(const TransformAccess& access, uint64_t systems)
{
    TransformHierarchy* hierarchy = access.hierarchy;
    if (hierarchy == nullptr || systems == 0)
        return;
    // The per-transform mask tells which systems have a change here; the combined mask sums that
    // up for the whole hierarchy. Bits already set for other systems stay set.
    hierarchy->changed[access.index] |= systems;
    hierarchy->combinedChanged |= systems;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueChangedHierarchy(*hierarchy);
}

RendererUpdateTable::RendererUpdateTable() : m_AllSystemsMask(0), m_LastProcessedFrame(0), m_CurrentFrame(0)
{
}

RendererUpdateTable::~RendererUpdateTable()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    for (Entry& entry : m_Entries)
    {
        // Only the owner unregisters, so a system shared by several types is released once.
        // Resetting the entry also clears the index a sharing type borrowed.
        if (entry.owner && entry.systemIndex != -1 && dispatch != nullptr)
            dispatch->UnregisterSystem(&entry.systemIndex);
        entry = Entry();
    }
}

void RendererUpdateTable::RefreshSystemsMask()
{
    // Rebuilt from nothing; types that share a system set the same bit. Systems 3 and 5 give 0x28.
    m_AllSystemsMask = 0;
    for (const Entry& entry : m_Entries)
        if (entry.systemIndex >= 0)
            m_AllSystemsMask |= 1ull << entry.systemIndex;
}

// The first registration wins: a type that already has a system keeps it and the call is ignored.
// Without a dispatch the functions are stored but the index stays -1, so a later call can register
// the type again.
void RendererUpdateTable::RegisterRendererType(RendererType type, TransformChangeOutputFunction job,
                                               RendererJobDataFactory factory, RendererSingleJobDataFactory singleFactory,
                                               RendererJobDataRelease release)
{
    if (type < 0 || type >= kRendererTypeCount)
        return;
    Entry& entry = m_Entries[type];
    if (entry.systemIndex != -1)
        return;
    entry.job = job;
    entry.createJobData = factory;
    entry.createJobDataForOne = singleFactory;
    entry.releaseJobData = release;
    for (int other = 0; other < kRendererTypeCount; ++other)
    {
        const Entry& earlier = m_Entries[other];
        if (other == type || earlier.systemIndex == -1)
            continue;
        // singleFactory is not compared, so types can share a system and still build
        // single-renderer data differently. The sharing type is not an owner, which keeps the job
        // from running twice over the same changes, and the mask already holds the bit.
        if (earlier.job == job && earlier.createJobData == factory && earlier.releaseJobData == release)
        {
            entry.systemIndex = earlier.systemIndex;
            entry.owner = false;
            return;
        }
    }
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    entry.systemIndex = dispatch ? dispatch->RegisterSystem(kRendererSystemInterests) : -1;
    entry.owner = entry.systemIndex != -1;
    RefreshSystemsMask();
}

void RendererUpdateTable::SetPreUpdateCallback(RendererType type, RendererPreUpdateCallback callback)
{
    if (type >= 0 && type < kRendererTypeCount)
        m_Entries[type].preUpdate = callback;
}

void RendererUpdateTable::RunPreUpdates(RendererScene& scene)
{
    for (const Entry& entry : m_Entries)
        if (entry.preUpdate != nullptr)
            entry.preUpdate(&scene, m_CurrentFrame);
}

void RendererUpdateTable::ProcessTransformChanges(RendererScene& scene)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    void* jobData[kRendererTypeCount] = {};
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        const Entry& entry = m_Entries[t];
        if (!entry.owner || entry.createJobData == nullptr)
            continue;
        jobData[t] = entry.createJobData(&scene, kMemTempAlloc);
        // The cast applies to every factory's result, so a registered factory must return a
        // pointer to a RendererTransformJobData.
        static_cast<RendererTransformJobData*>(jobData[t])->frameIndex = m_CurrentFrame;
    }
    // Data for all owners exists before the first pass and is freed only after the last pass has
    // returned, since the jobs work from these raw pointers.
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        const Entry& entry = m_Entries[t];
        if (jobData[t] != nullptr && dispatch != nullptr && entry.job != nullptr)
            dispatch->CollectChangesWithJobs(1ull << entry.systemIndex, entry.job, jobData[t]);
    }
    for (int t = 0; t < kRendererTypeCount; ++t)
        if (jobData[t] != nullptr)
            m_Entries[t].releaseJobData(jobData[t], kMemTempAlloc);

    if (m_LastProcessedFrame < m_CurrentFrame)
    {
        // Renderers that did not move since the frame left behind carry no
        // motion from it.
        RenderSceneNode* nodes = scene.GetNodes();
        // With m_LastProcessedFrame 4 and m_CurrentFrame 5, a renderer whose update frame is still
        // 4 stores its matrix as the previous one. A second call in frame 5 skips the scan,
        // because 5 < 5 is false.
        for (int i = 0; i < scene.GetNodeCount(); ++i)
            if (nodes[i].renderer != nullptr && nodes[i].renderer->GetTransformUpdateFrame() == m_LastProcessedFrame)
                nodes[i].renderer->StorePreviousWorldMatrix();
        m_LastProcessedFrame = m_CurrentFrame;
    }
}

bool RendererUpdateTable::IsTransformUpToDate(const Renderer& renderer) const
{
    const int32_t system = GetSystemIndex(renderer.GetRendererType());
    if (system == -1)
        return false;
    const GameObject* go = renderer.GetGameObjectPtr();
    const Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return false;
    const TransformAccess access = transform->GetTransformAccess();
    const uint64_t bit = 1ull << system;
    // A clear change bit counts only if the system is interested in the transform; an untracked
    // transform gives false and so gets updated.
    return (access.hierarchy->interested[access.index] & bit) != 0 && (access.hierarchy->changed[access.index] & bit) == 0;
}

void RendererUpdateTable::UpdateSingleRenderer(Renderer& renderer, RendererScene* scene)
{
    const int type = renderer.GetRendererType();
    const Entry& entry = m_Entries[type];
    if (IsTransformUpToDate(renderer) || entry.createJobDataForOne == nullptr || entry.job == nullptr)
        return;
    const Transform* transform = renderer.GetGameObject().QueryComponent<Transform>();
    const TransformAccess access = transform->GetTransformAccess();
    void* data = entry.createJobDataForOne(scene, renderer, kMemTempAlloc);
    static_cast<RendererTransformJobData*>(data)->frameIndex = m_CurrentFrame;
    const uint64_t bit = entry.systemIndex >= 0 ? 1ull << entry.systemIndex : 0;
    entry.job(data, 0, &access, &bit, 1);
    entry.releaseJobData(data, kMemTempAlloc);
    // Clears only this system's bit, so other systems still see the change. With no system, bit is
    // 0 and nothing is cleared.
    access.hierarchy->changed[access.index] &= ~bit;
}
