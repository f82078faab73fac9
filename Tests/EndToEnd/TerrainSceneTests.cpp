// A terrain in the player: a data-builder scene with a heightmap ramp under its terrain collider and
// a ball dropped on it, run headless until the ball's C# behaviour prints where it rests.
#include "Runtime/Utilities/Format.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Tests/Textures/TextureTestSupport.h"
#include "Tools/databuilder/ScriptComponentLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// With a width of 32, a corner at -16 on both axes centres the terrain on the origin: it covers
// -16 to 16 along x and z.
constexpr float kCornerZ = -16.0f;
// Goes into both the collider and the expected resting height, so the two change together.
constexpr float kRadius = 0.5f;

// Builds the heights as a JSON array of kSide equal rows. A sample is a fraction of the terrain's
// height, not a length: the middle one, i = 16, is 16 / 32 = 0.5, which a height of 4 turns into 2
// units.
std::string RampRows()
{
    std::string rows = "[";
    for (int j = 0; j < kSide; ++j)
    {
        rows += j == 0 ? "[" : ", [";
        // Dividing by the 32 gaps between samples rather than by the 33 samples makes the last
        // value exactly 1, so the ramp reaches its full rise at the far edge.
        for (int i = 0; i < kSide; ++i)
            rows += Format(i == 0 ? "%g" : ",%g", double(i) / (kSide - 1));
        rows += "]";
    }
    return rows + "]";
}

