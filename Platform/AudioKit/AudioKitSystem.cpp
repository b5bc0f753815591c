// The system: outputs and drivers, start-up and shutdown, the main-thread
// update, the mixer thread with its real-time or virtual clock, the tap and
// the WAV recorder.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <SDL.h>

namespace AudioKit
{
namespace detail
{
namespace
{
// The rate used when neither SetSoftwareFormat nor a test driver's native rate has supplied one;
// Init and GetSoftwareFormat both fall back to it.
const int kDefaultRate = 48000;

// The id depends on the name alone, so a device keeps its id when its index in the list changes,
// and two devices with the same name share one.
void HashGuid(const char* name, Guid* guid)
{
    // Two FNV-1a passes with different seeds give a stable 16-byte id.
    uint64_t a = 1469598103934665603ull, b = 1099511628211ull * 31;
    for (const char* p = name; *p; ++p)
    {
        a = (a ^ uint8_t(*p)) * 1099511628211ull;
        b = (b ^ uint8_t(*p)) * 1469598103934665603ull + 7;
    }
    std::memcpy(guid->data, &a, 8);
    std::memcpy(guid->data + 8, &b, 8);
}

// Bytes are stored one at a time, lowest first, so the header comes out the same whatever the byte
// order of the host: 0x00000110 is written as 10 01 00 00.
void WriteLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void WriteLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}

// Fills exactly 44 bytes, which h must have room for. It keeps no state, so the recorder can
// rebuild the header from the running frame count whenever it likes.
void WavHeader(uint8_t* h, int channels, int rate, uint64_t frames)
{
    // The count is 64-bit, so the product does not wrap. The cap leaves room for the 36 header
    // bytes added below: at the limit the RIFF size is exactly 0xFFFFFFFF instead of wrapping to a
    // small number. One second of stereo at 48000 gives 192000 data bytes and a RIFF size of
    // 192036.
    const uint32_t dataBytes = static_cast<uint32_t>(std::min<uint64_t>(frames * channels * 2, 0xFFFFFFFFu - 36));
    std::memcpy(h, "RIFF", 4);
    WriteLE32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    // The format chunk is 16 bytes long and its tag 1 means plain PCM, which matches the 16-bit
    // samples LimitToSixteenBit produces.
    WriteLE32(h + 16, 16);
    WriteLE16(h + 20, 1);
    WriteLE16(h + 22, static_cast<uint16_t>(channels));
    WriteLE32(h + 24, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: stereo at 48000 gives 192000 and 4.
    WriteLE32(h + 28, static_cast<uint32_t>(rate * channels * 2));
    WriteLE16(h + 32, static_cast<uint16_t>(channels * 2));
    WriteLE16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    WriteLE32(h + 40, dataBytes);
}

// The output stage limits a mix that sums past full scale instead of
// cutting it off: the gain drops at once to hold each frame's loudest
// channel at the ceiling and recovers over the release time. A mix under
// the ceiling passes unchanged.
const float kLimiterCeiling = 0.95f;
// This is a time constant, not a full recovery time: after 0.08 seconds the gain has closed about
// 63 percent of the gap to its target.
const float kLimiterReleaseSeconds = 0.08f;

// The gain is passed by reference because it must carry over from one block to the next; starting
// each block at 1 would make the level jump at block edges during a recovery. One gain serves
// every channel of a frame, so limiting does not shift the balance between them.
void LimitToSixteenBit(const float* mix, size_t frames, int channels, int sampleRate, float& gain, int16_t* out)
{
    // The share of the remaining gap closed per frame. At 48000 the time constant is 3840 frames,
    // so the share is about 0.00026.
    const float release = 1.0f - std::exp(-1.0f / (kLimiterReleaseSeconds * float(sampleRate)));
    for (size_t f = 0; f < frames; ++f)
    {
        const float* in = mix + f * channels;
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(in[c]));
        // A frame peaking at 1.9 wants a gain of 0.95 / 1.9 = 0.5; a frame at or under the ceiling
        // wants 1.
        const float wanted = peak > kLimiterCeiling ? kLimiterCeiling / peak : 1.0f;
        // Downward the gain jumps, so the very frame that is too loud is already held. Upward it
        // moves a fraction of the way to the wanted value and so does not pass it, which keeps the
        // frames during a recovery under the ceiling as well.
        gain = wanted < gain ? wanted : std::min(1.0f, gain + (wanted - gain) * release);
        for (int c = 0; c < channels; ++c)
        {
            // The gain keeps every finite sample under the ceiling; the
            // clamp is for a mix that is not finite.
            float v = in[c] * gain;
            v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
            out[f * channels + c] = static_cast<int16_t>(std::lrintf(v * 32767.0f));
        }
    }
}

// The flag records that this system holds one reference on SDL's audio subsystem, which SDL
// counts; CloseDevice gives it back. After a failure the flag stays false, so the next call tries
// again.
bool SDLAudioAvailable(bool& initFlag)
{
    if (!initFlag)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        initFlag = true;
    }
    return true;
}
} // namespace

// Asking for the count may start SDL's audio subsystem. Auto-detect reports at least one driver
// even without SDL or a device, because Init then falls back to the null output, while the
// explicit SDL output can report zero.
int SystemImpl::DriverCount()
{
    switch (output)
    {
    case kOutputTest: return static_cast<int>(testDrivers.size());
    case kOutputSDL:
    case kOutputAutoDetect:
        if (!SDLAudioAvailable(sdlAudioInit))
            return output == kOutputSDL ? 0 : 1;
        {
            // SDL returns -1 when it cannot list the devices, hence the lower bounds.
            int n = SDL_GetNumAudioDevices(0);
            return output == kOutputSDL ? std::max(n, 0) : std::max(n, 1);
        }
    default: return 1; // the null outputs have one driver
    }
}

// Needs sampleRate, bufferLength and driver to be set beforehand, which is why Init settles the
// rate first and SetDriver stores the new index before calling. Outputs other than SDL have no
// device to open and succeed at once.
Result SystemImpl::OpenDevice()
{
    if (output != kOutputSDL)
        return kOK;
    if (!SDLAudioAvailable(sdlAudioInit))
        return kErrOutputInit;
    // A null name asks SDL for the default device. It stays null when the driver index lies
    // outside the current list, for instance after a device has gone.
    const char* name = nullptr;
    int n = SDL_GetNumAudioDevices(0);
    if (driver >= 0 && driver < n)
        name = SDL_GetAudioDeviceName(driver, 0);
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(OutputChannels());
    // The field is 16 bits wide and the device's own buffer is capped at 8192 frames. Mixer blocks
    // may be up to 16384 frames; they are queued whole, so the two sizes need not match.
    want.samples = static_cast<Uint16>(std::min<unsigned>(bufferLength, 8192));
    want.callback = nullptr; // pushed from the mixer thread
    SDL_AudioSpec have{};
    // With no changes allowed in the last argument, SDL converts to whatever the hardware runs at,
    // so the mixer can go on queueing 16-bit samples at its own rate and channel count.
    sdlDevice = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (sdlDevice == 0)
        return kErrOutputInit;
    // SDL opens a device paused; without this call the queue would fill and nothing would be
    // heard.
    SDL_PauseAudioDevice(sdlDevice, 0);
    deviceHeld = false;
    return kOK;
}

// Gives back both the device and the subsystem, in that order, since the device depends on the
// subsystem. System::Close closes just the device, so this is the step that balances
// SDLAudioAvailable when the system is released.
void SystemImpl::CloseDevice()
{
    if (sdlDevice)
    {
        SDL_CloseAudioDevice(sdlDevice);
        sdlDevice = 0;
    }
    if (sdlAudioInit)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioInit = false;
    }
}

