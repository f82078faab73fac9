using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using IlvarEngine;

namespace IlvarTests
{
    public static class GameCenterRecordTests
    {
        static string Outcome(Func<object> build)
        {
            try
            {
                object built = build();
                IList list = built as IList;
                if (list == null)
                    return built.ToString();
                List<string> texts = new List<string>();
                foreach (object record in list)
                    texts.Add(record.ToString());
                return "[" + string.Join(" | ", texts.ToArray()) + "]";
            }
            catch (Exception error)
            {
                return "fails " + error.GetType().Name;
            }
        }

        public static void RecordsReadTheirFieldsByTheConversionRules()
        {
            PluginHost.NewCase();
            // builder, text, the records' texts or "fails <error>"
            object[][] cases = {
                new object[] { "players", "[]", "[]" },
                new object[] { "scores", "[]", "[]" },
                new object[] { "boards", "[]", "fails NullReferenceException" },
                new object[] { "players", "{}", "fails NullReferenceException" },
                new object[] { "players", "[{\"playerId\":\"G:1\",\"alias\":\"a\",\"displayName\":\"A\",\"isFriend\":true}]",
                               "[<Player> playerId: G:1, alias: a, displayName: A, isFriend: True]" },
                new object[] { "players", "[{\"playerId\":7}]", "[<Player> playerId: , alias: , displayName: , isFriend: False]" },
                new object[] { "players", "[{\"isFriend\":null}]", "fails NullReferenceException" },
                new object[] { "players", "[{\"isFriend\":1}]", "fails InvalidCastException" },
                new object[] { "players", "[3]", "fails InvalidCastException" },
                new object[] { "scores", "[{\"value\":123456789012345,\"rank\":2,\"date\":0}]",
                               "[<Score> category: , formattedValue: , date: 1970-01-01 00:00:00, rank: 2, alias: [unknown], maxRange: 0, value: 123456789012345]" },
                new object[] { "scores", "[{\"value\":1000000000000000}]", "fails FormatException" },
                new object[] { "scores", "[{\"rank\":5.5}]", "fails FormatException" },
                new object[] { "scores", "[{\"alias\":null,\"date\":86400.5,\"maxRange\":10}]",
                               "[<Score> category: , formattedValue: , date: 1970-01-02 00:00:00, rank: 0, alias: , maxRange: 10, value: 0]" },
                new object[] { "achievements", "[{\"identifier\":\"x\",\"hidden\":false,\"completed\":true,\"percentComplete\":50,\"lastReportedDate\":60}]",
                               "[<Achievement> identifier: x, hidden: False, completed: True, percentComplete: 50, lastReportedDate: 1970-01-01 00:01:00]" },
                new object[] { "metadata", "[{\"identifier\":\"m\",\"title\":\"T\",\"maximumPoints\":10,\"hidden\":true}]",
                               "[<AchievementMetaData> identifier: m, hidden: True, maxPoints: 10, title: T, achievedDescription: , unachievedDescription: ]" },
                new object[] { "challenges", "[{}]", "[<Challenge> issuingPlayerID: , receivingPlayerID: , message: , state: Invalid, score: , achievement: , hash: 0]" },
                new object[] { "challenges", "[{\"issuingPlayerID\":\"a\",\"state\":2,\"hash\":4294967295,\"score\":{\"value\":5,\"category\":\"\"},\"achievement\":7}]",
                               "[<Challenge> issuingPlayerID: a, receivingPlayerID: , message: , state: Completed, score: <Score> category: , formattedValue: , date: 0001-01-01 00:00:00, rank: 0, alias: [unknown], maxRange: 0, value: 5, achievement: , hash: 4294967295]" },
                new object[] { "boards", "{\"Best\":\"board.best\",\"Odd\":3}", "[<Leaderboard> leaderboardId: board.best, title: Best | <Leaderboard> leaderboardId: , title: Odd]" },
            };
            foreach (object[] row in cases)
            {
                string text = (string)row[1];
                Func<object> build;
                switch ((string)row[0])
                {
                case "players": build = () => GameCenterPlayer.FromJson(text); break;
                case "scores": build = () => GameCenterScore.FromJson(text); break;
                case "achievements": build = () => GameCenterAchievement.FromJson(text); break;
                case "metadata": build = () => GameCenterAchievementMetadata.FromJson(text); break;
                case "challenges": build = () => GameCenterChallenge.FromJson(text); break;
                default: build = () => GameCenterLeaderboard.FromJson(text); break;
                }
                Check.Equal((string)row[2], Outcome(build), row[0] + " " + text);
            }
            GameCenterScore score = GameCenterScore.FromJson("[{\"date\":0}]")[0];
            Check.Equal(DateTimeKind.Utc, score.date.Kind, "dates are UTC");
            Plugins.Logs();
        }

        public static void ThePlayersPhotoIsTheFileNamedAfterTheIdentifierWithoutColons()
        {
            PluginHost.NewCase();
            GameCenterPlayer player = GameCenterPlayer.FromJson("[{\"playerId\":\"G:123\"}]")[0];
            Check.Equal(Path.Combine(Application.persistentDataPath, "G123.png"), player.ProfilePhotoPath, "the path");
            Check.False(player.HasProfilePhoto, "no photo yet");
            Check.True(player.ProfilePhotoAsTexture2D == null, "no texture");
            Directory.CreateDirectory(Application.persistentDataPath);
            File.WriteAllBytes(player.ProfilePhotoPath, new byte[] { 0x89, (byte)'P', (byte)'N', (byte)'G' });
            Check.True(player.HasProfilePhoto, "the photo is there");
            player.playerId = "other";
            Check.Equal(Path.Combine(Application.persistentDataPath, "G123.png"), player.ProfilePhotoPath, "kept once made");
        }
    }
}
