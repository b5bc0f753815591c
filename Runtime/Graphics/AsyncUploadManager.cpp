/*
 * Loads texture data from files and uploads it in small steps. QueueCommand puts a command in
 * m_Pending; IssueReads gives it a block of the ring buffer and a read slot; ProcessCompletedReads
 * takes finished slots in turn, runs any decode or prepare job and moves the command to m_Ready.
 * AsyncResourceUpload drives these stages, uploads until its time slice is used up, and Finish
 * then frees the block and returns the command to the pool. The queued, issued and completed
 * counts decide when the ring may be replaced, and a command's generation tells handles that it is
 * done.
 */
#include "Runtime/Graphics/AsyncUploadManager.h"

#include <algorithm>
#include <chrono>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureConversion.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The manager's own slot status, set beside those of the read system. It must differ from them,
// because ProcessCompletedReads takes whatever is neither queued nor free for a finished read.
const uint32_t kSlotFree = 3;
// Made on first use by whichever thread asks first (the loading thread
// queues uploads, the main thread steps them): published with release.
std::atomic<AsyncUploadManager*> s_Manager{nullptr};
// Guards making and destroying the manager; once it exists, lookups go through the atomic pointer
// alone.
std::mutex s_ManagerMutex;
int s_TimeSliceMs = 2;
int s_BufferSizeMiB = 4;

// Spare bytes kept behind an image in its block: one pixel for an uncompressed format (4 bytes at
// 4 bytes per pixel), none for a compressed one. The max keeps a negative pixel size from becoming
// a huge unsigned number.
uint64_t Extra(int format) { return IsCompressedTextureFormat(format) ? 0 : (uint64_t)std::max(0, GetBytesPerPixel(format)); }

// Rounds up: 5 gives 8, 8 stays 8, 0 gives 1. The loop stops at 2^31, since one more shift would
// make p zero and the loop would never end.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t p = 1;
    while (p < value && p < (1u << 31))
        p <<= 1;
    return p;
}

GraphicsFormat GfxFormatFor(int format, int colorSpace) { return TextureFormatToGfxFormat(format, colorSpace != 0); }

// Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, but 96 & 95 is 64.
// Zero and negative sizes answer false.
bool IsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }
}

void AsyncUploadCommand::PackSettings(int mipCount, int aniso, int dimension, int usageMode, int filter, int wrapU,
                                      int wrapV, int wrapW)
{
    // From bit 0 up: 8 bits of mip count, 6 aniso, 4 dimension, 4 usage mode, 3 filter and 2 for
    // each wrap axis, with bit 31 left over. Each mask cuts what doesn't fit, so a mip count of
    // 256 would be stored as 0. A mip count of 10 with aniso 1 and the rest 0 packs to 10 + 256 =
    // 266.
    packedSettings = (uint32_t)(mipCount & 0xFF) | ((uint32_t)(aniso & 0x3F) << 8) | ((uint32_t)(dimension & 0xF) << 14) |
                     ((uint32_t)(usageMode & 0xF) << 18) | ((uint32_t)(filter & 0x7) << 22) | ((uint32_t)(wrapU & 3) << 25) |
                     ((uint32_t)(wrapV & 3) << 27) | ((uint32_t)(wrapW & 3) << 29);
}

// ---- Ring buffer

AsyncUploadRingBuffer::AsyncUploadRingBuffer(uint32_t capacity) : m_Capacity(capacity)
{
    m_Buffer = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemGfxDevice, capacity, 16));
}

AsyncUploadRingBuffer::~AsyncUploadRingBuffer() { VELMO_FREE(kMemGfxDevice, m_Buffer); }

