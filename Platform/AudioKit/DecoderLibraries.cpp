#include "Platform/AudioKit/DecoderLibraries.h"

#include "Runtime/Utilities/DynamicLibrary.h"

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

bool FillVorbisFile(DynamicLibrary& library, VorbisFileFunctions& functions)
{
    bool found = library.Open(kVorbisFileName);
    ILVAR_VORBISFILE_FUNCTIONS(ILVAR_DECODER_FIND)
    return found;
}

bool FillMpg123(DynamicLibrary& library, Mpg123Functions& functions)
{
    bool found = library.Open(kMpg123Name);
    ILVAR_MPG123_FUNCTIONS(ILVAR_DECODER_FIND)
    // The library's global set-up, once per process before any handle.
    return found && functions.init() == MPG123_OK;
}

bool FillXmp(DynamicLibrary& library, XmpFunctions& functions)
{
    bool found = library.Open(kXmpName);
    ILVAR_XMP_FUNCTIONS(ILVAR_DECODER_FIND)
    return found;
}
} // namespace

const VorbisFileFunctions* VorbisFileLibrary()
{
    static LibraryFunctionTable<VorbisFileFunctions> table;
    return table.Get(FillVorbisFile);
}

const Mpg123Functions* Mpg123Library()
{
    static LibraryFunctionTable<Mpg123Functions> table;
    return table.Get(FillMpg123);
}

const XmpFunctions* XmpLibrary()
{
    static LibraryFunctionTable<XmpFunctions> table;
    return table.Get(FillXmp);
}
