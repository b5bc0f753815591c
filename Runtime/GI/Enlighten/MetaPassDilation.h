#pragma once
// The meta pass's image clean-up: empty texels (coverage 0 in the last
// channel) take the coverage-weighted mean of their covered neighbours of
// the same chart, then the image is halved by 2 x 2 averaging. One variant
// for four 8-bit channels (albedo), one for four half floats (emission).

#include <cstdint>

struct TexelChartMap;

// The destination receives (width >> steps) x (height >> steps) texels.
// False (logged) when the sizes are unusable or scratch memory is missing.
bool DilateAndReduceRGBA8(const uint8_t* image, int32_t width, int32_t height, int32_t reductionSteps, int32_t dilationPasses,
                          uint8_t* destination, const TexelChartMap* chartMap);
bool DilateAndReduceRGBAHalf(const uint16_t* image, int32_t width, int32_t height, int32_t reductionSteps, int32_t dilationPasses,
                             uint16_t* destination, const TexelChartMap* chartMap);
// In place: every 4-byte texel (b0, b1, b2, b3) becomes (b1, b2, b3, b0).
void SwapARGBToRGBA(uint8_t* texels, int32_t width, int32_t height);
