// "!!GLES" programs on the library: splitting, attribute binding, uniform registration, failures,
// fog variants drawn for real, and variants whose build waits for their first use.
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
using Quorsel::PropertySheet;
using Quorsel::SubProgram;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Owns the sub-programs a test makes and offers short ways to reach their GLSL program, their
// parameters and the device's shader slots.
class GlslProgramTest : public GLES20DrawTest
{
protected:
    // Sub-programs are destroyed before the base class tears down. Left to the member's own
    // destruction, they would outlive that step, because gtest destroys the fixture object after
    // TearDown has returned.
    void TearDown() override
    {
        subPrograms.clear();
        GLES20DrawTest::TearDown();
    }

    // Adds the "!!GLES" prefix and builds at once. The fixture keeps ownership, and the pointer
    // stays good while more are made, since the vector moves the unique_ptrs and not the objects.
    // The error list is dropped on return, so tests learn of a failure through IsSupported and the
    // console.
    SubProgram* Make(const std::string& text)
    {
        ShaderErrors errors;
        subPrograms.emplace_back(new SubProgram("!!GLES" + text, errors));
        return subPrograms.back().get();
    }

    // The cast is unchecked and relies on the sub-program having been made from "!!GLES" text.
    static GlslGpuProgramGLES20& Glsl(SubProgram* subProgram) { return *static_cast<GlslGpuProgramGLES20*>(subProgram->GetGpuProgram()); }

    // Returns null when the name is not registered in the parameter set of that fog mode. Each
    // mode has its own set, so a uniform may be present in one and absent in another.
    static const GpuProgramParameters::ValueParameter* Value(SubProgram* subProgram, const char* name, int fogMode = 0)
    {
        return subProgram->GetParams(fogMode).FindValueParam(FastPropertyName(name));
    }

    // One GL program holds both stages, so a single slot is filled and the other five stay null.
    // The sheet may be null when the program reads no properties.
    void Bind(SubProgram* subProgram, const PropertySheet* sheet)
    {
        GpuProgram* programs[kShaderTypeCount] = {nullptr, subProgram->GetGpuProgram(), nullptr, nullptr, nullptr, nullptr};
        Device().SetShaders(programs, sheet);
    }

    std::vector<std::unique_ptr<SubProgram>> subPrograms;
};

// Position through the MVP, a colour from a property.
const char kColorProgram[] =
    "#ifdef VERTEX\n"
    "attribute vec4 _glesVertex;\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform lowp vec4 _Color;\n"
    "void main() {\n"
    "  gl_FragColor = _Color;\n"
    "}\n"
    "#endif\n";
} // namespace

