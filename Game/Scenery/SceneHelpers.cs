using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // A background camera rig moving with the main camera by a share of its travel; orders its
    // layers' draw queue from 1000 up, one number per layer.
    public class ParallaxLayers : MonoBehaviour
    {
        public float Factor = 0.1f;
        public Transform MainCamera;
        public GameObject[] Layers = new GameObject[0];
        public Vector3 StartPosition;
        public Vector3 Origin;

        public const int FirstQueue = 1000;

        void Start()
        {
            StartPosition = transform.position;
            Camera main = Camera.main;
            MainCamera = main != null ? main.transform : null;
            Origin = Vector3.zero;
            OverlayCamera effects = OverlayCamera.Instance;
            if (effects != null)
                effects.linkedCamera = camera;
            int queue = FirstQueue;
            if (Layers == null)
                return;
            foreach (GameObject layer in Layers)
            {
                if (layer != null)
                {
                    if (layer.renderer != null)
                    {
                        layer.renderer.material.renderQueue = queue;
                    }
                    else
                    {
                        Transform holder = layer.transform;
                        for (int i = 0; i < holder.childCount; ++i)
                        {
                            Renderer child = holder.GetChild(i).renderer;
                            if (child != null)
                                child.material.renderQueue = queue;
                        }
                    }
                }
                ++queue;
            }
        }

        void LateUpdate()
        {
            if (MainCamera == null)
                return;
            transform.position = StartPosition + (MainCamera.position - Origin) * Factor;
        }
    }

    // A shadow marker on the back wall behind a flying body: it slides sideways, grows and rolls
    // with the body as it comes forward.
    public class WallShadow : MonoBehaviour
    {
        public GameObject MarkerPrefab;
        public GameObject Marker;
        public Vector3 MarkerBaseScale;
        // World z of the back wall.
        public float WallZ = 6.8f;
        public bool Hidden;

        // z at which a body touches the wall, and the distance in front of it of the full effect.
        const float kContactZ = 6.9f;
        const float kFullDistance = 30f;

        void Start()
        {
            if (MarkerPrefab != null)
            {
                Spawner spawner = Spawner.Instance;
                Marker = spawner != null ? spawner.Spawn(MarkerPrefab) : (GameObject)Instantiate(MarkerPrefab);
            }
            if (Marker != null)
                MarkerBaseScale = Marker.transform.localScale;
            LateUpdate();
        }

        void LateUpdate()
        {
            if (Marker == null || Hidden)
                return;
            Vector3 p = transform.position;
            float t = Mathf.Clamp(kContactZ - p.z, 0f, kFullDistance) / kFullDistance;
            Transform marker = Marker.transform;
            marker.position = new Vector3(p.x + t * 10f, p.y, WallZ);
            marker.localScale = Vector3.Lerp(MarkerBaseScale, MarkerBaseScale * 1.3f, t);
            Vector3 a = new Vector3(p.x, p.y, 0f);
            Vector3 tip = p + transform.up;
            Vector3 b = new Vector3(tip.x, tip.y, 0f);
            Vector3 d = (b - a).normalized;
            float angle = Mathf.Atan2(d.y, d.x) * 57.29578f - 90f;
            marker.localRotation = Quaternion.AngleAxis(angle, Vector3.forward);
        }

        void OnDisable()
        {
            LateUpdate();
            if (Marker != null && Marker.renderer != null)
                Marker.renderer.enabled = false;
        }

        void OnDestroy()
        {
            if (Marker != null)
                Destroy(Marker);
        }
    }

    // A line growing from its anchor toward 1.9 times its end's rest offset, 0.05 of the way per
    // frame, fading in with its length; FadeOut (by message name) fades it and removes it.
    public class StretchLine : MonoBehaviour
    {
        public GameObject End;
        public LineRenderer Line;
        public float Alpha = 1f;
        // Change of Alpha per frame.
        public float AlphaRate;
        public Vector3 EndRestLocal;
        public float Progress;

        // Length at which the line is fully opaque, world units.
        const float kOpaqueLength = 25f;

        void Start()
        {
            if (Line == null)
                Line = (LineRenderer)GetComponent(typeof(LineRenderer));
            if (End == null)
                return;
            EndRestLocal = End.transform.localPosition;
            End.transform.localPosition = Vector3.zero;
        }

        void Update()
        {
            if (End == null)
                return;
            Transform end = End.transform;
            end.localPosition = Vector3.Lerp(Vector3.zero, EndRestLocal * 1.9f, Progress);
            Progress += 0.05f;
            float f = Mathf.Clamp(end.localPosition.magnitude, 0f, kOpaqueLength) / kOpaqueLength;
            if (Line != null)
            {
                Line.SetPosition(1, end.localPosition);
                Line.SetColors(new Color(1f, 1f, 1f, 0f), new Color(1f, 1f, 1f, f * Alpha));
            }
            Alpha = Mathf.Clamp01(Alpha + AlphaRate);
        }

        public void FadeOut()
        {
            AlphaRate = -0.05f;
            Destroy(gameObject, Time.timeScale * 1f);
        }
    }

    // Hands bones to the skinned mesh and grows its bounds so that it is not culled too early.
    public class SkinnedBoundsFix : MonoBehaviour
    {
        public Transform[] Bones = new Transform[0];

        void Start()
        {
            SkinnedMeshRenderer skinned = GetComponent<SkinnedMeshRenderer>();
            if (skinned == null)
                return;
            skinned.bones = Bones;
            Bounds b = skinned.localBounds;
            b.Expand(new Vector3(0f, 0.4f, 0f));
            skinned.localBounds = b;
            PropActions.Report("SkinnedBoundsFix");
        }
    }
}
