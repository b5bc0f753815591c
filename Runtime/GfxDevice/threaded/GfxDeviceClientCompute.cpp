// The client's compute operations. Programs and constant buffers are cells
// handed out at once and filled in by the worker when it runs the creation,
// so every later command that names one finds the backend object then.
// Compute buffers are named by their ids, which the backend keeps.

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

using namespace GfxStream;

namespace
{
void LogClientError(const char* message, int line)
{
    LogMessage(message, 0, __FILE__, line, kLogModeError, 0, 0, nullptr);
}

// A list the worker gathers into fixed arrays: refused whole when longer.
bool FitsComputeList(int count, const char* operation)
{
    if (count >= 0 && count <= kMaxComputeListEntries)
        return true;
    char message[128];
    std::snprintf(message, sizeof(message), "%s: %d entries, at most %d", operation, count, kMaxComputeListEntries);
    LogClientError(message, __LINE__);
    return false;
}
} // namespace

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    if (!m_Recording)
        return m_Backend->SetComputeBufferData(id, data, size, offset);
    if (data == nullptr || size == 0)
        return;
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_SetComputeBufferData);
    WriteI32(*m_CurrentStream, id.m_ID);
    WriteU64(*m_CurrentStream, size);
    WriteU64(*m_CurrentStream, offset);
    WriteBufferData(data, size, false);
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset)
{
    if (m_RecordingDisplayList)
    {
        // The answer would arrive after this call returned, into memory the
        // caller may no longer hold.
        return LogClientError("GetComputeBufferData cannot be recorded into a display list", __LINE__);
    }
    if (!m_Recording)
        return m_Backend->GetComputeBufferData(id, destination, size, offset);
    // The backend writes the caller's memory while the caller waits.
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_GetComputeBufferData);
    WriteI32(*m_CurrentStream, id.m_ID);
    WriteU64(*m_CurrentStream, size);
    WriteU64(*m_CurrentStream, offset);
    WritePtr(*m_CurrentStream, destination);
    SubmitCommands();
    WaitForAcknowledge();
}

void GfxDeviceClient::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    if (!m_Recording)
        return m_Backend->SetComputeBufferCounterValue(id, value);
    WriteCommand(kGfxCmd_SetComputeBufferCounterValue);
    WriteI32(*m_CurrentStream, id.m_ID);
    WriteU32(*m_CurrentStream, value);
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    if (!m_Recording)
        return m_Backend->CopyComputeBufferCount(source, destination, offset);
    WriteCommand(kGfxCmd_CopyComputeBufferCount);
    WriteI32(*m_CurrentStream, source.m_ID);
    WriteI32(*m_CurrentStream, destination.m_ID);
    WriteU32(*m_CurrentStream, offset);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_RandomWriteActive = true;
    if (!m_Recording)
        return m_Backend->SetRandomWriteTargetTexture(index, texture);
    WriteCommand(kGfxCmd_SetRandomWriteTargetTexture);
    WriteI32(*m_CurrentStream, index);
    WriteI32(*m_CurrentStream, texture.m_ID);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteActive = true;
    if (!m_Recording)
        return m_Backend->SetRandomWriteTargetBuffer(index, buffer);
    WriteCommand(kGfxCmd_SetRandomWriteTargetBuffer);
    WriteI32(*m_CurrentStream, index);
    WriteI32(*m_CurrentStream, buffer.m_ID);
}

