#pragma once
// The kit's update manager: systems (clusters with their form factors and
// output texels), probe sets and lights are handed to a worker thread of the
// kit through a ring of plain commands; each update step the worker solves
// every system's cluster radiosity on the host's thread group and writes the
// irradiance (RGB9e5 or RGBM), the 8-bit directionality and the probes'
// spherical harmonics. Sums run in a fixed order, so runs repeat exactly.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/GIKit/GIKitData.h"

namespace Enlighten
{
class MultithreadCpuUpdateManager;

// Output formats of the irradiance.
enum
{
    kIrradianceFormatRGB9E5 = 5,
    kIrradianceFormatRGBM = 6
};

// Texture formats of the outputs as the kit names them.
enum
{
    kGpuTextureFormatRGB9E5 = 11,
    kGpuTextureFormatRGBA8 = 3
};

// A texture the host owns; the worker writes its texels (4 bytes each, rows
// bottom-up) between BeginUpdate and EndUpdate. BeginUpdate may answer null:
// the host has no memory for this output, and the kit writes nothing.
class IGpuTexture
{
public:
    virtual ~IGpuTexture() {}
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void* BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Whether the texture takes texels of the kit's format.
    virtual bool IsFormatCompatible(int32_t kitFormat) const = 0;
};

// Told when the worker finished writing a texture.
class IGpuTextureUpdater
{
public:
    virtual ~IGpuTextureUpdater() {}
    virtual void TextureUpdated(IGpuTexture& texture) = 0;
};

// One piece of parallel work: the threads of a group each run the task
// record of their index by calling ExecuteTaskList until it answers false.
struct TaskList;
class ITaskStopCheck
{
public:
    virtual ~ITaskStopCheck() {}
    virtual bool ShouldStop() const = 0;
};
struct TaskRecord
{
    TaskList* list;
    ITaskStopCheck* stopCheck;
    int32_t threadIndex;
    int32_t pad;
};
static_assert(sizeof(TaskRecord) == 24, "the task record is 24 bytes");
// Runs the next piece of the list for the thread; false when none is left.
bool ExecuteTaskList(TaskList* list, int32_t threadIndex);

// The host's threads.
class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup() {}
    virtual void StartThreads() = 0;
    virtual void StopThreads() = 0;
    virtual int32_t GetThreadCount() const = 0;
    // Runs tasks[i] on thread i for every thread; returns when all are done.
    virtual void RunTasks(TaskRecord* tasks) = 0;
};

struct UpdateManagerProperties
{
    int32_t m_IrradianceOutputFormat = kIrradianceFormatRGB9E5;
    int32_t m_CubemapOutputFormat = 0;
    int32_t m_OutputFormatByteOrder = 1;
    int32_t m_SolveType = 1;
    int32_t m_Reserved = 4;
    void* m_StatsProfile = nullptr;
    IThreadGroup* m_ThreadGroup = nullptr;
    void* m_Limiter = nullptr;
    void* m_ThreadCreationCommand = nullptr;
    int32_t m_WorkerThreadAffinity = -1;
    int32_t m_InputLightingPrecisionHint = 0;
    bool m_UseEntireProbeSetSolver = false;
    bool m_UseProbeSetLod = false;
};

struct UpdateManagerWorkerProperties
{
    int32_t m_MaxUpdatesInFlight = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_TemporalCoherenceThreshold = 1.0f;
    float m_Reserved5 = 0.0625f;
    // Refused when not above 0.
    float m_Reserved6 = 1.0f;
    int32_t m_Reserved7 = 0;
    uint8_t m_Flags = 60;
};

enum LightType : int32_t
{
    kLightTypeSpot = 0,
    kLightTypeDirectional = 1,
    kLightTypePoint = 2
};

