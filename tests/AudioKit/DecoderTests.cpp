// Sounds from encoded bytes: WAV through libsndfile, Ogg Vorbis through
// libvorbisfile, module music through libopenmpt, raw PCM; sub-sounds, streams, the engine's file callbacks,
// non-blocking opens and bad bytes.
#include "tests/AudioKit/AudioKitTestSupport.h"
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include <sndfile.h>
#include <vorbis/vorbisenc.h>

using namespace AudioKit;
using namespace audiokit_test;

namespace
{
// 16-bit WAV bytes of `samples` written by libsndfile.
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};
sf_count_t MemLength(void* u) { return static_cast<MemoryFile*>(u)->bytes.size(); }
// Moves the position without limiting it to the file's size; a position past the end reads as
// nothing and is filled up by the next write.
sf_count_t MemSeek(sf_count_t off, int whence, void* u)
{
    MemoryFile* m = static_cast<MemoryFile*>(u);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : sf_count_t(m->bytes.size());
    m->pos = base + off;
    return m->pos;
}
// Returns fewer bytes than asked at the end: with 100 bytes and the position at 90, a request for
// 20 gives 10, and the next gives 0.
sf_count_t MemRead(void* p, sf_count_t n, void* u)
{
    MemoryFile* m = static_cast<MemoryFile*>(u);
    sf_count_t left = std::max<sf_count_t>(0, sf_count_t(m->bytes.size()) - m->pos);
    n = std::min(n, left);
    std::memcpy(p, m->bytes.data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
// Grows the vector only when the write passes its end, so libsndfile can seek back and rewrite the
// header without losing the audio behind it.
sf_count_t MemWrite(const void* p, sf_count_t n, void* u)
{
    MemoryFile* m = static_cast<MemoryFile*>(u);
    if (m->bytes.size() < size_t(m->pos + n))
        m->bytes.resize(size_t(m->pos + n));
    std::memcpy(m->bytes.data() + m->pos, p, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t MemTell(void* u) { return static_cast<MemoryFile*>(u)->pos; }

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels, int rate)
{
    MemoryFile file;
    SF_VIRTUAL_IO io = {MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    EXPECT_NE(f, nullptr);
    // k/32768 is stored as k, so it decodes back exactly.
    std::vector<short> pcm(samples.size());
    // The clamp matters at full scale: 1.0 becomes 32768, which a short cannot hold, and is stored
    // as 32767. 0.5 becomes 16384.
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = short(std::clamp(std::lrint(samples[i] * 32768.0), -32768l, 32767l));
    // The count is in frames, so the interleaved samples are divided by the channel count.
    sf_writef_short(f, pcm.data(), sf_count_t(pcm.size() / channels));
    // Closing completes the header through the callbacks, so it has to come before the bytes are
    // returned and while `file` and `io` still exist.
    sf_close(f);
    return file.bytes;
}

// A four-channel Protracker module of one pattern: a looped square-wave
// sample struck on channel 0 at row 0 and on channel 1 at row 32.
std::vector<uint8_t> MakeMod()
{
    // The header is 1084 bytes, ending with the four-byte mark written at 1080. The pattern and
    // the sample data are appended behind it.
    std::vector<uint8_t> mod(1084, 0);
    std::memcpy(mod.data(), "velmo test", 10);
    const unsigned sampleWords = 32;
    uint8_t* sample = mod.data() + 20; // sample 1 header
    std::memcpy(sample, "square", 6);
    // 32 words are 64 bytes, which must match the sample data appended at the end; the loop below
    // covers all of it, so a struck note keeps sounding.
    sample[22] = 0, sample[23] = sampleWords; // length in words, big endian
    sample[25] = 64;                          // volume
    sample[26] = 0, sample[27] = 0;           // loop start
    sample[28] = 0, sample[29] = sampleWords; // loop length
    mod[950] = 1;                             // song length: one order
    mod[951] = 127;
    mod[952] = 0;                             // order 0 plays pattern 0
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    // 64 rows of 4 channels with 4 bytes per cell, 1024 bytes. Cells left at zero strike nothing.
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    // Packs sample number 1 and the period into a cell. 428 is 0x1AC, so the cell's first three
    // bytes become 0x01, 0xAC and 0x10; the sample number's low half sits in the top of the third
    // byte.
    auto note = [&](int row, int channel) {
        uint8_t* cell = pattern.data() + (row * 4 + channel) * 4;
        const unsigned period = 428; // C-2
        cell[0] = uint8_t((1 & 0xF0) | (period >> 8));
        cell[1] = uint8_t(period & 0xFF);
        cell[2] = uint8_t((1 & 0x0F) << 4);
    };
    note(0, 0);
    note(32, 1);
    // The format stores no offsets, so order is what locates the data: header, then patterns, then
    // samples.
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (unsigned i = 0; i < sampleWords * 2; ++i)
        mod.push_back(i < sampleWords ? 0x60 : 0xA0); // signed 8-bit: +96, -96
    return mod;
}

// Encodes in one pass: the header packets go out first, then PCM is fed in pieces of up to 1024
// frames, and each finished packet is put into pages that `put` appends to the result.
std::vector<uint8_t> EncodeOgg(const std::vector<float>& samples, int channels, int rate)
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.4f), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    // A Vorbis stream must open with these three packets in this order: identification, comment,
    // setup.
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    ogg_page og;
    auto put = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // Flushing here, rather than waiting for full pages, makes the audio start on a page of its
    // own, as Vorbis in Ogg requires.
    while (ogg_stream_flush(&os, &og))
        put(og);
    size_t frames = samples.size() / channels;
    // `<=` allows one more pass after the last samples, where n is 0 and tells the encoder that
    // the stream ends. 2500 frames go in as 1024, 1024, 452 and 0; empty input makes just the
    // closing pass.
    for (size_t done = 0; done <= frames;)
    {
        size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0)
            vorbis_analysis_wrote(&vd, 0);
        else
        {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            // The encoder wants one buffer per channel, so the interleaved samples are split here.
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = samples[(done + i) * channels + c];
            vorbis_analysis_wrote(&vd, int(n));
        }
        // One piece of input may complete no block or several, so blocks are drained until none is
        // ready. After the closing write this also brings out what the encoder still held back.
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                ogg_stream_packetin(&os, &op);
                // Gives out pages only as they fill up; the flush after the loop writes the last,
                // partly filled one.
                while (ogg_stream_pageout(&os, &og))
                    put(og);
            }
        }
        if (n == 0)
            break;
        done += n;
    }
    while (ogg_stream_flush(&os, &og))
        put(og);
    // The block and the analysis state were built on `vi`, so it is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Passes the bytes in place of a file name, with their length in the info because encoded data has
