using IlvarEngine;

namespace Stacker
{
    // A kinematic platform that goes to and fro along z (MovePosition in FixedUpdate) from where it
    // starts to travel farther on and back, starting and stopping smoothly, and waits there for a
    // pause: what lies on it is carried by friction, and falls asleep while it waits.
    public class Platform : MonoBehaviour
    {
        public float travel = 5f;
        public float period = 8f;
        public float pause = 2f;

        Rigidbody m_Body;
        Vector3 m_Start;
        float m_Time;

        void Awake()
        {
            m_Body = GetComponent<Rigidbody>();
            m_Start = m_Body.position;
        }

        void FixedUpdate()
        {
            m_Time += Time.fixedDeltaTime;
            float phase = m_Time % (period + pause);
            float z = phase < period ? travel * 0.5f * (1f - Mathf.Cos(2f * Mathf.PI * phase / period)) : 0f;
            m_Body.MovePosition(m_Start + new Vector3(0f, 0f, z));
        }
    }
}
