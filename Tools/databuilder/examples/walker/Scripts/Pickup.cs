using IlvarEngine;

namespace Walker
{
    // A gem that bobs and spins (its legacy Animation) and is taken when the walker enters its
    // trigger.
    public class Pickup : MonoBehaviour
    {
        public int points = 10;

        void OnTriggerEnter(Collider other)
        {
            if (other.GetComponent<WalkerPlayer>() == null)
                return;
            WalkerGame game = WalkerGame.Current;
            if (game != null)
                game.Collect(this);
            Destroy(gameObject);
        }
    }
}