// no terminator. The outcome of the open goes to `result` when the caller gives one.
Sound* FromMemory(System* system, const std::vector<uint8_t>& bytes, unsigned mode, Result* result = nullptr)
{
    SoundOpenInfo info{};
    info.recordSize = sizeof(info);
    info.length = unsigned(bytes.size());
    Sound* sound = nullptr;
    Result r = system->CreateSound(reinterpret_cast<const char*>(bytes.data()), mode | kModeOpenMemory, &info, &sound);
    if (result)
        *result = r;
    return sound;
}
} // namespace

class KitDecoders : public KitFixture
{
};

TEST_F(KitDecoders, WavDecodesToItsSamplesAsABankOfOneSubSound)
{
    std::vector<float> tone = Sine(2000, 440.0, 22050);
    std::vector<uint8_t> wav = EncodeWav(tone, 1, 22050);
    Sound* bank = FromMemory(system, wav, kModeCreateSample);
    ASSERT_NE(bank, nullptr);
    int count = 0;
    ASSERT_EQ(bank->GetNumSubSounds(&count), kOK);
    EXPECT_EQ(count, 1);
    Sound* sub = nullptr;
    ASSERT_EQ(bank->GetSubSound(0, &sub), kOK);
    int type = 0, format = 0, channels = 0, bits = 0;
    sub->GetFormat(&type, &format, &channels, &bits);
    EXPECT_EQ(type, kSoundTypeWAV);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(bits, 16);
    float frequency = 0;
    sub->GetDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(frequency, 22050.0f);
    unsigned length = 0;
    sub->GetLength(&length, kTimeUnitPCM);
    EXPECT_EQ(length, 2000u);
    sub->GetLength(&length, kTimeUnitMS);
    // 2000 / 22050 s is 90.7 ms, and the length is cut to whole milliseconds, not rounded.
    EXPECT_EQ(length, 90u);
    std::vector<float> decoded(2000);
    unsigned got = 0;
    sub->ReadData(decoded.data(), 2000, &got);
    ASSERT_EQ(got, 2000u);
    // Allows one 16-bit step for the rounding in EncodeWav, plus a little for float arithmetic.
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_NEAR(decoded[i], tone[i], 1.0f / 32768.0f + 1e-6f) << i;
    // The sub-sound came from the bank and is not released separately.
    bank->Release();
}

