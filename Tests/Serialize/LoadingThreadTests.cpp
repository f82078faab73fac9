#include "Runtime/Serialize/LoadProgress.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Serialize/PersistentManagerFixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
struct LevelLoad
{
    PersistentManager* manager;
    LoadProgress progress;
    float shown = 0;
    std::atomic<bool> read{false};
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
