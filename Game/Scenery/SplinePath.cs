using IlvarEngine;

namespace IlvarGame
{
    // One control point of a SplinePath, as of the path's last rebuild.
    public class SplineNode
    {
        // World position of the child transform.
        public Vector3 Position;
        // Unit tangent direction.
        public Vector3 Tangent;
        // Straight-line distance to the next node; 0 for the last one.
        public float Length;
        // Cubic coefficients of the segment starting here: columns are u³, u², u, 1.
        public Matrix4x4 Coefficients;
    }

    public enum RibbonUvMode
    {
        Stretch = 0,
        Tiled = 1,
    }

    // A cubic Hermite path through this object's children, parameterised by length (0 at the first
    // child, 1 at the last), with a flat ribbon mesh built along it. Main thread.
    public class SplinePath : MonoBehaviour
    {
        public SplineNode[] Nodes = new SplineNode[0];
        public float TotalLength;
        public int NodeCount;
        public Matrix4x4 Basis;

        public int SmoothingPasses;
        public bool DrawCurve = true;
        public bool DrawNodes = true;
        public Color GizmoColor = new Color(0f, 1f, 0f, 1f);
        public bool BuildMeshOnStart;
        public float RibbonWidth = 0.1f;
        // Target length of one ribbon quad along the path, world units.
        public float SegmentLength = 0.1f;
        public RibbonUvMode UvMode = RibbonUvMode.Stretch;
        public Rect TileRect;
        public Rect MarkerRect;
        // Tiled mode: quads whose index is a multiple of this use MarkerRect; 0 never.
        public int MarkerEvery;

        public const string RibbonMeshName = "Spline ribbon";
        public const string NoMeshFilterWarning = "SplinePath: no MeshFilter to take the ribbon mesh";

        void Start()
        {
            Rebuild();
            if (BuildMeshOnStart)
                BuildAndAssignMesh();
        }

        public void Rebuild()
        {
            Basis = Matrix4x4.zero;
            Basis.SetRow(0, new Vector4(2f, -2f, 1f, 1f));
            Basis.SetRow(1, new Vector4(-3f, 3f, -2f, -1f));
            Basis.SetRow(2, new Vector4(0f, 0f, 1f, 0f));
            Basis.SetRow(3, new Vector4(1f, 0f, 0f, 0f));
            Transform own = transform;
            Nodes = new SplineNode[own.childCount];
            NodeCount = 0;
            TotalLength = 0f;
            for (int i = 0; i < own.childCount; ++i)
                AddNode(own.GetChild(i).position);
            if (NodeCount > 1)
            {
                ComputeTangents();
                for (int i = 0; i < Nodes.Length - 1; ++i)
                    ComputeSegment(Nodes[i], Nodes[i + 1]);
            }
        }

        void AddNode(Vector3 p)
        {
            if (NodeCount == 0)
            {
                TotalLength = 0f;
            }
            else
            {
                SplineNode previous = Nodes[NodeCount - 1];
                previous.Length = (previous.Position - p).magnitude;
                TotalLength += previous.Length;
            }
            SplineNode node = new SplineNode();
            node.Position = p;
            Nodes[NodeCount] = node;
            ++NodeCount;
        }

        // The chord direction of segment i over its length; zero for a segment of no length, so that
        // two children at one place give no NaN.
        Vector3 Chord(int i)
        {
            float length = Nodes[i].Length;
            if (length <= 0f)
                return Vector3.zero;
            return (Nodes[i + 1].Position - Nodes[i].Position) * 3f / length;
        }

        Vector3 StartTangent(int i)
        {
            return (Chord(i) - Nodes[i + 1].Tangent) * 0.5f;
        }

        Vector3 EndTangent(int i)
        {
            return (Chord(i - 1) - Nodes[i - 1].Tangent) * 0.5f;
        }

        void ComputeTangents()
        {
            int n = NodeCount;
            for (int i = 1; i < n - 1; ++i)
            {
                Vector3 a = (Nodes[i + 1].Position - Nodes[i].Position).normalized;
                Vector3 b = (Nodes[i - 1].Position - Nodes[i].Position).normalized;
                Nodes[i].Tangent = (a - b).normalized;
            }
            Nodes[0].Tangent = StartTangent(0);
            Nodes[n - 1].Tangent = EndTangent(n - 1);
            for (int pass = 0; pass < SmoothingPasses; ++pass)
                SmoothTangents();
        }

