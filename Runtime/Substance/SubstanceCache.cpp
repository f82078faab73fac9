// The disk cache of generated outputs (loading behaviour 4) and the preset text of a material.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Serialize/WebArchive.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
// The 12-byte record of a cache file: where the pixel pointer's word stands in memory, the CRC-32
// of the pixels (a picture damaged on disk is computed again, never shown), then the rest of the
// generated texture data as in memory. Little-endian.
constexpr size_t kRecordBytes = 12;
// The hash of the material that owns a folder: folder names made of decimal bytes collide.
const char* const kHashFileName = "__hash";

// time_t can be wider than 32 bits, so a clock beyond 2147483647 seconds stays at INT_MAX instead
// of wrapping to a negative SInt32.
SInt32 Now() { return SInt32(std::min<time_t>(time(nullptr), INT_MAX)); }

// Bytes 0 to 3 and byte 11 stay zero here; WriteOutputCache puts the checksum into the first four
// afterwards. Sizes are split by hand, so the file does not depend on the machine's byte order: a
// width of 1024 (0x0400) becomes 0x00 in byte 4 and 0x04 in byte 5.
void EncodeRecord(const GeneratedTextureData& data, uint8_t out[kRecordBytes])
{
    std::memset(out, 0, kRecordBytes);
    out[4] = uint8_t(data.width);
    out[5] = uint8_t(data.width >> 8);
    out[6] = uint8_t(data.height);
    out[7] = uint8_t(data.height >> 8);
    out[8] = data.format;
    out[9] = data.channelOrder;
    out[10] = data.mipCount;
}

// Used both when a picture is written and when it is read back, so the two values can be compared
// directly.
uint32_t PixelsChecksum(const void* pixels, uint32_t count)
{
    return CRC32End(CRC32Update(CRC32Begin(), static_cast<const UInt8*>(pixels), count));
}

uint32_t StoredChecksum(const uint8_t record[kRecordBytes])
{
    return uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 | uint32_t(record[3]) << 24;
}

// Starts from an empty struct so that the pixel pointer is null until ReadOutputCache allocates
// it; the failure path there frees pixels only when the pointer is set.
void DecodeRecord(const uint8_t in[kRecordBytes], GeneratedTextureData& data)
{
    data = GeneratedTextureData{};
    data.width = uint16_t(in[4] | in[5] << 8);
    data.height = uint16_t(in[6] | in[7] << 8);
    data.format = in[8];
    data.channelOrder = in[9];
    data.mipCount = in[10];
}

// A stored mipCount of 0 stands for the full chain, whose length is worked out from the size;
// other counts are taken as they are.
int Levels(int width, int height, int mipCount) { return mipCount == 0 ? CalculateMipMapCount3D(width, height, 1) : mipCount; }

// The index lists the folder's files by name (the download cache refuses names with separators).
std::string CacheFileName(uint32_t packageUID) { return Format("%u.cache", packageUID); }

// The length is tested first, so a cut or overlong hash file is refused before its bytes are
// compared with the material's own hash.
bool FolderBelongsTo(const std::string& folder, const Hash128& hash)
{
    uint8_t stored[16];
    return GetFileLength(folder + "/" + kHashFileName) == 16 && ReadFromFile(folder + "/" + kHashFileName, stored, 0, 16) &&
           std::memcmp(stored, hash.bytes, 16) == 0;
}

void RemovePath(std::vector<std::string>& paths, const std::string& path) { paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end()); }
} // namespace

// The header is the 12-byte record followed by a little-endian byte count. That count must equal
// the size worked out from width, height, format and mip levels, and also what the file holds
// after its 16 header bytes. A 4x4 picture of one level at 4 bytes a pixel needs a count of 64 and
// a file of exactly 80 bytes. The caller allocates byteCount bytes, so it may use the count only
// when this returns true.
bool ReadSubstanceCacheRecord(const uint8_t header[16], int64_t fileLength, int textureFormat, GeneratedTextureData& data, uint32_t& byteCount)
{
    DecodeRecord(header, data);
    byteCount = uint32_t(header[12]) | uint32_t(header[13]) << 8 | uint32_t(header[14]) << 16 | uint32_t(header[15]) << 24;
    return data.width >= 1 && data.height >= 1 && data.format == ProceduralTexture::GetKitFormatCode(textureFormat) &&
           int64_t(byteCount) == CalculateMipMapOffset(data.width, data.height, textureFormat, Levels(data.width, data.height, data.mipCount)) &&
           fileLength - 16 == int64_t(byteCount);
}

