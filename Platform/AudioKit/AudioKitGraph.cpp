// The DSP network: units with inputs mixed through connections, channel
// groups built from a summing unit, the units added to the group in order,
// and a fader at the head.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace AudioKit
{
namespace detail
{
ConnectionImpl* SystemImpl::Connect(DSPImpl* input, DSPImpl* output)
{
    ConnectionImpl* c = new ConnectionImpl();
    c->input = input;
    c->output = output;
    input->outputs.push_back(c);
    output->inputs.push_back(c);
    return c;
}

void SystemImpl::Disconnect(ConnectionImpl* c)
{
    auto& outs = c->input->outputs;
    outs.erase(std::remove(outs.begin(), outs.end(), c), outs.end());
    auto& ins = c->output->inputs;
    ins.erase(std::remove(ins.begin(), ins.end(), c), ins.end());
    delete c;
}

bool SystemImpl::EnsureDSPBuffers(DSPImpl* dsp)
{
    size_t n = size_t(bufferLength) * 8;
    if (dsp->buffer.count >= n && dsp->scratch.count >= n)
        return true;
    return dsp->buffer.Resize(n, kMemoryDSPBuffer) && dsp->scratch.Resize(n, kMemoryDSPBuffer);
}

DSPImpl* SystemImpl::NewInternalDSP(InternalDSPKind kind, const char* name)
{
    DSPImpl* d = new DSPImpl();
    d->system = this;
    d->kind = kind;
    std::snprintf(d->description.name, sizeof(d->description.name), "%s", name);
    d->state.dsp = d;
    EnsureDSPBuffers(d);
    dsps.push_back(d);
    return d;
}

void SystemImpl::DestroyDSP(DSPImpl* dsp)
{
    RetargetTails(dsp, nullptr);
    while (!dsp->inputs.empty())
        Disconnect(dsp->inputs.back());
    while (!dsp->outputs.empty())
        Disconnect(dsp->outputs.back());
    if (dsp->kind == kDSPKindCustom && dsp->description.release)
        dsp->description.release(&dsp->state);
    dsps.erase(std::remove(dsps.begin(), dsps.end(), dsp), dsps.end());
    delete dsp;
}

void SystemImpl::AttachGroup(ChannelGroupImpl* child, ChannelGroupImpl* parent)
{
    DetachGroup(child);
    child->parent = parent;
    parent->children.push_back(child);
    Connect(child->head, parent->sum);
}

void SystemImpl::DetachGroup(ChannelGroupImpl* child)
{
    ChannelGroupImpl* parent = child->parent;
    if (!parent)
        return;
    parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), child), parent->children.end());
    for (ConnectionImpl* c : std::vector<ConnectionImpl*>(child->head->outputs))
        if (c->output == parent->sum)
            Disconnect(c);
    child->parent = nullptr;
}

void SystemImpl::AttachChannel(ChannelImpl* channel, ChannelGroupImpl* group)
{
    DetachChannel(channel);
    channel->group = group;
    group->channels.push_back(channel);
    Connect(channel->top, group->sum);
}

void SystemImpl::DetachChannel(ChannelImpl* channel)
{
    ChannelGroupImpl* group = channel->group;
    if (!group)
        return;
    group->channels.erase(std::remove(group->channels.begin(), group->channels.end(), channel), group->channels.end());
    for (ConnectionImpl* c : std::vector<ConnectionImpl*>(channel->top->outputs))
        if (c->output == group->sum)
            Disconnect(c);
    channel->group = nullptr;
}

float SystemImpl::GroupPitch(ChannelGroupImpl* group) const
{
    float p = 1.0f;
    for (int depth = 0; group && depth < 256; group = group->parent, ++depth)
        p *= group->pitch;
    return p;
}

bool SystemImpl::GroupPaused(ChannelGroupImpl* group) const
{
    for (int depth = 0; group && depth < 256; group = group->parent, ++depth)
        if (group->paused)
            return true;
    return false;
}

