/*
 * Exercises the path from a file name and local ID to a live object: the remapper gives instance
 * IDs to places, and the persistent manager opens serialized files, reads objects and resolves the
 * references between them. The manager tests write small files, load from them, and compare
 * objects, logged lines and open files. Threaded reads take two steps: objects first wait in a
 * list, and integration then enters them in the instance-ID table. Code that must run in the
 * middle of a read goes through SerializedTestAsset::ReadHook, a shared slot that each test using
 * it clears again.
 */
#include "Runtime/Serialize/LoadProgress.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/Serialize/PersistentManagerFixture.h"

#include <gtest/gtest.h>

#include <functional>

// IDs are handed out on first request and rise in steps of two: place (0, 1) gets 2, place (0, 2)
// gets 4, and asking for (0, 1) again returns 2 without using up a new ID.
TEST(Remapper, PlacesTakeEvenIDsFromTwoAndStartupReservationRaisesTheNext)
{
    Remapper remapper;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 1), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 2), 4);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(0, 1), 2);
    // File index -1 names no file, so the answer is the null ID 0 and no ID is used up: the
    // fifteen places below take 6 up to 4 + 15 * 2 = 34.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(-1, 1), 0);
    for (SInt32 localID = 3; localID <= 17; ++localID)
        remapper.GetOrCreateInstanceID(1, localID);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 34);
    remapper.ReserveInstanceIDsUpTo(10000);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(2, 1), 10002);

    Remapper later;
    later.ReserveInstanceIDsUpTo(12000);
    // A lower reservation leaves the mark where it is. If it went down, IDs already in use could
    // be handed out a second time.
    later.ReserveInstanceIDsUpTo(10000);
    EXPECT_EQ(later.GetHighestInstanceID(), 12000);

    SerializedObjectIdentifier place;
    ASSERT_TRUE(remapper.InstanceIDToPlace(4, place));
    EXPECT_EQ(place.serializedFileIndex, 0);
    EXPECT_EQ(place.localIdentifierInFile, 2);
    // Removing file 0 forgets ID 4, and the failed lookup resets the identifier's file index to
    // -1, so no stale place is left in it. ID 10002 belongs to file 2 and still resolves.
    remapper.RemoveFile(0);
    EXPECT_FALSE(remapper.InstanceIDToPlace(4, place));
    EXPECT_EQ(place.serializedFileIndex, -1);
    EXPECT_TRUE(remapper.InstanceIDToPlace(10002, place));
}

// Inside the range an ID follows from its local ID: range start + 2 * local ID. With start 10002
// and five local IDs the range ends at 10012, local ID 1 is 10004 and local ID 5 is 10012.
TEST(Remapper, APreallocatedRangeCoversOnlyTheRequestedLocalIDs)
{
    Remapper remapper;
    remapper.ReserveInstanceIDsUpTo(10000);
    ASSERT_TRUE(remapper.SetPreallocatedRange(3, 5));
    EXPECT_EQ(remapper.GetPreallocatedRangeStart(), 10002);
    EXPECT_EQ(remapper.GetPreallocatedRangeEnd(), 10012);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 1), 10004);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 5), 10012);
    SerializedObjectIdentifier place;
    // The formula also runs backwards: (10008 - 10002) / 2 = 3, though local ID 3 was never asked
    // for. 10007 is odd and matches no place, and 10002 would be local ID 0, which the range does
    // not cover.
    ASSERT_TRUE(remapper.InstanceIDToPlace(10008, place));
    EXPECT_EQ(place.localIdentifierInFile, 3);
    EXPECT_FALSE(remapper.InstanceIDToPlace(10007, place));
    EXPECT_FALSE(remapper.InstanceIDToPlace(10002, place));
    // Outside the range the formula is refused: such places take ordinary IDs past the range.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 6), 10014);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 0), 10016);
    // A second range is refused while the first is set. Clearing the first also takes away the IDs
    // computed from it, so 10004 no longer resolves.
    EXPECT_FALSE(remapper.SetPreallocatedRange(4, 1));
    remapper.ClearPreallocatedRange();
    EXPECT_FALSE(remapper.InstanceIDToPlace(10004, place));

    // A range that would leave the positive IDs is refused.
    EXPECT_FALSE(remapper.SetPreallocatedRange(4, 0x7FFFFFFF));
    // Twice 0x7FFFFFFF does not fit in a signed 32-bit ID. The refused call leaves no range
    // behind, which the file index -1 reports.
    EXPECT_EQ(remapper.GetPreallocatedFile(), -1);
}

