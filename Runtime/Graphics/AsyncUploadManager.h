#pragma once
// Streamed texture pixels: textures queue a command naming where their data
// lies in a resource file; the manager reads the bytes in the background
// (32 reads in flight, into one power-of-two ring buffer that lives only
// while commands are queued), prepares them where needed and uploads them
// on the device's thread in time slices. A texture that needs its pixels
// at once runs the same steps until its own command is done.
//
// When the queue empties the ring is retired, not freed: loading queues its
// textures in bursts a few frames apart, and a fresh ring costs the read
// thread a page fault and a zeroed page for every 4 KiB it reads into. The
// next ring of the same capacity takes the retired memory back; it is freed
// after kSpareRingIdleSteps steps with nothing queued, when a ring of
// another size is made, or with the manager.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Runtime/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Jobs/JobTypes.h"

class GfxDevice;
struct AsyncReadCommand;

// The image a prepare step makes (sizes and format set by the texture).
struct AsyncUploadImage
{
    uint8_t* pixels = nullptr;
    uint64_t imageSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t format = 0;
    int32_t mipCount = 0;
};

// Flags byte of a command.
enum AsyncUploadFlags : uint8_t
{
    kAsyncUploadColorSpaceMask = 3,
    kAsyncUploadPrepare = 1 << 2,
    kAsyncUploadSecondary = 1 << 3,
    kAsyncUploadHasMipMaps = 1 << 4,
    kAsyncUploadDownscaleFallback = 1 << 5
};

struct AsyncUploadCommand
{
    TextureID textureID;
    TextureID secondaryTextureID;
    uint64_t dataSize = 0;
    uint64_t faceSize = 0;
    uint64_t arrayDataSize = 0;
    int32_t imageCount = 1;
    int32_t cubeCount = 0;
    int32_t width = 0, height = 0, depth = 0;
    int32_t dataWidth = 0, dataHeight = 0;
    uint32_t uploadFlags = 0;
    float mipBias = 0.0f;
    int32_t format = 0;
    int32_t forcedFallbackFormat = 4;
    uint32_t packedSettings = 0;
    uint8_t flags = 0;
    uint8_t* data = nullptr;
    // Made by the decode job on a worker, freed on the device's thread.
    dynamic_array<uint8_t> decodedData{kMemTempJobAlloc};
    AsyncUploadImage sourceFormatImage;
    AsyncUploadImage uploadImage;
    Texture* texture = nullptr;
    uint64_t fileOffset = 0;
    std::atomic<uint32_t> generation{1};
    uint32_t blockSize = 0;
    int32_t skippedMips = 0;
    core::string path;
    core::string name;
    uint8_t jobKind = 0;
    // The decode or prepare job's fence; empty when none runs.
    JobFence fence;

    // Packed settings: mip count, aniso, dimension, usage mode, filter, wraps.
    void PackSettings(int mipCount, int aniso, int dimension, int usageMode, int filter, int wrapU, int wrapV, int wrapW);
    int GetMipCount() const { return (int)(packedSettings & 0xFF); }
    int GetAniso() const { return (int)((packedSettings >> 8) & 0x3F); }
    int GetDimension() const { return (int)((packedSettings >> 14) & 0xF); }
    int GetUsageMode() const { return (int)((packedSettings >> 18) & 0xF); }
    int GetFilter() const { return (int)((packedSettings >> 22) & 0x7); }
    int GetWrap(int axis) const { return (int)((packedSettings >> (25 + 2 * axis)) & 0x3); }
    void SetMipCount(int mipCount) { packedSettings = (packedSettings & ~0xFFu) | (uint32_t)(mipCount & 0xFF); }
};

// The ring of staging memory for read data and prepared images.
class AsyncUploadRingBuffer
{
public:
    explicit AsyncUploadRingBuffer(uint32_t capacity);
    ~AsyncUploadRingBuffer();
    // A block of n bytes, or null when the free space cannot hold it now.
    uint8_t* Allocate(uint32_t n);
    void Release(uint32_t n);
    // Back to empty, positions at 0 (nothing may be in flight).
    void Reset();
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    uint8_t* m_Buffer;
    uint32_t m_Capacity;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    std::atomic<int32_t> m_Wrapped{0};
    uint32_t m_WrapEnd = 0;
};