float SystemImpl::GroupAudibility(ChannelGroupImpl* group) const
{
    float a = 1.0f;
    for (int depth = 0; group && depth < 256; group = group->parent, ++depth)
        a *= group->mute ? 0.0f : group->volume * group->audibilityFactor;
    return a;
}

// Resonant low-pass, per channel: a state-variable filter (trapezoidal
// integrators), whose response at a fixed cutoff is the bilinear biquad's but
// whose states stay bounded when the cutoff moves under a playing sound: a
// direct-form biquad handed a cutoff dropped from the top of the range to
// its floor rang to ten times the sound's level.
void RunLowPass(DSPImpl* dsp, float* buf, unsigned frames, int channels, int rate)
{
    float cutoff = dsp->parameters.size() > 0 ? dsp->parameters[0] : 5000.0f;
    float q = dsp->parameters.size() > 1 ? dsp->parameters[1] : 1.0f;
    cutoff = std::clamp(cutoff, 10.0f, 0.49f * rate);
    q = std::max(q, 0.1f);
    const double g = std::tan(M_PI * cutoff / rate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    for (int c = 0; c < channels && c < 8; ++c)
    {
        float* s = dsp->lowPassState[c];
        double ic1 = s[0], ic2 = s[1];
        for (unsigned i = 0; i < frames; ++i)
        {
            const double v3 = buf[i * channels + c] - ic2;
            const double v1 = a1 * ic1 + a2 * v3;
            const double v2 = ic2 + a2 * ic1 + a3 * v3;
            ic1 = 2.0 * v1 - ic1;
            ic2 = 2.0 * v2 - ic2;
            buf[i * channels + c] = static_cast<float>(v2);
        }
        // Flush denormals so an idle filter costs nothing.
        s[0] = std::fabs(ic1) < 1e-20 ? 0.0f : static_cast<float>(ic1);
        s[1] = std::fabs(ic2) < 1e-20 ? 0.0f : static_cast<float>(ic2);
    }
}

namespace
{
// Lets the units below a played unit compute again within this block.
void ForgetBlock(DSPImpl* dsp, uint64_t block)
{
    for (ConnectionImpl* c : dsp->inputs)
        if (c->input->processedBlock == block)
        {
            c->input->processedBlock = ~0ull; // reset before descending: a cycle stops here
            ForgetBlock(c->input, block);
        }
}
} // namespace

void SystemImpl::PullResampled(ChannelImpl* ch, DSPImpl* unit, float* out, unsigned frames, int channels, double rate)
{
    // Beyond this a block would pull the unit more times than it is worth.
    rate = std::min(rate, 8.0);
    const size_t width = size_t(channels);
    // Frames the interpolation below reads: up to the one after the last position.
    const size_t need = size_t(ch->dspQueuePhase + frames * rate) + 2;
    const size_t capacity = (need + frames) * width;
    if (ch->dspQueue.count < capacity)
    {
        KitBuffer grown;
        if (!grown.Resize(capacity, kMemoryDSPBuffer))
            return;
        if (ch->dspQueueFrames > 0)
            std::memcpy(grown.data, ch->dspQueue.data, ch->dspQueueFrames * width * sizeof(float));
        ch->dspQueue.Swap(grown);
    }
    // The unit runs whole blocks at its own rate; each queues behind the last.
    bool first = true;
    while (ch->dspQueueFrames < need)
    {
        if (!first)
            ForgetBlock(unit, blockIndex);
        first = false;
        float* queued = ch->dspQueue.data + ch->dspQueueFrames * width;
        const size_t n = size_t(frames) * width;
        std::memset(queued, 0, n * sizeof(float));
        for (ConnectionImpl* c : unit->inputs)
        {
            ProcessDSP(c->input, frames, channels);
            if (c->input->buffer.data)
                for (size_t i = 0; i < n; ++i)
                    queued[i] += c->input->buffer.data[i] * c->mix;
        }
        ch->dspQueueFrames += frames;
    }
    const float* q = ch->dspQueue.data;
    for (unsigned i = 0; i < frames; ++i)
    {
        const double at = ch->dspQueuePhase + i * rate;
        const size_t index = size_t(at);
        const float frac = float(at - double(index));
        const float* a = q + index * width;
        const float* b = a + width;
        for (size_t c = 0; c < width; ++c)
            out[i * width + c] = a[c] + (b[c] - a[c]) * frac;
    }
    const double end = ch->dspQueuePhase + frames * rate;
    const size_t consumed = size_t(end);
    ch->dspQueueFrames -= unsigned(consumed);
    std::memmove(ch->dspQueue.data, q + consumed * width, ch->dspQueueFrames * width * sizeof(float));
    ch->dspQueuePhase = end - double(consumed);
}

// Pulls a unit's block: the mix of its inputs, then its own processing.
// Each unit is computed once per block however many outputs it feeds.
void SystemImpl::ProcessDSP(DSPImpl* dsp, unsigned frames, int channels)
{
    if (dsp->processedBlock == blockIndex)
        return;
    const bool ranLastBlock = dsp->processedBlock + 1 == blockIndex;
    dsp->processedBlock = blockIndex; // set first: a cycle reads the unit's last block
    if (!EnsureDSPBuffers(dsp))
        return;
    float* out = dsp->buffer.data;
    const size_t n = size_t(frames) * channels;
    if (dsp->zeroSamples < n)
    {
        std::memset(out, 0, n * sizeof(float));
        dsp->zeroSamples = n;
    }
    if (!dsp->active)
        return;

    if (dsp->kind == kDSPKindChannel)
    {
        ChannelImpl* ch = dsp->channel;
        // A paused voice neither sounds nor pulls its unit once its fall to
        // silence is over: it resumes where it stopped. One that has ended
        // (on the DSP clock, its end not yet delivered) pulls nothing more.
        if (ch && ch->inUse && !ch->ended && ch->playingDSP && ch->UpdateHold())
        {
            const double rate = double(std::max(0.0f, ch->frequency)) * GroupPitch(ch->group) / sampleRate;
            if (std::fabs(rate - 1.0) > 1e-6)
            {
                dsp->zeroSamples = 0;
                PullResampled(ch, dsp, out, frames, channels, rate);
            }
            else
            {
                ch->dspQueueFrames = 0;
                ch->dspQueuePhase = 0.0;
                for (ConnectionImpl* c : dsp->inputs)
                {
                    ProcessDSP(c->input, frames, channels);
                    MixInput(dsp, c, frames, channels, false);
                }
            }
        }
        if (ch && ch->inUse && !ch->ended)
        {
            bool ended = ch->Render(out, frames, channels, dspClock.load(std::memory_order_relaxed), !ch->isVirtual);
            if (ch->wroteBlock)
                dsp->zeroSamples = 0;
            if (ended)
                ch->ended = true;
        }
        return;
    }

    for (ConnectionImpl* c : dsp->inputs)
    {
        if (RendersInPlace(c))
        {
            c->lastMixBlock = blockIndex;
            RenderVoiceInPlace(c->input->channel, c->input, dsp, frames, channels);
            continue;
        }
        ProcessDSP(c->input, frames, channels);
        MixInput(dsp, c, frames, channels, true);
    }
    if (dsp->kind == kDSPKindGroupSum)
        MixTails(dsp, frames, channels);

    if (dsp->bypass)
        return;
    switch (dsp->kind)
    {
    case kDSPKindGroupFader:
    {
        ChannelGroupImpl* g = dsp->group;
        const float gain = (!g || g->mute) ? 0.0f : g->volume;
        // A new volume or a mute glides from the last block's gain across
        // this one, as a voice's own level does.
        const float from = ranLastBlock ? dsp->lastGain : gain;
        dsp->lastGain = gain;
        // Silence scaled by a finite gain stays silence.
        if (dsp->zeroSamples >= n && std::isfinite(gain))
            break;
        if (from != gain)
        {
            dsp->zeroSamples = 0;
            const float step = (gain - from) / float(frames);
            for (unsigned i = 0; i < frames; ++i)
            {
                const float gi = from + step * float(i + 1);
                for (int c = 0; c < channels; ++c)
                    out[size_t(i) * channels + c] *= gi;
            }
        }
        else if (gain != 1.0f)
        {
            dsp->zeroSamples = 0;
            for (size_t i = 0; i < n; ++i)
                out[i] *= gain;
        }
        break;
    }
    case kDSPKindLowPass:
        dsp->zeroSamples = 0; // the filter's state rings on after its input stops
        RunLowPass(dsp, out, frames, channels, sampleRate);
        break;
    case kDSPKindCustom:
        if (dsp->description.read)
        {
            dsp->zeroSamples = 0;
            std::memcpy(dsp->scratch.data, out, n * sizeof(float));
            Result r = dsp->description.read(&dsp->state, dsp->scratch.data, out, frames, channels, channels);
            if (r != kOK)
                std::memcpy(out, dsp->scratch.data, n * sizeof(float));
        }
        break;
    default: break;
    }
}

// A mono voice's unit that feeds only this connection, at full level, with
// nothing below it: its own block would hold each sample's one product
// added to zero, and summing that block adds the same products in the same
// order as rendering them straight into the unit above (whose sum starts
// from +0 and so never holds -0). Stereo sources add two products a frame
// and are summed in their own block first.
bool SystemImpl::RendersInPlace(const ConnectionImpl* c)
{
    const DSPImpl* unit = c->input;
    if (c->mix != 1.0f || c->lastMix != 1.0f || unit->kind != kDSPKindChannel || !unit->active || !unit->inputs.empty() || unit->outputs.size() != 1)
        return false;
    const ChannelImpl* ch = unit->channel;
    return ch && !ch->playingDSP && ch->sound && ch->sound->channels <= 1;
}

void SystemImpl::RenderVoiceInPlace(ChannelImpl* ch, DSPImpl* unit, DSPImpl* into, unsigned frames, int channels)
{
    if (unit->processedBlock == blockIndex)
        return;
    unit->processedBlock = blockIndex;
    if (!ch->inUse || ch->ended)
        return;
    const bool ended = ch->Render(into->buffer.data, frames, channels, dspClock.load(std::memory_order_relaxed), !ch->isVirtual);
    if (ch->wroteBlock)
        into->zeroSamples = 0;
    if (ended)
        ch->ended = true;
}

void SystemImpl::MixInput(DSPImpl* dsp, ConnectionImpl* c, unsigned frames, int channels, bool skipMuted)
{
    const size_t n = size_t(frames) * channels;
    const float* in = c->input->buffer.data;
    const float mix = c->mix;
    const float from = c->lastMixBlock + 1 == blockIndex && std::isfinite(c->lastMix) ? c->lastMix : mix;
    c->lastMix = mix;
    c->lastMixBlock = blockIndex;
    // A silent input adds nothing at a finite level (most of a pool's
    // voices are idle in any block): skipping it gives the same samples.
    if (!in || (skipMuted && mix == 0.0f && from == 0.0f) || (c->input->zeroSamples >= n && std::isfinite(mix)))
        return;
    dsp->zeroSamples = 0; // before the sum: a cycle may read the unit meanwhile
    float* out = dsp->buffer.data;
    if (from != mix && std::isfinite(mix))
    {
        const float step = (mix - from) / float(frames);
        for (unsigned f = 0; f < frames; ++f)
        {
            const float level = from + step * float(f + 1);
            for (int k = 0; k < channels; ++k)
                out[size_t(f) * channels + k] += in[size_t(f) * channels + k] * level;
        }
        return;
    }
    size_t i = 0;
#if defined(__SSE__)
    // Four samples at a time: the same single-precision multiply and add
    // for each sample as the plain loop (nothing fused), so the same mix,
    // at a quarter of the loop's steps (the mixer's hottest loop).
    const __m128 level = _mm_set1_ps(mix);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_mul_ps(_mm_loadu_ps(in + i), level)));
