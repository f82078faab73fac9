// Shadow maps over the real OpenGL ES 2.0 device: the maps a light gets or does not get, the caster
// rules, the receivers' built-in values and fade, cascades and texel snapping, the keywords a frame
// leaves behind, and the forward loop's shadowed lights.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Camera/RenderTestScene.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Passed to AddModuleClassRegistration instead of being called by a test, so Flare and Skybox join
// the classes of RegisterRenderTestClasses whenever the engine runs its registrations.
void RegisterShadowTestClasses()
{
    RegisterRenderTestClasses();
    RegisterClass_Flare();
    RegisterClass_Skybox();
}

// The lambda runs during static initialisation, which puts the registration on the list before a
// fixture starts the engine. The bool exists to give that call a place to happen, hence
// maybe_unused.
[[maybe_unused]] const bool kClassesAdded = [] {
    AddModuleClassRegistration(&RegisterShadowTestClasses);
    return true;
}();

// Shared by the tests through TestQuality. A test changes a field here directly, and SetUp assigns
// a fresh QualitySetting so that one test's values do not reach the next.
QualitySetting gQuality;
// Hands out the address, not a copy, so a field changed in the middle of a test is seen the next
// time the quality is asked for, without registering the function again.
const QualitySetting* TestQuality()
{
    return &gQuality;
}

// Receives in its base pass and casts: a colour per shadow state.
const char kCasterShader[] = "Shader \"Caster\" { SubShader { "
                             "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (1, 1, 1, 1) } "
                             "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Color (1, 1, 1, 1) } } }";
// Has no ShadowCaster pass, which is the one thing that sets it apart from kCasterShader;
// CasterRules uses it to show that such a material casts nothing.
const char kPlainShader[] = "Shader \"Plain\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (1, 1, 1, 1) } } }";

// Builds a small engine around the recording device: a world, a quality setting and a temporary
// texture pool. Much of what the tests touch is global (gGraphicsCaps, gShaderKeywords, gQuality,
// the pool), so SetUp puts it into a known state and TearDown restores or clears what would
// outlive the test.
class ShadowRenderingTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        // A skip raised in the base SetUp leaves that function alone, so this one has to stop by
        // itself. TearDown still runs afterwards, which is why it looks at world.manager first.
        if (IsSkipped())
            return;
        StartRenderTestEngine();
        // Copied before the first change to the capabilities. Tests switch single flags and leave
        // them switched; TearDown puts the whole struct back.
        savedCaps = gGraphicsCaps;
        // A fixed amount, so the size and the budget of a map do not depend on the machine that
        // runs the tests.
        gGraphicsCaps.videoMemoryMB = 256.0f;
        // The keyword set is global and shadow calls leave keywords on, so it is emptied here;
        // otherwise KeywordOn could report what an earlier test enabled.
        gShaderKeywords = ShaderKeywordSet();
        CleanupBuiltinTextures();
        InitializeBuiltinTextures();
        // The values the expectations are worked out from: a shadow distance of 40 gives the fade
        // from 32 to 40, and projection 0 is the close fit, while tests that need the stable fit
        // set it to 1.
        gQuality = QualitySetting();
        gQuality.pixelLightCount = 2;
        gQuality.shadows = 1;
        gQuality.shadowDistance = 40.0f;
        gQuality.shadowProjection = 0;
        SetRenderQualityFunction(&TestQuality);
        world.Create();
        // A pool that already exists is used as it is. ownsPool remembers whether this fixture
        // made it, so that TearDown destroys no pool that belongs to somebody else.
        if (GetTempRenderTexturePool() == nullptr)
        {
            CreateTempRenderTexturePool();
            ownsPool = true;
        }
    }
    void TearDown() override
    {
        // Still null when SetUp returned early. In that case savedCaps was not filled, and copying
        // it back would overwrite the real capabilities with meaningless values.
        if (world.manager != nullptr)
        {
            // The world goes first, then the pool's textures, then the pool itself. The base
            // fixture comes last because what is taken down here was built on top of it.
            world.Destroy();
            if (GetTempRenderTexturePool() != nullptr)
                GetTempRenderTexturePool()->ReleaseAll();
            if (ownsPool)
                DestroyTempRenderTexturePool();
            SetRenderQualityFunction(nullptr);
            CleanupBuiltinTextures();
            gGraphicsCaps = savedCaps;
        }
        RecordingDeviceTest::TearDown();
    }

    // Above the origin looking down (-y), 60 degrees, near 0.5, far 100.
    Camera& MakeCamera(const Vector3f& position = Vector3f(0, 10, 0))
    {
        Camera& camera = world.NewCamera(position);
        // A turn of +90 degrees about x: the local +z axis, along which the camera looks, becomes
        // world -y, and local +y, the top of the picture, becomes world +z.
        camera.GetGameObject()->QueryComponent<Transform>()->SetRotation(Quaternionf(0.7071068f, 0.0f, 0.0f, 0.7071068f));
        return camera;
    }
    // The fixed numbers return in the expectations: range 20 gives 1/20 in _LightPositionRange.w,
    // strength 0.7 gives 0.3 in _LightShadowData.x, and a spot angle of 90 degrees makes the cone
    // as wide on each side as it is deep. The screen rectangle covers the whole view, and is set
    // by hand because several tests draw a map without rendering a frame first.
    Light& MakeLight(int type, const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject& gameObject = world.NewGameObject("Light", {"Transform", "Light"});
        Transform& transform = *gameObject.QueryComponent<Transform>();
        transform.SetPosition(position);
        transform.SetRotation(rotation);
        Light& light = *gameObject.QueryComponent<Light>();
        light.SetType(type);
        light.SetRange(20.0f);
        light.SetSpotAngle(90.0f);
        light.SetShadows(kShadowHard);
        light.SetShadowStrength(0.7f);
        light.SetScreenRect(Rectf(0, 0, 1, 1));
        return light;
    }
    Material* NewMaterial(const char* text) { return world.NewMaterial(world.NewShader(text)); }
    // A unit quad in the xz plane facing up, made once per test.
    Mesh* Quad()
    {
        // The fixture object is new for each test, so the pointer starts as null and the mesh is
        // made in the current world. The renderers of one test share it and differ by transform
        // and material.
        if (quad == nullptr)
        {
            const Vector3f positions[4] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
            const Vector3f normals[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
            // Wound so that the cross product of the first two edges points up: for 0, 2, 1 the
            // edges are (1, 0, 1) and (1, 0, 0), whose product is (0, 1, 0), in agreement with the
            // normals.
            const UInt32 triangles[6] = {0, 2, 1, 0, 3, 2};
            quad = world.NewMesh(positions, normals, 4, triangles, 6);
        }
        return quad;
    }
    MeshRenderer& MakeQuad(const Vector3f& position, float size, Material* material)
    {
        // The size scales x and z about the centre: size 10 at the origin covers -5 to 5. The y
        // scale does not matter for a flat mesh.
        return world.NewMeshRenderer(Quad(), {material}, position, Vector3f(size, 1, size));
    }
    // Setters on a renderer or its transform do not have to reach the scene at once, so both
    // updates run before the node is read. The renderers come first, because their changes are
    // what marks bounds as dirty for the second step.
    const RendererSceneNode& NodeOf(MeshRenderer& renderer)
    {
        world.manager->UpdateAllRenderers();
        GetRendererScene().UpdateDirtyBounds();
        return GetRendererScene().GetNode(renderer.GetSceneHandle());
    }
    // Reads the scene without updating it. Call NodeOf first when the renderer or its transform
    // has changed, as the take helper of CasterRules does.
    const AABB& BoundsOf(MeshRenderer& renderer) { return GetRendererScene().GetBounds(renderer.GetSceneHandle()); }
    // Reads back what the shadow code gave the device for shaders. An unknown name fails the test
    // but does not end it; the index stays -1 and a default matrix is returned instead of reading
    // out of range.
    Matrix4x4f BuiltinMatrix(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsMatrixBuiltinParam(name, &index)) << name;
        return index >= 0 ? GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(index) : Matrix4x4f();
    }
    bool KeywordOn(const char* name) { return gShaderKeywords.IsEnabled(ShaderKeywords::GetKeywordIndex(name)); }
    void RenderFrame() { world.RenderFrame(); }

    GraphicsCaps savedCaps;
    RenderTestScene world;
    Mesh* quad = nullptr;
    bool ownsPool = false;
};

