using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace Painter
{
    // Values a script should not give the graphics calls, tried one by one: each line of the log
    // says what the call did (a result, or the exception's type and message).
    public static class PainterTrials
    {
        static void Try(string what, Func<string> trial)
        {
            string result;
            try
            {
                result = trial();
            }
            catch (Exception e)
            {
                result = e.GetType().Name + ": " + e.Message;
            }
            Debug.Log("Painter trial: " + what + " -> " + result);
        }

        static string Size(Texture t)
        {
            return t == null ? "null" : t.width + " x " + t.height;
        }

        static string Load(byte[] data)
        {
            Texture2D t = new Texture2D(4, 4);
            bool ok = t.LoadImage(data);
            string s = ok + ", " + Size(t);
            Object.Destroy(t);
            return s;
        }

        public static void Run()
        {
            Try("Texture2D 0 x 0", () => Size(new Texture2D(0, 0)));
            Try("Texture2D 1 x 100000", () => Size(new Texture2D(1, 100000)));
            Try("Texture2D 16384 x 16384", () => { Texture2D t = new Texture2D(16384, 16384); string s = Size(t); Object.Destroy(t); return s; });
            Try("Texture2D -4 x 8", () => Size(new Texture2D(-4, 8)));
            Try("SetPixels 10 of 16", () => { Texture2D t = new Texture2D(4, 4); t.SetPixels(new Color[10]); t.Apply(); return "done"; });
            Try("SetPixels null", () => { Texture2D t = new Texture2D(4, 4); t.SetPixels(null); return "done"; });
            Try("SetPixels block past the edge", () => { Texture2D t = new Texture2D(4, 4); t.SetPixels(2, 2, 4, 4, new Color[16]); return "done"; });
            Try("SetPixel(-1, 99)", () => { Texture2D t = new Texture2D(4, 4); t.SetPixel(-1, 99, Color.red); t.Apply(); return Hex(t.GetPixel(0, 0)); });
            Try("GetPixels after Apply(false, true)", () => { Texture2D t = new Texture2D(4, 4); t.Apply(false, true); return t.GetPixels().Length.ToString(); });
            Try("SetPixels32 of 3 on 4 x 4", () => { Texture2D t = new Texture2D(4, 4); t.SetPixels32(new Color32[3]); return "done"; });
            Try("EncodeToPNG of RGB24", () => { Texture2D t = new Texture2D(3, 2, TextureFormat.RGB24, false); return t.EncodeToPNG().Length + " bytes, " + Load(t.EncodeToPNG()); });
            Try("EncodeToPNG of Alpha8", () => { Texture2D t = new Texture2D(3, 2, TextureFormat.Alpha8, false); byte[] b = t.EncodeToPNG(); return b == null ? "null" : b.Length + " bytes"; });

            byte[] png = new Texture2D(8, 8).EncodeToPNG();
            Try("LoadImage whole", () => Load(png));
            Try("LoadImage truncated", () => Load(Cut(png, png.Length / 2)));
            Try("LoadImage header only", () => Load(Cut(png, 33)));
            Try("LoadImage garbage", () => { byte[] g = new byte[500]; new System.Random(3).NextBytes(g); return Load(g); });
            Try("LoadImage empty", () => Load(new byte[0]));
            Try("LoadImage null", () => Load(null));
            Try("LoadImage huge header", () => Load(HugeHeader(png)));

            Try("mesh triangles past the vertices", () => { Mesh m = Quad(); m.triangles = new[] { 0, 1, 7 }; return m.triangles.Length + " indices"; });
            Try("mesh triangles not a multiple of 3", () => { Mesh m = Quad(); m.triangles = new[] { 0, 1 }; return m.triangles.Length + " indices"; });
            Try("mesh negative index", () => { Mesh m = Quad(); m.triangles = new[] { 0, -1, 2 }; return m.triangles.Length + " indices"; });
            Try("mesh 70000 vertices", () => { Mesh m = new Mesh(); m.vertices = new Vector3[70000]; return m.vertexCount + " vertices"; });
            Try("mesh NaN vertices", () => { Mesh m = new Mesh(); m.vertices = new[] { new Vector3(float.NaN, 0, 0), Vector3.one, Vector3.up }; m.triangles = new[] { 0, 1, 2 }; m.RecalculateBounds(); m.RecalculateNormals(); return m.bounds.ToString() + " " + m.normals[1]; });
            Try("mesh colors of the wrong count", () => { Mesh m = Quad(); m.colors = new Color[2]; return m.colors.Length + " colours"; });
            Try("mesh uv of the wrong count", () => { Mesh m = Quad(); m.uv = new Vector2[7]; return m.uv.Length + " uv"; });
            Try("mesh fewer vertices than indices need", () => { Mesh m = Quad(); m.vertices = new Vector3[2]; return m.vertexCount + " vertices, " + m.triangles.Length + " indices"; });

            Try("RenderTexture depth 7", () => { RenderTexture r = new RenderTexture(64, 64, 7); bool c = r.Create(); return c + ", depth " + r.depth; });
            Try("RenderTexture width 0", () => { RenderTexture r = new RenderTexture(0, 64, 16); bool c = r.Create(); return c + ", " + Size(r); });
            Try("RenderTexture -8 x 8", () => { RenderTexture r = new RenderTexture(-8, 8, 0); bool c = r.Create(); return c + ", " + Size(r); });
            Try("RenderTexture 100000 x 4", () => { RenderTexture r = new RenderTexture(100000, 4, 0); bool c = r.Create(); return c + ", " + Size(r); });

            Try("PNG keeps half alpha", () => { Texture2D t = new Texture2D(2, 1, TextureFormat.ARGB32, false); t.SetPixels(new[] { new Color(1, 0, 0, 0.5f), new Color(0, 0, 1, 0f) }); t.Apply(); Texture2D b = new Texture2D(1, 1); b.LoadImage(t.EncodeToPNG()); return b.format + " " + b.GetPixels32()[0] + " " + b.GetPixels32()[1]; });
            Try("mip levels of red | blue", () => { Texture2D t = new Texture2D(4, 4); Color[] c = new Color[16]; for (int i = 0; i < 16; ++i) c[i] = (i % 4) < 2 ? Color.red : Color.blue; t.SetPixels(c); t.Apply(); return t.mipmapCount + " levels, " + t.GetPixels(1)[0] + " " + t.GetPixels(1)[1] + " " + t.GetPixels(2)[0]; });
            Try("GetPixelBilinear middle of black | white", () => { Texture2D t = new Texture2D(2, 1, TextureFormat.ARGB32, false); t.SetPixels(new[] { Color.black, Color.white }); t.Apply(); return t.GetPixelBilinear(0.5f, 0.5f) + " " + t.GetPixelBilinear(0.25f, 0.5f); });
            Try("SetPixels block lands bottom-left first", () => { Texture2D t = new Texture2D(4, 4, TextureFormat.ARGB32, false); t.SetPixels(1, 2, 2, 1, new[] { Color.red, Color.green }); return Hex(t.GetPixel(1, 2)) + " " + Hex(t.GetPixel(2, 2)) + " " + Hex(t.GetPixel(1, 1)); });
            Try("colours out of range", () => { Texture2D t = new Texture2D(3, 1, TextureFormat.ARGB32, false); t.SetPixels(new[] { new Color(2, -1, 0.5f, 1), new Color(float.NaN, 0, 0, 1), new Color(0.5f, 0.25f, 0.75f, 1) }); return t.GetPixels32()[0] + " " + t.GetPixels32()[1] + " " + t.GetPixels32()[2]; });
            Try("Resize 4 x 4 to 8 x 2", () => { Texture2D t = new Texture2D(4, 4); bool r = t.Resize(8, 2); return r + " " + t.width + " x " + t.height + ", " + t.GetPixels().Length + " pixels, format " + t.format; });
            Try("SetPixel wraps? (4, 0) on 4 x 4", () => { Texture2D t = new Texture2D(4, 4, TextureFormat.ARGB32, false); t.SetPixels(new Color[16]); t.SetPixel(4, 0, Color.red); t.SetPixel(-1, 1, Color.green); return Hex(t.GetPixel(0, 0)) + " " + Hex(t.GetPixel(3, 1)) + " " + Hex(t.GetPixel(4, 0)); });
            Try("GetPixels32 of RGB24 alpha", () => { Texture2D t = new Texture2D(1, 1, TextureFormat.RGB24, false); t.SetPixel(0, 0, new Color(0.2f, 0.4f, 0.6f, 0.1f)); return t.GetPixels32()[0].ToString(); });

            Try("mesh vertices grown after colours", () => { Mesh m = Quad(); m.colors = new Color[4]; m.vertices = new Vector3[6]; return m.colors.Length + " colours, " + m.uv.Length + " uv, " + m.triangles.Length + " indices"; });
            Try("mesh vertices shrunk under the triangles", () => { Mesh m = Quad(); m.vertices = new Vector3[3]; return m.vertexCount + " vertices"; });
            Try("mesh Clear then triangles", () => { Mesh m = Quad(); m.Clear(); m.triangles = new[] { 0, 1, 2 }; return m.vertexCount + " vertices, " + m.triangles.Length + " indices"; });
            Try("mesh RecalculateNormals without triangles", () => { Mesh m = new Mesh(); m.vertices = new Vector3[3]; m.RecalculateNormals(); return m.normals.Length + " normals " + m.normals[0]; });
            Try("mesh colours32 read as colours", () => { Mesh m = Quad(); m.colors32 = new[] { new Color32(255, 0, 0, 255), new Color32(0, 255, 0, 255), new Color32(0, 0, 255, 255), new Color32(0, 0, 0, 0) }; return m.colors[0] + " " + m.colors[3]; });
            Try("mesh SetIndices lines then triangles", () => { Mesh m = Quad(); m.SetIndices(new[] { 0, 1, 1, 2 }, MeshTopology.Lines, 0); return m.GetTopology(0) + ", " + m.triangles.Length + " triangle indices, " + m.GetIndices(0).Length + " indices"; });
            Try("mesh subMeshCount 3, SetTriangles on 2", () => { Mesh m = Quad(); m.subMeshCount = 3; m.SetTriangles(new[] { 0, 2, 3 }, 2); return m.subMeshCount + " sub-meshes, " + m.GetTriangles(2).Length + " on 2, " + m.triangles.Length + " in all"; });
            Try("mesh SetTriangles on 5 of 1", () => { Mesh m = Quad(); m.SetTriangles(new[] { 0, 2, 3 }, 5); return m.subMeshCount + " sub-meshes"; });
            Try("mesh bounds of 65535 vertices", () => { Mesh m = new Mesh(); Vector3[] v = new Vector3[65535]; for (int i = 0; i < v.Length; ++i) v[i] = new Vector3(i % 256, i / 256, 0); m.vertices = v; int[] t = new int[3 * 21845]; for (int i = 0; i < t.Length; ++i) t[i] = i; m.triangles = t; return m.vertexCount + " vertices, " + m.bounds; });
            Try("SetPixels at mip 9 of 3", () => { Texture2D t = new Texture2D(4, 4); t.SetPixels(new Color[1], 9); return "done"; });
            Try("GetPixels at mip -1", () => { Texture2D t = new Texture2D(4, 4); return t.GetPixels(-1).Length.ToString(); });
            Try("Resize of a drawn texture and Apply", () => { Texture2D t = new Texture2D(4, 4); t.Apply(); t.Resize(16, 16); t.SetPixels(new Color[256]); t.Apply(); return t.width + " x " + t.height; });

            Try("Material of a shader missing its last brace", () => { Material m = new Material("Shader \"Painter/Bad\" { SubShader { Pass { SetTexture [_MainTex] { combine texture } } }"); return m.shader == null ? "no shader" : m.shader.name + ", supported " + m.shader.isSupported; });
            Try("Material of garbage text", () => { Material m = new Material("this is not a shader"); return m.shader == null ? "no shader" : m.shader.name + ", supported " + m.shader.isSupported; });
            Try("Material of an unknown command", () => { Material m = new Material("Shader \"Painter/Odd\" { SubShader { Pass { Frobnicate On } } }"); return m.shader == null ? "no shader" : m.shader.name + ", supported " + m.shader.isSupported; });
            Try("Material of null text", () => { Material m = new Material((string)null); return m.shader == null ? "no shader" : m.shader.name; });

            Mesh quad = Quad();
            Try("DrawMesh null material", () => { Graphics.DrawMesh(quad, Matrix4x4.identity, null, 0); return "queued"; });
            Try("DrawMesh null mesh", () => { Graphics.DrawMesh(null, Matrix4x4.identity, new Material(Shader.Find("Diffuse")), 0); return "queued"; });
            Try("DrawTexture null", () => { Graphics.DrawTexture(new Rect(0, 0, 10, 10), null); return "done"; });
            Try("GL.Begin without End", () => { GL.Begin(GL.LINES); GL.Vertex3(0, 0, 0); return "begun"; });
            Try("GL.End without Begin", () => { GL.End(); return "done"; });
            Try("CaptureScreenshot to a folder that does not exist", () => { Application.CaptureScreenshot("/nonexistent/folder/shot.png"); return "asked"; });
        }

        static string Hex(Color c)
        {
            Color32 c32 = c;
            return string.Format("{0:x2}{1:x2}{2:x2}{3:x2}", c32.r, c32.g, c32.b, c32.a);
        }

        static byte[] Cut(byte[] data, int length)
        {
            byte[] cut = new byte[length];
            Array.Copy(data, cut, length);
            return cut;
        }

        // The PNG with its header's width and height made 0x7fffffff (its check sum left as it was).
        static byte[] HugeHeader(byte[] png)
        {
            byte[] huge = (byte[])png.Clone();
            for (int i = 16; i < 24; ++i)
                huge[i] = (byte)(i % 4 == 0 ? 0x7f : 0xff);
            return huge;
        }

        static Mesh Quad()
        {
            Mesh m = new Mesh();
            m.vertices = new[] { new Vector3(0, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 1, 0), new Vector3(1, 0, 0) };
            m.triangles = new[] { 0, 1, 2, 0, 2, 3 };
            return m;
        }
    }
}
