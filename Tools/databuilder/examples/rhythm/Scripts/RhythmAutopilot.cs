using System;
using IlvarEngine;

namespace Rhythm
{
    // Plays without a person when ILVAR_RHYTHM_AUTOPLAY is set: taps on each beat for eight beats,
    // raises the pitch to 1.5 for eight more, pauses for a second and resumes for eight more at
    // pitch 1; logs the hits, the music's clock and the clicks; captures "rhythm.png" and quits
    // (after a minute of frames at the latest).
    public class RhythmAutopilot : MonoBehaviour
    {
        public Rhythm game;

        bool m_Active;
        int m_Frames;
        int m_LastTapped = -1;
        int m_PauseFrame = -1;
        float m_PausedAt;

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_RHYTHM_AUTOPLAY"));
            if (!m_Active)
                return;
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_AUDIO_WAV")) ? -1 : 60;
            Time.captureFramerate = 60;
        }

        void Update()
        {
            if (!m_Active)
                return;
            ++m_Frames;
            if (m_Frames == 1)
            {
                AudioClip clip = game.music.clip;
                Debug.Log(string.Format("Rhythm: music {0:0.000} s, {1} samples at {2} Hz, {3} channel(s)", clip.length, clip.samples, clip.frequency, clip.channels));
            }
            // A minute of frames is far more than the play needs: a music that does not move ends it.
            if (m_Frames == 3600)
            {
                Debug.Log(string.Format("Rhythm: the music did not reach the last beat: at {0:0.000} s after a minute", game.MusicTime));
                Application.Quit();
            }
            int beat = game.BeatCount;
            if (!game.Paused && beat > 0 && beat != m_LastTapped)
            {
                float off = game.MusicTime - beat * game.beatLength;
                if (off >= 0f)
                {
                    game.Tap();
                    m_LastTapped = beat;
                }
            }
            if (beat == 8 && game.Pitch == 1f)
                game.SetPitch(1.5f);
            if (beat == 16 && m_PauseFrame < 0)
            {
                game.SetPaused(true);
                m_PauseFrame = m_Frames;
                m_PausedAt = game.MusicTime;
            }
            if (m_PauseFrame > 0 && game.Paused && m_Frames == m_PauseFrame + 60)
            {
                Debug.Log(string.Format("Rhythm: paused a second at {0:0.000} s, the music moved {1:0.000} s", m_PausedAt, game.MusicTime - m_PausedAt));
                game.SetPaused(false);
                game.SetPitch(1f);
            }
            if (beat >= 24 && m_PauseFrame > 0 && !game.Paused)
            {
                Debug.Log(string.Format("Rhythm: hits {0}, misses {1}, beats {2}, music {3:0.00} s, clicks {4}, hum reads {5}, orbiter playing {6}",
                                        game.Hits, game.Misses, beat, game.MusicTime, game.metronome.Clicks, game.orbiter.Reads,
                                        game.orbiterSource.isPlaying));
                Application.CaptureScreenshot("rhythm.png");
                m_Active = false;
                Invoke("Quit", 0.1f);
            }
        }

        void Quit()
        {
            Application.Quit();
        }
    }
}
