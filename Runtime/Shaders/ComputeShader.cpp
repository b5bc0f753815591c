#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/ComputeShaderVariant.h"
#include "Runtime/Utilities/Word.h"

ComputeKernelRuntime::ComputeKernelRuntime()
{
    for (int i = 0; i < kComputeKernelSlots; ++i)
    {
        constantBufferBindings[i] = textureBindings[i] = bufferBindings[i] = randomWriteBindings[i] = -1;
        textureMips[i] = randomWriteMips[i] = 0;
        samplers[i] = -1;
        randomWriteFlags[i] = 0;
    }
}

namespace
{
// Bytes a constant-buffer value takes: matrices a column of 16 bytes per
// column (times the array), arrays 16 bytes an element, else 4 a column.
size_t ParamByteSize(const ComputeShaderParam& p)
{
    if (p.rowCount > 1)
        return static_cast<size_t>(p.columnCount) * 16 * (p.arraySize >= 1 ? p.arraySize : 1);
    if (p.arraySize >= 1)
        return static_cast<size_t>(p.arraySize) * 16;
    return static_cast<size_t>(p.columnCount) * 4;
}

int SlotCount(size_t n) { return static_cast<int>(std::min<size_t>(n, kComputeKernelSlots)); }
} // namespace

ComputeShaderPlatformVariant* ComputeShader::GetCurrentVariant()
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const int renderer = HasGfxDevice() ? GetGfxDevice().GetRenderer() : 0;
    return FindOrAddVariant(m_Variants, kComputeRendererCurrent, 0, renderer, caps.gles.level);
}

void ComputeShader::PrepareRuntime(GfxDevice& device, const dynamic_array<dynamic_array<uint8_t>>& kernelCode)
{
    ComputeShaderPlatformVariant& variant = *GetCurrentVariant();
    const size_t bufferCount = std::min<size_t>(variant.constantBuffers.size(), kComputeKernelSlots);
    m_BufferOffsets.resize_initialized(bufferCount, 0u);
    m_BufferSizes.resize_initialized(bufferCount, 0u);
    m_BufferHandles.resize_initialized(bufferCount, nullptr);
    uint32_t total = 0;
    for (size_t i = 0; i < bufferCount; ++i)
    {
        m_BufferOffsets[i] = total;
        m_BufferSizes[i] = static_cast<uint32_t>(std::max(0, variant.constantBuffers[i].byteSize));
        total += (m_BufferSizes[i] + 15) & ~15u;
    }
    m_Block.resize_initialized(total, uint8_t(0));
    if (bufferCount > 0)
        device.CreateComputeConstantBuffers(static_cast<int>(bufferCount), m_BufferSizes.data(), m_BufferHandles.data());
    m_DirtyMask = bufferCount > 0 ? (bufferCount >= 32 ? ~0u : (1u << bufferCount) - 1) : 0;

    for (ComputeKernelRuntime& runtime : m_Kernels)
        if (runtime.program != nullptr)
            device.DestroyComputeProgram(runtime.program);
    m_Kernels.clear();
    m_Kernels.resize(variant.kernels.size());
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        const ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeKernelRuntime& runtime = m_Kernels[k];
        if (k < kernelCode.size() && !kernelCode[k].empty())
            runtime.program = device.CreateComputeProgram(kernelCode[k].data(), kernelCode[k].size());
        for (const ComputeShaderResource& used : kernel.constantBuffers)
            for (size_t b = 0; b < bufferCount; ++b)
                if (variant.constantBuffers[b].name == used.name)
                    runtime.constantBufferBindings[b] = used.bindPoint;
        for (int i = 0; i < SlotCount(kernel.textures.size()); ++i)
        {
            runtime.textureBindings[i] = kernel.textures[i].bindPoint;
            runtime.samplers[i] = kernel.textures[i].samplerBindPoint;
        }
        for (int i = 0; i < SlotCount(kernel.inBuffers.size()); ++i)
            runtime.bufferBindings[i] = kernel.inBuffers[i].bindPoint;
        for (int i = 0; i < SlotCount(kernel.outBuffers.size()); ++i)
            runtime.randomWriteBindings[i] = kernel.outBuffers[i].bindPoint;
    }
}

