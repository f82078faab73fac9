/*
 * Checks two parts of GPU program handling with tables of inputs: which program texts a renderer
 * accepts, and how a parameter set files what is added to it. The first tests ask for support and
 * then creation of the same kinds of text, since the two answer differently for unknown ones. The
 * later tests add parameters by name and read them back from the value list, the built-in table or
 * the texture list. Console text is captured per test or per row, so that a message is matched
 * exactly.
 */
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The line break belongs to the expected text, because the captured console is compared as a
// whole.
const char kATIfsLine[] = "@TODO: found ATIfs1.0 shader; those are not supported anymore\n";
} // namespace

TEST(GpuProgramKinds, SupportFollowsThePrefixAndTheRenderer)
{
    struct Case { const char* text; int renderer; bool supported; };
    // Support depends on text and renderer together: "!!GLES" passes on 8 and 10 but not on 7, and
    // "vs_2_0" is refused on 8 yet passes on 4. Texts of no known kind, even the empty one, count
    // as supported here; it is creation that turns them away.
    const Case cases[] = {
        {"!!GLES\nvoid main(){}", 8, true},  {"!!GLES\nvoid main(){}", 10, true}, {"!!GLES\nvoid main(){}", 7, false},
        {"!!GLSL\n", 8, false},              {"3.0-!!ARBfp1.0\n", 8, false},       {"!!ARBvp1.0\n", 8, false},
        {"vs_2_0\ndcl_position v0", 8, false}, {"ps_4_0_level_9\n", 8, false},      {"agal_ps", 8, false},
        {"xyz", 8, true},                    {"", 8, true},                        {"vs_2_0", 4, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProgramTextSupported(c.text, c.renderer), c.supported) << c.text << " on " << c.renderer;
}

TEST(GpuProgramKinds, ATIfsTextsAreRefusedWithAConsoleLine)
{
    ConsoleCapture console;
    EXPECT_FALSE(IsProgramTextSupported("!!ATIfs1.0\n", 8));
    ShaderErrors errors;
    EXPECT_EQ(CreateGpuProgram(8, nullptr, "!!ATIfs1.0\n", errors), nullptr);
    // One line comes from the support query and one from the creation, so creation must not print
    // it twice.
    EXPECT_EQ(console.Text(), std::string(kATIfsLine) + kATIfsLine);
    EXPECT_TRUE(errors.GetErrors().empty());
}

TEST(GpuProgramKinds, CreationRefusesUnusableTextsAndReportsOnlyUnknownOnes)
{
    struct Case { std::string text; int renderer; const char* error; const char* console; };
    // A null error means that creation fails without an entry in the error list. Unknown texts are
    // quoted up to ten characters: the twenty letters from a to t are cut to "abcdefghij", while
    // "xyz" is quoted whole.
    const Case cases[] = {
        {"!!GLES\nvoid main(){}", 7, nullptr, ""},
        {"!!GLSL\n", 8, nullptr, ""},
        {"3.0-!!ARBfp1.0\n", 8, nullptr, ""},
        {"vs_2_0\n", 8, nullptr, ""},
        {"!!error", 8, nullptr, "Shader had programs with errors, disabling subshader\n"},
        {"xyz", 8, "Unrecognized program string: xyz ...", ""},
        {"abcdefghijklmnopqrst", 8, "Unrecognized program string: abcdefghij ...", ""},
        {"", 8, "Empty program string", ""},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        ShaderErrors errors;
        EXPECT_EQ(CreateGpuProgram(c.renderer, nullptr, c.text, errors), nullptr) << c.text;
        EXPECT_EQ(console.Text(), c.console) << c.text;
        if (c.error == nullptr)
        {
            EXPECT_TRUE(errors.GetErrors().empty()) << c.text;
            continue;
        }
        // An ASSERT leaves the test here, so the element reads below never index an empty list.
        ASSERT_EQ(errors.GetErrors().size(), 1u) << c.text;
        EXPECT_EQ(errors.GetErrors()[0].message, c.error);
        EXPECT_EQ(errors.GetErrors()[0].line, -1);
        EXPECT_FALSE(errors.GetErrors()[0].warning);
        EXPECT_TRUE(errors.HasErrors());
    }
}

TEST(GpuProgramParameters, ValuesSortByInternedNumberAndAreFoundByName)
{
    GpuProgramParameters params;
    // Intern in the opposite order to adding, so that adding order and number order differ.
    FastPropertyName second("_ParamSortB");
    FastPropertyName first("_ParamSortA");
    params.AddVectorParam(7, 4, "_ParamSortA");
    params.AddMatrixParam(3, "_ParamSortB", 4, 4);
    // Adding only marks the set as changed. The lookups below bring it to the ready state, which
    // is why the sorted list and the name index are read after them.
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusChanged);

    const GpuProgramParameters::ValueParameter* found = params.FindValueParam(first);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->index, 7);
    EXPECT_EQ(found->colCount, 4);
    EXPECT_EQ(found->rowCount, 1);
    found = params.FindValueParam(second);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->index, 3);
    EXPECT_EQ(params.FindValueParam(FastPropertyName("_NotAParam")), nullptr);

    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusReady);
    const auto& values = params.GetValueParams();
    ASSERT_EQ(values.size(), 2u);
    // Compares the numbers only with each other, so the test does not depend on how many names
    // were interned before it.
    EXPECT_LT(values[0].name.index, values[1].name.index);
    const auto& index = params.GetNameIndex();
    ASSERT_EQ(index.size(), 2u);
    // Both entries have 0xFFFF in the lower 16 bits; the upper 16 bits are 0 for the first entry
    // and 1 for the second.
    EXPECT_EQ(index[0].packed, 0xFFFFu);
    EXPECT_EQ(index[1].packed, 0xFFFFu | (1u << 16));
}

