// The engine's navigation: layers, the NavMesh asset and its queries, the height query, the
// scene's settings and the manager that drives the crowd.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/NavMesh/HeightMeshQuery.h"
#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshModule.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/Tiles/CrowdSystem.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tools/databuilder/navtiles/NavFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Builds navigation data in memory from fixture tile blobs and checks what the engine answers
// about it, from the layer table and the asset's queries up to a running crowd. A test turns a
// tile description into bytes, loads them through a NavMesh and either queries that asset directly
// or hands its tile mesh and heightmaps to the global manager, which fills the crowd from them.
// Layers, terrain manager, member hooks and active mesh are process-wide state, so the fixture
// installs what it needs before each test and undoes it afterwards. The manager borrows the mesh
// data and must let go before the asset dies.
const float kInf = std::numeric_limits<float>::infinity();

void StartNavigation()
{
    objectmodeltest::StartObjectModel([] { RegisterNavMeshClasses(); });
}

// Answers a fixed height for every terrain whose position x is below 100.
class FakeTerrains : public ITerrainManager
{
public:
    float height = 0.0f;
    int calls = 0;
    // The heightmap object and the third argument are ignored; the position alone decides. On a
    // refusal h keeps its old value, so a caller has to go by the return value.
    bool GetInterpolatedHeight(Object*, const Vector3f& position, const Vector3f&, float& h) override
    {
        ++calls;
        if (position.x >= 100.0f)
            return false;
        h = height;
        return true;
    }
};

// Depth first, testing a child before its own children, so the first match in declaration order
// wins. The root's own name is not compared, and null means that no node below it matches.
const TypeTree* FindNode(const TypeTree& tree, const char* name)
{
    for (const TypeTree& child : tree.m_Children)
    {
        if (std::string(child.m_Name.c_str()) == name)
            return &child;
        if (const TypeTree* found = FindNode(child, name))
            return found;
    }
    return nullptr;
}

class NavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartNavigation();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // manager without checking it again.
        ASSERT_NE(GetNavMeshManager(), nullptr);
        m_Layers = static_cast<NavMeshLayers*>(Object::CreateByClassID(ClassID(NavMeshLayers)));
        m_Layers->Reset();
        // The slot makes this object the process's layer table. That link is what lets a cost set
        // on m_Layers reach the crowd's filters in the layer cost test.
        SetManagerSlot(ManagerContext::kNavMeshLayers, m_Layers);
    }
    void TearDown() override
    {
        // The manager was given pointers into a mesh, so it has to drop them before the loop below
        // destroys the meshes. The hooks are restored afterwards, so removals reported by this
        // call still go to the test's own hooks.
        GetNavMeshManager()->SetNavMesh(nullptr, nullptr);
        NavMeshManager::SetMemberHooks(m_SavedHooks);
        for (NavMesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        m_Meshes.clear();
        // Empty the slot first, so that it does not point at a destroyed object.
        SetManagerSlot(ManagerContext::kNavMeshLayers, nullptr);
        DestroySingleObject(m_Layers);
        // The height query test registers an object from its own stack. Clearing the pointer keeps
        // later tests from calling into it.
        SetITerrainManager(nullptr);
    }

    // Takes the same route as a loaded asset: raw bytes go into the mesh data, then CompleteLoad
    // builds the tile mesh and query from them. The fixture keeps ownership, so tests must not
    // destroy the returned object themselves. Unusable bytes still yield an object, one whose
    // GetTileMesh is null.
    NavMesh* MakeMesh(const std::vector<uint8_t>& bytes)
    {
        NavMesh* mesh = static_cast<NavMesh*>(Object::CreateByClassID(ClassID(NavMesh)));
        m_Meshes.push_back(mesh);
        mesh->GetMeshData().assign(bytes.begin(), bytes.end());
        mesh->CompleteLoad(1);
        return mesh;
    }
    NavMesh* MakeMesh(const navtiles::TileSetDescription& set) { return MakeMesh(navtiles::Blob(set)); }

    NavMeshLayers* m_Layers = nullptr;
    std::vector<NavMesh*> m_Meshes;
    // Read while the fixture is being constructed, which is before any SetUp, so it holds the
    // hooks from before ManagerTest puts in its counters.
    NavMeshMemberHooks m_SavedHooks = NavMeshManager::GetMemberHooks();
};

