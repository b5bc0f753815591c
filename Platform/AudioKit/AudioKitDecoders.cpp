// Byte sources and decoders: libsndfile (WAV, raw PCM), libvorbisfile (Ogg
// Vorbis), libmpg123 (MPEG) and libopenmpt (IT, XM, MOD, S3M). The format
// comes from the bytes' signature.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

namespace AudioKit
{
namespace detail
{
// ---------------------------------------------------------------- FileReader
FileReader::~FileReader()
{
    // Runs the same teardown as an explicit Close(), so a reader whose OpenFile() failed halfway
    // still releases what it had opened.
    Close();
}

void FileReader::Close()
{
    // A closed or never opened reader has null handles here, so a second Close() does nothing.
    // m_Memory is only forgotten, not freed: the buffer given to OpenMemory() belongs to the
    // caller and has to outlive the reads.
    if (m_Handle && m_Close)
        m_Close(m_Handle, m_HandleUserData);
    m_Handle = nullptr;
    if (m_Stdio)
        std::fclose(m_Stdio);
    m_Stdio = nullptr;
    m_Memory = nullptr;
}

// Exposes a window of the buffer without copying it. A length of 0 means everything after offset.
// With size 1000, offset 200 and length 300, positions 0 to 299 map to bytes 200 to 499; length
// 900 would fail with kErrFileEOF because only 800 bytes remain.
Result FileReader::OpenMemory(const void* data, size_t size, size_t offset, size_t length)
{
    if (!data)
        return kErrInvalidParam;
    if (offset > size)
        return kErrFileEOF;
    m_Memory = static_cast<const uint8_t*>(data);
    m_Offset = offset;
    m_Length = size - offset;
    if (length != 0)
    {
        if (length > m_Length)
            return kErrFileEOF;
        m_Length = length;
    }
    m_Position = 0;
    return kOK;
}

Result FileReader::OpenFile(SystemImpl* system, const SoundOpenInfo* openInfo, const char* name, size_t offset, size_t length)
{
    if (!name)
        return kErrInvalidParam;
    // The callbacks are taken as one set, never mixed: if openInfo supplies openFile, its close,
    // read and seek are used even when some are null. Next come the system's callbacks, and stdio
    // is the fallback when neither has an open function.
    FileOpenCallback open = nullptr;
    if (openInfo && openInfo->openFile)
    {
        open = openInfo->openFile;
        m_Close = openInfo->closeFile;
        m_Read = openInfo->readFile;
        m_Seek = openInfo->seekFile;
    }
    else if (system && system->fileOpen)
    {
        open = system->fileOpen;
        m_Close = system->fileClose;
        m_Read = system->fileRead;
        m_Seek = system->fileSeek;
    }
    uint64_t fileSize = 0;
    if (open)
    {
        unsigned size = 0;
        Result r = open(name, 0, &size, &m_Handle, &m_HandleUserData);
        if (r != kOK)
        {
            // A failed open yields no handle to own, so it is cleared here to keep Close() from
            // passing it to m_Close.
            m_Handle = nullptr;
            return r;
        }
        fileSize = size;
    }
    else
    {
        m_Stdio = std::fopen(name, "rb");
        if (!m_Stdio)
            return kErrFileNotFound;
        // The size is measured by seeking to the end. Error returns from here on leave m_Stdio
        // set, and Close() releases it later.
        if (std::fseek(m_Stdio, 0, SEEK_END) != 0)
            return kErrFileBad;
        long end = std::ftell(m_Stdio);
        if (end < 0)
            return kErrFileBad;
        fileSize = static_cast<uint64_t>(end);
        // Rewinding makes the real stream position match the m_FilePosition = 0 set below.
        std::fseek(m_Stdio, 0, SEEK_SET);
    }
    if (offset > fileSize)
        return kErrFileEOF;
    m_Offset = offset;
    m_Length = fileSize - offset;
    if (length != 0)
    {
        if (length > m_Length)
            return kErrFileEOF;
        m_Length = length;
    }
    // m_FilePosition is where the underlying handle stands in the whole file, while m_Position
    // counts from the start of the window. With a non-zero offset they disagree at first, which
    // makes the first Read() seek.
    m_FilePosition = 0;
    m_Position = 0;
    return kOK;
}

bool FileReader::Seek(uint64_t position)
{
    // The position equal to the length is allowed, since libraries seek to the end to learn the
    // size; a Read() there returns 0. A rejected seek leaves the position as it was.
    if (position > m_Length)
        return false;
    m_Position = position;
    return true;
}

// Returns the bytes delivered, which may be fewer than asked; 0 stands for both end of window and
// failure. Seek() only records a position, so the real file seek happens here.
size_t FileReader::Read(void* buffer, size_t size)
{
    if (m_Position >= m_Length)
        return 0;
    // Clamping to the window keeps a sound stored inside a larger file from running into its
    // neighbour. In a 300-byte window at position 250, a request for 100 bytes becomes 50.
    size = static_cast<size_t>(std::min<uint64_t>(size, m_Length - m_Position));
    if (m_Memory)
    {
        std::memcpy(buffer, m_Memory + m_Offset + m_Position, size);
        m_Position += size;
        return size;
    }
    uint64_t absolute = m_Offset + m_Position;
    size_t got = 0;
    if (m_Stdio)
    {
        // Sequential reads find the handle already in place and skip the seek.
        if (m_FilePosition != absolute && std::fseek(m_Stdio, static_cast<long>(absolute), SEEK_SET) != 0)
            return 0;
        got = std::fread(buffer, 1, size, m_Stdio);
    }
    else if (m_Handle && m_Read)
    {
        if (m_FilePosition != absolute)
        {
            // The seek callback takes a 32-bit offset, so a larger one is refused rather than
            // truncated to a wrong place.
            if (absolute > 0xFFFFFFFFu || !m_Seek || m_Seek(m_Handle, static_cast<unsigned>(absolute), m_HandleUserData) != kOK)
                return 0;
        }
        unsigned read = 0;
        Result r = m_Read(m_Handle, buffer, static_cast<unsigned>(size), &read, m_HandleUserData);
        // End of file may come with a last partial block, so its bytes are kept; any other error
        // discards them.
        if (r != kOK && r != kErrFileEOF)
            read = 0;
        got = std::min<size_t>(read, size);
    }
    m_Position += got;
    // Advancing by the bytes actually received keeps both positions in step after a short read.
    m_FilePosition = absolute + got;
    return got;
}

namespace
{
// ---------------------------------------------------------------- libsndfile
sf_count_t SfLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<FileReader*>(user)->Size());
}
// Shared by the adapters of all four libraries. Any whence other than SEEK_SET and SEEK_CUR counts
// from the end: in a 1000-byte window, offset -100 from SEEK_END gives 900. Targets before the
// start or past the end return -1 and move nothing.
sf_count_t SfSeek(sf_count_t offset, int whence, void* user)
{
    FileReader* r = static_cast<FileReader*>(user);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(r->Tell()) : static_cast<int64_t>(r->Size());
    int64_t target = base + offset;
    if (target < 0 || !r->Seek(static_cast<uint64_t>(target)))
        return -1;
    return target;
}
sf_count_t SfRead(void* ptr, sf_count_t count, void* user)
{
    if (count <= 0)
        return 0;
    return static_cast<sf_count_t>(static_cast<FileReader*>(user)->Read(ptr, static_cast<size_t>(count)));
}
// Fills the write slot of the callback table; the stream is opened with SFM_READ.
sf_count_t SfWrite(const void*, sf_count_t, void*)
{
    return 0;
}
sf_count_t SfTell(void* user)
{
    return static_cast<sf_count_t>(static_cast<FileReader*>(user)->Tell());
}

// Serves headerless PCM, whose layout must come from the caller, and containers whose header
// describes them.
class SndFileDecoder : public Decoder
{
public:
    SndFileDecoder(bool raw, const SoundOpenInfo* info) : m_Raw(raw)
    {
        // The values are copied, so info is not needed after construction. Without info the
        // channel count stays 0 and a raw Open() returns kErrInvalidParam.
        if (raw && info)
        {
            m_RawChannels = info->channelCount;
            m_RawRate = info->sampleRate;
            m_RawFormat = info->sampleFormat;
        }
    }
    ~SndFileDecoder() override
    {
        if (m_File)
            sf_close(m_File);
    }
    Result Open(FileReader* reader) override
    {
        SF_VIRTUAL_IO io = {SfLength, SfSeek, SfRead, SfWrite, SfTell};
        SF_INFO info{};
        if (m_Raw)
        {
            if (m_RawChannels < 1 || m_RawChannels > 8 || m_RawRate <= 0)
                return kErrInvalidParam;
            int sub = 0;
            switch (m_RawFormat)
            {
            case kFormatPCM8: sub = SF_FORMAT_PCM_S8; bits = 8; break;
            case kFormatPCM16: sub = SF_FORMAT_PCM_16; bits = 16; break;
            case kFormatPCM24: sub = SF_FORMAT_PCM_24; bits = 24; break;
            case kFormatPCM32: sub = SF_FORMAT_PCM_32; bits = 32; break;
            case kFormatPCMFloat: sub = SF_FORMAT_FLOAT; bits = 32; break;
            default: return kErrFormat;
            }
            // Raw data has no header, so libsndfile needs format, channels and rate filled in
            // before opening. Samples are read as little-endian on every host.
            info.format = SF_FORMAT_RAW | sub | SF_ENDIAN_LITTLE;
            info.channels = m_RawChannels;
            info.samplerate = m_RawRate;
            format = m_RawFormat;
            type = kSoundTypeRaw;
        }
        m_File = sf_open_virtual(&io, SFM_READ, &info, reader);
        if (!m_File)
            return kErrFormat;
        // For non-raw input these values come from the file's header, so they are checked before
        // buffers are sized from them.
        if (info.channels < 1 || info.channels > 8 || info.samplerate <= 0)
            return kErrFormat;
        channels = info.channels;
        rate = info.samplerate;
        frames = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
        if (!m_Raw)
        {
            // AIFF, AU and FLAC input also arrives here and is reported as WAV. bits and format
            // describe the stored samples only, as Read() delivers float. Encodings not listed,
            // such as ADPCM, are reported as 16-bit.
            type = kSoundTypeWAV;
            switch (info.format & SF_FORMAT_SUBMASK)
            {
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_PCM_S8: bits = 8; format = kFormatPCM8; break;
            case SF_FORMAT_PCM_24: bits = 24; format = kFormatPCM24; break;
            case SF_FORMAT_PCM_32: bits = 32; format = kFormatPCM32; break;
            case SF_FORMAT_FLOAT: bits = 32; format = kFormatPCMFloat; break;
            default: bits = 16; format = kFormatPCM16; break;
            }
        }
        return kOK;
    }
    unsigned Read(float* out, unsigned count) override
    {
        // Counts are in frames, not samples, so out must hold count * channels floats.
        sf_count_t got = sf_readf_float(m_File, out, count);
        return got > 0 ? static_cast<unsigned>(got) : 0;
    }
    bool Seek(uint64_t frame) override
    {
        return sf_seek(m_File, static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
    }

private:
    SNDFILE* m_File = nullptr;
    bool m_Raw;
    int m_RawChannels = 0, m_RawRate = 0, m_RawFormat = kFormatPCM16;
};

// ---------------------------------------------------------------- vorbisfile
size_t OvRead(void* ptr, size_t size, size_t count, void* user)
{
    // Follows fread: the result is a number of whole items, and a zero item size must return
    // before the division.
    if (size == 0)
        return 0;
    return static_cast<FileReader*>(user)->Read(ptr, size * count) / size;
}
// vorbisfile expects 0 or -1, not the new position that SfSeek returns.
int OvSeek(void* user, ogg_int64_t offset, int whence)
{
    return SfSeek(offset, whence, user) < 0 ? -1 : 0;
}
long OvTell(void* user)
{
    return static_cast<long>(static_cast<FileReader*>(user)->Tell());
}

class VorbisDecoder : public Decoder
{
public:
    ~VorbisDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }
    Result Open(FileReader* reader) override
    {
        // The null close callback leaves the reader alone when ov_clear runs, because the decoder
        // only borrows it.
        ov_callbacks cb = {OvRead, OvSeek, nullptr, OvTell};
        if (ov_open_callbacks(reader, &m_File, nullptr, 0, cb) != 0)
            return kErrFormat;
        // Set right after the open succeeds, so the destructor also clears the file when a check
        // below fails.
        m_Open = true;
        vorbis_info* vi = ov_info(&m_File, -1);
        if (!vi || vi->channels < 1 || vi->channels > 8 || vi->rate <= 0)
            return kErrFormat;
        channels = vi->channels;
        rate = static_cast<int>(vi->rate);
        // Link -1 asks for the total over all chained streams. A negative result becomes 0 frames.
        ogg_int64_t total = ov_pcm_total(&m_File, -1);
        frames = total > 0 ? static_cast<uint64_t>(total) : 0;
        type = kSoundTypeOggVorbis;
        // Vorbis stores no sample size, so 16 bits is a nominal figure.
        bits = 16;
        format = kFormatPCM16;
        return kOK;
    }
    unsigned Read(float* out, unsigned count) override
    {
        unsigned done = 0;
        while (done < count)
        {
            float** pcm = nullptr;
            // One call may return fewer frames than requested, hence the loop. The pcm arrays
            // belong to vorbisfile, one per channel, and are interleaved into out before the next
            // call.
            long got = ov_read_float(&m_File, &pcm, static_cast<int>(std::min<unsigned>(count - done, 4096)), &m_Section);
            // A hole marks a gap in the data, not the end, so decoding goes on with what follows.
            if (got == OV_HOLE)
                continue;
            if (got <= 0)
                break;
            // A chained file can change its channel count between links, but the output layout
            // stays as it was at Open(). If a stereo file reaches a mono link, the right channel
            // gets 0.0; surplus channels are dropped.
            vorbis_info* vi = ov_info(&m_File, -1);
            int ch = vi ? vi->channels : channels;
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    out[(done + i) * channels + c] = c < ch ? pcm[c][i] : 0.0f;
            done += static_cast<unsigned>(got);
        }
        return done;
    }
    bool Seek(uint64_t frame) override
    {
        return ov_pcm_seek(&m_File, static_cast<ogg_int64_t>(frame)) == 0;
    }

private:
    OggVorbis_File m_File{};
    // m_File is a struct and not a pointer, so a separate flag records whether it needs clearing.
    bool m_Open = false;
    int m_Section = 0;
};

// ---------------------------------------------------------------- mpg123
mpg123_ssize_t MpgRead(void* user, void* buffer, size_t size)
{
    return static_cast<mpg123_ssize_t>(static_cast<FileReader*>(user)->Read(buffer, size));
}
off_t MpgSeek(void* user, off_t offset, int whence)
{
    sf_count_t r = SfSeek(offset, whence, user);
    return r < 0 ? off_t(-1) : static_cast<off_t>(r);
}

class MpegDecoder : public Decoder
{
public:
    ~MpegDecoder() override
    {
        if (m_Handle)
        {
            mpg123_close(m_Handle);
            mpg123_delete(m_Handle);
        }
    }
    Result Open(FileReader* reader) override
    {
        // The library's setup is process-wide, so one flag covers all decoders, even when several
        // threads open them together.
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        int err = 0;
        m_Handle = mpg123_new(nullptr, &err);
        if (!m_Handle)
            return kErrMemory;
        mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Clears the accepted formats, then allows only 32-bit float at each supported rate.
        // Read() relies on this, since it writes the decoded bytes straight into a float buffer.
        mpg123_format_none(m_Handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_replace_reader_handle(m_Handle, MpgRead, MpgSeek, nullptr) != MPG123_OK)
            return kErrFormat;
        if (mpg123_open_handle(m_Handle, reader) != MPG123_OK)
            return kErrFormat;
        long r = 0;
        int ch = 0, enc = 0;
        // Decodes as far as the first frame header, so data that only resembled MPEG is rejected
        // here.
        if (mpg123_getformat(m_Handle, &r, &ch, &enc) != MPG123_OK || ch < 1 || ch > 2 || r <= 0)
            return kErrFormat;
        // Narrows the output to the format just found, because Read() computes its offsets from a
        // fixed channel count.
        mpg123_format_none(m_Handle);
        mpg123_format(m_Handle, r, ch, MPG123_ENC_FLOAT_32);
        channels = ch;
        rate = static_cast<int>(r);
        // Walks the whole stream so that mpg123_length can count the frames instead of estimating
        // from the file size. This makes opening a long file slower.
        mpg123_scan(m_Handle);
        off_t len = mpg123_length(m_Handle);
        frames = len > 0 ? static_cast<uint64_t>(len) : 0;
        type = kSoundTypeMPEG;
        bits = 16;
        format = kFormatPCM16;
        return kOK;
    }
    unsigned Read(float* out, unsigned count) override
    {
        unsigned done = 0;
        while (done < count)
        {
            size_t got = 0;
            // mpg123 counts bytes: 512 stereo frames are 512 * 2 * 4 = 4096 bytes, and got is
            // divided by 8 to get frames back.
            int r = mpg123_read(m_Handle, reinterpret_cast<unsigned char*>(out + done * channels),
                                (count - done) * channels * sizeof(float), &got);
            // Counted before the status is examined, so frames delivered along with an end or
            // error code are kept.
            done += static_cast<unsigned>(got / (sizeof(float) * channels));
            // This status announces a format and is no failure, so the loop asks again even if no
            // bytes came.
            if (r == MPG123_NEW_FORMAT)
                continue;
            if (r != MPG123_OK || got == 0)
                break;
        }
        return done;
    }
    bool Seek(uint64_t frame) override
    {
        return mpg123_seek(m_Handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }

private:
    mpg123_handle* m_Handle = nullptr;
};

// ---------------------------------------------------------------- libopenmpt
size_t MptRead(void* user, void* dst, size_t bytes)
{
    return static_cast<FileReader*>(user)->Read(dst, bytes);
}
int MptSeek(void* user, int64_t offset, int whence)
{
    return SfSeek(offset, whence, user) < 0 ? -1 : 0;
}
int64_t MptTell(void* user)
{
    return static_cast<int64_t>(static_cast<FileReader*>(user)->Tell());
}

// Module music renders as stereo float at a fixed rate; the kit's loops and
// seeks work on those frames, so the module itself plays once.
class TrackerDecoder : public Decoder
{
public:
    static constexpr int kRate = 48000;

