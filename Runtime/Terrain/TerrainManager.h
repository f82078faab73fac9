#pragma once
// The terrain module's answer to height queries from other modules (navigation's height meshes):
// made with the TerrainData class's start-up and registered through SetITerrainManager.

#include "Runtime/BaseClasses/ModuleInterfaces.h"

class TerrainManager : public ITerrainManager
{
public:
    // The height under point of the asset placed at position; false, height untouched, for an
    // object that is not a TerrainData or a point outside its rectangle (its far edges included).
    bool GetInterpolatedHeight(Object* terrainData, const Vector3f& position, const Vector3f& point, float& height) override;
    virtual ~TerrainManager() = default;
};

void CreateTerrainManager();
void DestroyTerrainManager();
