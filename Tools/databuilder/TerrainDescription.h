#pragma once
// TerrainData assets in scene descriptions: an object's "heightmap" key gives the grid's resolution,
// world size and rows of normalized heights (see Tools/databuilder/README.md). They go through the
// heightmap's own SetResolution, SetSize and SetHeights, so the grid size, clamping, patch errors and
// patch bounds are the engine's.

#include <nlohmann/json.hpp>

#include <string>

class TerrainData;

namespace databuilder
{
// Fills the asset's heightmap from a "heightmap" description; false with the reason (the field
// named), the asset then left as it was.
bool BuildTerrainHeightmap(const nlohmann::json& description, TerrainData& terrain, std::string& error);
} // namespace databuilder
