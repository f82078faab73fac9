using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;

namespace IlvarTests
{
    public static class ThrowTests
    {
        // A round, a main camera 5 units in front of the origin looking along +z, and a projectile.
        static Projectile Setup(Vector3 position, out Camera camera)
        {
            Scene.NewCase();
            GameSettings.ScreenDpi = 160f;
            Projectile.TouchScale = 1f;
            Projectile.SwipeByPosition = true;
            Scene.Round(0);
            Scene.Body<TargetProp>("Target", new Vector3(0f, 1f, 8f));
            GameObject eye = Scene.Make("Camera");
            eye.tag = "MainCamera";
            eye.transform.position = new Vector3(0f, 0f, -5f);
            camera = (Camera)eye.AddComponent(typeof(Camera));
            Projectile projectile = Scene.Projectile("Ball", position);
            Scene.Frames(1);
            return projectile;
        }

        static Vector3 ScreenOf(Camera camera, Projectile projectile)
        {
            return camera.WorldToScreenPoint(projectile.transform.position);
        }

        public static void ReleasedBeforeTheLiftItStaysAndCanBeGrabbedAgain()
        {
            Camera camera;
            Projectile projectile = Setup(new Vector3(0f, 0f, 0f), out camera);
            Vector3 at = ScreenOf(camera, projectile);
            RoundHost.Touch(0, 0, at.x, at.y);
            Scene.Frames(1);
            Check.True(projectile.Held, "grabbed");
            Check.False(projectile.rigidbody.isKinematic, "on the ground, not lifted");
            RoundHost.Touch(0, 3, at.x, at.y);
            Scene.Frames(1);
            Check.False(projectile.Held || projectile.Released, "let go, not thrown");
            RoundHost.Touch(0, 0, at.x, at.y);
            Scene.Frames(1);
            Check.True(projectile.Held, "grabbed again");
        }

        // A ball knocked out of sight of the play page before its throw can no longer be taken
        // up: it counts as thrown, once, and leaves the round (which otherwise waited for it for
        // ever). A ball on the view's edge, half in sight, is still the player's, and so is the
        // row while the camera is at another page, or hops back from it (the shop's).
        public static void ABallOutOfSightBeforeItsThrowCountsAsThrownOnce()
        {
            // where the ball lies (a name, a position; null: on the view's left edge), the camera
            // (0 at rest on the play page, 1 on another page, 2 arrived there and still hopping),
            // counted
            object[][] cases = {
                new object[] { "in sight", new Vector3(0f, 0.5f, 0f), 0, false },
                new object[] { "on the left edge", null, 0, false },
                new object[] { "beside the view", new Vector3(-40f, 0.5f, 0f), 0, true },
                new object[] { "beside the view on the right", new Vector3(40f, 0.5f, 0f), 0, true },
                new object[] { "below the view", new Vector3(0f, -30f, 0f), 0, true },
                new object[] { "behind the camera", new Vector3(0f, 0.5f, -10f), 0, true },
                new object[] { "beside the view of another page", new Vector3(-40f, 0.5f, 0f), 1, false },
                new object[] { "beside the view of the hop back", new Vector3(-40f, 0.5f, 0f), 2, false },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                Camera camera;
                Projectile projectile = Setup(new Vector3(0f, 0.5f, 0f), out camera);
                RoundController round = RoundController.Instance;
                GameDirector director = GameDirector.Instance;
                director.PlayPage = Scene.Make<MenuPage>("PlayPage");
                director.CurrentPage = (int)c[2] == 1 ? Scene.Make<MenuPage>("ShopPage") : director.PlayPage;
                director.BounceTime = (int)c[2] == 2 ? 60f : 0f;
                int before = round.throwsLeft;
                Vector3 position = c[1] != null ? (Vector3)c[1]
                                                : camera.ScreenToWorldPoint(new Vector3(camera.pixelRect.xMin, camera.pixelRect.center.y, 5f));
                projectile.rigidbody.isKinematic = true;
                projectile.transform.position = position;
                Scene.Frames(3);
                bool counted = (bool)c[3];
                Check.Equal(counted, projectile.CountedAsThrown, name);
                Check.Equal(before - (counted ? 1 : 0), round.throwsLeft, "throws left, " + name);
                Check.Equal(!counted, projectile.Registered, "in the round, " + name);
            }
            // With a ball to spare (one bought in the shop), the ball knocked out leaves the round
            // and the throws stay.
            {
                Camera camera;
                Projectile projectile = Setup(new Vector3(0f, 0.5f, 0f), out camera);
                GameDirector director = GameDirector.Instance;
                director.PlayPage = director.CurrentPage = Scene.Make<MenuPage>("PlayPage");
                RoundController round = RoundController.Instance;
                round.throwsLeft = 1;
                Projectile spare = Scene.Projectile("Spare", new Vector3(0.5f, 0.5f, 0f));
                spare.rigidbody.isKinematic = true;
                Scene.Frames(1);
                projectile.rigidbody.isKinematic = true;
                projectile.transform.position = new Vector3(-40f, 0.5f, 0f);
                Scene.Frames(3);
                Check.False(projectile.Registered, "the ball knocked out left the round");
                Check.Equal(1, round.throwsLeft, "throws left with a ball to spare");
                Check.True(spare.Registered && !spare.CountedAsThrown, "the spare is still to throw");
            }
        }

