// The scene's lightmap settings: appending up to the byte-index limit, the texture-ID cache, the
// dual-lightmap switch; textures made on the OpenGL ES 2.0 device so that they have IDs.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Runs one LightmapSettings object on the OpenGL ES 2.0 device and checks what it stores, what it
// caches and what it binds. The fixture registers the classes, creates the settings and keeps a
// list of the textures a test makes, which it destroys before the base tear-down. The first tests
// look at the settings alone; the last passes them to SetupLightmaps and reads the outcome from
// the global keywords and the device's built-in parameters.
class LightmapSettingsTest : public GLES20DrawTest
{
protected:
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        if (IsSkipped())
            return;
        // Classes have to be registered before the CreateByClassID calls here and in NewTexture
        // can make objects of them.
        objectmodeltest::StartObjectModel([] {
            RegisterClass_Texture();
            RegisterClass_Texture2D();
            // The built-in textures include a cube map and a volume texture.
            RegisterClass_Cubemap();
            RegisterClass_Texture3D();
            RegisterClass_LightProbes();
            RegisterClass_LightmapSettings();
        });
        settings = static_cast<LightmapSettings*>(Object::CreateByClassID(ClassID(LightmapSettings)));
        settings->Reset();
    }
    void TearDown() override
    {
        // Still null when the device test was skipped, because SetUp then returns before creating
        // the settings.
        if (settings != nullptr)
            DestroySingleObject(settings);
        for (Object* texture : textures)
            DestroySingleObject(texture);
        GLES20DrawTest::TearDown();
    }
    Texture2D* NewTexture()
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        texture->Reset();
        // TearDown destroys whatever is listed here, so a test that destroys a texture itself must
        // take it off the list first.
        textures.push_back(texture);
        return texture;
    }

    LightmapSettings* settings = nullptr;
    std::vector<Object*> textures;
};

std::string LimitMessage(int asked, int kept)
{
    // The wording has to equal the logged line, as the tests count it; asked is the size of the
    // appended list, kept the part that still fits.
    return "Can't append " + std::to_string(asked) + " lightmaps, since that would exceed the 254 lightmaps limit. Appending only " +
           std::to_string(kept) + " lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.";
}
} // namespace

TEST_F(LightmapSettingsTest, AppendingStopsAtTheByteIndexLimit)
{
    EXPECT_EQ(settings->GetLightmapsMode(), kDualLightmapsMode);
    // 250 leaves room for 254 - 250 = 4, so appending 10 keeps four and drops six.
    settings->ResizeLightmaps(250);
    LogRecorder log;
    settings->AppendLightmaps(std::vector<LightmapData>(10));
    EXPECT_EQ(settings->GetLightmapCount(), 254);
    EXPECT_EQ(log.Count(LimitMessage(10, 4)), 1);
    // With the list full, nothing is kept, yet the message is still logged, with 0 as the number
    // kept.
    settings->AppendLightmaps(std::vector<LightmapData>(1));
    EXPECT_EQ(settings->GetLightmapCount(), 254);
    EXPECT_EQ(log.Count(LimitMessage(1, 0)), 1);
}

TEST_F(LightmapSettingsTest, TheCacheHoldsEachLightmapsThreeTextureIDs)
{
    Texture2D* first = NewTexture();
    Texture2D* indirect = NewTexture();
    // A texture ID of 0 would make the comparisons below unable to tell a cached texture from an
    // empty slot.
    ASSERT_NE(first->GetTextureID().m_ID, 0);
    LightmapData lit;
    lit.lightmap = first;
    LightmapData both;
    both.lightmap = first;
    both.indirectLightmap = indirect;
    settings->SetLightmaps({lit, both});
    // The first argument picks the lightmap and the second its texture: 0 for lightmap, 1 for
    // indirectLightmap, 2 for the third.
    EXPECT_EQ(settings->GetTextureID(0, 0), first->GetTextureID().m_ID);
    EXPECT_EQ(settings->GetTextureID(0, 1), 0);
    EXPECT_EQ(settings->GetTextureID(0, 2), 0);
    EXPECT_EQ(settings->GetTextureID(1, 1), indirect->GetTextureID().m_ID);
    // Index 2 equals the count of two, so the answer is 0 instead of a read past the cache.
    EXPECT_EQ(settings->GetTextureID(2, 0), 0);
    // A texture gone since: ID 0 after the next rebuild.
    textures.erase(textures.begin() + 1);
    // Already off the list, where it was second, so TearDown will not destroy it again; the
    // settings still refer to it.
    DestroySingleObject(indirect);
    settings->RebuildTextureIDs();
    EXPECT_EQ(settings->GetTextureID(1, 1), 0);
}

