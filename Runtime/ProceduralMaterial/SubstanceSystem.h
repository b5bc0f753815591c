#pragma once
// The generation system of procedural materials. A worker thread owns every
// call that links or computes; the main thread owns the engine objects. The
// two talk through two command queues and a few atomic counters, and every
// piece of material state that travels to the worker is a private copy that
// comes back by command. This configuration never creates the system
// (GetSubstanceSystem answers none); tests create it.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ProceduralMaterial/SubstanceTypes.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

class ProceduralMaterial;
class OwnedImage;

struct SubstanceCommand
{
    int32_t type;
    uint64_t payload[3];
};

enum SubstanceCommandType
{
    kSubstanceAddImageUser = 0,     // worker: handle, material id
    kSubstanceDemote = 1,           // worker: record
    kSubstanceError = 2,            // main: material id, code, message
    kSubstanceLink = 3,             // worker
    kSubstanceEnable = 5,           // worker
    kSubstanceGenerate = 6,         // worker: record
    kSubstanceQueueRelease = 7,     // main: material id
    kSubstanceAppendToLink = 8,     // worker: record
    kSubstanceLinked = 9,           // main: record
    kSubstanceReleaseHandle = 10,   // worker: handle
    kSubstanceApply = 11,           // main: record
    kSubstanceUpload = 12,          // main: material id, texture id, image
    kSubstanceWaitFence = 13,       // worker: fence
    kSubstanceRequestDone = 14      // main: material id
};

typedef std::map<int32_t, SubstanceOutputImage> SubstanceGeneratedImages;

class SubstanceSystem
{
public:
    enum { kUploadsPerUpdate = 40, kQueueKeepLimit = 32 };

    SubstanceSystem();
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // ---- Main thread
    void Update(bool skipAnimation);
    bool IsBusy() const;
    // Every load operation counts itself here as its work starts (loading
    // thread); nothing in this configuration reads the count.
    void NoteLoadStarted() { m_LoadCount.fetch_add(1); }
    int GetLoadCount() const { return m_LoadCount.load(); }
    void WaitForAll();
    void QueueSubstance(ProceduralMaterial& material, bool release);
    // True when a link of the material is already asked for.
    bool RequestLink(ProceduralMaterial& material);
    void AddAnimated(ProceduralMaterial& material);
    void RemoveAnimated(int32_t instanceID);
    void RemoveImageUser(ProceduralKit::EngineHandle* handle, int32_t materialID);
    void ReleaseImageCopies(ProceduralKit::EngineHandle* handle);
    ProceduralMaterial* ApplyRequest(SubstanceMaterialData* record);
    void ServeImageRequest();

    // ---- Either thread
    void PostToWorker(const SubstanceCommand& command);
    void PostToMain(const SubstanceCommand& command, bool takeLock);
    void LockMain();
    void UnlockMain();
    void ProcessCommands(dynamic_array<SubstanceCommand>& queue);
    void ReleaseKitHandle(ProceduralKit::EngineHandle* handle);
    // A linked record whose last reference went.
    void ForgetLinked(SubstanceLinkedData& linked);
    static void* KitAllocate(size_t size, size_t alignment);
    static void KitFree(void* block);

    // ---- Worker thread
    void LinkPending();
    void GenerateRequest(SubstanceMaterialData* record);
    bool Generate(SubstanceMaterialData& record, SubstanceGeneratedImages& generated);
    void ApplyInputs(SubstanceMaterialData& record, bool& changed, bool hintPass, std::set<uint32_t>& toCompute);
    void ApplyOutputs(SubstanceMaterialData& record, bool& changed, bool hintPass, std::set<uint32_t>& toCompute,
                      const std::set<uint32_t>& fromCache);
    void SetBudget(SubstanceLinkedData& linked, bool active, bool raise);
    void MakeActive(SubstanceLinkedData* linked);

    // Linking (the worker's command 3).
    void PackSubstances(std::vector<SubstanceMaterialData*>& list);
    uint32_t ShuffleOutputs(ProceduralKit::LinkerHandle* linker, dynamic_array<SubstanceOutputRecord>& outputs,
                            dynamic_array<SubstanceInput>& inputs);
    static void OnIdentifierCollision(ProceduralKit::LinkerHandle* handle, uint32_t kind, uint32_t previous, uint32_t renamed);

