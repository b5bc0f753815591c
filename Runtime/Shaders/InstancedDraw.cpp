/*
 * Fills the constant buffers that instanced draws read and issues those draws, in groups of at
 * most layout.maxInstances instances. DrawInstancedFromSheet takes per-instance arrays from one
 * property sheet; DrawInstancedBatch reads renderer nodes and also splits where the mesh changes.
 * Both treat a group alike: compute sizes and keys, register them, get blocks from the device,
 * schedule a job that fills them and queue the upload behind the job's fence before drawing. The
 * array named current carries the keys the device holds from group to group, and both paths end by
 * restoring the declared ones.
 */
#include "Runtime/Shaders/InstancedDraw.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToInt.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* NameOf(int32_t id)
{
    FastPropertyName n;
    n.index = id;
    return n.GetName();
}

// Counts the general path can write. Both fills convert through a 16-float element, so 32 is not
// among them; a float matrix pair goes through the built-in paths instead.
bool IsWritableCount(int components)
{
    switch (components)
    {
        case 1: case 2: case 3: case 4: case 6: case 8: case 12: case 16: return true;
        default: return false;
    }
}

// A half from the float's bits by truncation: the sign, the exponent rebased
// by 112 and the top 10 mantissa bits, no rounding. Outside the normal half
// range the result stays toward zero as well: halves below the smallest
// normal one become subnormal (or zero), finite floats above the largest
// become the largest finite half, infinities and NaNs stay what they are.
uint16_t TruncateFloatToHalf(float value)
{
    // Copying the bytes reads the bit pattern without breaking the aliasing rules.
    uint32_t bits;
    memcpy(&bits, &value, 4);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x007FFFFFu;
    // A NaN gets the top mantissa bit set, because its payload may sit wholly in the 13 bits a
    // half drops, which would turn it into an infinity.
    if (exponent == 0xFFu)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x0200u : 0u));
    // Exponent 143 starts at 65536. Values from 65504 up to there still have exponent 142 and
    // reach 65504 through the next branch.
    if (exponent > 142)
        return static_cast<uint16_t>(sign | 0x7BFFu);
    // For 1.0 the exponent is 127, so 127 - 112 = 15 lands in the exponent field and the result is
    // 0x3C00.
    if (exponent >= 113)
        return static_cast<uint16_t>(sign | ((exponent - 112) << 10) | (mantissa >> 13));
    // The implicit leading one becomes explicit and moves down. 2^-15 has exponent 112, so the
    // shift is 14 and 0x00800000 becomes 0x0200. From a shift of 24 on nothing is left, and shifts
    // of 32 or more are undefined in C++, hence the guard.
    const uint32_t shift = 126 - exponent;
    return static_cast<uint16_t>(sign | (shift < 32 ? (0x00800000u | mantissa) >> shift : 0u));
}

// One element of a property: converted to its element type.
void WriteElement(uint8_t* dst, const float* values, int components, int elementType)
{
    // Components are packed without gaps, 2 bytes apart for halves and 4 for the other types.
    // memcpy puts no alignment demand on dst.
    for (int c = 0; c < components; ++c)
    {
        switch (elementType)
        {
            case kInstancedHalf:
            {
                const uint16_t h = TruncateFloatToHalf(values[c]);
                memcpy(dst + 2 * c, &h, 2);
                break;
            }
            case kInstancedInt:
            {
                // Toward zero; values no int holds saturate.
                const int32_t i = TruncateToInt32Saturated(values[c]);
                memcpy(dst + 4 * c, &i, 4);
                break;
            }
            default:
                memcpy(dst + 4 * c, &values[c], 4);
                break;
        }
    }
}

// Shapes other than matrix and vector count as float, in step with the single float ElementFloats
// gives them.
ShaderPropertyKind KindOfShape(int shape)
{
    return shape == kInstancedMatrix ? kShaderPropMatrix : (shape == kInstancedVector ? kShaderPropVector : kShaderPropFloat);
}

// The sheet's value for an entry: its data and element count, or none.
const float* FindEntryValues(const ShaderPropertySheet* sheet, const InstancedProperty& e, int& arraySize)
{
    arraySize = 0;
    if (!sheet)
        return nullptr;
    // The kind is part of the lookup, so a property of the same name but another kind is not used
    // and the callers may step through the data by ElementFloats.
    const int index = sheet->FindPropertyIndex(e.name, KindOfShape(e.GetShape()));
    if (index < 0)
        return nullptr;
    arraySize = sheet->GetArraySize(index);
    return static_cast<const float*>(sheet->GetValuePtr(index));
}

int ElementFloats(int shape) { return shape == kInstancedMatrix ? 16 : (shape == kInstancedVector ? 4 : 1); }

