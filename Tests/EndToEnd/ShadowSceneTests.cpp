// Real-time shadows in a data-builder scene played headless by the player: a lit cube above a lit
// ground, seen from straight above, with a shadow-casting spot, directional or point light coming in
// from -x. The ground just past the cube on +x lies in its shadow and is
// darker than the ground beside it; when a script moves the cube, the shadow goes with it.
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
const float kCameraHeight = 10.0f;
const float kGroundTop = 0.1f;

std::string Builtin(int local)
{
    return Format(R"({"file": "%s", "local": %d})", kResources, local);
}

std::string MeshObject(int local, const char* name, const char* position, const char* scale)
{
    return Format(R"(,
        {"class": "GameObject", "local": %d, "fields": {"m_Name": "%s", "m_Component": [%d, %d, %d], "m_IsActive": true}},
        {"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": %s, "m_LocalScale": %s}},
        {"class": "MeshFilter", "local": %d, "fields": {"m_GameObject": %d, "m_Mesh": %s}},
        {"class": "MeshRenderer", "local": %d, "fields": {"m_GameObject": %d, "m_Enabled": true, "m_Materials": [%s]}})",
                  local, name, local + 1, local + 2, local + 3, local + 1, local, position, scale, local + 2, local,
                  Builtin(10202).c_str(), local + 3, local, Builtin(10302).c_str());
}

enum class LightKind
{
    Spot,
    Directional,
    Point,
};

// The camera 10 above the origin looking straight down (+x to the right of the picture, +z up); a
// flat ground across the view; a unit cube ("Caster") 1 above the ground; the light from -x above.
std::string SceneDescription(LightKind kind, bool shadows)
{
    std::string objects = R"(
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "PhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13, "fields": {"m_CurrentQuality": 3}},
        {"class": "RenderSettings", "local": 19, "fields": {"m_AmbientLight": [0.2, 0.2, 0.2, 1]}},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [0, 10, 0],
          "m_LocalRotation": [0.7071068, 0, 0, 0.7071068]}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_ClearFlags": 2,
          "m_BackGroundColor": [0, 0, 0, 1], "field of view": 60, "near clip plane": 0.3, "far clip plane": 30}},
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})";
    objects += MeshObject(30, "Ground", "[0, 0, 0]", "[16, 0.2, 16]");
    objects += MeshObject(40, "Caster", "[0, 1, 0]", "[1, 1, 1]");
    const int shadowType = shadows ? 1 : 0;
    if (kind == LightKind::Spot)
        objects += Format(R"(,
        {"class": "GameObject", "local": 50, "fields": {"m_Name": "Spot", "m_Component": [51, 52], "m_IsActive": true}},
        {"class": "Transform", "local": 51, "fields": {"m_GameObject": 50, "m_LocalPosition": [-2, 5, 0],
          "m_LocalRotation": [0.5792844, 0.4054991, 0, 0.7071068]}},
        {"class": "Light", "local": 52, "fields": {"m_GameObject": 50, "m_Enabled": 1, "m_Type": 0, "m_Range": 12, "m_SpotAngle": 80,
          "m_Shadows": {"m_Type": %d}}})",
                          shadowType);
    else if (kind == LightKind::Point)
        objects += Format(R"(,
        {"class": "GameObject", "local": 50, "fields": {"m_Name": "Bulb", "m_Component": [51, 52], "m_IsActive": true}},
        {"class": "Transform", "local": 51, "fields": {"m_GameObject": 50, "m_LocalPosition": [-2, 5, 0]}},
        {"class": "Light", "local": 52, "fields": {"m_GameObject": 50, "m_Enabled": 1, "m_Type": 2, "m_Range": 14,
          "m_Shadows": {"m_Type": %d}}})",
                          shadowType);
    else
        objects += Format(R"(,
        {"class": "GameObject", "local": 50, "fields": {"m_Name": "Sun", "m_Component": [51, 52], "m_IsActive": true}},
        {"class": "Transform", "local": 51, "fields": {"m_GameObject": 50, "m_LocalRotation": [0.5753965, 0.4109975, 0, 0.7071068]}},
        {"class": "Light", "local": 52, "fields": {"m_GameObject": 50, "m_Enabled": 1, "m_Type": 1, "m_Intensity": 0.35,
          "m_Shadows": {"m_Type": %d}}})",
                          shadowType);
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "ShadowCapture", "m_ClassName": "ShadowCapture",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}

