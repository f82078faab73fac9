// Lights, the light manager's light selection and shader values, and the render settings' fog and
// ambient, over real game objects on the headless OpenGL ES 2.0 device.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderState.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

enum LightTestClassIDs
{
    // The test's renderer needs a class id of its own, since components are added to a game object
    // by id.
    CLASS_ProbeRenderer = 7,
};

namespace
{
// A renderer that draws nothing: what light probes need of one is its bounds and its last cell.
class ProbeRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(ProbeRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Passes itself off as a mesh renderer, so it needs no renderer kind of its own.
    ProbeRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    void Render(int, const ChannelAssigns&) override {}
    // The second argument is the half size, so the box is one unit wide and centred on the
    // object's origin.
    void UpdateLocalAABB() override { m_TransformInfo.localAABB = AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f)); }
};

template<class TransferFunction>
void ProbeRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
} // namespace

IMPLEMENT_CLASS(ProbeRenderer)
IMPLEMENT_OBJECT_SERIALIZE(ProbeRenderer)

namespace
{
// Handed out by address through TestQuality, so a test that changes a field here changes what the
// next query sees, with nothing to register again.
QualitySetting gQuality;
const QualitySetting* TestQuality()
{
    return &gQuality;
}

// Reads back what the device holds for a built-in parameter, found by its shader name, so the
// tests check the values a shader would get and not the calls that set them.
Vector4f BuiltinVector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
}

Matrix4x4f BuiltinMatrix(const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsMatrixBuiltinParam(name, &index)) << name;
    return GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(index);
}

bool KeywordOn(const char* name)
{
    return gShaderKeywords.IsEnabled(ShaderKeywords::GetKeywordIndex(name));
}

void ExpectVector(const Vector4f& actual, const Vector4f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

class LightTest : public GLES20DrawTest
{
protected:
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        // The base set-up can skip the test, but that only ends the base method, so this one has
        // to leave too. TearDown makes the same check, since nothing was created in that case.
        if (IsSkipped())
            return;
        objectmodeltest::StartObjectModel([] {
            RegisterClass_Texture();
            RegisterClass_Texture2D();
            RegisterClass_Cubemap();
            RegisterClass_Texture3D();
            RegisterClass_Camera();
            RegisterClass_Light();
            RegisterClass_Flare();
            RegisterClass_RenderSettings();
            RegisterClass_LightProbes();
            RegisterClass_LightmapSettings();
            RegisterClass_Renderer();
            RegisterClass_ProbeRenderer();
        });
        // Dropped and made again, so that no built-in texture left from an earlier test's device
        // is used on this one.
        CleanupBuiltinTextures();
        InitializeBuiltinTextures();
        // The tests change this shared object, so each starts from the defaults.
        gQuality = QualitySetting();
        SetRenderQualityFunction(&TestQuality);
        SetActiveColorSpace(kGammaColorSpace);
        settings = static_cast<RenderSettings*>(Object::CreateByClassID(ClassID(RenderSettings)));
        settings->Reset();
        SetManagerSlot(ManagerContext::kRenderSettings, settings);
        // Shader keywords are global and would otherwise carry over from the previous test.
        gShaderKeywords.Reset();
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // Game objects go before the loose objects, so that lights and renderers are gone by
            // the time the textures, cubemaps and probes they refer to are destroyed.
            for (GameObject* gameObject : made)
                DestroyGameObjectHierarchy(*gameObject);
            for (Object* object : objects)
                DestroySingleObject(object);
            if (GetLightManagerPtr() != nullptr)
                GetLightManager().EndCulling();
            // The slot is cleared before the settings object dies, so nothing finds a dead pointer
            // through it.
            SetManagerSlot(ManagerContext::kRenderSettings, nullptr);
            DestroySingleObject(settings);
            SetRenderQualityFunction(nullptr);
            // Some tests switch to linear space. Setting gamma again keeps that from reaching
            // other fixtures.
            SetActiveColorSpace(kGammaColorSpace);
            CleanupBuiltinTextures();
        }
        GLES20DrawTest::TearDown();
    }

    // The object comes back inactive, so a caller can add and set up components before activating
    // it. The fixture owns it through made.
    GameObject& MakeObject(const Vector3f& position, const Vector3f& eulerDegrees = Vector3f::zero)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        AddComponent(*gameObject, ClassID(Transform));
        Transform& transform = *static_cast<Transform*>(gameObject->GetTransformComponent());
        transform.SetPosition(position);
        // The quaternion function takes radians, hence the factor: 90 degrees becomes about
        // 1.5708.
        transform.SetRotation(EulerToQuaternion(eulerDegrees * (3.14159265f / 180.0f)));
        made.push_back(gameObject);
        return *gameObject;
    }
    // Type, colour and render mode are set before activation, so the light manager first meets the
    // light in its final state.
    Light& MakeLight(int type, const Vector3f& position, const ColorRGBAf& color = ColorRGBAf(1, 1, 1, 1), int renderMode = 0,
                     const Vector3f& euler = Vector3f::zero)
    {
        GameObject& gameObject = MakeObject(position, euler);
        Light& light = *static_cast<Light*>(AddComponent(gameObject, ClassID(Light)));
        light.SetType(type);
        light.SetColor(color);
        light.SetRenderMode(renderMode);
        gameObject.Activate();
        return light;
    }
    Texture2D* NewTexture(int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32);
        // The texture is owned by the fixture and destroyed in TearDown, so tests may give it to a
        // light without cleaning up.
        objects.push_back(texture);
        return texture;
    }
    // A camera at (0, 0, -10) looking along +z; its lights culled.
    void CullFromCamera()
    {
        GameObject& gameObject = MakeObject(Vector3f(0, 0, -10));
        Camera& camera = *static_cast<Camera*>(AddComponent(gameObject, ClassID(Camera)));
        gameObject.Activate();
        ShadowCullData cullData;
        SetupShadowCullData(camera, camera.GetPosition(), cullData);
        GetLightManager().BeginCulling(cullData);
    }
    // Describes an object that is only moved, so its world and local boxes have the same half
    // size. No renderer is set here; the probe test fills that in itself.
    static VisibleItem ObjectAt(const Vector3f& position, float halfSize = 0.5f)
    {
        VisibleItem item;
        item.worldMatrix.SetTranslate(position);
        item.worldAABB = AABB(position, Vector3f(halfSize, halfSize, halfSize));
        item.localAABB = AABB(Vector3f::zero, Vector3f(halfSize, halfSize, halfSize));
        return item;
    }
    // The returned reference points into out, which the next call clears and fills again. Read one
    // block fully before asking for another.
    const ForwardLightsBlock& Block(const VisibleItem& item, int quota, bool lightmapped = false, const ColorRGBAf& ambient = ColorRGBAf())
    {
        out.clear();
        const size_t offset = GetLightManager().BuildForwardLightsBlock(item, lightmapped, false, false, quota, false, ambient, out, scratch);
        // The builder uses scratch as working space and must leave it empty, or entries of one
        // object would leak into the next block.
        EXPECT_EQ(scratch.size(), 0u);
        return *reinterpret_cast<const ForwardLightsBlock*>(out.data() + offset);
    }

    RenderSettings* settings = nullptr;
    std::vector<GameObject*> made;
    std::vector<Object*> objects;
    std::vector<UInt8> out;
    std::vector<UInt8> scratch;
};
} // namespace