// Does nothing when no recording is open, so callers need not check. They hold the system lock,
// which keeps MixBlock from writing to the file while it is being closed; the null pointer then
// tells later blocks that there is no recorder.
void SystemImpl::FinishRecording()
{
    if (!wav)
        return;
    uint8_t header[44];
    WavHeader(header, wavChannels, sampleRate, wavFrames);
    std::fseek(wav, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof(header), wav);
    std::fclose(wav);
    wav = nullptr;
}

// Decides for the coming block which voices are real: at most softwareChannels of them, the rest
// being marked virtual. Paused channels count too, as long as they are in use and have not ended.
void SystemImpl::AssignVirtualVoices()
{
    int active = 0;
    for (auto& c : channelPool)
        if (c->inUse && !c->ended)
            ++active;
    // With enough real voices for everyone the ranking is skipped. The flags are still cleared
    // across the whole pool, or a channel made virtual in a busier block would stay so.
    if (active <= softwareChannels)
    {
        for (auto& c : channelPool)
            c->isVirtual = false;
        return;
    }
    // Real voices go to the most important, then most audible channels.
    ChannelImpl* order[4096];
    int n = 0;
    float gains[8][8];
    // Init allows at most 4095 channels, so the fixed array holds the whole pool and the mixer
    // thread needs no allocation here. Raising that limit means raising this array with it.
    for (auto& c : channelPool)
        if (c->inUse && !c->ended && n < 4096)
        {
            // The gain table is scratch and is not read again in this method; the channel count is
            // clamped to 8 to fit its dimensions.
            if (c->sound)
                c->ComputeGains(gains, std::clamp(c->sound->channels, 1, 8), OutputChannels());
            c->audibility *= GroupAudibility(c->group);
            order[n++] = c.get();
        }
    // A lower priority number ranks first, and the index breaks exact ties so that equal voices do
    // not trade places from block to block. With two real voices and (priority, audibility) of
    // (10, 0.2), (128, 0.9) and (128, 0.5), the first two are real and the third is virtual.
    std::sort(order, order + n, [](const ChannelImpl* a, const ChannelImpl* b) {
        if (a->priority != b->priority)
            return a->priority < b->priority;
        if (a->audibility != b->audibility)
            return a->audibility > b->audibility;
        return a->index < b->index;
    });
    for (int i = 0; i < n; ++i)
        order[i]->isVirtual = i >= softwareChannels;
}

// True when running the graph could only give the silence the output buffer already holds.
// Anything that might still make a sound has to be tested here, since MixBlock skips the graph on
// a true answer and that sound would be lost.
bool SystemImpl::BlockIsQuiet() const
{
    // The buffer must already hold a full block of zeros: 1024 frames of stereo need a count of
    // 2048. MixBlock resets the count after output voices have written, which forces the graph to
    // run and overwrite their sound.
    if (soundCard == nullptr || soundCard->zeroSamples < size_t(bufferLength) * size_t(OutputChannels()))
        return false;
    // A paused channel still counts as sounding while part of its pause fade is left, so the fade
    // is heard to its end. Pausing the channel's group silences it in the same way as pausing the
    // channel.
    for (const auto& c : channelPool)
        if (c->inUse && !c->ended && ((!c->paused && !GroupPaused(c->group)) || c->pauseFadeLeft > 0))
            return false;
    if (TailsPending())
        return false;
    for (OutputVoiceImpl* voice : voices)
        if (voice->MayWrite())
            return false;
    for (const DSPImpl* dsp : dsps)
    {
        if (!dsp->active || dsp->bypass)
            continue;
        // A script's filter may make sound from silence; a low-pass filter
        // rings on until its state has died away.
        if (dsp->kind == kDSPKindCustom && dsp->description.read)
            return false;
        if (dsp->kind == kDSPKindLowPass)
            for (const float* state : dsp->lowPassState)
                for (int i = 0; i < 4; ++i)
                    if (state[i] != 0.0f)
                        return false;
    }
    return true;
}

// Produces one block, and the caller must hold the system lock. The order matters: the graph fills
// the buffer, output voices add to it, the suspend or resume ramp shapes the sum, then the tap
// sees the float mix, and last the limiter makes the 16-bit copy for the file and the device. The
// tap can therefore see samples above the limiter's ceiling.
void SystemImpl::MixBlock()
{
    const int channels = OutputChannels();
    ++blockIndex;
    // While everything is paused (the player hidden, say) the graph would
    // only mix silence again: the output gets the silent block it holds.
    if (!BlockIsQuiet())
    {
        AssignVirtualVoices();
        ProcessDSP(soundCard, bufferLength, channels);
        if (endTailsPending)
            MakeEndTails();
    }
    bool voiced = false;
    // Mix stands on the left of the || on purpose: the other way round, the first voice that wrote
    // would stop the ones after it from being mixed.
    for (OutputVoiceImpl* voice : voices)
        voiced = voice->Mix(soundCard->buffer.data, bufferLength, channels, sampleRate) || voiced;
    // Voices their owners released mid-sound go once their fade is out.
    for (size_t i = voices.size(); i-- > 0;)
        if (voices[i]->FadedOut())
        {
            delete voices[i];
            voices.erase(voices.begin() + std::ptrdiff_t(i));
        }
    // The buffer no longer holds silence, so the next block must not be taken for quiet; otherwise
    // the voices' old samples would stay in it and play again.
    if (voiced)
        soundCard->zeroSamples = 0;
    if (outputFall || outputRise)
        RampOutput(soundCard->buffer.data, bufferLength, channels);
    const float* mix = soundCard->buffer.data;
    const size_t n = size_t(bufferLength) * channels;
    if (tap)
        tap(mix, bufferLength, channels, tapUserData);
    // The conversion runs when something consumes it, so the limiter gain stands still while there
    // is neither a recording nor a device. The scratch buffer was sized in Init for exactly one
    // block.
    if (wav || sdlDevice)
    {
        LimitToSixteenBit(mix, bufferLength, channels, sampleRate, limiterGain, deviceScratch.data());
        if (wav)
        {
            std::fwrite(deviceScratch.data(), sizeof(int16_t), n, wav);
            wavFrames += bufferLength;
            // The header follows every block: a run that ends without closing the
            // system still leaves a whole file.
            uint8_t header[44];
            WavHeader(header, wavChannels, sampleRate, wavFrames);
            // The write position is saved and restored around the header, so the next block is
            // appended after the samples and not over them.
            const long end = std::ftell(wav);
            std::fseek(wav, 0, SEEK_SET);
            std::fwrite(header, 1, sizeof(header), wav);
            std::fseek(wav, end, SEEK_SET);
        }
        // The queue mark is in bytes: one second of stereo at 48000 is 192000. Going past it drops
        // everything queued, and the new block starts the queue afresh, so the sound skips forward
        // and does not lag further and further behind.
        if (sdlDevice)
        {
            // Under the virtual clock the run may outpace the device: keep at most a second queued.
            if (SDL_GetQueuedAudioSize(sdlDevice) > unsigned(sampleRate) * channels * 2)
                SDL_ClearQueuedAudio(sdlDevice);
            SDL_QueueAudio(sdlDevice, deviceScratch.data(), static_cast<Uint32>(n * sizeof(int16_t)));
        }
    }
    // The clock advances for quiet blocks too, so time goes on while everything is paused. It
    // counts frames in whole blocks, which AdvanceVirtualClock relies on when it divides by the
    // block length.
    dspClock.fetch_add(bufferLength, std::memory_order_relaxed);
    ++blocksMixed;
}