// The flag of InsertPathName says whether an unknown path may be added. With false it is a lookup:
// "level1" finds the index of "Level1", while "level2" gives -1.
TEST_F(PersistentManagerTest, PathsIgnoreLetterCaseAndKeepTheirFirstSpelling)
{
    const int index = m_Manager->InsertPathName("Level1", true);
    EXPECT_EQ(m_Manager->InsertPathName("LEVEL1", true), index);
    EXPECT_EQ(m_Manager->InsertPathName(std::string("level1"), false), index);
    EXPECT_EQ(m_Manager->GetPathName(index), "Level1");
    EXPECT_EQ(m_Manager->InsertPathName("level2", false), -1);
    EXPECT_EQ(m_Manager->GetInstanceID("LEVEL1", 3), m_Manager->GetInstanceID("level1", 3));
}

// WriteFile takes the local IDs, the external paths, and the references as {file index, local ID},
// where index 0 is the file itself. Here objects 1 and 2 point at each other. An object's contents
// follow from its file name and local ID: object 1 is "level0:1" with value 10 and sample 1.0.
TEST_F(PersistentManagerTest, ObjectsRoundTripThroughAFileWithTheirReferences)
{
    WriteFile("level0", {{1, 2}, {}, {{1, {0, 2}}, {2, {0, 1}}}});
    SerializedTestAsset* first = Load("level0", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetInstanceID(), 2);
    EXPECT_EQ(first->m_Name, "level0:1");
    EXPECT_EQ(first->m_Value, 10);
    EXPECT_EQ(first->m_Samples, std::vector<float>{1.0f});
    EXPECT_TRUE(first->IsPersistent());
    // Mode 1 is recorded when a main-thread load completes the object; objects read through the
    // threaded calls record 3.
    EXPECT_EQ(first->completeLoadModes, std::vector<int>{1});
    EXPECT_TRUE(m_Manager->IsFileLoaded("level0"));

    // The reference resolves to the second object's place, which reads it on first use.
    SerializedTestAsset* second = dynamic_cast<SerializedTestAsset*>(first->m_Reference.Deref());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_Name, "level0:2");
    EXPECT_EQ(second->m_Reference.GetInstanceID(), first->GetInstanceID());
    EXPECT_EQ(m_Manager->GetClassIDInFile("level0", 2), ClassID(SerializedTestAsset));
    EXPECT_EQ(m_Manager->GetClassIDInFile("level0", 3), -1);

    // Missing files and places give nothing.
    EXPECT_EQ(Load("missing", 1), nullptr);
    EXPECT_EQ(m_Manager->LoadObject(9999), nullptr);
}

// Externals count from 1, so {2, 7} is local ID 7 in the second listed path, sharedassets0.assets.
// Reading the reference gives that place an ID without touching the file, which is first wanted
// when the reference is followed. No such file was written, so Deref gives null.
TEST_F(PersistentManagerTest, ReferencesToOtherFilesCreatePlacesThereWithoutOpeningThem)
{
    WriteFile("level1", {{1}, {"other.assets", "sharedassets0.assets"}, {{1, {2, 7}}}});
    SerializedTestAsset* asset = Load("level1", 1);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Reference.GetInstanceID(), m_Manager->GetInstanceID("sharedassets0.assets", 7));
    EXPECT_NE(asset->m_Reference.GetInstanceID(), 0);
    EXPECT_FALSE(m_Manager->IsFileLoaded("sharedassets0.assets"));
    EXPECT_EQ(asset->m_Reference.Deref(), nullptr);

    EXPECT_EQ(m_Manager->ResolveFileReference(0, 0), 0);
    EXPECT_EQ(m_Manager->ResolveFileReference(5, 0), 0);
}

