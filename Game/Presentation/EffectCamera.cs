using IlvarEngine;

namespace IlvarGame.Presentation
{
    public enum EffectBlurMode
    {
        Off = 0,
        TwoPass = 1,
        SinglePassA = 2,
        SinglePassB = 3,
    }

    // Keeps its object's renderers out of the effect camera's result texture.
    public class EffectExclusion : MonoBehaviour
    {
        public bool excluded = true;
    }

    // An offscreen camera that renders the scene with a replacement shader into a square texture,
    // blurs it into a half-size result with its blur material and hands the result to the tagged
    // objects; it drives the companion camera's lighting blend. How often it renders and the texture
    // size follow the quality option in force. Main thread only.
    public class EffectCamera : MonoBehaviour
    {
        public static EffectCamera Instance;

        // Render texture format passed through to the engine as is: the device's default.
        const RenderTextureFormat kTextureFormat = (RenderTextureFormat)7;

        public Shader replacementShader;
        public Shader receiverShader;
        public CompanionCamera companion;
        public RenderTexture sceneTexture;
        public RenderTexture blurTexture;
        public RenderTexture resultTexture;
        public Material blurMaterial;
        public int textureSize = 256;
        public EffectBlurMode blurMode = EffectBlurMode.TwoPass;
        public bool wideBlur;
        public bool registerInstance;
        public Color tintColor;
        public Color appliedTint;
        public bool hasRendered;
        public bool initialised;
        public int framesUntilRender;
        public int savedCullingMask;
        public int offscreenLOD = 96;

        static QualityOption Option { get { return DeviceQuality.current ?? new QualityOption(); } }

        void Awake()
        {
            if (registerInstance)
                Instance = this;
            if (camera != null)
                savedCullingMask = camera.cullingMask;
            framesUntilRender = 0;
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        static RenderTexture MakeTexture(int size, int depth)
        {
            RenderTexture texture = new RenderTexture(size, size, depth, kTextureFormat);
            texture.useMipMap = false;
            texture.Create();
            return texture;
        }

        static Color WhiteMinus(Color c)
        {
            return new Color(1f - c.r, 1f - c.g, 1f - c.b, 1f - c.a);
        }

        void Start()
        {
            blurMode = EffectBlurMode.TwoPass;
            textureSize = Mathf.ClosestPowerOfTwo(Option.effectTextureSize);
            sceneTexture = MakeTexture(textureSize, 16);
            int half = textureSize / 2;
            blurTexture = MakeTexture(half, 0);
            resultTexture = MakeTexture(half, 0);
            if (camera != null)
            {
                camera.targetTexture = sceneTexture;
                camera.aspect = 1f;
            }
            appliedTint = tintColor;
            if (blurMaterial != null)
            {
                blurMaterial = new Material(blurMaterial);
                blurMaterial.color = WhiteMinus(tintColor);
            }
            if (registerInstance)
                FeedTaggedObjects();
            if (blurMaterial != null)
            {
                float h = Mathf.ClosestPowerOfTwo(Option.effectTextureSize / 2);
                float[] offsets = { 1f / h, 1f / h, 2f / h, 3f / h };
                for (int i = 0; i < offsets.Length; ++i)
                    blurMaterial.SetFloat(CameraTexts.BlurOffsetProperties[i], offsets[i]);
            }
            if (camera != null)
                camera.SetReplacementShader(replacementShader, CameraTexts.ReplacementTag);
        }

        void FeedTaggedObjects()
        {
            foreach (GameObject tagged in GameObject.FindGameObjectsWithTag(CameraTexts.LightingTag))
            {
                Renderer found = tagged.renderer;
                if (found == null || found.sharedMaterial == null)
                    continue;
                EffectExclusion exclusion = tagged.GetComponent<EffectExclusion>();
                if (exclusion != null && exclusion.excluded)
                {
                    PropActions.Report("EffectExclusion");
                    continue;
                }
                if (found.sharedMaterial.HasProperty(CameraTexts.EffectResultProperty))
                    found.sharedMaterial.SetTexture(CameraTexts.EffectResultProperty, resultTexture);
            }
        }

        void SetCameraOn(bool on)
        {
            if (camera != null && camera.enabled != on)
                camera.enabled = on;
        }

        static bool MainCameraCullsNothing()
        {
            Camera main = Camera.main;
            return main != null && main.cullingMask == 0;
        }

        // Interval N renders one frame in N + 1.
        void Update()
        {
            QualityOption option = Option;
            if (blurMode == EffectBlurMode.Off || (initialised && !option.effectCameras))
            {
                SetCameraOn(false);
            }
            else if (option.effectUpdateInterval <= 0)
            {
                SetCameraOn(true);
            }
            else
            {
                int old = framesUntilRender--;
                if (old <= 0)
                {
                    framesUntilRender = option.effectUpdateInterval;
                    if (camera != null && !camera.enabled && !(registerInstance && MainCameraCullsNothing()))
                        camera.enabled = true;
                }
                else
                {
                    SetCameraOn(false);
                }
            }
            if (initialised && !option.lightingBlend && !option.effectCameras && companion != null)
                companion.SetCameraEnabled(false);
        }

        void OnPostRender()
        {
            if (!hasRendered)
            {
                hasRendered = true;
                return;
            }
            if (blurMaterial != null && tintColor != appliedTint)
            {
                appliedTint = tintColor;
                blurMaterial.color = WhiteMinus(tintColor);
            }
            switch (blurMaterial != null ? blurMode : EffectBlurMode.Off)
            {
                case EffectBlurMode.TwoPass:
                    Graphics.Blit(sceneTexture, blurTexture, blurMaterial, 0);
                    Graphics.Blit(blurTexture, resultTexture, blurMaterial, 1);
                    break;
                case EffectBlurMode.SinglePassA:
                    Graphics.Blit(sceneTexture, resultTexture, blurMaterial, wideBlur ? 5 : 2);
                    break;
                case EffectBlurMode.SinglePassB:
                    Graphics.Blit(sceneTexture, resultTexture, blurMaterial, wideBlur ? 6 : 3);
                    break;
            }
            QualityOption option = Option;
            if (companion != null)
            {
                Camera companionCamera = companion.camera;
                bool companionOn = companionCamera != null && companionCamera.enabled;
                if (!initialised || (companionOn && option.lightingBlend))
                    companion.BlendLighting();
                Camera main = Camera.main;
                if (companionCamera != null && !companionCamera.enabled && (main == null || main.cullingMask != 0)
                    && (option.lightingBlend || option.effectCameras))
                    companionCamera.enabled = true;
                if (companionCamera != null)
                    companionCamera.clearFlags = CameraClearFlags.Depth;
            }
            Shader.globalMaximumLOD = DeviceQuality.currentMaximumLOD;
            if (!initialised && blurMaterial != null && blurMode != EffectBlurMode.Off)
                PropActions.Report("EffectCamera");
            initialised = true;
            hasRendered = true;
        }

        // A lighting change starts: the next post-render only marks the camera as having rendered.
        public void ResetCameras()
        {
            initialised = false;
            hasRendered = false;
            if (camera != null)
                camera.enabled = true;
            if (companion != null && companion.camera != null)
                companion.camera.enabled = true;
            if (camera != null)
                camera.cullingMask = Option.effectCameras ? savedCullingMask : 0;
        }

        public RenderTexture ResultTexture()
        {
            return resultTexture;
        }
    }

