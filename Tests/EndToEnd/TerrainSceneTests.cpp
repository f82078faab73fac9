// A terrain in the player: a data-builder scene with a heightmap ramp under its terrain collider and
// a ball dropped on it, run headless until the ball's C# behaviour prints where it rests.
#include "Runtime/Utilities/Format.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Tests/Textures/TextureTestSupport.h"
#include "Tools/databuilder/ScriptComponentLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_PLAYER_PATH)
#error "ILVAR_MANAGED_DIR must name the build's Data/Managed folder and ILVAR_PLAYER_PATH the player executable"
#endif

namespace
{
// The ramp: 33 x 33 samples over 32 x 32 units, rising along x from 0 to 4 (one in eight).
constexpr int kSide = 33;
constexpr float kRise = 4.0f;
constexpr float kWidth = 32.0f;
// The terrain's corner; the ball starts above local x 20, z 18.
constexpr float kCornerX = -16.0f;
constexpr float kCornerZ = -16.0f;
constexpr float kRadius = 0.5f;

std::string RampRows()
{
    std::string rows = "[";
    for (int j = 0; j < kSide; ++j)
    {
        rows += j == 0 ? "[" : ", [";
        for (int i = 0; i < kSide; ++i)
            rows += Format(i == 0 ? "%g" : ",%g", double(i) / (kSide - 1));
        rows += "]";
    }
    return rows + "]";
}

std::string Scene()
{
    return R"({"files": [{"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13},
    {"class": "GameObject", "local": 20, "fields": {"m_Name": "Terrain", "m_Component": [21, 22], "m_IsActive": true}},
    {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [)" +
           Format("%g, 0, %g", kCornerX, kCornerZ) + R"(]}},
    {"class": "TerrainCollider", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": true,
      "m_TerrainData": {"file": "sharedassets0.assets", "local": 2}}},
    {"class": "GameObject", "local": 30, "fields": {"m_Name": "Ball", "m_Component": [31, 32, 33, 34], "m_IsActive": true}},
    {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30, "m_LocalPosition": [4, 6, 2]}},
    {"class": "SphereCollider", "local": 32, "fields": {"m_GameObject": 30, "m_Radius": )" +
           Format("%g", kRadius) + R"(}},
    {"class": "Rigidbody", "local": 33, "fields": {"m_GameObject": 30, "m_Constraints": 112}},
    {"class": "MonoBehaviour", "local": 34, "fields": {"m_GameObject": 30, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "TerrainRest", "m_ClassName": "TerrainRest",
      "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}},
    {"class": "TerrainData", "local": 2, "fields": {"m_Name": "Ramp"}, "heightmap": {"resolution": 33, "size": [)" +
           Format("%g, %g, %g", kWidth, kRise, kWidth) + R"(], "heights": )" + RampRows() + "}}]}]}";
}
} // namespace

namespace
{
// Script components are written with their class's fields: the scripts run in this process before
// the first description is built, whichever test comes first.
void StartScripts()
{
    databuilder::StartObjectModel(nullptr);
    std::string error;
    static const bool started =
        databuilder::StartManagedScripts(ILVAR_MANAGED_DIR, {"IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"}, error);
    ASSERT_TRUE(started) << error;
    databuilder::InstallScriptComponentLayout();
}
} // namespace

// The ball lands on the ramp and, not rolling, stays where it landed: its centre one radius above
// the slope (measured across the slope, a little more straight up).
TEST(TerrainScene, ABallDroppedOnAHeightmapRampRestsOnItsSurface)
{
    ASSERT_NO_FATAL_FAILURE(StartScripts());
    PlayerRun run;
    ASSERT_NO_FATAL_FAILURE(endtoend::PlayScene(Scene(), "ilvar_terrain_", "100000", ILVAR_MANAGED_DIR, ILVAR_PLAYER_PATH, run));
    EXPECT_EQ(0, run.status) << run.output;
    const size_t at = run.output.find("Ball rests at: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "Ball rests at: %lf %lf %lf", &x, &y, &z), 3) << run.output;
    const double slope = kRise / kWidth;
    const double surface = (x - kCornerX) * slope;
    EXPECT_NEAR(y, surface + kRadius * std::sqrt(1.0 + slope * slope), 0.05) << run.output;
    // It landed near where it fell, far from the ramp's foot.
    EXPECT_NEAR(x, 4.0, 0.5) << run.output;
    EXPECT_NEAR(z, 2.0, 0.5) << run.output;
    const size_t speed = run.output.find("Ball speed: ");
    ASSERT_NE(speed, std::string::npos) << run.output;
    EXPECT_LT(std::atof(run.output.c_str() + speed + 12), 0.05) << run.output;
}

namespace
{
// The ramp drawn by a Terrain component: a camera above the ramp's near edge looks down at it over
// a blue clear colour, lit by a directional light; a script captures the frame.
std::string DrawnScene()
{
    const std::string resources = "Library/ilvar default resources";
    return R"({"files": [{"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13},
    {"class": "GameObject", "local": 20, "fields": {"m_Name": "Terrain", "m_Component": [21, 22, 23], "m_IsActive": true}},
    {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [)" +
           Format("%g, 0, %g", kCornerX, kCornerZ) + R"(]}},
    {"class": "TerrainCollider", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": true,
      "m_TerrainData": {"file": "sharedassets0.assets", "local": 2}}},
    {"class": "MonoBehaviour", "local": 23, "fields": {"m_GameObject": 20, "m_Enabled": 1,
      "m_Script": {"file": ")" + resources + R"(", "local": 12000}, "m_TerrainData": {"file": "sharedassets0.assets", "local": 2}}},
    {"class": "GameObject", "local": 40, "fields": {"m_Name": "Camera", "m_Component": [41, 42], "m_IsActive": true}},
    {"class": "Transform", "local": 41, "fields": {"m_GameObject": 40, "m_LocalPosition": [0, 14, -30],
      "m_LocalRotation": [0.2588, 0, 0, 0.9659]}},
    {"class": "Camera", "local": 42, "fields": {"m_GameObject": 40, "m_Enabled": 1, "m_ClearFlags": 2,
      "m_BackGroundColor": [0, 0, 1, 1], "field of view": 60, "near clip plane": 0.3, "far clip plane": 200}},
    {"class": "GameObject", "local": 50, "fields": {"m_Name": "Sun", "m_Component": [51, 52], "m_IsActive": true}},
    {"class": "Transform", "local": 51, "fields": {"m_GameObject": 50, "m_LocalRotation": [0.5, 0, 0, 0.866]}},
    {"class": "Light", "local": 52, "fields": {"m_GameObject": 50, "m_Enabled": 1, "m_Type": 1}},
    {"class": "GameObject", "local": 60, "fields": {"m_Name": "Shot", "m_Component": [61, 62], "m_IsActive": true}},
    {"class": "Transform", "local": 61, "fields": {"m_GameObject": 60}},
    {"class": "MonoBehaviour", "local": 62, "fields": {"m_GameObject": 60, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "SceneShot", "m_ClassName": "SceneShot",
      "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}},
    {"class": "TerrainData", "local": 2, "fields": {"m_Name": "Ramp"}, "heightmap": {"resolution": 33, "size": [)" +
           Format("%g, %g, %g", kWidth, kRise, kWidth) + R"(], "heights": )" + RampRows() + "}}]}]}";
}
} // namespace

// The camera's cull reaches the Terrain component, whose patches cover the middle of the frame.
TEST(TerrainScene, TheTerrainComponentDrawsItsPatches)
{
    ASSERT_NO_FATAL_FAILURE(StartScripts());
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_terrain_drawn_");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_terrain_drawn_");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(DrawnScene(), folder, ILVAR_MANAGED_DIR));
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000");
    std::string png;
    const bool shot = ReadStringFromFile(&png, userFolder + "/ilvar/Documents/scene.png");
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        WriteBytesToFile(png.data(), png.size(), Format("%s/terrain_patches.png", directory));
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(shot) << run.output;
    int width = 0, height = 0, colorType = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodePNG(std::vector<uint8_t>(png.begin(), png.end()), width, height, colorType, rgba));
    // The middle of the frame looks at the ramp; the top row at the sky.
    const uint8_t* middle = rgba.data() + (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
    const uint8_t* top = rgba.data() + size_t(width / 2) * 4;
    EXPECT_FALSE(middle[0] < 8 && middle[1] < 8 && middle[2] > 247) << "the patches cover the middle\n" << run.output;
    EXPECT_TRUE(top[0] < 8 && top[1] < 8 && top[2] > 247) << "clear colour above the terrain";
}