TEST_F(KitDecoders, OggVorbisDecodesAsSampleAndAsStream)
{
    std::vector<float> tone = Sine(48000, 500.0);
    std::vector<uint8_t> ogg = EncodeOgg(tone, 1, kRate);
    for (unsigned mode : {unsigned(kModeCreateSample), unsigned(kModeCreateStream)})
    {
        // Empties the tap so that tap frame 0 is again the first frame of this pass's sound.
        tap.samples.clear();
        Sound* sound = FromMemory(system, ogg, mode | kMode2D);
        ASSERT_NE(sound, nullptr);
        int type = 0;
        sound->GetFormat(&type, nullptr, nullptr, nullptr);
        EXPECT_EQ(type, kSoundTypeOggVorbis);
        unsigned length = 0;
        sound->GetLength(&length, kTimeUnitPCM);
        EXPECT_EQ(length, 48000u);
        Channel* channel = nullptr;
        // Started paused so that the pan is in place before the first block is mixed. Fully left,
        // the sound reaches channel 0 at gain 1 and can be compared with the source directly.
        ASSERT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);
        channel->SetPan(-1.0f);
        channel->SetPaused(false);
        Render(40);
        // Lossy, but the tone is there with its level.
        double err = 0, energy = 0;
        // 40 blocks are 10240 frames, so the compared range lies inside what was rendered. The
        // error is measured against the tone's own energy, which makes the limit independent of
        // its amplitude.
        for (size_t i = 1000; i < 9000; ++i)
        {
            double d = tap.At(i, 0) - tone[i];
            err += d * d;
            energy += double(tone[i]) * tone[i];
        }
        EXPECT_LT(err / energy, 0.05) << "mode " << mode;
        sound->Release();
    }
}

TEST_F(KitDecoders, StreamsSeekAndLoopThroughTheDecoder)
{
    // At this scale sample i is stored as the 16-bit value i + 1, so every decoded sample tells
    // its position exactly. 20000 samples stay below the limit of 32767.
    std::vector<float> ramp = Ramp(20000, 1.0f / 32768.0f);
    std::vector<uint8_t> wav = EncodeWav(ramp, 1, kRate);
    Sound* stream = FromMemory(system, wav, kModeCreateStream | kModeLoopNormal | kMode2D);
    ASSERT_NE(stream, nullptr);
    // The end point is inclusive: 10000 to 10999 is a loop of 1000 frames.
    stream->SetLoopPoints(10000, kTimeUnitPCM, 10999, kTimeUnitPCM);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, stream, true, &channel), kOK);
    channel->SetPan(-1.0f);
    ASSERT_EQ(channel->SetPosition(10500, kTimeUnitPCM), kOK);
    channel->SetPaused(false);
    // 2048 frames from position 10500 pass the loop's end twice, at output frames 500 and 1500.
    Render(8);
    // Past the first block, where a voice entering mid-sound glides in.
    for (size_t i = kBlock; i < tap.Frames(); ++i)
    {
        // Frame 499 is the loop's last sample, 10999; frames 500 and 1500 are both 10000 again.
        long expected = i < 500 ? long(10500 + i) : long(10000 + (i - 500) % 1000);
        // Undoes the ramp's scale and its offset of one to get back the source index.
        ASSERT_EQ(std::lround(tap.At(i, 0) * 32768.0f) - 1, expected) << i;
    }
    // A stream feeds one voice: playing it again takes the channel over.
    Channel* again = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, stream, true, &again), kOK);
    int playing = 0;
    system->GetChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1);
    stream->Release();
}

