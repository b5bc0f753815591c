#pragma once
// The value source of nearly every particle setting: a constant, a curve
// over the particle's normalised age times a multiplier, or a per-particle
// random pick between two constants or two curves. Curves of up to three
// keys spanning [0, 1] compile into two cubics (the fast form) so that four
// particles evaluate without key searches; every curve of up to eight
// segments also compiles into the segmented form whose integrals bound the
// motion of particles for culling.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Float4.h"
#include "Runtime/Serialize/SerializeUtility.h"

enum CurveSourceMode : uint16_t
{
    kCurveFixedValue = 0,
    kCurveScaledCurve = 1,
    kCurveRandomBetweenCurves = 2,
    kCurveRandomBetweenValues = 3
};

struct CurveRange
{
    float min;
    float max;
};

// Two cubics over [0, 1]: segment 0 serves t <= split, segment 1 t > split
// at t - split; coefficients a, b, c, d of ((a x + b) x + c) x + d, already
// multiplied by the curve's multiplier.
struct FastCurvePolynomial
{
    float coeff[2][4];
    float split;
    float integralAtSplit;

    void Clear();
    // False (the form unchanged) for more than three keys, or for two or
    // three keys not spanning [0, 1] within 1e-4.
    bool Build(const AnimationCurve& curve, float multiplier);
    float Evaluate(float t) const;
    simd::float4 Evaluate4(const simd::float4& t) const;
    // After Integrate: the integral from 0 to t; after DoubleIntegrate the
    // double integral.
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    void Integrate();
    void DoubleIntegrate();
    // Extremes of the integral over [0, 1] (call on the form before it is
    // integrated).
    CurveRange IntegralRange() const;
    CurveRange DoubleIntegralRange() const;
};

// At most eight cubics, each in t - (its start); the last ends at 1.01.
struct SegmentedCurvePolynomial
{
    enum { kMaxSegments = 8 };
    float coeff[kMaxSegments][4];
    float integralAtStart[kMaxSegments];
    float doubleIntegralAtStart[kMaxSegments];
    float endTime[kMaxSegments];
    int32_t segmentCount;

    void Build(const AnimationCurve& curve, float multiplier);
    void Integrate();
    void DoubleIntegrate();
    simd::float4 EvaluateIntegral(const simd::float4& t) const;
    simd::float4 EvaluateDoubleIntegral(const simd::float4& t) const;
    // The ranges of an unintegrated form (the form is copied and
    // integrated).
    CurveRange IntegralRange() const;
    CurveRange DoubleIntegralRange() const;
};

class MinMaxCurve;