TEST_F(NavigationTest, LayersStartWithTheThreeBuiltInOnes)
{
    // Index 3 is the first layer after the built-in ones and 31 the last valid index, so the two
    // rows cover both ends of the user range.
    struct Case
    {
        int index;
        const char* name;
        float cost;
        int editType;
    } cases[] = { { 0, "Default", 1.0f, 2 }, { 1, "Not Walkable", 1.0f, 0 }, { 2, "Jump", 2.0f, 2 }, { 3, "", 1.0f, 3 }, { 31, "", 1.0f, 3 } };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_Layers->GetLayerName(c.index), c.name) << c.index;
        EXPECT_EQ(m_Layers->GetLayerCost(c.index), c.cost) << c.index;
        EXPECT_EQ(m_Layers->GetLayer(c.index).editType, c.editType) << c.index;
    }
    // Names are compared with their case: "Jump" is layer 2, while "jump" matches nothing and
    // gives -1.
    struct Lookup
    {
        const char* name;
        int index;
    } lookups[] = { { "", 3 }, { "Jump", 2 }, { "jump", -1 }, { "Default", 0 } };
    for (const Lookup& l : lookups)
        EXPECT_EQ(m_Layers->GetLayerFromName(l.name), l.index) << l.name;
}

TEST_F(NavigationTest, LayerIndicesOutOfRangeLogAndAnswerZero)
{
    // The two values just outside the valid range of 0 to 31.
    for (int index : { 32, -1 })
    {
        // A new capture for each index starts the count at zero. The getter and the setter log one
        // entry each, which makes two.
        ConsoleCapture console;
        EXPECT_EQ(m_Layers->GetLayerCost(index), 0.0f);
        m_Layers->SetLayerCost(index, 5.0f);
        EXPECT_EQ(console.EntryCount(), 2) << index;
        EXPECT_NE(console.Text().find("Index out of bounds"), std::string::npos);
    }
}

TEST_F(NavigationTest, LayersRoundTripUnderTheirNodeNames)
{
    m_Layers->SetLayerCost(5, 3.5f);
    // The copy is neither reset nor put in the manager slot, so the values checked below come from
    // the bytes it reads.
    NavMeshLayers* copy = static_cast<NavMeshLayers*>(Object::CreateByClassID(ClassID(NavMeshLayers)));
    ReadObjectBytes(*copy, WriteObjectBytes(*m_Layers));
    EXPECT_EQ(copy->GetLayerCost(5), 3.5f);
    EXPECT_EQ(copy->GetLayerName(1), "Not Walkable");
    EXPECT_EQ(copy->GetLayer(2).editType, 2);

    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    copy->TransferTypeTree(builder);
    // The 32 layers are three built-in ones and 29 user ones, whose numbering restarts at 0. User
    // Layer 28 is therefore index 3 + 28 = 31, and User Layer 29 would be index 32, which does not
    // exist.
    struct Node
    {
        const char* name;
        bool present;
    } nodes[] = { { "Built-in Layer 0", true }, { "Built-in Layer 2", true }, { "User Layer 0", true }, { "User Layer 28", true }, { "User Layer 29", false } };
    for (const Node& n : nodes)
    {
        const TypeTree* node = FindNode(tree, n.name);
        EXPECT_EQ(node != nullptr, n.present) << n.name;
        if (node != nullptr)
        {
            EXPECT_EQ(std::string(node->m_Type.c_str()), "NavMeshLayerData");
        }
    }
    // "Not Walkable" may not be edited at all; editType is hidden everywhere.
    const TypeTree* notWalkable = FindNode(tree, "Built-in Layer 1");
    ASSERT_NE(notWalkable, nullptr);
    // The search starts at this layer's node because all layers use the same field names. Started
    // at the root, it would return the "name" of the first layer.
    EXPECT_TRUE(FindNode(*notWalkable, "name")->m_MetaFlag & kNotEditableMask);
    EXPECT_TRUE(FindNode(*notWalkable, "cost")->m_MetaFlag & kNotEditableMask);
    EXPECT_TRUE(FindNode(*notWalkable, "editType")->m_MetaFlag & kHideInEditorMask);
    // The counterpart: a user layer's name stays editable, so the flag depends on the layer and
    // not on the field.
    EXPECT_FALSE(FindNode(*FindNode(tree, "User Layer 0"), "name")->m_MetaFlag & kNotEditableMask);
    DestroySingleObject(copy);
}
}

