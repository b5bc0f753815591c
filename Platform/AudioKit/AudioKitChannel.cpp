// Channels: one voice playing a sound (or a DSP unit) with an interpolating
// resampler, equal-power panning, 3D placement against the listener and
// delays on the DSP clock.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioKit
{
namespace detail
{
namespace
{
const double kFixedOne = 4294967296.0; // 32.32 fixed point

Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vector& v) { return std::sqrt(Dot(v, v)); }

// Equal-power pan of one signal: pan -1 left, 0 centre, +1 right.
void EqualPower(float pan, float& left, float& right)
{
    const float theta = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * static_cast<float>(M_PI) * 0.25f;
    // Clamped: the float quarter turn lands a hair past pi/2.
    left = std::max(0.0f, std::cos(theta));
    right = std::max(0.0f, std::sin(theta));
}

float BuiltInRolloff(const ChannelImpl* ch, float distance, float rolloffScale)
{
    const float minD = ch->minDistance, maxD = ch->maxDistance;
    const float d = std::min(distance, maxD);
    if (ch->mode & kMode3DLinearRolloff)
    {
        if (d <= minD)
            return 1.0f;
        return maxD > minD ? std::clamp((maxD - d) / (maxD - minD), 0.0f, 1.0f) : 0.0f;
    }
    if (d <= minD || minD <= 0.0f)
        return d <= minD ? 1.0f : 0.0f;
    return minD / (minD + rolloffScale * (d - minD));
}
} // namespace

void ChannelImpl::ComputeGains(float gains[8][8], int inCh, int outCh)
{
    for (int c = 0; c < 8; ++c)
        for (int o = 0; o < 8; ++o)
            gains[c][o] = 0.0f;
    const float base = mute ? 0.0f : volume;
    const float level = Is3D() ? std::clamp(panLevel, 0.0f, 1.0f) : 0.0f;

    float attenuation = 1.0f;
    float pan3D = 0.0f;
    if (level > 0.0f)
    {
        Vector rel = (mode & kMode3DHeadRelative) ? pos3D : Sub(pos3D, system->listenerPos);
        float distance = Length(rel);
        if (system->rolloffCallback)
            attenuation = rolloffAnswer; // asked on the main thread by System::Update
        else
            attenuation = BuiltInRolloff(this, distance, system->rolloffScale);
        if (!std::isfinite(attenuation))
            attenuation = 0.0f;
        attenuation = std::clamp(attenuation, 0.0f, 1.0f);
        if (distance > 1e-6f)
        {
            Vector right = Cross(system->listenerUp, system->listenerForward);
            float rl = Length(right);
            if ((mode & kMode3DHeadRelative) || rl < 1e-6f)
                right = {1, 0, 0}, rl = 1;
            pan3D = Dot(rel, right) / (distance * rl);
        }
        const float s = std::clamp(spread, 0.0f, 360.0f);
        pan3D *= s <= 180.0f ? 1.0f - s / 180.0f : -(s - 180.0f) / 180.0f;
    }
    const float gain = base * ((1.0f - level) + level * attenuation);
    audibility = gain;

    if (outCh == 1)
    {
        for (int c = 0; c < inCh; ++c)
            gains[c][0] = gain / inCh;
        return;
    }
    // 2D placement.
    float p2[8][8] = {};
    if (inCh == 1)
        EqualPower(pan, p2[0][0], p2[0][1]);
    else if (inCh == 2)
    {
        p2[0][0] = pan <= 0.0f ? 1.0f : 1.0f - pan;
        p2[1][1] = pan >= 0.0f ? 1.0f : 1.0f + pan;
    }
    else
        for (int c = 0; c < inCh && c < outCh; ++c)
            p2[c][c] = 1.0f;
    // 3D placement: the downmix panned towards the source's side.
    float l3 = 0.0f, r3 = 0.0f;
    EqualPower(pan3D, l3, r3);
    // The 2D share is not attenuated by distance, the 3D share is.
    for (int c = 0; c < inCh; ++c)
    {
        for (int o = 0; o < outCh; ++o)
            gains[c][o] = base * (1.0f - level) * p2[c][o];
        gains[c][0] += base * level * attenuation * l3 / inCh;
        gains[c][1] += base * level * attenuation * r3 / inCh;
    }
}

namespace
{
inline float PCMSample(const PCMData& pcm, uint64_t frame, int channel)
{
    return frame < pcm.frames ? pcm.samples.data[frame * pcm.channels + channel] : 0.0f;
}

// A voice's state over one block walk.
struct VoiceWalk
{
    uint64_t at;
    uint64_t step;
    uint64_t length;
    int loopsLeft;
    uint32_t first, last;
    bool loops;
    bool sounds;
    bool ended;
};

// How many of the next frames (at most `frames`) a walk can take with no
// check: each reads its sample pair inside the data, and its step neither
// reaches the loop's turn nor the sound's end.
inline unsigned CheckFreeFrames(uint64_t at, uint64_t step, uint64_t length, uint64_t pcmFrames, bool loops, uint32_t last,
                                unsigned frames)
{
    uint64_t limit = std::min(length, pcmFrames > 0 ? pcmFrames - 1 : 0);
    if (loops)
        limit = std::min<uint64_t>(limit, last);
    limit = std::min<uint64_t>(limit, 0xFFFFFFFFu);
    const uint64_t bound = limit << 32;
    if (at >= bound || bound - at <= step)
        return 0;
    if (step == 0)
        return frames;
    return static_cast<unsigned>(std::min<uint64_t>((bound - 1 - at) / step, frames));
}

// Resamples and adds one voice into the block, the usual channel counts
// (mono or stereo into stereo) fixed at compile time. The walk runs on
// locals only: this build lets a store into the block alias any variable
// whose address is taken, so state read through a pointer or a reference
// would be read again after every sample written.
// A block's gains gliding from the last block's to this one's: frame i of
// the block plays at from + (to - from) * (i + 1 - origin) * perFrame, and
// at `to` once the glide is done.
struct GainRamp
{
    float from[8][8];
    float to[8][8];
    float perFrame; // 1 / the glide's frames
    unsigned origin = 0; // the frame the glide starts at
};

inline float RampAt(const GainRamp& r, unsigned frame)
{
    return std::min(1.0f, float(frame + 1 - r.origin) * r.perFrame);
}

template<int IC, int OC>
inline void RampGains(float (&g)[8][8], const GainRamp& r, int ic, int oc, unsigned frame)
{
    const float t = RampAt(r, frame);
    for (int c = 0; c < (IC ? IC : ic); ++c)
        for (int o = 0; o < (OC ? OC : oc); ++o)
            g[c][o] = r.from[c][o] + (r.to[c][o] - r.from[c][o]) * t;
}

template<int InCh, int OutCh, bool Decoded, bool Ramp>
void WalkVoiceBlock(VoiceWalk& w, SoundImpl* sound, const GainRamp& gains, int inCh, int outCh, float* out,
                    unsigned begin, unsigned end)
{
    const int ic = InCh ? InCh : inCh, oc = OutCh ? OutCh : outCh;
    float g[8][8];
    for (int c = 0; c < ic; ++c)
        for (int o = 0; o < oc; ++o)
            g[c][o] = gains.to[c][o];
    const PCMData* pcm = Decoded ? sound->pcm.get() : nullptr;
    const float* const samples = Decoded ? pcm->samples.data : nullptr;
    const uint64_t pcmFrames = Decoded ? pcm->frames : 0;
    const uint64_t pcmChannels = Decoded ? static_cast<uint64_t>(pcm->channels) : 0;
    const uint64_t step = w.step, length = w.length;
    const uint32_t first = w.first, last = w.last;
    const bool sounds = w.sounds;
    uint64_t at = w.at;
    int loopsLeft = w.loopsLeft;
    bool loops = w.loops;
    bool ended = w.ended;
    // 2^-32: the fraction of the 32.32 position, exact in double.
    const double kFraction = 1.0 / kFixedOne;
    for (unsigned i = begin; i < end; ++i)
    {
        if constexpr (Decoded)
        {
            // The frames before the next loop turn, end or last readable
            // pair of samples need none of the checks below.
            const unsigned run = CheckFreeFrames(at, step, length, pcmFrames, loops, last, end - i);
            if (sounds)
                for (unsigned k = 0; k < run; ++k, at += step)
                {
                    if constexpr (Ramp)
                        RampGains<InCh, OutCh>(g, gains, ic, oc, i + k);
                    const float frac = static_cast<float>(static_cast<double>(at & 0xFFFFFFFFu) * kFraction);
                    const float* from = samples + (at >> 32) * pcmChannels;
                    float* frame = out + size_t(i + k) * oc;
                    for (int c = 0; c < ic; ++c)
                    {
                        const float a = from[c];
                        const float s = frac == 0.0f ? a : a + (from[pcmChannels + static_cast<uint64_t>(c)] - a) * frac;
                        for (int o = 0; o < oc; ++o)
                            frame[o] += s * g[c][o];
                    }
                }
            else
                at += step * run;
            i += run;
            if (i >= end)
                break;
        }
        const uint64_t idx = at >> 32;
        if (idx >= length)
        {
            ended = true;
            break;
        }
        if (sounds)
        {
            const float frac = static_cast<float>(static_cast<double>(at & 0xFFFFFFFFu) * kFraction);
            uint64_t next = idx + 1;
            if (loops && idx >= last)
                next = first;
            float* frame = out + size_t(i) * oc;
            if constexpr (Ramp)
                RampGains<InCh, OutCh>(g, gains, ic, oc, i);
            for (int c = 0; c < ic; ++c)
            {
                float a, b = 0.0f;
                if constexpr (Decoded)
                {
                    a = idx < pcmFrames ? samples[idx * pcmChannels + static_cast<uint64_t>(c)] : 0.0f;
                    if (frac != 0.0f)
                        b = next < pcmFrames ? samples[next * pcmChannels + static_cast<uint64_t>(c)] : 0.0f;
                }
                else
                {
                    a = sound->FrameSample(idx, c);
                    if (frac != 0.0f)
                        b = sound->FrameSample(next, c);
                }
                const float s = frac == 0.0f ? a : a + (b - a) * frac;
                for (int o = 0; o < oc; ++o)
                    frame[o] += s * g[c][o];
            }
        }
        at += step;
        if (loops && (at >> 32) > last)
        {
            const uint64_t span = uint64_t(last - first + 1) << 32;
            while ((at >> 32) > last)
                at -= span;
            // After the last pass the voice plays on to the end.
            if (loopsLeft > 0 && --loopsLeft == 0)
                loops = false;
        }
        else if (!loops && (at >> 32) >= length)
        {
            ended = true;
            break;
        }
    }
    w.at = at;
    w.loopsLeft = loopsLeft;
    w.loops = loops;
    w.ended = ended;
}

// A decoded sound's samples are read directly (the same values FrameSample
// gives); a stream goes through its window.
template<bool Ramp>
void WalkVoice(VoiceWalk& w, SoundImpl* sound, const GainRamp& gains, int inCh, int outCh, float* out, unsigned begin,
               unsigned end)
{
    if (!sound->pcm)
        WalkVoiceBlock<0, 0, false, Ramp>(w, sound, gains, inCh, outCh, out, begin, end);
    else if (inCh == 1 && outCh == 2)
        WalkVoiceBlock<1, 2, true, Ramp>(w, sound, gains, inCh, outCh, out, begin, end);
    else if (inCh == 2 && outCh == 2)
        WalkVoiceBlock<2, 2, true, Ramp>(w, sound, gains, inCh, outCh, out, begin, end);
    else
        WalkVoiceBlock<0, 0, true, Ramp>(w, sound, gains, inCh, outCh, out, begin, end);
}
} // namespace

bool ChannelImpl::HeardLastBlock() const
{
    return gainsSet && renderedBlock != ~0ull && renderedBlock + 1 >= system->blockIndex;
}

bool ChannelImpl::UpdateHold()
{
    const bool hold = paused || system->GroupPaused(group);
    if (hold != held)
    {
        held = hold;
        if (hold)
        {
            // Only a voice heard up to the last block has a level to fall from.
            const bool heard = HeardLastBlock();
            pauseFadeLeft = heard ? system->tailFrames : 0;
        }
        else
        {
            // Resumed mid-fade, it rises again from where the fade took it;
            // resumed from silence, from silence (unless at its first frame).
            if (pauseFadeLeft == 0)
                fadeIn = gainsSet || position != 0;
            pauseFadeLeft = 0;
            rampFrames = system->tailFrames;
        }
    }
    return !held || pauseFadeLeft > 0;
}

namespace
{
// Sets g to the ramp's gains after `frame` (before its first frame: `from`).
void GainsAfter(const GainRamp& r, unsigned frame, unsigned stop, float (&g)[8][8])
{
    const float t = stop > r.origin ? RampAt(r, frame) : 0.0f;
    for (int c = 0; c < 8; ++c)
        for (int o = 0; o < 8; ++o)
            g[c][o] = r.from[c][o] + (r.to[c][o] - r.from[c][o]) * t;
}

// A fall from `level` to silence over `length` frames, starting at `origin`.
void FallRamp(GainRamp& r, const float (&level)[8][8], unsigned length, unsigned origin)
{
    std::memcpy(r.from, level, sizeof(r.from));
    for (auto& row : r.to)
        std::fill(std::begin(row), std::end(row), 0.0f);
    r.perFrame = 1.0f / float(length);
    r.origin = origin;
}

bool AnyGain(const float (&g)[8][8], int inCh, int outCh)
{
    for (int c = 0; c < inCh; ++c)
        for (int o = 0; o < outCh; ++o)
            if (g[c][o] != 0.0f)
                return true;
    return false;
}
} // namespace

bool ChannelImpl::Render(float* out, unsigned frames, int outCh, uint64_t tick0, bool audible)
{
    wroteBlock = false;
    if (!UpdateHold())
        return false;
    // Paused: the voice only plays out its fall to silence.
    const bool falling = held;
    unsigned begin = 0, end = frames;
    bool endsHere = false, pausesHere = false;
    if (delaySet[kDelayDSPClockStart] && delay[kDelayDSPClockStart] > tick0)
    {
        uint64_t wait = delay[kDelayDSPClockStart] - tick0;
        if (wait >= frames)
            return false;
        begin = static_cast<unsigned>(wait);
    }
    if (delaySet[kDelayDSPClockEnd] && delay[kDelayDSPClockEnd] < tick0 + frames)
    {
        uint64_t at = delay[kDelayDSPClockEnd] > tick0 ? delay[kDelayDSPClockEnd] - tick0 : 0;
        end = std::max<unsigned>(begin, static_cast<unsigned>(at));
        endsHere = true;
    }
    if (!falling && delaySet[kDelayDSPClockPause] && delay[kDelayDSPClockPause] < tick0 + end)
    {
        uint64_t at = delay[kDelayDSPClockPause] > tick0 ? delay[kDelayDSPClockPause] - tick0 : 0;
        end = std::max<unsigned>(begin, static_cast<unsigned>(at));
        pausesHere = true;
        endsHere = false;
    }
    // A pause due on the clock mid-block: the fall begins at its tick.
    auto pauseNow = [&](bool sounded) {
        paused = true;
        held = true;
        delaySet[kDelayDSPClockPause] = false;
        pauseFadeLeft = sounded ? system->tailFrames : 0;
    };

    if (playingDSP)
    {
        // The unit's block is already in `out` (its input); apply the voice.
        const float g = (mute || !audible) ? 0.0f : volume;
        const float from = gainsSet ? lastUnitGain : g;
        const unsigned ramp = rampFrames > 0 ? std::min(rampFrames, frames) : frames;
        auto glide = [&](unsigned i) {
            return from == g ? g : from + (g - from) * std::min(1.0f, float(i + 1 - (rampFrames > 0 ? begin : 0)) / float(ramp));
        };
        // Frames from fallAt on fall from fallFrom to silence over fallLength.
        unsigned fallAt = frames, fallLength = 0;
        float fallFrom = 0.0f;
        if (falling)
            fallAt = begin, fallFrom = from, fallLength = pauseFadeLeft;
        else if (pausesHere)
        {
            fallFrom = end > begin ? glide(end - 1) : from;
            pauseNow(fallFrom != 0.0f);
            fallAt = end, fallLength = pauseFadeLeft;
        }
        else if (endsHere)
        {
            // Ended on the clock: the unit falls from its tick over the rest
            // of the block (it runs on the mixer thread only, so no tail
            // can carry the fall on past the block).
            fallFrom = end > begin ? glide(end - 1) : begin == 0 && gainsSet ? lastUnitGain : 0.0f;
            fallAt = end, fallLength = fallFrom != 0.0f ? system->tailFrames : 0;
        }
        wroteBlock = true;
        for (unsigned i = 0; i < frames; ++i)
        {
            float gi = 0.0f;
            if (i >= fallAt)
            {
                const unsigned k = i - fallAt;
                gi = k < fallLength ? fallFrom * (1.0f - float(k + 1) / float(fallLength)) : 0.0f;
            }
            else if (i >= begin && i < end)
                gi = glide(i);
            // Outside its frames the unit's block is silenced, whatever it holds.
            for (int o = 0; o < outCh; ++o)
                out[i * outCh + o] = gi == 0.0f ? 0.0f : out[i * outCh + o] * gi;
        }
        for (int o = 0; o < 8; ++o)
            lastUnitFrame[o] = frames > 0 && o < outCh ? out[size_t(frames - 1) * outCh + o] : 0.0f;
        if (fallLength > 0)
        {
            const unsigned played = std::min(frames - fallAt, fallLength);
            lastUnitGain = fallFrom * (1.0f - float(played) / float(fallLength));
            pauseFadeLeft = held ? fallLength - played : 0;
        }
        else
            lastUnitGain = held ? 0.0f : g;
        if (from != 0.0f || g != 0.0f || fallFrom != 0.0f)
            renderedBlock = system->blockIndex;
        gainsSet = true;
        rampFrames = 0;
    }
    else if (sound)
    {
        const int inCh = std::clamp(sound->channels, 1, 8);
        GainRamp gains;
        ComputeGains(gains.to, inCh, outCh);
        // A virtual voice is silent at once; it comes back gliding from silence.
        if (!audible)
            for (auto& row : gains.to)
                std::fill(std::begin(row), std::end(row), 0.0f);
        unsigned stop = end;
        if (falling)
        {
            FallRamp(gains, lastGains, pauseFadeLeft, begin);
            stop = std::min(end, begin + pauseFadeLeft);
        }
        else
        {
            for (int c = 0; c < inCh; ++c)
                for (int o = 0; o < outCh; ++o)
                    gains.from[c][o] = fadeIn ? 0.0f : gainsSet && audible ? lastGains[c][o] : gains.to[c][o];
            const unsigned ramp = rampFrames > 0 ? std::min(rampFrames, frames) : frames;
            gains.perFrame = 1.0f / float(ramp);
            gains.origin = rampFrames > 0 ? begin : 0;
        }
        const double rate = std::max(0.0f, frequency) * system->GroupPitch(group) / system->sampleRate;
        // Walks the voice over [from, to) of the block; true when it ended there.
        auto walk = [&](const GainRamp& ramp, unsigned from, unsigned to, bool endsThere) {
            // A voice at no gain in any speaker, now and at the last block
            // (muted, at volume 0, or virtual), adds nothing to the block:
            // it only moves on.
            const bool sounds = AnyGain(ramp.from, inCh, outCh) || AnyGain(ramp.to, inCh, outCh);
            bool ramps = false;
            for (int c = 0; c < inCh; ++c)
                for (int o = 0; o < outCh; ++o)
                    ramps = ramps || ramp.to[c][o] != ramp.from[c][o];
            if (sounds)
            {
                wroteBlock = true;
                renderedBlock = system->blockIndex;
            }
            VoiceWalk w;
            w.at = position;
            w.step = static_cast<uint64_t>(rate * kFixedOne);
            w.length = sound->lengthFrames;
            w.loopsLeft = loopCount;
            w.first = loopStart;
            w.last = loopEnd;
            w.loops = Looping() && loopCount != 0 && loopEnd >= loopStart;
            w.sounds = sounds;
            w.ended = endsThere;
            if (ramps)
                WalkVoice<true>(w, sound, ramp, inCh, outCh, out, from, to);
            else
                WalkVoice<false>(w, sound, ramp, inCh, outCh, out, from, to);
            position = w.at;
            loopCount = w.loopsLeft;
            return w.ended;
        };
        const bool clockEnd = endsHere;
        // Whether the voice sounds up to its end: it played in this block
        // before the tick, or the tick is the block's first frame and it was
        // heard in the last one (a voice whose start comes after its end
        // never sounds).
        const bool heardLast = HeardLastBlock();
        const bool soundsToEnd = end > begin || (begin == 0 && heardLast);
        bool soundEnded = walk(gains, begin, stop, false);
        float reached[8][8];
        GainsAfter(gains, stop > 0 ? stop - 1 : 0, stop, reached);
        // From the tick at `end` the voice falls from the level it reached
        // over `length` frames, as far as the block holds; the frames played.
        auto fallFromTick = [&](unsigned length, bool& ended) {
            GainRamp fall;
            FallRamp(fall, reached, length, end);
            const unsigned fallStop = std::min(frames, end + length);
            ended = walk(fall, end, fallStop, false);
            GainsAfter(fall, fallStop - 1, fallStop, reached);
            return fallStop - end;
        };
        if (falling)
            pauseFadeLeft -= stop - begin;
        else if (pausesHere && !soundEnded)
        {
            pauseNow(AnyGain(reached, inCh, outCh));
            if (pauseFadeLeft > 0 && end < frames)
            {
                pauseFadeLeft -= fallFromTick(pauseFadeLeft, soundEnded);
            }
        }
        // Ended on the clock while it sounds: from its tick the voice falls
        // from the level it reached to silence (at the pace of a pause's
        // fall under way, else over a tail's frames). It has stopped at the
        // tick; what the block cannot hold of the fall its tail plays.
        endFallLeft = 0;
        if (clockEnd && soundsToEnd && !soundEnded && stop == end && end < frames && AnyGain(reached, inCh, outCh))
        {
            const unsigned length = falling ? pauseFadeLeft : system->tailFrames;
            if (length > 0)
            {
                bool ranOut = false;
                const unsigned played = fallFromTick(length, ranOut);
                endFallLeft = ranOut ? 0 : length - played;
                system->endTailsPending = system->endTailsPending || endFallLeft > 0;
            }
        }
        endsHere = clockEnd || soundEnded;
        // Held silent, the voice stands at the level its fall has reached.
        std::memcpy(lastGains, held || clockEnd ? reached : gains.to, sizeof(lastGains));
        gainsSet = true;
        fadeIn = false;
        rampFrames = 0;
    }
    else if (pausesHere)
        pauseNow(false);
    return endsHere;
}

void SystemImpl::EndChannel(ChannelImpl* ch)
{
    if (!ch->inUse)
        return;
    MakeTail(ch);
    if (ch->callback)
        ch->callback(ch, kChannelCallbackEnd, nullptr, nullptr);
    DetachChannel(ch);
    // Units the caller added stay the caller's: unhook them from the voice.
    DSPImpl* d = ch->top;
    while (d && d != ch->unit)
    {
        DSPImpl* below = d->inputs.empty() ? nullptr : d->inputs.front()->input;
        while (!d->inputs.empty())
            Disconnect(d->inputs.back());
        while (!d->outputs.empty())
            Disconnect(d->outputs.back());
        d->channel = nullptr;
        d = below;
    }
    while (!ch->unit->inputs.empty())
        Disconnect(ch->unit->inputs.back());
    DSPImpl* unit = ch->unit;
    const int index = ch->index;
    *ch = ChannelImpl();
    ch->system = this;
    ch->index = index;
    ch->unit = unit;
    ch->top = unit;
    unit->channel = ch;
}

Result SystemImpl::PlayOn(int channelIndex, SoundImpl* sound, DSPImpl* dsp, bool paused, Channel** out)
{
    if (!initialized)
        return kErrUninitialized;
    if (sound && sound->openState == kOpenStateLoading)
        return kErrNotReady;
    if (deferredPlays > 0)
    {
        --deferredPlays;
        return kErrNotReady;
    }
    if (sound && sound->openState == kOpenStateError)
        return sound->openResult;
    if (sound && !sound->pcm && !sound->isStream)
        return kErrFormat;
    const int priority = sound ? sound->defaultPriority : 128;

    ChannelImpl* ch = nullptr;
    if (channelIndex >= 0)
    {
        if (channelIndex >= static_cast<int>(channelPool.size()))
            return kErrInvalidParam;
        ch = channelPool[channelIndex].get();
        EndChannel(ch);
    }
    else
    {
        // A stream feeds one voice: a second play takes it over.
        if (sound && sound->isStream)
            for (auto& c : channelPool)
                if (c->inUse && c->sound == sound)
                    EndChannel(c.get());
        for (auto& c : channelPool)
            if (!c->inUse)
            {
                ch = c.get();
                break;
            }
        if (!ch)
        {
            // Steal the least important voice, if the new one matters as much.
            ChannelImpl* victim = nullptr;
            for (auto& c : channelPool)
                if (!victim || c->priority > victim->priority ||
                    (c->priority == victim->priority && c->audibility < victim->audibility))
                    victim = c.get();
            if (!victim || victim->priority < priority)
                return kErrChannelAlloc;
            EndChannel(victim);
            ch = victim;
        }
    }
    ch->inUse = true;
    ch->ended = false;
    ch->sound = sound;
    ch->playingDSP = dsp;
    ch->paused = paused;
    ch->dspQueueFrames = 0;
    ch->dspQueuePhase = 0.0;
    if (sound)
    {
        ch->mode = sound->mode;
        ch->loopStart = sound->loopStart;
        ch->loopEnd = sound->loopEnd;
        ch->loopCount = sound->loopCount;
        ch->frequency = sound->defaultFrequency;
        ch->volume = sound->defaultVolume;
        ch->pan = sound->defaultPan;
        ch->priority = sound->defaultPriority;
        if (sound->isStream)
            sound->windowFrames = 0;
    }
    else
    {
        ch->mode = kMode2D;
        ch->frequency = static_cast<float>(sampleRate);
    }
    if (dsp)
    {
        while (!dsp->outputs.empty())
            Disconnect(dsp->outputs.back());
        Connect(dsp, ch->unit);
    }
    ch->reverb = ChannelReverbRecord();
    ch->isVirtual = false;
    AttachChannel(ch, master);
    if (out)
        *out = ch;
    return kOK;
}
} // namespace detail