struct FastCurvePolynomialPair
{
    FastCurvePolynomial max;
    FastCurvePolynomial min;
    // Outside mode 2 the min form is a copy of the max form. False when a
    // curve has no fast form.
    bool FromMinMaxCurve(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

struct SegmentedCurvePolynomialPair
{
    SegmentedCurvePolynomial max;
    SegmentedCurvePolynomial min;
    void FromMinMaxCurve(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

// 0 supported; 1 a repeating pre-wrap with the first key after 0; 2 a
// repeating post-wrap with the last key before 1; 3 more than 8 segments.
int IsSegmentedCurveSupported(const AnimationCurve& curve);
// Widens the range by every value the curve takes between its first and
// last key.
CurveRange CalculateCurveValueRange(const AnimationCurve& curve, CurveRange range);
// Real roots of a x^3 + b x^2 + c x + d (0 to 3), solved in double.
int SolveCubic(float a, float b, float c, float d, float roots[3]);

class MinMaxCurve
{
public:
    explicit MinMaxCurve(MemLabelId label = kMemParticles);
    ~MinMaxCurve();
    MinMaxCurve(const MinMaxCurve&) = delete;
    MinMaxCurve& operator=(const MinMaxCurve&) = delete;
    // A deep copy of another curve's mode, constants, curves and forms.
    void CopyFrom(const MinMaxCurve& other);

    void Reset(int mode, float value);
    // Rebuilds the fast forms; the answer is stored in flag bit 0 by
    // UpdateOptimized (every writer of scalar, curves or mode calls it).
    bool BuildOptimizedCurves();
    void UpdateOptimized() { SetOptimized(BuildOptimizedCurves()); }

    int GetMode() const { return minMaxState; }
    // Stores the mode, creating the curves it needs, and rebuilds.
    void SetMode(int mode);
    // Frees both curves (the constants stay); a curve mode then needs
    // SetMode before it is evaluated.
    void ReleaseCurves();
    float GetScalar() const { return scalar; }
    void SetScalar(float value) { scalar = value; UpdateOptimized(); }
    float GetMinScalar() const { return minScalar; }
    void SetMinScalar(float value) { minScalar = value; }
    bool IsOptimized() const { return (flags & 1u) != 0; }
    void SetOptimized(bool on) { flags = on ? uint8_t(flags | 1u) : uint8_t(flags & ~1u); }
    MemLabelId GetMemLabel() const { return m_Label; }

    // The curve of the block, created flat when absent.
    AnimationCurve& EnsureMaxCurve();
    AnimationCurve& EnsureMinCurve();
    const AnimationCurve* GetMaxCurve() const;
    const AnimationCurve* GetMinCurve() const;
    const FastCurvePolynomial* GetMaxFast() const;
    const FastCurvePolynomial* GetMinFast() const;

    // The value at normalised age t for a particle with random value r.
    float Evaluate(float t, float r) const;
    simd::float4 Evaluate4(const simd::float4& t, const simd::float4& r) const;
    // The smallest and largest value the source can produce.
    CurveRange GetValueRange() const;
    CurveRange IntegralRange() const;
    CurveRange DoubleIntegralRange() const;
    // Whether the curves can take the segmented form (constants always can).
    bool IsProceduralSafe() const;
    // The scalar of a constant, else of a fixed value; used where only the
    // constant matters.
    bool IsConstant(float value) const { return minMaxState == kCurveFixedValue && scalar == value; }

    // Both constants clamped into [lo, hi], the forms rebuilt.
    void ClampScalars(float lo, float hi);
    void Clamp01() { ClampScalars(0.0f, 1.0f); }
    void Clamp02() { ClampScalars(0.0f, 2.0f); }
    void ClampBelowOne() { ClampScalars(0.0f, 0.9999f); }
    void ClampNonNegative100000() { ClampScalars(0.0f, 100000.0f); }
    void ClampSymmetric100000() { ClampScalars(-100000.0f, 100000.0f); }
    // Negative constants become 0.
    void ClampNonNegative();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Fields in the stored order of their meaning.
    uint16_t minMaxState;
    uint8_t flags;
    float minScalar;
    float scalar;

private:
    struct CurveBlock
    {
        AnimationCurve curve;
        FastCurvePolynomial fast;
    };
    CurveBlock* EnsureBlock(CurveBlock*& block, float constant);
    static void MakeFlat(AnimationCurve& curve, float constant);
    float EvaluateCurve(const CurveBlock* block, float t) const;

    MemLabelId m_Label;
    CurveBlock* m_MinCurve;
    CurveBlock* m_MaxCurve;
};

// Transfers the curve under its name, then keeps both constants at or above
// 0 (limits, rates and intensities).
template<class TransferFunction>
void TransferNonNegativeMinMaxCurve(MinMaxCurve& curve, TransferFunction& transfer, const char* name)
{
    transfer.Transfer(curve, name);
    curve.ClampNonNegative();
}

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(minScalar, "minScalar");
    if (transfer.IsReading() && minMaxState > kCurveRandomBetweenValues)
        minMaxState = kCurveFixedValue; // damaged data: a mode the reads know
    const bool upgradeConstants = transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1) && minMaxState == kCurveRandomBetweenValues;
    const bool usesMax = minMaxState == kCurveScaledCurve || minMaxState == kCurveRandomBetweenCurves;
    const bool usesMin = minMaxState == kCurveRandomBetweenCurves;
    AnimationCurve maxTemp, minTemp;
    AnimationCurve& maxCurve = usesMax ? EnsureMaxCurve() : maxTemp;
    AnimationCurve& minCurve = usesMin ? EnsureMinCurve() : minTemp;
    transfer.Transfer(maxCurve, "maxCurve");
    transfer.Transfer(minCurve, "minCurve");
    if (upgradeConstants)
    {
        // The first data form kept mode 3's constants as one-key curves.
        const float stored = scalar;
        minScalar = minTemp.GetKeyCount() > 0 ? minTemp.GetKey(0).value * stored : 0.0f;
        scalar = maxTemp.GetKeyCount() > 0 ? maxTemp.GetKey(0).value * stored : 0.0f;
    }
    if (transfer.IsReading())
        UpdateOptimized();
}
