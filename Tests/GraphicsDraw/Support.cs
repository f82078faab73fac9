using System;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The native side of the fixtures.
    internal static class Probe
    {
        // A unit quad in the xy plane facing -z, one sub-mesh.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Mesh QuadMesh();

        // The frame loop's end: the scene's one-frame renderers go.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndSceneFrame();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int SceneOneFrameRenderers();

        // No material pass set up yet, as at the start of a run.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ForgetSetPass();

        // The built-in "Hidden/BlitCopy" shader the blits find by name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InstallBlitCopy();

        // Draw calls of the device's frame statistics.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int DrawCalls();

        public static Matrix4x4 DeviceProjection()
        {
            Matrix4x4 value;
            INTERNAL_DeviceProjection(out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_DeviceProjection(out Matrix4x4 value);

        // The device's viewport: x, y, width, height.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] DeviceViewport();

        // Bytes each compute buffer upload sent since the last take.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] TakeComputeBytesSent();

        // An empty compute shader asset.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ComputeShader MakeComputeShader();

        // Baked occlusion data of two rooms joined by the portal's gate: [0] in the camera's room,
        // [1] in the room behind the portal.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject[] LoadTwoRooms(OcclusionPortal portal);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Sees(Camera camera, GameObject gameObject);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnloadTwoRooms();

        // A static font: every printable character advances 10 pixels ('W' 20); font size 16.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Font MakeFixedFont();

        // A dynamic font over DejaVu Sans, font size 16.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Font MakeDejaVuFont();

        // The built-in font: a static font named "Arial.ttf" with a material.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Font InstallBuiltinFont();

        // The GUI element registry takes its pending changes, as the next layer draw does.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ApplyGUIElementChanges();
    }

    internal static class Scene
    {
        // A camera at the origin looking along +z drawing into its own 64 x 64 texture, cleared to
        // black, rendered only when asked.
        public static Camera MakeCamera(string name)
        {
            GameObject gameObject = new GameObject(name);
            Camera camera = (Camera)gameObject.AddComponent(typeof(Camera));
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = Color.black;
            camera.enabled = false;
            RenderTexture target = new RenderTexture(64, 64, 16);
            target.Create();
            camera.targetTexture = target;
            return camera;
        }

        public static void Destroy(Camera camera)
        {
            RenderTexture target = camera.targetTexture;
            camera.targetTexture = null;
            Object.DestroyImmediate(camera.gameObject);
            if (target != null)
                Object.DestroyImmediate(target);
        }

        public static RenderTexture MakeTarget()
        {
            RenderTexture target = new RenderTexture(64, 64, 16);
            target.Create();
            return target;
        }

        // An unlit material of one colour, drawn from both sides.
        public static Material Solid(float r, float g, float b)
        {
            return new Material("Shader \"Test/Solid\" { SubShader { Pass { Cull Off ZTest Always Color (" + r + ", " + g + ", " + b + ", 1) } } }");
        }

        // Draws each vertex's colour.
        public static Material VertexColor()
        {
            return new Material("Shader \"Test/VertexColor\" { SubShader { Pass { Cull Off ZTest Always ZWrite Off " +
                                "BindChannels { Bind \"vertex\", vertex Bind \"color\", color } } } }");
        }
    }

    internal static class Pixels
    {
        // The pixel of the render texture (bottom-left origin).
        public static Color32 At(RenderTexture texture, int x, int y)
        {
            RenderTexture previous = RenderTexture.active;
            RenderTexture.active = texture;
            Texture2D read = new Texture2D(1, 1, TextureFormat.RGB24, false);
            read.ReadPixels(new Rect(x, y, 1, 1), 0, 0);
            Color32 pixel = read.GetPixels32()[0];
            Object.DestroyImmediate(read);
            RenderTexture.active = previous;
            return pixel;
        }

        public static int Red(RenderTexture texture)
        {
            return At(texture, 32, 32).r;
        }

        // With ILVAR_DRAW_PNG set to a folder, the texture's pixels are kept there as name.png.
        public static void Save(RenderTexture texture, string name)
        {
            string folder = Environment.GetEnvironmentVariable("ILVAR_DRAW_PNG");
            if (string.IsNullOrEmpty(folder))
                return;
            RenderTexture previous = RenderTexture.active;
            RenderTexture.active = texture;
            Texture2D read = new Texture2D(texture.width, texture.height, TextureFormat.RGB24, false);
            read.ReadPixels(new Rect(0, 0, texture.width, texture.height), 0, 0);
            System.IO.File.WriteAllBytes(System.IO.Path.Combine(folder, name + ".png"), read.EncodeToPNG());
            Object.DestroyImmediate(read);
            RenderTexture.active = previous;
        }

        public static void Clear(RenderTexture texture)
        {
            RenderTexture previous = RenderTexture.active;
            RenderTexture.active = texture;
            GL.Clear(true, true, Color.black);
            RenderTexture.active = previous;
        }
    }

    internal static class Log
    {
        // The log entries since the last take are exactly the given ones ("[Error] ..." each).
        public static void Exactly(string what, params string[] expected)
        {
            string[] entries = TestHost.TakeLogMessages();
            if (string.Join(" | ", entries) != string.Join(" | ", expected))
                Check.Fail(what + ": expected [" + string.Join(" | ", expected) + "], logged [" + string.Join(" | ", entries) + "]");
        }

        public static void Clear()
        {
            TestHost.TakeLogMessages();
        }
    }
}
