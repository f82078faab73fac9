// The data builder's own level (examples/navlevel) baked by Recast: paths as short as the way
// through the level, and a crowd of agents that reach their goals without entering a wall.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshModule.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tools/databuilder/NavMeshDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

namespace
{
using objectmodeltest::MakeGameObject;
using objectmodeltest::TransformOf;

// The macro has to expand to a string literal, because the compiler joins it with the literal
// after it.
const char* const kLevel = ILVAR_DATABUILDER_EXAMPLES "/navlevel/navlevel.json";

// The level's walls as boxes in xz: x0, x1, z0, z1 (see navlevel.json).
const float kWalls[][4] = { { -21, 21, -16, -15 }, { -21, 21, 15, 16 }, { -21, -20, -15, 15 }, { 20, 21, -15, -2 },
                            { 20, 21, 2, 15 },     { -0.5f, 0.5f, -15, 5 } };

// Tests the agent's centre only, without its radius or height. The comparisons are strict, so a
// point on a wall's face is outside: x = 0, z = 0 is in the inner wall, x = 0.5, z = 0 is not. The
// opening in the east wall, z from -2 to 2, is in no box, which lets agents pass there.
bool InsideAWall(const Vector3f& p)
{
    for (const auto& w : kWalls)
        if (p.x > w[0] && p.x < w[1] && p.z > w[2] && p.z < w[3])
            return true;
    return false;
}

// Baking is done once for the suite and its results are kept in the two static containers. Each
// test then builds its own objects from those bytes, so nothing a test does to its mesh or agents
// reaches the next one.
class BakedLevelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        navtiles::TileSetDescription set;
        ASSERT_TRUE(databuilder::BakeSceneFile(kLevel, set, error)) << error;
        std::string reason;
        ASSERT_TRUE(navtiles::WriteTileSet(set, Bytes(), reason)) << reason;
        // The vector outlives the suite, so it is emptied first; when gtest repeats the tests in
        // one process, the vertices would otherwise pile up.
        Vertices().clear();
        // Only the first tile's vertices are taken, as a flat run of x, y, z. ShortestWay uses
        // them as its possible bends, so a level baked into several tiles would need the vertices
        // of them all.
        const std::vector<float>& verts = set.tiles[0].verts;
        for (size_t i = 0; i + 2 < verts.size(); i += 3)
            Vertices().push_back(Vector3f(verts[i], verts[i + 1], verts[i + 2]));
    }
    static std::vector<uint8_t>& Bytes()
    {
        static std::vector<uint8_t> bytes;
        return bytes;
    }
    static std::vector<Vector3f>& Vertices()
    {
        static std::vector<Vector3f> vertices;
        return vertices;
    }

    void SetUp() override
    {
        objectmodeltest::StartObjectModel([] { RegisterNavMeshClasses(); });
        m_Layers = static_cast<NavMeshLayers*>(Object::CreateByClassID(ClassID(NavMeshLayers)));
        m_Layers->Reset();
        SetManagerSlot(ManagerContext::kNavMeshLayers, m_Layers);
        m_Settings = static_cast<NavMeshSettings*>(Object::CreateByClassID(ClassID(NavMeshSettings)));
        SetManagerSlot(ManagerContext::kNavMeshSettings, m_Settings);
        m_Mesh = static_cast<NavMesh*>(Object::CreateByClassID(ClassID(NavMesh)));
        // The baked bytes go in before CompleteLoad, and below the settings get their mesh before
        // their own CompleteLoad, since each call can only work with what has been set by then.
        m_Mesh->GetMeshData().assign(Bytes().begin(), Bytes().end());
        m_Mesh->CompleteLoad(1);
        m_Settings->SetNavMesh(m_Mesh);
        m_Settings->CompleteLoad(1);
    }
    void TearDown() override
    {
        // Agents go first, newest to oldest, while the mesh and the managers still exist. Then the
        // manager lets go of the mesh, and each slot is cleared before the object in it is
        // destroyed, so that no slot is left pointing at a dead object.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            objectmodeltest::DestroyGameObject(*it);
        GetNavMeshManager()->SetNavMesh(nullptr, nullptr);
        SetManagerSlot(ManagerContext::kNavMeshSettings, nullptr);
        DestroySingleObject(m_Settings);
        DestroySingleObject(m_Mesh);
        SetManagerSlot(ManagerContext::kNavMeshLayers, nullptr);
        DestroySingleObject(m_Layers);
    }

    // The shortest way over the mesh between two points: it bends only at the mesh's vertices,
    // so Dijkstra's search over the vertices that see each other along the surface finds it
    // (straight lines between points, so never longer than the way on the surface).
    float ShortestWay(const Vector3f& from, const Vector3f& to, const std::vector<std::vector<int>>& sees) const
    {
        const dtNavFilter filter(0xFFFFFFFFu);
        std::vector<Vector3f> points = Vertices();
        // The order matters below: the mesh's vertices keep their indices, the start is n - 2 and
        // the goal n - 1.
        points.push_back(from);
        points.push_back(to);
        const int n = int(points.size());
        // Two mesh vertices are looked up in the table made once by the caller. A pair with the
        // start or the goal in it is not in the table and is tested here by a ray each way; a hit
        // in either direction means not visible.
        auto visible = [&](int a, int b) {
            if (a < n - 2 && b < n - 2)
                return std::find(sees[size_t(a)].begin(), sees[size_t(a)].end(), b) != sees[size_t(a)].end();
            NavMeshHit hit;
            return !m_Mesh->Raycast(points[size_t(a)], points[size_t(b)], hit, filter) && !m_Mesh->Raycast(points[size_t(b)], points[size_t(a)], hit, filter);
        };
        std::vector<float> best(size_t(n), std::numeric_limits<float>::infinity());
        std::vector<bool> done(size_t(n), false);
        best[size_t(n - 2)] = 0;
        for (int round = 0; round < n; ++round)
        {
            int u = -1;
            // Picks the nearest unfinished point by a plain scan instead of a heap.
            for (int i = 0; i < n; ++i)
                if (!done[size_t(i)] && (u < 0 || best[size_t(i)] < best[size_t(u)]))
                    u = i;
            // When even the nearest point left is infinitely far, the goal can't be reached and
            // the function returns infinity.
            if (u < 0 || best[size_t(u)] == std::numeric_limits<float>::infinity())
                break;
            done[size_t(u)] = true;
            // A finished point's distance is final, so the search can stop at the goal.
            if (u == n - 1)
                break;
            for (int v = 0; v < n; ++v)
                if (!done[size_t(v)] && visible(u, v))
                    best[size_t(v)] = std::min(best[size_t(v)], best[size_t(u)] + Magnitude(points[size_t(v)] - points[size_t(u)]));
        }
        return best[size_t(n - 1)];
    }

    NavMeshLayers* m_Layers = nullptr;
    NavMeshSettings* m_Settings = nullptr;
    NavMesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(BakedLevelTest, PathsAreWithinAHundredthOfTheShortestWay)
{
    const dtNavFilter filter(0xFFFFFFFFu);
    // Which of the mesh's vertices see each other along the surface, both ways.
    const std::vector<Vector3f>& vertices = Vertices();
    // Worked out once because all the cases share it: every pair costs up to two rays. A pair is
    // tested once and entered in both lists.
    std::vector<std::vector<int>> sees(vertices.size());
    for (size_t a = 0; a < vertices.size(); ++a)
        for (size_t b = a + 1; b < vertices.size(); ++b)
        {
            NavMeshHit hit;
            if (!m_Mesh->Raycast(vertices[a], vertices[b], hit, filter) && !m_Mesh->Raycast(vertices[b], vertices[a], hit, filter))
            {
                sees[a].push_back(int(b));
                sees[b].push_back(int(a));
            }
        }
    const struct
    {
        Vector3f from, to;
    } cases[] = {
        { Vector3f(-15, 0, -10), Vector3f(10, 0, -13) },  // round the inner wall
        { Vector3f(-15, 0, 12), Vector3f(-10, 0, 3) },    // round the gap in the floor
        { Vector3f(-18, 0, 9.5f), Vector3f(-4, 0, 9) },   // across, past the gap
        { Vector3f(-10, 0, -10), Vector3f(14, 2, -8) },   // round the wall and up the ramp
        { Vector3f(17, 2, -5), Vector3f(18, 0, 10) },     // down the ramp and round the platform
        { Vector3f(5, 0, 12), Vector3f(-5, 0, -12) },     // back round the wall's end
    };
    for (const auto& c : cases)
    {
        NavMeshPath path;
        ASSERT_GT(m_Mesh->CalculatePolygonPath(c.from, c.to, filter, path), 0) << c.from.x << " " << c.from.z;
        ASSERT_EQ(path.status, kPathComplete) << c.from.x << " " << c.from.z;
        // Room for both ends and one corner per polygon, which is enough because the path can bend
        // only where it passes from one polygon to the next.
        std::vector<Vector3f> corners(size_t(path.polygonCount) + 2);
        const int n = m_Mesh->CalculatePathCorners(path, corners.data(), int(corners.size()));
        ASSERT_GE(n, 2);
        float length = 0;
        for (int i = 1; i < n; ++i)
            length += Magnitude(corners[size_t(i)] - corners[size_t(i - 1)]);
        // Measured between the ends stored in the path, so that both lengths belong to the same
        // two points even if those differ from the ones asked for.
        const float shortest = ShortestWay(path.sourcePosition, path.targetPosition, sees);
        // Has to come before the comparison: against an infinite shortest way any length would
        // pass.
        ASSERT_LT(shortest, 1e30f);
        EXPECT_LE(length, shortest * 1.01f) << "from " << c.from.x << " " << c.from.z << " to " << c.to.x << " " << c.to.z;
    }
}

