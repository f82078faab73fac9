/*
 * Runs the crowd that moves agents over one navigation mesh. SetNavMesh takes the old members out,
 * initializes the crowd on the new mesh and then sets up heights, off-mesh links and avoidance
 * sets; Update steps the crowd and afterwards calls the state hook for the active members. Members
 * are reached through function hooks that receive their userData, while obstacles sit in a
 * separate list. Both have to let go of their crowd slots before the crowd is purged or
 * initialized again, which is the job of RemoveAllMembers.
 */
#include "Runtime/NavMesh/NavMeshManager.h"

#include "Runtime/Input/TimeManager.h"
#include "Runtime/NavMesh/HeightMeshQuery.h"
#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/NavMeshObstacle.h"
#include "Runtime/NavMesh/Tiles/CrowdSystem.h"

#include <algorithm>

namespace
{
NavMeshManager* gManager = nullptr;
// Kept outside the manager, so the hooks stay registered when the manager is destroyed and created
// again.
NavMeshMemberHooks gHooks;

const int kInitialAgents = 4;
const int kPathItersPerStep = 100;
// The crowd's query box is sized for agents up to ten times the baked radius.
const float kAgentRadiusFactor = 10.0f;
const float kClimbFactor = 1.05f;

struct AvoidanceQuality
{
    uint8_t divs, rings, depth;
};
// Parameter sets 1-4: the agents' avoidance types from low to high quality.
const AvoidanceQuality kQualities[4] = { { 5, 2, 1 }, { 5, 2, 2 }, { 7, 2, 3 }, { 7, 3, 3 } };
}

NavMeshManager::NavMeshManager() : m_Crowd(nullptr), m_CrowdDebug(nullptr), m_HeightQuery(nullptr), m_Profiler(nullptr)
{
}

void NavMeshManager::Cleanup()
{
    m_CrowdDebug = nullptr;
    // The crowd goes before the height query because its navigation query was given a pointer to
    // that object in SetNavMesh.
    freeCrowdSystem(m_Crowd);
    m_Crowd = nullptr;
    delete m_HeightQuery;
    m_HeightQuery = nullptr;
    delete m_Profiler;
    m_Profiler = nullptr;
}

void NavMeshManager::SetMemberHooks(const NavMeshMemberHooks& hooks)
{
    gHooks = hooks;
}

const NavMeshMemberHooks& NavMeshManager::GetMemberHooks()
{
    return gHooks;
}

void NavMeshManager::AddPlacedObstacle(NavMeshObstacle* obstacle)
{
    m_PlacedObstacles.push_back(obstacle);
}

void NavMeshManager::RemovePlacedObstacle(NavMeshObstacle* obstacle)
{
    // Drops every entry equal to the pointer and keeps the order of the rest; an obstacle that is
    // not listed changes nothing.
    m_PlacedObstacles.erase(std::remove(m_PlacedObstacles.begin(), m_PlacedObstacles.end(), obstacle), m_PlacedObstacles.end());
}

dtNavQuery* NavMeshManager::GetQuery() const
{
    return m_Crowd != nullptr ? m_Crowd->getNavQuery() : nullptr;
}

const dtTiledNavMesh* NavMeshManager::GetTileMesh() const
{
    const dtNavQuery* query = GetQuery();
    return query != nullptr ? query->mesh() : nullptr;
}

void NavMeshManager::RemoveAllMembers()
{
    // Callers check that the crowd exists. Slots are visited by index and tested again at each
    // step, so a hook may free its own slot during the walk.
    const int capacity = m_Crowd->getMemberCapacity();
    for (int i = 0; i < capacity; ++i)
    {
        const dtCrowdMember* member = m_Crowd->getMember(i);
        if (member != nullptr && member->active && gHooks.removeFromCrowd != nullptr)
            gHooks.removeFromCrowd(member->params.userData);
    }
    // Obstacles only forget their handle here; the list is emptied in one go after the loop.
    for (NavMeshObstacle* obstacle : m_PlacedObstacles)
        obstacle->ForgetCrowdHandle();
    m_PlacedObstacles.clear();
}

void NavMeshManager::OnNavMeshDestroyed(const dtTiledNavMesh* mesh)
{
    // Only the mesh the crowd is using matters; a null or unrelated mesh leaves the members where
    // they are.
    if (m_Crowd == nullptr || GetTileMesh() == nullptr || GetTileMesh() != mesh)
        return;
    RemoveAllMembers();
    m_Crowd->purge();
}

