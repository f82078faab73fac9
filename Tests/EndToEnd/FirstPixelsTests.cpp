// The first rendered scene: a Data folder from the data builder (a camera clearing to a solid
// colour, a directional light, ambient, built-in cube and sphere meshes with lit materials, a
// transparent quad at queue 3000, a primitive cube a script adds) played headless by the player,
// whose script captures a screenshot; the PNG's pixels are checked against the scene's layout.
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

// A game object with a transform and a mesh filter and renderer of a built-in mesh.
std::string MeshObject(int local, const char* name, const char* position, const char* rotation, const char* scale, int mesh,
                       const std::string& material)
{
    return Format(R"({"class": "GameObject", "local": %d, "fields": {"m_Name": "%s", "m_Component": [%d, %d, %d], "m_IsActive": true}},
        {"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": %s, "m_LocalRotation": %s, "m_LocalScale": %s}},
        {"class": "MeshFilter", "local": %d, "fields": {"m_GameObject": %d, "m_Mesh": %s}},
        {"class": "MeshRenderer", "local": %d, "fields": {"m_GameObject": %d, "m_Enabled": true, "m_Materials": [%s]}},)",
                  local, name, local + 1, local + 2, local + 3, local + 1, local, position, rotation, scale, local + 2, local,
                  Builtin(mesh).c_str(), local + 3, local, material.c_str());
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
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [0, 1, -6]}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_ClearFlags": 2,
          "m_BackGroundColor": [0.2, 0.3, 0.8, 1], "field of view": 60, "near clip plane": 0.3, "far clip plane": 100}},)";
    // A white directional light shining along +x (from the left), and the scene's ambient.
    objects += R"(
        {"class": "RenderSettings", "local": 19, "fields": {"m_AmbientLight": [0.2, 0.2, 0.2, 1]}},
        {"class": "GameObject", "local": 23, "fields": {"m_Name": "Sun", "m_Component": [24, 25], "m_IsActive": true}},
        {"class": "Transform", "local": 24, "fields": {"m_GameObject": 23, "m_LocalRotation": [0, 0.7071068, 0, 0.7071068]}},
        {"class": "Light", "local": 25, "fields": {"m_GameObject": 23, "m_Enabled": 1, "m_Type": 1, "m_Color": [1, 1, 1, 1], "m_Intensity": 0.6}},)";
    // A white cube turned 45 degrees in front of a red sphere; a half-transparent green quad over the
    // background at the upper left.
    objects += MeshObject(30, "Cube", "[-0.2, 1, 0]", "[0, 0.3826834, 0, 0.9238795]", "[1, 1, 1]", 10202, Builtin(10302));
    objects += MeshObject(40, "Sphere", "[0.9, 1, 2]", "[0, 0, 0, 1]", "[1.6, 1.6, 1.6]", 10207, "200");
    objects += MeshObject(50, "Glass", "[-1.1, 2.3, -1]", "[-0.7071068, 0, 0, 0.7071068]", "[0.08, 0.08, 0.08]", 10209, "201");
    objects += Format(R"(
        {"class": "Material", "local": 200, "fields": {"m_Name": "Red", "m_Shader": %s,
          "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [1, 0, 0, 1]]]}}},
        {"class": "Material", "local": 201, "fields": {"m_Name": "Glass", "m_Shader": %s,
          "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, [0, 1, 0, 0.5]]]}}},
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})",
                      Builtin(7).c_str(), Builtin(30).c_str());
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

    // The pixel a world point lands on through the scene's camera (at (0, 1, -6), looking down +z,
    // 60 degrees high).
    const uint8_t* At(float x, float y, float z) const
    {
        const float t = std::tan(30.0f * 3.14159265f / 180.0f);
        const float depth = z + 6.0f;
        const float aspect = float(width) / float(height);
        const int column = int(float(width) * 0.5f * (1.0f + x / (depth * t * aspect)));
        const int rowUp = int(float(height) * 0.5f * (1.0f + (y - 1.0f) / (depth * t)));
        const int row = height - 1 - rowUp;
        return rgba.data() + (size_t(row) * size_t(width) + size_t(column)) * 4;
    }
};

int Brightness(const uint8_t* p)
{
    return p[0] + p[1] + p[2];
}
} // namespace