namespace
{
struct OpenFiles
{
    // Handles point at the vectors in this map, so an entry must stay in place while a file is
    // open.
    std::map<std::string, std::vector<uint8_t>> files;
    // `opens` also counts attempts that fail with kErrFileNotFound.
    int opens = 0, reads = 0, closes = 0;
} g_Files;

struct Handle
{
    // Borrowed from g_Files; the position belongs to the handle, so two opens of one file read
    // independently.
    const std::vector<uint8_t>* bytes;
    size_t pos;
};

// On success the new handle belongs to the caller until TestClose deletes it. When the name is
// unknown, `size` and `handle` are left untouched.
Result TestOpen(const char* name, int, unsigned* size, void** handle, void**)
{
    ++g_Files.opens;
    auto it = g_Files.files.find(name);
    if (it == g_Files.files.end())
        return kErrFileNotFound;
    *size = unsigned(it->second.size());
    *handle = new Handle{&it->second, 0};
    return kOK;
}
Result TestClose(void* handle, void*)
{
    ++g_Files.closes;
    delete static_cast<Handle*>(handle);
    return kOK;
}
// A short read delivers what is left and reports kErrFileEOF with it: 10 bytes left and 16 asked
// gives 10 in `read`. The subtraction cannot wrap, because TestSeek refuses positions past the
// end.
Result TestRead(void* handle, void* buffer, unsigned size, unsigned* read, void*)
{
    ++g_Files.reads;
    Handle* h = static_cast<Handle*>(handle);
    size_t n = std::min<size_t>(size, h->bytes->size() - h->pos);
    std::memcpy(buffer, h->bytes->data() + h->pos, n);
    h->pos += n;
    *read = unsigned(n);
    return n < size ? kErrFileEOF : kOK;
}
// Positions count from the start of the whole file, not of a sound inside it. The end itself is
// allowed; a read there gives 0 bytes.
Result TestSeek(void* handle, unsigned pos, void*)
{
    Handle* h = static_cast<Handle*>(handle);
    if (pos > h->bytes->size())
        return kErrFileCouldNotSeek;
    h->pos = pos;
    return kOK;
}
} // namespace

TEST_F(KitDecoders, FilesAreReadThroughTheCallbacksWithinTheirRange)
{
    // The file table is global and outlives a test, so its files and counters are reset first.
    g_Files = OpenFiles();
    std::vector<float> ramp = Ramp(300);
    std::vector<uint8_t> wav = EncodeWav(ramp, 1, kRate);
    // The sound's bytes sit at offset 100 of a resource file.
    std::vector<uint8_t> resource(100, 0xAB);
    resource.insert(resource.end(), wav.begin(), wav.end());
    resource.insert(resource.end(), 50, 0xCD);
    g_Files.files["res/sound.resource"] = resource;
    ASSERT_EQ(system->SetFileSystem(TestOpen, TestClose, TestRead, TestSeek, -1), kOK);

    SoundOpenInfo info{};
    info.recordSize = sizeof(info);
    info.startOffset = 100;
    info.length = unsigned(wav.size());
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound("res/sound.resource", kModeCreateSample, &info, &sound), kOK);
    unsigned length = 0;
    sound->GetLength(&length, kTimeUnitPCM);
    EXPECT_EQ(length, 300u);
    EXPECT_EQ(g_Files.opens, 1);
    // Already closed while the sound is still alive: a sample is read completely during
    // CreateSound.
    EXPECT_EQ(g_Files.closes, 1);
    EXPECT_GT(g_Files.reads, 0);
    sound->Release();

    // A range past the end, a missing file and garbage bytes all fail cleanly.
    info.length = unsigned(wav.size()) + 51;
    // Only 50 bytes follow the WAV data, so this range ends one byte past the file.
    EXPECT_EQ(system->CreateSound("res/sound.resource", kModeCreateSample, &info, &sound), kErrFileEOF);
    // `sound` still held the released pointer, so this shows that a failed create overwrites it
    // with null.
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(system->CreateSound("res/missing", kModeCreateSample, nullptr, &sound), kErrFileNotFound);
    // Now the range holds just the 0xAB filler. It can be read, so the error must be about the
    // format and not the file.
    info.startOffset = 0;
    info.length = 100;
    EXPECT_EQ(system->CreateSound("res/sound.resource", kModeCreateSample, &info, &sound), kErrFormat);
}

