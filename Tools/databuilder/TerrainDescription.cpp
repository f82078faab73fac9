/*
 * Turns the "heightmap", "splats" and "details" parts of a terrain description from JSON into
 * engine data and serialized fields. The three entry points work independently: heights go
 * straight into the asset's heightmap, splats become JSON texture objects and database fields, and
 * details are split between the asset's detail database and JSON fields. Each one first checks the
 * whole description, stopping at the first fault with a message that names the key, and only then
 * writes its results. Grids are square and stored row after row, so the value for column i of row
 * j sits at j * side + i.
 */
#include "Tools/databuilder/TerrainDescription.h"

#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <vector>

using nlohmann::json;

namespace databuilder
{
namespace
{
// Stores the reason and returns false, so that a check can report and leave in a single return
// statement.
bool FailTerrain(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

// The type test comes first because nlohmann's get<double> throws on a value that is not a number.
// Callers rely on this order when they pass unchecked elements.
bool Finite(const json& value)
{
    return value.is_number() && std::isfinite(value.get<double>());
}
} // namespace

// Works in two stages: the description is read into local values, then the heightmap is changed
// through its own setters. A fault found in the description therefore returns before the terrain
// is touched.
bool BuildTerrainHeightmap(const json& description, TerrainData& terrain, std::string& error)
{
    const std::string where = "\"heightmap\"";
    if (!description.is_object())
        return FailTerrain(error, where + " must be an object");
    for (auto entry = description.begin(); entry != description.end(); ++entry)
    {
        // Unknown keys are refused, so a misspelled optional key such as "height" is reported and
        // does not quietly give a flat terrain. "comment" is let through and ignored.
        const std::string& key = entry.key();
        if (key != "resolution" && key != "size" && key != "heights" && key != "comment")
            return FailTerrain(error, where + ": unknown key '" + key + "'");
    }

    // The grid side the engine makes of the resolution (33, 65, ... 32769).
    const auto resolution = description.find("resolution");
    const int largest = (Heightmap::kPatchSize << Heightmap::kMaxLevels) + 1;
    // The value is compared as a 64-bit integer before it is narrowed to int below, so a huge
    // number is refused and cannot wrap into the valid range. The order of the tests matters: the
    // iterator is read only once the key is known to exist and to hold an integer.
    if (resolution == description.end() || !resolution->is_number_integer() || resolution->get<SInt64>() < 1 ||
        resolution->get<SInt64>() > largest)
        return FailTerrain(error, where + ": \"resolution\" must be an integer from 1 to " + std::to_string(largest));
    // From here on the adjusted side counts, not the resolution as given: the rows, the allocation
    // check and SetHeights all use it.
    const int side = Heightmap::GetAdjustedSize(int(resolution->get<SInt64>()));

    // World size: x and z across the grid, y the height of a normalized 1.
    const auto size = description.find("size");
    // The array must be known to have exactly 3 elements before they are indexed, and each must be
    // a number before get<float> is called. IsUsableSize then decides on the range.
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
        // The message shows both the given resolution and the side made of it, because an author
        // who wrote one row per unit of resolution could not otherwise tell why another count is
        // wanted.
        const std::string shape = " (the grid of resolution " + std::to_string(resolution->get<SInt64>()) + " is " + std::to_string(side) +
                                  " x " + std::to_string(side) + ")";
        // A partial grid is not accepted: both the number of rows and the length of each row must
        // equal the side, since SetHeights below is handed a block of side x side values.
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
                // Appending row by row gives the j * side + i layout. With a side of 33, the first
                // value of row 2 lands at index 66.
                heights.push_back(value.get<float>());
            }
        }
    }

    // All checks of the description are done, and the asset changes from this line on. The
    // resolution is set first because the heights written later must fit the grid it makes.
    Heightmap& heightmap = terrain.GetHeightmap();
    heightmap.SetResolution(side);
    // SetResolution's outcome is read back from the width: if it is not the side asked for, the
    // samples could not be allocated and no heights may be written.
    if (heightmap.GetWidth() != side)
        return FailTerrain(error, where + ": no memory for a " + std::to_string(side) + " x " + std::to_string(side) + " heightmap");
    heightmap.SetSize(worldSize);
    // The vector is empty only when "heights" was not given, as a given grid has at least one
    // value. In that case the samples stay as SetResolution left them.
    if (!heights.empty())
        heightmap.SetHeights(0, 0, side, side, heights.data(), false);
    return true;
}

