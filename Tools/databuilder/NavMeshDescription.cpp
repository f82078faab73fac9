/*
 * Turns a JSON description of a navigation mesh into tile data, by one of two routes. A
 * description with "tiles" is checked and copied field by field, while one with "bake" collects
 * the triangles of the scene's unmoving colliders and passes them to the baker. Both routes fill a
 * TileSetDescription, which WriteTileSet turns into bytes; BakeSceneFile stops before that step
 * and hands back the tile set itself. The small readers treat an absent key as success and leave
 * the target's default in place. A failure returns false, and the message for the first one found
 * travels up through error with the path of the offending field.
 */
#include "Tools/databuilder/NavMeshDescription.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Tools/databuilder/navtiles/NavMeshBaker.h"
#include "Tools/databuilder/navtiles/NavTileWriter.h"

#include <fstream>
#include <map>

#include <cmath>
#include <initializer_list>

using nlohmann::json;

namespace databuilder
{
namespace
{
// Always returns false, so a caller can record the reason and leave in one return statement. Any
// earlier text in error is replaced.
bool FailNavMesh(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

// Refuses misspelt or misplaced keys, which the other readers would otherwise take as absent and
// silently replace by defaults. It stands first in the callers' || chains, so the reads after it
// know they have an object.
bool Keys(const json& object, std::initializer_list<const char*> allowed, const std::string& where, std::string& error)
{
    if (!object.is_object())
        return FailNavMesh(error, where + " must be an object");
    for (auto entry = object.begin(); entry != object.end(); ++entry)
    {
        // "comment" is accepted in every checked object, whatever the allowed list says.
        bool known = entry.key() == "comment";
        for (const char* key : allowed)
            known = known || entry.key() == key;
        if (!known)
            return FailNavMesh(error, where + ": unknown key '" + entry.key() + "'");
    }
    return true;
}

// Reads an optional array of numbers. An absent key leaves out untouched, while a present one
// replaces its contents, and a failure part way leaves the numbers read so far. A multiple of 0 or
// 1 switches the length check off; with 3, an array of 7 numbers fails and an empty one passes.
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

// Reads an optional x, y, z triple. It passes 0 as the multiple so that the exact count is tested
// here, with its own message.
bool Point(const json& object, const char* key, float* out, const std::string& where, std::string& error)
{
    std::vector<float> v;
    if (!Floats(object, key, v, 0, where, error))
        return false;
    // An empty v can mean an absent key or an empty array, and contains tells them apart: without
    // the key the loop below copies nothing and out keeps its default, while "start": [] is an
    // error.
    if (object.contains(key) && v.size() != 3)
        return FailNavMesh(error, where + ": \"" + key + "\" must be 3 numbers");
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = v[i];
    return true;
}

// The integer counterpart of Floats, with the same handling of absent keys. It has no check on the
// length, so a caller that needs groups tests that itself, as ParseTile does for "tris".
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
        // The value is compared at 64 bits before the cast, so 2147483648 is refused instead of
        // wrapping. The range is symmetric, which also refuses -2147483648.
        if (!v.is_number_integer() || v.get<int64_t>() < -0x7FFFFFFF || v.get<int64_t>() > 0x7FFFFFFF)
            return FailNavMesh(error, where + ": \"" + key + "\" must hold integers");
        out.push_back(static_cast<int>(v.get<int64_t>()));
    }
    return true;
}

// Reads an optional number with inclusive bounds. The bounds are tested on the value as a double
// before it is converted to T, so an out-of-range number is reported and not narrowed. For an
// integral T the JSON number must itself be an integer: 3 passes, 3.0 does not.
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

// Only JSON true and false are accepted; 0 and 1 are errors here.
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

// Checks one tile and copies it into tile. The polygons, connections and detail meshes are
// appended, so the caller passes a freshly constructed tile. After a failure it may be partly
// filled and must be dropped, as BuildNavMeshData does by returning at once.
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
    // "polys" is the one key a tile must have, though its array may be empty here. "offMesh" and
    // "details" below may be left out, but must be arrays when present.
    const auto polys = t.find("polys");
    if (polys == t.end() || !polys->is_array())
        return FailNavMesh(error, where + ": \"polys\" must be an array of polygons");
    for (size_t i = 0; i < polys->size(); ++i)
    {
        // The path grows at each level, so a message names the exact element, for example
        // "navMesh".tiles[0].polys[2].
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
            // Ints does not check the length, so incomplete triangles are caught here: 6 indices
            // are two triangles, 7 are an error.
            if (detail.tris.size() % 3 != 0)
                return FailNavMesh(error, at + ": \"tris\" must hold 3 indices per triangle");
            tile.details.push_back(detail);
        }
    }
    return true;
}