TEST_F(KitDecoders, ModuleMusicRendersAsStereoAtTheMixRateAndDamagedModulesFail)
{
    std::vector<uint8_t> mod = MakeMod();
    for (unsigned mode : {unsigned(kModeCreateSample), unsigned(kModeCreateStream)})
    {
        Sound* sound = FromMemory(system, mod, mode | kMode2D);
        ASSERT_NE(sound, nullptr) << mode;
        Sound* sub = sound;
        int count = 0;
        // Accepts both shapes: a container with one sub-sound, whose format is then read from that
        // sub-sound, or a sound that carries the format itself.
        if (sound->GetNumSubSounds(&count) == kOK && count == 1)
            sound->GetSubSound(0, &sub);
        int type = 0, format = 0, channels = 0, bits = 0;
        sub->GetFormat(&type, &format, &channels, &bits);
        EXPECT_EQ(type, kSoundTypeMOD);
        EXPECT_EQ(channels, 2);
        float frequency = 0;
        sub->GetDefaults(&frequency, nullptr, nullptr, nullptr);
        EXPECT_EQ(frequency, 48000.0f);
        // One pattern of 64 rows at speed 6, tempo 125: 64 * 6 * 0.02 s, and
        // the note's release.
        unsigned ms = 0;
        sub->GetLength(&ms, kTimeUnitMS);
        EXPECT_GE(ms, 7680u);
        EXPECT_LT(ms, 8000u);
        tap.samples.clear();
        Channel* channel = nullptr;
        ASSERT_EQ(system->PlaySound(kChannelFree, sound, false, &channel), kOK);
        // 10240 frames are about 213 ms. A row lasts 6 * 0.02 s = 120 ms, so this hears the note
        // at row 0 and never reaches the one at row 32.
        Render(40);
        double energy = 0.0;
        float peak = 0.0f;
        for (float v : tap.samples)
        {
            energy += double(v) * v;
            peak = std::max(peak, std::fabs(v));
        }
        // A mean square of 1e-4 is an RMS level of 0.01, far above rounding noise but with no
        // exact waveform expected.
        EXPECT_GT(energy / double(tap.samples.size()), 1e-4) << "the struck note is heard";
        EXPECT_LT(peak, 1.0f);
        sound->Release();
    }
    // Cut inside the header, and headers of XM and S3M with nothing behind
    // them: each is refused.
    std::vector<std::vector<uint8_t>> bad = {std::vector<uint8_t>(mod.begin(), mod.begin() + 600)};
    std::vector<uint8_t> xm(80, 0);
    std::memcpy(xm.data(), "Extended Module: ", 17);
    bad.push_back(xm);
    std::vector<uint8_t> s3m(96, 0);
    // The S3M mark sits at offset 44, not at the start, so the bytes before it stay zero.
    std::memcpy(s3m.data() + 44, "SCRM", 4);
    bad.push_back(s3m);
    for (size_t i = 0; i < bad.size(); ++i)
    {
        Result r = kOK;
        Sound* sound = FromMemory(system, bad[i], kModeCreateSample, &r);
        if (sound)
            sound->Release();
        EXPECT_EQ(sound, nullptr) << "case " << i;
        EXPECT_EQ(r, kErrFormat) << "case " << i;
    }
}

