/*
 * Checks how shared texture settings reach the graphics device, using a recorder that keeps the
 * SetTextureParams calls for later inspection. Textures are changed either through setters, which
 * skip unchanged values, or by writing GetSettings() directly and applying afterwards; the newest
 * record is then compared with the expected values. Anisotropy limits, the anisotropy mode and the
 * master texture limit are static, so the fixture puts them back after a test, and several tests
 * rely on that starting state. The last tests cover the back-references between a texture and its
 * TexEnv users, and the non-power-of-two rule.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Keeps its value between tests, so a test that reads it sets it to 0 first.
int gRegenerations = 0;
void CountRegeneration()
{
    ++gRegenerations;
}

class TextureBaseTest : public RecordingDeviceTest
{
protected:
    void TearDown() override
    {
        Texture::SetGlobalAnisoLimits(-1, -1);
        Texture::SetGlobalAnisoMode(kAnisoEnable, true);
        Texture::SetMasterTextureLimit(0, false);
        SetProceduralTextureRegenerationHook(nullptr);
        RecordingDeviceTest::TearDown();
    }
    // Needs at least one recorded call, because back() on an empty list is undefined.
    int LastAniso() const { return recorder->textureParams.back().aniso; }
};

TEST_F(TextureBaseTest, FirstTextureIDsComeAfterTenAndSettersSkipUnchangedValues)
{
    TestTexture* first = NewTestTexture();
    TestTexture* second = NewTestTexture();
    EXPECT_GT(first->GetTextureID().m_ID, 10);
    EXPECT_EQ(second->GetTextureID().m_ID, first->GetTextureID().m_ID + 1);

    // Drops whatever creating the two textures recorded, so the counts below cover just the
    // setters.
    recorder->ClearRecords();
    first->SetFilterMode(kTexFilterBilinear);
    first->SetWrapMode(kTexWrapRepeat);
    first->SetAnisoLevel(1);
    // A new texture already has bilinear, repeat and level 1, so none of the three calls reaches
    // the device.
    EXPECT_EQ(recorder->Count("SetTextureParams"), 0);
    first->SetWrapMode(kTexWrapClamp);
    ASSERT_EQ(recorder->Count("SetTextureParams"), 1);
    // A single changed value sends the whole set: the record also carries the unchanged bilinear
    // filter.
    const RecordingDevice::TextureParams& sent = recorder->textureParams.back();
    EXPECT_EQ(sent.textureID, first->GetTextureID().m_ID);
    EXPECT_EQ(sent.dimension, kTexDim2D);
    EXPECT_EQ(sent.filter, kTexFilterBilinear);
    EXPECT_EQ(sent.wrap, kTexWrapClamp);
    DestroyTexture(first);
    DestroyTexture(second);
}

TEST_F(TextureBaseTest, AnisotropyReachingTheDeviceByModeAndFilter)
{
    // Force mode lifts 8 to 9 but leaves 12 alone, and 30 is cut to 16. Level 0 and the nearest
    // filter give 1 even in force mode.
    const struct
    {
        int aniso, filter, mode, expected;
    } cases[] = {
        {8, kTexFilterBilinear, kAnisoEnable, 8},     {8, kTexFilterBilinear, kAnisoDisable, 1},
        {8, kTexFilterBilinear, kAnisoForceEnable, 9}, {12, kTexFilterTrilinear, kAnisoForceEnable, 12},
        {0, kTexFilterBilinear, kAnisoEnable, 1},     {0, kTexFilterBilinear, kAnisoForceEnable, 1},
        {8, kTexFilterNearest, kAnisoEnable, 1},      {8, kTexFilterNearest, kAnisoForceEnable, 1},
        {30, kTexFilterBilinear, kAnisoEnable, 16},
    };
    TestTexture* texture = NewTestTexture();
    for (const auto& c : cases)
    {
        Texture::SetGlobalAnisoMode(c.mode);
        texture->GetSettings().m_Aniso = c.aniso;
        texture->GetSettings().m_FilterMode = c.filter;
        // A mode change resends the texture with the previous row's values, so this call must
        // follow the writes for the newest record to belong to the current row.
        texture->ApplySettings();
        EXPECT_EQ(LastAniso(), c.expected) << "aniso " << c.aniso << " filter " << c.filter << " mode " << c.mode;
    }
    DestroyTexture(texture);
}

TEST_F(TextureBaseTest, ModeAndLimitChangesReapplyEveryTexture)
{
    TestTexture* a = NewTestTexture();
    TestTexture* b = NewTestTexture();
    a->GetSettings().m_Aniso = 4;
    recorder->ClearRecords();

    // Already the current mode after the fixture's reset, so nothing is resent.
    Texture::SetGlobalAnisoMode(kAnisoEnable);
    EXPECT_EQ(recorder->Count("SetTextureParams"), 0);
    Texture::SetGlobalAnisoMode(kAnisoForceEnable);
    // One call per live texture; a texture left over from elsewhere would raise the count.
    EXPECT_EQ(recorder->Count("SetTextureParams"), 2);
    int userMin = 0, userMax = 0;
    Texture::GetUserAnisoLimits(userMin, userMax);
    EXPECT_EQ(userMin, 9);
    EXPECT_EQ(userMax, 16);

    Texture::SetGlobalAnisoLimits(2, 8);
    Texture::GetUserAnisoLimits(userMin, userMax);
    EXPECT_EQ(userMin, 2);
    EXPECT_EQ(userMax, 8);
    recorder->ClearRecords();
    Texture::SetGlobalAnisoLimits(2, 8);
    EXPECT_EQ(recorder->Count("SetTextureParams"), 0);
    // -1 drops the explicit 2 to 8 range and brings back the 9 to 16 that force mode uses.
    Texture::SetGlobalAnisoLimits(-1, -1);
    EXPECT_EQ(recorder->Count("SetTextureParams"), 2);
    Texture::GetUserAnisoLimits(userMin, userMax);
    EXPECT_EQ(userMin, 9);
    EXPECT_EQ(userMax, 16);
    DestroyTexture(a);
    DestroyTexture(b);
}

TEST_F(TextureBaseTest, InvalidUserAnisoLimitsAreReportedAndClamped)
{
    LogRecorder log;
    Texture::SetUserAnisoLimits(0, 20);
    // The bounds are checked separately: 0 is raised to 1 and 20 lowered to 16, with one message
    // for each.
    EXPECT_EQ(log.Count("gUserMinAniso < 1"), 1);
    EXPECT_EQ(log.Count("gUserMaxAniso > 16"), 1);
    int userMin = 0, userMax = 0;
    Texture::GetUserAnisoLimits(userMin, userMax);
    EXPECT_EQ(userMin, 1);
    EXPECT_EQ(userMax, 16);
}

TEST_F(TextureBaseTest, LoadedSettingsAreClampedIntoRange)
{
    TestTexture* texture = NewTestTexture();
    // Written past the setters. CheckConsistency pulls a value to the nearest end of its range: 7
    // falls to trilinear, -3 rises to repeat.
    texture->GetSettings().m_FilterMode = 7;
    texture->GetSettings().m_WrapMode = -3;
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetFilterMode(), kTexFilterTrilinear);
    EXPECT_EQ(texture->GetWrapMode(), kTexWrapRepeat);
    DestroyTexture(texture);
}

TEST_F(TextureBaseTest, MasterTextureLimitReloadsEveryTextureOnlyWhenChanged)
{
    SetProceduralTextureRegenerationHook(&CountRegeneration);
    gRegenerations = 0;
    TestTexture* a = NewTestTexture();
    TestTexture* b = NewTestTexture();
    // The limit is already 0, so even with the reload flag set nothing is reloaded.
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_EQ(a->reloads + b->reloads, 0);
    EXPECT_EQ(gRegenerations, 0);
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    EXPECT_EQ(a->reloads, 1);
    EXPECT_EQ(b->reloads, 1);
    // The hook runs once for the change, not once per texture.
    EXPECT_EQ(gRegenerations, 1);
    // With false a changed limit reloads nothing, so the count stays at 1.
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_EQ(a->reloads, 1);
    DestroyTexture(a);
    DestroyTexture(b);
}

TEST_F(TextureBaseTest, EnvironmentListSwapsTheLastUserIntoAFreedSlot)
{
    TestTexture* texture = NewTestTexture();
    TexEnv first, second, third;
    for (TexEnv* texEnv : {&first, &second, &third})
        texEnv->SetTexture(texture->GetTextureID(), kTexDim2D, texture, nullptr);
    EXPECT_EQ(texture->GetTexEnvUserCount(), 3);
    EXPECT_EQ(third.GetUsedTextureIndex(), 2);

    // The slots hold first, second, third. Freeing slot 0 moves third there and rewrites its index
    // from 2 to 0, while second stays in slot 1. An index left at 2 would point past the shortened
    // list.
    texture->RemoveTexEnvUser(&first, first.GetUsedTextureIndex());
    EXPECT_EQ(texture->GetTexEnvUserCount(), 2);
    EXPECT_EQ(first.GetUsedTexture(), nullptr);
    EXPECT_EQ(third.GetUsedTextureIndex(), 0);
    EXPECT_EQ(second.GetUsedTextureIndex(), 1);

    // Mip bias and UV scale reach the listed environments.
    texture->SetMipMapBias(-0.5f);
    EXPECT_FLOAT_EQ(second.GetMipBias(), -0.5f);
    // first left the list before the bias was set, so it keeps 0.
    EXPECT_FLOAT_EQ(first.GetMipBias(), 0.0f);
    texture->SetUVScale(0.5f, 0.25f);
    texture->NotifyUVScaleChanged();
    EXPECT_FLOAT_EQ(third.GetUVScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(third.GetUVScaleY(), 0.25f);

    // Releasing the texture clears every back-reference.
    DestroyTexture(texture);
    // The environments outlive the texture here, so a pointer left in them would dangle.
    EXPECT_EQ(second.GetUsedTexture(), nullptr);
    EXPECT_EQ(third.GetUsedTexture(), nullptr);
}

TEST_F(TextureBaseTest, NonPowerOfTwoNeedsFullSupportWithMipMaps)
{
    // Level 1 allows such sizes without mip maps, level 2 also with them; the argument tells
    // whether the texture has mip maps.
    gGraphicsCaps.npotLevel = 1;
    EXPECT_TRUE(IsNPOTTextureAllowed(false));
    EXPECT_FALSE(IsNPOTTextureAllowed(true));
    gGraphicsCaps.npotLevel = 2;
    EXPECT_TRUE(IsNPOTTextureAllowed(true));
}
} // namespace