// Shapes one block as a straight fade, and the rest of the block keeps the end value. With a
// length of 4 a rise multiplies by 0.25, 0.5, 0.75, 1 and then 1; a fall by 0.75, 0.5, 0.25, 0 and
// then 0. The length is tailFrames, held between one frame and the block.
void SystemImpl::RampOutput(float* mix, unsigned frames, int channels)
{
    const unsigned length = std::max(1u, std::min(tailFrames, frames));
    // Taking the request with an exchange makes it good for one block; while it stays set, the
    // suspended mixer loop keeps mixing. If a fall and a rise are both pending, the fall wins.
    const bool fall = outputFall.exchange(false);
    for (unsigned k = 0; k < frames; ++k)
    {
        float g = k < length ? float(k + 1) / float(length) : 1.0f;
        if (fall)
            g = 1.0f - g;
        for (int c = 0; c < channels; ++c)
            mix[size_t(k) * channels + c] *= g;
    }
    // Tells MixerResume whether the output really went down to silence and so needs a rise.
    outputFallen = fall;
    outputRise = false;
}

// Returns true while queued sound is still playing, and the caller then looks again shortly. The
// device is paused once its queue is empty, so the falling block is heard in full. Returns false
// when there is nothing to wait for: no device, or one already held.
bool SystemImpl::HoldDeviceWhenDrained()
{
    if (!sdlDevice || deviceHeld)
        return false;
    if (SDL_GetQueuedAudioSize(sdlDevice) > 0)
        return true;
    SDL_PauseAudioDevice(sdlDevice, 1);
    deviceHeld = true;
    return false;
}

// Each pass picks one way to run: suspended, virtual clock, non-real-time output, SDL device, or
// null output paced by the wall clock. Sleeping is done on mixerWake under mixerWaitMutex and
// mixing under the system lock, and the thread does not hold both at once.
void SystemImpl::MixerThreadMain()
{
    bool announced = false;
    // Tried again on later passes because the callback may be set after the thread has started.
    // The closing call at the end of the thread is made just when the opening one was, so the two
    // stay paired.
    auto announce = [&] {
        if (!announced && threadCallback)
        {
            threadCallback(true, threadCallbackData);
            announced = true;
        }
    };
    announce();
    const auto start = std::chrono::steady_clock::now();
    uint64_t realBlocks = 0;
    for (;;)
    {
        bool renderOne = false;
        {
            std::unique_lock<std::mutex> wait(mixerWaitMutex);
            if (mixerQuit)
                break;
            // Blocks already requested under the virtual clock are still rendered while suspended;
            // otherwise a caller waiting in RenderBlocks would sleep until the resume.
            if (mixerSuspended && !(virtualClock && blocksRendered < blocksRequested))
            {
                if (outputFall)
                {
                    // The suspend's last block, falling to silence.
                    wait.unlock();
                    // The wait mutex is released first because MixerSuspend and MixerResume take
                    // the system lock and then the wait mutex. Taking them in the opposite order
                    // here could deadlock.
                    std::lock_guard<std::recursive_mutex> guard(lock);
                    MixBlock();
                    continue;
                }
                // While the device drains there is nothing to notify this thread, so it polls
                // every 2 ms; afterwards it can sleep until it is woken.
                if (HoldDeviceWhenDrained())
                {
                    mixerWake.wait_for(wait, std::chrono::milliseconds(2));
                    continue;
                }
                mixerWake.wait(wait, [&] { return mixerQuit || !mixerSuspended || (virtualClock && blocksRendered < blocksRequested); });
                continue;
            }
            // The device is started again before the next block is queued, so the rise after a
            // resume is played without delay.
            if (deviceHeld)
            {
                deviceHeld = false;
                if (sdlDevice)
                    SDL_PauseAudioDevice(sdlDevice, 0);
            }
            if (virtualClock)
            {
                if (blocksRendered >= blocksRequested)
                {
                    // Asleep until the next request: the caller does a
                    // frame's other work meanwhile, on the same processor
                    // where the two share one.
                    mixerWake.wait(wait, [&] { return mixerQuit || !virtualClock || blocksRendered < blocksRequested; });
                    continue;
                }
                renderOne = true;
            }
        }
        announce();
        if (renderOne)
        {
            {
                std::lock_guard<std::recursive_mutex> guard(lock);
                MixBlock();
            }
            // The caller wakes once, when its last block is done.
            bool last;
            {
                // The count changes under the same mutex RenderBlocks waits with, so the caller
                // cannot test the old count and then miss the notification. It is taken after the
                // system lock has been released.
                std::lock_guard<std::mutex> wait(mixerWaitMutex);
                last = ++blocksRendered >= blocksRequested;
            }
            if (last)
                mixerDone.notify_all();
            continue;
        }
        // This output mixes nothing on its own and moves through the virtual clock alone. Without
        // that clock the thread just naps and looks again for a quit or a change of clock.
        if (output == kOutputNoSoundNRT)
        {
            std::unique_lock<std::mutex> wait(mixerWaitMutex);
            mixerWake.wait_for(wait, std::chrono::milliseconds(50));
            continue;
        }
        if (sdlDevice)
        {
            const unsigned frameBytes = unsigned(OutputChannels()) * 2;
            // The mark is numBuffers blocks, at least two. With 1024 frames, stereo and 4 buffers
            // it is 1024 * 4 * 4 = 16384 bytes, about 85 ms at 48000; below it the thread mixes
            // another block at once, without sleeping.
            if (SDL_GetQueuedAudioSize(sdlDevice) < bufferLength * frameBytes * unsigned(std::max(numBuffers, 2)))
            {
                std::lock_guard<std::recursive_mutex> guard(lock);
                MixBlock();
                continue;
            }
            // The device takes what is queued a block at a time and the mark
            // leaves several blocks queued: half a block's sleep refills in
            // time, where waking more often only spends the processor.
            const auto halfBlock = std::chrono::microseconds(int64_t(500000.0 * bufferLength / std::max(sampleRate, 1)));
            std::unique_lock<std::mutex> wait(mixerWaitMutex);
            mixerWake.wait_for(wait, std::max<std::chrono::microseconds>(halfBlock, std::chrono::milliseconds(1)));
            continue;
        }
        // Null output: keep pace with the wall clock.
        auto due = start + std::chrono::duration<double>(double(realBlocks) * bufferLength / sampleRate);
        {
            std::unique_lock<std::mutex> wait(mixerWaitMutex);
            // Each due time is worked out from the start time and the block count, not from the
            // previous wake-up, so late wake-ups do not add up to drift. The predicate cuts the
            // wait short for a quit or a switch to the virtual clock, and the loop then starts
            // over to act on it.
            if (mixerWake.wait_until(wait, due, [&] { return mixerQuit || virtualClock; }))
                continue;
        }
        std::lock_guard<std::recursive_mutex> guard(lock);
        MixBlock();
        ++realBlocks;
    }
    if (announced && threadCallback)
        threadCallback(false, threadCallbackData);
}

// The quit flag is cleared before the thread exists, so a system that was closed can be started
// again without the new thread leaving at once.
void SystemImpl::StartMixer()
{
    mixerQuit = false;
    mixerThread = std::thread([this] { MixerThreadMain(); });
}

// Must be called without the system lock: the mixer may be waiting for that lock to mix a block,
// and the join would then not return. The flag is set under the wait mutex so a thread about to
// sleep cannot miss it, and mixerDone also frees a caller waiting in RenderBlocks. Calling it with
// no thread running is fine.
void SystemImpl::StopMixer()
{
    {
        std::lock_guard<std::mutex> wait(mixerWaitMutex);
        mixerQuit = true;
        mixerWake.notify_all();
        mixerDone.notify_all();
    }
    if (mixerThread.joinable())
        mixerThread.join();
}
} // namespace detail

using namespace detail;

// Declares s and holds the system lock until the enclosing method returns. The lock is recursive,
// so a method may call another that uses the macro, and a callback made under it may call back in
// on the same thread. Methods that wait for the mixer thread (Close, AdvanceVirtualClock,
// RenderBlocks) must not use it, since the mixer needs the lock to mix.
#define KIT_SYSTEM()                    \
    SystemImpl* s = Impl(this);         \
    std::lock_guard<std::recursive_mutex> guard(s->lock)

