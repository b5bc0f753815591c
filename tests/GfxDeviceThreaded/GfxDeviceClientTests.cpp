// Scripts of device calls run directly on a logging backend, through the
// client in pass-through and through the client with its worker thread; the
// backend must receive the same operations with the same arguments.

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "Runtime/GfxDevice/ComputeKernelResources.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "tests/GfxDeviceThreaded/LoggingGfxDevice.h"

namespace gfx_device_client_tests
{

namespace
{
// Tests run from kDirect to kThreaded and use the value as an index into an array of three logs,
// so the values must stay consecutive from 0. The direct run is the reference the other two are
// compared with.
enum Mode
{
    kDirect,
    kPassThrough,
    kThreaded
};

// The errors a script logs, captured while it lives.
class ErrorCapture
{
public:
    // The active capture is set before the hook is installed, so that the first message to arrive
    // already finds where to go.
    ErrorCapture() : m_Previous(GetConsoleHook()) { s_Active = this, SetConsoleHook(&Hook); }
    // Undone in the opposite order: the hook goes first, then the pointer it uses. The pointer
    // becomes null instead of returning to an earlier capture, so captures must not be nested.
    ~ErrorCapture() { SetConsoleHook(m_Previous), s_Active = nullptr; }
    // Counts the lines that contain the text; a line containing it twice counts once. The lock is
    // needed because the worker thread may log while the test counts.
    int Count(const char* text) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const std::string& line : m_Lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    // Runs on whichever thread logs. The message is formatted on that thread's stack first, cut at
    // 1023 characters if it is longer, and the lock is held just for the append.
    static bool Hook(int, const char* format, va_list args)
    {
        char line[1024];
        std::vsnprintf(line, sizeof(line), format, args);
        if (s_Active != nullptr)
        {
            std::lock_guard<std::mutex> lock(s_Active->m_Mutex);
            s_Active->m_Lines.push_back(line);
        }
        return true;
    }
    // The hook is a plain function without a user pointer, so it finds its capture through this
    // static.
    static ErrorCapture* s_Active;
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    ConsoleHook m_Previous;
};
ErrorCapture* ErrorCapture::s_Active = nullptr;

// What the plug-in callbacks of the scripts saw: their event ids.
std::vector<int>& PluginCalls()
{
    // The vector outlives the scripts and has no lock. A script clears it at its start, and reads
    // it after FinishRendering, when no callback can still be appending.
    static std::vector<int> calls;
    return calls;
}
void PluginEvent(int eventID) { PluginCalls().push_back(eventID); }
void PluginEventAndData(int eventID, void*) { PluginCalls().push_back(eventID); }

// A backend, and the device the script talks to in the given mode.
struct Rig
{
    explicit Rig(Mode mode) : mode(mode), backend(VELMO_NEW(LoggingGfxDevice, kMemGfxDevice))
    {
        // Immediate-mode geometry is drawn only while a vertex program is active; with this flag
        // off the backend releases the vertices without drawing them.
        backend->vertexStageActive = true;
        if (mode == kDirect)
        {
            device = backend;
            // In direct mode there is no client, so the rig itself registers the backend as the
            // real device and withdraws it again in the destructor.
            SetRealGfxDevice(backend);
        }
        else
        {
            client = CreateGfxDeviceClientWithBackend(backend, mode == kThreaded);
            device = client;
        }
        SetGfxDevice(device);
    }
    // Clears the current device before anything is destroyed. With a client, deleting it also ends
    // the worker and destroys the backend; without one, the backend is the rig's own to delete.
    ~Rig()
    {
        SetGfxDevice(nullptr);
        if (client != nullptr)
            VELMO_DELETE(client, kMemGfxDevice);
        else
        {
            VELMO_DELETE(backend, kMemGfxDevice);
            SetRealGfxDevice(nullptr);
        }
    }
    // Waits until the backend has run everything, then copies its log.
    std::vector<std::string> Finish()
    {
        // The wait adds a "FinishRendering" line, which the expected logs and sizes in this file
        // include. Without it the copy could race with the worker's appends.
        device->FinishRendering();
        return backend->log;
    }

    Mode mode;
    LoggingGfxDevice* backend;
    // Stays null in direct mode; the destructor relies on that to decide who deletes the backend.
    GfxDeviceClient* client = nullptr;
    GfxDevice* device = nullptr;
};

// An identity changed in two cells, with the scale at (0,0) and its negative at (2,3). Different
// scales give different contents, and the off-diagonal cell tells the matrix from its transpose.
Matrix4x4f Scaled(float scale)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 0) = scale;
    matrix.Get(2, 3) = -scale;
    return matrix;
}

// Since 31 is odd, seed + i * 31 takes all 256 byte values before it repeats. Adding i >> 12
// shifts each further 4096 bytes by one, so a block that lands in the wrong place by a multiple of
// 4096 is still noticed: with seed 1, byte 0 is 1 and byte 4096 is 2.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 12));
    return bytes;
}

