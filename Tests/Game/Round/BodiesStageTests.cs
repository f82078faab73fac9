using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;

namespace IlvarTests
{
    public static class BodiesStageTests
    {
        public static void ABodyRegisteredTwiceCountsOnceAndAnUnregisteredOneFinishesNothing()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(0);
            TargetProp target = Scene.Body<TargetProp>("Target", new Vector3(0f, 1f, 0f));
            Scene.Frames(1);
            round.RegisterBody(target);
            round.RegisterBody(target.gameObject);
            Check.Equal(1, round.targetsLeft, "targets");
            Check.Equal(1, round.GetBodies().Count, "bodies");
            TargetProp stranger = Scene.Body<TargetProp>("Stranger", new Vector3(3f, 1f, 0f));
            stranger.Kind = 1;
            round.BodyFinished(stranger);
            Check.Equal(0, round.targetHits, "an unregistered body finishes nothing");
            round.BodyFinished(target);
            round.BodyFinished(target);
            Check.Equal(1, round.targetHits, "finished once");
            Check.Equal(0, round.targetsLeft, "none left");
        }

        public static void ProjectilesLeftWhenTheLastTargetFallsCashInOneAfterAnother()
        {
            Scene.NewCase();
            Scene.Round(0);
            Scene.Spawner();
            TargetProp target = Scene.Body<TargetProp>("Target", new Vector3(0f, 1f, 0f));
            GameObject popup = Scene.Template("Popup");
            Projectile[] projectiles = new Projectile[3];
            for (int i = 0; i < 3; ++i)
            {
                projectiles[i] = Scene.Projectile("Projectile" + i, new Vector3(i * 2f, 0f, -2f));
                projectiles[i].PopupPrefab = popup;
            }
            Scene.Frames(1);
            Scene.MoveBody(target, new Vector3(0f, -1f, 0f));
            Scene.Frames(1);
            for (int i = 0; i < 3; ++i)
                Check.True(projectiles[i].CashedIn, "cashed in " + i);
            // seconds after the fall, popups shown
            float[] times = { 0.1f, 0.2f, 0.45f, 0.7f };
            int[] shown = { 0, 1, 2, 3 };
            float elapsed = 0f;
            for (int t = 0; t < times.Length; ++t)
            {
                Scene.Seconds(times[t] - elapsed);
                elapsed = times[t];
                int count = 0;
                foreach (Projectile projectile in projectiles)
                {
                    if (projectile.PopupPrefab != popup && projectile.PopupPrefab.activeSelf)
                        ++count;
                }
                Check.Equal(shown[t], count, "popups at " + times[t] + " s");
            }
        }

