using IlvarEngine;

namespace IlvarBench
{
    // The cheapest script callback: what remains is the cost of reaching it.
    public class CountingBehaviour : MonoBehaviour
    {
        public int frames;

        void Update()
        {
            frames++;
        }
    }
}

namespace IlvarBench
{
    // The heap the liveness walk crosses: count objects reachable from one static, a third of them
    // in chains, a third in arrays of values, a third plain.
    public sealed class GraphNode
    {
        public GraphNode next;
        public object payload;
    }

    public struct GraphValue
    {
        public int number;
        public object item;
    }

    public static class LivenessGraph
    {
        public static object[] roots;

        public static void Build(int count)
        {
            roots = new object[count / 3 + 3];
            int made = 0;
            int slot = 0;
            while (made < count)
            {
                GraphNode head = null;
                for (int i = 0; i < 16 && made < count; ++i, ++made)
                    head = new GraphNode { next = head, payload = made };
                roots[slot++ % roots.Length] = head;
                GraphValue[] values = new GraphValue[16];
                for (int i = 0; i < values.Length && made < count; ++i, ++made)
                    values[i].item = new object();
                roots[slot++ % roots.Length] = values;
            }
        }
    }
}

namespace IlvarBench
{
    // Copies each block as it is: the cost of the call and the two block copies.
    public class CopyingFilter : IlvarEngine.MonoBehaviour
    {
        float[] copy = new float[0];

        void OnAudioFilterRead(float[] data, int channels)
        {
            if (copy.Length < data.Length)
                copy = new float[data.Length];
            for (int i = 0; i < data.Length; ++i)
                copy[i] = data[i];
            for (int i = 0; i < data.Length; ++i)
                data[i] = copy[i];
        }
    }
}

namespace IlvarBench
{
    // Graphics bindings called in a loop from C#: what each call costs over the engine operation.
    public static class GraphicsCalls
    {
        public static float WorldToScreen(Camera camera, int count)
        {
            float sum = 0f;
            Vector3 point = new Vector3(0.5f, 0.25f, 10f);
            for (int i = 0; i < count; ++i)
                sum += camera.WorldToScreenPoint(point).x;
            return sum;
        }

        public static void SetFloats(Material material, int count)
        {
            for (int i = 0; i < count; ++i)
                material.SetFloat("_Value", i);
        }

        // One frame of immediate-mode lines: count vertices between Begin and End.
        public static void ImmediateLines(int count)
        {
            GL.Begin(GL.LINES);
            for (int i = 0; i < count; ++i)
                GL.Vertex3(i & 63, i >> 6 & 63, 0f);
            GL.End();
        }

        // count meshes queued for the cameras of this frame.
        public static void QueueMeshes(Mesh mesh, Material material, int count)
        {
            Matrix4x4 matrix = Matrix4x4.identity;
            for (int i = 0; i < count; ++i)
            {
                matrix.m03 = i & 63;
                Graphics.DrawMesh(mesh, matrix, material, 0);
            }
        }
    }
}

namespace IlvarBench
{
    // A 10,000-vertex grid rebuilt every frame from C#: positions moved, then every channel, the
    // triangles and the bounds set again.
    public static class MeshRebuild
    {
        public const int Side = 100;

        public static void Rebuild(Mesh mesh, int frames)
        {
            int count = Side * Side;
            Vector3[] vertices = new Vector3[count];
            Vector2[] uv = new Vector2[count];
            Color[] colors = new Color[count];
            int[] triangles = new int[(Side - 1) * (Side - 1) * 6];
            for (int y = 0, t = 0; y < Side; ++y)
            {
                for (int x = 0; x < Side; ++x)
                {
                    uv[y * Side + x] = new Vector2(x / (float)Side, y / (float)Side);
                    colors[y * Side + x] = new Color(x / (float)Side, y / (float)Side, 0.5f, 1f);
                    if (x + 1 < Side && y + 1 < Side)
                    {
                        int i = y * Side + x;
                        triangles[t++] = i;
                        triangles[t++] = i + Side;
                        triangles[t++] = i + 1;
                        triangles[t++] = i + 1;
                        triangles[t++] = i + Side;
                        triangles[t++] = i + Side + 1;
                    }
                }
            }
            for (int frame = 0; frame < frames; ++frame)
            {
                float height = frame * 0.01f;
                for (int i = 0; i < count; ++i)
                    vertices[i] = new Vector3(i % Side, height, i / Side);
                mesh.vertices = vertices;
                mesh.uv = uv;
                mesh.colors = colors;
                mesh.triangles = triangles;
                mesh.RecalculateBounds();
            }
        }
    }
}

namespace IlvarBench
{
    // 100 buttons of one fixed-size style in ten rows of ten: laid out through GUILayout in nested
    // groups, or placed at the same rects through GUI. The style's fixed size keeps text measuring
    // out of both.
    public static class GUICalls
    {
        const int kRows = 10, kColumns = 10;
        const float kWidth = 40, kHeight = 20;
        static GUIStyle s_Style;
        static readonly GUIContent s_Content = new GUIContent("");
        public static int clicks;

        static GUIStyle Style()
        {
            if (s_Style == null)
            {
                s_Style = new GUIStyle();
                s_Style.fixedWidth = kWidth;
                s_Style.fixedHeight = kHeight;
            }
            return s_Style;
        }

        public static void LaidOut()
        {
            GUIStyle style = Style();
            GUILayout.BeginVertical();
            for (int row = 0; row < kRows; ++row)
            {
                GUILayout.BeginHorizontal();
                for (int column = 0; column < kColumns; ++column)
                {
                    if (GUILayout.Button(s_Content, style))
                        ++clicks;
                }
                GUILayout.EndHorizontal();
            }
            GUILayout.EndVertical();
        }

        public static void Fixed()
        {
            GUIStyle style = Style();
            for (int row = 0; row < kRows; ++row)
            {
                for (int column = 0; column < kColumns; ++column)
                {
                    if (GUI.Button(new Rect(column * kWidth, row * kHeight, kWidth, kHeight), s_Content, style))
                        ++clicks;
                }
            }
        }
    }
}