TEST_F(GlslProgramTest, TextSplitsIntoStagesAndBindsAttributesAndChannels)
{
    // The varying stands outside both #ifdef blocks and so belongs to both stages. The tangent and
    // the colours are really read in main, which matters for the binding checks below.
    const std::string text = std::string("varying lowp vec4 v;\n") +
                             "#ifdef VERTEX\n"
                             "attribute vec4 _glesVertex;\nattribute vec4 _glesColor;\nattribute vec4 _glesMultiTexCoord1;\n"
                             "attribute vec4 _glesTANGENT;\n"
                             "void main() { gl_Position = _glesVertex + _glesTANGENT; v = _glesColor + _glesMultiTexCoord1; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\nvoid main() { gl_FragColor = v; }\n#endif\n";
    // Attributes are bound while the sub-program is being constructed, so recording has to wrap
    // Make.
    hooks->StartRecording();
    SubProgram* subProgram = Make(text);
    hooks->StopRecording();
    GlslGpuProgramGLES20& program = Glsl(subProgram);
    ASSERT_TRUE(program.IsSupported()) << console->Text();
    EXPECT_EQ(program.GetProgramType(), kShaderProgramGLSLES);
    // Four sets, which Value picks from by fog mode.
    EXPECT_EQ(subProgram->GetParamSetCount(), 4);
    // Each stage gets the shared text first, then an empty line, then its own block without the
    // directives.
    EXPECT_EQ(program.GetVertexText(), "varying lowp vec4 v;\n\nattribute vec4 _glesVertex;\nattribute vec4 _glesColor;\n"
                                       "attribute vec4 _glesMultiTexCoord1;\nattribute vec4 _glesTANGENT;\n"
                                       "void main() { gl_Position = _glesVertex + _glesTANGENT; v = _glesColor + _glesMultiTexCoord1; }\n");
    // The stored fragment text has no precision line, although the compile error in the failure
    // test shows one in front of the compiled source.
    EXPECT_EQ(program.GetSourceText(), "varying lowp vec4 v;\n\nvoid main() { gl_FragColor = v; }\n");

    // Maps the attribute name to the bound location, which is the second argument of the call
    // after the program.
    std::map<std::string, double> bound;
    for (const RecordedGLCall& call : hooks->CallsTo("glBindAttribLocation"))
        bound[call.text] = call.args[1];
    // Texture coordinate 1 sits at location 4, so 5 is the place of texture coordinate 2. The
    // tangent travels in that slot, which is why its channel is looked up below at
    // kVertexCompTexCoord0 + 2.
    EXPECT_EQ(bound, (std::map<std::string, double>{{"_glesVertex", 0}, {"_glesColor", 1}, {"_glesMultiTexCoord1", 4}, {"_glesTANGENT", 5}}));
    const ChannelAssigns& channels = subProgram->GetChannels();
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompColor), kShaderChannelColor);
    EXPECT_EQ(channels.GetSourceForTarget(static_cast<VertexComponent>(kVertexCompTexCoord0 + 1)), kShaderChannelTexCoord1);
    EXPECT_EQ(channels.GetSourceForTarget(static_cast<VertexComponent>(kVertexCompTexCoord0 + 2)), kShaderChannelTangent);

    // Named once only: no tangent.
    hooks->Clear();
    hooks->StartRecording();
    // Here the declaration is the single mention of the tangent, whereas the first program also
    // reads it in main. With no second mention it gets neither a location nor a channel, and the
    // program must still build.
    SubProgram* once = Make("#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec4 _glesTANGENT;\n"
                            "void main() { gl_Position = _glesVertex; }\n#endif\n"
                            "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n");
    hooks->StopRecording();
    EXPECT_TRUE(Glsl(once).IsSupported()) << console->Text();
    for (const RecordedGLCall& call : hooks->CallsTo("glBindAttribLocation"))
        EXPECT_NE(call.text, "_glesTANGENT");
    EXPECT_EQ(once->GetChannels().GetSourceForTarget(static_cast<VertexComponent>(kVertexCompTexCoord0 + 2)), kShaderChannelNone);
}