std::string ProceduralMaterial::GetCacheFolder()
{
    std::string name;
    // The bytes are joined without padding or separators, so different hashes can share a name: 1,
    // 23 and 12, 3 both give "123". ReadOutputCache and WriteOutputCache therefore ask
    // FolderBelongsTo before they use what is inside.
    for (uint8_t b : m_Hash.bytes)
        name += Format("%u", unsigned(b));
    std::string folder = GetCachingManager().GetActiveCache().GetPath(name, true);
    // An empty string tells the callers that there is no folder to work in; both then go on
    // without a cache.
    if (!IsDirectoryCreated(folder) && !CreateDirectoryRecursive(folder))
        return std::string();
    return folder;
}

// Loads the pictures that are on disk into the current job and puts the package UIDs of those
// textures into satisfied. It returns true only when no texture failed. After a false result the
// loading behaviour is still 4, so WriteOutputCache can store what was missing.
bool ProceduralMaterial::ReadOutputCache(std::set<uint32_t>& satisfied)
{
    satisfied.clear();
    if (GetLoadingBehavior() != 4)
        return false;
    const std::string folder = GetCacheFolder();
    if (folder.empty())
        return false;
    SInt32 time = 0;
    std::vector<std::string> paths;
    // A folder that carries another material's hash counts as a miss and is left as it is here;
    // WriteOutputCache clears it when it takes the folder over.
    if (!ReadCachedFolderInfo(folder, &time, &paths) || !FolderBelongsTo(folder, m_Hash))
        paths.clear();
    if (paths.empty())
        return false;
    std::map<ProceduralTexture*, GeneratedTextureData> entries;
    bool all = true;
    for (ProceduralTexture* texture : m_ResolvedTextures)
    {
        if (texture == nullptr)
            continue;
        const std::string name = CacheFileName(texture->GetPackageUID());
        const std::string path = folder + "/" + name;
        const int64_t length = GetFileLength(path);
        uint8_t record[kRecordBytes + 4];
        GeneratedTextureData data{};
        File file;
        // The length test guarantees that the 16 header bytes exist, and the chain stops at the
        // first failure, so a missing file is never opened.
        bool ok = length >= int64_t(sizeof record) && file.Open(path, kReadPermission, kFileOpenQuiet) &&
                  file.Read(0, record, sizeof record) == sizeof record;
        uint32_t n = 0;
        if (ok)
        {
            // Checked before anything is allocated: the record must describe exactly the bytes.
            ok = ReadSubstanceCacheRecord(record, length, texture->GetTextureFormat(), data, n);
            if (ok)
            {
                // Allocated as the kit's own outputs are, because the job frees both kinds of
                // pixels in the same way.
                data.pixels = SubstanceSystem::OnMalloc(n, 16);
                ok = data.pixels != nullptr && file.Read(int64_t(sizeof record), data.pixels, n) == n &&
                     PixelsChecksum(data.pixels, n) == StoredChecksum(record);
            }
        }
        // Closed before the failure path deletes the file, since some platforms refuse to delete a
        // file that is open.
        file.Close();
        if (ok)
        {
            entries[texture] = data;
            satisfied.insert(texture->GetPackageUID());
        }
        else
        {
            // A picture that fails loses its pixels, its file and its name in the index, so the
            // next run does not try it again.
            if (data.pixels != nullptr)
                ILVAR_FREE(kMemSubstance, data.pixels);
            DeleteFileOrDirectory(path);
            RemovePath(paths, name);
            all = false;
        }
    }
    // The job takes over the pixel buffers and frees them when it is destroyed. Without a system
    // there is no job to own them, so they are released here.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetCurrentJobOutputs(entries);
    else
        for (auto& entry : entries)
            ILVAR_FREE(kMemSubstance, entry.second.pixels);
    Cache& cache = GetCachingManager().GetActiveCache();
    // The index must match the files that are left: with none, the folder and its cache entry go;
    // otherwise the shortened list is written and the entry's time renewed.
    if (paths.empty())
    {
        DeleteFileOrDirectory(folder);
        cache.RemoveEntry(folder);
    }
    else
    {
        WriteCachedFolderInfo(folder, paths, Now());
        cache.TouchEntry(folder, Now());
    }
    if (all)
    {
        // Leaving behaviour 4 makes a later WriteOutputCache return at once, as there is nothing
        // new to store.
        SetLoadingBehavior(1);
        return true;
    }
    return false;
}

