/*
 * Holds one file-local pointer per manager; a setter just overwrites it, never deleting the
 * previous manager, and passing null empties the slot.
 */
#include "Runtime/BaseClasses/ModuleInterfaces.h"

namespace
{
INavMeshManager* gNavMeshManager = nullptr;
ITerrainManager* gTerrainManager = nullptr;
} // namespace

INavMeshManager* GetINavMeshManager()
{
    return gNavMeshManager;
}

void SetINavMeshManager(INavMeshManager* manager)
{
    gNavMeshManager = manager;
}

ITerrainManager* GetITerrainManager()
{
    return gTerrainManager;
}

void SetITerrainManager(ITerrainManager* manager)
{
    gTerrainManager = manager;
}
