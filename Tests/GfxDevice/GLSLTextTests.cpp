// Text work on GLSL sources: section splitting, fog patching (checked to compile on the library),
// and the fixed-function generator's texts.
#include "Runtime/GfxDevice/GLSLUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Exact match: indentation, doubled spaces and line ends in `part` count too.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Compiles and links a pair on the current context; the info logs when that fails.
std::string CompileAndLinkError(const std::string& vertex, const std::string& fragment)
{
    // Stays empty when both shaders compile and the program links, so callers compare the result
    // with "". A shader that fails adds its log and its whole source, which puts the offending
    // text into the test output.
    std::string errors;
    auto compile = [&](GLenum type, const std::string& source) {
        GLuint shader = gGL.CreateShader(type);
        const char* text = source.c_str();
        // The null length array means the string ends at its terminating zero. GL copies the text
        // during the call, so `source` need not live longer.
        gGL.ShaderSource(shader, 1, &text, nullptr);
        gGL.CompileShader(shader);
        GLint ok = GL_FALSE;
        gGL.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok)
        {
            char log[2048] = {};
            gGL.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
            errors += log + std::string("\n") + source;
        }
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint program = gGL.CreateProgram();
    gGL.AttachShader(program, vs);
    gGL.AttachShader(program, fs);
    gGL.LinkProgram(program);
    GLint linked = GL_FALSE;
    gGL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    // A shader that failed to compile makes the link fail too, so the link log is read only when
    // no compile error explains it.
    if (!linked && errors.empty())
    {
        char log[2048] = {};
        gGL.GetProgramInfoLog(program, sizeof(log), nullptr, log);
        errors = log;
    }
    // Deleting the program detaches its shaders, so the next two calls free them at once. A shader
    // deleted while attached is only marked and lives on until the program goes.
    gGL.DeleteProgram(program);
    gGL.DeleteShader(vs);
    gGL.DeleteShader(fs);
    return errors;
}

// Small sources that the fog patch accepts: one output statement each, ended by ";". The fragment
// text sets no default float precision, so a test that compiles it puts a precision line in front.
const char kVertex[] = "attribute vec4 _glesVertex;\nvoid main() {\n  gl_Position = _glesVertex;\n}\n";
const char kFragment[] = "void main() {\n  gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n";
} // namespace

TEST(GLSLSections, BlocksSplitAtTheirMatchingEndif)
{
    // `section` is the expected return value, `remainder` what must be left in the text passed in.
    struct Case
    {
        const char* text;
        const char* section;
        const char* remainder;
    };
    // In the first case the returned piece begins with the line break after "VERTEX" and stops
    // right before "#endif". The line break after "#endif" goes away with the block, so "common\n"
    // and "rest" join without an empty line between them.
    const Case cases[] = {
        {"common\n#ifdef VERTEX\nv();\n#endif\nrest", "\nv();\n", "common\nrest"},
        // No block: nothing taken out.
        {"common\n#ifdef FRAGMENT\nf();\n#endif\n", "", "common\n#ifdef FRAGMENT\nf();\n#endif\n"},
        // Nested conditionals stay inside the block.
        {"#ifdef VERTEX\n#if A\na();\n#ifdef B\nb();\n#endif\n#endif\nv();\n#endif\nend", "\n#if A\na();\n#ifdef B\nb();\n#endif\n#endif\nv();\n",
         "end"},
        // Without its "#endif" the block is empty and the text unchanged.
        {"x\n#ifdef VERTEX\n#if A\nv();\n#endif\n", "", "x\n#ifdef VERTEX\n#if A\nv();\n#endif\n"},
        // "#endif" as the very last characters: nothing follows to drop.
        {"#ifdef VERTEX\nv();\n#endif", "\nv();\n", ""},
    };
    for (const Case& c : cases)
    {
        // The extraction edits its argument, so each case works on a copy, and the remainder can
        // be checked only after the call.
        std::string text = c.text;
        EXPECT_EQ(ExtractSection("VERTEX", text), c.section) << c.text;
        EXPECT_EQ(text, c.remainder) << c.text;
    }
}

