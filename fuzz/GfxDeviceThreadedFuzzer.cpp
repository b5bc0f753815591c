// Not a reader: device call sequences read from the bytes, played once on a
// logging device directly and once through the threaded client with its
// worker over another; the two backends must have received the same
// operations with the same arguments. Covers state, matrices, rectangles,
// clears, buffers with updates and mapped writes, constant data of any
// size (small, around half the ring, streamed), immediate primitives of any
// length, procedural draws, stereo commands, fences and flushes, geometry
// jobs, skin pose buffers, dynamic batches and compute programs, buffers,
// resources and dispatches.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceCommands.h"
#include "fuzz/FuzzSupport.h"
#include "tests/GfxDeviceThreaded/LoggingGfxDevice.h"

namespace
{
// Turns the input into operation arguments. Reads past the end give zeros instead of failing, so
// an operation that starts on the last byte still completes, and the same bytes give the same
// values in both runs.
class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool More() const { return m_At < m_Size; }
    uint8_t U8() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    // Little-endian: the bytes 01 02 00 00 give 513.
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(U8()) << (8 * i);
        return v;
    }
    // Maps one byte to 0 up to range - 1 by remainder, so 200 with a range of 64 gives 8. The
    // range must be at least 1, and since one byte is read the result stays at 255 or below even
    // for a larger range.
    int Small(int range) { return U8() % range; }
    // A signed byte in quarter steps, from -32 to 31.75; 0xFC is -4 and gives -1. Such values are
    // exact in a float, so they compare equal in the two logs.
    float F() { return static_cast<float>(static_cast<int8_t>(U8())) * 0.25f; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

Matrix4x4f MatrixFrom(Bytes& in)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = in.F();
    m.Get(1, 3) = in.F();
    m.Get(2, 2) = in.F();
    return m;
}

// The byte sizes constant data is sent with: small, around half of the
// 8 MiB ring (in place below, streamed above) and larger than the ring.
size_t ConstantSize(Bytes& in, int& largeLeft)
{
    static const size_t kSizes[] = {16, 64, 4096, (4u << 20) - 64, (4u << 20) + 1, (9u << 20)};
    const int pick = in.Small(6);
    // Once the large blocks are used up, picks 3 to 5 fall back to the small sizes: pick 4 gives
    // 64 bytes instead of just over 4 MiB.
    if (pick < 3 || largeLeft == 0)
        return kSizes[pick % 3];
    --largeLeft;
    return kSizes[pick];
}

// Writes one fixed value over the range it was given, so the result does not depend on when or on
// which thread the job runs.
void FillJob(void* userData)
{
    GfxBufferWriteJobArgument& argument = *static_cast<GfxBufferWriteJobArgument*>(userData);
    if (argument.vertices != nullptr)
        std::memset(argument.vertices, 0x3C, argument.vertexBytes);
}

// Records the worker reads by pointer after the call returned.
GfxBufferWriteJobArgument s_JobArgument;
const int s_SkinRecord = 0;

// One buffer-write job on a buffer, ended at once or with all jobs.
void GeometryJob(GfxDevice& d, Bytes& in, GfxBuffer* b)
{
    const int rows = static_cast<int>(b->GetSize() / 16);
    // The one static argument serves every job. That works because each job is ended before this
    // function returns, so no two jobs hold it at once.
    GfxBufferWriteJobEntry entry = {d.AllocateGeometryJobHandle(), &s_JobArgument, b, 16 * in.Small(rows),
                                    16 * (1 + in.Small(2)), nullptr, 0, 0};
    d.ScheduleBufferWriteJobs(reinterpret_cast<void*>(&FillJob), &entry, 1, false);
    if (in.U8() & 1)
        d.EndGeometryJob(entry.handle);
    else
        d.EndAllGeometryJobs();
    // Ends the handle again after either branch, so ending a job that is already finished is part
    // of the compared sequence.
    d.EndGeometryJob(entry.handle);
}

