#include "Tools/databuilder/NavMeshDescription.h"

#include "Tools/databuilder/navtiles/NavTileWriter.h"

#include <cmath>
#include <initializer_list>

using nlohmann::json;

namespace databuilder
{
namespace
{
bool FailNavMesh(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

bool Keys(const json& object, std::initializer_list<const char*> allowed, const std::string& where, std::string& error)
{
    if (!object.is_object())
        return FailNavMesh(error, where + " must be an object");
    for (auto entry = object.begin(); entry != object.end(); ++entry)
    {
        bool known = entry.key() == "comment";
        for (const char* key : allowed)
            known = known || entry.key() == key;
        if (!known)
            return FailNavMesh(error, where + ": unknown key '" + entry.key() + "'");
    }
    return true;
}

bool Floats(const json& object, const char* key, std::vector<float>& out, size_t multiple, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_array())
        return FailNavMesh(error, where + ": \"" + key + "\" must be an array of numbers");
    out.clear();
    for (const json& v : *found)
    {
        if (!v.is_number() || !std::isfinite(v.get<double>()))
            return FailNavMesh(error, where + ": \"" + key + "\" must hold finite numbers");
        out.push_back(v.get<float>());
    }
    if (multiple > 1 && out.size() % multiple != 0)
        return FailNavMesh(error, where + ": \"" + key + "\" must hold a multiple of " + std::to_string(multiple) + " numbers");
    return true;
}

bool Point(const json& object, const char* key, float* out, const std::string& where, std::string& error)
{
    std::vector<float> v;
    if (!Floats(object, key, v, 0, where, error))
        return false;
    if (object.contains(key) && v.size() != 3)
        return FailNavMesh(error, where + ": \"" + key + "\" must be 3 numbers");
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = v[i];
    return true;
}

bool Ints(const json& object, const char* key, std::vector<int>& out, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_array())
        return FailNavMesh(error, where + ": \"" + key + "\" must be an array of integers");
    out.clear();
    for (const json& v : *found)
    {
        if (!v.is_number_integer() || v.get<int64_t>() < -0x7FFFFFFF || v.get<int64_t>() > 0x7FFFFFFF)
            return FailNavMesh(error, where + ": \"" + key + "\" must hold integers");
        out.push_back(static_cast<int>(v.get<int64_t>()));
    }
    return true;
}

template<class T>
bool Number(const json& object, const char* key, T& out, double low, double high, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_number() || found->get<double>() < low || found->get<double>() > high ||
        (std::is_integral<T>::value && !found->is_number_integer()))
        return FailNavMesh(error, where + ": \"" + key + "\" must be a number from " + std::to_string(low) + " to " + std::to_string(high));
    out = found->get<T>();
    return true;
}

bool Bool(const json& object, const char* key, bool& out, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_boolean())
        return FailNavMesh(error, where + ": \"" + key + "\" must be true or false");
    out = found->get<bool>();
    return true;
}