using namespace detail;

namespace
{
ChannelImpl* Live(Channel* c)
{
    ChannelImpl* ch = Impl(c);
    return ch->inUse ? ch : nullptr;
}

// A unit played on a channel has no length of its own: the position goes to
// the unit, which answers for it.
Result SetPlayingDSPPosition(ChannelImpl& ch, unsigned position, unsigned timeUnit)
{
    unsigned samples;
    switch (timeUnit)
    {
    case kTimeUnitPCM: samples = position; break;
    case kTimeUnitMS: samples = static_cast<unsigned>(double(position) * ch.system->sampleRate / 1000.0); break;
    default: return kErrInvalidParam;
    }
    DSPImpl& dsp = *ch.playingDSP;
    if (dsp.kind != kDSPKindCustom || !dsp.description.setPosition)
        return kOK;
    return dsp.description.setPosition(&dsp.state, samples);
}
} // namespace

#define KIT_CHANNEL()                                                   \
    ChannelImpl* ch = Live(this);                                        \
    if (!ch)                                                             \
        return kErrInvalidHandle;                                        \
    std::lock_guard<std::recursive_mutex> guard(ch->system->lock)

Result Channel::GetSystemObject(System** system)
{
    if (!system)
        return kErrInvalidParam;
    *system = Impl(this)->system;
    return kOK;
}

