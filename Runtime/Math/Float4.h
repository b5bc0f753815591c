#pragma once
// The four-lane vector layer of the particle and skinning code: four floats
// or four 32-bit integers in one value, with the same arithmetic in every
// lane. Over SSE2 where the compiler targets it, plain arrays elsewhere; the
// two give the same bits for every operation, because nothing here uses a
// hardware estimate whose precision differs between processors: reciprocal
// and reciprocal square root start from a bit-pattern estimate and are
// refined by Newton steps written out below (and the build keeps a*b+c from
// being fused).

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(VELMO_FLOAT4_SCALAR)
#define VELMO_FLOAT4_SSE2 1
#include <emmintrin.h>
#else
#define VELMO_FLOAT4_SSE2 0
#endif

namespace simd
{
struct int4;

struct alignas(16) float4
{
#if VELMO_FLOAT4_SSE2
    __m128 v;
    float4() : v(_mm_setzero_ps()) {}
    explicit float4(__m128 x) : v(x) {}
    explicit float4(float s) : v(_mm_set1_ps(s)) {}
    float4(float a, float b, float c, float d) : v(_mm_setr_ps(a, b, c, d)) {}
    float operator[](int i) const
    {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return f[i];
    }
#else
    float v[4];
    float4() : v{0, 0, 0, 0} {}
    explicit float4(float s) : v{s, s, s, s} {}
    float4(float a, float b, float c, float d) : v{a, b, c, d} {}
    float operator[](int i) const { return v[i]; }
#endif
};

struct alignas(16) int4
{
#if VELMO_FLOAT4_SSE2
    __m128i v;
    int4() : v(_mm_setzero_si128()) {}
    explicit int4(__m128i x) : v(x) {}
    explicit int4(int32_t s) : v(_mm_set1_epi32(s)) {}
    int4(int32_t a, int32_t b, int32_t c, int32_t d) : v(_mm_setr_epi32(a, b, c, d)) {}
    int32_t operator[](int i) const
    {
        alignas(16) int32_t f[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(f), v);
        return f[i];
    }
#else
    int32_t v[4];
    int4() : v{0, 0, 0, 0} {}
    explicit int4(int32_t s) : v{s, s, s, s} {}
    int4(int32_t a, int32_t b, int32_t c, int32_t d) : v{a, b, c, d} {}
    int32_t operator[](int i) const { return v[i]; }
#endif
};

#if VELMO_FLOAT4_SSE2
// ---- loads and stores
inline float4 Load(const float* p) { return float4(_mm_load_ps(p)); }
inline float4 LoadUnaligned(const float* p) { return float4(_mm_loadu_ps(p)); }
inline void Store(float* p, const float4& a) { _mm_store_ps(p, a.v); }
inline void StoreUnaligned(float* p, const float4& a) { _mm_storeu_ps(p, a.v); }
inline int4 Load(const int32_t* p) { return int4(_mm_load_si128(reinterpret_cast<const __m128i*>(p))); }
inline int4 Load(const uint32_t* p) { return int4(_mm_load_si128(reinterpret_cast<const __m128i*>(p))); }
inline int4 LoadUnaligned(const uint32_t* p) { return int4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
inline void Store(int32_t* p, const int4& a) { _mm_store_si128(reinterpret_cast<__m128i*>(p), a.v); }
inline void Store(uint32_t* p, const int4& a) { _mm_store_si128(reinterpret_cast<__m128i*>(p), a.v); }

// ---- float arithmetic
inline float4 operator+(const float4& a, const float4& b) { return float4(_mm_add_ps(a.v, b.v)); }
inline float4 operator-(const float4& a, const float4& b) { return float4(_mm_sub_ps(a.v, b.v)); }
inline float4 operator*(const float4& a, const float4& b) { return float4(_mm_mul_ps(a.v, b.v)); }
inline float4 operator/(const float4& a, const float4& b) { return float4(_mm_div_ps(a.v, b.v)); }
inline float4 operator-(const float4& a) { return float4(_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))); }
inline float4 Min(const float4& a, const float4& b) { return float4(_mm_min_ps(a.v, b.v)); }
inline float4 Max(const float4& a, const float4& b) { return float4(_mm_max_ps(a.v, b.v)); }
inline float4 Abs(const float4& a) { return float4(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)); }
inline float4 Sqrt(const float4& a) { return float4(_mm_sqrt_ps(a.v)); }

