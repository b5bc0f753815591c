// Voice tails: the few milliseconds a stopped or stolen voice would have
// played next, faded to zero and mixed into its group after it has gone.
// The channel itself is free at once and reports the voice as stopped.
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
// The units added to a voice, from the voice up, when the tail can run
// them here: a script's unit runs on the mixer thread only, and an
// inactive one silences the voice anyway.
bool TailChain(const ChannelImpl* ch, DSPImpl* (&chain)[16], int& count)
{
    count = 0;
    for (DSPImpl* d = ch->top; d && d != ch->unit; d = d->inputs.empty() ? nullptr : d->inputs.front()->input)
    {
        if (!d->active || count == 16 || (d->kind != kDSPKindLowPass && !d->bypass))
            return false;
        chain[count++] = d;
    }
    std::reverse(chain, chain + count);
    return true;
}

// The voice's low-pass units shape its tail as they would have shaped the
// voice; their own state is left where the voice left it. False when the
// tail is silent.
bool ShapeTail(DSPImpl* const (&chain)[16], int count, float* buffer, unsigned frames, int channels, int rate)
{
    for (int i = 0; i < count; ++i)
        if (!chain[i]->bypass)
        {
            float state[8][4];
            std::memcpy(state, chain[i]->lowPassState, sizeof(state));
            RunLowPass(chain[i], buffer, frames, channels, rate);
            std::memcpy(chain[i]->lowPassState, state, sizeof(state));
        }
    for (size_t i = 0; i < size_t(frames) * channels; ++i)
        if (std::fabs(buffer[i]) > 1e-9f)
            return true;
    return false;
}

// Scales the first `length` frames of samples by a line from 1 down to 0.
void FadeOut(float* samples, unsigned length, int channels)
{
    for (unsigned k = 0; k < length; ++k)
    {
        const float g = 1.0f - float(k + 1) / float(length);
        float* frame = samples + size_t(k) * channels;
        for (int c = 0; c < channels; ++c)
            frame[c] *= g;
    }
}
} // namespace

void SystemImpl::AllocateTails()
{
    tails.clear();
    tailFrames = static_cast<unsigned>(std::lround(kTailSeconds * sampleRate));
    const size_t n = size_t(tailFrames) * OutputChannels();
    tails.resize(2 * kMaxTails);
    bool ok = tailScratch.Resize(n, kMemoryDSPBuffer);
    for (VoiceTail& t : tails)
        ok = ok && t.samples.Resize(n, kMemoryDSPBuffer);
    if (!ok)
    {
        tails.clear();
        tailFrames = 0;
    }
}

bool SystemImpl::TailsPending() const
{
    for (const VoiceTail& t : tails)
        if (t.into)
            return true;
    return false;
}

VoiceTail* SystemImpl::TakeTailSlot(DSPImpl* into)
{
    const int channels = OutputChannels();
    size_t live = 0;
    VoiceTail* oldestLive = nullptr;
    VoiceTail* oldestDropping = nullptr;
    for (VoiceTail& t : tails)
    {
        if (!t.into)
            continue;
        // Another voice of the same group stopped before the next block: one
        // tail carries both.
        if (t.into == into && t.at == 0 && !t.dropping)
            return &t;
        if (t.dropping)
        {
            if (!oldestDropping || t.serial < oldestDropping->serial)
                oldestDropping = &t;
            continue;
        }
        ++live;
        if (!oldestLive || t.serial < oldestLive->serial)
            oldestLive = &t;
    }
    if (live >= kMaxTails && oldestLive)
    {
        const unsigned length = std::min(oldestLive->frames, kDropFrames);
        FadeOut(oldestLive->samples.data + size_t(oldestLive->at) * channels, length, channels);
        oldestLive->frames = length;
        oldestLive->dropping = true;
    }
    for (VoiceTail& t : tails)
        if (!t.into)
            return &t;
    // Every slot busy: the oldest of the dropped tails, already falling, goes.
    return oldestDropping;
}

