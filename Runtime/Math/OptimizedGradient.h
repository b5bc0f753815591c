#pragma once
// A gradient prepared for sampling four particles at a time: up to sixteen
// ascending times (the colour and alpha key times, duplicates merged, the
// fixed mode's one-step shift applied, ended by 1.0 and padded with it),
// the packed colour of the gradient at each, and the reciprocal of each
// interval. Built from the gradient's key table (BuildGradientKeyTable).

#include "Runtime/Math/Float4.h"
#include "Runtime/Math/Gradient.h"

struct OptimizedGradient : GradientKeyTable
{
    OptimizedGradient() { count = 0; }
    void Build(const Gradient& gradient) { BuildGradientKeyTable(gradient, *this); }

    // The packed colours at four times in [0, 1]: blended between the two
    // entries around each time, or the entry at or after it in the fixed
    // form.
    void EvaluateBlend4(const simd::float4& times, uint32_t out[4]) const;
    void EvaluateFixed4(const simd::float4& times, uint32_t out[4]) const;
};
