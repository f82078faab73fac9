using System;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class MainEffectTests
    {
        static int s_Arrivals;

        static void Arrived()
        {
            ++s_Arrivals;
        }

        static MainEffectCamera MainEffect(MainEffectMode mode, OverlayCamera overlay)
        {
            return Scene.Add<MainEffectCamera>("MainEffect", effect => {
                Camera camera = Cameras.MakeCamera(effect.gameObject);
                camera.cullingMask = 0;
                camera.targetTexture = Cameras.Target(64);
                effect.sourceTexture = Cameras.Target(64);
                effect.blurTexture = Cameras.Target(64);
                effect.resultTexture = Cameras.Target(64);
                effect.effectMaterial = Cameras.PassColours(8);
                effect.effectMode = mode;
                effect.overlayCamera = overlay;
            });
        }

        public static void EachModeRunsItsPassChainAfterTheFirstRender()
        {
            // mode, last pass in the blur texture, in the result (-1: none), overlay shown
            object[][] cases = {
                new object[] { MainEffectMode.None, -1, -1, false },
                new object[] { MainEffectMode.Glow, 0, 1, true },
                new object[] { MainEffectMode.Bloom, 6, 4, true },
                new object[] { MainEffectMode.Soften, -1, 3, true },
                new object[] { MainEffectMode.GlowSoft, 0, 1, true },
                new object[] { MainEffectMode.BloomSoft, 0, 4, true },
                new object[] { (MainEffectMode)9, -1, -1, true },
            };
            foreach (object[] row in cases)
            {
                Cameras.NewCase();
                OverlayCamera overlay = Cameras.Asleep<OverlayCamera>("Overlay");
                overlay.showOverlay = !(bool)row[3];
                MainEffectCamera effect = MainEffect((MainEffectMode)row[0], overlay);
                Check.True(MainEffectCamera.Instance == effect, "the shared instance");
                PresentationHost.RunFrame();
                string what = "mode " + (int)(MainEffectMode)row[0];
                foreach (bool first in new[] { true, false })
                {
                    Cameras.Clear(effect.blurTexture);
                    Cameras.Clear(effect.resultTexture);
                    PresentationHost.RenderFrame();
                    Check.Equal(first ? -1 : (int)row[1], Cameras.LastPass(effect.blurTexture), what + (first ? ", first render" : "") + ": blur texture");
                    Check.Equal(first ? -1 : (int)row[2], Cameras.LastPass(effect.resultTexture), what + (first ? ", first render" : "") + ": result");
                }
                Check.Equal((bool)row[3], overlay.showOverlay, what + ": the overlay");
                Cameras.Destroy(effect, overlay);
            }
        }

        public static void ColoursReachTheMaterialOnlyWhenTheyChange()
        {
            Cameras.NewCase();
            MainEffectCamera effect = MainEffect(MainEffectMode.Soften, null);
            PresentationHost.RunFrame();
            PresentationHost.RenderFrame();
            Material material = effect.effectMaterial;
            Cameras.Near(Color.white, material.GetColor(CameraTexts.EffectColorA1), "first colour");
            Cameras.Near(Color.white, material.GetColor(CameraTexts.EffectColorA2), "first colour, second name");
            Cameras.Near(Color.black, material.GetColor(CameraTexts.EffectColorB2), "second colour");

            Color outside = new Color(0.1f, 0.2f, 0.3f, 0.4f);
            material.SetColor(CameraTexts.EffectColorA1, outside);
            PresentationHost.RenderFrame();
            PresentationHost.RenderFrame();
            Cameras.Near(outside, material.GetColor(CameraTexts.EffectColorA1), "unchanged colours: the material is left alone");

            effect.mainEffectColorA = new Color(1f, 0.5f, 0f, 1f);
            PresentationHost.RenderFrame();
            Cameras.Near(effect.mainEffectColorA, material.GetColor(CameraTexts.EffectColorA1), "a changed colour is sent");

            Shader.globalMaximumLOD = 300;
            effect.UpdateEffect();
            Check.Equal(50, Shader.globalMaximumLOD, "lowered while the camera renders");
            effect.RestoreShaderLOD();
            Check.Equal(300, Shader.globalMaximumLOD, "restored after");
            PresentationHost.RenderFrame();
            Check.Equal(300, Shader.globalMaximumLOD, "a whole render leaves it as it was");
            Cameras.Destroy(effect);
        }

        static CameraPan Pan()
        {
            s_Arrivals = 0;
            CameraPan pan = Scene.Add<CameraPan>("View", p => p.moveCurve = AnimationCurve.CreateLinear(0f, 0f, 1f, 1f));
            pan.transform.position = new Vector3(1f, 2f, -5f);
            pan.transform.rotation = Quaternion.Euler(10f, 0f, 0f);
            return pan;
        }

        static void Near(Vector3 expected, Vector3 actual, string what)
        {
            Check.Near(0.0, Vector3.Distance(expected, actual), 1e-4, what + ": " + actual);
        }

        public static void APanJumpsAtOnceOrMovesAfterItsDelay()
        {
            Cameras.NewCase();
            CameraPan pan = Pan();
            Quaternion rotation = pan.transform.rotation;
            pan.Move(new Vector3(4f, 6f, 3f), Vector3.zero, new Vector3(0f, 90f, 0f), 0, 0, 0f, 0f, Arrived);
            Near(new Vector3(4f, 6f, -5f), pan.transform.position, "duration 0 jumps, z on the view plane");
            Check.Equal(1, s_Arrivals, "and calls back at once");
            Check.True(Quaternion.Angle(rotation, pan.transform.rotation) < 0.01f, "the rotation kept (duration 0)");

            s_Arrivals = 0;
            pan.Move(new Vector3(0f, 0f, 0f), new Vector3(2f, 0f, 1f), new Vector3(0f, 90f, 0f), 0, 0, 1f, 2f, Arrived);
            PresentationHost.RunFrame();
            Scene.Frames(99);
            Near(new Vector3(4f, 6f, -5f), pan.transform.position, "still at the start after 2 s");
            Scene.Frames(25);
            Near(new Vector3(3f, 3f, -4.5f), pan.transform.position, "half way after 2.5 s");
            Check.Equal(0, s_Arrivals, "not arrived yet");
            // One frame more: 20 ms steps add up to a hair under 3 s.
            Scene.Frames(26);
            Near(new Vector3(2f, 0f, -4f), pan.transform.position, "the end after 3 s, offset added");
            Check.Equal(1, s_Arrivals, "called back on arrival");
            Scene.Frames(5);
            Check.Equal(1, s_Arrivals, "once");
            Check.True(Quaternion.Angle(rotation, pan.transform.rotation) < 0.01f, "the rotation kept (duration 1)");
            Cameras.Destroy(pan);
        }
    }
}
