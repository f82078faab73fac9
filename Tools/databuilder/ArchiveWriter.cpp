/*
 * Builds a web archive or bundle file completely in memory from a layout and a list of files.
 * WriteWebArchive checks the layout, lays out the directory and file bytes as one block, and
 * passes that block through Compress when the format asks for it. The header is written last but
 * placed first, because it records its own size, the total size and the end of each level, which
 * are known only once the payload exists. Numbers are big-endian except in the LZMA stream header,
 * and sizes are summed in 64 bits, then checked against the 32-bit fields.
 */
#include "Tools/databuilder/ArchiveWriter.h"

#include "Runtime/Serialize/EngineVersion.h"

#include <lzma.h>

#include <limits>

namespace databuilder
{
namespace
{
// Both signatures must stay 8 characters long: with the terminator they make up the 9 that
// headerSize counts.
const char kCompressedSignature[] = "IlvarWeb";
const char kStoredSignature[] = "IlvarRaw";
// The dictionary every decoder of the engine shares one buffer of.
const UInt32 kDictionarySize = 8388608;
// Two header texts with their terminators in a bundle file: the level table then starts at 43.
const size_t kBundleFileTextBytes = 14;

void PutBigEndian(std::vector<UInt8>& out, UInt32 value)
{
    out.push_back(UInt8(value >> 24));
    out.push_back(UInt8(value >> 16));
    out.push_back(UInt8(value >> 8));
    out.push_back(UInt8(value));
}

// No length is stored, so the zero byte is the only sign of where the text ends.
void PutText(std::vector<UInt8>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Writes the 5 property bytes, the 8 size bytes and then the raw LZMA1 data. The raw encoder emits
// no header of its own, so the first 13 bytes are assembled here.
bool Compress(const std::vector<UInt8>& data, int preset, std::vector<UInt8>& out, std::string& error)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, UInt32(preset)))
    {
        error = "the LZMA preset must be 0 to 9";
        return false;
    }
    // Must follow the preset, which fills in the whole options struct with its own dictionary
    // size, and precede the encoding of the properties, which record the size.
    options.dict_size = kDictionarySize;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    UInt8 properties[5];
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK)
    {
        error = "the LZMA properties could not be encoded";
        return false;
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
    {
        error = "the LZMA encoder could not be started";
        return false;
    }
    // Properties, then the decoded size as 8 little-endian bytes.
    out.assign(properties, properties + 5);
    const UInt64 size = data.size();
    // A size of 300 (0x12C) is written as 2C 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        out.push_back(UInt8(size >> (8 * i)));
    const size_t start = out.size();
    // Leaves room for data that does not shrink; 1,000,000 input bytes get 1,565,536 bytes of
    // output space after the header.
    out.resize(start + data.size() + data.size() / 2 + 65536);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data() + start;
    stream.avail_out = out.size() - start;
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK)
    {
        if (stream.avail_out == 0)
        {
            const size_t used = out.size() - start;
            out.resize(out.size() * 2);
            // The resize may move the buffer, so the output pointer is rebuilt from the number of
            // bytes used, measured before the resize.
            stream.next_out = out.data() + start + used;
            stream.avail_out = out.size() - start - used;
        }
        result = lzma_code(&stream, LZMA_FINISH);
    }
    const size_t written = out.size() - start - stream.avail_out;
    // Comes before the result check so that the encoder's memory is freed on failure too.
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
    {
        error = "the LZMA encoder failed";
        return false;
    }
    out.resize(start + written);
    return true;
}
} // namespace

// An ArchiveLayout starts with empty texts and WriteWebArchive does not fill them in, so a caller
// that wants the defaults assigns them itself.
std::string DefaultArchiveFirstText()
{
    return "ilvar";
}

std::string DefaultArchiveSecondText()
{
    return kIlvarReleaseString;
}