// ---- Light ----

TEST_F(LightTest, ConsistencyAndSettersKeepValuesInRange)
{
    Light& light = MakeLight(kLightSpot, Vector3f::zero);
    struct Case
    {
        float angle, range, expectedAngle, expectedRange;
    } cases[] = {{0, -5, 1, 0}, {200, 3, 179, 3}, {45, 0, 45, 0}};
    // Angles are held to 1..179, so 0 becomes 1 and 200 becomes 179. A range below 0 becomes 0,
    // while 0 itself is kept.
    for (const Case& c : cases)
    {
        light.SetSpotAngle(c.angle);
        light.SetRange(c.range);
        light.CheckConsistency();
        EXPECT_EQ(light.GetSpotAngle(), c.expectedAngle);
        EXPECT_EQ(light.GetRange(), c.expectedRange);
    }
    light.SetIntensity(9);
    // The setter clamps intensity to 0..8 by itself, without a consistency check. The shadow
    // values below differ in that.
    EXPECT_EQ(light.GetIntensity(), 8);
    light.SetIntensity(-1);
    EXPECT_EQ(light.GetIntensity(), 0);
    // Shadow values stay as set until the next check.
    light.SetShadowBias(20);
    light.SetShadowSoftness(0);
    EXPECT_EQ(light.GetShadowSettings().m_Bias, 20);
    light.CheckConsistency();
    // The check brings bias 20 down to 1 and softness 0 up to 1.
    EXPECT_EQ(light.GetShadowSettings().m_Bias, 1);
    EXPECT_EQ(light.GetShadowSettings().m_Softness, 1);
}

TEST_F(LightTest, CookiesMustFitTheLightType)
{
    Light& point = MakeLight(kLightPoint, Vector3f::zero);
    Light& spot = MakeLight(kLightSpot, Vector3f::zero);
    Cubemap* cube = static_cast<Cubemap*>(Object::CreateByClassID(ClassID(Cubemap)));
    cube->Reset();
    objects.push_back(cube);

    // A flat texture does not fit a point light, so the cookie stays null. Only the cubemap set
    // next is accepted.
    point.SetCookie(NewTexture(32, 32));
    EXPECT_EQ(point.GetCookie(), nullptr);
    point.SetCookie(cube);
    EXPECT_EQ(point.GetCookie(), cube);
    EXPECT_EQ(point.GetLightKeyword(), kLightKeywordPointCookie);

    spot.SetCookie(cube);
    EXPECT_EQ(spot.GetCookie(), nullptr);
    // Made after the cubemap was refused, so the count covers only the texture that is not square.
    LogRecorder log;
    spot.SetCookie(NewTexture(64, 32));
    EXPECT_EQ(spot.GetCookie(), nullptr);
    EXPECT_EQ(log.Count("Spotlight cookies must be square (width and height must be equal)"), 1);
    Texture2D* square = NewTexture(32, 32);
    spot.SetCookie(square);
    EXPECT_EQ(spot.GetCookie(), square);
    // With a cookie of its own, the light hands that texture to the shaders.
    EXPECT_EQ(spot.GetLightTexture(), square);
}

TEST_F(LightTest, FinalColourFollowsTheColourSpace)
{
    Light& light = MakeLight(kLightPoint, Vector3f::zero, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    light.SetIntensity(2);
    // In gamma space 0.5 x 2 gives 1 for each colour channel. Alpha carries the bare intensity, 2.
    EXPECT_EQ(light.GetFinalColor(), ColorRGBAf(1, 1, 1, 2));
    SetActiveColorSpace(kLinearColorSpace);
    // Called after the switch so that the light works out its final colour again for the new
    // space.
    light.Precompute();
    // The colour is converted before the intensity is applied: 0.5 becomes about 0.2140, and twice
    // that is 0.4280. Converting the product 1 would have given 1.
    EXPECT_NEAR(light.GetFinalColor().r, 0.4280f, 1e-4f);
    EXPECT_NEAR(light.GetFinalColor().b, 0.4280f, 1e-4f);
    EXPECT_EQ(light.GetFinalColor().a, 2);
    // The light colour of a pass is the final colour times the fade.
    light.SetLightColorAndTexture(0.5f);
    // The fade applies to all four components: 0.4280 x 0.5 = 0.2140, and alpha 2 x 0.5 = 1.
    ExpectVector(BuiltinVector("_LightColor0"), Vector4f(0.2140f, 0.2140f, 0.2140f, 1));
}

TEST_F(LightTest, LightMatrixMapsTheCookieRepetition)
{
    Light& light = MakeLight(kLightDirectional, Vector3f::zero);
    // Without a cookie a directional light has no light texture and writes no matrix.
    int index = -1;
    ASSERT_TRUE(IsMatrixBuiltinParam("_LightMatrix0", &index));
    Matrix4x4f marker;
    // A scale of 7 is a value the light would not write, so finding it unchanged shows that the
    // matrix was left alone.
    marker.SetScale(Vector3f(7, 7, 7));
    GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, marker);
    light.ComputeLightMatrix();
    EXPECT_EQ(light.GetLightTextureKind(), kLightTextureNone);
    EXPECT_TRUE(CompareApproximately(BuiltinMatrix("_LightMatrix0"), marker));

    light.SetCookie(NewTexture(16, 16));
    light.SetCookieSize(10);
    EXPECT_EQ(light.GetLightKeyword(), kLightKeywordDirectionalCookie);
    light.ComputeLightMatrix();
    // The cookie repeats every 10 units and is centred on the light, so x 5 maps to 5 / 10 + 0.5 =
    // 1, the edge of the texture.
    const Vector3f uv = BuiltinMatrix("_LightMatrix0").MultiplyPoint3(Vector3f(5, 5, 0));
    EXPECT_NEAR(uv.x, 1, 1e-5f);
    EXPECT_NEAR(uv.y, 1, 1e-5f);
}

