/*
 * Exercises the shader model from single passes up to whole shaders. Passes get their light mode
 * from tags or lighting state, sub-shaders derive render path flags and shadow passes from their
 * passes, and IntShader picks a sub-shader for each render path by order and level of detail.
 * Later tests cover support checks, pruning, and fallbacks that share reference-counted passes.
 * The helpers build small shaders in memory, and the recording device fixture supplies the
 * graphics device and the started shader runtime.
 */
#include "External/quorsel/Library/ParseDriver.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Tests/Common/TurkishCharacterTypes.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Quorsel::IntShader;
using Quorsel::Pass;
using Quorsel::SubShader;

// Names and values are both stored as tag ids, so a test can compare a tag with GetShaderTagID of
// the expected text.
void SetTag(Quorsel::TagMap& tags, const char* name, const char* value)
{
    tags[GetShaderTagID(name)] = GetShaderTagID(value);
}

// ParseLightMode reads the tag and the lighting state, so both are set before it runs. A null
// lightMode leaves the tag out. The caller releases the pass or hands it to a SubShader.
Pass* NewPass(const char* lightMode, bool lighting = false)
{
    Pass* pass = new Pass(Pass::kPassNormal);
    pass->GetState().lighting = lighting;
    if (lightMode != nullptr)
        SetTag(pass->GetTags(), "LightMode", lightMode);
    pass->ParseLightMode();
    return pass;
}

// Passes keep the order of the list, so GetPass(2) is the third entry. A null entry makes a pass
// without a LightMode tag.
SubShader* NewSubShader(std::initializer_list<const char*> lightModes, int lod = 0)
{
    SubShader* subShader = new SubShader();
    for (const char* lightMode : lightModes)
        subShader->AddPass(NewPass(lightMode));
    subShader->SetLOD(lod);
    return subShader;
}

class ShaderModelTest : public RecordingDeviceTest
{
protected:
    void TearDown() override
    {
        // The limit is global. The value 250 set by the level of detail test would otherwise hide
        // sub-shaders with a higher LOD from later tests.
        SetGlobalMaximumShaderLOD(INT_MAX);
        RecordingDeviceTest::TearDown();
    }
};

TEST_F(ShaderModelTest, LightModesAreParsedFromTagsOrLighting)
{
    // Without a tag, lighting decides between Always and Vertex. A tag wins over lighting, as the
    // ShadowCollector row shows with lighting on, and its case does not matter.
    const struct
    {
        const char* tag;
        bool lighting;
        int lightMode;
    } cases[] = {
        {nullptr, false, Quorsel::kLightModeAlways}, {nullptr, true, Quorsel::kLightModeVertex},
        {"forwardbase", false, Quorsel::kLightModeForwardBase}, {"ShadowCollector", true, Quorsel::kLightModeShadowCollector},
        {"VertexLMRGBM", false, Quorsel::kLightModeVertexLMRGBM},
    };
    for (const auto& c : cases)
    {
        Pass* pass = NewPass(c.tag, c.lighting);
        EXPECT_EQ(pass->GetLightMode(), c.lightMode) << (c.tag ? c.tag : "(none)");
        pass->Release();
    }

    LogRecorder log;
    // An unknown value is not fatal: the pass falls back to Always and one message is logged.
    Pass* invalid = NewPass("Forward");
    EXPECT_EQ(invalid->GetLightMode(), Quorsel::kLightModeAlways);
    EXPECT_EQ(log.Count("Invalid lightMode: Forward"), 1);
    invalid->Release();

    // ParseLightMode also evaluates RequireOptions, so that requirement is known only after the
    // call. With no LightMode tag the result is still Always.
    Pass* vegetation = new Pass(Pass::kPassNormal);
    SetTag(vegetation->GetTags(), "RequireOptions", "SoftVegetation");
    EXPECT_EQ(vegetation->ParseLightMode(), Quorsel::kLightModeAlways);
    EXPECT_TRUE(vegetation->RequiresSoftVegetation());
    vegetation->Release();
}

