#pragma once
// What resolving a compute program's resources fills in: per kernel its
// constant-buffer bindings, textures, storage buffers and images and its
// thread-group size, the constant-buffer descriptions with their members,
// and the loose values. The device's ResolveComputeProgramResources takes
// the three lists and kComputeResolveUpdateOnly or 0.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

struct ComputeNameBinding
{
    int32_t name;
    int32_t binding;
};

struct ComputeTextureBinding
{
    int32_t name;
    int32_t unit;
    // -1 without a sampler.
    int32_t samplerIndex;
    int32_t multisampled;
};

struct ComputeStorageBinding
{
    int32_t name;
    int32_t binding;
    int32_t counterBinding;
};

// What one kernel uses, as the device's resolve finds it.
struct ComputeKernelResources
{
    dynamic_array<ComputeNameBinding> constantBufferBindings;
    dynamic_array<ComputeNameBinding> constantBuffers;
    // Parallel to constantBuffers: the slot of each in the kernel's table.
    dynamic_array<int32_t> constantBufferSlots;
    dynamic_array<ComputeTextureBinding> textures;
    // Storage buffers and images.
    dynamic_array<ComputeStorageBinding> buffers;
    int32_t threadGroupSize[3] = {0, 0, 0};
};

struct ComputeConstantBufferDesc
{
    int32_t name;
    int32_t size;
    dynamic_array<NumericParam> members;
};

// ComputeLooseParam and ComputeUniformType: GfxDeviceTypes.h.

enum
{
    // Update the kernel's existing lists only.
    kComputeResolveUpdateOnly = 1
};

// A reflected value's program type as the type of a compute value.
inline int32_t ComputeValueTypeOf(int32_t programType)
{
    switch (programType)
    {
        case kProgramParamInt:
        case kProgramParamBool: return kComputeUniformInt;
        case kProgramParamUInt: return kComputeUniformUInt;
        default: return kComputeUniformFloat;
    }
}