bool ComputeShader::HasKernel(const ComputeShaderPlatformVariant& variant, int kernel) const
{
    return kernel >= 0 && static_cast<size_t>(kernel) < variant.kernels.size() && static_cast<size_t>(kernel) < m_Kernels.size();
}

ComputeKernelRuntime* ComputeShader::GetKernelRuntime(int kernel)
{
    return kernel >= 0 && static_cast<size_t>(kernel) < m_Kernels.size() ? &m_Kernels[kernel] : nullptr;
}

bool ComputeShader::SetValue(int32_t name, size_t byteCount, const void* data)
{
    ComputeShaderPlatformVariant& variant = *GetCurrentVariant();
    for (size_t b = 0; b < variant.constantBuffers.size() && b < m_BufferOffsets.size(); ++b)
        for (const ComputeShaderParam& param : variant.constantBuffers[b].params)
        {
            if (param.name != name)
                continue;
            // The block holds the buffer's declared size: a value reaching
            // past it is cut there.
            const size_t start = static_cast<size_t>(std::max(0, param.offset));
            const size_t room = start < m_BufferSizes[b] ? m_BufferSizes[b] - start : 0;
            const size_t count = std::min({ParamByteSize(param), byteCount, room});
            if (count > 0 && data != nullptr)
                std::memcpy(m_Block.data() + m_BufferOffsets[b] + start, data, count);
            m_DirtyMask |= 1u << b;
            return true;
        }
    if (!HasGfxDevice())
        return true;
    for (size_t k = 0; k < variant.kernels.size() && k < m_Kernels.size(); ++k)
        for (const ComputeLooseParam& param : m_Kernels[k].params)
            if (param.name == name)
                GetGfxDevice().SetComputeProgramUniform(m_Kernels[k].program, param, byteCount, data);
    return true;
}

bool ComputeShader::SetTexture(int kernel, int32_t name, TextureID texture, int mip)
{
    ComputeShaderPlatformVariant& variant = *GetCurrentVariant();
    if (!HasKernel(variant, kernel))
        return false;
    if (Texture* object = FindTextureByID(texture); object != nullptr && object->IsBindingSuppressed())
        return true;
    const ComputeShaderKernel& description = variant.kernels[kernel];
    ComputeKernelRuntime& runtime = m_Kernels[kernel];
    for (int i = 0; i < SlotCount(description.textures.size()); ++i)
        if (description.textures[i].name == name)
        {
            runtime.textures[i] = texture;
            runtime.textureMips[i] = mip;
        }
    for (int i = 0; i < SlotCount(description.outBuffers.size()); ++i)
        if (description.outBuffers[i].name == name)
        {
            runtime.randomWriteTextures[i] = texture;
            runtime.randomWriteMips[i] = mip;
            runtime.randomWriteFlags[i] |= kComputeRandomWriteTexture;
            break;
        }
    return true;
}

bool ComputeShader::SetBuffer(int kernel, int32_t name, ComputeBufferID buffer)
{
    ComputeShaderPlatformVariant& variant = *GetCurrentVariant();
    if (!HasKernel(variant, kernel))
    {
        ErrorStringWithInstanceID(FormatString("Kernel index (%i) out of range", kernel).c_str(), m_InstanceID);
        return false;
    }
    const ComputeShaderKernel& description = variant.kernels[kernel];
    ComputeKernelRuntime& runtime = m_Kernels[kernel];
    for (int i = 0; i < SlotCount(description.inBuffers.size()); ++i)
        if (description.inBuffers[i].name == name)
        {
            runtime.buffers[i] = buffer;
            break;
        }
    for (int i = 0; i < SlotCount(description.outBuffers.size()); ++i)
        if (description.outBuffers[i].name == name)
        {
            runtime.randomWriteBuffers[i] = buffer;
            runtime.randomWriteFlags[i] &= ~kComputeRandomWriteTexture;
            break;
        }
    return true;
}

