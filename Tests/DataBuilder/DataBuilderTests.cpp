/*
 * Checks the data builder, which turns a JSON description into the engine's serialized files and
 * archives. Most tests pass a description to Build, which writes the files into a temporary Data
 * folder and opens it, and then load the objects through the engine's own readers to compare their
 * fields. Fault tests go through BuildError or BuildFiles and look for the place and reason in the
 * error text. The tests that run the command line tool are compiled only when its path is defined,
 * and those with managed scripts also need the folder of the assemblies.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/EngineVersion.h"
#include "Runtime/Serialize/FileStream.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/WebArchive.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace
{
enum
{
    CLASS_DataBuilderTestAsset = 201,
};

// An element type for arrays of structs. Its weight starts at 3 and not 0, so a test can tell an
// element that began as the default object's from one that began as zeros.
struct TestPoint
{
    DECLARE_SERIALIZED_TYPE(TestPoint)
    float x = 0;
    float y = 0;
    SInt32 weight = 3;
};

// The order of these calls is the order of the values in the file, and also the order in which a
// description's plain array is matched: [5, 6, 7] gives x 5, y 6 and weight 7.
template<class TransferFunction>
void TestPoint::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(weight, "weight");
}

// An asset with a field of every kind the builder handles.
class DataBuilderTestAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(DataBuilderTestAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    DataBuilderTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // The starting values matter to the tests: a field that a description leaves out must come
    // back with the value given here.
    SInt64 m_Big = 0;
    UInt16 m_Small = 0;
    bool m_Flag = false;
    double m_Precise = 0;
    // The round trip test leaves this field out of its description, so reading 0.5 back shows that
    // defaults are written too.
    float m_Ratio = 0.5f;
    SInt8 m_Signed = 0;
    Vector3f m_Offset = Vector3f(0, 0, 0);
    // Holds one element from the start, so that a description's first element has a default to
    // build on while a second one has none.
    std::vector<TestPoint> m_Points = {TestPoint()};
    std::vector<std::string> m_Labels;
    std::map<std::string, SInt32> m_Scores;
    std::vector<UInt8> m_Raw;
    PPtr<Object> m_Target;
    std::vector<PPtr<Object>> m_Others;
};

// One function serves both reading and writing, so a change of order or alignment here changes the
// layout for both. The names given are the keys that descriptions use under "fields".
template<class TransferFunction>
void DataBuilderTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Big, "m_Big");
    transfer.Transfer(m_Small, "m_Small");
    transfer.Transfer(m_Flag, "m_Flag");
    // The UInt16 and the bool before this take three bytes together, so padding is needed before
    // the wider field that follows. Reader and writer both come through here and skip the same
    // bytes.
    transfer.Align();
    transfer.Transfer(m_Precise, "m_Precise");
    transfer.Transfer(m_Ratio, "m_Ratio");
    transfer.Transfer(m_Signed, "m_Signed");
    // A single SInt8 was just transferred, and the vector after it must not begin at an odd
    // offset.
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Points, "m_Points");
    transfer.Transfer(m_Labels, "m_Labels");
    transfer.Transfer(m_Scores, "m_Scores");
    // A typeless block is transferred as its size and then its bytes. On writing, the size comes
    // from the vector; on reading, the transfer replaces it with the size from the file.
    UInt32 size = UInt32(m_Raw.size());
    transfer.TransferTypeless(&size, "m_Raw");
    // The vector must have its new size before its data pointer is taken below, otherwise the
    // bytes would be read into a buffer of the old size.
    if (transfer.IsReading())
        m_Raw.resize(size);
    transfer.TransferTypelessData(size, m_Raw.data());
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Others, "m_Others");
}

IMPLEMENT_CLASS(DataBuilderTestAsset)
IMPLEMENT_OBJECT_SERIALIZE(DataBuilderTestAsset)

void RegisterTestClasses()
{
    RegisterClass_DataBuilderTestAsset();
}

// Holds what the tests share: the object model started with the extra test asset class, a Data
// folder for the built files, and helpers for a build that should work and one that should fail.
// The test framework makes a new fixture for each test, so no test sees the files of another.
class DataBuilder : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(&RegisterTestClasses); }

    // Building and opening are one step, because the objects can be loaded by path and local ID
    // only once the folder is open.
    void Build(const std::string& description)
    {
        BuildInto(description, m_Data.Folder());
        m_Data.Open();
    }

    // Expects the build to fail and hands back its message. The empty second argument means there
    // is no source folder, so a description that names a source file cannot be built through here.
    // The checks do not stop the test, since the framework's stopping ones cannot be used in a
    // function that returns a value.
    static std::string BuildError(const std::string& description)
    {
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        EXPECT_FALSE(databuilder::BuildFiles(description, "", files, error)) << "built: " << description;
        // A failed build must hand out nothing, not even the files that were finished before the
        // fault was met.
        EXPECT_TRUE(files.empty());
        return error;
    }

    DataFolder m_Data;
};

TEST_F(DataBuilder, SceneRoundTripsThroughThePersistentManager)
{
    // Shows the ways to write a reference: a bare number is a local ID in the same file, an object
    // with "file" and "local" reaches another file, "file" 0 is the file itself, and null is no
    // object. A class may be given by name or by number, as for object 20. The first file also
    // refers forward, since object 18 lists components that are described after it.
    Build(R"({"files": [
      {"path": "mainData", "objects": [
        {"class": "TagManager", "local": 3, "fields": {"tags": ["Enemy", "Pickup"]}},
        {"class": "GameObject", "local": 18, "fields": {"m_Name": "Root", "m_Component": [19, 20], "m_IsActive": true, "m_Layer": 8}},
        {"class": "Transform", "local": 19, "fields": {"m_GameObject": 18, "m_Children": [22], "m_LocalPosition": [1, 2, 3]}},
        {"class": 2, "local": 20, "fields": {"m_GameObject": 18}},
        {"class": "GameObject", "local": 21, "fields": {"m_Name": "Child", "m_Component": [22], "m_IsActive": true, "m_Tag": 20001}},
        {"class": "Transform", "local": 22, "fields": {"m_GameObject": 21, "m_Father": 19, "m_LocalScale": {"x": 2}}}
      ]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "DataBuilderTestAsset", "local": 1, "fields": {
          "m_Name": "Asset", "m_Target": {"file": "mainData", "local": 21},
          "m_Others": [2, {"file": "mainData", "local": 18}, null, {"file": 0, "local": 1}]}},
        {"class": "DataBuilderTestAsset", "local": 2, "fields": {"m_Name": "Other"}}
      ]}
    ]})");

    // The tags are loaded first because the names are looked up through them. "Pickup" is the
    // second in the list and has the number 20001, which is the m_Tag the child is given.
    ASSERT_NE(m_Data.LoadAs<TagManager>("mainData", 3), nullptr);
    EXPECT_EQ(StringToTag("Pickup"), 20001);

    GameObject* root = m_Data.LoadAs<GameObject>("mainData", 18);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "Root");
    EXPECT_TRUE(root->IsSelfActive());
    EXPECT_EQ(root->GetLayer(), 8);
    ASSERT_EQ(root->GetComponentCount(), 2);
    // Each component's class comes from the object the entry refers to.
    EXPECT_EQ(root->GetComponentClassIDAtIndex(0), ClassID(Transform));
    // Object 20 was described by the class number 2, and this shows that it is the Component
    // class.
    EXPECT_EQ(root->GetComponentClassIDAtIndex(1), ClassID(Component));
    // The link is checked in both directions: the object lists the component, and the component
    // names the object as its owner.
    EXPECT_EQ(root->GetComponentPtrAtIndex(1)->GetGameObject(), root);

    Transform* rootTransform = static_cast<Transform*>(root->GetTransformComponent());
    ASSERT_NE(rootTransform, nullptr);
    EXPECT_EQ(rootTransform->GetLocalPosition(), Vector3f(1, 2, 3));
    ASSERT_EQ(rootTransform->GetChildCount(), 1);
    Transform* child = rootTransform->GetChild(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), rootTransform);
    // Fields not given keep the default object's values.
    EXPECT_EQ(child->GetLocalScale(), Vector3f(2, 1, 1));
    GameObject* childObject = child->GetGameObject();
    ASSERT_NE(childObject, nullptr);
    EXPECT_STREQ(childObject->GetName(), "Child");
    EXPECT_EQ(TagToString(UInt32(childObject->GetTag())), "Pickup");

    DataBuilderTestAsset* asset = m_Data.LoadAs<DataBuilderTestAsset>("sharedassets0.assets", 1);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), "Asset");
    // Following this pointer leads from the asset file into mainData and must give the very child
    // that was reached through the hierarchy above.
    EXPECT_EQ(asset->m_Target.Deref(), childObject);
    ASSERT_EQ(asset->m_Others.size(), 4u);
    // Compared by instance ID, so the check itself does not have to follow the pointer to object
    // 2.
    EXPECT_EQ(asset->m_Others[0].GetInstanceID(), m_Data.InstanceID("sharedassets0.assets", 2));
    EXPECT_EQ(asset->m_Others[1].Deref(), root);
    // A null in the description reads back as instance ID 0.
    EXPECT_EQ(asset->m_Others[2].GetInstanceID(), 0);
    EXPECT_EQ(asset->m_Others[3].Deref(), asset);
    // The cross-file references made the writer list mainData as the asset file's external.
    SerializedFile* shared = m_Data.Manager().GetSerializedFile("sharedassets0.assets");
    ASSERT_NE(shared, nullptr);
    // The asset refers to mainData twice, through objects 21 and 18, yet the file is listed once.
    ASSERT_EQ(shared->GetExternals().size(), 1u);
    EXPECT_EQ(shared->GetExternals()[0].pathName, "mainData");
}

TEST_F(DataBuilder, NavMeshDescriptionsBecomeLiveTileMeshes)
{
    // The tile holds two quads that share the edge between vertices 2 and 3: the first covers x
    // from 0 to 5, the second x from 5 to 10. Vertices are given as a flat list of x, y, z, so 18
    // numbers make six of them. The settings object refers to a file that is described after its
    // own.
    Build(R"({"files": [
      {"path": "level0", "objects": [
        {"class": "NavMeshSettings", "local": 1, "fields": {"m_NavMesh": {"file": "sharedassets0.assets", "local": 2}}}
      ]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "NavMesh", "local": 2, "fields": {"m_Name": "Floor"}, "navMesh": {
          "tiles": [{"verts": [0,0,0, 0,0,10, 5,0,10, 5,0,0, 10,0,10, 10,0,0],
                     "polys": [{"verts": [0,1,2,3]}, {"verts": [3,2,4,5], "flags": 2, "area": 2}]}]}}
      ]}
    ]})");
    NavMesh* mesh = m_Data.LoadAs<NavMesh>("sharedassets0.assets", 2);
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->GetName(), "Floor");
    ASSERT_NE(mesh->GetTileMesh(), nullptr);
    const dtNavTile* tile = mesh->GetTileMesh()->getTile(0);
    // A tile slot exists even when nothing was added to it; the header is set only for a tile that
    // is in use, so it is checked before the polygons are read.
    ASSERT_NE(tile->header, nullptr);
    ASSERT_EQ(tile->header->polyCount, 2);
    // Only the second polygon was given flags and an area, so these values show that they stay
    // with the right polygon.
    EXPECT_EQ(tile->polys[1].flags, 2u);
    EXPECT_EQ(tile->polys[1].area(), 2);
    NavMeshSettings* settings = m_Data.LoadAs<NavMeshSettings>("level0", 1);
    ASSERT_NE(settings, nullptr);
    // The settings must lead to the same mesh object that was loaded directly, not to a second
    // copy of it.
    EXPECT_EQ(settings->GetNavMesh(), mesh);
}

// Rows of normalized heights, row j along x at z = j, as a JSON array: a ramp rising along x with
// the given sample values replaced.
std::string HeightRows(int side, const std::map<std::pair<int, int>, std::string>& replaced)
{
    std::string rows = "[";
    for (int j = 0; j < side; ++j)
    {
        rows += j == 0 ? "[" : ", [";
        for (int i = 0; i < side; ++i)
        {
            // The key is the column and then the row, so {3, 5} replaces the fourth number of the
            // sixth row.
            const auto found = replaced.find({i, j});
            // A replacement is pasted in as raw JSON text, which lets a test break a row on
            // purpose. For a side of 33 the ramp goes in steps of 1/32 = 0.03125, so the six
            // decimals that to_string prints hold each value exactly.
            rows += (i == 0 ? "" : ",") + (found != replaced.end() ? found->second : std::to_string(double(i) / (side - 1)));
        }
        rows += "]";
    }
    return rows + "]";
}

TEST_F(DataBuilder, HeightmapDescriptionsGoThroughTheEnginesHeightmap)
{
    // Resolution 50 makes the engine's 33 x 33 grid; out-of-range heights are clamped on write.
    Build(R"({"files": [{"path": "sharedassets0.assets", "objects": [
        {"class": "TerrainData", "local": 2, "fields": {"m_Name": "Hill"},
         "heightmap": {"resolution": 50, "size": [64, 10, 32], "heights": )" +
          HeightRows(33, {{{3, 5}, "1.5"}, {{4, 5}, "-0.2"}, {{32, 0}, "0.5"}}) + "}}]}]}");
    TerrainData* terrain = m_Data.LoadAs<TerrainData>("sharedassets0.assets", 2);
    ASSERT_NE(terrain, nullptr);
    EXPECT_STREQ(terrain->GetName(), "Hill");
    const Heightmap& heightmap = terrain->GetHeightmap();
    ASSERT_EQ(heightmap.GetWidth(), 33);
    ASSERT_EQ(heightmap.GetHeight(), 33);
    EXPECT_EQ(heightmap.GetLevels(), 1);
    // The scale is the distance between samples: 64 / 32 = 2 along x and 32 / 32 = 1 along z, with
    // the full height of 10 for y.
    EXPECT_EQ(heightmap.GetScale(), Vector3f(2, 10, 1));
    const std::vector<SInt16>& samples = heightmap.GetHeightSamples();
    ASSERT_EQ(samples.size(), 33u * 33u);
    // A height of 1 is stored as 32766, so 0.5 becomes 16383. The replaced 1.5 is held at 32766
    // and -0.2 at 0. The last three cases are on the untouched ramp, where column 16 is 16 / 32 =
    // 0.5.
    const struct
    {
        int x, y;
        SInt16 sample;
    } cases[] = {{3, 5, 32766}, {4, 5, 0}, {32, 0, 16383}, {16, 9, 16383}, {0, 7, 0}, {32, 7, 32766}};
    // The samples are stored column by column, while the description gives rows: column 3 of row 5
    // is at 3 * 33 + 5 = 104. With the two swapped, the replaced samples would be looked for in
    // the wrong cells.
    for (const auto& c : cases)
        EXPECT_EQ(samples[size_t(c.x) * 33 + size_t(c.y)], c.sample) << c.x << ", " << c.y;
    // The engine's patch errors and bounds came along: five patches, the root spanning 0 .. 1.
    ASSERT_EQ(heightmap.GetPrecomputedErrors().size(), 5u);
    // Each patch has a minimum and a maximum, so five patches give ten numbers. The root is the
    // last patch and has the entries 8 and 9.
    ASSERT_EQ(heightmap.GetMinMaxPatchHeights().size(), 10u);
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights()[8], 0.0f);
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights()[9], 1.0f);
    EXPECT_GT(*std::max_element(heightmap.GetPrecomputedErrors().begin(), heightmap.GetPrecomputedErrors().end()), 0.0f);
    // 0.75 along x falls on column 24, where the ramp is 24 / 32 = 0.75, and with a height of 10
    // that makes 7.5. The stored sample is cut to a whole number, which shifts the result by about
    // 0.00015 and needs the tolerance.
    EXPECT_NEAR(heightmap.GetInterpolatedHeight(0.75f, 0.5f), 7.5f, 1e-3f);
}

// Rows of a side x side grid whose cell (i, j) holds value(i, j).
std::string GridRows(int side, const std::function<std::string(int, int)>& value)
{
    std::string rows = "[";
    for (int j = 0; j < side; ++j)
    {
        rows += j == 0 ? "[" : ", [";
        for (int i = 0; i < side; ++i)
            rows += (i == 0 ? "" : ",") + value(i, j);
        // Closes the row; the comma between rows is written when the next one opens, so the last
        // row has none after it.
        rows += "]";
    }
    return rows + "]";
}

TEST_F(DataBuilder, SplatsAndDetailsAreDescribedWithTheirMapsAndLayers)
{
    // Five splats (two alpha textures): layer 1 weighs the x half above 8, layer 0 the rest. One
    // detail prototype with 3 objects in the cells of the first column.
    const std::string layer0 = GridRows(16, [](int i, int) { return i < 8 ? "1" : "0"; });
    // The two weight maps are each other's opposite, so the weights of a cell add up to 1.
    const std::string layer1 = GridRows(16, [](int i, int) { return i < 8 ? "0" : "1"; });
    const std::string empty = GridRows(16, [](int, int) { return "0"; });
    const std::string counts = GridRows(16, [](int i, int) { return i == 0 ? "3" : "0"; });
    // An alpha texture carries four layers, so five splats need two of them. The IDs 20 and 21 are
    // for textures that no object in the description defines. Only the first splat states a tile
    // size, which leaves the others to show the default.
    Build(R"({"files": [{"path": "sharedassets0.assets", "objects": [
        {"class": "Texture2D", "local": 7, "fields": {"m_Name": "Grass"}},
        {"class": "TerrainData", "local": 2, "fields": {"m_Name": "Field"},
         "heightmap": {"resolution": 33, "size": [32, 4, 32]},
         "splats": {"alphamapResolution": 16, "alphaTextures": [20, 21],
                    "prototypes": [{"texture": 7, "tileSize": [4, 4]}, {"texture": 7}, {"texture": 7}, {"texture": 7}, {"texture": 7}],
                    "alphamaps": [)" + layer0 + "," + layer1 + "," + empty + "," + empty + "," + empty + R"(]},
         "details": {"resolution": 16, "resolutionPerPatch": 8, "prototypes": [{"prototypeTexture": 7, "renderMode": 0}],
                     "layers": [)" + counts + R"(]}}]}]})");
    TerrainData* terrain = m_Data.LoadAs<TerrainData>("sharedassets0.assets", 2);
    ASSERT_NE(terrain, nullptr);
    SplatDatabase& splats = terrain->GetSplatDatabase();
    ASSERT_EQ(splats.GetDepth(), 5);
    EXPECT_EQ(splats.GetSplatPrototypes()[0].tileSize, Vector2f(4, 4));
    // The second splat gave no tileSize and gets the default of 15 by 15.
    EXPECT_EQ(splats.GetSplatPrototypes()[1].tileSize, Vector2f(15, 15));
    ASSERT_EQ(splats.GetAlphaTextureCount(), 2);
    // The first four layers do not need this second texture; it is there for the fifth.
    ASSERT_NE(splats.GetAlphaTexture(1), nullptr);
    EXPECT_EQ(splats.GetAlphamapResolution(), 16);
    // The weights come row by row, with the five layers of a cell side by side. Layer 1 in column
    // 7 of row 3 is therefore at (3 * 16 + 7) * 5 + 1 = 276.
    std::vector<float> weights(size_t(16 * 16 * 5));
    splats.GetAlphamaps(0, 0, 16, 16, weights.data());
    // The columns are the two outer ones and the two on either side of the border at 8, where a
    // map shifted by one cell would show.
    for (const int i : {0, 7, 8, 15})
    {
        EXPECT_FLOAT_EQ(weights[size_t((3 * 16 + i) * 5 + 0)], i < 8 ? 1.0f : 0.0f) << i;
        EXPECT_FLOAT_EQ(weights[size_t((3 * 16 + i) * 5 + 1)], i < 8 ? 0.0f : 1.0f) << i;
        // Layer 4 is stored in the second alpha texture, so a mix-up between the two textures
        // would be seen here.
        EXPECT_FLOAT_EQ(weights[size_t((3 * 16 + i) * 5 + 4)], 0.0f) << i;
    }
    DetailDatabase& details = terrain->GetDetailDatabase();
    ASSERT_EQ(details.GetDetailPrototypes().size(), 1u);
    EXPECT_EQ(details.GetDetailPrototypes()[0].renderMode, 0);
    // The width was not described, so this is the prototype's default.
    EXPECT_EQ(details.GetDetailPrototypes()[0].maxWidth, 2.0f);
    EXPECT_EQ(details.GetDetailResolution(), 16);
    std::vector<int> layer(16 * 16, 0);
    details.GetLayer(0, 0, 16, 16, 0, layer.data());
    // The index is row times 16 plus column, so this is column 0 of row 5 and the next check is
    // its neighbour in column 1. Reading rows as columns would not give 3 and then 0.
    EXPECT_EQ(layer[5 * 16 + 0], 3);
    EXPECT_EQ(layer[5 * 16 + 1], 0);

    // A splat list without its alpha textures' IDs, details on another class.
    EXPECT_NE(BuildError(R"({"files": [{"path": "mainData", "objects": [{"class": "TerrainData", "local": 2,
        "splats": {"alphamapResolution": 16, "prototypes": [{"texture": 0}]}}]}]})").find("\"alphaTextures\" must list 1"), std::string::npos);
    EXPECT_NE(BuildError(R"({"files": [{"path": "mainData", "objects": [{"class": "Mesh", "local": 2,
        "details": {"resolution": 16, "resolutionPerPatch": 8, "prototypes": []}}]}]})").find("describes a TerrainData object only"), std::string::npos);
}

TEST_F(DataBuilder, BadHeightmapDescriptionsNameTheirField)
{
    // Wraps one heightmap in a complete description. The class name can be changed, so that the
    // last case can put a heightmap on an object that has no use for one.
    auto scene = [](const std::string& heightmap, const char* className = "TerrainData") {
        return std::string(R"({"files": [{"path": "mainData", "objects": [{"class": ")") + className + R"(", "local": 3, "heightmap": )" +
               heightmap + "}]}]}";
    };
    // Each expected text is a part of the message, and the first case also covers the full path to
    // the fault. The 1e30 is a finite number but above the limit of 1000000. The replaced cell "1,
    // 2" gives row 4 a 34th number, and the quoted word puts a string into row 2.
    const struct
    {
        std::string description;
        std::string expected;
    } cases[] = {
        {scene(R"({"size": [1, 1, 1]})"), "'mainData': object 3 (TerrainData): \"heightmap\": \"resolution\" must be an integer from 1 to 32769"},
        {scene(R"({"resolution": 40000, "size": [1, 1, 1]})"), "\"resolution\" must be an integer from 1 to 32769"},
        {scene(R"({"resolution": 33.5, "size": [1, 1, 1]})"), "\"resolution\" must be an integer from 1 to 32769"},
        {scene(R"({"resolution": 33, "size": [1, 1]})"), "\"size\" must be 3 finite numbers [x, y, z] of at most 1000000, x and z above 0, y at least 0"},
        {scene(R"({"resolution": 33, "size": [0, 1, 1]})"), "\"size\" must be 3 finite numbers"},
        {scene(R"({"resolution": 33, "size": [1, -1, 1]})"), "\"size\" must be 3 finite numbers"},
        {scene(R"({"resolution": 33, "size": [1e30, 1, 1]})"), "\"size\" must be 3 finite numbers"},
        // 32769 x 32769 samples are more than the memory manager gives in one block: refused, not
        // a stop of the builder.
        {scene(R"({"resolution": 30000, "size": [1, 1, 1]})"), "\"heightmap\": no memory for a 32769 x 32769 heightmap"},
        {scene(R"({"resolution": 40, "size": [1, 1, 1], "heights": [[0]]})"),
         "\"heights\" must be 33 rows (the grid of resolution 40 is 33 x 33)"},
        {scene(R"({"resolution": 33, "size": [1, 1, 1], "heights": )" + HeightRows(33, {{{0, 4}, "1, 2"}}) + "}"),
         "\"heights\"[4] must be 33 numbers"},
        {scene(R"({"resolution": 33, "size": [1, 1, 1], "heights": )" + HeightRows(33, {{{7, 2}, "\"high\""}}) + "}"),
         "\"heights\"[2] must hold finite numbers"},
        {scene(R"({"resolution": 33, "size": [1, 1, 1], "rows": []})"), "\"heightmap\": unknown key 'rows'"},
        {scene(R"({"resolution": 33, "size": [1, 1, 1]})", "Mesh"), "'mainData': objects[0]: \"heightmap\" describes a TerrainData object only"},
    };
    for (const auto& test : cases)
    {
        // BuildError itself fails the test if the description is built after all, so the search
        // below judges only the wording.
        const std::string error = BuildError(test.description);
        EXPECT_NE(error.find(test.expected), std::string::npos) << "error: " << error << "\nexpected: " << test.expected;
    }
}

TEST_F(DataBuilder, FieldsOfEveryKindRoundTrip)
{
    // The values sit at the limits of their types: -9000000000 does not fit in 32 bits, 65535 is
    // the largest UInt16 and -128 the smallest SInt8. A struct can be given by names or as a plain
    // array, and a map as an object or as a list of pairs. The second asset has an empty byte
    // block, so that a size of 0 is read too.
    Build(R"({"files": [{"path": "sharedassets0.assets", "objects": [
      {"class": "DataBuilderTestAsset", "local": 1, "fields": {
        "m_Big": -9000000000, "m_Small": 65535, "m_Flag": true, "m_Precise": 0.1, "m_Signed": -128,
        "m_Offset": {"z": -1.5},
        "m_Points": [{"y": 2}, [5, 6, 7]],
        "m_Labels": ["a", "", "three", [0, 200, 65]],
        "m_Scores": {"b": 2, "a": -1},
        "m_Raw": [1, 2, 3, 255]
      }},
      {"class": "DataBuilderTestAsset", "local": 2, "fields": {"m_Scores": [["x", 9], ["y", 10]], "m_Raw": []}}
    ]}]})");

    DataBuilderTestAsset* asset = m_Data.LoadAs<DataBuilderTestAsset>("sharedassets0.assets", 1);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Big, -9000000000LL);
    EXPECT_EQ(asset->m_Small, 65535);
    EXPECT_TRUE(asset->m_Flag);
    // Compared exactly as a double: a value that had passed through a float on the way would no
    // longer be equal to 0.1.
    EXPECT_EQ(asset->m_Precise, 0.1);
    EXPECT_EQ(asset->m_Ratio, 0.5f);
    EXPECT_EQ(asset->m_Signed, -128);
    // Only z was described, so x and y keep the zeros of the default object.
    EXPECT_EQ(asset->m_Offset, Vector3f(0, 0, -1.5f));
    ASSERT_EQ(asset->m_Points.size(), 2u);
    // The first element starts from the default object's element, a new one from zeros.
    EXPECT_EQ(asset->m_Points[0].y, 2);
    EXPECT_EQ(asset->m_Points[0].weight, 3);
    EXPECT_EQ(asset->m_Points[1].x, 5);
    // The element was given as [5, 6, 7], so its third number is the weight, in the order in which
    // the struct transfers its fields.
    EXPECT_EQ(asset->m_Points[1].weight, 7);
    // A string given by its bytes keeps bytes that are not text.
    EXPECT_EQ(asset->m_Labels, (std::vector<std::string>{"a", "", "three", std::string("\0\xC8" "A", 3)}));
    // The description lists "b" before "a", but a map is sorted by key, so the order given there
    // is lost.
    EXPECT_EQ(asset->m_Scores, (std::map<std::string, SInt32>{{"a", -1}, {"b", 2}}));
    EXPECT_EQ(asset->m_Raw, (std::vector<UInt8>{1, 2, 3, 255}));

    DataBuilderTestAsset* other = m_Data.LoadAs<DataBuilderTestAsset>("sharedassets0.assets", 2);
    ASSERT_NE(other, nullptr);
    // The same kind of field, this time described as a list of pairs.
    EXPECT_EQ(other->m_Scores, (std::map<std::string, SInt32>{{"x", 9}, {"y", 10}}));
    EXPECT_TRUE(other->m_Raw.empty());
    // Every object read exactly the bytes it was written with.
    SerializedFile* file = m_Data.Manager().GetSerializedFile("sharedassets0.assets");
    ASSERT_NE(file, nullptr);
    // Each object begins at a multiple of 8 bytes, however long the one before it is.
    for (const SerializedObjectEntry& entry : file->GetObjects())
        EXPECT_EQ(entry.byteStart % 8, 0u);
}

TEST_F(DataBuilder, FormerFieldNamesOfTheRenameTablesReachTheirFields)
{
    // Descriptions written before the physics fields were renamed.
    Build(R"({"files": [
      {"path": "mainData", "objects": [
        {"class": "PhysicsManager", "local": 11, "fields": {"m_BounceTreshold": 3.5, "m_SolverIterationCount": 9}}
      ]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "PhysicMaterial", "local": 1, "fields": {"m_Name": "Rubber", "bouncyness": 0.75, "dynamicFriction": 0.25}},
        {"class": "PhysicMaterial", "local": 2, "fields": {"m_Name": "Current", "bounciness": 0.5}}
      ]}
    ]})");
    // This material uses the old spelling "bouncyness" beside a field whose name did not change,
    // so both kinds of name are read in one object.
    PhysicMaterial* rubber = m_Data.LoadAs<PhysicMaterial>("sharedassets0.assets", 1);
    ASSERT_NE(rubber, nullptr);
    EXPECT_EQ(rubber->GetBounciness(), 0.75f);
    EXPECT_EQ(rubber->GetDynamicFriction(), 0.25f);
    // The second material uses the present name, which must go on working next to the former one.
    PhysicMaterial* current = m_Data.LoadAs<PhysicMaterial>("sharedassets0.assets", 2);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetBounciness(), 0.5f);
    PhysicsManager* physics = m_Data.LoadAs<PhysicsManager>("mainData", 11);
    ASSERT_NE(physics, nullptr);
    // The description spells the field "m_BounceTreshold"; the value must still arrive in the
    // threshold.
    EXPECT_EQ(physics->GetBounceThreshold(), 3.5f);
    EXPECT_EQ(physics->GetSolverIterationCount(), 9);

    // A name that is neither a field nor a former one is still refused.
    EXPECT_NE(BuildError(R"({"files": [{"path": "mainData", "objects": [
      {"class": "PhysicMaterial", "local": 1, "fields": {"bouncyness2": 1}}]}]})")
                  .find("unknown field 'bouncyness2'"),
              std::string::npos);
}

TEST_F(DataBuilder, FileLayoutOptionsRawObjectsAndCompanions)
{
    // Created before the build, so that a message from building, opening or loading would be
    // caught by the check at the end.
    LogRecorder log;
    // Sets the format version, the engine version and the external files by hand instead of
    // leaving them to the builder. Object 6 is given as raw bytes under a class number, object 7
    // is marked as destroyed, and the companions are written as files beside this one.
    Build(R"({"files": [
      {"path": "level0", "version": 8, "longPathIDs": true, "pathIDHighWord": 1, "engineVersion": "0.9\n1",
       "externals": ["sharedassets1.assets"],
       "objects": [
         {"class": "GameObject", "local": 5, "fields": {"m_Name": "Old"}},
         {"class": 1012, "local": 6, "data": [1, 2, 3]},
         {"class": "GameObject", "local": 7, "destroyed": true}
       ],
       "companions": {"resS": {"text": "streamed"}, "resG": {"bytes": [7, 8]}}}
    ]})");

    SerializedFile* file = m_Data.Manager().GetSerializedFile("level0");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetFormatVersion(), 8);
    // The destroyed object still has its entry in the table, so there are three and not two.
    ASSERT_EQ(file->GetObjects().size(), 3u);
    EXPECT_EQ(file->GetObjects()[0].localIdentifierInFile, 5);
    EXPECT_EQ(file->GetClassID(6), 1011);
    // The raw object has exactly the three bytes that were given; any padding after them is not
    // counted in its size.
    EXPECT_EQ(file->GetObjects()[1].byteSize, 3u);
    // The entry of object 7 is in the file, but the object must not be offered for loading.
    EXPECT_FALSE(file->IsAvailable(7));
    // No object refers to this file; it is listed only because the description names it.
    ASSERT_EQ(file->GetExternals().size(), 1u);
    EXPECT_EQ(file->GetExternals()[0].pathName, "sharedassets1.assets");
    // Image 0 is the .resG companion, whose two bytes give the size checked next.
    ASSERT_NE(file->GetResourceImage(0), nullptr);
    EXPECT_EQ(file->GetResourceImage(0)->GetSize(), 2u);
    // Image 2 is the .resS companion. It is marked as streamed, so its length is checked on the
    // file itself: "streamed" has eight characters.
    ASSERT_NE(file->GetResourceImage(2), nullptr);
    EXPECT_TRUE(file->GetResourceImage(2)->IsStreamed());
    EXPECT_EQ(GetFileLength(m_Data.Folder() + "/level0.resS"), 8);

    GameObject* old = m_Data.LoadAs<GameObject>("level0", 5);
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(old->GetName(), "Old");
    // The bare game object is repaired as it loads; nothing else is said.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Transform component could not be found on game object. Adding one!"});
}

// Every fault names where it is; nothing is built.
TEST_F(DataBuilder, FaultsAreRefusedWithTheirPlace)
{
    // The expected text is a part of the message, from the file and object down to the field and
    // the index within it. For the AudioManager case, the manager belongs at local ID 4, which is
    // slot 3 plus 1, while ID 9 is the place of another manager. In the case that ends after the
    // opening bracket, the text is 11 characters long, so the parser stops at column 12.
    const struct
    {
        const char* description;
        const char* expected;
    } cases[] = {
        {R"({"files": [{"path": "mainData", "objects": [{"class": "Nope", "local": 1}]}]})",
         "'mainData': objects[0]: unknown class 'Nope'"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "GameObject", "local": 1, "fields": {"m_Nmae": "x"}}]}]})",
         "'mainData': object 1 (GameObject): unknown field 'm_Nmae' (fields of the object: m_Component, m_Layer, m_Name, m_Tag, m_IsActive)"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "Transform", "local": 2, "fields": {"m_LocalPosition": {"w": 1}}}]}]})",
         "'mainData': object 2 (Transform): unknown field 'm_LocalPosition.w'"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "Transform", "local": 2, "fields": {"m_LocalPosition": {"x": "far"}}}]}]})",
         "'mainData': object 2 (Transform): 'm_LocalPosition.x' expects a number (float), got \"far\""},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "Transform", "local": 2, "fields": {"m_LocalScale": [1, 2]}}]}]})",
         "'m_LocalScale' expects an array of 3 values (x, y, z), got [1,2]"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "GameObject", "local": 1, "fields": {"m_Tag": 70000}}]}]})",
         "'m_Tag' expects an integer from 0 to 65535 (UInt16), got 70000"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "GameObject", "local": 1, "fields": {"m_Name": 5}}]}]})",
         "'m_Name' expects a string, got 5"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "GameObject", "local": 1, "fields": {"m_Name": [65, -1]}}]}]})",
         "'m_Name[1]' expects an integer from 0 to 255"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "GameObject", "local": 1, "fields": {"m_IsActive": 2}}]}]})",
         "'m_IsActive' expects true or false, got 2"},
        // Byte blocks are held whole, but a bad element is still named by its place.
        {R"({"files": [{"path": "sharedassets0.assets", "objects": [{"class": "DataBuilderTestAsset", "local": 1, "fields": {"m_Raw": [1, 256]}}]}]})",
         "'m_Raw[1]' expects an integer from 0 to 255 (UInt8), got 256"},
        {R"({"files": [{"path": "sharedassets0.assets", "objects": [{"class": "DataBuilderTestAsset", "local": 1, "fields": {"m_Raw": "xy"}}]}]})",
         "'m_Raw' expects an array, got \"xy\""},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "Transform", "local": 2, "fields": {"m_Father": 9}}]}]})",
         "'mainData': object 2 (Transform): 'm_Father': local ID 9 is not an object of 'mainData'"},
        {R"({"files": [{"path": "a", "objects": [{"class": "Transform", "local": 2, "fields": {"m_Father": {"file": "b", "local": 4}}}]},
                       {"path": "b", "objects": []}]})",
         "'m_Father': local ID 4 is not an object of 'b'"},
        {R"({"files": [{"path": "a", "objects": [{"class": "GameObject", "local": 1, "fields": {"m_Component": [{"file": "elsewhere", "local": 3}]}}]}]})",
         "'m_Component[0]': the class of {\"file\":\"elsewhere\",\"local\":3} is not known here"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "Behaviour", "local": 1, "fields": {}}]}]})",
         "'mainData': object 1 (Behaviour): the class cannot be created"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": 1, "local": 1}, {"class": 4, "local": 1}]}]})",
         "'mainData': local ID 1 is used twice"},
        // The player stops at a global manager in another manager's slot.
        {R"({"files": [{"path": "mainData", "objects": [{"class": "AudioManager", "local": 9}]}]})",
         "'mainData': object 9 (AudioManager): local ID 9 is the AnimationManager's place (a global manager sits at its slot + 1: "
         "local ID 4 for the AudioManager)"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "GameObject", "local": 0}]}]})",
         "\"local\" must be an integer of at least 1, got 0"},
        {R"({"files": [{"path": "mainData", "version": 1}]})", "format version 1 does not exist"},
        {R"({"files": [{"path": "../outside"}]})", "must be a relative path inside the Data folder"},
        {R"({"files": [{"path": "mainData"}, {"path": "MainData"}]})", "'MainData' is described twice"},
        {R"({"files": [{"path": "mainData", "objets": []}]})", "'mainData': unknown key 'objets'"},
        {R"({"files": [{"path": "mainData", "companions": {"resS": {"source": "x.bin"}}}]})", "needs the folder of the description"},
        {R"({"files": [)", "the description is not valid JSON: parse error at line 1, column 12"},
        // Where the parser stopped: JSON has no NaN, which a script's writer may put there.
        {"{\"files\": [\n {\"path\": \"mainData\", \"x\": NaN}]}", "the description is not valid JSON: parse error at line 2, column 28"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "AnimationClip", "local": 2, "fields": {"m_FloatCurves": [{"curve": {"m_Curve": [
            {"time": 0, "value": 0, "inSlope": 0, "outSlope": 0}, {"time": 1, "value": 1, "inSlope": 0, "outSlope": 0},
            {"time": 0.5, "value": 2, "inSlope": 0, "outSlope": 0}]}}]}}]}]})",
         "'m_FloatCurves[0].curve.m_Curve[2]': time 0.5 comes after a key at 1: a curve's keys are given in time order"},
        {R"({"files": [], "archives": [{"path": "a.web", "files": ["CAB-missing"]}]})",
         "archive 'a.web': files[0]: 'CAB-missing' is not a file of the description"},
        {R"({"files": [], "archives": [{"path": "a.web", "format": "IlvarZip"}]})", "\"format\" is \"IlvarWeb\", \"IlvarRaw\" or \"bundle\""},
        {R"({"files": [], "archives": [{"path": "a.bundle", "format": "bundle", "texts": ["a", "b"]}]})",
         "archive 'a.bundle': the two header texts of a bundle file take 14 bytes with their terminators"},
        {R"({"files": [{"path": "CAB-a"}], "archives": [{"path": "a.web", "files": ["CAB-a"], "levels": [1, 0]}]})",
         "each level names at most every file and no fewer than the level before"},
        {R"({"files": [], "archives": [{"path": "a.web", "files": [{"text": "x"}]}]})", "an entry without \"file\" needs a \"name\""},
        {R"({"files": [{"path": "CAB-a"}], "archives": [{"path": "CAB-a", "files": []}]})", "archive 'CAB-a' has the path of another file"},
        {R"({"files": [], "archives": [{"path": "/abs.web"}]})", "archives[0]: \"path\" must be a relative path inside the Data folder"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "NavMesh", "local": 3, "navMesh": {"tiles": [{"verts": [0,0,0, 0,0,1, 1,0,1, 1,0,0, 2,0,0, 2,0,1, 3,0,1],
            "polys": [{"verts": [0,1,2,3,4,5,6]}]}]}}]}]})",
         "'mainData': object 3 (NavMesh): \"navMesh\": tile (0, 0, layer 0) polygon 0: 7 vertices (3 to 6 allowed)"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "NavMesh", "local": 3, "navMesh": {"tiles": [{"verts": [0,0,0, 0,0,1, 1,0,1],
            "polys": [{"verts": [0,1,9]}]}]}}]}]})",
         "vertex index 9 out of range"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "NavMesh", "local": 3, "navMesh": {"tiles": [], "tileSize": 4}}]}]})",
         "'mainData': object 3 (NavMesh): \"navMesh\": unknown key 'tileSize'"},
        {R"({"files": [{"path": "mainData", "objects": [{"class": "GameObject", "local": 3, "navMesh": {"tiles": []}}]}]})",
         "'mainData': objects[0]: \"navMesh\" describes a NavMesh object only"},
    };
    for (const auto& test : cases)
    {
        // Each description goes through the same helper, which also checks that no file came out
        // of the failed build.
        const std::string error = BuildError(test.description);
        EXPECT_NE(error.find(test.expected), std::string::npos) << "error: " << error << "\nexpected: " << test.expected;
    }
}

// Archives pack described files (then written only inside them) and other bytes; the engine's own
// readers read what the builder wrote.
TEST_F(DataBuilder, ArchivesPackFilesInDirectoryOrder)
{
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    // The raw format is not compressed, so the test can take the archive apart by offsets. The
    // first level needs one file and the second needs both. One entry is a described file and the
    // other is plain text with a name of its own.
    ASSERT_TRUE(databuilder::BuildFiles(R"({"files": [{"path": "CAB-a", "objects": [{"class": "GameObject", "local": 1}]}, {"path": "loose"}],
        "archives": [{"path": "bundles/a.raw", "format": "IlvarRaw", "version": 2, "levels": [1, 2], "levelsNeededFirst": 1,
                      "files": ["CAB-a", {"name": "notes", "text": "hello"}]}]})",
                                        "", files, error))
        << error;
    // Two files were described, but CAB-a exists only inside the archive, which leaves the loose
    // file and the archive itself.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "loose");
    ASSERT_EQ(files[1].path, "bundles/a.raw");
    const std::vector<UInt8>& archive = files[1].bytes;
    WebArchiveHeader header;
    // The parser gets the start and the end of the bytes, and the test goes on only if it reports
    // a complete header, since the checks below rely on its sizes.
    ASSERT_EQ(ParseWebArchiveHeader(header, archive.data(), archive.data() + archive.size()), kWebArchiveHeaderParsed);
    EXPECT_FALSE(header.compressed);
    EXPECT_EQ(header.version, 2u);
    EXPECT_EQ(header.levelsNeededFirst, 1u);
    EXPECT_EQ(header.completeFileSize, UInt32(archive.size()));
    EXPECT_EQ(header.firstText, "ilvar");
    EXPECT_EQ(header.secondText, kIlvarReleaseString);
    ASSERT_EQ(header.levels.size(), 2u);
    // The last level covers everything after the header.
    EXPECT_EQ(header.levels[1].uncompressedEnd, UInt32(archive.size() - header.headerSize));
    // The two levels differ only by the second entry, the five bytes of "hello", so the first
    // level must end five bytes earlier.
    EXPECT_EQ(header.levels[0].uncompressedEnd + 5, header.levels[1].uncompressedEnd);

    UncompressedFileStream stream;
    // The stream must be told its size before any bytes are fed to it. It gets only what follows
    // the header, which is why the header size is taken off here and added to the pointer below.
    stream.SetExpectedSize(SInt32(archive.size() - header.headerSize));
    stream.Feed(archive.data() + header.headerSize, archive.size() - header.headerSize);
    stream.Finish();
    const std::vector<FileEntry> entries = stream.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    // The directory keeps the order of the "files" list, which the levels depend on.
    EXPECT_EQ(entries[0].name, "CAB-a");
    EXPECT_EQ(entries[1].name, "notes");
    EXPECT_EQ(entries[1].end - entries[1].begin, 5u);
    // The begin offset is applied to the first block directly, which works as long as the entry
    // lies inside that block.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[1].blocks[0] + entries[1].begin), 5), "hello");
}

#ifdef ILVAR_DATABUILDER_TOOL
// limits: shell commands run before the tool, as "ulimit -f 1;".
int RunTool(const std::string& arguments, std::string& output, const std::string& limits = "")
{
    // The output goes through a file of its own in a new temporary folder, so calls cannot read
    // each other's text. The folder is removed once the file has been read.
    const std::string outputPath = MakeTemporaryFolder() + "/output.txt";
    // The limits stand in the same shell command as the tool, so they apply to that one run and
    // not to the test program. Both output streams go into the file, because the tests look for
    // warnings and errors in one text.
    const int status = std::system((limits + std::string(ILVAR_DATABUILDER_TOOL) + " " + arguments + " > '" + outputPath + "' 2>&1").c_str());
    ReadStringFromFile(&output, outputPath);
    DeleteFileOrDirectory(DeleteLastPathNameComponent(outputPath));
    // A tool that was stopped by a signal has no exit status. It gives -1, which matches none of
    // the statuses that the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The demo Data folder, made by the tool from its description, reads back as the scene it describes.
TEST_F(DataBuilder, ToolBuildsTheDemoDataFolder)
{
    std::string output;
    // The output is printed on failure, since the tool's own message tells why the build did not
    // work.
    ASSERT_EQ(RunTool(std::string("'") + ILVAR_DATABUILDER_EXAMPLES + "/minimal/minimal.json' '" + m_Data.Folder() + "'", output), 0) << output;
    m_Data.Open();
    // Started only after the folder is open, so it records what loading the objects says.
    LogRecorder log;

    // The global managers at local ID slot + 1, a manager without fields among them.
    const struct
    {
        SInt32 localID;
        int classID;
    } managers[] = {
        {1, ClassID(PlayerSettings)}, {2, ClassID(InputManager)},       {3, ClassID(TagManager)},      {8, ClassID(TimeManager)},
        {10, ClassID(DelayedCallManager)}, {12, ClassID(BuildSettings)}, {13, ClassID(QualitySettings)}, {14, ClassID(ResourceManager)},
    };
    for (const auto& manager : managers)
    {
        Object* object = m_Data.Load("mainData", manager.localID);
        ASSERT_NE(object, nullptr) << manager.localID;
        EXPECT_EQ(object->GetClassID(), manager.classID);
    }
    EXPECT_EQ(m_Data.LoadAs<PlayerSettings>("mainData", 1)->productName, "Minimal Demo");

    // The scripting manager, written by a tool that never starts the scripting runtime. Its fields
    // are read into an object of its own: completing its load would load assemblies.
    SerializedFile* mainData = m_Data.Manager().GetSerializedFile("mainData");
    // The file is used directly for this one object, so it has to be present before its class is
    // asked for.
    ASSERT_NE(mainData, nullptr);
    ASSERT_EQ(mainData->GetClassID(6), ClassID(MonoManager));
    Object* scripting = Object::CreateByClassID(ClassID(MonoManager));
    mainData->ReadObject(6, 0, false, false, scripting);
    EXPECT_EQ(static_cast<MonoManager*>(scripting)->GetAssemblyNames(), std::vector<std::string>{"IlvarEngine.dll"});
    // The test made this object itself and nothing else holds it, so the test has to destroy it.
    DestroySingleObject(scripting);

    GameObject* camera = m_Data.LoadAs<GameObject>("mainData", 22);
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetName(), "Main Camera");
    Transform* cameraTransform = static_cast<Transform*>(camera->GetTransformComponent());
    ASSERT_NE(cameraTransform, nullptr);
    // The parent is checked on its own, because the names below are read through it.
    ASSERT_NE(cameraTransform->GetParent(), nullptr);
    EXPECT_STREQ(cameraTransform->GetParent()->GetGameObject()->GetName(), "Player");
    EXPECT_STREQ(cameraTransform->GetRoot()->GetGameObject()->GetName(), "World");

    ResourceManager* resources = m_Data.LoadAs<ResourceManager>("mainData", 14);
    ASSERT_NE(resources, nullptr);
    // The object is found by its resource path and not by file and local ID, so this also covers
    // the container of the resource manager.
    GameObject* crate = dynamic_cast<GameObject*>(resources->Load("Prefabs/Crate", ClassID(GameObject)));
    ASSERT_NE(crate, nullptr);
    EXPECT_STREQ(crate->GetName(), "Crate");
    EXPECT_TRUE(IsFileCreated(m_Data.Folder() + "/Library/ilvar default resources"));
    EXPECT_TRUE(IsFileCreated(m_Data.Folder() + "/level0"));
    // The first message is looked up only when the check fails, so an empty list is not a problem
    // here.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

TEST_F(DataBuilder, ToolExitsNonZeroOnAFault)
{
    const std::string description = m_Data.Folder() + "/bad.json";
    const std::string text = R"({"files": [{"path": "mainData", "objects": [{"class": "GameObject", "local": 1, "fields": {"m_Nmae": 1}}]}]})";
    ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), description));
    std::string output;
    // Status 1 means that the description was refused. The target is a folder that does not exist
    // yet, so that the next checks can tell whether anything was written.
    EXPECT_EQ(RunTool("'" + description + "' '" + m_Data.Folder() + "/Data'", output), 1);
    EXPECT_NE(output.find("'mainData': object 1 (GameObject): unknown field 'm_Nmae'"), std::string::npos) << output;
    EXPECT_FALSE(IsFileCreated(m_Data.Folder() + "/Data/mainData"));
    // Called without arguments the tool gives 2, which keeps a wrong call apart from a wrong
    // description.
    EXPECT_EQ(RunTool("", output), 2);
    // With --managed the tool reads the assembly names first, and says the same of text that is not JSON.
    const std::string notJson = "{\"files\": [\n {\"path\": \"mainData\", \"x\": NaN}]}";
    // Replaces the earlier description under the same path. The second line has its fault at the N
    // of NaN, its 28th character.
    ASSERT_TRUE(WriteBytesToFile(notJson.data(), notJson.size(), description));
    EXPECT_EQ(RunTool("--managed '" + m_Data.Folder() + "' '" + description + "' '" + m_Data.Folder() + "/Data'", output), 1);
    EXPECT_NE(output.find("the description is not valid JSON: parse error at line 2, column 28"), std::string::npos) << output;
}

// A reference to an object of another class than its field's reads as none in the player: the tool
// builds it and warns, naming the field; a reference of the field's class does not warn.
TEST_F(DataBuilder, ToolWarnsOfAReferenceToAnObjectOfAnotherClass)
{
    const std::string description = m_Data.Folder() + "/scene.json";
    // Object 4 names the GameObject 1 as its father where the Transform 2 would fit. Object 2 is
    // correct, and the m_GameObject fields of both transforms point to objects of the right class.
    const std::string text = R"({"files": [{"path": "mainData", "objects": [
        {"class": "GameObject", "local": 1, "fields": {"m_Name": "Root", "m_Component": [2]}},
        {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1}},
        {"class": "GameObject", "local": 3, "fields": {"m_Name": "Child", "m_Component": [4]}},
        {"class": "Transform", "local": 4, "fields": {"m_GameObject": 3, "m_Father": 1}}]}]})";
    ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), description));
    std::string output;
    // The status stays 0: a wrong class gives a warning and does not stop the build.
    EXPECT_EQ(RunTool("'" + description + "' '" + m_Data.Folder() + "/Data'", output), 0) << output;
    EXPECT_NE(output.find("warning: 'mainData': object 4 (Transform): 'm_Father': 1 names a GameObject where a Transform is wanted"),
              std::string::npos)
        << output;
    // The correct transform and the correct field must not be mentioned at all, otherwise the
    // warning would be of little use in a large scene.
    EXPECT_EQ(output.find("object 2"), std::string::npos) << output;
    EXPECT_EQ(output.find("m_GameObject"), std::string::npos) << output;
}

// Resources.Load looks for the lower-cased path: a resource path with capitals is built as written,
// with a warning naming the entry; one in lower case does not warn.
TEST_F(DataBuilder, ToolWarnsOfAResourcePathWithCapitals)
{
    const std::string description = m_Data.Folder() + "/resources.json";
    // Both entries lead to the same text asset, so the paths are the only difference between them.
    // The container is a list of pairs, which is why the warning names the second path as
    // m_Container[1].first.
    const std::string text = R"({"files": [{"path": "mainData", "objects": [
        {"class": "ResourceManager", "local": 14, "fields": {"m_Container": [["tiles/help", 1], ["Tiles/Tile", 1]]}},
        {"class": "TextAsset", "local": 1, "fields": {"m_Name": "help", "m_Script": "text"}}]}]})";
    ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), description));
    std::string output;
    EXPECT_EQ(RunTool("'" + description + "' '" + m_Data.Folder() + "/Data'", output), 0) << output;
    EXPECT_NE(output.find("warning: 'mainData': object 14 (ResourceManager): 'm_Container[1].first': the path \"Tiles/Tile\" has capitals, "
                          "and Resources.Load never finds it (it looks for \"tiles/tile\")"),
              std::string::npos)
        << output;
    // The path in lower case is entry 0 and must not appear in the output.
    EXPECT_EQ(output.find("m_Container[0]"), std::string::npos) << output;
}

// Every file under the folder by its path there, with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    // With an error code the iterator does not throw for a folder that cannot be opened, and the
    // result is an empty map.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    {
        std::string bytes;
        if (entry.is_regular_file())
            ReadStringFromFile(&bytes, entry.path().string());
        // The part of the path before the folder is cut off, so two readings can be compared.
        // Folders are entered as well, with no bytes, so an extra empty folder would also count as
        // a difference.
        contents[entry.path().string().substr(folder.size())] = bytes;
    }
    return contents;
}

// A build into a Data folder that fails part way (here at the file size limit, as on a full
// disk) says which file it could not write and leaves the folder's earlier build as it was.
TEST_F(DataBuilder, ToolThatCannotWriteEveryFileKeepsTheDataFolderItHad)
{
    // Used for both runs, so the second one writes to the folder that the first one filled.
    const std::string arguments = std::string("'") + ILVAR_DATABUILDER_EXAMPLES + "/minimal/minimal.json' '" + m_Data.Folder() + "/Data'";
    std::string output;
    ASSERT_EQ(RunTool(arguments, output), 0) << output;
    const std::map<std::string, std::string> built = FolderContents(m_Data.Folder() + "/Data");
    // There has to be more than one file or folder, or the second run could not fail part way
    // through.
    ASSERT_GT(built.size(), 2u);
    // Going over the limit sends a signal that ends a program by default. The tool must get past
    // it and report the failed write, since the test wants status 1 and a message.
    EXPECT_EQ(RunTool(arguments, output, "ulimit -f 4; "), 1);
    EXPECT_NE(output.find("cannot write '"), std::string::npos) << output;
    EXPECT_NE(output.find("(write: File too large)"), std::string::npos) << output;
    // Compared as a plain condition, so that a failure prints this short text and not the bytes of
    // both folders.
    EXPECT_TRUE(FolderContents(m_Data.Folder() + "/Data") == built) << "the earlier build changed";
}

#ifdef ILVAR_MANAGED_DIR
// A scene with one script component of the data builder tests' assembly (or the one named).
std::string OneScriptDescription(const char* className, const char* fields, const char* assembly = "IlvarDataBuilderTests.dll")
{
    // The fields are pasted in right after m_Script, so they must be empty or begin with a comma.
    // The assembly name is used twice, in the manager's list and in the script object, so the two
    // agree unless a caller changes one of them afterwards.
    return std::string(R"({"files": [
      {"path": "mainData", "objects": [
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", ")") + assembly + R"("]}},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Spawner", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
        {"class": "MonoBehaviour", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1})" + fields + R"(}}]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": ")" + className + R"(", "m_ClassName": ")" + className + R"(",
          "m_Namespace": "DataBuilderTests", "m_AssemblyName": ")" + assembly + R"("}}]}]})";
}

// The description with the scripting manager's list lacking its reserved second name (the script
// assembly in that place), or with the script naming an assembly the list does not have.
std::string WithoutReservedName(std::string description)
{
    // The 21 characters are the quoted name (19), the comma and the space. The script assembly
    // moves up from the third place to the second. If the text were not found, replace would
    // throw.
    description.replace(description.find(R"("IlvarReserved.dll", )"), 21, "");
    return description;
}

std::string ScriptOfAnotherAssembly(std::string description)
{
    // Only the name in the script object is changed. The manager's list still has the test
    // assembly, which is the mismatch that the case needs.
    const std::string name = R"("m_AssemblyName": "IlvarDataBuilderTests.dll")";
    description.replace(description.find(name), name.size(), R"("m_AssemblyName": "Other.dll")");
    return description;
}

// --managed starts the scripting runtime with the description's assemblies: script components
// take their scripts' fields and the built-in resources the scripted skin and dialog; a script that
// cannot be laid out fails the build, naming it, and writes nothing.
TEST_F(DataBuilder, ToolWithManagedScriptsLaysOutScriptFieldsAndFailsNamingTheScript)
{
    // The assemblies also under a folder of another name than "Managed".
    const std::string copies = m_Data.Folder() + "/Scripts";
    ASSERT_TRUE(CreateDirectoryRecursive(copies));
    for (const char* name : {"IlvarEngine.dll", "IlvarDataBuilderTests.dll"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, std::string(ILVAR_MANAGED_DIR) + "/" + name)) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), copies + "/" + name)) << name;
    }
    // Ends in a space because the paths are added directly behind it.
    const std::string managed = std::string("--managed '") + ILVAR_MANAGED_DIR + "' ";
    const char* const kFields = R"(, "count": 3, "label": "eleven-seventy", "waves": [5, 10])";
    // Status 0 is a finished build, 1 a refused one and 2 a wrong call. The runs without --managed
    // show both sides of the rule: a script component is built as long as it has no fields of its
    // own, and is refused as soon as it has some.
    const struct
    {
        std::string options;
        std::string description;
        int status;
        const char* output; // in the tool's output; the written "mainData" holds the label when built
        bool dialog;        // the built-in resources carry the dialog's script
    } kCases[] = {
        {managed, OneScriptDescription("Spawner", kFields), 0, "", true},
        // A reference to an object of another class than the field's is built, with a warning.
        {managed, OneScriptDescription("Spawner", R"(, "label": "eleven-seventy", "anchor": 20)"), 0,
         "warning: 'mainData': object 22 (MonoBehaviour): 'anchor': 20 names a GameObject where a Transform is wanted: the player reads it as none",
         true},
        {"--managed '" + copies + "' ", OneScriptDescription("Spawner", kFields), 0, "", true},
        {"", OneScriptDescription("Spawner", ""), 0, "", false},
        {"", OneScriptDescription("Spawner", kFields), 1,
         "object 22 (MonoBehaviour): unknown field 'count' (fields of the object: m_GameObject, m_Enabled, m_Script, m_Name); a script's own "
         "fields are known only with the scripting runtime: build with --managed <folder of the assemblies>",
         false},
        {managed, OneScriptDescription("BrokenSpawner", ""), 1,
         "the constructor of the script 'DataBuilderTests.BrokenSpawner' threw: InvalidOperationException: no spawner in a build", false},
        {managed, OneScriptDescription("Spawner", "", "Missing.dll"), 1, "the assembly 'Missing.dll' is missing", false},
        {managed, WithoutReservedName(OneScriptDescription("Spawner", "")), 1,
         "no class 'DataBuilderTests.Spawner' in the assembly 'IlvarDataBuilderTests.dll': the scripting manager's m_AssemblyNames has it "
         "at the reserved place, which is never loaded",
         false},
        {managed, ScriptOfAnotherAssembly(OneScriptDescription("Spawner", "")), 1,
         "in the assembly 'Other.dll': the scripting manager's m_AssemblyNames does not list it", false},
        {"--managed /nowhere ", OneScriptDescription("Spawner", ""), 1, "--managed: no folder '/nowhere'", false},
        {"--managed ", "", 2, "usage:", false},
    };
    int index = 0;
    for (const auto& test : kCases)
    {
        // Each case has its own folder, so files from an earlier build cannot be taken for the
        // result of a later one.
        const std::string folder = m_Data.Folder() + Format("/case%d", index++);
        ASSERT_TRUE(CreateDirectoryRecursive(folder));
        const std::string description = folder + "/scene.json";
        ASSERT_TRUE(WriteBytesToFile(test.description.data(), test.description.size(), description));
        std::string output;
        // An empty description stands for a call without paths, which must end in the usage text.
        const std::string paths = test.description.empty() ? "" : "'" + description + "' '" + folder + "/Data'";
        EXPECT_EQ(RunTool(test.options + paths, output), test.status) << test.options << "\n" << output;
        // An empty expected text is found at position 0, so the cases that have nothing to look
        // for pass here.
        EXPECT_NE(output.find(test.output), std::string::npos) << test.options << "\n" << output;
        std::string mainData, resources;
        ReadStringFromFile(&mainData, folder + "/Data/mainData");
        ReadStringFromFile(&resources, folder + "/Data/Library/ilvar default resources");
        // A build that failed must not leave a mainData behind, and one that worked must have
        // written it.
        EXPECT_EQ(!mainData.empty(), test.status == 0) << test.options << test.description;
        // The label is a value of the script's own field. It can be in the file only when the
        // build worked and the scripting runtime was there to lay the field out.
        EXPECT_EQ(mainData.find("eleven-seventy") != std::string::npos, test.status == 0 && !test.options.empty()) << test.options;
        EXPECT_EQ(resources.find("UserAuthorizationDialog") != std::string::npos, test.dialog) << test.options;
    }
}
#endif
#endif
} // namespace

// An audio clip takes the bytes of the sound file its "audio" names (from the source folder) and
// the type its extension gives, in the file or (streamed from disc) in its .resS companion; a file
// that is missing, of an unknown kind or on another class is refused with its place.
TEST_F(DataBuilder, AudioClipsTakeTheirSoundFiles)
{
    const std::string sources = MakeTemporaryFolder();
    // The lengths are passed because the text contains zero bytes. They add up to 16 + 20 + 12 =
    // 48 bytes, the size that is looked for further down.
    const std::string wav = std::string("RIFF\x28\0\0\0WAVEfmt ", 16) + std::string("\x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0", 20) +
                            std::string("data\x04\0\0\0\x10\x20\x30\x40", 12);
    ASSERT_TRUE(WriteBytesToFile(wav.data(), wav.size(), AppendPathName(sources, "knock.wav")));
    // Takes the "audio" part as raw JSON, and the class name so that one case can put a sound on
    // another class.
    auto scene = [](const std::string& audio, const char* className = "AudioClip") {
        return std::string(R"({"files": [{"path": "sharedassets0.assets", "objects": [{"class": ")") + className +
               R"(", "local": 2, "fields": {"m_Name": "Knock"}, "audio": )" + audio + "}]}]}";
    };
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    ASSERT_TRUE(databuilder::BuildFiles(scene(R"({"source": "knock.wav"})"), sources, files, error)) << error;
    ASSERT_EQ(files.size(), 1u);
    // The bytes are turned into a string so that the whole sound file can be searched for in one
    // step.
    const std::string built(files[0].bytes.begin(), files[0].bytes.end());
    EXPECT_NE(built.find(wav), std::string::npos) << "the file's bytes are the clip's data";

    // Clips streamed from disc ("m_Stream" 2) keep their sounds in the file's .resS companion, one
    // after the other, and end in each sound's size and offset there, where the player reads them.
    const std::string streamed = R"({"files": [{"path": "sharedassets0.assets", "objects": [)"
                                 R"({"class": "AudioClip", "local": 2, "fields": {"m_Name": "Music", "m_Stream": 2}, "audio": {"source": "knock.wav"}},)"
                                 R"({"class": "AudioClip", "local": 3, "fields": {"m_Name": "Hit"}, "audio": {"source": "knock.wav"}},)"
                                 R"({"class": "AudioClip", "local": 4, "fields": {"m_Name": "Bass", "m_Stream": 2}, "audio": {"source": "knock.wav"}}]}]})";
    files.clear();
    ASSERT_TRUE(databuilder::BuildFiles(streamed, sources, files, error)) << error;
    // Two files come out although one was described: the companion is made for the clips that are
    // streamed.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].path, "sharedassets0.assets.resS");
    // The companion holds the sounds of clips 2 and 4 in the order of the objects. Clip 3 is not
    // streamed and has no part in it.
    EXPECT_EQ(std::string(files[1].bytes.begin(), files[1].bytes.end()), wav + wav);
    const std::string withStreams(files[0].bytes.begin(), files[0].bytes.end());
    // The same first and last position rules out a second copy, so the streamed clips did not also
    // leave their bytes here.
    EXPECT_EQ(withStreams.find(wav), withStreams.rfind(wav)) << "only the clip kept in memory holds the sound in the file";
    // 0x30 is 48, the length of the sound, with the lowest byte first. The size is followed by the
    // offset: 0 for the first clip and 48 for the second, which starts where the first one ends.
    const std::string size(std::string("\x30\0\0\0", 4));
    EXPECT_NE(withStreams.find(size + std::string("\0\0\0\0", 4)), std::string::npos) << "the first sound at offset 0";
    EXPECT_NE(withStreams.find(size + std::string("\x30\0\0\0", 4)), std::string::npos) << "the second after it";

    // Neither missing.wav nor knock.txt exists, yet they give different messages: an unknown
    // extension is refused before the file is looked for. The companion case fails because the
    // description and the streamed clip would both fill the same .resS file.
    const struct
    {
        std::string description;
        std::string expected;
    } cases[] = {
        {scene(R"({"source": "missing.wav"})"), "\"audio\": cannot read '"},
        {R"({"files": [{"path": "sharedassets0.assets", "companions": {"resS": {"bytes": [1]}}, "objects": [)"
         R"({"class": "AudioClip", "local": 2, "fields": {"m_Name": "Music", "m_Stream": 2}, "audio": {"source": "knock.wav"}}]}]})",
         "(\"m_Stream\": 2) has its sound in the .resS companion the builder writes itself"},
        {scene(R"({"source": "knock.txt"})"), "\"audio\": 'knock.txt' is not a sound file the audio kit reads"},
        {scene(R"({"file": "knock.wav"})"), "\"audio\" is {\"source\": path}"},
        {scene(R"({"source": "knock.wav"})", "Mesh"), "\"audio\" describes an AudioClip object only"},
    };
    for (const auto& test : cases)
    {
        // The list and the error text are used again for each case, and the sources folder is
        // passed on so that knock.wav itself can be found.
        files.clear();
        EXPECT_FALSE(databuilder::BuildFiles(test.description, sources, files, error)) << test.description;
        EXPECT_NE(error.find(test.expected), std::string::npos) << "error: " << error << "\nexpected: " << test.expected;
    }
    DeleteFileOrDirectory(sources);
}

// Procedural packages name their generators' parameters and sources; what does not fit the
// generator is refused with its place.
TEST_F(DataBuilder, ProceduralPackagesNameParametersAndSources)
{
    // Puts a list of outputs into one archive object. Several outputs are given as one text with
    // commas between them.
    auto scene = [](const std::string& outputs) {
        return R"({"files": [{"path": "sharedassets0.assets", "objects": [{"class": "SubstanceArchive", "local": 2, "package": {"outputs": [)" +
               outputs + "]}}]}]}";
    };
    // A valid output with UID 1, used below as the source that other generators read, so that only
    // the second output is at fault.
    const std::string perlin = R"({"uid": 1, "width": 8, "height": 8, "generator": "perlin", "params": {"frequency": 2, "seed": 5}})";
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    // The ten numbers are two stops of five: position 0 in black and position 1 in white, both
    // with an alpha of 1. The source is named by its UID and not by its place in the list.
    EXPECT_TRUE(databuilder::BuildFiles(scene(perlin + R"(, {"uid": 2, "width": 8, "height": 8, "generator": "ramp", "sources": [1],
        "params": {"stops": [0, 0, 0, 0, 1, 1, 1, 1, 1, 1]}})"), "", files, error)) << error;
    // The blend case names one source where two are read, the levels case names UID 7, which no
    // output has, and the ramp case has three numbers, which do not fill a stop of five. The
    // expected texts are parts of the messages.
    const struct
    {
        std::string outputs;
        std::string expected;
    } cases[] = {
        {R"({"uid": 1, "width": 8, "height": 8, "generator": "perlin", "params": {"speed": 2}})", "the perlin generator has no parameter 'speed'"},
        {R"({"uid": 1, "width": 8, "height": 8, "generator": "cells", "params": {"seed": "x"}})", "\"params\" seed must be a finite number"},
        {perlin + R"(, {"uid": 2, "width": 8, "height": 8, "generator": "blend", "sources": [1]})",
         "the blend generator reads 2 output(s): \"sources\" must list their UIDs"},
        {perlin + R"(, {"uid": 2, "width": 8, "height": 8, "generator": "levels", "sources": [7]})", "output source names no other output"},
        {perlin + R"(, {"uid": 2, "width": 8, "height": 8, "generator": "ramp", "sources": [1], "params": {"stops": [0, 1, 1]}})",
         "the ramp's \"params\" are {\"stops\": [position, r, g, b, a, ...]}"},
        {R"({"uid": 1, "width": 8, "height": 8, "generator": "marble"})", "\"generator\" must be one of solid, gradient, noise, image, channel, perlin"},
    };
    for (const auto& test : cases)
    {
        files.clear();
        // No source folder is given, since these packages are described completely in the text.
        EXPECT_FALSE(databuilder::BuildFiles(scene(test.outputs), "", files, error)) << test.outputs;
        EXPECT_NE(error.find(test.expected), std::string::npos) << "error: " << error << "\nexpected: " << test.expected;
    }
}
