// A point and a spot light in a data-builder scene played headless by the player: their additive
// passes light the white wall only within their screen rectangles, the rest of the wall keeping the
// ambient term; with fog on, the far wall moves toward the fog colour.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Tests/Textures/TextureTestSupport.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char kResources[] = "Library/ilvar default resources";

std::string Builtin(int local)
{
    return Format(R"({"file": "%s", "local": %d})", kResources, local);
}

// Camera at (0, 1, -6) looking down +z; a white wall (a flat built-in cube) across the view at z = 2;
// a point light on the left close to the wall and a spot light on the right pointing at it.
// litWall: the built-in lit material on the wall, else plain white (a fixed-function pass).
std::string SceneDescription(bool litWall, bool lights, bool fog)
{

    std::string objects = Format(R"(
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "PhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "RenderSettings", "local": 19, "fields": {"m_AmbientLight": [0.4, 0.4, 0.4, 1], "m_Fog": %s, "m_FogMode": 1,
          "m_LinearFogStart": 0, "m_LinearFogEnd": 10, "m_FogColor": [1, 0, 0, 1]}},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [0, 1, -6]}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_ClearFlags": 2,
          "m_BackGroundColor": [0, 0, 0, 1], "field of view": 60, "near clip plane": 0.3, "far clip plane": 100}},
        {"class": "GameObject", "local": 30, "fields": {"m_Name": "Wall", "m_Component": [31, 32, 33], "m_IsActive": true}},
        {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30, "m_LocalPosition": [0, 1, 2], "m_LocalScale": [12, 10, 0.2]}},
        {"class": "MeshFilter", "local": 32, "fields": {"m_GameObject": 30, "m_Mesh": %s}},
        {"class": "MeshRenderer", "local": 33, "fields": {"m_GameObject": 30, "m_Enabled": true, "m_Materials": [%s]}},
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})",
                                 fog ? "true" : "false", Builtin(10202).c_str(), litWall ? Builtin(10302).c_str() : "300");
    objects += R"(,
        {"class": "Shader", "local": 301, "fields": {"m_Name": "PlainWhite",
          "m_Script": "Shader \"PlainWhite\" { SubShader { Pass { Color (1, 1, 1, 1) } } }"}},
        {"class": "Material", "local": 300, "fields": {"m_Name": "PlainWhite", "m_Shader": 301}})";
    if (lights)
        objects += R"(,
        {"class": "GameObject", "local": 40, "fields": {"m_Name": "Point", "m_Component": [41, 42], "m_IsActive": true}},
        {"class": "Transform", "local": 41, "fields": {"m_GameObject": 40, "m_LocalPosition": [-2, 1, 1.3]}},
        {"class": "Light", "local": 42, "fields": {"m_GameObject": 40, "m_Enabled": 1, "m_Type": 2, "m_Range": 2}},
        {"class": "GameObject", "local": 50, "fields": {"m_Name": "Spot", "m_Component": [51, 52], "m_IsActive": true}},
        {"class": "Transform", "local": 51, "fields": {"m_GameObject": 50, "m_LocalPosition": [2, 1, -1]}},
        {"class": "Light", "local": 52, "fields": {"m_GameObject": 50, "m_Enabled": 1, "m_Type": 0, "m_Range": 6, "m_SpotAngle": 30}})";
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "FirstPixels", "m_ClassName": "FirstPixels",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}

struct Shot
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first
    // The pixel of a world point through the scene's camera.
    const uint8_t* At(float x, float y, float z) const
    {
        const float t = std::tan(30.0f * 3.14159265f / 180.0f);
        const float depth = z + 6.0f;
        const float aspect = float(width) / float(height);
        const int column = int(float(width) * 0.5f * (1.0f + x / (depth * t * aspect)));
        const int rowUp = int(float(height) * 0.5f * (1.0f + (y - 1.0f) / (depth * t)));
        return rgba.data() + (size_t(height - 1 - rowUp) * size_t(width) + size_t(column)) * 4;
    }
};

