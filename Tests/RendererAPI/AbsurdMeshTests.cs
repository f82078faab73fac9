using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // Vertex data and lines a script gets wrong by mistake: each refusal says so once and the mesh
    // keeps what it had; the mesh still draws afterwards.
    public static class AbsurdMeshTests
    {
        private static int DrawnAt(Mesh mesh, int x, int y)
        {
            Material red = Scene.Flat(Color.red);
            Probe.BeginPlainFrame();
            Check.True(red.SetPass(0), "pass set up");
            Graphics.DrawMeshNow(mesh, Matrix4x4.TRS(new Vector3(0.5f, 0f, 0f), Quaternion.identity, new Vector3(1f, 2f, 1f)));
            int pixel = Probe.ReadPixel(x, y);
            Probe.EndFrame();
            Object.DestroyImmediate(red);
            return pixel;
        }

        public static void ChannelsOfAnotherLengthAndIndicesOutOfRangeAreRefused()
        {
            Mesh mesh = Scene.Quad("absurd");
            Vector2[] uv = { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            mesh.uv = uv;
            Log.Clear();
            const string lengthText = " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
            const string indexText = "[Error] Failed setting triangles. Some indices are referencing out of bounds vertices.";
            object[][] cases = {
                new object[] { "uv of 3", (Action)(() => mesh.uv = new Vector2[3]), "[Error] Mesh.uv" + lengthText },
                new object[] { "uv2 of 5", (Action)(() => mesh.uv2 = new Vector2[5]), "[Error] Mesh.uv2" + lengthText },
                new object[] { "normals of 1", (Action)(() => mesh.normals = new Vector3[1]), "[Error] Mesh.normals" + lengthText },
                new object[] { "tangents of 70000", (Action)(() => mesh.tangents = new Vector4[70000]), "[Error] Mesh.tangents" + lengthText },
                new object[] { "colors of 2", (Action)(() => mesh.colors = new Color[2]), "[Error] Mesh.colors" + lengthText },
                new object[] { "colors32 of 9", (Action)(() => mesh.colors32 = new Color32[9]), "[Error] Mesh.colors" + lengthText },
                new object[] { "index 4", (Action)(() => mesh.triangles = new int[] { 0, 1, 4 }), indexText },
                new object[] { "index -1", (Action)(() => mesh.triangles = new int[] { 0, -1, 2 }), indexText },
                new object[] { "index int.MaxValue", (Action)(() => mesh.SetTriangles(new int[] { int.MaxValue, 1, 2 }, 0)), indexText },
                new object[] { "index 65536 (a 16-bit 0)", (Action)(() => mesh.SetIndices(new int[] { 65536, 1, 2 }, MeshTopology.Triangles, 0)), indexText },
                new object[] { "submesh -1", (Action)(() => mesh.SetTriangles(new int[] { 0, 1, 2 }, -1)), "[Error] Failed setting triangles. Submesh index is out of bounds." },
                new object[] { "submesh 7", (Action)(() => mesh.SetIndices(new int[] { 0, 1 }, MeshTopology.Lines, 7)), "[Error] Failed setting triangles. Submesh index is out of bounds." },
                new object[] { "strip into submesh 7", (Action)(() => mesh.SetTriangleStrip(new int[] { 0, 1, 2, 3 }, 7)), "[Error] Failed setting triangles. Submesh index is out of bounds." },
                new object[] { "strip out of range", (Action)(() => mesh.SetTriangleStrip(new int[] { 0, 1, 9 }, 0)), indexText },
                new object[] { "triangles of submesh -1", (Action)(() => Check.Equal(0, mesh.GetTriangles(-1).Length, "none")), "[Error] Failed getting triangles. Submesh index is out of bounds." },
                new object[] { "indices of submesh 9", (Action)(() => Check.Equal(0, mesh.GetIndices(9).Length, "none")), "[Error] Failed getting indices. Submesh index is out of bounds." },
                new object[] { "70000 vertices", (Action)(() => mesh.vertices = new Vector3[70000]), "[Error] Mesh.vertices is too large. A mesh may not have more than 65000 vertices." },
                new object[] { "fewer vertices than the triangles use", (Action)(() => mesh.vertices = new Vector3[2]),
                    "[Error] Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array." },
                new object[] { "no vertices", (Action)(() => mesh.vertices = null),
                    "[Error] Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array." },
            };
            foreach (object[] row in cases)
            {
                ((Action)row[1])();
                Log.Exactly((string)row[0], (string)row[2]);
                Check.Equal(4, mesh.vertexCount, "vertices kept after " + row[0]);
                Check.Equal(6, mesh.triangles.Length, "triangles kept after " + row[0]);
                Check.Equal(uv[2], mesh.uv[2], "uv kept after " + row[0]);
                Check.Equal(1, mesh.subMeshCount, "submeshes kept after " + row[0]);
            }
            Check.Equal(0xFF0000, DrawnAt(mesh, 48, 32), "the kept quad draws");
            // An empty or missing channel removes it; a strip too short for a triangle stores none.
            mesh.uv = null;
            Check.Equal(0, mesh.uv.Length, "no uv");
            mesh.normals = new Vector3[0];
            Check.Equal(0, mesh.normals.Length, "no normals");
            mesh.SetTriangleStrip(new int[] { 0, 1 }, 0);
            Check.Equal(0, mesh.triangles.Length, "a strip of two indices is no triangle");
            Log.Exactly("nothing refused");
            Object.DestroyImmediate(mesh);
        }

        // Vertices that are not finite are the script's own and stored as given; what is worked out
        // from them stays where the finite ones are, and the mesh's other triangles still draw.
        public static void VerticesThatAreNotFiniteKeepTheRestOfTheMesh()
        {
            foreach (float bad in new float[] { float.NaN, float.PositiveInfinity, float.NegativeInfinity })
            {
                Mesh mesh = Scene.Quad("not finite");
                Vector3[] vertices = mesh.vertices;
                Vector3[] moreVertices = new Vector3[7];
                Array.Copy(vertices, moreVertices, 4);
                moreVertices[4] = new Vector3(bad, 0f, 0f);
                moreVertices[5] = new Vector3(0f, bad, 0f);
                moreVertices[6] = new Vector3(0f, 0f, bad);
                mesh.vertices = moreVertices;
                mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2, 4, 5, 6 };
                Log.Clear();
                mesh.RecalculateBounds();
                mesh.RecalculateNormals();
                Log.Exactly("nothing said for " + bad);
                Check.True(float.IsNaN(mesh.vertices[4].x) == float.IsNaN(bad) && mesh.vertices[5].y.Equals(bad), "stored as given: " + bad);
                Vector3[] normals = mesh.normals;
                for (int i = 0; i < 4; ++i)
                    Check.Equal(new Vector3(0f, 0f, -1f), normals[i], "the quad's normal " + i + " with " + bad);
                Check.Equal(0xFF0000, DrawnAt(mesh, 48, 32), "the quad still draws with " + bad);
                Object.DestroyImmediate(mesh);
            }
        }

        // A topology no device knows is stored as given and read back as plain indices; drawing
        // it draws no garbage past the indices, and triangles set again draw.
        public static void UnknownTopologiesAreStoredAndDrawNothingAmiss()
        {
            Mesh mesh = Scene.Quad("topology");
            Log.Clear();
            foreach (int topology in new int[] { -1, 7, 99, int.MinValue, int.MaxValue })
            {
                mesh.SetIndices(new int[] { 0, 1, 2 }, (MeshTopology)topology, 0);
                Log.Exactly("stored without a word: " + topology);
                Check.Equal(topology, (int)mesh.GetTopology(0), "stored as given: " + topology);
                Check.Equal(3, mesh.GetIndices(0).Length, "its indices: " + topology);
                Check.Equal(2, mesh.triangles[2], "read back unchanged: " + topology);
                DrawnAt(mesh, 48, 32);
                Log.Exactly("drawn without a word: " + topology);
            }
            mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
            Check.Equal(0xFF0000, DrawnAt(mesh, 48, 32), "triangles set again draw");
            Object.DestroyImmediate(mesh);
        }

        public static void LineVertexCountsPastWhatCanBeHeldAreRefused()
        {
            LineRenderer line = new GameObject("line", typeof(LineRenderer)).GetComponent<LineRenderer>();
            line.useWorldSpace = true;
            line.SetVertexCount(3);
            line.SetPosition(2, new Vector3(1f, 2f, 3f));
            Log.Clear();
            foreach (int count in new int[] { int.MaxValue, 1 << 28 })
            {
                line.SetVertexCount(count);
                string[] entries = TestHost.TakeLogMessages();
                Check.Equal(1, entries.Length, "one error for " + count);
            }
            line.SetPosition(-1, Vector3.one);
            Log.Exactly("index -1", "[Error] LineRenderer.SetPosition index out of bounds!");
            line.SetPosition(3, Vector3.one);
            Log.Exactly("index 3", "[Error] LineRenderer.SetPosition index out of bounds!");
            Check.True(Probe.RendererVisibleFlag(line), "the three points still draw");
            Check.True(line.bounds.max.z >= 3f, "bounds of the kept points: " + line.bounds);
            Scene.Destroy(line);
        }
    }
}
