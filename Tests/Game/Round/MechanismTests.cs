using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using Object = IlvarEngine.Object;
using Random = IlvarEngine.Random;

namespace IlvarTests
{
    public static class MechanismTests
    {
        public static void ABonusTargetPaysOnlyWhenAProjectileTouchesItFirst()
        {
            // first toucher, then the projectile; scores; points paid, throws after
            object[][] cases = {
                new object[] { "none", true, 100, 4 },
                new object[] { RoundTexts.SpendTargetTag, true, 0, 3 },
                new object[] { "none", false, 0, 3 },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                PhysicsProp prop = Scene.Body<PhysicsProp>("Bonus", new Vector3(0f, 1f, 0f));
                ScoreTarget target = Scene.Add<ScoreTarget>(prop.gameObject);
                target.Scores = (bool)c[1];
                Projectile ball = Scene.Projectile("Ball", new Vector3(-2f, 1f, 0f));
                Rigidbody spender = PropScene.Plain("Spender", new Vector3(2f, 1f, 0f), 0);
                Scene.Frames(1);
                if ((string)c[0] != "none")
                {
                    spender.gameObject.tag = (string)c[0];
                    target.SendMessage("OnCollisionEnter", Scene.Collision(spender, Vector3.left, Vector3.zero, Vector3.right));
                }
                target.SendMessage("OnCollisionEnter", Scene.Collision(ball, Vector3.right, Vector3.zero, Vector3.left));
                string what = "first " + c[0] + (target.Scores ? ", scoring" : ", not scoring");
                Check.True(target.Hit, what + ": used up");
                Check.Equal((int)c[2], prop.Points, what + ": bonus");
                Check.Equal((int)c[3], round.throwsLeft, what + ": the throw given back");
            }
        }

        public static void OnlyAFastPoweredHitOrOneWithNothingLeftToThrowStartsTheSlowMotion()
        {
            // squared speed, powered, projectile already thrown (none left), starts
            object[][] cases = {
                new object[] { 200f, true, true, false },
                new object[] { 201f, true, false, true },
                new object[] { 201f, false, false, false },
                new object[] { 201f, false, true, true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                SlowMotionTrigger trigger = Scene.Make<SlowMotionTrigger>("Slow");
                trigger.gameObject.AddComponent(typeof(BoxCollider));
                Projectile ball = Scene.Projectile("Ball", new Vector3(-3f, 0f, 0f));
                Scene.Frames(1);
                ball.Powered = (bool)c[1];
                ball.Released = (bool)c[2];
                ball.rigidbody.velocity = new Vector3(Mathf.Sqrt((float)c[0]), 0f, 0f);
                trigger.SendMessage("OnCollisionEnter", Scene.Collision(ball, ball.rigidbody.velocity, Vector3.zero, Vector3.left));
                string what = "speed² " + c[0] + (ball.Powered ? " powered" : "") + (ball.Released ? ", none left" : ", one left");
                Check.Equal((bool)c[3], trigger.Active, what);
                Check.Equal((bool)c[3] ? 1 : 0, round.slowMotionSources.Count, what + ": registered");
            }
        }

        public static void ASlowMotionRunsOnRealTimeOutsidePausesThenGoesAndIdleTriggersNeverSlow()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(0);
            SlowMotionTrigger trigger = Scene.Make<SlowMotionTrigger>("Slow");
            trigger.TimeCurve = new AnimationCurve(new Keyframe(0f, 0.25f), new Keyframe(1f, 0.25f));
            trigger.Duration = 0.5f;
            Scene.Frames(1);
            Check.Near(1f, trigger.TimeFactor(), 0, "an idle trigger asks for full speed");
            trigger.Activate();
            Scene.Frames(2);
            Check.Near(0.25f, Time.timeScale, 1e-5, "slowed by the curve");
            round.SetPaused(true, true);
            Scene.Frames(60);
            Check.True(trigger != null && trigger.Active, "its clock stands while paused");
            round.SetPaused(false, true);
            Scene.Seconds(0.55f);
            Check.True(trigger == null, "gone after its duration of real time");
            Check.Equal(0, round.slowMotionSources.Count, "unregistered");
            Scene.Frames(1);
            Check.Near(1f, Time.timeScale, 1e-5, "full speed again");
        }