// The pose buffer lives for this call alone, while a and b belong to Play and may be null or the
// same buffer. Without them the draw is left out and its bytes stay unread, which keeps both runs
// in step because both hold the same number of buffers.
void Skinning(GfxDevice& d, Bytes& in, GfxBuffer* a, GfxBuffer* b)
{
    const SkinningRecord* record = reinterpret_cast<const SkinningRecord*>(&s_SkinRecord);
    GPUSkinPoseBuffer* pose = d.CreateGPUSkinPoseBuffer();
    if (in.U8() & 1)
        d.UpdateSkinPoseBuffer(pose, record);
    if (a != nullptr && b != nullptr && (in.U8() & 1))
    {
        const int vertices = in.Small(8);
        const int bonesPerVertex = 1 + in.Small(4);
        const uint32_t channels = in.U8();
        d.SkinOnGPU(VertexStreamSource{a, 12}, a, pose, b, vertices, bonesPerVertex, channels, in.U8() & 1);
    }
    d.DeleteGPUSkinPoseBuffer(pose);
}

// Plays one whole batch of 0 to 3 meshes, so beginning and ending a batch with nothing in it is
// covered too.
void Batch(GfxDevice& d, Bytes& in)
{
    const int32_t channels = in.Small(8);
    const int32_t sourceChannels = in.Small(8);
    d.BeginDynamicBatching(channels, sourceChannels, 12, nullptr, 300, 900, in.Small(4));
    const int meshes = in.Small(4);
    Matrix4x4f matrix(Matrix4x4f::kIdentity);
    GfxDynamicBatchVertexSource source = {};
    for (int i = 0; i < meshes; ++i)
    {
        // The same matrix and source are changed and passed again for each mesh. A client that
        // kept the pointers instead of copying what they point to could hand the worker a later
        // mesh's values.
        matrix[0] = in.F();
        reinterpret_cast<uint8_t*>(&source)[i] = in.U8();
        d.DynamicBatchMesh(&matrix, &source, 0, 0, nullptr, in.U8(), 0, 0);
    }
    d.EndDynamicBatching(in.U8());
    d.RecordSetPassCall();
}

