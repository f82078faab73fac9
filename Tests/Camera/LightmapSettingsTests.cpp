// The scene's lightmap settings: appending up to the byte-index limit, the texture-ID cache, the
// dual-lightmap switch; textures made on the OpenGL ES 2.0 device so that they have IDs.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class LightmapSettingsTest : public GLES20DrawTest
{
protected:
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        if (IsSkipped())
            return;
        objectmodeltest::StartObjectModel([] {
            RegisterClass_Texture();
            RegisterClass_Texture2D();
            RegisterClass_LightProbes();
            RegisterClass_LightmapSettings();
        });
        settings = static_cast<LightmapSettings*>(Object::CreateByClassID(ClassID(LightmapSettings)));
        settings->Reset();
    }
    void TearDown() override
    {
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
        textures.push_back(texture);
        return texture;
    }

    LightmapSettings* settings = nullptr;
    std::vector<Object*> textures;
};

std::string LimitMessage(int asked, int kept)
{
    return "Can't append " + std::to_string(asked) + " lightmaps, since that would exceed the 254 lightmaps limit. Appending only " +
           std::to_string(kept) + " lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.";
}
} // namespace

TEST_F(LightmapSettingsTest, AppendingStopsAtTheByteIndexLimit)
{
    EXPECT_EQ(settings->GetLightmapsMode(), kDualLightmapsMode);
    settings->ResizeLightmaps(250);
    LogRecorder log;
    settings->AppendLightmaps(std::vector<LightmapData>(10));
    EXPECT_EQ(settings->GetLightmapCount(), 254);
    EXPECT_EQ(log.Count(LimitMessage(10, 4)), 1);
    settings->AppendLightmaps(std::vector<LightmapData>(1));
    EXPECT_EQ(settings->GetLightmapCount(), 254);
    EXPECT_EQ(log.Count(LimitMessage(1, 0)), 1);
}

TEST_F(LightmapSettingsTest, TheCacheHoldsEachLightmapsThreeTextureIDs)
{
    Texture2D* first = NewTexture();
    Texture2D* indirect = NewTexture();
    ASSERT_NE(first->GetTextureID().m_ID, 0);
    LightmapData lit;
    lit.lightmap = first;
    LightmapData both;
    both.lightmap = first;
    both.indirectLightmap = indirect;
    settings->SetLightmaps({lit, both});
    EXPECT_EQ(settings->GetTextureID(0, 0), first->GetTextureID().m_ID);
    EXPECT_EQ(settings->GetTextureID(0, 1), 0);
    EXPECT_EQ(settings->GetTextureID(0, 2), 0);
    EXPECT_EQ(settings->GetTextureID(1, 1), indirect->GetTextureID().m_ID);
    EXPECT_EQ(settings->GetTextureID(2, 0), 0);
    // A texture gone since: ID 0 after the next rebuild.
    textures.erase(textures.begin() + 1);
    DestroySingleObject(indirect);
    settings->RebuildTextureIDs();
    EXPECT_EQ(settings->GetTextureID(1, 1), 0);
}

TEST_F(LightmapSettingsTest, DualLightmapsInForwardOnlyInDualMode)
{
    settings->SetUseDualLightmapsInForwardFlag(true);
    EXPECT_TRUE(settings->GetUseDualLightmapsInForward());
    settings->SetLightmapsMode(kDirectionalLightmapsMode);
    EXPECT_FALSE(settings->GetUseDualLightmapsInForward());
}
