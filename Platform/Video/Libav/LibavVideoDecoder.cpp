/*
 * Decodes a clip through libav and hands out BGRA frames and float audio blocks in time order. One
 * of the open calls fills the libav contexts and the track lists; Start then runs a thread that
 * serves seeks, decodes packets into a frame queue and an audio queue, and passes due audio to a
 * handler. Consumers take frames from the queue and may wait for the thread to catch up. The
 * queues, seek fields and progress marks are shared under one mutex, with m_Wake rousing the
 * thread and m_Frames rousing waiting consumers. Stop must come before Close, as the thread uses
 * the contexts without the mutex.
 */
#include "Platform/Video/Libav/LibavVideoDecoder.h"

#include "Platform/Video/VideoModule.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace
{
// At 25 frames a second this is about a quarter of a second of decoded pictures, which bounds the
// memory held in full-size BGRA buffers.
const size_t kMaxQueuedFrames = 6;
const double kAudioLookAhead = 0.25;  // seconds of audio handed out before the clock
const double kAudioDecodeAhead = 1.0; // decoding pauses when audio is this far ahead
const int kIOBufferSize = 64 * 1024;
// How long a consumer blocks on the decoding thread before it gives up and sets m_Stalled.
const auto kConsumerWaitLimit = std::chrono::seconds(5);
// Audio blocks held at most (tens of seconds of sound): video behind the
// clock is decoded however far ahead the audio runs, so a track whose
// timestamps run far ahead (a damaged file) is bounded here instead.
const size_t kMaxQueuedAudioBlocks = 4096;
// Frames queued at most while a waiter wants audio that lies beyond the
// usual few frames, and how far past a time the demuxer must have read
// before a track with nothing there counts as delivered through it.
const size_t kMaxQueuedFramesForAudio = 64;
const double kInterleaveMargin = 1.0;

// The buffer starts zeroed and av_strerror writes a generic text even for codes it does not know,
// so the result is a terminated string for any code.
std::string AVErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}
} // namespace

// The libav state, owned here and freed by Close, except source, which is borrowed and must
// outlive the open decoder. Entry i of audio and of resamplers belongs to audio track i, the same
// index used by m_AudioStreams and m_AudioInfo. While the thread runs, only that thread touches
// these contexts.
struct LibavVideoDecoder::Impl
{
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    VideoByteSource* source = nullptr;
    // Offset of the next byte ReadPacket asks the source for; Seek moves it without touching the
    // source.
    uint64_t ioPosition = 0;
    AVCodecContext* video = nullptr;
    std::vector<AVCodecContext*> audio;
    std::vector<SwrContext*> resamplers;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Seconds per frame from the nominal rate, or 0 when the rate is unknown. DecodeStep uses it
    // to tell whether a frame is still showing at the start of a seek window.
    double frameDuration = 0.0;

    // libav's read callback. It reports end of data as AVERROR_EOF because libav does not take a
    // return of 0 to mean the end. A short read is fine: the position advances by what was
    // delivered, and libav calls again.
    static int ReadPacket(void* opaque, uint8_t* buffer, int size)
    {
        Impl* self = static_cast<Impl*>(opaque);
        const int64_t n = self->source->ReadBytes(self->ioPosition, buffer, uint64_t(size));
        if (n < 0)
            return AVERROR(EIO);
        if (n == 0)
            return AVERROR_EOF;
        self->ioPosition += uint64_t(n);
        return int(n);
    }

    // libav's seek callback. AVSEEK_SIZE is a question about the length, not a move, so it must
    // leave ioPosition alone. AVSEEK_FORCE is only a hint bit and is masked off first, or the
    // comparisons below would miss. For example, SEEK_END with offset -100 on a 1000-byte source
    // moves to 900.
    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        Impl* self = static_cast<Impl*>(opaque);
        const int64_t size = int64_t(self->source->GetByteSize());
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return size;
        int64_t to = -1;
        if (whence == SEEK_SET)
            to = offset;
        else if (whence == SEEK_CUR)
            to = int64_t(self->ioPosition) + offset;
        else if (whence == SEEK_END)
            to = size + offset;
        if (to < 0)
            return AVERROR(EINVAL);
        self->ioPosition = uint64_t(to);
        return to;
    }
};