    ~TrackerDecoder() override
    {
        if (m_Module)
            openmpt_module_destroy(m_Module);
    }
    Result Open(FileReader* reader) override
    {
        openmpt_stream_callbacks cb = {MptRead, MptSeek, MptTell};
        int error = 0;
        m_Module = openmpt_module_create2(cb, reader, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                          nullptr, &error, nullptr, nullptr);
        if (!m_Module)
            return kErrFormat;
        openmpt_module_set_repeat_count(m_Module, 0);
        // The string is allocated by libopenmpt and must be released with openmpt_free_string;
        // TypeFromName works on its own copy.
        const char* kind = openmpt_module_get_metadata(m_Module, "type");
        type = TypeFromName(kind ? kind : "");
        if (kind)
            openmpt_free_string(kind);
        // libopenmpt loads many more module types than the kit has sound types for, and those are
        // refused here.
        if (type == kSoundTypeUnknown)
            return kErrFormat;
        const double seconds = openmpt_module_get_duration_seconds(m_Module);
        // Written as a negation so that NaN is rejected along with zero and negative durations.
        if (!(seconds > 0.0))
            return kErrFormat;
        channels = 2;
        rate = kRate;
        // Adding 0.5 rounds to the nearest frame: 2.5 seconds gives 120000 frames at 48000 Hz.
        frames = static_cast<uint64_t>(seconds * kRate + 0.5);
        bits = 16;
        format = kFormatPCM16;
        return kOK;
    }
    unsigned Read(float* out, unsigned count) override
    {
        unsigned done = 0;
        while (done < count)
        {
            // The result counts stereo frames, so the write position moves two floats for each
            // one.
            size_t got = openmpt_module_read_interleaved_float_stereo(m_Module, kRate, count - done, out + done * 2);
            if (got == 0)
                break;
            done += static_cast<unsigned>(got);
        }
        return done;
    }
    bool Seek(uint64_t frame) override
    {
        // Frames become seconds at the render rate, so frame 72000 is 1.5 seconds. The position
        // reached is not checked.
        openmpt_module_set_position_seconds(m_Module, static_cast<double>(frame) / kRate);
        return true;
    }

private:
    static int TypeFromName(const std::string& name)
    {
        if (name == "it" || name == "mptm")
            return kSoundTypeIT;
        if (name == "xm")
            return kSoundTypeXM;
        if (name == "s3m")
            return kSoundTypeS3M;
        if (name == "mod")
            return kSoundTypeMOD;
        return kSoundTypeUnknown;
    }

