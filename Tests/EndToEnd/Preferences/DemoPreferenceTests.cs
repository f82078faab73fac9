using System;
using System.Runtime.CompilerServices;
using IlvarGame;

namespace IlvarTests
{
    // The played demo's log (Tests/EndToEnd/DemoGameTests.cpp), its preferences file being the
    // standard store.
    public static class DemoHost
    {
        // The run's "Autoplay: " lines, in order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] RunLines();
    }

    public static class DemoPreferenceTests
    {
        // The integer that follows the word in the line ("score 1200," -> 1200); -1 when absent.
        static int After(string line, string word)
        {
            int at = line.IndexOf(word + " ", StringComparison.Ordinal);
            if (at < 0)
                return -1;
            at += word.Length + 1;
            int end = at;
            while (end < line.Length && char.IsDigit(line[end]))
                ++end;
            return end > at ? int.Parse(line.Substring(at, end - at)) : -1;
        }

        // The number before the word ("12 throws" -> 12); -1 when absent.
        static int Before(string line, string word)
        {
            int at = line.IndexOf(" " + word, StringComparison.Ordinal);
            if (at < 0)
                return -1;
            int start = at;
            while (start > 0 && char.IsDigit(line[start - 1]))
                --start;
            return start < at ? int.Parse(line.Substring(start, at - start)) : -1;
        }

        // The shop's price of the bomb in the demo's data.
        const int kBombPrice = 8;

        // The first line that starts with the text, or null.
        static string Line(string[] lines, string start)
        {
            return Array.Find(lines, line => line.StartsWith(start, StringComparison.Ordinal));
        }

        public static void TheStoresHoldWhatTheAutoplayerLogged()
        {
            string[] lines = DemoHost.RunLines();
            for (int level = 1; level <= 8; ++level)
            {
                string name = LevelProgress.LevelName(1, level);
                string line = Line(lines, "Autoplay: level 1-" + level.ToString("00") + " won: ");
                Check.True(line != null, "the run won " + name);
                if (line == null)
                    return;
                Check.Equal(After(line, "score"), PrefStore.GetScrambledInt(GameTexts.BestScorePrefix + name, -1), "best of " + line);
                Check.Equal(After(line, "stars"), PrefStore.GetScrambledInt(GameTexts.StarsPrefix + name, -1), "stars of " + line);
            }
            string bought = Line(lines, "Autoplay: bought bomb: ");
            string done = Line(lines, "Autoplay: done at Menu: ");
            Check.True(bought != null && done != null, "the purchase and the end logged");
            if (bought == null || done == null)
                return;
            int before = After(bought, "credits");
            int after = After(bought, "\u2192");
            Check.True(before >= kBombPrice, "the credits paid for the bomb: " + bought);
            Check.Equal(before - kBombPrice, after, "the bomb's price taken: " + bought);
            // World 1 is not mastered: no endless run, no endless best.
            Check.True(Line(lines, "Autoplay: endless over: ") == null, "no endless run");
            Check.Equal(-1, PrefStore.GetScrambledInt(GameTexts.BestEndlessPrefix + 1, -1), "no endless best of world 1");
            // World 2 unlocked by its eight stars, and its unlock shown on the world page.
            Check.True(Line(lines, "Autoplay: world 2 unlocked") != null, "the unlock seen");
            Check.Equal(2, PrefStore.GetScrambledInt(GameTexts.UnlockedWorldsKey, -1), "unlocked worlds");
            Check.Equal(0, IlvarEngine.PlayerPrefs.GetInt(RoundTexts.UnlockedWorldKey, -1), "the unlocked-world notice cleared");
            int throws = Before(done, "throws");
            int targets = Before(done, "targets");
            Check.Equal(9, PrefStore.GetScrambledInt(GameTexts.UnlockedLevelsPrefix + 1, -1), "world 1's unlocked levels");
            int spent = 0;
            foreach (string line in lines)
            {
                if (line.StartsWith("Autoplay: bought ", StringComparison.Ordinal))
                    spent += After(line, "credits") - After(line, "\u2192");
            }
            Check.True(Line(lines, "Autoplay: bought magnet: ") != null, "the magnet bought");
            Check.Equal(targets - spent, PrefStore.GetScrambledInt(GameTexts.CreditsKey, -1), "credits: one a target, less the purchases");
            Check.Equal(targets, PrefStore.GetScrambledInt(GameTexts.CounterKeys[1], -1), "the targets counter");
            // The launch zone counts every projectile that crosses it: the autoplayer's throws and
            // those the blasts send over it.
            int launched = PrefStore.GetScrambledInt(GameTexts.CounterKeys[0], -1);
            Check.True(launched >= throws && launched <= throws + 5, "the throws counter: " + launched + " for " + throws + " throws");
            Check.Equal(0, PrefStore.GetInt(GameTexts.CurrentWorldKey, -1), "current world");
            Check.Equal(0, PrefStore.GetInt(GameTexts.MusicSwitchKey, -1), "the music switched off on the options page");
            Check.Equal(0, PrefStore.GetInt(RoundTexts.StayOnFirstPageKey, -1), "the boot's stay-on-first-page flag cleared by the menu");
        }
    }