// Both seek counters start at 0, so no seek is pending and the first request gets id 1. The huge
// negative m_DropBefore lets every frame through until a seek sets a real limit.
LibavVideoDecoder::LibavVideoDecoder()
    : m_Impl(new Impl), m_VideoStream(-1), m_Duration(0.0), m_Quit(false), m_Running(false), m_SeekRequest(0),
      m_SeekTime(0.0), m_SeekBefore(0.0), m_SeekAfter(0.0), m_DropBefore(-1e300), m_CompletedSeek(0), m_Ended(false),
      m_Clock(0.0)
{
}

LibavVideoDecoder::~LibavVideoDecoder()
{
    Stop();
    Close();
    delete m_Impl;
}

// Releases the queued frames and all libav state. It takes no lock, so the decoding thread must
// have ended. The libav free functions accept null and reset the pointers, so this also works
// after an open that failed halfway.
void LibavVideoDecoder::Close()
{
    for (VideoPixelBuffer* b : m_Queue)
        VideoPixelBufferRelease(b);
    m_Queue.clear();
    m_Audio.clear();
    Impl& d = *m_Impl;
    av_packet_free(&d.packet);
    av_frame_free(&d.frame);
    sws_freeContext(d.scaler);
    d.scaler = nullptr;
    for (SwrContext*& s : d.resamplers)
        swr_free(&s);
    d.resamplers.clear();
    for (AVCodecContext*& c : d.audio)
        avcodec_free_context(&c);
    d.audio.clear();
    avcodec_free_context(&d.video);
    avformat_close_input(&d.format);
    // With custom I/O, avformat_close_input leaves the I/O context to its creator. The buffer is
    // freed through d.io->buffer, since libav may have replaced the one first allocated.
    if (d.io)
    {
        av_freep(&d.io->buffer);
        avio_context_free(&d.io);
    }
}

namespace
{
// libav's own console chatter is off; our callers log what fails.
void QuietLibraryLog()
{
    // The static initialiser runs once per process, so a log level set later by the host program
    // is not overridden by the next open.
    static bool once = (av_log_set_level(AV_LOG_QUIET), true);
    (void)once;
}
} // namespace

namespace
{
// The protocols each kind of location may reach. libavformat otherwise lets
// the location's scheme (or a redirect, or a playlist inside the clip) pick
// any protocol it knows, reading pipes, other files or slices of them.
const char kFileProtocols[] = "file";
// The whitelist also applies to the protocols that http and https are layered on, so tcp and tls
// have to be listed for them to connect.
const char kStreamProtocols[] = "http,https,tcp,tls";

bool HasScheme(const std::string& url, const char* scheme)
{
    const size_t n = std::strlen(scheme);
    if (url.size() <= n + 3 || url.compare(n, 3, "://") != 0)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    return true;
}
} // namespace

bool LibavVideoDecoder::OpenWith(const std::string& location, const char* protocols, std::string& error)
{
    QuietLibraryLog();
    if (m_Impl->format)
    {
        error = "decoder already open";
        return false;
    }
    // avformat_open_input takes the options it uses out of the dictionary and leaves the others,
    // so the dictionary is freed on success and failure alike. On failure it also resets the
    // format pointer to null, so another open can be tried.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocols, 0);
    const int r = avformat_open_input(&m_Impl->format, location.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0)
    {
        error = "cannot open " + location + ": " + AVErrorText(r);
        return false;
    }
    return Probe(error);
}

bool LibavVideoDecoder::OpenFile(const std::string& path, std::string& error)
{
    // The path is a file's whatever it looks like: a name such as
    // "concat:a|b" is not read as a protocol.
    if (path.empty())
    {
        error = "no file named";
        return false;
    }
    return OpenWith("file:" + path, kFileProtocols, error);
}

bool LibavVideoDecoder::OpenURL(const std::string& url, std::string& error)
{
    if (HasScheme(url, "file"))
        return OpenFile(url.substr(7), error);
    // A location with no scheme (no ':' before its first '/') names a file.
    const size_t colon = url.find(':');
    if (colon == std::string::npos || url.find('/') < colon)
        return OpenFile(url, error);
    if (HasScheme(url, "http") || HasScheme(url, "https"))
        return OpenWith(url, kStreamProtocols, error);
    error = "cannot open " + url + ": only file, http and https locations are played";
    return false;
}

