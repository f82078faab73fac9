using System.Collections.Generic;
using System.IO;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class DelayedSoundTests
    {
        public static void QueuedSoundsPlayOnRealTime()
        {
            Game.NewRun();
            GameObject holder = new GameObject("Sounds");
            holder.AddComponent<DataPaths>();
            SoundSet now = new SoundSet(), soon = new SoundSet(), later = new SoundSet();
            DataPaths.Schedule(now, 0f);
            RoundController.RealDeltaTime = 0f;
            GameHost.RunFrame();
            Check.Equal(0, DataPaths.Queue.Count, "delay 0 plays at the next update");

            DataPaths.Schedule(soon, 0.5f);
            DataPaths.Schedule(later, 0.5f);
            DataPaths.Schedule(new SoundSet(), 2f);
            RoundController.RealDeltaTime = 0f;
            for (int i = 0; i < 10; ++i)
                GameHost.RunFrame();
            Check.Equal(3, DataPaths.Queue.Count, "paused: nothing plays");
            RoundController.RealDeltaTime = 0.5f;
            GameHost.RunFrame();
            Check.Equal(1, DataPaths.Queue.Count, "two expiring together both leave");
            Check.Equal(1.5f, DataPaths.Queue[0].Remaining, "the third is decremented in that frame");
            DataPaths.Schedule(soon, 0.1f);
            DataPaths.ClearQueue();
            GameHost.RunFrame();
            Check.Equal(0, DataPaths.Queue.Count, "cleared");
            RoundController.RealDeltaTime = 0f;
            IlvarEngine.Object.DestroyImmediate(holder);
        }

        public static void FlagsLoadFalseWhenTheFileOrMemberOrBooleanIsMissing()
        {
            GameHost.NewCase();
            Check.False(DataPaths.LoadFlag("missing"), "missing file");
            DataPaths.SaveFlag("seen", true);
            Check.True(DataPaths.LoadFlag("seen"), "saved true");
            DataPaths.SaveFlag("seen", false);
            Check.False(DataPaths.LoadFlag("seen"), "replaced by false");
            Check.True(DataPaths.FilePath("seen").StartsWith(Application.persistentDataPath + "/"), "under the persistent folder");

            // stored text, what loads
            string[] texts = { "{\"other\": true}", "{\"value\": \"maybe\"}", "{\"value\": \"True\"}", "[true]", "not json" };
            bool[] expected = { false, false, true, false, false };
            for (int i = 0; i < texts.Length; ++i)
            {
                File.WriteAllText(DataPaths.FilePath("flag"), texts[i]);
                Check.Equal(expected[i], DataPaths.LoadFlag("flag"), texts[i]);
            }
            TestHost.TakeLogMessages();
        }
    }
}
