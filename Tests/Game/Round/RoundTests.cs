using System;
using IlvarEngine;
using IlvarGame;

namespace IlvarTests
{
    public static class RoundTests
    {
        static TargetProp Target(string name, float y)
        {
            return Scene.Body<TargetProp>(name, new Vector3(0f, y, 0f));
        }

        static bool LostEventLogged()
        {
            foreach (string name in RoundHost.TakeAnalyticsEvents())
            {
                if (name == RoundTexts.LostEventPrefix + "1" + RoundTexts.LevelSeparator + "01")
                    return true;
            }
            return false;
        }

        public static void TheLastTargetDownEndsTheRoundTheFrameAfterTheSettleCheckStarts()
        {
            // throws left at the decision, won
            object[][] cases = {
                new object[] { 3, true },
                new object[] { 0, true },
                new object[] { -1, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                TargetProp a = Target("A", 1f);
                TargetProp b = Target("B", 1f);
                Scene.Frames(1);
                Check.Equal(2, round.targetsLeft, "both targets counted");
                Scene.MoveBody(a, new Vector3(0f, -1f, 0f));
                Scene.MoveBody(b, new Vector3(0f, -1f, 0f));
                Scene.Frames(1);
                Check.Equal(0, round.targetsLeft, "both down");
                round.throwsLeft = (int)c[0];
                Scene.Seconds(0.95f);
                Check.False(round.settling || round.roundEnded, "the settle check waits 1 s after the last target");
                int frames = 0;
                while (!round.settling && frames < 10)
                {
                    Scene.Frames(1);
                    ++frames;
                }
                Check.True(round.settling, "settling");
                Check.False(round.roundEnded, "the check itself decides nothing");
                Scene.Frames(1);
                Check.True(round.roundEnded, "ended the next frame");
                Check.True(round.settleCountdown > 2.9f, "without waiting for the countdown");
                Scene.Seconds(1.05f);
                Check.True(round.resultShown, "the result 1 s later");
                Check.Equal(!(bool)c[1], LostEventLogged(), "lost with " + c[0] + " throws left");
            }
        }

        public static void ThrowsUsedUpEndAfterTheSettleDelayOnceTheCountedTargetsRest()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(0);
            TargetProp standing = Target("Standing", 1f);
            TargetProp uncounted = Target("Uncounted", 1f);
            uncounted.CountsAsTarget = false;
            Scene.Frames(1);
            Check.Equal(1, round.targetsLeft, "the uncounted target is not counted");
            standing.rigidbody.velocity = new Vector3(0.02f, 0f, 0f);
            uncounted.rigidbody.velocity = new Vector3(5f, 0f, 0f);
            round.throwsLeft = 1;
            round.ProjectileLaunched();
            Check.Equal(0, round.throwsLeft, "the last throw");
            Scene.Seconds(1.55f);
            Check.True(round.settling, "the settle check 1.5 s after the last throw");
            Scene.Seconds(3.2f);
            Check.False(round.roundEnded, "a counted target still moves (speed² 0.0004)");
            standing.rigidbody.velocity = new Vector3(0.005f, 0f, 0f);
            standing.rigidbody.angularVelocity = new Vector3(0f, 0.02f, 0f);
            Scene.Frames(2);
            Check.False(round.roundEnded, "still turning (0.0004)");
            standing.rigidbody.angularVelocity = Vector3.zero;
            Scene.Frames(1);
            Check.True(round.roundEnded, "at rest below 0.0001: ended, the uncounted one still moving");
            Scene.Seconds(1.05f);
            Check.True(LostEventLogged(), "a loss");
        }

        // The first level's throw hint is due four seconds into its round; a round on the next
        // level (the same round controller, carried on) stops a hint still due from it.
        public static void TheThrowHintIsDueOnTheFirstLevelOnly()
        {
            Scene.NewCase();
            IlvarGame.GameSettings settings = Scene.Settings();
            RoundController round = Scene.Round(0);
            round.hintPrefab = Scene.Template("Hint");
            Check.Near(4f, round.hintTimer, 1e-4f, "due on the first level");
            settings.CurrentLevel = 1;
            round.BeginRound();
            Check.True(round.hintTimer <= 0f, "stopped on the second level");
            settings.CurrentLevel = 0;
            round.BeginRound();
            Check.Near(4f, round.hintTimer, 1e-4f, "due again back on the first level");
        }

