/*
 * Processes audio for the mixer's built-in effects (faders, Send, Receive and Duck Volume) and
 * wraps each in an effect type the rest of the mixer can instantiate. A Send mixes its input into
 * a side-chain buffer, which a Receive adds to its signal and a Duck Volume listens to when
 * setting its gain. Each callback finds its state through the instance's ownerData, whose real
 * type depends on the effect. Gains and levels shared between threads pass through atomics, and
 * gain changes are spread over several samples to avoid steps.
 */
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// 2^y by exponent and a quadratic in the fraction.
float FastExp2(float y)
{
    // Splits y into a whole exponent and a fraction in [0, 1). For y = -1.5 that is -2 and 0.5,
    // giving 1.4206 / 4 = 0.355 against an exact 0.3536. The two factors add up to 1, so the curve
    // joins up at whole exponents.
    y = std::max(y, -127.0f);
    const float e = std::floor(y);
    const float f = y - e;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(e));
}

// These three casts read the same untyped pointer and check nothing but null. Faders must carry a
// FaderState, a Send its MixerEffectRecord and Duck Volume the state made by DuckCreate.
FaderState* FaderOf(EffectInstanceState* s) { return s ? static_cast<FaderState*>(s->ownerData) : nullptr; }
MixerEffectRecord* RecordOf(EffectInstanceState* s) { return s ? static_cast<MixerEffectRecord*>(s->ownerData) : nullptr; }
DuckVolumeState* DuckOf(EffectInstanceState* s) { return s ? static_cast<DuckVolumeState*>(s->ownerData) : nullptr; }

size_t Samples(unsigned frames, int channels) { return size_t(frames) * size_t(std::max(channels, 0)); }

// ---- Duck Volume's own callbacks

int DuckCreate(EffectInstanceState* s)
{
    s->ownerData = new DuckVolumeState();
    DuckVolumeState* d = DuckOf(s);
    // In the order of the parameter indices, and equal to the defaults declared in
    // s_DuckParameters; change both together.
    const float defaults[kDuckParameterCount] = {-10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f};
    std::copy(defaults, defaults + kDuckParameterCount, d->parameters);
    return 0;
}

int DuckRelease(EffectInstanceState* s)
{
    delete DuckOf(s);
    // With the pointer cleared, the other Duck callbacks take their null path instead of touching
    // freed memory.
    s->ownerData = nullptr;
    return 0;
}

int DuckSetFloat(EffectInstanceState* s, int index, float value)
{
    DuckVolumeState* d = DuckOf(s);
    if (d && index >= 0 && index < kDuckParameterCount)
        d->parameters[index] = value;
    return 0;
}

// Reads meters, not settings: index 0 is the detected level and index 1 the current gain, both in
// dB. The envelope is a power, hence the factor 10, and the gain an amplitude, hence 20. The floor
// of 1e-30 keeps the logarithm finite.
int DuckReadOut(EffectInstanceState* s, int index, float* value, char*)
{
    DuckVolumeState* d = DuckOf(s);
    if (!d || !value)
        return 0;
    if (index == 0)
        *value = 10.0f * std::log10(std::max(d->envelope, 1e-30f));
    else if (index == 1)
        *value = 20.0f * std::log10(std::max(d->gain, 1e-30f));
    return 0;
}

NativeEffectParameter Parameter(const char* name, const char* unit, const char* text, float lo, float hi, float def, float f1, float f2)
{
    NativeEffectParameter p{};
    snprintf(p.name, sizeof(p.name), "%s", name);
    snprintf(p.unit, sizeof(p.unit), "%s", unit);
    p.description = text;
    p.minimum = lo;
    p.maximum = hi;
    p.defaultValue = def;
    // The last two numbers travel as raw float bytes in the reserved field.
    memcpy(p.reserved, &f1, 4);
    memcpy(p.reserved + 4, &f2, 4);
    return p;
}