namespace
{
// All 32 flag bits are set, so a polygon with any flag passes. A narrower mask closes polygons:
// with mask 1, a polygon whose flags are 2 fails, as 2 & 1 is 0.
dtNavFilter AllFilter()
{
    return dtNavFilter(0xFFFFFFFFu);
}

TEST_F(NavigationTest, AnEmptyAssetIsSilentAndAnswersNothing)
{
    ConsoleCapture console;
    NavMesh* mesh = MakeMesh(std::vector<uint8_t>());
    EXPECT_EQ(console.EntryCount(), 0);
    EXPECT_EQ(mesh->GetTileMesh(), nullptr);
    NavMeshPath path;
    // 7 and 42 are marker values. Finding them unchanged at the end proves that the queries return
    // before writing their results, unlike a failed sample on a real mesh, which overwrites the
    // hit with infinity.
    path.status = 7;
    NavMeshHit hit = {};
    hit.distance = 42.0f;
    const dtNavFilter filter = AllFilter();
    EXPECT_EQ(mesh->CalculatePolygonPath(Vector3f(1, 0, 1), Vector3f(2, 0, 2), filter, path), 0);
    EXPECT_EQ(path.status, 7);
    EXPECT_FALSE(mesh->Raycast(Vector3f(1, 0, 1), Vector3f(2, 0, 2), hit, filter));
    EXPECT_FALSE(mesh->SamplePosition(Vector3f(1, 0, 1), hit, filter, 5.0f));
    EXPECT_FALSE(mesh->DistanceToEdge(Vector3f(1, 0, 1), hit, filter));
    EXPECT_EQ(hit.distance, 42.0f);
}

TEST_F(NavigationTest, CutShortMeshDataLogsAndLeavesTheAssetEmpty)
{
    std::vector<uint8_t> bytes = navtiles::Blob(navtiles::TwoSquares());
    // Half a blob is not empty input: it must be reported, whereas no bytes at all load silently.
    bytes.resize(bytes.size() / 2);
    ConsoleCapture console;
    NavMesh* mesh = MakeMesh(bytes);
    EXPECT_NE(console.Text().find("Creating NavMesh failed"), std::string::npos);
    EXPECT_EQ(mesh->GetTileMesh(), nullptr);
    EXPECT_EQ(mesh->GetQuery(), nullptr);
}

TEST_F(NavigationTest, QueryExtentsComeFromTheFirstTile)
{
    navtiles::TileSetDescription none;
    // Room for one tile but no tile added: the tile mesh exists, yet its first slot has no header.
    // The extents then fall back to 1 on each axis.
    none.params.maxTiles = 1;
    NavMesh* headerless = MakeMesh(none);
    ASSERT_NE(headerless->GetTileMesh(), nullptr);
    EXPECT_EQ(headerless->GetQueryExtents().x, 1.0f);
    EXPECT_EQ(headerless->GetQueryExtents().y, 1.0f);
    EXPECT_EQ(headerless->GetQueryExtents().z, 1.0f);

    NavMesh* mesh = MakeMesh(navtiles::TwoSquares());
    const dtNavTileHeader* header = mesh->GetTileMesh()->getTile(0)->header;
    // With a header, the horizontal extent is the agent radius and the vertical one the agent
    // height, both taken from tile 0.
    EXPECT_EQ(mesh->GetQueryExtents().x, header->walkableRadius);
    EXPECT_EQ(mesh->GetQueryExtents().y, header->walkableHeight);
}

TEST_F(NavigationTest, PolygonPathsAreCompletePartialOrUntouched)
{
    NavMesh* mesh = MakeMesh(navtiles::CorridorWithWall());
    const dtNavFilter all = AllFilter();
    const dtNavFilter walkable(1); // polygon 2 (flags 2) is closed
    struct Case
    {
        const char* name;
        const dtNavFilter* filter;
        Vector3f target;
        int count;
        int status;
    } cases[] = {
        { "reachable", &all, Vector3f(9, 0.9f, 5), 4, kPathComplete },
        { "behind a closed polygon", &walkable, Vector3f(9, 0.9f, 5), 2, kPathPartial },
        { "off the mesh", &all, Vector3f(9, 0.9f, 50), 0, 7 },
    };
    for (const Case& c : cases)
    {
        NavMeshPath path;
        path.status = 7;
        EXPECT_EQ(mesh->CalculatePolygonPath(Vector3f(1, 0.1f, 5), c.target, *c.filter, path), c.count) << c.name;
        EXPECT_EQ(path.status, c.status) << c.name;
        if (c.count > 0)
        {
            Vector3f corners[8];
            const int n = mesh->CalculatePathCorners(path, corners, 8);
            // Even a partial path has a start and an end corner.
            EXPECT_GE(n, 2) << c.name;
            // The path records the mesh's change stamp, so a holder can tell whether the mesh has
            // changed since the path was computed.
            EXPECT_EQ(path.stamp, mesh->GetTileMesh()->changeStamp());
        }
    }
}

TEST_F(NavigationTest, SamplePositionRaycastAndEdgeDistance)
{
    NavMesh* mesh = MakeMesh(navtiles::TwoSquares());
    const dtNavFilter filter = AllFilter();
    NavMeshHit hit = {};
    // Exactly at the maximum distance still succeeds.
    EXPECT_TRUE(mesh->SamplePosition(Vector3f(5, 2, 5), hit, filter, 2.0f));
    // The surface lies at y = 0, so a point at y = 2 is exactly 2 away and one at 2.5 is out of
    // reach.
    EXPECT_EQ(hit.distance, 2.0f);
    EXPECT_EQ(hit.mask, 1);
    EXPECT_EQ(hit.hit, 1);
    EXPECT_FALSE(mesh->SamplePosition(Vector3f(5, 2.5f, 5), hit, filter, 2.0f));
    // A failed sample does write to the hit: position and distance become infinite and the flag is
    // cleared, so the values of the sample before it are gone.
    EXPECT_EQ(hit.position.x, kInf);
    EXPECT_EQ(hit.distance, kInf);
    EXPECT_EQ(hit.hit, 0);

    // Reaching the target: no hit, the distance from the unsnapped source.
    EXPECT_FALSE(mesh->Raycast(Vector3f(1, 0.5f, 5), Vector3f(8, 0, 5), hit, filter));
    EXPECT_EQ(hit.position.x, 8.0f);
    // The ray covers 7 in x and 0.5 in y, giving sqrt(49.25), about 7.02. Measuring from the
    // source snapped to the surface would give 7.
    EXPECT_FLOAT_EQ(hit.distance, std::sqrt(49.0f + 0.25f));
    EXPECT_EQ(hit.hit, 0);
    // Through the outer wall.
    EXPECT_TRUE(mesh->Raycast(Vector3f(5, 0, 5), Vector3f(15, 0, 5), hit, filter));
    // The mesh ends at x = 10, so the ray from x = 5 stops after 5, and the wall's normal points
    // back towards the source.
    EXPECT_FLOAT_EQ(hit.position.x, 10.0f);
    EXPECT_FLOAT_EQ(hit.distance, 5.0f);
    EXPECT_FLOAT_EQ(hit.normal.x, -1.0f);

    EXPECT_TRUE(mesh->DistanceToEdge(Vector3f(9, 0, 5), hit, filter));
    EXPECT_FLOAT_EQ(hit.distance, 1.0f);
    EXPECT_FLOAT_EQ(hit.position.x, 10.0f);

    std::vector<Vector3f> vertices;
    std::vector<int> indices;
    mesh->Triangulate(vertices, indices);
    // The squares do not share vertices: 2 x 4 corners make 8, and 2 x 2 triangles make 12
    // indices.
    EXPECT_EQ(vertices.size(), 8u);
    EXPECT_EQ(indices.size(), 12u);
}

TEST_F(NavigationTest, HeightQueryPrefersTheNearerSurfaceAndTheTerrainOnTies)
{
    NavMesh* mesh = MakeMesh(navtiles::DetailWithHeightMesh(true));
    FakeTerrains terrains;
    SetITerrainManager(&terrains);
    // One default entry is enough to make the query ask the terrain manager; the fake supplies the
    // height whatever the heightmap contains.
    std::vector<HeightmapData> heightmaps(1);
    HeightMeshQuery query;
    query.SetMeshQuery(mesh->GetQuery());
    query.SetHeightmaps(&heightmaps);
    // Candidates are judged from the position raised by this offset. At y = 0.9 that is 1.4, from
    // which a terrain at 1.0 is 0.4 away and the mesh at 0 is 1.4 away, so the terrain wins.
    query.SetVerticalOffset(0.5f);
    const dtNavPolyRef ref = mesh->GetTileMesh()->getPolyRefBase(mesh->GetTileMesh()->getTile(0));

    // At (7, 0, 5) the detail mesh gives 0; over [0,5] it gives 1 (nearest to the raised point).
    struct Case
    {
        const char* name;
        float x, y;
        float terrain;
        float expected;
        dtNavStatus status;
    } cases[] = {
        { "terrain nearer", 7, 0.9f, 1.0f, 1.0f, DT_NAV_SUCCESS },
        { "mesh nearer", 7, 0.1f, -1.0f, 0.0f, DT_NAV_SUCCESS },
        { "a tie goes to the terrain", 7, -1.0f, -1.0f, -1.0f, DT_NAV_SUCCESS },
        { "terrain at the raised height is ignored", 7, 0.2f, 0.7f, 0.0f, DT_NAV_SUCCESS },
        { "the upper detail triangle", 2, 0.9f, -5.0f, 1.0f, DT_NAV_SUCCESS },
    };
    for (const Case& c : cases)
    {
        terrains.height = c.terrain;
        const float pos[3] = { c.x, c.y, 5 };
        // A value no case expects, so a query that forgot to write its result would show up.
        float h = -100.0f;
        EXPECT_EQ(query.getHeight(ref, pos, &h), c.status) << c.name;
        EXPECT_FLOAT_EQ(h, c.expected) << c.name;
    }
    // Nothing found: the unraised height.
    heightmaps[0].position.x = 200.0f;
    const float off[3] = { 5, 3, 5 };
    float h = 0.0f;
    EXPECT_EQ(query.getHeight(0, off, &h), DT_NAV_FAILURE);
    EXPECT_EQ(h, 3.0f);
}

// The counting hooks are lambdas without captures, so they have to count into a global.
// ManagerTest::SetUp resets it for each test.
struct HookLog
{
    int removed = 0;
    int updated = 0;
};
HookLog gHookLog;

class ManagerTest : public NavigationTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it starts the object model and the manager. Its TearDown,
        // inherited here, puts the saved hooks back.
        NavigationTest::SetUp();
        gHookLog = HookLog();
        NavMeshMemberHooks hooks;
        hooks.updateState = [](void*, float) { ++gHookLog.updated; };
        hooks.removeFromCrowd = [](void*) { ++gHookLog.removed; };
        NavMeshManager::SetMemberHooks(hooks);
    }
    // The manager gets pointers into the mesh, not ownership, so the mesh must outlive its
    // activation. The pointer returned here stays usable across later activations, as the
    // reactivation test relies on.
    dtCrowdSystem* Activate(NavMesh* mesh)
    {
        GetNavMeshManager()->SetNavMesh(mesh->GetTileMesh(), &mesh->GetHeightmaps());
        return GetNavMeshManager()->GetCrowd();
    }
    static int AddAgent(dtCrowdSystem* crowd, float x, float z)
    {
        // Parameters not set below stay zero. The result is the member's index, and callers treat
        // a negative one as failure.
        dtCrowdMemberParams p = {};
        p.radius = 0.5f;
        p.height = 2.0f;
        p.maxAcceleration = 8.0f;
        p.maxSpeed = 3.5f;
        p.priority = 49;
        p.walkableMask = 0xFFFFFFFFu;
        const float pos[3] = { x, 0, z };
        return crowd->addMember(pos, &p);
    }
};

