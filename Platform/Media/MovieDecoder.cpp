#include "Platform/Media/MovieDecoder.h"

#include "Platform/Media/FFmpegLibraries.h"

#include <cstring>

struct MovieDecoder::State
{
    explicit State(const FFmpegFunctions& functions) : ff(functions) {}

    const FFmpegFunctions& ff;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    bool draining = false;

    ~State()
    {
        ff.sws_freeContext(scaler);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&format);
    }
};

namespace
{
std::string ErrorText(const FFmpegFunctions& ff, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff.av_strerror(code, text, sizeof(text));
    return text;
}
} // namespace

MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::Open(const std::string& url, std::string& error)
{
    m_State.reset();
    const FFmpegFunctions* functions = FFmpeg();
    if (functions == nullptr)
    {
        error = "cannot open " + url + ": the movie decoder libraries are missing (" + FFmpegLoadError() + ")";
        return false;
    }
    const FFmpegFunctions& ff = *functions;
    m_State = std::make_unique<State>(ff);
    State& s = *m_State;
    AVDictionary* options = nullptr;
    // A stream that stops answering ends the movie instead of the player (microseconds).
    ff.av_dict_set(&options, "rw_timeout", "5000000", 0);
    int result = ff.avformat_open_input(&s.format, url.c_str(), nullptr, &options);
    ff.av_dict_free(&options);
    if (result < 0)
    {
        error = "cannot open " + url + ": " + ErrorText(ff, result);
        m_State.reset();
        return false;
    }
    if ((result = ff.avformat_find_stream_info(s.format, nullptr)) < 0)
    {
        error = "cannot read " + url + ": " + ErrorText(ff, result);
        m_State.reset();
        return false;
    }
    const AVCodec* decoder = nullptr;
    s.stream = ff.av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s.stream < 0 || decoder == nullptr)
    {
        error = url + " has no video that can be decoded";
        m_State.reset();
        return false;
    }
    s.codec = ff.avcodec_alloc_context3(decoder);
    if (s.codec == nullptr || ff.avcodec_parameters_to_context(s.codec, s.format->streams[s.stream]->codecpar) < 0 ||
        (result = ff.avcodec_open2(s.codec, decoder, nullptr)) < 0 || s.codec->width <= 0 || s.codec->height <= 0)
    {
        error = "cannot decode the video of " + url;
        m_State.reset();
        return false;
    }
    s.frame = ff.av_frame_alloc();
    s.packet = ff.av_packet_alloc();
    if (s.frame == nullptr || s.packet == nullptr)
    {
        error = "cannot decode the video of " + url + ": out of memory";
        m_State.reset();
        return false;
    }
    return true;
}

int MovieDecoder::GetWidth() const
{
    return m_State ? m_State->codec->width : 0;
}

int MovieDecoder::GetHeight() const
{
    return m_State ? m_State->codec->height : 0;
}

double MovieDecoder::GetDuration() const
{
    if (!m_State || m_State->format->duration == AV_NOPTS_VALUE || m_State->format->duration <= 0)
        return 0.0;
    return double(m_State->format->duration) / AV_TIME_BASE;
}

bool MovieDecoder::NextFrame(std::vector<uint8_t>& rgba, double& time)
{
    if (!m_State)
        return false;
    State& s = *m_State;
    for (;;)
    {
        const int received = s.ff.avcodec_receive_frame(s.codec, s.frame);
        if (received == 0)
            break;
        if (received != AVERROR(EAGAIN) || s.draining)
            return false;
        const int read = s.ff.av_read_frame(s.format, s.packet);
        if (read < 0)
        {
            s.draining = true;
            s.ff.avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream)
            s.ff.avcodec_send_packet(s.codec, s.packet);
        s.ff.av_packet_unref(s.packet);
    }
    const int width = s.frame->width;
    const int height = s.frame->height;
    s.scaler = s.ff.sws_getCachedContext(s.scaler, width, height, AVPixelFormat(s.frame->format), width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                    nullptr, nullptr, nullptr);
    if (s.scaler == nullptr)
        return false;
    rgba.resize(size_t(width) * size_t(height) * 4);
    uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    s.ff.sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, height, planes, strides);
    const AVRational base = s.format->streams[s.stream]->time_base;
    const int64_t stamp = s.frame->best_effort_timestamp != AV_NOPTS_VALUE ? s.frame->best_effort_timestamp : 0;
    const int64_t start = s.format->streams[s.stream]->start_time != AV_NOPTS_VALUE ? s.format->streams[s.stream]->start_time : 0;
    time = double(stamp - start) * av_q2d(base);
    s.ff.av_frame_unref(s.frame);
    return true;
}