// A buffer-write job: fills its mapped range with a pattern.
void FillMappedVertices(void* userData)
{
    GfxBufferWriteJobArgument& argument = *static_cast<GfxBufferWriteJobArgument*>(userData);
    uint8_t* bytes = static_cast<uint8_t*>(argument.vertices);
    // Writes 3, 10, 17 and so on. The null test is part of the loop condition, so a job without a
    // mapped range writes nothing whatever its byte count says.
    for (uint32_t i = 0; bytes != nullptr && i < argument.vertexBytes; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
}

// Records the worker reads by pointer: they must outlive the replay.
GfxBufferWriteJobArgument s_JobArguments[2];
// Static storage, because the batched-mesh command carries the address and not the indices: a
// later test expects this very pointer in the backend's log.
const uint16_t s_BatchIndices[3] = {0, 1, 2};

// Two subpasses over three surfaces, followed by passes that must be refused. It runs both as one
// of the scripts and in the test of native render passes, so it must behave the same whether or
// not the backend runs the pass itself.
void RenderPassScript(GfxDevice& d)
{
    RenderSurfaceBase* a = d.CreateRenderColorSurface(TextureID(41), 32, 32, 1, 1, TextureDimension(2), 8, 0);
    RenderSurfaceBase* b = d.CreateRenderColorSurface(TextureID(42), 32, 32, 1, 1, TextureDimension(2), 8, 0);
    RenderSurfaceBase* depth = d.CreateRenderDepthSurface(TextureID(), 32, 32, 1, 1, 2, 2, 0);
    RenderPassSetup pass;
    AttachmentDesc attachment;
    attachment.loadAction = kLoadActionClear;
    attachment.clearValue[0] = 0.5f;
    for (RenderSurfaceBase* surface : {a, b, depth})
    {
        // push_back stores a copy, so one record serves for the three attachments, which differ in
        // their surface alone.
        attachment.surface = surface;
        pass.attachments.push_back(attachment);
    }
    // Attachments are named by their position in the list above: a is 0, b is 1 and depth is 2.
    pass.depthAttachment = 2;
    SubPassDesc first;
    // The first subpass writes attachment 0. The second writes 1 and reads 0 as its input, so the
    // active colour has to change from a to b between them.
    first.colors.push_back(0);
    SubPassDesc second;
    second.colors.push_back(1);
    second.inputs.push_back(0);
    pass.subPasses.push_back(first);
    pass.subPasses.push_back(second);
    // The client answers the active targets itself (the logging
    // device keeps none).
    const bool client = dynamic_cast<GfxDeviceClient*>(&d) != nullptr;
    // Asked right after the call, the client must already name the first subpass's target: it
    // can't wait for the worker to begin the pass.
    d.BeginRenderPass(pass);
    EXPECT_EQ(client ? a : nullptr, d.GetActiveRenderColorSurface(0));
    d.NextSubPass();
    EXPECT_EQ(client ? b : nullptr, d.GetActiveRenderColorSurface(0));
    d.NextSubPass(); // already at the last: refused
    d.EndRenderPass();
    d.EndRenderPass(); // not inside one: refused

    // Nine colours or nine inputs in a subpass are refused before
    // anything changes.
    RenderPassSetup wide = pass;
    // Nine colours in the first subpass. The pass must not count as begun afterwards, since
    // nothing here ends it.
    wide.subPasses[0].colors.resize_initialized(9, 0);
    d.BeginRenderPass(wide);
    EXPECT_FALSE(d.IsInsideRenderPass());
    // The colour list goes back to one entry before the inputs grow to nine, so that the second
    // refusal is due to the inputs alone.
    wide.subPasses[0].colors.resize_initialized(1, 0);
    wide.subPasses[1].inputs.resize_initialized(9, 0);
    d.BeginRenderPass(wide);
    EXPECT_FALSE(d.IsInsideRenderPass());
    RenderTargetSetup none = {};
    // Unbinds the targets before the surfaces are destroyed, so that none of them is still bound
    // when it goes.
    d.SetRenderTargets(none);
    for (RenderSurfaceBase* surface : {a, b, depth})
        d.DestroyRenderSurface(surface);
}

// A name, which also becomes part of the test's name, and a function that makes the calls on
// whatever device it is given.
struct Script
{
    const char* name;
    std::function<void(GfxDevice&)> run;
};

// Each script runs three times, on a new backend every time, and its logs must be equal. It
// therefore has to make the same calls with the same values in each run. Data that a call takes by
// pointer is static, since the worker may read it after the script has returned; data that is
// copied at the call may be local.
const Script kScripts[] = {
    {"state",
     [](GfxDevice& d) {
         // Zero-initialised and then changed in single fields, so that two descriptions differ
         // exactly where the script makes them differ.
         GfxBlendState blend = {};
         blend.renderTargets[0].srcBlend = 5;
         const DeviceBlendState* a = d.CreateBlendState(blend);
         // A state description is compared over its whole record, padding included: this one byte
         // is enough to get a second state object, as the check below demands.
         blend.padding[1] = 1; // only the last byte differs
         const DeviceBlendState* b = d.CreateBlendState(blend);
         EXPECT_NE(a, b);
         d.SetBlendState(a);
         d.SetBlendState(b);
         GfxDepthState depth = {1, 4};
         d.SetDepthState(d.CreateDepthState(depth));
         GfxStencilState stencil = {};
         d.SetStencilState(d.CreateStencilState(stencil), 7);
         GfxRasterState raster = {2, 0, 0.0f, 1, 0, {0, 0}};
         d.SetRasterState(d.CreateRasterState(raster));
         d.SetInvertCulling(true);
         d.SetForceCullMode(1);
         d.SetWireframe(true);
         d.SetSRGBWrite(true);
         d.SetMaxBufferedFrames(2);
         d.BlendBarrier();
         d.InvalidateState();
         const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
         d.Clear(7, color, 0.5f, 3);
         d.SetGlobalDepthBias(1.5f, 2.5f);
     }},
    {"matrices and rectangles",
     [](GfxDevice& d) {
         d.SetWorldMatrix(Scaled(2));
         d.SetViewMatrix(Scaled(3));
         d.SetProjectionMatrix(Scaled(4));
         d.UpdateViewProjectionMatrix();
         d.SetInvertProjectionMatrix(true);
         d.SetStereoActiveEye(1);
         d.SetStereoMatrix(0, 1, Scaled(5));
         // The last value needs more than 32 bits, so a command that carried just its low half
         // would log a different number.
         d.LinkBackendEntries(1, 2, 3, 0x123456789ull);
         d.SetNegativeScaleBackface(true);
         d.SetViewport(RectInt(1, 2, 30, 40));
         // Read back immediately after the call. With a worker the command may not have run yet,
         // so the answer has to come from the client's own copy.
         EXPECT_EQ(30, d.GetViewport().width);
         d.SetScissorRect(RectInt(5, 6, 7, 8));
         d.DisableScissor();
         EXPECT_FALSE(d.IsScissorEnabled());
     }},
    {"buffers and draws",
     [](GfxDevice& d) {
         // Local memory: creation without the by-pointer flag copies it, so it may go when the
         // script returns even though the worker reads the contents later.
         const std::vector<uint8_t> vertices = Pattern(256, 1);
         GfxBufferDesc desc;
         desc.size = vertices.size();
         desc.stride = 16;
         desc.target = kGfxBufferTargetVertex;
         GfxBuffer* vb = d.CreateBuffer(desc, vertices.data());
         GfxBufferDesc indexDesc;
         indexDesc.size = 12;
         indexDesc.stride = 2;
         indexDesc.target = kGfxBufferTargetIndex;
         GfxBuffer* ib = d.CreateBuffer(indexDesc, nullptr);
         const std::vector<uint8_t> update = Pattern(12, 9);
         d.UpdateBuffer(ib, update.data());
         // Passed by pointer: the data outlives the worker's replay.
         static const std::vector<uint8_t> kept = Pattern(12, 5);
         d.UpdateBuffer(ib, kept.data(), GfxDevice::kGfxBufferDataByPointer);
         // The pointer covers 32 bytes that belong at offset 16 of the buffer. They are filled in
         // place, and EndBufferWrite says how many of them count; the buffer must not be assumed
         // to hold them before that.
         uint8_t* write = static_cast<uint8_t*>(d.BeginBufferWrite(vb, 16, 32));
         ASSERT_NE(nullptr, write);
         std::memset(write, 0x5A, 32);
         d.EndBufferWrite(vb, 32);
         VertexChannelsLayout layout = {};
         layout.channels[0] = ChannelInfo{0, 0, 0, 4};
         VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
         VertexStreamSource stream = {vb, 16};
         DrawBuffersRange ranges[2];
         ranges[0].indexCount = 6;
         ranges[1].vertexCount = 4;
         d.DrawBuffers(ib, kIndexFormat16, &stream, 1, ranges, 2, declaration, 3);
         d.DrawBuffers(nullptr, kIndexFormatNone, &stream, 1, ranges, 1, declaration, 1);
         d.DrawBuffersIndirect(ib, kIndexFormat16, &stream, 1, 2, vb, 12, declaration);
         // Deleted while the draws that use it may still be queued. The deletion travels behind
         // them in the stream, so they run first.
         d.DeleteBuffer(ib);
         d.DeleteBuffer(vb);
     }},
    {"surfaces and targets",
     [](GfxDevice& d) {
         RenderSurfaceBase* color = d.CreateRenderColorSurface(TextureID(40), 64, 32, 1, 1, TextureDimension(2), 8, 0);
         RenderSurfaceBase* depth = d.CreateRenderDepthSurface(TextureID(), 64, 32, 1, 1, 2, 2, 0);
         RenderTargetSetup setup = {};
         setup.color[0] = color;
         setup.colorCount = 1;
         setup.depth = depth;
         setup.cubeFace = -1;
         setup.depthSlice = -1;
         d.SetRenderTargets(setup);
         d.DiscardSurfaceContents(color);
         d.ResolveColorSurface(color, color);
         d.GrabIntoRenderTexture(color, nullptr, 1, 2, 3, 4);
         d.SetColorSurfaceOption(color, true);
         d.SetDepthSurfaceOption(depth, false);
         d.SetColorSurfaceParams(color, 3, -4, true, 0.25f);
         d.SetDepthSurfaceParams(depth, 1, 5, 6, false, 1.5f);
         d.SetSurfaceScale(color, 0.5f, 0.75f);
         d.SetRenderSurfaceResolveFlags(color, 5);
         // Static because the device receives the record's address, which the worker may read
         // after this function has returned.
         static RenderScaleRecord record = {0.5f, 0.75f, 2};
         d.SetRenderScaleRecord(&record);
         // The targets are unbound before the surfaces are destroyed, so the destroyed surfaces
         // are no longer the active ones.
         setup.color[0] = nullptr;
         setup.depth = nullptr;
         d.SetRenderTargets(setup);
         d.DestroyRenderSurface(color);
         d.DestroyRenderSurface(depth);
     }},
    {"render passes", &RenderPassScript},
    {"textures and names",
     [](GfxDevice& d) {
         const std::vector<uint8_t> pixels = Pattern(16 * 16 * 4, 3);
         d.UploadTexture2D(TextureID(21), TextureDimension(2), pixels.data(), static_cast<int>(pixels.size()), 16, 16,
                           static_cast<GraphicsFormat>(8), 1, 0, 0);
         d.UploadTextureSubData2D(TextureID(21), pixels.data(), 64, 0, 1, 1, 4, 4, static_cast<GraphicsFormat>(8));
         const std::vector<uint8_t> faces = Pattern(6 * 16, 4);
         d.UploadTextureCube(TextureID(22), faces.data(), 16, 2, static_cast<GraphicsFormat>(8), 1, 0);
         d.UploadTexture3D(TextureID(23), pixels.data(), 128, 2, 4, 4, static_cast<GraphicsFormat>(8), 1, 0);
         d.UploadTexture2DArray(TextureID(24), pixels.data(), 64, 4, 4, 3, static_cast<GraphicsFormat>(8), 1, 0);
         d.UploadTextureCubeArray(TextureID(25), faces.data(), 8, 1, 2, static_cast<GraphicsFormat>(8), 1, 0);
         // An upload without source bytes is valid and must arrive as such; the size still given
         // beside the null pointer must not make the client copy from it.
         d.UploadTexture2DArray(TextureID(26), nullptr, 64, 4, 4, 2, static_cast<GraphicsFormat>(8), 1, 0);
         d.CopyTextureRegionToTexture(TextureID(22), 1, 0, 2, 3, 4, 5, TextureID(24), 2, 0, 6, 7);
         d.CopyTextureRegion(TextureID(22), 3, 1, TextureID(25), 4, 0);
         // The native handle is wider than 32 bits, so a truncated one would show as a difference
         // between the logs.
         d.RegisterNativeTexture(TextureID(27), 0x1234567890ll, TextureDimension(2));
         d.UnregisterNativeTexture(TextureID(27));
         GfxTextureParam params[2] = {{TextureID(21), 0, 0, 2}, {TextureID(22), 1, 1, 4}};
         d.SetTextures(1, 2, params);
         // Two numbers are packed into each 64-bit entry, the first of them as 3 in the high half
         // and 1 in the low half. Both halves have to cross the stream.
         uint64_t samplers[2] = {(uint64_t(3) << 32) | 1u, (uint64_t(5) << 32) | 2u};
         d.SetTextureSamplers(1, 2, samplers);
         samplers[0] = 0; // copied, not referenced
         GfxTextureSamplerSettings sampler = {};
         sampler.filterMode = 1;
         d.SetTextureParams(TextureID(21), TextureDimension(2), sampler);
         d.SetTextureName(TextureID(21), "abc");
         d.DeleteTexture(TextureID(21));
     }},
    {"frames, constants and programs",
     [](GfxDevice& d) {
         d.BeginFrame();
         const std::vector<uint8_t> constants = Pattern(48, 5);
         // The key packs the buffer's size in bytes into the high half and its id into the low
         // half: here 48, which equals the length of the data, and 17.
         d.UpdateConstantBuffer((uint64_t(48) << 32) | 17u, constants.data(), 0);
         // The old and the new list name the same two ids. Buffer 17 goes from 48 to 96 bytes
         // while buffer 18 keeps its key, so the call sees a changed and an unchanged pair.
         uint64_t oldKeys[2] = {(uint64_t(48) << 32) | 17u, (uint64_t(64) << 32) | 18u};
         uint64_t newKeys[2] = {(uint64_t(96) << 32) | 17u, (uint64_t(64) << 32) | 18u};
         d.SetConstantBuffers(oldKeys, newKeys, 2, 32);
         oldKeys[0] = newKeys[0] = 0; // the caller reuses its lists at once
         d.SetConstantBuffers(nullptr, nullptr, 0, 0);
         GpuProgram* programs[kShaderTypeCount] = {};
         (void)programs;
         // Just an address to recognise in the log. The script makes no program for it, so the
         // value must be passed along and not read through.
         d.DestroyGpuProgram(reinterpret_cast<GpuProgram*>(uintptr_t(0x1230)));
         d.EndFrame();
         d.PresentFrame();
         d.BeginFrame();
         d.PresentFrameTo(2);
         d.PresentFrame(); // a second present before BeginFrame
         d.BeginFrame();
         d.FlushCommands();
         d.EndFrame();
     }},
    {"dynamic geometry",
     [](GfxDevice& d) {
         DynamicVBO& vbo = d.GetDynamicVBO();
         DynamicVBOChunkHandle handle;
         // Ten vertices of 12 bytes and six indices of 2 bytes, which gives the 120 and the 12
         // bytes written below. The assertion matters because both pointers are used right away.
         ASSERT_TRUE(vbo.GetChunk(12, 10, 2, 6, kPrimitiveTriangles, handle));
         const std::vector<uint8_t> vertices = Pattern(120, 6);
         std::memcpy(handle.vertices, vertices.data(), vertices.size());
         std::memset(handle.indices, 1, 12);
         // The release hands over the counts actually written and has to come before the draws,
         // which use the chunk by its handle.
         vbo.ReleaseChunk(handle, 10, 6);
         vbo.DrawChunk(handle, 1, 1, nullptr, nullptr, 0);
         // The draw before this one passes no range; this one draws a part of the same chunk, so a
         // chunk can be drawn more than once after its release.
         DynamicVBODrawRange range = {12, 0, 4, 2, 0, 6};
         vbo.DrawChunk(handle, 1, 1, nullptr, &range, 1);
     }},
    {"procedural draws and stereo",
     [](GfxDevice& d) {
         GfxBufferDesc indexDesc;
         indexDesc.size = 64;
         indexDesc.stride = 2;
         indexDesc.target = kGfxBufferTargetIndex;
         // Created in the same stream as the draws that use it.
         GfxBuffer* ib = d.CreateBuffer(indexDesc, nullptr);
         d.DrawProcedural(kPrimitiveTriangles, 6, 2);
         d.DrawProceduralIndirect(kPrimitiveLines, ComputeBufferID(7), 16);
         d.DrawIndexedProcedural(ib, kPrimitiveTriangles, 12, 1, 10, 3);
         d.DrawIndexedProceduralIndirect(ib, kPrimitiveTriangleStrip, ComputeBufferID(0), 4);
         d.SetStereoTarget(1);
         d.SetStereoTarget(0);
         const int attachments[3] = {0, 2, 8};
         d.InvalidateFramebufferAttachments(3, attachments);
         // The pair of calls that follows sets mode 1 twice, so a device may pass the change on
         // once; what counts is that the logs agree in the three modes.
         d.SetSinglePassStereo(0); // the current mode: nothing
         d.SetSinglePassStereo(1);
         d.SetSinglePassStereo(1);
         EXPECT_EQ(1, d.GetSinglePassStereoMode());
         d.SetSinglePassStereo(0);
         d.ForwardStereoViewport(3, 4);
         d.FlushCommands();
         d.DeleteBuffer(ib);
     }},
    {"plug-in events, uploads and GPU fences",
     [](GfxDevice& d) {
         // The list is static and still holds the ids of the run in the previous mode.
         PluginCalls().clear();
         d.IssuePluginEventToAll(3);
         d.IssuePluginEvent(&PluginEvent, 11);
         // With size 0 the pointer itself travels, so the payload must still exist when the worker
         // calls the plug-in. The call after it passes the size, which makes the device copy the
         // bytes.
         static int payload = 0;
         d.IssuePluginEventAndData(&PluginEventAndData, 12, &payload, 0);
         d.IssuePluginEventAndData(&PluginEventAndData, 13, &payload, sizeof(payload));
         // The record is copied at once.
         uint64_t record[4] = {1, 0, 3, 4};
         d.IssuePluginEventWithRecord(&PluginEventAndData, record);
         record[0] = 99;
         GfxExternalTextureRecord texture = {};
         texture.userData = 5;
         texture.textureID = TextureID(17);
         // The two record calls take no event id from the caller. The callback sees 6 for the
         // record above and 7 for this texture update, which are the last two ids in the expected
         // list.
         d.UpdateExternalTexture(&PluginEventAndData, &texture);
         d.ProcessAsyncUploads(2, 4, 21);
         static int request = 0;
         // The third argument exceeds 32 bits, so both of its halves have to arrive.
         d.WaitForAsyncUpload(21, &request, 0x100000003ull, 4);
         // Static, since the queued commands refer to the fence by address. Its fields are
         // assigned anew in each run because the object survives from one mode to the next.
         static GpuFence fence = {};
         fence.handle = 40;
         fence.refCount = 1;
         d.InsertGPUFence(&fence, 3);
         d.WaitOnGPUFence(&fence, 1);
         // The callbacks run on the worker thread in threaded mode, and their list has no lock.
         // After this wait they have run and the list can be read.
         d.FinishRendering();
         // Every callback ran, in stream order, on the rendering thread.
         EXPECT_EQ((std::vector<int>{11, 12, 13, 6, 7}), PluginCalls());
     }},
    {"immediate mode",
     [](GfxDevice& d) {
         d.ImmediateEnd(); // nothing open: nothing happens
         // The first End above has nothing to close and the second Begin below is ignored, so the
         // four vertices further down belong to this primitive.
         d.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
         d.ImmediateBegin(kPrimitiveLines, 1); // ignored while open
         d.ImmediateColor(1, 0, 0, 1);
         d.ImmediateNormal(0, 0, 1);
         d.ImmediateTexCoordAll(0.5f, 0.25f, 0);
         // Sets the coordinates of one unit after TexCoordAll has set them for the four. Units run
         // from 0 to 3, so the next call with unit 4 must change nothing.
         d.ImmediateTexCoord(3, 1, 2, 3);
         d.ImmediateTexCoord(4, 9, 9, 9); // no such unit
         for (int i = 0; i < 4; ++i)
             d.ImmediateVertex(float(i), float(i * 2), 0);
         d.ImmediateEnd();
         d.ImmediateBegin(kPrimitiveTriangleStrip, 5);
         // More than the 768 vertices that fit one chunk, so this strip is split and the vertices
         // needed to continue it are repeated.
         for (int i = 0; i < 800; ++i)
             d.ImmediateVertex(float(i), 0, 0);
         d.ImmediateColor(0, 1, 0, 1); // after the last position: reaches the worker with End
         d.ImmediateEnd();
     }},
    {"geometry jobs",
     [](GfxDevice& d) {
         GfxBufferDesc desc;
         desc.size = 64;
         desc.stride = 16;
         desc.target = kGfxBufferTargetVertex;
         desc.usage = kGfxBufferUsageDynamic;
         GfxBuffer* vb = d.CreateBuffer(desc, nullptr);
         // The entry names the buffer, offset 16 and 32 bytes; the two fields after the null
         // pointer would describe a second range and are zero. The argument record is static
         // because the job and the worker use it by pointer.
         GfxBufferWriteJobEntry entry = {d.AllocateGeometryJobHandle(), &s_JobArguments[0], vb, 16, 32, nullptr, 0, 0};
         d.ScheduleBufferWriteJobs(reinterpret_cast<void*>(&FillMappedVertices), &entry, 1, false);
         // Ending the job frees its handle's slot. Ending the same handle again must be recognised
         // as stale instead of ending whatever uses the slot next.
         d.EndGeometryJob(entry.handle);
         d.EndGeometryJob(entry.handle); // ended already: nothing
         // The freed slot is handed out again with a new generation.
         GfxBufferWriteJobEntry again = {d.AllocateGeometryJobHandle(), &s_JobArguments[1], vb, 0, 8, nullptr, 0, 0};
         // The low 24 bits of a handle are the slot and the bits above them its generation. The
         // second handle shares the slot but differs as a whole, which is how an old handle is
         // told from a new one.
         EXPECT_EQ(entry.handle & 0xFFFFFFu, again.handle & 0xFFFFFFu);
         EXPECT_NE(entry.handle, again.handle);
         d.ScheduleBufferWriteJobs(reinterpret_cast<void*>(&FillMappedVertices), &again, 1, false);
         d.EndAllGeometryJobs();
         EXPECT_FALSE(d.IsGeometryJobHandleValid(again.handle));
         d.EndAllGeometryJobs(); // nothing scheduled: the backend's pass finds nothing
         d.DeleteBuffer(vb);
     }},
    {"skinning and batching",
     [](GfxDevice& d) {
         // The calls just pass the record's address along. A static object gives the same address
         // in the three runs, so logs that contain it stay comparable.
         static const int record = 0;
         const SkinningRecord* skin = reinterpret_cast<const SkinningRecord*>(&record);
         GfxBufferDesc desc;
         desc.size = 48;
         desc.stride = 12;
         desc.target = kGfxBufferTargetVertex;
         GfxBuffer* source = d.CreateBuffer(desc, nullptr);
         GfxBuffer* weights = d.CreateBuffer(desc, nullptr);
         GfxBuffer* target = d.CreateBuffer(desc, nullptr);
         GPUSkinPoseBuffer* pose = d.CreateGPUSkinPoseBuffer();
         d.UpdateSkinPoseBuffer(pose, skin);
         // The same buffers are used twice with different offsets, counts and flags, so arguments
         // that got swapped or kept from the first call would show.
         d.SkinOnGPU(VertexStreamSource{source, 12}, weights, pose, target, 4, 2, 3, false);
         d.SkinOnGPU(VertexStreamSource{source, 24}, weights, pose, target, 1, 4, 0x83, true);
         d.UploadSkinMatricesFromJob(target, reinterpret_cast<SkinningJobRecord*>(const_cast<int*>(&record)));
         d.DeleteGPUSkinPoseBuffer(pose);

         VertexChannelsLayout layout;
         std::memset(&layout, 0, sizeof(layout));
         layout.channels[0] = ChannelInfo{0, 0, 0, 3}; // three 32-bit floats
         d.BeginDynamicBatching(3, 4, 12, d.GetVertexDeclaration(layout), 300, 900, 2);
         Matrix4x4f matrix;
         for (int i = 0; i < 16; ++i)
             matrix[i] = float(i);
         // The padding is filled as well, because the log identifies the record by a checksum over
         // its full size; indeterminate bytes would make the logs differ for no reason.
         GfxDynamicBatchVertexSource vertexSource;
         std::memset(static_cast<void*>(&vertexSource), 0x5A, sizeof(vertexSource));
         d.DynamicBatchMesh(&matrix, &vertexSource, 1, 2, s_BatchIndices, 3, 5, 6);
         // Copied: the worker sees the values at the call.
         matrix[0] = 99;
         vertexSource.padding[2] = 0;
         d.EndDynamicBatching(7);
         d.RecordSetPassCall();
         d.DeleteBuffer(source);
         d.DeleteBuffer(weights);
         d.DeleteBuffer(target);
         // Created, never updated, deleted: the backend's goes too.
         d.DeleteGPUSkinPoseBuffer(d.CreateGPUSkinPoseBuffer());
     }},
    {"compute",
     [](GfxDevice& d) {
         // A round trip through the compute calls. Some of them only queue work, while others have
         // to return an answer, so the script mixes values that the caller may change at once with
         // results it checks directly after the call.
         const std::vector<uint8_t> code = Pattern(300, 4);
         ComputeProgramHandle program = d.CreateComputeProgram(code.data(), code.size());
         ASSERT_NE(nullptr, program);
         // Used at once: the backend gets the program the worker made.
         d.SetComputeProgram(program);
         ComputeKernelResources resolved;
         d.ResolveComputeProgramResources(program, &resolved, nullptr, nullptr, kComputeResolveUpdateOnly);
         EXPECT_EQ(1, resolved.threadGroupSize[0]); // filled before the call returned
         const std::vector<uint8_t> data = Pattern(5000, 2);
         d.SetComputeBufferData(ComputeBufferID(7), data.data(), data.size(), 16);
         uint8_t readBack[8] = {};
         d.GetComputeBufferData(ComputeBufferID(7), readBack, sizeof(readBack), 2);
         // The expected byte is the sum of the buffer id 7, the offset 2 and the byte's own index
         // 5, which is 14. The id and the offset must both have reached the backend, and the bytes
         // must be back when the call returns.
         EXPECT_EQ(7 + 2 + 5, readBack[5]);
         d.SetComputeBufferCounterValue(ComputeBufferID(7), 42);
         d.CopyComputeBufferCount(ComputeBufferID(7), ComputeBufferID(8), 12);
         TextureID texture;
         texture.m_ID = 5;
         // The client answers from its own flag (the logging backend has
         // none), when the device can have random-write targets at all.
         GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(&d);
         GraphicsCaps* caps = GetGraphicsCaps();
         // The capabilities are shared by the whole process. The flags are changed below to show
         // both answers, and put back before the script goes on.
         const uint32_t features = caps->featureFlags;
         d.SetRandomWriteTargetTexture(1, texture);
         d.SetRandomWriteTargetBuffer(2, ComputeBufferID(8));
         if (client != nullptr)
         {
             // A target is bound in both checks. Without the random-write feature the client must
             // still answer no, and with it yes, so the flag of the bound targets alone doesn't
             // decide.
             caps->featureFlags = features & ~uint32_t(kGfxFeatureRandomWrite);
             EXPECT_FALSE(client->HasActiveRandomWriteTarget());
             caps->featureFlags = features | kGfxFeatureRandomWrite;
             EXPECT_TRUE(client->HasActiveRandomWriteTarget());
         }
         d.ClearRandomWriteTargets();
         if (client != nullptr)
         {
             EXPECT_FALSE(client->HasActiveRandomWriteTarget());
         }
         caps->featureFlags = features;
         const uint32_t sizes[2] = {16, 32};
         ConstantBufferHandle constants[2] = {};
         d.CreateComputeConstantBuffers(2, sizes, constants);
         // 64 bytes that serve two buffers: 16 bytes from offset 0 and 32 bytes from offset 16,
         // which ends at 48 and so stays inside the block.
         const std::vector<uint8_t> values = Pattern(64, 8);
         const uint32_t offsets[2] = {0, 16};
         const int bindPoints[2] = {0, 3};
         d.UpdateComputeConstantBuffers(2, constants, 3, values.size(), values.data(), sizes, offsets, bindPoints);
         // With no buffers to update the other arguments are irrelevant; the call must leave no
         // line that differs between the modes.
         d.UpdateComputeConstantBuffers(0, constants, 3, values.size(), values.data(), sizes, offsets,
                                        bindPoints); // nothing
         // The four lists: a texture at unit 2 mip 1 with sampler 3, three
         // read buffers, a texture written at unit 1 and a buffer at 4.
         const ComputeTextureResource textures[1] = {{texture.m_ID, 2, 1}};
         const int32_t samplers[1] = {3};
         const ComputeBufferResource buffers[3] = {{0, -1, 7}, {1, 2, 8}, {2, -1, 9}};
         const ComputeRandomWriteResource targets[2] = {{1, texture.m_ID, 2, 1 | kComputeImageTexture, 0},
                                                        {4, 0, 0, 4, 8}};
         d.UpdateComputeResources(1, textures, 1, samplers, 3, buffers, 2, targets);
         const int32_t count = 65;
         d.SetComputeUniform(program, 4, sizeof(count), &count);
         // Loose values by their record, of any length; a short one reaches
         // the backend too, which reports it.
         const ComputeLooseParam matrices = {11, 0, 3, 2, 4, 4};
         const std::vector<uint8_t> matrixBytes = Pattern(128, 3);
         d.SetComputeProgramUniform(program, matrices, matrixBytes.size(), matrixBytes.data());
         // Two bytes can't fill the matrices that the record describes. The client passes the
         // short block on with its true size and leaves the judgement to the backend.
         d.SetComputeProgramUniform(program, matrices, 2, matrixBytes.data());
         // The answer is a made-up handle, 0x1000 plus the index, so the index has to reach the
         // backend and the handle has to come back in the same call.
         EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(0x1002)), d.GetDisplayHandleForIndex(2));
         d.DispatchComputeProgram(program, 2, 1, 1);
         d.DispatchComputeProgramIndirect(program, ComputeBufferID(9), 8);
         d.SetComputeOption(3);
         d.SetComputeProgramName(program, "skin");
         d.SetGpuProgramName(reinterpret_cast<GpuProgram*>(uintptr_t(0x4560)), "");
         RenderSurfaceBase* surface = d.CreateRenderColorSurface(d.CreateTextureID(), 4, 4, 1, 1, 2, 8, 0);
         d.SetRenderSurfaceName(surface, "target");
         d.DestroyRenderSurface(surface);
         // Destroying sets the caller's handles to null, checked below for both. The compute
         // program's handle is treated the same way, which makes its second destruction a call
         // with null.
         d.DestroyComputeConstantBuffers(2, constants);
         EXPECT_EQ(nullptr, constants[0]);
         EXPECT_EQ(nullptr, constants[1]);
         d.DestroyComputeProgram(program);
         EXPECT_EQ(nullptr, program);
         d.DestroyComputeProgram(program); // null: nothing
     }},
    {"read-back",
     [](GfxDevice& d) {
         // Two by two pixels of four bytes each. The array starts as zeros, so the value checked
         // below can only come from the read.
         uint8_t pixels[2 * 2 * 4] = {};
         EXPECT_TRUE(d.ReadPixels(3, 0, 2, 2, pixels));
         EXPECT_EQ(3 + 7, pixels[1]); // written by the backend before the call returned
         // An empty rectangle is refused with false instead of counting as a read of nothing.
         EXPECT_FALSE(d.ReadPixels(0, 0, 0, 2, pixels));
     }},
    {"sparse textures",
     [](GfxDevice& d) {
         // The tile size is the backend's answer, there when the call returns.
         int32_t tileWidth = 0, tileHeight = 0;
         d.CreateSparseTexture(TextureID(24), 1024, 512, static_cast<GraphicsFormat>(8), 3, &tileWidth, &tileHeight);
         EXPECT_EQ(128, tileWidth);
         EXPECT_EQ(64, tileHeight);
         // One full tile of the size reported above: 128 x 64 texels of 4 bytes. The 512 passed
         // below is the length of one row, 128 x 4.
         const std::vector<uint8_t> tile = Pattern(128 * 64 * 4, 6);
         d.UploadSparseTextureTile(TextureID(24), 1, 2, 0, tile.data(), static_cast<int>(tile.size()), 512);
         // A tile without a source leaves the tile unbacked.
         d.UploadSparseTextureTile(TextureID(24), 3, 0, 1, nullptr, 0, 512);
     }},
};