// Hands out n bytes in one piece, or null with nothing changed, so the caller can try again later.
// Unwrapped, the free space is the tail after the write position, or the start of the ring if the
// tail is too short; wrapped, it is the gap up to the read position.
uint8_t* AsyncUploadRingBuffer::Allocate(uint32_t n)
{
    const uint32_t r = m_Read.load(), w = m_Write.load();
    uint32_t start = w, available = 0;
    bool wrap = false;
    if (m_Wrapped.load() != 0)
        available = w < r ? r - w - 1 : 0;
    else
    {
        // Equal positions while unwrapped mean an empty ring, so its whole length can be used.
        // Otherwise only the bytes in front of the read position are free at the start.
        const uint32_t readLimit = r == w ? m_Capacity : r;
        if (m_Capacity - w < n && n <= readLimit)
        {
            start = 0;
            // Without the spare byte the write position could catch up with the read position, and
            // a full ring would look like an empty one.
            available = readLimit == m_Capacity ? readLimit : readLimit - 1; // one byte stays free while wrapped
            wrap = true;
        }
        else
            available = m_Capacity - w;
    }
    if (available < n || !m_Buffer)
        return nullptr;
    if (wrap && w != 0)
    {
        // Remembers where the data before the wrap ends. With capacity 1024, read 300 and write
        // 900, a request for 200 doesn't fit the 124-byte tail: m_WrapEnd becomes 900, the block
        // starts at 0 and write ends at 200. Bytes 900 to 1023 are skipped.
        m_WrapEnd = w;
        m_Write.store(0);
        m_Wrapped.fetch_add(1);
        if (r == w)
            m_Read.store(0), m_Wrapped.fetch_sub(1); // an empty ring restarts at 0
    }
    m_Write.fetch_add(n);
    return m_Buffer + start;
}

void AsyncUploadRingBuffer::Reset()
{
    m_Read.store(0);
    m_Write.store(0);
    m_Wrapped.store(0);
    m_WrapEnd = 0;
}

// Takes a size and no address: the read position moves on by n, so the bytes freed are the oldest
// ones in the ring.
void AsyncUploadRingBuffer::Release(uint32_t n)
{
    const uint32_t r = m_Read.load(), w = m_Write.load();
    // The read position has used up everything before the wrap, so it follows the writer to the
    // start. In the example in Allocate, read 900 and n 200 give read 200, equal to write: the
    // ring is empty and unwrapped again.
    if (m_Wrapped.load() != 0 && (int64_t)m_WrapEnd - (int64_t)r <= 0 && w != 0)
    {
        m_Read.store(0);
        m_Wrapped.fetch_sub(1);
        m_Read.fetch_add(std::min(n, w));
        return;
    }
    // Bytes left up to the wrap end or the write position; the move is held to this, so the read
    // position can't run past the data.
    const int64_t a = m_Wrapped.load() != 0 ? (int64_t)m_WrapEnd - (int64_t)r : (int64_t)w - (int64_t)r;
    m_Read.fetch_add((uint32_t)std::min<int64_t>(n, std::max<int64_t>(0, a)));
}

// ---- Manager

AsyncUploadManager::AsyncUploadManager()
{
    m_Slots = new AsyncReadCommand[kReadSlotCount];
    for (int i = 0; i < kReadSlotCount; ++i)
        m_Slots[i].status.store(kSlotFree);
    for (int i = 0; i < kReadSlotCount; ++i)
    {
        AsyncUploadCommand* command = new AsyncUploadCommand();
        m_AllCommands.push_back(command);
        m_CommandPool.push_back(command);
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // A queued read still writes into its ring block and its slot, so it has to end before either
    // is deleted.
    for (int i = 0; i < kReadSlotCount; ++i)
        if (m_Slots[i].status.load() == AsyncReadCommand::kQueued)
            GetAsyncReadManager().SyncRequest(m_Slots[i]);
    delete[] m_Slots;
    for (AsyncUploadCommand* command : m_AllCommands)
    {
        // Jobs work on the command and on ring memory, which is why the fences are waited for here
        // and the rings are deleted last.
        if (!command->fence.IsEmpty())
            SyncJobFence(command->fence);
        delete command;
    }
    delete m_Ring;
    delete m_SpareRing;
}

// Reuses a pooled command or makes one. New commands are also entered in m_AllCommands, the list
// the destructor deletes from, so pooled ones need no second entry.
AsyncUploadCommand* AsyncUploadManager::AllocateCommand()
{
    std::lock_guard<std::mutex> lock(m_PoolMutex);
    AsyncUploadCommand* command = nullptr;
    if (m_CommandPool.empty())
    {
        command = new AsyncUploadCommand();
        m_AllCommands.push_back(command);
    }
    else
    {
        command = m_CommandPool.back();
        m_CommandPool.pop_back();
        // The command is rebuilt in place to reset its fields, but its generation must live on. If
        // a handle holds 5 and Finish made it 6, reuse keeps 6 and the old handle still reads as
        // done.
        const uint32_t generation = command->generation.load();
        command->~AsyncUploadCommand();
        new (command) AsyncUploadCommand();
        command->generation.store(generation == 0 ? 1 : generation);
    }
    return command;
}

AsyncUploadHandle AsyncUploadManager::QueueCommand(AsyncUploadCommand* command)
{
    AsyncUploadHandle handle;
    handle.command = command;
    // Read before the command is queued: afterwards another thread may finish it and raise the
    // generation, and the handle would then wait for the wrong one.
    handle.generation = command->generation.load();
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Pending.push_back(command);
    }
    m_QueuedCount.fetch_add(1);
    return handle;
}