// ---- comparisons give all-ones lanes as masks
inline float4 CompareLess(const float4& a, const float4& b) { return float4(_mm_cmplt_ps(a.v, b.v)); }
inline float4 CompareLessEqual(const float4& a, const float4& b) { return float4(_mm_cmple_ps(a.v, b.v)); }
inline float4 CompareGreater(const float4& a, const float4& b) { return float4(_mm_cmpgt_ps(a.v, b.v)); }
inline float4 CompareGreaterEqual(const float4& a, const float4& b) { return float4(_mm_cmpge_ps(a.v, b.v)); }
inline float4 CompareEqual(const float4& a, const float4& b) { return float4(_mm_cmpeq_ps(a.v, b.v)); }
inline float4 And(const float4& a, const float4& b) { return float4(_mm_and_ps(a.v, b.v)); }
inline float4 Or(const float4& a, const float4& b) { return float4(_mm_or_ps(a.v, b.v)); }
inline float4 Xor(const float4& a, const float4& b) { return float4(_mm_xor_ps(a.v, b.v)); }
inline float4 AndNot(const float4& mask, const float4& b) { return float4(_mm_andnot_ps(mask.v, b.v)); }
// Lanes of a where the mask is set, else of b.
inline float4 Select(const float4& mask, const float4& a, const float4& b)
{
    return float4(_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)));
}
// Bit 0 for lane 0 and so on.
inline int MoveMask(const float4& mask) { return _mm_movemask_ps(mask.v); }
// Rows become columns: afterwards a holds the first lanes of a, b, c, d,
// and so on (the bits move unchanged).
inline void Transpose(float4& a, float4& b, float4& c, float4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }

// ---- integer arithmetic (wrap-around)
inline int4 operator+(const int4& a, const int4& b) { return int4(_mm_add_epi32(a.v, b.v)); }
inline int4 operator-(const int4& a, const int4& b) { return int4(_mm_sub_epi32(a.v, b.v)); }
inline int4 operator^(const int4& a, const int4& b) { return int4(_mm_xor_si128(a.v, b.v)); }
inline int4 operator&(const int4& a, const int4& b) { return int4(_mm_and_si128(a.v, b.v)); }
inline int4 operator|(const int4& a, const int4& b) { return int4(_mm_or_si128(a.v, b.v)); }
inline int4 ShiftLeft(const int4& a, int n) { return int4(_mm_slli_epi32(a.v, n)); }
inline int4 ShiftRightLogical(const int4& a, int n) { return int4(_mm_srli_epi32(a.v, n)); }
inline int4 ShiftRightArithmetic(const int4& a, int n) { return int4(_mm_srai_epi32(a.v, n)); }
inline int4 operator*(const int4& a, const int4& b)
{
    // SSE2 multiplies only the even lanes: do the odd ones shifted down.
    const __m128i even = _mm_mul_epu32(a.v, b.v);
    const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a.v, 4), _mm_srli_si128(b.v, 4));
    return int4(_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0))));
}
inline int4 CompareEqual(const int4& a, const int4& b) { return int4(_mm_cmpeq_epi32(a.v, b.v)); }
inline int4 CompareGreater(const int4& a, const int4& b) { return int4(_mm_cmpgt_epi32(a.v, b.v)); }
inline int4 CompareLess(const int4& a, const int4& b) { return int4(_mm_cmplt_epi32(a.v, b.v)); }
inline int4 Select(const int4& mask, const int4& a, const int4& b)
{
    return int4(_mm_or_si128(_mm_and_si128(mask.v, a.v), _mm_andnot_si128(mask.v, b.v)));
}
inline int4 Min(const int4& a, const int4& b) { return Select(CompareLess(a, b), a, b); }
inline int4 Max(const int4& a, const int4& b) { return Select(CompareGreater(a, b), a, b); }

// ---- conversions
inline float4 AsFloat(const int4& a) { return float4(_mm_castsi128_ps(a.v)); }
inline int4 AsInt(const float4& a) { return int4(_mm_castps_si128(a.v)); }
inline float4 ToFloat(const int4& a) { return float4(_mm_cvtepi32_ps(a.v)); }
// Unsigned lanes converted exactly like a scalar (float)uint32_t.
inline float4 ToFloatUnsigned(const int4& a)
{
    // The high 16 bits and the low 16 bits converted apart are exact; their
    // sum rounds once, as the scalar conversion does.
    const __m128i lo = _mm_and_si128(a.v, _mm_set1_epi32(0xFFFF));
    const __m128i hi = _mm_srli_epi32(a.v, 16);
    return float4(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(hi), _mm_set1_ps(65536.0f)), _mm_cvtepi32_ps(lo)));
}
// Truncation toward zero of lanes known to lie in the int32 range.
inline int4 TruncateToInt(const float4& a) { return int4(_mm_cvttps_epi32(a.v)); }
#else
// ---- scalar forms, lane by lane
#define VELMO_F4_MAP(expr) float4 r; for (int i = 0; i < 4; ++i) r.v[i] = (expr); return r
#define VELMO_I4_MAP(expr) int4 r; for (int i = 0; i < 4; ++i) r.v[i] = (expr); return r
inline uint32_t BitsOf(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }
inline float FloatOf(uint32_t u) { float f; std::memcpy(&f, &u, 4); return f; }
inline float MaskOf(bool b) { return FloatOf(b ? 0xFFFFFFFFu : 0u); }

