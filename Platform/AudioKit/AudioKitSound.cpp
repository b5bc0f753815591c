// Sounds: decoded samples, streams decoded on the mixer thread, user PCM,
// sub-sounds and loop points.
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
// Opens sounds and hands out their samples as floats, either from a fully decoded PCM buffer or
// through a sliding window over a stream. OpenSound fills a SoundImpl from user callbacks or from
// a decoder, and DecodeWhole does the work for encoded sounds that are not streamed. FrameSample
// is the read side: it indexes the PCM buffer directly, or has EnsureWindow decode the stretch
// that holds the frame. Sub-sounds share their parent's PCM buffer, and ReleaseSound takes
// channels, sub-sounds and list entries apart before deleting. The public Sound methods are thin
// calls on this state, and those that release a sound or set its loop points take the system's
// lock.
const unsigned kStreamWindowFrames = 4096;

// Zero marks a format that cannot be converted; OpenSound relies on it to refuse such user sounds.
int BytesPerSample(int format)
{
    switch (format)
    {
    case kFormatPCM8: return 1;
    case kFormatPCM16: return 2;
    case kFormatPCM24: return 3;
    case kFormatPCM32:
    case kFormatPCMFloat: return 4;
    default: return 0;
    }
}

// Integer formats are signed and divided by their negative full scale, so the lowest value gives
// exactly -1 and the highest falls just short of 1: in 8 bits, -128 gives -1.0 and 127 gives about
// 0.992. The memcpy calls allow samples at unaligned addresses.
float SampleToFloat(const uint8_t* p, int format)
{
    switch (format)
    {
    case kFormatPCM8: return static_cast<int8_t>(p[0]) / 128.0f;
    case kFormatPCM16: { int16_t v; std::memcpy(&v, p, 2); return v / 32768.0f; }
    // The three bytes go into the top of the integer and the shift down carries the sign: bytes 00
    // 00 80 become -8388608, which is -1.0.
    case kFormatPCM24: { int32_t v = (p[0] << 8) | (p[1] << 16) | (p[2] << 24); return (v >> 8) / 8388608.0f; }
    case kFormatPCM32: { int32_t v; std::memcpy(&v, p, 4); return static_cast<float>(v / 2147483648.0); }
    case kFormatPCMFloat: { float v; std::memcpy(&v, p, 4); return v; }
    default: return 0.0f;
    }
}

// Converts user PCM bytes of `format` to floats.
void ConvertUser(const uint8_t* bytes, size_t samples, int format, float* out)
{
    int bps = BytesPerSample(format);
    for (size_t i = 0; i < samples; ++i)
        out[i] = SampleToFloat(bytes + i * bps, format);
}

// Takes a snapshot of the parent's settings but shares its samples. Later changes to the parent's
// mode or loop points do not reach the sub-sound. The parent's own fields, loop points included,
// must be set before this is called.
SoundImpl* NewSubSound(SoundImpl* parent)
{
    SoundImpl* sub = new SoundImpl();
    sub->system = parent->system;
    sub->mode = parent->mode;
    sub->type = parent->type;
    sub->format = parent->format;
    sub->channels = parent->channels;
    sub->bits = parent->bits;
    sub->defaultFrequency = parent->defaultFrequency;
    sub->lengthFrames = parent->lengthFrames;
    sub->loopStart = parent->loopStart;
    sub->loopEnd = parent->loopEnd;
    sub->pcm = parent->pcm;
    sub->parent = parent;
    return sub;
}
} // namespace

