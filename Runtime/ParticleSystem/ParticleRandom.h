#pragma once
// Every random stream of the particle code: Marsaglia's xorshift128 with the
// engine's seeding (x = s, y = 1812433253 x + 1, z = 1812433253 y + 1,
// w = 1812433253 z + 1, all modulo 2^32). A particle carries no generator:
// a value fixed for its life is the first output of a generator seeded
// with its random seed plus a salt of the quantity.

#include <cstdint>

#include "Runtime/Math/Float4.h"

struct ParticleRandom
{
    uint32_t x, y, z, w;

    ParticleRandom() { Seed(0); }
    explicit ParticleRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float NextFloat() { return ToFloat(Next()); }

    // The low 23 bits times the float with bits 0x34000001: [0, 1], the
    // largest output rounding to exactly 1.0.
    static float ToFloat(uint32_t bits) { return float(bits & 0x7FFFFFu) * 1.1920930376e-7f; }
    // The first output of a generator seeded with s, computed directly.
    static uint32_t FirstOutput(uint32_t s)
    {
        const uint32_t t = s ^ (s << 11);
        const uint32_t u = s * 1790253981u + 1900727103u;
        return u ^ (u >> 19) ^ t ^ (t >> 8);
    }
    // A particle's value for one quantity: its seed plus the quantity's salt.
    static float Value(uint32_t seed, uint32_t salt) { return ToFloat(FirstOutput(seed + salt)); }
    static simd::float4 Value4(const simd::int4& seeds, uint32_t salt)
    {
        return simd::FirstRandomFloat(seeds + simd::int4(static_cast<int32_t>(salt)));
    }
    // Output k (1-based) of the generator of seed + salt, for quantities
    // that take several values of one stream (three axes).
    static float Output(uint32_t seed, uint32_t salt, int k)
    {
        ParticleRandom r(seed + salt);
        uint32_t v = 0;
        for (int i = 0; i < k; ++i)
            v = r.Next();
        return ToFloat(v);
    }
};

// Four particles' streams at once: lane i seeded from seeds[i] + salt.
struct ParticleRandom4
{
    simd::XorShift128x4 state;
    ParticleRandom4(const simd::int4& seeds, uint32_t salt) { state.SeedLanes(seeds + simd::int4(static_cast<int32_t>(salt))); }
    simd::float4 NextFloat() { return state.NextFloat(); }
};
