using IlvarEngine;

namespace Racer
{
    // A gate of the track: tells the game when the car's body or a wheel enters it.
    public class Checkpoint : MonoBehaviour
    {
        public int index;
        public RacerGame game;

        void OnTriggerEnter(Collider other)
        {
            Rigidbody body = other.attachedRigidbody;
            if (body != null && body.GetComponent<RacerCar>() != null)
                game.Passed(index);
        }
    }
}
