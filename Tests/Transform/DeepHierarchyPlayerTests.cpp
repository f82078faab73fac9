// The player executable over a scene of one chain of 200,000 nested transforms: it loads, the
// root's script walks the chain and reads its last node's world position, three frames play and the
// player quits by itself. Every walk the player makes over the chain (load repair, consistency,
// change marks, activation, world matrices, destruction) must hold at that depth.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/ChainScene.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_MANAGED_DIR)
#error "ILVAR_PLAYER_PATH and ILVAR_MANAGED_DIR must name the player and the Managed folder"
#endif

namespace
{
std::string MakeFolder()
{
    char folder[] = "/tmp/ilvar_chain_XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class DeepHierarchyPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = MakeFolder();
        m_UserFolder = MakeFolder();
        ASSERT_FALSE(m_Folder.empty());
        ASSERT_FALSE(m_UserFolder.empty());
    }
    void TearDown() override
    {
        DeleteFileOrDirectory(m_Folder);
        DeleteFileOrDirectory(m_UserFolder);
    }

    void BuildChain(int depth)
    {
        databuilder::StartObjectModel(nullptr);
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        ASSERT_TRUE(databuilder::BuildFiles(ChainSceneDescription(depth, true), m_Folder, files, error)) << error;
        ASSERT_TRUE(databuilder::WriteFiles(files, m_Folder, error)) << error;
        const std::string managed = AppendPathName(m_Folder, "Managed");
        ASSERT_TRUE(CreateDirectoryRecursive(managed));
        for (const char* name : {"IlvarEngine.dll", "IlvarTransformPlayerTests.dll"})
        {
            std::string bytes;
            ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
            ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
        }
    }

    // The player's command line over the folder; sanitizer builds leave the runtime's own
    // allocations at exit out of the leak report.
    std::string PlayerCommand(const char* frames)
    {
        std::string environment;
#if defined(ILVAR_SANITIZER_BUILD)
        const std::string suppressions = AppendPathName(m_UserFolder, "lsan.supp");
        const std::string rule = "leak:libmonoboehm-2.0\n";
        WriteBytesToFile(rule.data(), rule.size(), suppressions);
        environment = "LSAN_OPTIONS=suppressions=" + suppressions + " ";
#endif
        return "env " + environment + "XDG_DATA_HOME=" + m_UserFolder + " XDG_CACHE_HOME=" + m_UserFolder + " " + ILVAR_PLAYER_PATH +
               " --data " + m_Folder + " --frames " + frames + " --headless --verbose";
    }

    std::string m_Folder;
    std::string m_UserFolder;
};

// Runs the command under sh, reading what it prints; when a line starting with the marker comes, the
// process gets SIGTERM. Answers the output, the exit status (-1 for a signal) and the seconds from
// the signal to the end of the output (-1 when the marker never came).
struct TerminatedRun
{
    PlayerRun run;
    double secondsAfterSignal = -1.0;
};
TerminatedRun RunAndTerminateAt(const std::string& command, const std::string& marker)
{
    TerminatedRun result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    FILE* output = fdopen(fds[0], "r");
    char line[4096];
    std::chrono::steady_clock::time_point signalled;
    bool sent = false;
    while (fgets(line, sizeof(line), output) != nullptr)
    {
        result.run.output += line;
        if (!sent && result.run.output.find(marker) != std::string::npos)
        {
            kill(pid, SIGTERM);
            signalled = std::chrono::steady_clock::now();
            sent = true;
        }
    }
    fclose(output);
    int status = 0;
    waitpid(pid, &status, 0);
    if (sent)
        result.secondsAfterSignal = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    result.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void ExpectNoCrashReport(const PlayerRun& run)
{
    for (const char* report : {"Native Crash Reporting", "Got a SIG", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                               "stack overflow"})
        EXPECT_EQ(CountOf(run.output, report), 0u) << report;
}
} // namespace

TEST_F(DeepHierarchyPlayerTest, AChainOf200000TransformsLoadsPlaysThreeFramesAndQuits)
{
    ASSERT_NO_FATAL_FAILURE(BuildChain(200000));
    // A hang guard only: the run ends by itself long before.
    const PlayerRun run = RunCommand("timeout 600 " + PlayerCommand("3"));
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 20000);
    ExpectNoCrashReport(run);
    EXPECT_EQ(CountOf(run.output, "Chain depth 200000, last node at 0 199999 0\n"), 1u) << run.output.substr(0, 20000);
    EXPECT_EQ(CountOf(run.output, "Chain frame 3\n"), 1u);
    // A sound chain: nothing for the load's repairs and checks to report.
    EXPECT_EQ(CountOf(run.output, "CheckConsistency"), 0u);
}

TEST_F(DeepHierarchyPlayerTest, SigtermWhileTheChainLoadsEndsThePlayerWithoutWaitingForTheLoad)
{
    ASSERT_NO_FATAL_FAILURE(BuildChain(200000));
    // The scene's load starts once the scripts' assemblies are in: the signal comes while it runs.
    const TerminatedRun terminated = RunAndTerminateAt(PlayerCommand("3"), "- Completed reload");
    const PlayerRun& run = terminated.run;
    ASSERT_GE(terminated.secondsAfterSignal, 0.0) << run.output.substr(0, 20000);
    printf("Ended %.2f s after SIGTERM\n", terminated.secondsAfterSignal);
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 20000);
    ExpectNoCrashReport(run);
    EXPECT_EQ(CountOf(run.output, "-> applicationWillTerminate()"), 1u) << run.output.substr(0, 20000);
    // The load was given up: the scene never started.
    EXPECT_EQ(CountOf(run.output, "Chain depth "), 0u) << run.output.substr(0, 20000);
    EXPECT_EQ(CountOf(run.output, "Chain frame "), 0u) << run.output.substr(0, 20000);
}
