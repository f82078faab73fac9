/*
 * Compiles shader texts into Shader objects and checks what comes out: the shared error form for
 * unusable texts, the choice of subshader, shadow passes, unloading, and lookups by name during
 * and after compilation. The fixture owns the shaders and the optional ScriptMapper and takes them
 * down in a fixed order. A test that needs names creates its shaders first and then maps their
 * instance IDs, because compilation reaches other shaders through the installed mapper. The
 * level-of-detail limit and the current shader name are global, so a step on one shader can affect
 * others.
 */
#include "External/quorsel/Library/ParseDriver.h"
#include "External/quorsel/Library/ParseTree.h"
#include "External/quorsel/Library/ShaderAssembly.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
void RegisterShaderAssetClasses()
{
    RegisterClass_TextAsset();
    RegisterClass_Shader();
    RegisterClass_ScriptMapper();
}

// Before the shared class setup of the recording-device tests runs.
[[maybe_unused]] const bool kClassesAdded = [] {
    AddModuleClassRegistration(&RegisterShaderAssetClasses);
    return true;
}();

// Compared with the built-in error shader's flags, and set on ordinary shaders to make FindShader
// prefer an unflagged one of the same name.
const int kHiddenBuiltinFlags = 13;

std::string SubShaderWithLOD(int lod)
{
    return "SubShader { LOD " + std::to_string(lod) + " Pass { } }";
}

// The stream form of a shader name map: (instance ID, name) entries as the memory copy writes them.
std::vector<UInt8> NameMapBytes(const std::vector<std::pair<SInt32, std::string>>& entries)
{
    std::vector<UInt8> bytes;
    // Writes the low byte first: 5 becomes 5, 0, 0, 0. The unsigned cast keeps the shift well
    // defined for negative instance IDs.
    auto put = [&bytes](SInt32 value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(UInt8(UInt32(value) >> (8 * i)));
    };
    put(SInt32(entries.size()));
    for (const auto& [instanceID, name] : entries)
    {
        put(instanceID);
        put(0);
        put(SInt32(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        // The length written above leaves out this padding to a multiple of four: "Diffuse" has 7
        // bytes and gets one zero, "Specular" has 8 and gets none.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    return bytes;
}

class ShaderAssetTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        // A skip in the base SetUp returns here normally, so it has to be checked before the rest
        // of the setup runs.
        if (IsSkipped())
            return;
        static const bool contextReady = [] {
            InitializeManagerContext();
            // The shader name map installs the compilation's shader finder.
            CallInitializeClass();
            return true;
        }();
        (void)contextReady;
    }
    void TearDown() override
    {
        if (mapper != nullptr)
        {
            // The slot is emptied before the mapper dies so that no lookup reaches a destroyed
            // object. The shaders follow, and only then the shader runtime, whose error form some
            // of them may share.
            SetManagerSlot(ManagerContext::kScriptMapper, nullptr);
            DestroySingleObject(mapper);
        }
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        shaders.clear();
        Shader::CleanupShaderRuntime();
        RecordingDeviceTest::TearDown();
    }

    Shader* NewShader(const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
        shaders.push_back(shader);
        shader->SetScript(text);
        return shader;
    }
    // A shader as a threaded read leaves it: its text is compiled on completion or first use.
    Shader* ReadShader(const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
        shaders.push_back(shader);
        // The raw setter does not compile, so two shaders that refer to each other can both exist
        // and be mapped before either is compiled.
        shader->SetScriptTextRaw(text);
        shader->PrepareOnLoadingThread();
        return shader;
    }
    // Feeds the mapper through its stream form and installs it as the manager that compilation
    // asks. Call it once per test: the fixture holds one mapper, and a second call would lose the
    // first.
    void MapNames(const std::vector<std::pair<SInt32, std::string>>& entries)
    {
        mapper = static_cast<ScriptMapper*>(Object::CreateByClassID(ClassID(ScriptMapper)));
        ReadObjectBytes(*mapper, NameMapBytes(entries));
        SetManagerSlot(ManagerContext::kScriptMapper, mapper);
    }

    // What the console printed since the last call.
    std::string NewConsoleText()
    {
        const std::string all = console->Text();
        // substr throws for a start beyond the end, so the position is capped in case the console
        // text has become shorter.
        const std::string fresh = all.substr(std::min(consumed, all.size()));
        consumed = all.size();
        return fresh;
    }

    std::vector<Shader*> shaders;
    ScriptMapper* mapper = nullptr;
    size_t consumed = 0;
};

TEST_F(ShaderAssetTest, TheErrorShaderIsOneMagentaPassWithoutCulling)
{
    const std::string& text = Shader::GetErrorShaderText();
    EXPECT_EQ(text.size(), 150u);
    Quorsel::ShaderDependencyList dependencies;
    std::unique_ptr<Quorsel::ParserShader> parsed;
    ShaderErrors errors;
    Quorsel::IntShader* shader = Quorsel::ParseShader(text.data(), text.size(), dependencies, false, parsed, errors, 8);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(errors.GetErrors().empty());
    ASSERT_EQ(shader->GetSubShaders().size(), 1u);
    const Quorsel::Pass& pass = *shader->GetSubShaders()[0]->GetPass(0);
    EXPECT_EQ(pass.GetState().rasterState->sourceState.cullMode, kCullOff);
    ASSERT_EQ(const_cast<Quorsel::Pass&>(pass).GetTextureStages().size(), 1u);
    const Quorsel::TextureBinding& stage = const_cast<Quorsel::Pass&>(pass).GetTextureStages()[0];
    EXPECT_EQ(stage.combColor, 0x01020000u);
    EXPECT_EQ(stage.constantColor.val[0].val, 1.0f);
    EXPECT_EQ(stage.constantColor.val[1].val, 0.0f);
    EXPECT_EQ(stage.constantColor.val[2].val, 1.0f);
    delete shader;
}

TEST_F(ShaderAssetTest, TheBuiltinErrorShaderIsHiddenAndMadeOnce)
{
    Shader* builtin = Shader::GetDefault();
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->GetHideFlags(), kHiddenBuiltinFlags);
    // Unusable texts get this same form, so comparing the pointer is how the tests below recognise
    // failure.
    EXPECT_EQ(builtin->GetParsedShader(), Shader::GetErrorShaderForm());
    EXPECT_FALSE(builtin->IsSupported());
    EXPECT_EQ(Shader::GetDefault(), builtin);
    EXPECT_NE(builtin->GetInstanceID(), 0);
}