// MakeFileReference gives an index that has meaning only in the file being read, so it is called
// from a hook inside that read. "other.assets" is already external 1, while "sharedassets1.assets"
// is not listed yet and is appended as external 2.
TEST_F(PersistentManagerTest, ReferencesWrittenDuringAReadAreRelativeToTheFileBeingRead)
{
    WriteFile("level1", {{1, 2}, {"other.assets"}, {}});
    const SInt32 sameFile = m_Manager->GetInstanceID("level1", 2);
    const SInt32 otherFile = m_Manager->GetInstanceID("other.assets", 4);
    const SInt32 newFile = m_Manager->GetInstanceID("sharedassets1.assets", 6);
    std::vector<LocalSerializedObjectIdentifier> made;
    SerializedTestAsset::ReadHook() = [&](SerializedTestAsset&) {
        for (SInt32 id : {sameFile, otherFile, newFile, newFile, SInt32(-40)})
            made.push_back(m_Manager->MakeFileReference(id));
    };
    ASSERT_NE(Load("level1", 1), nullptr);
    // The hook captures this function's locals by reference, so it must be cleared before they go
    // out of scope; a later read would otherwise use dangling references.
    SerializedTestAsset::ReadHook() = nullptr;
    ASSERT_EQ(made.size(), 5u);
    // The second request for newFile gets index 2 again and adds no second external. -40 belongs
    // to no place and becomes the null reference {0, 0}.
    const std::pair<SInt32, SInt32> expected[] = {{0, 2}, {1, 4}, {2, 6}, {2, 6}, {0, 0}};
    for (size_t i = 0; i < made.size(); ++i)
    {
        EXPECT_EQ(made[i].localSerializedFileIndex, expected[i].first) << i;
        EXPECT_EQ(made[i].localIdentifierInFile, expected[i].second) << i;
    }
    m_Manager->Lock();
    SerializedFile* file = m_Manager->GetSerializedFile("level1");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetExternals().back().pathName, "sharedassets1.assets");
    m_Manager->Unlock();
}

TEST_F(PersistentManagerTest, UnloadingUnusedFilesKeepsMemoryFilesAndPlaces)
{
    WriteFile("level0", {{1}, {}, {}});
    std::vector<UInt8> memory = WriteBytes("memory", {{1}, {}, {}});
    UInt8* blocks[] = {memory.data()};
    ASSERT_TRUE(m_Manager->LoadFileFromMemory("memoryfile", blocks, 0, memory.size()));
    EXPECT_TRUE(m_Manager->IsLoadedFromMemoryOrCache("memoryfile"));
    SerializedTestAsset* asset = Load("level0", 1);
    ASSERT_NE(asset, nullptr);
    const SInt32 id = asset->GetInstanceID();
    SerializedTestAsset* fromMemory = Load("memoryfile", 1);
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(fromMemory->m_Name, "memory:1");

    ConsoleCapture console;
    m_Manager->UnloadUnusedFiles();
    // Two files are open. level0 can be opened again from its path and is closed, while the memory
    // file stays: 1 unloaded, 1 still loaded. Only the explicit UnloadFile below closes the memory
    // file.
    EXPECT_EQ(console.Text(), "Unloading 1 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)\n");
    EXPECT_FALSE(m_Manager->IsFileLoaded("level0"));
    EXPECT_TRUE(m_Manager->IsFileLoaded("memoryfile"));

    // The place stays: an unloaded object is read again, reopening its file.
    UnloadObject(asset);
    SerializedTestAsset* again = dynamic_cast<SerializedTestAsset*>(InstanceIDToObject(id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_Name, "level0:1");
    EXPECT_TRUE(m_Manager->IsFileLoaded("level0"));

    m_Manager->UnloadFile("memoryfile");
    EXPECT_FALSE(m_Manager->IsFileLoaded("memoryfile"));
    EXPECT_FALSE(m_Manager->IsLoadedFromMemoryOrCache("memoryfile"));
}

// Both files are handed to the manager explicitly, one by its offset in an archive and one as an
// external stream, and the sweep closes neither: 0 unloaded, 2 still loaded. The 16 filler bytes
// make a load that ignored the offset fail on the header.
TEST_F(PersistentManagerTest, StreamsInsideLargerFilesStayLoaded)
{
    // A serialized file 16 bytes into an archive.
    std::vector<UInt8> archive(16, 0xAB);
    const std::vector<UInt8> bytes = WriteBytes("cab", {{1}, {}, {}});
    archive.insert(archive.end(), bytes.begin(), bytes.end());
    const std::string archivePath = AppendPathName(m_Folder, "archive.bin");
    ASSERT_TRUE(WriteBytesToFile(archive.data(), archive.size(), archivePath));
    ASSERT_TRUE(m_Manager->LoadFileAt("archive:/CAB-1", archivePath, TransferFlagReadFromFile, 16));
    EXPECT_TRUE(m_Manager->LoadFileAt("archive:/CAB-1", archivePath, TransferFlagReadFromFile, 16));
    SerializedTestAsset* asset = Load("archive:/CAB-1", 1);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Name, "cab:1");

    WriteFile("stream.assets", {{1}, {}, {}});
    const std::string streamPath = AppendPathName(m_Folder, "stream.assets");
    LogRecorder log;
    ASSERT_TRUE(m_Manager->LoadExternalStream("Stream.assets", streamPath));
    EXPECT_TRUE(log.Messages().empty());
    // The two spellings differ only in case, so this is the same path a second time. It logs a
    // line but still returns true; a file that is not there returns false.
    ASSERT_TRUE(m_Manager->LoadExternalStream("stream.assets", streamPath));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Tryng to load a stream which is already loaded."});
    EXPECT_FALSE(m_Manager->LoadExternalStream("gone.assets", AppendPathName(m_Folder, "gone.assets")));

    ConsoleCapture console;
    m_Manager->UnloadUnusedFiles();
    EXPECT_EQ(console.Text(), "Unloading 0 Unused Serialized files (Serialized files now loaded: 2 / Dirty serialized files: 0)\n");
    EXPECT_TRUE(m_Manager->IsLoadedFromMemoryOrCache("archive:/CAB-1"));
}

