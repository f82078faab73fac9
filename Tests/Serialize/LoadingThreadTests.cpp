#include "Runtime/Serialize/LoadProgress.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Serialize/PersistentManagerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
struct LevelLoad
{
    PersistentManager* manager;
    LoadProgress progress;
    float shown = 0;
    std::atomic<bool> read{false};
    std::string path;
};

// The loading thread's part of a level load: read every object of the file, then wait until the main
// thread has integrated them.
int32_t LoadLevel(void* data)
{
    LevelLoad& load = *static_cast<LevelLoad*>(data);
    load.manager->LoadFileCompletelyThreaded("level2", nullptr, nullptr, -1, true, &load.progress);
    load.read = true;
    load.manager->WaitForThreadedIntegration();
    return 0;
}
// A level (load.path) of which only local ID 1 is selected, read with the assets it reaches in
// other files.
int32_t LoadLevelWithReferences(void* data)
{
    LevelLoad& load = *static_cast<LevelLoad*>(data);
    const SInt32 selected = 1;
    SInt32 instanceID = 0;
    load.manager->LoadFileCompletelyThreaded(load.path, &selected, &instanceID, 1, true, nullptr);
    load.manager->LoadReferencedObjectsThreaded(load.path, &instanceID, 1);
    load.read = true;
    load.manager->WaitForThreadedIntegration();
    return 0;
}

void RunOnLoadingThread(PersistentManager& manager, int32_t (*body)(void*), LevelLoad& load)
{
    load.manager = &manager;
    Thread thread;
    thread.SetName("IlvarPreload");
    thread.Run(body, &load);
    while (thread.IsRunning())
    {
        manager.IntegrateThreadedObjects(0.002f);
        Thread::Sleep(0.001);
    }
    thread.WaitForExit(false);
}
} // namespace

using LoadingThreadTest = PersistentManagerTest;

TEST_F(LoadingThreadTest, ObjectsReadOnTheLoadingThreadAreIntegratedOnTheMainThread)
{
    WriteFile("level2", {{1, 2, 3, 4}, {}, {{1, {0, 4}}}});
    m_Manager->ReserveStartupInstanceIDs();

    LevelLoad load;
    load.manager = m_Manager.get();
    load.progress.progress = &load.shown;
    Thread thread;
    thread.SetName("IlvarPreload");
    thread.Run(&LoadLevel, &load);
    // Before the loading thread allows it, integration does nothing.
    m_Manager->IntegrateThreadedObjects(1.0f);
    while (thread.IsRunning())
    {
        m_Manager->IntegrateThreadedObjects(0.002f);
        Thread::Sleep(0.001);
    }
    thread.WaitForExit(false);

    EXPECT_TRUE(load.read);
    EXPECT_EQ(load.shown, 1.0f);
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
    // The level took the range [10002, 10010] in file order.
    for (SInt32 localID = 1; localID <= 4; ++localID)
    {
        SerializedTestAsset* asset = dynamic_cast<SerializedTestAsset*>(Object::IDToPointer(10002 + 2 * localID));
        ASSERT_NE(asset, nullptr) << localID;
        EXPECT_EQ(asset->m_Name, "level2:" + std::to_string(localID));
        EXPECT_EQ(asset->preparedOnMainThread, 0);
        EXPECT_EQ(asset->completeLoadModes, std::vector<int>{3});
    }
    EXPECT_EQ(static_cast<SerializedTestAsset*>(Object::IDToPointer(10004))->m_Reference.GetInstanceID(), 10010);
    EXPECT_EQ(SerializedTestAsset::Completions(), (std::vector<std::pair<SInt32, int>>{{10004, 3}, {10006, 3}, {10008, 3}, {10010, 3}}));
}

// level3:1 refers to shared 7, which refers to shared 8 of its own file, which refers back to
// level3:2, which is not selected; shared 9 is referred to by nothing. The shared assets the level
// reaches are read on the loading thread and integrated with it; the rest stays unread. An asset
// already in memory is taken as it is.
TEST_F(LoadingThreadTest, AssetsALevelReachesInOtherFilesAreReadWithItOnTheLoadingThread)
{
    WriteFile("level3", {{1, 2}, {"sharedassets0.assets"}, {{1, {1, 7}}, {2, {0, 1}}}});
    WriteFile("sharedassets0.assets", {{7, 8, 9}, {"level3"}, {{7, {0, 8}}, {8, {1, 2}}}});
    m_Manager->ReserveStartupInstanceIDs();

    LevelLoad load;
    load.path = "level3";
    RunOnLoadingThread(*m_Manager, &LoadLevelWithReferences, load);
    ASSERT_TRUE(load.read);
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
    SerializedTestAsset* first = dynamic_cast<SerializedTestAsset*>(Object::IDToPointer(m_Manager->GetInstanceID("sharedassets0.assets", 7)));
    SerializedTestAsset* second = dynamic_cast<SerializedTestAsset*>(Object::IDToPointer(m_Manager->GetInstanceID("sharedassets0.assets", 8)));
    for (SerializedTestAsset* asset : {first, second})
    {
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->preparedOnMainThread, 0) << asset->m_Name;
        EXPECT_EQ(asset->completeLoadModes, std::vector<int>{3}) << asset->m_Name;
    }
    EXPECT_EQ(Object::IDToPointer(m_Manager->GetInstanceID("sharedassets0.assets", 9)), nullptr);
    EXPECT_EQ(Object::IDToPointer(m_Manager->GetInstanceID("level3", 2)), nullptr);

    // Another level reaching shared 7 while it is in memory takes it as it is.
    WriteFile("level4", {{1}, {"sharedassets0.assets"}, {{1, {1, 7}}}});
    LevelLoad other;
    other.path = "level4";
    RunOnLoadingThread(*m_Manager, &LoadLevelWithReferences, other);
    ASSERT_TRUE(other.read);
    EXPECT_EQ(first->completeLoadModes, std::vector<int>{3});
    SerializedTestAsset* level = Load("level4", 1);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->m_Reference.GetInstanceID(), first->GetInstanceID());
}