// Takes a compute program from creation to destruction in one operation, so no program or constant
// buffer handle outlives the call and later operations need no bookkeeping for them.
void Compute(GfxDevice& d, Bytes& in, std::vector<uint8_t>& scratch)
{
    scratch.assign(1 + in.Small(200), in.U8());
    ComputeProgramHandle program = d.CreateComputeProgram(scratch.data(), scratch.size());
    d.SetComputeProgram(program);
    const ComputeBufferID id(1 + in.Small(4));
    d.SetComputeBufferData(id, scratch.data(), scratch.size(), in.Small(16));
    uint8_t readBack[16];
    // Asks for 1 to 16 bytes, which fits the array. The bytes that come back are not looked at.
    d.GetComputeBufferData(id, readBack, 1 + in.Small(16), in.Small(8));
    // The count runs from 0 to kMaxComputeListEntries inclusive, which is exactly what the arrays
    // below can hold.
    const int count = in.Small(kMaxComputeListEntries + 1);
    ComputeTextureResource textures[kMaxComputeListEntries];
    int32_t samplers[kMaxComputeListEntries];
    ComputeBufferResource buffers[kMaxComputeListEntries];
    ComputeRandomWriteResource targets[kMaxComputeListEntries];
    int points[kMaxComputeListEntries];
    uint32_t sizes[kMaxComputeListEntries], offsets[kMaxComputeListEntries];
    for (int i = 0; i < count; ++i)
    {
        points[i] = in.Small(8);
        textures[i] = ComputeTextureResource{in.Small(8), points[i], in.Small(3)};
        samplers[i] = in.Small(4) - 1;
        buffers[i] = ComputeBufferResource{points[i], in.Small(3) - 1, static_cast<uint64_t>(in.Small(8))};
        const int32_t selector = (in.U8() & 1) != 0 ? (points[i] | kComputeImageTexture) : points[i];
        targets[i] = ComputeRandomWriteResource{points[i], in.Small(8), in.Small(3), selector,
                                                static_cast<uint64_t>(in.Small(8))};
        // Sizes are 4 to 16 and offsets 0 to 28, so the furthest read ends at byte 44, inside the
        // 64 bytes of scratch that the constant update passes.
        sizes[i] = 4u * (1 + in.Small(4));
        offsets[i] = 4u * in.Small(8);
    }
    // Three of the lists draw their own length from 0 to count, so they may be shorter than the
    // filled entries but never longer: with a count of 3, a list passes 0 to 3 of them.
    d.UpdateComputeResources(in.Small(count + 1), textures, in.Small(count + 1), samplers, count, buffers,
                             in.Small(count + 1), targets);
    ConstantBufferHandle constants[kMaxComputeListEntries] = {};
    d.CreateComputeConstantBuffers(count, sizes, constants);
    scratch.assign(64, in.U8());
    d.UpdateComputeConstantBuffers(count, constants, in.U32(), scratch.size(), scratch.data(), sizes, offsets, points);
    const int32_t value = in.Small(100);
    d.SetComputeUniform(program, in.Small(4), 4, &value);
    const ComputeLooseParam param = {in.Small(8), in.Small(3), in.Small(8), in.Small(4), 1 + in.Small(4), 1 + in.Small(4)};
    scratch.assign(1 + in.Small(300), in.U8());
    // The length may be anything from nothing up to the whole of scratch: the range is the size
    // plus one, so 10 bytes allow 0 to 10.
    d.SetComputeProgramUniform(program, param, in.Small(static_cast<int>(scratch.size()) + 1), scratch.data());
    d.DispatchComputeProgram(program, in.Small(4), 1, 1);
    if (in.U8() & 1)
        d.SetRandomWriteTargetBuffer(in.Small(8), id);
    else
        d.ClearRandomWriteTargets();
    // Needs the same count as the creation above; with a count of 0 both calls are still made.
    d.DestroyComputeConstantBuffers(count, constants);
    d.DestroyComputeProgram(program);
}