TEST_F(KitDecoders, BadBytesGiveAnErrorNeverACrash)
{
    std::vector<float> tone = Sine(4000, 300.0);
    std::vector<uint8_t> wav = EncodeWav(tone, 1, kRate);
    std::vector<uint8_t> ogg = EncodeOgg(tone, 1, kRate);
    std::vector<std::vector<uint8_t>> bad;
    // 44 bytes is the length of a plain PCM WAV header, so the longest cut keeps the header and
    // loses all the audio.
    for (size_t cut : {size_t(4), size_t(20), size_t(44)})
        bad.push_back(std::vector<uint8_t>(wav.begin(), wav.begin() + std::min(cut, wav.size())));
    for (size_t cut : {size_t(4), size_t(30), size_t(200)})
        bad.push_back(std::vector<uint8_t>(ogg.begin(), ogg.begin() + std::min(cut, ogg.size())));
    std::vector<uint8_t> garbled = ogg;
    // The first 40 bytes stay intact, so the data still looks like Ogg, while the changed bytes
    // behind them no longer match the page checksums.
    for (size_t i = 40; i < garbled.size(); i += 7)
        garbled[i] ^= 0x5A;
    bad.push_back(garbled);
    bad.push_back({0xFF, 0xFB, 0x90, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}); // an MPEG frame header and nothing else
    bad.push_back({0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC});       // AAC (ADTS)
    std::vector<uint8_t> tracker(64, 0);
    std::memcpy(tracker.data(), "IMPM", 4);
    // The checks after the loop find their cases from the end of the list: this one must stay last
    // and the AAC bytes second to last.
    bad.push_back(tracker);
    for (size_t i = 0; i < bad.size(); ++i)
        for (unsigned mode : {unsigned(kModeCreateSample), unsigned(kModeCreateStream)})
        {
            Result r = kOK;
            Sound* sound = FromMemory(system, bad[i], mode, &r);
            // Both outcomes are accepted: a sound that opens has to survive two blocks of
            // playback, and one that does not must come with an error code.
            if (sound)
            {
                // What decodes at all must still play safely.
                Channel* channel = nullptr;
                system->PlaySound(kChannelFree, sound, false, &channel);
                Render(2);
                sound->Release();
            }
            else
                EXPECT_NE(r, kOK) << "case " << i;
        }
    Result r = kOK;
    FromMemory(system, bad.back(), kModeCreateSample, &r);
    EXPECT_EQ(r, kErrFormat);
    FromMemory(system, bad[bad.size() - 2], kModeCreateSample, &r);
    EXPECT_EQ(r, kErrFormat); // AAC is not supported
}

TEST_F(KitDecoders, RawPcmTakesItsLayoutFromTheCreationInfo)
{
    std::vector<int16_t> pcm = {0, 16384, -16384, 32767};
    SoundOpenInfo info{};
    info.recordSize = sizeof(info);
    // In bytes: four 16-bit values are 8 bytes, which at two channels make the 2 frames expected
    // below.
    info.length = unsigned(pcm.size() * 2);
    info.channelCount = 2;
    info.sampleRate = 8000;
    info.sampleFormat = kFormatPCM16;
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(reinterpret_cast<const char*>(pcm.data()), kModeOpenMemory | kModeOpenRaw, &info, &sound), kOK);
    unsigned length = 0;
    sound->GetLength(&length, kTimeUnitPCM);
    EXPECT_EQ(length, 2u);
    float data[4] = {};
    // The count is in frames and the output is interleaved, so data[1] is the right side of frame
    // 0 and data[2] the left side of frame 1. 16384 / 32768 gives 0.5.
    sound->ReadData(data, 2, nullptr);
    EXPECT_FLOAT_EQ(data[1], 0.5f);
    EXPECT_FLOAT_EQ(data[2], -0.5f);
}

