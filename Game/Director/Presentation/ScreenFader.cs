using System;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    // The full-screen fader: fades its colour over FadeTime real seconds and then calls back. The
    // colour shows on the object's renderer when it has one.
    public class ScreenFader : MonoBehaviour
    {
        public float FadeTime = 0.5f;
        public Color ClearColour = new Color(0f, 0f, 0f, 0f);
        public Color Current = Color.black;
        // Set by the director before a fade that leaves the scene.
        public bool Hold;

        Color m_From;
        Color m_To;
        float m_Elapsed = -1f;
        Action m_Done;
        double m_LastRealtime;

        public bool Fading { get { return m_Elapsed >= 0f; } }

        public void FadeTo(Action callback, Color colour)
        {
            Begin(colour, callback);
        }

        public void FadeBack(Action callback)
        {
            Begin(ClearColour, callback);
        }

        public void SetColor(Color colour)
        {
            m_Elapsed = -1f;
            Show(colour);
        }

        public void Flash(Color colour, float scale)
        {
            Show(colour);
            Begin(ClearColour, null);
        }

        void Begin(Color colour, Action callback)
        {
            m_From = Current;
            m_To = colour;
            m_Done = callback;
            m_Elapsed = 0f;
            m_LastRealtime = Time.realtimeSinceStartup;
        }

        void Show(Color colour)
        {
            Current = colour;
            if (renderer != null && renderer.material != null)
                renderer.material.color = colour;
        }

        void Update()
        {
            if (m_Elapsed < 0f)
                return;
            double now = Time.realtimeSinceStartup;
            m_Elapsed += (float)(now - m_LastRealtime);
            m_LastRealtime = now;
            float t = FadeTime > 0f ? Mathf.Clamp01(m_Elapsed / FadeTime) : 1f;
            Show(Color.Lerp(m_From, m_To, t));
            if (t < 1f)
                return;
            m_Elapsed = -1f;
            Action done = m_Done;
            m_Done = null;
            if (done != null)
                done();
        }
    }
}
