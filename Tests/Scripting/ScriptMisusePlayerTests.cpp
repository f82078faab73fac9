// The player executable over one-object scenes whose scripts misuse the main thread, threads and the
// managed heap: a script that never comes back from its Update ended by SIGTERM, a heap filled to
// its limit, a foreground thread that never ends, a recursion without end in every frame,
// exceptions that escape the scripts' own threads, the thread pool's work items, a timer's
// callback and a finalizer, a task nobody waited for, and a quit with an asset bundle still loaded.
// The players run side by side; each must end as the case says, its preferences written.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_MANAGED_DIR)
#error "ILVAR_PLAYER_PATH and ILVAR_MANAGED_DIR must name the player and the Managed folder"
#endif

namespace
{
std::string SceneOf(const std::string& script)
{
    return R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarScriptingPlayerTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13},
    {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
    {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
    {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": ")" +
           script + R"(", "m_ClassName": ")" + script + R"(",
      "m_Namespace": "ScriptingPlayerTests", "m_AssemblyName": "IlvarScriptingPlayerTests.dll"}}]},
  {"path": "CAB-left", "objects": [
    {"class": "AssetBundle", "local": 1, "fields": {"m_Name": "left", "m_PreloadTable": [2],
      "m_Container": [["left", {"preloadIndex": 0, "preloadSize": 1, "asset": 2}]],
      "m_MainAsset": {"preloadIndex": 0, "preloadSize": 1, "asset": 2}, "m_ClassCompatibility": [[1, 0]]}},
    {"class": "TextAsset", "local": 2, "fields": {"m_Name": "Left", "m_Script": "kept to the quit"}}]}],
  "archives": [{"path": "left.bundle", "format": "bundle", "files": ["CAB-left"]}]})";
}

std::string MakeFolder()
{
    char folder[] = "/tmp/ilvar_misuse_XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

const char kStopped[] = "SIGTERM: the main thread has not taken up the termination after 2 s; stopping the script it runs (ThreadAbortException)";

struct MisuseCase
{
    const char* script;
    // The line after which the player gets SIGTERM; null: the script quits by itself.
    const char* terminateAfter;
    int status;
    // The preference the script stored before it misbehaved.
    const char* preference;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
};

const std::vector<MisuseCase>& Cases()
{
    static const std::vector<MisuseCase> cases = {
        // Stopped inside a frame's Update: the scripting runtime ends the process.
        {"BlocksInALoop", "Blocking the main thread", 143, "Blocked",
         {kStopped, "SIGTERM: the scripting runtime ended the player when the script was stopped; the preferences are written (status 143)"},
         {"-> applicationWillTerminate()"}},
        // Stopped inside Start: the player terminates in order, its scripts told.
        {"BlocksInASleep", "Blocking the main thread", 0, "Blocked", {kStopped, "-> applicationWillTerminate()", "Quit after the sleep was stopped"}, {}},
        {"BlocksWhereAbortsWait", "Blocking the main thread", 143, "Blocked",
         {kStopped, "SIGTERM: the main thread has not taken up the termination after 8 s; the preferences are written, the player "
                    "exits without the rest of its clean-up (status 143)"},
         {"-> applicationWillTerminate()"}},
        {"RunsOutOfHeap", nullptr, 0, "HeapRunOut", {"Out of managed heap after "}, {"Too many heap sections"}},
        {"KeepsAForegroundThread", nullptr, 0, "ForegroundThread", {"Quitting with a foreground thread running"}, {}},
        // Each overflow logged, the runtime's own fatal stack overflow never reached.
        {"OverflowsItsStackEachFrame", nullptr, 0, "Overflowing", {"Overflowing the stack in every frame", "Quit after 20 overflows"},
         {"Stack overflow: IP", "Stacktrace:"}},
        // The clean-up unloads a bundle the script left loaded, without blaming the script.
        {"QuitsWithABundleLoaded", nullptr, 0, "BundleLoaded", {"Quitting with the bundle Left loaded"},
         {"Destroying AssetBundle directly is not permitted"}},
        // Each escape logged once, with its stack, the player going on.
        {"ThrowsOnItsThreads", nullptr, 0, "ThreadsThrew",
         {"Still running after the threads threw", "InvalidOperationException: thrown on a script's thread",
          "InvalidOperationException: thrown by a work item", "InvalidOperationException: thrown by a timer",
          "InvalidOperationException: thrown by a finalizer", "FinalizerThatThrows.Finalize ()",
          "InvalidOperationException: thrown by a task nobody waited for"},
         {"FATAL UNHANDLED EXCEPTION"}},
    };
    return cases;
}

struct RunningCase
{
    std::string data;
    std::string user;
    std::unique_ptr<BackgroundRun> run;
};
} // namespace

