using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class EdgeAnchorTests
    {
        // A perspective camera at the origin looking along +z over the 320 × 480 window.
        static Camera View()
        {
            GameObject holder = new GameObject("View");
            Camera camera = holder.AddComponent<Camera>();
            camera.fieldOfView = 60f;
            camera.nearClipPlane = 0.3f;
            camera.farClipPlane = 100f;
            return camera;
        }

        // A flat unit square facing the camera at the given position, with a renderer and a
        // collider (so the bounds' corners lie at the object's depth).
        static GameObject Box(string name, Vector3 position)
        {
            GameObject holder = new GameObject(name);
            holder.transform.position = position;
            holder.AddComponent<MeshFilter>().sharedMesh = UnitCube();
            holder.AddComponent<MeshRenderer>();
            holder.AddComponent<BoxCollider>();
            return holder;
        }

        static Mesh UnitCube()
        {
            Mesh mesh = new Mesh();
            Vector3[] corners = new Vector3[8];
            for (int i = 0; i < 8; ++i)
                corners[i] = new Vector3((i & 1) - 0.5f, ((i >> 1) & 1) - 0.5f, 0f);
            mesh.vertices = corners;
            mesh.triangles = new[] { 0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7 };
            mesh.RecalculateBounds();
            return mesh;
        }

        public static void TopEdgeMovesTheBoundsTopOntoTheLastRow()
        {
            Stage.NewCase();
            Camera camera = View();
            // Place the box so its top projects 100 pixels below the screen top.
            float depth = 10f;
            Vector3 top = camera.ScreenToWorldPoint(new Vector3(160f, 480f - 100f, depth));
            GameObject box = Box("Button", new Vector3(0f, top.y - 0.5f, depth));
            ScreenEdgeAnchor anchor = Stage.Add<ScreenEdgeAnchor>(box);
            anchor.viewCamera = camera;
            anchor.verticalEdge = VerticalEdge.Top;
            Vector3 before = box.transform.position;
            Stage.Frame();
            Check.True(anchor.anchored, "fitted");
            Vector3 s = camera.WorldToScreenPoint(box.renderer.bounds.max);
            Check.Near(480.0, s.y, 0.05, "the top on row H");
            Vector3 hundred = camera.ScreenToWorldPoint(new Vector3(160f, 480f, depth)) - top;
            Check.Near(hundred.y, box.transform.position.y - before.y, 1e-3, "moved up by 100 pixels at its depth");
            Check.Equal(before.x, box.transform.position.x, "x kept");
            Vector3 fitted = box.transform.position;
            Stage.Frame();
            Stage.Near(fitted, box.transform.position, "fits once");
        }

        public static void EdgesOffsetsAndAnotherObjectsBounds()
        {
            // vertical, horizontal, the edge checked in screen pixels (x or y), offset.
            Stage.NewCase();
            Camera camera = View();
            GameObject source = Box("Sign", new Vector3(1f, 1f, 8f));
            GameObject moved = new GameObject("Panel");
            source.transform.parent = moved.transform;
            // The source and target are scene fields, there before the anchor wakes.
            GameObject holder = new GameObject("Anchor");
            holder.SetActive(false);
            ScreenEdgeAnchor anchor = Stage.Add<ScreenEdgeAnchor>(holder);
            anchor.viewCamera = camera;
            anchor.boundsSource = source;
            anchor.target = moved.transform;
            anchor.verticalEdge = VerticalEdge.Bottom;
            anchor.horizontalEdge = HorizontalEdge.Right;
            holder.SetActive(true);
            Stage.Frame();
            Check.True(anchor.anchored, "fitted by the other object's renderer");
            Check.True(holder.transform.position == Vector3.zero, "its own object stays");
            Vector3 min = camera.WorldToScreenPoint(source.renderer.bounds.min);
            Vector3 max = camera.WorldToScreenPoint(source.renderer.bounds.max);
            Check.Near(0.0, min.y, 0.05, "bottom on row 0");
            Check.Near(320.0, max.x, 0.05, "right on the last column");

            Stage.NewCase();
            camera = View();
            GameObject left = Box("Left", new Vector3(0f, 0f, 6f));
            ColliderEdgeAnchor fit = Stage.Add<ColliderEdgeAnchor>(left);
            fit.viewCamera = camera;
            fit.horizontalEdge = HorizontalEdge.Left;
            fit.offset = new Vector3(0.25f, 0f, 0f);
            Stage.Frame();
            Vector3 world = camera.ScreenToWorldPoint(new Vector3(0f, 240f, camera.WorldToScreenPoint(left.collider.bounds.min).z));
            Check.Near(world.x + 0.25f, left.collider.bounds.min.x, 2e-3, "left edge plus the offset");
        }

        public static void WithoutARendererItRetriesAndWithoutEdgesItIsDoneUnmoved()
        {
            Stage.NewCase();
            Camera camera = View();
            GameObject bare = new GameObject("Bare");
            bare.transform.position = new Vector3(0f, 0f, 5f);
            ScreenEdgeAnchor waiting = Stage.Add<ScreenEdgeAnchor>(bare);
            waiting.viewCamera = camera;
            waiting.verticalEdge = VerticalEdge.Top;
            Stage.Frames(3);
            Check.False(waiting.anchored, "keeps retrying");
            Stage.Near(new Vector3(0f, 0f, 5f), bare.transform.position, "nothing moved");

            GameObject box = Box("Idle", new Vector3(0f, 0f, 5f));
            ScreenEdgeAnchor idle = Stage.Add<ScreenEdgeAnchor>(box);
            idle.viewCamera = camera;
            idle.offset = new Vector3(1f, 1f, 0f);
            Stage.Frame();
            Check.True(idle.anchored, "done");
            Stage.Near(new Vector3(0f, 0f, 5f), box.transform.position, "both codes 0: not moved");
        }

        public static void CounterLabelShowsOne()
        {
            Stage.NewCase();
            GameObject holder = new GameObject("Counter");
            TextMesh text = holder.AddComponent<TextMesh>();
            TextLabel label = Stage.Add<TextLabel>(holder);
            CounterLabel counter = Stage.Add<CounterLabel>(holder);
            counter.label = label;
            counter.count = 7;
            Stage.Frame();
            Check.Equal("1", text.text, "the digit 1 after start-up");
            counter.count = 12;
            Stage.Frame();
            Check.Equal("12", text.text, "every frame");
        }
    }
}