// The same quarter turn about x as in MakeCamera. A light with it shines along world -y, so light
// and camera look in the same direction.
const Quaternionf kDown(0.7071068f, 0.0f, 0.0f, 0.7071068f);
} // namespace

// Starts from a setup that does yield a map, then breaks one condition at a time and restores it
// before the next, so each null result has a single cause. A new case should keep that pattern.
TEST_F(ShadowRenderingTest, ALightGetsAMapOnlyWithReceiversCastersMemoryAndCapabilities)
{
    Camera& camera = MakeCamera();
    Material* caster = NewMaterial(kCasterShader);
    MeshRenderer& ground = MakeQuad(Vector3f(0, 0, 0), 10.0f, caster);
    MeshRenderer& box = MakeQuad(Vector3f(0, 2, 0), 1.0f, caster);
    // Leaves the box as the one caster, so that switching the box off further down means there are
    // no casters at all.
    ground.SetCastShadows(false);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 5, 0), kDown);
    world.manager->UpdateAllRenderers();
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    // The pool may already hold textures in use, so the counts are compared with this starting
    // value and not with zero.
    const int used = pool.GetUsedCount();
    MinMaxAABB receivers(Vector3f(-5, -0.1f, -5), Vector3f(5, 0.1f, 5));
    Matrix4x4f matrices[4];
    // The cull data is made anew for each call, because the quality, the capabilities and the
    // casters change between calls and old data could hide the change.
    auto render = [&](const MinMaxAABB& bounds, Light& light) {
        ShadowCullData cull;
        SetupShadowCullData(camera, camera.GetPosition(), cull);
        return RenderShadowMap(cull, bounds, true, light, matrices);
    };

    RenderTexture* map = render(receivers, sun);
    ASSERT_NE(map, nullptr);
    // A directional light gets a depth texture here, while the point light below gets a cube map
    // with a colour format.
    EXPECT_EQ(map->GetColorFormat(), kRTFormatDepth);
    EXPECT_EQ(pool.GetUsedCount(), used + 1);
    pool.ReleaseTempBuffer(map);

    // A default MinMaxAABB is the empty box, the same state that means no receiver was found.
    EXPECT_EQ(render(MinMaxAABB(), sun), nullptr) << "no receivers";
    // The camera's near plane is at 0.5, so with a distance of 0.4 no part of the view lies in the
    // shadow range.
    gQuality.shadowDistance = 0.4f;
    EXPECT_EQ(render(receivers, sun), nullptr) << "the near plane beyond the shadow distance";
    gQuality.shadowDistance = 40.0f;
    box.SetCastShadows(false);
    EXPECT_EQ(render(receivers, sun), nullptr) << "no casters";
    box.SetCastShadows(true);
    gGraphicsCaps.videoMemoryMB = 0.01f;
    EXPECT_EQ(render(receivers, sun), nullptr) << "no memory for a side of 5";
    gGraphicsCaps.videoMemoryMB = 256.0f;
    Light& point = MakeLight(kLightPoint, Vector3f(0, 4, 0), kDown);
    // Concerns the point light, whose map has six faces; the sun's map above was an ordinary
    // two-dimensional texture.
    gGraphicsCaps.hasCubeTextures = false;
    EXPECT_EQ(render(receivers, point), nullptr) << "no cube maps";
    gGraphicsCaps.hasCubeTextures = true;
    map = render(receivers, point);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetDimension(), kTexDimCUBE);
    EXPECT_EQ(map->GetColorFormat(), kRTFormatARGB32);
    pool.ReleaseTempBuffer(map);
    // Holds after the refusals too: a call that takes a texture and then finds it cannot use it
    // must give it back before returning null.
    EXPECT_EQ(pool.GetUsedCount(), used) << "every refused map went back to the pool";
    // The point light was drawn last, so its values are the ones still set: y is its height of 4
    // and w is one over its range of 20.
    const Vector4f positionRange = BuiltinVector("_LightPositionRange");
    EXPECT_FLOAT_EQ(positionRange.y, 4.0f);
    EXPECT_FLOAT_EQ(positionRange.w, 1.0f / 20.0f);
}

