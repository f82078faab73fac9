// Damaged Data folders in the player, in process, with native behaviours and no scripting runtime:
// levels whose objects were damaged on purpose (each rule of the object model's repair of loaded
// links, one level per case), levels and shared-assets files damaged whole (truncated, bits
// flipped, a huge count, a garbage tail), and a level holding a 5,000-deep chain loaded on a small
// stack. Every level is loaded as the player loads it, runs a frame and is destroyed by the next
// load; nothing damaged reaches completion, activation or destruction half read. The engine starts
// once for the executable; tests run in file order.
#include "Tests/PlayerLoop/PlayerTestSupport.h"

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/UnloadUnusedAssets.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Common/FileBytes.h"
#include "Tests/Common/StackSizeThread.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace playertest;

namespace
{
// A written file's objects by local ID, as class and stream bytes, to be damaged and written again.
struct StoredObject
{
    int classID;
    std::vector<UInt8> bytes;
};
typedef std::map<SInt32, StoredObject> StoredObjects;

StoredObjects ReadStoredObjects(const std::string& path)
{
    std::vector<UInt8> bytes = ReadWholeFile(path);
    UInt8* block = bytes.data();
    SerializedFile file;
    StoredObjects objects;
    EXPECT_TRUE(file.InitFromMemory(&block, bytes.size(), 0, 0)) << path;
    for (const SerializedObjectEntry& entry : file.GetObjects())
        objects[entry.localIdentifierInFile] = {entry.classID, std::vector<UInt8>(bytes.begin() + ptrdiff_t(entry.byteStart),
                                                                                  bytes.begin() + ptrdiff_t(entry.byteStart + entry.byteSize))};
    return objects;
}

void WriteStoredObjects(const StoredObjects& objects, const std::string& path)
{
    SerializedFileWriter writer;
    for (const auto& object : objects)
        writer.AddObjectData(object.first, object.second.classID, object.second.bytes);
    ASSERT_TRUE(writer.WriteToFile(path));
}

void PutWord(std::vector<UInt8>& bytes, size_t offset, UInt32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = UInt8(value >> (8 * i));
}

UInt32 WordAt(const std::vector<UInt8>& bytes, size_t offset)
{
    UInt32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= UInt32(bytes[offset + size_t(i)]) << (8 * i);
    return value;
}

// Stream layouts. A game object: the component count, then (class ID, file ID, path ID) per entry.
// A transform: its game object (file ID, path ID), rotation, position and scale (40 bytes), the
// child count, (file ID, path ID) per child, then the parent.
size_t EntryClassOffset(int entry)
{
    return 4 + 12 * size_t(entry);
}
size_t EntryPathOffset(int entry)
{
    return EntryClassOffset(entry) + 8;
}
const size_t kChildCountOffset = 48;
size_t ParentPathOffset(const std::vector<UInt8>& transform)
{
    return kChildCountOffset + 4 + 8 * size_t(WordAt(transform, kChildCountOffset)) + 4;
}
// Appends a reference (file 0, path ID) to a transform's children.
void AddChild(std::vector<UInt8>& transform, SInt32 pathID)
{
    const UInt32 count = WordAt(transform, kChildCountOffset);
    const size_t end = kChildCountOffset + 4 + 8 * size_t(count);
    const UInt8 reference[8] = {0, 0, 0, 0, UInt8(pathID), UInt8(pathID >> 8), UInt8(pathID >> 16), UInt8(pathID >> 24)};
    transform.insert(transform.begin() + ptrdiff_t(end), reference, reference + 8);
    PutWord(transform, kChildCountOffset, count + 1);
}

// One scene of the test: made with live objects, written, then damaged as stored objects.
struct Scene
{
    std::function<void(FixtureFile&)> make;
    std::function<void(StoredObjects&)> damage;
};

void WriteScene(const Scene& scene, const std::string& path)
{
    FixtureFile file;
    scene.make(file);
    file.Write(path);
    if (scene.damage)
    {
        StoredObjects objects = ReadStoredObjects(path);
        scene.damage(objects);
        WriteStoredObjects(objects, path);
    }
}

// ---- The cases ----
// Each scene's game objects (AddGameObject: game object at local ID L, its Transform at L + 1, its
// behaviour at L + 2), what damages it, the log lines its load must show (each once, matched as a
// part of the message) and what must hold of the scene that loaded.

struct RepairCase
{
    const char* name;
    Scene scene;
    std::vector<std::string> lines;
    std::function<void()> check;
};

Transform* TransformOf(const char* name)
{
    GameObject* gameObject = FindGameObject(name);
    return gameObject != nullptr ? dynamic_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

std::vector<int> ComponentClasses(const char* name)
{
    std::vector<int> classes;
    if (GameObject* gameObject = FindGameObject(name))
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            EXPECT_EQ(gameObject->GetComponentPtrAtIndex(i)->GetClassID(), gameObject->GetComponentClassIDAtIndex(i)) << name;
            EXPECT_EQ(gameObject->GetComponentPtrAtIndex(i)->GetGameObject(), gameObject) << name;
            classes.push_back(gameObject->GetComponentClassIDAtIndex(i));
        }
    }
    return classes;
}