namespace
{
// The system most recently initialised. Close clears it just when it still points to the system
// being closed, so closing an older system leaves a newer one in place.
SystemImpl* g_OutputSystem = nullptr; // see GetOutputSystem
}

System* GetOutputSystem() { return g_OutputSystem; }

// The caller owns the result and gives it back with Release. Outputs, formats and buffer sizes are
// chosen between this call and Init.
Result SystemCreate(System** system)
{
    if (!system)
        return kErrInvalidParam;
    *system = new SystemImpl();
    return kOK;
}

// Close comes first so that the mixer thread is gone before the voices are touched. Voices still
// owned elsewhere outlive the system; their pointer to it is cleared so they do not reach freed
// memory.
Result System::Release()
{
    SystemImpl* s = Impl(this);
    Close();
    s->CloseDevice();
    for (OutputVoiceImpl* voice : s->voices)
    {
        // A released voice still fading has no owner left to delete it.
        if (voice->released)
            delete voice;
        else
            voice->system = nullptr;
    }
    delete s;
    return kOK;
}

// When Init was given no driver data, out is left untouched and the result is false.
bool System::GetSessionDriverData(SessionDriverData& out)
{
    SystemImpl* s = Impl(this);
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (s->hasSessionData)
        out = s->sessionData;
    return s->hasSessionData;
}

// Everything is built under the lock, and the mixer thread starts last, when the graph and its
// buffers are complete. It can be called again after Close.
Result System::Init(int maxChannels, unsigned flags, void* extraDriverData)
{
    SystemImpl* s = Impl(this);
    {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        if (s->initialized)
            return kErrInitialized;
        if (maxChannels < 1 || maxChannels > 4095)
            return kErrInvalidParam;
        if (extraDriverData)
        {
            s->sessionData = *static_cast<const SessionDriverData*>(extraDriverData);
            s->hasSessionData = true;
        }
        // The choice replaces the auto-detect setting, so GetOutput reports the output in use from
        // here on, and a later Init after Close does not detect again.
        if (s->output == kOutputAutoDetect)
            s->output = (SDLAudioAvailable(s->sdlAudioInit) && SDL_GetNumAudioDevices(0) > 0) ? kOutputSDL : kOutputNoSound;
        int nativeRate = kDefaultRate;
        if (s->output == kOutputTest)
        {
            if (s->driver < 0 || s->driver >= static_cast<int>(s->testDrivers.size()))
                return kErrOutputInit;
            const TestDriver& d = s->testDrivers[s->driver];
            if (d.failsInit)
                return kErrOutputInit;
            if (d.nativeRate > 0)
                nativeRate = d.nativeRate;
        }
        // A rate from SetSoftwareFormat wins over the driver's native rate, which wins over the
        // default. A test driver with a native rate of 44100 and no requested rate gives 44100.
        s->sampleRate = s->softwareFormatRate > 0 ? s->softwareFormatRate : nativeRate;
        if (s->bufferLength == 0)
            s->bufferLength = 1024;
        // The device is opened before the channels and the graph are built, so a failure here
        // leaves none of them to take down.
        Result r = s->OpenDevice();
        if (r != kOK)
            return r;

        s->maxChannels = maxChannels;
        s->channelPool.clear();
        for (int i = 0; i < maxChannels; ++i)
        {
            auto ch = std::make_unique<ChannelImpl>();
            ch->system = s;
            ch->index = i;
            // The channel and its unit point at each other. The raw pointer stays good when the
            // unique_ptr moves into the pool, because the channel object itself does not move.
            ch->unit = s->NewInternalDSP(kDSPKindChannel, "Channel");
            ch->unit->channel = ch.get();
            ch->top = ch->unit;
            s->channelPool.push_back(std::move(ch));
        }
        s->soundCard = s->NewInternalDSP(kDSPKindSoundCard, "Device output");
        // The master group's signal path runs from its sum through its head to the sound card.
        // Groups made later are attached to this group in CreateChannelGroup.
        ChannelGroupImpl* master = new ChannelGroupImpl();
        master->system = s;
        master->name = "ChannelGroup";
        master->isMaster = true;
        master->head = s->NewInternalDSP(kDSPKindGroupFader, "ChannelGroup");
        master->head->group = master;
        master->sum = s->NewInternalDSP(kDSPKindGroupSum, "ChannelGroup Sum");
        master->sum->group = master;
        s->Connect(master->sum, master->head);
        master->last = master->sum;
        s->Connect(master->head, s->soundCard);
        s->master = master;
        s->groups.push_back(master);
        for (DSPImpl* d : s->dsps)
            s->EnsureDSPBuffers(d);
        s->outputBuffer.Resize(size_t(s->bufferLength) * s->OutputChannels(), kMemoryDSPBuffer);
        s->deviceScratch.assign(size_t(s->bufferLength) * s->OutputChannels(), 0);
        s->AllocateTails();
        // The frame clock, the block counters and the virtual time go back to zero together;
        // AdvanceVirtualClock compares the virtual time with the frame clock, so one left over
        // from an earlier run would upset its count.
        s->dspClock.store(0);
        s->blockIndex = 0;
        s->blocksRequested = 0;
        s->blocksRendered = 0;
        s->virtualTime = 0.0;
        s->initialized = true;
        // This comes after initialized is set because InitRecorder does nothing before that. It
        // catches up on recorders created before the system had a rate and channel count.
        for (SystemImpl::OutputPlugin& plugin : s->outputPlugins)
            s->InitRecorder(plugin);
        // A recording started before Init could not know its channel count and marked it with 0.
        // It is filled in here, before the first block rewrites the header.
        if (s->wav && s->wavChannels == 0)
        {
            s->wavChannels = s->OutputChannels();
            s->wavFrames = 0;
        }
    }
    s->StartMixer();
    g_OutputSystem = s;
    return kOK;
}

// The mixer is stopped before the lock is taken, as StopMixer requires. Then things go in order of
// use: channels before the sounds they play, groups before the remaining units, and the master
// group after the units. Closing a system that is not initialised succeeds.
Result System::Close()
{
    SystemImpl* s = Impl(this);
    if (g_OutputSystem == s)
        g_OutputSystem = nullptr;
    s->StopMixer();
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (!s->initialized)
        return kOK;
    s->FinishRecording();
    s->tailFrames = 0; // nothing is mixed after this: stopped voices leave no tail
    s->tails.clear();
    for (auto& c : s->channelPool)
        s->EndChannel(c.get());
    // Both this loop and the one over the units take the last entry until the list is empty, so
    // they depend on the release call removing that entry from the list.
    while (!s->sounds.empty())
        s->ReleaseSound(s->sounds.back());
    // The loop walks a copy because releasing a group may change the list. The master is skipped
    // and deleted by hand below.
    for (ChannelGroupImpl* g : std::vector<ChannelGroupImpl*>(s->groups))
        if (!g->isMaster)
            g->Release();
    while (!s->dsps.empty())
        s->DestroyDSP(s->dsps.back());
    delete s->master;
    s->master = nullptr;
    s->soundCard = nullptr;
    s->groups.clear();
    s->channelPool.clear();
    // SDL's audio subsystem stays up for a possible next Init; CloseDevice gives it back on
    // release.
    if (s->sdlDevice)
    {
        SDL_CloseAudioDevice(s->sdlDevice);
        s->sdlDevice = 0;
    }
    s->initialized = false;
    return kOK;
}

// While held, non-blocking sounds stay in the loading state however often Update runs; the first
// Update after the hold is lifted opens them in the order they were created.
Result System::HoldNonBlockingOpens(bool hold)
{
    KIT_SYSTEM();
    s->holdOpens = hold;
    return kOK;
}

Result System::DeferNextPlays(unsigned count)
{
    KIT_SYSTEM();
    s->deferredPlays = count;
    return kOK;
}

