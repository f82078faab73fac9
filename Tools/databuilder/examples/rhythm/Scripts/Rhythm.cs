using System;
using IlvarEngine;

namespace Rhythm
{
    // The game: the music's own clock (timeSamples) places the beat markers, which fall to the line
    // at the bottom; a tap on the lower part of the screen within a tenth of a second of a beat is a
    // hit (a one-shot ping, and a clap scheduled on the next beat), else a miss. Sliders at the top
    // change the music's pitch (and with it the tempo) and volume; Pause stops the listener and the
    // game's time. RhythmAutopilot plays it without a person.
    public class Rhythm : MonoBehaviour
    {
        public AudioSource music;
        public AudioSource hits;
        public AudioClip hit;
        public Metronome metronome;
        public AudioSource metronomeSource;
        public Orbiter orbiter;
        public AudioSource orbiterSource;
        public float beatLength = 0.5f;

        const float Window = 0.1f;   // seconds either side of a beat that count as a hit
        const float Ahead = 2f;      // beats shown above the line

        public int Hits { get; private set; }
        public int Misses { get; private set; }
        public float Pitch = 1f;
        public float Volume = 0.6f;
        public bool Paused { get; private set; }
        public string Shown = "";

        double m_StartDsp;
        int m_Loops;
        int m_LastSamples;
        float m_Position;        // seconds of music since the start, loops counted
        bool m_Started;

        void Start()
        {
            // The music starts half a second from now, on a known sample of the mixer's clock; the
            // metronome's source starts on the same sample, and a count-in clap a beat before.
            m_StartDsp = AudioSettings.dspTime + 0.5 + beatLength;
            music.PlayScheduled(m_StartDsp);
            metronome.beatLength = beatLength;
            metronomeSource.PlayScheduled(m_StartDsp);
            hits.PlayDelayed(0.5f);
            Volume = music.volume;
        }

        // Seconds of music played, the loops counted: the clip's own clock, not the game's time.
        public float MusicTime { get { return m_Position; } }

        public int BeatCount { get { return (int)Math.Floor(m_Position / beatLength + 0.5f); } }

        void Update()
        {
            AudioClip clip = music.clip;
            int samples = music.timeSamples;
            if (clip != null && clip.frequency > 0)
            {
                if (samples < m_LastSamples - clip.samples / 2)
                    ++m_Loops;
                m_LastSamples = samples;
                if (!m_Started && (samples > 0 || AudioSettings.dspTime >= m_StartDsp))
                    m_Started = true;
                m_Position = m_Loops * clip.length + (float)samples / clip.frequency;
            }
            if (Input.GetMouseButtonDown(0) && Input.mousePosition.y < Screen.height * 0.75f && !Paused)
                Tap();
        }

        // A tap now: the distance to the nearest beat in seconds heard (the music's seconds over its pitch).
        public void Tap()
        {
            if (!m_Started)
                return;
            float nearest = Mathf.Round(m_Position / beatLength) * beatLength;
            float off = (m_Position - nearest) / Mathf.Max(0.01f, Pitch);
            if (Mathf.Abs(off) <= Window)
            {
                ++Hits;
                hits.PlayOneShot(hit, 0.9f);
                // The clap on the next beat, in the mixer's clock.
                float next = nearest + beatLength;
                hits.PlayScheduled(AudioSettings.dspTime + (next - m_Position) / Mathf.Max(0.01f, Pitch));
                Shown = string.Format("Hit {0:+0;-0} ms", off * 1000f);
            }
            else
            {
                ++Misses;
                Shown = string.Format("Miss {0:+0;-0} ms", off * 1000f);
            }
        }

        public void SetPitch(float pitch)
        {
            Pitch = pitch;
            music.pitch = pitch;
            metronome.tempo = pitch;
        }

        public void SetPaused(bool paused)
        {
            Paused = paused;
            AudioListener.pause = paused;
            Time.timeScale = paused ? 0f : 1f;
        }

        void OnGUI()
        {
            float w = Screen.width, h = Screen.height;
            GUI.Box(new Rect(8, 8, w - 16, 28), string.Format("Hits {0}  Misses {1}  Beat {2}  {3}", Hits, Misses, BeatCount, Shown));
            GUI.Label(new Rect(12, 44, 90, 24), "Pitch " + Pitch.ToString("0.00"));
            float pitch = GUI.HorizontalSlider(new Rect(100, 48, w - 200, 20), Pitch, 0.5f, 2f);
            if (pitch != Pitch)
                SetPitch(pitch);
            GUI.Label(new Rect(12, 72, 90, 24), "Volume " + Volume.ToString("0.00"));
            float volume = GUI.HorizontalSlider(new Rect(100, 76, w - 200, 20), Volume, 0f, 1f);
            if (volume != Volume)
            {
                Volume = volume;
                music.volume = volume;
            }
            if (GUI.Button(new Rect(w - 92, 44, 84, 52), Paused ? "Resume" : "Pause"))
                SetPaused(!Paused);

            // The line and the markers of the beats to come, by the music's clock.
            float line = h * 0.85f, top = h * 0.2f;
            GUI.Box(new Rect(8, line - 2, w - 16, 4), "");
            float first = Mathf.Ceil((m_Position - beatLength * 0.5f) / beatLength) * beatLength;
            for (float beat = first; beat <= m_Position + Ahead * beatLength; beat += beatLength)
            {
                float y = line - (beat - m_Position) / (Ahead * beatLength) * (line - top);
                int number = (int)Math.Round(beat / beatLength);
                GUI.Box(new Rect(w * 0.5f - 40, y - 10, 80, 20), number % 4 == 0 ? "ONE" : "");
            }
        }
    }
}
