#pragma once
// NavMesh assets in scene descriptions: an object's "navMesh" key lists its tiles of hand-listed
// polygons, areas, flags, off-mesh connections and detail meshes (see Tools/databuilder/README.md);
// the navigation tile writer turns them into the asset's m_MeshData.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace databuilder
{
// The tile-set bytes of a "navMesh" description; false with the reason (the field named).
// warnings, when given, receives what builds but will not walk well (T-junctions between polygons).
bool BuildNavMeshData(const nlohmann::json& description, std::vector<uint8_t>& bytes, std::string& error,
                      std::vector<std::string>* warnings = nullptr);
} // namespace databuilder