TEST(GLSLNames, ArrayNamesAndReplacement)
{
    struct ArrayCase
    {
        const char* name;
        int size;
        bool isArray;
        bool endsWithIndex0;
    };
    // "coeffs[0]" with size 1 is an array because of its suffix, "coeffs" with size 4 because of
    // its size, and only the first sets the flag. "[0]" alone has no name before the index and
    // counts as neither.
    const ArrayCase arrays[] = {
        {"coeffs[0]", 1, true, true}, {"coeffs", 1, false, false}, {"coeffs", 4, true, false}, {"[0]", 1, false, false}, {"x[0]", 3, true, true},
    };
    for (const ArrayCase& c : arrays)
    {
        // Starts as the opposite of the expected value, so a function that leaves the flag
        // unwritten fails the case.
        bool endsWithIndex0 = !c.endsWithIndex0;
        EXPECT_EQ(IsUniformArrayName(c.name, static_cast<int>(strlen(c.name)), c.size, endsWithIndex0), c.isArray) << c.name;
        EXPECT_EQ(endsWithIndex0, c.endsWithIndex0) << c.name;
    }

    struct ReplaceCase
    {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
    };
    // An empty search string must leave the text alone, as it would match at every position. In
    // the first case, searching again inside the inserted "aa" would find a new match each time
    // and never finish.
    const ReplaceCase replacements[] = {
        {"a.a.a", "a", "aa", "aa.aa.aa"}, // continues after each inserted replacement
        {"abc", "", "x", "abc"},
        {"gl_FragColor = gl_FragColor * 2.0;", "gl_FragColor", "_c", "_c = _c * 2.0;"},
    };
    for (const ReplaceCase& c : replacements)
    {
        std::string text = c.text;
        ReplaceAll(text, c.find, c.replacement);
        EXPECT_EQ(text, c.result);
    }
}

// For the fog tests that compile their results and so need a current context. The test that only
// compares fog texts uses plain `TEST` and runs without one.
class GLSLFogPatchTest : public GLContextTest
{
};

