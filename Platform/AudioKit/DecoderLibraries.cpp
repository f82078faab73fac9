#include "Platform/AudioKit/DecoderLibraries.h"

#include "Runtime/Utilities/DynamicLibrary.h"

#include <mutex>

// The symbol's name after the header's own renaming (large-file variants and the like).
#define ILVAR_DECODER_SYMBOL_TEXT(symbol) #symbol
#define ILVAR_DECODER_SYMBOL(symbol) ILVAR_DECODER_SYMBOL_TEXT(symbol)
#define ILVAR_DECODER_FIND(member, function) found = found && library.Find(ILVAR_DECODER_SYMBOL(function), functions.member);

namespace
{
// Run-time names of the library versions the decoders are written against.
const char* const kVorbisFileName = "libvorbisfile.so.3";
const char* const kMpg123Name = "libmpg123.so.0";
const char* const kXmpName = "libxmp.so.4";
} // namespace

const VorbisFileFunctions* VorbisFileLibrary()
{
    static std::once_flag once;
    static VorbisFileFunctions functions;
    static bool loaded = false;
    std::call_once(once, [] {
        DynamicLibrary library;
        bool found = library.Open(kVorbisFileName);
        ILVAR_VORBISFILE_FUNCTIONS(ILVAR_DECODER_FIND)
        loaded = found;
    });
    return loaded ? &functions : nullptr;
}

const Mpg123Functions* Mpg123Library()
{
    static std::once_flag once;
    static Mpg123Functions functions;
    static bool loaded = false;
    std::call_once(once, [] {
        DynamicLibrary library;
        bool found = library.Open(kMpg123Name);
        ILVAR_MPG123_FUNCTIONS(ILVAR_DECODER_FIND)
        // The library's global set-up, once per process before any handle.
        loaded = found && functions.init() == MPG123_OK;
    });
    return loaded ? &functions : nullptr;
}

const XmpFunctions* XmpLibrary()
{
    static std::once_flag once;
    static XmpFunctions functions;
    static bool loaded = false;
    std::call_once(once, [] {
        DynamicLibrary library;
        bool found = library.Open(kXmpName);
        ILVAR_XMP_FUNCTIONS(ILVAR_DECODER_FIND)
        loaded = found;
    });
    return loaded ? &functions : nullptr;
}