// A rigid placement: rotation (unit quaternion x, y, z, w), then translation; scale applied first.
struct Placement
{
    // The defaults are the identity placement. FieldFloats leaves them alone when a transform
    // omits a field, so such a transform adds no movement, turn or scaling for it.
    float position[3] = { 0, 0, 0 };
    float rotation[4] = { 0, 0, 0, 1 };
    float scale[3] = { 1, 1, 1 };
};

// Rotates v by the quaternion q without building a matrix: with u the vector part, the result is v
// + 2(w(u×v) + u×(u×v)). The formula needs q to have unit length, and nothing here normalises it.
// For a quarter turn about y, q = (0, 0.7071, 0, 0.7071), the vector (1, 0, 0) gives u×v = (0, 0,
// -0.7071) and u×(u×v) = (-0.5, 0, 0), so the result is (0, 0, -1).
void RotateVector(const float* q, const float* v, float* out)
{
    const float ux = q[0], uy = q[1], uz = q[2], w = q[3];
    const float cx = uy * v[2] - uz * v[1], cy = uz * v[0] - ux * v[2], cz = ux * v[1] - uy * v[0];
    const float ccx = uy * cz - uz * cy, ccy = uz * cx - ux * cz, ccz = ux * cy - uy * cx;
    out[0] = v[0] + 2.0f * (w * cx + ccx);
    out[1] = v[1] + 2.0f * (w * cy + ccy);
    out[2] = v[2] + 2.0f * (w * cz + ccz);
}

// A point of the object's local space in the world: parent after child, as the transforms apply.
void ToWorld(const std::vector<Placement>& chain, const float* local, float* world)
{
    float p[3] = { local[0], local[1], local[2] };
    for (const Placement& placement : chain)
    {
        // The order of scale, rotation and translation matters, as does taking chain[0], the
        // object's own transform, first. With a child at (1, 0, 0) under a parent of scale 2 at
        // (0, 5, 0), the child's origin becomes (1, 0, 0) and then (2, 5, 0).
        const float scaled[3] = { p[0] * placement.scale[0], p[1] * placement.scale[1], p[2] * placement.scale[2] };
        RotateVector(placement.rotation, scaled, p);
        for (int k = 0; k < 3; ++k)
            p[k] += placement.position[k];
    }
    std::copy(p, p + 3, world);
}

// Reads a fixed-length array from an object's serialized fields. Unlike Floats it writes no
// message, since the callers name the object at fault. An absent key succeeds and keeps the
// default; after a failure, out may be partly overwritten, so callers give up.
bool FieldFloats(const json& fields, const char* key, float* out, size_t count)
{
    const auto found = fields.find(key);
    if (found == fields.end())
        return true;
    if (!found->is_array() || found->size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        if (!(*found)[i].is_number() || !std::isfinite((*found)[i].get<double>()))
            return false;
        out[i] = (*found)[i].get<float>();
    }
    return true;
}

// Gives the entry's "fields" object, or an empty one if that is missing or not an object, so
// callers can look up keys without testing for it. The empty object is static because a reference
// to it is returned; otherwise the reference points into entry and lasts only as long as that
// does.
const json& Fields(const json& entry)
{
    static const json empty = json::object();
    const auto found = entry.find("fields");
    return found != entry.end() && found->is_object() ? *found : empty;
}