// Opens a clip whose bytes come from the caller's source instead of a location. The source is kept
// by pointer and read from the decoding thread once Start has run, so it has to stay valid until
// the decoder is closed.
bool LibavVideoDecoder::OpenSource(VideoByteSource* source, std::string& error)
{
    QuietLibraryLog();
    Impl& d = *m_Impl;
    if (d.format || !source)
    {
        error = source ? "decoder already open" : "no byte source";
        return false;
    }
    d.source = source;
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    d.io = buffer ? avio_alloc_context(buffer, kIOBufferSize, 0, &d, &Impl::ReadPacket, nullptr, &Impl::Seek) : nullptr;
    d.format = avformat_alloc_context();
    if (!d.io || !d.format)
    {
        // When the I/O context was not created, nothing else owns the buffer. Once it exists,
        // Close frees both.
        if (!d.io)
            av_free(buffer);
        error = "out of memory";
        return false;
    }
    d.format->pb = d.io;
    // Tells libav that pb belongs to the caller, so closing the input does not close it.
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int r = avformat_open_input(&d.format, nullptr, nullptr, nullptr);
    if (r < 0)
    {
        error = "cannot read the clip: " + AVErrorText(r); // avformat_open_input freed the context
        return false;
    }
    return Probe(error);
}

// The video track's decoder and properties; false with 'error' set when
// the track cannot be decoded.
bool LibavVideoDecoder::OpenVideo(std::string& error)
{
    Impl& d = *m_Impl;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
    {
        error = "no decoder for the video track";
        return false;
    }
    AVStream* vs = d.format->streams[stream];
    d.video = avcodec_alloc_context3(codec);
    if (!d.video || avcodec_parameters_to_context(d.video, vs->codecpar) < 0 ||
        avcodec_open2(d.video, codec, nullptr) < 0)
    {
        error = "cannot open the video decoder";
        return false;
    }
    m_VideoInfo.width = uint32_t(std::max(0, vs->codecpar->width));
    m_VideoInfo.height = uint32_t(std::max(0, vs->codecpar->height));
    // The limit keeps the size of each output buffer bounded, as every frame is scaled to this
    // width and height.
    if (m_VideoInfo.width == 0 || m_VideoInfo.height == 0 || m_VideoInfo.width > 16384 || m_VideoInfo.height > 16384)
    {
        error = "bad video size";
        return false;
    }
    // Ticks per second of the track's clock: a time base of 1/30000 gives 30000.
    m_VideoInfo.naturalTimeScale = vs->time_base.num > 0 ? int32_t(vs->time_base.den / vs->time_base.num) : 0;
    // The track's own length is preferred, counted in its time base: 90000 ticks of 1/30000 are 3
    // seconds. The container's length, in AV_TIME_BASE units, is the fallback, and m_Duration
    // below prefers the two in the opposite order.
    if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
        m_VideoInfo.duration = double(vs->duration) * av_q2d(vs->time_base);
    else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        m_VideoInfo.duration = double(d.format->duration) / AV_TIME_BASE;
    AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    m_VideoInfo.nominalFrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    m_VideoInfo.estimatedDataRate = double(std::max<int64_t>(0, vs->codecpar->bit_rate));
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(vs->codecpar->format));
    m_VideoInfo.hasAlpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
    d.frameDuration = m_VideoInfo.nominalFrameRate > 0 ? 1.0 / m_VideoInfo.nominalFrameRate : 0.0;
    m_Duration = d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0 ? double(d.format->duration) / AV_TIME_BASE
                                                                                : m_VideoInfo.duration;
    if (m_VideoInfo.duration <= 0.0)
        m_VideoInfo.duration = m_Duration;
    m_VideoStream = stream;
    return true;
}