Result Channel::Stop()
{
    KIT_CHANNEL();
    ch->system->EndChannel(ch);
    return kOK;
}

Result Channel::SetPaused(bool paused)
{
    KIT_CHANNEL();
    ch->paused = paused;
    return kOK;
}

Result Channel::GetPaused(bool* paused)
{
    KIT_CHANNEL();
    if (!paused)
        return kErrInvalidParam;
    *paused = ch->paused;
    return kOK;
}

Result Channel::SetVolume(float volume)
{
    KIT_CHANNEL();
    if (!std::isfinite(volume))
        return kErrInvalidFloat;
    ch->volume = std::clamp(volume, 0.0f, 1.0f);
    return kOK;
}

Result Channel::GetVolume(float* volume)
{
    KIT_CHANNEL();
    if (!volume)
        return kErrInvalidParam;
    *volume = ch->volume;
    return kOK;
}

Result Channel::SetFrequency(float frequency)
{
    KIT_CHANNEL();
    if (!std::isfinite(frequency))
        return kErrInvalidFloat;
    ch->frequency = std::clamp(frequency, 0.0f, 8.0f * ch->system->sampleRate);
    return kOK;
}

Result Channel::GetFrequency(float* frequency)
{
    KIT_CHANNEL();
    if (!frequency)
        return kErrInvalidParam;
    *frequency = ch->frequency;
    return kOK;
}

