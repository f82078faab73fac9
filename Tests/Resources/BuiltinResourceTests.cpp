// The built-in resources file the data builder adds to every Data folder, read back through the
// resource table on the headless OpenGL ES 2.0 device: every entry of the shader, material, texture
// and mesh kinds, its class, and for shaders that the device takes them; the same shaders on a
// device without GLSL; the name map; a damaged file. Then the shader sources' templates and parse.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Resources/BuiltinDataTest.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tools/databuilder/BuiltinResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace
{
// Script entries: the GUI skin is written only with the script layout (Tests/IMGUI).
bool IsGUIContent(const BuiltinResourceName& entry)
{
    // Goes by the class name written in the table, so an entry can be sorted out without loading
    // it.
    return std::strcmp(entry.className, "MonoScript") == 0 || std::strcmp(entry.className, "MonoBehaviour") == 0;
}

class BuiltinResourceTest : public BuiltinDataTest
{
protected:
    void SetUp() override
    {
        BuiltinDataTest::SetUp();
        // A test may change the global capabilities, for example to switch GLSL off, so the whole
        // struct is copied here and put back in TearDown.
        savedCaps = gGraphicsCaps;
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // The device lets go of its current shaders before closing the folder takes away the
            // objects they came from.
            Device().SetShaders(nullptr, nullptr);
            data.Close();
            // Restored after the folder is closed, so the shaders go away under the same
            // capabilities they were loaded with. The base class closes the folder once more, so
            // Close has to accept a second call.
            gGraphicsCaps = savedCaps;
        }
        BuiltinDataTest::TearDown();
    }
    Object* Find(const BuiltinResourceName& entry)
    {
        // The name alone does not identify an entry: "Arial.ttf" stands for a font, a texture and
        // a material, and the class decides which one is returned.
        return ResourceManager::GetBuiltinResource(table, Object::StringToClassID(entry.className), entry.name);
    }

    // Every entry of the kinds the builder fills, in table order.
    static std::vector<BuiltinResourceName> FilledEntries()
    {
        // The count is filled in by the call, which returns a bare pointer to the table.
        size_t count = 0;
        const BuiltinResourceName* names = GetBuiltinResourceNames(count);
        std::vector<BuiltinResourceName> entries;
        for (size_t i = 0; i < count; ++i)
        {
            if (!IsGUIContent(names[i]))
                entries.push_back(names[i]);
        }
        return entries;
    }

    GraphicsCaps savedCaps;
};

// The main file holds no objects of its own, so what the tests find comes from what the builder
// adds.
const char kPlainDescription[] = R"({"files": [{"path": "mainData", "objects": []}]})";

TEST_F(BuiltinResourceTest, EveryShaderMaterialTextureAndMeshOfTheTableLoadsByNameWithItsClass)
{
    Open(kPlainDescription);
    const std::vector<BuiltinResourceName> entries = FilledEntries();
    // 65 shaders, 6 textures, the skin's 26 backgrounds, 3 materials, 9 meshes and the font.
    ASSERT_EQ(entries.size(), 110u);
    // Collects the names the shaders give themselves, which differ from their resource names:
    // "Normal-Diffuse.shader" is called "Diffuse". A failed insert means that two entries share a
    // name, and a lookup by name could then reach only one of them.
    std::set<std::string> shaderNames;
    for (const BuiltinResourceName& entry : entries)
    {
        SCOPED_TRACE(entry.name);
        Object* object = Find(entry);
        // Stops the test at the first missing entry, since the next lines use the object.
        ASSERT_NE(object, nullptr);
        // Tests for derivation and not for equality, so an entry may load as a subclass of the
        // class its table row gives.
        EXPECT_TRUE(Object::IsDerivedFrom(object->GetClassID(), Object::StringToClassID(entry.className)));
        if (Shader* shader = dynamic_cast<Shader*>(object))
        {
            EXPECT_TRUE(shader->IsSupported());
            EXPECT_TRUE(shaderNames.insert(shader->GetName()).second) << shader->GetName();
        }
    }
    // No GLSL program failed to compile or link, no shader fell back to the error shader.
    std::string console = this->console->Text();
    // Drops the text before the first mention of the graphics device. When the phrase is absent,
    // find gives npos, and substr would throw on that; the min turns it into the size, which gives
    // an empty string.
    console = console.substr(std::min(console.find("graphics device"), console.size()));
    EXPECT_EQ(console.find("GLSL"), std::string::npos) << console.substr(0, 4000);
    // Leaving off the first letter catches both "Error" and "error". The failure message is cut to
    // 4000 characters.
    EXPECT_EQ(console.find("rror"), std::string::npos) << console.substr(0, 4000);

    // Shaders scripts and materials name.
    for (const char* name : {"Diffuse", "VertexLit", "Bumped Specular", "Transparent/Diffuse", "Self-Illumin/Bumped Diffuse",
                             "Transparent/Cutout/Diffuse", "Reflective/Specular", "Particles/Additive", "Particles/Alpha Blended",
                             "Hidden/Internal-Halo", "Hidden/BlitCopy", "Hidden/Camera-DepthTexture", "GUI/Text Shader"})
        EXPECT_EQ(shaderNames.count(name), 1u) << name;

    Material* diffuse = Builtin<Material>("Default-Diffuse.mat");
    ASSERT_NE(diffuse, nullptr);
    EXPECT_STREQ(diffuse->GetShader()->GetName(), "Diffuse");
    Material* particle = Builtin<Material>("Default-Particle.mat");
    ASSERT_NE(particle, nullptr);
    EXPECT_STREQ(particle->GetShader()->GetName(), "Particles/Alpha Blended");
    Texture2D* dot = Builtin<Texture2D>("Default-Particle.psd");
    ASSERT_NE(dot, nullptr);
    // Compares pointers: the material has to refer to the very texture object the table returns,
    // not to a second copy of it.
    EXPECT_EQ(particle->GetTexture(FastPropertyName("_MainTex")), dot);
}

