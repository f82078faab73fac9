// The player executable over Data folders with a damaged file: the demo folder whose mainData has
// seven flipped words (it once crashed the player at quit), a built-in resources file and a
// preferences file each damaged in several ways, the game's Data folder with a damaged script
// assembly (also played for thousands of frames), menu scene or shared assets. The player reports what it found, plays what it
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
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_DEMO_DATA_DIR) || !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_GAME_DATA_DIR)
#error "ILVAR_PLAYER_PATH, ILVAR_DEMO_DATA_DIR, ILVAR_MANAGED_DIR and ILVAR_GAME_DATA_DIR must name the player, the demo Data folder, its Managed folder and the game's Data folder"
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
// runtime still holds at exit is not reported as a leak of ours: neither what its own code holds
// nor the texts of the load errors it formats for classes it could not load (made by the C
// library's formatter, which the engine never calls, from runtime frames the quick unwinder cannot
// walk).
PlayerRun RunPlayerOver(const std::string& dataFolder, const std::string& userFolder)
{
    std::string environment;
#if defined(ILVAR_SANITIZER_BUILD)
    const std::string suppressions = AppendPathName(userFolder, "lsan.supp");
    const std::string rule = "leak:libmonoboehm-2.0\nleak:__vasprintf_internal\n";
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

// The fixture's damage in the demo's mainData, each found from the file's object table and the layout
// of its object: the length of the input manager's first axis name (the read runs out of the object
// and the file), the Transform entry of the box "Box3" (it then names the Transform of "Box4"), the
// parent of the ground's Transform (it then names the ground's collider), the bounce threshold of the
// physics settings, the current level of the quality settings, the height of "Box0" and the size of
// the collider of "Box9".
struct Flip
{
    const char* target;
    size_t offset;
    UInt32 bits; // Flipped in the little-endian 32-bit word at the offset.
};

UInt32 WordAt(const std::vector<UInt8>& bytes, size_t offset)
{
    return UInt32(bytes[offset]) | UInt32(bytes[offset + 1]) << 8 | UInt32(bytes[offset + 2]) << 16 | UInt32(bytes[offset + 3]) << 24;
}

float FloatAt(const std::vector<UInt8>& bytes, size_t offset)
{
    const UInt32 word = WordAt(bytes, offset);
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

// A game object as stored: its component entries (class ID, file ID, path ID) and its name.
struct StoredGameObject
{
    SInt32 localID = 0;
    size_t start = 0;
    std::vector<SInt32> classIDs;
    std::vector<SInt32> pathIDs;
    std::string name;

    // The position of the path ID of the first entry of the class, npos for none.
    size_t EntryOf(SInt32 classID) const
    {
        for (size_t i = 0; i < classIDs.size(); ++i)
        {
            if (classIDs[i] == classID)
                return start + 4 + 12 * i + 8;
        }
        return std::string::npos;
    }
    SInt32 ComponentOf(SInt32 classID) const
    {
        const size_t at = EntryOf(classID);
        return at == std::string::npos ? 0 : pathIDs[(at - start - 12) / 12];
    }
};

const SInt32 kGameObjectClassID = 1;
const SInt32 kTransformClassID = 4;
const SInt32 kInputManagerClassID = 13;
const SInt32 kQualitySettingsClassID = 47;
const SInt32 kPhysicsManagerClassID = 55;
const SInt32 kBoxColliderClassID = 65;

// What the flips aim at in the demo's mainData, and what the damage of the input manager's name reads
// up to. Fails (with the target it missed) when the demo no longer holds one of them.
struct DemoDamage
{
    std::vector<Flip> flips;
    size_t fileSize = 0;
    size_t inputManagerEnd = 0;
    size_t nameReadEnd = 0;
};

void FindDemoDamage(const std::vector<UInt8>& bytes, DemoDamage& damage)
{
    std::vector<UInt8> copy = bytes;
    UInt8* block = copy.data();
    SerializedFile file;
    ASSERT_TRUE(file.InitFromMemory(&block, copy.size(), 0, 0)) << "the demo's mainData is not a serialized file";
    ASSERT_EQ(file.GetEndianness(), 0) << "the demo's mainData is not little-endian";
    damage.fileSize = bytes.size();
    const std::vector<SerializedObjectEntry>& objects = file.GetObjects();
    auto entryOf = [&](SInt32 localID) -> const SerializedObjectEntry* {
        for (const SerializedObjectEntry& entry : objects)
        {
            if (entry.localIdentifierInFile == localID)
                return &entry;
        }
        return nullptr;
    };
    auto firstOfClass = [&](SInt32 classID) -> const SerializedObjectEntry* {
        for (const SerializedObjectEntry& entry : objects)
        {
            if (entry.classID == classID)
                return &entry;
        }
        return nullptr;
    };

    // The game objects by name.
    std::vector<StoredGameObject> gameObjects;
    for (const SerializedObjectEntry& entry : objects)
    {
        if (entry.classID != kGameObjectClassID)
            continue;
        StoredGameObject stored;
        stored.localID = entry.localIdentifierInFile;
        stored.start = entry.byteStart;
        const UInt32 count = WordAt(bytes, entry.byteStart);
        ASSERT_LE(8 + 12 * size_t(count) + 4, entry.byteSize) << "game object " << stored.localID << " has " << count << " components";
        for (UInt32 i = 0; i < count; ++i)
        {
            stored.classIDs.push_back(SInt32(WordAt(bytes, entry.byteStart + 4 + 12 * i)));
            stored.pathIDs.push_back(SInt32(WordAt(bytes, entry.byteStart + 4 + 12 * i + 8)));
        }
        const size_t nameAt = entry.byteStart + 4 + 12 * size_t(count) + 4;
        const UInt32 length = WordAt(bytes, nameAt);
        ASSERT_LE(nameAt + 4 + length, entry.byteStart + entry.byteSize) << "game object " << stored.localID << "'s name";
        stored.name.assign(reinterpret_cast<const char*>(bytes.data()) + nameAt + 4, length);
        gameObjects.push_back(stored);
    }
    auto gameObjectNamed = [&](const std::string& name) -> const StoredGameObject* {
        for (const StoredGameObject& stored : gameObjects)
        {
            if (stored.name == name)
                return &stored;
        }
        return nullptr;
    };
    // A Transform of the game object, checked to belong to it: its game object, rotation, position,
    // scale, children and parent.
    auto transformOf = [&](const StoredGameObject& owner) -> const SerializedObjectEntry* {
        const SerializedObjectEntry* transform = entryOf(owner.ComponentOf(kTransformClassID));
        if (transform == nullptr || transform->classID != kTransformClassID || transform->byteSize < 60 ||
            SInt32(WordAt(bytes, transform->byteStart + 4)) != owner.localID ||
            transform->byteSize != 60 + 8 * size_t(WordAt(bytes, transform->byteStart + 48)))
            return nullptr;
        return transform;
    };

    // The first axis name of the input manager: its length made 2^28 larger.
    const SerializedObjectEntry* input = entryOf(2);
    ASSERT_TRUE(input != nullptr && input->classID == kInputManagerClassID) << "no input manager at path ID 2";
    const UInt32 nameLength = input->byteSize >= 8 ? WordAt(bytes, input->byteStart + 4) : 0;
    ASSERT_TRUE(input->byteSize >= 8 && WordAt(bytes, input->byteStart) > 0 && nameLength > 0 && nameLength < input->byteSize)
        << "the input manager has no first axis name";
    damage.flips.push_back({"the input manager's first axis name length", input->byteStart + 4, 0x10000000u});
    damage.inputManagerEnd = input->byteStart + input->byteSize;
    damage.nameReadEnd = input->byteStart + 8 + (nameLength ^ 0x10000000u);

    // The Transform entry of "Box3" names the Transform of "Box4".
    const StoredGameObject* box3 = gameObjectNamed("Box3");
    const StoredGameObject* box4 = gameObjectNamed("Box4");
    ASSERT_TRUE(box3 != nullptr && box4 != nullptr) << "no game objects \"Box3\" and \"Box4\"";
    ASSERT_TRUE(transformOf(*box3) != nullptr && transformOf(*box4) != nullptr) << "\"Box3\" or \"Box4\" has no Transform";
    damage.flips.push_back({"the Transform entry of \"Box3\"", box3->EntryOf(kTransformClassID),
                            UInt32(box3->ComponentOf(kTransformClassID) ^ box4->ComponentOf(kTransformClassID))});

    // The parent of the ground's Transform (a root) names the ground's collider.
    const StoredGameObject* ground = gameObjectNamed("Ground");
    ASSERT_TRUE(ground != nullptr) << "no game object \"Ground\"";
    const SerializedObjectEntry* groundTransform = transformOf(*ground);
    const SInt32 groundCollider = ground->ComponentOf(kBoxColliderClassID);
    ASSERT_TRUE(groundTransform != nullptr && groundCollider != 0) << "the ground has no Transform or no box collider";
    const size_t parentAt = groundTransform->byteStart + groundTransform->byteSize - 4;
    ASSERT_EQ(WordAt(bytes, parentAt), 0u) << "the ground's Transform has a parent";
    damage.flips.push_back({"the parent of the ground's Transform", parentAt, UInt32(groundCollider)});

    // The physics settings' bounce threshold (after the gravity and the default material), 4 times or
    // a quarter of what it was.
    const SerializedObjectEntry* physics = firstOfClass(kPhysicsManagerClassID);
    ASSERT_TRUE(physics != nullptr && physics->byteSize > 24) << "no physics settings";
    const float bounce = FloatAt(bytes, physics->byteStart + 20);
    ASSERT_TRUE(std::isfinite(bounce) && bounce > 0.0f && bounce < 100.0f) << "the physics settings' bounce threshold is " << bounce;
    damage.flips.push_back({"the physics settings' bounce threshold", physics->byteStart + 20, 0x01000000u});

    // The quality settings' current level names another of its levels.
    const SerializedObjectEntry* quality = firstOfClass(kQualitySettingsClassID);
    ASSERT_TRUE(quality != nullptr && quality->byteSize > 8) << "no quality settings";
    const UInt32 level = WordAt(bytes, quality->byteStart);
    const UInt32 levels = WordAt(bytes, quality->byteStart + 4);
    ASSERT_TRUE(level < levels && (level ^ 0x02u) < levels) << "the quality settings' current level is " << level << " of " << levels;
    damage.flips.push_back({"the quality settings' current level", quality->byteStart, 0x02u});

    // The height of "Box0", 16 times or a 16th of what it was.
    const StoredGameObject* box0 = gameObjectNamed("Box0");
    ASSERT_TRUE(box0 != nullptr && transformOf(*box0) != nullptr) << "no game object \"Box0\" with a Transform";
    const size_t heightAt = transformOf(*box0)->byteStart + 28;
    const float height = FloatAt(bytes, heightAt);
    ASSERT_TRUE(height > 0.0f && height < 2.0f) << "\"Box0\" stands at the height " << height;
    damage.flips.push_back({"the height of \"Box0\"", heightAt, 0x02000000u});

    // The width of the collider of "Box9", 4 times or a quarter of what it was (after its game object, its
    // material and its trigger and enabled flags).
    const StoredGameObject* box9 = gameObjectNamed("Box9");
    ASSERT_TRUE(box9 != nullptr) << "no game object \"Box9\"";
    const SerializedObjectEntry* collider = entryOf(box9->ComponentOf(kBoxColliderClassID));
    ASSERT_TRUE(collider != nullptr && collider->byteSize == 44 && SInt32(WordAt(bytes, collider->byteStart + 4)) == box9->localID)
        << "\"Box9\" has no box collider";
    const float width = FloatAt(bytes, collider->byteStart + 20);
    ASSERT_TRUE(width >= 0.5f && width < 2.0f) << "the collider of \"Box9\" is " << width << " wide";
    damage.flips.push_back({"the width of the collider of \"Box9\"", collider->byteStart + 20, 0x01000000u});
}
} // namespace

TEST_F(DamagedDataFolderTest, TheDemoWithFlippedBitsInMainDataReportsTheDamageOncePlaysAndQuits)
{
    ASSERT_EQ(RunCommand("cp -r " + std::string(ILVAR_DEMO_DATA_DIR) + "/. " + m_Folder).status, 0);
    const std::string mainData = AppendPathName(m_Folder, "mainData");
    std::vector<UInt8> bytes = ReadWholeFile(mainData);
    DemoDamage damage;
    ASSERT_NO_FATAL_FAILURE(FindDemoDamage(bytes, damage));
    for (const Flip& flip : damage.flips)
    {
        SCOPED_TRACE(flip.target);
        ASSERT_LE(flip.offset + 4, bytes.size());
        for (size_t i = 0; i < 4; ++i)
            bytes[flip.offset + i] ^= UInt8(flip.bits >> (8 * i));
    }
    WriteWholeFile(bytes, mainData);

    const PlayerRun run = RunPlayerOver(m_Folder, m_UserFolder);
    ExpectEndedByItself(run);
    EXPECT_EQ(run.status, 0) << run.output;
    // The name's read runs past the input manager and the file: both are said once, and the manager
    // is replaced by its defaults.
    const std::string corrupted = "The file '" + mainData + "' is corrupted! Remove it and launch ilvar again!\n";
    EXPECT_EQ(CountOf(run.output, corrupted + Format("[Position out of bounds! %zu > %zu]", damage.nameReadEnd, damage.fileSize)), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, corrupted + Format("[Position out of bounds! %zu > %zu]", damage.nameReadEnd, damage.inputManagerEnd)), 1u)
        << run.output;
    EXPECT_EQ(CountOf(run.output, "The object with path ID 2 (InputManager) in '" + mainData + "' is damaged and was not loaded."), 1u);
    // "Box3" loses the Transform of "Box4" and gets its own back; the ground's Transform stays a root.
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

// What a user's machine leaves in the place of a file the player reads or writes at its start: a
// named pipe (which an open would wait on for ever) or a folder, in the preferences file's place,
// the Data folder's Services.json and the mix file ILVAR_AUDIO_WAV names. Each is said once and the
// player plays its frames and ends with status 0.
TEST_F(DamagedDataFolderTest, APipeOrAFolderInAFilesPlaceIsReportedOnceAndThePlayerRuns)
{
    BuildFolder(m_Folder);
    const std::string preferences = AppendPathName(m_UserFolder, "ilvar/Library/Preferences/application.defaults");
    const std::string services = AppendPathName(m_Folder, "Services.json");
    const std::string mix = AppendPathName(m_UserFolder, "mix.wav");
    const struct
    {
        const char* name;
        std::function<bool(const std::string&)> make;
    } objects[] = {
        {"a named pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }},
        {"a folder", [](const std::string& path) { return CreateDirectoryRecursive(path); }},
    };
    for (const auto& object : objects)
    {
        SCOPED_TRACE(object.name);
        DeleteFileOrDirectory(AppendPathName(m_UserFolder, "ilvar"));
        ASSERT_TRUE(CreateDirectoryRecursive(DeleteLastPathNameComponent(preferences)));
        for (const std::string& path : {preferences, services, mix})
        {
            DeleteFileOrDirectory(path);
            ASSERT_TRUE(object.make(path)) << path;
        }
        const PlayerRun run = RunPlayer(("ILVAR_AUDIO_WAV=" + mix + " timeout -k 5 120 " + ILVAR_PLAYER_PATH).c_str(), m_UserFolder, m_Folder, "3");
        ExpectEndedByItself(run);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(CountOf(run.output, "User defaults file " + preferences + " cannot be read (not a regular file); set aside as " + preferences +
                                          ".damaged"),
                  1u)
            << run.output;
        EXPECT_EQ(CountOf(run.output, services + ": not a regular file; the file is ignored"), 1u) << run.output;
        EXPECT_EQ(CountOf(run.output, "FMOD failed to open its output"), 1u) << run.output;
        EXPECT_EQ(CountOf(run.output, "System::init"), 0u) << run.output;
    }
}

// The game's own Data folder with one of its script assemblies damaged: the engine's (the player
// stops), the game's and the autoplayer's (their scripts are missing: headless, where nothing but
// the first scene's scripts plays, the game cannot start, and the player says so and stops) and
// one the game's refers to (the runtime would open that one itself). Each damage once stopped the
// player at the scripting runtime's assertion. The game's assembly gone altogether left the game
// doing nothing without a word of why, and so did the game's whole assembly in the engine's place
// (each of the engine's types said missing); the autoplayer's cut short left the game on its menu
// for as many frames as the run allowed, hours in scripts/run, and ended with status 0.
TEST_F(DamagedDataFolderTest, ADamagedScriptAssemblyIsNamedOnceAndNeverReadByTheRuntime)
{
    enum Damage
    {
        kOverwritten, // Sixteen bytes in the middle of its metadata tables.
        kCutShort,
        kRemoved,
        kGamesInItsPlace, // The game's whole assembly under this one's name.
    };
    const struct
    {
        const char* assembly;
        Damage damage;
        int status;
        const char* problem;
        // What the line that says the game cannot start holds, in order; none when it can.
        std::vector<std::string> cannotStart;
    } cases[] = {
        {"IlvarEngine.dll", kOverwritten, 1, "its metadata table ", {}},
        {"IlvarGame.dll", kOverwritten, 1, "its metadata table ", {"script components of its first scene have no script to run", "(its class IlvarGame."}},
        {"PluginBindings.dll", kCutShort, 0, "its section 1 reaches past the end of the file (the file is cut short)", {}},
        {"IlvarGame.dll", kRemoved, 1, "the Data folder has no such file", {"script components of its first scene have no script to run", "(its class IlvarGame."}},
        {"IlvarAutoplay.dll", kCutShort, 1, "its section 1 reaches past the end of the file (the file is cut short)",
         {"The game cannot start: 1 of the ",
          " script components of its first scene has no script to run, and headless nothing else plays it: \"Autoplayer\" on "
          "\"Autoplayer\" (its class IlvarAutoplay.Autoplayer of \"IlvarAutoplay.dll\" is in no loaded assembly); the player stops"}},
        {"IlvarEngine.dll", kGamesInItsPlace, 1, "it is the assembly \"IlvarGame\", not the engine's \"IlvarEngine\"", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.assembly);
        DeleteFileOrDirectory(m_Folder);
        ASSERT_EQ(RunCommand("cp -r " + std::string(ILVAR_GAME_DATA_DIR) + " " + m_Folder).status, 0);
        const std::string path = AppendPathName(m_Folder, std::string("Managed/") + c.assembly);
        std::vector<UInt8> bytes = ReadWholeFile(path);
        size_t offset = 0, length = 0;
        ASSERT_TRUE(FindAssemblyMetadataStream(bytes, "#~", &offset, &length));
        if (c.damage == kRemoved)
            ASSERT_TRUE(DeleteFileOrDirectory(path));
        else if (c.damage == kGamesInItsPlace)
            WriteWholeFile(ReadWholeFile(AppendPathName(m_Folder, "Managed/IlvarGame.dll")), path);
        else
        {
            if (c.damage == kCutShort)
                bytes.resize(bytes.size() / 2);
            else
                std::fill(bytes.begin() + long(offset + length / 2), bytes.begin() + long(offset + length / 2 + 16), UInt8(0xFF));
            WriteWholeFile(bytes, path);
        }

        const PlayerRun run = RunPlayerOver(m_Folder, m_UserFolder);
        ExpectEndedByItself(run);
        EXPECT_EQ(run.status, c.status) << run.output;
        const std::string line = std::string("The script assembly \"Managed/") + c.assembly + "\" cannot be used: ";
        EXPECT_EQ(CountOf(run.output, line), 1u) << run.output;
        const size_t at = run.output.find(line);
        ASSERT_NE(at, std::string::npos);
        const std::string said = run.output.substr(at, run.output.find('\n', at) - at);
        EXPECT_EQ(said.compare(line.size(), strlen(c.problem), c.problem), 0) << said;
        const bool engine = std::string(c.assembly) == "IlvarEngine.dll";
        const std::string missing = "; its scripts are missing";
        const bool saysMissing = said.size() > missing.size() && said.compare(said.size() - missing.size(), missing.size(), missing) == 0;
        EXPECT_EQ(saysMissing, !engine) << said;
        EXPECT_EQ(CountOf(run.output, "The engine's script assembly \"Managed/IlvarEngine.dll\" did not load: the player cannot run scripts "
                                      "without it and stops"),
                  engine ? 1u : 0u);
        // A game that cannot start says which script it misses, once, and stops before its first frame.
        const std::string cannotStart = "The game cannot start: ";
        EXPECT_EQ(CountOf(run.output, cannotStart), c.cannotStart.empty() ? 0u : 1u) << run.output;
        const size_t stop = run.output.find(cannotStart);
        if (!c.cannotStart.empty() && stop != std::string::npos)
        {
            const std::string text = run.output.substr(stop, run.output.find('\n', stop) - stop);
            size_t from = 0;
            for (const std::string& part : c.cannotStart)
            {
                from = text.find(part, from);
                ASSERT_NE(from, std::string::npos) << part << "\n" << text;
            }
            EXPECT_EQ(CountOf(run.output, "-> applicationWillTerminate()"), 0u) << run.output;
        }
        // The runtime never opened the file on its own.
        EXPECT_EQ(CountOf(run.output, std::string("Platform assembly: ") + path), 0u);
    }
}

// The game's own Data folder with its menu scene ("level0", which the boot scene loads first), its
// shared assets (the scripts of every scene) or the stage of 1-01 ("level3", the first level the
// autoplayer plays) damaged as a disk leaves them: cut short or emptied (the file reads as nothing)
// and a block in the middle zeroed (the objects there read short). Each is said naming the file,
// once, and the player ends by itself. A menu that read as nothing has no director: the autoplayer
// fails there (it said it was done at the menu, with status 0). Without the shared assets the boot
// scene's behaviours have no script and read short, which is said naming mainData once, and the
// game cannot start: the player says so and stops at once (it ran its frames with nothing playing,
// and ended with status 0). A stage that read as nothing is said by the game, which goes back to
// the level page instead of a round without targets (the autoplayer waited there for the frames a
// level may take), and the autoplayer fails at that level.
TEST_F(DamagedDataFolderTest, TheGamesDamagedMenuOrSharedAssetsAreNamedOnceAndThePlayerEndsByItself)
{
    const auto cutShort = [](std::vector<UInt8>& bytes) { bytes.resize(bytes.size() / 2); };
    const auto emptied = [](std::vector<UInt8>& bytes) { bytes.clear(); };
    const auto zeroed = [](std::vector<UInt8>& bytes) {
        std::fill(bytes.begin() + long(bytes.size() / 2), bytes.begin() + long(std::min(bytes.size(), bytes.size() / 2 + 4096)), UInt8(0));
    };
    const std::string menuFailure = "Autoplay: failed at Menu: the menu has no GameDirector (its scene did not load)";
    const struct
    {
        const char* file;
        const char* name;
        std::function<void(std::vector<UInt8>&)> apply;
        std::vector<std::string> lines; // Each said once; %s is the Data folder.
        int status;
        const char* frames; // Enough for the boot scene to load the menu, or the autoplayer to reach 1-01.
        const char* variables = ""; // The player's environment.
    } cases[] = {
        {"level0", "cut short", cutShort, {"Failed to read file '%s/level0' because it is corrupted.", menuFailure}, 1, "120"},
        {"level0", "empty", emptied, {"Failed to read file '%s/level0' because it is corrupted.", menuFailure}, 1, "120"},
        {"level0", "a zeroed block", zeroed, {"'%s/level0' is damaged or was written for another build: its object with path ID "}, 0, "120"},
        {"sharedassets0.assets",
         "cut short",
         cutShort,
         {"Failed to read file '%s/sharedassets0.assets' because it is corrupted.", "'%s/mainData': its script behaviour with path ID ",
          "The game cannot start: none of the ", " script components of its first scene has a script to run: \"a script\" on \"Game\" (its "
          "script, path ID 1 of 'sharedassets0.assets', did not load)"},
         1,
         "120"},
        {"level3",
         "cut short",
         cutShort,
         {"Failed to read file '%s/level3' because it is corrupted.",
          "The level 1-01 could not be loaded: its stage scene \"Stage1-01\" brought no stage (its file is missing or damaged); back to the level page",
          "Autoplay: failed at level 1-01: its stage did not load"},
         1,
         "3000"},
        // The autoplayer's rounds chose the level again from the level page, without end.
        {"level3",
         "cut short",
         cutShort,
         {"The level 1-01 could not be loaded: its stage scene \"Stage1-01\" brought no stage (its file is missing or damaged); back to the level page",
          "Autoplay: failed in round 1 at level 1-01: its stage did not load"},
         1,
         "3000",
         "ILVAR_AUTOPLAY_ROUNDS=1 "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + c.name);
        DeleteFileOrDirectory(m_Folder);
        DeleteFileOrDirectory(m_UserFolder);
        ASSERT_TRUE(CreateDirectoryRecursive(m_UserFolder));
        ASSERT_EQ(RunCommand("cp -r " + std::string(ILVAR_GAME_DATA_DIR) + " " + m_Folder).status, 0);
        const std::string path = AppendPathName(m_Folder, c.file);
        std::vector<UInt8> bytes = ReadWholeFile(path);
        ASSERT_GT(bytes.size(), 4096u);
        c.apply(bytes);
        WriteWholeFile(bytes, path);

        std::string environment;
#if defined(ILVAR_SANITIZER_BUILD)
        const std::string suppressions = AppendPathName(m_UserFolder, "lsan.supp");
        const std::string rule = "leak:libmonoboehm-2.0\nleak:__vasprintf_internal\n";
        WriteBytesToFile(rule.data(), rule.size(), suppressions);
        environment = "LSAN_OPTIONS=suppressions=" + suppressions + " ";
#endif
        const PlayerRun run = RunPlayer((environment + c.variables + ILVAR_PLAYER_PATH).c_str(), m_UserFolder, m_Folder, c.frames);
        ExpectEndedByItself(run);
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const std::string& line : c.lines)
        {
            const std::string said = line.find("%s") != std::string::npos ? Format(line.c_str(), m_Folder.c_str()) : line;
            EXPECT_EQ(CountOf(run.output, said), 1u) << said << "\n" << run.output;
        }
        EXPECT_EQ(CountOf(run.output, "Autoplay: done at Menu"), 0u) << run.output;
        // The frames ran out (a script's quit ends the process without that line).
        if (c.status == 0)
        {
            EXPECT_EQ(CountOf(run.output, "-> applicationWillTerminate()"), 1u) << run.output;
        }
        // The stage's level was left for the level page, where the autoplayer failed: it began
        // there, and came back.
        if (std::string(c.file) == "level3" && std::string(c.variables).empty())
        {
            EXPECT_EQ(CountOf(run.output, "Autoplay: page LevelPage"), 2u) << run.output;
            EXPECT_EQ(CountOf(run.output, "Autoplay: tutorial board dismissed"), 0u) << run.output;
        }
    }
}

// The game's script assembly cut short, played in a window for frames enough for many
// collections: its scripts are missing (headless the game cannot start, and the player stops), and
// the autoplayer's reports of what the game shows (ILVAR_AUTOPLAY_REPORT) look the game's types up
// by name each frame, asking the runtime for the refused assembly again. Each request made a new
// empty assembly, whose roots overflowed the collector's mark stack within half a minute of frames
// and aborted the player.
TEST_F(DamagedDataFolderTest, TheGamesScriptAssemblyCutShortLeavesThePlayerRunningItsFrames)
{
    ASSERT_EQ(RunCommand("cp -r " + std::string(ILVAR_GAME_DATA_DIR) + " " + m_Folder + "/Game").status, 0);
    const std::string data = AppendPathName(m_Folder, "Game");
    const std::string path = AppendPathName(data, "Managed/IlvarGame.dll");
    std::vector<UInt8> bytes = ReadWholeFile(path);
    bytes.resize(bytes.size() / 2);
    WriteWholeFile(bytes, path);

    std::string environment;
#if defined(ILVAR_SANITIZER_BUILD)
    const std::string suppressions = AppendPathName(m_UserFolder, "lsan.supp");
    const std::string rule = "leak:libmonoboehm-2.0\nleak:__vasprintf_internal\n";
    WriteBytesToFile(rule.data(), rule.size(), suppressions);
    environment = "LSAN_OPTIONS=suppressions=" + suppressions + " ";
#endif
    const std::string steps = "cd '" + m_UserFolder + "' || exit 1; " + StartVirtualScreenLines("1280x1024x24") + environment +
                              "ILVAR_AUTOPLAY_REPORT=1 SDL_AUDIODRIVER=dummy XDG_DATA_HOME='" + m_UserFolder + "' XDG_CACHE_HOME='" + m_UserFolder +
                              "' '" + ILVAR_PLAYER_PATH + "' --data '" + data + "' --window 320x480 --frames 3000 --verbose";
    const std::string script = AppendPathName(m_UserFolder, "steps.sh");
    WriteBytesToFile(steps.data(), steps.size(), script);
    const PlayerRun run = RunCommand("sh '" + script + "'");
    ExpectEndedByItself(run);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "The script assembly \"Managed/IlvarGame.dll\" cannot be used: "), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "The game cannot start: "), 0u) << run.output;
    EXPECT_EQ(CountOf(run.output, "-> applicationWillTerminate()"), 1u) << run.output;
}

