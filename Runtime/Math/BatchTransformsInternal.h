#pragma once
// Kernel tables of the two builds of the batch transforms: the four-wide
// fused multiply-add build and the portable scalar build.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/BatchTransforms.h"

// The general batch loop's inputs (any layout), prepared by its caller so
// that the loop itself reads only plain values.
struct GeneralVertexLoop
{
    const uint8_t* in;
    uint8_t* out;
    uint32_t count;
    uint32_t stride;
    float position[16]; // the matrix, mirrored as asked
    float normal[12];   // the normal matrix's three columns, four floats apart
    float tangent[16];  // the matrix as given
    float generatedNormal[3];
    float generatedTangent[4];
    const uint8_t* further;
    uint32_t furtherWords;
    uint32_t furtherStride;
    int normalOffset;
    int tangentOffset;
    uint32_t color;
    bool genNormal, genTangent, writeColor, writeZeroes;
};

struct BatchKernels
{
    void (*multiply)(const float* a, const float* b, float* result);
    void (*multiplyArray)(const float* a, const float* b, float* result, size_t count);
    void (*multiplyArrayWithBase)(const float* base, const float* a, const float* b, float* result, size_t count);
    TransformVerticesFunc transform[18];
    void (*sprite[3])(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out, uint32_t color);
    SkinVerticesFunc skin[9];
    void (*general)(const GeneralVertexLoop& loop);
};

const BatchKernels& GetBatchKernelsFMA();
const BatchKernels& GetBatchKernelsScalar();
// The table used by the public entry points; `forceScalar` selects the
// scalar build (tests compare the two).
const BatchKernels& GetActiveBatchKernels(bool forceScalar = false);
