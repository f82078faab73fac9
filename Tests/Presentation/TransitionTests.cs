using System;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class TransitionTests
    {
        static int s_Finished;

        static void Finished()
        {
            ++s_Finished;
        }

        // The transition on an offscreen camera drawing the layers of mask 5, its overlay alpha
        // following a straight line from 0 to 1.
        static ScreenTransition Transition()
        {
            s_Finished = 0;
            return Scene.Add<ScreenTransition>("Transition", transition => {
                Camera camera = Cameras.MakeCamera(transition.gameObject);
                camera.targetTexture = Cameras.Target(64);
                camera.cullingMask = 5;
                transition.fadeCurve = AnimationCurve.CreateLinear(0f, 0f, 1f, 1f);
                transition.overlayShader = new Material("Shader \"Test/Overlay\" { Properties { _Color (\"Main\", Color) = (0, 0, 0, 1) " +
                    "_CaptureTex (\"Capture\", 2D) = \"black\" {} _BlurTex (\"Blur\", 2D) = \"black\" {} _MaskTex (\"Mask\", 2D) = \"white\" {} } " +
                    "SubShader { Pass { ZTest Always Cull Off Blend SrcAlpha OneMinusSrcAlpha SetTexture [_CaptureTex] { constantColor [_Color] combine constant } } } }").shader;
                transition.blurShader = Cameras.PassColours(2).shader;
            });
        }

        static float Alpha(ScreenTransition transition)
        {
            return transition.overlayMaterial.color.a;
        }

        static void Done(params Object[] objects)
        {
            Cameras.Destroy(objects);
            RoundController round = RoundController.Instance;
            if (round != null)
                Cameras.Destroy(round);
            RoundController.Instance = null;
            GameDirector.Instance = null;
            TestHost.TakeLogMessages();
        }

        public static void GoingOutCapturesTheNextFrameAndFollowsTheCurveForASecond()
        {
            Cameras.NewCase();
            ScreenTransition transition = Transition();
            Check.True(ScreenTransition.Instance == transition, "the shared instance");
            Check.Equal(512, transition.captureTexture.width, "capture width");
            Check.Equal(16, transition.captureTexture.depth, "capture depth");
            Check.Equal(256, transition.blurTextureB.height, "blur size");
            Check.True(transition.overlayMaterial.GetTexture(CameraTexts.CaptureTextureProperty) == transition.captureTexture, "_CaptureTex");
            Check.True(transition.overlayMaterial.GetTexture(CameraTexts.BlurTextureProperty) == transition.blurTextureB, "_BlurTex");
            Check.False(transition.enabled, "asleep until a capture is asked for");

            transition.Play(1f);
            Check.True(transition.capturePending && !transition.playing, "the capture waits for the next frame");
            PresentationHost.RunFrame();
            PresentationHost.RenderFrame();
            Check.True(transition.playing && !transition.capturePending && !transition.enabled, "captured");
            Check.Equal(5, transition.savedCullingMask, "the culling mask kept");
            Check.Equal(0, transition.camera.cullingMask, "then the camera draws nothing");
            Check.Equal(0, Cameras.LastPass(transition.blurTextureA), "first blur pass");
            Check.Equal(1, Cameras.LastPass(transition.blurTextureB), "second blur pass");

            // 20 ms frames: half the curve after 25, the end after 50, held there.
            for (int frame = 1; frame <= 80; ++frame)
            {
                PresentationHost.RunFrame();
                transition.UpdateOverlay();
                if (frame == 25)
                    Check.Near(0.5, Alpha(transition), 1e-3, "half way");
            }
            Check.Near(1.0, Alpha(transition), 1e-5, "the curve's end, held");
            Check.True(transition.playing, "an outgoing transition does not end by itself");

            transition.Play(2f, Finished);
            Check.Equal(0.5f, transition.fadeDuration, "a second outgoing play: the duration");
            Check.True(transition.onFinished != null && !transition.capturePending, "and the callback, no new capture");

            transition.Cancel();
            Check.False(transition.playing, "cancelled");
            Check.Equal(5, transition.camera.cullingMask, "the culling mask back");
            Check.Near(1.0, Alpha(transition), 1e-6, "covered black");
            Check.Equal(0, s_Finished, "a cancel does not call back");
            transition.overlayMaterial.color = new Color(0f, 0f, 0f, 0.25f);
            transition.camera.cullingMask = 3;
            transition.Cancel();
            Check.Equal(0.25f, Alpha(transition), "cancel while idle: the overlay untouched");
            Check.Equal(3, transition.camera.cullingMask, "cancel while idle: the mask untouched");
            Done(transition);
        }

        public static void ComingBackEndsAtTheFirstClearStepAndRestoresTheScene()
        {
            Cameras.NewCase();
            RoundController round = Cameras.IdleRound(0f);
            round.paused = true;
            GameDirector director = Cameras.Asleep<GameDirector>("Director");
            GameDirector.Instance = director;
            director.transitionHiddenObject = new GameObject("Hidden");
            ScreenTransition transition = Transition();
            OverlayCamera overlay = Scene.Add<OverlayCamera>("Overlay", o => Cameras.MakeCamera(o.gameObject).targetTexture = Cameras.Target(64));
            transition.camera.rect = new Rect(0.25f, 0f, 0.5f, 1f);
            transition.Play(1f);
            PresentationHost.RunFrame();
            PresentationHost.RenderFrame();
            Scene.Frames(60);
            Check.True(overlay.camera.rect == transition.camera.rect, "the overlay takes the transition camera's rect while it plays");

            transition.Play(-2.5f, Finished);
            Check.Equal(0.4f, transition.fadeDuration, "-2.5 lasts 0.4 s");
            Check.True(Alpha(transition) > 0.99f, "still covered");
            Scene.Frames(19);
            Check.Equal(0, s_Finished, "not before 0.4 s");
            Check.Near(0.05, Alpha(transition), 1e-3, "nearly clear after 0.38 s");
            PresentationHost.RunFrame();
            Check.Equal(1, s_Finished, "called back once at 0.4 s");
            Check.False(transition.playing, "ended");
            Check.Equal(5, transition.camera.cullingMask, "the culling mask restored");
            Check.False(round.paused, "the round unpaused");
            Check.True(director.InputEnabled, "the director's input ready");
            Check.False(director.transitionHiddenObject.activeSelf, "the hidden object hidden");
            Scene.Frames(5);
            Check.Equal(1, s_Finished, "only once");
            Check.True(overlay.camera.rect == overlay.savedRect, "the overlay back on its own rect");
            Done(transition, overlay, director, director.transitionHiddenObject.transform);
        }

        public static void AZeroSpeedCompletesAtOnceAndTheResetCovers()
        {
            Cameras.NewCase();
            ScreenTransition transition = Transition();
            transition.Play(0f);
            Check.Equal(0f, transition.fadeDuration, "no duration");
            PresentationHost.RunFrame();
            PresentationHost.RenderFrame();
            transition.UpdateOverlay();
            Check.Equal(1f, Alpha(transition), "the curve's end at the first step");
            transition.Cancel();

            transition.overlayMaterial.color = new Color(0f, 0f, 0f, 0f);
            transition.Reset();
            Check.Equal(1f, Alpha(transition), "the reset covers the screen at once");
            Check.True(transition.capturePending, "a zero-length outgoing transition");
            Done(transition);
        }

        public static void APillarboxKeepsAFourByThreeRegionOverOneBackgroundCamera()
        {
            // screen width, height, expected rect x, width
            object[][] cases = {
                new object[] { 480, 320, 0.25f, 0.5f },
                new object[] { 768, 1024, 0f, 1f },
                new object[] { 640, 1136, -0.1657f, 1.3315f },
            };
            Camera background = null;
            foreach (object[] row in cases)
            {
                Cameras.NewCase();
                PresentationHost.SetScreenSize((int)row[0], (int)row[1]);
                PillarboxCamera pillarbox = Scene.Add<PillarboxCamera>("Pillarbox", p => Cameras.MakeCamera(p.gameObject));
                PresentationHost.RunFrame();
                Rect rect = pillarbox.camera.rect;
                string what = row[0] + " x " + row[1];
                // The case before destroyed its pillarboxes (which let go of the shared camera) but
                // not the camera itself.
                if (background != null)
                    Check.True(PillarboxCamera.backgroundCamera == background, what + ": the camera left behind reused");
                Check.Near((float)row[2], rect.x, 1e-3, what + ": x");
                Check.Near((float)row[3], rect.width, 1e-3, what + ": width");
                Check.True(rect.y == 0f && rect.height == 1f, what + ": full height");
                if (background == null)
                {
                    background = PillarboxCamera.backgroundCamera;
                    Check.True(background != null, "a background camera made");
                    Check.Equal(-100f, background.depth, "behind everything");
                    Check.Equal(2, (int)background.clearFlags, "clears to a colour");
                    Check.Equal(0, background.cullingMask, "draws nothing");
                }
                PillarboxCamera second = Scene.Add<PillarboxCamera>("Second", p => Cameras.MakeCamera(p.gameObject));
                PresentationHost.RunFrame();
                Check.True(PillarboxCamera.backgroundCamera == background, what + ": the background camera reused");
                Object.DestroyImmediate(second);
                Object.DestroyImmediate(pillarbox);
            }
            Cameras.Destroy(background);
            PillarboxCamera.backgroundCamera = null;
            PresentationHost.SetScreenSize(64, 64);
        }
    }
}
