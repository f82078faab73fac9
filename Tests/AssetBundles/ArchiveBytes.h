/*
 * Builds archive bytes in memory for tests: a lone header, a lone directory, or a data block made
 * of a directory and the file contents. The hand-laid pieces append to a growing vector through
 * PutBigEndian and PutText, so the order of the calls is the byte order of the result. The specs
 * are written as given, without checks, and their overrides allow sizes and counts that disagree
 * with the content. Complete archives take another path, from Layout through BuildArchive to the
 * data builder.
 */
#pragma once
// Web archive bytes laid out by hand, field by field, for the tests of the readers; whole archives
// come from the data builder's archive writer.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Tools/databuilder/ArchiveWriter.h"

#include <cstdio>
#include <string>
#include <vector>

// Shifting makes the result independent of the host's byte order: 500 becomes 00 00 01 F4.
inline void PutBigEndian(std::vector<UInt8>& out, UInt32 value)
{
    out.push_back(UInt8(value >> 24));
    out.push_back(UInt8(value >> 16));
    out.push_back(UInt8(value >> 8));
    out.push_back(UInt8(value));
}

// Takes text.size() + 1 bytes, as the closing zero is written too; ArchiveData counts on this.
inline void PutText(std::vector<UInt8>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

struct HeaderSpec
{
    std::string signature = "IlvarWeb";
    UInt32 version = 3;
    std::string firstText = "ilvar";
    std::string secondText = "test";
    UInt32 levelsNeededFirst = 1;
    // (compressed end, uncompressed end) per level.
    std::vector<std::pair<UInt32, UInt32>> levels = {{100, 500}, {300, 700}};
    UInt32 completeFileSize = 5000;
    // 0: the size of the fields laid out.
    UInt32 headerSizeOverride = 0;
    // -1: the number of levels.
    SInt64 levelCountOverride = -1;
};

inline std::vector<UInt8> LayHeader(const HeaderSpec& spec)
{
    std::vector<UInt8> bytes;
    PutText(bytes, spec.signature);
    PutBigEndian(bytes, spec.version);
    PutText(bytes, spec.firstText);
    PutText(bytes, spec.secondText);
    PutBigEndian(bytes, 0);
    // The size field comes before parts of variable length, so its place is remembered, a zero is
    // written, and the real value is patched in later. With the default spec it sits at byte 28.
    const size_t headerSizeAt = bytes.size();
    PutBigEndian(bytes, 0);
    PutBigEndian(bytes, spec.levelsNeededFirst);
    // Because -1 means no override, a count of 0 can be forced even when levels follow.
    PutBigEndian(bytes, spec.levelCountOverride >= 0 ? UInt32(spec.levelCountOverride) : UInt32(spec.levels.size()));
    for (const auto& level : spec.levels)
    {
        PutBigEndian(bytes, level.first);
        PutBigEndian(bytes, level.second);
    }
    // The tail grows with the version: version 1 ends after the levels, 2 adds the complete file
    // size, and 3 adds one more word, written as 0.
    if (spec.version >= 2)
        PutBigEndian(bytes, spec.completeFileSize);
    if (spec.version >= 3)
        PutBigEndian(bytes, 0);
    // Taken after the last field, so it covers the whole header: 64 bytes for the default spec. An
    // override of 0 means none, so a size of 0 cannot be forced.
    const UInt32 headerSize = spec.headerSizeOverride != 0 ? spec.headerSizeOverride : UInt32(bytes.size());
    std::vector<UInt8> size;
    PutBigEndian(size, headerSize);
    // Overwrites the four placeholder bytes in place; PutBigEndian can only append, hence the
    // separate vector.
    std::copy(size.begin(), size.end(), bytes.begin() + headerSizeAt);
    return bytes;
}

struct DirectoryEntrySpec
{
    std::string name;
    UInt32 offset;
    UInt32 size;
};

struct DirectoryLayout
{
    std::vector<DirectoryEntrySpec> entries;
    // -1: the number of entries.
    SInt64 countOverride = -1;
};

inline std::vector<UInt8> LayDirectory(const DirectoryLayout& layout)
{
    std::vector<UInt8> bytes;
    PutBigEndian(bytes, layout.countOverride >= 0 ? UInt32(layout.countOverride) : UInt32(layout.entries.size()));
    for (const DirectoryEntrySpec& entry : layout.entries)
    {
        PutText(bytes, entry.name);
        PutBigEndian(bytes, entry.offset);
        PutBigEndian(bytes, entry.size);
    }
    return bytes;
}

// The archive data of the files: their directory, then their bytes in order.
inline std::vector<UInt8> ArchiveData(const std::vector<databuilder::ArchiveFile>& files)
{
    // Offsets count from the start of the data, so the directory's full size is needed before the
    // first entry: 4 bytes of count, then name, zero and two words per file. One file named "a"
    // starts at 4 + 1 + 1 + 8 = 14. This must match what LayDirectory writes.
    size_t offset = 4;
    for (const databuilder::ArchiveFile& file : files)
        offset += file.name.size() + 1 + 8;
    DirectoryLayout layout;
    for (const databuilder::ArchiveFile& file : files)
    {
        layout.entries.push_back({file.name, UInt32(offset), UInt32(file.bytes.size())});
        offset += file.bytes.size();
    }
    std::vector<UInt8> data = LayDirectory(layout);
    // Same order as the entries above, or the offsets would point at the wrong file.
    for (const databuilder::ArchiveFile& file : files)
        data.insert(data.end(), file.bytes.begin(), file.bytes.end());
    return data;
}

// A whole archive from the builder; an empty vector when it refuses the layout.
inline std::vector<UInt8> BuildArchive(const databuilder::ArchiveLayout& layout, const std::vector<databuilder::ArchiveFile>& files)
{
    std::vector<UInt8> bytes;
    std::string error;
    // Clearing drops whatever was written before a failure; the error text is not passed on.
    if (!databuilder::WriteWebArchive(layout, files, bytes, error))
        bytes.clear();
    return bytes;
}

inline databuilder::ArchiveLayout Layout(databuilder::ArchiveLayout::Format format, UInt32 version = 3)
{
    databuilder::ArchiveLayout layout;
    layout.format = format;
    layout.version = version;
    layout.firstText = databuilder::DefaultArchiveFirstText();
    layout.secondText = databuilder::DefaultArchiveSecondText();
    return layout;
}

inline std::string HexText(UInt32 value)
{
    // Lowercase hex without prefix or padding, so 255 gives "ff"; 32 bits need at most eight
    // digits and the terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%lx", (unsigned long)value);
    return text;
}