inline float4 Load(const float* p) { return float4(p[0], p[1], p[2], p[3]); }
inline float4 LoadUnaligned(const float* p) { return Load(p); }
inline void Store(float* p, const float4& a) { std::memcpy(p, a.v, 16); }
inline void StoreUnaligned(float* p, const float4& a) { std::memcpy(p, a.v, 16); }
inline int4 Load(const int32_t* p) { return int4(p[0], p[1], p[2], p[3]); }
inline int4 Load(const uint32_t* p) { return int4(int32_t(p[0]), int32_t(p[1]), int32_t(p[2]), int32_t(p[3])); }
inline int4 LoadUnaligned(const uint32_t* p) { return Load(p); }
inline void Store(int32_t* p, const int4& a) { std::memcpy(p, a.v, 16); }
inline void Store(uint32_t* p, const int4& a) { std::memcpy(p, a.v, 16); }

inline float4 operator+(const float4& a, const float4& b) { VELMO_F4_MAP(a.v[i] + b.v[i]); }
inline float4 operator-(const float4& a, const float4& b) { VELMO_F4_MAP(a.v[i] - b.v[i]); }
inline float4 operator*(const float4& a, const float4& b) { VELMO_F4_MAP(a.v[i] * b.v[i]); }
inline float4 operator/(const float4& a, const float4& b) { VELMO_F4_MAP(a.v[i] / b.v[i]); }
inline float4 operator-(const float4& a) { VELMO_F4_MAP(FloatOf(BitsOf(a.v[i]) ^ 0x80000000u)); }
// The SSE rule: the second operand when either is not a number.
inline float4 Min(const float4& a, const float4& b) { VELMO_F4_MAP(a.v[i] < b.v[i] ? a.v[i] : b.v[i]); }
inline float4 Max(const float4& a, const float4& b) { VELMO_F4_MAP(a.v[i] > b.v[i] ? a.v[i] : b.v[i]); }
inline float4 Abs(const float4& a) { VELMO_F4_MAP(FloatOf(BitsOf(a.v[i]) & 0x7FFFFFFFu)); }
inline float4 Sqrt(const float4& a) { VELMO_F4_MAP(__builtin_sqrtf(a.v[i])); }

inline float4 CompareLess(const float4& a, const float4& b) { VELMO_F4_MAP(MaskOf(a.v[i] < b.v[i])); }
inline float4 CompareLessEqual(const float4& a, const float4& b) { VELMO_F4_MAP(MaskOf(a.v[i] <= b.v[i])); }
inline float4 CompareGreater(const float4& a, const float4& b) { VELMO_F4_MAP(MaskOf(a.v[i] > b.v[i])); }
inline float4 CompareGreaterEqual(const float4& a, const float4& b) { VELMO_F4_MAP(MaskOf(a.v[i] >= b.v[i])); }
inline float4 CompareEqual(const float4& a, const float4& b) { VELMO_F4_MAP(MaskOf(a.v[i] == b.v[i])); }
inline float4 And(const float4& a, const float4& b) { VELMO_F4_MAP(FloatOf(BitsOf(a.v[i]) & BitsOf(b.v[i]))); }
inline float4 Or(const float4& a, const float4& b) { VELMO_F4_MAP(FloatOf(BitsOf(a.v[i]) | BitsOf(b.v[i]))); }
inline float4 Xor(const float4& a, const float4& b) { VELMO_F4_MAP(FloatOf(BitsOf(a.v[i]) ^ BitsOf(b.v[i]))); }
inline float4 AndNot(const float4& m, const float4& b) { VELMO_F4_MAP(FloatOf(~BitsOf(m.v[i]) & BitsOf(b.v[i]))); }
inline float4 Select(const float4& m, const float4& a, const float4& b)
{
    VELMO_F4_MAP(FloatOf((BitsOf(m.v[i]) & BitsOf(a.v[i])) | (~BitsOf(m.v[i]) & BitsOf(b.v[i]))));
}
inline int MoveMask(const float4& m)
{
    int r = 0;
    for (int i = 0; i < 4; ++i)
        r |= int(BitsOf(m.v[i]) >> 31) << i;
    return r;
}
inline void Transpose(float4& a, float4& b, float4& c, float4& d)
{
    float4* rows[4] = {&a, &b, &c, &d};
    uint32_t bits[4][4];
    for (int r = 0; r < 4; ++r)
        std::memcpy(bits[r], rows[r]->v, 16);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            std::memcpy(&rows[r]->v[k], &bits[k][r], 4);
}