// The step shared by all open calls: finds the streams, opens the video decoder and one decoder
// per usable audio track, and allocates the reused packet and frame. A broken video track fails
// the open, but a broken audio track is only skipped.
bool LibavVideoDecoder::Probe(std::string& error)
{
    Impl& d = *m_Impl;
    int r = avformat_find_stream_info(d.format, nullptr);
    if (r < 0)
    {
        error = "no stream information: " + AVErrorText(r);
        return false;
    }
    // A clip with sound but no video track opens for its track list and
    // duration: it is readable and has nothing to show, which its user
    // reports as it sees fit. Its decoding thread never starts.
    m_VideoStream = -1;
    if (av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) < 0)
        m_Duration = d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0
                         ? double(d.format->duration) / AV_TIME_BASE
                         : 0.0;
    else if (!OpenVideo(error))
        return false;

    for (unsigned i = 0; i < d.format->nb_streams; ++i)
    {
        AVStream* as = d.format->streams[i];
        if (as->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVCodec* ac = avcodec_find_decoder(as->codecpar->codec_id);
        AVCodecContext* ctx = ac ? avcodec_alloc_context3(ac) : nullptr;
        if (!ctx || avcodec_parameters_to_context(ctx, as->codecpar) < 0 || avcodec_open2(ctx, ac, nullptr) < 0 ||
            ctx->ch_layout.nb_channels <= 0 || ctx->sample_rate <= 0)
        {
            avcodec_free_context(&ctx);
            continue; // a track we cannot decode is left out
        }
        // Rate and layout are the same on both sides, so the resampler only turns the decoder's
        // sample format into planar float, one plane per channel.
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &ctx->ch_layout, AV_SAMPLE_FMT_FLTP, ctx->sample_rate, &ctx->ch_layout,
                                ctx->sample_fmt, ctx->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0)
        {
            swr_free(&swr);
            avcodec_free_context(&ctx);
            continue;
        }
        AudioTrackInfo info;
        info.channels = uint16_t(std::min(ctx->ch_layout.nb_channels, 64));
        info.sampleRate = uint32_t(ctx->sample_rate);
        if (const AVDictionaryEntry* lang = av_dict_get(as->metadata, "language", nullptr, 0))
            if (std::strcmp(lang->value, "und") != 0)
                info.languageCode = lang->value;
        // These four lists grow together and only for tracks that opened, so the track number is a
        // position in them, not a stream index. If stream 0 is video, stream 1 undecodable sound
        // and stream 2 good sound, track 0 maps to stream 2.
        m_AudioStreams.push_back(int(i));
        m_AudioInfo.push_back(info);
        d.audio.push_back(ctx);
        d.resamplers.push_back(swr);
    }
    // Neither picture nor sound: nothing here is a clip.
    if (m_VideoStream < 0 && m_AudioInfo.empty())
    {
        error = "no video track";
        return false;
    }
    m_AudioDecodedUntil.assign(m_AudioInfo.size(), -1e300);
    // Atomic flags let SetAudioTrackEnabled switch a track while the thread decodes, without the
    // mutex. The extra element keeps the array from having zero length when there is no audio.
    m_AudioEnabled.reset(new std::atomic<bool>[m_AudioInfo.size() + 1]);
    for (size_t i = 0; i < m_AudioInfo.size(); ++i)
        m_AudioEnabled[i].store(true);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.packet || !d.frame)
    {
        error = "out of memory";
        return false;
    }
    return true;
}

void LibavVideoDecoder::SetAudioTrackEnabled(int track, bool enabled)
{
    if (track >= 0 && size_t(track) < m_AudioInfo.size() && m_AudioEnabled)
        m_AudioEnabled[size_t(track)].store(enabled);
}

// Does nothing when already running, when nothing is open or when there is no video track.
// Resetting m_Quit allows a restart after Stop.
void LibavVideoDecoder::Start()
{
    if (m_Running || !m_Impl->format || m_VideoStream < 0)
        return;
    m_Quit = false;
    m_Running = true;
    m_Thread = std::thread([this] { ThreadMain(); });
}

// Ends the thread and waits for it. It must not be called from the audio handler, which runs on
// that same thread and would then join itself. m_Quit is set under the mutex so that the thread
// cannot miss the wake-up between testing it and going to sleep. The last notify lets waiting
// consumers see that no more frames will come.
void LibavVideoDecoder::Stop()
{
    if (!m_Running)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
    m_Running = false;
    m_Frames.notify_all();
}

// Records the wanted time and returns at once; the thread does the work in ServeSeek. A new
// request overwrites one not yet served, so after several quick calls only the latest target
// matters. Negative tolerances count as 0.
uint64_t LibavVideoDecoder::RequestSeek(double seconds, double toleranceBefore, double toleranceAfter)
{
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        id = ++m_SeekRequest;
        m_SeekTime = seconds;
        m_SeekBefore = std::max(0.0, toleranceBefore);
        m_SeekAfter = std::max(0.0, toleranceAfter);
        // Without a video track no thread serves seeks, and there is no
        // picture to move: the seek is done at once.
        if (m_VideoStream < 0)
            m_CompletedSeek.store(id);
    }
    m_Wake.notify_all();
    return id;
}

