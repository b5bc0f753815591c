// The audio kit's float mixer and decoders beside plain code doing the same
// work. Mixing: 64 looping mono voices of 44.1 kHz sound in a 48 kHz stereo
// mix (so every voice resamples), each placed in 3D around the listener with
// the default roll-off, 1,024-frame blocks; the baseline resamples the same
// decoded buffers linearly and pans them with fixed equal-power gains and a
// distance gain into a stereo block. Decoding: ten seconds of WAV, Ogg
// Vorbis and MPEG bytes (written with libsndfile) opened from memory by the
// kit as samples, beside libsndfile, libvorbisfile and libmpg123 decoding
// the same bytes to floats. The mix reports the kit's heap allocations per
// mixed block. The mix is timed on the wall clock: the kit mixes on its own
// thread.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <mpg123.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"

namespace
{
const int kVoices = 64;
const int kSoundRate = 44100;
const int kMixRate = 48000;
// At 48,000 frames a second one block holds 1024 / 48000 s, about 21.3 ms of sound.
const unsigned kBlock = 1024;
const int kSoundFrames = kSoundRate; // one second

// A mono sine with its peak at 0.25. The product starts from a double, so i / rate is never an
// integer division.
std::vector<float> Tone(int frames, double hz, int rate)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[size_t(i)] = 0.25f * float(std::sin(2.0 * M_PI * hz * i / rate));
    return v;
}

// libsndfile over bytes in memory, for writing and reading.
struct Memory
{
    std::vector<uint8_t> bytes;
    sf_count_t at = 0;
};
sf_count_t MLength(void* u) { return sf_count_t(static_cast<Memory*>(u)->bytes.size()); }
// SEEK_END lands in the last branch, where the offset is normally zero or negative: with 100 bytes
// held, -10 gives position 90.
sf_count_t MSeek(sf_count_t offset, int whence, void* u)
{
    Memory* m = static_cast<Memory*>(u);
    m->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : sf_count_t(m->bytes.size()) + offset;
    return m->at;
}
// Cuts the request to what is left: at position 90 of 100 bytes, a request for 20 copies 10. At
// the end it returns 0, which libsndfile takes as end of file.
sf_count_t MRead(void* p, sf_count_t n, void* u)
{
    Memory* m = static_cast<Memory*>(u);
    const sf_count_t k = std::max<sf_count_t>(0, std::min<sf_count_t>(n, sf_count_t(m->bytes.size()) - m->at));
    memcpy(p, m->bytes.data() + m->at, size_t(k));
    m->at += k;
    return k;
}
// Overwrites in place and grows the buffer only when the write passes its end: 8 bytes at position
// 40 of a 44-byte buffer resize it to 48. libsndfile seeks back to fill in header sizes, so a
// write must not simply append.
sf_count_t MWrite(const void* p, sf_count_t n, void* u)
{
    Memory* m = static_cast<Memory*>(u);
    if (size_t(m->at + n) > m->bytes.size())
        m->bytes.resize(size_t(m->at + n));
    memcpy(m->bytes.data() + m->at, p, size_t(n));
    m->at += n;
    return n;
}
sf_count_t MTell(void* u) { return static_cast<Memory*>(u)->at; }
// The entries follow the field order of SF_VIRTUAL_IO: length, seek, read, write, tell. The user
// pointer given to sf_open_virtual must be a Memory, since every callback casts to it.
SF_VIRTUAL_IO s_IO{&MLength, &MSeek, &MRead, &MWrite, &MTell};

// Encodes mono samples in the given libsndfile format and returns the file's bytes, or an empty
// vector when libsndfile won't open that format.
std::vector<uint8_t> Encode(int format, const std::vector<float>& samples, int rate)
{
    Memory out;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&s_IO, SFM_WRITE, &info, &out);
    if (!file)
        return {};
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    // Closing flushes the encoder and completes the header, so the bytes may be taken only after
    // this.
    sf_close(file);
    return out.bytes;
}

// The caller owns the system and must release it. Both kit benchmarks start from here, so they run
// with the same mix settings.
AudioKit::System* StartKit()
{
    AudioKit::System* system = nullptr;
    AudioKit::SystemCreate(&system);
    system->SetOutput(AudioKit::kOutputNoSoundNRT);
    system->SetSoftwareFormat(kMixRate, AudioKit::kFormatPCMFloat, 0, 8, 1);
    system->SetDSPBufferSize(kBlock, 4);
    system->SetSoftwareChannels(kVoices);
    system->Init(kVoices, 0, nullptr);
    system->SetVirtualClock(true);
    return system;
}

// The sound starts as null and is returned unchecked, so callers must be ready for null. A sound
// that did open is the caller's to release.
AudioKit::Sound* OpenFromMemory(AudioKit::System* system, const std::vector<uint8_t>& bytes, unsigned mode)
{
    AudioKit::SoundOpenInfo info{};
    info.recordSize = sizeof(info);
    info.length = unsigned(bytes.size());
    AudioKit::Sound* sound = nullptr;
    system->CreateSound(reinterpret_cast<const char*>(bytes.data()), mode | AudioKit::kModeOpenMemory, &info, &sound);
    return sound;
}

