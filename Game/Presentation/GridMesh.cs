using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame.Presentation
{
    // A flat subdivided rectangle for the object's mesh filter, optionally turned, with optional
    // texture coordinates; with a wave speed it stretches along x and scrolls its texture on the
    // round's clock, so it stands still while the round is paused. Main thread only.
    public class GridMesh : MonoBehaviour
    {
        public int[] triangles;
        public Vector3[] vertices;
        public Vector2[] uvs;
        public Vector3[] animatedVertices;
        public MeshFilter meshFilter;
        public Mesh mesh;
        public int segmentsZ = 32;
        public int segmentsX = 32;
        public float size = 10f;
        public float scaleX = 1f;
        public float scaleZ = 1f;
        public bool generateUV;
        public Vector2 uvOffset = new Vector2(0f, 0f);
        public Vector2 uvScale = new Vector2(1f, 1f);
        public bool uvFollowScale;
        // World x scale at which u is unstretched.
        public float uvReferenceScale = 1f;
        public Vector3 offset = Vector3.zero;
        // Euler angles, degrees, applied to vertices and normals.
        public Vector3 rotation = Vector3.zero;
        public bool drawGizmo;
        // 0: no animation.
        public float waveSpeed;
        // Texture units per second of real round time.
        public Vector2 uvScrollSpeed = Vector2.zero;
        public Color tint = Color.white;

        public void Build()
        {
            meshFilter = GetComponent<MeshFilter>();
            if (mesh != null)
                Object.DestroyImmediate(mesh);
            mesh = new Mesh();
            mesh.Clear();

            float stepX = size * scaleX / segmentsX;
            float stepZ = size * scaleZ / segmentsZ;
            Vector3 origin = new Vector3(-size / 2f * scaleX, 0f, -size / 2f * scaleZ) + offset;

            int width = segmentsZ + 1;
            int count = width * (segmentsX + 1);
            vertices = new Vector3[count];
            animatedVertices = new Vector3[count];
            Vector3[] normals = new Vector3[count];
            triangles = new int[segmentsZ * segmentsX * 6];
            uvs = generateUV ? new Vector2[count] : new Vector2[0];

            Vector3 normal = Vector3.up;
            bool turned = rotation.sqrMagnitude > 0f;
            Quaternion q = Quaternion.identity;
            if (turned)
            {
                q = Quaternion.Euler(rotation);
                normal = q * Vector3.up;
            }

            float uFactor = uvFollowScale ? transform.lossyScale.x / uvReferenceScale : 1f;

            for (int i = 0; i <= segmentsX; ++i)
            {
                for (int j = 0; j <= segmentsZ; ++j)
                {
                    int k = i * width + j;
                    Vector3 p = new Vector3(origin.x + i * stepX, origin.y, origin.z + j * stepZ);
                    vertices[k] = turned ? q * p : p;
                    normals[k] = normal;
                    if (generateUV)
                        uvs[k] = new Vector2((1f - i * uFactor / segmentsX) * uvScale.x + uvOffset.x,
                            (1f - (float)j / segmentsZ) * uvScale.y + (1f - uvOffset.y - uvScale.y));
                }
            }

            int t = 0;
            for (int r = 0; r < segmentsX; ++r)
            {
                for (int c = 0; c < segmentsZ; ++c)
                {
                    int b = r * width + c;
                    triangles[t++] = b;
                    triangles[t++] = b + 1;
                    triangles[t++] = b + width;
                    triangles[t++] = b + 1;
                    triangles[t++] = b + width + 1;
                    triangles[t++] = b + width;
                }
            }

            mesh.vertices = vertices;
            mesh.normals = normals;
            mesh.triangles = triangles;
            if (generateUV)
                mesh.uv = uvs;
            mesh.Optimize();
            mesh.RecalculateBounds();
            if (meshFilter != null)
                meshFilter.mesh = mesh;
        }

        public void ReleaseMesh()
        {
            if (mesh != null)
                Object.DestroyImmediate(mesh);
            mesh = null;
        }

        void Start()
        {
            if (mesh == null || waveSpeed > 0f)
                Build();
            if (tint != Color.white && renderer != null)
                renderer.material.color = tint;
            if (RoundController.Instance == null)
                enabled = false;
        }

        bool m_Waved;

        void Update()
        {
            RoundController round = RoundController.Instance;
            if (round == null || round.paused || waveSpeed <= 0f)
                return;
            if (vertices == null || vertices.Length == 0 || uvs == null || uvs.Length == 0)
                return;
            float roundTime = round.GetRoundTime();
            Vector2 scroll = uvScrollSpeed * RoundController.RealDeltaTime;
            int width = segmentsZ + 1;
            for (int i = 0; i <= segmentsX; ++i)
            {
                for (int j = 0; j <= segmentsZ; ++j)
                {
                    int k = i * width + j;
                    if (k >= vertices.Length)
                        break;
                    Vector3 p = vertices[k];
                    float phase = Mathf.Repeat(waveSpeed * j * roundTime, Mathf.PI);
                    float a = 2f * phase * phase;
                    animatedVertices[k] = new Vector3(p.x * (2f + 0.4f * Mathf.Sin(a)), p.y, p.z);
                    uvs[k] += scroll;
                }
            }
            if (mesh != null)
            {
                mesh.uv = uvs;
                mesh.vertices = animatedVertices;
                if (!m_Waved)
                {
                    m_Waved = true;
                    PropActions.Report("GridMesh");
                }
            }
        }

        void OnDestroy()
        {
            ReleaseMesh();
        }
    }
}