// Clears the archive before the first check and appends to it only after the last one, so a failed
// call leaves it empty.
bool WriteWebArchive(const ArchiveLayout& layout, const std::vector<ArchiveFile>& files, std::vector<UInt8>& archive, std::string& error)
{
    archive.clear();
    if (layout.format == ArchiveLayout::kBundleFile && layout.version < 3)
    {
        error = "a bundle file is of version 3 or later";
        return false;
    }
    if (layout.format == ArchiveLayout::kBundleFile && layout.firstText.size() + layout.secondText.size() + 2 != kBundleFileTextBytes)
    {
        error = "the two header texts of a bundle file take 14 bytes with their terminators";
        return false;
    }
    if (layout.version < 1)
    {
        error = "the archive version is 1 or more";
        return false;
    }
    std::vector<size_t> levels = layout.levels;
    if (levels.empty())
        levels.push_back(files.size());
    for (size_t i = 0; i < levels.size(); ++i)
    {
        // With 3 files, levels 1, 3 pass, while 2, 1 and 4 are rejected. Equal neighbours and a
        // level of 0 files are allowed.
        if (levels[i] > files.size() || (i > 0 && levels[i] < levels[i - 1]))
        {
            error = "each level names at most every file and no fewer than the level before";
            return false;
        }
    }
    const SInt64 neededFirst = layout.levelsNeededFirst < 0 ? SInt64(levels.size()) : layout.levelsNeededFirst;

    // The archive data: directory, then the files.
    UInt64 directorySize = 4;
    for (const ArchiveFile& file : files)
        directorySize += file.name.size() + 1 + 8;
    std::vector<UInt8> data;
    std::vector<UInt64> fileEnds;
    PutBigEndian(data, UInt32(files.size()));
    UInt64 offset = directorySize;
    for (const ArchiveFile& file : files)
    {
        PutText(data, file.name);
        PutBigEndian(data, UInt32(offset));
        PutBigEndian(data, UInt32(file.bytes.size()));
        offset += file.bytes.size();
        fileEnds.push_back(offset);
    }
    // The casts in the loop may already have cut off high bits, but offset itself is 64 bits wide,
    // so the excess is noticed here and the data is dropped.
    if (offset > std::numeric_limits<UInt32>::max())
    {
        error = "the archive data exceeds 4 GB";
        return false;
    }
    for (const ArchiveFile& file : files)
        data.insert(data.end(), file.bytes.begin(), file.bytes.end());

    std::vector<UInt8> payload;
    if (layout.format == ArchiveLayout::kCompressed)
    {
        if (!Compress(data, layout.lzmaPreset, payload, error))
            return false;
    }
    else
        payload = data;

    const bool compressed = layout.format == ArchiveLayout::kCompressed;
    // Has to match the writes below field by field. Version 3 with texts of 14 bytes and one level
    // gives 9 + 4 + 14 + 16 = 43 up to the level table, then 8 for the level and 8 for the two
    // trailing words: 59.
    const UInt64 headerSize = 9 + 4 + layout.firstText.size() + 1 + layout.secondText.size() + 1 + 4 + 4 + 4 + 4 + 8 * levels.size() +
                              (layout.version >= 2 ? 4 : 0) + (layout.version >= 3 ? 4 : 0);
    const UInt64 completeSize = headerSize + payload.size();
    if (completeSize > std::numeric_limits<UInt32>::max())
    {
        error = "the archive exceeds 4 GB";
        return false;
    }

    PutText(archive, compressed ? kCompressedSignature : kStoredSignature);
    PutBigEndian(archive, layout.version);
    PutText(archive, layout.firstText);
    PutText(archive, layout.secondText);
    // Word A: not interpreted by the readers.
    PutBigEndian(archive, 0);
    PutBigEndian(archive, UInt32(headerSize));
    PutBigEndian(archive, UInt32(neededFirst));
    PutBigEndian(archive, UInt32(levels.size()));
    for (size_t level : levels)
    {
        // A level without files still needs the directory.
        const UInt64 uncompressedEnd = level == 0 ? directorySize : fileEnds[level - 1];
        // The coded bytes a level needs are not known exactly: its share of the coded data, rounded
        // up, and all of it for the last level.
        UInt64 compressedEnd = uncompressedEnd;
        // With 1000 data bytes, a payload of 401 and a level ending at 250, the share is 100.25
        // and is rounded up to 101. The divisor is at least 4, as the file count is always in the
        // data, and both factors fit in 32 bits, so the product fits in 64.
        if (compressed)
            compressedEnd = level == files.size() ? payload.size() : (payload.size() * uncompressedEnd + data.size() - 1) / data.size();
        PutBigEndian(archive, UInt32(compressedEnd));
        PutBigEndian(archive, UInt32(uncompressedEnd));
    }
    if (layout.version >= 2)
        PutBigEndian(archive, UInt32(completeSize));
    // Word B: the directory's byte count, where bundle file readers look for it.
    if (layout.version >= 3)
        PutBigEndian(archive, UInt32(directorySize));
    archive.insert(archive.end(), payload.begin(), payload.end());
    return true;
}
} // namespace databuilder
