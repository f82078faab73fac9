/*
 * Checks how shader property names become numbers and turn back into text. Built-in names get
 * fixed numbers tagged by kind, while other names are numbered from 0 in the order they are first
 * interned. That numbering lives in one table shared by the whole process, so the tests that
 * intern names run on a fixture that empties it before and after. The reverse lookups and per-draw
 * lists are checked without the fixture.
 */
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
class ShaderPropertyNames : public ::testing::Test
{
protected:
    void SetUp() override { CleanupFastPropertyNameTable(); }
    void TearDown() override { CleanupFastPropertyNameTable(); }
};

// Interns the name and returns its number as unsigned, so that tagged values such as 0x80000000
// compare as written.
uint32_t Intern(const char* name)
{
    return static_cast<uint32_t>(FastPropertyName(name).index);
}
} // namespace

TEST_F(ShaderPropertyNames, BuiltInNamesInternToTaggedPositions)
{
    // The top two bits give the kind: 0x4 for vectors, 0x8 for matrices and 0xC for textures. The
    // rest is the position, so 0x40000024 is vector 36. Two spellings of one parameter share a
    // number, as both names for 0x80000005 do.
    struct Case { const char* name; uint32_t number; };
    const Case cases[] = {
        {"_ProjectionParams", 0x40000024u},       {"ilvar_LightColor0", 0x40000000u},
        {"_glesFFColor", 0x40000065u},            {"_glesFogParams", 0x40000075u},
        {"glstate_light2_position", 0x4000000Au}, {"glstate_light3_attenuation", 0x4000001Bu},
        {"ilvar_MatrixV", 0x80000000u},           {"_Projector", 0x8000000Au},
        {"ilvar_World2Shadow0", 0x80000005u},     {"_World2Shadow", 0x80000005u},
        {"ilvar_World2Shadow3", 0x80000008u},     {"white", 0xC0000000u},
        {"ilvar_RandomRotation16", 0xC000000Du},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Intern(c.name), c.number) << c.name;
        // The second interning takes the table path and must agree.
        EXPECT_EQ(Intern(c.name), c.number) << c.name;
    }
}

TEST_F(ShaderPropertyNames, OrdinaryNamesAreNumberedInFirstInterningOrder)
{
    EXPECT_EQ(Intern("_MainTex"), 0u);
    EXPECT_EQ(Intern("_Color"), 1u);
    // Interning a known name again uses up no number, which is why the next new name gets 2.
    EXPECT_EQ(Intern("_MainTex"), 0u);
    // Case-sensitive, and the per-draw names are not built in.
    EXPECT_EQ(Intern("_time"), 2u);
    EXPECT_EQ(Intern("glstate_matrix_mvp"), 3u);
    EXPECT_EQ(Intern("ilvar_Scale"), 4u);
    EXPECT_EQ(Intern("_Time"), 0x4000003Fu);
}

TEST_F(ShaderPropertyNames, NamesPrintBackAsTheirPrimaryText)
{
    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
    EXPECT_STREQ(FastPropertyName("_BumpMap").GetName(), "_BumpMap");
    // An alias keeps no text of its own: it shares its number with the primary name, and that is
    // what prints.
    EXPECT_STREQ(FastPropertyName("ilvar_World2Shadow0").GetName(), "_World2Shadow");
    EXPECT_STREQ(FastPropertyName("glstate_light1_diffuse").GetName(), "ilvar_LightColor1");
    FastPropertyName unused;
    // A number that was never handed out prints like an unset name.
    unused.index = 12345;
    EXPECT_STREQ(unused.GetName(), "<noninit>");
}

TEST_F(ShaderPropertyNames, TagTellsWhereTheValueLives)
{
    FastPropertyName vector("_ScreenParams"), matrix("_LightMatrix0"), texture("bump"), ordinary("_Glossiness");
    EXPECT_TRUE(vector.IsBuiltinVector());
    // BuiltinIndex is the position without the tag: 37 here, just after _ProjectionParams at 0x24,
    // which is 36.
    EXPECT_EQ(vector.BuiltinIndex(), 37);
    EXPECT_TRUE(matrix.IsBuiltinMatrix());
    EXPECT_EQ(matrix.BuiltinIndex(), 14);
    EXPECT_TRUE(texture.IsBuiltinTexEnv());
    EXPECT_EQ(texture.BuiltinIndex(), 7);
    EXPECT_FALSE(ordinary.IsBuiltin());
    EXPECT_FALSE(FastPropertyName().IsBuiltin());
}

TEST(BuiltinShaderParamNames, PerDrawListsAndReverseLookups)
{
    int index = -1;
    EXPECT_TRUE(IsInstanceMatrixParam("glstate_matrix_texture3", &index));
    EXPECT_EQ(index, 9);
    EXPECT_TRUE(IsInstanceMatrixParam("_glesNormalMatrix", &index));
    EXPECT_EQ(index, kShaderInstanceMatNormalMatrix);
    EXPECT_TRUE(IsInstanceVectorParam("ilvar_Scale", &index));
    EXPECT_EQ(index, 0);
    // A marker value shows that a failed lookup leaves the output alone. The name fails only by
    // case, since MVP is not mvp.
    index = -7;
    EXPECT_FALSE(IsInstanceMatrixParam("glstate_matrix_MVP", &index));
    EXPECT_EQ(index, -7);
    EXPECT_STREQ(GetBuiltinVectorParamName(114), "_glesFrontMaterial.shininess");
    EXPECT_STREQ(GetBuiltinMatrixParamName(5), "_World2Shadow");
    EXPECT_STREQ(GetBuiltinTexEnvParamName(13), "ilvar_RandomRotation16");
    // The count is one past the last valid index, and such an index yields null.
    EXPECT_EQ(GetBuiltinVectorParamName(kShaderVecCount), nullptr);
}

TEST_F(ShaderPropertyNames, ThreadsInterningTogetherAgreeOnOneNumberPerName)
{
    const int kNames = 199; // prime, so every stride below walks all names
    const int kThreads = 4;
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &seen] {
            // Each thread walks the names in its own order.
            for (int i = 0; i < kNames; ++i)
            {
                // Strides are 1, 3, 5 and 7. With stride 3 the walk goes 0, 3, 6 and so on, and
                // step 67 gives 201 % 199 = 2.
                int n = (i * (2 * t + 1)) % kNames;
                std::string name = "_Prop" + std::to_string(n);
                // Each thread writes only its own row, so the results need no lock; they are read
                // after the joins.
                seen[t][n] = FastPropertyName(name.c_str()).index;
                // Reads names back while other threads are still adding some. These two names take
                // numbers as well, so the _Prop numbers need not run from 0 to 198.
                FastPropertyName(seen[t][n] % 2 ? "_Odd" : "_Even").GetName();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<int> numbers;
    for (int n = 0; n < kNames; ++n)
    {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][n], seen[0][n]) << n;
        numbers.insert(seen[0][n]);
        EXPECT_EQ(std::string(FastPropertyName(("_Prop" + std::to_string(n)).c_str()).GetName()), "_Prop" + std::to_string(n));
    }
    // A set drops duplicates, so 199 entries prove that no two names share a number.
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kNames));
}