// Does the work that belongs on the caller's thread: finishing opens, recycling ended channels,
// asking the roll-off callback and reporting device changes. The lock is held throughout,
// callbacks included, so a slow callback holds up the mixer.
Result System::Update()
{
    KIT_SYSTEM();
    if (!s->initialized)
        return kErrUninitialized;
    // Non-blocking opens complete here, on the caller's frame.
    std::vector<SoundImpl*> pending;
    // Swapping into a local list lets a callback create further non-blocking sounds during the
    // loop; those land in the system's list and wait for the next Update.
    if (!s->holdOpens)
        pending.swap(s->pendingOpens);
    for (SoundImpl* sound : pending)
    {
        SoundOpenInfo* info = sound->pendingHasInfo ? &sound->pendingInfo : nullptr;
        const char* source = sound->pendingName.c_str();
        // The caller's memory may be gone by now, so the source is the copy CreateSound made, and
        // the length is set to match it.
        if (sound->mode & (kModeOpenMemory | kModeOpenMemoryPoint))
        {
            source = reinterpret_cast<const char*>(sound->pendingMemory.data());
            if (info)
                info->length = static_cast<unsigned>(sound->pendingMemory.size());
        }
        std::vector<uint8_t> keep;
        if (sound->mode & (kModeOpenMemory | kModeOpenMemoryPoint))
            keep = sound->pendingMemory; // OpenSound copies from here again
        if (!keep.empty())
            source = reinterpret_cast<const char*>(keep.data());
        // The non-blocking flag is taken off so that the open happens now, and put back afterwards
        // so the sound keeps the mode it was created with.
        Result r = s->OpenSound(sound, source, sound->mode & ~kModeNonBlocking, info, sound->pendingStream);
        sound->mode |= kModeNonBlocking;
        sound->openResult = r;
        sound->openState = r == kOK ? kOpenStateReady : kOpenStateError;
        for (SoundImpl* sub : sound->subSounds)
            if (sub)
                sub->openState = sound->openState;
        // Called after the state and result are stored, so the callback already sees the sound as
        // ready or failed.
        if (info && info->onOpened)
            info->onOpened(sound, r);
    }
    for (auto& c : s->channelPool)
        if (c->inUse && c->ended)
            s->EndChannel(c.get());
    // The engine's roll-off is asked here, on the caller's thread, once per update.
    if (s->rolloffCallback)
        for (auto& c : s->channelPool)
            if (c->inUse && c->Is3D())
            {
                const Vector& p = c->pos3D;
                // A head-relative position already has the listener at its origin, so its own
                // length is the distance. Otherwise the listener is subtracted first: a source at
                // (4, 4, 0) heard from (1, 0, 0) is 5 away.
                Vector rel = (c->mode & kMode3DHeadRelative) ? p
                             : Vector{p.x - s->listenerPos.x, p.y - s->listenerPos.y, p.z - s->listenerPos.z};
                c->rolloffAnswer = s->rolloffCallback(c.get(), std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z));
            }
    if (s->output == kOutputSDL && s->sdlAudioInit)
    {
        // A negative stored count means there is no usable earlier count, so this one is just
        // recorded and no change is reported.
        int n = SDL_GetNumAudioDevices(0);
        if (s->sdlDeviceCount >= 0 && n != s->sdlDeviceCount)
            s->deviceListChanged = true;
        s->sdlDeviceCount = n;
    }
    // Cleared before the callback runs, so a change raised from inside it is kept for the next
    // Update and not lost.
    if (s->deviceListChanged)
    {
        s->deviceListChanged = false;
        if (s->systemCallback)
            s->systemCallback(this, kSystemCallbackDeviceListChanged, nullptr, nullptr);
    }
    return kOK;
}

Result System::GetVersion(unsigned* version)
{
    if (!version)
        return kErrInvalidParam;
    *version = 0x00010000;
    return kOK;
}

// The driver index goes back to 0 because it counted in the previous output's list and could be
// out of range in the new one.
Result System::SetOutput(int output)
{
    KIT_SYSTEM();
    if (s->initialized)
        return kErrInitialized;
    switch (output)
    {
    case kOutputAutoDetect:
    case kOutputNoSound:
    case kOutputNoSoundNRT:
    case kOutputSDL:
    case kOutputTest: break;
    default: return kErrInvalidParam;
    }
    s->output = output;
    s->driver = 0;
    return kOK;
}

Result System::GetOutput(int* output)
{
    if (!output)
        return kErrInvalidParam;
    *output = Impl(this)->output;
    return kOK;
}

Result System::GetNumDrivers(int* count)
{
    KIT_SYSTEM();
    if (!count)
        return kErrInvalidParam;
    *count = s->DriverCount();
    return kOK;
}

// Test drivers carry their own id, while SDL devices and the null output get one hashed from the
// name. The name is cut to fit nameLength and stays terminated, and either result may be skipped
// with a null pointer.
Result System::GetDriverInfo(int id, char* name, int nameLength, Guid* guid)
{
    KIT_SYSTEM();
    if (id < 0 || id >= s->DriverCount())
        return kErrInvalidParam;
    char text[128] = "Null output";
    Guid g{};
    if (s->output == kOutputTest)
    {
        std::snprintf(text, sizeof(text), "%s", s->testDrivers[id].name);
        g = s->testDrivers[id].guid;
    }
    else if ((s->output == kOutputSDL || s->output == kOutputAutoDetect) && s->sdlAudioInit && id < SDL_GetNumAudioDevices(0))
    {
        const char* n = SDL_GetAudioDeviceName(id, 0);
        std::snprintf(text, sizeof(text), "%s", n ? n : "Audio device");
        HashGuid(text, &g);
    }
    else
        HashGuid(text, &g);
    if (name && nameLength > 0)
        std::snprintf(name, nameLength, "%s", text);
    if (guid)
        *guid = g;
    return kOK;
}

Result System::GetDriverCaps(int id, unsigned* caps, int* minFrequency, int* maxFrequency, int* controlPanelSpeakerMode)
{
    KIT_SYSTEM();
    if (id < 0 || id >= s->DriverCount())
        return kErrInvalidParam;
    if (caps) *caps = 0;
    if (minFrequency) *minFrequency = 8000;
    if (maxFrequency) *maxFrequency = 192000;
    if (controlPanelSpeakerMode)
        *controlPanelSpeakerMode = s->output == kOutputTest ? s->testDrivers[id].speakerMode : kSpeakerModeStereo;
    return kOK;
}

// Before Init this just stores the index for OpenDevice to use later. The value -1 means the first
// driver, and index 0 is accepted even when the output lists no drivers.
Result System::SetDriver(int driver)
{
    KIT_SYSTEM();
    if (driver < -1 || driver >= std::max(s->DriverCount(), 1))
        return kErrInvalidParam;
    if (driver == -1)
        driver = 0;
    if (!s->initialized)
    {
        s->driver = driver;
        return kOK;
    }
    // Switching devices while running reopens the output.
    const int previous = s->driver;
    // Stored before the open because OpenDevice reads it. If the new device fails, the old index
    // is put back and the old device reopened, so the error leaves the system on the driver it
    // had.
    s->driver = driver;
    if (s->output == kOutputTest && s->testDrivers[driver].failsInit)
    {
        s->driver = previous;
        return kErrOutputInit;
    }
    if (s->output == kOutputSDL)
    {
        if (s->sdlDevice)
            SDL_CloseAudioDevice(s->sdlDevice);
        s->sdlDevice = 0;
        if (s->OpenDevice() != kOK)
        {
            s->driver = previous;
            s->OpenDevice();
            return kErrOutputInit;
        }
    }
    return kOK;
}

Result System::GetDriver(int* driver)
{
    if (!driver)
        return kErrInvalidParam;
    *driver = Impl(this)->driver;
    return kOK;
}

