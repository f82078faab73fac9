/*
 * Exercises how a Program picks a variant for the enabled keywords and caches the choice, how
 * support and channels combine over variants, and how grab passes copy the screen into pooled
 * textures. Selection takes its input from the global gShaderKeywords, which a test assigns before
 * calling ChooseVariant and TearDown resets. Grab passes depend on a global too: a camera must be
 * current before ApplyPass copies anything. The textures they take stay in use until
 * ReleaseGrabTextures.
 */
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/CurrentCamera.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Tests/GfxDevice/FixedCamera.h"
#include "Tests/GfxDevice/RawGlslProgram.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Quorsel::Pass;
using Quorsel::Program;
using Quorsel::SubProgram;

// Used as bare indices without looking up a name; the tests only need the two to differ.
const ShaderKeyword kA = 40;
const ShaderKeyword kB = 41;

ShaderKeywordSet Keywords(std::initializer_list<ShaderKeyword> indices)
{
    ShaderKeywordSet set;
    for (ShaderKeyword index : indices)
        set.Enable(index);
    return set;
}

class ProgramTest : public RecordingDeviceTest
{
protected:
    void TearDown() override
    {
        // The tests replace the whole global set, so it has to be emptied for the next one.
        gShaderKeywords.Reset();
        RecordingDeviceTest::TearDown();
    }
    // A variant whose program the device accepts.
    SubProgram* NewVariant()
    {
        return new SubProgram(new RawGlslProgram("attribute vec4 _glesVertex; void main() { gl_Position = _glesVertex; }",
                                                 "void main() { gl_FragColor = vec4(1.0); }"));
    }
};

TEST_F(ProgramTest, VariantScoringPrefersMatchesAndPunishesMissingKeywords)
{
    // With only kA on, {kA} beats {kA, kB}, whose kB is missing; with both on, two matches beat
    // one. The last two rows are ties, between equal sets and between variants that each miss one
    // keyword, and there the lower index wins.
    const struct
    {
        std::vector<ShaderKeywordSet> variants;
        ShaderKeywordSet enabled;
        int chosen;
    } cases[] = {
        {{Keywords({}), Keywords({kA})}, Keywords({kA}), 1},
        {{Keywords({}), Keywords({kA})}, Keywords({}), 0},
        {{Keywords({kA}), Keywords({kA, kB})}, Keywords({kA}), 0},
        {{Keywords({kA}), Keywords({kA, kB})}, Keywords({kA, kB}), 1},
        {{Keywords({kB}), Keywords({kB})}, Keywords({kB}), 0},
        {{Keywords({kA}), Keywords({kB})}, Keywords({}), 0},
    };
    for (const auto& c : cases)
    {
        // A new program for each row keeps a choice cached for one row from answering the next.
        Program* program = new Program(static_cast<int>(c.variants.size()));
        for (ShaderKeywordSet variant : c.variants)
            program->AddVariant(NewVariant(), variant);
        gShaderKeywords = c.enabled;
        SubProgram* chosen = program->ChooseVariant();
        EXPECT_EQ(chosen, program->GetVariant(c.chosen)) << "enabled " << c.enabled.GetMask();
        program->Release();
    }
}

TEST_F(ProgramTest, ChosenVariantIsCachedByKeywordSet)
{
    Program* program = new Program(2);
    program->AddVariant(NewVariant(), Keywords({}));
    program->AddVariant(NewVariant(), Keywords({kA}));
    // -1 means that no variant has been chosen yet.
    EXPECT_EQ(program->GetCachedVariantIndex(), -1);
    gShaderKeywords = Keywords({kA});
    SubProgram* first = program->ChooseVariant();
    EXPECT_EQ(program->GetCachedVariantIndex(), 1);
    EXPECT_EQ(program->GetCachedKeywords(), Keywords({kA}));
    EXPECT_EQ(program->ChooseVariant(), first);
    // A different keyword set must not be answered from the cache: the choice moves from variant 1
    // to 0, and the cached set is replaced with it.
    gShaderKeywords = Keywords({});
    EXPECT_EQ(program->ChooseVariant(), program->GetVariant(0));
    EXPECT_EQ(program->GetCachedKeywords(), Keywords({}));
    program->Release();

    Program* empty = new Program(0);
    // With nothing to choose from, the result is null and the cached index stays at -1.
    EXPECT_EQ(empty->ChooseVariant(), nullptr);
    EXPECT_EQ(empty->GetCachedVariantIndex(), -1);
    empty->Release();
}