NativeEffectParameter s_DuckParameters[kDuckParameterCount] = {
    Parameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80, 0, -10, 1, 1),
    Parameter("Ratio", "%", "Ducking ratio", 0.2f, 10, 2, 1, 1),
    Parameter("Attack Time", "s", "Attack time for sidechain level detector", 0, 10, 0.1f, 1, 3),
    Parameter("Release Time", "s", "Release time for sidechain level detector", 0, 10, 0.3f, 1, 3),
    Parameter("Make-up Gain", "dB", "Make-up gain", -80, 40, 0, 1, 1),
    Parameter("Knee", "dB", "Sharpness of compression curve knee", 0, 50, 10, 1, 1),
    Parameter("Sidechain Mix", "%",
              "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0, 1, 1, 100, 1),
};

NativeEffectDescription Describe(const char* name, uint64_t flags, NativeEffectProcess process)
{
    NativeEffectDescription d;
    snprintf(d.name, sizeof(d.name), "%s", name);
    d.flags = flags;
    d.process = process;
    return d;
}
} // namespace

float MixerDecibelsToGain(float dB)
{
    // Written as a negated comparison so that NaN also becomes silence, along with everything at
    // or below -80 dB.
    if (!(dB > -80.0f))
        return 0.0f;
    // Converts decibels to a power of two, the factor being close to log2(10): 0 dB gives exactly
    // 1 and -20 dB about 0.1.
    return FastExp2(dB * 0.05f * 3.3229959f);
}

// For comparison with squared levels such as the fader's detector: 10 dB gives about 10, and there
// is no cut to zero at -80 dB.
float MixerDecibelsToPower(float dB) { return FastExp2(dB * 0.1f * 3.3229959f); }

void InitFaderState(FaderState& state, int sampleRate)
{
    const double rate = sampleRate > 0 ? sampleRate : 48000;
    // Chosen so that after 0.3 seconds of samples 1% of the old level remains: at 48000 Hz, (1 -
    // coefficient) to the power 14400 is 0.01.
    state.detectorCoefficient = float(1.0 - std::pow(0.01, 1.0 / (0.3 * rate)));
}

void RequestFaderHold(FaderState& state, int32_t frames) { state.holdRequest.store(frames); }

int32_t FaderHold(const FaderState& state)
{
    // The request is read before the counter, matching the order in which the audio side stores
    // them; a pending request overrides the counter.
    const int32_t asked = state.holdRequest.load();
    return asked != kNoFaderHoldRequest ? asked : state.holdCounter.load();
}

// Takes a hold the main thread asked for, then counts the block off it. The
// counter is stored before the request is cleared, so the main thread sees
// one or the other; a request made meanwhile stays for the next block.
static void CountDownHold(FaderState& f, unsigned frames)
{
    const int32_t asked = f.holdRequest.load();
    int32_t hold = asked != kNoFaderHoldRequest ? asked : f.holdCounter.load(std::memory_order_relaxed);
    // A request of 1000 with a block of 256 frames leaves 744; a hold shorter than the block ends
    // at 0.
    if (hold > 0)
        hold = std::max(0, hold - int32_t(frames));
    f.holdCounter.store(hold);
    if (asked != kNoFaderHoldRequest)
    {
        int32_t expected = asked;
        f.holdRequest.compare_exchange_strong(expected, kNoFaderHoldRequest);
    }
}

int FaderProcess(EffectInstanceState* s, float* in, float* out, unsigned frames, int inChannels, int outChannels)
{
    FaderState* f = FaderOf(s);
    const int channels = std::min(inChannels, outChannels);
    const size_t n = Samples(frames, channels);
    if (!f)
    {
        std::memcpy(out, in, n * sizeof(float));
        return 0;
    }
    const float target = f->targetGain.load(std::memory_order_relaxed);
    const uint32_t flags = f->flags.load(std::memory_order_relaxed);
    // A fader at full gain (1, 0 dB) passes its block through; one coming
    // back to full gain from another ramps there first, or the block would
    // start with a step from the gain it held to 1.
    const bool atFullGain = std::fabs(target - 1.0f) < 0.001f && std::fabs(f->currentGain - 1.0f) < 0.001f;
    if ((flags & kFaderApplyGain) && !atFullGain && frames > 0)
    {
        // The ramp lasts one block and starts at the held gain. From 0 to 1 over 4 frames the
        // gains are 0, 0.25, 0.5 and 0.75, and the next block starts at 1.
        const float g = f->currentGain;
        const float step = (target - g) / float(frames);
        for (unsigned i = 0; i < frames; ++i)
        {
            const float gain = g + float(i) * step;
            for (int c = 0; c < channels; ++c)
                out[size_t(i) * channels + c] = in[size_t(i) * channels + c] * gain;
        }
        f->currentGain = g + float(frames) * step;
    }
    else
        std::memcpy(out, in, n * sizeof(float));
    // The detector measures the output, after the fader's gain. It takes the loudest channel of
    // each frame, squares it and smooths it, so detectorLevel is a power. The tiny constant keeps
    // the level above zero in silence. The hold is counted down only while this flag is set.
    if (flags & kFaderSuspendDetector)
    {
        float level = f->detectorLevel.load(std::memory_order_relaxed);
        for (unsigned i = 0; i < frames; ++i)
        {
            float m = 0.0f;
            for (int c = 0; c < channels; ++c)
                m = std::max(m, std::fabs(out[size_t(i) * channels + c]));
            level += (m * m - level) * f->detectorCoefficient + 1e-16f;
        }
        f->detectorLevel.store(level, std::memory_order_relaxed);
        CountDownHold(*f, frames);
    }
    return 0;
}