// Makes the window hold `frame`, decoding a new stretch that begins exactly there if it does not.
// Reading forward is cheap: after frames 0 to 4095, asking for 4096 matches decoderFrame and needs
// no seek, while going back to 100 seeks first. False means that no sample is available for the
// frame.
bool SoundImpl::EnsureWindow(uint64_t frame)
{
    if (frame >= windowStart && frame < windowStart + windowFrames)
        return true;
    // The window is allocated on first need and then reused; the system counts each time this
    // happens.
    if (streamWindow.count < size_t(kStreamWindowFrames) * channels)
    {
        if (!streamWindow.Resize(size_t(kStreamWindowFrames) * channels, kMemoryStreamDecode))
            return false;
        if (system)
            ++system->allocationsInMixer;
    }
    // A user stream without a seek callback can only be read forward, so a jump fails here.
    if (frame != decoderFrame)
    {
        bool ok = false;
        if (decoder)
            ok = decoder->Seek(frame);
        else if (pcmSetPos)
            ok = pcmSetPos(this, 0, static_cast<unsigned>(frame), kTimeUnitPCM) == kOK;
        if (!ok)
            return false;
        decoderFrame = frame;
    }
    unsigned got = 0;
    if (decoder)
        got = decoder->Read(streamWindow.data, kStreamWindowFrames);
    else if (pcmRead)
    {
        size_t bytes = size_t(kStreamWindowFrames) * channels * BytesPerSample(userFormat);
        if (userScratch.size() < bytes)
            return false; // sized at creation
        // Cleared first, so whatever the callback leaves unwritten plays as silence in the integer
        // formats and in float alike. The window counts as full whenever the callback succeeds.
        std::memset(userScratch.data(), 0, bytes);
        if (pcmRead(this, userScratch.data(), static_cast<unsigned>(bytes)) != kOK)
            return false;
        ConvertUser(userScratch.data(), size_t(kStreamWindowFrames) * channels, userFormat, streamWindow.data);
        got = kStreamWindowFrames;
    }
    windowStart = frame;
    // At the end of the data this is 0, so the window covers no frame and the next request tries
    // to decode again.
    windowFrames = got;
    decoderFrame = frame + got;
    return got > 0;
}

// Returns one sample, with silence for frames past the end or that fail to decode. `channel` is
// not checked and must be below the sound's channel count. On a stream the call can seek and
// decode, so it changes the sound's state and must not run on two threads at once.
float SoundImpl::FrameSample(uint64_t frame, int channel)
{
    if (pcm)
    {
        if (frame >= pcm->frames)
            return 0.0f;
        return pcm->samples.data[frame * pcm->channels + channel];
    }
    if (!isStream || frame >= lengthFrames || !EnsureWindow(frame))
        return 0.0f;
    return streamWindow.data[(frame - windowStart) * channels + channel];
}

// Decodes a whole sound straight into its PCM buffer, sized from the length
// the decoder reports; the buffer grows only when the data runs past it.
Result DecodeWhole(Decoder& decoder, PCMData& pcm)
{
    const size_t channels = size_t(pcm.channels);
    const size_t kChunk = 8192;
    const size_t kMaxSamples = size_t(1) << 31; // a header promising less than it decodes forever
    // A damaged header can promise any length: trust it up to 256 MiB of
    // samples and let the data itself grow the buffer past that.
    const size_t kTrustedSamples = size_t(1) << 26;
    // Capacity counts frames, not samples: for stereo the trusted limit is 33554432 frames. A
    // decoder that reports no length starts with room for 65536 frames.
    size_t capacity = decoder.frames > 0 ? size_t(std::min<uint64_t>(decoder.frames, kTrustedSamples / channels)) : 65536;
    if (!pcm.samples.Resize(capacity * channels, kMemorySampleData, false))
        return kErrMemory;
    std::vector<float> overflow;
    size_t frames = 0;
    for (;;)
    {
        if (frames < capacity)
        {
            const unsigned want = unsigned(std::min(kChunk, capacity - frames));
            // Reads land directly behind the frames already held, and `want` never passes the free
            // room.
            const unsigned got = decoder.Read(pcm.samples.data + frames * channels, want);
            if (got == 0)
                break;
            frames += got;
            continue;
        }
        // Full: read one more chunk aside before growing, so an exact
        // length costs no copy.
        overflow.resize(kChunk * channels);
        const unsigned got = decoder.Read(overflow.data(), unsigned(kChunk));
        if (got == 0)
            break;
        // Checked before growing, which also guarantees that the capped capacity below still holds
        // frames + got.
        if ((frames + got) * channels > kMaxSamples)
            return kErrFormat;
        KitBuffer grown;
        // Doubling keeps the number of copies low. With 65536 frames full and 8192 more read, the
        // new capacity is 131072, not 73728.
        const size_t newCapacity = std::min(std::max(capacity * 2, frames + got), kMaxSamples / channels);
        if (!grown.Resize(newCapacity * channels, kMemorySampleData, false))
            return kErrMemory;
        std::memcpy(grown.data, pcm.samples.data, frames * channels * sizeof(float));
        std::memcpy(grown.data + frames * channels, overflow.data(), size_t(got) * channels * sizeof(float));
        pcm.samples.Swap(grown);
        capacity = newCapacity;
        frames += got;
    }
    if (frames == 0)
        return kErrFileEOF;
    // The count actually decoded, which can be less than the buffer's capacity; the room behind it
    // was never zeroed and must not be read.
    pcm.frames = frames;
    return kOK;
}

