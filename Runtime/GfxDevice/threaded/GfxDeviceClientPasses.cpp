// Native render passes through the client: with a backend that runs render
// passes itself, the pass travels whole (attachments as client surfaces);
// otherwise the client's own base device expresses it as target changes,
// which travel as such.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

using namespace GfxStream;

// Attachments are copied as raw bytes, so 3 of them take 120 bytes in the stream; a changed
// structure changes the payload.
static_assert(sizeof(AttachmentDesc) == 40, "attachments travel as 40 bytes");

namespace
{
// Missing caps count as no support. Begin, next and end each ask again, so the answer must stay
// the same during a pass, or its parts would take different routes.
bool BackendHasNativeRenderPasses()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasNativeRenderPass != 0;
}

void WriteIndices(ThreadedStreamBuffer& stream, const dynamic_array<int32_t>& indices)
{
    // The count goes first, so an empty list is just a zero; two indices are the count 2 and then
    // 8 bytes.
    WriteU64(stream, indices.size());
    WriteArray(stream, indices.data(), indices.size() * sizeof(int32_t), 4);
}
} // namespace

// ReadRenderPass must mirror this order exactly, field by field. The subpasses go one by one
// because each holds two lists of its own length.
void WriteRenderPass(ThreadedStreamBuffer& stream, const RenderPassSetup& pass)
{
    WriteU64(stream, pass.subPasses.size());
    for (const SubPassDesc& subPass : pass.subPasses)
    {
        WriteIndices(stream, subPass.inputs);
        WriteIndices(stream, subPass.colors);
        WriteU32(stream, subPass.depthReadOnly);
    }
    WriteU64(stream, pass.attachments.size());
    WriteArray(stream, pass.attachments.data(), pass.attachments.size() * sizeof(AttachmentDesc), 8);
    WriteI32(stream, pass.depthAttachment);
}

namespace
{
void ReadIndices(ThreadedStreamBuffer& stream, dynamic_array<int32_t>& indices)
{
    const size_t count = static_cast<size_t>(ReadU64(stream));
    // Null for an empty list or when the stream cannot deliver; either way the list ends up empty.
    const void* data = ReadArray(stream, count * sizeof(int32_t), 4);
    indices.clear();
    if (data != nullptr)
        indices.assign(static_cast<const int32_t*>(data), static_cast<const int32_t*>(data) + count);
}
} // namespace

void ReadRenderPass(ThreadedStreamBuffer& stream, RenderPassSetup& pass)
{
    pass.subPasses.resize_initialized(static_cast<size_t>(ReadU64(stream)));
    for (SubPassDesc& subPass : pass.subPasses)
    {
        ReadIndices(stream, subPass.inputs);
        ReadIndices(stream, subPass.colors);
        subPass.depthReadOnly = ReadU32(stream);
    }
    const size_t count = static_cast<size_t>(ReadU64(stream));
    const void* attachments = ReadArray(stream, count * sizeof(AttachmentDesc), 8);
    // The attachments are copied out of the stream, so the pass does not depend on the ring's
    // memory after reading.
    pass.attachments.clear();
    if (attachments != nullptr)
        pass.attachments.assign(static_cast<const AttachmentDesc*>(attachments),
                                static_cast<const AttachmentDesc*>(attachments) + count);
    pass.depthAttachment = ReadI32(stream);
}

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    if (!BackendHasNativeRenderPasses())
        return GfxDevice::BeginRenderPassImpl(pass);
    // Tests the recording flag alone and does not mark the context one-shot, unlike the geometry
    // jobs.
    if (!m_Recording)
    {
        // The caller's pass is const and names client surfaces, so a converted copy goes to the
        // backend.
        RenderPassSetup backendPass;
        ToBackendRenderPass(pass, backendPass);
        return m_Backend->BeginRenderPass(backendPass);
    }
    WriteCommand(kGfxCmd_BeginRenderPass);
    WriteRenderPass(*m_CurrentStream, pass);
    SubmitCommands();
}

void GfxDeviceClient::NextSubPassImpl()
{
    if (!BackendHasNativeRenderPasses())
        return GfxDevice::NextSubPassImpl();
    if (!m_Recording)
        return m_Backend->NextSubPass();
    WriteCommand(kGfxCmd_NextSubPass);
    SubmitCommands();
}

void GfxDeviceClient::EndRenderPassImpl()
{
    if (!BackendHasNativeRenderPasses())
        return GfxDevice::EndRenderPassImpl();
    if (!m_Recording)
        return m_Backend->EndRenderPass();
    // Carries no payload: the pass is known from its begin command.
    WriteCommand(kGfxCmd_EndRenderPass);
    SubmitCommands();
}
