#pragma once
// Kernel tables of the two builds of the batch transforms: the four-wide
// fused multiply-add build and the portable scalar build.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/BatchTransforms.h"

struct BatchKernels
{
    void (*multiply)(const float* a, const float* b, float* result);
    void (*multiplyArray)(const float* a, const float* b, float* result, size_t count);
    void (*multiplyArrayWithBase)(const float* base, const float* a, const float* b, float* result, size_t count);
    TransformVerticesFunc transform[18];
    void (*sprite[3])(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out, uint32_t color);
    SkinVerticesFunc skin[9];
};

const BatchKernels& GetBatchKernelsFMA();
const BatchKernels& GetBatchKernelsScalar();
// The table used by the public entry points; `forceScalar` selects the
// scalar build (tests compare the two).
const BatchKernels& GetActiveBatchKernels(bool forceScalar = false);
