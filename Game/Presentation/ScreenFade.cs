using System;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    public delegate void FadeCallback();

    // One kind of fade: the blend over elapsed / duration, its length in seconds and the colour it
    // goes to (fade-in and fade-out kinds). A scene sets its own; these defaults blend linearly
    // over a second (a flash rises and falls back).
    [Serializable]
    public class FadePreset
    {
        public AnimationCurve curve = AnimationCurve.CreateLinear(0f, 0f, 1f, 1f);
        public float duration = 1f;
        public Color color = new Color(0f, 0f, 0f, 0f);

        public static FadePreset Flash()
        {
            FadePreset preset = new FadePreset();
            preset.curve = new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(0.5f, 1f), new Keyframe(1f, 0f));
            return preset;
        }
    }

    // Colours the whole screen with a quad in front of a camera of its own: colour fades to and from
    // a colour along a curve, short flashes, and an independent brightness fade of the scene's
    // ambient light and backdrop. While a fade runs the music can follow how covered the screen
    // is. Real seconds since start-up, so fades run at time scale 0. Main thread only.
    public class ScreenFade : MonoBehaviour
    {
        const float kSmallestNormal = 1.17549435e-38f;

        public FadePreset fadeInPreset = new FadePreset();
        public FadePreset fadeOutPreset = new FadePreset();
        public FadePreset flashPreset = FadePreset.Flash();
        public FadePreset brightnessPresetA = new FadePreset();
        public FadePreset brightnessPresetB = new FadePreset();
        public AnimationCurve fadeCurve;
        public AnimationCurve brightnessCurve;
        public Renderer fadeRenderer;
        public FadeCallback callback;
        public Color fromColor;
        public Color toColor;
        public float brightnessFrom = 1f;
        public float brightnessTo = 1f;
        public float brightness = 1f;
        public float fadeDuration;
        public float brightnessDuration;
        public double fadeStart = double.PositiveInfinity;
        public double brightnessStart;
        public bool fading;
        public bool fadeMusic;
        public Color baseAmbient;

        // The colour shown when the object has no quad renderer.
        Color m_Color = new Color(0f, 0f, 0f, 0f);

        static double Now { get { return Time.realtimeSinceStartup; } }

        // The fade can run to its end and call back: it is there, active and has its camera (a fade
        // object without one switches itself off at start).
        public static bool Ready(ScreenFade fade)
        {
            return fade != null && fade.gameObject.activeInHierarchy && fade.enabled && fade.camera != null;
        }

        public Color CurrentColor
        {
            get { return fadeRenderer != null && fadeRenderer.material != null ? fadeRenderer.material.color : m_Color; }
            set
            {
                m_Color = value;
                if (fadeRenderer != null && fadeRenderer.material != null)
                    fadeRenderer.material.color = value;
            }
        }

        void Start()
        {
            if (camera == null)
            {
                gameObject.SetActive(false);
                return;
            }
            // The quad is the object's renderer, or the one of a child in front of the camera.
            fadeRenderer = renderer != null ? renderer : GetComponentInChildren<Renderer>();
            if (fadeRenderer != null)
                fadeRenderer.enabled = true;
            fromColor = toColor = CurrentColor;
            brightnessFrom = brightnessTo = brightness = 1f;
            baseAmbient = RenderSettings.ambientLight;
            fadeStart = double.PositiveInfinity;
        }

        void BeginFade(FadeCallback finished, Color from, Color target, FadePreset preset)
        {
            fromColor = from;
            SetVisible(true);
            toColor = target;
            fadeDuration = preset.duration;
            fadeCurve = preset.curve;
            callback = finished;
            fadeStart = Now;
            fading = true;
            if (!GameDirector.PlayingScene)
                fadeMusic = true;
        }

        public void FadeTo(FadeCallback finished, Color target)
        {
            BeginFade(finished, CurrentColor, target, fadeOutPreset);
        }

        public void FadeOut(FadeCallback finished)
        {
            FadeTo(finished, fadeOutPreset.color);
        }

        public void FadeIn(FadeCallback finished)
        {
            FadeInFrom(finished, CurrentColor);
        }

        public void FadeInFrom(FadeCallback finished, Color from)
        {
            BeginFade(finished, from, fadeInPreset.color, fadeInPreset);
        }

        public void SetColor(Color c)
        {
            CurrentColor = c;
            fromColor = toColor = c;
            fading = false;
            SetVisible(c.a > kSmallestNormal);
        }

        // The callback of the last fade-in or fade-out runs again when the flash ends.
        public void Flash(Color c, float durationScale)
        {
            fromColor = new Color(c.r, c.g, c.b, 0f);
            toColor = c;
            SetVisible(true);
            fadeDuration = durationScale * flashPreset.duration;
            fadeCurve = flashPreset.curve;
            fadeStart = Now;
            fading = true;
            fadeMusic = false;
        }

        public void SetBrightness(float value, float durationScale)
        {
            brightnessTo = value;
            if (durationScale <= kSmallestNormal)
            {
                brightness = value;
                ApplyBrightness();
            }
            StartBrightness(durationScale, brightnessPresetA);
        }

        // durationScale scales the preset's duration (seconds).
        public void FadeBrightness(float value, float durationScale)
        {
            brightnessTo = value;
            StartBrightness(durationScale, brightnessPresetB);
        }

        void StartBrightness(float durationScale, FadePreset preset)
        {
            brightnessFrom = brightness;
            brightnessDuration = durationScale * preset.duration;
            brightnessStart = Now;
            brightnessCurve = preset.curve;
        }

        public void SetFadeMusic(bool value)
        {
            fadeMusic = value;
        }

        public void SetVisible(bool visible)
        {
            if (fadeRenderer != null)
                fadeRenderer.enabled = visible;
            if (camera != null)
                camera.enabled = visible;
        }

        public void InvokeCallback()
        {
            if (callback != null)
                callback();
        }

        void Update()
        {
            double now = Now;
            if (fadeStart < now && fading)
                ColorStep(now);
            if (brightnessStart < now && now - brightnessStart <= brightnessStart + brightnessDuration)
                BrightnessStep(now);
        }

        void ColorStep(double now)
        {
            float elapsed = (float)(now - fadeStart);
            float k = fadeCurve != null ? fadeCurve.Evaluate(elapsed / fadeDuration) : 1f;
            CurrentColor = Color.Lerp(fromColor, toColor, k);
            if (fadeDuration - elapsed <= kSmallestNormal)
            {
                fading = false;
                if (callback != null)
                    Invoke("InvokeCallback", 0f);
                if (CurrentColor.a <= kSmallestNormal)
                    SetVisible(false);
            }
            if (fadeMusic)
            {
                AudioSource music = MusicSource();
                if (music != null)
                    music.volume = Mathf.Clamp01(GameSettings.MusicVolume - CurrentColor.a);
            }
        }

        static AudioSource MusicSource()
        {
            if (GameDirector.PlayingScene)
                return RoundController.Instance != null ? RoundController.Instance.audio : null;
            return GameDirector.Instance != null ? GameDirector.Instance.audio : null;
        }

        void BrightnessStep(double now)
        {
            float elapsed = (float)(now - brightnessStart);
            float k = Mathf.Clamp01(elapsed / brightnessDuration);
            float v = Mathf.Max(brightnessCurve != null ? brightnessCurve.Evaluate(k) : 1f, 0f);
            brightness = Mathf.Lerp(brightnessFrom, brightnessTo, v);
            ApplyBrightness();
        }

        public void ApplyBrightness()
        {
            RenderSettings.ambientLight = baseAmbient * brightness;
            SceneLight light = SceneLight.Instance;
            if (light != null && light.Backdrop != null && light.Backdrop.renderer != null)
                light.Backdrop.renderer.material.color = Color.white * brightness;
        }
    }
}
