// The shadow map's pure rules: cascade splits, the map size table with its limits, the memory
// budget, and the caster planes built from a view volume and a light.
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

namespace
{
class ShadowMapRules : public ::testing::Test
{
protected:
    void SetUp() override { saved = gGraphicsCaps; }
    void TearDown() override { gGraphicsCaps = saved; }
    GraphicsCaps saved;
};

// A camera at the origin looking down -z, 90 degrees, near 1, far 10.
void CameraPlanes(Plane planes[6])
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    ExtractProjectionPlanes(projection, planes);
}
} // namespace

TEST_F(ShadowMapRules, SplitDistancesAndFractions)
{
    float distances[5], fractions[5];
    CalculateShadowSplitDistances(1.0f, 31.0f, 2, distances, fractions);
    EXPECT_FLOAT_EQ(fractions[1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(fractions[2], 1.0f);
    EXPECT_FLOAT_EQ(distances[1], 11.0f);
    EXPECT_FLOAT_EQ(distances[2], 31.0f);
    // Past the count both sequences grow by 1.1.
    EXPECT_FLOAT_EQ(fractions[3], 1.1f);
    EXPECT_FLOAT_EQ(distances[4], 31.0f * 1.1f * 1.1f);

    CalculateShadowSplitDistances(1.0f, 16.0f, 4, distances, fractions);
    const float expected[5] = {0.0f, 1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f, 1.0f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(fractions[i], expected[i]) << i;
        EXPECT_FLOAT_EQ(distances[i], 1.0f + 15.0f * expected[i]) << i;
    }
}

TEST_F(ShadowMapRules, MapSizeTable)
{
    gGraphicsCaps.maxRenderTextureSize = 4096;
    gGraphicsCaps.maxCubeMapSize = 4096;
    const Rectf half(0.0f, 0.0f, 0.5f, 0.25f);
    const struct
    {
        int type;
        float width, height;
        Rectf rect;
        float memory;
        int shift, cascades;
        int expectWidth, expectHeight;
    } cases[] = {
        // spot: 2 x max(0.5 x 640, 0.25 x 480) = 640 -> 1024, capped at 1024 below 480 MB
        {kLightSpot, 640, 480, half, 256, 0, 1, 1024, 1024},
        {kLightSpot, 640, 480, half, 480, 0, 1, 1024, 1024},
        {kLightSpot, 1280, 960, half, 256, 0, 1, 1024, 1024},
        {kLightSpot, 1280, 960, half, 480, 0, 1, 2048, 2048},
        {kLightSpot, 1280, 960, half, 480, 2, 1, 512, 512},
        {kLightSpot, 8, 8, half, 480, 3, 1, 16, 16},
        // directional: 3.8 x 640 = 2432 -> 4096, capped at 2048 / 4096
        {kLightDirectional, 640, 480, half, 256, 0, 1, 2048, 2048},
        {kLightDirectional, 640, 480, half, 512, 0, 1, 4096, 4096},
        {kLightDirectional, 640, 480, half, 512, 0, 2, 4096, 2048},
        {kLightDirectional, 64, 64, half, 512, 3, 1, 32, 32},
        // point: max(320, 120) -> 512, capped at 512 / 1024
        {kLightPoint, 640, 480, half, 256, 0, 1, 512, 512},
        {kLightPoint, 1280, 960, half, 480, 0, 1, 1024, 1024},
        {kLightPoint, 64, 64, half, 480, 3, 1, 16, 16},
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        CalculateShadowMapSize(c.type, c.width, c.height, c.rect, c.memory, c.shift, c.cascades, w, h);
        EXPECT_EQ(w, c.expectWidth) << c.type << " " << c.width << " " << c.memory << " " << c.shift;
        EXPECT_EQ(h, c.expectHeight) << c.type << " " << c.width << " " << c.memory << " " << c.shift;
    }
    // The device maxima cap the upper limits.
    gGraphicsCaps.maxRenderTextureSize = 512;
    gGraphicsCaps.maxCubeMapSize = 256;
    int w = 0, h = 0;
    CalculateShadowMapSize(kLightDirectional, 640, 480, half, 512, 0, 1, w, h);
    EXPECT_EQ(w, 512);
    CalculateShadowMapSize(kLightPoint, 1280, 960, half, 512, 0, 1, w, h);
    EXPECT_EQ(w, 256);
}

TEST_F(ShadowMapRules, MemoryBudgetHalvesTheMapAndGivesUpBelowFive)
{
    gGraphicsCaps.hasNativeDepthTexture = true;
    // 64 MB, none used: 1024 x 1024 x 2 bytes = 2048 KB is below the 19660 KB budget.
    int w = 1024, h = 1024;
    EXPECT_TRUE(FitShadowMapToMemoryBudget(kRTFormatDepth, false, 64.0f, 0, w, h));
    EXPECT_EQ(w, 1024);
    // 4 MB with 3 MB used: budget 307 KB; halved until below it (256 x 256 = 128 KB).
    w = h = 1024;
    EXPECT_TRUE(FitShadowMapToMemoryBudget(kRTFormatDepth, false, 4.0f, 3u << 20, w, h));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    // No memory left: the halving runs down past 8 and the map is refused.
    w = h = 16;
    EXPECT_FALSE(FitShadowMapToMemoryBudget(kRTFormatDepth, false, 1.0f, 1u << 20, w, h));
    EXPECT_EQ(w, 4);
    // A cube map counts six colour faces.
    w = h = 512;
    EXPECT_TRUE(FitShadowMapToMemoryBudget(kRTFormatARGB32, true, 8.0f, 0, w, h));
    EXPECT_EQ(w, 256);
}

TEST_F(ShadowMapRules, CasterPlanesOfALight)
{
    Plane planes[6];
    CameraPlanes(planes);
    Plane out[kMaxCullingPlanes];
    // Inside the volume every plane faces the light: the volume itself, no silhouette edges.
    EXPECT_EQ(CalculateShadowCasterPlanes(planes, kLightPoint, Vector3f(0, 0, -5), 0, out), 6);
    // Beyond the far plane: five facing planes and the far plane's four silhouette edges.
    EXPECT_EQ(CalculateShadowCasterPlanes(planes, kLightPoint, Vector3f(0, 0, -20), 0, out), 9);
    // Every plane keeps the light on its positive side; edge planes keep the volume's centre.
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_GE(out[i].GetDistanceToPoint(Vector3f(0, 0, -20)), -1e-3f) << i;
        EXPECT_GT(out[i].GetDistanceToPoint(Vector3f(0, 0, -5)), 0.0f) << i;
    }
    // On the left plane (within 0.01 of it) the left plane gives no silhouette edge; just outside
    // it, it gives three (with the bottom, the top and the near plane) and is not emitted.
    EXPECT_EQ(CalculateShadowCasterPlanes(planes, kLightPoint, Vector3f(-20.0f, 0.0f, -20.0f), 0, out), 8);
    EXPECT_EQ(CalculateShadowCasterPlanes(planes, kLightPoint, Vector3f(-20.005f, 0.0f, -20.0f), 0, out), 8);
    EXPECT_EQ(CalculateShadowCasterPlanes(planes, kLightPoint, Vector3f(-20.5f, 0.0f, -20.0f), 0, out), 10);
    // Skipped planes are never emitted.
    EXPECT_EQ(CalculateShadowCasterPlanes(planes, kLightPoint, Vector3f(0, 0, -5), 0x3F, out), 0);
    // A directional light shining along the view: the planes it leaves through, and the near
    // plane's silhouette.
    const int count = CalculateShadowCasterPlanes(planes, kLightDirectional, Vector3f(0, 0, -1), 0, out);
    EXPECT_GE(count, 1);
    EXPECT_LE(count, kMaxCullingPlanes);
}

TEST_F(ShadowMapRules, CasterPlanesBeyondTenAreCut)
{
    // The camera volume with an oblique near plane (everything below y = -1 clipped), and a point
    // light below it and beyond the far plane: the four side planes face the light, and both caps
    // are seen from outside, so each cap adds four silhouette edges: 12 candidates.
    Plane planes[6];
    CameraPlanes(planes);
    planes[kPlaneFrustumNear] = Plane(Vector3f(0, 1, 0), 1.0f);
    const Vector3f light(0.0f, -5.0f, -20.0f);
    Plane out[kMaxCullingPlanes + 4];
    const Plane sentinel(Vector3f(7, 7, 7), 7.0f);
    for (Plane& plane : out)
        plane = sentinel;
    ASSERT_EQ(CalculateShadowCasterPlanes(planes, kLightPoint, light, 0, out), kMaxCullingPlanes);
    for (int i = kMaxCullingPlanes; i < kMaxCullingPlanes + 4; ++i)
        EXPECT_EQ(out[i].distance, 7.0f) << "nothing written past the tenth plane, " << i;

    // Kept in emission order: the four facing side planes as they are, the near cap's four edges,
    // then the far cap's first two (those of the left and the bottom plane); the far cap's right
    // and top edges are the ones cut.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(out[i].normal, planes[i].normal) << i;
        EXPECT_EQ(out[i].distance, planes[i].distance) << i;
    }
    const Vector3f nearCorners[4] = {{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1}};
    const Vector3f farCorners[4] = {{-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10}};
    const struct
    {
        const Vector3f* corners;
        int ring;
    } edges[6] = {{nearCorners, 0}, {nearCorners, 1}, {nearCorners, 2}, {nearCorners, 3}, {farCorners, 0}, {farCorners, 1}};
    for (int i = 0; i < 6; ++i)
    {
        const Plane& plane = out[4 + i];
        const Vector3f& a = edges[i].corners[(edges[i].ring + 3) % 4];
        const Vector3f& b = edges[i].corners[edges[i].ring];
        EXPECT_NEAR(plane.GetDistanceToPoint(a), 0.0f, 1e-3f) << "edge plane " << 4 + i;
        EXPECT_NEAR(plane.GetDistanceToPoint(b), 0.0f, 1e-3f) << "edge plane " << 4 + i;
        EXPECT_NEAR(plane.GetDistanceToPoint(light), 0.0f, 1e-3f) << "edge plane " << 4 + i;
    }
}