        // Each node's new tangent is written one step late, after the next node's was computed
        // from the old values.
        void SmoothTangents()
        {
            int n = NodeCount;
            Vector3 held = StartTangent(0);
            for (int i = 1; i < n - 1; ++i)
            {
                float before = Nodes[i - 1].Length;
                float after = Nodes[i].Length;
                Vector3 e = EndTangent(i) * after;
                Vector3 s = StartTangent(i) * before;
                float sum = before + after;
                Vector3 fresh = sum > 0f ? (e + s) / sum : Nodes[i].Tangent;
                Nodes[i - 1].Tangent = held;
                held = fresh;
            }
            Nodes[n - 1].Tangent = EndTangent(n - 1);
            Nodes[n - 2].Tangent = held;
        }

        void ComputeSegment(SplineNode node, SplineNode next)
        {
            Vector3 t0 = node.Tangent * node.Length;
            Vector3 t1 = next.Tangent * node.Length;
            Matrix4x4 g = Matrix4x4.zero;
            g.SetRow(0, new Vector4(node.Position.x, node.Position.y, node.Position.z, 0f));
            g.SetRow(1, new Vector4(next.Position.x, next.Position.y, next.Position.z, 0f));
            g.SetRow(2, new Vector4(t0.x, t0.y, t0.z, 0f));
            g.SetRow(3, new Vector4(t1.x, t1.y, t1.z, 0f));
            node.Coefficients = Matrix4x4.Transpose(Basis * g);
        }

        static Vector3 Evaluate(SplineNode node, float u)
        {
            Vector4 p = node.Coefficients * new Vector4(u * u * u, u * u, u, 1f);
            return new Vector3(p.x, p.y, p.z);
        }

        // World point at fraction t of the total length. A one-node path gives that node, an empty
        // path this object's position.
        public Vector3 GetPoint(float t)
        {
            if (Nodes.Length == 0)
                return transform.position;
            if (t >= 1f)
                return Nodes[Nodes.Length - 1].Position;
            if (t <= 0f || Nodes.Length < 2)
                return Nodes[0].Position;
            float d = t * TotalLength;
            float acc = 0f;
            int i = 0;
            while (i < Nodes.Length && acc + Nodes[i].Length < d)
            {
                acc += Nodes[i].Length;
                ++i;
            }
            if (i >= Nodes.Length - 1)
                i = Nodes.Length - 2;
            float length = Nodes[i].Length;
            if (length <= 0f)
                return Nodes[i].Position;
            return Evaluate(Nodes[i], (d - acc) / length);
        }

        public Vector3 HermitePoint(Vector3 p0, Vector3 t0, Vector3 p1, Vector3 t1, float u)
        {
            float u2 = u * u;
            float u3 = u2 * u;
            return p0 * (2f * u3 - 3f * u2 + 1f) + p1 * (-2f * u3 + 3f * u2) + t0 * (u3 - 2f * u2 + u) + t1 * (u3 - u2);
        }

