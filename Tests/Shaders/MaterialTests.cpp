// Materials: the live sheet built from the shader's defaults and the saved properties, colour
// conversion in linear space, setters and getters, instancing, render queues, keywords and the
// serialized form.
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void RegisterMaterialClasses()
{
    RegisterClass_TextAsset();
    RegisterClass_Shader();
    RegisterClass_Material();
    RegisterClass_ProceduralMaterial();
    RegisterClass_ComputeShader();
    RegisterClass_CGProgram();
}

[[maybe_unused]] const bool kClassesAdded = [] {
    // Runs before main, so the classes are on the list by the time the object model starts.
    AddModuleClassRegistration(&RegisterMaterialClasses);
    return true;
}();

const char kColoredShader[] =
    "Shader \"Test/Colored\" { Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) _Cutoff (\"Cut\", Float) = 0.5 "
    "_Tint (\"Tint\", Vector) = (0.5, 0.5, 0.5, 0.5) _MainTex (\"Base\", 2D) = \"white\" {} } "
    "SubShader { Tags { \"Queue\" = \"Geometry\" \"RenderType\" = \"Opaque\" } Pass { Color [_Color] } Pass { Color [_Tint] } } }";
const char kPlainShader[] = "Shader \"Test/Plain\" { SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { Color (1, 0, 0, 1) } } }";

// The resource finder in the instancing test is a lambda without captures, so it gets at its
// material through this global. TearDown clears the finder and the pointer together.
Material* gDefaultDiffuse = nullptr;

class MaterialTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        // Without this check a skipped test would go on to create shaders on a device that was not
        // set up.
        if (IsSkipped())
            return;
        colored = NewShader(kColoredShader);
        plain = NewShader(kPlainShader);
        // Names are interned anew in every test (the shader runtime restarts).
        kColor = FastPropertyName("_Color");
        kCutoff = FastPropertyName("_Cutoff");
        kTint = FastPropertyName("_Tint");
        kMainTex = FastPropertyName("_MainTex");
    }
    void TearDown() override
    {
        // The colour space and the finder are process-wide, so they are put back here, or the next
        // test would inherit them.
        SetActiveColorSpace(kUninitializedColorSpace);
        SetBuiltinResourceFinder(nullptr);
        gDefaultDiffuse = nullptr;
        for (SInt32 id : objects)
            DestroySingleObject(Object::IDToPointer(id));
        RecordingDeviceTest::TearDown();
    }
    Shader* NewShader(const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
        shader->Reset();
        shader->SetScript(text);
        Keep(shader);
        return shader;
    }
    Material* NewMaterial(Shader& shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        Keep(material);
        return material;
    }
    template<class T>
    T* Keep(T* object)
    {
        // The object is dereferenced at once, so it must not be null. Returning the same pointer
        // lets a creation call be wrapped in place.
        objects.push_back(object->GetInstanceID());
        return object;
    }
    static Vector4f SheetVector(Material& material, const char* name)
    {
        // at() throws for a name the sheet lacks, so a missing vector fails the test instead of
        // reading as zeros.
        return material.GetProperties().GetVectorMap().at(FastPropertyName(name));
    }

    Shader* colored = nullptr;
    Shader* plain = nullptr;
    std::vector<SInt32> objects;
    FastPropertyName kColor, kCutoff, kTint, kMainTex;
};

} // namespace

TEST(ColorSpaceCurves, GammaAndLinearFollowTheSinglePrecisionCurve)
{
    // 0.04045 is the last input on the straight part of the curve, where the value is divided by
    // 12.92.
    EXPECT_FLOAT_EQ(GammaToLinear(0.04045f), 0.04045f / 12.92f);
    // Above 1 the curve is a bare power, without the 0.055 offset used between the threshold and
    // 1.
    EXPECT_FLOAT_EQ(GammaToLinear(2.0f), std::pow(2.0f, 2.4f));
    EXPECT_NEAR(GammaToLinear(0.5f), 0.214f, 0.001f);
    // Negative input is clamped to 0 instead of being carried down the straight part, which would
    // give -12.92.
    EXPECT_FLOAT_EQ(LinearToGamma(-1.0f), 0.0f);
    // On the straight part the value is multiplied: 0.001 * 12.92 = 0.01292.
    EXPECT_FLOAT_EQ(LinearToGamma(0.001f), 0.01292f);
    EXPECT_FLOAT_EQ(LinearToGamma(4.0f), std::pow(4.0f, 0.41666f));
    // The exponent 0.41666 is a shortened 1 / 2.4, so the way there and back is close but not
    // exact, hence the tolerance.
    EXPECT_NEAR(LinearToGamma(GammaToLinear(0.5f)), 0.5f, 1e-4f);
}

