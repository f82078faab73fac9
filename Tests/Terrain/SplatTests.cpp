// The splat database and the splat materials: alpha textures as splats come and go, the base map's
// fixed-point blend, alphamap reads and writes, and the materials a terrain draws with.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Tests/Terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using terraintest::LogCapture;
using terraintest::TerrainTest;

namespace
{
const char* const kSplatProperties = "Properties { _Control (\"c\", 2D) = \"red\" { } _Splat0 (\"0\", 2D) = \"white\" { } "
                                     "_Splat1 (\"1\", 2D) = \"white\" { } _Splat2 (\"2\", 2D) = \"white\" { } "
                                     "_Splat3 (\"3\", 2D) = \"white\" { } _MainTex (\"m\", 2D) = \"white\" { } } ";

// The SplatCount tag marks a shader as one that draws splats: a template without it gets a single
// material with the base map.
std::string SplatShaderText(const char* name, bool splatCount)
{
    return std::string("Shader \"") + name + "\" { " + kSplatProperties + "SubShader { " +
           (splatCount ? "Tags { \"SplatCount\" = \"4\" } " : "") + "Pass { Color (1, 1, 1, 1) } } }";
}

// Fixture that puts a script mapper with three named shaders in the manager slot, so that terrain
// materials find their shaders by name. Objects a test makes are noted by id in m_Objects for the
// base fixture to destroy.
class SplatTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByClassID(ClassID(ScriptMapper)));
        m_Objects.push_back(m_Mapper->GetInstanceID());
        auto& shaders = const_cast<ScriptMapper::NameToObjectMap&>(m_Mapper->GetShaders());
        const struct
        {
            const char* name;
            bool splat;
        } builtins[] = {{"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", true},
                        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", true},
                        {"Diffuse", false}};
        for (const auto& builtin : builtins)
        {
            Material* holder = Material::CreateMaterialFromText(SplatShaderText(builtin.name, builtin.splat), 0);
            ASSERT_NE(holder, nullptr);
            m_Objects.push_back(holder->GetShader()->GetInstanceID());
            m_Objects.push_back(holder->GetInstanceID());
            shaders.m_ObjectToName[PPtr<Shader>(holder->GetShader())] = builtin.name;
            m_Shaders.push_back(holder->GetShader());
        }
        // The entries above were written straight into the map, so the index by name is rebuilt
        // before the mapper goes into the slot; otherwise a lookup by name could miss them.
        shaders.RebuildNameIndex();
        SetManagerSlot(ManagerContext::kScriptMapper, m_Mapper);
    }
    // The slot is emptied first because the base TearDown destroys the mapper, and the slot would
    // otherwise point at a dead object.
    void TearDown() override
    {
        SetManagerSlot(ManagerContext::kScriptMapper, nullptr);
        TerrainTest::TearDown();
    }

    // Pixels are laid out row by row, so texel (x, y) lands at y * width + x. Level 0 alone is
    // written, though the texture is made with mip levels, so Apply must follow the write. The
    // texel argument is a plain function pointer, so a lambda passed here cannot have captures.
    Texture2D* NewTexture(int width, int height, ColorRGBA32 (*texel)(int x, int y))
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        m_Objects.push_back(texture->GetInstanceID());
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32, Texture2D::kMipmapMask);
        std::vector<ColorRGBA32> pixels(static_cast<size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y * width + x)] = texel(x, y);
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        texture->Apply(true, false);
        return texture;
    }
    Texture2D* White()
    {
        return NewTexture(4, 4, [](int, int) { return ColorRGBA32{255, 255, 255, 255}; });
    }

    std::vector<SplatPrototype> Splats(int count)
    {
        std::vector<SplatPrototype> splats(static_cast<size_t>(count));
        // Each prototype gets a texture of its own, so a test can tell by pointer which splat sits
        // in which slot.
        for (SplatPrototype& splat : splats)
            splat.texture = PPtr<Texture2D>(White());
        return splats;
    }

    // The alpha textures are assets of their own; the test destroys them with the terrain.
    void Track(SplatDatabase& splats)
    {
        // Call this after a step that creates alpha textures. Ids already listed are skipped, so
        // repeated calls add no duplicates, and new ones go to the front, ahead of the objects
        // noted earlier.
        for (PPtr<Texture2D> texture : splats.GetAlphaTextures())
            if (std::find(m_Objects.begin(), m_Objects.end(), texture.GetInstanceID()) == m_Objects.end())
                m_Objects.insert(m_Objects.begin(), texture.GetInstanceID());
    }

    // The bytes are copied, so they stay comparable after the base map is rebuilt. The size holds
    // for a square map of four bytes per texel.
    static std::vector<UInt8> BasemapBytes(const SplatDatabase& splats)
    {
        const Texture2D* basemap = splats.GetBasemap();
        const int side = basemap->GetDataWidth();
        return std::vector<UInt8>(basemap->GetRawImageData(), basemap->GetRawImageData() + size_t(side * side * 4));
    }

    ScriptMapper* m_Mapper = nullptr;
    // In order: the first pass at 0, the add pass at 1, Diffuse at 2.
    std::vector<Shader*> m_Shaders;
};