TEST_F(LightTest, AttenuationCurveAndQueries)
{
    EXPECT_EQ(LightAttenuationCurve(0), 1);
    // 1/17 fits 1 / (1 + 25x): 25 x 0.64 is 16. At 1 and beyond the result is exactly 0 and not
    // 1/26, so the light ends cleanly at its range.
    EXPECT_NEAR(LightAttenuationCurve(0.64f), 1.0f / 17.0f, 1e-6f);
    EXPECT_EQ(LightAttenuationCurve(1), 0);
    EXPECT_EQ(LightAttenuationCurve(1.5f), 0);

    Light& light = MakeLight(kLightSpot, Vector3f::zero);
    const ShadowSettings defaults;
    EXPECT_EQ(defaults.m_Type, 0);
    EXPECT_EQ(defaults.m_Resolution, -1);
    EXPECT_EQ(defaults.m_Strength, 1.0f);
    EXPECT_EQ(defaults.m_Bias, 0.05f);
    EXPECT_EQ(defaults.m_Softness, 4.0f);
    EXPECT_EQ(defaults.m_SoftnessFade, 1.0f);
    gQuality.shadowResolution = 2;
    // The light's own resolution is still -1, so the quality setting's 2 is used. Once a value is
    // set on the light, as below, that one wins.
    EXPECT_EQ(light.GetShadowResolution(), 2);
    light.SetShadowResolution(1);
    EXPECT_EQ(light.GetShadowResolution(), 1);
    EXPECT_TRUE(light.IsValidToRender());
    // A light with almost no range is treated as not worth rendering, although its range is still
    // above 0.
    light.SetRange(0.0005f);
    EXPECT_FALSE(light.IsValidToRender());
    EXPECT_NEAR(light.AttenuateSquaredDistance(0), 1, 1e-6f);
}

TEST_F(LightTest, VertexLightRecordByType)
{
    Light& spot = MakeLight(kLightSpot, Vector3f(1, 2, 3), ColorRGBAf(1, 1, 1, 1), 0, Vector3f(0, 90, 0));
    spot.SetRange(5);
    const GfxVertexLight& record = spot.GetVertexLightData();
    ExpectVector(record.position, Vector4f(1, 2, 3, 1));
    // Turning by 90 degrees about y takes the forward axis from +z to +x.
    ExpectVector(record.spotDirection, Vector4f(1, 0, 0, 0));
    // The quadratic term is 25 / range², so range 5 gives 25 / 25 = 1.
    EXPECT_NEAR(record.quadAtten, 1.0f, 1e-6f);
    EXPECT_EQ(record.spotAngle, 30);

    Light& directional = MakeLight(kLightDirectional, Vector3f(1, 2, 3));
    // A w of 0 marks a direction, where the spot light above has w 1 for a point. The light's
    // place (1, 2, 3) therefore plays no part.
    ExpectVector(directional.GetVertexLightData().position, Vector4f(0, 0, 1, 0));
    // An angle of -1 stands for a light without a cone.
    EXPECT_EQ(directional.GetVertexLightData().spotAngle, -1);

    Light& odd = MakeLight(kLightPoint, Vector3f::zero);
    LogRecorder log;
    odd.SetType(7);
    // Called only for its side effect: a type it does not know must log one error.
    odd.GetVertexLightData();
    EXPECT_EQ(log.Count("Unsupported light type"), 1);
}

// ---- Light manager ----