Result Channel::SetPan(float pan)
{
    KIT_CHANNEL();
    if (!std::isfinite(pan))
        return kErrInvalidFloat;
    ch->pan = std::clamp(pan, -1.0f, 1.0f);
    return kOK;
}

Result Channel::GetPan(float* pan)
{
    KIT_CHANNEL();
    if (!pan)
        return kErrInvalidParam;
    *pan = ch->pan;
    return kOK;
}

Result Channel::SetMute(bool mute)
{
    KIT_CHANNEL();
    ch->mute = mute;
    return kOK;
}

Result Channel::GetMute(bool* mute)
{
    KIT_CHANNEL();
    if (!mute)
        return kErrInvalidParam;
    *mute = ch->mute;
    return kOK;
}

Result Channel::SetPriority(int priority)
{
    KIT_CHANNEL();
    if (priority < 0 || priority > 256)
        return kErrInvalidParam;
    ch->priority = priority;
    return kOK;
}

Result Channel::SetReverbProperties(const ChannelReverbRecord* properties)
{
    KIT_CHANNEL();
    if (!properties)
        return kErrInvalidParam;
    ch->reverb = *properties;
    return kOK;
}

Result Channel::GetReverbProperties(ChannelReverbRecord* properties)
{
    KIT_CHANNEL();
    if (!properties)
        return kErrInvalidParam;
    *properties = ch->reverb;
    return kOK;
}

