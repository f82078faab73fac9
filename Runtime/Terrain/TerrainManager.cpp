/*
 * Answers height queries by turning a world point into fractions of the heightmap's span, and
 * keeps the one manager that is registered for them.
 */
#include "Runtime/Terrain/TerrainManager.h"

#include "Runtime/Terrain/TerrainData.h"

bool TerrainManager::GetInterpolatedHeight(Object* object, const Vector3f& position, const Vector3f& point, float& height)
{
    TerrainData* terrain = dynamic_cast<TerrainData*>(object);
    if (terrain == nullptr)
        return false;
    const Heightmap& heightmap = terrain->GetHeightmap();
    const Vector3f& scale = heightmap.GetScale();
    // The span is counted in quads, one fewer than the samples: 33 samples at scale 2 span 64
    // units, so a point 16 units in gives u = 0.25.
    const float u = (point.x - position.x) / (scale.x * float(heightmap.GetWidth() - 1));
    // Negated so that a NaN coordinate fails as well.
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const float v = (point.z - position.z) / (scale.z * float(heightmap.GetHeight() - 1));
    if (!(v >= 0.0f && v <= 1.0f))
        return false;
    height = position.y + heightmap.GetInterpolatedHeight(u, v);
    return true;
}

namespace
{
// The manager this module registered; another registered in its place (a test's) is not ours to
// delete.
TerrainManager* gTerrainManager = nullptr;
} // namespace

void CreateTerrainManager()
{
    // A repeated call registers the existing manager again.
    if (gTerrainManager == nullptr)
        gTerrainManager = new TerrainManager();
    SetITerrainManager(gTerrainManager);
}

void DestroyTerrainManager()
{
    if (GetITerrainManager() == gTerrainManager)
        SetITerrainManager(nullptr);
    delete gTerrainManager;
    gTerrainManager = nullptr;
}