int SendProcess(EffectInstanceState* s, float* in, float* out, unsigned frames, int inChannels, int outChannels)
{
    const int channels = std::min(inChannels, outChannels);
    const size_t n = Samples(frames, channels);
    // The group's own signal passes unchanged; only the side-chain copy is scaled by the send
    // level.
    std::memcpy(out, in, n * sizeof(float));
    MixerEffectRecord* r = RecordOf(s);
    if (!r || !r->sideChainBuffer || n == 0)
        return 0;
    // The ramp is sized for the whole block even when the side-chain buffer is shorter, and the
    // loop stops at the buffer's end.
    const size_t count = std::min(n, r->sideChainLength);
    // A send level far above 0 dB overflows to an infinite gain: sending it
    // would leave NaN in the receiving group's filters for good, so such a
    // gain sends nothing and the ramp starts afresh from silence.
    const float wet = r->wetGain.load(std::memory_order_relaxed);
    const float held = r->currentSendLevel.load(std::memory_order_relaxed);
    const float to = std::isfinite(wet) ? wet : 0.0f;
    const float from = std::isfinite(held) ? held : to;
    const float step = (to - from) / float(n);
    // Adds rather than overwrites, so several sends can feed one buffer.
    for (size_t i = 0; i < count; ++i)
        r->sideChainBuffer[i] += (from + float(i) * step) * in[i];
    r->currentSendLevel.store(to, std::memory_order_relaxed);
    return 0;
}

int ReceiveProcess(EffectInstanceState* s, float* in, float* out, unsigned frames, int inChannels, int outChannels)
{
    const int channels = std::min(inChannels, outChannels);
    const size_t n = Samples(frames, channels);
    std::memcpy(out, in, n * sizeof(float));
    const float* slice = s ? s->sideChainBuffer : nullptr;
    // Without a buffer, or past its end, the input passes through alone.
    const size_t count = slice ? std::min(n, s->sideChainLength) : 0;
    for (size_t i = 0; i < count; ++i)
        out[i] += slice[i];
    return 0;
}

