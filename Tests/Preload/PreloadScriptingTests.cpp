// The loading thread with the scripting runtime running: the host's start-up installs the hooks that
// attach the thread before its operations run and detach it when it stops.

#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>
#include <mono/metadata/object.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarScriptingTests.dll", {}), true);

// Calls IlvarTests.Calls.Sum(20, 22) from the loading thread.
class ManagedCallOperation : public PreloadManagerOperation
{
public:
    void Perform() override
    {
        attached = IsScriptingThreadAttached();
        int a = 20;
        int b = 22;
        void* arguments[2] = {&a, &b};
        ScriptingObjectPtr result = CallStaticMethod(GetMonoManager().FindClass("IlvarTests", "Calls"), "Sum", arguments);
        sum = result != nullptr ? *static_cast<int*>(mono_object_unbox(reinterpret_cast<MonoObject*>(result))) : -1;
        SetProgress(1.0f);
        SetDone();
    }
    void IntegrateMainThread() override {}
    bool HasIntegrateMainThread() override { return false; }

    bool attached = false;
    int sum = 0;
};

// How many of four new threads attach at once: four when no other thread holds an entry.
int ThreadsThatAttachAtOnce()
{
    const int kThreads = 4;
    std::atomic<int> attached{0};
    std::atomic<int> arrived{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&] {
            const bool entry = AttachCurrentThreadToScripting(GetScriptingRootDomain()) != nullptr;
            attached += entry ? 1 : 0;
            ++arrived;
            while (!release.load())
                std::this_thread::yield();
            if (entry)
                DetachCurrentThreadFromScripting();
        });
    }
    while (arrived.load() != kThreads)
        std::this_thread::yield();
    release = true;
    for (std::thread& thread : threads)
        thread.join();
    return attached.load();
}
} // namespace

TEST(LoadingThreadScripting, OperationsCallManagedCodeAndTheThreadDetachesWhenItStops)
{
    LogRecorder log;
    // Twice: each new loading thread attaches again.
    for (int run = 0; run < 2; ++run)
    {
        ManagedCallOperation* operation = new ManagedCallOperation();
        GetPreloadManager().AddToQueue(operation);
        GetPreloadManager().FinishAllOperations();
        EXPECT_TRUE(operation->IsDone()) << run;
        EXPECT_TRUE(operation->attached) << run;
        EXPECT_EQ(operation->sum, 42) << run;
        operation->Release();

        // While the idle thread is attached it holds one of the four entries.
        EXPECT_TRUE(GetPreloadManager().IsThreadRunning());
        EXPECT_EQ(ThreadsThatAttachAtOnce(), 3) << run;
        StopPreloadManager();
        EXPECT_EQ(ThreadsThatAttachAtOnce(), 4) << run;
    }
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}
