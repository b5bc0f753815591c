/*
 * Builds a clip in one pass over its frame times. Encoders and streams are set up first, then the
 * header is written; at each frame time the audio tracks are topped up and then one drawn picture
 * is encoded. Encoded packets reach the file through Drain, which also empties an encoder at the
 * end when given a null frame. The trailer comes last, after the encoders are flushed. All libav
 * objects that outlive a step hang on one Output, so each early return releases them.
 */
#include "Platform/VideoClips/VideoClipWriter.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace
{
// Owns the muxer, the encoders, the scaler and the reusable frame and packet. The stream pointers
// belong to 'format' and are freed with it, so the destructor leaves them alone.
struct Output
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    std::vector<AVCodecContext*> audio;
    std::vector<AVStream*> audioStreams;
    AVStream* videoStream = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Output()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(sws);
        avcodec_free_context(&video);
        for (auto*& a : audio)
            avcodec_free_context(&a);
        if (format)
        {
            // The file is open only once avio_open has run. Freeing the format context does not
            // close it, so it is closed first.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Sample n of a track's half-scale tone; with a fade, the tone falls
// linearly to silence and stays silent.
float ToneSample(const VideoClipAudioTrack& track, const VideoClipDescription& clip, int64_t n, int rate)
{
    const double t = double(n) / rate;
    double gain = 1.0;
    if (track.fadeOutSeconds > 0.0)
    {
        // For 25 frames at 25 fps, quietSeconds 0.2 and fadeOutSeconds 0.5, silence begins at 0.8
        // s. At t = 0.55 the gain is 0.25 / 0.5 = 0.5; before 0.3 s it clamps to 1, after 0.8 s to
        // 0.
        const double silent = double(clip.frameCount) / clip.frameRate - track.quietSeconds;
        gain = std::clamp((silent - t) / track.fadeOutSeconds, 0.0, 1.0);
    }
    return float(gain * 0.5 * std::sin(2.0 * M_PI * track.frequency * t));
}

// Feeds one frame to an encoder and writes each packet it has ready. A null frame flushes the
// encoder, which then takes no more input.
bool Drain(Output& o, AVCodecContext* ctx, AVStream* st, AVFrame* frame, std::string& error)
{
    if (avcodec_send_frame(ctx, frame) < 0)
    {
        error = "encoder refused a frame";
        return false;
    }
    for (;;)
    {
        const int r = avcodec_receive_packet(ctx, o.packet);
        // Both are normal ends: the encoder wants more input, or the flush is complete.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
        {
            error = "encoding failed";
            return false;
        }
        // The encoder counts in its own time base, while the muxer may have chosen another for the
        // stream when the header was written. From 1/25 to 1/12800, for example, pts 3 becomes
        // 1536.
        av_packet_rescale_ts(o.packet, ctx->time_base, st->time_base);
        o.packet->stream_index = st->index;
        // This call takes over the packet's data and leaves the packet blank, so the next receive
        // can reuse it.
        if (av_interleaved_write_frame(o.format, o.packet) < 0)
        {
            error = "writing a packet failed";
            return false;
        }
    }
}
} // namespace

// Colours repeat every eight frames, so frame 8 looks like frame 0. The table is in B, G, R order:
// frame 0 is blue. 'frame' must not be negative.
void VideoClipFrameColor(int frame, uint8_t bgra[4])
{
    static const uint8_t table[8][3] = {{230, 30, 30},  {30, 230, 30},   {30, 30, 230},  {230, 230, 30},
                                        {230, 30, 230}, {30, 230, 230}, {128, 128, 128}, {240, 240, 240}};
    const uint8_t* c = table[frame % 8];
    bgra[0] = c[0];
    bgra[1] = c[1];
    bgra[2] = c[2];
    bgra[3] = 255;
}

// The MPEG-4 video stream and its encoder; false with 'error' set.
static bool AddVideoStream(Output& o, const VideoClipDescription& clip, std::string& error)
{
    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vc)
    {
        error = "no MPEG-4 encoder";
        return false;
    }
    o.videoStream = avformat_new_stream(o.format, nullptr);
    o.video = avcodec_alloc_context3(vc);
    o.video->width = clip.width;
    o.video->height = clip.height;
    o.video->time_base = AVRational{1, clip.frameRate};
    o.video->framerate = AVRational{clip.frameRate, 1};
    o.video->pix_fmt = AV_PIX_FMT_YUV420P;
    o.video->gop_size = clip.keyFrameInterval;
    o.video->max_b_frames = 0;
    o.video->flags |= AV_CODEC_FLAG_QSCALE;
    // With the QSCALE flag this fixes the quantiser instead of aiming at a bit rate; it is set
    // again on each frame before encoding.
    o.video->global_quality = FF_QP2LAMBDA * clip.quality;
    // MP4 keeps the codec's setup data in its header, not in the packets. The flag has to be set
    // before the encoder opens.
    if (o.format->oformat->flags & AVFMT_GLOBALHEADER)
        o.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(o.video, vc, nullptr) < 0)
    {
        error = "cannot open the MPEG-4 encoder";
        return false;
    }
    // Copied after opening, since opening is what fills in the encoder's setup data.
    avcodec_parameters_from_context(o.videoStream->codecpar, o.video);
    o.videoStream->time_base = o.video->time_base;
    o.videoStream->avg_frame_rate = o.video->framerate;
    return true;
}