// Fills a sound that the caller has already created. It is not deleted here on failure, so the
// caller still owns it, possibly half filled. User sounds take their format from openInfo and
// their data from callbacks; others go through a reader and a decoder. Either way a stream keeps
// its source for later, while a sample ends up with its PCM buffer complete.
Result SystemImpl::OpenSound(SoundImpl* sound, const char* nameOrData, unsigned mode, const SoundOpenInfo* openInfo, bool stream)
{
    sound->mode = mode;
    // The creator's user data is the sound's from the start: a user-fed
    // sample is read through its callback before creation returns.
    sound->userData = openInfo ? openInfo->userData : nullptr;
    sound->isStream = stream || (mode & kModeCreateStream) != 0;
    if (sound->isStream)
        sound->mode |= kModeCreateStream;

    if (mode & kModeOpenUser)
    {
        if (!openInfo || openInfo->channelCount < 1 || openInfo->channelCount > 8 || openInfo->sampleRate <= 0 ||
            BytesPerSample(openInfo->sampleFormat) == 0)
            return kErrInvalidParam;
        sound->type = kSoundTypeUser;
        sound->channels = openInfo->channelCount;
        sound->defaultFrequency = static_cast<float>(openInfo->sampleRate);
        sound->userFormat = openInfo->sampleFormat;
        sound->format = openInfo->sampleFormat;
        sound->bits = BytesPerSample(openInfo->sampleFormat) * 8;
        size_t frameBytes = size_t(sound->channels) * BytesPerSample(openInfo->sampleFormat);
        // For user sounds the length is in bytes, and a partial frame at the end is dropped: 1002
        // bytes of 16-bit stereo make 250 frames.
        sound->lengthFrames = openInfo->length / frameBytes;
        sound->pcmRead = openInfo->readPCM;
        sound->pcmSetPos = openInfo->seekPCM;
        if (sound->isStream)
        {
            if (!sound->pcmRead)
                return kErrInvalidParam;
            // Sized for one whole window now, because EnsureWindow refuses to read into a smaller
            // scratch buffer.
            sound->userScratch.assign(size_t(kStreamWindowFrames) * frameBytes, 0);
            // A stream of unstated length is treated as practically endless: about 24.8 hours at
            // 48000 Hz.
            if (sound->lengthFrames == 0)
                sound->lengthFrames = 0xFFFFFFFFull;
        }
        else
        {
            auto pcm = std::make_shared<PCMData>();
            pcm->channels = sound->channels;
            pcm->frames = sound->lengthFrames;
            if (!pcm->samples.Resize(size_t(pcm->frames) * pcm->channels, kMemorySampleData))
                return kErrMemory;
            if (sound->pcmRead && pcm->frames > 0)
            {
                std::vector<uint8_t> bytes(size_t(pcm->frames) * frameBytes, 0);
                size_t done = 0;
                const size_t chunk = size_t(16384) * frameBytes;
                // The callback is fed pieces of at most 16384 frames. If it fails, the loop stops
                // and the rest stays zero, but the sound still opens at its full length.
                while (done < bytes.size())
                {
                    size_t n = std::min(chunk, bytes.size() - done);
                    if (sound->pcmRead(sound, bytes.data() + done, static_cast<unsigned>(n)) != kOK)
                        break;
                    done += n;
                }
                ConvertUser(bytes.data(), size_t(pcm->frames) * pcm->channels, openInfo->sampleFormat, pcm->samples.data);
            }
            sound->pcm = pcm;
        }
    }
    else
    {
        size_t offset = openInfo ? openInfo->startOffset : 0;
        size_t length = openInfo ? openInfo->length : 0;
        auto reader = std::make_unique<FileReader>();
        Result r;
        if (mode & (kModeOpenMemory | kModeOpenMemoryPoint))
        {
            // For memory the length is the size of the block.
            if (!openInfo || openInfo->length == 0)
                return kErrInvalidParam;
            const uint8_t* base = reinterpret_cast<const uint8_t*>(nameOrData);
            if (sound->isStream)
            {
                // A stream reads on later: keep our own copy, the caller's
                // block may go away. A sample is decoded whole before this
                // call returns and needs none.
                sound->pendingMemory.assign(base, base + openInfo->length);
                // The reader must be given the copy's address, not the caller's. The copy
                // therefore has to stay unchanged for as long as the stream reads from it.
                base = sound->pendingMemory.data();
            }
            r = reader->OpenMemory(base, openInfo->length, offset, 0);
        }
        else
            r = reader->OpenFile(this, openInfo, nameOrData, offset, length);
        if (r != kOK)
            return r;
        // Declared after the reader it is built on, so an early return destroys the decoder first.
        std::unique_ptr<Decoder> decoder;
        r = CreateDecoder(reader.get(), mode, openInfo, decoder);
        if (r != kOK)
            return r;
        sound->type = decoder->type;
        sound->channels = decoder->channels;
        sound->format = decoder->format;
        sound->bits = decoder->bits;
        sound->defaultFrequency = static_cast<float>(decoder->rate);
        if (decoder->channels > maxInputChannels)
            return kErrFormat;
        if (sound->isStream)
        {
            sound->lengthFrames = decoder->frames;
            // FrameSample stops a stream at its length, so one of unknown length could not be
            // played.
            if (sound->lengthFrames == 0)
                return kErrFormat;
            // Decoder and reader move into the sound together, since the decoder was created on a
            // plain pointer to the reader.
            sound->decoder = std::move(decoder);
            sound->reader = std::move(reader);
        }
        else
        {
            // Samples and compressed samples are decoded whole at creation.
            auto pcm = std::make_shared<PCMData>();
            pcm->channels = decoder->channels;
            Result decoded = DecodeWhole(*decoder, *pcm);
            if (decoded != kOK)
                return decoded;
            sound->pcm = pcm;
            // The decoded count replaces whatever length the file's header claimed.
            sound->lengthFrames = pcm->frames;
            sound->pendingMemory.clear();
            sound->pendingMemory.shrink_to_fit();
        }
    }
    sound->loopStart = 0;
    // The loop covers the whole sound by default and its end is the last frame itself, not one
    // past it: 1000 frames give 0 to 999.
    sound->loopEnd = sound->lengthFrames > 0 ? static_cast<uint32_t>(std::min<uint64_t>(sound->lengthFrames - 1, 0xFFFFFFFFu)) : 0;
    // An encoded file is a bank holding one sub-sound.
    if (sound->type != kSoundTypeUser && sound->pcm)
        sound->subSounds.push_back(NewSubSound(sound));
    return kOK;
}