namespace
{
// Rows of numbers, side x side: row j along x at z = j.
bool Grid(const json& rows, int side, std::vector<float>& out, const std::string& where, std::string& error)
{
    // Shared by the alpha maps and the detail layers. The caller passes the full path of the grid
    // in "where", so a message can read "splats".alphamaps[1][7] and point at the faulty row.
    if (!rows.is_array() || rows.size() != size_t(side))
        return FailTerrain(error, where + " must be " + std::to_string(side) + " rows of " + std::to_string(side) + " numbers");
    // Whatever the caller's vector held is dropped. When a later row is faulty the vector keeps
    // the rows read so far, so its content counts only if the result is true.
    out.clear();
    out.reserve(size_t(side) * size_t(side));
    for (size_t j = 0; j < rows.size(); ++j)
    {
        if (!rows[j].is_array() || rows[j].size() != size_t(side))
            return FailTerrain(error, where + "[" + std::to_string(j) + "] must be " + std::to_string(side) + " numbers");
        for (const json& value : rows[j])
        {
            if (!Finite(value))
                return FailTerrain(error, where + "[" + std::to_string(j) + "] must hold finite numbers");
            out.push_back(value.get<float>());
        }
    }
    return true;
}

// Accepts 0 to 2147483647, the non-negative range of a signed 32-bit integer. Zero passes here
// because it stands for no texture; a caller that needs a real object must refuse it separately.
bool LocalID(const json& value)
{
    return value.is_number_integer() && value.get<SInt64>() >= 0 && value.get<SInt64>() <= 0x7FFFFFFF;
}

// Copies an optional pair of numbers over the default already in "out". A missing key counts as
// success and leaves that default alone; only a key that is present but malformed fails.
bool Pair(const json& object, const char* key, json& out, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_array() || found->size() != 2 || !Finite((*found)[0]) || !Finite((*found)[1]))
        return FailTerrain(error, where + ": \"" + key + "\" must be 2 finite numbers");
    out[key] = json::array({(*found)[0], (*found)[1]});
    return true;
}
} // namespace

