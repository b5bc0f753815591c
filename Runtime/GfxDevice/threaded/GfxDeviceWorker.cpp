/*
 * Runs the rendering side of a threaded graphics device: it reads commands from a ring buffer and
 * turns each into a call on the backend device. Run loops over ExecuteCommand, which reads an id
 * and offers it to one group handler after another until one knows it and reads its payload.
 * Display lists and nested streams go through the same ExecuteCommand, so handlers compare the
 * stream with m_Stream before they wake the client. GPU program requests take a second path, a
 * mutex-guarded queue that is served between commands and around ring waits. Backend calls need
 * the context on this thread, which m_OwnsDevice tracks for that queue. Payloads carry no type
 * marks, so each handler must read exactly the fields that were written, in the same order.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <chrono>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

using namespace GfxStream;

namespace
{
// Space the worker has consumed goes back to the client this often.
const int kCommandsPerRelease = 64;

// Fence numbers skip 0, the value m_FenceCount starts with, so a stored fence can be told from no
// fence at all.
int32_t NextWorkerFence(int32_t fence)
{
    // The addition is done unsigned because signed overflow is undefined. After 2147483647 the
    // count goes on at -2147483648 and climbs to -1; the next sum is 0 and becomes 1. Comparing
    // two fences with a plain less-than therefore breaks at the wrap.
    const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(fence) + 1u);
    return next == 0 ? 1 : next;
}

// Reads a pointer to a record and not the record itself: what the worker writes through it lands
// in the object the client holds.
template<class Record>
Record* ReadRecord(ThreadedStreamBuffer& stream) { return ReadPtr<Record>(stream); }

// A stream record of a draw: the client's buffer in, the backend's out.
void ToBackendStreams(const VertexStreamSource* streams, int count, VertexStreamSource* out)
{
    // The result goes to a separate array so that the stream's bytes keep the client's pointers: a
    // display list can be replayed, and a second pass over translated entries would translate them
    // twice. The out array must hold count entries; the draw handlers bring count into range
    // first.
    for (int i = 0; i < count; ++i)
        out[i] = VertexStreamSource{BackendBuffer(streams[i].buffer), streams[i].stride};
}
} // namespace

namespace
{
// Handed out through GetMainThreadRingWaitTime. The worker's own waits go to the other record, so
// the two threads do not add to the same total.
RingWaitTime s_MainThreadWait;
// Fed by WaitHook, set to zero by the BeginFrameStats command and subtracted from the frame's time
// by EndFrameStats.
RingWaitTime s_WorkerWait;

// The steady clock does not jump back when the system time is changed, so the difference of two
// readings cannot come out negative. The unit is nanoseconds, which GetSeconds relies on with its
// factor of 1e-9.
uint64_t NowTicks()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The worker running on this thread, for its ring's wait hook.
thread_local GfxDeviceWorker* t_Worker = nullptr;
} // namespace

// The ring calls this with true before the reader sleeps and with false once it goes on. The hook
// gets no worker argument, so it finds its worker through t_Worker; when that is null it just
// keeps time.
void GfxDeviceWorker::WaitHook(bool waiting)
{
    // Before sleeping the worker has announced it, so a requester that
    // queued before it looked finds the request here, and one that queued
    // after wakes it.
    if (waiting && t_Worker != nullptr)
        t_Worker->ServeGpuProgramRequests();
    // Requests are served before the timer starts and after it stops, so work on GPU programs does
    // not count as idle time.
    s_WorkerWait.Track(waiting);
    if (!waiting && t_Worker != nullptr)
        t_Worker->ServeGpuProgramRequests();
}

// Calls must come in pairs, true and then false, since a single start time is kept. A wait that
// starts at 1000 and ends at 4500 adds 3500 ticks to the total.
void RingWaitTime::Track(bool waiting)
{
    const uint64_t now = NowTicks();
    if (waiting)
        startTicks = now;
    else
        totalTicks += now - startTicks;
}

double RingWaitTime::GetSeconds() const { return static_cast<double>(totalTicks) * 1e-9; }

RingWaitTime& GetMainThreadRingWaitTime() { return s_MainThreadWait; }
RingWaitTime& GetWorkerRingWaitTime() { return s_WorkerWait; }

// The thread does not start here: StartThread does that once the device is in place. The object
// keeps the ring pointer but does not delete the ring.
GfxDeviceWorker* GfxDeviceWorker::Create(ThreadedStreamBuffer* ring)
{
    return VELMO_NEW(GfxDeviceWorker, kMemGfxDevice, ring);
}

// The device is set later through SetDevice and belongs to this object from then on: the
// destructor deletes it. Both request pointers start null, which is how an empty queue looks.
GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* ring)
    : m_Stream(ring), m_Device(nullptr), m_Thread(nullptr), m_TempData(kMemDynamicArray), m_LastCommand(0),
      m_FenceCount(0), m_PresentedCount(0), m_RequestHead(nullptr), m_RequestTail(nullptr)
{
}

// The command loop has to be on its way out before this runs, through a quit command in the ring;
// otherwise the join below waits on a thread that is still looking for commands.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        // Joining comes first because RunThread releases the context as its last step. Taking
        // ownership earlier would compete with the worker for it.
        m_Thread->WaitForExit(true);
        VELMO_DELETE(m_Thread, kMemThread);
        m_Thread = nullptr;
    }
    SetRealGfxDeviceThread(CurrentThreadID());
    if (GfxDevice* device = GetDevice())
    {
        // The backend's context comes back to the destroying thread.
        device->AcquireThreadOwnership();
        // The global pointer is cleared just when it names this device, so another device that has
        // been installed since stays in place. Clearing before the delete leaves no moment at
        // which it points to freed memory.
        if (GetRealGfxDeviceUnchecked() == device)
            SetRealGfxDevice(nullptr);
        VELMO_DELETE(device, kMemGfxDevice);
        SetDevice(nullptr);
    }
}

// Does nothing without a ring or when a thread already exists, so a repeated call is harmless.
// Once a start has failed m_Thread is null again and the call can be repeated.
void GfxDeviceWorker::StartThread()
{
    if (m_Stream == nullptr || m_Thread != nullptr)
        return;
    m_Thread = VELMO_NEW(Thread, kMemThread);
    m_Thread->SetName("VelmoGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(256 * 1024);
    // The context must be let go before the new thread runs, because RunThread acquires it as its
    // first act and the release has to happen on the thread that holds it.
    if (GfxDevice* device = GetDevice())
        device->ReleaseThreadOwnership();
    m_Thread->SetPriority(GetThreadPriority());
    if (!m_Thread->Run(&GfxDeviceWorker::ThreadEntry, this, 0, GetThreadProcessor()))
    {
        // The start failed, so nobody else will take the context: the caller gets it back and can
        // go on using the device from its own thread.
        VELMO_DELETE(m_Thread, kMemThread);
        m_Thread = nullptr;
        if (GfxDevice* device = GetDevice())
            device->AcquireThreadOwnership();
    }
}

// Plain function for the thread to start in; the worker travels as the untyped argument.
void* GfxDeviceWorker::ThreadEntry(void* self)
{
    static_cast<GfxDeviceWorker*>(self)->RunThread();
    return nullptr;
}

// The thread's whole life: take the context, execute commands until one ends the loop, give the
// context back. A device must have been set before, as the pointer is used without a check.
void GfxDeviceWorker::RunThread()
{
    GfxDevice* device = GetDevice();
    device->AcquireThreadOwnership();
    // From here on ServeGpuProgramRequests may call the backend. The flag goes up after the
    // context has been acquired and comes down after it has been released, both on this thread, so
    // no request can run between the two steps.
    m_OwnsDevice.store(true, std::memory_order_release);
    SetRealGfxDeviceThread(CurrentThreadID());
    if (device->IsThreadable())
        static_cast<GfxThreadableDevice*>(device)->OnDeviceCreated(1);
    // Set before the hook is installed, so the first wait of the loop can already serve requests.
    // It is cleared after the loop, and a later call of the hook on this thread then leaves the
    // queue alone.
    t_Worker = this;
    m_Stream->SetReaderWaitHook(&GfxDeviceWorker::WaitHook);
    Run(*m_Stream);
    t_Worker = nullptr;
    // The quit command: the client takes the context back to destroy.
    device->ReleaseThreadOwnership();
    m_OwnsDevice.store(false, std::memory_order_release);
}

// Runs until a command reports the end. Read space is given back in batches because doing it for
// each command would cost the two threads more synchronisation. With 130 plain commands the space
// goes back after the 64th, after the 128th and once more behind the loop. Handlers that hold
// large data or that a client waits for release earlier by themselves.
void GfxDeviceWorker::Run(ThreadedStreamBuffer& stream)
{
    int executed = 0;
    for (;;)
    {
        if (ExecuteCommand(stream))
            break;
        if (++executed == kCommandsPerRelease)
        {
            executed = 0;
            stream.ReadReleaseData();
            // A worker that never runs dry still serves other threads.
            if (&stream == m_Stream)
                ServeGpuProgramRequests();
        }
    }
    // The commands since the last full batch are still unreleased when the loop ends.
    stream.ReadReleaseData();
}

// The message names the unknown id and the one before it: ExecuteCommand updates m_LastCommand
// after this call, so it still holds the previous command. That one is often where to look, since
// a handler that reads too much or too little makes the next word look like an id.
void GfxDeviceWorker::CommandNotHandled(uint32_t id, ThreadedStreamBuffer& stream)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", static_cast<int>(id),
                  m_LastCommand);
    LogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, nullptr);
}

// Returns a command's data block by one of three routes: the client's own memory, the temporary
// buffer, or the stream in place. The result holds until the next release of the stream or the
// next large block. Since space is released on the way, a caller must have copied its header
// fields into locals before it calls this.
const void* GfxDeviceWorker::ReadBufferData(ThreadedStreamBuffer& stream, size_t size, bool byPointer)
{
    if (byPointer)
    {
        // Only the address is in the stream, so its space can go back at once. The memory behind
        // it has to stay valid until the backend call is done.
        const void* data = ReadPtr<const void>(stream);
        stream.ReadReleaseData();
        return data;
    }
    // A block larger than the ring's chunk limit cannot lie in one piece, so it arrives in parts
    // and is put together in m_TempData. Other stream modes hold the bytes in memory already and
    // take the route below at whatever size.
    if (stream.GetMode() == ThreadedStreamBuffer::kModeThreaded && size > stream.GetMaxChunkSize())
    {
        // The buffer grows and does not shrink here, and its old contents are not needed. All
        // large blocks share it, so a handler that needs two at once must keep the first
        // elsewhere, as SetShaders does.
        if (m_TempData.size() < size)
            m_TempData.resize_uninitialized(size);
        stream.ReadStreamingData(m_TempData.data(), size, 4, 4096);
        return m_TempData.data();
    }
    // Released before the block is read, not after: this gives back what lies in front of it and
    // leaves the block itself reserved while the backend uses the returned pointer.
    stream.ReadReleaseData();
    return ReadArray(stream, size, 4);
}

// Call this after the backend has taken the data, because it ends the life of a pointer from
// ReadBufferData on both the in-place and the temporary route. Freeing the temporary buffer keeps
// one huge upload from holding its memory afterwards.
void GfxDeviceWorker::ReleaseBufferData(ThreadedStreamBuffer& stream)
{
    stream.ReadReleaseData();
    m_TempData.clear_dealloc();
}

// Wakes a client that waits for a command to finish. Commands replayed from a list or nested
// stream have no such client; a signal from there would stay in the semaphore and let the next
// waiter pass too early. Results must be written before this call.
void GfxDeviceWorker::Acknowledge(ThreadedStreamBuffer& stream)
{
    if (&stream == m_Stream)
        m_Acknowledge.Signal(1);
}

// Replays recorded bytes through the same dispatcher as live commands. The local stream is a view
// of the list's bytes, so the list must stay alive until the replay ends, and lists that call
// other lists recurse through here.
void GfxDeviceWorker::ExecuteDisplayList(ThreadedDisplayList& list)
{
    ThreadedStreamBuffer recorded(list.GetBytes().data(), list.GetBytes().size());
    // A list ends with its end command; a list cut short stops at its end.
    while (recorded.HasSubmittedData())
    {
        if (ExecuteCommand(recorded))
            break;
    }
}

// Can be called from another thread. The request itself is the list node, so nothing is allocated,
// but it must stay alive and in place until its done semaphore is signalled. Call
// WakeForGpuProgramRequests afterwards, or a sleeping worker may not notice it.
void GfxDeviceWorker::QueueGpuProgramRequest(GpuProgramRequest* request)
{
    {
        Mutex::AutoLock lock(m_RequestMutex);
        request->next = nullptr;
        if (m_RequestTail != nullptr)
            m_RequestTail->next = request;
        else
            m_RequestHead = request;
        m_RequestTail = request;
    }
    // Raised after the request is linked. A worker that is draining the queue at that moment can
    // take the request before it is counted; the count then dips and recovers, which at worst
    // costs one look at an empty queue.
    m_PendingRequests.fetch_add(1, std::memory_order_seq_cst);
}

// Second half of handing in a request, after QueueGpuProgramRequest. Without a ring there is no
// reader to wake.
void GfxDeviceWorker::WakeForGpuProgramRequests()
{
    // The count's store must not pass the load of the worker's sleeping
    // flag; the worker orders its side the same way before it sleeps.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_Stream != nullptr)
        m_Stream->WakeReaderIfWaiting();
}

// Cheap test before the mutex is touched, called after each batch of commands and around ring
// waits. While the client holds the context the requests stay queued, and the
// ReleaseThreadOwnership command serves them once the worker has it back.
void GfxDeviceWorker::ServeGpuProgramRequests()
{
    if (m_OwnsDevice.load(std::memory_order_acquire) && m_PendingRequests.load(std::memory_order_seq_cst) != 0)
        RunGpuProgramRequests();
}

// Drains the queue in the order of arrival. It tests neither ownership nor the count, so the
// caller must be on the thread that holds the context.
void GfxDeviceWorker::RunGpuProgramRequests()
{
    for (;;)
    {
        GpuProgramRequest* request = nullptr;
        {
            // The lock covers just the unlinking. The backend call runs outside it, so other
            // threads can queue more requests while a long program creation is under way.
            Mutex::AutoLock lock(m_RequestMutex);
            request = m_RequestHead;
            if (request == nullptr)
                return;
            m_RequestHead = request->next;
            // Without this the tail would still point to a request that is already finished, and
            // the next one would be linked behind it, out of reach of the head.
            if (m_RequestHead == nullptr)
                m_RequestTail = nullptr;
        }
        GfxDevice& device = *GetDevice();
        switch (request->kind)
        {
            // The result and the output are written through pointers from the request, before the
            // signal below, so the requester finds them complete when it wakes.
            case GpuProgramRequest::kCreate:
                *request->result = device.CreateGpuProgram(request->programType, request->bytes.data(),
                                                           request->bytes.size(), *request->output);
                break;
            case GpuProgramRequest::kName: device.SetGpuProgramName(request->program, request->name); break;
            case GpuProgramRequest::kDestroy: device.DestroyGpuProgram(request->program); break;
        }
        m_PendingRequests.fetch_sub(1, std::memory_order_acq_rel);
        // The last access to the request: its owner may destroy it as soon as the semaphore is
        // signalled. That is why the count is lowered before and nothing is read from the request
        // after.
        request->done.Signal(1);
    }
}

// For readers on other threads. The copy is as old as the last SynchronizeFrameStats command, and
// the lock keeps it from mixing two snapshots.
void GfxDeviceWorker::CopyStatisticsSnapshot(GfxDeviceStats& out)
{
    Mutex::AutoLock lock(m_StatsMutex);
    out = m_StatsSnapshot;
}

// Executes one command and returns true when the loop that reads this stream should stop. A group
// handler here that does not know the id returns false without having read from the stream, so the
// next group still finds the payload at its start. The chain stops at the first group that
// accepts.
bool GfxDeviceWorker::ExecuteCommand(ThreadedStreamBuffer& stream)
{
    const uint32_t id = ReadU32(stream);
    GfxDevice& device = *GetDevice();
    bool endsLoop = false;
    if (!ExecuteStateCommand(id, stream, device) && !ExecuteResourceCommand(id, stream, device) &&
        !ExecuteFrameCommand(id, stream, device, endsLoop) && !ExecuteJobCommand(id, stream, device) &&
        !ExecuteComputeCommand(id, stream, device))
    {
        CommandNotHandled(id, stream);
        // Past an unknown id the payload size is unknown: the words that
        // follow are no commands. A recorded list ends its replay here; the
        // ring has no later boundary to resume at and goes on.
        if (&stream != m_Stream)
            endsLoop = true;
    }
    // Set after execution, so a command that runs others, such as a display list call, overwrites
    // the ids they left behind.
    m_LastCommand = static_cast<int32_t>(id);
    return endsLoop;
}

// Render state, transforms, programs and draws.
bool GfxDeviceWorker::ExecuteStateCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device)
{
    switch (id)
    {
        case kGfxCmd_InvalidateState: device.InvalidateState(); return true;
        case kGfxCmd_SetMaxBufferedFrames: device.SetMaxBufferedFrames(ReadI32(stream)); return true;
        case kGfxCmd_Clear:
        {
            const uint32_t flags = ReadU32(stream);
            float color[4];
            for (float& channel : color)
                channel = ReadF32(stream);
            const float depth = ReadF32(stream);
            const uint32_t stencil = ReadU32(stream);
            device.Clear(flags, color, depth, stencil);
            return true;
        }
        case kGfxCmd_SetInvertCulling: device.SetInvertCulling(ReadBool(stream)); return true;
        case kGfxCmd_SetForceCullMode: device.SetForceCullMode(ReadI32(stream)); return true;
        case kGfxCmd_SetWireframe: device.SetWireframe(ReadBool(stream)); return true;
        case kGfxCmd_SetSRGBWrite: device.SetSRGBWrite(ReadBool(stream)); return true;
        case kGfxCmd_BlendBarrier: device.BlendBarrier(); return true;
        // The client made the record with its description; the worker fills in the backend object.
        // No signal goes back: a later set command finds the field filled because it comes later
        // in the same stream. The three create commands after this one work alike.
        case kGfxCmd_CreateBlendState:
        {
            ThreadedBlendState* record = ReadRecord<ThreadedBlendState>(stream);
            record->backend = device.CreateBlendState(record->sourceState);
            return true;
        }
        case kGfxCmd_CreateDepthState:
        {
            ThreadedDepthState* record = ReadRecord<ThreadedDepthState>(stream);
            record->backend = device.CreateDepthState(record->sourceState);
            return true;
        }
        case kGfxCmd_CreateStencilState:
        {
            ThreadedStencilState* record = ReadRecord<ThreadedStencilState>(stream);
            record->backend = device.CreateStencilState(record->sourceState);
            return true;
        }
        case kGfxCmd_CreateRasterState:
        {
            ThreadedRasterState* record = ReadRecord<ThreadedRasterState>(stream);
            record->backend = device.CreateRasterState(record->sourceState);
            return true;
        }
        // A null record is allowed and selects a null backend state. A real record is looked up
        // now and not when the command was written, since the backend pointer may not have existed
        // then.
        case kGfxCmd_SetBlendState:
        {
            const ThreadedBlendState* record = ReadRecord<const ThreadedBlendState>(stream);
            device.SetBlendState(record != nullptr ? record->backend : nullptr);
            return true;
        }
        case kGfxCmd_SetDepthState:
        {
            const ThreadedDepthState* record = ReadRecord<const ThreadedDepthState>(stream);
            device.SetDepthState(record != nullptr ? record->backend : nullptr);
            return true;
        }
        case kGfxCmd_SetRasterState:
        {
            const ThreadedRasterState* record = ReadRecord<const ThreadedRasterState>(stream);
            device.SetRasterState(record != nullptr ? record->backend : nullptr);
            return true;
        }
        case kGfxCmd_SetStencilState:
        {
            const ThreadedStencilState* record = ReadRecord<const ThreadedStencilState>(stream);
            // Read even when the record is null, because the word is in the stream either way and
            // the next command starts behind it.
            const int32_t reference = ReadI32(stream);
            device.SetStencilState(record != nullptr ? record->backend : nullptr, reference);
            return true;
        }
        case kGfxCmd_SetWorldMatrix: device.SetWorldMatrix(ReadValue<Matrix4x4f>(stream)); return true;
        case kGfxCmd_SetViewMatrix: device.SetViewMatrix(ReadValue<Matrix4x4f>(stream)); return true;
        case kGfxCmd_SetProjectionMatrix: device.SetProjectionMatrix(ReadValue<Matrix4x4f>(stream)); return true;
        case kGfxCmd_UpdateViewProjectionMatrix: device.UpdateViewProjectionMatrix(); return true;
        case kGfxCmd_SetInvertProjectionMatrix: device.SetInvertProjectionMatrix(ReadBool(stream)); return true;
        case kGfxCmd_SetNegativeScaleBackface: device.SetNegativeScaleBackface(ReadBool(stream)); return true;
        case kGfxCmd_SetViewport: device.SetViewport(ReadValue<RectInt>(stream)); return true;
        case kGfxCmd_SetScissorRect: device.SetScissorRect(ReadValue<RectInt>(stream)); return true;
        case kGfxCmd_DisableScissor: device.DisableScissor(); return true;
        case kGfxCmd_SetStereoActiveEye: device.SetStereoActiveEye(static_cast<int>(ReadU32(stream))); return true;
        case kGfxCmd_UpdateStereoViewProjectionMatrix:
            device.UpdateStereoViewProjectionMatrix(static_cast<int>(ReadU32(stream)));
            return true;
        case kGfxCmd_SetStereoMatrix:
        {
            const int eye = static_cast<int>(ReadU32(stream));
            const int kind = static_cast<int>(ReadU32(stream));
            device.SetStereoMatrix(eye, kind, ReadValue<Matrix4x4f>(stream));
            return true;
        }
        case kGfxCmd_SetStereoVector:
        {
            const int eye = static_cast<int>(ReadU32(stream));
            device.SetStereoVector(eye, ReadValue<Vector4f>(stream));
            return true;
        }
        case kGfxCmd_SetStereoVectorPair:
        {
            const Vector4f left = ReadValue<Vector4f>(stream);
            device.SetStereoVectorPair(left, ReadValue<Vector4f>(stream));
            return true;
        }
        case kGfxCmd_SaveStereoMatrices: device.SaveStereoMatrices(); return true;
        case kGfxCmd_RestoreStereoMatrices: device.RestoreStereoMatrices(); return true;
        case kGfxCmd_LinkBackendEntries:
        {
            // The padding member fills the first four words up to 16 bytes, so the 64-bit tag lies
            // on its natural boundary at offset 16 and the layout has no hidden gap.
            struct Entries
            {
                uint32_t a, b, c, padding;
                uint64_t tag;
            };
            // A reference into the stream is enough here, since nothing is released between this
            // line and the backend call.
            const Entries& entries = ReadAligned<Entries>(stream);
            device.LinkBackendEntries(entries.a, entries.b, entries.c, static_cast<uintptr_t>(entries.tag));
            return true;
        }
        case kGfxCmd_SetTextures:
        {
            const int shaderType = ReadI32(stream);
            const int count = ReadI32(stream);
            // The entries are used where they lie in the stream, so the backend has them for the
            // length of this call.
            const void* textures = ReadArray(stream, sizeof(GfxTextureParam) * static_cast<size_t>(count), 4);
            device.SetTextures(shaderType, count, static_cast<const GfxTextureParam*>(textures));
            return true;
        }
        case kGfxCmd_SetTextureSamplers:
        {
            const int shaderType = ReadI32(stream);
            const int count = ReadI32(stream);
            const void* samplers = ReadArray(stream, kSamplerEntrySize * static_cast<size_t>(count), 4);
            device.SetTextureSamplers(shaderType, count, samplers);
            return true;
        }
        case kGfxCmd_SetTextureParams:
        {
            const TextureID texture(ReadI32(stream));
            const TextureDimension dimension = static_cast<TextureDimension>(ReadI32(stream));
            device.SetTextureParams(texture, dimension, ReadValue<GfxTextureSamplerSettings>(stream));
            return true;
        }
        // The sheet travels as a pointer, with a reference that this command gives up after use.
        // The copied form below carries the serialized bytes instead and has no reference to
        // release.
        case kGfxCmd_SetShaderPropertiesShared:
        {
            ShaderPropertySheet* sheet = ReadPtr<ShaderPropertySheet>(stream);
            device.SetShaderPropertiesShared(*sheet);
            sheet->Release();
            return true;
        }
        case kGfxCmd_SetShaderPropertiesCopied:
        {
            const size_t size = static_cast<size_t>(ReadU64(stream));
            const void* bytes = ReadBufferData(stream, size, false);
            // A view of the stream's bytes, valid for the backend call.
            ShaderPropertySheet sheet(kMemGfxThread);
            // When the bytes do not form a sheet, the properties are left as they were and an
            // error is logged. The block has been read by then, so the stream is still at a
            // command boundary and the space is released in both cases.
            if (sheet.AttachSerialized(bytes, size))
                device.SetShaderPropertiesCopied(sheet);
            else
                LogMessage("SetShaderPropertiesCopied: malformed property sheet in the command stream", 0, __FILE__,
                           __LINE__, kLogModeError, 0, 0, nullptr);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_SetShaders:
        {
            // Payload layout: one program and one parameter pointer per stage, followed by a size
            // and a value block for each stage that has a program.
            struct StagePointers
            {
                GpuProgram* programs[kShaderTypeCount];
                GpuProgramParameters* parameters[kShaderTypeCount];
            };
            // Copied out of the stream, because a value block that arrives in pieces gives space
            // back, and that could include the space of this header.
            const StagePointers pointers = ReadAligned<StagePointers>(stream);
            const uint8_t* values[kShaderTypeCount] = {};
            // Every stage's values stay where they lie until the backend has
            // taken them all: none of the space is handed back before. A
            // block over half the ring arrives in pieces, which hand space
            // back as they go, so the blocks before it are copied first.
            dynamic_array<uint8_t> copies[kShaderTypeCount];
            uint32_t sizes[kShaderTypeCount] = {};
            for (int stage = 0; stage < kShaderTypeCount; ++stage)
            {
                // A stage without a program has neither a size nor values in the stream; reading a
                // size here would take a word from the next stage. Its entry in values stays null.
                if (pointers.programs[stage] == nullptr)
                    continue;
                const uint32_t size = ReadU32(stream);
                sizes[stage] = size;
                if (stream.GetMode() != ThreadedStreamBuffer::kModeThreaded || size <= stream.GetMaxChunkSize())
                {
                    values[stage] = static_cast<const uint8_t*>(ReadArray(stream, size, 4));
                    continue;
                }
                // Say stage 0 has 200 bytes in place and stage 1 exceeds the chunk limit: stage 0
                // is copied to copies[0] before stage 1 is streamed, or the writer could overwrite
                // it. Stages that already own a copy are skipped.
                for (int earlier = 0; earlier < stage; ++earlier)
                    if (values[earlier] != nullptr && copies[earlier].empty())
                    {
                        copies[earlier].assign(values[earlier], values[earlier] + sizes[earlier]);
                        values[earlier] = copies[earlier].data();
                    }
                copies[stage].resize_uninitialized(size);
                stream.ReadStreamingData(copies[stage].data(), size, 4, 4096);
                values[stage] = copies[stage].data();
            }
            // Other devices have no such call, but the values have been read in either case, so
            // the stream stays in step.
            if (device.IsThreadable())
                static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(pointers.programs, pointers.parameters,
                                                                               values);
            device.ClearBuiltinMatrixDirty();
            // Now that the backend has taken all stages, the in-place blocks may go back to the
            // writer.
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_DestroyGpuProgramParameters:
            device.DestroyGpuProgramParameters(ReadPtr<GpuProgramParameters>(stream));
            return true;
        case kGfxCmd_DestroyGpuProgram: device.DestroyGpuProgram(ReadPtr<GpuProgram>(stream)); return true;
        // The byte count comes as a word of its own, and the combined name and size goes to the
        // backend as it is. The flags are read ahead of the data because ReadBufferData releases
        // what lies before the block. A size of zero means that no block follows, and the backend
        // gets a null pointer.
        case kGfxCmd_UpdateConstantBuffer:
        {
            const uint64_t nameAndSize = ReadU64(stream);
            const uint64_t size = ReadU64(stream);
            const uint32_t flags = ReadU32(stream);
            const void* data = size != 0 ? ReadBufferData(stream, static_cast<size_t>(size), false) : nullptr;
            device.UpdateConstantBuffer(nameAndSize, data, flags);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_SetConstantBuffers:
        {
            // The two key arrays follow one another, each with count entries, and the instance
            // count comes after both. With a count of 4 that is 32 bytes of old keys and 32 bytes
            // of new keys.
            const size_t count = static_cast<size_t>(ReadU64(stream));
            const void* oldKeys = ReadArray(stream, count * sizeof(uint64_t), 8);
            const void* newKeys = ReadArray(stream, count * sizeof(uint64_t), 8);
            const int instanceCount = ReadI32(stream);
            device.SetConstantBuffers(static_cast<const uint64_t*>(oldKeys), static_cast<const uint64_t*>(newKeys),
                                      static_cast<int>(count), instanceCount);
            return true;
        }
        // Uploads blocks that jobs fill in the background. The lists are not interleaved: for a
        // count of 3 there are three pointers and then three keys, so two loops are needed.
        // Ownership of the blocks comes with the command.
        case kGfxCmd_UpdateConstantBuffersFromJob:
        {
            JobFence fence = ReadAligned<JobFence>(stream);
            const size_t count = static_cast<size_t>(ReadU64(stream));
            dynamic_array<void*> blocks(kMemTempAlloc);
            dynamic_array<uint64_t> namesAndSizes(kMemTempAlloc);
            for (size_t i = 0; i < count; ++i)
                blocks.push_back(ReadPtr<void>(stream));
            for (size_t i = 0; i < count; ++i)
                namesAndSizes.push_back(ReadU64(stream));
            // The blocks may still be written to until the fence is done, so the wait must come
            // before the first upload. An empty fence means there is nothing to wait for.
            if (!fence.IsEmpty())
                SyncJobFence(fence);
            for (size_t i = 0; i < count; ++i)
            {
                device.UpdateConstantBuffer(namesAndSizes[i], blocks[i], 0);
                // Freed as soon as the backend call returns, with the label the memory was
                // allocated under. No one else may keep the pointer.
                VELMO_FREE(kMemTempJobAlloc, blocks[i]);
            }
            return true;
        }
        case kGfxCmd_IssuePluginEventToAll: device.IssuePluginEventToAll(ReadI32(stream)); return true;
        case kGfxCmd_IssuePluginEvent:
        {
            GfxPluginRenderEvent callback = reinterpret_cast<GfxPluginRenderEvent>(ReadPtr<void>(stream));
            device.IssuePluginEvent(callback, ReadI32(stream));
            return true;
        }
        case kGfxCmd_IssuePluginEventAndData:
        {
            GfxPluginRenderEventAndData callback = reinterpret_cast<GfxPluginRenderEventAndData>(ReadPtr<void>(stream));
            const int eventID = ReadI32(stream);
            const uint64_t size = ReadU64(stream);
            // Zero says that the plugin's own pointer follows and is passed through unchanged, so
            // its memory must outlive the command. Another value, say 24, says that 24 bytes of
            // data follow and the callback gets those.
            if (size == 0)
            {
                device.IssuePluginEventAndData(callback, eventID, ReadPtr<void>(stream), 0);
                return true;
            }
            // The copy made at call time, valid while the callback runs.
            void* data = const_cast<void*>(ReadBufferData(stream, static_cast<size_t>(size), false));
            device.IssuePluginEventAndData(callback, eventID, data, 0);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_IssuePluginEventWithRecord:
        {
            GfxPluginRenderEventAndData callback = reinterpret_cast<GfxPluginRenderEventAndData>(ReadPtr<void>(stream));
            // Copied out before ResolvePluginRecordCell gets it, so that whatever it changes lands
            // in the local array and not in recorded bytes that a display list may replay.
            uint8_t record[kPluginRecordSize];
            std::memcpy(record, ReadArray(stream, kPluginRecordSize, 8), kPluginRecordSize);
            ResolvePluginRecordCell(record);
            device.IssuePluginEventWithRecord(callback, record);
            return true;
        }
        case kGfxCmd_UpdateExternalTexture:
        {
            GfxPluginRenderEventAndData callback = reinterpret_cast<GfxPluginRenderEventAndData>(ReadPtr<void>(stream));
            GfxExternalTextureRecord record;
            std::memcpy(&record, ReadArray(stream, sizeof(record), 8), sizeof(record));
            device.UpdateExternalTexture(callback, &record);
            return true;
        }
        case kGfxCmd_ProcessAsyncUploads:
        {
            const int timeSliceMs = ReadI32(stream);
            const int bufferSizeMiB = ReadI32(stream);
            device.ProcessAsyncUploads(timeSliceMs, bufferSizeMiB, ReadI32(stream));
            return true;
        }
        case kGfxCmd_WaitForAsyncUpload:
        {
            const int flags = ReadI32(stream);
            void* request = ReadPtr<void>(stream);
            const uint64_t requestValue = ReadU64(stream);
            device.WaitForAsyncUpload(flags, request, requestValue, ReadI32(stream));
            return true;
        }
        // Both fence commands have the same payload and differ in a single backend call. The
        // reference is given up after that call, so the fence exists as long as the backend works
        // with it.
        case kGfxCmd_InsertGPUFence:
        case kGfxCmd_WaitOnGPUFence:
        {
            GpuFence* fence = ReadPtr<GpuFence>(stream);
            const int stage = ReadI32(stream);
            if (id == kGfxCmd_InsertGPUFence)
                device.InsertGPUFence(fence, stage);
            else
                device.WaitOnGPUFence(fence, stage);
            // The reference the client took for this command.
            if (fence != nullptr && GetGfxDeviceStartupHooks().releaseGpuFence != nullptr)
                GetGfxDeviceStartupHooks().releaseGpuFence(fence);
            // Hand the space back at once: a writer may wait for it.
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_DrawProcedural:
        {
            const int topology = ReadI32(stream);
            const int vertexCount = ReadI32(stream);
            device.DrawProcedural(topology, vertexCount, ReadI32(stream));
            return true;
        }
        case kGfxCmd_DrawProceduralIndirect:
        {
            const int topology = ReadI32(stream);
            const ComputeBufferID args(ReadI32(stream));
            device.DrawProceduralIndirect(topology, args, ReadU32(stream));
            return true;
        }
        case kGfxCmd_DrawIndexedProcedural:
        {
            const int topology = ReadI32(stream);
            GfxBuffer* indexBuffer = ReadPtr<GfxBuffer>(stream);
            const int indexCount = ReadI32(stream);
            const int instanceCount = ReadI32(stream);
            const int startIndex = ReadI32(stream);
            const int baseVertex = ReadI32(stream);
            device.DrawIndexedProcedural(BackendBuffer(indexBuffer), topology, indexCount, instanceCount, startIndex,
                                         baseVertex);
            return true;
        }
        case kGfxCmd_DrawIndexedProceduralIndirect:
        {
            const int topology = ReadI32(stream);
            GfxBuffer* indexBuffer = ReadPtr<GfxBuffer>(stream);
            const ComputeBufferID args(ReadI32(stream));
            device.DrawIndexedProceduralIndirect(BackendBuffer(indexBuffer), topology, args, ReadU32(stream));
            return true;
        }
        case kGfxCmd_SetStereoTarget: device.SetStereoTarget(ReadI32(stream)); return true;
        case kGfxCmd_InvalidateFramebufferAttachments:
        {
            // A count outside 0 to kMaxInvalidatedAttachments is taken as zero, and the backend
            // call is then made with no attachments.
            int count = ReadI32(stream);
            if (count < 0 || count > kMaxInvalidatedAttachments)
                count = 0;
            const void* attachments = ReadArray(stream, sizeof(int) * static_cast<size_t>(count), 4);
            device.InvalidateFramebufferAttachments(count, static_cast<const int*>(attachments));
            return true;
        }
        case kGfxCmd_SetSinglePassStereo: device.SetSinglePassStereo(ReadI32(stream)); return true;
        case kGfxCmd_ForwardStereoViewport:
        {
            const int a = ReadI32(stream);
            device.ForwardStereoViewport(a, ReadI32(stream));
            return true;
        }
        case kGfxCmd_DrawBuffers:
        {
            // Payload layout of a draw. The paddings are written out so that, with 8-byte
            // pointers, declaration lies at offset 24 and the whole header takes 40 bytes without
            // hidden gaps. The vertex streams come next, then the ranges.
            struct DrawHeader
            {
                GfxBuffer* indexBuffer;
                int32_t indexFormat;
                int32_t streamCount;
                int32_t rangeCount;
                int32_t padding0;
                VertexDeclaration* declaration;
                uint32_t channelMask;
                int32_t padding1;
            };
            const DrawHeader header = ReadAligned<DrawHeader>(stream);
            // The count is checked because it sets how many entries are written to the fixed array
            // below; a value that does not fit is treated as no streams.
            const int streamCount = header.streamCount < 0 || header.streamCount > kMaxVertexStreams ? 0 : header.streamCount;
            const void* streams = ReadArray(stream, sizeof(VertexStreamSource) * static_cast<size_t>(streamCount), 8);
            const void* ranges = ReadArray(stream, sizeof(DrawBuffersRange) * static_cast<size_t>(header.rangeCount), 4);
            VertexStreamSource backendStreams[kMaxVertexStreams] = {};
            ToBackendStreams(static_cast<const VertexStreamSource*>(streams), streamCount, backendStreams);
            // Buffers and declaration are the client's objects in the stream and are exchanged for
            // the backend's at this point. The ranges hold no such pointers and are passed on in
            // place.
            device.DrawBuffers(BackendBuffer(header.indexBuffer), header.indexFormat, backendStreams, streamCount,
                               static_cast<const DrawBuffersRange*>(ranges), header.rangeCount,
                               BackendDeclaration(device, header.declaration), header.channelMask);
            return true;
        }
        // Like DrawBuffers, but the draw's counts come from the arguments buffer, so topology and
        // an offset into that buffer stand in place of the ranges.
        case kGfxCmd_DrawBuffersIndirect:
        {
            const GfxIndirectDrawHeader header = ReadAligned<GfxIndirectDrawHeader>(stream);
            const int streamCount = header.streamCount < 0 || header.streamCount > kMaxVertexStreams ? 0 : header.streamCount;
            const void* streams = ReadArray(stream, sizeof(VertexStreamSource) * static_cast<size_t>(streamCount), 8);
            VertexStreamSource backendStreams[kMaxVertexStreams] = {};
            ToBackendStreams(static_cast<const VertexStreamSource*>(streams), streamCount, backendStreams);
            device.DrawBuffersIndirect(BackendBuffer(header.indexBuffer), header.indexFormat, backendStreams, streamCount,
                                       header.topology, BackendBuffer(header.argsBuffer), header.argsOffset,
                                       BackendDeclaration(device, header.declaration));
            stream.ReadReleaseData();
            return true;
        }
        default: return false;
    }
}

// Buffers, surfaces, targets and textures.
bool GfxDeviceWorker::ExecuteResourceCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device)
{
    switch (id)
    {
        case kGfxCmd_CreateBuffer:
        {
            ThreadedBuffer* buffer = ReadPtr<ThreadedBuffer>(stream);
            const bool hasData = ReadBool(stream);
            const uint32_t flags = ReadU32(stream);
            const bool byPointer = (flags & GfxDevice::kGfxBufferDataByPointer) != 0;
            // The size is not in the stream but comes from the buffer record, so that record must
            // not change or go away before the command has run.
            const void* data = hasData ? ReadBufferData(stream, static_cast<size_t>(buffer->GetSize()), byPointer) : nullptr;
            buffer->backend = device.CreateBuffer(buffer->GetDesc(), data, flags);
            return true;
        }
        case kGfxCmd_UpdateBuffer:
        {
            ThreadedBuffer* buffer = ReadPtr<ThreadedBuffer>(stream);
            // The flags come before the data mark in this command, while CreateBuffer has them the
            // other way round.
            const uint32_t flags = ReadU32(stream);
            const bool hasData = ReadU32(stream) != 0;
            const bool byPointer = (flags & GfxDevice::kGfxBufferDataByPointer) != 0;
            const void* data = hasData ? ReadBufferData(stream, static_cast<size_t>(buffer->GetSize()), byPointer) : nullptr;
            device.UpdateBuffer(buffer->backend, data, flags);
            return true;
        }
        // Carries out a client's buffer write in one go: the bytes came along with the command, so
        // the backend's buffer is opened, filled and closed here.
        case kGfxCmd_EndBufferWrite:
        {
            struct WriteHeader
            {
                ThreadedBuffer* buffer;
                uint64_t offset;
                uint64_t count;
            };
            const WriteHeader header = ReadAligned<WriteHeader>(stream);
            // Read before the range is checked, so that a rejected write still leaves the stream
            // at the next command.
            const void* data = ReadBufferData(stream, static_cast<size_t>(header.count), false);
            GfxBuffer* backend = header.buffer->backend;
            const uint64_t size = backend != nullptr ? backend->GetSize() : 0;
            // Offset and count are each compared before the sum, because the 64-bit sum can wrap.
            // With a size of 100, an offset of 2^64 - 8 and a count of 16 add up to 8 and would
            // pass the last test alone. Without a backend buffer the size is 0, so bytes sent to
            // it are rejected.
            if (header.offset > size || header.count > size || header.offset + header.count > size)
            {
                LogMessage("Illegal offset/size in BeginBufferWrite()", 0, __FILE__, __LINE__, kLogModeError, 0, 0,
                           nullptr);
                return true;
            }
            void* target = device.BeginBufferWrite(backend, static_cast<size_t>(header.offset),
                                                   static_cast<size_t>(header.count));
            // Null means the backend could not open the range; then there is nothing to fill and
            // nothing to close.
            if (target != nullptr)
            {
                std::memcpy(target, data, static_cast<size_t>(header.count));
                device.EndBufferWrite(backend, static_cast<size_t>(header.count));
            }
            return true;
        }
        case kGfxCmd_DeleteBuffer:
        {
            ThreadedBuffer* buffer = ReadPtr<ThreadedBuffer>(stream);
            // The backend buffer goes first, as its pointer lives in the record. The record is
            // deleted here and not by the client because commands earlier in the stream may still
            // have needed it.
            if (buffer->backend != nullptr)
                device.DeleteBuffer(buffer->backend);
            VELMO_DELETE(buffer, kMemGfxThread);
            return true;
        }
        case kGfxCmd_BeginRenderPass:
        {
            RenderPassSetup pass;
            ReadRenderPass(stream, pass);
            // The pass is translated into a second setup, and the stream is released after the
            // backend has begun the pass.
            RenderPassSetup backendPass;
            ToBackendRenderPass(pass, backendPass);
            device.BeginRenderPass(backendPass);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_NextSubPass:
            device.NextSubPass();
            stream.ReadReleaseData();
            return true;
        case kGfxCmd_EndRenderPass:
            device.EndRenderPass();
            stream.ReadReleaseData();
            return true;
        case kGfxCmd_AllocRenderSurface:
        {
            ClientSurface* surface = ReadPtr<ClientSurface>(stream);
            surface->backend = device.AllocRenderSurface(ReadBool(stream));
            return true;
        }
        case kGfxCmd_DeallocRenderSurface:
        {
            ClientSurface* surface = ReadPtr<ClientSurface>(stream);
            // The backend's surface is released while the record that points to it still exists.
            device.DeallocRenderSurface(surface->backend);
            // The memory is given back with VELMO_FREE, which does not run a destructor, so that
            // is done by hand first.
            surface->~ClientSurface();
            VELMO_FREE(kMemGfxThread, surface);
            return true;
        }
        case kGfxCmd_CreateColorSurfacePlatform:
        case kGfxCmd_CreateDepthSurfacePlatform:
        {
            ClientSurface* surface = ReadPtr<ClientSurface>(stream);
            const int32_t format = ReadI32(stream);
            const RenderSurfaceBase& description = ReadAligned<RenderSurfaceBase>(stream);
            RenderSurfaceBase* backend = surface->backend;
            // Tested after the whole payload has been read: without a backend surface there is
            // nothing to create, but the stream has to move on all the same.
            if (backend == nullptr)
                return true;
            // The description overwrites the backend's record as a whole, including its flags. The
            // shared count pointer belongs to the backend's side and is put back after the copy;
            // otherwise the client's value would replace it.
            int32_t* shared = backend->sharedRefCount;
            std::memcpy(static_cast<void*>(backend), &description, sizeof(RenderSurfaceBase));
            backend->sharedRefCount = shared;
            const bool created = id == kGfxCmd_CreateColorSurfacePlatform
                                     ? device.CreateColorSurfacePlatform(backend, static_cast<GraphicsFormat>(format))
                                     : device.CreateDepthSurfacePlatform(backend, static_cast<DepthBufferFormat>(format));
            if (!created)
            {
                // A failure is noted twice: in the backend's flags for this thread, and in the
                // client's atomic field, where the client can see it later without having waited
                // for this command.
                backend->flags |= kSurfaceCreateFailed;
                surface->createFailed.store(1, std::memory_order_release);
            }
            return true;
        }
        case kGfxCmd_DestroyRenderSurfacePlatform:
            device.DestroyRenderSurfacePlatform(BackendSurface(ReadPtr<RenderSurfaceBase>(stream)));
            return true;
        case kGfxCmd_CopyRenderSurfaceDesc:
        {
            RenderSurfaceBase* destination = ReadPtr<RenderSurfaceBase>(stream);
            RenderSurfaceBase* source = ReadPtr<RenderSurfaceBase>(stream);
            device.CopyRenderSurfaceDesc(BackendSurface(destination), BackendSurface(source));
            return true;
        }
        case kGfxCmd_AliasRenderSurfacePlatform:
        {
            ClientSurface* surface = ReadPtr<ClientSurface>(stream);
            const TextureID texture(ReadI32(stream));
            const RenderSurfaceBase& description = ReadAligned<RenderSurfaceBase>(stream);
            if (RenderSurfaceBase* backend = surface->backend)
            {
                // As with the create commands, the backend's shared count pointer must survive the
                // copy of the description.
                int32_t* shared = backend->sharedRefCount;
                std::memcpy(static_cast<void*>(backend), &description, sizeof(RenderSurfaceBase));
                backend->sharedRefCount = shared;
                device.AliasRenderSurfacePlatform(backend, texture);
            }
            return true;
        }
        case kGfxCmd_ResolveColorSurface:
        {
            RenderSurfaceBase* source = ReadPtr<RenderSurfaceBase>(stream);
            RenderSurfaceBase* destination = ReadPtr<RenderSurfaceBase>(stream);
            device.ResolveColorSurface(BackendSurface(source), BackendSurface(destination));
            return true;
        }
        case kGfxCmd_ResolveDepthIntoTexture:
        {
            RenderSurfaceBase* color = ReadPtr<RenderSurfaceBase>(stream);
            RenderSurfaceBase* depth = ReadPtr<RenderSurfaceBase>(stream);
            device.ResolveDepthIntoTexture(BackendSurface(color), BackendSurface(depth));
            return true;
        }
        case kGfxCmd_SetColorSurfaceOption:
        case kGfxCmd_SetDepthSurfaceOption:
        {
            RenderSurfaceBase* surface = BackendSurface(ReadPtr<RenderSurfaceBase>(stream));
            const bool option = ReadBool(stream);
            // Releasing before the backend call is fine here, because the surface and the option
            // are in locals and nothing points into the stream any more.
            stream.ReadReleaseData();
            if (id == kGfxCmd_SetColorSurfaceOption)
                device.SetColorSurfaceOption(surface, option);
            else
                device.SetDepthSurfaceOption(surface, option);
            return true;
        }
        case kGfxCmd_SetColorSurfaceParams:
        {
            RenderSurfaceBase* surface = BackendSurface(ReadPtr<RenderSurfaceBase>(stream));
            const int a = ReadI32(stream);
            const int b = ReadI32(stream);
            const bool c = ReadBool(stream);
            const float d = ReadF32(stream);
            stream.ReadReleaseData();
            device.SetColorSurfaceParams(surface, a, b, c, d);
            return true;
        }
        case kGfxCmd_SetDepthSurfaceParams:
        {
            RenderSurfaceBase* surface = BackendSurface(ReadPtr<RenderSurfaceBase>(stream));
            const int selector = ReadI32(stream);
            const int a = ReadI32(stream);
            const int b = ReadI32(stream);
            const bool c = ReadBool(stream);
            const float d = ReadF32(stream);
            stream.ReadReleaseData();
            device.SetDepthSurfaceParams(surface, selector, a, b, c, d);
            return true;
        }
        case kGfxCmd_SetSurfaceScale:
        {
            RenderSurfaceBase* surface = BackendSurface(ReadPtr<RenderSurfaceBase>(stream));
            const float widthScale = ReadF32(stream);
            const float heightScale = ReadF32(stream);
            stream.ReadReleaseData();
            device.SetSurfaceScale(surface, widthScale, heightScale);
            return true;
        }
        case kGfxCmd_SetRenderSurfaceResolveFlags:
        {
            RenderSurfaceBase* surface = BackendSurface(ReadPtr<RenderSurfaceBase>(stream));
            const uint32_t flags = ReadU32(stream);
            ReadU32(stream); // padding
            device.SetRenderSurfaceResolveFlags(surface, flags);
            return true;
        }
        case kGfxCmd_SetRenderScaleRecord:
        {
            const RenderScaleRecord* record = ReadPtr<const RenderScaleRecord>(stream);
            // The stream held just the address. The record itself is read by the backend
            // afterwards, so it must still exist when this command runs.
            stream.ReadReleaseData();
            device.SetRenderScaleRecord(record);
            return true;
        }
        case kGfxCmd_DiscardSurfaceContents:
            device.DiscardSurfaceContents(BackendSurface(ReadPtr<RenderSurfaceBase>(stream)));
            return true;
        case kGfxCmd_SetBackBufferColorDepthSurface:
        {
            RenderSurfaceBase* color = ReadPtr<RenderSurfaceBase>(stream);
            RenderSurfaceBase* depth = ReadPtr<RenderSurfaceBase>(stream);
            device.SetBackBufferColorDepthSurface(BackendSurface(color), BackendSurface(depth));
            return true;
        }
        case kGfxCmd_SetRenderTargets:
        {
            // A copy, since the surface pointers in it are replaced below and a recorded list must
            // keep the client's ones.
            RenderTargetSetup setup = ReadAligned<RenderTargetSetup>(stream);
            // Limits the loop below to the entries of the color array: -1 gives 0, and a number
            // above kMaxSupportedRenderTargets gives that maximum. The count inside the setup is
            // left as it is.
            const int count = setup.colorCount < 0 ? 0
                              : setup.colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets
                                                                                : setup.colorCount;
            for (int i = 0; i < count; ++i)
            {
                // A surface without a backend counterpart stands for the back buffer. It is looked
                // up at this moment, so an UpdateBackBuffer or SetActiveDisplay earlier in the
                // stream has already taken effect.
                RenderSurfaceBase* backend = BackendSurface(setup.color[i]);
                setup.color[i] = backend != nullptr ? backend : device.GetBackBufferColorSurface();
            }
            RenderSurfaceBase* depth = BackendSurface(setup.depth);
            setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
            device.SetRenderTargets(setup);
            return true;
        }
        case kGfxCmd_UploadTexture2D:
        {
            // Nine words in the order of the backend call, with the byte count in fields[2]. When
            // that is zero no block follows, and the backend gets null for the data.
            int32_t fields[9];
            for (int32_t& field : fields)
                field = ReadI32(stream);
            const uint8_t* data =
                fields[2] != 0 ? static_cast<const uint8_t*>(ReadBufferData(stream, static_cast<size_t>(fields[2]), false))
                               : nullptr;
            device.UploadTexture2D(TextureID(fields[0]), static_cast<TextureDimension>(fields[1]), data, fields[2],
                                   fields[3], fields[4], static_cast<GraphicsFormat>(fields[5]), fields[6],
                                   static_cast<uint32_t>(fields[7]), fields[8]);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_UploadTextureSubData2D:
        {
            // Same scheme as the full upload, but there is no dimension word, so the byte count is
            // in fields[1].
            int32_t fields[8];
            for (int32_t& field : fields)
                field = ReadI32(stream);
            const uint8_t* data =
                fields[1] != 0 ? static_cast<const uint8_t*>(ReadBufferData(stream, static_cast<size_t>(fields[1]), false))
                               : nullptr;
            device.UploadTextureSubData2D(TextureID(fields[0]), data, fields[1], fields[2], fields[3], fields[4],
                                          fields[5], fields[6], static_cast<GraphicsFormat>(fields[7]));
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_UploadTextureCube:
        {
            int32_t fields[6];
            for (int32_t& field : fields)
                field = ReadI32(stream);
            // fields[1] is the size of one cube face and the stream holds six of them: 4096 means
            // a block of 24576 bytes. The cast stands before the multiplication so that it is done
            // in size_t. The backend still gets the size of a single face.
            const size_t size = static_cast<size_t>(fields[1]) * 6;
            const uint8_t* data =
                size != 0 ? static_cast<const uint8_t*>(ReadBufferData(stream, size, false)) : nullptr;
            device.UploadTextureCube(TextureID(fields[0]), data, fields[1], fields[2],
                                     static_cast<GraphicsFormat>(fields[3]), fields[4], static_cast<uint32_t>(fields[5]));
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_UploadTexture3D:
        {
            int32_t fields[8];
            for (int32_t& field : fields)
                field = ReadI32(stream);
            const uint8_t* data =
                fields[1] != 0 ? static_cast<const uint8_t*>(ReadBufferData(stream, static_cast<size_t>(fields[1]), false))
                               : nullptr;
            device.UploadTexture3D(TextureID(fields[0]), data, fields[1], fields[2], fields[3], fields[4],
                                   static_cast<GraphicsFormat>(fields[5]), fields[6], static_cast<uint32_t>(fields[7]));
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_UploadTexture2DArray:
        case kGfxCmd_UploadTextureCubeArray:
        {
            const GfxArrayUploadBlock block = ReadAligned<GfxArrayUploadBlock>(stream);
            const bool cube = id == kGfxCmd_UploadTextureCubeArray;
            // The two commands share one block. The cube form has one value less in front of the
            // count, so count, format and flags each lie one place earlier than in the 2D form.
            const int32_t count = cube ? block.values[1] : block.values[2];
            const uint32_t flags = static_cast<uint32_t>(cube ? block.values[4] : block.values[5]);
            // The writer's size: no block without elements (or past what memory holds).
            const int64_t elements = count <= 0 || (cube && count > INT32_MAX / 6) ? 0 : static_cast<int64_t>(count) * (cube ? 6 : 1);
            // The product is tested by division, as the multiplication itself could wrap. If it
            // does not fit, or the block is marked as having no data, the size is 0 and nothing is
            // read.
            const bool fits = elements == 0 || block.elementSize <= SIZE_MAX / static_cast<uint64_t>(elements);
            const size_t size = fits && block.noData == 0 ? static_cast<size_t>(block.elementSize * static_cast<uint64_t>(elements)) : 0;
            const uint8_t* data =
                size != 0 ? static_cast<const uint8_t*>(ReadBufferData(stream, size, false)) : nullptr;
            const size_t elementSize = static_cast<size_t>(block.elementSize);
            if (cube)
                device.UploadTextureCubeArray(TextureID(block.texture), data, elementSize, block.values[0], block.values[1],
                                              static_cast<GraphicsFormat>(block.values[2]), block.values[3], flags);
            else
                device.UploadTexture2DArray(TextureID(block.texture), data, elementSize, block.values[0], block.values[1],
                                            block.values[2], static_cast<GraphicsFormat>(block.values[3]),
                                            block.values[4], flags);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_CreateSparseTexture:
        {
            const GfxSparseTextureBlock block = ReadAligned<GfxSparseTextureBlock>(stream);
            device.CreateSparseTexture(TextureID(block.texture), block.width, block.height,
                                       static_cast<GraphicsFormat>(block.format), block.mipCount, &block.tileSize[0],
                                       &block.tileSize[1]);
            // The client is let go after the backend call has returned, so it can rely on the
            // texture having been set up.
            Acknowledge(stream);
            return true;
        }
        case kGfxCmd_UploadSparseTextureTile:
        {
            int32_t fields[6];
            for (int32_t& field : fields)
                field = ReadI32(stream);
            const uint8_t* data =
                fields[4] > 0 ? static_cast<const uint8_t*>(ReadBufferData(stream, static_cast<size_t>(fields[4]), false))
                              : nullptr;
            device.UploadSparseTextureTile(TextureID(fields[0]), fields[1], fields[2], fields[3], data, fields[4],
                                           fields[5]);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_CopyTextureRegionToTexture:
        {
            // The words are read in the order of the call's arguments, with the source texture in
            // v[0] and the second texture in v[7].
            int32_t v[12];
            for (int32_t& value : v)
                value = ReadI32(stream);
            device.CopyTextureRegionToTexture(TextureID(v[0]), v[1], v[2], v[3], v[4], v[5], v[6], TextureID(v[7]),
                                              v[8], v[9], v[10], v[11]);
            return true;
        }
        case kGfxCmd_CopyTextureRegion:
        {
            int32_t v[6];
            for (int32_t& value : v)
                value = ReadI32(stream);
            device.CopyTextureRegion(TextureID(v[0]), v[1], v[2], TextureID(v[3]), v[4], v[5]);
            return true;
        }
        case kGfxCmd_RegisterNativeTexture:
        {
            const GfxNativeTextureBlock block = ReadAligned<GfxNativeTextureBlock>(stream);
            device.RegisterNativeTexture(TextureID(block.texture), static_cast<intptr_t>(block.nativeTexture),
                                         static_cast<TextureDimension>(block.dimension));
            return true;
        }
        case kGfxCmd_UnregisterNativeTexture: device.UnregisterNativeTexture(TextureID(ReadI32(stream))); return true;
        case kGfxCmd_DeleteTexture: device.DeleteTexture(TextureID(ReadI32(stream))); return true;
        case kGfxCmd_GenerateMips: device.GenerateMips(TextureID(ReadI32(stream))); return true;
        case kGfxCmd_CopyTexture:
        {
            const TextureID source(ReadI32(stream));
            device.CopyTexture(source, TextureID(ReadI32(stream)));
            return true;
        }
        case kGfxCmd_SetTextureName:
        {
            const TextureID texture(ReadI32(stream));
            const uint32_t length = ReadU32(stream);
            const char* name = length != 0 ? static_cast<const char*>(ReadBufferData(stream, length, false)) : nullptr;
            // The length includes the terminating zero: "Sky" comes as 4 bytes with the zero at
            // index 3. Without a zero at the end the backend would read past the block, so it gets
            // null instead. The other naming commands use the same test.
            device.SetTextureName(texture, name != nullptr && name[length - 1] == '\0' ? name : nullptr);
            return true;
        }
        case kGfxCmd_SetBufferName:
        {
            GfxBuffer* buffer = ReadPtr<GfxBuffer>(stream);
            const uint32_t length = ReadU32(stream);
            const char* name = length != 0 ? static_cast<const char*>(ReadBufferData(stream, length, false)) : nullptr;
            device.SetBufferName(BackendBuffer(buffer), name != nullptr && name[length - 1] == '\0' ? name : nullptr);
            return true;
        }
        case kGfxCmd_SetRenderSurfaceName:
        case kGfxCmd_SetGpuProgramName:
        case kGfxCmd_SetComputeProgramName:
        {
            // Three kinds of object share this payload, and the id says what the pointer is.
            // Surfaces and compute programs are translated to the backend's object, while a GPU
            // program pointer is passed on as it is.
            void* object = ReadPtr<void>(stream);
            const uint32_t length = ReadU32(stream);
            const char* text = length != 0 ? static_cast<const char*>(ReadBufferData(stream, length, false)) : nullptr;
            const char* name = text != nullptr && text[length - 1] == '\0' ? text : nullptr;
            if (id == kGfxCmd_SetRenderSurfaceName)
                device.SetRenderSurfaceName(BackendSurface(static_cast<RenderSurfaceBase*>(object)), name);
            else if (id == kGfxCmd_SetGpuProgramName)
                device.SetGpuProgramName(static_cast<GpuProgram*>(object), name);
            else
                device.SetComputeProgramName(BackendComputeProgram(static_cast<ComputeProgramHandle>(object)), name);
            return true;
        }
        default: return false;
    }
}

// Frames, fences, ownership, read-back, statistics and the loop's own ids.
bool GfxDeviceWorker::ExecuteFrameCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device, bool& endsLoop)
{
    switch (id)
    {
        case kGfxCmd_BeginFrame: device.BeginFrame(); return true;
        case kGfxCmd_EndFrame: device.EndFrame(); return true;
        case kGfxCmd_PresentFrame:
        {
            const bool signal = ReadBool(stream);
            const int32_t target = ReadI32(stream);
            const uint32_t count = ReadU32(stream);
            // -1 stands for the plain present; other values name the target to present to.
            if (target == -1)
                device.PresentFrame();
            else
                device.PresentFrameTo(target);
            if (signal)
                m_PresentDone.Signal(1);
            // The number comes from the client and is stored, not counted up here. It is published
            // after the present call has returned, so a reader of it knows that frame has been
            // handed over.
            m_PresentedCount.store(count, std::memory_order_release);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_HandleInvalidState:
        {
            uint8_t* answer = ReadPtr<uint8_t>(stream);
            const bool recovered = device.HandleInvalidState();
            // The client may pass null when it does not want the answer. Otherwise the byte is
            // written before the acknowledge, since the client reads it on waking and may then
            // drop the memory.
            if (answer != nullptr)
                *answer = recovered ? 1 : 0;
            Acknowledge(stream);
            return true;
        }
        case kGfxCmd_FlushCommands:
            device.FlushCommands();
            stream.ReadReleaseData();
            return true;
        // In contrast to a flush, this one acknowledges: the client waits until the backend's
        // finish call has returned.
        case kGfxCmd_FinishRendering:
            device.FinishRendering();
            stream.ReadReleaseData();
            Acknowledge(stream);
            return true;
        case kGfxCmd_InsertCPUFence:
            // The worker is the one that writes this count, so its own load can be relaxed. The
            // store comes before the signal, so a client that wakes sees the new number.
            m_FenceCount.store(NextWorkerFence(m_FenceCount.load(std::memory_order_relaxed)), std::memory_order_release);
            m_FenceSemaphore.Signal(1);
            return true;
        case kGfxCmd_AcquireThreadOwnership:
            // The client takes the context: this thread lets go of it first.
            device.ReleaseThreadOwnership();
            // With the flag down, GPU program requests stay in the queue until the context is
            // back. The acknowledge comes last because the client may take the context as soon as
            // it wakes.
            m_OwnsDevice.store(false, std::memory_order_release);
            Acknowledge(stream);
            return true;
        case kGfxCmd_ReleaseThreadOwnership:
            // Mirror of the command above: the client has let go of the context before sending
            // this. Requests that piled up in the meantime are served before the client is
            // answered.
            device.AcquireThreadOwnership();
            SetRealGfxDeviceThread(CurrentThreadID());
            m_OwnsDevice.store(true, std::memory_order_release);
            ServeGpuProgramRequests();
            Acknowledge(stream);
            return true;
        case kGfxCmd_BeginDynamicVBOFrame: device.BeginDynamicVBOFrame(ReadU32(stream)); return true;
        case kGfxCmd_DynamicVBOReleaseChunk:
        {
            struct ReleaseHeader
            {
                uint32_t vertexStride, indexStride, vertexCount, indexCount;
                int32_t topology;
                uint32_t padding;
                DynamicVBOChunkHandle handle;
            };
            // Copied, because GetChunk fills in the handle and because the streaming reads below
            // give back the space the header lies in.
            ReleaseHeader header = ReadAligned<ReleaseHeader>(stream);
            DynamicVBO& vbo = device.GetDynamicVBO();
            const bool granted = device.IsValidState() &&
                                 vbo.GetChunk(header.vertexStride, header.vertexCount, header.indexStride,
                                              header.indexCount, header.topology, header.handle);
            // When the device is not valid or has no chunk to give, the vertex and index bytes are
            // still read, with null as destination. Skipping the reads would leave them in the
            // stream to be taken for commands.
            if (!granted)
                header.handle.vertices = header.handle.indices = nullptr;
            // 100 vertices of 32 bytes make 3200 bytes, multiplied in size_t. The index block
            // follows if the index count is not zero.
            stream.ReadStreamingData(header.handle.vertices,
                                     static_cast<size_t>(header.vertexCount) * header.vertexStride, 4, 4096);
            if (header.indexCount != 0)
                stream.ReadStreamingData(header.handle.indices,
                                         static_cast<size_t>(header.indexCount) * header.indexStride, 4, 4096);
            // Handed back just when GetChunk granted it, after both blocks have arrived.
            if (granted)
                vbo.ReleaseChunk(header.handle, header.vertexCount, header.indexCount);
            return true;
        }
        case kGfxCmd_DynamicVBODrawChunk:
        {
            struct DrawHeader
            {
                uint32_t shaderChannels, formatChannels;
                VertexDeclaration* declaration;
                DynamicVBOChunkHandle handle;
                int32_t rangeCount;
                uint32_t padding;
            };
            const DrawHeader& header = ReadAligned<DrawHeader>(stream);
            const int count = header.rangeCount > 0 ? header.rangeCount : 0;
            // Read before the device is checked, so that a skipped draw still consumes its ranges.
            const void* ranges = ReadArray(stream, sizeof(DynamicVBODrawRange) * static_cast<size_t>(count), 4);
            if (device.IsValidState())
                device.GetDynamicVBO().DrawChunk(header.handle, header.shaderChannels, header.formatChannels,
                                                 BackendDeclaration(device, header.declaration),
                                                 static_cast<const DynamicVBODrawRange*>(ranges), count);
            return true;
        }
        case kGfxCmd_ReadPixels:
        {
            // Both pointers lead to the client's memory. The client waits for the acknowledge, so
            // the pixels and the result must be written before it.
            struct ReadBlock
            {
                int32_t x, y, width, height;
                uint8_t* destination;
                uint8_t* result;
            };
            const ReadBlock block = ReadAligned<ReadBlock>(stream);
            const bool read = device.ReadPixels(block.x, block.y, block.width, block.height, block.destination);
            *block.result = read ? 1 : 0;
            Acknowledge(stream);
            return true;
        }
        case kGfxCmd_ReadbackImage:
        {
            // Like the pixel read, this writes into the client's image and result byte and then
            // acknowledges.
            struct ReadbackBlock
            {
                ImageReference* image;
                int32_t values[6];
                uint8_t* result;
            };
            const ReadbackBlock block = ReadAligned<ReadbackBlock>(stream);
            const bool read = device.ReadbackImage(*block.image, block.values[0], block.values[1], block.values[2],
                                                   block.values[3], block.values[4], block.values[5]);
            *block.result = read ? 1 : 0;
            Acknowledge(stream);
            return true;
        }
        case kGfxCmd_GrabIntoRenderTexture:
        {
            struct GrabBlock
            {
                RenderSurfaceBase* color;
                RenderSurfaceBase* depth;
                int32_t x, y, width, height;
            };
            const GrabBlock block = ReadAligned<GrabBlock>(stream);
            device.GrabIntoRenderTexture(BackendSurface(block.color), BackendSurface(block.depth), block.x, block.y,
                                         block.width, block.height);
            return true;
        }
        case kGfxCmd_UpdateBackBuffer:
        {
            const GfxBackBufferBlock block = ReadAligned<GfxBackBufferBlock>(stream);
            device.UpdateBackBuffer(block.description);
            // The backend may have new surface objects after the update. The client keeps its two
            // records, which are pointed to the current ones here, so later commands that name
            // them reach the new back buffer.
            AsClientSurface(block.color)->backend = device.GetBackBufferColorSurface();
            AsClientSurface(block.depth)->backend = device.GetBackBufferDepthSurface();
            Acknowledge(stream);
            return true;
        }
        case kGfxCmd_SetActiveDisplay:
        {
            const int32_t display = ReadI32(stream);
            const GfxBackBufferRecordsBlock block = ReadAligned<GfxBackBufferRecordsBlock>(stream);
            // The display has to be switched before the surfaces are asked for, as they are then
            // those of the new display. No acknowledge is sent: later commands in the stream
            // already find the records changed.
            device.SetActiveDisplay(display);
            AsClientSurface(block.color)->backend = device.GetBackBufferColorSurface();
            AsClientSurface(block.depth)->backend = device.GetBackBufferDepthSurface();
            return true;
        }
        case kGfxCmd_ResetFrameStats: device.ResetFrameStats(); return true;
        case kGfxCmd_BeginFrameStats:
            // Starts the idle total at zero together with the timing, so that EndFrameStats
            // subtracts just the waits of the same span.
            GetWorkerRingWaitTime().totalTicks = 0;
            device.GetFrameStats().BeginTiming();
            return true;
        case kGfxCmd_EndFrameStats:
        {
            // The rendering thread's time, less its idle waits for commands.
            GfxDeviceStats& stats = device.GetFrameStats();
            stats.EndTiming();
            // If the timing comes to 0.016 seconds and the worker waited 0.006 seconds for
            // commands, 0.010 remain as real work.
            stats.accumulatedTime = static_cast<float>(stats.accumulatedTime - GetWorkerRingWaitTime().GetSeconds());
            return true;
        }
        case kGfxCmd_SaveFrameStats: device.SaveFrameStats(); return true;
        case kGfxCmd_RestoreFrameStats: device.RestoreFrameStats(); return true;
        case kGfxCmd_SynchronizeFrameStats:
        {
            // Guards the snapshot against CopyStatisticsSnapshot on another thread. The device's
            // own statistics need no lock, since they are read here on the rendering thread.
            Mutex::AutoLock lock(m_StatsMutex);
            m_StatsSnapshot = device.GetFrameStats();
            return true;
        }
        case kGfxCmd_ImmediateVertex:
        case kGfxCmd_ImmediateNormal:
        case kGfxCmd_ImmediateTexCoordAll:
        {
            const float x = ReadF32(stream);
            const float y = ReadF32(stream);
            const float z = ReadF32(stream);
            if (id == kGfxCmd_ImmediateVertex)
                device.ImmediateVertex(x, y, z);
            else if (id == kGfxCmd_ImmediateNormal)
                device.ImmediateNormal(x, y, z);
            else
                device.ImmediateTexCoordAll(x, y, z);
            return true;
        }
        case kGfxCmd_ImmediateColor:
        {
            float c[4];
            for (float& v : c)
                v = ReadF32(stream);
            device.ImmediateColor(c[0], c[1], c[2], c[3]);
            return true;
        }
        case kGfxCmd_ImmediateTexCoord:
        {
            const int unit = ReadI32(stream);
            float t[3];
            for (float& v : t)
                v = ReadF32(stream);
            device.ImmediateTexCoord(unit, t[0], t[1], t[2]);
            return true;
        }
        case kGfxCmd_ImmediateBegin:
        {
            const int type = ReadI32(stream);
            device.ImmediateBegin(type, ReadU32(stream));
            return true;
        }
        case kGfxCmd_ImmediateEnd: device.ImmediateEnd(); return true;
        case kGfxCmd_SetGlobalDepthBias:
        {
            const float bias = ReadF32(stream);
            device.SetGlobalDepthBias(bias, ReadF32(stream));
            return true;
        }
        // Has no payload: the request is in the queue and this command just makes the worker look
        // there. If a wait hook has served it already, the queue is empty and nothing happens.
        case kGfxCmd_CreateGpuProgram: RunGpuProgramRequests(); return true;
        case kGfxCmd_CallDisplayList:
        {
            ThreadedDisplayList* list = ReadPtr<ThreadedDisplayList>(stream);
            if (list == nullptr)
                return true;
            // The values for this call follow the list pointer in the calling stream. They must be
            // applied before the replay, and reading them also brings the stream to its next
            // command.
            list->ApplyPatchValues(stream);
            ExecuteDisplayList(*list);
            // A call replayed from another list is that list's to release.
            if (&stream == m_Stream)
                list->Release();
            return true;
        }
        case kGfxCmd_NestedStream:
        {
            ThreadedStreamBuffer* nested = ReadPtr<ThreadedStreamBuffer>(stream);
            // Runs the other stream until one of its commands reports the end. That result is used
            // up here, so the outer loop goes on. An unknown id also ends it, since the nested
            // stream is not the ring.
            if (nested != nullptr)
                while (!ExecuteCommand(*nested))
                {
                }
            return true;
        }
        case kGfxCmd_Quit:
            stream.ReadReleaseData();
            // Last chance for requests that are still queued, while this thread holds the context;
            // their owners would otherwise wait for a worker that has gone.
            ServeGpuProgramRequests();
            // The client wakes before RunThread has given up the context, which is why the
            // destructor joins the thread before it takes the device over.
            Acknowledge(stream);
            endsLoop = true;
            return true;
        // Ends the innermost loop, such as a list's replay, without an acknowledge, because no
        // client waits for the end of a list.
        case kGfxCmd_EndOfList:
            stream.ReadReleaseData();
            endsLoop = true;
            return true;
        default: return false;
    }
}