// An empty handle counts as done. So does a failed load, because Finish raises the generation in
// that case too.
bool AsyncUploadManager::IsUploadDone(const AsyncUploadHandle& handle)
{
    return !handle.command || handle.command->generation.load() != handle.generation;
}

// Ends a command, uploaded or failed. The job is waited for first because it may still use the
// block, and the command enters the pool last because AllocateCommand may rebuild it from then on.
void AsyncUploadManager::Finish(AsyncUploadCommand& command)
{
    if (!command.fence.IsEmpty())
        SyncJobFence(command.fence);
    ++m_CompletedCount;
    uint32_t next = command.generation.load() + 1;
    // Steps over 0 when the counter wraps: after 0xFFFFFFFF comes 1.
    command.generation.store(next == 0 ? 1 : next);
    if (m_Ring && command.blockSize)
        m_Ring->Release(command.blockSize);
    command.blockSize = 0;
    command.decodedData.clear_dealloc();
    std::lock_guard<std::mutex> lock(m_PoolMutex);
    m_CommandPool.push_back(&command);
}

// Builds the images Upload needs from the bytes just read, for each image and mip level. The
// results go into the same ring block, at the places IssueRead set in uploadImage and
// sourceFormatImage.
void AsyncUploadManager::PrepareTextureData(AsyncUploadCommand& command)
{
    // The read images, seen as a texture record without copying.
    SharedTextureData source(kMemTempAlloc);
    source.width = command.dataWidth;
    source.height = command.dataHeight;
    source.format = command.format;
    source.imageCount = command.imageCount;
    source.mipCount = command.GetMipCount();
    source.imageSize = command.dataSize;
    source.data.assign_external(command.data, command.data + command.dataSize * (uint64_t)command.imageCount);
    // Points a record at the image's memory, so that what is copied into the record lands in the
    // ring block.
    auto asRecord = [](AsyncUploadImage& image, SharedTextureData& record) {
        record.width = image.width;
        record.height = image.height;
        record.format = image.format;
        record.imageCount = image.imageCount;
        record.mipCount = image.mipCount;
        record.imageSize = image.imageSize;
        record.data.assign_external(image.pixels, image.pixels + image.imageSize * (uint64_t)image.imageCount);
    };
    SharedTextureData upload(kMemTempAlloc), sourceFormat(kMemTempAlloc);
    asRecord(command.uploadImage, upload);
    asRecord(command.sourceFormatImage, sourceFormat);
    for (int i = 0; i < command.imageCount; ++i)
        for (int m = 0; m < source.mipCount; ++m)
        {
            // Upload uses only the source format image for always-padded textures, so the other
            // copy is left out.
            if (command.GetUsageMode() != kTexUsageAlwaysPadded)
                CopyTextureLevelInto(source, upload, i, m, false, true);
            CopyTextureLevelInto(source, sourceFormat, i, m, true, false);
        }
}