TEST_F(ManagerTest, ActivationPreparesTheAvoidanceSetsAndTheLinks)
{
    NavMesh* mesh = MakeMesh(navtiles::OffMeshLink(true));
    dtCrowdSystem* crowd = Activate(mesh);
    ASSERT_NE(crowd, nullptr);
    EXPECT_EQ(GetNavMeshManager()->GetTileMesh(), mesh->GetTileMesh());
    // Slots 1 to 4 get steadily finer sampling patterns, and slot 0 holds the same values as slot
    // 4.
    struct Slot
    {
        int index;
        int divs, rings, depth;
    } slots[] = { { 1, 5, 2, 1 }, { 2, 5, 2, 2 }, { 3, 7, 2, 3 }, { 4, 7, 3, 3 }, { 0, 7, 3, 3 } };
    for (const Slot& s : slots)
    {
        const dtAvoidanceParams* p = crowd->getAvoidanceParams(s.index);
        EXPECT_EQ(p->adaptiveDivs, s.divs) << s.index;
        EXPECT_EQ(p->adaptiveRings, s.rings) << s.index;
        EXPECT_EQ(p->adaptiveDepth, s.depth) << s.index;
        EXPECT_FLOAT_EQ(p->velBias, 0.7f);
    }
    uint16_t state = 0;
    // The base reference names polygon 0 of the tile; or-ing in 2 selects polygon 2, which is the
    // link.
    ASSERT_EQ(mesh->GetTileMesh()->getOffMeshLinkState(mesh->GetTileMesh()->getPolyRefBase(mesh->GetTileMesh()->getTile(0)) | 2, &state), DT_NAV_SUCCESS);
    EXPECT_EQ(state, DT_LINK_ACTIVE);
    // No height mesh flag and no terrains: no height query.
    EXPECT_EQ(crowd->getNavQuery()->heightQuery(), nullptr);
}

