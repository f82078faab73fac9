using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class ResultTests
    {
        static StageResultPanel Card()
        {
            StageResultPanel panel = Scene.Make<StageResultPanel>("Card");
            panel.TotalLabel = Scene.Label("Total");
            panel.FinalScoreLabel = Scene.Label("Final");
            panel.ScoreLabel = Scene.Label("Score");
            panel.ThrowsBonusLabel = Scene.Label("Throws");
            panel.TimeBonusLabel = Scene.Label("Time");
            panel.TitleLabel = Scene.Label("Title");
            panel.BonusBadge = Scene.Make("Bonus");
            panel.NewBestBadge = Scene.Make("NewBest");
            return panel;
        }

        // 1200 points, 2 throws left, the last target down at 5 s of a 20 s par.
        static RoundController WonRound(GameSettings settings)
        {
            settings.TuningValue = 1000f;
            RoundController round = Scene.Round(0);
            StageInfo stage = Scene.Make<StageInfo>("Stage");
            stage.oneStarScore = 1000;
            stage.twoStarScore = 3000;
            stage.threeStarScore = 5000;
            round.stageInfo = stage;
            round.stageScore = 1200;
            round.throwsLeft = 2;
            round.clearTime = 5f;
            return round;
        }

        public static void TheCardAddsTheTimeAndThrowBonusesAndCountsUpPhaseByPhase()
        {
            Scene.NewCase();
            GameSettings settings = Scene.Settings();
            WonRound(settings);
            StageResultPanel panel = Card();
            Scene.Frames(1);
            RoundHost.TakeAnalyticsEvents();
            panel.Show();
            Check.Equal(750, panel.TimeBonus, "time bonus: 50 points a second for 15 s");
            Check.Equal(2000, panel.ThrowsBonus, "throws bonus");
            Check.Equal(2, panel.StarsEarned, "stars of 3950");
            Check.Equal("3950", panel.FinalScoreLabel.text, "the final label");
            Check.Equal(3950, settings.GetCurrentLevelScore(), "the best stored");
            Check.Equal(2, settings.GetLevelStars(0), "the stars stored");
            Check.True(settings.HasLevelBonus(0), "the bonus flag");
            Check.True(new List<string>(RoundHost.TakeAnalyticsEvents()).Contains(RoundTexts.ResultPrefix + "1" + RoundTexts.ResultLevelSeparator + "01" + RoundTexts.ResultBonusSuffix), "the bonus event");
            // the total when each phase begins
            List<string> atPhase = new List<string>();
            int phase = panel.Phase;
            for (int frame = 0; frame < 150; ++frame)
            {
                Scene.Frames(1);
                if (panel.Phase != phase)
                {
                    phase = panel.Phase;
                    atPhase.Add(panel.TotalLabel.text);
                }
            }
            Check.Equal("0 | 1200 | 3200 | 3950", string.Join(" | ", atPhase.ToArray()), "the count");
            Check.Equal("3950", panel.TotalLabel.text, "counted to the total");
            Check.True(panel.BonusBadge.activeSelf, "the bonus badge");
            Check.True(panel.NewBestBadge.activeSelf, "a new best");
            Check.Equal(2, settings.GetCurrentWorldUnlockedLevels(), "the next level open");
            TestHost.TakeLogMessages();
        }

        // The world's last level won: every level is open and the stored count is the world's 20,
        // which the next start reads back as it is (no repair, no warning).
        public static void TheLastLevelWonKeepsTheOpenLevelsWithinTheWorld()
        {
            Scene.NewCase();
            GameSettings settings = Scene.Settings();
            settings.CurrentLevel = 19;
            WonRound(settings);
            StageResultPanel panel = Card();
            Scene.Frames(1);
            panel.Show();
            Check.Equal(20, settings.GetCurrentWorldUnlockedLevels(), "all open");
            Check.Equal(20, PrefStore.GetScrambledInt(GameTexts.UnlockedLevelsPrefix + 1, 0), "stored");
            TestHost.TakeLogMessages();
            settings.Progress[0].Load();
            Check.Equal(20, settings.Progress[0].UnlockedLevels, "read back");
            Check.Equal("", string.Join("\n", TestHost.TakeLogMessages()), "nothing repaired");
        }

        // The won page arrives a frame before its clip calls Show: the card shown at the arrival
        // is blank, not its unset face with both badges (nor a title or numbers of another round).
        public static void TheCardArrivesBlankBeforeItsCount()
        {
            Scene.NewCase();
            GameSettings settings = Scene.Settings();
            WonRound(settings);
            settings.SubmitCurrentLevelScore(500);
            StageResultPanel panel = Card();
            panel.TitleLabel.SetText("WORLD1 - 7");
            panel.TotalLabel.SetText("1234");
            Scene.Frames(1);
            Check.True(panel.BonusBadge.activeSelf && panel.NewBestBadge.activeSelf, "the unset face's badges");
            panel.gameObject.BroadcastMessage(RoundTexts.PageShownMessage, SendMessageOptions.DontRequireReceiver);
            Check.False(panel.BonusBadge.activeSelf || panel.NewBestBadge.activeSelf, "no badge at the arrival");
            Check.Equal("", panel.TitleLabel.text, "no title yet");
            Check.Equal(RoundTexts.ResultStartText, panel.TotalLabel.text, "the total's start text");
            Check.Equal("500", panel.FinalScoreLabel.text, "the best stored");
            Scene.Frames(1);
            panel.Show();
            Scene.Frames(150);
            Check.Equal("3950", panel.TotalLabel.text, "then the count");
            Check.True(panel.BonusBadge.activeSelf && panel.NewBestBadge.activeSelf, "and its badges");
            TestHost.TakeLogMessages();
        }

        // "new best!" shows once the count passes the previous best, however few stars the result
        // has (the last star comes before the count is through).
        public static void TheNewBestShowsWhenTheCountPassesThePreviousBest()
        {
            // two-star score, previous best, new best shown
            object[][] cases = {
                new object[] { 3000, 3900, true },
                new object[] { 5000, 3900, true },
                new object[] { 5000, 3949, true },
                new object[] { 5000, 3950, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                GameSettings settings = Scene.Settings();
                settings.SubmitCurrentLevelScore((int)c[1]);
                RoundController round = WonRound(settings);
                round.stageInfo.twoStarScore = (int)c[0];
                StageResultPanel panel = Card();
                Scene.Frames(1);
                panel.Show();
                Scene.Frames(150);
                Check.Equal((bool)c[2], panel.NewBestBadge.activeSelf, "3950 over " + c[1] + " with " + panel.StarsEarned + " stars");
                TestHost.TakeLogMessages();
            }
        }

        public static void UnderThePreviousBestTheFinalLabelShowsTheBest()
        {
            Scene.NewCase();
            GameSettings settings = Scene.Settings();
            settings.SubmitCurrentLevelScore(5000);
            WonRound(settings);
            StageResultPanel panel = Card();
            Scene.Frames(1);
            panel.Show();
            Scene.Frames(150);
            Check.Equal("5000", panel.FinalScoreLabel.text, "the best");
            Check.Equal(5000, settings.GetCurrentLevelScore(), "the best kept");
            Check.False(panel.NewBestBadge.activeSelf, "no new best");
            TestHost.TakeLogMessages();
        }
    }
}