const FastPropertyName kControl("_Control");
const FastPropertyName kSplat0("_Splat0");
const FastPropertyName kSplat2("_Splat2");
const FastPropertyName kMainTex("_MainTex");

// With no splats there is nothing to blend: the base map is filled with 255 in all four channels,
// unlike the 254, 254, 254, 0 of a blended white texel. One first-pass material is still made,
// with its control and splat slots empty.
TEST_F(SplatTest, ZeroSplatsGiveOneBareFirstPassAndAWhiteBaseMap)
{
    TerrainData* terrain = NewTerrain();
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetBaseMapResolution(16);
    const std::vector<UInt8> bytes = BasemapBytes(splats);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](UInt8 b) { return b == 255; }));

    // The braces matter: with parentheses the line would declare a function that takes a PPtr
    // named terrain.
    SplatMaterials materials{PPtr<TerrainData>(terrain)};
    int count = 0;
    Material* const* list = materials.GetMaterials(nullptr, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0]->GetShader(), m_Shaders[0]);
    EXPECT_EQ(list[0]->GetTexture(kControl), nullptr);
    EXPECT_EQ(list[0]->GetTexture(kSplat0), nullptr);
    EXPECT_EQ(list[0]->GetTexture(kMainTex), splats.GetBasemap());
    Material* base = materials.GetSplatBaseMaterial(nullptr);
    EXPECT_EQ(base->GetShader(), m_Shaders[2]);
    EXPECT_EQ(base->GetTexture(kMainTex), splats.GetBasemap());
}

TEST_F(SplatTest, FiveSplatsDrawInTwoPassesAndShrinkingClearsTheRemovedSlots)
{
    TerrainData* terrain = NewTerrain();
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(16);
    const std::vector<SplatPrototype> five = Splats(5);
    splats.SetSplatPrototypes(five);
    Track(splats);
    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);

    SplatMaterials materials{PPtr<TerrainData>(terrain)};
    int count = 0;
    Material* const* list = materials.GetMaterials(nullptr, count);
    // Four splats go into a pass. The fifth, index 4, becomes slot 0 of the add pass and takes its
    // weights from alpha texture 1. The add pass must draw after the first, hence the queue one
    // higher.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[1]->GetShader(), m_Shaders[1]);
    EXPECT_EQ(list[1]->GetTexture(kSplat0), five[4].texture.Deref());
    EXPECT_EQ(list[1]->GetTexture(kControl), splats.GetAlphaTexture(1));
    EXPECT_EQ(list[0]->GetTexture(kControl), splats.GetAlphaTexture(0));
    EXPECT_EQ(list[1]->GetActualRenderQueue(), list[0]->GetActualRenderQueue() + 1);
    EXPECT_EQ(list[0]->GetTexture(kSplat2), five[2].texture.Deref());

    // Down to two: the first material's slots 2 and 3 no longer show removed splats, and their
    // alphamap channels weigh nothing.
    std::vector<float> weights(5, 0.25f);
    weights[4] = 0.0f;
    // One texel takes one weight per layer, in layer order. Layers 0 to 3 fill the four channels
    // of the first alpha texture and layer 4 belongs to the second, so the zero there loses
    // nothing when that texture goes.
    splats.SetAlphamaps(3, 3, 1, 1, weights.data());
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(five.begin(), five.begin() + 2));
    EXPECT_EQ(splats.GetAlphaTextureCount(), 1);
    list = materials.GetMaterials(nullptr, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0]->GetTexture(kSplat2), nullptr);
    ColorRGBAf pixel;
    splats.GetAlphaTexture(0)->GetPixels(3, 3, 1, 1, 0, 0, &pixel);
    // The kept weight stays at 0.25 and is not scaled up to make a sum of 1. The tolerance leaves
    // room for the rounding of a stored channel.
    EXPECT_NEAR(pixel.r, 0.25f, 0.01f);
    EXPECT_EQ(pixel.b, 0.0f);
    EXPECT_EQ(pixel.a, 0.0f);
}