        public static void TheNextMultiplierStopsAtNine()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(1);
            int[] asked = { 2, 9, 12 };
            int[] got = { 2, 9, 9 };
            for (int i = 0; i < asked.Length; ++i)
            {
                round.SetNextMultiplier(asked[i]);
                Check.Equal(got[i], round.nextMultiplier, "asked " + asked[i]);
                Check.Equal(got[i], GameDirector.Instance.Multiplier, "the director shows it");
            }
        }

        public static void EndlessSpawnsNoMoreProjectilesThanThrowsLeft()
        {
            // mode, throws left, spawned
            int[][] cases = { new[] { 1, 2, 2 }, new[] { 1, 5, 5 }, new[] { 0, 1, 5 } };
            foreach (int[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(c[0]);
                Spawner spawner = Scene.Spawner();
                GameObject prefab = Scene.Template("Ball");
                round.projectileKinds = new[] { new ProjectileKindEntry { Prefab = prefab } };
                round.launchPositions = new Vector3[5];
                for (int i = 0; i < 5; ++i)
                    round.launchPositions[i] = new Vector3(i, 0.5f, -1f);
                round.throwsLeft = c[1];
                round.SpawnProjectiles();
                Check.Equal(c[2], spawner.transform.childCount, "spawned, mode " + c[0] + ", " + c[1] + " throws");
                for (int i = 0; i < spawner.transform.childCount; ++i)
                    Check.Near(i, spawner.transform.GetChild(i).position.x, 1e-4, "at placeholder " + i);
            }
        }

        public static void AClearedStageLeavesTheSpawnerActiveAndEmpty()
        {
            Scene.NewCase();
            Spawner spawner = Scene.Spawner();
            GameObject prefab = Scene.Template("Effect");
            prefab.AddComponent(typeof(ParticleSystem));
            for (int i = 0; i < 3; ++i)
                spawner.Spawn(prefab, new Vector3(i, 0f, 0f), Quaternion.identity);
            Check.Equal(3, spawner.spawnedParticleSystems.Count, "particle systems registered");
            spawner.ClearStage();
            Scene.Frames(1);
            Check.Equal(0, spawner.transform.childCount, "no children");
            Check.Equal(0, spawner.spawnedParticleSystems.Count, "lists cleared");
            Check.True(spawner.gameObject.activeSelf, "active again");
        }

        public static void AStageReportsItsFirstFivePlays()
        {
            Scene.NewCase();
            Scene.Round(0);
            Spawner spawner = Scene.Spawner();
            List<string> events = new List<string>();
            for (int play = 0; play < 7; ++play)
            {
                spawner.StopAllCoroutines();
                spawner.LoadCurrentStage();
                events.AddRange(RoundHost.TakeAnalyticsEvents());
            }
            string stage = spawner.LastStageName;
            Check.Equal("Stage1-01", stage, "the first level's stage");
            Check.Equal(5, events.Count, "five reports");
            for (int i = 0; i < events.Count; ++i)
                Check.Equal(stage + RoundTexts.PlaysSeparator + (i + 1), events[i], "play " + (i + 1));
            spawner.StopAllCoroutines();
            TestHost.TakeLogMessages();
        }

        public static void AnEndlessPassPastTheLastEntryStartsAgainAtTheFirst()
        {
            Scene.NewCase();
            GameSettings settings = Scene.Make<GameSettings>("Settings");
            Scene.Frames(1);
            WorldDefinition world = new WorldDefinition();
            world.LevelEntries = new GameObject[4];
            for (int i = 0; i < 4; ++i)
                world.LevelEntries[i] = Scene.Template("Entry" + i);
            settings.Worlds = new[] { world };
            settings.UseWorldLevelLists = true;
            settings.CurrentWorld = 0;
            RoundController round = Scene.Round(1);
            round.lapTimeLeft = 5f;
            List<string> reports = Scene.Reports();
            Spawner spawner = Scene.Spawner();
            PlayerPrefs.SetInt(GameTexts.CurrentLevelKey, 4);
            spawner.LoadCurrentStage();
            spawner.StopAllCoroutines();
            Check.Equal("Entry0", spawner.LastStageName, "the first entry again");
            Check.Equal(1, round.stageLaps, "a pass");
            Check.True(reports.Contains(RoundTexts.LapInTimeAchievement), "the pass in time");
            Check.False(reports.Contains(RoundTexts.SecondLapAchievement), "not the second pass yet");
            TestHost.TakeLogMessages();
        }

        public static void TheLaunchZoneCountsAThrowOnce()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(0);
            LaunchZone zone = Scene.Make<LaunchZone>("Zone");
            Projectile projectile = Scene.Projectile("Ball", new Vector3(0f, 0f, 0f));
            TargetProp target = Scene.Body<TargetProp>("Target", new Vector3(0f, 1f, 5f));
            Scene.Frames(1);
            int before = round.throwsLeft;
            zone.SendMessage("OnTriggerEnter", projectile.collider);
            zone.SendMessage("OnTriggerEnter", projectile.collider);
            Check.Equal(before - 1, round.throwsLeft, "one throw");
            Check.True(projectile.CountedAsThrown, "counted");
            zone.SendMessage("OnTriggerEnter", target.collider);
            Check.Equal(before - 1, round.throwsLeft, "a body off the projectile layer counts nothing");
        }

        public static void TheNextRoundLeavesNoLiveDirectorForTheStageLoaderToFind()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(0);
            Spawner spawner = Scene.Spawner();
            GameDirector old = GameDirector.Instance;
            round.NextRound(false);
            Check.True(GameDirector.Instance == null, "the director being destroyed counts as absent at once");
            Check.True(RoundController.RoundOver, "loading the next stage");
            GameDirector fresh = Scene.Director();
            Scene.Frames(1);
            Check.True(old == null, "the old director is gone at the frame's end");
            Check.True(GameDirector.Instance == fresh, "its going leaves the new one in place");
            spawner.StopAllCoroutines();
            TestHost.TakeLogMessages();
        }
    }
}