// Holds no state: the test body builds a new rig for each mode, so a script can't see what an
// earlier run left on a device.
class DeviceScripts : public ::testing::TestWithParam<Script>
{
};

// Runs one script in the three modes and compares the logs line by line, order and arguments
// included. The checks inside the script run in each mode too, so a script may also assert what a
// call returns.
TEST_P(DeviceScripts, BackendReceivesTheSameCallsInEveryMode)
{
    std::vector<std::string> logs[3];
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        // Built anew per mode and destroyed at the end of the iteration. The backend's object
        // numbers thus start again at #1, without which equal calls would give different lines.
        Rig rig(static_cast<Mode>(mode));
        GetParam().run(*rig.device);
        logs[mode] = rig.Finish();
    }
    // Guards the comparisons below: two empty logs would be equal and prove nothing.
    ASSERT_FALSE(logs[kDirect].empty());
    EXPECT_EQ(logs[kDirect], logs[kPassThrough]);
    EXPECT_EQ(logs[kDirect], logs[kThreaded]);
}

INSTANTIATE_TEST_SUITE_P(Scripts, DeviceScripts, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) {
                             // Test names may hold letters, digits and underscores only, so other
                             // characters are replaced: "read-back" becomes read_back. Two script
                             // names must not become equal this way, since names have to be
                             // unique.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A plug-in record's handle cell reaches the worker's backend as the object
// the cell holds.
TEST(GfxDeviceClient, PluginRecordCellsBecomeTheirObjects)
{
    Rig rig(kThreaded);
    // Static, because the record carries the cell's address and the worker may read the cell after
    // the call has returned.
    static uint64_t cell = 0xABCD;
    // The second word is an address. The expected line shows abcd in its place, the cell's content
    // in hexadecimal, while the other words pass unchanged.
    const uint64_t record[4] = {1, reinterpret_cast<uint64_t>(&cell), 3, 4};
    rig.device->IssuePluginEventWithRecord(&PluginEventAndData, const_cast<uint64_t*>(record));
    const std::vector<std::string> log = rig.Finish();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "IssuePluginEventWithRecord 1 abcd 3 4"));
}

// While this thread holds the context the backend is called at once, with
// the cell resolved as the worker would; pass-through passes the record as
// the caller gave it.
TEST(GfxDeviceClient, PluginRecordCellsResolveWhileThisThreadOwnsTheDevice)
{
    static uint64_t cell = 0xABCD;
    uint64_t record[4] = {1, reinterpret_cast<uint64_t>(&cell), 3, 4};
    {
        // In a scope of its own, so that this rig is gone before the pass-through one registers
        // itself as the current device.
        Rig rig(kThreaded);
        rig.device->AcquireThreadOwnership();
        rig.device->IssuePluginEventWithRecord(&PluginEventAndData, record);
        // A reference to the live log, read without waiting. That works because this thread holds
        // the context, so the call above ran on the backend before it returned.
        const std::vector<std::string>& now = rig.backend->log;
        EXPECT_NE(now.end(), std::find(now.begin(), now.end(), "IssuePluginEventWithRecord 1 abcd 3 4"));
        EXPECT_EQ(reinterpret_cast<uint64_t>(&cell), record[1]) << "the caller's record stays as it was";
        // The context goes back to the worker before Finish asks the worker to catch up.
        rig.device->ReleaseThreadOwnership();
        rig.Finish();
    }
    Rig passThrough(kPassThrough);
    passThrough.device->IssuePluginEventWithRecord(&PluginEventAndData, record);
    char unchanged[96];
    // The expected line is built at run time, since the address of the cell differs from run to
    // run.
    std::snprintf(unchanged, sizeof(unchanged), "IssuePluginEventWithRecord 1 %llx 3 4",
                  static_cast<unsigned long long>(record[1]));
    const std::vector<std::string> log = passThrough.Finish();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), unchanged));
}

// Plug-in data with a size is copied at call time: the callback on the
// rendering thread sees the bytes as they were, at a copy, padded to 4.
TEST(GfxDeviceClient, PluginDataWithASizeTravelsAsACopy)
{
    // The callback is a plain function and can't capture, so what it saw goes into statics. The
    // test reads them after FinishRendering.
    static std::vector<uint8_t> seen;
    static const void* seenAt = nullptr;
    struct Plugin
    {
        static void Callback(int eventID, void* data)
        {
            seenAt = data;
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            // Event 5 is issued with five bytes, which are padded to the next multiple of four, so
            // eight can be read. Event 6 passes the bare pointer and four bytes are enough.
            seen.assign(bytes, bytes + (eventID == 5 ? 8 : 4));
        }
    };
    for (Mode mode : {kPassThrough, kThreaded})
    {
        Rig rig(mode);
        uint8_t data[8] = {1, 2, 3, 4, 5, 0, 0, 0};
        rig.device->IssuePluginEventAndData(&Plugin::Callback, 5, data, 5);
        std::memset(data, 0xEE, sizeof(data)); // the caller reuses its bytes at once
        rig.device->FinishRendering();
        if (mode == kPassThrough)
        {
            // Without a worker the callback runs inside the call, so no copy is needed and it sees
            // the caller's own address.
            EXPECT_EQ(static_cast<const void*>(data), seenAt);
            continue;
        }
        EXPECT_NE(static_cast<const void*>(data), seenAt);
        ASSERT_EQ(8u, seen.size());
        // Compares just the five bytes that were passed; nothing is expected of the three that pad
        // the copy.
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), std::vector<uint8_t>(seen.begin(), seen.begin() + 5));

        // Without a size the pointer itself travels.
        rig.device->IssuePluginEventAndData(&Plugin::Callback, 6, data, 0);
        rig.device->FinishRendering();
        // At this point the caller's memory must still exist, because no size was given and
        // nothing was copied.
        EXPECT_EQ(static_cast<const void*>(data), seenAt);
    }
}

// Uploads carry their slice, buffer size and stop texture, and the request
// they wait for; a GPU fence holds one more reference while its command is
// queued and is released by the worker once run.
TEST(GfxDeviceClient, UploadAndFenceCommandsCarryEveryValue)
{
    // Static because the hook below is a lambda without captures. It is cleared first so that a
    // repeated run of the test starts from nothing.
    static std::vector<GpuFence*> released;
    released.clear();
    GfxDeviceStartupHooks saved = GetGfxDeviceStartupHooks();
    GfxDeviceStartupHooks hooks = saved;
    // Replaces the release for this test: it drops the reference as the device expects and also
    // notes which fence was released, so the test can count the releases.
    hooks.releaseGpuFence = [](GpuFence* fence) {
        __atomic_fetch_sub(&fence->refCount, 1, __ATOMIC_RELEASE);
        released.push_back(fence);
    };
    // Installed before the rig exists and restored after it is gone, so that commands which are
    // still queued when the rig ends also find this hook.
    SetGfxDeviceStartupHooks(hooks);
    {
        Rig rig(kThreaded);
        GpuFence fence = {};
        fence.handle = 40;
        fence.refCount = 1;
        int request = 0;
        rig.device->ProcessAsyncUploads(3, 16, 21);
        // 0x100000007 is 4294967303 in the expected line; its low half alone would be 7.
        rig.device->WaitForAsyncUpload(22, &request, 0x100000007ull, 8);
        rig.device->InsertGPUFence(&fence, 2);
        rig.device->FinishRendering(); // one command in flight at a time
        rig.device->WaitOnGPUFence(&fence, 1);
        const std::vector<std::string> log = rig.Finish();
        char wait[96];
        std::snprintf(wait, sizeof(wait), "WaitForAsyncUpload 22 %p 4294967303 8", static_cast<void*>(&request));
        const std::vector<std::string> expected = {"ProcessAsyncUploads 3 16 21", wait, "InsertGPUFence 40 2",
                                                   "FinishRendering", "WaitOnGPUFence 40 1", "FinishRendering"};
        EXPECT_EQ(expected, log);
        // The count the backend saw while running each of the two commands: one reference of the
        // test's plus one held by the queued command. With both commands in flight together it
        // could have been three, hence the wait between them.
        EXPECT_EQ((std::vector<int>{2, 2}), rig.backend->fenceRefsSeen);
        EXPECT_EQ((std::vector<GpuFence*>{&fence, &fence}), released);
        // Both references taken for the queue are back, and the test's own is left. The fence is a
        // local variable, so nothing may still refer to it after this block.
        EXPECT_EQ(1, fence.refCount);
    }
    SetGfxDeviceStartupHooks(saved);
}

