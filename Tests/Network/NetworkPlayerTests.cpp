// Players on one scene over loopback: the first serves on a system port and prints it, the test
// hands it to the others, which join. Two: the client's RPC reaches the server's script and the
// server's buffered reply the client's. Eight: state moves the clients' kinematic copies of the
// server's body, and a late joiner does not get an object the server destroyed.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
    {"class": "GameObject", "local": 10, "fields": {"m_Name": "BallPrefab", "m_Component": [11, 12, 13, 14, 15, 16], "m_IsActive": true}},
    {"class": "Transform", "local": 11, "fields": {"m_GameObject": 10}},
    {"class": "SphereCollider", "local": 12, "fields": {"m_GameObject": 10, "m_Radius": 0.5}},
    {"class": "Rigidbody", "local": 13, "fields": {"m_GameObject": 10, "m_IsKinematic": true}},
    {"class": "NetworkView", "local": 14, "fields": {"m_GameObject": 10, "m_Enabled": 1, "m_StateSynchronization": 1,
      "m_Observed": 13, "m_ViewID": {"m_ID": 2, "m_Type": 1}}},
    {"class": "MonoBehaviour", "local": 15, "fields": {"m_GameObject": 10, "m_Enabled": 1,
      "m_Script": {"local": 3}}},
    {"class": "NetworkView", "local": 16, "fields": {"m_GameObject": 10, "m_Enabled": 1, "m_StateSynchronization": 1,
      "m_Observed": 15, "m_ViewID": {"m_ID": 3, "m_Type": 1}}}]}]})";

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
    EXPECT_NE(serverRun.output.find("NETTEST ServerOnly 44 on the server"), std::string::npos) << serverRun.output;
    EXPECT_EQ(clientRun.output.find("NETTEST ServerOnly"), std::string::npos) << clientRun.output;
}

namespace
{
struct Sample
{
    double time;
    float x, z;
};

// The "NETTEST <kind> time x z" lines of a run.
std::vector<Sample> SamplesOf(const std::string& output, const char* kind)
{
    std::vector<Sample> samples;
    const std::string tag = std::string("NETTEST ") + kind + " ";
    for (size_t at = output.find(tag); at != std::string::npos; at = output.find(tag, at + 1))
    {
        Sample s;
        if (std::sscanf(output.c_str() + at + tag.size(), "%lf %f %f", &s.time, &s.x, &s.z) == 3)
            samples.push_back(s);
    }
    return samples;
}

float RateOf(const std::string& output)
{
    const size_t at = output.find("NETTEST rate ");
    float rate = 0;
    return at != std::string::npos && std::sscanf(output.c_str() + at, "NETTEST rate %f", &rate) == 1 ? rate : 0.0f;
}
} // namespace

// Eight players: the server, six clients present while the server moves its body, and a late joiner.
// Each client's kinematic copy moves by the received state alone: every place it takes is one the
// server's body had a little earlier, the delay measured from the network clock (one clock on this
// machine); the state comes 15 times a second at the players' 30 frames; the late joiner gets the
// ball and not the object the server destroyed.
TEST_F(NetworkPlayers, KinematicCopiesFollowTheServersBodyByStateAndALateJoinerSeesNoDestroyedObject)
{
    Build(kBallScene);
    const int clients = 6;
    BackgroundRun server(PlayerCommand("ILVAR_NET_PORT= ILVAR_NET_CLIENTS=" + std::to_string(clients) +
                                           " ILVAR_NET_PLAYERS=" + std::to_string(clients + 1),
        3600));
    const std::string served = server.WaitForLine("NETTEST serving", 60);
    ASSERT_NE(served.find("serving NoError PORT "), std::string::npos) << served;
    const std::string port = std::to_string(std::atoi(served.substr(served.find("PORT ") + 5).c_str()));

    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (int i = 0; i < clients; ++i)
        runs.push_back(std::make_unique<BackgroundRun>(PlayerCommand("ILVAR_NET_PORT=" + port, 3600)));
    const std::string destroyed = server.WaitForLine("NETTEST destroyed", 120);
    ASSERT_FALSE(destroyed.empty()) << server.Finish(1).output;
    const std::string doomedID = destroyed.substr(destroyed.find("destroyed ") + 10);
    // The late joiner comes once the object is gone.
    BackgroundRun late(PlayerCommand("ILVAR_NET_PORT=" + port, 3600));
    std::vector<PlayerRun> clientRuns;
    for (auto& run : runs)
        clientRuns.push_back(run->Finish(90));
    const PlayerRun lateRun = late.Finish(60);
    const PlayerRun serverRun = server.Finish(30);
    EXPECT_EQ(serverRun.status, 0) << serverRun.output;

    const std::vector<Sample> body = SamplesOf(serverRun.output, "s");
    ASSERT_GT(body.size(), 30u) << "the server moved its body for three seconds:\n" << serverRun.output;
    // The server's frame rate while it moved the body (30 on a free machine): the send rate can
    // only be held at frame rates above it.
    const double serverFps = double(body.size() - 1) / (body.back().time - body.front().time);
    for (const PlayerRun& run : clientRuns)
    {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("NETTEST ball made, view AllocatedID: 1 on a client"), std::string::npos) << run.output;
        const std::vector<Sample> copy = SamplesOf(run.output, "c");
        ASSERT_GT(copy.size(), 30u) << "the copy moved:\n" << run.output;
        // Each place of the copy is a place the body had; the copy is behind by the delay found.
        double worst = 0;
        for (const Sample& c : copy)
        {
            double delay = -1;
            for (const Sample& b : body)
                if (std::fabs(b.x - c.x) < 0.002f && std::fabs(b.z - c.z) < 0.002f && c.time - b.time > -0.002)
                    delay = c.time - b.time;
            ASSERT_GE(delay, 0.0) << "the copy at " << c.x << ", " << c.z << " (" << c.time << ") is nowhere the body was";
            worst = std::max(worst, delay);
        }
        // A send interval (67 ms), the loopback, a frame of each side and the scheduling of eight players.
        EXPECT_LT(worst, 0.25 + 2.0 / serverFps) << "the copy's delay behind the body";
        const float rate = RateOf(run.output);
        EXPECT_GT(rate, std::min(13.0, serverFps - 2.0)) << "at " << serverFps << " frames a second:\n" << run.output;
        EXPECT_LT(rate, 17.0f) << run.output;
    }
    EXPECT_NE(lateRun.output.find("NETTEST ball made, view AllocatedID: 1 on a client"), std::string::npos) << lateRun.output;
    EXPECT_EQ(lateRun.output.find("view " + doomedID), std::string::npos) << "the destroyed object stays gone:\n" << lateRun.output;
    EXPECT_EQ(lateRun.status, 0);
}
