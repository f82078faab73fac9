using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class GLTests
    {
        private static Matrix4x4 Translation(float x, float y, float z)
        {
            return Matrix4x4.TRS(new Vector3(x, y, z), Quaternion.identity, new Vector3(1f, 1f, 1f));
        }

        private static void Same(Matrix4x4 expected, Matrix4x4 actual, string what)
        {
            for (int i = 0; i < 16; ++i)
                Check.Near(expected[i], actual[i], 1e-5, what + " [" + i + "]");
        }

        // Modes other than lines, triangles, strips and quads are refused with an exception; texture
        // units outside 0..7 are logged and ignored.
        public static void ModesAndUnitsAreChecked()
        {
            foreach (int mode in new[] { 0, 2, 3, 6, 8, -1 })
                Check.Raises<IlvarException>(() => GL.Begin(mode), "Invalid mode for GL.Begin", "mode " + mode);
            Log.Clear();
            GL.MultiTexCoord2(8, 0f, 0f);
            GL.MultiTexCoord3(-1, 0f, 0f, 0f);
            GL.MultiTexCoord(100, Vector3.zero);
            Log.Exactly("units 8, -1 and 100", "[Error] Invalid unit for texcoord", "[Error] Invalid unit for texcoord", "[Error] Invalid unit for texcoord");
            GL.MultiTexCoord2(7, 0f, 0f);
            Check.NothingLogged("unit 7");
            Check.False(GL.wireframe, "no wireframe before");
            GL.wireframe = true;
            Check.False(GL.wireframe, "no wireframe on these devices");
        }

        // The model-view is the view times the world matrix; MultMatrix replaces the world matrix.
        public static void MultMatrixReplacesTheWorldMatrix()
        {
            Matrix4x4 view = Translation(0f, 0f, -10f);
            Matrix4x4 a = Translation(1f, 0f, 0f);
            Matrix4x4 b = Matrix4x4.TRS(new Vector3(0f, 2f, 0f), Quaternion.Euler(0f, 30f, 0f), new Vector3(2f, 2f, 2f));
            GL.modelview = view;
            Same(view, GL.modelview, "modelview set");
            GL.MultMatrix(a);
            GL.MultMatrix(b);
            Same(view * b, GL.modelview, "view x B, not view x A x B");
            GL.LoadIdentity();
            Same(Matrix4x4.identity, GL.modelview, "identity");
            Matrix4x4 projection = Matrix4x4.TRS(new Vector3(0.1f, 0.2f, -0.3f), Quaternion.Euler(10f, 0f, 5f), new Vector3(1.5f, 2f, -1f));
            Same(projection, GL.GetGPUProjectionMatrix(projection, true), "GPU projection unchanged into a texture");
            Same(projection, GL.GetGPUProjectionMatrix(projection, false), "GPU projection unchanged");
        }

        // Pops without a push report each stack and keep the matrices; the sixteenth nested push
        // reports each stack and saves nothing.
        public static void MatrixStacksReportEmptyAndFull()
        {
            Matrix4x4 view = Translation(0f, 0f, -3f);
            Matrix4x4 world = Translation(4f, 0f, 0f);
            Matrix4x4 projection = Matrix4x4.TRS(new Vector3(-1f, -1f, 0f), Quaternion.identity, new Vector3(1f, 1f, -1f));
            GL.LoadProjectionMatrix(projection);
            GL.modelview = view;
            GL.MultMatrix(world);
            Log.Clear();
            GL.PopMatrix();
            Log.Exactly("pop without push", "[Error] Matrix stack empty", "[Error] Matrix stack empty", "[Error] Matrix stack empty");
            Same(view * world, GL.modelview, "model-view as it was");
            Same(projection, Probe.DeviceProjection(), "projection as it was");

            GL.PushMatrix();
            GL.LoadIdentity();
            GL.LoadOrtho();
            GL.PopMatrix();
            Check.NothingLogged("a push and its pop");
            Same(view * world, GL.modelview, "restored model-view");
            Same(projection, Probe.DeviceProjection(), "restored projection");

            for (int i = 0; i < 15; ++i)
                GL.PushMatrix();
            Check.NothingLogged("fifteen pushes");
            GL.PushMatrix();
            Log.Exactly("the sixteenth push", "[Error] Matrix stack full depth reached", "[Error] Matrix stack full depth reached",
                        "[Error] Matrix stack full depth reached");
            for (int i = 0; i < 15; ++i)
                GL.PopMatrix();
            Check.NothingLogged("fifteen pops");
            Same(view * world, GL.modelview, "the outermost push's model-view");
        }

        // Without a current camera the pixel matrix is left alone; the argument form always loads.
        public static void PixelMatrices()
        {
            Matrix4x4 projection = Matrix4x4.TRS(Vector3.zero, Quaternion.Euler(0f, 0f, 15f), new Vector3(0.5f, 0.5f, -0.2f));
            GL.LoadProjectionMatrix(projection);
            GL.modelview = Translation(1f, 2f, 3f);
            Check.True(Camera.current == null, "no current camera");
            GL.LoadPixelMatrix();
            Same(projection, Probe.DeviceProjection(), "projection unchanged");
            Same(Translation(1f, 2f, 3f), GL.modelview, "model-view unchanged");
            GL.LoadPixelMatrix(0f, 64f, 0f, 32f);
            Same(Matrix4x4.identity, GL.modelview, "identity view");
            Matrix4x4 pixels = Probe.DeviceProjection();
            Vector4 corner = pixels * new Vector4(64f, 32f, 0f, 1f);
            Check.Near(1.0, corner.x / corner.w, 1e-5, "right edge");
            Check.Near(1.0, corner.y / corner.w, 1e-5, "top edge");
            GL.LoadOrtho();
            Vector4 unit = Probe.DeviceProjection() * new Vector4(1f, 1f, 0f, 1f);
            Check.Near(1.0, unit.x, 1e-5, "ortho over 0..1");
        }

        // A viewport that is not finite is refused with one warning; one far outside any screen is
        // held to 2^28 pixels either way (its conversions to int were undefined), and one on the
        // screen is taken as given.
        public static void ViewportsAtTheirExtremes()
        {
            GL.Viewport(new Rect(1f, 2f, 30f, 20f));
            int[] kept = Probe.DeviceViewport();
            TestHost.TakeLogMessages();
            GL.Viewport(new Rect(float.NaN, 0f, 10f, 10f));
            GL.Viewport(new Rect(0f, 0f, float.PositiveInfinity, 10f));
            string[] entries = TestHost.TakeLogMessages();
            Check.Equal(2, entries.Length, "one warning each");
            Check.Equal("[Warning] GL.Viewport: NaN is not a finite value and is ignored.", entries[0], "its text");
            Check.Equal(string.Join(" ", kept), string.Join(" ", Probe.DeviceViewport()), "the viewport is kept");
            foreach (Rect far in new Rect[] { new Rect(1e38f, -1e38f, 3e38f, 3e38f), new Rect(-3e38f, 3e38f, -1e38f, 1e20f) })
            {
                GL.Viewport(far);
                foreach (int v in Probe.DeviceViewport())
                    Check.True(v >= -268435456 && v <= 268435456, "within 2^28: " + string.Join(" ", Probe.DeviceViewport()));
            }
            GL.Viewport(new Rect(1f, 2f, 30f, 20f));
            Check.Equal(string.Join(" ", kept), string.Join(" ", Probe.DeviceViewport()), "taken as given");
            Check.NothingLogged("nothing more");
        }

        // A line batch longer than the device's batch is split at a segment boundary: every
        // segment is drawn, the ones on both sides of the split included.
        public static void LongLineBatchesDrawEverySegment()
        {
            RenderTexture target = Scene.MakeTarget();
            Material vertexColor = Scene.VertexColor();
            Pixels.Clear(target);
            RenderTexture.active = target;
            GL.LoadPixelMatrix(0f, 64f, 0f, 64f);
            vertexColor.SetPass(0);
            // Segment k (vertices 2k, 2k + 1): a few visible rows, the others off to the left.
            int[] visible = { 0, 1021, 1022, 1099 };
            int[] rows = { 5, 20, 35, 55 };
            GL.Begin(GL.LINES);
            GL.Color(Color.white);
            for (int k = 0; k < 1100; ++k)
            {
                int index = Array.IndexOf(visible, k);
                float y = index >= 0 ? rows[index] + 0.5f : 10.5f;
                float x0 = index >= 0 ? 0f : -50f, x1 = index >= 0 ? 64f : -40f;
                GL.Vertex3(x0, y, 0f);
                GL.Vertex(new Vector3(x1, y, 0f));
            }
            GL.End();
            Pixels.Save(target, "long-line-batch");
            for (int i = 0; i < rows.Length; ++i)
                Check.Equal(255, (int)Pixels.At(target, 32, rows[i]).r, "segment " + visible[i] + " at row " + rows[i]);
            Check.Equal(0, (int)Pixels.At(target, 32, 10).r, "the off-screen segments");
            Check.Equal(0, (int)Pixels.At(target, 32, 45).r, "an empty row");

            // Quads and triangles through the same path.
            Pixels.Clear(target);
            RenderTexture.active = target;
            GL.LoadOrtho();
            vertexColor.SetPass(0);
            GL.Begin(GL.QUADS);
            GL.Color(new Color(0f, 1f, 0f, 1f));
            GL.Vertex3(0f, 0f, 0f);
            GL.Vertex3(0f, 0.5f, 0f);
            GL.Vertex3(1f, 0.5f, 0f);
            GL.Vertex3(1f, 0f, 0f);
            GL.End();
            GL.Begin(GL.TRIANGLES);
            GL.Color(new Color(0f, 0f, 1f, 1f));
            GL.Vertex3(0f, 0.5f, 0f);
            GL.Vertex3(0f, 2f, 0f);
            GL.Vertex3(2f, 0.5f, 0f);
            GL.End();
            Pixels.Save(target, "quad-and-triangle");
            Check.Equal(255, (int)Pixels.At(target, 40, 10).g, "the quad");
            Check.Equal(255, (int)Pixels.At(target, 10, 50).b, "the triangle");

            // A strip of six vertices is four triangles sharing edges, each vertex after the second
            // closing one: the whole target, where separate triangles of three would leave two.
            Pixels.Clear(target);
            RenderTexture.active = target;
            GL.LoadOrtho();
            vertexColor.SetPass(0);
            GL.Begin(GL.TRIANGLE_STRIP);
            GL.Color(new Color(1f, 0f, 1f, 1f));
            for (int k = 0; k < 6; ++k)
                GL.Vertex3(0.5f * (k / 2), k % 2, 0f);
            GL.End();
            Pixels.Save(target, "triangle-strip");
            int[,] inside = { { 6, 19 }, { 26, 45 }, { 38, 19 }, { 58, 45 } };
            for (int t = 0; t < 4; ++t)
                Check.Equal(255, (int)Pixels.At(target, inside[t, 0], inside[t, 1]).r, "strip triangle " + t);

            // Clear: colour only leaves the drawing's depth; both clear to the colour.
            GL.Clear(false, true, new Color(0f, 0f, 0f, 1f));
            Check.Equal(0, (int)Pixels.At(target, 10, 50).b, "cleared");
            RenderTexture.active = null;
            Object.DestroyImmediate(vertexColor);
            Object.DestroyImmediate(target);
        }
    }
}