TEST_F(BuiltinResourceTest, LitShadersServeTheForwardPathWithGLSLAndTheVertexLitPathWithout)
{
    Open(kPlainDescription);
    const std::vector<BuiltinResourceName> entries = FilledEntries();
    std::vector<std::string> lit;
    for (const BuiltinResourceName& entry : entries)
    {
        Shader* shader = dynamic_cast<Shader*>(Find(entry));
        // The cast gives null for entries that aren't shaders, and those are passed over together
        // with shaders that have no forward base pass. The null test has to come first.
        if (shader == nullptr || shader->FindFirstPassWithLightMode(Quorsel::kLightModeForwardBase) == nullptr)
            continue;
        // Keeps the resource name as a string and not the shader pointer, because the second half
        // closes the folder and loads each one again.
        lit.push_back(entry.name);
        // The chain ends in "VertexLit": every step is a built-in shader the shader keeps.
        Shader* step = shader;
        // At most eight steps are followed, so a chain that loops back on itself still ends and
        // then fails the name check below. A shader that falls straight back to "VertexLit" takes
        // one step.
        for (int depth = 0; depth < 8 && std::strcmp(step->GetName(), "VertexLit") != 0; ++depth)
        {
            const std::string fallback = step->GetParsedShader()->GetFallbackName();
            Shader* next = nullptr;
            // The parsed shader knows its fallback only by name, so the object is looked for among
            // the dependencies the shader holds. Finding it there shows that the reference itself
            // was stored, not just the text.
            for (PPtr<Shader>& dependency : step->GetDependencies())
            {
                if (dependency.Deref() != nullptr && fallback == dependency->GetName())
                    next = dependency.Deref();
            }
            ASSERT_NE(next, nullptr) << entry.name << " falls back to \"" << fallback << "\"";
            step = next;
        }
        EXPECT_STREQ(step->GetName(), "VertexLit") << entry.name;
    }
    // The Normal, Illumin, Reflect, Alpha and AlphaTest families less their vertex-lit members, and
    // Decal through its fallback.
    EXPECT_EQ(lit.size(), 32u) << ::testing::PrintToString(lit);

    // A device without GLSL (as the fixed-function device is) draws each with its fixed-function
    // subshader on the vertex-lit path.
    data.Close();
    // The old table was filled over the folder just closed, so a fresh one takes its place. GLSL
    // is switched off before the folder is opened again, so that the shaders load under the
    // reduced capabilities.
    table = BuiltinResourceManager();
    gGraphicsCaps.hasGLSL = false;
    data.Open();
    table.InitializeResources();
    for (const std::string& name : lit)
    {
        SCOPED_TRACE(name);
        Shader* shader = Builtin<Shader>(name.c_str());
        ASSERT_NE(shader, nullptr);
        EXPECT_TRUE(shader->IsSupported());
        // An index of -1 means that no subshader serves the path: path 2, the forward one, must be
        // gone, while path 0, the vertex-lit one, must still have a subshader.
        EXPECT_EQ(shader->GetParsedShader()->GetSubShaderForRenderPath(2), -1);
        EXPECT_GE(shader->GetParsedShader()->GetSubShaderForRenderPath(0), 0);
    }
}

