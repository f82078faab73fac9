using System;
using System.Collections;
using System.Collections.Generic;
using IlvarEngine;

namespace IlvarTests
{
    public static class GameCenterBindingTests
    {
        static string Calls()
        {
            return string.Join(" ", PluginHost.TakePluginCalls());
        }

        static int Failures(string[] logs)
        {
            return Plugins.CountStartingWith(logs, "[Exception] ") + Plugins.CountStartingWith(logs, "[Error] ");
        }

        public static void OffTheDeviceEveryCallAnswersTheNeutralValueAndReachesNothing()
        {
            PluginHost.NewCase();
            PluginHost.SetOnDevice(false);
            try
            {
                Check.False(GameCenterBinding.IsGameCenterAvailable() || GameCenterBinding.IsPlayerAuthenticated() || GameCenterBinding.IsUnderage(),
                            "flags");
                Check.Equal("", GameCenterBinding.PlayerAlias(), "alias");
                Check.Equal("", GameCenterBinding.PlayerIdentifier(), "identifier");
                GameCenterBinding.AuthenticateLocalPlayer();
                GameCenterBinding.ReportScore(5, "board");
                GameCenterBinding.LoadPlayerData(new[] { "G:1" }, true, false);
                GameCenterBinding.RetrieveScores(false, GameCenterLeaderboardTimeScope.AllTime, 1, 10);
                GameCenterBinding.LoadReceivedChallenges();
                Check.Equal("", Calls(), "no entry reached");
                Check.Equal(0, PluginHost.QueuedMessageCount(), "no answer");
            }
            finally
            {
                PluginHost.SetOnDevice(true);
            }
        }

        public static void ArgumentsCrossAsThePluginTakesThem()
        {
            PluginHost.NewCase();
            GameCenterBinding.LoadPlayerData(new[] { "G:1", "G:2" }, false, true);
            GameCenterBinding.LoadPlayerData(new string[0], false, false);
            GameCenterBinding.ReportScore(42, "board");
            GameCenterBinding.ReportScore(43, 7, "board");
            GameCenterBinding.RetrieveScoresForLeaderboard(true, 2, 11, 5, "board");
            GameCenterBinding.ShowLeaderboardWithTimeScopeAndLeaderboardId(1, "board");
            GameCenterBinding.IssueScoreChallenge(9, 0, "board", new[] { "G:3", "G:4" }, "beat it");
            Check.Equal("LoadPlayerData(G:1,G:2, false, true) LoadPlayerData(, false, false) ReportScore(42, 0, board) ReportScore(43, 7, board) " +
                        "RetrieveScores(true, 2, 11, 5, board) ShowLeaderboard(1, board) IssueScoreChallenge(9, 0, board, G:3,G:4, beat it)",
                        Calls(), "the plugin's calls");
            bool refused = false;
            try
            {
                GameCenterBinding.SelectChallengeablePlayerIDsForAchievement("a", null);
            }
            catch (ArgumentNullException)
            {
                refused = true;
            }
            Check.True(refused, "a null identifier list fails before the plugin");
            Check.Equal("", Calls(), "and reaches nothing");
        }

        public static void ListAnswersDecodeWithoutSubscribersChallengeAnswersOnlyWithThem()
        {
            PluginHost.NewCase();
            // Makes the manager object (the first use of the class).
            Action<string> ignored = text => { };
            GameCenterManager.ChallengesFailedToLoad += ignored;
            GameCenterManager.ChallengesFailedToLoad -= ignored;
            // method, text, whether delivery reports a failure with nobody subscribed
            object[][] cases = {
                new object[] { "challengesLoaded", "not json", false },
                new object[] { "selectChallengeablePlayerIDsDidFinish", "{", false },
                new object[] { "localPlayerDidSelectChallenge", "[]", false },
                new object[] { "loadPlayerDataDidLoad", "not json", true },
                new object[] { "retrieveScoresDidLoad", "[{\"rank\":5.5}]", true },
                new object[] { "achievementsDidLoad", "[]", false },
            };
            foreach (object[] row in cases)
            {
                Plugins.Logs();
                PluginHost.PostMessage("GameCenterManager", (string)row[0], (string)row[1]);
                PluginHost.RunFrame();
                Check.Equal((bool)row[2], Failures(Plugins.Logs()) > 0, row[0] + " " + row[1]);
            }

            List<string> heard = new List<string>();
            Action authenticated = () => heard.Add("authenticated");
            Action loggedOut = () => heard.Add("logged out");
            Action reset = () => heard.Add("reset");
            Action<List<GameCenterChallenge>> challenges = list => heard.Add("challenges " + list.Count);
            Action<List<object>> selectable = list => heard.Add("selectable " + string.Join(",", list.ConvertAll(id => (string)id).ToArray()));
            Action<GameCenterChallenge> selected = challenge => heard.Add("selected " + challenge.issuingPlayerID);
            Action<List<GameCenterScore>> scores = list => heard.Add("scores " + list.Count);
            GameCenterManager.PlayerAuthenticated += authenticated;
            GameCenterManager.PlayerLoggedOut += loggedOut;
            GameCenterManager.ResetAchievementsFinished += reset;
            GameCenterManager.ChallengesLoaded += challenges;
            GameCenterManager.SelectChallengeablePlayerIDsFinished += selectable;
            GameCenterManager.ChallengeSelected += selected;
            GameCenterManager.ScoresLoaded += scores;
            try
            {
                // method, text, heard
                string[][] raised = {
                    new[] { "playerDidAuthenticate", "Ann", "authenticated" },
                    new[] { "playerDidLogOut", "", "logged out" },
                    new[] { "gameCenterDisabled", "", "" },
                    new[] { "resetAchievementsDidFinish", "", "reset" },
                    new[] { "challengesLoaded", "[]", "challenges 0" },
                    new[] { "selectChallengeablePlayerIDsDidFinish", "[\"G:1\",\"G:2\"]", "selectable G:1,G:2" },
                    new[] { "localPlayerDidSelectChallenge", "{\"issuingPlayerID\":\"G:9\"}", "selected G:9" },
                    new[] { "localPlayerDidSelectChallenge", "[]", "" },
                    new[] { "retrieveScoresDidLoad", "[]", "scores 0" },
                };
                foreach (string[] row in raised)
                {
                    heard.Clear();
                    PluginHost.PostMessage("GameCenterManager", row[0], row[1]);
                    PluginHost.RunFrame();
                    Check.Equal(row[2], string.Join(" | ", heard.ToArray()), row[0] + " " + row[1]);
                }
            }
            finally
            {
                GameCenterManager.PlayerAuthenticated -= authenticated;
                GameCenterManager.PlayerLoggedOut -= loggedOut;
                GameCenterManager.ResetAchievementsFinished -= reset;
                GameCenterManager.ChallengesLoaded -= challenges;
                GameCenterManager.SelectChallengeablePlayerIDsFinished -= selectable;
                GameCenterManager.ChallengeSelected -= selected;
                GameCenterManager.ScoresLoaded -= scores;
            }
        }

