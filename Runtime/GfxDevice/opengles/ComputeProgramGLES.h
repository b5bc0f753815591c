#pragma once
// Compute programs of the OpenGL ES device: the handle. The records a
// kernel's resources are resolved into: ComputeKernelResources.h.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/ComputeKernelResources.h"

// An atomic counter of one of the kernel's storage buffers.
struct ComputeCounterGLES
{
    int32_t storageBinding;
    int32_t counterBinding;
    int32_t counterOffset;
};

// The handle behind ComputeProgramHandle: the GL program name and the
// counters of its storage buffers (reflected on first need).
struct ComputeProgram
{
    uint32_t program = 0;
    bool countersReflected = false;
    dynamic_array<ComputeCounterGLES> counters;
};
