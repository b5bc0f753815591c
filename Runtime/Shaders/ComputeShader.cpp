/*
 * Runs compute shaders from their stored form to dispatch. Creation reads the stored variants,
 * makes a device program per kernel and lays the constant buffers out in one CPU block. Setting a
 * value then writes to that block and marks its buffer dirty, while textures and buffers are noted
 * per kernel. A dispatch binds all of this through PrepareKernel, runs the program and clears the
 * dirty bits it used. Slot i of a kernel's runtime arrays matches entry i of the variant's lists,
 * so the two must be built together. DestroyRuntime has to come before deletion, because the
 * destructor only leaves the id map.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "Runtime/GfxDevice/ComputeKernelResources.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Utilities/ComputeShaderVariant.h"
#include "Runtime/Utilities/Word.h"

// Bindings start at -1, meaning not bound, because 0 is a real bind point. PrepareKernel skips
// random-write slots that are still negative, and ClearBoundDirtyBits leaves the dirty bits of
// unbound buffers alone.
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
    // A matrix of four columns takes 4 * 16 = 64 bytes, and an array of three such matrices 192.
    // An array size of 0 marks a single value here, so it counts as one.
    if (p.rowCount > 1)
        return static_cast<size_t>(p.columnCount) * 16 * (p.arraySize >= 1 ? p.arraySize : 1);
    // Five floats in an array take 80 bytes, not 20, while a single value of three columns falls
    // through to the last line and takes 12.
    if (p.arraySize >= 1)
        return static_cast<size_t>(p.arraySize) * 16;
    return static_cast<size_t>(p.columnCount) * 4;
}

// Keeps loops inside the fixed runtime arrays: entries beyond kComputeKernelSlots are left out
// without a message.
int SlotCount(size_t n) { return static_cast<int>(std::min<size_t>(n, kComputeKernelSlots)); }

// The live shaders by instance id; shaders are made and found on the main
// thread, but their lifetimes are the owners' to choose.
struct ComputeShaderIDMap
{
    // Guards the map, not the shaders in it. A pointer from FindComputeShader is good only for as
    // long as the shader's owner keeps it.
    std::mutex mutex;
    std::unordered_map<int, ComputeShader*> shaders;
};

ComputeShaderIDMap& LiveComputeShaders()
{
    // Built on first use, so a shader created during static initialisation still finds a working
    // map.
    static ComputeShaderIDMap map;
    return map;
}

} // namespace

ComputeShader::ComputeShader(int instanceID) : m_InstanceID(instanceID)
{
    // An id of 0 means an unlisted shader; FindComputeShader answers null for 0, and the
    // destructor skips the map.
    if (m_InstanceID == 0)
        return;
    ComputeShaderIDMap& map = LiveComputeShaders();
    std::lock_guard<std::mutex> lock(map.mutex);
    // A second shader with the same id takes the entry over from the first.
    map.shaders[m_InstanceID] = this;
}

ComputeShader::~ComputeShader()
{
    if (m_InstanceID == 0)
        return;
    ComputeShaderIDMap& map = LiveComputeShaders();
    std::lock_guard<std::mutex> lock(map.mutex);
    const auto found = map.shaders.find(m_InstanceID);
    // The pointer is compared because a newer shader may have taken over this id; removing by id
    // alone would drop that one from the map.
    if (found != map.shaders.end() && found->second == this)
        map.shaders.erase(found);
}

ComputeShader* FindComputeShader(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    ComputeShaderIDMap& map = LiveComputeShaders();
    std::lock_guard<std::mutex> lock(map.mutex);
    const auto found = map.shaders.find(instanceID);
    return found != map.shaders.end() ? found->second : nullptr;
}

// Callers dereference the result without a test, so a variant has to come back even when none was
// stored for this renderer. The renderer is that of the global device, or 0 without one;
// CreateRuntime uses the device it is given, and both reach the same variant only when those
// agree.
ComputeShaderPlatformVariant* ComputeShader::GetCurrentVariant()
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const int renderer = HasGfxDevice() ? GetGfxDevice().GetRenderer() : 0;
    return FindOrAddVariant(m_Variants, kComputeRendererCurrent, 0, renderer, caps.gles.level);
}

void ComputeShader::SetUpConstantBuffers(GfxDevice& device, const ComputeShaderPlatformVariant& variant)
{
    // The old handles go first, while their count is still known; the arrays are resized for the
    // new layout just below.
    if (!m_BufferHandles.empty())
        device.DestroyComputeConstantBuffers(static_cast<int>(m_BufferHandles.size()), m_BufferHandles.data());
    const size_t bufferCount = std::min<size_t>(variant.constantBuffers.size(), kComputeKernelSlots);
    m_BufferOffsets.resize_initialized(bufferCount, 0u);
    m_BufferSizes.resize_initialized(bufferCount, 0u);
    m_BufferHandles.clear();
    m_BufferHandles.resize_initialized(bufferCount, nullptr);
    uint32_t total = 0;
    for (size_t i = 0; i < bufferCount; ++i)
    {
        m_BufferOffsets[i] = total;
        m_BufferSizes[i] = static_cast<uint32_t>(std::max(0, variant.constantBuffers[i].byteSize));
        // Starts are rounded up to 16 bytes while m_BufferSizes keeps the real size. Buffers of 20
        // and 16 bytes start at 0 and 32, and the block takes 48.
        total += (m_BufferSizes[i] + 15) & ~15u;
    }
    // Emptying the block first makes all of its bytes new zeros, so values set before a rebuild
    // are lost.
    m_Block.clear();
    m_Block.resize_initialized(total, uint8_t(0));
    if (bufferCount > 0)
        device.CreateComputeConstantBuffers(static_cast<int>(bufferCount), m_BufferSizes.data(), m_BufferHandles.data());
    // Starts with all buffers dirty so that the first dispatch uploads the zeroed block: three
    // buffers give 7. The case of 32 is separate because shifting a 32-bit value by 32 is
    // undefined.
    m_DirtyMask = bufferCount > 0 ? (bufferCount >= 32 ? ~0u : (1u << bufferCount) - 1) : 0;
}

// What the device finds in a kernel's program: its loose values and thread
// group size; constant buffers the stored form left without values or size
// take the reflected ones, and the kernel binds each block where the
// program does.
void ComputeShader::ResolveKernel(GfxDevice& device, ComputeShaderPlatformVariant& variant, size_t k)
{
    ComputeKernelRuntime& runtime = m_Kernels[k];
    // A kernel without a program has nothing to reflect and keeps an empty list of loose values.
    if (runtime.program == nullptr)
        return;
    ComputeKernelResources resources;
    dynamic_array<ComputeConstantBufferDesc> blocks(kMemTempAlloc);
    runtime.params.clear();
    device.ResolveComputeProgramResources(runtime.program, &resources, &blocks, &runtime.params, 0);
    for (int i = 0; i < 3; ++i)
        runtime.threadGroupSize[i] = resources.threadGroupSize[i];
    for (const ComputeConstantBufferDesc& block : blocks)
    {
        ComputeShaderConstantBuffer* buffer = nullptr;
        for (ComputeShaderConstantBuffer& candidate : variant.constantBuffers)
            if (candidate.name == block.name)
                buffer = &candidate;
        if (buffer == nullptr)
        {
            // Adding may move the array, so the pointer is taken from the new element and is not
            // kept past this round of the loop.
            buffer = &variant.constantBuffers.emplace_back();
            buffer->name = block.name;
        }
        if (buffer->byteSize <= 0)
            buffer->byteSize = block.size;
        // Stored values win; reflected members only fill an empty list. The row count of 1 for a
        // non-matrix matters to ParamByteSize, which treats anything above 1 as a matrix.
        if (buffer->params.empty())
            for (const NumericParam& member : block.members)
            {
                // Vectors are one row of components.
                buffer->params.push_back(ComputeShaderParam{member.name, ComputeValueTypeOf(member.type), member.index,
                                                            member.arraySize, member.IsMatrix() ? member.rows : 1,
                                                            member.columns});
            }
    }
    ComputeShaderKernel& kernel = variant.kernels[k];
    for (const ComputeNameBinding& bound : resources.constantBufferBindings)
    {
        bool found = false;
        for (ComputeShaderResource& used : kernel.constantBuffers)
            if (used.name == bound.name)
            {
                // The bind point found in the program replaces the stored one.
                used.bindPoint = bound.binding;
                found = true;
            }
        // Without this entry PrepareRuntime would find no name to match, and the kernel's binding
        // for the block would stay at -1.
        if (!found)
            kernel.constantBuffers.push_back(ComputeShaderResource{bound.name, 0, bound.binding, -1, 0});
    }
}

// Rebuilds the whole device side, so it may run again on a live shader. Textures and buffers set
// on the kernels before are forgotten with the old runtime entries and have to be set again.
void ComputeShader::PrepareRuntime(GfxDevice& device, const dynamic_array<dynamic_array<uint8_t>>& kernelCode,
                                   bool resolve)
{
    ComputeShaderPlatformVariant& variant =
        *FindOrAddVariant(m_Variants, kComputeRendererCurrent, 0, device.GetRenderer(), GetGraphicsCaps()->gles.level);
    // The old programs are destroyed before the list is cleared, since the list holds the only
    // pointers to them kept here.
    for (ComputeKernelRuntime& runtime : m_Kernels)
        if (runtime.program != nullptr)
            device.DestroyComputeProgram(runtime.program);
    m_Kernels.clear();
    m_Kernels.resize(variant.kernels.size());
    m_RuntimeDevice = &device;
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        // A kernel with no code keeps a null program. Its index stays valid, and PrepareKernel
        // reports it as invalid when it is dispatched.
        if (k < kernelCode.size() && !kernelCode[k].empty())
            m_Kernels[k].program = device.CreateComputeProgram(kernelCode[k].data(), kernelCode[k].size());
        if (resolve)
            ResolveKernel(device, variant, k);
    }
    // Has to follow the loop above, because ResolveKernel may add constant buffers or fill in
    // their sizes, and the layout is computed from both.
    SetUpConstantBuffers(device, variant);
    const size_t bufferCount = m_BufferHandles.size();
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        const ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeKernelRuntime& runtime = m_Kernels[k];
        // Indexed by the variant's buffer list, not the kernel's, so that it lines up with the
        // handles and dirty bits shared by the kernels. If a kernel uses only the second buffer,
        // slot 0 stays -1 and slot 1 gets the bind point.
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

bool ComputeShader::CreateRuntime(GfxDevice& device)
{
    // The variant of the device the kernels are made on.
    ComputeShaderPlatformVariant& variant =
        *FindOrAddVariant(m_Variants, kComputeRendererCurrent, 0, device.GetRenderer(), GetGraphicsCaps()->gles.level);
    // Nothing has been made at this point, so a failure leaves the previous runtime as it was.
    if (variant.kernels.empty())
    {
        ErrorStringWithInstanceID(FormatString("Compute shader \"%s\" has no kernels for this graphics device (renderer %d)",
                                               m_Name.c_str(), device.GetRenderer()).c_str(), m_InstanceID);
        return false;
    }
    dynamic_array<dynamic_array<uint8_t>> code(kMemTempAlloc);
    for (const ComputeShaderKernel& kernel : variant.kernels)
        code.push_back(kernel.code);
    PrepareRuntime(device, code, true);
    // Set after reflection has written its buffers and bind points into the variant itself, not
    // just into the runtime.
    variant.resourcesResolved = 1;
    return true;
}

// Takes the device on which the runtime was made. It leaves the lists empty, so a second call
// finds nothing to destroy.
void ComputeShader::DestroyRuntime(GfxDevice& device)
{
    for (ComputeKernelRuntime& runtime : m_Kernels)
        if (runtime.program != nullptr)
            device.DestroyComputeProgram(runtime.program);
    m_Kernels.clear();
    if (!m_BufferHandles.empty())
        device.DestroyComputeConstantBuffers(static_cast<int>(m_BufferHandles.size()), m_BufferHandles.data());
    m_BufferHandles.clear();
    m_BufferOffsets.clear();
    m_BufferSizes.clear();
    m_Block.clear();
    m_DirtyMask = 0;
    m_RuntimeDevice = nullptr;
}

int ComputeShader::FindKernel(const char* name)
{
    const int32_t id = name != nullptr ? ProgramParameterNameID(name) : -1;
    const ComputeShaderPlatformVariant& variant = *GetCurrentVariant();
    // The index returned is the position in the current variant, the number the other kernel calls
    // take. The test against -1 keeps a null name from matching a kernel whose own name id is -1.
    for (size_t k = 0; k < variant.kernels.size(); ++k)
        if (id != -1 && variant.kernels[k].name == id)
            return static_cast<int>(k);
    ErrorStringWithInstanceID(FormatString("Compute shader \"%s\" has no kernel \"%s\"", m_Name.c_str(),
                                           name != nullptr ? name : "").c_str(), m_InstanceID);
    return -1;
}

const int32_t* ComputeShader::GetThreadGroupSize(int kernel)
{
    const ComputeKernelRuntime* runtime = GetKernelRuntime(kernel);
    // Points at three values inside m_Kernels, so the pointer goes stale when PrepareRuntime or
    // DestroyRuntime clears that list.
    return runtime != nullptr ? runtime->threadGroupSize : nullptr;
}

ComputeShader* CreateComputeShaderFromStored(GfxDevice& device, const uint8_t* data, size_t size, int instanceID)
{
    ComputeShader* shader = VELMO_NEW(ComputeShader, kMemShader, instanceID);
    if (!shader->ReadStored(data, size))
    {
        // Deleting also takes the shader out of the id map, where its constructor had put it.
        VELMO_DELETE(shader, kMemShader);
        return nullptr;
    }
    // The result is not looked at: a shader without kernels for this device is still returned, and
    // HasKernel then answers false for it.
    shader->CreateRuntime(device);
    return shader;
}

void DestroyComputeShader(GfxDevice& device, ComputeShader* shader)
{
    if (shader == nullptr)
        return;
    // Must run before the delete, since the destructor does not touch device programs or constant
    // buffers.
    shader->DestroyRuntime(device);
    VELMO_DELETE(shader, kMemShader);
}

bool ComputeShader::HasKernel(const ComputeShaderPlatformVariant& variant, int kernel) const
{
    // Both lists are checked because callers index both: the variant describes the kernel, and
    // m_Kernels is empty until the runtime is made.
    return kernel >= 0 && static_cast<size_t>(kernel) < variant.kernels.size() && static_cast<size_t>(kernel) < m_Kernels.size();
}

ComputeKernelRuntime* ComputeShader::GetKernelRuntime(int kernel)
{
    return kernel >= 0 && static_cast<size_t>(kernel) < m_Kernels.size() ? &m_Kernels[kernel] : nullptr;
}

// Looks in the constant buffers first and stops at the first match; only a name not found there is
// tried as a loose value. The answer is true even when the name is unknown, so it does not prove
// that anything was set.
bool ComputeShader::SetValue(int32_t name, size_t byteCount, const void* data)
{
    ComputeShaderPlatformVariant& variant = *GetCurrentVariant();
    // The second bound leaves out buffers that have no place in the block, such as those past the
    // slot limit or before the runtime exists.
    for (size_t b = 0; b < variant.constantBuffers.size() && b < m_BufferOffsets.size(); ++b)
        for (const ComputeShaderParam& param : variant.constantBuffers[b].params)
        {
            if (param.name != name)
                continue;
            // The block holds the buffer's declared size: a value reaching
            // past it is cut there.
            const size_t start = static_cast<size_t>(std::max(0, param.offset));
            // With 16 bytes for offset 16 in a buffer of 24, the room is 8 and only the first 8
            // bytes are copied. An offset at or past the end gives no room and copies nothing.
            const size_t room = start < m_BufferSizes[b] ? m_BufferSizes[b] - start : 0;
            const size_t count = std::min({ParamByteSize(param), byteCount, room});
            if (count > 0 && data != nullptr)
                std::memcpy(m_Block.data() + m_BufferOffsets[b] + start, data, count);
            // Marked even when nothing was copied; the upload itself waits for the next
            // PrepareKernel.
            m_DirtyMask |= 1u << b;
            return true;
        }
    if (!HasGfxDevice())
        return true;
    // Loose values have no place in the block, so they go to the device at once, for each kernel
    // that has the name. ResolveKernel fills these lists only for kernels with a program, so the
    // program is not null here.
    for (size_t k = 0; k < variant.kernels.size() && k < m_Kernels.size(); ++k)
        for (const ComputeLooseParam& param : m_Kernels[k].params)
            if (param.name == name)
                GetGfxDevice().SetComputeProgramUniform(m_Kernels[k].program, param, byteCount, data);
    return true;
}

bool ComputeShader::SetTexture(int kernel, int32_t name, TextureID texture, int mip)
{
    ComputeShaderPlatformVariant& variant = *GetCurrentVariant();
    // Fails without a message, unlike SetBuffer, which logs the bad index.
    if (!HasKernel(variant, kernel))
        return false;
    // Counts as success but changes nothing, so the texture bound before stays in its slot.
    if (Texture* object = FindTextureByID(texture); object != nullptr && object->IsBindingSuppressed())
        return true;
    const ComputeShaderKernel& description = variant.kernels[kernel];
    ComputeKernelRuntime& runtime = m_Kernels[kernel];
    // Goes on after a match, since one name may stand in several texture slots; the output loop
    // below stops at the first.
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
            // An output slot can remember both a texture and a buffer. This bit says which was set
            // last, and SetBuffer clears it.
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
            // The texture id stays in the slot, but with the bit cleared PrepareKernel selects the
            // buffer.
            runtime.randomWriteFlags[i] &= ~kComputeRandomWriteTexture;
            break;
        }
    return true;
}

// Checks first and binds after, so a null result means an error was logged and no device state was
// changed. The pointer returned is into m_Kernels and is meant for the dispatch that follows at
// once.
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
    // The whole block goes along with the dirty mask. The bits are not cleared here but after the
    // dispatch, by ClearBoundDirtyBits.
    if (!m_BufferHandles.empty())
        device.UpdateComputeConstantBuffers(static_cast<int>(m_BufferHandles.size()), m_BufferHandles.data(), m_DirtyMask,
                                            m_Block.size(), m_Block.data(), m_BufferSizes.data(),
                                            m_BufferOffsets.data(), runtime.constantBufferBindings);
    ComputeTextureResource textures[kComputeKernelSlots];
    int32_t samplers[kComputeKernelSlots];
    const int textureCount = SlotCount(description.textures.size());
    for (int i = 0; i < textureCount; ++i)
    {
        textures[i] = ComputeTextureResource{runtime.textures[i].m_ID, runtime.textureBindings[i], runtime.textureMips[i]};
        samplers[i] = runtime.samplers[i];
    }
    // The kernel's counters are the device's to find: it reflects them.
    ComputeBufferResource buffers[kComputeKernelSlots];
    const int bufferCount = SlotCount(description.inBuffers.size());
    for (int i = 0; i < bufferCount; ++i)
        buffers[i] = ComputeBufferResource{runtime.bufferBindings[i], -1, ComputeBackendBuffer(runtime.buffers[i])};
    // A random-write texture goes with the texture bit and its binding in
    // the selector; a buffer target selects its binding.
    ComputeRandomWriteResource targets[kComputeKernelSlots];
    int targetCount = 0;
    // Targets are packed, so their positions may differ from the slots: bindings 0, -1 and 2 give
    // two targets, from slots 0 and 2.
    for (int i = 0; i < SlotCount(description.outBuffers.size()); ++i)
    {
        const int32_t binding = runtime.randomWriteBindings[i];
        if (binding < 0)
            continue;
        const bool texture = (runtime.randomWriteFlags[i] & kComputeRandomWriteTexture) != 0;
        targets[targetCount++] = ComputeRandomWriteResource{binding, runtime.randomWriteTextures[i].m_ID,
                                                            runtime.randomWriteMips[i],
                                                            texture ? (binding | kComputeImageTexture) : binding,
                                                            ComputeBackendBuffer(runtime.randomWriteBuffers[i])};
    }
    device.UpdateComputeResources(textureCount, textures, textureCount, samplers, bufferCount, buffers, targetCount,
                                  targets);
    return &runtime;
}

// Only the buffers this kernel binds lose their bit. With mask 7 and a kernel that binds buffers 0
// and 2, the mask becomes 2, so buffer 1 still counts as changed for the next kernel that uses it.
void ComputeShader::ClearBoundDirtyBits(const ComputeKernelRuntime& runtime)
{
    for (size_t b = 0; b < m_BufferHandles.size(); ++b)
        if (runtime.constantBufferBindings[b] >= 0)
            m_DirtyMask &= ~(1u << b);
}

bool ComputeShader::Dispatch(int kernel, int x, int y, int z)
{
    ComputeKernelRuntime* runtime = PrepareKernel(kernel);
    // Returning here keeps the dirty bits, so values set before a failed dispatch are still sent
    // by a later one.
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
    // The group counts come from the args buffer at the offset, not from the caller; binding and
    // dirty bits work as in Dispatch.
    GetGfxDevice().DispatchComputeProgramIndirect(runtime->program, args, offset);
    ClearBoundDirtyBits(*runtime);
    return true;
}

void ComputeBuffer::SetCounterValue(const ComputeBuffer& buffer, uint32_t value)
{
    // Does nothing, and says nothing, for a buffer without a counter or when there is no device.
    if (buffer.IsValid() && buffer.HasCounter() && HasGfxDevice())
        GetGfxDevice().SetComputeBufferCounterValue(buffer.buffer, value);
}

void ComputeBuffer::CopyCount(const ComputeBuffer& source, const ComputeBuffer& destination, uint32_t destinationOffset)
{
    if (!source.IsValid() || !destination.IsValid() || !HasGfxDevice())
        return;
    // The warning does not stop the copy: an offset of 6 is reported and then passed on as 6. It
    // also appears when the source has no counter and nothing is copied.
    if (destinationOffset % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    if (source.HasCounter())
        GetGfxDevice().CopyComputeBufferCount(source.buffer, destination.buffer, destinationOffset);
}