Result System::SetSoftwareChannels(int count)
{
    KIT_SYSTEM();
    if (s->initialized)
        return kErrInitialized;
    if (count < 0 || count > 4095)
        return kErrInvalidParam;
    s->softwareChannels = count;
    return kOK;
}

Result System::GetSoftwareChannels(int* count)
{
    if (!count)
        return kErrInvalidParam;
    *count = Impl(this)->softwareChannels;
    return kOK;
}

// The sample rate and the input channel limit are what this stores, and a limit of 0 is taken as
// 8. The rate is a request that Init applies. A test driver that accepts 44100 and 48000 refuses
// 22050, while one with an empty list accepts any rate in range.
Result System::SetSoftwareFormat(int sampleRate, int format, int numOutputChannels, int maxInputChannels, int resampleMethod)
{
    KIT_SYSTEM();
    if (s->initialized)
        return kErrInitialized;
    if (sampleRate < 8000 || sampleRate > 192000 || maxInputChannels < 0 || maxInputChannels > 8)
        return kErrInvalidParam;
    if (s->output == kOutputTest && s->driver >= 0 && s->driver < static_cast<int>(s->testDrivers.size()))
    {
        const TestDriver& d = s->testDrivers[s->driver];
        bool accepted = d.acceptedRateCount == 0;
        for (unsigned i = 0; i < d.acceptedRateCount && i < 8; ++i)
            accepted |= d.acceptedRates[i] == sampleRate;
        if (!accepted)
            return kErrInvalidParam;
    }
    s->softwareFormatRate = sampleRate;
    s->maxInputChannels = maxInputChannels == 0 ? 8 : maxInputChannels;
    return kOK;
}

// Before Init this follows the same order of preference as Init, so the caller learns the rate it
// would get. Every result pointer may be null.
Result System::GetSoftwareFormat(int* sampleRate, int* format, int* numOutputChannels, int* maxInputChannels, int* resampleMethod, int* bits)
{
    KIT_SYSTEM();
    int rate = s->initialized ? s->sampleRate : s->softwareFormatRate;
    if (rate == 0)
    {
        rate = kDefaultRate;
        if (s->output == kOutputTest && s->driver >= 0 && s->driver < static_cast<int>(s->testDrivers.size()) &&
            s->testDrivers[s->driver].nativeRate > 0)
            rate = s->testDrivers[s->driver].nativeRate;
    }
    if (sampleRate) *sampleRate = rate;
    if (format) *format = kFormatPCMFloat;
    if (numOutputChannels) *numOutputChannels = 0;
    if (maxInputChannels) *maxInputChannels = s->maxInputChannels;
    if (resampleMethod) *resampleMethod = 1;
    if (bits) *bits = 32;
    return kOK;
}

// The block length is also the step of the frame clock and of the virtual clock; numBuffers sets
// how many blocks the mixer keeps queued on an SDL device.
Result System::SetDSPBufferSize(unsigned bufferLength, int numBuffers)
{
    KIT_SYSTEM();
    if (s->initialized)
        return kErrInitialized;
    if (bufferLength < 16 || bufferLength > 16384 || numBuffers < 2 || numBuffers > 64)
        return kErrInvalidParam;
    s->bufferLength = bufferLength;
    s->numBuffers = numBuffers;
    return kOK;
}

Result System::GetDSPBufferSize(unsigned* bufferLength, int* numBuffers)
{
    SystemImpl* s = Impl(this);
    if (bufferLength) *bufferLength = s->bufferLength;
    if (numBuffers) *numBuffers = s->numBuffers;
    return kOK;
}

// A test driver's refusals are a bit mask indexed by mode: mode 3 is refused when bit 3, value 8,
// is set.
Result System::SetSpeakerMode(int mode)
{
    KIT_SYSTEM();
    if (s->initialized)
        return kErrInitialized;
    if (mode < kSpeakerModeRaw || mode >= kSpeakerModeCount)
        return kErrInvalidParam;
    if (s->output == kOutputTest && s->driver >= 0 && s->driver < static_cast<int>(s->testDrivers.size()) &&
        (s->testDrivers[s->driver].refusedSpeakerModes & (1u << mode)))
        return kErrInvalidSpeaker;
    s->speakerMode = mode;
    return kOK;
}

Result System::GetSpeakerMode(int* mode)
{
    if (!mode)
        return kErrInvalidParam;
    *mode = Impl(this)->speakerMode;
    return kOK;
}

// An open callback is useless without the other three, so it is accepted only together with them.
// A null open takes the callbacks out again.
Result System::SetFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek, int blockAlign)
{
    KIT_SYSTEM();
    if (open && (!close || !read || !seek))
        return kErrInvalidParam;
    s->fileOpen = open;
    s->fileClose = close;
    s->fileRead = read;
    s->fileSeek = seek;
    return kOK;
}

Result System::SetCallback(SystemCallback callback)
{
    KIT_SYSTEM();
    s->systemCallback = callback;
    return kOK;
}

Result System::SetStreamBufferSize(unsigned size, unsigned sizeType)
{
    KIT_SYSTEM();
    if (size == 0)
        return kErrInvalidParam;
    s->streamBufferSize = size;
    return kOK;
}

Result System::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    KIT_SYSTEM();
    // The finite tests are needed besides the range tests, because a NaN makes every comparison
    // false and would pass as in range.
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale) ||
        distanceFactor <= 0.0f || rolloffScale < 0.0f || dopplerScale < 0.0f)
        return kErrInvalidParam;
    s->dopplerScale = dopplerScale;
    s->distanceFactor = distanceFactor;
    s->rolloffScale = rolloffScale;
    return kOK;
}

Result System::Get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    SystemImpl* s = Impl(this);
    if (dopplerScale) *dopplerScale = s->dopplerScale;
    if (distanceFactor) *distanceFactor = s->distanceFactor;
    if (rolloffScale) *rolloffScale = s->rolloffScale;
    return kOK;
}

// All four vectors are checked before any is stored, so one bad value leaves the listener as it
// was. A null vector keeps its current value.
Result System::Set3DListenerAttributes(int listener, const Vector* pos, const Vector* vel, const Vector* forward, const Vector* up)
{
    KIT_SYSTEM();
    if (listener != 0)
        return kErrInvalidParam;
    auto finite = [](const Vector* v) { return !v || (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z)); };
    if (!finite(pos) || !finite(vel) || !finite(forward) || !finite(up))
        return kErrInvalidFloat;
    if (pos) s->listenerPos = *pos;
    if (vel) s->listenerVel = *vel;
    if (forward) s->listenerForward = *forward;
    if (up) s->listenerUp = *up;
    return kOK;
}

Result System::Get3DListenerAttributes(int listener, Vector* pos, Vector* vel, Vector* forward, Vector* up)
{
    KIT_SYSTEM();
    if (listener != 0)
        return kErrInvalidParam;
    if (pos) *pos = s->listenerPos;
    if (vel) *vel = s->listenerVel;
    if (forward) *forward = s->listenerForward;
    if (up) *up = s->listenerUp;
    return kOK;
}

Result System::Set3DRolloffCallback(RolloffCallback callback)
{
    KIT_SYSTEM();
    s->rolloffCallback = callback;
    return kOK;
}

// Works without the lock, so it does not wait for a block being mixed. A single load gives both
// halves, so they belong together: a clock of 4294967306 comes out as hi 1 and lo 10.
Result System::GetDSPClock(unsigned* hi, unsigned* lo)
{
    uint64_t clock = Impl(this)->dspClock.load(std::memory_order_relaxed);
    if (hi) *hi = static_cast<unsigned>(clock >> 32);
    if (lo) *lo = static_cast<unsigned>(clock);
    return kOK;
}