// Calls the cull callbacks directly, without drawing a map. The context borrows the cull data and
// the two lists by pointer, so these locals have to outlive it, and a change made to the cull data
// between calls takes effect at once.
TEST_F(ShadowRenderingTest, CasterRules)
{
    Camera& camera = MakeCamera();
    Material* caster = NewMaterial(kCasterShader);
    Material* plain = NewMaterial(kPlainShader);
    MeshRenderer& a = MakeQuad(Vector3f(0, 0, 0), 1.0f, caster);
    MeshRenderer& b = MakeQuad(Vector3f(30, 0, 0), 1.0f, caster); // outside the camera's view
    MeshRenderer& c = MakeQuad(Vector3f(1, 0, 0), 1.0f, plain);
    ShadowCullData cull;
    SetupShadowCullData(camera, camera.GetPosition(), cull);
    std::vector<ShadowCasterData> casters;
    std::vector<ShadowCasterPartData> parts;
    ShadowCasterCullContext context;
    context.cullData = &cull;
    context.casters = &casters;
    context.parts = &parts;
    context.cullingMask = 0xFFFFFFFFu;
    context.excludeLightmapped = true;
    // Empties the lists and the bounds first, so each result speaks for one renderer. The node is
    // fetched before the bounds because NodeOf is what brings the scene up to date.
    auto take = [&](MeshRenderer& r) {
        casters.clear();
        parts.clear();
        context.casterBounds = MinMaxAABB();
        const RendererSceneNode& node = NodeOf(r);
        return CullDirectionalLightShadowCaster(&context, node, BoundsOf(r));
    };

    EXPECT_EQ(take(a), 1);
    ASSERT_EQ(casters.size(), 1u);
    EXPECT_EQ(casters[0].mask, 1u);
    // The quad has one material with one caster pass, hence one part for the one caster.
    EXPECT_EQ(parts.size(), 1u);
    EXPECT_FALSE(context.casterBounds.IsEmpty()) << "inside the camera planes the bounds grow";
    // From a height of 10 with 60 degrees the view reaches 10 x tan 30 = 5.77 along x on the
    // ground, so the quad at x = 30 is well outside. Its shadow could still fall into the view, so
    // it is kept, but it must not stretch the area the map is fitted to.
    EXPECT_EQ(take(b), 1) << "directional casters outside the view still cast";
    EXPECT_TRUE(context.casterBounds.IsEmpty()) << "but do not grow the bounds";
    // This quad lies at x = 1, inside the view, so the missing pass is the one reason to refuse
    // it.
    EXPECT_EQ(take(c), 0) << "a material without a caster pass";
    EXPECT_TRUE(casters.empty());

    // The first row is accepted and the others vary it. The quad is 10 below the camera, so planar
    // limits of 11 and 9 lie on either side of it, as do spherical limits of 10.5 and 9.5. A limit
    // of 0 means none. Mask ~1u removes layer 0, the layer of the quad, and lightmap index -1
    // means it has no lightmap.
    const struct
    {
        const char* what;
        bool cast;
        int lightmap;
        bool exclude;
        UInt32 mask;
        float layerDistance;
        bool spherical;
        int expected;
    } cases[] = {
        {"casting", true, -1, true, ~0u, 0.0f, false, 1},
        {"not casting", false, -1, true, ~0u, 0.0f, false, 0},
        {"lightmapped and excluded", true, 3, true, ~0u, 0.0f, false, 0},
        {"lightmapped, not excluded", true, 3, false, ~0u, 0.0f, false, 1},
        {"outside the culling mask", true, -1, true, ~1u, 0.0f, false, 0},
        {"within a planar layer distance", true, -1, true, ~0u, 11.0f, false, 1},
        {"beyond a planar layer distance", true, -1, true, ~0u, 9.0f, false, 0},
        {"within a spherical layer distance", true, -1, true, ~0u, 10.5f, true, 1},
        {"beyond a spherical layer distance", true, -1, true, ~0u, 9.5f, true, 0},
    };
    for (const auto& t : cases)
    {
        // All the inputs are written for each row, so the rows do not depend on their order.
        a.SetCastShadows(t.cast);
        a.SetLightmapIndex(t.lightmap);
        context.excludeLightmapped = t.exclude;
        context.cullingMask = t.mask;
        // Entry 0 belongs to the quad's layer, the same one that ~1u drops from the culling mask.
        cull.layerCullDistances[0] = t.layerDistance;
        cull.layerCullSpherical = t.spherical ? 1 : 0;
        EXPECT_EQ(take(a), t.expected) << t.what;
    }
    // The last row left a distance limit behind that would refuse the quad. It and the other
    // inputs are put back before the same context serves the spot and point lights.
    a.SetCastShadows(true);
    a.SetLightmapIndex(-1);
    context.cullingMask = ~0u;
    cull.layerCullDistances[0] = 0.0f;

    // Spot lights: inside the light's volume only.
    Light& spot = MakeLight(kLightSpot, Vector3f(0, 5, 0), kDown);
    Matrix4x4f projection, flip;
    // The near plane is almost at the light, so the volume is practically a pyramid with its tip
    // there. For 90 degrees the cotangent is 1, so 5 below the light it reaches 5 to each side:
    // the quad at the origin is in, the one at x = 30 is out.
    projection.SetPerspectiveCotan(spot.GetCotanHalfSpotAngle(), 0.0001f, spot.GetRange());
    flip.SetScale(Vector3f(1, 1, -1));
    // Read from right to left: world to light space, then z mirrored because the projection looks
    // along -z while the light shines along +z, then the projection. As the matrix starts in world
    // space, the planes taken from it are world planes and can be tested against world bounds.
    context.lightViewProjection = projection * flip * spot.GetWorldToLocalMatrix();
    ExtractProjectionPlanes(context.lightViewProjection, context.lightPlanes);
    casters.clear();
    parts.clear();
    EXPECT_EQ(CullSpotLightShadowCaster(&context, NodeOf(a), BoundsOf(a)), 1);
    EXPECT_EQ(CullSpotLightShadowCaster(&context, NodeOf(b), BoundsOf(b)), 0);
    // Point lights: touching the light's sphere only.
    context.lightPosition = Vector3f(0, 5, 0);
    // The light is 5 above the quad, so a sphere of radius 4 ends before it and one of 5.5 reaches
    // it.
    context.lightRange = 4.0f;
    EXPECT_EQ(CullPointLightShadowCaster(&context, NodeOf(a), BoundsOf(a)), 0);
    context.lightRange = 5.5f;
    EXPECT_EQ(CullPointLightShadowCaster(&context, NodeOf(a), BoundsOf(a)), 1);
}

