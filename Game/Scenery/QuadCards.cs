using System;
using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // Plane of a QuadMesh by its width and height axes: 0 forward/up, 1 back/up, 2 right/forward,
    // 3 right/back, 4 left/up, 5 right/up.
    public enum QuadOrientation
    {
        ForwardUp = 0,
        BackUp = 1,
        RightForward = 2,
        RightBack = 3,
        LeftUp = 4,
        RightUp = 5,
    }

    // Where the object's origin lies on the quad.
    public enum QuadAnchor
    {
        Center = 0,
        TopLeft = 1,
        Top = 2,
        TopRight = 3,
        Left = 4,
        Right = 5,
        BottomLeft = 6,
        Bottom = 7,
        BottomRight = 8,
    }

    // Module marker without fields or behaviour.
    public class QuadCards
    {
        public QuadCards() {}
    }

    // A single textured rectangle in one axis plane, given to the object's MeshFilter on start.
    public class QuadMesh : MonoBehaviour
    {
        public Mesh GeneratedMesh;
        public QuadOrientation Orientation = QuadOrientation.ForwardUp;
        public QuadAnchor Anchor = QuadAnchor.Center;
        // Width along WidthAxis and height along HeightAxis, world units.
        public Vector2 Size;
        public Rect UvRect;
        public bool UseVertexColor;
        public Color VertexColor = new Color(1f, 1f, 1f, 1f);
        public Vector3 WidthAxis;
        public Vector3 HeightAxis;
        public Vector2 PivotOffset;

        public const string MeshName = "Quad card";

        // Vertices 0-3 are top-left, top-right, bottom-left, bottom-right: both triangles wind
        // clockwise seen from the side opposite to Cross(WidthAxis, HeightAxis), the card's face.
        static readonly int[] s_Triangles = { 0, 1, 2, 2, 1, 3 };

        void Start()
        {
            Build();
        }

        public void Build()
        {
            switch ((int)Orientation)
            {
                case 0: WidthAxis = Vector3.forward; HeightAxis = Vector3.up; break;
                case 1: WidthAxis = Vector3.back; HeightAxis = Vector3.up; break;
                case 2: WidthAxis = Vector3.right; HeightAxis = Vector3.forward; break;
                case 3: WidthAxis = Vector3.right; HeightAxis = Vector3.back; break;
                case 4: WidthAxis = Vector3.left; HeightAxis = Vector3.up; break;
                case 5: WidthAxis = Vector3.right; HeightAxis = Vector3.up; break;
                default: return;
            }
            float w = Size.x;
            float h = Size.y;
            float ox = 0f;
            float oy = 0f;
            int anchor = (int)Anchor;
            if (anchor == 6 || anchor == 7 || anchor == 8)
                oy = h / 2f;
            if (anchor == 1 || anchor == 2 || anchor == 3)
                oy = -h / 2f;
            if (anchor == 1 || anchor == 4 || anchor == 6)
                ox = w / 2f;
            if (anchor == 3 || anchor == 5 || anchor == 8)
                ox = -w / 2f;
            PivotOffset = new Vector2(ox, oy);
            Vector3 r = WidthAxis;
            Vector3 u = HeightAxis;
            Vector3[] vertices = {
                r * (-w / 2f + ox) + u * (h / 2f + oy),
                r * (w / 2f + ox) + u * (h / 2f + oy),
                r * (-w / 2f + ox) + u * (-h / 2f + oy),
                r * (w / 2f + ox) + u * (-h / 2f + oy),
            };
            Rect uv = UvRect;
            Vector2[] uvs = {
                new Vector2(uv.x, uv.y + uv.height),
                new Vector2(uv.x + uv.width, uv.y + uv.height),
                new Vector2(uv.x, uv.y),
                new Vector2(uv.x + uv.width, uv.y),
            };
            Mesh mesh = new Mesh();
            GeneratedMesh = mesh;
            mesh.vertices = vertices;
            if (UseVertexColor)
                mesh.colors = new[] { VertexColor, VertexColor, VertexColor, VertexColor };
            mesh.uv = uvs;
            mesh.triangles = (int[])s_Triangles.Clone();
            mesh.RecalculateNormals();
            mesh.RecalculateBounds();
            mesh.name = MeshName;
            MeshFilter filter = (MeshFilter)GetComponent(typeof(MeshFilter));
            if (filter != null)
                filter.mesh = mesh;
            else
                Debug.LogWarning(MeshName + ": no MeshFilter on " + gameObject.name);
        }
    }

    // One run of cells of a sprite sheet, repeated a random number of times.
    [Serializable]
    public class SpriteSheetSequence
    {
        public int[] Frames;
        public int MinRepeats = 1;
        // Exclusive, as Random.Range of integers.
        public int MaxRepeats = 1;
        // Seconds each cell stays.
        public float FrameTime = 0.1f;
        public int Repeats = 1;
    }

    public enum SheetEndMode
    {
        StopAtStart = 0,
        HoldLast = 1,
        Loop = 2,
    }

    // Plays cell animations from a grid texture by moving its material's main texture offset;
    // cell 0 is at the bottom left. Restart and Resume come by message name.
    public class SpriteSheetAnimator : MonoBehaviour
    {
        public SpriteSheetSequence[] Sequences;
        public int Columns = 1;
        public int Rows = 1;
        public bool Playing = true;
        public SheetEndMode EndMode = SheetEndMode.Loop;
        public int CurrentCell;
        public int FrameIndex;
        public int SequenceIndex;
        public int PassCount;
        // Time.time at which the next cell is due.
        public float NextFrameTime = 1f;
        public float CellWidth = 1f;
        public float CellHeight = 1f;

        public const string EmptyWarning = "SpriteSheetAnimator: nothing to play on ";

        bool HasFrames()
        {
            if (Sequences == null || Sequences.Length == 0)
                return false;
            if (SequenceIndex < 0 || SequenceIndex >= Sequences.Length)
                return false;
            SpriteSheetSequence current = Sequences[SequenceIndex];
            return current != null && current.Frames != null && current.Frames.Length > 0;
        }

        void Start()
        {
            if (!HasFrames())
            {
                Debug.LogWarning(EmptyWarning + gameObject.name);
                return;
            }
            CellWidth = 1f / Columns;
            CellHeight = 1f / Rows;
            if (renderer != null)
                renderer.material.textureScale = new Vector2(CellWidth, CellHeight);
            SpriteSheetSequence current = Sequences[SequenceIndex];
            NextFrameTime = Time.time + current.FrameTime;
            CurrentCell = current.Frames[0];
            foreach (SpriteSheetSequence sequence in Sequences)
            {
                if (sequence != null)
                    DrawRepeats(sequence);
            }
        }

        static void DrawRepeats(SpriteSheetSequence sequence)
        {
            sequence.Repeats = Random.Range(sequence.MinRepeats, sequence.MaxRepeats);
        }

        void Update()
        {
            if (!Playing || !HasFrames() || !(Time.time > NextFrameTime))
                return;
            SpriteSheetSequence current = Sequences[SequenceIndex];
            if (PassCount < current.Repeats)
            {
                ++FrameIndex;
                if (FrameIndex >= current.Frames.Length - 1)
                    ++PassCount;
                FrameIndex = FrameIndex % current.Frames.Length;
            }
            else
            {
                PassCount = 0;
                DrawRepeats(current);
                ++SequenceIndex;
                FrameIndex = 0;
                if (SequenceIndex >= Sequences.Length)
                {
                    switch (EndMode)
                    {
                        case SheetEndMode.StopAtStart:
                            Restart(false);
                            break;
                        case SheetEndMode.HoldLast:
                            SequenceIndex = Sequences.Length - 1;
                            enabled = false;
                            break;
                        default:
                            SequenceIndex = 0;
                            FrameIndex = 0;
                            DrawRepeats(Sequences[0]);
                            break;
                    }
                }
                if (!HasFrames())
                    return;
                current = Sequences[SequenceIndex];
            }
            CurrentCell = current.Frames[FrameIndex];
            NextFrameTime = Time.time + current.FrameTime;
            ApplyCell();
        }

        public void ApplyCell()
        {
            int columns = Columns > 0 ? Columns : 1;
            int column = CurrentCell % columns;
            int row = CurrentCell / columns;
            if (renderer != null)
                renderer.material.textureOffset = new Vector2(column * CellWidth, row * CellHeight);
        }

        public void Restart(bool play)
        {
            Playing = play;
            FrameIndex = 0;
            SequenceIndex = 0;
            PassCount = 0;
            if (!HasFrames())
                return;
            NextFrameTime = Time.time + Sequences[0].FrameTime;
            CurrentCell = Sequences[0].Frames[0];
        }

        public void Resume()
        {
            Playing = true;
        }
    }

    // A script slot with two empty callbacks, for objects that only need one.
    public class EmptyBehaviour : MonoBehaviour
    {
        void Start() {}

        void Update() {}
    }
}