TEST_F(GLSLFogPatchTest, EveryModeWithAndWithoutRoomGivesItsTextAndCompiles)
{
    // Indexed by mode - 1: a linear ramp, an exponential and a squared exponential. If the product
    // of parameter and depth is 2, mode 2 gives exp2(-2) = 0.25, while mode 3 squares first and
    // gives exp2(-4) = 0.0625. The result is the share of the shader's own colour that remains.
    const char* const fogWithoutRoom[3] = {
        "  _ilvar_FogVar = clamp (_ilvar_FogParams.z * gl_Position.z + _ilvar_FogParams.w, 0.0, 1.0);\n",
        "  float _patchFog = _ilvar_FogParams.y * gl_Position.z;\n  _ilvar_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
        "  float _patchFog = _ilvar_FogParams.x * gl_Position.z;\n  _patchFog = _patchFog * _patchFog;\n"
        "  _ilvar_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
    };
    // The fog's part of the final colour, worked out per vertex so that the fragment shader needs
    // just one multiply and one add. With a factor of 0.25 the fog colour is scaled by 0.75.
    const char kPreMul[] = "  _ilvar_FogColorPreMul = _ilvar_FogColor * (vec4(1.0)-_ilvar_FogVar);\n";
    // The factor becomes a vector whose alpha is set to 1 before the line in `kPreMul` uses it.
    // The fog's part then has alpha 0, and the fragment's alpha comes out as a * 1 + 0, unchanged.
    const std::string fogWithRoom[3] = {
        "  _ilvar_FogVar = vec4(clamp (_ilvar_FogParams.z * gl_Position.z + _ilvar_FogParams.w, 0.0, 1.0)); _ilvar_FogVar.a = 1.0;\n" +
            std::string(kPreMul),
        "  float _patchFog = _ilvar_FogParams.y * gl_Position.z;\n"
        "  _ilvar_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _ilvar_FogVar.a = 1.0;\n" +
            std::string(kPreMul),
        "  float _patchFog = _ilvar_FogParams.x * gl_Position.z;\n  _patchFog = _patchFog * _patchFog;\n"
        "  _ilvar_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _ilvar_FogVar.a = 1.0;\n" +
            std::string(kPreMul),
    };
    // Both bodies stop before the closing brace, because the patch inserts its statements directly
    // after the output statement; the expected texts add "}" after them.
    const std::string vertexBody = "attribute vec4 _glesVertex;\nvoid main() {\n  gl_Position = _glesVertex;\n";
    // The write goes to a temporary that can be read back for the fog blend. Its declaration
    // stands in front of the statement it serves.
    const std::string fragmentBody = "void main() {\n  lowp vec4 _patchFragColor;\n_patchFragColor = vec4(0.0, 1.0, 0.0, 1.0);\n";

    for (int room = 0; room < 2; ++room)
    {
        for (int mode = 1; mode <= 3; ++mode)
        {
            // Fresh copies for each round, since the patch rewrites both strings.
            std::string vertex = kVertex;
            std::string fragment = kFragment;
            ASSERT_TRUE(PatchGLSLFog(vertex, fragment, mode, room != 0));
            std::string expectedVertex, expectedFragment;
            if (room)
            {
                // With room, two vector varyings are used and the fog colour is a uniform of the
                // vertex shader. The fragment shader then needs no fog uniform at all.
                expectedVertex = "uniform highp vec4 _ilvar_FogParams;\nuniform lowp vec4 _ilvar_FogColor;\nvarying lowp vec4 "
                                 "_ilvar_FogColorPreMul;\nvarying lowp vec4 _ilvar_FogVar;\n" +
                                 vertexBody + fogWithRoom[mode - 1] + "}\n";
                expectedFragment = "varying lowp vec4 _ilvar_FogColorPreMul;\nvarying lowp vec4 _ilvar_FogVar;\n" + fragmentBody +
                                   "  _patchFragColor = _patchFragColor * _ilvar_FogVar + _ilvar_FogColorPreMul; gl_FragColor = "
                                   "_patchFragColor;\n}\n";
            }
            else
            {
                // Without room, a single float is passed on, and the fog colour moves to the
                // fragment shader, which blends per pixel.
                expectedVertex = "uniform highp vec4 _ilvar_FogParams;\nvarying lowp float _ilvar_FogVar;\n" + vertexBody +
                                 fogWithoutRoom[mode - 1] + "}\n";
                // Blends only rgb, so alpha stays as the shader wrote it.
                expectedFragment = "uniform lowp vec4 _ilvar_FogColor;\nvarying lowp float _ilvar_FogVar;\n" + fragmentBody +
                                   "  _patchFragColor.rgb = mix (_ilvar_FogColor.rgb, _patchFragColor.rgb, _ilvar_FogVar); gl_FragColor "
                                   "= _patchFragColor;\n}\n";
            }
            EXPECT_EQ(vertex, expectedVertex) << "mode " << mode << " room " << room;
            EXPECT_EQ(fragment, expectedFragment) << "mode " << mode << " room " << room;
            // The precision line is added after the text comparison, so it is not part of the
            // expected text. Fragment shaders in OpenGL ES 2.0 have no default precision for
            // floats.
            EXPECT_EQ(CompileAndLinkError(vertex, "precision mediump float;\n" + fragment), "") << "mode " << mode << " room " << room;
        }
    }
}

