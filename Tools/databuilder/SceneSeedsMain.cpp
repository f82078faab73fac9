// Writes damaged and repaired scene files into a folder, one file each: the scene-load fuzz target's
// seeds for what loading must survive or mend. A camera whose far plane lies before its near plane
// with a light of NaN intensity, a chain of 300 nested transforms (the target activates and checks
// every node of it, each a walk of its subtree or ancestors, so it stays short of the player's deep
// chains), and a file whose global managers start with a count larger than the file. With the
// demo's mainData given, the demo with bits flipped at the offsets the player's damage test uses.
// Usage: ilvar-scene-seeds <folder> [demo mainData]

#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/Format.h"
#include "Tools/databuilder/DataBuilder.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
const char kRepairedValues[] = R"({"files": [{"path": "mainData", "objects": [
  {"class": "GameObject", "local": 1, "fields": {"m_Name": "Eye", "m_Component": [2, 3, 4], "m_IsActive": true}},
  {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1}},
  {"class": "Camera", "local": 3, "fields": {"m_GameObject": 1, "near clip plane": 50, "far clip plane": 1}},
  {"class": "Light", "local": 4, "fields": {"m_GameObject": 1, "m_Type": 2, "m_Intensity": 1234.5, "m_Range": 7}}
]}]})";

const char kLateManagers[] = R"({"files": [{"path": "mainData", "objects": [
  {"class": "PlayerSettings", "local": 1},
  {"class": "InputManager", "local": 2},
  {"class": "ScriptMapper", "local": 5},
  {"class": "RenderManager", "local": 7},
  {"class": "PhysicsManager", "local": 11},
  {"class": "QualitySettings", "local": 13},
  {"class": "GameObject", "local": 20, "fields": {"m_Name": "Ground", "m_Component": [21], "m_IsActive": true}},
  {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}}
]}]})";

// Game object 100 + 2i holds Transform 101 + 2i, the child of the one before.
std::string Chain(int depth)
{
    std::string objects;
    for (int i = 0; i < depth; ++i)
    {
        const int gameObject = 100 + 2 * i;
        const int transform = gameObject + 1;
        std::string links;
        if (i > 0)
            links += Format(R"(, "m_Father": %d)", transform - 2);
        if (i + 1 < depth)
            links += Format(R"(, "m_Children": [%d])", transform + 2);
        objects += Format(R"(%s{"class": "GameObject", "local": %d, "fields": {"m_Name": "Node", "m_Component": [%d], "m_IsActive": true}},
  {"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": [0, 1, 0]%s}})",
                          i == 0 ? "" : ",\n  ", gameObject, transform, transform, gameObject, links.c_str());
    }
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + "]}]}";
}

bool Build(const std::string& description, std::vector<UInt8>& bytes)
{
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    if (!databuilder::BuildFiles(description, "", files, error))
    {
        fprintf(stderr, "cannot build a seed: %s\n", error.c_str());
        return false;
    }
    for (const databuilder::BuiltFile& file : files)
    {
        if (file.path != "mainData")
            continue;
        bytes = file.bytes;
        return true;
    }
    fprintf(stderr, "a seed's description made no mainData\n");
    return false;
}

// The one place the float is stored, made a NaN.
bool ReplaceFloatWithNaN(std::vector<UInt8>& bytes, float value)
{
    UInt8 pattern[4];
    memcpy(pattern, &value, 4);
    size_t found = bytes.size();
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    {
        if (memcmp(bytes.data() + i, pattern, 4) != 0)
            continue;
        if (found != bytes.size())
            return false;
        found = i;
    }
    if (found == bytes.size())
        return false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    memcpy(bytes.data() + found, &nan, 4);
    return true;
}

// The first four bytes of the object with the local ID (a count or a length read first) made
// larger than the file.
bool PutHugeCountInObject(std::vector<UInt8>& bytes, SInt32 localID)
{
    std::vector<UInt8> copy = bytes;
    UInt8* block = copy.data();
    SerializedFile file;
    if (!file.InitFromMemory(&block, copy.size(), 0, 0))
        return false;
    for (const SerializedObjectEntry& entry : file.GetObjects())
    {
        if (entry.localIdentifierInFile != localID || entry.byteStart + 4 > bytes.size())
            continue;
        const UInt8 huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
        memcpy(bytes.data() + entry.byteStart, huge, 4);
        return true;
    }
    return false;
}

bool Write(const std::string& folder, const char* name, const std::vector<UInt8>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    const bool written = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr && fclose(file) != 0)
        return false;
    if (!written)
        fprintf(stderr, "cannot write %s\n", path.c_str());
    return written;
}

bool ReadAll(const char* path, std::vector<UInt8>& bytes)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    UInt8 buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    fclose(file);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        fprintf(stderr, "usage: %s <folder> [demo mainData]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    databuilder::StartObjectModel(nullptr);

    std::vector<UInt8> repaired;
    if (!Build(kRepairedValues, repaired) || !ReplaceFloatWithNaN(repaired, 1234.5f) ||
        !Write(folder, "camera-far-before-near-light-nan-intensity", repaired))
        return 1;

    std::vector<UInt8> chain;
    if (!Build(Chain(300), chain) || !Write(folder, "chain-300-deep", chain))
        return 1;

    const struct
    {
        SInt32 localID;
        const char* name;
    } managers[] = {{2, "input-manager-huge-count"}, {5, "script-mapper-huge-count"}};
    std::vector<UInt8> late;
    if (!Build(kLateManagers, late))
        return 1;
    for (const auto& manager : managers)
    {
        std::vector<UInt8> damaged = late;
        if (!PutHugeCountInObject(damaged, manager.localID) || !Write(folder, manager.name, damaged))
            return 1;
    }

    if (argc == 3)
    {
        // The player test's offsets, taken from an earlier demo: whatever they reach in this one.
        const struct
        {
            size_t offset;
            UInt8 bits;
        } flips[] = {{2132, 0x10}, {2612, 0x04}, {3074, 0x10}, {3360, 0x40}, {4307, 0x02}, {4363, 0x02}, {4628, 0x10}};
        std::vector<UInt8> demo;
        if (!ReadAll(argv[2], demo))
        {
            fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        for (const auto& flip : flips)
        {
            if (flip.offset < demo.size())
                demo[flip.offset] ^= flip.bits;
        }
        if (!Write(folder, "demo-mainData-bits-flipped", demo))
            return 1;
    }
    return 0;
}