inline int4 operator+(const int4& a, const int4& b) { VELMO_I4_MAP(int32_t(uint32_t(a.v[i]) + uint32_t(b.v[i]))); }
inline int4 operator-(const int4& a, const int4& b) { VELMO_I4_MAP(int32_t(uint32_t(a.v[i]) - uint32_t(b.v[i]))); }
inline int4 operator*(const int4& a, const int4& b) { VELMO_I4_MAP(int32_t(uint32_t(a.v[i]) * uint32_t(b.v[i]))); }
inline int4 operator^(const int4& a, const int4& b) { VELMO_I4_MAP(a.v[i] ^ b.v[i]); }
inline int4 operator&(const int4& a, const int4& b) { VELMO_I4_MAP(a.v[i] & b.v[i]); }
inline int4 operator|(const int4& a, const int4& b) { VELMO_I4_MAP(a.v[i] | b.v[i]); }
inline int4 ShiftLeft(const int4& a, int n) { VELMO_I4_MAP(int32_t(uint32_t(a.v[i]) << n)); }
inline int4 ShiftRightLogical(const int4& a, int n) { VELMO_I4_MAP(int32_t(uint32_t(a.v[i]) >> n)); }
inline int4 ShiftRightArithmetic(const int4& a, int n) { VELMO_I4_MAP(a.v[i] >> n); }
inline int4 CompareEqual(const int4& a, const int4& b) { VELMO_I4_MAP(a.v[i] == b.v[i] ? -1 : 0); }
inline int4 CompareGreater(const int4& a, const int4& b) { VELMO_I4_MAP(a.v[i] > b.v[i] ? -1 : 0); }
inline int4 CompareLess(const int4& a, const int4& b) { VELMO_I4_MAP(a.v[i] < b.v[i] ? -1 : 0); }
inline int4 Select(const int4& m, const int4& a, const int4& b) { VELMO_I4_MAP((m.v[i] & a.v[i]) | (~m.v[i] & b.v[i])); }
inline int4 Min(const int4& a, const int4& b) { VELMO_I4_MAP(a.v[i] < b.v[i] ? a.v[i] : b.v[i]); }
inline int4 Max(const int4& a, const int4& b) { VELMO_I4_MAP(a.v[i] > b.v[i] ? a.v[i] : b.v[i]); }

inline float4 AsFloat(const int4& a) { VELMO_F4_MAP(FloatOf(uint32_t(a.v[i]))); }
inline int4 AsInt(const float4& a) { VELMO_I4_MAP(int32_t(BitsOf(a.v[i]))); }
inline float4 ToFloat(const int4& a) { VELMO_F4_MAP(float(a.v[i])); }
inline float4 ToFloatUnsigned(const int4& a)
{
    VELMO_F4_MAP(float(uint32_t(a.v[i]) >> 16) * 65536.0f + float(uint32_t(a.v[i]) & 0xFFFFu));
}
inline int4 TruncateToInt(const float4& a) { VELMO_I4_MAP(int32_t(a.v[i])); }
#undef VELMO_F4_MAP
#undef VELMO_I4_MAP
#endif

// ---- shared forms
inline float4 operator+=(float4& a, const float4& b) { return a = a + b; }
inline float4 operator-=(float4& a, const float4& b) { return a = a - b; }
inline float4 operator*=(float4& a, const float4& b) { return a = a * b; }
inline float4 Splat(float s) { return float4(s); }
inline float4 Clamp(const float4& a, const float4& lo, const float4& hi) { return Min(Max(a, lo), hi); }
inline float4 MultiplyAdd(const float4& a, const float4& b, const float4& c) { return a * b + c; }
inline float4 Lerp(const float4& a, const float4& b, const float4& t) { return a + (b - a) * t; }

// Lanes beyond the int32 range saturate (not-a-number gives 0), the same on
// both forms: a plain conversion of such a value is undefined.
inline int4 SaturateToInt(const float4& a)
{
    const float4 lo(-2147483648.0f), hi(2147483520.0f);
    const float4 finite = CompareEqual(a, a);
    return TruncateToInt(And(finite, Clamp(a, lo, hi)));
}

