using IlvarEngine;

namespace IlvarGame.Presentation
{
    // Edge codes of the screen-edge anchors.
    public static class VerticalEdge
    {
        public const int None = 0;
        public const int Top = 1;
        public const int Bottom = 2;
    }

    public static class HorizontalEdge
    {
        public const int None = 0;
        public const int Left = 1;
        public const int Right = 2;
    }

    // The fit both anchors share: moves target so that the bounds (read again at each step)
    // touch the chosen screen edges as seen by the camera, keeping the corner's depth, plus the
    // offset once per step.
    public static class EdgeFit
    {
        public static void Fit(Camera cam, Transform target, System.Func<Bounds> bounds, int verticalEdge,
            int horizontalEdge, Vector3 offset)
        {
            float width = Screen.width;
            float height = Screen.height;
            if (verticalEdge == VerticalEdge.Top)
            {
                Vector3 corner = bounds().max;
                Vector3 s = cam.WorldToScreenPoint(corner);
                Vector3 w = cam.ScreenToWorldPoint(new Vector3(s.x, height, s.z));
                Vector3 p = target.position;
                p.y += w.y - corner.y;
                target.position = p + offset;
            }
            if (verticalEdge == VerticalEdge.Bottom)
            {
                Vector3 corner = bounds().min;
                Vector3 s = cam.WorldToScreenPoint(corner);
                Vector3 w = cam.ScreenToWorldPoint(new Vector3(s.x, 0f, s.z));
                Vector3 p = target.position;
                p.y += w.y - corner.y;
                target.position = p + offset;
            }
            if (horizontalEdge == HorizontalEdge.Right)
            {
                Vector3 corner = bounds().max;
                Vector3 s = cam.WorldToScreenPoint(corner);
                Vector3 w = cam.ScreenToWorldPoint(new Vector3(width, s.y, s.z));
                Vector3 p = target.position;
                p.x += w.x - corner.x;
                target.position = p + offset;
            }
            if (horizontalEdge == HorizontalEdge.Left)
            {
                Vector3 corner = bounds().min;
                Vector3 s = cam.WorldToScreenPoint(corner);
                Vector3 w = cam.ScreenToWorldPoint(new Vector3(0f, s.y, s.z));
                Vector3 p = target.position;
                p.x += w.x - corner.x;
                target.position = p + offset;
            }
        }
    }

    // Fits a target (its own transform by default) to the screen edges by a renderer's bounds (its
    // own or boundsSource's); retries each frame until both exist, then fits once.
    public class ScreenEdgeAnchor : MonoBehaviour
    {
        public Camera viewCamera;
        public Transform target;
        public GameObject boundsSource;
        public Renderer boundsRenderer;
        public int verticalEdge;
        public int horizontalEdge;
        public Vector3 offset = Vector3.zero;
        public bool anchored;

        void Awake()
        {
            anchored = false;
            if (target == null)
                target = transform;
            boundsRenderer = boundsSource == null ? renderer : boundsSource.renderer;
        }

        void Update()
        {
            if (!anchored)
                Anchor();
        }

        public void Anchor()
        {
            if (boundsRenderer == null || target == null)
                return;
            anchored = true;
            if (verticalEdge == VerticalEdge.None && horizontalEdge == HorizontalEdge.None)
                return;
            Camera cam = viewCamera != null ? viewCamera : Camera.main;
            if (cam == null)
                return;
            Renderer source = boundsRenderer;
            EdgeFit.Fit(cam, target, () => source.bounds, verticalEdge, horizontalEdge, offset);
        }
    }

    // Fits its own object to the screen edges by its collider's bounds, once at start-up.
    public class ColliderEdgeAnchor : MonoBehaviour
    {
        public Camera viewCamera;
        public int verticalEdge;
        public int horizontalEdge;
        public Vector3 offset = Vector3.zero;

        void Start()
        {
            Collider own = collider;
            Camera cam = viewCamera != null ? viewCamera : Camera.main;
            if (own == null || cam == null)
                return;
            EdgeFit.Fit(cam, transform, () => own.bounds, verticalEdge, horizontalEdge, offset);
        }
    }

    // Writes its counter into its label every frame.
    public class CounterLabel : MonoBehaviour
    {
        public TextLabel label;
        public int count;

        void Start()
        {
            count = 1;
        }

        void Update()
        {
            if (label != null)
                label.Apply(count.ToString());
        }
    }
}
