#pragma once
// NavMesh assets in scene descriptions: an object's "navMesh" key lists its tiles of hand-listed
// polygons, areas, flags, off-mesh connections and detail meshes, or asks for them to be baked
// with Recast from the static colliders of the scene file it is in ("bake"); see
// Tools/databuilder/README.md. The navigation tile writer turns them into the asset's m_MeshData.

#include "Tools/databuilder/navtiles/NavMeshBaker.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace databuilder
{
// An object of the scene file the nav mesh is baked from.
struct SceneObject
{
    int32_t localID;
    int classID;
    const nlohmann::json* entry; // the object's description
};

// The tile-set bytes of a "navMesh" description; false with the reason (the field named).
// warnings, when given, receives what builds but will not walk well (T-junctions between polygons).
// scene: the objects of the file a "bake" description takes its static geometry from.
bool BuildNavMeshData(const nlohmann::json& description, std::vector<uint8_t>& bytes, std::string& error,
                      std::vector<std::string>* warnings = nullptr, const std::vector<SceneObject>& scene = {});
// The tiles a description file's first file bakes (its "navMesh" with "bake"; objects with numeric
// classes), as the data builder would bake them: the level of the navigation tests and benchmark.
bool BakeSceneFile(const std::string& path, navtiles::TileSetDescription& set, std::string& error, navtiles::BakedPolyMesh* baked = nullptr);
} // namespace databuilder
