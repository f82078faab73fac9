// The player executable over Data folders with a damaged file: the demo folder whose mainData has
// seven flipped bytes (it once crashed the player at quit), a built-in resources file and a
// preferences file each damaged in several ways. The player reports what it found, plays what it
// can and ends by itself with status 0 or 1, never by a signal, a sanitizer report or the
// scripting runtime's crash report.
#include "Platform/Defaults/UserDefaultsFile.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/FileBytes.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_DEMO_DATA_DIR) || !defined(ILVAR_MANAGED_DIR)
#error "ILVAR_PLAYER_PATH, ILVAR_DEMO_DATA_DIR and ILVAR_MANAGED_DIR must name the player, the demo Data folder and its Managed folder"
#endif

namespace
{
std::string MakeFolder()
{
    char folder[] = "/tmp/ilvar_damaged_XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The player over the folder, headless, for a few frames. In sanitizer builds what the scripting
// runtime still holds at exit is not reported as a leak of ours.
PlayerRun RunPlayerOver(const std::string& dataFolder, const std::string& userFolder)
{
    std::string environment;
#if defined(ILVAR_SANITIZER_BUILD)
    const std::string suppressions = AppendPathName(userFolder, "lsan.supp");
    const std::string rule = "leak:libmonoboehm-2.0\n";
    WriteBytesToFile(rule.data(), rule.size(), suppressions);
    environment = "LSAN_OPTIONS=suppressions=" + suppressions + " ";
#endif
    return RunPlayer((environment + ILVAR_PLAYER_PATH).c_str(), userFolder, dataFolder, "3");
}

// Ended by itself (0 or 1, which a normal exit gives), with no crash report of any kind, and every
// report of a corrupted file at most once.
void ExpectEndedByItself(const PlayerRun& run)
{
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.output;
    for (const char* report : {"Native Crash Reporting", "Got a SIG", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;
    for (size_t at = run.output.find("is corrupted!"); at != std::string::npos; at = run.output.find("is corrupted!", at + 1))
    {
        const size_t begin = run.output.rfind('\n', at) + 1;
        const size_t end = run.output.find('\n', run.output.find('\n', at) + 1);
        const std::string report = run.output.substr(begin, end - begin);
        EXPECT_EQ(CountOf(run.output, report), 1u) << report;
    }
}

class DamagedDataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = MakeFolder();
        m_UserFolder = MakeFolder();
    }
    void TearDown() override
    {
        DeleteFileOrDirectory(m_Folder);
        DeleteFileOrDirectory(m_UserFolder);
    }

    std::string m_Folder;
    std::string m_UserFolder;
};

// The fixture's damage: (offset, bits flipped, byte before) in the demo's mainData of 5552 bytes. The
// flips reach a text length of the input manager (the read runs out of its range), a component entry
// of a box that then names another box's Transform, the parent of the ground's Transform that then
// names a collider, and values of the physics and quality settings, a position and a box size.
struct Flip
{
    size_t offset;
    UInt8 bits;
    UInt8 before;
};
const Flip kDemoFlips[] = {{2132, 0x10, 0x00}, {2612, 0x04, 0x29}, {3074, 0x10, 0x00}, {3360, 0x40, 0x00},
                           {4307, 0x02, 0x00}, {4363, 0x02, 0x3F}, {4628, 0x10, 0x37}};
const size_t kDemoMainDataSize = 5552;
} // namespace

TEST_F(DamagedDataFolderTest, TheDemoWithFlippedBitsInMainDataReportsTheDamageOncePlaysAndQuits)
{
    ASSERT_EQ(RunCommand("cp -r " + std::string(ILVAR_DEMO_DATA_DIR) + "/. " + m_Folder).status, 0);
    const std::string mainData = AppendPathName(m_Folder, "mainData");
    std::vector<UInt8> bytes = ReadWholeFile(mainData);
    // The demo may change; the flips then damage other bytes, and only the general rules hold.
    bool sameDemo = bytes.size() == kDemoMainDataSize;
    for (const Flip& flip : kDemoFlips)
    {
        ASSERT_LT(flip.offset, bytes.size());
        sameDemo = sameDemo && bytes[flip.offset] == flip.before;
        bytes[flip.offset] ^= flip.bits;
    }
    WriteWholeFile(bytes, mainData);

    const PlayerRun run = RunPlayerOver(m_Folder, m_UserFolder);
    ExpectEndedByItself(run);
    if (!sameDemo)
    {
        printf("The demo's mainData is not the one the flips were taken from: only the general rules were checked.\n");
        return;
    }
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string corrupted = "The file '" + mainData + "' is corrupted! Remove it and launch ilvar again!\n";
    EXPECT_EQ(CountOf(run.output, corrupted + "[Position out of bounds! 1044551628 > 5552]"), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, corrupted + "[Position out of bounds! 1044551628 > 2512]"), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "The object with path ID 2 (InputManager) in '" + mainData + "' is damaged and was not loaded."), 1u);
    EXPECT_EQ(CountOf(run.output, "Failed to load component (Transform)! Removing it!"), 1u);
    EXPECT_EQ(CountOf(run.output, "CheckConsistency: GameObject does not reference component Transform. Fixing."), 1u);
    EXPECT_EQ(CountOf(run.output, "CheckConsistency: Transform parent can't be loaded"), 1u);
    // The game's script ran on the repaired scene.
    EXPECT_EQ(CountOf(run.output, "Threw the ball at 10 boxes"), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "-> applicationWillTerminate()"), 1u);
}

