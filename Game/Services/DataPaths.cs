using System;
using System.Collections.Generic;
using System.IO;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // One entry of the delayed-sound queue.
    public class DelayedSound
    {
        public SoundSet Player;
        public ExtraSoundSet OtherPlayer;
        // Seconds of real time left.
        public float Remaining;
        public Vector3 Position;

        public DelayedSound(SoundSet player, float delay)
        {
            Player = player;
            Remaining = delay;
            Position = Vector3.zero;
        }

        public DelayedSound(ExtraSoundSet player, float delay)
        {
            OtherPlayer = player;
            Remaining = delay;
            Position = Vector3.zero;
        }
    }

    // Sounds waiting on real (unscaled, unpaused) time, played by the instance's Update; and a store
    // of one boolean per file, as JSON, in the application's persistent data folder. Main thread.
    public class DataPaths : MonoBehaviour
    {
        public static List<DelayedSound> Queue;

        static DataPaths()
        {
            Queue = new List<DelayedSound>();
        }

        public static void Schedule(SoundSet player, float delay)
        {
            Queue.Add(new DelayedSound(player, delay));
        }

        public static void ScheduleOther(ExtraSoundSet player, float delay)
        {
            Queue.Add(new DelayedSound(player, delay));
        }

        public static void ClearQueue()
        {
            Queue.Clear();
        }

        // The real time of the last update, for the frames outside a round.
        float lastRealtime = -1f;

        void Update()
        {
            float now = Time.realtimeSinceStartup;
            float frame = lastRealtime >= 0f ? Mathf.Max(now - lastRealtime, 0f) : 0f;
            lastRealtime = now;
            // In the play scene the round's real frame time, 0 while it is paused; elsewhere (the menu,
            // the loading scene) the real frame time, so that delayed sounds play there too.
            float dt = GameDirector.PlayingScene ? RoundController.RealDeltaTime : frame;
            for (int i = 0; i < Queue.Count;)
            {
                DelayedSound entry = Queue[i];
                entry.Remaining -= dt;
                if (entry.Remaining <= 0f)
                {
                    Queue.RemoveAt(i);
                    if (entry.Player != null)
                        entry.Player.PlayNow();
                }
                else
                {
                    ++i;
                }
            }
        }

        // The persistent data folder, not the folder beside the data: that one is the program's,
        // often not writable.
        public static string FilePath(string name)
        {
            return Application.persistentDataPath + GameTexts.FlagFolder + name + GameTexts.FlagExtension;
        }

        public static void SaveFlag(string name, bool value)
        {
            string path = FilePath(name);
            Directory.CreateDirectory(Path.GetDirectoryName(path));
            Dictionary<string, object> map = new Dictionary<string, object>();
            map[GameTexts.FlagMember] = value;
            using (StreamWriter writer = new StreamWriter(path, false))
                writer.Write(JsonHelpers.DictionaryToJson(map));
        }

        public static bool LoadFlag(string name)
        {
            string path = FilePath(name);
            if (!File.Exists(path))
                return false;
            string text;
            using (StreamReader reader = new StreamReader(path))
                text = reader.ReadToEnd();
            Dictionary<string, object> map = JsonHelpers.ParseDictionary(text);
            object value;
            if (map == null || !map.TryGetValue(GameTexts.FlagMember, out value) || value == null)
                return false;
            bool result;
            return bool.TryParse(value.ToString(), out result) && result;
        }
    }
}
