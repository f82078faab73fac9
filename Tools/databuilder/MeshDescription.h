#pragma once
// Meshes in scene descriptions: an object's "mesh" key gives its vertices, sub-meshes, bone
// weights, bind poses and flags (see Tools/databuilder/README.md), applied through the mesh's own
// setters before the object's bytes are taken; and the built-in meshes of the resource table,
// generated. Main thread, with the object model started.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class Mesh;

namespace databuilder
{
// Fills a reset mesh from a "mesh" description; false with the reason (the field named).
bool BuildMesh(const nlohmann::json& description, Mesh& mesh, std::string& error);

struct BuiltinMesh
{
    int localID;
    const char* name; // the table's name, also the mesh's m_Name
    nlohmann::json description;
};
// The primitive meshes of the built-in resource table: a unit cube; a sphere of radius 0.5; a
// capsule and a cylinder of radius 0.5 and height 2; a 10 x 10 plane of 11 x 11 vertices facing
// +y. All with normals, tangents and one texture set, centred on the origin, clockwise seen from
// outside.
// The older names hold the same geometry.
const std::vector<BuiltinMesh>& BuiltinMeshes();
} // namespace databuilder