const int kTransformClass = ClassID(Transform);
const int kBehaviourClass = CLASS_PlayerTestBehaviour;

std::vector<RepairCase> RepairCases()
{
    return {
        {"a truncated game object",
         {[](FixtureFile& file) { file.AddGameObject(10, "Child", true, &file.AddGameObject(1, "Parent", true)); },
          [](StoredObjects& objects) { objects[1].bytes.resize(10); }},
         {"[Position out of bounds! ", "The object with path ID 1 (GameObject) in '", "is damaged and was not loaded.",
          "The object with path ID 2 (Transform) in '", "The object with path ID 3 (PlayerTestBehaviour) in '"},
         [] {
             EXPECT_EQ(FindGameObject("Parent"), nullptr);
             ASSERT_NE(TransformOf("Child"), nullptr);
             EXPECT_EQ(TransformOf("Child")->GetParent(), nullptr);
         }},
        {"a child count past the end of a transform",
         {[](FixtureFile& file) { file.AddGameObject(10, "Held", true, &file.AddGameObject(1, "Holder", false)); },
          [](StoredObjects& objects) { PutWord(objects[2].bytes, kChildCountOffset, 0x7FFFFFF0u); }},
         {"The object with path ID 2 (Transform) in '", "Component Transform could not be loaded when loading game object. Cleaning up!",
          "CheckConsistency: Transform parent can't be loaded", "Transform component could not be found on game object. Adding one!"},
         [] {
             // The game object's consistency check gave it a new Transform.
             EXPECT_EQ(ComponentClasses("Holder"), std::vector<int>{kTransformClass});
             ASSERT_NE(TransformOf("Held"), nullptr);
             EXPECT_EQ(TransformOf("Held")->GetParent(), nullptr);
         }},
        {"a component entry naming an object that is no component",
         {[](FixtureFile& file) {
              file.AddGameObject(1, "Pointer", true);
              file.Add<LightmapSettings>(20);
          },
          [](StoredObjects& objects) { PutWord(objects[1].bytes, EntryPathOffset(1), 20); }},
         {"Failed to load component (PlayerTestBehaviour)! Removing it!",
          "CheckConsistency: GameObject does not reference component PlayerTestBehaviour. Fixing."},
         [] { EXPECT_EQ(ComponentClasses("Pointer"), (std::vector<int>{kTransformClass, kBehaviourClass})); }},
        {"a component entry naming a missing ID",
         {[](FixtureFile& file) { file.AddGameObject(1, "Seeker", true); },
          [](StoredObjects& objects) { PutWord(objects[1].bytes, EntryPathOffset(1), 999); }},
         {"Component PlayerTestBehaviour could not be loaded when loading game object. Cleaning up!",
          "CheckConsistency: GameObject does not reference component PlayerTestBehaviour. Fixing."},
         [] { EXPECT_EQ(ComponentClasses("Seeker"), (std::vector<int>{kTransformClass, kBehaviourClass})); }},
        {"a component entry naming another game object's component",
         {[](FixtureFile& file) {
              file.AddGameObject(1, "Owner", true);
              file.AddGameObject(10, "Thief", true);
          },
          [](StoredObjects& objects) { PutWord(objects[10].bytes, EntryPathOffset(0), 2); }},
         {"Failed to load component (Transform)! Removing it!", "CheckConsistency: GameObject does not reference component Transform. Fixing."},
         [] {
             ASSERT_NE(TransformOf("Owner"), nullptr);
             ASSERT_NE(TransformOf("Thief"), nullptr);
             EXPECT_NE(TransformOf("Owner"), TransformOf("Thief"));
             EXPECT_EQ(TransformOf("Owner")->GetGameObject(), FindGameObject("Owner"));
             EXPECT_EQ(ComponentClasses("Thief"), (std::vector<int>{kBehaviourClass, kTransformClass}));
         }},
        {"a parent naming an object that is no transform",
         {[](FixtureFile& file) { file.AddGameObject(10, "Child", true, &file.AddGameObject(1, "Parent", true)); },
          [](StoredObjects& objects) { PutWord(objects[11].bytes, ParentPathOffset(objects[11].bytes), 3); }},
         {"CheckConsistency: Transform parent can't be loaded", "CheckConsistency: Transform child has another parent"},
         [] {
             ASSERT_NE(TransformOf("Child"), nullptr);
             EXPECT_EQ(TransformOf("Child")->GetParent(), nullptr);
             EXPECT_EQ(TransformOf("Parent")->GetChildCount(), 0);
         }},
        {"component entries under each other's class",
         {[](FixtureFile& file) { file.AddGameObject(1, "Liar", true); },
          [](StoredObjects& objects) {
              PutWord(objects[1].bytes, EntryClassOffset(0), UInt32(kBehaviourClass));
              PutWord(objects[1].bytes, EntryClassOffset(1), UInt32(kTransformClass));
          }},
         {"The component entry of class PlayerTestBehaviour holds a Transform. Taking its class!",
          "The component entry of class Transform holds a PlayerTestBehaviour. Taking its class!"},
         [] {
             EXPECT_EQ(ComponentClasses("Liar"), (std::vector<int>{kTransformClass, kBehaviourClass}));
             EXPECT_NE(TransformOf("Liar"), nullptr);
         }},
        {"two transforms that are each other's parent",
         {[](FixtureFile& file) { file.AddGameObject(10, "Lower", true, &file.AddGameObject(1, "Upper", true)); },
          [](StoredObjects& objects) {
              AddChild(objects[11].bytes, 2);
              PutWord(objects[2].bytes, ParentPathOffset(objects[2].bytes), 11);
          }},
         {"CheckConsistency: Transform parent chain loops back to itself"},
         [] {
             Transform* upper = TransformOf("Upper");
             Transform* lower = TransformOf("Lower");
             ASSERT_NE(upper, nullptr);
             ASSERT_NE(lower, nullptr);
             // One of them is a root, the other its only child.
             EXPECT_EQ(upper->GetRoot(), lower->GetRoot());
             EXPECT_EQ(upper->GetChildCount() + lower->GetChildCount(), 1);
         }},
        {"a child listed by two parents",
         {[](FixtureFile& file) {
              GameObject& first = file.AddGameObject(1, "First", false);
              file.AddGameObject(10, "Second", false);
              file.AddGameObject(20, "Shared", true, &first);
          },
          [](StoredObjects& objects) { AddChild(objects[11].bytes, 21); }},
         {"CheckConsistency: Transform child has another parent"},
         [] {
             EXPECT_EQ(TransformOf("Second")->GetChildCount(), 0);
             EXPECT_EQ(TransformOf("Shared")->GetParent(), TransformOf("First"));
         }},
        {"a second transform on one game object",
         {[](FixtureFile& file) {
              file.AddGameObject(1, "Twin", true);
              file.Add<Transform>(5);
          },
          [](StoredObjects& objects) {
              PutWord(objects[5].bytes, 4, 1);
              std::vector<UInt8>& gameObject = objects[1].bytes;
              const UInt32 count = WordAt(gameObject, 0);
              const UInt8 entry[12] = {UInt8(kTransformClass), 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
              gameObject.insert(gameObject.begin() + ptrdiff_t(EntryClassOffset(int(count))), entry, entry + 12);
              PutWord(gameObject, 0, count + 1);
          }},
         {"The game object has a second Transform. Removing it!", "The object with path ID 5 (Transform) in '"},
         [] { EXPECT_EQ(ComponentClasses("Twin"), (std::vector<int>{kTransformClass, kBehaviourClass})); }},
    };
}

// Whole files damaged as a disk or a download damages them. Each leaves a file the player must read
// as far as it can.
struct FileDamage
{
    const char* name;
    std::function<void(std::vector<UInt8>&)> apply;
};

const FileDamage kFileDamages[] = {
    {"truncated", [](std::vector<UInt8>& bytes) { bytes.resize(bytes.size() * 3 / 5); }},
    {"bits flipped",
     [](std::vector<UInt8>& bytes) {
         // Past the header, through the metadata and the objects.
         for (size_t i = 24; i < bytes.size(); i += 29)
             bytes[i] ^= UInt8(1u << (i % 8));
     }},
    {"a huge count", [](std::vector<UInt8>& bytes) {
         // The first object of the table is a game object whose component count becomes huge.
         UInt8* block = bytes.data();
         SerializedFile file;
         ASSERT_TRUE(file.InitFromMemory(&block, bytes.size(), 0, 0));
         PutWord(bytes, file.GetObjects().front().byteStart, 0x7FFFFFFFu);
     }},
    {"a garbage tail",
     [](std::vector<UInt8>& bytes) {
         for (int i = 0; i < 4096; ++i)
             bytes.push_back(UInt8(i * 131 + 7));
     }},
};
const int kFileDamageCount = int(sizeof(kFileDamages) / sizeof(kFileDamages[0]));

// A small scene: a parent and a child with behaviours and a level manager.
void MakeSmallScene(FixtureFile& file)
{
    file.AddGameObject(10, "Child", true, &file.AddGameObject(1, "Parent", true));
    file.Add<LightmapSettings>(20);
}

// Shared assets: the preload list, and a prefab (persistent game objects that are never active).
void MakeSharedAssets(FixtureFile& file)
{
    file.Add<PreloadData>(1);
    file.AddGameObject(20, "PrefabChild", true, &file.AddGameObject(10, "PrefabRoot", true));
}

const int kDeepChain = 5000;

// Build indices: 0 mainData, then the repair cases, the damaged level files, the levels whose shared
// assets are damaged, the deep chain, and a last empty level.
const int kFirstRepairLevel = 1;
int FirstDamagedLevel()
{
    return kFirstRepairLevel + int(RepairCases().size());
}
int FirstSharedAssetsLevel()
{
    return FirstDamagedLevel() + kFileDamageCount;
}
int DeepChainLevel()
{
    return FirstSharedAssetsLevel() + kFileDamageCount;
}
int LastLevel()
{
    return DeepChainLevel() + 1;
}
// A small scene whose shared assets hold a prefab child with a damaged Transform.
int PrefabRepairLevel()
{
    return LastLevel() + 1;
}
int LevelCount()
{
    return PrefabRepairLevel() + 1;
}

std::string LevelPath(const std::string& folder, int buildIndex)
{
    return AppendPathName(folder, "level" + std::to_string(buildIndex - 1));
}

void WriteDataFolder(const std::string& folder)
{
    StartPlayerObjectModel();
    std::vector<std::string> scenes;
    for (int i = 0; i < LevelCount(); ++i)
        scenes.push_back("Assets/Scene" + std::to_string(i) + ".scene");
    {
        FixtureFile mainData;
        AddPreloadedManagers(mainData, scenes);
        mainData.Add<RecordingPhysicsManager>(ManagerContext::kPhysicsManager + 1);
        mainData.AddGameObject(30, "Start", true);
        mainData.Write(AppendPathName(folder, "mainData"));
    }
    const std::vector<RepairCase> cases = RepairCases();
    for (size_t i = 0; i < cases.size(); ++i)
        WriteScene(cases[i].scene, LevelPath(folder, kFirstRepairLevel + int(i)));
    for (int i = 0; i < kFileDamageCount; ++i)
    {
        const std::string level = LevelPath(folder, FirstDamagedLevel() + i);
        WriteScene({&MakeSmallScene, nullptr}, level);
        std::vector<UInt8> bytes = ReadWholeFile(level);
        kFileDamages[i].apply(bytes);
        WriteWholeFile(bytes, level);

        const int sharedLevel = FirstSharedAssetsLevel() + i;
        WriteScene({&MakeSmallScene, nullptr}, LevelPath(folder, sharedLevel));
        const std::string shared = AppendPathName(folder, "sharedassets" + std::to_string(sharedLevel) + ".assets");
        WriteScene({&MakeSharedAssets, nullptr}, shared);
        bytes = ReadWholeFile(shared);
        kFileDamages[i].apply(bytes);
        WriteWholeFile(bytes, shared);
    }
    {
        FixtureFile chain;
        GameObject* link = &chain.AddGameObject(10, "Link0", false);
        for (int i = 1; i < kDeepChain; ++i)
            link = &chain.AddGameObject(10 * (i + 1), i == kDeepChain - 1 ? "Leaf" : "Link", i == kDeepChain - 1, link);
        chain.Write(LevelPath(folder, DeepChainLevel()));
    }
    FixtureFile last;
    last.AddGameObject(1, "Last", true);
    last.Write(LevelPath(folder, LastLevel()));

    WriteScene({&MakeSmallScene, nullptr}, LevelPath(folder, PrefabRepairLevel()));
    // The prefab child's Transform (local ID 21) runs out of its range: the repair gives the asset
    // game object a Transform made at run time.
    WriteScene({[](FixtureFile& file) {
                    file.Add<PreloadData>(1);
                    file.AddGameObject(20, "RepairedPrefab", true, &file.AddGameObject(10, "RepairedPrefabRoot", true));
                },
                [](StoredObjects& objects) { PutWord(objects[21].bytes, kChildCountOffset, 0x7FFFFFF0u); }},
               AppendPathName(folder, "sharedassets" + std::to_string(PrefabRepairLevel()) + ".assets"));
}

std::string gDataFolder;
std::string gUserFolder;

class DamagedDataEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gUserFolder = UseTemporaryUserFolders();
        gDataFolder = MakeTemporaryFolder();
        WriteDataFolder(gDataFolder);
        StartEngine(gDataFolder);
    }
    void TearDown() override
    {
        PlayerCleanup(true, true);
        DeleteFileOrDirectory(gDataFolder);
        DeleteFileOrDirectory(gUserFolder);
    }
};

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DamagedDataEnvironment);

