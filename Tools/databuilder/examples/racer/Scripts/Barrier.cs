using IlvarEngine;

namespace Racer
{
    // Receives the barrier animation's events.
    public class Barrier : MonoBehaviour
    {
        public int Opened { get; private set; }
        public int Closed { get; private set; }

        void BarrierOpened(string data)
        {
            ++Opened;
            Debug.Log("Racer: barrier " + data + " at " + animation["Barrier"].time.ToString("0.00"));
        }

        void BarrierClosed(string data)
        {
            ++Closed;
            Debug.Log("Racer: barrier " + data + " at " + animation["Barrier"].time.ToString("0.00"));
        }
    }
}