TEST_F(GlslProgramTest, UniformsRegisterUnderBuiltInAndElementNames)
{
    // Puts a gl_ built-in into the list of active uniforms. It has to be set before Make, because
    // the uniforms are listed during the build.
    hooks->FakeActiveUniform("gl_NormalMatrix", 1, GL_FLOAT_MAT3, 7);
    // Every uniform is read, since a linker may drop those that are not. The index
    // int(_glesVertex.x) is unknown at link time, so no part of big can be trimmed, and its 120
    // elements go past the limit of 99.
    const std::string text = std::string("#ifdef VERTEX\n") +
                             "attribute vec4 _glesVertex;\n"
                             "struct LightSource { vec4 position; };\n"
                             "uniform LightSource _glesLightSource[4];\n"
                             "uniform vec4 coeffs[3];\n"
                             "uniform vec4 big[120];\n"
                             "uniform mat4 glstate_matrix_mvp;\n"
                             "uniform mat3 _Rotation;\n"
                             "varying lowp vec4 v;\n"
                             "void main() {\n"
                             "  gl_Position = glstate_matrix_mvp * _glesVertex + _glesLightSource[2].position;\n"
                             "  v = coeffs[0] + coeffs[1] + coeffs[2] + big[int(_glesVertex.x)] + vec4(_Rotation * _glesVertex.xyz, 1.0);\n"
                             "}\n#endif\n"
                             "#ifdef FRAGMENT\n"
                             "uniform sampler2D _MainTex;\nuniform samplerCube _Cube;\nuniform sampler2D _Detail;\n"
                             "varying lowp vec4 v;\n"
                             "void main() { gl_FragColor = v * texture2D(_MainTex, v.xy) * textureCube(_Cube, v.xyz) * texture2D(_Detail, v.zw); }\n"
                             "#endif\n";
    hooks->StartRecording();
    SubProgram* subProgram = Make(text);
    hooks->StopRecording();
    GlslGpuProgramGLES20& program = Glsl(subProgram);
    ASSERT_TRUE(program.IsSupported()) << console->Text();
    const GLuint glProgram = program.GetGLProgram(0);

    // The element index moves from the middle to the end of the name: _glesLightSource[2].position
    // is found as ilvar_LightPosition2.
    EXPECT_NE(Value(subProgram, "ilvar_LightPosition2"), nullptr);
    // The faked gl_NormalMatrix must be passed over: it appears neither as a value under the _gles
    // name nor in the built-in slot, whose index stays at -1.
    EXPECT_EQ(Value(subProgram, "_glesNormalMatrix"), nullptr);
    EXPECT_EQ(subProgram->GetParams(0).GetBuiltinParams().mat[kShaderInstanceMatNormalMatrix].gpuIndex, -1);
    // A known matrix goes to its built-in slot, with the location the library itself reports.
    EXPECT_EQ(subProgram->GetParams(0).GetBuiltinParams().mat[kShaderInstanceMatMVP].gpuIndex,
              gGL.GetUniformLocation(glProgram, "glstate_matrix_mvp"));
    const GpuProgramParameters::ValueParameter* rotation = Value(subProgram, "_Rotation");
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->rowCount, 3);

    for (int i = 0; i < 3; ++i)
    {
        // Array elements register one by one with the brackets removed, so coeffs[1] becomes
        // "coeffs1". Each index is compared with the library's own location for that element, and
        // no assumption is made that locations follow one another.
        const std::string element = "coeffs" + std::to_string(i);
        const GpuProgramParameters::ValueParameter* param = Value(subProgram, element.c_str());
        ASSERT_NE(param, nullptr) << element;
        EXPECT_EQ(param->index, gGL.GetUniformLocation(glProgram, ("coeffs[" + std::to_string(i) + "]").c_str()));
        EXPECT_EQ(param->colCount, 4);
    }
    EXPECT_EQ(Value(subProgram, "coeffs3"), nullptr);
    EXPECT_TRUE(Contains(console->Text(), "GLSL: array sizes larger than 99 not supported"));
    // Elements 0 to 98 are registered, 99 in all, and the rest are left out with a console
    // message. The program stays supported.
    EXPECT_NE(Value(subProgram, "big98"), nullptr);
    EXPECT_EQ(Value(subProgram, "big99"), nullptr);

    // Samplers take units 0, 1, 2 in the order the library lists them.
    const std::vector<GpuProgramParameters::TextureParameter>& samplers = subProgram->GetParams(0).GetTextureParams();
    ASSERT_EQ(samplers.size(), 3u);
    // The calls were recorded during Make, so the units are assigned once at build time. The first
    // argument is the sampler's location and the second its unit.
    std::vector<RecordedGLCall> units = hooks->CallsTo("glUniform1i");
    ASSERT_EQ(units.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(units[i].args[0], samplers[i].index);
        EXPECT_EQ(units[i].args[1], static_cast<double>(i));
        // The kind is checked by name because the order of the samplers is the library's choice
        // and the cube map may come at any place.
        EXPECT_EQ(samplers[i].dimension, std::string(samplers[i].name.GetName()) == "_Cube" ? kTexDimCUBE : kTexDim2D);
    }
}