        // A frame after the process stood still for a minute (a stop signal, the window without the
        // focus) counts one longest step of real time: the first level's hint goes on repeating.
        public static void AStalledFrameKeepsTheThrowHintRepeating()
        {
            Scene.NewCase();
            Scene.Settings();
            RoundController round = Scene.Round(0);
            round.hintPrefab = Scene.Template("Hint");
            Scene.Seconds(1f);
            RoundHost.AdvanceRealtime(60f);
            Scene.Frames(1);
            Check.Near(Time.maximumDeltaTime, RoundController.RealDeltaTime, 1e-4f, "the stalled frame's real step");
            Check.True(round.hintTimer > 2f, "still due after the stall: " + round.hintTimer);
            Scene.Seconds(4f);
            Check.True(round.hintTimer > 0f, "due again after its next showing: " + round.hintTimer);
        }

        public static void TheSlowMotionEndClipNeedsExactlyOneSource()
        {
            // sources, cue still pending after the scale rises back
            object[][] cases = {
                new object[] { 1, false },
                new object[] { 2, true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                SlowMotionTrigger[] sources = new SlowMotionTrigger[(int)c[0]];
                for (int i = 0; i < sources.Length; ++i)
                {
                    sources[i] = Scene.Make<SlowMotionTrigger>("Slow" + i);
                    sources[i].TimeCurve = new AnimationCurve(new Keyframe(0f, 0.2f), new Keyframe(10f, 0.2f));
                    sources[i].Duration = 10f;
                    sources[i].Active = true;
                    round.AddSlowMotionSource(sources[i]);
                }
                Scene.Frames(1);
                Check.Near(0.2f, Time.timeScale, 1e-5f, "slowed");
                Check.True(RoundController.SlowMotionCuePending, "pending while slow");
                foreach (SlowMotionTrigger source in sources)
                    source.Active = false;
                Scene.Frames(1);
                Check.Near(1f, Time.timeScale, 1e-5f, "back to normal");
                Check.Equal((bool)c[1], RoundController.SlowMotionCuePending, c[0] + " sources");
            }
        }

        public static void AResultFiredWhilePausedRunsHalfASecondAfterThePauseEnds()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(0);
            round.SetPaused(true);
            round.RoundLost();
            Check.Equal("RoundLost", round.pendingResultHandler, "parked");
            Check.False(round.resultShown, "not shown while paused");
            Scene.Seconds(1f);
            round.SetPaused(false);
            Check.Equal("", round.pendingResultHandler, "taken");
            Scene.Seconds(0.45f);
            Check.False(round.resultShown, "not yet");
            Scene.Seconds(0.1f);
            Check.True(round.resultShown, "0.5 s after the pause ended");
            round.SetPaused(false);
            Check.True(round.paused, "unpausing after a result is refused");
        }

        public static void NightPlayCountsTheOverlapWithTwoToFiveInTheMorning()
        {
            // seconds since the last check, wall clock now, seconds added
            object[][] cases = {
                new object[] { 60f, new DateTime(2026, 3, 1, 2, 0, 30), 30f },
                new object[] { 100f, new DateTime(2026, 3, 1, 3, 0, 0), 60f },
                new object[] { 60f, new DateTime(2026, 3, 1, 1, 59, 59), 0f },
                new object[] { 60f, new DateTime(2026, 3, 1, 5, 0, 30), 30f },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                DateTime now = (DateTime)c[1];
                RoundController.WallClock = () => now;
                round.nightCheckTime = Time.realtimeSinceStartup;
                RoundHost.AdvanceRealtime((float)c[0]);
                round.TrackNightPlay();
                Check.Near((float)c[2], ScrambledPrefs.GetFloat(RoundTexts.NightTotalKey, 0f), 0.01f, now.ToString("HH:mm:ss"));
            }
        }
    }
}
