#include "Platform/AudioKit/DecoderLibraries.h"

#include <dlfcn.h>

#include <mutex>

// The symbol's name after the header's own renaming (large-file variants and the like).
#define ILVAR_DECODER_SYMBOL_TEXT(symbol) #symbol
#define ILVAR_DECODER_SYMBOL(symbol) ILVAR_DECODER_SYMBOL_TEXT(symbol)
#define ILVAR_DECODER_FIND(member, function) found = found && Find(library, ILVAR_DECODER_SYMBOL(function), functions.member);

namespace
{
// Run-time names of the library versions the decoders are written against.
const char* const kVorbisFileName = "libvorbisfile.so.3";
const char* const kMpg123Name = "libmpg123.so.0";
const char* const kXmpName = "libxmp.so.4";

// The handles are kept for the run: decoded streams may use a library until the process ends.
void* Open(const char* name)
{
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

template <typename Function>
bool Find(void* library, const char* symbol, Function& slot)
{
    slot = reinterpret_cast<Function>(dlsym(library, symbol));
    return slot != nullptr;
}
} // namespace

const VorbisFileFunctions* VorbisFileLibrary()
{
    static std::once_flag once;
    static VorbisFileFunctions functions;
    static bool loaded = false;
    std::call_once(once, [] {
        void* library = Open(kVorbisFileName);
        bool found = library != nullptr;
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
        void* library = Open(kMpg123Name);
        bool found = library != nullptr;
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
        void* library = Open(kXmpName);
        bool found = library != nullptr;
        ILVAR_XMP_FUNCTIONS(ILVAR_DECODER_FIND)
        loaded = found;
    });
    return loaded ? &functions : nullptr;
}
