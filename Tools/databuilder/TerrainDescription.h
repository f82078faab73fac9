#pragma once
// TerrainData assets in scene descriptions: an object's "heightmap" key gives the grid's resolution,
// world size and rows of normalized heights (see Tools/databuilder/README.md). They go through the
// heightmap's own SetResolution, SetSize and SetHeights, so the grid size, clamping, patch errors and
// patch bounds are the engine's. "splats" gives splat prototypes with the alpha maps weighting them
// (the builder writes the alpha textures as objects of the file), "details" detail prototypes with
// their layers of counts (through the detail database's own SetDetailResolution and SetLayer).

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class TerrainData;

namespace databuilder
{
// Fills the asset's heightmap from a "heightmap" description; false with the reason (the field
// named), the asset then left as it was.
bool BuildTerrainHeightmap(const nlohmann::json& description, TerrainData& terrain, std::string& error);

// The "splats" description's alpha textures (whole object entries of class Texture2D, at the local
// IDs it names) and the fields of "m_SplatDatabase" it gives; false with the reason.
bool DescribeTerrainSplats(const nlohmann::json& description, std::vector<nlohmann::json>* textures, nlohmann::json& fields,
                           std::string& error);
// Sets the detail grid and its layers from a "details" description and gives the fields of
// "m_DetailDatabase" that name its prototypes; false with the reason.
bool BuildTerrainDetails(const nlohmann::json& description, TerrainData& terrain, nlohmann::json& fields, std::string& error);
} // namespace databuilder
