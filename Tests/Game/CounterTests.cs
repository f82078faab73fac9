using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;

namespace IlvarTests
{
    public static class CounterTests
    {
        static string PendingText(GameKeys keys)
        {
            List<string> entries = new List<string>();
            foreach (PendingProgress entry in keys.Pending)
                entries.Add(entry.Key + "=" + entry.Percent);
            return string.Join(" ", entries.ToArray());
        }

        public static void ThresholdsReportAtOnceAndProgressWaitsForTheSave()
        {
            Game.NewRun();
            ServiceManager services = ServiceTestSupport.ReadyServices();
            GameKeys keys = new GameObject("Keys").AddComponent<GameKeys>();
            keys.SetCounter(1, 2500);
            Check.Equal("ReportAchievement(ach.targets.100, 100) ReportAchievement(ach.targets.2500, 100)", Game.Calls(), "the 100 and 2500 achievements");
            Check.Equal("ach.targets.100=2500 ach.targets.2500=100 ach.targets.10000=25", PendingText(keys), "25 % pending for 10000");
            keys.Save();
            Check.Equal("ReportAchievement(ach.targets.10000, 25)", Game.Calls(), "saving sends what was not reported");
            Check.Equal(0, keys.Pending.Count, "and empties the list");
            Check.Equal(2500, PrefStore.GetScrambledInt(GameKeys.CounterKey(1), 0), "stored");

            // counter, value, pending afterwards, Game Center calls
            keys.SetCounter(13, 10);
            Check.Equal("", PendingText(keys), "completion only: 40 % adds nothing");
            keys.SetCounter(13, 25);
            Check.Equal("ReportAchievement(ach.twohits.25, 100)", Game.Calls(), "25 reports it");

            keys.SetCounter(2, 5);
            keys.SetCounter(2, 10);
            keys.SetCounter(2, 8);
            Check.Equal("ach.twohits.25=100 ach.combos.20=50 ach.combos.100=10", PendingText(keys), "one entry per achievement, the larger percent");
            Game.Destroy(keys);
            Game.Destroy(services);
            TestHost.TakeLogMessages();
        }

        public static void ResetAllStoresZerosAndResetsTheAchievements()
        {
            Game.NewRun();
            ServiceManager services = ServiceTestSupport.ReadyServices();
            GameKeys keys = new GameObject("Keys").AddComponent<GameKeys>();
            GameSettings settings = Game.Settings(Game.Worlds(1), false);
            keys.SetCounter(0, 1000);
            keys.SetCounter(5, 30);
            keys.Save();
            Check.True(services.IsAchievementReported("ach.throws.1000"), "reported");
            Game.Calls();
            keys.ResetAll();
            for (int i = 0; i < GameKeys.CounterCount; ++i)
                Check.Equal(0, PrefStore.GetScrambledInt(GameKeys.CounterKey(i), -1), "counter " + i + " stored 0");
            string[] calls = GameHost.TakeGameCenterCalls();
            Check.Equal("ResetAchievements()", calls[calls.Length - 1], "Game Center's achievements reset last");
            Check.False(string.Join(" ", calls).Contains("ach.throws.1000"), "a reported achievement is not sent again");
            Check.Equal(0, keys.Pending.Count, "the zeros' progress was sent");
            Check.Equal(0, services.ReportedAchievements.Count, "and the service manager's");
            Check.Equal(0, settings.StatCounter, "the statistic follows counter 1");
            Game.Destroy(settings);
            Game.Destroy(keys);
            Game.Destroy(services);
            TestHost.TakeLogMessages();
        }

        public static void CountersLoadAtStart()
        {
            Game.NewRun();
            PrefStore.SetScrambledInt(GameKeys.CounterKey(4), 77);
            GameKeys keys = new GameObject("Keys").AddComponent<GameKeys>();
            GameHost.RunFrame();
            Check.Equal(77, keys.GetCounter(4), "loaded by Start");
            Check.Equal(0, keys.Pending.Count, "no threshold tested at load");
            Game.Destroy(keys);
        }
    }
}
