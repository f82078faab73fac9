#pragma once
// Web archives as the data builder writes them: "IlvarWeb" (the archive data coded with liblzma's
// LZMA1 encoder, an 8 MB dictionary, behind the 13-byte LZMA stream header) or "IlvarRaw" (stored),
// and uncompressed bundle files (stored, version 3 or later, with header texts of 14 bytes in all so
// that the level table starts at offset 43). Archive data: the directory (file count, then name,
// offset and size per file, offsets from the start of the archive data), then the files' bytes in
// directory order.

#include "Runtime/Serialize/SerializeTypes.h"

#include <string>
#include <vector>

namespace databuilder
{
struct ArchiveFile
{
    std::string name;
    std::vector<UInt8> bytes;
};

struct ArchiveLayout
{
    enum Format
    {
        kCompressed,
        kStored,
        kBundleFile,
    };
    Format format = kCompressed;
    UInt32 version = 3;
    std::string firstText;
    std::string secondText;
    // Level i needs the first levels[i] files (non-decreasing, at most the file count). Empty: one
    // level with every file.
    std::vector<size_t> levels;
    // -1: every level.
    SInt64 levelsNeededFirst = -1;
    // liblzma preset (0 to 9) for compressed archives; the dictionary stays 8 MB.
    int lzmaPreset = 6;
};

// The header texts the builder writes unless told otherwise: "ilvar" and the engine release, 14
// bytes with their terminators.
std::string DefaultArchiveFirstText();
std::string DefaultArchiveSecondText();

// False with the reason for a layout that cannot be written (a bundle file of version 1 or 2, or
// whose texts do not take 14 bytes, levels out of order...).
bool WriteWebArchive(const ArchiveLayout& layout, const std::vector<ArchiveFile>& files, std::vector<UInt8>& archive, std::string& error);
} // namespace databuilder