// The source is indexed from first, the destination from 0, since each group has blocks of its
// own: with first = 511, n = 0 reads matrix 511 and writes element 0.
void FillMatrices(const InstancedProperty& e, uint8_t* base, uint32_t first, uint32_t count, const float* matrices)
{
    for (uint32_t n = 0; n < count; ++n)
    {
        const float* m = matrices + 16 * (first + n);
        uint8_t* dst = base + e.offset + static_cast<size_t>(n) * e.stride;
        float inverse[16];
        InvertMatrix4x4General3D(m, inverse);
        switch (e.GetBuiltin())
        {
            case kInstancedObjectToWorld: memcpy(dst, m, 64); break;
            case kInstancedWorldToObject: memcpy(dst, inverse, 64); break;
            // The pair takes 128 bytes: the matrix itself, then its inverse from byte 64.
            default:
                memcpy(dst, m, 64);
                memcpy(dst + 64, inverse, 64);
                break;
        }
    }
}

// Chooses a source for each instance. If the per-draw array has 3 elements, instances 0 to 2 read
// their own and instance 3 onward read the first element of the default, or zeros when there is no
// default.
void FillFromSheets(const InstancedProperty& e, uint8_t* base, uint32_t first, uint32_t count, const ShaderPropertySheet* perDraw,
                    const ShaderPropertySheet* defaults)
{
    int drawCount = 0, defaultCount = 0;
    const float* drawValues = FindEntryValues(perDraw, e, drawCount);
    const float* defaultValues = FindEntryValues(defaults, e, defaultCount);
    const int stride = ElementFloats(e.GetShape());
    static const float kZeros[16] = {};
    for (uint32_t n = 0; n < count; ++n)
    {
        const uint32_t i = first + n;
        const float* values = kZeros;
        if (drawValues && i < static_cast<uint32_t>(drawCount))
            values = drawValues + static_cast<size_t>(i) * stride;
        else if (defaultValues)
            values = defaultValues;
        // A property of fewer floats than the entry's components reads zeros past its own.
        float element[16] = {};
        // The smaller count bounds the copy on both sides: a vector written to a 3-component entry
        // copies 12 bytes and leaves the fourth float out.
        memcpy(element, values, sizeof(float) * std::min<int>(stride, e.components));
        WriteElement(base + e.offset + static_cast<size_t>(n) * e.stride, element, e.components, e.GetElementType());
    }
}
}

namespace
{
// Declared ahead because ComputeInstancedBufferSizes calls it before its definition.
uint32_t SizingCount(const InstancingLayout& layout, uint32_t n);
}

// Gives two results per buffer: the bytes n instances really occupy, and the key the device is to
// know the buffer by. For a fixed-size layout the keys stay the layout's own.
void ComputeInstancedBufferSizes(const InstancingLayout& layout, uint32_t n, dynamic_array<uint32_t>& byteSizes, dynamic_array<uint64_t>& keys)
{
    const uint32_t flags = GetInstancingSupportFlags();
    const uint32_t m = SizingCount(layout, n);
    byteSizes.resize_initialized(layout.buffers.size(), 0u);
    keys.assign(layout.buffers.begin(), layout.buffers.end());
    for (size_t b = 0; b < layout.buffers.size(); ++b)
    {
        const int last = layout.lastEntry[b];
        // A buffer without entries, or a fill of no instances, keeps size 0 and its declared key.
        // Leaving here also keeps n - 1 and m - 1 below from wrapping around.
        if (last < 0 || n == 0)
            continue;
        const InstancedProperty& e = layout.entries[last];
        // The last instance counts only up to the end of the last entry, not a full stride. With
        // offset 0, stride 128 and a 128-byte entry, 40 instances need 39 * 128 + 128 = 5120
        // bytes.
        const uint32_t tail = e.offset + e.GetElementSize() * e.components;
        byteSizes[b] = (n - 1) * e.stride + tail;
        if (layout.dynamicSize)
        {
            // Unless the device takes exact sizes, the size is rounded up to a multiple of 2048,
            // so nearby counts share a key. The 5120 bytes above become 6144, or 8192 when
            // SizingCount raises 40 instances to 64.
            uint32_t registered = byteSizes[b];
            if (!(flags & kInstancingExactBufferSize))
                registered = ((m - 1) * e.stride + tail + 2047) & ~2047u;
            // A key holds the size in its upper 32 bits and the buffer's own lower 32 bits
            // unchanged. PrepareFillBlocks and PrewarmInstancedBuffers read the size back from the
            // upper half.
            keys[b] = (static_cast<uint64_t>(registered) << 32) | (layout.buffers[b] & 0xFFFFFFFFu);
        }
    }
}

