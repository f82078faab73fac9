#pragma once
// The compressed decoders' libraries, opened on first use rather than linked: a run that plays no
// Ogg Vorbis, MPEG or tracker sound never loads them. Internal to Platform/AudioKit. Any thread; the
// first call for a library opens it.

#include <mpg123.h>
#include <vorbis/vorbisfile.h>
#include <xmp.h>

#define ILVAR_VORBISFILE_FUNCTIONS(X) \
    X(open_callbacks, ov_open_callbacks) \
    X(info, ov_info) \
    X(read_float, ov_read_float) \
    X(clear, ov_clear)

#define ILVAR_MPG123_FUNCTIONS(X) \
    X(init, mpg123_init) \
    X(create, mpg123_new) \
    X(destroy, mpg123_delete) \
    X(param, mpg123_param) \
    X(format_none, mpg123_format_none) \
    X(rates, mpg123_rates) \
    X(format, mpg123_format) \
    X(replace_reader_handle, mpg123_replace_reader_handle) \
    X(open_handle, mpg123_open_handle) \
    X(open_feed, mpg123_open_feed) \
    X(feed, mpg123_feed) \
    X(getformat, mpg123_getformat) \
    X(read, mpg123_read) \
    X(close, mpg123_close)

#define ILVAR_XMP_FUNCTIONS(X) \
    X(test_module_from_memory, xmp_test_module_from_memory) \
    X(create_context, xmp_create_context) \
    X(free_context, xmp_free_context) \
    X(load_module_from_memory, xmp_load_module_from_memory) \
    X(release_module, xmp_release_module) \
    X(start_player, xmp_start_player) \
    X(play_frame, xmp_play_frame) \
    X(get_frame_info, xmp_get_frame_info) \
    X(end_player, xmp_end_player)

// (member, function) pairs: the member names the function without the library's prefix.
#define ILVAR_DECODER_MEMBER(member, function) decltype(&function) member = nullptr;

struct VorbisFileFunctions
{
    ILVAR_VORBISFILE_FUNCTIONS(ILVAR_DECODER_MEMBER)
};

struct Mpg123Functions
{
    ILVAR_MPG123_FUNCTIONS(ILVAR_DECODER_MEMBER)
};

struct XmpFunctions
{
    ILVAR_XMP_FUNCTIONS(ILVAR_DECODER_MEMBER)
};

// Each answers its table, or null when the library or one of its functions could not be found
// (the decoder then refuses every image as of an unknown format).
const VorbisFileFunctions* VorbisFileLibrary();
const Mpg123Functions* Mpg123Library();
const XmpFunctions* XmpLibrary();
