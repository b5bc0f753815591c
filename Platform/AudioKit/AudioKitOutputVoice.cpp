// Output voices: timed blocks of samples mixed into the output stage at the
// media time the voice stands at, resampled to the output rate.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <cmath>

namespace AudioKit
{
namespace detail
{
namespace
{
// 0 at x = 0 to 1 at x = 1, flat at both ends: a gain moved along it has
// no corner where it starts or stops moving.
inline float RaisedCosine(float x) { return 0.5f - 0.5f * std::cos(float(M_PI) * x); }
} // namespace

bool OutputVoiceImpl::Mix(float* out, unsigned frames, int outChannels, int outRate)
{
    std::lock_guard<std::mutex> guard(lock);
    const float target = mute ? 0.0f : volume;
    if (!levelSet || (!sounding && fadeLeft == 0 && tailLeft == 0))
    {
        // Nothing is heard: the new gain holds at once.
        level = levelFrom = levelTarget = target;
        levelLeft = 0;
        levelSet = true;
    }
    else if (target != levelTarget)
    {
        levelFrom = level;
        levelTarget = target;
        levelLeft = kSeekFrames;
    }
    // The falls below take the gain the block starts at.
    const float gain = level;
    // The wave a seek left plays out whether or not the voice goes on.
    const bool faded = MixSeekFade(out, frames, outChannels, outRate, gain);
    if (paused && outRate > 0 && sounding)
        return MixPauseFall(out, frames, outChannels, outRate, gain) || faded;
    if (paused || outRate <= 0)
    {
        // Held silent: it rises again when it goes on.
        sounding = false;
        tailLeft = 0;
        pauseFall = 0;
        return faded;
    }
    if (pauseFall > 0)
    {
        // Resumed mid-fall: it rises again from the level the fall had reached.
        rampLength = kRampFrames;
        curvedRise = false;
        rampIn = kRampFrames - std::min(pauseFall, kRampFrames);
        pauseFall = 0;
    }
    const double step = speed / outRate;
    const int ramped = std::min(outChannels, kRampChannels);
    bool wrote = false;
    for (unsigned i = 0; i < frames; ++i)
    {
        float g = NextLevel();
        if (released && sounding)
        {
            if (releaseLeft == 0)
            {
                // Faded out: what is left in the queue is never heard.
                count = 0;
                sounding = false;
                tailLeft = 0;
                break;
            }
            g *= float(releaseLeft--) / float(kReleaseFrames + 1);
        }
        if (!MixFrame(out + size_t(i) * outChannels, outChannels, time + double(i) * step, g))
        {
            // Nothing this frame: the last frame fades out instead of stopping.
            if (sounding)
            {
                sounding = false;
                tailLeft = kRampFrames;
            }
            if (tailLeft == 0)
                continue;
            const float f = float(tailLeft) / float(kRampFrames + 1);
            for (int c = 0; c < ramped; ++c)
                out[size_t(i) * outChannels + c] += last[c] * f;
            --tailLeft;
        }
        wrote = true;
    }
    time += double(frames) * step;
    while (count > 0 && At(0).end <= time)
        PopHead();
    return wrote || faded;
}

float OutputVoiceImpl::NextLevel()
{
    if (levelLeft > 0)
    {
        const float x = float(kSeekFrames - --levelLeft) / float(kSeekFrames);
        level = levelFrom + (levelTarget - levelFrom) * RaisedCosine(x);
    }
    else
        level = levelTarget;
    return level;
}

void OutputVoiceImpl::BeginSeekFade()
{
    while (count > 0 && At(0).end <= time)
        PopHead();
    if (count == 0 || fadeLeft > 0 || At(0).time - time > 0.5 / At(0).rate)
        return; // nothing sounds at its time, or the last seek's fall still plays
    const Block& first = At(0);
    const double moving = speed > 0.0 ? speed : lastSpeed;
    const int outRate = system && system->sampleRate > 0 ? system->sampleRate : 8000;
    // The frames of the wave the fall reads, and one more to interpolate.
    const size_t want = size_t(std::ceil(double(kSeekFrames + 2) * moving * first.rate / outRate)) + 2;
    const size_t start = std::min(size_t(std::max(0.0, (time - first.time) * first.rate)), size_t(first.frames - 1));
    fadeRate = first.rate;
    fadeChannels = first.channels;
    fadeStart = first.time + double(start) / first.rate;
    fadeSamples.clear();
    fadeSamples.reserve(want * size_t(fadeChannels));
    size_t have = 0;
    for (size_t k = 0; k < count && have < want; ++k)
    {
        const Block& b = At(k);
        if (k > 0 && (b.rate != fadeRate || b.channels != fadeChannels || std::fabs(b.time - At(k - 1).end) * b.rate >= 0.5))
            break; // the wave does not go on without a gap
        const size_t from = k == 0 ? start : 0;
        const size_t n = std::min(size_t(b.frames) - from, want - have);
        fadeSamples.insert(fadeSamples.end(), b.samples.begin() + std::ptrdiff_t(from * b.channels),
                           b.samples.begin() + std::ptrdiff_t((from + n) * b.channels));
        have += n;
    }
    fadeFrames = unsigned(have);
    fadeTime = time;
    fadeSpeed = moving;
    // A pause's fall under way goes on from the level it had reached.
    double fallen = 1.0;
    if (paused && pauseFall > 0)
        fallen = double(pauseFall) / double(kRampFrames + 1);
    fadeLeft = fallen >= 1.0 ? kSeekFrames
                             : std::max(1u, unsigned(double(kSeekFrames + 1) * std::acos(1.0 - 2.0 * fallen) / M_PI));
    sounding = false;
    tailLeft = 0;
    pauseFall = 0;
    seekRise = true;
}

bool OutputVoiceImpl::MixSeekFade(float* out, unsigned frames, int outChannels, int outRate, float gain)
{
    if (fadeLeft == 0 || outRate <= 0)
        return false;
    const double step = fadeSpeed / outRate;
    unsigned i = 0;
    for (; i < frames && fadeLeft > 0; ++i)
    {
        const double position = std::max(0.0, (fadeTime + double(i) * step - fadeStart) * fadeRate);
        const unsigned i0 = unsigned(position);
        if (size_t(i0) + 1 >= fadeFrames)
        {
            fadeLeft = 0; // the copied wave ends (a gap followed it)
            break;
        }
        const float w = RaisedCosine(float(fadeLeft) / float(kSeekFrames + 1));
        --fadeLeft;
        const float frac = float(position - double(i0));
        const float* a = fadeSamples.data() + size_t(i0) * size_t(fadeChannels);
        const float* next = a + fadeChannels;
        for (int c = 0; c < outChannels; ++c)
        {
            const int source = c < fadeChannels ? c : (fadeChannels == 1 ? 0 : -1);
            if (source >= 0)
                out[size_t(i) * outChannels + c] += gain * w * (a[source] + (next[source] - a[source]) * frac);
        }
    }
    fadeTime += double(frames) * step;
    return i > 0;
}

bool OutputVoiceImpl::MixPauseFall(float* out, unsigned frames, int outChannels, int outRate, float gain)
{
    // Paused while it sounds, the voice plays on over its ramp's frames,
    // falling to silence, and holds where its sound stopped.
    if (pauseFall == 0)
        pauseFall = kRampFrames;
    const double step = speed / outRate;
    unsigned i = 0;
    bool broke = false;
    for (; i < frames && pauseFall > 0 && !broke; ++i)
    {
        broke = !MixFrame(out + size_t(i) * outChannels, outChannels, time + double(i) * step,
                          gain * float(pauseFall) / float(kRampFrames + 1));
        if (!broke)
            --pauseFall;
    }
    if (broke)
        --i;
    time += double(i) * step;
    if (broke || pauseFall == 0)
    {
        // Fallen (or out of blocks, whose last frame was already near silence).
        sounding = false;
        pauseFall = 0;
        tailLeft = 0;
    }
    while (count > 0 && At(0).end <= time)
        PopHead();
    return i > 0;
}

bool OutputVoiceImpl::MixFrame(float* out, int outChannels, double t, float gain)
{
    while (count > 0 && At(0).end <= t)
        PopHead();
    if (count == 0)
        return false;
    const Block& b = At(0);
    // A block that starts less than half its frame after t has begun: the
    // voice's time, summed frame by frame, and the blocks' own times differ
    // in their last bits, which must not open a gap (a fall and a rise) at
    // the seam between two blocks.
    if (b.time - t > 0.5 / b.rate || gain == 0.0f)
        return false; // a gap before the block, or a silent voice that still moves on
    if (!sounding)
    {
        sounding = true;
        curvedRise = seekRise;
        seekRise = false;
        rampLength = curvedRise ? kSeekFrames : kRampFrames;
        rampIn = rampLength;
        tailLeft = 0;
    }
    float g = gain;
    if (rampIn > 0)
    {
        const unsigned risen = rampLength - rampIn--;
        g = curvedRise ? gain * RaisedCosine(float(risen) / float(rampLength))
                       : gain * float(risen) / float(rampLength);
    }
    const double position = std::max(0.0, (t - b.time) * b.rate);
    const unsigned i0 = std::min(unsigned(position), b.frames - 1);
    const float frac = float(position - double(i0));
    const float* a = b.samples.data() + size_t(i0) * b.channels;
    // The frame after the block's last one is the next block's first,
    // when that block follows on without a gap.
    const float* next = a;
    if (i0 + 1 < b.frames)
        next = a + b.channels;
    else if (count > 1 && At(1).channels == b.channels && std::fabs(At(1).time - b.end) * b.rate < 0.5)
        next = At(1).samples.data();
    for (int c = 0; c < outChannels; ++c)
    {
        // Channels map one to one; a mono block feeds every output channel.
        const int source = c < b.channels ? c : (b.channels == 1 ? 0 : -1);
        const float v = source < 0 ? 0.0f : g * (a[source] + (next[source] - a[source]) * frac);
        out[c] += v;
        if (c < kRampChannels)
            last[c] = v;
    }
    return true;
}
} // namespace detail

using namespace detail;

Result System::CreateOutputVoice(OutputVoice** voice)
{
    SystemImpl* s = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (!voice)
        return kErrInvalidParam;
    OutputVoiceImpl* v = new OutputVoiceImpl();
    v->system = s;
    s->voices.push_back(v);
    *voice = v;
    return kOK;
}

namespace
{
OutputVoiceImpl* VoiceImpl(OutputVoice* v) { return static_cast<OutputVoiceImpl*>(v); }
} // namespace

Result OutputVoice::Release()
{
    OutputVoiceImpl* v = VoiceImpl(this);
    if (SystemImpl* s = v->system)
    {
        // The mixer reads the list under the system's lock.
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        {
            // One that sounds now plays on fading out first or, paused,
            // plays out the fall its pause began on its blocks: the mixer
            // deletes it after the fade.
            std::lock_guard<std::mutex> voiceGuard(v->lock);
            if (v->sounding)
            {
                v->released = true;
                if (!v->paused)
                    v->releaseLeft = OutputVoiceImpl::kReleaseFrames;
                return kOK;
            }
            if (v->fadeLeft > 0)
            {
                // Only a seek's fall is left to hear: nothing rises after it.
                v->released = true;
                v->count = 0;
                return kOK;
            }
        }
        s->voices.erase(std::remove(s->voices.begin(), s->voices.end(), v), s->voices.end());
    }
    delete v;
    return kOK;
}

Result OutputVoice::Submit(double time, int rate, int channels, unsigned frames, const float* const* planes)
{
    OutputVoiceImpl* v = VoiceImpl(this);
    if (!std::isfinite(time) || rate <= 0 || channels <= 0 || channels > 64 || !planes)
        return kErrInvalidParam;
    if (frames == 0)
        return kOK;
    for (int c = 0; c < channels; ++c)
        if (!planes[c])
            return kErrInvalidParam;
    std::lock_guard<std::mutex> guard(v->lock);
    // A block that starts before the end of the queue replaces what follows its start.
    while (v->count > 0 && v->At(v->count - 1).time >= time)
        --v->count;
    // Blocks the voice has passed while no mix ran (a suspended output)
    // make room first.
    while (v->count > 0 && v->At(0).end <= v->time)
        v->PopHead();
    if (v->count == OutputVoiceImpl::kSlots)
        return kErrMemory;
    OutputVoiceImpl::Block& b = v->At(v->count);
    b.time = time;
    b.rate = rate;
    b.channels = channels;
    b.frames = frames;
    b.end = time + double(frames) / rate;
    b.samples.resize(size_t(frames) * channels);
    for (int c = 0; c < channels; ++c)
        for (unsigned f = 0; f < frames; ++f)
            b.samples[size_t(f) * channels + c] = planes[c][f];
    ++v->count;
    return kOK;
}

Result OutputVoice::Flush()
{
    OutputVoiceImpl* v = VoiceImpl(this);
    std::lock_guard<std::mutex> guard(v->lock);
    // A seek while it sounds: the wave plays on, falling, rather than stop.
    if (v->sounding && !v->released)
        v->BeginSeekFade();
    v->count = 0;
    return kOK;
}

Result OutputVoice::SetTime(double seconds)
{
    if (!std::isfinite(seconds))
        return kErrInvalidFloat;
    OutputVoiceImpl* v = VoiceImpl(this);
    std::lock_guard<std::mutex> guard(v->lock);
    // Moved while it sounds (its owner sets it back in step with a clock it
    // drifted from): a jump mid-wave is a step. The wave it stood in plays
    // on, falling, while the wave at the new time rises, as after a seek.
    if (v->sounding && !v->released && v->count > 0 && std::fabs(seconds - v->time) * v->At(0).rate >= 0.5)
        v->BeginSeekFade();
    v->time = seconds;
    return kOK;
}

Result OutputVoice::GetTime(double* seconds)
{
    if (!seconds)
        return kErrInvalidParam;
    OutputVoiceImpl* v = VoiceImpl(this);
    std::lock_guard<std::mutex> guard(v->lock);
    *seconds = v->time;
    return kOK;
}

Result OutputVoice::SetSpeed(double speed)
{
    if (!std::isfinite(speed) || speed < 0.0)
        return kErrInvalidFloat;
    OutputVoiceImpl* v = VoiceImpl(this);
    std::lock_guard<std::mutex> guard(v->lock);
    v->speed = speed;
    if (speed > 0.0)
        v->lastSpeed = speed;
    return kOK;
}

Result OutputVoice::SetPaused(bool paused)
{
    OutputVoiceImpl* v = VoiceImpl(this);
    std::lock_guard<std::mutex> guard(v->lock);
    v->paused = paused;
    return kOK;
}

Result OutputVoice::SetVolume(float volume)
{
    if (!std::isfinite(volume))
        return kErrInvalidFloat;
    OutputVoiceImpl* v = VoiceImpl(this);
    std::lock_guard<std::mutex> guard(v->lock);
    v->volume = volume;
    return kOK;
}

Result OutputVoice::SetMute(bool mute)
{
    OutputVoiceImpl* v = VoiceImpl(this);
    std::lock_guard<std::mutex> guard(v->lock);
    v->mute = mute;
    return kOK;
}

Result OutputVoice::GetQueuedSeconds(double* seconds)
{
    if (!seconds)
        return kErrInvalidParam;
    OutputVoiceImpl* v = VoiceImpl(this);
    std::lock_guard<std::mutex> guard(v->lock);
    *seconds = v->count > 0 ? std::max(0.0, v->At(v->count - 1).end - v->time) : 0.0;
    return kOK;
}
} // namespace AudioKit
