#include "Runtime/Shaders/InstancedDraw.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"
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

bool IsWritableCount(int components)
{
    switch (components)
    {
        case 1: case 2: case 3: case 4: case 6: case 8: case 12: case 16: return true;
        default: return false;
    }
}

// One element of a property: converted to its element type.
void WriteElement(uint8_t* dst, const float* values, int components, int elementType)
{
    for (int c = 0; c < components; ++c)
    {
        switch (elementType)
        {
            case kInstancedHalf:
            {
                const uint16_t h = FloatToHalf(values[c]);
                memcpy(dst + 2 * c, &h, 2);
                break;
            }
            case kInstancedInt:
            {
                const int32_t i = static_cast<int32_t>(values[c]);
                memcpy(dst + 4 * c, &i, 4);
                break;
            }
            default:
                memcpy(dst + 4 * c, &values[c], 4);
                break;
        }
    }
}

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
    const int index = sheet->FindPropertyIndex(e.name, KindOfShape(e.GetShape()));
    if (index < 0)
        return nullptr;
    arraySize = sheet->GetArraySize(index);
    return static_cast<const float*>(sheet->GetValuePtr(index));
}

int ElementFloats(int shape) { return shape == kInstancedMatrix ? 16 : (shape == kInstancedVector ? 4 : 1); }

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
            default:
                memcpy(dst, m, 64);
                memcpy(dst + 64, inverse, 64);
                break;
        }
    }
}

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
        memcpy(element, values, sizeof(float) * std::min<int>(stride, e.components));
        WriteElement(base + e.offset + static_cast<size_t>(n) * e.stride, element, e.components, e.GetElementType());
    }
}
}

void ComputeInstancedBufferSizes(const InstancingLayout& layout, uint32_t n, dynamic_array<uint32_t>& byteSizes, dynamic_array<uint64_t>& keys)
{
    const uint32_t flags = GetInstancingSupportFlags();
    uint32_t m = n;
    if (layout.dynamicSize && (flags & kInstancingRoundTo32))
        m = std::min<uint32_t>(layout.maxInstances, (n + 31) & ~31u);
    byteSizes.resize_initialized(layout.buffers.size(), 0u);
    keys.assign(layout.buffers.begin(), layout.buffers.end());
    for (size_t b = 0; b < layout.buffers.size(); ++b)
    {
        const int last = layout.lastEntry[b];
        if (last < 0 || n == 0)
            continue;
        const InstancedProperty& e = layout.entries[last];
        const uint32_t tail = e.offset + e.GetElementSize() * e.components;
        byteSizes[b] = (n - 1) * e.stride + tail;
        if (layout.dynamicSize)
        {
            uint32_t registered = byteSizes[b];
            if (!(flags & kInstancingExactBufferSize))
                registered = ((m - 1) * e.stride + tail + 2047) & ~2047u;
            keys[b] = (static_cast<uint64_t>(registered) << 32) | (layout.buffers[b] & 0xFFFFFFFFu);
        }
    }
}