namespace
{
// The instance count the buffers are registered for.
uint32_t SizingCount(const InstancingLayout& layout, uint32_t n)
{
    // Rounds up to a multiple of 32 but not past the layout's limit: 40 gives 64, or 50 if
    // maxInstances is 50.
    if (layout.dynamicSize && (GetInstancingSupportFlags() & kInstancingRoundTo32))
        return std::min<uint32_t>(layout.maxInstances, (n + 31) & ~31u);
    return n;
}

// Tells the device the sizes one fill registers its buffers with; current
// holds the keys the device knows the buffers by and follows the change.
void RegisterInstancedSizes(GfxDevice& device, const InstancingLayout& layout, dynamic_array<uint64_t>& current,
                            const dynamic_array<uint64_t>& keys, uint32_t n)
{
    if (!layout.dynamicSize)
        return;
    device.SetConstantBuffers(current.data(), keys.data(), static_cast<int>(keys.size()), static_cast<int>(SizingCount(layout, n)));
    // The next registration names the buffers by these keys, so current has to change together
    // with the device.
    current.assign(keys.begin(), keys.end());
}

// Gives the buffers back the sizes their programs declare.
void RestoreInstancedSizes(GfxDevice& device, const InstancingLayout& layout, const dynamic_array<uint64_t>& current)
{
    // Fixed-size layouts were never registered with other sizes, so there is nothing to undo for
    // them.
    if (layout.dynamicSize)
        device.SetConstantBuffers(current.data(), layout.buffers.data(), static_cast<int>(layout.buffers.size()), 0);
}
}

// Writes instances first to first + count - 1 into elements 0 to count - 1. destinations is
// indexed by each entry's buffer number and its blocks must hold count instances. Entries that are
// skipped or warned about leave their bytes as they were.
void FillInstancedFromSheet(const InstancingLayout& layout, uint8_t* const* destinations, uint32_t first, uint32_t count,
                            const ShaderPropertySheet* perDraw, const ShaderPropertySheet* defaults, const float* matrices)
{
    for (const InstancedProperty& e : layout.entries)
    {
        const int code = e.GetBuiltin();
        // A sheet supplies sprite colour and flip as separate properties, so these two are written
        // even when merged, and the combined entry is passed over. FillInstancedFromRenderers does
        // the reverse.
        if (code == kInstancedSpriteColorFlip || (e.IsMerged() && code != kInstancedSpriteFlip && code != kInstancedSpriteColor))
            continue;
        uint8_t* base = destinations[e.buffer];
        const int type = e.GetElementType();
        const bool matrixBuiltin = ((code == kInstancedObjectToWorld || code == kInstancedWorldToObject) && e.components == 16) ||
                                   (code == kInstancedMatrices && e.components == 32);
        // Only float matrices take this path. A 16-component half matrix goes on to the lookup by
        // name below and is converted there.
        if (matrixBuiltin && type == kInstancedFloat)
        {
            if (matrices)
                FillMatrices(e, base, first, count, matrices);
            // Without matrices the entry is left alone, and it must not reach the warnings below.
            continue;
        }
        // Integer entries stop at four components, while floats and halves may go up to a full
        // matrix.
        const bool writable = (type == kInstancedInt) ? (e.components >= 1 && e.components <= 4) : IsWritableCount(e.components);
        if (writable && e.components > 0)
        {
            FillFromSheets(e, base, first, count, perDraw, defaults);
            continue;
        }
        if (type != kInstancedInt && e.components == 32)
            WarningString(FormatString("Instancing: Unhandled property '%s'. Values are undefined.", NameOf(e.name)).c_str());
        else
            WarningString(FormatString("Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.", NameOf(e.name)).c_str());
    }
}

namespace
{
// The device blocks one fill writes: the keys the buffers are registered
// with, each block's size and its memory.
struct FillBlocks
{
    // The three arrays run in parallel, indexed by the layout's buffer number.
    dynamic_array<uint64_t> keys;
    dynamic_array<uint32_t> sizes;
    dynamic_array<uint8_t*> destinations;

    explicit FillBlocks(MemLabelId label) : keys(label), sizes(label), destinations(label) {}
};

// Sizes the buffers for n instances, registers the sizes and asks the
// device for the blocks a job then fills.
void PrepareFillBlocks(GfxDevice& device, const InstancingLayout& layout, dynamic_array<uint64_t>& current, uint32_t n,
                       FillBlocks& blocks)
{
    // The order matters: the keys come from the sizes, the device learns the keys before any block
    // is requested, and each block is sized from its key.
    dynamic_array<uint32_t> needed(kMemTempAlloc);
    ComputeInstancedBufferSizes(layout, n, needed, blocks.keys);
    RegisterInstancedSizes(device, layout, current, blocks.keys, n);
    const int count = static_cast<int>(needed.size());
    blocks.sizes.resize_initialized(count, 0u);
    // The upper half of the key is the registered size, which rounding may have made larger than
    // the bytes needed. The block covers the larger of the two.
    for (int b = 0; b < count; ++b)
        blocks.sizes[b] = std::max(needed[b], static_cast<uint32_t>(blocks.keys[b] >> 32));
    blocks.destinations.resize_initialized(count, nullptr);
    device.AllocateJobConstantBufferData(count, blocks.sizes.data(), reinterpret_cast<void**>(blocks.destinations.data()));
}

// Clears the full block and not just the filled part, so padding, skipped entries and the room
// added by rounding read as zero. It has to run before the fill.
void ClearFillBlocks(const FillBlocks& blocks)
{
    for (size_t b = 0; b < blocks.destinations.size(); ++b)
        if (blocks.destinations[b] != nullptr)
            memset(blocks.destinations[b], 0, blocks.sizes[b]);
}

// Hands the blocks to the device, which uploads them once the fence is
// done and frees them; the job only writes them.
void UploadFillBlocks(GfxDevice& device, const JobFence& fence, const dynamic_array<uint64_t>& keys,
                      const dynamic_array<uint8_t*>& destinations)
{
    dynamic_array<void*> blocks(kMemTempAlloc);
    for (uint8_t* block : destinations)
        blocks.push_back(block);
    // Keys and blocks are matched by position, so both arrays must keep the layout's buffer order.
    device.UpdateConstantBuffersFromJob(fence, static_cast<int>(blocks.size()), keys.data(), blocks.data());
}

// The per-draw sheet as the sheet fill jobs read it: a copy of the caller's,
// kept alive by its references until the last job of the draw is done.
struct SharedInstanceSheet
{
    // The first reference belongs to the creator, which drops it after scheduling its last group.
    // Each job holds one more.
    std::atomic<int> references{1};
    ShaderPropertySheet sheet;

