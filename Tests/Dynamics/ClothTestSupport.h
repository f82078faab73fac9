#pragma once
// Cloth meshes for the cloth tests: a square grid of quads in the x-y plane hanging down from y = 0,
// its vertices shared between quads or each quad's own, with the channels asked for.

#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Tests/Dynamics/PhysicsTestSupport.h"

#include <vector>

struct ClothMeshOptions
{
    bool normals = true;
    bool uv = true;
    bool uvPerQuad = false;      // each quad's corners at uv 0 and 1 (needs separateQuads to differ)
    bool colours = false;
    bool colourPerQuad = false;  // each quad its own colour (implies colours)
    bool tangents = false;
    bool separateQuads = false;  // four vertices of its own per quad, welded back by the cloth
    // Shared grid whose last quad uses copies of its corners appended after the grid's vertices,
    // with the uv of the copies moved when tailUvDiffers.
    bool duplicateLastQuad = false;
    bool tailUvDiffers = false;
    float cellSize = 0.1f;       // m
};

class ClothFixture : public PhysicsFixture
{
protected:
    void TearDown() override
    {
        PhysicsFixture::TearDown();
        for (SInt32 id : m_Meshes)
            DestroySingleObject(Object::IDToPointer(id));
        m_Meshes.clear();
    }
    Mesh& NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        mesh->Reset();
        m_Meshes.push_back(mesh->GetInstanceID());
        return *mesh;
    }
    // cells x cells quads; grid point (i, j) at (i, -j, 0) x cellSize.
    Mesh& Grid(int cells, const ClothMeshOptions& options = ClothMeshOptions())
    {
        std::vector<Vector3f> positions;
        std::vector<Vector2f> uv;
        std::vector<ColorRGBA32> colours;
        std::vector<UInt32> triangles;
        auto point = [&](int i, int j, int quad, int corner) {
            positions.push_back(Vector3f(float(i) * options.cellSize, -float(j) * options.cellSize, 0.0f));
            if (options.uvPerQuad)
                uv.push_back(Vector2f(float(corner == 1 || corner == 2), float(corner >= 2)));
            else
                uv.push_back(Vector2f(float(i) / float(cells), float(j) / float(cells)));
            if (options.colourPerQuad)
                colours.push_back(ColorRGBA32(UInt8(quad * 40), 0, 0, 255));
            else
                colours.push_back(ColorRGBA32(UInt8(i * 30), UInt8(j * 30), 7, 255));
            return UInt32(positions.size() - 1);
        };
        if (!options.separateQuads)
        {
            for (int j = 0; j <= cells; ++j)
                for (int i = 0; i <= cells; ++i)
                    point(i, j, 0, 0);
        }
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i)
            {
                UInt32 a, b, c, d;
                if (options.separateQuads)
                {
                    const int quad = j * cells + i;
                    a = point(i, j, quad, 0);
                    b = point(i + 1, j, quad, 1);
                    c = point(i + 1, j + 1, quad, 2);
                    d = point(i, j + 1, quad, 3);
                }
                else
                {
                    const UInt32 row = UInt32(cells + 1);
                    a = UInt32(j) * row + UInt32(i);
                    b = a + 1;
                    c = a + row + 1;
                    d = a + row;
                }
                triangles.insert(triangles.end(), {a, b, c, a, c, d});
            }
        if (options.duplicateLastQuad && !options.separateQuads)
            for (size_t k = triangles.size() - 6; k < triangles.size(); ++k)
            {
                const UInt32 original = triangles[k];
                UInt32 copy = UInt32(-1);
                for (size_t earlier = triangles.size() - 6; earlier < k; ++earlier)
                    if (triangles[earlier] >= UInt32((cells + 1) * (cells + 1)) && positions[triangles[earlier]] == positions[original])
                        copy = triangles[earlier];
                if (copy == UInt32(-1))
                {
                    positions.push_back(positions[original]);
                    uv.push_back(options.tailUvDiffers ? Vector2f(uv[original].x + 0.5f, uv[original].y) : uv[original]);
                    colours.push_back(colours[original]);
                    copy = UInt32(positions.size() - 1);
                }
                triangles[k] = copy;
            }
        Mesh& mesh = NewMesh();
        const UInt32 count = UInt32(positions.size());
        mesh.SetVertices(positions.data(), count);
        if (options.normals)
        {
            const std::vector<Vector3f> normals(count, Vector3f(0, 0, 1));
            mesh.SetNormals(normals.data(), count);
        }
        if (options.uv)
            mesh.SetUv(0, uv.data(), count);
        if (options.colours || options.colourPerQuad)
            mesh.SetColors32(colours.data(), count);
        if (options.tangents)
        {
            std::vector<Vector4f> tangents;
            for (UInt32 v = 0; v < count; ++v)
                tangents.push_back(Vector4f(1, 0, 0, v % 2 ? 1.0f : -1.0f));
            mesh.SetTangents(tangents.data(), count);
        }
        EXPECT_TRUE(mesh.SetIndices(triangles.data(), UInt32(triangles.size()), 0, kPrimitiveTriangles));
        return mesh;
    }

    std::vector<SInt32> m_Meshes;
};