// Joins raw JSON pieces with the few numbers taken from the constants. Objects refer to each other
// by their "local" number: a GameObject lists its components and each of them names the GameObject
// back, so both ends must change together. The heightmap's resolution is written out as 33 and has
// to agree with kSide.
std::string Scene()
{
    // The ball starts at world (4, 6, 2). Less the corner that is local x 20, where the ramp is 20
    // / 8 = 2.5 high, so the ball has room to fall before it touches.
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
    // The object model comes first, then the managed scripts, then the layout that describes
    // script components by their classes' fields. Scenes with MonoBehaviours are built only after
    // all three.
    databuilder::StartObjectModel(nullptr);
    std::string error;
    // The static makes the scripts start once per process: the first caller runs the initialiser,
    // and later tests reuse its result.
    static const bool started =
        databuilder::StartManagedScripts(ILVAR_MANAGED_DIR, {"IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"}, error);
    // A fatal assertion only leaves the function it stands in, which must return void. Callers
    // therefore wrap this helper in ASSERT_NO_FATAL_FAILURE to stop as well.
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
    // The scan starts at the label, so whatever else the player printed before it does not matter.
    // All three numbers must be read before they are used.
    const size_t at = run.output.find("Ball rests at: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "Ball rests at: %lf %lf %lf", &x, &y, &z), 3) << run.output;
    const double slope = kRise / kWidth;
    // Back to the terrain's own x, then up the slope: at x = 4 this is (4 + 16) * 0.125 = 2.5.
    const double surface = (x - kCornerX) * slope;
    // The centre is one radius from the slope at a right angle, which is radius * sqrt(1 + slope *
    // slope) straight up. Here that is 0.5 * 1.0078 = 0.504, so a ball at x = 4 should have its
    // centre near y = 3.004.
    EXPECT_NEAR(y, surface + kRadius * std::sqrt(1.0 + slope * slope), 0.05) << run.output;
    // It landed near where it fell, far from the ramp's foot.
    EXPECT_NEAR(x, 4.0, 0.5) << run.output;
    // The ramp is level along z, so nothing should carry the ball away from the z it was dropped
    // at.
    EXPECT_NEAR(z, 2.0, 0.5) << run.output;
    const size_t speed = run.output.find("Ball speed: ");
    ASSERT_NE(speed, std::string::npos) << run.output;
    // 12 is the length of "Ball speed: ", so the number is read from just after the label; a
    // change to the label needs a change here.
    EXPECT_LT(std::atof(run.output.c_str() + speed + 12), 0.05) << run.output;
}

namespace
{
// The ramp drawn by a Terrain component: a camera above the ramp's near edge looks down at it over
// a blue clear colour, lit by a directional light; a script captures the frame.
std::string DrawnScene()
{
    // The drawing component's script is taken from this built-in resource file, while the
    // capturing script comes from the scene's own sharedassets0.assets.
    const std::string resources = "Library/ilvar default resources";
    // Collider and drawing component share one TerrainData, so what is drawn is the same ramp. The
    // camera's rotation is 30 degrees about x (0.2588 is the sine of 15): from y 14, z -30 its
    // middle ray drops 12 units to the ramp's height of 2 at x = 0 and lands near z = -9, well
    // inside the terrain.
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
    // The player reads its data from the first folder, and the script's capture is looked for
    // under this one.
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_terrain_drawn_");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(DrawnScene(), folder, ILVAR_MANAGED_DIR));
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000");
    std::string png;
    // Only remembered here and asserted after the folders are deleted, so a run without a picture
    // still cleans up.
    const bool shot = ReadStringFromFile(&png, userFolder + "/ilvar/Documents/scene.png");
    // Copies the frame out before it is judged, so a picture that fails the checks below can still
    // be looked at.
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        WriteBytesToFile(png.data(), png.size(), Format("%s/terrain_patches.png", directory));
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(shot) << run.output;
    int width = 0, height = 0, colorType = 0;
    std::vector<uint8_t> rgba;
    // Everything after this indexes into the decoded pixels, so a failed decode has to end the
    // test. The pixels are four bytes each, top row first.
    ASSERT_TRUE(DecodePNG(std::vector<uint8_t>(png.begin(), png.end()), width, height, colorType, rgba));
    // The middle of the frame looks at the ramp; the top row at the sky.
    const uint8_t* middle = rgba.data() + (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
    // Read as a vertical angle, the 60 degree view reaches 30 degrees above a camera pitched 30
    // degrees down. The top row then looks level from y = 14, over a ramp that ends at 4, and can
    // only show the clear colour.
    const uint8_t* top = rgba.data() + size_t(width / 2) * 4;
    // Blue (0, 0, 255) with a little tolerance is the clear colour. This only requires that
    // something else was drawn in the middle; the patches' own shade is not checked.
    EXPECT_FALSE(middle[0] < 8 && middle[1] < 8 && middle[2] > 247) << "the patches cover the middle\n" << run.output;
    EXPECT_TRUE(top[0] < 8 && top[1] < 8 && top[2] > 247) << "clear colour above the terrain";
}

namespace
{
// The dressed terrain: 200 x 200 units at y 2, flat at height 1, with a splat and grass given by the
// terrain's script, two mesh trees 20 units in front of a level camera and three trees 145 units
// away drawn as billboards, a strong wind across the view (left out on request), a shadowing sun and
// a ball dropped beside the view.
constexpr float kTerrainY = 2.0f;

// Writes the tree list with positions as fractions of the terrain's size: x 93 becomes 93 / 200 =
// 0.465, and y 0.1 of the height 10 is 1, the level of the flat ground. Each tree uses index 0,
// the single prototype in the scene.
std::string TreeInstances()
{
    // World x and z. The camera stands at x 100, z 5, so the first two are 20 units ahead, 7 to
    // either side of its line, and the last three are 145 ahead. The scene's m_TreeBillboardStart
    // of 50 lies between the two groups.
    const float kTrees[][2] = {{93, 25}, {107, 25}, {88, 150}, {100, 150}, {112, 150}};
    std::string list;
    for (const auto& at : kTrees)
        list += Format(R"(%s{"position": [%g, 0.1, %g], "widthScale": 1, "heightScale": 1, "color": {"rgba": 4294967295},
          "lightmapColor": {"rgba": 4294967295}, "index": 0})",
                       list.empty() ? "" : ", ", double(at[0] / 200.0f), double(at[1] / 200.0f));
    return list;
}

// Puts the scene together in parts: the flat heightmap, the objects of mainData, the wind zone
// when asked for, then the shared assets with the scripts, the tree and the terrain data. Apart
// from the wind zone both variants are identical, so a difference between their frames can be put
// down to the wind.
std::string DressedScene(bool wind)
{
    const std::string resources = "Library/ilvar default resources";
    // Each sample is 0.1 of the terrain's height of 10, so the ground is 1 unit above the
    // terrain's own origin and at world y 3 once kTerrainY is added.
    std::string heights = "[";
    for (int j = 0; j < 33; ++j)
    {
        heights += j == 0 ? "[" : ", [";
        for (int i = 0; i < 33; ++i)
            heights += i == 0 ? "0.1" : ",0.1";
        heights += "]";
    }
    heights += "]";
    std::string objects = R"(
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13, "fields": {"m_CurrentQuality": 3}},
    {"class": "RenderSettings", "local": 19, "fields": {"m_AmbientLight": [0.25, 0.25, 0.25, 1]}},
    {"class": "GameObject", "local": 20, "fields": {"m_Name": "Terrain", "m_Component": [21, 22, 23, 24], "m_IsActive": true}},
    {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [0, )" +
                          Format("%g", double(kTerrainY)) + R"(, 0]}},
    {"class": "TerrainCollider", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": true,
      "m_TerrainData": {"file": "sharedassets0.assets", "local": 2}}},
    {"class": "MonoBehaviour", "local": 23, "fields": {"m_GameObject": 20, "m_Enabled": 1,
      "m_Script": {"file": ")" + resources + R"(", "local": 12000}, "m_TerrainData": {"file": "sharedassets0.assets", "local": 2},
      "m_TreeBillboardStart": 50, "m_TreeCrossFadeWidth": 10, "m_TreeDrawDistance": 300, "m_DetailDrawDistance": 80}},
    {"class": "MonoBehaviour", "local": 24, "fields": {"m_GameObject": 20, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}}},
    {"class": "GameObject", "local": 40, "fields": {"m_Name": "Camera", "m_Component": [41, 42], "m_IsActive": true, "m_Tag": 5}},
    {"class": "Transform", "local": 41, "fields": {"m_GameObject": 40, "m_LocalPosition": [100, 6, 5]}},
    {"class": "Camera", "local": 42, "fields": {"m_GameObject": 40, "m_Enabled": 1, "m_ClearFlags": 2,
      "m_BackGroundColor": [0, 0, 1, 1], "field of view": 60, "near clip plane": 0.3, "far clip plane": 400}},
    {"class": "GameObject", "local": 50, "fields": {"m_Name": "Sun", "m_Component": [51, 52], "m_IsActive": true}},
    {"class": "Transform", "local": 51, "fields": {"m_GameObject": 50, "m_LocalRotation": [0.5, 0, 0, 0.866]}},
    {"class": "Light", "local": 52, "fields": {"m_GameObject": 50, "m_Enabled": 1, "m_Type": 1, "m_Shadows": {"m_Type": 1}}},
    {"class": "GameObject", "local": 30, "fields": {"m_Name": "Ball", "m_Component": [31, 32, 33, 34], "m_IsActive": true}},
    {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30, "m_LocalPosition": [60, 8, 40]}},
    {"class": "SphereCollider", "local": 32, "fields": {"m_GameObject": 30, "m_Radius": 0.5}},
    {"class": "Rigidbody", "local": 33, "fields": {"m_GameObject": 30, "m_Constraints": 112}},
    {"class": "MonoBehaviour", "local": 34, "fields": {"m_GameObject": 30, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 3}}})";
    // The piece begins with a comma because it continues the object list, so it has to follow a
    // complete object. The zone is turned 90 degrees about y, from +z to +x, which is across the
    // view of a camera looking along +z.
    if (wind)
        objects += R"(,
    {"class": "GameObject", "local": 60, "fields": {"m_Name": "Wind", "m_Component": [61, 62], "m_IsActive": true}},
    {"class": "Transform", "local": 61, "fields": {"m_GameObject": 60, "m_LocalRotation": [0, 0.7071068, 0, 0.7071068]}},
    {"class": "WindZone", "local": 62, "fields": {"m_GameObject": 60, "m_Enabled": 1, "m_Mode": 0, "m_Radius": 20, "m_WindMain": 2,
      "m_WindTurbulence": 1, "m_WindPulseMagnitude": 0.5, "m_WindPulseFrequency": 0.01}})";
    // The tree is an inactive GameObject in the shared assets, reached through the prototype's
    // "prefab" number. Its mesh is a flat card 3 wide and 8 high, standing on its origin with its
    // normals towards the camera, and its orange material is the colour the test looks for.
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + R"(]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "TerrainDressing", "m_ClassName": "TerrainDressing",
      "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}},
    {"class": "MonoScript", "local": 3, "fields": {"m_Name": "TerrainBallRest", "m_ClassName": "TerrainBallRest",
      "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}},
    {"class": "Mesh", "local": 10, "fields": {"m_Name": "Crown"}, "mesh": {
      "vertices": [[-1.5, 0, 0], [1.5, 0, 0], [-1.5, 8, 0], [1.5, 8, 0]], "normals": [[0, 0, -1], [0, 0, -1], [0, 0, -1], [0, 0, -1]],
      "uv": [[0, 0], [1, 0], [0, 1], [1, 1]], "subMeshes": [{"indices": [0, 2, 1, 2, 3, 1]}]}},
    {"class": "GameObject", "local": 11, "fields": {"m_Name": "Tree", "m_Component": [12, 13, 14], "m_IsActive": false}},
    {"class": "Transform", "local": 12, "fields": {"m_GameObject": 11}},
    {"class": "MeshFilter", "local": 13, "fields": {"m_GameObject": 11, "m_Mesh": 10}},
    {"class": "MeshRenderer", "local": 14, "fields": {"m_GameObject": 11, "m_Enabled": true, "m_Materials": [15]}},
    {"class": "Material", "local": 15, "fields": {"m_Name": "Leaves", "m_Shader": {"file": ")" +
           resources + R"(", "local": 30008},
      "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [0.9, 0.45, 0.1, 1]]]}}},
    {"class": "TerrainData", "local": 2, "fields": {"m_Name": "Field", "m_DetailDatabase": {
        "m_TreePrototypes": [{"prefab": 11, "bendFactor": 1}], "m_TreeInstances": [)" +
           TreeInstances() + R"(]}},
      "heightmap": {"resolution": 33, "size": [200, 10, 200], "heights": )" + heights + "}}]}]}";
}

