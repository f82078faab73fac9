// The lighting classes as the data builder writes them and the engine reads them back: a light
// probe asset's cells value for value, a light's and a skybox's fields, the render settings'
// former ambient field name, a light probe asset whose cells name probes it lacks, and a camera's and
// a light's values that loading repairs.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The asset file that each fixture test builds. "local" is the id that LoadAs takes, and the
// Skybox's m_CustomSkybox of 4 points at the Material with that id. The matrix entries e00 to e23
// count 1 to 12, so a swapped or shifted element shows up as a wrong number. In "Broken" one probe
// exists but the cell names probes 7 and -1.
const char kDescription[] = R"({
  "files": [{ "path": "sharedassets0.assets", "objects": [
    { "class": "LightProbes", "local": 2, "fields": { "m_Name": "Probes",
      "bakedPositions": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]],
      "bakedCoefficients": [{"sh[0]": 1}, {"sh[1]": 2}, {"sh[2]": 3}, {"sh[26]": 4}],
      "tetrahedra": [{"indices[0]": 0, "indices[1]": 1, "indices[2]": 2, "indices[3]": 3,
                      "neighbors[0]": -1, "neighbors[1]": -1, "neighbors[2]": -1, "neighbors[3]": -1,
                      "matrix": {"e00": 1, "e01": 2, "e02": 3, "e03": 4, "e10": 5, "e11": 6, "e12": 7, "e13": 8,
                                 "e20": 9, "e21": 10, "e22": 11, "e23": 12}}],
      "hullRays": [[0, 0, 1], [0, 0, 1], [0, 0, 1], [0, 0, 1]] } },
    { "class": "LightProbes", "local": 3, "fields": { "m_Name": "Broken",
      "bakedPositions": [[0, 0, 0]], "bakedCoefficients": [{}], "hullRays": [[0, 0, 1]],
      "tetrahedra": [{"indices[0]": 0, "indices[1]": 0, "indices[2]": 7, "indices[3]": -1}] } },
    { "class": "Material", "local": 4, "fields": { "m_Name": "Sky" } },
    { "class": "Skybox", "local": 5, "fields": { "m_CustomSkybox": 4 } },
    { "class": "Light", "local": 6, "fields": { "m_Type": 0, "m_Color": [1, 0.5, 0.25, 1], "m_Range": 7, "m_SpotAngle": 50,
      "m_Shadows": { "m_Type": 2, "m_Strength": 0.5 }, "m_CullingMask": { "m_Bits": 5 }, "m_Lightmapping": 2 } },
    { "class": "RenderSettings", "local": 7, "fields": { "m_Fog": true, "m_Ambient": [0.3, 0.4, 0.5, 1], "m_FogMode": 1 } }
  ] }]
})";

class LightingDataTest : public ::testing::Test
{
protected:
    // Runs once, before the first SetUp of the suite, so the object model is up before a file is
    // built or loaded.
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }
    void SetUp() override
    {
        // The file has to be built into the folder before Open.
        BuildInto(kDescription, data.Folder());
        data.Open();
    }
    void TearDown() override { data.Close(); }

    // GoogleTest makes a new fixture object for each test, so no test sees objects loaded by
    // another.
    DataFolder data;
};
} // namespace

TEST_F(LightingDataTest, ProbeCellsReadBackValueForValue)
{
    LightProbes* probes = data.LoadAs<LightProbes>("sharedassets0.assets", 2);
    ASSERT_NE(probes, nullptr);
    ASSERT_EQ(probes->GetProbeCount(), 4);
    ASSERT_EQ(probes->GetTetrahedraCount(), 1);
    const Tetrahedron& cell = probes->GetTetrahedra()[0];
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(cell.matrix[i], float(i + 1)) << i;
    // Row 1, column 0 is flat element 1 * 4 + 0 = 4, which holds 5. Column-by-column storage would
    // not give 5 here.
    EXPECT_EQ(cell.Get(1, 0), 5.0f) << "row by row";
    EXPECT_EQ(cell.indices[3], 3);
    EXPECT_EQ(cell.neighbors[0], -1);
    EXPECT_EQ(probes->GetCoefficients()[1].sh[1], 2.0f);
    // Index 26 is the last of a probe's 27 coefficients, so this also catches a set that is read
    // too short.
    EXPECT_EQ(probes->GetCoefficients()[3].sh[26], 4.0f);
    EXPECT_EQ(probes->GetPositions()[2], Vector3f(0, 0, 1));
}

TEST_F(LightingDataTest, ProbeCellsNamingMissingProbesAreDropped)
{
    // Must exist before LoadAs, or the message logged on loading would be missed.
    LogRecorder log;
    LightProbes* probes = data.LoadAs<LightProbes>("sharedassets0.assets", 3);
    ASSERT_NE(probes, nullptr);
    EXPECT_EQ(probes->GetTetrahedraCount(), 0);
    // The three counts agree at 1 each, so it is the cell's probe indices, not the array sizes,
    // that make the data inconsistent.
    EXPECT_EQ(log.Count("Light probe data of 'Broken' is inconsistent (1 probes, 1 coefficient sets, 1 hull rays); it is ignored."), 1);
    float sh[27], weights[4], t = 0;
    // Starts at 0, a valid-looking cell, so the -1 below can only have been written by the lookup.
    // Likewise sh is left unset, and its 0 has to come from the call.
    int cell = 0;
    probes->GetInterpolatedLightProbe(Vector3f::zero, nullptr, sh, cell, weights, t);
    EXPECT_EQ(cell, -1);
    EXPECT_EQ(sh[0], 0);
}