TEST_F(MaterialTest, ColoursConvertIntoTheSheetInLinearSpaceOnly)
{
    SetActiveColorSpace(kLinearColorSpace);
    Material* material = NewMaterial(*colored);
    material->SetColor(kColor, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // The saved store keeps the colour as the caller gave it; the conversion happens on the way
    // into the sheet.
    EXPECT_EQ(material->GetSavedProperties().m_Colors.at(kColor), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const Vector4f live = SheetVector(*material, "_Color");
    EXPECT_NEAR(live.x, 0.214f, 0.001f);
    EXPECT_NEAR(live.z, 0.214f, 0.001f);
    // SetColor leaves alpha alone: red and blue go from 0.5 to about 0.214 while w stays 0.5.
    EXPECT_FLOAT_EQ(live.w, 0.5f);
    // The getter converts back from the sheet, so a caller sees the gamma value it set.
    const ColorRGBAf back = material->GetColor(kColor);
    EXPECT_NEAR(back.r, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(back.a, 0.5f);

    // A vector that is not a declared colour is not converted; an animated alpha is.
    material->SetColor(kTint, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(SheetVector(*material, "_Tint").x, 0.5f);
    // Component 3 is alpha. Set on its own it does go through the curve, so w becomes 0.214 where
    // SetColor left 0.5, and the saved alpha is still the plain 0.5.
    material->SetColorComponent(kColor, 3, 0.5f);
    EXPECT_NEAR(SheetVector(*material, "_Color").w, 0.214f, 0.001f);
    EXPECT_FLOAT_EQ(material->GetSavedProperties().m_Colors.at(kColor).a, 0.5f);

    SetActiveColorSpace(kGammaColorSpace);
    material->SetColor(kColor, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(SheetVector(*material, "_Color").x, 0.5f);
}

TEST_F(MaterialTest, SettersReachTheSavedStoreOnlyForDeclaredProperties)
{
    Material* material = NewMaterial(*colored);
    // A new material counts as changed until its pass cache is cleared, so the flag is reset first
    // to show that the setter raises it.
    EXPECT_TRUE(material->ArePropertiesChanged());
    material->ClearPassCache();
    EXPECT_FALSE(material->ArePropertiesChanged());

    const FastPropertyName undeclared("_Undeclared");
    material->SetFloat(undeclared, 3.0f);
    EXPECT_TRUE(material->ArePropertiesChanged());
    EXPECT_FLOAT_EQ(material->GetFloat(undeclared), 3.0f);
    // The sheet takes the undeclared float, but the saved store does not.
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(undeclared), 0u);
    material->SetFloat(kCutoff, 0.25f);
    EXPECT_FLOAT_EQ(material->GetSavedProperties().m_Floats.at(kCutoff), 0.25f);
    // Rebuilding starts again from the shader's defaults and the saved values. The undeclared
    // float is lost and reads as 0, while the cutoff comes back as 0.25 because the setter had
    // saved it.
    material->BuildProperties();
    EXPECT_FALSE(material->HasProperty(undeclared));
    EXPECT_FLOAT_EQ(material->GetFloat(undeclared), 0.0f);
    EXPECT_FLOAT_EQ(material->GetFloat(kCutoff), 0.25f);

    // Matrices live in the sheet only; a name never set reads as identity.
    const FastPropertyName rotation("_Rotation");
    // 64 bytes are the sixteen floats of the matrix, compared bit for bit.
    EXPECT_EQ(std::memcmp(material->GetMatrix(rotation).GetPtr(), Matrix4x4f::identity.GetPtr(), 64), 0);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 3, 4));
    material->SetMatrix(rotation, scale);
    EXPECT_EQ(std::memcmp(material->GetMatrix(rotation).GetPtr(), scale.GetPtr(), 64), 0);
    // What a getter returns for an unknown name depends on its type: zeros for a colour, but 1 for
    // a texture scale.
    EXPECT_EQ(material->GetColor(FastPropertyName("_Missing")), ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(material->GetTextureScale(FastPropertyName("_MissingTex")).x, 1.0f);

    material->SetTextureOffset(kMainTex, Vector2f(0.25f, 0.5f));
    // Component 6 is the rotation, as the saved value shows. Setting it must leave the offset from
    // the line before untouched.
    material->SetTexturePlacementComponent(kMainTex, 6, 30.0f);
    const IlvarTexEnv& saved = material->GetSavedProperties().m_TexEnvs.at(kMainTex);
    EXPECT_EQ(saved.m_Offset.y, 0.5f);
    EXPECT_EQ(saved.m_Rotation, 30.0f);
    EXPECT_EQ(material->GetTextureOffset(kMainTex).x, 0.25f);
}

TEST_F(MaterialTest, SavedValuesOverrideTheShadersDefaultsWhenDeclared)
{
    Material* material = NewMaterial(*colored);
    material->GetSavedProperties().m_Floats[kCutoff] = 0.7f;
    // Writing straight into the saved properties bypasses the setters, so the sheet does not
    // follow until it is rebuilt.
    material->BuildProperties();
    EXPECT_FLOAT_EQ(material->GetFloat(kCutoff), 0.7f);

    // The saved scale and offset make "_ST" with the texture's UV scale.
    TestTexture* texture = Keep(NewTestTexture());
    texture->SetUVScale(0.5f, 0.25f);
    // The entry already exists because the material took over the shader's texture property when
    // it was created; otherwise at() would throw.
    IlvarTexEnv& env = material->GetSavedProperties().m_TexEnvs.at(kMainTex);
    env.m_Scale = Vector2f(2, 2);
    env.m_Offset = Vector2f(0.5f, 0);
    env.m_Texture = PPtr<Texture>(texture);
    material->BuildProperties();
    EXPECT_EQ(material->GetTexture(kMainTex), texture);
    const Vector4f st = SheetVector(*material, "_MainTex_ST");
    // The scale is multiplied by the texture's UV scale: 2 * 0.5 = 1 and 2 * 0.25 = 0.5. The
    // offset goes in as it is, so z is 0.5 and not 0.25.
    EXPECT_FLOAT_EQ(st.x, 1.0f);
    EXPECT_FLOAT_EQ(st.y, 0.5f);
    EXPECT_FLOAT_EQ(st.z, 0.5f);
    EXPECT_FLOAT_EQ(st.w, 0.0f);

    // A shader without the float: the sheet lacks it, the saved value stays for a later shader.
    material->SetShader(plain);
    EXPECT_FALSE(material->HasProperty(kCutoff));
    EXPECT_FLOAT_EQ(material->GetSavedProperties().m_Floats.at(kCutoff), 0.7f);
    material->SetShader(colored);
    // The value is 0.7, not the shader's default of 0.5, so the saved float came through the spell
    // under the other shader.
    EXPECT_FLOAT_EQ(material->GetFloat(kCutoff), 0.7f);
}

TEST_F(MaterialTest, ShaderDefaultsSkipTheTextureCompanions)
{
    Material* material = NewMaterial(*colored);
    const IlvarPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(saved.m_Colors.count(kColor), 1u);
    EXPECT_EQ(saved.m_Colors.count(kTint), 1u);
    // These two vectors are derived from the texture and its placement, so saving them would keep
    // stale copies.
    EXPECT_EQ(saved.m_Colors.count(FastPropertyName("_MainTex_ST")), 0u);
    EXPECT_EQ(saved.m_Colors.count(FastPropertyName("_MainTex_TexelSize")), 0u);
    ASSERT_EQ(saved.m_TexEnvs.count(kMainTex), 1u);
    // The shader's default "white" is not written into the material; the saved texture stays
    // empty, with instance ID 0.
    EXPECT_EQ(saved.m_TexEnvs.at(kMainTex).m_Texture.GetInstanceID(), 0);
    EXPECT_EQ(saved.m_TexEnvs.at(kMainTex).m_Scale.x, 1.0f);
    EXPECT_FLOAT_EQ(saved.m_Floats.at(kCutoff), 0.5f);
    EXPECT_STREQ(material->GetName(), "Test/Colored");
}

TEST_F(MaterialTest, InstancesAreCopiesOwnedByTheirRenderer)
{
    Material* source = NewMaterial(*colored);
    source->SetFloat(kCutoff, 0.9f);
    source->SetCustomRenderQueue(2500);
    source->SetShaderKeywords({"FOG_ON"});
    Material* copy = Keep(Material::GetInstantiatedMaterial(source, 42, false));
    ASSERT_NE(copy, source);
    EXPECT_STREQ(copy->GetName(), "Test/Colored (Instance)");
    EXPECT_EQ(copy->GetOwnerRenderer(), 42);
    EXPECT_EQ(copy->GetCustomRenderQueue(), source->GetCustomRenderQueue());
    EXPECT_FLOAT_EQ(copy->GetFloat(kCutoff), 0.9f);
    // Values and the custom queue are carried over to the instance, but the source's keywords are
    // not.
    EXPECT_TRUE(copy->GetShaderKeywords().empty());
    EXPECT_EQ(copy->GetHideFlags(), 0);
    // A material that renderer 42 already owns is handed back as it is. Asking again with the
    // source, which 42 does not own, makes a further copy.
    EXPECT_EQ(Material::GetInstantiatedMaterial(copy, 42, false), copy);
    Material* another = Keep(Material::GetInstantiatedMaterial(source, 42, false));
    EXPECT_NE(another, copy);
    // The copy's sheet is its own.
    copy->SetFloat(kCutoff, 0.1f);
    EXPECT_FLOAT_EQ(source->GetFloat(kCutoff), 0.9f);

    gDefaultDiffuse = NewMaterial(*colored);
    gDefaultDiffuse->SetName("Default-Diffuse");
    SetBuiltinResourceFinder([](int classID, const std::string& name) -> Object* {
        return classID == ClassID(Material) && name == "Default-Diffuse.mat" ? gDefaultDiffuse : nullptr;
    });
    // With no source the built-in "Default-Diffuse.mat" is looked up through the finder and an
    // instance of it is made.
    Material* fromNull = Keep(Material::GetInstantiatedMaterial(nullptr, 7, false));
    EXPECT_STREQ(fromNull->GetName(), "Default-Diffuse (Instance)");

    ProceduralMaterial* procedural = Keep(static_cast<ProceduralMaterial*>(Object::CreateByClassID(ClassID(ProceduralMaterial))));
    procedural->Reset();
    procedural->SetShader(colored);
    Material* proceduralCopy = Keep(Material::GetInstantiatedMaterial(procedural, 7, false));
    // The copy has the class of its source, so a procedural material does not turn into a plain
    // one.
    EXPECT_EQ(proceduralCopy->GetClassID(), ClassID(ProceduralMaterial));
}

TEST_F(MaterialTest, RenderQueuesFollowTheShaderUnlessSetByAScript)
{
    Material* following = NewMaterial(*colored);
    Material* custom = NewMaterial(*colored);
    // "Geometry" is queue 2000 and "Transparent" is 3000.
    EXPECT_EQ(following->GetActualRenderQueue(), 2000);
    // The custom value equals the queue of the plain shader, so the two materials agree while that
    // shader is set. The difference shows after the switch back, when one returns to 2000 and the
    // other keeps 3000.
    custom->SetCustomRenderQueue(3000);
    following->SetShader(plain);
    custom->SetShader(plain);
    EXPECT_EQ(following->GetActualRenderQueue(), 3000);
    EXPECT_EQ(custom->GetActualRenderQueue(), 3000);
    following->SetShader(colored);
    custom->SetShader(colored);
    EXPECT_EQ(following->GetActualRenderQueue(), 2000);
    EXPECT_EQ(custom->GetActualRenderQueue(), 3000);

    // Without a shader the sheet stays and the queue becomes the error shader's.
    following->SetFloat(kCutoff, 0.4f);
    following->SetShader(nullptr);
    EXPECT_FLOAT_EQ(following->GetFloat(kCutoff), 0.4f);
    // With no shader set, GetShader answers with the default one.
    EXPECT_EQ(following->GetShader(), Shader::GetDefault());
    // The fallback shader has no "RenderType" tag, so the caller's own default comes back. The
    // other material still has its shader and finds "Opaque".
    EXPECT_EQ(following->GetTag("RenderType", false, "none"), "none");
    EXPECT_EQ(custom->GetTag("RenderType", false, "none"), "Opaque");
    EXPECT_EQ(custom->GetPassCount(), 2);
}

TEST_F(MaterialTest, PassesRunWithTheMaterialsKeywordsAddedForTheirDuration)
{
    Material* material = NewMaterial(*colored);
    material->SetShaderKeywords({"SPOT", "MY_KEYWORD"});
    EXPECT_EQ(material->GetShaderKeywords(), (std::vector<std::string>{"SPOT", "MY_KEYWORD"}));
    EXPECT_TRUE(material->GetKeywordSet().IsEnabled(ShaderKeywords::GetKeywordIndex("MY_KEYWORD")));
    // The global set is emptied first, so a mask of 0 after the pass shows that the material's
    // keywords were taken out again.
    gShaderKeywords = ShaderKeywordSet();
    material->SetColor(kColor, ColorRGBAf(0, 1, 0, 1));
    EXPECT_NE(material->SetPass(0), nullptr);
    // Applying a pass brings the cached state up to date, which clears the changed flag.
    EXPECT_FALSE(material->ArePropertiesChanged());
    EXPECT_EQ(Recorder().lastColor, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(gShaderKeywords.GetMask(), 0u);
    material->SetColor(kTint, ColorRGBAf(0, 0, 1, 1));
    material->SetPass(1);
    // The second pass takes its colour from "_Tint", so each pass resolves its own property.
    EXPECT_EQ(Recorder().lastColor, ColorRGBAf(0, 0, 1, 1));
}

TEST_F(MaterialTest, TheSerializedFormIsPinnedAndDuplicateNamesKeepTheFirst)
{
    Material* material = Keep(Material::CreateObject());
    material->SetName("M");
    material->SetShaderKeywords({"K"});
    IlvarPropertySheet& saved = material->GetSavedProperties();
    // Leaves exactly the three entries added below, so that the byte stream can be spelled out in
    // full.
    saved.Clear();
    IlvarTexEnv env;
    env.m_Scale = Vector2f(2, 2);
    env.m_Offset = Vector2f(0.5f, 0);
    // The rotation is set but has no place in the expected bytes, and the material read back has 0
    // in it.
    env.m_Rotation = 45.0f;
    saved.m_TexEnvs[FastPropertyName("_T")] = env;
    saved.m_Floats[FastPropertyName("_F")] = 1.0f;
    saved.m_Colors[FastPropertyName("_C")] = ColorRGBAf(1, 0, 0, 0.5f);
    const std::vector<UInt8> bytes = WriteObjectBytes(*material);
    // Least significant byte first, the order the stream is expected to use.
    auto word = [](UInt32 value) { return std::vector<UInt8>{UInt8(value), UInt8(value >> 8), UInt8(value >> 16), UInt8(value >> 24)}; };
    auto floatWord = [&](float value) {
        UInt32 bits;
        std::memcpy(&bits, &value, 4);
        return word(bits);
    };
    std::vector<UInt8> expected;
    auto append = [&expected](const std::vector<UInt8>& part) { expected.insert(expected.end(), part.begin(), part.end()); };
    auto name = [&](const char* text) {
        append(word(UInt32(std::strlen(text))));
        append(std::vector<UInt8>(text, text + std::strlen(text)));
        // A string is its length, its characters and zeros up to a multiple of four: "M" becomes
        // 1, 0, 0, 0, 'M', 0, 0, 0. Padding by the total size works because everything appended
        // before it is a multiple of four long.
        while (expected.size() % 4 != 0)
            expected.push_back(0);
    };
    name("M");
    append(word(0)); // m_Shader: file ID, path ID
    append(word(0));
    append(word(1)); // keywords
    name("K");
    append(word(1)); // texture environments
    name("_T");
    // Two words for the texture, which is empty, then scale x and y and offset x and y.
    append(word(0));
    append(word(0));
    append(floatWord(2));
    append(floatWord(2));
    append(floatWord(0.5f));
    append(floatWord(0));
    append(word(1)); // floats
    name("_F");
    append(floatWord(1));
    append(word(1)); // colours
    name("_C");
    append(floatWord(1));
    append(floatWord(0));
    append(floatWord(0));
    append(floatWord(0.5f));
    EXPECT_EQ(bytes, expected);

    Material* read = Keep(Material::CreateObject());
    ReadObjectBytes(*read, bytes);
    read->CompleteLoad(0);
    EXPECT_STREQ(read->GetName(), "M");
    EXPECT_EQ(read->GetShaderKeywords(), std::vector<std::string>{"K"});
    const IlvarTexEnv& readEnv = read->GetSavedProperties().m_TexEnvs.at(FastPropertyName("_T"));
    EXPECT_EQ(readEnv.m_Scale.x, 2.0f);
    EXPECT_EQ(readEnv.m_Rotation, 0.0f);
    EXPECT_EQ(read->GetSavedProperties().m_Colors.at(FastPropertyName("_C")).a, 0.5f);

    // A stream with "_F" twice: the first value wins.
    std::vector<UInt8> twice(bytes.begin(), bytes.end());
    // Counted back from the end: the colours take 4 for the count, 8 for the name and 16 for the
    // value, and the floats 4 + 8 + 4. The 108-byte stream thus has its float count at 108 - 28 -
    // 16 = 64.
    const size_t floats = bytes.size() - (4 + 8 + 16) - (4 + 8 + 4);
    // The count is below 256, so changing its low byte is enough to announce two floats.
    twice[floats] = 2;
    const std::vector<UInt8> second = {2, 0, 0, 0, '_', 'F', 0, 0};
    const std::vector<UInt8> value = floatWord(9.0f);
    std::vector<UInt8> extra(second);
    extra.insert(extra.end(), value.begin(), value.end());
    // The second pair goes in behind the first, at 64 + 16 = 80. It is 8 + 4 = 12 bytes long, so
    // what follows stays aligned to four.
    twice.insert(twice.begin() + long(floats + 4 + 8 + 4), extra.begin(), extra.end());
    Material* duplicated = Keep(Material::CreateObject());
    ReadObjectBytes(*duplicated, twice);
    EXPECT_EQ(duplicated->GetSavedProperties().m_Floats.size(), 1u);
    EXPECT_EQ(duplicated->GetSavedProperties().m_Floats.at(FastPropertyName("_F")), 1.0f);
    // The colours come after the floats, so finding theirs shows that the duplicate was read in
    // full and then dropped.
    EXPECT_EQ(duplicated->GetSavedProperties().m_Colors.size(), 1u);
}

TEST_F(MaterialTest, TheDefaultMaterialDrawsWithTheErrorShader)
{
    Material* fallback = Material::GetDefaultMaterial();
    ASSERT_NE(fallback, nullptr);
    // The second call returns the same object, so the default material is shared and not made
    // anew.
    EXPECT_EQ(Material::GetDefaultMaterial(), fallback);
    EXPECT_EQ(fallback->GetHideFlags(), 13);
    // No shader is stored in it; the one it draws with is the fallback that GetShader supplies.
    EXPECT_EQ(fallback->GetShaderPPtr().GetInstanceID(), 0);
    EXPECT_EQ(fallback->GetShader(), Shader::GetDefault());
    EXPECT_NE(fallback->SetPass(0), nullptr);
    Keep(fallback);

    Material* fromText = Keep(Material::CreateMaterialFromText(kPlainShader, 0));
    ASSERT_NE(fromText, nullptr);
    // Creating from text makes a shader object along with the material, so the shader has to be
    // handed over for destruction too.
    Keep(fromText->GetShader());
    EXPECT_STREQ(fromText->GetName(), "Test/Plain");
    EXPECT_EQ(fromText->GetActualRenderQueue(), 3000);
    Material* copied = Keep(Material::CreateMaterialFromMaterial(*fromText, 0));
    // The copy refers to the same shader object, which therefore needs no second entry in the
    // list.
    EXPECT_EQ(copied->GetShader(), fromText->GetShader());
}
