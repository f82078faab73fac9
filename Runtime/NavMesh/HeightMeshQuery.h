#pragma once
// Refines the crowd's polygon heights against the baked height mesh and the mesh's terrains.

#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"

#include <vector>

struct HeightmapData;

class HeightMeshQuery : public dtHeightQuery
{
public:
    HeightMeshQuery() = default;

    // Always writes height: the input height, unraised, when nothing is found.
    dtNavStatus getHeight(dtNavPolyRef ref, const float* pos, float* height) const override;

    void SetMeshQuery(const dtNavQuery* query) { m_Query = query; }
    void SetHeightmaps(const std::vector<HeightmapData>* heightmaps) { m_Heightmaps = heightmaps; }
    void SetVerticalOffset(float offset) { m_VerticalOffset = offset; }
    float GetVerticalOffset() const { return m_VerticalOffset; }

    bool GetMeshHeight(dtNavPolyRef ref, const float* raised, float& height) const;
    bool GetTerrainHeight(const float* raised, float& height) const;

private:
    const dtNavQuery* m_Query = nullptr;
    const std::vector<HeightmapData>* m_Heightmaps = nullptr;
    float m_VerticalOffset = 0.0f;
};
