/*
 * Registers the terrain module's three classes, each through its own RegisterClass function.
 */
#include "Runtime/Terrain/TerrainModule.h"

#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"

void RegisterTerrainClasses()
{
    RegisterClass_TerrainData();
    RegisterClass_TerrainCollider();
    RegisterClass_Tree();
}
