#include "Tools/databuilder/TerrainDescription.h"

#include "Runtime/Terrain/TerrainData.h"

#include <cmath>
#include <vector>

using nlohmann::json;

namespace databuilder
{
namespace
{
bool FailTerrain(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

bool Finite(const json& value)
{
    return value.is_number() && std::isfinite(value.get<double>());
}
} // namespace

bool BuildTerrainHeightmap(const json& description, TerrainData& terrain, std::string& error)
{
    const std::string where = "\"heightmap\"";
    if (!description.is_object())
        return FailTerrain(error, where + " must be an object");
    for (auto entry = description.begin(); entry != description.end(); ++entry)
    {
        const std::string& key = entry.key();
        if (key != "resolution" && key != "size" && key != "heights" && key != "comment")
            return FailTerrain(error, where + ": unknown key '" + key + "'");
    }

    // The grid side the engine makes of the resolution (33, 65, ... 32769).
    const auto resolution = description.find("resolution");
    const int largest = (Heightmap::kPatchSize << Heightmap::kMaxLevels) + 1;
    if (resolution == description.end() || !resolution->is_number_integer() || resolution->get<SInt64>() < 1 ||
        resolution->get<SInt64>() > largest)
        return FailTerrain(error, where + ": \"resolution\" must be an integer from 1 to " + std::to_string(largest));
    const int side = Heightmap::GetAdjustedSize(int(resolution->get<SInt64>()));

    // World size: x and z across the grid, y the height of a normalized 1.
    const auto size = description.find("size");
    if (size == description.end() || !size->is_array() || size->size() != 3 || !Finite((*size)[0]) || !Finite((*size)[1]) ||
        !Finite((*size)[2]) ||
        !Heightmap::IsUsableSize(Vector3f((*size)[0].get<float>(), (*size)[1].get<float>(), (*size)[2].get<float>())))
        return FailTerrain(error, where + ": \"size\" must be 3 finite numbers [x, y, z] of at most 1000000, x and z above 0, y at least 0");
    const Vector3f worldSize((*size)[0].get<float>(), (*size)[1].get<float>(), (*size)[2].get<float>());

    // Row j runs along x at z = j; without rows the grid stays flat at 0.
    std::vector<float> heights;
    const auto rows = description.find("heights");
    if (rows != description.end())
    {
        const std::string shape = " (the grid of resolution " + std::to_string(resolution->get<SInt64>()) + " is " + std::to_string(side) +
                                  " x " + std::to_string(side) + ")";
        if (!rows->is_array() || rows->size() != size_t(side))
            return FailTerrain(error, where + ": \"heights\" must be " + std::to_string(side) + " rows" + shape);
        heights.reserve(size_t(side) * size_t(side));
        for (size_t j = 0; j < rows->size(); ++j)
        {
            const json& row = (*rows)[j];
            if (!row.is_array() || row.size() != size_t(side))
                return FailTerrain(error, where + ": \"heights\"[" + std::to_string(j) + "] must be " + std::to_string(side) + " numbers" + shape);
            for (const json& value : row)
            {
                if (!Finite(value))
                    return FailTerrain(error, where + ": \"heights\"[" + std::to_string(j) + "] must hold finite numbers");
                heights.push_back(value.get<float>());
            }
        }
    }

    Heightmap& heightmap = terrain.GetHeightmap();
    heightmap.SetResolution(side);
    if (heightmap.GetWidth() != side)
        return FailTerrain(error, where + ": no memory for a " + std::to_string(side) + " x " + std::to_string(side) + " heightmap");
    heightmap.SetSize(worldSize);
    if (!heights.empty())
        heightmap.SetHeights(0, 0, side, side, heights.data(), false);
    return true;
}
} // namespace databuilder
