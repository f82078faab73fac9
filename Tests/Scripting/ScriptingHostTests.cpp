// The scripting runtime host: search paths and the platform-assembly test, the assemblies of the
// scripting manager's list and their reloads, the attached-thread table, raised exceptions and the
// report of managed exceptions.

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/Scripting/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
void HostCalls_ThrowLongEngineException(int length)
{
    const std::string message(size_t(length), 'x');
    ThrowEngineException("%s", message.c_str());
}

void HostCalls_ThrowMissingObject()
{
    ThrowNullReferenceForMissingObject();
}

const InternalCall kTestCalls[] = {
    {"IlvarTests.HostCalls::ThrowLongEngineException", reinterpret_cast<const void*>(&HostCalls_ThrowLongEngineException)},
    {"IlvarTests.HostCalls::ThrowMissingObject", reinterpret_cast<const void*>(&HostCalls_ThrowMissingObject)},
};

const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarScriptingTests.dll", {InternalCallTable(kTestCalls)}, &RegisterScriptingTestClasses), true);

TEST(ScriptingHost, KeepsTheSearchPathsAndTellsPlatformAssembliesByFolder)
{
    const std::vector<std::string>& paths = GetMonoRuntimePaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1], ILVAR_MONO_CLASS_LIBRARY_DIR);
    EXPECT_EQ(paths[2], ILVAR_MANAGED_DIR);

    struct Case
    {
        std::string file;
        bool platform;
    };
    const std::string library = ILVAR_MONO_CLASS_LIBRARY_DIR;
    const Case cases[] = {
        {library + "/System.dll", true},
        {std::string(ILVAR_MANAGED_DIR) + "/IlvarEngine.dll", true},
        {"/c/y.dll", false},
        {library + "/Facades/netstandard.dll", false},
        {"y.dll", false},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        EXPECT_EQ(IsPlatformAssembly(c.file.c_str()), c.platform) << c.file;
        const std::string expected = (c.platform ? "Platform assembly: " : "Non platform assembly: ") + c.file + " (this message is harmless)\n";
        EXPECT_EQ(console.Text(), expected);
    }

    // Folder separators of the other platform count as "/".
    std::string backslashed = library + "/System.dll";
    for (char& ch : backslashed)
    {
        if (ch == '/')
            ch = '\\';
    }
    ConsoleCapture console;
    EXPECT_TRUE(IsPlatformAssembly(backslashed.c_str()));
}

TEST(ScriptingHost, StartUpFlagsOfTheScriptModules)
{
    EXPECT_FALSE(IsGyroscopeEnabled());
    EXPECT_TRUE(AreDirectScriptCallsEnabled());
    EXPECT_FALSE(IsAotOnlyRuntime());
    EXPECT_EQ(GetAotModuleNames().size(), 9u);
}

TEST(ScriptingHost, LoadsTheAssembliesOfTheManagersList)
{
    MonoManager& manager = GetMonoManager();
    EXPECT_NE(manager.GetAssemblyImage(kEngineAssemblyIndex), nullptr);
    EXPECT_EQ(manager.GetAssemblyImage(kReservedAssemblyIndex), nullptr);
    EXPECT_NE(manager.GetAssemblyImage(2), nullptr);
    EXPECT_NE(manager.GetAssemblyImage(3), nullptr);
    EXPECT_EQ(manager.GetAssemblyPath(3), "Managed/IlvarScriptingTests.dll");
    EXPECT_EQ(manager.GetAssemblyIndex("IlvarScriptingTests.dll"), 3);
    EXPECT_EQ(manager.GetAssemblyIndex("Nothing.dll"), -1);

    std::vector<std::string> names = manager.GetAssemblyNames();
    names.push_back("NotBuilt.dll");
    manager.SetAssemblyNames(names);
    // Every assembly of the list but the reserved slot and the one not built.
    AssemblyMask expected(names.size(), true);
    expected[kReservedAssemblyIndex] = false;
    expected.back() = false;
    EXPECT_EQ(manager.GetAvailableAssemblies(), expected);
    names.pop_back();
    manager.SetAssemblyNames(names);

    EXPECT_NE(manager.FindClass("IlvarTests", "Calls"), nullptr);
    EXPECT_NE(manager.FindClass("System", "String"), nullptr);
    EXPECT_EQ(manager.FindClass("IlvarTests", "NoSuchClass"), nullptr);
    EXPECT_NE(manager.FindClassInAssembly("IlvarScriptingTests.dll", "IlvarTests", "Calls"), nullptr);
    EXPECT_EQ(manager.FindClassInAssembly("IlvarTestHarness.dll", "IlvarTests", "Calls"), nullptr);
    EXPECT_NE(manager.FindClassInAssembly("IlvarScriptingTests, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null", "IlvarTests", "Calls"), nullptr);
}