// A blocking open reports its own error and leaves *sound null. A non-blocking one hands out a
// sound in the loading state at once, and Update opens it and stores the result.
Result System::CreateSound(const char* nameOrData, unsigned mode, SoundOpenInfo* openInfo, Sound** sound)
{
    KIT_SYSTEM();
    if (!sound)
        return kErrInvalidParam;
    *sound = nullptr;
    if (!s->initialized)
        return kErrUninitialized;
    if (!nameOrData && !(mode & kModeOpenUser))
        return kErrInvalidParam;
    SoundImpl* snd = new SoundImpl();
    snd->system = s;
    if (mode & kModeNonBlocking)
    {
        snd->mode = mode;
        snd->openState = kOpenStateLoading;
        snd->pendingStream = (mode & kModeCreateStream) != 0;
        if (openInfo)
        {
            snd->pendingInfo = *openInfo;
            snd->pendingHasInfo = true;
        }
        if (mode & (kModeOpenMemory | kModeOpenMemoryPoint))
        {
            if (!openInfo || openInfo->length == 0)
            {
                delete snd;
                return kErrInvalidParam;
            }
            const uint8_t* p = reinterpret_cast<const uint8_t*>(nameOrData);
            // The bytes are copied because the open happens in a later Update, when the caller may
            // have freed them; this is why a memory open needs a length here.
            snd->pendingMemory.assign(p, p + openInfo->length);
        }
        else if (nameOrData)
            snd->pendingName = nameOrData;
        s->sounds.push_back(snd);
        s->pendingOpens.push_back(snd);
        *sound = snd;
        return kOK;
    }
    Result r = s->OpenSound(snd, nameOrData, mode, openInfo, false);
    // The sound is not yet in the system's list, so it is deleted directly, along with any
    // sub-sounds made before the failure.
    if (r != kOK)
    {
        for (SoundImpl* sub : snd->subSounds)
            delete sub;
        delete snd;
        return r;
    }
    s->sounds.push_back(snd);
    *sound = snd;
    return kOK;
}

Result System::CreateStream(const char* nameOrData, unsigned mode, SoundOpenInfo* openInfo, Sound** sound)
{
    return CreateSound(nameOrData, mode | kModeCreateStream, openInfo, sound);
}

// The description is copied and its name forcibly terminated. The user data and default parameters
// are in place before the create callback runs, so the callback finds a complete unit.
Result System::CreateDSP(const DSPUnitDefinition* description, DSP** dsp)
{
    KIT_SYSTEM();
    if (!description || !dsp)
        return kErrInvalidParam;
    *dsp = nullptr;
    if (!s->initialized)
        return kErrUninitialized;
    if (description->parameterCount < 0 || (description->parameterCount > 0 && !description->parameters))
        return kErrInvalidParam;
    DSPImpl* d = s->NewInternalDSP(kDSPKindCustom, "");
    d->description = *description;
    d->description.name[sizeof(d->description.name) - 1] = 0;
    d->state.unitData = description->userData;
    for (int i = 0; i < description->parameterCount; ++i)
        d->parameters.push_back(description->parameters[i].defaultValue);
    if (d->description.create)
    {
        Result r = d->description.create(&d->state);
        if (r != kOK)
        {
            // A unit whose create callback failed was not set up, so its release callback is
            // removed before the unit is destroyed.
            d->description.release = nullptr;
            s->DestroyDSP(d);
            return r;
        }
    }
    *dsp = d;
    return kOK;
}

Result System::CreateDSPByType(int type, DSP** dsp)
{
    KIT_SYSTEM();
    if (!dsp)
        return kErrInvalidParam;
    *dsp = nullptr;
    if (!s->initialized)
        return kErrUninitialized;
    if (type != kDSPTypeLowPass)
        return kErrUnsupported;
    DSPImpl* d = s->NewInternalDSP(kDSPKindLowPass, "Lowpass");
    d->parameters = {5000.0f, 1.0f};
    *dsp = d;
    return kOK;
}

// Built like the master group, with the sum feeding the head, but then attached to the master and
// not to the sound card. It needs Init first, because the master does not exist before that.
Result System::CreateChannelGroup(const char* name, ChannelGroup** group)
{
    KIT_SYSTEM();
    if (!group)
        return kErrInvalidParam;
    *group = nullptr;
    if (!s->initialized)
        return kErrUninitialized;
    ChannelGroupImpl* g = new ChannelGroupImpl();
    g->system = s;
    g->name = name ? name : "";
    g->head = s->NewInternalDSP(kDSPKindGroupFader, "ChannelGroup");
    g->head->group = g;
    g->sum = s->NewInternalDSP(kDSPKindGroupSum, "ChannelGroup Sum");
    g->sum->group = g;
    s->Connect(g->sum, g->head);
    g->last = g->sum;
    s->groups.push_back(g);
    s->AttachGroup(g, s->master);
    *group = g;
    return kOK;
}

// Before Init and after Close there is no master, so *group is set to null and the call reports an
// uninitialised system.
Result System::GetMasterChannelGroup(ChannelGroup** group)
{
    KIT_SYSTEM();
    if (!group)
        return kErrInvalidParam;
    *group = s->master;
    return s->master ? kOK : kErrUninitialized;
}

Result System::PlaySound(int channelIndex, Sound* sound, bool paused, Channel** channel)
{
    KIT_SYSTEM();
    if (!sound)
        return kErrInvalidParam;
    return s->PlayOn(channelIndex, Impl(sound), nullptr, paused, channel);
}

// Just custom and low-pass units can be played; the units behind channels, groups and the sound
// card are parts of the graph and are refused.
Result System::PlayDSP(int channelIndex, DSP* dsp, bool paused, Channel** channel)
{
    KIT_SYSTEM();
    if (!dsp || (Impl(dsp)->kind != kDSPKindCustom && Impl(dsp)->kind != kDSPKindLowPass))
        return kErrInvalidParam;
    return s->PlayOn(channelIndex, nullptr, Impl(dsp), paused, channel);
}

// Paused and virtual channels are included; a channel drops out as soon as it has ended, even
// before Update recycles it.
Result System::GetChannelsPlaying(int* channels)
{
    KIT_SYSTEM();
    if (!channels)
        return kErrInvalidParam;
    int n = 0;
    for (auto& c : s->channelPool)
        n += c->inUse && !c->ended;
    *channels = n;
    return kOK;
}

Result System::SetUserData(void* userData)
{
    Impl(this)->userData = userData;
    return kOK;
}

Result System::GetUserData(void** userData)
{
    if (!userData)
        return kErrInvalidParam;
    *userData = Impl(this)->userData;
    return kOK;
}

Result System::SetTestDrivers(const TestDriver* drivers, int count)
{
    KIT_SYSTEM();
    if (count < 0 || (count > 0 && !drivers))
        return kErrInvalidParam;
    s->testDrivers.assign(drivers, drivers + count);
    return kOK;
}

// The list is replaced now, but the callback comes from the next Update, as it does for a real
// device change. The nested call takes the lock again, which the recursive mutex allows.
Result System::SimulateDeviceListChange(const TestDriver* drivers, int count)
{
    KIT_SYSTEM();
    Result r = SetTestDrivers(drivers, count);
    if (r == kOK)
        s->deviceListChanged = true;
    return r;
}

// Setting the request count to the rendered count drops any outstanding work, so the mixer starts
// idle. The notification gets it out of whatever wait suited the previous clock.
Result System::SetVirtualClock(bool enabled)
{
    SystemImpl* s = Impl(this);
    std::lock_guard<std::mutex> wait(s->mixerWaitMutex);
    s->virtualClock = enabled;
    s->blocksRequested = s->blocksRendered.load();
    s->virtualTime = 0.0;
    s->virtualFramesTarget = 0;
    s->mixerWake.notify_all();
    return kOK;
}

