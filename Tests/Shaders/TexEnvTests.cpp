/*
 * Tests how a texture environment combines placement, texture and properties into the stage sent
 * to the device. The first tests need no device: they check the matrix built from scale, rotation,
 * centre and offset, and its identity flag. The device tests prepare a stage description, apply it
 * and read the recorder, or look at how textures and vectors resolve through property sheets,
 * global properties and built-in parameters. Textures made by a test are destroyed at its end,
 * after which nothing global may still use them.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The point is transformed with z = 0 and with the translation included, as a texture coordinate
// would be.
Vector3f Transform(const Matrix4x4f& m, float u, float v)
{
    return m.MultiplyPoint3(Vector3f(u, v, 0));
}

TEST(TextureEnvironments, RotationTurnsCoordinatesAboutTheCentre)
{
    TexEnv texEnv;
    texEnv.SetRotationCentre(0.5f, 0.5f);
    texEnv.SetRotation(90.0f);
    EXPECT_FALSE(texEnv.IsIdentityMatrix());
    const Vector3f centre = Transform(texEnv.GetMatrix(), 0.5f, 0.5f);
    EXPECT_NEAR(centre.x, 0.5f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-6f);
    // The point lies (0.5, 0) from the centre. The 90 degree turn makes that (0, -0.5), which
    // gives (0.5, 0), so positive angles turn u towards negative v.
    const Vector3f edge = Transform(texEnv.GetMatrix(), 1.0f, 0.5f);
    EXPECT_NEAR(edge.x, 0.5f, 1e-6f);
    EXPECT_NEAR(edge.y, 0.0f, 1e-6f);

    // Scale first, then rotation, then offset.
    texEnv.SetScale(2.0f, 1.0f);
    texEnv.SetOffset(0.25f, 0.0f);
    // Scaling is about the rotation centre as well. The distance (0.5, 0) becomes (1, 0), the turn
    // makes it (0, -1), adding the centre gives (0.5, -0.5), and the offset moves that to (0.75,
    // -0.5).
    const Vector3f moved = Transform(texEnv.GetMatrix(), 1.0f, 0.5f);
    EXPECT_NEAR(moved.x, 0.75f, 1e-6f);
    EXPECT_NEAR(moved.y, -0.5f, 1e-6f);

    texEnv.ResetMatrix();
    EXPECT_TRUE(texEnv.IsIdentityMatrix());
    EXPECT_TRUE(texEnv.GetMatrix().IsIdentity());
}

TEST(TextureEnvironments, PlacementNearTheIdentityKeepsTheIdentityFlag)
{
    // Differences of 0.0000005 in scale, offset or degrees count as none, while 0.001 in the
    // offset already clears the flag. This absorbs rounding noise without hiding real placements.
    const struct
    {
        float scaleX, offsetX, rotation;
        bool identity;
    } cases[] = {
        {1.0000005f, 0.0f, 0.0f, true}, {1.01f, 0.0f, 0.0f, false}, {1.0f, 0.0000005f, 0.0f, true},
        {1.0f, 0.001f, 0.0f, false},    {1.0f, 0.0f, 0.0000005f, true}, {1.0f, 0.0f, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        TexEnv texEnv;
        texEnv.SetScale(c.scaleX, 1.0f);
        texEnv.SetOffset(c.offsetX, 0.0f);
        texEnv.SetRotation(c.rotation);
        EXPECT_EQ(texEnv.IsIdentityMatrix(), c.identity) << c.scaleX << " " << c.offsetX << " " << c.rotation;
    }
    TexEnv snapped;
    snapped.SetScale(1.0000005f, 1.0f);
    // The near-identity value is replaced by exactly 1, so the stored scale agrees with the flag.
    EXPECT_EQ(snapped.GetScaleX(), 1.0f);
}

TEST(TextureEnvironments, PlacementComponentsWithoutRotationSetFourCells)
{
    TexEnv texEnv;
    // Component 0 is the scale in u and lands in cell (0, 0). Component 3 is the offset in v and
    // lands in (1, 3). The components left alone keep scale 1 and offset 0.
    texEnv.SetPlacementComponent(0, 2.0f);
    texEnv.SetPlacementComponent(3, 0.5f);
    texEnv.SetPlacementComponent(4, 9.0f); // the centre matters only with a rotation
    EXPECT_FALSE(texEnv.IsIdentityMatrix());
    const Matrix4x4f& m = texEnv.GetMatrix();
    EXPECT_EQ(m.Get(0, 0), 2.0f);
    EXPECT_EQ(m.Get(1, 1), 1.0f);
    EXPECT_EQ(m.Get(0, 3), 0.0f);
    EXPECT_EQ(m.Get(1, 3), 0.5f);
}

class TexEnvDeviceTest : public RecordingDeviceTest
{
protected:
    void TearDown() override
    {
        // Default texture ids outlive a test, so those set here are cleared for each dimension,
        // kTexDimAny included.
        for (int dimension = 0; dimension <= kTexDimAny; ++dimension)
            SetDefaultTextureID(dimension, TextureID());
        RecordingDeviceTest::TearDown();
    }
};

TEST_F(TexEnvDeviceTest, DefaultEnvironmentsShowTheBuiltInDefaultTextures)
{
    SetDefaultTextureID(kTexDimCUBE, TextureID(901));
    SetDefaultTextureID(kTexDimAny, TextureID(902));
    recorder->ClearRecords();
    // An environment for any dimension has to be bound as something concrete, and the device
    // receives it as two-dimensional.
    const struct
    {
        int dimension, textureID, sentDimension;
    } cases[] = {{kTexDimCUBE, 901, kTexDimCUBE}, {kTexDimAny, 902, kTexDim2D}};
    for (const auto& c : cases)
    {
        TextureStageDescription stage;
        GetDefaultTexEnv(c.dimension)->PrepareStage(0, nullptr, stage);
        TexEnv::ApplyStage(1, 1, stage);
        ASSERT_FALSE(recorder->textureBinds.empty());
        // Unit 1 comes from the ApplyStage arguments, not from the 0 given to PrepareStage.
        EXPECT_EQ(recorder->textureBinds.back().unit, 1);
        EXPECT_EQ(recorder->textureBinds.back().textureID, c.textureID);
        EXPECT_EQ(recorder->textureBinds.back().dimension, c.sentDimension);
        EXPECT_TRUE(recorder->textureTransforms.back().identity);
        EXPECT_EQ(recorder->textureTransforms.back().unit, 1);
    }
}

TEST_F(TexEnvDeviceTest, UVScaleAndMatrixPropertiesReachTheStage)
{
    TestTexture* texture = NewTestTexture();
    texture->SetUVScale(0.5f, 1.0f);
    texture->SetMipMapBias(0.25f);
    TexEnv texEnv;
    texEnv.SetTexture(texture->GetTextureID(), kTexDim2D, texture, nullptr);
    texEnv.SetOffset(0.2f, 0.4f);
    TextureStageDescription stage;
    // The texture's UV scale multiplies whole rows of the matrix, translation included. In u the
    // scale is 1 * 0.5 = 0.5 and the offset 0.2 * 0.5 = 0.1; in v the factor is 1, so 1 and 0.4
    // stay.
    texEnv.PrepareStage(3, nullptr, stage);
    EXPECT_EQ(stage.textureID, texture->GetTextureID());
    EXPECT_EQ(stage.unitArgument, 3);
    EXPECT_FLOAT_EQ(stage.mipBias, 0.25f);
    EXPECT_EQ(stage.GetDimension(), kTexDim2D);
    EXPECT_FALSE(stage.IsIdentityMatrix());
    EXPECT_FLOAT_EQ(stage.matrix.Get(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(stage.matrix.Get(0, 3), 0.1f);
    EXPECT_FLOAT_EQ(stage.matrix.Get(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(stage.matrix.Get(1, 3), 0.4f);

    // A matrix property replaces the own matrix.
    Quorsel::PropertySheet sheet;
    float matrix[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    sheet.SetValueArray(FastPropertyName("_Rotation"), 16, matrix);
    // Naming a matrix property clears the identity flag at once, before any sheet has supplied a
    // value, because the matrix is known only when the stage is prepared.
    TexEnv bound(std::string("_Rotation"), std::string(), kTexDim2D, kTexGenEyeLinear);
    EXPECT_FALSE(bound.IsIdentityMatrix());
    bound.PrepareStage(0, &sheet, stage);
    EXPECT_EQ(stage.GetTexGen(), kTexGenEyeLinear);
    EXPECT_FALSE(stage.IsIdentityMatrix());
    EXPECT_FLOAT_EQ(stage.matrix.Get(1, 1), 3.0f);
    DestroyTexture(texture);
}

TEST_F(TexEnvDeviceTest, AnEmptyPropertyShowsItsDefaultTextureName)
{
    TestTexture* texture = NewTestTexture();
    // The default name is resolved through the global properties. The given id stays 0 while the
    // effective id is that of the found texture, so the two getters tell a fallback from a real
    // assignment.
    GetGlobalProperties()->SetTexture(FastPropertyName("_Fallback"), texture);
    TexEnv texEnv(std::string(), std::string("_Fallback"), kTexDim2D, kTexGenDisabled);
    texEnv.SetTexture(TextureID(), kTexDim2D, nullptr, nullptr);
    EXPECT_EQ(texEnv.GetGivenTextureID().m_ID, 0);
    EXPECT_EQ(texEnv.GetEffectiveTextureID(), texture->GetTextureID());

    // Lights bind device textures directly.
    texEnv.SetTextureID(TextureID(77), 0.5f, 0.5f);
    // An id that was given directly takes precedence over the default name, although that name
    // still resolves to a texture.
    EXPECT_EQ(texEnv.GetEffectiveTextureID().m_ID, 77);
    EXPECT_FLOAT_EQ(texEnv.GetUVScaleX(), 0.5f);
    DestroyTexture(texture);
}

TEST_F(TexEnvDeviceTest, BuiltInTexturesPublishTheirTexelVector)
{
    TestTexture* texture = NewTestTexture();
    texture->SetTexelSize(0.25f, 0.5f);
    int builtin = -1;
    // The lookup writes the parameter's index to builtin, which tells SetFromTexture where to
    // publish the vector.
    ASSERT_TRUE(IsVectorBuiltinParam("white_TexelSize", &builtin));
    TexEnv& white = GetGfxDevice().GetBuiltinParamValues().GetWritableTexEnvParam(kShaderTexEnvWhite);
    Vector4f texel;
    white.SetFromTexture(texture, &texel, builtin);
    // The vector holds the texel size in x and y and the texture's width and height, 64 and 32 by
    // default for TestTexture, in z and w. The same value goes to the output argument and to the
    // built-in parameter.
    EXPECT_EQ(texel, Vector4f(0.25f, 0.5f, 64, 32));
    EXPECT_EQ(GetGfxDevice().GetBuiltinParamValues().GetVectorParam(builtin), texel);
    EXPECT_EQ(white.GetEffectiveTextureID(), texture->GetTextureID());
    int source = -1;
    // Without a sheet the lookup returns the built-in environment itself and not a copy, and
    // reports where it was found.
    EXPECT_EQ(LookupTexEnv(nullptr, FastPropertyName("white"), kTexDim2D, &source), &white);
    EXPECT_EQ(source, kPropertySourceBuiltin);
    // The built-in environment belongs to the device and stays after this test's texture, so it
    // lets go of the texture before that is destroyed.
    white.SetFromTexture(nullptr, nullptr, -1);
    DestroyTexture(texture);
}

TEST_F(TexEnvDeviceTest, BoundVectorComponentsResolveOneByOne)
{
    Quorsel::PropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_Cutoff"), 0.75f);
    VectorVal value(1, 2, 3, 4);
    // Only x is bound to a property here, so it reads 0.75 from the sheet while y, z and w keep
    // their literal values.
    value.val[0].name = FastPropertyName("_Cutoff");
    EXPECT_EQ(value.Get(&sheet), Vector4f(0.75f, 2, 3, 4));
    // A name on the whole vector overrides the component names: x becomes 9, although component 0
    // is still bound to "_Cutoff".
    value.name = FastPropertyName("_Whole");
    sheet.SetVectorValues(FastPropertyName("_Whole"), 9, 8, 7, 6);
    EXPECT_EQ(value.Get(&sheet), Vector4f(9, 8, 7, 6));
}
} // namespace