Result Channel::GetPriority(int* priority)
{
    KIT_CHANNEL();
    if (!priority)
        return kErrInvalidParam;
    *priority = ch->priority;
    return kOK;
}

Result Channel::SetDelay(int delayType, unsigned hi, unsigned lo)
{
    KIT_CHANNEL();
    if (delayType < kDelayDSPClockStart || delayType >= kDelayTypeCount)
        return kErrInvalidParam;
    uint64_t tick = (uint64_t(hi) << 32) | lo;
    ch->delay[delayType] = tick;
    ch->delaySet[delayType] = tick != 0;
    return kOK;
}

Result Channel::GetDelay(int delayType, unsigned* hi, unsigned* lo)
{
    KIT_CHANNEL();
    if (delayType < kDelayDSPClockStart || delayType >= kDelayTypeCount)
        return kErrInvalidParam;
    if (hi) *hi = static_cast<unsigned>(ch->delay[delayType] >> 32);
    if (lo) *lo = static_cast<unsigned>(ch->delay[delayType]);
    return kOK;
}

Result Channel::SetPosition(unsigned position, unsigned timeUnit)
{
    KIT_CHANNEL();
    if (!ch->sound && ch->playingDSP)
        return SetPlayingDSPPosition(*ch, position, timeUnit);
    if (!ch->sound)
        return kErrInvalidHandle;
    uint64_t frame;
    switch (timeUnit)
    {
    case kTimeUnitPCM: frame = position; break;
    case kTimeUnitMS: frame = static_cast<uint64_t>(double(position) * ch->sound->defaultFrequency / 1000.0); break;
    case kTimeUnitPCMBytes:
    {
        unsigned frameBytes = std::max(1, ch->sound->channels * (ch->sound->bits / 8));
        frame = position / frameBytes;
        break;
    }
    default: return kErrInvalidParam;
    }
    if (frame >= ch->sound->lengthFrames)
        return kErrInvalidPosition;
    if (ch->position == frame << 32)
        return kOK;
    if (ch->gainsSet)
        ch->system->MakeSeekTail(ch);
    ch->position = frame << 32;
    ch->fadeIn = ch->gainsSet || frame != 0;
    return kOK;
}