// Jobs that are still running may write to a texture's data, so the deletion first completes the
// pending fences. An empty list right after the call shows that this happens on the calling
// thread, before the command is sent, and not on the worker.
TEST(GfxDeviceClient, DeletingATextureFirstWaitsForThePendingJobs)
{
    for (Mode mode : {kPassThrough, kThreaded})
    {
        Rig rig(mode);
        rig.device->GetPendingJobFences().push_back(JobFence());
        rig.device->DeleteTexture(TextureID(5));
        EXPECT_TRUE(rig.device->GetPendingJobFences().empty()) << mode;
        const std::vector<std::string> log = rig.Finish();
        EXPECT_EQ("DeleteTexture 5", log.front()) << mode;
    }
}

// The client compares a new value with its own copy and drops the call when they are equal. The
// expected log lists exactly the changes, and the queries in between must answer from that copy
// without waiting for the worker.
TEST(GfxDeviceClient, UnchangedStateIsNeitherSentNorForwarded)
{
    for (Mode mode : {kPassThrough, kThreaded})
    {
        Rig rig(mode);
        GfxDevice& d = *rig.device;
        GfxBlendState blend = {};
        const DeviceBlendState* first = d.CreateBlendState(blend);
        // An equal description returns the existing object, so the log shows one CreateBlendState
        // for the two calls.
        EXPECT_EQ(first, d.CreateBlendState(blend));
        d.SetInvertProjectionMatrix(false); // the current value
        d.SetStereoActiveEye(d.GetStereoActiveEye());
        // No frame was begun, so there is nothing to end and no line for it appears below.
        d.EndFrame(); // outside a frame
        d.SetWireframe(true);
        d.SetSRGBWrite(true);
        EXPECT_TRUE(d.GetWireframe());
        EXPECT_TRUE(d.GetSRGBWrite());
        // Turning both flags off again shows that the comparison is with the latest value: a
        // return to the initial state is a change and must be sent.
        d.SetWireframe(false);
        d.SetSRGBWrite(false);
        RenderSurfaceBase* color = d.CreateRenderColorSurface(TextureID(1), 8, 8, 1, 1, TextureDimension(2), 8, 0);
        RenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.colorCount = 1;
        d.SetRenderTargets(setup);
        // Queries are answered on the client at once.
        d.SetViewport(RectInt(1, 2, 3, 4));
        EXPECT_EQ(3, d.GetViewport().width);
        EXPECT_EQ(color, d.GetActiveRenderColorSurface(0));
        EXPECT_EQ(8, d.GetActiveRenderTargetWidth());
        EXPECT_FALSE(d.IsScissorEnabled());
        const std::vector<std::string> log = rig.Finish();
        EXPECT_TRUE(d.GetWireframe() == false && d.GetSRGBWrite() == false);
        char blendLine[64];
        std::snprintf(blendLine, sizeof(blendLine), "CreateBlendState #1 %u", LogChecksum(&blend, sizeof(blend)));
        // Objects are numbered in the order of creation: the blend state is #1 and the surface #2.
        // The missing depth surface is written as #0.
        const std::vector<std::string> expected = {blendLine,
                                                   "SetWireframe 1",
                                                   "SetSRGBWrite 1",
                                                   "SetWireframe 0",
                                                   "SetSRGBWrite 0",
                                                   "CreateColorSurfacePlatform #2 8x8 8",
                                                   "SetRenderTargets 1 #2 #0 mip 0 face 0",
                                                   "SetViewport 1 2 3 4",
                                                   "FinishRendering"};
        EXPECT_EQ(expected, log) << mode;
        // After the log was copied, so the destruction isn't part of the expected lines.
        d.DestroyRenderSurface(color);
    }
}

// Buffer contents flagged as passed by pointer reach the backend as the
// caller's own memory; without the flag the threaded device hands over its
// copy, so the caller may change its memory at once.
TEST(GfxDeviceClient, BufferDataFlaggedByPointerReachesTheBackendAsTheCallersMemory)
{
    for (Mode mode : {kDirect, kThreaded})
    {
        Rig rig(mode);
        std::vector<uint8_t> bytes = Pattern(64, 3);
        GfxBufferDesc desc;
        desc.size = bytes.size();
        GfxBuffer* buffer = rig.device->CreateBuffer(desc, bytes.data(), GfxDevice::kGfxBufferDataByPointer);
        // Waits so that the pointer the backend noted can be read here. It is also the point from
        // which the caller may change or free memory passed by pointer.
        rig.device->FinishRendering();
        EXPECT_EQ(bytes.data(), rig.backend->lastBufferData) << mode;
        rig.device->UpdateBuffer(buffer, bytes.data(), GfxDevice::kGfxBufferDataByPointer);
        rig.device->FinishRendering();
        EXPECT_EQ(bytes.data(), rig.backend->lastBufferData) << mode;
        rig.device->UpdateBuffer(buffer, bytes.data());
        rig.device->FinishRendering();
        // Checked with a worker only. A direct call hands the caller's pointer to the backend even
        // without the flag, so there the addresses are equal.
        if (mode == kThreaded)
            EXPECT_NE(bytes.data(), rig.backend->lastBufferData);
        std::vector<std::string> log;
        // The text "Buffer #" occurs in both CreateBuffer and UpdateBuffer lines and drops the
        // FinishRendering lines that the waits add in between.
        for (const std::string& line : rig.Finish())
            if (line.find("Buffer #") != std::string::npos)
                log.push_back(line);
        ASSERT_EQ(3u, log.size()) << mode;
        const unsigned sum = LogChecksum(bytes.data(), bytes.size());
        // The last number is the by-pointer flag as the backend received it: 1 for the creation
        // and the first update, 0 for the plain one. The checksum is the same for the three since
        // the bytes never change.
        EXPECT_EQ("CreateBuffer #1 64 " + std::to_string(sum) + " 1", log[0]);
        EXPECT_EQ("UpdateBuffer #1 64 " + std::to_string(sum) + " 1", log[1]);
        EXPECT_EQ("UpdateBuffer #1 64 " + std::to_string(sum) + " 0", log[2]);
        rig.device->DeleteBuffer(buffer);
    }
}

namespace
{
// Holds the worker inside a plug-in event until the test lets it go.
std::atomic<bool> s_WorkerHeld{false};
// Keeps the worker busy inside a command so that what follows stays queued. The flag must be set
// before the event is issued, or the worker passes straight through, and cleared before anything
// waits for the worker, or that wait never ends.
void HoldWorker(int) { while (s_WorkerHeld) std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
} // namespace

// Texture callers may free or reuse the source bytes once an upload returns
// (a streamed upload recycles its buffer at once), whatever its flags say:
// the threaded device uploads the bytes as they were at the call.
TEST(GfxDeviceClient, TextureUploadsCarryTheBytesAsTheyWereAtTheCall)
{
    // 128 bytes: two slices of 4 x 4 texels with 4 bytes each, which fits both the single upload
    // and the array of two.
    const std::vector<uint8_t> original = Pattern(4 * 4 * 4 * 2, 7);
    const std::string sum = std::to_string(LogChecksum(original.data(), original.size()));
    const struct
    {
        const char* expected;
        std::function<void(GfxDevice&, const uint8_t*)> upload;
    } uploads[] = {
        {"UploadTexture2D 31 2 128 ",
         [](GfxDevice& d, const uint8_t* bytes) {
             d.UploadTexture2D(TextureID(31), TextureDimension(2), bytes, 128, 4, 4, static_cast<GraphicsFormat>(8), 1,
                               1, 0);
         }},
        {"UploadTexture2DArray 32 ",
         [](GfxDevice& d, const uint8_t* bytes) {
             d.UploadTexture2DArray(TextureID(32), bytes, 64, 4, 4, 2, static_cast<GraphicsFormat>(8), 1, 1);
         }},
    };
    for (const auto& upload : uploads)
    {
        Rig rig(kThreaded);
        std::vector<uint8_t> bytes = original;
        // From here until the flag is cleared the worker can't reach the upload. Zeroing the bytes
        // in that window makes certain that the change comes before the backend's read.
        s_WorkerHeld = true;
        rig.device->IssuePluginEvent(&HoldWorker, 1);
        upload.upload(*rig.device, bytes.data());
        std::fill(bytes.begin(), bytes.end(), uint8_t(0));
        s_WorkerHeld = false;
        const std::vector<std::string> log = rig.Finish();
        const auto line = std::find_if(log.begin(), log.end(), [&](const std::string& entry) {
            return entry.rfind(upload.expected, 0) == 0;
        });
        ASSERT_NE(log.end(), line) << upload.expected;
        // The checksum of the original bytes, with a space on either side so that it can't match a
        // part of a longer number.
        EXPECT_NE(std::string::npos, line->find(" " + sum + " ")) << *line;
    }
}

// An alias takes the description its surface has at the call: the main
// thread may change the record before the worker gets to it.
TEST(GfxDeviceClient, AnAliasTakesItsSurfacesDescriptionAtTheCall)
{
    Rig rig(kThreaded);
    RenderSurfaceBase* source = rig.device->CreateRenderColorSurface(TextureID(51), 16, 8, 1, 1, TextureDimension(2), 8, 0);
    s_WorkerHeld = true;
    rig.device->IssuePluginEvent(&HoldWorker, 1);
    // Created while the worker is held, so the command is still waiting when the alias's width is
    // changed on the next line.
    RenderSurfaceBase* alias = rig.device->CreateRenderSurfaceAlias(TextureID(52), *source);
    alias->width = 99;
    s_WorkerHeld = false;
    const std::vector<std::string> log = rig.Finish();
    const auto line = std::find_if(log.begin(), log.end(), [](const std::string& entry) {
        return entry.rfind("AliasRenderSurfacePlatform ", 0) == 0;
    });
    ASSERT_NE(log.end(), line);
    // The backend must see 16x8, the source's size at the call. A command that read the client's
    // record when it ran would log 99 instead of 16.
    EXPECT_NE(std::string::npos, line->find(" 16x8 texture 52 of 51")) << *line;
    rig.device->DestroyRenderSurface(alias);
    rig.device->DestroyRenderSurface(source);
}

// Constant data, copied sheets and parameter values ride along with the
// next submitted command instead of publishing the ring each time.
TEST(GfxDeviceClient, DataOfUnsubmittedCommandsWaitsForTheNextSubmit)
{
    // The client is put together by hand here, because the factory used elsewhere would start the
    // worker thread, which would consume the ring under test.
    LoggingGfxDevice* backend = VELMO_NEW(LoggingGfxDevice, kMemGfxDevice);
    // No worker thread: what is written stays in the ring.
    GfxDeviceClient* client = VELMO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, true);
    client->SetRealDevice(backend);
    // The ring itself is inspected: with no reader, a submit stays visible in it until the test
    // looks.
    ThreadedStreamBuffer& ring = *client->GetCurrentStream();
    const std::vector<uint8_t> constants = Pattern(48, 5);
    client->UpdateConstantBuffer((uint64_t(48) << 32) | 17u, constants.data(), 0);
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(7, 0, 2.5f);
    client->SetShaderPropertiesCopied(sheet);
    // Both calls have written to the ring, but a reader wouldn't see anything yet. Publishing has
    // a cost, and such data is useless to the worker before the command that uses it.
    EXPECT_FALSE(ring.HasSubmittedData());
    // Texture parameters are submitted: they carry everything before them.
    client->SetTextureParams(TextureID(3), TextureDimension(2), GfxTextureSamplerSettings{});
    EXPECT_TRUE(ring.HasSubmittedData());
    VELMO_DELETE(client, kMemGfxDevice); // and the backend with its worker
}

// A shared sheet reaches the backend as the caller's sheet in every mode,
// held by a reference of its own until the worker is done with it; a
// recorded list copies it, as it replays it more than once.
TEST(GfxDeviceClient, SharedPropertySheetsTravelByReference)
{
    for (Mode mode : {kDirect, kPassThrough, kThreaded})
    {
        Rig rig(mode);
        // Allocated and counted, not a local variable: the device takes a reference, and the sheet
        // has to live until the last holder lets go.
        ShaderPropertySheet* sheet = VELMO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        sheet->SetFloat(7, 0, 2.5f);
        rig.device->SetShaderPropertiesShared(*sheet);
        ShaderPropertySheet empty;
        // Skipped in direct mode, where no client stands in between to drop the empty sheet before
        // it gets to the backend.
        if (mode != kDirect)
            rig.device->SetShaderPropertiesShared(empty); // the client ignores it
        std::vector<std::string> log = rig.Finish();
        const float value = 2.5f;
        const std::string line = "SetShaderPropertiesShared 1 " + std::to_string(LogChecksum(&value, sizeof(value)));
        EXPECT_EQ(1, std::count(log.begin(), log.end(), line)) << mode;
        // The common start matches both the shared and the copied form, so a sheet that arrived in
        // the other form would be counted too.
        const auto sheetCalls = [](const std::vector<std::string>& lines) {
            return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("SetShaderProperties", 0) == 0; });
        };
        EXPECT_EQ(1, sheetCalls(log)) << mode << ": the empty sheet is ignored";
        // After the wait the worker has dropped the reference it held for the queued command, and
        // the caller's own remains.
        EXPECT_EQ(1, sheet->GetRefCount()) << mode;
        if (mode == kThreaded)
        {
            ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
            rig.device->SetShaderPropertiesShared(*sheet);
            ThreadedDisplayList* list = nullptr;
            ASSERT_TRUE(rig.client->EndRecordingDisplayList(list, nullptr));
            EXPECT_EQ(1, sheet->GetRefCount()) << "the list holds a copy";
            // The log is cumulative and now also has the run at the end of the recording. The list
            // itself is never called here, so one copied line is expected.
            log = rig.Finish();
            const std::string copied = "SetShaderPropertiesCopied 1 " + std::to_string(LogChecksum(&value, sizeof(value)));
            EXPECT_EQ(1, std::count(log.begin(), log.end(), copied));
            list->Release();
        }
        // Gives up the last reference. Nothing else may hold one at this point, which the count
        // checks above have established.
        sheet->Release();
    }
}