// The caller must hold the system's lock, as Sound::Release does. Channels go first because they
// point at the sound, and the deletion comes last. Sub-sounds are released with their parent, so
// pointers to them are dead afterwards too.
void SystemImpl::ReleaseSound(SoundImpl* sound)
{
    for (auto& channel : channelPool)
        if (channel->inUse && channel->sound == sound)
            EndChannel(channel.get());
    for (SoundImpl* sub : sound->subSounds)
        if (sub)
        {
            // Cut loose first, so the nested call does not search and edit the list being walked
            // here.
            sub->parent = nullptr;
            ReleaseSound(sub);
        }
    sound->subSounds.clear();
    if (sound->parent)
        for (SoundImpl*& s : sound->parent->subSounds)
            if (s == sound)
                s = nullptr;
    sounds.erase(std::remove(sounds.begin(), sounds.end(), sound), sounds.end());
    pendingOpens.erase(std::remove(pendingOpens.begin(), pendingOpens.end(), sound), pendingOpens.end());
    delete sound;
}
} // namespace detail

using namespace detail;

Result Sound::Release()
{
    SoundImpl* s = Impl(this);
    // The lock belongs to the system, not the sound, so it can still be unlocked after the sound
    // is deleted.
    std::lock_guard<std::recursive_mutex> guard(s->system->lock);
    s->system->ReleaseSound(s);
    return kOK;
}

