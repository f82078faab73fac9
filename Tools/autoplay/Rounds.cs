using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarAutoplay
{
    // Many rounds in one run (ILVAR_AUTOPLAY_ROUNDS=N): the way a person plays for an hour. Each
    // round walks from the main page through the world page to the level page, plays one of the
    // world's first levels (the round number picks it among the open ones), pauses and resumes
    // after its first throw, plays it again from the won result (the shop opened and left at the
    // start), goes on to the next level from the second won result and leaves the third for the
    // menu; back on the main page it opens the options, switches the music and goes back. Frames
    // run back to back (game time still moves 1/60 s a frame), so the round's wall time is the
    // time its frames took to make. A level lost is restarted at most twice, as in a plain run.
    // After every round the stored progress (world 1's open levels, each level's stars and best
    // score) is read: a round that takes back what an earlier one won fails the run, and so does
    // one whose credits did not rise by the targets it knocked down (a credit each; the rounds
    // buy nothing). With ILVAR_AUTOPLAY_STATS naming a file, each round appends a line there with
    // the frame, the milliseconds a frame took on average over the round, the managed heap after
    // a full collection, the sources playing and the live engine objects by class, so that what
    // grows with the rounds shows. Without the switch nothing here runs.
    public partial class Autoplayer
    {
        // The levels a round starts on (1-01 to 1-06, the next one played from the result card);
        // these the autoplayer wins without the shop's kinds.
        const int kRoundLevels = 6;
        // Won results a round sees: the first level's twice, the next level's once.
        const int kResultsPerRound = 3;

        int m_Rounds;
        int m_Round;
        // Where the round is: on its way to a level (0), back from play on the way to the options
        // (1), the options left (2).
        int m_RoundStage;
        int m_RoundLevelsWon;
        bool m_RoundPaused;
        bool m_RoundShopVisited;
        int m_RoundThrowsAtLevel;
        string m_StatsPath;
        readonly System.Diagnostics.Stopwatch m_RoundClock = System.Diagnostics.Stopwatch.StartNew();
        int m_RoundStartFrame;
        const int kWorldLevels = 20;
        // The progress, the credits and the targets knocked down after the round before, to
        // compare with.
        int[] m_ProgressBefore;
        int m_CreditsBefore;
        int m_TargetsBefore;

        void ReadRoundSettings()
        {
            string rounds = Environment.GetEnvironmentVariable("ILVAR_AUTOPLAY_ROUNDS");
            int count;
            if (string.IsNullOrEmpty(rounds))
                return;
            // A count that is not one (a typo, 0) ends the run at once: played as one round, it
            // would pass for the long run that was asked for.
            if (!int.TryParse(rounds, NumberStyles.None, CultureInfo.InvariantCulture, out count) || count <= 0)
            {
                Fail("Autoplay: failed: ILVAR_AUTOPLAY_ROUNDS is \"" + rounds + "\", not a number of rounds above 0");
                return;
            }
            m_Rounds = count;
            m_StatsPath = Environment.GetEnvironmentVariable("ILVAR_AUTOPLAY_STATS");
        }

        void PlayRounds()
        {
            // Frames back to back: game time still moves 1/60 s a frame (the capture frame rate).
            if (Application.targetFrameRate != -1 || QualitySettings.vSyncCount != 0)
            {
                QualitySettings.vSyncCount = 0;
                Application.targetFrameRate = -1;
            }
            if (m_Gesture != null)
            {
                if (!m_Gesture.MoveNext())
                    m_Gesture = null;
                return;
            }
            if (m_Done)
                return;
            if (Application.loadedLevelName == "Menu")
            {
                m_Level = "";
                WalkRoundMenu();
                return;
            }
            object round = GameView.RoundInstance();
            if (round == null)
                return;
            string level = GameView.LevelName();
            if (level != m_Level)
            {
                m_Level = level;
                m_RestartsLeft = restarts;
                NewLevelAim();
                m_LevelFrames = 0;
                m_RoundCounted = false;
                m_RoundPaused = false;
                m_RoundThrowsAtLevel = m_Throws;
            }
            if (++m_LevelFrames > levelFrameLimit)
            {
                Fail();
                return;
            }
            object page = GameView.CurrentPage();
            if (page != null)
                PlayRoundLevel(round, page);
        }

        void WalkRoundMenu()
        {
            object director = GameView.Director();
            if (director == null)
            {
                Fail("Autoplay: failed in round " + (m_Round + 1));
                return;
            }
            Component page = GameView.CurrentPage() as Component;
            if (page == null || GameView.Member(director, "TargetPage") as Object != null || !GameView.Bool(director, "InputEnabled")
                || GameView.Bool(director, "InputBlocked"))
                return;
            switch (page.name)
            {
                case "MainPage":
                    if (m_RoundStage == 1)
                    {
                        m_Gesture = Tap("Options");
                    }
                    else if (m_RoundStage == 2)
                    {
                        EndRound();
                    }
                    else if (m_Round >= m_Rounds)
                    {
                        Finish("Autoplay: " + m_Rounds + " rounds done: " + m_Won + " won, " + m_Throws + " throws, " + m_Targets + " targets");
                    }
                    else
                    {
                        m_Gesture = Tap("Play");
                    }
                    break;
                case "WorldPage":
                    // A world's lock is demolished once it opens: the input comes back when it is gone.
                    if (GameView.UnlockedWorlds() >= 2 && GameObject.Find("Lock2") != null)
                        return;
                    if (m_RoundStage != 0)
                        m_Gesture = Tap("WorldBack");
                    else if (GameView.CarouselIndex(page) > 0)
                        m_Gesture = SwipeToWorld(page, 1);
                    else
                        m_Gesture = Tap("EnterWorld1");
                    break;
                case "LevelPage":
                    // Back from a level whose stage did not load: choosing it again would loop.
                    if (GameView.FailedStage() != null)
                    {
                        Fail("Autoplay: failed in round " + (m_Round + 1) + " at level " + GameView.LevelName() + ": its stage did not load");
                        return;
                    }
                    if (m_RoundStage != 0)
                    {
                        m_Gesture = Tap("LevelBack");
                    }
                    else
                    {
                        int level = 1 + m_Round % Math.Min(kRoundLevels, GameView.UnlockedLevels());
                        m_RoundLevelsWon = 0;
                        m_RoundShopVisited = true;
                        m_Gesture = Tap("Level" + level.ToString("00"));
                    }
                    break;
                case "OptionsPage":
                    m_Gesture = SwitchAndLeaveOptions();
                    break;
            }
        }

        IEnumerator SwitchAndLeaveOptions()
        {
            IEnumerator change = SwitchOption("MusicToggle", false);
            while (change.MoveNext())
                yield return change.Current;
            if (m_Done)
                yield break;
            m_RoundStage = 2;
            IEnumerator back = Tap("OptionsBack");
            while (back.MoveNext())
                yield return back.Current;
        }

        void PlayRoundLevel(object round, object page)
        {
            if (GameView.Is(page, GameView.Member(round, "tutorialPage")))
            {
                if (GameObject.Find("TutorialOk") != null)
                    m_Gesture = Tap("TutorialOk");
                return;
            }
            if (CarryOnPastOutro(page))
                return;
            bool won = GameView.Is(page, GameView.Member(round, "wonPage"));
            bool lost = GameView.Is(page, GameView.Member(round, "lostPageStage"));
            if (!won && !lost)
                m_RoundCounted = false;
            if (won)
            {
                Component panel = GameView.ResultPanel(page);
                if (panel == null || GameView.Int(panel, "Phase") < 4 || m_RoundCounted)
                    return;
                CountRound(round);
                int score = GameView.Int(panel, "BaseScore") + GameView.Int(panel, "ThrowsBonus") + GameView.Int(panel, "TimeBonus");
                Console.WriteLine("Autoplay: round " + (m_Round + 1) + ": level " + m_Level + " won: score " + score + ", stars "
                                  + GameView.Int(panel, "StarsEarned"));
                ++m_Won;
                m_RoundPaused = false;
                m_RoundThrowsAtLevel = m_Throws;
                if (++m_RoundLevelsWon == 1)
                {
                    m_RoundShopVisited = false;
                    m_Gesture = Tap("WonRestart");
                }
                else if (m_RoundLevelsWon < kResultsPerRound)
                {
                    m_Gesture = Tap("Next");
                }
                else
                {
                    m_RoundStage = 1;
                    m_Gesture = Tap("WonQuit");
                }
                return;
            }
            if (lost)
            {
                if (m_RoundCounted)
                    return;
                CountRound(round);
                if (m_RestartsLeft-- <= 0)
                {
                    Fail();
                    return;
                }
                m_RoundPaused = false;
                m_LookCloser = true;
                m_Gesture = Tap("Restart");
                return;
            }
            if (GameView.RoundOver() || GameView.Bool(round, "roundEnded") || GameView.Bool(round, "paused") || GameView.Int(round, "throwsLeft") <= 0)
                return;
            if (!m_RoundShopVisited && GameView.ReadyProjectile() != null)
            {
                m_RoundShopVisited = true;
                m_Gesture = VisitShop(round, false);
                return;
            }
            if (!m_RoundPaused && m_Throws > m_RoundThrowsAtLevel && GameView.ReadyProjectile() != null)
            {
                m_RoundPaused = true;
                m_Gesture = PauseAndResume(round, false);
                return;
            }
            object director = GameView.Director();
            if (GameView.Member(director, "TargetPage") as Object != null || GameView.Float(director, "BounceTime") > 0f)
                return;
            ThrowAtTargets(round);
        }

        // The round's progress checked against the round before, its numbers written, and the next
        // round begun.
        void EndRound()
        {
            ++m_Round;
            m_RoundStage = 0;
            // World 1's open levels, then each level's stars and best score.
            int[] progress = new int[1 + 2 * kWorldLevels];
            progress[0] = GameView.Int(GameView.WorldProgress(0), "UnlockedLevels");
            int stars = 0;
            for (int level = 0; level < kWorldLevels; ++level)
            {
                progress[1 + level] = GameView.LevelStars(0, level);
                progress[1 + kWorldLevels + level] = GameView.LevelValue(0, level, "BestScore");
                stars += progress[1 + level];
            }
            int credits = GameView.Credits();
            if (m_ProgressBefore != null)
            {
                for (int i = 0; i < progress.Length; ++i)
                {
                    if (progress[i] >= m_ProgressBefore[i])
                        continue;
                    Fail("Autoplay: failed in round " + m_Round + ": progress went back");
                    return;
                }
                if (credits - m_CreditsBefore != m_Targets - m_TargetsBefore)
                {
                    Fail("Autoplay: failed in round " + m_Round + ": credits " + m_CreditsBefore + " \u2192 " + credits + " for "
                         + (m_Targets - m_TargetsBefore) + " targets");
                    return;
                }
            }
            m_ProgressBefore = progress;
            m_CreditsBefore = credits;
            m_TargetsBefore = m_Targets;
            Console.WriteLine("Autoplay: round " + m_Round + " done: levels open " + progress[0] + ", stars " + stars + ", credits " + credits);
            WriteRoundStats();
        }

        void WriteRoundStats()
        {
            if (string.IsNullOrEmpty(m_StatsPath))
                return;
            long heap = GC.GetTotalMemory(true);
            SortedDictionary<string, int> classes = new SortedDictionary<string, int>(StringComparer.Ordinal);
            Object[] all = Resources.FindObjectsOfTypeAll(typeof(Object));
            foreach (Object found in all)
            {
                string name = found.GetType().Name;
                int count;
                classes.TryGetValue(name, out count);
                classes[name] = count + 1;
            }
            int playing = 0;
            foreach (Object found in Object.FindObjectsOfType(typeof(AudioSource)))
            {
                AudioSource source = found as AudioSource;
                if (source != null && source.isPlaying)
                    ++playing;
            }
            double seconds = m_RoundClock.Elapsed.TotalSeconds;
            int frames = Time.frameCount - m_RoundStartFrame;
            StringBuilder line = new StringBuilder();
            line.Append("round ").Append(m_Round).Append(" frame ").Append(Time.frameCount).Append(" frame_ms ")
                .Append((frames > 0 ? 1000.0 * seconds / frames : 0.0).ToString("F2", CultureInfo.InvariantCulture)).Append(" heap ").Append(heap)
                .Append(" playing ").Append(playing).Append(" objects ").Append(all.Length);
            foreach (KeyValuePair<string, int> entry in classes)
                line.Append(' ').Append(entry.Key).Append('=').Append(entry.Value);
            try
            {
                File.AppendAllText(m_StatsPath, line.ToString() + "\n");
            }
            catch (Exception error)
            {
                Debug.LogWarning("Autoplay stats '" + m_StatsPath + "' not written: " + error.Message);
                m_StatsPath = null;
            }
            m_RoundClock.Reset();
            m_RoundClock.Start();
            m_RoundStartFrame = Time.frameCount;
        }
    }
}