namespace
{
// Set by the test once the device call has returned, and read by the job, so it tells whether the
// caller was blocked by the job.
std::atomic<bool> s_CallerWentOn{false};
struct BlockFill
{
    uint8_t* block = nullptr;
    bool sawCallerGoOn = false;
};
// Waits up to about two seconds for the caller to go on, then fills the block in either case. If
// the device did wait for the job on the calling thread, the test would fail on sawCallerGoOn
// instead of hanging forever.
void FillBlockOnceTheCallerGoesOn(void* user)
{
    BlockFill* fill = static_cast<BlockFill*>(user);
    for (int i = 0; i < 2000 && !s_CallerWentOn.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fill->sawCallerGoOn = s_CallerWentOn.load();
    std::memset(fill->block, 0x3C, 16);
}
} // namespace

// Constant buffers filled by jobs: the worker waits for the jobs, so the
// calling thread goes on at once, and the backend gets what they wrote.
TEST(GfxDeviceClient, ConstantBuffersFromJobsAreWaitedForOnTheWorker)
{
    // One worker thread is enough for the single job, and it must be a thread other than the
    // caller: the job waits for the caller to proceed.
    CreateJobQueue("Test Jobs", "Worker Thread", 1);
    {
        // The rig's scope ends before the job system is shut down, because the device may still
        // have to complete fences while it is destroyed.
        Rig rig(kThreaded);
        s_CallerWentOn = false;
        const uint32_t size = 16;
        void* blocks[1] = {};
        // The device hands out the memory that the job fills, so that the block can later be
        // passed to the worker without a copy.
        rig.device->AllocateJobConstantBufferData(1, &size, blocks);
        ASSERT_NE(nullptr, blocks[0]);
        BlockFill fill;
        fill.block = static_cast<uint8_t*>(blocks[0]);
        JobFence fence;
        // The fence returned here stands between the job's writes and the backend's read; the
        // device receives it below together with the block.
        ScheduleJob(fence, &FillBlockOnceTheCallerGoesOn, &fill, kJobFlagImmediate);
        // The size in the high half and an id in the low half, as for a directly updated constant
        // buffer. The 16 must match the block allocated above and the bytes the job writes.
        const uint64_t key = (static_cast<uint64_t>(size) << 32) | 77u;
        rig.device->UpdateConstantBuffersFromJob(fence, 1, &key, blocks);
        // Only now may the job finish. Had the call above waited for it, this line would have been
        // reached after the job gave up.
        s_CallerWentOn = true;
        const std::vector<std::string> log = rig.Finish();
        EXPECT_TRUE(fill.sawCallerGoOn) << "the caller waited for the job";
        // Ownership moved with the call, and the caller's pointer is cleared so that it can't be
        // used or freed twice.
        EXPECT_EQ(nullptr, blocks[0]) << "the block is the worker's to free";
        uint8_t written[16];
        std::memset(written, 0x3C, sizeof(written));
        char line[96];
        std::snprintf(line, sizeof(line), "UpdateConstantBuffer %llx %u 0", static_cast<unsigned long long>(key),
                      LogChecksum(written, sizeof(written)));
        EXPECT_EQ(1, std::count(log.begin(), log.end(), std::string(line)));
    }
    ShutdownJobSystemThreads();
    CleanupJobSystem();
}

// Covers the ways a block can pass through the ring: whole, in pieces, and in pieces while the
// worker is already freeing space. The last size is the ring plus 4099 bytes, which isn't a
// multiple of 4, so the tail is tested too.
TEST(GfxDeviceClient, DataBlocksAroundHalfTheRingArriveIntact)
{
    // Exactly half the ring goes in one piece, one byte more is streamed;
    // a block larger than the ring passes too.
    const size_t half = kGfxDeviceClientRingSize / 2;
    for (size_t size : {half, half + 1, size_t(kGfxDeviceClientRingSize) + 4096 + 3})
    {
        Rig rig(kThreaded);
        const std::vector<uint8_t> bytes = Pattern(size, static_cast<uint8_t>(size));
        GfxBufferDesc desc;
        desc.size = size;
        GfxBuffer* buffer = rig.device->CreateBuffer(desc, bytes.data());
        rig.device->UpdateBuffer(buffer, bytes.data());
        const std::vector<std::string> log = rig.Finish();
        char expected[64];
        std::snprintf(expected, sizeof(expected), "UpdateBuffer #1 %zu %u 0", size, LogChecksum(bytes.data(), size));
        // Creation, update and FinishRendering. Both data commands carry the block, and the
        // update's checksum is compared over its full length.
        ASSERT_EQ(3u, log.size()) << size;
        EXPECT_EQ(expected, log[1]) << size;
        rig.device->DeleteBuffer(buffer);
    }
}

TEST(GfxDeviceClient, ChunkLargerThanTheRingArrivesIntact)
{
    std::vector<std::string> logs[2];
    // At 16 bytes each these vertices take 16,000 bytes more than the ring, so the chunk can't be
    // in it as a whole and has to be streamed while the worker reads.
    const uint32_t count = kGfxDeviceClientRingSize / 16 + 1000;
    for (int i = 0; i < 2; ++i)
    {
        Rig rig(i == 0 ? kDirect : kThreaded);
        DynamicVBO& vbo = rig.device->GetDynamicVBO();
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo.GetChunk(16, count, 0, 0, kPrimitiveTriangles, handle));
        // Repeats every 256 bytes, as 13 is odd, with a shift of one per MiB through v >> 20, so
        // pieces that change places across that distance are noticed.
        for (uint32_t v = 0; v < count * 16; ++v)
            static_cast<uint8_t*>(handle.vertices)[v] = static_cast<uint8_t>(v * 13 + (v >> 20));
        vbo.ReleaseChunk(handle, count, 0);
        logs[i] = rig.Finish();
    }
    EXPECT_EQ(logs[0], logs[1]);
}

// The sizes are checked against the staged range before anything is sent. A refused or empty write
// leaves no command behind, so the worker can't misread what comes after it, as the viewport at
// the end shows.
TEST(GfxDeviceClient, BufferWritesBeyondTheStagingAreRefusedOnTheClient)
{
    ErrorCapture errors;
    Rig rig(kThreaded);
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = rig.device->CreateBuffer(desc, nullptr);
    rig.device->EndBufferWrite(buffer, 16); // no write open
    // A valid range: 48 + 16 is exactly the buffer's 64 bytes. The error comes from the end below,
    // which claims 32 bytes of a 16-byte range.
    void* staging = rig.device->BeginBufferWrite(buffer, 48, 16);
    ASSERT_NE(nullptr, staging);
    rig.device->EndBufferWrite(buffer, 32); // more than was staged
    rig.device->BeginBufferWrite(buffer, 0, 0); // the whole buffer
    rig.device->EndBufferWrite(buffer, 0);      // nothing written: no command
    rig.device->SetViewport(RectInt(0, 0, 1, 1)); // later commands replay
    const std::vector<std::string> log = rig.Finish();
    // One for the end without a begin and one for the end that claims too much. Both report the
    // same text, and the two valid begins add none.
    EXPECT_EQ(2, errors.Count("Illegal offset/size in BeginBufferWrite()"));
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("SetViewport 0 0 1 1", log[1]);
    rig.device->DeleteBuffer(buffer);
}

namespace
{
// Seconds from the steady clock, which doesn't jump when the system time is set, so differences
// can serve as durations.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
} // namespace

// Each side's frame statistics time leaves out the time it slept on the
// ring: the worker waiting for commands, the main thread for space.
TEST(GfxDeviceClient, FrameStatisticsLeaveOutEachSidesRingWaits)
{
    {
        Rig rig(kThreaded);
        ThreadedStreamBuffer& ring = *rig.client->GetCurrentStream();
        // Taken before the flush. The loop below waits until the count has moved, which shows that
        // the worker ran out of commands and went to sleep after the statistics began.
        const uint64_t sleeps = ring.GetReaderSleeps();
        const double start = Now();
        rig.device->BeginFrameStats();
        // The statistics command must be published, or the worker would never see it and the wait
        // below would be for nothing.
        rig.device->FlushCommands();
        while (ring.GetReaderSleeps() == sleeps) // until the worker sleeps for commands
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // At least 20 ms in which the worker sleeps with its frame time running. The bound below
        // asks that 15 ms of it be left out, which allows 5 ms for waking up and rounding.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rig.device->EndFrameStats();
        rig.device->FinishRendering();
        const double elapsed = Now() - start;
        EXPECT_LT(rig.backend->GetFrameStats().accumulatedTime, elapsed - 0.015);
    }
    {
        Rig rig(kThreaded);
        ThreadedStreamBuffer& ring = *rig.client->GetCurrentStream();
        GfxBufferDesc desc;
        // Larger than the ring, so the update further down can't complete while the worker is
        // held: the main thread has to sleep for space.
        desc.size = kGfxDeviceClientRingSize + 4096;
        GfxBuffer* buffer = rig.device->CreateBuffer(desc, nullptr);
        const std::vector<uint8_t> bytes(desc.size, 7);
        const uint64_t sleeps = ring.GetWriterSleeps();
        s_WorkerHeld = true;
        // A second thread must let the worker go, because the main thread is asleep inside
        // UpdateBuffer at that time. It waits for that sleep to begin, and then 20 ms more, which
        // is the time the statistics must leave out.
        std::thread release([&] {
            while (ring.GetWriterSleeps() == sleeps) // until the main thread sleeps for space
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            s_WorkerHeld = false;
        });
        const double start = Now();
        rig.device->BeginFrameStats();
        rig.device->IssuePluginEvent(&HoldWorker, 1);
        rig.device->UpdateBuffer(buffer, bytes.data()); // more than the ring holds
        rig.device->EndFrameStats();
        const double elapsed = Now() - start;
        // Joined before the result is checked, since the thread uses the local variables of this
        // block by reference.
        release.join();
        // This is the client's own figure, for the main thread; the block above looks at the
        // backend's, for the worker.
        EXPECT_LT(rig.device->GetFrameStats().accumulatedTime, elapsed - 0.015);
        rig.device->DeleteBuffer(buffer);
        rig.device->FinishRendering();
    }
}

// A dynamically scaled target is as large as the registry's scales make it,
// rounded up, and the backend scales its surface; other targets keep their
// size. Scales outside (0, 1] are refused.
TEST(GfxDeviceClient, ScaledTargetsFollowTheRegistrysScales)
{
    ErrorCapture errors;
    Rig rig(kThreaded);
    GfxDevice& d = *rig.device;
    // The registry is shared, so the test sets the scales back to 1 before it ends.
    ScaledRenderSurfaceRegistry& registry = GetScaledRenderSurfaceRegistry();
    RenderSurfaceBase* scaled =
        d.CreateRenderColorSurface(TextureID(61), 101, 40, 1, 1, TextureDimension(2), 8, kSurfaceCreateDynamicScale);
    RenderSurfaceBase* plain = d.CreateRenderColorSurface(TextureID(62), 101, 40, 1, 1, TextureDimension(2), 8, 0);
    ASSERT_TRUE(registry.SetScales(0.5f, 0.3f));
    // 101 x 0.5 is 50.5 and becomes 51; 40 x 0.3 is 12. The second surface was created without the
    // dynamic flag and stays at 101 x 40 under the same scales.
    const struct
    {
        RenderSurfaceBase* surface;
        int width, height;
    } kCases[] = {{scaled, 51, 12}, {plain, 101, 40}};
    for (const auto& c : kCases)
    {
        RenderTargetSetup setup = {};
        setup.color[0] = c.surface;
        setup.colorCount = 1;
        d.SetRenderTargets(setup);
        EXPECT_EQ(c.width, d.GetActiveRenderTargetWidth());
        EXPECT_EQ(c.height, d.GetActiveRenderTargetHeight());
    }
    // Zero, a negative value and a value above 1. The height is valid each time, so one bad scale
    // is enough to refuse the pair, and the width scale set before stays in force.
    for (float bad : {0.0f, -0.5f, 1.5f})
        EXPECT_FALSE(registry.SetScales(bad, 0.5f));
    EXPECT_EQ(3, errors.Count("Dynamic resolution scales must be above 0 and at most 1"));
    EXPECT_EQ(0.5f, registry.GetWidthScale());
    ASSERT_TRUE(registry.SetScales(1.0f, 1.0f));
    const std::vector<std::string> log = rig.Finish();
    // Surface #1 is the scaled one. It is told of the new scales and later of the return to 1, one
    // line each; the refused calls in between must not add any.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "SetSurfaceScale #1 0.5 0.3"));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "SetSurfaceScale #1 1 1"));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "SetRenderScaleRecord 0.5 0.3 0"));
    d.DestroyRenderSurface(scaled);
    d.DestroyRenderSurface(plain);
}

// A surface wrapper of the client is one of its own surface records over the
// backend's surface, so the client's lookups find the backend surface.
// Capability queries the client does not answer itself are the backend's.
TEST(GfxDeviceClient, StereoQueriesAreTheBackendsAnswer)
{
    Rig rig(kThreaded);
    // Changed to both values in turn, so the client can't pass with a constant or with an answer
    // it remembered from the first query.
    rig.backend->stereoQuery = false;
    EXPECT_FALSE(rig.device->SupportsStereoQuery());
    rig.backend->stereoQuery = true;
    EXPECT_TRUE(rig.device->SupportsStereoQuery());
}

TEST(GfxDeviceClient, SurfaceWrappersAreClientRecordsOverTheBackendSurface)
{
    Rig rig(kThreaded);
    // Built on the stack instead of by the backend: wrapping needs just a surface record to point
    // at and copy the size from.
    RenderSurfaceBase backendSurface = {};
    backendSurface.width = 32;
    backendSurface.height = 16;
    backendSurface.isColor = 1;
    void* wrapper = rig.device->CreateSurfaceWrapper();
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(1, static_cast<RenderSurfaceBase*>(wrapper)->samples);
    // Takes the address of the wrapper pointer. The record is read again from that pointer
    // afterwards instead of from a copy made before the call.
    rig.device->WrapSurface(&backendSurface, &wrapper, 7);
    RenderSurfaceBase* record = static_cast<RenderSurfaceBase*>(wrapper);
    EXPECT_EQ(7u, AsClientSurface(record)->carried) << "the wrapper keeps the value it was given";
    EXPECT_EQ(0u, AsClientSurface(record)->trackingState);
    ASSERT_NE(record, &backendSurface);
    EXPECT_EQ(&backendSurface, rig.device->GetRealRenderSurface(record));
    EXPECT_EQ(32, record->width);
    EXPECT_EQ(16, record->height);
    // Frees the client's record alone. The surface it wrapped is a local variable of this test and
    // isn't the device's to destroy.
    rig.device->ReleaseSurfaceWrapper(&wrapper);
    EXPECT_EQ(nullptr, wrapper);
}

// A new back-buffer description reaches the backend, and the client's own
// back-buffer records name the backend's new surfaces when the call returns.
TEST(GfxDeviceClient, UpdatedBackBufferIsInTheClientsRecordsOnReturn)
{
    for (Mode mode : {kPassThrough, kThreaded})
    {
        Rig rig(mode);
        // Fetched once, before any update. These records must stay the same objects while the
        // backend surfaces behind them are exchanged.
        RenderSurfaceBase* color = rig.device->GetBackBufferColorSurface();
        RenderSurfaceBase* depth = rig.device->GetBackBufferDepthSurface();
        // Two sizes in a row, so that the second round shows the records being refreshed and not
        // merely filled the first time.
        for (int32_t width : {320, 640})
        {
            const int32_t size[2] = {width, 200};
            rig.device->UpdateBackBuffer(size);
            // Read without FinishRendering in between: the update has to wait for the worker
            // itself before it returns.
            const RenderSurfaceBase* real = rig.device->GetRealRenderSurface(color);
            ASSERT_NE(nullptr, real) << mode;
            EXPECT_EQ(width, real->width) << mode;
            EXPECT_EQ(rig.backend->GetBackBufferColorSurface(), real) << mode;
            EXPECT_EQ(rig.backend->GetBackBufferDepthSurface(), rig.device->GetRealRenderSurface(depth)) << mode;
        }
        EXPECT_EQ(color, rig.device->GetBackBufferColorSurface()) << "the client hands out its own records";
        const std::vector<std::string> log = rig.Finish();
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "UpdateBackBuffer 640 200")) << mode;
    }
}