#endif
    for (; i < n; ++i)
        out[i] += in[i] * mix;
}
} // namespace detail

using namespace detail;

// ---------------------------------------------------------------- DSP
Result DSP::Release()
{
    DSPImpl* d = Impl(this);
    SystemImpl* s = d->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (d->kind != kDSPKindCustom && d->kind != kDSPKindLowPass)
        return kErrInvalidHandle;
    // A unit still inside a chain leaves it joined behind it.
    if (!d->inputs.empty() && !d->outputs.empty())
    {
        s->KeepUnitLevelOnTails(d);
        d->Remove();
    }
    s->DestroyDSP(d);
    return kOK;
}

Result DSP::GetSystemObject(System** system)
{
    if (!system)
        return kErrInvalidParam;
    *system = Impl(this)->system;
    return kOK;
}

Result DSP::AddInput(DSP* input, DSPLink** connection)
{
    DSPImpl* d = Impl(this);
    if (!input || input == this)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    ConnectionImpl* c = d->system->Connect(Impl(input), d);
    if (connection)
        *connection = c;
    return kOK;
}

Result DSP::DisconnectFrom(DSP* target)
{
    DSPImpl* d = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    for (ConnectionImpl* c : std::vector<ConnectionImpl*>(d->inputs))
        if (!target || c->input == target)
            d->system->Disconnect(c);
    for (ConnectionImpl* c : std::vector<ConnectionImpl*>(d->outputs))
        if (!target || c->output == target)
            d->system->Disconnect(c);
    return kOK;
}