// Stores the outputs that did not come from the cache. The satisfied set is the one
// ReadOutputCache filled; those files were verified a moment ago and are not written again.
void ProceduralMaterial::WriteOutputCache(const std::map<ProceduralTexture*, GeneratedTextureData>& outputs, const std::set<uint32_t>& satisfied)
{
    if (GetLoadingBehavior() != 4)
        return;
    // Set before any step that can fail, so the write is attempted once per material even when no
    // folder can be made.
    SetLoadingBehavior(1);
    const std::string folder = GetCacheFolder();
    if (folder.empty())
        return;
    SInt32 time = 0;
    std::vector<std::string> paths;
    if (!ReadCachedFolderInfo(folder, &time, &paths) || !FolderBelongsTo(folder, m_Hash))
    {
        // Another material's folder (or none yet): its files are not ours.
        for (const std::string& name : paths)
            DeleteFileOrDirectory(folder + "/" + name);
        paths.clear();
        // The hash is written before any picture, so the folder belongs to this material from the
        // first file on.
        ReplaceFileWithBytes(m_Hash.bytes, 16, folder + "/" + kHashFileName);
    }
    Cache& cache = GetCachingManager().GetActiveCache();
    for (const auto& entry : outputs)
    {
        ProceduralTexture* texture = entry.first;
        if (texture == nullptr || satisfied.count(texture->GetPackageUID()) != 0)
            continue;
        const GeneratedTextureData& data = entry.second;
        const std::string name = CacheFileName(texture->GetPackageUID());
        const std::string path = folder + "/" + name;
        // A file that exists is kept without encoding it again when the texture's upload state is
        // 3 or 4, even if the job holds no pixels for it.
        bool written = IsFileCreated(path) && (texture->GetUploadState() == 3 || texture->GetUploadState() == 4);
        if (!written && data.pixels != nullptr && data.width > 0 && data.height > 0)
        {
            const int64_t n = CalculateMipMapOffset(data.width, data.height, texture->GetTextureFormat(), Levels(data.width, data.height, data.mipCount));
            // The size must fit the 32-bit count in the header, and the cache is asked for room
            // for the 16 header bytes as well as the pixels.
            if (n > 0 && n < int64_t(UINT32_MAX) && cache.FreeSpace(n + 16))
            {
                std::vector<uint8_t> bytes(kRecordBytes + 4 + size_t(n));
                EncodeRecord(data, bytes.data());
                const uint32_t count = uint32_t(n);
                const uint32_t checksum = PixelsChecksum(data.pixels, count);
                // Both numbers go lowest byte first: a count of 1000 (0x3E8) is stored as E8 03 00
                // 00 in bytes 12 to 15, and the checksum fills bytes 0 to 3, which EncodeRecord
                // left zero.
                for (int k = 0; k < 4; ++k)
                {
                    bytes[k] = uint8_t(checksum >> (8 * k));
                    bytes[kRecordBytes + k] = uint8_t(count >> (8 * k));
                }
                std::memcpy(bytes.data() + kRecordBytes + 4, data.pixels, size_t(n));
                // Whole or not at all: another player reading the cache meanwhile sees no half picture.
                written = ReplaceFileWithBytes(bytes.data(), bytes.size(), path);
            }
        }
        if (written)
        {
            // The name may already be in the index from an earlier run; listing it twice would
            // count its size twice below.
            if (std::find(paths.begin(), paths.end(), name) == paths.end())
                paths.push_back(name);
        }
        else
        {
            // No old file may stay behind under this name, because the index would no longer list
            // it.
            DeleteFileOrDirectory(path);
            RemovePath(paths, name);
        }
    }
    if (paths.empty())
    {
        DeleteFileOrDirectory(folder);
        cache.RemoveEntry(folder);
    }
    else
    {
        WriteCachedFolderInfo(folder, paths, Now());
        int64_t total = 0;
        // A negative length, as for a file that has vanished, adds nothing, and the sum is capped
        // so that it fits the entry's 32-bit size.
        for (const std::string& name : paths)
            total += std::max<int64_t>(0, GetFileLength(folder + "/" + name));
        cache.AddEntry(folder, UInt32(std::min<int64_t>(total, UINT32_MAX)));
    }
}

// ---- Presets ----

std::string ProceduralMaterial::GetPresetText()
{
    // Held for the whole text, so that the values come from one state of the inputs.
    Mutex::AutoLock lock(GetInputLock());
    // The parser looks for the format version in the first line only and expects one input per
    // line, so the line breaks are part of the format.
    std::string text = "<sbspresets formatversion=\"1.0\" count=\"1\">\n <sbspreset pkgurl=\"\" description=\"\" label=\"\">\n";
    for (const SubstanceInput& input : m_Inputs)
    {
        std::string value;
        const int n = GetSubstanceComponentCount(input.internalType);
        for (int i = 0; i < n; ++i)
        {
            if (i != 0)
                value += ",";
            // Integer types lose their fraction and others get six decimals: 3.0 becomes "3" or
            // "3.000000", and a two-component value becomes "0.500000,1.000000".
            value += IsSubstanceIntegerType(input.internalType) ? Format("%d", int(input.value.scalar[i])) : Format("%f", input.value.scalar[i]);
        }
        text += " <presetinput identifier=\"" + input.name + "\" uid=\"" + Format("%d", int(input.internalIdentifier)) + "\" type=\"" +
                Format("%d", input.internalType) + "\" value=\"" + value + "\"/>\n";
    }
    text += " </sbspreset>\n</sbspresets>\n";
    return text;
}