// Loads the level as the player does and runs one frame after it; false when the load does not
// finish within about ten seconds. The previous scene is destroyed by the load.
bool LoadLevelAndRunAFrame(int buildIndex)
{
    AsyncOperation* operation = LoadLevelAsync("", buildIndex, false, false);
    if (operation == nullptr)
        return false;
    for (int frame = 0; frame < 10000 && !operation->IsDone(); ++frame)
    {
        Thread::Sleep(0.001);
        RunFrame(0.02);
    }
    const bool done = operation->IsDone();
    operation->Release();
    Calls().clear();
    RunFrame(0.02);
    return done;
}

int CountContaining(const std::vector<std::string>& messages, const std::string& part)
{
    int count = 0;
    for (const std::string& message : messages)
        count += message.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// Whether this is the process's first load of the level. The damage of a file is reported as the
// file is first read, and its damaged objects stay dropped from the open file: a level loaded
// again (a test run again in the same process) is repaired as before without the reports.
bool FirstLoadOfLevel(int buildIndex)
{
    static std::set<int> loaded;
    return loaded.insert(buildIndex).second;
}

// A line the load logs once: at the level's first load, and at most once when it is loaded again.
void ExpectLoggedOnce(const LogRecorder& log, const std::string& line, bool firstLoad)
{
    if (firstLoad)
        EXPECT_EQ(CountContaining(log.Messages(), line), 1) << line;
    else
        EXPECT_LE(CountContaining(log.Messages(), line), 1) << line;
}

// A damaged range is reported once, however often its objects are asked for.
void ExpectCorruptionReportedOnce(const LogRecorder& log)
{
    for (const std::string& message : log.Messages())
    {
        if (message.find("is corrupted!") != std::string::npos || message.find("is damaged and was not loaded.") != std::string::npos)
        {
            EXPECT_EQ(std::count(log.Messages().begin(), log.Messages().end(), message), 1) << message;
        }
    }
}

// Every game object of the scene that is active in its hierarchy ran its Update once.
void ExpectEveryBehaviourUpdatedOnce()
{
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(CLASS_PlayerTestBehaviour, &behaviours, false);
    for (Object* object : behaviours)
    {
        PlayerTestBehaviour& behaviour = *static_cast<PlayerTestBehaviour*>(object);
        if (behaviour.IsActive())
        {
            EXPECT_EQ(CountCalls(std::string(behaviour.GetName()) + ".Update"), 1) << behaviour.GetName();
        }
    }
}

// Runs the body on a thread whose stack has the given size, marked as the main thread while it runs.
void RunAsMainThreadOnStackOfSize(size_t bytes, const std::function<void()>& body)
{
    RunOnStackOfSize(bytes, [&body] {
        Thread::SetMainThread();
        body();
    });
    Thread::SetMainThread();
}
} // namespace