struct Voices
{
    std::vector<std::vector<float>> buffers; // decoded, one per voice
    std::vector<float> distance;
    std::vector<float> left, right;
};

// Built once, on the first call, and used by both mixing benchmarks, so they play identical
// samples at identical distances.
Voices& SharedVoices()
{
    static Voices v = [] {
        Voices voices;
        for (int i = 0; i < kVoices; ++i)
        {
            // Frequencies run from 110 to 929 Hz in whole numbers. Each one-second buffer
            // therefore holds whole cycles and loops without a jump.
            voices.buffers.push_back(Tone(kSoundFrames, 110.0 + 13.0 * i, kSoundRate));
            const float angle = float(i) * 0.1f;
            voices.distance.push_back(1.0f + float(i % 8));
            // The squares of the two gains add up to 1, so a voice keeps its power wherever it is
            // panned. Voice 0 gets left 1 and right 0.
            voices.left.push_back(std::cos(angle * 0.5f));
            voices.right.push_back(std::sin(angle * 0.5f));
        }
        return voices;
    }();
    return v;
}

void BM_KitMix64Voices(benchmark::State& state)
{
    Voices& voices = SharedVoices();
    AudioKit::System* system = StartKit();
    std::vector<AudioKit::Sound*> sounds;
    std::vector<uint8_t> wav;
    for (int i = 0; i < kVoices; ++i)
    {
        // The vector is overwritten on the next pass, so a sound must not need these bytes once it
        // has been opened.
        wav = Encode(SF_FORMAT_WAV | SF_FORMAT_FLOAT, voices.buffers[size_t(i)], kSoundRate);
        AudioKit::Sound* sound = OpenFromMemory(system, wav, AudioKit::kModeCreateSample | AudioKit::kMode3D | AudioKit::kModeLoopNormal);
        AudioKit::Channel* channel = nullptr;
        system->PlaySound(AudioKit::kChannelFree, sound, false, &channel);
        const float angle = float(i) * 0.1f;
        // A point on a level circle around the origin. Voice 10 has distance 1 + 10 % 8 = 3 and
        // angle 1.0, which gives about (1.62, 0, 2.52).
        AudioKit::Vector position{voices.distance[size_t(i)] * std::cos(angle), 0.0f, voices.distance[size_t(i)] * std::sin(angle)};
        AudioKit::Vector velocity{0, 0, 0};
        if (channel)
            channel->Set3DAttributes(&position, &velocity);
        sounds.push_back(sound);
    }
    system->Update();
    // One block is rendered before the counters are read, so what the first block allocates stays
    // out of the reported figure.
    system->RenderBlocks(1);
    uint64_t blocks0 = 0, allocations0 = 0;
    system->GetMixStats(&blocks0, &allocations0);
    for (auto _ : state)
        system->RenderBlocks(1);
    uint64_t blocks = 0, allocations = 0;
    system->GetMixStats(&blocks, &allocations);
    // The difference of two running totals: 300 allocations over 100 blocks would report 3. With
    // no new block counted it reports 0 instead of dividing by zero.
    state.counters["allocations_per_block"] = blocks > blocks0 ? double(allocations - allocations0) / double(blocks - blocks0) : 0.0;
    // Items are stereo output frames, not frames per voice. The plain mix counts the same way, so
    // the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    for (AudioKit::Sound* s : sounds)
        s->Release();
    system->Release();
}
BENCHMARK(BM_KitMix64Voices)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainMix64Voices(benchmark::State& state)
{
    Voices& voices = SharedVoices();
    // Each voice's read position in source frames, fraction included. It carries over from block
    // to block, so the sound runs on without a break.
    std::vector<double> position(kVoices, 0.0);
    std::vector<float> out(size_t(kBlock) * 2);
    // 44100 / 48000 = 0.91875 source frames per output frame, so a block uses up 940.8 source
    // frames of each voice.
    const double step = double(kSoundRate) / kMixRate;
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v)
        {
            const std::vector<float>& b = voices.buffers[size_t(v)];
            const float gain = 1.0f / voices.distance[size_t(v)];
            const float gl = gain * voices.left[size_t(v)], gr = gain * voices.right[size_t(v)];
            double p = position[size_t(v)];
            for (unsigned i = 0; i < kBlock; ++i)
            {
                const size_t k = size_t(p);
                const float frac = float(p - double(k));
                // At p = 10.25 this is b[10] plus a quarter of the way to b[11]. The modulo pairs
                // the last sample with the first, as the loop needs.
                const float s = b[k] + frac * (b[(k + 1) % b.size()] - b[k]);
                out[2 * i] += s * gl;
                out[2 * i + 1] += s * gr;
                p += step;
                // One subtraction is enough because the step is shorter than the buffer. It keeps
                // p below the size, and so k a valid index.
                if (p >= double(b.size()))
                    p -= double(b.size());
            }
            position[size_t(v)] = p;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainMix64Voices)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------- decoding
