using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame
{
    // A component that owns a generated mesh.
    public class GridMesh : MonoBehaviour
    {
        public Mesh mesh;

        // Columns and rows of quads over the unit square (x and y from -0.5 to 0.5).
        public int columns = 1;
        public int rows = 1;

        // Makes the grid anew and gives it to the object's mesh filter; the last grid is released.
        public void Build()
        {
            ReleaseMesh();
            int across = Mathf.Max(1, columns), down = Mathf.Max(1, rows);
            Vector3[] vertices = new Vector3[(across + 1) * (down + 1)];
            Vector2[] uv = new Vector2[vertices.Length];
            for (int y = 0; y <= down; ++y)
            {
                for (int x = 0; x <= across; ++x)
                {
                    float u = (float)x / across, v = (float)y / down;
                    vertices[y * (across + 1) + x] = new Vector3(u - 0.5f, v - 0.5f, 0f);
                    uv[y * (across + 1) + x] = new Vector2(u, v);
                }
            }
            int[] triangles = new int[across * down * 6];
            int t = 0;
            for (int y = 0; y < down; ++y)
            {
                for (int x = 0; x < across; ++x)
                {
                    int corner = y * (across + 1) + x;
                    triangles[t++] = corner;
                    triangles[t++] = corner + across + 1;
                    triangles[t++] = corner + 1;
                    triangles[t++] = corner + 1;
                    triangles[t++] = corner + across + 1;
                    triangles[t++] = corner + across + 2;
                }
            }
            mesh = new Mesh();
            mesh.vertices = vertices;
            mesh.uv = uv;
            mesh.triangles = triangles;
            mesh.RecalculateBounds();
            MeshFilter filter = GetComponent<MeshFilter>();
            if (filter != null)
                filter.sharedMesh = mesh;
        }

        public void ReleaseMesh()
        {
            if (mesh != null)
                Object.DestroyImmediate(mesh);
            mesh = null;
        }
    }
}