    explicit SharedInstanceSheet(const ShaderPropertySheet& source) : sheet(source, kMemTempJobAlloc) {}
    // Relaxed order is enough here, because the caller already holds a reference and the sheet
    // cannot go away meanwhile.
    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        // The thread that drops the last reference must see everything the others did with the
        // sheet before it deletes it, hence acquire and release.
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            VELMO_DELETE(this, kMemTempJobAlloc);
    }
};

// A sheet fill job's own copy of what it reads; the job frees it.
struct SheetFillJob
{
    // Only the entries are filled in, as they are all that FillInstancedFromSheet reads. Code
    // added to the fill that needs another layout field must copy it in FillAndUploadSheet too.
    InstancingLayout layout;
    FillBlocks blocks;
    SharedInstanceSheet* perDraw = nullptr;
    // Borrowed from the layout and not counted, so it has to outlive the job.
    const ShaderPropertySheet* defaults = nullptr;
    // Points into the sheet held by perDraw and is valid only while this job keeps its reference.
    const float* matrices = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;

    SheetFillJob() : blocks(kMemTempJobAlloc) {}

    static void Run(void* userData)
    {
        SheetFillJob* job = static_cast<SheetFillJob*>(userData);
        ClearFillBlocks(job->blocks);
        FillInstancedFromSheet(job->layout, job->blocks.destinations.data(), job->first, job->count, &job->perDraw->sheet,
                               job->defaults, job->matrices);
        // Comes after the fill, since this may free the sheet that the matrices point into.
        job->perDraw->Release();
        VELMO_DELETE(job, kMemTempJobAlloc);
    }
};

// Fills instances first .. first + count - 1 in a job and uploads them once
// it is done.
void FillAndUploadSheet(GfxDevice& device, const InstancingLayout& layout, dynamic_array<uint64_t>& current,
                        SharedInstanceSheet& perDraw, const float* matrices, uint32_t first, uint32_t count)
{
    SheetFillJob* job = VELMO_NEW(SheetFillJob, kMemTempJobAlloc);
    job->layout.entries.assign(layout.entries.begin(), layout.entries.end());
    PrepareFillBlocks(device, layout, current, count, job->blocks);
    // Taken before the job is scheduled: the job may run at once, and its Release must not drop
    // the caller's reference.
    perDraw.Retain();
    job->perDraw = &perDraw;
    job->defaults = layout.defaultSheet;
    job->matrices = matrices;
    job->first = first;
    job->count = count;
    // The job frees itself: the upload reads the keys and blocks from copies.
    const dynamic_array<uint64_t> keys(job->blocks.keys, kMemTempAlloc);
    const dynamic_array<uint8_t*> destinations(job->blocks.destinations, kMemTempAlloc);
    JobFence fence;
    ScheduleJob(fence, &SheetFillJob::Run, job);
    UploadFillBlocks(device, fence, keys, destinations);
}
}