// No shadows are drawn. A map and a matrix made by hand go in, and the values meant for the
// receiving shaders are read back from the device.
TEST_F(ShadowRenderingTest, ReceiverValuesAndFade)
{
    Camera& camera = MakeCamera();
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 5, 0), kDown);
    // Width and height differ on purpose, so that offsets with the two swapped would not pass.
    RenderTexture* map = GetTempRenderTexturePool()->GetTempBuffer(256, 128, kDepthFormat16, kRTFormatDepth, 0, 0);
    ASSERT_NE(map, nullptr);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));

    // Close fit, far 100, shadow distance 40: the fade runs from 32 to 40 around the camera.
    SetupShadowReceiverValues(camera, sun, map, matrix, false);
    EXPECT_TRUE(CompareApproximately(BuiltinMatrix("_World2Shadow"), matrix));
    Vector4f data = BuiltinVector("_LightShadowData");
    // x is 1 - 0.7, the light left in full shadow, and y is the far plane over the shadow
    // distance. z and w turn a distance d into a fade of d x z + w: 32 / 8 - 4 = 0 where it
    // starts, 36 / 8 - 4 = 0.5 halfway and 40 / 8 - 4 = 1 at the end.
    EXPECT_NEAR(data.x, 0.3f, 1e-6f);
    EXPECT_NEAR(data.y, 100.0f / 40.0f, 1e-5f);
    EXPECT_NEAR(data.z, 1.0f / 8.0f, 1e-6f);
    EXPECT_NEAR(data.w, -4.0f, 1e-5f);
    const Vector4f fade = BuiltinVector("ilvar_LightmapFade");
    EXPECT_NEAR(fade.w, -4.0f, 1e-5f);
    const Vector4f center = BuiltinVector("ilvar_ShadowFadeCenterAndType");
    // In the close fit the fade is measured from the camera itself, which is at a height of 10.
    EXPECT_NEAR(center.y, 10.0f, 1e-5f);
    EXPECT_EQ(center.w, 0.0f) << "close fit: no sphere";
    const Vector4f offsets[4] = {BuiltinVector("_ShadowOffsets0"), BuiltinVector("_ShadowOffsets1"), BuiltinVector("_ShadowOffsets2"),
                                 BuiltinVector("_ShadowOffsets3")};
    // Half a texel in each direction. The four offsets are the corners (-u, -v), (u, -v), (-u, v)
    // and (u, v) around the lookup point.
    const float u = 0.5f / 256.0f, v = 0.5f / 128.0f;
    EXPECT_FLOAT_EQ(offsets[0].x, -u);
    EXPECT_FLOAT_EQ(offsets[0].y, -v);
    EXPECT_FLOAT_EQ(offsets[1].x, u);
    EXPECT_FLOAT_EQ(offsets[2].y, v);
    EXPECT_FLOAT_EQ(offsets[3].x, u);
    EXPECT_FLOAT_EQ(offsets[3].y, v);

    // No fade asked: the fade terms of _LightShadowData only.
    SetupShadowReceiverValues(camera, sun, map, matrix, true);
    data = BuiltinVector("_LightShadowData");
    EXPECT_EQ(data.z, 0.0f);
    EXPECT_EQ(data.w, 0.0f);
    // The lightmap fade has its own variable and keeps its value even when the shadow's fade terms
    // are zeroed.
    EXPECT_NEAR(BuiltinVector("ilvar_LightmapFade").w, -4.0f, 1e-5f);

    // Stable fit at 60 degrees: the sphere 0.4 x (1 - 1/3) x 40 ahead, radius (1 - c) x 40.
    gQuality.shadowProjection = 1;
    Vector4f shadowData, fadeCenter;
    // Called directly, so the strength is an argument and no light or map is involved.
    EXPECT_TRUE(CalculateShadowFadeParameters(camera, 0.7f, shadowData, fadeCenter));
    // Here c = 0.4 x 2/3 = 0.2667. The centre moves 10.67 down from the camera at 10, to about
    // -0.67, and the radius is 29.33. The fade stays 8 wide, as in the close fit, so w = -(29.33 -
    // 8) / 8 = -2.67.
    const float c = 0.4f * (1.0f - 60.0f / 180.0f);
    const float radius = (1.0f - c) * 40.0f;
    EXPECT_NEAR(fadeCenter.y, 10.0f - c * 40.0f, 1e-4f);
    EXPECT_EQ(fadeCenter.w, 1.0f);
    EXPECT_NEAR(shadowData.w, -(radius - 8.0f) / 8.0f, 1e-4f);
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);
}

TEST_F(ShadowRenderingTest, CascadesEmptyAbsentAndSnapped)
{
    Camera& camera = MakeCamera();
    Material* caster = NewMaterial(kCasterShader);
    MakeQuad(Vector3f(0, 2, 0), 1.0f, caster);
    // The light still shines straight down but is also turned 45 degrees about the vertical. The
    // map's axes therefore do not follow world x and z, and the camera's slide further down has a
    // part along both of them.
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 5, 0), Quaternionf(0.6532815f, 0.2705981f, -0.2705981f, 0.6532815f));
    world.manager->UpdateAllRenderers();
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    Matrix4x4f matrices[4];
    // A pointer, so that the helper below can draw the second half of the test from another
    // camera.
    Camera* current = &camera;
    auto render = [&](const MinMaxAABB& bounds) {
        ShadowCullData cull;
        SetupShadowCullData(*current, current->GetPosition(), cull);
        // Fills all four matrices with a value no result should have, so an identity or a zero
        // found afterwards must have been written by this call.
        for (Matrix4x4f& m : matrices)
            m.SetTranslate(Vector3f(7, 7, 7));
        RenderTexture* map = RenderShadowMap(cull, bounds, true, sun, matrices);
        EXPECT_EQ(cull.shadowCascadeCount, 1) << "one cascade on the OpenGL ES 2.0 device";
        return map;
    };

    // Receivers far outside the view: the slice misses them, the cascade keeps the identity.
    RenderTexture* map = render(MinMaxAABB(Vector3f(500, 0, 500), Vector3f(501, 1, 501)));
    // Missing the receivers does not make the call fail: the map is still returned and has to be
    // released like any other.
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(matrices[0].IsIdentity());
    for (int i = 1; i < 4; ++i)
    {
        // Cascades past the count are set to zero, not to the identity, which is how they differ
        // from the present but empty cascade 0.
        Matrix4x4f zero;
        zero.SetZero();
        EXPECT_TRUE(CompareApproximately(matrices[i], zero)) << "absent cascade " << i;
    }
    pool.ReleaseTempBuffer(map);

    // Stable fit: as the camera slides, a fixed point moves across the map in whole texels.
    gQuality.shadowProjection = 1;
    const MinMaxAABB receivers(Vector3f(-5, -0.1f, -5), Vector3f(5, 0.1f, 5));
    map = render(receivers);
    ASSERT_NE(map, nullptr);
    // The matrix takes a world point to map coordinates from 0 to 1, so multiplying by the width
    // gives texels.
    const float width = float(map->GetDataWidth());
    const Vector3f point(0.3f, 0.0f, 0.2f);
    Vector3f before;
    matrices[0].PerspectiveMultiplyPoint3(point, before);
    pool.ReleaseTempBuffer(map);
    // The first camera is switched off, not moved, and a second one takes its place. The offsets
    // 1.37 and 0.91 are uneven, so a map that just followed the camera would land between texels.
    camera.SetEnabled(false);
    current = &MakeCamera(Vector3f(1.37f, 10.0f, 0.91f));
    map = render(receivers);
    ASSERT_NE(map, nullptr);
    Vector3f after;
    matrices[0].PerspectiveMultiplyPoint3(point, after);
    pool.ReleaseTempBuffer(map);
    const float movedX = (after.x - before.x) * width, movedY = (after.y - before.y) * width;
    // Rules out an empty success: a map that did not move at all would also have moved by a whole
    // number of texels. One texel less the tolerance of 0.02 is asked for.
    EXPECT_GE(std::fabs(movedX) + std::fabs(movedY), 0.98f) << "the map followed the camera";
    for (float moved : {movedX, movedY})
    {
        // The distance to the nearest whole number: a move of 3.01 texels gives 0.01 and passes,
        // one of 3.4 gives 0.4 and fails.
        const float fraction = std::fabs(moved - std::round(moved));
        EXPECT_LT(fraction, 0.02f) << moved << " texels";
    }
}

