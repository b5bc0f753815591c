#pragma once
// Compute programs of the OpenGL ES device: the handle. The records a
// kernel's resources are resolved into: ComputeKernelResources.h.

#include <cstdint>

#include "Runtime/GfxDevice/ComputeKernelResources.h"

// The handle behind ComputeProgramHandle: the GL program name.
struct ComputeProgram
{
    uint32_t program;
};