int DrawInstancedFromSheet(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& perDraw, GfxBuffer* indexBuffer,
                           const VertexStreamSource* streams, int streamCount, const DrawBuffersRange& range, VertexDeclaration* declaration,
                           uint32_t channels)
{
    device.SetNegativeScaleBackface(false);
    const int32_t matricesName = GetInstancedBuiltinName(kInstancedObjectToWorld);
    const int matrixIndex = perDraw.FindPropertyIndex(matricesName, kShaderPropMatrix);
    // The object-to-world array is required because it sets the instance count. A maxInstances of
    // 0 would also keep the group loop below from ever advancing.
    if (matrixIndex < 0 || layout.maxInstances == 0)
        return 0;
    const uint32_t total = static_cast<uint32_t>(perDraw.GetArraySize(matrixIndex));

    // Ordinary uniforms of the per-draw sheet, with the base instance 0.
    ShaderPropertySheet uniforms(kMemTempAlloc);
    for (int i = 0; i < perDraw.GetPropertyCount(); ++i)
    {
        // Instanced properties reach the shader through the filled buffers, so only the plain
        // uniforms are copied here.
        if (layout.FindKind(perDraw.GetName(i)) != kInstancedUniform)
            continue;
        // Properties are ordered by kind, and each kind's end index is tested in turn: the first
        // end above i gives the kind. The tests must stay in this order.
        if (i < perDraw.GetKindEnd(kShaderPropFloat))
            uniforms.SetFloat(perDraw.GetName(i), 0, *static_cast<const float*>(perDraw.GetValuePtr(i)));
        else if (i < perDraw.GetKindEnd(kShaderPropVector))
            uniforms.CopyVectorFrom(perDraw, i);
        else if (i < perDraw.GetKindEnd(kShaderPropMatrix))
            uniforms.SetMatrix(perDraw.GetName(i), perDraw.GetMatrix(i), 0);
        else if (i < perDraw.GetKindEnd(kShaderPropTexture))
            uniforms.SetTextureValue(perDraw.GetName(i), perDraw.GetTextureValueAt(perDraw.GetValueOffset(i)));
        else
            uniforms.SetBuffer(perDraw.GetName(i), perDraw.GetBuffer(i), 0);
    }
    // Each group is filled from element 0 of its own blocks, so one base of 0 serves all the
    // draws.
    uniforms.SetFloat(GetBaseInstanceIDName(), 0, 0.0f);
    device.SetShaderPropertiesCopied(uniforms);

    int draws = 0;
    // Starts with the declared keys, which the device knows the buffers by before the first
    // registration.
    dynamic_array<uint64_t> current(layout.buffers, kMemTempAlloc);
    // The fill jobs read their own copy: the caller may change or free the
    // sheet before a device that waits on its own thread uploads.
    SharedInstanceSheet* shared = VELMO_NEW(SharedInstanceSheet, kMemTempJobAlloc, perDraw);
    // Taken from the copy and not from perDraw, so the pointer stays good for as long as the jobs
    // hold their references.
    const float* sharedMatrices = shared->sheet.GetMatrix(shared->sheet.FindPropertyIndex(matricesName, kShaderPropMatrix));
    // With 1100 instances and a limit of 511, the groups start at 0, 511 and 1022 and hold 511,
    // 511 and 78 instances, which makes three draws.
    for (uint32_t start = 0; start < total; start += layout.maxInstances)
    {
        const uint32_t group = std::min(layout.maxInstances, total - start);
        FillAndUploadSheet(device, layout, current, *shared, sharedMatrices, start, group);
        DrawBuffersRange groupRange = range;
        groupRange.instanceCount = group;
        device.DrawBuffersWithIndexBuffer(indexBuffer, streams, streamCount, &groupRange, 1, declaration, channels);
        ++draws;
    }
    // Drops the creator's reference. Jobs still running keep the sheet alive, and the last of them
    // frees it.
    shared->Release();
    RestoreInstancedSizes(device, layout, current);
    return draws;
}

// Uploads each buffer once at the size of a full group, in place and without a job. Returns false
// when the layout has fixed sizes and nothing was done.
bool PrewarmInstancedBuffers(GfxDevice& device, const InstancingLayout& layout)
{
    if (!layout.dynamicSize)
        return false;
    ShaderPropertySheet empty(kMemTempAlloc);
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    dynamic_array<uint32_t> sizes(kMemTempAlloc);
    dynamic_array<uint64_t> keys(kMemTempAlloc);
    ComputeInstancedBufferSizes(layout, layout.maxInstances, sizes, keys);
    dynamic_array<dynamic_array<uint8_t> > scratch(kMemTempAlloc);
    dynamic_array<uint8_t*> destinations(kMemTempAlloc);
    // The outer array gets its final size before any address is taken; growing it later could move
    // the inner arrays and leave destinations dangling.
    scratch.resize_initialized(sizes.size());
    for (size_t b = 0; b < sizes.size(); ++b)
    {
        scratch[b].resize_initialized(std::max<uint32_t>(sizes[b], static_cast<uint32_t>(keys[b] >> 32)), uint8_t(0));
        destinations.push_back(scratch[b].data());
    }
    // Writes a single instance with identity matrices. Both sheets are empty, so ordinary
    // properties get zeros, and the remaining instances keep the zeros of the scratch memory.
    FillInstancedFromSheet(layout, destinations.data(), 0, 1, &empty, &empty, identity.m_Data);
    for (size_t b = 0; b < keys.size(); ++b)
        device.UpdateConstantBuffer(keys[b], scratch[b].data(), 0);
    return true;
}

// ---- The renderer path