// First checks what a complete frame leaves behind, then repeats the opaque preparation by hand,
// because the frame's own transparent range has by then emptied the receiver lists.
TEST_F(ShadowRenderingTest, AFrameDrawsShadowsInTheOpaqueRangeOnlyAndEndsWithShadowsOff)
{
    Camera& camera = MakeCamera();
    Material* caster = NewMaterial(kCasterShader);
    MakeQuad(Vector3f(0, 0, 0), 10.0f, caster);
    MakeQuad(Vector3f(0, 2, 0), 1.0f, caster);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 5, 0), kDown);
    const int usedBefore = GetTempRenderTexturePool()->GetUsedCount();
    GfxDeviceStats::DrawStats& stats = GetGfxDevice().GetFrameStats().GetDrawStats();
    // Set to zero before each step to be measured, so that the count read afterwards belongs to
    // that step alone.
    stats.subsystemCounters[GfxDeviceStats::kShadowCasterCounter] = 0;
    RenderFrame();
    ForwardRenderLoop& forward = camera.GetRenderLoop().GetForwardLoop();
    EXPECT_EQ(stats.subsystemCounters[GfxDeviceStats::kShadowCasterCounter], 2) << "both quads cast";
    // The keywords are global, so one left on would choose shadowed shader variants for whatever
    // is drawn next.
    EXPECT_TRUE(KeywordOn("SHADOWS_OFF"));
    for (const char* name : {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"})
        EXPECT_FALSE(KeywordOn(name)) << name;
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), usedBefore) << "the map went back";
    // The last range prepared was the transparent one: no receivers, no maps.
    EXPECT_TRUE(forward.GetReceivers().empty());
    EXPECT_TRUE(forward.GetMainLightReceiverBounds().IsEmpty());

    // Drawing the opaque range again: the main light gathered the receivers inside the shadow range.
    CameraRenderLoop& loop = camera.GetRenderLoop();
    // Taken from the loop after the frame has filled it; before the first frame the camera would
    // have no objects here.
    RenderQueue opaque = loop.GetOpaqueQueue();
    stats.subsystemCounters[GfxDeviceStats::kShadowCasterCounter] = 0;
    // The light manager is given the cull data for as long as Prepare gathers receivers and draws
    // maps, so the two calls have to surround it. The transparent range below draws no maps and is
    // prepared outside them.
    GetLightManager().BeginCulling(loop.GetShadowCullData());
    forward.Prepare(loop, opaque, true, false);
    GetLightManager().EndCulling();
    EXPECT_EQ(forward.GetReceivers().size(), 2u);
    EXPECT_FALSE(forward.GetMainLightReceiverBounds().IsEmpty());
    EXPECT_EQ(stats.subsystemCounters[GfxDeviceStats::kShadowCasterCounter], 2);
    // The same objects once more, so the flag passed to Prepare, and not the content of the queue,
    // is what makes the difference.
    RenderQueue transparent = opaque;
    forward.Prepare(loop, transparent, false, false);
    EXPECT_TRUE(forward.GetReceivers().empty());
    EXPECT_EQ(stats.subsystemCounters[GfxDeviceStats::kShadowCasterCounter], 2) << "no map for the transparent range";
    (void)sun;
}

// Each call replaces the keywords of the one before, so the checks can follow one another without
// a reset. Spot lights use SHADOWS_DEPTH, directional ones in screen space SHADOWS_SCREEN and
// point lights SHADOWS_CUBE; SHADOWS_NATIVE comes on top where the device compares depth itself.
TEST_F(ShadowRenderingTest, NativeCompareFollowsTheDevice)
{
    gGraphicsCaps.hasNativeShadowMap = false;
    SetShadowKeywords(kLightSpot, kShadowHard, false, true);
    EXPECT_TRUE(KeywordOn("SHADOWS_DEPTH"));
    EXPECT_FALSE(KeywordOn("SHADOWS_NATIVE"));
    EXPECT_FALSE(KeywordOn("SHADOWS_OFF"));
    gGraphicsCaps.hasNativeShadowMap = true;
    SetShadowKeywords(kLightSpot, kShadowHard, false, true);
    EXPECT_TRUE(KeywordOn("SHADOWS_NATIVE"));
    SetShadowKeywords(kLightDirectional, kShadowHard, true, true);
    EXPECT_TRUE(KeywordOn("SHADOWS_SCREEN") && KeywordOn("SHADOWS_NATIVE"));
    // With the collection pass the screen term is gathered: no native compare there.
    gGraphicsCaps.hasShadowCollectorPass = true;
    SetShadowKeywords(kLightDirectional, kShadowHard, true, true);
    EXPECT_FALSE(KeywordOn("SHADOWS_NATIVE"));
    // A point light's map holds its distances in a colour cube map, so there is no depth texture
    // for the device to compare, whatever the capability says.
    SetShadowKeywords(kLightPoint, kShadowHard, false, true);
    EXPECT_TRUE(KeywordOn("SHADOWS_CUBE") && !KeywordOn("SHADOWS_NATIVE"));
    // The ES 2.0 device never allows soft shadows.
    EXPECT_TRUE(DeviceRestrictsSoftShadows());
}

// Relies on no blur shaders being registered, which is why the test that does register them
// removes them at its end.
TEST_F(ShadowRenderingTest, BlurWithoutItsShadersKeepsTheCollectedTexture)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* screen = pool.GetTempBuffer(64, 64, kDepthFormatNone, kRTFormatARGB32, 0, 0);
    ASSERT_NE(screen, nullptr);
    const int used = pool.GetUsedCount();
    // The source itself comes back, so a caller releases what was returned and does not need to
    // know whether a blur took place.
    EXPECT_EQ(BlurScreenShadowMap(screen, 100.0f, 4.0f, 1.0f), screen);
    EXPECT_EQ(pool.GetUsedCount(), used) << "still the caller's to release";
    pool.ReleaseTempBuffer(screen);
}

