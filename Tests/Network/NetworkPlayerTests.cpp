// Two players on one scene over loopback: the first serves on a system port and prints it, the test
// hands it to the second, which joins; the client's RPC reaches the server's script and the server's
// buffered reply the client's.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_MANAGED_DIR)
#error "ILVAR_PLAYER_PATH and ILVAR_MANAGED_DIR must name the player and the Managed folder"
#endif

namespace
{
// One game object with a transform, a scene network view (ID 1) and the NetPeer script.
const char* kScene = R"({"files": [{"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarNetworkPlayerTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13},
    {"class": "GameObject", "local": 100, "fields": {"m_Name": "Peer", "m_Component": [101, 102, 103], "m_IsActive": true}},
    {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
    {"class": "NetworkView", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1, "m_StateSynchronization": 0,
      "m_Observed": 101, "m_ViewID": {"m_ID": 1, "m_Type": 1}}},
    {"class": "MonoBehaviour", "local": 103, "fields": {"m_GameObject": 100, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "NetPeer", "m_ClassName": "NetPeer",
      "m_Namespace": "NetworkPlayerTests", "m_AssemblyName": "IlvarNetworkPlayerTests.dll"}}]}]})";

// The ball scene: a floor and the host script; the ball prefab (a kinematic rigid body observed by its
// view) is an asset the network manager's table lists as asset 1.
const char* kBallScene = R"({"files": [{"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarNetworkPlayerTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13},
    {"class": "NetworkManager", "local": 15, "fields": {"m_AssetToPrefab": [[{"data[0]": 1, "data[1]": 0, "data[2]": 0, "data[3]": 0}, {"file": "sharedassets0.assets", "local": 10}]]}},
    {"class": "GameObject", "local": 100, "fields": {"m_Name": "Host", "m_Component": [101, 103], "m_IsActive": true}},
    {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
    {"class": "MonoBehaviour", "local": 103, "fields": {"m_GameObject": 100, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 2}}},
    {"class": "GameObject", "local": 200, "fields": {"m_Name": "Floor", "m_Component": [201, 202], "m_IsActive": true}},
    {"class": "Transform", "local": 201, "fields": {"m_GameObject": 200, "m_LocalPosition": [0, -0.5, 0]}},
    {"class": "BoxCollider", "local": 202, "fields": {"m_GameObject": 200, "m_Size": [20, 1, 20]}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 2, "fields": {"m_Name": "BallHost", "m_ClassName": "BallHost",
      "m_Namespace": "NetworkPlayerTests", "m_AssemblyName": "IlvarNetworkPlayerTests.dll"}},
    {"class": "MonoScript", "local": 3, "fields": {"m_Name": "NetBall", "m_ClassName": "NetBall",
      "m_Namespace": "NetworkPlayerTests", "m_AssemblyName": "IlvarNetworkPlayerTests.dll"}},
    {"class": "GameObject", "local": 10, "fields": {"m_Name": "BallPrefab", "m_Component": [11, 12, 13, 14, 15], "m_IsActive": true}},
    {"class": "Transform", "local": 11, "fields": {"m_GameObject": 10}},
    {"class": "SphereCollider", "local": 12, "fields": {"m_GameObject": 10, "m_Radius": 0.5}},
    {"class": "Rigidbody", "local": 13, "fields": {"m_GameObject": 10, "m_IsKinematic": true}},
    {"class": "NetworkView", "local": 14, "fields": {"m_GameObject": 10, "m_Enabled": 1, "m_StateSynchronization": 1,
      "m_Observed": 13, "m_ViewID": {"m_ID": 2, "m_Type": 1}}},
    {"class": "MonoBehaviour", "local": 15, "fields": {"m_GameObject": 10, "m_Enabled": 1,
      "m_Script": {"local": 3}}}]}]})";

// "NETTEST rest x y z" as numbers; false without the line.
bool RestOf(const std::string& output, float (&p)[3])
{
    const size_t at = output.find("NETTEST rest ");
    return at != std::string::npos && std::sscanf(output.c_str() + at, "NETTEST rest %f %f %f", &p[0], &p[1], &p[2]) == 3;
}