// A Turkish system's character types do not change how tags read: "LightMode" is the engine's
// "LIGHTMODE" and "SoftVegetation" its "SOFTVEGETATION" (the C library would keep their i and I).
TEST_F(ShaderModelTest, TagsReadTheSameUnderTurkishCharacterTypes)
{
    TurkishCharacterTypes turkish;
    if (!turkish.Active())
        GTEST_SKIP() << "no tr_TR.UTF-8 locale and none can be compiled";
    // The tags are created and parsed while turkish is in scope, so the id lookup and the parse
    // both run under those character types.
    Pass* caster = NewPass("ShadowCaster");
    EXPECT_EQ(caster->GetLightMode(), Quorsel::kLightModeShadowCaster);
    caster->Release();

    Pass* vegetation = new Pass(Pass::kPassNormal);
    SetTag(vegetation->GetTags(), "RequireOptions", "SoftVegetation");
    vegetation->ParseLightMode();
    EXPECT_TRUE(vegetation->RequiresSoftVegetation());
    vegetation->Release();
}

TEST_F(ShaderModelTest, RenderPathFlagsAndShadowPasses)
{
    // The null entry has neither tag nor lighting and so parses as Always too. Such passes make
    // the sub-shader usable for both the vertex-lit and the forward path.
    SubShader* always = NewSubShader({"Always", nullptr});
    always->UpdateFlags();
    EXPECT_EQ(always->GetRenderPathFlags(), Quorsel::kRenderPathVertexLit | Quorsel::kRenderPathForward);
    delete always;

    SubShader* forward = NewSubShader({"ForwardBase", "ForwardAdd", "ShadowCaster", "Vertex"});
    // The tag stops casting as reported by CastsShadows, but the ShadowCaster pass itself is still
    // found at index 2.
    SetTag(forward->GetTags(), "ForceNoShadowCasting", "True");
    forward->UpdateFlags();
    EXPECT_EQ(forward->GetRenderPathFlags(), Quorsel::kRenderPathForward | Quorsel::kRenderPathVertexLit);
    EXPECT_TRUE(forward->HasForwardAddPass());
    EXPECT_FALSE(forward->ForwardAddUsesShadows());
    EXPECT_EQ(forward->GetShadowCasterPass(), forward->GetPass(2));
    EXPECT_EQ(forward->GetShadowCollectorPass(), nullptr);
    EXPECT_FALSE(forward->CastsShadows());
    EXPECT_EQ(forward->FindPassByLightMode(Quorsel::kLightModeVertex), forward->GetPass(3));
    delete forward;
}

TEST_F(ShaderModelTest, ChooseSubShadersPrunesPathsServedEarlier)
{
    // Path 0 is served by Vertex passes and path 2 by ForwardBase passes. Once the first
    // sub-shader serves path 0, the later one is not used for path 2, which stays at -1. In the
    // reverse order path 2 goes to sub-shader 0 and path 0 can still go to sub-shader 1.
    IntShader vertexFirst;
    vertexFirst.GetSubShaders().push_back(NewSubShader({"Vertex"}));
    vertexFirst.GetSubShaders().push_back(NewSubShader({"ForwardBase"}));
    vertexFirst.ChooseSubShaders();
    EXPECT_EQ(vertexFirst.GetActiveSubShaderIndex(), 0);
    EXPECT_EQ(vertexFirst.GetSubShaderForRenderPath(0), 0);
    EXPECT_EQ(vertexFirst.GetSubShaderForRenderPath(2), -1);

    IntShader forwardFirst;
    forwardFirst.GetSubShaders().push_back(NewSubShader({"ForwardBase"}));
    forwardFirst.GetSubShaders().push_back(NewSubShader({"Vertex"}));
    forwardFirst.ChooseSubShaders();
    EXPECT_EQ(forwardFirst.GetSubShaderForRenderPath(0), 1);
    EXPECT_EQ(forwardFirst.GetSubShaderForRenderPath(2), 0);
    EXPECT_EQ(forwardFirst.GetSubShaderForRenderPath(3), -1);
}