namespace
{
// A scene whose ground collider takes its physics material from the built-in resources file, which
// the player reads while the scene loads.
const char kBuiltinDescription[] = R"({
  "files": [
    { "path": "mainData", "objects": [
      { "class": "PlayerSettings", "local": 1 },
      { "class": "InputManager", "local": 2 },
      { "class": "MonoManager", "local": 6, "fields": { "m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll"] } },
      { "class": "RenderManager", "local": 7 },
      { "class": "PhysicsManager", "local": 11 },
      { "class": "BuildSettings", "local": 12 },
      { "class": "QualitySettings", "local": 13 },
      { "class": "GameObject", "local": 20, "fields": { "m_Name": "Ground", "m_Component": [21, 22], "m_IsActive": true } },
      { "class": "Transform", "local": 21, "fields": { "m_GameObject": 20 } },
      { "class": "BoxCollider", "local": 22, "fields": { "m_GameObject": 20, "m_Size": [20, 1, 20],
        "m_Material": { "file": "Library/ilvar default resources", "local": 10 } } }
    ] },
    { "path": "Library/ilvar default resources", "objects": [
      { "class": "PhysicMaterial", "local": 10, "fields": { "m_Name": "Ground Material" } },
      { "class": "PhysicMaterial", "local": 11, "fields": { "m_Name": "Spare Material" } }
    ] }
  ]
})";

void BuildFolder(const std::string& folder)
{
    databuilder::StartObjectModel(nullptr);
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    ASSERT_TRUE(databuilder::BuildFiles(kBuiltinDescription, "", files, error)) << error;
    ASSERT_TRUE(databuilder::WriteFiles(files, folder, error)) << error;
    const std::string managed = AppendPathName(folder, "Managed");
    ASSERT_TRUE(CreateDirectoryRecursive(managed));
    WriteWholeFile(ReadWholeFile(AppendPathName(ILVAR_MANAGED_DIR, "IlvarEngine.dll")), AppendPathName(managed, "IlvarEngine.dll"));
}

// Damage of a serialized file as a disk or a download does it.
struct FileDamage
{
    const char* name;
    std::function<void(std::vector<UInt8>&)> apply;
};

void HugeCountInFirstObject(std::vector<UInt8>& bytes)
{
    UInt8* block = bytes.data();
    SerializedFile file;
    ASSERT_TRUE(file.InitFromMemory(&block, bytes.size(), 0, 0));
    const size_t start = file.GetObjects().front().byteStart;
    for (size_t i = 0; i < 4; ++i)
        bytes[start + i] = i < 3 ? 0xFF : 0x7F;
}

