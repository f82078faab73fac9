using IlvarEngine;
using IlvarTests;

namespace ScriptTests
{
    // Doubles every sample; tells the block's shape once.
    public class DoublingFilter : MonoBehaviour
    {
        // This component's blocks: each new one records its first.
        int m_Calls;

        void OnAudioFilterRead(float[] data, int channels)
        {
            if (m_Calls++ == 0)
                Trace.Record("filter " + data.Length + " " + channels);
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 2.0f;
        }
    }

    public class ThrowingFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 1.0f;
            throw new System.InvalidOperationException("filter failed");
        }
    }

    // A generator: adds a constant to what it is given.
    public class ConstantFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] += 0.125f;
        }
    }

    // Writes NaN and infinities over its block.
    public class NonFiniteFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = i % 2 == 0 ? float.NaN : float.PositiveInfinity;
        }
    }

    // Tells every block's shape.
    public class ShapeFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            Trace.Record("shape " + data.Length + " " + channels);
        }
    }

    public class NoAudioFilter : MonoBehaviour
    {
        void Update() {}
    }

    // The managed audio API.
    public static class AudioAPIChecks
    {
        public static string CreateWithoutName()
        {
            try
            {
                AudioClip.Create(null, 100, 1, 44100, false, false);
                return "no exception";
            }
            catch (System.NullReferenceException)
            {
                return "raised";
            }
        }

        // 2^28 stereo frames are 2 GiB of float samples: more than one block may hold, so the
        // clip gets no sound (and reads nothing back), and the next clip is made as usual.
        public static string ClipsTooLargeForOneBlockGetNoSound()
        {
            AudioClip huge = AudioClip.Create("huge", 1 << 28, 2, 44100, false, false);
            float[] data = { 7f, 7f };
            huge.GetData(data, 0);
            AudioClip small = AudioClip.Create("small", 100, 2, 44100, false, false);
            small.SetData(new float[] { 0.5f, -0.5f }, 0);
            small.GetData(data, 0);
            string result = huge.samples + " " + small.samples + " " + data[0] + " " + data[1];
            Object.DestroyImmediate(huge);
            Object.DestroyImmediate(small);
            return result;
        }

        static int reads;
        static void CountRead(float[] data) { ++reads; }

        // A streamed clip whose reader fills a quarter, counting its calls and whether any came on
        // a thread other than the caller's.
        static volatile int streamReads;
        static volatile bool readOnAnotherThread;
        static int callerThread;
        static void FillQuarter(float[] data)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 0.25f;
            if (System.Threading.Thread.CurrentThread.ManagedThreadId != callerThread)
                readOnAnotherThread = true;
            ++streamReads;
        }

        public static string PlayStreamedReaderClip(AudioSource source)
        {
            callerThread = System.Threading.Thread.CurrentThread.ManagedThreadId;
            streamReads = 0;
            source.clip = AudioClip.Create("Reader", 4 * 44100, 1, 44100, false, true, FillQuarter);
            source.loop = true;
            source.Play();
            return "playing";
        }

        public static string StreamReads()
        {
            return streamReads > 0 ? (readOnAnotherThread ? "read on the stream thread" : "read on the caller") : "no reads";
        }

        public static string PlayAtPoint(AudioClip clip)
        {
            AudioSource.PlayClipAtPoint(clip, new Vector3(1f, 2f, 3f), 0.5f);
            GameObject shot = GameObject.Find("One shot audio");
            AudioSource source = shot != null ? shot.GetComponent<AudioSource>() : null;
            return source == null ? "no source" : (source.isPlaying + " " + source.volume.ToString(System.Globalization.CultureInfo.InvariantCulture) + " " + shot.transform.position.y.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }

        public static string OneShotAlive()
        {
            return (GameObject.Find("One shot audio") != null).ToString();
        }

        // Collections while the stream thread calls the reader.
        public static string CollectGarbage()
        {
            for (int i = 0; i < 5; ++i)
            {
                var garbage = new float[1 << 16];
                garbage[0] = i;
                System.GC.Collect();
                System.GC.WaitForPendingFinalizers();
            }
            return "collected";
        }

        // A handler added twice runs twice; removed once, once.
        public static string HandlersAddedTwiceRunTwice()
        {
            reads = 0;
            AudioClip clip = AudioClip.Create("Script", 4096, 1, 44100, false, false);
            clip.pcmReaderCallback += CountRead;
            clip.pcmReaderCallback += CountRead;
            var invoke = typeof(AudioClip).GetMethod("InvokePCMReaderCallback_Internal",
                                                     System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            invoke.Invoke(clip, new object[] { new float[4] });
            int twice = reads;
            clip.pcmReaderCallback -= CountRead;
            invoke.Invoke(clip, new object[] { new float[4] });
            return twice + " " + (reads - twice);
        }

        public static string ListenerVolumeNeverRaises()
        {
            AudioListener.volume = 0.5f;
            return AudioListener.volume.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }

        public static string GetDataOnStereoClipCopiesWholeFrames()
        {
            AudioClip clip = AudioClip.Create("Stereo", 8, 2, 44100, false, false);
            float[] values = { 0.5f, -0.5f, 0.25f, -0.25f, 0.125f };
            clip.SetData(values, 0);
            float[] back = { 9, 9, 9, 9, 9 };
            clip.GetData(back, 0);
            clip.GetData(null, 0);
            return string.Join(" ", System.Array.ConvertAll(back, v => v.ToString(System.Globalization.CultureInfo.InvariantCulture)));
        }

        public static string DSPBufferSizesAreClamped()
        {
            int length, count;
            AudioSettings.SetDSPBufferSize(10, 4);
            AudioSettings.GetDSPBufferSize(out length, out count);
            string result = length + "x" + count;
            AudioSettings.SetDSPBufferSize(100000, 4);
            AudioSettings.GetDSPBufferSize(out length, out count);
            result += " " + length + "x" + count;
            AudioSettings.SetDSPBufferSize(1024, 4);
            return result;
        }

        public static string SameOutputRate()
        {
            AudioSettings.outputSampleRate = AudioSettings.outputSampleRate;
            return "done";
        }

        public static string InvalidOutputRate()
        {
            AudioSettings.outputSampleRate = 1;
            return AudioSettings.outputSampleRate.ToString();
        }

        public static string PlayWithSampleDelay(AudioSource source) { source.Play(44100); return "done"; }
        public static string PlayDelayedNegative(AudioSource source) { source.PlayDelayed(-1.0f); return "done"; }
        public static string PlayScheduledNegative(AudioSource source) { source.PlayScheduled(-5.0); return "done"; }

        // NaN and the infinities are refused with a warning: the old values read back.
        public static string NonFiniteFilterValuesAreRefused(AudioLowPassFilter filter)
        {
            filter.cutoffFrequency = 1000f;
            filter.cutoffFrequency = float.NaN;
            filter.lowpassResonaceQ = float.PositiveInfinity;
            return filter.cutoffFrequency + " " + filter.lowpassResonaceQ;
        }

        // The source's clamps would keep a NaN that the kit then refuses: every float a script hands
        // the source (and the listener's volume) is refused first, and the old values read back.
        // Times outside every clip are passed over, as a frame past the clip's end is: the time
        // read back stays where it was.
        public static string TimesOutsideEveryClipArePassedOver(AudioSource source)
        {
            System.Globalization.CultureInfo c = System.Globalization.CultureInfo.InvariantCulture;
            source.Play();
            source.time = 1.5f;
            string read = source.time.ToString(c);
            foreach (float time in new float[] { 1e38f, -5f, 3e9f, -1e38f, float.MaxValue })
            {
                source.time = time;
                read += " " + source.time.ToString(c);
            }
            return read;
        }

        public static string PlayDelayedForAges(AudioSource source)
        {
            source.PlayDelayed(1e38f);
            return "done";
        }

        public static string ScheduleAtTheExtremes(AudioSource source)
        {
            source.SetScheduledStartTime(-1e38);
            source.SetScheduledEndTime(1e300);
            return "done";
        }

        public static string NonFiniteSourceValuesAreRefused(AudioSource source)
        {
            source.volume = 0.5f;
            source.minDistance = 2f;
            source.maxDistance = 50f;
            source.pan = 0.25f;
            AudioListener.volume = 0.75f;
            foreach (float value in new float[] { float.NaN, float.PositiveInfinity })
            {
                source.volume = value;
                source.minDistance = value;
                source.maxDistance = value;
                source.pan = value;
                source.panLevel = value;
                source.spread = value;
                source.dopplerLevel = value;
                source.time = value;
                source.PlayDelayed(value);
                source.PlayScheduled(value);
                source.PlayOneShot(source.clip, value);
                AudioListener.volume = value;
            }
            System.Globalization.CultureInfo c = System.Globalization.CultureInfo.InvariantCulture;
            return string.Join(" ", new string[] { source.volume.ToString(c), source.minDistance.ToString(c), source.maxDistance.ToString(c),
                                                   source.pan.ToString(c), AudioListener.volume.ToString(c), source.isPlaying ? "playing" : "stopped" });
        }

        public static string NonFiniteZoneValuesAreRefused(AudioReverbZone zone)
        {
            float decay = zone.decayTime;
            float minimum = zone.minDistance;
            zone.decayTime = float.NaN;
            zone.minDistance = float.NegativeInfinity;
            return (zone.decayTime == decay ? "kept" : "changed") + " " + (zone.minDistance == minimum ? "kept" : "changed");
        }

        public static string DestroyedSourceRaisesButMinVolumeOnlyLogs(AudioSource source)
        {
            string result = "";
            source.minVolume = 1.0f;
            result += "logged";
            source.pitch = float.NaN;
            try
            {
                float v = source.volume;
                result += " no exception " + v;
            }
            catch (System.NullReferenceException)
            {
                result += " raised";
            }
            return result;
        }
    }
}