TEST_F(LightingDataTest, LightSkyboxAndRenderSettingsFields)
{
    Light* light = data.LoadAs<Light>("sharedassets0.assets", 6);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetType(), kLightSpot);
    EXPECT_EQ(light->GetColor(), ColorRGBAf(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(light->GetRange(), 7);
    EXPECT_EQ(light->GetSpotAngle(), 50);
    EXPECT_EQ(light->GetShadows(), kShadowSoft);
    EXPECT_EQ(light->GetShadowSettings().m_Strength, 0.5f);
    // The description gives no resolution, so -1 is the value that stays when a field is absent
    // from the file.
    EXPECT_EQ(light->GetShadowSettings().m_Resolution, -1);
    EXPECT_EQ(light->GetCullingMask(), 5u);
    EXPECT_EQ(light->GetLightmappingMode(), kLightmappingBakedOnly);

    Skybox* skybox = data.LoadAs<Skybox>("sharedassets0.assets", 5);
    ASSERT_NE(skybox, nullptr);
    // Compares pointers: the skybox's reference and a direct load of id 4 must give the same
    // object, not two copies.
    EXPECT_EQ(skybox->GetMaterial(), data.LoadAs<Material>("sharedassets0.assets", 4));

    // Written under the former ambient name, read into the current one.
    RenderSettings* settings = data.LoadAs<RenderSettings>("sharedassets0.assets", 7);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetAmbientLight(), ColorRGBAf(0.3f, 0.4f, 0.5f, 1));
    EXPECT_TRUE(settings->GetUseFog());
    EXPECT_EQ(settings->GetFogMode(), 1);
    // The table is keyed by class and current field name, and each entry holds the former names
    // that are accepted for it.
    const auto& renames = TransferNameConversions::Get().m_FieldRenames;
    const auto rename = renames.find(std::make_pair("RenderSettings", "m_AmbientLight"));
    ASSERT_NE(rename, renames.end());
    EXPECT_EQ(rename->second.count("m_Ambient"), 1u);
}

namespace
{
// The four bytes of the float in a file's bytes, made a NaN; false when the value is not there once.
bool ReplaceFloatWithNaN(std::vector<UInt8>& bytes, float value)
{
    UInt8 pattern[4];
    // The pattern is in this machine's byte order, so a file stored in the other order gives no
    // match and the function returns false.
    memcpy(pattern, &value, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    size_t found = std::string::npos;
    // Tries every byte offset, so the float need not be aligned. Adding 4 to i instead of
    // subtracting it from the size keeps a buffer under 4 bytes from wrapping the unsigned size.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    {
        if (memcmp(bytes.data() + i, pattern, 4) != 0)
            continue;
        // A second match leaves it unclear which one is the field, so the function gives up before
        // anything has been written.
        if (found != std::string::npos)
            return false;
        found = i;
    }
    if (found == std::string::npos)
        return false;
    // Overwrites four bytes with four, so the file keeps its length and everything after the value
    // stays at its offset.
    memcpy(bytes.data() + found, &nan, 4);
    return true;
}
} // namespace

// Values a file holds that no setter would let through are repaired as the objects load: a camera
// whose far plane lies before its near plane (which draws nothing), a light whose intensity is not a
// number (which makes every pixel it lights black).
TEST(LoadedLightingRepair, ACameraWithItsFarPlaneBeforeItsNearPlaneAndALightWithANaNIntensityAreRepairedAsTheyLoad)
{
    databuilder::StartObjectModel(nullptr);
    DataFolder data;
    // JSON has no NaN, so the intensity is written as 1234.5, an unusual value that can be found
    // in the built file and replaced.
    BuildInto(R"({"files": [{"path": "sharedassets0.assets", "objects": [
      {"class": "Camera", "local": 2, "fields": {"near clip plane": 50, "far clip plane": 1}},
      {"class": "Light", "local": 3, "fields": {"m_Type": 2, "m_Intensity": 1234.5, "m_Range": 7}}
    ]}]})",
              data.Folder());
    const std::string path = AppendPathName(data.Folder(), "sharedassets0.assets");
    std::vector<UInt8> bytes;
    {
        std::string text;
        ASSERT_TRUE(ReadStringFromFile(&text, path));
        bytes.assign(text.begin(), text.end());
    }
    ASSERT_TRUE(ReplaceFloatWithNaN(bytes, 1234.5f));
    // The patched bytes must be on disk before Open, so that loading meets the NaN.
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
    data.Open();

    LogRecorder log;
    Camera* camera = data.LoadAs<Camera>("sharedassets0.assets", 2);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetNearClipPlane(), 50.0f);
    // The near plane is kept and the far plane moves from 1 to just beyond it: 50 + 0.01 = 50.01.
    EXPECT_FLOAT_EQ(camera->GetFarClipPlane(), 50.01f);

    Light* light = data.LoadAs<Light>("sharedassets0.assets", 3);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetIntensity(), 1.0f);
    // The range from the file survives, so the repair replaces the bad field alone and does not
    // reset the light.
    EXPECT_EQ(light->GetRange(), 7.0f);
    EXPECT_EQ(log.Count("Light intensity is not a finite number; it is set to 1"), 1);
    // This test has no fixture whose TearDown would close the folder.
    data.Close();
}
