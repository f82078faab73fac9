using System;
using System.Collections.Generic;
using System.IO;
using IlvarEngine;

namespace Painter
{
    public enum Tool { Brush, Bucket, Stamp }

    // The painting toy: the canvas is a Texture2D the mouse paints into (dabs into a copy of its
    // pixels, SetPixels32 and Apply once a frame), the bucket fills the area of one colour under the
    // pointer, the stamp puts a star on the canvas: a mesh built here, drawn every frame with
    // Graphics.DrawMesh and a property block of its own colour. The preview camera films the canvas
    // into a render texture shown small in a corner; the palette is drawn with Graphics.DrawTexture.
    // Save puts the stamps into the picture and writes it as "painting.png" in
    // Application.persistentDataPath, read back at the next start; Shot captures the screen.
    public class PainterGame : MonoBehaviour
    {
        public Renderer canvas;
        public Renderer preview;
        public Camera view;
        public Camera previewCamera;

        public const int Side = 256;
        public const string SavedName = "painting.png";
        public const string ShotName = "painter-shot.png";
        public static readonly Color Paper = new Color(1f, 1f, 0.96f, 1f);
        public static readonly Color[] Palette = {
            new Color(0.1f, 0.1f, 0.1f, 1f), new Color(0.9f, 0.15f, 0.1f, 1f), new Color(0.1f, 0.45f, 0.95f, 1f),
            new Color(0.15f, 0.7f, 0.2f, 1f), new Color(1f, 0.8f, 0.1f, 1f), Paper };

        const string TextureShader = "Shader \"Painter/Unlit\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } " +
                                     "SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } }";
        const string StampShader = "Shader \"Painter/Stamp\" { Properties { _Color (\"Tint\", Color) = (1, 1, 1, 1) } " +
                                   "SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { Cull Off ZWrite Off ZTest Always " +
                                   "BindChannels { Bind \"vertex\", vertex Bind \"color\", color } " +
                                   "SetTexture [_Dummy] { constantColor [_Color] combine primary * constant } } } }";

        public Texture2D Picture { get; private set; }
        public RenderTexture PreviewTexture { get; private set; }
        public Mesh Star { get; private set; }
        public Tool Current = Tool.Brush;
        public int ColourIndex = 1;
        public int BrushRadius = 6;
        public int Applies { get; private set; }
        public string Status = "";

        Color32[] m_Pixels;
        bool m_Dirty;
        Material m_StampMaterial;
        Texture2D[] m_Swatches;
        readonly List<Matrix4x4> m_Stamps = new List<Matrix4x4>();
        readonly List<MaterialPropertyBlock> m_StampColours = new List<MaterialPropertyBlock>();
        Vector2 m_LastPaint = new Vector2(-1f, -1f);
        int m_PreviewWidth, m_PreviewHeight;

        public string SavedPath { get { return Path.Combine(Application.persistentDataPath, SavedName); } }
        public int StampCount { get { return m_Stamps.Count; } }

        void Start()
        {
            Picture = new Texture2D(Side, Side, TextureFormat.ARGB32, false);
            Picture.wrapMode = TextureWrapMode.Clamp;
            m_Pixels = new Color32[Side * Side];
            Clear();
            Load();
            canvas.material = new Material(TextureShader);
            canvas.material.mainTexture = Picture;

            MakePreview();
            preview.material = new Material(TextureShader);
            preview.material.mainTexture = PreviewTexture;

            Star = MakeStar(5, 0.5f, 0.22f);
            m_StampMaterial = new Material(StampShader);
            m_Swatches = new Texture2D[Palette.Length];
            for (int i = 0; i < Palette.Length; ++i)
            {
                m_Swatches[i] = new Texture2D(2, 2);
                m_Swatches[i].SetPixels(new[] { Palette[i], Palette[i], Palette[i], Palette[i] });
                m_Swatches[i].Apply();
            }
        }