// An ordinary file holding objects would be refused for this engine version. Opened through the
// built-in resources path it loads without a message, and its object gets hide flags 0xF.
TEST_F(PersistentManagerTest, BuiltinResourcesAreOpenedUncheckedAndHidden)
{
    WriteFile("builtin", {{1}, {}, {}}, "0.0.1a1");
    m_Manager->SetPathRemap(kBuiltinResourcesPath, AppendPathName(m_Folder, "builtin"));
    // The first remapping stays in force: this second one is ignored, and the lookup below, in
    // other letter case, still leads to "builtin".
    m_Manager->SetPathRemap(kBuiltinResourcesPath, AppendPathName(m_Folder, "elsewhere"));
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("Library/Ilvar Default Resources"), AppendPathName(m_Folder, "builtin"));
    LogRecorder log;
    SerializedTestAsset* asset = Load("Library/ilvar default resources", 1);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetHideFlags(), 0xF);
    EXPECT_TRUE(log.Messages().empty());

    m_Manager->SetPathRemap(kBuiltinResourcesPath, "");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath(kBuiltinResourcesPath), AppendPathName(m_Folder, kBuiltinResourcesPath));
}

// Rereading overwrites the live object in place: the 99 set by hand becomes the file's 10 again,
// and the object is completed a second time, hence two entries of mode 1.
TEST_F(PersistentManagerTest, RereadingRestoresAnObjectFromItsFile)
{
    WriteFile("level0", {{1}, {}, {}});
    SerializedTestAsset* asset = Load("level0", 1);
    ASSERT_NE(asset, nullptr);
    asset->m_Value = 99;
    EXPECT_TRUE(m_Manager->RereadObject(*asset));
    EXPECT_EQ(asset->m_Value, 10);
    EXPECT_EQ(asset->completeLoadModes, (std::vector<int>{1, 1}));

    SerializedTestAsset* runtime = NewTestAsset("runtime", 1);
    LogRecorder log;
    EXPECT_FALSE(m_Manager->RereadObject(*runtime));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Trying to reload asset from disk that is not stored on disk"});
    DestroySingleObject(runtime);

    // This object has a place, but in a file that does not exist. It passes the check that stopped
    // the runtime object and fails later, with a different message.
    const SInt32 missing = m_Manager->GetInstanceID("missing", 1);
    SerializedTestAsset* placed = static_cast<SerializedTestAsset*>(Object::CreateByClassID(ClassID(SerializedTestAsset), missing));
    log.Clear();
    EXPECT_FALSE(m_Manager->RereadObject(*placed));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Trying to reload asset but can't find object on disk"});
}

