using IlvarEngine;

namespace Racer
{
    // Skid marks as one mesh in world space: each rear wheel that slips adds a quad from where it
    // was to where it is; past maxMarks quads the oldest make way, so the mesh stops growing.
    public class SkidMarks : MonoBehaviour
    {
        public int maxMarks = 256;
        public float width = 0.3f;

        Mesh m_Mesh;
        Vector3[] m_Vertices;
        Vector3[] m_Normals;
        int[] m_Triangles;
        int m_Count;    // quads laid, for ever
        readonly Vector3[] m_Last = new Vector3[2];
        readonly Vector3[] m_LastLeft = new Vector3[2];
        readonly Vector3[] m_LastRight = new Vector3[2];
        readonly bool[] m_Open = new bool[2];

        public Mesh Marks { get { return m_Mesh; } }
        public int Count { get { return m_Count; } }
        public Vector3 LastMark { get; private set; }

        void Awake()
        {
            m_Mesh = new Mesh();
            m_Mesh.name = "SkidMarks";
            GetComponent<MeshFilter>().mesh = m_Mesh;
            m_Vertices = new Vector3[0];
            m_Normals = new Vector3[0];
            m_Triangles = new int[0];
        }

        public void Break(int wheel) { m_Open[wheel] = false; }

        public void Add(int wheel, Vector3 point, Vector3 normal, Vector3 sideways)
        {
            Vector3 half = sideways.normalized * (width * 0.5f);
            Vector3 left = point - half, right = point + half;
            if (m_Open[wheel] && (point - m_Last[wheel]).sqrMagnitude > 0.04f)
                Quad(m_LastLeft[wheel], m_LastRight[wheel], left, right, normal);
            if (!m_Open[wheel] || (point - m_Last[wheel]).sqrMagnitude > 0.04f)
            {
                m_Last[wheel] = point;
                m_LastLeft[wheel] = left;
                m_LastRight[wheel] = right;
            }
            m_Open[wheel] = true;
        }

        void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal)
        {
            int quads = Mathf.Min(m_Count + 1, maxMarks);
            if (m_Vertices.Length < quads * 4)
            {
                System.Array.Resize(ref m_Vertices, quads * 4);
                System.Array.Resize(ref m_Normals, quads * 4);
                System.Array.Resize(ref m_Triangles, quads * 6);
            }
            int slot = m_Count % maxMarks;
            int v = slot * 4;
            m_Vertices[v] = a; m_Vertices[v + 1] = b; m_Vertices[v + 2] = c; m_Vertices[v + 3] = d;
            for (int i = 0; i < 4; i++)
                m_Normals[v + i] = normal;
            int t = slot * 6;
            m_Triangles[t] = v; m_Triangles[t + 1] = v + 2; m_Triangles[t + 2] = v + 1;
            m_Triangles[t + 3] = v + 1; m_Triangles[t + 4] = v + 2; m_Triangles[t + 5] = v + 3;
            ++m_Count;
            LastMark = (c + d) * 0.5f;
            m_Mesh.vertices = m_Vertices;
            m_Mesh.normals = m_Normals;
            m_Mesh.triangles = m_Triangles;
            m_Mesh.RecalculateBounds();
        }
    }
}