Result DSP::DisconnectAll(bool inputs, bool outputs)
{
    DSPImpl* d = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    if (inputs)
        while (!d->inputs.empty())
            d->system->Disconnect(d->inputs.back());
    if (outputs)
        while (!d->outputs.empty())
            d->system->Disconnect(d->outputs.back());
    return kOK;
}

// Takes the unit out of the network: its inputs feed its outputs directly.
Result DSP::Remove()
{
    DSPImpl* d = Impl(this);
    SystemImpl* s = d->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    std::vector<DSPImpl*> ins;
    for (ConnectionImpl* c : d->inputs)
        ins.push_back(c->input);
    std::vector<std::pair<DSPImpl*, float>> outs;
    for (ConnectionImpl* c : d->outputs)
        outs.push_back({c->output, c->mix});
    if (d->channel && d->channel->top == d)
        d->channel->top = ins.empty() ? d->channel->unit : ins.front();
    for (auto& g : s->groups)
        if (g->last == d)
            g->last = ins.empty() ? g->sum : ins.front();
    while (!d->inputs.empty())
        s->Disconnect(d->inputs.back());
    while (!d->outputs.empty())
        s->Disconnect(d->outputs.back());
    for (auto& [out, mix] : outs)
        for (DSPImpl* in : ins)
            s->Connect(in, out)->mix = mix;
    d->channel = nullptr;
    return kOK;
}

