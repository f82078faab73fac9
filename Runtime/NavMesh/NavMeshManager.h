#pragma once
// The one owner of the crowd: rebuilds it on the active mesh and advances it each frame. Created
// at class initialization of NavMeshSettings, destroyed at its clean-up. Main thread only.

#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/NavMesh/Tiles/CrowdContext.h"

#include <cstddef>
#include <vector>

class dtCrowdSystem;
class dtNavQuery;
class dtTiledNavMesh;
class HeightMeshQuery;
class NavMeshObstacle;
struct HeightmapData;

// The crowd's profiling context: timers on, every hook does nothing.
class CrowdProfiler : public dtContext
{
public:
    CrowdProfiler() : dtContext(true, true) {}
};

// What the agent component does for the manager with a crowd member's user data.
struct NavMeshMemberHooks
{
    // Writes the step's result back to the agent's transform (seconds).
    void (*updateState)(void* userData, float deltaTime) = nullptr;
    // The agent leaves the crowd (its handle becomes -1).
    void (*removeFromCrowd)(void* userData) = nullptr;
};

class NavMeshManager final : public INavMeshManager
{
public:
    NavMeshManager();
    void Cleanup();

    void SetNavMesh(dtTiledNavMesh* mesh, const std::vector<HeightmapData>* heightmaps);
    void OnNavMeshDestroyed(const dtTiledNavMesh* mesh);
    void Update() override;
    // Advances the crowd by deltaTime seconds (0: nothing happens).
    void UpdateWithDelta(float deltaTime);
    void UpdateLayerCost(int layer, float cost);

    dtCrowdSystem* GetCrowd() const { return m_Crowd; }
    dtNavQuery* GetQuery() const;
    const dtTiledNavMesh* GetTileMesh() const;
    HeightMeshQuery* GetHeightQuery() const { return m_HeightQuery; }
    CrowdProfiler* GetProfiler() const { return m_Profiler; }

    static void SetMemberHooks(const NavMeshMemberHooks& hooks);
    static const NavMeshMemberHooks& GetMemberHooks();

    // The obstacles holding a slot: the crowd records no owner for them, and a purge or rebuild
    // must take their handles back.
    void AddPlacedObstacle(NavMeshObstacle* obstacle);
    void RemovePlacedObstacle(NavMeshObstacle* obstacle);
    size_t GetPlacedObstacleCount() const { return m_PlacedObstacles.size(); }

private:
    friend void CreateNavMeshManager();
    void RemoveAllMembers();

    dtCrowdSystem* m_Crowd;
    void* m_CrowdDebug; // never made in the player
    HeightMeshQuery* m_HeightQuery;
    CrowdProfiler* m_Profiler;
    std::vector<NavMeshObstacle*> m_PlacedObstacles;
};

NavMeshManager* GetNavMeshManager();
void CreateNavMeshManager();
void DestroyNavMeshManager();
