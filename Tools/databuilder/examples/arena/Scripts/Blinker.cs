using IlvarEngine;

namespace Arena
{
    // Switches its light on and off every period, and swells its intensity while it is on.
    public class Blinker : MonoBehaviour
    {
        public float period = 1f;
        public float minIntensity = 1f;
        public float maxIntensity = 3f;

        public int Switches { get; private set; }

        Light m_Light;
        float m_Next;

        void Start()
        {
            m_Light = light;
            m_Next = period;
        }

        void Update()
        {
            if (Time.time >= m_Next)
            {
                m_Next += period;
                m_Light.enabled = !m_Light.enabled;
                ++Switches;
            }
            float phase = Mathf.Repeat(Time.time, period) / period;
            m_Light.intensity = Mathf.Lerp(minIntensity, maxIntensity, phase);
        }
    }
}