struct InputLight
{
    Geo::GeoGuid key;
    int32_t type = kLightTypeDirectional;
    float colour[3] = {0, 0, 0};
    float position[3] = {0, 0, 0};
    // The direction the light travels.
    float direction[3] = {0, -1, 0};
    float range = 10.0f;
    float cosOuter = -1.0f;
    float cosInner = -1.0f;
    // Falloff at the kit's 16 sample distances (GetFalloffTableDistances).
    float falloff[16] = {};
    bool hasFalloff = false;
};

class SolutionSpace
{
public:
    // Owns the two textures from here on.
    SolutionSpace(const RadSystemCore& core, IGpuTexture* irradiance, IGpuTexture* directionality, int32_t format);
    ~SolutionSpace();
    SolutionSpace(const SolutionSpace&) = delete;
    SolutionSpace& operator=(const SolutionSpace&) = delete;
    bool CanUpdateOutput() const { return m_Irradiance != nullptr; }
    bool HasOutput(int index) const { return index == 0 ? m_Irradiance != nullptr : m_Directionality != nullptr; }
    // Packs the outputs from the clusters' irradiance and directions; true
    // when they differ from what the textures were last given (a solve that
    // changed nothing leaves the textures alone).
    bool PrepareOutput(const float* irradiance, const float* directions, float scale);
    // Writes the packed outputs into the textures.
    bool UpdateOutput(IGpuTextureUpdater* updater);
    const Geo::GeoGuid& GetGuid() const { return m_Core.guid; }

private:
    const RadSystemCore& m_Core;
    IGpuTexture* m_Irradiance;
    IGpuTexture* m_Directionality;
    int32_t m_Format;
    std::vector<uint32_t> m_Packed[2];
    bool m_HasWritten = false;
};

class BaseSystem
{
public:
    virtual ~BaseSystem() {}
    virtual const Geo::GeoGuid& GetGuid() const = 0;
};

class CpuSystem : public BaseSystem
{
public:
    CpuSystem(const InputWorkspace* workspace, const VisibilityData* visibility, int32_t precisionHint);
    ~CpuSystem() override;
    const Geo::GeoGuid& GetGuid() const override { return m_Guid; }
    bool IsValid() const { return m_ClusterCount > 0 && m_FormFactors != nullptr; }
    // The system owns its solution space from here on.
    void AttachSolutionSpace(SolutionSpace* space);
    SolutionSpace* GetSolutionSpace(int index) const { return index == 0 ? m_SolutionSpace : nullptr; }
    // Per-cluster albedo and emission (three floats each, cluster count).
    void SetMaterial(const float* albedo, const float* emission);
    // The environment this system sees: only the one of this GUID lights it.
    void SetEnvironmentGuid(const Geo::GeoGuid& guid)
    {
        if (!(guid == m_EnvironmentGuid))
            m_EnvironmentGuid = guid;
    }
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }

    // One bounce of the solve from the current lights and environment.
    void Solve(const std::vector<InputLight>& lights, const float* environment, int32_t environmentResolution,
               const UpdateManagerWorkerProperties& properties);
    // Packs the outputs of the last solve; true when the textures need them.
    bool PrepareOutput(float scale);
    // The worker brings the outputs up to date through this, after a
    // PrepareOutput that answered true.
    virtual bool UpdateOutput(int32_t outputIndex, IGpuTextureUpdater* updater, float scale);

    int32_t GetClusterCount() const { return m_ClusterCount; }
    const float* GetClusterRadiance() const { return m_Radiance.data(); }
    const float* GetClusterIrradiance() const { return m_Irradiance.data(); }
    const ClusterRecord* GetClusters() const { return m_Clusters; }

protected:
    SolutionSpace* m_SolutionSpace = nullptr;

private:
    Geo::GeoGuid m_Guid;
    Geo::GeoGuid m_EnvironmentGuid = Geo::GeoGuid::Create(~0ull, ~0ull);
    int32_t m_ClusterCount = 0;
    const ClusterRecord* m_Clusters = nullptr;
    const float* m_FormFactors = nullptr;
    std::vector<float> m_Albedo, m_Emission;
    std::vector<float> m_Radiance, m_NextRadiance, m_Irradiance, m_Directions;
};