// The blur with its shaders present: the rotated shader wins (its softness scaled by 0.8), the
// eight taps follow the softness and the window's screen factor, and the source goes back.
TEST_F(ShadowRenderingTest, BlurTapsFollowSoftnessScreenFactorAndTheShaderUsed)
{
    Material* plain = NewMaterial("Shader \"Blur\" { Properties { _MainTex (\"\", 2D) = \"white\" {} } "
                                  "SubShader { Pass { ZTest Always Cull Off Color (0.25, 0.5, 0.75, 1) } } }");
    Material* rotated = NewMaterial("Shader \"Rotated\" { Properties { _MainTex (\"\", 2D) = \"white\" {} } "
                                    "SubShader { Pass { ZTest Always Cull Off Color (1, 0, 0, 1) } } }");
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    // The first and the last of the eight taps. They are checked in place of the whole table, so a
    // change in the order of the taps shows up too.
    const float kTap0[2] = {-0.957152f, -0.387798f};
    const float kTap7[2] = {-0.455428f, 0.317178f};
    struct Case
    {
        bool withRotated;
        float windowWidth, windowHeight;
        float scale;                  // softness x screen factor
        // Compared exactly: 0.25 x 255 = 63.75 is expected as 63 and 0.5 x 255 = 127.5 as 127, so
        // the values depend on the device rounding down.
        std::vector<unsigned char> drawn; // the colour of the shader used
    } cases[] = {
        {false, 64, 64, 4.0f, {63, 127, 191, 255}},            // screen factor 1 below 640 x 480
        {false, 800, 600, 4.0f * 1.5625f, {63, 127, 191, 255}}, // 1.25 x 1.25
        {false, 1280, 960, 4.0f * 2.0f, {63, 127, 191, 255}},   // at most 2
        {true, 64, 64, 4.0f * 0.8f, {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        // Without a rotated shader the plain one has to do. With both registered the rotated one
        // is taken, which the colour read back proves.
        SetScreenShadowBlurShaders(plain->GetShader(), c.withRotated ? rotated->GetShader() : nullptr);
        // The screen factor comes from the window and not from the texture, whose size stays the
        // same in all the cases.
        world.manager->SetWindowRect(Rectf(0, 0, c.windowWidth, c.windowHeight));
        // Twice as wide as high, so that offsets divided by the wrong side would not pass.
        RenderTexture* screen = pool.GetTempBuffer(64, 32, kDepthFormatNone, kRTFormatARGB32, 0, 0);
        ASSERT_NE(screen, nullptr);
        // Taken while the source is in use. An equal count afterwards means one texture was taken
        // and one given back.
        const int used = pool.GetUsedCount();
        RenderTexture* blurred = BlurScreenShadowMap(screen, 100.0f, 4.0f, 0.5f);
        ASSERT_NE(blurred, nullptr);
        ASSERT_NE(blurred, screen);
        EXPECT_EQ(pool.GetUsedCount(), used) << "the source went back, the blurred one is the caller's";
        EXPECT_EQ(blurred->GetDataWidth(), 64);
        EXPECT_EQ(blurred->GetDataHeight(), 32);
        // The blur parameters are set as a global property and not on the material, so they are
        // looked up there.
        const Quorsel::PropertySheet::Vectors& globals = GetGlobalProperties()->GetVectorMap();
        const auto found = globals.find(FastPropertyName("ilvar_ShadowBlurParams"));
        ASSERT_NE(found, globals.end());
        const Vector4f params = found->second;
        EXPECT_NEAR(params.x, 0.2f / 100.0f, 1e-7f);
        // With these arguments y is 4 / 100 x 0.5 = 0.02, and x is 0.002 whatever the softness.
        EXPECT_NEAR(params.y, 4.0f / 100.0f * 0.5f, 1e-7f);
        Material* blur = GetScreenShadowBlurMaterial(c.withRotated);
        ASSERT_NE(blur, nullptr);
        const ColorRGBAf first = blur->GetColor(FastPropertyName("_BlurOffsets0"));
        const ColorRGBAf last = blur->GetColor(FastPropertyName("_BlurOffsets7"));
        // Read as colours, r and g hold the x and y of a tap. For the 800 x 600 window that is
        // -0.957152 x 6.25 / 64, about -0.0935 of the texture's width.
        EXPECT_NEAR(first.r, kTap0[0] * c.scale / 64.0f, 1e-6f) << c.windowWidth;
        EXPECT_NEAR(first.g, kTap0[1] * c.scale / 32.0f, 1e-6f);
        EXPECT_NEAR(last.r, kTap7[0] * c.scale / 64.0f, 1e-6f);
        EXPECT_NEAR(last.g, kTap7[1] * c.scale / 32.0f, 1e-6f);
        // The source is already back in the pool, so its address is compared and nothing is read
        // through it.
        EXPECT_EQ(blur->GetTexture(FastPropertyName("_MainTex")), screen);
        RenderTexture::SetActive(blurred);
        EXPECT_EQ(ReadPixel(10, 10), c.drawn) << c.windowWidth;
        // Deactivated before the release, so that a texture the pool may hand out again is not
        // still the render target.
        RenderTexture::SetActive(nullptr);
        pool.ReleaseTempBuffer(blurred);
    }
    // The shaders belong to this test's world and go away with it, so the registration must not
    // outlive them.
    SetScreenShadowBlurShaders(nullptr, nullptr);
}

// Calls RenderLightShadowMap directly, since the ES 2.0 device has no collection pass of its own.
// The frame and Prepare come first because they supply what it works on: the camera's cull data
// and the list of receivers.
TEST_F(ShadowRenderingTest, ScreenSpaceShadowsOnADeviceWithTheCollectionPass)
{
    Camera& camera = MakeCamera();
    // The collector pass has a colour of its own, 0.5 and 0.25, so the pixels show which pass drew
    // them. ZTest Always keeps depth out of this test; the borrowed depth has a separate one.
    Material* receiver = NewMaterial("Shader \"Collected\" { SubShader { "
                                     "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (1, 1, 1, 1) } "
                                     "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Color (1, 1, 1, 1) } "
                                     "Pass { Tags { \"LightMode\" = \"ShadowCollector\" } ZTest Always Color (0.5, 0.25, 0, 1) } } }");
    MakeQuad(Vector3f(0, 0, 0), 4.0f, receiver);
    MakeQuad(Vector3f(0, 2, 0), 1.0f, receiver);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 5, 0), kDown);
    RenderFrame();
    CameraRenderLoop& loop = camera.GetRenderLoop();
    ForwardRenderLoop& forward = loop.GetForwardLoop();
    RenderQueue opaque = loop.GetOpaqueQueue();
    GetLightManager().BeginCulling(loop.GetShadowCullData());
    forward.Prepare(loop, opaque, true, false);
    GetLightManager().EndCulling();
    ASSERT_EQ(forward.GetReceivers().size(), 2u);

    // Switched on after the frame and Prepare, so those take the device's usual path and the
    // screen texture is made by the one call below.
    gGraphicsCaps.hasShadowCollectorPass = true;
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    const int used = pool.GetUsedCount();
    Matrix4x4f matrices[4];
    ShadowCullData& cull = loop.GetShadowCullData();
    // Covers both receivers: the ground from -2 to 2 and the box above it at a height of 2, with a
    // margin of 0.1.
    MinMaxAABB bounds(Vector3f(-2, -0.1f, -2), Vector3f(2, 2.1f, 2));
    RenderTexture* screen = forward.RenderLightShadowMap(cull, sun, matrices, bounds, false, false);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(pool.GetUsedCount(), used + 1) << "the map went back, the screen texture is the caller's";
    EXPECT_EQ(screen->GetDataWidth(), 64);
    EXPECT_EQ(screen->GetDataHeight(), 64);
    EXPECT_EQ(screen->GetColorFormat(), kRTFormatARGB32);
    EXPECT_NE(screen->GetDepthFormat(), kDepthFormatNone) << "the screen target has no depth of its own to lend";
    // Checked right after the call because the keywords stay set; the forward pass that follows
    // would set its own.
    EXPECT_TRUE(KeywordOn("SHADOWS_DEPTH") && !KeywordOn("SHADOWS_OFF")) << "the collector passes drew with the map's keywords";
    RenderTexture::SetActive(screen);
    // The ground reaches 2 of the 5.77 visible to each side, about 11 of 32 pixels. The middle of
    // the texture therefore lies on a receiver, and pixel (2, 2) is far outside and shows the
    // clear colour.
    const std::vector<unsigned char> corner = ReadPixel(2, 2);
    const std::vector<unsigned char> middle = ReadPixel(32, 32);
    EXPECT_EQ(corner, (std::vector<unsigned char>{255, 255, 255, 0})) << "cleared to (1, 1, 1, 0)";
    ASSERT_EQ(middle.size(), 4u);
    EXPECT_NEAR(middle[0], 128, 2) << "the receivers' collector pass";
    EXPECT_NEAR(middle[1], 64, 2);
    RenderTexture::SetActive(nullptr);
    pool.ReleaseTempBuffer(screen);
}

