using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace Painter
{
    // On the main camera while the trials run: for a few frames, draws what a script should not
    // draw (a null material, a mesh of NaN vertices, a submesh that does not exist, a destroyed
    // mesh, a camera filming into a render texture that could not be made, a GL batch left open,
    // textures of no pixels) and logs each frame it got through.
    public class PainterDrawTrials : MonoBehaviour
    {
        public PainterGame game;
        int m_Frame;
        Mesh m_Quad, m_NaN, m_Destroyed;
        Material m_Plain, m_Lines;
        Texture2D m_Empty;
        RenderTexture m_Broken;
        string m_Projections;

        void Start()
        {
            m_Quad = new Mesh();
            m_Quad.vertices = new[] { new Vector3(0, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 1, 0), new Vector3(1, 0, 0) };
            m_Quad.triangles = new[] { 0, 1, 2, 0, 2, 3 };
            m_NaN = new Mesh();
            m_NaN.vertices = new[] { new Vector3(float.NaN, 0, 0), new Vector3(0, float.PositiveInfinity, 0), new Vector3(1, 1, 0) };
            m_NaN.triangles = new[] { 0, 1, 2 };
            m_NaN.RecalculateNormals();
            m_NaN.RecalculateBounds();
            m_Destroyed = new Mesh();
            m_Destroyed.vertices = m_Quad.vertices;
            m_Destroyed.triangles = m_Quad.triangles;
            m_Plain = new Material("Shader \"Painter/Plain\" { SubShader { Pass { Cull Off Color (1, 1, 0, 1) } } }");
            m_Lines = new Material("Shader \"Painter/TrialLines\" { SubShader { Pass { Cull Off ZWrite Off ZTest Always " +
                                   "BindChannels { Bind \"vertex\", vertex Bind \"color\", color } } } }");
            m_Empty = new Texture2D(0, 0);
            Log("0 x 0 texture: SetPixels", () => { m_Empty.SetPixels(new Color[0]); m_Empty.Apply(); return "done"; });
            Log("0 x 0 texture: GetPixel", () => m_Empty.GetPixel(0, 0).ToString());
            Log("0 x 0 texture: EncodeToPNG", () => { byte[] b = m_Empty.EncodeToPNG(); return b == null ? "null" : b.Length + " bytes"; });
            Log("0 x 0 texture: Resize(-3, 5)", () => m_Empty.Resize(-3, 5).ToString() + ", " + m_Empty.width + " x " + m_Empty.height);
            m_Broken = new RenderTexture(0, 64, 16);
        }

        // What the preview camera films now, 64 x 64, read back into a texture (the caller destroys it).
        Texture2D Film()
        {
            Camera camera = game.previewCamera;
            RenderTexture target = RenderTexture.GetTemporary(64, 64, 16);
            camera.targetTexture = target;
            camera.Render();
            RenderTexture.active = target;
            Texture2D read = new Texture2D(64, 64, TextureFormat.ARGB32, false);
            read.ReadPixels(new Rect(0, 0, 64, 64), 0, 0);
            RenderTexture.active = null;
            camera.targetTexture = game.PreviewTexture;
            RenderTexture.ReleaseTemporary(target);
            return read;
        }

        // Draws a yellow square over the canvas's middle for the camera (every camera for null),
        // films it with the preview camera and reads the middle pixel back.
        string Filmed(Camera only)
        {
            Graphics.DrawMesh(m_Quad, Matrix4x4.TRS(new Vector3(-0.5f, 0.4f, -1f), Quaternion.identity, Vector3.one), m_Plain, 0, only);
            Texture2D read = Film();
            Color32 middle = read.GetPixel(32, 32);
            Object.Destroy(read);
            return middle.ToString();
        }

        // Two squares drawn through one property block, cleared and given another colour between
        // the draws: each keeps the colour it was drawn with.
        string OneBlockTwice()
        {
            Material tinted = new Material("Shader \"Painter/Tinted\" { Properties { _Color (\"Tint\", Color) = (1, 1, 1, 1) } " +
                                           "SubShader { Pass { Cull Off ZTest Always SetTexture [_Dummy] { constantColor [_Color] combine constant } } } }");
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            Camera camera = game.previewCamera;
            block.AddColor("_Color", Color.red);
            Graphics.DrawMesh(m_Quad, Matrix4x4.TRS(new Vector3(-2f, 0.4f, -1f), Quaternion.identity, Vector3.one), tinted, 0, camera, 0, block);
            block.Clear();
            block.AddColor("_Color", Color.blue);
            Graphics.DrawMesh(m_Quad, Matrix4x4.TRS(new Vector3(1f, 0.4f, -1f), Quaternion.identity, Vector3.one), tinted, 0, camera, 0, block);
            Texture2D read = Film();
            // The camera sees 7.2 units over 64 pixels: x -2..-1 is about pixels 14..23, x 1..2 about 41..50.
            string r = ((Color32)read.GetPixel(18, 32)).ToString() + " " + ((Color32)read.GetPixel(46, 32)).ToString();
            Object.Destroy(read);
            return r;
        }

        static void Log(string what, Func<string> trial)
        {
            string result;
            try { result = trial(); }
            catch (Exception e) { result = e.GetType().Name + ": " + e.Message; }
            Debug.Log("Painter trial: " + what + " -> " + result);
        }

        void Update()
        {
            ++m_Frame;
            Matrix4x4 corner = Matrix4x4.TRS(new Vector3(-3.5f, 4f, -0.5f), Quaternion.identity, new Vector3(0.8f, 0.8f, 1f));
            if (m_Frame < 8)
            {
                Graphics.DrawMesh(m_Quad, corner, null, 0);
                Graphics.DrawMesh(m_NaN, Matrix4x4.identity, m_Plain, 0);
                Graphics.DrawMesh(m_Quad, corner, m_Plain, 0, null, 5);
                Graphics.DrawMesh(m_Destroyed, corner, m_Plain, 0);
                Graphics.DrawMesh(m_Quad, Matrix4x4.TRS(Vector3.zero, Quaternion.identity, new Vector3(float.NaN, 1, 1)), m_Plain, 0);
            }
            if (m_Frame == 2)
                Object.Destroy(m_Destroyed);
            if (m_Frame == 3)
                game.previewCamera.targetTexture = m_Broken;
            if (m_Frame == 6)
                game.previewCamera.targetTexture = game.PreviewTexture;
            if (m_Frame == 5)
                Application.CaptureScreenshot("painter-trials.png");
            // The preview's render texture released, then destroyed while its camera and material use it.
            if (m_Frame == 10)
                Log("preview texture released in use", () => { game.PreviewTexture.Release(); return game.PreviewTexture.IsCreated().ToString(); });
            if (m_Frame == 11)
                Log("preview texture after a frame", () => game.PreviewTexture.IsCreated().ToString());
            if (m_Frame == 12)
                Log("preview texture resized while created", () => { game.PreviewTexture.width = 64; return game.PreviewTexture.width.ToString(); });
            if (m_Frame == 13)
                Log("preview texture destroyed in use", () => { Object.Destroy(game.PreviewTexture); return "destroyed"; });
            if (m_Frame == 15)
                Log("camera target after its texture was destroyed", () => (game.previewCamera.targetTexture == null).ToString());
            if (m_Frame == 16)
                Log("RenderTexture.enabled false", () => { RenderTexture.enabled = false; return RenderTexture.enabled.ToString(); });
            if (m_Frame == 17)
                Log("render textures made while disabled", () => { RenderTexture t = RenderTexture.GetTemporary(64, 64, 16); RenderTexture n = new RenderTexture(8, 8, 0); string r = "temporary " + (t == null ? "null" : t.Create() + " " + t.IsCreated()) + ", new " + n.Create() + " " + n.IsCreated(); RenderTexture.active = t; r += ", active " + (RenderTexture.active == null ? "screen" : "the temporary"); RenderTexture.active = null; RenderTexture.ReleaseTemporary(t); return r; });
            if (m_Frame == 18)
                Log("RenderTexture.enabled true", () => { RenderTexture.enabled = true; game.SendMessage("MakePreview"); return game.PreviewTexture.IsCreated().ToString(); });
            if (m_Frame == 19)
                Log("GetTemporary(-1, -1) outside a camera", () => { RenderTexture t = RenderTexture.GetTemporary(-1, -1); string r = t == null ? "null" : t.width + " x " + t.height; RenderTexture.ReleaseTemporary(t); return r; });
            if (m_Frame == 20)
                Log("ReleaseTemporary of a texture not from the pool", () => { RenderTexture.ReleaseTemporary(new RenderTexture(8, 8, 0)); return "done"; });
            if (m_Frame == 21)
                Log("Release of the active texture", () => { RenderTexture t = new RenderTexture(8, 8, 0); RenderTexture.active = t; t.Release(); return (RenderTexture.active == null).ToString(); });
            if (m_Frame == 22)
                Application.CaptureScreenshot("painter-trials2.png");
            if (m_Frame == 23)
            {
                Log("Camera.Render of a DrawMesh for every camera", () => Filmed(null));
                Log("Camera.Render of a DrawMesh for that camera", () => Filmed(game.previewCamera));
            }
            if (m_Frame == 25)
                Log("a square of a shader that does not parse", () => { Material broken = new Material("Shader \"Painter/Broken\" { SubShader { Pass { Frobnicate On } } }"); Graphics.DrawMesh(m_Quad, Matrix4x4.TRS(new Vector3(-0.5f, 0.4f, -1f), Quaternion.identity, Vector3.one), broken, 0, game.previewCamera); Texture2D read = Film(); string r = ((Color32)read.GetPixel(32, 32)).ToString(); Object.Destroy(read); return r; });
            if (m_Frame == 24)
                Log("one property block reused for two draws", () => OneBlockTwice());
            if (m_Frame == 26)
            {
                m_Projections = game.view.projectionMatrix.ToString() + game.previewCamera.projectionMatrix.ToString();
                Application.CaptureScreenshot("painter-super.png", 2);
            }
            if (m_Frame == 28)
                Log("cameras after a screen shot of twice the size", () => (game.view.projectionMatrix.ToString() + game.previewCamera.projectionMatrix.ToString() == m_Projections ? "as before" : "changed: " + game.view.projectionMatrix + " " + game.previewCamera.projectionMatrix + " were " + m_Projections) + ", preview aspect " + game.previewCamera.aspect + ", main " + game.view.aspect + " rect " + game.view.rect + " " + game.previewCamera.rect);
            if (m_Frame == 30)
                Application.CaptureScreenshot("painter-trials3.png");
            if (m_Frame == 32)
            {
                Debug.Log("Painter trial: drawing frames -> through " + m_Frame);
                enabled = false;
            }
        }

        void OnPostRender()
        {
            if (m_Frame == 4)
            {
                GL.Begin(GL.LINES);
                GL.Vertex3(0, 0, 0);
                GL.Vertex3(1, 1, 0);
            }
            if (m_Frame == 5)
            {
                GL.PushMatrix();
                GL.LoadOrtho();
            }
            if (m_Frame == 27)
                Log("GL batches of 2400 vertices", () => LongBatches());
            if (m_Frame >= 26)
            {
                // A red square of lines 100 pixels from the bottom left, a green quad in the
                // top right tenth of the screen.
                m_Lines.SetPass(0);
                GL.PushMatrix();
                GL.LoadPixelMatrix();
                GL.Begin(GL.LINES);
                GL.Color(Color.red);
                Square(100, 100, 100);
                GL.End();
                GL.LoadOrtho();
                GL.Begin(GL.QUADS);
                GL.Color(Color.green);
                GL.Vertex3(0.9f, 0.9f, 0); GL.Vertex3(0.9f, 1f, 0); GL.Vertex3(1f, 1f, 0); GL.Vertex3(1f, 0.9f, 0);
                GL.End();
                GL.PopMatrix();
            }
        }

        // 1200 one-pixel vertical lines, 600 quads and 800 triangles, each more than one batch of
        // the device's, drawn at pixel places and read back from the screen: the count of each
        // kind that shows.
        string LongBatches()
        {
            m_Lines.SetPass(0);
            GL.PushMatrix();
            GL.LoadPixelMatrix();
            GL.Begin(GL.LINES);
            GL.Color(new Color(1f, 0f, 0f, 1f));
            for (int r = 0; r < 10; ++r)
                for (int c = 0; c < 120; ++c)
                {
                    GL.Vertex3(20.5f + 2 * c, 20 + 12 * r, 0);
                    GL.Vertex3(20.5f + 2 * c, 30 + 12 * r, 0);
                }
            GL.End();
            GL.Begin(GL.QUADS);
            GL.Color(new Color(0f, 1f, 0f, 1f));
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 120; ++c)
                {
                    float x = 20 + 2 * c, y = 150 + 12 * r;
                    GL.Vertex3(x, y, 0); GL.Vertex3(x, y + 10, 0); GL.Vertex3(x + 1, y + 10, 0); GL.Vertex3(x + 1, y, 0);
                }
            GL.End();
            GL.Begin(GL.TRIANGLES);
            GL.Color(new Color(0f, 0f, 1f, 1f));
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 100; ++c)
                {
                    float x = 20 + 2 * c, y = 220 + 12 * r;
                    GL.Vertex3(x, y, 0); GL.Vertex3(x, y + 10, 0); GL.Vertex3(x + 1.5f, y, 0);
                }
            GL.End();
            GL.PopMatrix();
            Texture2D read = new Texture2D(Screen.width, Screen.height, TextureFormat.RGB24, false);
            read.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0);
            int lines = 0, quads = 0, triangles = 0;
            for (int r = 0; r < 10; ++r)
                for (int c = 0; c < 120; ++c)
                    lines += read.GetPixel(20 + 2 * c, 25 + 12 * r).r > 0.9f ? 1 : 0;
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 120; ++c)
                    quads += read.GetPixel(20 + 2 * c, 155 + 12 * r).g > 0.9f ? 1 : 0;
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 100; ++c)
                    triangles += read.GetPixel(20 + 2 * c, 222 + 12 * r).b > 0.9f ? 1 : 0;
            Object.Destroy(read);
            return lines + " of 1200 lines, " + quads + " of 600 quads, " + triangles + " of 800 triangles";
        }

        static void Square(float x, float y, float side)
        {
            GL.Vertex3(x, y, 0); GL.Vertex3(x + side, y, 0);
            GL.Vertex3(x + side, y, 0); GL.Vertex3(x + side, y + side, 0);
            GL.Vertex3(x + side, y + side, 0); GL.Vertex3(x, y + side, 0);
            GL.Vertex3(x, y + side, 0); GL.Vertex3(x, y, 0);
        }

        void OnGUI()
        {
            if (m_Frame >= 26 && Event.current.type == EventType.Repaint)
            {
                // In the GUI: a blue square of lines at GUI pixels (150, 150) from the top left.
                m_Lines.SetPass(0);
                GL.PushMatrix();
                GL.LoadPixelMatrix(0, Screen.width, Screen.height, 0);
                GL.Begin(GL.LINES);
                GL.Color(Color.blue);
                Square(150, 150, 100);
                GL.End();
                GL.PopMatrix();
            }
            if (m_Frame >= 10 && m_Frame < 18 && Event.current.type == EventType.Repaint && game.PreviewTexture != null)
                Graphics.DrawTexture(new Rect(10, 100, 60, 60), game.PreviewTexture);
            if (m_Frame < 8 && Event.current.type == EventType.Repaint)
            {
                Graphics.DrawTexture(new Rect(10, 40, 50, 50), m_Empty);
                GUI.DrawTexture(new Rect(70, 40, 50, 50), m_Empty);
                Graphics.DrawTexture(new Rect(130, 40, 50, 50), m_Broken);
            }
        }
    }
}
