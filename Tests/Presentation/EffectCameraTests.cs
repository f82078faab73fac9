using System;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class EffectCameraTests
    {
        // An effect camera (not registered) drawing nothing but its clear colour, with a blur
        // material whose passes each fill their target with their own colour.
        static EffectCamera Effect(Action<EffectCamera> setUp)
        {
            return Scene.Add<EffectCamera>("Effect", effect => {
                Camera camera = Cameras.MakeCamera(effect.gameObject);
                camera.cullingMask = 0;
                effect.blurMaterial = Cameras.PassColours(7);
                if (setUp != null)
                    setUp(effect);
            });
        }

        static CompanionCamera Companion()
        {
            return Scene.Add<CompanionCamera>("Companion", companion => {
                Cameras.MakeCamera(companion.gameObject).cullingMask = 0;
                companion.blendShader = Cameras.PassColours(2).shader;
            });
        }

        public static void TexturesAreSquarePowersOfTwoOfTheOptionsSize()
        {
            Cameras.NewCase();
            DeviceQuality.current.effectTextureSize = 300;
            EffectCamera effect = Effect(null);
            PresentationHost.RunFrame();
            Check.Equal(256, effect.sceneTexture.width, "scene texture width");
            Check.Equal(256, effect.sceneTexture.height, "scene texture height");
            Check.Equal(16, effect.sceneTexture.depth, "scene texture depth");
            foreach (RenderTexture half in new[] { effect.blurTexture, effect.resultTexture })
            {
                Check.Equal(128, half.width, "half width");
                Check.Equal(128, half.height, "half height");
                Check.Equal(0, half.depth, "no depth");
            }
            Check.True(effect.camera.targetTexture == effect.sceneTexture, "the camera draws into the scene texture");
            Check.Equal(1f, effect.camera.aspect, "square");
            float[] offsets = { 1f / 128f, 1f / 128f, 2f / 128f, 3f / 128f };
            for (int i = 0; i < offsets.Length; ++i)
                Check.Equal(offsets[i], effect.blurMaterial.GetFloat(CameraTexts.BlurOffsetProperties[i]), "blur offset " + i);
            Cameras.Destroy(effect);
        }

        public static void AnIntervalRendersOneFrameInItsLengthPlusOne()
        {
            Cameras.NewCase();
            DeviceQuality.current.effectUpdateInterval = 2;
            EffectCamera effect = Effect(null);
            string seen = "";
            for (int frame = 1; frame <= 9; ++frame)
            {
                PresentationHost.RunFrame();
                seen += effect.camera.enabled ? "1" : "0";
            }
            Check.Equal("100100100", seen, "enabled on frames 1, 4 and 7");
            Cameras.Destroy(effect);
        }

        // The lighting controller's two light textures, for the companion's blend.
        static LightingController Lighting(bool samePreset)
        {
            LightingController lighting = Cameras.Asleep<LightingController>("Lighting");
            LightingController.Instance = lighting;
            lighting.targetPreset = Cameras.Asleep<LightingPreset>("Target");
            lighting.targetPreset.lightTexture = new Texture2D(2, 2);
            lighting.previousPreset = samePreset ? lighting.targetPreset : Cameras.Asleep<LightingPreset>("Previous");
            if (!samePreset)
                lighting.previousPreset.lightTexture = new Texture2D(2, 2);
            return lighting;
        }

        static void Done(params Object[] objects)
        {
            Cameras.Destroy(objects);
            LightingController.Instance = null;
            TestHost.TakeLogMessages();
        }

        public static void TheFirstPostRenderAfterAResetBlursAndBlendsNothing()
        {
            Cameras.NewCase();
            LightingController lighting = Lighting(false);
            CompanionCamera companion = Companion();
            EffectCamera effect = Effect(e => e.companion = companion);
            PresentationHost.RunFrame();
            for (int round = 0; round < 2; ++round)
            {
                if (round == 1)
                    effect.ResetCameras();
                Cameras.Clear(effect.resultTexture);
                Cameras.Clear(companion.blendedTexture);
                PresentationHost.RenderFrame();
                string what = round == 0 ? "after start-up" : "after a reset";
                Check.Equal(-1, Cameras.LastPass(effect.resultTexture), what + ": no blur");
                Check.Equal(-1, Cameras.LastPass(companion.blendedTexture), what + ": no blend");
                Check.False(effect.initialised, what + ": not initialised");
                PresentationHost.RenderFrame();
                Check.Equal(1, Cameras.LastPass(effect.resultTexture), what + ": the second blurs");
                Check.Equal(0, Cameras.LastPass(companion.blendedTexture), what + ": two textures blend with pass 0");
                Check.True(effect.initialised, what + ": initialised");
                Check.Equal(3, (int)companion.camera.clearFlags, what + ": the companion then clears depth only");
            }
            Done(effect, companion, lighting, lighting.targetPreset, lighting.previousPreset);

            Cameras.NewCase();
            lighting = Lighting(true);
            companion = Companion();
            effect = Effect(e => e.companion = companion);
            PresentationHost.RunFrame();
            Scene.Frames(0);
            PresentationHost.RenderFrame();
            PresentationHost.RenderFrame();
            Check.Equal(1, Cameras.LastPass(companion.blendedTexture), "one preset blends with pass 1");
            Done(effect, companion, lighting, lighting.targetPreset);
        }

        public static void WithoutEffectCamerasTheyStayOffAfterTheFirstFullPostRender()
        {
            // lightingBlend, companion camera enabled after each of three later frames
            object[][] cases = { new object[] { false, "000" }, new object[] { true, "111" } };
            foreach (object[] row in cases)
            {
                Cameras.NewCase();
                DeviceQuality.current.effectCameras = false;
                DeviceQuality.current.lightingBlend = (bool)row[0];
                LightingController lighting = Lighting(false);
                CompanionCamera companion = Companion();
                EffectCamera effect = Effect(e => e.companion = companion);
                PresentationHost.RunFrame();
                PresentationHost.RenderFrame();
                PresentationHost.RenderFrame();
                Check.True(effect.initialised, "a full post-render ran");
                string effectSeen = "";
                string companionSeen = "";
                for (int frame = 0; frame < 3; ++frame)
                {
                    PresentationHost.RunFrame();
                    effectSeen += effect.camera.enabled ? "1" : "0";
                    companionSeen += companion.camera.enabled ? "1" : "0";
                    companion.camera.enabled = true;
                    PresentationHost.RenderFrame();
                }
                Check.Equal("000", effectSeen, "lightingBlend " + row[0] + ": the effect camera stays off");
                Check.Equal((string)row[1], companionSeen, "lightingBlend " + row[0] + ": the companion");
                Done(effect, companion, lighting, lighting.targetPreset, lighting.previousPreset);
            }
        }

        public static void EachBlurModeRunsItsPasses()
        {
            // blur mode, wide blur, last pass in the result, last pass in the blur texture (-1: none)
            object[][] cases = {
                new object[] { EffectBlurMode.TwoPass, false, 1, 0 },
                new object[] { EffectBlurMode.SinglePassA, false, 2, -1 },
                new object[] { EffectBlurMode.SinglePassA, true, 5, -1 },
                new object[] { EffectBlurMode.SinglePassB, false, 3, -1 },
                new object[] { EffectBlurMode.SinglePassB, true, 6, -1 },
            };
            foreach (object[] row in cases)
            {
                Cameras.NewCase();
                EffectCamera effect = Effect(e => e.wideBlur = (bool)row[1]);
                PresentationHost.RunFrame();
                effect.blurMode = (EffectBlurMode)row[0];
                PresentationHost.RenderFrame();
                Cameras.Clear(effect.resultTexture);
                Cameras.Clear(effect.blurTexture);
                PresentationHost.RenderFrame();
                string what = row[0] + (((bool)row[1]) ? " wide" : "");
                Check.Equal((int)row[2], Cameras.LastPass(effect.resultTexture), what + ": result");
                Check.Equal((int)row[3], Cameras.LastPass(effect.blurTexture), what + ": blur texture");
                Cameras.Destroy(effect);
            }
        }
    }
}
