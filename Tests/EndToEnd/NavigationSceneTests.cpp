// A data-builder scene with a navigation mesh played headless by the player: agents walk, avoid
// each other and an obstacle on a rolling ball, and cross an off-mesh link; and scenes whose
// navigation data is bad.
#include "Runtime/Utilities/Format.h"
#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_DATABUILDER_PATH)
#error "ILVAR_MANAGED_DIR must name the build's Data/Managed folder, ILVAR_PLAYER_PATH the player and ILVAR_DATABUILDER_PATH the data builder"
#endif

namespace
{
// One tile 30 x 20: the floor [0,20] x [0,20] (polygon 0), the platform [24,30] x [0,20]
// (polygon 1), and a link from (19, 0, 14) to (25, 0, 14) (polygon 2, reference 66: salt 1 above 6
// polygon bits).
const char* kNavMesh = R"({"origin": [0, 0, 0], "tileWidth": 30, "tileHeight": 20, "maxPolys": 64,
    "tiles": [{"x": 0, "y": 0,
      "verts": [0, 0, 0,  0, 0, 20,  20, 0, 20,  20, 0, 0,  24, 0, 0,  24, 0, 20,  30, 0, 20,  30, 0, 0],
      "polys": [{"verts": [0, 1, 2, 3], "flags": 1, "area": 0}, {"verts": [4, 5, 6, 7], "flags": 1, "area": 0}],
      "offMesh": [{"start": [19, 0, 14], "end": [25, 0, 14], "radius": 0.5, "bidirectional": true}]}]})";

// Emits a GameObject at local and its Transform at local + 1, so callers keep that second number
// free. The components text must bring its own leading comma: local 20 with ", 22" gives
// m_Component [21, 22]. The result ends in a comma, so another object has to follow it.
std::string GameObjectWith(int local, const char* name, const std::string& components, const char* position)
{
    return Format(R"({"class": "GameObject", "local": %d, "fields": {"m_Name": "%s", "m_Component": [%d%s], "m_IsActive": true}},
        {"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": %s}},)",
                  local, name, local + 1, components.c_str(), local + 1, local, position);
}

// The managers, the ground, three agents, the ball with its obstacle, the link and the script;
// meshField is the NavMesh asset's description fields. The asset is in the shared assets, or with
// meshInScene in the scene's own file beside its settings (where the data builder bakes one).
std::string SceneDescription(const std::string& meshField, bool meshInScene = false)
{
    // The list grows as text: each piece ends in a comma except the MonoBehaviour appended last. A
    // new object belongs before that one, or the JSON breaks.
    std::string objects = R"(
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "PhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "NavMeshLayers", "local": 17},)";
    // A bare number points into the same file, a file and local pair into another, so the
    // settings' reference changes along with the place of the mesh.
    if (meshInScene)
        objects += R"({"class": "NavMesh", "local": 18, )" + meshField + R"(},
        {"class": "NavMeshSettings", "local": 19, "fields": {"m_NavMesh": 18}},)";
    else
        objects += R"({"class": "NavMeshSettings", "local": 19, "fields": {"m_NavMesh": {"file": "sharedassets0.assets", "local": 2}}},)";
    // The box is 1 thick and centred at y = -0.5, so its top lies at y = 0, the height of the
    // mesh's vertices. It also fills the gap from x = 20 to 24 between the two polygons.
    objects += GameObjectWith(20, "Ground", ", 22", "[15, -0.5, 10]");
    objects += R"({"class": "BoxCollider", "local": 22, "fields": {"m_GameObject": 20, "m_Size": [30, 1, 20]}},)";
    // Agents 0 and 1 begin at opposite ends of nearly the same lane, 0.3 apart in z where their
    // radii add up to 1, so straight walks along x would collide. Agent 2 stands at z = 14, in
    // line with the link.
    const char* starts[] = {"[2, 0, 8]", "[18, 0, 8.3]", "[2, 0, 14]"};
    for (int i = 0; i < 3; ++i)
    {
        // Three numbers an agent: GameObjects at 30, 33 and 36, Transforms one above,
        // NavMeshAgents two above. The highest is 38, clear of the ball at 50.
        const int local = 30 + 3 * i;
        objects += GameObjectWith(local, Format("Agent%d", i).c_str(), Format(", %d", local + 2), starts[i]);
        objects += Format(R"({"class": "NavMeshAgent", "local": %d, "fields": {"m_GameObject": %d, "m_Enabled": 1, "m_Radius": 0.5,
            "m_Speed": 3.5, "m_Acceleration": 8, "avoidancePriority": 50, "m_AngularSpeed": 120, "m_StoppingDistance": 0.3,
            "m_AutoTraverseOffMeshLink": true, "m_AutoBraking": true, "m_AutoRepath": true, "m_Height": 2, "m_BaseOffset": 0,
            "m_WalkableMask": 4294967295, "m_ObstacleAvoidanceType": 4}},)",
                          local + 2, local);
    }
    // A centre at 0.5 with radius 0.5 rests the ball on the ground. It starts at x = 10, halfway
    // between agents 0 and 1, and at z = 5, short of their lane at about 8; the Rigidbody lets
    // physics move it.
    objects += GameObjectWith(50, "Ball", ", 52, 53, 54", "[10, 0.5, 5]");
    objects += R"({"class": "SphereCollider", "local": 52, "fields": {"m_GameObject": 50, "m_Radius": 0.5}},
        {"class": "Rigidbody", "local": 53, "fields": {"m_GameObject": 50}},
        {"class": "NavMeshObstacle", "local": 54, "fields": {"m_GameObject": 50, "m_Enabled": 1, "m_Radius": 0.5, "m_Height": 1}},)";
    objects += GameObjectWith(60, "Link", ", 62", "[19, 0, 14]");
    // The reference must match the link's polygon in kNavMesh: (1 << 6) + 2 = 66. One more ground
    // polygon there would make the link polygon 3 and this 67.
    objects += R"({"class": "OffMeshLink", "local": 62, "fields": {"m_GameObject": 60, "m_DtPolyRef": 66, "m_CostOverride": -1,
        "m_BiDirectional": true, "m_Activated": true}},)";
    objects += GameObjectWith(100, "Walkers", ", 102", "[0, 0, 0]");
    objects += R"({"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})";
    // Local numbers count per file, so the script at 1 and the mesh at 2 do not clash with
    // PlayerSettings and InputManager in mainData.
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "NavWalkers", "m_ClassName": "NavWalkers",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}})" +
           (meshInScene ? std::string() : R"(,
        {"class": "NavMesh", "local": 2, )" + meshField + "}") +
           "]}]}";
}

