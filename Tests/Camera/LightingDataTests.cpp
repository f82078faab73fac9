// The lighting classes as the data builder writes them and the engine reads them back: a light
// probe asset's cells value for value, a light's and a skybox's fields, the render settings'
// former ambient field name, and a light probe asset whose cells name probes it lacks.
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

namespace
{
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
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }
    void SetUp() override
    {
        BuildInto(kDescription, data.Folder());
        data.Open();
    }
    void TearDown() override { data.Close(); }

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
    EXPECT_EQ(cell.Get(1, 0), 5.0f) << "row by row";
    EXPECT_EQ(cell.indices[3], 3);
    EXPECT_EQ(cell.neighbors[0], -1);
    EXPECT_EQ(probes->GetCoefficients()[1].sh[1], 2.0f);
    EXPECT_EQ(probes->GetCoefficients()[3].sh[26], 4.0f);
    EXPECT_EQ(probes->GetPositions()[2], Vector3f(0, 0, 1));
}

TEST_F(LightingDataTest, ProbeCellsNamingMissingProbesAreDropped)
{
    LogRecorder log;
    LightProbes* probes = data.LoadAs<LightProbes>("sharedassets0.assets", 3);
    ASSERT_NE(probes, nullptr);
    EXPECT_EQ(probes->GetTetrahedraCount(), 0);
    EXPECT_EQ(log.Count("Light probe data of 'Broken' is inconsistent (1 probes, 1 coefficient sets, 1 hull rays); it is ignored."), 1);
    float sh[27], weights[4], t = 0;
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
    EXPECT_EQ(light->GetShadowSettings().m_Resolution, -1);
    EXPECT_EQ(light->GetCullingMask(), 5u);
    EXPECT_EQ(light->GetLightmappingMode(), kLightmappingBakedOnly);

    Skybox* skybox = data.LoadAs<Skybox>("sharedassets0.assets", 5);
    ASSERT_NE(skybox, nullptr);
    EXPECT_EQ(skybox->GetMaterial(), data.LoadAs<Material>("sharedassets0.assets", 4));

    // Written under the former ambient name, read into the current one.
    RenderSettings* settings = data.LoadAs<RenderSettings>("sharedassets0.assets", 7);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetAmbientLight(), ColorRGBAf(0.3f, 0.4f, 0.5f, 1));
    EXPECT_TRUE(settings->GetUseFog());
    EXPECT_EQ(settings->GetFogMode(), 1);
    const auto& renames = TransferNameConversions::Get().m_FieldRenames;
    const auto rename = renames.find(std::make_pair("RenderSettings", "m_AmbientLight"));
    ASSERT_NE(rename, renames.end());
    EXPECT_EQ(rename->second.count("m_Ambient"), 1u);
}
