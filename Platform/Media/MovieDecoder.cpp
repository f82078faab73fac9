/*
 * Plays one movie or capture device through the FFmpeg function table, pulling packets on demand
 * and giving back RGBA pictures and float stereo sound. Open and OpenCaptureDevice check the
 * source and build its options, and both end in OpenInput, which creates the State and keeps it
 * only when the video can be decoded. NextFrame then drives everything: it reads packets, feeds
 * the video decoder and passes sound packets to DecodeAudio, so sound is queued only while
 * pictures are being asked for. ReadAudio empties that queue, which is guarded by a lock of its
 * own. A null m_State means nothing is open, and the getters then answer zero or false.
 */
#include "Platform/Media/MovieDecoder.h"

#include "Platform/Media/FFmpegLibraries.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/stat.h>

// Owns the FFmpeg objects of one open source. OpenInput fills it step by step and may drop it half
// built, so the pointers start as null and the destructor has to cope with those never set.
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
    // Set once reading has failed or ended and the video decoder has been told to give up the
    // frames it still holds. It is never cleared: a new opening makes a new State.
    bool draining = false;

    // The sound track: its decoder, the conversion to float stereo, and what was decoded.
    AVCodecContext* audioCodec = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* audioFrame = nullptr;
    // Stays -1 unless the whole sound chain was set up, so 0 or more also means that audioCodec,
    // resampler and audioFrame exist.
    int audioStream = -1;
    int audioRate = 0;
    // Guards the queue below, which DecodeAudio fills while another thread may be reading it.
    // Mutable because the const GetBufferedAudioFrames locks it too.
    mutable std::mutex audioLock;
    // Interleaved left and right samples, two floats to a frame. Floats are added and removed in
    // even numbers, so the front is always a left sample.
    std::deque<float> audio;
    bool audioDropReported = false;

    // FFmpeg's free functions accept a null object, so this also serves a State whose opening
    // stopped part way, or a movie without sound.
    ~State()
    {
        ff.swr_free(&resampler);
        ff.av_frame_free(&audioFrame);
        ff.avcodec_free_context(&audioCodec);
        ff.sws_freeContext(scaler);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&format);
    }
};

namespace
{
// The largest picture any level of the common video standards allows (H.264's 139,264
// macroblocks, HEVC's largest luma picture): 8192 x 4352. A larger one is refused, as a few
// hundred kilobytes claiming one would take gigabytes in its decoded frames.
constexpr int64_t kMaxPicturePixels = 35651584;

bool PictureTooLarge(int width, int height)
{
    // Widened before multiplying, as two large ints would overflow. The limit is on the area, not
    // on each side: 8192 x 4352 is exactly 35,651,584 and passes, 8192 x 4353 does not.
    return int64_t(width) * int64_t(height) > kMaxPicturePixels;
}

std::string TooLargeText(const std::string& url, int width, int height)
{
    return "the picture of " + url + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, larger than a movie's largest (8192 x 4352)";
}

std::string ErrorText(const FFmpegFunctions& ff, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff.av_strerror(code, text, sizeof(text));
    return text;
}

// Opens the best sound track beside the video; a movie whose sound cannot be decoded plays silent.
void OpenAudio(MovieDecoder::State& s, const std::string& url)
{
    const FFmpegFunctions& ff = s.ff;
    const AVCodec* decoder = nullptr;
    // Passing the video stream as the related one makes FFmpeg prefer sound from the same
    // programme when a container carries several. A negative answer is simply a movie without
    // sound, so nothing is logged.
    const int stream = ff.av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, s.stream, &decoder, 0);
    if (stream < 0 || decoder == nullptr)
        return;
    AVCodecContext* codec = ff.avcodec_alloc_context3(decoder);
    // The tests run in order and stop at the first failure, so codec is not touched when it is
    // null. The rate and channel count must be positive because the resampler and the queue's
    // limit are built from them.
    if (codec == nullptr || ff.avcodec_parameters_to_context(codec, s.format->streams[stream]->codecpar) < 0 ||
        ff.avcodec_open2(codec, decoder, nullptr) < 0 || codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
    {
        // Until the end of this function codec and resampler are locals that State does not know
        // of, so each early return has to free them itself.
        ff.avcodec_free_context(&codec);
        WarningString("The sound of " + url + " cannot be decoded: the movie plays without it");
        return;
    }
    // The output is interleaved float stereo at the track's own rate: only the sample format and
    // the channel layout are converted. DecodeAudio relies on this when it sizes its buffer.
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* resampler = nullptr;
    if (ff.swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, codec->sample_rate, &codec->ch_layout, codec->sample_fmt,
                               codec->sample_rate, 0, nullptr) < 0 ||
        ff.swr_init(resampler) < 0)
    {
        ff.swr_free(&resampler);
        ff.avcodec_free_context(&codec);
        WarningString("The sound of " + url + " cannot be converted: the movie plays without it");
        return;
    }
    s.audioFrame = ff.av_frame_alloc();
    if (s.audioFrame == nullptr)
    {
        ff.swr_free(&resampler);
        ff.avcodec_free_context(&codec);
        return;
    }
    // Handed over together once nothing more can fail. Setting audioStream earlier would make
    // NextFrame send packets to a decoder that is not there.
    s.audioCodec = codec;
    s.resampler = resampler;
    s.audioStream = stream;
    s.audioRate = codec->sample_rate;
}

