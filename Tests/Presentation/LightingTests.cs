using System;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class LightingTests
    {
        static float Word(string four)
        {
            byte[] bytes = System.Text.Encoding.ASCII.GetBytes(four);
            if (!BitConverter.IsLittleEndian)
                Array.Reverse(bytes);
            return BitConverter.ToSingle(bytes, 0);
        }

        static LightingPreset Preset(string name)
        {
            GameObject holder = new GameObject(name);
            return holder.AddComponent<LightingPreset>();
        }

        public static void PresetsLoadTheirLevelsCoefficients()
        {
            Cameras.NewCase();
            Check.Equal("LightProbes/forest_dusk", LightingPreset.ProbeResourcePath("levels/forest", "dusk"), "the level's last segment");
            Check.Equal("LightProbes/forest_dusk", LightingPreset.ProbeResourcePath("forest", "dusk"), "a level without '/' whole");

            PresentationHost.SetLoadedLevelName("forest");
            LightingPreset dusk = Preset("dusk");
            Check.Equal(3, dusk.GetProbeCoefficientCount(), "12 bytes");
            float[] read = dusk.GetProbeCoefficients();
            Check.Equal(Word("AAAA"), read[0], "first, little-endian");
            Check.Equal(Word("CCCC"), read[2], "third");
            read[0] = 99f;
            Check.Equal(99f, dusk.GetProbeCoefficients()[0], "kept until released");
            dusk.ReleaseProbeCoefficients();
            Check.True(dusk.probeCoefficients == null, "released");
            Check.Equal(Word("AAAA"), dusk.GetProbeCoefficients()[0], "read again after the release");
            Check.NothingLogged("whole floats");

            LightingPreset uneven = Preset("uneven");
            Check.Equal(3, uneven.GetProbeCoefficientCount(), "14 bytes: three whole floats");
            string[] logged = TestHost.TakeLogMessages();
            Check.True(logged.Length == 1 && logged[0].Contains("LightProbes/forest_uneven"), "the short resource is named: " + string.Join(" | ", logged));

            LightingPreset none = Preset("noon");
            Check.True(none.GetProbeCoefficients() == null, "no resource: nothing");
            Check.Equal(0, none.GetProbeCoefficientCount(), "no resource: none counted");
            Cameras.Destroy(dusk, uneven, none);
        }

        // A controller with the presets "dusk" and "dawn" under its holder, one tagged object with
        // a renderer, a main light, and the entries given; started.
        static LightingController Controller(LightingPresetEntry[] entries, out LightingPreset dusk, out LightingPreset dawn, out Renderer tagged)
        {
            GameObject root = new GameObject("Lighting");
            root.SetActive(false);
            GameObject holder = new GameObject(CameraTexts.PresetHolderName);
            holder.transform.parent = root.transform;
            dusk = Preset("dusk");
            dusk.transform.parent = holder.transform;
            dawn = Preset("dawn");
            dawn.transform.parent = holder.transform;
            tagged = Cameras.Quad("Lit");
            tagged.gameObject.tag = CameraTexts.LightingTag;
            tagged.sharedMaterial = Cameras.Solid(1f, 1f, 1f, 1f);
            LightingController controller = root.AddComponent<LightingController>();
            controller.presetEntries = entries;
            controller.effectCamera = Cameras.Asleep<EffectCamera>("Effect");
            controller.mainLight = new GameObject("Sun").AddComponent<Light>();
            root.SetActive(true);
            PresentationHost.RunFrame();
            return controller;
        }

        static LightingPresetEntry Entry(string curve, string target, string previous, float duration, int wrapMode)
        {
            LightingPresetEntry entry = new LightingPresetEntry();
            entry.name = curve;
            entry.targetPresetName = target;
            entry.previousPresetName = previous;
            entry.duration = duration;
            entry.wrapMode = wrapMode;
            return entry;
        }

        static void Destroy(LightingController controller, Renderer tagged)
        {
            Cameras.Destroy(controller.effectCamera, controller.mainLight, tagged, controller);
            RoundController round = RoundController.Instance;
            if (round != null)
                Cameras.Destroy(round);
            RoundController.Instance = null;
            TestHost.TakeLogMessages();
        }

        public static void LoadPresetClampsItsIndexToTheEntriesThereAre()
        {
            // entries, index, duration of the entry used (entry i lasts i + 1 seconds)
            object[][] cases = {
                new object[] { 20, 25, 20f }, new object[] { 20, -3, 1f }, new object[] { 20, 7, 8f },
                new object[] { 25, 22, 20f }, new object[] { 3, 25, 3f },
            };
            foreach (object[] row in cases)
            {
                Cameras.NewCase();
                LightingPresetEntry[] entries = new LightingPresetEntry[(int)row[0]];
                for (int i = 0; i < entries.Length; ++i)
                    entries[i] = Entry("ramp", "dusk", "dawn", i + 1, 2);
                LightingPreset dusk, dawn;
                Renderer tagged;
                LightingController controller = Controller(entries, out dusk, out dawn, out tagged);
                controller.LoadPreset((int)row[1]);
                string what = row[0] + " entries, index " + row[1];
                Check.Equal((float)row[2], controller.transitionDuration, what);
                Check.True(controller.targetPreset == dusk && controller.previousPreset == dawn, what + ": the entry's presets");
                Destroy(controller, tagged);
            }

            Cameras.NewCase();
            LightingPreset a, b;
            Renderer lit;
            LightingController empty = Controller(new LightingPresetEntry[0], out a, out b, out lit);
            empty.LoadPreset(4);
            Check.True(empty.transition == null, "without entries nothing is loaded");
            Destroy(empty, lit);
        }

        public static void TransitionsWaitForPlayThenFollowTheirWrapMode()
        {
            // wrap mode, transition times after each of 24 one-second frames once playing
            object[][] cases = {
                // Back at 0 the swing turns on the next step (it clamps there once).
                new object[] { 4, new float[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3 } },
                new object[] { 1, new float[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10 } },
                new object[] { 8, new float[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10 } },
                new object[] { 2, new float[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4 } },
            };
            foreach (object[] row in cases)
            {
                Cameras.NewCase();
                LightingPreset dusk, dawn;
                Renderer tagged;
                LightingController controller = Controller(new[] { Entry("ramp", "dusk", "dawn", 10f, (int)row[0]) }, out dusk, out dawn, out tagged);
                Cameras.IdleRound(1f);
                controller.LoadPreset(0);
                Scene.Frames(3);
                Check.Equal(0f, controller.transitionTime, "wrap " + row[0] + ": waits for Play");
                controller.Play();
                float[] expected = (float[])row[1];
                for (int i = 0; i < expected.Length; ++i)
                {
                    PresentationHost.RunFrame();
                    Check.Near(expected[i], controller.transitionTime, 1e-4, "wrap " + row[0] + ", second " + (i + 1));
                }
                RoundController.Instance.paused = true;
                float held = controller.transitionTime;
                PresentationHost.RunFrame();
                Check.Equal(held, controller.transitionTime, "wrap " + row[0] + ": a paused round stops the clock");
                Destroy(controller, tagged);
            }
        }

        static void SetColours(LightingPreset preset, float v)
        {
            preset.materialColor = new Color(v, v * 0.5f, 0.2f, 1f);
            preset.secondColor = new Color(0.1f, v, 0.3f, 0.5f);
            preset.effectTint = new Color(v, 0.4f, 0.2f, 1f);
            preset.ambientColor = new Color(0.6f, 0.2f, v, 1f);
            preset.lightColor = new Color(v, 1f, 0.5f, 1f);
            preset.lightIntensity = 0.8f * v;
            preset.mainEffectColorA = new Color(v, 0f, 1f, 1f);
            preset.mainEffectColorB = new Color(0f, v, 0.5f, 0.5f);
        }

        public static void OnePresetAtHalfTheCurveHalvesEveryColourTheLightAndTheProbes()
        {
            Cameras.NewCase();
            PresentationHost.InstallLightProbes(1);
            MainEffectCamera mainEffect = Cameras.Asleep<MainEffectCamera>("MainEffect");
            MainEffectCamera.Instance = mainEffect;
            LightingPreset dusk, dawn;
            Renderer tagged;
            LightingController controller = Controller(new[] { Entry("half", "dusk", "dusk", 10f, 2) }, out dusk, out dawn, out tagged);
            SetColours(dusk, 1f);
            dusk.probeCoefficients = new float[27];
            for (int i = 0; i < 27; ++i)
                dusk.probeCoefficients[i] = i + 1;
            controller.LoadPreset(0);

            Check.Equal(0.5f, controller.blend, "the curve's value");
            Check.Equal(94, controller.effectCamera.offscreenLOD, "one preset alone");
            Material material = tagged.material;
            Cameras.Near(dusk.materialColor * 0.5f, material.GetColor(CameraTexts.LitColorProperty), "material colour");
            Cameras.Near(Color.white * 0.5f, material.GetColor(CameraTexts.LitSecondColorProperty), "second material colour");
            Cameras.Near(dusk.ambientColor * 0.5f, RenderSettings.ambientLight, "ambient light");
            Cameras.Near(dusk.lightColor * 0.5f, controller.mainLight.color, "light colour");
            Check.Near(0.4f, controller.mainLight.intensity, 1e-5, "light intensity");
            Cameras.Near(dusk.effectTint * 0.5f, controller.effectCamera.tintColor, "effect tint");
            Cameras.Near((dusk.secondColor + dusk.ambientColor) * 0.5f, controller.combinedColor, "combined colour");
            Cameras.Near(dusk.mainEffectColorA * 0.5f, mainEffect.mainEffectColorA, "main effect colour A");
            Cameras.Near(dusk.mainEffectColorB * 0.5f, mainEffect.mainEffectColorB, "main effect colour B");
            float[] probes = LightmapSettings.lightProbes.coefficients;
            Check.Near(0.5f, probes[0], 1e-5, "first probe coefficient");
            Check.Near(13.5f, probes[26], 1e-5, "last probe coefficient");

            // Two presets: a lerp from the previous to the target, the blend's level of detail.
            SetColours(dawn, 0f);
            dawn.probeCoefficients = new float[27];
            controller.SelectTransition(-1, "dusk", "dawn");
            controller.ApplyLighting();
            Check.Equal(96, controller.effectCamera.offscreenLOD, "a blend");
            Cameras.Near(Color.Lerp(dawn.ambientColor, dusk.ambientColor, 0.5f), RenderSettings.ambientLight, "ambient between the two");
            Check.Near(6.5f, LightmapSettings.lightProbes.coefficients[12], 1e-5, "probes between the two");
            Check.Near(0.4f, controller.mainLight.intensity, 1e-5, "intensity between the two");
            Destroy(controller, tagged);
            Cameras.Destroy(mainEffect);
            PresentationHost.InstallLightProbes(0);
        }

        public static void BlendFollowsTheQualityAndAMissingCurveShowsTheTarget()
        {
            // lightingBlend, curve asset, expected blend right after LoadPreset (time 0 of 10 s)
            object[][] cases = {
                new object[] { true, "ramp", 0f },
                new object[] { false, "ramp", 1f },
                new object[] { true, "broken", 1f },
                new object[] { true, "missing", 1f },
            };
            foreach (object[] row in cases)
            {
                Cameras.NewCase();
                DeviceQuality.current.lightingBlend = (bool)row[0];
                LightingPreset dusk, dawn;
                Renderer tagged;
                LightingController controller = Controller(new[] { Entry((string)row[1], "dusk", "dawn", 10f, 2) }, out dusk, out dawn, out tagged);
                SetColours(dusk, 1f);
                SetColours(dawn, 0f);
                TestHost.TakeLogMessages();
                controller.LoadPreset(0);
                string what = "blend " + row[0] + ", curve " + row[1];
                Check.Equal((float)row[2], controller.blend, what);
                Cameras.Near(Color.Lerp(dawn.ambientColor, dusk.ambientColor, (float)row[2]), RenderSettings.ambientLight, what + ": ambient");
                Check.Equal((bool)row[0], controller.enabled, what + ": the controller runs only with blending");
                Check.Equal((string)row[1] == "ramp" ? 0 : 1, TestHost.TakeLogMessages().Length, what + ": an unreadable curve is logged");
                Destroy(controller, tagged);
            }
        }

        public static void AMissingPresetNameFallsBackWithAWarning()
        {
            Cameras.NewCase();
            LightingPreset dusk, dawn;
            Renderer tagged;
            LightingController controller = Controller(new[] { Entry("ramp", "noon", "dawn", 10f, 2) }, out dusk, out dawn, out tagged);
            controller.fallbackPreset = dusk;
            TestHost.TakeLogMessages();
            controller.LoadPreset(0);
            Check.True(controller.targetPreset == dusk, "the fallback");
            string[] logged = TestHost.TakeLogMessages();
            Check.True(logged.Length == 1 && logged[0].Contains("noon"), "one warning naming it: " + string.Join(" | ", logged));
            Destroy(controller, tagged);
        }
    }
}
