using System;
using IlvarEngine;

namespace Rhythm
{
    // A click on every beat, made by a script filter: the source it sits on has no clip, so playing
    // it plays this filter. It keeps its own phase in the beat, moved on by each output frame at the
    // music's pitch, so that a change of pitch changes the clicks' tempo with the music's.
    public class Metronome : MonoBehaviour
    {
        public float beatLength = 0.5f;
        // Set from the main thread; read on the mixer thread.
        public volatile float tempo = 1f;
        public volatile bool muted;

        int m_Rate;
        double m_Phase = -1;
        int m_ClickFrame = -1;
        volatile int m_Clicks;
        volatile int m_Blocks;

        public int Clicks { get { return m_Clicks; } }
        public int Blocks { get { return m_Blocks; } }

        void Awake()
        {
            m_Rate = AudioSettings.outputSampleRate;
        }

        void OnAudioFilterRead(float[] data, int channels)
        {
            ++m_Blocks;
            if (m_Rate <= 0 || channels <= 0)
                return;
            double step = tempo / (beatLength * m_Rate);
            int clickLength = m_Rate / 50;
            for (int i = 0; i + channels <= data.Length; i += channels)
            {
                // The first frame is a beat: the source is scheduled on the music's first sample.
                if (m_Phase < 0 || m_Phase >= 1)
                {
                    m_Phase = m_Phase < 0 ? 0 : m_Phase - 1;
                    m_ClickFrame = 0;
                    if (!muted)
                        ++m_Clicks;
                }
                float v = 0f;
                if (m_ClickFrame >= 0 && m_ClickFrame < clickLength)
                {
                    float fade = 1f - (float)m_ClickFrame / clickLength;
                    v = muted ? 0f : 0.3f * fade * (float)Math.Sin(2 * Math.PI * 2500.0 * m_ClickFrame / m_Rate);
                    ++m_ClickFrame;
                }
                for (int c = 0; c < channels; ++c)
                    data[i + c] += v;
                m_Phase += step;
            }
        }
    }
}
