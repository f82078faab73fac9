using IlvarEngine;

namespace Fireworks
{
    // One of the show's flashes: a point light that lights up in the burst's colour and fades, and
    // the bang (a 3D sound, quieter further from the listener) played from the same place.
    public class Bang : MonoBehaviour
    {
        public Light flash;
        public AudioSource sound;

        public const float Peak = 6f;
        float m_Age = 100f;

        public void Go(Vector3 position, Color colour, float pitch)
        {
            transform.position = position;
            flash.color = colour;
            flash.intensity = Peak;
            m_Age = 0f;
            sound.pitch = pitch;
            sound.Play();
        }

        void Update()
        {
            m_Age += Time.deltaTime;
            flash.intensity = m_Age < 1f ? Peak * Mathf.Exp(-m_Age * 7f) : 0f;
        }
    }
}