namespace
{
// The values of attribute `name` at its first occurrence (name="a,b,c"); false when absent or
// not followed by =".
bool ReadAttribute(const std::string& line, const char* name, std::vector<std::string>& values)
{
    values.clear();
    const size_t at = line.find(name);
    if (at == std::string::npos)
        return false;
    size_t start = at + std::strlen(name);
    // The name must be followed directly by an equals sign and a quote; a first occurrence without
    // them fails the whole search, as no later one is tried.
    if (line.compare(start, 2, "=\"") != 0)
        return false;
    start += 2;
    const size_t end = line.find('"', start);
    if (end == std::string::npos)
        return false;
    const std::string value = line.substr(start, end - start);
    size_t from = 0;
    for (;;)
    {
        const size_t comma = value.find(',', from);
        // Empty pieces are kept, so "1,2," gives three values and "" gives one. The count checks
        // and ParseNumber in the caller then refuse them.
        values.push_back(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            return true;
        from = comma + 1;
    }
}

// The whole text must be one finite number: "0.5x" leaves characters over and "1e999" becomes
// infinity, so both fail and out is not written.
bool ParseNumber(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    out = float(v);
    return true;
}
} // namespace

// Returns false only when the first line lacks the format version. A line that does not fit the
// material is skipped and the rest still count, so true with an empty list is possible.
// internalTypeOf gives the type of a named input, or a negative number when the material has none
// of that name.
bool ParseSubstancePreset(const std::string& text, const std::function<int(const std::string&)>& internalTypeOf, std::vector<SubstancePresetValue>& values)
{
    values.clear();
    size_t lineEnd = text.find('\n');
    const std::string first = text.substr(0, lineEnd);
    if (first.find("formatversion=\"1.0\"") == std::string::npos)
        return false;
    size_t at = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    while (at < text.size())
    {
        lineEnd = text.find('\n', at);
        const std::string line = text.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
        at = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        // The closing tag ends the scan, so only the first preset of a text is read.
        if (line.find("/sbspreset") != std::string::npos)
            break;
        if (line.find("presetinput") == std::string::npos)
            continue;
        std::vector<std::string> identifier, type, value;
        if (!ReadAttribute(line, "identifier", identifier) || identifier.size() != 1 || identifier[0] == "$normalformat" ||
            identifier[0] == "$outputsize")
            continue;
        const int internalType = internalTypeOf(identifier[0]);
        if (internalType < 0)
            continue;
        float typeValue;
        // The type in the text must match the type the material has now, and inputs of type 5 are
        // not restored from a preset.
        if (!ReadAttribute(line, "type", type) || type.size() != 1 || !ParseNumber(type[0], typeValue) || int(typeValue) != internalType ||
            internalType == 5)
            continue;
        const int n = GetSubstanceComponentCount(internalType);
        // The number of values must match the type exactly; a three-component input with two
        // values is skipped, not filled up.
        if (n == 0 || !ReadAttribute(line, "value", value) || int(value.size()) != n)
            continue;
        SubstancePresetValue entry;
        entry.name = identifier[0];
        bool ok = true;
        // One bad component drops the whole input, so no half-read value reaches the material.
        for (int i = 0; i < n; ++i)
            ok = ok && ParseNumber(value[i], entry.value[i]);
        if (ok)
            values.push_back(entry);
    }
    return true;
}

bool ProceduralMaterial::SetPresetText(const std::string& text)
{
    std::vector<SubstancePresetValue> values;
    // Parsing finishes before anything is applied, so a refused text leaves the material
    // unchanged. The input lock is taken for one lookup at a time and is free again when the
    // values are set.
    const bool accepted = ParseSubstancePreset(
        text,
        [this](const std::string& name) {
            Mutex::AutoLock lock(GetInputLock());
            SubstanceInput* input = FindInput(name);
            return input != nullptr ? input->internalType : -1;
        },
        values);
    if (!accepted)
        return false;
    for (const SubstancePresetValue& v : values)
        SetProceduralVector(v.name, Vector4f(v.value[0], v.value[1], v.value[2], v.value[3]));
    // One rebuild after the last value covers all the changes.
    RebuildTextures();
    return true;
}
