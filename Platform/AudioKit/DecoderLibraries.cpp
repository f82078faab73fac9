#include "Platform/AudioKit/DecoderLibraries.h"

#include "Runtime/Utilities/DynamicLibrary.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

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

namespace
{
// The table, or null; the first failure is logged, once for the process, with the loader's reason
// (a sound the library would have decoded is otherwise refused as an unsupported format, with no
// word of why).
template <class Table>
const Table* LoadOrReport(LibraryFunctionTable<Table>& table, typename LibraryFunctionTable<Table>::Fill fill, const char* name,
                          const char* sounds, std::once_flag& reported)
{
    const Table* functions = table.Get(fill);
    if (functions == nullptr)
        std::call_once(reported, [&table, name, sounds] {
            const std::string reason = *table.Error() != '\0' ? table.Error() : "its set-up failed";
            ErrorString(std::string("The audio decoder library ") + name + " could not be loaded (" + reason + "): " + sounds +
                        " sounds are refused.");
        });
    return functions;
}
} // namespace

const VorbisFileFunctions* VorbisFileLibrary()
{
    static LibraryFunctionTable<VorbisFileFunctions> table;
    static std::once_flag reported;
    return LoadOrReport(table, &FillVorbisFile, kVorbisFileName, "Ogg Vorbis", reported);
}

const Mpg123Functions* Mpg123Library()
{
    static LibraryFunctionTable<Mpg123Functions> table;
    static std::once_flag reported;
    return LoadOrReport(table, &FillMpg123, kMpg123Name, "MPEG audio", reported);
}

const XmpFunctions* XmpLibrary()
{
    static LibraryFunctionTable<XmpFunctions> table;
    static std::once_flag reported;
    return LoadOrReport(table, &FillXmp, kXmpName, "Tracker module", reported);
}
