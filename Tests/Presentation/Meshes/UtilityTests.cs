using System;
using System.Reflection;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using TextureScroller = IlvarGame.Presentation.TextureScroller;
using SpriteSheetAnimator = IlvarGame.Presentation.SpriteSheetAnimator;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class UtilityTests
    {
        public static void TimedRemovalRestartsItsDelayWhenEnabledAgain()
        {
            Stage.NewCase();
            GameObject holder = new GameObject("Popup");
            holder.SetActive(false);
            TimedRemoval removal = Stage.Add<TimedRemoval>(holder);
            removal.deactivateOnly = true;
            removal.delay = 0.5f;
            holder.SetActive(true);
            Stage.Frames(20);
            // Enabled again a third of a second in: the first deactivation is cancelled.
            removal.enabled = false;
            removal.enabled = true;
            Stage.Frames(20);
            Check.True(holder.activeSelf, "0.66 s after the first schedule, 0.33 s after the second");
            Stage.Frames(12);
            Check.False(holder.activeSelf, "deactivated half a second after the second schedule");
            Check.True(holder != null, "only deactivated");

            GameObject doomed = new GameObject("Doomed");
            doomed.SetActive(false);
            TimedRemoval destroy = Stage.Add<TimedRemoval>(doomed);
            destroy.delay = 0.1f;
            doomed.SetActive(true);
            Stage.Frames(10);
            Check.True(doomed == null, "destroyed after the delay");
        }

        public static void PoseResetRestoresADynamicBodyAndLeavesAKinematicOne()
        {
            foreach (bool kinematic in new[] { false, true })
            {
                Stage.NewCase();
                GameObject holder = new GameObject("Crate");
                holder.transform.position = new Vector3(1f, 2f, 3f);
                holder.AddComponent<BoxCollider>();
                Rigidbody body = holder.AddComponent<Rigidbody>();
                body.isKinematic = kinematic;
                RigidbodyPoseReset reset = Stage.Add<RigidbodyPoseReset>(holder);
                Stage.Frame();
                holder.transform.position = new Vector3(5f, 0f, 0f);
                holder.transform.rotation = Quaternion.Euler(0f, 0f, 30f);
                if (!kinematic)
                    body.velocity = new Vector3(0f, -4f, 0f);
                holder.SendMessage("RestorePose");
                string what = kinematic ? "kinematic" : "dynamic";
                Stage.Near(kinematic ? new Vector3(5f, 0f, 0f) : new Vector3(1f, 2f, 3f), holder.transform.position, what + " position");
                Check.Equal(kinematic, body.isKinematic, what + " body kept its kind");
                if (!kinematic)
                    Stage.Near(Vector3.zero, body.velocity, "stilled");
                holder.transform.position = new Vector3(0f, 7f, 0f);
                reset.RecordPose();
                Check.True(reset.recorded && reset.position == new Vector3(0f, 7f, 0f), what + " recorded on demand");
            }
        }

        public static void PresetSelectorAppliesValidIndicesAndRetriesOthers()
        {
            Stage.NewCase();
            GameObject holder = new GameObject("Sign");
            holder.AddComponent<MeshFilter>();
            holder.AddComponent<MeshRenderer>();
            SpriteQuad quad = Stage.Add<SpriteQuad>(holder);
            quad.uvSize = new Vector2(0.5f, 0.5f);
            MeshPresetSelector selector = Stage.Add<MeshPresetSelector>(holder);
            selector.presets = new[] { new Vector2(0f, 0f), new Vector2(0.5f, 0.5f) };
            selector.selectedIndex = -1;
            Stage.Frame();
            Check.Equal(-1, selector.appliedIndex, "-1: nothing");
            selector.selectedIndex = 2;
            Stage.Frames(2);
            Check.Equal(-1, selector.appliedIndex, "past the end: nothing, still waiting");
            selector.selectedIndex = 1;
            Stage.Frame();
            Check.Equal(1, selector.appliedIndex, "applied");
            Stage.Near(new Vector2(0.5f, 0.5f), quad.mesh.uv[0], "the preset's window");
        }

        public static void RandomPitchWithoutVariationIsExactlyOne()
        {
            Stage.NewCase();
            GameObject holder = new GameObject("Voice");
            AudioSource source = holder.AddComponent<AudioSource>();
            source.pitch = 3f;
            Stage.Add<RandomPitch>(holder);
            Stage.Frame();
            Check.Equal(1f, source.pitch, "pitch");

            GameObject varied = new GameObject("Varied");
            AudioSource other = varied.AddComponent<AudioSource>();
            Stage.Add<RandomPitch>(varied).variation = 0.2f;
            Stage.Frame();
            Check.True(other.pitch >= 0.8f && other.pitch <= 1.2f, "within 1 ± 0.2: " + other.pitch);
        }

        public static void KillZoneEndsPropsButSparesStaticOnes()
        {
            // kind, removeProps, a round, points after, destroyed.
            object[][] cases = {
                new object[] { 0, true, true, 0, true },
                new object[] { 2, true, true, 5, false },
                new object[] { 0, true, false, 5, false },
            };
            foreach (object[] c in cases)
            {
                Stage.NewCase();
                if ((bool)c[2])
                    Stage.IdleRound(0f);
                GameObject zoneObject = new GameObject("Zone");
                PropKillZone zone = Stage.Add<PropKillZone>(zoneObject);
                zone.removeProps = (bool)c[1];
                GameObject propObject = new GameObject("Prop");
                propObject.SetActive(false);
                BoxCollider box = propObject.AddComponent<BoxCollider>();
                PhysicsProp prop = propObject.AddComponent<PhysicsProp>();
                prop.Kind = (int)c[0];
                prop.Points = 5;
                Stage.Frame();
                zoneObject.SendMessage("OnTriggerEnter", box);
                Stage.Frame();
                string what = "kind " + c[0] + (((bool)c[2]) ? "" : " without a round");
                Check.Equal((bool)c[4], propObject == null, what + " destroyed");
                if (propObject != null)
                    Check.Equal((int)c[3], prop.Points, what + " points");
            }
        }

        public static void TextureScrollerStepsByFrameAndWraps()
        {
            Stage.NewCase();
            GameObject holder = new GameObject("Water");
            holder.AddComponent<MeshFilter>();
            MeshRenderer renderer = holder.AddComponent<MeshRenderer>();
            renderer.sharedMaterial = new Material("Shader \"Test/Plain\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } " +
                "SubShader { Pass { SetTexture [_MainTex] { combine texture } } } }");
            TextureScroller scroller = Stage.Add<TextureScroller>(holder);
            scroller.speed = new Vector2(0.3f, 0f);
            float[] expected = { 0f, 0.3f, 0.6f, 0.9f, 0.2f };
            foreach (float x in expected)
            {
                Stage.Frame();
                Check.Near(x, renderer.material.textureOffset.x, 1e-5, "offset " + x);
            }
            RoundController round = Stage.IdleRound(0f);
            round.paused = true;
            Vector2 held = scroller.offset;
            Stage.Frames(3);
            Check.True(held == scroller.offset, "stands still while the round is paused");
        }

        public static void SpriteSheetHalfWayThroughFourColumnsShiftsOneCell()
        {
            Stage.NewCase();
            GameObject holder = new GameObject("Sheet");
            holder.SetActive(false);
            Mesh mesh = new Mesh();
            mesh.vertices = new[] { Vector3.zero, Vector3.right, Vector3.up };
            mesh.uv = new[] { new Vector2(0f, 0f), new Vector2(0.25f, 0f), new Vector2(0f, 1f) };
            mesh.triangles = new[] { 0, 2, 1 };
            holder.AddComponent<MeshFilter>().sharedMesh = mesh;
            holder.AddComponent<MeshRenderer>();
            SpriteSheetAnimator sheet = Stage.Add<SpriteSheetAnimator>(holder);
            sheet.columns = 4;
            sheet.rows = 1;
            sheet.startPhase = 0.5f;
            holder.SetActive(true);
            Stage.Frame();
            Vector2[] uv = holder.GetComponent<MeshFilter>().sharedMesh.uv;
            Stage.Near(new Vector2(0.25f, 0f), uv[0], "n 2, column 2: one cell width");
            Stage.Near(new Vector2(0.5f, 0f), uv[1], "every coordinate shifted");
            Check.Near(0.5 + Stage.Step, sheet.phase, 1e-5, "phase runs by the frame time");
        }

        public static void FlashLightGoesOutOnTheFourthUpdate()
        {
            foreach (bool hasLight in new[] { false, true })
            {
                Stage.NewCase();
                GameObject holder = new GameObject("Flash");
                if (hasLight)
                    holder.AddComponent<Light>();
                FlashLight flash = Stage.Add<FlashLight>(holder);
                Stage.Frames(3);
                Light light = holder.GetComponent<Light>();
                Check.Equal(1, holder.GetComponents<Light>().Length, "exactly one light");
                Check.True(light.enabled, "on for three updates");
                Check.Equal(32f, light.range, "range");
                Check.Equal(4f, light.intensity, "intensity");
                Stage.Frame();
                Check.False(light.enabled || flash.enabled, "off at the fourth");
            }
        }

        public static void WarmupWithNothingToWarmStillRestoresTheVolumeAtFrameThirty()
        {
            Stage.NewCase();
            PlayerPrefs.SetInt(GameTexts.SoundSwitchKey, 1);
            StartupWarmup.SoundActive = true;
            GameObject holder = new GameObject("Warmup");
            StartupWarmup warmup = Stage.Add<StartupWarmup>(holder);
            Check.False(StartupWarmup.SoundActive, "cleared on waking");
            Check.Equal(0f, GameSettings.SoundVolume, "muted");
            Stage.Frame();
            Check.Equal(1, warmup.frameCounter, "counts up from 0 after the warm-up");
            Stage.Frames(29);
            Check.False(StartupWarmup.SoundActive, "not before frame 30");
            Stage.Frame();
            Check.True(StartupWarmup.SoundActive, "finished");
            Check.Equal(1f, GameSettings.SoundVolume, "the stored volume");
            Check.False(holder.activeSelf, "goes");
            Object.DestroyImmediate(holder);
        }

        // Raises one of the game rules' static events the way their owners do.
        static void Raise(Type owner, string field)
        {
            Action handlers = (Action)owner.GetField(field, BindingFlags.Static | BindingFlags.NonPublic).GetValue(null);
            if (handlers != null)
                handlers();
        }

        public static void HintPopupShowsOnItsFlagAndHidesOnEitherEvent()
        {
            foreach (Type source in new[] { typeof(BootSequence), typeof(LoadingBanner) })
            {
                Stage.NewCase();
                GameObject holder = new GameObject("Hint");
                holder.SetActive(false);
                GameObject picture = new GameObject("Picture");
                picture.AddComponent<GUITexture>();
                HintPopup hint = Stage.Add<HintPopup>(holder);
                hint.target = picture.transform;
                hint.showCurve = AnimationCurve.CreateLinear(0f, 0f, 1f, 1f);
                hint.hideCurve = AnimationCurve.CreateLinear(0f, 1f, 1f, 0f);
                hint.showSpeed = 2f;
                hint.hideSpeed = 4f;
                hint.isActive = true;
                holder.SetActive(true);
                Stage.Frame();
                Stage.Frames(15);
                // 15 frames of a 60th after the request at twice a second: progress 0.5.
                Check.Near(0.5, hint.progress, 1e-3, "showing");
                Check.Near(0.5 * 0.25 - 0.25, holder.transform.position.y, 1e-3, "risen half way");
                string field = source == typeof(BootSequence) ? "s_Finished" : "s_Loaded";
                Raise(source, field);
                Stage.Frames(16);
                Check.Near(1.0, hint.progress, 1e-3, "hidden within a quarter second");
                Check.Near(-0.25, holder.transform.position.y, 1e-3, "sunk on " + source.Name);
                Check.Near(0.0, picture.GetComponent<GUITexture>().color.a, 1e-4, "faded out");
                Object.DestroyImmediate(holder);
                Raise(source, field);
                Check.NothingLogged("unregistered when it goes");
            }
        }
    }
}
