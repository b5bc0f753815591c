#pragma once
// The per-call variants of a value source: a module picks the variant of
// each curve once (by its mode and whether its fast forms are valid) and
// runs its particle loop with an evaluator that makes no mode test. Also the
// integrals the closed-form (procedural) paths need, from the fast form, the
// segmented form, or numerically when a curve has more pieces than the
// segmented form holds.

#include "Runtime/Math/Float4.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"

namespace curvevariant
{
using simd::float4;

struct Constant
{
    float value;
    float4 operator()(const float4&, const float4&) const { return float4(value); }
};

struct TwoConstants
{
    float lo, range;
    float4 operator()(const float4&, const float4& r) const { return float4(lo) + r * float4(range); }
};

struct FastCurve
{
    const FastCurvePolynomial* max;
    float4 operator()(const float4& t, const float4&) const { return max->Evaluate4(t); }
};

struct FastTwoCurves
{
    const FastCurvePolynomial* max;
    const FastCurvePolynomial* min;
    float4 operator()(const float4& t, const float4& r) const
    {
        const float4 lo = min->Evaluate4(t);
        return lo + r * (max->Evaluate4(t) - lo);
    }
};

// The slow path: key search per lane. A curve mode without its curves (or a
// constant mode) yields the curve's own value.
struct General
{
    const MinMaxCurve* curve;
    float4 operator()(const float4& t, const float4& r) const { return curve->Evaluate4(t, r); }
};

inline Constant MakeConstant(const MinMaxCurve& c) { return Constant{c.scalar}; }
inline TwoConstants MakeTwoConstants(const MinMaxCurve& c) { return TwoConstants{c.minScalar, c.scalar - c.minScalar}; }

// Runs body(evaluator) with the variant of one curve.
template<class Body>
void Visit(const MinMaxCurve& c, Body&& body)
{
    switch (c.minMaxState)
    {
    case kCurveFixedValue: body(MakeConstant(c)); return;
    case kCurveRandomBetweenValues: body(MakeTwoConstants(c)); return;
    default: break;
    }
    if (c.IsOptimized() && c.GetMaxFast() != nullptr)
    {
        if (c.minMaxState == kCurveRandomBetweenCurves && c.GetMinFast() != nullptr)
            body(FastTwoCurves{c.GetMaxFast(), c.GetMinFast()});
        else if (c.minMaxState == kCurveScaledCurve)
            body(FastCurve{c.GetMaxFast()});
        else
            body(General{&c});
        return;
    }
    body(General{&c});
}

// Runs body(ex, ey, ez) with one variant for three axes, chosen by the mode
// of x and whether all three fast forms are valid. In the constant modes
// the other axes give their own constants whatever their mode; in the fast
// modes an axis with one curve uses it for both ends.
template<class Body>
void VisitAxes(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, Body&& body)
{
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    switch (x.minMaxState)
    {
    case kCurveFixedValue: body(MakeConstant(x), MakeConstant(y), MakeConstant(z)); return;
    case kCurveRandomBetweenValues: body(MakeTwoConstants(x), MakeTwoConstants(y), MakeTwoConstants(z)); return;
    default: break;
    }
    bool fast = true;
    for (const MinMaxCurve* c : axes)
        fast = fast && c->IsOptimized() && c->GetMaxFast() != nullptr &&
               (c->minMaxState != kCurveRandomBetweenCurves || c->GetMinFast() != nullptr);
    if (fast && x.minMaxState == kCurveRandomBetweenCurves)
    {
        FastTwoCurves e[3];
        for (int k = 0; k < 3; ++k)
            e[k] = FastTwoCurves{axes[k]->GetMaxFast(),
                                 axes[k]->minMaxState == kCurveRandomBetweenCurves ? axes[k]->GetMinFast() : axes[k]->GetMaxFast()};
        body(e[0], e[1], e[2]);
        return;
    }
    if (fast)
    {
        body(FastCurve{x.GetMaxFast()}, FastCurve{y.GetMaxFast()}, FastCurve{z.GetMaxFast()});
        return;
    }
    body(General{&x}, General{&y}, General{&z});
}

// The integral (or double integral) over the normalised age from 0 to t of
// one curve, for four lanes with their fractions.
class Integral
{
public:
    Integral(const MinMaxCurve& curve, bool doubleIntegral);
    // One axis of three that share the mode of x, as VisitAxes evaluates
    // them: in the constant modes of x every axis integrates its own
    // constants, whatever its own mode.
    Integral(const MinMaxCurve& curve, bool doubleIntegral, const MinMaxCurve& x);
    float4 operator()(const float4& t, const float4& r) const;

private:
    enum Form { kConstant, kFast, kSegmented, kNumeric };
    float Numeric(const AnimationCurve* curve, float t) const;
    const MinMaxCurve* m_Curve;
    bool m_Double;
    Form m_Form;
    uint16_t m_ConstantMode; // the mode the constant form reads
    FastCurvePolynomialPair m_Fast;
    SegmentedCurvePolynomialPair m_Segmented;
};
} // namespace curvevariant