namespace
{
// The user's folders as the game's Data folder finds them damaged; each set up in the folder given,
// with the command the player runs in (a mount namespace of its own where the damage is a file
// system: a small file system filled up, one mounted read-only).
struct UserFolderDamage
{
    const char* name;
    std::function<void(const std::string& user)> make;
    // The player's command line is appended; empty for none.
    std::function<std::string(const std::string& user)> wrap;
    std::vector<std::string> lines; // Each said once; %s is the user folder.
};

// A user's saved progress before the run.
std::string SavedPreferences()
{
    UserDefaultsDictionary values;
    values["best score"] = UserDefaultsValue::IntegerOfType(1200, 'i');
    return EncodeUserDefaultsFile(values);
}

void WriteSavedPreferences(const std::string& user)
{
    const std::string preferences = AppendPathName(user, "ilvar/Library/Preferences/application.defaults");
    CreateDirectoryRecursive(DeleteLastPathNameComponent(preferences));
    const std::string saved = SavedPreferences();
    WriteBytesToFile(saved.data(), saved.size(), preferences);
    WriteBytesToFile(saved.data(), saved.size(), preferences + ".previous");
}

bool MountNamespacesWork()
{
    return RunCommand("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs /tmp' > /dev/null 2>&1").status == 0;
}
} // namespace