        // The preview's texture is a third of the screen's width a side: made again when the
        // window is resized, the old one released while its camera and screen let it go.
        void MakePreview()
        {
            m_PreviewWidth = Screen.width;
            m_PreviewHeight = Screen.height;
            if (PreviewTexture != null)
            {
                previewCamera.targetTexture = null;
                PreviewTexture.Release();
                Destroy(PreviewTexture);
            }
            int side = Mathf.Clamp(Screen.width / 3, 16, 512);
            PreviewTexture = new RenderTexture(side, side, 16);
            previewCamera.targetTexture = PreviewTexture;
            if (preview.material != null)
                preview.material.mainTexture = PreviewTexture;
        }

        // A star of the given points: a fan around the middle, each point's tip white, the middle
        // the colour the property block tints.
        public static Mesh MakeStar(int points, float outer, float inner)
        {
            Vector3[] vertices = new Vector3[2 * points + 1];
            Color[] colours = new Color[vertices.Length];
            Vector2[] uv = new Vector2[vertices.Length];
            int[] triangles = new int[3 * 2 * points];
            vertices[0] = Vector3.zero;
            colours[0] = Color.white;
            uv[0] = new Vector2(0.5f, 0.5f);
            for (int i = 0; i < 2 * points; ++i)
            {
                float angle = Mathf.PI * 0.5f + i * Mathf.PI / points;
                float r = (i & 1) == 0 ? outer : inner;
                vertices[i + 1] = new Vector3(Mathf.Cos(angle) * r, Mathf.Sin(angle) * r, 0f);
                colours[i + 1] = (i & 1) == 0 ? new Color(1f, 1f, 1f, 1f) : new Color(0.7f, 0.7f, 0.7f, 1f);
                uv[i + 1] = new Vector2(0.5f + vertices[i + 1].x, 0.5f + vertices[i + 1].y);
                triangles[3 * i] = 0;
                triangles[3 * i + 1] = 1 + (i + 1) % (2 * points);
                triangles[3 * i + 2] = 1 + i;
            }
            Mesh mesh = new Mesh();
            mesh.name = "Star";
            mesh.vertices = vertices;
            mesh.colors = colours;
            mesh.uv = uv;
            mesh.triangles = triangles;
            mesh.RecalculateNormals();
            mesh.RecalculateBounds();
            return mesh;
        }

        public void Clear()
        {
            Color32 paper = Paper;
            for (int i = 0; i < m_Pixels.Length; ++i)
                m_Pixels[i] = paper;
            Picture.SetPixels32(m_Pixels);
            Picture.Apply();
            ++Applies;
            m_Stamps.Clear();
            m_StampColours.Clear();
        }

        // The canvas pixel under a screen point, false off the canvas.
        public bool CanvasPixel(Vector3 screen, out int x, out int y)
        {
            x = y = -1;
            Ray ray = view.ScreenPointToRay(screen);
            Transform t = canvas.transform;
            Plane plane = new Plane(-t.forward, t.position);
            float enter;
            if (!plane.Raycast(ray, out enter))
                return false;
            Vector3 local = t.InverseTransformPoint(ray.GetPoint(enter));
            if (local.x < -0.5f || local.x > 0.5f || local.y < -0.5f || local.y > 0.5f)
                return false;
            x = Mathf.Clamp((int)((local.x + 0.5f) * Side), 0, Side - 1);
            y = Mathf.Clamp((int)((local.y + 0.5f) * Side), 0, Side - 1);
            return true;
        }

        public Vector3 CanvasWorld(int x, int y)
        {
            return canvas.transform.TransformPoint(new Vector3((x + 0.5f) / Side - 0.5f, (y + 0.5f) / Side - 0.5f, 0f));
        }

        // A round dab of the brush's radius; a stroke joins its dabs so a fast drag stays a line.
        public void Dab(int cx, int cy, Color colour)
        {
            Vector2 here = new Vector2(cx, cy);
            int steps = m_LastPaint.x < 0f ? 1 : Mathf.Max(1, Mathf.CeilToInt(Vector2.Distance(m_LastPaint, here) / Mathf.Max(1f, BrushRadius * 0.5f)));
            Color32 paint = colour;
            for (int s = 1; s <= steps; ++s)
            {
                Vector2 p = m_LastPaint.x < 0f ? here : Vector2.Lerp(m_LastPaint, here, s / (float)steps);
                int px = Mathf.RoundToInt(p.x), py = Mathf.RoundToInt(p.y);
                for (int y = Math.Max(0, py - BrushRadius); y <= Math.Min(Side - 1, py + BrushRadius); ++y)
                    for (int x = Math.Max(0, px - BrushRadius); x <= Math.Min(Side - 1, px + BrushRadius); ++x)
                        if ((x - px) * (x - px) + (y - py) * (y - py) <= BrushRadius * BrushRadius)
                            m_Pixels[y * Side + x] = paint;
            }
            m_LastPaint = here;
            m_Dirty = true;
        }