TEST(ScriptingHost, EngineClassAndMethodLookUpsReportWhatIsMissing)
{
    MonoManager& manager = GetMonoManager();
    LogRecorder log;
    EXPECT_NE(manager.GetEngineClass("MonoBehaviour"), nullptr);
    EXPECT_EQ(manager.GetEngineClass("NoSuchClass", true), nullptr);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(manager.GetEngineClass("NoSuchClass"), nullptr);
    EXPECT_NE(manager.GetEngineMethod("StackTraceUtility", "ExtractStackTrace"), nullptr);
    EXPECT_EQ(manager.GetEngineMethod("StackTraceUtility", "NoSuchMethod"), nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "Mono Class NoSuchClass couldn't be found! This might lead to random crashes later on!",
                                  "Mono Class StackTraceUtility and method NoSuchMethod couldn't be found! This might lead to random crashes later on!",
                              }));
    EXPECT_NE(FindMethodInEngineNamespaces("StackTraceUtility", "ExtractStackTrace"), nullptr);
}

TEST(ScriptingHost, ReloadsReportFailedAndMissingAssembliesAndRestore)
{
    MonoManager& manager = GetMonoManager();
    const std::vector<std::string> names = manager.GetAssemblyNames();

    // A requested assembly that is not there: the others still load.
    {
        std::vector<std::string> withMissing = names;
        withMissing.push_back("NotBuilt.dll");
        manager.SetAssemblyNames(withMissing);
        LogRecorder log;
        ConsoleCapture console;
        AssemblyMask all(withMissing.size(), true);
        all[kReservedAssemblyIndex] = false;
        EXPECT_EQ(manager.ReloadAssembly(all), kSomeAssemblyFailed);
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                      "Reload Assembly may not be called multiple times in the player",
                                      "Loading script assembly \"Managed/NotBuilt.dll\" failed!",
                                  }));
        EXPECT_EQ(log.Modes()[1], 0x44u);
        EXPECT_NE(console.Text().find("Begin MonoManager ReloadAssembly\n"), std::string::npos);
        EXPECT_NE(console.Text().find("- Completed reload, in "), std::string::npos);
        EXPECT_NE(manager.GetAssemblyImage(3), nullptr);
    }

    // A folder in an assembly's place is tried, and reported, where a missing one is passed over.
    {
        std::vector<std::string> withFolder = names;
        withFolder.push_back("NotBuilt.dll");
        withFolder.push_back("Folder.dll");
        manager.SetAssemblyNames(withFolder);
        const std::string folder = PathToAbsolutePath(manager.GetAssemblyPath(int(withFolder.size() - 1)));
        ASSERT_TRUE(CreateDirectory(folder));
        const AssemblyMask available = manager.GetAvailableAssemblies();
        EXPECT_FALSE(available[withFolder.size() - 2]);
        EXPECT_TRUE(available[withFolder.size() - 1]);
        LogRecorder log;
        ConsoleCapture console;
        EXPECT_EQ(manager.ReloadAssembly(available), kSomeAssemblyFailed);
        EXPECT_EQ(log.Messages().back(), "Loading script assembly \"Managed/Folder.dll\" failed!");
        DeleteFileOrDirectory(folder);
    }

    // The engine API assembly missing: every table is reset.
    {
        std::vector<std::string> engineMissing = names;
        engineMissing[0] = "NoEngine.dll";
        manager.SetAssemblyNames(engineMissing);
        LogRecorder log;
        ConsoleCapture console;
        AssemblyMask all(engineMissing.size(), true);
        all[kReservedAssemblyIndex] = false;
        EXPECT_EQ(manager.ReloadAssembly(all), kEngineAssemblyMissing);
        EXPECT_EQ(log.Messages().back(), "Loading script assembly \"Managed/NoEngine.dll\" failed!");
        EXPECT_EQ(manager.GetEngineImage(), nullptr);
        EXPECT_EQ(manager.GetAssemblyImage(3), nullptr);
        EXPECT_EQ(manager.GetCommonClass(kCommonMonoBehaviour), nullptr);
        EXPECT_EQ(gClassIDToScriptingClass, nullptr);
        EXPECT_EQ(gClassIDToVTable, nullptr);
    }

    // Back to the full list: loads again, and every common class the table names is found.
    manager.SetAssemblyNames(names);
    LogRecorder log;
    ConsoleCapture console;
    EXPECT_EQ(manager.ReloadAssembly(manager.GetAvailableAssemblies()), kAssembliesLoaded);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Reload Assembly may not be called multiple times in the player"});
    EXPECT_NE(manager.GetCommonClass(kCommonMonoBehaviour), nullptr);
    EXPECT_NE(manager.GetCommonMethod(kCommonExtractStringFromExceptionInternal), nullptr);
    EXPECT_NE(manager.GetCommonClass(kCommonSingleArray), nullptr);
    EXPECT_NE(manager.GetCommonClass(kCommonCollision), nullptr);
    EXPECT_NE(manager.GetCommonClass(kCommonBitStream), nullptr);
    EXPECT_NE(gClassIDToScriptingClass, nullptr);
}

