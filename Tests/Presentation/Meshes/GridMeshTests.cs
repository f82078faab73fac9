using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class GridMeshTests
    {
        static GridMesh Grid()
        {
            return Stage.WithMesh<GridMesh>("Grid");
        }

        public static void DefaultsBuildACentredFlatSquareFacingUp()
        {
            Stage.NewCase();
            GridMesh grid = Grid();
            grid.Build();
            Check.Equal(33 * 33, grid.vertices.Length, "vertices");
            Check.Equal(6144, grid.triangles.Length, "indices");
            Check.Equal(0, grid.uvs.Length, "no uvs without generateUV");
            Mesh mesh = grid.GetComponent<MeshFilter>().sharedMesh;
            Check.True(mesh == grid.mesh, "the filter shows the built mesh");
            Check.Equal(33 * 33, mesh.vertexCount, "uploaded vertices");
            Bounds bounds = mesh.bounds;
            Stage.Near(Vector3.zero, bounds.center, "centre");
            Stage.Near(new Vector3(10f, 0f, 10f), bounds.size, "size");
            foreach (Vector3 normal in mesh.normals)
                Stage.Near(Vector3.up, normal, "normal");
        }

        public static void SmallGridOrdersVerticesXOuterAndTrianglesByQuad()
        {
            Stage.NewCase();
            GridMesh grid = Grid();
            grid.segmentsX = 2;
            grid.segmentsZ = 1;
            grid.size = 2f;
            grid.Build();
            Check.Equal("0 1 2 1 3 2 2 3 4 3 5 4", Stage.Join(grid.triangles), "indices");
            Vector3[] expected = {
                new Vector3(-1f, 0f, -1f), new Vector3(-1f, 0f, 1f), new Vector3(0f, 0f, -1f),
                new Vector3(0f, 0f, 1f), new Vector3(1f, 0f, -1f), new Vector3(1f, 0f, 1f) };
            for (int k = 0; k < expected.Length; ++k)
                Stage.Near(expected[k], grid.vertices[k], "vertex " + k);
        }

        public static void RotationStandsTheGridUpright()
        {
            Stage.NewCase();
            GridMesh grid = Grid();
            grid.rotation = new Vector3(90f, 0f, 0f);
            grid.Build();
            Vector3 turnedUp = Quaternion.Euler(90f, 0f, 0f) * Vector3.up;
            foreach (Vector3 normal in grid.mesh.normals)
                Stage.Near(turnedUp, normal, "normal along the turned up axis");
            Bounds bounds = grid.mesh.bounds;
            Check.Near(10.0, bounds.size.y, 1e-4, "ten units tall");
            Check.Near(10.0, bounds.size.x, 1e-4, "ten units wide");
            Check.Near(0.0, bounds.size.z, 1e-4, "no depth: upright in x-y");
        }

        public static void UVsFollowOffsetAndScale()
        {
            Stage.NewCase();
            GridMesh grid = Grid();
            grid.segmentsX = 2;
            grid.segmentsZ = 2;
            grid.generateUV = true;
            grid.uvScale = new Vector2(0.5f, 0.25f);
            grid.uvOffset = new Vector2(0.1f, 0.2f);
            grid.Build();
            // u = (1 − i / 2) × 0.5 + 0.1; v = (1 − j / 2) × 0.25 + (1 − 0.2 − 0.25).
            Stage.Near(new Vector2(0.6f, 0.8f), grid.uvs[0], "first corner");
            Stage.Near(new Vector2(0.1f, 0.55f), grid.uvs[8], "last corner");
            Check.Equal(9, grid.mesh.uv.Length, "uploaded");
        }

        // A waving grid with uvs on an idle round; returns it started.
        static GridMesh Waving(RoundController round)
        {
            GridMesh grid = Grid();
            grid.segmentsX = 4;
            grid.segmentsZ = 4;
            grid.generateUV = true;
            grid.waveSpeed = 1.3f;
            grid.uvScrollSpeed = new Vector2(0.5f, 0f);
            Stage.Frame();
            return grid;
        }

        public static void TheWaveStretchesXBetweenOnePointSixAndTwoPointFourAndScrolls()
        {
            Stage.NewCase();
            RoundController round = Stage.IdleRound(0.1f);
            GridMesh grid = Waving(round);
            Check.True(grid.enabled, "stays on with a round controller");
            for (int frame = 0; frame < 20; ++frame)
            {
                Stage.Frame();
                for (int k = 0; k < grid.vertices.Length; ++k)
                {
                    float x = grid.vertices[k].x;
                    float stretched = grid.animatedVertices[k].x;
                    if (x == 0f)
                    {
                        Check.Equal(0f, stretched, "centre column stays");
                        continue;
                    }
                    float ratio = stretched / x;
                    Check.True(ratio >= 1.6f - 1e-4f && ratio <= 2.4f + 1e-4f, "ratio " + ratio + " at " + k);
                    Check.Equal(grid.vertices[k].z, grid.animatedVertices[k].z, "z kept");
                }
            }
            // 21 frames of 0.1 s at 0.5 units per second, from u = 1 at the first vertex.
            Check.Near(1f + 21 * 0.05f, grid.uvs[0].x, 1e-3, "scrolled u");
            Stage.Near(grid.animatedVertices[7], grid.mesh.vertices[7], "uploaded");
        }

        public static void PausedRoundStopsWaveAndScroll()
        {
            Stage.NewCase();
            RoundController round = Stage.IdleRound(0.1f);
            GridMesh grid = Waving(round);
            Stage.Frames(3);
            round.paused = true;
            Vector2 uv = grid.uvs[3];
            Vector3[] before = grid.mesh.vertices;
            Stage.Frames(5);
            Stage.Near(uv, grid.uvs[3], "scroll stopped");
            Vector3[] after = grid.mesh.vertices;
            for (int k = 0; k < before.Length; ++k)
                Stage.Near(before[k], after[k], "vertex " + k + " frozen");
        }

        public static void WithoutARoundControllerTheGridIsBuiltButNeverAnimated()
        {
            Stage.NewCase();
            GridMesh grid = Waving(null);
            Check.False(grid.enabled, "turned off");
            Check.Equal(25, grid.mesh.vertexCount, "built");
            Vector2 uv = grid.uvs[0];
            Stage.Frames(3);
            Stage.Near(uv, grid.uvs[0], "no scroll");
        }

        public static void ReleaseAndRebuildDestroyTheOldMesh()
        {
            Stage.NewCase();
            GridMesh grid = Grid();
            grid.Build();
            Mesh first = grid.mesh;
            grid.Build();
            Check.True(first == null, "a rebuild destroys the previous mesh");
            grid.ReleaseMesh();
            Check.True(grid.mesh == null, "released");
            grid.ReleaseMesh();
        }
    }
}
