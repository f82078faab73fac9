using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using SplineNode = IlvarGame.Presentation.SplineNode;

namespace IlvarTests
{
    public static class RopeTests
    {
        // A rope object at `origin` with its spline and anchors at the given world positions,
        // awake but not started; radius 0.5 along its length.
        static RopeMesh Rope(Vector3 origin, params Vector3[] anchorPositions)
        {
            return Rope(origin, 10, anchorPositions);
        }

        static RopeMesh Rope(Vector3 origin, int rings, params Vector3[] anchorPositions)
        {
            GameObject holder = new GameObject("Rope");
            holder.SetActive(false);
            holder.transform.position = origin;
            holder.AddComponent<MeshFilter>();
            holder.AddComponent<MeshRenderer>();
            HermiteSpline spline = Stage.Add<HermiteSpline>(holder);
            RopeMesh rope = Stage.Add<RopeMesh>(holder);
            rope.spline = spline;
            rope.rings = rings;
            rope.radiusCurve = AnimationCurve.CreateLinear(0f, 0.5f, 1f, 0.5f);
            rope.anchors = new Transform[anchorPositions.Length];
            for (int i = 0; i < anchorPositions.Length; ++i)
            {
                GameObject anchor = new GameObject("Anchor" + i);
                anchor.transform.position = anchorPositions[i];
                rope.anchors[i] = anchor.transform;
            }
            holder.SetActive(true);
            return rope;
        }

        static readonly Vector3[] s_Bent = {
            new Vector3(0f, 0f, 0f), new Vector3(2f, 1f, 0f), new Vector3(3f, 4f, 1f), new Vector3(5f, 4f, 0f) };

        public static void DefaultsAllocateFiftyFiveSlotsWriteFiftyAndIndexTwoHundredSixteen()
        {
            Stage.NewCase();
            RopeMesh rope = Rope(new Vector3(1f, 2f, 3f), s_Bent);
            Stage.Frame();
            Check.Equal(55, rope.vertices.Length, "vertex slots");
            Check.Equal(55, rope.uvs.Length, "uv slots");
            Check.Equal(50, rope.vertexCursor, "written");
            Check.Equal(216, rope.triangles.Length, "indices");
            Check.Equal("0 1 5 6 5 1", Stage.Join(new[] {
                rope.triangles[0], rope.triangles[1], rope.triangles[2],
                rope.triangles[3], rope.triangles[4], rope.triangles[5] }), "first two triangles");
            for (int k = 50; k < 55; ++k)
                Stage.Near(Vector3.zero, rope.vertices[k], "spare slot " + k);
            Mesh mesh = rope.GetComponent<MeshFilter>().sharedMesh;
            Check.True(mesh == rope.mesh, "the filter shows the rope");
            Check.Equal(216, mesh.triangles.Length, "uploaded indices");
            // The first ring surrounds the first anchor's offset in the x-z plane, radius 0.5.
            Vector3 first = s_Bent[0] - new Vector3(1f, 2f, 3f);
            Stage.Near(first + new Vector3(0.5f, 0f, 0f), rope.vertices[0], "ring start");
            Stage.Near(first + new Vector3(0f, 0f, 0.5f), rope.vertices[1], "quarter turn");
            Stage.Near(rope.vertices[0], rope.vertices[4], "the ring closes");
            Stage.Near(new Vector2(1f, 0f), rope.uvs[4], "closing u");
            Stage.Near(new Vector2(0f, 1f), rope.uvs[45], "last ring's v");
        }

