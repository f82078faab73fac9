using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class UtilityTests
    {
        // The camera's frustum planes keep boxes in front and drop boxes behind; no planes keep all.
        public static void FrustumPlanesTestBoxes()
        {
            Camera camera = Scene.MakeCamera("frustum");
            camera.nearClipPlane = 0.3f;
            camera.farClipPlane = 100f;
            Plane[] planes = GeometryUtility.ExtractPlanes(camera);
            Check.Equal(6, planes.Length, "six planes");
            Check.True(planes[4].normal.z > 0.99f, "the near plane faces into the frustum");
            Check.True(planes[5].normal.z < -0.99f, "the far plane faces back");
            var cases = new[]
            {
                new { what = "in front", center = new Vector3(0f, 0f, 5f), expected = true },
                new { what = "behind", center = new Vector3(0f, 0f, -5f), expected = false },
                new { what = "beyond the far plane", center = new Vector3(0f, 0f, 150f), expected = false },
                new { what = "off to the side", center = new Vector3(50f, 0f, 5f), expected = false },
                new { what = "across the left plane", center = new Vector3(-3f, 0f, 5f), expected = true },
            };
            foreach (var c in cases)
                Check.Equal(c.expected, GeometryUtility.TestPlanesAABB(planes, new Bounds(c.center, new Vector3(2f, 2f, 2f))), c.what);
            Check.True(GeometryUtility.TestPlanesAABB(new Plane[0], new Bounds(new Vector3(0f, 0f, -5f), Vector3.one)), "no planes");
            Check.False(GeometryUtility.TestPlanesAABB(new[] { planes[4] }, new Bounds(new Vector3(0f, 0f, -5f), Vector3.one)), "one plane: the near");
            Scene.Destroy(camera);

            // Forty planes: the thirty-sixth alone excludes the box, and it is tested.
            Plane[] many = new Plane[40];
            for (int i = 0; i < many.Length; ++i)
                many[i] = new Plane(Vector3.up, 100f);
            many[35] = new Plane(Vector3.up, -100f);
            Check.False(GeometryUtility.TestPlanesAABB(many, new Bounds(Vector3.zero, Vector3.one)), "plane 35 of 40");
            many[35] = new Plane(Vector3.up, 100f);
            Check.True(GeometryUtility.TestPlanesAABB(many, new Bounds(Vector3.zero, Vector3.one)), "forty keeping planes");
        }

        // Gizmos and light probe positions are inert in the player.
        public static void GizmosAndProbesAreInert()
        {
            Gizmos.color = Color.red;
            Check.Equal(Color.white, Gizmos.color, "gizmo colour");
            Gizmos.matrix = Matrix4x4.TRS(Vector3.one, Quaternion.identity, Vector3.one);
            Check.Equal(Matrix4x4.identity, Gizmos.matrix, "gizmo matrix");
            Gizmos.DrawLine(Vector3.zero, Vector3.one);
            Gizmos.DrawDirection(new Ray(Vector3.zero, Vector3.up));
            Gizmos.DrawWireCube(Vector3.zero, Vector3.one);
            Gizmos.DrawIcon(Vector3.zero, "icon");
            Gizmos.DrawGUITexture(new Rect(0f, 0f, 1f, 1f), null);
            Gizmos.DrawFrustum(Vector3.zero, 60f, 10f, 1f, 1f);
            Check.NothingLogged("gizmo drawing");

            GameObject holder = new GameObject("probes");
            LightProbeGroup group = (LightProbeGroup)holder.AddComponent(typeof(LightProbeGroup));
            group.probePositions = new[] { Vector3.one, Vector3.up };
            Check.Equal(0, group.probePositions.Length, "no probe positions");
            OcclusionArea area = (OcclusionArea)holder.AddComponent(typeof(OcclusionArea));
            area.center = new Vector3(1f, 2f, 3f);
            area.size = new Vector3(4f, 5f, 6f);
            Check.Equal(new Vector3(1f, 2f, 3f), area.center, "area centre");
            Check.Equal(new Vector3(4f, 5f, 6f), area.size, "area size");
            Object.DestroyImmediate(holder);
            Check.Throws<NullReferenceException>(() => { Vector3 unused = area.center; }, "a destroyed area");
        }

        // Closing the portal hides what lies behind it at the next cull; opening shows it again.
        public static void PortalsOpenAndCloseTheirGate()
        {
            Camera camera = Scene.MakeCamera("occlusion");
            camera.transform.position = new Vector3(0f, 0f, 1f);
            camera.farClipPlane = 100f;
            GameObject gate = new GameObject("gate");
            OcclusionPortal portal = (OcclusionPortal)gate.AddComponent(typeof(OcclusionPortal));
            portal.open = false;
            Check.False(portal.open, "stored closed");
            GameObject[] objects = Probe.LoadTwoRooms(portal);
            Check.True(Probe.Sees(camera, objects[0]), "the camera's room");
            Check.False(Probe.Sees(camera, objects[1]), "behind the closed portal");
            portal.open = true;
            Check.True(portal.open, "open");
            Check.True(Probe.Sees(camera, objects[1]), "through the open portal");
            portal.open = false;
            Check.False(Probe.Sees(camera, objects[1]), "closed again");
            Probe.UnloadTwoRooms();
            Object.DestroyImmediate(gate);
            Scene.Destroy(camera);
        }

        // Compute: buffers keep their sizes until released, upload at most their own bytes, and the
        // devices refuse dispatches.
        public static void ComputeBuffersAndShaders()
        {
            ComputeBuffer buffer = new ComputeBuffer(4, 8);
            Check.Equal(4, buffer.count, "count");
            Check.Equal(8, buffer.stride, "stride");
            Probe.TakeComputeBytesSent();
            buffer.SetData(new float[100]);
            buffer.SetData(new float[3]);
            buffer.SetData(new Vector3[0]);
            int[] sent = Probe.TakeComputeBytesSent();
            Check.Equal("32, 8", string.Join(", ", Array.ConvertAll(sent, x => x.ToString())), "count x stride, then whole elements");
            // A bool marshals as 4 bytes but is stored in one: only the array's own 16 bytes go.
            buffer.SetData(new bool[16]);
            Check.Equal("16", string.Join(", ", Array.ConvertAll(Probe.TakeComputeBytesSent(), x => x.ToString())), "never past the array");
            buffer.GetData(new int[8]);

            ComputeShader shader = Probe.MakeComputeShader();
            Check.Equal(-1, shader.FindKernel("CSMain"), "no kernel");
            shader.SetFloat("_Value", 1f);
            shader.SetInts("_Values", 1, 2, 3);
            shader.SetVector("_Vector", Vector4.one);
            shader.SetBuffer(0, "_Buffer", buffer);
            Log.Clear();
            shader.Dispatch(0, 1, 1, 1);
            Log.Exactly("dispatch", "[Error] Platform does not support compute shaders");

            buffer.Release();
            Check.Throws<NullReferenceException>(() => { int unused = buffer.count; }, "count after release");
            Check.Throws<NullReferenceException>(() => { int unused = buffer.stride; }, "stride after release");
            Check.Throws<NullReferenceException>(() => buffer.SetData(new float[1]), "SetData after release");
            Check.Throws<NullReferenceException>(() => shader.SetBuffer(0, "_Buffer", buffer), "a released buffer bound");
            Check.Throws<NullReferenceException>(() => Graphics.SetRandomWriteTarget(1, buffer), "a released random-write buffer");
            Check.Throws<NullReferenceException>(() => shader.SetBuffer(0, "_Buffer", null), "a null buffer bound");
            buffer.Dispose();
            Object.DestroyImmediate(shader);
            Check.Throws<NullReferenceException>(() => shader.FindKernel("CSMain"), "a destroyed shader");
            ComputeBuffer.CopyCount(null, null, 0);
        }
    }
}