// The triangles of the file's static colliders: box colliders, and mesh colliders and mesh filters
// whose mesh the same file describes, of active game objects without a rigidbody.
bool CollectStaticGeometry(const std::vector<SceneObject>& scene, navtiles::BakeGeometry& geometry, const std::string& where, std::string& error)
{
    // The index holds pointers into scene, which must not change while it is in use. If two
    // objects share a local ID, the later one is found.
    std::map<int32_t, const SceneObject*> byID;
    for (const SceneObject& object : scene)
        byID[object.localID] = &object;
    // Resolves a reference field to a local ID, written either as a plain integer or as an object
    // with m_PathID. A reference with a nonzero m_FileID points outside this file and gives 0, the
    // same result as an absent field. So {"m_FileID": 0, "m_PathID": 4} gives 4, and with m_FileID
    // 2 it gives 0.
    auto reference = [](const json& fields, const char* key) -> int32_t {
        const auto found = fields.find(key);
        if (found == fields.end())
            return 0;
        if (found->is_number_integer())
            return static_cast<int32_t>(found->get<int64_t>());
        if (found->is_object() && found->contains("m_PathID") && (*found)["m_PathID"].is_number_integer() &&
            (!found->contains("m_FileID") || (*found)["m_FileID"] == 0))
            return static_cast<int32_t>((*found)["m_PathID"].get<int64_t>());
        return 0;
    };
    for (const SceneObject& object : scene)
    {
        if (object.classID != ClassID(GameObject))
            continue;
        const json& fields = Fields(*object.entry);
        if (fields.contains("m_IsActive") && fields["m_IsActive"] == false)
            continue;
        // A component list item may be a bare local ID or an object with an integer "component".
        // IDs that the scene does not hold are dropped without an error.
        std::vector<const SceneObject*> components;
        if (const auto list = fields.find("m_Component"); list != fields.end() && list->is_array())
            for (const json& item : *list)
            {
                int32_t id = 0;
                if (item.is_number_integer())
                    id = static_cast<int32_t>(item.get<int64_t>());
                else if (item.is_object() && item.contains("component") && item["component"].is_number_integer())
                    id = static_cast<int32_t>(item["component"].get<int64_t>());
                if (const auto found = byID.find(id); found != byID.end())
                    components.push_back(found->second);
            }
        // The whole list is scanned before anything is decided, because a rigidbody may stand
        // after the colliders it rules out. An object without a transform is passed over too, as
        // its geometry could not be placed.
        const SceneObject* transform = nullptr;
        bool moving = false;
        for (const SceneObject* component : components)
        {
            transform = component->classID == ClassID(Transform) ? component : transform;
            moving = moving || component->classID == ClassID(Rigidbody);
        }
        if (transform == nullptr || moving)
            continue;
        // The placements from this transform up to the root.
        std::vector<Placement> chain;
        // The walk ends at a transform whose m_Father does not lead to another transform of this
        // scene. The cap of 256 placements also ends it when parents form a loop, which would
        // otherwise never finish.
        for (const SceneObject* t = transform; t != nullptr && chain.size() < 256;)
        {
            const json& tf = Fields(*t->entry);
            Placement placement;
            if (!FieldFloats(tf, "m_LocalPosition", placement.position, 3) || !FieldFloats(tf, "m_LocalRotation", placement.rotation, 4) ||
                !FieldFloats(tf, "m_LocalScale", placement.scale, 3))
                return FailNavMesh(error, where + ": the transform of object " + std::to_string(t->localID) + " has a field that is not finite numbers");
            chain.push_back(placement);
            const auto parent = byID.find(reference(tf, "m_Father"));
            t = parent != byID.end() && parent->second->classID == ClassID(Transform) ? parent->second : nullptr;
        }
        for (const SceneObject* component : components)
        {
            // An absent m_Enabled counts as enabled. Both false and 0 are tested because a JSON
            // number and a JSON boolean never compare equal.
            const json& cf = Fields(*component->entry);
            if (cf.contains("m_Enabled") && (cf["m_Enabled"] == false || cf["m_Enabled"] == 0))
                continue;
            if (component->classID == ClassID(BoxCollider))
            {
                float centre[3] = { 0, 0, 0 }, size[3] = { 1, 1, 1 };
                if (!FieldFloats(cf, "m_Center", centre, 3) || !FieldFloats(cf, "m_Size", size, 3))
                    return FailNavMesh(error, where + ": box collider " + std::to_string(component->localID) + " has a field that is not 3 numbers");
                // Bits 0, 1 and 2 of i choose the low or high side in x, y and z. For a unit box
                // at the origin, i = 5 sets bits 0 and 2 and gives (0.5, -0.5, 0.5). Each corner
                // is taken to the world by itself, so a rotated box stays rotated and is not
                // widened to an axis-aligned one.
                float corners[8][3];
                for (int i = 0; i < 8; ++i)
                {
                    const float local[3] = { centre[0] + ((i & 1) ? 0.5f : -0.5f) * size[0], centre[1] + ((i & 2) ? 0.5f : -0.5f) * size[1],
                                             centre[2] + ((i & 4) ? 0.5f : -0.5f) * size[2] };
                    ToWorld(chain, local, corners[i]);
                }
                geometry.AddBoxCorners(corners);
                continue;
            }
            if (component->classID != ClassID(MeshCollider) && component->classID != ClassID(MeshFilter))
                continue;
            const auto mesh = byID.find(reference(cf, "m_Mesh"));
            // A mesh that this scene does not describe has no vertices to read here, so its
            // component is skipped and the bake goes on. Malformed vertices or indices in a mesh
            // that is described are errors.
            if (mesh == byID.end() || mesh->second->classID != ClassID(Mesh) || !mesh->second->entry->contains("mesh"))
                continue;
            const json& m = (*mesh->second->entry)["mesh"];
            const auto vertices = m.find("vertices");
            const auto subMeshes = m.find("subMeshes");
            if (vertices == m.end() || !vertices->is_array() || subMeshes == m.end() || !subMeshes->is_array())
                continue;
            // The number of vertices already gathered, at three floats each. The mesh's indices
            // start at 0, so this is added to each of them: after one 8-vertex mesh verts holds 24
            // floats, base is 8, and index 2 of the next mesh becomes 10.
            const int base = static_cast<int>(geometry.verts.size() / 3);
            for (const json& v : *vertices)
            {
                float local[3] = { 0, 0, 0 };
                if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                    return FailNavMesh(error, where + ": mesh " + std::to_string(mesh->first) + " has a vertex that is not 3 numbers");
                for (int k = 0; k < 3; ++k)
                    local[k] = v[size_t(k)].get<float>();
                float world[3];
                ToWorld(chain, local, world);
                geometry.verts.insert(geometry.verts.end(), world, world + 3);
            }
            for (const json& sub : *subMeshes)
            {
                // Only topology 0, also assumed when the key is absent, is read as index triples;
                // the other sub-meshes add no triangles.
                if (sub.contains("topology") && sub["topology"] != 0)
                    continue;
                const auto indices = sub.find("indices");
                if (indices == sub.end() || !indices->is_array())
                    continue;
                // Testing i + 2 keeps the inner loop within the array; one or two indices left
                // over at the end are ignored.
                for (size_t i = 0; i + 2 < indices->size(); i += 3)
                    for (size_t k = 0; k < 3; ++k)
                    {
                        const json& index = (*indices)[i + k];
                        // The index is compared with this mesh's own vertex count before base is
                        // added, so it cannot reach the vertices of another mesh.
                        if (!index.is_number_integer() || index.get<int64_t>() < 0 || index.get<int64_t>() >= int64_t(vertices->size()))
                            return FailNavMesh(error, where + ": mesh " + std::to_string(mesh->first) + " has an index out of range");
                        geometry.tris.push_back(base + static_cast<int>(index.get<int64_t>()));
                    }
            }
        }
    }
    return true;
}