// Decodes one packet of the sound track into the kept sound.
void DecodeAudio(MovieDecoder::State& s, const AVPacket* packet)
{
    const FFmpegFunctions& ff = s.ff;
    // A packet the decoder refuses is skipped, and the movie goes on. The loop below takes out
    // each frame that is ready, which leaves the decoder room for the next packet.
    if (ff.avcodec_send_packet(s.audioCodec, packet) < 0)
        return;
    std::vector<float> converted;
    while (ff.avcodec_receive_frame(s.audioCodec, s.audioFrame) == 0)
    {
        const int samples = s.audioFrame->nb_samples;
        if (samples > 0)
        {
            // The rate does not change: as many frames come out as go in (plus what the
            // converter held back).
            converted.resize(size_t(samples + 64) * 2);
            // Interleaved output uses a single plane. A frame of 1024 samples gets room for 1088
            // stereo frames, that is 2176 floats.
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
            // Answers the number of stereo frames written, or a negative error, which drops this
            // piece of sound. extended_data is passed rather than data because planar sound with
            // more than eight channels does not fit in data.
            const int made = ff.swr_convert(s.resampler, out, samples + 64, const_cast<const uint8_t**>(s.audioFrame->extended_data), samples);
            if (made > 0)
            {
                // Taken only now, after decoding and converting, so that a thread in ReadAudio
                // waits no longer than the copy.
                std::lock_guard<std::mutex> lock(s.audioLock);
                // Counted in floats: at 48,000 Hz the limit is 48,000 x 10 x 2 = 960,000. When the
                // queue is full the newest samples are dropped and those already waiting stay.
                const size_t limit = size_t(s.audioRate) * MovieDecoder::kMaxBufferedAudioSeconds * 2;
                const size_t room = s.audio.size() < limit ? limit - s.audio.size() : 0;
                const size_t take = std::min(room, size_t(made) * 2);
                s.audio.insert(s.audio.end(), converted.begin(), converted.begin() + std::ptrdiff_t(take));
                if (take < size_t(made) * 2 && !s.audioDropReported)
                {
                    s.audioDropReported = true;
                    WarningString("A movie's sound runs ahead of its playing: some of it was dropped");
                }
            }
        }
        ff.av_frame_unref(s.audioFrame);
    }
}
} // namespace

// Defined here because the header only declares State, and unique_ptr needs the complete type to
// destroy it.
MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

// Only stores the pair. OpenInput copies it into the format context, so a call made while a source
// is open takes effect with the next opening.
void MovieDecoder::SetInterrupt(int (*interrupt)(void*), void* opaque)
{
    m_Interrupt = interrupt;
    m_InterruptOpaque = opaque;
}

