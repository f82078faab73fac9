using System;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    public enum SoundPlayMode
    {
        Play = 0,
        PlayOneShot = 1,
        PlayAtPoint = 2,
    }

    // A sound effect held by a behaviour: clips to choose from and ranges for volume, pitch, pan
    // and start delay (seconds), drawn afresh on every play.
    [Serializable]
    public class SoundSet
    {
        public AudioClip[] clips = new AudioClip[0];
        // The source of the last play (null after a play at a point).
        public AudioSource source;
        public bool playOnStart;
        public float minVolume = 1f;
        public float maxVolume = 1f;
        public float minPitch = 1f;
        public float maxPitch = 1f;
        public float minPan;
        public float maxPan;
        public float minDelay;
        public float maxDelay;
        public bool keepPan;
        // A source has been bound (by a play or SetSource); never cleared.
        public bool hasSource;

        const float kSmallestNormal = 1.17549435e-38f;

        int ClipCount()
        {
            return clips != null ? clips.Length : 0;
        }

        public void Play(AudioSource source)
        {
            PlayClip(source, IlvarEngine.Random.Range(0, ClipCount()), SoundPlayMode.Play, Vector3.zero);
        }

        public void Play(AudioSource source, int index)
        {
            int count = ClipCount();
            index = count == 0 ? 0 : Mathf.Clamp(index, 0, count - 1);
            PlayClip(source, index, SoundPlayMode.Play, Vector3.zero);
        }

        public void PlayOneShot(AudioSource source)
        {
            PlayClip(source, IlvarEngine.Random.Range(0, ClipCount()), SoundPlayMode.PlayOneShot, Vector3.zero);
        }

        public void PlayAtPoint(Vector3 position)
        {
            PlayClip(null, IlvarEngine.Random.Range(0, ClipCount()), SoundPlayMode.PlayAtPoint, position);
        }

        // The delayed play: the bound source's clip, when the source still exists, has a clip and is enabled.
        public void PlayNow()
        {
            if (source != null && source.clip != null && source.enabled)
                source.Play();
        }

        public void PlayOneShotClip(AudioClip clip)
        {
            if (source != null && clip != null && source.enabled)
                source.PlayOneShot(clip);
        }

        public void SetSource(AudioSource source)
        {
            this.source = source;
            hasSource = true;
        }

        public void PlayClip(AudioSource source, int index, SoundPlayMode mode, Vector3 position)
        {
            // The source follows the last play: a positional play, which has none, unbinds it, and a
            // delayed play still waiting then finds no source and plays nothing.
            this.source = source;
            if ((source == null || !source.enabled) && mode != SoundPlayMode.PlayAtPoint)
                return;
            if (!hasSource)
                hasSource = true;
            AudioClip clip;
            if (ClipCount() > 0)
                clip = clips[index];
            else
                clip = source != null ? source.clip : null;
            if (clip == null)
                return;
            if (mode == SoundPlayMode.Play)
                source.clip = clip;
            float volume = IlvarEngine.Random.Range(minVolume, maxVolume);
            float pitch = IlvarEngine.Random.Range(minPitch, maxPitch);
            float delay = IlvarEngine.Random.Range(minDelay, maxDelay);
            float pan = IlvarEngine.Random.Range(minPan, maxPan);
            if (source != null && mode != SoundPlayMode.PlayAtPoint)
            {
                source.volume = volume;
                source.pitch = pitch;
                if (!keepPan)
                    source.pan = pan;
            }
            if (mode == SoundPlayMode.PlayAtPoint)
            {
                AudioSource.PlayClipAtPoint(clip, position, volume);
            }
            else if (mode == SoundPlayMode.PlayOneShot)
            {
                PlayOneShotClip(clip);
            }
            else if (playOnStart || delay <= kSmallestNormal)
            {
                PlayNow();
            }
            else
            {
                DataPaths.Schedule(this, delay);
            }
        }
    }

    // The clip set of the second sound-player kind: delayed plays go to the queue's other entries.
    [Serializable]
    public class ExtraSoundSet
    {
        public AudioClip[] Clips = new AudioClip[0];
        public AudioSource Source;

        public void PlayDelayed(float delay)
        {
            DataPaths.ScheduleOther(this, delay);
        }
    }

    // A sound set bound to its object's AudioSource, with play entry points reached by name.
    public class SoundPlayer : MonoBehaviour
    {
        public SoundSet sounds = new SoundSet();

        void Awake()
        {
            if (sounds == null)
                sounds = new SoundSet();
            sounds.source = audio;
            sounds.hasSource = true;
        }

        void Start()
        {
            if (sounds.playOnStart)
                Play();
        }

        public void Play()
        {
            AudioSource own = audio;
            if (own != null)
                sounds.Play(own);
            else
                sounds.PlayAtPoint(Vector3.zero);
        }

        public void PlayIndex(int index)
        {
            AudioSource own = audio;
            if (own != null)
            {
                own.Stop();
                own.clip = null;
            }
            sounds.Play(own, index);
        }

        public void Play0() { PlayIndex(0); }
        public void Play1() { PlayIndex(1); }
        public void Play2() { PlayIndex(2); }
        public void Play3() { PlayIndex(3); }
        public void Play4() { PlayIndex(4); }
    }
}