PlayerRun Play(const std::string& description)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_navscene_");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_navscene_");
    PlayerRun run;
    endtoend::BuildDataFolder(description, folder, ILVAR_MANAGED_DIR);
    // A fatal assertion inside BuildDataFolder returns from that function alone, so the failure
    // has to be asked for here. The player is then skipped, but both folders are still deleted and
    // a default PlayerRun comes back.
    if (!::testing::Test::HasFatalFailure())
        run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000000");
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    return run;
}

struct Sample
{
    float x = 0, z = 0, radius = 0;
};

// "Nav <frame> <who>: x z radius" lines by frame, then by who ("agent 0", "ball").
std::map<int, std::map<std::string, Sample>> Samples(const std::string& output)
{
    std::map<int, std::map<std::string, Sample>> samples;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        int frame = 0;
        char who[32] = {};
        Sample s;
        // Five conversions must succeed, which drops other log lines. The name stops at the colon
        // and at 31 characters, leaving room for the terminator. "Nav 12 agent 0: 2.5 8 0.5"
        // becomes samples[12]["agent 0"] with x 2.5, z 8, radius 0.5; a repeated frame and name
        // overwrites the earlier sample.
        if (std::sscanf(line.c_str(), "Nav %d %31[a-z0-9 ]: %f %f %f", &frame, who, &s.x, &s.z, &s.radius) == 5)
            samples[frame][who] = s;
    }
    return samples;
}

TEST(NavigationScene, AgentsAvoidEachOtherAndTheBallCrossALinkAndStopAtTheirDestinations)
{
    const PlayerRun run = Play(SceneDescription(R"("fields": {"m_Name": "Floor"}, "navMesh": )" + std::string(kNavMesh)));
    ASSERT_EQ(run.status, 0) << run.output;
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(run.output.find(Format("Destination %d accepted: True\n", i)), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Failed to create agent"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("On a link: agent 2 frame"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" component True occupied True\n"), std::string::npos) << run.output;

    const auto samples = Samples(run.output);
    // The loop below would pass with nothing to look at, and rbegin() needs a last frame, so a
    // minimum of samples comes first.
    ASSERT_GE(samples.size(), 20u) << run.output;
    float nearestToBall = 1e9f;
    for (const auto& [frame, at] : samples)
    {
        // Three agents and the ball. A frame with one missing ends the test here, before at()
        // could throw on the absent name.
        ASSERT_EQ(at.size(), 4u) << frame;
        const Sample& ball = at.at("ball");
        for (int i = 0; i < 3; ++i)
        {
            const Sample& a = at.at(Format("agent %d", i));
            for (int j = i + 1; j < 3; ++j)
            {
                const Sample& b = at.at(Format("agent %d", j));
                // Circles that just touch are the sum of their radii apart; with 0.05 of overlap
                // tolerated, two agents of radius 0.5 may come to 0.95.
                EXPECT_GE(std::hypot(a.x - b.x, a.z - b.z), a.radius + b.radius - 0.05f) << "agents " << i << ", " << j << " at frame " << frame;
            }
            const float toBall = std::hypot(a.x - ball.x, a.z - ball.z);
            nearestToBall = std::min(nearestToBall, toBall);
            EXPECT_GE(toBall, a.radius + ball.radius - 0.05f) << "agent " << i << " and the ball at frame " << frame;
        }
    }
    // The ball rolled across the lane the pair walks, and they went round it.
    EXPECT_GT(samples.rbegin()->second.at("ball").z, 8.0f) << run.output;
    // Keeps the clearance check from passing idly: some agent has to have come within 2 of the
    // ball's centre.
    EXPECT_LT(nearestToBall, 2.0f) << run.output;
    for (int i = 0; i < 3; ++i)
    {
        float distance = -1.0f, stopping = -1.0f;
        const size_t at = run.output.find(Format("Arrived %d: ", i));
        ASSERT_NE(at, std::string::npos) << run.output;
        // %*d reads the agent's index without counting it, so two conversions are expected. The
        // search result is checked first because npos is no offset to add to the pointer.
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, "Arrived %*d: %f of %f", &distance, &stopping), 2);
        EXPECT_LE(distance, stopping + 0.01f) << "agent " << i << "\n" << run.output;
    }
}

