using IlvarEngine;

namespace IlvarGame.Presentation
{
    // Which point of a sprite quad sits at the object's origin; any other value acts as TopLeft.
    public enum QuadAnchor
    {
        TopLeft = 0,
        TopRight = 1,
        BottomLeft = 2,
        BottomRight = 3,
        Center = 4,
        MiddleLeft = 5,
        MiddleRight = 6,
    }

    // A one-quad mesh in the object's x-y plane facing −z, placed by its anchor and offset, showing
    // a window of its texture given from the texture's top-left corner, with one vertex alpha.
    public class SpriteQuad : MonoBehaviour
    {
        // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
        public Vector3[] vertices;
        public Vector3[] normals;
        public Vector4[] tangents;
        public Color[] colors;
        public int[] triangles;
        public Vector2[] uvs;
        public Mesh mesh;
        // Top-left of the texture window, in texture units from the texture's top-left corner.
        public Vector2 uvPosition;
        public Vector2 uvSize;
        // A QuadAnchor code.
        public int anchor;
        public Vector2 quadOffset;
        public Vector2 quadSize;
        public bool writeNormals;
        public bool writeTangents;

        void Awake()
        {
            Build();
        }

        void Start()
        {
            Build();
        }

        public void Build()
        {
            vertices = new Vector3[4];
            normals = new Vector3[4];
            tangents = new Vector4[4];
            uvs = new Vector2[4];
            triangles = new int[] { 0, 1, 3, 1, 2, 3 };
            colors = new Color[4];
            for (int i = 0; i < 4; ++i)
            {
                colors[i] = new Color(1f, 1f, 1f, 1f);
                if (writeNormals)
                    normals[i] = new Vector3(0f, 0f, -1f);
                if (writeTangents)
                    tangents[i] = new Vector4(0f, 1f, 0f, 1f);
            }
            if (mesh == null)
            {
                mesh = new Mesh();
                MeshFilter filter = (MeshFilter)GetComponent(typeof(MeshFilter));
                filter.mesh = mesh;
            }
            mesh.Clear();
            mesh.vertices = vertices;
            if (writeNormals)
                mesh.normals = normals;
            if (writeTangents)
                mesh.tangents = tangents;
            SetAlpha(1f);
            ApplyVertices();
            ApplyUV();
            mesh.subMeshCount = 1;
            mesh.SetTriangles(triangles, 0);
            mesh.RecalculateBounds();
        }

        public void SetAlpha(float a)
        {
            for (int i = 0; i < colors.Length; ++i)
                colors[i].a = a;
            if (mesh != null)
                mesh.colors = colors;
        }

        public void ApplyVertices()
        {
            float w = quadSize.x;
            float h = quadSize.y;
            Vector2 shift = quadOffset;
            switch ((QuadAnchor)anchor)
            {
                case QuadAnchor.TopRight:
                    shift.x -= w;
                    break;
                case QuadAnchor.BottomLeft:
                    shift.y += h;
                    break;
                case QuadAnchor.BottomRight:
                    shift.x -= w;
                    shift.y += h;
                    break;
                case QuadAnchor.Center:
                    shift.x -= w / 2f;
                    shift.y += h / 2f;
                    break;
                case QuadAnchor.MiddleLeft:
                    shift.y += h / 2f;
                    break;
                case QuadAnchor.MiddleRight:
                    shift.x -= w;
                    shift.y += h / 2f;
                    break;
            }
            vertices[0] = new Vector3(shift.x, shift.y, 0f);
            vertices[1] = new Vector3(w + shift.x, shift.y, 0f);
            vertices[2] = new Vector3(w + shift.x, -h + shift.y, 0f);
            vertices[3] = new Vector3(shift.x, -h + shift.y, 0f);
            if (mesh != null)
                mesh.vertices = vertices;
        }

        public void ApplyUV()
        {
            float u = uvPosition.x;
            float v = uvPosition.y;
            float uw = uvSize.x;
            float uh = uvSize.y;
            uvs[0] = new Vector2(u, 1f - v);
            uvs[1] = new Vector2(u + uw, 1f - v);
            uvs[2] = new Vector2(u + uw, 1f - v - uh);
            uvs[3] = new Vector2(u, 1f - v - uh);
            if (mesh != null)
                mesh.uv = uvs;
        }

        public void SetUVPosition(Vector2 position)
        {
            uvPosition = position;
            ApplyUV();
        }
    }
}