// Runs a bake up to the tile set, without writing bytes, so that BakeNavMeshData and BakeSceneFile
// can share it. baked is passed on to the baker and is null when the caller does not want the
// polygon mesh.
bool BakeTiles(const json& bake, const std::vector<SceneObject>& scene, navtiles::TileSetDescription& set, navtiles::BakedPolyMesh* baked,
               const std::string& where, std::string& error)
{
    // Keys left out keep the defaults of BakeSettings. The agent's radius and height must be at
    // least 0.001, while the other numbers may be 0; the slope stops at 89.99 degrees, short of
    // vertical.
    navtiles::BakeSettings settings;
    if (!Keys(bake, { "agentRadius", "agentHeight", "agentClimb", "agentSlope", "cellSize", "cellHeight", "maxEdgeLength",
                      "maxSimplificationError", "minRegionArea", "mergeRegionArea", "detailSampleDistance", "detailSampleMaxError",
                      "offMesh" },
              where, error) ||
        !Number(bake, "agentRadius", settings.agentRadius, 0.001, 1e4, where, error) ||
        !Number(bake, "agentHeight", settings.agentHeight, 0.001, 1e4, where, error) ||
        !Number(bake, "agentClimb", settings.agentClimb, 0, 1e4, where, error) ||
        !Number(bake, "agentSlope", settings.agentSlope, 0, 89.99, where, error) ||
        !Number(bake, "cellSize", settings.cellSize, 0, 1e4, where, error) || !Number(bake, "cellHeight", settings.cellHeight, 0, 1e4, where, error) ||
        !Number(bake, "maxEdgeLength", settings.maxEdgeLength, 0, 1e6, where, error) ||
        !Number(bake, "maxSimplificationError", settings.maxSimplificationError, 0, 1e4, where, error) ||
        !Number(bake, "minRegionArea", settings.minRegionArea, 0, 1e8, where, error) ||
        !Number(bake, "mergeRegionArea", settings.mergeRegionArea, 0, 1e8, where, error) ||
        !Number(bake, "detailSampleDistance", settings.detailSampleDistance, 0, 1e4, where, error) ||
        !Number(bake, "detailSampleMaxError", settings.detailSampleMaxError, 0, 1e4, where, error))
        return false;
    if (const auto offMesh = bake.find("offMesh"); offMesh != bake.end())
    {
        if (!offMesh->is_array())
            return FailNavMesh(error, where + ": \"offMesh\" must be an array of connections");
        for (size_t i = 0; i < offMesh->size(); ++i)
        {
            const std::string at = where + ".offMesh[" + std::to_string(i) + "]";
            const json& c = (*offMesh)[i];
            navtiles::OffMeshConnection con;
            // Connections for a bake take fewer keys than those of a listed tile: "side",
            // "linkType" and "userId" are refused as unknown, and the area goes up to 31 instead
            // of 63.
            if (!Keys(c, { "start", "end", "radius", "bidirectional", "flags", "area" }, at, error) || !Point(c, "start", con.start, at, error) ||
                !Point(c, "end", con.end, at, error) || !Number(c, "radius", con.radius, 0, 1e6, at, error) ||
                !Bool(c, "bidirectional", con.bidirectional, at, error) || !Number(c, "flags", con.flags, 0, 4294967295.0, at, error) ||
                !Number(c, "area", con.area, 0, 31, at, error))
                return false;
            settings.offMesh.push_back(con);
        }
    }
    navtiles::BakeGeometry geometry;
    if (!CollectStaticGeometry(scene, geometry, where, error))
        return false;
    // Reported before the baker runs, so that the message can say which objects would have
    // counted. A scene whose colliders are all inactive, disabled or on rigidbodies ends here too.
    if (geometry.tris.empty())
        return FailNavMesh(error, where + ": the file has no static colliders to bake (box colliders, or mesh colliders and mesh filters "
                                          "of meshes it describes, on game objects without a rigidbody)");
    std::string reason;
    if (!navtiles::BakeNavMesh(geometry, settings, set, reason, baked))
        return FailNavMesh(error, where + ": " + reason);
    return true;
}

