#pragma once
// Registration slots through which optional modules make themselves known: the navigation and
// terrain modules set their manager interfaces when they start; the frame loop and the loaders read
// them. Null until set. Main thread only. (The active colour space is in Runtime/Graphics.)

class Object;
struct Vector3f;

class INavMeshManager
{
public:
    // Once per frame from the frame loop.
    virtual void Update() = 0;

protected:
    ~INavMeshManager() {}
};

class ITerrainManager
{
public:
    // The height under point (world space) of the terrain asset placed at position; false when the
    // point lies outside that terrain.
    virtual bool GetInterpolatedHeight(Object* terrainData, const Vector3f& position, const Vector3f& point, float& height) = 0;

protected:
    ~ITerrainManager() {}
};

INavMeshManager* GetINavMeshManager();
void SetINavMeshManager(INavMeshManager* manager);
ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* manager);