// The outputs are written only after the last check, so on failure both the texture list and the
// fields are as the caller passed them. "textures" may be null, in which case the description is
// still checked in full and only the fields are given. New textures are appended to what the list
// already holds.
bool DescribeTerrainSplats(const json& description, std::vector<json>* textures, json& fields, std::string& error)
{
    const std::string where = "\"splats\"";
    if (!description.is_object())
        return FailTerrain(error, where + " must be an object");
    for (auto entry = description.begin(); entry != description.end(); ++entry)
        if (entry.key() != "alphamapResolution" && entry.key() != "prototypes" && entry.key() != "alphaTextures" && entry.key() != "alphamaps" &&
            entry.key() != "comment")
            return FailTerrain(error, where + ": unknown key '" + entry.key() + "'");
    const auto resolution = description.find("alphamapResolution");
    if (resolution == description.end() || !resolution->is_number_integer() || resolution->get<SInt64>() < 16 || resolution->get<SInt64>() > 2048)
        return FailTerrain(error, where + ": \"alphamapResolution\" must be an integer from 16 to 2048");
    const int side = int(resolution->get<SInt64>());
    const auto prototypes = description.find("prototypes");
    // At least one prototype is required: the default weights below fill layer 0, and the count of
    // alpha textures is derived from the number of layers.
    if (prototypes == description.end() || !prototypes->is_array() || prototypes->empty())
        return FailTerrain(error, where + ": \"prototypes\" must be a list of splat prototypes");
    const size_t layers = prototypes->size();
    json splats = json::array();
    for (size_t i = 0; i < layers; ++i)
    {
        const json& p = (*prototypes)[i];
        const std::string at = where + ".prototypes[" + std::to_string(i) + "]";
        if (!p.is_object())
            return FailTerrain(error, at + " must be an object");
        // The prototype's own defaults for what is not given.
        json splat = {{"normalMap", 0}, {"tileSize", json::array({15.0, 15.0})}, {"tileOffset", json::array({0.0, 0.0})}};
        // This loop checks the keys and copies the texture IDs. The two pairs are only recognised
        // here and are read by Pair after the loop.
        for (auto entry = p.begin(); entry != p.end(); ++entry)
        {
            const std::string& key = entry.key();
            if (key == "texture" || key == "normalMap")
            {
                if (!LocalID(entry.value()))
                    return FailTerrain(error, at + ": \"" + key + "\" must be the local ID of a texture of the file (0 for none)");
                splat[key] = entry.value();
            }
            else if (key != "tileSize" && key != "tileOffset" && key != "comment")
                return FailTerrain(error, at + ": unknown key '" + key + "'");
        }
        // "texture" has no default in the object above, so its absence here means it was not
        // given. An explicit 0 is accepted.
        if (!splat.contains("texture"))
            return FailTerrain(error, at + ": \"texture\" is required");
        if (!Pair(p, "tileSize", splat, at, error) || !Pair(p, "tileOffset", splat, at, error))
            return false;
        splats.push_back(splat);
    }
    // Four layers share one texture, one per channel, and the division rounds up: 4 prototypes
    // need (4 + 3) / 4 = 1 texture, 5 need 8 / 4 = 2.
    const size_t needed = (layers + 3) / 4;
    const auto ids = description.find("alphaTextures");
    if (ids == description.end() || !ids->is_array() || ids->size() != needed)
        return FailTerrain(error, where + ": \"alphaTextures\" must list " + std::to_string(needed) +
                                      " local IDs, one alpha texture for each four prototypes, that the builder writes");
    // LocalID lets 0 through, but each of these IDs becomes the identity of a texture object, so 0
    // is refused here.
    for (const json& id : *ids)
        if (!LocalID(id) || id.get<SInt64>() < 1)
            return FailTerrain(error, where + ": \"alphaTextures\" must hold local IDs of at least 1");
    // Weights per layer; without them the first layer is full.
    std::vector<std::vector<float>> weights(layers);
    const auto maps = description.find("alphamaps");
    if (maps != description.end())
    {
        // The grids are matched to the prototypes by position, so there must be exactly as many of
        // them, each alphamapResolution on a side.
        if (!maps->is_array() || maps->size() != layers)
            return FailTerrain(error, where + ": \"alphamaps\" must hold one grid of weights per prototype");
        for (size_t layer = 0; layer < layers; ++layer)
            if (!Grid((*maps)[layer], side, weights[layer], where + ".alphamaps[" + std::to_string(layer) + "]", error))
                return false;
    }
    else
    {
        // Layer 0 gets weight 1 everywhere and the others 0, which shows the first prototype
        // alone.
        for (size_t layer = 0; layer < layers; ++layer)
            weights[layer].assign(size_t(side) * size_t(side), layer == 0 ? 1.0f : 0.0f);
    }
    if (textures != nullptr)
    {
        for (size_t k = 0; k < needed; ++k)
        {
            // ARGB32, no mip maps: per pixel alpha, red, green, blue; layer 4k + c in red, green,
            // blue and alpha for c = 0 .. 3.
            std::vector<int> bytes(size_t(side) * size_t(side) * 4, 0);
            // The second condition of the inner loop stops at the last layer, so channels without
            // a layer keep the 0 they were created with. With 5 layers, texture 1 fills only c =
            // 0, its red channel.
            for (size_t p = 0; p < size_t(side) * size_t(side); ++p)
                for (size_t c = 0; c < 4 && 4 * k + c < layers; ++c)
                {
                    // Weights outside 0 to 1 are clamped, not refused. A weight of 0.5 gives
                    // 127.5, which lround takes to 128, and 1.7 gives 255. The weights of a pixel
                    // are not scaled to add up to 1.
                    const float w = std::clamp(weights[4 * k + c][p], 0.0f, 1.0f);
                    const int byte = int(std::lround(w * 255.0f));
                    // Alpha comes first in a pixel, so c = 0, 1, 2 go to offsets 1, 2, 3 and c = 3
                    // goes to offset 0. Layer 5 is k = 1, c = 1 and so lands in texture 1 at
                    // offset 2, green.
                    bytes[p * 4 + (c == 3 ? 0 : c + 1)] = byte;
                }
            // This local object hides the output parameter of the same name inside the loop; the
            // output itself is assigned after the loop. The image size is 4 bytes per pixel, so a
            // side of 16 gives 1024, and the largest side, 2048, gives 16777216, which still fits
            // an int.
            json fields = {{"m_Name", "SplatAlpha " + std::to_string(k)},
                           {"m_Width", side},
                           {"m_Height", side},
                           {"m_CompleteImageSize", side * side * 4},
                           {"m_TextureFormat", 5},
                           {"m_MipMap", false},
                           {"m_IsReadable", true},
                           {"m_ImageCount", 1},
                           {"m_TextureDimension", 2},
                           {"m_TextureSettings", {{"m_FilterMode", 1}, {"m_WrapMode", 1}}},
                           {"image data", bytes}};
            // Texture k takes the k-th ID of the list, and the same list is stored below as
            // m_AlphaTextures, so the database's references and the objects agree by position.
            textures->push_back(json{{"class", "Texture2D"}, {"local", (*ids)[k]}, {"fields", fields}});
        }
    }
    fields = json{{"m_Splats", splats}, {"m_AlphaTextures", *ids}, {"m_AlphamapResolution", side}};
    return true;
}

