/*
 * Answers the height under a position on a navigation polygon from two sources, the polygon's own
 * geometry and the terrain heightmaps. getHeight lifts the position by m_VerticalOffset and hands
 * that raised point to both lookups, which measure against it. When both answer, the height nearer
 * the raised point wins; when neither does, the query fails.
 */
#include "Runtime/NavMesh/HeightMeshQuery.h"

#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cmath>

bool HeightMeshQuery::GetMeshHeight(dtNavPolyRef ref, const float* raised, float& height) const
{
    if (m_Query == nullptr || m_Query->mesh() == nullptr)
        return false;
    const dtNavTile* tile = nullptr;
    const dtNavPoly* poly = nullptr;
    if (dtNavStatusFailed(m_Query->mesh()->resolveRef(ref, &tile, &poly)))
        return false;
    if (poly->type() == DT_POLYTYPE_OFFMESH)
    {
        const float* v0 = &tile->verts[poly->verts[0] * 3];
        const float* v1 = &tile->verts[poly->verts[1] * 3];
        const float d0 = dtnav::Dist(raised, v0);
        const float d1 = dtnav::Dist(raised, v1);
        const float sum = d0 + d1;
        // Weighs the end heights by distance: with d0 = 1, d1 = 3 and heights 2 and 6, the result
        // is 2 + 1/4 * 4 = 3. A zero sum would divide by zero, so the first end's height stands
        // in.
        height = sum > 0.0f ? v0[1] + d0 / sum * (v1[1] - v0[1]) : v0[1];
        return true;
    }
    if (tile->detailMeshes == nullptr)
        return false;
    const unsigned polyIndex = static_cast<unsigned>(poly - tile->polys);
    const dtNavPolyDetail& pd = tile->detailMeshes[polyIndex];
    bool found = false;
    float best = 0.0f;
    for (int j = 0; j < pd.triCount; ++j)
    {
        const dtNavDetailTri& tri = tile->detailTris[pd.triBase + static_cast<unsigned>(j)];
        const float* v[3];
        for (int k = 0; k < 3; ++k)
        {
            // Corner indices below vertCount pick the polygon's own vertices; higher ones run on
            // into the tile's detail vertices. With vertCount 4 and vertBase 10, corner 5 reads
            // detail vertex 11.
            if (tri.v[k] < poly->vertCount)
                v[k] = &tile->verts[poly->verts[tri.v[k]] * 3];
            else
                v[k] = &tile->detailVerts[(pd.vertBase + (tri.v[k] - poly->vertCount)) * 3];
        }
        float h = 0.0f;
        if (!dtnav::HeightOnTriangle(raised, v[0], v[1], v[2], h))
            continue;
        // The candidate nearest the raised point; ties keep the earlier.
        if (!found || std::fabs(h - raised[1]) < std::fabs(best - raised[1]))
        {
            best = h;
            found = true;
        }
    }
    if (found)
        height = best;
    return found;
}

bool HeightMeshQuery::GetTerrainHeight(const float* raised, float& height) const
{
    if (m_Heightmaps == nullptr || m_Heightmaps->empty())
        return false;
    ITerrainManager* terrains = GetITerrainManager();
    if (terrains == nullptr)
        return false;
    const Vector3f point(raised[0], raised[1], raised[2]);
    bool found = false;
    for (const HeightmapData& data : *m_Heightmaps)
    {
        float h = 0.0f;
        if (!terrains->GetInterpolatedHeight(data.terrainData, data.position, point, h))
            continue;
        // The highest surface strictly below the raised point.
        if (h < raised[1] && (!found || h > height))
        {
            height = h;
            found = true;
        }
    }
    return found;
}

dtNavStatus HeightMeshQuery::getHeight(dtNavPolyRef ref, const float* pos, float* height) const
{
    const float raised[3] = { pos[0], pos[1] + m_VerticalOffset, pos[2] };
    float meshHeight = 0.0f, terrainHeight = 0.0f;
    const bool mesh = GetMeshHeight(ref, raised, meshHeight);
    const bool terrain = GetTerrainHeight(raised, terrainHeight);
    // A tie goes to the terrain.
    if (mesh && terrain)
        *height = std::fabs(terrainHeight - raised[1]) <= std::fabs(meshHeight - raised[1]) ? terrainHeight : meshHeight;
    else if (mesh)
        *height = meshHeight;
    else if (terrain)
        *height = terrainHeight;
    else
    {
        *height = pos[1];
        return DT_NAV_FAILURE;
    }
    return DT_NAV_SUCCESS;
}