void SystemImpl::MakeTail(ChannelImpl* ch)
{
    if (ch->playingDSP)
    {
        MakeUnitTail(ch);
        return;
    }
    // Only a voice heard in the last block has a sound to continue: one
    // under a suspended (inactive) unit was not pulled at all.
    if (tailFrames == 0 || !ch->sound || ch->playingDSP || ch->ended || !ch->gainsSet || !ch->group ||
        ch->renderedBlock != blockIndex)
        return;
    // A virtual voice is silent already, and so is a paused one whose fall
    // to silence is over; one waiting for its start has not begun.
    const bool hold = ch->paused || GroupPaused(ch->group);
    if (ch->isVirtual || (hold && ch->held && ch->pauseFadeLeft == 0))
        return;
    const uint64_t now = dspClock.load(std::memory_order_relaxed);
    if (ch->delaySet[kDelayDSPClockStart] && ch->delay[kDelayDSPClockStart] > now)
        return;
    DSPImpl* chain[16];
    int count = 0;
    if (!TailChain(ch, chain, count))
        return;

    const int channels = OutputChannels();
    float* buffer = tailScratch.data;
    std::memset(buffer, 0, size_t(tailFrames) * channels * sizeof(float));
    ch->Render(buffer, tailFrames, channels, now, true);
    ch->endFallLeft = 0; // a clock end within the tail falls inside it
    if (!ch->wroteBlock || !ShapeTail(chain, count, buffer, tailFrames, channels, sampleRate))
        return;
    FadeOut(buffer, tailFrames, channels);
    AddTail(ch->group->sum, buffer);
}

// A played unit runs on the mixer thread only, so what its voice would
// have given next cannot be rendered here: its tail falls from the last
// frame it gave to silence, where a cut would step by that frame.
void SystemImpl::MakeUnitTail(ChannelImpl* ch)
{
    if (tailFrames == 0 || ch->ended || ch->isVirtual || !ch->gainsSet || !ch->group || ch->renderedBlock != blockIndex)
        return;
    const int channels = OutputChannels();
    bool sounding = false;
    for (int c = 0; c < channels && c < 8; ++c)
        sounding = sounding || ch->lastUnitFrame[c] != 0.0f;
    DSPImpl* chain[16];
    int count = 0;
    if (!sounding || !TailChain(ch, chain, count))
        return;
    float* buffer = tailScratch.data;
    for (unsigned k = 0; k < tailFrames; ++k)
    {
        const float g = 1.0f - float(k + 1) / float(tailFrames);
        for (int c = 0; c < channels; ++c)
            buffer[size_t(k) * channels + c] = c < 8 ? ch->lastUnitFrame[c] * g : 0.0f;
    }
    if (ShapeTail(chain, count, buffer, tailFrames, channels, sampleRate))
        AddTail(ch->group->sum, buffer);
}

void SystemImpl::AddTail(DSPImpl* into, const float* buffer)
{
    const size_t n = size_t(tailFrames) * OutputChannels();
    VoiceTail* tail = TakeTailSlot(into);
    if (!tail)
        return;
    if (tail->into == into)
        for (size_t i = 0; i < n; ++i)
            tail->samples.data[i] += buffer[i];
    else
    {
        std::memcpy(tail->samples.data, buffer, n * sizeof(float));
        tail->into = into;
        tail->frames = tailFrames;
        tail->at = 0;
        tail->dropping = false;
    }
    tail->serial = ++tailSerial;
}

void SystemImpl::MakeEndTails()
{
    endTailsPending = false;
    for (auto& c : channelPool)
        if (c->endFallLeft > 0)
            MakeEndTail(c.get());
}

void SystemImpl::MakeEndTail(ChannelImpl* ch)
{
    const unsigned left = ch->endFallLeft;
    ch->endFallLeft = 0;
    if (left > tailFrames || !ch->sound || ch->playingDSP || !ch->group)
        return;
    DSPImpl* chain[16];
    int count = 0;
    if (!TailChain(ch, chain, count))
        return;
    // The voice plays the rest of its fall as a paused voice plays its own,
    // and is left as it ended.
    const uint64_t position = ch->position;
    const int loopCount = ch->loopCount;
    const bool paused = ch->paused, held = ch->held;
    bool delaySet[kDelayTypeCount];
    std::memcpy(delaySet, ch->delaySet, sizeof(delaySet));
    float gains[8][8];
    std::memcpy(gains, ch->lastGains, sizeof(gains));
    ch->paused = ch->held = true;
    ch->pauseFadeLeft = left;
    std::fill(std::begin(ch->delaySet), std::end(ch->delaySet), false);

    const int channels = OutputChannels();
    float* buffer = tailScratch.data;
    std::memset(buffer, 0, size_t(tailFrames) * channels * sizeof(float));
    ch->Render(buffer, left, channels, dspClock.load(std::memory_order_relaxed) + bufferLength, true);
    const bool wrote = ch->wroteBlock;

    ch->position = position;
    ch->loopCount = loopCount;
    ch->paused = paused;
    ch->held = held;
    ch->pauseFadeLeft = 0;
    std::memcpy(ch->delaySet, delaySet, sizeof(delaySet));
    std::memcpy(ch->lastGains, gains, sizeof(gains));
    if (wrote && ShapeTail(chain, count, buffer, left, channels, sampleRate))
        AddTail(ch->group->sum, buffer);
}