void FillInstancedFromSheet(const InstancingLayout& layout, uint8_t* const* destinations, uint32_t first, uint32_t count,
                            const ShaderPropertySheet* perDraw, const ShaderPropertySheet* defaults, const float* matrices)
{
    for (const InstancedProperty& e : layout.entries)
    {
        const int code = e.GetBuiltin();
        if (code == kInstancedSpriteColorFlip || (e.IsMerged() && code != kInstancedSpriteFlip && code != kInstancedSpriteColor))
            continue;
        uint8_t* base = destinations[e.buffer];
        const int type = e.GetElementType();
        const bool matrixBuiltin = ((code == kInstancedObjectToWorld || code == kInstancedWorldToObject) && e.components == 16) ||
                                   (code == kInstancedMatrices && e.components == 32);
        if (matrixBuiltin && type == kInstancedFloat)
        {
            if (matrices)
                FillMatrices(e, base, first, count, matrices);
            continue;
        }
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
// Fills and uploads one group through scratch memory, then restores.
void UploadGroup(GfxDevice& device, const InstancingLayout& layout, uint32_t first, uint32_t count, const ShaderPropertySheet* perDraw,
                 const ShaderPropertySheet* defaults, const float* matrices)
{
    dynamic_array<uint32_t> sizes(kMemTempAlloc);
    dynamic_array<uint64_t> keys(kMemTempAlloc);
    ComputeInstancedBufferSizes(layout, count, sizes, keys);
    dynamic_array<dynamic_array<uint8_t> > scratch(kMemTempAlloc);
    dynamic_array<uint8_t*> destinations(kMemTempAlloc);
    scratch.resize_initialized(sizes.size());
    for (size_t b = 0; b < sizes.size(); ++b)
    {
        const uint32_t registered = static_cast<uint32_t>(keys[b] >> 32);
        scratch[b].resize_initialized(std::max(sizes[b], registered), uint8_t(0));
        destinations.push_back(scratch[b].data());
    }
    FillInstancedFromSheet(layout, destinations.data(), first, count, perDraw, defaults, matrices);
    for (size_t b = 0; b < keys.size(); ++b)
        device.UpdateConstantBuffer(keys[b], scratch[b].data(), 0);
}
}

int DrawInstancedFromSheet(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& perDraw, GfxBuffer* indexBuffer,
                           const VertexStreamSource* streams, int streamCount, const DrawBuffersRange& range, VertexDeclaration* declaration,
                           uint32_t channels)
{
    device.SetNegativeScaleBackface(false);
    const int32_t matricesName = GetInstancedBuiltinName(kInstancedObjectToWorld);
    const int matrixIndex = perDraw.FindPropertyIndex(matricesName, kShaderPropMatrix);
    if (matrixIndex < 0 || layout.maxInstances == 0)
        return 0;
    const uint32_t total = static_cast<uint32_t>(perDraw.GetArraySize(matrixIndex));
    const float* matrices = perDraw.GetMatrix(matrixIndex);

    // Ordinary uniforms of the per-draw sheet, with the base instance 0.
    ShaderPropertySheet uniforms(kMemTempAlloc);
    for (int i = 0; i < perDraw.GetPropertyCount(); ++i)
    {
        if (layout.FindKind(perDraw.GetName(i)) != kInstancedUniform)
            continue;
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
    uniforms.SetFloat(GetBaseInstanceIDName(), 0, 0.0f);
    device.SetShaderPropertiesCopied(uniforms);

    int draws = 0;
    for (uint32_t start = 0; start < total; start += layout.maxInstances)
    {
        const uint32_t group = std::min(layout.maxInstances, total - start);
        UploadGroup(device, layout, start, group, &perDraw, layout.defaultSheet, matrices);
        DrawBuffersRange groupRange = range;
        groupRange.instanceCount = group;
        device.DrawBuffersWithIndexBuffer(indexBuffer, streams, streamCount, &groupRange, 1, declaration, channels);
        ++draws;
    }
    if (layout.dynamicSize)
    {
        // Back to the sizes the programs declare.
        for (uint64_t key : layout.buffers)
            device.UpdateConstantBuffer(key, nullptr, 0);
    }
    return draws;
}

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
    scratch.resize_initialized(sizes.size());
    for (size_t b = 0; b < sizes.size(); ++b)
    {
        scratch[b].resize_initialized(std::max<uint32_t>(sizes[b], static_cast<uint32_t>(keys[b] >> 32)), uint8_t(0));
        destinations.push_back(scratch[b].data());
    }
    FillInstancedFromSheet(layout, destinations.data(), 0, 1, &empty, &empty, identity.m_Data);
    for (size_t b = 0; b < keys.size(); ++b)
        device.UpdateConstantBuffer(keys[b], scratch[b].data(), 0);
    return true;
}