TEST(DamagedData, EachDamagedLinkOfALoadedLevelIsRepairedBeforeItsObjectsComplete)
{
    const std::vector<RepairCase> cases = RepairCases();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        LogRecorder log;
        const bool first = FirstLoadOfLevel(kFirstRepairLevel + int(i));
        ASSERT_TRUE(LoadLevelAndRunAFrame(kFirstRepairLevel + int(i)));
        for (const std::string& line : cases[i].lines)
            ExpectLoggedOnce(log, line, first);
        ExpectCorruptionReportedOnce(log);
        cases[i].check();
        ExpectEveryBehaviourUpdatedOnce();
    }
}

TEST(DamagedData, DamagedLevelFilesLoadWhatTheyCanAndTheSceneRuns)
{
    for (int i = 0; i < kFileDamageCount; ++i)
    {
        SCOPED_TRACE(kFileDamages[i].name);
        LogRecorder log;
        const bool first = FirstLoadOfLevel(FirstDamagedLevel() + i);
        ASSERT_TRUE(LoadLevelAndRunAFrame(FirstDamagedLevel() + i));
        ExpectEveryBehaviourUpdatedOnce();
        const std::string name = kFileDamages[i].name;
        if (name == "truncated")
        {
            EXPECT_EQ(FindGameObject("Parent"), nullptr);
        }
        if (name == "a huge count")
        {
            EXPECT_EQ(FindGameObject("Parent"), nullptr);
            ExpectLoggedOnce(log, "The object with path ID 1 (GameObject) in '", first);
            ASSERT_NE(TransformOf("Child"), nullptr);
            EXPECT_EQ(TransformOf("Child")->GetParent(), nullptr);
        }
        if (name == "a garbage tail")
        {
            ASSERT_NE(TransformOf("Child"), nullptr);
            EXPECT_EQ(TransformOf("Child")->GetParent(), TransformOf("Parent"));
            EXPECT_TRUE(log.Messages().empty());
        }
        ExpectCorruptionReportedOnce(log);
    }
}