void AsyncUploadManager::DecrunchTextureData(AsyncUploadCommand& command)
{
    int format = 0;
    const int images = command.GetDimension() == kTexDimCube ? 6 : std::max(1, command.imageCount);
    if (!DecompressCrunchData(command.data, command.dataSize, command.dataWidth, command.dataHeight, command.GetMipCount(),
                              images, command.decodedData, format))
    {
        ErrorString("DoDeCruncherJob failed.");
        command.decodedData.clear_dealloc();
        return;
    }
    // From here on the command describes the decoded bytes: their format, and their size over all
    // images together. Upload prefers decodedData whenever it isn't empty.
    command.format = format;
    command.dataSize = command.decodedData.size();
    if (images == 6)
        command.faceSize = command.dataSize / 6;
}

void AsyncUploadManager::PrepareTextureDataJob(void* command) { PrepareTextureData(*static_cast<AsyncUploadCommand*>(command)); }

void AsyncUploadManager::DoDeCruncherJob(void* command) { DecrunchTextureData(*static_cast<AsyncUploadCommand*>(command)); }

void AsyncUploadManager::RunAsyncJob(AsyncUploadCommand& command, void (*job)(void*))
{
    // Without workers the job runs here and the fence stays empty, so ProcessCompletedReads
    // carries on with the command in the same pass.
    if (GetJobWorkerCount() == 0)
        job(&command);
    else
        ScheduleJob(command.fence, job, &command);
}

// Visits slots from m_ProcessingIndex on, in the order IssueReads filled them, and stops at the
// first one still reading or free. One call goes round the circle at most once.
void AsyncUploadManager::ProcessCompletedReads()
{
    for (int n = 0; n < kReadSlotCount; ++n)
    {
        AsyncReadCommand& slot = m_Slots[m_ProcessingIndex];
        const uint32_t status = slot.status.load();
        if (status == AsyncReadCommand::kQueued || status == kSlotFree)
            return;
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(slot.userData);
        if (status == AsyncReadCommand::kCompleted)
        {
            // Decode and prepare run as jobs; until this slot's job is done
            // the slots behind it wait, so uploads keep the read order.
            const bool prepare = (command.flags & kAsyncUploadPrepare) != 0;
            if (prepare || IsCrunchedTextureFormat(command.format))
            {
                // A slot whose job is still running is visited again on the next step; jobKind
                // keeps the job from being started twice.
                if (command.jobKind == 0)
                {
                    command.jobKind = prepare ? 1 : 2;
                    RunAsyncJob(command, prepare ? &PrepareTextureDataJob : &DoDeCruncherJob);
                }
                if (!command.fence.IsEmpty())
                {
                    // Asks without blocking, so a long decode doesn't hold up the calling thread.
                    if (!IsJobFenceDone(command.fence))
                        return;
                    SyncJobFence(command.fence);
                }
            }
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            m_Ready.push_back(&command);
        }
        else
        {
            ConsolePrint("async texture load: failed to load %s from %s\n", command.name.c_str(), command.path.c_str());
            // Nothing is uploaded for a failed read, but finishing it releases its block and lets
            // those waiting on its handle go on.
            Finish(command);
        }
        // IssueRead fills slots under the same mutex, so a slot can't be filled while it is being
        // cleared. The ring block belongs to the command until Finish, so the slot may serve
        // another read before this upload happens.
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        slot.status.store(kSlotFree);
        slot.cancelled.store(0);
        slot.fileName.clear();
        slot.waiting = false;
        slot.buffer = nullptr;
        slot.size = 0;
        m_ProcessingIndex = (m_ProcessingIndex + 1) % kReadSlotCount;
    }
}

