/*
 * Expands one 32-bit seed into four-word generator states, for a process-wide state built on first
 * use and for four parallel lanes.
 */
#include "Runtime/Utilities/Random.h"

#include <ctime>

namespace
{
inline uint32_t NextSeedWord(uint32_t v)
{
    return v * 1812433253u + 1u;
}
} // namespace

void SeedRandState(RandState& state, uint32_t seed)
{
    // Seed 0 gives 0, 1, 1812433254 and so on; a zero x makes y 1, so the state is never all zero,
    // which xorshift could not leave.
    state.x = seed;
    state.y = NextSeedWord(state.x);
    state.z = NextSeedWord(state.y);
    state.w = NextSeedWord(state.z);
}

RandState& GetGlobalRandom()
{
    static RandState state = [] {
        RandState s;
        SeedRandState(s, static_cast<uint32_t>(time(nullptr)));
        return s;
    }();
    return state;
}

void SeedGlobalRandom(uint32_t seed) { SeedRandState(GetGlobalRandom(), seed); }

void InitRandom4Lanes(uint32_t out[16], uint32_t seed)
{
    for (uint32_t k = 0; k < 4; ++k)
    {
        RandState s;
        SeedRandState(s, seed + 367u * k);
        out[k] = s.x;
        out[4 + k] = s.y;
        out[8 + k] = s.z;
        out[12 + k] = s.w;
    }
}

namespace
{
// Seeded during static initialisation.
RandState& s_GlobalRandomAtStartup = GetGlobalRandom();
}
