using IlvarEngine;

namespace IlvarGame.Presentation
{
    public delegate void TransitionCallback();

    // Hides scene changes behind a full-screen overlay: going out it captures the next rendered frame
    // and a blurred copy, stops the scene cameras and fades the overlay towards black along its
    // curve; coming back it fades the overlay out, restores the cameras and reports the end. The
    // overlay camera draws the overlay and runs the fade step. Times are game seconds (Time.time).
    // Main thread only.
    public class ScreenTransition : MonoBehaviour
    {
        public static ScreenTransition Instance;

        const float kSmallestNormal = 1.17549435e-38f;
        // The incoming fade ends once the overlay's alpha is this low.
        const float kEndAlpha = 0.01f;
        const RenderTextureFormat kTextureFormat = (RenderTextureFormat)7;

        public AnimationCurve fadeCurve = new AnimationCurve();
        public Shader overlayShader;
        public Shader blurShader;
        public Material overlayMaterial;
        public Material blurMaterial;
        public RenderTexture captureTexture;
        public RenderTexture blurTextureA;
        public RenderTexture blurTextureB;
        public Texture maskTexture;
        public TransitionCallback onFinished;
        public float fadeDuration = 1f;
        public bool playing;
        public bool capturePending;
        public float startTime;
        public int savedCullingMask;
        public bool fadeToBlack;

        static RenderTexture MakeTexture(int size, int depth)
        {
            RenderTexture texture = new RenderTexture(size, size, depth, kTextureFormat);
            texture.Create();
            return texture;
        }

        void Awake()
        {
            Instance = this;
            captureTexture = MakeTexture(512, 16);
            blurTextureA = MakeTexture(256, 0);
            blurTextureB = MakeTexture(256, 0);
            if (overlayShader != null)
            {
                overlayMaterial = new Material(overlayShader);
                overlayMaterial.SetTexture(CameraTexts.CaptureTextureProperty, captureTexture);
                overlayMaterial.SetTexture(CameraTexts.BlurTextureProperty, blurTextureB);
            }
            if (blurShader != null)
                blurMaterial = new Material(blurShader);
            playing = false;
            capturePending = false;
            if (camera != null)
                camera.enabled = true;
            enabled = false;
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        // Plays on the shared instance. Without one an incoming transition ends at once, as it would
        // at the end of its fade: the callback runs, the round goes on and the input comes back; an
        // outgoing one has nothing to cover.
        public static void PlayShared(float speed, TransitionCallback callback)
        {
            if (Instance != null && Instance.CanFade())
            {
                Instance.Play(speed, callback);
                return;
            }
            if (speed >= 0f)
                return;
            if (callback != null)
                callback();
            ReportEnd();
        }

        // The transition's object is there to run its fade (the overlay camera's step).
        bool CanFade()
        {
            return gameObject.activeInHierarchy && OverlayCamera.Instance != null;
        }

        static void ReportEnd()
        {
            if (RoundController.Instance != null)
                RoundController.Instance.SetPaused(false);
            if (GameDirector.Instance != null)
                GameDirector.Instance.InputEnabled = true;
        }

        // Covers the screen at once: a zero-length outgoing transition shown opaque.
        public void Reset()
        {
            Play(0f, null);
            SetOverlayColor(new Color(0f, 0f, 0f, 1f));
        }

        public void Play(float speed)
        {
            Play(speed, null);
        }

        // Speed >= 0 goes out, < 0 comes back; one fade lasts 1 / |speed| seconds.
        public void Play(float speed, TransitionCallback finished)
        {
            onFinished = finished;
            if (speed > 0f && overlayMaterial != null)
                overlayMaterial.SetTexture(CameraTexts.MaskTextureProperty, null);
            fadeDuration = Mathf.Abs(speed) > kSmallestNormal ? Mathf.Abs(1f / speed) : 0f;
            if (speed >= 0f)
            {
                if (playing)
                    return;
                fadeToBlack = true;
                enabled = true;
                playing = false;
                capturePending = true;
                SetSceneCamerasActive(false);
            }
            else
            {
                fadeToBlack = false;
                startTime = Time.time;
                playing = true;
                SetSceneCamerasActive(true);
            }
        }

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            if (!capturePending)
                return;
            Graphics.Blit(source, captureTexture);
            if (blurMaterial != null)
            {
                Graphics.Blit(captureTexture, blurTextureA, blurMaterial, 0);
                Graphics.Blit(blurTextureA, blurTextureB, blurMaterial, 1);
            }
            Graphics.Blit(captureTexture, destination);
            playing = true;
            capturePending = false;
            if (camera != null)
            {
                savedCullingMask = camera.cullingMask;
                camera.cullingMask = 0;
            }
            startTime = Time.time;
            enabled = false;
        }

        // One fade step; the overlay camera runs it every frame while playing.
        public void UpdateOverlay()
        {
            if (!playing)
                return;
            float progress = fadeDuration > 0f ? Mathf.Clamp01((Time.time - startTime) / fadeDuration) : 1f;
            float value = fadeCurve != null ? fadeCurve.Evaluate(progress) : 1f;
            if (!fadeToBlack)
            {
                value = 1f - value;
                if (value <= kEndAlpha)
                    Finish();
            }
            SetOverlayColor(new Color(0f, 0f, 0f, value));
        }

        void Finish()
        {
            RestoreCullingMask();
            SetSceneCamerasActive(true);
            playing = false;
            TransitionCallback finished = onFinished;
            onFinished = null;
            if (finished != null)
                finished();
            ReportEnd();
        }

        void RestoreCullingMask()
        {
            if (camera != null)
                camera.cullingMask = savedCullingMask;
        }

        void SetOverlayColor(Color color)
        {
            if (overlayMaterial != null)
                overlayMaterial.color = color;
        }

        // Ends a running transition at once; the callback is not run.
        public void Cancel()
        {
            if (!playing)
                return;
            startTime = 0f;
            RestoreCullingMask();
            SetSceneCamerasActive(true);
            playing = false;
            SetOverlayColor(new Color(0f, 0f, 0f, 1f));
        }

        public void SetOverlayMask(Vector2 offset, Vector2 scale)
        {
            if (overlayMaterial == null)
                return;
            overlayMaterial.SetTexture(CameraTexts.MaskTextureProperty, maskTexture);
            overlayMaterial.SetTextureOffset(CameraTexts.MaskTextureProperty, offset);
            overlayMaterial.SetTextureScale(CameraTexts.MaskTextureProperty, scale);
        }

        public void SetSceneCamerasActive(bool active)
        {
            GameDirector director = GameDirector.Instance;
            if (active && director != null && director.transitionHiddenObject != null)
                director.transitionHiddenObject.SetActive(false);
            if (MainEffectCamera.Instance != null)
                MainEffectCamera.Instance.gameObject.SetActive(active);
            EffectCamera effect = EffectCamera.Instance;
            if (effect != null)
            {
                if (effect.camera != null)
                    effect.gameObject.SetActive(active);
                if (effect.companion != null)
                    effect.companion.gameObject.SetActive(active);
            }
        }
    }
}