// ---- Threads ----

// The engine makes managed values from its own code, between script calls, on the main thread and on
// attached threads; collections start inside those allocations again and again here.
TEST(ScriptingHost, ManagedValuesMadeOutsideScriptCallsSurviveTheCollectorsStarts)
{
#if defined(ILVAR_TSAN_BUILD)
    // Under the thread sanitizer a collection the other thread starts can wait for ever for this
    // thread's answer to its stop signal: the signal stays pending here with every signal blocked,
    // whether this thread waits in the join or in short sleeps (seen on a loaded 2-processor run).
    // The plain and address-sanitizer passes run it.
    GTEST_SKIP() << "the collector's stop signal is not answered under the thread sanitizer";
#endif
    const std::string text(64, 'a');
    const std::vector<std::string> words = {"one", "two", "three"};
    const auto makeValues = [&] {
        for (int i = 0; i < 200000; ++i)
        {
            ASSERT_NE(CreateManagedString(text.data(), text.size()), nullptr);
            if (i % 16 == 0)
            {
                ASSERT_NE(StringVectorToManagedArray(words), nullptr);
            }
        }
    };
    makeValues();
    std::atomic<bool> done{false};
    std::thread attached([&] {
        if (AttachCurrentThreadToScripting(GetScriptingRootDomain()) != nullptr)
        {
            makeValues();
            EXPECT_TRUE(DetachCurrentThreadFromScripting());
        }
        else
            ADD_FAILURE() << "the thread was not attached";
        done.store(true);
    });
    // This thread waits in short sleeps, not in the join: the collections the other thread starts
    // stop this one by signal, and the thread sanitizer can hold a signal that arrives as a join
    // begins until the join ends, which then never comes (the collector waits for this thread's
    // answer). A sleep ends every millisecond and takes the signal.
    while (!done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    attached.join();
}

TEST(ScriptingHost, AFifthThreadIsNotAttached)
{
    const int kThreads = 5;
    std::atomic<int> attached{0};
    std::atomic<int> refused{0};
    std::atomic<int> arrived{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&] {
            const void* entry = AttachCurrentThreadToScripting(GetScriptingRootDomain());
            (entry != nullptr ? attached : refused)++;
            ++arrived;
            // Everyone holds its entry until all five have tried.
            while (!release.load())
                std::this_thread::yield();
            if (entry != nullptr)
                EXPECT_TRUE(DetachCurrentThreadFromScripting());
            else
                EXPECT_FALSE(DetachCurrentThreadFromScripting());
        });
    }
    while (arrived.load() != kThreads)
        std::this_thread::yield();
    EXPECT_EQ(attached.load(), 4);
    EXPECT_EQ(refused.load(), 1);
    release = true;
    for (std::thread& thread : threads)
        thread.join();
}

TEST(ScriptingHost, AttachingTwiceNeedsTwoDetaches)
{
    std::thread([] {
        EXPECT_FALSE(IsScriptingThreadAttached());
        EXPECT_NE(AttachCurrentThreadToScripting(GetScriptingRootDomain()), nullptr);
        EXPECT_NE(AttachCurrentThreadToScripting(GetScriptingRootDomain()), nullptr);
        EXPECT_TRUE(DetachCurrentThreadFromScripting());
        EXPECT_TRUE(IsScriptingThreadAttached());
        EXPECT_TRUE(DetachCurrentThreadFromScripting());
        EXPECT_FALSE(IsScriptingThreadAttached());
        EXPECT_FALSE(DetachCurrentThreadFromScripting());
    }).join();
}