Result Channel::GetPosition(unsigned* position, unsigned timeUnit)
{
    KIT_CHANNEL();
    if (!position)
        return kErrInvalidParam;
    uint64_t frame = ch->position >> 32;
    switch (timeUnit)
    {
    case kTimeUnitPCM: *position = static_cast<unsigned>(frame); return kOK;
    case kTimeUnitMS:
    {
        float rate = ch->sound ? ch->sound->defaultFrequency : ch->system->sampleRate;
        *position = static_cast<unsigned>(double(frame) * 1000.0 / rate);
        return kOK;
    }
    case kTimeUnitPCMBytes:
        *position = static_cast<unsigned>(frame * (ch->sound ? ch->sound->channels * (ch->sound->bits / 8) : 0));
        return kOK;
    default: return kErrInvalidParam;
    }
}

Result Channel::SetMode(unsigned mode)
{
    KIT_CHANNEL();
    const unsigned loopBits = kModeLoopOff | kModeLoopNormal | kModeLoopBidi;
    if (mode & loopBits)
        ch->mode = (ch->mode & ~loopBits) | (mode & loopBits);
    if (mode & (kMode2D | kMode3D))
        ch->mode = (ch->mode & ~(kMode2D | kMode3D)) | (mode & (kMode2D | kMode3D));
    const unsigned relBits = kMode3DHeadRelative | kMode3DWorldRelative;
    if (mode & relBits)
        ch->mode = (ch->mode & ~relBits) | (mode & relBits);
    const unsigned rolloffBits = kMode3DLogRolloff | kMode3DLinearRolloff | kMode3DCustomRolloff;
    if (mode & rolloffBits)
        ch->mode = (ch->mode & ~rolloffBits) | (mode & rolloffBits);
    return kOK;
}