ComputeKernelRuntime* ComputeShader::PrepareKernel(int kernel)
{
    if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0 || !HasGfxDevice())
    {
        ErrorStringWithInstanceID("Platform does not support compute shaders", m_InstanceID);
        return nullptr;
    }
    ComputeShaderPlatformVariant& variant = *GetCurrentVariant();
    if (!HasKernel(variant, kernel))
    {
        ErrorStringWithInstanceID(FormatString("Kernel index (%i) out of range", kernel).c_str(), m_InstanceID);
        return nullptr;
    }
    ComputeKernelRuntime& runtime = m_Kernels[kernel];
    if (runtime.program == nullptr)
    {
        ErrorStringWithInstanceID(FormatString("Kernel at index (%i) is invalid", kernel).c_str(), m_InstanceID);
        return nullptr;
    }
    const ComputeShaderKernel& description = variant.kernels[kernel];
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(runtime.program);
    if (!m_BufferHandles.empty())
        device.UpdateComputeConstantBuffers(static_cast<int>(m_BufferHandles.size()), m_BufferHandles.data(), m_DirtyMask,
                                            m_Block.data(), m_BufferSizes.data(), m_BufferOffsets.data(),
                                            runtime.constantBufferBindings);
    TextureID textures[kComputeKernelSlots];
    int textureBindings[kComputeKernelSlots];
    const int textureCount = SlotCount(description.textures.size());
    for (int i = 0; i < textureCount; ++i)
    {
        textures[i] = runtime.textures[i];
        textureBindings[i] = runtime.textureBindings[i];
    }
    ComputeBufferID buffers[kComputeKernelSlots];
    int bufferBindings[kComputeKernelSlots];
    const int bufferCount = SlotCount(description.inBuffers.size());
    for (int i = 0; i < bufferCount; ++i)
    {
        buffers[i] = runtime.buffers[i];
        bufferBindings[i] = runtime.bufferBindings[i];
    }
    // Random-write targets go as images: a texture with the texture bit on
    // its binding, else the buffer the kernel writes.
    int32_t images[kComputeKernelSlots];
    int imageBindings[kComputeKernelSlots];
    int imageCount = 0;
    for (int i = 0; i < SlotCount(description.outBuffers.size()); ++i)
    {
        if (runtime.randomWriteBindings[i] < 0)
            continue;
        const bool texture = (runtime.randomWriteFlags[i] & kComputeRandomWriteTexture) != 0;
        images[imageCount] = texture ? runtime.randomWriteTextures[i].m_ID : runtime.randomWriteBuffers[i].m_ID;
        imageBindings[imageCount++] = texture ? (runtime.randomWriteBindings[i] | kComputeImageTexture)
                                              : runtime.randomWriteBindings[i];
    }
    device.UpdateComputeResources(textureCount, textures, textureBindings, bufferCount, buffers, bufferBindings,
                                  imageCount, images, imageBindings);
    return &runtime;
}

void ComputeShader::ClearBoundDirtyBits(const ComputeKernelRuntime& runtime)
{
    for (size_t b = 0; b < m_BufferHandles.size(); ++b)
        if (runtime.constantBufferBindings[b] >= 0)
            m_DirtyMask &= ~(1u << b);
}

bool ComputeShader::Dispatch(int kernel, int x, int y, int z)
{
    ComputeKernelRuntime* runtime = PrepareKernel(kernel);
    if (runtime == nullptr)
        return false;
    GetGfxDevice().DispatchComputeProgram(runtime->program, x, y, z);
    ClearBoundDirtyBits(*runtime);
    return true;
}

bool ComputeShader::DispatchIndirect(int kernel, ComputeBufferID args, uint32_t offset)
{
    ComputeKernelRuntime* runtime = PrepareKernel(kernel);
    if (runtime == nullptr)
        return false;
    GetGfxDevice().DispatchComputeProgramIndirect(runtime->program, args, offset);
    ClearBoundDirtyBits(*runtime);
    return true;
}

void ComputeBuffer::SetCounterValue(const ComputeBuffer& buffer, uint32_t value)
{
    if (buffer.IsValid() && buffer.HasCounter() && HasGfxDevice())
        GetGfxDevice().SetComputeBufferCounterValue(buffer.buffer, value);
}

void ComputeBuffer::CopyCount(const ComputeBuffer& source, const ComputeBuffer& destination, uint32_t destinationOffset)
{
    if (!source.IsValid() || !destination.IsValid() || !HasGfxDevice())
        return;
    if (destinationOffset % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    if (source.HasCounter())
        GetGfxDevice().CopyComputeBufferCount(source.buffer, destination.buffer, destinationOffset);
}