TEST(FirstPixels, AHeadlessPlayerDrawsTheSceneIntoItsScreenshot)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_firstpixels_");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_firstpixels_");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(SceneDescription(), folder, ILVAR_MANAGED_DIR));
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000");
    std::string png;
    const bool shot = ReadStringFromFile(&png, userFolder + "/ilvar/Documents/first pixels.png");
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        WriteBytesToFile(png.data(), png.size(), std::string(directory) + "/first_pixels.png");
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    EXPECT_EQ(run.status, 0) << run.output;
    // The primitive's box collider fits the built-in cube mesh.
    EXPECT_NE(run.output.find("Primitive box 1 1 1\n"), std::string::npos) << run.output;
    // The script's shader warm-up and on-demand render.
    EXPECT_NE(run.output.find("Shader warmup: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Rendered on demand\n"), std::string::npos) << run.output;
    ASSERT_TRUE(shot) << run.output;

    Shot image;
    int colorType = 0;
    ASSERT_TRUE(DecodePNG(std::vector<uint8_t>(png.begin(), png.end()), image.width, image.height, colorType, image.rgba));
    ASSERT_GT(image.width, 32);
    ASSERT_GT(image.height, 32);

    // Background: the clear colour.
    const uint8_t* corner = image.rgba.data();
    EXPECT_NEAR(corner[0], 51, 1);
    EXPECT_NEAR(corner[1], 77, 1);
    EXPECT_NEAR(corner[2], 204, 1);
    // The cube's face turned to the light is brighter than the one turned away, which is ambient only.
    const uint8_t* litFace = image.At(-0.55f, 1.0f, -0.35f);
    const uint8_t* darkFace = image.At(0.15f, 1.0f, -0.35f);
    EXPECT_GT(Brightness(litFace), Brightness(darkFace) + 60) << Brightness(litFace) << " " << Brightness(darkFace);
    // The nearer cube hides the red sphere behind it: the dark face is grey, the sphere's own pixels red.
    EXPECT_NEAR(darkFace[0], darkFace[1], 3);
    EXPECT_NEAR(darkFace[1], darkFace[2], 3);
    const uint8_t* sphere = image.At(1.35f, 1.0f, 2.0f);
    EXPECT_GT(sphere[0], 40);
    EXPECT_LT(sphere[1], 10);
    EXPECT_LT(sphere[2], 10);
    // The half-transparent green quad over the background: red and blue halved, green between.
    const uint8_t* glass = image.At(-1.1f, 2.3f, -1.0f);
    EXPECT_NEAR(glass[0], 51 / 2, 3);
    EXPECT_NEAR(glass[2], 204 / 2, 3);
    EXPECT_GT(glass[1], 77 / 2);
    // The script's primitive cube shows with the default material below the others.
    const uint8_t* primitive = image.At(0.0f, -1.1f, -0.5f);
    EXPECT_NEAR(primitive[0], primitive[2], 3);
    EXPECT_GT(Brightness(primitive), 60);
}

namespace
{
// Six cameras in a 3 x 2 grid of viewports, far from the origin, each clearing to the built-in
// six-sided sky box (clear flags 1) and looking along one axis, 90 degrees high. Each face's
// texture is 2 x 2 texels: red = 40 x (face + 1), green high on the texture's right half, blue high
// on its top half, so a pixel tells which face and which quadrant it shows.
struct SkyCamera
{
    const char* rotation;
    float forward[3], right[3], up[3]; // the rotation's axes in world space
};
const SkyCamera kSkyCameras[6] = {
    {"[0, 0, 0, 1]", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},                    // +z
    {"[0, 1, 0, 0]", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},                  // -z
    {"[0, 0.7071068, 0, 0.7071068]", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   // +x
    {"[0, -0.7071068, 0, 0.7071068]", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  // -x
    {"[-0.7071068, 0, 0, 0.7071068]", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  // +y
    {"[0.7071068, 0, 0, 0.7071068]", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},   // -y
};
const char* const kSkyFaces[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};

std::string SkyboxSceneDescription(float farPlane)
{
    std::string objects = R"(
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "PhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "RenderSettings", "local": 19, "fields": {"m_SkyboxMaterial": 300}})";
    std::string texEnvs;
    for (int face = 0; face < 6; ++face)
    {
        // Rows from the bottom: (u low, v low), (u high, v low), then the top row.
        std::string bytes;
        for (int v = 0; v < 2; ++v)
            for (int u = 0; u < 2; ++u)
                bytes += Format("%s%d, %d, %d, 255", bytes.empty() ? "" : ", ", 40 * (face + 1), u * 255, v * 255);
        objects += Format(R"(,
        {"class": "Texture2D", "local": %d, "fields": {"m_Name": "Sky%d", "m_Width": 2, "m_Height": 2, "m_CompleteImageSize": 16,
          "m_TextureFormat": 4, "m_MipMap": false, "m_ImageCount": 1, "m_TextureDimension": 2,
          "m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1}, "image data": [%s]}})",
                          310 + face, face, bytes.c_str());
        texEnvs += Format(R"(%s[{"name": "%s"}, {"m_Texture": %d, "m_Scale": [1, 1], "m_Offset": [0, 0]}])", face ? ", " : "", kSkyFaces[face],
                          310 + face);
    }
    objects += Format(R"(,
        {"class": "Material", "local": 300, "fields": {"m_Name": "Sky", "m_Shader": %s,
          "m_SavedProperties": {"m_TexEnvs": [%s]}}})",
                      Builtin(104).c_str(), texEnvs.c_str());
    for (int i = 0; i < 6; ++i)
    {
        const int local = 20 + 3 * i;
        objects += Format(R"(,
        {"class": "GameObject", "local": %d, "fields": {"m_Name": "%s", "m_Component": [%d, %d], "m_IsActive": true}},
        {"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": [300, 300, 300], "m_LocalRotation": %s}},
        {"class": "Camera", "local": %d, "fields": {"m_GameObject": %d, "m_Enabled": 1, "m_ClearFlags": 1, "m_BackGroundColor": [0, 0, 0, 1],
          "m_NormalizedViewPortRect": {"x": %g, "y": %g, "width": 0.3333333, "height": 0.5},
          "field of view": 90, "near clip plane": 0.3, "far clip plane": %g}})",
                          local, i == 0 ? "Camera" : "Sky camera", local + 1, local + 2, local + 1, local, kSkyCameras[i].rotation, local + 2,
                          local, (i % 3) / 3.0, (i / 3) * 0.5, farPlane);
    }
    objects += R"(,
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})";
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "FirstPixels", "m_ClassName": "FirstPixels",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}

// The face a world direction hits and its texture coordinates there, as the sky box lays each
// texture out seen from inside: +z u along +x, -z along -x, +x along -z, -x along +z (v up); +y u
// along +x, v along -z; -y u along +x, v along +z.
void SkyFaceAt(const float d[3], int& face, float& u, float& v)
{
    const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    if (az >= ax && az >= ay)
    {
        face = d[2] > 0 ? 0 : 1;
        u = d[2] > 0 ? d[0] / az : -d[0] / az;
        v = d[1] / az;
    }
    else if (ax >= ay)
    {
        face = d[0] > 0 ? 2 : 3;
        u = d[0] > 0 ? -d[2] / ax : d[2] / ax;
        v = d[1] / ax;
    }
    else
    {
        face = d[1] > 0 ? 4 : 5;
        u = d[0] / ay;
        v = d[1] > 0 ? -d[2] / ay : d[2] / ay;
    }
    u = 0.5f * (u + 1.0f);
    v = 0.5f * (v + 1.0f);
}
} // namespace

