#pragma once
// Registration slots through which optional modules make themselves known: the navigation and
// terrain modules set their manager interfaces when they start; the frame loop and the loaders read
// them. Null until set. Main thread only. (The active colour space is in Runtime/Graphics.)

class INavMeshManager;
class ITerrainManager;

INavMeshManager* GetINavMeshManager();
void SetINavMeshManager(INavMeshManager* manager);
ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* manager);
