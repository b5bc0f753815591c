/*
 * Runs the GI kit's solves on engine threads and carries their results into the engine's atlas
 * textures. RunTasks gives each worker one task record; the worker drains the record's list and
 * signals back. Kit output passes through an updater's Write into the atlas's staging memory under
 * the atlas lock, AtlasedSystem::UpdateOutput flags the atlas, and Upload later copies staging
 * into the texture. StartThreads has to come before RunTasks, and an atlas gives up its textures
 * only once its use count has dropped to zero.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Word.h"

void* AllocateInKit(size_t size, const char* note)
{
    if (void* memory = Geo::KitAlloc(size, 16, note))
        return memory;
    // A throwing operator new must not return null, because the new expression would then run the
    // constructor on it. A failed kit allocation therefore becomes bad_alloc.
    throw std::bad_alloc();
}

void VelmoGPUTextureUpdater::Write(const uint32_t* texels) const
{
    if (m_TexelData == nullptr || texels == nullptr)
        return;
    std::lock_guard<std::mutex> guard(*m_Lock);
    // Source rows are packed while atlas rows lie m_RowPitch bytes apart. With a width of 16 and a
    // pitch of 256, each step copies 64 bytes and moves on by 256, so texels of other systems in
    // the same atlas rows stay untouched.
    uint8_t* row = static_cast<uint8_t*>(m_TexelData);
    for (int32_t y = 0; y < m_Height; ++y, row += m_RowPitch)
        std::memcpy(row, texels + static_cast<size_t>(y) * m_Width, static_cast<size_t>(m_Width) * 4);
}

VelmoGPUTextureUpdater* CreateGPUTextureUpdater(int32_t kitFormat, int32_t rowPitch, void* texelData, int32_t width, int32_t height,
                                                int32_t colorSpace, int32_t outputIndex, std::mutex* lock)
{
    return new VelmoGPUTextureUpdater(kitFormat, rowPitch, texelData, width, height, colorSpace, outputIndex, lock);
}

VelmoGPUTexture* CreateGPUTexture(VelmoGPUTextureUpdater* updater)
{
    // The texture's constructor reads the updater's size for its scratch buffer, so a null updater
    // has to stop here.
    return updater ? new VelmoGPUTexture(updater) : nullptr;
}

Texture2D* SystemAtlasTextures::GetTexture(int slot) const
{
    return slot >= 0 && slot < 3 && textureIds[slot] != 0 ? dynamic_pptr_cast<Texture2D>(Object::IDToPointer(textureIds[slot])) : nullptr;
}

bool SystemAtlasTextures::ReleaseTextures()
{
    // useCount starts at 1 before any system is attached, so that first reference must be dropped
    // as well as the two of each system.
    if (useCount.load() > 0)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return false;
    }
    for (int slot = 0; slot < 3; ++slot)
    {
        if (Texture2D* texture = GetTexture(slot))
            DestroyObject(texture);
        textureIds[slot] = 0;
    }
    return true;
}

void SystemAtlasTextures::Upload(int slot)
{
    Texture2D* texture = GetTexture(slot);
    if (texture == nullptr)
        return;
    if (slot < 2 && !staging[slot].empty())
    {
        // Unsharing comes before the data pointer is taken, so that the copy lands in this
        // texture's own block and not in one it shared.
        texture->UnshareTextureData();
        SharedTextureData* data = texture->GetTextureData();
        uint8_t* pixels = data ? GetSharedTextureLevel(*data, 0, 0) : nullptr;
        if (pixels == nullptr)
            return;
        // The smaller of the two sizes is copied, so a texture and a staging buffer of different
        // sizes cannot overrun each other.
        const size_t bytes = std::min<size_t>(staging[slot].size(), GetSharedTextureLevelSize(*data, 0));
        std::lock_guard<std::mutex> guard(lock);
        std::memcpy(pixels, staging[slot].data(), bytes);
    }
    texture->Apply(false, false);
}

std::vector<uint32_t> SystemAtlasTextures::CopyTexels(int slot) const
{
    const size_t count = static_cast<size_t>(std::max(0, atlasSize)) * static_cast<size_t>(std::max(0, atlasSize));
    std::vector<uint32_t> texels;
    // Slots 0 and 1 are read from staging, so they show what the kit wrote even before an upload.
    // Staging must match atlasSize exactly (64 gives 4096 texels, 16384 bytes); otherwise the
    // result is empty.
    if (slot == 0 || slot == 1)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (staging[slot].size() == count * 4)
            texels.assign(reinterpret_cast<const uint32_t*>(staging[slot].data()), reinterpret_cast<const uint32_t*>(staging[slot].data()) + count);
        return texels;
    }
    Texture2D* texture = GetTexture(slot);
    SharedTextureData* data = texture ? texture->GetTextureData() : nullptr;
    const uint8_t* pixels = data ? GetSharedTextureLevel(*data, 0, 0) : nullptr;
    if (pixels && GetSharedTextureLevelSize(*data, 0) >= count * 4)
        texels.assign(reinterpret_cast<const uint32_t*>(pixels), reinterpret_cast<const uint32_t*>(pixels) + count);
    return texels;
}

AtlasedSystem::~AtlasedSystem()
{
    // SetAtlas only stores the pointer, so whoever attaches the atlas must have added the two
    // references dropped here.
    if (m_Atlas)
    {
        // One reference per output texture.
        m_Atlas->useCount.fetch_add(-1);
        m_Atlas->useCount.fetch_add(-1);
    }
}

bool AtlasedSystem::UpdateOutput(int32_t outputIndex, Enlighten::IGpuTextureUpdater* updater, float scale)
{
    Enlighten::SolutionSpace* space = GetSolutionSpace(0);
    if (space == nullptr || !space->CanUpdateOutput())
        return false;
    // The flags below are set for both outputs, whichever one was asked for and whatever this call
    // returns; written follows HasOutput.
    const bool ok = Enlighten::CpuSystem::UpdateOutput(outputIndex, updater, scale);
    if (m_Atlas)
        for (int i = 0; i < 2; ++i)
        {
            m_Atlas->written[i] = space->HasOutput(i) ? 1 : 0;
            m_Atlas->updated[i] = 1;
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
        // StopThreads wakes the worker with this same signal, so the quit flag is tested again
        // before any task is looked at.
        if (record.thread->IsQuitSignaled())
            break;
        if (Enlighten::TaskRecord* task = record.task)
        {
            while (Enlighten::ExecuteTaskList(task->list, task->threadIndex) &&
                   !(task->stopCheck && task->stopCheck->ShouldStop()))
            {
            }
            // The order matters: once done is signalled, RunTasks may return and be called again.
            // Clearing the task or resetting start after that could wipe out the next task or its
            // wake-up, and the next wait would never end.
            record.task = nullptr;
            record.start->Reset();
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
    // Starting a running group restarts it. All records get their semaphores before the first
    // thread runs, and each record's thread is set before Run, because WorkerEntry uses it at
    // once.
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
        r->start->Reset();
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
        // Quit is flagged before start is signalled; in the other order a worker could wake, see
        // no quit and no task, and go back to waiting.
        t->SignalQuit();
        if (m_Records[i])
            m_Records[i]->start->Signal();
        t->WaitForExit(true);
    }
    // Records are freed only after the threads have exited, since a worker uses its record and
    // semaphores to the end. Cleared arrays make a second stop do nothing.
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
    // Without started threads the tasks are not run at all. Otherwise the caller must pass
    // m_ThreadCount records and keep them alive until this returns.
    if (m_Records.size() != static_cast<size_t>(m_ThreadCount))
        return;
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        m_Records[i]->task = &tasks[i];
        // A stray signal must not end the wait before this task has run.
        m_Records[i]->done->Reset();
        m_Records[i]->start->Signal();
    }
    for (int32_t i = 0; i < m_ThreadCount; ++i)
        m_Records[i]->done->WaitForSignal();
}

int32_t GetWorkerCount(int32_t processorCount, int32_t usagePercent)
{
    // The share is rounded down: 8 processors at 25 percent give 2 workers, 3 at 50 percent give
    // 1.5 and so 1, and 0 percent still gives 1.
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
        // The tier is held to 0 to 2, and missing caps count as tier 2. Without graphics settings
        // the usage stays 0, which means one worker.
        const int tier = caps ? std::min(2, std::max(0, caps->activeTier)) : 2;
        usage = settings->GetTierSettings(tier).realtimeGICPUUsage;
    }
    return GetWorkerCount(processorCount, usage);
}