class ProbeSet
{
public:
    ProbeSet(const RadProbeSetCore& core, const float* positions, int32_t coefficients, float* output, size_t outputBytes);
    const Geo::GeoGuid& GetGuid() const { return m_Core.guid; }
    // Projects the radiance of the systems' clusters into 9 SH coefficients
    // per channel for every probe; the output update counter moves when the
    // written coefficients differ from what the output held.
    void Solve(const std::vector<CpuSystem*>& systems);
    int32_t GetOutputUpdateCounter() const { return m_OutputUpdateCounter.load(); }
    void SetEnvironmentGuid(const Geo::GeoGuid& guid) { m_EnvironmentGuid = guid; }
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }

private:
    Geo::GeoGuid m_EnvironmentGuid = Geo::GeoGuid::Create(~0ull, ~0ull);
    std::atomic<int32_t> m_OutputUpdateCounter{0};
    const RadProbeSetCore& m_Core;
    float* m_Output;
    size_t m_OutputBytes;
    int32_t m_Coefficients;
};

// Ids of the commands in the ring.
enum CommandId : uint32_t
{
    kCommandAddSystem = 1,
    kCommandRemoveSystem,
    kCommandAddProbeSet,
    kCommandRemoveProbeSet,
    kCommandUpdateLight,
    kCommandRemoveLight,
    kCommandUpdateEnvironment,
    kCommandRemoveEnvironment,
    kCommandMarkAllSystems,
    kCommandSetUpdateCounter,
    kCommandSetWorkerProperties,
    kCommandSetMaterial,
    kCommandSolve,
    kCommandFlush,
    kCommandQuit,
    kCommandSetSystemEnvironment,
    kCommandSetProbeSetEnvironment,
    kCommandCopyInputLighting
};

class MultithreadCpuUpdateManager
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    virtual void Release();
    virtual ~MultithreadCpuUpdateManager();
    // Posts one solve unless as many as the worker properties allow are in
    // flight; returns at once.
    virtual void UpdateStep();

    void Flush();
    // Ends the worker: the manager takes no further systems or probe sets.
    void Stop();
    bool IsStopped() const;
    bool IsBusy() const;
    int32_t GetUpdatesInFlight() const { return m_InFlight.load(); }
    int64_t GetSolveCount() const { return m_SolveCount.load(); }

    bool IsSystemKnown(const Geo::GeoGuid& guid) const;
    CpuSystem* AllocateSystem(const InputWorkspace* workspace, const VisibilityData* visibility, int32_t precisionHint);
    // Takes the textures: they go with the solution space, or at once when
    // none can be made (null) or the kit refuses one for its format.
    SolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore& core, IGpuTexture* irradiance, IGpuTexture* directionality,
                                               int32_t format);
    void AttachSolutionSpace(CpuSystem& system, SolutionSpace* space);
    bool EnqueueAddSystem(CpuSystem* system);
    void EnqueueRemoveSystem(const Geo::GeoGuid& guid);
    // Albedo and emission of a system's clusters, copied into the command.
    void EnqueueSetMaterial(const Geo::GeoGuid& system, const float* albedo, const float* emission, int32_t clusterCount);
    ProbeSet* AllocateProbeSet(const RadProbeSetCore& core, int32_t lod, const float* positions, int32_t coefficients,
                               float* output, size_t outputBytes);
    bool EnqueueAddProbeSet(ProbeSet* probeSet);
    void EnqueueRemoveProbeSet(const Geo::GeoGuid& guid);
    void EnqueueUpdateLight(const InputLight& light);
    void EnqueueRemoveLight(const Geo::GeoGuid& key);
    // Texels: six faces of resolution x resolution RGBA floats.
    void EnqueueUpdateEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* texels);
    void EnqueueRemoveEnvironment(const Geo::GeoGuid& guid);
    // Tells a system or probe set which environment it sees.
    void EnqueueSetSystemEnvironment(const Geo::GeoGuid& system, const Geo::GeoGuid& environment);
    void EnqueueSetProbeSetEnvironment(const Geo::GeoGuid& probeSet, const Geo::GeoGuid& environment);
    // The worker stores a new copy of the system's input lighting (three
    // floats per input point) and its point count at the two addresses, or
    // null and 0 for an unknown system; read them after a flush and free the
    // copy with FreeInputLightingCopy.
    void EnqueueCopyInputLighting(const Geo::GeoGuid& system, float** copy, int32_t* count);
    static void FreeInputLightingCopy(float* copy) { delete[] copy; }
    void EnqueueMarkAllSystemsForUpdate();
    void EnqueueSetUpdateCounter(int32_t counter);
    bool EnqueueSetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    void SetTextureUpdater(IGpuTextureUpdater* updater) { m_Updater = updater; }

    // What the worker holds, read after a flush.
    int32_t GetSystemCount() const { return static_cast<int32_t>(m_Systems.size()); }
    int32_t GetLightCount() const { return static_cast<int32_t>(m_Lights.size()); }
    const std::vector<InputLight>& GetLights() const { return m_Lights; }
    int32_t GetUpdateCounter() const { return m_UpdateCounter; }
    bool HasEnvironment() const { return m_EnvironmentResolution > 0; }
    const UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }
    int64_t GetCommandCount() const { return m_CommandCount.load(); }