// What one run leaves for the checks. The log and status are set as soon as the player ends; the
// size and pixels follow only if the picture was found and decoded.
struct DressedRun
{
    PlayerRun run;
    int width = 0;
    int height = 0;
    // Four bytes a pixel, top row first, without padding: pixel (x, row) starts at (row * width +
    // x) * 4.
    std::vector<uint8_t> rgba;
};

// Builds the scene, plays it and decodes the frame the script saved. The result goes out through a
// reference because the fatal assertions need a void function, so callers must check for a fatal
// failure before using it.
void PlayDressed(bool wind, DressedRun& result)
{
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_terrain_dressed_");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_terrain_dressed_");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(DressedScene(wind), folder, ILVAR_MANAGED_DIR));
    result.run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000");
    std::string png;
    const bool shot = ReadStringFromFile(&png, userFolder + "/ilvar/Documents/terrain.png");
    // The name depends on the wind, so the second run does not overwrite the first one's picture.
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        WriteBytesToFile(png.data(), png.size(), Format("%s/terrain_dressed%s.png", directory, wind ? "" : "_no_wind"));
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    // Asserted only now, with the log already in the result and both folders gone, so a failed run
    // cleans up too.
    ASSERT_EQ(result.run.status, 0) << result.run.output;
    ASSERT_TRUE(shot) << result.run.output;
    int colorType = 0;
    ASSERT_TRUE(DecodePNG(std::vector<uint8_t>(png.begin(), png.end()), result.width, result.height, colorType, result.rgba));
}