namespace
{
// What the terrain hook of the next test adds: a one-frame caster in the camera's list.
struct TerrainCasterHook
{
    // Static because the hook is a plain function pointer without room for data of its own. The
    // test has to fill these before it registers Add.
    static Camera* camera;
    static Mesh* mesh;
    static Material* material;
    static int calls;
    static void Add(Light&)
    {
        ++calls;
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(0, 2, 0));
        // The box is given in the renderer's own space around zero, and the matrix lifts it to a
        // height of 2. The renderer is then handed to the camera's list, so the test keeps no
        // pointer to it.
        IntermediateRenderer* renderer = IntermediateRenderer::Create(matrix, mesh, AABB(Vector3f::zero, Vector3f(0.5f, 0.01f, 0.5f)),
                                                                      PPtr<Material>(material), 0, true, false, 0);
        AddIntermediateRenderer(renderer, &camera->GetIntermediateRenderers());
    }
};
Camera* TerrainCasterHook::camera = nullptr;
Mesh* TerrainCasterHook::mesh = nullptr;
Material* TerrainCasterHook::material = nullptr;
int TerrainCasterHook::calls = 0;
} // namespace

TEST_F(ShadowRenderingTest, CastersAddedWhileCollectingLastOneMap)
{
    Camera& camera = MakeCamera();
    Material* caster = NewMaterial(kCasterShader);
    MeshRenderer& ground = MakeQuad(Vector3f(0, 0, 0), 10.0f, caster);
    // Without the hook there would be no caster and therefore no map, so a map that is not null
    // already shows that the added renderer was found in time.
    ground.SetCastShadows(false);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 5, 0), kDown);
    world.manager->UpdateAllRenderers();
    TerrainCasterHook::camera = &camera;
    TerrainCasterHook::mesh = Quad();
    TerrainCasterHook::material = caster;
    TerrainCasterHook::calls = 0;
    SetTerrainShadowCasterCullFunction(&TerrainCasterHook::Add);
    const size_t before = camera.GetIntermediateRenderers().size();
    GfxDeviceStats::DrawStats& stats = GetGfxDevice().GetFrameStats().GetDrawStats();
    stats.subsystemCounters[GfxDeviceStats::kShadowCasterCounter] = 0;

    ShadowCullData cull;
    SetupShadowCullData(camera, camera.GetPosition(), cull);
    Matrix4x4f matrices[4];
    RenderTexture* map = RenderShadowMap(cull, MinMaxAABB(Vector3f(-5, -0.1f, -5), Vector3f(5, 0.1f, 5)), true, sun, matrices);
    // Removed before the first check that can end the test, so the hook, which points at this
    // test's camera and mesh, is not left for the next one.
    SetTerrainShadowCasterCullFunction(nullptr);
    EXPECT_EQ(TerrainCasterHook::calls, 1);
    ASSERT_NE(map, nullptr) << "the added renderer is the only caster";
    // Shows that the renderer was still alive when the casters were drawn, while the size check
    // below shows that it did not stay longer.
    EXPECT_EQ(stats.subsystemCounters[GfxDeviceStats::kShadowCasterCounter], 1);
    EXPECT_EQ(camera.GetIntermediateRenderers().size(), before) << "gone once the map is drawn";
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);
}

TEST_F(ShadowRenderingTest, SpotCastersAreTestedByTheirOwnBoxInTheLightsVolume)
{
    Camera& camera = MakeCamera();
    Material* caster = NewMaterial(kCasterShader);
    // A spot 5 above the ground pointing down, 90 degrees: its side planes are x = +-(5 - y) and
    // z = +-(5 - y). Two strips lying parallel to the plane x + y = 5, tilted 45 degrees about z:
    // one just outside it, one just inside. Both world boxes cross the plane, so both pass the six
    // light planes; only the strips' own boxes tell them apart.
    const Quaternionf tilt(0.0f, 0.0f, -0.3826834f, 0.9238795f);
    // Measured by x + y against the plane's 5: the centre of this strip gives 5.5 and that of the
    // next 4.5, so each lies 0.5 / 1.414 = 0.35 from the plane, on opposite sides.
    MeshRenderer& outside = MakeQuad(Vector3f(3.0f, 2.5f, 0.0f), 1.0f, caster);
    MeshRenderer& inside = MakeQuad(Vector3f(2.0f, 2.5f, 0.0f), 1.0f, caster);
    for (MeshRenderer* strip : {&outside, &inside})
    {
        Transform& transform = *strip->GetGameObject()->QueryComponent<Transform>();
        transform.SetRotation(tilt);
        // Replaces the scale set by MakeQuad. A length of 4.24 at 45 degrees spans 1.5 to each
        // side in x and y, so the outer strip's world box runs from (1.5, 1) to (4.5, 4); its near
        // corner sums to 2.5 and is well inside the plane.
        transform.SetLocalScale(Vector3f(4.24f, 1.0f, 0.2f));
    }
    Light& spot = MakeLight(kLightSpot, Vector3f(0, 5, 0), kDown);
    ShadowCullData cull;
    SetupShadowCullData(camera, camera.GetPosition(), cull);
    std::vector<ShadowCasterData> casters;
    std::vector<ShadowCasterPartData> parts;
    ShadowCasterCullContext context;
    context.cullData = &cull;
    context.casters = &casters;
    context.parts = &parts;
    context.cullingMask = 0xFFFFFFFFu;
    Matrix4x4f projection, flip;
    projection.SetPerspectiveCotan(spot.GetCotanHalfSpotAngle(), 0.0001f, spot.GetRange());
    flip.SetScale(Vector3f(1, 1, -1));
    context.lightViewProjection = projection * flip * spot.GetWorldToLocalMatrix();
    ExtractProjectionPlanes(context.lightViewProjection, context.lightPlanes);

    for (MeshRenderer* strip : {&outside, &inside})
    {
        // Called for its update alone, so that the bounds read on the next line include the new
        // rotation and scale.
        NodeOf(*strip);
        EXPECT_TRUE(TestPlanesAABB(context.lightPlanes, kPlaneFrustumNum, BoundsOf(*strip))) << "the world box is in the volume";
    }
    // The check above has shown that the world box passes the light's planes, so this refusal must
    // come from the tighter test. A refused caster leaves both the list and the bounds as they
    // were.
    EXPECT_EQ(CullSpotLightShadowCaster(&context, NodeOf(outside), BoundsOf(outside)), 0) << "its own box lies outside";
    EXPECT_TRUE(casters.empty());
    EXPECT_TRUE(context.casterBounds.IsEmpty());
    EXPECT_EQ(CullSpotLightShadowCaster(&context, NodeOf(inside), BoundsOf(inside)), 1);
    ASSERT_EQ(casters.size(), 1u);
    // The caster entry points at the scene's own node and not at a copy, so the addresses are
    // equal.
    EXPECT_EQ(casters[0].node, &NodeOf(inside));
    EXPECT_FALSE(context.casterBounds.IsEmpty());
}