// Plays the scene and decodes its screenshot; false (with a failure) when it does not come.
bool Play(bool litWall, bool lights, bool fog, Shot& image)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_litscene_");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_litscene_");
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    EXPECT_TRUE(databuilder::BuildFiles(SceneDescription(litWall, lights, fog), folder, files, error)) << error;
    EXPECT_TRUE(databuilder::WriteFiles(files, folder, error)) << error;
    const std::string managed = AppendPathName(folder, "Managed");
    CreateDirectoryRecursive(managed);
    for (const char* name : {"IlvarEngine.dll", "IlvarEndToEndTests.dll"})
    {
        std::string bytes;
        EXPECT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
        WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name));
    }
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000");
    std::string png;
    const bool shot = ReadStringFromFile(&png, userFolder + "/ilvar/Documents/first pixels.png");
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        WriteBytesToFile(png.data(), png.size(), Format("%s/lit_scene_%d%d%d.png", directory, int(litWall), int(lights), int(fog)));
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(shot) << run.output;
    int colorType = 0;
    return shot && DecodePNG(std::vector<uint8_t>(png.begin(), png.end()), image.width, image.height, colorType, image.rgba);
}

int Red(const uint8_t* p)
{
    return p[0];
}
} // namespace

TEST(LitScene, PointAndSpotLightsLightOnlyWithinTheirRectangles)
{
    Shot unlit, lit;
    ASSERT_TRUE(Play(true, false, false, unlit));
    ASSERT_TRUE(Play(true, true, false, lit));
    const float wall = 1.9f;
    // Only the ambient term far from both lights, in both runs alike.
    const float away[][2] = {{0, 3}, {-3.5f, -1}, {3.5f, 3.5f}};
    for (const auto& p : away)
        EXPECT_NEAR(Red(lit.At(p[0], p[1], wall)), Red(unlit.At(p[0], p[1], wall)), 2) << p[0] << " " << p[1];
    const int ambient = Red(unlit.At(0, 3, wall));
    EXPECT_GT(ambient, 10);
    // Before each light the wall is lit well above the ambient term.
    EXPECT_GT(Red(lit.At(-2, 1, wall)), ambient + 60) << "point light";
    EXPECT_GT(Red(lit.At(2, 1, wall)), ambient + 60) << "spot light";
    // Beside the point light's reach (its rectangle covers range 2 around it): ambient only.
    EXPECT_NEAR(Red(lit.At(-2, 3.6f, wall)), ambient, 2);
    // The lit spots stay white.
    const uint8_t* spot = lit.At(2, 1, wall);
    EXPECT_NEAR(spot[0], spot[2], 3);
}

TEST(LitScene, FogMovesTheFarWallTowardTheFogColour)
{
    Shot clear, fogged;
    ASSERT_TRUE(Play(false, false, false, clear));
    ASSERT_TRUE(Play(false, false, true, fogged));
    // Linear fog from 0 to 10 with the white wall about 8 away: mostly the red fog colour.
    const uint8_t* before = clear.At(0, 2, 1.9f);
    const uint8_t* after = fogged.At(0, 2, 1.9f);
    EXPECT_GT(before[1], 250);
    EXPECT_GT(after[0], 250);
    EXPECT_LT(after[1], before[1] - 120);
    EXPECT_LT(after[2], before[2] - 120);

    // The built-in lit shader's program takes the fog too.
    Shot litClear, litFogged;
    ASSERT_TRUE(Play(true, false, false, litClear));
    ASSERT_TRUE(Play(true, false, true, litFogged));
    const uint8_t* litBefore = litClear.At(0, 2, 1.9f);
    const uint8_t* litAfter = litFogged.At(0, 2, 1.9f);
    EXPECT_GT(litAfter[0], 200);
    EXPECT_GT(litAfter[0], litBefore[0] + 100);
    EXPECT_LE(litAfter[1], litBefore[1] + 2);
}