// Destroying a loaded object also marks its entry in the opened file, so it cannot come back: its
// class ID becomes -1, its instance ID loses its place, and following the old ID reads nothing.
TEST_F(PersistentManagerTest, DestroyingAPersistentObjectMarksItDestroyedInItsFile)
{
    WriteFile("level0", {{1, 2}, {}, {}});
    SerializedTestAsset* asset = Load("level0", 1);
    ASSERT_NE(asset, nullptr);
    const SInt32 id = asset->GetInstanceID();
    EXPECT_TRUE(m_Manager->IsObjectAvailable(m_Manager->GetInstanceID("level0", 2)));
    EXPECT_FALSE(m_Manager->IsObjectAvailable(m_Manager->GetInstanceID("level0", 5)));
    EXPECT_FALSE(m_Manager->IsObjectAvailable(m_Manager->GetInstanceID("missing", 1)));

    DestroySingleObject(asset);
    EXPECT_EQ(m_Manager->GetClassIDInFile("level0", 1), -1);
    SerializedObjectIdentifier place;
    EXPECT_FALSE(m_Manager->InstanceIDToPlace(id, place));
    EXPECT_EQ(InstanceIDToObject(id), nullptr);

    EXPECT_TRUE(m_Manager->ForgetFileInstanceIDs("level0"));
    EXPECT_FALSE(m_Manager->ForgetFileInstanceIDs("unknown"));
}

