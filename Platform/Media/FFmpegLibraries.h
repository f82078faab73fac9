#pragma once
// FFmpeg's entry points for the movie decoder. Internal to Platform/Media. The libraries are opened
// with the first movie or camera, not linked: a run that plays none never needs them, and linking
// them would load their codec, container and network libraries (the audio decoders' own among them)
// into every process at start. Any thread; the first call opens the libraries.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The function names as they stand: FFmpeg's prefixes (av_, avcodec_, sws_, swr_) do not say the library.
#define ILVAR_AVUTIL_FUNCTIONS(X) \
    X(av_dict_set)                \
    X(av_dict_free)               \
    X(av_strerror)                \
    X(av_frame_alloc)             \
    X(av_frame_free)              \
    X(av_frame_unref)

#define ILVAR_AVCODEC_FUNCTIONS(X)    \
    X(avcodec_alloc_context3)         \
    X(avcodec_free_context)           \
    X(avcodec_parameters_to_context)  \
    X(avcodec_open2)                  \
    X(avcodec_send_packet)            \
    X(avcodec_receive_frame)          \
    X(av_packet_alloc)                \
    X(av_packet_free)                 \
    X(av_packet_unref)

#define ILVAR_AVFORMAT_FUNCTIONS(X) \
    X(avformat_alloc_context)       \
    X(avformat_open_input)          \
    X(avformat_find_stream_info)    \
    X(avformat_close_input)         \
    X(av_find_best_stream)          \
    X(av_read_frame)                \
    X(av_find_input_format)

#define ILVAR_SWSCALE_FUNCTIONS(X) \
    X(sws_getCachedContext)        \
    X(sws_scale)                   \
    X(sws_freeContext)

#define ILVAR_SWRESAMPLE_FUNCTIONS(X) \
    X(swr_alloc_set_opts2)            \
    X(swr_init)                       \
    X(swr_convert)                    \
    X(swr_free)

struct FFmpegFunctions
{
#define ILVAR_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    ILVAR_AVUTIL_FUNCTIONS(ILVAR_FFMPEG_MEMBER)
    ILVAR_AVCODEC_FUNCTIONS(ILVAR_FFMPEG_MEMBER)
    ILVAR_AVFORMAT_FUNCTIONS(ILVAR_FFMPEG_MEMBER)
    ILVAR_SWSCALE_FUNCTIONS(ILVAR_FFMPEG_MEMBER)
    ILVAR_SWRESAMPLE_FUNCTIONS(ILVAR_FFMPEG_MEMBER)
#undef ILVAR_FFMPEG_MEMBER
};

// The table, or null when a library or one of its functions could not be found; the first failure
// is logged, once for the process, with the loader's reason.
const FFmpegFunctions* FFmpeg();
// Why FFmpeg() answered null (empty while it has not).
const char* FFmpegLoadError();

// The capture devices' entry points (libavdevice, whose own libraries are many): opened with the
// first device camera only. Null, with the reason logged once, when it cannot be loaded.
struct FFmpegDeviceFunctions
{
    decltype(&::avdevice_register_all) avdevice_register_all = nullptr;
};
const FFmpegDeviceFunctions* FFmpegDevices();
const char* FFmpegDevicesLoadError();
