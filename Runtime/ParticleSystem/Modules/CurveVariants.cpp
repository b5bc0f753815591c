/*
 * Computes the integral or double integral of a curve from 0 to t for four particles at once. The
 * constructor settles on one form, trying constant, fast, segmented and numeric in that order, and
 * integrates the polynomial forms up front. The call operator then evaluates that form and blends
 * its two ends by the random fraction. The object keeps a pointer to the source curve, which must
 * outlive it.
 */
#include "Runtime/ParticleSystem/Modules/CurveVariants.h"

namespace curvevariant
{
namespace
{
// A missing curve counts as fitting, so an absent end does not push the pair to the numeric form.
bool FitsSegmentedForm(const AnimationCurve* curve) { return curve == nullptr || IsSegmentedCurveSupported(*curve) == 0; }
} // namespace

namespace
{
bool IsConstantMode(uint16_t mode) { return mode == kCurveFixedValue || mode == kCurveRandomBetweenValues; }
} // namespace

// The delegated constructor has already chosen a form by the curve's own mode; a constant x then
// overrides it, and the scalars are read the way x's mode says.
Integral::Integral(const MinMaxCurve& curve, bool doubleIntegral, const MinMaxCurve& x) : Integral(curve, doubleIntegral)
{
    if (!IsConstantMode(x.minMaxState))
        return;
    m_Form = kConstant;
    m_ConstantMode = x.minMaxState;
}

Integral::Integral(const MinMaxCurve& curve, bool doubleIntegral)
    : m_Curve(&curve), m_Double(doubleIntegral), m_Form(kConstant), m_ConstantMode(curve.minMaxState)
{
    if (IsConstantMode(curve.minMaxState))
        return;
    // A failed conversion falls through to the segmented test below.
    if (curve.IsOptimized() && m_Fast.FromMinMaxCurve(curve))
    {
        m_Form = kFast;
        if (doubleIntegral)
            m_Fast.DoubleIntegrate();
        else
            m_Fast.Integrate();
        return;
    }
    // The lower curve is examined only when the mode uses it.
    const bool two = curve.minMaxState == kCurveRandomBetweenCurves;
    if (FitsSegmentedForm(curve.GetMaxCurve()) && (!two || FitsSegmentedForm(curve.GetMinCurve())))
    {
        m_Form = kSegmented;
        m_Segmented.FromMinMaxCurve(curve);
        if (doubleIntegral)
            m_Segmented.DoubleIntegrate();
        else
            m_Segmented.Integrate();
        return;
    }
    // More pieces than the segmented form holds.
    m_Form = kNumeric;
}

// Simpson's rule over [0, t]: the integral of f, or of (t - s) f(s), the
// double integral.
float Integral::Numeric(const AnimationCurve* curve, float t) const
{
    if (curve == nullptr || !(t > 0.0f))
        return 0.0f;
    // Simpson's rule needs an even number of intervals; the weights run 1, 4, 2, 4 and so on to 4,
    // 1.
    const int n = 64;
    const float h = t / float(n);
    AnimationCurve::Cache cache;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i)
    {
        const float s = h * float(i);
        const float f = curve->Evaluate(s, &cache) * (m_Double ? (t - s) : 1.0f);
        const double w = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        sum += w * double(f);
    }
    return float(sum * double(h) / 3.0) * m_Curve->scalar;
}

float4 Integral::operator()(const float4& t, const float4& r) const
{
    const MinMaxCurve& c = *m_Curve;
    // A constant v integrates to v * t, and twice to v * t * t / 2: v = 4 at t = 0.5 gives 2 and
    // 0.5.
    const float4 power = m_Double ? t * t * float4(0.5f) : t;
    switch (m_Form)
    {
    case kConstant:
    {
        const float4 v = m_ConstantMode == kCurveFixedValue ? float4(c.scalar) : float4(c.minScalar) + r * float4(c.scalar - c.minScalar);
        return v * power;
    }
    case kFast:
    {
        float hi[4], lo[4];
        for (int i = 0; i < 4; ++i)
        {
            hi[i] = m_Double ? m_Fast.max.EvaluateDoubleIntegral(t[i]) : m_Fast.max.EvaluateIntegral(t[i]);
            lo[i] = m_Double ? m_Fast.min.EvaluateDoubleIntegral(t[i]) : m_Fast.min.EvaluateIntegral(t[i]);
        }
        const float4 h(hi[0], hi[1], hi[2], hi[3]), l(lo[0], lo[1], lo[2], lo[3]);
        return l + r * (h - l);
    }
    case kSegmented:
    {
        const float4 h = m_Double ? m_Segmented.max.EvaluateDoubleIntegral(t) : m_Segmented.max.EvaluateIntegral(t);
        const float4 l = m_Double ? m_Segmented.min.EvaluateDoubleIntegral(t) : m_Segmented.min.EvaluateIntegral(t);
        return l + r * (h - l);
    }
    default:
    {
        const AnimationCurve* maxCurve = c.GetMaxCurve();
        // With one curve both ends are equal, so the random fraction cancels out.
        const AnimationCurve* minCurve = c.minMaxState == kCurveRandomBetweenCurves ? c.GetMinCurve() : maxCurve;
        float v[4];
        for (int i = 0; i < 4; ++i)
        {
            const float h = Numeric(maxCurve, t[i]), l = Numeric(minCurve, t[i]);
            v[i] = l + r[i] * (h - l);
        }
        return float4(v[0], v[1], v[2], v[3]);
    }
    }
}
} // namespace curvevariant
