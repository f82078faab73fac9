using System;
using IlvarEngine;

namespace Dancer
{
    // Plays the scene without a person when ILVAR_DANCER_AUTOPLAY is set: clicks the dancer (a
    // spin), then the floor behind the post, so that the dancer walks through it and knocks it
    // over; logs what came of it and quits.
    public class DancerAutopilot : MonoBehaviour
    {
        public Dancer dancer;
        public Transform post;
        public ParticleSystem fountain;

        bool m_Active;
        int m_Frames;
        float m_MaxBlend;
        bool m_SawSpin, m_SawMove, m_BackToIdle;

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_DANCER_AUTOPLAY"));
            if (!m_Active)
                return;
            // Frames of a thirtieth of a second of game time, back to back; paced at thirty a second
            // when the mix goes into a file (ILVAR_AUDIO_WAV), which is mixed as the seconds pass.
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_AUDIO_WAV")) ? -1 : 30;
            Time.captureFramerate = 30;
        }

        void Update()
        {
            if (!m_Active)
                return;
            ++m_Frames;
            Camera camera = Camera.main;
            Animator animator = dancer.GetComponent<Animator>();
            AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
            if (info.MatchesName("Base Layer.Spin"))
                m_SawSpin = true;
            if (info.MatchesName("Base Layer.Move"))
            {
                m_SawMove = true;
                m_MaxBlend = Mathf.Max(m_MaxBlend, animator.GetFloat("Speed"));
            }
            if (m_SawSpin && !m_SawMove && info.MatchesName("Base Layer.Idle"))
                m_BackToIdle = true;
            if (m_Frames == 10)
                dancer.Click(camera.WorldToScreenPoint(dancer.transform.position + Vector3.up));
            if (m_Frames == 80)
                dancer.Click(camera.WorldToScreenPoint(new Vector3(0.3f, 0f, 4f)));
            if (m_Frames == 260)
            {
                float tilt = Vector3.Angle(post.up, Vector3.up);
                Debug.Log(string.Format("Dancer: spins {0}, spun {1}, back to idle {2}, moved {3}, blend {4:0.00}, at {5:0.0},{6:0.0}, post tilted {7:0} degrees, fountain {8} particles, music {9}",
                                        dancer.Spins, m_SawSpin, m_BackToIdle, m_SawMove, m_MaxBlend,
                                        dancer.transform.position.x, dancer.transform.position.z, tilt, fountain.particleCount,
                                        GetComponent<AudioSource>().isPlaying));
                Application.CaptureScreenshot("dancer.png");
            }
            if (m_Frames == 270)
                Application.Quit();
        }
    }
}