// Unlike a new back-buffer description, a display change only queues the refresh of the records.
// Whoever needs the backend's surfaces directly has to wait for the worker first, as the loop
// does.
TEST(GfxDeviceClient, ActiveDisplayRefreshesTheBackBufferRecordsWithoutWaiting)
{
    for (Mode mode : {kPassThrough, kThreaded})
    {
        Rig rig(mode);
        RenderSurfaceBase* color = rig.device->GetBackBufferColorSurface();
        RenderSurfaceBase* depth = rig.device->GetBackBufferDepthSurface();
        // Switches to another display and back, so the second round also has to replace records
        // that were already set.
        for (int display : {1, 0})
        {
            EXPECT_TRUE(rig.device->SetActiveDisplay(display)) << mode;
            // A later command reads the records after the worker set them.
            rig.device->FinishRendering();
            EXPECT_EQ(rig.backend->GetBackBufferColorSurface(), rig.device->GetRealRenderSurface(color)) << mode;
            EXPECT_EQ(rig.backend->GetBackBufferDepthSurface(), rig.device->GetRealRenderSurface(depth)) << mode;
        }
        const std::vector<std::string> log = rig.Finish();
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "SetActiveDisplay 1")) << mode;
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "SetActiveDisplay 0")) << mode;
    }
}

TEST(GfxDeviceClient, FencesCountOnBothSidesAndRefuseFutureOnes)
{
    ErrorCapture errors;
    Rig rig(kThreaded);
    // Fences are numbered from 1, which leaves 0 to mean that there is none, as the pass-through
    // client returns.
    EXPECT_EQ(1u, rig.device->GetNextCPUFence());
    const CPUFence first = rig.device->InsertCPUFence();
    const CPUFence second = rig.device->InsertCPUFence();
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, second);
    rig.device->WaitOnCPUFence(second);
    // The worker counts the fences it has passed. After waiting for the second the count is 2, so
    // waiting for the first compares 1 with 2 and returns without a sleep.
    EXPECT_EQ(2, rig.client->GetWorker()->GetFenceCount());
    rig.device->WaitOnCPUFence(first); // passed already: returns at once
    // Fence 3 was never inserted. Waiting for it would never end, so the client reports an error
    // and returns.
    rig.device->WaitOnCPUFence(second + 1);
    EXPECT_EQ(1, errors.Count("CPU fence is invalid or very old!"));

    Rig passThrough(kPassThrough);
    // Without a worker the calls are complete when they return, so there is nothing to wait for
    // and no fence to number.
    EXPECT_EQ(0u, passThrough.device->InsertCPUFence());
    EXPECT_EQ(0u, passThrough.device->GetNextCPUFence());
    passThrough.device->WaitOnCPUFence(5);
}

TEST(GfxDeviceClient, NestedOwnershipMovesTheContextOnce)
{
    Rig rig(kThreaded);
    const int acquires = rig.backend->acquires;
    const int releases = rig.backend->releases;
    GfxDeviceWorker* worker = rig.client->GetWorker();
    ASSERT_NE(nullptr, worker);
    // Makes sure that the worker has started and taken the context, so that the ownership checks
    // below don't depend on how quickly its thread came up.
    rig.device->FinishRendering(); // the worker thread has taken the context
    EXPECT_TRUE(worker->OwnsDevice());
    rig.device->AcquireThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_FALSE(worker->OwnsDevice());
    // Only deepens the nesting: this thread has the context already, and the backend must not be
    // asked for it a second time.
    rig.device->AcquireThreadOwnership();
    rig.device->SetViewport(RectInt(0, 0, 2, 2)); // straight to the backend
    // The log can be read here without waiting, since the worker doesn't have the device and the
    // call ran on this thread.
    EXPECT_EQ("SetViewport 0 0 2 2", rig.backend->log.back());
    rig.device->ReleaseThreadOwnership();
    EXPECT_FALSE(worker->OwnsDevice()) << "the inner release keeps the context here";
    // The outermost release is the one that hands the context over; when it returns, the worker
    // already has it.
    rig.device->ReleaseThreadOwnership();
    EXPECT_TRUE(worker->OwnsDevice());
    EXPECT_FALSE(IsRealGfxDeviceThread());
    rig.Finish();
    // The worker let go once and took it back once; this thread did the same.
    EXPECT_EQ(acquires + 2, rig.backend->acquires);
    EXPECT_EQ(releases + 2, rig.backend->releases);
    EXPECT_EQ(0, rig.client->GetOwnershipDepth());
}

// No Finish is called: the rig's destructor alone has to see the queue emptied. 20,000 viewports
// and one more command give 20,001 lines, and no FinishRendering line is among them.
TEST(GfxDeviceClient, DestructionWaitsForEveryCommand)
{
    std::vector<std::string> kept;
    {
        Rig rig(kThreaded);
        // The log belongs to the backend, which dies with the rig. This lets the test read the
        // lines afterwards.
        rig.backend->keepLogIn = &kept;
        for (int i = 0; i < 20000; ++i)
            rig.device->SetViewport(RectInt(i, 0, 1, 1));
        rig.device->DisableScissor();
    }
    ASSERT_EQ(20001u, kept.size());
    EXPECT_EQ("SetViewport 19999 0 1 1", kept[19999]);
    EXPECT_EQ("DisableScissor", kept.back());
}

TEST(GfxDeviceClient, ADynamicBufferFirstAskedForOffTheMainThreadNumbersItsChunksAsTheMainThreads)
{
    Rig rig(kThreaded);
    // Starts as true so that the false expected below must come from the device. The thread is
    // joined in the same statement, before the variable it refers to is read.
    bool renderThreadNumbering = true;
    std::thread([&] { renderThreadNumbering = rig.device->GetDynamicVBO().IsRenderThreadVBO(); }).join();
    EXPECT_FALSE(renderThreadNumbering);
}

TEST(GfxDeviceClient, DefaultVertexBuffersGoWithTheClient)
{
    for (Mode mode : {kPassThrough, kThreaded})
    {
        std::vector<std::string> kept;
        {
            Rig rig(mode);
            rig.backend->keepLogIn = &kept;
            uint32_t stride = 0;
            // The first request creates the buffer. The test never deletes it, so the one
            // DeleteBuffer line expected below has to come from the client's destruction.
            ASSERT_NE(nullptr, rig.device->GetDefaultVertexBuffer(0, 3, &stride));
        }
        const int creates = std::count_if(kept.begin(), kept.end(),
                                          [](const std::string& line) { return line.rfind("CreateBuffer #", 0) == 0; });
        const int deletes = std::count_if(kept.begin(), kept.end(),
                                          [](const std::string& line) { return line.rfind("DeleteBuffer #", 0) == 0; });
        EXPECT_EQ(1, creates) << mode;
        EXPECT_EQ(creates, deletes) << mode;
    }
}

// With the caps turning the device's own default buffers off, the client's
// are proxies of the backend's: they name its buffers and leave them to it.
TEST(GfxDeviceClient, DefaultVertexBuffersWrapTheBackendsWhenTheCapsTurnThemOff)
{
    for (Mode mode : {kPassThrough, kThreaded})
    {
        // Built without a Rig, because the backend's shared buffers and the capability flag have
        // to be in place before the client is created.
        LoggingGfxDevice* backend = VELMO_NEW(LoggingGfxDevice, kMemGfxDevice);
        backend->CreateSharedBuffers();
        GfxBuffer* real[2] = {backend->GetDefaultVertexBuffer(0, 1, nullptr), backend->GetDefaultVertexBuffer(1, 1, nullptr)};
        ASSERT_TRUE(real[0] != nullptr && real[1] != nullptr);
        GetGraphicsCaps()->disableDefaultVertexBuffers = 1;
        GfxDeviceClient* client = CreateGfxDeviceClientWithBackend(backend, mode == kThreaded);
        SetGfxDevice(client);
        for (int kind = 0; kind < 2; ++kind)
        {
            GfxBuffer* proxy = client->GetDefaultVertexBuffer(kind, 1, nullptr);
            ASSERT_NE(nullptr, proxy) << mode;
            // BackendBuffer leads from the client's object to the one it names. The proxy also
            // repeats the size, so callers can ask for it without reaching the backend.
            EXPECT_EQ(real[kind], BackendBuffer(proxy)) << mode;
            EXPECT_EQ(real[kind]->GetSize(), proxy->GetSize()) << mode;
        }
        // The backend's own release is the only one: the client's
        // destruction frees the proxies and leaves the buffers alone.
        std::vector<std::string> kept;
        backend->keepLogIn = &kept;
        // After this wait the worker is idle, so this thread can call the backend directly on the
        // next line.
        client->FinishRendering();
        backend->ReleaseSharedBuffers();
        SetGfxDevice(nullptr);
        VELMO_DELETE(client, kMemGfxDevice);
        // The flag is shared by later tests. It goes back to 0 after the client is gone, so the
        // client sees the same setting from creation to destruction.
        GetGraphicsCaps()->disableDefaultVertexBuffers = 0;
        // One deletion for each of the two kinds. Deleting a proxied buffer along with its proxy
        // would raise the count.
        EXPECT_EQ(2, std::count_if(kept.begin(), kept.end(),
                                   [](const std::string& line) { return line.rfind("DeleteBuffer #", 0) == 0; }))
            << mode;
    }
}

TEST(GfxDeviceClient, TwoThreadsCreatingProgramsEachGetTheirOwn)
{
    Rig rig(kThreaded);
    std::atomic<bool> mismatch(false);
    // Runs on two threads at once, each with its own texts. A mismatch is noted in an atomic flag
    // and asserted once, after both threads have ended.
    auto create = [&](int type) {
        for (int i = 0; i < 50; ++i)
        {
            const std::string text = "program " + std::to_string(type) + " " + std::to_string(i);
            CreateGpuProgramOutput output;
            GpuProgram* program = rig.device->CreateGpuProgram(type, text.data(), text.size(), output);
            // The logging backend derives the program's address from the checksum of its code, so
            // the expected pointer can be computed here. A thread that received the other's result
            // would see a different address. The pointer is compared and not read through.
            const uintptr_t expected = static_cast<uintptr_t>(LogChecksum(text.data(), text.size())) << 4 | 0x10000000000ull;
            if (reinterpret_cast<uintptr_t>(program) != expected)
                mismatch = true;
        }
    };
    std::thread a(create, 1), b(create, 2);
    a.join();
    b.join();
    EXPECT_FALSE(mismatch.load());
    // Two threads with 50 programs each, and FinishRendering.
    EXPECT_EQ(101u, rig.Finish().size());
}

// Another thread's program work never goes through the ring, whose one
// writer is the driving thread: the command this thread wrote and has not
// submitted stays unseen until it submits.
TEST(GfxDeviceClient, ProgramsMadeOnAnotherThreadLeaveTheRingToTheDrivingThread)
{
    Rig rig(kThreaded);
    rig.device->SetViewport(RectInt(1, 2, 3, 4)); // written, not submitted
    std::thread other([&] {
        // The array includes its terminating zero, which makes the 8 bytes that the expected line
        // names.
        const char text[] = "program";
        CreateGpuProgramOutput output;
        GpuProgram* program = rig.device->CreateGpuProgram(3, text, sizeof(text), output);
        rig.device->SetGpuProgramName(program, "Named");
        rig.device->DestroyGpuProgram(program);
    });
    // The other thread's three requests are complete at this point, while the viewport command
    // written before them is still unpublished. It therefore appears fourth in the log, though it
    // was issued first.
    other.join();
    const std::vector<std::string> log = rig.Finish();
    ASSERT_EQ(5u, log.size()); // and FinishRendering
    EXPECT_EQ(0u, log[0].find("CreateGpuProgram 3 8 "));
    EXPECT_NE(std::string::npos, log[1].find("SetGpuProgramName"));
    EXPECT_NE(std::string::npos, log[1].find("Named"));
    EXPECT_EQ(0u, log[2].find("DestroyGpuProgram"));
    EXPECT_EQ("SetViewport 1 2 3 4", log[3]);
}

// While the driving thread holds the backend's context, another thread's
// program waits until the worker has it back.
TEST(GfxDeviceClient, AProgramAskedForWhileTheContextIsHeldIsMadeOnceTheWorkerHasItBack)
{
    Rig rig(kThreaded);
    // Takes the context away from the worker, so that the program requested below can't be made
    // until it is returned.
    rig.device->AcquireThreadOwnership();
    const ThreadedStreamBuffer& ring = *rig.client->GetCurrentStream();
    // Lets the worker settle into its sleep before the wake-ups are counted; otherwise an earlier
    // wake-up could be mistaken for the one the request causes.
    while (!ring.IsReaderWaiting())
        std::this_thread::yield();
    const uint64_t wakeups = ring.GetWakeups();
    std::thread other([&] {
        const char text[] = "program";
        CreateGpuProgramOutput output;
        EXPECT_NE(nullptr, rig.device->CreateGpuProgram(3, text, sizeof(text), output));
    });
    // Woken for the request, the worker has done what it would with it and
    // announced its next sleep.
    while (ring.GetWakeups() == wakeups || !ring.IsReaderWaiting())
        std::this_thread::yield();
    EXPECT_EQ(0, rig.backend->programsMade.load()) << "made while this thread held the context";
    rig.device->SetViewport(RectInt(1, 2, 3, 4)); // straight to the backend
    // Must come before the join. The other thread waits for the worker, and the worker waits for
    // the context that this thread holds.
    rig.device->ReleaseThreadOwnership();
    other.join();
    const std::vector<std::string> log = rig.Finish();
    ASSERT_EQ(3u, log.size()); // and FinishRendering
    // The viewport ran directly while the context was held, and the program was made after the
    // release, so this is the order of the log.
    EXPECT_EQ("SetViewport 1 2 3 4", log[0]);
    EXPECT_EQ(0u, log[1].find("CreateGpuProgram 3 8 "));
}

TEST(GfxDeviceWorker, UnknownCommandIsLoggedAndEndsTheRecordedReplay)
{
    ErrorCapture errors;
    LoggingGfxDevice* backend = VELMO_NEW(LoggingGfxDevice, kMemGfxDevice);
    // A worker without a ring and without a thread: the test calls Run itself and everything
    // happens on this thread.
    GfxDeviceWorker* worker = GfxDeviceWorker::Create(nullptr);
    worker->SetDevice(backend);
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    GfxStream::WriteU32(stream, kGfxCmd_DisableScissor);
    // An id the worker has no case for. The error names it together with the last command that
    // ran, the DisableScissor before it.
    GfxStream::WriteU32(stream, 10047);
    // Words after an unknown id are no commands: the replay stops before them.
    GfxStream::WriteU32(stream, kGfxCmd_DisableScissor);
    GfxStream::WriteU32(stream, kGfxCmd_EndOfList);
    // Reads the same memory that the growable stream wrote, so that stream has to stay alive and
    // unchanged during the replay.
    ThreadedStreamBuffer reader(stream.GetBuffer(), stream.GetCurrentSize());
    worker->Run(reader);
    EXPECT_EQ(1, errors.Count("Gfx command not handled: 10047 (Last command: 10031)"));
    // The second DisableScissor isn't run: in recorded data the words after an unknown id may be
    // its arguments.
    EXPECT_EQ(1u, backend->log.size());
    VELMO_DELETE(worker, kMemGfxDevice); // destroys the backend
}