        public static void AChanceTriggerFiresAboutOnceInFiveAndNeverAtChanceZero()
        {
            // chance, fewest and most starts in 1000 seeded tries
            object[][] cases = {
                new object[] { 0f, 0, 0 },
                new object[] { 0.2f, 150, 250 },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                SlowMotionTrigger trigger = Scene.Make<SlowMotionTrigger>("Slow");
                trigger.Chance = (float)c[0];
                Random.seed = 7;
                int starts = 0;
                for (int i = 0; i < 1000; ++i)
                {
                    trigger.Active = false;
                    trigger.TryTrigger();
                    if (trigger.Active)
                        ++starts;
                }
                Check.True(starts >= (int)c[1] && starts <= (int)c[2], "chance " + c[0] + ": " + starts + " starts");
            }
        }

        // A carrier (a unit box) that does not start by itself, under a parent of its own.
        static CarrierProp Carrier(int motion, int repeat)
        {
            GameObject track = Scene.Make("Track");
            CarrierProp carrier = Scene.Body<CarrierProp>("Carrier", Vector3.zero);
            carrier.rigidbody.isKinematic = true;
            carrier.transform.parent = track.transform;
            carrier.MotionType = motion;
            carrier.RepeatMode = repeat;
            carrier.AutoStart = false;
            return carrier;
        }

        static GameObject[] Waypoints(params float[] xs)
        {
            GameObject[] points = new GameObject[xs.Length];
            for (int i = 0; i < xs.Length; ++i)
            {
                points[i] = Scene.Make("Waypoint" + i);
                points[i].transform.position = new Vector3(xs[i], 0f, 0f);
            }
            return points;
        }

        public static void BackAndForthTurnsOncePerCycleAndRunsThePhaseBackOnTheWayBack()
        {
            Scene.NewCase();
            Scene.Round(0);
            CarrierProp carrier = Carrier(1, 2);
            Scene.Frames(1);
            Scene.Call(carrier, "StartMoving");
            Check.Near(1f, carrier.CycleTime, 1e-5, "a turn a second");
            int turns = 0;
            bool reversed = carrier.Reversed;
            float last = carrier.Phase;
            for (int i = 0; i < 170; ++i)
            {
                Scene.Frames(1);
                if (carrier.Reversed != reversed)
                {
                    ++turns;
                    reversed = carrier.Reversed;
                }
                else
                {
                    Check.True(reversed ? carrier.Phase < last : carrier.Phase > last, "the phase runs " + (reversed ? "back" : "on") + " at frame " + i);
                }
                last = carrier.Phase;
            }
            Check.Equal(2, turns, "turns in a little under three cycles");
        }

        public static void AStopTakesEffectAtOnceWithoutAStopWaypointAndAtTheWaypointWithOne()
        {
            // stop at the middle waypoint, running after the request, phase where it stops
            object[][] cases = {
                new object[] { false, false, 0.5f },
                new object[] { true, true, 2f },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                CarrierProp carrier = Carrier(2, 0);
                carrier.Speed = 1f;
                carrier.Waypoints = Waypoints(0f, 2f, 4f);
                if ((bool)c[0])
                    carrier.StopWaypoint = carrier.Waypoints[1];
                Scene.Frames(1);
                Scene.Call(carrier, "StartMoving");
                Scene.Frames(30);
                carrier.RequestStop();
                string what = (bool)c[0] ? "with a stop waypoint" : "without";
                Check.Equal((bool)c[1], carrier.Running, what + ": still running after the request");
                Scene.Seconds(2f);
                Check.False(carrier.Running, what + ": stopped");
                Check.Near((float)c[2], carrier.Phase, 0.02, what + ": where it stopped");
                Check.Near((float)c[2], carrier.transform.position.x, 0.02, what + ": its place");
            }
        }

