using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame.Presentation
{
    // Scrolls its material's main texture by speed per frame (scaled by the time scale, not by
    // the frame time), standing still while the round is paused. This presentation scroller is
    // apart from the game rules' one of the same name.
    public class TextureScroller : MonoBehaviour
    {
        public Vector2 speed;
        public Vector2 offset;

        void Update()
        {
            RoundController round = RoundController.Instance;
            if (round != null && round.paused)
                return;
            if (renderer != null)
                renderer.material.textureOffset = offset;
            offset += speed * Time.timeScale;
            offset.x = Wrap(offset.x);
            offset.y = Wrap(offset.y);
        }

        static float Wrap(float value)
        {
            if (value > 1f)
                return value - 1f;
            if (value < -1f)
                return value + 1f;
            return value;
        }
    }

    // A three-frame flash: a bright light switched off on the fourth update.
    public class FlashLight : MonoBehaviour
    {
        public Light flash;
        public int framesLeft;

        void Start()
        {
            // Adds a light only when the object has none, so it ends with exactly one.
            flash = GetComponent<Light>();
            if (flash == null)
                flash = gameObject.AddComponent<Light>();
            flash.range = 32f;
            flash.intensity = 4f;
            framesLeft = 3;
        }

        void Update()
        {
            if (flash == null || !flash.enabled)
                return;
            int before = framesLeft--;
            if (before <= 0)
            {
                flash.enabled = false;
                enabled = false;
            }
        }
    }

    // Steps its mesh's texture coordinates through a sheet of columns × rows cells as phase runs
    // from 0 to 1 (speed per second); loops 1 ends the object after one pass, more count down,
    // 0 or less repeat without end.
    public class SpriteSheetAnimator : MonoBehaviour
    {
        public int columns = 1;
        public int rows = 1;
        public int loops;
        public float speed = 1f;
        public float startPhase;
        public float phase;
        public int frameCount;
        public Vector2 cellSize;
        public Vector2[] baseUVs;
        public Vector2[] workingUVs;
        public MeshFilter meshFilter;
        public Mesh mesh;

        void Start()
        {
            phase = startPhase;
            frameCount = columns * rows;
            cellSize = new Vector2(1f / columns, 1f / rows);
            meshFilter = GetComponent<MeshFilter>();
            Init();
        }

        public void Init()
        {
            mesh = meshFilter != null ? meshFilter.mesh : null;
            if (mesh == null)
                return;
            baseUVs = mesh.uv;
            workingUVs = new Vector2[baseUVs.Length];
        }

        void Update()
        {
            if (mesh == null)
            {
                Init();
                return;
            }
            if (phase >= 0f && speed > 0f && baseUVs != null && baseUVs.Length > 0 && frameCount > 1)
            {
                if (renderer != null && !renderer.enabled)
                    renderer.enabled = true;
                int n = Mathf.RoundToInt(phase * frameCount);
                int row = n / columns;
                int column = n - row * columns;
                Vector2 shift = new Vector2(cellSize.x * (column - 1), cellSize.y * row);
                for (int i = 0; i < baseUVs.Length; ++i)
                    workingUVs[i] = baseUVs[i] + shift;
                mesh.uv = workingUVs;
            }
            else if (renderer != null && renderer.enabled)
            {
                renderer.enabled = false;
            }
            phase += Time.deltaTime * speed;
            if (phase >= 1f)
            {
                phase -= 1f;
                if (loops == 1)
                    Object.Destroy(gameObject);
                else if (loops > 1)
                    --loops;
            }
        }
    }

    // A hint picture that rises in when shown and sinks out when the start-up sequence finishes
    // or the loading banner has loaded; sized by the screen's aspect.
    public class HintPopup : MonoBehaviour
    {
        public Transform target;
        public AnimationCurve showCurve;
        public AnimationCurve hideCurve;
        // 0 leaves the coordinate; 1 and 2 put the picture against one side.
        public int horizontalAnchor;
        public int verticalAnchor;
        public float showSpeed = 1f;
        public float hideSpeed = 1f;
        public float narrowScale = 1f;
        public float mediumScale = 1f;
        public float wideScale = 1f;
        public Vector2 scaleMultiplier = Vector2.one;
        public Color fromColor;
        public Color toColor;
        // Real seconds.
        public double startTime;
        public float progress;
        // Set in the scene: shown from start-up.
        public bool isActive;
        public bool showRequested;
        public bool hideRequested;

        AnimationCurve m_Curve;
        float m_Speed;
        bool m_Hiding;
        bool m_HiddenReported;
        static readonly Color kGrey = new Color(0.5f, 0.5f, 0.5f, 0.5f);

        void Start()
        {
            startTime = Time.realtimeSinceStartup + 100.0;
            float a = (float)Screen.height / Screen.width;
            float s = a >= 1.7f ? wideScale : a >= 1.49f ? mediumScale : narrowScale;
            if (target != null)
            {
                Vector3 scale = target.localScale;
                target.localScale = new Vector3(s * scaleMultiplier.x, s / a * scaleMultiplier.y, scale.z);
                Vector3 size = target.localScale;
                Vector3 p = target.position;
                if (verticalAnchor == 2)
                    p.y = size.y / 2f;
                else if (verticalAnchor == 1)
                    p.y = 1f - size.y / 2f;
                if (horizontalAnchor == 1)
                    p.x = size.x / 2f;
                else if (horizontalAnchor == 2)
                    p.x = 1f - size.x / 2f;
                target.position = p;
            }
            m_Curve = showCurve;
            m_Speed = showSpeed;
            fromColor = Color.black;
            toColor = kGrey;
            BootSequence.Finished += RequestHide;
            LoadingBanner.Loaded += RequestHide;
            if (isActive)
                showRequested = true;
        }

        void RequestHide()
        {
            hideRequested = true;
        }

        void Update()
        {
            double now = Time.realtimeSinceStartup;
            if (showRequested)
            {
                showRequested = false;
                isActive = true;
                startTime = now;
            }
            if (hideRequested)
            {
                hideRequested = false;
                isActive = true;
                m_Curve = hideCurve;
                m_Speed = hideSpeed;
                m_Hiding = true;
                fromColor = kGrey;
                toColor = new Color(0f, 0f, 0f, 0f);
                startTime = now;
            }
            progress = Mathf.Clamp01((float)(now - startTime) * m_Speed);
            if (!isActive)
                return;
            Vector3 p = transform.position;
            p.y = (m_Curve != null ? m_Curve.Evaluate(progress) : 0f) * 0.25f - 0.25f;
            transform.position = p;
            GUITexture picture = target != null ? target.GetComponent<GUITexture>() : null;
            if (picture != null)
                picture.color = Color.Lerp(fromColor, toColor, progress);
            // Gone to the end of its hide: what the hint is there for, told once.
            if (m_Hiding && progress >= 1f && !m_HiddenReported)
            {
                m_HiddenReported = true;
                PropActions.Report("HintPopup");
            }
        }

        void OnDestroy()
        {
            BootSequence.Finished -= RequestHide;
            LoadingBanner.Loaded -= RequestHide;
        }
    }

    // Builds a grid of light-probe test objects while the scene is edited; in the player it only
    // records its mode and goes.
    public class ProbeGridBuilder : MonoBehaviour
    {
        public GameObject prefab;
        public GameObject[] generated = new GameObject[0];
        // 0 nothing, 1 and 2 a grid.
        public int mode;
        public int countX;
        public int countY;
        public int countZ;
        public Vector3 boxSize;
        public float objectScale = 0.5f;
        public float depth;
        public bool drawGizmo = true;
        public int appliedMode;

        void Start()
        {
            appliedMode = mode;
            Object.Destroy(gameObject);
        }
    }
}
