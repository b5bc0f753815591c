#pragma once
// How many particles are born: over time, over distance and in bursts. The
// module holds settings only; the carry, spacing and generator of the
// counting live in the system's emission state.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

// The emission state of a system (kept in its runtime state): the spacing
// (interval) and the fractional carry left by the last count, shared by the
// rates and the bursts, and the generator of the counts.
struct ParticleEmissionState
{
    float interval = 0.0f;
    float carry = 0.0f;
    ParticleRandom random;

    void Clear(uint32_t seed)
    {
        interval = carry = 0.0f;
        random.Seed(seed);
    }
};

// One slot of the burst table.
struct ParticleSystemEmissionBurst
{
    float time = 0.0f;
    MinMaxCurve countCurve;
    int32_t cycleCount = 1;
    float repeatInterval = 0.01f;

    explicit ParticleSystemEmissionBurst(MemLabelId label = kMemParticles) : countCurve(label) { Reset(); }
    void Reset();
    // The particles of one firing at a normalised time (0 and above).
    int Count(ParticleEmissionState& state, float normalizedTime) const;

    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    static bool MightContainPPtr() { return false; }
    // time, the curve's mode and two constants at the least.
    static constexpr size_t GetMinimumSerializedSize() { return 16; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The table's stored form: exactly m_BurstCount elements of an array. Stored
// elements past the eighth are read into a scratch slot and dropped.
class BurstArrayTransfer
{
public:
    typedef ParticleSystemEmissionBurst value_type;
    BurstArrayTransfer(ParticleSystemEmissionBurst* slots, int32_t count) : m_Slots(slots), m_Count(size_t(count < 0 ? 0 : count)) {}
    size_t size() const { return m_Count; }
    void resize_initialized(size_t n) { m_Count = n; }
    ParticleSystemEmissionBurst& operator[](size_t i) { return i < 8 ? m_Slots[i] : m_Scratch; }
    ParticleSystemEmissionBurst* data() { return m_Slots; }

private:
    ParticleSystemEmissionBurst* m_Slots;
    size_t m_Count;
    ParticleSystemEmissionBurst m_Scratch;
};

template<>
struct SerializeTraits<BurstArrayTransfer>
{
    static const char* GetTypeString(const BurstArrayTransfer* = nullptr) { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(int32_t); }
    template<class TransferFunction>
    static void Transfer(BurstArrayTransfer& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};

class EmissionModule : public ParticleSystemModule
{
public:
    enum { kMaxBursts = 8 };
    explicit EmissionModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    // Burst times within [0, duration], repeat intervals at least 0.01.
    void CheckBursts(float duration);
    // The slots in use keep the curves their modes read (a read releases
    // the curves of the slots it did not fill).
    void EnsureBurstCurves();

    // Rate particles and the total with bursts for a step from t0 to t1 (t1
    // below t0 when the cycle wrapped); leaves the spacing and carry of the
    // rate particles in the state.
    int CountOverTime(ParticleEmissionState& state, int& rateCount, float t0, float t1, float duration) const;
    // Particles of the distance rate for an update in which the emitter
    // moved with the velocity for the step; cycleTime is the playback time
    // the update reaches.
    int CountOverDistance(ParticleEmissionState& state, const Vector3f& emitterVelocity, float time, float cycleTime, float step,
                          float duration) const;
    // The particles of bursts in [w0, w1) of a cycle of the duration.
    int CountBursts(ParticleEmissionState& state, float w0, float w1, bool allowRepeats, float duration) const;
    // The count of the first burst (sub-emitters on collision and death), 0
    // without bursts.
    int FirstBurstCount(ParticleEmissionState& state, float normalizedTime) const;

    static const char* GetTypeString() { return "EmissionModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    int32_t burstCount;
    ParticleSystemEmissionBurst bursts[kMaxBursts];

private:
    template<class TransferFunction> void TransferLegacyBursts(TransferFunction& transfer);
    template<class TransferFunction> void TransferSingleRate(TransferFunction& transfer);
};

template<class TransferFunction>
void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferClamped(transfer, time, "time", 0.0f, kParticleUnbounded);
    TransferClamped(transfer, countCurve, "countCurve", 0.0f, kParticleUnbounded);
    TransferClamped(transfer, cycleCount, "cycleCount", 0, 0x7FFFFFFF);
    TransferClamped(transfer, repeatInterval, "repeatInterval", 0.0001f, kParticleUnbounded);
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        // The first form kept the count as two whole numbers.
        uint32_t minCount = 0, maxCount = 0;
        transfer.Transfer(minCount, "minCount");
        transfer.Transfer(maxCount, "maxCount");
        if (minCount == maxCount)
            countCurve.Reset(kCurveFixedValue, float(minCount));
        else
        {
            countCurve.Reset(kCurveRandomBetweenValues, float(maxCount));
            countCurve.minScalar = float(minCount);
        }
    }
}

template<class TransferFunction>
void EmissionModule::TransferLegacyBursts(TransferFunction& transfer)
{
    // Up to the fourth form the four bursts were separate fields; the first
    // form's counts had no upper end.
    static const char* const kCount[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kCountMax[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
    static const char* const kTime[4] = {"time0", "time1", "time2", "time3"};
    const bool onlyCounts = transfer.IsVersionSmallerOrEqual(1);
    for (int i = 0; i < 4; ++i)
    {
        int32_t lo = 0, hi = 0;
        float t = 0.0f;
        transfer.Transfer(lo, kCount[i]);
        transfer.Transfer(hi, kCountMax[i]);
        transfer.Transfer(t, kTime[i]);
        if (lo == hi || onlyCounts)
            bursts[i].countCurve.Reset(kCurveFixedValue, float(lo));
        else
        {
            bursts[i].countCurve.Reset(kCurveRandomBetweenValues, float(hi));
            bursts[i].countCurve.minScalar = float(lo);
        }
        bursts[i].time = ClampParticleFloat(t, 0.0f, kParticleUnbounded);
    }
}

template<class TransferFunction>
void EmissionModule::TransferSingleRate(TransferFunction& transfer)
{
    // The third form had one rate and what it counted: time or distance.
    int32_t type = 0;
    MinMaxCurve rate(rateOverTime.GetMemLabel());
    transfer.Transfer(type, "m_Type");
    transfer.Transfer(rate, "rate");
    if (!transfer.DidReadLastProperty())
        return;
    rate.ClampScalars(0.0f, kParticleUnbounded);
    (type != 0 ? rateOverDistance : rateOverTime).CopyFrom(rate);
    (type != 0 ? rateOverTime : rateOverDistance).Reset(kCurveFixedValue, 0.0f);
    if (type != 0)
        burstCount = 0;
}

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    ParticleSystemModule::Transfer(transfer);
    TransferClamped(transfer, rateOverTime, "rateOverTime", 0.0f, kParticleUnbounded);
    TransferClamped(transfer, rateOverDistance, "rateOverDistance", 0.0f, kParticleUnbounded);
    TransferClamped(transfer, burstCount, "m_BurstCount", 0, kMaxBursts);
    transfer.Align();
    BurstArrayTransfer stored(bursts, burstCount);
    transfer.Transfer(stored, "m_Bursts");
    if (transfer.IsReading())
    {
        for (size_t i = stored.size(); i < size_t(kMaxBursts); ++i)
            bursts[i].countCurve.ReleaseCurves();
        if (transfer.IsVersionSmallerOrEqual(3))
            TransferLegacyBursts(transfer);
        if (transfer.IsVersionSmallerOrEqual(2))
            TransferSingleRate(transfer);
        EnsureBurstCurves();
    }
    else if (transfer.IsRemapPPtrTransfer())
        for (int i = 0; i < burstCount; ++i)
            bursts[i].Transfer(transfer);
}

// The 46 animatable properties: rates, then every slot's count, time,
// cycles and interval, and the number of bursts.
class EmissionModulePropertyBindings : public ParticleModuleBindings<EmissionModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[46];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
    void SetPropertyValue(ParticleSystem& system, int index, float value) override;
};