TEST_F(ManagerTest, HeightQueryIsInstalledOnlyWhenSomethingRefinesHeights)
{
    NavMesh* heights = MakeMesh(navtiles::DetailWithHeightMesh(true));
    dtCrowdSystem* crowd = Activate(heights);
    ASSERT_NE(crowd->getNavQuery()->heightQuery(), nullptr);
    // The offset follows the first tile's climb height with 5 percent added.
    EXPECT_FLOAT_EQ(GetNavMeshManager()->GetHeightQuery()->GetVerticalOffset(),
                    1.05f * heights->GetTileMesh()->getTile(0)->header->walkableClimb);
    NavMesh* flat = MakeMesh(navtiles::TwoSquares());
    crowd = Activate(flat);
    EXPECT_EQ(crowd->getNavQuery()->heightQuery(), nullptr);
    // A single heightmap is reason enough for a height query, even on a mesh without height data.
    // The mesh is activated again so that the manager takes the change into account.
    flat->GetHeightmaps().resize(1);
    crowd = Activate(flat);
    EXPECT_NE(crowd->getNavQuery()->heightQuery(), nullptr);
}

TEST_F(ManagerTest, ReactivationAndDestructionUnplaceEveryAgent)
{
    NavMesh* mesh = MakeMesh(navtiles::TwoSquares());
    dtCrowdSystem* crowd = Activate(mesh);
    ASSERT_GE(AddAgent(crowd, 2, 5), 0);
    ASSERT_GE(AddAgent(crowd, 7, 5), 0);
    // Activating the same mesh again is no shortcut: both agents are still taken out and reported.
    Activate(mesh);
    EXPECT_EQ(gHookLog.removed, 2);
    EXPECT_EQ(crowd->getMemberCapacity(), 4);
    ASSERT_GE(AddAgent(crowd, 2, 5), 0);

    // A mesh whose first tile has no header leaves the crowd as it is.
    navtiles::TileSetDescription none;
    none.params.maxTiles = 1;
    NavMesh* headerless = MakeMesh(none);
    Activate(headerless);
    EXPECT_EQ(GetNavMeshManager()->GetTileMesh(), mesh->GetTileMesh());
    // The agent added after the reactivation is still placed, so the rejected mesh was turned down
    // before anything was removed.
    EXPECT_TRUE(crowd->getMember(0)->active);

    mesh->Destroy();
    // Two removals from the reactivation plus the one agent left. A removal caused by the
    // headerless mesh would make the count higher.
    EXPECT_EQ(gHookLog.removed, 3);
    EXPECT_EQ(GetNavMeshManager()->GetTileMesh(), nullptr);
    EXPECT_EQ(crowd->getMemberCapacity(), 0);
}

