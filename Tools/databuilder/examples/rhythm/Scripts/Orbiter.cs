using System;
using IlvarEngine;

namespace Rhythm
{
    // A hum the script makes: a clip of AudioClip.Create whose reader fills each block (a fifth
    // and its octave, on the sound system's thread), played by this object's 3D source as it
    // circles the listener; the source's rolloff curve fades it with distance.
    public class Orbiter : MonoBehaviour
    {
        public Vector3 centre;
        public float radius = 3f;
        public float speed = 0.8f;

        const int Rate = 22050;
        long m_Position;
        volatile int m_Reads;
        float m_Angle;

        public int Reads { get { return m_Reads; } }
        public AudioClip Hum { get; private set; }

        void Start()
        {
            Hum = AudioClip.Create("hum", Rate * 2, 1, Rate, true, true, OnRead, OnSetPosition);
            audio.clip = Hum;
            audio.Play();
        }

        void OnRead(float[] data)
        {
            ++m_Reads;
            for (int i = 0; i < data.Length; ++i, ++m_Position)
            {
                double t = (double)m_Position / Rate;
                data[i] = 0.25f * (float)(Math.Sin(2 * Math.PI * 110 * t) + 0.5 * Math.Sin(2 * Math.PI * 165 * t));
            }
        }

        void OnSetPosition(int position)
        {
            m_Position = position;
        }

        void Update()
        {
            m_Angle += speed * Time.deltaTime;
            transform.position = centre + new Vector3(Mathf.Cos(m_Angle), 0f, Mathf.Sin(m_Angle)) * radius;
        }
    }
}