TEST_F(BuiltinResourceTest, PrimitiveMeshesHaveTheirShapesNormalsUVsAndTangents)
{
    Open(kPlainDescription);
    struct Case
    {
        const char* name;
        int vertices; // -1: not checked
        // Half sizes along each axis: (0.5, 1, 0.5) is a shape 1 wide and 2 high, and (5, 0, 5) is
        // a flat 10 by 10 plane.
        Vector3f extents;
    } cases[] = {
        {"Cube.fbx", 24, Vector3f(0.5f, 0.5f, 0.5f)},        {"New-Sphere.fbx", -1, Vector3f(0.5f, 0.5f, 0.5f)},
        {"New-Capsule.fbx", -1, Vector3f(0.5f, 1.0f, 0.5f)}, {"New-Cylinder.fbx", -1, Vector3f(0.5f, 1.0f, 0.5f)},
        {"New-Plane.fbx", 121, Vector3f(5.0f, 0.0f, 5.0f)},  {"Sphere.fbx", -1, Vector3f(0.5f, 0.5f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = Builtin<Mesh>(c.name);
        ASSERT_NE(mesh, nullptr);
        if (c.vertices >= 0)
        {
            EXPECT_EQ(int(mesh->GetVertexCount()), c.vertices);
        }
        const AABB& bounds = mesh->GetBounds();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.GetCenter()[axis], 0.0f, 1e-5f);
            EXPECT_NEAR(bounds.GetExtent()[axis], c.extents[axis], 1e-5f);
        }
        const size_t count = mesh->GetVertexCount();
        // The getters below write through a bare pointer, so each buffer needs room for one entry
        // per vertex before the call.
        std::vector<Vector4f> tangents(count);
        std::vector<Vector3f> normals(count);
        std::vector<Vector2f> uv(count);
        ASSERT_TRUE(mesh->GetTangents(tangents.data()));
        ASSERT_TRUE(mesh->GetNormals(normals.data()));
        // For the texture coordinates it is enough that the channel exists; their values are not
        // looked at.
        ASSERT_TRUE(mesh->GetUv(0, uv.data()));
        // Tangents are unit, at right angles to the normals, with a handedness of +-1.
        for (size_t i = 0; i < count; ++i)
        {
            // A tangent of (1, 0, 0, -1) with a normal of (0, 1, 0) passes: its length is 1, the
            // dot product is 0 and w is 1 without its sign. Length and angle allow for rounding,
            // but w must be exact, as it only carries a sign.
            const Vector4f t = tangents[i];
            const Vector3f n = normals[i];
            ASSERT_NEAR(std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z), 1.0f, 1e-4f) << i;
            ASSERT_NEAR(t.x * n.x + t.y * n.y + t.z * n.z, 0.0f, 1e-4f) << i;
            ASSERT_EQ(std::fabs(t.w), 1.0f) << i;
        }
    }
}

// A game shader whose own program the device refuses, falling back to a built-in shader by name.
const char kGameShaderDescription[] = R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "Shader", "local": 20, "fields": {"m_Name": "Broken", "m_Script":
      "Shader \"Game/Broken\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\nnot glsl\" } } } } Fallback \"Bumped Diffuse\" }"}}]}
]})";

