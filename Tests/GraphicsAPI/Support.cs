using System;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The native side of the fixtures.
    internal static class Probe
    {
        // The window's size as the shell reports it (screen manager and render manager).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetScreenSize(int width, int height);

        // One update of the screen manager, as the frame loop runs it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateScreen();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginFrame();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndFrame();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetScreenReadAllowed(bool allowed);

        // Surface rebuilds the quality settings asked for since the last call.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TakeSurfaceRebuilds();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int DeviceMaxQueuedFrames();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLinearColorSpace(bool linear);

        // Five ints per record: name, rows, cols, array size, first value.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] BlockRecords(MaterialPropertyBlock block);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float[] BlockValues(MaterialPropertyBlock block);

        // The host's cameras: these names (the first front-facing), frames of one ARGB value.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCameras(string[] names, int frameWidth, int frameHeight, int argb);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateVideoTextures();

        // A 20 x 20 quad of one colour at the position, facing the origin along its main axis.
        public static void MakeQuad(Vector3 position, Color color)
        {
            INTERNAL_MakeQuad(ref position, ref color);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_MakeQuad(ref Vector3 position, ref Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearQuads();

        // x of a vector or colour property as the material's live sheet holds it (-1 when missing).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float LiveVectorX(Material material, string name);
    }

    internal static class Scene
    {
        // An active game object with a camera, at the origin looking along +z.
        public static Camera MakeCamera(string name)
        {
            GameObject gameObject = new GameObject(name);
            return (Camera)gameObject.AddComponent(typeof(Camera));
        }

        public static Light MakeLight(string name, LightType type)
        {
            GameObject gameObject = new GameObject(name);
            Light light = (Light)gameObject.AddComponent(typeof(Light));
            light.type = type;
            return light;
        }

        public static void Destroy(Component component)
        {
            if (component != null)
                Object.DestroyImmediate(component.gameObject);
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

    internal static class Near
    {
        public static void Vector(Vector3 expected, Vector3 actual, float tolerance, string what)
        {
            Check.Near(expected.x, actual.x, tolerance, what + ".x");
            Check.Near(expected.y, actual.y, tolerance, what + ".y");
            Check.Near(expected.z, actual.z, tolerance, what + ".z");
        }

        public static void Rectangle(Rect expected, Rect actual, string what)
        {
            Check.Near(expected.x, actual.x, 1e-4, what + ".x");
            Check.Near(expected.y, actual.y, 1e-4, what + ".y");
            Check.Near(expected.width, actual.width, 1e-4, what + ".width");
            Check.Near(expected.height, actual.height, 1e-4, what + ".height");
        }
    }
}