bool GfxDeviceClient::HasActiveRandomWriteTarget() const
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && (caps->featureFlags & kGfxFeatureRandomWrite) != 0 && m_RandomWriteActive;
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteActive = false;
    if (!m_Recording)
        return m_Backend->ClearRandomWriteTargets();
    WriteCommand(kGfxCmd_ClearRandomWriteTargets);
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    ThreadedComputeProgramCell* cell = VELMO_NEW(ThreadedComputeProgramCell, kMemGfxThread);
    ComputeProgramHandle handle = reinterpret_cast<ComputeProgramHandle>(cell);
    if (!m_Recording)
    {
        cell->backend = m_Backend->CreateComputeProgram(code, codeSize);
        return handle;
    }
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_CreateComputeProgram);
    WritePtr(*m_CurrentStream, cell);
    WriteU64(*m_CurrentStream, code != nullptr ? codeSize : 0);
    if (code != nullptr && codeSize != 0)
        WriteBufferData(code, codeSize, false);
    else
        SubmitCommands();
    return handle;
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program == nullptr)
        return;
    ThreadedComputeProgramCell* cell = AsComputeCell(program);
    program = nullptr;
    if (!m_Recording)
    {
        if (cell->backend != nullptr)
            m_Backend->DestroyComputeProgram(cell->backend);
        VELMO_DELETE(cell, kMemGfxThread);
        return;
    }
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_DestroyComputeProgram);
    WritePtr(*m_CurrentStream, cell);
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernel,
                                                     dynamic_array<ComputeConstantBufferDesc>* constantBuffers,
                                                     dynamic_array<ComputeLooseParam>* parameters, uint8_t flags)
{
    if (program == nullptr)
        return;
    if (m_RecordingDisplayList)
        return LogClientError("ResolveComputeProgramResources cannot be recorded into a display list", __LINE__);
    if (!m_Recording)
        return m_Backend->ResolveComputeProgramResources(BackendComputeProgram(program), kernel, constantBuffers,
                                                         parameters, flags);
    // The backend fills the caller's lists while the caller waits.
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_ResolveComputeProgramResources);
    ComputeResolveCommand command = {};
    command.program = reinterpret_cast<uintptr_t>(program);
    command.kernel = reinterpret_cast<uintptr_t>(kernel);
    command.constantBuffers = reinterpret_cast<uintptr_t>(constantBuffers);
    command.parameters = reinterpret_cast<uintptr_t>(parameters);
    command.flags = flags;
    WriteAligned(*m_CurrentStream, command);
    SubmitCommands();
    WaitForAcknowledge();
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outBuffers)
{
    if (count <= 0 || sizes == nullptr || outBuffers == nullptr ||
        !FitsComputeList(count, "CreateComputeConstantBuffers"))
        return;
    for (int i = 0; i < count; ++i)
    {
        ThreadedConstantBufferRecord* record = VELMO_NEW(ThreadedConstantBufferRecord, kMemGfxThread);
        record->size = static_cast<int32_t>(sizes[i]);
        outBuffers[i] = reinterpret_cast<ConstantBufferHandle>(record);
    }
    if (!m_Recording)
    {
        ConstantBufferHandle handles[kMaxComputeListEntries] = {};
        m_Backend->CreateComputeConstantBuffers(count, sizes, handles);
        for (int i = 0; i < count; ++i)
            AsConstantBufferRecord(outBuffers[i])->backend = handles[i];
        return;
    }
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_CreateComputeConstantBuffers);
    WriteI32(*m_CurrentStream, count);
    for (int i = 0; i < count; ++i)
        WritePtr(*m_CurrentStream, outBuffers[i]);
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    if (count <= 0 || buffers == nullptr || !FitsComputeList(count, "DestroyComputeConstantBuffers"))
        return;
    if (!m_Recording)
    {
        ConstantBufferHandle handles[kMaxComputeListEntries] = {};
        for (int i = 0; i < count; ++i)
        {
            handles[i] = BackendConstantBuffer(buffers[i]);
            VELMO_DELETE(AsConstantBufferRecord(buffers[i]), kMemGfxThread);
        }
        m_Backend->DestroyComputeConstantBuffers(count, handles);
    }
    else
    {
        m_CurrentContext->oneShot = true;
        WriteCommand(kGfxCmd_DestroyComputeConstantBuffers);
        WriteI32(*m_CurrentStream, count);
        for (int i = 0; i < count; ++i)
            WritePtr(*m_CurrentStream, buffers[i]);
    }
    for (int i = 0; i < count; ++i)
        buffers[i] = nullptr;
}

void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle program, int location, size_t size, const void* data)
{
    if (program == nullptr || data == nullptr)
        return;
    if (!m_Recording)
        return m_Backend->SetComputeUniform(BackendComputeProgram(program), location, size, data);
    if (size > kMaxComputeValueSize)
        return LogClientError("SetComputeUniform: the value is larger than 64 bytes", __LINE__);
    WriteCommand(kGfxCmd_SetComputeUniform);
    WritePtr(*m_CurrentStream, program);
    WriteI32(*m_CurrentStream, location);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(size));
    WriteArray(*m_CurrentStream, data, (size + 3) & ~size_t(3), 4);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                                   size_t size, const uint8_t* data, const uint32_t* sizes,
                                                   const uint32_t* offsets, const int* bindPoints)
{
    if (count <= 0 || buffers == nullptr || sizes == nullptr || offsets == nullptr || bindPoints == nullptr ||
        !FitsComputeList(count, "UpdateComputeConstantBuffers"))
        return;
    if (!m_Recording)
    {
        ConstantBufferHandle handles[kMaxComputeListEntries] = {};
        for (int i = 0; i < count; ++i)
            handles[i] = BackendConstantBuffer(buffers[i]);
        return m_Backend->UpdateComputeConstantBuffers(count, handles, dirtyMask, size, data, sizes, offsets,
                                                       bindPoints);
    }
    if (data == nullptr)
        size = 0;
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_UpdateComputeConstantBuffers);
    WriteI32(stream, count);
    WriteU32(stream, dirtyMask);
    for (int i = 0; i < count; ++i)
    {
        WritePtr(stream, buffers[i]);
        WriteU32(stream, sizes[i]);
        WriteU32(stream, offsets[i]);
        WriteI32(stream, bindPoints[i]);
    }
    WriteU64(stream, size);
    if (size != 0)
        WriteBufferData(data, size, false);
    else
        SubmitCommands();
}