// Plays the input on either kind of device. What is read next depends on the device only through
// buffer sizes and whether a mapped write returns memory, so two devices that agree on those get
// the same calls.
void Play(GfxDevice& d, const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    std::vector<GfxBuffer*> buffers;
    std::vector<uint8_t> scratch;
    int operations = 0;
    int largeLeft = 2; // megabyte blocks per input: enough to cross the ring
    // The cap of 256 bounds the time one input can take; bytes left after that are ignored.
    while (in.More() && operations++ < 256)
    {
        // The remainder picks the operation, so bytes 0 and 22 both set the world matrix, and 21,
        // which has no case of its own, flushes.
        switch (in.Small(22))
        {
            case 0: d.SetWorldMatrix(MatrixFrom(in)); break;
            case 1: d.SetViewMatrix(MatrixFrom(in)); break;
            case 2: d.SetProjectionMatrix(MatrixFrom(in)); break;
            case 3: d.SetViewport(RectInt(in.Small(64), in.Small(64), in.Small(64), in.Small(64))); break;
            case 4:
            {
                d.SetScissorRect(RectInt(in.Small(64), in.Small(64), in.Small(64), in.Small(64)));
                if (in.U8() & 1)
                    d.DisableScissor();
                break;
            }
            case 5:
            {
                const float color[4] = {in.F(), in.F(), in.F(), 1.0f};
                d.Clear(in.Small(8), color, in.F(), in.U8());
                break;
            }
            case 6:
            {
                GfxBufferDesc desc;
                // Sizes are whole rows of 16 bytes, from 16 to 1024, which lets the write and job
                // operations divide by 16 without a rest. A byte of 5 gives 96 bytes, or 6 rows.
                desc.size = 16u * (1 + in.Small(64));
                desc.stride = 16;
                desc.target = (in.U8() & 1) ? kGfxBufferTargetVertex : kGfxBufferTargetIndex;
                scratch.assign(desc.size, in.U8());
                buffers.push_back(d.CreateBuffer(desc, (in.U8() & 1) ? scratch.data() : nullptr));
                break;
            }
            case 7:
            {
                if (buffers.empty())
                    break;
                GfxBuffer* b = buffers[in.Small(static_cast<int>(buffers.size()))];
                // UpdateBuffer is given no length, so scratch must cover the whole buffer. Later
                // operations overwrite scratch, so the client cannot leave the worker to read it
                // after the call.
                scratch.assign(b->GetSize(), in.U8());
                d.UpdateBuffer(b, scratch.data());
                break;
            }
            case 8:
            {
                if (buffers.empty())
                    break;
                GfxBuffer* b = buffers[in.Small(static_cast<int>(buffers.size()))];
                const int rows = static_cast<int>(b->GetSize() / 16);
                // Starts at a row inside the buffer, and the length is then drawn from the rows
                // that remain: with 4 rows and an offset of 32, the write is 16 or 32 bytes.
                const size_t offset = 16u * in.Small(rows);
                // At least one row: a write of no bytes reaches a direct
                // backend but is never sent by the threaded client.
                const size_t bytes = 16u * (1 + in.Small(rows - static_cast<int>(offset / 16)));
                uint8_t* write = static_cast<uint8_t*>(d.BeginBufferWrite(b, offset, bytes));
                if (write != nullptr)
                {
                    std::memset(write, in.U8(), bytes);
                    d.EndBufferWrite(b, bytes);
                }
                break;
            }
            case 9:
            {
                if (buffers.empty())
                    break;
                const size_t at = in.Small(static_cast<int>(buffers.size()));
                d.DeleteBuffer(buffers[at]);
                // The pointer leaves the list with its buffer; otherwise a later operation or the
                // final cleanup would use a deleted buffer.
                buffers.erase(buffers.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
            case 10:
            {
                const size_t bytes = ConstantSize(in, largeLeft);
                scratch.assign(bytes, in.U8());
                // One byte in the middle may differ from the fill, so the content is not the same
                // everywhere and a misplaced part of a large block can show.
                scratch[bytes / 2] = in.U8();
                // The key holds the size in its upper 32 bits and a number from 100 to 103 in its
                // lower ones: 64 bytes for number 101 is 64 << 32 | 101.
                d.UpdateConstantBuffer(static_cast<uint64_t>(bytes) << 32 | (100u + in.Small(4)), scratch.data(), 0);
                if ((in.U8() & 1) != 0)
                {
                    // A resize of up to four buffers; count 0 only sets the instance count.
                    uint64_t oldKeys[4];
                    uint64_t newKeys[4];
                    const int count = in.Small(5);
                    for (int i = 0; i < count; ++i)
                    {
                        // Same key layout and numbers as the update above, with sizes of 16 to 128
                        // bytes, so a resize can hit a buffer that was just filled and may grow
                        // it, shrink it or leave its size alone.
                        oldKeys[i] = static_cast<uint64_t>(16 * (1 + in.Small(8))) << 32 | (100u + i);
                        newKeys[i] = static_cast<uint64_t>(16 * (1 + in.Small(8))) << 32 | (100u + i);
                    }
                    d.SetConstantBuffers(count ? oldKeys : nullptr, count ? newKeys : nullptr, count, 32 * in.Small(4));
                }
                break;
            }
            case 11:
            {
                static const int kTopologies[] = {kPrimitiveTriangles, kPrimitiveTriangleStrip, kPrimitiveQuads,
                                                  kPrimitiveLines, kPrimitiveLineStrip, kPrimitivePoints};
                d.ImmediateBegin(kTopologies[in.Small(6)], (in.U8() & 1) ? 0xFFFFFFFFu : 5u);
                // A zero from the first read gives a long run of 700 to 899 vertices; otherwise
                // there are 0 to 11. Short runs may be empty or stop in the middle of a triangle
                // or quad.
                const int vertices = in.Small(4) == 0 ? 700 + in.Small(200) : in.Small(12);
                for (int v = 0; v < vertices; ++v)
                {
                    if ((v & 7) == 0)
                        d.ImmediateColor(in.F(), in.F(), in.F(), 1.0f);
                    // The vertex number serves as x, so vertices stay distinct even after the
                    // input has run out and the other reads give zeros.
                    d.ImmediateVertex(static_cast<float>(v), in.F(), 0.0f);
                }
                d.ImmediateEnd();
                break;
            }
            case 12: d.DrawProcedural(in.Small(6), in.Small(100), in.Small(4)); break;
            case 13:
            {
                GfxBuffer* b = buffers.empty() ? nullptr : buffers[in.Small(static_cast<int>(buffers.size()))];
                d.DrawIndexedProcedural(b, in.Small(6), in.Small(100), in.Small(4), in.Small(10), in.Small(10));
                break;
            }
            case 14: d.SetSinglePassStereo(in.Small(4)); break;
            case 15: d.SetStereoMatrix(in.Small(3), in.Small(6), MatrixFrom(in)); break;
            // Waits on the fence it has just inserted, which makes the caller meet the worker in
            // the middle of the sequence.
            case 16: d.WaitOnCPUFence(d.InsertCPUFence()); break;
            case 17:
                if (!buffers.empty())
                    GeometryJob(d, in, buffers[in.Small(static_cast<int>(buffers.size()))]);
                break;
            case 18:
                // First and last buffer: with a single buffer they are the same one, and with none
                // both are null and Skinning skips the draw.
                Skinning(d, in, buffers.empty() ? nullptr : buffers.front(), buffers.empty() ? nullptr : buffers.back());
                break;
            case 19: Batch(d, in); break;
            case 20: Compute(d, in, scratch); break;
            default: d.FlushCommands(); break;
        }
    }
    // Buffers the input did not delete go here, through the device that made them, so these
    // deletions take part in the comparison as well.
    for (GfxBuffer* b : buffers)
        d.DeleteBuffer(b);
    // Has to stay last: LogOf copies the backend's log as soon as Play returns, so the worker must
    // have played everything by then.
    d.FinishRendering();
}

// Gives each run a fresh backend and returns its log by value, so nothing from one run reaches the
// other and the log outlives the device.
std::vector<std::string> LogOf(bool threaded, const uint8_t* data, size_t size)
{
    LoggingGfxDevice* backend = VELMO_NEW(LoggingGfxDevice, kMemGfxDevice);
    // Set on the backend before the paths split, so both runs start from the same state.
    backend->vertexStageActive = true;
    std::vector<std::string> log;
    if (!threaded)
    {
        SetRealGfxDevice(backend);
        SetGfxDevice(backend);
        Play(*backend, data, size);
        // Copied before the backend is deleted, since the log is its member.
        log = backend->log;
        SetGfxDevice(nullptr);
        VELMO_DELETE(backend, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
        return log;
    }
    GfxDeviceClient* client = CreateGfxDeviceClientWithBackend(backend, true);
    SetGfxDevice(client);
    Play(*client, data, size);
    log = backend->log;
    SetGfxDevice(nullptr);
    VELMO_DELETE(client, kMemGfxDevice);
    return log;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> direct = LogOf(false, data, size);
    const std::vector<std::string> threaded = LogOf(true, data, size);
    if (direct != threaded)
    {
        const size_t n = direct.size() < threaded.size() ? direct.size() : threaded.size();
        size_t at = 0;
        // Stops at the first differing entry or at the end of the shorter log. If the direct log
        // has 10 entries and the threaded one the same 10 and 2 more, it stops at 10 and the
        // direct side prints as (end).
        while (at < n && direct[at] == threaded[at])
            ++at;
        std::fprintf(stderr, "logs differ at line %zu: direct '%s', threaded '%s'\n", at,
                     at < direct.size() ? direct[at].c_str() : "(end)", at < threaded.size() ? threaded[at].c_str() : "(end)");
        // The abort makes the fuzzer count the input as a crash and keep it.
        std::abort();
    }
    return 0;
}
