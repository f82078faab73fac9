// The terrain asset: its serialized form (type tree, stream bytes, references), its completion
// steps, and who hears "OnTerrainChanged" when.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using terraintest::Changes;
using terraintest::LogCapture;
using terraintest::TerrainChange;
using terraintest::TerrainTest;

namespace
{
using TerrainDataTest = TerrainTest;

// Lists the direct children only, each as "name:type" with a space after it. That is why every
// expected string in the type tree test ends in a space, and why a change of order fails as surely
// as a changed name.
std::string Children(const TypeTree& node)
{
    std::string text;
    for (const TypeTree& child : node.m_Children)
        text += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + " ";
    return text;
}

// Returns the first child with that name, as a reference into the tree, so the tree has to outlive
// it. When the name is missing the test is marked as failed but goes on: the node itself comes
// back, which lets nested lookups such as Element carry on without a null check.
const TypeTree& Child(const TypeTree& node, const char* name)
{
    for (const TypeTree& child : node.m_Children)
        if (child.m_Name == name)
            return child;
    ADD_FAILURE() << "no child " << name;
    return node;
}

// The element node of an array field.
const TypeTree& Element(const TypeTree& field)
{
    // An array field wraps its element twice: the field holds a node "Array", and that holds a
    // node "data" describing one element.
    return Child(Child(field, "Array"), "data");
}

// Builds a reference from a bare instance ID. No test makes objects for the IDs that Fill passes
// in, so the assertions compare numbers and not the objects behind them.
template<class T>
PPtr<T> Ref(SInt32 id)
{
    return PPtr<T>::FromInstanceID(id);
}

// Every kind of data, with a distinct reference in each reference field.
void Fill(TerrainData& terrain)
{
    // The accessors hand out references to the asset's own databases, so each assignment below
    // changes the terrain directly.
    SplatDatabase& splats = terrain.GetSplatDatabase();
    SplatPrototype splat;
    splat.texture = Ref<Texture2D>(1002);
    splat.normalMap = Ref<Texture2D>(1004);
    splat.tileSize = Vector2f(3, 4);
    splat.tileOffset = Vector2f(0.5f, 0.25f);
    splats.GetSplatPrototypes() = {splat};
    splats.GetAlphaTextures() = {Ref<Texture2D>(1006)};
    // 64 and 128 differ from each other and from the 512 that a new terrain writes, so swapped or
    // dropped resolutions show up in the written bytes.
    splats.SetAlphamapResolutionField(64);
    splats.SetBaseMapResolutionField(128);

    DetailDatabase& details = terrain.GetDetailDatabase();
    DetailPatch patch;
    patch.bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    patch.layerIndices = {0, 1, 2};
    // Five one-byte counts end off a four-byte boundary, so whatever follows them reads back right
    // only if writing and reading agree on the padding.
    patch.numberOfObjects = {9, 8, 7, 6, 5};
    details.GetPatches() = {patch};
    DetailPrototype prototype;
    prototype.prototype = Ref<GameObject>(1008);
    prototype.prototypeTexture = Ref<Texture2D>(1010);
    prototype.renderMode = 1;
    details.GetDetailPrototypes() = {prototype};
    details.GetRandomRotations() = {Vector3f(0.1f, 0.2f, 0.3f)};
    details.GetPreloadTextureAtlasData() = {Ref<Texture2D>(1012), Ref<Texture2D>(1014)};

    TreeDatabase& trees = terrain.GetTreeDatabase();
    TreeInstance tree;
    tree.position = Vector3f(0.25f, 0.5f, 0.75f);
    tree.widthScale = 2;
    // Four different channel values, so that a swapped channel order can't go unnoticed when the
    // colour is read back.
    tree.color = ColorRGBA32(1, 2, 3, 4);
    tree.index = 0;
    trees.GetInstances() = {tree};
    TreePrototype treePrototype;
    treePrototype.prefab = Ref<GameObject>(1016);
    treePrototype.bendFactor = 0.5f;
    trees.GetTreePrototypes() = {treePrototype};

    terrain.GetHeightmap().SetDefaultPhysicMaterial(Ref<PhysicMaterial>(1018));
    const float heights[2] = {0.25f, 0.75f};
    terrain.GetHeightmap().SetHeights(4, 9, 2, 1, heights, false);
}

// Records the references that a remap passes over, in the order of the visit. It hands back the ID
// it was given, so the terrain's references stay as they were.
class IDCollector : public GenerateIDFunctor
{
public:
    SInt32 GenerateInstanceID(SInt32 oldInstanceID, TransferMetaFlags) override
    {
        // ID 0 is an empty reference. Leaving it out keeps the list to references that point at
        // something.
        if (oldInstanceID != 0)
            visited.push_back(oldInstanceID);
        return oldInstanceID;
    }
    std::vector<SInt32> visited;
};

TEST_F(TerrainDataTest, TypeTreeLaysOutTheSubDatabases)
{
    // Nothing is filled in here: the terrain's arrays are empty, yet the tree must still describe
    // their element types.
    TerrainData* terrain = NewTerrain();
    TypeTree tree;
    GenerateTypeTree(*terrain, tree);
    EXPECT_EQ(Children(tree), "m_Name:string m_SplatDatabase:SplatDatabase m_DetailDatabase:DetailDatabase m_Heightmap:Heightmap ");
    // Only the lowest flag bit is checked; other bits may be set without failing the test.
    for (const char* node : {"m_SplatDatabase", "m_DetailDatabase", "m_Heightmap"})
        EXPECT_EQ(Child(tree, node).m_MetaFlag & 1u, 1u) << node;
    const TypeTree& splats = Child(tree, "m_SplatDatabase");
    EXPECT_EQ(Children(splats), "m_Splats:vector m_AlphaTextures:vector m_AlphamapResolution:int m_BaseMapResolution:int ");
    EXPECT_EQ(Children(Element(Child(splats, "m_Splats"))), "texture:PPtr<Texture2D> normalMap:PPtr<Texture2D> tileSize:Vector2f tileOffset:Vector2f ");
    const TypeTree& details = Child(tree, "m_DetailDatabase");
    // The trees have a database of their own in memory but no node of their own in the serialized
    // form: m_TreeInstances and m_TreePrototypes sit among the detail fields, ahead of the atlas
    // textures.
    EXPECT_EQ(Children(details),
              "m_Patches:vector m_DetailPrototypes:vector m_PatchCount:int m_PatchSamples:int m_RandomRotations:vector "
              "WavingGrassTint:ColorRGBA m_WavingGrassStrength:float m_WavingGrassAmount:float m_WavingGrassSpeed:float "
              "m_TreeInstances:vector m_TreePrototypes:vector m_PreloadTextureAtlasData:vector ");
    EXPECT_EQ(Children(Element(Child(details, "m_Patches"))), "bounds:AABB layerIndices:vector numberOfObjects:vector ");
    const TypeTree& prototype = Element(Child(details, "m_DetailPrototypes"));
    EXPECT_EQ(prototype.m_Type, "DetailPrototype");
    // The version is pinned next to the field list, so a change to either of them has to be made
    // here as well.
    EXPECT_EQ(prototype.m_Version, 2);
    EXPECT_EQ(Children(prototype),
              "prototype:PPtr<GameObject> prototypeTexture:PPtr<Texture2D> minWidth:float maxWidth:float minHeight:float "
              "maxHeight:float noiseSpread:float bendFactor:float healthyColor:ColorRGBA dryColor:ColorRGBA "
              "lightmapFactor:float renderMode:int usePrototypeMesh:int ");
    EXPECT_EQ(Children(Element(Child(details, "m_TreeInstances"))),
              "position:Vector3f widthScale:float heightScale:float color:ColorRGBA lightmapColor:ColorRGBA index:int ");
    EXPECT_EQ(Children(Element(Child(details, "m_TreePrototypes"))), "prefab:PPtr<GameObject> bendFactor:float ");
    EXPECT_EQ(Children(Child(tree, "m_Heightmap")),
              "m_Heights:vector m_PrecomputedError:vector m_MinMaxPatchHeights:vector "
              "m_DefaultPhysicMaterial:PPtr<PhysicMaterial> m_Width:int m_Height:int m_Levels:int m_Scale:Vector3f ");
}

TEST_F(TerrainDataTest, StreamRoundTripKeepsEveryPart)
{
    TerrainData* source = NewTerrain();
    Fill(*source);
    const std::vector<UInt8> bytes = WriteObjectBytes(*source);
    TerrainData* target = static_cast<TerrainData*>(Object::CreateByClassID(ClassID(TerrainData)));
    // This object is created directly and not through NewTerrain, so its ID is added to the
    // fixture's list by hand.
    m_Objects.push_back(target->GetInstanceID());
    // The count shows that the reader used up the whole stream. A mismatch stops the test here,
    // because the checks below index element [0] of arrays that a failed read could leave empty.
    ASSERT_EQ(ReadObjectBytes(*target, bytes), bytes.size());
    // Writing the copy again compares everything the stream carries. A field that neither
    // direction transfers would still give equal bytes, so the lines below also compare chosen
    // fields with the source or with the literals from Fill.
    EXPECT_EQ(WriteObjectBytes(*target), bytes);
    EXPECT_EQ(target->GetHeightmap().GetHeightSamples(), source->GetHeightmap().GetHeightSamples());
    EXPECT_EQ(target->GetHeightmap().GetMinMaxPatchHeights(), source->GetHeightmap().GetMinMaxPatchHeights());
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // macro argument separators.
    EXPECT_EQ(target->GetDetailDatabase().GetPatches()[0].numberOfObjects, (std::vector<UInt8>{9, 8, 7, 6, 5}));
    EXPECT_EQ(target->GetTreeDatabase().GetInstances()[0].color, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(target->GetTreeDatabase().GetTreePrototypes()[0].prefab.GetInstanceID(), 1016);
    EXPECT_EQ(target->GetSplatDatabase().GetSplatPrototypes()[0].tileOffset.y, 0.25f);
}

TEST_F(TerrainDataTest, RemapVisitsExactlyTheAssetReferences)
{
    TerrainData* terrain = NewTerrain();
    Fill(*terrain);
    IDCollector collector;
    RemapPPtrTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&collector);
    terrain->TransferRemap(remap);
    // The order is that of the serialized fields and not of the numbers: the tree prefab 1016
    // comes before the atlas textures 1012 and 1014 because m_TreePrototypes precedes
    // m_PreloadTextureAtlasData. As the whole list is compared, a reference visited twice or one
    // too many fails too.
    EXPECT_EQ(collector.visited, (std::vector<SInt32>{1002, 1004, 1006, 1008, 1010, 1016, 1012, 1014, 1018}));
}

// Little-endian words, as the stream writes them.
struct ByteBuilder
{
    std::vector<UInt8> bytes;
    void Int(SInt32 value)
    {
        UInt8 raw[4];
        // memcpy keeps the byte order of the host, so the words come out little-endian on a
        // little-endian host.
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    void Float(float value)
    {
        // Passes on the bit pattern and not a converted number: 1.0f is 0x3F800000 and is stored
        // as 00 00 80 3F.
        SInt32 raw;
        std::memcpy(&raw, &value, 4);
        Int(raw);
    }
};

TEST_F(TerrainDataTest, SmallAssetBytesArePinned)
{
    TerrainData* terrain = NewTerrain();
    terrain->SetName("T");
    const float one = 1.0f;
    // Sets one sample to full height. Position (0, 1) is expected at index 1 and not at 33, so the
    // second coordinate runs fastest in the sample array.
    terrain->GetHeightmap().SetHeights(0, 1, 1, 1, &one, false);
    ByteBuilder expected;
    // A string is stored as its length in a word, then its characters, then zeros up to the next
    // multiple of four: "T" takes 4 + 1 + 3 = 8 bytes.
    expected.Int(1);
    expected.bytes.insert(expected.bytes.end(), {'T', 0, 0, 0});
    // Splat database: no splats, no alpha textures, 512, 512.
    for (SInt32 value : {0, 0, 512, 512})
        expected.Int(value);
    // Detail database: no patches or prototypes, 0 patches of 8 samples, no rotations.
    for (SInt32 value : {0, 0, 0, 8, 0})
        expected.Int(value);
    // The grass tint as four floats (0.7, 0.6, 0.5, 0), then the waving strength, amount and speed
    // at 0.5 each.
    for (float value : {0.7f, 0.6f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f})
        expected.Float(value);
    // Three empty arrays, each just a zero count: tree instances, tree prototypes and atlas
    // textures.
    for (SInt32 value : {0, 0, 0})
        expected.Int(value);
    // Heightmap: 33 x 33 samples (sample (0, 1) at 32766), padded to 4 bytes.
    expected.Int(33 * 33);
    for (int i = 0; i < 33 * 33; ++i)
    {
        // The low byte goes first: 32766 is 0x7FFE, so the spike is stored as FE 7F.
        const SInt16 sample = i == 1 ? 32766 : 0;
        expected.bytes.push_back(UInt8(sample & 0xFF));
        expected.bytes.push_back(UInt8(sample >> 8));
    }
    // 1089 samples of two bytes make 2178 bytes, which is two past a multiple of four, so two
    // zeros fill the last word.
    expected.bytes.insert(expected.bytes.end(), {0, 0});
    // Five errors: the root's every other sample misses the spike; bounds: only patch 0 holds it.
    expected.Int(5);
    for (float value : {0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        expected.Float(value);
    // A minimum and a maximum for each of the five patches. Patch 0 has (0, 1). The root comes
    // last and stays at (0, 0), since taking every other sample steps over index 1.
    expected.Int(10);
    for (float value : {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        expected.Float(value);
    // No physic material (file 0, path 0), 33, 33, 1 level, scale (1, 1, 1).
    for (SInt32 value : {0, 0, 33, 33, 1})
        expected.Int(value);
    for (float value : {1.0f, 1.0f, 1.0f})
        expected.Float(value);
    EXPECT_EQ(WriteObjectBytes(*terrain), expected.bytes);
}

TEST_F(TerrainDataTest, UsersHearChangesByAscendingIDSkippingDestroyedOnes)
{
    TerrainData* terrain = NewTerrain();
    terrain->UpdateUsers(1);
    EXPECT_TRUE(Changes().empty());

    GameObject* first = NewUser("first");
    GameObject* second = NewUser("second");
    GameObject* third = NewUser("third");
    // The users are added out of ID order and one of them twice, so the checks below show that the
    // set sorts them and keeps each once.
    terrain->AddUser(third);
    terrain->AddUser(first);
    terrain->AddUser(second);
    terrain->AddUser(first);
    // Null is accepted as an entry of its own and can be looked up. Removing it a second time has
    // no effect, which leaves the three real users.
    terrain->AddUser(nullptr);
    EXPECT_TRUE(terrain->HasUser(nullptr));
    terrain->RemoveUser(nullptr);
    terrain->RemoveUser(nullptr);
    EXPECT_FALSE(terrain->HasUser(nullptr));
    EXPECT_EQ(terrain->GetUsers().size(), 3u);

    // The ID has to be read while the object exists; the pointer must not be used after the
    // destruction below.
    const SInt32 secondID = second->GetInstanceID();
    Forget(secondID);
    objectmodeltest::DestroyGameObject(second);
    terrain->UpdateUsers(16);
    // Objects made at run time count their IDs down: the last made comes first.
    ASSERT_LT(third->GetInstanceID(), first->GetInstanceID());
    EXPECT_EQ(Changes(), (std::vector<TerrainChange>{{third->GetInstanceID(), 16}, {first->GetInstanceID(), 16}}));
    // The destroyed user's ID stays in the set.
    EXPECT_EQ(terrain->GetUsers().count(secondID), 1u);
}

TEST_F(TerrainDataTest, DestroyingTheAssetTellsUsersFirst)
{
    TerrainData* terrain = NewTerrain();
    GameObject* user = NewUser("user");
    terrain->AddUser(user);
    // Taken off the fixture's list first, because the test destroys the terrain itself.
    Forget(terrain->GetInstanceID());
    DestroySingleObject(terrain);
    EXPECT_EQ(Changes(), (std::vector<TerrainChange>{{user->GetInstanceID(), 256}}));
}

// The step recorder is a plain function pointer with no context argument, so the callback and the
// tests share this one list. It outlives each test, and each test that uses it clears it first.
std::vector<std::string>& Steps()
{
    static std::vector<std::string> steps;
    return steps;
}

void RecordStep(TerrainData&, const char* step)
{
    Steps().push_back(step);
}

TEST_F(TerrainDataTest, CompletionStepsRunInOrder)
{
    const struct
    {
        // The argument for CompleteLoad. With 4 the base map is recalculated and the detail
        // prototypes are not refreshed; with 2 it is the other way round, and the base map goes
        // straight to the upload.
        int mode;
        std::vector<std::string> steps;
    } cases[] = {
        {4, {"SplatCompleteLoad", "RefreshTreePrototypes", "Users 8", "Users 8", "RecalculateBasemapIfDirty", "RecalculateBasemap", "UploadBasemap"}},
        {2, {"SplatCompleteLoad", "RefreshDetailPrototypes", "RefreshTreePrototypes", "Users 8", "Users 8", "UploadBasemap"}},
    };
    for (const auto& c : cases)
    {
        TerrainData* terrain = NewTerrain();
        GameObject* user = NewUser("user");
        terrain->AddUser(user);
        Steps().clear();
        Changes().clear();
        // Installed only after the terrain and its user are set up and both logs are cleared, so
        // the lists hold what CompleteLoad does and nothing from the setup or the previous case.
        SetTerrainStepRecorder(&RecordStep);
        // Users are recorded by the probe; merge them into the step list by their flags.
        terrain->CompleteLoad(c.mode);
        SetTerrainStepRecorder(nullptr);
        std::vector<std::string> steps = Steps();
        // Both user messages follow the tree refresh, before the base map step.
        std::vector<std::string> merged;
        for (const std::string& step : steps)
        {
            merged.push_back(step);
            if (step == "RefreshTreePrototypes")
                for (const TerrainChange& change : Changes())
                    merged.push_back("Users " + std::to_string(change.flags));
        }
        EXPECT_EQ(merged, c.steps) << c.mode;
    }
}

TEST_F(TerrainDataTest, LoadingThreadPreparesBaseMapPixelsAndAtlas)
{
    TerrainData* terrain = NewTerrain();
    Steps().clear();
    SetTerrainStepRecorder(&RecordStep);
    terrain->PrepareOnLoadingThread();
    // After the two preparation steps the sequence is the one that mode 2 gives in the test above.
    // No user is registered, so the list holds steps alone.
    terrain->CompleteLoad(2);
    SetTerrainStepRecorder(nullptr);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"RecalculateBasemapPixels", "PrepareDetailAtlas", "SplatCompleteLoad",
                                                 "RefreshDetailPrototypes", "RefreshTreePrototypes", "UploadBasemap"}));
}

TEST_F(TerrainDataTest, ABadHeightmapFromAFileBecomesAFlatGrid)
{
    // A valid width is 16 * 2^levels + 1: 33 for one level, 65 for two. 40 fits no level count,
    // and 33 with two levels contradicts itself. 65 with two levels and 65537 with twelve both
    // obey the formula, so other checks have to catch them: the stream holds only 33 * 33 samples,
    // and twelve levels are too many.
    const struct
    {
        const char* what;
        int width;
        int height;
        int levels;
    } cases[] = {
        {"width not a patch grid", 40, 40, 1},
        {"levels and width disagree", 33, 33, 2},
        {"width and height differ", 33, 65, 1},
        {"more samples than the arrays hold", 65, 65, 2},
        {"too many levels", 16 * 4096 + 1, 16 * 4096 + 1, 12},
        {"negative levels", 33, 33, -1},
    };
    for (const auto& c : cases)
    {
        TerrainData* source = NewTerrain();
        source->SetName("Broken");
        // Write a consistent asset, then patch the heightmap's tail fields and sample count.
        std::vector<UInt8> bytes = WriteObjectBytes(*source);
        TerrainData* target = static_cast<TerrainData*>(Object::CreateByClassID(ClassID(TerrainData)));
        m_Objects.push_back(target->GetInstanceID());
        // The untouched bytes are read first, which shows that the stream is sound before any
        // field in it is overwritten.
        ASSERT_EQ(ReadObjectBytes(*target, bytes), bytes.size());
        // Tail: width, height, levels, scale (3 floats).
        const size_t tail = bytes.size() - 6 * 4;
        // The six words at the end are 24 bytes: width at 0, height at 4, levels at 8, then the
        // scale, which keeps its value. The sample array and its count stay those of a 33 x 33
        // grid.
        std::memcpy(&bytes[tail], &c.width, 4);
        std::memcpy(&bytes[tail + 4], &c.height, 4);
        std::memcpy(&bytes[tail + 8], &c.levels, 4);
        // The read itself still succeeds and uses every byte. The bad values are dealt with in
        // CompleteLoad, not while reading.
        ASSERT_EQ(ReadObjectBytes(*target, bytes), bytes.size());
        LogCapture log;
        target->CompleteLoad(4);
        // Exactly one message is expected, and the test stops otherwise because the next line
        // reads the first message.
        ASSERT_EQ(log.Messages().size(), 1u) << c.what;
        EXPECT_NE(log.Messages()[0].find("Broken"), std::string::npos) << log.Messages()[0];
        EXPECT_EQ(target->GetHeightmap().GetWidth(), 33) << c.what;
        EXPECT_EQ(target->GetHeightmap().GetHeightSamples().size(), 33u * 33u) << c.what;
        // Four patches at the finest level and one root above them, as for a new 33 x 33 terrain.
        EXPECT_EQ(target->GetHeightmap().GetPatchCount(), 5) << c.what;
    }
}
} // namespace