// Swapping with an empty string hands each error out once. Only the latest is kept if several
// occur between calls.
std::string LibavVideoDecoder::TakeThreadError()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string e;
    e.swap(m_ThreadError);
    return e;
}

// The decoding loop. Each pass does one thing and starts over, in order of urgency: a pending
// seek, audio that is due, then one packet of decoding. The mutex is released around each of those
// calls because they lock it themselves.
void LibavVideoDecoder::ThreadMain()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Quit)
    {
        if (m_SeekRequest != m_CompletedSeek.load())
        {
            lock.unlock();
            ServeSeek();
            lock.lock();
            continue;
        }
        const double clock = m_Clock.load();
        // Frames the clock has passed (a later one is due) are dropped
        // whether or not anyone fetched them.
        while (m_Queue.size() >= 2 && m_Queue[1]->presentationTime <= clock)
        {
            VideoPixelBufferRelease(m_Queue.front());
            m_Queue.pop_front();
        }
        const bool audioDue = !m_Audio.empty() && m_Audio.front().presentationTime <= clock + kAudioLookAhead;
        if (audioDue)
        {
            lock.unlock();
            DeliverAudio(false);
            lock.lock();
            continue;
        }
        // Audio far ahead pauses decoding only while a frame after the clock
        // is already queued: video that is behind is always decoded.
        const bool videoBehind = m_Queue.empty() || m_Queue.back()->presentationTime <= clock;
        const bool audioFull = !videoBehind && !m_Audio.empty() &&
                               m_Audio.front().presentationTime > clock + kAudioDecodeAhead;
        // A waiter in WaitForAudio may need sound stored behind more video than the normal queue
        // holds. Until that sound is ready the frame limit rises from 6 to 64, as otherwise a full
        // frame queue would stop the reading that the waiter depends on. The -1e299 test tells a
        // real time from the idle value -1e300.
        const bool audioWanted = m_AudioWanted > -1e299 && !AudioReadyThrough(m_AudioWanted) &&
                                 m_Queue.size() < kMaxQueuedFramesForAudio;
        if (!m_Ended.load() && (m_Queue.size() < kMaxQueuedFrames || audioWanted) && !audioFull)
        {
            lock.unlock();
            const bool more = DecodeStep();
            lock.lock();
            if (!more)
                m_Ended.store(true);
            m_Frames.notify_all();
            continue;
        }
        // The time limit makes the loop look at the clock again every few milliseconds even if
        // nobody signals m_Wake.
        m_Wake.wait_for(lock, std::chrono::milliseconds(4));
    }
}

// Hands queued blocks to the handler, those due by the clock or, with all set, every one. It stops
// as soon as a seek is pending, since the remaining blocks belong to the old position.
void LibavVideoDecoder::DeliverAudio(bool all)
{
    for (;;)
    {
        AudioBlock block;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Audio.empty() || m_SeekRequest != m_CompletedSeek.load())
                return;
            if (!all && m_Audio.front().presentationTime > m_Clock.load() + kAudioLookAhead)
                return;
            block = std::move(m_Audio.front());
            m_Audio.pop_front();
            // The block has left the queue but the handler has not finished with it. This flag
            // keeps AudioReadyThrough from reporting it as delivered in between.
            m_AudioDelivering = true;
        }
        // Called without the mutex, so the handler may use methods that lock it, such as
        // RequestSeek.
        if (m_AudioHandler)
            m_AudioHandler(block);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_AudioDelivering = false;
        }
        m_Frames.notify_all();
    }
}