TEST(DamagedData, DamagedSharedAssetsLoadWhatTheyCanAndTheLevelRuns)
{
    for (int i = 0; i < kFileDamageCount; ++i)
    {
        SCOPED_TRACE(kFileDamages[i].name);
        LogRecorder log;
        ASSERT_TRUE(LoadLevelAndRunAFrame(FirstSharedAssetsLevel() + i));
        ASSERT_NE(TransformOf("Child"), nullptr);
        EXPECT_EQ(TransformOf("Child")->GetParent(), TransformOf("Parent"));
        ExpectEveryBehaviourUpdatedOnce();
        // The prefab's objects are assets: never active.
        for (const char* prefab : {"PrefabRoot", "PrefabChild"})
        {
            if (GameObject* gameObject = FindGameObject(prefab))
            {
                EXPECT_TRUE(gameObject->IsPersistent()) << prefab;
                EXPECT_FALSE(gameObject->IsActive()) << prefab;
            }
        }
        ExpectCorruptionReportedOnce(log);
    }
}

TEST(DamagedData, ALevelWithAFiveThousandDeepChainLoadsRunsAndUnloadsOnA256KilobyteStack)
{
    RunAsMainThreadOnStackOfSize(256 * 1024, [] {
        ASSERT_TRUE(LoadLevelAndRunAFrame(DeepChainLevel()));
        Transform* leaf = TransformOf("Leaf");
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->GetDepth(), kDeepChain - 1);
        EXPECT_EQ(leaf->GetRoot(), TransformOf("Link0"));
        EXPECT_TRUE(leaf->GetGameObject()->IsActive());
        EXPECT_EQ(CountCalls("Leaf.Update"), 1);
        // Off and on again through the whole chain.
        FindGameObject("Link0")->Deactivate(0);
        EXPECT_FALSE(leaf->GetGameObject()->IsActive());
        FindGameObject("Link0")->Activate();
        EXPECT_TRUE(leaf->GetGameObject()->IsActive());
        // The next load destroys the chain.
        ASSERT_TRUE(LoadLevelAndRunAFrame(LastLevel()));
    });
    EXPECT_EQ(FindGameObject("Leaf"), nullptr);
    EXPECT_NE(FindGameObject("Last"), nullptr);
}