TEST(ScriptingHost, ReattachingBehindAFreedSlotKeepsOneEntry)
{
    // The first thread takes slot 0 and the second slot 1; once the first leaves, slot 0 is free
    // while the second attaches again: it must count up its own entry, not take slot 0.
    std::atomic<int> step{0};
    std::thread first([&] {
        EXPECT_NE(AttachCurrentThreadToScripting(GetScriptingRootDomain()), nullptr);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        EXPECT_TRUE(DetachCurrentThreadFromScripting());
        step = 3;
    });
    std::thread second([&] {
        while (step.load() != 1)
            std::this_thread::yield();
        EXPECT_NE(AttachCurrentThreadToScripting(GetScriptingRootDomain()), nullptr);
        step = 2;
        while (step.load() != 3)
            std::this_thread::yield();
        EXPECT_NE(AttachCurrentThreadToScripting(GetScriptingRootDomain()), nullptr);
        EXPECT_TRUE(DetachCurrentThreadFromScripting());
        EXPECT_TRUE(IsScriptingThreadAttached());
        EXPECT_TRUE(DetachCurrentThreadFromScripting());
        EXPECT_FALSE(IsScriptingThreadAttached());
    });
    first.join();
    second.join();
}

TEST(ScriptingHost, AnUnattachedThreadIsRefusedWithItsModeWord)
{
    ScriptingClassPtr calls = GetMonoManager().FindClass("IlvarTests", "Calls");
    LogRecorder log;
    std::thread([&] { EXPECT_EQ(CallStaticMethod(calls, "StaticTrue", nullptr), nullptr); }).join();
    ASSERT_EQ(log.Messages(), std::vector<std::string>{"Thread is not attached to scripting runtime"});
    EXPECT_EQ(log.Modes()[0], 0x40001u);
    EXPECT_TRUE(IsBoxedTrue(CallStaticMethod(calls, "StaticTrue", nullptr)));
}

TEST(ScriptingHost, StaticCallsByNameReportMissingMethodsAndExceptions)
{
    ScriptingClassPtr calls = GetMonoManager().FindClass("IlvarTests", "Calls");
    LogRecorder log;
    EXPECT_EQ(CallStaticMethod(calls, "NoSuchMethod", nullptr), nullptr);
    EXPECT_EQ(CallStaticMethodByClassName("NoSuchClass", "Run", nullptr), nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "Couldn't call method NoSuchMethod in class Calls because it wasn't found.",
                                  "Couldn't call method Run because the class NoSuchClass couldn't be found.",
                              }));
    ConsoleCapture console;
    EXPECT_EQ(CallStaticMethod(calls, "Throw", nullptr), nullptr);
    EXPECT_EQ(console.Text().rfind("InvalidOperationException: boom\n", 0), 0u) << console.Text();
}

// ---- Exceptions ----

TEST(ScriptingHost, RaisedExceptions) { MonoTestHost::RunManagedTests("RaisedExceptionTests"); }