// Runs on the decoding thread, the only one that fills the queues, so they stay empty from the
// clearing here until the new position is set. If another request arrives meanwhile, the older id
// is stored as completed, the counters still differ, and ThreadMain serves the newer one next.
void LibavVideoDecoder::ServeSeek()
{
    Impl& d = *m_Impl;
    uint64_t id;
    double target, before;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        id = m_SeekRequest;
        target = m_SeekTime;
        before = m_SeekBefore;
        for (VideoPixelBuffer* b : m_Queue)
            VideoPixelBufferRelease(b);
        m_Queue.clear();
        m_Audio.clear();
    }
    AVStream* vs = d.format->streams[m_VideoStream];
    const int64_t start = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
    // The stream position in its own ticks. With target 2.0, before 0.5, a time base of 1/16384
    // and a start of 1024, it is 1.5 * 16384 + 1024 = 25600. The backward flag lands on a key
    // frame at or before it, and DecodeStep discards what is too early.
    const int64_t ts = start + int64_t(std::floor(std::max(0.0, target - before) / av_q2d(vs->time_base)));
    int r = av_seek_frame(d.format, m_VideoStream, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        r = avformat_seek_file(d.format, m_VideoStream, INT64_MIN, ts, ts, 0);
    // Old reference frames must not leak into the new position. Flushing also ends the drained
    // state a decoder enters at the end of the clip, without which it would accept no further
    // packets.
    avcodec_flush_buffers(d.video);
    for (AVCodecContext* c : d.audio)
        avcodec_flush_buffers(c);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (r < 0)
        m_ThreadError = "seek failed: " + AVErrorText(r);
    // A failed seek is also marked completed, so that waiters do not hang; the error is left for
    // TakeThreadError.
    m_DropBefore = target - before;
    m_Ended.store(false);
    std::fill(m_AudioDecodedUntil.begin(), m_AudioDecodedUntil.end(), -1e300);
    m_DemuxedUntil = -1e300;
    for (size_t i = 0; i < m_AudioInfo.size(); ++i)
        if (m_AudioEnabled[i].load())
        {
            AudioBlock marker; // a zero-length range: playback restarts here
            marker.track = int(i);
            marker.presentationTime = target;
            m_Audio.push_back(std::move(marker));
        }
    m_CompletedSeek.store(id);
    m_Frames.notify_all();
}

