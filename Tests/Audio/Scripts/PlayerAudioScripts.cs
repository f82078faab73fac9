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

    // Gives a source of its own and its clips values out of every range, a few each frame beside the tone of its own object's source: each call leaves the wild source
    // as it was or as it can be, and says what went wrong as its own log line.
    public class PlaysBesideAbsurdAudioCalls : MonoBehaviour
    {
        AudioSource wild;
        AudioClip quiet;
        int step;

        void Fail(string what)
        {
            Debug.LogError("absurd audio call failed: " + what);
        }

        void Expect(bool condition, string what)
        {
            if (!condition)
                Fail(what);
        }

        void Raises<T>(System.Action call, string what) where T : System.Exception
        {
            try
            {
                call();
            }
            catch (T)
            {
                return;
            }
            catch (System.Exception e)
            {
                Fail(what + " raised " + e.GetType().Name);
                return;
            }
            Fail(what + " raised nothing");
        }

        void Start()
        {
            wild = new GameObject("Wild").AddComponent<AudioSource>();
            quiet = AudioClip.Create("Quiet", 4410, 1, 44100, false, false);
            float[] samples = new float[4410];
            for (int i = 0; i < samples.Length; ++i)
                samples[i] = 0.001f;
            quiet.SetData(samples, 0);
            wild.clip = quiet;
            wild.loop = true;
            wild.Play();
        }

        void Update()
        {
            switch (step++)
            {
            case 0:
                foreach (float pitch in new float[] { 0f, -3f, float.Epsilon })
                {
                    wild.pitch = pitch;
                    Expect(wild.pitch == pitch, "pitch " + pitch + " stored");
                }
                foreach (float pitch in new float[] { float.NaN, float.PositiveInfinity, float.NegativeInfinity })
                {
                    wild.pitch = pitch;
                    Expect(wild.pitch == float.Epsilon, "pitch " + pitch + " refused");
                }
                wild.pitch = 1f;
                break;
            case 1:
                wild.volume = 0.5f;
                foreach (float volume in new float[] { float.NaN, float.PositiveInfinity })
                {
                    wild.volume = volume;
                    Expect(wild.volume == 0.5f, "volume " + volume + " refused");
                }
                foreach (float time in new float[] { 1e6f, -1f, 1e30f, float.NaN, float.NegativeInfinity, float.Epsilon })
                {
                    wild.time = time;
                    Expect(wild.time >= 0f && wild.time <= quiet.length, "time " + time + " stays in the clip: " + wild.time);
                }
                foreach (int frames in new int[] { int.MaxValue, -1, int.MinValue, 4410, 4409 })
                {
                    wild.timeSamples = frames;
                    Expect(wild.timeSamples >= 0 && wild.timeSamples <= 4410, "timeSamples " + frames + " stays in the clip: " + wild.timeSamples);
                }
                Expect(wild.isPlaying, "the wild source still plays");
                break;
            case 2:
                // Clips no sound can be made of are made silent, with their own error.
                object[][] shapes = {
                    new object[] { "Huge", int.MaxValue, 1, 44100, false },
                    new object[] { "Huge stream", int.MaxValue, 2, 44100, true },
                    new object[] { "Negative", -5, 1, 44100, false },
                    new object[] { "No channels", 100, 0, 44100, false },
                    new object[] { "Negative channels", 100, -1, 44100, false },
                    new object[] { "Too many channels", 100, 65537 * 17, 44100, false },
                    new object[] { "No frequency", 100, 1, 0, false },
                    new object[] { "Negative frequency", 100, 1, int.MinValue, false },
                    new object[] { "Huge frequency", 100, 1, int.MaxValue, false },
                };
                foreach (object[] shape in shapes)
                {
                    AudioClip clip = AudioClip.Create((string)shape[0], (int)shape[1], (int)shape[2], (int)shape[3], false, (bool)shape[4]);
                    Expect(clip != null, shape[0] + " made");
                    float[] data = new float[8];
                    clip.SetData(data, 0);
                    clip.GetData(data, int.MaxValue);
                    clip.SetData(data, int.MinValue);
                    wild.PlayOneShot(clip, 1f);
                    Expect(clip.length >= 0f && !float.IsNaN(clip.length) && !float.IsInfinity(clip.length), shape[0] + " has a length: " + clip.length);
                    Object.Destroy(clip);
                }
                Raises<System.NullReferenceException>(() => AudioClip.Create(null, 10, 1, 44100, false, false), "a clip of no name");
                break;
            case 3:
                // Reads past, before and across the quiet clip: the clip's data kept.
                float[] few = new float[8];
                quiet.GetData(few, 4405);
                quiet.GetData(few, -8);
                quiet.SetData(few, 4408);
                quiet.SetData(few, -1);
                quiet.SetData(null, 0);
                quiet.GetData(null, 0);
                quiet.GetData(new float[1 << 20], 0);
                float[] back = new float[1];
                quiet.GetData(back, 100);
                Expect(back[0] == 0.001f, "the quiet clip's data kept: " + back[0]);
                wild.PlayOneShot(null);
                wild.PlayOneShot(quiet, float.NaN);
                wild.PlayOneShot(quiet, 1e38f);
                wild.PlayOneShot(quiet, -1e38f);
                break;
            case 4:
                foreach (int count in new int[] { 0, 1, 3, 1 << 20 })
                {
                    float[] data = new float[count];
                    wild.GetOutputData(data, 0);
                    AudioListener.GetOutputData(data, 0);
                    wild.GetSpectrumData(data, 0, FFTWindow.Rectangular);
                    AudioListener.GetSpectrumData(data, 0, FFTWindow.BlackmanHarris);
                    foreach (int channel in new int[] { -1, 99, int.MinValue })
                    {
                        wild.GetOutputData(data, channel);
                        AudioListener.GetSpectrumData(data, channel, (FFTWindow)99);
                    }
                    foreach (float v in data)
                        if (float.IsNaN(v) || float.IsInfinity(v))
                        {
                            Fail("output data of " + count + " holds " + v);
                            break;
                        }
                }
                Raises<System.OverflowException>(() => AudioListener.GetOutputData(-1, 0), "a negative count");
                break;
            case 5:
                // A destroyed clip and a destroyed source are no clip and no source.
                AudioClip gone = AudioClip.Create("Gone", 100, 1, 44100, false, false);
                Object.DestroyImmediate(gone);
                wild.clip = gone;
                wild.PlayOneShot(gone, 1f);
                Raises<System.NullReferenceException>(() => gone.GetData(new float[4], 0), "GetData of a destroyed clip");
                Raises<System.NullReferenceException>(() => { float l = gone.length; }, "length of a destroyed clip");
                AudioSource lost = new GameObject("Lost").AddComponent<AudioSource>();
                Object.DestroyImmediate(lost.gameObject);
                Raises<System.NullReferenceException>(() => lost.Play(), "Play on a destroyed source");
                Raises<System.NullReferenceException>(() => lost.volume = 1f, "volume of a destroyed source");
                lost.pitch = float.NaN;
                wild.clip = quiet;
                wild.Play();
                break;
            case 6:
                Expect(wild.isPlaying && wild.clip == quiet, "the wild source plays its clip again");
                Debug.Log("absurd audio calls done");
                break;
            }
        }
    }
}
