using System;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class FadeTests
    {
        static int s_Callbacks;

        static void Counted()
        {
            ++s_Callbacks;
        }

        static float s_Now;

        // Real time moves on by the seconds, then one frame runs (game time stands still at time
        // scale 0).
        static void After(float seconds)
        {
            s_Now += seconds;
            PresentationHost.SetRealtime(s_Now);
            PresentationHost.RunFrame();
        }

        // The fade quad in front of its own camera, shown transparent; one-second linear presets.
        static ScreenFade Fade(Color fadeInColor)
        {
            s_Callbacks = 0;
            s_Now = 1f;
            PresentationHost.SetRealtime(s_Now);
            Renderer quad = Cameras.Quad("Fade");
            quad.sharedMaterial = Cameras.Solid(0f, 0f, 0f, 1f);
            quad.material.color = new Color(0f, 0f, 0f, 0f);
            Cameras.MakeCamera(quad.gameObject).enabled = false;
            ScreenFade fade = quad.gameObject.AddComponent<ScreenFade>();
            fade.fadeInPreset.color = fadeInColor;
            PresentationHost.RunFrame();
            return fade;
        }

        static void Near(Color expected, ScreenFade fade, string what)
        {
            Cameras.Near(expected, fade.renderer.material.color, what);
        }

        public static void FadingToBlackCallsBackOnceAFrameLaterAndStaysShown()
        {
            Cameras.NewCase();
            Time.timeScale = 0f;
            ScreenFade fade = Fade(new Color(0f, 0f, 0f, 0f));
            fade.FadeTo(Counted, Color.black);
            Check.True(fade.renderer.enabled && fade.camera.enabled, "shown when the fade starts");
            After(0.5f);
            Near(new Color(0f, 0f, 0f, 0.5f), fade, "half way at time scale 0");
            After(0.5f);
            Near(Color.black, fade, "black after the preset's second");
            Check.Equal(0, s_Callbacks, "not in the step that ends the fade");
            // Through Invoke: the delayed calls of a following frame run it.
            After(0.1f);
            After(0.1f);
            Check.Equal(1, s_Callbacks, "a frame later");
            After(0.1f);
            After(0.1f);
            Check.Equal(1, s_Callbacks, "once");
            Check.True(fade.renderer.enabled && fade.camera.enabled, "black stays shown");

            fade.Flash(Color.black, 0.5f);
            After(0.25f);
            Near(Color.black, fade, "the flash's peak");
            After(0.25f);
            After(0.1f);
            Near(new Color(0f, 0f, 0f, 0f), fade, "the flash gone");
            Check.Equal(2, s_Callbacks, "the fade's callback runs again after the flash");
            Check.False(fade.renderer.enabled || fade.camera.enabled, "ended transparent: hidden");
            Time.timeScale = 1f;
            Cameras.Destroy(fade);
        }

        public static void ATransparentFadeInHidesTheQuadAndItsCamera()
        {
            Cameras.NewCase();
            ScreenFade fade = Fade(new Color(0f, 0f, 0f, 0f));
            fade.SetColor(Color.black);
            Check.True(fade.renderer.enabled && fade.camera.enabled, "an opaque colour shows");
            fade.FadeIn(null);
            After(0.6f);
            Check.True(fade.renderer.enabled, "shown while it fades");
            After(0.6f);
            Check.False(fade.renderer.enabled || fade.camera.enabled, "hidden when it ends transparent");
            fade.SetColor(new Color(1f, 0f, 0f, 0f));
            Check.False(fade.renderer.enabled, "a transparent colour stays hidden");
            Cameras.Destroy(fade);
        }

        public static void BrightnessScalesTheAmbientLightAndTheBackdrop()
        {
            Cameras.NewCase();
            RenderSettings.ambientLight = new Color(0.8f, 0.6f, 0.4f, 1f);
            SceneLight light = Cameras.Asleep<SceneLight>("Light");
            SceneLight.Instance = light;
            Renderer backdrop = Cameras.Quad("Backdrop");
            backdrop.sharedMaterial = Cameras.Solid(1f, 1f, 1f, 1f);
            light.Backdrop = backdrop.gameObject;
            ScreenFade fade = Fade(new Color(0f, 0f, 0f, 0f));
            fade.SetBrightness(0.5f, 0f);
            Cameras.Near(new Color(0.4f, 0.3f, 0.2f, 0.5f), RenderSettings.ambientLight, "ambient halved at once");
            Cameras.Near(new Color(0.5f, 0.5f, 0.5f, 0.5f), backdrop.material.color, "backdrop halved at once");
            fade.FadeBrightness(1f, 2f);
            After(1f);
            Cameras.Near(new Color(0.6f, 0.45f, 0.3f, 0.75f), RenderSettings.ambientLight, "half way back over the scaled two seconds");
            After(1.5f);
            Cameras.Near(new Color(0.8f, 0.6f, 0.4f, 1f), RenderSettings.ambientLight, "back to full");
            SceneLight.Instance = null;
            Cameras.Destroy(fade, light, backdrop);
        }

        public static void WithoutACameraTheFadeSwitchesItselfOff()
        {
            Cameras.NewCase();
            ScreenFade fade = Scene.Add<ScreenFade>("Fade", null);
            PresentationHost.RunFrame();
            Check.False(fade.gameObject.activeSelf, "switched off");
            Cameras.Destroy(fade);
        }
    }
}
