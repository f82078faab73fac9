using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame.Presentation
{
    // The main effect camera's pass chains (the developer menu names them).
    public enum MainEffectMode
    {
        None = 0,
        Glow = 1,
        Bloom = 2,
        Soften = 3,
        GlowSoft = 4,
        BloomSoft = 5,
    }

    // A secondary camera that follows the main camera's field of view, lowers the global shader
    // level of detail while it renders, sends its two colours to its effect material when they
    // change and, after rendering, runs its mode's chain of full-screen passes between render
    // textures. It switches the overlay camera's overlay with the mode. Main thread only.
    public class MainEffectCamera : MonoBehaviour
    {
        public static MainEffectCamera Instance;

        // Shader level of detail while this camera renders.
        const int kEffectLOD = 50;

        public RenderTexture sourceTexture;
        public RenderTexture blurTexture;
        public RenderTexture resultTexture;
        public Material effectMaterial;
        public OverlayCamera overlayCamera;
        public MainEffectMode effectMode = MainEffectMode.Glow;
        public bool lowerShaderLOD = true;
        public Color mainEffectColorA = Color.white;
        public Color mainEffectColorB = Color.black;
        public Color appliedColorA = new Color(0f, 0f, 0f, 0f);
        public Color appliedColorB = new Color(0f, 0f, 0f, 0f);
        public bool chainReady;
        public int savedMaximumLOD;

        void Awake()
        {
            Instance = this;
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        void Start()
        {
            UpdateEffect();
        }

        void OnPreCull()
        {
            UpdateEffect();
        }

        void OnPostRender()
        {
            RenderEffect();
            RestoreShaderLOD();
        }

        public void UpdateEffect()
        {
            Camera main = Camera.main;
            if (main != null && camera != null && main.fieldOfView != camera.fieldOfView)
                camera.fieldOfView = main.fieldOfView;
            if (lowerShaderLOD)
            {
                savedMaximumLOD = Shader.globalMaximumLOD;
                Shader.globalMaximumLOD = kEffectLOD;
            }
            if (mainEffectColorA != appliedColorA)
            {
                appliedColorA = mainEffectColorA;
                if (effectMaterial != null)
                {
                    effectMaterial.SetColor(CameraTexts.EffectColorA1, mainEffectColorA);
                    effectMaterial.SetColor(CameraTexts.EffectColorA2, mainEffectColorA);
                }
            }
            if (mainEffectColorB != appliedColorB)
            {
                appliedColorB = mainEffectColorB;
                if (effectMaterial != null)
                {
                    effectMaterial.SetColor(CameraTexts.EffectColorB1, mainEffectColorB);
                    effectMaterial.SetColor(CameraTexts.EffectColorB2, mainEffectColorB);
                }
            }
        }

        void Pass(RenderTexture source, RenderTexture destination, int pass)
        {
            Graphics.Blit(source, destination, effectMaterial, pass);
        }

        // The first call only marks the chain ready.
        public void RenderEffect()
        {
            if (chainReady && effectMaterial != null)
            {
                switch ((int)effectMode)
                {
                    case 1:
                    case 4:
                        Pass(sourceTexture, blurTexture, 0);
                        Pass(blurTexture, resultTexture, 1);
                        break;
                    case 2:
                        Pass(sourceTexture, blurTexture, 6);
                        Pass(blurTexture, resultTexture, 7);
                        Pass(resultTexture, resultTexture, 4);
                        break;
                    case 3:
                        Pass(sourceTexture, resultTexture, 3);
                        break;
                    case 5:
                        Pass(sourceTexture, blurTexture, 0);
                        Pass(blurTexture, resultTexture, 1);
                        Pass(resultTexture, resultTexture, 4);
                        break;
                }
            }
            if (overlayCamera != null)
            {
                if (effectMode == MainEffectMode.None)
                    overlayCamera.showOverlay = false;
                else if (!overlayCamera.showOverlay)
                    overlayCamera.showOverlay = true;
            }
            chainReady = true;
        }

        public void RestoreShaderLOD()
        {
            if (lowerShaderLOD && savedMaximumLOD > 0)
                Shader.globalMaximumLOD = savedMaximumLOD;
        }

        public void Dismiss()
        {
            Shader.globalMaximumLOD = DeviceQuality.currentMaximumLOD;
            savedMaximumLOD = DeviceQuality.currentMaximumLOD;
            if (camera != null)
                camera.enabled = false;
            Object.Destroy(gameObject);
        }
    }

    public delegate void PanCallback();

    // Moves its object (the view's camera) to a target point over a time along a curve, after an
    // optional delay, and calls back once on arrival. The rotation is left as it is. Game seconds.
    public class CameraPan : MonoBehaviour
    {
        const float kSmallestNormal = 1.1754944e-38f;
        // The view's depth: every pan ends on this plane (before the offset).
        const float kViewDepth = -5f;

        // Maps the time fraction 0..1 to the blend 0..1; an ease in and out unless the scene sets one.
        public AnimationCurve moveCurve = AnimationCurve.CreateSmooth(0f, 0f, 1f, 1f);
        public PanCallback onArrived;
        public bool moving;
        public Vector3 startPosition;
        public Vector3 endPosition;
        public Quaternion targetRotation = Quaternion.identity;
        public float elapsed;
        public float duration;
        public int easeKind;
        public int easeOption;

        public void Move(Vector3 position, Vector3 offset, Vector3 eulerAngles, int kind, int option, float seconds, float delay, PanCallback callback)
        {
            easeKind = kind;
            easeOption = option;
            startPosition = transform.position;
            endPosition = new Vector3(position.x, position.y, kViewDepth) + offset;
            if (Mathf.Abs(seconds) <= kSmallestNormal)
            {
                moving = false;
                transform.position = endPosition;
                if (callback != null)
                    callback();
                return;
            }
            targetRotation = Quaternion.Euler(eulerAngles);
            duration = seconds;
            elapsed = delay > kSmallestNormal ? -delay : 0f;
            moving = true;
            onArrived = callback;
            Apply();
        }

        void Update()
        {
            if (!moving)
                return;
            elapsed += Time.deltaTime;
            if (elapsed >= duration)
            {
                elapsed = duration;
                moving = false;
                FireCallback();
            }
            Apply();
        }

        public void Apply()
        {
            float f = elapsed < 0f ? 0f : elapsed / duration;
            float blend = moveCurve != null ? moveCurve.Evaluate(f) : f;
            transform.position = Vector3.Lerp(startPosition, endPosition, blend);
        }

        public void FireCallback()
        {
            PanCallback arrived = onArrived;
            if (arrived == null)
                return;
            onArrived = null;
            arrived();
        }

        public void ClearCallback()
        {
            onArrived = null;
        }
    }
}