Result Channel::GetMode(unsigned* mode)
{
    KIT_CHANNEL();
    if (!mode)
        return kErrInvalidParam;
    *mode = ch->mode;
    return kOK;
}

Result Channel::SetLoopCount(int count)
{
    KIT_CHANNEL();
    ch->loopCount = count < -1 ? -1 : count;
    return kOK;
}

Result Channel::SetLoopPoints(unsigned loopStart, unsigned loopStartType, unsigned loopEnd, unsigned loopEndType)
{
    KIT_CHANNEL();
    if (loopStartType != kTimeUnitPCM || loopEndType != kTimeUnitPCM || loopStart > loopEnd)
        return kErrInvalidParam;
    ch->loopStart = loopStart;
    ch->loopEnd = loopEnd;
    return kOK;
}

Result Channel::SetChannelGroup(ChannelGroup* group)
{
    KIT_CHANNEL();
    ch->system->AttachChannel(ch, group ? Impl(group) : ch->system->master);
    return kOK;
}

Result Channel::GetChannelGroup(ChannelGroup** group)
{
    KIT_CHANNEL();
    if (!group)
        return kErrInvalidParam;
    *group = ch->group;
    return kOK;
}

Result Channel::SetCallback(ChannelCallback callback)
{
    KIT_CHANNEL();
    ch->callback = callback;
    return kOK;
}