TEST_F(BuiltinResourceTest, TheNameMapFindsBuiltinShadersForScriptsAndGameShadersFallbacks)
{
    Open(kGameShaderDescription);
    ScriptMapper* mapper = data.LoadAs<ScriptMapper>("mainData", 5);
    ASSERT_NE(mapper, nullptr);
    // The mapper goes into its slot before the game shader is loaded, because that shader knows
    // its fallback by name alone and needs a name map to find it.
    SetManagerSlot(ManagerContext::kScriptMapper, mapper);
    Shader* diffuse = mapper->FindShader("Diffuse");
    ASSERT_NE(diffuse, nullptr);
    // Equal pointers show that the name map and the resource table lead to one shared shader, not
    // to two loaded copies.
    EXPECT_EQ(diffuse, Builtin<Shader>("Normal-Diffuse.shader"));
    // An old name reaches the current one.
    EXPECT_EQ(mapper->FindShader(" Glossy"), Builtin<Shader>("Normal-Glossy.shader"));

    Shader* broken = data.LoadAs<Shader>("mainData", 20);
    ASSERT_NE(broken, nullptr);
    // The shader's own subshader is refused, so being supported, serving path 2 and having a
    // forward base pass must all come from "Bumped Diffuse".
    EXPECT_TRUE(broken->IsSupported());
    EXPECT_GE(broken->GetParsedShader()->GetSubShaderForRenderPath(2), 0);
    EXPECT_NE(broken->FindFirstPassWithLightMode(Quorsel::kLightModeForwardBase), nullptr);
    // Cleared before TearDown closes the folder the mapper was loaded from, so the slot isn't left
    // pointing at it.
    SetManagerSlot(ManagerContext::kScriptMapper, nullptr);
}

TEST(BuiltinShaderSources, TemplatesExpandKeysSectionsAndIncludes)
{
    const std::string folder = MakeTemporaryFolder();
    const auto write = [&](const std::string& name, const std::string& text) {
        return WriteBytesToFile(text.data(), text.size(), AppendPathName(folder, name));
    };
    // Prints NAME, then " a" or " no-a" depending on whether A is set, then the value of B if
    // there is one. With NAME as x and B as "two words" the result is "[x no-a two words]".
    ASSERT_TRUE(write("Part", "[{{NAME}}{{#A}} a{{/A}}{{^A}} no-a{{/A}}{{#B}} {{B}}{{/B}}]"));
    // Loop turns A on for the part it includes, and Loop2 reaches Part through Loop, so "[z a]"
    // shows that keys pass down through two levels.
    ASSERT_TRUE(write("Loop", "{{>Part +A}}"));
    ASSERT_TRUE(write("Loop2", "{{>Loop}}"));
    // Includes itself without end, so expansion has to stop at its nesting limit and report that.
    ASSERT_TRUE(write("Self", "{{>Self}}"));
    // In an include, +A sets a key, -A removes it and B="b c" gives it a value. With NAME set to
    // y, "{{>Part +A -B}}" gives "[y a]".
    const struct
    {
        const char* source;
        const char* expanded; // null: refused with this text in the reason
        const char* reason;
    } cases[] = {
        {"plain text", "plain text", nullptr},
        {"// comment\n#set NAME x\n#template Part", "[x no-a]", nullptr},
        {"#set NAME x\n#set B two words\n#template Part", "[x no-a two words]", nullptr},
        {"#set NAME y\n{{>Part +A -B}}", "[y a]", nullptr},
        {"#set NAME y\n#set A\n{{>Part -A B=\"b c\"}}", "[y no-a b c]", nullptr},
        {"#set NAME z\n#template Loop2", "[z a]", nullptr},
        {"{{#A}}{{#A}}x{{/A}}{{/A}}y", "y", nullptr},
        {"{{MISSING}}", nullptr, "the key 'MISSING' is not set"},
        {"{{#A}}open", nullptr, "not closed"},
        {"{{/A}}", nullptr, "closes no section"},
        {"{{>Nowhere}}", nullptr, "cannot be read"},
        {"{{>../Part}}", nullptr, "a file of the template folder"},
        {"{{>Self}}", nullptr, "nested deeper"},
        {"#template Part\nmore", nullptr, "text follows"},
    };
    for (const auto& c : cases)
    {
        const std::string source = c.source;
        std::string out, error;
        const bool expanded = databuilder::ExpandShaderSource(source, folder, databuilder::TemplateVariables(), out, error);
        // The error text is streamed along, so a source that is refused unexpectedly tells why.
        // For the refused cases only a part of the reason is compared, which leaves the rest of
        // the wording free.
        EXPECT_EQ(expanded, c.expanded != nullptr) << c.source << ": " << error;
        if (c.expanded != nullptr)
            EXPECT_EQ(out, c.expanded) << c.source;
        else
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.source << ": " << error;
    }
    DeleteFileOrDirectory(folder);
}

