using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class SoundSetTests
    {
        static AudioClip Clip(string name)
        {
            return AudioClip.Create(name, 44100, 1, 44100, false, false);
        }

        static AudioSource Source(string name)
        {
            return new GameObject(name).AddComponent<AudioSource>();
        }

        static SoundSet Set(params string[] clipNames)
        {
            SoundSet set = new SoundSet();
            set.clips = new AudioClip[clipNames.Length];
            for (int i = 0; i < clipNames.Length; ++i)
                set.clips[i] = Clip(clipNames[i]);
            return set;
        }

        static void Clean(params Component[] components)
        {
            foreach (Component component in components)
                Scene.Destroy(component);
            foreach (GameObject shot in IlvarEngine.Object.FindObjectsOfType(typeof(GameObject)))
            {
                if (shot.name == "One shot audio")
                    IlvarEngine.Object.DestroyImmediate(shot);
            }
            DataPaths.ClearQueue();
            TestHost.TakeLogMessages();
        }

        public static void DefaultsPlayAtOnceAtUnitVolumeAndPitch()
        {
            PresentationHost.NewCase();
            SoundSet set = Set("a");
            Check.Equal(1f, set.minVolume + set.maxVolume - 1f, "volume 1");
            Check.Equal(2f, set.minPitch + set.maxPitch, "pitch 1");
            Check.Equal(0f, set.minPan + set.maxPan + set.minDelay + set.maxDelay, "pan and delay 0");
            AudioSource source = Source("s");
            source.volume = 0.3f;
            source.pitch = 2f;
            source.pan = 0.5f;
            set.Play(source);
            Check.Equal(1f, source.volume, "volume");
            Check.Equal(1f, source.pitch, "pitch");
            Check.Equal(0f, source.pan, "pan");
            Check.True(source.isPlaying, "played at once");
            Check.Equal(0, DataPaths.Queue.Count, "nothing queued");
            Check.True(set.source == source && set.hasSource, "the source bound");
            Clean(source);
        }

        public static void APositionalPlayUnbindsTheSourceUntilTheNextPlayWithOne()
        {
            PresentationHost.NewCase();
            SoundSet set = Set("a");
            AudioSource source = Source("s");
            set.Play(source);
            source.Stop();
            set.PlayAtPoint(new Vector3(1f, 2f, 3f));
            Check.True(set.source == null, "the last play had no source");
            Check.True(set.hasSource, "the flag stays set");
            set.PlayNow();
            Check.False(source.isPlaying, "a delayed play then reaches no source");
            set.Play(source);
            Check.True(set.source == source && source.isPlaying, "the next play with a source binds it again");
            Clean(source);
        }

        public static void TheIndexIsClampedIntoTheList()
        {
            PresentationHost.NewCase();
            SoundSet set = Set("first", "second", "third");
            AudioSource source = Source("s");
            int[] indices = { 7, -2, 1 };
            string[] played = { "third", "first", "second" };
            for (int i = 0; i < indices.Length; ++i)
            {
                set.Play(source, indices[i]);
                Check.Equal(played[i], source.clip.name, "index " + indices[i]);
            }
            SoundSet empty = Set();
            source.clip = Clip("own");
            empty.Play(source, 3);
            Check.Equal("own", source.clip.name, "an empty list plays the source's own clip");
            Clean(source);
        }

        public static void DelaysQueueTheSetWithItsSettingsAlreadyOnTheSource()
        {
            PresentationHost.NewCase();
            SoundSet onStart = Set("a");
            onStart.playOnStart = true;
            onStart.minDelay = onStart.maxDelay = 2f;
            AudioSource first = Source("first");
            onStart.Play(first);
            Check.True(first.isPlaying, "playOnStart ignores the delay");
            Check.Equal(0, DataPaths.Queue.Count, "nothing queued");

            SoundSet later = Set("b");
            later.minDelay = 0.5f;
            later.maxDelay = 1f;
            later.minVolume = 0.2f;
            later.maxVolume = 0.4f;
            later.minPitch = later.maxPitch = 1.5f;
            later.minPan = later.maxPan = -0.5f;
            AudioSource second = Source("second");
            later.Play(second);
            Check.False(second.isPlaying, "not yet");
            Check.Equal("b", second.clip.name, "the clip set at once");
            Check.True(second.volume >= 0.2f && second.volume <= 0.4f, "the volume at once");
            Check.Near(1.5, second.pitch, 1e-5, "the pitch at once");
            Check.Near(-0.5, second.pan, 1e-5, "the pan at once");
            Check.Equal(1, DataPaths.Queue.Count, "queued");
            Check.True(DataPaths.Queue[0].Player == later, "the set itself");
            float delay = DataPaths.Queue[0].Remaining;
            Check.True(delay >= 0.5f && delay <= 1f, "after 0.5 to 1 s: " + delay);
            DataPaths.Queue[0].Player.PlayNow();
            Check.True(second.isPlaying, "PlayNow starts it");
            Clean(first, second);
        }

        public static void DrawsComeInOrderVolumePitchDelayPan()
        {
            PresentationHost.NewCase();
            SoundSet set = Set("a");
            set.minVolume = 0.1f; set.maxVolume = 0.9f;
            set.minPitch = 0.5f; set.maxPitch = 2f;
            set.minDelay = 1f; set.maxDelay = 3f;
            set.minPan = -1f; set.maxPan = 1f;
            Random.seed = 1234;
            float volume = Random.Range(0.1f, 0.9f), pitch = Random.Range(0.5f, 2f);
            float delay = Random.Range(1f, 3f), pan = Random.Range(-1f, 1f);
            AudioSource source = Source("s");
            Random.seed = 1234;
            set.Play(source, 0);
            Check.Equal(volume, source.volume, "volume first");
            Check.Equal(pitch, source.pitch, "pitch second");
            Check.Equal(delay, DataPaths.Queue[0].Remaining, "delay third");
            Check.Equal(pan, source.pan, "pan last");

            set.keepPan = true;
            source.pan = 0.25f;
            set.Play(source);
            Check.Equal(0.25f, source.pan, "keepPan leaves the source's pan");
            Clean(source);
        }

        public static void MissingSourceOrClipPlaysNothing()
        {
            PresentationHost.NewCase();
            SoundSet set = Set("a");
            set.Play(null);
            Check.True(set.source == null && !set.hasSource, "no source: nothing, not even the flag");
            AudioSource disabled = Source("off");
            disabled.enabled = false;
            set.PlayOneShot(disabled);
            Check.True(disabled.clip == null && !disabled.isPlaying, "a disabled source: nothing");
            SoundSet holes = new SoundSet();
            holes.clips = new AudioClip[] { null };
            AudioSource source = Source("s");
            source.clip = Clip("kept");
            holes.Play(source);
            Check.Equal("kept", source.clip.name, "a null entry leaves the source's clip");
            Clean(disabled, source);
        }

        public static void ThePlayerUsesItsOwnSourceOrTheOrigin()
        {
            PresentationHost.NewCase();
            SoundPlayer loose = Scene.Add<SoundPlayer>("loose", p => p.sounds = Set("a"));
            loose.transform.position = new Vector3(5f, 5f, 5f);
            loose.Play();
            GameObject shot = GameObject.Find("One shot audio");
            Check.True(shot != null, "no source: a temporary object plays it");
            if (shot != null)
            {
                Check.Equal(Vector3.zero, shot.transform.position, "at the world origin");
                Check.Equal("a", shot.GetComponent<AudioSource>().clip.name, "the clip");
            }
            Check.True(loose.sounds.source == null, "a play at a point leaves no source");

            GameObject holder = new GameObject("owned");
            holder.SetActive(false);
            AudioSource own = holder.AddComponent<AudioSource>();
            SoundPlayer player = holder.AddComponent<SoundPlayer>();
            player.sounds = new SoundSet();
            holder.SetActive(true);
            Check.True(player.sounds.source == own && player.sounds.hasSource, "awake binds the object's source");
            own.clip = Clip("playing");
            own.Play();
            player.PlayIndex(0);
            Check.True(own.clip == null && !own.isPlaying, "PlayIndex stops the playing clip first");
            Clean(loose, player);
        }
    }
}
