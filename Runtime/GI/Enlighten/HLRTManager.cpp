#include "Runtime/GI/Enlighten/HLRTManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Word.h"

VelmoGPUTexture::VelmoGPUTexture(int32_t width, int32_t height, int format, const char* name)
    : m_Width(width), m_Height(height), m_Format(format), m_Texels(static_cast<size_t>(width) * height, 0)
{
    m_Texture = CreateTexture2DObject(4, kMemTexture);
    if (m_Texture)
    {
        m_Texture->InitTexture(width, height, format, 0, 1, -1, 0);
        m_Texture->SetName(name);
        m_Texture->SetHideFlags(61);
        m_Texture->GetSettings().m_FilterMode = 1;
        m_Dirty = true;
        UploadIfDirty();
    }
}

VelmoGPUTexture::~VelmoGPUTexture()
{
    if (m_Texture)
        DestroyObject(m_Texture);
}

void VelmoGPUTexture::Write(int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* texels)
{
    // The solve writes its whole output every step, mostly the same texels
    // as before: only a write that changes one marks the texture for upload.
    std::lock_guard<std::mutex> lock(m_Mutex);
    bool changed = false;
    for (int32_t row = 0; row < height; ++row)
    {
        const int32_t ty = y + row;
        if (ty < 0 || ty >= m_Height)
            continue;
        for (int32_t col = 0; col < width; ++col)
        {
            const int32_t tx = x + col;
            if (tx < 0 || tx >= m_Width)
                continue;
            uint32_t& texel = m_Texels[static_cast<size_t>(ty) * m_Width + tx];
            const uint32_t value = texels[static_cast<size_t>(row) * width + col];
            changed = changed || texel != value;
            texel = value;
        }
    }
    if (changed)
        m_Dirty = true;
}

bool VelmoGPUTexture::UploadIfDirty()
{
    std::vector<uint32_t> copy;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Dirty)
            return false;
        copy = m_Texels;
        m_Dirty = false;
    }
    if (m_Texture == nullptr)
        return false;
    m_Texture->AssignImageData(reinterpret_cast<const uint8_t*>(copy.data()), copy.size() * 4);
    m_Texture->UpdateImageDataKeepMips();
    return true;
}

std::vector<uint32_t> VelmoGPUTexture::CopyTexels() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Texels;
}

bool SystemAtlasTextures::ReleaseTextures()
{
    if (useCount.load() > 0)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return false;
    }
    delete irradiance;
    delete directionality;
    delete albedo;
    irradiance = directionality = albedo = nullptr;
    return true;
}

AtlasedSystem::~AtlasedSystem()
{
    if (m_Atlas)
    {
        // One reference per output texture.
        m_Atlas->useCount.fetch_add(-1);
        m_Atlas->useCount.fetch_add(-1);
    }
    for (VelmoGPUTextureView* v : views)
        delete v;
}

bool AtlasedSystem::UpdateOutput(int32_t outputIndex, Enlighten::IGpuTextureUpdater* updater, float scale)
{
    Enlighten::SolutionSpace* space = GetSolutionSpace(0);
    if (space == nullptr || !space->CanUpdateOutput())
        return false;
    const bool ok = Enlighten::CpuSystem::UpdateOutput(outputIndex, updater, scale);
    if (ok && m_Atlas)
        for (int i = 0; i < 2; ++i)
        {
            m_Atlas->updated[i] = 1;
            m_Atlas->written[i] = space->HasOutput(i) ? 1 : 0;
        }
    return ok;
}

// ---------------------------------------------------------------------------

namespace
{
void* WorkerEntry(void* userData)
{
    HLRTThreadGroup::PerThread& record = *static_cast<HLRTThreadGroup::PerThread*>(userData);
    record.thread->SetPriority(kBelowNormalPriority);
    ConsolePrint("  Thread -> id: %llx -> priority: %d \n",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(CurrentThreadID()))),
                 record.thread->GetPriority());
    while (!record.thread->IsQuitSignaled())
    {
        record.start->WaitForSignal();
        if (record.thread->IsQuitSignaled())
            break;
        if (Enlighten::TaskRecord* task = record.task)
        {
            while (Enlighten::ExecuteTaskList(task->list, task->threadIndex) &&
                   !(task->stopCheck && task->stopCheck->ShouldStop()))
            {
            }
            record.task = nullptr;
            record.done->Signal();
        }
    }
    return nullptr;
}
}

HLRTThreadGroup::HLRTThreadGroup(int32_t threadCount)
    : m_ThreadCount(std::max(1, threadCount)), m_Threads(kMemDynamicArray), m_Records(kMemDynamicArray)
{
}

void HLRTThreadGroup::Release()
{
    delete this;
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    StopThreads();
}

void HLRTThreadGroup::StartThreads()
{
    StopThreads();
    m_Threads.resize_initialized(static_cast<size_t>(m_ThreadCount));
    m_Records.resize_initialized(static_cast<size_t>(m_ThreadCount));
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        m_Threads[i] = VELMO_NEW(Thread, kMemGI);
        PerThread* r = VELMO_NEW(PerThread, kMemGI);
        r->start = VELMO_NEW(Semaphore, kMemGI);
        r->done = VELMO_NEW(Semaphore, kMemGI);
        m_Records[i] = r;
    }
    ConsolePrint("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        PerThread* r = m_Records[i];
        r->thread = m_Threads[i];
        r->task = nullptr;
        r->thread->SetName("EnlightenWorker");
        r->thread->Run(&WorkerEntry, r, 0, -1);
    }
}

void HLRTThreadGroup::StopThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* t = m_Threads[i];
        if (t == nullptr)
            continue;
        t->SignalQuit();
        if (m_Records[i])
            m_Records[i]->start->Signal();
        t->WaitForExit(true);
    }
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i])
            VELMO_DELETE(m_Threads[i], kMemGI);
        if (PerThread* r = m_Records[i])
        {
            VELMO_DELETE(r->start, kMemGI);
            VELMO_DELETE(r->done, kMemGI);
            VELMO_DELETE(r, kMemGI);
        }
        m_Threads[i] = nullptr;
        m_Records[i] = nullptr;
    }
    m_Threads.clear();
    m_Records.clear();
}

void HLRTThreadGroup::RunTasks(Enlighten::TaskRecord* tasks)
{
    if (m_Records.size() != static_cast<size_t>(m_ThreadCount))
        return;
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        m_Records[i]->task = &tasks[i];
        m_Records[i]->start->Signal();
    }
    for (int32_t i = 0; i < m_ThreadCount; ++i)
        m_Records[i]->done->WaitForSignal();
}

int32_t GetWorkerCount(int32_t processorCount, int32_t usagePercent)
{
    const float fraction = std::min(1.0f, std::max(0.0f, usagePercent / 100.0f));
    const int32_t n = static_cast<int32_t>(static_cast<float>(processorCount) * fraction);
    return std::max(1, std::min(processorCount, n));
}

int32_t GetWorkerCount(int32_t processorCount)
{
    int32_t usage = 0;
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        const GraphicsCaps* caps = GetGraphicsCaps();
        const int tier = caps ? std::min(2, std::max(0, caps->activeTier)) : 2;
        usage = settings->GetTierSettings(tier).realtimeGICPUUsage;
    }
    return GetWorkerCount(processorCount, usage);
}