TEST_F(LightmapSettingsTest, DualLightmapsInForwardOnlyInDualMode)
{
    // Set while the mode is still the dual one from Reset; the later change of mode alone turns
    // the answer to false.
    settings->SetUseDualLightmapsInForwardFlag(true);
    EXPECT_TRUE(settings->GetUseDualLightmapsInForward());
    settings->SetLightmapsMode(kDirectionalLightmapsMode);
    EXPECT_FALSE(settings->GetUseDualLightmapsInForward());
}

namespace
{
bool KeywordOn(const char* name)
{
    return gShaderKeywords.IsEnabled(ShaderKeywords::GetKeywordIndex(name));
}

int BoundTexture(const char* name)
{
    int index = -1;
    // EXPECT rather than ASSERT, because the fatal macros need a function that returns void.
    EXPECT_TRUE(IsTexEnvBuiltinParam(name, &index)) << name;
    return GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(index).GetGivenTextureID().m_ID;
}
} // namespace

TEST_F(LightmapSettingsTest, BindingALightmapSwitchesItsKeywordsAndTextures)
{
    // GetBlackTextureID is compared below, so the built-in textures must exist first.
    InitializeBuiltinTextures();
    Texture2D* first = NewTexture();
    LightmapData lit;
    lit.lightmap = first;
    settings->SetLightmaps({lit});
    settings->SetLightmapsMode(kDirectionalLightmapsMode);
    ASSERT_TRUE(SetupLightmaps(*settings, 0, Vector4f(0.5f, 0.25f, 0.1f, 0.2f), true));
    EXPECT_TRUE(KeywordOn("LIGHTMAP_ON") && !KeywordOn("LIGHTMAP_OFF"));
    EXPECT_TRUE(KeywordOn("DIRLIGHTMAP_ON") && !KeywordOn("DIRLIGHTMAP_OFF"));
    EXPECT_EQ(BoundTexture("ilvar_Lightmap"), first->GetTextureID().m_ID);
    // No second or third texture: "black" for both.
    EXPECT_EQ(BoundTexture("ilvar_LightmapInd"), GetBlackTextureID().m_ID);
    EXPECT_EQ(BoundTexture("ilvar_LightmapThird"), GetBlackTextureID().m_ID);
    int vector = -1, matrix = -1;
    // Fatal, because the index is used to read the parameter afterwards.
    ASSERT_TRUE(IsVectorBuiltinParam("ilvar_LightmapST", &vector));
    ASSERT_TRUE(IsMatrixBuiltinParam("ilvar_LightmapMatrix", &matrix));
    const BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    EXPECT_EQ(params.GetVectorParam(vector), Vector4f(0.5f, 0.25f, 0.1f, 0.2f));
    const float* m = params.GetMatrixParam(matrix).GetPtr();
    // Column-major: scale 0.5 and 0.25 sit on the diagonal at 0 and 5, offset 0.1 and 0.2 in the
    // last column at 12 and 13.
    EXPECT_EQ((std::vector<float>{m[0], m[5], m[10], m[12], m[13], m[15]}), (std::vector<float>{0.5f, 0.25f, 1, 0.1f, 0.2f, 1}));

    // An index equal to the count binds nothing and switches the OFF keywords on.
    EXPECT_FALSE(SetupLightmaps(*settings, 1, Vector4f(1, 1, 0, 0), false));
    // The call before had switched the ON keywords on, so a refused index has to undo them too.
    EXPECT_TRUE(KeywordOn("LIGHTMAP_OFF") && !KeywordOn("LIGHTMAP_ON"));
    EXPECT_TRUE(KeywordOn("DIRLIGHTMAP_OFF") && !KeywordOn("DIRLIGHTMAP_ON"));
    CleanupBuiltinTextures();
}
