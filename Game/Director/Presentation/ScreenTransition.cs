using System;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    // The full-screen transition: plays for |duration| real seconds (a negative duration backwards)
    // and then calls back. Without a transition in the scene the callback runs at once.
    public class ScreenTransition : MonoBehaviour
    {
        public static ScreenTransition Instance;

        public float Speed;
        public float Progress;
        public bool Held;
        Action m_Done;
        double m_LastRealtime;
        bool m_Running;

        void Awake()
        {
            Instance = this;
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        public static void Play(float duration)
        {
            Play(duration, null);
        }

        public static void Play(float duration, Action callback)
        {
            ScreenTransition transition = Instance;
            if (transition == null || duration == 0f)
            {
                if (callback != null)
                    callback();
                return;
            }
            transition.Speed = 1f / duration;
            transition.Progress = 0f;
            transition.Held = false;
            transition.m_Done = callback;
            transition.m_Running = true;
            transition.m_LastRealtime = Time.realtimeSinceStartup;
        }

        public static void Hold()
        {
            if (Instance != null)
                Instance.Held = true;
        }

        public static void ResetTransition()
        {
            ScreenTransition transition = Instance;
            if (transition == null)
                return;
            transition.m_Running = false;
            transition.Progress = 0f;
            transition.Held = false;
            transition.m_Done = null;
        }

        void Update()
        {
            if (!m_Running)
                return;
            double now = Time.realtimeSinceStartup;
            Progress += Mathf.Abs(Speed) * (float)(now - m_LastRealtime);
            m_LastRealtime = now;
            if (Progress < 1f)
                return;
            m_Running = false;
            Action done = m_Done;
            m_Done = null;
            if (done != null)
                done();
        }
    }
}