// Where the script's probe fell, in PNG rows (top first).
bool ProbeAt(const std::string& output, const std::string& name, int height, int& x, int& row)
{
    // The name must be spelled exactly as the script prints it, with the colon included in the
    // search.
    const size_t at = output.find("Probe " + name + ": ");
    int y = 0;
    // 8 counts the label's fixed characters, "Probe " and ": ". For "grass" the numbers start 5 +
    // 8 = 13 characters after the match. A missing label or fewer than two numbers returns false
    // and leaves row untouched.
    if (at == std::string::npos || std::sscanf(output.c_str() + at + name.size() + 8, "%d %d", &x, &y) != 2)
        return false;
    // The script counts y from the bottom and the PNG counts rows from the top: y 0 is the last
    // row, height - 1.
    row = height - 1 - y;
    return true;
}
} // namespace

// Patches, grass, mesh trees and billboards all stand where the script's probes fall; without the
// wind the mesh trees stand otherwise; the ball rests on the surface the terrain reports.
TEST(TerrainScene, ADressedTerrainDrawsPatchesGrassTreesAndBillboards)
{
    ASSERT_NO_FATAL_FAILURE(StartScripts());
    DressedRun windy;
    ASSERT_NO_FATAL_FAILURE(PlayDressed(true, windy));
    // The windy run's log serves the whole test, including the tree's position when the calm frame
    // is compared later.
    const std::string& output = windy.run.output;
    // Takes the run as an argument so that it reads either frame. It does not check the position:
    // callers test or clamp x and row first.
    auto pixel = [&](const DressedRun& r, int x, int row) { return r.rgba.data() + (size_t(row) * size_t(r.width) + size_t(x)) * 4; };
    for (const char* name : {"patch", "grass", "mesh tree", "billboard"})
    {
        int x = 0, row = 0;
        ASSERT_TRUE(ProbeAt(output, name, windy.height, x, row)) << name << "\n" << output;
        // A probe may fall outside the frame, and reading there would run past the pixels, so this
        // must hold before the lookup.
        ASSERT_TRUE(x >= 0 && x < windy.width && row >= 0 && row < windy.height) << name << " " << x << "," << row;
        const uint8_t* p = pixel(windy, x, row);
        EXPECT_FALSE(p[0] < 8 && p[1] < 8 && p[2] > 247) << name << " shows the clear colour at " << x << "," << row;
        if (std::string(name) == "grass")
        {
            // Green has to lead both red and blue by more than 30, which neither a grey nor the
            // blue clear colour can do.
            EXPECT_TRUE(p[1] > p[0] + 30 && p[1] > p[2] + 30) << "green blades " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
        if (std::string(name) == "mesh tree" || std::string(name) == "billboard")
        {
            // The crown's material has red 0.9 against blue 0.1. Light dims both, so the check
            // asks for red ahead of blue rather than for an exact colour.
            EXPECT_TRUE(p[0] > p[2] + 30) << name << ": the orange crown " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    }
    // The sky above the trees.
    EXPECT_TRUE(pixel(windy, windy.width / 2, 0)[2] > 247);

    const size_t at = output.find("Ball height: ");
    ASSERT_NE(at, std::string::npos) << output;
    double y = 0, expected = 0;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "Ball height: %lf expected: %lf", &y, &expected), 2) << output;
    // First the terrain's own answer is held against the scene's numbers: 2 for its position, 1
    // for the ground and 0.5 for the ball's radius make 3.5. Only then is the ball's simulated
    // height compared with it, with a wider tolerance.
    EXPECT_NEAR(expected, kTerrainY + 1.0 + 0.5, 1e-3);
    EXPECT_NEAR(y, expected, 0.05) << output;

    // Without the wind the mesh trees stand upright: the frames differ around them.
    DressedRun calm;
    ASSERT_NO_FATAL_FAILURE(PlayDressed(false, calm));
    // The frames are compared pixel by pixel at the same positions, which needs equal sizes.
    ASSERT_EQ(calm.width, windy.width);
    ASSERT_EQ(calm.height, windy.height);
    int treeX = 0, treeRow = 0;
    ASSERT_TRUE(ProbeAt(output, "mesh tree", windy.height, treeX, treeRow));
    int differing = 0;
    // Half the side of the square compared around the tree: a frame 800 wide gives 100, so at most
    // 200 x 200 pixels. The loops clamp the square to the frame, as the tree may stand near an
    // edge.
    const int half = windy.width / 8;
    for (int row = std::max(0, treeRow - half); row < std::min(windy.height, treeRow + half); ++row)
        for (int x = std::max(0, treeX - half); x < std::min(windy.width, treeX + half); ++x)
        {
            const uint8_t* a = pixel(windy, x, row);
            const uint8_t* b = pixel(calm, x, row);
            // Counts a pixel when its three channel differences add up to more than 30, so 10 in
            // each channel is still taken as equal. The bytes are widened to int before the
            // subtraction, so a negative difference does not wrap.
            differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30 ? 1 : 0;
        }
    // A handful of stray pixels is not enough: more than 20 must differ for the wind to count as
    // visible.
    EXPECT_GT(differing, 20) << "the wind bends the mesh trees";
}
