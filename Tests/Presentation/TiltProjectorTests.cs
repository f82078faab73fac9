using System;
using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class TiltProjectorTests
    {
        static TiltCamera Tilt()
        {
            TiltCamera tilt = Scene.Add<TiltCamera>("Camera", t => t.transform.localPosition = new Vector3(0f, 0f, -6f));
            PresentationHost.RunFrame();
            return tilt;
        }

        public static void TheDeviceTiltTurnsTheCamera()
        {
            // orientation, acceleration, degrees about the local x and y axes once settled
            object[][] cases = {
                new object[] { 3, new Vector3(0f, 0f, -1f), 0f, 0f },
                new object[] { 1, new Vector3(0f, -1f, 0f), -13f, 0f },
                new object[] { 2, new Vector3(0.2f, -0.6f, -0.8f), -2.6f, 4f },
                new object[] { 4, new Vector3(0.5f, 0.9f, 0f), -6.5f, -8f },
                new object[] { 5, new Vector3(0f, -1f, 0f), 0f, 0f },
            };
            foreach (object[] row in cases)
            {
                Cameras.NewCase();
                PresentationHost.SetOrientation((int)row[0]);
                PresentationHost.SetAcceleration(((Vector3)row[1]).x, ((Vector3)row[1]).y, ((Vector3)row[1]).z);
                TiltCamera tilt = Tilt();
                Scene.Frames(80);
                string what = "orientation " + row[0] + ", " + row[1];
                Check.Near((float)row[2], tilt.tiltAngles.x, 1e-3, what + ": x");
                Check.Near((float)row[3], tilt.tiltAngles.y, 1e-3, what + ": y");
                Check.Near(0f, Quaternion.Angle(Quaternion.Euler((float)row[2], (float)row[3], 0f), tilt.transform.rotation), 0.05, what + ": the rotation");
                Cameras.Destroy(tilt);
            }
            PresentationHost.SetAcceleration(0f, 0f, 0f);
            PresentationHost.SetOrientation(1);
        }

        static void Frame()
        {
            PresentationHost.BeginInputFrame();
            PresentationHost.RunFrame();
            PresentationHost.EndInputFrame();
        }

        public static void APinchMovesTheCameraAlongItsDepth()
        {
            Cameras.NewCase();
            PresentationHost.SetScreenSize(640, 960);
            GameSettings.ScreenDpi = 100f;
            TiltCamera tilt = Tilt();

            // 2 inches apart, then 1.5: the target 1.5, reached by halves of the gap each frame.
            PresentationHost.Touch(0, 0, 100f, 400f);
            PresentationHost.Touch(1, 0, 300f, 400f);
            Frame();
            Check.True(TiltCamera.isPinching, "two fingers pinch");
            Check.Equal(2f, tilt.pinchStartDistance, "the start distance in inches");
            PresentationHost.Touch(1, 1, 250f, 400f);
            Frame();
            Check.Near(1.5, tilt.targetZoom, 1e-4, "the target");
            Check.Near(1.25, tilt.zoom, 1e-4, "half the gap");
            Check.Near(-6.0 / 1.25, tilt.transform.localPosition.z, 1e-4, "the depth divided by the zoom");
            PresentationHost.Touch(1, 1, 250f, 400f);
            Frame();
            Check.Near(1.375, tilt.zoom, 1e-4, "half the remaining gap");
            PresentationHost.Touch(0, 3, 100f, 400f);
            PresentationHost.Touch(1, 3, 250f, 400f);
            // Ended touches still count in the frame they end.
            Frame();
            Frame();
            Check.False(TiltCamera.isPinching, "released");
            Check.Equal(-1f, tilt.pinchStartDistance, "the start forgotten");
            Check.Near(1.5, tilt.targetZoom, 1e-4, "the target kept within its bounds");

            // Spreading from 1 inch to 3: halved and clamped to -1, the target 0.25, then 0.5 at rest.
            PresentationHost.Touch(0, 0, 100f, 400f);
            PresentationHost.Touch(1, 0, 200f, 400f);
            Frame();
            PresentationHost.Touch(1, 1, 400f, 400f);
            Frame();
            Check.Near(0.25, tilt.targetZoom, 1e-4, "spread: the target");
            PresentationHost.Touch(0, 3, 100f, 400f);
            PresentationHost.Touch(1, 3, 400f, 400f);
            Frame();
            Frame();
            Check.Near(0.5, tilt.targetZoom, 1e-4, "pulled up to the smallest zoom at rest");

            // The camera goes (its scene left) while two fingers are still down: the menu after it
            // has no tilt camera, and a flag left up would make it ignore every tap from then on.
            PresentationHost.Touch(0, 0, 100f, 400f);
            PresentationHost.Touch(1, 0, 200f, 400f);
            Frame();
            Check.True(TiltCamera.isPinching, "pinching as the camera goes");
            Cameras.Destroy(tilt);
            Check.False(TiltCamera.isPinching, "the pinch ends with the camera");
            PresentationHost.Touch(0, 3, 100f, 400f);
            PresentationHost.Touch(1, 3, 200f, 400f);
            Frame();
            Frame();
            PresentationHost.SetScreenSize(64, 64);
        }

        public static void AShakeRestartsWhenStartedAgain()
        {
            Cameras.NewCase();
            TiltCamera tilt = Tilt();
            tilt.shakeCurve = AnimationCurve.CreateLinear(0f, 1f, 1f, 0f);
            tilt.StartShake();
            Check.Equal(2f, tilt.shakeRemaining, "the full duration");
            Scene.Frames(10);
            Check.Near(1.8, tilt.shakeRemaining, 1e-4, "counting down");
            Check.True(tilt.shakeOffset.z < -4f, "shaking: the curve pulls the camera in");
            tilt.StartShake();
            Check.Equal(2f, tilt.shakeRemaining, "restarted");
            tilt.StopShake();
            Check.Equal(0f, tilt.shakeRemaining, "stopped");
            Cameras.Destroy(tilt);
        }

        public static void TheRenderingPathFollowsTheQualityUntilTheCameraGoes()
        {
            Cameras.NewCase();
            QualityOption high = new QualityOption();
            high.level = CustomQualityLevel.High;
            high.renderingPath = 2;
            DeviceQuality.options = new Dictionary<CustomQualityLevel, QualityOption>();
            DeviceQuality.options[CustomQualityLevel.High] = high;
            DeviceQuality.current.renderingPath = 0;
            RenderPathCamera follower = Scene.Add<RenderPathCamera>("Camera", c => Cameras.MakeCamera(c.gameObject));
            PresentationHost.RunFrame();
            Camera camera = follower.camera;
            Check.Equal(RenderingPath.VertexLit, camera.renderingPath, "the option's path at start");
            DeviceQuality.SetQuality(CustomQualityLevel.High, true);
            Check.Equal(RenderingPath.DeferredLighting, camera.renderingPath, "a quality change applies at once");
            Object.DestroyImmediate(follower);
            camera.renderingPath = RenderingPath.Forward;
            DeviceQuality.SetQuality(CustomQualityLevel.High, true);
            Check.Equal(RenderingPath.Forward, camera.renderingPath, "not after the behaviour is gone");
            Cameras.Destroy(camera);
            DeviceQuality.options = new Dictionary<CustomQualityLevel, QualityOption>();
            DeviceQuality.currentLevel = CustomQualityLevel.Low;
            DeviceQuality.defaultOption = null;
            TestHost.TakeLogMessages();
        }

        static TextureProjector Projector()
        {
            return Scene.Add<TextureProjector>("Projector", p => {
                p.fieldOfView = 60f;
                p.aspect = 1f;
                p.nearClip = 0.3f;
                p.farClip = 100f;
            });
        }

        public static void APointOnTheAxisMapsToTheTextureCentre()
        {
            Cameras.NewCase();
            foreach (bool orthographic in new[] { false, true })
            {
                TextureProjector projector = Scene.Add<TextureProjector>("Projector", p => {
                    p.fieldOfView = 60f;
                    p.aspect = 1f;
                    p.nearClip = 0.3f;
                    p.farClip = 100f;
                    p.orthographic = orthographic;
                    p.transform.position = new Vector3(1f, 2f, 3f);
                    p.transform.rotation = Quaternion.Euler(0f, 90f, 0f);
                });
                PresentationHost.RunFrame();
                // Ten units along the projector's view axis (its local +z).
                Vector3 world = projector.transform.position + projector.transform.forward * 10f;
                Vector4 v = projector.projectorMatrix * new Vector4(world.x, world.y, world.z, 1f);
                string what = orthographic ? "orthographic" : "perspective";
                Check.Near(0.5, v.x / v.w, 1e-4, what + ": u");
                Check.Near(0.5, v.y / v.w, 1e-4, what + ": v");
                Cameras.Destroy(projector);
            }
        }

        public static void ReceiversGetTheirProjectorsMatricesOnce()
        {
            Cameras.NewCase();
            EffectCamera effect = Cameras.Asleep<EffectCamera>("Effect");
            effect.resultTexture = Cameras.Target(32);
            TextureProjector projector = effect.gameObject.AddComponent<TextureProjector>();
            projector.fieldOfView = 45f;
            projector.aspect = 1f;
            projector.nearClip = 1f;
            projector.farClip = 50f;
            projector.BuildProjection();
            projector.BuildMatrix();

            Renderer[] quads = { Cameras.Quad("A"), Cameras.Quad("B"), Cameras.Quad("Loose") };
            Material shared = new Material("Shader \"Test/Receiver\" { Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) " +
                "_EffectTex (\"Effect\", 2D) = \"black\" {} } SubShader { Pass { SetTexture [_EffectTex] { combine texture } } } }");
            foreach (Renderer quad in quads)
                quad.sharedMaterial = shared;
            quads[1].transform.position = new Vector3(0f, 3f, 0f);
            quads[2].transform.position = new Vector3(2f, 0f, 1f);
            StaticBatchingUtility.Combine(new[] { quads[0].gameObject, quads[1].gameObject }, null);
            Check.True(quads[0].isPartOfStaticBatch, "batched");

            List<ProjectionReceiver> receivers = new List<ProjectionReceiver>();
            foreach (Renderer quad in quads)
            {
                quad.gameObject.SetActive(false);
                ProjectionReceiver receiver = quad.gameObject.AddComponent<ProjectionReceiver>();
                receiver.effectProjector = projector;
                quad.gameObject.SetActive(true);
                receivers.Add(receiver);
            }
            Check.Equal(3, projector.receivers.Count, "each receiver added once");
            projector.AddReceiver(receivers[0]);
            Check.Equal(3, projector.receivers.Count, "a receiver added twice is fed once");

            receivers[0].Apply();
            Matrix4x4 written = shared.GetMatrix(CameraTexts.EffectMatrixProperty);
            Check.True(written == projector.projectorMatrix, "a batched receiver: the shared material, the identity");
            Check.True(shared.GetTexture(CameraTexts.EffectTextureProperty) == effect.resultTexture, "the effect camera's result");
            receivers[2].Apply();
            Matrix4x4 own = quads[2].material.GetMatrix(CameraTexts.EffectMatrixProperty);
            Matrix4x4 expected = projector.projectorMatrix * Matrix4x4.TRS(quads[2].transform.position, quads[2].transform.rotation, Vector3.one);
            Check.True(own == expected, "a loose receiver: its own material, its object matrix");
            Check.True(shared.GetMatrix(CameraTexts.EffectMatrixProperty) == projector.projectorMatrix, "the shared material untouched by it");
            Check.Equal(0f, quads[2].material.color.a, "the colour's alpha cleared");
            Cameras.Destroy(quads[0], quads[1], quads[2], effect);
        }
    }
}