// Bakes and then serializes. Failures of the bake already carry their path, while the writer's
// reason gets it here.
bool BakeNavMeshData(const json& bake, const std::vector<SceneObject>& scene, std::vector<uint8_t>& bytes, const std::string& where,
                     std::string& error)
{
    navtiles::TileSetDescription set;
    std::string reason;
    if (!BakeTiles(bake, scene, set, nullptr, where, error))
        return false;
    if (!navtiles::WriteTileSet(set, bytes, reason))
        return FailNavMesh(error, where + ": " + reason);
    return true;
}
} // namespace

// Entry point for a "navMesh" description, choosing between the bake route and the listed tiles.
// scene is read only for a bake, and warnings, which may be null, is filled only for listed tiles.
// On false, error holds the reason and bytes should not be used.
bool BuildNavMeshData(const json& description, std::vector<uint8_t>& bytes, std::string& error, std::vector<std::string>* warnings,
                      const std::vector<SceneObject>& scene)
{
    const std::string where = "\"navMesh\"";
    // The is_object test sends any other kind of value on to the Keys call for listed tiles, which
    // reports that it must be an object.
    if (description.is_object() && description.contains("bake"))
    {
        // A bake works out the tile layout itself, so "origin", "tiles" and the rest are refused
        // beside it and not ignored.
        if (!Keys(description, { "bake" }, where, error))
            return false;
        return BakeNavMeshData(description["bake"], scene, bytes, where + ".bake", error);
    }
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
        // T-junctions are only reported: the tile is kept and the build goes on. A null warnings
        // skips the search altogether.
        if (warnings != nullptr)
            for (const std::string& junction : navtiles::FindTJunctions(tile))
                warnings->push_back(where + ".tiles[" + std::to_string(i) + "]: " + junction);
        set.tiles.push_back(tile);
    }
    // Without an explicit "maxTiles" the limit follows the number of tiles, but is at least 1:
    // three tiles give 3, an empty array gives 1. This has to come after the loop, once every tile
    // is in the set.
    if (!description.contains("maxTiles"))
        set.params.maxTiles = static_cast<int32_t>(std::max<size_t>(1, set.tiles.size()));
    std::string reason;
    if (!navtiles::WriteTileSet(set, bytes, reason))
        return FailNavMesh(error, where + ": " + reason);
    return true;
}
} // namespace databuilder

