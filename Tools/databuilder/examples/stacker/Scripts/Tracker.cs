using IlvarEngine;

namespace Stacker
{
    // Counts what a body runs into: the floor and the tower's pieces.
    public class Tracker : MonoBehaviour
    {
        public int FloorHits;
        public int PieceHits;

        void OnCollisionEnter(Collision collision)
        {
            if (collision.collider.name == "Floor")
                ++FloorHits;
            else if (collision.collider.attachedRigidbody != null && collision.collider.attachedRigidbody.GetComponent<Piece>() != null)
                ++PieceHits;
        }
    }
}