Result Sound::GetSystemObject(System** system)
{
    if (!system)
        return kErrInvalidParam;
    *system = Impl(this)->system;
    return kOK;
}

Result Sound::SetUserData(void* userData)
{
    Impl(this)->userData = userData;
    return kOK;
}

Result Sound::GetUserData(void** userData)
{
    if (!userData)
        return kErrInvalidParam;
    *userData = Impl(this)->userData;
    return kOK;
}

Result Sound::GetNumSubSounds(int* count)
{
    if (!count)
        return kErrInvalidParam;
    // The list is not read while the sound is loading. The count includes slots whose sub-sound
    // has been released, for which GetSubSound returns an error.
    SoundImpl* s = Impl(this);
    if (s->openState == kOpenStateLoading)
        return kErrNotReady;
    *count = static_cast<int>(s->subSounds.size());
    return kOK;
}

// The parent keeps ownership: releasing it also releases the sub-sound returned here. On failure
// the output is null, provided the pointer to it was valid.
Result Sound::GetSubSound(int index, Sound** subsound)
{
    if (!subsound)
        return kErrInvalidParam;
    SoundImpl* s = Impl(this);
    *subsound = nullptr;
    if (s->openState == kOpenStateLoading)
        return kErrNotReady;
    if (index < 0 || index >= static_cast<int>(s->subSounds.size()) || !s->subSounds[index])
        return kErrInvalidParam;
    *subsound = s->subSounds[index];
    return kOK;
}

// Each output is optional. Buffering is reported as either 0 or 100, with nothing in between. A
// failed open returns its own error here, so the result speaks for the open and not for this
// query.
Result Sound::GetOpenState(int* state, unsigned* percentBuffered, bool* starving)
{
    SoundImpl* s = Impl(this);
    if (state)
        *state = s->openState;
    if (percentBuffered)
        *percentBuffered = s->openState == kOpenStateReady ? 100 : 0;
    if (starving)
        *starving = false;
    return s->openState == kOpenStateError ? s->openResult : kOK;
}

Result Sound::GetLength(unsigned* length, unsigned timeUnit)
{
    if (!length)
        return kErrInvalidParam;
    SoundImpl* s = Impl(this);
    if (s->openState != kOpenStateReady)
        return kErrNotReady;
    // Results that can exceed 32 bits in frames or bytes are capped at the largest unsigned value.
    // Milliseconds depend on the default frequency, which SetDefaults can change: 44100 frames
    // last 1000 ms at 44100 Hz but 2000 ms at 22050.
    switch (timeUnit)
    {
    case kTimeUnitPCM: *length = static_cast<unsigned>(std::min<uint64_t>(s->lengthFrames, 0xFFFFFFFFu)); return kOK;
    case kTimeUnitMS:
        *length = s->defaultFrequency > 0 ? static_cast<unsigned>(double(s->lengthFrames) * 1000.0 / s->defaultFrequency) : 0;
        return kOK;
    case kTimeUnitPCMBytes:
        *length = static_cast<unsigned>(std::min<uint64_t>(s->lengthFrames * s->channels * (s->bits / 8), 0xFFFFFFFFu));
        return kOK;
    default: return kErrInvalidParam;
    }
}

Result Sound::GetDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SoundImpl* s = Impl(this);
    if (frequency) *frequency = s->defaultFrequency;
    if (volume) *volume = s->defaultVolume;
    if (pan) *pan = s->defaultPan;
    if (priority) *priority = s->defaultPriority;
    return kOK;
}

Result Sound::SetDefaults(float frequency, float volume, float pan, int priority)
{
    SoundImpl* s = Impl(this);
    // Written as a negated comparison so that NaN is refused as well. Frequency and priority are
    // checked before anything is stored, while volume and pan are clamped instead: a volume of 1.5
    // becomes 1.
    if (!(frequency > 0.0f) || priority < 0 || priority > 256)
        return kErrInvalidParam;
    s->defaultFrequency = frequency;
    s->defaultVolume = std::clamp(volume, 0.0f, 1.0f);
    s->defaultPan = std::clamp(pan, -1.0f, 1.0f);
    s->defaultPriority = priority;
    return kOK;
}

