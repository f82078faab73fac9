using IlvarEngine;

namespace Racer
{
    // Gusts of wind on the flag: the cloth's steady push along +x swells and turns a little.
    public class Flag : MonoBehaviour
    {
        public InteractiveCloth cloth;

        void Update()
        {
            float t = Time.time;
            cloth.externalAcceleration = new Vector3(6f + 3f * Mathf.Sin(t * 0.9f), 0f, 2f * Mathf.Sin(t * 0.37f));
        }
    }
}