// The log gets a long trace's first 100 lines, where it was thrown, one line saying how many were
// left out and its last 20; a trace a person reads whole stays whole. A stack overflow's trace had
// tens of thousands of frames, and each overflow's held those of every overflow before it (the
// runtime raises one object for all of them).
TEST(ScriptingHost, ALoggedStackTraceKeepsItsEndsAndLeavesOutItsMiddle)
{
    ScriptingClassPtr calls = GetMonoManager().FindClass("IlvarTests", "Calls");
    auto logged = [&](const char* method, int depth) {
        ConsoleCapture console;
        void* arguments[1] = {&depth};
        EXPECT_EQ(CallStaticMethod(calls, method, arguments), nullptr);
        std::vector<std::string> lines;
        for (size_t at = 0, end; at < console.Text().size(); at = end + 1)
        {
            end = console.Text().find('\n', at);
            end = end == std::string::npos ? console.Text().size() : end;
            lines.push_back(console.Text().substr(at, end - at));
        }
        return lines;
    };
    const std::string frame = "  at IlvarTests.Calls.ThrowFromDepth (System.Int32 depth)";
    auto frames = [&](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(frame, 0) == 0; });
    };

    const std::vector<std::string> whole = logged("ThrowFromDepth", 100);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole[0], "InvalidOperationException: deep");
    EXPECT_EQ(frames(whole), 101);

    // The message, 100 frames, the line for those left out, 20 frames, then the entry's end.
    const std::vector<std::string> bounded = logged("ThrowFromDepth", 5000);
    ASSERT_EQ(bounded.size(), 125u);
    EXPECT_EQ(bounded[0], "InvalidOperationException: deep");
    EXPECT_EQ(frames(bounded), 120);
    for (size_t i : {size_t(1), size_t(100), size_t(102), size_t(121)})
        EXPECT_EQ(bounded[i].rfind(frame, 0), 0u) << i << ": " << bounded[i];
    const std::string& marker = bounded[101];
    const std::string number = marker.substr(6, marker.find(' ', 6) - 6);
    EXPECT_EQ(marker, "  ... " + number + " lines left out ...");
    EXPECT_GT(std::atoi(number.c_str()), 100) << marker;
    EXPECT_EQ(bounded[123], "(Filename:  Line: -1)");

    // Each overflow's trace is its own: as long as the first's.
    std::string firstMarker;
    for (int i = 0; i < 5; ++i)
    {
        const std::vector<std::string> overflow = logged("Overflow", 0);
        ASSERT_EQ(overflow.size(), 125u) << i;
        EXPECT_EQ(overflow[0], "StackOverflowException: The requested operation caused a stack overflow.");
        if (i == 0)
            firstMarker = overflow[101];
        EXPECT_EQ(overflow[101], firstMarker) << i;
    }
}

TEST(ScriptingHost, TheMessageCutOfRaisedExceptions)
{
    const std::string longText(6000, 'y');
    EXPECT_EQ(FormatManagedExceptionMessage("%s", longText.c_str()), std::string(5119, 'y'));
    EXPECT_EQ(FormatManagedExceptionMessage("Tag: %s is not defined!", "Enemy"), "Tag: Enemy is not defined!");
}

TEST(ScriptingHost, FileAndLineOfAStackTrace)
{
    struct Case
    {
        const char* stack;
        const char* file;
        int line;
    };
    SetBaseFolder("/game/Data");
    const Case cases[] = {
        {"Player:Update () (at Assets/Scripts/Player.cs:42)\n", "Assets/Scripts/Player.cs", 42},
        {"Lib:Run () (at /usr/src/lib/Lib.cs:7)\nPlayer:Update () (at Assets/Scripts/Player.cs:42)\n", "Assets/Scripts/Player.cs", 42},
        {"Lib:Run () (at /usr/src/lib/Lib.cs:7)\nMore:Run () (at /opt/More.cs:9)\n", "/usr/src/lib/Lib.cs", 7},
        {"Game:Run () (at /game/Data/Scripts/Game.cs:3)\nPlayer:Update () (at Assets/Player.cs:42)\n", "/game/Data/Scripts/Game.cs", 3},
        {"Player:Update () (at Assets\\Scripts\\Player.cs:12)\n", "Assets/Scripts/Player.cs", 12},
        {"Player:Update ()\n", "", -1},
        {"Player:Update () (at nowhere)\n", "", -1},
    };
    for (const Case& c : cases)
    {
        std::string file = "unchanged";
        int line = 0;
        ExtractFileAndLineFromStackTrace(c.stack, file, line);
        EXPECT_EQ(file, c.file) << c.stack;
        EXPECT_EQ(line, c.line) << c.stack;
    }
    SetBaseFolder(DeleteLastPathNameComponent(ILVAR_MANAGED_DIR));
}

TEST(ScriptingHost, ManagedStackTracesArePostprocessedIntoFramesWithFiles)
{
    const std::string processed = PostprocessStacktrace(
        "  at IlvarTests.Player.Update () [0x00001] in /work/Assets/Player.cs:42 \n"
        "  at (wrapper managed-to-native) System.Reflection.RuntimeMethodInfo.InternalInvoke(object)\n"
        "  at IlvarTests.Game.Run () [0x0000c] in <0123456789abcdef0123456789abcdef>:0 \n");
    EXPECT_EQ(processed, "IlvarTests.Player.Update () (at /work/Assets/Player.cs:42)\nIlvarTests.Game.Run ()\n");
}
} // namespace