// Rounding toward minus infinity for lanes within the int32 range; lanes
// beyond it are already whole numbers and are kept.
inline float4 Floor(const float4& a)
{
    const float4 limit(8388608.0f);
    const float4 small = CompareLess(Abs(a), limit);
    const float4 t = ToFloat(TruncateToInt(And(small, a)));
    const float4 down = Select(CompareGreater(t, a), t - float4(1.0f), t);
    return Select(small, down, a);
}
inline float4 Fraction(const float4& a) { return a - Floor(a); }

// Reciprocal estimate (about 12 bits, like a hardware estimate): a
// bit-pattern start and two Newton steps.
inline float4 ReciprocalEstimate(const float4& a)
{
    const float4 two(2.0f);
    float4 x = AsFloat(int4(0x7EF311C7) - AsInt(a));
    x = x * (two - a * x);
    x = x * (two - a * x);
    return x;
}
// The estimate refined by two more Newton steps.
inline float4 Reciprocal(const float4& a)
{
    const float4 two(2.0f);
    float4 x = ReciprocalEstimate(a);
    x = x * (two - a * x);
    x = x * (two - a * x);
    return x;
}
// Reciprocal square root estimate (about 17 bits): a bit-pattern start and
// two Newton steps; 0 gives +infinity, as the hardware estimate does.
inline float4 ReciprocalSqrtEstimate(const float4& a)
{
    const float4 half(0.5f), three(1.5f);
    const float4 h = a * half;
    float4 x = AsFloat(int4(0x5F375A86) - ShiftRightLogical(AsInt(a), 1));
    x = x * (three - h * x * x);
    x = x * (three - h * x * x);
    return Select(CompareEqual(a, float4(0.0f)), float4(__builtin_inff()), x);
}
// The estimate refined by two more Newton steps.
inline float4 ReciprocalSqrt(const float4& a)
{
    const float4 half(0.5f), three(1.5f);
    const float4 h = a * half;
    float4 x = ReciprocalSqrtEstimate(a);
    const float4 zero = CompareEqual(a, float4(0.0f));
    x = x * (three - h * x * x);
    x = x * (three - h * x * x);
    return Select(zero, float4(__builtin_inff()), x);
}

inline float4 Dot3(const float4& ax, const float4& ay, const float4& az, const float4& bx, const float4& by, const float4& bz)
{
    return ax * bx + ay * by + az * bz;
}

// Marsaglia's xorshift128 in four independent lanes: x, y, z, w of each
// lane, seeded lane by lane.
struct XorShift128x4
{
    int4 x, y, z, w;

    // Lane k seeded from seed + 367 * k, the engine's seeding.
    void Seed(uint32_t seed);
    // Lanes seeded from four explicit seeds.
    void SeedLanes(const int4& seeds);
    // One step of every lane; the new w of each.
    int4 Next()
    {
        const int4 t = x ^ ShiftLeft(x, 11);
        x = y;
        y = z;
        z = w;
        w = w ^ ShiftRightLogical(w, 19) ^ t ^ ShiftRightLogical(t, 8);
        return w;
    }
    // One step as floats in [0, 1]: the low 23 bits times 2^-23 (one unit
    // more, so the largest value rounds to 1.0).
    float4 NextFloat();
};

// The low 23 bits of each lane as a fraction in [0, 1].
inline float4 RandomBitsToFloat(const int4& bits)
{
    const float scale = 1.1920930376e-7f; // bit pattern 0x34000001
    return ToFloat(bits & int4(0x7FFFFF)) * float4(scale);
}

inline void XorShift128x4::SeedLanes(const int4& seeds)
{
    const int4 k(1812433253), one(1);
    x = seeds;
    y = x * k + one;
    z = y * k + one;
    w = z * k + one;
}
inline void XorShift128x4::Seed(uint32_t seed)
{
    const int32_t s = static_cast<int32_t>(seed);
    SeedLanes(int4(s, int32_t(seed + 367u), int32_t(seed + 734u), int32_t(seed + 1101u)));
}
inline float4 XorShift128x4::NextFloat() { return RandomBitsToFloat(Next()); }

// The first output of a generator seeded with each lane's value: what a
// particle's fixed random value is drawn from (its seed plus a salt).
inline int4 FirstRandomOutput(const int4& seed)
{
    const int4 t = seed ^ ShiftLeft(seed, 11);
    const int4 u = seed * int4(1790253981) + int4(1900727103);
    return u ^ ShiftRightLogical(u, 19) ^ t ^ ShiftRightLogical(t, 8);
}
inline float4 FirstRandomFloat(const int4& seed) { return RandomBitsToFloat(FirstRandomOutput(seed)); }
} // namespace simd
