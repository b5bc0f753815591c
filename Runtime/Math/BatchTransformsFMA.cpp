// Four-wide build of the batch transforms. This file alone is compiled with
// the fused multiply-add instruction set enabled; it defines nothing with
// external linkage except its kernel table, which is used only after a
// processor check.

#include <immintrin.h>

#include <cstring>

#include "Runtime/Math/BatchTransforms.h"
#include "Runtime/Math/BatchTransformsInternal.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
struct OpsFMA
{
    typedef __m128 V;
    static inline V Load4(const float* p) { return _mm_loadu_ps(p); }
    static inline V Splat(float f) { return _mm_set1_ps(f); }
    static inline V SplatLoad(const uint8_t* p)
    {
        float f;
        memcpy(&f, p, 4);
        return _mm_set1_ps(f);
    }
    static inline V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static inline V Fma(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
    static inline void Store4(float* p, V v) { _mm_storeu_ps(p, v); }
    static inline void Store3(uint8_t* p, V v)
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
    }
};

#include "Runtime/Math/BatchTransformsKernels.inl"
}

const BatchKernels& GetBatchKernelsFMA()
{
    return Kernels<OpsFMA>::Table();
}