Result DSP::GetNumInputs(int* count)
{
    if (!count)
        return kErrInvalidParam;
    *count = static_cast<int>(Impl(this)->inputs.size());
    return kOK;
}

Result DSP::GetNumOutputs(int* count)
{
    if (!count)
        return kErrInvalidParam;
    *count = static_cast<int>(Impl(this)->outputs.size());
    return kOK;
}

Result DSP::GetInput(int index, DSP** input, DSPLink** connection)
{
    DSPImpl* d = Impl(this);
    if (index < 0 || index >= static_cast<int>(d->inputs.size()))
        return kErrInvalidParam;
    if (input) *input = d->inputs[index]->input;
    if (connection) *connection = d->inputs[index];
    return kOK;
}

Result DSP::GetOutput(int index, DSP** output, DSPLink** connection)
{
    DSPImpl* d = Impl(this);
    if (index < 0 || index >= static_cast<int>(d->outputs.size()))
        return kErrInvalidParam;
    if (output) *output = d->outputs[index]->output;
    if (connection) *connection = d->outputs[index];
    return kOK;
}

namespace
{
// The mixer reads a unit's or a group's settings as it walks the graph: a
// change is made under its lock, and a value set again takes none, as the
// game sets its levels and the mixer's suspension its flags every frame.
// Only the caller's thread writes them.
template <typename Owner, typename T>
Result SetMixedField(Owner* owner, T Owner::*field, T value)
{
    if (owner->*field == value)
        return kOK;
    std::lock_guard<std::recursive_mutex> guard(owner->system->lock);
    owner->*field = value;
    return kOK;
}
} // namespace

