/*
 * Runs substance texture generation on one worker thread and hands the results back to the main
 * thread. Requests become small commands: the main thread fills m_WorkerQueue, Update swaps it
 * into m_WorkerBatch while the worker is idle, and the worker answers through m_MainQueue under
 * m_MainLock. Update must be called regularly, since it starts worker batches, drains the replies,
 * serves the texture pixels the worker may be blocked on, and uploads finished images. Materials
 * travel as heap copies (records) and instance ids, so a material can disappear while its request
 * is under way. Atomic counters of commands, uploads and fences tell IsBusy and WaitForAll when
 * all of it has settled.
 */
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Word.h"

using namespace ProceduralKit;

namespace
{
SubstanceSystem* s_System = nullptr;
// Atomic and outside the class, so the limit can be changed before a system exists and keeps its
// value when the system is destroyed and created again.
std::atomic<int32_t> s_UploadsPerUpdate{SubstanceSystem::kUploadsPerUpdate};

constexpr uint32_t kPushHintOutputs = kPushOutputs | kPushHintOnly; // 2050
constexpr int kSystemUsagePackedNormalMap = 3;

// Word and Pointer carry pointers through the 64-bit payload words of a command. The type is lost
// on the way, so the reader of a command must ask for the type its sender stored.
template<class T>
uint64_t Word(T* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }
template<class T>
T* Pointer(uint64_t w) { return reinterpret_cast<T*>(static_cast<uintptr_t>(w)); }

SubstanceCommand Command(int32_t type, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0)
{
    return SubstanceCommand{type, {a, b, c}};
}

// Levels 0, 1 and 2 give 64, 128 and 256 MiB, level 3 gives 0, and any other level gives 1.
// SetBudget replaces that 1 for an active handle but passes it on unchanged for an idle one.
uint64_t BudgetForLevel(int32_t level)
{
    switch (level)
    {
        case 0: return 0x4000000;
        case 1: return 0x8000000;
        case 2: return 0x10000000;
        case 3: return 0;
        default: return 1;
    }
}

// UTF-8 into code points; an invalid sequence gives none.
bool DecodeUTF8(const core::string& text, std::vector<uint32_t>& out)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
    const size_t n = text.size();
    static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < n;)
    {
        const unsigned char c = s[i];
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // start a sequence, such as 0x80.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Checking the remaining length here keeps the loop below from reading past the end of the
        // text. Since i < n, the subtraction cannot wrap.
        if (extra < 0 || n - i < static_cast<size_t>(extra) + 1)
            return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three extra bytes. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
        uint32_t cp = extra == 0 ? c : (c & (0x3Fu >> extra));
        for (int k = 1; k <= extra; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Rejects overlong forms, values past the Unicode range and surrogates. C0 80 decodes to
        // 0, which is below the two-byte minimum of 0x80, so it fails.
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Reverses the row order in place by swapping rows from both ends. With 5 rows, 0 swaps with 4 and
// 1 with 3, while row 2 stays where it is.
void FlipRows(const ImageReference& image)
{
    // The stride may be negative, so its absolute value is the number of bytes to copy per row.
    const size_t row = static_cast<size_t>(image.rowBytes < 0 ? -image.rowBytes : image.rowBytes);
    std::vector<uint8_t> scratch(row);
    for (int y = 0; y < image.height / 2; ++y)
    {
        uint8_t* a = image.GetRowPtr(y);
        uint8_t* b = image.GetRowPtr(image.height - 1 - y);
        std::memcpy(scratch.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, scratch.data(), row);
    }
}

// Returns null when the id no longer names a ProceduralMaterial. Commands hold ids and not
// material pointers for this reason, and callers must check the result.
ProceduralMaterial* ResolveMaterial(int32_t id)
{
    return dynamic_pptr_cast<ProceduralMaterial>(Object::IDToPointer(id));
}
} // namespace

// ---- Life ------------------------------------------------------------------------------

SubstanceSystem* GetSubstanceSystem() { return s_System; }

SubstanceSystem* CreateSubstanceSystem()
{
    if (!s_System)
        s_System = new SubstanceSystem();
    return s_System;
}

void DestroySubstanceSystem()
{
    // s_System stays set while the destructor runs, so code reached from the final WaitForAll can
    // still find the system.
    SubstanceSystem* system = s_System;
    delete system;
    s_System = nullptr;
}

int32_t SubstanceSystem::GetUploadsPerUpdate() { return s_UploadsPerUpdate.load(); }
void SubstanceSystem::SetUploadsPerUpdate(int32_t limit) { s_UploadsPerUpdate.store(limit); }

SubstanceSystem::SubstanceSystem()
    : m_KitContext(nullptr), m_PendingCommands(0), m_WorkerBusy(0), m_WorkerQueue(kMemSubstance), m_WorkerBatch(kMemSubstance),
      m_MainQueue(kMemSubstance), m_MainLock(0), m_MainWaiter(0), m_LinkRequests(0), m_CurrentRequest(nullptr), m_PendingUploadCount(0),
      m_PendingFences(0), m_Enabled(false), m_ImageRequestFlag(0), m_ImageServed(false), m_Animated(kMemSubstance),
      m_ActiveLinked(nullptr), m_ProcessorUsage(0), m_Waiting(false), m_Quit(false)
{
    EngineCallbacks callbacks{&SubstanceSystem::KitAllocate, &SubstanceSystem::KitFree, &SubstanceSystem::OnKitOutput, this};
    if (EngineContextInit(callbacks, &m_KitContext) != kOk)
        ErrorString("Failed to initialize the substance engine context");
    m_Worker.SetName("SubstanceWorker");
    m_Worker.Run(&SubstanceSystem::WorkerEntry, this);
    // Enabling is itself the first queued command, so m_Enabled turns true on the worker before
    // any generate command queued later is looked at.
    PostToWorker(Command(kSubstanceEnable));
}

SubstanceSystem::~SubstanceSystem()
{
    // The worker may wait for the main thread: let it finish first.
    if (CurrentThreadIsMainThread())
        WaitForAll();
    // The flag must be set before the signal, because RunWorker tests it right after waking and
    // leaves without touching its batch.
    m_Quit.store(true);
    m_WakeWorker.Signal();
    m_Worker.WaitForExit(false);
    // With the worker gone, whatever is left in the three queues is owned by no one else. Batches
    // that ran were cleared by ProcessCommands, so no payload is freed twice.
    for (const SubstanceCommand& c : m_WorkerQueue)
        DestroyCommandPayload(c);
    for (const SubstanceCommand& c : m_WorkerBatch)
        DestroyCommandPayload(c);
    for (const SubstanceCommand& c : m_MainQueue)
        DestroyCommandPayload(c);
    for (SubstanceMaterialData* record : m_ToLink)
        delete record;
    // Pixel buffers came from KitAllocate, so they go back through KitFree and not through delete.
    for (auto& entry : m_PendingUploads)
        for (auto& upload : entry.second)
            KitFree(upload.second.buffer);
    for (auto& entry : m_Generated)
        KitFree(entry.second.buffer);
    // Linked records still held by materials release their handles directly.
    s_System = s_System == this ? nullptr : s_System;
    EngineContextRelease(m_KitContext);
}

void* SubstanceSystem::WorkerEntry(void* self)
{
    static_cast<SubstanceSystem*>(self)->RunWorker();
    return nullptr;
}

void SubstanceSystem::RunWorker()
{
    for (;;)
    {
        // One signal stands for one batch. Between this wake-up and the reset of m_WorkerBusy the
        // batch belongs to the worker, and Update does not swap it.
        m_WakeWorker.WaitForSignal();
        if (m_Quit.load())
            return;
        ProcessCommands(m_WorkerBatch);
        // Must come after ProcessCommands has emptied the batch: from here on Update may swap new
        // commands into it.
        m_WorkerBusy.store(0);
    }
}

// Allocation callback for the engine. Alignments below 16 are raised to 16, so a request for 4
// gets 16 and one for 64 keeps 64. Running out of memory logs an error and returns null.
void* SubstanceSystem::KitAllocate(size_t size, size_t alignment)
{
    void* block = AllocateWithLabel(size, alignment < 16 ? 16 : alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (!block)
        ErrorString(FormatString("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", static_cast<int>(size)).c_str());
    return block;
}

void SubstanceSystem::KitFree(void* block)
{
    FreeWithLabel(block, kMemSubstance);
}

// The engine hands over a finished image here, and its buffer now belongs to the system.
// ApplyOutputs must have filled m_InFlightOutputs beforehand, as that table maps the engine's
// output identifier to the texture that wants it.
void SubstanceSystem::OnKitOutput(EngineHandle*, uint32_t identifier, const OutputImage& image, void* user)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(user);
    auto found = system.m_InFlightOutputs.find(identifier);
    if (found == system.m_InFlightOutputs.end())
    {
        // No texture asked for this output, so the buffer is freed at once; nothing else would
        // hold it.
        KitFree(image.buffer);
        return;
    }
    // There is one slot per texture: a newer image for the same texture frees the older buffer
    // before taking its place.
    SubstanceOutputImage& slot = system.m_Generated[found->second.textureId];
    KitFree(slot.buffer);
    slot = SubstanceOutputImage{image.buffer, image.width, image.height, image.pixelFormat, image.channelOrder, image.mipCount};
}

// ---- Queues ----------------------------------------------------------------------------

void SubstanceSystem::PostToWorker(const SubstanceCommand& command)
{
    // The queue has no lock. The main thread appends to it, scans it and swaps it in Update, while
    // the worker touches only m_WorkerBatch. Counting before the push keeps IsBusy from missing
    // the command.
    m_PendingCommands.fetch_add(1);
    m_WorkerQueue.push_back(command);
}

// Pass takeLock as false only while already holding the main lock. The lock is not recursive, so
// taking it twice on one thread would wait forever.
void SubstanceSystem::PostToMain(const SubstanceCommand& command, bool takeLock)
{
    if (takeLock)
        LockMain();
    m_PendingCommands.fetch_add(1);
    m_MainQueue.push_back(command);
    if (takeLock)
        UnlockMain();
}

void SubstanceSystem::LockMain()
{
    for (;;)
    {
        int32_t expected = 0;
        if (m_MainLock.compare_exchange_strong(expected, 1))
            return;
        // Announces a waiter so that UnlockMain knows to signal. The signal is only a hint, so the
        // loop tries to take the lock again after each wake-up.
        m_MainWaiter.store(1);
        m_MainDone.WaitForSignal();
    }
}

void SubstanceSystem::UnlockMain()
{
    m_MainLock.store(0);
    // Signals only if someone announced a wait, and clears the announcement in the same step so
    // that one wait gets one signal.
    int32_t waiting = 1;
    if (m_MainWaiter.compare_exchange_strong(waiting, 0))
        m_MainDone.Signal();
}

void SubstanceSystem::ProcessCommands(dynamic_array<SubstanceCommand>& queue)
{
    for (size_t i = 0; i < queue.size(); ++i)
    {
        // Works on a copy, so the handler does not depend on the array's storage staying in place.
        const SubstanceCommand command = queue[i];
        ProcessCommand(command);
        // Counted down only after the command has run. Follow-up commands and uploads it created
        // are counted by then, so the totals never touch zero halfway through a chain and
        // WaitForAll does not stop early.
        m_PendingCommands.fetch_sub(1);
    }
    // An unusually long queue gives its memory back; a short one keeps it for the next batch.
    if (queue.size() > kQueueKeepLimit)
        queue.clear_dealloc();
    else
        queue.clear();
}

// Frees what a command owns when it will never be run. It has to match the ownership in
// ProcessCommand: a new command type with a heap payload needs a case in both places.
void SubstanceSystem::DestroyCommandPayload(const SubstanceCommand& c)
{
    switch (c.type)
    {
        case kSubstanceDemote:
        case kSubstanceGenerate:
        case kSubstanceAppendToLink:
        case kSubstanceLinked:
        case kSubstanceApply:
            delete Pointer<SubstanceMaterialData>(c.payload[0]);
            break;
        case kSubstanceError:
            delete[] Pointer<char>(c.payload[2]);
            break;
        case kSubstanceUpload:
            if (SubstanceOutputImage* image = Pointer<SubstanceOutputImage>(c.payload[2]))
            {
                KitFree(image->buffer);
                delete image;
            }
            break;
        default:
            break;
    }
}

// Shared by both threads; the queue a command was posted to decides where it runs. Demote,
// generate, link and fence commands go to the worker, while errors, applied records, uploads and
// finished requests go to the main thread, where materials can be resolved.
void SubstanceSystem::ProcessCommand(const SubstanceCommand& c)
{
    switch (c.type)
    {
        case kSubstanceAddImageUser:
        {
            std::lock_guard<std::mutex> guard(m_ImageUsersMutex);
            m_ImageUsers[Pointer<EngineHandle>(c.payload[0])].insert(static_cast<int32_t>(c.payload[1]));
            break;
        }
        case kSubstanceDemote:
        {
            SubstanceMaterialData* record = Pointer<SubstanceMaterialData>(c.payload[0]);
            // The handle may have been released between posting and now, so it is checked again
            // before the budget is lowered.
            if (record->linked && record->linked->kitHandle)
                SetBudget(*record->linked, false, false);
            delete record;
            break;
        }
        case kSubstanceError:
        {
            const int32_t id = static_cast<int32_t>(c.payload[0]);
            ProceduralMaterial* material = ResolveMaterial(id);
            const char* text = Pointer<char>(c.payload[2]);
            ErrorStringWithInstanceID(FormatString("%s Material(%s) Error Code (%u)", text ? text : "", material ? material->GetName() : "INVALID",
                                                   static_cast<uint32_t>(c.payload[1])).c_str(),
                                      material ? id : 0);
            delete[] text;
            break;
        }
        case kSubstanceLink: LinkPending(); break;
        case kSubstanceEnable: m_Enabled.store(true); break;
        case kSubstanceGenerate: GenerateRequest(Pointer<SubstanceMaterialData>(c.payload[0])); break;
        case kSubstanceQueueRelease:
            if (ProceduralMaterial* material = ResolveMaterial(static_cast<int32_t>(c.payload[0])))
                QueueSubstance(*material, true);
            break;
        case kSubstanceAppendToLink: m_ToLink.push_back(Pointer<SubstanceMaterialData>(c.payload[0])); break;
        case kSubstanceLinked:
            // Once the linked data has been applied, the material is queued a second time. If it
            // now has a kit handle, QueueSubstance posts a generate command instead of another
            // link request.
            if (ProceduralMaterial* material = ApplyRequest(Pointer<SubstanceMaterialData>(c.payload[0])))
                QueueSubstance(*material, false);
            break;
        case kSubstanceReleaseHandle: HandleRelease(Pointer<EngineHandle>(c.payload[0])); break;
        case kSubstanceApply: ApplyRequest(Pointer<SubstanceMaterialData>(c.payload[0])); break;
        case kSubstanceUpload:
        {
            SubstanceOutputImage* image = Pointer<SubstanceOutputImage>(c.payload[2]);
            // The pending entry takes over the pixel buffer, so only the small wrapper struct is
            // deleted below.
            AddPendingUpload(static_cast<int32_t>(c.payload[0]), static_cast<int32_t>(c.payload[1]), *image);
            delete image;
            break;
        }
        case kSubstanceWaitFence:
            if (GfxDevice* device = GetGfxDeviceUnchecked())
                device->WaitOnCPUFence(static_cast<CPUFence>(c.payload[0]));
            // Lowered even without a device, otherwise IsBusy would stay true and WaitForAll would
            // never return.
            m_PendingFences.fetch_sub(1);
            break;
        case kSubstanceRequestDone:
            if (ProceduralMaterial* material = ResolveMaterial(static_cast<int32_t>(c.payload[0])))
                material->AddPendingRequests(-1);
            break;
        default:
            ErrorString(FormatString("Unknown substance command %d", c.type).c_str());
            break;
    }
}

void SubstanceSystem::AddPendingUpload(int32_t materialID, int32_t textureID, const SubstanceOutputImage& image)
{
    m_PendingUploads[materialID].push_back({textureID, image});
    m_PendingUploadCount.fetch_add(1);
}

void SubstanceSystem::PostError(const SubstanceMaterialData& record, const char* message, uint32_t code)
{
    const size_t n = std::strlen(message);
    char* text = new char[n + 1];
    std::memcpy(text, message, n + 1);
    // The text is a heap copy that the error command frees after printing. The id goes through
    // uint32_t to keep the upper half of the word zero: -2 travels as 4294967294 and is cast back
    // to -2.
    PostToMain(Command(kSubstanceError, static_cast<uint64_t>(static_cast<uint32_t>(record.materialId)), code, Word(text)), true);
}

// ---- Main thread -----------------------------------------------------------------------

bool SubstanceSystem::IsBusy() const
{
    return m_PendingCommands.load() > 0 || m_PendingUploadCount.load() > 0 || m_PendingFences.load() > 0;
}

void SubstanceSystem::Update(bool skipAnimation)
{
    // Many link requests collapse into one link command. Three RequestLink calls leave three
    // append commands and a count of 3, and a single link command behind them packs all three
    // records together.
    if (m_LinkRequests.exchange(0) > 0)
        PostToWorker(Command(kSubstanceLink));

    // Only tries the lock. If the worker is posting right now, the replies wait for the next
    // Update instead of stalling the main thread.
    int32_t unlocked = 0;
    if (m_MainLock.compare_exchange_strong(unlocked, 1))
    {
        ProcessCommands(m_MainQueue);
        UnlockMain();
    }

    // Runs after the main queue so that generate commands created there can leave in the same
    // batch. The exchange from 0 to 1 claims the worker, and its batch is empty at that point, so
    // the swap leaves m_WorkerQueue empty.
    int32_t idle = 0;
    if (!m_WorkerQueue.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        m_WorkerQueue.swap(m_WorkerBatch);
        m_WakeWorker.Signal();
    }

    ServeImageRequest();

    // Animation is held back during WaitForAll, since each step could queue new work and keep the
    // wait going.
    if (!m_Waiting && !skipAnimation && IsSubstancePlayMode())
        if (TimeManager* time = GetTimeManagerPtr())
        {
            const float now = static_cast<float>(time->GetCurTime());
            for (size_t i = 0; i < m_Animated.size();)
            {
                if (ProceduralMaterial* material = ResolveMaterial(m_Animated[i]))
                {
                    material->UpdateAnimation(now);
                    ++i;
                }
                else
                    m_Animated.erase(m_Animated.begin() + i);
            }
        }

    ProcessUploads();
}

void SubstanceSystem::ProcessUploads()
{
    // The limit counts materials, not textures. With a limit of 2 and three materials waiting with
    // four textures each, eight textures go up now and the third material waits. A negative limit
    // counts as 0.
    const size_t n = std::min<size_t>(m_PendingUploads.size(), static_cast<size_t>(std::max(0, GetUploadsPerUpdate())));
    for (size_t k = 0; k < n; ++k)
    {
        auto entry = m_PendingUploads.begin();
        ProceduralMaterial* material = ResolveMaterial(entry->first);
        for (auto& upload : entry->second)
        {
            ProceduralTexture* texture = material ? dynamic_pptr_cast<ProceduralTexture>(Object::IDToPointer(upload.first)) : nullptr;
            if (texture)
                texture->UploadGeneratedOutput(upload.second);
            m_PendingUploadCount.fetch_sub(1);
        }
        if (material)
        {
            // Clearing the flag along with the count makes the material give up its use of the
            // linked data only once.
            if (material->GetFlags() & kSubstanceCountedUser)
            {
                material->SetFlags(material->GetFlags() & ~kSubstanceCountedUser);
                if (material->GetData().linked)
                    material->GetData().linked->userCount.fetch_sub(1);
            }
            material->AddPendingRequests(-1);
        }
        // Buffers are freed whether or not the material and texture still exist.
        for (auto& upload : entry->second)
            KitFree(upload.second.buffer);
        m_PendingUploads.erase(entry);
    }
    // Once the last waiting upload is done, a fence is inserted and the worker waits on it.
    // m_PendingFences is raised before posting, so IsBusy stays true until the device has passed
    // that point.
    if (n > 0 && m_PendingUploadCount.load() == 0)
    {
        GfxDevice* device = GetGfxDeviceUnchecked();
        const CPUFence fence = device ? device->InsertCPUFence() : 0;
        m_PendingFences.fetch_add(1);
        PostToWorker(Command(kSubstanceWaitFence, fence));
    }
}

void SubstanceSystem::WaitForAll()
{
    // The main thread must keep calling Update here, because the worker may be blocked on an image
    // request or on the main lock. From another thread this only polls, and progress depends on
    // the main thread's own updates.
    m_Waiting = true;
    while (IsBusy())
    {
        if (CurrentThreadIsMainThread())
            Update(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_Waiting = false;
}

void SubstanceSystem::QueueSubstance(ProceduralMaterial& material, bool release)
{
    if (material.IsBroken() || !material.CheckNotFrozen("QueueSubstance"))
        return;
    SubstanceMaterialData& data = material.GetData();
    if (EngineHandle* handle = data.GetKitHandle())
    {
        if (release)
        {
            ReleaseImageCopies(handle);
            // One waiting demote per linked data is enough, even when several materials share it.
            for (const SubstanceCommand& c : m_WorkerQueue)
                if (c.type == kSubstanceDemote && Pointer<SubstanceMaterialData>(c.payload[0])->linked.Get() == data.linked.Get())
                    return;
            SubstanceMaterialData* record = new SubstanceMaterialData();
            material.CopyInto(*record);
            PostToWorker(Command(kSubstanceDemote, Word(record)));
            return;
        }
        // A generate command that has not left the queue is refreshed with the newest state
        // instead of adding a second one. The two requests then finish as one, so one pending
        // request is taken back here.
        for (const SubstanceCommand& c : m_WorkerQueue)
            if (c.type == kSubstanceGenerate && Pointer<SubstanceMaterialData>(c.payload[0])->materialId == material.GetInstanceID())
            {
                material.CopyInto(*Pointer<SubstanceMaterialData>(c.payload[0]));
                material.AddPendingRequests(-1);
                return;
            }
        SubstanceMaterialData* record = new SubstanceMaterialData();
        material.CopyInto(*record);
        PostToWorker(Command(kSubstanceGenerate, Word(record)));
        return;
    }
    // Must be set before RequestLink copies the material: LinkPending reads this flag from the
    // copy, and without it an on-demand material would be linked but not generated.
    if (IsSubstancePlayMode() && data.IsOnDemandBehavior())
        data.m_Flags |= kSubstanceGenerateRequested;
    if (RequestLink(material) && !(IsSubstancePlayMode() && data.m_LoadingBehavior == kSubstanceBakeAndDiscard))
        material.AddPendingRequests(-1);
}

// Returns true only when this material already has an append command waiting in the queue. A newly
// posted request and a material that needs no link both return false.
bool SubstanceSystem::RequestLink(ProceduralMaterial& material)
{
    if (material.IsBroken() || material.GetData().GetKitHandle())
        return false;
    for (const SubstanceCommand& c : m_WorkerQueue)
        if (c.type == kSubstanceAppendToLink && Pointer<SubstanceMaterialData>(c.payload[0])->materialId == material.GetInstanceID())
            return true;
    SubstanceMaterialData* record = new SubstanceMaterialData();
    material.CopyInto(*record);
    PostToWorker(Command(kSubstanceAppendToLink, Word(record)));
    m_LinkRequests.fetch_add(1);
    return false;
}

void SubstanceSystem::AddAnimated(ProceduralMaterial& material)
{
    if ((material.GetFlags() & kSubstanceAnimated) == 0)
        return;
    const int32_t id = material.GetInstanceID();
    for (int32_t listed : m_Animated)
        if (listed == id)
            return;
    m_Animated.push_back(id);
}

void SubstanceSystem::RemoveAnimated(int32_t id)
{
    for (size_t i = 0; i < m_Animated.size(); ++i)
        if (m_Animated[i] == id)
        {
            m_Animated.erase(m_Animated.begin() + i);
            return;
        }
}

void SubstanceSystem::RemoveImageUser(EngineHandle* handle, int32_t materialID)
{
    std::lock_guard<std::mutex> guard(m_ImageUsersMutex);
    auto found = m_ImageUsers.find(handle);
    if (found != m_ImageUsers.end())
        found->second.erase(materialID);
}

void SubstanceSystem::ReleaseImageCopies(EngineHandle* handle)
{
    // Copies the set so that the mutex is not held while materials are resolved and their pixels
    // freed. Freed pixels are fetched again by PushInputValue, which treats an empty array as not
    // loaded.
    std::set<int32_t> users;
    {
        std::lock_guard<std::mutex> guard(m_ImageUsersMutex);
        auto found = m_ImageUsers.find(handle);
        if (found != m_ImageUsers.end())
            users = found->second;
    }
    for (int32_t id : users)
        if (ProceduralMaterial* material = ResolveMaterial(id))
            for (SubstanceImageInput& input : material->GetData().imageInputs)
                input.FreePixels();
}

// Takes ownership of the record and deletes it even if the material is gone. The result is null in
// that case, so callers can tell whether to go on.
ProceduralMaterial* SubstanceSystem::ApplyRequest(SubstanceMaterialData* record)
{
    ProceduralMaterial* material = record ? ResolveMaterial(record->materialId) : nullptr;
    if (material)
        material->ApplyGenerated(*record);
    delete record;
    return material;
}

void SubstanceSystem::ServeImageRequest()
{
    // Lowering the flag claims the request, so each one is answered once. The worker filled
    // m_ImageRequest before raising it.
    int32_t raised = 1;
    if (!m_ImageRequestFlag.compare_exchange_strong(raised, 0))
        return;
    ImageRequest& request = m_ImageRequest;
    OwnedImage& image = *request.image;
    Texture* texture = dynamic_pptr_cast<Texture>(Object::IDToPointer(request.textureID));
    if (texture)
    {
        image.Reinitialize(std::max(1, texture->GetWidth()), std::max(1, texture->GetHeight()), kTexFormatRGBA32, true);
        if (texture->ExtractImageFromData(image, 0, false, 0))
        {
            // Must happen before m_ImageServed is set: the image lives on the worker's stack and
            // may be gone as soon as the worker sees the flag.
            if (texture->GetUsageMode() == kSystemUsagePackedNormalMap)
                UnpackNormalMapImage(image);
            FlipRows(image);
            m_ImageServed.store(true);
            m_MainDone.Signal();
            return;
        }
        ProceduralMaterial* material = ResolveMaterial(request.materialID);
        const char* name = material ? material->GetName() : "INVALID";
        Texture2D* texture2D = dynamic_pptr_cast<Texture2D>(texture);
        const bool inRAM = texture2D && texture2D->GetTextureData() != nullptr;
        ErrorStringWithInstanceID(
            FormatString(inRAM ? "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should switch it to RAW, then reimport the material"
                               : "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport",
                         name).c_str(),
            texture->GetInstanceID());
    }
    else
        image.Reinitialize(1, 1, kTexFormatRGBA32, true);
    // Failures still produce an image, filled with opaque red, because the worker is waiting and
    // needs valid pixels. A missing texture gives a single red pixel.
    ClearImageView(image, ColorRGBA32(255, 0, 0, 255), kImageChannelsAll);
    m_ImageServed.store(true);
    m_MainDone.Signal();
}

// ---- Worker: generation ----------------------------------------------------------------

bool SubstanceSystem::RequestImagePixels(SubstanceMaterialData& record, SubstanceImageInput& input)
{
    if (input.textureId == 0)
        return true;
    OwnedImage image;
    m_ImageRequest = ImageRequest{record.materialId, input.textureId, &image};
    // The answer flag is cleared before the request is raised; in the other order a quick answer
    // could be wiped out and the worker would wait forever.
    m_ImageServed.store(false);
    m_ImageRequestFlag.store(1);
    // UnlockMain signals m_MainDone too, so a wake-up alone does not mean the image is ready.
    while (!m_ImageServed.load())
        m_MainDone.WaitForSignal();
    // RGBA32 takes 4 bytes per pixel: a 256 by 128 image copies 131072 bytes.
    const size_t bytes = static_cast<size_t>(image.width) * image.height * 4;
    input.pixels.assign(image.pixels, image.pixels + bytes);
    input.RefreshDescriptor(ImageInputValue{static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height), nullptr});
    // Registers the material as holding pixels for this handle, which is how ReleaseImageCopies
    // later finds them.
    if (EngineHandle* handle = record.GetKitHandle())
    {
        std::lock_guard<std::mutex> guard(m_ImageUsersMutex);
        m_ImageUsers[handle].insert(record.materialId);
    }
    return true;
}

bool SubstanceSystem::PushInputValue(SubstanceMaterialData& record, SubstanceInput& input, uint32_t imageRank)
{
    EngineHandle* handle = record.GetKitHandle();
    const uint32_t type = static_cast<uint32_t>(input.internalType);
    uint32_t result = kOk;
    if (type <= kValueFloat4)
        result = HandlePushInput(handle, 0, input.internalIndex, type, input.value.scalar);
    else if (IsSubstanceIntegerType(input.internalType))
    {
        int32_t values[4];
        // Values are stored as floats and cut toward zero for integer inputs: 2.9 becomes 2 and
        // -1.7 becomes -1.
        for (int i = 0; i < 4; ++i)
            values[i] = static_cast<int32_t>(std::trunc(input.value.scalar[i]));
        result = HandlePushInput(handle, 0, input.internalIndex, type, values);
    }
    else if (type == kValueImage)
    {
        // imageRank is the position among image inputs, not among all inputs. For float, image,
        // float, image the ranks are 0 and 1, which index record.imageInputs.
        if (imageRank >= record.imageInputs.size())
        {
            PostError(record, "Failed to apply substance input image", 0);
            return false;
        }
        SubstanceImageInput& image = record.imageInputs[imageRank];
        if (image.pixels.empty())
            RequestImagePixels(record, image);
        result = HandlePushInput(handle, 0, input.internalIndex, type, &image.descriptor);
    }
    else if (type == kValueString)
    {
        auto codes = std::make_shared<std::vector<uint32_t>>();
        // A failed decode may leave code points from the valid start of the text. They are
        // dropped, so the engine gets only the terminator.
        if (!DecodeUTF8(input.value.stringvalue, *codes))
            codes->clear();
        codes->push_back(0);
        // The input shares ownership of the code points, so the pointer given to the engine stays
        // valid after this function returns.
        input.text = codes;
        result = HandlePushInput(handle, 0, input.internalIndex, type, codes->data());
    }
    else
    {
        PostError(record, "Unsupported substance input type", 0);
        return false;
    }
    if (result != kOk)
        PostError(record, "Failed to apply substance input", 0);
    return result == kOk;
}

// Runs twice per generation. The value pass pushes real values and collects the textures they
// alter; the hint pass only announces inputs and then clears their flags. The value pass must come
// first, because it depends on those flags.
void SubstanceSystem::ApplyInputs(SubstanceMaterialData& record, bool& changed, bool hintPass, std::set<uint32_t>& toCompute)
{
    uint32_t imageRank = 0;
    for (SubstanceInput& input : record.m_Inputs)
    {
        const bool skip = (record.m_Flags & kSubstanceBuiltInSizeAndSeed) && IsBuiltInSubstanceInput(input.name);
        const bool forced = (input.flags & kSubstanceInputForcePush) != 0;
        if (forced)
            changed = true;
        if (!forced && skip)
            continue;
        if (!hintPass)
        {
            if (forced || (input.flags & kSubstanceInputChanged) || input.internalType == kValueImage)
            {
                // A forced built-in input is not pushed, but the textures it alters are still
                // marked for computing below.
                if (!skip)
                    PushInputValue(record, input, imageRank);
                toCompute.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
            }
        }
        else
        {
            if (input.flags & (kSubstanceInputChanged | kSubstanceInputHintNext))
            {
                if ((input.flags & kSubstanceInputNeverHint) == 0)
                {
                    const uint32_t result = HandlePushInput(record.GetKitHandle(), kPushHintOnly, input.internalIndex,
                                                            static_cast<uint32_t>(input.internalType), nullptr);
                    if (result != kOk)
                        PostError(record, "Failed to apply substance input as hint", result);
                }
                changed = true;
                // Cleared even for inputs that are never hinted, so the same change does not
                // trigger another generation.
                input.flags &= ~kSubstanceInputChanged;
            }
            if (forced)
            {
                changed = true;
                input.flags &= ~kSubstanceInputForcePush;
            }
        }
        if (input.internalType == kValueImage)
            ++imageRank;
    }
}

void SubstanceSystem::ApplyOutputs(SubstanceMaterialData& record, bool& changed, bool hintPass, std::set<uint32_t>& toCompute,
                                   const std::set<uint32_t>& fromCache)
{
    // A texture without data has to be computed even if no input changed.
    if (!hintPass)
        for (const SubstanceOutputRecord& output : record.outputs)
            if (output.textureId != 0 && !output.hasData)
            {
                toCompute.insert(output.GetPackageIdentifier());
                changed = true;
            }
    // Rebuilt in both passes. The hint pass leaves toCompute as it was, so the table is the same
    // again when the computation starts.
    m_InFlightOutputs.clear();
    std::vector<uint32_t> push;
    for (const SubstanceOutputRecord& output : record.outputs)
        if (output.textureId != 0 && toCompute.count(output.GetPackageIdentifier()) && !fromCache.count(output.GetPackageIdentifier()))
        {
            m_InFlightOutputs[output.GetLinkedIdentifier()] = output;
            push.push_back(output.GetLinkedIdentifier());
        }
    // With no output to produce, input changes do not count either: resetting changed lets
    // Generate skip the computation.
    if (push.empty())
    {
        toCompute.clear();
        changed = false;
        return;
    }
    const uint32_t result = HandlePushOutputs(record.GetKitHandle(), hintPass ? kPushHintOutputs : kPushOutputs, push.data(),
                                              static_cast<uint32_t>(push.size()));
    if (result != kOk)
        PostError(record, "Failed to apply substance texture outputs", result);
}

bool SubstanceSystem::Generate(SubstanceMaterialData& record, SubstanceGeneratedImages& generated)
{
    if (record.IsBroken())
        return true;
    EngineHandle* handle = record.GetKitHandle();
    if (!handle)
        return false;
    std::set<uint32_t> fromCache;
    // When the cache answers the whole request, the engine is not involved. The force and
    // regenerate flags are still cleared so they do not carry over to the next request.
    if (ReadCachedOutputs(record, fromCache, generated))
    {
        for (SubstanceInput& input : record.m_Inputs)
            input.flags &= ~kSubstanceInputForcePush;
        record.m_Flags &= ~kSubstanceRegenerateAll;
        return true;
    }
    // Gives this material's handle the active memory budget before anything is pushed or computed.
    MakeActive(record.linked.Get());
    const bool rebuildAll = (record.m_Flags & kSubstanceRegenerateAll) != 0;
    record.m_Flags &= ~kSubstanceRegenerateAll;
    const bool readable = (record.m_Flags & kSubstanceReadable) != 0;
    bool changed = false;
    std::set<uint32_t> toCompute;
    ApplyInputs(record, changed, false, toCompute);
    if (rebuildAll || readable)
        for (const SubstanceOutputRecord& output : record.outputs)
            toCompute.insert(output.GetPackageIdentifier());
    // The order matters: push values, choose outputs, then repeat both as hints. The second
    // ApplyInputs clears the change flags, and the second ApplyOutputs has the final say on
    // whether anything changed.
    ApplyOutputs(record, changed, false, toCompute, fromCache);
    ApplyInputs(record, changed, true, toCompute);
    ApplyOutputs(record, changed, true, toCompute, fromCache);
    if (!(rebuildAll || readable || changed))
    {
        HandleFlush(handle);
        return false;
    }
    const uint32_t result = HandleCompute(handle, 0);
    if (result != kOk)
        PostError(record, "Failed to start substance computation", result);
    HandleFlush(handle);
    WriteCachedOutputs(record, generated, fromCache);
    return true;
}

// Owns the record until it is posted. A request refused because the system is not enabled still
// reports that it is done, so the material's pending count goes down.
void SubstanceSystem::GenerateRequest(SubstanceMaterialData* record)
{
    if (!m_Enabled.load())
    {
        PostToMain(Command(kSubstanceRequestDone, static_cast<uint32_t>(record->materialId)), true);
        delete record;
        return;
    }
    m_CurrentRequest = record;
    m_Generated.clear();
    const bool ok = Generate(*record, m_Generated);
    // Read now, because the main thread may delete the record once the lock is released.
    const int32_t materialID = record->materialId;
    // Held over the whole group so that the main thread receives the record and its images
    // together, with the record applied first.
    LockMain();
    PostToMain(Command(kSubstanceApply, Word(record)), false);
    if (ok)
        for (auto& entry : m_Generated)
        {
            // Each upload command takes over its pixel buffer, so on success the table is cleared
            // below without freeing any.
            SubstanceOutputImage* image = new SubstanceOutputImage(entry.second);
            PostToMain(Command(kSubstanceUpload, static_cast<uint32_t>(materialID), static_cast<uint32_t>(entry.first), Word(image)), false);
        }
    else
        PostToMain(Command(kSubstanceRequestDone, static_cast<uint32_t>(materialID)), false);
    UnlockMain();
    if (!ok)
        for (auto& entry : m_Generated)
            KitFree(entry.second.buffer);
    m_Generated.clear();
    m_CurrentRequest = nullptr;
}

void SubstanceSystem::LinkPending()
{
    if (m_ToLink.empty())
        return;
    PackSubstances(m_ToLink);
    // Records belong to the main thread once posted: read what is needed first.
    const int32_t lastMaterialID = m_ToLink.back()->materialId;
    bool generating = false;
    for (SubstanceMaterialData* record : m_ToLink)
    {
        // Broken materials, and on-demand ones in play mode that nobody asked to generate, only
        // receive their linked data. The others are sent back to be queued for generation.
        const bool applyOnly = record->IsBroken() ||
                               ((record->m_Flags & kSubstanceGenerateRequested) == 0 && IsSubstancePlayMode() && record->IsOnDemandBehavior());
        if (!applyOnly && !record->IsOnDemandBehavior())
            generating = true;
        PostToMain(Command(applyOnly ? kSubstanceApply : kSubstanceLinked, Word(record)), true);
    }
    // Posted after the linked records, so the demote it leads to lands behind the generate
    // commands they create. The handle is therefore lowered to its idle budget after the work and
    // not before it.
    if (generating)
        PostToMain(Command(kSubstanceQueueRelease, static_cast<uint32_t>(lastMaterialID)), true);
    m_ToLink.clear();
}

// ---- Budgets ---------------------------------------------------------------------------

void SubstanceSystem::SetBudget(SubstanceLinkedData& linked, bool active, bool raise)
{
    HardwareResources resources = {};
    const int cores = std::max(1u, std::thread::hardware_concurrency());
    const int used = std::max(1, cores / 2);
    // Mode 0 gives all 32 entries 9, and mode 1 gives it to core 0 only. Any other mode gives it
    // to the first half of the cores: with 8 cores, entries 0 to 3 get 9 and the rest get 1.
    for (int core = 0; core < 32; ++core)
        resources.processorUsage[core] = m_ProcessorUsage == 0 ? 9 : m_ProcessorUsage == 1 ? (core == 0 ? 9 : 1) : (core < used ? 9 : 1);
    // Raising moves the stored level up first and uses the new one: from level 1 it goes to 2, so
    // the active budget grows from 128 to 256 MiB.
    int32_t level = linked.activeBudgetLevel.load();
    if (raise)
        linked.activeBudgetLevel.store(++level);
    uint64_t activeBudget = BudgetForLevel(level);
    if (activeBudget == 1)
        activeBudget = 0x4000000;
    const uint64_t idleBudget = BudgetForLevel(linked.idleBudgetLevel);
    resources.memoryBudget = active ? activeBudget : idleBudget;
    if (HandleSetResources(linked.kitHandle, resources) != kOk)
        ErrorString("Failed to set substance memory budget");
    // Unless the budget is being raised, a compute call follows so that the new limit takes effect
    // now.
    if (!raise && HandleCompute(linked.kitHandle, 0) != kOk)
        ErrorString("Failed to update substance memory budget");
}

void SubstanceSystem::MakeActive(SubstanceLinkedData* linked)
{
    SubstanceLinkedData* previous = m_ActiveLinked.load();
    // Takes the current pointer out atomically. A failed exchange reloads previous, so the loop
    // ends holding the value it actually replaced with null.
    while (!m_ActiveLinked.compare_exchange_weak(previous, nullptr))
    {
    }
    // Materials can share a handle, and lowering it just before raising it again would be wasted
    // work.
    if (previous && linked && previous->kitHandle != linked->kitHandle)
        SetBudget(*previous, false, false);
    if (linked)
        SetBudget(*linked, true, false);
    m_ActiveLinked.store(linked);
}

void SubstanceSystem::ReleaseKitHandle(EngineHandle* handle)
{
    if (!handle)
        return;
    // While a batch is running, the handle may be in use on the worker. Posting the release puts
    // it in a later batch, after the current one has finished.
    if (CurrentThreadIsMainThread() && m_WorkerBusy.load())
        PostToWorker(Command(kSubstanceReleaseHandle, Word(handle)));
    else
        HandleRelease(handle);
}

void SubstanceSystem::ForgetLinked(SubstanceLinkedData& linked)
{
    // Clears the active pointer only if it still refers to this data, so another material's active
    // state is left alone.
    SubstanceLinkedData* expected = &linked;
    m_ActiveLinked.compare_exchange_strong(expected, nullptr);
    {
        // The entry is keyed by the handle, so it is removed while the handle is still known. Left
        // behind, it could be mistaken for the users of a later handle at the same address.
        std::lock_guard<std::mutex> guard(m_ImageUsersMutex);
        m_ImageUsers.erase(linked.kitHandle);
    }
    ReleaseKitHandle(linked.kitHandle);
    linked.kitHandle = nullptr;
}
