using System;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    // A set of clips that props, the round and the director hold: each play picks one clip at random.
    // Callers play only sets that hold at least one clip.
    [Serializable]
    public class SoundSet
    {
        public AudioClip[] Clips = new AudioClip[0];
        public AudioSource Source;
        // The source belongs to another object (it is not the holder's own).
        public bool ExternalSource;

        AudioClip PickClip()
        {
            return Clips[IlvarEngine.Random.Range(0, Clips.Length)];
        }

        public void Play(AudioSource source)
        {
            source.clip = PickClip();
            source.Play();
        }

        public void PlayAt(Vector3 position)
        {
            AudioSource.PlayClipAtPoint(PickClip(), position);
        }

        // Plays on Source after the delay in real seconds (the delayed-sound queue of DataPaths).
        public void PlayDelayed(float delay)
        {
            DataPaths.Schedule(this, delay);
        }

        // The queue's delayed play: Source's clip, when Source exists, has a clip and is enabled.
        public void PlayNow()
        {
            if (Source != null && Source.clip != null && Source.enabled)
                Source.Play();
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

    // Plays one clip of its list at random: on the object's AudioSource, or at the origin on a
    // temporary source when the object has none.
    public class SoundPlayer : MonoBehaviour
    {
        public AudioClip[] Clips = new AudioClip[0];

        public void Play()
        {
            if (Clips == null || Clips.Length == 0)
                return;
            AudioClip clip = Clips[IlvarEngine.Random.Range(0, Clips.Length)];
            AudioSource source = GetComponent<AudioSource>();
            if (source != null)
            {
                source.clip = clip;
                source.Play();
            }
            else
            {
                AudioSource.PlayClipAtPoint(clip, Vector3.zero);
            }
        }
    }
}