TEST_F(ManagerTest, AZeroDeltaMovesNothing)
{
    NavMesh* mesh = MakeMesh(navtiles::TwoSquares());
    dtCrowdSystem* crowd = Activate(mesh);
    const int idx = AddAgent(crowd, 2, 5);
    ASSERT_GE(idx, 0);
    const float goal[3] = { 8, 0, 5 };
    const float ext[3] = { 1, 1, 1 };
    dtNavPolyRef ref = 0;
    const dtNavFilter filter = AllFilter();
    crowd->getNavQuery()->findNearestPoly(goal, ext, &filter, &ref, nullptr);
    ASSERT_TRUE(crowd->requestTarget(idx, ref, goal));
    GetNavMeshManager()->UpdateWithDelta(0.0f);
    // The zero step leaves the request queued and does not call the update hook. The next step
    // takes the request and reports the one agent once.
    EXPECT_EQ(crowd->getRequestCount(), 1);
    EXPECT_EQ(gHookLog.updated, 0);
    GetNavMeshManager()->UpdateWithDelta(0.1f);
    EXPECT_EQ(crowd->getRequestCount(), 0);
    EXPECT_EQ(gHookLog.updated, 1);
    // The first real step consumed the request; the position is checked after a second one, when
    // the agent has moved on from x = 2.
    GetNavMeshManager()->UpdateWithDelta(0.1f);
    EXPECT_GT(crowd->getMember(idx)->npos[0], 2.0f);
}

