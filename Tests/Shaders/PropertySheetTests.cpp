/*
 * Checks how a PropertySheet stores floats, vectors, float arrays, buffers and textures, and how
 * the lookup functions choose between a material's sheet, the global sheet, the device's built-in
 * values and a default. Values go in through the sheet's public calls and are read back from its
 * maps, because assigning a texture also drives two vectors named after it. Sheets are local to a
 * test, but the global sheet is shared, so the tests that write to it use different names. A test
 * that makes textures destroys them as its last step.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Quorsel::PropertySheet;

// A missing name gives four times -7, a value no test here stores, so a comparison fails instead
// of matching a zero vector.
Vector4f VectorOf(const PropertySheet& sheet, const char* name)
{
    auto found = sheet.GetVectorMap().find(FastPropertyName(name));
    return found != sheet.GetVectorMap().end() ? found->second : Vector4f(-7, -7, -7, -7);
}

class PropertySheetTest : public RecordingDeviceTest
{
};

TEST_F(PropertySheetTest, TextureCompanionsAreCreatedWithTheirDefaults)
{
    PropertySheet sheet;
    sheet.SetTexture(FastPropertyName("_MainTex"), nullptr);
    EXPECT_EQ(VectorOf(sheet, "_MainTex_ST"), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1, 1, 1, 1));

    // An existing vector keeps its value when it becomes a companion (until a texture is set).
    sheet.SetVectorValues(FastPropertyName("_Detail_ST"), 2, 3, 4, 5);
    // Creating the entry adopts the vector without reading it into the entry's own scale and
    // offset. That is why assigning a texture, even null, then writes (1, 1, 0, 0) over 2, 3, 4,
    // 5.
    sheet.GetOrCreateTexEnv(FastPropertyName("_Detail"));
    EXPECT_EQ(VectorOf(sheet, "_Detail_ST"), Vector4f(2, 3, 4, 5));
    sheet.SetTexture(FastPropertyName("_Detail"), nullptr);
    EXPECT_EQ(VectorOf(sheet, "_Detail_ST"), Vector4f(1, 1, 0, 0));

    // A built-in companion name points into the device's store instead of the sheet.
    sheet.SetTexture(FastPropertyName("white"), nullptr);
    const PropertySheet::TextureProperty* white = sheet.GetTexEnvData(FastPropertyName("white"));
    ASSERT_NE(white, nullptr);
    int builtin = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("white_TexelSize", &builtin));
    // Comparing addresses, not values, shows that the entry refers to the device's storage, so a
    // later change there is seen without touching the sheet.
    EXPECT_EQ(white->texelSizeValue, &GetGfxDevice().GetBuiltinParamValues().GetVectorParam(builtin));
}

TEST_F(PropertySheetTest, TextureAssignmentFillsTexelSizeAndScaleOffset)
{
    PropertySheet sheet;
    TestTexture* texture = NewTestTexture();
    texture->SetTexelSize(1.0f / 64, 1.0f / 32);
    texture->SetUVScale(0.5f, 1.0f);
    const FastPropertyName name("_MainTex");
    // Placement is set before there is a texture and must survive the assignment. Scale 2, 3 times
    // the texture's UV scale 0.5, 1 gives the 1, 3 expected below, while the offset is passed on
    // unscaled.
    sheet.SetTextureScale(name, 2, 3);
    sheet.SetTextureOffset(name, 0.25f, 0.5f);
    sheet.SetTexture(name, texture);
    // The last two components are the reciprocals of the first two: 1/64 and 1/32 give 64 and 32.
    EXPECT_EQ(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 64, 32));
    EXPECT_EQ(VectorOf(sheet, "_MainTex_ST"), Vector4f(1.0f, 3.0f, 0.25f, 0.5f));
    EXPECT_EQ(sheet.GetTexEnv(name)->GetGivenTextureID(), texture->GetTextureID());

    // A UV-scale change of the texture rewrites the scale part.
    texture->SetUVScale(1.0f, 0.5f);
    // The product starts again from the placement scale, not from the vector published before: 2 *
    // 1 = 2 and 3 * 0.5 = 1.5. Scaling the old 1, 3 would give 1, 1.5.
    texture->NotifyUVScaleChanged();
    EXPECT_EQ(VectorOf(sheet, "_MainTex_ST"), Vector4f(2.0f, 1.5f, 0.25f, 0.5f));

    // Component 1 is the y scale and 3 the y offset. The new scale 4 is multiplied by the UV scale
    // 0.5, the offset is not.
    sheet.SetTexturePlacementComponent(name, 1, 4.0f);
    EXPECT_FLOAT_EQ(VectorOf(sheet, "_MainTex_ST").y, 2.0f);
    sheet.SetTexturePlacementComponent(name, 3, 0.75f);
    EXPECT_FLOAT_EQ(VectorOf(sheet, "_MainTex_ST").w, 0.75f);
    DestroyTexture(texture);
}

TEST_F(PropertySheetTest, ValueArraysGrowAtTheEndAndCompactWhenMostlyDead)
{
    PropertySheet sheet;
    const FastPropertyName name("_Matrices");
    float values[64];
    for (int i = 0; i < 64; ++i)
        values[i] = static_cast<float>(i);

    sheet.SetValueArray(name, 16, values);
    sheet.SetValueArray(name, 4, values + 30);
    // The 4 floats reused the start of the first 16. The array now counts as 4 long, so going back
    // to 16 is growth and takes a new place at the end: 16 + 16 = 32 floats, with the live ones
    // from index 16.
    sheet.SetValueArray(name, 16, values + 40);
    EXPECT_EQ(sheet.GetValueBuffer().size(), 32u);
    int count = 0;
    const float* stored = sheet.GetValueArray(name, &count);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(stored, sheet.GetValueBuffer().data() + 16);
    EXPECT_FLOAT_EQ(stored[0], 40.0f);

    // Growing again would leave 32 dead floats beside 20 live ones: the buffer is packed.
    const FastPropertyName other("_Other");
    sheet.SetValueArray(other, 4, values);
    // Appending would make 36 + 20 = 56 floats. Packing keeps the 4 of the other array and the new
    // 20, which is the 24 expected.
    sheet.SetValueArray(name, 20, values + 1);
    EXPECT_EQ(sheet.GetValueBuffer().size(), 24u);
    // The pointer must be fetched again after a write, because growing or packing the buffer can
    // move the floats it pointed to.
    stored = sheet.GetValueArray(name, &count);
    EXPECT_EQ(count, 20);
    EXPECT_FLOAT_EQ(stored[0], 1.0f);
    EXPECT_FLOAT_EQ(stored[19], 20.0f);
    stored = sheet.GetValueArray(other, &count);
    EXPECT_EQ(count, 4);
    EXPECT_FLOAT_EQ(stored[3], 3.0f);
    EXPECT_EQ(sheet.GetValueArray(FastPropertyName("_Missing"), &count), nullptr);
}

TEST_F(PropertySheetTest, DimensionMismatchIsReportedAndTheTextureKept)
{
    PropertySheet sheet;
    const FastPropertyName name("_Flat");
    // Only a declared dimension can clash, and the check reports without refusing: the cube map is
    // assigned all the same.
    sheet.GetOrCreateTexEnv(name).texEnv->SetDeclaredDimension(kTexDim2D);
    TestTexture* cube = NewTestTexture(kTexDimCUBE);
    {
        LogRecorder log;
        sheet.SetTexture(name, cube);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Error assigning cubemap texture to 2D texture property '_Flat': Dimensions must match");
    }
    EXPECT_EQ(sheet.GetTexEnv(name)->GetGivenTextureID(), cube->GetTextureID());
    EXPECT_EQ(sheet.GetTexEnv(name)->GetTexDim(), kTexDimCUBE);

    LogRecorder log;
    sheet.SetTexture(FastPropertyName("_AnyTex"), cube);
    EXPECT_TRUE(log.Messages().empty());
    DestroyTexture(cube);
}

TEST_F(PropertySheetTest, CopyKeepsValuesAndPlacement)
{
    PropertySheet source;
    TestTexture* texture = NewTestTexture();
    const FastPropertyName name("_MainTex");
    source.SetFloat(FastPropertyName("_Shininess"), 0.7f);
    source.SetVectorValues(FastPropertyName("_Color"), 1, 0.5f, 0.25f, 1);
    source.AddColorName(FastPropertyName("_Color"));
    source.SetTextureWithPlacement(name, texture, 2, 3, 0.1f, 0.2f, 0, 0, 0);

    PropertySheet copy(source);
    EXPECT_EQ(copy.GetOwner(), nullptr);
    EXPECT_FLOAT_EQ(copy.GetFloatsMap().at(FastPropertyName("_Shininess")), 0.7f);
    EXPECT_TRUE(copy.IsColorName(FastPropertyName("_Color")));
    EXPECT_EQ(VectorOf(copy, "_MainTex_ST"), VectorOf(source, "_MainTex_ST"));
    EXPECT_EQ(VectorOf(copy, "_MainTex_ST"), Vector4f(2, 3, 0.1f, 0.2f));
    TexEnv* copied = copy.GetTexEnv(name);
    ASSERT_NE(copied, nullptr);
    // The copy has a TexEnv of its own that refers to the same texture, so the texture counts two
    // users.
    EXPECT_NE(copied, source.GetTexEnv(name));
    EXPECT_FLOAT_EQ(copied->GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(copied->GetOffsetY(), 0.2f);
    EXPECT_EQ(copied->GetUsedTexture(), texture);
    EXPECT_EQ(texture->GetTexEnvUserCount(), 2);

    // The copy's own "_ST" follows the texture's UV scale.
    texture->SetUVScale(0.5f, 1.0f);
    texture->NotifyUVScaleChanged();
    EXPECT_FLOAT_EQ(VectorOf(copy, "_MainTex_ST").x, 1.0f);
    DestroyTexture(texture);
}

TEST_F(PropertySheetTest, QueriesAndInterpolation)
{
    PropertySheet a, b, result;
    const FastPropertyName colorOnly("_Tint");
    a.AddColorName(colorOnly);
    EXPECT_FALSE(a.HasProperty(colorOnly));
    a.SetBuffer(FastPropertyName("_Buffer"), 3);
    EXPECT_TRUE(a.HasProperty(FastPropertyName("_Buffer")));

    a.SetFloat(FastPropertyName("_F"), 2.0f);
    b.SetFloat(FastPropertyName("_F"), 4.0f);
    a.SetFloat(FastPropertyName("_OnlyA"), 2.0f);
    a.SetVectorValues(FastPropertyName("_V"), 1, 2, 3, 4);
    // Setting one component of a vector that does not exist creates it with zeros elsewhere.
    a.SetVectorComponent(FastPropertyName("_Partial"), 2, 5.0f);
    // A name that b lacks is blended with zero: 2 becomes 1, and (1, 2, 3, 4) is halved. Where
    // both have it, 2 and 4 meet at 3.
    result.LerpProperties(a, b, 0.5f);
    EXPECT_FLOAT_EQ(result.GetFloatsMap().at(FastPropertyName("_F")), 3.0f);
    EXPECT_FLOAT_EQ(result.GetFloatsMap().at(FastPropertyName("_OnlyA")), 1.0f);
    EXPECT_EQ(VectorOf(result, "_V"), Vector4f(0.5f, 1, 1.5f, 2));
    EXPECT_EQ(VectorOf(a, "_Partial"), Vector4f(0, 0, 5, 0));

    // 172 + 0 buffer floats + 20 per vector (2) + 8 per float (2), colour name (1) and buffer (1).
    EXPECT_EQ(a.GetMemoryUsage(), 172 + 40 + 32);
}

TEST_F(PropertySheetTest, LookupFallsBackInOrderWithItsSourceCodes)
{
    PropertySheet material;
    PropertySheet& global = *GetGlobalProperties();
    const FastPropertyName both("_Both"), globalOnly("_GlobalOnly"), missing("_Missing");
    material.SetVectorValues(both, 1, 1, 1, 1);
    global.SetVectorValues(both, 2, 2, 2, 2);
    global.SetVectorValues(globalOnly, 3, 3, 3, 3);
    global.SetFloat(globalOnly, 3.0f);
    const FastPropertyName builtin("glstate_lightmodel_ambient");
    ASSERT_TRUE(builtin.IsBuiltinVector());
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(builtin.BuiltinIndex(), Vector4f(4, 4, 4, 4));

    // The rows go down the search order: the sheet's 1 hides the global 2, then come the global
    // sheet and the built-in store. The empty name and the unknown name both give zero and are
    // told apart by the source code alone.
    const struct
    {
        FastPropertyName name;
        float x;
        int source;
    } cases[] = {
        {both, 1, kPropertySourceSheet},       {globalOnly, 3, kPropertySourceGlobal}, {builtin, 4, kPropertySourceBuiltin},
        {FastPropertyName(), 0, kPropertySourceNoName}, {missing, 0, kPropertySourceDefault},
    };
    for (const auto& c : cases)
    {
        int source = -1;
        EXPECT_FLOAT_EQ(LookupVector(&material, c.name, &source)->x, c.x) << c.name.GetName();
        EXPECT_EQ(source, c.source) << c.name.GetName();
    }
    int source = -1;
    EXPECT_FLOAT_EQ(*LookupFloat(&material, globalOnly, &source), 3.0f);
    EXPECT_EQ(source, kPropertySourceGlobal);
    EXPECT_FLOAT_EQ(*LookupFloat(&material, builtin, &source), 4.0f);
    EXPECT_EQ(source, kPropertySourceBuiltin);
}

TEST_F(PropertySheetTest, ValueArrayLookupSkipsArraysThatAreTooShort)
{
    PropertySheet material;
    const FastPropertyName name("_Transform");
    const float four[4] = {5, 6, 7, 8};
    const float sixteen[16] = {9};
    material.SetValueArray(name, 4, four);
    GetGlobalProperties()->SetValueArray(name, 16, sixteen);

    int count = 0, source = -1;
    // The material's 4 floats cannot serve a request for 16, so the search goes on to the global
    // array.
    const float* values = LookupValueArray(&material, name, 16, &count, &source);
    EXPECT_EQ(source, kPropertySourceGlobal);
    EXPECT_EQ(count, 16);
    EXPECT_FLOAT_EQ(values[0], 9.0f);

    values = LookupValueArray(&material, name, 4, &count, &source);
    EXPECT_EQ(source, kPropertySourceSheet);
    EXPECT_EQ(count, 4);
    EXPECT_FLOAT_EQ(values[0], 5.0f);

    // More than 16 wanted: any stored array is taken, with its own count.
    values = LookupValueArray(&material, name, 20, &count, &source);
    EXPECT_EQ(source, kPropertySourceSheet);
    EXPECT_EQ(count, 4);

    // The default holds 16 floats beginning 1, 0. Even with 20 wanted the count says 16, so
    // callers must go by the returned count.
    values = LookupValueArray(&material, FastPropertyName("_None"), 20, &count, &source);
    EXPECT_EQ(source, kPropertySourceDefault);
    EXPECT_EQ(count, 16);
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_FLOAT_EQ(values[1], 0.0f);
    values = LookupValueArray(&material, FastPropertyName(), 9, &count, &source);
    EXPECT_EQ(source, kPropertySourceNoName);
    EXPECT_EQ(count, 9);
}

TEST_F(PropertySheetTest, TextureLookupFollowsTheDefaultTextureName)
{
    TestTexture* fallbackTexture = NewTestTexture();
    TestTexture* ownTexture = NewTestTexture();
    const FastPropertyName name("_BumpMap");
    GetGlobalProperties()->SetTexture(FastPropertyName("_DefaultBump"), fallbackTexture);

    PropertySheet material;
    // The entry is a reference into the sheet, so swapping its TexEnv changes what the sheet uses.
    // The old one is deleted first, and the new one has to be given its owner sheet by hand.
    PropertySheet::TextureProperty& entry = material.GetOrCreateTexEnv(name);
    delete entry.texEnv;
    entry.texEnv = new TexEnv(std::string(), "_DefaultBump", kTexDim2D, kTexGenDisabled);
    entry.texEnv->SetOwnerSheet(&material);

    int source = -1;
    TexEnv* found = LookupTexEnv(&material, name, kTexDim2D, &source);
    EXPECT_EQ(source, kPropertySourceGlobal);
    EXPECT_EQ(found, GetGlobalProperties()->GetTexEnv(FastPropertyName("_DefaultBump")));

    material.SetTexture(name, ownTexture);
    EXPECT_EQ(LookupTexEnv(&material, name, kTexDim2D, &source), material.GetTexEnv(name));
    EXPECT_EQ(source, kPropertySourceSheet);
    // The wrong dimension skips the material's texture.
    LookupTexEnv(&material, name, kTexDimCUBE, &source);
    EXPECT_EQ(source, kPropertySourceDefault);

    EXPECT_EQ(LookupTexEnv(&material, FastPropertyName("_Nowhere"), kTexDimCUBE, &source), GetDefaultTexEnv(kTexDimCUBE));
    EXPECT_EQ(source, kPropertySourceDefault);

    int dimension = 0, texGen = 0;
    // An unknown name sets both results to -1 here, where LookupTexEnv would still hand out a
    // default.
    LookupTexEnvInfo(&material, name, &dimension, &texGen);
    EXPECT_EQ(dimension, kTexDim2D);
    EXPECT_EQ(texGen, kTexGenDisabled);
    LookupTexEnvInfo(&material, FastPropertyName("_Nowhere"), &dimension, &texGen);
    EXPECT_EQ(dimension, -1);
    EXPECT_EQ(texGen, -1);
    DestroyTexture(fallbackTexture);
    DestroyTexture(ownTexture);
}

TEST_F(PropertySheetTest, TagNamesIgnoreCase)
{
    const int queue = GetShaderTagID("Queue");
    EXPECT_EQ(GetShaderTagID("QUEUE"), queue);
    EXPECT_NE(GetShaderTagID("RenderType"), queue);
    EXPECT_EQ(GetShaderTagName(queue), "Queue");
    EXPECT_EQ(GetShaderTagName(12345), "<unknown tag>");
    // Numbering starts at 0 again after a cleanup, so IDs taken before it, such as queue, must not
    // be used afterwards.
    CleanupQuorsel();
    InitializeQuorsel();
    EXPECT_EQ(GetShaderTagID("first"), 0);
}
} // namespace