TEST_F(ShaderModelTest, LevelOfDetailLimitsTheSubShaders)
{
    IntShader shader;
    shader.GetSubShaders().push_back(NewSubShader({"ForwardBase"}, 300));
    shader.GetSubShaders().push_back(NewSubShader({"ForwardBase"}, 200));
    shader.ChooseSubShaders();
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0);
    // SetMaximumLOD chooses again by itself. LOD 300 exceeds 250 and is passed over, so the
    // sub-shader with LOD 200 becomes active.
    shader.SetMaximumLOD(250);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(shader.GetSubShaderForRenderPath(2), 1);

    // With both LODs above the limit the active index falls back to 0, yet no render path is
    // served. An active index of 0 therefore does not prove that the shader can draw.
    shader.SetMaximumLOD(100);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0);
    for (int path = 0; path < 4; ++path)
        EXPECT_EQ(shader.GetSubShaderForRenderPath(path), -1);

    // A limit of -1 removes the shader's own limit of 100, which leaves the global 250 to decide.
    // The choice is then made again explicitly after the global value changes.
    shader.SetMaximumLOD(-1);
    SetGlobalMaximumShaderLOD(250);
    shader.ChooseSubShaders();
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 1);
}

TEST_F(ShaderModelTest, QueueNamesWithOffsets)
{
    // A queue is a named base plus a signed offset: Transparent is 3000, so "+1" gives 3001, and
    // Geometry is 2000, so "-20" gives 1980. Digits are read up to the first other character,
    // hence 4000 + 12 = 4012 for "Overlay+12abc". A sign without digits or an unknown name logs an
    // error and gives 2000.
    const struct
    {
        const char* tag;
        int queue;
        bool error;
    } cases[] = {
        {"Transparent+1", 3001, false}, {"Geometry-20", 1980, false}, {"geometry", 2000, false}, {"AlphaTest", 2450, false},
        {"Background", 1000, false},   {"Overlay+", 2000, true},     {"Opaque", 2000, true},    {"Overlay+12abc", 4012, false},
    };
    for (const auto& c : cases)
    {
        IntShader shader;
        shader.GetSubShaders().push_back(NewSubShader({"Always"}));
        SetTag(shader.GetSubShaders()[0]->GetTags(), "Queue", c.tag);
        LogRecorder log;
        shader.ChooseSubShaders();
        EXPECT_EQ(shader.GetQueue(), c.queue) << c.tag;
        EXPECT_EQ(log.Count(std::string("Undefined Queue: '") + c.tag + "'"), c.error ? 1 : 0) << c.tag;
    }
}

TEST_F(ShaderModelTest, TagsAndIgnoreProjector)
{
    IntShader shader;
    shader.GetSubShaders().push_back(NewSubShader({"Always"}, 500));
    shader.GetSubShaders().push_back(NewSubShader({"Always"}));
    SetTag(shader.GetSubShaders()[0]->GetTags(), "RenderType", "Opaque");
    SetTag(shader.GetSubShaders()[1]->GetTags(), "IgnoreProjector", "TRUE");
    // LOD 500 is above 100, so the second sub-shader is active and its IgnoreProjector tag counts.
    // RenderType sits on the first one: asking with true looks at the active sub-shader and yields
    // -1, while false also finds the tag elsewhere.
    shader.SetMaximumLOD(100);
    EXPECT_TRUE(shader.GetIgnoreProjector());
    EXPECT_EQ(shader.GetTag(GetShaderTagID("RenderType"), true), -1);
    EXPECT_EQ(shader.GetTag(GetShaderTagID("RENDERTYPE"), false), GetShaderTagID("opaque"));

    shader.GetDependencies().emplace_back("BaseMap", "Diffuse");
    // Unlike tag names, dependency names must match in case.
    EXPECT_EQ(shader.GetDependency("BaseMap"), "Diffuse");
    EXPECT_EQ(shader.GetDependency("basemap"), "");
}