        public static void EndsAreExactlyTheEndNodesAndTheFirstSegmentIsItsCubic()
        {
            Stage.NewCase();
            RopeMesh rope = Rope(Vector3.zero, s_Bent);
            Stage.Frame();
            HermiteSpline spline = rope.spline;
            Check.True(spline.GetPoint(0f) == s_Bent[0], "t 0");
            Check.True(spline.GetPoint(1f) == s_Bent[3], "t 1");
            Check.True(spline.GetPoint(-0.5f) == s_Bent[0] && spline.GetPoint(1.5f) == s_Bent[3], "clamped");
            float l0 = (s_Bent[1] - s_Bent[0]).magnitude;
            float total = l0 + (s_Bent[2] - s_Bent[1]).magnitude + (s_Bent[3] - s_Bent[2]).magnitude;
            Check.Near(total, spline.GetTotalLength(), 1e-4, "total length");
            // Half way along the first chord: the Hermite cubic at s = 0.5 from the end tangents.
            float t = 0.5f * l0 / total;
            Vector3 p0 = s_Bent[0];
            Vector3 p1 = s_Bent[1];
            Vector3 m0 = l0 * spline.nodes[0].tangent;
            Vector3 m1 = l0 * spline.nodes[1].tangent;
            Vector3 expected = 0.5f * p0 + 0.5f * p1 + 0.125f * m0 - 0.125f * m1;
            Stage.Near(expected, spline.GetPoint(t), "first segment at s 0.5");
            // The inner tangent bisects the neighbours' directions; the start tangent follows it.
            Vector3 inner = Vector3.Normalize((s_Bent[2] - s_Bent[1]).normalized - (s_Bent[0] - s_Bent[1]).normalized);
            Stage.Near(inner, spline.nodes[1].tangent, "inner tangent");
            Stage.Near(0.5f * (3f * (p1 - p0) / l0 - inner), spline.nodes[0].tangent, "start tangent");
        }

        public static void PausedRoundFreezesTheTubeAndFramesReuseTheArrays()
        {
            Stage.NewCase();
            RoundController round = Stage.IdleRound(0f);
            RopeMesh rope = Rope(Vector3.zero, s_Bent);
            Stage.Frame();
            Vector3[] vertices = rope.vertices;
            int[] triangles = rope.triangles;
            Vector2[] uvs = rope.uvs;
            SplineNode[] nodes = rope.spline.nodes;
            Vector3 before = rope.vertices[20];
            round.paused = true;
            rope.anchors[2].position += new Vector3(0f, 3f, 0f);
            Stage.Frames(2);
            Stage.Near(before, rope.vertices[20], "frozen while paused");
            round.paused = false;
            Stage.Frame();
            Check.True((rope.vertices[20] - before).magnitude > 0.01f, "follows the anchor when resumed");
            Check.True(vertices == rope.vertices && triangles == rope.triangles && uvs == rope.uvs
                && nodes == rope.spline.nodes, "the same arrays every frame");
            Check.False(rope.uvDirty || rope.trianglesDirty, "uvs and triangles uploaded once");
        }

        public static void CoincidentAnchorsKeepTheRopeFinite()
        {
            Stage.NewCase();
            RopeMesh rope = Rope(Vector3.zero, new Vector3(0f, 0f, 0f), new Vector3(0f, 0f, 0f),
                new Vector3(0f, 3f, 0f));
            Stage.Frame();
            foreach (Vector3 v in rope.vertices)
                Check.False(float.IsNaN(v.x) || float.IsNaN(v.y) || float.IsNaN(v.z), "finite vertex " + v);
            Stage.Near(new Vector3(0f, 1.5f, 0f), rope.spline.GetPoint(0.5f), "half way on the only real segment");
        }

        public static void UnderTwoAnchorsOrRingsLogsAndTurnsOff()
        {
            int[][] cases = { new[] { 1, 10 }, new[] { 0, 10 }, new[] { 3, 1 } };
            foreach (int[] c in cases)
            {
                Stage.NewCase();
                Vector3[] positions = new Vector3[c[0]];
                for (int i = 0; i < positions.Length; ++i)
                    positions[i] = new Vector3(i, 0f, 0f);
                RopeMesh rope = Rope(Vector3.zero, c[1], positions);
                Stage.Frame();
                string what = c[0] + " anchors, " + c[1] + " rings";
                string[] logged = TestHost.TakeLogMessages();
                Check.True(logged.Length == 1 && logged[0].Contains("turned off"), "one error for " + what);
                Check.False(rope.enabled, "turned off with " + what);
            }
        }
    }
}
