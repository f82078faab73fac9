using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using IlvarEngine;

// The platform's challenge states.
public enum GameCenterChallengeState
{
    Invalid = 0,
    Pending = 1,
    Completed = 2,
    Declined = 3,
}

// How the Game Center records read a decoded JSON object's values. A number's text form has 15
// significant digits (exponent form from 1E+15), so integer fields take integral numbers below
// 10^15 and refuse fractions; a wrong kind raises, failing the whole message. Main thread.
static class GameCenterFields
{
    public static readonly DateTime Epoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);

    static string NumberText(object value)
    {
        if (value is double)
            return ((double)value).ToString("G15", CultureInfo.InvariantCulture);
        return Convert.ToString(value, CultureInfo.InvariantCulture);
    }

    public static string Text(object value)
    {
        return value as string;
    }

    // A JSON null raises a null-reference error, another kind an invalid cast.
    public static bool Boolean(object value)
    {
        return (bool)value;
    }

    public static int Int32(object value)
    {
        return int.Parse(NumberText(value), NumberStyles.Integer, CultureInfo.InvariantCulture);
    }

    public static long Int64(object value)
    {
        return long.Parse(NumberText(value), NumberStyles.Integer, CultureInfo.InvariantCulture);
    }

    public static uint UInt32(object value)
    {
        return uint.Parse(NumberText(value), NumberStyles.Integer, CultureInfo.InvariantCulture);
    }

    public static float Single(object value)
    {
        return float.Parse(NumberText(value), NumberStyles.Float, CultureInfo.InvariantCulture);
    }

    // Seconds since 1970-01-01 UTC.
    public static DateTime Date(object value)
    {
        return Epoch.AddSeconds(double.Parse(NumberText(value), NumberStyles.Float, CultureInfo.InvariantCulture));
    }

    public static bool TryGet(IDictionary fields, string key, out object value)
    {
        if (fields.Contains(key))
        {
            value = fields[key];
            return true;
        }
        value = null;
        return false;
    }

    // Every element must be an object; an array text is required.
    public static List<T> ListFromJson<T>(string text, Func<IDictionary, T> make)
    {
        List<object> entries = JsonHelpers.ParseList(text);
        List<T> records = new List<T>(entries.Count);
        foreach (object entry in entries)
            records.Add(make((IDictionary)entry));
        return records;
    }

    public static string Stamp(DateTime date)
    {
        return date.ToString("yyyy-MM-dd HH:mm:ss", CultureInfo.InvariantCulture);
    }
}

public class GameCenterPlayer
{
    public string playerId;
    public string alias;
    public string displayName;
    public bool isFriend;

    string m_ProfilePhotoPath;

    public GameCenterPlayer(IDictionary fields)
    {
        object value;
        if (GameCenterFields.TryGet(fields, "playerId", out value))
            playerId = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "alias", out value))
            alias = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "displayName", out value))
            displayName = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "isFriend", out value))
            isFriend = GameCenterFields.Boolean(value);
    }

    public static List<GameCenterPlayer> FromJson(string json)
    {
        return GameCenterFields.ListFromJson(json, fields => new GameCenterPlayer(fields));
    }

    // The file the plugin writes the photo to: the identifier without ":" and ".png", in the
    // documents folder.
    public string ProfilePhotoPath
    {
        get
        {
            if (m_ProfilePhotoPath == null)
                m_ProfilePhotoPath = Path.Combine(Application.persistentDataPath, (playerId + ".png").Replace(":", ""));
            return m_ProfilePhotoPath;
        }
    }

    public bool HasProfilePhoto
    {
        get { return File.Exists(ProfilePhotoPath); }
    }

    // Null when there is no photo.
    public Texture2D ProfilePhotoAsTexture2D
    {
        get
        {
            if (!HasProfilePhoto)
                return null;
            Texture2D texture = new Texture2D(0, 0);
            texture.LoadImage(File.ReadAllBytes(ProfilePhotoPath));
            return texture;
        }
    }

    public override string ToString()
    {
        return string.Format("<Player> playerId: {0}, alias: {1}, displayName: {2}, isFriend: {3}", playerId, alias, displayName, isFriend);
    }
}

public class GameCenterScore
{
    // The alias of a score whose player's details were not loaded.
    public const string UnknownAlias = "[unknown]";

    public string category;
    public string formattedValue;
    public long value;
    public long context;
    public string playerId;
    public int rank;
    public bool isFriend;
    public string alias;
    public int maxRange;
    public DateTime date;

    public GameCenterScore(IDictionary fields)
    {
        object field;
        if (GameCenterFields.TryGet(fields, "category", out field))
            category = GameCenterFields.Text(field);
        if (GameCenterFields.TryGet(fields, "formattedValue", out field))
            formattedValue = GameCenterFields.Text(field);
        if (GameCenterFields.TryGet(fields, "value", out field))
            value = GameCenterFields.Int64(field);
        if (GameCenterFields.TryGet(fields, "context", out field))
            context = GameCenterFields.Int64(field);
        if (GameCenterFields.TryGet(fields, "playerId", out field))
            playerId = GameCenterFields.Text(field);
        if (GameCenterFields.TryGet(fields, "rank", out field))
            rank = GameCenterFields.Int32(field);
        if (GameCenterFields.TryGet(fields, "isFriend", out field))
            isFriend = GameCenterFields.Boolean(field);
        alias = GameCenterFields.TryGet(fields, "alias", out field) ? GameCenterFields.Text(field) : UnknownAlias;
        if (GameCenterFields.TryGet(fields, "maxRange", out field))
            maxRange = GameCenterFields.Int32(field);
        if (GameCenterFields.TryGet(fields, "date", out field))
            date = GameCenterFields.Date(field);
    }

