#pragma once
// What the played-scene suites share: temporary folders, and a Data folder built from a scene
// description with the test assemblies in its Managed/.

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace endtoend
{
// A new folder /tmp/<prefix>XXXXXX; empty when it could not be made.
inline std::string MakeTemporaryFolder(const char* prefix)
{
    std::string folder = std::string("/tmp/") + prefix + "XXXXXX";
    return mkdtemp(&folder[0]) != nullptr ? folder : std::string();
}

// Builds the description's files into the folder and copies IlvarEngine.dll and
// IlvarEndToEndTests.dll from managedDir into its Managed/. A failed step is a fatal failure: call
// it under ASSERT_NO_FATAL_FAILURE.
inline void BuildDataFolder(const std::string& description, const std::string& folder, const char* managedDir)
{
    ASSERT_FALSE(folder.empty());
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    ASSERT_TRUE(databuilder::BuildFiles(description, folder, files, error)) << error;
    ASSERT_TRUE(databuilder::WriteFiles(files, folder, error)) << error;
    const std::string managed = AppendPathName(folder, "Managed");
    ASSERT_TRUE(CreateDirectoryRecursive(managed));
    for (const char* name : {"IlvarEngine.dll", "IlvarEndToEndTests.dll"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(managedDir, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
    }
}

// Builds the description into a new Data folder, runs the player over it for the frames with a new
// user folder, and deletes both. A failed build is a fatal failure: call it under
// ASSERT_NO_FATAL_FAILURE.
inline void PlayScene(const std::string& description, const char* prefix, const char* frames, const char* managedDir, const char* player,
                      PlayerRun& run)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = MakeTemporaryFolder(prefix);
    const std::string userFolder = MakeTemporaryFolder(prefix);
    ASSERT_NO_FATAL_FAILURE(BuildDataFolder(description, folder, managedDir));
    run = RunPlayer(player, userFolder, folder, frames);
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}

// A scene of one camera clearing to the colour ("r, g, b, a") and one object running the script
// class (namespace EndToEndTests, from IlvarEndToEndTests.dll).
inline std::string OneScriptScene(const std::string& className, const std::string& clearColour)
{
    return R"({"files": [{"path": "mainData", "objects": [
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [)" +
           clearColour + R"(],
          "field of view": 60, "near clip plane": 0.3, "far clip plane": 100}},
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}}]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": ")" + className + R"(", "m_ClassName": ")" + className + R"(",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}

// A "<what> at <time>: <x> <y>" line a scene's script prints.
struct Sample
{
    double time;
    double x;
    double y;
};
} // namespace endtoend