    openmpt_module* m_Module = nullptr;
};

// Names the decoder family to use, not the exact file type. Aac is told apart from Unknown, though
// CreateDecoder() refuses both.
enum class Signature
{
    Unknown,
    Wav,
    Ogg,
    Mpeg,
    Tracker,
    Aac
};

// Compares the leading bytes with known tags and leaves the reader at 0 for the decoder. Each test
// first checks n, so a short file cannot match on the zero fill. The longer tags are tried before
// the MPEG sync, which is only 11 bits and matches more easily.
Signature Sniff(FileReader* reader)
{
    uint8_t head[64] = {};
    reader->Seek(0);
    size_t n = reader->Read(head, sizeof(head));
    reader->Seek(0);
    if (n >= 12 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) &&
        std::memcmp(head + 8, "WAVE", 4) == 0)
        return Signature::Wav;
    if (n >= 4 && (std::memcmp(head, "FORM", 4) == 0 || std::memcmp(head, ".snd", 4) == 0 ||
                   std::memcmp(head, "fLaC", 4) == 0))
        return Signature::Wav; // other containers libsndfile reads
    if (n >= 4 && std::memcmp(head, "OggS", 4) == 0)
        return Signature::Ogg;
    if (n >= 4 && std::memcmp(head, "IMPM", 4) == 0)
        return Signature::Tracker;
    if (n >= 17 && std::memcmp(head, "Extended Module: ", 17) == 0)
        return Signature::Tracker;
    if (n >= 48 && std::memcmp(head + 44, "SCRM", 4) == 0)
        return Signature::Tracker;
    if (n >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0)
        return Signature::Aac;
    if (n >= 4 && std::memcmp(head, "ADIF", 4) == 0)
        return Signature::Aac;
    if (n >= 3 && std::memcmp(head, "ID3", 3) == 0)
        return Signature::Mpeg;
    if (n >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0)
    {
        int layer = (head[1] >> 1) & 3;
        return layer == 0 ? Signature::Aac : Signature::Mpeg;
    }
    // Protracker modules carry their tag at 1080.
    if (reader->Size() >= 1084)
    {
        uint8_t tag[4] = {};
        reader->Seek(1080);
        size_t t = reader->Read(tag, 4);
        reader->Seek(0);
        // Comparing from the second byte accepts any leading channel digit, such as 6CHN or 8CHN.
        if (t == 4 && (std::memcmp(tag, "M.K.", 4) == 0 || std::memcmp(tag, "M!K!", 4) == 0 ||
                       std::memcmp(tag, "FLT4", 4) == 0 || std::memcmp(tag + 1, "CHN", 3) == 0))
            return Signature::Tracker;
    }
    return Signature::Unknown;
}
} // namespace