namespace
{
// Only chooses between the two warnings: a count listed here is known but not handled for that
// entry, any other is an unsupported type. 32 is the matrix pair, which the general path cannot
// write.
bool IsListedCount(int type, int components)
{
    if (type == kInstancedInt)
        return components >= 1 && components <= 4;
    return IsWritableCount(components) || components == 32;
}

// Whether the renderer fill writes a built-in code at this type and count.
bool IsAcceptedBuiltin(int code, int type, int components)
{
    // FillBuiltinFromNodes relies on this check: the counts accepted below are exactly the floats
    // it prepares for each code. The sprite codes may also be halves, the others must be float.
    if (type == kInstancedInt)
        return false;
    switch (code)
    {
        case kInstancedLODFade: return type == kInstancedFloat && components == 1;
        case kInstancedSpriteFlip: return components == 2;
        case kInstancedSpriteColor: return components == 4;
        case kInstancedSpriteColorFlip: return components == 6;
        case kInstancedObjectToWorld:
        case kInstancedWorldToObject: return type == kInstancedFloat && components == 16;
        case kInstancedMatrices: return type == kInstancedFloat && components == 32;
        default: return false;
    }
}

bool IsSpriteCode(int code)
{
    return code == kInstancedSpriteFlip || code == kInstancedSpriteColor || code == kInstancedSpriteColorFlip;
}

// Whole sixteenths of a positive fade, at most 15; a negative fade is
// written as its magnitude.
float QuantizedLODFade(float t)
{
    // A fade of 0.5 gives 8 / 16 and stays 0.5, 0.05 falls to 0, and 1.0 is held at 15 / 16 =
    // 0.9375.
    if (t > 0.0f)
        return static_cast<float>(std::min(static_cast<int>(t * 16.0f), 15)) / 16.0f;
    return -t;
}

void ReadNode(const InstancedNodeSource& source, const InstancedBatchEntry& entry, InstancedNodeView& view)
{
    // The view is reset first, so a field the callback leaves alone has its default value and not
    // one from the node before.
    view = InstancedNodeView();
    source.readNode(source.nodes, entry.nodeIndex, view);
}

// Reads each node again and builds its value in a buffer of 32 floats, enough for the matrix pair,
// before WriteElement converts it. Call it only for codes that passed IsAcceptedBuiltin, because
// the default case takes whatever is left for a sprite code.
void FillBuiltinFromNodes(const InstancedProperty& e, uint8_t* base, const InstancedNodeSource& source, const InstancedBatchEntry* batch,
                          uint32_t count)
{
    const int code = e.GetBuiltin();
    for (uint32_t n = 0; n < count; ++n)
    {
        InstancedNodeView view;
        ReadNode(source, batch[n], view);
        uint8_t* dst = base + e.offset + static_cast<size_t>(n) * e.stride;
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // A node without a matrix is drawn with the identity.
        const float* matrix = view.objectToWorld != nullptr ? view.objectToWorld : kIdentity;
        float values[32] = {};
        switch (code)
        {
            case kInstancedLODFade: values[0] = QuantizedLODFade(view.lodFade); break;
            case kInstancedObjectToWorld: memcpy(values, matrix, 64); break;
            case kInstancedWorldToObject: InvertMatrix4x4General3D(matrix, values); break;
            case kInstancedMatrices:
                memcpy(values, matrix, 64);
                InvertMatrix4x4General3D(matrix, values + 16);
                break;
            default:
            {
                // The sprite codes: colour, then the flips as signs.
                static const float kWhite[4] = {1, 1, 1, 1};
                static const uint8_t kNoFlip[2] = {0, 0};
                const float* colour = view.spriteColor != nullptr ? view.spriteColor : kWhite;
                // The two flip bytes lie directly behind the four colour floats, so spriteColor
                // must point to a block that holds both. A node without a colour counts as white
                // and unflipped.
                const uint8_t* flip = view.spriteColor != nullptr ? reinterpret_cast<const uint8_t*>(view.spriteColor + 4) : kNoFlip;
                float* out = values;
                // The colour goes first and moves out along, so the combined entry gets the flips
                // as components 4 and 5, while a flip entry of its own gets them as 0 and 1.
                if (code != kInstancedSpriteFlip)
                {
                    memcpy(out, colour, 16);
                    out += 4;
                }
                if (code != kInstancedSpriteColor)
                {
                    // Any nonzero byte means flipped and gives 1 - 2 = -1; zero gives 1.
                    out[0] = 1.0f - 2.0f * static_cast<float>(flip[0] != 0);
                    out[1] = 1.0f - 2.0f * static_cast<float>(flip[1] != 0);
                }
                break;
            }
        }
        WriteElement(dst, values, e.components, e.GetElementType());
    }
}

// Ordinary properties, looked up once per run of equal sheet layouts: a
// value found in a renderer's own sheet is read at the same offset of every
// following sheet of that layout.
void FillPropertyFromNodes(const InstancedProperty& e, uint8_t* base, const InstancedNodeSource& source, const InstancedBatchEntry* batch,
                           uint32_t count, const ShaderPropertySheet* defaults)
{
    static const float kZeros[16] = {};
    const ShaderPropertyKind kind = KindOfShape(e.GetShape());
    const int floats = ElementFloats(e.GetShape());
    // Where the current run of equal hashes finds its value; it is decided at the lookup and
    // reused until the hash changes.
    enum { kFromOwn, kFromDefault, kFromNowhere } from = kFromNowhere;
    int ownOffset = 0;
    const float* defaultValues = nullptr;
    uint32_t lookedUpHash = 0;
    for (uint32_t n = 0; n < count; ++n)
    {
        InstancedNodeView view;
        ReadNode(source, batch[n], view);
        // The n == 0 test forces the first lookup even if the first node's hash equals the initial
        // 0.
        if (n == 0 || view.customPropertiesHash != lookedUpHash)
        {
            lookedUpHash = view.customPropertiesHash;
            from = kFromNowhere;
            // The renderer's own sheet wins over the defaults, which are searched only when it
            // lacks the property. If neither has it, the run gets zeros.
            const int own = view.customProperties != nullptr ? view.customProperties->FindPropertyIndex(e.name, kind) : -1;
            const int fallback = own < 0 && defaults != nullptr ? defaults->FindPropertyIndex(e.name, kind) : -1;
            if (own >= 0)
            {
                from = kFromOwn;
                ownOffset = view.customProperties->GetValueOffset(own);
            }
            else if (fallback >= 0)
            {
                from = kFromDefault;
                defaultValues = static_cast<const float*>(defaults->GetValuePtr(fallback));
            }
        }
        const float* values = kZeros;
        // The offset may come from an earlier sheet of the run, so it is checked against this one:
        // a matrix at offset 32 needs at least 96 bytes of values. If the sheet is absent or too
        // short, the instance gets zeros.
        if (from == kFromDefault)
            values = defaultValues;
        else if (from == kFromOwn && view.customProperties != nullptr &&
                 static_cast<size_t>(ownOffset) + sizeof(float) * floats <= view.customProperties->GetValueSize())
            values = reinterpret_cast<const float*>(view.customProperties->GetValueData() + ownOffset);
        float element[16] = {};
        memcpy(element, values, sizeof(float) * std::min<int>(floats, e.components));
        WriteElement(base + e.offset + static_cast<size_t>(n) * e.stride, element, e.components, e.GetElementType());
    }
}
}