namespace databuilder
{
// Bakes straight from a description file on disk and returns the tile set, and the polygon mesh if
// baked is not null, without serializing. Only the objects of the first entry in "files" are used.
bool BakeSceneFile(const std::string& path, navtiles::TileSetDescription& set, std::string& error, navtiles::BakedPolyMesh* baked)
{
    std::ifstream in(path);
    // Parsing with exceptions turned off gives a discarded value for bad JSON, which the next test
    // turns into an ordinary error.
    const json document = json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.contains("files") || !document["files"].is_array() || document["files"].empty())
        return FailNavMesh(error, path + ": not a description with files");
    const json& objects = document["files"][0]["objects"];
    std::vector<SceneObject> scene;
    const json* bake = nullptr;
    for (const json& object : objects)
    {
        if (!object.contains("local") || !object["local"].is_number_integer() || !object.contains("class") || !object["class"].is_number_integer())
            return FailNavMesh(error, path + ": every object needs a numeric \"class\" and a \"local\" here");
        // Each SceneObject points at its JSON inside document, so document must outlive scene and
        // stay unchanged until the bake is done.
        scene.push_back(SceneObject{ static_cast<int32_t>(object["local"].get<int64_t>()), static_cast<int>(object["class"].get<int64_t>()), &object });
        // If several objects carry a "bake", the last one in the file is used.
        if (object.contains("navMesh") && object["navMesh"].is_object() && object["navMesh"].contains("bake"))
            bake = &object["navMesh"]["bake"];
    }
    if (bake == nullptr)
        return FailNavMesh(error, path + ": no \"navMesh\" with \"bake\" in the first file");
    return BakeTiles(*bake, scene, set, baked, path, error);
}
} // namespace databuilder