TEST_F(ShaderAssetTest, UnusableTextsShareTheErrorShader)
{
    NewConsoleText();
    Shader* empty = NewShader("");
    EXPECT_EQ(NewConsoleText(), "Unsupported: \n");
    EXPECT_STREQ(empty->GetName(), "");
    EXPECT_FALSE(empty->IsSupported());
    EXPECT_EQ(empty->GetParsedShader(), Shader::GetErrorShaderForm());

    // A subshader without passes is unusable, but the name was read before that and is kept.
    Shader* broken = NewShader("Shader \"Broken\" { SubShader { } }");
    EXPECT_EQ(NewConsoleText(), "Unsupported: Broken\n");
    EXPECT_STREQ(broken->GetName(), "Broken");
    EXPECT_EQ(broken->GetScriptClassName(), "Broken");
    EXPECT_FALSE(broken->SetScript("Shader \"Broken\" { SubShader { } }"));

    // Destroying one leaves the shared form to the other.
    DestroySingleObject(empty);
    // Takes the destroyed shader, the first one created, off the list so that TearDown does not
    // destroy it again.
    shaders.erase(shaders.begin());
    ASSERT_EQ(broken->GetParsedShader(), Shader::GetErrorShaderForm());
    ASSERT_EQ(broken->GetParsedShader()->GetSubShaders().size(), 1u);
    EXPECT_NE(broken->ApplyPass(0, 0, nullptr), nullptr);

    Shader* good = NewShader("Shader \"Good\" { SubShader { Pass { } } }");
    EXPECT_TRUE(good->IsSupported());
    EXPECT_TRUE(good->SetScript("Shader \"Good2\" { SubShader { Pass { } } }"));
    EXPECT_STREQ(good->GetName(), "Good2");
    EXPECT_EQ(good->ApplyPass(1, 0, nullptr), nullptr);
}