TEST_F(BakedLevelTest, FiftyAgentsCrossTheLevelToTheirGoals)
{
    // Five rows of ten in the west of the room; their goals east of the inner wall, on the
    // platform up the ramp, north past the gap, and three on the island over the link.
    std::vector<NavMeshAgent*> agents;
    std::vector<Vector3f> goals;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 10; ++column)
        {
            // Numbers the agents 0 to 49 and decides the goal: 0 to 2 the island, 3 to 12 the
            // platform at height 2, 13 to 22 the north, 23 to 49 three rows of nine. Agent 49, for
            // example, has 26 % 9 = 8 and 26 / 9 = 2, so its goal is x 16.4, z 12. No two goals
            // are closer than 1.5, so the arrival circles of 0.6 don't overlap.
            const int i = row * 10 + column;
            GameObject* gameObject = MakeGameObject("agent");
            m_Objects.push_back(gameObject);
            TransformOf(*gameObject).SetPosition(Vector3f(-18.0f + 1.6f * float(column), 0, -13.0f + 2.0f * float(row)));
            agents.push_back(static_cast<NavMeshAgent*>(AddComponent(*gameObject, ClassID(NavMeshAgent))));
            // Activated only after it has been placed and given its agent component.
            gameObject->Activate();
            Vector3f goal;
            if (i < 3)
                goal = Vector3f(31.5f + float(i), 0, -1.5f + 1.5f * float(i));
            else if (i < 13)
                goal = Vector3f(11.5f + 1.5f * float((i - 3) % 4), 2, -10.5f + 2.0f * float((i - 3) / 4));
            else if (i < 23)
                goal = Vector3f(-18.0f + 3.0f * float(i - 13) * 0.4f, 0, 12.0f + float((i - 13) % 3));
            else
                goal = Vector3f(2.0f + 1.8f * float((i - 23) % 9), 0, 6.0f + 3.0f * float((i - 23) / 9));
            goals.push_back(goal);
        }
    for (size_t i = 0; i < agents.size(); ++i)
        ASSERT_TRUE(agents[i]->SetDestination(goals[i])) << i;
    const dtNavFilter filter(0xFFFFFFFFu);
    int frames = 0;
    // Height is checked apart from the distance in xz: an agent at height 0 directly below a
    // platform goal at 2 has not arrived.
    auto arrived = [&](size_t i) {
        const Vector3f at = TransformOf(*agents[i]->GetGameObject()).GetPosition();
        return Magnitude(Vector3f(at.x - goals[i].x, 0, at.z - goals[i].z)) < 0.6f && std::fabs(at.y - goals[i].y) < 0.5f;
    };
    // 2400 steps of 0.05 s are at most 120 s of simulated time. The step is constant, so the speed
    // of the machine does not change it.
    for (; frames < 2400; ++frames)
    {
        GetNavMeshManager()->UpdateWithDelta(0.05f);
        bool all = true;
        for (size_t i = 0; i < agents.size(); ++i)
        {
            const Vector3f at = TransformOf(*agents[i]->GetGameObject()).GetPosition();
            ASSERT_FALSE(InsideAWall(at)) << "agent " << i << " at " << at.x << " " << at.z << " in frame " << frames;
            // Once one agent is missing, arrived is no longer called in this frame, but the wall
            // check above still runs for every agent. All have to be at their goals in the same
            // frame, so one that is pushed away again counts as missing.
            all = all && arrived(i);
        }
        if (all)
            break;
    }
    for (size_t i = 0; i < agents.size(); ++i)
    {
        const Vector3f at = TransformOf(*agents[i]->GetGameObject()).GetPosition();
        EXPECT_TRUE(arrived(i)) << "agent " << i << " at " << at.x << " " << at.y << " " << at.z << ", its goal " << goals[i].x << " " << goals[i].y
                                << " " << goals[i].z;
    }
    // The loop leaves frames at 2400 only when time ran out; the loop above has by then named each
    // agent that is not at its goal.
    EXPECT_LT(frames, 2400);
}
} // namespace