const std::vector<uint8_t>& Bytes(int kind)
{
    // Encoded on first use and kept per kind. An empty entry means not encoded yet, so a failed
    // encoding is tried again on the next call.
    static std::vector<uint8_t> bytes[3];
    if (bytes[kind].empty())
    {
        const std::vector<float> samples = Tone(10 * kSoundRate, 440.0, kSoundRate);
        // The order is fixed by the callers: the arguments 0, 1 and 2 of BM_KitDecode and the
        // constants in the three library benchmarks index this table.
        const int formats[3] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                                SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III};
        bytes[kind] = Encode(formats[kind], samples, kSoundRate);
    }
    return bytes[kind];
}

void BM_KitDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Bytes(int(state.range(0)));
    AudioKit::System* system = StartKit();
    for (auto _ : state)
    {
        AudioKit::Sound* sound = OpenFromMemory(system, bytes, AudioKit::kModeCreateSample);
        if (!sound)
        {
            state.SkipWithError("the kit refused the bytes");
            break;
        }
        // Released inside the timed loop, so decoded samples don't pile up and the cost of freeing
        // them counts.
        sound->Release();
    }
    // Counts encoded bytes, not decoded ones, so rates compare between decoders of one format but
    // not across formats.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    system->Release();
}
BENCHMARK(BM_KitDecode)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"wav0_ogg1_mp32"})->Unit(benchmark::kMillisecond);

void BM_SndfileDecodeWav(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Bytes(0);
    // Room for eleven seconds, one more than the tone lasts. The sound is mono, so the element
    // count is also a valid frame count for sf_readf_float.
    std::vector<float> out(size_t(11) * kSoundRate);
    for (auto _ : state)
    {
        Memory in{bytes, 0};
        SF_INFO info{};
        SNDFILE* file = sf_open_virtual(&s_IO, SFM_READ, &info, &in);
        benchmark::DoNotOptimize(sf_readf_float(file, out.data(), sf_count_t(out.size())));
        sf_close(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SndfileDecodeWav)->Unit(benchmark::kMillisecond);

// Points at the encoded bytes without copying them, so the vector must outlive the decoder reading
// through it.
struct OggMemory
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};
// Follows fread: the result counts whole items, not bytes, and an item size of zero returns 0
// instead of dividing by it.
size_t ORead(void* p, size_t size, size_t n, void* u)
{
    OggMemory* m = static_cast<OggMemory*>(u);
    const size_t k = std::min(size * n, m->bytes->size() - m->at);
    memcpy(p, m->bytes->data() + m->at, k);
    m->at += k;
    return size ? k / size : 0;
}

void BM_VorbisfileDecodeOgg(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Bytes(1);
    // Without a seek callback vorbisfile treats the input as a plain stream and reads it front to
    // back. Without a close callback ov_clear leaves the source alone.
    ov_callbacks callbacks{&ORead, nullptr, nullptr, nullptr};
    for (auto _ : state)
    {
        OggMemory in{&bytes, 0};
        OggVorbis_File file;
        if (ov_open_callbacks(&in, &file, nullptr, 0, callbacks) != 0)
        {
            state.SkipWithError("vorbisfile refused the bytes");
            break;
        }
        float** pcm = nullptr;
        int section = 0;
        long total = 0, n = 0;
        // Returns samples per channel, often fewer than the 4096 asked for. Zero is the end of the
        // stream and a negative value an error; both stop the loop. The samples stay in
        // vorbisfile's own buffers.
        while ((n = ov_read_float(&file, &pcm, 4096, &section)) > 0)
            total += n;
        benchmark::DoNotOptimize(total);
        ov_clear(&file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_VorbisfileDecodeOgg)->Unit(benchmark::kMillisecond);

void BM_Mpg123DecodeMp3(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Bytes(2);
    mpg123_init();
    std::vector<float> out(8192);
    for (auto _ : state)
    {
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
        mpg123_open_feed(h);
        // Feed mode takes the whole encoded stream at once, and the reads below then draw on it.
        mpg123_feed(h, bytes.data(), bytes.size());
        size_t done = 0, total = 0;
        int r = MPG123_OK;
        // MPG123_NEW_FORMAT comes back when the stream's format is first known, so it must not end
        // the loop. Once the fed bytes run out, the read returns MPG123_NEED_MORE, which does.
        // Sizes here are in bytes, hence the sizeof(float).
        while ((r = mpg123_read(h, reinterpret_cast<unsigned char*>(out.data()), out.size() * sizeof(float), &done)) == MPG123_OK ||
               r == MPG123_NEW_FORMAT)
            total += done;
        benchmark::DoNotOptimize(total);
        mpg123_delete(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Mpg123DecodeMp3)->Unit(benchmark::kMillisecond);
} // namespace

VELMO_BENCH_MAIN();