// The game played over a damaged user folder: its preferences folder a file, its caches' folders
// files, a full disk and a read-only folder (the last two holding a save before the run). Every
// failed write is said once with its file and why, the saved progress stays whole (no save half
// done over it, nothing left of one), and the player plays its frames and ends with status 0.
TEST_F(DamagedDataFolderTest, ADamagedUserFolderIsSaidOnceAndItsSaveStaysWhole)
{
    const std::string prefs = "%s/ilvar/Library/Preferences";
    const UserFolderDamage damages[] = {
        {"the preferences folder a file",
         [](const std::string& user) {
             CreateDirectoryRecursive(AppendPathName(user, "ilvar/Library"));
             WriteBytesToFile("x", 1, AppendPathName(user, "ilvar/Library/Preferences"));
         },
         nullptr,
         {"Could not save user defaults to " + prefs + "/application.defaults (cannot make the folder " + prefs +
          ": a file is in the place of the folder " + prefs + ")"}},
        {"the caches' folders files",
         [](const std::string& user) {
             for (const char* name : {"cache/ilvar", "cache/mesa_shader_cache"})
             {
                 CreateDirectoryRecursive(DeleteLastPathNameComponent(AppendPathName(user, name)));
                 WriteBytesToFile("x", 1, AppendPathName(user, name));
             }
         },
         nullptr,
         {"The list of start-up methods \"%s/cache/ilvar/StartupMethods.txt\" could not be written: cannot make the folder %s/cache/ilvar: "
          "a file is in the place of the folder %s/cache/ilvar"}},
        {"a full disk",
         [](const std::string& user) { CreateDirectoryRecursive(AppendPathName(user, "saved")); },
         [](const std::string& user) {
             // The save is made on the small file system, which is then filled; what is left of it is
             // copied out before the namespace ends.
             const std::string saved = AppendPathName(user, "saved");
             const std::string folder = AppendPathName(user, "ilvar/Library/Preferences");
             const std::string preferences = SavedPreferences();
             WriteBytesToFile(preferences.data(), preferences.size(), AppendPathName(saved, "application.defaults"));
             return "unshare -rm sh -c 'mount -t tmpfs -o size=256k tmpfs \"" + user + "/ilvar\" && mkdir -p \"" + folder + "\" && cp \"" + saved +
                    "/application.defaults\" \"" + folder + "/application.defaults\" && cp \"" + saved + "/application.defaults\" \"" + folder +
                    "/application.defaults.previous\" && (dd if=/dev/zero of=\"" + user + "/ilvar/filler\" bs=4k > /dev/null 2>&1; true) && \"$0\" \"$@\"; "
                    "status=$?; rm -rf \"" + saved + "\"; cp -a \"" + folder + "\" \"" + saved + "\"; exit $status' ";
         },
         {"Could not save user defaults to " + prefs + "/application.defaults (write: No space left on device)",
          "Could not write the log file %s/ilvar/Player.log (No space left on device): everything is logged on the terminal"}},
        {"a read-only folder",
         [](const std::string& user) { WriteSavedPreferences(user); },
         [](const std::string& user) {
             const std::string ilvar = AppendPathName(user, "ilvar");
             return "unshare -rm sh -c 'mount --bind \"" + ilvar + "\" \"" + ilvar + "\" && mount -o remount,bind,ro \"" + ilvar + "\" && exec \"$0\" \"$@\"' ";
         },
         {"Could not save user defaults to " + prefs + "/application.defaults (create temporary file: Read-only file system)",
          "Could not open the log file %s/ilvar/Player.log: everything is logged on the terminal"}},
    };
    const bool mounts = MountNamespacesWork();
    std::string untried;
    for (const UserFolderDamage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        if (damage.wrap && !mounts)
        {
            untried += std::string(untried.empty() ? "" : ", ") + damage.name;
            continue;
        }
        DeleteFileOrDirectory(m_UserFolder);
        ASSERT_TRUE(CreateDirectoryRecursive(AppendPathName(m_UserFolder, "ilvar")));
        damage.make(m_UserFolder);
        const std::string wrap = damage.wrap ? damage.wrap(m_UserFolder) : std::string();
        // Enough for the boot scene's first save and the menu.
        const PlayerRun run = RunCommand("XDG_DATA_HOME=" + m_UserFolder + " XDG_CACHE_HOME=" + m_UserFolder + "/cache " + wrap +
                                         ILVAR_PLAYER_PATH + " --data " + ILVAR_GAME_DATA_DIR + " --frames 300 --headless");
        ExpectEndedByItself(run);
        EXPECT_EQ(run.status, 0) << run.output;
        for (const std::string& line : damage.lines)
        {
            std::string said = line;
            for (size_t at; (at = said.find("%s")) != std::string::npos;)
                said.replace(at, 2, m_UserFolder);
            EXPECT_EQ(CountOf(run.output, said), 1u) << said << "\n" << run.output;
        }
        EXPECT_EQ(CountOf(run.output, "Autoplay: page MainPage"), 1u) << run.output;
        // Where a save stood before the run and none could be written, it is as it was, and no
        // unfinished save is left beside it.
        if (!damage.wrap)
            continue;
        const std::string folder = std::string(damage.name) == "a full disk" ? AppendPathName(m_UserFolder, "saved")
                                                                            : AppendPathName(m_UserFolder, "ilvar/Library/Preferences");
        const std::string saved = SavedPreferences();
        EXPECT_EQ(ReadWholeFile(AppendPathName(folder, "application.defaults")), std::vector<UInt8>(saved.begin(), saved.end()));
        std::set<std::string> entries;
        ASSERT_TRUE(GetFolderContentsAtPath(folder, entries));
        EXPECT_EQ(entries.size(), 2u) << run.output;
    }
    if (!untried.empty())
        GTEST_SKIP() << "no mount namespace here (unshare -rm): " << untried << " not tried";
}
