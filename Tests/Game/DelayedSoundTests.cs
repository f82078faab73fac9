using System.Collections.Generic;
using System.IO;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class DelayedSoundTests
    {
        // A set on its own source with a one-second clip.
        static SoundSet Set(string name)
        {
            SoundSet set = new SoundSet();
            set.source = new GameObject(name).AddComponent<AudioSource>();
            set.source.clip = AudioClip.Create(name, 44100, 1, 44100, false, false);
            return set;
        }

        public static void QueuedSoundsPlayOnRealTime()
        {
            Game.NewRun();
            GameObject holder = new GameObject("Sounds");
            holder.AddComponent<DataPaths>();
            SoundSet now = Set("now"), soon = Set("soon"), later = Set("later"), last = Set("last"), menu = Set("menu");
            // The play scene: the round's real frame time drives the queue.
            GameDirector.PlayingScene = true;
            DataPaths.Schedule(now, 0f);
            Check.False(now.source.isPlaying, "queued, not played");
            RoundController.RealDeltaTime = 0f;
            GameHost.RunFrame();
            Check.Equal(0, DataPaths.Queue.Count, "delay 0 leaves the queue at the next update");
            Check.True(now.source.isPlaying, "and plays");

            DataPaths.Schedule(soon, 0.5f);
            DataPaths.Schedule(later, 0.5f);
            DataPaths.Schedule(last, 2f);
            RoundController.RealDeltaTime = 0f;
            for (int i = 0; i < 10; ++i)
                GameHost.RunFrame();
            Check.Equal(3, DataPaths.Queue.Count, "paused: nothing leaves");
            Check.False(soon.source.isPlaying || later.source.isPlaying, "nor plays");
            RoundController.RealDeltaTime = 0.5f;
            GameHost.RunFrame();
            Check.Equal(1, DataPaths.Queue.Count, "two expiring together both leave");
            Check.True(soon.source.isPlaying && later.source.isPlaying, "and both play");
            Check.Equal(1.5f, DataPaths.Queue[0].Remaining, "the third is decremented in that frame");
            Check.False(last.source.isPlaying, "and waits");
            DataPaths.ClearQueue();
            RoundController.RealDeltaTime = 5f;
            GameHost.RunFrame();
            Check.False(last.source.isPlaying, "a cleared sound never plays");
            RoundController.RealDeltaTime = 0f;

            // Outside the play scene (the menu) there is no round: real time drives the queue.
            GameDirector.PlayingScene = false;
            DataPaths.Schedule(menu, 0.05f);
            float start = Time.realtimeSinceStartup;
            for (int i = 0; i < 1000 && !menu.source.isPlaying; ++i)
            {
                GameHost.RunFrame();
                System.Threading.Thread.Sleep(2);
            }
            Check.True(menu.source.isPlaying, "a delayed sound plays on the menu");
            Check.True(Time.realtimeSinceStartup - start >= 0.05f, "once its delay has passed");
            foreach (SoundSet set in new[] { now, soon, later, last, menu })
                IlvarEngine.Object.DestroyImmediate(set.source.gameObject);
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