TEST_F(ShadowRenderingTest, ASingleCascadeLeavesAOnePixelBorder)
{
    Camera& camera = MakeCamera();
    Material* caster = NewMaterial(kCasterShader);
    MakeQuad(Vector3f(0, 2, 0), 1.0f, caster);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 5, 0), kDown);
    world.manager->UpdateAllRenderers();
    GfxDeviceStats::DrawStats& stats = GetGfxDevice().GetFrameStats().GetDrawStats();
    // Both fits are tried, since each computes the area of the map in its own way and the border
    // has to be there for both.
    for (int projection : {0, 1})
    {
        gQuality.shadowProjection = projection;
        // A size the map cannot have, so the viewport read back below must have been set by the
        // call and is not left over.
        GetGfxDevice().SetViewport(0, 0, 3, 3);
        stats.subsystemCounters[GfxDeviceStats::kShadowCasterCounter] = 0;
        ShadowCullData cull;
        SetupShadowCullData(camera, camera.GetPosition(), cull);
        Matrix4x4f matrices[4];
        RenderTexture* map = RenderShadowMap(cull, MinMaxAABB(Vector3f(-5, -0.1f, -5), Vector3f(5, 0.1f, 5)), true, sun, matrices);
        ASSERT_NE(map, nullptr);
        // The numbers below hold for one cascade that fills the whole map.
        ASSERT_EQ(cull.shadowCascadeCount, 1);
        EXPECT_EQ(stats.subsystemCounters[GfxDeviceStats::kShadowCasterCounter], 1) << "the caster was drawn";
        // The casters were drawn into the map shrunk by one pixel on every side.
        int viewport[4];
        GetGfxDevice().GetViewport(viewport);
        const int width = map->GetDataWidth(), height = map->GetDataHeight();
        // Starting at 1 and being 2 smaller leaves one texel free on each side: for a side of 1024
        // the casters cover texels 1 to 1022.
        EXPECT_EQ(viewport[0], 1) << projection;
        EXPECT_EQ(viewport[1], 1) << projection;
        EXPECT_EQ(viewport[2], width - 2) << projection;
        EXPECT_EQ(viewport[3], height - 2) << projection;
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    }
}

// The counterpart of the earlier screen-space test: here the camera draws into a texture with its
// own depth buffer, and the screen texture uses that buffer instead of bringing one.
TEST_F(ShadowRenderingTest, ScreenSpaceShadowsBorrowTheTargetTexturesDepth)
{
    Camera& camera = MakeCamera();
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* target = pool.GetTempBuffer(64, 64, kDepthFormat24, kRTFormatARGB32, 0, 0);
    ASSERT_NE(target, nullptr);
    camera.SetTargetTexture(target);
    // The collector pass tests depth as usual.
    Material* receiver = NewMaterial("Shader \"Collected\" { SubShader { "
                                     "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (1, 1, 1, 1) } "
                                     "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Color (1, 1, 1, 1) } "
                                     "Pass { Tags { \"LightMode\" = \"ShadowCollector\" } Color (0.5, 0.25, 0, 1) } } }");
    MakeQuad(Vector3f(0, 0, 0), 4.0f, receiver);
    MakeQuad(Vector3f(0, 2, 0), 1.0f, receiver);
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 5, 0), kDown);
    world.manager->UpdateAllRenderers();
    // A camera with a target texture is drawn by RenderOffscreenCameras, so the test opens and
    // closes the device's frame itself.
    GetGfxDevice().BeginFrame();
    world.manager->RenderOffscreenCameras();
    GetGfxDevice().EndFrame();
    // The target has to be the camera's current one, as that is where the depth is borrowed from.
    ASSERT_EQ(camera.GetCurrentTargetTexture(), target);
    CameraRenderLoop& loop = camera.GetRenderLoop();
    ForwardRenderLoop& forward = loop.GetForwardLoop();
    RenderQueue opaque = loop.GetOpaqueQueue();
    GetLightManager().BeginCulling(loop.GetShadowCullData());
    forward.Prepare(loop, opaque, true, false);
    GetLightManager().EndCulling();
    ASSERT_EQ(forward.GetReceivers().size(), 2u);

    gGraphicsCaps.hasShadowCollectorPass = true;
    const int used = pool.GetUsedCount();
    // The target's depth, cleared to 0, hides every receiver from the collector pass; cleared to
    // 1 it hides none. The screen texture has no depth of its own and does not clear the borrowed one.
    const struct
    {
        float depth;
        // Red is 255 where the white clear colour is left and 128 where the collector pass has
        // written its 0.5.
        int red;
    } cases[] = {{0.0f, 255}, {1.0f, 128}};
    for (const auto& c : cases)
    {
        RenderTexture::SetActive(target);
        // Clears depth alone. Whatever this puts into the target must still be there when the
        // collector pass tests against it, or both cases would give the same red.
        GetGfxDevice().Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), c.depth, 0);
        Matrix4x4f matrices[4];
        MinMaxAABB bounds(Vector3f(-2, -0.1f, -2), Vector3f(2, 2.1f, 2));
        RenderTexture* screen = forward.RenderLightShadowMap(loop.GetShadowCullData(), sun, matrices, bounds, false, false);
        ASSERT_NE(screen, nullptr);
        // Counted after the target was taken, so the one extra texture is the screen texture.
        EXPECT_EQ(pool.GetUsedCount(), used + 1);
        EXPECT_EQ(screen->GetDepthFormat(), kDepthFormatNone) << "the target lends its depth";
        RenderTexture::SetActive(screen);
        EXPECT_EQ(ReadPixel(2, 2), (std::vector<unsigned char>{255, 255, 255, 0})) << "cleared to (1, 1, 1, 0)";
        const std::vector<unsigned char> middle = ReadPixel(32, 32);
        ASSERT_EQ(middle.size(), 4u);
        EXPECT_NEAR(middle[0], c.red, 2) << "target depth " << c.depth;
        RenderTexture::SetActive(nullptr);
        pool.ReleaseTempBuffer(screen);
    }
    // The camera lets go of the texture before it returns to the pool, which may hand it to
    // another user.
    camera.SetTargetTexture(nullptr);
    pool.ReleaseTempBuffer(target);
}