bool WriteVideoClip(const std::string& path, const VideoClipDescription& clip, std::string& error)
{
    // This level is process-wide and stays in force after the clip is written.
    av_log_set_level(AV_LOG_QUIET);
    Output o;
    if (avformat_alloc_output_context2(&o.format, nullptr, "mp4", path.c_str()) < 0 || !o.format)
    {
        error = "no MP4 muxer";
        return false;
    }
    if (clip.video && !AddVideoStream(o, clip, error))
        return false;

    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    for (const VideoClipAudioTrack& t : clip.audioTracks)
    {
        // Checked per track, so a clip without sound needs no AAC encoder.
        if (!ac)
        {
            error = "no AAC encoder";
            return false;
        }
        AVStream* st = avformat_new_stream(o.format, nullptr);
        AVCodecContext* ctx = avcodec_alloc_context3(ac);
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ctx->sample_rate = t.sampleRate;
        av_channel_layout_default(&ctx->ch_layout, t.channels);
        ctx->bit_rate = 64000 * t.channels;
        ctx->time_base = AVRational{1, t.sampleRate};
        if (o.format->oformat->flags & AVFMT_GLOBALHEADER)
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(ctx, ac, nullptr) < 0)
        {
            // Not yet in o.audio, so Output would not free it.
            avcodec_free_context(&ctx);
            error = "cannot open the AAC encoder";
            return false;
        }
        avcodec_parameters_from_context(st->codecpar, ctx);
        st->time_base = ctx->time_base;
        if (!t.language.empty())
            av_dict_set(&st->metadata, "language", t.language.c_str(), 0);
        o.audio.push_back(ctx);
        o.audioStreams.push_back(st);
    }

    if (avio_open(&o.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
    {
        error = "cannot write " + path;
        return false;
    }
    if (avformat_write_header(o.format, nullptr) < 0)
    {
        error = "cannot write the header";
        return false;
    }
    o.frame = av_frame_alloc();
    o.packet = av_packet_alloc();
    o.sws = sws_getContext(clip.width, clip.height, AV_PIX_FMT_BGRA, clip.width, clip.height, AV_PIX_FMT_YUV420P,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> bgra(size_t(clip.width) * clip.height * 4);
    std::vector<int64_t> audioWritten(o.audio.size(), 0);
    // One pass more than there are frames: the last only brings the audio up to the clip's end.
    for (int i = 0; i <= clip.frameCount; ++i)
    {
        // Audio up to this frame's time first, so the tracks interleave.
        const double until = double(i) / clip.frameRate;
        for (size_t a = 0; a < o.audio.size(); ++a)
        {
            AVCodecContext* ctx = o.audio[a];
            // Audio goes out in whole encoder frames and so may run past the mark. One second at
            // 48000 Hz with 1024 samples a frame takes 47 frames, 48128 samples.
            while (audioWritten[a] < int64_t(until * ctx->sample_rate))
            {
                AVFrame* af = av_frame_alloc();
                af->nb_samples = ctx->frame_size;
                af->format = ctx->sample_fmt;
                av_channel_layout_copy(&af->ch_layout, &ctx->ch_layout);
                af->sample_rate = ctx->sample_rate;
                av_frame_get_buffer(af, 0);
                for (int c = 0; c < ctx->ch_layout.nb_channels; ++c)
                {
                    float* s = reinterpret_cast<float*>(af->data[c]);
                    for (int j = 0; j < af->nb_samples; ++j)
                        s[j] = ToneSample(clip.audioTracks[a], clip, audioWritten[a] + j, ctx->sample_rate);
                }
                af->pts = audioWritten[a];
                audioWritten[a] += af->nb_samples;
                const bool ok = Drain(o, ctx, o.audioStreams[a], af, error);
                av_frame_free(&af);
                if (!ok)
                    return false;
            }
        }
        if (i == clip.frameCount)
            break;
        if (!clip.video)
            continue;
        // The buffer starts zeroed and is kept between frames: without a callback the pictures are
        // black, and pixels a callback leaves alone keep their last value.
        if (clip.drawFrame)
            clip.drawFrame(i, bgra.data());
        // The encoder may still hold the previous picture, so each frame gets a fresh buffer.
        av_frame_unref(o.frame);
        o.frame->format = AV_PIX_FMT_YUV420P;
        o.frame->width = clip.width;
        o.frame->height = clip.height;
        av_frame_get_buffer(o.frame, 0);
        const uint8_t* src[1] = {bgra.data()};
        const int srcStride[1] = {clip.width * 4};
        sws_scale(o.sws, src, srcStride, 0, clip.height, o.frame->data, o.frame->linesize);
        o.frame->pts = i;
        o.frame->quality = o.video->global_quality;
        if (!Drain(o, o.video, o.videoStream, o.frame, error))
            return false;
    }
    if (clip.video && !Drain(o, o.video, o.videoStream, nullptr, error))
        return false;
    for (size_t a = 0; a < o.audio.size(); ++a)
        if (!Drain(o, o.audio[a], o.audioStreams[a], nullptr, error))
            return false;
    // Finishes the MP4 with the index that players need to find the samples.
    if (av_write_trailer(o.format) < 0)
    {
        error = "cannot write the trailer";
        return false;
    }
    return true;
}