struct Shot
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first
    // The red value at a point of the ground's top face.
    int GroundRed(float x, float z) const
    {
        const float t = std::tan(30.0f * 3.14159265f / 180.0f);
        const float depth = kCameraHeight - kGroundTop;
        const float aspect = float(width) / float(height);
        const int column = int(float(width) * 0.5f * (1.0f + x / (depth * t * aspect)));
        const int rowUp = int(float(height) * 0.5f * (1.0f + z / (depth * t)));
        return rgba[(size_t(height - 1 - rowUp) * size_t(width) + size_t(column)) * 4];
    }
};

const char* Name(LightKind kind)
{
    return kind == LightKind::Spot ? "spot" : (kind == LightKind::Point ? "point" : "directional");
}

// Plays the scene and decodes both screenshots; false (with a failure) when they do not come.
bool Play(LightKind kind, bool shadows, Shot& before, Shot& after)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_shadows_");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_shadows_");
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    EXPECT_TRUE(databuilder::BuildFiles(SceneDescription(kind, shadows), folder, files, error)) << error;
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
    bool ok = run.status == 0;
    EXPECT_EQ(run.status, 0) << run.output;
    Shot* shots[2] = {&before, &after};
    const char* files_[2] = {"shadow before.png", "shadow after.png"};
    for (int i = 0; i < 2; ++i)
    {
        std::string png;
        const bool shot = ReadStringFromFile(&png, userFolder + "/ilvar/Documents/" + files_[i]);
        EXPECT_TRUE(shot) << files_[i] << "\n" << run.output;
        if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
            WriteBytesToFile(png.data(), png.size(), Format("%s/shadow_%s_%d_%d.png", directory, Name(kind), int(shadows), i));
        int colorType = 0;
        ok = ok && shot && DecodePNG(std::vector<uint8_t>(png.begin(), png.end()), shots[i]->width, shots[i]->height, colorType, shots[i]->rgba);
    }
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    return ok;
}

// The ground just past the cube on +x, at the cube's z and 1.8 to the side of it.
const float kShadowX = 1.15f;
const float kBesideZ = 1.8f;

class ShadowScene : public ::testing::TestWithParam<LightKind>
{
};
} // namespace

TEST_P(ShadowScene, CasterDarkensTheGroundBehindItAndTheShadowMovesWithIt)
{
    const LightKind kind = GetParam();
    Shot before, after, plain, plainAfter;
    ASSERT_TRUE(Play(kind, true, before, after));
    ASSERT_TRUE(Play(kind, false, plain, plainAfter));
    // The cube at z = 0: its shadow at z = 0 is darker than the lit ground beside it and than the
    // same place without shadows; the ambient term stays in it.
    const int shadowed = before.GroundRed(kShadowX, 0.0f);
    EXPECT_LT(shadowed + 40, before.GroundRed(kShadowX, kBesideZ)) << Name(kind);
    EXPECT_LT(shadowed + 40, plain.GroundRed(kShadowX, 0.0f)) << Name(kind);
    EXPECT_GT(shadowed, 20) << Name(kind);
    EXPECT_NEAR(before.GroundRed(kShadowX, kBesideZ), plain.GroundRed(kShadowX, kBesideZ), 8) << Name(kind);
    // Moved to z = -2: the shadow went with it, the old place is lit as without shadows.
    EXPECT_LT(after.GroundRed(kShadowX, -2.0f) + 40, plainAfter.GroundRed(kShadowX, -2.0f)) << Name(kind);
    EXPECT_NEAR(after.GroundRed(kShadowX, 0.0f), plainAfter.GroundRed(kShadowX, 0.0f), 8) << Name(kind);
}

INSTANTIATE_TEST_SUITE_P(Lights, ShadowScene, ::testing::Values(LightKind::Spot, LightKind::Directional, LightKind::Point));