        public static void ACarriedPropPushedFarFromItsPlaceStaysBehind()
        {
            // local height it is pushed to (from 1), let go
            object[][] cases = {
                new object[] { 1.7f, false },
                new object[] { 1.8f, true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                CarrierProp carrier = Carrier(2, 0);
                GameObject rider = Scene.Make("Rider");
                rider.transform.parent = carrier.transform;
                rider.transform.localPosition = Vector3.up;
                Scene.Add<CarriedBody>(rider);
                Scene.Frames(2);
                rider.transform.localPosition = new Vector3(0f, (float)c[0], 0f);
                Scene.Frames(1);
                Check.Equal((bool)c[1], rider.transform.parent == carrier.transform.parent, "pushed to " + c[0]);
            }
        }

        public static void AnEasedCarrierGoesFromTheEndToTheStartAndBackInOneCycleLeavingPausesOut()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(0);
            CarrierProp carrier = Carrier(2, 0);
            carrier.Speed = 2f;
            carrier.Easing = 1;
            carrier.Waypoints = Waypoints(0f, 4f);
            Scene.Frames(1);
            Scene.Call(carrier, "StartMoving");
            Check.Near(4f, carrier.transform.position.x, 1e-3, "at the end when the cycle starts");
            Scene.Frames(60);
            Check.Near(0f, carrier.transform.position.x, 0.01, "at the start halfway through");
            round.SetPaused(true, true);
            Scene.Frames(90);
            round.SetPaused(false, true);
            Scene.Frames(1);
            Check.Near(0f, carrier.transform.position.x, 0.02, "a pause moves nothing on");
            Scene.Frames(58);
            Check.Near(4f, carrier.transform.position.x, 0.02, "back at the end after the cycle");
        }

        public static void ALauncherFiresItsRepeatsAndNothingAfterTheResult()
        {
            // repeats, interval, result shown, launches
            object[][] cases = {
                new object[] { 2, 0.5f, false, 3 },
                new object[] { 2, 0f, false, 1 },
                new object[] { 2, 0.5f, true, 0 },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                Scene.Spawner();
                GameObject a = Scene.Template("Apple");
                a.AddComponent(typeof(Rigidbody));
                GameObject b = Scene.Template("Melon");
                PhysicsProp prefabProp = Scene.Add<PhysicsProp>(b);
                PropLauncher launcher = Scene.Make<PropLauncher>("Launcher");
                launcher.Prefabs = new[] { a, b };
                launcher.RepeatCount = (int)c[0];
                launcher.RepeatInterval = (float)c[1];
                TriggerCounter told = Scene.Make<TriggerCounter>("Listener");
                launcher.Listeners = new[] { told.gameObject, null };
                Scene.Frames(1);
                round.resultShown = (bool)c[2];
                launcher.Begin();
                Scene.Seconds(2f);
                string what = c[0] + " repeats every " + c[1] + (round.resultShown ? ", after the result" : "");
                int launched = PropScene.Spawned("Apple") + PropScene.Spawned("Melon");
                Check.Equal((int)c[3], launched, what);
                Check.Equal((int)c[3], told.Count, what + ": listeners told");
                if ((int)c[3] == 3)
                {
                    Check.Equal(2, PropScene.Spawned("Apple"), "in order, starting over at the first");
                    Check.False(prefabProp.ProjectileStatistic, "the prefab stays as it was");
                    foreach (Transform child in IlvarGame.Spawner.Instance.transform)
                    {
                        PhysicsProp copy = child.GetComponent<PhysicsProp>();
                        if (copy != null)
                            Check.True(copy.ProjectileStatistic, "the launched copy is flagged");
                        if (child.rigidbody != null)
                            Check.True(child.rigidbody.velocity.y >= 8f && child.rigidbody.velocity.y <= 12f, "launched upwards");
                    }
                }
            }
        }

        public static void ACyclerSwapsOnlyAModelStillInItsPlace()
        {
            // first child's local x at start, replaced at start
            object[][] cases = {
                new object[] { 0f, true },
                new object[] { 0.5f, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                Scene.Spawner();
                GameObject model = Scene.Template("Model");
                ModelCycler cycler = Scene.Make<ModelCycler>("Cycler");
                CyclerModel entry = new CyclerModel();
                entry.Prefab = model;
                cycler.Models = new[] { entry };
                GameObject first = Scene.Make("First");
                first.transform.parent = cycler.transform;
                first.transform.localPosition = new Vector3((float)c[0], 0f, 0f);
                Scene.Frames(1);
                Transform current = cycler.transform.GetChild(0);
                Check.Equal((bool)c[1], current.gameObject != first, "first child at " + c[0] + " replaced at start");
                Scene.Call(cycler, "Next");
                Scene.Frames(1);
                Check.Equal(1, cycler.transform.childCount, "one model");
                Check.True(cycler.transform.GetChild(0) != current, "Next with one model swaps in a new copy");
                Transform swapped = cycler.transform.GetChild(0);
                swapped.localPosition += new Vector3(0f, 0.2f, 0f);
                Scene.Call(cycler, "Next");
                Scene.Frames(1);
                Check.True(cycler.transform.GetChild(0) == swapped, "a knocked model is kept");
            }
        }
    }
}