// The scene's settings complete before the other objects of their file: a mesh baked into the
// scene's own file was not made yet when they looked for it, and its agents had no mesh to walk on.
TEST(NavigationScene, AMeshBakedInTheScenesOwnFileIsTheOneItsAgentsWalkOn)
{
    // The mesh comes from a bake description and goes into mainData as object 18. kNavMesh plays
    // no part, and neither link nor spacing is checked; accepted destinations and arrivals show
    // that the mesh was found.
    const PlayerRun run =
        Play(SceneDescription(R"("fields": {"m_Name": "Baked"}, "navMesh": {"bake": {"agentRadius": 0.5, "cellSize": 0.25}})", true));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Failed to create agent"), std::string::npos) << run.output;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE(run.output.find(Format("Destination %d accepted: True\n", i)), std::string::npos) << run.output;
        float distance = -1.0f, stopping = -1.0f;
        const size_t at = run.output.find(Format("Arrived %d: ", i));
        ASSERT_NE(at, std::string::npos) << run.output;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, "Arrived %*d: %f of %f", &distance, &stopping), 2);
        EXPECT_LE(distance, stopping + 0.01f) << "agent " << i << "\n" << run.output;
    }
}

// Bad data must not stop the player: it exits with 0 and logs the failure at each stage, from the
// asset to the agents to the script's SetDestination calls.
TEST(NavigationScene, MeshDataCutShortLogsAndTheLevelPlaysOnWithoutPlacedAgents)
{
    // A tile-set header that stops after its magic.
    const PlayerRun run = Play(SceneDescription(R"("fields": {"m_Name": "Floor", "m_MeshData": [84, 69, 83, 77, 1, 0]})"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Creating NavMesh failed"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Failed to create agent because there is no valid NavMesh"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."), std::string::npos)
        << run.output;
    // The script still got as far as its report on the last agent; the distance in it is not
    // judged.
    EXPECT_NE(run.output.find("Arrived 2: "), std::string::npos) << run.output;
}

TEST(NavigationScene, ADescriptionTheTileWriterCannotMakeFailsTheBuildNamingTheObject)
{
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_navscene_");
    ASSERT_FALSE(folder.empty());
    // Each case breaks one rule. The first has 7 vertices and indices 0 to 6, so just the
    // polygon's vertex count is wrong; the second has 3 vertices, so 0 to 2 are valid and 9 is
    // not.
    const struct
    {
        const char* name;
        const char* navMesh;
        const char* message;
    } cases[] = {
        {"7 vertices", R"({"tiles": [{"verts": [0,0,0, 0,0,1, 1,0,1, 1,0,0, 2,0,0, 2,0,1, 3,0,1], "polys": [{"verts": [0, 1, 2, 3, 4, 5, 6]}]}]})",
         "7 vertices (3 to 6 allowed)"},
        {"an index out of range", R"({"tiles": [{"verts": [0,0,0, 0,0,1, 1,0,1], "polys": [{"verts": [0, 1, 9]}]}]})",
         "polygon 0: vertex index 9 out of range"},
    };
    for (const auto& c : cases)
    {
        const std::string description = AppendPathName(folder, "scene.json");
        const std::string text =
            std::string(R"({"files": [{"path": "mainData", "objects": [{"class": "NavMesh", "local": 3, "navMesh": )") + c.navMesh + "}]}]}";
        ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), description));
        const PlayerRun run = RunCommand(std::string(ILVAR_DATABUILDER_PATH) + " " + description + " " + AppendPathName(folder, "out"));
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
        // The 3 is the NavMesh's local number in the text above; the two change together.
        EXPECT_NE(run.output.find("object 3 (NavMesh)"), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
    }
    DeleteFileOrDirectory(folder);
}
} // namespace
