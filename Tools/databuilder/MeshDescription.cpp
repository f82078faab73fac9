/*
 * Fills a Mesh from its JSON description, and makes descriptions of the same form for a fixed
 * table of built-in shapes. BuildMesh reads the vertices first, because their count sizes or
 * bounds the per-vertex channels and the indices; bind poses precede bone weights for the same
 * reason. A refusal travels up as false plus a text in error. For the shapes, Grid and Cap feed
 * vertices and triangles into a MeshMaker, which keeps them as JSON arrays, and its Description
 * hands them out under keys BuildMesh accepts. The table is built once, on first use.
 */
#include "Tools/databuilder/MeshDescription.h"

#include "Runtime/Filters/Mesh/Mesh.h"

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>

using json = nlohmann::json;

namespace databuilder
{
namespace
{
const float kPi = 3.14159265358979f;

// Returns false in every case, so a check can store its text and leave its function in a single
// return statement.
bool Fail(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

// An array of `count` elements, each an array of `width` numbers.
bool ReadRows(const json& value, size_t width, const char* name, std::vector<float>& out, std::string& error)
{
    if (!value.is_array())
        return Fail(error, std::string("\"") + name + "\" must be an array of " + std::to_string(width) + "-number arrays");
    // The old content is dropped, which lets BuildMesh use one buffer for several channels. Rows
    // are stored flat: [[1,2,3],[4,5,6]] with width 3 gives six floats, and the caller gets the
    // row count back by dividing by the width.
    out.clear();
    for (size_t i = 0; i < value.size(); ++i)
    {
        const json& row = value[i];
        if (!row.is_array() || row.size() != width)
            return Fail(error, std::string("\"") + name + "\"[" + std::to_string(i) + "] must be an array of " + std::to_string(width) + " numbers");
        for (const json& number : row)
        {
            if (!number.is_number())
                return Fail(error, std::string("\"") + name + "\"[" + std::to_string(i) + "] must hold numbers");
            out.push_back(number.get<float>());
        }
    }
    return true;
}

// Both bounds are inclusive. The comparison is made in long long, before the narrowing to UInt32,
// so callers must pass bounds that fit UInt32 for the stored value to be exact. An empty array
// succeeds whatever the bounds are, even for a range such as 0 to -1.
bool ReadIntegers(const json& value, long long lowest, long long highest, const std::string& name, std::vector<UInt32>& out,
                  std::string& error)
{
    if (!value.is_array())
        return Fail(error, "\"" + name + "\" must be an array of integers");
    out.clear();
    for (size_t i = 0; i < value.size(); ++i)
    {
        if (!value[i].is_number_integer() || value[i].get<long long>() < lowest || value[i].get<long long>() > highest)
            return Fail(error, "\"" + name + "\"[" + std::to_string(i) + "] must be an integer from " + std::to_string(lowest) + " to " +
                                   std::to_string(highest));
        out.push_back(UInt32(value[i].get<long long>()));
    }
    return true;
}

// set runs only when the key is present and boolean; an absent key is a success that leaves the
// mesh's own setting as it was.
bool OptionalBool(const json& description, const char* key, const std::function<void(bool)>& set, std::string& error)
{
    if (!description.contains(key))
        return true;
    if (!description[key].is_boolean())
        return Fail(error, std::string("\"") + key + "\" must be true or false");
    set(description[key].get<bool>());
    return true;
}
} // namespace

// Setters run as soon as their part has been read, so a fault further on returns false with the
// mesh already partly filled; a mesh from a failed call must not be used. error has to be empty on
// entry, because the bone weight step tells by that whether a helper has already given a reason.
bool BuildMesh(const json& description, Mesh& mesh, std::string& error)
{
    if (!description.is_object())
        return Fail(error, "\"mesh\" must be an object");
    // Without this pass a misspelt optional key would be skipped silently, since the code below
    // only asks for the keys it knows. A new key has to be added to kKeys as well as read below.
    // "comment" is accepted but never read.
    for (auto entry = description.begin(); entry != description.end(); ++entry)
    {
        static const char* const kKeys[] = {"comment", "vertices", "normals", "tangents", "uv", "uv2", "colors", "subMeshes", "boneWeights",
                                            "bindPoses", "readable", "keepVertices", "keepIndices", "meshUsageFlags",
                                            "meshCompression"};
        bool known = false;
        for (const char* key : kKeys)
            known = known || entry.key() == key;
        if (!known)
            return Fail(error, "\"mesh\" has an unknown key '" + entry.key() + "'");
    }

    std::vector<float> values;
    // operator[] on a const json is undefined for a missing key, so contains has to come before
    // each lookup of a key in this function.
    if (!description.contains("vertices"))
        return Fail(error, "\"mesh\" needs \"vertices\"");
    if (!ReadRows(description["vertices"], 3, "vertices", values, error))
        return false;
    // The division is exact because ReadRows accepts only rows of three. An empty array is
    // accepted and gives a mesh of 0 vertices.
    const size_t vertexCount = values.size() / 3;
    if (vertexCount > kMaxMeshVertices)
        return Fail(error, "\"vertices\" holds " + std::to_string(vertexCount) + " vertices; a mesh has at most 65535");
    // The cast relies on Vector3f being exactly three packed floats; the channel table below asks
    // the same of Vector4f and Vector2f with four and two.
    mesh.SetVertices(reinterpret_cast<const Vector3f*>(values.data()), UInt32(vertexCount));

    // An optional per-vertex channel: its key, how many floats a vertex takes, and the setter. The
    // setters capture mesh and vertexCount by reference, so the table must not outlive this call.
    struct Channel
    {
        const char* key;
        size_t width;
        std::function<void(const float*)> set;
    };
    const Channel channels[] = {
        {"normals", 3, [&](const float* v) { mesh.SetNormals(reinterpret_cast<const Vector3f*>(v), UInt32(vertexCount)); }},
        {"tangents", 4, [&](const float* v) { mesh.SetTangents(reinterpret_cast<const Vector4f*>(v), UInt32(vertexCount)); }},
        {"uv", 2, [&](const float* v) { mesh.SetUv(0, reinterpret_cast<const Vector2f*>(v), UInt32(vertexCount)); }},
        {"uv2", 2, [&](const float* v) { mesh.SetUv(1, reinterpret_cast<const Vector2f*>(v), UInt32(vertexCount)); }},
    };
    for (const Channel& channel : channels)
    {
        if (!description.contains(channel.key))
            continue;
        if (!ReadRows(description[channel.key], channel.width, channel.key, values, error))
            return false;
        // The setters are told vertexCount, not the size of values, so a shorter list would be
        // read past its end. With 4 vertices "uv" must give 4 * 2 = 8 floats.
        if (values.size() != vertexCount * channel.width)
            return Fail(error, std::string("\"") + channel.key + "\" must have one entry per vertex (" + std::to_string(vertexCount) + ")");
        channel.set(values.data());
    }
    if (description.contains("colors"))
    {
        std::vector<ColorRGBA32> colors;
        const json& list = description["colors"];
        if (!list.is_array() || list.size() != vertexCount)
            return Fail(error, "\"colors\" must have one [r, g, b, a] entry (bytes) per vertex (" + std::to_string(vertexCount) + ")");
        for (size_t i = 0; i < list.size(); ++i)
        {
            std::vector<UInt32> rgba;
            if (!ReadIntegers(list[i], 0, 255, "colors[" + std::to_string(i) + "]", rgba, error))
                return false;
            if (rgba.size() != 4)
                return Fail(error, "\"colors\"[" + std::to_string(i) + "] must hold 4 bytes");
            colors.emplace_back(UInt8(rgba[0]), UInt8(rgba[1]), UInt8(rgba[2]), UInt8(rgba[3]));
        }
        mesh.SetColors32(colors.data(), UInt32(colors.size()));
    }

    if (description.contains("subMeshes"))
    {
        const json& subMeshes = description["subMeshes"];
        if (!subMeshes.is_array() || subMeshes.empty())
            return Fail(error, "\"subMeshes\" must be a non-empty array of {\"topology\": n, \"indices\": [...]}");
        // The count comes first because SetIndices below addresses the sub-meshes by their number.
        mesh.SetSubMeshCount(UInt32(subMeshes.size()));
        for (size_t s = 0; s < subMeshes.size(); ++s)
        {
            const std::string where = "subMeshes[" + std::to_string(s) + "]";
            const json& subMesh = subMeshes[s];
            if (!subMesh.is_object() || !subMesh.contains("indices"))
                return Fail(error, "\"" + where + "\" must be an object with \"indices\"");
            int topology = kPrimitiveTriangles;
            if (subMesh.contains("topology"))
            {
                if (!subMesh["topology"].is_number_integer() || subMesh["topology"].get<int>() < 0 || subMesh["topology"].get<int>() > 5)
                    return Fail(error, "\"" + where + ".topology\" must be 0 (triangles) to 5 (points)");
                topology = subMesh["topology"].get<int>();
            }
            std::vector<UInt32> indices;
            // With no vertices the highest allowed index would be -1 and the range error would
            // make no sense, so this case gets its own text. An empty index list passes here and
            // in ReadIntegers.
            if (vertexCount == 0 && !subMesh["indices"].empty())
                return Fail(error, "\"" + where + ".indices\" refer to vertices the mesh does not have");
            if (!ReadIntegers(subMesh["indices"], 0, (long long)vertexCount - 1, where + ".indices", indices, error))
                return false;
            // Only triangle lists have their length checked; the other topologies take any number
            // of indices.
            if (topology == kPrimitiveTriangles && indices.size() % 3 != 0)
                return Fail(error, "\"" + where + ".indices\" of triangles must be a multiple of 3");
            mesh.SetIndices(indices.data(), UInt32(indices.size()), UInt32(s), topology);
        }
    }

    // Stays 0 when the description has no bind poses; the bone check below takes its upper bound
    // from it.
    size_t poseCount = 0;
    if (description.contains("bindPoses"))
    {
        // Sixteen numbers per pose, row by row (e00, e01, ... e33) as the file holds them.
        if (!ReadRows(description["bindPoses"], 16, "bindPoses", values, error))
            return false;
        poseCount = values.size() / 16;
        std::vector<Matrix4x4f> poses(poseCount);
        // Elements are copied one by one through Get(row, column), so the result does not depend
        // on how Matrix4x4f orders them in memory. Pose 1, row 2, column 3 comes from values[16 +
        // 8 + 3] = values[27].
        for (size_t p = 0; p < poseCount; ++p)
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    poses[p].Get(row, column) = values[p * 16 + size_t(row) * 4 + size_t(column)];
        mesh.SetBindposes(poses.data(), UInt32(poseCount));
    }
    if (description.contains("boneWeights"))
    {
        const json& list = description["boneWeights"];
        if (!list.is_array() || list.size() != vertexCount)
            return Fail(error, "\"boneWeights\" must have one {\"weights\": [4], \"bones\": [4]} entry per vertex (" + std::to_string(vertexCount) + ")");
        std::vector<BoneInfluence> influences(vertexCount);
        for (size_t v = 0; v < vertexCount; ++v)
        {
            const std::string where = "boneWeights[" + std::to_string(v) + "]";
            const json& entry = list[v];
            std::vector<float> weights;
            std::vector<UInt32> bones;
            // The order matters: the contains tests guard the lookups after them. The weights are
            // wrapped into a one-row array so that ReadRows can check for exactly four numbers.
            // With 20 bind poses the bones may be 0 to 19; with none, only bone 0 is accepted. If
            // a helper failed, its more exact text is kept.
            if (!entry.is_object() || !entry.contains("weights") || !entry.contains("bones") ||
                !ReadRows(json::array({entry["weights"]}), 4, (where + ".weights").c_str(), weights, error) ||
                !ReadIntegers(entry["bones"], 0, poseCount == 0 ? 0 : (long long)poseCount - 1, where + ".bones", bones, error) ||
                bones.size() != 4)
                return Fail(error, error.empty() ? "\"" + where + "\" must hold four weights and four bones below the bind-pose count"
                                                 : error);
            for (int k = 0; k < 4; ++k)
            {
                influences[v].weight[k] = weights[size_t(k)];
                influences[v].boneIndex[k] = int(bones[size_t(k)]);
            }
        }
        mesh.SetBoneWeights(influences.data(), UInt32(vertexCount));
    }

    if (!OptionalBool(description, "readable", [&](bool b) { mesh.SetIsReadable(b); }, error) ||
        !OptionalBool(description, "keepVertices", [&](bool b) { mesh.SetKeepVertices(b); }, error) ||
        !OptionalBool(description, "keepIndices", [&](bool b) { mesh.SetKeepIndices(b); }, error))
        return false;
    if (description.contains("meshUsageFlags"))
    {
        if (!description["meshUsageFlags"].is_number_integer())
            return Fail(error, "\"meshUsageFlags\" must be an integer");
        mesh.SetMeshUsageFlags(description["meshUsageFlags"].get<int>());
    }
    if (description.contains("meshCompression"))
    {
        const json& level = description["meshCompression"];
        if (!level.is_number_integer() || level.get<long long>() < 0 || level.get<long long>() > 3)
            return Fail(error, "\"meshCompression\" must be 0, 1, 2 or 3");
        mesh.SetMeshCompression(level.get<int>());
    }
    return true;
}

namespace
{
// Collects vertices (position, normal, uv, tangent) and clockwise triangles.
struct MeshMaker
{
    // Add appends one entry to vertices, normals, uv and tangents alike, so the same position in
    // each belongs to the same vertex. indices is one flat list.
    json vertices = json::array();
    json normals = json::array();
    json uv = json::array();
    json tangents = json::array();
    json indices = json::array();