// Describes the source data; decoded samples are held as floats whatever format is reported.
Result Sound::GetFormat(int* type, int* format, int* channels, int* bits)
{
    SoundImpl* s = Impl(this);
    if (type) *type = s->type;
    if (format) *format = s->format;
    if (channels) *channels = s->channels;
    if (bits) *bits = s->bits;
    return kOK;
}

Result Sound::SetLoopPoints(unsigned loopStart, unsigned loopStartType, unsigned loopEnd, unsigned loopEndType)
{
    SoundImpl* s = Impl(this);
    // Only PCM frames are accepted as the unit. Equal start and end points are allowed.
    if (loopStartType != kTimeUnitPCM || loopEndType != kTimeUnitPCM || loopStart > loopEnd)
        return kErrInvalidParam;
    // Both ends change under the lock, so code holding it never sees a new start with an old end.
    std::lock_guard<std::recursive_mutex> guard(s->system->lock);
    s->loopStart = loopStart;
    s->loopEnd = loopEnd;
    return kOK;
}

Result Sound::GetLoopPoints(unsigned* loopStart, unsigned loopStartType, unsigned* loopEnd, unsigned loopEndType)
{
    SoundImpl* s = Impl(this);
    if (loopStartType != kTimeUnitPCM || loopEndType != kTimeUnitPCM)
        return kErrInvalidParam;
    if (loopStart) *loopStart = s->loopStart;
    if (loopEnd) *loopEnd = s->loopEnd;
    return kOK;
}

Result Sound::SetMode(unsigned mode)
{
    SoundImpl* s = Impl(this);
    const unsigned changeable = kModeLoopOff | kModeLoopNormal | kModeLoopBidi | kMode2D | kMode3D |
                                kMode3DHeadRelative | kMode3DWorldRelative | kMode3DLogRolloff |
                                kMode3DLinearRolloff | kMode3DCustomRolloff;
    // The changeable bits are replaced as a group, not added to: passing only a loop flag also
    // clears the 2D and 3D bits. Bits outside the group, such as the stream flag, keep the value
    // they had at opening.
    s->mode = (s->mode & ~changeable) | (mode & changeable);
    return kOK;
}

Result Sound::GetMode(unsigned* mode)
{
    if (!mode)
        return kErrInvalidParam;
    *mode = Impl(this)->mode;
    return kOK;
}

Result Sound::SetLoopCount(int count)
{
    // Anything below -1 is stored as -1.
    Impl(this)->loopCount = count < -1 ? -1 : count;
    return kOK;
}

// Copies interleaved floats from the cursor on and advances it, so `buffer` needs room for frames
// times channels. Streams are refused because they hold no PCM buffer.
Result Sound::ReadData(float* buffer, unsigned frames, unsigned* framesRead)
{
    SoundImpl* s = Impl(this);
    if (!buffer || !s->pcm)
        return kErrInvalidParam;
    // The field is free for this use because FrameSample answers from the PCM buffer before it
    // ever reaches the stream window.
    uint64_t start = s->windowStart; // read cursor for samples
    uint64_t n = std::min<uint64_t>(frames, s->pcm->frames > start ? s->pcm->frames - start : 0);
    std::memcpy(buffer, s->pcm->samples.data + start * s->pcm->channels, size_t(n) * s->pcm->channels * sizeof(float));
    s->windowStart = start + n;
    if (framesRead)
        *framesRead = static_cast<unsigned>(n);
    // A short read still delivers its frames: with 1000 in all and the cursor at 900, asking for
    // 200 copies 100 and returns kErrFileEOF. Asking for exactly 100 returns kOK.
    return n < frames ? kErrFileEOF : kOK;
}

Result Sound::SeekData(unsigned pcm)
{
    SoundImpl* s = Impl(this);
    // The position just past the last frame is valid; a read of one or more frames from there
    // delivers none and returns kErrFileEOF.
    if (!s->pcm || pcm > s->pcm->frames)
        return kErrInvalidPosition;
    s->windowStart = pcm;
    return kOK;
}
} // namespace AudioKit
