#pragma once
// The engine's side of the GI kit's update manager: the thread group that
// runs the kit's solves on engine threads, the system class that marks its
// atlas textures written, and the output textures the kit writes into.

#include <atomic>
#include <mutex>
#include <vector>

#include "Platform/GIKit/GIKitCore.h"
#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class Thread;
class Semaphore;
class Texture2D;

// The engine's objects that the kit owns (and frees with delete) live in the
// kit's memory, as the kit's own objects do, each under its note.
void* AllocateInKit(size_t size, const char* note);
#define VELMO_GI_KIT_MEMORY(newNote, deleteNote)                                                                                \
    static void* operator new(size_t size) { return AllocateInKit(size, newNote); }                                            \
    static void operator delete(void* pointer) { Geo::KitFree(pointer, deleteNote); }

// Where the kit writes one output of one system: the system's first texel
// in the atlas image and the atlas's row pitch. A null address (a system
// without an atlas) takes nothing.
class VelmoGPUTextureUpdater
{
public:
    VELMO_GI_KIT_MEMORY("VelmoGPUTextureUpdater", "VelmoGPUTextureUpdater")
    VelmoGPUTextureUpdater(int32_t kitFormat, int32_t rowPitch, void* texelData, int32_t width, int32_t height, int32_t colorSpace,
                           int32_t outputIndex, std::mutex* lock)
        : m_KitFormat(kitFormat), m_RowPitch(rowPitch), m_Width(width), m_Height(height), m_TexelData(texelData),
          m_ColorSpace(colorSpace), m_OutputIndex(outputIndex), m_Lock(lock)
    {
    }
    void* GetTexelData(int32_t) const { return m_TexelData; }
    int32_t GetRowPitch() const { return m_RowPitch; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetOutputIndex() const { return m_OutputIndex; }
    bool IsFormatCompatible(int32_t kitFormat) const { return kitFormat == m_KitFormat; }
    // Copies width x height texels (4 bytes each, rows in order) into place.
    void Write(const uint32_t* texels) const;

private:
    int32_t m_KitFormat, m_RowPitch, m_Width, m_Height;
    void* m_TexelData;
    int32_t m_ColorSpace, m_OutputIndex;
    // The atlas's lock: the main thread uploads what the worker writes.
    std::mutex* m_Lock;
};

// The kit's handle of one output of one system; owns its updater.
class VelmoGPUTexture : public Enlighten::IGpuTexture
{
public:
    VELMO_GI_KIT_MEMORY("VelmoGPUTexture", "VelmoGPUTexture")
    explicit VelmoGPUTexture(VelmoGPUTextureUpdater* updater)
        : m_Updater(updater), m_Scratch(static_cast<size_t>(updater->GetWidth()) * updater->GetHeight())
    {
    }
    ~VelmoGPUTexture() override { delete m_Updater; }
    VelmoGPUTexture(const VelmoGPUTexture&) = delete;
    VelmoGPUTexture& operator=(const VelmoGPUTexture&) = delete;
    VelmoGPUTextureUpdater* GetUpdater() const { return m_Updater; }
    int32_t GetWidth() const override { return m_Updater->GetWidth(); }
    int32_t GetHeight() const override { return m_Updater->GetHeight(); }
    void* BeginUpdate() override { return m_Updater->GetTexelData(0) ? m_Scratch.data() : nullptr; }
    void EndUpdate() override { m_Updater->Write(m_Scratch.data()); }
    bool IsFormatCompatible(int32_t kitFormat) const override { return m_Updater->IsFormatCompatible(kitFormat); }

private:
    VelmoGPUTextureUpdater* m_Updater;
    std::vector<uint32_t> m_Scratch;
};

VelmoGPUTextureUpdater* CreateGPUTextureUpdater(int32_t kitFormat, int32_t rowPitch, void* texelData, int32_t width, int32_t height,
                                                int32_t colorSpace, int32_t outputIndex, std::mutex* lock);
// Null for a null updater.
VelmoGPUTexture* CreateGPUTexture(VelmoGPUTextureUpdater* updater);

// The textures of one system atlas, shared by its systems: 0 irradiance,
// 1 directionality (both written by the kit), 2 the systems' precomputed
// albedo. Each system holds two references (one per output).
struct SystemAtlasTextures
{
    int32_t textureIds[3] = {0, 0, 0};
    std::atomic<uint8_t> updated[3];
    std::atomic<uint8_t> written[3];
    std::atomic<int32_t> useCount{1};
    int32_t secondCount = 0;

    Hash128 atlasHash;
    int32_t atlasSize = 0;
    // What the kit writes for textures 0 and 1, copied into the textures
    // when they are uploaded: the worker never touches a texture's own
    // pixels, which the main thread may reallocate.
    std::vector<uint8_t> staging[2];
    mutable std::mutex lock;

    SystemAtlasTextures()
    {
        for (int i = 0; i < 3; ++i)
        {
            updated[i] = 0;
            written[i] = 0;
        }
    }
    SystemAtlasTextures(const SystemAtlasTextures&) = delete;
    SystemAtlasTextures& operator=(const SystemAtlasTextures&) = delete;
    Texture2D* GetTexture(int slot) const;
    // Destroys the textures; false (logged) while systems still use them.
    bool ReleaseTextures();
    // Copies the kit's texels of a slot into its texture and uploads it.
    void Upload(int slot);
    // The texels of a slot, atlasSize x atlasSize (for tests and previews).
    std::vector<uint32_t> CopyTexels(int slot) const;
};

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    VELMO_GI_KIT_MEMORY("AtlasedSystem", "AtlasedSystem")
    AtlasedSystem(const Enlighten::InputWorkspace* workspace, const Enlighten::VisibilityData* visibility, int32_t hint)
        : Enlighten::CpuSystem(workspace, visibility, hint)
    {
    }
    ~AtlasedSystem() override;
    bool UpdateOutput(int32_t outputIndex, Enlighten::IGpuTextureUpdater* updater, float scale) override;
    void SetAtlas(SystemAtlasTextures* atlas) { m_Atlas = atlas; }
    SystemAtlasTextures* GetAtlas() const { return m_Atlas; }

private:
    SystemAtlasTextures* m_Atlas = nullptr;
};

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit HLRTThreadGroup(int32_t threadCount);
    void Release() override;
    ~HLRTThreadGroup() override;
    void StartThreads() override;
    void StopThreads() override;
    int32_t GetThreadCount() const override { return m_ThreadCount; }
    void RunTasks(Enlighten::TaskRecord* tasks) override;

    struct PerThread
    {
        Thread* thread = nullptr;
        Enlighten::TaskRecord* task = nullptr;
        Semaphore* start = nullptr;
        Semaphore* done = nullptr;
    };
    // The record of a started thread, null otherwise (for tests).
    PerThread* GetRecord(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_Records.size() ? m_Records[index] : nullptr;
    }

private:
    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<PerThread*> m_Records;
};

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    VELMO_GI_KIT_MEMORY("HLRTManager (properties)", "HLRTManager this")
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties) : Enlighten::MultithreadCpuUpdateManager(properties)
    {
    }

protected:
    Enlighten::CpuSystem* CreateSystem(const Enlighten::InputWorkspace* workspace, const Enlighten::VisibilityData* visibility,
                                       int32_t hint) override
    {
        return new AtlasedSystem(workspace, visibility, hint);
    }
};

// Worker threads for a processor count: the tier's real-time GI CPU share,
// at least 1 and at most the processors.
int32_t GetWorkerCount(int32_t processorCount);
int32_t GetWorkerCount(int32_t processorCount, int32_t usagePercent);