TEST_F(GLSLFogPatchTest, TheTemporaryIsDeclaredPastABlockThatEndsBeforeTheWrite)
{
    // A block ending between the previous statement and the write: the temporary is declared
    // after its "#endif", where the write sees it whether or not the block is compiled.
    std::string vertex = kVertex;
    // `UNLIT` is not defined when this is compiled, so the block drops out. A declaration placed
    // inside it would vanish too and leave the temporary undeclared.
    std::string fragment = "void main() {\n  lowp vec3 c = vec3(0.5);\n#ifdef UNLIT\n  c += vec3(0.1);\n#endif\n"
               "  gl_FragColor = vec4(c, 1.0);\n}\n";
    ASSERT_TRUE(PatchGLSLFog(vertex, fragment, 1, true));
    EXPECT_TRUE(Contains(fragment, "#endif\n  lowp vec4 _patchFragColor;\n_patchFragColor = vec4(c, 1.0);")) << fragment;
    EXPECT_EQ(CompileAndLinkError(vertex, "precision mediump float;\n" + fragment), "");
}

TEST(GLSLFogPatch, TwoWritesShareOneTemporaryAndFailuresLeaveTheSources)
{
    std::string vertex = kVertex;
    std::string fragment = "void main() {\n  gl_FragColor = vec4(1.0);\n  gl_FragColor *= 0.5;\n}\n";
    ASSERT_TRUE(PatchGLSLFog(vertex, fragment, 1, false));
    EXPECT_EQ(fragment, "uniform lowp vec4 _ilvar_FogColor;\nvarying lowp float _ilvar_FogVar;\n"
                        "void main() {\n  lowp vec4 _patchFragColor;\n_patchFragColor = vec4(1.0);\n"
                        "  _patchFragColor.rgb = mix (_ilvar_FogColor.rgb, _patchFragColor.rgb, _ilvar_FogVar); gl_FragColor = "
                        "_patchFragColor;\n  _patchFragColor *= 0.5;\n}\n");

    // gl_FragData[0] is taken over gl_FragColor.
    vertex = kVertex;
    fragment = "void main() {\n  gl_FragData[0] = vec4(1.0);\n}\n";
    ASSERT_TRUE(PatchGLSLFog(vertex, fragment, 2, true));
    // The last copy goes back to the output the source itself used, here `gl_FragData[0]`.
    EXPECT_TRUE(Contains(fragment, "gl_FragData[0] = _patchFragColor;\n"));

    struct Failure
    {
        const char* vertex;
        const char* fragment;
        int mode;
    };
    // One side is often a good source, as with `kVertex` beside a fragment shader that only
    // discards. Both strings must still come back unchanged, so the patch may not store its vertex
    // result before the fragment side has succeeded too.
    const Failure failures[] = {
        {"void main() {}\n", kFragment, 1},                                 // no gl_Position
        {"void main() { gl_Position = vec4(0.0) }\n", kFragment, 1},        // no ";" after it
        {"gl_Position = vec4(0.0);\n", kFragment, 1},                        // the statement ends the text
        {kVertex, "void main() { discard; }\n", 1},                         // no output write
        {kVertex, "// writes gl_FragColor\nvoid main() { gl_FragColor = vec4(1.0); }\n", 1}, // no "{" or ";" before it
        {kVertex, kFragment, 0},                                            // not a fog mode
        {kVertex, kFragment, 4},
    };
    for (const Failure& f : failures)
    {
        std::string v = f.vertex;
        std::string fr = f.fragment;
        EXPECT_FALSE(PatchGLSLFog(v, fr, f.mode, false)) << f.vertex << f.fragment;
        EXPECT_EQ(v, f.vertex);
        EXPECT_EQ(fr, f.fragment);
    }

    // The capabilities are global, so the whole set is saved and put back for the tests that
    // follow.
    const GraphicsCaps saved = gGraphicsCaps;
    // The fog needs two varyings of its own when there is room. With a limit of 4, two existing
    // ones fit exactly (2 + 2 = 4), while three do not (3 + 2 = 5).
    gGraphicsCaps.maxVaryingVectors = 4;
    EXPECT_TRUE(HasRoomForFogVaryings("varying a;\nvarying b;\n"));
    EXPECT_FALSE(HasRoomForFogVaryings("varying a;\nvarying b;\nvarying c;\n"));
    gGraphicsCaps = saved;
}