TEST_F(ShaderAssetTest, ShadowPassesAreFoundInAnySubShader)
{
    Shader* shader = NewShader("Shader \"Shadowed\" { SubShader { Pass { } } SubShader { Pass { } Pass { Tags { \"LightMode\" = "
                               "\"ShadowCaster\" } } Pass { Tags { \"LightMode\" = \"shadowcollector\" } } } }");
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    const Quorsel::SubShader& second = *shader->GetParsedShader()->GetSubShaders()[1];
    // Subshader 0 is active and has no shadow pass, yet the passes of subshader 1 are found. The
    // collector's tag is written in lower case, which matches because tag names ignore case.
    EXPECT_EQ(shader->GetShadowCasterPass(), second.GetPass(1));
    EXPECT_EQ(shader->GetShadowCollectorPass(), second.GetPass(2));
    EXPECT_TRUE(shader->HasShadowCasterPass(0));
    // The pass tags of subshader 1 do not count in this search, hence -1.
    EXPECT_EQ(shader->GetSubShaderWithTagValue(GetShaderTagID("LightMode"), GetShaderTagID("ShadowCaster")), -1);

    Shader* noShadows = NewShader("Shader \"NoShadows\" { SubShader { Tags { \"ForceNoShadowCasting\" = \"True\" } Pass { } } "
                                  "SubShader { Pass { Tags { \"LightMode\" = \"ShadowCaster\" } } } }");
    // ForceNoShadowCasting on subshader 0 stops the search that would have found the caster in
    // subshader 1. Asked for index 1, the tag does not apply.
    EXPECT_FALSE(noShadows->HasShadowCasterPass(0));
    EXPECT_TRUE(noShadows->HasShadowCasterPass(1));
    EXPECT_EQ(noShadows->GetSubShaderWithTagValue(GetShaderTagID("ForceNoShadowCasting"), GetShaderTagID("true")), 0);
}