TEST_F(KitDecoders, NonBlockingOpensCompleteAtTheNextUpdate)
{
    std::vector<uint8_t> wav = EncodeWav(Ramp(500), 1, kRate);
    Sound* sound = FromMemory(system, wav, kModeCreateSample | kModeNonBlocking);
    ASSERT_NE(sound, nullptr);
    // Starts at a value that is not expected, so a call that leaves it untouched fails the check.
    int state = -1;
    sound->GetOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, kOpenStateLoading);
    Channel* channel = nullptr;
    // Until the open completes, the sound exists but cannot be played or asked for its sub-sounds.
    EXPECT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kErrNotReady);
    int count = -1;
    EXPECT_EQ(sound->GetNumSubSounds(&count), kErrNotReady);
    ASSERT_EQ(system->Update(), kOK);
    sound->GetOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, kOpenStateReady);
    EXPECT_EQ(system->PlaySound(kChannelFree, sound, true, &channel), kOK);

    // A broken non-blocking open ends in the error state.
    std::vector<uint8_t> junk(64, 0x11);
    // The create call still hands out a sound for junk; the failure shows only after the update.
    Sound* broken = FromMemory(system, junk, kModeCreateSample | kModeNonBlocking);
    ASSERT_NE(broken, nullptr);
    system->Update();
    // The call returns the open's own error and fills in the state as well. Playing the sound
    // gives the same error, and it still has to be released.
    EXPECT_EQ(broken->GetOpenState(&state, nullptr, nullptr), kErrFormat);
    EXPECT_EQ(state, kOpenStateError);
    EXPECT_EQ(system->PlaySound(kChannelFree, broken, true, &channel), kErrFormat);
    broken->Release();
}

namespace
{
// Counts frames up from 0 in every channel and reports a length of its own.
class CountingDecoder : public detail::Decoder
{
public:
    // `actual` is how many frames Read delivers; `reported` goes into the base class's `frames`,
    // as a header's claim would, and may be wrong.
    CountingDecoder(uint64_t actual, uint64_t reported) : m_Actual(actual)
    {
        channels = 2;
        frames = reported;
    }
    Result Open(detail::FileReader*) override { return kOK; }
    unsigned Read(float* out, unsigned count) override
    {
        // Limited to what is left, then 0 for good: with 20000 frames and 16384 already read, a
        // request for 8192 gives 3616.
        const unsigned n = unsigned(std::min<uint64_t>(count, m_Actual - m_At));
        // Each frame holds its own index. Floats hold whole numbers exactly up to 2^24, well above
        // the 200000 frames of the longest case.
        for (unsigned i = 0; i < n; ++i, ++m_At)
            out[2 * i] = out[2 * i + 1] = float(m_At);
        return n;
    }
    // Refuses to seek, so DecodeWhole has to manage with one forward pass.
    bool Seek(uint64_t) override { return false; }

private:
    uint64_t m_Actual;
    uint64_t m_At = 0;
};
} // namespace

TEST(KitDecodeWhole, KeepsEveryFrameWhateverLengthTheHeaderReports)
{
    // Exact, over-reported, under-reported and unknown lengths (the growth
    // path past 65,536 frames included).
    const struct { uint64_t actual, reported; } cases[] = {
        {20000, 20000}, {20000, 50000}, {20000, 3000}, {200000, 0}, {8192, 8192},
    };
    // The frame count must come from what was read: 50000 reported for 20000 must not leave extra
    // frames, 3000 must not cut the sound short, and 0 stands for an unknown length.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.actual) + " frames reported as " + std::to_string(c.reported));
        CountingDecoder decoder(c.actual, c.reported);
        detail::PCMData pcm;
        pcm.channels = 2;
        ASSERT_EQ(detail::DecodeWhole(decoder, pcm), kOK);
        ASSERT_EQ(pcm.frames, c.actual);
        // `count` is in floats, two per frame here, and may exceed what the frames need.
        ASSERT_GE(pcm.samples.count, c.actual * 2);
        // Gathers the result in one flag, so a wrong decode gives one failure and not one for each
        // of up to 200000 frames.
        bool ordered = true;
        for (uint64_t f = 0; f < c.actual; ++f)
            ordered = ordered && pcm.samples.data[2 * f] == float(f) && pcm.samples.data[2 * f + 1] == float(f);
        EXPECT_TRUE(ordered);
    }
    // A header that promises 100 frames with none behind it is an error, not a sound of length
    // zero.
    CountingDecoder empty(0, 100);
    detail::PCMData pcm;
    pcm.channels = 2;
    EXPECT_EQ(detail::DecodeWhole(empty, pcm), kErrFileEOF);
}