TEST(GpuProgramParameters, PerDrawNamesGoToTheBuiltinTableAndSizesAddUp)
{
    GpuProgramParameters params;
    params.AddVectorParam(2, 4, "ilvar_Scale");
    params.AddMatrixParam(5, "glstate_matrix_mvp", 4, 4);
    params.AddMatrixParam(6, "_glesNormalMatrix", 3, 3);
    EXPECT_TRUE(params.GetValueParams().empty());
    EXPECT_EQ(params.GetValuesSize(), 0);
    // Built-in names leave the value list, its size and the status as they were in a new set.
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusNew);
    const BuiltinShaderParamIndices& builtins = params.GetBuiltinParams();
    EXPECT_EQ(builtins.vec[kShaderInstanceVecScale].gpuIndex, 2);
    EXPECT_EQ(builtins.vec[kShaderInstanceVecScale].dim, 4);
    EXPECT_EQ(builtins.mat[kShaderInstanceMatMVP].gpuIndex, 5);
    EXPECT_EQ(builtins.mat[kShaderInstanceMatNormalMatrix].rows, 3);
    // A built-in matrix that was not added keeps the index -1, which tells it apart from one at
    // index 0.
    EXPECT_EQ(builtins.mat[kShaderInstanceMatMV].gpuIndex, -1);

    params.AddVectorParam(0, 4, "_Color");
    params.AddMatrixParam(1, "_MyMatrix", 4, 4);
    params.AddTextureParam(0, -1, "_MainTex", kTexDim2D);
    EXPECT_EQ(params.GetValuesSize(), 164);
    params.AddBufferParam(0, "_Buffer");
    // A buffer adds 4 to the size, from 164 to 168.
    EXPECT_EQ(params.GetValuesSize(), 168);
    // Textures keep their adding order: texture parameter i binds to unit i.
    params.AddTextureParam(1, 3, "_Alpha", kTexDimCUBE);
    ASSERT_EQ(params.GetTextureParams().size(), 2u);
    EXPECT_STREQ(params.GetTextureParams()[1].name.GetName(), "_Alpha");
    EXPECT_EQ(params.GetTextureParams()[1].samplerIndex, 3);
}