// IDs are given in request order, so first < second < third, while the batch reads third, first,
// second. The recorded completions show that integration goes by ID and not by read order.
TEST_F(PersistentManagerTest, ThreadReadObjectsAreIntegratedInInstanceIDOrder)
{
    WriteFile("level0", {{1, 2, 3}, {}, {}});
    const SInt32 first = m_Manager->GetInstanceID("level0", 1);
    const SInt32 second = m_Manager->GetInstanceID("level0", 2);
    const SInt32 third = m_Manager->GetInstanceID("level0", 3);
    // Read in an order that is not the instance-ID order.
    const SInt32 ids[] = {third, first, second};
    m_Manager->LoadObjectsThreaded(ids, 3, nullptr);
    EXPECT_TRUE(m_Manager->HasObjectsToIntegrate());
    EXPECT_TRUE(m_Manager->IsBeingThreadLoaded(ids[0]));
    EXPECT_TRUE(m_Manager->IsObjectAvailable(ids[0]));
    // Read, but not in the instance-ID table until integrated.
    EXPECT_NE(m_Manager->FindThreadLoadedObject(ids[0]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);

    // An object asked for on the main thread is taken from the list.
    SerializedTestAsset* taken = dynamic_cast<SerializedTestAsset*>(InstanceIDToObject(ids[2]));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->completeLoadModes, std::vector<int>{3});

    // Drops the completion of the object just taken, so the record holds just what integration
    // adds.
    SerializedTestAsset::Completions().clear();
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
    EXPECT_EQ(SerializedTestAsset::Completions(), (std::vector<std::pair<SInt32, int>>{{first, 3}, {third, 3}}));
    EXPECT_NE(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_TRUE(Object::IDToPointer(ids[0])->IsPersistent());

    // Alive objects are not read again.
    m_Manager->LoadObjectsThreaded(ids, 3, nullptr);
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
}

TEST_F(PersistentManagerTest, AskingForAnObjectWhileItIsBeingReadIsRefused)
{
    WriteFile("level0", {{1}, {}, {}});
    const SInt32 id = m_Manager->GetInstanceID("level0", 1);
    // The start value is neither null nor a real object, so the null found afterwards must have
    // come from LoadObject inside the hook. It is compared and never dereferenced.
    Object* during = reinterpret_cast<Object*>(1);
    SerializedTestAsset::ReadHook() = [&](SerializedTestAsset& asset) { during = m_Manager->LoadObject(asset.GetInstanceID()); };
    LogRecorder log;
    m_Manager->LoadObjectsThreaded(&id, 1, nullptr);
    SerializedTestAsset::ReadHook() = nullptr;
    EXPECT_EQ(during, nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Internal thread activation error. Activating object that has not been fully thread loaded."});
    m_Manager->IntegrateAllThreadedObjects();
    ASSERT_NE(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(static_cast<SerializedTestAsset*>(Object::IDToPointer(id))->m_Name, "level0:1");
}

// In the middle of the second object's read the first, read and completed before it, is integrated
// as the main thread would, and the third is read within the read (by a reader of its own: the
// file's reader is busy). The batch reads neither again, and the interrupted read ends as written.
TEST_F(PersistentManagerTest, AWholeFileReadReadsEachObjectOnceWhateverHappensMeanwhile)
{
    WriteFile("level0", {{1, 2, 3}, {}, {}});
    const SInt32 first = m_Manager->GetInstanceID("level0", 1);
    const SInt32 second = m_Manager->GetInstanceID("level0", 2);
    const SInt32 third = m_Manager->GetInstanceID("level0", 3);
    Object* integrated = nullptr;
    Object* within = nullptr;
    bool hooked = false;
    SerializedTestAsset::ReadHook() = [&](SerializedTestAsset& asset) {
        // The hook also runs for the third object, read from inside it; the ID test and the flag
        // let it act once only.
        if (asset.GetInstanceID() != second || hooked)
            return;
        hooked = true;
        integrated = m_Manager->LoadObject(first);
        within = m_Manager->LoadObjectOnLoadingThread(third);
    };
    LogRecorder log;
    // Local ID 1 is listed twice: both slots receive the same instance ID, though the object is
    // read once. The call returns false on success and true for a file that does not exist.
    const SInt32 localIDs[] = {1, 2, 1, 3};
    SInt32 ids[4] = {};
    EXPECT_FALSE(m_Manager->LoadFileCompletelyThreaded("level0", localIDs, ids, 4, false, nullptr));
    SerializedTestAsset::ReadHook() = nullptr;
    ASSERT_TRUE(hooked);
    EXPECT_EQ(ids[2], first);
    ASSERT_NE(integrated, nullptr);
    EXPECT_EQ(static_cast<SerializedTestAsset*>(integrated)->m_Name, "level0:1");
    ASSERT_NE(within, nullptr);
    EXPECT_EQ(static_cast<SerializedTestAsset*>(within)->m_Name, "level0:3");
    EXPECT_EQ(static_cast<SerializedTestAsset*>(within)->m_Samples, std::vector<float>{3.0f});
    // The nested read happened in the middle of this object's own read, so its value 20 and sample
    // 2.0 show that it did not disturb where that read stood.
    const SerializedTestAsset* interrupted = dynamic_cast<SerializedTestAsset*>(m_Manager->FindThreadLoadedObject(second));
    ASSERT_NE(interrupted, nullptr);
    EXPECT_EQ(interrupted->m_Value, 20);
    EXPECT_EQ(interrupted->m_Samples, std::vector<float>{2.0f});

    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(Object::IDToPointer(first), integrated);
    EXPECT_EQ(Object::IDToPointer(third), within);
    EXPECT_EQ(static_cast<SerializedTestAsset*>(integrated)->completeLoadModes, std::vector<int>{3});
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
}

// Startup reserves IDs up to 10000, so the range starts at 10002 and local IDs 1, 5 and 3 give
// 10004, 10012 and 10008, stored in request order. The next ordinary ID, 10014, follows the range
// end.
TEST_F(PersistentManagerTest, PreallocatedLevelObjectsTakeIDsByFormula)
{
    WriteFile("level1", {{1, 3, 5}, {}, {}});
    m_Manager->ReserveStartupInstanceIDs();
    EXPECT_EQ(m_Manager->GetHighestInstanceID(), 10000);
    const SInt32 localIDs[] = {1, 5, 3};
    SInt32 ids[3] = {};
    LoadProgress progress;
    float shown = 0;
    progress.progress = &shown;
    progress.total = 3;
    EXPECT_FALSE(m_Manager->LoadFileCompletelyThreaded("level1", localIDs, ids, 3, true, &progress));
    EXPECT_EQ(ids[0], 10004);
    EXPECT_EQ(ids[1], 10012);
    EXPECT_EQ(ids[2], 10008);
    EXPECT_EQ(shown, 1.0f);
    EXPECT_EQ(m_Manager->GetHighestInstanceID(), 10012);
    EXPECT_EQ(m_Manager->GetInstanceID("other", 1), 10014);

    m_Manager->IntegrateAllThreadedObjects();
    Object* level = Object::IDToPointer(10012);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(static_cast<SerializedTestAsset*>(level)->m_Name, "level1:5");
    // Objects read with the preallocation flag do not count as persistent, although they came from
    // a file.
    EXPECT_FALSE(level->IsPersistent());

    EXPECT_TRUE(m_Manager->LoadFileCompletelyThreaded("missing", localIDs, ids, 3, true, nullptr));
}

// A second level read while the first one's objects still wait for integration: both are found
// by their IDs (the first level's range indexes its entries, the second's go to the table), and
// an ID between the objects of a range is none of them.
TEST_F(PersistentManagerTest, TwoLevelsWaitingForIntegrationAreBothFoundByID)
{
    WriteFile("level1", {{1, 2}, {}, {}});
    WriteFile("level2", {{1, 3}, {}, {}});
    SInt32 first[2] = {};
    SInt32 second[2] = {};
    const SInt32 localIDs[] = {1, 2};
    const SInt32 otherLocalIDs[] = {1, 3};
    EXPECT_FALSE(m_Manager->LoadFileCompletelyThreaded("level1", localIDs, first, 2, true, nullptr));
    EXPECT_FALSE(m_Manager->LoadFileCompletelyThreaded("level2", otherLocalIDs, second, 2, true, nullptr));
    for (SInt32 id : {first[0], first[1], second[0], second[1]})
    {
        EXPECT_TRUE(m_Manager->IsBeingThreadLoaded(id)) << id;
        EXPECT_NE(m_Manager->FindThreadLoadedObject(id), nullptr) << id;
    }
    // Object IDs are even, so the first check hits a gap. The second hits the ID of local ID 2 in
    // level2, which the file does not hold: its objects 1 and 3 lie 4 apart.
    EXPECT_FALSE(m_Manager->IsBeingThreadLoaded(first[0] + 1));
    EXPECT_FALSE(m_Manager->IsBeingThreadLoaded(second[0] + 2));

    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(static_cast<SerializedTestAsset*>(Object::IDToPointer(first[1]))->m_Name, "level1:2");
    EXPECT_EQ(static_cast<SerializedTestAsset*>(Object::IDToPointer(second[1]))->m_Name, "level2:3");
    EXPECT_FALSE(m_Manager->IsBeingThreadLoaded(first[1]));
}

TEST_F(PersistentManagerTest, ADamagedObjectIsDroppedOnceEvenWhenItsFileIsOpenedAgain)
{
    std::vector<UInt8> bytes = WriteBytes("level0", {{1, 2}, {}, {}});
    // The first object's name length runs past the file.
    UInt8* block = bytes.data();
    SerializedFile file;
    ASSERT_TRUE(file.InitFromMemory(&block, bytes.size(), 0, 0));
    const size_t start = file.GetObjects().front().byteStart;
    // The length is little-endian, so byte 3 is its top byte: the 8 of "level0:1" becomes
    // 0x7F000008.
    bytes[start + 3] = 0x7F;
    const std::string path = AppendPathName(m_Folder, "level0");
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));

    LogRecorder log;
    EXPECT_EQ(Load("level0", 1), nullptr);
    EXPECT_EQ(log.Count("The object with path ID 1 (SerializedTestAsset) in '" + path + "' is damaged and was not loaded."), 1);
    EXPECT_TRUE(m_Manager->IsDamagedObject("level0", 1));
    ASSERT_NE(Load("level0", 2), nullptr);

    // Closed and opened again, the file does not read the object again: it is reported once.
    const size_t messages = log.Messages().size();
    // The damage mark is kept by the manager for the path, not by the opened file, so it outlives
    // this close.
    m_Manager->UnloadFile("level0");
    EXPECT_EQ(Load("level0", 1), nullptr);
    EXPECT_FALSE(m_Manager->IsObjectAvailable(m_Manager->GetInstanceID("level0", 1)));
    EXPECT_EQ(m_Manager->GetClassIDInFile("level0", 1), -1);
    EXPECT_EQ(log.Messages().size(), messages);

    // New contents loaded under the path start without the mark.
    WriteFile("repaired", {{1}, {}, {}});
    ASSERT_TRUE(m_Manager->LoadExternalStream("level0", AppendPathName(m_Folder, "repaired")));
    EXPECT_FALSE(m_Manager->IsDamagedObject("level0", 1));
    ASSERT_NE(Load("level0", 1), nullptr);
}

namespace
{
// Writes the most significant byte first, as the header stores its words: 99 becomes 0, 0, 0, 99.
// The four bytes must already exist, since the vector is not grown.
void PutBigEndianWord(std::vector<UInt8>& bytes, size_t offset, UInt32 value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = UInt8(value >> (24 - 8 * i));
}
} // namespace

// The failure is remembered for the path: two loads and one file request log a single line between
// them, and the file is tried again once it has changed on disk.
TEST_F(PersistentManagerTest, AFileThatDoesNotOpenIsReportedOnceUntilItChanges)
{
    const std::vector<UInt8> good = WriteBytes("level0", {{1, 2}, {}, {}});
    struct Case
    {
        const char* what;
        std::function<void(std::vector<UInt8>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](std::vector<UInt8>& bytes) { bytes.clear(); }},
        {"cut inside the header", [](std::vector<UInt8>& bytes) { bytes.resize(10); }},
        {"cut after the header", [](std::vector<UInt8>& bytes) { bytes.resize(bytes.size() / 2); }},
        {"an absurd metadata size", [](std::vector<UInt8>& bytes) { PutBigEndianWord(bytes, 0, 0x7FFFFFFFu); }},
        {"an unknown format version", [](std::vector<UInt8>& bytes) { PutBigEndianWord(bytes, 8, 99); }},
        // Damaged metadata is reported by the file itself, as it is read.
        {"an object count beyond the metadata", [](std::vector<UInt8>& bytes) {
             // After the header, the engine version and three words (platform, type trees, long IDs).
             const size_t count = 20 + std::string(kIlvarReleaseString).size() + 1 + 12;
             // Checks that the sum really lands on the object count, 2, before its top byte turns
             // it into 0x7F000002. An ASSERT here leaves only the lambda, which is why the call is
             // wrapped in ASSERT_NO_FATAL_FAILURE.
             ASSERT_EQ(bytes[count], 2);
             bytes[count + 3] = 0x7F;
         }},
    };
    // What the file is mended with: other contents (a file of the same length rewritten within
    // the file system's time step would look unchanged).
    const std::vector<UInt8> mended = WriteBytes("level0", {{1, 2, 3}, {}, {}});
    const std::string path = AppendPathName(m_Folder, "level0");
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Each case gets a new manager, so a failure remembered from the case before cannot
        // swallow this one's message.
        m_Manager.reset(new PathNamePersistentManager(2));
        std::vector<UInt8> bytes = good;
        ASSERT_NO_FATAL_FAILURE(test.damage(bytes));
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));

        LogRecorder log;
        EXPECT_EQ(Load("level0", 1), nullptr);
        EXPECT_EQ(Load("level0", 2), nullptr);
        EXPECT_EQ(m_Manager->GetSerializedFile("level0"), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to read file '" + path + "' because it is corrupted."});

        // Mended on disk, the file opens at the next reference.
        ASSERT_TRUE(WriteBytesToFile(mended.data(), mended.size(), path));
        // Object 3 exists only in the mended contents, so loading it proves that the new file was
        // read.
        ASSERT_NE(Load("level0", 3), nullptr);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
}