TEST_F(LightTest, MainLightIsTheBrightestDirectionalLight)
{
    Light& dim = MakeLight(kLightDirectional, Vector3f::zero, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(GetLightManager().GetMainLight(), &dim);
    Light& same = MakeLight(kLightDirectional, Vector3f::zero, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    // Both lights score the same, so the one that was there first stays. Without this rule the
    // main light could flip between equals.
    EXPECT_EQ(GetLightManager().GetMainLight(), &dim) << "equal scores never replace";
    same.SetShadows(kShadowHard);
    EXPECT_EQ(GetLightManager().GetMainLight(), &same);
    // Hard shadows multiply the score by 16, so colour 0.5 scores 8 and beats the light without
    // shadows.
    EXPECT_NEAR(GetLightManager().GetMainLightScore(), 0.5f * 16, 1e-5f);
    // Bright as it is, a point light does not compete, as only directional lights can be the main
    // light.
    Light& point = MakeLight(kLightPoint, Vector3f::zero, ColorRGBAf(8, 8, 8, 1));
    EXPECT_EQ(GetLightManager().GetMainLight(), &same);
    // Leaving picks again among the rest.
    same.GetGameObject()->Deactivate(0);
    EXPECT_EQ(GetLightManager().GetMainLight(), &dim);
    dim.SetRenderMode(kLightRenderModeNotImportant);
    dim.SetIntensity(0.5f);
    // The other directional light is switched off and this one is marked not important, so no
    // candidate is left.
    EXPECT_EQ(GetLightManager().GetMainLight(), nullptr);
    (void)point;
}

TEST_F(LightTest, NoLightsLeaveOnlyTheAmbientTerm)
{
    CullFromCamera();
    const ColorRGBAf ambient(0.2f, 0.3f, 0.4f, 1);
    const ForwardLightsBlock& block = Block(ObjectAt(Vector3f::zero), 4, false, ambient);
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 0);
    // With no light to fade, the fades are 1, so code that multiplies by them needs no special
    // case.
    EXPECT_EQ(block.lastPixelLightFade, 1);
    EXPECT_EQ(block.lastVertexLightFade, 1);
    // The first three coefficients are the constant term for red, green and blue. 3.5449078 is
    // 2√π, so 0.2 is stored as about 0.709, and the shader vectors divide by the same number
    // again.
    EXPECT_NEAR(block.sh[0], 0.2f * 3.5449078f, 1e-5f);
    EXPECT_NEAR(block.sh[2], 0.4f * 3.5449078f, 1e-5f);
    for (int i = 3; i < 27; ++i)
        EXPECT_EQ(block.sh[i], 0);
    // Switched on beforehand, so the check proves that the base pass turns it off and not merely
    // that it was never on.
    gShaderKeywords.Enable(ShaderKeywords::GetKeywordIndex("VERTEXLIGHT_ON"));
    SetupForwardBaseLights(block);
    EXPECT_FALSE(KeywordOn("VERTEXLIGHT_ON"));
    // Without a main light the colour is written as black, so a value left from an earlier object
    // cannot light this one.
    ExpectVector(BuiltinVector("_LightColor0"), Vector4f(0, 0, 0, 0));
    // The shader's constant term gives the ambient colour back.
    ExpectVector(BuiltinVector("ilvar_SHAr"), Vector4f(0, 0, 0, 0.2f));
    ExpectVector(BuiltinVector("ilvar_SHAb"), Vector4f(0, 0, 0, 0.4f));
}

TEST_F(LightTest, LastAutomaticPixelLightFadesIntoTheVertexLights)
{
    // Point lights at the object's centre: importance = luminance x intensity (+1000 when important).
    struct Case
    {
        // Listed from the most important down. The loop creates the lights in this order, so the
        // block's pixel lights must come back in it too.
        std::vector<float> importances;
        // The most pixel lights the object may have.
        int quota;
        int expectedPixels, expectedVertices;
        // The fade is (last - next) / (previous - next + 0.001), where next is the first light
        // left out. For 10, 6, 2 with quota 2 it is 4 / 8.001, about 0.5. The small addition
        // avoids a division by zero when the values are equal.
        float expectedFade;
    } cases[] = {
        {{10, 6, 2}, 1, 1, 2, 1.0f},
        {{10, 6, 2}, 2, 2, 2, (6.0f - 2.0f) / (10.0f - 2.0f + 0.001f)},
        {{1005, 1003, 5, 4}, 3, 3, 2, (5.0f - 4.0f) / (1003.0f - 4.0f + 0.001f)},
        {{1005, 1004, 5, 4}, 3, 3, 1, 1.0f},
    };
    // With quota 1 there is no previous light to compare with, so the fade stays 1. The last two
    // cases sit on either side of a fade of 0.001: 1 / 999.001 still counts, while 1 / 1000.001 is
    // too small, so the light keeps full strength and is not repeated.
    for (const Case& c : cases)
    {
        std::vector<Light*> lights;
        for (float importance : c.importances)
        {
            const bool important = importance >= 1000;
            // The part above 1000 comes from the important mode, so only the rest goes into the
            // colour. 1005 becomes an important light of grey 5, whose luminance is 5.
            const float value = important ? importance - 1000 : importance;
            lights.push_back(&MakeLight(kLightPoint, Vector3f::zero, ColorRGBAf(value, value, value, 1), important ? 1 : 0));
        }
        CullFromCamera();
        const ForwardLightsBlock& block = Block(ObjectAt(Vector3f::zero), c.quota);
        EXPECT_EQ(block.pixelLightCount, c.expectedPixels) << c.quota;
        EXPECT_EQ(block.vertexLightCount, c.expectedVertices) << c.quota;
        EXPECT_NEAR(block.lastPixelLightFade, c.expectedFade, 1e-5f) << c.quota;
        for (int i = 0; i < c.expectedPixels; ++i)
            EXPECT_EQ(block.GetLights()[i], lights[size_t(i)]);
        if (c.expectedFade < 1.0f)
        {
            // The fading light is repeated as the first vertex light, at the rest of its strength.
            Light* faded = lights[size_t(c.expectedPixels - 1)];
            // Vertex lights follow the pixel lights in the same array, so the index expectedPixels
            // is the first vertex light.
            EXPECT_EQ(block.GetLights()[c.expectedPixels], faded);
            SetupForwardBaseLights(block);
            EXPECT_TRUE(KeywordOn("VERTEXLIGHT_ON"));
            const float value = faded->GetColor().r;
            // Vertex light colours are written at twice their value. For the light of value 6 and
            // fade 0.49994 this is 6 x 2 x 0.50006, about 6.0007. What the pixel light loses, the
            // vertex light adds.
            EXPECT_NEAR(BuiltinVector("ilvar_LightColor0").x, value * 2 * (1 - c.expectedFade), 1e-3f);
        }
        // Ends this case's culling before its lights are switched off. They stay allocated until
        // TearDown, so without the deactivation they would take part in the next case.
        GetLightManager().EndCulling();
        for (Light* light : lights)
            light->GetGameObject()->Deactivate(0);
    }
}

TEST_F(LightTest, VertexLightsBeyondFourGoToTheCoefficients)
{
    std::vector<Light*> lights;
    // Brightness falls from 5 to 1, so the ranking is clear and the light of value 1 is the one
    // left over after four vertex lights.
    for (int i = 0; i < 5; ++i)
        lights.push_back(&MakeLight(kLightPoint, Vector3f(float(i) * 0.1f, 1, 0), ColorRGBAf(5.0f - float(i), 5.0f - float(i), 5.0f - float(i), 1)));
    CullFromCamera();
    // Quota 0 rules out pixel lights, so all five have to go to vertex lights or coefficients.
    const ForwardLightsBlock& block = Block(ObjectAt(Vector3f::zero), 0);
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 4);
    // Index 3 starts the second coefficient, which the shader multiplies by the normal's y. It is
    // not 0 only if a light comes from above or below.
    EXPECT_NE(block.sh[3], 0) << "the fifth light lights from above";
    SetupForwardBaseLights(block);
    EXPECT_TRUE(KeywordOn("VERTEXLIGHT_ON"));
    ExpectVector(BuiltinVector("ilvar_4LightPosY0"), Vector4f(1, 1, 1, 1));
    // The same 25 / range² as in the vertex light record, here 25 / 100 for a range of 10.
    ExpectVector(BuiltinVector("ilvar_4LightAtten0"), Vector4f(0.25f, 0.25f, 0.25f, 0.25f));

    // A lightmapped object keeps only its main and pixel lights.
    Light& sun = MakeLight(kLightDirectional, Vector3f::zero, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    // The sun was added after the first culling, so the lights are culled again to bring it in.
    CullFromCamera();
    const ColorRGBAf ambient(0.1f, 0.1f, 0.1f, 1);
    const ForwardLightsBlock& lit = Block(ObjectAt(Vector3f::zero), 1, true, ambient);
    EXPECT_EQ(lit.mainLight, &sun);
    ASSERT_EQ(lit.pixelLightCount, 1);
    EXPECT_EQ(lit.GetLights()[0], lights[0]);
    // Quota 1 would normally leave the other four point lights as vertex lights. For a lightmapped
    // object they are dropped, and the coefficients hold nothing but the ambient term.
    EXPECT_EQ(lit.vertexLightCount, 0);
    // There are no vertex lights to fade into, so the pixel light keeps its full strength.
    EXPECT_EQ(lit.lastPixelLightFade, 1);
    EXPECT_NEAR(lit.sh[0], 0.1f * 3.5449078f, 1e-5f);
    for (int i = 3; i < 27; ++i)
        EXPECT_EQ(lit.sh[i], 0);
}

TEST_F(LightTest, DirectionalCookieLightIsNeverTheMainLight)
{
    Light& cookie = MakeLight(kLightDirectional, Vector3f::zero, ColorRGBAf(1, 1, 1, 1));
    // This light is five times as bright as the plain one and would win on score. The cookie rules
    // it out as main light, and it takes the pixel light slot instead.
    cookie.SetCookie(NewTexture(16, 16));
    Light& plain = MakeLight(kLightDirectional, Vector3f::zero, ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
    CullFromCamera();
    const ForwardLightsBlock& block = Block(ObjectAt(Vector3f::zero), 1);
    EXPECT_EQ(block.mainLight, &plain);
    ASSERT_EQ(block.pixelLightCount, 1);
    EXPECT_EQ(block.GetLights()[0], &cookie);
}

TEST_F(LightTest, LightsOffScreenOrTooThinAreNoPixelLights)
{
    Light& behind = MakeLight(kLightPoint, Vector3f(0, 0, -30), ColorRGBAf(4, 4, 4, 1));
    // From z -30 the light reaches z -18, which is still 8 units behind the camera at z -10. It
    // stays in the culled list but is marked not visible.
    behind.SetRange(12);
    Light& front = MakeLight(kLightPoint, Vector3f(0, 0, 0), ColorRGBAf(8, 8, 8, 1));
    front.SetRange(20);
    CullFromCamera();
    const std::vector<CulledLight>& culled = GetLightManager().GetCulledLights();
    ASSERT_EQ(culled.size(), 2u);
    EXPECT_FALSE(culled[0].visible);
    // A hidden light has an empty screen rectangle, so it covers no part of the view.
    EXPECT_EQ(behind.GetScreenRect().width, 0);
    EXPECT_TRUE(culled[1].visible);
    EXPECT_GT(front.GetScreenRect().width, 0.5f);
    // An object between both takes the hidden light as a vertex light only.
    const ForwardLightsBlock& block = Block(ObjectAt(Vector3f(0, 0, -19), 1), 1);
    // The object spans z -20 to -18 and is within reach of both lights: 11 of 12 units from the
    // hidden one, 19 of 20 from the other. The single pixel slot must go to the visible light.
    ASSERT_EQ(block.pixelLightCount, 1);
    EXPECT_EQ(block.GetLights()[0], &front);
    ASSERT_EQ(block.vertexLightCount, 1);
    EXPECT_EQ(block.GetLights()[1], &behind);
}

TEST_F(LightTest, SphericalHarmonicsVectorsFollowTheCoefficients)
{
    float sh[27];
    // Every coefficient gets a different value, so a swapped index or channel changes the result.
    for (int i = 0; i < 27; ++i)
        sh[i] = 0.1f * float(i + 1);
    SetSHConstants(sh);
    const float a = std::sqrt(3.14159265f);
    // Coefficients are stored with the three channels side by side, so coefficient 2 of blue is at
    // 3 x 2 + 2 = 8.
    auto c = [&sh](int k, int ch) { return sh[3 * k + ch]; };
    const char* shaNames[3] = {"ilvar_SHAr", "ilvar_SHAg", "ilvar_SHAb"};
    const char* shbNames[3] = {"ilvar_SHBr", "ilvar_SHBg", "ilvar_SHBb"};
    for (int ch = 0; ch < 3; ++ch)
    {
        // Folds the basis constants into the coefficients, so that the shader only has to multiply
        // by the normal. Coefficient 6 stands for 3z² - 1: the part with z² goes into the third B
        // component as 3 x k3, and the -1 comes off the constant term as -k3.
        const float k1 = std::sqrt(3.0f) / (3 * a), k3 = std::sqrt(5.0f) / (16 * a), k2 = std::sqrt(15.0f) / (8 * a);
        ExpectVector(BuiltinVector(shaNames[ch]), Vector4f(-k1 * c(3, ch), -k1 * c(1, ch), k1 * c(2, ch), c(0, ch) / (2 * a) - k3 * c(6, ch)));
        ExpectVector(BuiltinVector(shbNames[ch]), Vector4f(k2 * c(4, ch), -k2 * c(5, ch), 3 * k3 * c(6, ch), -k2 * c(7, ch)));
    }
    // The last coefficient needs one number per colour, so the three channels share a single
    // vector instead of having one each.
    const float k4 = std::sqrt(15.0f) / (16 * a);
    ExpectVector(BuiltinVector("ilvar_SHC"), Vector4f(k4 * c(8, 0), k4 * c(8, 1), k4 * c(8, 2), 1));
}

TEST_F(LightTest, BasePassCarriesTheMainLight)
{
    Light& sun = MakeLight(kLightDirectional, Vector3f::zero, ColorRGBAf(1, 0.5f, 0.25f, 1), 0, Vector3f(90, 0, 0));
    CullFromCamera();
    const ForwardLightsBlock& block = Block(ObjectAt(Vector3f::zero), 1);
    ASSERT_EQ(block.mainLight, &sun);
    // A keyword of another light type is switched on first, so the check below shows that the base
    // pass clears it.
    gShaderKeywords.Enable(ShaderKeywords::GetKeywordIndex("SPOT"));
    SetupForwardBaseLights(block);
    // Turned down: the direction towards the light is up.
    ExpectVector(BuiltinVector("_WorldSpaceLightPos0"), Vector4f(0, 1, 0, 0));
    ExpectVector(BuiltinVector("_LightColor0"), Vector4f(1, 0.5f, 0.25f, 1));
    EXPECT_TRUE(KeywordOn("DIRECTIONAL"));
    EXPECT_FALSE(KeywordOn("SPOT"));

    Light& lamp = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    // The fade halves alpha along with the colour. The position has w 1, while the directional
    // light above has w 0, so a shader can use one formula for both.
    SetupForwardAddLight(&lamp, 0.5f);
    ExpectVector(BuiltinVector("_WorldSpaceLightPos0"), Vector4f(1, 2, 3, 1));
    ExpectVector(BuiltinVector("_LightColor0"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(KeywordOn("POINT"));
    // Only one light type keyword may be on at a time, so setting POINT has to clear the one from
    // the base pass.
    EXPECT_FALSE(KeywordOn("DIRECTIONAL"));
}

TEST_F(LightTest, ShadowKeywordsAndCullData)
{
    // The calls follow each other without a reset, so each also has to clear what the one before
    // it switched on.
    SetShadowKeywords(kLightPoint, kShadowSoft, false, true);
    EXPECT_TRUE(KeywordOn("SHADOWS_CUBE") && KeywordOn("SHADOWS_SOFT") && !KeywordOn("SHADOWS_OFF"));
    SetShadowKeywords(kLightSpot, kShadowHard, false, true);
    EXPECT_TRUE(KeywordOn("SHADOWS_DEPTH") && !KeywordOn("SHADOWS_CUBE") && !KeywordOn("SHADOWS_SOFT"));
    // Projection 1 adds the split-sphere keyword for the directional light tested next.
    gQuality.shadowProjection = 1;
    SetShadowKeywords(kLightDirectional, kShadowHard, true, false);
    EXPECT_TRUE(KeywordOn("SHADOWS_SCREEN") && KeywordOn("SHADOWS_SPLIT_SPHERES") && !KeywordOn("SHADOWS_DEPTH"));
    SetNoShadowKeywords();
    EXPECT_TRUE(KeywordOn("SHADOWS_OFF") && !KeywordOn("SHADOWS_SCREEN") && !KeywordOn("SHADOWS_SPLIT_SPHERES"));

    GameObject& gameObject = MakeObject(Vector3f(0, 0, -10));
    Camera& camera = *static_cast<Camera*>(AddComponent(gameObject, ClassID(Camera)));
    gameObject.Activate();
    gQuality.shadowDistance = 40;
    gQuality.shadowProjection = 0;
    ShadowCullData data;
    SetupShadowCullData(camera, camera.GetPosition(), data);
    EXPECT_EQ(data.shadowDistance, 40);
    EXPECT_FALSE(data.useSphereCulling);
    // The camera stands at z -10 and shadows reach 40 units, to z 30. The box from 24 to 26 is
    // inside, the one from 34 to 36 is not.
    EXPECT_TRUE(IsWithinShadowRange(data, AABB(Vector3f(0, 0, 25), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IsWithinShadowRange(data, AABB(Vector3f(0, 0, 35), Vector3f(1, 1, 1))));
    gQuality.shadowProjection = 1;
    SetupShadowCullData(camera, camera.GetPosition(), data);
    ASSERT_TRUE(data.useSphereCulling);
    // Field of view 60: the sphere sits 0.4 x 2/3 of the distance ahead.
    const float c = 0.4f * (1 - 60.0f / 180.0f);
    // Here c is about 0.267, so the centre lies 10.67 ahead at z 0.67 and the radius is 29.33. The
    // sphere's far side is then at z 30, exactly the shadow distance from the camera.
    EXPECT_NEAR(data.shadowCullCenter.z, -10 + c * 40, 1e-3f);
    EXPECT_NEAR(data.shadowCullRadius, (1 - c) * 40, 1e-3f);
}

// ---- Render settings ----

TEST_F(LightTest, FogVectorsFollowTheFogSwitchAndMode)
{
    struct Case
    {
        bool fog;
        int mode;
        int expectedMode;
        float start, end, density;
    } cases[] = {{false, 1, 0, 10000, 20000, 0}, {true, 0, 0, 10000, 20000, 0}, {true, 1, 1, 5, 50, 0.25f}};
    // Set once before the loop. The cases without fog must write the neutral values and still keep
    // these, since the third case finds them without setting them again.
    settings->SetLinearFogStart(5);
    settings->SetLinearFogEnd(50);
    settings->SetFogDensity(0.25f);
    for (const Case& c : cases)
    {
        settings->SetFogMode(c.mode);
        settings->SetUseFog(c.fog);
        // Fog that is off and fog with mode 0 look the same to the shaders: mode 0, density 0 and
        // a start of 10000.
        EXPECT_EQ(GetGlobalFogMode(), c.expectedMode);
        ExpectVector(BuiltinVector("ilvar_FogStart"), Vector4f(c.start, c.start, c.start, c.start));
        ExpectVector(BuiltinVector("ilvar_FogEnd"), Vector4f(c.end, c.end, c.end, c.end));
        ExpectVector(BuiltinVector("ilvar_FogDensity"), Vector4f(c.density, c.density, c.density, c.density));
    }
    SetActiveColorSpace(kLinearColorSpace);
    settings->SetFogColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    // The fog colour is converted for linear space like a light colour, 0.5 becoming about 0.2140,
    // while alpha stays 1.
    ExpectVector(BuiltinVector("ilvar_FogColor"), Vector4f(0.2140f, 0.2140f, 0.2140f, 1));
    settings->SetUseFog(false);
    // The mode is kept outside the settings object, so destroying that in TearDown would not reset
    // it.
    SetGlobalFogMode(0);
}

TEST_F(LightTest, AmbientFogFactorAndClamping)
{
    settings->SetAmbientLight(ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
    settings->SetupAmbient();
    // The ambient colour is written at half its value, alpha included: 0.2 gives 0.1 and 1 gives
    // 0.5.
    ExpectVector(BuiltinVector("glstate_lightmodel_ambient"), Vector4f(0.1f, 0.1f, 0.1f, 0.5f));

    // With fog off the factor is 0 at whatever distance.
    EXPECT_EQ(settings->CalcFogFactor(100), 0);
    settings->SetUseFog(true);
    settings->SetFogDensity(0.01f);
    // Distance 100 times density 0.01 is 1, so the fog covers 1 - 1/e, about 0.632.
    EXPECT_NEAR(settings->CalcFogFactor(100), 1 - std::exp(-1.0f), 1e-5f);
    settings->SetUseFog(false);

    settings->SetHaloStrength(2);
    settings->SetFlareStrength(3);
    EXPECT_EQ(settings->GetHaloStrength(), 2);
    // The halo strength is limited to 1, but only by this check and not by its setter. The flare
    // strength has no such upper limit at 3.
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetHaloStrength(), 1);
    EXPECT_EQ(settings->GetFlareStrength(), 3);
}

TEST_F(LightTest, SpotLightsWithoutCookieUseTheBuiltinSoftCookie)
{
    // Static, because the lambda below captures nothing and can reach only statics. It is assigned
    // on each run, as the texture is destroyed in TearDown.
    static Texture2D* soft = nullptr;
    soft = NewTexture(16, 16);
    static std::vector<std::string> asked;
    asked.clear();
    SetBuiltinResourceFinder([](int classID, const std::string& name) -> Object* {
        asked.push_back(name);
        return classID == ClassID(Texture2D) && name == "Soft.psd" ? soft : nullptr;
    });
    // Made after the finder is in place, so that the light's cookie lookup reaches it.
    Light& spot = MakeLight(kLightSpot, Vector3f::zero);
    EXPECT_EQ(spot.GetLightTexture(), soft);
    ASSERT_FALSE(asked.empty());
    // The count is compared before and after and not with a fixed number, so the test does not
    // depend on how many lookups the first use takes.
    const size_t lookups = asked.size();
    spot.Precompute();
    EXPECT_EQ(asked.size(), lookups) << "the found cookie is remembered";
    Texture2D* own = NewTexture(8, 8);
    settings->SetSpotCookie(own);
    // A cookie from the render settings replaces the built-in one once the light works out its
    // values again.
    spot.Precompute();
    EXPECT_EQ(spot.GetLightTexture(), own);
    // The finder hands out a texture that is about to be destroyed, so it is removed before the
    // test ends.
    SetBuiltinResourceFinder(nullptr);
}

// ---- Light probes ----

namespace
{
// Probes at (1, 0, 0), (0, 1, 0), (0, 0, 1) and the origin: one inner cell (weights = P), and an
// outer cell beyond the hull face of the first three probes whose inner neighbour is cell 1.
LightProbes* MakeProbes(std::vector<Object*>& objects, int extraInnerCells = 0)
{
    // The probes are added to the caller's list, which destroys them in TearDown.
    LightProbes* probes = static_cast<LightProbes*>(Object::CreateByClassID(ClassID(LightProbes)));
    objects.push_back(probes);
    std::vector<LightProbeCoefficients> coefficients(4);
    // Each value names its source: probe p holds (p + 1) x 100 + i, so coefficient 26 of the
    // fourth probe is 426.
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 27; ++i)
            coefficients[size_t(p)].sh[i] = float(p + 1) * 100 + float(i);
    Tetrahedron outer;
    // Three hull probes, and a negative fourth index that marks the cell as an outer one. Its
    // neighbour across the hull face is set below to cell 1.
    const int outerIndices[4] = {0, 2, 1, -2};
    std::copy(outerIndices, outerIndices + 4, outer.indices);
    outer.neighbors[3] = 1;
    Tetrahedron inner;
    const int innerIndices[4] = {0, 1, 2, 3};
    std::copy(innerIndices, innerIndices + 4, inner.indices);
    // With the diagonal at 1 and the last probe at the origin, the first three weights are the
    // point's own coordinates and the fourth is 1 - x - y - z.
    inner.matrix[0] = inner.matrix[5] = inner.matrix[10] = 1;
    std::vector<Tetrahedron> cells = {outer, inner};
    // Copies of the inner cell only raise the cell count, so that a start index such as 5 is
    // valid.
    for (int i = 0; i < extraInnerCells; ++i)
        cells.push_back(inner);
    probes->SetData({Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f::zero}, coefficients, cells,
                    std::vector<Vector3f>(4, Vector3f(1, 1, 1)));
    return probes;
}
} // namespace

TEST_F(LightTest, ProbeWeightsAndTheCellWalk)
{
    LightProbes* probes = MakeProbes(objects);
    float sh[27], weights[4], t = 0;
    // Exactly at probe V3 of the inner cell: only that probe.
    int cell = 1;
    // The point is the fourth probe's own position, so its weight is 1 and the result is that
    // probe's data, 400 to 426.
    probes->GetInterpolatedLightProbe(Vector3f::zero, nullptr, sh, cell, weights, t);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(weights[0], 0);
    EXPECT_EQ(weights[3], 1);
    EXPECT_EQ(sh[0], 400);
    EXPECT_EQ(sh[26], 426);
    // On the inner side of the hull face the outer cell answers w3 = -1 and the walk moves inward.
    probes->GetBarycentricWeights(Vector3f(0.1f, 0.1f, 0.1f), 0, weights, t);
    EXPECT_EQ(weights[3], -1);
    // A negative t says the point lies on the inner side of the face, so the outer cell cannot
    // hold it.
    EXPECT_LT(t, 0);
    cell = 0;
    probes->GetInterpolatedLightProbe(Vector3f(0.1f, 0.1f, 0.1f), nullptr, sh, cell, weights, t);
    EXPECT_EQ(cell, 1);
    // The fourth weight is 1 - 0.3 = 0.7, so the sum is 10 + 20 + 30 + 280 = 340.
    EXPECT_NEAR(sh[0], 0.1f * 100 + 0.1f * 200 + 0.1f * 300 + 0.7f * 400, 1e-3f);
    // Beyond the face the outer cell holds the point, lit by the three hull probes.
    probes->GetBarycentricWeights(Vector3f(1, 1, 1), 0, weights, t);
    // In an outer cell the fourth weight is 0 once the point belongs to it, which is what stops
    // the walk.
    EXPECT_EQ(weights[3], 0);
    EXPECT_NEAR(weights[0] + weights[1] + weights[2], 1, 1e-5f);

    // A start outside the cells without a renderer begins at cell 0.
    LightProbes* many = MakeProbes(objects, 8);
    ASSERT_EQ(many->GetTetrahedraCount(), 10);
    EXPECT_EQ(many->FindTetrahedron(Vector3f(0.1f, 0.1f, 0.1f), 1000, weights, t), 1) << "from 0 one step inward";
    // Index 5 is a valid start and its cell, a copy of the inner one, already holds the point, so
    // the search ends where it began.
    EXPECT_EQ(many->FindTetrahedron(Vector3f(0.1f, 0.1f, 0.1f), 5, weights, t), 5);
}

TEST_F(LightTest, ProbeDataFaults)
{
    LightProbes* probes = MakeProbes(objects);
    float sh[27], weights[4], t = 0;
    {
        LogRecorder log;
        // One value short of a full set of 27, so it counts as 0 sets. The mismatch is logged and
        // the old coefficients stay as they were.
        std::vector<float> few(26, 1.0f);
        probes->SetBakedCoefficients(few.data(), 26);
        EXPECT_EQ(log.Count("Number of coefficient sets (0) has to be equal to current light probe count (4)."), 1);
        EXPECT_EQ(probes->GetCoefficients()[0].sh[0], 100);
        std::vector<float> all(4 * 27, 2.0f);
        // 4 x 27 = 108 values match the four probes and replace all the coefficients.
        probes->SetBakedCoefficients(all.data(), int(all.size()));
        EXPECT_EQ(probes->GetCoefficients()[3].sh[5], 2);
    }
    // No cells: zeros and cell -1.
    LightProbes* empty = static_cast<LightProbes*>(Object::CreateByClassID(ClassID(LightProbes)));
    objects.push_back(empty);
    // One probe but no cells, so there is nothing to interpolate in.
    empty->SetData({Vector3f::zero}, std::vector<LightProbeCoefficients>(1), {}, {Vector3f::zero});
    int cell = 3;
    empty->GetInterpolatedLightProbe(Vector3f::zero, nullptr, sh, cell, weights, t);
    // The start cell 3 is overwritten, so a caller that stores the result does not keep an index
    // that has no cell.
    EXPECT_EQ(cell, -1);
    EXPECT_EQ(sh[0], 0);
    {
        LogRecorder log;
        std::vector<float> one(26, 1.0f);
        empty->SetBakedCoefficients(one.data(), 26);
        EXPECT_EQ(log.Count("Number of coefficient sets (0) has to be equal to current light probe count (1)."), 1);
    }
    // A neighbour outside the cells ends the walk with nothing.
    Tetrahedron lost;
    const int indices[4] = {0, 1, 2, 3};
    std::copy(indices, indices + 4, lost.indices);
    lost.matrix[0] = lost.matrix[5] = lost.matrix[10] = 1;
    // The point (-1, 0, 0) has first weight -1, so the walk crosses the face opposite the first
    // probe. There it finds index 99 with only one cell present, and has to give up rather than
    // read past the end.
    lost.neighbors[0] = 99;
    LightProbes* broken = static_cast<LightProbes*>(Object::CreateByClassID(ClassID(LightProbes)));
    objects.push_back(broken);
    broken->SetData({Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f::zero}, std::vector<LightProbeCoefficients>(4), {lost},
                    std::vector<Vector3f>(4));
    cell = 0;
    broken->GetInterpolatedLightProbe(Vector3f(-1, 0, 0), nullptr, sh, cell, weights, t);
    EXPECT_EQ(cell, -1);
}

TEST_F(LightTest, ProbeLitRendererBlockAddsTheProbes)
{
    LightmapSettings* lightmaps = static_cast<LightmapSettings*>(Object::CreateByClassID(ClassID(LightmapSettings)));
    lightmaps->Reset();
    objects.push_back(lightmaps);
    // The light probes are reached through the lightmap settings in this slot, so it must be
    // filled before the block is built.
    SetManagerSlot(ManagerContext::kLightmapSettings, lightmaps);
    LightProbes* probes = MakeProbes(objects);
    lightmaps->SetLightProbes(probes);

    GameObject& gameObject = MakeObject(Vector3f::zero);
    ProbeRenderer& renderer = *static_cast<ProbeRenderer*>(AddComponent(gameObject, ClassID(ProbeRenderer)));
    // Probes are used only by renderers that ask for them. The second half of the test switches
    // this off again.
    renderer.SetUseLightProbes(true);
    CullFromCamera();
    VisibleItem item = ObjectAt(Vector3f::zero);
    item.renderer = &renderer;
    const ColorRGBAf ambient(0.1f, 0.1f, 0.1f, 1);
    const ForwardLightsBlock& block = Block(item, 1, false, ambient);
    // Ambient and probe light add up: 0.354 + 400. Coefficient 26 is the probe's alone, as ambient
    // touches only the first three.
    EXPECT_NEAR(block.sh[0], 0.1f * 3.5449078f + 400, 1e-3f);
    EXPECT_NEAR(block.sh[26], 426, 1e-3f);
    // The cell that was found is stored on the renderer, where the next search can start from it.
    EXPECT_EQ(renderer.GetLastLightProbeTetIndex(), 1);
    renderer.SetUseLightProbes(false);
    // This call fills the same buffer again, so block above must not be read from here on.
    const ForwardLightsBlock& plain = Block(item, 1, false, ambient);
    EXPECT_NEAR(plain.sh[0], 0.1f * 3.5449078f, 1e-5f);
    // Cleared before TearDown destroys the settings object that the slot points to.
    SetManagerSlot(ManagerContext::kLightmapSettings, nullptr);
}

TEST_F(LightTest, PixelLightScissorFollowsTheScreenRectangle)
{
    const int viewport[4] = {10, 20, 200, 100};
    SetLightScissorRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f), viewport, false);
    int rect[4];
    EXPECT_TRUE(GetGfxDevice().IsScissorEnabled());
    GetGfxDevice().GetScissorRect(rect);
    // The fractions are scaled by the viewport size and moved by its origin: 10 + 0.25 x 200 = 60
    // and 20 + 0.5 x 100 = 70, with a size of 100 by 25.
    EXPECT_EQ(rect[0], 60);
    EXPECT_EQ(rect[1], 70);
    EXPECT_EQ(rect[2], 100);
    EXPECT_EQ(rect[3], 25);
    SetLightScissorRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f), viewport, true);
    GetGfxDevice().GetScissorRect(rect);
    // With the last argument true the viewport's origin is left out, which gives 50 and 50.
    EXPECT_EQ(rect[0], 50);
    EXPECT_EQ(rect[1], 50);
    const int restore[4] = {1, 2, 3, 4};
    // A first argument of 1 puts the given rectangle back, seen here by its width of 3. With 0, as
    // below, the scissor test is switched off instead.
    SetOrDisableLightScissor(1, restore);
    GetGfxDevice().GetScissorRect(rect);
    EXPECT_EQ(rect[2], 3);
    SetOrDisableLightScissor(0, restore);
    EXPECT_FALSE(GetGfxDevice().IsScissorEnabled());
}
