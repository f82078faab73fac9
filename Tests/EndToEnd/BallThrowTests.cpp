// The first whole scene, headless: a Data folder laid out by the data builder with a ground, a stack
// of boxes with rigid bodies and a C# behaviour that throws a ball at them, run by the player
// executable until the script quits.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_PLAYER_PATH)
#error "ILVAR_MANAGED_DIR must name the build's Data/Managed folder and ILVAR_PLAYER_PATH the player executable"
#endif

namespace
{
constexpr int kBoxes = 10;

std::string MakeTemporaryFolder()
{
    char folder[] = "/tmp/ilvar_endtoend_XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

// The number after "<label>: " on its own line, or -1 when the line is missing.
int NumberAfter(const std::string& output, const std::string& label)
{
    const size_t at = output.find(label + ": ");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + label.size() + 2);
}

void CopyAssemblies(const std::string& dataFolder)
{
    const std::string managed = AppendPathName(dataFolder, "Managed");
    ASSERT_TRUE(CreateDirectoryRecursive(managed));
    for (const char* name : {"IlvarEngine.dll", "IlvarGame.dll", "IlvarEndToEndTests.dll"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
    }
}

// A game object with a transform at the position and a box collider, with a rigid body when asked.
std::string BoxObjects(int local, const std::string& name, float y, const char* size, bool withBody)
{
    const std::string components = withBody ? Format("[%d, %d, %d]", local + 1, local + 2, local + 3) : Format("[%d, %d]", local + 1, local + 2);
    std::string objects = Format(R"({"class": "GameObject", "local": %d, "fields": {"m_Name": "%s", "m_Component": %s, "m_IsActive": true}},)",
                                 local, name.c_str(), components.c_str());
    objects += Format(R"({"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": [0, %g, 0]}},)", local + 1, local, y);
    objects += Format(R"({"class": "BoxCollider", "local": %d, "fields": {"m_GameObject": %d, "m_Size": %s}},)", local + 2, local, size);
    if (withBody)
        objects += Format(R"({"class": "Rigidbody", "local": %d, "fields": {"m_GameObject": %d}},)", local + 3, local);
    return objects;
}

// The managers, the ground, the given number of stacked boxes and an object with the named behaviour
// of the end-to-end scripts.
std::string SceneDescription(int boxes, const char* behaviour)
{
    std::string objects = R"(
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "PhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},)";
    objects += BoxObjects(20, "Ground", -0.5f, "[20, 1, 20]", false);
    for (int i = 0; i < boxes; ++i)
        objects += BoxObjects(30 + 4 * i, Format("Box%d", i), 0.5f + float(i), "[1, 1, 1]", true);
    objects += Format(R"(
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "%s", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})",
                      behaviour);
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + Format(R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "%s", "m_ClassName": "%s",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})",
                                                                                  behaviour, behaviour);
}

// The scene built into a fresh Data folder and run by the player; far more frames than the scripts
// take, so only their quit ends the run early.
PlayerRun RunDescription(const std::string& description)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = MakeTemporaryFolder();
    const std::string userFolder = MakeTemporaryFolder();
    PlayerRun run;
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    if (folder.empty() || userFolder.empty() || !databuilder::BuildFiles(description, folder, files, error) ||
        !databuilder::WriteFiles(files, folder, error))
        run.output = "the scene was not built: " + error;
    else
    {
        CopyAssemblies(folder);
        run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000000");
    }
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    return run;
}

// A ball dropped on the ground, whose collision callback destroys the ground immediately and then
// deferred; the script also captures at 25 frames a second. Run once for the tests that read it.
const PlayerRun& CallbackDestroyerRun()
{
    static const PlayerRun run = RunDescription(SceneDescription(0, "CallbackDestroyer"));
    return run;
}
} // namespace

// The demo Data folder that scripts/run plays: the game's script throws a ball at the stack.
TEST(EndToEnd, TheDemoBallThrownByTheGameScriptKnocksTheStackOverAndThePlayerQuitsWithStatusZero)
{
    std::string description;
    ASSERT_TRUE(ReadStringFromFile(&description, ILVAR_DEMO_DESCRIPTION));
    const PlayerRun run = RunDescription(description);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(Format("Threw the ball at %d boxes\n", kBoxes)), std::string::npos) << run.output;
    EXPECT_GE(NumberAfter(run.output, "Boxes moved"), 1) << run.output;
    EXPECT_GE(NumberAfter(run.output, "Ball hits"), 1) << run.output;
}

TEST(EndToEnd, ImmediateDestructionInACollisionCallbackIsRefusedWhileDeferredDestructionWorks)
{
    const PlayerRun& run = CallbackDestroyerRun();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Destroying components immediately is not permitted during physics trigger/contact or animation event "
                              "callbacks. You must use Destroy instead."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Destroying GameObjects immediately is not permitted during physics trigger/contact or animation event "
                              "callbacks. You must use Destroy instead."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Alive after DestroyImmediate: True\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Ground gone: True\n"), std::string::npos) << run.output;
}

TEST(EndToEnd, ACaptureFramerateSetFromAScriptGivesEveryLaterFrameItsStep)
{
    const PlayerRun& run = CallbackDestroyerRun();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "Frames off the capture step"), 0) << run.output;
}