TEST(DamagedData, AnAssetGameObjectWithARepairedTransformStaysAsLongAsItsTransformThroughAnUnload)
{
    LogRecorder log;
    const bool first = FirstLoadOfLevel(PrefabRepairLevel());
    ASSERT_TRUE(LoadLevelAndRunAFrame(PrefabRepairLevel()));
    // Loaded again, the prefab is still in memory with the transform it was given.
    ExpectLoggedOnce(log, "Transform component could not be found on game object. Adding one!", first);
    GameObject* prefab = FindGameObject("RepairedPrefab");
    ASSERT_NE(prefab, nullptr);
    ASSERT_NE(TransformOf("RepairedPrefab"), nullptr);
    EXPECT_FALSE(TransformOf("RepairedPrefab")->IsPersistent());
    // Nothing refers to the prefab: an unload of unused assets would take the game object, but
    // its transform made at run time stays, and may not be left with a game object gone.
    UnloadUnusedAssets();
    ASSERT_EQ(FindGameObject("RepairedPrefab"), prefab);
    EXPECT_EQ(TransformOf("RepairedPrefab")->GetGameObject(), prefab);
    // The next load and the engine's clean-up destroy them together.
    ASSERT_TRUE(LoadLevelAndRunAFrame(LastLevel()));
}
