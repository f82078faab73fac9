using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class SpriteQuadTests
    {
        // A quad of the given size, anchor and offset on a live object (built at start-up).
        static SpriteQuad Quad(Vector2 size, int anchor, Vector2 offset)
        {
            GameObject holder = new GameObject("Quad");
            holder.SetActive(false);
            holder.AddComponent<MeshFilter>();
            holder.AddComponent<MeshRenderer>();
            SpriteQuad quad = Stage.Add<SpriteQuad>(holder);
            quad.quadSize = size;
            quad.anchor = anchor;
            quad.quadOffset = offset;
            quad.writeNormals = true;
            holder.SetActive(true);
            Stage.Frame();
            return quad;
        }

        public static void AnchorsAndOffsetPlaceTheCorners()
        {
            // anchor, offset, top-left and bottom-right corners of a 2 × 1 quad.
            object[][] cases = {
                new object[] { 4, Vector2.zero, new Vector2(-1f, 0.5f), new Vector2(1f, -0.5f) },
                new object[] { 0, new Vector2(0.5f, 0f), new Vector2(0.5f, 0f), new Vector2(2.5f, -1f) },
                new object[] { 9, new Vector2(0.5f, 0f), new Vector2(0.5f, 0f), new Vector2(2.5f, -1f) },
                new object[] { 1, Vector2.zero, new Vector2(-2f, 0f), new Vector2(0f, -1f) },
                new object[] { 3, Vector2.zero, new Vector2(-2f, 1f), new Vector2(0f, 0f) },
                new object[] { 5, Vector2.zero, new Vector2(0f, 0.5f), new Vector2(2f, -0.5f) },
                new object[] { 6, Vector2.zero, new Vector2(-2f, 0.5f), new Vector2(0f, -0.5f) },
            };
            foreach (object[] c in cases)
            {
                Stage.NewCase();
                SpriteQuad quad = Quad(new Vector2(2f, 1f), (int)c[0], (Vector2)c[1]);
                Vector2 topLeft = (Vector2)c[2];
                Vector2 bottomRight = (Vector2)c[3];
                string what = "anchor " + c[0];
                Vector3[] corners = quad.mesh.vertices;
                Stage.Near(new Vector3(topLeft.x, topLeft.y, 0f), corners[0], what + " top-left");
                Stage.Near(new Vector3(bottomRight.x, topLeft.y, 0f), corners[1], what + " top-right");
                Stage.Near(new Vector3(bottomRight.x, bottomRight.y, 0f), corners[2], what + " bottom-right");
                Stage.Near(new Vector3(topLeft.x, bottomRight.y, 0f), corners[3], what + " bottom-left");
            }
        }

        public static void TextureWindowFromTheTopLeft()
        {
            Stage.NewCase();
            SpriteQuad quad = Quad(new Vector2(1f, 1f), 0, Vector2.zero);
            quad.uvSize = new Vector2(0.5f, 0.5f);
            quad.SetUVPosition(new Vector2(0.25f, 0f));
            Vector2[] uv = quad.mesh.uv;
            Stage.Near(new Vector2(0.25f, 1f), uv[0], "top-left");
            Stage.Near(new Vector2(0.75f, 1f), uv[1], "top-right");
            Stage.Near(new Vector2(0.75f, 0.5f), uv[2], "bottom-right");
            Stage.Near(new Vector2(0.25f, 0.5f), uv[3], "bottom-left");
        }

        public static void FacesMinusZAndARebuildReusesTheMesh()
        {
            Stage.NewCase();
            SpriteQuad quad = Quad(new Vector2(2f, 1f), 4, Vector2.zero);
            Mesh mesh = quad.mesh;
            Vector3[] v = mesh.vertices;
            int[] t = mesh.triangles;
            Check.Equal("0 1 3 1 2 3", Stage.Join(t), "indices");
            for (int i = 0; i < t.Length; i += 3)
            {
                Vector3 face = Vector3.Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
                // Clockwise seen from −z: the winding's normal (left-handed) points to −z.
                Check.True(face.z < 0f, "triangle " + i / 3 + " faces −z");
            }
            foreach (Vector3 normal in mesh.normals)
                Stage.Near(new Vector3(0f, 0f, -1f), normal, "normal");
            quad.quadSize = new Vector2(4f, 2f);
            quad.SetAlpha(0.25f);
            quad.Build();
            Check.True(quad.mesh == mesh, "the same mesh");
            Check.True(quad.GetComponent<MeshFilter>().sharedMesh == mesh, "still shown");
            Stage.Near(new Vector3(-2f, 1f, 0f), mesh.vertices[0], "refilled");
            Check.Equal(4, mesh.vertexCount, "cleared, not appended");
            Check.Equal(1f, mesh.colors[0].a, "a build restores full alpha");
            quad.SetAlpha(0.25f);
            foreach (Color color in mesh.colors)
                Check.Near(0.25, color.a, 0.5 / 255.0, "alpha on every corner");
        }
    }
}