    public static List<GameCenterScore> FromJson(string json)
    {
        return GameCenterFields.ListFromJson(json, fields => new GameCenterScore(fields));
    }

    public override string ToString()
    {
        return string.Format(CultureInfo.InvariantCulture, "<Score> category: {0}, formattedValue: {1}, date: {2}, rank: {3}, alias: {4}, maxRange: {5}, value: {6}",
                             category, formattedValue, GameCenterFields.Stamp(date), rank, alias, maxRange, value);
    }
}

public class GameCenterLeaderboard
{
    public string leaderboardId;
    public string title;

    public GameCenterLeaderboard(string leaderboardId, string title)
    {
        this.leaderboardId = leaderboardId;
        this.title = title;
    }

    // An object of titles to identifiers; anything else raises.
    public static List<GameCenterLeaderboard> FromJson(string json)
    {
        Dictionary<string, object> titles = JsonHelpers.ParseDictionary(json);
        List<GameCenterLeaderboard> boards = new List<GameCenterLeaderboard>(titles.Count);
        foreach (KeyValuePair<string, object> entry in titles)
            boards.Add(new GameCenterLeaderboard(entry.Value as string, entry.Key));
        return boards;
    }

    public override string ToString()
    {
        return string.Format("<Leaderboard> leaderboardId: {0}, title: {1}", leaderboardId, title);
    }
}

public class GameCenterAchievement
{
    public string identifier;
    public bool hidden;
    public bool completed;
    public DateTime lastReportedDate;
    public float percentComplete;

    public GameCenterAchievement(IDictionary fields)
    {
        object value;
        if (GameCenterFields.TryGet(fields, "identifier", out value))
            identifier = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "hidden", out value))
            hidden = GameCenterFields.Boolean(value);
        if (GameCenterFields.TryGet(fields, "completed", out value))
            completed = GameCenterFields.Boolean(value);
        if (GameCenterFields.TryGet(fields, "lastReportedDate", out value))
            lastReportedDate = GameCenterFields.Date(value);
        if (GameCenterFields.TryGet(fields, "percentComplete", out value))
            percentComplete = GameCenterFields.Single(value);
    }

    public static List<GameCenterAchievement> FromJson(string json)
    {
        return GameCenterFields.ListFromJson(json, fields => new GameCenterAchievement(fields));
    }

    public override string ToString()
    {
        return string.Format(CultureInfo.InvariantCulture, "<Achievement> identifier: {0}, hidden: {1}, completed: {2}, percentComplete: {3}, lastReportedDate: {4}",
                             identifier, hidden, completed, percentComplete, GameCenterFields.Stamp(lastReportedDate));
    }
}

public class GameCenterAchievementMetadata
{
    public string identifier;
    public string achievedDescription;
    public string unachievedDescription;
    public string title;
    public bool hidden;
    public int maximumPoints;

    public GameCenterAchievementMetadata(IDictionary fields)
    {
        object value;
        if (GameCenterFields.TryGet(fields, "identifier", out value))
            identifier = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "achievedDescription", out value))
            achievedDescription = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "unachievedDescription", out value))
            unachievedDescription = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "title", out value))
            title = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "hidden", out value))
            hidden = GameCenterFields.Boolean(value);
        if (GameCenterFields.TryGet(fields, "maximumPoints", out value))
            maximumPoints = GameCenterFields.Int32(value);
    }

    public static List<GameCenterAchievementMetadata> FromJson(string json)
    {
        return GameCenterFields.ListFromJson(json, fields => new GameCenterAchievementMetadata(fields));
    }

    public override string ToString()
    {
        return string.Format("<AchievementMetaData> identifier: {0}, hidden: {1}, maxPoints: {2}, title: {3}, achievedDescription: {4}, unachievedDescription: {5}",
                             identifier, hidden, maximumPoints, title, achievedDescription, unachievedDescription);
    }
}

public class GameCenterChallenge
{
    public string issuingPlayerID;
    public string receivingPlayerID;
    public string message;
    public GameCenterScore score;
    public GameCenterAchievement achievement;
    public GameCenterChallengeState state;
    public DateTime issueDate;
    public DateTime completionDate;
    public uint hash;

    public GameCenterChallenge(IDictionary fields)
    {
        object value;
        if (GameCenterFields.TryGet(fields, "issuingPlayerID", out value))
            issuingPlayerID = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "receivingPlayerID", out value))
            receivingPlayerID = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "message", out value))
            message = GameCenterFields.Text(value);
        if (GameCenterFields.TryGet(fields, "score", out value))
            score = value is IDictionary ? new GameCenterScore((IDictionary)value) : null;
        if (GameCenterFields.TryGet(fields, "achievement", out value))
            achievement = value is IDictionary ? new GameCenterAchievement((IDictionary)value) : null;
        if (GameCenterFields.TryGet(fields, "state", out value))
            state = (GameCenterChallengeState)GameCenterFields.Int32(value);
        if (GameCenterFields.TryGet(fields, "issueDate", out value))
            issueDate = GameCenterFields.Date(value);
        if (GameCenterFields.TryGet(fields, "completionDate", out value))
            completionDate = GameCenterFields.Date(value);
        if (GameCenterFields.TryGet(fields, "hash", out value))
            hash = GameCenterFields.UInt32(value);
    }

    public static List<GameCenterChallenge> FromJson(string json)
    {
        return GameCenterFields.ListFromJson(json, fields => new GameCenterChallenge(fields));
    }

    public override string ToString()
    {
        return string.Format("<Challenge> issuingPlayerID: {0}, receivingPlayerID: {1}, message: {2}, state: {3}, score: {4}, achievement: {5}, hash: {6}",
                             issuingPlayerID, receivingPlayerID, message, state, score, achievement, hash);
    }
}