        public static void ALiftedProjectileHeldStillIsThrownAfterATenthOfASecond()
        {
            Camera camera;
            Projectile projectile = Setup(new Vector3(0f, 0.5f, 0f), out camera);
            Vector3 at = ScreenOf(camera, projectile);
            RoundHost.Touch(0, 0, at.x, at.y);
            Scene.Frames(1);
            Check.True(projectile.Held && projectile.rigidbody.isKinematic, "lifted at the grab");
            Scene.Frames(4);
            Check.False(projectile.Released, "held still for less than 0.1 s");
            Scene.Frames(4);
            Check.True(projectile.Released && projectile.InFlight, "thrown");
            Check.False(projectile.rigidbody.isKinematic, "flying");
            Check.True(projectile.rigidbody.velocity.sqrMagnitude > 0f, "launched");
            RoundHost.Touch(0, 3, at.x, at.y);
        }

        // At a low frame rate a quick drag begins and moves on within one frame: the touch is
        // reported as began where the finger already is. The grab goes by where it went down.
        public static void ATouchThatBeganAndMovedInOneFrameIsGrabbedWhereItWentDown()
        {
            // pixels below the ball's centre where the finger goes down, pixels it moves up in
            // the same frame, grabbed
            object[][] cases = {
                new object[] { 0f, 120f, true },
                new object[] { 120f, 120f, false },
            };
            foreach (object[] c in cases)
            {
                Camera camera;
                Projectile projectile = Setup(new Vector3(0f, 0.5f, 0f), out camera);
                Vector3 at = ScreenOf(camera, projectile);
                float down = at.y - (float)c[0];
                RoundHost.Touch(0, 0, at.x, down);
                RoundHost.Touch(0, 1, at.x, down + (float)c[1]);
                Scene.Frames(1);
                string name = "down " + c[0] + " px below, moved " + c[1] + " px";
                Check.Equal((bool)c[2], projectile.Held, name);
                if (projectile.Held)
                {
                    Check.Near(down, projectile.GrabScreenY, 1e-3, "the drag counts from the finger's way down, " + name);
                    Scene.Frames(8);
                    Check.True(projectile.Released && projectile.rigidbody.velocity.sqrMagnitude > 0f, "thrown, " + name);
                }
                RoundHost.Touch(0, 3, at.x, down + (float)c[1]);
                Scene.Frames(1);
            }
        }

        public static void HeldAndMovedPastHalfASecondTheThrowIsWeakened()
        {
            Camera camera;
            Projectile projectile = Setup(new Vector3(0f, 0.5f, 0f), out camera);
            Vector3 at = ScreenOf(camera, projectile);
            RoundHost.Touch(0, 0, at.x, at.y);
            Scene.Frames(1);
            int frames = 0;
            while (!projectile.Released && frames < 60)
            {
                at.y += 2f;
                RoundHost.Touch(0, 1, at.x, at.y);
                Scene.Frames(1);
                ++frames;
            }
            Check.True(projectile.Released, "thrown");
            Check.True(projectile.HeldTooLong, "held too long");
            Check.True(frames >= 30, "after 0.5 s");
            Check.False(projectile.IsPowered(), "a slow drag");
            Vector3 full = Projectile.LaunchVelocity(projectile.rigidbody.position, projectile.AimPoint, projectile.HoldTime, false, Physics.gravity.y);
            Vector3 v = projectile.rigidbody.velocity;
            Check.Near(full.magnitude * 0.4f, v.magnitude, 1e-3, "40 % of the launch speed");
            RoundHost.Touch(0, 3, at.x, at.y);
        }

        public static void TheFlightTimeFollowsTheHoldAndTheSpeedIsCapped()
        {
            // hold seconds, flight seconds
            float[][] cases = { new[] { 0f, 0.05f }, new[] { 0.02f, 0.05f }, new[] { 0.5f, 0.9f } };
            foreach (float[] c in cases)
                Check.Near(c[1], Projectile.FlightTime(c[0]), 1e-6, "hold " + c[0]);
            Vector3 far = Projectile.LaunchVelocity(Vector3.zero, new Vector3(0f, 0f, 100f), 0f, false, -9.81f);
            Check.Near(80f, far.magnitude, 1e-3, "capped at 80");
            Vector3 weak = Projectile.LaunchVelocity(Vector3.zero, new Vector3(0f, 0f, 100f), 0f, true, -9.81f);
            Check.Near(32f, weak.magnitude, 1e-3, "then 40 %");
        }

