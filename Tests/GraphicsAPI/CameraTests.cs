using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class CameraTests
    {
        public static void NullAndDestroyedCamerasRaiseBeforeTheBindingRuns()
        {
            Camera none = null;
            Check.Raises<NullReferenceException>(() => { float f = none.fieldOfView; }, null, "float getter on null");
            Camera camera = Scene.MakeCamera("gone");
            GameObject owner = camera.gameObject;
            Object.DestroyImmediate(camera);
            Check.Raises<NullReferenceException>(() => { float f = camera.fieldOfView; }, "", "float getter on a destroyed camera");
            Check.Raises<NullReferenceException>(() => camera.depth = 3f, "", "setter on a destroyed camera");
            Check.Raises<NullReferenceException>(() => camera.ScreenPointToRay(Vector3.zero), "", "conversion on a destroyed camera");
            Object.DestroyImmediate(owner);
        }

        public static void PixelRectanglesOfTheWindowAreClampedIntoIt()
        {
            Camera camera = Scene.MakeCamera("rects");
            Probe.SetScreenSize(200, 100);
            object[][] cases =
            {
                // normalised rectangle, pixel rectangle
                new object[] { new Rect(0f, 0f, 1f, 1f), new Rect(0f, 0f, 200f, 100f) },
                new object[] { new Rect(0.25f, 0.5f, 0.5f, 0.25f), new Rect(50f, 50f, 100f, 25f) },
                new object[] { new Rect(-0.5f, 0f, 1f, 1f), new Rect(0f, 0f, 100f, 100f) },
                new object[] { new Rect(0.75f, 0.75f, 1f, 1f), new Rect(150f, 75f, 50f, 25f) },
                new object[] { new Rect(1.5f, 0f, 1f, 1f), new Rect(300f, 0f, 0f, 100f) },
            };
            foreach (object[] row in cases)
            {
                camera.rect = (Rect)row[0];
                Near.Rectangle((Rect)row[1], camera.pixelRect, "pixelRect of " + row[0]);
                Check.Equal(((Rect)row[1]).width, camera.pixelWidth, "pixelWidth of " + row[0]);
                Check.Equal(((Rect)row[1]).height, camera.pixelHeight, "pixelHeight of " + row[0]);
            }

            // Setting pixels: fractions of the window, and the automatic aspect follows.
            camera.pixelRect = new Rect(20f, 10f, 100f, 50f);
            Near.Rectangle(new Rect(0.1f, 0.1f, 0.5f, 0.5f), camera.rect, "rect after pixelRect");
            Check.Near(2.0, camera.aspect, 1e-5, "automatic aspect");
            camera.aspect = 1f;
            camera.rect = new Rect(0f, 0f, 1f, 1f);
            Check.Equal(1f, camera.aspect, "a fixed aspect stays");
            camera.ResetAspect();
            Check.Near(2.0, camera.aspect, 1e-5, "aspect after ResetAspect");

            Probe.SetScreenSize(0, 0);
            camera.pixelRect = new Rect(1f, 1f, 10f, 10f);
            Near.Rectangle(new Rect(0f, 0f, 0f, 0f), camera.rect, "pixelRect on an empty window");
            Probe.SetScreenSize(64, 64);
            Scene.Destroy(camera);
        }

        public static void PointsAndRaysThroughTheProjection()
        {
            Probe.SetScreenSize(64, 64);
            Camera camera = Scene.MakeCamera("points");
            camera.transform.position = new Vector3(1f, 2f, 3f);
            Near.Vector(new Vector3(32f, 32f, 10f), camera.WorldToScreenPoint(new Vector3(1f, 2f, 13f)), 1e-3f, "centre ahead");
            Near.Vector(Vector3.zero, camera.WorldToScreenPoint(new Vector3(5f, 2f, 3f)), 0f, "w near 0 gives (0, 0, 0)");
            Check.True(camera.WorldToScreenPoint(new Vector3(1f, 2f, -7f)).z < 0f, "a point behind has a negative z");
            Near.Vector(camera.transform.position, camera.ScreenToWorldPoint(new Vector3(10f, 20f, 0f)), 1e-4f, "z = 0 is the camera's position");
            Vector3 back = camera.ScreenToWorldPoint(new Vector3(10f, 20f, 5f));
            Near.Vector(new Vector3(10f, 20f, 5f), camera.WorldToScreenPoint(back), 1e-2f, "screen to world and back");
            Near.Vector(new Vector3(0.5f, 0.25f, 7f), camera.ScreenToViewportPoint(new Vector3(32f, 16f, 7f)), 1e-6f, "screen to viewport");
            Near.Vector(new Vector3(16f, 48f, 7f), camera.ViewportToScreenPoint(new Vector3(0.25f, 0.75f, 7f)), 1e-5f, "viewport to screen");

            Ray ray = camera.ScreenPointToRay(new Vector3(32f, 32f, 500f));
            Near.Vector(new Vector3(1f, 2f, 3f + camera.nearClipPlane), ray.origin, 1e-4f, "the ray starts on the near plane");
            Near.Vector(new Vector3(0f, 0f, 1f), ray.direction, 1e-4f, "the ray looks ahead");
            Ray viewport = camera.ViewportPointToRay(new Vector3(0.5f, 0.5f, 0f));
            Near.Vector(ray.origin, viewport.origin, 1e-4f, "viewport ray");

            // A degenerate projection: the camera's position and +z.
            camera.projectionMatrix = new Matrix4x4();
            ray = camera.ScreenPointToRay(new Vector3(3f, 4f, 0f));
            Near.Vector(new Vector3(1f, 2f, 3f), ray.origin, 0f, "fallback origin");
            Near.Vector(new Vector3(0f, 0f, 1f), ray.direction, 0f, "fallback direction");
            camera.ResetProjectionMatrix();
            Near.Vector(new Vector3(0f, 0f, 1f), camera.ScreenPointToRay(new Vector3(32f, 32f, 0f)).direction, 1e-4f, "projection reset");
            Scene.Destroy(camera);
        }

        public static void MainIsTheFirstActivatedEnabledTaggedCamera()
        {
            Check.True(Camera.main == null, "no tagged camera");
            Camera untagged = Scene.MakeCamera("untagged");
            Camera first = Scene.MakeCamera("first");
            Camera second = Scene.MakeCamera("second");
            second.tag = "MainCamera";
            first.tag = "MainCamera";
            Check.True(Camera.main == null || Camera.main == second || Camera.main == first, "tagged cameras only");
            // Activation order decides: reactivate so that first is earliest.
            first.gameObject.SetActive(false);
            second.gameObject.SetActive(false);
            first.gameObject.SetActive(true);
            second.gameObject.SetActive(true);
            Check.True(Camera.main == first, "the one activated first");
            Check.True(Camera.mainAlias == first, "mainAlias");
            first.enabled = false;
            Check.True(Camera.main == second, "a disabled camera is skipped");
            second.enabled = false;
            Check.True(Camera.main == null, "only disabled ones: null");
            Scene.Destroy(untagged);
            Scene.Destroy(first);
            Scene.Destroy(second);
        }

        public static void AllCamerasAreOrderedByDepthAndDepthResorts()
        {
            Camera a = Scene.MakeCamera("a");
            Camera b = Scene.MakeCamera("b");
            Camera c = Scene.MakeCamera("c");
            a.depth = 5f;
            b.depth = -1f;
            Camera[] all = Camera.allCameras;
            Check.Equal(3, all.Length, "listed cameras");
            Check.True(all[0] == b && all[1] == c && all[2] == a, "by increasing depth");
            c.enabled = false;
            c.depth = 10f;
            Check.Equal(2, Camera.allCameras.Length, "a disabled camera is not listed");
            c.enabled = true;
            Check.True(Camera.allCameras[2] == c, "enabled later, inserted by its depth");
            Scene.Destroy(a);
            Scene.Destroy(b);
            Scene.Destroy(c);
            Check.Equal(0, Camera.allCameras.Length, "none left");
        }

        public static void SettingsAreStoredAsGiven()
        {
            Camera camera = Scene.MakeCamera("settings");
            camera.fieldOfView = 200f;
            Check.Equal(200f, camera.fieldOfViewAlias, "no range check on the field of view");
            camera.nearClipPlaneAlias = 2f;
            camera.farClipPlaneAlias = 30f;
            Check.Equal(2f, camera.nearClipPlane, "near");
            Check.Equal(30f, camera.farClipPlane, "far");
            camera.orthographicAlias = true;
            camera.orthographicSize = 7f;
            Check.True(camera.orthographic, "orthographic");
            Check.Equal(7f, camera.orthographicSize, "orthographic size");
            camera.cullingMask = -5;
            camera.eventMask = 3;
            Check.Equal(-5, camera.cullingMask, "culling mask");
            Check.Equal(3, camera.eventMask, "event mask");
            camera.clearFlags = CameraClearFlags.Depth;
            Check.Equal((int)CameraClearFlags.Depth, (int)camera.clearFlags, "clear flags");
            camera.backgroundColor = new Color(0.1f, 0.2f, 0.3f, 0.4f);
            Check.Equal(new Color(0.1f, 0.2f, 0.3f, 0.4f), camera.backgroundColor, "background");
            camera.renderingPath = RenderingPath.DeferredLighting;
            Check.Equal((int)RenderingPath.DeferredLighting, (int)camera.renderingPath, "stored path");
            Check.Equal((int)RenderingPath.Forward, (int)camera.actualRenderingPath, "deferred runs forward on this device");
            camera.hdr = true;
            Check.True(camera.hdr == camera.hdr, "hdr readable");
            camera.depthTextureMode = DepthTextureMode.Depth;
            Check.Equal((int)DepthTextureMode.Depth, (int)camera.depthTextureMode, "depth texture mode");
            camera.transparencySortMode = TransparencySortMode.Orthographic;
            Check.Equal((int)TransparencySortMode.Orthographic, (int)camera.transparencySortMode, "sort mode");
            camera.useOcclusionCulling = false;
            camera.layerCullSpherical = true;
            Check.False(camera.useOcclusionCulling, "occlusion culling");
            Check.True(camera.layerCullSpherical, "spherical culling");
            Check.Equal(Vector3.zero, camera.velocity, "velocity of a still camera");

            Matrix4x4 view = Matrix4x4.TRS(new Vector3(0f, 0f, -4f), Quaternion.identity, Vector3.one);
            camera.worldToCameraMatrix = view;
            Check.Equal(view, camera.worldToCameraMatrix, "custom view");
            camera.ResetWorldToCameraMatrix();
            Check.True(camera.worldToCameraMatrix != view, "view from the Transform again");
            Check.Equal(camera.transform.localToWorldMatrix.GetColumn(3), camera.cameraToWorldMatrix.GetColumn(3), "camera to world");
            Scene.Destroy(camera);
        }

        public static void LayerCullDistancesTakeExactly32Floats()
        {
            Camera camera = Scene.MakeCamera("layers");
            float[] distances = new float[32];
            distances[4] = 12f;
            camera.layerCullDistances = distances;
            Check.Equal(12f, camera.layerCullDistances[4], "copied in");
            Check.Equal(32, camera.layerCullDistances.Length, "a new array of 32");
            Check.Raises<IlvarException>(() => camera.layerCullDistances = new float[31],
                " Array needs to contain exactly 32 floats for layerCullDistances.", "31 floats");
            Check.Raises<IlvarException>(() => camera.layerCullDistances = new float[33],
                " Array needs to contain exactly 32 floats for layerCullDistances.", "33 floats");
            Check.Raises<NullReferenceException>(() => camera.layerCullDistances = null, "(null)", "null");
            Check.Equal(12f, camera.layerCullDistances[4], "unchanged after the refusals");
            Scene.Destroy(camera);
        }

        // The records a script hands the camera are checked like its floats: one value that is not
        // finite refuses the record with one warning, and the old one stays. A layer's infinite cull
        // distance is kept (it never culls); a NaN one is refused.
        public static void RecordsWithValuesThatAreNotFiniteAreRefused()
        {
            Camera camera = Scene.MakeCamera("records");
            camera.rect = new Rect(0f, 0f, 0.5f, 1f);
            Color background = camera.backgroundColor;
            Matrix4x4 projection = camera.projectionMatrix;
            float[] distances = new float[32];
            distances[3] = float.PositiveInfinity;
            camera.layerCullDistances = distances;
            Log.Clear();
            Matrix4x4 broken = Matrix4x4.identity;
            broken.m23 = float.NaN;
            object[][] refused = {
                new object[] { "rect", (Action)(() => camera.rect = new Rect(0f, float.NaN, 1f, 1f)) },
                new object[] { "pixelRect", (Action)(() => camera.pixelRect = new Rect(0f, 0f, float.PositiveInfinity, 1f)) },
                new object[] { "backgroundColor", (Action)(() => camera.backgroundColor = new Color(float.NaN, 0f, 0f, 1f)) },
                new object[] { "projectionMatrix", (Action)(() => camera.projectionMatrix = broken) },
                new object[] { "worldToCameraMatrix", (Action)(() => camera.worldToCameraMatrix = broken) },
                new object[] { "layerCullDistances", (Action)(() => { float[] d = new float[32]; d[7] = float.NaN; camera.layerCullDistances = d; }) },
            };
            foreach (object[] row in refused)
            {
                ((Action)row[1])();
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for " + row[0]);
            }
            Check.Equal(new Rect(0f, 0f, 0.5f, 1f), camera.rect, "rect kept");
            Check.Equal(background, camera.backgroundColor, "background kept");
            Check.Equal(projection, camera.projectionMatrix, "projection kept");
            Check.True(float.IsPositiveInfinity(camera.layerCullDistances[3]), "an infinite cull distance stays");
            Check.Equal(0f, camera.layerCullDistances[7], "the NaN one is not stored");
            Scene.Destroy(camera);
        }

        public static void RefusalsAreLogged()
        {
            Camera camera = Scene.MakeCamera("refusals");
            Log.Clear();
            camera.CopyFrom(null);
            Log.Exactly("CopyFrom(null)", "[Error] Camera to copy from must not be null");
            Cubemap noCubemap = null;
            Check.False(camera.RenderToCubemap(noCubemap), "null cubemap");
            RenderTexture noTexture = null;
            Check.False(camera.RenderToCubemap(noTexture, 3), "null render texture");
            Log.Exactly("RenderToCubemap(null)", "[Error] Cubemap must not be null", "[Error] Cubemap must not be null");
            // A cube render texture that cannot be made renders nothing (its faces went to the
            // screen) and answers false.
            RenderTexture flatCube = new RenderTexture(32, 16, 16);
            flatCube.isCubemap = true;
            Check.False(camera.RenderToCubemap(flatCube), "a cube of 32 x 16");
            Log.Exactly("RenderToCubemap(32 x 16 cube)", "[Error] RenderTexture.Create failed: cube maps must be power of two and width must match height");
            Object.DestroyImmediate(flatCube);

            Camera other = Scene.MakeCamera("source");
            other.fieldOfView = 33f;
            other.transform.position = new Vector3(0f, 5f, 0f);
            camera.CopyFrom(other);
            Check.Equal(33f, camera.fieldOfView, "copied settings");
            Check.Equal(new Vector3(0f, 5f, 0f), camera.transform.position, "copied pose");
            Scene.Destroy(other);
            Scene.Destroy(camera);
        }

        public static void RenderToCubemapDrawsEachFaceAlongItsAxis()
        {
            Vector3[] directions = { Vector3.right, Vector3.left, Vector3.up, Vector3.down, Vector3.forward, Vector3.back };
            Color[] colors = { new Color(1f, 0f, 0f, 1f), new Color(0f, 1f, 0f, 1f), new Color(0f, 0f, 1f, 1f), new Color(1f, 1f, 0f, 1f), new Color(0f, 1f, 1f, 1f), new Color(1f, 0f, 1f, 1f) };
            for (int face = 0; face < 6; ++face)
                Probe.MakeQuad(directions[face] * 5f, colors[face]);
            Camera camera = Scene.MakeCamera("probe");
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = Color.black;
            camera.enabled = false;
            Cubemap cubemap = new Cubemap(16, TextureFormat.ARGB32, false);
            Probe.BeginFrame();
            Check.True(camera.RenderToCubemap(cubemap), "rendered");
            Probe.EndFrame();
            for (int face = 0; face < 6; ++face)
                Check.Equal(colors[face], cubemap.GetPixel((CubemapFace)face, 8, 8), "face " + (CubemapFace)face);
            Check.Equal(60f, camera.fieldOfView, "the camera's settings restored");
            Object.DestroyImmediate(cubemap);
            Scene.Destroy(camera);
            Probe.ClearQuads();
        }

        // The scene drawn once with a replacement shader, then again with its own materials.
        public static void RenderWithShaderDrawsTheSceneWithTheReplacement()
        {
            Probe.SetScreenSize(64, 64);
            Probe.MakeQuad(Vector3.forward * 5f, new Color(1f, 0f, 0f, 1f));
            Camera camera = Scene.MakeCamera("replacing");
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = Color.black;
            camera.enabled = false;
            Material white = new Material("Shader \"Test/White\" { SubShader { Pass { Cull Off Color (1, 1, 1, 1) } } }");
            Texture2D texture = new Texture2D(1, 1, TextureFormat.RGB24, false);
            System.Func<Color32> centre = () =>
            {
                texture.ReadPixels(new Rect(32f, 32f, 1f, 1f), 0, 0);
                return texture.GetPixels32()[0];
            };
            Probe.BeginFrame();
            camera.RenderWithShader(white.shader, "");
            Color32 replaced = centre();
            camera.Render();
            Color32 own = centre();
            Probe.EndFrame();
            Check.Equal(255, (int)replaced.g, "the replacement's white");
            Check.Equal(255, (int)own.r, "the quad's own red");
            Check.Equal(0, (int)own.g, "no white with its own material");
            Object.DestroyImmediate(texture);
            Object.DestroyImmediate(white);
            Scene.Destroy(camera);
            Probe.ClearQuads();
        }

        // DoClear fills the viewport with the camera's clear; RenderDontRestore then draws the scene.
        public static void DoClearAndRenderDontRestore()
        {
            Probe.SetScreenSize(64, 64);
            Probe.MakeQuad(Vector3.forward * 5f, new Color(1f, 0f, 0f, 1f));
            Camera camera = Scene.MakeCamera("clearing");
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = new Color(0f, 1f, 0f, 1f);
            camera.enabled = false;
            Texture2D texture = new Texture2D(1, 1, TextureFormat.RGB24, false);
            System.Func<Color32> centre = () =>
            {
                texture.ReadPixels(new Rect(32f, 32f, 1f, 1f), 0, 0);
                return texture.GetPixels32()[0];
            };
            var doClear = typeof(Camera).GetMethod("DoClear", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            Probe.BeginFrame();
            doClear.Invoke(camera, null);
            Color32 cleared = centre();
            camera.RenderDontRestore();
            Color32 drawn = centre();
            Probe.EndFrame();
            Check.Equal(255, (int)cleared.g, "the clear colour");
            Check.Equal(0, (int)cleared.r, "no quad before the render");
            Check.Equal(255, (int)drawn.r, "the quad drawn");
            Object.DestroyImmediate(texture);
            Scene.Destroy(camera);
            Probe.ClearQuads();
        }

        // Cameras whose projection has no inside (near == far, a field of view of 0 or 180, an
        // orthographic size of 0, a rect or aspect of no width) or lies far out of range render and
        // answer rays without a refusal, and the scene draws as before after them.
        public static void DegenerateCamerasRenderAndTheSceneStaysDrawable()
        {
            Probe.SetScreenSize(64, 64);
            Probe.MakeQuad(Vector3.forward * 5f, new Color(1f, 0f, 0f, 1f));
            Texture2D texture = new Texture2D(1, 1, TextureFormat.RGB24, false);
            System.Func<Color32> centre = () =>
            {
                texture.ReadPixels(new Rect(32f, 32f, 1f, 1f), 0, 0);
                return texture.GetPixels32()[0];
            };
            GameObject huge = new GameObject("huge");
            huge.transform.localScale = new Vector3(1e38f, 1e38f, 1e38f);
            System.Action<Camera>[] setups = {
                c => { c.nearClipPlane = 1f; c.farClipPlane = 1f; },
                c => c.nearClipPlane = 0f,
                c => c.nearClipPlane = -1f,
                c => { c.nearClipPlane = 1e-30f; c.farClipPlane = 1e38f; },
                c => c.fieldOfView = 0f,
                c => c.fieldOfView = 180f,
                c => c.fieldOfView = 1e38f,
                c => { c.orthographic = true; c.orthographicSize = 0f; },
                c => { c.orthographic = true; c.orthographicSize = 1e38f; },
                c => c.rect = new Rect(0f, 0f, 0f, 1f),
                c => c.rect = new Rect(0f, 0f, 1f, 0f),
                c => c.aspect = 0f,
                c => c.aspect = 1e38f,
                c => { c.transform.parent = huge.transform; c.transform.localPosition = Vector3.one; },
            };
            TestHost.TakeLogMessages();
            for (int i = 0; i < setups.Length; ++i)
            {
                Camera camera = Scene.MakeCamera("degenerate " + i);
                camera.clearFlags = CameraClearFlags.SolidColor;
                camera.backgroundColor = Color.black;
                camera.enabled = false;
                setups[i](camera);
                Probe.BeginFrame();
                camera.Render();
                Probe.EndFrame();
                Ray ray = camera.ScreenPointToRay(new Vector3(10f, 20f, 0f));
                Vector3 sum = ray.origin + ray.direction;
                Check.True(!float.IsNaN(sum.x + sum.y + sum.z), "a ray that is a number from setup " + i + ": " + ray);
                camera.WorldToScreenPoint(new Vector3(0f, 0f, 5f));
                camera.ViewportToWorldPoint(new Vector3(0.5f, 0.5f, 5f));
                Check.NothingLogged("setup " + i);
                Scene.Destroy(camera);
            }
            Camera sound = Scene.MakeCamera("sound");
            sound.clearFlags = CameraClearFlags.SolidColor;
            sound.backgroundColor = Color.black;
            sound.enabled = false;
            Probe.BeginFrame();
            sound.Render();
            Color32 drawn = centre();
            Probe.EndFrame();
            Check.Equal(255, (int)drawn.r, "the quad drawn after them");
            Object.DestroyImmediate(huge);
            Object.DestroyImmediate(texture);
            Scene.Destroy(sound);
            Probe.ClearQuads();
        }

        // A disabled camera a script made current (RenderDontRestore, SetupCurrent) is not listed, so
        // nothing took it off as current when it was destroyed: the next render restored the device
        // state through the freed camera.
        public static void ACameraDestroyedWhileCurrentIsNoLongerCurrent()
        {
            Probe.SetScreenSize(64, 64);
            foreach (bool setup in new bool[] { false, true })
            {
                Camera gone = Scene.MakeCamera("gone");
                gone.enabled = false;
                Probe.BeginFrame();
                if (setup)
                    Camera.SetupCurrent(gone);
                else
                    gone.RenderDontRestore();
                Probe.EndFrame();
                Scene.Destroy(gone);
                Camera next = Scene.MakeCamera("next");
                next.enabled = false;
                Probe.BeginFrame();
                next.Render();
                Probe.EndFrame();
                Check.True(Camera.current == null, "no camera is current after " + (setup ? "SetupCurrent" : "RenderDontRestore"));
                Scene.Destroy(next);
            }
            Check.NothingLogged("nothing refused");
        }

        public static void CurrentFollowsSetupCurrent()
        {
            Camera camera = Scene.MakeCamera("current");
            Camera.SetupCurrent(camera);
            Check.True(Camera.current == camera, "set up as current");
            Camera.SetupCurrent(null);
            Check.True(Camera.current == null, "no current camera");
            Scene.Destroy(camera);
        }
    }
}