// False means no slot or no ring space yet, and the caller keeps the command for later. True means
// it is dealt with, either issued or refused as too large.
bool AsyncUploadManager::IssueRead(AsyncUploadCommand& command, AsyncReadCommand* slot)
{
    if (!slot)
        return false;
    // The block holds the read images and, for a prepared texture, the two images made from them,
    // each followed by its spare bytes.
    uint64_t size = command.dataSize * (uint64_t)std::max(1, command.imageCount) + Extra(command.format);
    const bool prepare = (command.flags & kAsyncUploadPrepare) != 0;
    if (prepare)
        size += command.uploadImage.imageSize * (uint64_t)command.uploadImage.imageCount + Extra(command.uploadImage.format) +
                command.sourceFormatImage.imageSize * (uint64_t)command.sourceFormatImage.imageCount +
                Extra(command.sourceFormatImage.format);
    // Rounds up to a multiple of 4: 30000 bytes of 3-byte pixels plus 3 spare make 30003, which
    // becomes 30004.
    size = (size + 3) & ~uint64_t(3);
    if (size >= (1ull << 31))
    {
        ConsolePrint("async texture load: failed to load %s from %s\n", command.name.c_str(), command.path.c_str());
        // Counted as issued as well as completed: the ring is resized and
        // freed only while the two counts agree.
        ++m_IssuedCount;
        // No block or slot has been taken at this point, so there is nothing to hand back to the
        // ring.
        Finish(command);
        return true;
    }
    // A block only fits a ring larger than itself: one of exactly a power of
    // two asks for the next.
    if (size >= m_RingSize)
        m_NeededRingSize = std::max(m_NeededRingSize, (uint32_t)size + 1);
    // A 6 MiB command doesn't fit a 4 MiB ring: it records its need and waits until
    // UpdateRingBuffer can make an 8 MiB one.
    uint8_t* block = size < m_RingSize ? m_Ring->Allocate((uint32_t)size) : nullptr;
    if (!block)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    command.blockSize = (uint32_t)size;
    command.data = block;
    // Only this much comes from the file; the rest of the block is room for PrepareTextureData.
    const uint64_t readSize = command.dataSize * (uint64_t)std::max(1, command.imageCount);
    if (prepare)
    {
        command.uploadImage.pixels = block + readSize + Extra(command.format);
        command.sourceFormatImage.pixels = command.uploadImage.pixels +
                                           command.uploadImage.imageSize * (uint64_t)command.uploadImage.imageCount +
                                           Extra(command.uploadImage.format);
    }
    slot->fileName = command.path;
    slot->buffer = block;
    slot->size = readSize;
    slot->offset = command.fileOffset;
    slot->userData = &command;
    // Set before the request goes out, so that a read that completes at once doesn't have its
    // result overwritten with queued.
    slot->status.store(AsyncReadCommand::kQueued);
    GetAsyncReadManager().Request(*slot);
    ++m_IssuedCount;
    return true;
}

void AsyncUploadManager::IssueReads()
{
    if (!m_Ring)
        return;
    // A command held back earlier goes first, ahead of those still pending, which keeps the queue
    // order.
    AsyncUploadCommand* command = m_Stalled;
    if (!command)
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (!m_Pending.empty())
            command = m_Pending.front(), m_Pending.pop_front();
    }
    while (command)
    {
        // Only the next slot in the circle is considered, even if others are free, because
        // ProcessCompletedReads goes round in the same order.
        AsyncReadCommand* slot = m_Slots[m_IssueIndex].status.load() == kSlotFree ? &m_Slots[m_IssueIndex] : nullptr;
        if (!IssueRead(*command, slot))
        {
            m_Stalled = command;
            return;
        }
        if (command->blockSize)
            m_IssueIndex = (m_IssueIndex + 1) % kReadSlotCount;
        m_Stalled = nullptr;
        command = nullptr;
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (!m_Pending.empty())
            command = m_Pending.front(), m_Pending.pop_front();
    }
}