// The result comes in two parts that belong together: the grid and its counts are set in the
// terrain's detail database, while the prototypes are returned as fields for the caller to apply.
// Nothing can return false once the database is being changed.
bool BuildTerrainDetails(const json& description, TerrainData& terrain, json& fields, std::string& error)
{
    const std::string where = "\"details\"";
    if (!description.is_object())
        return FailTerrain(error, where + " must be an object");
    for (auto entry = description.begin(); entry != description.end(); ++entry)
        if (entry.key() != "resolution" && entry.key() != "resolutionPerPatch" && entry.key() != "prototypes" && entry.key() != "layers" &&
            entry.key() != "comment")
            return FailTerrain(error, where + ": unknown key '" + entry.key() + "'");
    const auto resolution = description.find("resolution");
    const auto perPatch = description.find("resolutionPerPatch");
    if (resolution == description.end() || !resolution->is_number_integer() || resolution->get<SInt64>() < 8 || resolution->get<SInt64>() > 4048)
        return FailTerrain(error, where + ": \"resolution\" must be an integer from 8 to 4048");
    if (perPatch == description.end() || !perPatch->is_number_integer() || perPatch->get<SInt64>() < 8 || perPatch->get<SInt64>() > 128)
        return FailTerrain(error, where + ": \"resolutionPerPatch\" must be an integer from 8 to 128");
    const int side = int(resolution->get<SInt64>());
    const int patch = int(perPatch->get<SInt64>());
    // The patch size is at least 8 by the check above, so the remainder is defined. A resolution
    // of 64 with patches of 16 passes, while 100 leaves 4 over and is refused.
    if (side % patch != 0)
        return FailTerrain(error, where + ": \"resolution\" must be a multiple of \"resolutionPerPatch\"");
    const auto prototypes = description.find("prototypes");
    // Unlike the splat prototypes, this list may be empty; "layers", if given, must then be empty
    // too.
    if (prototypes == description.end() || !prototypes->is_array())
        return FailTerrain(error, where + ": \"prototypes\" must be a list of detail prototypes (their fields by name)");
    for (size_t i = 0; i < prototypes->size(); ++i)
        if (!(*prototypes)[i].is_object())
            return FailTerrain(error, where + ".prototypes[" + std::to_string(i) + "] must be an object of the prototype's fields");
    std::vector<std::vector<int>> layers;
    if (const auto given = description.find("layers"); given != description.end())
    {
        if (!given->is_array() || given->size() != prototypes->size())
            return FailTerrain(error, where + ": \"layers\" must hold one grid of counts per prototype");
        for (size_t layer = 0; layer < given->size(); ++layer)
        {
            std::vector<float> values;
            if (!Grid((*given)[layer], side, values, where + ".layers[" + std::to_string(layer) + "]", error))
                return false;
            std::vector<int> counts(values.size());
            for (size_t k = 0; k < values.size(); ++k)
            {
                // Grid returns floats, so whole numbers are recognised by comparing with their
                // floor: 3.5 is refused, 12 passes. Whole values from 0 to 255 are exact in a
                // float, so the cast below loses nothing.
                if (values[k] < 0.0f || values[k] > 255.0f || values[k] != std::floor(values[k]))
                    return FailTerrain(error, where + ".layers[" + std::to_string(layer) + "] must hold whole counts from 0 to 255");
                counts[k] = int(values[k]);
            }
            layers.push_back(std::move(counts));
        }
    }
    DetailDatabase& details = terrain.GetDetailDatabase();
    // The grid is set up before the layers, because each SetLayer call below writes a full side x
    // side block into it.
    details.SetDetailResolution(side, patch);
    // Placeholders while the layers are written: the prototypes themselves come from the fields.
    details.GetDetailPrototypes().assign(prototypes->size(), DetailPrototype());
    // There are either no layers or as many as prototypes, so each index used here has a
    // placeholder.
    for (size_t layer = 0; layer < layers.size(); ++layer)
        details.SetLayer(0, 0, side, side, int(layer), layers[layer].data());
    // The prototype's own defaults for the fields not given.
    const DetailPrototype defaults;
    json described = json::array();
    for (const json& given : *prototypes)
    {
        // Starts from a complete set of fields, so a description has to name only those that
        // differ. The two references start at 0 and the other values come from a
        // default-constructed DetailPrototype.
        json prototype = {{"prototype", 0},
                          {"prototypeTexture", 0},
                          {"minWidth", defaults.minWidth},
                          {"maxWidth", defaults.maxWidth},
                          {"minHeight", defaults.minHeight},
                          {"maxHeight", defaults.maxHeight},
                          {"noiseSpread", defaults.noiseSpread},
                          {"bendFactor", defaults.bendFactor},
                          {"healthyColor", json::array({defaults.healthyColor.r, defaults.healthyColor.g, defaults.healthyColor.b, defaults.healthyColor.a})},
                          {"dryColor", json::array({defaults.dryColor.r, defaults.dryColor.g, defaults.dryColor.b, defaults.dryColor.a})},
                          {"lightmapFactor", defaults.lightmapFactor},
                          {"renderMode", defaults.renderMode},
                          {"usePrototypeMesh", defaults.usePrototypeMesh}};
        // A given key replaces the default of the same name as it stands, so {"minWidth": 2}
        // changes that one field and keeps the rest.
        for (auto entry = given.begin(); entry != given.end(); ++entry)
            if (entry.key() != "comment")
                prototype[entry.key()] = entry.value();
        described.push_back(prototype);
    }
    // Only the prototypes are returned here, since the resolution and the counts are already in
    // the detail database.
    fields = json{{"m_DetailPrototypes", described}};
    return true;
}
} // namespace databuilder