    // Two players on one user folder, one behind the other (Tests/EndToEnd/DemoGameTests.cpp): what
    // the player ahead left in the stores, taken before the one behind goes on.
    public static class DemoAheadSnapshot
    {
        public const int Levels = 4;
        public static int UnlockedLevels;
        public static int Credits;
        public static int[] Best = new int[Levels];
        public static int[] Stars = new int[Levels];

        public static void TakeWhatThePlayerAheadLeft()
        {
            UnlockedLevels = PrefStore.GetScrambledInt(GameTexts.UnlockedLevelsPrefix + 1, -1);
            Credits = PrefStore.GetScrambledInt(GameTexts.CreditsKey, -1);
            for (int level = 0; level < Levels; ++level)
            {
                string name = LevelProgress.LevelName(1, level + 1);
                Best[level] = PrefStore.GetScrambledInt(GameTexts.BestScorePrefix + name, -1);
                Stars[level] = PrefStore.GetScrambledInt(GameTexts.StarsPrefix + name, -1);
            }
            Check.Equal(Levels + 1, UnlockedLevels, "fixture: the player ahead opened the level after its last won");
            Check.True(Credits >= 0 && Best[Levels - 1] > 0 && Stars[Levels - 1] > 0, "fixture: its results stored");
        }
    }

    // After the player behind won 1-01 (its lines are the run's): nothing of the player ahead lowered,
    // and the credits of both kept.
    public static class DemoBehindRunTests
    {
        public static void ThePlayerAheadsProgressStaysAndBothCreditsCount()
        {
            string won = Array.Find(DemoHost.RunLines(), line => line.StartsWith("Autoplay: level 1-01 won: ", StringComparison.Ordinal));
            Check.True(won != null, "the player behind won 1-01");
            Check.Equal(DemoAheadSnapshot.UnlockedLevels, PrefStore.GetScrambledInt(GameTexts.UnlockedLevelsPrefix + 1, -1), "levels open");
            for (int level = 0; level < DemoAheadSnapshot.Levels; ++level)
            {
                string name = LevelProgress.LevelName(1, level + 1);
                Check.True(PrefStore.GetScrambledInt(GameTexts.BestScorePrefix + name, -1) >= DemoAheadSnapshot.Best[level], "best of " + name);
                Check.True(PrefStore.GetScrambledInt(GameTexts.StarsPrefix + name, -1) >= DemoAheadSnapshot.Stars[level], "stars of " + name);
            }
            Check.True(PrefStore.GetScrambledInt(GameTexts.CreditsKey, -1) > DemoAheadSnapshot.Credits,
                       "the credits of the player ahead and those the one behind earned on 1-01");
        }
    }

    // Before a run: every level of world 1 unlocked, through the game's stores.
    public static class DemoSeed
    {
        public static void EveryLevelOfWorldOneUnlocked()
        {
            PrefStore.SetScrambledInt(GameTexts.UnlockedLevelsPrefix + 1, 20);
            IlvarEngine.PlayerPrefs.Save();
            Check.Equal(20, PrefStore.GetScrambledInt(GameTexts.UnlockedLevelsPrefix + 1, -1), "seeded");
        }
    }

    // Before a run: world 1 open up to its ninth level (the first past the plain run's last),
    // through the game's stores, as a first run over a kept save leaves it.
    public static class DemoNinthLevelSeed
    {
        public static void WorldOneOpenToItsNinthLevel()
        {
            PrefStore.SetScrambledInt(GameTexts.UnlockedLevelsPrefix + 1, 9);
            IlvarEngine.PlayerPrefs.Save();
            Check.Equal(9, PrefStore.GetScrambledInt(GameTexts.UnlockedLevelsPrefix + 1, -1), "seeded");
        }
    }

    // Before a run: world 1 mastered, through the game's stores.
    public static class DemoMasteredSeed
    {
        public static void WorldOneMastered()
        {
            PrefStore.SetScrambledInt(GameTexts.MasteredPrefix + 1, 1);
            IlvarEngine.PlayerPrefs.Save();
            Check.Equal(1, PrefStore.GetScrambledInt(GameTexts.MasteredPrefix + 1, -1), "seeded");
        }
    }

    // After that run: the last level won, and the world after it selected on the world page.
    public static class DemoSeededRunTests
    {
        public static void TheWorldAfterTheLastLevelIsCurrent()
        {
            Check.True(PrefStore.GetScrambledInt(GameTexts.BestScorePrefix + LevelProgress.LevelName(1, 20), -1) > 0, "1-20's best score");
            Check.Equal(1, PrefStore.GetInt(GameTexts.CurrentWorldKey, -1), "current world: the one after world index 0");
        }
    }
}
