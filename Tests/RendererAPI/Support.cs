using System;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The native side of the fixtures.
    internal static class Probe
    {
        // A 64 x 64 frame cleared to black, every device matrix the identity.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BeginPlainFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DetachLightmapSettings(bool detach);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EndFrame();
        // As if no script had set up a material pass yet.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ForgetLastPass();
        // 0xRRGGBB.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ReadPixel(int x, int y);
        // Element (column major) of the device's view (true) or world matrix.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float DeviceMatrix(bool view, int index);
        // The device view matrix: a translation along x.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetDeviceViewX(float x);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetReadable(Mesh mesh, bool readable);
        // Half-float normals, tangents and uv, as meshes from files may hold them.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UseHalfFormats(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PositionStride(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsDynamic(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int TextMeshRebuilds(TextMesh text);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int[] SubsetIndices(Renderer renderer);
        // 0xRRGGBBAA.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int LineStartColor(LineRenderer line);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RendererVisibleFlag(Renderer renderer);
        // The LOD manager's forced-level mask for the group; -1 when it is not registered.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ForcedLODMask(LODGroup group);
        // count probes without cells; coefficient k of probe p is p * 100 + k.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern LightProbes MakeLightProbes(int count);
        // The render manager's window.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetWindowSize(int width, int height);
        // The instance IDs held by the filter's mesh reference and the renderer's first material.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int SharedMeshID(MeshFilter filter);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int FirstMaterialID(Renderer renderer);
    }

    internal static class Scene
    {
        // A quad of two triangles over (-0.5, -0.5) ... (0.5, 0.5) in z = 0, facing -z.
        public static Mesh Quad(string name)
        {
            Mesh mesh = new Mesh();
            mesh.name = name;
            mesh.vertices = new Vector3[] { new Vector3(-0.5f, -0.5f, 0), new Vector3(0.5f, -0.5f, 0), new Vector3(0.5f, 0.5f, 0), new Vector3(-0.5f, 0.5f, 0) };
            mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
            return mesh;
        }

        // An unlit material of one colour, drawn from both sides.
        public static Material Flat(Color color)
        {
            return new Material("Shader \"Test/Flat\" { SubShader { Pass { Cull Off Color (" + color.r + ", " + color.g + ", " + color.b + ", 1) } } }");
        }

        // A game object with a mesh filter and mesh renderer showing the mesh with the material.
        public static MeshRenderer Show(string name, Mesh mesh, Material material)
        {
            GameObject gameObject = new GameObject(name, typeof(MeshFilter), typeof(MeshRenderer));
            gameObject.GetComponent<MeshFilter>().sharedMesh = mesh;
            MeshRenderer renderer = gameObject.GetComponent<MeshRenderer>();
            renderer.sharedMaterial = material;
            return renderer;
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
}