Result Channel::SetUserData(void* userData)
{
    KIT_CHANNEL();
    ch->userData = userData;
    return kOK;
}

Result Channel::GetUserData(void** userData)
{
    KIT_CHANNEL();
    if (!userData)
        return kErrInvalidParam;
    *userData = ch->userData;
    return kOK;
}

Result Channel::Set3DAttributes(const Vector* pos, const Vector* vel)
{
    KIT_CHANNEL();
    if (pos)
    {
        if (!std::isfinite(pos->x) || !std::isfinite(pos->y) || !std::isfinite(pos->z))
            return kErrInvalidFloat;
        ch->pos3D = *pos;
    }
    if (vel)
    {
        if (!std::isfinite(vel->x) || !std::isfinite(vel->y) || !std::isfinite(vel->z))
            return kErrInvalidFloat;
        ch->vel3D = *vel;
    }
    return kOK;
}

Result Channel::Get3DAttributes(Vector* pos, Vector* vel)
{
    KIT_CHANNEL();
    if (pos) *pos = ch->pos3D;
    if (vel) *vel = ch->vel3D;
    return kOK;
}

Result Channel::Set3DMinMaxDistance(float minDistance, float maxDistance)
{
    KIT_CHANNEL();
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0.0f || maxDistance < minDistance)
        return kErrInvalidParam;
    ch->minDistance = minDistance;
    ch->maxDistance = maxDistance;
    return kOK;
}

Result Channel::Get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    KIT_CHANNEL();
    if (minDistance) *minDistance = ch->minDistance;
    if (maxDistance) *maxDistance = ch->maxDistance;
    return kOK;
}

Result Channel::Set3DPanLevel(float level)
{
    KIT_CHANNEL();
    if (!std::isfinite(level))
        return kErrInvalidFloat;
    ch->panLevel = std::clamp(level, 0.0f, 1.0f);
    return kOK;
}

Result Channel::Get3DPanLevel(float* level)
{
    KIT_CHANNEL();
    if (!level)
        return kErrInvalidParam;
    *level = ch->panLevel;
    return kOK;
}

Result Channel::Set3DSpread(float angle)
{
    KIT_CHANNEL();
    if (!std::isfinite(angle))
        return kErrInvalidFloat;
    ch->spread = std::clamp(angle, 0.0f, 360.0f);
    return kOK;
}

Result Channel::Get3DSpread(float* angle)
{
    KIT_CHANNEL();
    if (!angle)
        return kErrInvalidParam;
    *angle = ch->spread;
    return kOK;
}

Result Channel::Set3DConeOrientation(const Vector* orientation)
{
    KIT_CHANNEL();
    if (!orientation)
        return kErrInvalidParam;
    ch->cone = *orientation;
    return kOK;
}

Result Channel::Get3DConeOrientation(Vector* orientation)
{
    KIT_CHANNEL();
    if (!orientation)
        return kErrInvalidParam;
    *orientation = ch->cone;
    return kOK;
}

Result Channel::IsPlaying(bool* playing)
{
    if (!playing)
        return kErrInvalidParam;
    ChannelImpl* ch = Live(this);
    *playing = ch && !ch->ended;
    return ch ? kOK : kErrInvalidHandle;
}

Result Channel::IsVirtual(bool* isVirtual)
{
    KIT_CHANNEL();
    if (!isVirtual)
        return kErrInvalidParam;
    *isVirtual = ch->isVirtual;
    return kOK;
}

Result Channel::GetAudibility(float* audibility)
{
    KIT_CHANNEL();
    if (!audibility)
        return kErrInvalidParam;
    *audibility = ch->audibility * ch->system->GroupAudibility(ch->group);
    return kOK;
}

Result Channel::GetCurrentSound(Sound** sound)
{
    KIT_CHANNEL();
    if (!sound)
        return kErrInvalidParam;
    *sound = ch->sound;
    return kOK;
}

Result Channel::GetIndex(int* index)
{
    KIT_CHANNEL();
    if (!index)
        return kErrInvalidParam;
    *index = ch->index;
    return kOK;
}

// Units added to a channel process its voice in the order they were added.
Result Channel::AddDSP(DSP* dsp, DSPLink** connection)
{
    KIT_CHANNEL();
    DSPImpl* d = dsp ? Impl(dsp) : nullptr;
    if (!d || (d->kind != kDSPKindCustom && d->kind != kDSPKindLowPass) || !d->inputs.empty() || !d->outputs.empty())
        return kErrInvalidParam;
    SystemImpl* s = ch->system;
    ChannelGroupImpl* group = ch->group;
    s->DetachChannel(ch);
    ConnectionImpl* in = s->Connect(ch->top, d);
    d->channel = ch;
    ch->top = d;
    if (group)
        s->AttachChannel(ch, group);
    if (connection)
        *connection = in;
    return kOK;
}
} // namespace AudioKit
