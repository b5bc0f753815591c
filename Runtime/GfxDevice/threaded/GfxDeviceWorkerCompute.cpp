// The worker's side of the compute commands: cells and records are read when
// a command runs, after the command that filled them.

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

using namespace GfxStream;

namespace
{
// A list count as the client wrote it, kept within the fixed arrays.
int ListCount(ThreadedStreamBuffer& stream)
{
    // A negative count becomes 0 and one above kMaxComputeListEntries becomes that limit, so a
    // loop that runs to the result stays inside an array of that many entries.
    return std::clamp(ReadI32(stream), 0, kMaxComputeListEntries);
}

// Rebuilds the lists in local arrays in the order they lie in the stream: textures, samplers,
// buffers, random writes, each list led by its own count. The stream has no field names, so a read
// added, dropped or moved here shifts the values read after it. Texture IDs and buffer values go
// to the device as read; no client record is looked up.
void UpdateComputeResources(ThreadedStreamBuffer& stream, GfxDevice& device)
{
    ComputeTextureResource textures[kMaxComputeListEntries];
    const int textureCount = ListCount(stream);
    for (int i = 0; i < textureCount; ++i)
    {
        textures[i].texture = ReadI32(stream);
        textures[i].binding = ReadI32(stream);
        textures[i].mipLevel = ReadI32(stream);
    }
    int32_t samplers[kMaxComputeListEntries];
    const int samplerCount = ListCount(stream);
    for (int i = 0; i < samplerCount; ++i)
        samplers[i] = ReadI32(stream);
    ComputeBufferResource buffers[kMaxComputeListEntries];
    const int bufferCount = ListCount(stream);
    for (int i = 0; i < bufferCount; ++i)
    {
        // Both bindings come before the buffer value, which is in packed form and so needs
        // ReadPackedU64 instead of the plain 64-bit read.
        buffers[i].binding = ReadI32(stream);
        buffers[i].counterBinding = ReadI32(stream);
        buffers[i].buffer = ReadPackedU64(stream);
    }
    ComputeRandomWriteResource randomWrites[kMaxComputeListEntries];
    const int randomWriteCount = ListCount(stream);
    for (int i = 0; i < randomWriteCount; ++i)
    {
        // An entry carries a texture and a buffer value together with its selector. Nothing here
        // picks between them; the device receives all five fields.
        ComputeRandomWriteResource& target = randomWrites[i];
        target.binding = ReadI32(stream);
        target.texture = ReadI32(stream);
        target.mipLevel = ReadI32(stream);
        target.selector = ReadI32(stream);
        target.buffer = ReadPackedU64(stream);
    }
    device.UpdateComputeResources(textureCount, textures, samplerCount, samplers, bufferCount, buffers,
                                  randomWriteCount, randomWrites);
}

// Creates the backend buffers for a list of client records in one device call, then stores each
// handle in its record. Commands that run later find the handle there through
// BackendConstantBuffer.
void CreateConstantBuffers(ThreadedStreamBuffer& stream, GfxDevice& device)
{
    const int count = ListCount(stream);
    ThreadedConstantBufferRecord* records[kMaxComputeListEntries];
    uint32_t sizes[kMaxComputeListEntries];
    ConstantBufferHandle handles[kMaxComputeListEntries] = {};
    for (int i = 0; i < count; ++i)
    {
        records[i] = ReadPtr<ThreadedConstantBufferRecord>(stream);
        // A null record keeps its slot with size 0, so that sizes, handles and records stay
        // matched by index.
        sizes[i] = records[i] != nullptr ? static_cast<uint32_t>(records[i]->size) : 0;
    }
    device.CreateComputeConstantBuffers(count, sizes, handles);
    // The handles exist only after the device call, hence the second loop. A slot whose record is
    // null has nowhere to keep its handle and is passed over.
    for (int i = 0; i < count; ++i)
        if (records[i] != nullptr)
            records[i]->backend = handles[i];
}

// Gathers the backend handles, frees the client records and then destroys the backend buffers in
// one call. The records end here, so no later command may name them.
void DestroyConstantBuffers(ThreadedStreamBuffer& stream, GfxDevice& device)
{
    const int count = ListCount(stream);
    ConstantBufferHandle handles[kMaxComputeListEntries] = {};
    for (int i = 0; i < count; ++i)
    {
        ThreadedConstantBufferRecord* record = ReadPtr<ThreadedConstantBufferRecord>(stream);
        // The handle is copied out before the record is deleted, because the device call below
        // comes after the record is gone. A null record leaves a null handle in its slot.
        handles[i] = record != nullptr ? record->backend : nullptr;
        if (record != nullptr)
            VELMO_DELETE(record, kMemGfxThread);
    }
    device.DestroyComputeConstantBuffers(count, handles);
}

// Passes one small value to a program. The pointer in the stream is the client's cell, typed as a
// program, so it must go through BackendComputeProgram before the device sees it.
void SetComputeUniform(ThreadedStreamBuffer& stream, GfxDevice& device)
{
    ComputeProgramHandle program = ReadPtr<ComputeProgram>(stream);
    const int32_t location = ReadI32(stream);
    const size_t size = std::min<size_t>(ReadU32(stream), kMaxComputeValueSize);
    // The stream holds the value padded to whole 32-bit words: a size of 5 reads 8 bytes, a size
    // of 12 reads 12. The device is still given the unpadded size.
    const void* data = ReadArray(stream, (size + 3) & ~size_t(3), 4);
    device.SetComputeUniform(BackendComputeProgram(program), location, size, data);
}
} // namespace