bool ParseTile(const json& t, navtiles::TileDescription& tile, const std::string& where, std::string& error)
{
    if (!Keys(t, { "x", "y", "layer", "verts", "polys", "offMesh", "details", "heightMesh", "walkableHeight", "walkableRadius", "walkableClimb", "userId" },
              where, error) ||
        !Number(t, "x", tile.x, -32768, 32767, where, error) || !Number(t, "y", tile.y, -32768, 32767, where, error) ||
        !Number(t, "layer", tile.layer, 0, 255, where, error) || !Floats(t, "verts", tile.verts, 3, where, error) ||
        !Bool(t, "heightMesh", tile.heightMesh, where, error) || !Number(t, "walkableHeight", tile.walkableHeight, 0, 1e6, where, error) ||
        !Number(t, "walkableRadius", tile.walkableRadius, 0, 1e6, where, error) ||
        !Number(t, "walkableClimb", tile.walkableClimb, 0, 1e6, where, error) || !Number(t, "userId", tile.userId, 0, 4294967295.0, where, error))
        return false;
    const auto polys = t.find("polys");
    if (polys == t.end() || !polys->is_array())
        return FailNavMesh(error, where + ": \"polys\" must be an array of polygons");
    for (size_t i = 0; i < polys->size(); ++i)
    {
        const std::string at = where + ".polys[" + std::to_string(i) + "]";
        const json& p = (*polys)[i];
        navtiles::Polygon poly;
        if (!Keys(p, { "verts", "flags", "area", "neis" }, at, error) || !Ints(p, "verts", poly.verts, at, error) ||
            !Number(p, "flags", poly.flags, 0, 4294967295.0, at, error) || !Number(p, "area", poly.area, 0, 63, at, error) ||
            !Ints(p, "neis", poly.neis, at, error))
            return false;
        tile.polys.push_back(poly);
    }
    if (const auto offMesh = t.find("offMesh"); offMesh != t.end())
    {
        if (!offMesh->is_array())
            return FailNavMesh(error, where + ": \"offMesh\" must be an array of connections");
        for (size_t i = 0; i < offMesh->size(); ++i)
        {
            const std::string at = where + ".offMesh[" + std::to_string(i) + "]";
            const json& c = (*offMesh)[i];
            navtiles::OffMeshConnection con;
            if (!Keys(c, { "start", "end", "radius", "bidirectional", "side", "flags", "area", "linkType", "userId" }, at, error) ||
                !Point(c, "start", con.start, at, error) || !Point(c, "end", con.end, at, error) ||
                !Number(c, "radius", con.radius, 0, 1e6, at, error) || !Bool(c, "bidirectional", con.bidirectional, at, error) ||
                !Number(c, "side", con.side, 0, 255, at, error) || !Number(c, "flags", con.flags, 0, 4294967295.0, at, error) ||
                !Number(c, "area", con.area, 0, 63, at, error) || !Number(c, "linkType", con.linkType, 0, 65535, at, error) ||
                !Number(c, "userId", con.userId, 0, 4294967295.0, at, error))
                return false;
            tile.offMesh.push_back(con);
        }
    }
    if (const auto details = t.find("details"); details != t.end())
    {
        if (!details->is_array())
            return FailNavMesh(error, where + ": \"details\" must be an array of detail meshes, one per polygon");
        for (size_t i = 0; i < details->size(); ++i)
        {
            const std::string at = where + ".details[" + std::to_string(i) + "]";
            navtiles::DetailMesh detail;
            if (!Keys((*details)[i], { "verts", "tris" }, at, error) || !Floats((*details)[i], "verts", detail.verts, 3, at, error) ||
                !Ints((*details)[i], "tris", detail.tris, at, error))
                return false;
            if (detail.tris.size() % 3 != 0)
                return FailNavMesh(error, at + ": \"tris\" must hold 3 indices per triangle");
            tile.details.push_back(detail);
        }
    }
    return true;
}
} // namespace

bool BuildNavMeshData(const json& description, std::vector<uint8_t>& bytes, std::string& error, std::vector<std::string>* warnings)
{
    const std::string where = "\"navMesh\"";
    navtiles::TileSetDescription set;
    if (!Keys(description, { "origin", "tileWidth", "tileHeight", "maxTiles", "maxPolys", "tiles" }, where, error) ||
        !Point(description, "origin", set.params.orig, where, error) ||
        !Number(description, "tileWidth", set.params.tileWidth, 1e-6, 1e9, where, error) ||
        !Number(description, "tileHeight", set.params.tileHeight, 1e-6, 1e9, where, error) ||
        !Number(description, "maxTiles", set.params.maxTiles, 1, 1 << 22, where, error) ||
        !Number(description, "maxPolys", set.params.maxPolys, 1, 1 << 22, where, error))
        return false;
    const auto tiles = description.find("tiles");
    if (tiles == description.end() || !tiles->is_array())
        return FailNavMesh(error, where + ": \"tiles\" must be an array of tiles");
    for (size_t i = 0; i < tiles->size(); ++i)
    {
        navtiles::TileDescription tile;
        if (!ParseTile((*tiles)[i], tile, where + ".tiles[" + std::to_string(i) + "]", error))
            return false;
        if (warnings != nullptr)
            for (const std::string& junction : navtiles::FindTJunctions(tile))
                warnings->push_back(where + ".tiles[" + std::to_string(i) + "]: " + junction);
        set.tiles.push_back(tile);
    }
    if (!description.contains("maxTiles"))
        set.params.maxTiles = static_cast<int32_t>(std::max<size_t>(1, set.tiles.size()));
    std::string reason;
    if (!navtiles::WriteTileSet(set, bytes, reason))
        return FailNavMesh(error, where + ": " + reason);
    return true;
}
} // namespace databuilder