// The decoder reads through reader without owning it, so reader must stay alive and open while the
// decoder is in use. On failure out is left empty.
Result CreateDecoder(FileReader* reader, unsigned mode, const SoundOpenInfo* openInfo, std::unique_ptr<Decoder>& out)
{
    out.reset();
    std::unique_ptr<Decoder> decoder;
    // Raw samples can begin with any bytes, even ones that look like a signature, so they are not
    // sniffed.
    if (mode & kModeOpenRaw)
        decoder = std::make_unique<SndFileDecoder>(true, openInfo);
    else
    {
        switch (Sniff(reader))
        {
        case Signature::Wav: decoder = std::make_unique<SndFileDecoder>(false, nullptr); break;
        case Signature::Ogg: decoder = std::make_unique<VorbisDecoder>(); break;
        case Signature::Mpeg: decoder = std::make_unique<MpegDecoder>(); break;
        case Signature::Tracker: decoder = std::make_unique<TrackerDecoder>(); break;
        case Signature::Aac:
        case Signature::Unknown: return kErrFormat;
        }
    }
    // A failed Open() drops the local decoder, whose destructor releases whatever the library had
    // allocated. out is set only after success, so the caller never receives a half-opened
    // decoder.
    Result r = decoder->Open(reader);
    if (r != kOK)
        return r;
    out = std::move(decoder);
    return kOK;
}
} // namespace detail
} // namespace AudioKit