namespace
{
// A state with texture unit 0 alone in use; `color` and `alpha` are its combiner words for the two
// channels, and the rest keeps its defaults.
FixedFunctionStateGLES20 OneUnit(UInt32 color, UInt32 alpha)
{
    FixedFunctionStateGLES20 state;
    state.texUnitCount = 1;
    state.texUnitColorCombiner[0] = color;
    state.texUnitAlphaCombiner[0] = alpha;
    return state;
}

int Occurrences(const std::string& text, const std::string& part)
{
    return CountOccurrences(text, part);
}
} // namespace

TEST(FixedFunctionGenerator, CombinerStatements)
{
    struct Case
    {
        UInt32 color;
        UInt32 alpha;
        std::vector<std::string> statements;
    };
    // Equal words for colour and alpha give one statement on all four channels, as in the first
    // case. Different words give separate rgb and alpha statements, as in the second. The expected
    // strings include the eight spaces of indentation.
    const Case cases[] = {
        // Texture times primary colour.
        {0x01010103, 0x01010103, {"        color = (texture).rgba * (v_color).rgba;\n"}},
        // Different words: a colour statement and an alpha statement.
        {0x01010000, 0x01050004, {"        color.rgb = (texture).rgb;\n", "        color.a = (texture).a;\n"}},
        // Scale 2.
        {0x02010103, 0x02010103, {"        color = (texture).rgba * (v_color).rgba * float(2.0);\n"}},
        // Lerp of texture and previous by the texture's alpha: middle source 1, form 0.
        {0x01018100, 0x01018100, {"        color = mix((prev).rgba, (texture).rgba, (texture).a);\n"}},
        // One minus: modifier 2 on the constant colour.
        {0x010A0000, 0x010A0000, {"        color = (vec4(1.0) - _glesTextureEnvColor0).rgba;\n"}},
        // Dot3 writes a full statement on the colour channel and nothing on the alpha channel.
        {0x01010603, 0x01010000,
         {"        color = vec4(vec3(4.0 * dot((texture).rgb - vec3(0.5), (v_color).rgb - vec3(0.5))), (texture).a);\n",
          "        color.a = (texture).a;\n"}},
        // An operation code the parser never produces.
        {0x01010503, 0x01010503, {"        color = vec4(1.0);\n"}},
    };
    for (const Case& c : cases)
    {
        const std::string fragment = GenerateFragmentShader(OneUnit(c.color, c.alpha));
        // Searches for each statement on its own, so neither their order nor the text around them
        // is checked. A failure prints the colour word in hexadecimal with the whole shader.
        for (const std::string& statement : c.statements)
            EXPECT_TRUE(Contains(fragment, statement)) << std::hex << c.color << "\n" << fragment;
    }
}