    // (tx, ty, tz) is the direction u grows in and (bx, by, bz) the one v grows in, on the surface;
    // the tangent is the first made unit and at right angles to the normal, its w the handedness
    // that gives the second as cross(normal, tangent) * w.
    int Add(float x, float y, float z, float nx, float ny, float nz, float u, float v, float tx, float ty, float tz, float bx, float by,
            float bz)
    {
        vertices.push_back({x, y, z});
        normals.push_back({nx, ny, nz});
        uv.push_back({u, v});
        // Taking out the part along the normal gives a right angle only if the normal has unit
        // length. The direction given must not be zero or parallel to the normal, or the length
        // below would be 0.
        const float along = tx * nx + ty * ny + tz * nz;
        tx -= nx * along;
        ty -= ny * along;
        tz -= nz * along;
        const float length = std::sqrt(tx * tx + ty * ty + tz * tz);
        tx /= length;
        ty /= length;
        tz /= length;
        const float cx = ny * tz - nz * ty, cy = nz * tx - nx * tz, cz = nx * ty - ny * tx;
        // For normal (0,1,0) and tangent (1,0,0) the cross product is (0,0,-1); with v growing
        // along (0,0,1) the dot product is -1, so w is -1.
        const float w = cx * bx + cy * by + cz * bz < 0.0f ? -1.0f : 1.0f;
        tangents.push_back({tx, ty, tz, w});
        return int(vertices.size()) - 1;
    }
    // insert with a list adds three separate numbers, where push_back would add one nested array.
    void Triangle(int a, int b, int c) { indices.insert(indices.end(), {a, b, c}); }
    // A grid of (columns + 1) x (rows + 1) vertices from `at(column, row)`; faces wound so that
    // they are clockwise seen from where the normals point when `at` runs u to the right and v up.
    void Grid(int columns, int rows, const std::function<int(int, int)>& at)
    {
        // The indices Add returned are kept because the maker may already hold vertices: the
        // second face of the cube starts at 4, not 0.
        std::vector<int> ids;
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= columns; ++c)
                ids.push_back(at(c, r));
        const int stride = columns + 1;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                // For a single cell with ids 0 to 3, a = 0, b = 1, d = 2 and e = 3, giving
                // triangles (0,2,3) and (0,3,1). Swapping two corners would turn the face inside
                // out.
                const int a = ids[size_t(r * stride + c)], b = ids[size_t(r * stride + c + 1)];
                const int d = ids[size_t((r + 1) * stride + c)], e = ids[size_t((r + 1) * stride + c + 1)];
                Triangle(a, d, e);
                Triangle(a, e, b);
            }
    }
    json Description() const
    {
        return {{"vertices", vertices}, {"normals", normals}, {"uv", uv}, {"tangents", tangents}, {"subMeshes", json::array({{{"topology", 0}, {"indices", indices}}})}};
    }
};

// Unit cube centred on the origin. The faces share no vertices, as each corner needs a different
// normal, uv and tangent per face: 6 * 4 = 24 vertices and 12 triangles.
json Cube()
{
    MeshMaker maker;
    // Each face: its normal and two axes (right, up) seen from outside.
    const float faces[6][9] = {{0, 0, 1, -1, 0, 0, 0, 1, 0}, {0, 0, -1, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, 1, 0, 1, 0},
                               {-1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, 1}, {0, -1, 0, 1, 0, 0, 0, 0, -1}};
    for (const auto& f : faces)
    {
        maker.Grid(1, 1, [&](int c, int r) {
            // s and t are -0.5 or 0.5. The first corner of the first face is 0.5 * (0,0,1) - 0.5 *
            // (-1,0,0) - 0.5 * (0,1,0) = (0.5, -0.5, 0.5).
            const float s = c - 0.5f, t = r - 0.5f;
            return maker.Add(f[0] * 0.5f + f[3] * s + f[6] * t, f[1] * 0.5f + f[4] * s + f[7] * t, f[2] * 0.5f + f[5] * s + f[8] * t, f[0], f[1],
                             f[2], float(c), float(r), f[3], f[4], f[5], f[6], f[7], f[8]);
        });
    }
    return maker.Description();
}

// A surface of revolution around y: `profile(t)` gives (radius, y, normal radial part, normal y) for
// t in 0..1 from the bottom up.
void Revolve(MeshMaker& maker, int segments, int rings, const std::function<std::array<float, 4>(float)>& profile, float v0, float v1)
{
    maker.Grid(segments, rings, [&](int c, int r) {
        const float t = float(r) / float(rings);
        const std::array<float, 4> p = profile(t);
        // u runs to the right seen from outside (the angle grows from +x towards +z).
        const float angle = 2.0f * kPi * float(c) / float(segments);
        // The last column lies where the first does but is a vertex of its own, so that u can
        // reach 1 there instead of jumping back to 0. The tangent comes from the angle, not the
        // position, so it stays defined at a pole, where the radius shrinks to nothing.
        const float cs = std::cos(angle), sn = std::sin(angle);
        // u runs around (towards +z from +x), v up along the profile (at right angles to its normal).
        return maker.Add(p[0] * cs, p[1], p[0] * sn, p[2] * cs, p[3], p[2] * sn, float(c) / float(segments), v0 + (v1 - v0) * t, -sn, 0, cs,
                         -p[3] * cs, p[2], -p[3] * sn);
    });
}

// A flat disc at height y facing up (+1) or down (-1).
void Cap(MeshMaker& maker, int segments, float radius, float y, float facing)
{
    // The disc has its own vertices even where it meets a side wall, since its normals point along
    // y and the wall's point outwards.
    const int centre = maker.Add(0, y, 0, 0, facing, 0, 0.5f, 0.5f, 1, 0, 0, 0, 0, 1);
    std::vector<int> rim;
    for (int c = 0; c <= segments; ++c)
    {
        const float angle = 2.0f * kPi * float(c) / float(segments);
        rim.push_back(maker.Add(radius * std::cos(angle), y, radius * std::sin(angle), 0, facing, 0, 0.5f + 0.5f * std::cos(angle),
                                0.5f + 0.5f * std::sin(angle), 1, 0, 0, 0, 0, 1));
    }
    for (int c = 0; c < segments; ++c)
    {
        // The rim runs from +x towards +z, which is counter-clockwise seen from above. An upward
        // disc therefore takes the rim backwards to be clockwise, and a downward one takes it
        // forwards.
        if (facing > 0)
            maker.Triangle(centre, rim[size_t(c) + 1], rim[size_t(c)]);
        else
            maker.Triangle(centre, rim[size_t(c)], rim[size_t(c) + 1]);
    }
}

// Radius 0.5 around the origin. t = 0 gives the bottom pole at y = -0.5, t = 0.5 the equator and t
// = 1 the top pole. It has 33 * 25 = 825 vertices.
json Sphere()
{
    MeshMaker maker;
    Revolve(maker, 32, 24, [](float t) -> std::array<float, 4> {
        const float polar = kPi * (t - 0.5f);
        return {0.5f * std::cos(polar), 0.5f * std::sin(polar), std::cos(polar), std::sin(polar)};
    }, 0, 1);
    return maker.Description();
}

// The three parts meet in rings with equal position, normal and v (0.25 and 0.75), so shading and
// texture run on without a visible edge although the vertices are not shared. A change to one
// part's end has to be made to its neighbour's start too.
json Capsule()
{
    MeshMaker maker;
    // Bottom hemisphere (y -1 .. -0.5), the side, the top hemisphere (0.5 .. 1).
    Revolve(maker, 24, 8, [](float t) -> std::array<float, 4> {
        const float polar = 0.5f * kPi * (t - 1.0f);
        return {0.5f * std::cos(polar), -0.5f + 0.5f * std::sin(polar), std::cos(polar), std::sin(polar)};
    }, 0, 0.25f);
    Revolve(maker, 24, 1, [](float t) -> std::array<float, 4> { return {0.5f, -0.5f + t, 1, 0}; }, 0.25f, 0.75f);
    Revolve(maker, 24, 8, [](float t) -> std::array<float, 4> {
        const float polar = 0.5f * kPi * t;
        return {0.5f * std::cos(polar), 0.5f + 0.5f * std::sin(polar), std::cos(polar), std::sin(polar)};
    }, 0.75f, 1);
    return maker.Description();
}

// Radius 0.5, y from -1 to 1. The side takes the whole v range and each cap maps its disc into the
// uv square around (0.5, 0.5).
json Cylinder()
{
    MeshMaker maker;
    Revolve(maker, 24, 1, [](float t) -> std::array<float, 4> { return {0.5f, -1.0f + 2.0f * t, 1, 0}; }, 0, 1);
    Cap(maker, 24, 0.5f, 1, 1);
    Cap(maker, 24, 0.5f, -1, -1);
    return maker.Description();
}

// 10 by 10 units at y = 0, facing up, in 11 * 11 = 121 vertices. Column 0, row 0 lies at (5, 0, 5)
// with uv (0, 0), and the last vertex at (-5, 0, -5) with uv (1, 1).
json Plane()
{
    MeshMaker maker;
    // Seen from above, u runs along -x and v along -z.
    maker.Grid(10, 10, [&](int c, int r) {
        return maker.Add(5.0f - float(c), 0, 5.0f - float(r), 0, 1, 0, float(c) / 10, float(r) / 10, -1, 0, 0, 0, 0, -1);
    });
    return maker.Description();
}
} // namespace

const std::vector<BuiltinMesh>& BuiltinMeshes()
{
    // Initialised on the first call and kept until the program ends, so the returned reference
    // stays valid. Shapes listed under two ids are generated once and copied into both entries,
    // which keeps the pairs identical.
    static const std::vector<BuiltinMesh> meshes = [] {
        const json sphere = Sphere(), capsule = Capsule(), cylinder = Cylinder(), plane = Plane();
        return std::vector<BuiltinMesh>{
            {10200, "Sphere.fbx", sphere},          {10202, "Cube.fbx", Cube()},           {10203, "Cylinder.fbx", cylinder},
            {10204, "Plane.fbx", plane},            {10205, "Capsule.fbx", capsule},       {10206, "New-Cylinder.fbx", cylinder},
            {10207, "New-Sphere.fbx", sphere},      {10208, "New-Capsule.fbx", capsule},   {10209, "New-Plane.fbx", plane},
        };
    }();
    return meshes;
}
} // namespace databuilder