int DuckVolumeProcess(EffectInstanceState* s, float* in, float* out, unsigned frames, int inChannels, int outChannels)
{
    const int channels = std::min(inChannels, outChannels);
    DuckVolumeState* d = DuckOf(s);
    if (!d || channels <= 0)
    {
        std::memcpy(out, in, Samples(frames, channels) * sizeof(float));
        return 0;
    }
    const float rate = float(s->sampleRate > 0 ? s->sampleRate : 48000);
    const float* p = d->parameters;
    auto coefficient = [&](float seconds) {
        // For one channel, 0.1 s at 48000 Hz leaves 1% of the old envelope after 4800 frames. A
        // time of zero gives a coefficient of 1, so the envelope follows at once.
        const float product = float(channels) * seconds * rate;
        return product > 0.0f ? float(1.0 - std::pow(0.01, 1.0 / product)) : 1.0f;
    };
    const float attack = coefficient(p[kDuckAttackTime]), release = coefficient(p[kDuckReleaseTime]);
    const float makeUp = std::pow(10.0f, p[kDuckMakeUpGain] / 20.0f);
    // Both factors are in the power domain: the envelope times thresholdFactor is 1 exactly at the
    // threshold, and a 10 dB knee gives a kneeFactor of 0.1.
    const float thresholdFactor = std::pow(10.0f, -p[kDuckThreshold] / 10.0f);
    const float kneeFactor = std::pow(10.0f, -p[kDuckKnee] / 10.0f);
    const float kneeDivisor = p[kDuckKnee] > 0.0f ? p[kDuckKnee] : 1.0f;
    // The half turns a power ratio into an amplitude gain. Ratio 2 gives -0.25, so a level 20 dB
    // over the threshold (v = 100) gets a gain of 0.316, which is -10 dB.
    const float slope = (1.0f / p[kDuckRatio] - 1.0f) * 0.5f;
    const float mix = p[kDuckSidechainMix];
    const float* side = s->sideChainBuffer;
    const size_t sideCount = side ? s->sideChainLength : 0;
    for (unsigned i = 0; i < frames; ++i)
    {
        float detected = 1e-11f;
        for (int c = 0; c < channels; ++c)
        {
            const size_t k = size_t(i) * channels + c;
            const float x = in[k];
            // Missing side-chain samples count as silence, so at a mix of 1 without a buffer the
            // detector falls to its floor and the gain settles at the make-up gain.
            const float sc = k < sideCount ? side[k] : 0.0f;
            const float v = x + (sc - x) * mix;
            detected = std::max(detected, v * v);
        }
        d->envelope += (detected - d->envelope) * (detected > d->envelope ? attack : release) + 1e-16f;
        // The target is worked out every 8 frames and approached in 8 equal steps, the first of
        // them in this same frame. Counter and step live in the state, so the rhythm carries on
        // across block boundaries.
        if (d->updateCounter <= 1)
        {
            const float v = thresholdFactor * d->envelope;
            float target;
            if (v < kneeFactor)
                target = makeUp;
            else if (v >= 1.0f / kneeFactor)
                target = makeUp * std::pow(v, slope);
            else
            {
                // k runs from 0 at the knee's lower edge to twice the knee at its upper edge. With
                // knee 10 and slope -0.25 the upper edge gives 400 * -0.25 * 0.025 / 10 = -0.25,
                // the same exponent as the straight part at v = 10, so the curves meet. A knee of
                // 0 leaves no middle range.
                const float k = 10.0f * std::log10(v) + p[kDuckKnee];
                target = makeUp * std::pow(10.0f, k * k * slope * 0.025f / kneeDivisor);
            }
            d->gainStep = (target - d->gain) / 8.0f;
            d->updateCounter = 8;
        }
        else
            --d->updateCounter;
        d->gain += d->gainStep;
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * channels + c] = in[size_t(i) * channels + c] * d->gain;
    }
    return 0;
}

// Builds each type on first request and returns the same pointer afterwards; an index out of range
// gives null.
EffectPluginType* GetMixerInternalEffectType(MixerInternalEffect which)
{
    static EffectPluginType* types[kInternalEffectCount] = {};
    if (which < 0 || which >= kInternalEffectCount)
        return nullptr;
    if (!types[which])
    {
        NativeEffectDescription d;
        switch (which)
        {
        case kInternalDuckVolume:
            // Duck Volume and Receive carry the side-chain target flag because they read the
            // instance's buffer; a Send writes through its record instead.
            d = Describe("Duck Volume", kNativeEffectSideChainTarget, &DuckVolumeProcess);
            d.create = &DuckCreate;
            d.release = &DuckRelease;
            d.setParameter = &DuckSetFloat;
            d.getParameter = &DuckReadOut;
            d.parameters = s_DuckParameters;
            d.parameterCount = kDuckParameterCount;
            break;
        case kInternalReceive: d = Describe("Receive", kNativeEffectSideChainTarget, &ReceiveProcess); break;
        case kInternalSend: d = Describe("Send", 0, &SendProcess); break;
        case kInternalEmbeddedFader: d = Describe("EmbeddedFader", 0, &FaderProcess); break;
        // Shares the fader's processing, so its instances need a FaderState as well.
        default: d = Describe("VUFader", 0, &FaderProcess); break;
        }
        types[which] = CreateEffectPluginType(d);
    }
    return types[which];
}