        // The ribbon along the path, vertices relative to this object's position (unrotated,
        // unscaled objects only); null below two nodes.
        public Mesh BuildMesh(float width, float segmentLength, int markerEvery, Rect tileRect, Rect markerRect)
        {
            Rebuild();
            if (Nodes.Length < 2)
                return null;
            int n = segmentLength > 0f ? (int)((double)TotalLength / (double)segmentLength) : 0;
            Vector3[] vertices = new Vector3[4 * n];
            Vector2[] uvs = new Vector2[4 * n];
            int[] indices = new int[6 * n];
            Vector3 left = new Vector3(-width / 2f, 0f, 0f);
            Vector3 right = new Vector3(width / 2f, 0f, 0f);
            Vector3 origin = transform.position;
            Vector3 prev = GetPoint(0f) - origin;
            float step = 1f / n;
            float t = step;
            for (int i = 0; i < n; ++i)
            {
                int b = 4 * i;
                if (t > 1f)
                    t = 1f;
                Vector3 p = GetPoint(t) - origin;
                Vector3 dir = p - prev;
                float angle = Vector3.Angle(dir, Vector3.forward);
                if (Vector3.Cross(dir, Vector3.forward).y > 0f)
                    angle = -angle;
                Quaternion rot = Quaternion.AngleAxis(angle, Vector3.up);
                if (i == 0)
                {
                    vertices[b] = rot * left + prev;
                    vertices[b + 1] = rot * right + prev;
                }
                else
                {
                    vertices[b] = vertices[b - 2];
                    vertices[b + 1] = vertices[b - 1];
                }
                vertices[b + 2] = rot * left + p;
                vertices[b + 3] = rot * right + p;
                if (UvMode == RibbonUvMode.Stretch)
                {
                    float lo = (1f / n) * i;
                    float hi = (1f / n) * (i + 1);
                    uvs[b] = new Vector2(0f, lo);
                    uvs[b + 1] = new Vector2(1f, lo);
                    uvs[b + 2] = new Vector2(0f, hi);
                    uvs[b + 3] = new Vector2(1f, hi);
                }
                else if (UvMode == RibbonUvMode.Tiled)
                {
                    Rect r = markerEvery != 0 && i % markerEvery == 0 ? markerRect : tileRect;
                    uvs[b] = new Vector2(r.x, r.y);
                    uvs[b + 1] = new Vector2(r.x + r.width, r.y);
                    uvs[b + 2] = new Vector2(r.x, r.y + r.height);
                    uvs[b + 3] = new Vector2(r.x + r.width, r.y + r.height);
                }
                int k = 6 * i;
                indices[k] = b;
                indices[k + 1] = b + 3;
                indices[k + 2] = b + 1;
                indices[k + 3] = b + 2;
                indices[k + 4] = b + 3;
                indices[k + 5] = b;
                prev = p;
                t += step;
            }
            Mesh mesh = new Mesh();
            mesh.Clear();
            mesh.vertices = vertices;
            mesh.uv = uvs;
            mesh.subMeshCount = 1;
            mesh.SetTriangles(indices, 0);
            mesh.Optimize();
            mesh.name = RibbonMeshName;
            return mesh;
        }

        public void BuildAndAssignMesh()
        {
            MeshFilter filter = (MeshFilter)GetComponent(typeof(MeshFilter));
            if (filter == null)
            {
                Debug.LogWarning(NoMeshFilterWarning);
                return;
            }
            filter.mesh = BuildMesh(RibbonWidth, SegmentLength, MarkerEvery, TileRect, MarkerRect);
        }

        void OnDrawGizmos()
        {
            Rebuild();
            Gizmos.color = GizmoColor;
            if (Nodes.Length < 2)
                return;
            if (DrawCurve)
            {
                Vector3 last = GetPoint(0f);
                for (float t = 0.0001f; t < 1f; t += 0.01f)
                {
                    Vector3 next = GetPoint(t);
                    Gizmos.DrawLine(last, next);
                    last = next;
                }
                Gizmos.DrawLine(last, GetPoint(1f));
            }
            if (DrawNodes)
            {
                for (int i = 0; i < transform.childCount; ++i)
                    Gizmos.DrawSphere(transform.GetChild(i).position, 0.25f);
            }
        }
    }

    public enum FollowState
    {
        Playing = 0,
        Paused = 1,
        Stopped = 2,
    }

    // Moves this object along a SplinePath by an animation curve over time. Play, Pause and Stop
    // come by message name.
    public class SplineFollower : MonoBehaviour
    {
        public SplinePath Path;
        public AnimationCurve Curve;
        public Transform CachedTransform;
        // Progress units per second.
        public float Speed = 1f;
        public bool PlayOnStart;
        public bool FaceMotion;
        public float Progress;
        public FollowState State = FollowState.Stopped;
        public Vector3 LastPosition;

        public const string NoPathError = "SplineFollower: no path to follow on ";

        void Start()
        {
            CachedTransform = transform;
            LastPosition = CachedTransform.position;
            if (PlayOnStart)
                State = FollowState.Playing;
            if (Path == null)
                Debug.LogError(NoPathError + gameObject.name);
        }

        void Update()
        {
            Transform own = CachedTransform != null ? CachedTransform : transform;
            if (State == FollowState.Playing)
            {
                Progress += Speed * Time.deltaTime;
                if (Progress > 2f || Progress < -2f)
                    Progress = Progress % 2f;
                if (Path != null && Curve != null)
                    own.position = Path.GetPoint(Curve.Evaluate(Progress));
            }
            if (FaceMotion)
            {
                own.LookAt(2f * own.position - LastPosition, Vector3.up);
                LastPosition = own.position;
            }
        }

        public void Play()
        {
            if (State == FollowState.Stopped)
                Progress = 0f;
            State = FollowState.Playing;
        }

        public void Pause()
        {
            State = FollowState.Paused;
        }

        public void Stop()
        {
            State = FollowState.Stopped;
            enabled = false;
        }
    }
}