bool MovieDecoder::Open(const std::string& url, std::string& error)
{
    // The previous source is closed first, so a failed Open leaves nothing open rather than the
    // old movie.
    m_State.reset();
    const FFmpegFunctions* functions = FFmpeg();
    if (functions == nullptr)
    {
        error = "cannot open " + url + ": the movie decoder libraries are missing (" + FFmpegLoadError() + ")";
        return false;
    }
    // The file protocol's open would wait on a named pipe for ever, beyond any time-out: a local
    // name must be a regular file (a missing one is the library's to report).
    std::string local = url;
    if (local.compare(0, 7, "file://") == 0)
        local.erase(0, 7);
    else if (local.compare(0, 5, "file:") == 0)
        local.erase(0, 5);
    struct stat status;
    // stat follows symbolic links, so a link to a regular file passes. When stat fails the name
    // goes on to OpenInput, whose error then gives the reason.
    if (local.find("://") == std::string::npos && stat(local.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    {
        error = "cannot open " + url + ": not a regular file";
        return false;
    }
    // OpenInput takes this dictionary over and frees it on success and on failure alike, so
    // nothing may use it after that call.
    AVDictionary* options = nullptr;
    // A stream that stops answering ends the movie instead of the player (microseconds).
    functions->av_dict_set(&options, "rw_timeout", "5000000", 0);
    // Files and web sources only (http and https run over tcp and tls): no other protocol a name
    // could reach (pipes, descriptors, concatenations of other files). What a web source opens in
    // turn (a playlist's segments) is the server's choice: it stays on the web, so that a server
    // cannot have the player read local files (or wait on a local pipe for ever).
    const std::string scheme = ToLowerString(url.substr(0, 8));
    const bool web = BeginsWith(scheme, "http://") || BeginsWith(scheme, "https://");
    functions->av_dict_set(&options, "protocol_whitelist", web ? "http,https,tcp,tls" : "file,http,https,tcp,tls", 0);
    return OpenInput(url, nullptr, options, error);
}

bool MovieDecoder::OpenCaptureDevice(const std::string& device, int width, int height, int fps, std::string& error)
{
    m_State.reset();
    const FFmpegFunctions* functions = FFmpeg();
    // FFmpegDevices does more than test for the library: its first successful call registers the
    // device formats, without which the lookup of "video4linux2" below would find nothing.
    if (functions == nullptr || FFmpegDevices() == nullptr)
    {
        error = "cannot open " + device + ": the capture libraries are missing (" +
                (functions == nullptr ? std::string(FFmpegLoadError()) : std::string(FFmpegDevicesLoadError())) + ")";
        return false;
    }
    const AVInputFormat* format = functions->av_find_input_format("video4linux2");
    if (format == nullptr)
    {
        error = "cannot open " + device + ": the capture library has no V4L2 input";
        return false;
    }
    AVDictionary* options = nullptr;
    // The size is asked for only when both sides are given: 640 and 480 make "640x480", while 640
    // and 0 leave the choice to the device.
    if (width > 0 && height > 0)
        functions->av_dict_set(&options, "video_size", (std::to_string(width) + "x" + std::to_string(height)).c_str(), 0);
    if (fps > 0)
        functions->av_dict_set(&options, "framerate", std::to_string(fps).c_str(), 0);
    return OpenInput(device, format, options, error);
}

// The common second half of both openings. A null inputFormat lets FFmpeg work out the container
// itself. Each failure after the State is made resets m_State, whose destructor frees whatever had
// been created by then.
bool MovieDecoder::OpenInput(const std::string& url, const AVInputFormat* inputFormat, AVDictionary* options, std::string& error)
{
    // Dereferenced without a test because both callers have already seen FFmpeg() answer a table.
    const FFmpegFunctions& ff = *FFmpeg();
    m_State = std::make_unique<State>(ff);
    State& s = *m_State;
    s.format = ff.avformat_alloc_context();
    if (s.format == nullptr)
    {
        ff.av_dict_free(&options);
        error = "cannot open " + url + ": out of memory";
        m_State.reset();
        return false;
    }
    // The context is allocated by hand for this: the callback must be in place before
    // avformat_open_input, which can already block on the source.
    s.format->interrupt_callback.callback = m_Interrupt;
    s.format->interrupt_callback.opaque = m_InterruptOpaque;
    // Frees the context when it fails.
    int result = ff.avformat_open_input(&s.format, url.c_str(), inputFormat, &options);
    // The open leaves in the dictionary the entries nothing used. They are freed unread, so an
    // option the format does not know passes silently.
    ff.av_dict_free(&options);
    if (result < 0)
    {
        error = "cannot open " + url + ": " + ErrorText(ff, result);
        m_State.reset();
        return false;
    }
    // The probe decodes a frame or two of each stream: decoders of its own refuse pictures past
    // the limit before allocating them (the stream's size still comes from its headers).
    std::vector<AVDictionary*> probeOptions(s.format->nb_streams, nullptr);
    // FFmpeg expects one dictionary for each stream known at this point, in stream order.
    for (AVDictionary*& streamOptions : probeOptions)
        ff.av_dict_set(&streamOptions, "max_pixels", std::to_string(kMaxPicturePixels).c_str(), 0);
    // Some containers show their streams only as packets are read, so the list can be empty here;
    // null then stands for no options.
    result = ff.avformat_find_stream_info(s.format, probeOptions.empty() ? nullptr : probeOptions.data());
    // Freed before the result is looked at, so that the failure path does not leak them.
    for (AVDictionary*& streamOptions : probeOptions)
        ff.av_dict_free(&streamOptions);
    if (result < 0)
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
    const AVCodecParameters* parameters = s.format->streams[s.stream]->codecpar;
    // Checked on the header's size before the decoder is opened. NextFrame checks each decoded
    // picture again, since the size can change part way.
    if (PictureTooLarge(parameters->width, parameters->height))
    {
        error = TooLargeText(url, parameters->width, parameters->height);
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
    // One frame and one packet serve the whole movie; NextFrame releases their contents after use
    // and fills them again.
    s.frame = ff.av_frame_alloc();
    s.packet = ff.av_packet_alloc();
    if (s.frame == nullptr || s.packet == nullptr)
    {
        error = "cannot decode the video of " + url + ": out of memory";
        m_State.reset();
        return false;
    }
    // Comes last because it needs the chosen video stream, and because a failure in it only leaves
    // the movie silent.
    OpenAudio(s, url);
    return true;
}

bool MovieDecoder::HasAudio() const
{
    return m_State && m_State->audioStream >= 0;
}

int MovieDecoder::GetAudioSampleRate() const
{
    return m_State ? m_State->audioRate : 0;
}

// The out buffer must hold frames x 2 floats. With 1000 floats waiting and 1024 frames asked for,
// it writes those 1000 floats and answers 500; the rest of the buffer is left as it was.
size_t MovieDecoder::ReadAudio(float* out, size_t frames)
{
    if (!m_State)
        return 0;
    std::lock_guard<std::mutex> lock(m_State->audioLock);
    std::deque<float>& audio = m_State->audio;
    const size_t take = std::min(frames, audio.size() / 2);
    std::copy(audio.begin(), audio.begin() + std::ptrdiff_t(take * 2), out);
    audio.erase(audio.begin(), audio.begin() + std::ptrdiff_t(take * 2));
    return take;
}

size_t MovieDecoder::GetBufferedAudioFrames() const
{
    if (!m_State)
        return 0;
    std::lock_guard<std::mutex> lock(m_State->audioLock);
    return m_State->audio.size() / 2;
}

int MovieDecoder::GetWidth() const
{
    // An existing State always has a codec here, since OpenInput discards the State when the codec
    // cannot be opened.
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
    // FFmpeg gives the duration in microseconds; converting to double first keeps the fraction, so
    // 90,500,000 becomes 90.5.
    return double(m_State->format->duration) / AV_TIME_BASE;
}

// Asks the decoder for a picture first and reads packets only while it wants more input, because
// one packet may yield no picture or several.
bool MovieDecoder::NextFrame(std::vector<uint8_t>& rgba, int& width, int& height, double& time)
{
    if (!m_State)
        return false;
    State& s = *m_State;
    for (;;)
    {
        const int received = s.ff.avcodec_receive_frame(s.codec, s.frame);
        if (received == 0)
            break;
        // Wanting more input is the only answer that continues the loop, and only while there is
        // input left. Errors and the decoder's end of stream finish the movie, and later calls
        // come back here with false.
        if (received != AVERROR(EAGAIN) || s.draining)
            return false;
        const int read = s.ff.av_read_frame(s.format, s.packet);
        // The end of the file, a time-out and an interrupted read are treated alike. The null
        // packet makes the decoder release pictures it held back for reordering, which would
        // otherwise be lost at the end.
        if (read < 0)
        {
            s.draining = true;
            s.ff.avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        // The decoder has just asked for input, so it has room for the packet. The result is not
        // looked at: after a damaged packet the loop reads the next one.
        if (s.packet->stream_index == s.stream)
            s.ff.avcodec_send_packet(s.codec, s.packet);
        else if (s.packet->stream_index == s.audioStream && s.audioStream >= 0)
            DecodeAudio(s, s.packet);
        // Reached for packets of other streams too: av_read_frame hands over a new reference each
        // time, and the old one would leak.
        s.ff.av_packet_unref(s.packet);
    }
    width = s.frame->width;
    height = s.frame->height;
    if (PictureTooLarge(width, height))
    {
        // A stream that grows past the limit part way ends there.
        ErrorString("The movie ends: " + TooLargeText(s.format->url != nullptr ? s.format->url : "", width, height));
        s.ff.av_frame_unref(s.frame);
        return false;
    }
    // Returns the same scaler while size and format stay the same, and otherwise frees it and
    // makes another, so the result must be stored back. Source and target sizes are equal: only
    // the pixel format changes.
    s.scaler = s.ff.sws_getCachedContext(s.scaler, width, height, AVPixelFormat(s.frame->format), width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                    nullptr, nullptr, nullptr);
    if (s.scaler == nullptr)
        return false;
    // The rows are packed without padding, four bytes a pixel: 1920 x 1080 takes 8,294,400 bytes.
    // The check above bounds this allocation.
    rgba.resize(size_t(width) * size_t(height) * 4);
    uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    s.ff.sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, height, planes, strides);
    const AVRational base = s.format->streams[s.stream]->time_base;
    const int64_t stamp = s.frame->best_effort_timestamp != AV_NOPTS_VALUE ? s.frame->best_effort_timestamp : 0;
    const int64_t start = s.format->streams[s.stream]->start_time != AV_NOPTS_VALUE ? s.format->streams[s.stream]->start_time : 0;
    // Stamps count in the stream's own time base and need not begin at zero. With a base of
    // 1/90000, a start of 126,000 and a stamp of 216,000, the time is 90,000 / 90,000 = 1.0
    // second.
    time = double(stamp - start) * av_q2d(base);
    s.ff.av_frame_unref(s.frame);
    return true;
}