    // Renders the scene into its own square texture and, driven by the effect camera, blends the
    // lighting controller's two light textures into a second one; both go to the controller.
    public class CompanionCamera : MonoBehaviour
    {
        const RenderTextureFormat kTextureFormat = (RenderTextureFormat)7;

        public Material blendMaterial;
        public Shader blendShader;
        public RenderTexture sceneTexture;
        public RenderTexture blendedTexture;
        public int textureSize = 256;

        static RenderTexture MakeTexture(int size, int depth)
        {
            RenderTexture texture = new RenderTexture(size, size, depth, kTextureFormat);
            texture.useMipMap = false;
            texture.wrapMode = TextureWrapMode.Clamp;
            texture.Create();
            return texture;
        }

        void Start()
        {
            LightingController lighting = LightingController.Instance;
            sceneTexture = MakeTexture(textureSize, 16);
            if (camera != null)
            {
                camera.targetTexture = sceneTexture;
                camera.aspect = 1f;
            }
            if (lighting != null)
                lighting.companionSceneTexture = sceneTexture;
            blendedTexture = MakeTexture(textureSize, 0);
            if (lighting != null)
                lighting.companionBlendedTexture = blendedTexture;
            if (blendShader != null)
                blendMaterial = new Material(blendShader);
        }

        void OnPreRender()
        {
            if (EffectCamera.Instance != null)
                Shader.globalMaximumLOD = EffectCamera.Instance.offscreenLOD;
        }

        public void SetCameraEnabled(bool on)
        {
            if (camera == null)
                return;
            QualityOption option = DeviceQuality.current ?? new QualityOption();
            camera.enabled = (option.lightingBlend || option.effectCameras) && on;
        }

        public void BlendLighting()
        {
            LightingController lighting = LightingController.Instance;
            if (lighting == null || blendMaterial == null)
                return;
            Texture a = lighting.TargetLightTexture();
            Texture b = lighting.PreviousLightTexture();
            if (a == null)
                return;
            blendMaterial.texture = a;
            if (a != b)
                blendMaterial.SetTexture(CameraTexts.BlendSecondTextureProperty, b);
            blendMaterial.SetFloat(CameraTexts.BlendAmountProperty, lighting.GetBlend());
            Graphics.Blit(a, blendedTexture, blendMaterial, a != b ? 0 : 1);
            PropActions.Report("CompanionCamera");
        }
    }
}