// Writes batch entry n into element n of each block. With no entries or no callback nothing is
// written, which also makes reading batch[0] below valid.
void FillInstancedFromRenderers(const InstancingLayout& layout, uint8_t* const* destinations, const InstancedNodeSource& source,
                                const InstancedBatchEntry* batch, uint32_t count, const ShaderPropertySheet* defaults)
{
    if (count == 0 || source.readNode == nullptr)
        return;
    for (const InstancedProperty& e : layout.entries)
    {
        // The parts of a merged entry are covered by the combined one, which FillBuiltinFromNodes
        // writes in one go.
        if (e.IsMerged())
            continue;
        const int code = e.GetBuiltin();
        const int type = e.GetElementType();
        uint8_t* base = destinations[e.buffer];
        if (code == kInstancedNotBuiltin)
        {
            const bool writable = type == kInstancedInt ? (e.components >= 1 && e.components <= 4) : IsWritableCount(e.components);
            if (writable)
            {
                FillPropertyFromNodes(e, base, source, batch, count, defaults);
                continue;
            }
        }
        else if (IsAcceptedBuiltin(code, type, e.components))
        {
            // Only the first node decides whether the batch holds sprites. A later node without a
            // colour is still written, as white and unflipped.
            if (IsSpriteCode(code))
            {
                InstancedNodeView first;
                ReadNode(source, batch[0], first);
                if (first.spriteColor == nullptr)
                {
                    WarningStringWithInstanceID("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.",
                                                first.rendererInstanceID);
                    continue;
                }
            }
            FillBuiltinFromNodes(e, base, source, batch, count);
            continue;
        }
        // Reached by ordinary properties of a count that cannot be written and by built-ins whose
        // type or count was not accepted.
        if (IsListedCount(type, e.components))
            WarningString(FormatString("Instancing: Unhandled property '%s'. Values are undefined.", NameOf(e.name)).c_str());
        else
            WarningString(FormatString("Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.", NameOf(e.name)).c_str());
    }
}

namespace
{
// A fill job's own copy of what it reads; the job frees it.
struct RendererFillJob
{
    InstancingLayout layout;
    // Copied, so the caller's batch array may change once the job is scheduled.
    dynamic_array<InstancedBatchEntry> batch;
    FillBlocks blocks;
    // A copy of the callbacks and pointers only; the nodes behind them still belong to the source
    // and must stay valid until the job is done.
    InstancedNodeSource source;
    const ShaderPropertySheet* defaults = nullptr;

    RendererFillJob() : batch(kMemTempJobAlloc), blocks(kMemTempJobAlloc) {}