// The live ring has no later boundary to stop at: the worker logs the id and
// reads the next word as the next command.
TEST(GfxDeviceWorker, UnknownCommandOnTheRingIsLoggedAndTheNextWordRuns)
{
    ErrorCapture errors;
    LoggingGfxDevice* backend = VELMO_NEW(LoggingGfxDevice, kMemGfxDevice);
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 4096, kMemGfxThread);
    GfxDeviceWorker* worker = GfxDeviceWorker::Create(&ring);
    worker->SetDevice(backend);
    // The whole script is in the ring before the worker starts, since both run on this thread. Run
    // returns at the quit command; without it the worker would wait for more.
    GfxStream::WriteU32(ring, kGfxCmd_DisableScissor);
    GfxStream::WriteU32(ring, 10136);
    GfxStream::WriteU32(ring, kGfxCmd_DisableScissor);
    GfxStream::WriteU32(ring, kGfxCmd_Quit);
    // Publishes the four words. Written but unsubmitted words stay invisible to the reader, which
    // would then sleep without anyone to wake it.
    ring.WriteSubmitData();
    worker->Run(ring);
    EXPECT_EQ(1, errors.Count("Gfx command not handled: 10136 (Last command: 10031)"));
    EXPECT_EQ((std::vector<std::string>{"DisableScissor", "DisableScissor"}), backend->log);
    VELMO_DELETE(worker, kMemGfxDevice);
}

namespace
{
// Notes, when the backend takes the stage values, whether the ring still
// holds each block: none may have been handed back to the writer yet.
class StageValuesDevice : public LoggingGfxDevice
{
public:
    explicit StageValuesDevice(const ThreadedStreamBuffer& ring) : m_Ring(ring) {}
    // Logs a line for each stage that has a block. A block counts as held when its offset in the
    // ring isn't below the position up to which the reader has given space back; space before that
    // position may be overwritten by the writer at any time.
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const buffers[kShaderTypeCount]) override
    {
        const uint8_t* base = static_cast<const uint8_t*>(m_Ring.GetBuffer());
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            if (buffers[stage] != nullptr)
                Log("stage %d held %d first %u", stage,
                    static_cast<uint32_t>(buffers[stage] - base) >= m_Ring.GetReleasedReadPosition() ? 1 : 0,
                    buffers[stage][0]);
    }

private:
    const ThreadedStreamBuffer& m_Ring;
};
} // namespace

TEST(GfxDeviceWorker, StageValuesStayInTheRingUntilTheBackendHasThem)
{
    // Declared before the worker and the backend, which both refer to it, so that it is still
    // there when they are destroyed at the end.
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 4096, kMemGfxThread);
    StageValuesDevice* backend = VELMO_NEW(StageValuesDevice, kMemGfxDevice, ring);
    GfxDeviceWorker* worker = GfxDeviceWorker::Create(&ring);
    worker->SetDevice(backend);
    // Has to match what the worker reads for this command: the program pointers of the stages,
    // then their parameter pointers.
    struct
    {
        GpuProgram* programs[kShaderTypeCount];
        GpuProgramParameters* parameters[kShaderTypeCount];
    } stages = {};
    // Two stages have a program, so two value blocks follow in the stream. The other entries are
    // null and get none; a different number of blocks would shift everything after them.
    stages.programs[1] = reinterpret_cast<GpuProgram*>(uintptr_t(0x100));
    stages.programs[2] = reinterpret_cast<GpuProgram*>(uintptr_t(0x200));
    GfxStream::WriteU32(ring, kGfxCmd_SetShaders);
    GfxStream::WriteAligned(ring, stages);
    for (uint8_t first : {uint8_t(11), uint8_t(22)})
    {
        const std::vector<uint8_t> values(64, first);
        // Each block is preceded by its length and padded to 4 bytes. Its bytes are 11 or 22, so
        // the log also shows whether each stage got its own block.
        GfxStream::WriteU32(ring, static_cast<uint32_t>(values.size()));
        GfxStream::WriteArray(ring, values.data(), values.size(), 4);
    }
    GfxStream::WriteU32(ring, kGfxCmd_Quit);
    ring.WriteSubmitData();
    worker->Run(ring);
    EXPECT_EQ((std::vector<std::string>{"stage 1 held 1 first 11", "stage 2 held 1 first 22"}), backend->log);
    VELMO_DELETE(worker, kMemGfxDevice);
}

// An indirect draw hands its ring space back as soon as it has run.
TEST(GfxDeviceWorker, AnIndirectDrawReleasesItsSpaceAtOnce)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 4096, kMemGfxThread);
    LoggingGfxDevice* backend = VELMO_NEW(LoggingGfxDevice, kMemGfxDevice);
    GfxDeviceWorker* worker = GfxDeviceWorker::Create(&ring);
    worker->SetDevice(backend);
    GfxStream::WriteU32(ring, kGfxCmd_DrawBuffersIndirect);
    GfxStream::WriteAligned(ring, GfxIndirectDrawHeader{});
    ring.WriteSubmitData();
    // Executes a single command instead of running until the end, so that the release position can
    // be checked right after the draw.
    EXPECT_FALSE(worker->ExecuteCommand(ring));
    // The id, 4 bytes of padding and the 48-byte header.
    EXPECT_EQ(56u, ring.GetReleasedReadPosition());
    VELMO_DELETE(worker, kMemGfxDevice);
}

namespace
{
// Shared by the two tests below. 4294967303 and 12884901896 are 0x100000007 and 0x300000008 in
// decimal, so a lost high half would show. -2147483647 is the word 0x80000001 read as a signed
// number.
const char* const kFourListsLine = "UpdateComputeResources t5@2m1 t0@3m0 s3 b0@0c-1 b4294967303@1c2"
                                   " w1:t5m2:s-2147483647:b0 w4:t0m0:s4:b12884901896";
} // namespace

// The four lists travel in the stream: the worker's backend sees them as
// they were at the call, though the caller reuses its memory at once. A
// 64-bit backend buffer keeps its high half.
TEST(GfxDeviceClient, ComputeResourceListsReachTheWorkerFromTheStream)
{
    Rig rig(kThreaded);
    ComputeTextureResource textures[2] = {{5, 2, 1}, {0, 3, 0}};
    int32_t samplers[1] = {3};
    ComputeBufferResource buffers[2] = {{0, -1, 0}, {1, 2, 0x100000007ull}};
    ComputeRandomWriteResource targets[2] = {{1, 5, 2, 1 | kComputeImageTexture, 0}, {4, 0, 0, 4, 0x300000008ull}};
    rig.device->UpdateComputeResources(2, textures, 1, samplers, 2, buffers, 2, targets);
    // The four lists are overwritten directly after the call. If the command carried their
    // addresses, the worker could find 0x5A bytes in place of the values.
    std::memset(textures, 0x5A, sizeof(textures));
    std::memset(samplers, 0x5A, sizeof(samplers));
    std::memset(buffers, 0x5A, sizeof(buffers));
    std::memset(targets, 0x5A, sizeof(targets));
    const std::vector<std::string> log = rig.Finish();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), kFourListsLine));
}

// The worker reads the lists packed: each 64-bit buffer right after its
// 32-bit fields, here at offsets that are multiples of 4 but not of 8.
TEST(GfxDeviceWorker, ComputeResourceListsArePackedWithoutPadding)
{
    LoggingGfxDevice* backend = VELMO_NEW(LoggingGfxDevice, kMemGfxDevice);
    GfxDeviceWorker* worker = GfxDeviceWorker::Create(nullptr);
    worker->SetDevice(backend);
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    // Written word by word, in the order the worker reads: each list starts with its count, and a
    // 64-bit buffer is two words with the low one first, so 7, 1 is 0x100000007. The first of
    // these buffers begins at word 13, which is byte 52.
    const uint32_t words[] = {kGfxCmd_UpdateComputeResources,
                              2, 5, 2, 1, 0, 3, 0,                                 // textures
                              1, 3,                                                // samplers
                              2, 0, 0xFFFFFFFFu, 0, 0, 1, 2, 7, 1,                 // buffers
                              2, 1, 5, 2, 0x80000001u, 0, 0, 4, 0, 0, 4, 8, 3,     // random-write targets
                              kGfxCmd_EndOfList};
    for (uint32_t word : words)
        GfxStream::WriteU32(stream, word);
    ThreadedStreamBuffer reader(stream.GetBuffer(), stream.GetCurrentSize());
    worker->Run(reader);
    ASSERT_EQ(1u, backend->log.size());
    EXPECT_EQ(kFourListsLine, backend->log[0]);
    VELMO_DELETE(worker, kMemGfxDevice); // destroys the backend
}

TEST(GfxDeviceClient, FieldsCrossingTheRingEndWrapOnBothSides)
{
    // A small ring makes every field size meet its end many times.
    GfxDeviceClient* client = VELMO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, true, 4096 + 12);
    // The client is built by hand because the test needs a ring size of its own. The backend is
    // attached before the thread starts, since the worker uses it from its first command on.
    LoggingGfxDevice* backend = VELMO_NEW(LoggingGfxDevice, kMemGfxDevice);
    client->SetRealDevice(backend);
    SetRealGfxDevice(backend);
    client->GetWorker()->StartThread();
    for (int i = 0; i < 500; ++i)
    {
        // Three commands of different lengths per round, so the ring's end falls on a different
        // field from one pass to the next.
        client->SetViewport(RectInt(i, 0, 1, 1));
        client->SetWorldMatrix(Scaled(static_cast<float>(i)));
        client->LinkBackendEntries(i, 0, 0, i);
    }
    client->FinishRendering();
    // Three lines per round and FinishRendering. Round 499 begins at 3 x 499 = 1497 with its
    // viewport, and its last line is at 1499.
    ASSERT_EQ(1501u, backend->log.size());
    EXPECT_EQ("SetViewport 499 0 1 1", backend->log[1497]);
    EXPECT_EQ("LinkBackendEntries 499 0 0 499", backend->log[1499]);
    VELMO_DELETE(client, kMemGfxDevice);
}
} // namespace

// The immediate-mode collector splits primitives at 768 vertices; strips and
// line strips carry the vertices the next chunk needs so that nothing is
// lost across the split. Runs on the backend's collector in every mode.
TEST(ImmediateMode, PrimitivesSplitAtFullChunks)
{
    // One primitive and what must become of it: the vertices of each chunk by their x position,
    // and how many of the chunks are drawn.
    struct Case
    {
        int topology;
        int vertices;
        std::vector<std::vector<int>> chunks; // positions.x of each released chunk
        int draws;
    };
    // The whole numbers from first to last, both included, which are the x positions the loop
    // below gives to its vertices.
    auto range = [](int first, int last) {
        std::vector<int> values;
        for (int i = first; i <= last; ++i)
            values.push_back(i);
        return values;
    };
    // A triangle strip needs its last two vertices again, so 769 of them give 1..768 and then 767,
    // 768, 769. A line strip needs one: 1535 vertices give 1..768, then 768..1535, which is 768
    // again and so full, then 1535 alone. Separate triangles repeat nothing, as 768 is a multiple
    // of 3. A last chunk too short for one primitive is released but not drawn, hence one draw
    // fewer than chunks in those cases.
    const Case cases[] = {
        {kPrimitiveTriangleStrip, 769, {range(1, 768), {767, 768, 769}}, 2},
        {kPrimitiveTriangles, 769, {range(1, 768), {769}}, 1},
        {kPrimitiveLineStrip, 769, {range(1, 768), {768, 769}}, 2},
        {kPrimitiveLineStrip, 768 + 767, {range(1, 768), range(768, 1535), {1535}}, 2},
        {kPrimitiveTriangleStrip, 768, {range(1, 768), {767, 768}}, 1},
    };
    for (int mode = kDirect; mode <= kThreaded; ++mode)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " topology " << c.topology << " vertices "
                                            << c.vertices);
            Rig rig(static_cast<Mode>(mode));
            rig.device->ImmediateBegin(c.topology, 1);
            for (int i = 1; i <= c.vertices; ++i)
                rig.device->ImmediateVertex(float(i), 0, 0);
            rig.device->ImmediateEnd();
            const std::vector<std::string> log = rig.Finish();
            // Fetched after Finish, when the worker no longer touches the buffer. It is created on
            // first use, so null would mean that no geometry arrived.
            LoggingDynamicVBO* vbo = static_cast<LoggingDynamicVBO*>(rig.backend->GetDynamicVBOIfCreated());
            ASSERT_NE(nullptr, vbo);
            std::vector<std::vector<int>> chunks;
            for (const std::vector<uint8_t>& bytes : vbo->released)
            {
                std::vector<int> xs;
                // A vertex takes 88 bytes: 22 floats of 4 bytes, with the x position first.
                for (size_t offset = 0; offset + 88 <= bytes.size(); offset += 88)
                {
                    float x;
                    std::memcpy(&x, bytes.data() + offset, 4);
                    xs.push_back(int(x));
                }
                chunks.push_back(xs);
            }
            EXPECT_EQ(c.chunks, chunks);
            int draws = 0;
            for (const std::string& line : log)
                draws += line.rfind("VBO DrawChunk", 0) == 0 ? 1 : 0;
            EXPECT_EQ(c.draws, draws);
        }
}

