using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame.Presentation
{
    // One node of a rope's spline and the cubic of the segment that starts at it.
    public class SplineNode
    {
        // Offset from the rope object's position, in world axes.
        public Vector3 position;
        // Unit tangent.
        public Vector3 tangent;
        // Chord length to the next node; 0 for the last node.
        public float length;
        // Rows x, y, z: coefficients of s³, s², s and 1 (the last node has none).
        public Matrix4x4 coefficients;
    }

    // A cubic Hermite spline through its nodes, parametrised by chord length. Segments of zero
    // length (coincident nodes) add no tangent term and are skipped by GetPoint, so a rope whose
    // anchors meet stays finite.
    public class HermiteSpline : MonoBehaviour
    {
        public SplineNode[] nodes;
        public int nodeCount;
        public float totalLength;
        // Coefficients of s³, s², s and 1 for the rows start point, end point, start tangent and
        // end tangent.
        public Matrix4x4 basis;

        // Runs before any start-up callback: the rope calls Init at its start-up.
        void Awake()
        {
            SetupBasis();
        }

        void SetupBasis()
        {
            basis = new Matrix4x4();
            basis.SetRow(0, new Vector4(2f, -2f, 1f, 1f));
            basis.SetRow(1, new Vector4(-3f, 3f, -2f, -1f));
            basis.SetRow(2, new Vector4(0f, 0f, 1f, 0f));
            basis.SetRow(3, new Vector4(1f, 0f, 0f, 0f));
        }

        public void Init(int count)
        {
            nodeCount = 0;
            nodes = new SplineNode[count];
            for (int i = 0; i < count; ++i)
            {
                nodes[i] = new SplineNode();
                ++nodeCount;
            }
            Recalculate();
        }

        public void SetNodePosition(int index, Vector3 position)
        {
            nodes[index].position = position;
        }

        public float GetTotalLength()
        {
            return totalLength;
        }

        public Vector3 StartTangent(int index)
        {
            SplineNode node = nodes[index];
            SplineNode next = nodes[index + 1];
            Vector3 chord = node.length > 0f ? 3f * (next.position - node.position) / node.length : Vector3.zero;
            return 0.5f * (chord - next.tangent);
        }

        public Vector3 EndTangent(int index)
        {
            SplineNode node = nodes[index];
            SplineNode previous = nodes[index - 1];
            Vector3 chord = previous.length > 0f ? 3f * (node.position - previous.position) / previous.length : Vector3.zero;
            return 0.5f * (chord - previous.tangent);
        }

        public void Recalculate()
        {
            int n = nodes != null ? nodes.Length : 0;
            totalLength = 0f;
            if (n < 2)
                return;
            for (int i = 1; i < n; ++i)
            {
                float d = (nodes[i - 1].position - nodes[i].position).magnitude;
                totalLength += d;
                nodes[i - 1].length = d;
            }
            nodes[n - 1].length = 0f;
            for (int i = 1; i < n - 1; ++i)
            {
                Vector3 p = nodes[i].position;
                nodes[i].tangent = Vector3.Normalize(Vector3.Normalize(nodes[i + 1].position - p)
                    - Vector3.Normalize(nodes[i - 1].position - p));
            }
            nodes[0].tangent = StartTangent(0);
            nodes[n - 1].tangent = EndTangent(n - 1);
            for (int i = 0; i < n - 1; ++i)
            {
                SplineNode node = nodes[i];
                Matrix4x4 geometry = new Matrix4x4();
                geometry.SetRow(0, Row(node.position));
                geometry.SetRow(1, Row(nodes[i + 1].position));
                geometry.SetRow(2, Row(node.length * node.tangent));
                geometry.SetRow(3, Row(node.length * nodes[i + 1].tangent));
                node.coefficients = Matrix4x4.Transpose(basis * geometry);
            }
        }

        static Vector4 Row(Vector3 v)
        {
            return new Vector4(v.x, v.y, v.z, 0f);
        }

        public Vector3 GetPoint(float t)
        {
            int n = nodes.Length;
            if (t >= 1f)
                return nodes[n - 1].position;
            if (t <= 0f)
                return nodes[0].position;
            float dist = t * totalLength;
            float cum = 0f;
            int segment = -1;
            for (int i = 0; i < n - 1; ++i)
            {
                float length = nodes[i].length;
                if (length > 0f && cum + length >= dist)
                {
                    segment = i;
                    break;
                }
                cum += length;
            }
            if (segment < 0)
            {
                // Past the end (rounding): the last segment of non-zero length, at its end.
                segment = n - 2;
                while (segment > 0 && nodes[segment].length <= 0f)
                    --segment;
                cum = totalLength - nodes[segment].length;
            }
            SplineNode node = nodes[segment];
            if (node.length <= 0f)
                return node.position;
            float s = (dist - cum) / node.length;
            Vector4 powers = new Vector4(s * s * s, s * s, s, 1f);
            Matrix4x4 c = node.coefficients;
            return new Vector3(Vector4.Dot(c.GetRow(0), powers), Vector4.Dot(c.GetRow(1), powers),
                Vector4.Dot(c.GetRow(2), powers));
        }
    }

    // A tube mesh along the spline through the anchors, rebuilt in place every frame the round is
    // not paused. The node offsets are the mesh's local coordinates: the rope object is neither
    // rotated nor scaled.
    public class RopeMesh : MonoBehaviour
    {
        public Vector3[] vertices;
        public Vector2[] uvs;
        public int[] triangles;
        public Mesh mesh;
        public MeshFilter meshFilter;
        // Radius by rope fraction 0..1.
        public AnimationCurve radiusCurve;
        public HermiteSpline spline;
        public Transform[] anchors;
        public Vector3[] localAnchors;
        public int vertexCount;
        public int vertexCursor;
        public int triangleCursor;
        public float thickness = 1f;
        public float ringStep;
        public int rings = 10;
        // Quads around each ring.
        public int sides = 4;
        public int anchorCount;
        public bool uvDirty = true;
        public bool trianglesDirty = true;

        void Awake()
        {
            anchorCount = anchors != null ? anchors.Length : 0;
            if (anchorCount < 2 || rings < 2 || sides < 1 || spline == null)
            {
                Debug.LogError(string.Format(PresentationTexts.RopeUnbuildable, name, anchorCount, rings));
                enabled = false;
                return;
            }
            localAnchors = new Vector3[anchorCount];
            vertexCount = (rings + 1) * (sides + 1);
            vertices = new Vector3[vertexCount];
            uvs = new Vector2[vertexCount];
            triangles = new int[(rings - 1) * sides * 6];
            mesh = new Mesh();
            BuildTriangles();
        }

        void Start()
        {
            meshFilter = (MeshFilter)GetComponent(typeof(MeshFilter));
            meshFilter.mesh = mesh;
            spline.Init(anchorCount);
        }

        bool m_Built;
        bool m_Followed;

        void Update()
        {
            RoundController round = RoundController.Instance;
            if (round != null && round.paused)
                return;
            Vector3 origin = transform.position;
            bool moved = false;
            for (int i = 0; i < anchorCount; ++i)
            {
                Vector3 local = anchors[i].position - origin;
                moved |= m_Built && local != localAnchors[i];
                localAnchors[i] = local;
            }
            UpdateFromAnchors();
            m_Built = true;
            // The rope has followed an anchor that moved.
            if (moved && !m_Followed)
            {
                m_Followed = true;
                PropActions.Report("RopeMesh");
            }
        }

        public void UpdateFromAnchors()
        {
            for (int i = 0; i < anchorCount; ++i)
                spline.SetNodePosition(i, localAnchors[i]);
            spline.Recalculate();
            RebuildMesh();
        }

        public void RebuildMesh()
        {
            BuildRings();
            mesh.vertices = vertices;
            mesh.RecalculateNormals();
            if (uvDirty)
            {
                uvDirty = false;
                mesh.uv = uvs;
            }
            if (trianglesDirty)
            {
                trianglesDirty = false;
                mesh.SetTriangles(triangles, 0);
            }
        }

        public float GetRadius(float t)
        {
            return radiusCurve.Evaluate(t);
        }

        public Vector3 GetScatterDirection(float t)
        {
            Vector3 a = spline.GetPoint(t);
            Vector3 b = spline.GetPoint(t + 0.05f);
            Vector3 d = (b - a).normalized;
            Vector3 turned = Quaternion.AngleAxis(50f + Random.Range(-20f, 10f), Vector3.forward) * d;
            return Quaternion.AngleAxis((t * 5f + Random.Range(-0.4f, 0.4f)) * 450f, d) * turned;
        }

        float Radius(float t)
        {
            return radiusCurve != null ? radiusCurve.Evaluate(t) : 1f;
        }

        void BuildRings()
        {
            float t = 0f;
            vertexCursor = 0;
            triangleCursor = 0;
            ringStep = 1f / (rings - 1);
            AddRing(spline.GetPoint(0f), Radius(0f), 0f);
            for (int r = 0; r < rings - 1; ++r)
            {
                t += ringStep;
                AddRing(spline.GetPoint(t), Radius(t), t);
            }
        }

        void AddRing(Vector3 centre, float radius, float v)
        {
            for (int j = 0; j <= sides; ++j)
            {
                float a = ((float)j / sides) * 3.1415927f * 2f;
                vertices[vertexCursor] = centre + new Vector3(Mathf.Cos(a) * radius * thickness, 0f,
                    Mathf.Sin(a) * radius * thickness);
                if (uvDirty)
                    uvs[vertexCursor] = new Vector2((float)j / sides, v);
                ++vertexCursor;
            }
        }

        void BuildTriangles()
        {
            int baseIndex = 0;
            int width = sides + 1;
            for (int r = 0; r <= rings - 2; ++r)
            {
                for (int j = 0; j < sides; ++j)
                {
                    triangles[triangleCursor++] = baseIndex + j;
                    triangles[triangleCursor++] = baseIndex + j + 1;
                    triangles[triangleCursor++] = baseIndex + j + width;
                    triangles[triangleCursor++] = baseIndex + j + 1 + width;
                    triangles[triangleCursor++] = baseIndex + j + width;
                    triangles[triangleCursor++] = baseIndex + j + 1;
                }
                baseIndex += width;
            }
        }
    }
}