// Every face of the sky box shows its own texture the right way round, seen through each of six
// cameras; with the far plane at 1000 the box, scaled past it, is still drawn whole.
TEST(FirstPixels, SkyboxFacesShowTheirTexturesTheRightWayRound)
{
    for (float farPlane : {100.0f, 1000.0f})
    {
        databuilder::StartObjectModel(nullptr);
        const std::string folder = endtoend::MakeTemporaryFolder("ilvar_firstpixels_");
        const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_firstpixels_");
        ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(SkyboxSceneDescription(farPlane), folder, ILVAR_MANAGED_DIR));
        const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000");
        std::string png;
        const bool shot = ReadStringFromFile(&png, userFolder + "/ilvar/Documents/first pixels.png");
        if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"); shot && directory != nullptr)
            WriteBytesToFile(png.data(), png.size(), Format("%s/skybox_far%d.png", directory, int(farPlane)));
        DeleteFileOrDirectory(folder);
        DeleteFileOrDirectory(userFolder);
        EXPECT_EQ(run.status, 0) << run.output;
        ASSERT_TRUE(shot) << run.output;
        Shot image;
        int colorType = 0;
        ASSERT_TRUE(DecodePNG(std::vector<uint8_t>(png.begin(), png.end()), image.width, image.height, colorType, image.rgba));

        const float viewWidth = float(image.width) / 3.0f, viewHeight = float(image.height) / 2.0f;
        const float aspect = viewWidth / viewHeight;
        for (int i = 0; i < 6; ++i)
        {
            const SkyCamera& camera = kSkyCameras[i];
            // Points at a third and two thirds across and up each viewport, away from texel edges.
            for (float sx : {-0.55f, 0.45f})
                for (float sy : {-0.5f, 0.4f})
                {
                    float d[3];
                    for (int k = 0; k < 3; ++k)
                        d[k] = camera.forward[k] + sx * aspect * camera.right[k] + sy * camera.up[k];
                    int face = 0;
                    float u = 0, v = 0;
                    SkyFaceAt(d, face, u, v);
                    const int column = int(((i % 3) + 0.5f * (1.0f + sx)) * viewWidth);
                    const int rowUp = int(((i / 3) + 0.5f * (1.0f + sy)) * viewHeight);
                    const uint8_t* p = image.rgba.data() + (size_t(image.height - 1 - rowUp) * size_t(image.width) + size_t(column)) * 4;
                    const std::string where = Format("far %g camera %d at (%g, %g): face %d u %.2f v %.2f", farPlane, i, sx, sy, face, u, v);
                    EXPECT_NEAR(p[0], 40 * (face + 1), 3) << where;
                    EXPECT_NEAR(p[1], u > 0.5f ? 255 : 0, 3) << where;
                    EXPECT_NEAR(p[2], v > 0.5f ? 255 : 0, 3) << where;
                }
        }
    }
}
