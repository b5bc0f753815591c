/*
 * Public entry points for batch matrix and vertex work, each forwarding to a table of kernels. The
 * same kernel source is built over two sets of four-lane operations, and the scalar set is defined
 * here. A processor check during static initialisation picks the table, and K() hands it to the
 * entry points on each call. Arguments pass through unchecked, so the caller must choose the entry
 * that matches its data layout.
 */
#include "Runtime/Math/BatchTransforms.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/BatchTransformsInternal.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Portable build: four lanes of scalar fused multiply-add.
struct OpsScalar
{
    // Plain array standing in for a four-float register. The kernel source included below is
    // written against these operation names, so each operation set must offer the same ones.
    struct V
    {
        float v[4];
    };
    // memcpy lets p have any alignment, but all 16 bytes must be readable.
    static inline V Load4(const float* p)
    {
        V r;
        memcpy(r.v, p, 16);
        return r;
    }
    static inline V Splat(float f) { return V{{f, f, f, f}}; }
    static inline V SplatLoad(const uint8_t* p)
    {
        float f;
        memcpy(&f, p, 4);
        return Splat(f);
    }
    static inline V Mul(const V& a, const V& b) { return V{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
    // Computes a * b + c with a single rounding, as the hardware instruction does. A separate
    // multiply and add would round twice and could differ in the last bit.
    static inline V Fma(const V& a, const V& b, const V& c)
    {
        return V{{std::fma(a.v[0], b.v[0], c.v[0]), std::fma(a.v[1], b.v[1], c.v[1]), std::fma(a.v[2], b.v[2], c.v[2]), std::fma(a.v[3], b.v[3], c.v[3])}};
    }
    static inline void Store4(float* p, const V& v) { memcpy(p, v.v, 16); }
    // Writes exactly 12 bytes, so a packed neighbour or the end of the buffer is not touched by
    // the fourth lane.
    static inline void Store3(uint8_t* p, const V& v) { memcpy(p, v.v, 12); }
};

#include "Runtime/Math/BatchTransformsKernels.inl"

// AVX is tested as well because the other build also uses 256-bit registers. The init call must
// precede the queries, since this runs during static initialisation.
bool DetectFMA()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

// Both builds give the same results, so a call made before this is set
// (static initialisation of another file) is still correct.
const BatchKernels* g_Kernels = DetectFMA() ? &GetBatchKernelsFMA() : &GetBatchKernelsScalar();

// The pointer is zero until its initialiser has run, and the scalar table covers that time.
inline const BatchKernels& K()
{
    return g_Kernels ? *g_Kernels : GetBatchKernelsScalar();
}

// Looks the kernel up at call time, so the public table can hold constant function addresses that
// do not depend on the processor check.
template<int I>
void TransformDispatch(const uint8_t* in, const uint8_t* inEnd, const uint8_t* pass, const Matrix4x4f* m, uint8_t* out, int stride, const uint8_t* tangent)
{
    K().transform[I](in, inEnd, pass, m, out, stride, tangent);
}
}

const BatchKernels& GetBatchKernelsScalar()
{
    return Kernels<OpsScalar>::Table();
}

const BatchKernels& GetActiveBatchKernels(bool forceScalar)
{
    return forceScalar ? GetBatchKernelsScalar() : K();
}

void CopyMatrix4x4(const float* source, float* destination)
{
    memcpy(destination, source, 16 * sizeof(float));
}

// The two arrays must not overlap: in place, element 4 would be overwritten by element 1 before it
// is read.
void TransposeMatrix4x4(const float* source, float* destination)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            destination[c * 4 + r] = source[r * 4 + c];
}

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* result)
{
    K().multiply(a->m_Data, b->m_Data, result->m_Data);
}

void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* result, size_t count)
{
    K().multiplyArray(a->m_Data, b->m_Data, result->m_Data, count);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* result, size_t count)
{
    K().multiplyArrayWithBase(base->m_Data, a->m_Data, b->m_Data, result->m_Data, count);
}

// Three rows of six, where the column is the number of pass-through words. Entry 14, for example,
// is row 2, column 2: normals and tangents with an 8-byte block.
const TransformVerticesFunc s_TransformVerticesTable[18] = {
    &TransformDispatch<0>, &TransformDispatch<1>, &TransformDispatch<2>, &TransformDispatch<3>, &TransformDispatch<4>, &TransformDispatch<5>,
    &TransformDispatch<6>, &TransformDispatch<7>, &TransformDispatch<8>, &TransformDispatch<9>, &TransformDispatch<10>, &TransformDispatch<11>,
    &TransformDispatch<12>, &TransformDispatch<13>, &TransformDispatch<14>, &TransformDispatch<15>, &TransformDispatch<16>, &TransformDispatch<17>,
};

void TransformSpriteVertices(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out, uint32_t color)
{
    K().sprite[0](in, inEnd, m, out, color);
}

void TransformSpriteVerticesNormal(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out, uint32_t color)
{
    K().sprite[1](in, inEnd, m, out, color);
}

void TransformSpriteVerticesNormalTangent(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m, uint8_t* out, uint32_t color)
{
    K().sprite[2](in, inEnd, m, out, color);
}

// The index is 3 times the bone row (1, 2 or 4 bones) plus the number of attributes after the
// position, so four bones with normals is 2 * 3 + 1 = 7. The influences pointer is untyped, so a
// wrong index would misread it without a compile error.
#define VELMO_SKIN_ENTRY(name, index) \
    void name(const Matrix4x4f* bones, const uint8_t* in, const uint8_t* inEnd, const void* influences, uint8_t* out) \
    { \
        K().skin[index](bones, in, inEnd, influences, out); \
    }
VELMO_SKIN_ENTRY(SkinVertices1BonePosition, 0)
VELMO_SKIN_ENTRY(SkinVertices1BonePositionNormal, 1)
VELMO_SKIN_ENTRY(SkinVertices1BonePositionNormalTangent, 2)
VELMO_SKIN_ENTRY(SkinVertices2BonesPosition, 3)
VELMO_SKIN_ENTRY(SkinVertices2BonesPositionNormal, 4)
VELMO_SKIN_ENTRY(SkinVertices2BonesPositionNormalTangent, 5)
VELMO_SKIN_ENTRY(SkinVertices4BonesPosition, 6)
VELMO_SKIN_ENTRY(SkinVertices4BonesPositionNormal, 7)
VELMO_SKIN_ENTRY(SkinVertices4BonesPositionNormalTangent, 8)
#undef VELMO_SKIN_ENTRY