    // The output cache.
    core::string OutputCacheFolder(const SubstanceMaterialData& record) const;
    bool ReadCachedOutput(const SubstanceMaterialData& record, core::string& path, SubstanceGeneratedImages& images,
                          const core::string& folder, const SubstanceOutputRecord& output, bool checkOnly);
    bool ReadCachedOutputs(SubstanceMaterialData& record, std::set<uint32_t>& fromCache, SubstanceGeneratedImages& generated);
    bool WriteCachedOutput(const SubstanceMaterialData& record, core::string& path, const core::string& folder,
                           const SubstanceOutputRecord& output, const SubstanceOutputImage& image);
    void WriteCachedOutputs(SubstanceMaterialData& record, const SubstanceGeneratedImages& generated, const std::set<uint32_t>& fromCache);

    // ---- Settings and inspection
    ProceduralKit::EngineContext* GetKitContext() const { return m_KitContext; }
    void SetProcessorUsage(int usage) { m_ProcessorUsage = usage; }
    int GetPendingCommands() const { return m_PendingCommands.load(); }
    int GetPendingUploadCount() const { return m_PendingUploadCount.load(); }
    int GetPendingFences() const { return m_PendingFences.load(); }
    const dynamic_array<SubstanceCommand>& GetWorkerQueue() const { return m_WorkerQueue; }
    const dynamic_array<int32_t>& GetAnimated() const { return m_Animated; }
    SubstanceLinkedData* GetActiveLinked() const { return m_ActiveLinked.load(); }
    size_t GetPendingUploadMaterialCount() const { return m_PendingUploads.size(); }
    // The uploads waiting for a material (tests fill them directly).
    void AddPendingUpload(int32_t materialID, int32_t textureID, const SubstanceOutputImage& image);

    static int32_t GetUploadsPerUpdate();
    static void SetUploadsPerUpdate(int32_t limit);

private:
    struct ImageRequest
    {
        int32_t materialID = 0;
        int32_t textureID = 0;
        OwnedImage* image = nullptr;
    };

    static void* WorkerEntry(void* self);
    void RunWorker();
    void ProcessCommand(const SubstanceCommand& command);
    void ProcessUploads();
    void PostError(const SubstanceMaterialData& record, const char* message, uint32_t code);
    bool RequestImagePixels(SubstanceMaterialData& record, SubstanceImageInput& input);
    bool PushInputValue(SubstanceMaterialData& record, SubstanceInput& input, uint32_t imageRank);
    void DiscoverIdentifiers(SubstanceMaterialData& record);
    void DestroyCommandPayload(const SubstanceCommand& command);
    static void OnKitOutput(ProceduralKit::EngineHandle* handle, uint32_t identifier, const ProceduralKit::OutputImage& image, void* user);

    ProceduralKit::EngineContext* m_KitContext;
    std::map<uint32_t, SubstanceOutputRecord> m_InFlightOutputs;
    Semaphore m_WakeWorker;
    Semaphore m_MainDone;
    std::atomic<int32_t> m_PendingCommands;
    std::atomic<int32_t> m_WorkerBusy;
    dynamic_array<SubstanceCommand> m_WorkerQueue;
    dynamic_array<SubstanceCommand> m_WorkerBatch;
    dynamic_array<SubstanceCommand> m_MainQueue;
    std::atomic<int32_t> m_MainLock;
    std::atomic<int32_t> m_MainWaiter;
    std::atomic<int32_t> m_LinkRequests;
    std::vector<SubstanceMaterialData*> m_ToLink;
    SubstanceMaterialData* m_CurrentRequest;
    SubstanceGeneratedImages m_Generated;
    std::map<int32_t, std::vector<std::pair<int32_t, SubstanceOutputImage>>> m_PendingUploads;
    std::atomic<int32_t> m_PendingUploadCount;
    std::atomic<int32_t> m_PendingFences;
    std::atomic<bool> m_Enabled;
    ImageRequest m_ImageRequest;
    std::atomic<int32_t> m_ImageRequestFlag;
    std::atomic<bool> m_ImageServed;
    dynamic_array<int32_t> m_Animated;
    std::atomic<SubstanceLinkedData*> m_ActiveLinked;
    int m_ProcessorUsage;
    bool m_Waiting;
    std::mutex m_ImageUsersMutex;
    std::map<ProceduralKit::EngineHandle*, std::set<int32_t>> m_ImageUsers;
    Thread m_Worker;
    std::atomic<bool> m_Quit;
    std::atomic<int32_t> m_LoadCount{0};
};

// The process's system, or none (always none in this configuration).
SubstanceSystem* GetSubstanceSystem();
// Tests make and end the system; creating starts its worker and enables it.
SubstanceSystem* CreateSubstanceSystem();
void DestroySubstanceSystem();

// Installs the generation system's part in the player loop (slot 86), in
// loading, in material instancing and in the texture reloads; every part
// does nothing while there is no system.
void RegisterProceduralMaterialModule();