TEST_F(SplatTest, GoingFromEightSplatsToFourDestroysTheSecondAlphaTexture)
{
    TerrainData* terrain = NewTerrain();
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(16);
    splats.SetSplatPrototypes(Splats(8));
    Track(splats);
    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
    // The id is taken beforehand, as a pointer would dangle once the texture is destroyed; looking
    // up the id then gives null.
    const SInt32 second = splats.GetAlphaTextures()[1].GetInstanceID();
    EXPECT_EQ(splats.GetAlphaTexture(1)->GetName(), std::string("SplatAlpha 1"));
    splats.SetSplatPrototypes(Splats(4));
    EXPECT_EQ(splats.GetAlphaTextureCount(), 1);
    EXPECT_EQ(Object::IDToPointer(second), nullptr);
}

TEST_F(SplatTest, AFullWeightWhiteTexelBlendsTo254AndResolutionsClamp)
{
    TerrainData* terrain = NewTerrain();
    SplatDatabase& splats = terrain->GetSplatDatabase();
    const struct
    {
        int requested;
        int expected;
    } cases[] = {{10, 16}, {5000, 2048}, {16, 16}};
    splats.SetSplatPrototypes(Splats(2));
    Track(splats);
    // A new alphamap resolution throws the painted weights away. Layer 1 is set to full first, so
    // that the return to layer 0 can be seen.
    for (const auto& c : cases)
    {
        const float weights[2] = {0.0f, 1.0f};
        splats.SetAlphamaps(0, 0, 1, 1, weights);
        splats.SetAlphamapResolution(c.requested);
        EXPECT_EQ(splats.GetAlphamapResolution(), c.expected);
        EXPECT_EQ(splats.GetAlphaTexture(0)->GetDataWidth(), c.expected);
        // -1 is no valid weight, so an output left unwritten fails the checks.
        float back[2] = {-1.0f, -1.0f};
        splats.GetAlphamaps(0, 0, 1, 1, back);
        EXPECT_EQ(back[0], 1.0f) << "weights go back to layer 0";
        EXPECT_EQ(back[1], 0.0f);
    }
    for (const auto& c : cases)
    {
        splats.SetBaseMapResolution(c.requested);
        EXPECT_EQ(splats.GetBasemap()->GetDataWidth(), c.expected);
    }
    // The last case leaves a 16 x 16 base map, and 64 bytes are its first row. The result fits a
    // full weight of 255 with the low 8 bits dropped: 255 * 255 = 65025, and divided by 256 that
    // gives 254. The alpha channel stays 0.
    const std::vector<UInt8> bytes = BasemapBytes(splats);
    for (size_t i = 0; i < 64; i += 4)
        EXPECT_EQ((std::vector<int>{bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]}), (std::vector<int>{254, 254, 254, 0})) << i;
}

// Six splats would need two passes with a splat shader. Here the template's shader is used once,
// its _MainTex shows the base map, and no _Control property is added to it.
TEST_F(SplatTest, ATemplateWithoutSplatCountDrawsOneMaterialWithTheBaseMap)
{
    TerrainData* terrain = NewTerrain();
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(16);
    splats.SetSplatPrototypes(Splats(6));
    Track(splats);
    Material* plain = Material::CreateMaterialFromText("Shader \"Test/Plain\" { Properties { _MainTex (\"m\", 2D) = \"white\" { } } "
                                                       "SubShader { Pass { Color (1, 1, 1, 1) } } }",
                                                       0);
    m_Objects.push_back(plain->GetShader()->GetInstanceID());
    m_Objects.push_back(plain->GetInstanceID());
    SplatMaterials materials{PPtr<TerrainData>(terrain)};
    int count = 0;
    Material* const* list = materials.GetMaterials(plain, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0]->GetShader(), plain->GetShader());
    EXPECT_EQ(list[0]->GetTexture(kMainTex), splats.GetBasemap());
    EXPECT_FALSE(list[0]->HasProperty(kControl));
}