// Reads one packet and queues whatever frames or audio it yields; false at the end of the clip or
// on a read error. Both cases drain the decoders, so frames they still hold are not lost.
bool LibavVideoDecoder::DecodeStep()
{
    Impl& d = *m_Impl;
    int r = av_read_frame(d.format, d.packet);
    const bool end = r < 0;
    if (end && r != AVERROR_EOF)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ThreadError = "read failed: " + AVErrorText(r);
    }
    if (!end)
    {
        AVStream* read = d.format->streams[d.packet->stream_index];
        const int64_t ts = d.packet->pts != AV_NOPTS_VALUE ? d.packet->pts : d.packet->dts;
        if (ts != AV_NOPTS_VALUE)
        {
            const int64_t start = read->start_time != AV_NOPTS_VALUE ? read->start_time : 0;
            std::lock_guard<std::mutex> lock(m_Mutex);
            // How far reading has got on any track, in seconds from that track's start.
            // AudioReadyThrough uses it for tracks that have gaps.
            m_DemuxedUntil = std::max(m_DemuxedUntil, double(ts - start) * av_q2d(read->time_base));
        }
    }
    std::vector<std::pair<AVCodecContext*, int>> targets; // context, audio track (-1: video)
    if (end)
    {
        targets.push_back({d.video, -1});
        for (size_t i = 0; i < d.audio.size(); ++i)
            if (m_AudioEnabled[i].load())
                targets.push_back({d.audio[i], int(i)});
    }
    else if (d.packet->stream_index == m_VideoStream)
        targets.push_back({d.video, -1});
    else
    {
        for (size_t i = 0; i < m_AudioStreams.size(); ++i)
            if (m_AudioStreams[i] == d.packet->stream_index && m_AudioEnabled[i].load())
                targets.push_back({d.audio[i], int(i)});
    }
    for (auto [ctx, track] : targets)
    {
        // A null packet starts draining. The inner loop takes every available frame after each
        // packet, so the decoder has room for the next one.
        if (avcodec_send_packet(ctx, end ? nullptr : d.packet) < 0 && !end)
            continue; // a damaged packet: its frames are skipped
        for (;;)
        {
            r = avcodec_receive_frame(ctx, d.frame);
            if (r < 0)
                break;
            const int streamIndex = track < 0 ? m_VideoStream : m_AudioStreams[size_t(track)];
            AVStream* st = d.format->streams[streamIndex];
            const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
            const int64_t pts = d.frame->best_effort_timestamp != AV_NOPTS_VALUE ? d.frame->best_effort_timestamp : start;
            const double time = double(pts - start) * av_q2d(st->time_base);
            if (track < 0)
            {
                const double dropBefore = m_DropBefore;
                // A frame is dropped only if it has stopped showing by the limit. With 0.04 s
                // frames and a limit of 2.0, the frame at 1.96 ends there and goes, while one at
                // 1.97 lasts to 2.01 and stays. The 1e-9 absorbs rounding, and 1e-6 stands in for
                // an unknown frame duration.
                if (time + std::max(d.frameDuration, 1e-6) <= dropBefore + 1e-9)
                {
                    av_frame_unref(d.frame);
                    continue;
                }
                // The context is reused while the frame's size and format stay the same and
                // rebuilt when they change mid-clip. Output keeps the size found on opening.
                d.scaler = sws_getCachedContext(d.scaler, d.frame->width, d.frame->height, AVPixelFormat(d.frame->format),
                                                int(m_VideoInfo.width), int(m_VideoInfo.height), AV_PIX_FMT_BGRA,
                                                SWS_BILINEAR, nullptr, nullptr, nullptr);
                VideoPixelBuffer* b = d.scaler ? VideoPixelBufferCreate(m_VideoInfo.width, m_VideoInfo.height) : nullptr;
                if (b)
                {
                    uint8_t* planes[4] = {b->data, nullptr, nullptr, nullptr};
                    int strides[4] = {int(b->bytesPerRow), 0, 0, 0};
                    sws_scale(d.scaler, d.frame->data, d.frame->linesize, 0, d.frame->height, planes, strides);
                    b->presentationTime = time;
                    // Frames stay in time order even when a damaged file's
                    // timestamps go backwards: the consumer's drop and wait
                    // rules read the queue as sorted.
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    // Searches from the back, where new frames normally belong. Into 1.00, 1.04,
                    // 1.12 a frame at 1.08 goes before 1.12; equal times keep their order of
                    // arrival. The queue now owns the buffer until it is released or handed to a
                    // consumer.
                    auto at = m_Queue.end();
                    while (at != m_Queue.begin() && (*(at - 1))->presentationTime > time)
                        --at;
                    m_Queue.insert(at, b);
                }
            }
            else
            {
                AudioBlock block;
                block.track = track;
                block.presentationTime = time;
                const int channels = ctx->ch_layout.nb_channels;
                // An upper bound, used to size the planes; they are cut to the count really
                // converted afterwards.
                const int outMax = swr_get_out_samples(d.resamplers[size_t(track)], d.frame->nb_samples);
                block.channels.assign(size_t(channels), std::vector<float>(size_t(std::max(outMax, 0))));
                std::vector<uint8_t*> out(static_cast<size_t>(channels), nullptr);
                for (int c = 0; c < channels; ++c)
                    out[size_t(c)] = reinterpret_cast<uint8_t*>(block.channels[size_t(c)].data());
                const int got = outMax > 0 ? swr_convert(d.resamplers[size_t(track)], out.data(), outMax,
                                                          const_cast<const uint8_t**>(d.frame->extended_data),
                                                          d.frame->nb_samples)
                                           : 0;
                if (got > 0)
                {
                    for (auto& c : block.channels)
                        c.resize(size_t(got));
                    block.frames = uint32_t(got);
                    block.duration = double(got) / ctx->sample_rate;
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    // Progress is recorded even if the block is then left out as too early or
                    // because the queue is full. Otherwise a waiter would wait for sound that
                    // never gets queued.
                    double& until = m_AudioDecodedUntil[size_t(track)];
                    until = std::max(until, time + block.duration);
                    if (time + block.duration > m_DropBefore && m_Audio.size() < kMaxQueuedAudioBlocks)
                        m_Audio.push_back(std::move(block));
                }
            }
            av_frame_unref(d.frame);
        }
    }
    if (!end)
        av_packet_unref(d.packet);
    return !end;
}

// Called with the mutex held, which wait_for gives up while sleeping. It waits for a frame later
// than seconds, because only then is it certain that no better match is still to be decoded; the
// end of the clip settles it too. Dropping superseded frames also leaves the thread room to
// decode. False means the thread is not running or the time limit passed.
bool LibavVideoDecoder::WaitForFrameAfter(std::unique_lock<std::mutex>& lock, double seconds)
{
    const auto limit = std::chrono::steady_clock::now() + kConsumerWaitLimit;
    for (;;)
    {
        // Frames superseded by a later one at or before 'seconds' are dropped.
        while (m_Queue.size() >= 2 && m_Queue[1]->presentationTime <= seconds)
        {
            VideoPixelBufferRelease(m_Queue.front());
            m_Queue.pop_front();
        }
        const bool seekPending = m_SeekRequest != m_CompletedSeek.load();
        if (!seekPending && (m_Ended.load() || (!m_Queue.empty() && m_Queue.back()->presentationTime > seconds)))
            return true;
        if (!m_Running)
            return false;
        if (std::chrono::steady_clock::now() >= limit)
        {
            m_Stalled.store(true);
            return false;
        }
        m_Wake.notify_all();
        m_Frames.wait_for(lock, std::chrono::milliseconds(10));
    }
}

