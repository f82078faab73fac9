// Skinning jobs of the device base on the real job scheduler (three workers), writing into
// recording buffers. Run under the thread sanitizer as well.
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/RecordingVBO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Holds the jobs that point their influences at it until it is opened.
class Gate
{
public:
    void Pass()
    {
        started.fetch_add(1);
        std::unique_lock<std::mutex> guard(lock);
        opened.wait(guard, [this] { return open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        opened.notify_all();
    }
    // Waits (a bounded time) until that many jobs wait at the gate.
    bool WaitForStarted(int count)
    {
        for (int i = 0; i < 5000 && started.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return started.load() >= count;
    }

private:
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> started{0};
};

// What the test job and clean-up saw.
struct JobLog
{
    std::mutex lock;
    std::vector<std::thread::id> jobThreads;
    std::vector<float> cleanedUp; // markers, in clean-up order
    int cleanupsOffMainThread = 0;
};
JobLog* gLog = nullptr;
std::thread::id gMainThread;

// The test job: its marker (the first float of its source) into the first float of every
// destination vertex, read from the entry after any gate was passed.
void MarkVertices(SkinMeshInfo& info)
{
    if (info.influences != nullptr)
        static_cast<Gate*>(const_cast<void*>(info.influences))->Pass();
    float marker = 0.0f;
    memcpy(&marker, info.inVertices, sizeof(marker));
    for (int v = 0; v < info.vertexCount; ++v)
        memcpy(static_cast<UInt8*>(info.outVertices) + v * info.outStride, &marker, sizeof(marker));
    std::lock_guard<std::mutex> guard(gLog->lock);
    gLog->jobThreads.push_back(std::this_thread::get_id());
}

void RecordCleanup(SkinMeshInfo& info)
{
    float marker = 0.0f;
    memcpy(&marker, info.inVertices, sizeof(marker));
    std::lock_guard<std::mutex> guard(gLog->lock);
    gLog->cleanedUp.push_back(marker);
    if (std::this_thread::get_id() != gMainThread)
        gLog->cleanupsOffMainThread++;
}

class SkinningJobsTest : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        if (IsSkipped())
            return;
        CreateJobScheduler(4);
        ASSERT_EQ(GetJobScheduler().GetThreadCount(), 3);
        gLog = &log;
        gMainThread = std::this_thread::get_id();
        SetSkinJobFunctions(MarkVertices, RecordCleanup);
    }
    void TearDown() override
    {
        SetSkinJobFunctions(nullptr, nullptr);
        DestroyJobScheduler();
        gLog = nullptr;
        GLES20DeviceTest::TearDown();
    }

    // A job marking vertexCount vertices of 16 bytes with `marker`.
    SkinMeshInfo Job(const float& marker, int vertexCount, void* output = nullptr, Gate* gate = nullptr)
    {
        SkinMeshInfo info;
        info.inVertices = &marker;
        info.outVertices = output;
        info.inStride = 16;
        info.outStride = 16;
        info.vertexCount = vertexCount;
        info.influences = gate;
        return info;
    }

    static float FirstFloat(const UInt8* vertex)
    {
        float value = 0.0f;
        memcpy(&value, vertex, sizeof(value));
        return value;
    }

    static size_t IndexOf(const std::vector<RecordedVBOCall>& calls, const std::string& name)
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == name)
                return i;
        return calls.size();
    }

    JobLog log;
};
} // namespace

TEST_F(SkinningJobsTest, JobsWithoutABufferAreQueuedAndUnmappableBuffersAnswerFalseAfterTheirCleanup)
{
    GfxDevice& device = GetGfxDevice();
    const float ownMarker = 7.0f, refusedMarker = 9.0f;
    std::vector<UInt8> own(4 * 16, 0);
    RecordingVBO staticBuffer;
    staticBuffer.MakeStream(4, 16, kStreamModeNoAccess);

    device.BeginSkinning(2);
    EXPECT_TRUE(device.SkinMesh(Job(ownMarker, 4, own.data()), nullptr));
    EXPECT_FALSE(device.SkinMesh(Job(refusedMarker, 4), &staticBuffer));
    {
        std::lock_guard<std::mutex> guard(log.lock);
        EXPECT_EQ(log.cleanedUp, std::vector<float>{refusedMarker}) << "cleaned up before the answer";
    }
    device.EndSkinning();

    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(FirstFloat(&own[v * 16]), ownMarker);
    EXPECT_EQ(log.jobThreads.size(), 1u) << "the refused job never runs";
    EXPECT_EQ(log.cleanedUp, (std::vector<float>{refusedMarker, ownMarker}));
    EXPECT_EQ(staticBuffer.Count("UnmapVertexStream"), 0);
    EXPECT_EQ(log.cleanupsOffMainThread, 0);
}