protected:
    // Makes each new system; a host derives its own system class.
    virtual CpuSystem* CreateSystem(const InputWorkspace* workspace, const VisibilityData* visibility, int32_t precisionHint);

private:
    void Enqueue(CommandId id, const void* payload, uint32_t size);
    void WorkerMain();
    void Execute(CommandId id, const uint8_t* payload, uint32_t size);
    void RunSolve();

    UpdateManagerProperties m_Properties;
    IGpuTextureUpdater* m_Updater = nullptr;

    // The ring: commands copied whole, a header {id, size} before each.
    mutable std::mutex m_RingMutex;
    std::condition_variable m_RingReady, m_FlushDone;
    std::vector<uint8_t> m_Ring;
    size_t m_ReadOffset = 0, m_WriteOffset = 0, m_Used = 0;
    uint64_t m_FlushPosted = 0, m_FlushDoneCount = 0;
    std::thread m_Worker;
    bool m_Stopped = false;
    std::atomic<int32_t> m_InFlight{0};
    std::atomic<int64_t> m_SolveCount{0};
    std::atomic<int64_t> m_CommandCount{0};

    // Main-thread view of the systems added.
    std::map<Geo::GeoGuid, bool> m_KnownSystems;
    int32_t m_MaxInFlight = 1;

    // Worker state.
    std::vector<CpuSystem*> m_Systems;
    std::vector<ProbeSet*> m_ProbeSets;
    std::vector<InputLight> m_Lights;
    Geo::GeoGuid m_EnvironmentGuid;
    int32_t m_EnvironmentResolution = 0;
    std::vector<float> m_Environment;
    UpdateManagerWorkerProperties m_WorkerProperties;
    int32_t m_UpdateCounter = -1;
    bool m_ThreadsStarted = false;
};

// Shared-exponent packing of a linear colour, and its inverse.
// The normalised distances (distance over range) at which a light's falloff
// table is sampled, from the range (entry 0) in to the light (entry 15).
const float* GetFalloffTableDistances();
// Every entry 1.0: the table of a light without falloff.
void InitialiseFalloffTable(float table[16]);
// The table's value at a normalised distance, linear between samples.
float SampleFalloffTable(const float table[16], float distance);
uint32_t PackRGB9E5(float r, float g, float b);
void UnpackRGB9E5(uint32_t packed, float rgb[3]);
}