const FileDamage kSerializedFileDamages[] = {
    {"truncated", [](std::vector<UInt8>& bytes) { bytes.resize(bytes.size() / 2); }},
    {"bits flipped",
     [](std::vector<UInt8>& bytes) {
         for (size_t i = 24; i < bytes.size(); i += 23)
             bytes[i] ^= UInt8(1u << (i % 8));
     }},
    {"a huge count", &HugeCountInFirstObject},
    {"a garbage tail",
     [](std::vector<UInt8>& bytes) {
         for (int i = 0; i < 4096; ++i)
             bytes.push_back(UInt8(i * 131 + 7));
     }},
};
} // namespace

TEST_F(DamagedDataFolderTest, ADamagedBuiltinResourcesFileIsReportedAndTheSceneStillPlays)
{
    BuildFolder(m_Folder);
    const std::string builtin = AppendPathName(m_Folder, "Library/ilvar default resources");
    const std::vector<UInt8> whole = ReadWholeFile(builtin);
    for (const FileDamage& damage : kSerializedFileDamages)
    {
        SCOPED_TRACE(damage.name);
        std::vector<UInt8> bytes = whole;
        damage.apply(bytes);
        WriteWholeFile(bytes, builtin);
        const PlayerRun run = RunPlayerOver(m_Folder, m_UserFolder);
        ExpectEndedByItself(run);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(CountOf(run.output, "-> applicationWillTerminate()"), 1u) << run.output;
        // A file cut short no longer fits its header: it reads as nothing, and says so once.
        if (std::string(damage.name) == "truncated")
        {
            EXPECT_EQ(CountOf(run.output, "Failed to read file '" + builtin + "' because it is corrupted."), 1u) << run.output;
        }
        if (std::string(damage.name) == "a huge count")
        {
            // The collider asked for the material as the scene loaded: the damage was found then.
            EXPECT_EQ(CountOf(run.output, "The object with path ID 10 (PhysicMaterial) in '" + builtin + "' is damaged and was not loaded."), 1u)
                << run.output;
        }
    }
}

namespace
{
// The scene of kBuiltinDescription with the global managers the device set-up does not read ahead:
// the script mapper (slot 4) and the time manager (slot 5).
const char kLateManagersDescription[] = R"({
  "files": [
    { "path": "mainData", "objects": [
      { "class": "PlayerSettings", "local": 1 },
      { "class": "InputManager", "local": 2 },
      { "class": "ScriptMapper", "local": 5 },
      { "class": "MonoManager", "local": 6, "fields": { "m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll"] } },
      { "class": "RenderManager", "local": 7 },
      { "class": "PhysicsManager", "local": 11 },
      { "class": "BuildSettings", "local": 12 },
      { "class": "QualitySettings", "local": 13 },
      { "class": "GameObject", "local": 20, "fields": { "m_Name": "Ground", "m_Component": [21], "m_IsActive": true } },
      { "class": "Transform", "local": 21, "fields": { "m_GameObject": 20 } }
    ] }
  ]
})";

// The first four bytes of the object with the local ID in a serialized file's bytes: a count or a
// length read first, made larger than the file.
void PutHugeCountInObject(std::vector<UInt8>& bytes, SInt32 localID)
{
    std::vector<UInt8> copy = bytes;
    UInt8* block = copy.data();
    SerializedFile file;
    ASSERT_TRUE(file.InitFromMemory(&block, copy.size(), 0, 0));
    for (const SerializedObjectEntry& entry : file.GetObjects())
    {
        if (entry.localIdentifierInFile != localID)
            continue;
        for (size_t i = 0; i < 4; ++i)
            bytes[entry.byteStart + i] = i < 3 ? 0xFF : 0x7F;
        return;
    }
    FAIL() << "no object " << localID;
}
} // namespace