// The system lock is not taken here, because the mixer needs it to render the blocks this call
// waits for. When no whole new block is due, it returns without rendering.
Result System::AdvanceVirtualClock(double seconds)
{
    SystemImpl* s = Impl(this);
    if (!std::isfinite(seconds) || seconds < 0.0)
        return kErrInvalidParam;
    if (!s->initialized || !s->virtualClock)
        return kErrUninitialized;
    {
        // A suspended output lets no time pass: resuming goes on where it stopped.
        std::lock_guard<std::mutex> wait(s->mixerWaitMutex);
        if (s->mixerSuspended)
            return kOK;
    }
    // The running total is converted, not the single step, so fractions of a block carry over. At
    // 48000 with 1024-frame blocks, steps of 1/60 second add 800 frames: the totals 800, 1600 and
    // 2400 give 0, 1 and 2 blocks, so the second and third steps render one block each.
    s->virtualTime += seconds;
    const uint64_t frames = static_cast<uint64_t>(s->virtualTime * s->sampleRate);
    const uint64_t blocks = frames / s->bufferLength;
    const uint64_t have = s->dspClock.load() / s->bufferLength;
    return blocks > have ? RenderBlocks(static_cast<unsigned>(blocks - have)) : kOK;
}

// Has the mixer thread render exactly `blocks` blocks while the caller waits.
Result System::RenderBlocks(unsigned blocks)
{
    SystemImpl* s = Impl(this);
    if (!s->initialized || !s->virtualClock)
        return kErrUninitialized;
    // The caller must not hold the system lock here, or the mixer could not mix and neither side
    // would go on. The wait also ends when the mixer is told to quit, so Close on another thread
    // does not leave the caller asleep.
    std::unique_lock<std::mutex> wait(s->mixerWaitMutex);
    s->blocksRequested += blocks;
    s->mixerWake.notify_all();
    // The caller sleeps while the mixer renders: a watching caller would
    // only take the processor the mixer (or another process) needs.
    s->mixerDone.wait(wait, [&] { return s->mixerQuit || s->blocksRendered >= s->blocksRequested; });
    return kOK;
}

// Returns without waiting: the mixer thread mixes the falling block, lets the device drain and
// then pauses it. A second suspend does not ask for a second fall.
Result System::MixerSuspend()
{
    KIT_SYSTEM();
    std::lock_guard<std::mutex> wait(s->mixerWaitMutex);
    // The virtual clock lets no time pass while suspended: nothing is cut.
    if (!s->mixerSuspended && !s->virtualClock && s->output != kOutputNoSoundNRT)
        s->outputFall = true;
    s->mixerSuspended = true;
    s->mixerWake.notify_all();
    return kOK;
}

Result System::MixerResume()
{
    KIT_SYSTEM();
    std::lock_guard<std::mutex> wait(s->mixerWaitMutex);
    // Resumed before its fall was mixed, the output never stopped.
    if (s->outputFall.exchange(false))
        s->outputFallen = false;
    // A rise is wanted just when the fall was really mixed. Suspend, one block, resume gives a
    // fade down and a fade up; suspend and resume before any block give neither.
    s->outputRise = s->outputFallen;
    s->outputFallen = false;
    s->mixerSuspended = false;
    s->mixerWake.notify_all();
    return kOK;
}

Result System::IsMixerSuspended(bool* suspended)
{
    KIT_SYSTEM();
    if (!suspended)
        return kErrInvalidParam;
    std::lock_guard<std::mutex> wait(s->mixerWaitMutex);
    *suspended = s->mixerSuspended;
    return kOK;
}

// The lock makes the callback and its data change together between two blocks. The tap runs on the
// mixer thread with the lock held, so a slow one delays the output. A null callback turns it off.
Result System::SetOutputTap(OutputTapCallback callback, void* userData)
{
    KIT_SYSTEM();
    s->tap = callback;
    s->tapUserData = userData;
    return kOK;
}

// Needs both a recorder and an initialised system, and is called from Init and from
// CreateOutputRecorder, so whichever happens second does the work.
void SystemImpl::InitRecorder(OutputPlugin& plugin)
{
    if (!plugin.recorder || !initialized)
        return;
    // The plug-in's answer is its own business: a refusal leaves the
    // system's output as it is.
    int format = kFormatPCMFloat;
    plugin.description.init(plugin.recorder.get(), 0, sampleRate, OutputChannels(), &format);
}

// Plug-ins are told apart by name: registering the same name again returns the first handle and
// keeps the first description. Handles are the index plus one, so 0 stays free as an invalid
// handle.
Result System::RegisterOutput(const OutputPluginDefinition* description, unsigned* handle)
{
    KIT_SYSTEM();
    if (!description || !handle || !description->driverCount || !description->driverName || !description->init)
        return kErrInvalidParam;
    for (size_t i = 0; i < s->outputPlugins.size(); ++i)
        if (std::strncmp(s->outputPlugins[i].description.name, description->name, sizeof(description->name)) == 0)
        {
            *handle = unsigned(i + 1);
            return kOK;
        }
    s->outputPlugins.push_back(SystemImpl::OutputPlugin{*description, nullptr});
    *handle = unsigned(s->outputPlugins.size());
    return kOK;
}

// A plug-in has one recorder, made at the first call and handed out again afterwards. The plug-in
// entry owns it, so the caller must not delete it.
Result System::CreateOutputRecorder(unsigned handle, OutputState** recorder, uint32_t info[2])
{
    KIT_SYSTEM();
    if (!recorder || handle == 0 || handle > s->outputPlugins.size())
        return kErrInvalidParam;
    SystemImpl::OutputPlugin& plugin = s->outputPlugins[handle - 1];
    if (!plugin.recorder)
    {
        auto state = std::make_unique<OutputState>();
        state->recorderData = plugin.description.userData;
        int drivers = 0;
        // On failure the new state is dropped and not stored, so a later call can try again.
        if (plugin.description.driverCount(state.get(), &drivers) != kOK || drivers < 1)
            return kErrOutputInit;
        plugin.recorder = std::move(state);
        s->InitRecorder(plugin);
    }
    // Asked afresh on every call, so info gives the present driver count even for an existing
    // recorder.
    int drivers = 0;
    plugin.description.driverCount(plugin.recorder.get(), &drivers);
    if (info)
    {
        info[0] = handle;
        info[1] = uint32_t(drivers);
    }
    *recorder = plugin.recorder.get();
    return kOK;
}

// An earlier recording is finished first. The provisional header reserves the first 44 bytes so
// that samples start behind it, and MixBlock replaces it after each block. Before Init the channel
// count is left at 0 as a mark for Init to fill in.
Result System::StartRecording(const char* wavPath)
{
    KIT_SYSTEM();
    if (!wavPath)
        return kErrInvalidParam;
    s->FinishRecording();
    s->wav = std::fopen(wavPath, "wb");
    if (!s->wav)
        return kErrFileNotFound;
    uint8_t header[44];
    s->wavChannels = s->initialized ? s->OutputChannels() : 0;
    WavHeader(header, std::max(s->wavChannels, 1), s->sampleRate, 0);
    std::fwrite(header, 1, sizeof(header), s->wav);
    s->wavFrames = 0;
    return kOK;
}

Result System::StopRecording()
{
    KIT_SYSTEM();
    s->FinishRecording();
    return kOK;
}

// May be set while the mixer runs; the thread then makes its opening call on a later pass, before
// it mixes again.
Result System::SetThreadCallback(ThreadCallback callback, void* userData)
{
    KIT_SYSTEM();
    s->threadCallback = callback;
    s->threadCallbackData = userData;
    return kOK;
}

Result System::GetMixStats(uint64_t* blocksMixed, uint64_t* allocationsInMixer)
{
    KIT_SYSTEM();
    if (blocksMixed) *blocksMixed = s->blocksMixed;
    if (allocationsInMixer) *allocationsInMixer = s->allocationsInMixer;
    return kOK;
}
} // namespace AudioKit
