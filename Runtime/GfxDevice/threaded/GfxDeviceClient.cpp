/*
 * Stands in for a real graphics device and passes calls on in one of two ways. With m_Recording
 * set, a call becomes a command word plus arguments in m_CurrentStream, which is either the ring
 * the worker reads or the growable stream of a display list. Otherwise it goes straight to
 * m_Backend, with client objects replaced by their backend ones. Objects made here are proxies,
 * returned at once and named in commands by pointer. Calls that need an answer wait for the
 * worker's acknowledge. Thread ownership switches a threaded client to direct calls until it is
 * released.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuFence.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

using namespace GfxStream;

#define CLIENT_ERROR(message) LogMessage((message), 0, __FILE__, __LINE__, kLogModeError, 0, 0, nullptr)

namespace
{
// Installed on the ring as its writer's wait hook. EndFrameStats takes the time summed here off
// the main thread's frame time.
void MainThreadWaitHook(bool waiting) { GetMainThreadRingWaitTime().Track(waiting); }

// Turns a description into an ordered map key of 32-bit words. N rounds up, so a 10-byte
// description takes (10 + 3) / 4 = 3 words, and the zeroed array fills the two spare bytes. Raw
// bytes are compared, padding included: a description with other padding bytes gets a key of its
// own.
template<class Description, size_t N = (sizeof(Description) + 3) / 4>
std::array<uint32_t, N> MakeStateKey(const Description& description)
{
    uint32_t words[N] = {};
    std::memcpy(words, &description, sizeof(Description));
    std::array<uint32_t, N> key;
    // The last word is the most significant.
    for (size_t i = 0; i < N; ++i)
        key[i] = words[N - 1 - i];
    // Words {1, 2, 3} come out as {3, 2, 1}. std::array compares from the front, so the
    // description's last word decides the order first.
    return key;
}

// Builds a client surface in raw aligned memory, so it must be ended by FreeClientSurface with the
// same label and not by a plain delete: render surfaces use kMemGfxThread, back-buffer records and
// wrappers kMemGfxDevice. It starts without a backend surface; the caller or a queued command
// supplies one.
ClientSurface* NewClientSurface(bool isColor, MemLabelId label)
{
    void* memory = VELMO_MALLOC_ALIGNED(label, sizeof(ClientSurface), 16);
    std::memset(memory, 0, sizeof(ClientSurface));
    ClientSurface* surface = new (memory) ClientSurface;
    surface->samples = 1;
    surface->loadAction = 2;
    surface->isColor = isColor ? 1 : 0;
    surface->backend = nullptr;
    surface->carried = 0;
    surface->trackingState = 0;
    surface->createFailed.store(0, std::memory_order_relaxed);
    return surface;
}

void FreeClientSurface(RenderSurfaceBase* surface, MemLabelId label)
{
    if (surface == nullptr)
        return;
    AsClientSurface(surface)->~ClientSurface();
    VELMO_FREE(label, surface);
}

// The description of a client surface over the backend's (both share the
// common head; the backend pointer stays).
void CopyDescriptionToBackend(const RenderSurfaceBase* client, RenderSurfaceBase* backend)
{
    if (client == nullptr || backend == nullptr)
        return;
    // The copy would overwrite this pointer with the client's, so the backend's own is kept across
    // it.
    int32_t* shared = backend->sharedRefCount;
    std::memcpy(static_cast<void*>(backend), client, sizeof(RenderSurfaceBase));
    backend->sharedRefCount = shared;
}

// Null is accepted because the active target slots may be empty. In this code clears set 1, draws
// set 2, and unbinding turns a nonzero state into 3; discards and resets go back to 0.
void SetTracking(RenderSurfaceBase* surface, uint32_t state)
{
    if (surface != nullptr)
        AsClientSurface(surface)->trackingState = state;
}
} // namespace

// The acquire load pairs with the release store made when a platform creation fails, so the
// question may be asked on another thread than the one that ran the creation. False can also mean
// that the creation is still queued.
bool ClientSurfaceCreateFailed(const RenderSurfaceBase* surface)
{
    return surface != nullptr &&
           static_cast<const ClientSurface*>(surface)->createFailed.load(std::memory_order_acquire) != 0;
}

// ---- Creation

GfxDeviceClient::GfxDeviceClient(MemLabelId label, bool threaded, size_t ringSize)
    : GfxDevice(label), m_Backend(nullptr), m_Worker(nullptr), m_HasStream(threaded), m_Recording(threaded),
      m_CurrentStream(nullptr), m_CurrentContext(&m_Contexts[0]), m_RecordingDepth(0), m_SRGBWrite(false),
      m_Wireframe(false), m_Viewport(), m_Scissor(), m_ScissorState(-1), m_BackBufferRecords{nullptr, nullptr},
      m_ActiveColor{}, m_ActiveDepth(nullptr), m_ActiveColorCount(1), m_PresentPending(false), m_PresentCount(0),
      m_OwnershipDepth(0), m_CPUFence(0), m_PresentValue(0), m_Declarations(nullptr), m_DrivingThread(CurrentThreadID())
{
    // The order matters: the worker is given the ring, so the streams come first. No backend is
    // known yet, so the back-buffer records begin with null backend pointers until SetRealDevice
    // refreshes them.
    CreateCommandStreams(ringSize);
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_BuiltinParams.matrices[kShaderMatProj].SetIdentity();
    m_BuiltinParams.matrices[kShaderMatView].SetIdentity();
    m_BuiltinParams.matrices[kShaderMatViewProj].SetIdentity();
    m_BuiltinParams.dirty = 1;
    m_Worker = GfxDeviceWorker::Create(m_HasStream ? m_Contexts[0].stream : nullptr);
    CreateBackBufferRecords();
    m_Declarations = ThreadedVertexDeclarationCache::Acquire();
}

// Context 0 holds the ring to the worker, made only for a threaded client. Context 1 holds the
// growable stream for display lists, made in both modes since lists can be recorded without a
// worker. In pass-through m_CurrentStream is therefore null unless a list is being recorded.
void GfxDeviceClient::CreateCommandStreams(size_t ringSize)
{
    if (m_HasStream)
    {
        m_Contexts[0].stream = VELMO_NEW(ThreadedStreamBuffer, kMemGfxThread, ThreadedStreamBuffer::kModeThreaded,
                                                                              ringSize, m_MemLabel);
    }
    m_Contexts[1].stream = VELMO_NEW(ThreadedStreamBuffer, kMemGfxThread, ThreadedStreamBuffer::kModeGrowable, 0,
                                                                          m_MemLabel);
    m_CurrentStream = m_Contexts[0].stream;
    if (m_Contexts[0].stream != nullptr)
        m_Contexts[0].stream->SetWriterWaitHook(&MainThreadWaitHook);
}

// Record 0 stands for the colour back buffer, record 1 for depth. They live as long as the client,
// so pointers to them stay usable as render targets while the backend surfaces behind them change.
void GfxDeviceClient::CreateBackBufferRecords()
{
    for (int i = 0; i < 2; ++i)
    {
        m_BackBufferRecords[i] = NewClientSurface(i == 0, kMemGfxDevice);
        m_BackBufferRecords[i]->isBackBuffer = 1;
    }
    RefreshBackBufferRecords();
}

void GfxDeviceClient::RefreshBackBufferRecords()
{
    m_BackBufferRecords[0]->backend = m_Backend != nullptr ? m_Backend->GetBackBufferColorSurface() : nullptr;
    m_BackBufferRecords[1]->backend = m_Backend != nullptr ? m_Backend->GetBackBufferDepthSurface() : nullptr;
}

// Connects the client to its backend, or disconnects it with null, in which case the mirrored
// values fall back to the null renderer, one buffered frame and sync value 0. The worker gets the
// device by a plain call and not by a command, so CreateGfxDeviceClientWithBackend does this
// before the worker thread starts.
void GfxDeviceClient::SetRealDevice(GfxDevice* backend)
{
    // Proxies name the old backend's buffers.
    if (m_DefaultBuffersAreProxies)
        DestroyClientDefaultBuffers();
    m_Backend = backend;
    if (backend != nullptr)
    {
        m_Renderer = backend->GetRenderer();
        m_MaxBufferedFrames = backend->GetMaxBufferedFrames();
        m_BackendOption = backend->GetBackendOption();
        m_PresentValue = backend->GetPresentSyncValue();
    }
    else
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        m_PresentValue = 0;
    }
    m_Worker->SetDevice(backend);
    RefreshBackBufferRecords();
    if (backend != nullptr)
        CreateDefaultBufferProxies();
}

// When disableDefaultVertexBuffers is set, the backend's own default buffers are wrapped in
// proxies. A proxy borrows the real buffer: DestroyClientDefaultBuffers deletes just the proxy and
// leaves the backend's buffer alone. A kind for which the backend returns null stays empty.
void GfxDeviceClient::CreateDefaultBufferProxies()
{
    if (!GetGraphicsCaps()->disableDefaultVertexBuffers)
        return;
    // With the flag still false this clears buffers the client made itself. The flag is raised
    // only after the proxies are in place, since it selects how the buffers are torn down.
    DestroyClientDefaultBuffers();
    for (int kind = 0; kind < 2; ++kind)
    {
        GfxBuffer* real = m_Backend->GetDefaultVertexBuffer(kind, 1, nullptr);
        if (real == nullptr)
            continue;
        ThreadedBuffer* proxy = VELMO_NEW(ThreadedBuffer, kMemGfxThread, real->GetDesc());
        proxy->backend = real;
        m_DefaultVertexBuffers[kind] = proxy;
    }
    m_DefaultBuffersAreProxies = true;
}

void GfxDeviceClient::DestroyClientDefaultBuffers()
{
    if (!m_DefaultBuffersAreProxies)
        return DestroyDefaultBuffers();
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            VELMO_DELETE(static_cast<ThreadedBuffer*>(buffer), kMemGfxThread);
        buffer = nullptr;
    }
    m_DefaultBuffersAreProxies = false;
}

GfxDeviceClient::~GfxDeviceClient()
{
    // The dynamic VBO was given a reference to this client, so it goes while the streams, the
    // worker and the backend are all still in place.
    if (m_DynamicVBO != nullptr)
    {
        VELMO_DELETE(m_DynamicVBO, m_MemLabel);
        m_DynamicVBO = nullptr;
    }
    // The default vertex buffers this client made on demand, deleted ahead
    // of the quit so that the worker frees their backend buffers too.
    if (m_Backend != nullptr)
        DestroyClientDefaultBuffers();
    // The quit command: the worker has executed everything before it when
    // the acknowledge arrives.
    if (m_HasStream && m_Backend != nullptr && m_Worker->HasThread())
    {
        // The quit must go down the ring even if a list was being recorded, and WaitForAcknowledge
        // waits only when the ring is the current stream.
        m_CurrentStream = m_Contexts[0].stream;
        WriteU32(*m_CurrentStream, kGfxCmd_Quit);
        SubmitCommands();
        WaitForAcknowledge();
    }
    // After the quit: commands still queued name these declarations.
    if (m_Declarations != nullptr)
    {
        m_Declarations->PublishPendingDeclarations();
        m_Declarations->Release();
        m_Declarations = nullptr;
    }
    // The worker was built on the ring, so it goes before the streams. The state records come
    // later still, because queued commands named them by pointer.
    VELMO_DELETE(m_Worker, kMemGfxDevice);
    m_Worker = nullptr;
    for (DisplayListContext& context : m_Contexts)
    {
        VELMO_DELETE(context.stream, kMemGfxThread);
        context.stream = nullptr;
    }
    // Only the client records are freed here; the backend states they point to are not touched.
    for (auto& entry : m_BlendStates)
        VELMO_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_DepthStates)
        VELMO_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_StencilStates)
        VELMO_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_RasterStates)
        VELMO_DELETE(entry.second, kMemGfxThread);
    FreeClientSurface(m_BackBufferRecords[0], kMemGfxDevice);
    FreeClientSurface(m_BackBufferRecords[1], kMemGfxDevice);
}

// The backend is attached before the thread starts, so the worker has its device from the first
// command on. Ownership is then taken so that OnDeviceCreated can run on this thread with the
// worker out of the way; without a stream both ownership calls return at once.
GfxDeviceClient* CreateGfxDeviceClientWithBackend(GfxDevice* backend, bool threaded)
{
    GfxDeviceClient* client = VELMO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, threaded);
    client->SetRealDevice(backend);
    SetRealGfxDevice(backend);
    if (threaded && backend != nullptr)
        client->GetWorker()->StartThread();
    client->AcquireThreadOwnership();
    if (backend != nullptr && backend->IsThreadable())
        static_cast<GfxThreadableDevice*>(backend)->OnDeviceCreated(0);
    client->ReleaseThreadOwnership();
    return client;
}

// The factory that RegisterGfxDeviceClient installs. It returns null when no backend could be
// made, and no client is created then.
GfxDevice* CreateGfxDeviceClient(int renderer, int flags, bool threaded)
{
    ConsolePrint("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDevice* backend = CreateRealGfxDevice(renderer);
    if (backend == nullptr)
        return nullptr;
    return CreateGfxDeviceClientWithBackend(backend, threaded);
}

void RegisterGfxDeviceClient() { RegisterGfxClientDeviceFactory(&CreateGfxDeviceClient); }

// ---- Writing

void GfxDeviceClient::WriteCommand(uint32_t id) { WriteU32(*m_CurrentStream, id); }

// Makes everything written so far readable by the worker. Commands that do not submit are
// delivered with the next one that does. Null is tolerated because pass-through has no current
// stream.
void GfxDeviceClient::SubmitCommands()
{
    if (m_CurrentStream != nullptr)
        m_CurrentStream->WriteSubmitData();
}

// Writes the payload of a command in one of three forms: the bare pointer, pieces, or one copied
// array. The stream itself does not say which, so the reader has to decide from the same flag and
// size. By pointer, the bytes must stay valid until the worker has run the command.
void GfxDeviceClient::WriteBufferData(const void* data, size_t size, bool byPointer)
{
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    if (byPointer)
    {
        WritePtr(stream, data);
        SubmitCommands();
        return;
    }
    if (stream.GetMode() == ThreadedStreamBuffer::kModeThreaded && size > stream.GetMaxChunkSize())
    {
        // Larger than half the ring: pieces the worker drains while later
        // ones are written, so any size passes.
        stream.WriteStreamingData(data, size, 4, 4096);
        return;
    }
    // The header is submitted before the block is reserved, so the worker can already move past it
    // and free ring space the block may need.
    SubmitCommands();
    WriteArray(stream, data, size, 4);
    SubmitCommands();
}

// For payloads that lie inline behind their arguments without a submit of their own. Past the
// ring's chunk limit it falls back to WriteBufferData, which does submit; the growable stream
// takes any size in place.
void GfxDeviceClient::WriteInlineData(const void* data, size_t size)
{
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    if (stream.GetMode() == ThreadedStreamBuffer::kModeThreaded && size > stream.GetMaxChunkSize())
        return WriteBufferData(data, size, false);
    WriteArray(stream, data, size, 4);
}

// Waits for one acknowledge from the worker. It does nothing without a worker thread, nor while a
// display list is current, since the command then sits in the list and has not been sent. A caller
// whose command points at its own stack must therefore see that the ring is current, as
// CreateSparseTexture does.
void GfxDeviceClient::WaitForAcknowledge()
{
    if (m_Worker->HasThread() && m_CurrentStream == m_Contexts[0].stream)
        m_Worker->GetAcknowledgeSemaphore().WaitForSignal();
}

bool GfxDeviceClient::StatisticsActive() const { return m_FrameStats.timingActive != 0; }

// ---- Display lists

void GfxDeviceClient::MarkRunOnce() { m_CurrentContext->oneShot = true; }

// Makes the context ready for the next list: the write position goes back, flags, stage states and
// patches are cleared, and the references to lists called from the recording are released. Both
// the begin and the end of a recording call it, so a recording does not see leftovers of the one
// before.
void DisplayListContext::Reset()
{
    if (stream != nullptr)
        stream->ResetWrite();
    oneShot = false;
    stagesSet = false;
    std::fill(std::begin(activeStages), std::end(activeStages), 0);
    stencilRefDefault = 0;
    for (int c = 0; c < kPatchClassCount; ++c)
    {
        patches.records[c].clear();
        patches.totals[c] = 0;
    }
    for (ThreadedDisplayList* called : calledLists)
        called->Release();
    calledLists.clear();
}

// Redirects later calls into the growable stream by switching context, stream and m_Recording
// together. m_Recording is set in pass-through and under thread ownership too, so calls are
// captured there instead of reaching the backend.
bool GfxDeviceClient::BeginRecordingDisplayList()
{
    if (m_RecordingDepth != 0)
    {
        // There is one recording context: a list inside a list has nowhere
        // to go.
        CLIENT_ERROR("BeginRecordingDisplayList: a display list is already being recorded");
        return false;
    }
    m_RecordingDepth = 1;
    m_RecordingDisplayList = 1;
    DisplayListContext& context = m_Contexts[1];
    context.Reset();
    // A stage query before the list's first shader change has to answer for the shaders already
    // bound, so the stage states are carried over.
    std::memcpy(context.activeStages, m_Contexts[0].activeStages, sizeof(context.activeStages));
    m_CurrentContext = &context;
    m_CurrentStream = context.stream;
    m_Recording = true;
    return true;
}

// Closes the recording, builds a list from it and runs that list once. True hands the caller the
// list together with its reference. False with a null list is also the normal result for a
// recording marked to run once: its work has been issued, but there is nothing to replay.
bool GfxDeviceClient::EndRecordingDisplayList(ThreadedDisplayList*& list, const ShaderPropertySheet* properties)
{
    list = nullptr;
    if (m_RecordingDepth == 0)
    {
        CLIENT_ERROR("EndRecordingDisplayList: no display list is being recorded");
        return false;
    }
    DisplayListContext& context = m_Contexts[1];
    WriteU32(*context.stream, kGfxCmd_EndOfList);
    // Taken now because Reset clears the flag, while the decision falls after the list has been
    // called.
    const bool oneShot = context.oneShot;
    ThreadedDisplayList* recorded = VELMO_NEW(ThreadedDisplayList, kMemGfxDevice, kMemGfxDevice, *this);
    recorded->SetData(context.stream->GetBuffer(), context.stream->GetCurrentSize(), context.patches);
    recorded->SetStageState(context);
    recorded->HoldCalledLists(context.calledLists);
    context.Reset();
    m_RecordingDepth = 0;
    m_RecordingDisplayList = 0;
    // Back to what the client did before: a threaded client records again unless it holds thread
    // ownership, and a pass-through one calls the backend. With ownership depth 1 the result is
    // false, so the calls that follow go straight to the backend.
    m_Recording = m_HasStream && m_OwnershipDepth == 0;
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    // The recorded work happens now, in order with what came before.
    recorded->Call(properties);
    if (oneShot)
    {
        recorded->Release();
        return false;
    }
    list = recorded;
    return true;
}

// ---- Render state

void GfxDeviceClient::InvalidateState()
{
    // The client's mirrored matrices go back to identity together with the backend's state, so
    // both sides start again from the same point. The dirty mark makes the built-in matrices count
    // as changed.
    GfxDevice::InvalidateState();
    m_WorldMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_BuiltinParams.matrices[kShaderMatProj].SetIdentity();
    m_BuiltinParams.matrices[kShaderMatView].SetIdentity();
    m_BuiltinParams.matrices[kShaderMatViewProj].SetIdentity();
    m_BuiltinParams.dirty = 1;
    m_WorldViewDirty = 0;
    if (!m_Recording)
    {
        m_Backend->InvalidateState();
        return;
    }
    WriteCommand(kGfxCmd_InvalidateState);
}

int GfxDeviceClient::GetDeviceLevel() const { return m_Backend != nullptr ? m_Backend->GetDeviceLevel() : 0; }
int GfxDeviceClient::GetMaxAsyncCommandJobs() const { return m_Backend->GetMaxAsyncCommandJobs(); }
int GfxDeviceClient::GetMinAsyncCommandJobSize() const { return m_Backend->GetMinAsyncCommandJobSize(); }

// Shows the pattern of the mirrored setters: the client's copy changes at once, then the call is
// either made or written. Code on this side sees the new value while the worker may still be
// working with the old one.
void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
    if (!m_Recording)
        return m_Backend->SetMaxBufferedFrames(frames);
    WriteCommand(kGfxCmd_SetMaxBufferedFrames);
    WriteI32(*m_CurrentStream, frames);
}

// Bit 0 of the flags covers the colour targets, bits 1 and 2 (mask 6) the depth surface, so flags
// 5 mark the active colours and the depth surface. Tracking is kept only while statistics are
// active. The colour goes out as four separate floats, so the caller's array is free on return.
void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    if (StatisticsActive())
    {
        if (clearFlags & 1)
            for (int i = 0; i < m_ActiveColorCount && i < kMaxSupportedRenderTargets; ++i)
                SetTracking(m_ActiveColor[i], 1);
        if (clearFlags & 6)
            SetTracking(m_ActiveDepth, 1);
    }
    if (!m_Recording)
        return m_Backend->Clear(clearFlags, color, depth, stencil);
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_Clear);
    WriteU32(stream, clearFlags);
    for (int i = 0; i < 4; ++i)
        WriteF32(stream, color[i]);
    WriteF32(stream, depth);
    WriteU32(stream, stencil);
    SubmitCommands();
}

void GfxDeviceClient::SetInvertCulling(bool invert)
{
    // Nothing here compares with the old value: the state-changed mark is raised and the command
    // sent even when the setting stays the same.
    m_InvertCulling = invert ? 1 : 0;
    m_StateChanged = 1;
    if (!m_Recording)
        return m_Backend->SetInvertCulling(invert);
    WriteCommand(kGfxCmd_SetInvertCulling);
    WriteBool(*m_CurrentStream, invert);
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    m_StateChanged = 1;
    if (!m_Recording)
        return m_Backend->SetForceCullMode(cullMode);
    WriteCommand(kGfxCmd_SetForceCullMode);
    WriteI32(*m_CurrentStream, cullMode);
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    if (!m_Recording)
        return m_Backend->SetWireframe(wire);
    WriteCommand(kGfxCmd_SetWireframe);
    WriteBool(*m_CurrentStream, wire);
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_Recording)
        return m_Backend->SetSRGBWrite(enable);
    WriteCommand(kGfxCmd_SetSRGBWrite);
    WriteBool(*m_CurrentStream, enable);
}

void GfxDeviceClient::BlendBarrier()
{
    if (!m_Recording)
        return m_Backend->BlendBarrier();
    WriteCommand(kGfxCmd_BlendBarrier);
}

// Looks a description up by its bytes and makes a record on the first request, so equal
// descriptions share one record. lower_bound finds both the match and the insertion point, which
// emplace_hint then reuses. Records stay in the map until the client is destroyed, so pointers
// handed out or written into streams stay valid, and callers do not free them.
template<class Record, class Description>
Record* GfxDeviceClient::FindOrInsertState(std::map<StateKey<Description>, Record*>& map,
                                           const Description& description, bool& inserted)
{
    const StateKey<Description> key = MakeStateKey(description);
    auto found = map.lower_bound(key);
    inserted = found == map.end() || found->first != key;
    if (!inserted)
        return found->second;
    Record* record = VELMO_NEW(Record, kMemGfxThread);
    record->sourceState = description;
    map.emplace_hint(found, key, record);
    return record;
}

// A new record is returned before its backend state exists: only the record's address is queued,
// and the description travels inside it as sourceState. A known description returns early and
// queues nothing. The list is marked to run once because a replay would create the backend state
// again. The depth, stencil and raster versions work the same way.
DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    bool inserted = false;
    ThreadedBlendState* record = FindOrInsertState(m_BlendStates, state, inserted);
    if (!inserted)
        return record;
    if (!m_Recording)
    {
        record->backend = m_Backend->CreateBlendState(state);
        return record;
    }
    MarkRunOnce();
    WriteCommand(kGfxCmd_CreateBlendState);
    WritePtr(*m_CurrentStream, record);
    SubmitCommands();
    return record;
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    bool inserted = false;
    ThreadedDepthState* record = FindOrInsertState(m_DepthStates, state, inserted);
    if (!inserted)
        return record;
    if (!m_Recording)
    {
        record->backend = m_Backend->CreateDepthState(state);
        return record;
    }
    MarkRunOnce();
    WriteCommand(kGfxCmd_CreateDepthState);
    WritePtr(*m_CurrentStream, record);
    SubmitCommands();
    return record;
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    bool inserted = false;
    ThreadedStencilState* record = FindOrInsertState(m_StencilStates, state, inserted);
    if (!inserted)
        return record;
    if (!m_Recording)
    {
        record->backend = m_Backend->CreateStencilState(state);
        return record;
    }
    MarkRunOnce();
    WriteCommand(kGfxCmd_CreateStencilState);
    WritePtr(*m_CurrentStream, record);
    SubmitCommands();
    return record;
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    bool inserted = false;
    ThreadedRasterState* record = FindOrInsertState(m_RasterStates, state, inserted);
    if (!inserted)
        return record;
    if (!m_Recording)
    {
        record->backend = m_Backend->CreateRasterState(state);
        return record;
    }
    MarkRunOnce();
    WriteCommand(kGfxCmd_CreateRasterState);
    WritePtr(*m_CurrentStream, record);
    SubmitCommands();
    return record;
}

// While recording, the client record goes into the stream instead of its backend state, which may
// still be waiting for its queued creation. A direct call has to resolve the record here. Null is
// passed on as null in both forms.
void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (!m_Recording)
        return m_Backend->SetBlendState(state != nullptr ? static_cast<const ThreadedBlendState*>(state)->backend : nullptr);
    WriteCommand(kGfxCmd_SetBlendState);
    WritePtr(*m_CurrentStream, state);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (!m_Recording)
        return m_Backend->SetDepthState(state != nullptr ? static_cast<const ThreadedDepthState*>(state)->backend : nullptr);
    WriteCommand(kGfxCmd_SetDepthState);
    WritePtr(*m_CurrentStream, state);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (!m_Recording)
        return m_Backend->SetRasterState(state != nullptr ? static_cast<const ThreadedRasterState*>(state)->backend : nullptr);
    WriteCommand(kGfxCmd_SetRasterState);
    WritePtr(*m_CurrentStream, state);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (!m_Recording)
        return m_Backend->SetStencilState(
            state != nullptr ? static_cast<const ThreadedStencilState*>(state)->backend : nullptr, stencilRef);
    WriteCommand(kGfxCmd_SetStencilState);
    WritePtr(*m_CurrentStream, state);
    WriteI32(*m_CurrentStream, stencilRef);
}

// Writes no command: the value stays with the client and with the current context, so a list being
// recorded keeps its own default apart from the ring's.
void GfxDeviceClient::SetStencilRefDefault(int stencilRef)
{
    m_DefaultStencilRef = stencilRef;
    m_CurrentContext->stencilRefDefault = stencilRef;
}

// Takes over another device's render state but not its targets: the active slots are emptied and
// the count is 0 until targets are set on this device. Copying from itself returns early, before
// it could clear its own targets.
void GfxDeviceClient::CopyStateFrom(const GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDeviceRenderState state;
    other.CaptureRenderState(state);
    ApplyRenderState(state);
    std::fill(std::begin(m_ActiveColor), std::end(m_ActiveColor), nullptr);
    m_ActiveDepth = nullptr;
    m_ActiveColorCount = 0;
    m_SRGBWrite = const_cast<GfxDevice&>(other).GetSRGBWrite();
}

// ---- Transforms

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // The base class updates the client's own matrices first. The command then carries the matrix
    // by value, so the caller's object may change straight away.
    GfxDevice::SetWorldMatrix(matrix);
    if (!m_Recording)
        return m_Backend->SetWorldMatrix(matrix);
    WriteCommand(kGfxCmd_SetWorldMatrix);
    WriteValue(*m_CurrentStream, matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    if (!m_Recording)
        return m_Backend->SetViewMatrix(matrix);
    WriteCommand(kGfxCmd_SetViewMatrix);
    WriteValue(*m_CurrentStream, matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    if (!m_Recording)
        return m_Backend->SetProjectionMatrix(matrix);
    WriteCommand(kGfxCmd_SetProjectionMatrix);
    WriteValue(*m_CurrentStream, matrix);
}

// Client and worker each work from the matrices they already have, so the command carries no
// arguments; it must stay in order behind the view and projection commands it builds on.
void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    if (!m_Recording)
        return m_Backend->UpdateViewProjectionMatrix();
    WriteCommand(kGfxCmd_UpdateViewProjectionMatrix);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // The client's copy decides whether anything changes at all.
    if (enable == (m_InvertProjectionMatrix != 0))
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!m_Recording)
        return m_Backend->SetInvertProjectionMatrix(enable);
    WriteCommand(kGfxCmd_SetInvertProjectionMatrix);
    WriteBool(*m_CurrentStream, enable);
}

void GfxDeviceClient::SetNegativeScaleBackface(bool flip)
{
    if (!m_Recording)
        return m_Backend->SetNegativeScaleBackface(flip);
    WriteCommand(kGfxCmd_SetNegativeScaleBackface);
    WriteBool(*m_CurrentStream, flip);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (!m_Recording)
        return m_Backend->SetViewport(rect);
    WriteCommand(kGfxCmd_SetViewport);
    WriteValue(*m_CurrentStream, rect);
}

// The scissor state has three values: -1 from the constructor until the first call, then 1 for set
// and 0 for disabled. The rectangle is kept when the scissor is disabled.
void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorState = 1;
    if (!m_Recording)
        return m_Backend->SetScissorRect(rect);
    WriteCommand(kGfxCmd_SetScissorRect);
    WriteValue(*m_CurrentStream, rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    if (!m_Recording)
        return m_Backend->DisableScissor();
    WriteCommand(kGfxCmd_DisableScissor);
}

void GfxDeviceClient::SetStereoActiveEye(int eyeMask)
{
    if (eyeMask == GetStereoActiveEye())
        return;
    // The check above compares with the client's mirror, so the mirror has to be updated here, or
    // the next call with the same mask would be sent again.
    GfxDevice::SetStereoActiveEye(eyeMask);
    if (!m_Recording)
        return m_Backend->SetStereoActiveEye(eyeMask);
    WriteCommand(kGfxCmd_SetStereoActiveEye);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(eyeMask));
}

void GfxDeviceClient::UpdateStereoViewProjectionMatrix(int eye)
{
    // The client keeps the per-eye values; the worker's device uploads.
    GetSinglePassStereoSupport().UpdateStereoViewProjectionMatrix(eye, true);
    if (!m_Recording)
        return m_Backend->UpdateStereoViewProjectionMatrix(eye);
    WriteCommand(kGfxCmd_UpdateStereoViewProjectionMatrix);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(eye));
}

void GfxDeviceClient::SetStereoMatrix(int eye, int builtinMatrix, const Matrix4x4f& matrix)
{
    GfxDevice::SetStereoMatrix(eye, builtinMatrix, matrix);
    if (!m_Recording)
        return m_Backend->SetStereoMatrix(eye, builtinMatrix, matrix);
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_SetStereoMatrix);
    WriteU32(stream, static_cast<uint32_t>(eye));
    WriteU32(stream, static_cast<uint32_t>(builtinMatrix));
    WriteValue(stream, matrix);
}

void GfxDeviceClient::SetStereoVector(int eye, const Vector4f& viewport)
{
    GfxDevice::SetStereoVector(eye, viewport);
    if (!m_Recording)
        return m_Backend->SetStereoVector(eye, viewport);
    WriteCommand(kGfxCmd_SetStereoVector);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(eye));
    WriteValue(*m_CurrentStream, viewport);
}

void GfxDeviceClient::SetStereoVectorPair(const Vector4f& left, const Vector4f& right)
{
    if (!m_Recording)
        return m_Backend->SetStereoVectorPair(left, right);
    WriteCommand(kGfxCmd_SetStereoVectorPair);
    WriteValue(*m_CurrentStream, left);
    WriteValue(*m_CurrentStream, right);
}

void GfxDeviceClient::SaveStereoMatrices()
{
    if (!m_Recording)
        return m_Backend->SaveStereoMatrices();
    WriteCommand(kGfxCmd_SaveStereoMatrices);
}

void GfxDeviceClient::RestoreStereoMatrices()
{
    if (!m_Recording)
        return m_Backend->RestoreStereoMatrices();
    WriteCommand(kGfxCmd_RestoreStereoMatrices);
}

void GfxDeviceClient::LinkBackendEntries(uint32_t a, uint32_t b, uint32_t c, uintptr_t tag)
{
    if (!m_Recording)
        return m_Backend->LinkBackendEntries(a, b, c, tag);
    // The padding word is spelled out and set to 0: four 4-byte fields bring the tag to offset 16,
    // its natural alignment, and no byte of the 24 copied into the stream is left undefined.
    struct Entries
    {
        uint32_t a, b, c, padding;
        uint64_t tag;
    } entries = {a, b, c, 0, static_cast<uint64_t>(tag)};
    WriteCommand(kGfxCmd_LinkBackendEntries);
    WriteAligned(*m_CurrentStream, entries);
}

// ---- Textures, programs, properties

void GfxDeviceClient::SetTextures(int shaderType, int count, const GfxTextureParam* textures)
{
    if (!m_Recording)
        return m_Backend->SetTextures(shaderType, count, textures);
    // A negative count would become a huge size in the cast below: -1 turns into SIZE_MAX before
    // the multiplication. Clamped to 0, the command is still well formed and carries an empty
    // array.
    if (count < 0)
        count = 0;
    WriteCommand(kGfxCmd_SetTextures);
    WriteI32(*m_CurrentStream, shaderType);
    WriteI32(*m_CurrentStream, count);
    WriteArray(*m_CurrentStream, textures, sizeof(GfxTextureParam) * static_cast<size_t>(count), 4);
}

// Each sampler entry is 8 bytes; the array is copied where the stream
// stands, so the backend may see it 4-byte aligned.
void GfxDeviceClient::SetTextureSamplers(int shaderType, int count, const void* samplers)
{
    if (!m_Recording)
        return m_Backend->SetTextureSamplers(shaderType, count, samplers);
    if (count < 0)
        count = 0;
    WriteCommand(kGfxCmd_SetTextureSamplers);
    WriteI32(*m_CurrentStream, shaderType);
    WriteI32(*m_CurrentStream, count);
    WriteArray(*m_CurrentStream, samplers, kSamplerEntrySize * static_cast<size_t>(count), 4);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, TextureDimension dimension,
                                       const GfxTextureSamplerSettings& settings)
{
    if (!m_Recording)
        return m_Backend->SetTextureParams(texture, dimension, settings);
    WriteCommand(kGfxCmd_SetTextureParams);
    WriteI32(*m_CurrentStream, texture.m_ID);
    WriteI32(*m_CurrentStream, static_cast<int32_t>(dimension));
    WriteValue(*m_CurrentStream, settings);
    // Submitted at once, unlike SetTextures, which leaves delivery to a later command that
    // submits.
    SubmitCommands();
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.IsEmpty())
        return;
    if (!m_Recording)
        return m_Backend->SetShaderPropertiesCopied(properties);
    // The copy lives in the stream, so a recorded list that is called again
    // applies the same values each time.
    const size_t size = properties.GetSerializedSize();
    // The scratch buffer belongs to the client and is reused from call to call; this works because
    // WriteInlineData has copied the bytes into the stream before the call returns. The size goes
    // ahead as 64 bits so that the reader knows the length of the block.
    m_SheetScratch.resize_uninitialized(size);
    properties.WriteSerialized(m_SheetScratch.data());
    WriteCommand(kGfxCmd_SetShaderPropertiesCopied);
    WriteU64(*m_CurrentStream, size);
    WriteInlineData(m_SheetScratch.data(), size);
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (properties.IsEmpty())
        return;
    if (!m_Recording)
        return m_Backend->SetShaderPropertiesShared(properties);
    // A recorded list may be replayed many times, and every replay of the
    // shared command would drop one reference: lists carry a copy instead.
    if (m_CurrentContext != &m_Contexts[0])
        return SetShaderPropertiesCopied(properties);
    // The sheet travels by address, so a reference is taken on behalf of the command, and running
    // the command drops it again. The caller may release its own reference meanwhile, but values
    // changed before the command has run would be seen by the worker.
    WriteCommand(kGfxCmd_SetShaderPropertiesShared);
    WritePtr(*m_CurrentStream, &properties);
    const_cast<ShaderPropertySheet&>(properties).Retain();
}

// Unlike buffer and state creation this one blocks, since the caller needs the program and its
// output now. Without a worker, or when already on the device thread, the backend is called
// directly; waiting there would mean waiting for itself. Otherwise the request carries a copy of
// the program bytes and pointers to this call's result and output, which stay valid because
// RunGpuProgramRequest returns only after the request is done.
GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const void* programData, size_t programSize,
                                             CreateGpuProgramOutput& output)
{
    if (!m_HasStream || IsRealGfxDeviceThread() || !m_Worker->HasThread())
        return m_Backend->CreateGpuProgram(programType, programData, programSize, output);
    GpuProgram* result = nullptr;
    GpuProgramRequest* request = VELMO_NEW(GpuProgramRequest, kMemTempJobAlloc);
    request->programType = programType;
    request->bytes.assign(static_cast<const uint8_t*>(programData), static_cast<const uint8_t*>(programData) + programSize);
    request->output = &output;
    request->result = &result;
    RunGpuProgramRequest(*request);
    VELMO_DELETE(request, kMemTempJobAlloc);
    return result;
}

// True on a thread that is neither the device thread nor the one that made the client. Such a
// thread must not write the ring, so program deletion and naming go through a request instead.
bool GfxDeviceClient::IsOffDrivingThread() const
{
    return m_HasStream && m_Worker->HasThread() && !IsRealGfxDeviceThread() &&
           !pthread_equal(CurrentThreadID(), m_DrivingThread);
}

void GfxDeviceClient::RunGpuProgramRequest(GpuProgramRequest& request)
{
    // Queued before the command or the wake-up, so that the worker finds the request when it comes
    // looking.
    m_Worker->QueueGpuProgramRequest(&request);
    if (pthread_equal(CurrentThreadID(), m_DrivingThread))
    {
        // Always the ring: a list being recorded must not hold the request.
        ThreadedStreamBuffer& ring = *m_Contexts[0].stream;
        WriteU32(ring, kGfxCmd_CreateGpuProgram);
        ring.WriteSubmitData();
    }
    else
    {
        // The ring has one writer, the driving thread, which may be writing
        // now: another thread only wakes the worker.
        m_Worker->WakeForGpuProgramRequests();
    }
    // The request may live on the caller's stack or be deleted right after this returns, so the
    // worker must be finished with it when it signals.
    request.done.WaitForSignal();
}

// Evaluates the property values of all stages on this thread, so that the command carries finished
// value blocks and not the sheets. It runs in three steps: find the programs and active stages,
// let each parameter set append its values to one buffer, then hand the blocks to the backend or
// write them as a command. While a list is recorded, patches are gathered as well, so that the
// list knows where such values lie in its bytes.
void GfxDeviceClient::SetShadersMainThread(const GpuProgramStageRecord* const stages[kShaderTypeCount],
                                           const ShaderPropertySheet* globalProperties,
                                           const ShaderPropertySheet* localProperties)
{
    DisplayListContext& context = *m_CurrentContext;
    // Cleared first: a stage without a program here is inactive even if the previous shaders used
    // it.
    std::fill(std::begin(context.activeStages), std::end(context.activeStages), 0);
    GpuProgram* programs[kShaderTypeCount] = {};
    GpuProgramParameters* parameters[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        const SubProgram* sub = reinterpret_cast<const SubProgram*>(stages[stage]);
        if (sub == nullptr || sub->GetGpuProgram() == nullptr)
            continue;
        programs[stage] = sub->GetGpuProgram();
        parameters[stage] = const_cast<ProgramParameterSet*>(&sub->GetParameterSet());
        // A stage is active by the program's own kind, as the backend
        // answers: a vertex-and-fragment program makes both stages active.
        const int kind = programs[stage]->GetStage();
        context.activeStages[stage] = kind == stage ? 1 : 0;
        if (kind == kGpuProgramStageVertexFragment)
            context.activeStages[kGpuProgramStageVertex] = context.activeStages[kGpuProgramStageFragment] = 1;
    }
    context.stagesSet = true;

    // Each stage's values, written by the stage's parameter set; while a
    // list is recorded the writer also notes where each property it read
    // from the second sheet (or the built-ins) lies, relative to the stage.
    const bool recordingList = m_RecordingDisplayList != 0 && m_Recording;
    dynamic_array<uint8_t> values(kMemTempAlloc);
    size_t offsets[kShaderTypeCount + 1] = {};
    ProgramValuePatchList stagePatches[kShaderTypeCount];
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        // Each stage's block runs from its offset to the next one. With blocks of 64 bytes, none
        // and 32 bytes the offsets are 0, 64, 64, 96, and a stage without a program has size 0.
        offsets[stage] = values.size();
        if (programs[stage] == nullptr)
            continue;
        bool usedDefault = false;
        parameters[stage]->PrepareValues(globalProperties, localProperties, values, 0,
                                         recordingList ? &stagePatches[stage] : nullptr, &usedDefault);
        // One stage that used a default is enough to make the whole list run once.
        if (recordingList && usedDefault)
            context.oneShot = true;
    }
    offsets[kShaderTypeCount] = values.size();

    if (!m_Recording)
    {
        // Pointers into the buffer are formed only now, because it may have moved while later
        // stages appended to it.
        const uint8_t* buffers[kShaderTypeCount] = {};
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            if (programs[stage] != nullptr)
                buffers[stage] = values.data() + offsets[stage];
        // A threadable backend takes the blocks already made; another one gets the sheets and
        // evaluates them itself.
        if (m_Backend->IsThreadable())
            static_cast<GfxThreadableDevice*>(m_Backend)->SetShadersThreadable(programs, parameters, buffers);
        else
            m_Backend->SetShadersMainThread(stages, globalProperties, localProperties);
        m_Backend->ClearBuiltinMatrixDirty();
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_SetShaders);
    struct StagePointers
    {
        GpuProgram* programs[kShaderTypeCount];
        GpuProgramParameters* parameters[kShaderTypeCount];
    } pointers;
    // The pointers travel for all stages, null ones included. A null program tells the reader that
    // no size and no block follow for that stage.
    std::memcpy(pointers.programs, programs, sizeof(programs));
    std::memcpy(pointers.parameters, parameters, sizeof(parameters));
    WriteAligned(stream, pointers);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        const size_t size = offsets[stage + 1] - offsets[stage];
        WriteU32(stream, static_cast<uint32_t>(size));
        if (!recordingList)
        {
            WriteInlineData(values.data() + offsets[stage], size);
            continue;
        }
        // In the recording stream the block lies in place: its patches are
        // offsets into the recorded bytes. The base is taken after the
        // reservation, which may move the growable buffer.
        uint8_t* at = static_cast<uint8_t*>(WriteArray(stream, values.data() + offsets[stage], size, 4));
        if (at == nullptr)
            continue;
        // Patch positions count from the start of 'values', so the stage's offset is taken off
        // again. If the stage began at 64 and its block lands at byte 1000 of the stream, base is
        // 936 and a patch at 70 moves to 1006. When the block lies nearer the start than its
        // offset, base wraps around, and the unsigned addition brings the sum back to the right
        // position.
        const uint64_t base = static_cast<uint64_t>(at - static_cast<const uint8_t*>(stream.GetBuffer())) -
                              static_cast<uint64_t>(offsets[stage]);
        for (int c = 0; c < kPatchClassCount; ++c)
        {
            for (ProgramValuePatch patch : stagePatches[stage].records[c])
            {
                patch.position += base;
                context.patches.records[c].push_back(patch);
            }
            context.patches.totals[c] += stagePatches[stage].totals[c];
        }
    }
    SubmitCommands();
}

// Answers from the context in use, so inside a recording it reflects the shaders set in the list.
// Stages out of range are simply inactive.
bool GfxDeviceClient::IsShaderStageActive(int shaderType) const
{
    if (shaderType < 0 || shaderType >= kShaderTypeCount)
        return false;
    return m_CurrentContext->activeStages[shaderType] != 0;
}

void GfxDeviceClient::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    // Queued behind the bindings that still read the set, also those of a
    // display list recorded without a worker, which run when it ends.
    if (!m_Recording || m_CurrentStream == nullptr || (m_HasStream && IsRealGfxDeviceThread()))
        return m_Backend->DestroyGpuProgramParameters(parameters);
    // A replay would destroy the same set a second time.
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_DestroyGpuProgramParameters);
    WritePtr(*m_CurrentStream, parameters);
}

// The way taken depends on thread and mode. A foreign thread hands the worker a request and waits,
// so the request can sit on its stack. The device thread, or a client without a stream or not
// recording, calls the backend. The driving thread queues the deletion behind the draws that still
// use the program.
void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (IsOffDrivingThread())
    {
        GpuProgramRequest request;
        request.kind = GpuProgramRequest::kDestroy;
        request.program = program;
        return RunGpuProgramRequest(request);
    }
    if (!m_HasStream || IsRealGfxDeviceThread() || m_CurrentStream == nullptr || !m_Recording)
        return m_Backend->DestroyGpuProgram(program);
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_DestroyGpuProgram);
    WritePtr(*m_CurrentStream, program);
}

void GfxDeviceClient::UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags)
{
    if (!m_Recording)
        return m_Backend->UpdateConstantBuffer(nameAndSize, data, flags);
    // The upper 32 bits of nameAndSize are the byte count: 0x0000010000000007 means 256 bytes.
    // Without data the count written separately is 0, while nameAndSize goes out unchanged, and no
    // bytes follow.
    const size_t size = data != nullptr ? static_cast<size_t>(nameAndSize >> 32) : 0;
    WriteCommand(kGfxCmd_UpdateConstantBuffer);
    WriteU64(*m_CurrentStream, nameAndSize);
    WriteU64(*m_CurrentStream, size);
    WriteU32(*m_CurrentStream, flags);
    if (size != 0)
        WriteInlineData(data, size);
}

void GfxDeviceClient::SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instanceCount)
{
    if (!m_Recording)
        return m_Backend->SetConstantBuffers(oldKeys, newKeys, count, instanceCount);
    // Both key lists travel by value: the caller reuses them for the next resize.
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    WriteCommand(kGfxCmd_SetConstantBuffers);
    WriteU64(stream, n);
    WriteArray(stream, oldKeys, n * sizeof(uint64_t), 8);
    WriteArray(stream, newKeys, n * sizeof(uint64_t), 8);
    WriteI32(stream, instanceCount);
}

// Hands out one block per size for jobs to fill; UpdateConstantBuffersFromJob takes them over.
// Both calls have to happen in the same mode, since the blocks of a recording client come from
// this heap label and those of a direct one from the backend.
void GfxDeviceClient::AllocateJobConstantBufferData(int count, const uint32_t* sizes, void** blocks)
{
    if (!m_Recording)
        return m_Backend->AllocateJobConstantBufferData(count, sizes, blocks);
    for (int i = 0; i < count; ++i)
        blocks[i] = VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, sizes[i], 16);
}

// Queues the fence by value together with the block addresses, so this thread does not wait for
// the jobs that fill them. All addresses come first, then all names with sizes, each 'count' long;
// a negative count is written as 0 and the loops do nothing.
void GfxDeviceClient::UpdateConstantBuffersFromJob(const JobFence& fence, int count, const uint64_t* namesAndSizes, void** blocks)
{
    if (!m_Recording)
        return m_Backend->UpdateConstantBuffersFromJob(fence, count, namesAndSizes, blocks);
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_UpdateConstantBuffersFromJob);
    WriteAligned(stream, fence);
    WriteU64(stream, static_cast<uint64_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        WritePtr(stream, blocks[i]);
    for (int i = 0; i < count; ++i)
        WriteU64(stream, namesAndSizes[i]);
    for (int i = 0; i < count; ++i)
        blocks[i] = nullptr; // the worker's now
}

// ---- Buffers and draws

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags)
{
    // The proxy is what callers hold from now on. Its backend buffer is set at once in a direct
    // call and by the queued command otherwise, so code on this side must not rely on the backend
    // pointer while recording.
    ThreadedBuffer* buffer = VELMO_NEW(ThreadedBuffer, kMemGfxThread, desc);
    RegisterGfxBuffer(buffer);
    if (!m_Recording)
    {
        buffer->backend = m_Backend->CreateBuffer(desc, initialData, flags);
        return buffer;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    MarkRunOnce();
    WriteCommand(kGfxCmd_CreateBuffer);
    WritePtr(stream, buffer);
    // The flag tells the reader whether a payload follows. Its length is not written, because the
    // buffer's description already holds it.
    WriteBool(stream, initialData != nullptr);
    WriteU32(stream, flags);
    if (initialData != nullptr)
        WriteBufferData(initialData, static_cast<size_t>(desc.size), (flags & kGfxBufferDataByPointer) != 0);
    SubmitCommands();
    return buffer;
}

// The length sent is the proxy's whole size, so 'data' must hold at least that many bytes. Null
// data is passed on as a 0 word without a payload.
void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (buffer == nullptr)
        return;
    if (!m_Recording)
        return m_Backend->UpdateBuffer(BackendBuffer(buffer), data, flags);
    // Bytes passed by pointer stay where the caller keeps them: a replay
    // could read them after the caller let go.
    if (data != nullptr && (flags & kGfxBufferDataByPointer) != 0)
        MarkRunOnce();
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_UpdateBuffer);
    WritePtr(stream, buffer);
    WriteU32(stream, flags);
    WriteU32(stream, data != nullptr ? 1u : 0u);
    if (data != nullptr)
        WriteBufferData(data, static_cast<size_t>(buffer->GetSize()), (flags & kGfxBufferDataByPointer) != 0);
}

// Gives the caller memory to write into without waiting for the worker: while recording it is a
// staging block owned by the proxy, which EndBufferWrite copies into the stream. Offset 0 with
// size 0 asks for the whole buffer; size 0 at another offset gives null. The pointer is good until
// the matching end.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    if (!m_Recording)
        return m_Backend->BeginBufferWrite(BackendBuffer(buffer), offset, size);
    ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
    if (offset == 0 && size == 0)
        size = static_cast<size_t>(proxy->GetSize());
    // A write begun but not ended is dropped here, and the pointer handed out for it becomes
    // invalid.
    if (proxy->staging != nullptr)
        VELMO_FREE(kMemGfxThread, proxy->staging);
    proxy->staging = size != 0 ? VELMO_MALLOC_ALIGNED(kMemGfxThread, size, 32) : nullptr;
    proxy->stagingOffset = offset;
    proxy->stagingSize = proxy->staging != nullptr ? size : 0;
    return proxy->staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    if (!m_Recording)
        return m_Backend->EndBufferWrite(BackendBuffer(buffer), bytesWritten);
    ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
    const uint64_t bufferSize = proxy->GetSize();
    // The staged bytes are copied from the block, so a count beyond it (or
    // a write never begun) is refused here before anything is read.
    const bool open = proxy->staging != nullptr;
    // With a 256-byte buffer, offset 192 and 64 staged bytes, 64 written bytes pass and 65 do not.
    // The offset is compared with the buffer size before the subtraction, which would otherwise
    // wrap around in unsigned arithmetic.
    const bool fits = open && bytesWritten <= proxy->stagingSize && proxy->stagingOffset <= bufferSize &&
                      bytesWritten <= bufferSize - proxy->stagingOffset;
    if (bytesWritten != 0 && !fits)
        CLIENT_ERROR("Illegal offset/size in BeginBufferWrite()");
    else if (bytesWritten != 0)
    {
        struct WriteHeader
        {
            ThreadedBuffer* buffer;
            uint64_t offset;
            uint64_t count;
        } header = {proxy, proxy->stagingOffset, bytesWritten};
        WriteCommand(kGfxCmd_EndBufferWrite);
        WriteAligned(*m_CurrentStream, header);
        // Copied and not passed by pointer, since the staging block is freed just below.
        WriteBufferData(proxy->staging, bytesWritten, false);
    }
    if (proxy->staging != nullptr)
        VELMO_FREE(kMemGfxThread, proxy->staging);
    proxy->staging = nullptr;
    proxy->stagingOffset = 0;
    proxy->stagingSize = 0;
}

// The buffer leaves the registry and loses its staging block at once. In a direct call proxy and
// backend buffer are deleted here; while recording, the proxy has to outlive the commands already
// queued that name it, so its address travels with the delete command instead.
void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterGfxBuffer(buffer);
    ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
    if (proxy->staging != nullptr)
    {
        VELMO_FREE(kMemGfxThread, proxy->staging);
        proxy->staging = nullptr;
    }
    if (!m_Recording)
    {
        if (proxy->backend != nullptr)
            m_Backend->DeleteBuffer(proxy->backend);
        VELMO_DELETE(proxy, kMemGfxThread);
        return;
    }
    MarkRunOnce();
    WriteCommand(kGfxCmd_DeleteBuffer);
    WritePtr(*m_CurrentStream, proxy);
    SubmitCommands();
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    // The cache is asked on this side in either mode and no command is written; draws carry the
    // declaration by address.
    return m_Declarations->GetVertexDeclaration(layout);
}

namespace
{
// Copied as raw bytes into the stream, so its layout is part of the command format and both sides
// must agree on it. The first padding word brings the fields before 'declaration' to 24 bytes, a
// multiple of its 8-byte alignment; the second rounds the total up to 40.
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
static_assert(sizeof(DrawHeader) == 40, "the draw header is 40 bytes");
} // namespace

// Buffers, streams and the declaration are client objects. A direct call maps each to its backend
// object first; a recorded one writes them as they are, so a buffer whose creation is queued
// earlier can be resolved when the draw runs.
void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                                  int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                  VertexDeclaration* declaration, uint32_t channelMask)
{
    // Bounded before use: backendStreams has a fixed size, and a negative count would become a
    // huge array size below.
    streamCount = std::clamp(streamCount, 0, static_cast<int>(kMaxVertexStreams));
    rangeCount = std::max(rangeCount, 0);
    // Recording covers a display list in pass-through too, so that its
    // draws replay with it.
    if (!m_Recording)
    {
        VertexStreamSource backendStreams[kMaxVertexStreams] = {};
        for (int i = 0; i < streamCount; ++i)
            backendStreams[i] = VertexStreamSource{BackendBuffer(streams[i].buffer), streams[i].stride};
        m_Backend->DrawBuffers(BackendBuffer(indexBuffer), indexFormat, backendStreams, streamCount, ranges, rangeCount,
                               BackendDeclaration(*m_Backend, declaration), channelMask);
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    DrawHeader header = {indexBuffer, indexFormat, streamCount, rangeCount, 0, declaration, channelMask, 0};
    WriteCommand(kGfxCmd_DrawBuffers);
    WriteAligned(stream, header);
    // Stream entries hold pointers and are aligned to 8, while the ranges need 4. Both counts went
    // out in the header, so the reader knows how long the arrays are.
    WriteArray(stream, streams, sizeof(VertexStreamSource) * static_cast<size_t>(streamCount), 8);
    WriteArray(stream, ranges, sizeof(DrawBuffersRange) * static_cast<size_t>(rangeCount), 4);
    SubmitCommands();
}

// Follows the scheme of DrawBuffers, except that the draw arguments lie in a buffer at argsOffset.
// That buffer is a proxy too and travels by address.
void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                                          int streamCount, int topology, GfxBuffer* argsBuffer, uint32_t argsOffset,
                                          VertexDeclaration* declaration)
{
    streamCount = std::clamp(streamCount, 0, static_cast<int>(kMaxVertexStreams));
    if (!m_Recording)
    {
        VertexStreamSource backendStreams[kMaxVertexStreams] = {};
        for (int i = 0; i < streamCount; ++i)
            backendStreams[i] = VertexStreamSource{BackendBuffer(streams[i].buffer), streams[i].stride};
        m_Backend->DrawBuffersIndirect(BackendBuffer(indexBuffer), indexFormat, backendStreams, streamCount, topology,
                                       BackendBuffer(argsBuffer), argsOffset, BackendDeclaration(*m_Backend, declaration));
        return;
    }
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    const GfxIndirectDrawHeader header = {indexBuffer, streamCount, 0, declaration, argsBuffer,
                                          indexFormat, topology, argsOffset, 0};
    WriteCommand(kGfxCmd_DrawBuffersIndirect);
    WriteAligned(stream, header);
    WriteArray(stream, streams, sizeof(VertexStreamSource) * static_cast<size_t>(streamCount), 8);
    SubmitCommands();
}

// ---- Render surfaces and targets

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool isColor)
{
    // The client surface can be described, bound and named in commands at once; its backend
    // surface is attached when the command runs. A replay would allocate a second one, hence the
    // run-once mark.
    ClientSurface* surface = NewClientSurface(isColor, kMemGfxThread);
    if (!m_Recording)
    {
        surface->backend = m_Backend->AllocRenderSurface(isColor);
        return surface;
    }
    MarkRunOnce();
    WriteCommand(kGfxCmd_AllocRenderSurface);
    WritePtr(*m_CurrentStream, surface);
    WriteBool(*m_CurrentStream, isColor);
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The active slots forget the surface first, because state tracking and later target changes
    // would otherwise write into freed memory.
    for (RenderSurfaceBase*& active : m_ActiveColor)
        if (active == surface)
            active = nullptr;
    if (m_ActiveDepth == surface)
        m_ActiveDepth = nullptr;
    if (!m_Recording)
    {
        m_Backend->DeallocRenderSurface(BackendSurface(surface));
        FreeClientSurface(surface, kMemGfxThread);
        return;
    }
    // While recording, the client surface is left alive here for commands queued earlier that
    // still name it.
    MarkRunOnce();
    WriteCommand(kGfxCmd_DeallocRenderSurface);
    WritePtr(*m_CurrentStream, surface);
}

// While recording, true says only that the request was written; the platform surface is made
// later. In a direct call the description is copied to the backend surface first, since callers
// fill in the client surface, and a failure is also stored for ClientSurfaceCreateFailed. The
// depth version works the same way.
bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    if (!m_Recording)
    {
        CopyDescriptionToBackend(surface, BackendSurface(surface));
        const bool created = m_Backend->CreateColorSurfacePlatform(BackendSurface(surface), format);
        if (!created)
            AsClientSurface(surface)->createFailed.store(1, std::memory_order_release);
        return created;
    }
    MarkRunOnce();
    WriteCommand(kGfxCmd_CreateColorSurfacePlatform);
    WritePtr(*m_CurrentStream, surface);
    WriteI32(*m_CurrentStream, static_cast<int32_t>(format));
    // The description as it stands now: the main thread goes on changing the
    // client surface (its load action, its tracking) while the worker reads.
    WriteAligned(*m_CurrentStream, *static_cast<const RenderSurfaceBase*>(surface));
    return true;
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format)
{
    if (!m_Recording)
    {
        CopyDescriptionToBackend(surface, BackendSurface(surface));
        const bool created = m_Backend->CreateDepthSurfacePlatform(BackendSurface(surface), format);
        if (!created)
            AsClientSurface(surface)->createFailed.store(1, std::memory_order_release);
        return created;
    }
    MarkRunOnce();
    WriteCommand(kGfxCmd_CreateDepthSurfacePlatform);
    WritePtr(*m_CurrentStream, surface);
    WriteI32(*m_CurrentStream, static_cast<int32_t>(format));
    // The description as it stands now: the main thread goes on changing the
    // client surface (its load action, its tracking) while the worker reads.
    WriteAligned(*m_CurrentStream, *static_cast<const RenderSurfaceBase*>(surface));
    return true;
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (!m_Recording)
        return m_Backend->DestroyRenderSurfacePlatform(BackendSurface(surface));
    MarkRunOnce();
    WriteCommand(kGfxCmd_DestroyRenderSurfacePlatform);
    WritePtr(*m_CurrentStream, surface);
}

// Only the common head and two client fields are copied, so the destination keeps its own backend
// surface. The client side changes at once, the backend side when the command runs. Copying a
// surface onto itself is left out, as memcpy must not get overlapping memory.
void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    ClientSurface* to = AsClientSurface(destination);
    const ClientSurface* from = static_cast<const ClientSurface*>(source);
    std::memcpy(static_cast<void*>(to), from, sizeof(RenderSurfaceBase));
    to->carried = from->carried;
    to->trackingState = from->trackingState;
    if (!m_Recording)
        return m_Backend->CopyRenderSurfaceDesc(to->backend, from->backend);
    WriteCommand(kGfxCmd_CopyRenderSurfaceDesc);
    WritePtr(*m_CurrentStream, destination);
    WritePtr(*m_CurrentStream, source);
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTexture)
{
    if (!m_Recording)
    {
        CopyDescriptionToBackend(surface, BackendSurface(surface));
        return m_Backend->AliasRenderSurfacePlatform(BackendSurface(surface), sourceTexture);
    }
    MarkRunOnce();
    WriteCommand(kGfxCmd_AliasRenderSurfacePlatform);
    WritePtr(*m_CurrentStream, surface);
    WriteI32(*m_CurrentStream, sourceTexture.m_ID);
    // The description as it stands now, as for the platform creations.
    WriteAligned(*m_CurrentStream, *static_cast<const RenderSurfaceBase*>(surface));
}

void GfxDeviceClient::SetColorSurfaceOption(RenderSurfaceBase* surface, bool option)
{
    if (!m_Recording)
        return m_Backend->SetColorSurfaceOption(BackendSurface(surface), option);
    WriteCommand(kGfxCmd_SetColorSurfaceOption);
    WritePtr(*m_CurrentStream, surface);
    WriteBool(*m_CurrentStream, option);
}

void GfxDeviceClient::SetDepthSurfaceOption(RenderSurfaceBase* surface, bool option)
{
    if (!m_Recording)
        return m_Backend->SetDepthSurfaceOption(BackendSurface(surface), option);
    WriteCommand(kGfxCmd_SetDepthSurfaceOption);
    WritePtr(*m_CurrentStream, surface);
    WriteBool(*m_CurrentStream, option);
}

void GfxDeviceClient::SetColorSurfaceParams(RenderSurfaceBase* surface, int a, int b, bool c, float d)
{
    if (!m_Recording)
        return m_Backend->SetColorSurfaceParams(BackendSurface(surface), a, b, c, d);
    WriteCommand(kGfxCmd_SetColorSurfaceParams);
    WritePtr(*m_CurrentStream, surface);
    WriteI32(*m_CurrentStream, a);
    WriteI32(*m_CurrentStream, b);
    WriteBool(*m_CurrentStream, c);
    WriteF32(*m_CurrentStream, d);
}

void GfxDeviceClient::SetDepthSurfaceParams(RenderSurfaceBase* surface, int selector, int a, int b, bool c, float d)
{
    if (!m_Recording)
        return m_Backend->SetDepthSurfaceParams(BackendSurface(surface), selector, a, b, c, d);
    WriteCommand(kGfxCmd_SetDepthSurfaceParams);
    WritePtr(*m_CurrentStream, surface);
    WriteI32(*m_CurrentStream, selector); // the flag's 32-bit slot, value kept
    WriteI32(*m_CurrentStream, a);
    WriteI32(*m_CurrentStream, b);
    WriteBool(*m_CurrentStream, c);
    WriteF32(*m_CurrentStream, d);
}

void GfxDeviceClient::SetSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    if (!m_Recording)
        return m_Backend->SetSurfaceScale(BackendSurface(surface), widthScale, heightScale);
    WriteCommand(kGfxCmd_SetSurfaceScale);
    WritePtr(*m_CurrentStream, surface);
    WriteF32(*m_CurrentStream, widthScale);
    WriteF32(*m_CurrentStream, heightScale);
}

void GfxDeviceClient::SetRenderScaleRecord(const RenderScaleRecord* record)
{
    // The registry keeps its records in a ring of five, so the record stays
    // as it is until the worker has long read it: it travels by pointer.
    if (!m_Recording)
        return m_Backend->SetRenderScaleRecord(record);
    WriteCommand(kGfxCmd_SetRenderScaleRecord);
    WritePtr(*m_CurrentStream, record);
}

void GfxDeviceClient::SetRenderSurfaceResolveFlags(RenderSurfaceBase* surface, uint32_t flags)
{
    if (!m_Recording)
        return m_Backend->SetRenderSurfaceResolveFlags(BackendSurface(surface), flags);
    WriteCommand(kGfxCmd_SetRenderSurfaceResolveFlags);
    WritePtr(*m_CurrentStream, surface);
    WriteU32(*m_CurrentStream, flags);
    // A second word, 0, belongs to the arguments. Reader and writer have to agree on it, or the
    // next command id would be read from the wrong place.
    WriteU32(*m_CurrentStream, 0);
}

// Answered by the backend on the calling thread in every mode, without a command or a wait.
bool GfxDeviceClient::CheckRenderSurfaceSupport(int width, int height, GraphicsFormat format,
                                                DepthBufferFormat depthFormat)
{
    return m_Backend->CheckRenderSurfaceSupport(width, height, format, depthFormat);
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!m_Recording)
        return m_Backend->ResolveColorSurface(BackendSurface(source), BackendSurface(destination));
    WriteCommand(kGfxCmd_ResolveColorSurface);
    WritePtr(*m_CurrentStream, source);
    WritePtr(*m_CurrentStream, destination);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!m_Recording)
        return m_Backend->ResolveDepthIntoTexture(BackendSurface(color), BackendSurface(depth));
    WriteCommand(kGfxCmd_ResolveDepthIntoTexture);
    WritePtr(*m_CurrentStream, color);
    WritePtr(*m_CurrentStream, depth);
}

void GfxDeviceClient::DiscardSurfaceContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The client surface changes now although the backend discards later, so code on this side
    // already sees the new load action.
    AsClientSurface(surface)->trackingState = 0;
    surface->loadAction = 2;
    if (!m_Recording)
        return m_Backend->DiscardSurfaceContents(BackendSurface(surface));
    WriteCommand(kGfxCmd_DiscardSurfaceContents);
    WritePtr(*m_CurrentStream, surface);
}

void GfxDeviceClient::ResetBoundSurfacesState()
{
    for (RenderSurfaceBase* surface : m_ActiveColor)
        SetTracking(surface, 0);
    SetTracking(m_ActiveDepth, 0);
}

void GfxDeviceClient::ResetSurfaceState(RenderSurfaceBase* surface) { SetTracking(surface, 0); }

// Makes a client record for a backend surface that this client did not allocate. The caller keeps
// it as an opaque pointer, fills it with WrapSurface as often as needed and ends it with
// ReleaseSurfaceWrapper, which uses the same memory label.
void* GfxDeviceClient::CreateSurfaceWrapper()
{
    ClientSurface* record = NewClientSurface(true, kMemGfxDevice);
    record->loadAction = 0;
    record->dimension = 2;
    return record;
}

// Points the record at a backend surface and copies that surface's description over, the reverse
// of the direction used for surface creation. With a null surface the old description stays and
// the backend pointer is cleared.
void GfxDeviceClient::WrapSurface(void* surface, void** wrapper, int32_t value)
{
    if (wrapper == nullptr || *wrapper == nullptr)
        return;
    ClientSurface* record = static_cast<ClientSurface*>(*wrapper);
    RenderSurfaceBase* backend = static_cast<RenderSurfaceBase*>(surface);
    if (backend != nullptr)
        std::memcpy(static_cast<void*>(record), backend, sizeof(RenderSurfaceBase));
    record->backend = backend;
    record->carried = static_cast<uint32_t>(value);
    record->trackingState = 0;
}

void GfxDeviceClient::ReleaseSurfaceWrapper(void** wrapper)
{
    if (wrapper == nullptr)
        return;
    // A null record is accepted, and the caller's pointer is cleared afterwards, so releasing the
    // same wrapper twice does nothing the second time.
    FreeClientSurface(static_cast<RenderSurfaceBase*>(*wrapper), kMemGfxDevice);
    *wrapper = nullptr;
}

// Gives the back buffer new surfaces without exchanging the client's two records, so pointers to
// those records stay valid. The records take over the description and tracking of the given
// surfaces but keep their own backend pointer. A null surface leaves its record as it was.
void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!m_Recording)
        m_Backend->SetBackBufferColorDepthSurface(BackendSurface(color), BackendSurface(depth));
    else
    {
        WriteCommand(kGfxCmd_SetBackBufferColorDepthSurface);
        WritePtr(*m_CurrentStream, color);
        WritePtr(*m_CurrentStream, depth);
        SubmitCommands();
    }
    RenderSurfaceBase* given[2] = {color, depth};
    for (int i = 0; i < 2; ++i)
    {
        if (given[i] == nullptr || given[i] == m_BackBufferRecords[i])
            continue;
        std::memcpy(static_cast<void*>(m_BackBufferRecords[i]), given[i], sizeof(RenderSurfaceBase));
        m_BackBufferRecords[i]->carried = AsClientSurface(given[i])->carried;
        m_BackBufferRecords[i]->trackingState = AsClientSurface(given[i])->trackingState;
        // The copied head brings the source's flag with it, so the mark is set again.
        m_BackBufferRecords[i]->isBackBuffer = 1;
    }
}

// Updates the client's view of the active targets, then passes the setup on. Too many colour
// targets leave everything unchanged. Differing sizes of the first colour and the depth surface
// are logged, but the setup goes ahead.
void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    const int count = std::clamp(static_cast<int>(setup.colorCount), 0, static_cast<int>(kMaxSupportedRenderTargets));
    if (setup.colorCount > kMaxSupportedRenderTargets)
    {
        CLIENT_ERROR("SetRenderTargets: too many color render targets");
        return;
    }
    if (StatisticsActive())
    {
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        {
            RenderSurfaceBase* active = m_ActiveColor[i];
            // The comparison is by slot: going from two targets to the first alone leaves the
            // first untouched and marks the second, and a surface that moves to another slot
            // counts as unbound from its old one. Surfaces still in state 0 stay at 0.
            if (active == nullptr || (i < count && setup.color[i] == active))
                continue;
            if (AsClientSurface(active)->trackingState != 0)
                AsClientSurface(active)->trackingState = 3;
        }
        if (m_ActiveDepth != nullptr && m_ActiveDepth != setup.depth && AsClientSurface(m_ActiveDepth)->trackingState != 0)
            AsClientSurface(m_ActiveDepth)->trackingState = 3;
    }
    // Unused slots are emptied, so loops over all slots elsewhere cannot reach surfaces of an
    // earlier setup.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = count;
    RenderSurfaceBase* first = m_ActiveColor[0];
    if (first != nullptr && !first->isBackBuffer && setup.depth != nullptr &&
        (first->width != setup.depth->width || first->height != setup.depth->height))
        CLIENT_ERROR("Dimensions of color surface does not match dimensions of depth surface");
    if (m_Recording)
    {
        WriteCommand(kGfxCmd_SetRenderTargets);
        // The setup is copied by value with client surfaces in it, so the caller's structure may
        // go at once, but the surfaces have to exist until the command runs.
        WriteAligned(*m_CurrentStream, setup);
        SubmitCommands();
        return;
    }
    RenderTargetSetup backendSetup = setup;
    for (int i = 0; i < count; ++i)
    {
        // Where no backend surface is found, the backend's own back buffer takes the slot; depth
        // below is treated alike.
        RenderSurfaceBase* backend = BackendSurface(setup.color[i]);
        backendSetup.color[i] = backend != nullptr ? backend : m_Backend->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = BackendSurface(setup.depth);
    backendSetup.depth = depth != nullptr ? depth : m_Backend->GetBackBufferDepthSurface();
    m_Backend->SetRenderTargets(backendSetup);
}

// Inside a render pass the targets are the current subpass's attachments.
RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return nullptr;
    if (!IsInsideRenderPass())
        return m_ActiveColor[index];
    if (index >= GetActiveRenderTargetCount())
        return nullptr;
    // The subpass lists attachment indices: colors {2, 0} make slot 0 the surface of attachment 2.
    // An index outside the attachment list, such as a negative one, gives null.
    const int attachment = m_RenderPassSubPasses[m_CurrentSubPass].colors[index];
    return attachment >= 0 && attachment < static_cast<int>(m_RenderPassAttachments.size())
               ? m_RenderPassAttachments[attachment].surface
               : nullptr;
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    if (!IsInsideRenderPass())
        return m_ActiveDepth;
    const int depth = m_RenderPassDepthAttachment;
    return depth >= 0 && depth < static_cast<int>(m_RenderPassAttachments.size())
               ? m_RenderPassAttachments[depth].surface
               : nullptr;
}

// Outside a pass, or when the current subpass lies past the end of the list, the count is that of
// the last target setup.
int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    if (!IsInsideRenderPass() || m_CurrentSubPass >= static_cast<int>(m_RenderPassSubPasses.size()))
        return m_ActiveColorCount;
    return static_cast<int>(m_RenderPassSubPasses[m_CurrentSubPass].colors.size());
}

namespace
{
// A dynamically scaled surface is as large as the registry's scale makes it.
int ScaledTargetSize(const RenderSurfaceBase& surface, int size, bool width)
{
    const ScaledRenderSurfaceRegistry* registry = GetScaledRenderSurfaceRegistryIfExists();
    if (registry == nullptr || (surface.flags & kSurfaceCreateDynamicScale) == 0)
        return size;
    const float scale = width ? registry->GetWidthScale() : registry->GetHeightScale();
    // Rounded up: 1001 pixels at a scale of 0.5 give 501.
    return static_cast<int>(std::ceil(static_cast<float>(size) * scale));
}
} // namespace

// Uses the first colour slot and gives 0 without one. The back-buffer records start zeroed and get
// just a backend pointer, so a width of 0 is looked up on the backend surface. Dynamic scaling
// applies to either result. The height works the same way.
int GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    const RenderSurfaceBase* surface = m_ActiveColor[0];
    if (surface == nullptr)
        return 0;
    int width = surface->width;
    if (width == 0)
    {
        const RenderSurfaceBase* backend = static_cast<const ClientSurface*>(surface)->backend;
        width = backend != nullptr ? backend->width : 0;
    }
    return ScaledTargetSize(*surface, width, true);
}

int GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    const RenderSurfaceBase* surface = m_ActiveColor[0];
    if (surface == nullptr)
        return 0;
    int height = surface->height;
    if (height == 0)
    {
        const RenderSurfaceBase* backend = static_cast<const ClientSurface*>(surface)->backend;
        height = backend != nullptr ? backend->height : 0;
    }
    return ScaledTargetSize(*surface, height, false);
}

bool GfxDeviceClient::IsActiveRenderTargetBackBuffer() const
{
    return m_ActiveColor[0] != nullptr && m_ActiveColor[0]->isBackBuffer != 0;
}

// ---- Textures

// Pixel blocks are copied into the stream whatever upload flag bit 0 says:
// callers that set it may still reuse the bytes once the call returns (the
// upload request's default has the bit set, procedural textures bake the
// next image into the same storage, streamed uploads recycle their buffer),
// and the worker would then upload whatever the memory holds by then.
void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                      int width, int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags,
                                      int textureOption)
{
    if (!m_Recording)
        return m_Backend->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                          uploadFlags, textureOption);
    m_CurrentContext->oneShot = true;
    // Null data or a negative size counts as 0 bytes; the command with its dimensions and format
    // is still written, just without a payload.
    const int size = data != nullptr ? std::max(dataSize, 0) : 0;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_UploadTexture2D);
    // The order of these fields is the command's format. The size goes out as clamped, and it
    // decides whether the reader has to expect a payload.
    const int32_t fields[] = {texture.m_ID, static_cast<int32_t>(dimension), size, width, height,
                              static_cast<int32_t>(format), mipCount, static_cast<int32_t>(uploadFlags), textureOption};
    for (int32_t field : fields)
        WriteI32(stream, field);
    if (size != 0)
        WriteBufferData(data, static_cast<size_t>(size), false);
    SubmitCommands();
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, GraphicsFormat format)
{
    if (!m_Recording)
        return m_Backend->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format);
    m_CurrentContext->oneShot = true;
    const int size = data != nullptr ? std::max(dataSize, 0) : 0;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_UploadTextureSubData2D);
    const int32_t fields[] = {texture.m_ID, size, mipLevel, x, y, width, height, static_cast<int32_t>(format)};
    for (int32_t field : fields)
        WriteI32(stream, field);
    if (size != 0)
        WriteBufferData(data, static_cast<size_t>(size), false);
    SubmitCommands();
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                        GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Recording)
        return m_Backend->UploadTextureCube(texture, data, faceDataSize, size, format, mipCount, uploadFlags);
    m_CurrentContext->oneShot = true;
    const int face = data != nullptr ? std::max(faceDataSize, 0) : 0;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_UploadTextureCube);
    const int32_t fields[] = {texture.m_ID, face, size, static_cast<int32_t>(format), mipCount,
                              static_cast<int32_t>(uploadFlags)};
    for (int32_t field : fields)
        WriteI32(stream, field);
    // Six faces follow one another: 1024 bytes per face make 6144. The widening comes before the
    // multiplication, so faces above 357913941 bytes do not overflow an int.
    if (face != 0)
        WriteBufferData(data, static_cast<size_t>(face) * 6, false);
    SubmitCommands();
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                      int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Recording)
        return m_Backend->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    m_CurrentContext->oneShot = true;
    const int size = data != nullptr ? std::max(dataSize, 0) : 0;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_UploadTexture3D);
    const int32_t fields[] = {texture.m_ID, size, width, height, depth, static_cast<int32_t>(format), mipCount,
                              static_cast<int32_t>(uploadFlags)};
    for (int32_t field : fields)
        WriteI32(stream, field);
    if (size != 0)
        WriteBufferData(data, static_cast<size_t>(size), false);
    SubmitCommands();
}

// Shared by the 2D and cube array uploads, whose blocks differ in the meaning of their number
// fields. The payload is elementSize times the element count. noData keeps a null pointer apart
// from data with no elements, as neither sends bytes.
void GfxDeviceClient::WriteArrayUpload(uint32_t command, GfxArrayUploadBlock block, const uint8_t* data,
                                       int elements)
{
    m_CurrentContext->oneShot = true;
    block.noData = data == nullptr ? 1 : 0;
    size_t size = 0;
    if (data != nullptr && elements > 0)
    {
        // Checked by division, so the product cannot wrap. It comes before the command id is
        // written, so a refused upload leaves nothing half-written in the stream.
        if (block.elementSize > SIZE_MAX / static_cast<size_t>(elements))
        {
            CLIENT_ERROR("Texture array upload larger than memory can hold");
            return;
        }
        size = static_cast<size_t>(block.elementSize) * static_cast<size_t>(elements);
    }
    WriteCommand(command);
    WriteAligned(*m_CurrentStream, block);
    // Copied whatever the flags say: texture callers may free or reuse the
    // bytes once the call returns (a streamed upload recycles its buffer).
    if (size != 0)
        WriteBufferData(data, size, false);
    SubmitCommands();
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                           int height, int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Recording)
        return m_Backend->UploadTexture2DArray(texture, data, elementSize, width, height, depth, format, mipCount,
                                               uploadFlags);
    const GfxArrayUploadBlock block = {texture.m_ID, 0, elementSize,
                                       {width, height, depth, static_cast<int32_t>(format), mipCount,
                                        static_cast<int32_t>(uploadFlags)}};
    WriteArrayUpload(kGfxCmd_UploadTexture2DArray, block, data, depth);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size,
                                             int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Recording)
        return m_Backend->UploadTextureCubeArray(texture, data, elementSize, size, count, format, mipCount, uploadFlags);
    const GfxArrayUploadBlock block = {texture.m_ID, 0, elementSize,
                                       {size, count, static_cast<int32_t>(format), mipCount,
                                        static_cast<int32_t>(uploadFlags), 0}};
    // Six faces for each cube map.
    const int faces = count > 0 && count <= INT32_MAX / 6 ? count * 6 : 0;
    // The element size counts one face here, so 4 cube maps send 24 elements.
    WriteArrayUpload(kGfxCmd_UploadTextureCubeArray, block, data, faces);
}

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    if (!m_Recording)
        return m_Backend->RegisterNativeTexture(texture, nativeTexture, dimension);
    const GfxNativeTextureBlock block = {texture.m_ID, 0, static_cast<int64_t>(nativeTexture),
                                         static_cast<int32_t>(dimension), 0};
    MarkRunOnce();
    WriteCommand(kGfxCmd_RegisterNativeTexture);
    WriteAligned(*m_CurrentStream, block);
    SubmitCommands();
}

bool GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (!m_Recording)
        return m_Backend->UnregisterNativeTexture(texture);
    // The worker removes the entry later; the caller learns only that the
    // request went.
    MarkRunOnce();
    WriteCommand(kGfxCmd_UnregisterNativeTexture);
    WriteI32(*m_CurrentStream, texture.m_ID);
    SubmitCommands();
    return true;
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    // Jobs still writing for this frame finish before the texture goes.
    if (GfxDevice* current = GetGfxDeviceUnchecked())
        current->WaitOnPendingJobFences();
    else
        WaitOnPendingJobFences();
    if (!m_Recording)
        return m_Backend->DeleteTexture(texture);
    MarkRunOnce();
    WriteCommand(kGfxCmd_DeleteTexture);
    WriteI32(*m_CurrentStream, texture.m_ID);
}

void GfxDeviceClient::GenerateMips(TextureID texture)
{
    if (!m_Recording)
        return m_Backend->GenerateMips(texture);
    WriteCommand(kGfxCmd_GenerateMips);
    WriteI32(*m_CurrentStream, texture.m_ID);
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    if (!m_Recording)
        return m_Backend->CopyTexture(source, destination);
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_CopyTexture);
    WriteI32(*m_CurrentStream, source.m_ID);
    WriteI32(*m_CurrentStream, destination.m_ID);
}

void GfxDeviceClient::CopyTextureRegionToTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY,
                                                 int width, int height, TextureID destination, int dstElement,
                                                 int dstMip, int dstX, int dstY)
{
    if (!m_Recording)
        return m_Backend->CopyTextureRegionToTexture(source, srcElement, srcMip, srcX, srcY, width, height, destination,
                                                     dstElement, dstMip, dstX, dstY);
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_CopyTextureRegionToTexture);
    // Twelve words in this order: the source's first, then the shared width and height, then the
    // destination's.
    for (int32_t value : {source.m_ID, srcElement, srcMip, srcX, srcY, width, height, destination.m_ID, dstElement,
                          dstMip, dstX, dstY})
        WriteI32(*m_CurrentStream, value);
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int srcElement, int srcMip, TextureID destination,
                                        int dstElement, int dstMip)
{
    if (!m_Recording)
        return m_Backend->CopyTextureRegion(source, srcElement, srcMip, destination, dstElement, dstMip);
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_CopyTextureRegion);
    for (int32_t value : {source.m_ID, srcElement, srcMip, destination.m_ID, dstElement, dstMip})
        WriteI32(*m_CurrentStream, value);
}

// Hands back the tile size, so the call has to have its answer before it returns. The block points
// at tileSize on this stack, which must stay until the worker has acknowledged. If the backend
// leaves the sizes alone, the caller gets 1 by 1. Either output pointer may be null.
void GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount,
                                          int32_t* tileWidth, int32_t* tileHeight)
{
    int32_t tileSize[2] = {1, 1};
    if (m_Recording)
        MarkRunOnce();
    if (!m_Recording || !m_HasStream)
        m_Backend->CreateSparseTexture(texture, width, height, format, mipCount, &tileSize[0], &tileSize[1]);
    else
    {
        // The ring, also while a list is recorded, so that the answer is
        // there when this call returns.
        ThreadedStreamBuffer* recording = m_CurrentStream;
        // m_CurrentStream is switched for the time of the call because WriteCommand,
        // SubmitCommands and WaitForAcknowledge all work on it, and the wait is skipped for any
        // stream but the ring.
        m_CurrentStream = m_Contexts[0].stream;
        const GfxSparseTextureBlock block = {texture.m_ID, width, height, static_cast<int32_t>(format), mipCount, 0,
                                             tileSize};
        WriteCommand(kGfxCmd_CreateSparseTexture);
        WriteAligned(*m_CurrentStream, block);
        SubmitCommands();
        WaitForAcknowledge();
        m_CurrentStream = recording;
    }
    if (tileWidth != nullptr)
        *tileWidth = tileSize[0];
    if (tileHeight != nullptr)
        *tileHeight = tileSize[1];
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              int dataSize, int rowBytes)
{
    if (!m_Recording)
        return m_Backend->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowBytes);
    MarkRunOnce();
    const int size = data != nullptr ? std::max(dataSize, 0) : 0;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_UploadSparseTextureTile);
    for (int32_t field : {texture.m_ID, tileX, tileY, mip, size, rowBytes})
        WriteI32(stream, field);
    if (size != 0)
        WriteBufferData(data, static_cast<size_t>(size), false);
    SubmitCommands();
}

// ---- Frames, fences, ownership

bool GfxDeviceClient::HandlesPresent() const { return m_HasStream ? true : m_Backend->HandlesPresent(); }

void GfxDeviceClient::PurgeVertexDeclarations()
{
    if (m_Declarations != nullptr)
        m_Declarations->PublishPendingDeclarations();
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = 1;
    m_StateChanged = 1;
    if (!m_Recording)
        m_Backend->BeginFrame();
    else
    {
        // At most one frame in flight: the previous present must be done.
        if (m_PresentPending && m_Worker->HasThread())
        {
            // One signal is owed however many presents were queued, since PresentFrameTo asks for
            // it only on the first. Clearing the flag lets the next present ask again.
            m_Worker->GetPresentDoneSemaphore().WaitForSignal();
            m_PresentPending = false;
        }
        WriteCommand(kGfxCmd_BeginFrame);
    }
    m_PresentValue = m_Backend->GetPresentSyncValue();
}

// Does nothing outside a frame. That matters after HandleInvalidState has ended the frame and
// recovery failed: the caller's own EndFrame then has no effect.
void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = 0;
    m_StateChanged = 1;
    if (!m_Recording)
        m_Backend->EndFrame();
    else
        WriteCommand(kGfxCmd_EndFrame);
    PurgeVertexDeclarations();
}

void GfxDeviceClient::PresentFrameTo(int target)
{
    m_BackBufferRecords[0]->trackingState = 0;
    m_BackBufferRecords[1]->trackingState = 0;
    if (!m_Recording)
    {
        // -1 selects the plain PresentFrame; while recording, the value is sent as it is.
        if (target == -1)
            m_Backend->PresentFrame();
        else
            m_Backend->PresentFrameTo(target);
        return;
    }
    // The worker is asked to signal only when no earlier present is still to be waited for. Two
    // presents before the next BeginFrame write true, then false, so one signal meets one wait. A
    // present recorded into a list asks for none, because BeginFrame would then wait on a command
    // that has not been sent.
    const bool signal = !m_PresentPending && m_Worker->HasThread() && m_CurrentStream == m_Contexts[0].stream;
    if (m_Worker->HasThread() && m_CurrentStream == m_Contexts[0].stream)
        m_PresentPending = true;
    ++m_PresentCount;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_PresentFrame);
    WriteBool(stream, signal);
    WriteI32(stream, target);
    WriteU32(stream, m_PresentCount);
    SubmitCommands();
}

void GfxDeviceClient::BeginDynamicVBOFrame(uint32_t frameNumber)
{
    if (!m_HasStream || !m_Recording)
        return m_Backend->BeginDynamicVBOFrame(frameNumber);
    WriteCommand(kGfxCmd_BeginDynamicVBOFrame);
    WriteU32(*m_CurrentStream, frameNumber);
    SubmitCommands();
}

bool GfxDeviceClient::IsValidState() { return m_Backend != nullptr ? m_Backend->IsValidState() : true; }

// Recovers an invalid device on this thread. Geometry jobs and the open frame are ended first,
// before ownership makes the backend callable from here. The frame is opened again only after a
// successful recovery, so on false the client is left outside a frame.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    EndAllGeometryJobs();
    const bool wasInFrame = m_InsideFrame != 0;
    if (wasInFrame)
        EndFrame();
    AcquireThreadOwnership();
    const bool recovered = m_Backend->HandleInvalidState();
    ReleaseThreadOwnership();
    if (wasInFrame && recovered)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::FlushCommands()
{
    if (!m_Recording)
        return m_Backend->FlushCommands();
    WriteCommand(kGfxCmd_FlushCommands);
    SubmitCommands();
}

// Blocks until the worker has acknowledged this command. Inside a display list the command is just
// recorded and the call returns at once.
void GfxDeviceClient::FinishRendering()
{
    if (!m_Recording)
        return m_Backend->FinishRendering();
    WriteCommand(kGfxCmd_FinishRendering);
    SubmitCommands();
    WaitForAcknowledge();
}

namespace
{
// Fence numbers skip 0 (no fence): from -1 the next one is 1.
int32_t NextFence(int32_t fence)
{
    // Added as unsigned, since signed overflow is undefined; INT32_MAX is followed by INT32_MIN.
    const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(fence) + 1u);
    return next == 0 ? 1 : next;
}
} // namespace

// Returns the number the worker's fence count has to reach for this command to have run, so both
// sides must count fences in the same steps. A client without a stream returns 0, as there is
// nothing to wait for.
CPUFence GfxDeviceClient::InsertCPUFence()
{
    if (!m_HasStream)
        return 0;
    // The fence counts on the ring only: a list recorded now has none.
    ThreadedStreamBuffer& ring = *m_Contexts[0].stream;
    WriteU32(ring, kGfxCmd_InsertCPUFence);
    ring.WriteSubmitData();
    m_CPUFence = NextFence(m_CPUFence);
    return static_cast<CPUFence>(m_CPUFence);
}

// Tells the number of the next InsertCPUFence without writing anything, so it can be handed out
// before the fence exists; WaitOnCPUFence refuses it until then.
CPUFence GfxDeviceClient::GetNextCPUFence()
{
    if (!m_HasStream)
        return 0;
    return static_cast<CPUFence>(NextFence(m_CPUFence));
}

void GfxDeviceClient::WaitOnCPUFence(CPUFence fence)
{
    if (!m_HasStream)
        return;
    const int32_t wanted = static_cast<int32_t>(fence);
    // The sign of the wrapped difference says which fence is newer, also across the overflow. With
    // the last fence at 7, waiting for 9 gives 2 and is refused, as nothing queued so far would
    // raise the count to 9; 7 gives 0 and 5 gives -2, and both go on.
    if (static_cast<int32_t>(static_cast<uint32_t>(wanted) - static_cast<uint32_t>(m_CPUFence)) > 0)
    {
        CLIENT_ERROR("CPU fence is invalid or very old!");
        return;
    }
    if (!m_Worker->HasThread())
        return;
    // A signal may belong to an earlier fence, so the count is compared again after each one:
    // waiting for 5 with the count at 3, a wake-up at 4 goes back to waiting.
    while (static_cast<int32_t>(static_cast<uint32_t>(wanted) - static_cast<uint32_t>(m_Worker->GetFenceCount())) > 0)
        m_Worker->GetFenceSemaphore().WaitForSignal();
}

// Moves the backend from the worker to this thread. Calls nest: only the outermost one sends the
// command, and inner ones just raise the depth. The acknowledge has to arrive before the backend
// is acquired here, so that two threads do not hold it together. The ring is written directly, so
// this works while a list is being recorded too. Afterwards m_Recording is false and calls reach
// the backend.
void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_HasStream)
        return;
    if (m_OwnershipDepth++ > 0)
        return;
    ThreadedStreamBuffer& ring = *m_Contexts[0].stream;
    WriteU32(ring, kGfxCmd_AcquireThreadOwnership);
    ring.WriteSubmitData();
    if (m_Worker->HasThread())
        m_Worker->GetAcknowledgeSemaphore().WaitForSignal();
    if (m_Backend != nullptr)
        m_Backend->AcquireThreadOwnership();
    SetRealGfxDeviceThread(CurrentThreadID());
    m_Recording = false;
}

// Undoes one AcquireThreadOwnership: at depth 2 it only counts down, at depth 1 it gives the
// backend up. This thread lets go before the worker is told to take over, the opposite order of
// the acquire. A threaded client returns from the last release only after the worker has answered.
void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_HasStream)
        return;
    if (m_OwnershipDepth-- > 1)
        return;
    if (m_Backend != nullptr)
        m_Backend->ReleaseThreadOwnership();
    m_Recording = true;
    ThreadedStreamBuffer& ring = *m_Contexts[0].stream;
    WriteU32(ring, kGfxCmd_ReleaseThreadOwnership);
    ring.WriteSubmitData();
    if (m_Worker->HasThread())
        m_Worker->GetAcknowledgeSemaphore().WaitForSignal();
}

// ---- Read-back and statistics

bool GfxDeviceClient::ReadPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    if (m_RecordingDisplayList)
    {
        // The answer would arrive after this call returned.
        CLIENT_ERROR("ReadPixels cannot be recorded into a display list");
        return false;
    }
    if (!m_Recording)
        return m_Backend->ReadPixels(x, y, width, height, rgba);
    // The block carries the addresses of this byte and of the caller's pixels, so the wait has to
    // keep this stack frame alive until the worker is done. The byte starts at 0, so the answer is
    // false unless it is set.
    uint8_t result = 0;
    struct ReadBlock
    {
        int32_t x, y, width, height;
        uint8_t* destination;
        uint8_t* result;
    } block = {x, y, width, height, rgba, &result};
    WriteCommand(kGfxCmd_ReadPixels);
    WriteAligned(*m_CurrentStream, block);
    SubmitCommands();
    WaitForAcknowledge();
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    // Refused for the same reason as ReadPixels: WaitForAcknowledge does not wait while a list is
    // current, and the block below points at this stack frame.
    if (m_RecordingDisplayList)
    {
        CLIENT_ERROR("ReadbackImage cannot be recorded into a display list");
        return false;
    }
    if (!m_Recording)
        return m_Backend->ReadbackImage(image, left, bottom, width, height, destX, destY);
    uint8_t result = 0;
    struct ReadbackBlock
    {
        ImageReference* image;
        int32_t values[6];
        uint8_t* result;
    } block = {&image, {left, bottom, width, height, destX, destY}, &result};
    WriteCommand(kGfxCmd_ReadbackImage);
    WriteAligned(*m_CurrentStream, block);
    SubmitCommands();
    WaitForAcknowledge();
    return result != 0;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                                            int height)
{
    if (!m_Recording)
        return m_Backend->GrabIntoRenderTexture(BackendSurface(color), BackendSurface(depth), x, y, width, height);
    struct GrabBlock
    {
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        int32_t x, y, width, height;
    } block = {color, depth, x, y, width, height};
    WriteCommand(kGfxCmd_GrabIntoRenderTexture);
    WriteAligned(*m_CurrentStream, block);
    SubmitCommands();
}

// The worker stores the backend's new back-buffer surfaces into this
// client's records before it acknowledges, so they are current on return.
void GfxDeviceClient::UpdateBackBuffer(const void* description)
{
    if (!m_Recording)
    {
        m_Backend->UpdateBackBuffer(description);
        return RefreshBackBufferRecords();
    }
    const GfxBackBufferBlock block = {description, GetBackBufferColorSurface(), GetBackBufferDepthSurface()};
    WriteCommand(kGfxCmd_UpdateBackBuffer);
    WriteAligned(*m_CurrentStream, block);
    SubmitCommands();
    WaitForAcknowledge();
}

// Does not wait: later commands that read the back-buffer records run on
// the worker after it has refreshed them.
bool GfxDeviceClient::SetActiveDisplay(int display)
{
    if (!m_Recording)
    {
        m_Backend->SetActiveDisplay(display);
        RefreshBackBufferRecords();
        return true;
    }
    const GfxBackBufferRecordsBlock block = {GetBackBufferColorSurface(), GetBackBufferDepthSurface()};
    WriteCommand(kGfxCmd_SetActiveDisplay);
    WriteI32(*m_CurrentStream, display);
    WriteAligned(*m_CurrentStream, block);
    SubmitCommands();
    return true;
}

// Marks the active targets with state 2, for the statistics only, and writes nothing to the
// stream. ImmediateEnd calls it before choosing between the two ways, so direct calls are tracked
// as well.
void GfxDeviceClient::BeforeDrawCall()
{
    if (!StatisticsActive())
        return;
    for (RenderSurfaceBase* surface : m_ActiveColor)
        SetTracking(surface, 2);
    SetTracking(m_ActiveDepth, 2);
}

// ---- Immediate mode. Attributes are written without submitting, so the
// worker never starts on a half-described vertex; the position closes a
// vertex and submits, and so do Begin and End.

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Recording)
        return m_Backend->ImmediateVertex(x, y, z);
    WriteCommand(kGfxCmd_ImmediateVertex);
    WriteF32(*m_CurrentStream, x);
    WriteF32(*m_CurrentStream, y);
    WriteF32(*m_CurrentStream, z);
    SubmitCommands();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Recording)
        return m_Backend->ImmediateNormal(x, y, z);
    WriteCommand(kGfxCmd_ImmediateNormal);
    WriteF32(*m_CurrentStream, x);
    WriteF32(*m_CurrentStream, y);
    WriteF32(*m_CurrentStream, z);
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Recording)
        return m_Backend->ImmediateColor(r, g, b, a);
    WriteCommand(kGfxCmd_ImmediateColor);
    WriteF32(*m_CurrentStream, r);
    WriteF32(*m_CurrentStream, g);
    WriteF32(*m_CurrentStream, b);
    WriteF32(*m_CurrentStream, a);
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Recording)
        return m_Backend->ImmediateTexCoordAll(x, y, z);
    WriteCommand(kGfxCmd_ImmediateTexCoordAll);
    WriteF32(*m_CurrentStream, x);
    WriteF32(*m_CurrentStream, y);
    WriteF32(*m_CurrentStream, z);
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Recording)
        return m_Backend->ImmediateTexCoord(unit, x, y, z);
    WriteCommand(kGfxCmd_ImmediateTexCoord);
    WriteI32(*m_CurrentStream, unit);
    WriteF32(*m_CurrentStream, x);
    WriteF32(*m_CurrentStream, y);
    WriteF32(*m_CurrentStream, z);
}

void GfxDeviceClient::ImmediateBegin(int primitiveType, uint32_t channelMask)
{
    if (!m_Recording)
        return m_Backend->ImmediateBegin(primitiveType, channelMask);
    WriteCommand(kGfxCmd_ImmediateBegin);
    WriteI32(*m_CurrentStream, primitiveType);
    WriteU32(*m_CurrentStream, channelMask);
    SubmitCommands();
}

void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    if (!m_Recording)
        return m_Backend->ImmediateEnd();
    WriteCommand(kGfxCmd_ImmediateEnd);
    SubmitCommands();
}

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    if (!m_Recording)
        return m_Backend->ResetFrameStats();
    WriteCommand(kGfxCmd_ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    m_BackBufferRecords[0]->trackingState = 0;
    m_BackBufferRecords[1]->trackingState = 0;
    GfxDevice::BeginFrameStats();
    if (!m_Recording)
        return m_Backend->BeginFrameStats();
    // The wait time is counted per frame: it starts at 0 here, and EndFrameStats subtracts it.
    GetMainThreadRingWaitTime().totalTicks = 0;
    WriteCommand(kGfxCmd_BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    // The base class closes the timing first, and the correction below works on its result: an
    // accumulated time of 0.012 s with 0.003 s spent waiting for ring space becomes 0.009 s.
    // Direct calls return before it.
    GfxDevice::EndFrameStats();
    if (!m_Recording)
        return m_Backend->EndFrameStats();
    // The main thread's time, less its waits for ring space.
    m_FrameStats.accumulatedTime = static_cast<float>(m_FrameStats.accumulatedTime - GetMainThreadRingWaitTime().GetSeconds());
    WriteCommand(kGfxCmd_EndFrameStats);
}

void GfxDeviceClient::SaveFrameStats()
{
    GfxDevice::SaveFrameStats();
    if (!m_Recording)
        return m_Backend->SaveFrameStats();
    WriteCommand(kGfxCmd_SaveFrameStats);
}

void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    if (!m_Recording)
        return m_Backend->RestoreFrameStats();
    WriteCommand(kGfxCmd_RestoreFrameStats);
}

// Replaces the client's numbers by the device's. With a worker its snapshot is copied without
// waiting, and the command written afterwards comes too late to affect that copy, so the numbers
// lag behind the commands already queued. In a direct call the backend's current ones are taken.
void GfxDeviceClient::SynchronizeFrameStats()
{
    if (!m_HasStream || !m_Recording)
    {
        m_FrameStats = m_Backend->GetFrameStats();
        return;
    }
    m_Worker->CopyStatisticsSnapshot(m_FrameStats);
    WriteCommand(kGfxCmd_SynchronizeFrameStats);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_StateChanged = 1;
    if (!m_Recording)
        return m_Backend->SetGlobalDepthBias(bias, slopeBias);
    WriteCommand(kGfxCmd_SetGlobalDepthBias);
    WriteF32(*m_CurrentStream, bias);
    WriteF32(*m_CurrentStream, slopeBias);
}

// ---- Plug-in events, asynchronous uploads and GPU fences

void GfxDeviceClient::IssuePluginEventToAll(int eventID)
{
    if (!m_Recording)
        return m_Backend->IssuePluginEventToAll(eventID);
    WriteCommand(kGfxCmd_IssuePluginEventToAll);
    WriteI32(*m_CurrentStream, eventID);
}

// The callback's address is sent and called later, so the plug-in's code has to stay loaded until
// the command has run.
void GfxDeviceClient::IssuePluginEvent(GfxPluginRenderEvent callback, int eventID)
{
    if (!m_Recording)
        return m_Backend->IssuePluginEvent(callback, eventID);
    WriteCommand(kGfxCmd_IssuePluginEvent);
    WritePtr(*m_CurrentStream, reinterpret_cast<const void*>(callback));
    WriteI32(*m_CurrentStream, eventID);
}

void GfxDeviceClient::IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventID, void* data,
                                              uint64_t size)
{
    if (!m_Recording)
        return m_Backend->IssuePluginEventAndData(callback, eventID, data, 0);
    // Checked before the command id is written, so a refused event leaves the stream untouched.
    if (size != 0 && data == nullptr)
    {
        CLIENT_ERROR("IssuePluginEventAndData: no data for the given size");
        return;
    }
    // With a size the bytes are copied now, so the caller may reuse them at
    // once; without one only the pointer travels and the plug-in keeps its
    // data alive until the callback has run.
    WriteCommand(kGfxCmd_IssuePluginEventAndData);
    WritePtr(*m_CurrentStream, reinterpret_cast<const void*>(callback));
    WriteI32(*m_CurrentStream, eventID);
    // The size also tells the reader which form follows: 0 means a pointer, anything else that
    // many bytes.
    WriteU64(*m_CurrentStream, size);
    if (size != 0)
        WriteBufferData(data, static_cast<size_t>(size), false);
    else
        WritePtr(*m_CurrentStream, data);
    SubmitCommands();
}

void GfxDeviceClient::IssuePluginEventWithRecord(GfxPluginRenderEventAndData callback, void* record)
{
    // Pass-through hands the caller's record on as it is; while this thread
    // holds the context of a threaded client the backend gets what the
    // worker would: the cell's object, in a copy of the record.
    if (!m_Recording && (!m_HasStream || record == nullptr))
        return m_Backend->IssuePluginEventWithRecord(callback, record);
    if (!m_Recording)
    {
        // The backend is called directly on this path, so a copy on the stack is enough, and the
        // caller's record keeps its cell.
        uint8_t copy[kPluginRecordSize];
        std::memcpy(copy, record, kPluginRecordSize);
        ResolvePluginRecordCell(copy);
        return m_Backend->IssuePluginEventWithRecord(callback, copy);
    }
    if (record == nullptr)
    {
        CLIENT_ERROR("IssuePluginEventWithRecord: no record given");
        return;
    }
    // The caller's record may change once this returns: it is copied.
    WriteCommand(kGfxCmd_IssuePluginEventWithRecord);
    WritePtr(*m_CurrentStream, reinterpret_cast<const void*>(callback));
    WriteArray(*m_CurrentStream, record, kPluginRecordSize, 8);
    SubmitCommands();
}

// While recording, the record is copied into the stream, so the caller's may change or go once
// this returns. A direct call passes the caller's own record.
void GfxDeviceClient::UpdateExternalTexture(GfxPluginRenderEventAndData callback, GfxExternalTextureRecord* record)
{
    if (!m_Recording)
        return m_Backend->UpdateExternalTexture(callback, record);
    if (record == nullptr)
    {
        CLIENT_ERROR("UpdateExternalTexture: no record given");
        return;
    }
    WriteCommand(kGfxCmd_UpdateExternalTexture);
    WritePtr(*m_CurrentStream, reinterpret_cast<const void*>(callback));
    WriteArray(*m_CurrentStream, record, sizeof(GfxExternalTextureRecord), 8);
    SubmitCommands();
}

void GfxDeviceClient::ProcessAsyncUploads(int timeSliceMs, int bufferSizeMiB, int flags)
{
    if (!m_Recording)
        return m_Backend->ProcessAsyncUploads(timeSliceMs, bufferSizeMiB, flags);
    WriteCommand(kGfxCmd_ProcessAsyncUploads);
    WriteI32(*m_CurrentStream, timeSliceMs);
    WriteI32(*m_CurrentStream, bufferSizeMiB);
    WriteI32(*m_CurrentStream, flags);
    SubmitCommands();
}

// While recording, this does not block the caller; the wait is left to the running of the command.
// The request is named by address and has to exist until then.
void GfxDeviceClient::WaitForAsyncUpload(int flags, void* request, uint64_t requestValue, int bufferSizeMiB)
{
    if (!m_Recording)
        return m_Backend->WaitForAsyncUpload(flags, request, requestValue, bufferSizeMiB);
    WriteCommand(kGfxCmd_WaitForAsyncUpload);
    WriteI32(*m_CurrentStream, flags);
    WritePtr(*m_CurrentStream, request);
    WriteU64(*m_CurrentStream, requestValue);
    WriteI32(*m_CurrentStream, bufferSizeMiB);
    SubmitCommands();
}

// Shared by insert and wait, which differ only in the command id. Submitting is left to the
// caller: InsertGPUFence submits, while WaitOnGPUFence lets a later command carry it.
void GfxDeviceClient::WriteGPUFence(uint32_t id, GpuFence* fence, int stage)
{
    WriteCommand(id);
    WritePtr(*m_CurrentStream, fence);
    WriteI32(*m_CurrentStream, stage);
    // Taken before the command can be read, so the worker's release after
    // running it never drops the record first. A replay would release it
    // once more than it was taken: a recording that carries one runs once.
    RetainGpuFence(fence);
    m_CurrentContext->oneShot = true;
}

void GfxDeviceClient::InsertGPUFence(GpuFence* fence, int stage)
{
    if (!m_Recording)
        return m_Backend->InsertGPUFence(fence, stage);
    WriteGPUFence(kGfxCmd_InsertGPUFence, fence, stage);
    SubmitCommands();
}

void GfxDeviceClient::WaitOnGPUFence(GpuFence* fence, int stage)
{
    if (!m_Recording)
        return m_Backend->WaitOnGPUFence(fence, stage);
    WriteGPUFence(kGfxCmd_WaitOnGPUFence, fence, stage);
}

// ---- Procedural draws and stereo. None submits: they reach the worker with
// the next submitted command.

void GfxDeviceClient::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    if (!m_Recording)
        return m_Backend->DrawProcedural(topology, vertexCount, instanceCount);
    WriteCommand(kGfxCmd_DrawProcedural);
    WriteI32(*m_CurrentStream, topology);
    WriteI32(*m_CurrentStream, vertexCount);
    WriteI32(*m_CurrentStream, instanceCount);
}

void GfxDeviceClient::DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset)
{
    if (!m_Recording)
        return m_Backend->DrawProceduralIndirect(topology, args, offset);
    WriteCommand(kGfxCmd_DrawProceduralIndirect);
    WriteI32(*m_CurrentStream, topology);
    WriteI32(*m_CurrentStream, args.m_ID);
    WriteU32(*m_CurrentStream, offset);
}

void GfxDeviceClient::DrawIndexedProcedural(GfxBuffer* indexBuffer, int topology, int indexCount, int instanceCount,
                                            int startIndex, int baseVertex)
{
    if (!m_Recording)
        return m_Backend->DrawIndexedProcedural(BackendBuffer(indexBuffer), topology, indexCount, instanceCount,
                                                startIndex, baseVertex);
    // The proxy goes by pointer: its backend buffer is read when the draw
    // runs, so a buffer created earlier in the stream is backed by then.
    WriteCommand(kGfxCmd_DrawIndexedProcedural);
    WriteI32(*m_CurrentStream, topology);
    WritePtr(*m_CurrentStream, indexBuffer);
    WriteI32(*m_CurrentStream, indexCount);
    WriteI32(*m_CurrentStream, instanceCount);
    WriteI32(*m_CurrentStream, startIndex);
    WriteI32(*m_CurrentStream, baseVertex);
}

void GfxDeviceClient::DrawIndexedProceduralIndirect(GfxBuffer* indexBuffer, int topology, ComputeBufferID args,
                                                    uint32_t offset)
{
    if (!m_Recording)
        return m_Backend->DrawIndexedProceduralIndirect(BackendBuffer(indexBuffer), topology, args, offset);
    WriteCommand(kGfxCmd_DrawIndexedProceduralIndirect);
    WriteI32(*m_CurrentStream, topology);
    WritePtr(*m_CurrentStream, indexBuffer);
    WriteI32(*m_CurrentStream, args.m_ID);
    WriteU32(*m_CurrentStream, offset);
}

void GfxDeviceClient::SetStereoTarget(int eye)
{
    if (!m_Recording)
        return m_Backend->SetStereoTarget(eye);
    WriteCommand(kGfxCmd_SetStereoTarget);
    WriteI32(*m_CurrentStream, eye);
}

// The count is checked before the mode is looked at, so both ways keep the same limit. A count of
// 0 is accepted even with a null array.
void GfxDeviceClient::InvalidateFramebufferAttachments(int count, const int* attachments)
{
    if (count < 0 || count > kMaxInvalidatedAttachments || (count > 0 && attachments == nullptr))
    {
        CLIENT_ERROR("InvalidateFramebufferAttachments: the attachment count is out of range");
        return;
    }
    if (!m_Recording)
        return m_Backend->InvalidateFramebufferAttachments(count, attachments);
    WriteCommand(kGfxCmd_InvalidateFramebufferAttachments);
    WriteI32(*m_CurrentStream, count);
    WriteArray(*m_CurrentStream, attachments, sizeof(int) * static_cast<size_t>(count), 4);
}

void GfxDeviceClient::SetSinglePassStereo(int mode)
{
    // The client's own mode changes first, in pass-through too.
    if (mode == GetSinglePassStereoMode())
        return;
    GfxDevice::SetSinglePassStereo(mode);
    if (!m_Recording)
        return m_Backend->SetSinglePassStereo(mode);
    WriteCommand(kGfxCmd_SetSinglePassStereo);
    WriteI32(*m_CurrentStream, mode);
}

void GfxDeviceClient::ForwardStereoViewport(int a, int b)
{
    if (!m_Recording)
        return m_Backend->ForwardStereoViewport(a, b);
    WriteCommand(kGfxCmd_ForwardStereoViewport);
    WriteI32(*m_CurrentStream, a);
    WriteI32(*m_CurrentStream, b);
}

// ---- Names and native handles

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Recording)
        return m_Backend->SetTextureName(texture, name);
    m_CurrentContext->oneShot = true;
    // The terminator is counted, so a three-letter name sends 4 bytes. A null name sends length 0
    // and no bytes.
    const size_t length = name != nullptr ? std::strlen(name) + 1 : 0;
    WriteCommand(kGfxCmd_SetTextureName);
    WriteI32(*m_CurrentStream, texture.m_ID);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(length));
    if (length != 0)
        WriteBufferData(name, length, false);
}

// Common tail of the naming calls for buffers, surfaces and programs. The name's bytes are copied,
// so the caller's string may go at once; the object is sent by address and has to exist when the
// command runs.
void GfxDeviceClient::WriteObjectName(uint32_t id, const void* object, const char* name)
{
    m_CurrentContext->oneShot = true;
    const size_t length = name != nullptr ? std::strlen(name) + 1 : 0;
    WriteCommand(id);
    WritePtr(*m_CurrentStream, object);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(length));
    if (length != 0)
        WriteBufferData(name, length, false);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!m_Recording)
        return m_Backend->SetBufferName(BackendBuffer(buffer), name);
    WriteObjectName(kGfxCmd_SetBufferName, buffer, name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr)
        return;
    if (!m_Recording)
        return m_Backend->SetRenderSurfaceName(BackendSurface(surface), name);
    WriteObjectName(kGfxCmd_SetRenderSurfaceName, surface, name);
}

// From a foreign thread the name is passed by pointer in a request, which works because the call
// waits until the request is done. The driving thread queues a copy of the string instead.
void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (IsOffDrivingThread())
    {
        GpuProgramRequest request;
        request.kind = GpuProgramRequest::kName;
        request.program = program;
        request.name = name;
        return RunGpuProgramRequest(request);
    }
    if (!m_Recording)
        return m_Backend->SetGpuProgramName(program, name);
    WriteObjectName(kGfxCmd_SetGpuProgramName, program, name);
}

void GfxDeviceClient::SetComputeProgramName(ComputeProgramHandle program, const char* name)
{
    if (program == nullptr)
        return;
    if (!m_Recording)
        return m_Backend->SetComputeProgramName(BackendComputeProgram(program), name);
    WriteObjectName(kGfxCmd_SetComputeProgramName, program, name);
}

// Asked of the backend directly from the calling thread, without taking ownership; the HDR version
// does the same.
RenderTextureFormat GfxDeviceClient::GetDefaultRenderTextureFormat() const
{
    return m_Backend->GetDefaultRenderTextureFormat();
}

RenderTextureFormat GfxDeviceClient::GetDefaultHDRRenderTextureFormat() const
{
    return m_Backend->GetDefaultHDRRenderTextureFormat();
}

// Ownership is borrowed for this one call, which for a threaded client means two round trips to
// the worker. Ring commands written before it have run by then, so objects they create already
// exist. The other native handle queries are bracketed in the same way.
void* GfxDeviceClient::GetNativeDevicePointer()
{
    AcquireThreadOwnership();
    void* pointer = m_Backend->GetNativeDevicePointer();
    ReleaseThreadOwnership();
    return pointer;
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    AcquireThreadOwnership();
    intptr_t pointer = m_Backend->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return pointer;
}

void* GfxDeviceClient::GetDisplayHandleForIndex(int display)
{
    AcquireThreadOwnership();
    void* handle = m_Backend->GetDisplayHandleForIndex(display);
    ReleaseThreadOwnership();
    return handle;
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    // The proxy is resolved only after ownership is taken: until its queued creation has run, it
    // has no backend buffer to name.
    void* pointer = m_Backend->GetNativeBufferPointer(BackendBuffer(buffer));
    ReleaseThreadOwnership();
    return pointer;
}

// Made with m_MemLabel, the label the destructor uses to delete m_DynamicVBO. The object is given
// a reference to this client, so it must not outlive it.
DynamicVBO* GfxDeviceClient::CreateDynamicVBO() { return VELMO_NEW(ThreadedDynamicVBO, m_MemLabel, *this); }