        public void EndStroke()
        {
            m_LastPaint = new Vector2(-1f, -1f);
        }

        // Fills the area of the colour under (x, y) with the colour; the count of pixels changed.
        public int Fill(int x, int y, Color colour)
        {
            Flush();
            Color32[] pixels = Picture.GetPixels32();
            Color32 from = pixels[y * Side + x], to = colour;
            if (Same(from, to))
                return 0;
            int changed = 0;
            Stack<int> open = new Stack<int>();
            open.Push(y * Side + x);
            while (open.Count > 0)
            {
                int i = open.Pop();
                if (!Same(pixels[i], from))
                    continue;
                pixels[i] = to;
                ++changed;
                int px = i % Side, py = i / Side;
                if (px > 0) open.Push(i - 1);
                if (px < Side - 1) open.Push(i + 1);
                if (py > 0) open.Push(i - Side);
                if (py < Side - 1) open.Push(i + Side);
            }
            m_Pixels = pixels;
            m_Dirty = true;
            return changed;
        }

        static bool Same(Color32 a, Color32 b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }

        public void Stamp(int x, int y, Color colour, float size, float turn)
        {
            m_Stamps.Add(Matrix4x4.TRS(CanvasWorld(x, y) + new Vector3(0f, 0f, -0.01f), Quaternion.Euler(0f, 0f, turn), new Vector3(size, size, 1f)));
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.AddColor("_Color", colour);
            m_StampColours.Add(block);
        }

        // Puts what was painted this frame on the texture: one Apply however many dabs.
        public void Flush()
        {
            if (!m_Dirty)
                return;
            Picture.SetPixels32(m_Pixels);
            Picture.Apply();
            ++Applies;
            m_Dirty = false;
        }

        // Puts the stamps into the picture: the preview camera films the canvas alone, edge to edge,
        // into a render texture of the picture's size, which is read back into the picture
        // (ReadPixels takes an ARGB32 or RGB24 texture: the picture is ARGB32).
        public void Bake()
        {
            if (m_Stamps.Count == 0)
                return;
            Flush();
            RenderTexture target = RenderTexture.GetTemporary(Side, Side, 16);
            float size = previewCamera.orthographicSize;
            Vector3 place = previewCamera.transform.position;
            previewCamera.orthographicSize = canvas.transform.lossyScale.y * 0.5f;
            previewCamera.transform.position = new Vector3(canvas.transform.position.x, canvas.transform.position.y, place.z);
            previewCamera.targetTexture = target;
            // The stamps of this frame may not have been queued yet: queue them for this camera.
            for (int i = 0; i < m_Stamps.Count; ++i)
                Graphics.DrawMesh(Star, m_Stamps[i], m_StampMaterial, 0, previewCamera, 0, m_StampColours[i]);
            previewCamera.Render();
            RenderTexture previous = RenderTexture.active;
            RenderTexture.active = target;
            Picture.ReadPixels(new Rect(0, 0, Side, Side), 0, 0);
            RenderTexture.active = previous;
            previewCamera.targetTexture = PreviewTexture;
            previewCamera.orthographicSize = size;
            previewCamera.transform.position = place;
            RenderTexture.ReleaseTemporary(target);
            m_Pixels = Picture.GetPixels32();
            Picture.Apply();
            ++Applies;
            m_Stamps.Clear();
            m_StampColours.Clear();
        }

        public bool Save()
        {
            Bake();
            Flush();
            try
            {
                Directory.CreateDirectory(Application.persistentDataPath);
                File.WriteAllBytes(SavedPath, Picture.EncodeToPNG());
                Status = "Saved";
                return true;
            }
            catch (Exception e)
            {
                Status = "Not saved: " + e.Message;
                Debug.LogWarning("Painter: the picture could not be saved: " + e.Message);
                return false;
            }
        }