        public static void ASwipeOfFortyFiveTimesTheTouchScalePowersTheThrow()
        {
            // pixels, seconds between the two samples, powered
            object[][] cases = {
                new object[] { 900f, 0.125f, true },
                new object[] { 899f, 0.125f, false },
                new object[] { 50f, 0f, false },
            };
            foreach (object[] c in cases)
            {
                Camera camera;
                Projectile projectile = Setup(new Vector3(0f, 0.5f, 0f), out camera);
                projectile.DragSamples.Add(new DragSample(new Vector3(10f, 10f, 0f), 1f, 0f, 0f));
                projectile.DragSamples.Add(new DragSample(new Vector3(10f, 10f + (float)c[0], 0f), 1f + (float)c[1], (float)c[0], (float)c[1]));
                projectile.SwipeCheck();
                Check.Equal((bool)c[2], projectile.IsPowered(), c[0] + " px in " + c[1] + " s");
            }
        }

        public static void APoweredDirectHitEarnsTwoHundredAndAGroundContactNothing()
        {
            // tag of the body hit, bonus
            object[][] cases = {
                new object[] { "Untagged", 200 },
                new object[] { RoundTexts.GroundTag, 0 },
                new object[] { RoundTexts.SceneryTagB, 0 },
            };
            foreach (object[] c in cases)
            {
                Camera camera;
                Projectile projectile = Setup(new Vector3(0f, 0.5f, 0f), out camera);
                RoundController round = RoundController.Instance;
                PhysicsProp hit = Scene.Body<PhysicsProp>("Hit", new Vector3(0f, 1f, 3f));
                hit.gameObject.tag = (string)c[0];
                Scene.Frames(1);
                projectile.Powered = true;
                projectile.Released = true;
                projectile.InFlight = true;
                projectile.SendMessage("OnCollisionEnter", Scene.Collision(hit, new Vector3(0f, 0f, -20f), new Vector3(0f, 1f, 2.5f), Vector3.back));
                Check.Equal((int)c[1], round.stageScore, "hit " + c[0]);
                Check.True(projectile.ContactHandled && !projectile.InFlight, "the first contact, " + c[0]);
            }
        }

        // Balls lying side by side in the tray touch before they are thrown: the thrown ball's
        // first contact is still its own, and a target hit then ends the first level's throw hint.
        public static void ATouchInTheTrayLeavesTheThrownBallsFirstContactToItsTargetHit()
        {
            Camera camera;
            Projectile projectile = Setup(new Vector3(0f, 0.5f, 0f), out camera);
            RoundController round = RoundController.Instance;
            round.hintPrefab = Scene.Make("ThrowHint");
            round.hintTimer = 3f;
            Projectile neighbour = Scene.Projectile("Neighbour", new Vector3(1f, 0.5f, 0f));
            TargetProp target = GameObject.Find("Target").GetComponent<TargetProp>();
            Scene.Frames(1);
            projectile.SendMessage("OnCollisionEnter", Scene.Collision(neighbour, new Vector3(-0.5f, 0f, 0f), new Vector3(0.5f, 0.5f, 0f), Vector3.left));
            Check.False(projectile.ContactHandled, "a touch in the tray is not the throw's contact");
            Check.True(round.hintPrefab != null && round.hintTimer > 0f, "the hint still due");
            projectile.Released = true;
            projectile.InFlight = true;
            projectile.SendMessage("OnCollisionEnter", Scene.Collision(target, new Vector3(0f, 0f, -20f), new Vector3(0f, 1f, 7.5f), Vector3.back));
            Check.True(projectile.ContactHandled && !projectile.InFlight, "the thrown ball's first contact");
            Check.True(round.hintPrefab == null && round.hintTimer < 0f, "the target hit ends the hint");
        }

        public static void TheFifthPoweredThrowOfAStageRoundReportsOnce()
        {
            Camera camera;
            Projectile projectile = Setup(new Vector3(0f, 0.5f, 0f), out camera);
            List<string> reports = Scene.Reports();
            for (int i = 0; i < 6; ++i)
                projectile.SetPowered(true);
            int count = 0;
            foreach (string report in reports)
            {
                if (report == RoundTexts.FivePoweredAchievement)
                    ++count;
            }
            Check.Equal(1, count, "reported at the fifth only");
            Check.Equal(6, RoundController.Instance.poweredThrows, "six counted");
        }
    }
}