// Makes, replaces or retires the ring. It acts only when each issued command is completed, since
// until then commands hold pointers into the ring.
void AsyncUploadManager::UpdateRingBuffer(int bufferSizeMiB)
{
    if (m_IssuedCount != m_CompletedCount)
        return;
    int32_t issued = m_IssuedCount;
    // Resets the queued count only if it equals the completed one. With 5 queued and 5 completed
    // the batch is over; if another thread queues a sixth first, the exchange fails and the ring
    // stays in service.
    if (m_QueuedCount.compare_exchange_strong(issued, 0))
    {
        // Every queued command is done: the ring goes, its memory is kept
        // for the next batch a while.
        if (m_Ring)
        {
            delete m_SpareRing;
            m_SpareRing = m_Ring;
            m_SpareIdleSteps = 0;
        }
        else if (m_SpareRing && ++m_SpareIdleSteps >= kSpareRingIdleSteps)
        {
            delete m_SpareRing;
            m_SpareRing = nullptr;
        }
        m_Ring = nullptr;
        m_RingSize = m_NeededRingSize = 0;
        m_IssuedCount = m_CompletedCount = 0;
        return;
    }
    // At least 1 MiB and, by the limit below, at most 1 GiB. A command's larger need wins over the
    // setting, and the need doesn't shrink before the batch ends.
    const uint64_t setting = (uint64_t)std::max(1, bufferSizeMiB) * 1048576u;
    m_NeededRingSize = (uint32_t)std::max<uint64_t>(m_NeededRingSize, std::min<uint64_t>(setting, 1u << 30));
    if (m_RingSize < m_NeededRingSize)
    {
        delete m_Ring;
        m_RingSize = m_NeededRingSize;
        m_Ring = MakeRing(NextPowerOfTwo(m_RingSize));
        // The rounded capacity replaces the requested size, because IssueRead compares block sizes
        // with what the ring can really hold.
        m_RingSize = m_Ring->GetCapacity();
    }
}

// Uses up the spare either way: one of the right capacity is reset, since its positions are left
// from the last batch, and another is deleted before a new ring is made.
AsyncUploadRingBuffer* AsyncUploadManager::MakeRing(uint32_t capacity)
{
    AsyncUploadRingBuffer* spare = m_SpareRing;
    m_SpareRing = nullptr;
    if (spare && spare->GetCapacity() == capacity)
    {
        spare->Reset();
        return spare;
    }
    delete spare;
    return new AsyncUploadRingBuffer(capacity);
}