TEST_F(SkinningJobsTest, BuffersStayMappedUntilEndSkinningHasWaitedForTheWorkers)
{
    GfxDevice& device = GetGfxDevice();
    const float markers[3] = {1.0f, 2.0f, 3.0f};
    RecordingVBO buffers[3];
    Gate gate;
    device.BeginSkinning(3);
    for (int i = 0; i < 3; ++i)
    {
        buffers[i].MakeStream(5, 16, kStreamModeDynamic);
        EXPECT_TRUE(device.SkinMesh(Job(markers[i], 5, nullptr, &gate), &buffers[i]));
    }
    // Every job waits at the gate on a worker; nothing may be unmapped meanwhile.
    ASSERT_TRUE(gate.WaitForStarted(3));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        for (RecordingVBO& buffer : buffers)
            buffer.Note("gate opened");
        gate.Open();
    });
    device.EndSkinning();
    opener.join();

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<RecordedVBOCall> calls = buffers[i].Calls();
        ASSERT_EQ(buffers[i].Count("UnmapVertexStream"), 1);
        EXPECT_LT(IndexOf(calls, "MapVertexStream"), IndexOf(calls, "gate opened"));
        EXPECT_LT(IndexOf(calls, "gate opened"), IndexOf(calls, "UnmapVertexStream"));
        EXPECT_FALSE(buffers[i].IsVertexStreamMapped(0));
        // The job wrote through the mapped pointer: the buffer's own vertex memory.
        for (int v = 0; v < 5; ++v)
            EXPECT_EQ(FirstFloat(buffers[i].Data() + v * 16), markers[i]);
    }
    EXPECT_EQ(log.cleanedUp, (std::vector<float>{1.0f, 2.0f, 3.0f})) << "clean-up in submission order";
    for (std::thread::id thread : log.jobThreads)
        EXPECT_NE(thread, gMainThread);
}

TEST_F(SkinningJobsTest, AnEmptyFrameFreesItsGroupAndLeavesTheListEmpty)
{
    GfxDevice& device = GetGfxDevice();
    device.BeginSkinning(0);
    device.EndSkinning();
    EXPECT_TRUE(log.cleanedUp.empty());
    // The frame's group was waited for and freed: all four groups can be had again.
    JobScheduler& scheduler = GetJobScheduler();
    JobScheduler::JobGroupID groups[4];
    for (JobScheduler::JobGroupID& group : groups)
        EXPECT_GE(group = scheduler.BeginGroup(0), 0);
    for (JobScheduler::JobGroupID group : groups)
        scheduler.WaitForGroup(group);
    // The next frame's clean-up sees only its own job.
    const float marker = 4.0f;
    std::vector<UInt8> own(16, 0);
    device.BeginSkinning(1);
    device.SkinMesh(Job(marker, 1, own.data()), nullptr);
    device.EndSkinning();
    EXPECT_EQ(log.cleanedUp, std::vector<float>{marker});
}

TEST_F(SkinningJobsTest, WithEveryGroupTakenTheFramesJobsRunOnTheCallingThread)
{
    GfxDevice& device = GetGfxDevice();
    JobScheduler& scheduler = GetJobScheduler();
    JobScheduler::JobGroupID groups[4];
    for (JobScheduler::JobGroupID& group : groups)
        ASSERT_GE(group = scheduler.BeginGroup(1), 0);

    const float markers[2] = {5.0f, 6.0f};
    RecordingVBO buffers[2];
    device.BeginSkinning(2);
    EXPECT_NE(console->Text().find("JobScheduler: too many job groups"), std::string::npos);
    for (int i = 0; i < 2; ++i)
    {
        buffers[i].MakeStream(3, 16, kStreamModeDynamic);
        EXPECT_TRUE(device.SkinMesh(Job(markers[i], 3), &buffers[i]));
        EXPECT_EQ(FirstFloat(buffers[i].Data() + 32), markers[i]) << "ran inside SkinMesh";
    }
    device.EndSkinning();
    for (JobScheduler::JobGroupID group : groups)
        scheduler.WaitForGroup(group);

    ASSERT_EQ(log.jobThreads.size(), 2u);
    for (std::thread::id thread : log.jobThreads)
        EXPECT_EQ(thread, gMainThread);
    for (RecordingVBO& buffer : buffers)
        EXPECT_EQ(buffer.Count("UnmapVertexStream"), 1);
    EXPECT_EQ(console->Text().find("Invalid job group ID"), std::string::npos);
}

TEST_F(SkinningJobsTest, JobsBeyondTheExpectedCountRunAtOnceWithoutMovingRunningEntries)
{
    GfxDevice& device = GetGfxDevice();
    Gate gate;
    const float first = 10.0f;
    RecordingVBO held;
    held.MakeStream(4, 16, kStreamModeDynamic);
    device.BeginSkinning(1);
    EXPECT_TRUE(device.SkinMesh(Job(first, 4, nullptr, &gate), &held));
    ASSERT_TRUE(gate.WaitForStarted(1));

    // Far more than a block of entries while the first job waits on its worker; it reads its entry
    // only once the gate opens.
    const int extra = 150;
    std::vector<float> markers(extra);
    std::vector<RecordingVBO> buffers(extra);
    for (int i = 0; i < extra; ++i)
    {
        markers[i] = 100.0f + i;
        buffers[i].MakeStream(2, 16, kStreamModeDynamic);
        EXPECT_TRUE(device.SkinMesh(Job(markers[i], 2), &buffers[i]));
        EXPECT_EQ(FirstFloat(buffers[i].Data() + 16), markers[i]) << "ran at once";
    }
    gate.Open();
    device.EndSkinning();

    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(FirstFloat(held.Data() + v * 16), first);
    EXPECT_EQ(held.Count("UnmapVertexStream"), 1);
    for (RecordingVBO& buffer : buffers)
        EXPECT_EQ(buffer.Count("UnmapVertexStream"), 1);
    ASSERT_EQ(log.cleanedUp.size(), static_cast<size_t>(extra + 1));
    EXPECT_EQ(log.cleanedUp.front(), first);
    EXPECT_EQ(log.cleanedUp.back(), markers.back());
    // Jobs log when they finish: the held job last, on its worker.
    EXPECT_EQ(log.jobThreads.front(), gMainThread);
    EXPECT_NE(log.jobThreads.back(), gMainThread);
    EXPECT_EQ(console->Text().find("too many jobs"), std::string::npos);
}