TEST(ScriptMisuseInPlayer, EachPlayerEndsAsItsCaseSaysWithItsPreferencesWritten)
{
    databuilder::StartObjectModel(nullptr);
    std::vector<RunningCase> running;
    for (const MisuseCase& misuse : Cases())
    {
        RunningCase started;
        started.data = MakeFolder();
        started.user = MakeFolder();
        ASSERT_FALSE(started.data.empty() || started.user.empty());
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        ASSERT_TRUE(databuilder::BuildFiles(SceneOf(misuse.script), started.data, files, error)) << error;
        ASSERT_TRUE(databuilder::WriteFiles(files, started.data, error)) << error;
        const std::string managed = AppendPathName(started.data, "Managed");
        ASSERT_TRUE(CreateDirectoryRecursive(managed));
        for (const char* name : {"IlvarEngine.dll", "IlvarScriptingPlayerTests.dll"})
        {
            std::string bytes;
            ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
            ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
        }
        std::string environment = "env XDG_DATA_HOME=" + started.user + " XDG_CACHE_HOME=" + started.user;
#if defined(ILVAR_SANITIZER_BUILD)
        // What the scripting runtime still holds at exit is not a leak of ours.
        const std::string suppressions = AppendPathName(started.user, "lsan.supp");
        const std::string rule = "leak:libmonoboehm-2.0\n";
        ASSERT_TRUE(WriteBytesToFile(rule.data(), rule.size(), suppressions));
        environment += " LSAN_OPTIONS=suppressions=" + suppressions;
#endif
        started.run = std::make_unique<BackgroundRun>(environment + " " + ILVAR_PLAYER_PATH + " --data " + started.data +
                                                      " --frames 600 --headless --verbose");
        running.push_back(std::move(started));
    }

    for (size_t i = 0; i < running.size(); ++i)
    {
        const MisuseCase& misuse = Cases()[i];
        RunningCase& player = running[i];
        SCOPED_TRACE(misuse.script);
        if (misuse.terminateAfter != nullptr)
        {
            EXPECT_NE(player.run->WaitForLine(misuse.terminateAfter, 120.0), "") << player.run->OutputSoFar();
            EXPECT_TRUE(player.run->Signal(SIGTERM));
        }
        const PlayerRun run = player.run->Finish(60.0);
        std::string preferences;
        ReadStringFromFile(&preferences, AppendPathName(player.user, "ilvar/Library/Preferences/application.defaults"));
        DeleteFileOrDirectory(player.data);
        DeleteFileOrDirectory(player.user);

        EXPECT_EQ(run.status, misuse.status) << run.output;
        EXPECT_NE(preferences.find(misuse.preference), std::string::npos) << preferences;
        for (const std::string& line : misuse.lines)
        {
            const size_t at = run.output.find(line);
            EXPECT_NE(at, std::string::npos) << line << "\n" << run.output;
            if (at != std::string::npos)
            {
                EXPECT_EQ(run.output.find(line, at + 1), std::string::npos) << "said twice: " << line << "\n" << run.output;
            }
        }
        std::vector<std::string> absent = misuse.absent;
        for (const char* report : {"Native Crash Reporting", "Got a SIG", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"})
            absent.push_back(report);
        for (const std::string& report : absent)
            EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;
    }
}
