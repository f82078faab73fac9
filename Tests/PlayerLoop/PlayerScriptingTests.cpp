// The player's start-up with its scripting runtime, in process, over a Data folder written by the
// test whose scripting manager names the engine API and the player tests' assembly (copied into
// the folder's Managed/), and what scripts ask of the player through Application.
#include "Tests/PlayerLoop/PlayerTestSupport.h"

#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#if !defined(ILVAR_MANAGED_DIR)
#error "ILVAR_MANAGED_DIR must name the build's Data/Managed folder"
#endif

#if defined(ILVAR_SANITIZER_BUILD)
// The runtime is never shut down in this process, so what it holds at exit is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonoboehm-2.0\n";
}
#endif

using namespace playertest;

namespace
{
std::string gDataFolder;
std::string gUserFolder;

class ScriptingPlayerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gUserFolder = UseTemporaryUserFolders();
        gDataFolder = MakeTemporaryFolder();
        StartPlayerObjectModel();
        {
            FixtureFile mainData;
            AddPreloadedManagers(mainData, {"Assets/Main.unity"});
            AddScriptingManager(mainData);
            mainData.AddGameObject(30, "Recorder", true);
            mainData.Write(AppendPathName(gDataFolder, "mainData"));
        }
        CopyPlayerAssemblies(ILVAR_MANAGED_DIR, gDataFolder);

        ConsoleCapture console;
        RegisterAotModules();
        ASSERT_TRUE(PlayerInitScriptingRuntime(AppendPathName(gDataFolder, "Managed")));
        ASSERT_TRUE(PlayerInitEngineNoGraphics(gDataFolder, DeleteLastPathNameComponent(gDataFolder)));
        ASSERT_TRUE(PlayerInitEngineGraphics());
        LoadFirstScene();
        m_StartupText = console.Text();
    }
    void TearDown() override
    {
        // The runtime stays up until the process exits: it cannot start again, and its shut-down is
        // the player executable's to show.
        PlayerServices services = GetPlayerServices();
        services.shutdownScriptingRuntime = nullptr;
        SetPlayerServices(services);
        PlayerCleanup(true, true);
        DeleteFileOrDirectory(gDataFolder);
        DeleteFileOrDirectory(gUserFolder);
    }
    static std::string m_StartupText;
};
std::string ScriptingPlayerEnvironment::m_StartupText;

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScriptingPlayerEnvironment);

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

ScriptingClassPtr PlayerTestClass(const char* className)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->FindClassInAssembly("IlvarPlayerTests.dll", "PlayerTests", className) : nullptr;
}
} // namespace

TEST(PlayerScripting, TheRuntimeSearchesTheClassLibrariesThenTheDataFoldersManagedFolder)
{
    ASSERT_TRUE(IsMonoRuntimeRunning());
    const std::vector<std::string>& paths = GetMonoRuntimePaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1], AppendPathName(paths[0], "mono/4.5"));
    EXPECT_EQ(paths[2], AppendPathName(gDataFolder, "Managed"));
    EXPECT_TRUE(IsFileCreated(AppendPathName(paths[1], "mscorlib.dll"))) << paths[1];
    // Started once: a second start only answers that the runtime runs.
    EXPECT_TRUE(PlayerInitScriptingRuntime("/nowhere"));
    EXPECT_EQ(GetMonoRuntimePaths(), paths);
}

TEST(PlayerScripting, TheScriptingManagerOfMainDataLoadsTheAssembliesOfTheManagedFolderOnce)
{
    const std::string& text = ScriptingPlayerEnvironment::m_StartupText;
    MonoManager* manager = GetMonoManagerPtr();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetManagerSlot(ManagerContext::kMonoManager), manager);
    // The one read from the file, not a default one.
    EXPECT_TRUE(manager->IsPersistent());
    EXPECT_NE(manager->GetEngineImage(), nullptr);
    EXPECT_EQ(manager->GetAssemblyImage(kReservedAssemblyIndex), nullptr);
    EXPECT_NE(manager->GetAssemblyImage(kFirstScriptAssemblyIndex), nullptr);
    EXPECT_NE(PlayerTestClass("QuitRequests"), nullptr);
    const std::string managed = AppendPathName(gDataFolder, "Managed");
    EXPECT_EQ(CountOf(text, "Loading " + managed + "/IlvarEngine.dll into Ilvar Child Domain\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "Loading " + managed + "/IlvarPlayerTests.dll into Ilvar Child Domain\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "Begin MonoManager ReloadAssembly\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "failed"), 0u) << text;
}

TEST(PlayerScripting, ApplicationQuitFromAScriptRequestsTheQuitAndCancelQuitWithdrawsIt)
{
    ScriptingClassPtr requests = PlayerTestClass("QuitRequests");
    ASSERT_NE(requests, nullptr);
    InputManager& input = GetInputManager();
    ASSERT_FALSE(input.ShouldQuit());
    ConsoleCapture console;
    CallStaticMethod(requests, "QuitThenCancel", nullptr);
    EXPECT_FALSE(input.ShouldQuit());
    CallStaticMethod(requests, "Quit", nullptr);
    EXPECT_TRUE(input.ShouldQuit());
    input.CancelQuit();
    EXPECT_TRUE(IsBoxedTrue(CallStaticMethod(requests, "IsPlaying", nullptr)));
    // Every call found its binding: a missing one would have been logged as an exception.
    EXPECT_EQ(console.Text(), "");
}