class AsyncUploadManager
{
public:
    enum { kReadSlotCount = 32 };
    // Idle steps a retired ring's memory waits for the next batch.
    enum { kSpareRingIdleSteps = 120 };

    AsyncUploadManager();
    ~AsyncUploadManager();

    AsyncUploadCommand* AllocateCommand();
    AsyncUploadHandle QueueCommand(AsyncUploadCommand* command);
    static bool IsUploadDone(const AsyncUploadHandle& handle);
    // One step: complete reads, upload ready commands within the slice (up to
    // the stop texture's; after the first upload, one whose expected time,
    // from recent uploads, would end past the slice waits), manage the ring,
    // issue reads. Buffer sizes below
    // 1 MiB count as 1 MiB (with none no ring is made and nothing moves).
    void AsyncResourceUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMiB, TextureID stopTexture);
    // Runs steps until the handle is done.
    void SyncAsyncResourceUpload(GfxDevice& device, TextureID texture, const AsyncUploadHandle& handle, int bufferSizeMiB);
    void WaitForCurrentRead();

    int GetIssuedCount() const { return m_IssuedCount; }
    int GetCompletedCount() const { return m_CompletedCount; }
    int GetQueuedCount() const { return m_QueuedCount.load(); }
    uint32_t GetRingSize() const { return m_RingSize; }
    // Capacity of the retired ring's memory kept for the next batch, 0 when none.
    uint32_t GetSpareRingCapacity() const { return m_SpareRing ? m_SpareRing->GetCapacity() : 0; }

private:
    void ProcessCompletedReads();
    bool IssueRead(AsyncUploadCommand& command, AsyncReadCommand* slot);
    void IssueReads();
    void UpdateRingBuffer(int bufferSizeMiB);
    AsyncUploadRingBuffer* MakeRing(uint32_t capacity);
    bool Upload(GfxDevice& device, AsyncUploadCommand& command);
    void Finish(AsyncUploadCommand& command);
    static void PrepareTextureData(AsyncUploadCommand& command);
    static void DecrunchTextureData(AsyncUploadCommand& command);
    static void PrepareTextureDataJob(void* command);
    static void DoDeCruncherJob(void* command);
    // Schedules the job on the command's fence, or runs it here when the
    // job system has no workers.
    static void RunAsyncJob(AsyncUploadCommand& command, void (*job)(void*));

    int32_t m_IssuedCount = 0;
    int32_t m_CompletedCount = 0;
    std::atomic<int32_t> m_QueuedCount{0};
    uint32_t m_RingSize = 0;
    uint32_t m_NeededRingSize = 0;
    int32_t m_ProcessingIndex = 0;
    int32_t m_IssueIndex = 0;
    std::mutex m_QueueMutex;
    std::deque<AsyncUploadCommand*> m_Pending;
    std::deque<AsyncUploadCommand*> m_Ready;
    AsyncUploadCommand* m_Stalled = nullptr;
    std::recursive_mutex m_Mutex;
    AsyncReadCommand* m_Slots;
    AsyncUploadRingBuffer* m_Ring = nullptr;
    AsyncUploadRingBuffer* m_SpareRing = nullptr;
    int32_t m_SpareIdleSteps = 0;
    // Decaying sums of upload time and bytes, for the slice's last upload.
    double m_UploadSeconds = 0;
    double m_UploadedBytes = 0;
    std::mutex m_PoolMutex;
    std::vector<AsyncUploadCommand*> m_CommandPool;
    std::vector<AsyncUploadCommand*> m_AllCommands;
};

AsyncUploadManager& GetAsyncUploadManager();
// The manager's lifetime (runtime start-up and clean-up; made on first use).
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();
// The texture's queued upload, or {null, 0} for other objects.
AsyncUploadHandle GetAsyncUploadHandle(Object* object);
// The per-frame step with the quality settings' slice and buffer size.
void UpdateAsyncResourceUpload();
// Quality settings of the uploads (time slice in ms, buffer size in MiB).
void SetAsyncUploadSettings(int timeSliceMs, int bufferSizeMiB);
void GetAsyncUploadSettings(int& timeSliceMs, int& bufferSizeMiB);