    static void Run(void* userData)
    {
        RendererFillJob* job = static_cast<RendererFillJob*>(userData);
        ClearFillBlocks(job->blocks);
        FillInstancedFromRenderers(job->layout, job->blocks.destinations.data(), job->source, job->batch.data(),
                                   static_cast<uint32_t>(job->batch.size()), job->defaults);
        VELMO_DELETE(job, kMemTempJobAlloc);
    }
};

// Sizes the buffers for n instances, fills them in a job over the next n
// batch entries and uploads them once it is done.
void FillAndUploadRenderers(GfxDevice& device, const InstancingLayout& layout, dynamic_array<uint64_t>& current,
                            const InstancedNodeSource& source, const InstancedBatchEntry* batch, uint32_t n)
{
    RendererFillJob* job = VELMO_NEW(RendererFillJob, kMemTempJobAlloc);
    job->layout.entries.assign(layout.entries.begin(), layout.entries.end());
    job->batch.assign(batch, batch + n);
    job->source = source;
    job->defaults = layout.defaultSheet;
    PrepareFillBlocks(device, layout, current, n, job->blocks);
    // Copied before scheduling, because the job may finish and delete itself before the upload
    // call below reads them.
    const dynamic_array<uint64_t> keys(job->blocks.keys, kMemTempAlloc);
    const dynamic_array<uint8_t*> destinations(job->blocks.destinations, kMemTempAlloc);
    JobFence fence;
    ScheduleJob(fence, &RendererFillJob::Run, job);
    // Hands the fence to the owner of the nodes, who can then wait for the job before changing or
    // freeing them. It has to follow ScheduleJob, which sets the fence.
    if (source.keepFence != nullptr)
        source.keepFence(source.fenceOwner, fence);
    UploadFillBlocks(device, fence, keys, destinations);
}
}

int DrawInstancedBatch(GfxDevice& device, const InstancingLayout& layout, const InstancedNodeSource& source,
                       const InstancedBatchEntry* batch, uint32_t count, uint32_t channels, InstancedMeshSetup setup)
{
    // These checks come before any device state is touched. A maxInstances of 0 would ask for
    // empty fills in the loop.
    if (count == 0 || batch == nullptr || source.readNode == nullptr || setup == nullptr || layout.maxInstances == 0)
        return 0;
    InstancedNodeView first;
    ReadNode(source, batch[0], first);
    // Set once from the first node for the whole batch, so the entries of one batch need the same
    // sign of scale.
    device.SetNegativeScaleBackface((first.flags & kInstancedNodeNegativeScale) != 0);

    const int32_t baseInstanceName = GetBaseInstanceIDName();
    InstancedMeshDraw draw;
    bool drawable = false;
    int draws = 0;
    uint32_t fillSize = 0, fillUsed = 0;
    uint32_t runMesh = 0, runSubMesh = 0;
    dynamic_array<uint64_t> current(layout.buffers, kMemTempAlloc);
    for (uint32_t i = 0; i < count;)
    {
        // Both counters start at 0, so the first pass fills too. One fill may serve several draws:
        // with a limit of 100, 150 entries of one mesh and then 100 of another give fills of 100,
        // 100 and 50 and four draws, the third with base instance 50.
        if (fillUsed == fillSize)
        {
            fillSize = std::min(layout.maxInstances, count - i);
            fillUsed = 0;
            FillAndUploadRenderers(device, layout, current, source, batch + i, fillSize);
        }
        InstancedNodeView view;
        ReadNode(source, batch[i], view);
        // A run cut only by the end of a fill keeps its mesh, so the earlier setup and its
        // drawable result are used again.
        const bool needsSetup = i == 0 || view.meshKey != runMesh || batch[i].subMeshIndex != runSubMesh;
        runMesh = view.meshKey;
        runSubMesh = batch[i].subMeshIndex;
        uint32_t runCount = 1;
        // The run stops at the end of the fill as well as at a change of mesh or submesh, because
        // one draw can read from only one set of blocks.
        while (i + runCount < count && fillUsed + runCount < fillSize)
        {
            InstancedNodeView next;
            ReadNode(source, batch[i + runCount], next);
            if (next.meshKey != runMesh || batch[i + runCount].subMeshIndex != runSubMesh)
                break;
            ++runCount;
        }
        if (needsSetup)
        {
            draw = InstancedMeshDraw();
            drawable = setup(view.rendererData, channels, runSubMesh, draw);
        }
        if (drawable)
        {
            ShaderPropertySheet base(kMemTempAlloc);
            // The added half leaves room for float error when the value is truncated to an
            // integer: 50.5 still gives 50.
            base.SetFloat(baseInstanceName, 0, static_cast<float>(fillUsed) + 0.5f);
            device.SetShaderPropertiesCopied(base);
            DrawBuffersRange range = draw.range;
            range.instanceCount = runCount;
            range.baseInstance = fillUsed;
            device.DrawBuffersWithIndexBuffer(draw.indexBuffer, draw.streams, draw.streamCount, &range, 1, draw.declaration, channels);
            ++draws;
        }
        // Advances even when setup refused the mesh. Those instances already have their places in
        // the blocks, and the base of the next run must count them.
        fillUsed += runCount;
        i += runCount;
    }
    // current now holds the keys of the last fill, which is what the device needs to find the
    // buffers again.
    RestoreInstancedSizes(device, layout, current);
    return draws;
}