TEST_F(ProgramTest, SupportChannelsAndShadowKeywords)
{
    Program* nulls = new Program(2);
    // Null variants may be added, but a program with nothing else is unsupported.
    nulls->AddVariant(nullptr, Keywords({}));
    nulls->AddVariant(nullptr, Keywords({kA}));
    EXPECT_FALSE(nulls->IsSupported());
    nulls->Release();

    Program* program = new Program(2);
    SubProgram* plain = NewVariant();
    plain->GetChannels().Bind(kShaderChannelVertex, kVertexCompVertex);
    SubProgram* shadowed = NewVariant();
    shadowed->GetChannels().Bind(kShaderChannelNormal, kVertexCompNormal);
    program->AddVariant(plain, Keywords({}));
    EXPECT_FALSE(program->UsesShadowKeywords());
    // The shadow flag follows from the keywords a variant is added with; the keyword is not
    // enabled globally here.
    program->AddVariant(shadowed, Keywords({ShaderKeywords::GetKeywordIndex("SHADOWS_SCREEN")}));
    EXPECT_TRUE(program->IsSupported());
    // The mask is the union over the variants: one binds only the vertex, the other only the
    // normal.
    EXPECT_EQ(program->GetChannels(), (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    EXPECT_TRUE(program->UsesShadowKeywords());

    // One variant that fails spoils the program.
    program->AddVariant(new SubProgram(static_cast<GpuProgram*>(nullptr)), Keywords({kB}));
    EXPECT_FALSE(program->IsSupported());
    // The third AddVariant leaves the count at 2 although it made the program unsupported, so the
    // count does not reveal the failure.
    EXPECT_EQ(program->GetVariantCount(), 2);
    program->Release();

    SubProgram fogged(static_cast<GpuProgram*>(nullptr));
    EXPECT_EQ(fogged.GetParamSetCount(), 1);
    fogged.SetFogVariants(true);
    EXPECT_EQ(fogged.GetParamSetCount(), 4);
    // Parameter sets lie next to each other in memory, one per fog variant, so set 2 is two
    // elements after set 0.
    EXPECT_EQ(&fogged.GetParams(2) - &fogged.GetParams(0), 2);
    fogged.SetFogVariants(false);
    // Without fog variants only one set remains, and index 3 falls back to it instead of reaching
    // past the end.
    EXPECT_EQ(&fogged.GetParams(3), &fogged.GetParams(0));
}

Matrix4x4f OrthoProjection()
{
    Matrix4x4f projection;
    // The sides are 2 apart, so the x and y scales are 2 / 2 = 1. This makes the expected diagonal
    // of the grab matrix 0.5 * 1 = 0.5.
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    return projection;
}

class GrabPassTest : public ProgramTest
{
protected:
    void TearDown() override
    {
        ReleaseGrabTextures();
        // The camera is a member of the fixture and dies with it, so the global pointer must be
        // cleared first.
        SetCurrentCamera(nullptr);
        ProgramTest::TearDown();
    }
    // The fractions tell rounding from truncation: 63.6 becomes 64, and 31.4 becomes 31, which
    // also differs from the 32 of the second rectangle.
    FixedCamera camera{Rectf(0, 0, 63.6f, 31.4f), Rectf(0, 0, 64, 32), Matrix4x4f::identity, OrthoProjection()};
};

TEST_F(GrabPassTest, NamedGrabsCopyOncePerNameAndDefaultGrabsEveryTime)
{
    ASSERT_TRUE(IsGrabPassSupported());
    Pass* named = new Pass(Pass::kPassGrab);
    named->SetGrabTextureName(FastPropertyName("_Behind"));
    Pass* unnamed = new Pass(Pass::kPassGrab);
    EXPECT_TRUE(named->IsSupported(nullptr));

    // Without a camera nothing is grabbed.
    EXPECT_EQ(named->ApplyPass(nullptr), nullptr);
    EXPECT_EQ(recorder->grabs, 0);

    SetCurrentCamera(&camera);
    // The first call copies the screen, and the second finds _Behind already grabbed, so the count
    // stops at 1.
    named->ApplyPass(nullptr);
    named->ApplyPass(nullptr);
    EXPECT_EQ(recorder->grabs, 1);
    RenderTexture* behind = GetGrabTexture(FastPropertyName("_Behind"));
    ASSERT_NE(behind, nullptr);
    // The pixel rectangle's size, rounded.
    EXPECT_EQ(behind->GetDataWidth(), 64);
    EXPECT_EQ(behind->GetDataHeight(), 31);
    // The device's default format in place of "default".
    EXPECT_EQ(behind->GetColorFormat(), GetGfxDevice().GetDefaultRTFormat());
    EXPECT_EQ(behind->GetDepthFormat(), kDepthFormat24);

    unnamed->ApplyPass(nullptr);
    // The ID is kept rather than the pointer, because the next grab hands this texture back to the
    // pool.
    const SInt32 first = GetGrabTexture(FastPropertyName())->GetInstanceID();
    unnamed->ApplyPass(nullptr);
    // One named grab plus two unnamed ones.
    EXPECT_EQ(recorder->grabs, 3);
    ASSERT_NE(GetGrabTexture(FastPropertyName()), nullptr);
    // The second gave the first back to the pool and took it again.
    EXPECT_EQ(GetGrabTexture(FastPropertyName())->GetInstanceID(), first);
    EXPECT_EQ(GetTempRenderTexturePool()->GetFreeCount(), 0);
    // One texture for _Behind and one for the unnamed grab. None is free, since the second unnamed
    // grab reused the one just returned.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 2);

    // Published globally with eye-space generation through the projection.
    TexEnv* grabbed = GetGlobalProperties()->GetTexEnv(GetDefaultGrabTextureName());
    ASSERT_NE(grabbed, nullptr);
    EXPECT_EQ(grabbed->GetGivenTextureID(), GetGrabTexture(FastPropertyName())->GetTextureID());
    EXPECT_EQ(grabbed->GetTexGen(), kTexGenEyeLinear);
    EXPECT_FALSE(grabbed->IsIdentityMatrix());
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    // The projection yields -1 to 1 while texture coordinates run from 0 to 1, hence the factor of
    // one half.
    EXPECT_FLOAT_EQ(grabbed->GetMatrix().Get(0, 0), 0.5f * projection.Get(0, 0));
    EXPECT_FLOAT_EQ(grabbed->GetMatrix().Get(1, 1), 0.5f * projection.Get(1, 1));
    EXPECT_FLOAT_EQ(GetGrabTexture(FastPropertyName())->GetFilterMode(), kTexFilterBilinear);

    ReleaseGrabTextures();
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0);
    EXPECT_EQ(GetGrabTexture(FastPropertyName("_Behind")), nullptr);
    // Releasing also forgets the names, so the named pass has to copy again and the count goes
    // from 3 to 4.
    named->ApplyPass(nullptr);
    EXPECT_EQ(recorder->grabs, 4);
    named->Release();
    unnamed->Release();
}
} // namespace