TEST(FixedFunctionGenerator, AlphaTestLightsAndFog)
{
    FixedFunctionStateGLES20 state = OneUnit(0x01010103, 0x01010103);
    state.alphaTest = kFuncNever;
    std::string fragment = GenerateFragmentShader(state);
    // "Never" discards without a condition, so no comparison stands before `discard`; the
    // reference uniform is declared all the same.
    EXPECT_TRUE(Contains(fragment, "    gl_FragColor = color;\n        discard;\n}\n")) << fragment;
    EXPECT_TRUE(Contains(fragment, "uniform lowp float _glesAlphaTestReference;\n"));

    state.alphaTest = kFuncAlways;
    fragment = GenerateFragmentShader(state);
    // "Always" lets each fragment through, so both the test and its uniform are left out of the
    // text.
    EXPECT_FALSE(Contains(fragment, "discard"));
    EXPECT_FALSE(Contains(fragment, "_glesAlphaTestReference"));

    state.alphaTest = kFuncGreater;
    // The condition is the opposite of the alpha function, because it decides what to throw away.
    // With "greater" and a reference of 0.5, an alpha of exactly 0.5 is discarded. The missing
    // space after "<=" is part of the expected text.
    EXPECT_TRUE(Contains(GenerateFragmentShader(state), "    if (color.a <=_glesAlphaTestReference)\n        discard;\n"));

    FixedFunctionStateGLES20 lit;
    lit.lightingEnabled = true;
    // More lights than the generator handles: it stops at four, numbered 0 to 3. Hence four spot
    // light calls, a uniform ending in 3, and no mention of `light4`.
    lit.lightCount = 8;
    lit.onlyDirectionalLights = false;
    const std::string vertex = GenerateVertexShader(lit);
    EXPECT_EQ(Occurrences(vertex, "computeSpotLight(light"), 4) << vertex;
    EXPECT_TRUE(Contains(vertex, "uniform vec4 ilvar_LightAtten3;\n"));
    EXPECT_FALSE(Contains(vertex, "light4"));
    EXPECT_TRUE(Contains(vertex, "    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n"));

    FixedFunctionStateGLES20 fogged;
    fogged.fogMode = 2;
    EXPECT_TRUE(Contains(GenerateVertexShader(fogged), "\t_glesFogFactor = clamp(exp2(-_fogArg), 0.0, 1.0);\n"));
    // Only rgb is blended towards the fog colour; alpha is passed on as computed.
    EXPECT_TRUE(Contains(GenerateFragmentShader(fogged),
                         "    gl_FragColor = vec4 (mix(_glesFogColor.rgb, color.rgb, _glesFogFactor), color.a);\n"));
}

// For the generator test that hands its texts to the GL compiler and so needs a context; the tests
// above only search the strings.
class FixedFunctionCompileTest : public GLContextTest
{
};

TEST_F(FixedFunctionCompileTest, GeneratedTextsCompileOnTheLibrary)
{
    // Goes from the plain default state, through one alpha-tested texture, to nearly all features
    // at once, then a variant with other lighting.
    std::vector<FixedFunctionStateGLES20> states;
    states.push_back(FixedFunctionStateGLES20());
    FixedFunctionStateGLES20 textured = OneUnit(0x01010103, 0x01010103);
    textured.alphaTest = kFuncGreater;
    states.push_back(textured);
    FixedFunctionStateGLES20 full;
    full.lightingEnabled = true;
    full.lightCount = 4;
    full.useVertexColorAsAmbientAndDiffuse = true;
    full.useUniformInsteadOfVertexColor = true;
    full.fogMode = 3;
    full.texUnitCount = 4;
    // One generation mode per unit, so a single program covers all four. Unit 3 takes the cube
    // reflection and is therefore the one marked as a cube texture below.
    const int generation[4] = {kTexGenSphereMap, kTexGenObject, kTexGenEyeLinear, kTexGenCubeReflect};
    for (int unit = 0; unit < 4; ++unit)
    {
        full.texUnitGen[unit] = generation[unit];
        full.texUnitCube[unit] = unit == 3;
        // The colour word is the lerp from the combiner cases above. The alpha word differs from
        // it, so each unit needs separate colour and alpha statements.
        full.texUnitColorCombiner[unit] = 0x01018100;
        full.texUnitAlphaCombiner[unit] = 0x0101a203;
    }
    states.push_back(full);
    // Copied from `full`, so fog, texture units and vertex colour settings stay, and only the
    // lighting part of the text changes.
    FixedFunctionStateGLES20 directional = full;
    directional.onlyDirectionalLights = true;
    directional.lightCount = 2;
    directional.specularEnabled = false;
    states.push_back(directional);
    // No precision line is put in front here, unlike in the fog tests: the generated fragment text
    // has to compile as it stands.
    for (const FixedFunctionStateGLES20& state : states)
        EXPECT_EQ(CompileAndLinkError(GenerateVertexShader(state), GenerateFragmentShader(state)), "");
}