TEST(BuiltinShaderSources, ASourceThatDoesNotParseFailsWithTheParsersLines)
{
    // This test has no fixture to start the object model, so it does so itself before compiling.
    databuilder::StartObjectModel(nullptr);
    std::string text, name, error;
    std::vector<std::string> lookups;
    EXPECT_TRUE(databuilder::CompileShaderSource("Good.shader", "Shader \"Good\" { SubShader { UsePass \"Other/BASE\" } Fallback \"Diffuse\" }", "",
                                                 text, name, lookups, error))
        << error;
    EXPECT_EQ(name, "Good");
    // The lookups are the names of other shaders the source depends on: the fallback, and the
    // shader part of UsePass, so "Other/BASE" is listed as "Other" without the pass.
    EXPECT_EQ(lookups, (std::vector<std::string>{"Diffuse", "Other"}));
    EXPECT_FALSE(databuilder::CompileShaderSource("Bad.shader", "Shader \"Bad\" {\n SubShader {\n Pass { ZTest Sideways } } }", "", text,
                                                  name, lookups, error));
    EXPECT_EQ(error.rfind("Bad.shader does not parse:\n  line 3 error: ", 0), 0u) << error;
}

// An older Data folder whose built-in file has a text asset where the diffuse shader belongs.
const char kDamagedDescription[] = R"({"files": [
  {"path": "mainData", "objects": []},
  {"path": "Library/ilvar default resources", "builtinResources": true, "objects": [
    {"class": "TextAsset", "local": 7, "fields": {"m_Name": "Normal-Diffuse", "m_Script": "not a shader"}}]}
]})";

TEST_F(BuiltinResourceTest, AMissingBuiltinShaderLogsOnceAndItsMaterialDrawsWithTheErrorShader)
{
    Open(kDamagedDescription);
    // Recording starts after the folder is open, so the count of one covers the failed lookup and
    // nothing logged while loading.
    LogRecorder log;
    EXPECT_EQ(ResourceManager::GetBuiltinResource(table, ClassID(Shader), "Normal-Diffuse.shader"), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "The resource Normal-Diffuse.shader could not be loaded from the resource file!");

    Material* material = Builtin<Material>("Default-Diffuse.mat");
    ASSERT_NE(material, nullptr);
    // The material itself is intact and only its shader is missing, so it still loads and hands
    // out the default shader in its place.
    EXPECT_EQ(material->GetShader(), Shader::GetDefault());
    BeginPlainFrame();
    ASSERT_NE(material->SetPass(0), nullptr);
    DrawQuad();
    // The middle of the 64 x 64 target must be opaque magenta, the colour the error shader draws.
    // It is read before the frame ends, while the drawn picture is still in the buffer.
    EXPECT_EQ(ReadPixel(32, 32), (std::vector<unsigned char>{255, 0, 255, 255}));
    Device().EndFrame();
}
} // namespace

TEST_F(BuiltinResourceTest, TheBuiltinFontIsADynamicDejaVuFontWithItsTextureAndMaterial)
{
    Open(kPlainDescription);
    Font* font = Builtin<Font>("Arial.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(font->GetFontSize(), 16);
    ASSERT_FALSE(font->GetFontNames().empty());
    EXPECT_EQ(font->GetFontNames().front(), "DejaVu Sans");
    // The same name is asked for as three classes, and the checks below show that the font refers
    // to exactly these two objects.
    Texture2D* texture = Builtin<Texture2D>("Arial.ttf");
    Material* material = Builtin<Material>("Arial.ttf");
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(font->GetTexture().Deref(), texture);
    EXPECT_EQ(font->GetMaterial().Deref(), material);
    EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex")), texture);
    EXPECT_STREQ(material->GetShader()->GetName(), "GUI/Text Shader");
    const uint16_t text[] = {'A', 'g'};
    // Both characters are requested in one call with size 0 and style 0. The lookup of 'g' below
    // passes the same pair, since a glyph is found under the size and style it was requested with.
    ASSERT_TRUE(font->RequestCharactersInTexture(text, 2, 0, 0, nullptr));
    EXPECT_TRUE(font->HasCharacterInTexture('g', 0, 0));
    EXPECT_GT(font->GetCharacterWidth('A'), 5.0f);
    EXPECT_EQ(texture->GetTextureFormat(), 1);
}