Result DSP::SetActive(bool active)
{
    return SetMixedField(Impl(this), &DSPImpl::active, active);
}

Result DSP::GetActive(bool* active)
{
    if (!active)
        return kErrInvalidParam;
    *active = Impl(this)->active;
    return kOK;
}

Result DSP::SetBypass(bool bypass)
{
    return SetMixedField(Impl(this), &DSPImpl::bypass, bypass);
}

Result DSP::GetBypass(bool* bypass)
{
    if (!bypass)
        return kErrInvalidParam;
    *bypass = Impl(this)->bypass;
    return kOK;
}

Result DSP::SetParameter(int index, float value)
{
    DSPImpl* d = Impl(this);
    if (index < 0 || index >= static_cast<int>(d->parameters.size()))
        return kErrInvalidParam;
    if (!std::isfinite(value))
        return kErrInvalidFloat;
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    if (d->kind == kDSPKindCustom && d->description.parameters)
    {
        const DSPParameterInfo& pd = d->description.parameters[index];
        value = std::clamp(value, pd.min, pd.max);
    }
    d->parameters[index] = value;
    if (d->kind == kDSPKindCustom && d->description.setParameter)
        return d->description.setParameter(&d->state, index, value);
    return kOK;
}

Result DSP::GetParameter(int index, float* value, char* valueString, int valueStringLength)
{
    DSPImpl* d = Impl(this);
    if (index < 0 || index >= static_cast<int>(d->parameters.size()))
        return kErrInvalidParam;
    float v = d->parameters[index];
    if (d->kind == kDSPKindCustom && d->description.getParameter)
    {
        char text[32] = {};
        Result r = d->description.getParameter(&d->state, index, &v, text);
        if (r != kOK)
            return r;
    }
    if (value)
        *value = v;
    if (valueString && valueStringLength > 0)
        std::snprintf(valueString, valueStringLength, "%.2f", v);
    return kOK;
}

Result DSP::GetNumParameters(int* count)
{
    if (!count)
        return kErrInvalidParam;
    *count = static_cast<int>(Impl(this)->parameters.size());
    return kOK;
}

Result DSP::GetInfo(char* name, unsigned* version, int* channels, int* configWidth, int* configHeight)
{
    DSPImpl* d = Impl(this);
    if (name)
        std::snprintf(name, 32, "%s", d->description.name);
    if (version) *version = d->description.version;
    if (channels) *channels = d->description.channels;
    if (configWidth) *configWidth = 0;
    if (configHeight) *configHeight = 0;
    return kOK;
}

Result DSP::GetType(int* type)
{
    if (!type)
        return kErrInvalidParam;
    *type = Impl(this)->kind == kDSPKindLowPass ? kDSPTypeLowPass : kDSPTypeUnknown;
    return kOK;
}

Result DSP::SetUserData(void* userData)
{
    Impl(this)->userData = userData;
    return kOK;
}

Result DSP::GetUserData(void** userData)
{
    if (!userData)
        return kErrInvalidParam;
    *userData = Impl(this)->userData;
    return kOK;
}

Result DSP::Reset()
{
    DSPImpl* d = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(d->system->lock);
    std::memset(d->lowPassState, 0, sizeof(d->lowPassState));
    if (d->kind == kDSPKindCustom && d->description.reset)
        return d->description.reset(&d->state);
    return kOK;
}

// ---------------------------------------------------------------- DSPLink
Result DSPLink::GetInput(DSP** input)
{
    if (!input)
        return kErrInvalidParam;
    *input = Impl(this)->input;
    return kOK;
}

