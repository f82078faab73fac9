#pragma once
// A baked navigation mesh asset: the tile-set bytes and the terrains that refine its heights. When
// it completes loading the bytes become a live tile mesh with a query of its own. Main thread only.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/NavMesh/NavMeshPath.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <vector>

class dtNavFilter;
class dtNavQuery;
class dtTiledNavMesh;

struct HeightmapData
{
    Vector3f position = Vector3f(0, 0, 0); // world position of the terrain's origin
    PPtr<Object> terrainData;

    DECLARE_SERIALIZED_TYPE(HeightmapData)
};

template<class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position");
    transfer.Transfer(terrainData, "terrainData");
}

class NavMesh : public NamedObject
{
    REGISTER_DERIVED_CLASS(NavMesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Search nodes of the mesh's query: at least this many, and one per polygon of the mesh (up to
    // the 65535 a pool can hold), so that a search can reach every polygon.
    static const int kQueryNodes = 2048;
    static const int kMaxQueryNodes = 65535;

    NavMesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMesh() override;

    void CompleteLoad(int mode) override;

    // Rebuilds the live mesh from the bytes; an empty block leaves none, silently.
    void Create();
    void Destroy();

    // Each answers 0 or false and leaves its outputs untouched without a live mesh.
    // The path is searched with the filter's costs replaced by the global layer costs, or with the
    // filter as given (an agent's own costs) when globalCosts is false.
    int CalculatePolygonPath(const Vector3f& source, const Vector3f& target, const dtNavFilter& filter, NavMeshPath& path,
                             bool globalCosts = true) const;
    int GetPolygonCount() const { return m_PolygonCount; }
    int CalculatePathCorners(const NavMeshPath& path, Vector3f* corners, int maxCorners) const;
    bool Raycast(const Vector3f& source, const Vector3f& target, NavMeshHit& hit, const dtNavFilter& filter) const;
    bool SamplePosition(const Vector3f& position, NavMeshHit& hit, const dtNavFilter& filter, float maxDistance) const;
    bool DistanceToEdge(const Vector3f& position, NavMeshHit& hit, const dtNavFilter& filter) const;
    void Triangulate(std::vector<Vector3f>& vertices, std::vector<int>& indices) const;

    dtTiledNavMesh* GetTileMesh() const { return m_TileMesh; }
    dtNavQuery* GetQuery() const { return m_Query; }
    const Vector3f& GetQueryExtents() const { return m_QueryExtents; }
    std::vector<UInt8>& GetMeshData() { return m_MeshData; }
    std::vector<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }

private:
    dtNavPolyRef NearestPoly(const Vector3f& pos, const dtNavFilter& filter, Vector3f& nearest) const;
    // The corridor of a complete path made straighter; returns its new polygon count.
    int StraightenCorridor(NavMeshPath& path, const dtNavFilter& costs) const;
    int PolyArea(dtNavPolyRef ref) const;

    Vector3f m_QueryExtents;
    std::vector<UInt8> m_MeshData;
    std::vector<HeightmapData> m_Heightmaps;
    dtTiledNavMesh* m_TileMesh;
    dtNavQuery* m_Query;
    int m_PolygonCount = 0;
};
int RegisterClass_NavMesh();