        // Over the local store: a report made before the sign-in fails, is kept, and goes again once
        // the player signed in; queries answer from the store.
        public static void AFailedReportIsSentAgainAfterTheSignIn()
        {
            PluginHost.NewCase();
            PluginHost.AddGameCenterPlayer("G:7", "Bea", true);
            List<string> heard = new List<string>();
            Action authenticated = () => heard.Add("authenticated");
            Action<string> finished = board => heard.Add("finished " + board);
            Action<string> failed = board => heard.Add("failed " + board);
            Action<List<GameCenterAchievement>> achievements = list => heard.Add("achievements " + list.Count);
            Action<List<GameCenterScore>> scores = list => heard.Add("scores " + string.Join(",", list.ConvertAll(s => s.rank + ":" + s.value).ToArray()));
            Action<List<GameCenterPlayer>> players = list => heard.Add("players " + string.Join(",", list.ConvertAll(p => p.playerId + "=" + p.alias).ToArray()));
            GameCenterManager.PlayerAuthenticated += authenticated;
            GameCenterManager.ReportScoreFinished += finished;
            GameCenterManager.ReportScoreFailed += failed;
            GameCenterManager.AchievementsLoaded += achievements;
            GameCenterManager.ScoresLoaded += scores;
            GameCenterManager.PlayerDataLoaded += players;
            try
            {
                GameCenterBinding.ReportScore(120, "board");
                PluginHost.RunFrame();
                Check.Equal("failed board", string.Join(" | ", heard.ToArray()), "before the sign-in");
                heard.Clear();

                GameCenterBinding.AuthenticateLocalPlayer();
                PluginHost.RunFrame();
                PluginHost.RunFrame();
                Check.Equal("authenticated | achievements 0 | finished board", string.Join(" | ", heard.ToArray()), "signed in, the score sent again");
                Check.True(GameCenterBinding.IsPlayerAuthenticated(), "authenticated");
                Check.Equal("local-player", GameCenterBinding.PlayerIdentifier(), "identifier");
                heard.Clear();

                GameCenterBinding.RetrieveFriends(false, false);
                GameCenterBinding.RetrieveScores(false, GameCenterLeaderboardTimeScope.AllTime, 1, 10, "board");
                PluginHost.RunFrame();
                PluginHost.RunFrame();
                Check.Equal("players G:7=Bea | scores 1:120", string.Join(" | ", heard.ToArray()), "answered from the store");
                heard.Clear();

                // Sent once: a later sign-in has nothing left to send.
                GameCenterBinding.AuthenticateLocalPlayer();
                PluginHost.RunFrame();
                PluginHost.RunFrame();
                Check.Equal("authenticated | achievements 0", string.Join(" | ", heard.ToArray()), "nothing left to send");
            }
            finally
            {
                GameCenterManager.PlayerAuthenticated -= authenticated;
                GameCenterManager.ReportScoreFinished -= finished;
                GameCenterManager.ReportScoreFailed -= failed;
                GameCenterManager.AchievementsLoaded -= achievements;
                GameCenterManager.ScoresLoaded -= scores;
                GameCenterManager.PlayerDataLoaded -= players;
            }
        }
    }
}
