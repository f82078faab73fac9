using System;
using System.Collections.Generic;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class StaticBatchingTests
    {
        // A mesh of n vertices along x with one triangle.
        private static Mesh Big(int n)
        {
            Mesh mesh = new Mesh();
            Vector3[] vertices = new Vector3[n];
            for (int i = 0; i < n; ++i)
                vertices[i] = new Vector3(i * 0.001f, i % 2, 0);
            mesh.vertices = vertices;
            mesh.triangles = new int[] { 0, 1, 2 };
            return mesh;
        }

        private static void DestroyAll(List<Object> objects)
        {
            foreach (Object o in objects)
                if (o != null)
                    Object.DestroyImmediate(o is Component ? ((Component)o).gameObject : o);
        }

        public static void BatchesHoldAtMost64000Vertices()
        {
            Material material = Scene.Flat(Color.white);
            object[][] cases =
            {
                // vertices per mesh, objects, batched, batches
                new object[] { 33000, 2, false, 0 },
                new object[] { 32000, 2, true, 1 },
                new object[] { 32000, 4, true, 2 },
            };
            foreach (object[] row in cases)
            {
                int vertices = (int)row[0];
                int count = (int)row[1];
                Mesh mesh = Big(vertices);
                List<Object> made = new List<Object> { mesh };
                GameObject[] gos = new GameObject[count];
                for (int i = 0; i < count; ++i)
                {
                    MeshRenderer renderer = Scene.Show("big" + i, mesh, material);
                    made.Add(renderer);
                    gos[i] = renderer.gameObject;
                }
                StaticBatchingUtility.Combine(gos, null);
                HashSet<Mesh> batches = new HashSet<Mesh>();
                foreach (GameObject go in gos)
                {
                    Check.Equal((bool)row[2], go.renderer.isPartOfStaticBatch, vertices + " x " + count + ": batched");
                    Mesh shown = go.GetComponent<MeshFilter>().sharedMesh;
                    if (shown != mesh)
                        batches.Add(shown);
                }
                Check.Equal((int)row[3], batches.Count, vertices + " x " + count + ": batches");
                foreach (Mesh batch in batches)
                {
                    Check.Equal(64000, batch.vertexCount, "two meshes per batch");
                    Check.False(batch.isReadable, "a batch is not readable");
                    made.Add(batch);
                }
                if (batches.Count == 2)
                {
                    string first = gos[0].GetComponent<MeshFilter>().sharedMesh.name;
                    string second = gos[3].GetComponent<MeshFilter>().sharedMesh.name;
                    Check.True(first != second, "two names");
                    Check.True((first.EndsWith(" 2") ? first : second).EndsWith(" 2"), "the second batch's name ends with the separator and 2");
                    Check.False((first.EndsWith(" 2") ? second : first).EndsWith("2"), "the first batch's name has no number");
                    Check.True(first.Contains("scene"), "named for the scene without a root");
                }
                DestroyAll(made);
            }
            Object.DestroyImmediate(material);
            Log.Clear();
        }

        public static void ExtraMaterialsAreDroppedAndSecondRunsChangeNothing()
        {
            Mesh mesh = Scene.Quad("three");
            mesh.subMeshCount = 3;
            mesh.SetTriangles(new int[] { 0, 2, 1 }, 1);
            mesh.SetTriangles(new int[] { 0, 3, 2 }, 2);
            Material[] four = { Scene.Flat(Color.red), Scene.Flat(Color.green), Scene.Flat(Color.blue), Scene.Flat(Color.white) };
            MeshRenderer a = Scene.Show("a", mesh, four[0]);
            a.sharedMaterials = four;
            MeshRenderer b = Scene.Show("b", mesh, four[0]);
            b.sharedMaterials = new Material[] { four[0], four[1] };
            Log.Clear();
            StaticBatchingUtility.Combine(new GameObject[] { a.gameObject, b.gameObject }, null);
            string[] logged = TestHost.TakeLogMessages();
            Check.Equal(1, logged.Length, "one warning");
            Check.True(logged[0].StartsWith("[Warning]") && logged[0].Contains("4") && logged[0].Contains("3"), "with both counts: " + logged[0]);
            Check.Equal(3, a.sharedMaterials.Length, "three materials kept");
            Check.True(a.sharedMaterials[2] == four[2], "the first three");
            Check.Equal("0 1 2", string.Join(" ", Array.ConvertAll(Probe.SubsetIndices(a), i => i.ToString())), "submeshes 0-2 of the batch");
            Check.Equal("3 4", string.Join(" ", Array.ConvertAll(Probe.SubsetIndices(b), i => i.ToString())), "two submesh instances of b");

            Mesh batch = a.GetComponent<MeshFilter>().sharedMesh;
            Check.Equal(5, batch.subMeshCount, "one submesh per submesh instance");
            StaticBatchingUtility.Combine(new GameObject[] { a.gameObject, b.gameObject }, null);
            Check.True(a.GetComponent<MeshFilter>().sharedMesh == batch, "a second run leaves batched objects alone");
            Check.Equal("0 1 2", string.Join(" ", Array.ConvertAll(Probe.SubsetIndices(a), i => i.ToString())), "subsets unchanged");
            Log.Exactly("nothing logged the second time");

            Scene.Destroy(a);
            Scene.Destroy(b);
            Object.DestroyImmediate(batch);
            Object.DestroyImmediate(mesh);
            foreach (Material m in four)
                Object.DestroyImmediate(m);
        }

        public static void SkippedObjectsAndRoots()
        {
            Mesh mesh = Scene.Quad("skip");
            Material material = Scene.Flat(Color.white);
            GameObject root = new GameObject("Root");
            MeshRenderer[] inside = { Scene.Show("in0", mesh, material), Scene.Show("in1", mesh, material) };
            foreach (MeshRenderer r in inside)
                r.transform.parent = root.transform;
            MeshRenderer outside = Scene.Show("out", mesh, material);
            MeshRenderer disabled = Scene.Show("disabled", mesh, material);
            disabled.transform.parent = root.transform;
            disabled.enabled = false;
            Mesh locked = Scene.Quad("locked");
            Probe.SetReadable(locked, false);
            MeshRenderer unreadable = Scene.Show("unreadable", locked, material);
            unreadable.transform.parent = root.transform;

            StaticBatchingUtility.Combine(root);
            Check.True(inside[0].isPartOfStaticBatch && inside[1].isPartOfStaticBatch, "the root's descendants are batched");
            Check.False(outside.isPartOfStaticBatch, "an object outside the root is not");
            Check.False(disabled.isPartOfStaticBatch, "a disabled renderer is not");
            Check.False(unreadable.isPartOfStaticBatch, "an unreadable mesh is not");
            Mesh batch = inside[0].GetComponent<MeshFilter>().sharedMesh;
            Check.True(batch.name.Contains("Root"), "the batch is named for its root: " + batch.name);
            Check.True(inside[0].staticBatchRootTransform() == root.transform, "the root positions the batched renderers");

            Object.DestroyImmediate(root);
            Scene.Destroy(outside);
            Object.DestroyImmediate(batch);
            Object.DestroyImmediate(mesh);
            Object.DestroyImmediate(locked);
            Object.DestroyImmediate(material);
        }

        public static void WithoutARootEveryEligibleObjectOfTheSceneIsBatched()
        {
            Mesh mesh = Scene.Quad("scene");
            Material material = Scene.Flat(Color.white);
            MeshRenderer a = Scene.Show("a", mesh, material);
            MeshRenderer b = Scene.Show("b", mesh, material);
            b.transform.parent = new GameObject("parent").transform;
            StaticBatchingUtility.Combine(null);
            Check.True(a.isPartOfStaticBatch && b.isPartOfStaticBatch, "both batched, the child too");
            Mesh batch = a.GetComponent<MeshFilter>().sharedMesh;
            Check.True(b.GetComponent<MeshFilter>().sharedMesh == batch, "in one batch");
            Check.True(a.staticBatchRootTransform() == null, "no root: the vertices are in world space");
            Scene.Destroy(a);
            Object.DestroyImmediate(b.transform.parent.gameObject);
            Object.DestroyImmediate(batch);
            Object.DestroyImmediate(mesh);
            Object.DestroyImmediate(material);
        }

        public static void RenderersWithoutMaterialStopTheRunBeforeAnyChange()
        {
            Mesh mesh = Scene.Quad("nomaterial");
            Material material = Scene.Flat(Color.white);
            MeshRenderer a = Scene.Show("a", mesh, material);
            MeshRenderer b = Scene.Show("b", mesh, material);
            MeshRenderer bare = Scene.Show("bare", mesh, null);
            Check.Raises<NullReferenceException>(() => StaticBatchingUtility.Combine(new GameObject[] { a.gameObject, bare.gameObject, b.gameObject }, null),
                null, "the sort's exception unwrapped");
            Check.False(a.isPartOfStaticBatch || b.isPartOfStaticBatch, "nothing batched");
            Check.True(a.GetComponent<MeshFilter>().sharedMesh == mesh, "meshes unchanged");
            Scene.Destroy(a);
            Scene.Destroy(b);
            Scene.Destroy(bare);
            Object.DestroyImmediate(mesh);
            Object.DestroyImmediate(material);
        }

        // The triangles of a mirrored object are stored in reverse order, so they still face the
        // same way; the batched objects draw the pixels they drew before.
        public static void MirroredObjectsAndTheBatchedPicture()
        {
            Mesh mesh = Scene.Quad("picture");
            Material red = Scene.Flat(Color.red);
            Material blue = Scene.Flat(Color.blue);
            MeshRenderer left = Scene.Show("left", mesh, red);
            left.transform.position = new Vector3(-0.5f, 0.25f, 0);
            left.transform.localScale = new Vector3(-0.5f, 0.5f, 1f);
            MeshRenderer right = Scene.Show("right", mesh, blue);
            right.transform.position = new Vector3(0.5f, -0.25f, 0);
            right.transform.localScale = new Vector3(0.75f, 0.5f, 1f);

            Camera camera = OrthographicCamera();
            int[] before = Picture(new MeshRenderer[] { left, right }, new Material[] { red, blue });
            int[] beforeCamera = CameraPicture(camera);
            StaticBatchingUtility.Combine(new GameObject[] { left.gameObject, right.gameObject }, null);
            Check.True(left.isPartOfStaticBatch && right.isPartOfStaticBatch, "batched");
            int[] after = Picture(new MeshRenderer[] { left, right }, new Material[] { red, blue });
            int[] afterCamera = CameraPicture(camera);
            Check.Equal(Hex(before), Hex(after), "the same pixels drawn one by one");
            Check.True(Array.IndexOf(before, 0xFF0000) >= 0 && Array.IndexOf(before, 0x0000FF) >= 0, "both quads were drawn");
            Check.Equal(Hex(before), Hex(beforeCamera), "the camera draws the scene as the renderers drew themselves");
            Check.Equal(Hex(beforeCamera), Hex(afterCamera), "the camera draws the batched scene the same");
            Scene.Destroy(camera);

            Mesh batch = left.GetComponent<MeshFilter>().sharedMesh;
            Probe.SetReadable(batch, true);
            int leftSubset = Probe.SubsetIndices(left)[0];
            int rightSubset = Probe.SubsetIndices(right)[0];
            int[] mirrored = batch.GetTriangles(leftSubset);
            int[] plain = batch.GetTriangles(rightSubset);
            int offsetLeft = leftSubset < rightSubset ? 0 : 4;
            int offsetRight = 4 - offsetLeft;
            Check.Equal("2 3 0 1 2 0", string.Join(" ", Array.ConvertAll(mirrored, i => (i - offsetLeft).ToString())), "mirrored: reversed");
            Check.Equal("0 2 1 0 3 2", string.Join(" ", Array.ConvertAll(plain, i => (i - offsetRight).ToString())), "plain: as given");

            Scene.Destroy(left);
            Scene.Destroy(right);
            Object.DestroyImmediate(batch);
            Object.DestroyImmediate(mesh);
            Object.DestroyImmediate(red);
            Object.DestroyImmediate(blue);
        }

        private static string Hex(int[] pixels)
        {
            return string.Join(",", Array.ConvertAll(pixels, p => p.ToString("X6")));
        }

        // At (0, 0, -5) looking along +z, showing -1 ... 1 on both axes, drawing when asked.
        private static Camera OrthographicCamera()
        {
            Probe.SetWindowSize(64, 64);
            Camera camera = (Camera)new GameObject("camera").AddComponent(typeof(Camera));
            camera.transform.position = new Vector3(0, 0, -5);
            camera.orthographic = true;
            camera.orthographicSize = 1f;
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = Color.black;
            camera.enabled = false;
            return camera;
        }

        private static int[] CameraPicture(Camera camera)
        {
            Probe.BeginPlainFrame();
            camera.Render();
            return Row();
        }

        private static int[] Row()
        {
            List<int> pixels = new List<int>();
            foreach (int y in new int[] { 24, 40 })
                for (int x = 2; x < 64; x += 4)
                    pixels.Add(Probe.ReadPixel(x, y));
            Probe.EndFrame();
            return pixels.ToArray();
        }

        // Each renderer's first material drawn through Render, then a row of pixels every 4 across
        // two rows.
        private static int[] Picture(MeshRenderer[] renderers, Material[] materials)
        {
            Probe.BeginPlainFrame();
            for (int i = 0; i < renderers.Length; ++i)
            {
                materials[i].SetPass(0);
                renderers[i].Render(0);
            }
            return Row();
        }
    }

    internal static class BatchExtensions
    {
        public static Transform staticBatchRootTransform(this Renderer renderer)
        {
            return (Transform)typeof(Renderer).GetProperty("staticBatchRootTransform", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic)
                .GetValue(renderer, null);
        }
    }
}