// Sends the pixels to the device and then applies the sampler settings. Volume and array textures
// that the device can't hold are skipped and reported as success, so they raise no error.
bool AsyncUploadManager::Upload(GfxDevice& device, AsyncUploadCommand& command)
{
    GLTextureSettings settings;
    settings.m_FilterMode = command.GetFilter();
    settings.m_Aniso = command.GetAniso();
    settings.m_MipBias = command.mipBias;
    settings.m_WrapU = command.GetWrap(0);
    settings.m_WrapV = command.GetWrap(1);
    settings.m_WrapW = command.GetWrap(2);
    settings.ClampFilterForFormat(command.format);
    const int colorSpace = command.flags & kAsyncUploadColorSpaceMask;
    const bool hasMips = (command.flags & kAsyncUploadHasMipMaps) != 0;
    const int mipCount = command.GetMipCount();
    const uint8_t* data = command.decodedData.empty() ? command.data : command.decodedData.data();
    auto apply = [&](TextureID id, int dimension, bool npot) {
        settings.Apply(device, id, dimension, hasMips, colorSpace, kShadowSamplingUntouched, npot);
    };
    auto upload2D = [&](TextureID id, const uint8_t* pixels, uint64_t size, int width, int height, int format, bool padded) {
        TextureUploadRequest request;
        request.texture = id;
        request.data = pixels;
        request.dataSize = size;
        request.width = width;
        request.height = height;
        request.mipCount = mipCount;
        request.format = format;
        request.forcedFallbackFormat = command.forcedFallbackFormat;
        request.uploadFlags = command.uploadFlags;
        request.usageMode = command.GetUsageMode();
        request.colorSpace = colorSpace;
        request.masterTextureLimit = GetMasterTextureLimit();
        request.device = &device;
        request.padded = padded;
        return UploadTexture2DData(request);
    };
    switch (command.GetDimension())
    {
        case kTexDim2D:
        {
            device.DeleteTexture(command.textureID);
            if (!(command.flags & kAsyncUploadPrepare))
            {
                const bool ok = upload2D(command.textureID, data, command.dataSize, command.width, command.height, command.format, false);
                // The last argument says that a side isn't a power of two: 96 by 64 gives true,
                // 128 by 64 false.
                apply(command.textureID, kTexDim2D, !IsPow2(command.width) || !IsPow2(command.height));
                if (ok && (command.flags & kAsyncUploadSecondary))
                {
                    upload2D(command.secondaryTextureID, data, command.dataSize, command.width, command.height, command.format, false);
                    apply(command.secondaryTextureID, kTexDim2D, !IsPow2(command.width) || !IsPow2(command.height));
                }
                return ok;
            }
            // The always-padded mode has only the source format image, the one PrepareTextureData
            // filled.
            const AsyncUploadImage& main = command.GetUsageMode() == kTexUsageAlwaysPadded ? command.sourceFormatImage : command.uploadImage;
            // The image counts as padded when the texture is smaller than its storage, such as 100
            // by 100 inside 128 by 128.
            const bool ok = upload2D(command.textureID, main.pixels, main.imageSize, main.width, main.height, main.format,
                                     command.width < main.width || command.height < main.height);
            apply(command.textureID, kTexDim2D, false);
            // The secondary texture gets the source format version; in always-padded mode the main
            // texture has already taken it.
            if (ok && command.GetUsageMode() != kTexUsageAlwaysPadded && (command.flags & kAsyncUploadSecondary))
            {
                const AsyncUploadImage& second = command.sourceFormatImage;
                device.DeleteTexture(command.secondaryTextureID);
                upload2D(command.secondaryTextureID, second.pixels, second.imageSize, second.width, second.height, second.format,
                         command.width < second.width || command.height < second.height);
                apply(command.secondaryTextureID, kTexDim2D, false);
            }
            return ok;
        }
        case kTexDim3D:
            if (GetGraphicsCaps()->has3DTextures)
            {
                device.UploadTexture3D(command.textureID, data, (int)command.dataSize, command.width, command.height, command.depth,
                                       TextureFormatToGfxFormat(command.format, false), mipCount, command.uploadFlags);
                apply(command.textureID, kTexDim3D, false);
            }
            return true;
        case kTexDimCube:
        {
            device.DeleteTexture(command.textureID);
            const bool ok = UploadCubemapData(command.textureID, data, command.dataSize, command.faceSize, command.width,
                                              command.height, mipCount, command.format, colorSpace, command.uploadFlags, &device);
            apply(command.textureID, kTexDimCube, false);
            return ok;
        }
        case kTexDim2DArray:
            if (GetGraphicsCaps()->featureFlags & kGfxFeature2DArray)
            {
                device.UploadTexture2DArray(command.textureID, data, (size_t)command.arrayDataSize, command.width, command.height,
                                            command.depth, GfxFormatFor(command.format, colorSpace), mipCount, command.uploadFlags);
                apply(command.textureID, kTexDim2DArray, false);
            }
            return true;
        case kTexDimCubeArray:
            if (GetGraphicsCaps()->featureFlags & kGfxFeatureCubeArray)
            {
                device.UploadTextureCubeArray(command.textureID, data, (size_t)command.arrayDataSize, command.width, command.cubeCount,
                                              GfxFormatFor(command.format, colorSpace), mipCount, command.uploadFlags);
                apply(command.textureID, kTexDimCubeArray, false);
            }
            return true;
        default: return false;
    }
}

// Runs one step. Finished reads are collected first, uploads then give ring space back, and only
// after that is the ring resized and new reads issued into the freed space.
void AsyncUploadManager::AsyncResourceUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMiB, TextureID stopTexture)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double slice = timeSliceMs / 1000.0;
    ProcessCompletedReads();
    for (int uploads = 0;; ++uploads)
    {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // A slice of 0 ends the loop before the first upload, though reads are still collected and
        // issued.
        if (elapsed >= slice)
            break;
        AsyncUploadCommand* command = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            if (m_Ready.empty())
                break;
            command = m_Ready.front();
            // After the first upload of a step, one that would end past the
            // slice waits for the next step.
            const double bytes = (double)std::max<uint64_t>(command->blockSize, command->decodedData.size());
            // If recent uploads took 1 ms per MiB and 0.5 ms of a 2 ms slice is gone, a 4 MiB
            // upload would end at 4.5 ms and waits. The first upload skips this test, so a texture
            // too big for the slice still gets its turn.
            if (uploads > 0 && m_UploadedBytes > 0 && elapsed + bytes * m_UploadSeconds / m_UploadedBytes > slice)
                break;
            m_Ready.pop_front();
        }
        const auto uploadStart = Clock::now();
        // A failed upload is reported but still finished below, so nobody waits on it forever.
        if (!Upload(device, *command))
            ErrorString("AsyncResourceUpload failed.");
        // Recent uploads' time per byte, weighted by their sizes.
        m_UploadSeconds = m_UploadSeconds * 0.875 + std::chrono::duration<double>(Clock::now() - uploadStart).count();
        // Measured before Finish, which clears both sizes. Both sums fade by the same factor, so
        // their ratio stays a time per byte.
        m_UploadedBytes = m_UploadedBytes * 0.875 + (double)std::max<uint64_t>(command->blockSize, command->decodedData.size());
        if (!command->name.empty())
            device.SetTextureName(command->textureID, command->name.c_str());
        // Copied now, because after Finish the command may already be in use for another texture.
        const TextureID id = command->textureID;
        Finish(*command);
        if (id == stopTexture && stopTexture.IsValid())
            break;
    }
    UpdateRingBuffer(bufferSizeMiB);
    IssueReads();
}

