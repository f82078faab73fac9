using System;
using System.Collections;
using System.Collections.Generic;

namespace IlvarTests
{
    public class MappedPlayer
    {
        [JsonFieldBinding("id")] public string id;
        [JsonFieldBinding("score")] private int score;
        public int unbound = -1;

        public int Score { get { return score; } }
    }

    public class MappedTeam
    {
        [JsonFieldBinding("players", typeof(MappedPlayer), true)] public List<MappedPlayer> players;
        [JsonFieldBinding("captain", typeof(MappedPlayer))] public MappedPlayer captain;
        [JsonFieldBinding("tags")] public object tags;
        [JsonFieldBinding("ratio")] public float ratio;
    }

    public class TwiceBound
    {
        [JsonFieldBinding("k")] public int a = 1;
        [JsonFieldBinding("k")] public int b = 2;
    }

    public class ListWithoutItemType
    {
        [JsonFieldBinding("items", null, true)] public List<MappedPlayer> items;
    }

    public static class ObjectMapperTests
    {
        public static void MappedMembersAreConvertedAndConsumed()
        {
            Hashtable decoded = (Hashtable)JsonCodec.Decode("{\"id\":\"a\",\"score\":5.0,\"x\":1.0}");
            MappedPlayer player = ObjectMapper.ToObject<MappedPlayer>(decoded);
            Check.Equal("a", player.id, "id");
            Check.Equal(5, player.Score, "the score converted to an int");
            Check.Equal(-1, player.unbound, "an unbound field untouched");
            Check.Equal("{x: 1}", Kit.Describe(decoded), "only the unmapped member left");
        }

        public static void NestedObjectsAndListsOfObjects()
        {
            Dictionary<string, object> decoded = JsonHelpers.ParseDictionary(
                "{\"players\":[{\"id\":\"p\",\"score\":1},{\"id\":\"q\",\"score\":2}],\"captain\":{\"id\":\"c\",\"score\":9},\"ratio\":\"0.5\"}");
            MappedTeam team = ObjectMapper.ToObject<MappedTeam>(decoded);
            Check.True(team.players != null && team.players.Count == 2, "two players");
            if (team.players != null && team.players.Count == 2)
                Check.Equal("p 1, q 2", team.players[0].id + " " + team.players[0].Score + ", " + team.players[1].id + " " + team.players[1].Score, "in order");
            Check.True(team.captain != null && team.captain.id == "c" && team.captain.Score == 9, "the nested object");
            Check.Equal(0.5f, team.ratio, "text converted to a float");
            Check.Equal(0, decoded.Count, "all consumed");
            Check.NothingLogged("mapped");
        }

        public static void AListForAFieldNotBoundAsOneLogsTheKeyAndStays()
        {
            Kit.Logs();
            Dictionary<string, object> decoded = JsonHelpers.ParseDictionary("{\"tags\":[1,2],\"ratio\":2}");
            MappedTeam team = ObjectMapper.ToObject<MappedTeam>(decoded);
            string[] logs = Kit.Logs();
            Check.True(logs.Length == 1 && logs[0].StartsWith("[Error] ") && logs[0].Contains("tags"), "one error naming the key: " + string.Join(" | ", logs));
            Check.Equal(null, team.tags, "the field untouched");
            Check.Equal(2f, team.ratio, "the other members mapped");
            Check.Equal("{tags: [1, 2]}", Kit.Describe(decoded), "the key kept");
        }

        public static void TypedObjectsBackToDictionaries()
        {
            MappedTeam team = ObjectMapper.ToObject<MappedTeam>(JsonHelpers.ParseDictionary(
                "{\"players\":[{\"id\":\"p\",\"score\":1}],\"captain\":{\"score\":3},\"ratio\":0.25}"));
            Dictionary<string, object> dictionary = ObjectMapper.ToDictionary(team);
            Check.Equal("{captain: {id: null, score: Int32 3}, players: [{id: \"p\", score: Int32 1}], ratio: Single 0.25, tags: null}",
                        Kit.Describe(dictionary), "every binding, a null field as an entry with no object");
            Check.True(dictionary["players"] is ArrayList && ((ArrayList)dictionary["players"])[0] is Dictionary<string, object>, "a plain list of dictionaries");

            Hashtable table = ObjectMapper.ToHashtable(team);
            Check.True(table["captain"] is Hashtable && ((ArrayList)table["players"])[0] is Hashtable, "hash tables all the way down");

            // Encoded and mapped again: the same object.
            MappedTeam again = ObjectMapper.ToObject<MappedTeam>(JsonHelpers.ParseDictionary(JsonCodec.Encode(dictionary)));
            Check.Equal("p 1 3 0.25", again.players[0].id + " " + again.players[0].Score + " " + again.captain.Score + " " + again.ratio, "round trip");

            MappedTeam empty = new MappedTeam();
            Check.Equal("{captain: null, players: null, ratio: Single 0, tags: null}", Kit.Describe(ObjectMapper.ToDictionary(empty)), "null fields of each kind");
        }

        public static void FailuresRaise()
        {
            Check.Throws<FormatException>(() => ObjectMapper.ToObject<MappedPlayer>(JsonHelpers.ParseDictionary("{\"score\":\"many\"}")), "text that is no number");
            Check.Throws<InvalidCastException>(() => ObjectMapper.ToObject<MappedPlayer>(JsonHelpers.ParseDictionary("{\"score\":null}")),
                                               "no object for an int field");
            Check.Throws<ArgumentException>(() => ObjectMapper.ToHashtable(new TwiceBound()), "a key bound twice in a hash table");
            Check.Equal("{k: Int32 2}", Kit.Describe(ObjectMapper.ToDictionary(new TwiceBound())), "the later binding in a dictionary");
            Check.Throws<ArgumentException>(() => ObjectMapper.ToObject<MappedTeam>(JsonHelpers.ParseHashtable("{\"players\":[{\"id\":\"p\"}]}")),
                                            "list elements that are hash tables");
            Check.Throws<ArgumentException>(() => ObjectMapper.ToObject<ListWithoutItemType>(JsonHelpers.ParseDictionary("{\"items\":[]}")),
                                            "a list without an item type");
        }
    }
}