// Runs one compute command whose id has already been read. Each case must take its fields in the
// order they were written, since the next command starts where this one stops reading. Returns
// true for a command handled here; for another id it returns false and leaves the stream
// untouched.
bool GfxDeviceWorker::ExecuteComputeCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device)
{
    switch (id)
    {
        case kGfxCmd_SetComputeBufferData:
        {
            const ComputeBufferID buffer(ReadI32(stream));
            const uint64_t size = ReadU64(stream);
            const uint64_t offset = ReadU64(stream);
            const void* data = ReadBufferData(stream, static_cast<size_t>(size), false);
            device.SetComputeBufferData(buffer, data, static_cast<size_t>(size), static_cast<size_t>(offset));
            // The data is released only after the device call, which still reads through the
            // pointer.
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_GetComputeBufferData:
        {
            const ComputeBufferID buffer(ReadI32(stream));
            const uint64_t size = ReadU64(stream);
            const uint64_t offset = ReadU64(stream);
            // The destination is an address supplied by the client, so its memory must stay valid
            // until the command is acknowledged.
            void* destination = ReadPtr<void>(stream);
            device.GetComputeBufferData(buffer, destination, static_cast<size_t>(size), static_cast<size_t>(offset));
            // The acknowledgement follows the device call, so that a client waiting for it finds
            // the data already written.
            Acknowledge(stream);
            return true;
        }
        case kGfxCmd_SetComputeBufferCounterValue:
        {
            const ComputeBufferID buffer(ReadI32(stream));
            device.SetComputeBufferCounterValue(buffer, ReadU32(stream));
            return true;
        }
        case kGfxCmd_CopyComputeBufferCount:
        {
            // The IDs are read into locals first because C++ does not fix the order in which call
            // arguments are evaluated. Just one read, the last, may stand inside the call itself.
            const ComputeBufferID source(ReadI32(stream));
            const ComputeBufferID destination(ReadI32(stream));
            device.CopyComputeBufferCount(source, destination, ReadU32(stream));
            return true;
        }
        case kGfxCmd_SetRandomWriteTargetTexture:
        {
            const int32_t index = ReadI32(stream);
            TextureID texture;
            texture.m_ID = ReadI32(stream);
            device.SetRandomWriteTargetTexture(index, texture);
            return true;
        }
        case kGfxCmd_SetRandomWriteTargetBuffer:
        {
            const int32_t index = ReadI32(stream);
            device.SetRandomWriteTargetBuffer(index, ComputeBufferID(ReadI32(stream)));
            return true;
        }
        case kGfxCmd_ClearRandomWriteTargets: device.ClearRandomWriteTargets(); return true;
        case kGfxCmd_CreateComputeProgram:
        {
            ThreadedComputeProgramCell* cell = ReadPtr<ThreadedComputeProgramCell>(stream);
            const uint64_t size = ReadU64(stream);
            // With size 0 no data block is read, and the device is given a null pointer and a
            // length of 0.
            const void* code = size != 0 ? ReadBufferData(stream, static_cast<size_t>(size), false) : nullptr;
            // The cell was handed out before the program existed. Storing the result here is what
            // lets later commands reach the program through BackendComputeProgram.
            cell->backend = device.CreateComputeProgram(static_cast<const uint8_t*>(code), static_cast<size_t>(size));
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_DestroyComputeProgram:
        {
            ThreadedComputeProgramCell* cell = ReadPtr<ThreadedComputeProgramCell>(stream);
            // The backend pointer is null if creation gave no program; then there is just the cell
            // to free.
            if (cell->backend != nullptr)
                device.DestroyComputeProgram(cell->backend);
            // The worker frees the cell, so this must be the last command in the stream that names
            // it.
            VELMO_DELETE(cell, kMemGfxThread);
            return true;
        }
        case kGfxCmd_ResolveComputeProgramResources:
        {
            // Pointers travel in this record as plain integers and are cast back here. The program
            // is a client cell and is translated; the kernel and the two arrays are the caller's
            // own objects, passed on as they are.
            const ComputeResolveCommand& command = ReadAligned<ComputeResolveCommand>(stream);
            device.ResolveComputeProgramResources(
                BackendComputeProgram(reinterpret_cast<ComputeProgramHandle>(command.program)),
                reinterpret_cast<ComputeKernelResources*>(command.kernel),
                reinterpret_cast<dynamic_array<ComputeConstantBufferDesc>*>(command.constantBuffers),
                reinterpret_cast<dynamic_array<ComputeLooseParam>*>(command.parameters), command.flags);
            // The device works directly on the caller's objects, so they must outlive the command
            // up to this acknowledgement.
            Acknowledge(stream);
            return true;
        }
        case kGfxCmd_CreateComputeConstantBuffers: CreateConstantBuffers(stream, device); return true;
        case kGfxCmd_DestroyComputeConstantBuffers: DestroyConstantBuffers(stream, device); return true;
        case kGfxCmd_UpdateComputeConstantBuffers:
        {
            // The stream holds the count, the mask, four fields for each buffer and then one data
            // block shared by all of them. Only the first count slots of sizes, offsets and
            // bindPoints are filled.
            const int count = ListCount(stream);
            const uint32_t mask = ReadU32(stream);
            ConstantBufferHandle handles[kMaxComputeListEntries] = {};
            uint32_t sizes[kMaxComputeListEntries], offsets[kMaxComputeListEntries];
            int bindPoints[kMaxComputeListEntries];
            for (int i = 0; i < count; ++i)
            {
                // The pointer read is a client record; the device gets the backend handle stored
                // in it, or null for a null record.
                handles[i] = BackendConstantBuffer(ReadPtr<ConstantBuffer>(stream));
                sizes[i] = ReadU32(stream);
                offsets[i] = ReadU32(stream);
                bindPoints[i] = ReadI32(stream);
            }
            const size_t size = static_cast<size_t>(ReadU64(stream));
            const void* data = size != 0 ? ReadBufferData(stream, size, false) : nullptr;
            device.UpdateComputeConstantBuffers(count, handles, mask, size, static_cast<const uint8_t*>(data), sizes,
                                                offsets, bindPoints);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_UpdateComputeResources: UpdateComputeResources(stream, device); return true;
        case kGfxCmd_SetComputeUniform: SetComputeUniform(stream, device); return true;
        case kGfxCmd_SetComputeProgramUniform:
        {
            ComputeProgramHandle program = BackendComputeProgram(ReadPtr<ComputeProgram>(stream));
            ComputeLooseParam param;
            param.name = ReadI32(stream);
            param.type = ReadI32(stream);
            param.location = ReadI32(stream);
            param.arraySize = ReadI32(stream);
            param.rows = ReadI32(stream);
            param.columns = ReadI32(stream);
            const size_t byteCount = static_cast<size_t>(ReadU64(stream));
            // Rounds down to whole 32-bit words: 16 stays 16, while 3 becomes 0 and no block is
            // read. The device is still told the original byte count.
            const size_t size = byteCount & ~size_t(3);
            // Fewer than four bytes still reach the device, which reports them.
            static const uint32_t kNothing = 0;
            const void* data = size != 0 ? ReadBufferData(stream, size, false) : &kNothing;
            device.SetComputeProgramUniform(program, param, byteCount, data);
            // Releases a block only if one was read above; kNothing is a static and was never part
            // of the stream.
            if (size != 0)
                ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_SetComputeProgram:
            device.SetComputeProgram(BackendComputeProgram(ReadPtr<ComputeProgram>(stream)));
            return true;
        case kGfxCmd_DispatchComputeProgram:
        {
            ComputeProgramHandle program = BackendComputeProgram(ReadPtr<ComputeProgram>(stream));
            const int32_t x = ReadI32(stream);
            const int32_t y = ReadI32(stream);
            // x and y are already in locals, so the remaining read inside the call is certain to
            // come third.
            device.DispatchComputeProgram(program, x, y, ReadI32(stream));
            return true;
        }
        case kGfxCmd_DispatchComputeProgramIndirect:
        {
            ComputeProgramHandle program = BackendComputeProgram(ReadPtr<ComputeProgram>(stream));
            const ComputeBufferID args(ReadI32(stream));
            device.DispatchComputeProgramIndirect(program, args, ReadU32(stream));
            return true;
        }
        case kGfxCmd_SetComputeOption: device.SetComputeOption(ReadU32(stream)); return true;
        default: return false;
    }
}
