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

namespace
{
// Packed records of positions (12 bytes) or of positions and normals (24
// bytes) with nothing else: eight three-float groups at a time, transposed
// into x, y and z registers so that each multiply-add serves eight groups.
// Normal lanes add -0 instead of the translation, which leaves every product
// exactly as the one-vertex form computes it, so the results are identical.
template<bool kNormals>
void TransformPacked(const uint8_t* in, const uint8_t* inEnd, const uint8_t* pass, const Matrix4x4f* matrix, uint8_t* out, int stride,
                     const uint8_t* tangent)
{
    typedef Kernels<OpsFMA> K;
    const int recordSize = kNormals ? 24 : 12;
    if (stride != recordSize || in >= inEnd)
    {
        K::TransformVertices<kNormals, false, 0>(in, inEnd, pass, matrix, out, stride, tangent);
        return;
    }
    const float* m = matrix->m_Data;
    const __m256 m00 = _mm256_set1_ps(m[0]), m10 = _mm256_set1_ps(m[1]), m20 = _mm256_set1_ps(m[2]);
    const __m256 m01 = _mm256_set1_ps(m[4]), m11 = _mm256_set1_ps(m[5]), m21 = _mm256_set1_ps(m[6]);
    const __m256 m02 = _mm256_set1_ps(m[8]), m12 = _mm256_set1_ps(m[9]), m22 = _mm256_set1_ps(m[10]);
    const float z = -0.0f;
    const __m256 m03 = kNormals ? _mm256_setr_ps(m[12], z, m[12], z, m[12], z, m[12], z) : _mm256_set1_ps(m[12]);
    const __m256 m13 = kNormals ? _mm256_setr_ps(m[13], z, m[13], z, m[13], z, m[13], z) : _mm256_set1_ps(m[13]);
    const __m256 m23 = kNormals ? _mm256_setr_ps(m[14], z, m[14], z, m[14], z, m[14], z) : _mm256_set1_ps(m[14]);

    // Eight groups are eight positions, or four positions with their normals.
    const size_t groupVertices = kNormals ? 4 : 8;
    size_t count = static_cast<size_t>(inEnd - in) / recordSize;
    const float* src = reinterpret_cast<const float*>(in);
    float* dst = reinterpret_cast<float*>(out);
    for (; count >= groupVertices; count -= groupVertices, src += 24, dst += 24)
    {
        __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(src)), _mm_loadu_ps(src + 12), 1);      // x0 y0 z0 x1
        __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(src + 4)), _mm_loadu_ps(src + 16), 1);  // y1 z1 x2 y2
        __m256 c = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(src + 8)), _mm_loadu_ps(src + 20), 1);  // z2 x3 y3 z3
        const __m256 xy = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
        const __m256 yz = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
        const __m256 x = _mm256_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0));
        const __m256 y = _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
        const __m256 z = _mm256_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1));

        __m256 rx = _mm256_fmadd_ps(m00, x, m03);
        __m256 ry = _mm256_fmadd_ps(m10, x, m13);
        __m256 rz = _mm256_fmadd_ps(m20, x, m23);
        rx = _mm256_fmadd_ps(m01, y, rx);
        ry = _mm256_fmadd_ps(m11, y, ry);
        rz = _mm256_fmadd_ps(m21, y, rz);
        rx = _mm256_fmadd_ps(m02, z, rx);
        ry = _mm256_fmadd_ps(m12, z, ry);
        rz = _mm256_fmadd_ps(m22, z, rz);

        const __m256 rxy = _mm256_shuffle_ps(rx, ry, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 ryz = _mm256_shuffle_ps(ry, rz, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 rzx = _mm256_shuffle_ps(rz, rx, _MM_SHUFFLE(3, 1, 2, 0));
        a = _mm256_shuffle_ps(rxy, rzx, _MM_SHUFFLE(2, 0, 2, 0));
        b = _mm256_shuffle_ps(ryz, rxy, _MM_SHUFFLE(3, 1, 2, 0));
        c = _mm256_shuffle_ps(rzx, ryz, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(dst, _mm256_castps256_ps128(a));
        _mm_storeu_ps(dst + 4, _mm256_castps256_ps128(b));
        _mm_storeu_ps(dst + 8, _mm256_castps256_ps128(c));
        _mm_storeu_ps(dst + 12, _mm256_extractf128_ps(a, 1));
        _mm_storeu_ps(dst + 16, _mm256_extractf128_ps(b, 1));
        _mm_storeu_ps(dst + 20, _mm256_extractf128_ps(c, 1));
    }
    if (count > 0)
    {
        const uint8_t* rest = reinterpret_cast<const uint8_t*>(src);
        K::TransformVertices<kNormals, false, 0>(rest, rest + count * recordSize, pass, matrix, reinterpret_cast<uint8_t*>(dst), recordSize, tangent);
    }
}

BatchKernels MakeFMATable()
{
    BatchKernels table = Kernels<OpsFMA>::Table();
    table.transform[0] = &TransformPacked<false>;
    table.transform[6] = &TransformPacked<true>;
    return table;
}
}

const BatchKernels& GetBatchKernelsFMA()
{
    static const BatchKernels table = MakeFMATable();
    return table;
}