TEST_F(ShaderModelTest, SupportCheckKeepsShadowPassesAndDropsLightmapRGBMPasses)
{
    Quorsel::PropertySheet sheet;
    // Passes that need more texture stages than the device's vertex inputs allow are unsupported.
    auto unsupportable = [](const char* lightMode) {
        Pass* pass = NewPass(lightMode);
        pass->GetTextureStages().resize(static_cast<size_t>(gGraphicsCaps.maxVertexAttribs));
        return pass;
    };

    SubShader* withShadow = new SubShader();
    withShadow->AddPass(NewPass("ForwardBase"));
    withShadow->AddPass(unsupportable("ShadowCaster"));
    // An unsupported shadow caster does not fail the sub-shader. It stays among the 2 listed
    // passes but is left out of the 1 usable pass.
    EXPECT_TRUE(withShadow->IsSupported(&sheet));
    EXPECT_EQ(withShadow->GetListedPassCount(), 2);
    EXPECT_EQ(withShadow->GetPassCount(), 1);
    // The copy starts again from the listed passes, so it has 2, and it shares them by reference
    // count instead of cloning them.
    SubShader copy(*withShadow);
    EXPECT_EQ(copy.GetPassCount(), 2);
    EXPECT_EQ(copy.GetPass(0)->GetRefCount(), 2);

    SubShader* lightmapped = new SubShader();
    lightmapped->AddPass(unsupportable("vertexlmrgbm"));
    lightmapped->AddPass(NewPass("Vertex"));
    // An unsupported lightmap RGBM pass is treated differently from a shadow caster: it leaves the
    // list itself, so both counts are 1.
    EXPECT_TRUE(lightmapped->IsSupported(&sheet));
    EXPECT_EQ(lightmapped->GetListedPassCount(), 1);
    EXPECT_EQ(lightmapped->GetPassCount(), 1);

    IntShader shader;
    shader.GetSubShaders().push_back(withShadow);
    shader.GetSubShaders().push_back(lightmapped);
    shader.GetSubShaders().push_back(new SubShader());
    shader.GetSubShaders()[2]->AddPass(unsupportable("ForwardBase"));
    shader.GetSubShaders().push_back(new SubShader(*withShadow));
    Quorsel::ShaderDependencyList dependencies;
    // Of the four sub-shaders, the one whose sole ForwardBase pass is unsupported is removed,
    // which leaves 3. The call also fills in the vertex channels that the remaining sub-shaders
    // need.
    shader.ResolveDependenciesAndPrune(dependencies, false);
    EXPECT_EQ(shader.GetSubShaders().size(), 3u);
    EXPECT_NE(shader.GetSubShaders()[0]->GetChannels() & (1u << kShaderChannelVertex), 0u);
}

// The finder is a plain function pointer and cannot carry state, so the test passes its fallback
// shader through this global.
IntShader* gFallback = nullptr;
IntShader* FindFallback(const std::string& name, Quorsel::ShaderDependencyList&, bool)
{
    return name == "Diffuse" ? gFallback : nullptr;
}

TEST_F(ShaderModelTest, FallbacksShareTheirPasses)
{
    IntShader fallback;
    fallback.GetSubShaders().push_back(NewSubShader({"Vertex", "Always"}));
    gFallback = &fallback;
    Quorsel::SetShaderFinder(&FindFallback);

    IntShader shader;
    shader.SetName("Custom");
    shader.SetFallbackName("Diffuse");
    Quorsel::ShaderDependencyList dependencies;
    shader.AddFallbackSubShaders(dependencies, false);
    ASSERT_EQ(shader.GetSubShaders().size(), 1u);
    // The sub-shader taken from the fallback holds the same Pass objects, each pass now counted by
    // both owners. Changing a pass through one shader would therefore change the other.
    EXPECT_EQ(shader.GetSubShaders()[0]->GetPass(0), fallback.GetSubShaders()[0]->GetPass(0));
    EXPECT_EQ(fallback.GetSubShaders()[0]->GetPass(0)->GetRefCount(), 2);

    // The messages name the shader being parsed.
    Quorsel::SetCurrentShaderName("Lonely");
    IntShader lonely;
    // FindFallback returns null for both names. AddFallbackSubShaders reports the missing fallback
    // and ResolveDependenciesAndPrune the missing dependency.
    lonely.SetFallbackName("Missing");
    lonely.GetDependencies().emplace_back("Base", "AlsoMissing");
    lonely.AddFallbackSubShaders(dependencies, false);
    lonely.ResolveDependenciesAndPrune(dependencies, false);
    const std::string text = console->Text();
    EXPECT_NE(text.find("Shader 'Lonely': fallback shader 'Missing' not found\n"), std::string::npos);
    EXPECT_NE(text.find("Shader 'Lonely': dependency 'Base' shader 'AlsoMissing' not found\n"), std::string::npos);
    // gFallback points at a local of this test, so the finder and the pointer are reset before
    // that shader goes out of scope.
    Quorsel::SetShaderFinder(nullptr);
    gFallback = nullptr;
}
} // namespace