TEST_F(SplatTest, BaseMapTilingRepeatsAndTheLoadingThreadGivesTheSameBytes)
{
    TerrainData* terrain = NewTerrain();
    // Tiles are measured in world units, so the terrain size is set first. On 64 units, tiles of
    // 16 by 8 repeat 4 and 8 times and cover 8 by 4 texels of the 32-texel base map.
    terrain->GetHeightmap().SetSize(Vector3f(64.0f, 10.0f, 64.0f));
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(32);
    std::vector<SplatPrototype> list(2);
    // An uneven pattern is needed: a plain texture would look the same under a wrong offset.
    list[0].texture = PPtr<Texture2D>(NewTexture(8, 8, [](int x, int y) {
        return ColorRGBA32{UInt8(x * 30), UInt8(y * 30), UInt8((x ^ y) * 20), 255};
    }));
    list[1].texture = PPtr<Texture2D>(White());
    for (SplatPrototype& splat : list)
        splat.tileSize = Vector2f(16.0f, 8.0f);
    splats.SetSplatPrototypes(list);
    Track(splats);
    std::vector<float> weights(16 * 16 * 2);
    for (size_t i = 0; i < weights.size(); i += 2)
    {
        weights[i] = float(i % 7) / 6.0f;
        weights[i + 1] = 1.0f - weights[i];
    }
    splats.SetAlphamaps(0, 0, 16, 16, weights.data());
    splats.RecalculateBasemap(true);
    const std::vector<UInt8> reference = BasemapBytes(splats);

    for (SplatPrototype& splat : list)
        splat.tileOffset = splat.tileSize;
    // The list is replaced through the reference, so the base map has to be recalculated
    // explicitly by the next line.
    splats.GetSplatPrototypes() = list;
    splats.RecalculateBasemap(true);
    EXPECT_EQ(BasemapBytes(splats), reference) << "an offset of one tile is no offset";

    splats.RecalculateBasemap(false);
    EXPECT_EQ(BasemapBytes(splats), reference) << "the loading thread's pixels";
    EXPECT_FALSE(splats.IsBasemapDirty());
}

// The log capture must exist before the call that reports. The null texture takes part in the
// blend as white, so the texel is 254 and not the 255 of a terrain without splats.
TEST_F(SplatTest, AMissingSplatTextureIsNamedWithTheTerrainAndDrawsWhite)
{
    TerrainData* terrain = NewTerrain();
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(16);
    std::vector<SplatPrototype> list(1);
    LogCapture log;
    splats.SetSplatPrototypes(list);
    Track(splats);
    EXPECT_NE(std::find(log.Messages().begin(), log.Messages().end(), "Terrain splat 0 is null."), log.Messages().end());
    const std::vector<UInt8> bytes = BasemapBytes(splats);
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{254, 254, 254, 0}));
}

// The fields are filled directly: five splats, a resolution and no alpha textures. CompleteLoad
// has to make the two that five splats need and give layer 0 full weight. It leaves the base map
// marked dirty for a later call.
TEST_F(SplatTest, CompletionAllocatesMissingAlphaTexturesWithLayerZeroFull)
{
    TerrainData* terrain = NewTerrain();
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetAlphamapResolutionField(16);
    splats.GetSplatPrototypes() = Splats(5);
    splats.CompleteLoad(0);
    Track(splats);
    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
    EXPECT_TRUE(splats.IsBasemapDirty());
    std::vector<float> weights(5);
    splats.GetAlphamaps(2, 2, 1, 1, weights.data());
    EXPECT_EQ(weights, (std::vector<float>{1, 0, 0, 0, 0}));
    // The first call does the work and clears the mark, so the second has nothing to do and
    // returns false.
    EXPECT_TRUE(splats.RecalculateBasemapIfDirty());
    EXPECT_FALSE(splats.RecalculateBasemapIfDirty());
}
} // namespace