void GfxDeviceClient::UpdateComputeResources(int textureCount, const ComputeTextureResource* textures,
                                             int samplerCount, const int32_t* samplers, int bufferCount,
                                             const ComputeBufferResource* buffers, int randomWriteCount,
                                             const ComputeRandomWriteResource* randomWrites)
{
    if (textures == nullptr)
        textureCount = 0;
    if (samplers == nullptr)
        samplerCount = 0;
    if (buffers == nullptr)
        bufferCount = 0;
    if (randomWrites == nullptr)
        randomWriteCount = 0;
    const char* const operation = "UpdateComputeResources";
    if (!FitsComputeList(textureCount, operation) || !FitsComputeList(samplerCount, operation) ||
        !FitsComputeList(bufferCount, operation) || !FitsComputeList(randomWriteCount, operation))
        return;
    if (!m_Recording)
        return m_Backend->UpdateComputeResources(textureCount, textures, samplerCount, samplers, bufferCount, buffers,
                                                 randomWriteCount, randomWrites);
    // The lists are packed: a 64-bit buffer follows its 32-bit fields at the
    // next 4-byte position, and the worker reads it from there.
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_UpdateComputeResources);
    WriteI32(stream, textureCount);
    for (int i = 0; i < textureCount; ++i)
    {
        WriteI32(stream, textures[i].texture);
        WriteI32(stream, textures[i].binding);
        WriteI32(stream, textures[i].mipLevel);
    }
    WriteI32(stream, samplerCount);
    for (int i = 0; i < samplerCount; ++i)
        WriteI32(stream, samplers[i]);
    WriteI32(stream, bufferCount);
    for (int i = 0; i < bufferCount; ++i)
    {
        WriteI32(stream, buffers[i].binding);
        WriteI32(stream, buffers[i].counterBinding);
        WritePackedU64(stream, buffers[i].buffer);
    }
    WriteI32(stream, randomWriteCount);
    for (int i = 0; i < randomWriteCount; ++i)
    {
        const ComputeRandomWriteResource& target = randomWrites[i];
        WriteI32(stream, target.binding);
        WriteI32(stream, target.texture);
        WriteI32(stream, target.mipLevel);
        WriteI32(stream, target.selector);
        WritePackedU64(stream, target.buffer);
    }
}

void GfxDeviceClient::SetComputeProgramUniform(ComputeProgramHandle program, const ComputeLooseParam& param,
                                               size_t byteCount, const void* data)
{
    if (program == nullptr || data == nullptr)
        return;
    if (!m_Recording)
        return m_Backend->SetComputeProgramUniform(BackendComputeProgram(program), param, byteCount, data);
    // The record travels whole; the backend checks the count against it.
    const size_t size = byteCount & ~size_t(3);
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    m_CurrentContext->oneShot = true;
    WriteCommand(kGfxCmd_SetComputeProgramUniform);
    WritePtr(stream, program);
    WriteI32(stream, param.name);
    WriteI32(stream, param.type);
    WriteI32(stream, param.location);
    WriteI32(stream, param.arraySize);
    WriteI32(stream, param.rows);
    WriteI32(stream, param.columns);
    WriteU64(stream, byteCount);
    if (size != 0)
        WriteBufferData(data, size, false);
    else
        SubmitCommands();
}

void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle program)
{
    if (program == nullptr)
        return;
    if (!m_Recording)
        return m_Backend->SetComputeProgram(BackendComputeProgram(program));
    WriteCommand(kGfxCmd_SetComputeProgram);
    WritePtr(*m_CurrentStream, program);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ)
{
    if (program == nullptr)
        return;
    if (!m_Recording)
        return m_Backend->DispatchComputeProgram(BackendComputeProgram(program), groupsX, groupsY, groupsZ);
    WriteCommand(kGfxCmd_DispatchComputeProgram);
    WritePtr(*m_CurrentStream, program);
    WriteI32(*m_CurrentStream, groupsX);
    WriteI32(*m_CurrentStream, groupsY);
    WriteI32(*m_CurrentStream, groupsZ);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args,
                                                     uint32_t offset)
{
    if (program == nullptr)
        return;
    if (!m_Recording)
        return m_Backend->DispatchComputeProgramIndirect(BackendComputeProgram(program), args, offset);
    WriteCommand(kGfxCmd_DispatchComputeProgramIndirect);
    WritePtr(*m_CurrentStream, program);
    WriteI32(*m_CurrentStream, args.m_ID);
    WriteU32(*m_CurrentStream, offset);
}

void GfxDeviceClient::SetComputeOption(uint32_t value)
{
    if (!m_Recording)
        return m_Backend->SetComputeOption(value);
    WriteCommand(kGfxCmd_SetComputeOption);
    WriteU32(*m_CurrentStream, value);
}