TEST_F(ManagerTest, OnlyAChangedLayerCostMarksPathsStale)
{
    NavMesh* mesh = MakeMesh(navtiles::TwoSquares());
    dtCrowdSystem* crowd = Activate(mesh);
    const int idx = AddAgent(crowd, 2, 5);
    ASSERT_GE(idx, 0);
    const int stamp = crowd->getMember(idx)->corridor.stamp();
    ASSERT_NE(stamp, 0);
    // 1.0 is already the cost of layer 0, so nothing changes and the corridor keeps its stamp.
    m_Layers->SetLayerCost(0, 1.0f);
    EXPECT_EQ(crowd->getMember(idx)->corridor.stamp(), stamp);
    m_Layers->SetLayerCost(0, 4.0f);
    // Stamp 0 marks the corridor as stale, hence the earlier check that it did not start at 0. The
    // new cost has also reached the member's own filter.
    EXPECT_EQ(crowd->getMember(idx)->corridor.stamp(), 0);
    EXPECT_EQ(crowd->memberFilter(crowd->getMember(idx))->areaCost(0), 4.0f);
}

TEST_F(ManagerTest, SettingsActivateTheirMeshOrNone)
{
    NavMesh* mesh = MakeMesh(navtiles::TwoSquares());
    NavMeshSettings* settings = static_cast<NavMeshSettings*>(Object::CreateByClassID(ClassID(NavMeshSettings)));
    settings->SetNavMesh(mesh);
    settings->CompleteLoad(1);
    EXPECT_EQ(GetNavMeshManager()->GetTileMesh(), mesh->GetTileMesh());
    NavMeshSettings* copy = static_cast<NavMeshSettings*>(Object::CreateByClassID(ClassID(NavMeshSettings)));
    ReadObjectBytes(*copy, WriteObjectBytes(*settings));
    // The reference survives serialization as the same object, not as a duplicate of the mesh.
    EXPECT_EQ(copy->GetNavMesh(), mesh);
    // Mode 0 while the world runs: a settings object the scene lacked changes nothing.
    settings->SetNavMesh(nullptr);
    settings->CompleteLoad(0);
    EXPECT_EQ(GetNavMeshManager()->GetTileMesh(), mesh->GetTileMesh());
    // The same empty settings with mode 1 do take effect and clear the active mesh.
    settings->CompleteLoad(1);
    EXPECT_EQ(GetNavMeshManager()->GetTileMesh(), nullptr);
    DestroySingleObject(copy);
    DestroySingleObject(settings);
}
}

