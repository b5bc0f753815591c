#pragma once
// Per renderer type, the transform-change system whose changed transforms
// bring renderer matrices and bounds up to date, with the job that does it.
// Types with the same job, job-data factory and release share one system,
// so one dispatch pass serves them all.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

class Renderer;
class RendererScene;
struct RenderSceneNode;

// What a transform job reads: the scene's nodes and the frame the update
// belongs to (-1 until set).
struct RendererTransformJobData
{
    RendererScene* scene = nullptr;
    RenderSceneNode* nodes = nullptr;
    int32_t frameIndex = -1;
    // Set for a single-renderer update: the renderer to update, whose
    // bounds go to the renderer only when it has no node.
    Renderer* single = nullptr;
    void Init(RendererScene* scene);
};

typedef void* (*RendererJobDataFactory)(RendererScene* scene, MemLabelId label);
typedef void* (*RendererSingleJobDataFactory)(RendererScene* scene, Renderer& renderer, MemLabelId label);
typedef void (*RendererJobDataRelease)(void* data, MemLabelId label);
typedef void (*RendererPreUpdateCallback)(RendererScene* scene, int32_t frameIndex);

void* CreateRendererTransformJobData(RendererScene* scene, MemLabelId label);
void* CreateRendererTransformJobDataForOne(RendererScene* scene, Renderer& renderer, MemLabelId label);
void FreeRendererTransformJobData(void* data, MemLabelId label);

class RendererUpdateTable
{
public:
    struct Entry
    {
        RendererPreUpdateCallback preUpdate = nullptr;
        int32_t systemIndex = -1;
        RendererJobDataFactory createJobData = nullptr;
        RendererSingleJobDataFactory createJobDataForOne = nullptr;
        RendererJobDataRelease releaseJobData = nullptr;
        TransformChangeOutputFunction job = nullptr;
        bool owner = false;
    };

    RendererUpdateTable();
    ~RendererUpdateTable();
    RendererUpdateTable(const RendererUpdateTable&) = delete;
    RendererUpdateTable& operator=(const RendererUpdateTable&) = delete;

    void RegisterRendererType(RendererType type, TransformChangeOutputFunction job, RendererJobDataFactory factory,
                              RendererSingleJobDataFactory singleFactory, RendererJobDataRelease release);
    void SetPreUpdateCallback(RendererType type, RendererPreUpdateCallback callback);
    // Runs every owning entry's job over the transforms changed since the
    // last pass, then the scene's matrix-history step for a frame left
    // behind.
    void ProcessTransformChanges(RendererScene& scene);
    // Calls every entry's pre-update callback with the scene and the frame.
    void RunPreUpdates(RendererScene& scene);
    bool IsTransformUpToDate(const Renderer& renderer) const;
    // Updates one renderer now when its transform changed (or it has none
    // tracked yet).
    void UpdateSingleRenderer(Renderer& renderer, RendererScene* scene);

    const Entry& GetEntry(int type) const { return m_Entries[type]; }
    int32_t GetSystemIndex(int type) const { return type >= 0 && type < kRendererTypeCount ? m_Entries[type].systemIndex : -1; }
    uint64_t GetAllSystemsMask() const { return m_AllSystemsMask; }
    int32_t GetCurrentFrame() const { return m_CurrentFrame; }
    void AdvanceFrame() { ++m_CurrentFrame; }

private:
    void RefreshSystemsMask();

    Entry m_Entries[kRendererTypeCount];
    uint64_t m_AllSystemsMask;
    int32_t m_LastProcessedFrame;
    int32_t m_CurrentFrame;
};

// Made at runtime initialisation and destroyed at clean-up (its destruction
// unregisters every system an entry owns); null outside that time.
RendererUpdateTable* GetRendererUpdateTablePtr();
RendererUpdateTable& GetRendererUpdateTable();

// Marks a transform changed for the given systems and queues its hierarchy.
void MarkTransformChangedForSystems(const TransformAccess& access, uint64_t systems);