void NavMeshManager::SetNavMesh(dtTiledNavMesh* mesh, const std::vector<HeightmapData>* heightmaps)
{
    // Setting the mesh already in use counts as losing it first, so its members leave before the
    // crowd is built again.
    OnNavMeshDestroyed(mesh);
    if (mesh == nullptr)
    {
        if (m_Crowd != nullptr)
        {
            // Members leave first so that no handle names a slot of a later crowd.
            if (GetTileMesh() != nullptr)
                RemoveAllMembers();
            m_Crowd->purge();
        }
        return;
    }
    // The agent dimensions are read from tile 0, so a mesh without that tile is refused before the
    // crowd is touched.
    if (mesh->tileCapacity() <= 0 || mesh->getTile(0)->header == nullptr)
        return;
    const dtNavTileHeader& header = *mesh->getTile(0)->header;
    if (m_Crowd == nullptr)
    {
        m_Crowd = allocCrowdSystem();
        if (m_Crowd == nullptr)
            return;
    }
    else if (GetTileMesh() != nullptr)
        RemoveAllMembers();
    // A baked radius of 0.5 gives a largest agent radius of 10 * 0.5 = 5 units.
    m_Crowd->init(kInitialAgents, kAgentRadiusFactor * header.walkableRadius, mesh, kPathItersPerStep);

    dtNavQuery* query = m_Crowd->getNavQuery();
    // Heights come from supplied heightmaps or from a height mesh flagged in tile 0; either one is
    // enough.
    const bool heights = (heightmaps != nullptr && !heightmaps->empty()) || (header.flags & DT_TILE_FLAG_HEIGHT_MESH) != 0;
    if (query != nullptr)
    {
        if (heights)
        {
            if (m_HeightQuery == nullptr)
                m_HeightQuery = new HeightMeshQuery;
            m_HeightQuery->SetMeshQuery(query);
            m_HeightQuery->SetHeightmaps(heightmaps);
            // The offset is the baked climb plus five percent: a climb of 0.4 gives 0.42.
            m_HeightQuery->SetVerticalOffset(kClimbFactor * header.walkableClimb);
            query->setHeightQuery(m_HeightQuery);
        }
        else
            query->setHeightQuery(nullptr);
    }

    for (int t = 0; t < mesh->tileCapacity(); ++t)
    {
        dtNavTile* tile = mesh->getTile(t);
        if (tile->header == nullptr)
            continue;
        // The polygons of off-mesh connections start at offMeshBase, so a base of 10 with two
        // connections marks polygons 10 and 11. Their fifth vertex entry serves as the link state,
        // and each link starts active whenever a mesh is set.
        for (int i = 0; i < tile->header->offMeshConCount; ++i)
            tile->polys[tile->header->offMeshBase + i].verts[4] = DT_LINK_ACTIVE;
    }

    const dtAvoidanceParams* base = m_Crowd->getAvoidanceParams(0);
    if (base != nullptr)
    {
        // Set 0 is only the template: each copy changes the three sampling values and keeps the
        // rest. Index 3 fills set 4 with 7 divisions, 3 rings and depth 3.
        for (int i = 0; i < 4; ++i)
        {
            dtAvoidanceParams params = *base;
            params.adaptiveDivs = kQualities[i].divs;
            params.adaptiveRings = kQualities[i].rings;
            params.adaptiveDepth = kQualities[i].depth;
            m_Crowd->setAvoidanceParams(i + 1, &params);
        }
    }
}

void NavMeshManager::Update()
{
    const TimeManager* time = GetTimeManagerPtr();
    UpdateWithDelta(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void NavMeshManager::UpdateWithDelta(float deltaTime)
{
    if (m_Crowd == nullptr || m_Crowd->getNavQuery() == nullptr)
        return;
    // A step of zero, as when time is paused or there is no time manager, skips the hooks too, so
    // agents do not run their state update.
    if (deltaTime == 0.0f)
        return;
    m_Crowd->update(deltaTime, nullptr, m_Profiler);
    // The hooks run after the whole step, so each agent sees the final result for all members.
    const int capacity = m_Crowd->getMemberCapacity();
    for (int i = 0; i < capacity; ++i)
    {
        const dtCrowdMember* member = m_Crowd->getMember(i);
        if (member != nullptr && member->active && gHooks.updateState != nullptr)
            gHooks.updateState(member->params.userData, deltaTime);
    }
}

void NavMeshManager::UpdateLayerCost(int layer, float cost)
{
    if (m_Crowd == nullptr || layer < 0 || layer >= DT_NAV_MAX_AREAS)
        return;
    const int capacity = m_Crowd->getMemberCapacity();
    for (int i = 0; i < capacity; ++i)
    {
        const dtCrowdMember* member = m_Crowd->getMember(i);
        if (member == nullptr || !member->active)
            continue;
        dtNavFilter* filter = const_cast<dtNavFilter*>(m_Crowd->memberFilter(member));
        // Members that already hold this cost are skipped, which keeps their paths from being
        // marked stale for no change.
        if (filter->areaCost(layer) == cost)
            continue;
        filter->setAreaCost(layer, cost);
        m_Crowd->markPathStale(i);
    }
}

NavMeshManager* GetNavMeshManager()
{
    return gManager;
}

void CreateNavMeshManager()
{
    if (gManager != nullptr)
        return;
    gManager = new NavMeshManager;
    gManager->m_Profiler = new CrowdProfiler;
    SetINavMeshManager(gManager);
}

void DestroyNavMeshManager()
{
    if (gManager == nullptr)
        return;
    // Cleanup has to run before the delete, as it frees the crowd, the height query and the
    // profiler.
    gManager->Cleanup();
    delete gManager;
    gManager = nullptr;
    SetINavMeshManager(nullptr);
}
