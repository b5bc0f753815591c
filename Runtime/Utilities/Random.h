#pragma once
// Seeding of the engine's xorshift random states.

#include <cstdint>

struct RandState
{
    uint32_t x, y, z, w;
};

// x = seed, then each word is the previous one * 1812433253 + 1 (32-bit
// wrap-around).
void SeedRandState(RandState& state, uint32_t seed);

// The process-wide state, seeded from the current time in seconds at static
// initialisation.
RandState& GetGlobalRandom();
// Reseeds the global generator (the player does so on the virtual clock, so
// that runs of an input script repeat exactly).
void SeedGlobalRandom(uint32_t seed);

// Sixteen words laid out x[4], y[4], z[4], w[4]; lane k is seeded like
// SeedRandState from seed + 367 * k.
void InitRandom4Lanes(uint32_t out[16], uint32_t seed);