TEST_F(GlslProgramTest, FailuresLeaveTheProgramUnsupported)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The messages quote the stage as it went to the compiler: the fragment text has a precision
    // line in front and the vertex text has none. Each case expects a different message, so one
    // left in the console by an earlier case cannot satisfy a later one.
    const Case cases[] = {
        {"#ifdef VERTEX\nvoid main() { gl_Position = undefinedThing; }\n#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
         "GLES20: failed to compile vertex shader:\n\nvoid main() { gl_Position = undefinedThing; }\n\n"},
        {"#ifdef VERTEX\nvoid main() { gl_Position = vec4(1.0); }\n#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = nope; }\n#endif\n",
         "GLES20: failed to compile fragment shader:\nprecision mediump float;\n\nvoid main() { gl_FragColor = nope; }\n\n"},
        // Names the attribute that has no location.
        {"#ifdef VERTEX\nattribute vec4 _gles_unused__;\nvoid main() { gl_Position = _gles_unused__; }\n#endif\n"
         "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
         "Shader uses too many vertex attributes for this platform"},
    };
    for (const Case& c : cases)
    {
        // A failed build still returns an object; the failure shows in IsSupported and in the
        // console.
        SubProgram* subProgram = Make(c.text);
        EXPECT_FALSE(Glsl(subProgram).IsSupported()) << c.text;
        EXPECT_TRUE(Contains(console->Text(), c.message)) << console->Text();
    }
    EXPECT_TRUE(Contains(console->Text(), "-------- GLSL error: "));

    // More samplers than texture units.
    const int units = gGraphicsCaps.maxTexImageUnits;
    // The cap is global, so it is lowered just for this build and put back before anything is
    // checked. With one unit allowed, the two samplers below are one too many.
    gGraphicsCaps.maxTexImageUnits = 1;
    SubProgram* twoSamplers = Make("#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                                   "#ifdef FRAGMENT\nuniform sampler2D a;\nuniform sampler2D b;\n"
                                   "void main() { gl_FragColor = texture2D(a, vec2(0.0)) + texture2D(b, vec2(0.0)); }\n#endif\n");
    gGraphicsCaps.maxTexImageUnits = units;
    EXPECT_FALSE(Glsl(twoSamplers).IsSupported());

    // An empty text is supported and compiles nothing.
    SubProgram* empty = Make("");
    EXPECT_TRUE(Glsl(empty).IsSupported());
    // Program name 0 means there is no GL program, so a caller cannot take IsSupported as proof
    // that one exists.
    EXPECT_EQ(Glsl(empty).GetGLProgram(0), 0u);
}

TEST_F(GlslProgramTest, LinearFogBuildsItsVariantOnceAndFogsThePixels)
{
    GfxDeviceGLES20& device = Device();
    SubProgram* subProgram = Make(kColorProgram);
    GlslGpuProgramGLES20& program = Glsl(subProgram);
    ASSERT_TRUE(program.IsSupported()) << console->Text();
    PropertySheet sheet;
    // Green object and red fog keep the two shares in separate channels, so the pixel shows the
    // blend directly.
    sheet.SetVectorValues(FastPropertyName("_Color"), 0.0f, 1.0f, 0.0f, 1.0f);

    BeginPlainFrame();
    Bind(subProgram, &sheet);
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.color = ColorRGBAf(1, 0, 0, 1);
    fog.start = 0.0f;
    fog.end = 1.0f;
    fog.density = 0.25f;
    device.EnableFog(fog);

    // Recording starts after EnableFog, and the single link counted below falls inside the draws:
    // the first one builds the fog variant and the second reuses it.
    hooks->StartRecording();
    DrawQuad(0.5f); // clip z 0.5: fog factor 0.5
    DrawQuad(0.5f);
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glLinkProgram"), 1);
    ASSERT_NE(program.GetGLProgram(kFogLinear), 0u);
    EXPECT_FALSE(program.IsFogVariantFailed(kFogLinear));
    // The variant has its own parameter set, so _Color must be registered there again. The fog
    // uniform is kept out of that set and is reached through GetFogParamsLocation.
    EXPECT_NE(Value(subProgram, "_Color", kFogLinear), nullptr);
    EXPECT_EQ(Value(subProgram, "_ilvar_FogParams", kFogLinear), nullptr);

    // The fog parameters: density x 1.2011224, density x 1.442695, -1 / (end - start), end / (end - start).
    std::vector<RecordedGLCall> fogParams;
    for (const RecordedGLCall& call : hooks->CallsTo("glUniform4fv"))
    {
        // Other vec4 uniforms, such as _Color, use the same GL call, so the location picks out the
        // fog ones. Arguments 2 to 5 are the four floats, after the location and the count.
        if (call.args[0] == program.GetFogParamsLocation(kFogLinear))
            fogParams.push_back(call);
    }
    // One upload for each of the two draws.
    ASSERT_EQ(fogParams.size(), 2u);
    EXPECT_FLOAT_EQ(fogParams[0].args[2], 0.25f * 1.2011224f);
    EXPECT_FLOAT_EQ(fogParams[0].args[3], 0.25f * 1.442695f);
    // With start 0 and end 1, z is -1 / 1 and w is 1 / 1. At depth 0.5 the factor is 0.5 * -1 + 1
    // = 0.5. The density affects x and y alone, which come to about 0.3003 and 0.3607.
    EXPECT_FLOAT_EQ(fogParams[0].args[4], -1.0f);
    EXPECT_FLOAT_EQ(fogParams[0].args[5], 1.0f);

    std::vector<unsigned char> pixel = ReadPixel(32, 32);
    // Half red fog and half green object give 127.5 in each channel, and the tolerance of 2 leaves
    // room for rounding and precision.
    EXPECT_NEAR(pixel[0], 128, 2);
    EXPECT_NEAR(pixel[1], 128, 2);
    EXPECT_EQ(pixel[2], 0);
    // The picture is written when the variable names a directory; no check depends on it.
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        SavePNG(std::string(directory) + "/glsl_linear_fog.png");

    // Start = end: z = w = 0.
    fog.start = fog.end = 10.0f;
    device.EnableFog(fog);
    hooks->Clear();
    hooks->StartRecording();
    DrawQuad(0.5f);
    hooks->StopRecording();
    // The loop checks nothing if no call matches, so the flag makes a missing upload fail the
    // test.
    bool found = false;
    for (const RecordedGLCall& call : hooks->CallsTo("glUniform4fv"))
    {
        if (call.args[0] != program.GetFogParamsLocation(kFogLinear))
            continue;
        found = true;
        EXPECT_EQ(call.args[4], 0.0);
        EXPECT_EQ(call.args[5], 0.0);
    }
    EXPECT_TRUE(found);

    // Without fog the plain program draws the plain colour.
    device.DisableFog();
    DrawQuad(0.5f);
    // An exact match is possible here because no blending with the fog colour takes place.
    EXPECT_EQ(ReadPixel(32, 32), (std::vector<unsigned char>{0, 255, 0, 255}));
    device.EndFrame();
    // The device is given no shaders before the sheet goes out of scope and before TearDown
    // destroys the sub-program.
    device.SetShaders(nullptr, nullptr);
}