Result DSPLink::GetOutput(DSP** output)
{
    if (!output)
        return kErrInvalidParam;
    *output = Impl(this)->output;
    return kOK;
}

Result DSPLink::SetMix(float volume)
{
    if (!std::isfinite(volume))
        return kErrInvalidFloat;
    Impl(this)->mix = volume;
    return kOK;
}

Result DSPLink::GetMix(float* volume)
{
    if (!volume)
        return kErrInvalidParam;
    *volume = Impl(this)->mix;
    return kOK;
}

Result DSPLink::SetUserData(void* userData)
{
    Impl(this)->userData = userData;
    return kOK;
}

Result DSPLink::GetUserData(void** userData)
{
    if (!userData)
        return kErrInvalidParam;
    *userData = Impl(this)->userData;
    return kOK;
}

// ---------------------------------------------------------------- ChannelGroup
Result ChannelGroup::Release()
{
    ChannelGroupImpl* g = Impl(this);
    SystemImpl* s = g->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (g->isMaster)
        return kErrInvalidHandle;
    // Tails of its stopped voices finish where the group's sound went, at
    // the group's level.
    s->RetargetTails(g->sum, (g->parent ? g->parent : s->master)->sum, g->mute ? 0.0f : g->volume);
    // What played through the group goes back to the master group.
    for (ChannelImpl* ch : std::vector<ChannelImpl*>(g->channels))
        s->AttachChannel(ch, s->master);
    for (ChannelGroupImpl* child : std::vector<ChannelGroupImpl*>(g->children))
        s->AttachGroup(child, s->master);
    s->DetachGroup(g);
    // Units added to the group are the caller's; only the group's own go.
    for (ConnectionImpl* c : std::vector<ConnectionImpl*>(g->head->inputs))
        s->Disconnect(c);
    s->DestroyDSP(g->head);
    s->DestroyDSP(g->sum);
    s->groups.erase(std::remove(s->groups.begin(), s->groups.end(), g), s->groups.end());
    delete g;
    return kOK;
}

Result ChannelGroup::GetSystemObject(System** system)
{
    if (!system)
        return kErrInvalidParam;
    *system = Impl(this)->system;
    return kOK;
}

Result ChannelGroup::SetVolume(float volume)
{
    if (!std::isfinite(volume))
        return kErrInvalidFloat;
    return SetMixedField(Impl(this), &ChannelGroupImpl::volume, std::max(volume, 0.0f));
}

Result ChannelGroup::GetVolume(float* volume)
{
    if (!volume)
        return kErrInvalidParam;
    *volume = Impl(this)->volume;
    return kOK;
}

Result ChannelGroup::SetPitch(float pitch)
{
    if (!std::isfinite(pitch) || pitch < 0.0f)
        return kErrInvalidParam;
    return SetMixedField(Impl(this), &ChannelGroupImpl::pitch, pitch);
}

Result ChannelGroup::GetPitch(float* pitch)
{
    if (!pitch)
        return kErrInvalidParam;
    *pitch = Impl(this)->pitch;
    return kOK;
}

Result ChannelGroup::SetMute(bool mute)
{
    return SetMixedField(Impl(this), &ChannelGroupImpl::mute, mute);
}

Result ChannelGroup::GetMute(bool* mute)
{
    if (!mute)
        return kErrInvalidParam;
    *mute = Impl(this)->mute;
    return kOK;
}

Result ChannelGroup::SetPaused(bool paused)
{
    return SetMixedField(Impl(this), &ChannelGroupImpl::paused, paused);
}

Result ChannelGroup::GetPaused(bool* paused)
{
    if (!paused)
        return kErrInvalidParam;
    *paused = Impl(this)->paused;
    return kOK;
}

Result ChannelGroup::Stop()
{
    ChannelGroupImpl* g = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    for (ChannelGroupImpl* child : std::vector<ChannelGroupImpl*>(g->children))
        child->Stop();
    for (ChannelImpl* ch : std::vector<ChannelImpl*>(g->channels))
        g->system->EndChannel(ch);
    return kOK;
}