TEST_F(DamagedDataFolderTest, EveryDamagedGlobalManagerIsReplacedByItsDefaultsAndTheScenePlays)
{
    struct Case
    {
        SInt32 localID;
        const char* className;
    };
    // A manager read ahead by the device set-up and one read with the other global managers.
    const Case cases[] = {{2, "InputManager"}, {5, "ScriptMapper"}};
    for (const Case& damaged : cases)
    {
        SCOPED_TRACE(damaged.className);
        databuilder::StartObjectModel(nullptr);
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        ASSERT_TRUE(databuilder::BuildFiles(kLateManagersDescription, "", files, error)) << error;
        ASSERT_TRUE(databuilder::WriteFiles(files, m_Folder, error)) << error;
        const std::string managed = AppendPathName(m_Folder, "Managed");
        ASSERT_TRUE(CreateDirectoryRecursive(managed));
        WriteWholeFile(ReadWholeFile(AppendPathName(ILVAR_MANAGED_DIR, "IlvarEngine.dll")), AppendPathName(managed, "IlvarEngine.dll"));
        const std::string mainData = AppendPathName(m_Folder, "mainData");
        std::vector<UInt8> bytes = ReadWholeFile(mainData);
        ASSERT_NO_FATAL_FAILURE(PutHugeCountInObject(bytes, damaged.localID));
        WriteWholeFile(bytes, mainData);

        const PlayerRun run = RunPlayerOver(m_Folder, m_UserFolder);
        ExpectEndedByItself(run);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(CountOf(run.output, Format("The object with path ID %d (%s) in '%s' is damaged and was not loaded.", int(damaged.localID),
                                             damaged.className, mainData.c_str())),
                  1u)
            << run.output;
        EXPECT_EQ(CountOf(run.output, "Could not load global game manager"), 0u) << run.output;
        EXPECT_EQ(CountOf(run.output, "-> applicationWillTerminate()"), 1u) << run.output;
    }
}

namespace
{
void PutLittleEndian(std::vector<UInt8>& bytes, size_t offset, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[offset + size_t(i)] = UInt8(value >> (8 * i));
}

// The checksum over everything from offset 16, written as the file's header has it.
void FitChecksum(std::vector<UInt8>& bytes)
{
    PutLittleEndian(bytes, 12, crc32(0L, bytes.data() + 16, uInt(bytes.size() - 16)), 4);
}

const FileDamage kPreferencesDamages[] = {
    {"truncated", [](std::vector<UInt8>& bytes) { bytes.resize(bytes.size() > 5 ? bytes.size() - 5 : 0); }},
    {"bits flipped", [](std::vector<UInt8>& bytes) { bytes[bytes.size() / 2] ^= 0x21; }},
    {"a huge count",
     [](std::vector<UInt8>& bytes) {
         // The entry count, with a checksum that fits: the entries run out first.
         PutLittleEndian(bytes, 24, 0xFFFFFFFFu, 4);
         FitChecksum(bytes);
     }},
    {"a garbage tail",
     [](std::vector<UInt8>& bytes) {
         for (int i = 0; i < 64; ++i)
             bytes.push_back(UInt8(i * 37 + 1));
     }},
};
} // namespace

TEST_F(DamagedDataFolderTest, ADamagedPreferencesFileIsSetAsideAndThePlayerStartsEmpty)
{
    BuildFolder(m_Folder);
    const std::string preferences = AppendPathName(m_UserFolder, "ilvar/Library/Preferences/application.defaults");
    ASSERT_TRUE(CreateDirectoryRecursive(DeleteLastPathNameComponent(preferences)));
    UserDefaultsDictionary values;
    values["best score"] = UserDefaultsValue::IntegerOfType(1200, 'i');
    values["player name"] = UserDefaultsValue::String("Ada");
    const std::string encoded = EncodeUserDefaultsFile(values);
    for (const FileDamage& damage : kPreferencesDamages)
    {
        SCOPED_TRACE(damage.name);
        std::vector<UInt8> bytes(encoded.begin(), encoded.end());
        damage.apply(bytes);
        WriteWholeFile(bytes, preferences);
        DeleteFileOrDirectory(preferences + ".damaged");
        const PlayerRun run = RunPlayerOver(m_Folder, m_UserFolder);
        ExpectEndedByItself(run);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(CountOf(run.output, "User defaults file " + preferences + " is damaged ("), 1u) << run.output;
        // No previous copy beside it to fall back to.
        EXPECT_EQ(CountOf(run.output, "set aside as " + preferences + ".damaged; the previous file " + preferences + ".previous is missing, starting empty"),
                  1u)
            << run.output;
        EXPECT_EQ(ReadWholeFile(preferences + ".damaged"), bytes);
    }
}