TEST_F(NavigationTest, SamplePositionReachesExactlyMaxDistanceOnEverySide)
{
    NavMesh* mesh = MakeMesh(navtiles::Grid(1, 1, 4, true));
    const dtNavFilter filter = AllFilter();
    // The tile spans 0 to 10 in x and z at height 0, so each point is exactly 2 away: past one of
    // the four sides, above or below. Trying 1.99 as well pins the limit from the other side.
    for (const Vector3f& at : { Vector3f(-2, 0, 5), Vector3f(12, 0, 5), Vector3f(5, 0, -2), Vector3f(5, 0, 12), Vector3f(5, 2, 5),
                                Vector3f(5, -2, 5) })
    {
        NavMeshHit hit = {};
        EXPECT_TRUE(mesh->SamplePosition(at, hit, filter, 2.0f)) << at.x << " " << at.y << " " << at.z;
        EXPECT_NEAR(hit.distance, 2.0f, 1e-5f);
        EXPECT_FALSE(mesh->SamplePosition(at, hit, filter, 1.99f)) << at.x << " " << at.y << " " << at.z;
    }
}

TEST_F(NavigationTest, LongPathsOnFineMeshesAreCompleteAndStraight)
{
    // 100 x 100 m of 1 m cells: 10,000 polygons, more than a fixed pool of 2048 nodes or a path of
    // 256 polygons holds.
    NavMesh* mesh = MakeMesh(navtiles::Grid(10, 10, 10, true));
    ASSERT_EQ(mesh->GetPolygonCount(), 10000);
    const dtNavFilter filter = AllFilter();
    const struct
    {
        Vector3f from, to;
    } cases[] = { { Vector3f(0.5f, 0, 0.5f), Vector3f(99.5f, 0, 99.5f) }, { Vector3f(99.2f, 0, 0.3f), Vector3f(0.7f, 0, 60.1f) } };
    for (const auto& c : cases)
    {
        NavMeshPath path;
        ASSERT_GT(mesh->CalculatePolygonPath(c.from, c.to, filter, path), 0);
        // A partial path also has a positive count, so the status is needed to prove that the
        // target was reached.
        EXPECT_EQ(path.status, kPathComplete);
        // Room for a corner at each polygon crossing plus the start and the end, so the corner
        // list cannot be cut short.
        std::vector<Vector3f> corners(size_t(path.polygonCount) + 2);
        const int n = mesh->CalculatePathCorners(path, corners.data(), int(corners.size()));
        ASSERT_GE(n, 2);
        float length = 0;
        for (int i = 1; i < n; ++i)
            length += Magnitude(corners[size_t(i)] - corners[size_t(i - 1)]);
        // One percent of slack over the straight line. For the diagonal that is about 141.4
        // against 140.0, while a route along the cell sides would measure 198.
        EXPECT_LT(length, Magnitude(c.to - c.from) * 1.01f);
    }
}