Result ChannelGroup::AddGroup(ChannelGroup* group)
{
    ChannelGroupImpl* g = Impl(this);
    if (!group || group == this || Impl(group)->isMaster)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(g->system->lock);
    // Refuse a cycle: the new child may not be this group's ancestor.
    for (ChannelGroupImpl* p = g; p; p = p->parent)
        if (p == Impl(group))
            return kErrInvalidParam;
    g->system->AttachGroup(Impl(group), g);
    return kOK;
}

Result ChannelGroup::GetNumGroups(int* count)
{
    if (!count)
        return kErrInvalidParam;
    *count = static_cast<int>(Impl(this)->children.size());
    return kOK;
}

Result ChannelGroup::GetGroup(int index, ChannelGroup** group)
{
    ChannelGroupImpl* g = Impl(this);
    if (!group || index < 0 || index >= static_cast<int>(g->children.size()))
        return kErrInvalidParam;
    *group = g->children[index];
    return kOK;
}

Result ChannelGroup::GetParentGroup(ChannelGroup** group)
{
    if (!group)
        return kErrInvalidParam;
    *group = Impl(this)->parent;
    return kOK;
}

Result ChannelGroup::GetNumChannels(int* count)
{
    if (!count)
        return kErrInvalidParam;
    *count = static_cast<int>(Impl(this)->channels.size());
    return kOK;
}

Result ChannelGroup::GetChannel(int index, Channel** channel)
{
    ChannelGroupImpl* g = Impl(this);
    if (!channel || index < 0 || index >= static_cast<int>(g->channels.size()))
        return kErrInvalidParam;
    *channel = g->channels[index];
    return kOK;
}

Result ChannelGroup::GetDSPHead(DSP** dsp)
{
    if (!dsp)
        return kErrInvalidParam;
    *dsp = Impl(this)->head;
    return kOK;
}

// Units process the group's signal in the order they were added: each new
// one goes between the previous last unit and the fader.
Result ChannelGroup::AddDSP(DSP* dsp, DSPLink** connection)
{
    ChannelGroupImpl* g = Impl(this);
    DSPImpl* d = dsp ? Impl(dsp) : nullptr;
    if (!d || d->kind == kDSPKindGroupFader || d->kind == kDSPKindGroupSum || d->kind == kDSPKindChannel ||
        d->kind == kDSPKindSoundCard)
        return kErrInvalidParam;
    SystemImpl* s = g->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (!d->inputs.empty() || !d->outputs.empty())
        return kErrInvalidParam;
    for (ConnectionImpl* c : std::vector<ConnectionImpl*>(g->head->inputs))
        if (c->input == g->last)
            s->Disconnect(c);
    ConnectionImpl* in = s->Connect(g->last, d);
    s->Connect(d, g->head);
    g->last = d;
    if (connection)
        *connection = in;
    return kOK;
}

Result ChannelGroup::GetName(char* name, int nameLength)
{
    if (!name || nameLength <= 0)
        return kErrInvalidParam;
    std::snprintf(name, nameLength, "%s", Impl(this)->name.c_str());
    return kOK;
}

Result ChannelGroup::SetAudibilityFactor(float factor)
{
    if (!std::isfinite(factor))
        return kErrInvalidFloat;
    return SetMixedField(Impl(this), &ChannelGroupImpl::audibilityFactor, std::max(factor, 0.0f));
}

Result ChannelGroup::GetAudibilityFactor(float* factor)
{
    if (!factor)
        return kErrInvalidParam;
    *factor = Impl(this)->audibilityFactor;
    return kOK;
}

Result ChannelGroup::SetUserData(void* userData)
{
    Impl(this)->userData = userData;
    return kOK;
}

Result ChannelGroup::GetUserData(void** userData)
{
    if (!userData)
        return kErrInvalidParam;
    *userData = Impl(this)->userData;
    return kOK;
}
} // namespace AudioKit