TEST_F(ShaderAssetTest, TheGlobalLevelOfDetailReChoosesEveryShader)
{
    const std::string text = "Shader \"L\" { " + SubShaderWithLOD(300) + " " + SubShaderWithLOD(200) + " }";
    Shader* a = NewShader(text);
    Shader* b = NewShader(text);
    EXPECT_EQ(a->GetActiveSubShaderIndex(), 0);
    // Subshader 0 needs 300 and exceeds 250; subshader 1 with 200 is the first that fits.
    Shader::SetGlobalMaximumLOD(250);
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 250);
    EXPECT_EQ(a->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(b->GetActiveSubShaderIndex(), 1);

    // The current value touches no shader.
    SetGlobalMaximumShaderLOD(100);
    Shader::SetGlobalMaximumLOD(100);
    EXPECT_EQ(a->GetActiveSubShaderIndex(), 1);
    Shader::SetGlobalMaximumLOD(INT_MAX);
    EXPECT_EQ(a->GetActiveSubShaderIndex(), 0);

    a->SetMaximumLOD(200);
    EXPECT_EQ(a->GetMaximumLOD(), 200);
    EXPECT_EQ(a->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(b->GetActiveSubShaderIndex(), 0);
}

TEST_F(ShaderAssetTest, UnloadedShadersCompileAgainOnFirstUse)
{
    Shader* shader = NewShader("Shader \"Reloaded\" { SubShader { Pass { } } }");
    Shader* unsupported = NewShader("Shader \"Nope\" {");
    Shader::UnloadAllShaders();
    EXPECT_EQ(shader->GetParsedShader(), nullptr);
    EXPECT_TRUE(shader->NeedsParsing());
    // Unloading leaves an unsupported shader on the shared error form, which does not need
    // parsing.
    EXPECT_EQ(unsupported->GetParsedShader(), Shader::GetErrorShaderForm());
    EXPECT_FALSE(unsupported->NeedsParsing());

    // A first use can come in the middle of another shader's compilation, so EnsureParsed must put
    // back the name it found. "Outer" plays that other shader.
    Quorsel::SetCurrentShaderName("Outer");
    shader->EnsureParsed();
    EXPECT_EQ(Quorsel::GetCurrentShaderName(), "Outer");
    ASSERT_NE(shader->GetParsedShader(), nullptr);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_STREQ(shader->GetName(), "Reloaded");

    Shader::ReloadAllShaders();
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_FALSE(shader->NeedsParsing());
}

TEST_F(ShaderAssetTest, TheNameMapFindsShadersByNameAndByTheirRenames)
{
    Shader* specular = NewShader("Shader \"Specular\" { SubShader { Pass { } } }");
    Shader* hidden = NewShader("Shader \"Diffuse\" { SubShader { Pass { } } }");
    Shader* plain = NewShader("Shader \"Diffuse\" { SubShader { Pass { } } }");
    Shader* older = NewShader("Shader \"Twice\" { SubShader { Pass { } } }");
    Shader* newer = NewShader("Shader \"Twice\" { SubShader { Pass { } } }");
    hidden->SetHideFlags(kHiddenBuiltinFlags);
    // Instance IDs count down: the older shader has the larger one.
    ASSERT_GT(older->GetInstanceID(), newer->GetInstanceID());
    // Seven entries give six: plain appears twice, and its first name, "Diffuse", stays. 123456 is
    // no shader made here; its entry is kept in the map, and the search for "Specular" has to pass
    // over it.
    MapNames({{specular->GetInstanceID(), "Specular"}, {hidden->GetInstanceID(), "Diffuse"}, {plain->GetInstanceID(), "Diffuse"},
              {older->GetInstanceID(), "Twice"}, {newer->GetInstanceID(), "Twice"}, {123456, "Specular"},
              {plain->GetInstanceID(), "Ignored"}});

    EXPECT_EQ(mapper->GetShaders().m_ObjectToName.size(), 6u);
    EXPECT_EQ(mapper->GetShaders().m_ObjectToName.at(PPtr<Shader>(plain)), "Diffuse");
    EXPECT_EQ(mapper->FindShader("Specular"), specular);
    // The leading space counts: " Glossy" is a rename that leads to "Specular", while "Glossy" is
    // unknown.
    EXPECT_EQ(mapper->FindShader(" Glossy"), specular);
    EXPECT_EQ(mapper->FindShader("Glossy"), nullptr);
    EXPECT_EQ(mapper->FindShader("Diffuse"), plain);
    EXPECT_EQ(mapper->FindShader(" Diffuse"), plain);
    EXPECT_EQ(mapper->FindShader("Twice"), older);
    EXPECT_EQ(mapper->FindShader("Ignored"), nullptr);
    plain->SetHideFlags(kHiddenBuiltinFlags);
    // With both flagged the smaller instance ID wins, the reverse of "Twice", where the larger one
    // did.
    EXPECT_EQ(mapper->FindShader("Diffuse"), hidden->GetInstanceID() < plain->GetInstanceID() ? hidden : plain);

    // The memory copy writes the map back as it was read, in instance-ID order.
    const std::vector<UInt8> written = WriteObjectBytes(*mapper);
    ScriptMapper* copy = static_cast<ScriptMapper*>(Object::CreateByClassID(ClassID(ScriptMapper)));
    ReadObjectBytes(*copy, written);
    EXPECT_EQ(copy->GetShaders().m_ObjectToName, mapper->GetShaders().m_ObjectToName);
    EXPECT_EQ(copy->FindShader("Twice"), older);
    DestroySingleObject(copy);
}

TEST_F(ShaderAssetTest, CompilationLooksUpShadersThroughTheDependencyList)
{
    Shader* diffuse = NewShader("Shader \"Diffuse\" { SubShader { Pass { } } }");
    MapNames({{diffuse->GetInstanceID(), "Diffuse"}});

    std::vector<PPtr<Shader>> dependencies;
    EXPECT_EQ(ScriptMapper::FindShaderWithDependencies("Diffuse", dependencies, false), diffuse);
    // A second lookup must not list the shader again: the list holds one entry per dependency.
    EXPECT_EQ(ScriptMapper::FindShaderWithDependencies("Diffuse", dependencies, false), diffuse);
    ASSERT_EQ(dependencies.size(), 1u);
    EXPECT_EQ(dependencies[0], PPtr<Shader>(diffuse));

    // Baked: only the listed shaders, under their compiled names or their renames.
    std::vector<PPtr<Shader>> baked;
    EXPECT_EQ(ScriptMapper::FindShaderWithDependencies("Diffuse", baked, true), nullptr);
    baked.push_back(PPtr<Shader>(diffuse));
    // A baked search reads the list and adds nothing to it. With the empty list above it found
    // nothing, although the mapper knows the name.
    EXPECT_EQ(ScriptMapper::FindShaderWithDependencies(" Diffuse", baked, true), diffuse);
    EXPECT_EQ(baked.size(), 1u);

    // The unknown pass makes UsePass drop the only subshader, so the one counted below comes from
    // the fallback. Three references to "Diffuse" still make one dependency.
    Shader* user = NewShader("Shader \"User\" { SubShader { UsePass \"Diffuse/MISSING\" } Fallback \"Diffuse\" "
                             "Dependency \"Base\" = \"Diffuse\" }");
    ASSERT_TRUE(user->IsSupported());
    EXPECT_EQ(user->GetParsedShader()->GetSubShaders().size(), 1u);
    EXPECT_EQ(user->GetDependency("Base"), diffuse);
    EXPECT_EQ(user->GetDependency("None"), nullptr);
    ASSERT_EQ(user->GetDependencies().size(), 1u);

    // A baked shader finds nothing outside its list, however the map is filled.
    Shader* bakedUser = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
    shaders.push_back(bakedUser);
    // Must come before SetScript, which compiles at once. NewShader would compile too early, so
    // the object is made by hand.
    bakedUser->SetBaked(true);
    NewConsoleText();
    bakedUser->SetScript("Shader \"BakedUser\" { SubShader { Pass { } } Fallback \"Diffuse\" }");
    EXPECT_EQ(bakedUser->GetParsedShader()->GetSubShaders().size(), 1u);
    EXPECT_EQ(NewConsoleText(), "Shader 'BakedUser': fallback shader 'Diffuse' not found\n");
}

TEST_F(ShaderAssetTest, AFallbackCycleEndsAtTheShaderBeingCompiled)
{
    Shader* a = ReadShader("Shader \"A\" { SubShader { Pass { Name \"a\" } } Fallback \"B\" }");
    Shader* b = ReadShader("Shader \"B\" { SubShader { UsePass \"A/A\" } SubShader { Pass { Name \"b\" } } Fallback \"A\" }");
    // Both names must be mapped before CompleteLoad starts compiling, or neither shader could find
    // the other.
    MapNames({{a->GetInstanceID(), "A"}, {b->GetInstanceID(), "B"}});
    EXPECT_EQ(a->GetParsedShader(), nullptr);
    NewConsoleText();

    a->CompleteLoad(0);
    // B compiled on the way, without A (whose compilation was in progress): its UsePass dropped the
    // first subshader and its fallback was not found.
    EXPECT_EQ(NewConsoleText(), "Shader 'B': fallback shader 'A' not found\n");
    ASSERT_TRUE(b->IsSupported());
    EXPECT_FALSE(b->NeedsParsing());
    ASSERT_EQ(b->GetParsedShader()->GetSubShaders().size(), 1u);
    ASSERT_TRUE(a->IsSupported());
    ASSERT_EQ(a->GetParsedShader()->GetSubShaders().size(), 2u);
    // Fallback passes are shared, not copied: both shaders point to the same object.
    EXPECT_EQ(a->GetParsedShader()->GetSubShaders()[1]->GetPass(0), b->GetParsedShader()->GetSubShaders()[0]->GetPass(0));
    EXPECT_STREQ(a->GetName(), "A");
    // After the nested compilation of B the current name is A's again.
    EXPECT_EQ(Quorsel::GetCurrentShaderName(), "A");
}
} // namespace