void SystemImpl::MakeSeekTail(ChannelImpl* ch)
{
    // Rendering the tail walks the voice on; it goes back to where it was.
    const uint64_t position = ch->position;
    const int loopCount = ch->loopCount;
    const bool paused = ch->paused;
    const bool pauseSet = ch->delaySet[kDelayDSPClockPause];
    float gains[8][8];
    std::memcpy(gains, ch->lastGains, sizeof(gains));
    const bool fadeIn = ch->fadeIn;
    const unsigned rampFrames = ch->rampFrames;
    // A pause's fall, if the voice was in one, plays out in the tail: the
    // voice stays held where it is.
    MakeTail(ch);
    ch->position = position;
    ch->loopCount = loopCount;
    ch->paused = paused;
    ch->delaySet[kDelayDSPClockPause] = pauseSet;
    std::memcpy(ch->lastGains, gains, sizeof(gains));
    ch->fadeIn = fadeIn;
    ch->rampFrames = rampFrames;
}

void SystemImpl::MixTails(DSPImpl* sum, unsigned frames, int channels)
{
    for (VoiceTail& t : tails)
    {
        if (t.into != sum)
            continue;
        const unsigned count = std::min(frames, t.frames);
        const float* from = t.samples.data + size_t(t.at) * channels;
        float* out = sum->buffer.data;
        for (size_t i = 0; i < size_t(count) * channels; ++i)
            out[i] += from[i];
        sum->zeroSamples = 0;
        t.at += count;
        t.frames -= count;
        if (t.frames == 0)
            t.into = nullptr;
    }
}

namespace
{
// The group whose chain (from its summing unit up to its fader) holds the
// unit, or null.
ChannelGroupImpl* GroupOfChainUnit(const DSPImpl* unit)
{
    for (int steps = 0; unit && steps < 64; ++steps)
    {
        if (unit->kind == kDSPKindGroupFader)
            return unit->group;
        unit = unit->outputs.empty() ? nullptr : unit->outputs.front()->output;
    }
    return nullptr;
}

bool IsWithin(const ChannelGroupImpl* group, const ChannelGroupImpl* ancestor)
{
    for (int steps = 0; group && steps < 64; ++steps, group = group->parent)
        if (group == ancestor)
            return true;
    return false;
}

// The unit's gain over its last block: the level of what it wrote beside
// the level of what it read (its input is kept in its scratch block).
// Unknown (-1) when it did not run then or read silence.
float LastBlockGain(const DSPImpl* unit, uint64_t blockIndex, size_t samples)
{
    if (unit->kind != kDSPKindCustom || !unit->description.read || unit->bypass || !unit->active ||
        unit->processedBlock != blockIndex || unit->buffer.count < samples || unit->scratch.count < samples)
        return -1.0f;
    double in = 0.0, out = 0.0;
    for (size_t i = 0; i < samples; ++i)
    {
        in += double(unit->scratch.data[i]) * unit->scratch.data[i];
        out += double(unit->buffer.data[i]) * unit->buffer.data[i];
    }
    if (!(in > 1e-12) || !std::isfinite(out))
        return -1.0f;
    return float(std::sqrt(out / in));
}
} // namespace

void SystemImpl::KeepUnitLevelOnTails(const DSPImpl* unit)
{
    ChannelGroupImpl* group = GroupOfChainUnit(unit);
    if (!group || !TailsPending())
        return;
    const int channels = OutputChannels();
    const float gain = LastBlockGain(unit, blockIndex, size_t(bufferLength) * channels);
    if (gain < 0.0f || gain == 1.0f)
        return;
    for (VoiceTail& t : tails)
    {
        if (!t.into || !IsWithin(t.into->group, group))
            continue;
        for (size_t i = size_t(t.at) * channels; i < size_t(t.at + t.frames) * channels; ++i)
            t.samples.data[i] *= gain;
    }
}

void SystemImpl::RetargetTails(DSPImpl* from, DSPImpl* to, float gain)
{
    const int channels = OutputChannels();
    for (VoiceTail& t : tails)
    {
        if (t.into != from)
            continue;
        t.into = t.frames > 0 && to ? to : nullptr;
        if (t.into && gain != 1.0f)
            for (size_t i = size_t(t.at) * channels; i < size_t(t.at + t.frames) * channels; ++i)
                t.samples.data[i] *= gain;
    }
}
} // namespace detail
} // namespace AudioKit