// Waits for the slot ProcessCompletedReads will look at next; reads behind it can't be handled
// before it anyway.
void AsyncUploadManager::WaitForCurrentRead()
{
    if (m_QueuedCount.load() == 0)
        return;
    AsyncReadCommand& slot = m_Slots[m_ProcessingIndex];
    if (slot.status.load() == AsyncReadCommand::kQueued)
        GetAsyncReadManager().SyncRequest(slot);
}

// Repeats steps until the handle's command is finished, loaded or not. Commands ahead of it in the
// queue are handled on the way, and each step stops early once the wanted texture is uploaded.
void AsyncUploadManager::SyncAsyncResourceUpload(GfxDevice& device, TextureID texture, const AsyncUploadHandle& handle,
                                                 int bufferSizeMiB)
{
    while (!IsUploadDone(handle))
    {
        AsyncResourceUpload(device, 2, bufferSizeMiB, texture);
        WaitForCurrentRead();
    }
}

AsyncUploadManager& GetAsyncUploadManager()
{
    AsyncUploadManager* manager = s_Manager.load(std::memory_order_acquire);
    if (manager)
        return *manager;
    std::lock_guard<std::mutex> lock(s_ManagerMutex);
    // Another thread may have made the manager while this one waited for the mutex. The mutex
    // already orders this load, so relaxed is enough.
    manager = s_Manager.load(std::memory_order_relaxed);
    if (!manager)
    {
        manager = new AsyncUploadManager();
        s_Manager.store(manager, std::memory_order_release);
    }
    return *manager;
}

void CreateAsyncUploadManager() { GetAsyncUploadManager(); }

void DestroyAsyncUploadManager()
{
    AsyncUploadManager* manager = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_ManagerMutex);
        // The pointer is cleared under the lock, but the delete comes after it, because the
        // destructor may wait for reads and jobs. A later GetAsyncUploadManager makes a new
        // manager.
        manager = s_Manager.exchange(nullptr);
    }
    delete manager;
}

AsyncUploadHandle GetAsyncUploadHandle(Object* object)
{
    if (Texture* texture = dynamic_pptr_cast<Texture>(object))
        return texture->GetAsyncUploadHandle();
    // Anything but a texture gets an empty handle, which IsUploadDone reports as done.
    return AsyncUploadHandle();
}

// Takes effect at the next UpdateAsyncResourceUpload. A larger buffer waits until no issued
// command is open, a smaller one until the current ring is retired.
void SetAsyncUploadSettings(int timeSliceMs, int bufferSizeMiB)
{
    s_TimeSliceMs = timeSliceMs;
    s_BufferSizeMiB = bufferSizeMiB;
}

void GetAsyncUploadSettings(int& timeSliceMs, int& bufferSizeMiB)
{
    timeSliceMs = s_TimeSliceMs;
    bufferSizeMiB = s_BufferSizeMiB;
}

// The regular step, which does nothing while there is no device. It names no texture to stop at,
// so only the time slice or an empty queue ends the uploads.
void UpdateAsyncResourceUpload()
{
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        GetAsyncUploadManager().AsyncResourceUpload(*device, s_TimeSliceMs, s_BufferSizeMiB, TextureID());
}
