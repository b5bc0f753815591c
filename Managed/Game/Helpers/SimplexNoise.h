#pragma once
// SimplexNoise: the game's smooth pseudo-random field in 3-D and 4-D, in
// double precision, about -1 to 1 and continuous in the point. It follows
// the published simplex algorithm with these choices of ours: the first
// corner's falloff uses 0.5 (the other corners 0.6), the 4-D skew and
// unskew constants are the short decimals 0.30901700258255005 and
// 0.13819659948349, and FastFloor is (int)x for x > 0, else (int)x - 1, so
// 0 and negative whole numbers floor one lower. The permutation repeats
// every 256 lattice steps. Pure functions over tables built once.

#include <cstdint>

#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
class SimplexNoise : public XentraObject
{
public:
    void Ctor() {}
    static double Noise3(double x, double y, double z);
    static double Noise4(double x, double y, double z, double w);
    // (int)x for x > 0, else (int)x - 1, converted as the runtime converts:
    // beyond int32 the value saturates (NaN gives 0) and the step down wraps.
    static int32_t FastFloor(double x);
    static double Dot2(const int32_t* g, double x, double y) { return g[0] * x + g[1] * y; }
    static double Dot3(const int32_t* g, double x, double y, double z) { return g[0] * x + g[1] * y + g[2] * z; }
    static double Dot4(const int32_t* g, double x, double y, double z, double w) { return g[0] * x + g[1] * y + g[2] * z + g[3] * w; }
};

void RegisterSimplexNoiseClasses(XentraImage* image);
} // namespace Game
