using IlvarEngine;

namespace AudioPlayerTests
{
    // Halves every sample of the source beside it.
    public class HalvesAudio : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 0.5f;
        }
    }

    // Plays a streamed clip whose reader writes a 441 Hz tone of amplitude 0.5 (mono, 44100 Hz).
    public class PlaysReaderTone : MonoBehaviour
    {
        int position;

        void Start()
        {
            AudioSource source = GetComponent<AudioSource>();
            source.clip = AudioClip.Create("Reader", 44100, 1, 44100, false, true, Read);
            source.loop = true;
            source.Play();
        }

        void Read(float[] data)
        {
            for (int i = 0; i < data.Length; ++i, ++position)
                data[i] = 0.5f * (float)System.Math.Sin(2.0 * System.Math.PI * 441.0 * position / 44100.0);
        }
    }

    // Plays a quiet looping clip on a source of its own whose pitch goes through finite values far
    // out of range, one a frame, beside the tone of its own object's source.
    public class PlaysBesideAbsurdPitches : MonoBehaviour
    {
        static readonly float[] Pitches = { 1e38f, -1e38f, 1e-38f, -1e-38f };
        AudioSource wild;

        void Start()
        {
            wild = new GameObject("Wild").AddComponent<AudioSource>();
            wild.clip = AudioClip.Create("Quiet", 4410, 1, 44100, false, false);
            wild.loop = true;
            wild.Play();
        }

        void Update()
        {
            wild.pitch = Pitches[Time.frameCount % Pitches.Length];
        }
    }
}