TEST_F(GlslProgramTest, AFailedFogPatchFallsBackToThePlainProgram)
{
    GfxDeviceGLES20& device = Device();
    // The first gl_FragColor of the fragment text is in a comment before any "{" or ";".
    SubProgram* subProgram = Make("#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                                  "#ifdef FRAGMENT\n// writes gl_FragColor\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n#endif\n");
    // The plain build is not affected by the comment in the text; the trouble starts when the fog
    // variant is made from it during a draw.
    GlslGpuProgramGLES20& program = Glsl(subProgram);
    ASSERT_TRUE(program.IsSupported()) << console->Text();

    BeginPlainFrame();
    Bind(subProgram, nullptr);
    GfxFogParams fog;
    fog.mode = kFogExp;
    fog.color = ColorRGBAf(1, 0, 0, 1);
    fog.density = 0.5f;
    device.EnableFog(fog);
    hooks->StartRecording();
    DrawQuad();
    DrawQuad();
    hooks->StopRecording();
    EXPECT_TRUE(program.IsFogVariantFailed(kFogExp));
    EXPECT_EQ(program.GetGLProgram(kFogExp), 0u);
    // The plain program was linked before recording began and the patch fails before a link is
    // tried, so neither draw may link anything.
    EXPECT_EQ(hooks->Count("glLinkProgram"), 0);
    // Opaque blue without a trace of red: the quad is still drawn, just without fog.
    EXPECT_EQ(ReadPixel(32, 32), (std::vector<unsigned char>{0, 0, 255, 255}));

    // The device's own fog values: density / sqrt(ln 2) and density / ln 2.
    const Vector4f& params = device.GetBuiltinParamValues().GetVectorParam(kShaderVecFFFogParams);
    // With density 0.5 the values are 0.5 * 1.2011224 = 0.6005612 and 0.5 * 1.442695 = 0.7213475.
    // Exponential fog uses no start or end, so z and w stay 0.
    EXPECT_NEAR(params.x, 0.6005612f, 1e-6f);
    EXPECT_NEAR(params.y, 0.7213475f, 1e-6f);
    EXPECT_EQ(params.z, 0.0f);
    EXPECT_EQ(params.w, 0.0f);
    device.EndFrame();
    device.SetShaders(nullptr, nullptr);
}

TEST_F(GlslProgramTest, DeferredVariantsCompileAtLoadAndLinkWhenChosen)
{
    // A program's variants as a loaded shader makes them: the first built, the others deferred. A
    // good one for keyword A, one for keyword B whose stages compile but do not link (the fragment
    // stage reads a varying the vertex stage never declares), and one whose vertex stage does not
    // compile.
    const ShaderKeyword keywordA = 40;
    const ShaderKeyword keywordB = 41;
    ShaderKeywordSet onlyA;
    onlyA.Enable(keywordA);
    ShaderKeywordSet onlyB;
    onlyB.Enable(keywordB);
    // The normal is read as well as declared, so the channel check below has something to find.
    const std::string good = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec4 _glesNormal;\n"
                             "void main() { gl_Position = _glesVertex + _glesNormal; }\n#endif\n"
                             "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n";
    const std::string unlinked = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                                 "#ifdef FRAGMENT\nvarying lowp vec4 neverWritten;\nvoid main() { gl_FragColor = neverWritten; }\n#endif\n";
    const std::string uncompiled = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = notDeclared; }\n#endif\n"
                                   "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n";
    ShaderErrors errors;
    Quorsel::Program* program = new Quorsel::Program(3);
    // The plain variant is built before recording starts, which keeps its compiles and its link
    // out of the counts below.
    program->AddVariant(new SubProgram("!!GLES" + good, errors), ShaderKeywordSet());
    hooks->StartRecording();
    // The last argument defers the build: stages are compiled now for their errors, and linking
    // waits until ChooseVariant picks the variant.
    SubProgram* deferredGood = new SubProgram("!!GLES" + good, errors, true);
    SubProgram* deferredUnlinked = new SubProgram("!!GLES" + unlinked, errors, true);
    program->AddVariant(deferredGood, onlyA);
    program->AddVariant(deferredUnlinked, onlyB);
    hooks->StopRecording();
    // Each deferred variant's stages were compiled and let go; nothing was linked.
    EXPECT_EQ(hooks->Count("glCompileShader"), 4);
    EXPECT_EQ(hooks->Count("glLinkProgram"), 0);
    // The program still counts as supported, because a link error in B's variant cannot be known
    // before that variant is linked.
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetVariantCount(), 3);
    // The channels are known before the build: the mesh layout is chosen from them.
    EXPECT_EQ(deferredGood->GetChannels().GetSourceForTarget(kVertexCompNormal), kShaderChannelNormal);
    // Until it is chosen, a deferred variant has no GL program and reports 0.
    EXPECT_EQ(Glsl(deferredGood).GetGLProgram(0), 0u);

    // A stage that does not compile is told at load, and leaves the program unsupported as a built
    // variant's failure does.
    Quorsel::Program* refused = new Quorsel::Program(3);
    refused->AddVariant(new SubProgram("!!GLES" + good, errors), ShaderKeywordSet());
    refused->AddVariant(new SubProgram("!!GLES" + uncompiled, errors, true), onlyA);
    EXPECT_FALSE(refused->IsSupported());
    EXPECT_TRUE(Contains(console->Text(), "GLES20: failed to compile vertex shader:")) << console->Text();
    refused->Release();

    // ChooseVariant takes no argument and follows this global keyword set, so each choice below is
    // steered by assigning to it first.
    gShaderKeywords = onlyA;
    EXPECT_EQ(program->ChooseVariant(), deferredGood);
    EXPECT_TRUE(Glsl(deferredGood).IsSupported()) << console->Text();
    EXPECT_NE(Glsl(deferredGood).GetGLProgram(0), 0u);
    // Choosing A's variant builds that one alone; B's remains unlinked.
    EXPECT_EQ(Glsl(deferredUnlinked).GetGLProgram(0), 0u);

    // B's variant fails to link when it is first chosen: the plain variant (the best left) serves,
    // and the failure is logged once.
    const size_t before = console->Text().size();
    gShaderKeywords = onlyB;
    // Variant 0 was added with no keywords. A's variant is built and working, but its keyword is
    // off, so it is not the one to fall back on.
    EXPECT_EQ(program->ChooseVariant(), program->GetVariant(0));
    EXPECT_FALSE(Glsl(deferredUnlinked).IsSupported());
    EXPECT_TRUE(Contains(console->Text().substr(before), "Fragment Shader:")) << console->Text();
    const std::string logged = console->Text();
    // Going to A and back makes the program choose for B afresh. Unchanged console text shows that
    // the failure is remembered and not logged again.
    gShaderKeywords = onlyA;
    program->ChooseVariant();
    gShaderKeywords = onlyB;
    EXPECT_EQ(program->ChooseVariant(), program->GetVariant(0));
    EXPECT_EQ(console->Text(), logged);
    // The keywords are global and would steer variant choice in later tests, so they are cleared
    // here.
    gShaderKeywords.Reset();
    program->Release();
}
