#pragma once
// Compute shaders: one platform variant per renderer with its kernels and
// constant-buffer layout, and per kernel the runtime slots its values,
// textures and buffers are set into by property name id before a dispatch
// through the device. Loading fills the variants and the kernels' runtime
// records (programs, slot bindings); this side sets and dispatches.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct ComputeProgram;
struct ConstantBuffer;

// A value inside a constant buffer (six int32).
struct ComputeShaderParam
{
    int32_t name;
    int32_t type;
    int32_t offset;
    int32_t arraySize;
    int32_t rowCount;
    int32_t columnCount;
};

struct ComputeShaderConstantBuffer
{
    int32_t name = 0;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{kMemShader};
};

// A kernel resource (20 bytes, the name id first).
struct ComputeShaderResource
{
    int32_t name;
    int32_t generatedName;
    int32_t bindPoint;
    int32_t samplerBindPoint;
    int32_t textureDimension;
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler;
    int32_t bindPoint;
};

struct ComputeShaderKernel
{
    int32_t name = 0;
    dynamic_array<ComputeShaderResource> constantBuffers{kMemShader};
    dynamic_array<ComputeShaderResource> textures{kMemShader};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemShader};
    dynamic_array<ComputeShaderResource> inBuffers{kMemShader};
    dynamic_array<ComputeShaderResource> outBuffers{kMemShader};
    // The program text the device compiles for the kernel.
    dynamic_array<uint8_t> code{kMemShader};
};

struct ComputeShaderPlatformVariant
{
    int32_t renderer = 0;
    int32_t level = 0;
    dynamic_array<ComputeShaderKernel> kernels{kMemShader};
    dynamic_array<ComputeShaderConstantBuffer> constantBuffers{kMemShader};
    int32_t resourcesResolved = 0;
};

enum
{
    kComputeKernelSlots = 16,
    // A random-write slot holding a texture (clear: a buffer).
    kComputeRandomWriteTexture = int32_t(1u << 31)
};

// What one kernel binds, by slot. Name ids of the slots are the kernel
// description's: textures, builtin samplers, in buffers (buffer slots) and
// out buffers (random-write slots), in order.
struct ComputeKernelRuntime
{
    ComputeProgram* program = nullptr;
    // Per constant buffer of the variant: its binding, -1 when unused.
    int32_t constantBufferBindings[kComputeKernelSlots];
    int32_t textureBindings[kComputeKernelSlots];
    TextureID textures[kComputeKernelSlots];
    int32_t textureMips[kComputeKernelSlots];
    int32_t samplers[kComputeKernelSlots];
    int32_t bufferBindings[kComputeKernelSlots];
    ComputeBufferID buffers[kComputeKernelSlots];
    int32_t randomWriteFlags[kComputeKernelSlots];
    int32_t randomWriteBindings[kComputeKernelSlots];
    ComputeBufferID randomWriteBuffers[kComputeKernelSlots];
    TextureID randomWriteTextures[kComputeKernelSlots];
    int32_t randomWriteMips[kComputeKernelSlots];
    // Loose values, for devices without constant buffers.
    dynamic_array<ComputeLooseParam> params{kMemShader};
    int32_t threadGroupSize[3] = {0, 0, 0};

    ComputeKernelRuntime();
};

// The stored form of a compute shader (written by velmo-data; the engine
// registers no class for it). Little-endian; a string is an int32 byte
// count, the bytes, then zeros up to a multiple of 4:
//   int32 version (1); string name; int32 variant count; per variant:
//     int32 renderer, int32 level; int32 kernel count; per kernel:
//       string name; five lists, each an int32 count then its entries:
//         constant buffers, textures (resources), builtin samplers
//         ({int32 sampler, int32 binding}), in buffers, out buffers
//         (resources); a resource is {string name, string generated name,
//         int32 binding, int32 sampler binding, int32 texture dimension};
//       string code (the kernel's program text);
//     int32 constant-buffer count; per buffer: string name, int32 byte size,
//       int32 value count, {string name, int32 type, int32 offset,
//       int32 array size, int32 rows, int32 columns} each;
//     int32 resources resolved (0 or 1).
// Names become property name ids as they are read.
enum
{
    kComputeShaderStoredVersion = 1
};

class ComputeShader
{
public:
    // The device objects are the owner's to destroy (DestroyRuntime), while
    // the device that made them lives.
    // A shader with a non-zero instance id can be found by it while it
    // lives (FindComputeShader).
    explicit ComputeShader(int instanceID = 0);
    ~ComputeShader();
    ComputeShader(const ComputeShader&) = delete;
    ComputeShader& operator=(const ComputeShader&) = delete;