// Returns the latest frame at or before seconds, and the caller takes over the buffer. With 1.00,
// 1.04 and 1.08 queued, 1.05 yields 1.04. Asking again for 1.06 yields null, as that frame is gone
// and 1.08 is not due. After a failed wait it still uses what is queued.
VideoPixelBuffer* LibavVideoDecoder::CopyFrameForTime(double seconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    WaitForFrameAfter(lock, seconds);
    if (m_Queue.empty() || m_Queue.front()->presentationTime > seconds)
        return nullptr;
    VideoPixelBuffer* b = m_Queue.front();
    m_Queue.pop_front();
    m_Wake.notify_all();
    return b;
}

// The frame stays queued, though frames superseded at seconds are dropped by the wait. -1 means
// that none was found, at the end of the clip or after a failed wait.
double LibavVideoDecoder::NextFrameTimeAfter(double seconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    WaitForFrameAfter(lock, seconds);
    for (VideoPixelBuffer* b : m_Queue)
        if (b->presentationTime > seconds)
            return b->presentationTime;
    return -1.0;
}

// Takes the oldest queued frame whatever its time, waiting only while the queue is empty. Null
// means the end, a stopped thread or a stall.
VideoPixelBuffer* LibavVideoDecoder::CopyNextFrame()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    const auto limit = std::chrono::steady_clock::now() + kConsumerWaitLimit;
    while (m_Queue.empty() && !m_Ended.load() && m_Running)
    {
        if (std::chrono::steady_clock::now() >= limit)
        {
            m_Stalled.store(true);
            return nullptr;
        }
        m_Wake.notify_all();
        m_Frames.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (m_Queue.empty())
        return nullptr;
    VideoPixelBuffer* b = m_Queue.front();
    m_Queue.pop_front();
    m_Wake.notify_all();
    return b;
}

// Under the mutex.
bool LibavVideoDecoder::AudioReadyThrough(double seconds) const
{
    if (m_SeekRequest != m_CompletedSeek.load() || m_AudioDelivering)
        return false;
    for (const AudioBlock& block : m_Audio)
        if (block.presentationTime < seconds)
            return false;
    if (m_Ended.load())
        return true;
    for (size_t i = 0; i < m_AudioDecodedUntil.size(); ++i)
        if (m_AudioEnabled[i].load() && m_AudioDecodedUntil[i] < seconds && m_DemuxedUntil < seconds + kInterleaveMargin)
            return false;
    return true;
}

bool LibavVideoDecoder::WaitForAudio(double seconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Blocks later than the clock plus the look-ahead are not handed out, so waiting for them
    // would only run into the time limit. With the clock at 2.0, a request for 3.0 becomes 2.25.
    seconds = std::min(seconds, m_Clock.load() + kAudioLookAhead);
    const auto limit = std::chrono::steady_clock::now() + kConsumerWaitLimit;
    bool ready = false;
    for (;;)
    {
        ready = AudioReadyThrough(seconds);
        if (ready || !m_Running)
            break;
        if (std::chrono::steady_clock::now() >= limit)
        {
            m_Stalled.store(true);
            break;
        }
        m_AudioWanted = seconds;
        m_Wake.notify_all();
        m_Frames.wait_for(lock, std::chrono::milliseconds(2));
    }
    // Back to the idle value, which restores the usual frame limit in ThreadMain.
    m_AudioWanted = -1e300;
    return ready;
}

namespace
{
VideoDecoderBackend* CreateDecoder()
{
    return new LibavVideoDecoder;
}
} // namespace

// The module's entry point. C linkage and default visibility keep the symbol findable by its plain
// name when the library is loaded at run time. The returned table is static and needs no freeing.
extern "C" __attribute__((visibility("default"))) const VideoModuleInterface* VelmoVideoModule()
{
    static const VideoModuleInterface module = {CreateDecoder};
    return &module;
}
