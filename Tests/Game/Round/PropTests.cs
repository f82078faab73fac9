using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    // Counts the trigger messages its object receives.
    public class TriggerCounter : MonoBehaviour
    {
        public int Count;

        void OnTriggerMessage()
        {
            ++Count;
        }
    }

    public static class PropTests
    {
        // Sounds played at a position, each on a temporary source of its own.
        static int OneShotSounds()
        {
            int count = 0;
            foreach (GameObject made in IlvarEngine.Object.FindObjectsOfType(typeof(GameObject)))
            {
                if (made.name == "One shot audio")
                    ++count;
            }
            return count;
        }

        public static void AnEndlessTargetBelowItsFallHeightAwardsTheMultiplierAndReportsOnce()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(1);
            Scene.Spawner();
            round.multiplier = 3;
            GameObject popup = Scene.Template("Popup");
            popup.AddComponent(typeof(TextMesh));
            TargetProp target = Scene.Body<TargetProp>("Target", new Vector3(2f, 1f, 0f));
            target.PopupPrefab = popup;
            Scene.Frames(1);
            Scene.MoveBody(target, new Vector3(2f, -0.25f, 0f));
            Scene.Frames(10);
            Check.Equal(3, round.stageScore, "the multiplier's points");
            Check.Equal(1, round.finishedBodies.Count, "reported once");
            Check.Equal(1, round.targetHits, "one hit");
            Check.Equal(3, round.score, "the endless score");
            TextMesh text = target.PopupPrefab.GetComponent<TextMesh>();
            Check.Equal(RoundTexts.ScorePrefix + "3", text.text, "the score text");
            Check.Near(2f, target.PopupPrefab.transform.position.x, 1e-4, "shown at the prop's x");
            Check.Near(0f, target.PopupPrefab.transform.position.y, 1e-4, "on the ground");
        }

        public static void AContactSoundsOnlyAboveTheImpactSpeed()
        {
            Scene.NewCase();
            Scene.Round(0);
            PhysicsProp prop = Scene.Body<PhysicsProp>("Crate", new Vector3(0f, 1f, 0f));
            AudioSource source = (AudioSource)prop.gameObject.AddComponent(typeof(AudioSource));
            AudioClip clip = AudioClip.Create("knock", 100, 1, 8000, false, false);
            prop.Sounds.clips = new[] { clip };
            PhysicsProp other = Scene.Body<PhysicsProp>("Other", new Vector3(0f, 3f, 0f));
            Scene.Frames(1);
            // squared relative speed, sounds
            object[][] cases = { new object[] { 10f, false }, new object[] { 10.01f, true } };
            foreach (object[] c in cases)
            {
                source.clip = null;
                Vector3 velocity = new Vector3(0f, Mathf.Sqrt((float)c[0]), 0f);
                prop.SendMessage("OnCollisionEnter", Scene.Collision(other, velocity, Vector3.zero, Vector3.up));
                Check.Equal((bool)c[1], source.clip == clip, "speed² " + c[0]);
            }
        }

        public static void ATriggerTargetTogglesItsAnimationAndOnlyOneWithoutGetsTheMessage()
        {
            Scene.NewCase();
            Scene.Round(0);
            PhysicsProp prop = Scene.Body<PhysicsProp>("Lever", new Vector3(0f, 1f, 0f));
            GameObject animated = Scene.Make("Animated");
            AnimationSpeedControl speed = Scene.Add<AnimationSpeedControl>(animated);
            TriggerCounter animatedCounter = Scene.Add<TriggerCounter>(animated);
            GameObject plain = Scene.Make("Plain");
            TriggerCounter plainCounter = Scene.Add<TriggerCounter>(plain);
            Scene.Frames(1);
            GameObject[] targets = { animated, null, plain };
            prop.TriggerTargets(targets);
            Check.Near(0f, speed.speed, 0, "a running animation stops");
            prop.TriggerTargets(targets);
            Check.Near(1f, speed.speed, 0, "a stopped one runs again");
            Check.Equal(0, animatedCounter.Count, "an animated target gets no message");
            Check.Equal(2, plainCounter.Count, "a plain target gets the message");
        }

        public static void FallenBodiesSplashAndSoundOnceAndGoFarBelow()
        {
            // kind of body, splashes
            object[][] cases = { new object[] { 1, 1 }, new object[] { 0, 0 } };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                Spawner spawner = Scene.Spawner();
                round.splashLineHeight = -1f;
                round.splashPrefab = Scene.Template("Splash");
                PhysicsProp body = (int)c[0] == 1 ? Scene.Body<TargetProp>("Body", new Vector3(0f, 1f, 0f)) : Scene.Body<PhysicsProp>("Body", new Vector3(0f, 1f, 0f));
                body.Sounds.clips = new[] { AudioClip.Create("splash", 80000, 1, 8000, false, false) };
                Scene.Frames(1);
                body.Registered = false;
                Scene.MoveBody(body, new Vector3(0f, -0.5f, 0f));
                Scene.Frames(3);
                Check.False(body.BelowSplashLine, "above the line, kind " + c[0]);
                // The checks of three frames; a sound's temporary source lasts until the frame's end.
                Scene.MoveBody(body, new Vector3(0f, -1f, 0f));
                for (int i = 0; i < 3; ++i)
                    body.CheckFall();
                Check.Equal(1, OneShotSounds(), "one fall sound, kind " + c[0]);
                Scene.MoveBody(body, new Vector3(0f, -5f, 0f));
                Scene.Frames(3);
                Check.True(body.BelowSplashLine, "below the line, kind " + c[0]);
                Check.Equal((int)c[1], spawner.transform.childCount, "splashes, kind " + c[0]);
                Scene.MoveBody(body, new Vector3(0f, -10.5f, 0f));
                Scene.Frames(2);
                Check.True(body == null, "gone below -10, kind " + c[0]);
            }
        }

        public static void ATargetReportsItsSecondHitterAndWaitsThirtyFramesBeforeReactingAgain()
        {
            Scene.NewCase();
            Scene.Round(0);
            TargetProp target = Scene.Body<TargetProp>("Target", new Vector3(0f, 1f, 0f));
            Projectile first = Scene.Projectile("First", new Vector3(0f, 0f, -3f));
            Projectile second = Scene.Projectile("Second", new Vector3(1f, 0f, -3f));
            Scene.Frames(1);
            List<string> reports = Scene.Reports();
            Vector3 slow = new Vector3(0f, 0f, 1f);
            target.SendMessage("OnCollisionEnter", Scene.Collision(first, slow, Vector3.zero, Vector3.back));
            target.SendMessage("OnCollisionEnter", Scene.Collision(second, slow, Vector3.zero, Vector3.back));
            Check.Equal(0, reports.Count, "the second hit came within the cooldown");
            Scene.Frames(30);
            target.SendMessage("OnCollisionEnter", Scene.Collision(second, slow, Vector3.zero, Vector3.back));
            Check.Equal(1, reports.Count, "reported after the cooldown");
            Check.Equal(RoundTexts.TwoHittersAchievement, reports[0], "the two-hitters key");
            Scene.Frames(10);
            target.SendMessage("OnCollisionEnter", Scene.Collision(first, slow, Vector3.zero, Vector3.back));
            Check.Equal(1, reports.Count, "not again for 30 frames");
        }

        public static void TheMeshSwapNeedsAMovingTargetAndAHardHit()
        {
            // target speed, relative speed, swapped
            object[][] cases = {
                new object[] { 2f, 51f, true },
                new object[] { 1f, 51f, false },
                new object[] { 2f, 50f, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                TargetProp target = Scene.Body<TargetProp>("Target", new Vector3(0f, 1f, 0f));
                GameObject shown = Scene.Make("Shown");
                shown.transform.parent = target.transform;
                target.MeshTarget = (MeshFilter)shown.AddComponent(typeof(MeshFilter));
                target.AlternateMeshes = new[] { new Mesh() };
                Projectile ball = Scene.Projectile("Ball", new Vector3(0f, 0f, -3f));
                Scene.Frames(1);
                target.rigidbody.velocity = new Vector3((float)c[0], 0f, 0f);
                target.SendMessage("OnCollisionEnter", Scene.Collision(ball, new Vector3(0f, 0f, (float)c[1]), new Vector3(0f, 1f, -0.5f), Vector3.back));
                Check.Equal((bool)c[2], target.ChosenMesh != null, "speed " + c[0] + ", relative " + c[1]);
                Check.True(target.WasHit, "hit handled");
            }
        }

        public static void ASpinnerWithANegativeLimitSpinsAsWithItsSize()
        {
            Scene.NewCase();
            Scene.Round(0);
            SpinnerProp spinner = Scene.Body<SpinnerProp>("Spinner", new Vector3(0f, 1f, 0f));
            spinner.MaxSpeed = -80f;
            Scene.Frames(1);
            Check.Near(80f, spinner.MaxSpeed, 0, "the limit's size");
            Scene.Seconds(4f);
            Check.Near(-80f, spinner.Speed, 1e-3, "held at -80 after 3.2 s");
        }
    }
}