std::string MakeFolder()
{
    char folder[] = "/tmp/ilvar_netplay_XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

class NetworkPlayers : public ::testing::Test
{
protected:
    void SetUp() override { Build(kScene); }
    void Build(const char* scene)
    {
        if (!m_Folder.empty())
            DeleteFileOrDirectory(m_Folder);
        m_Folder = MakeFolder();
        m_UserFolder = MakeFolder();
        ASSERT_FALSE(m_Folder.empty());
        ASSERT_FALSE(m_UserFolder.empty());
        databuilder::StartObjectModel(nullptr);
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        ASSERT_TRUE(databuilder::BuildFiles(scene, m_Folder, files, error)) << error;
        ASSERT_TRUE(databuilder::WriteFiles(files, m_Folder, error)) << error;
        const std::string managed = AppendPathName(m_Folder, "Managed");
        ASSERT_TRUE(CreateDirectoryRecursive(managed));
        for (const char* name : {"IlvarEngine.dll", "IlvarNetworkPlayerTests.dll"})
        {
            std::string bytes;
            ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
            ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
        }
    }
    void TearDown() override
    {
        DeleteFileOrDirectory(m_Folder);
        DeleteFileOrDirectory(m_UserFolder);
    }

    // The player over the scene, headless, at most frames frames; environment goes first.
    std::string PlayerCommand(const std::string& environment, int frames)
    {
        std::string sanitizer;
#if defined(ILVAR_SANITIZER_BUILD)
        const std::string suppressions = AppendPathName(m_UserFolder, "lsan.supp");
        const std::string rule = "leak:libmonoboehm-2.0\n";
        WriteBytesToFile(rule.data(), rule.size(), suppressions);
        sanitizer = "LSAN_OPTIONS=suppressions=" + suppressions + " ";
#endif
        return "env " + sanitizer + environment + " XDG_DATA_HOME=" + m_UserFolder + " XDG_CACHE_HOME=" + m_UserFolder + " " +
               ILVAR_PLAYER_PATH + " --data " + m_Folder + " --frames " + std::to_string(frames) + " --headless --verbose";
    }

    std::string m_Folder;
    std::string m_UserFolder;
};
} // namespace

TEST_F(NetworkPlayers, AClientsRPCReachesTheServerAndTheBufferedReplyTheClient)
{
    BackgroundRun server(PlayerCommand("ILVAR_NET_PORT=", 3600));
    const std::string served = server.WaitForLine("NETTEST serving", 60);
    ASSERT_NE(served.find("serving NoError PORT "), std::string::npos) << served;
    const std::string port = served.substr(served.find("PORT ") + 5);
    ASSERT_GT(std::atoi(port.c_str()), 0) << served;

    BackgroundRun client(PlayerCommand("ILVAR_NET_PORT=" + std::to_string(std::atoi(port.c_str())), 3600));
    const PlayerRun clientRun = client.Finish(60);
    const PlayerRun serverRun = server.Finish(30);
    EXPECT_EQ(clientRun.status, 0) << clientRun.output;
    EXPECT_EQ(serverRun.status, 0) << serverRun.output;
    EXPECT_NE(clientRun.output.find("NETTEST joining NoError"), std::string::npos) << clientRun.output;
    EXPECT_NE(clientRun.output.find("NETTEST connected as player 1"), std::string::npos) << clientRun.output;
    EXPECT_NE(serverRun.output.find("NETTEST server got Hello 42 'from the client' from player 1"), std::string::npos) << serverRun.output;
    EXPECT_NE(serverRun.output.find("NETTEST got Reply 43 from player -1 on the server"), std::string::npos) << serverRun.output;
    EXPECT_NE(clientRun.output.find("NETTEST got Reply 43 from player 0 on the client"), std::string::npos) << clientRun.output;
}

TEST_F(NetworkPlayers, AnInstantiatedBallRestsAtTheSamePlaceOnEveryPeerAndALateJoinerRebuildsIt)
{
    Build(kBallScene);
    BackgroundRun server(PlayerCommand("ILVAR_NET_PORT= ILVAR_NET_PLAYERS=2", 3600));
    const std::string served = server.WaitForLine("NETTEST serving", 60);
    ASSERT_NE(served.find("serving NoError PORT "), std::string::npos) << served;
    const std::string port = std::to_string(std::atoi(served.substr(served.find("PORT ") + 5).c_str()));

    BackgroundRun client(PlayerCommand("ILVAR_NET_PORT=" + port, 3600));
    ASSERT_FALSE(server.WaitForLine("NETTEST rest", 60).empty()) << "the server's ball came to rest:\n" << server.Finish(1).output
                                                                 << client.Finish(1).output;
    // The third player joins after the ball came to rest: the buffer and the state rebuild it.
    BackgroundRun late(PlayerCommand("ILVAR_NET_PORT=" + port, 3600));
    const PlayerRun clientRun = client.Finish(60);
    const PlayerRun lateRun = late.Finish(60);
    const PlayerRun serverRun = server.Finish(30);
    EXPECT_NE(serverRun.output.find("NETTEST instantiated BallPrefab(Clone)"), std::string::npos) << serverRun.output;
    EXPECT_NE(clientRun.output.find("NETTEST ball made, view AllocatedID: 1 on a client"), std::string::npos) << clientRun.output;
    EXPECT_NE(lateRun.output.find("NETTEST ball made, view AllocatedID: 1 on a client"), std::string::npos) << lateRun.output;
    float atServer[3], atClient[3], atLate[3];
    ASSERT_TRUE(RestOf(serverRun.output, atServer)) << serverRun.output;
    ASSERT_TRUE(RestOf(clientRun.output, atClient)) << clientRun.output;
    ASSERT_TRUE(RestOf(lateRun.output, atLate)) << lateRun.output;
    EXPECT_NEAR(atServer[1], 0.5f, 0.05f) << "on the floor";
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(atClient[axis], atServer[axis], 0.1f) << axis;
        EXPECT_NEAR(atLate[axis], atServer[axis], 0.1f) << axis;
    }
    EXPECT_EQ(clientRun.status, 0);
    EXPECT_EQ(lateRun.status, 0);
}