        // The saved picture, when there is one that reads as a picture of the canvas's size.
        void Load()
        {
            if (!File.Exists(SavedPath))
                return;
            Texture2D read = new Texture2D(2, 2);
            if (!read.LoadImage(File.ReadAllBytes(SavedPath)) || read.width != Side || read.height != Side)
            {
                Status = "The saved picture could not be read";
                Debug.LogWarning("Painter: " + SavedPath + " is not a " + Side + " x " + Side + " picture (" + read.width + " x " + read.height + "): a new canvas");
                Destroy(read);
                return;
            }
            m_Pixels = read.GetPixels32();
            Destroy(read);
            Picture.SetPixels32(m_Pixels);
            Picture.Apply();
            ++Applies;
            Status = "Loaded the saved picture";
        }

        bool OnGui(Vector3 screen)
        {
            return Screen.height - screen.y > Screen.height - ToolbarHeight();
        }

        float ToolbarHeight()
        {
            return Mathf.Min(Screen.height * 0.22f, 170f);
        }

        public bool Steered;

        void Update()
        {
            if (Screen.width != m_PreviewWidth || Screen.height != m_PreviewHeight)
                MakePreview();
            if (!Steered)
            {
                int x, y;
                if (Input.GetMouseButton(0) && !OnGui(Input.mousePosition) && CanvasPixel(Input.mousePosition, out x, out y))
                {
                    if (Current == Tool.Brush)
                        Dab(x, y, Palette[ColourIndex]);
                    else if (Input.GetMouseButtonDown(0) && Current == Tool.Bucket)
                        Fill(x, y, Palette[ColourIndex]);
                    else if (Input.GetMouseButtonDown(0) && Current == Tool.Stamp)
                        Stamp(x, y, Palette[ColourIndex], 0.6f + 0.1f * (m_Stamps.Count % 4), 17f * m_Stamps.Count);
                }
                else
                    EndStroke();
            }
            Flush();
            for (int i = 0; i < m_Stamps.Count; ++i)
                Graphics.DrawMesh(Star, m_Stamps[i], m_StampMaterial, 0, null, 0, m_StampColours[i]);
        }

        void OnGUI()
        {
            // The bottom bar's left part: the palette (swatches drawn with Graphics.DrawTexture, a
            // button under each) and the tools; the preview takes its right part.
            float w = Screen.width, h = Screen.height, bar = ToolbarHeight(), top = h - bar, left = w * 0.64f - 8;
            GUI.Label(new Rect(8, 8, w - 16, 44), Current + "  radius " + BrushRadius + "  stamps " + m_Stamps.Count + "  " + Status);
            float cell = left / Palette.Length;
            for (int i = 0; i < Palette.Length; ++i)
            {
                Rect swatch = new Rect(8 + i * cell + 2, top + 4, cell - 4, bar * 0.25f);
                if (Event.current.type == EventType.Repaint)
                    Graphics.DrawTexture(swatch, m_Swatches[i]);
                if (GUI.Button(new Rect(swatch.x, swatch.yMax + 2, swatch.width, 16), i == ColourIndex ? "^" : ""))
                    ColourIndex = i;
            }
            string[] names = { "Brush", "Bucket", "Stamp", "Size", "Clear", "Save", "Shot" };
            float row = top + 4 + bar * 0.25f + 22, bw = left / 3f, bh = (h - row - 4) / 3f - 3;
            for (int i = 0; i < names.Length; ++i)
            {
                string text = i < 3 && (int)Current == i ? "[" + names[i] + "]" : names[i];
                if (!GUI.Button(new Rect(8 + (i % 3) * bw, row + (i / 3) * (bh + 3), bw - 4, bh), text))
                    continue;
                if (i < 3)
                    Current = (Tool)i;
                else if (i == 3)
                    BrushRadius = BrushRadius >= 16 ? 2 : BrushRadius * 2;
                else if (i == 4)
                {
                    Clear();
                    Status = "";
                }
                else if (i == 5)
                    Save();
                else
                {
                    Application.CaptureScreenshot(ShotName);
                    Status = "Screen shot " + ShotName;
                }
            }
        }
    }
}