// Attributes are current values that each ImmediateVertex copies, so they apply to later vertices
// and not to earlier ones. The 22 floats of a vertex are position, normal, colour with four
// components, and four sets of three texture coordinates.
TEST(ImmediateMode, VertexAttributesAndMissingProgram)
{
    ErrorCapture errors;
    Rig rig(kDirect);
    rig.device->ImmediateBegin(kPrimitiveTriangles, 0xFFFFFFFFu);
    rig.device->ImmediateVertex(1, 2, 3); // white, zero normal and coordinates
    rig.device->ImmediateNormal(0, 1, 0);
    rig.device->ImmediateColor(0.5f, 0.25f, 0, 1);
    rig.device->ImmediateTexCoordAll(7, 8, 9);
    // Overrides unit 2 alone, after the call that set the four units. The expected second vertex
    // shows 4, 5, 6 between sets of 7, 8, 9. The call with unit -1 must change nothing.
    rig.device->ImmediateTexCoord(2, 4, 5, 6);
    rig.device->ImmediateTexCoord(-1, 0, 0, 0);
    rig.device->ImmediateVertex(4, 5, 6);
    // Resets the current attributes but keeps the open primitive: the third vertex joins the same
    // chunk with the defaults of the first.
    rig.device->InvalidateState(); // starts a fresh vertex
    rig.device->ImmediateVertex(0, 0, 0);
    rig.device->ImmediateEnd();
    LoggingDynamicVBO* vbo = static_cast<LoggingDynamicVBO*>(rig.backend->GetDynamicVBOIfCreated());
    ASSERT_NE(nullptr, vbo);
    ASSERT_EQ(1u, vbo->released.size());
    ASSERT_EQ(3u * 22 * 4, vbo->released[0].size());
    float v[3][22];
    std::memcpy(v, vbo->released[0].data(), sizeof(v));
    const float first[22] = {1, 2, 3, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const float second[22] = {4, 5, 6, 0, 1, 0, 0.5f, 0.25f, 0, 1, 7, 8, 9, 7, 8, 9, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(0, std::memcmp(first, v[0], sizeof(first)));
    EXPECT_EQ(0, std::memcmp(second, v[1], sizeof(second)));
    // Skips the three position floats, which are 12 bytes, because the first and the third vertex
    // lie at different places.
    EXPECT_EQ(0, std::memcmp(first + 3, v[2] + 3, sizeof(first) - 12));

    // Without a vertex program the vertices are released and not drawn.
    rig.backend->vertexStageActive = false;
    rig.device->ImmediateBegin(kPrimitiveTriangles, 1);
    for (int i = 0; i < 3; ++i)
        rig.device->ImmediateVertex(0, 0, 0);
    rig.device->ImmediateEnd();
    EXPECT_EQ(1, errors.Count("GL.End requires material.SetPass before!"));
    // The second primitive's vertices are released as well. The chunk has to be given back even
    // when an error prevents the draw, and the draw count below stays at one.
    EXPECT_EQ(2u, vbo->released.size());
    int draws = 0;
    for (const std::string& line : rig.Finish())
        draws += line.rfind("VBO DrawChunk", 0) == 0 ? 1 : 0;
    EXPECT_EQ(1, draws);
}

namespace
{
// Reports its own destruction through a flag of the test, since the object can't be asked once it
// is gone.
struct CountedMeshData : SharedMeshData
{
    explicit CountedMeshData(bool* destroyed) : SharedMeshData(kMemGfxDevice), destroyed(destroyed) {}
    ~CountedMeshData() override { *destroyed = true; }
    bool* destroyed;
};
struct CountedArg : GfxDeviceAsyncCommand::Arg
{
    // Sets no count, so the argument keeps the one its base class starts with. The first release
    // must therefore destroy it, unlike the records that are given a second reference.
    explicit CountedArg(bool* destroyed) : Arg(kMemGfxDevice), destroyed(destroyed) {}
    ~CountedArg() override { *destroyed = true; }
    bool* destroyed;
};
} // namespace

// A reference dropped through the device goes after everything before it;
// a record held twice survives the first release.
TEST(GfxDeviceClient, ReleasesDropOneReferenceInStreamOrder)
{
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        Rig rig(static_cast<Mode>(mode));
        // Declared inside the loop, so the objects have to be destroyed before the iteration ends:
        // they write to these flags in their destructors.
        bool meshGone = false, argGone = false;
        SharedMeshData* mesh = VELMO_NEW(CountedMeshData, kMemGfxDevice, &meshGone);
        GfxDeviceAsyncCommand::Arg* arg = VELMO_NEW(CountedArg, kMemGfxDevice, &argGone);
        SharedTextureData* texture = VELMO_NEW(SharedTextureData, kMemGfxDevice, kMemGfxDevice);
        // Two references for the mesh and the texture. The first round of releases must leave both
        // alive, and the second must free them.
        mesh->refCount.store(2);
        texture->refCount.store(2);
        rig.device->ReleaseSharedMeshData(mesh);
        rig.device->ReleaseAsyncCommandArg(arg);
        rig.device->ReleaseSharedTextureData(texture);
        // With a worker the references are dropped when it gets to the commands, so counts and
        // flags are read after this wait.
        rig.Finish();
        EXPECT_FALSE(meshGone) << mode;
        EXPECT_TRUE(argGone) << mode;
        EXPECT_EQ(1, mesh->refCount.load()) << mode;
        EXPECT_EQ(1, texture->refCount.load()) << mode;
        rig.device->ReleaseSharedMeshData(mesh);
        rig.device->ReleaseSharedTextureData(texture); // the last reference: freed on the worker
        rig.Finish();
        EXPECT_TRUE(meshGone) << mode;
    }
}

// A batched mesh reaches the worker's backend as its eight arguments, the
// matrix and the source record read where they lie in the stream, as they
// were at the call; skinning carries the stream record, the three buffers,
// the pose buffer, the three counts and the flag, and needs every buffer.
TEST(GfxDeviceClient, BatchedMeshAndSkinningArgumentsArriveOnTheWorker)
{
    Rig rig(kThreaded);
    GfxDevice& d = *rig.device;
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i + 1);
    GfxDynamicBatchVertexSource source;
    uint8_t* sourceBytes = reinterpret_cast<uint8_t*>(&source);
    for (size_t i = 0; i < sizeof(source); ++i)
        sourceBytes[i] = static_cast<uint8_t>(i);
    char expected[160];
    // Built before the sources are changed below: the checksums are those of the values at the
    // call. The index pointer is part of the line because the indices aren't copied.
    std::snprintf(expected, sizeof(expected), "DynamicBatchMesh %u %u 11 12 %p 3 13 14",
                  LogChecksum(&matrix, sizeof(matrix)), LogChecksum(&source, sizeof(source)),
                  static_cast<const void*>(s_BatchIndices));
    d.BeginDynamicBatching(21, 22, 24, nullptr, 600, 1800, 3);
    d.DynamicBatchMesh(&matrix, &source, 11, 12, s_BatchIndices, 3, 13, 14);
    matrix[0] = -1;
    // Overwrites one byte each of the matrix and the record while the command may still be queued.
    // The expected line holds only if both were copied into the stream.
    sourceBytes[0] = 0xFF;

    GfxBufferDesc desc;
    desc.size = 48;
    desc.stride = 12;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertices = d.CreateBuffer(desc, nullptr);
    GfxBuffer* weights = d.CreateBuffer(desc, nullptr);
    GfxBuffer* output = d.CreateBuffer(desc, nullptr);
    // Created after the three buffers, so it is #4 in the backend's numbering although it stands
    // between #2 and #3 in the expected lines, which follow the order of the arguments.
    GPUSkinPoseBuffer* pose = d.CreateGPUSkinPoseBuffer();
    d.SkinOnGPU(VertexStreamSource{vertices, 28}, weights, pose, output, 9, 4, 0x83, true);
    d.SkinOnGPU(VertexStreamSource{vertices, 28}, weights, pose, output, 5, 2, 1, false);
    d.SkinOnGPU(VertexStreamSource{vertices, 28}, nullptr, pose, output, 5, 2, 1, false); // a buffer missing: nothing
    d.UploadSkinMatricesFromJob(output, nullptr);
    d.DeleteGPUSkinPoseBuffer(pose);
    d.DeleteBuffer(vertices);
    d.DeleteBuffer(weights);
    d.DeleteBuffer(output);
    const std::vector<std::string> log = rig.Finish();

    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "BeginDynamicBatching 21 22 24 #0 600 1800 3"));
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), std::string(expected)));
    ASSERT_EQ(1u, rig.backend->batchMatricesSeen.size());
    // The backend was given a matrix that isn't the caller's object, so it read the copy in the
    // stream.
    EXPECT_NE(static_cast<const void*>(&matrix), rig.backend->batchMatricesSeen[0]);
    std::vector<std::string> skins;
    for (const std::string& line : log)
        if (line.rfind("SkinOnGPU ", 0) == 0 || line.rfind("UploadSkinMatricesFromJob ", 0) == 0)
            skins.push_back(line);
    // Two skinning calls and the matrix upload. The call without weights was refused on the client
    // and left no line.
    ASSERT_EQ(3u, skins.size());
    // Backend numbers: the three buffers in creation order, then the pose buffer.
    EXPECT_EQ("SkinOnGPU #1 28 #2 #4 #3 9 4 131 1", skins[0]);
    EXPECT_EQ("SkinOnGPU #1 28 #2 #4 #3 5 2 1 0", skins[1]);
    EXPECT_EQ("UploadSkinMatricesFromJob #3 (nil)", skins[2]);
}

// The resolve's three lists and flag reach the worker's backend as the caller
// gave them, and the constant data's size travels with it.
TEST(GfxDeviceClient, ComputeResolveAndConstantArgumentsArriveOnTheWorker)
{
    Rig rig(kThreaded);
    GfxDevice& d = *rig.device;
    const std::vector<uint8_t> code = Pattern(40, 1);
    ComputeProgramHandle program = d.CreateComputeProgram(code.data(), code.size());
    ComputeKernelResources kernel;
    // The backend fills these through pointers, and the test compares the addresses. They stay in
    // place until the end, and a resolve has finished with them when it returns.
    dynamic_array<ComputeConstantBufferDesc> descs;
    dynamic_array<ComputeLooseParam> params;
    d.ResolveComputeProgramResources(program, &kernel, &descs, &params, kComputeResolveUpdateOnly);
    d.ResolveComputeProgramResources(program, &kernel, nullptr, nullptr, 0);
    const uint32_t sizes[2] = {16, 8};
    ConstantBufferHandle constants[2] = {};
    d.CreateComputeConstantBuffers(2, sizes, constants);
    // 40 bytes, of which the buffers take 16 from offset 16 and 8 from offset 32, ending exactly
    // at the end of the block. The first 16 bytes belong to neither.
    const std::vector<uint8_t> values = Pattern(40, 5);
    const uint32_t offsets[2] = {16, 32};
    const int bindPoints[2] = {1, -1};
    d.UpdateComputeConstantBuffers(2, constants, 2, values.size(), values.data(), sizes, offsets, bindPoints);
    d.DestroyComputeConstantBuffers(2, constants);
    d.DestroyComputeProgram(program);
    const std::vector<std::string> log = rig.Finish();

    ASSERT_EQ(2u, rig.backend->resolvesSeen.size());
    EXPECT_EQ(&kernel, rig.backend->resolvesSeen[0].kernel);
    EXPECT_EQ(&descs, rig.backend->resolvesSeen[0].constantBuffers);
    EXPECT_EQ(&params, rig.backend->resolvesSeen[0].parameters);
    EXPECT_EQ(kComputeResolveUpdateOnly, rig.backend->resolvesSeen[0].flags);
    // The second resolve passed null lists. They have to arrive as null, and must not be replaced
    // by the lists of the call before.
    EXPECT_EQ(nullptr, rig.backend->resolvesSeen[1].constantBuffers);
    EXPECT_EQ(nullptr, rig.backend->resolvesSeen[1].parameters);
    EXPECT_EQ(0, rig.backend->resolvesSeen[1].flags);
    std::vector<std::string> updates;
    for (const std::string& line : log)
        if (line.rfind("UpdateComputeConstantBuffer ", 0) == 0)
            updates.push_back(line);
    // One call to the client gives one line per buffer. Both lines repeat the full size of 40,
    // then their own size, offset and bind point; -1 for the second is passed on unchanged.
    ASSERT_EQ(2u, updates.size());
    // Backend numbers: the program, then the two constant buffers.
    EXPECT_EQ("UpdateComputeConstantBuffer #2 2 40 16 16 1 " + std::to_string(LogChecksum(values.data() + 16, 16)),
              updates[0]);
    EXPECT_EQ("UpdateComputeConstantBuffer #3 2 40 8 32 -1 " + std::to_string(LogChecksum(values.data() + 32, 8)),
              updates[1]);
}

// Without a worker these calls reach the backend at once, even while a list
// is being recorded, and the recording keeps none of them.
TEST(GfxDeviceClient, PassThroughJobCallsBypassARecording)
{
    Rig rig(kPassThrough);
    ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
    rig.device->RecordSetPassCall();
    // The log can be read straight away, as there is no worker. The line is there while the
    // recording is still open, so the call didn't go into the list.
    EXPECT_EQ("RecordSetPassCall", rig.backend->log.back());
    rig.device->EndAllGeometryJobs();
    EXPECT_EQ("EndAllGeometryJobs", rig.backend->log.back());
    ThreadedDisplayList* list = nullptr;
    rig.client->EndRecordingDisplayList(list, nullptr);
    const size_t before = rig.backend->log.size();
    // The test accepts a recording with or without a list. If there is one, calling it must add
    // nothing to the log, since both calls went past it.
    if (list != nullptr)
    {
        list->Call(nullptr);
        list->Release();
    }
    EXPECT_EQ(before, rig.backend->log.size());
}

// With native render passes the pass travels whole and the backend runs it;
// its log matches the direct run's.
TEST(GfxDeviceClient, NativeRenderPassesTravelWhole)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    const uint8_t previous = caps->hasNativeRenderPass;
    std::vector<std::string> logs[3];
    for (int native = 0; native <= 1; ++native)
    {
        // Set before the rig is built, so that the client finds the capability from its creation
        // on. The old value is restored after the last run.
        caps->hasNativeRenderPass = static_cast<uint8_t>(native);
        for (int mode = kDirect; mode <= kThreaded; ++mode)
        {
            Rig rig(static_cast<Mode>(mode));
            rig.backend->logsPassSteps = true;
            RenderPassScript(*rig.device);
            logs[mode] = rig.Finish();
        }
        // The script begins three passes, and two of them are refused for their nine entries. One
        // line is therefore right with native passes and none without, which the loop variable
        // states directly.
        const auto begins = std::count(logs[kThreaded].begin(), logs[kThreaded].end(), "BeginRenderPassImpl 2 3 2");
        EXPECT_EQ(native, begins);
        // Only the native runs promise equal logs. Without native passes just the absence of the
        // begin line is checked.
        if (native)
        {
            EXPECT_EQ(logs[kDirect], logs[kPassThrough]);
            EXPECT_EQ(logs[kDirect], logs[kThreaded]);
        }
    }
    caps->hasNativeRenderPass = previous;
}

// A list of buffer-write jobs longer than one command carries arrives whole
// and in order.
TEST(GfxDeviceClient, LongBufferWriteJobListsArriveWhole)
{
    std::vector<std::string> logs[3];
    // Static, since entries carry the addresses of their arguments and both the jobs and the
    // worker use them later. The records are reused in each mode, after the previous rig has
    // finished.
    static GfxBufferWriteJobArgument arguments[2500];
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        Rig rig(static_cast<Mode>(mode));
        std::vector<GfxBufferWriteJobEntry> entries(2500);
        // The entries have no buffer and no bytes to write: the test is about the list's way
        // through the stream, not about what the jobs do.
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i] = {rig.device->AllocateGeometryJobHandle(), &arguments[i], nullptr, 0, 0, nullptr, 0, 0};
        rig.device->ScheduleBufferWriteJobs(reinterpret_cast<void*>(&FillMappedVertices), entries.data(),
                                            static_cast<int>(entries.size()), false);
        rig.device->EndAllGeometryJobs();
        logs[mode] = rig.Finish();
    }
    // One line per entry, then EndAllGeometryJobs and FinishRendering. The equal logs below also
    // show that the pieces of the list arrived in their order.
    EXPECT_EQ(2502u, logs[kDirect].size());
    EXPECT_EQ(logs[kDirect], logs[kPassThrough]);
    EXPECT_EQ(logs[kDirect], logs[kThreaded]);
}

}  // namespace gfx_device_client_tests
