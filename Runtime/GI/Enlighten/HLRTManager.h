#pragma once
// The engine's side of the GI kit's update manager: the thread group that
// runs the kit's solves on engine threads, the system class that marks its
// atlas textures written, and the output textures the kit writes into.

#include <atomic>
#include <mutex>
#include <vector>

#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class Thread;
class Semaphore;
class Texture2D;

// One atlas texture: the texels the kit's systems write (each into its
// rectangle), uploaded to its engine texture on the main thread.
class VelmoGPUTexture
{
public:
    VelmoGPUTexture(int32_t width, int32_t height, int format, const char* name);
    ~VelmoGPUTexture();
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    // Copies a system's texels into the atlas at its offset.
    void Write(int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* texels);
    // Uploads when written since the last upload; true when it uploaded.
    bool UploadIfDirty();
    Texture2D* GetTexture() const { return m_Texture; }
    // The texels as last written (for tests and the preview).
    std::vector<uint32_t> CopyTexels() const;

private:
    int32_t m_Width, m_Height;
    [[maybe_unused]] int m_Format;
    mutable std::mutex m_Mutex;
    std::vector<uint32_t> m_Texels;
    bool m_Dirty = false;
    Texture2D* m_Texture = nullptr;
};

// A system's view of one atlas texture at its offset.
class VelmoGPUTextureView : public Enlighten::IGpuTexture
{
public:
    VelmoGPUTextureView(VelmoGPUTexture& atlas, int32_t x, int32_t y, int32_t width, int32_t height)
        : m_Atlas(atlas), m_X(x), m_Y(y), m_Scratch(static_cast<size_t>(width) * height), m_Width(width), m_Height(height)
    {
    }
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    void* BeginUpdate() override { return m_Scratch.data(); }
    void EndUpdate() override { m_Atlas.Write(m_X, m_Y, m_Width, m_Height, m_Scratch.data()); }

private:
    VelmoGPUTexture& m_Atlas;
    int32_t m_X, m_Y;
    std::vector<uint32_t> m_Scratch;
    int32_t m_Width, m_Height;
};

// The textures of one system atlas with the count of systems using them.
struct SystemAtlasTextures
{
    Hash128 atlasHash;
    int32_t atlasSize = 0;
    VelmoGPUTexture* irradiance = nullptr;
    VelmoGPUTexture* directionality = nullptr;
    // The precomputed albedo of the atlas's systems, each at its offset.
    VelmoGPUTexture* albedo = nullptr;
    std::atomic<int32_t> useCount{0};
    std::atomic<uint8_t> updated[2];
    std::atomic<uint8_t> written[2];
    SystemAtlasTextures()
    {
        for (int i = 0; i < 2; ++i)
        {
            updated[i] = 0;
            written[i] = 0;
        }
    }
    ~SystemAtlasTextures()
    {
        delete irradiance;
        delete directionality;
        delete albedo;
    }
    SystemAtlasTextures(const SystemAtlasTextures&) = delete;
    SystemAtlasTextures& operator=(const SystemAtlasTextures&) = delete;
    // False (logged) while systems still use them.
    bool ReleaseTextures();
};

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem(const Enlighten::InputWorkspace* workspace, const Enlighten::VisibilityData* visibility, int32_t hint)
        : Enlighten::CpuSystem(workspace, visibility, hint)
    {
    }
    ~AtlasedSystem() override;
    bool UpdateOutput(int32_t outputIndex, Enlighten::IGpuTextureUpdater* updater, float scale) override;
    void SetAtlas(SystemAtlasTextures* atlas) { m_Atlas = atlas; }
    std::vector<VelmoGPUTextureView*> views;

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

private:
    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<PerThread*> m_Records;
};

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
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