    // Reads the stored form; false with a logged error for data that is cut
    // short, holds counts or sizes it cannot hold, or values out of their
    // range (the shader keeps no variants then).
    bool ReadStored(const uint8_t* data, size_t size);
    const core::string& GetName() const { return m_Name; }
    int GetInstanceID() const { return m_InstanceID; }
    // Compiles the kernels of the current renderer's variant on the device
    // and resolves what each uses (loose values, constant-buffer values and
    // bindings where the stored form leaves them out, thread-group sizes).
    // A kernel that does not compile stays without a program. False (logged)
    // when the variant has no kernels.
    bool CreateRuntime(GfxDevice& device);
    // Destroys the kernels' programs and the constant buffers on the device
    // that made them.
    void DestroyRuntime(GfxDevice& device);
    // Index of the current variant's kernel of that name, or -1 (logged).
    int FindKernel(const char* name);
    const int32_t* GetThreadGroupSize(int kernel);

    // The variant the kernel operations use: the current renderer's, at the
    // device's level (added empty when there is none).
    ComputeShaderPlatformVariant* GetCurrentVariant();
    dynamic_array<ComputeShaderPlatformVariant>& GetVariants() { return m_Variants; }

    // Sizes the constant-buffer block and the kernel records for the
    // current variant; binding slots from the kernel descriptions, each
    // kernel's program created by the device from its text.
    void PrepareRuntime(GfxDevice& device, const dynamic_array<dynamic_array<uint8_t>>& kernelCode,
                        bool resolve = false);
    ComputeKernelRuntime* GetKernelRuntime(int kernel);
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const uint8_t* GetConstantBufferBlock() const { return m_Block.data(); }
    ConstantBuffer** GetConstantBufferHandles() { return m_BufferHandles.data(); }

    bool SetValue(int32_t name, size_t byteCount, const void* data);
    bool SetTexture(int kernel, int32_t name, TextureID texture, int mip);
    bool SetBuffer(int kernel, int32_t name, ComputeBufferID buffer);
    bool Dispatch(int kernel, int x, int y, int z);
    bool DispatchIndirect(int kernel, ComputeBufferID args, uint32_t offset);

private:
    // A kernel of the variant with its runtime record.
    bool HasKernel(const ComputeShaderPlatformVariant& variant, int kernel) const;
    ComputeKernelRuntime* PrepareKernel(int kernel);
    void ClearBoundDirtyBits(const ComputeKernelRuntime& runtime);

    void ResolveKernel(GfxDevice& device, ComputeShaderPlatformVariant& variant, size_t kernel);
    void SetUpConstantBuffers(GfxDevice& device, const ComputeShaderPlatformVariant& variant);

    int m_InstanceID;
    core::string m_Name;
    GfxDevice* m_RuntimeDevice = nullptr;
    dynamic_array<ComputeShaderPlatformVariant> m_Variants{kMemShader};
    dynamic_array<ComputeKernelRuntime> m_Kernels{kMemShader};
    dynamic_array<uint8_t> m_Block{kMemShader};
    dynamic_array<uint32_t> m_BufferOffsets{kMemShader};
    dynamic_array<uint32_t> m_BufferSizes{kMemShader};
    dynamic_array<ConstantBuffer*> m_BufferHandles{kMemShader};
    uint32_t m_DirtyMask = 0;
};

// The live compute shader of that instance id, or null. Compute shaders are
// no objects of the object registry, so records that name one by id (the
// command buffers' compute commands) find it here.
ComputeShader* FindComputeShader(int instanceID);

// A compute shader from its stored form, its kernels made on the device;
// null (logged) for stored data that cannot be read.
ComputeShader* CreateComputeShaderFromStored(GfxDevice& device, const uint8_t* data, size_t size, int instanceID = 0);
void DestroyComputeShader(GfxDevice& device, ComputeShader* shader);

// Buffer kinds that carry a hidden counter.
enum
{
    kComputeBufferAppend = 2,
    kComputeBufferCounter = 4
};

// A compute buffer as its counter operations see it.
struct ComputeBuffer
{
    uint32_t flags = 0;
    ComputeBufferID buffer;

    bool IsValid() const { return buffer.IsValid(); }
    bool HasCounter() const { return flags == kComputeBufferAppend || flags == kComputeBufferCounter; }
    static void SetCounterValue(const ComputeBuffer& buffer, uint32_t value);
    static void CopyCount(const ComputeBuffer& source, const ComputeBuffer& destination, uint32_t destinationOffset);
};
