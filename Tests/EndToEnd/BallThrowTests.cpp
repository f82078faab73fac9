// The first whole scene, headless: a Data folder laid out by the data builder with a ground, a stack
// of boxes with rigid bodies and a C# behaviour that throws a ball at them, run by the player
// executable until the script quits.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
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

struct PlayerRun
{
    std::string output;
    int status = -1;
};

PlayerRun RunPlayer(const std::string& userFolder, const std::string& dataFolder, const char* frames)
{
    PlayerRun run;
    const std::string command = "XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " ILVAR_PLAYER_PATH " --data " +
                                dataFolder + " --frames " + frames + " --headless 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, count);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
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
    for (const char* name : {"IlvarEngine.dll", "IlvarEndToEndTests.dll"})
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

std::string SceneDescription()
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
    for (int i = 0; i < kBoxes; ++i)
        objects += BoxObjects(30 + 4 * i, Format("Box%d", i), 0.5f + float(i), "[1, 1, 1]", true);
    objects += R"(
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Thrower", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})";
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "BallThrower", "m_ClassName": "BallThrower",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}
} // namespace

TEST(EndToEnd, ABallThrownByAScriptKnocksTheStackOverAndThePlayerQuitsWithStatusZero)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = MakeTemporaryFolder();
    const std::string userFolder = MakeTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    ASSERT_TRUE(databuilder::BuildFiles(SceneDescription(), folder, files, error)) << error;
    ASSERT_TRUE(databuilder::WriteFiles(files, folder, error)) << error;
    CopyAssemblies(folder);

    // Far more frames than the script's steps take: only its quit ends the run early.
    const PlayerRun run = RunPlayer(userFolder, folder, "1000000");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(Format("Threw the ball at %d boxes\n", kBoxes)), std::string::npos) << run.output;
    EXPECT_GE(NumberAfter(run.output, "Boxes moved"), 1) << run.output;
    EXPECT_GE(NumberAfter(run.output, "Ball hits"), 1) << run.output;
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}
