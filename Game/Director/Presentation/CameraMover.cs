using System;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    // Moves its camera to a page: at once for duration 0, otherwise eased over the duration after
    // the start delay (game seconds), calling back once at the end.
    public class CameraMover : MonoBehaviour
    {
        Vector3 m_From;
        Quaternion m_FromRotation;
        Vector3 m_To;
        Quaternion m_ToRotation;
        float m_Duration;
        float m_Delay;
        float m_Elapsed = -1f;
        Action m_Done;

        public void MoveTo(Vector3 position, Vector3 offset, Vector3 angles, int easeKind, int easeOption, float duration, float delay, Action callback)
        {
            m_To = new Vector3(position.x + offset.x, position.y + offset.y, -5f + offset.z);
            m_ToRotation = Quaternion.Euler(angles);
            if (duration <= 0f)
            {
                transform.position = m_To;
                transform.rotation = m_ToRotation;
                m_Elapsed = -1f;
                if (callback != null)
                    callback();
                return;
            }
            m_From = transform.position;
            m_FromRotation = transform.rotation;
            m_Duration = duration;
            m_Delay = delay;
            m_Elapsed = 0f;
            m_Done = callback;
        }

        void Update()
        {
            if (m_Elapsed < 0f)
                return;
            if (m_Delay > 0f)
            {
                m_Delay -= Time.deltaTime;
                return;
            }
            m_Elapsed += Time.deltaTime;
            float t = Mathf.SmoothStep(0f, 1f, Mathf.Clamp01(m_Elapsed / m_Duration));
            transform.position = Vector3.Lerp(m_From, m_To, t);
            transform.rotation = Quaternion.Slerp(m_FromRotation, m_ToRotation, t);
            if (m_Elapsed < m_Duration)
                return;
            m_Elapsed = -1f;
            Action done = m_Done;
            m_Done = null;
            if (done != null)
                done();
        }
    }
}
